// Targets: the expression part of a constraint subject, of a macro case or result and of an item
// option. A target names a set of options of one feature or tests a feature's value (a number, the
// length of a text, the dimensions of a paper), and logic targets combine others with set operators.
//
// Grammar, read from the left: an optional operator ("+" union, "-" removal, "*" intersection), an
// optional marker (".", "#", "^", "$", ":", "&"), an optional negation "!", then the body; one pair of
// parentheses around the whole body is dropped.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/description/DXDAccess.h"
#include "framework/util/Expression.h"

namespace Qvpf {

class CCstDMM;
class CDeviceDescription_PlugIn;
struct MacroOutcome;
class CMacroSwitchMap;
class IDeviceModelMgr;
class TargetDepth;

using OptionList = std::vector<std::string>;

// Target kinds, as constraint entries record them.
enum TargetKind : int {
    TargetKind_Feature = 0,     // no target: the entry concerns the whole feature
    TargetKind_Options = 1,     // "." or no marker, logic and macros
    TargetKind_PreOptions = 2,  // "&": the value before the pending change
    TargetKind_Length = 3,      // "$"
    TargetKind_Number = 4,      // "#"
    TargetKind_Paper = 5,       // "^"
    TargetKind_Event = 6,       // ":": options never used as a condition
};

enum TargetOperator : int { TargetOperator_Union = 0, TargetOperator_Remove = 1, TargetOperator_Intersect = 2 };

class CTarget {
public:
    virtual ~CTarget() = default;
    CTarget(const CTarget&) = delete;
    CTarget& operator=(const CTarget&) = delete;

    // Merges the target's option set into the list by the operator; true.
    virtual bool ApplyTo(OptionList* list);
    // Whether a text value satisfies a length comparison.
    virtual bool IsMatchText(const std::u16string&) { return false; }
    // Whether one option, or one value, satisfies the target.
    virtual bool IsMatch(const std::string& option) = 0;
    // The reference and value of the first switch of a macro (logic: of its first operand that has one).
    virtual bool FindSwitchReference(std::string*, std::string*) { return false; }
    // For "OutputPaperSize": a set holding the current paper size also holds "SameAsPaperSize".
    virtual void ResolveSameAsPaperSize(OptionList* list);
    virtual void Parse();
    virtual void ParseOperator();
    virtual void ParseMarker();
    virtual void ParseNegation();
    // The option set with the negation applied (negated: every option of the feature not in the set).
    virtual bool GetOptions(OptionList* list);
    // The option set without the negation.
    virtual bool GetOptionsRaw(OptionList* list) = 0;
    // Whether the target has a result for the option (a macro that gives none, or a text that could
    // only be read past the depth limit, has none); when it has, *match tells whether the option
    // satisfies it, the negation applied. Without a result a target matches nothing, negated or not.
    virtual bool MatchResult(const std::string& option, bool* match);

    int GetKind() const { return kind_; }
    int GetOperator() const { return operator_; }
    bool IsNegated() const { return negated_; }
    const std::string& GetText() const { return text_; }
    const std::string& GetFeature() const { return feature_; }

protected:
    CTarget() = default;
    // False past the nesting limit, after telling the view that the evaluation below it was cut short.
    bool DepthAllowed(const TargetDepth& depth);

    std::string text_;
    int kind_ = TargetKind_Options;
    std::string feature_;
    CCstDMM* view_ = nullptr;
    CDXDAccess* access_ = nullptr;
    int operator_ = TargetOperator_Union;
    bool negated_ = false;

