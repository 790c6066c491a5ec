/*
 * Translates numbered setting items, named features and device capabilities into the option fields
 * of RenderPdev. LoadJobOptions works in ordered steps, because later ones read what earlier ones
 * set: the poster, booklet and cover loaders rely on fields cleared or filled before them, and the
 * stored-job flag sums up several others. The compute functions replace general staple and punch
 * codes with ones that fit the orientation and paper sizes. The remaining functions fill separate
 * records for separator paper, fax cover sheets and job sets.
 */
#include "render/job/JobOptions.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>

#include "render/description/DdmValueOfType.h"
#include "render/description/DescriptionReader.h"
#include "render/items/DdmItems.h"
#include "render/output/JobSettingAccessors.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "win/sysinfo.h"

namespace Qvrend {

namespace {

// Capability codes of the item resolver.
constexpr uint32_t kCapVjclBookletType = 0x4000000;
constexpr uint32_t kCapInterposerByPdl = 0xFFFF0026;
constexpr uint32_t kCapConstBoxPrint = 0xFFFF002A;
constexpr uint32_t kCapComboBookletFinishing = 0xFFFF002D;
constexpr uint32_t kCapSwitchBookletHeaderFooter = 0xFFFF0035;

// Equals the value that JobOutputType gives for "SaveToMailBox"; the two must change together.
constexpr uint32_t kOutputMailbox = 3;

// A number item; one that cannot be read counts as 0, so that it never passes for a switch that is on or for
// a code the rules below compare with.
uint32_t Number(RenderPdev* pdev, DdmId id, uint32_t kind = 0, uint32_t size = 0)
{
    return GetSettingNumber(pdev, id, kind, size);
}

bool SwitchOn(RenderPdev* pdev, DdmId id) { return Number(pdev, id, kDdmSwitch, 4) != 0; }

uint16_t Number16(RenderPdev* pdev, DdmId id) { return static_cast<uint16_t>(Number(pdev, id, kDdmUInt16, 2)); }

// A text item; null when it cannot be read or is switched off.
const char16_t* TextItem(RenderPdev* pdev, DdmId id)
{
    const uint64_t value = GetDdmValue(pdev, id, kDdmText, 8);
    // The value is a pointer carried in a 64-bit number, so the not-set mark and 0 are both turned
    // away before the cast. The caller gets the pointer itself, not a copy of the text.
    if (value == kDdmNotSet || value == 0) return nullptr;
    return reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(value));
}

bool TextNotEmpty(RenderPdev* pdev, DdmId id)
{
    const char16_t* text = TextItem(pdev, id);
    return text && text[0] != 0;
}

// The feature's current option, compared exactly; a setting that cannot be read matches nothing.
class Options {
public:
    explicit Options(RenderPdev* pdev) : pdev_(pdev) {}
    bool Is(const char* feature, const char* option) const
    {
        char value[256] = {};
        if (!pdev_->oemPdev || !GetSettingString(pdev_->oemPdev, feature, sizeof value, value)) return false;
        return std::strcmp(value, option) == 0;
    }
    bool IsAny(const char* feature, std::initializer_list<const char*> options) const
    {
        char value[256] = {};
        if (!pdev_->oemPdev || !GetSettingString(pdev_->oemPdev, feature, sizeof value, value)) return false;
        for (const char* option : options)
            if (std::strcmp(value, option) == 0) return true;
        return false;
    }
    // The setting is read and is not the option: a setting the printer lacks is not "not Off".
    bool IsReadAndNot(const char* feature, const char* option) const
    {
        char value[256] = {};
        if (!pdev_->oemPdev || !GetSettingString(pdev_->oemPdev, feature, sizeof value, value)) return false;
        return std::strcmp(value, option) != 0;
    }

private:
    RenderPdev* pdev_;
};

bool Capability(RenderPdev* pdev, uint32_t code) { return IsCapabilitySupported(pdev, code); }

// The job type from member 17 of the document's job information record.
uint32_t JobOutputType(RenderPdev* pdev)
{
    if (!pdev->oemPdev) return 0;
    DocumentInfoBase* info = pdev->oemPdev->GetDocumentInfo();
    if (!info) return 0;
    std::string type = info->jobInfo.GetString(Qvpf::kJobType);
    if (type.size() > 255) type.resize(255);
    struct Name {
        const char* text;
        uint32_t value;
    };
    static constexpr Name kTypes[] = {
        {"NormalPrint", 0}, {"SecurePrint", 1}, {"SamplePrint", 2}, {"DelayedPrint", 5}, {"SaveToMailBox", 3},
    };
    for (const Name& name : kTypes)
        if (type == name.text) return name.value;
    // An unknown or empty type gets the value of "NormalPrint", so it is treated as an ordinary
    // job.
    return 0;
}

bool LargeMixedSize(const Options& options)
{
    return options.IsAny("MixPageSize_RM", {"A3", "B4", "Tabloid", "8KAI", "8KAI_GCO"});
}

bool SecondPatternFitted(const Options& options)
{
    return options.Is("pfsst_MixSizeSettingPattern", "Second") && options.Is("FitToOrientation", "On");
}

// Copies a UTF-16 text item into a field of count characters, cut with its terminator, the rest zero.
void CopyTextItem(RenderPdev* pdev, DdmId id, WCHAR* field, size_t count)
{
    // Clearing the field first supplies the terminator, as the loop copies at most count - 1
    // characters: a field of 4 takes "abcde" as "abc".
    std::fill(field, field + count, WCHAR{0});
    const char16_t* text = TextItem(pdev, id);
    if (!text || count == 0) return;
    for (size_t i = 0; i + 1 < count && text[i] != 0; ++i) field[i] = text[i];
}

// Copies a UTF-16 text that lies in a field of count characters of the list, up to its terminator; a text
// without one within its field is cut at the field's end.
void CopyListText(const BYTE* source, size_t count, WCHAR* field)
{
    std::fill(field, field + count, WCHAR{0});
    for (size_t i = 0; i + 1 < count; ++i) {
        WCHAR c;
        // Copied as bytes, because the list is a raw byte buffer and a character may lie at an odd
        // address.
        std::memcpy(&c, source + 2 * i, sizeof c);
        if (c == 0) break;
        field[i] = c;
    }
}

}  // namespace

