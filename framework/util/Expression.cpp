/*
 * Evaluates arithmetic text by recursive descent, one character ahead, and finds a paper-weight
 * unit in a text. EvaluateExpression starts Expression, which adds and subtracts the results of
 * Term; Term multiplies and divides those of Factor; Factor reads a number or, for parentheses,
 * calls Expression again. They share one ExpressionState, whose current character tells each level
 * whether to go on. For 2+3*4, Term stops at '+' with 2, the next Term returns 12, and Expression
 * gives 14.
 */
#include "framework/util/Expression.h"

#include <charconv>
#include <cmath>

namespace Qvpf {

namespace {

void ReadChar(ExpressionState* s)
{
    if (s->position < s->text.size()) {
        s->current = s->text[s->position++];
    } else {
        s->current = 0;
    }
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void SkipBlanks(ExpressionState* s)
{
    while (IsBlank(s->current)) ReadChar(s);
}

double Expression(ExpressionState* s);

double Number(ExpressionState* s)
{
    std::string digits;
    while (IsDigit(s->current)) {
        digits += s->current;
        ReadChar(s);
    }
    if (s->current == '.') {
        digits += '.';
        ReadChar(s);
        while (IsDigit(s->current)) {
            digits += s->current;
            ReadChar(s);
        }
    }
    double value = 0;
    auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec == std::errc::result_out_of_range) value = HUGE_VAL;
    SkipBlanks(s);
    return value;
}

// Reads the next character first, so the caller's operator or the opening parenthesis still in
// current is stepped over.
double Factor(ExpressionState* s)
{
    do {
        ReadChar(s);
    } while (IsBlank(s->current));
    if (s->tooDeep) return 0;
    if (IsDigit(s->current)) return Number(s);
    // The character stays in current, so a leading sign works: for -5 this gives 0, then
    // Expression subtracts 5.
    if (s->current != '(') return 0;
    if (++s->nesting > kMaxExpressionNesting) {
        // Too deep to evaluate safely: stop reading altogether.
        s->tooDeep = true;
        // With nothing left to read, the loops of the calls still open end as they return.
        s->position = s->text.size();
        s->current = 0;
        return 0;
    }
    double value = Expression(s);
    --s->nesting;
    if (s->current == ')') {
        do {
            ReadChar(s);
        } while (IsBlank(s->current));
    }
    return value;
}

double Term(ExpressionState* s)
{
    double value = Factor(s);
    while (s->current == '*' || s->current == '/') {
        char op = s->current;
        double right = Factor(s);
        if (op == '*') {
            value *= right;
        } else if (right != 0) {
            value /= right;  // a zero divisor leaves the left value
        }
    }
    return value;
}

double Expression(ExpressionState* s)
{
    double value = Term(s);
    while (s->current == '+' || s->current == '-') {
        char op = s->current;
        double right = Term(s);
        value = op == '+' ? value + right : value - right;
    }
    return value;
}

}  // namespace

double EvaluateExpression(ExpressionState* state)
{
    if (!state) return 0;
    state->nesting = 0;
    state->tooDeep = false;
    double value = Expression(state);
    return state->tooDeep ? 0 : value;
}

PaperWeightUnitPosition FindPaperWeightUnit(const std::u16string& text)
{
    // Order beats position: in "80 g/m2 (gsm)" the answer is 9, not 3.
    static const std::u16string kUnits[] = {u"gsm", u"g/m2", u"g/\u33A1"};
    for (const auto& unit : kUnits) {
        size_t at = text.find(unit);
        if (at != std::u16string::npos) return {at, true};
    }
    return {};
}

}  // namespace Qvpf
