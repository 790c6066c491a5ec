/*
 * Turns the text of a constraint into a target that answers two questions: which options it names,
 * and whether a given option or value satisfies it. CreateConstraintTarget picks the class, and
 * Parse strips the leading operator, marker, negation and outer parentheses until only the body is
 * left. The comparison classes read that body when the first test needs it; a logic target then
 * splits its body into operands through the same factory and folds their answers from left to
 * right. Current settings, option lists and paper dimensions come from the view, which each target
 * keeps as a plain pointer, so the view must outlive the targets. A result of false from
 * GetOptions or MatchResult means "no result", which is not the same as an empty set or a
 * mismatch.
 */
#include "framework/constraints/Target.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/constraints/ConstraintText.h"
#include "framework/constraints/CstDMM.h"
#include "framework/constraints/TargetDepth.h"
#include "framework/util/TextConversion.h"
#include "win/error.h"

namespace Qvpf {

namespace {

// An exact, case-sensitive comparison of names.
bool Contains(const OptionList& list, const std::string& option)
{
    return std::find(list.begin(), list.end(), option) != list.end();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number as the description writes it; what cannot be read counts as 0.
double ReadDecimal(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The numbers of a "PaperDimension" answer: either two values or one text holding both.
bool ReadPaperDimension(CCstDMM* view, const std::string& feature, const std::string& option, double* width,
                        double* length)
{
    // The outputs are written only when two numbers were found, so a caller's values survive a
    // failure.
    if (!view) return false;
    std::vector<std::string> values;
    if (FAILED(view->GetOptionAttribute(feature, option, "PaperDimension", &values))) return false;
    std::vector<double> numbers;
    for (const auto& value : values) {
        const char* p = value.c_str();
        while (*p && numbers.size() < 2) {
            // strtod is called only where a number really starts, so it moves past at least one
            // character and the loop cannot stand still. Separators are skipped one by one: "2100
            // 2970" gives 2100 and 2970, as do the two values "2100" and "2970".
            if (IsDigit(*p) || ((*p == '-' || *p == '+' || *p == '.') && IsDigit(p[1]))) {
                char* end = nullptr;
                numbers.push_back(std::strtod(p, &end));
                p = end;
            } else {
                ++p;
            }
        }
    }
    // One number alone is no dimension; numbers after the second are not read.
    if (numbers.size() < 2) return false;
    *width = numbers[0];
    *length = numbers[1];
    return true;
}

}  // namespace

// ---- factory and grammar helpers -------------------------------------------------------------

void StripOuterParentheses(std::string* text)
{
    if (text->size() < 2 || text->front() != '(' || text->back() != ')') return;
    // The first parenthesis must close at the very end. "(A+B)" becomes "A+B", but "(A)+(B)" keeps
    // its parentheses, since removing the outer characters would leave "A)+(B".
    if (FindTopLevel(*text, 0, ")") == text->size() - 1) *text = text->substr(1, text->size() - 2);
}

// Folds one operand into the list while keeping the order of what stays. With the list A, B and
// the set B, C: union gives A, B, C; remove gives A; intersect gives B. An empty set leaves the
// list alone for union and remove but empties it for intersect.
void MergeOptionSet(OptionList* list, const OptionList& set, int op)
{
    switch (op) {
    case TargetOperator_Union:
        for (const auto& option : set)
            if (!Contains(*list, option)) list->push_back(option);
        break;
    case TargetOperator_Remove:
        list->erase(std::remove_if(list->begin(), list->end(), [&](const std::string& o) { return Contains(set, o); }),
                    list->end());
        break;
    case TargetOperator_Intersect:
        list->erase(std::remove_if(list->begin(), list->end(), [&](const std::string& o) { return !Contains(set, o); }),
                    list->end());
        break;
    default: break;
    }
}

namespace {

// Whether the text combines operands: a "+", "-" or "*" outside parentheses that does not stand in
// front of a digit (#>-5 is a number). The target's own leading operator, marker and negation are no
// such operator, and one pair of parentheses around the whole body is looked into, as "!(A+B)" negates
// a sum. Inside a list the signs belong to option names: LIST(Main,Bypass-Tray).
bool CombinesOperands(const std::string& text)
{
    size_t at = text.find_first_not_of(' ');
    if (at == std::string::npos) return false;
    // The prefixes are skipped in the order in which Parse removes them: operator, marker,
    // negation. With another order, the sign of "-LIST(A,B)" would count as an operator between
    // operands.
    if (std::strchr("+-*", text[at])) ++at;
    if (at < text.size() && std::strchr(".#^$:&", text[at])) ++at;
    if (at < text.size() && text[at] == '!') ++at;
    size_t end = text.size();
    // Only a pair that encloses the whole rest is entered; in "(A)+(B)" the first parenthesis
    // closes early, and the "+" is found at depth 0 anyway.
    if (at < end && text[at] == '(' && FindTopLevel(text, at, ")") == end - 1) {
        ++at;
        --end;
    }
    int depth = 0;
    for (size_t i = at; i < end; ++i) {
        char c = text[i];
        // Signs count at depth 0 only. In "!(A+B)" the enclosing pair was skipped above, so its
        // "+" is at depth 0 and the text combines operands; in "LIST(Main,Bypass-Tray)" the "-" is
        // at depth 1 and does not.
        if (c == '(') ++depth;
        else if (c == ')') --depth;
        else if (depth <= 0 && std::strchr("-+*", c) && !(i + 1 < end && IsDigit(text[i + 1]))) return true;
    }
    return false;
}

}  // namespace

bool IsLogicExpression(const std::string& text)
{
    std::string copy = text;
    // One leading operator or negation belongs to the whole text. It has to go before the
    // parentheses are stripped: "+(A-B)" becomes "(A-B)", then "A-B", where the "-" is found.
    if (!copy.empty() && std::strchr("+-*!", copy.front())) copy.erase(0, 1);
    StripOuterParentheses(&copy);
    // The search starts at index 1, so a sign still in front is taken as part of the first operand
    // and not as a combination.
    return FoundTopLevel(copy, 1, "+-") || FoundTopLevel(copy, 1, "*");
}

std::unique_ptr<CTarget> CreateConstraintTarget(const std::string& feature, const std::string& text,
                                                CDXDAccess* access, CCstDMM* view)
{
    // A "?" marks the approximate paper comparisons, such as "WIDTH?(...)", whose argument may be
    // an arithmetic expression; these texts get the check that looks for operators outside
    // parentheses only after the prefix is gone.
    bool logic = text.find('?') != std::string::npos ? IsLogicExpression(text) : CombinesOperands(text);

    std::unique_ptr<CTarget> target;
    int kind = TargetKind_Options;
    // Logic is tested first, because a combined text may hold markers and macros that belong to
    // single operands. The "@" test comes next and beats the marker, wherever in the text the "@"
    // stands.
    if (logic) {
        target = std::make_unique<CTarget_Logic>();
    } else if (text.find('@') != std::string::npos) {
        target = std::make_unique<CTarget_Macro>();
    } else {
        // The deciding character is the first one after operators and spaces: "*^>WIDTH(2100)" is
        // decided by "^" and becomes a paper comparison. A text of nothing but operators and
        // spaces ends up as a plain option target.
        size_t decider = text.find_first_not_of("-+* ");
        char c = decider == std::string::npos ? '\0' : text[decider];
        switch (c) {
        case '#': target = std::make_unique<CTarget_Value>(); kind = TargetKind_Number; break;
        case '^': target = std::make_unique<CTarget_PairValue>(); kind = TargetKind_Paper; break;
        case '$': target = std::make_unique<CTarget_String>(); kind = TargetKind_Length; break;
        case ':': target = std::make_unique<CTarget_Option>(); kind = TargetKind_Event; break;
        case '&': target = std::make_unique<CTarget_PreOption>(); kind = TargetKind_PreOptions; break;
        default: target = std::make_unique<CTarget_Option>(); break;
        }
    }
    // All fields are set before Parse runs, as it works on text_ in place. negated_ has to start
    // as false because ParseNegation only ever sets it to true.
    target->text_ = text;
    target->kind_ = kind;
    target->feature_ = feature;
    target->view_ = view;
    target->access_ = access;
    target->operator_ = TargetOperator_Union;
    target->negated_ = false;
    target->Parse();
    return target;
}

// ---- CTarget ---------------------------------------------------------------------------------

bool CTarget::DepthAllowed(const TargetDepth& depth)
{
    // A refusal is noted in the view as well as returned, so that the cut can be told apart from
    // an ordinary answer of "no result".
    if (depth.Allowed()) return true;
    if (view_) view_->NoteDepthCut();
    return false;
}

// The order matters, since each step looks only at the front character. "-.!(A)" sets Remove,
// loses the ".", sets the negation and ends as "A".
void CTarget::Parse()
{
    ParseOperator();
    ParseMarker();
    ParseNegation();
    StripOuterParentheses(&text_);
}

void CTarget::ParseOperator()
{
    // A text without an operator adds its options, as if "+" stood in front; in that case no
    // character is removed.
    operator_ = TargetOperator_Union;
    if (text_.empty()) return;
    switch (text_.front()) {
    case '*': operator_ = TargetOperator_Intersect; break;
    case '+': operator_ = TargetOperator_Union; break;
    case '-': operator_ = TargetOperator_Remove; break;
    default: return;
    }
    text_.erase(0, 1);
}

void CTarget::ParseMarker()
{
    if (!text_.empty() && std::strchr(".#^$:&", text_.front())) text_.erase(0, 1);
}

void CTarget::ParseNegation()
{
    if (!text_.empty() && text_.front() == '!') {
        negated_ = true;
        text_.erase(0, 1);
    }
}

// For a negated target the answer is the feature's whole option list minus the raw set: with the
// options A, B, C and "!B", A and C are appended. An empty raw set that counts as a result
// therefore yields every listed option.
bool CTarget::GetOptions(OptionList* list)
{
    if (!negated_) return GetOptionsRaw(list);
    OptionList raw;
    // Without a result there is nothing to negate: the target names no option at all.
    if (!GetOptionsRaw(&raw)) return false;
    OptionList all;
    if (view_) view_->GetOptionList(feature_, &all, 0);
    for (const auto& option : all)
        if (!Contains(raw, option)) list->push_back(option);
    return true;
}

bool CTarget::ApplyTo(OptionList* list)
{
    // The result of GetOptions is not looked at: a target without a result acts as an empty set,
    // so with "*" it clears the list.
    OptionList set;
    GetOptions(&set);
    MergeOptionSet(list, set, operator_);
    return true;
}

// A simple target has a result for whatever option is asked; CTarget_Logic replaces this to report
// that none of its operands had one.
bool CTarget::MatchResult(const std::string& option, bool* match)
{
    *match = IsMatch(option);
    return true;
}

// For the output paper size, "SameAsPaperSize" stands for the current paper size. When the list
// names A4 and the current PaperSize is A4, the alias is added too, so that choosing it is judged
// like choosing A4. An alias already present is not added twice.
void CTarget::ResolveSameAsPaperSize(OptionList* list)
{
    if (feature_ != "OutputPaperSize" || !view_ || Contains(*list, "SameAsPaperSize")) return;
    std::string paper;
    if (SUCCEEDED(view_->GetCurrentValue("PaperSize", &paper)) && Contains(*list, paper))
        list->push_back("SameAsPaperSize");
}

// ---- option sets -----------------------------------------------------------------------------

bool CTarget_Option::GetOptionsRaw(OptionList* list)
{
    // Each piece of a LIST may itself be a keyword, and empty pieces are skipped:
    // "LIST(A4,,CURRENT)" gives A4 and the value behind CURRENT. A piece counts only when a comma
    // or a closing parenthesis ends it. The answer is true even for an empty list, so a negation
    // then means every option.
    size_t word = text_.find("LIST");
    if (word == std::string::npos) {
        ExpandKeyword(text_, list);
    } else {
        size_t open = text_.find('(', word);
        if (open != std::string::npos) {
            size_t start = open + 1;
            while (start <= text_.size()) {
                size_t end = text_.find_first_of(",)", start);
                if (end == std::string::npos) break;
                std::string piece = text_.substr(start, end - start);
                if (!piece.empty()) ExpandKeyword(piece, list);
                if (text_[end] == ')') break;
                start = end + 1;
            }
        }
    }
    ResolveSameAsPaperSize(list);
    return true;
}

// Replaces a keyword by the options it stands for. A default or value that cannot be read adds
// nothing. The CURRENT words read through GetModelValue, whereas ExpandUserForms asks
// GetCurrentValue, so the two must not be exchanged lightly.
void CTarget_Option::ExpandKeyword(const std::string& word, OptionList* list)
{
    auto factoryDefault = [&](const std::string& feature) {
        std::vector<std::string> values;
        if (view_ && SUCCEEDED(view_->GetFeatureAttribute(feature, "*FactoryDefault:", &values)) && !values.empty())
            list->push_back(values.front());
    };
    auto modelValue = [&](const std::string& feature) {
        std::string value;
        if (view_ && SUCCEEDED(view_->GetModelValue(feature, &value))) list->push_back(value);
    };
    if (word == "DEFAULT") {
        factoryDefault(feature_);
    } else if (word == "CURRENT") {
        modelValue(feature_);
    } else if (word == "DEFAULT_PAPERSIZE") {
        factoryDefault("PaperSize");
    } else if (word == "CURRENT_PAPERSIZE") {
        modelValue("PaperSize");
    } else if (word == "CURRENT_OUTPUTPAPERSIZE") {
        modelValue("OutputPaperSize");
    } else if (word == "USER_PAPERSIZE") {
        // Common forms, local forms and the further forms of the spooler.
        if (view_) view_->GetOptionList("PaperSize", list, 28);
    } else if (word == "ENDOPENING_PAPERSIZE") {
        ExpandUserForms(1, list);
    } else if (word == "SIDEOPENING_PAPERSIZE") {
        ExpandUserForms(2, list);
    } else {
        // Any other word is taken as an option name as it stands; it is not checked against the
        // feature's options, and duplicates are kept.
        list->push_back(word);
    }
}

void CTarget_Option::ExpandUserForms(int paperType, OptionList* list)
{
    if (!view_) return;
    OptionList forms;
    // "SpecifySize" and the local forms.
    if (FAILED(view_->GetOptionList("PaperSize", &forms, 10))) return;
    for (const auto& form : forms) {
        std::vector<std::string> values;
        uint32_t type = 0;
        // A form without a readable paper type is left out, whichever type is asked for.
        if (SUCCEEDED(view_->GetOptionAttribute("PaperSize", form, "FormPaperType", &values)) && !values.empty() &&
            ParseNumber(values.front().c_str(), &type) && type == static_cast<uint32_t>(paperType))
            list->push_back(form);
    }
    // The free size only counts while it is the paper in use.
    std::string paper;
    // When the current paper size cannot be read, "SpecifySize" stays in the list.
    if (Contains(*list, "SpecifySize") && SUCCEEDED(view_->GetCurrentValue("PaperSize", &paper)) &&
        paper != "SpecifySize")
        list->erase(std::remove(list->begin(), list->end(), std::string("SpecifySize")), list->end());
}

// Works on the raw set and applies the negation to the answer, so "!A" accepts any option but A
// without needing the feature's option list.
bool CTarget_Option::IsMatch(const std::string& option)
{
    OptionList set;
    GetOptionsRaw(&set);
    return Contains(set, option) != negated_;
}

// Ignores the option asked about and tests the value that the model holds for the feature. When
// that value cannot be read nothing matches, negated or not.
bool CTarget_PreOption::IsMatch(const std::string&)
{
    std::string before;
    if (!view_ || FAILED(view_->GetModelValue(feature_, &before))) return false;
    return CTarget_Option::IsMatch(before);
}

// ---- length comparison -----------------------------------------------------------------------

void CTarget_String::ParseComparison()
{
    // The two-character operators are tried first, since ">=" also starts with ">". The codes
    // differ from those of CTarget_Value, where ">" is 0 and not 1.
    if (text_.rfind(">=", 0) == 0) code_ = 2;
    else if (text_.rfind(">", 0) == 0) code_ = 1;
    else if (text_.rfind("<=", 0) == 0) code_ = 4;
    else if (text_.rfind("<", 0) == 0) code_ = 3;
    else code_ = 5;
}

void CTarget_String::Prepare()
{
    ParseComparison();
    if (code_ >= 1 && code_ <= 4) {
        size_t start = text_.find_first_not_of("<>=");
        std::string number = start == std::string::npos ? std::string() : text_.substr(start);
        // A signed whole number: $>-1 accepts every text, the empty one too.
        size_t sign = !number.empty() && (number.front() == '-' || number.front() == '+') ? 1 : 0;
        // Cuts the text after the last digit: "10abc" becomes "10" and "-1" stays "-1". Without
        // any unwanted character the search gives npos, and std::min turns that into the full
        // length.
        number = number.substr(0, std::min(number.find_first_not_of("0123456789", sign), number.size()));
        if (sign && number.front() == '+') number.erase(0, 1);
        int32_t limit = 0;
        // A limit that cannot be read counts as 0, so "$>" accepts every text that is not empty.
        limit_ = ParseSigned(number.c_str(), &limit) ? limit : 0;
    }
}

bool CTarget_String::IsMatchText(const std::u16string& text)
{
    Prepare();
    // The length is counted in UTF-16 units and made signed before the comparison; against an
    // unsigned size, a limit of -1 would turn into a huge number. With "$>=3", "abc" matches and
    // "ab" does not.
    long long length = static_cast<long long>(text.size());
    switch (code_) {
    case 1: return length > limit_;
    case 2: return length >= limit_;
    case 3: return length < limit_;
    case 4: return length <= limit_;
    default: return true;
    }
}

// ---- numeric comparison ----------------------------------------------------------------------

void CTarget_Value::ParseComparison()
{
    if (text_.rfind(">=", 0) == 0) code_ = 1;
    else if (text_.rfind(">", 0) == 0) code_ = 0;
    else if (text_.rfind("<=", 0) == 0) code_ = 3;
    else if (text_.rfind("<", 0) == 0) code_ = 2;
    else code_ = text_.find("RANGE") != std::string::npos ? 4 : 5;
}

void CTarget_Value::Prepare()
{
    // Code 5 stands both for "not read yet" and for "no known comparison". Once a comparison is
    // found the numbers are kept; an unknown text is parsed again at each test with the same
    // outcome.
    if (code_ != 5) return;
    ParseComparison();
    if (code_ <= 3) {
        size_t start = text_.find_first_not_of("<>=");
        first_ = start == std::string::npos ? 0 : ReadDecimal(text_.substr(start));
    } else if (code_ == 4) {
        ParseRange();
    }
}

// Without a parenthesis or a comma the bounds keep their values. A missing closing parenthesis is
// tolerated, the rest of the text then being the upper bound.
void CTarget_Value::ParseRange()
{
    size_t open = text_.find('(');
    if (open == std::string::npos) return;
    size_t comma = text_.find(',', open + 1);
    if (comma == std::string::npos) return;
    size_t close = text_.find(')', comma + 1);
    first_ = ReadDecimal(text_.substr(open + 1, comma - open - 1));
    second_ = ReadDecimal(text_.substr(comma + 1, close == std::string::npos ? std::string::npos : close - comma - 1));
}

// Both bounds of a range are included. "#!RANGE(1,99)" is read as code 4 with 1 and 99; the value
// 100 lies outside, and the negation makes that a match. A value that is no number is compared as
// 0.
bool CTarget_Value::IsMatch(const std::string& value)
{
    Prepare();
    double x = ReadDecimal(value);
    bool match = false;
    switch (code_) {
    case 0: match = x > first_; break;
    case 1: match = x >= first_; break;
    case 2: match = x < first_; break;
    case 3: match = x <= first_; break;
    case 4: match = first_ <= x && x <= second_; break;
    default: match = false; break;
    }
    return match != negated_;
}

// ---- paper-size comparison -------------------------------------------------------------------
//
// Codes: 0-3 both edges against (A, B) by ">", ">=", "<", "<="; 4-7 the short edge against WIDTH;
// 8-11 the long edge against LENGTH; 12 RANGE(S1, L1, S2, L2); 13-16 long/short against RATIO;
// 17 never.

std::string CTarget_PairValue::PaperFeature() const
{
    // These features carry paper dimensions under their own options; for any other feature the
    // option is looked up as a PaperSize option.
    static constexpr const char* kOwnPaper[] = {"OutputPaperSize", "FinishingSize", "BodyPaperSize", "CoverPaperSize"};
    for (const char* name : kOwnPaper)
        if (feature_ == name) return feature_;
    return "PaperSize";
}

void CTarget_PairValue::ParseComparison()
{
    approximate_ = false;
    for (const char* word : {"RANGE?", "WIDTH?", "LENGTH?", "RATIO?"})
        if (text_.find(word) != std::string::npos) approximate_ = true;
    // Only approximate comparisons replace edge functions by numbers, so only they can depend on
    // settings that change between tests.
    readsSettings_ = approximate_ && (text_.find("LONGEDGE") != std::string::npos ||
                                      text_.find("SHORTEDGE") != std::string::npos);
    int op = -1;
    if (text_.rfind(">=", 0) == 0) op = 1;
    else if (text_.rfind(">", 0) == 0) op = 0;
    else if (text_.rfind("<=", 0) == 0) op = 3;
    else if (text_.rfind("<", 0) == 0) op = 2;
    // The operator's number is an offset into the group of codes: "^>=LENGTH(4200)" has op 1 and
    // gets 8 + 1 = 9, "^<RATIO(1.5)" has op 2 and gets 15. Without an operator only a RANGE is a
    // comparison.
    if (op < 0) {
        code_ = text_.find("RANGE") != std::string::npos ? 12 : 17;
    } else if (text_.find("WIDTH") != std::string::npos) {
        code_ = 4 + op;
    } else if (text_.find("LENGTH") != std::string::npos) {
        code_ = 8 + op;
    } else if (text_.find("RATIO") != std::string::npos) {
        code_ = 13 + op;
    } else {
        code_ = op;
    }
}

void CTarget_PairValue::Prepare()
{
    // The comparison is read once. Numbers that name the current paper of a feature are read again at
    // every test: the settings change between tests, and an answer must not depend on what was asked
    // before.
    if (code_ == 17) ParseComparison();
    else if (!readsSettings_) return;
    // code_ must be known by now, because it selects the reader here and the rounding in
    // ReplaceEdgeFunction. A single limit goes into lowerShort_ or lowerLong_ for "<" and "<=" as
    // well, where it acts as an upper bound.
    if (code_ <= 3) ParseRange2();
    else if (code_ <= 7) ParseValue(&lowerShort_);
    else if (code_ <= 11) ParseValue(&lowerLong_);
    else if (code_ == 12) ParseRange4();
    else if (code_ <= 16) ParseValue(&ratio_);
}

void CTarget_PairValue::ParseValue(double* value)
{
    size_t open = text_.find('(');
    // The last closing parenthesis is taken, so an inner call stays whole:
    // "WIDTH?(LONGEDGE(PaperSize))" gives "LONGEDGE(PaperSize)".
    size_t close = text_.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close <= open) return;
    *value = EvaluateNumber(text_.substr(open + 1, close - open - 1));
}

void CTarget_PairValue::ParseRange2()
{
    size_t open = text_.find('(');
    size_t close = text_.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close <= open) return;
    size_t comma = text_.find(',', open + 1);
    if (comma == std::string::npos || comma > close) return;
    lowerShort_ = EvaluateNumber(text_.substr(open + 1, comma - open - 1));
    lowerLong_ = EvaluateNumber(text_.substr(comma + 1, close - comma - 1));
}

void CTarget_PairValue::ParseRange4()
{
    size_t open = text_.find('(');
    size_t close = text_.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close <= open) return;
    // The cuts are the positions around the four numbers: the opening parenthesis, three commas
    // and the closing parenthesis. All are found before anything is stored, so a list with too few
    // numbers changes no bound.
    size_t cuts[5] = {open, 0, 0, 0, close};
    for (int i = 1; i <= 3; ++i) {
        cuts[i] = text_.find(',', cuts[i - 1] + 1);
        if (cuts[i] == std::string::npos || cuts[i] > close) return;
    }
    // The numbers come as two pairs: "RANGE(1000,1480,2970,4200)" allows a short edge from 1000 to
    // 2970 and a long edge from 1480 to 4200.
    double* fields[4] = {&lowerShort_, &lowerLong_, &upperShort_, &upperLong_};
    for (int i = 0; i < 4; ++i) *fields[i] = EvaluateNumber(text_.substr(cuts[i] + 1, cuts[i + 1] - cuts[i] - 1));
}

