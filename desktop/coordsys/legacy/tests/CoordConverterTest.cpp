#include "coordsys/legacy/CoordConverterNew.h"

#include "LegacyTestSupport.h"
#include "NADWriter.h"
#include "NTv2Writer.h"

#include "core/ProgramDatabase.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

namespace qvx {
namespace {

namespace fs = std::filesystem;

class CoordConverterTest : public test::LegacyFixture {
protected:
    void SetUp() override {
        LegacyFixture::SetUp();
        fs::create_directories(dir_ / "NADCON");
        fs::create_directories(dir_ / "Grids");
    }
    std::unique_ptr<TQVX_CoordConverterNew> Make() {
        return std::make_unique<TQVX_CoordConverterNew>(param_.get(), (dir_ / "NADCON").string(), (dir_ / "Grids").string());
    }
    TQVX_CoordSys System(int id) {
        TQVX_CoordSys cs(param_.get());
        cs.Load(id);
        return cs;
    }
    TQVX_Datum Datum(int id) {
        TQVX_Datum d(param_.get());
        d.Load(id);
        return d;
    }
    // A Gauss-Kruger zone of 39 degrees on the seven-parameter datum 5004 (Krassovsky).
    int AddGaussKruger() {
        param_->Execute(
            "INSERT INTO CoordSys (ID, CatID, Name, Visible, UserDefined, ProjectionID, RegionID, UnitID, L0, LAT0, "
            "ScaleFactor, FalseEasting, FalseNorthing, Local) VALUES (10000, 27, 'GK 7', True, True, 8, 5004, 7, 39, 0, "
            "1, 7500000, 0, False)");
        return 10000;
    }
};

TEST_F(CoordConverterTest, SameDatumProjectionEqualsCs2cs) {
    auto c = Make();
    TQVX_CoordSys tm = System(383);
    tm.L0 = 9;
    c->SetSystems(tm, Datum(104));
    ASSERT_TRUE(c->LastError.empty()) << c->LastError;
    EXPECT_TRUE(c->SameDatum());
    double e, n, h;
    // echo "9.5 48.25 321" | cs2cs -f %.6f +proj=latlong +ellps=WGS84 +to <the row's PROJ.4 text>
    ASSERT_TRUE(c->Inverse(9.5, 48.25, 321, e, n, h)) << c->LastError;
    EXPECT_NEAR(e, 537117.141935, 1e-3);
    EXPECT_NEAR(n, 5344208.122025, 1e-3);
    EXPECT_EQ(h, 321);
    double lon, lat, z;
    ASSERT_TRUE(c->Forward(e, n, h, lon, lat, z));
    EXPECT_NEAR(lon, 9.5, 1e-9);
    EXPECT_NEAR(lat, 48.25, 1e-9);
    EXPECT_EQ(z, 321);
    // In feet the height comes out in feet too (same cs2cs with +units=ft).
    tm.UnitID = 3;
    tm.UnitName = "ft";
    tm.FalseEasting = 500000 / 0.3048;
    c->SetSystems(tm, Datum(104));
    ASSERT_TRUE(c->Inverse(9.5, 48.25, 321, e, n, h));
    EXPECT_NEAR(e, 1762195.347557, 1e-3);
    EXPECT_NEAR(n, 17533491.213991, 1e-3);
    EXPECT_NEAR(h, 321 / 0.3048, 1e-9);
    // A geographic source on the target datum gives its input back.
    c->SetSystems(System(118), Datum(104));
    ASSERT_TRUE(c->Forward(12.25, -33.5, 7, lon, lat, z));
    EXPECT_NEAR(lon, 12.25, 1e-12);
    EXPECT_NEAR(lat, -33.5, 1e-12);
    EXPECT_EQ(z, 7);
}

TEST_F(CoordConverterTest, SevenParameterGaussKrugerToWgs84) {
    auto c = Make();
    c->SetSystems(System(AddGaussKruger()), Datum(104));
    ASSERT_FALSE(c->SameDatum());
    double lon, lat, h;
    // cct -d 10 +proj=pipeline +step +inv +proj=tmerc +ellps=krass +lon_0=39 +lat_0=0
    //   +x_0=7500000 +y_0=0 +k=1 +step +proj=cart +ellps=krass +step +proj=helmert +exact
    //   +convention=coordinate_frame +x=23.57 +y=-140.95 +z=-79.8 +rx=0 +ry=-0.35 +rz=-0.79
    //   +s=-0.22 +step +inv +proj=cart +ellps=WGS84
    ASSERT_TRUE(c->Forward(7412088.835660, 6181724.275974, 150, lon, lat, h)) << c->LastError;
    EXPECT_NEAR(lon, 37.5981255572, 1e-9);
    EXPECT_NEAR(lat, 55.7500422658, 1e-9);
    EXPECT_NEAR(h, 154.5669525377, 1e-3);
    double e, n, z;
    ASSERT_TRUE(c->Inverse(lon, lat, h, e, n, z));
    EXPECT_NEAR(e, 7412088.835660, 1e-3);
    EXPECT_NEAR(n, 6181724.275974, 1e-3);
    EXPECT_NEAR(z, 150, 1e-3);
}

// The converter keeps its datums' ellipsoid constants between points: set
// to other systems, and back, it answers bit for bit as a new one does.
TEST_F(CoordConverterTest, ReusedConverterAnswersAsANewOne) {
    test::WritePair(dir_ / "NADCON" / "conus");
    const int gk = AddGaussKruger();
    struct Step {
        int system;
        double x, y, z;
    };
    // Gauss-Kruger on Krassovsky, NAD 27 on Clarke 1866 outside the grid
    // (its seven parameters), and Gauss-Kruger again.
    const Step steps[] = {{gk, 7412088.835660, 6181724.275974, 150}, {1500, -120.5, 38.25, 10}, {gk, 7300000, 6000000, 0}};
    auto reused = Make();
    for (const Step& s : steps) {
        reused->SetSystems(System(s.system), Datum(104));
        auto fresh = Make();
        fresh->SetSystems(System(s.system), Datum(104));
        double a[3], b[3];
        ASSERT_TRUE(reused->Forward(s.x, s.y, s.z, a[0], a[1], a[2])) << reused->LastError;
        ASSERT_TRUE(fresh->Forward(s.x, s.y, s.z, b[0], b[1], b[2])) << fresh->LastError;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], b[i]) << s.system << ' ' << i;
        ASSERT_TRUE(reused->Inverse(a[0], a[1], a[2], a[0], a[1], a[2]));
        ASSERT_TRUE(fresh->Inverse(b[0], b[1], b[2], b[0], b[1], b[2]));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], b[i]) << s.system << " back " << i;
    }
}

