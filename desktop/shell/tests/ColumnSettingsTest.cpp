/*
 * Tests how a grid's column settings are stored, loaded and applied. The settings travel as a list
 * of field entries, packed into a binary blob that is kept in the TableProps table under the
 * grid's table name. A fields visibility manager loads that blob when it is constructed, applies
 * it to a model or reads it back from one, and stores it on Save or when it is destroyed. Several
 * tests therefore put a manager in an inner block, so that its destructor has run before the next
 * check. The last test covers the object that holds the managers of all grid tables.
 */
#include "shell/ColumnManagers.h"
#include "shell/FieldsVisibilityManager.h"

#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace qvx {
namespace {

using test::App;

// The entries differ in visibility, format, width, order and the last flag, and one caption is not
// ASCII, so a swapped or skipped field breaks the round trip. The sixth value stays false
// throughout.
std::vector<TRecFieldsParameters> Sample() {
    TRecFieldsParameters a{"PointID", "Id", "", 40, false, false, 0, true};
    TRecFieldsParameters b{"PointName", "Имя точки", "", 120, true, false, 1, true};
    TRecFieldsParameters c{"X", "X, m", "0.000", 100, true, false, 2, false};
    TRecFieldsParameters d{"Valid", "Valid", "yes/no", 50, true, false, 3, true};
    return {a, b, c, d};
}

TEST(GridPropsBlob, RoundTripsAndHasTheDocumentedLayout) {
    const auto list = Sample();
    const auto blob = WriteGridProps(list);
    auto back = ReadGridProps(blob);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, list);

    // One entry "A", caption "", format "", width 100, visible, order 2,
    // not editable: 4 + (4+2) + 4 + 4 + 4 + 1 + 4 + 1 bytes, little-endian.
    const TRecFieldsParameters one{"A", "", "", 100, true, false, 2, false};
    // A string's length counts UTF-16 units, not bytes: "A" is stored as length 1 followed by the
    // two bytes 'A' and 0. The whole blob is 28 bytes.
    const std::vector<uint8_t> expected = {1, 0, 0, 0, 1,   0, 0, 0, 'A', 0, 0, 0, 0, 0,
                                           0, 0, 0, 0, 100, 0, 0, 0, 1,   2, 0, 0, 0, 0};
    EXPECT_EQ(WriteGridProps(std::span(&one, 1)), expected);
}

TEST(GridPropsBlob, DamagedBlobsAreRejectedAndEmptyNamesDropped) {
    const auto blob = WriteGridProps(Sample());
    // Every truncation of a valid blob is refused.
    for (size_t n = 0; n < blob.size(); ++n) EXPECT_FALSE(ReadGridProps(std::span(blob.data(), n))) << "truncated to " << n;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Integers are little-endian and signed, so FE FF FF FF is a length of -2, and 10 00 00 00
    // promises 16 characters where two bytes remain. The last case has the exact size of one entry
    // with empty strings, which leaves the flag value 7 as the reason to refuse it.
    const Case cases[] = {
        {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"huge count", {0xFF, 0xFF, 0xFF, 0x7F, 0, 0}},
        {"negative name length", {1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"name longer than the blob", {1, 0, 0, 0, 0x10, 0, 0, 0, 'A', 0}},
        {"visible flag 7", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_FALSE(ReadGridProps(c.bytes)) << c.what;
    auto extra = blob;
    extra.push_back(0);
    EXPECT_FALSE(ReadGridProps(extra)) << "left-over byte";

    TRecFieldsParameters empty{"", "lost", "", 10, true, false, 0, true};
    auto list = Sample();
    // The nameless entry goes between valid ones, so dropping it must leave the entries after it
    // intact.
    list.insert(list.begin() + 1, empty);
    auto back = ReadGridProps(WriteGridProps(list));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, Sample());
}

// Gives each test its own database with an empty TableProps table and one record in Points. The
// model is declared after the database and so is destroyed before it.
class ColumnSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        const RFieldDesc props[] = {{"OperatorID", 4, 0}, {"TableName", 10, 100}, {"DBGridProps", 11, 0}};
        db_.Db().CreateTable("TableProps", props);
        const RFieldDesc points[] = {{"PointID", 4, 0}, {"PointName", 10, 50}, {"X", 7, 0},
                                     {"Valid", 1, 0},   {"Notes", 12, 0},      {"Taken", 8, 0}};
        db_.Db().CreateTable("Points", points);
        db_.Db().ExecuteBound("INSERT INTO Points (PointID, PointName, X, Valid, Notes) VALUES (1, 'P1', 1.23456, True, 'n')",
                              {});
        model_.Open(db_.Db(), "Points", "PointID");
    }
    // Counts the stored layouts, which shows whether a manager has written its row.
    int Rows() {
        dao::Variant v;
        db_.Db().QueryValueBound("SELECT Count(*) FROM TableProps", {}, 0, v);
        return static_cast<int>(v.AsInt64());
    }
    test::TempDatabase db_;
    TRecordsetGridModel model_;
};

TEST_F(ColumnSettingsTest, ATableWithoutRowKeepsItsFieldsAndClosingCreatesTheRow) {
    {
        TXNV_FieldsVisibilityManager m(0, "Points", &db_.Db());
        // A missing row is not a failure: Loaded is true with no entries. Only a damaged blob
        // makes it false.
        EXPECT_TRUE(m.Loaded());
        EXPECT_EQ(m.Count(), 0);
        m.ApplyToDataSet(model_);
        EXPECT_EQ(model_.columnCount(), 5);  // the memo field is hidden
        m.ReadFromDataSet(model_);
        EXPECT_EQ(m.Count(), 5);
        EXPECT_EQ(m.Find("pointname")->Order, 1);  // names without regard to case
        EXPECT_EQ(m.Find("Taken")->Order, 4);      // the excluded memo before it is skipped
    }
    EXPECT_EQ(Rows(), 1);
    TXNV_FieldsVisibilityManager again(0, "Points", &db_.Db());
    EXPECT_EQ(again.Count(), 5);
    // A table name with a quote is a value, not SQL.
    TXNV_FieldsVisibilityManager quoted(0, "O'Brien", &db_.Db());
    quoted.AddOrUpdate("X", "X", 0, false, true, 10, "");
    // Save writes the row at once, so the count rises to 2 while the manager is still alive.
    quoted.Save();
    EXPECT_EQ(Rows(), 2);
}