// Turns the poster setting into a grid. An unlisted value switches the poster off, and the job
// goes on with the 1 by 1 grid that LoadJobOptions set before the call.
int LoadPosterOptions(RenderPdev* pdev)
{
    struct Tiles {
        uint32_t setting;
        uint16_t columns;
        uint16_t rows;
    };
    // A table is needed because the bytes of the setting do not map to the grid in one way: 258 is
    // 0x0102 and gives 2 columns by 1 row, while 259 is 0x0103 and gives 1 column by 3 rows.
    static constexpr Tiles kTiles[] = {
        {258, 2, 1}, {259, 1, 3}, {260, 1, 4}, {514, 2, 2}, {771, 3, 3}, {1028, 4, 4},
    };
    const uint32_t value = Number(pdev, 296, kDdmUInt16, 2);
    const Tiles* found = nullptr;
    for (const Tiles& tiles : kTiles)
        if (tiles.setting == value) found = &tiles;
    if (found) {
        pdev->posterColumns = found->columns;
        pdev->posterRows = found->rows;
    } else {
        pdev->posterOn = 0;
    }
    pdev->posterMarks = SwitchOn(pdev, 1285) ? 1 : 0;
    return 0;
}

int LoadBookletOptions(RenderPdev* pdev)
{
    const uint32_t division = Number(pdev, 446, kDdmUInt8, 1);
    // Values above 2 count as no division. Each kind takes its sheet count from a different item;
    // with 0 the count keeps the 0 written by LoadJobOptions.
    pdev->bookletDivision = division <= 2 ? division : 0;
    if (pdev->bookletDivision == 1) pdev->bookletDivisionSheets = static_cast<uint16_t>(Number(pdev, 4364));
    else if (pdev->bookletDivision == 2) pdev->bookletDivisionSheets = Number16(pdev, 323);
    // Finishing by the device needs division 1 and this capability; a second capability decides
    // which item asks for it. The result later defers the job header, because the booklet's side
    // count depends on the number of recorded pages.
    if (Capability(pdev, kCapVjclBookletType) && pdev->bookletDivision == 1) {
        if (Capability(pdev, kCapComboBookletFinishing))
            pdev->bookletFinishing = Number(pdev, 465, kDdmUInt8, 1) == 2 ? 1 : 0;
        else pdev->bookletFinishing = GetDdmValueOfType(pdev, nullptr, 1328, kDdmSwitch) == 1 ? 1 : 0;
    }
    return 0;
}

