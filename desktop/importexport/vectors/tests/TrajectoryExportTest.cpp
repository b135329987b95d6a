// Kinematic solutions as fixed-width epoch tables: the file names, the
// columns of one epoch, a run over several solutions of a project and a
// receiver's own PPP track.
#include "VectorExportFixture.h"

#include "ProjEgm96Geoid.h"
#include "PppTrack.h"

#include "importexport/TrajectoryExport.h"
#include "project/Vector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qvx {
namespace {

namespace fs = std::filesystem;

using vectortest::ReadAll;

std::vector<std::string> Tokens(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string t; in >> t;) out.push_back(t);
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        out.push_back(text.substr(from, at - from));
    return out;
}

TEST(TrajectoryText, FileNamesOfSolutions) {
    const struct {
        const char* name;
        const char* file;
    } cases[] = {{"A/B:1", "A_B_1"}, {"K1", "K1"}, {"a.b,c", "a_b_c"}, {"x\\y*z?<w>|v\tu", "x_y_z__w__v_u"}, {"../up", "___up"}};
    for (const auto& c : cases) EXPECT_EQ(TrajectoryFileName(c.name), c.file) << c.name;
}

TEST(TrajectoryText, OneEpochInItsColumns) {
    TTrajectoryPoint p;
    p.Time = EncodeGpsTime(2025, 2, 14, 10, 15, 30.456);
    p.SecondsOfWeek = 1 * gnss::models::kTicksPerSecond;
    p.Northing = 5316000.12345, p.Easting = 649000.5, p.HEll = 547.1234, p.HMSL = 500.0;
    p.Latitude = 48.0, p.Longitude = 11.0;
    p.StdDev = 0.07, p.SDHoriz = 0.05, p.SDHeight = 0.06;
    p.PDOP = 1.875, p.GPS = 8, p.GLONASS = 5, p.Fix = 3;
    const std::string line = TrajectoryLine(p);
    ASSERT_GE(line.size(), 2u);
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    EXPECT_EQ(line.substr(0, 9), "     1.00");
    const std::vector<std::string> t = Tokens(line);
    ASSERT_EQ(t.size(), 26u) << line;
    EXPECT_EQ(t[1], "5316000.123");
    EXPECT_EQ(t[3], "547.123");
    EXPECT_EQ(t[4], "2") << "fix state 3 is not fixed";
    EXPECT_EQ(t[5], "0.070");
    EXPECT_EQ(t[9], "14/02/2025");
    EXPECT_EQ(t[10], "10:15:30.45");
    EXPECT_NE(line.find(" 10:15:30.45 "), std::string::npos);
    EXPECT_EQ(t[11], "48.0000000000");
    EXPECT_EQ(t[14], "47.123") << "undulation: H-Ell minus H-MSL";
    EXPECT_EQ(t[19], "1.88");
    EXPECT_EQ(t[22], "13");
    EXPECT_EQ(t[25], "Float");
    p.Fix = 1;
    const std::vector<std::string> fixed = Tokens(TrajectoryLine(p));
    EXPECT_EQ(fixed[4], "1");
    EXPECT_EQ(fixed[25], "Fix");
    // The header names the same 26 columns.
    const std::vector<std::string> header = Tokens(Lines(TrajectoryText({})).at(0));
    EXPECT_EQ(header.size(), 26u);
    EXPECT_EQ(header.front(), "GPSTime");
    EXPECT_EQ(header.back(), "AmbStatus");
}

class TrajectoryExport : public vectortest::VectorProject {
protected:
    void AddEpoch(int solution, int second, int fix, bool enabled = true) {
        db().ExecuteBound(
            "INSERT INTO RTK_Results (SolutionID, GPSTime, GPS, GLO, fix, dX, dY, dZ, sXX, sXY, sXZ, sYY, sYZ, sZZ, pdop, "
            "Enabled, VX, VY, VZ) VALUES (?, ?, 7, 4, ?, ?, 1.5, -2.0, 0.0004, 0, 0, 0.0009, 0, 0.0036, 1.9, ?, 1.0, 0, 0)",
            {solution, vectortest::Seconds(begin) + second, fix, 10.0 + second, enabled});
    }
    gnss::models::GpsTime begin = EncodeGpsTime(2025, 2, 14, 10, 0, 0);
};

