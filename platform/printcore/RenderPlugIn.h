// A rendering plug-in as the core loads it: the module opened by its Windows name, its class factory for
// CLSID_OEMRENDER from DllGetClassObject, and the plug-in object as IPrintOemUni3.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "qvplatform/Scoped.h"
#include "win/printoem.h"

namespace qvp::printcore {

// A step of the print core that cannot go on; the text is a sentence for the user.
class PrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "0x80004005" for messages.
std::string HresultText(HRESULT hr);

class RenderPlugIn {
public:
    // Loads the module and creates the plug-in object; throws PrintError naming the step that failed.
    explicit RenderPlugIn(std::u16string_view module);
    // Releases the object before the module goes.
    ~RenderPlugIn();
    RenderPlugIn(const RenderPlugIn&) = delete;
    RenderPlugIn& operator=(const RenderPlugIn&) = delete;

    IPrintOemUni3* Object() const { return object_.get(); }
    HMODULE Module() const { return module_.get(); }
    const std::string& Name() const { return name_; }

private:
    std::string name_;
    ScopedModule module_;
    ComPtr<IPrintOemUni3> object_;
};

}  // namespace qvp::printcore