double CTarget_PairValue::EvaluateNumber(const std::string& text)
{
    // An exact comparison takes a plain decimal only; arithmetic and edge functions are understood
    // just in the forms with "?".
    if (!approximate_) return ReadDecimal(text);
    expression_ = ExpressionState{};
    expression_.text = text;
    ReplaceEdgeFunction(&expression_.text, "LONGEDGE");
    ReplaceEdgeFunction(&expression_.text, "SHORTEDGE");
    expression_.position = 0;
    return EvaluateExpression(&expression_);
}

void CTarget_PairValue::ReplaceEdgeFunction(std::string* text, const std::string& word)
{
    // Each pass puts digits in place of one call, so searching again from the start comes to an
    // end. With a PaperSize of 2100 by 2970, "LONGEDGE(PaperSize)" becomes 2970, or 2900 where
    // hundreds are cut.
    for (size_t at = text->find(word); at != std::string::npos; at = text->find(word)) {
        size_t nameStart = text->find_first_not_of(" (", at + word.size());
        if (nameStart == std::string::npos) return;
        size_t close = text->find(')', nameStart);
        if (close == std::string::npos) return;
        std::string feature = text->substr(nameStart, close - nameStart);
        std::string option;
        double width = 0, length = 0;
        if (!view_ || FAILED(view_->GetCurrentValue(feature, &option)) ||
            !ReadPaperDimension(view_, feature, option, &width, &length))
            return;  // the word stays; the evaluator then reads what it can
        long long edge = static_cast<long long>(word == "LONGEDGE" ? std::max(width, length) : std::min(width, length));
        // Cut to hundreds for the same codes as the candidate's edges in IsMatch, so that both
        // sides are compared at the same coarseness. A current short edge of 2100 and a candidate
        // of 2159 both count as 2100, and "<=" holds.
        if (code_ >= 4 && code_ <= 12) edge -= edge % 100;
        text->replace(at, close - at + 1, std::to_string(edge));
    }
}

