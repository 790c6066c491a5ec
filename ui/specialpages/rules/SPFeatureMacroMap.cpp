/*
 * Holds the option lists and size ranges the special-pages rules test against.
 * InitSPFeatureMacroMap has to run first: it evaluates every row of the table through the data
 * manager and stores each result in macroOptions, which the two list tests then search.
 * Custom-size macros take another path: GetMacroSizeRange asks the device description for the
 * macro's result text, keeps that text in a mutable map, and parses it into an SPSizeRange on each
 * call. The parsers work on string views and give 0 where a number is absent. CompareWithBound
 * applies one parsed bound to a value.
 */
#include "ui/specialpages/rules/SPFeatureMacroMap.h"

#include <algorithm>
#include <memory>

#include "framework/constraints/CstDMM.h"
#include "framework/constraints/Target.h"
#include "framework/description/DXDAccess.h"
#include "framework/model/IDataMgr.h"

namespace Qvui {

// Only the macros in this table can be tested by list: for any other name HasMacro and both list
// tests answer false, so a rule that names it is not reported broken. The second column is the
// feature handed to EvaluateMacro together with the macro.
const SPMacroRow kSPMacroTable[] = {
    {"@CM_PaperType_CanSelectWhen_Punch", "PaperType"},
    {"@CM_PaperType_CanSelectWhen_CoilPunch", "PaperType"},
    {"@CM_PaperSize_CanSelectWhen_LEF_PunchHole2", "PaperSize"},
    {"@CM_PaperSize_CanSelectWhen_LEF_PunchHole3", "PaperSize"},
    {"@CM_PaperSize_CanSelectWhen_LEF_PunchHole4", "PaperSize"},
    {"@CM_PaperSize_CanSelectWhen_LEF_PunchHole_Coil", "PaperSize"},
    {"@CM_PaperSize_CanSelectWhen_SEF_PunchHole2", "PaperSize"},
    {"@CM_PaperSize_CanSelectWhen_SEF_PunchHole3", "PaperSize"},
    {"@CM_PaperSize_CanSelectWhen_SEF_PunchHole4", "PaperSize"},
    {"@CM_PaperSize_CanSelectWhen_SEF_PunchHole_Coil", "PaperSize"},
    {"@CM_PaperSize_Fixed_CanSelectWhen_SEF_Staple2", "PaperSize"},
    {"@CM_PaperSize_Fixed_CanSelectWhen_LEF_Staple2", "PaperSize"},
    {"@CM_PaperSize_Fixed_CanSelectWhen_SEF_Staple4", "PaperSize"},
    {"@CM_PaperSize_Fixed_CanSelectWhen_LEF_Staple4", "PaperSize"},
    {"@CM_PaperType_CanSelectWhen_Staple", "PaperType"},
    {"@CM_PaperSize_Fixed_CanSelectWhen_LEF_Staple1", "PaperSize"},
    {"@CM_PaperSize_Fixed_CanSelectWhen_SEF_Staple1", "PaperSize"},
    {"@CM_PaperSize_CanSelectWhen_FoldingType_CTriFold", "PaperSize"},
    {"@CM_PaperSize_CanSelectWhen_FoldingType_BiFold", "PaperSize"},
    {"@CM_PaperType_CanSelectWhen_FoldingType_CTriFold", "PaperType"},
    {"@CM_PaperType_CanSelectWhen_FoldingType_BiFold", "PaperType"},
    {"@CM_PaperType_CanSelectWhen_FoldingType_FoldAndStaple", "PaperType"},
    {"@CM_PaperSize_CanOutput_OutputMethod_Top", "PaperSize"},
    {"@CM_PaperSize_CanOutput_OutputMethod_LargeStack", "PaperSize"},
    {"@CM_PaperSize_CanOutput_OutputMethod_HCStack", "PaperSize"},
    {"@CM_PaperSize_CanOutput_OutputMethod_FaceUp", "PaperSize"},
    {"@CM_PaperSize_CanOutput_OutputMethod_FaceDown", "PaperSize"},
    {"@CM_PaperSize_CanOutput_OutputMethod_MailBin", "PaperSize"},
    {"@CM_PaperSize_Small", "PaperSize"},
    {"@CM_PaperSize_Big", "PaperSize"},
    {"@CM_PaperType_CanSelectWhen_Duplex", "PaperType"},
    {"@CM_PaperType_CanOutput_OutputMethod_FaceUp", "PaperType"},
    {"@CM_PaperType_CanOutput_OutputMethod_Top", "PaperType"},
    {"@CM_PaperType_CanOutput_OutputMethod_LargeStack", "PaperType"},
    {"@CM_PaperType_CanOutput_OutputMethod_HCStack", "PaperType"},
    {"@CM_PaperType_CanOutput_OutputMethod_FaceDown", "PaperType"},
    {"@CM_PaperType_CanOutput_OutputMethod_MailBin", "PaperType"},
    {"@CM_PaperSize_CanSelectWhen_BookletFinishing", "PaperSize"},
    {"@CM_PaperType_CanOutput_OutputMethod_None", "PaperType"},
    {"@CM_PaperSize_Can_LEF_Rear_Staple", "PaperSize"},
    {"@CM_PaperSize_Can_SEF_Rear_Staple", "PaperSize"},
    {"@CM_PaperSize_Can_LEF_Rear_Staple_And_Only_SEF", "PaperSize"},
    {"@CM_PaperSize_Can_SEF_Rear_Staple_And_Only_LEF", "PaperSize"},
    {"@CM_PaperType_CanSelectWhen_ZFoldHalfSheet", "PaperType"},
    // The paper-type sets of the special-pages sizes are lists of paper types.
    {"@CM_SPPaperSize_CanSelectBy_SPPaperType_Tab", "PaperType"},
    {"@CM_SPPaperSize_CanSelectBy_SPPaperType_OHP", "PaperType"},
    {"@CM_SPPaperSize_CanSelectBy_SPPaperType_ExceptThickType", "PaperType"},
    {"@CM_PaperSize_Cannot_Invert", "PaperSize"},
    {"@CM_PaperType_Cannot_Invert", "PaperType"},
    {"@CM_PaperType_PrePrinted", "PaperType"},
    {"@CM_PaperType_LimitationWhen_CoilPunch_And_OutputOptionIsAuto", "PaperType"},
    {"@CM_PaperType_CanSelectWhen_PrefectFinishing", "PaperType"},
};
// The header declares the table without a bound, so code that sees only that declaration needs
// this count to walk it.
const size_t kSPMacroCount = std::size(kSPMacroTable);

void InitSPFeatureMacroMap(SPFeatureMacroMap* context, Qvpf::IDataMgr* dataMgr)
{
    if (!context) return;
    context->dataMgr = dataMgr;
    context->macroOptions.clear();
    for (const SPMacroRow& row : kSPMacroTable) {
        std::vector<std::string> options;
        // A failed evaluation may have left entries behind, hence the clear. The empty list is
        // still stored: IsNotInMacroList then answers true for every value, whereas for a macro
        // absent from the map it would answer false.
        if (!dataMgr || !dataMgr->EvaluateMacro(row.macro, row.feature, &options)) options.clear();
        context->macroOptions[row.macro] = std::move(options);
    }
}

// Not the opposite of IsInMacroList: for a macro outside the map both answer false, so neither
// kind of test can report a rule broken through an unknown name.
bool SPFeatureMacroMap::IsNotInMacroList(std::string_view macro, std::string_view value) const
{
    auto it = macroOptions.find(macro);
    return it != macroOptions.end() && std::find(it->second.begin(), it->second.end(), value) == it->second.end();
}

bool SPFeatureMacroMap::IsInMacroList(std::string_view macro, std::string_view value) const
{
    auto it = macroOptions.find(macro);
    return it != macroOptions.end() && std::find(it->second.begin(), it->second.end(), value) != it->second.end();
}

void SPFeatureMacroMap::GetMacroSizeRange(const std::string& macro, SPSizeRange* range) const
{
    if (!range || !dataMgr) return;
    auto kept = sizeRangeTexts_.find(macro);
    // A failed read is kept as well, as an empty optional, so a macro that gave no text is not
    // evaluated again until DropSizeRanges.
    if (kept == sizeRangeTexts_.end()) kept = sizeRangeTexts_.emplace(macro, ReadSizeRangeText(macro)).first;
    if (kept->second) ParseSizeRangeText(*kept->second, range);
}

std::optional<std::string> SPFeatureMacroMap::ReadSizeRangeText(const std::string& macro) const
{
    Qvpf::IDeviceModelMgr* manager = dataMgr ? dataMgr->GetDeviceModelMgr() : nullptr;
    Qvpf::CDeviceDescription_PlugIn* description = manager ? manager->GetDeviceDescription() : nullptr;
    if (!description) return std::nullopt;
    Qvpf::CDXDAccess access(description);
    Qvpf::CCstDMM view(manager);
    Qvpf::CstQuestion question(&view);
    // The target receives the addresses of access and view; being declared after them, it is
    // destroyed before them.
    std::unique_ptr<Qvpf::CTarget> target = Qvpf::CreateConstraintTarget(std::string(), macro, &access, &view);
    auto* macroTarget = dynamic_cast<Qvpf::CTarget_Macro*>(target.get());
    if (!macroTarget) return std::nullopt;
    Qvpf::DxdNode entry, result;
    if (!macroTarget->LoadMacroText(&entry) || !macroTarget->EvaluateSwitch(entry, &result)) return std::nullopt;
    std::string text;
    if (!access.GetNodeValue(&result, &text)) return std::nullopt;
    return text;
}

// Example: "x^(100,200,300,400)^>=WIDTH(150)-y" is cut to "(100,200,300,400)^>=WIDTH(150)", which
// gives minWidth 100, minLength 200, maxWidth 300 and maxLength 400, then widthBound 150 with
// ">=". The four limits are always overwritten; a bound keeps its earlier value when no token
// names it.
void SPFeatureMacroMap::ParseSizeRangeText(std::string_view text, SPSizeRange* range)
{
    if (!range) return;
    // The range lies between the first "^" and the last "-"; a missing one leaves that end of the text.
    const size_t caret = text.find('^');
    const size_t dash = text.rfind('-');
    const size_t begin = caret == std::string_view::npos ? 0 : caret + 1;
    const size_t end = dash == std::string_view::npos ? text.size() : dash;
    // With the last "-" in front of the first "^" nothing remains, and all four limits become 0.
    std::string_view cut = end > begin ? text.substr(begin, end - begin) : std::string_view();

    // The four limits: "(minWidth,minLength,maxWidth,maxLength)"; missing numbers give 0.
    int32_t* limits[] = {&range->minWidth, &range->minLength, &range->maxWidth, &range->maxLength};
    const size_t open = cut.find('(');
    std::string_view rest = open == std::string_view::npos ? std::string_view() : cut.substr(open + 1);
    for (size_t i = 0; i < std::size(limits); ++i) {
        *limits[i] = ParseSPNumber(rest);
        // An empty place keeps the others in position: "(100,,300,400)" gives 100, 0, 300, 400.
        // Too few numbers end the text early: "(100,200)" gives 100, 200, 0, 0.
        const size_t next = rest.find(i + 1 < std::size(limits) ? ',' : ')');
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    }

    // The bounds: each "^" token up to and including its ")". A token without ")" ends the text unread.
    while (true) {
        const size_t at = cut.find('^');
        if (at == std::string_view::npos) break;
        const size_t close = cut.find(')', at + 1);
        if (close == std::string_view::npos) break;
        // The length close - at starts after the "^" and takes in the ")".
        ParseSizeBound(cut.substr(at + 1, close - at), range);
        cut = cut.substr(close + 1);
    }
}

// WIDTH is looked for first, so a token holding both words sets only the width. A later token for
// the same dimension replaces the earlier one.
void SPFeatureMacroMap::ParseSizeBound(std::string_view token, SPSizeRange* range)
{
    if (!range || token.empty() || (token[0] != '>' && token[0] != '<')) return;
    std::string comparison(1, token[0]);
    if (token.size() > 1 && token[1] == '=') comparison += '=';
    if (token.find("WIDTH") != std::string_view::npos) {
        ParseParenthesizedNumber(token, &range->widthBound);
        range->widthComparison = comparison;
    } else if (token.find("LENGTH") != std::string_view::npos) {
        ParseParenthesizedNumber(token, &range->lengthBound);
        range->lengthComparison = comparison;
    }
}

void ParseParenthesizedNumber(std::string_view text, int32_t* value)
{
    if (!value) return;
    const size_t open = text.find('(');
    if (open == std::string_view::npos) {
        *value = 0;
        return;
    }
    std::string_view inside = text.substr(open + 1);
    // Without a ")" find returns npos and substr keeps the whole rest.
    inside = inside.substr(0, inside.find(')'));
    *value = ParseSPNumber(inside);
}

int32_t ParseSPNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Past the int32 range the value stays at its limit; the digits that follow are still read.
    constexpr int64_t kLimit = int64_t{INT32_MAX} + 1;
    // The clamp after each digit keeps the product far inside 64 bits. One past INT32_MAX is
    // allowed because -2147483648 is a valid result; "3000000000" ends at 2147483648 here and is
    // returned as 2147483647.
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        magnitude = std::min<int64_t>(magnitude * 10 + (text[i] - '0'), kLimit);
    if (negative) return static_cast<int32_t>(-magnitude);
    return static_cast<int32_t>(std::min<int64_t>(magnitude, INT32_MAX));
}

// BoundHit handles "<=" before it calls this, because "<=" would reach the final return and count
// as met for every value.
bool CompareWithBound(const std::string& comparison, int32_t bound, int32_t value)
{
    if (comparison == ">=") return value >= bound;
    if (comparison == "<") return value < bound;
    if (comparison == ">") return value > bound;
    return true;
}

}  // namespace Qvui