    friend std::unique_ptr<CTarget> CreateConstraintTarget(const std::string&, const std::string&, CDXDAccess*,
                                                           CCstDMM*);
};

// A new target of the class the text calls for, already parsed; the caller owns it.
std::unique_ptr<CTarget> CreateConstraintTarget(const std::string& feature, const std::string& text,
                                                CDXDAccess* access, CCstDMM* view);
// Whether a text that holds "?" is a logic expression (the "?" of approximate paper forms is not).
bool IsLogicExpression(const std::string& text);
// Drops one pair of parentheses that encloses the whole text.
void StripOuterParentheses(std::string* text);
// Merges an option set into the list by a TargetOperator.
void MergeOptionSet(OptionList* list, const OptionList& set, int op);

class CTarget_Option : public CTarget {
public:
    bool IsMatch(const std::string& option) override;
    bool GetOptionsRaw(OptionList* list) override;
    // Appends what a word of an option set stands for (keywords such as "DEFAULT" or a plain option).
    virtual void ExpandKeyword(const std::string& word, OptionList* list);
    // Appends the user forms of one paper type (1 end-opening, 2 side-opening envelopes).
    virtual void ExpandUserForms(int paperType, OptionList* list);
};

class CTarget_PreOption : public CTarget_Option {
public:
    // Tests the feature's value before the pending change; the option given is not looked at.
    bool IsMatch(const std::string& option) override;
};

class CTarget_String : public CTarget {
public:
    bool IsMatchText(const std::u16string& text) override;
    bool IsMatch(const std::string&) override { return false; }
    bool GetOptionsRaw(OptionList*) override { return true; }
    virtual void ParseComparison();
    virtual void Prepare();

private:
    int code_ = 5;  // 1 ">", 2 ">=", 3 "<", 4 "<=", 5 no comparison
    long long limit_ = 0;
};

class CTarget_Value : public CTarget {
public:
    bool IsMatch(const std::string& value) override;
    bool GetOptionsRaw(OptionList*) override { return true; }
    virtual void ParseComparison();
    virtual void Prepare();
    virtual void ParseRange();

private:
    int code_ = 5;  // 0 ">", 1 ">=", 2 "<", 3 "<=", 4 RANGE, 5 none
    double first_ = 0;
    double second_ = 0;
};

class CTarget_PairValue : public CTarget {
public:
    bool IsMatch(const std::string& option) override;
    bool GetOptionsRaw(OptionList* list) override;
    virtual void Prepare();
    virtual void ParseComparison();
    virtual void ParseValue(double* value);
    virtual void ParseRange2();
    virtual void ParseRange4();

private:
    double EvaluateNumber(const std::string& text);
    void ReplaceEdgeFunction(std::string* text, const std::string& word);
    std::string PaperFeature() const;

    double lowerShort_ = 0, lowerLong_ = 0, upperShort_ = 0, upperLong_ = 0, ratio_ = 0;
    int code_ = 17;  // see the comparison table in the source; 17 never matches
    bool approximate_ = false;
    bool readsSettings_ = false;  // the numbers name the current paper of a feature
    ExpressionState expression_;
};

class CTarget_Macro : public CTarget {
public:
    bool IsMatch(const std::string& option) override;
    bool GetOptionsRaw(OptionList* list) override;
    bool MatchResult(const std::string& option, bool* match) override;
    bool FindSwitchReference(std::string* reference, std::string* value) override;
    // The option set of the macro's result; false when the macro gave no result.
    virtual bool GetOptionsViaMacro(OptionList* list) { return GetOptionsRaw(list); }
    // "*ConstraintMacro:" first, then "*Macro:", named by the body behind "@".
    virtual bool LoadMacroText(DxdNode* macro);
    // The result entry ("*Return:") of a macro or case entry.
    virtual bool EvaluateSwitch(const DxdNode& entry, DxdNode* result);
    // The first case of the switch that holds for the referenced value.
    virtual bool EvaluateCase(const DxdNode& switchEntry, DxdNode* caseEntry);
    virtual bool ResolveValueReference(const DxdNode& switchEntry, std::string* reference, std::string* value);

private:
    // The result text the macro's switches lead to; false when there is none.
    bool ChooseResult(std::string* text);
    // The result text, kept for the question when there is one (see CCstDMM::BeginQuestion).
    bool ResultText(MacroOutcome* kept, std::string* text);
    // The target of the result text (ResultText, which also gives the text), or null when there is none.
    std::unique_ptr<CTarget> ResultTarget(MacroOutcome* kept, std::string* text);
};

class CTarget_Logic : public CTarget {
public:
    bool IsMatch(const std::string& option) override;
    bool GetOptionsRaw(OptionList* list) override;
    bool MatchResult(const std::string& option, bool* match) override;
    bool FindSwitchReference(std::string* reference, std::string* value) override;
    // Only "!(...)" around the whole text negates; any other "!" belongs to the first operand.
    void ParseNegation() override;
    virtual void SplitOperands(std::vector<std::unique_ptr<CTarget>>* operands);

private:
    // The operands, split from the text at the first question that needs them and kept: the text does not
    // change after parsing, and every question reads the settings through the operands anew.
    const std::vector<std::unique_ptr<CTarget>>& Operands();
    std::vector<std::unique_ptr<CTarget>> operands_;
    bool split_ = false;
};

// Asks a macro target text for its option list over temporary views of the description and the
// manager; false for any other target and when the macro gives no result. When inputs is given it
// receives every value reference the macro's switches read, with the value read, so that a caller can
// tell later whether the answer would still be the same.
bool EvaluateConstraintMacro(CDeviceDescription_PlugIn* description, IDeviceModelMgr* manager,
                             const std::string& text, const std::string& feature, OptionList* options,
                             CMacroSwitchMap* inputs = nullptr);

}  // namespace Qvpf
