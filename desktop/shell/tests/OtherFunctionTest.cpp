/*
 * Feeds free functions with literal input and compares the results with literal expectations: byte
 * sizes as text, a formula evaluator that writes its result back into its operand, text helpers,
 * tool bar placement and a rename formula. There is no fixture, database or window, so the tests
 * share no state and do not depend on their order.
 */
#include "shell/GroupRename.h"
#include "shell/OtherFunction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace qvx {
namespace {

TEST(OtherFunction, FormatByteSize) {
    // 1100 / 1024 = 1.07421875 is shown as 1.074, while 1536 gives 1.5 and 2048 a bare 2: trailing
    // zeros are dropped.
    const std::pair<int64_t, const char*> cases[] = {
        {500, "500 bytes"}, {1536, "1.5 Kb"},     {2048, "2 Kb"},
        {0, "0 bytes"},     {1023, "1023 bytes"}, {1024LL * 1024 * 1024 * 3, "3 Gb"},
        {1100, "1.074 Kb"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatByteSize(bytes), text) << bytes;
}

TEST(OtherFunction, EvaluateFormula) {
    double v = 1.5;
    EXPECT_TRUE(EvaluateFormula("V*2", v, "\r\n"));
    EXPECT_EQ(v, 3);
    v = 1.5;
    // A syntax error and an undefined result both return false and leave v as it was.
    EXPECT_FALSE(EvaluateFormula("V*(2", v, "\r\n"));
    EXPECT_EQ(v, 1.5);
    EXPECT_FALSE(EvaluateFormula("V/0", v, "\r\n"));
    EXPECT_FALSE(EvaluateFormula("sqrt(-v)", v, "\r\n"));
    EXPECT_EQ(v, 1.5);
    v = -2;
    // The power binds tighter than the minus: -(4) + 2 = -2.
    EXPECT_TRUE(EvaluateFormula("-v^2 + abs(v)", v, "\r\n"));  // the value is one operand
    EXPECT_EQ(v, -2);
    // A number as the third argument takes the place of v: 10 + 1 = 11, although v still holds -2.
    EXPECT_TRUE(EvaluateFormula("v+1", v, "10"));
    EXPECT_EQ(v, 11);
    // Round takes a half to the even neighbour, so 2.5 gives 2, and int cuts toward zero, so -1.7
    // gives -1.
    EXPECT_TRUE(EvaluateFormula("round(2.5)+int(-1.7)+frac(1.25)", v, "\r\n"));
    EXPECT_DOUBLE_EQ(v, 2 - 1 + 0.25);
}

TEST(OtherFunction, EvaluateFormulaFunctions) {
    // reference values: the C library's atan/asin/acos of the same arguments, by hand
    const struct {
        const char* formula;
        double value;
    } cases[] = {
        {"ARCTAN(1)", M_PI / 4},   {"arctan(-1)*4", -M_PI}, {"ARCSIN(0.5)", M_PI / 6},
        {"ARCCOS(0.5)", M_PI / 3}, {"ARCCOS(-1)", M_PI},    {"SQR(2)^2", 2},
        {"SQR(6.25)", 2.5},        {"TRUNC(-2.7)", -2},     {"TRUNC(2.7)", 2},
    };
    // SQR is the square root in these formulas, not the square.
    for (const auto& c : cases) {
        double v = 0;
        EXPECT_TRUE(EvaluateFormula(c.formula, v, "\r\n")) << c.formula;
        EXPECT_NEAR(v, c.value, 1e-15 * std::max(1.0, std::fabs(c.value))) << c.formula;
    }
    for (const char* bad : {"ARCSIN(1.5)", "ARCCOS(-2)", "SQR(-1)", "TRUNC()", "ARCTAN 1"}) {
        double v = 7;
        EXPECT_FALSE(EvaluateFormula(bad, v, "\r\n")) << bad;
        EXPECT_EQ(v, 7) << bad;
    }
}

TEST(OtherFunction, TextRoutines) {
    EXPECT_EQ(RemoveFileNameChars("a\\b/c:d*e?f<g>h|i.j,k"), "abcdefghijk");
    EXPECT_EQ(MakeIdentifier("My proj-1 (°'\"!)"), "My_proj1_()");
    // Positions count from 1, which leaves 0 free for "not found".
    EXPECT_EQ(LastPos("ab", "xabyab"), 5);
    EXPECT_EQ(LastPos("q", "xabyab"), 0);
    auto width = [](std::string_view s) { return static_cast<int>(s.size()) * 10; };
    EXPECT_EQ(EllipsizeText("short", 60, width), "short");
    // At 10 pixels a character, 80 pixels hold eight: five of the text and three dots.
    EXPECT_EQ(EllipsizeText("a long caption", 80, width), "a lon...");
}

TEST(OtherFunction, ToolBarsInRows) {
    // Ten bars of 200 pixels in a width of 700: three a row (200 + 215 + 215 = 630).
    std::vector<TToolBarPlace> bars(10, TToolBarPlace{200, 0, 0});
    ArrangeToolBars(bars, 26, 700);
    // The extra 15 pixels count when deciding whether a bar fits, not in its Left: 200, not 215.
    EXPECT_EQ(bars[1].Left, 200);
    EXPECT_EQ(bars[2].Left, 400);
    EXPECT_EQ(bars[2].Top, 0);
    EXPECT_EQ(bars[3].Left, 0);
    EXPECT_EQ(bars[3].Top, 26);
    EXPECT_EQ(bars[5].Top, 26);
    EXPECT_EQ(bars[6].Top, 52);
}

TEST(GroupRename, Formula) {
    struct Case {
        const char* name;
        const char* formula;
        bool add;
        const char* expected;
    } cases[] = {
        {"12", "stop_%SN%", true, "stop_12"},
        {"stop_12", "stop_%SN%", false, "12"},
        {"ab_stop_x", "stop", false, "ab__x"},  // no placeholder: the first occurrence goes
        {"a_x_b_x", "%SN%_x", false, "a_x_b"},  // the suffix at its last occurrence
        {"12", "", true, "12"},
    };
    for (const auto& c : cases) EXPECT_EQ(ApplyRenameFormula(c.name, c.formula, c.add), c.expected) << c.formula;
}

}  // namespace
}  // namespace qvx
