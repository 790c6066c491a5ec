#include "render/escape/RenderEscape.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "render/entry/DdiHooks.h"
#include "render/items/DdmItemTable.h"
#include "render/items/DdmItems.h"
#include "render/job/DocumentFlow.h"
#include "render/output/JobSettingAccessors.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "render/trace/CallTrace.h"
#include "windows.h"

namespace Qvrend {

namespace {

struct EscapeNameRow {
    uint32_t number;
    const char16_t* name;
};

// Searched in this order for the trace.
constexpr EscapeNameRow kEscapeNames[] = {
    {kEscGetTechnology, u"GETTECHNOLOGY"},
    {kPescPrivateGate, u"PESC_PRIVATEGATE"},
    {kPescDirectBlt, u"PESC_DIRECT_BLT"},
    {kPescSetPageColorMode, u"PESC_SET_PAGE_COLORMODE"},
    {kPescLayout, u"PESC_LAYOUT"},
    {kPescSwbInteraction, u"PESC_SWB_INTERACTION"},
    {kPescJobOwner, u"PESC_JOBOWNER"},
    {kPescAccountId, u"PESC_ACCOUNTID"},
    {kPescJobOwnerPassword, u"PESC_JOBOWNERPASSWORD"},
    {kPescBillingId, u"PESC_BILLINGID"},
    {kPescBillingIdPassword, u"PESC_BILLINGIDPASSWORD"},
    {kPescLoginName, u"PESC_LOGINNAME"},
    {kPescDocName, u"PESC_DOCNAME"},
    {kEscSetCopyCount, u"SETCOPYCOUNT"},
    {kRkqGetPageInfo, u"RKQESC_GETPAGEINFO"},
    {kRkqGetSetStampMode, u"RKQESC_GETSETSTAMPMODE"},
    {kRkqSetPaperOffset, u"RKQESC_SETPAPEROFFSET"},
    {kRkqGetHeaderFooter, u"RKQESC_GETHEADERFOOTER"},
    {kRkqSetHeaderFooter, u"RKQESC_SETHEADERFOOTER"},
    {kRkqGetSetHeaderMode, u"RKQESC_GETSETHEADERMODE"},
    {kRkqGetHeaderFooterPageNum, u"RKQESC_GETHEADERFOOTERPAGENUM"},
    {kRkqGetPescStatus, u"RKQESC_GETPESC_STATUS"},
    {kRkqSetPescStatus, u"RKQESC_SETPESC_STATUS"},
    {kRkqDisableFormFile, u"RKQESC_DISABLEFORMFILE"},
    {kRkqGetSwbData, u"RKQESC_GET_SWBDATA"},
    {kRkqSetJobOwnerInfo, u"RKQESC_SET_JOBOWNERINFO"},
    {kRkqGetJobOwnerInfo, u"RKQESC_GET_JOBOWNERINFO"},
    {kRkqGetSetCallStartPage, u"RKQESC_GETSETCALLSTARTPAGE"},
    {kRkqGetJobId, u"RKQESC_GET_JOBID"},
    {kEscPassThrough, u"PASSTHROUGH"},
};
static_assert(sizeof kEscapeNames / sizeof kEscapeNames[0] == 30);

// Searched in this order; the function column is the number the gate's query and CheckPrivateFunction take.
constexpr PrivateCapability kCapabilities[] = {
    {0x1101, 0x1071, 0x01010501, 0x7F8F, 0xFF00, 0xFF00},
    {0x1102, 0x1072, 0x01010701, 0x30, 0, 0},
    {0x1102, 0x1072, 0x01010601, 0x10, 0, 0},
    {0x1102, 0x1072, 0x01010501, 0, 0, 0},
    {0x1103, 0x1073, 0x01010601, 0x1F, 0, 0},
    {0x1104, 0x1074, 0x01010501, 0x31F, 0x8B, 0},
    {0x1108, 0x1078, 0x01010501, 1, 0, 0},
    {0x1105, 0x1075, 0x01010501, 0, 0, 0},
    {0x1106, 0x1077, 0x01010501, 0, 0, 0},
    {0x1107, 0x1077, 0x01010501, 0, 0, 0},
    {0x1110, 0x1080, 0x01010501, 1, 0, 0},
    {0x1111, 0x1081, 0x01010501, 1, 0, 0},
    {0x1112, 0x1082, 0x01010501, 1, 0, 0},
    {0x1113, 0x1083, 0x01010501, 1, 0, 0},
    {0x1114, 0x1084, 0x01010501, 1, 0, 0},
    {0x1115, 0x1085, 0x01010501, 1, 0, 0},
    {0x1116, 0x1086, 0x01010501, 1, 0, 0},
};
constexpr uint32_t kLowestCapabilityVersion = 0x01010501;
constexpr uint32_t kHighestCapabilityVersion = 0x01020018;

constexpr DdmId kItemPageLayout = 16;
constexpr DdmId kItemLayoutFlags = 6;
constexpr DdmId kItemCopies = 12;
constexpr DdmId kItemImageOrder = 264;
constexpr DdmId kItemPageColorMode = 270;
constexpr DdmId kItemNupOrientation = 294;
constexpr DdmId kItemNup = 295;
constexpr DdmId kItemNupOption = 296;
constexpr DdmId kItemLayoutKind = 321;
constexpr DdmId kItemNoCopyCount = 1333;
constexpr DdmId kItemPassThrough = 1358;
constexpr DdmId kItemColorLocked = 5202;

uint16_t ReadU16(const void* at)
{
    uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
uint32_t ReadU32(const void* at)
{
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
void WriteU32(void* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }
void WriteU16(void* at, uint16_t value) { std::memcpy(at, &value, sizeof value); }

// A setting item as a number; `fallback` when it cannot be read.
uint64_t Item(RenderPdev* pdev, DdmId id, uint32_t kind = 0, uint32_t size = 0, uint64_t fallback = 0)
{
    const uint64_t value = GetDdmValue(pdev, id, kind, size);
    return value == kDdmNotSet ? fallback : value;
}

bool IsNupValue(uint32_t value)
{
    return value == 1 || value == 2 || value == 4 || value == 8 || value == 9 || value == 16 || value == 32;
}

bool Attribute(RenderPdev* pdev, const char* feature, const char* key, char (&buffer)[64])
{
    buffer[0] = 0;
    return pdev->oemPdev && GetOptionAttribute(pdev->oemPdev, feature, key, sizeof buffer, buffer);
}

bool SettingIs(RenderPdev* pdev, const char* feature, const char* value)
{
    char buffer[64] = {};
    return pdev->oemPdev && GetSettingString(pdev->oemPdev, feature, sizeof buffer, buffer) &&
           std::strcmp(buffer, value) == 0;
}

// GETTECHNOLOGY: "RKQ" with its terminator.
int32_t GetTechnology(uint32_t outputSize, void* output)
{
    if (!output || outputSize < 4) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::memcpy(output, "RKQ", 4);
    return 1;
}

int32_t SetCopyCount(RenderPdev* pdev, uint32_t inputSize, const void* input, uint32_t outputSize, void* output)
{
    if (Item(pdev, kItemNoCopyCount) != 0) return -1;
    if (!input || inputSize < 4) return -1;
    const uint32_t asked = ReadU32(input);
    char buffer[64];
    uint32_t maximum = 0;
    if (Attribute(pdev, "Copies", "*MaxValue:", buffer))
        maximum = static_cast<uint32_t>(std::strtoul(buffer, nullptr, 10));
    int32_t count = pdev->copyCount;
    if (maximum) count = static_cast<int32_t>(std::min(asked, maximum));
    if (count <= 0) count = 1;
    pdev->copyCount = count;
    if (output && outputSize >= 4) WriteU32(output, static_cast<uint32_t>(count));
    SetDdmValue(kItemCopies, pdev, &count);
    return 1;
}

int32_t PrivateGate(RenderPdev* pdev, uint32_t inputSize, const void* input, uint32_t outputSize, void* output)
{
    if (!input || inputSize < 8) return -1;
    if (ReadU32(input) != 8) return -4;
    const auto* in = static_cast<const uint8_t*>(input);
    const uint16_t operation = ReadU16(in + 4);
    const uint16_t function = ReadU16(in + 6);
    EscapeOverrideBlock& block = pdev->escapeOverrides;
    switch (operation) {
    case 1: block.privateGateOpen = 1; return 1;
    case 2: block.privateGateOpen = 0; return 1;
    case 3: {
        if (!output || outputSize < 4) return -1;
        // The answer is 18 bytes: the output must hold them whatever its first word says.
        if (outputSize < kCapabilityAnswerSize) return -4;
        if (ReadU32(output) != kCapabilityAnswerSize && outputSize != kCapabilityAnswerSize) return -4;
        PrivateCapability row{};
        if (CheckPrivateFunction(pdev, function, &row) != 0) return -3;
        auto* out = static_cast<uint8_t*>(output);
        WriteU16(out + 4, row.escape);
        WriteU32(out + 6, row.flags);
        WriteU32(out + 10, row.value2);
        WriteU32(out + 14, row.value3);
        return 1;
    }
    case 0x6585:
        if (!output || outputSize < 4) return -1;
        WriteU32(output, kPrivateGateSignature);
        return 1;
    default: return -2;
    }
}

int32_t SetPageColorModeEscape(RenderPdev* pdev, uint32_t inputSize, const void* input)
{
    if (!input || inputSize < 2) return -1;
    const uint16_t request = ReadU16(input);
    EscapeOverrideBlock& block = pdev->escapeOverrides;
    const bool started = (pdev->stateFlags & kStateDocumentStarted) != 0;
    switch (request) {
    case 0x1201:
        if (started) return -6;
        block.pageColorModeEnabled = 1;
        block.pageColorMode = GetDefaultPageColorMode(pdev);
        return 1;
    case 0x1202:
        if (started) return -6;
        block.pageColorModeEnabled = 0;
        return 1;
    case 0x1203:
    case 0x1204:
    case 0x1205:
        if (!block.pageColorModeEnabled) return -6;
        block.pageColorMode = request == 0x1203 ? 1 : request == 0x1204 ? 2 : GetDefaultPageColorMode(pdev);
        return 1;
    default: return -3;
    }
}

int32_t SetLayout(RenderPdev* pdev, uint32_t inputSize, const void* input, uint32_t outputSize, void* output)
{
    if (!input || inputSize < 8) return -1;
    const auto* in = static_cast<const uint8_t*>(input);
    if (ReadU32(in) != 8) return -4;
    const uint16_t request = ReadU16(in + 4);
    const uint16_t value = ReadU16(in + 6);
    EscapeOverrideBlock& block = pdev->escapeOverrides;
    switch (request) {
    case 0x1301: {
        if (!output || outputSize < 2) return -4;
        const uint64_t layout = Item(pdev, kItemPageLayout, kDdmUInt16, 2);
        if (layout < 1 || layout > 3) return -1;
        WriteU16(output, static_cast<uint16_t>(0x1310 + layout));
        return 1;
    }
    case 0x1302:
        if (value == 0x1311) {
            block.pageLayoutOverride = 1;
        } else if (value == 0x1312 || value == 0x1313) {
            if (!(Item(pdev, kItemLayoutFlags) & 0x1000)) return -6;
            block.pageLayoutOverride = static_cast<int16_t>(value - 0x1310);
        } else if (value == 0x1314) {
            block.pageLayoutOverride = kNoEscapeOverride;
        } else {
            return -5;
        }
        return 1;
    case 0x1303: {
        if (!output || outputSize < 2) return -4;
        if (Item(pdev, kItemLayoutKind, kDdmUInt16, 2) != 0) {
            WriteU16(output, 0);
            return 1;
        }
        const uint64_t nup = Item(pdev, kItemNup, kDdmUInt16, 2);
        if (!IsNupValue(static_cast<uint32_t>(nup))) return -1;
        WriteU16(output, static_cast<uint16_t>(nup));
        return 1;
    }
    case 0x1304:
        if (!IsNupItemChangeable(pdev, kItemNup)) return -5;
        if (value == 0) {
            block.nupOverride = block.imageOrderOverride = block.nupOrientationOverride = kNoEscapeOverride;
            block.layoutKindOverride = block.nupOptionOverride = kNoEscapeOverride;
            return 1;
        }
        if (!IsNupValue(value)) return -5;
        block.nupOverride = static_cast<int16_t>(value);
        block.imageOrderOverride = static_cast<int16_t>(value == 1 ? 0 : value == 2 ? 1 : 3);
        block.nupOrientationOverride = 1;
        block.nupOptionOverride = 0;
        block.layoutKindOverride = kNoEscapeOverride;
        return 1;
    default: return -3;
    }
}

// PESC_SWB_INTERACTION: the security-marking data. The count must lie within the input.
int32_t SetSwbData(RenderPdev* pdev, uint32_t inputSize, const void* input)
{
    if (!input || inputSize < 4) return -1;
    const uint32_t count = ReadU32(input);
    if (count > kMaxSwbDataSize || count > inputSize - 4) return -4;
    RenderEscapeState& state = pdev->escapeState;
    auto empty = [&state] {
        delete[] state.swbData;
        state.swbData = nullptr;
        state.swbDataSize = 0;
        state.swbDataStored = 0;
    };
    if (count >= 1 && count <= 3) {
        empty();
        return -1;
    }
    if (count != state.swbDataSize || !state.swbData) {
        uint8_t* buffer = new (std::nothrow) uint8_t[count ? count : 1]();
        if (!buffer) {
            empty();
            return -1;
        }
        delete[] state.swbData;
        state.swbData = buffer;
        state.swbDataSize = count;
    }
    if (count) std::memcpy(state.swbData, static_cast<const uint8_t*>(input) + 4, count);
    state.swbDataStored = 1;
    return 1;
}

struct OwnerField {
    uint32_t escape;
    const char* code;
    size_t offset;
    uint16_t flag;
    int maxLimit;
    size_t fallback;         // field size without a usable attribute
    size_t fallbackPrinter;  // the same for "pfsst_DeviceType" "Printer" (0: as fallback)
};
constexpr OwnerField kOwnerFields[] = {
    {kPescJobOwner, "JOAU", kOwnerFieldOffset, 0x1, 64, 33, 0},
    {kPescAccountId, "DAID", kAccountIdOffset, 0x10, 64, 33, 0},
    {kPescBillingId, "ACID", kBillingIdOffset, 0x4, 64, 25, 9},
    {kPescLoginName, "LUNA", kLoginNameOffset, 0x20, 260, 256, 0},
    {kPescDocName, "ACNA", kDocNameOffset, 0x40, 260, 65, 13},
};

// The length of the text within the input, or -1 when it is not terminated there.
long TerminatedLength(uint32_t inputSize, const void* input)
{
    if (!input || inputSize == 0) return -1;
    const auto* text = static_cast<const char*>(input);
    const void* end = std::memchr(text, 0, inputSize);
    return end ? static_cast<const char*>(end) - text : -1;
}

void SetOwnerFlag(RenderPdev* pdev, uint16_t flag)
{
    WriteU16(pdev->jobOwnerInfo, static_cast<uint16_t>(ReadU16(pdev->jobOwnerInfo) | flag));
}

// Every text of a job-owner block must be terminated within its field before the block is taken.
bool JobOwnerBlockTerminated(const BYTE* block)
{
    struct Span {
        size_t offset, size;
    };
    constexpr Span kTexts[] = {{kOwnerFieldOffset, 65},      {kOwnerPasswordOffset, 17}, {kBillingIdOffset, 65},
                               {kBillingPasswordOffset, 17}, {kAccountIdOffset, 65},     {kLoginNameOffset, 261},
                               {kDocNameOffset, 261}};
    for (const Span& text : kTexts) {
        if (!std::memchr(block + text.offset, 0, text.size)) return false;
    }
    return true;
}

int32_t GetSwbData(RenderPdev* pdev, uint32_t inputSize, const void* input, uint32_t outputSize, void* output)
{
    if (!input || inputSize != 2 || !output) return -1;
    const uint16_t request = ReadU16(input);
    const RenderEscapeState& state = pdev->escapeState;
    if (request == 0 && outputSize == 4) {
        WriteU32(output, state.swbDataSize);
        return 1;
    }
    if (request == 1 && state.swbData && state.swbDataSize && outputSize == state.swbDataSize) {
        std::memcpy(output, state.swbData, state.swbDataSize);
        return 1;
    }
    return -1;
}

int32_t GetJobOwnerInfo(RenderPdev* pdev, uint32_t inputSize, const void* input, uint32_t outputSize, void* output)
{
    if (!input || inputSize != 2 || !output) return -1;
    const uint16_t request = ReadU16(input);
    if (request == 0 && outputSize == 4) {
        WriteU32(output, kJobOwnerInfoSize);
        return 1;
    }
    if (request == 1 && outputSize == kJobOwnerInfoSize) {
        std::memcpy(output, pdev->jobOwnerInfo, kJobOwnerInfoSize);
        return 1;
    }
    return -1;
}

// The private function behind a PESC_* escape; 0 for one that needs no gate.
uint32_t PrivateFunctionOf(uint32_t escape)
{
    switch (escape) {
    case kPescDirectBlt: return 0x1102;
    case kPescSetPageColorMode: return 0x1103;
    case kPescLayout: return 0x1104;
    default: return escape >= kPescJobOwner && escape <= kPescDocName ? 0x1110 + (escape - kPescJobOwner) : 0;
    }
}

int32_t QueryEscapeSupport(RenderPdev* pdev, uint32_t asked)
{
    switch (asked) {
    case kEscGetTechnology: return static_cast<int32_t>(kPescPrivateGate);
    case kEscSetCopyCount: return pdev && Item(pdev, kItemNoCopyCount) == 0 ? 999 : 0;
    case kEscPassThrough: return pdev && Item(pdev, kItemPassThrough) != 0 ? 1 : 0;
    default: break;
    }
    if (asked >= kPescDirectBlt && asked <= kPescDocName) {
        return EscapeName(asked) && pdev && pdev->escapeOverrides.privateGateOpen ? 1 : 0;
    }
    return EscapeName(asked) ? 1 : 0;
}

}  // namespace

int32_t SetJobOwnerField(RenderPdev* pdev, uint32_t escape, uint32_t inputSize, const void* input)
{
    const long length = TerminatedLength(inputSize, input);
    if (length < 0) return -1;
    const auto* text = static_cast<const char*>(input);
    if (escape == kPescJobOwnerPassword || escape == kPescBillingIdPassword) {
        // A held job is released with this password: one that does not fit is refused, never cut.
        if (static_cast<size_t>(length) > kMaxJobOwnerPasswordChars) return -5;
        if (!pdev->workBuffer) return 1;
        char encoded[kJobOwnerPasswordField] = {};
        if (!EncodeSecureTextShort(pdev->printerHandle, text, encoded)) return -1;
        const bool owner = escape == kPescJobOwnerPassword;
        std::memcpy(pdev->jobOwnerInfo + (owner ? kOwnerPasswordOffset : kBillingPasswordOffset), encoded,
                    sizeof encoded);
        // The encoded password leaves no copy on the stack.
        volatile char* wipe = encoded;
        for (size_t i = 0; i < sizeof encoded; ++i) wipe[i] = 0;
        SetOwnerFlag(pdev, owner ? 0x2 : 0x8);
        return 1;
    }
    const OwnerField* field = nullptr;
    for (const OwnerField& row : kOwnerFields) {
        if (row.escape == escape) field = &row;
    }
    if (!field) return 0;
    if (escape == kPescJobOwner && length == 0) return -1;
    size_t size = field->fallback;
    int maximum = 0;
    if (pdev->oemPdev && GetPJLInfoMaxLength(pdev->oemPdev, field->code, &maximum) && maximum >= 1 &&
        maximum <= field->maxLimit) {
        size = static_cast<size_t>(maximum) + 1;
    } else if (field->fallbackPrinter && SettingIs(pdev, "pfsst_DeviceType", "Printer")) {
        size = field->fallbackPrinter;
    }
    BYTE* target = pdev->jobOwnerInfo + field->offset;
    const size_t copied = std::min(static_cast<size_t>(length), size - 1);
    std::memset(target, 0, size);
    std::memcpy(target, text, copied);
    SetOwnerFlag(pdev, field->flag);
    return 1;
}

const char16_t* EscapeName(uint32_t escape)
{
    for (const EscapeNameRow& row : kEscapeNames) {
        if (row.number == escape) return row.name;
    }
    return nullptr;
}

uint16_t GetDefaultPageColorMode(const RenderPdev* pdev)
{
    constexpr uint16_t kModes[] = {0, 4, 6, 5, 7, 8, 9};
    return pdev && pdev->colorMode < 7 ? kModes[pdev->colorMode] : 0;
}

bool IsNupItemChangeable(RenderPdev* pdev, uint16_t id)
{
    if (!pdev || !pdev->escapeOverrides.privateGateOpen) return true;
    const char* feature = id == kItemNup              ? "MultipleUp"
                          : id == kItemImageOrder     ? "ImageOrder"
                          : id == kItemNupOrientation ? "NupOrientation"
                                                      : nullptr;
    if (!feature) return true;
    char buffer[64];
    return !(Attribute(pdev, feature, "*CustomizeFlag:", buffer) && std::strcmp(buffer, "NotChange") == 0);
}

int IsPostScriptFeatureSet(RenderPdev* pdev)
{
    return pdev && SettingIs(pdev, "pfsst_FeatureSet", "QV") && SettingIs(pdev, "PDLKind", "PS") ? 1 : 0;
}

int CheckPrivateFunction(RenderPdev* pdev, uint32_t function, PrivateCapability* row)
{
    if (!pdev) return -1;
    if (function == 0x1102 && Item(pdev, kItemNoCopyCount) != 0) return -1;
    const EscapeOverrideBlock& block = pdev->escapeOverrides;
    const uint32_t version = block.capabilityVersion;
    if (version < kLowestCapabilityVersion || version > kHighestCapabilityVersion) return -1;
    for (const PrivateCapability& candidate : kCapabilities) {
        if (candidate.function != function || version < candidate.minimumVersion) continue;
        PrivateCapability copy = candidate;
        if (function == 0x1104 && block.layoutCapability == 0) copy.flags &= ~0xCu;
        if (row) *row = copy;
        bool refused = false;
        if (function == 0x1103) {
            char buffer[64];
            refused = !block.colorDevice || Item(pdev, kItemColorLocked, kDdmUInt8, 1) == 1 ||
                      (Attribute(pdev, "OutputColor", "*CustomizeFlag:", buffer) &&
                       std::strcmp(buffer, "NotChange") == 0) ||
                      pdev->preconfiguredColor;
        } else if (function >= 0x1110 && function <= 0x1116) {
            refused = !IsPostScriptFeatureSet(pdev);
        }
        if (!refused) return 0;
    }
    return -1;
}

int ApplyEscapeLayoutOverrides(RenderPdev* pdev)
{
    if (!pdev) return -1;
    EscapeOverrideBlock& block = pdev->escapeOverrides;
    block.overridesApplied = 0;
    // A block never filled (a record made without settings) holds zeros, not "no override": every private
    // function is refused at its capability version 0, so no escape can have set anything.
    if (block.capabilityVersion == 0) return 0;
    auto apply = [pdev](DdmId id, int16_t value) {
        if (value == kNoEscapeOverride) return;
        const int32_t wide = value;
        SetDdmValue(id, pdev, &wide);
    };
    apply(kItemPageLayout, block.pageLayoutOverride);
    if (IsNupItemChangeable(pdev, kItemNup)) apply(kItemNup, block.nupOverride);
    if (IsNupItemChangeable(pdev, kItemImageOrder)) apply(kItemImageOrder, block.imageOrderOverride);
    if (IsNupItemChangeable(pdev, kItemNupOrientation)) apply(kItemNupOrientation, block.nupOrientationOverride);
    apply(kItemLayoutKind, block.layoutKindOverride);
    apply(kItemNupOption, block.nupOptionOverride);
    if (block.pageColorModeEnabled && block.privateGateOpen && CheckPrivateFunction(pdev, 0x1103, nullptr) == 0) {
        const int32_t mode = GetDefaultPageColorMode(pdev);
        SetDdmValue(kItemPageColorMode, pdev, &mode);
    }
    block.overridesApplied = 1;
    return 0;
}

int32_t RenderEscapeOnRecord(RenderPdev* pdev, uint32_t escape, uint32_t inputSize, const void* input,
                             uint32_t outputSize, void* output)
{
    if (!pdev) return -1;
    // A buffer the caller says is there must be: a size without a pointer is taken as no buffer.
    if (!input) inputSize = 0;
    if (!output) outputSize = 0;
    const uint32_t function = PrivateFunctionOf(escape);
    if (function) {
        const EscapeOverrideBlock& block = pdev->escapeOverrides;
        if (!block.privateGateOpen || CheckPrivateFunction(pdev, function, nullptr) != 0) return 0;
    }
    RenderEscapeState& state = pdev->escapeState;
    switch (escape) {
    case kEscGetTechnology: return GetTechnology(outputSize, output);
    case kEscSetCopyCount: return SetCopyCount(pdev, inputSize, input, outputSize, output);
    case kEscPassThrough: return 0;
    case kPescPrivateGate: return PrivateGate(pdev, inputSize, input, outputSize, output);
    case kPescDirectBlt: return DirectBlit(pdev, inputSize, input);
    case kPescSetPageColorMode: return SetPageColorModeEscape(pdev, inputSize, input);
    case kPescLayout: return SetLayout(pdev, inputSize, input, outputSize, output);
    case kPescSwbInteraction: return SetSwbData(pdev, inputSize, input);
    case kPescJobOwner:
    case kPescAccountId:
    case kPescJobOwnerPassword:
    case kPescBillingId:
    case kPescBillingIdPassword:
    case kPescLoginName:
    case kPescDocName: return SetJobOwnerField(pdev, escape, inputSize, input);
    case kRkqGetPageInfo: return GetPageInfo(pdev, inputSize, input, outputSize, output);
    case kRkqGetSetStampMode: return GetSetStampMode(pdev, inputSize, input, outputSize, output);
    case kRkqSetPaperOffset: return SetPaperOffset(pdev, inputSize, input);
    case kRkqGetHeaderFooter: return GetHeaderFooter(pdev, outputSize, output);
    case kRkqSetHeaderFooter: return SetHeaderFooter(pdev, inputSize, input);
    case kRkqGetSetHeaderMode: return GetSetHeaderMode(pdev, inputSize, input, outputSize, output);
    case kRkqGetHeaderFooterPageNum:
        if (outputSize < 4) return -1;
        WriteU32(output, state.headerFooterPageNumber);
        return 1;
    case kRkqGetPescStatus: {
        if (outputSize != kPescStatusSize) return -1;
        const EscapeOverrideBlock& block = pdev->escapeOverrides;
        auto* out = static_cast<uint8_t*>(output);
        WriteU32(out, block.privateGateOpen);
        WriteU32(out + 4, block.pageColorModeEnabled);
        WriteU16(out + 8, block.pageColorMode);
        return 1;
    }
    case kRkqSetPescStatus: {
        if (inputSize != kPescStatusSize) return -1;
        EscapeOverrideBlock& block = pdev->escapeOverrides;
        const auto* in = static_cast<const uint8_t*>(input);
        block.privateGateOpen = ReadU32(in);
        block.pageColorModeEnabled = ReadU32(in + 4);
        block.pageColorMode = ReadU16(in + 8);
        return 1;
    }
    case kRkqDisableFormFile:
        if (inputSize != 4) return -1;
        pdev->job.formFileDisabled = ReadU32(input);
        return 1;
    case kRkqGetSwbData: return GetSwbData(pdev, inputSize, input, outputSize, output);
    case kRkqSetJobOwnerInfo:
        if (inputSize != kJobOwnerInfoSize) return -1;
        if (state.jobOptionLocks & kJobOwnerLockBit) return -1;
        if (!JobOwnerBlockTerminated(static_cast<const BYTE*>(input))) return -1;
        std::memcpy(pdev->jobOwnerInfo, input, kJobOwnerInfoSize);
        return 1;
    case kRkqGetJobOwnerInfo: return GetJobOwnerInfo(pdev, inputSize, input, outputSize, output);
    case kRkqGetSetCallStartPage:
        if (outputSize == 4) WriteU32(output, state.callStartPage);
        if (inputSize == 4) state.callStartPage = ReadU32(input);
        return 1;
    case kRkqGetJobId:
        if (outputSize < 4) return -1;
        WriteU32(output, pdev->job.spoolerJobId);
        return 1;
    default: return 0;
    }
}

int32_t RenderEscape(SURFOBJ* pso, ULONG escape, ULONG inputSize, const void* input, ULONG outputSize, void* output)
{
    if (!pso) return -1;
    RenderPdev* pdev = RenderPdevOf(pso);
    if (escape == kEscQueryEscSupport) {
        TraceEnter(u"Escape = QUERYESCSUPPORT");
        if (!input || inputSize < 2) return -1;
        return QueryEscapeSupport(IsValidRenderPdev(pdev) ? pdev : nullptr, ReadU16(input));
    }
    TraceEnter(u"Escape != QUERYESCSUPPORT");
    if (!IsValidRenderPdev(pdev)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const uint32_t number = escape & 0xFFFF;
    if (const char16_t* name = EscapeName(number)) {
        TraceEnter(u"Escape = %s", name);
    } else {
        TraceEnter(u"DrvEscape 0x%x not supported.", escape);
        return 0;
    }
    return RenderEscapeOnRecord(pdev, number, inputSize, input, outputSize, output);
}

}  // namespace Qvrend
