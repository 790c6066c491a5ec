// The special-pages rule run: every rule setting ("SP_CNST_…", options "True" and "False") is reset to "False",
// then each rule looks at each element of the shared special-pages list and sets its setting "True" when an
// element breaks it. The model description's constraints then react to the rule settings like to any other.
//
// The rules are rows of constant data in the order they run for each element: the rule id, the elements it
// looks at, its test and macros, whether it reads its setting before it tests, how it writes, the settings it
// writes with it, and its copy setting. Rules with steps of their own name a function in their row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "ui/specialpages/rules/SPFeatureMacroMap.h"

namespace Qvui {

class CSPElement;

// The elements a rule looks at.
enum class SPGroup : uint8_t {
    Covers,                  // kind 1 or 2
    BackCovers,              // kind 2
    BlankCovers,             // covers printed "Blank"
    BlankCoversOffInserter,  // blank covers whose tray-8 inserter is not "On"
    CoversOffInserter,       // covers whose tray-8 inserter is not "On"
    PrintedCovers,           // covers not printed "Blank"
    Inserts,                 // kind 3
    InsertsOffInserter,      // inserts whose tray-8 inserter is not "On"
    Exceptions,              // kind 4
    Every,                   // any kind
    FromInserter,            // covers and inserts whose tray-8 inserter is "On"
    PrePrintedCandidates,    // covers printed "Both", exceptions whose duplex is not "None"
};

// The test of a rule; a, b and c are the row's names.
enum class SPTest : uint8_t {
    Always,             // every element of the group breaks the rule
    SizeNotListed,      // the paper size is not listed by macro a
    TypeNotListed,      // the paper type is not listed by macro a
    SizeListed,         // the paper size is listed by macro a
    TypeListed,         // the paper type is listed by macro a
    SizeInNeither,      // macros a and b are both in the map and the size is in neither
    FixedOrCustom,      // CheckPaperSizeFixedOrCustom (F a, K b)
    EitherFeed,         // CheckPaperSizeEitherFeed (L a, S b, K c)
    ZFold,              // not listed by the Z-fold half-sheet macro, or listed there and not by macro a
    TypeIs,             // the paper type is a
    CoverOptionIsNot,   // the cover option is not a
    PrintingOptionIs,   // the cover printing option is a or b
    PrintingOptionNot,  // the cover printing option is not a
    DuplexIs,           // the exception duplex is a
    InserterShown,      // the setting "SPTray8Inserter" is not hidden
};

// Whether a rule reads its setting before it tests an element of its group (and tests only while it reads
// "False"), or tests every element of its group unread. The group is looked at first: a read tells nothing about
// an element outside the group, and most rules look at one kind of element only.
enum class SPRead : uint8_t { InGroup, Never };
enum class SPWrite : uint8_t { Plain, Solve };
// When a rule writes its value into its copy setting.
enum class SPCopy : uint8_t {
    None,
    AfterElement,  // after every element, tested or not
    InBranch,      // when the rule was tested for the element
};

struct SPRuleRow;
class SPRuleRun;
// A rule with steps of its own.
using SPRuleStep = void (*)(SPRuleRun& run, const SPRuleRow& row);

struct SPRuleRow {
    uint8_t step;  // the step of the run (1 to 18)
    const char* id;
    SPGroup group;
    SPTest test;
    const char* a = nullptr;
    const char* b = nullptr;
    const char* c = nullptr;
    SPRead read = SPRead::InGroup;
    SPWrite write = SPWrite::Plain;
    // Written "True" plainly after the rule, in order, never read; for a rule with steps of its own, the other
    // settings it writes.
    std::span<const char* const> also = {};
    SPCopy copy = SPCopy::None;
    const char* copyTo = nullptr;
    SPRuleStep own = nullptr;  // when set, the rule is this function alone
};

// One element as the rules read it, its values taken once.
struct SPElementValues {
    int kind = 0;
    std::string paperSize;
    std::string paperType;
    std::string coverOption;
    std::string coverPrintingOption;
    std::string exceptionDuplex;
    std::string tray8Inserter;
    int customLength = 0;
    int customWidth = 0;

    explicit SPElementValues(const CSPElement& element);
    bool IsCover() const { return kind == 1 || kind == 2; }
    bool InGroup(SPGroup group) const;
};

// The rules' view of one element under the run's context: reads and writes of rule settings.
class SPRuleRun {
public:
    SPRuleRun(const SPFeatureMacroMap& context, const SPElementValues& element) : context(context), element(element)
    {
    }
    // True when the rule's setting reads exactly "False".
    bool IsStillFalse(const char* ruleId) const;
    void WriteTrue(const char* ruleId, SPWrite write) const;

    const SPFeatureMacroMap& context;
    const SPElementValues& element;

private:
    // The rule id and the value of the last read, kept so that reads of long ids allocate nothing.
    mutable std::string readId_;
    mutable std::string readValue_;
};

// The rules in the order they run for each element.
std::span<const SPRuleRow> SPRuleRows();
// The 250 rule settings in the order the reset writes them.
std::span<const char* const> SPRuleIds();

// One rule for one element (absent: nothing).
void RunSPRule(const SPFeatureMacroMap& context, const CSPElement* element, const SPRuleRow& row);

// The shared steps.
// A custom size against the range of macro K; writes "True" through the constraint solve when it breaks it and
// nothing otherwise. Reads no rule setting.
void CheckCustomSizeRange(SPRuleRun& run, const char* ruleId, const char* customMacro);
// A custom size to CheckCustomSizeRange (K), any other size breaks the rule when F does not list it.
void CheckPaperSizeFixedOrCustom(SPRuleRun& run, const char* ruleId, const char* fixedMacro, const char* customMacro,
                                 SPWrite write);
// A custom size to CheckCustomSizeRange (K), any other size breaks the rule when L and S are both in the map and
// list it neither.
void CheckPaperSizeEitherFeed(SPRuleRun& run, const char* ruleId, const char* longEdgeMacro,
                              const char* shortEdgeMacro, const char* customMacro, SPWrite write);
// A fixed size listed by the row's macro, or a custom size outside the range of "@CM_PaperSize_Custom_CanInvert"
// (the setting is read only for fixed sizes).
void CheckPaperSizeCannotInvert(SPRuleRun& run, const SPRuleRow& row);
// The three "SP_CNST_6618_" rules of covers: the settings are read first, then tested in their own order.
void CheckCoverDuplexRules(SPRuleRun& run, const SPRuleRow& row);
// "SP_CNST_7645": "False", then "True" at the first cover or insert fed from the tray-8 inserter.
void CheckTray8InserterUse(const SPFeatureMacroMap& context);

// Sets every rule setting "False"; the number of settings the model lacks (their writes failed).
size_t ResetSpecialPagesRules(const SPFeatureMacroMap& context);
// The run over the shared special-pages list (id 0).
void EvaluateSpecialPagesRules(const SPFeatureMacroMap& context);

}  // namespace Qvui
