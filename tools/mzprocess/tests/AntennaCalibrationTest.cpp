// The antennas' phase centres in the static vector 0759 - 3040: mzprocess
// hands the engine the calibrations of the project's antenna types from the
// parameter database; the reference is rnx2rtkp run here by hand on the
// original RINEX 2.10 files with the published calibration files
// (testdata/antenna: NGS ngs_abs.pcv, IGS igs05.atx) and the same types.
#include "MzRun.h"

#include "core/Folders.h"
#include "importexport/AntennaDatabase.h"
#include "utils/Geodetic.h"
#include "mztest/ProjectCopy.h"

#include <cmath>
#include <cstdlib>
#include <map>

using namespace mzrun;

namespace {

using Vector = HandVector;

std::string Antennas(const std::string& name) { return std::string(MZ_TESTDATA_DIR) + "/antenna/" + name; }

// rnx2rtkp on the original files, fix-and-hold, 10°, L1 + L2, the base at the
// project's 0759 mark; a type left empty is not calibrated.
Vector ByHand(const fs::path& folder, qvx::TXNV_Database& db, const std::string& tag, const std::string& pcvFile,
              const std::string& roverType, const std::string& baseType) {
    std::string extra = "pos1-posopt2=on\nfile-rcvantfile=" + pcvFile + "\n";
    if (!roverType.empty()) extra += "ant1-anttype=" + roverType + "\n";
    if (!baseType.empty()) extra += "ant2-anttype=" + baseType + "\n";
    return StaticByHand(folder, db, tag, "fix-and-hold", 10, 2, extra);
}

// The component of b - a along the ellipsoid normal at the ECEF point (x, y, z), metres.
double UpShift(const Vector& a, const Vector& b, double x, double y, double z) {
    const geodetic::Geodetic g = geodetic::kWgs84.EcefToGeodetic(x, y, z);
    const double lat = g.lat, lon = g.lon;
    return (b.dx - a.dx) * std::cos(lat) * std::cos(lon) + (b.dy - a.dy) * std::cos(lat) * std::sin(lon) +
           (b.dz - a.dz) * std::sin(lat);
}

}  // namespace

// The stored types of both record sets (TRM29659.00, from the RINEX headers),
// the base changed to another calibrated type, and a base type the database
// does not know, at one end and at both: each equals rnx2rtkp by hand within
// 1 mm.
TEST(mzprocessAntennas, CalibrationsEqualRnx2rtkpByHand) {
    struct Case {
        const char* name;
        std::string roverType, baseType;           // stored in the project
        std::string pcvFile, handRover, handBase;  // the run by hand
        std::string note;                          // expected in the summary, "" none
    };
    const std::vector<Case> cases = {
        // NGS ngs_abs.pcv: TRM29659.00 L1 up 91.0 mm, L2 up 120.1 mm.
        {"same", "TRM29659.00", "TRM29659.00", Antennas("ngs_abs.pcv"), "TRM29659.00", "TRM29659.00", ""},
        // IGS igs05.atx: TRM29659.00 NONE L1 up 91.95 mm, L2 120.49 mm;
        // TRM41249.00 NONE L1 up 55.29 mm, L2 57.42 mm.
        {"other", "TRM29659.00     NONE", "TRM41249.00     NONE", Antennas("igs05.atx"), "TRM29659.00 NONE", "TRM41249.00 NONE",
         ""},
        // at one end: which, and that the other end's offsets are applied
        {"unknown", "TRM29659.00", "NOSUCH ANTENNA", Antennas("ngs_abs.pcv"), "TRM29659.00", "",
         "base antenna NOSUCH ANTENNA has no calibration: its phase centre offsets not applied, the rover's are"},
        // both ends of a type the database does not know: told once (it was twice)
        {"unknown2", "NOSUCH ANTENNA", "NOSUCH ANTENNA", Antennas("ngs_abs.pcv"), "", "",
         "antenna NOSUCH ANTENNA has no calibration: phase centre offsets not applied"},
    };
    TwoStations s;
    SetStatic(s.project, 10, 1, qvx::kRtklibStaticEngine);
    auto db = Open(s.project);
    const double bx = Value(*db, "SELECT X FROM Site WHERE SiteName = '0759'");
    const double by = Value(*db, "SELECT Y FROM Site WHERE SiteName = '0759'");
    const double bz = Value(*db, "SELECT Z FROM Site WHERE SiteName = '0759'");
    std::map<std::string, Vector> got, hand;
    for (const Case& c : cases) {
        db->ExecuteBound("UPDATE Recordset SET AntennaType = ? WHERE Name = '3040'", {c.roverType});
        db->ExecuteBound("UPDATE Recordset SET AntennaType = ? WHERE Name = '0759'", {c.baseType});
        fs::remove(s.out);
        const Result r = Exec(s.dir.Path(), {Program(), s.project.string(), s.out.string(), "--ar-mode", "fix-and-hold"});
        EXPECT_EQ(r.Code, 0) << c.name << ": " << r.Err;
        if (c.note.empty())
            EXPECT_EQ(r.Summary().find("calibration"), std::string::npos) << c.name << ": " << r.Summary();
        else {
            const std::string summary = r.Summary();
            const size_t at = summary.find(c.note);
            EXPECT_NE(at, std::string::npos) << c.name << ": " << summary;
            EXPECT_EQ(summary.find(c.note, at + 1), std::string::npos) << c.name << ", told twice: " << summary;
        }
        auto out = Open(s.out);
        Vector v;
        v.dx = Value(*out, "SELECT dX FROM Solution");
        v.dy = Value(*out, "SELECT dY FROM Solution");
        v.dz = Value(*out, "SELECT dZ FROM Solution");
        v.fixed = Value(*out, "SELECT Count (*) FROM Solution WHERE EnableForAdjust") == 1;
        const Vector h = ByHand(s.dir.Path(), *db, c.name, c.pcvFile, c.handRover, c.handBase);
        ASSERT_TRUE(h.fixed) << c.name;
        EXPECT_TRUE(v.fixed) << c.name;
        EXPECT_LT(Apart(v, h), 0.001) << c.name << ": " << v.dx - h.dx << " " << v.dy - h.dy << " " << v.dz - h.dz;
        got[c.name] = v, hand[c.name] = h;
    }
    // Told that the base's phase centre is 35.7 mm (L1) to 63.1 mm (L2)
    // lower than it is (igs05.atx offsets above), the engine puts the rover
    // lower by between the two (51.6 mm by hand); mzprocess by the same
    // within 1 mm.
    const double shift = UpShift(got["same"], got["other"], bx, by, bz);
    const double shiftByHand = UpShift(hand["same"], hand["other"], bx, by, bz);
    EXPECT_NEAR(shift, shiftByHand, 0.001);
    EXPECT_LT(shift, -(0.0357 - 0.005));
    EXPECT_GT(shift, -(0.0631 + 0.005));
}

