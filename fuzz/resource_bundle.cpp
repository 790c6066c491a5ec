// Resource bundles are files of a printer model: any text must either load or be refused cleanly.
#include <stdexcept>
#include <string_view>

#include "FuzzPlatform.h"
#include "module/ResourceBundle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        auto bundle = qvp::ResourceBundle::Parse(std::string_view(reinterpret_cast<const char*>(data), size),
                                                 "/nonexistent-qvfuzz");
        DWORD error = 0;
        bundle->Find(qvp::ResKey::FromText("6"), qvp::ResKey::FromText("1"), &error);
        bundle->String(4011);
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
