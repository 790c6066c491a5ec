#include "render/items/StreamVersion.h"

#include <cstring>

#include "render/items/DdmItems.h"

namespace Qvrend {

namespace {
constexpr DdmId kSpecVersionItem = 8205;
}  // namespace

uint32_t GetSpecVersion(RenderPdev* record)
{
    if (!record) return kMinSpecVersion;
    uint64_t read = GetDdmValue(record, kSpecVersionItem, kDdmUInt32, 4);
    uint32_t version = static_cast<uint32_t>(read);
    if (read == kDdmNotSet) {
        // "Not set" is no version at all: the variant's own default stands, as for any item the data manager
        // cannot answer, rather than the clamp turning it into the newest version.
        const DdmItemInfo info = ResolveDdmItem(record, kSpecVersionItem);
        if (!info.defaultLocation) return kMinSpecVersion;
        std::memcpy(&version, info.defaultLocation, sizeof version);
    }
    if (version > kMaxSpecVersion) return kMaxSpecVersion;
    if (version < kMinSpecVersion) return kMinSpecVersion;
    return version;
}

}  // namespace Qvrend
