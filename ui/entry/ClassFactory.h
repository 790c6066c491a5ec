// The class factory of the user-interface plug-in. It does not remember which class id it was made for: the
// interface asked of CreateInstance selects the object.
#pragma once

#include "framework/util/ClassFactory.h"
#include "win/types.h"

namespace Qvui {

class CClassFactory final : public Qvpf::CClassFactoryBase {
public:
    CClassFactory();

    // A new user-interface object queried for riid, or, for an interface it does not offer, a new print-ticket
    // provider (unless the PostScript core is known to host the plug-in). E_POINTER without ppv,
    // CLASS_E_NOAGGREGATION with an outer object, E_NOINTERFACE for an interface neither offers; *ppv is null on
    // every failure.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;

private:
    ~CClassFactory() override = default;
};

}  // namespace Qvui