int LoadCoverOptions(RenderPdev* pdev)
{
    // The fields are set afresh each time, so that a second run after a change of the settings keeps nothing
    // of the first.
    pdev->coverMode = 0;
    pdev->backCoverOn = 0;
    pdev->insertSheetsOn = 0;
    const bool interposer = Capability(pdev, kCapInterposerByPdl);
    if (interposer && Number16(pdev, 404) == 1) {
        pdev->coverTray = static_cast<int16_t>(Number(pdev, 407));
        // The tray is read first because the mode depends on it: mode 1 needs switch 1340 on and a
        // tray other than 264, and otherwise the mode is 2.
        pdev->coverMode = SwitchOn(pdev, 1340) && pdev->coverTray != 264 ? 1 : 2;
    } else {
        switch (Number16(pdev, 332)) {
        case 1: pdev->coverMode = 1; break;
        // For a stream older than 0x01020000 this setting is dropped and the job gets no cover.
        case 2: pdev->coverMode = pdev->specVersion >= 0x01020000 ? 2 : 0; break;
        default: pdev->coverMode = 0; break;
        }
        pdev->coverTray = static_cast<int16_t>(Number(pdev, 333));
    }
    if (interposer) {
        if (Number16(pdev, 405) == 1) {
            pdev->backCoverOn = 1;
            pdev->backCoverTray = static_cast<int16_t>(Number(pdev, 408));
        }
        if (Number16(pdev, 406) == 1) {
            pdev->insertSheetsOn = 1;
            pdev->insertSheetTray = static_cast<int16_t>(Number(pdev, 409));
            // Twenty consecutive items, 1834 to 1853, hold the pages; when inserted sheets are
            // off, the list is zeroed below.
            for (DdmId n = 0; n < 20; ++n) pdev->insertSheetPages[n] = Number16(pdev, static_cast<DdmId>(1834 + n));
        }
    }
    if (!pdev->insertSheetsOn) std::fill(std::begin(pdev->insertSheetPages), std::end(pdev->insertSheetPages), 0);
    // Comes last so that it overrides what the items asked for. The trays and the page list keep
    // their values, so code must test the switches before using them.
    if (Capability(pdev, kCapConstBoxPrint) && pdev->jobOutputType == kOutputMailbox) {
        pdev->coverMode = 0;
        pdev->backCoverOn = 0;
        pdev->insertSheetsOn = 0;
    }
    return 0;
}

int LoadHeaderFooterOptions(RenderPdev* pdev)
{
    pdev->headerFooterOn = 0;
    pdev->bookletHeaderFooter = 0;
    // Each of the six slots has a switch item from 1296 and a position item from 351: slot 2 uses
    // 1298 and 353. 0xFFFF marks a slot that is off, and one used slot is enough to set
    // headerFooterOn.
    for (DdmId n = 0; n < 6; ++n) {
        pdev->headerFooterPositions[n] = 0xFFFF;
        if (Number(pdev, static_cast<DdmId>(1296 + n), kDdmUInt8, 1) != 1) continue;
        pdev->headerFooterOn = 1;
        pdev->headerFooterPositions[n] = Number16(pdev, static_cast<DdmId>(351 + n));
    }
    // Value 2 of item 321 is the booklet layout. The setting is read rather than bookletOn, which
    // LoadJobOptions may have cleared for a mailbox job.
    if (pdev->headerFooterOn && Number16(pdev, 321) == 2 && Number16(pdev, 295) == 1)
        pdev->bookletHeaderFooter = Capability(pdev, kCapSwitchBookletHeaderFooter) ? 1 : 0;
    return 0;
}

