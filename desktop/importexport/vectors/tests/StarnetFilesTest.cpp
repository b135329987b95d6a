// STAR NET vector and station files: the number forms, the name cleaning,
// a hand-checked vector file, and jobs built from a project's solutions.
#include "VectorExportFixture.h"

#include "importexport/StarnetFiles.h"
#include "importexport/VectorExportSupport.h"

#include "coordsys/CoordinateSystemDB.h"
#include "coordsys/DefinitionText.h"
#include "coordsys/legacy/LegacyDefinitions.h"
#include "core/Exceptions.h"
#include "core/Params.h"

#include <gtest/gtest.h>

#include <numbers>
#include <sstream>

namespace qvx {
namespace {

namespace fs = std::filesystem;

using vectortest::ReadAll;

std::string B(int n) { return std::string(static_cast<size_t>(n), ' '); }

TEST(StarnetFormat, NumbersAndAngles) {
    const struct {
        int width;
        double value;
        std::string text;
    } numbers[] = {
        {13, 1234.5, B(7) + "1234.5"},
        {16, 0.1, B(13) + "0.1"},
        {16, 0.00005, B(12) + "5E-5"},
        {16, 0.0001, B(10) + "0.0001"},
        {13, 0, B(12) + "0"},
        {16, 0.000012345, B(7) + "1.2345E-5"},
        {13, -0.1, B(9) + "-0.1"},
        {13, 12345678901.0, B(2) + "12345678901"},
        {13, 123456789012.0, "1.2345678901E11"},
        {13, 1.0 / 3.0, "0.33333333333"},
        {4, 123.0, "1.2E2"},
    };
    for (const auto& c : numbers) EXPECT_EQ(FormatStarnetNumber(c.width, c.value), c.text) << c.width << " " << c.value;
    const struct {
        double value;
        std::string text;
    } angles[] = {
        {-0.5, "-0-30-0"},     {45.25, "45-15-0"}, {-45.5, "-45-30-0"},
        {10.5125, "10-30-45"}, {0, "0-0-0"},       {48.0 + 1.0 / 60 + 2.5 / 3600, "48-1-2.5"},
    };
    for (const auto& c : angles) {
        const std::string t = FormatStarnetDms(16, c.value);
        EXPECT_EQ(t.size(), 16u);
        EXPECT_EQ(t.substr(t.find_first_not_of(' ')), c.text) << c.value;
    }
    EXPECT_EQ(FormatStarnetCoordinate(false, 2.5), B(10) + "2.5");
    EXPECT_EQ(FormatStarnetCoordinate(true, 2.5), B(10) + "2-30-0");
}

TEST(StarnetNames, LettersAndDigitsOnlyAndUnique) {
    const struct {
        std::vector<std::string> in, out;
    } cases[] = {
        {{"Base 1"}, {"Base_1"}},
        {{"A.B", "A-B"}, {"A_B", "A_1"}},
        {{"A.B", "A-B", "A B"}, {"A_B", "A_1", "A_2"}},
        // the first of two equal names takes the counter: the other still has its name
        {{"ABCDEFGHI", "ABCDEFGHI"}, {"ABCDEFGH1", "ABCDEFGHI"}},
        // A character at a time: Latin letters with diacritics as their base
        // letter, the name cut to 9 characters after cleaning.
        {{"K\xC3\xBC"}, {"Ku"}},
        {{"S\xC3\xBC"
          "d \"3040\" & \xC3\x98"},
         {"Sud__3040"}},
        {{"\xC5\x81\xC3\xB3"
          "d\xC5\xBA",
          "\xC3\x98rsted"},
         {"Lodz", "Orsted"}},
        {{"\xE6\x9D\xB1\xE4\xBA\xAC"}, {"__"}},  // two CJK characters
        // Cyrillic and Greek romanised: two names of equal length stay apart
        {{"\xD0\x9F\xD1\x83\xD0\xBD\xD0\xBA\xD1\x82", "\xD0\xA2\xD0\xBE\xD1\x87\xD0\xBA\xD0\xB0"}, {"Punkt", "Tochka"}},
        {{"\xD0\xA9\xD1\x91\xD0\xBB\xD0\xBA\xD0\xBE\xD0\xB2\xD0\xBE 2", "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1"},
         {"Shchyolko", "Athina"}},
    };
    for (const auto& c : cases) {
        TRSTARNETVetctorJob job;
        for (const std::string& n : c.in) job.Points.push_back({false, n});
        CleanStarnetNames(job);
        std::vector<std::string> got;
        for (const auto& p : job.Points) got.push_back(p.Name);
        EXPECT_EQ(got, c.out) << c.in.front();
    }
}

TEST(StarnetText, VectorFileMatchesTheHandCheckedText) {
    TRSTARNETVetctorJob job;
    job.Header = "# Morvex Zava Version 1.0.0.0\r\n# Chosen Coordinate System = XYZ WGS 84 (XYZ)\r\n";
    job.Points = {{true, "A"}, {false, "B"}, {false, "C"}};
    job.Vectors.push_back({true, 0, 1, 1234.5, -0.1, 0, 0.001, 0.00005, 0.0001, 0.25, -0.5, 0});
    job.Vectors.push_back({false, 1, 2, 100, 200.125, -300, 0.002, 0.002, 0.003, 0, 0, 0.125});
    const std::string golden =
        "# Morvex Zava Version 1.0.0.0\r\n"
        "# Chosen Coordinate System = XYZ WGS 84 (XYZ)\r\n"
        ".GPS WEIGHT STDERRCORR\r\n"
        "\r\n"
        "G0 'V0\r\n"
        "G1 A-B        1234.5          -0.1             0\r\n"
        "G2            0.001             5E-5           0.0001\r\n"
        "G3             0.25             -0.5                0\r\n"
        "\r\n"
        "#G0 'V1\r\n"
        "#G1 B-C           100       200.125          -300\r\n"
        "#G2            0.002            0.002            0.003\r\n"
        "#G3                0                0            0.125\r\n"
        "\r\n";
    EXPECT_EQ(StarnetVectorsText(job), golden);
    EXPECT_EQ(StarnetStationsText(job), "PH A             0             0             0 ! ! ! '\r\n");
    job.Vectors.clear();
    EXPECT_EQ(StarnetVectorsText(job), "");
}

class StarnetExport : public vectortest::VectorProject {};

TEST_F(StarnetExport, EcefJobFromTheProjectSkipsKinematicAndSitelessSolutions) {
    AddRecordsets();
    AddSolution(VectorOf(1, 2));
    AddSolution(VectorOf(1, 4), 1, true, "K");     // kinematic
    AddSolution(VectorOf(1, 4), 0, true, "Lost");  // no site at K4
    AddSolution(VectorOf(1, 3), 0, false);         // not enabled for adjustment
    manager->LoadSolutions();
    db().Execute("UPDATE Site SET SnapedObjType = 1, SnapID = 0, Comment = 'control' WHERE SiteID = 1");
    manager->LoadSites();
    auto ecef = System("CSE_WGS_84");
    ASSERT_TRUE(ecef);
    ASSERT_TRUE(ecef->IsECEF());
    TRSTARNETVetctorJob job;
    BuildStarnetJob(AllSolutions(), *ecef, job, nullptr);
    ASSERT_EQ(job.Vectors.size(), 2u);
    ASSERT_EQ(job.Skipped.size(), 1u);
    EXPECT_NE(job.Skipped[0].find("Lost"), std::string::npos);
    EXPECT_NEAR(job.Vectors[0].dX, Solution(1)->dX, 1e-6);
    EXPECT_NEAR(job.Vectors[1].dZ, Solution(4)->dZ, 1e-6);
    EXPECT_EQ(job.Header.find("# Chosen Coordinate System = XYZ "), job.Header.find('\n') + 1);

    const std::string file = (out / "net.gps").string();
    WriteStarnetFiles(job, file, true);
    const std::string gps = ReadAll(file);
    EXPECT_NE(gps.find("G0 'V0\r\nG1 SITE1-SITE2 "), std::string::npos) << gps;
    EXPECT_NE(gps.find("\r\n#G0 'V1\r\n#G1 SITE1-SITE3 "), std::string::npos) << gps;
    EXPECT_NE(gps.find("#G3 "), std::string::npos);
    EXPECT_EQ(gps.find("V2"), std::string::npos);
    // Only the snapped site gets a station line, in the vector system's metres.
    const std::string dat = ReadAll(out / "net.dat");
    EXPECT_EQ(dat.rfind("PH SITE1 ", 0), 0u) << dat;
    EXPECT_NE(dat.find(" ! ! ! 'control\r\n"), std::string::npos);
    EXPECT_EQ(dat.find("SITE2"), std::string::npos);
    EXPECT_NE(dat.find(FormatStarnetNumber(13, xyz[1][0])), std::string::npos) << dat;
}

TEST_F(StarnetExport, GeodeticVectorsAreRebuiltOnTheTargetEllipsoidWhateverTheUnit) {
    AddRecordsets(false);
    AddSolution(VectorOf(1, 2));
    manager->LoadSolutions();
    // WGS 84 geodetic: the vector comes back as the solution's own differences.
    auto geo = System("CSG_WGS_84");
    ASSERT_TRUE(geo->IsGeodetic());
    for (int unit : {7, 8, 3}) {
        params_->UnitLength = unit;
        TRSTARNETVetctorJob job;
        BuildStarnetJob(AllSolutions(), *geo, job, nullptr);
        ASSERT_EQ(job.Vectors.size(), 1u);
        EXPECT_EQ(job.Header.find("= BLH "), job.Header.find("Chosen Coordinate System") + 25);
        // Heights shown in feet go back to metres before the ends become XYZ again.
        EXPECT_NEAR(job.Vectors[0].dX, Solution(1)->dX, 1e-5) << unit;
        EXPECT_NEAR(job.Vectors[0].dY, Solution(1)->dY, 1e-5) << unit;
        EXPECT_NEAR(job.Vectors[0].dZ, Solution(1)->dZ, 1e-5) << unit;
    }
}

// The vectors of a geodetic system are the differences of the ends'
// Earth-centred positions on the system's own ellipsoid; the station line
// holds the system's latitude, longitude and ellipsoidal height.
//
// Outside values: the sites' WGS 84 positions by CartConvert -p 9; their
// latitudes, longitudes and heights in the system by cct -d 12 on
//   +proj=pipeline +step +inv +proj=cart +ellps=WGS84 +step +inv +proj=hgridshift
//     +grids=/usr/share/proj/BETA2007.gsb (ntf_r93.gsb for NTF)
//   +proj=pipeline +step +inv +proj=helmert <EPSG:1314 or EPSG:1133, as projinfo
//     gives them> +step +inv +proj=cart +ellps=airy (intl for ED50)
// each with +step +proj=unitconvert +xy_in=rad +xy_out=deg; the vectors by
// CartConvert -e a f -p 9 on the system's ellipsoid, rover minus base.
class StarnetOnSystems : public vectortest::VectorProject {
protected:
    // The shift grids the systems use, beside the test's copy of the CRS
    // database where the coordinate library looks for them.
    void SetUp() override {
        vectortest::VectorProject::SetUp();
        const fs::path shipped = fs::path(MZ_CRS_DB).parent_path();
        for (const char* grid : {"BETA2007.gsb", "ntf_r93.gsb"})
            if (!fs::exists(dir_ / "GeoData" / grid)) fs::copy_file(shipped / grid, dir_ / "GeoData" / grid);
    }
    // The system by one named transformation of the CRS database.
    std::unique_ptr<TQVX_YQVCoordSys> SystemBy(const std::string& id, const std::string& transformation) {
        auto all = System(id);
        TCoordinateSystemDB db;
        db.Connect();
        std::vector<std::string> definitions, names;
        db.FillTransformations(all->Request(), definitions, &names);
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == transformation) {
                auto cs = std::make_unique<TQVX_YQVCoordSys>();
                cs->LoadFromXml("GEODETIC", all->Name, definitions[i]);
                return cs;
            }
        return nullptr;
    }
};

TEST_F(StarnetOnSystems, VectorsAndStationsMatchTheOutsideValues) {
    using vectortest::SiteSpec;
    static const SiteSpec kFrance[] = {
        {"SITE1", 48.8, 2.3, 80.0}, {"SITE2", 48.805, 2.306, 95.25}, {"SITE3", 48.81, 2.295, 88.5}};
    static const SiteSpec kBritain[] = {
        {"SITE1", 51.5, -0.1, 45.0}, {"SITE2", 51.505, -0.094, 62.25}, {"SITE3", 51.51, -0.105, 50.5}};
    struct Case {
        const char* what;
        const char* id;
        const char* transformation;  // of the CRS database; null: the definition below
        std::span<const SiteSpec> sites;
        double a, f;
        double station[3];  // SITE1 in the system: degrees, metres
        double d12[3], d13[3];
    } cases[] = {
        {"DHDN by BETA2007 (grid shift, Bessel 1841)",
         "CSG_DHDN",
         "DHDN to WGS 84 (4)",
         vectortest::kSites,
         6377397.155,
         0.003342773182174806,
         {48.000905371234, 11.001294843209, 500.0},
         {-477.776466, 363.253604, 387.053541},
         {-733.193269, -522.594909, 751.793352}},
        {"NTF by ntf_r93 (grid shift, Clarke 1880 IGN)",
         "CSG_NTF",
         "WGS 84 to NTF (3)",
         kFrance,
         6378249.2,
         0.003407549520015647,
         {48.800066262973, 2.300706330211, 80.0},
         {-425.731804, 424.002442, 377.713423},
         {-815.815208, -400.318879, 738.837368}},
        // Longitudes from Paris (2.5969213 grads, EPSG:8903) shown, the vector
        // the same as NTF's: Earth-centred positions count from Greenwich.
        {"NTF (Paris) by ntf_r93 and the meridian",
         "CSG_NTF_PARIS",
         "WGS 84 to NTF (3) / NTF (Paris) to NTF (1)",
         kFrance,
         6378249.2,
         0.003407549520015647,
         {48.800066262973, 2.300706330211 - 2.33722917, 80.0},
         {-425.731804, 424.002442, 377.713423},
         {-815.815208, -400.318879, 738.837368}},
        {"OSGB 36 by Helmert (6) (Airy 1830)",
         "CSG_OSGB36",
         "WGS 84 (ECEF) / OSGB36 to WGS 84 (6) / OSGB36 (ECEF)",
         kBritain,
         6377563.396,
         0.0033408506414970775,
         {51.499488293704, -0.098390677019, -1.076853253879},
         {-423.939084, 417.352644, 359.789234},
         {-867.996841, -345.617989, 696.844226}},
        {"ED50 by Helmert (1) (International 1924)",
         "CSG_ED50",
         "WGS 84 (ECEF) / ED50 to WGS 84 (1) / ED50 (ECEF)",
         vectortest::kSites,
         6378388,
         0.003367003367003367,
         {48.000849815418, 11.001066539882, 458.962357429788},
         {-477.766919, 363.257135, 387.065435},
         {-733.184341, -522.583963, 751.799652}},
        // A datum of the older tables as the desktop writes it: a position-vector
        // step from the system to WGS 84 run backwards, its source the system's
        // ellipsoid (Krassovsky; cct with +inv +proj=helmert +x=24 +y=-123 +z=-94
        // +rx=0.02 +ry=-0.25 +rz=-0.13 +s=1.1 +convention=position_vector).
        {"a user datum on Krassovsky 1940",
         nullptr,
         nullptr,
         vectortest::kSites,
         6378245,
         0.003352329869259135,
         {48.000473049671, 11.001706691795, 453.276713098399},
         {-477.766153, 363.256472, 387.065553},
         {-733.182294, -522.583778, 751.799764}},
    };
    const double arcsecond = std::numbers::pi / 180 / 3600;
    const double shift[3] = {24, -123, -94}, rotation[3] = {0.02 * arcsecond, -0.25 * arcsecond, -0.13 * arcsecond};
    const std::string userDatum =
        BuildTransformListXml("User datum", "CSG_USER_DATUM", "", "",
                              SevenParameterElement(shift, rotation, 1.1e-6, "6378245", "0.003352329869259135", "0"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        AddRecordsets(false, c.sites);
        AddSolution(VectorOf(1, 2));
        AddSolution(VectorOf(1, 3));
        manager->LoadSolutions();
        db().Execute("UPDATE Site SET SnapedObjType = 1, SnapID = 0 WHERE SiteID = 1");
        manager->LoadSites();
        params_->UnitLength = 7;
        std::unique_ptr<TQVX_YQVCoordSys> system;
        if (c.transformation) {
            system = SystemBy(c.id, c.transformation);
        } else {
            system = std::make_unique<TQVX_YQVCoordSys>();
            system->LoadFromXml("GEODETIC", "User datum", userDatum);
        }
        ASSERT_TRUE(system);
        ASSERT_TRUE(system->IsGeodetic());
        const auto ellipsoid = FindSystemEllipsoid(*system);
        ASSERT_TRUE(ellipsoid);
        EXPECT_EQ(ellipsoid->SemiMajorAxis, c.a);
        EXPECT_NEAR(ellipsoid->Flattening, c.f, 1e-17);
        TRSTARNETVetctorJob job;
        BuildStarnetJob(AllSolutions(), *system, job, nullptr);
        ASSERT_EQ(job.Vectors.size(), 2u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR((&job.Vectors[0].dX)[k], c.d12[k], 1e-4) << k;
            EXPECT_NEAR((&job.Vectors[1].dX)[k], c.d13[k], 1e-4) << k;
        }
        ASSERT_FALSE(job.Points.empty());
        const TSTARNETPoint& p = job.Points[0];
        ASSERT_TRUE(p.Written);
        EXPECT_TRUE(p.Geodetic);
        // 1e-9 degrees are 0.1 mm on the ground.
        EXPECT_NEAR(p.C[0], c.station[0], 1e-9);
        EXPECT_NEAR(p.C[1], c.station[1], 1e-9);
        EXPECT_NEAR(p.C[2], c.station[2], 1e-4);
        // The files hold the same numbers, as Star*Net reads them.
        const std::string file = (out / "net.gps").string();
        WriteStarnetFiles(job, file, true);
        const std::string gps = ReadAll(file);
        const size_t line = gps.find("G1 SITE1-SITE2 ");
        ASSERT_NE(line, std::string::npos) << gps;
        std::istringstream numbers(gps.substr(line + 15, gps.find('\r', line) - line - 15));
        for (double d : c.d12) {
            double written = 0;
            ASSERT_TRUE(numbers >> written) << gps;
            EXPECT_NEAR(written, d, 1e-4);
        }
        const std::string dat = ReadAll(out / "net.dat");
        EXPECT_NE(dat.find(FormatStarnetCoordinate(true, c.station[0])), std::string::npos) << dat;
    }
}

// A system the CRS database does not hold whose chain names no ellipsoid
// (a grid shift alone) is refused by name, never put on WGS 84.
TEST_F(StarnetOnSystems, SystemOfUnknownEllipsoidIsRefusedByName) {
    AddRecordsets(false);
    AddSolution(VectorOf(1, 2));
    manager->LoadSolutions();
    auto unknown = std::make_unique<TQVX_YQVCoordSys>();
    unknown->LoadFromXml("GEODETIC", "Old Parish Datum",
                         "<TRANSFORM_LIST SOURCE_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\" SOURCE_COORDINATE_SYSTEM_ZN=\"\" "
                         "TARGET_COORDINATE_SYSTEM_ID=\"CSG_OLD_PARISH\" TARGET_COORDINATE_SYSTEM_NAME=\"Old Parish Datum\" "
                         "TARGET_COORDINATE_SYSTEM_ZN=\"\"><TRANSFORM NAME=\"parish grid\" selected=\"true\">"
                         "<MDL_NTV2 PAR_LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE=\"BETA2007.gsb\" forward=\"false\"/>"
                         "</TRANSFORM></TRANSFORM_LIST>");
    ASSERT_TRUE(unknown->IsGeodetic());
    EXPECT_FALSE(FindSystemEllipsoid(*unknown));
    EXPECT_FALSE(TQVX_YQVCoordSys::CreateEcefOnSameEllipsoid(*unknown));
    TRSTARNETVetctorJob job;
    try {
        BuildStarnetJob(AllSolutions(), *unknown, job, nullptr);
        ADD_FAILURE() << "built on an unknown ellipsoid";
    } catch (const ExceptionCoordSys& e) {
        EXPECT_NE(std::string(e.what()).find("\"Old Parish Datum\""), std::string::npos) << e.what();
    }
    EXPECT_TRUE(job.Vectors.empty());
}

// A system that gives no coordinates for the ends (a chain without a
// conversion) leaves the vector out and says so; no NAN reaches the file.
TEST_F(StarnetOnSystems, VectorWithoutCoordinatesInTheSystemIsSkippedAndSaid) {
    AddRecordsets(false);
    AddSolution(VectorOf(1, 2));
    manager->LoadSolutions();
    for (const char* target : {"CSG_DHDN", "CSE_DHDN"}) {
        SCOPED_TRACE(target);
        auto none = std::make_unique<TQVX_YQVCoordSys>();
        none->LoadFromXml("", "Unconverted", BuildTransformListXml("Unconverted", target, "", "", "\t\t<MDL_NONE />\r\n"));
        TRSTARNETVetctorJob job;
        BuildStarnetJob(AllSolutions(), *none, job, nullptr);
        EXPECT_TRUE(job.Vectors.empty());
        EXPECT_TRUE(job.Points.empty());
        ASSERT_EQ(job.Skipped.size(), 1u);
        EXPECT_NE(job.Skipped[0].find("no coordinates in Unconverted"), std::string::npos) << job.Skipped[0];
    }
}

TEST_F(StarnetExport, NoExportableSolutionGivesAnEmptyFile) {
    AddRecordsets();
    AddSolution(VectorOf(1, 4), 1);
    manager->LoadSolutions();
    auto ecef = System("CSE_WGS_84");
    ASSERT_TRUE(ecef);
    TRSTARNETVetctorJob job;
    BuildStarnetJob(AllSolutions(), *ecef, job, nullptr);
    const std::string file = (out / "empty.gps").string();
    WriteStarnetFiles(job, file, false);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(ReadAll(file), "");
    EXPECT_FALSE(fs::exists(out / "empty.dat"));
}

}  // namespace
}  // namespace qvx