TEST_F(ColumnSettingsTest, ApplyToGridHidesKeyAndBlobsAndSetsFormatsWidthsAndOrder) {
    TXNV_FieldsVisibilityManager m(0, "Points", &db_.Db());
    // The entries are added out of display order, and PointID and X share order 0. X can still
    // come first because the key column is hidden.
    m.AddOrUpdate("PointID", "Id", 0, false, true, 50, "");
    m.AddOrUpdate("X", "East", 0, false, true, 100, "0.000");
    m.AddOrUpdate("Valid", "Ok", 2, false, true, 30, "yes/no");
    m.AddOrUpdate("Taken", "", 3, false, true, 60, "hh:nn");
    m.AddOrUpdate("PointName", "Name", 1, false, false, 80, "");
    std::map<std::string, int> widths;
    // The factor 1.5 scales only the width handed to the callback, 100 to 150; DisplayWidth is
    // derived from the unscaled 100.
    m.ApplyToGridFields(model_, "PointID", 1.5, [&](std::string_view f, int w) { widths[std::string(f)] = w; });
    EXPECT_FALSE(model_.FindField("PointID")->Visible);  // the key, whatever its entry says
    EXPECT_FALSE(model_.FindField("Notes")->Visible);    // memo
    EXPECT_FALSE(model_.FindField("PointName")->Visible);
    EXPECT_EQ(model_.FieldIndex("X"), 0);  // moved to its order
    EXPECT_EQ(model_.FindField("X")->DisplayLabel, "East");
    EXPECT_EQ(model_.FindField("X")->DisplayWidth, 14);  // 100 div 7
    EXPECT_EQ(widths["X"], 150);
    EXPECT_EQ(model_.DisplayText(0, model_.FieldIndex("X")), "1.235");
    EXPECT_EQ(model_.DisplayText(0, model_.FieldIndex("Valid")), "yes");
    EXPECT_EQ(model_.FindField("Taken")->EditMask, "!90:00;1;_");
    EXPECT_EQ(model_.FindField("Taken")->DisplayLabel, "Taken");  // empty caption filled back
    EXPECT_EQ(m.Find("Taken")->Caption, "Taken");
    EXPECT_EQ(model_.FindField("Taken")->Alignment, TFieldAlignment::Center);
    EXPECT_EQ(model_.FindField("X")->Alignment, TFieldAlignment::Right);
    // Of six fields the key, the memo and the invisible PointName drop out, which leaves X, Valid
    // and Taken.
    EXPECT_EQ(model_.columnCount(), 3);
}

TEST_F(ColumnSettingsTest, DamagedStoredBlobLeavesTheGridAlone) {
    // The blob announces five entries but holds a single byte after the count, so reading it must
    // fail.
    db_.Db().ExecuteBound("INSERT INTO TableProps (OperatorID, TableName, DBGridProps) VALUES (0, 'Points', ?)",
                          {dao::Variant(dao::Bytes{5, 0, 0, 0, 9})});
    TXNV_FieldsVisibilityManager m(0, "Points", &db_.Db());
    EXPECT_FALSE(m.Loaded());
    m.ApplyToDataSet(model_);
    EXPECT_EQ(model_.columnCount(), 6);  // not even the memo hidden: nothing applied
}

TEST(ColumnSettingsDefaults, GisTables) {
    // With a null database the manager works on its entries in memory alone.
    TXNV_FieldsVisibilityManager m(0, "GisPoint", nullptr);
    m.SetGisDefaults();
    ASSERT_EQ(m.Count(), 8);
    EXPECT_EQ(m.Entries()[3].FieldName, "X");
    EXPECT_EQ(m.Entries()[3].Format, "0.00000");
    EXPECT_EQ(m.Entries()[7].Order, 7);
    TXNV_FieldsVisibilityManager other(0, "Other", nullptr);
    other.AddOrUpdate("A", "A", 0, false, true, 0, "");
    // The defaults depend on the table name: a table that is not a GIS one keeps the entries it
    // had.
    other.SetGisDefaults();
    EXPECT_EQ(other.Count(), 1);
}

}  // namespace
}  // namespace qvx

namespace qvx {
namespace {

// After start-up the column managers answer for all 31 names, in any case.
TEST(ColumnManagers, EveryGridTableHasOne) {
    // The database stands outside the inner block because the managers hold a pointer to it and
    // must be destroyed first.
    test::TempDatabase db;
    {
        TQVX_ColumnManagers managers(&db.Db());
        EXPECT_EQ(managers.Count(), 31u);
        // The constructor makes the object reachable through ColumnManagers(), and its destruction
        // resets that to null.
        EXPECT_EQ(ColumnManagers(), &managers);
        for (const char* name : {"GisPolygon", "recordset2", "EPOCHS", "KinematicMovingBase"})
            EXPECT_TRUE(managers.FindColumnManager(name)) << name;
        EXPECT_FALSE(managers.FindColumnManager("Vector"));
    }
    EXPECT_EQ(ColumnManagers(), nullptr);
}

}  // namespace
}  // namespace qvx
