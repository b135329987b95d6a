// SNAP station and vector files: the longitude convention, the fixed
// columns in the user's decimal separator, the read back into an empty
// project (names, positions, vectors oriented by the components), and the
// bad files that must leave the project as it was.
#include "VectorExportFixture.h"

#include "importexport/SnapFiles.h"

#include "core/Format.h"
#include "mztest/ProjectCopy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qvx {
namespace {

namespace fs = std::filesystem;

using vectortest::ReadAll;

// Splits at CR LF and leaves the line ends out: "a\r\nb\r\n" gives "a" and "b". Text after the
// last CR LF is not returned, but it makes the size check fail, so a missing final line end is
// noticed.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        out.push_back(text.substr(from, at - from));
    EXPECT_EQ(from, text.size()) << "every line ends in CR LF";
    return out;
}

// Fixture for tests that export from one project and read back into another, or put hand-written
// files in the output folder and import those.
class SnapFiles : public vectortest::VectorProject {
protected:
    // A second project from the template, empty, with its own manager.
    struct Empty {
        // Members are destroyed from the last to the first, so the manager goes while the
        // database, properties and host it was given still exist. Keep it declared last.
        std::unique_ptr<TXNV_Database> db;
        std::unique_ptr<TQVX_ProjectProperties> props;
        vectortest::Host host;
        std::unique_ptr<TQVX_ProcessManager> manager;
    };
    // The file name is fixed, so a test that needs a second empty project must release the first
    // and delete its file before it calls this again.
    std::unique_ptr<Empty> EmptyProject() {
        auto e = std::make_unique<Empty>();
        const fs::path file = dir_ / "Empty.wqa";
        e->db = mztest::OpenProjectCopy(file);
        e->props = std::make_unique<TQVX_ProjectProperties>(e->db.get(), param_.get());
        e->props->ProjectFile = file.string();
        e->props->Load(0, false);
        e->manager = std::make_unique<TQVX_ProcessManager>(e->db.get(), param_.get(), e->props.get(), &e->host);
        return e;
    }
    // Binary mode keeps CR LF as given on every platform. The stream is a temporary, so the file
    // is closed when the statement ends and an import can follow at once.
    void WriteFile(const std::string& name, const std::string& text) { std::ofstream(out / name, std::ios::binary) << text; }
    // Asks the database itself, so it shows what was stored and not what the manager holds in
    // memory. A NULL result counts as 0.
    int Count(TXNV_Database& d, const std::string& sql) {
        dao::Variant v;
        d.QueryValueBound(sql, {}, 0, v);
        return v.IsNull() ? 0 : v.AsInt32();
    }
};

