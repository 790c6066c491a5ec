#include "framework/jcl/PjlFinishingPosition.h"

#include <string_view>

#include "framework/features/FeatureLogic.h"
#include "framework/jcl/PjlCommand.h"
#include "framework/model/IDeviceModelMgr.h"

namespace Qvpf {

namespace {

// "PunchHoleInMenu" → hole count.
constexpr PjlWord kHoleCounts[] = {
    {"2Hole", "TWO"}, {"3Hole", "THREE"}, {"4Hole", "FOUR"}, {"CoilPunch", "COIL"}, {"CoilPunchTab", "COIL"},
};

// "2Staple" (the edge of the sheet) → punch edge.
constexpr PjlWord kPunchEdges[] = {
    {"P_L_L_T", "LEFT"},
    {"P_T_L_R", "TOP"},
    {"P_B_L_L", "BOTTOM"},
    {"P_R_L_B", "RIGHT"},
};

// "1Staple" → corner; "P_TL_L_TL" depends on the sheet's orientation and is decided by the caller.
constexpr std::string_view kCornerByOrientation = "P_TL_L_TL";
constexpr PjlWord kStapleCorners[] = {
    {"P_TL_L_TR", "TOPLEFT"},
    {"P_BL_L_TL", "BOTTOMLEFT"},
    {"P_TR_L_BR", "TOPRIGHT"},
    {"P_BR_L_BL", "BOTTOMRIGHT"},
};

// "2Staple" → two staples along that edge, and four.
constexpr PjlWord kStapleDual[] = {
    {"P_L_L_T", "LEFTDUAL"},
    {"P_T_L_R", "TOPDUAL"},
    {"P_B_L_L", "BOTTOMDUAL"},
    {"P_R_L_B", "RIGHTDUAL"},
};
constexpr PjlWord kStapleQuad[] = {
    {"P_L_L_T", "LEFTQUAD"},
    {"P_T_L_R", "TOPQUAD"},
    {"P_B_L_L", "BOTTOMQUAD"},
    {"P_R_L_B", "RIGHTQUAD"},
};

// Mixed sizes that count as large: the sheet is stapled and punched along its left edge.
constexpr std::string_view kLargeMixSizes[] = {"A3", "B4", "Tabloid", "8KAI", "8KAI_GCO"};

// N-up layouts that turn the page on the sheet, so that a portrait page sits on a landscape sheet.
constexpr std::string_view kTurningLayouts[] = {"2Up", "6Up", "8Up", "32Up"};

// The second mixed-size pattern: by "BindPosition", large size, and whether one staple is wanted.
struct PatternRow {
    bool pattern1;
    bool large;
    const char* single;
    const char* multiple;
};
constexpr PatternRow kPatternRule[] = {
    {true, true, "TOPLEFT", "LEFTDUAL"},
    {true, false, "TOPRIGHT", "TOPDUAL"},
    {false, true, "BOTTOMLEFT", "LEFTDUAL"},
    {false, false, "TOPLEFT", "TOPDUAL"},
};

template <size_t N>
bool Contains(const std::string_view (&list)[N], std::string_view keyword)
{
    for (std::string_view entry : list)
        if (entry == keyword) return true;
    return false;
}

bool Answer(const char* word, std::string* text)
{
    if (!word) return false;
    *text = word;
    return true;
}

}  // namespace

bool CPJLFinishingPosition::Read(const char* feature, std::string* option) const
{
    option->clear();
    if (!manager_ || FAILED(manager_->GetOption(std::string(feature), option))) {
        option->clear();
        return false;
    }
    return true;
}

bool CPJLFinishingPosition::IsMixSizeOn() const
{
    std::string value;
    return Read("EnableMixSizePrint", &value) && value == "True";
}

bool CPJLFinishingPosition::IsSecondPattern() const
{
    std::string pattern, fit;
    return Read("pfsst_MixSizeSettingPattern", &pattern) && Read("FitToOrientation", &fit) && pattern == "Second" &&
           fit == "On";
}

bool CPJLFinishingPosition::IsLargeMixSize() const
{
    std::string size;
    return Read("MixPageSize_RM", &size) && Contains(kLargeMixSizes, size);
}

bool CPJLFinishingPosition::IsPortraitSheet() const
{
    std::string orientation, layout;
    bool portrait = !Read("Orientation", &orientation) || OrientationWord(orientation) == "Portrait";
    if (Read("MultipleUp", &layout) && Contains(kTurningLayouts, layout)) portrait = !portrait;
    return portrait;
}

bool CPJLFinishingPosition::GetHoleCount(std::string* text)
{
    if (!text) return false;
    text->clear();
    std::string menu;
    if (!Read("PunchHoleInMenu", &menu)) return false;
    return Answer(LookUpWord(kHoleCounts, menu), text);
}

bool CPJLFinishingPosition::GetPunchLocation(std::string* text)
{
    if (!text) return false;
    text->clear();
    std::string menu;
    if (!Read("PunchHoleInMenu", &menu)) return false;
    if (menu == "None") return Answer("NONE", text);

    std::string size;
    if (IsMixSizeOn() && Read("MixPageSize_RM", &size)) {
        if (Contains(kLargeMixSizes, size)) return Answer("LEFT", text);
        if (IsSecondPattern()) return Answer("TOP", text);
        std::string orientation;
        if (Read("Orientation", &orientation))
            return Answer(OrientationWord(orientation) == "Portrait" ? "TOP" : "BOTTOM", text);
    }
    std::string edge;
    if (!Read("2Staple", &edge)) return false;
    return Answer(LookUpWord(kPunchEdges, edge), text);
}

// The second pattern staples only in the positions its rule lists: one staple in a corner or two
// along an edge. A request for four staples is answered with the two the pattern allows; a staple count
// this rule does not know gives no position, as it does everywhere else.
const char* CPJLFinishingPosition::PatternStaple(const std::string& count) const
{
    std::string binding;
    const bool pattern1 = Read("BindPosition", &binding) && binding == "Pattern1";
    const bool large = IsLargeMixSize();
    for (const auto& row : kPatternRule) {
        if (row.pattern1 != pattern1 || row.large != large) continue;
        if (count == "Staple1") return row.single;
        if (count == "Staple2" || count == "Staple4") return row.multiple;
        return nullptr;
    }
    return nullptr;
}

const char* CPJLFinishingPosition::MixedSizeStaple(const std::string& count) const
{
    if (IsSecondPattern()) return PatternStaple(count);
    const bool dual = count == "Staple2";
    const bool quad = count == "Staple4";
    if (count != "Staple1" && !dual && !quad) return nullptr;
    if ((dual || quad) && IsLargeMixSize()) return dual ? "LEFTDUAL" : "LEFTQUAD";
    std::string orientation;
    if (!Read("Orientation", &orientation)) return nullptr;
    const bool portrait = OrientationWord(orientation) == "Portrait";
    if (dual) return portrait ? "TOPDUAL" : "BOTTOMDUAL";
    if (quad) return portrait ? "TOPQUAD" : "BOTTOMQUAD";
    return portrait ? "TOPLEFT" : "BOTTOMLEFT";
}

const char* CPJLFinishingPosition::PlainStaple(const std::string& count, const std::string& corner,
                                               const std::string& edge, bool portrait)
{
    if (count == "Staple1") {
        if (corner == kCornerByOrientation) return portrait ? "TOPLEFT" : "BOTTOMLEFT";
        return LookUpWord(kStapleCorners, corner);
    }
    if (count == "Staple2") return LookUpWord(kStapleDual, edge);
    if (count == "Staple4") return LookUpWord(kStapleQuad, edge);
    return nullptr;
}

bool CPJLFinishingPosition::GetStapleLocation(std::string* text)
{
    if (!text) return false;
    text->clear();
    std::string count;
    if (!Read("StapleInMenu", &count)) return false;
    if (count == "Off") return Answer("NONE", text);
    if (IsMixSizeOn()) return Answer(MixedSizeStaple(count), text);

    // An unreadable position feature leaves its text empty, which no table lists.
    std::string corner, edge;
    if (count == "Staple1") Read("1Staple", &corner);
    else Read("2Staple", &edge);
    const bool portrait = count == "Staple1" && corner == kCornerByOrientation && IsPortraitSheet();
    return Answer(PlainStaple(count, corner, edge, portrait), text);
}

}  // namespace Qvpf
