// The expression language: normalization, grouping, the order of the
// parser's tests, constant folding and the texts of its errors.
#include "calculator/EpochCalc.h"
#include "calculator/Evaluator.h"
#include "calculator/Functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using qvx::TQVX_Evaluator;

// Runs all three stages, because syntax errors come from Parse while arithmetic errors appear only
// when something is computed. An empty result means that none of them failed.
std::string ErrorOf(TQVX_Evaluator& e, const std::string& text) {
    try {
        e.Parse(text);
        e.Optimize();
        (void)e.Evaluate();
    } catch (const qvx::ExceptionQVX& x) {
        return x.WideMessage();
    }
    return {};
}

// One row follows an expression through all stages. Names such as A or FOO parse without error but
// have no value, so their rows expect NaN.
struct ParseCase {
    const char* text;
    const char* functionForm;  // after parsing
    const char* folded;        // after Optimize
    double value;              // NaN: no value
};

// Cases of the language's definition: precedence, associativity, signs,
// grouping, case and blanks.
const ParseCase kParseCases[] = {
    {"sin( 0.5 )", "SIN(0.5)", "SIN(0.5)", std::sin(0.5)},
    {"SIN(0.5)", "SIN(0.5)", "SIN(0.5)", std::sin(0.5)},
    {"((1+2))*3", "MUL(ADD(1,2),3)", "MUL(3,3)", 9},
    {"SIN(((1+2))*3)", "SIN(MUL(ADD(1,2),3))", "SIN(9)", std::sin(9.0)},
    {"1+2", "ADD(1,2)", "ADD(1,2)", 3},
    {"10-1", "SUB(10,1)", "SUB(10,1)", 9},
    {"-5+3", "ADD(-5,3)", "ADD(-5,3)", -2},
    {"1-2-3", "SUB(SUB(1,2),3)", "SUB(-1,3)", -4},
    {"8/4/2", "DIV(DIV(8,4),2)", "DIV(2,2)", 1},
    {"8/4*2", "MUL(DIV(8,4),2)", "MUL(2,2)", 4},
    {"2*(-3)", "MUL(2,-3)", "MUL(2,-3)", -6},
    {"-A*B", "MUL(NEG(A),B)", "MUL(NEG(A),B)", NAN},
    {"-A+B", "ADD(NEG(A),B)", "ADD(NEG(A),B)", NAN},
    {"+4", "4", "4", 4},
    {"2E-5", "2E-5", "2E-5", 2e-5},
    {"(2E-5)+1", "ADD(2E-5,1)", "ADD(2E-5,1)", 1.00002},
    {"A+B*2", "ADD(A,MUL(B,2))", "ADD(A,MUL(B,2))", NAN},
    {"FOO+1", "ADD(FOO,1)", "ADD(FOO,1)", NAN},
    {"ADD(ATAN2(0,1),3)", "ADD(ATAN2(0,1),3)", "ADD(0,3)", 3},
    {"pi", "PI", "PI", 3.141592653589793},
    {"  1 . 5  ", "1.5", "1.5", 1.5},
};

TEST(Evaluator, ParsesFoldsAndEvaluatesTheLanguage) {
    // One evaluator serves all rows, so each Parse must fully replace the tree left by the one
    // before.
    TQVX_Evaluator e(nullptr);
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(e.Parse(c.text));
        EXPECT_EQ(e.ExpressionText(), c.functionForm);
        // Folding computes the constant operands but leaves the outermost call standing: 1+2 stays
        // ADD(1,2), while 1-2-3 becomes SUB(-1,3). Evaluate then computes that last call.
        e.Optimize();
        EXPECT_EQ(e.ExpressionText(), c.folded);
        const double v = e.Evaluate();
        // NaN compares unequal even to itself, so it needs its own check.
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(v));
        else
            EXPECT_DOUBLE_EQ(v, c.value);
    }
}

struct ErrorCase {
    const char* text;
    const char* message;
};