TEST_F(SnapFiles, ExportThenImportIntoAnEmptyProjectGivesTheSameNetwork) {
    AddRecordsets(false);
    AddSolution(VectorOf(1, 2));
    AddSolution(VectorOf(1, 3));
    manager->LoadSolutions();
    TQVX_SnapFileManager(*manager, '.').Export(out.string());
    const std::vector<std::string> stations = LinesOf(ReadAll(out / "Station.dat"));
    // Two heading lines and one line for each of the three sites.
    ASSERT_EQ(stations.size(), 5u);
    EXPECT_EQ(stations[0], ":::");
    EXPECT_EQ(stations[1], "EAST");
    // latitude 48 degrees in radians in 15 columns, longitude 11 degrees, height in 10
    EXPECT_EQ(stations[2], "*000000*3*SITE1*  0.83775804096*     1.000*  0.19198621772*     1.000*  500.0000*     1.000*");
    const std::vector<std::string> vectors = LinesOf(ReadAll(out / "Vector.dat"));
    // One heading line, then two lines for each vector: names with components, and the accuracies.
    ASSERT_EQ(vectors.size(), 5u);
    // The end site is named first and the start site second, though the components run from SITE1
    // to SITE2. The search from position 0 that must return 0 is a test for the beginning of the
    // line.
    EXPECT_EQ(vectors[1].rfind("*SITE2*SITE1*   0.000*   0.000*", 0), 0u) << vectors[1];
    // The order is SX, SY, SZ, CXY, CXZ, CYZ; the checks after the import pick 0.0012 and -0.125
    // from here.
    EXPECT_EQ(vectors[2], "   0.001200000   0.001500000   0.002100000   0.250000000  -0.125000000   0.500000000");

    // The import goes to a project with no sites, so whatever is found there came from the two
    // files.
    auto e = EmptyProject();
    TQVX_SnapFileManager importer(*e->manager, '.');
    ASSERT_TRUE(importer.Import(out.string()));
    EXPECT_TRUE(importer.Notes.empty());
    ASSERT_EQ(e->manager->Sites().Count(), 3);
    ASSERT_EQ(e->manager->Recordsets().Count(), 3);
    for (int k = 1; k <= 3; ++k) {
        const TQVX_Recordset* r = e->manager->RecordsetByName(vectortest::kSites[k - 1].name);
        ASSERT_NE(r, nullptr) << k;
        EXPECT_TRUE(r->OFile);
        // The tolerance covers the rounding in the file. Half of the eleventh decimal of a radian
        // is about 0.03 mm on the ground, and half of the fourth decimal of the height is 0.05 mm,
        // together below 0.1 mm.
        EXPECT_NEAR(r->X, xyz[k][0], 1e-4);
        EXPECT_NEAR(r->Y, xyz[k][1], 1e-4);
        EXPECT_NEAR(r->Z, xyz[k][2], 1e-4);
        const TQVX_Site* s = e->manager->SiteByID(r->SiteID);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->SiteName, r->Name);
        EXPECT_NEAR(s->X, xyz[k][0], 1e-4);
    }
    ASSERT_EQ(e->manager->Vectors().Count(), 2);
    ASSERT_EQ(e->manager->Solutions().Count(), 2);
    for (int i = 0; i < 2; ++i) {
        auto* s = static_cast<TQVX_Solution*>(e->manager->Solutions().Items(i));
        ASSERT_NE(s->Vector, nullptr);
        // from the start site to the end site, the components as written
        EXPECT_EQ(s->Vector->Rec1->Name, "SITE1");
        // The order of the solutions is not relied on: the end's name tells which site's position
        // to compare with. A name other than SITE2 is taken for SITE3, and the components must
        // then fit that site.
        const int k = s->Vector->Rec2->Name == "SITE2" ? 2 : 3;
        EXPECT_NEAR(s->dX, xyz[k][0] - xyz[1][0], 1e-4);
        EXPECT_NEAR(s->dZ, xyz[k][2] - xyz[1][2], 1e-4);
        EXPECT_NEAR(s->SX, 0.0012, 1e-9);
        EXPECT_NEAR(s->CXZ, -0.125, 1e-9);
        EXPECT_EQ(s->VectorType, 0);
    }
}

TEST_F(SnapFiles, WestConventionFromTheFirstSite) {
    // The first site lies west of Greenwich and the second east, so the second shows that one
    // convention holds for the whole file.
    const double lons[] = {-70, 10};
    for (int k = 1; k <= 2; ++k) {
        double x, y, z;
        BLHToXYZ(-33.0, lons[k - 1], 100, &kWGS84, x, y, z);
        db().ExecuteBound("INSERT INTO Site (SiteID, SiteName, X, Y, Z, SnapedObjType, SnapID) VALUES (?, ?, ?, ?, ?, 0, 0)",
                          {k, "W" + std::to_string(k), x, y, z});
    }
    // The sites went into the table by plain SQL, so the manager must load them before the export
    // can see them.
    manager->LoadSites();
    const std::vector<std::string> lines = LinesOf(TQVX_SnapFileManager(*manager, '.').StationsText());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "WEST");
    char expected[64];
    // Longitudes count positive to the west here, so -70 degrees is written as 70, which is
    // 1.22173047640 radians.
    std::snprintf(expected, sizeof expected, "*%15.11f*", 70 * std::numbers::pi / 180);
    EXPECT_NE(lines[2].find(expected), std::string::npos) << lines[2];
    // 10 degrees east is 350 degrees west. The value stays in the full circle and is not written
    // as -10.
    std::snprintf(expected, sizeof expected, "*%15.11f*", 350 * std::numbers::pi / 180);
    EXPECT_NE(lines[3].find(expected), std::string::npos) << lines[3];
    // and back: west positive again
    const auto back = ParseSnapStations(TQVX_SnapFileManager(*manager, '.').StationsText());
    ASSERT_EQ(back.size(), 2u);
    EXPECT_NEAR(back[0].Longitude, -70, 1e-9);
    // The reader turns 350 west into -350 and must bring that back to 10, not leave it a full turn
    // away.
    EXPECT_NEAR(back[1].Longitude, 10, 1e-9);
    EXPECT_NEAR(back[0].Latitude, -33, 1e-9);
}

