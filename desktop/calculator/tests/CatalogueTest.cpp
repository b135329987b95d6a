// The function catalogue and user macros: syntax texts, sorting, counts,
// adding, storing, deleting and expanding macros, and their parse.
#include "GnssTestDb.h"
#include "calculator/EpochCalc.h"
#include "calculator/Functions.h"
#include "calculator/Macros.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qvx::REC_Macro;
using qvx::TQVX_Evaluator;

// Builds a record as a caller would hand it to Add: id 0 because the table assigns the real one,
// and numarg untouched because Add counts the placeholders itself. Tests that bypass Add must set
// numarg by hand.
REC_Macro Macro(const std::string& name, const std::string& body, uint8_t typ = 5) {
    REC_Macro m;
    m.id = 0;
    m.nam = name;
    m.body = body;
    m.description = "d";
    m.typ = typ;
    return m;
}

// Returns the text of an ExceptionQVX thrown by f, or an empty string when f returns normally, so
// comparing with a message also fails if nothing was thrown. Another exception type passes through
// and fails the test.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const qvx::ExceptionQVX& e) {
        return e.WideMessage();
    }
    return {};
}

// Members are destroyed in reverse order, so db must stay declared before e: the evaluator then
// goes first, while the database it points to still exists. The evaluator has no EpochCalc, which
// limits these tests to expressions without data functions.
struct Catalogue : ::testing::Test {
    GnssTestDb db;
    TQVX_Evaluator e{nullptr};
    int refreshed = 0;
    void SetUp() override {
        // The hook is installed before the database is attached, so a notification sent by
        // SetDatabase would be counted too. The total of 3 after three Adds leaves no room for
        // one.
        e.OnFunctionsChanged = [this] { ++refreshed; };
        e.SetDatabase(db.param.get());
    }
    void Add(REC_Macro m) { e.MacroList().Add(m); }
};

TEST_F(Catalogue, SyntaxCountsAndSortedList) {
    qvx::TMC_AllFunctions& all = e.AllFunctions();
    EXPECT_EQ(all.Syntax("SIN"), "SIN(<X>)");
    EXPECT_EQ(all.Syntax("ATAN2"), "ATAN2(<Y>,<X>)");
    EXPECT_EQ(all.Syntax("NUMSATS"), "NUMSATS");
    EXPECT_EQ(all.Syntax("PI"), "PI");
    // An unknown name is no error here: Syntax gives an empty text and Find a record whose
    // Category is 255.
    EXPECT_EQ(all.Syntax("NOSUCH"), "");
    EXPECT_EQ(all.Find("NOSUCH").Category, 255);
    EXPECT_EQ(e.FunctionList().IndexOf("sin"), -1);  // the parser passes upper case

    // Macros already in the database are counted first, so the index checks below hold whatever it
    // contains.
    const int macrosBefore = e.MacroList().Count();
    Add(Macro("SQ", "@0*@0"));
    Add(Macro("DDIF", "COMB2(@0,@1,@2,@3,P1)"));
    Add(Macro("HALF", "@0/2"));
    EXPECT_EQ(refreshed, 3);
    // The 73 built-in functions take indexes 0 to 72 and the macros follow in the order they were
    // added, so with no macro beforehand SQ would sit at 73.
    EXPECT_EQ(all.Count(), 73 + macrosBefore + 3);
    EXPECT_EQ(all.Item(73 + macrosBefore).Name, "SQ");
    EXPECT_EQ(all.Syntax("SQ"), "SQ");  // a macro without parameter names

    const std::vector<qvx::RECBaseFunc> sorted = all.SortedList();
    ASSERT_GE(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].Name, "ABOUNCE");
    EXPECT_EQ(sorted[1].Name, "ACLEAP");
    EXPECT_EQ(sorted[2].Name, "ACOS");
    // Entries of category 0 are left out of the sorted list. The strict less-than between
    // neighbours below also rules out duplicates.
    for (const auto& f : sorted) EXPECT_NE(f.Category, 0) << f.Name;
    for (size_t i = 1; i < sorted.size(); ++i) EXPECT_LT(qvx::TMC_MacrosBase::Compare(sorted[i - 1], sorted[i]), 0);

    EXPECT_EQ(e.FunctionList().Description(38), "CLKOFFGLO (rec)\r\n\r\nReturns clock offset for recordset rec");
    EXPECT_EQ(e.FunctionList().Description(1), "ADD (X,Y)");
    EXPECT_EQ(ErrorOf([&] { e.FunctionList().GetByIndex(73); }),
              "TMC_Functions.GetItemByIndex: Invalid Index 73; Must be (0 - 72)");
    EXPECT_EQ(qvx::TMC_MacrosBase::CategoryNames(","),
              "Operators,Arithmetic,Mathematic,Data extraction,Constants,User defined,Calculations");
}