// An unbracketed exponent is split at its minus sign: in 1+2E-5 the left part ends in 2E, which is
// no number, although (2E-5)+1 parses. In the argument count messages the required number comes
// first and the given one second.
const ErrorCase kErrorCases[] = {
    {"2*(3", "Syntax error: (3"},
    {"2)", "Unmached parantheses"},
    {"\"abc", "Unterminated string: \"abc"},
    {"x + \"abc", "Unterminated string: \"abc"},
    {"SIN", "SIN(): Illegal number of arguments: 1/0"},
    {"ATAN2(1)", "ATAN2(1): Illegal number of arguments: 2/1"},
    {"2*-3", "Syntax error: 2*"},
    {"1+2E-5", "'2E' is not a valid floating point value"},
    {"--1", "'--1' is not a valid floating point value"},
    {"1..2", "'1..2' is not a valid floating point value"},
    {"FOO(1)", "Function FOO not found"},
    {"A$B", "Syntax error: A$B"},
    {"-F#002-1", "Syntax error: F#002"},
    {"1/0", "Floating point division by zero in DIV(1,0)"},
    {"SIN(1/0)", "Floating point division by zero in DIV(1,0)"},
    {"0/0", "Invalid floating point operation in DIV(0,0)"},
    {"LN(-1)", "Invalid floating point operation in LN(-1)"},
    {"EXP(1000)", "Floating point overflow in EXP(1000)"},
    {"ACOS(2)", "Invalid floating point operation in ACOS(2)"},
    {"ROUND(1E300)", "Invalid floating point operation in ROUND(1E300)"},
};

TEST(Evaluator, RaisesThePartTextsForBadExpressions) {
    TQVX_Evaluator e(nullptr);
    for (const ErrorCase& c : kErrorCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ErrorOf(e, c.text), c.message);
        // arithmetic errors arise while folding: the tree stays; parse errors leave none
        const std::string m = c.message;
        // Parse errors about numbers start with a quote, as in '2E' is not a valid floating point
        // value, so neither prefix matches them.
        const bool arithmetic = m.rfind("Floating", 0) == 0 || m.rfind("Invalid floating", 0) == 0;
        EXPECT_EQ(e.Root == nullptr, !arithmetic);
    }
}

TEST(Evaluator, StringConstantsKeepCaseAndBlanks) {
    TQVX_Evaluator e(nullptr);
    // Each string constant is swapped for an exclamation mark and its three-digit index in Strings
    // before blanks are removed and letters raised to upper case. ExpressionText puts the original
    // text back.
    EXPECT_EQ(e.Normalize("a + \"My File.txt\" + \"x\""), "A+!000+!001");
    ASSERT_EQ(e.Strings.size(), 2u);
    EXPECT_EQ(e.Strings[0], "My File.txt");
    ASSERT_TRUE(e.Parse("ADD(\"My File.txt\",1)"));
    EXPECT_EQ(e.ExpressionText(), "ADD(\"My File.txt\",1)");
}

TEST(Evaluator, GroupsAndTheirRestoration) {
    TQVX_Evaluator e(nullptr);
    // Only the outermost brackets become markers. The inner (2) stays inside item 0, to be split
    // when that item is parsed in turn, and RestoreGroups adds the brackets again.
    TQVX_Evaluator::Groups g = e.SplitGroups("A(1,(2))+(3)");
    EXPECT_EQ(g.Top, "A#000+#001");
    ASSERT_EQ(g.Items.size(), 2u);
    EXPECT_EQ(g.Items[0], "1,(2)");
    EXPECT_EQ(TQVX_Evaluator::RestoreGroups(g.Top, g.Items), "A(1,(2))+(3)");
    // redundant outer parentheses are dropped, however many there are
    EXPECT_EQ(e.SplitGroups("(((1+2)))").Top, "1+2");
}

TEST(Evaluator, DeepNestingIsRefusedNotOverflowed) {
    TQVX_Evaluator e(nullptr);
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "SIN(";
    text += "1";
    for (int i = 0; i < 5000; ++i) text += ")";
    EXPECT_NE(ErrorOf(e, text).find("nested too deeply"), std::string::npos);
    // A long sum has no brackets, but left association makes it just as deep: 1+1+1 is
    // ADD(ADD(1,1),1), so each further term adds a level.
    std::string sum = "1";
    for (int i = 0; i < 5000; ++i) sum += "+1";
    EXPECT_NE(ErrorOf(e, sum).find("nested too deeply"), std::string::npos);
}

TEST(Evaluator, DataFunctionsNeedAnEpochCalc) {
    TQVX_Evaluator e(nullptr);
    // With a null EpochCalc a data function must raise this error instead of using the pointer.
    EXPECT_EQ(ErrorOf(e, "NUMSATS"), "Not assigned EpochCalc");
}

}  // namespace