TEST_F(SnapFiles, CommaSeparatorOfTheUserBothWays) {
    AddRecordsets(false);
    AddSolution(VectorOf(1, 2));
    manager->LoadSolutions();
    TQVX_SnapFileManager(*manager, ',').Export(out.string());
    const std::string stations = ReadAll(out / "Station.dat"), vectors = ReadAll(out / "Vector.dat");
    EXPECT_NE(stations.find("  0,83775804096*"), std::string::npos) << stations;
    EXPECT_NE(vectors.find("   0,001200000"), std::string::npos) << vectors;
    const std::vector<std::string> vectorLines = LinesOf(vectors);
    ASSERT_EQ(vectorLines.size(), 3u);
    // The search starts at 31 because "*SITE2*SITE1*" takes 13 characters and the two fixed "
    // 0.000*" columns 9 each. Those columns keep their point whatever separator is chosen.
    EXPECT_EQ(vectorLines[1].find('.', 31), std::string::npos) << "components after the fixed columns";
    EXPECT_EQ(vectorLines[2].find('.'), std::string::npos);
    auto e = EmptyProject();
    // The reader gets the same separator as the writer, since the files do not say which one they
    // use.
    ASSERT_TRUE(TQVX_SnapFileManager(*e->manager, ',').Import(out.string()));
    EXPECT_EQ(e->manager->Sites().Count(), 3);
    ASSERT_EQ(e->manager->Solutions().Count(), 1);
    EXPECT_NEAR(static_cast<TQVX_Solution*>(e->manager->Solutions().Items(0))->SX, 0.0012, 1e-9);
}

TEST_F(SnapFiles, VectorsAreOrientedByTheirComponents) {
    // Q lies 0.005 degrees north, 0.006 degrees east and 20 m above P, so P minus Q and Q minus P
    // are far apart and the direction is beyond doubt.
    const std::string stations =
        ":::\r\nEAST\r\n*000000*3*P*  0.83775804096*     1.000*  0.19198621772*     1.000*  500.0000*     1.000*\r\n"
        "*000000*3*Q*  0.83784530742*     1.000*  0.19209093746*     1.000*  520.0000*     1.000*\r\n"
        "*short*line*\r\n";
    const auto parsed = ParseSnapStations(stations);
    ASSERT_EQ(parsed.size(), 2u) << "a line of fewer than nine parts is skipped";
    double p[3], q[3];
    BLHToXYZ(parsed[0].Latitude, parsed[0].Longitude, parsed[0].Height, &kWGS84, p[0], p[1], p[2]);
    BLHToXYZ(parsed[1].Latitude, parsed[1].Longitude, parsed[1].Height, &kWGS84, q[0], q[1], q[2]);
    const struct {
        double sign;
        const char* from;
        const char* to;
    } cases[] = {{1, "Q", "P"}, {-1, "P", "Q"}};
    for (const auto& c : cases) {
        // The project of the round before was released at the end of the loop body, and its file
        // must go before the same path is used again.
        fs::remove_all(dir_ / "Empty.wqa");
        auto e = EmptyProject();
        char line[256];
        std::snprintf(line, sizeof line, "*P*Q*   0.000*   0.000*%12.4f*%12.4f*%12.4f*\r\n", c.sign * (p[0] - q[0]),
                      c.sign * (p[1] - q[1]), c.sign * (p[2] - q[2]));
        WriteFile("Station.dat", stations);
        // The accuracies are parted by single runs of blanks here, not set in the exporter's
        // columns, and must be read all the same.
        WriteFile("Vector.dat", std::string(":::\r\n") + line + "   0.001   0.002   0.003   0.1   0.2   0.3\r\n");
        ASSERT_TRUE(TQVX_SnapFileManager(*e->manager, '.').Import(out.string()));
        ASSERT_EQ(e->manager->Solutions().Count(), 1);
        auto* s = static_cast<TQVX_Solution*>(e->manager->Solutions().Items(0));
        EXPECT_EQ(s->Vector->Rec1->Name, c.from);
        EXPECT_EQ(s->Vector->Rec2->Name, c.to);
        EXPECT_NEAR(s->dX, c.sign * (p[0] - q[0]), 1e-4) << "stored as written";
        EXPECT_NEAR(s->CYZ, 0.3, 1e-7);
    }
}

