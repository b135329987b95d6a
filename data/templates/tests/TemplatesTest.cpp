// The generated project and parameter templates: their tables, relations,
// queries, shipped rows and the rules the engine enforces on them.
#include "mztest/TestFolder.h"

#include <jet/Database.h>
#include <jet/Recordset.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

using namespace dao;
namespace fs = std::filesystem;

namespace {

// Each test works on its own copies of the two shipped databases, so it can insert, change and
// delete rows without another test seeing them. SetUp copies both files into a new temporary
// folder and opens them; TearDown closes them and removes the folder. Three tests compare tables,
// relations and rows with fixed numbers, which must change together with the templates. The other
// three run statements and check what the engine cascades, fills in by default or refuses with an
// exception.
const std::string kBin = std::string(MZ_BINARY_DIR) + "/bin/";

class Template : public ::testing::Test {
protected:
    void SetUp() override {
        dir = mztest::MakeTempFolder("templ-").string();
        // copy_file throws when its source is absent, so every test here fails in SetUp until the
        // build has put both templates into bin.
        fs::copy_file(kBin + "ProjectTemplate.wqa", dir / "p.wqa");
        fs::copy_file(kBin + "paramclear.zqd", dir / "param.zqd");
        project = Database::Open((dir / "p.wqa").string());
        param = Database::Open((dir / "param.zqd").string());
    }
    void TearDown() override {
        // The databases go before the folder: Windows does not delete a file that is still open.
        project.reset();
        param.reset();
        fs::remove_all(dir);
    }
    // Reads the first column of the first row, so it serves Sum and plain one-column selects as
    // well as Count(*). The query must give at least one row, as this is not checked.
    static int64_t Count(Database& db, const std::string& sql) {
        auto rs = db.OpenRecordset(sql);
        return rs->Value(0).AsInt64();
    }
    fs::path dir;
    std::unique_ptr<Database> project, param;
};

TEST_F(Template, ProjectHasItsTablesRelationsAndQueries) {
    EXPECT_EQ(project->TableDefs().size(), 93u);  // with Processing_File of version 134
    EXPECT_EQ(project->Relations().size(), 22u);
    std::vector<std::string> queries;
    for (const auto& q : project->QueryDefs()) queries.push_back(q.name);
    // Vector equality compares the order too: QueryDefs has to list the three names in this
    // sequence.
    EXPECT_EQ(queries, (std::vector<std::string>{"AddNMEA", "QEpoch", "Residual"}));
    const auto epochs = project->GetTableDef("Epochs");
    // ASSERT ends the test here, before a null result would be dereferenced below; the check of
    // Index("RecID") does the same.
    ASSERT_TRUE(epochs);
    EXPECT_EQ(epochs->fields.size(), 20u);  // with TimeTag of version 127
    ASSERT_TRUE(epochs->Index("RecID"));
    EXPECT_TRUE(epochs->Index("RecID")->unique);
}

TEST_F(Template, ProjectCarriesTheShippedRows) {
    // Only tables with rows are listed. The loop below expects 0 for any other, so a table that
    // gains shipped rows needs an entry here.
    const std::map<std::string, int64_t> counts = {
        {"Version", 1},    {"ObsTypes", 12},       {"Units", 14},          {"Datum", 2},
        {"CoordSys", 11},  {"Ellipsoid", 42},      {"ProjType", 29},       {"ProjCat", 69},
        {"StaticSettings", 7}, {"ProcessSettings", 4}, {"RTK_Settings", 1}, {"RTK_R", 1536},
        {"Rcs", 1},        {"Project", 1}};
    for (const auto& t : project->TableDefs()) {
        auto it = counts.find(t.name);
        EXPECT_EQ(Count(*project, "SELECT Count(*) FROM [" + t.name + "]"), it == counts.end() ? 0 : it->second)
            << t.name;
    }
    EXPECT_EQ(Count(*project, "SELECT num FROM Version WHERE ID = 1"), 135);
    auto unit = project->OpenRecordset("SELECT Value FROM Units WHERE UnitID = 9");
    // EXPECT_EQ on doubles is exact: the column must hold the very double this literal gives, not
    // one close to it.
    EXPECT_EQ(unit->Value(0).AsDouble(), 1609.347218694437);
    auto sats = project->OpenRecordset("SELECT Sats FROM Project");
    ASSERT_TRUE(sats->Value(0).AsBytes());
    EXPECT_EQ(sats->Value(0).AsBytes()->size(), 2645u);
    // RTK_R: 0 on the diagonal and 1 elsewhere, the block of SettingsID 1 all 0.
    EXPECT_EQ(Count(*project, "SELECT Sum(R) FROM RTK_R WHERE SettingsID = 0"), 240);
    EXPECT_EQ(Count(*project, "SELECT Sum(R) FROM RTK_R WHERE SettingsID = 1"), 0);
    // With ID as row * 16 + column, 17 = 1 * 16 + 1 is a diagonal cell, hence 0. A block has 256
    // cells, of which 16 are diagonal, which gives the sum 240 above; the 1536 shipped rows are
    // six such blocks.
    EXPECT_EQ(Count(*project, "SELECT R FROM RTK_R WHERE SettingsID = 3 AND ID = 17"), 0);
}

TEST_F(Template, DeletingASolutionTakesItsResultsWithIt) {
    auto& db = *project;
    // The parent row comes first, then the rows that refer to it. Vector ships empty, so VectorID
    // 1 names no existing row and the insert must still pass.
    db.Execute("INSERT INTO Solution (SolutionID, VectorID) VALUES (7, 1)");
    db.Execute("INSERT INTO Residuals (SolutionID, GPSTime, SatNum, sv_ref, Flags) VALUES (7, 1, 2, 3, 0)");
    db.Execute("INSERT INTO RTK_Results (ResultID, SolutionID) VALUES (70, 7)");
    db.Execute("INSERT INTO RTK_Residuals (ResultID, SatNum, Chanell) VALUES (70, 5, 0)");
    db.Execute("INSERT INTO RTK_Ambig (ResultID, sv, typ) VALUES (70, 5, 1)");
    // This relation cascades deletes but not key changes: while rows refer to solution 7, its id
    // cannot become 8.
    EXPECT_THROW(db.Execute("UPDATE Solution SET SolutionID = 8 WHERE SolutionID = 7"), std::exception);
    db.Execute("DELETE * FROM Solution WHERE SolutionID = 7");
    // These tables ship empty, so 0 means the inserted rows are gone. The last two are reached in
    // two steps, solution 7 to result 70 to their rows.
    for (const char* t : {"Residuals", "RTK_Results", "RTK_Residuals", "RTK_Ambig"})
        EXPECT_EQ(Count(db, std::string("SELECT Count(*) FROM ") + t), 0) << t;
}

TEST_F(Template, EngineRulesOfTheProjectColumns) {
    auto& db = *project;
    // The two inserts differ only in ID, so they pin its upper limit: 255, the last cell of a 16
    // by 16 block, is accepted and 256 is not.
    EXPECT_THROW(db.Execute("INSERT INTO RTK_R (ID, SettingsID, R) VALUES (256, 9, 0)"), std::exception);
    db.Execute("INSERT INTO RTK_R (ID, SettingsID, R) VALUES (255, 9, 0)");
    db.Execute("INSERT INTO Epochs (FileID, RecID, GPSTime) VALUES (1, 3, 100)");
    // The same row a second time must be refused; Epochs has the unique index RecID.
    EXPECT_THROW(db.Execute("INSERT INTO Epochs (FileID, RecID, GPSTime) VALUES (1, 3, 100)"), std::exception);
    // Defaults: numbers 0, some Booleans true.
    db.Execute("INSERT INTO Vector (RecID1) VALUES (1)");
    auto rs = db.OpenRecordset("SELECT RecID2, Visible, OFile FROM Vector");
    EXPECT_EQ(rs->Value(0).AsInt64(), 0);
    EXPECT_TRUE(rs->Value(1).AsBool());
    EXPECT_FALSE(rs->Value(2).AsBool());
    db.Execute("INSERT INTO Objects (ObjectID) VALUES (4)");
    db.Execute("INSERT INTO Coords (ObjectID) VALUES (4)");
    // Unlike Solution, Objects passes a key change on: the Coords row must follow from 4 to 5.
    // Coords ships empty, so the query below can only read that row.
    db.Execute("UPDATE Objects SET ObjectID = 5 WHERE ObjectID = 4");
    EXPECT_EQ(Count(db, "SELECT ObjectID FROM Coords"), 5);
}

TEST_F(Template, ParameterTemplateHasItsTablesAndSeedRows) {
    EXPECT_EQ(param->TableDefs().size(), 68u);
    EXPECT_EQ(param->Relations().size(), 17u);
    // Read without a WHERE, which is unambiguous because the next check allows just one row.
    EXPECT_EQ(Count(*param, "SELECT ParamVersion FROM ProgramSettings"), 164);
    EXPECT_EQ(Count(*param, "SELECT Count(*) FROM ProgramSettings"), 1);
    EXPECT_EQ(Count(*param, "SELECT Count(*) FROM Ellipsoid"), 44);
    EXPECT_EQ(Count(*param, "SELECT Count(*) FROM ProjCat"), 71);
    EXPECT_EQ(Count(*param, "SELECT Count(*) FROM RTK_Settings"), 2);
    EXPECT_EQ(Count(*param, "SELECT Count(*) FROM RTK_R"), 256);
    EXPECT_EQ(Count(*param, "SELECT Count(*) FROM Lang"), 24);
    EXPECT_EQ(Count(*param, "SELECT Count(*) FROM ResStrings"), 914);
    // GPS-UTC 18 s from 1 January 2017 (day 42736) to the end of the table.
    EXPECT_EQ(Count(*param, "SELECT num FROM LeapSeconds WHERE [from] = #1/1/2017#"), 18);
    // The NAD 83 state-plane zones with their outlines: every zone of the
    // NAD83(2011) State Plane systems, each with rings, every ring closed.
    EXPECT_EQ(Count(*param, "SELECT Count(*) FROM pgns_zones83"), 123);
    // Counts the zones for which no polygon has the same ObjectID; 0 means each zone has at least
    // one.
    EXPECT_EQ(Count(*param, "SELECT Count(*) FROM pgns_zones83 Z WHERE NOT EXISTS (SELECT 1 FROM pgns_polygons P "
                            "WHERE P.ObjectID = Z.ObjectID)"),
              0);
    EXPECT_EQ(Count(*param, "SELECT Count(*) FROM pgns_objects WHERE type <> 3"), 0);
    // All four values must meet in one row, which ties the code to its name, state and coordinate
    // system. The brackets are needed for the blank in the column name.
    EXPECT_EQ(Count(*param, "SELECT Count(*) FROM pgns_zones83 WHERE [FIPS code] = 3401 AND Name = 'Ohio North' AND "
                            "State = 'Ohio' AND CoordinateSystemZN = 'ZN_SPC83_3401'"),
              1);
    // No logins or passwords are shipped.
    EXPECT_EQ(Count(*param, "SELECT Count(*) FROM SiteSystem"), 0);
    EXPECT_EQ(Count(*param, "SELECT Count(*) FROM SiteSystemCoordinates"), 0);
    EXPECT_EQ(Count(*param, "SELECT Count(*) FROM SourceTable"), 0);
}

TEST_F(Template, ParameterRelationsCascadeAndRefuse) {
    auto& db = *param;
    // Past the shipped zones' objects and rings.
    db.Execute("INSERT INTO pgns_objects (ObjectID, type) VALUES (900001, 1)");
    db.Execute("INSERT INTO pgns_polygons (PolygonID, ObjectID) VALUES (9000010, 900001)");
    db.Execute("INSERT INTO pgns_points (PolygonID, lon, lat) VALUES (9000010, 1, 2)");
    db.Execute("INSERT INTO pgns_country (ObjectID, Country) VALUES (900001, 'A')");
    // One delete has to travel two levels: object 900001 takes its polygon and country rows, and
    // polygon 9000010 takes its point.
    db.Execute("DELETE * FROM pgns_objects WHERE ObjectID = 900001");
    EXPECT_EQ(Count(db, "SELECT Count(*) FROM pgns_polygons WHERE ObjectID = 900001"), 0);
    EXPECT_EQ(Count(db, "SELECT Count(*) FROM pgns_points WHERE PolygonID = 9000010"), 0);
    // Counted without a WHERE, so this also relies on pgns_country being shipped empty.
    EXPECT_EQ(Count(db, "SELECT Count(*) FROM pgns_country"), 0);
    // Makes the shipped text 5 a referenced row; the refusal and the cascade below both depend on
    // this child row.
    db.Execute("INSERT INTO ResStringsLang (LangId, id, TextStr) VALUES (1049, 5, 'x')");
    EXPECT_THROW(db.Execute("UPDATE ResStrings SET id = 5000 WHERE id = 5"), std::exception);
    db.Execute("DELETE * FROM ResStrings WHERE id = 5");
    EXPECT_EQ(Count(db, "SELECT Count(*) FROM ResStringsLang"), 0);
}

}  // namespace