bool CTarget_PairValue::IsMatch(const std::string& option)
{
    Prepare();
    double width = 0, length = 0;
    // A paper whose dimensions cannot be read does not match, not even a negated comparison.
    if (!ReadPaperDimension(view_, PaperFeature(), option, &width, &length)) return false;
    // Sorting the two numbers makes the test independent of the order in which width and length
    // are given.
    double shortEdge = std::min(width, length), longEdge = std::max(width, length);
    if (approximate_) {
        shortEdge = std::trunc(shortEdge);
        longEdge = std::trunc(longEdge);
        if (code_ >= 4 && code_ <= 12) {
            shortEdge -= std::fmod(shortEdge, 100.0);
            longEdge -= std::fmod(longEdge, 100.0);
        }
    }
    // The ratio is long by short, so at least 1 for positive edges: 2970 / 2100 is about 1.41. The
    // ratio cases test shortEdge again, because the substitute 0 would otherwise satisfy "<" and
    // "<=".
    double ratio = shortEdge != 0 ? longEdge / shortEdge : 0;
    bool match = false;
    switch (code_) {
    case 0: match = shortEdge > lowerShort_ && longEdge > lowerLong_; break;
    case 1: match = shortEdge >= lowerShort_ && longEdge >= lowerLong_; break;
    case 2: match = shortEdge < lowerShort_ && longEdge < lowerLong_; break;
    case 3: match = shortEdge <= lowerShort_ && longEdge <= lowerLong_; break;
    case 4: match = shortEdge > lowerShort_; break;
    case 5: match = shortEdge >= lowerShort_; break;
    case 6: match = shortEdge < lowerShort_; break;
    case 7: match = shortEdge <= lowerShort_; break;
    case 8: match = longEdge > lowerLong_; break;
    case 9: match = longEdge >= lowerLong_; break;
    case 10: match = longEdge < lowerLong_; break;
    case 11: match = longEdge <= lowerLong_; break;
    case 12:
        match = lowerShort_ <= shortEdge && shortEdge <= upperShort_ && lowerLong_ <= longEdge && longEdge <= upperLong_;
        break;
    case 13: match = shortEdge != 0 && ratio > ratio_; break;
    case 14: match = shortEdge != 0 && ratio >= ratio_; break;
    case 15: match = shortEdge != 0 && ratio < ratio_; break;
    case 16: match = shortEdge != 0 && ratio <= ratio_; break;
    // Leaves before the negation is applied, so an unknown comparison matches no paper even with
    // "!"; CTarget_Value does negate in that case.
    default: return false;
    }
    return match != negated_;
}