TEST_F(SnapFiles, BadFilesLeaveTheProjectAsItWas) {
    const std::string station =
        ":::\r\nEAST\r\n*000000*3*A*  0.83775804096*     1.000*  0.19198621772*     1.000*  500.0000*     1.000*\r\n";
    const std::string vector =
        ":::\r\n*A*B*   0.000*   0.000*      1.0000*      2.0000*      3.0000*\r\n   0.001   0.002   0.003   0.1   0.2   0.3\r\n";
    // Line numbers in the messages start at 1 and include the headings. Fields also start at 1,
    // after the leading star: in "*0*3*A*0.8*1*0.1*1**1*" the empty text between two stars is
    // field 8. In the last three cases B is no known station, yet the error in the numbers is what
    // must be reported.
    const struct {
        const char* what;
        std::string station, vector;
        bool missing;
        std::string error;
    } cases[] = {
        {"no Vector.dat", station, "", true, ""},
        {"latitude", ":::\r\nEAST\r\n*000000*3*A*  0.8x*     1.000*  0.1*     1.000*  500.0000*     1.000*\r\n", vector, false,
         "Station.dat line 3, field 4: '0.8x' is not a number"},
        {"height", ":::\r\nEAST\r\n*0*3*A*0.8*1*0.1*1**1*\r\n", vector, false, "Station.dat line 3, field 8: '' is not a number"},
        {"component", station, ":::\r\n*A*B*0*0*1*two*3*\r\n1 2 3 4 5 6\r\n", false,
         "Vector.dat line 2, field 6: 'two' is not a number"},
        {"accuracy", station, ":::\r\n*A*B*0*0*1*2*3*\r\n1 2 3 4 5 x\r\n", false,
         "Vector.dat line 3, field 6: 'x' is not a number"},
        {"too few accuracies", station, ":::\r\n*A*B*0*0*1*2*3*\r\n1 2 3\r\n", false,
         "Vector.dat line 3: six accuracy values expected"},
    };
    for (const auto& c : cases) {
        // The cases share one folder, so a file left by the case before could hide that Vector.dat
        // is missing.
        fs::remove(out / "Station.dat");
        fs::remove(out / "Vector.dat");
        WriteFile("Station.dat", c.station);
        if (!c.missing) WriteFile("Vector.dat", c.vector);
        TQVX_SnapFileManager importer(*manager, '.');
        if (c.missing) {
            // A missing file is an ordinary false with its path in MissingFile; a file that cannot
            // be read as numbers throws.
            EXPECT_FALSE(importer.Import(out.string())) << c.what;
            EXPECT_EQ(importer.MissingFile, (out / "Vector.dat").string());
        } else {
            try {
                importer.Import(out.string());
                // Reached only when the import did not throw, whatever it returned.
                ADD_FAILURE() << c.what << ": no error";
            } catch (const ExceptionQVX& e) {
                EXPECT_EQ(std::string(e.what()), c.error) << c.what;
            }
        }
        // Several cases have a good Station.dat and a bad Vector.dat, so zero sites here means
        // that an error in the second file leaves nothing of the first behind.
        EXPECT_EQ(Count(db(), "SELECT COUNT(*) FROM Site"), 0) << c.what;
        EXPECT_EQ(Count(db(), "SELECT COUNT(*) FROM Recordset"), 0) << c.what;
    }
}

TEST_F(SnapFiles, AVectorOfAnUnknownRecordSetIsReportedAndSkipped) {
    WriteFile("Station.dat",
              ":::\r\nEAST\r\n*000000*3*A*  0.83775804096*     1.000*  0.19198621772*     1.000*  500.0000*     1.000*\r\n"
              "*000000*3*B*  0.83784530742*     1.000*  0.19209093746*     1.000*  520.0000*     1.000*\r\n");
    WriteFile("Vector.dat",
              ":::\r\n*A*Nowhere*0*0*1*2*3*\r\n1 2 3 4 5 6\r\n*B*A*0*0*1*2*3*\r\n1 2 3 4 5 6\r\n*B*A*0*0*1*2*3*\r\n");
    TQVX_SnapFileManager importer(*manager, '.');
    ASSERT_TRUE(importer.Import(out.string()));
    // One note only: the unknown name is reported with its line number, while the unpaired last
    // line adds no note. Neither makes the import fail or holds back the good vector between them.
    ASSERT_EQ(importer.Notes.size(), 1u);
    EXPECT_NE(importer.Notes[0].find("line 2"), std::string::npos) << importer.Notes[0];
    EXPECT_NE(importer.Notes[0].find("Nowhere"), std::string::npos);
    EXPECT_EQ(manager->Solutions().Count(), 1) << "the last unpaired line is ignored";
}

}  // namespace
}  // namespace qvx
