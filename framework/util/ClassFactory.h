// What the plug-in modules' class factories have in common: the module's counts of live objects and server
// locks (DllCanUnloadNow's answer), and a factory's reference counting, interface query and LockServer. Each
// plug-in keeps its own counts and derives its factory, which makes the plug-in's own objects.
#pragma once

#include "win/sync.h"
#include "win/types.h"

namespace Qvpf {

// One per module. The plug-in objects count themselves; class factories are not counted.
class CModuleCounts {
public:
    void ObjectCreated() { InterlockedIncrement(&objects_); }
    void ObjectDestroyed() { InterlockedDecrement(&objects_); }
    void LockServer(bool lock)
    {
        if (lock) InterlockedIncrement(&locks_);
        else InterlockedDecrement(&locks_);
    }
    // Whether an object is alive or the server is locked. An exchange that changes nothing is an interlocked read.
    bool InUse()
    {
        return InterlockedCompareExchange(&objects_, 0, 0) != 0 || InterlockedCompareExchange(&locks_, 0, 0) != 0;
    }

private:
    LONG volatile objects_ = 0;
    LONG volatile locks_ = 0;
};

// A class factory made with one reference, the creator's, and destroyed with its last. It answers IUnknown and
// IClassFactory only (*ppv null and E_NOINTERFACE otherwise); LockServer counts in the module's counts and
// answers S_OK. CreateInstance is the plug-in's own.
class CClassFactoryBase : public IClassFactory {
public:
    explicit CClassFactoryBase(CModuleCounts* counts) : counts_(counts) {}
    CClassFactoryBase(const CClassFactoryBase&) = delete;
    CClassFactoryBase& operator=(const CClassFactoryBase&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return ULONG(left);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        counts_->LockServer(lock != FALSE);
        return S_OK;
    }

protected:
    virtual ~CClassFactoryBase() = default;

private:
    CModuleCounts* counts_;
    LONG volatile refs_ = 1;
};

}  // namespace Qvpf
