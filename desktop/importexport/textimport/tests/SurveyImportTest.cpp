/*
 * Checks the import of survey points from text files into a map of the project, through both the
 * database tables and the loaded model. Each test writes a file, maps its columns to roles with
 * Kind8, runs ImportSurveyFiles and then counts or reads rows by SQL. The fixture supplies the UTM
 * zone 33N system in which the coordinates are given and a model built on the same project, so one
 * import can be checked from both sides.
 */
#include "importexport/SurveyImport.h"
#include "importexport/TextImport.h"

#include "CoordSysTestSupport.h"

#include "core/ProgramRecordset.h"
#include "maps/FieldObjects.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

namespace qvx {
namespace {

class SurveyImport : public test::CoordSysFixture {
protected:
    // The base fixture goes first because the model is built on its project. The model holds a
    // plain pointer to that project, so TearDown destroys it before the base fixture cleans up.
    void SetUp() override {
        test::CoordSysFixture::SetUp();
        utm_ = std::make_unique<TQVX_YQVCoordSys>();
        utm_->AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_33N", "", "", "");
        model_ = std::make_unique<TQMV_YQV>(project_.get());
        model_->Load();
        saved_ = SetImportLogViewer([](const std::string&) { return true; });
    }
    void TearDown() override {
        SetImportLogViewer(saved_);
        model_.reset();
        utm_.reset();
        test::CoordSysFixture::TearDown();
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static TQVX_CoordTemplate Kind8(std::initializer_list<uint8_t> roles) {
        TQVX_CoordTemplate t;
        t.TemplateType = 8;
        t.Separator = ";";
        int k = 0;
        for (uint8_t r : roles) t.Fields.push_back({++k, r, 0, {}});
        return t;
    }
    // Reads the first column of the first row without testing for an empty result, so it suits
    // queries that always return a row, such as Count(*).
    int Count(const std::string& sql) {
        auto rs = project_->OpenRecordset(sql);
        dao::Variant v;
        rs->GetVal(0, v);
        return v.AsInt32();
    }
    std::unique_ptr<TQVX_YQVCoordSys> utm_;
    std::unique_ptr<TQMV_YQV> model_;
    TImportLogViewer saved_;
};

TEST_F(SurveyImport, PointsWithSharedBaseAntennaAndCodesIntoTheMapOfTheFile) {
    // name; N; E; H; base N, E, H; comment; code; number code; antenna type, height type, height; audio; layer
    const std::string file = Write("site.a.txt",
                                   "P1;5000000;500000;100;5001000;501000;90;first;K1;7;TRM57971.00;SLANT;1.5;p1.wav;Fence\n"
                                   "P2;5000010;500010;101;5001000;501000;90;;;;TRM57971.00;Vertical;2;;\n"
                                   "P3;xx;500020;101;5001000;501000;90;;;;;;;;\n"
                                   "P4;5000030;500030;102;yy;501000;90;;;;;;;;\n");
    const TQVX_CoordTemplate t = Kind8({1, 2, 3, 4, 38, 39, 40, 15, 28, 32, 35, 36, 37, 34, 33});
    const TSurveyImportResult r = ImportSurveyFiles({file}, utm_.get(), &t, model_.get(), nullptr);
    EXPECT_TRUE(r.Complete);
    // The map name ends at the first dot of the file name: "site.a.txt" gives "site", not
    // "site.a".
    EXPECT_EQ(r.MapName, "site");
    // P3 is left out because its own northing does not read. P4 is kept although its base northing
    // does not read, and it is the one point with SiteBaseID 0 below.
    EXPECT_EQ(r.Added, 3);
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraMap WHERE MapName = 'site'"), 1);
    // Bases within 9e-9 of each other share one row; a base that does not read gives none.
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraBaseCoord"), 1);
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraPoint WHERE SiteBaseID = 0"), 1);
    // The base shared by P1 and P2 also becomes one reference point, not one for each point that
    // uses it.
    EXPECT_EQ(Count("SELECT Count(*) FROM ReferencePoint RP JOIN ReferenceGroup G ON G.GroupID = RP.GroupID WHERE "
                    "G.GroupName = 'YQV'"),
              1);
    auto rs = project_->OpenRecordset("SELECT PointName, Code, CodeNum, Comment FROM AldoraPoint ORDER BY PointID");
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->GetString("PointName"), "P1");
    EXPECT_EQ(rs->GetString("Code"), "K1");  // role 28 is the code, 32 its number
    EXPECT_EQ(rs->GetInteger("CodeNum"), 7);
    EXPECT_EQ(rs->GetString("Comment"), "first");
    // Ordered by PointID, so the first row is P1 with SLANT and the second is P2 with Vertical;
    // AntS is true for the vertical height.
    rs = project_->OpenRecordset(
        "SELECT P.PointName, E.AntID, E.AntH, E.AntS FROM AldoraError E JOIN AldoraCoord C ON C.CoordID = E.CoordID "
        "JOIN AldoraPoint P ON P.PointID = C.PointID ORDER BY P.PointID");
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->GetString("AntID"), "TRM57971.00");
    EXPECT_DOUBLE_EQ(rs->GetDouble("AntH"), 1.5);
    EXPECT_FALSE(rs->GetBoolean("AntS"));  // slant
    rs->MoveNext();
    ASSERT_FALSE(rs->Eof());
    EXPECT_TRUE(rs->GetBoolean("AntS"));
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraResources WHERE Type = 10 AND Name = 'p1.wav'"), 1);
    EXPECT_EQ(Count("SELECT Count(*) FROM Layers WHERE LayerName = 'Fence'"), 1);
    // The point's coordinate is stored relative to its base; the model holds it whole.
    // cs2cs -f %.4f EPSG:32633 EPSG:4978 <<< "500000 5000000 100" (PROJ 9.1.1)
    const auto* p1 = dynamic_cast<const TQMV_YQVPoint*>(model_->FindPoint(1));
    // The cast gives null for a missing point or one of another type, so this stops the test
    // before Coord is read.
    ASSERT_TRUE(p1 && p1->Coord);
    // The expected values are geocentric metres. The cs2cs input above has easting first, while
    // the template reads northing first; swapped columns would fail here.
    EXPECT_NEAR(p1->Coord->X, 4352060.4783, 1e-3);
    EXPECT_NEAR(p1->Coord->Z, 4499463.8527, 1e-3);

    // A second import goes into the same map.
    ImportSurveyFiles({file}, utm_.get(), &t, model_.get(), nullptr);
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraMap WHERE MapName = 'site'"), 1);
    // Three points from each run: unlike the reference point import, this one does not skip names
    // that already exist.
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraPoint"), 6);
}

// Without roles 38, 39 and 40 there is no base to store, so both points get SiteBaseID 0 and no
// reference point appears. Without the antenna columns no AldoraError row is written either.
TEST_F(SurveyImport, NoBaseColumnsGiveNoBaseAndNoReferencePoint) {
    const std::string file = Write("plain.txt", "A;5000000;500000;100\nB;5000010;500010;100\n");
    const TQVX_CoordTemplate t = Kind8({1, 2, 3, 4});
    EXPECT_EQ(ImportSurveyFiles({file}, utm_.get(), &t, model_.get(), nullptr).Added, 2);
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraBaseCoord"), 0);
    EXPECT_EQ(Count("SELECT Count(*) FROM ReferencePoint"), 0);
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraPoint WHERE SiteBaseID = 0"), 2);
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraError"), 0);
}

}  // namespace
}  // namespace qvx