int LoadDualColorOptions(RenderPdev* pdev)
{
    // Cleared before the early return, so a job without two-colour printing keeps nothing from an
    // earlier load.
    pdev->dualColor = 0;
    pdev->dualColorMode = 0;
    pdev->dualColorCommand = 0;
    const Options options(pdev);
    if (!options.Is("DualColorPrint", "On")) return 0;
    if (pdev->specVersion >= 0x01020014) pdev->dualColorCommand = 1;
    struct Colour {
        const char* option;
        uint32_t value;
    };
    static constexpr Colour kColours[] = {
        {"DualColorRed", 1},  {"DualColorGreen", 3},   {"DualColorBlue", 2},
        {"DualColorCyan", 4}, {"DualColorMagenta", 5}, {"DualColorYellow", 6},
    };
    for (const Colour& colour : kColours)
        if (options.Is("OutputColor", colour.option)) pdev->dualColor = colour.value;
    pdev->dualColorMode = options.Is("DualColorMode", "Saturation") ? 1 : 0;
    return 0;
}

// Resolves the general codes of item 326. 0x0306 depends on orientation and N-up, 0x0606 and
// 0x0707 on the paper mix, binding and staple count; other codes pass unchanged. Without the
// fitted second pattern, a StapleInMenu value that matches none of the tested names also leaves
// the code as it is.
int ComputeStapleCode(RenderPdev* pdev)
{
    const Options options(pdev);
    const uint16_t code = Number16(pdev, 326);
    pdev->stapleCode = code;
    const bool portrait = options.Is("Orientation", "Portrait");
    if (code == 0x0306) {
        // With these layouts the sheet is turned against the page.
        const bool turned = options.IsAny("MultipleUp", {"2Up", "6Up", "8Up", "32Up"});
        // A turned sheet swaps the result: portrait with one page gives 0x0103, portrait with 2Up
        // gives 0x0203, and landscape with 2Up gives 0x0103 again.
        pdev->stapleCode = portrait != turned ? 0x0103 : 0x0203;
        return 0;
    }
    if (code != 0x0606 && code != 0x0707) return 0;
    const bool large = LargeMixedSize(options);
    const bool staple1 = options.Is("StapleInMenu", "Staple1");
    // With this pattern only Staple1 is told apart, and every other staple choice shares one code.
    // For an A3 mix, Staple1 gives 0x0103 with Pattern1 and 0x0203 with another binding.
    if (SecondPatternFitted(options)) {
        if (options.Is("BindPosition", "Pattern1"))
            pdev->stapleCode = large ? (staple1 ? 0x0103 : 0x0303) : (staple1 ? 0x0104 : 0x0101);
        else pdev->stapleCode = large ? (staple1 ? 0x0203 : 0x0303) : (staple1 ? 0x0103 : 0x0101);
    } else if (staple1) {
        pdev->stapleCode = portrait ? 0x0103 : 0x0203;
    } else if (options.Is("StapleInMenu", "Staple2")) {
        pdev->stapleCode = large ? 0x0303 : portrait ? 0x0101 : 0x0202;
    } else if (options.Is("StapleInMenu", "Staple4")) {
        pdev->stapleCode = large ? 0x0B0B : portrait ? 0x0909 : 0x0A0A;
    }
    return 0;
}

int ComputePunchCode(RenderPdev* pdev)
{
    const Options options(pdev);
    pdev->punchHoleKind = static_cast<uint8_t>(Number(pdev, 445, kDdmUInt8, 1));
    pdev->punchEdgeCode = Number16(pdev, 344);
    // Only 0x0606 needs resolving. The paper mix is tested first, so a mix with A3 gives 0x0303
    // whatever the pattern or orientation.
    if (pdev->punchEdgeCode != 0x0606) return 0;
    if (LargeMixedSize(options)) pdev->punchEdgeCode = 0x0303;
    else if (SecondPatternFitted(options)) pdev->punchEdgeCode = 0x0101;
    else pdev->punchEdgeCode = options.Is("Orientation", "Portrait") ? 0x0101 : 0x0202;
    return 0;
}