bool CTarget_PairValue::GetOptionsRaw(OptionList* list)
{
    // The candidates are the PaperSize options, whichever feature the target belongs to, while
    // IsMatch looks up their dimensions under PaperFeature. A list that cannot be read is "no
    // result".
    OptionList papers;
    if (!view_ || FAILED(view_->GetOptionList("PaperSize", &papers, 0))) return false;
    for (const auto& paper : papers)
        if (IsMatch(paper) && !Contains(*list, paper)) list->push_back(paper);
    ResolveSameAsPaperSize(list);
    return true;
}

// ---- logic -----------------------------------------------------------------------------------

void CTarget_Logic::ParseNegation()
{
    // The "!" is taken for the whole expression only when one pair of parentheses encloses all the
    // rest, as in "!(A+B)". In "!A+B" it stays in the text and goes with the operand "!A".
    if (text_.empty() || text_.front() != '!') return;
    size_t open = text_.find_first_not_of(' ', 1);
    if (open == std::string::npos || text_[open] != '(' || text_.back() != ')') return;
    if (FindTopLevel(text_, open, ")") != text_.size() - 1) return;
    negated_ = true;
    text_.erase(0, 1);
}

void CTarget_Logic::SplitOperands(std::vector<std::unique_ptr<CTarget>>* operands)
{
    // "+" and "-" are split first, so "*" binds more tightly.
    const char* cut = FoundTopLevel(text_, 0, "+-") ? "+-" : "*";
    // Every operand but the first keeps its sign in front, from which its own Parse learns the
    // operator. "A+B*C-D" is cut into "A", "+B*C" and "-D"; the second is again a logic target and
    // is split at its "*" later.
    size_t start = 0, at = 0, from = 0;
    while (FoundTopLevel(text_, from, cut, &at)) {
        if (at > start) operands->push_back(CreateConstraintTarget(feature_, text_.substr(start, at - start), access_, view_));
        start = at;
        from = at + 1;
    }
    operands->push_back(CreateConstraintTarget(feature_, text_.substr(start), access_, view_));
}

