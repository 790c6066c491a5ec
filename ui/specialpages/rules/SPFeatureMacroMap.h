// The context of one special-pages rule run: the data manager of the page or dialog that started it and the
// option lists of the constraint macros the rules test against, evaluated once when the context is made. The
// custom-size ranges of the staple and inverting rules are read from their macros' result texts on each use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

// The custom-size range of a macro, in thousandths of a millimetre; zero or empty until set.
struct SPSizeRange {
    int32_t minWidth = 0;
    int32_t minLength = 0;
    int32_t maxWidth = 0;
    int32_t maxLength = 0;
    int32_t widthBound = 0;        // 0: no width bound
    int32_t lengthBound = 0;       // 0: no length bound
    std::string widthComparison;   // ">", ">=", "<" or "<="
    std::string lengthComparison;  // the same for the length bound
};

// A macro whose list the context holds, and the feature it is evaluated on.
struct SPMacroRow {
    const char* macro;
    const char* feature;
};

// The 52 macros of a run, in the order they are evaluated.
extern const SPMacroRow kSPMacroTable[];
extern const size_t kSPMacroCount;

class SPFeatureMacroMap {
public:
    // True when the macro is in the map and the value is not in its list; false for a macro outside the map.
    bool IsNotInMacroList(std::string_view macro, std::string_view value) const;
    // True when the macro is in the map and the value is in its list; false for a macro outside the map.
    bool IsInMacroList(std::string_view macro, std::string_view value) const;
    // Whether the macro is one of the map's; a macro the description lacks is, with an empty list.
    bool HasMacro(std::string_view macro) const { return macroOptions.find(macro) != macroOptions.end(); }
    // Evaluates the macro (any name) on the current settings and reads the range of its result text into
    // range; range keeps its values when the macro cannot be loaded, evaluated or read. The result text of each
    // macro is kept for the run until DropSizeRanges.
    void GetMacroSizeRange(const std::string& macro, SPSizeRange* range) const;
    // Forgets the kept result texts: a change the constraint engine committed may change what a macro answers.
    void DropSizeRanges() const { sizeRangeTexts_.clear(); }
    // Reads one bound token (">=WIDTH(150)"); a token of another form is ignored.
    static void ParseSizeBound(std::string_view token, SPSizeRange* range);
    // Reads the range part of a macro's result text (the text between its first "^" and its last "-").
    static void ParseSizeRangeText(std::string_view text, SPSizeRange* range);

    Qvpf::IDataMgr* dataMgr = nullptr;  // not owned
    std::map<std::string, std::vector<std::string>, std::less<>> macroOptions;

private:
    // The macro's result text as its switches choose it now; none when it cannot be had.
    std::optional<std::string> ReadSizeRangeText(const std::string& macro) const;

    // The result text of each custom-size macro asked since the last drop; empty when it gave none.
    mutable std::map<std::string, std::optional<std::string>, std::less<>> sizeRangeTexts_;
};

// Fills the context: stores the data manager and evaluates the 52 macros. A macro whose evaluation fails is
// stored with an empty list.
void InitSPFeatureMacroMap(SPFeatureMacroMap* context, Qvpf::IDataMgr* dataMgr);

// The decimal number between the first "(" of the text and the next ")", read as a description number: leading
// blanks and a sign, digits up to the first other character, no digits 0, saturated at the int32 limits.
void ParseParenthesizedNumber(std::string_view text, int32_t* value);
// A description number as ParseParenthesizedNumber reads the text between the parentheses.
int32_t ParseSPNumber(std::string_view text);

// value >= bound for ">=", value < bound for "<", value > bound for ">"; true for any other comparison (the
// caller tests "<=" itself).
bool CompareWithBound(const std::string& comparison, int32_t bound, int32_t value);

}  // namespace Qvui