// The kinds start at 1 for a job without mixed sizes, because LoadJobOptions leaves 0 when the
// extended items are off.
int ComputeMixedSizeKind(RenderPdev* pdev)
{
    const Options options(pdev);
    if (!SwitchOn(pdev, 1330)) pdev->mixedSizeKind = 1;
    else pdev->mixedSizeKind = SecondPatternFitted(options) ? 3 : 2;
    return 0;
}

// Failures are gathered without stopping the load: a duplex setting that is not understood makes
// the result -1, yet the remaining fields are still filled. swbJobFlag must be set beforehand,
// since the security marking depends on it.
int LoadJobOptions(RenderPdev* pdev, uint32_t specVersion, const void* settings, const DEVMODEW* devmode)
{
    if (!pdev) return -1;
    int result = 0;
    const Options options(pdev);

    // 1. Versions.
    pdev->specVersion = specVersion;
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (GetVersionExW(&version)) {
        pdev->osMajorVersion = static_cast<uint16_t>(version.dwMajorVersion);
        pdev->osMinorVersion = static_cast<uint16_t>(version.dwMinorVersion);
    }

    // 2. Copies. The item is signed: a count below 1 (or one that cannot be read) would make a job whose
    // copies replay the pages no time at all, so it counts as one copy.
    const auto copies = static_cast<int16_t>(Number(pdev, 12, kDdmInt16, 2));
    pdev->copies = copies < 1 ? 1 : static_cast<uint16_t>(copies);
    const bool collateItem = Number(pdev, 18, kDdmInt16, 2) == 1;
    pdev->collate = collateItem ? 1 : 0;
    pdev->qvJobInfoOn = 1;
    pdev->tonerSave = SwitchOn(pdev, 1320) ? 1 : 0;

    // 3. Job type.
    pdev->jobOutputType = JobOutputType(pdev);

    // 4. Colour.
    const bool nearGray = SwitchOn(pdev, 1289);
    // Value 3 leaves the choice to the near-gray switch: on gives mode 0, off gives mode 2.
    // Unknown values give mode 0.
    switch (Number(pdev, 270, kDdmUInt16, 2)) {
    case 1: pdev->colorMode = 1; break;
    case 2: pdev->colorMode = 2; break;
    case 3: pdev->colorMode = nearGray ? 0 : 2; break;
    default: pdev->colorMode = 0; break;
    }
    pdev->nearGrayAsGray = nearGray ? 1 : 0;

    // 5. Few-colour counting.
    pdev->pageColorCounting =
        SwitchOn(pdev, 4129) && Number(pdev, 5153, kDdmUInt8, 1) == 1 && pdev->colorMode == 0 ? 1 : 0;
    if (pdev->pageColorCounting) {
        // The low byte is the limit and bits 8 to 11 are the kind: 0x0204 gives limit 4 and kind
        // 2. A kind above 2 turns the counting off again.
        const uint32_t value = Number(pdev, 5126, kDdmUInt16, 2);
        pdev->pageColorCountLimit = static_cast<uint16_t>(value & 0xFF);
        const uint32_t kind = (value >> 8) & 0xF;
        if (kind <= 2) pdev->pageColorCountKind = kind;
        else pdev->pageColorCounting = 0;
    }

    // 6. Duplex.
    switch (Number(pdev, 16, kDdmInt16, 2)) {
    case 1: pdev->jobDuplex = 1; break;
    case 2:
    case 3: pdev->jobDuplex = 2; break;
    // An item that cannot be read counts as 0 and ends here too; jobDuplex then keeps the value it
    // had.
    default: result = -1; break;
    }

    // 7. N-up.
    const uint32_t nup = Number(pdev, 295, kDdmUInt16, 2);
    // A value outside this list, 0 included, counts as one page, so jobNupCount is at least 1.
    pdev->jobNupCount =
        nup == 2 || nup == 4 || nup == 8 || nup == 9 || nup == 16 || nup == 32 ? static_cast<uint16_t>(nup) : 1;

    // 8. Poster and booklet.
    pdev->posterOn = pdev->posterMarks = 0;
    pdev->posterColumns = pdev->posterRows = 1;
    pdev->stampKindA = pdev->stampKindB = pdev->stampFirstPageOnly = 0;
    pdev->bookletOn = pdev->bookletDivision = 0;
    pdev->bookletDivisionSheets = 0;
    pdev->bookletFaceDown = pdev->coverSingleSided = pdev->bookletFinishing = 0;
    const uint32_t layout = Number(pdev, 321, kDdmUInt16, 2);
    if (layout == 1) pdev->posterOn = 1;
    else if (layout == 2) pdev->bookletOn = 1;
    if (Capability(pdev, kCapConstBoxPrint) && pdev->jobOutputType == kOutputMailbox) pdev->bookletOn = 0;
    if (pdev->posterOn) result |= LoadPosterOptions(pdev);
    if (pdev->bookletOn) result |= LoadBookletOptions(pdev);

    // 9. Stamps.
    pdev->stampOption = 0;
    // A stamp needs both texts, and then exactly one of the two kinds is set.
    if (TextNotEmpty(pdev, 297) && TextNotEmpty(pdev, 299)) {
        if (SwitchOn(pdev, 1288)) pdev->stampKindA = 1;
        else pdev->stampKindB = 1;
        pdev->stampFirstPageOnly = Number(pdev, 1286, kDdmSwitch, 4);
        pdev->stampOption = Number(pdev, 1287, kDdmSwitch, 4);
    }

    // 10. Form registration and the default font set.
    pdev->formRegistrationJob = Number(pdev, 336, kDdmUInt16, 2) == 1 ? 1 : 0;
    const char16_t* fontSet = TextItem(pdev, 340);
    pdev->defaultFontSet = Number(pdev, 339) == 1 && fontSet && fontSet[0] != 0 ? 1 : 0;

    // 11. Interleaved sheets.
    pdev->slipSheet = !SwitchOn(pdev, 1313) ? 0 : Number(pdev, 441, kDdmUInt8, 1) != 0 ? 2 : 1;

    // 12. and 13. Per-page paper, tray and duplex.
    pdev->outputSizeSameAsPage = Number(pdev, 262, kDdmUInt16, 2) == 267 ? 1 : 0;
    pdev->perPageTray = 1;
    pdev->skipBlankPages = SwitchOn(pdev, 1334) ? 1 : 0;
    pdev->perPageDuplex = SwitchOn(pdev, 1350) && SwitchOn(pdev, 4103) && specVersion >= 0x01020008 ? 1 : 0;
    // With several pages on a side, or a booklet, a sheet no longer belongs to one page, so paper,
    // tray and duplex cannot follow the page.
    if (pdev->jobNupCount > 1 || pdev->bookletOn)
        pdev->outputSizeSameAsPage = pdev->perPageTray = pdev->perPageDuplex = 0;
    // Must stay after LoadPosterOptions, which may clear posterOn: an unknown grid then does not
    // rule out per-page duplex.
    if (pdev->jobOutputType == kOutputMailbox || pdev->posterOn || pdev->formRegistrationJob || pdev->slipSheet)
        pdev->perPageDuplex = 0;

    // 14. Print modes.
    if (specVersion >= 0x01010701) {
        pdev->printModeA = SwitchOn(pdev, 1293) ? 1 : 0;
        pdev->printModeB = SwitchOn(pdev, 1294) ? 1 : 0;
    } else {
        // Neither 0 nor 1, so a stream too old for these modes differs from one where they are
        // off.
        pdev->printModeA = pdev->printModeB = 0xFFFFFFFF;
    }

    // 15. Covers, headers and footers.
    result |= LoadCoverOptions(pdev);
    result |= LoadHeaderFooterOptions(pdev);

    // 16. Edges.
    pdev->edgeToEdge = Number(pdev, 383, kDdmUInt16, 2) == 1 ? 1 : 0;
    pdev->pageEdgeCheck = 1;
    pdev->customPrintableArea = Number(pdev, 387) == 1 ? 1 : 0;
    pdev->stapleEdgeCode = Number16(pdev, 326);
    pdev->punchEdgeCodeSetting = Number16(pdev, 344);

    // 17. and 18. Host copies and the stored job.
    pdev->hostCopies = pdev->copies != 1 && collateItem && settings && devmode &&
                               GetDdmValueOfType(pdev, nullptr, 8206, kDdmSwitch) == 0
                           ? 1
                           : 0;
    pdev->reverseOrder = SwitchOn(pdev, 1312) ? 1 : 0;
    pdev->securityMarking = Number(pdev, 1339, kDdmInt16, 2) != 0 && pdev->swbJobFlag ? 1 : 0;
    pdev->overlayMode = Number(pdev, 1343, kDdmSwitch, 4);
    if (pdev->overlayMode) pdev->pageEdgeCheck = 0;
    // Must follow the four fields it sums up. UnsupportedJobReason accepts reversed order and
    // driver copies because each of them sets this flag.
    pdev->storedJob = pdev->hostCopies || pdev->reverseOrder || pdev->securityMarking || pdev->overlayMode ? 1 : 0;

    // 19. Red text.
    pdev->redTextEmphasis = options.Is("UniversalEmphasisPrint", "ShadeRedTextLight")  ? 1
                            : options.Is("UniversalEmphasisPrint", "ShadeRedTextDark") ? 2
                            : options.Is("UniversalEmphasisPrint", "UnderlineRedText") ? 3
                                                                                       : 0;

    // 20. The header waits for what only the end of the document knows.
    if (pdev->bookletFinishing || pdev->securityMarking || pdev->formRegistrationJob) pdev->deferJobHeader = 1;

    // 21. and 22. Blits, two colours, transparency.
    pdev->clipBlitToRect = SwitchOn(pdev, 29253) ? 1 : 0;
    result |= LoadDualColorOptions(pdev);
    // The type numbers are not the method numbers: Type2 gives 3 and Type3 gives 2. Without a
    // known type the field keeps its value.
    if (options.Is("TransparentProcessMethod", "Type1")) pdev->transparencyMethod = 1;
    else if (options.Is("TransparentProcessMethod", "Type2")) pdev->transparencyMethod = 3;
    else if (options.Is("TransparentProcessMethod", "Type3")) pdev->transparencyMethod = 2;
    else if (options.Is("TransparentProcessMethod", "Type4")) pdev->transparencyMethod = 0;

    // 23. Finishing. A printer without the setting neither staples nor punches.
    pdev->stapleOn = options.IsReadAndNot("StapleInMenu", "Off") ? 1 : 0;
    pdev->punchOn = options.IsReadAndNot("PunchHoleInMenu", "None") ? 1 : 0;

    // 24. The extended job-information items; without them their fields stay cleared.
    pdev->jobInfoExtended = options.Is("pfsst_PJLJobInfoCommentExtention", "On") ? 1 : 0;
    pdev->saddleStitch = 0;
    pdev->stapleCode = 0;
    pdev->punchHoleKind = 0;
    pdev->punchEdgeCode = 0;
    pdev->mixedSizeKind = 0;
    if (pdev->jobInfoExtended) {
        pdev->saddleStitch = options.Is("FoldingType", "BiFoldAndStapleMultiple") ? 1 : 0;
        result |= ComputeStapleCode(pdev);
        result |= ComputePunchCode(pdev);
        result |= ComputeMixedSizeKind(pdev);
    }
    return result;
}

