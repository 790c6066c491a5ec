// The expression evaluator of paper-size comparisons and the paper-weight unit search.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/util/Expression.h"

namespace {

// Returns only the value. Tests that also need the tooDeep flag build the state themselves.
double Evaluate(const std::string& text)
{
    Qvpf::ExpressionState state;
    state.text = text;
    state.position = 0;
    return Qvpf::EvaluateExpression(&state);
}

TEST(Expression, Table)
{
    // Evaluation stops at the first character it cannot use and keeps the value so far: "2 3" is 2
    // and "3)+1" is 3. A missing operand counts as 0, so "-3" is 0-3 and "3 - -2" is 3-0-2, which
    // is 1. Dividing by zero leaves the left side as it was, and an unclosed parenthesis is
    // accepted.
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"2*(3+4)", 14},  {"2*3+4", 10},    {"10-4-3", 3},
        {"8/2/2", 2},     {"10/0", 10},     {"(1+2", 3},
        {"", 0},          {"210 * 2", 420}, {"-3", -3},
        {"3 - -2", 1},    {".5", 0},        {"2 3", 2},
        {"1.5.2", 1.5},   {"  7  ", 7},     {"+4", 4},
        {"(2) * (3)", 6}, {"2*(3", 6},      {"x+1", 0},
        {"1/4", 0.25},    {"\t3\t+\t4", 7}, {"2970*2100/1000", 6237},
        {"1.", 1},        {"((((5))))", 5}, {"4/(2-2)", 4},
        {"3)+1", 3},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(Evaluate(c.text), c.value) << '"' << c.text << '"';
}

TEST(Expression, HugeNumbersAndNaNDivisor)
{
    // 400 nines exceed the range of a double and become infinity.
    EXPECT_TRUE(std::isinf(Evaluate(std::string(400, '9'))));
    // inf * 0 is not a number; a NaN divisor still divides.
    EXPECT_TRUE(std::isnan(Evaluate("1/(" + std::string(400, '9') + "*0)")));
}

TEST(Expression, NestingStopsCleanlyAtTheLimit)
{
    // The "+1" after the parentheses shows whether evaluation resumes correctly once they close:
    // 5+1 is 6.
    auto nested = [](int depth) { return std::string(depth, '(') + "5" + std::string(depth, ')') + "+1"; };
    Qvpf::ExpressionState state;
    state.text = nested(Qvpf::kMaxExpressionNesting);
    EXPECT_DOUBLE_EQ(Qvpf::EvaluateExpression(&state), 6);
    EXPECT_FALSE(state.tooDeep);

    Qvpf::ExpressionState deep;
    deep.text = nested(Qvpf::kMaxExpressionNesting + 1);
    // One level too many gives 0 and sets the flag, not a partial result.
    EXPECT_DOUBLE_EQ(Qvpf::EvaluateExpression(&deep), 0);
    EXPECT_TRUE(deep.tooDeep);

    Qvpf::ExpressionState hostile;
    // The limit has to stop the descent early, since a million nested levels could exhaust the
    // stack.
    hostile.text = std::string(1000000, '(');
    EXPECT_DOUBLE_EQ(Qvpf::EvaluateExpression(&hostile), 0);
    EXPECT_TRUE(hostile.tooDeep);
    EXPECT_DOUBLE_EQ(Qvpf::EvaluateExpression(nullptr), 0);
}

TEST(Expression, PaperWeightUnit)
{
    auto found = Qvpf::FindPaperWeightUnit(u"80 g/m2");
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.position, 3u);
    found = Qvpf::FindPaperWeightUnit(u"g/m2 or 90gsm");
    EXPECT_TRUE(found.found);
    // The search goes by unit, not by position: "g/m2" stands at 0, yet "gsm" at 10 is returned.
    EXPECT_EQ(found.position, 10u);  // "gsm" is looked for first
    found = Qvpf::FindPaperWeightUnit(u"120 g/\u33a1");
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.position, 4u);
    // A plain "g" is no paper-weight unit.
    EXPECT_FALSE(Qvpf::FindPaperWeightUnit(u"80 g").found);
    EXPECT_FALSE(Qvpf::FindPaperWeightUnit(u"").found);
}

}  // namespace
