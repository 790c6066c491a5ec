/*
 * Puts a record's escape override block into its starting state from two setting items and the
 * colour device kind; an item that cannot be read falls back to a default without failing the
 * call.
 */
#include "render/pdev/EscapeOverrides.h"

#include "framework/ddm/DeviceModelMgrDdm.h"
#include "render/description/DescriptionData.h"
#include "render/items/DdmItems.h"
#include "render/items/StreamVersion.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"

namespace Qvrend {

namespace {
constexpr DdmId kPrivateFunctionsItem = 1332;
constexpr DdmId kLayoutCapabilityItem = 4103;
constexpr BYTE kColorDeviceColor = 2;
}  // namespace

int ResetEscapeOverrides(RenderPdev* record)
{
    if (!record) return -1;
    EscapeOverrideBlock& block = record->escapeOverrides;
    block.privateGateOpen = 0;
    // An item that cannot be read allows nothing: no private functions, no layout capability flags.
    const uint64_t privateFunctions = GetDdmValue(record, kPrivateFunctionsItem, kDdmUInt16, 2);
    // Both 0 and kDdmNotSet give 0x01010101; a value of 1 gives the specification version.
    block.capabilityVersion = privateFunctions != 0 && privateFunctions != kDdmNotSet ? GetSpecVersion(record)
                                                                                      : kNoPrivateFunctionsVersion;
    const uint64_t layout = GetDdmValue(record, kLayoutCapabilityItem, 0, 0);
    block.layoutCapability = layout == kDdmNotSet ? 0 : static_cast<uint32_t>(layout);
    block.nupOverride = kNoEscapeOverride;
    block.imageOrderOverride = kNoEscapeOverride;
    block.nupOrientationOverride = kNoEscapeOverride;
    block.layoutKindOverride = kNoEscapeOverride;
    block.nupOptionOverride = kNoEscapeOverride;
    block.pageLayoutOverride = kNoEscapeOverride;
    // The field is unsigned, so -1 is stored as 65535, and a later test against a plain -1 would
    // never match without the same cast.
    block.pageColorMode = static_cast<uint16_t>(kNoEscapeOverride);
    block.pageColorModeEnabled = 0;
    block.overridesApplied = 0;

    BYTE kind = 0;
    Qvpf::IDeviceModelMgr* manager = record->oemPdev ? record->oemPdev->GetDataManager() : nullptr;
    // Without a manager the query is skipped and colorDevice becomes 0, as for a device that is
    // not colour; the -1 result tells them apart.
    const bool known = manager && GetColorDeviceKind(manager, &kind) == 0;
    block.colorDevice = known && kind == kColorDeviceColor ? 1 : 0;
    return known ? 0 : -1;
}

}  // namespace Qvrend
