// SINEX solutions given to the import: the real AUSPOS cut (testdata/sinex)
// becomes reference points with its sigmas, covariances, epoch and the
// frame it names (none); gzip-packed alike; the same file again adds
// nothing and says so; SINEX files without station coordinates and
// malformed ones are refused by name; a site of the project on a station
// is tied to its point.
#include "ManagerFixture.h"

#include "gnss/files/Gzip.h"
#include "processing/ImportKinds.h"
#include "processing/ProcessObjects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

using namespace qvx;
using managertest::Fixture;

namespace {

const char* const kReal = "sinex/auspos-str1-3sites.snx";

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

double Number(Fixture& f, const std::string& sql) {
    dao::Variant v;
    f.db.project->QueryValueBound(sql, {}, 0, v);
    return v.IsNull() ? NAN : v.AsDouble();
}

std::string Words(Fixture& f, const std::string& sql) {
    dao::Variant v;
    f.db.project->QueryValueBound(sql, {}, 0, v);
    return v.IsNull() ? std::string() : v.AsString();
}

bool Holds(const std::vector<std::string>& lines, const std::string& what) {
    for (const std::string& l : lines)
        if (l.find(what) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(SinexImport, KindsOfTheSinexFamily) {
    Fixture f;
    const std::string plain = f.Copy(kReal, "solution");
    std::ofstream(f.db.File("solution.gz"), std::ios::binary) << gnss::files::Gzip(Bytes(plain));
    std::ofstream(f.db.File("tro"), std::ios::binary) << "%=TRO 2.00 COD 24:100:00000 COD 24:099:00000 24:099:86370 P MIX\n";
    struct Case {
        std::string path;
        ImportKind type;
        const char* why;
    } const cases[] = {
        {plain, ImportKind::Sinex, ""},
        {f.db.File("solution.gz"), ImportKind::Sinex, ""},
        // code biases are kept for the processing
        {f.Copy("bias/esbc2020177_osb.bia", "biases"), ImportKind::ProcessingFile, ""},
        {f.db.File("tro"), ImportKind::Unknown, "troposphere SINEX file (zenith delays): no station coordinates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string why;
        EXPECT_EQ(ImportFileTypeOf(c.path, &why), c.type) << why;
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

// Expected values: the file's SOLUTION/ESTIMATE and MATRIX_ESTIMATE rows
// 1-3 (ALIC), 25:333:43200 the middle of 2025's day 333.
TEST(SinexImport, StationsBecomeReferencePointsOnceAndPackedAlike) {
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "gzip-packed" : "plain");
        Fixture f;
        std::string path = f.Copy(kReal, "auspos-str1-3sites.snx");
        if (packed) {
            std::ofstream(path + ".gz", std::ios::binary) << gnss::files::Gzip(Bytes(path));
            path += ".gz";
        }
        f.manager->ImportGnssFiles({path}, true);
        EXPECT_TRUE(f.record.errors.empty()) << f.record.errors[0];
        EXPECT_TRUE(Holds(f.manager->ImportAccount(),
                          "SINEX, 3 stations, 3 reference points in group SINEX auspos-str1-3sites.snx; the file names no "
                          "reference frame"))
            << ::testing::PrintToString(f.manager->ImportAccount());
        ASSERT_EQ(f.Count("SELECT Count (*) FROM ReferencePoint"), 3);
        EXPECT_EQ(f.manager->ReferencePoints().Count(), 3);
        const std::string alic = " FROM ReferencePoint WHERE Name = 'ALIC'";
        const struct {
            const char* column;
            double value;
        } cases[] = {
            {"X", -.405205296884358E+07},
            {"Y", 0.421283595074131E+07},
            {"Z", -.254510426632942E+07},
            {"SX * SX", 0.18313251758458E-05},
            {"SY * SY", 0.16261047203566E-05},
            {"SZ * SZ", 0.11986899802161E-05},
            {"SXY", -0.12446803211099E-05},
            {"SXZ", 0.99041950765541E-06},
            {"SYZ", -0.88439735938875E-06},
            {"Epoch", 2025 + 332.5 / 365},
            {"vX", 0},
        };
        for (const auto& c : cases)
            EXPECT_NEAR(Number(f, std::string("SELECT ") + c.column + alic), c.value, std::fabs(c.value) * 1e-13 + 1e-15)
                << c.column;
        const std::string comment = Words(f, "SELECT Comment" + alic);
        for (const char* part : {"DOMES 50137M001", "ALIC 50137M001", "no reference frame named in the file",
                                 "covariances from the file's matrix", "receiver SEPT POLARX5", "antenna TWIVC6050       NONE"})
            EXPECT_NE(comment.find(part), std::string::npos) << part << " in " << comment;

        // The same file again: said, nothing added.
        f.record.errors.clear();
        f.manager->ImportGnssFiles({path}, true);
        EXPECT_TRUE(Holds(f.manager->ImportAccount(), "already imported (group SINEX auspos-str1-3sites.snx): nothing added"))
            << ::testing::PrintToString(f.manager->ImportAccount());
        EXPECT_EQ(f.Count("SELECT Count (*) FROM ReferencePoint"), 3);
    }
}

TEST(SinexImport, FilesWithoutStationsOrMalformedAreRefusedByName) {
    Fixture f;
    const std::string real = Bytes(managertest::TestFile(kReal));
    std::ofstream(f.db.File("statistics.snx"), std::ios::binary)
        << "%=SNX 2.02 XYZ 25:335:01280 IGS 25:333:00000 25:333:86370 P 00000 0 S\n+SOLUTION/STATISTICS\n"
           " NUMBER OF OBSERVATIONS                          54963\n-SOLUTION/STATISTICS\n%ENDSNX\n";
    std::string cut = real.substr(0, real.find("     9     1  0.295"));
    std::ofstream(f.db.File("cut.snx"), std::ios::binary) << cut;
    const std::string bias = f.Copy("bias/esbc2020177_osb.bia", "esbc.bia");
    f.manager->ImportGnssFiles({f.db.File("statistics.snx"), f.db.File("cut.snx"), bias}, true);
    // the biases are kept for the processing, the two SINEX files refused
    ASSERT_EQ(f.record.errors.size(), 1u);
    const std::string& e = f.record.errors[0];
    EXPECT_NE(e.find("statistics.snx: a SINEX file without station coordinates"), std::string::npos) << e;
    EXPECT_NE(e.find("cut.snx: line 114: "), std::string::npos) << e;
    EXPECT_NE(e.find("cut short"), std::string::npos) << e;
    EXPECT_EQ(e.find("esbc.bia"), std::string::npos) << e;
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Processing_File WHERE FileName = 'esbc.bia'"), 1);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM ReferencePoint"), 0);
}

// A receiver file's site 0.3 m from a station of the SINEX (2005 day 92 at
// 00:00: 91/365 of the year gone, as the program counts): placed on the
// point and tied to it; a site far from every station stays as it was.
TEST(SinexImport, ASiteOnAStationIsTiedToIt) {
    Fixture f;
    f.props.MinRecordsetSize = 10;
    f.manager->ImportNavigationFiles({f.Copy("rinex/07590920.05n", "07590920.05n")});
    f.Import({f.Copy("rinex/07590920.05o", "07590920.05o")});
    ASSERT_EQ(f.Count("SELECT Count (*) FROM Site"), 1);
    const double x = Number(f, "SELECT X FROM Site"), y = Number(f, "SELECT Y FROM Site"), z = Number(f, "SELECT Z FROM Site");
    ASSERT_GT(f.props.MaxSiteRMS, 0.1);
    char rows[512];
    std::snprintf(rows, sizeof rows,
                  "     1 STAX   0759  A    1 05:092:00000 m    2 %21.14E .100000E-02\n"
                  "     2 STAY   0759  A    1 05:092:00000 m    2 %21.14E .200000E-02\n"
                  "     3 STAZ   0759  A    1 05:092:00000 m    2 %21.14E .300000E-02\n",
                  x + 0.3, y, z);
    std::ofstream(f.db.File("near.snx"), std::ios::binary)
        << "%=SNX 2.02 TST 05:100:00000 TST 05:092:00000 05:092:86370 P 00003 2 S\n+FILE/REFERENCE\n"
           " DESCRIPTION        ITRF2000 coordinates of the mark\n-FILE/REFERENCE\n+SOLUTION/ESTIMATE\n"
        << rows << "-SOLUTION/ESTIMATE\n%ENDSNX\n";
    f.manager->ImportGnssFiles({f.db.File("near.snx")}, true);
    EXPECT_TRUE(
        Holds(f.manager->ImportAccount(), "1 reference point in group SINEX near.snx, 1 site tied to them; frame ITRF2000"))
        << ::testing::PrintToString(f.manager->ImportAccount());
    EXPECT_EQ(f.Count("SELECT SnapedObjType FROM Site"), 1);
    EXPECT_EQ(f.Count("SELECT SnapID FROM Site"), f.Count("SELECT PointID FROM ReferencePoint"));
    EXPECT_EQ(Words(f, "SELECT FiducialGroupName FROM Site"), "SINEX near.snx");
    EXPECT_NEAR(Number(f, "SELECT X FROM Site"), x + 0.3, 1e-6);
    EXPECT_NEAR(Number(f, "SELECT FiducialSY FROM Site"), 0.002, 1e-12);
    // no matrix: sigmas alone
    EXPECT_DOUBLE_EQ(Number(f, "SELECT SXY FROM ReferencePoint"), 0);
    EXPECT_NE(Words(f, "SELECT Comment FROM ReferencePoint").find("ITRF2000 at epoch 2005.2493 (2005:092:00000)"),
              std::string::npos)
        << Words(f, "SELECT Comment FROM ReferencePoint");
}

// A weekly combination's form: two solutions of one site (a discontinuity)
// named by their numbers, velocities kept as the points' velocities, which
// the program applies from the solution's epoch (2015.0) to the project's
// reference epoch (2025.0: from 2015.0, the program's decimal year of 2015
// day 1 at 00:00, the solution's epoch, at -15.5 mm/y in X).
TEST(SinexImport, SolutionsAndVelocities) {
    Fixture f;
    f.props.ReferenceEpoch = 2025.0;
    const std::string weekly = f.Copy("sinex/wtzr-two-solutions.snx", "weekly.snx");
    f.manager->ImportGnssFiles({weekly}, true);
    EXPECT_TRUE(Holds(f.manager->ImportAccount(), "SINEX, 2 stations, 2 reference points in group SINEX weekly.snx; frame IGS20"))
        << ::testing::PrintToString(f.manager->ImportAccount());
    EXPECT_EQ(Words(f, "SELECT Name FROM ReferencePoint ORDER BY PointID"), "WTZR-1");
    EXPECT_EQ(f.Count("SELECT Count (*) FROM ReferencePoint WHERE Name = 'WTZR-2'"), 1);
    EXPECT_DOUBLE_EQ(Number(f, "SELECT vX FROM ReferencePoint WHERE Name = 'WTZR-1'"), -0.0155);
    const double epoch = 2015.0;
    EXPECT_DOUBLE_EQ(Number(f, "SELECT Epoch FROM ReferencePoint WHERE Name = 'WTZR-1'"), epoch);
    const std::string comment = Words(f, "SELECT Comment FROM ReferencePoint WHERE Name = 'WTZR-1'");
    for (const char* part : {"DOMES 14201M010", "Bad Koetzting, DE", "IGS20 at epoch 2015.0000 (2015:001:00000)",
                             "velocity -0.01550 0.01730 0.01050 m/y"})
        EXPECT_NE(comment.find(part), std::string::npos) << part << " in " << comment;
    const TQVX_Fiducial* p = nullptr;
    for (int i = 0; i < f.manager->ReferencePoints().Count(); ++i) {
        const auto* q = static_cast<const TQVX_Fiducial*>(f.manager->ReferencePoints().Items(i));
        if (q->Name == "WTZR-1") p = q;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->GetX(), 4075580.21 - 0.0155 * (2025 - epoch), 1e-6);
    EXPECT_NEAR(p->GetZ(), 4801628.63 + 0.0105 * (2025 - epoch), 1e-6);
}

// What a reference point has no place for, or a solution held, is said:
// the AUSPOS cut's covariances between stations (27 elements, the largest
// correlation 0.490 between CEDU and ALIC: numpy on rows 1-9 of its
// matrix) are left out; a station with a variance of 0 (the form of a base
// held without a constraint) becomes no point; a station the solution held
// fixed (constraint code 0) is taken with its constraint's sigmas; an epoch
// at 12:00 of its day keeps its time of day.
TEST(SinexImport, HeldStationsZeroVariancesAndCovariancesBetweenStations) {
    {
        Fixture f;
        f.manager->ImportGnssFiles({f.Copy(kReal, "auspos.snx")}, true);
        EXPECT_TRUE(Holds(f.manager->ImportAccount(),
                          "; 27 covariances between stations (largest correlation 0.49, CEDU and ALIC) "
                          "left out: a reference point keeps its own 3 x 3 covariance"))
            << ::testing::PrintToString(f.manager->ImportAccount());
        EXPECT_EQ(f.Count("SELECT Count (*) FROM ReferencePoint"), 3);
    }
    const std::string head = "%=SNX 2.02 TST 05:100:00000 TST 05:092:00000 05:092:03570 P 00006 0 S\n+SOLUTION/ESTIMATE\n";
    const std::string rover =
        "     1 STAX   3040  A    1 05:092:43200 m    2 -3.97824227820000E+06 1.58296E-03\n"
        "     2 STAY   3040  A    1 05:092:43200 m    2  3.38284119720000E+06 1.56904E-03\n"
        "     3 STAZ   3040  A    1 05:092:43200 m    2  3.64990269530000E+06 1.70282E-03\n";
    const struct {
        const char* name;
        std::string base;  // the base's three estimate lines and its block of the matrix
        const char* said;
        int points;
    } cases[] = {
        {"zero.snx",
         "     4 STAX   0759  A    1 05:092:43200 m    2 -3.97621950820000E+06 0.00000E+00\n"
         "     5 STAY   0759  A    1 05:092:43200 m    2  3.38237256710000E+06 0.00000E+00\n"
         "     6 STAZ   0759  A    1 05:092:43200 m    2  3.65251298490000E+06 0.00000E+00\n",
         "station 0759 not taken: a variance of 0 in the file (held without a constraint)", 1},
        {"held.snx",
         "     4 STAX   0759  A    1 05:092:43200 m    0 -3.97621950820000E+06 1.00000E-04\n"
         "     5 STAY   0759  A    1 05:092:43200 m    0  3.38237256710000E+06 1.00000E-04\n"
         "     6 STAZ   0759  A    1 05:092:43200 m    0  3.65251298490000E+06 1.00000E-04\n",
         "station 0759 is held fixed in the file's solution (constraint 0): its sigmas 0.0001 0.0001 0.0001 m are its "
         "constraint's",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        std::ofstream(f.db.File(c.name), std::ios::binary) << head << rover << c.base << "-SOLUTION/ESTIMATE\n%ENDSNX\n";
        f.manager->ImportGnssFiles({f.db.File(c.name)}, true);
        EXPECT_TRUE(Holds(f.manager->ImportAccount(), c.said)) << ::testing::PrintToString(f.manager->ImportAccount());
        EXPECT_EQ(f.Count("SELECT Count (*) FROM ReferencePoint"), c.points);
        EXPECT_EQ(f.Count("SELECT Count (*) FROM ReferencePoint WHERE SX <= 0 OR SY <= 0 OR SZ <= 0"), 0);
        EXPECT_NEAR(Number(f, "SELECT Epoch FROM ReferencePoint WHERE Name = '3040'"), 2005 + 91.5 / 365, 1e-12);
    }
}
