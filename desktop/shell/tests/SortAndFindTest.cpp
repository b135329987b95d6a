/*
 * Checks how a typed search value becomes a condition with bound parameters, how that condition is
 * put into a base query, and how sort keys become an ORDER BY list. The first tests compare the
 * generated text; a later one runs it on a temporary database to see which row is found. A
 * condition and its Params belong together, since the text holds a question mark where a bound
 * value goes.
 */
#include "shell/SortAndFind.h"

#include "ShellTestSupport.h"

#include <gtest/gtest.h>

namespace qvx {
namespace {

TGridField FieldOf(const char* name, int type) {
    TGridField f;
    f.FieldName = name;
    f.DataType = type;
    return f;
}

TEST(FindQuery, WhereOrAndBeforeTheOrderPart) {
    // An empty base falls back to the bracketed table name. Otherwise the base is kept, its
    // trailing line break dropped, and the condition goes ahead of ORDER BY, joined with AND if
    // the outer query already has a WHERE.
    struct Case {
        const char* base;
        const char* expected;
    } cases[] = {
        {"", "SELECT * FROM [Points] WHERE (c)"},
        {"SELECT * FROM Points ORDER BY PointName\r\n", "SELECT * FROM Points WHERE (c) ORDER BY PointName"},
        {"SELECT * FROM Points WHERE Kind = 1 ORDER BY X", "SELECT * FROM Points WHERE Kind = 1 AND (c) ORDER BY X"},
        // WHERE only inside a derived table, before the last FROM: WHERE.
        {"SELECT * FROM (SELECT * FROM P WHERE A = 1) AS Q INNER JOIN R ON Q.ID = R.ID FROM",
         "SELECT * FROM (SELECT * FROM P WHERE A = 1) AS Q INNER JOIN R ON Q.ID = R.ID FROM WHERE (c)"},
    };
    for (const auto& c : cases) EXPECT_EQ(BuildFindQuery(c.base, "Points", "(c)"), c.expected) << c.base;
}

TEST(FindQuery, ConditionsByFieldType) {
    auto text = BuildFindCondition(FieldOf("PointName", dao::dbText), "[PointName]", "O'Brien");
    EXPECT_EQ(text.status, TFindCondition::Status::Ok);
    EXPECT_EQ(text.Condition, "([PointName] LIKE ?)");
    // ASSERT ends the test here if the list is empty, so Params[0] below is not read out of range.
    ASSERT_EQ(text.Params.size(), 1u);
    EXPECT_EQ(text.Params[0], dao::Variant("O'Brien"));

    auto number = BuildFindCondition(FieldOf("X", dao::dbDouble), "[X]", "2.5");
    // Doubles are matched within 0.000001 on either side, with the bounds written into the text
    // instead of bound.
    EXPECT_EQ(number.Condition, "([X] BETWEEN 2.499999 AND 2.500001)");
    EXPECT_EQ(BuildFindCondition(FieldOf("X", dao::dbDouble), "[X]", "two").status, TFindCondition::Status::BadValue);

    auto integer = BuildFindCondition(FieldOf("PointID", dao::dbLong), "[PointID]", "12");
    EXPECT_EQ(integer.Condition, "([PointID] = ?)");
    EXPECT_EQ(integer.Params[0], dao::Variant(12));
    // A malformed integer gives BadQuery where a malformed double gives BadValue; blank input and
    // binary fields give NoSearch.
    EXPECT_EQ(BuildFindCondition(FieldOf("PointID", dao::dbLong), "[PointID]", "12a").status, TFindCondition::Status::BadQuery);
    EXPECT_EQ(BuildFindCondition(FieldOf("PointID", dao::dbLong), "[PointID]", "   ").status, TFindCondition::Status::NoSearch);
    EXPECT_EQ(BuildFindCondition(FieldOf("Blob", dao::dbLongBinary), "[Blob]", "x").status, TFindCondition::Status::NoSearch);
    EXPECT_EQ(QualifyFindColumn("recordset", "GPSTimeBeg"), "R.[GPSTimeBeg]");
    EXPECT_EQ(QualifyFindColumn("Points", "GPSTimeBeg"), "[GPSTimeBeg]");
}

TEST(FindQuery, RunsOnTheDatabaseWithWildcardsAndQuotesTakenLiterally) {
    test::TempDatabase db;
    const RFieldDesc fields[] = {{"PointID", 4, 0}, {"PointName", 10, 50}, {"X", 7, 0}};
    db.Db().CreateTable("Points", fields);
    // PointID runs from 1 in this order. Searching X for 2.5 must find row 2, which sits on the
    // lower bound, while 2.5000011 lies just above the upper one.
    const std::pair<const char*, double> rows[] = {{"xab", 1.0}, {"abc", 2.499999}, {"O'Brien", 2.5000011}, {"abd", 3}};
    int id = 1;
    for (const auto& [name, x] : rows)
        db.Db().ExecuteBound("INSERT INTO Points (PointID, PointName, X) VALUES (?, ?, ?)", {id++, name, x});
    // Returns the lowest matching PointID, as the base query sorts by it, or 0 for no match, which
    // no row uses.
    auto first = [&](const TFindCondition& c) {
        auto rs =
            db.Db().OpenRecordsetBound(BuildFindQuery("SELECT * FROM Points ORDER BY PointID", "Points", c.Condition), c.Params);
        return rs->Eof() ? 0 : rs->GetInteger("PointID");
    };
    EXPECT_EQ(first(BuildFindCondition(FieldOf("PointName", dao::dbText), "[PointName]", "ab*")), 2);
    EXPECT_EQ(first(BuildFindCondition(FieldOf("PointName", dao::dbText), "[PointName]", "O'Brien")), 3);
    // The whole input is compared as one name, so its quotes and OR have no effect as SQL.
    EXPECT_EQ(first(BuildFindCondition(FieldOf("PointName", dao::dbText), "[PointName]", "x' OR '1'='1")), 0);
    EXPECT_EQ(first(BuildFindCondition(FieldOf("X", dao::dbDouble), "[X]", "2.5")), 2);
    EXPECT_EQ(first(BuildFindCondition(FieldOf("PointID", dao::dbLong), "[PointID]", "4")), 4);
}

TEST(SortText, KeysWithoutNone) {
    EXPECT_EQ(BuildSortText({{"A", false}, {"C", true}}), "[A], [C] DESC");
    EXPECT_EQ(BuildSortText({}), "");
}

}  // namespace
}  // namespace qvx
