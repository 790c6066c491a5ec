// The class factory of the recording plug-ins: each CreateInstance makes one new object of the plug-in's class and
// hands out the interface asked for; LockServer counts in the plug-in's lock counter, which DllCanUnloadNow reads.
#pragma once

#include <atomic>

#include "qvplatform/ComObject.h"
#include "win/types.h"

namespace qvrec {

template <class Object>
class RecorderFactory final : public qvp::ComObject<IClassFactory, IID_IClassFactory> {
public:
    explicit RecorderFactory(std::atomic<LONG>& locks) : locks_(locks) {}

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* object = new Object;
        HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        lock ? ++locks_ : --locks_;
        return S_OK;
    }

    // The factory's interface for riid, as DllGetClassObject answers it.
    static HRESULT Serve(std::atomic<LONG>& locks, REFIID riid, void** ppv)
    {
        auto* factory = new RecorderFactory(locks);
        HRESULT hr = factory->QueryInterface(riid, ppv);
        factory->Release();
        return hr;
    }

private:
    ~RecorderFactory() override = default;
    std::atomic<LONG>& locks_;
};

}  // namespace qvrec