TEST_F(Catalogue, MacrosExpandAndParse) {
    // In a plain expression ADD(1,2) stays in the tree until Optimize, but a macro call comes out
    // of Parse with its operands folded: 1+2 becomes 3 at both placeholders, and 3*3 gives 9.
    Add(Macro("SQ", "@0*@0"));
    ASSERT_TRUE(e.Parse("SQ(1+2)"));
    EXPECT_EQ(e.ExpressionText(), "MUL(3,3)");
    EXPECT_EQ(e.Evaluate(), 9);

    // a string constant after the call keeps its text
    ASSERT_TRUE(e.Parse("ADD(SQ(2),\"Keep Me\")"));
    EXPECT_EQ(e.ExpressionText(), "ADD(MUL(2,2),\"Keep Me\")");

    // Eleven arguments make @1 a prefix of @10. Replacing @1 carelessly would turn @10 into (b)0
    // instead of (k).
    REC_Macro eleven = Macro("ELEVEN", "@0+@1+@2+@3+@4+@5+@6+@7+@8+@9+@10");
    eleven.numarg = 11;
    EXPECT_EQ(qvx::TMC_Macros::Expand(eleven, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}),
              "(a)+(b)+(c)+(d)+(e)+(f)+(g)+(h)+(i)+(j)+(k)");
    // a placeholder inside an inserted text is replaced by its own round only
    REC_Macro two = Macro("TWO", "@0-@1");
    two.numarg = 2;
    // Round 0 gives (@1)-@1, then round 1 puts (x) in both places, hence the double brackets on
    // the left.
    EXPECT_EQ(qvx::TMC_Macros::Expand(two, {"@1", "x"}), "((x))-(x)");
    // Fewer arguments than numarg yields an empty text rather than a partly filled body.
    EXPECT_EQ(qvx::TMC_Macros::Expand(two, {"x"}), "");

    Add(Macro("SELF", "SELF(@0)+1"));
    // Add accepts a recursive body, and PING before PONG exists; the cycle is found only when a
    // call is parsed. In the two-macro cycle the message names PING, the macro the expansion
    // started from.
    EXPECT_EQ(ErrorOf([&] { e.Parse("SELF(1)"); }), "macro SELF calls itself");
    Add(Macro("PING", "PONG(@0)"));
    Add(Macro("PONG", "PING(@0)"));
    EXPECT_EQ(ErrorOf([&] { e.Parse("PING(1)"); }), "macro PING calls itself");
    EXPECT_EQ(ErrorOf([&] { e.Parse("SQ(1,2)"); }), "SQ(1,2): Illegal number of arguments: 1/2");
    // a long body is kept whole: the last term lies past 10000 characters
    Add(Macro("LONG", std::string(6000, '(') + "@0+5" + std::string(6000, ')')));
    ASSERT_TRUE(e.Parse("LONG(1)"));
    EXPECT_EQ(e.Evaluate(), 6);
}

TEST_F(Catalogue, CountingAddingStoringDeleting) {
    EXPECT_EQ(qvx::TMC_Macros::CountArguments("@0*@1"), 2);
    EXPECT_EQ(qvx::TMC_Macros::CountArguments("ABC"), 0);
    // Placeholders must be numbered without gaps from 0, and the message names the first number
    // missing.
    EXPECT_EQ(ErrorOf([] { qvx::TMC_Macros::CountArguments("@1"); }), "Argument 0 not found in macro");
    EXPECT_EQ(ErrorOf([] { qvx::TMC_Macros::CountArguments("@0+@2"); }), "Argument 1 not found in macro");

    EXPECT_EQ(ErrorOf([&] { Add(Macro("SIN", "@0")); }), "Macro SIN has the same name as system function");
    Add(Macro("SQ", "@0*@0"));
    EXPECT_EQ(ErrorOf([&] { Add(Macro("SQ", "@0")); }), "Macro SQ already exists in database");
    // Add has replaced id 0 by the row's id and set numarg to 1, since @0 counts once although the
    // body uses it twice.
    const REC_Macro stored = e.MacroList().GetByName("SQ");
    EXPECT_GT(stored.id, 0);
    EXPECT_EQ(stored.numarg, 1);

    // the list reads back from the table, with an edit stored
    REC_Macro edited = stored;
    edited.body = "@0*@0*@0";
    edited.numarg = 1;
    e.MacroList().Set(std::string("SQ"), edited);
    // A second evaluator on the same database has to read the macro from the table, which proves
    // that Set changed the row and not just the list in memory. The equal id shows the row was
    // updated, not inserted anew.
    TQVX_Evaluator fresh(nullptr);
    fresh.SetDatabase(db.param.get());
    ASSERT_GE(fresh.MacroList().IndexOf("SQ"), 0);
    EXPECT_EQ(fresh.MacroList().GetByName("SQ").body, "@0*@0*@0");
    EXPECT_EQ(fresh.MacroList().GetByName("SQ").id, stored.id);

    // a store that cannot reach its row is reported and the old macro kept
    db.param->ExecuteFmt("DELETE * FROM [Macros] WHERE id = %d", stored.id);
    REC_Macro again = edited;
    again.body = "@0";
    // Only part of the message is compared. With no exception the text is empty, find returns npos
    // and the check fails as well.
    EXPECT_NE(ErrorOf([&] { e.MacroList().Set(std::string("SQ"), again); }).find("could not be stored"), std::string::npos);
    EXPECT_EQ(e.MacroList().GetByName("SQ").body, "@0*@0*@0");

    Add(Macro("GONE", "1"));
    const int before = e.MacroList().Count();
    e.MacroList().Delete(std::string("GONE"));
    EXPECT_EQ(e.MacroList().Count(), before - 1);
    REC_Macro system = Macro("SYSM", "2");
    system.sys = true;
    Add(system);
    // A macro marked sys survives Delete, and the call raises nothing.
    e.MacroList().Delete(std::string("SYSM"));
    EXPECT_GE(e.MacroList().IndexOf("SYSM"), 0);
    // Only the start of the message is compared, because the valid range after it depends on how
    // many macros exist. Index 99 must lie past the end, so the list has to stay below 100
    // entries.
    EXPECT_EQ(ErrorOf([&] { e.MacroList().Set(99, edited); }).rfind("TMC_Macros.GetItemByIndex: Invalid Index 99", 0), 0u);
}

}  // namespace