TEST_F(TrajectoryExport, ThreeSolutionsIntoAFolderEachWithItsOwnEpochs) {
    AddRecordsets();
    TQVX_Vector* v = VectorOf(1, 4);
    const int k1 = AddSolution(v, 1, true, "K1"), k2 = AddSolution(v, 1, true, "K2"), k3 = AddSolution(v, 1, true, "K3");
    AddSolution(v, 1, true, "A/B:1");
    manager->LoadSolutions();
    for (int s = 0; s < 3; ++s) AddEpoch(k1, s, 1);
    AddEpoch(k1, 5, 3, false);  // not enabled
    AddEpoch(k2, 10, 3);
    AddEpoch(k3, 20, 1, false);  // no enabled epochs
    auto geo = System("CSG_WGS_84");
    auto grid = System("CSP_WGS_84", "ZNA_UTM_ZONE_32N");
    const auto skipped = ExportTrajectories(db(), AllSolutions(), *geo, *grid, out.string());
    EXPECT_TRUE(skipped.empty());
    const std::string t1 = ReadAll(out / "K1.txt"), t2 = ReadAll(out / "K2.txt"), t3 = ReadAll(out / "K3.txt");
    EXPECT_EQ(Lines(t1).size(), 4u);
    EXPECT_EQ(Lines(t2).size(), 2u);
    EXPECT_EQ(Lines(t3).size(), 1u) << "the header alone";
    EXPECT_TRUE(fs::exists(out / "A_B_1.txt"));
    const std::vector<std::string> first = Tokens(Lines(t1).at(1));
    ASSERT_EQ(first.size(), 26u);
    EXPECT_EQ(first[0], "468000.00");
    EXPECT_EQ(first[5], "0.070") << "sqrt(0.0004 + 0.0009 + 0.0036)";
    EXPECT_EQ(first[20], "7");
    EXPECT_EQ(first[21], "4");
    EXPECT_EQ(first[22], "11");
    // The rover is the base site plus the epoch's components: its latitude and height on WGS 84.
    double lat, lon, h;
    XYZToBLH(xyz[1][0] + 10, xyz[1][1] + 1.5, xyz[1][2] - 2.0, &kWGS84, lat, lon, h);
    EXPECT_NEAR(std::stod(first[11]), lat, 1e-9);
    EXPECT_NEAR(std::stod(first[12]), lon, 1e-9);
    EXPECT_NEAR(std::stod(first[3]), h, 1e-3);
    // A velocity along X at 48 N 11 E: its horizontal part and heading.
    const double d = 3.14159265358979323846 / 180;
    EXPECT_NEAR(std::stod(first[16]), std::sqrt(1 - std::pow(std::cos(lat * d) * std::cos(lon * d), 2)), 1e-3);
    const std::vector<std::string> float2 = Tokens(Lines(t2).at(1));
    EXPECT_EQ(float2[25], "Float");
    EXPECT_EQ(float2[4], "2");

    // One solution goes to the chosen file.
    const std::string single = (out / "chosen.txt").string();
    ExportTrajectories(db(), {Solution(k2)}, *geo, *grid, single);
    EXPECT_EQ(ReadAll(single), t2);
}

// With EGM96 as the project geoid, H-MSL is H-Ell minus the undulation and
// the undulation column is N; without a geoid both heights are H-Ell.
TEST_F(TrajectoryExport, HeightAboveTheSeaIsEllipsoidalMinusTheProjectGeoid) {
    AddRecordsets();
    TQVX_Vector* v = VectorOf(1, 4);
    const int k = AddSolution(v, 1, true, "K1");
    manager->LoadSolutions();
    AddEpoch(k, 0, 1);
    auto geo = System("CSG_WGS_84");
    auto grid = System("CSP_WGS_84", "ZNA_UTM_ZONE_32N");
    const std::string file = (out / "k.txt").string();
    const auto row = [&] { return Tokens(Lines(ReadAll(file)).at(1)); };

    ExportTrajectories(db(), {Solution(k)}, *geo, *grid, file, props.get());
    EXPECT_EQ(row()[13], row()[3]) << "no project geoid: H-MSL is H-Ell";
    EXPECT_EQ(row()[14], "0.000");

    test::UseProjEgm96ForProjectGeoids();
    props->SetGeoid("EGM96");
    ExportTrajectories(db(), {Solution(k)}, *geo, *grid, file, props.get());
    SetGeoidModelFactory(nullptr);
    const std::vector<std::string> t = row();
    // N = 45.9564 m at 48 N 11 E (the rover is 10 m off):
    //   echo 11 48 0 | cct -d 4 +proj=vgridshift +grids=egm96_15.gtx +multiplier=1
    EXPECT_NEAR(std::stod(t[14]), 45.9564, 1.5e-3);
    EXPECT_NEAR(std::stod(t[13]), std::stod(t[3]) - 45.9564, 1.5e-3);
}