int GetSeparatorPaper(RenderPdev* pdev, PaperGeometry* paper, BYTE* deviceCode, int32_t* size)
{
    if (!pdev || !paper) return -1;
    DescriptionRecord* record = nullptr;
    // The record is released on each way out, a failed read included, and only after the last use
    // of source, which points to it.
    if (ReadDescriptionRecordById(FALSE, pdev->dddFile, pdev->cddFile, kDescriptionPaperType, 9, &record) !=
            kDescriptionOk ||
        !record) {
        FreeDescriptionRecord(&record, -1);
        return -1;
    }
    const auto* source = static_cast<const DescriptionPaperRecord*>(record);
    const DescriptionPair* first = nullptr;
    const DescriptionPair* second = nullptr;
    if (GetPaperRecordParts(record, &first, &second) != kDescriptionOk || !first || !second) {
        FreeDescriptionRecord(&record, -1);
        return -1;
    }
    const int width = source->paperSize.x;
    const int length = source->paperSize.y;
    const int printableWidth = source->printableSmallest.x;
    const int printableLength = source->printableSmallest.y;
    paper->paperCode = 9;
    paper->width = static_cast<int16_t>(width);
    paper->length = static_cast<int16_t>(length);
    paper->printableWidth = static_cast<int16_t>(printableWidth);
    paper->printableLength = static_cast<int16_t>(printableLength);
    // Centres the printable area, and the + 1 rounds an odd remainder up: a width of 2100 with
    // 1981 printable gives (119 + 1) / 2 = 60.
    paper->leftOffset = static_cast<int16_t>((width - printableWidth + 1) / 2);
    paper->topOffset = static_cast<int16_t>((length - printableLength + 1) / 2);
    paper->reserved[0] = paper->reserved[1] = 0;
    // The first pair holds the left and bottom margins, the second the right and top ones.
    paper->leftMargin = static_cast<int16_t>(first->x);
    paper->rightMargin = static_cast<int16_t>(second->x);
    paper->topMargin = static_cast<int16_t>(second->y);
    paper->bottomMargin = static_cast<int16_t>(first->y);
    if (deviceCode && size) {
        *deviceCode = static_cast<BYTE>(source->code1 & 0xFF);
        size[0] = size[1] = 0;
    }
    FreeDescriptionRecord(&record, -1);
    return 0;
}

