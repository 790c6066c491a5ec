// A small evaluator of the four basic operations on decimal numbers with parentheses, for the
// paper-size comparisons of constraint texts, and the search for a paper-weight unit in a text.
#pragma once

#include <cstddef>
#include <string>

namespace Qvpf {

// The state of one evaluation: the caller sets text and position 0 and calls EvaluateExpression once.
struct ExpressionState {
    std::string text;
    size_t position = 0;
    char current = 0;  // the character last read; 0 at the end of the text
    int nesting = 0;   // open parentheses while evaluating
    bool tooDeep = false;  // set when the text nested parentheses beyond kMaxExpressionNesting
};

// Parentheses may nest this deep; beyond it the evaluation stops and answers 0, so that a hostile
// text cannot exhaust the stack.
constexpr int kMaxExpressionNesting = 200;

// Never fails: what cannot be read counts as 0 or ends the evaluation; a division by 0 is skipped.
double EvaluateExpression(ExpressionState* state);

struct PaperWeightUnitPosition {
    size_t position = 0;
    bool found = false;
};

// The position of the first of "gsm", "g/m2", "g/\u33a1" (in this order of preference) found in text.
PaperWeightUnitPosition FindPaperWeightUnit(const std::u16string& text);

}  // namespace Qvpf
