// Dialog templates come from resource bundles (JSON) and from memory (Windows' binary forms): any input must
// load or be refused cleanly, and a template that loads must come back unchanged through the binary form.
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "FuzzPlatform.h"
#include "window/DialogTemplate.h"

namespace {

void RoundTrip(const qvp::window::DialogTemplate& loaded)
{
    qvp::window::DialogTemplate extended = loaded;
    extended.extended = true;
    std::vector<BYTE> binary = qvp::window::WriteDialogTemplateEx(extended);
    qvp::window::DialogTemplate again;
    std::string why;
    if (!qvp::window::ParseDialogTemplate(binary.data(), binary.size(), &again, &why) || !(again == extended))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // The first byte chooses the reader: '{' the JSON one, anything else the binary one (the rest of the input).
    qvp::window::DialogTemplate loaded;
    std::string why;
    if (data[0] == '{') {
        nlohmann::json doc = nlohmann::json::parse(data, data + size, nullptr, false);
        if (doc.is_discarded()) return 0;
        if (qvp::window::ReadDialogJson(doc, &loaded, &why)) RoundTrip(loaded);
    } else if (qvp::window::ParseDialogTemplate(data + 1, size - 1, &loaded, &why)) {
        RoundTrip(loaded);
    }
    return 0;
}