TEST_F(CoordConverterTest, Nad27ThroughNadconOrSevenParameters) {
    test::WritePair(dir_ / "NADCON" / "conus");
    auto c = Make();
    c->SetSystems(System(1500), Datum(104));
    double lon, lat, h;
    // Inside the test grid: the NADCON shift, then NAD 83 (zero parameters) to WGS 84.
    ASSERT_TRUE(c->Forward(-99.75, 35.25, 10, lon, lat, h));
    EXPECT_NEAR(lat, 35.25 + 0.74 / 3600, 1e-8);
    EXPECT_NEAR(lon, -99.75 + 1.02 / 3600, 1e-8);
    double blon, blat, bh;
    TQVX_Datum wgs = Datum(104);
    // And back into NAD 27 by the iterated inverse.
    TQVX_CoordSys nad27 = System(1500);
    c->SetSystems(nad27, wgs);
    ASSERT_TRUE(c->Inverse(lon, lat, h, blon, blat, bh));
    EXPECT_NEAR(blon, -99.75, 1e-8);
    EXPECT_NEAR(blat, 35.25, 1e-8);
    // Outside every area: the datum's seven parameters (EPSG 1173), as
    // cct +proj=pipeline +step +proj=cart +ellps=clrk66 +step +proj=helmert
    //   +x=-8 +y=160 +z=176 +step +inv +proj=cart +ellps=WGS84
    ASSERT_TRUE(c->Forward(-120.5, 38.25, 10, lon, lat, h)) << c->LastError;
    EXPECT_NEAR(lon, -120.5010064629, 1e-9);
    EXPECT_NEAR(lat, 38.2499089460, 1e-9);
    EXPECT_NEAR(h, -7.7117953114, 1e-3);
}