const std::vector<std::unique_ptr<CTarget>>& CTarget_Logic::Operands()
{
    // Splitting waits until the operands are needed. The callers check the depth first, so nesting
    // that is too deep is cut before further operands are created.
    if (!split_) {
        SplitOperands(&operands_);
        split_ = true;
    }
    return operands_;
}

// Here "no result" and "no match" become the same; a caller that must tell them apart uses
// MatchResult.
bool CTarget_Logic::IsMatch(const std::string& option)
{
    bool match = false;
    return MatchResult(option, &match) && match;
}

bool CTarget_Logic::MatchResult(const std::string& option, bool* match)
{
    TargetDepth depth;
    if (!DepthAllowed(depth)) return false;
    const auto& operands = Operands();
    bool answer = false, anyResult = false;
    for (const auto& operand : operands) {
        // An operand without a result matches nothing; its siblings still count.
        bool matched = false;
        if (operand->MatchResult(option, &matched)) anyResult = true;
        else matched = false;
        // The fold starts from false and the order counts: for "LIST(A,B)-B" and the option B, the
        // first operand sets the answer to true and the second takes it back. An intersection can
        // only keep or clear what came before.
        switch (operand->GetOperator()) {
        case TargetOperator_Union: if (matched) answer = true; break;
        case TargetOperator_Remove: if (matched) answer = false; break;
        case TargetOperator_Intersect: answer = answer && matched; break;
        default: break;
        }
    }
    // Without any result the negation is not applied either, and *match is left untouched;
    // otherwise an expression that could not be evaluated would match everything when negated.
    if (!anyResult) return false;
    *match = answer != negated_;
    return true;
}

bool CTarget_Logic::GetOptionsRaw(OptionList* list)
{
    TargetDepth depth;
    if (!DepthAllowed(depth)) return false;
    const auto& operands = Operands();
    // The operands work on a copy, so the caller's list is unchanged when no operand has a result.
    // From an empty list, "LIST(A,B)+C-B" goes through A, B and A, B, C to A, C.
    OptionList work = *list;
    bool anyResult = false;
    for (const auto& operand : operands) {
        OptionList set;
        if (operand->GetOptions(&set)) anyResult = true;
        MergeOptionSet(&work, set, operand->GetOperator());
    }
    if (!anyResult) return false;
    // Asked once more for the combined set, as the current paper may have come from any of the
    // operands.
    ResolveSameAsPaperSize(&work);
    *list = std::move(work);
    return true;
}

bool CTarget_Logic::FindSwitchReference(std::string* reference, std::string* value)
{
    TargetDepth depth;
    if (!depth.Allowed()) return false;
    // The operands are asked in the order of the text, and the first that reports a reference ends
    // the search.
    const auto& operands = Operands();
    for (const auto& operand : operands)
        if (operand->FindSwitchReference(reference, value)) return true;
    return false;
}

}  // namespace Qvpf