// An antenna the user defined in the program's own parameter database (here
// the TRM41249.00 NONE calibration of igs05.atx under a name of the user's)
// is found there: the vector equals rnx2rtkp by hand with igs05.atx and the
// original type within 1 mm.
TEST(mzprocessAntennas, TheUsersOwnAntennaComesFromTheProgramsParameterDatabase) {
    TwoStations s;
    SetStatic(s.project, 10, 1, qvx::kRtklibStaticEngine);
    setenv("MZ_APPDATA_DIR", (s.dir.Path() / "appdata").c_str(), 1);
    const fs::path userParam = qvx::UserParamDatabasePath();
    fs::create_directories(userParam.parent_path());
    mztest::CopyParams(userParam);
    {
        auto param = Open(userParam);
        ASSERT_GT(qvx::LoadShippedAntennas(*param, Antennas("")), 0);
        param->Execute("UPDATE Antenna SET ID = 'MY OWN ANTENNA', UserDefined = True WHERE ID = 'TRM41249.00     NONE'");
    }
    const auto before = fs::last_write_time(userParam);
    auto db = Open(s.project);
    db->ExecuteBound("UPDATE Recordset SET AntennaType = ? WHERE Name = '3040'", {std::string("TRM29659.00     NONE")});
    db->ExecuteBound("UPDATE Recordset SET AntennaType = ? WHERE Name = '0759'", {std::string("MY OWN ANTENNA")});
    const Result r = Exec(s.dir.Path(), {Program(), s.project.string(), s.out.string(), "--ar-mode", "fix-and-hold"});
    unsetenv("MZ_APPDATA_DIR");
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(r.Summary().find("calibration"), std::string::npos) << r.Summary();
    auto out = Open(s.out);
    Vector v;
    v.dx = Value(*out, "SELECT dX FROM Solution");
    v.dy = Value(*out, "SELECT dY FROM Solution");
    v.dz = Value(*out, "SELECT dZ FROM Solution");
    const Vector h = ByHand(s.dir.Path(), *db, "user", Antennas("igs05.atx"), "TRM29659.00 NONE", "TRM41249.00 NONE");
    ASSERT_TRUE(h.fixed);
    EXPECT_LT(Apart(v, h), 0.001) << v.dx - h.dx << " " << v.dy - h.dy << " " << v.dz - h.dz;
    // The user's file is only read.
    EXPECT_EQ(fs::last_write_time(userParam), before);
}