TEST_F(CoordConverterTest, HarnNeedsItsGridAndFailsWithout) {
    auto c = Make();
    c->SetSystems(System(1513), Datum(74));  // NAD 83 (HARN) geographic to NAD 83
    double lon, lat, h;
    EXPECT_FALSE(c->Forward(-99.5, 35.5, 0, lon, lat, h));
    EXPECT_NE(c->LastError.find("NTv2"), std::string::npos) << c->LastError;
    const auto shift = [](double, double, float& a, float& b) {
        a = 0.5f;
        b = -0.25f;
    };
    test::WriteBytes(
        (dir_ / "Grids" / "harn.gsb").string(),
        test::MakeNTv2("HARN", "NAD83", {{"US", "", 30 * 3600.0, 40 * 3600.0, 90 * 3600.0, 110 * 3600.0, 1800, 1800, shift}}));
    ASSERT_TRUE(c->Forward(-99.5, 35.5, 0, lon, lat, h)) << c->LastError;
    // HARN to NAD 83 by the grid; the datum rows then cancel out to NAD 83.
    EXPECT_NEAR(lat, 35.5 + 0.5 / 3600, 1e-8);
    EXPECT_NEAR(lon, -99.5 + 0.25 / 3600, 1e-8);
    // Outside the grid: false rather than an unshifted point.
    EXPECT_FALSE(c->Forward(-60, 35.5, 0, lon, lat, h));
}

TEST_F(CoordConverterTest, CategoriesWithoutTheirGridsFail) {
    auto c = Make();
    TQVX_CoordSys cs = System(383);
    cs.CatID = 69;  // Greek grids
    c->SetSystems(cs, Datum(104));
    double x, y, z;
    EXPECT_FALSE(c->Forward(500000, 500000, 0, x, y, z));
    EXPECT_FALSE(c->LastError.empty());
    // A projection type without a PROJ form on the same datum has nothing to run.
    cs = System(383);
    cs.ProjectionID = 18;
    c->SetSystems(cs, Datum(104));
    EXPECT_FALSE(c->Forward(500000, 500000, 0, x, y, z));
}

TEST_F(CoordConverterTest, RomanianSystemsTakeTheirOwnRoad) {
    // Zero corrections and anomaly: the road is then Stereo 1970 and the similarity alone.
    const auto write = [&](const std::string& name, int components, double minE, double maxE, double minN, double maxN,
                           double step) {
        std::vector<double> v = {minE, maxE, minN, maxN, step, step};
        const int n = (static_cast<int>((maxE - minE) / step) + 1) * (static_cast<int>((maxN - minN) / step) + 1);
        v.resize(v.size() + static_cast<size_t>(n * components), 0.0);
        std::ofstream(dir_ / "NADCON" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * 8));
    };
    write("ETRS89_Stereo30_2DJ.RGD", 2, 100000, 900000, 100000, 900000, 10000);
    write("EGG97_QGRJ.RGD", 1, 20, 30, 43, 49, 0.5);
    auto c = Make();
    TQVX_CoordSys cs = System(118);
    cs.CatID = 67;
    c->SetSystems(cs, Datum(104));
    double e, n, h;
    ASSERT_TRUE(c->Inverse(26.1, 45.2, 150, e, n, h)) << c->LastError;
    // cs2cs sterea (see the Romanian tests) and the first variant's similarity.
    const double l = 1 + 13.97707176e-6, th = -1006.26886396 * M_PI / 648000;
    const double e0 = 586410.437839, n0 = 411698.661335;
    EXPECT_NEAR(e, l * (e0 * std::cos(th) - n0 * std::sin(th)) - 32701.361, 1e-3);
    EXPECT_NEAR(n, l * (e0 * std::sin(th) + n0 * std::cos(th)) + 13962.1632, 1e-3);
    EXPECT_NEAR(h, 150, 1e-9);
    double lon, lat, z;
    ASSERT_TRUE(c->Forward(e, n, h, lon, lat, z)) << c->LastError;
    EXPECT_NEAR(lon, 26.1, 1e-9);
    EXPECT_NEAR(lat, 45.2, 1e-9);
    // Outside the grid the conversion fails instead of giving zeros.
    EXPECT_FALSE(c->Forward(100500, 500000, 0, lon, lat, z));
    EXPECT_EQ(c->LastError, "OutSide Border");
}

TEST_F(CoordConverterTest, ObliqueStereographicCategory) {
    auto c = Make();
    TQVX_CoordSys cs = System(1276);
    cs.CatID = 21;
    cs.ProjectionID = 31;  // no PROJ form: the program's own projection does it
    cs.RegionID = 74;
    cs.Datum() = Datum(74);
    c->SetSystems(cs, Datum(104));
    double e, n, z;
    // echo "37.5 56.2" | cs2cs +proj=latlong +ellps=GRS80 +to +proj=sterea +lat_0=55 +lon_0=36 +k=1
    //   +x_0=500000 +y_0=0 +ellps=GRS80 (NAD 83 and WGS 84 differ by zero parameters)
    ASSERT_TRUE(c->Inverse(37.5, 56.2, 0, e, n, z)) << c->LastError;
    EXPECT_NEAR(e, 593109.912, 2e-3);
    EXPECT_NEAR(n, 134612.068, 2e-3);
    double lon, lat, h;
    ASSERT_TRUE(c->Forward(e, n, z, lon, lat, h)) << c->LastError;
    EXPECT_NEAR(lon, 37.5, 1e-9);
    EXPECT_NEAR(lat, 56.2, 1e-9);
}

