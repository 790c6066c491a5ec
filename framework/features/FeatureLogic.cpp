/*
 * Turns the current settings into the finishing codes, booklet papers, tray numbers and yes/no
 * answers declared in the header. Options are read by name through a manager, mostly with the
 * helpers Read and TryRead, and then matched exactly against constant tables or literal texts. The
 * staple and punch codes also pass through GetNupOrientationText, which picks the portrait or the
 * landscape column of their tables. The booklet functions build on each other: the device kind
 * selects a pair table, the table yields a paper, and the signature check may replace it. Only
 * GetMailboxOutputBin and SetFeaturesFromPairs change settings.
 */
#include "framework/features/FeatureLogic.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "framework/features/PaperMapping.h"
#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"
#include "win/error.h"
#include "win/text.h"

namespace Qvpf {

namespace {

// The current option of a feature; empty when it cannot be read.
std::string Read(IDeviceModelMgr* manager, const char* feature)
{
    std::string option;
    // Clearing on failure keeps text that a failed call may have left in the string from being
    // taken for an option.
    if (!manager || FAILED(manager->GetOption(feature, &option))) option.clear();
    return option;
}

std::string Read(IDataMgr* data, const std::string& feature)
{
    std::string option;
    if (!data || FAILED(data->GetOption(feature, &option))) option.clear();
    return option;
}

// Whether a feature can be read at all (an empty option that was read counts as read).
bool TryRead(IDeviceModelMgr* manager, const char* feature, std::string* option)
{
    // Callers use this instead of Read where a missing setting must lead to a different answer
    // than an empty one.
    return manager && SUCCEEDED(manager->GetOption(feature, option));
}

bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Positions of the staple and punch tables, by the value of the position setting.
struct PositionRow {
    const char* value;  // null: any other value
    BYTE portrait;
    BYTE landscape;
};

// LookUp takes the first row that fits, so the null row must stay last: rows after it would never
// be reached. The other position tables follow the same rule.
constexpr PositionRow kOneStapleRows[] = {
    {"P_TL_L_TL", Staple_CornerTopLeft, Staple_CornerTopLeft},
    {"P_TL_L_TR", Staple_CornerTopLeft, Staple_CornerTopRight},
    {"P_BL_L_TL", Staple_CornerBottomLeft, Staple_CornerTopLeft},
    {"P_TR_L_BR", Staple_CornerTopRight, Staple_CornerBottomRight},
    {nullptr, Staple_CornerBottomRight, Staple_CornerBottomLeft},
};

constexpr PositionRow kTwoStapleRows[] = {
    {"P_L_L_T", Staple_SideLeft2, Staple_SideTop2},
    {"P_T_L_R", Staple_SideTop2, Staple_SideRight2},
    {"P_B_L_L", Staple_SideBottom2, Staple_SideLeft2},
    {nullptr, Staple_SideRight2, Staple_SideBottom2},
};

// Stapling other than one or two staples, positioned by the two-staple setting.
constexpr PositionRow kOtherStapleRows[] = {
    {"P_L_L_T", Staple_SideLeft, Staple_SideTop},
    {"P_T_L_R", Staple_SideTop, Staple_SideRight},
    {"P_B_L_L", Staple_SideBottom, Staple_SideLeft},
    {nullptr, Staple_SideRight, Staple_SideBottom},
};

// Punch positions share the two-staple position setting.
constexpr PositionRow kPunchRows[] = {
    {"P_L_L_T", Punch_Left, Punch_Top},
    {"P_T_L_R", Punch_Top, Punch_Right},
    {"P_B_L_L", Punch_Bottom, Punch_Left},
    {nullptr, Punch_Right, Punch_Bottom},
};

// The null test comes before the comparison because a std::string must not be compared with a null
// pointer. The final 0, which equals Staple_None and Punch_None, would be reached only by a table
// without a null row.
template <size_t N>
BYTE LookUp(const PositionRow (&rows)[N], const std::string& value, bool landscape)
{
    for (const PositionRow& row : rows)
        if (!row.value || value == row.value) return landscape ? row.landscape : row.portrait;
    return 0;
}

struct FoldRow {
    const char* type;
    BYTE code;
};

// Inside and outside variants share a code. A type that is not listed, or cannot be read, ends as
// Fold_None in GetFoldingCode.
constexpr FoldRow kFoldRows[] = {
    {"Off", Fold_None},
    {"BiFoldSingleInside", Fold_BiSingle},
    {"BiFoldSingleOutside", Fold_BiSingle},
    {"BiFoldMutiple", Fold_BiMultiple},
    {"BiFoldAndStapleMultiple", Fold_BiMultiple},
    {"CTriFoldSingleInside", Fold_CTri},
    {"CTriFoldSingleOutside", Fold_CTri},
    {"ZTriFoldSingleInside", Fold_ZTri},
    {"ZTriFoldSingleOutside", Fold_ZTri},
};

// N-up values that keep the sheet's orientation.
constexpr const char* kOrientationKeepingNup[] = {"None", "4Up", "9Up", "16Up"};

struct PaperPair {
    const char* paper;
    const char* output;
};

// Rows serve two purposes: IsPaperPairAllowed matches both columns, while ChooseBookletPaper also
// searches the first column alone. Adding a row for a new paper therefore changes both answers.
constexpr PaperPair kA3BookletPairs[] = {
    {"A3", "A3"},
    {"A3", "A4"},
    {"A4", "A3"},
    {"A4", "A4"},
    {"A5", "A4"},
    {"A5", "A3"},
    {"B4", "B4"},
    {"B5", "B4"},
    {"Tabloid", "Tabloid"},
    {"Tabloid", "Letter"},
    {"Letter", "Tabloid"},
    {"Letter", "Letter"},
    {"Statement", "Letter"},
    {"Statement", "Tabloid"},
};

constexpr PaperPair kOtherBookletPairs[] = {
    {"A4", "A4"},
    {"A5", "A4"},
    {"Letter", "Letter"},
    {"Statement", "Letter"},
};

// An unreadable "pfsst_A3Device" counts as an A3 device and so selects the larger table.
std::vector<PaperPair> BookletPairs(IDeviceModelMgr* manager)
{
    if (IsA3Device(manager)) return {std::begin(kA3BookletPairs), std::end(kA3BookletPairs)};
    return {std::begin(kOtherBookletPairs), std::end(kOtherBookletPairs)};
}

// A missing attribute gives false whatever value is asked for, so a test for "False" succeeds only
// when the description says "False" outright.
bool GlobalIs(IDeviceModelMgr* manager, const char* key, const char* value)
{
    std::string text;
    return manager && SUCCEEDED(manager->GetGlobalAttribute(key, &text)) && text == value;
}

}  // namespace

// The answer views a string literal, so it stays valid after the option text passed in is gone.
std::string_view OrientationWord(std::string_view option)
{
    static constexpr std::string_view kPortrait[] = {"Portrait", "PORTRAIT"};
    static constexpr std::string_view kLandscape[] = {"Landscape", "RotatedLandscape", "LANDSCAPE_CC90",
                                                      "LANDSCAPE_CC270"};
    for (std::string_view name : kPortrait)
        if (option == name) return "Portrait";
    for (std::string_view name : kLandscape)
        if (option == name) return "Landscape";
    return {};
}

std::string GetNupOrientationText(IDeviceModelMgr* manager)
{
    // An orientation that cannot be read or is not recognized is handled as landscape.
    const bool portrait = OrientationWord(Read(manager, "Orientation")) == "Portrait";
    std::string nup;
    // Without an N-up setting every page is its own sheet, so nothing turns.
    bool keeps = !TryRead(manager, "MultipleUp", &nup) || nup.empty();
    // After a failed read the flag is already true and the loop can only keep it so.
    for (const char* value : kOrientationKeepingNup) keeps = keeps || nup == value;
    // Equal flags mean portrait. Portrait with "2Up" compares true with false and gives
    // "Landscape"; landscape with "2Up" compares false with false and gives "Portrait"; landscape
    // with "4Up" compares false with true and stays "Landscape".
    return portrait == keeps ? "Portrait" : "Landscape";
}

// The order of the tests sets the precedence: a missing staple menu, fold-and-staple, "Off", mixed
// sizes, then the position tables. For example, "Staple1" with "P_TL_L_TR" on a portrait page at
// "2Up" uses the landscape column and gives Staple_CornerTopRight, 4.
BYTE GetStaplePositionCode(IDeviceModelMgr* manager)
{
    std::string mixed;
    // Mixed sizes need the setting: a description without it never prints mixed sizes.
    const bool mixedSizes = TryRead(manager, "EnableMixSizePrint", &mixed) && mixed != "False";
    std::string menu;
    if (!TryRead(manager, "StapleInMenu", &menu)) return Staple_None;
    const std::string folding = Read(manager, "FoldingType");
    const std::string one = Read(manager, "1Staple");
    const std::string two = Read(manager, "2Staple");
    const bool landscape = GetNupOrientationText(manager) != "Portrait";

    // Tested before "Off", so a stapled booklet fold is reported even while the staple menu itself
    // is off.
    if (folding == "BiFoldAndStapleMultiple") return Staple_FoldBooklet;
    if (menu == "Off") return Staple_None;
    // With mixed sizes the position settings are ignored; only the choice between "Staple1" and
    // any other menu value counts.
    if (mixedSizes) return menu == "Staple1" ? Staple_MixedSizeOne : Staple_MixedSizeOther;
    if (menu == "Staple1") return LookUp(kOneStapleRows, one, landscape);
    if (menu == "Staple2") return LookUp(kTwoStapleRows, two, landscape);
    return LookUp(kOtherStapleRows, two, landscape);
}

// The off value here is "None", where the staple menu uses "Off", and mixed sizes count only when
// the setting reads exactly "True". With "P_T_L_R" and a landscape sheet the answer is
// Punch_Right, 3.
BYTE GetPunchPositionCode(IDeviceModelMgr* manager)
{
    const std::string mixed = Read(manager, "EnableMixSizePrint");
    std::string menu;
    if (!TryRead(manager, "PunchHoleInMenu", &menu)) return Punch_None;
    const std::string two = Read(manager, "2Staple");
    const bool landscape = GetNupOrientationText(manager) != "Portrait";
    if (mixed == "True" && menu != "None") return Punch_MixedSize;
    if (menu == "None") return Punch_None;
    return LookUp(kPunchRows, two, landscape);
}

BYTE GetFoldingCode(IDeviceModelMgr* manager)
{
    const std::string type = Read(manager, "FoldingType");
    BYTE code = Fold_None;
    for (const FoldRow& row : kFoldRows)
        if (type == row.type) code = row.code;
    // Runs after the table so that the half-sheet Z fold replaces any folding type.
    // "CTriFoldSingleInside" alone gives 3; with "ZFoldHalfSheet" on it becomes 1, or 6 when mixed
    // sizes are on.
    if (Read(manager, "ZFoldHalfSheet") == "On")
        code = Read(manager, "EnableMixSizePrint") == "True" ? Fold_ZHalfSheetMixedSize : Fold_ZHalfSheet;
    return code;
}

bool IsA3Device(IDeviceModelMgr* manager) { return Read(manager, "pfsst_A3Device") != "False"; }

// The order of the two papers matters: (A5, A4) is a pair, (A4, A5) is not.
bool IsPaperPairAllowed(IDeviceModelMgr* manager, const std::string& paper, const std::string& outputPaper)
{
    for (const PaperPair& pair : BookletPairs(manager))
        if (paper == pair.paper && outputPaper == pair.output) return true;
    return false;
}

bool ChooseBookletPaper(IDeviceModelMgr* manager, const std::string& paper, const std::string& outputPaper,
                        std::string* out)
{
    if (!out) return true;
    // A missing fit setting reads as empty, which is not "Off", so fitting applies. On an A3
    // device B5 with output B4 is a pair and stays B5, while B5 with output A4 gives A4.
    if (Read(manager, "BookletFitToNewPage") != "Off" && !Contains(outputPaper, "PaperFromTray")) {
        *out = IsPaperPairAllowed(manager, paper, outputPaper) ? paper : outputPaper;
        return true;
    }
    // Without fitting, or when the output paper comes from a tray, the output paper is not used:
    // the paper stays if any row starts with it. B5 stays on an A3 device, but has no row in the
    // smaller table and falls through to the regional default.
    for (const PaperPair& pair : BookletPairs(manager)) {
        if (paper == pair.paper) {
            *out = paper;
            return true;
        }
    }
    const bool a3 = IsA3Device(manager);
    if (IsLetterCountry()) *out = a3 ? "Tabloid" : "Letter";
    else *out = a3 ? "A3" : "A4";
    return true;
}

bool IsBookletSignatureSupported(IDeviceModelMgr* manager, const std::string& paper, const std::string& outputPaper,
                                 std::string* out)
{
    if (!out) return true;
    ChooseBookletPaper(manager, paper, outputPaper, out);
    // Tabloid and Letter depend on one flag and Statement on the other. A flag missing from the
    // description leaves the paper as chosen.
    if ((*out == "Tabloid" || *out == "Letter") && GlobalIs(manager, "*CapSupport_PSSignatureSizeTabloid:", "False"))
        *out = "A4";
    if (*out == "Statement" && GlobalIs(manager, "*CapSupport_PSSignatureSizeLetter:", "False")) *out = "A4";
    return true;
}

int GetTrayCount(IDataMgr* data, int ordinal)
{
    std::string composition;
    // This test comes before the one for ordinal 0, so an unreadable composition returns 0 for
    // ordinal 0 instead of 1.
    if (!data || FAILED(data->GetOption("TrayComposition", &composition))) return ordinal;
    if (ordinal == 0) return 1;
    if (composition == "4TrayHC") {
        if (ordinal <= 2) return ordinal;
        if (ordinal <= 4) return ordinal + 2;
        return ordinal + 1;
    }
    // Ordinals 1 to 4 keep their number and later ones move up by one: 5 becomes 6, so number 5 is
    // not given out here.
    return ordinal <= 4 ? ordinal : ordinal + 1;
}

bool IsCenterTrayDefaultOutput(IDeviceModelMgr* manager)
{
    return GlobalIs(manager, "*CapSupport_CFIN_DEFAULTOUTBIN_CENTER:", "True");
}

bool GetMailboxOutputBin(IDeviceModelMgr* manager, std::string requested)
{
    constexpr std::string_view kMailBin = "MailBin";
    // This also covers a null manager: Read then returns an empty text and the function leaves
    // before the manager is used below.
    if (Read(manager, "SpecifyMailboxBin") != "System") return false;
    const std::string method = Read(manager, "OutputMethod");
    const std::string bin = Read(manager, "OutputBin");
    const size_t at = requested.find(kMailBin);
    if (requested == method || at == std::string::npos) return false;
    // Redirection starts only from a mailbox method or from the top or center tray; any other
    // present output bin is left alone.
    if (!Contains(method, kMailBin) && bin != "TopTray" && bin != "CenterTray") return false;
    // The request is written as the method before its text is edited into the bin name, so these
    // two steps cannot be swapped.
    if (FAILED(manager->SetOption("OutputMethod", requested))) return false;
    // A mailbox "MailBin<n>" is fed from the main bin of the same number, "MainBin<n>".
    requested[at + 3] = 'n';
    return SUCCEEDED(manager->SetOption("OutputBin", requested));
}

UINT GetFeatureSetCodePage(IDeviceModelMgr* manager)
{
    UINT codePage = GetACP();
    std::string set;
    if (!TryRead(manager, "pfsst_FeatureSet", &set)) return codePage;
    std::vector<std::string> values;
    uint32_t number = 0;
    // The tests run in this order so that the first value is touched only when there is one. A
    // value that is not a number, or is 0, leaves the system code page in place.
    if (SUCCEEDED(manager->GetOptionAttribute("pfsst_FeatureSet", set, "*CodePage:", &values)) && !values.empty() &&
        ParseUnsigned(values.front().c_str(), &number) && number != 0)
        codePage = number;
    return codePage;
}

bool IsWatermarkSet(IDeviceModelMgr* manager)
{
    std::u16string name;
    return manager && SUCCEEDED(manager->GetOption("wmName", &name)) && !name.empty();
}

bool HasHeaderFooterItems(IDeviceModelMgr* manager)
{
    constexpr const char* kItems[] = {"HFUserNameToPrint",   "HFUserIDToPrint", "HFDocNameToPrint",
                                      "HFPageNumberToPrint", "HFDateToPrint",   "HFTimeToPrint"};
    for (const char* item : kItems)
        if (Read(manager, item) == "On") return true;
    return false;
}

bool IsWarningDisplayOn(IDeviceModelMgr* manager) { return Read(manager, "WarningDisplaying") == "Show"; }

bool IsPjlUtf8EnabledForModel(IDeviceModelMgr* manager) { return Read(manager, "pfsst_PJLUTF8") == "On"; }

bool IsPjlUtf8Enabled(IDataMgr* data) { return Read(data, "pfsst_PJLUTF8") == "On"; }

// The name is passed bare: "CapSupport_CFIN_DEFAULTOUTBIN_CENTER" looks up
// "*CapSupport_CFIN_DEFAULTOUTBIN_CENTER:".
bool IsDescriptionFlagTrue(IDeviceModelMgr* manager, const std::string& name)
{
    std::string value;
    return manager && SUCCEEDED(manager->GetGlobalAttribute("*" + name + ":", &value)) && value == "True";
}

HRESULT GetBidiQueryMethod(IDataMgr* data, std::string* name)
{
    if (!name) return E_FAIL;
    std::string set;
    if (!data || FAILED(data->GetOption("pfsst_FeatureSet", &set))) return E_FAIL;
    if (set == "QV" || set == "OBR") {
        *name = "GetTrayInfomation";
        return S_OK;
    }
    if (set == "WS") {
        *name = "BiDirectionalCommunication";
        return S_OK;
    }
    return E_FAIL;
}

// A failed read never matches, not even when the option asked about is empty.
bool IsCurrentOption(IDataMgr* data, const std::string& feature, const std::string& option)
{
    std::string current;
    return data && SUCCEEDED(data->GetOption(feature, &current)) && current == option;
}

uint32_t ParseIntText(std::string text) { return StringToUInt(text); }

// With "OutputBin", "TopTray" and a closing empty name in 19 bytes, the offset goes from 0 to 10
// to 18, where the empty name ends the walk.
void SetFeaturesFromPairs(IDeviceModelMgr* manager, DWORD length, const char* block)
{
    if (!manager || !block) return;
    // Each name must end inside the block: a name running past its end is not read.
    auto next = [&](DWORD offset, std::string* name) -> bool {
        // Must come first: the lengths are unsigned, so an offset past the end would make the
        // subtraction below wrap to a huge search range.
        if (offset >= length) return false;
        const void* end = std::memchr(block + offset, 0, length - offset);
        if (!end) return false;
        name->assign(block + offset, static_cast<const char*>(end));
        return true;
    };
    DWORD offset = 0;
    std::string feature, option;
    while (next(offset, &feature) && !feature.empty()) {
        offset += static_cast<DWORD>(feature.size()) + 1;
        // A feature without a complete option ends the walk; pairs handled before it stay set.
        if (!next(offset, &option)) break;
        // The offset is already past the whole pair here, so skipping a refused option below
        // continues with the next feature name.
        offset += static_cast<DWORD>(option.size()) + 1;
        // A choice among listed options takes only one of them: the block comes from outside (an application's
        // escape stream, a stored job), and an unknown keyword would be kept as the feature's option.
        if (manager->GetInputType(feature.c_str()) == FeatureInputType_PickOne) {
            PCSTR* options = nullptr;
            DWORD count = 0;
            // A list that cannot be read refuses the option instead of letting it through.
            // Features of other input types are passed on without this check.
            if (FAILED(manager->EnumOptions(feature.c_str(), &options, &count, 0)) || !options ||
                std::none_of(options, options + count, [&](PCSTR o) { return o && option == o; }))
                continue;
        }
        manager->SetOption(feature, option);
    }
}

}  // namespace Qvpf
