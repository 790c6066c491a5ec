// The IUnknown of a COM object that offers one interface and lives on the heap:
//   class Services final : public qvp::ComObject<IPrintOemDriverUni, IID_IPrintOemDriverUni> { ... };
// The object starts with one reference, its creator's. AddRef and Release count atomically, and the last
// Release deletes the object through its virtual destructor. QueryInterface answers the interface for
// IUnknown and for its IID, E_NOINTERFACE with a null pointer for any other; an object that offers more
// interfaces overrides it.
#pragma once

#include <atomic>

#include "win/types.h"

namespace qvp {

template <class Interface, const IID& kIid>
class ComObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != kIid) return E_NOINTERFACE;
        *ppv = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

private:
    std::atomic<ULONG> refs_{1};
};

}  // namespace qvp