TEST_F(CoordConverterTest, LocalPlaneStepIsItsOwnInverse) {
    param_->Execute(
        "INSERT INTO Datum (DatumID, DatumName, ShiftX, ShiftY, ShiftZ, RotateX, RotateY, RotateZ, ScaleAdjust, "
        "EllipsoidID, Visible, UserDefined) VALUES (10001, 'local', 120.5, -40.25, 3.5, 2, -3, 120, 15, 28, True, True)");
    param_->Execute("UPDATE CoordSys SET LocalDatumID = 10001, Local = True WHERE ID = 744");
    TQVX_CoordSys cs = System(744);
    ASSERT_NE(cs.LocalDatum(), nullptr);
    double x = 1234.5, y = -987.25, z = 44;
    LocalToPlane(cs, x, y, z);
    EXPECT_GT(std::fabs(x - 1234.5), 1);
    PlaneToLocal(cs, x, y, z);
    EXPECT_NEAR(x, 1234.5, 1e-9);
    EXPECT_NEAR(y, -987.25, 1e-9);
    EXPECT_NEAR(z, 44, 1e-9);
}

}  // namespace
}  // namespace qvx

#include "coordsys/legacy/LegacyDisplay.h"

namespace qvx {
namespace {

TEST_F(CoordConverterTest, ProjectDisplaySystemOfALegacyRow) {
    InstallLegacyDisplay();
    TQVX_ProjectProperties props(nullptr, param_.get());
    TQVX_CoordSys tm = System(383);
    param_->Execute("UPDATE CoordSys SET L0 = 9 WHERE ID = 383");
    props.SetDisplayCoordSys(383);
    ASSERT_NE(props.LegacyDisplay, nullptr);
    EXPECT_EQ(props.DisplayCoordKind(), 2);
    // echo "9.5 48.25 321" | cct +proj=cart +ellps=WGS84, and cs2cs into the row's TM as above.
    const Vec3 v = props.LegacyDisplay->FromXYZ(4196874.996718, 702316.011939, 4735671.304945);
    EXPECT_NEAR(v[0], 5344208.122025, 1e-3);
    EXPECT_NEAR(v[1], 537117.141935, 1e-3);
    EXPECT_NEAR(props.DisplayHeight(4196874.996718, 702316.011939, 4735671.304945), 321, 1e-3);
    EXPECT_EQ(props.DisplayHeight(0, 0, 0), 0);
    std::string first, second, height;
    props.FormatDisplayCoordinates(first, second, " ", false, height, 4196874.996718, 702316.011939, 4735671.304945);
    EXPECT_EQ(height, "321.0000");
    // A geographic row on another datum: NAD 27 by its seven parameters, as cct gave above.
    props.SetDisplayCoordSys(1500);
    EXPECT_EQ(props.DisplayCoordKind(), 1);
    double x, y, z;
    // echo "-120.5010064629 38.2499089460 -7.7117953114" | cct -d 6 +proj=cart +ellps=WGS84
    TQVX_Datum wgs = Datum(104);
    const Vec3 p = wgs.GeodeticRadToXYZ({38.2499089460 * M_PI / 180, -120.5010064629 * M_PI / 180, -7.7117953114});
    x = p[0], y = p[1], z = p[2];
    const Vec3 g = props.LegacyDisplay->FromXYZ(x, y, z);
    EXPECT_NEAR(g[0], 38.25, 1e-8);
    EXPECT_NEAR(g[1], -120.5, 1e-8);
    EXPECT_NEAR(g[2], 10, 1e-3);
    // Without a user datum the user conversions leave points alone; with one they shift.
    props.UserToMapXYZ(x, y, z);
    EXPECT_EQ(x, p[0]);
    props.UserDatumID = 62;
    props.SetDisplayCoordSys(118);
    props.UserToMapXYZ(x, y, z);
    EXPECT_NEAR(x, p[0] - 8, 1e-6);
    props.MapToUserXYZ(x, y, z);
    EXPECT_NEAR(x, p[0], 1e-6);
    SetLegacyDisplayFactory(nullptr);
}

}  // namespace
}  // namespace qvx
