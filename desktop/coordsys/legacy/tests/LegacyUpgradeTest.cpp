// A version-94 project upgraded with the legacy passes installed: its legacy
// systems get project rows and its reference points their systems and
// coordinates.
#include "coordsys/legacy/LegacyDefinitions.h"

#include "CoordSysTestSupport.h"
#include "ProjectTestSupport.h"

#include "coordsys/QcsFiles.h"
#include "core/VersionControl.h"

namespace qvx {
namespace {

class LegacyUpgrade : public test::CoordSysFixture {};

TEST_F(LegacyUpgrade, Version94ProjectGetsReferencePointSystemsAndCoordinates) {
    testsupport::TakeBackTo(project_->Database(), 94);
    testsupport::SetVersion(project_->Database(), 94);
    ASSERT_FALSE(project_->FieldExists("ReferencePoint", "EX"));
    project_->Execute(
        "INSERT INTO CoordSys (ID, CatID, Name, Visible, UserDefined, ProjectionID, RegionID, UnitID, L0, LAT0, "
        "ScaleFactor, FalseEasting, FalseNorthing, Local) VALUES (10001, 61, 'UTM Zone 32 (WGS 84)', True, True, 8, "
        "104, 7, 9, 0, 0.9996, 500000, 0, False)");
    // (48.25 N, 9.5 E, 321 m) and (31.25 N, 87.5 W, 12 m) as cct +proj=cart +ellps=WGS84 gives them.
    project_->Execute(
        "INSERT INTO ReferencePoint (PointID, Name, X, Y, Z, CoordSysID, DatumID) VALUES "
        "(1, 'utm', 4196874.996718, 702316.011939, 4735671.304945, 10001, 104)");
    project_->Execute(
        "INSERT INTO ReferencePoint (PointID, Name, X, Y, Z, CoordSysID, DatumID) VALUES "
        "(2, 'no system', 238060.389937, -5452479.357483, 3289627.402427, 0, 4242)");
    InstallLegacyUpgradeServices();
    Services().ProjectDatabase = nullptr;  // the passes bring the project being upgraded
    TQVX_VersionControl vc(project_.get(), param_.get());
    for (int k = 95; k <= static_cast<int>(vc.Steps.size()); ++k) {
        project_->BeginTrans();
        vc.Steps.at(static_cast<size_t>(k - 1))(vc);
        project_->CommitTrans();
    }
    UpgradeServices() = TQVX_UpgradeServices{};
    const auto read = [&](int id, const char* column) {
        dao::Variant v;
        project_->QueryValueBound(std::string("SELECT ") + column + " FROM ReferencePoint WHERE PointID = ?", {id}, 0, v);
        return v;
    };
    const CoordSysXml utm = ReadCoordSysXml(read(1, "CoordSysDatum").AsString());
    EXPECT_EQ(utm.Kind, "GRID");
    EXPECT_EQ(utm.Name, "WGS 84(WGS84) / UTM Zone 32 (WGS 84)");
    // echo "9.5 48.25 321" | cs2cs -f %.6f +proj=latlong +ellps=WGS84 +to +proj=utm +zone=32 +ellps=WGS84
    //   → 537117.141935 5344208.122025 321: northing, easting, height.
    EXPECT_NEAR(read(1, "EX").AsDouble(), 5344208.122025, 1e-3);
    EXPECT_NEAR(read(1, "EY").AsDouble(), 537117.141935, 1e-3);
    EXPECT_NEAR(read(1, "EZ").AsDouble(), 321, 1e-3);
    const CoordSysXml none = ReadCoordSysXml(read(2, "CoordSysDatum").AsString());
    EXPECT_EQ(none.Name, "WGS 84");
    EXPECT_EQ(none.Kind, "GEODETIC");
    // The legacy row has its project row, found again by a second pass.
    const int id = FindCoordSysByDatum(10001, *project_, true, "");
    dao::Variant count;
    project_->QueryValue("SELECT Count(*) FROM AldoraCoordSys", {}, 0, count);
    const int rows = count.AsInt32();
    Services().ProjectDatabase = [this] { return project_.get(); };
    EXPECT_EQ(FindCoordSysByDatum(10001, *project_, true, ""), id);
    project_->QueryValue("SELECT Count(*) FROM AldoraCoordSys", {}, 0, count);
    EXPECT_EQ(count.AsInt32(), rows);
}

}  // namespace
}  // namespace qvx