// A moving receiver positioned alone by kinematic PPP (a track of no vector,
// its epochs Earth-centred): every stored epoch, at its GPS time, in the
// chosen systems.
TEST_F(TrajectoryExport, AReceiversOwnPppTrackGivesItsStoredEpochs) {
    const ppptrack::StoredTrack stored = ppptrack::StoreTrack(db());
    ASSERT_EQ(stored.Epochs.size(), 11u);
    const std::unique_ptr<TQVX_Solution> track = LoadSingleReceiverSolution(db(), stored.SolutionID);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->GetName(), "ESBC00DNK (PPP)");
    EXPECT_EQ(LoadSingleReceiverSolution(db(), stored.SolutionID + 1), nullptr);
    auto geo = System("CSG_WGS_84");
    auto grid = System("CSP_WGS_84", "ZNA_UTM_ZONE_32N");
    const fs::path file = out / (TrajectoryFileName(track->GetName()) + ".txt");
    EXPECT_TRUE(ExportTrajectories(db(), {track.get()}, *geo, *grid, file.string()).empty());
    const std::vector<std::string> lines = Lines(ReadAll(file));
    ASSERT_EQ(lines.size(), stored.Epochs.size() + 1);
    // References of the first and last epochs' ECEF positions:
    //   echo 3582104.8052 532590.2289 5232755.1562 | cs2cs -f %.10f +proj=geocent +datum=WGS84 +to +proj=latlong +datum=WGS84
    //   echo 3582104.8052 532590.2289 5232755.1562 | cs2cs -f %.4f +proj=geocent +datum=WGS84 +to +proj=utm +zone=32 +datum=WGS84
    const struct {
        size_t row;
        const char *tow, *time;
        double lat, lon, h, north, east;
    } cases[] = {{1, "381600.00", "10:00:00.00", 55.4935675650, 8.4568303060, 59.5348101202, 6149851.4143, 465682.2324},
                 {11, "381900.00", "10:05:00.00", 55.4935675533, 8.4568303386, 59.5204197671, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const std::vector<std::string> t = Tokens(lines.at(c.row));
        ASSERT_EQ(t.size(), 26u) << lines.at(c.row);
        EXPECT_EQ(t[0], c.tow);
        EXPECT_EQ(t[9], "25/06/2020");
        EXPECT_EQ(t[10], c.time);
        EXPECT_NEAR(std::stod(t[11]), c.lat, 2e-10);
        EXPECT_NEAR(std::stod(t[12]), c.lon, 2e-10);
        EXPECT_NEAR(std::stod(t[3]), c.h, 6e-4);
        if (c.north != 0) {
            EXPECT_NEAR(std::stod(t[1]), c.north, 6e-4);
            EXPECT_NEAR(std::stod(t[2]), c.east, 6e-4);
        }
        // Float PPP, the engine's satellites, its 3-D sigma.
        EXPECT_EQ(t[4], "2");
        EXPECT_EQ(t[25], "Float");
        EXPECT_EQ(t[20], "8");
        const ppptrack::PosEpoch& e = stored.Epochs[c.row - 1];
        EXPECT_NEAR(std::stod(t[5]), std::sqrt(e.Sx * e.Sx + e.Sy * e.Sy + e.Sz * e.Sz), 6e-4);
    }
    // Several tracks into a folder: each file named after its receiver.
    const fs::path folder = out / "tracks";
    fs::create_directories(folder);
    ExportTrajectories(db(), {track.get(), track.get()}, *geo, *grid, folder.string());
    EXPECT_EQ(ReadAll(folder / "ESBC00DNK (PPP).txt"), ReadAll(file));
}

}  // namespace
}  // namespace qvx
