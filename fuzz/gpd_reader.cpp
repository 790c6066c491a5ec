// Feeds arbitrary bytes to the GPD reader of the Unidrv core: it must either build a model or throw its
// DescriptionError, and never read or write outside its input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzPlatform.h"
#include "printcore/CoreDevmode.h"
#include "printcore/CoreModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        auto model = qvp::printcore::ReadGpdText("fuzz.gpd", text);
        // A model that was read must also give a consistent default DEVMODE.
        auto dm = qvp::printcore::MakeDefaultDevmode(*model, u"fuzz", 8);
        qvp::printcore::Selection sel;
        qvp::printcore::ReadSelection(*model, reinterpret_cast<const DEVMODEW*>(dm.data()),
                                      static_cast<DWORD>(dm.size()), &sel);
    } catch (const qvp::printcore::DescriptionError&) {
    }
    return 0;
}