int FillFaxCoverRecord(RenderPdev* pdev, CoverSheetSettings* record)
{
    if (!pdev || !record) return -1;
    std::memset(record, 0, sizeof *record);
    record->layoutVariant = Number16(pdev, 1804);
    CopyTextItem(pdev, 1805, record->headerText, std::size(record->headerText));
    // The item is read only for more than one fax job; a single job gets 0.
    record->recipientFromSettings = pdev->faxJobCount > 1 ? Number16(pdev, 379) : 0;
    CopyTextItem(pdev, 1806, record->recipientName, std::size(record->recipientName));
    record->nameSuffix = Number16(pdev, 1807);
    record->secondTextSuffix = Number16(pdev, 1808);
    record->usePrefix = Number16(pdev, 1809);
    CopyTextItem(pdev, 1820, record->senderText1, std::size(record->senderText1));
    CopyTextItem(pdev, 1821, record->senderText2, std::size(record->senderText2));
    CopyTextItem(pdev, 1822, record->senderText3, std::size(record->senderText3));
    CopyTextItem(pdev, 1823, record->senderText4, std::size(record->senderText4));
    return 0;
}

int GetHeaderFooterItem(const BYTE* list, size_t size, size_t index, BYTE* entry)
{
    // The size must be tested before the subtraction below, which is unsigned and would wrap to a
    // huge number of entries.
    if (!list || !entry || size < kFaxListHeaderSize) return 0;
    uint16_t count = 0;
    std::memcpy(&count, list + kFaxListCountOffset, sizeof count);
    if (index >= count) return 0;
    // The count is the application's word: the entry must lie within the bytes that were handed over.
    const size_t entries = (size - kFaxListHeaderSize) / kFaxListEntrySize;
    // The division rounds down, so an entry that is cut off at the end of the buffer does not
    // count.
    if (index >= entries) return 0;
    std::memcpy(entry, list + kFaxListHeaderSize + index * kFaxListEntrySize, kFaxListEntrySize);
    return 1;
}

// The entry depends on the index, while subject and comment are read at fixed offsets from the
// start of the list and are the same for each index. When the index is out of range, the record is
// left untouched.
int GetJobSetRecord(RenderPdev* pdev, size_t index, JobSetRecord* record)
{
    if (!pdev || !record || !pdev->faxJobSetList) return -1;
    const BYTE* list = pdev->faxJobSetList;
    if (!GetHeaderFooterItem(list, pdev->faxJobSetListSize, index, record->entry)) return -1;
    CopyListText(list + kFaxListSubjectOffset, kFaxSubjectChars, record->subject);
    CopyListText(list + kFaxListCommentOffset, kFaxCommentChars, record->comment);
    return 0;
}

}  // namespace Qvrend
