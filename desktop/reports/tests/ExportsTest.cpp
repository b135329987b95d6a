// C-file, GGA and RMC exports of record sets and kinematic solutions: the
// sentences read back with gpsbabel, the rounding carry into the date, the
// course and speed over ground, quality and status codes, the dialog and
// the empty and cancelled runs.
#include "ProjEgm96Geoid.h"
#include "PppTrack.h"
#include "ReportTestSupport.h"

#include "coordsys/legacy/LegacyDisplay.h"
#include "core/FileIO.h"
#include "core/GeoRoutines.h"
#include "core/TextRoutines.h"
#include "gnss/TimeScales.h"
#include "localization/VectorGeometry.h"
#include "mztest/RecordedMessages.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"

#include <cmath>
#include <cstdio>
#include <regex>

namespace qvx {
namespace {

using reporttest::Capture;
using reporttest::ReadFile;
using reporttest::ReportFixture;

// Exports stored epochs as C-file, GGA and RMC text and compares the lines with worked values and
// with outside tools. Epochs are given as latitude, longitude and height, stored as Earth-centred
// coordinates, and must come back as the angles they started from. The fixture replaces the save
// dialog and the message service, so a test sees which file names were asked for and which
// messages were shown, and every file lands in the test folder. Tests that install a display,
// geoid or dialog hook also take it out again, because these hooks are set through free functions
// and not owned by the fixture.
struct Epoch {
    double lat, lon, h;
    gnss::models::GpsTime t;
    // Reaches the GGA quality field unchanged for the default: 4 here gives the 4 after the
    // longitude's hemisphere in the first test.
    int solutionType = 4;
    // When false, no velocity row is stored at all, which is a different case from a stored
    // velocity of zero.
    bool velocity = false;
    double ve = 0, vn = 0, vu = 0;  // east, north, up in m/s
};

class Exports : public ReportFixture {
protected:
    // The base fixture is set up first and torn down last, so the hooks installed here live
    // strictly inside its lifetime.
    void SetUp() override {
        ReportFixture::SetUp();
        messages = std::make_shared<mztest::RecordedMessages>();
        oldMessages = SetMessageDialogService(messages);
        SetSaveFileDialog([this](const SaveFileRequest& r) -> std::optional<std::string> {
            // Recorded before the cancel check, so cancelled dialogs count as requests too.
            requests.push_back(r);
            if (cancelDialog) return std::nullopt;
            // The exporter proposes a name without extension, such as ROVER1_GGA, and the answer
            // adds .txt, which is why the tests read ROVER1_GGA.txt.
            return Folder() + r.fileName + ".txt";
        });
    }
    void TearDown() override {
        // The installed callback captures this fixture, so it must be removed before the fixture
        // is destroyed.
        SetSaveFileDialog({});
        SetMessageDialogService(oldMessages);
        ReportFixture::TearDown();
    }
    // A record set with one epoch (and its velocity) a row.
    int AddRecordset(const std::string& name, const std::vector<Epoch>& epochs) {
        TXNV_Database& db = *f.db.project;
        db.ExecuteBound("INSERT INTO Recordset (FileID, Name, RecType, X, Y, Z) VALUES (1, ?, 1, 0, 0, 0)", {name});
        dao::Variant id;
        // The row's number is assigned by the database, so it is read back as the highest one,
        // which holds as long as nothing else inserts between the two statements.
        db.QueryValueBound("SELECT Max(RecID) FROM Recordset", {}, 0, id);
        for (const Epoch& e : epochs) {
            double x, y, z;
            BLHToXYZ(e.lat, e.lon, e.h, nullptr, x, y, z);
            // The fixed figures reappear in the expected lines: 9 satellites everywhere, hdop 1.2
            // as 1.20 in GGA, pdop 1.8 and rms 0.012 in the C-file.
            db.ExecuteBound(
                "INSERT INTO Epochs (FileID, RecID, GPSTime, X, Y, Z, NumSat, rms, pdop, hdop, SolutionType, clcType, "
                "Enabled) VALUES (1, ?, ?, ?, ?, ?, 9, 0.012, 1.8, 1.2, ?, 0, -1)",
                {id.AsInt32(), dao::Currency{e.t}, x, y, z, e.solutionType});
            if (e.velocity) {
                dao::Variant epoch;
                db.QueryValueBound("SELECT Max(EpochID) FROM Epochs", {}, 0, epoch);
                // The offset routine takes north before east, the reverse of the order in Epoch;
                // swapping the two would turn every course. It rotates the local components at the
                // epoch's position into the Earth-centred X, Y, Z that the table stores.
                const Vec3 v = AntennaOffsetXYZ(e.lat, e.lon, e.vn, e.ve, e.vu);
                db.ExecuteBound("INSERT INTO Velocities (EpochID, clcType, X, Y, Z) VALUES (?, 0, ?, ?, ?)",
                                {epoch.AsInt32(), v[0], v[1], v[2]});
            }
        }
        return id.AsInt32();
    }
    // Sets only the two fields the exports need here: the ID, which must be one returned by
    // AddRecordset, and the name, from which the file names are made. GGA and RMC use the whole
    // name, the C-file its first four characters, so YEAREND gives YEAR_CFileReport.
    std::unique_ptr<TQVX_Recordset> Recordset(int id, const std::string& name) {
        auto r = std::make_unique<TQVX_Recordset>(f.db.project.get(), f.db.param.get());
        r->ID = id;
        r->Name = name;
        return r;
    }
    // The CR LF lines of a file, blanks kept.
    std::vector<std::string> Lines(const std::string& path) {
        const std::string text = ReadFile(path);
        std::vector<std::string> lines;
        // Steps over the two characters of each line end. A final CR LF adds no empty line, a last
        // line without one is still returned, and an empty text gives no lines, so the size checks
        // count real lines.
        for (size_t a = 0, b; a < text.size(); a = b + 2) {
            b = text.find("\r\n", a);
            if (b == std::string::npos) b = text.size();
            lines.push_back(text.substr(a, b - a));
        }
        return lines;
    }

    std::shared_ptr<mztest::RecordedMessages> messages;
    // The service that was active before the test, put back in TearDown.
    std::shared_ptr<MessageDialogService> oldMessages;
    std::vector<SaveFileRequest> requests;
    // Set to true, it makes the save dialog answer as if the user had closed it without choosing a
    // file.
    bool cancelDialog = false;
};

// Turns a UTC calendar time into GPS time by adding 18 leap seconds, the offset since the start of
// 2017; test dates before that would need another number.
gnss::models::GpsTime Utc(int y, int mo, int d, int h, int mi, double s) {
    return EncodeGpsTime(y, mo, d, h, mi, s) + 18 * gnss::models::kTicksPerSecond;
}

TEST_F(Exports, GgaAndRmcReadBackByGpsbabel) {
    // Positions in both hemispheres and on odd minute fractions, one second apart.
    std::vector<Epoch> epochs;
    // The values cover both signs of each angle, a point close to the 180 degree meridian, one
    // near the pole and angles just beside zero, where the hemisphere letter rests on a tiny
    // number. The fields hold degrees times 100 plus minutes: 45.5 becomes 4530.0000000 and 7.25
    // becomes 00715.0000000.
    const double lats[] = {45.5, -45.5, 55.123456789, -0.000001, 89.9};
    const double lons[] = {-7.25, 7.25, 37.987654321, -179.99999999, 0.000002};
    for (int i = 0; i < 5; ++i) epochs.push_back({lats[i], lons[i], 100.0 + i, Utc(2023, 6, 1, 12, 0, i)});
    auto r = Recordset(AddRecordset("ROVER1", epochs), "ROVER1");
    auto m = Manager(geographic.get());
    m->ExportGGA(r.get());
    m->ExportRMC(r.get());
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].fileName, "ROVER1_GGA");
    EXPECT_EQ(requests[1].fileName, "ROVER1_RMC");
    EXPECT_EQ(requests[0].title, "Save");
    EXPECT_EQ(requests[0].filter, "Text Files (*.txt)|*.txt");
    const std::vector<std::string> gga = Lines(Folder() + "ROVER1_GGA.txt");
    ASSERT_EQ(gga.size(), 5u);
    // Checksums: XOR of the characters between '$' and '*' (NMEA 0183), worked
    // out with Python's functools.reduce over the sentence text.
    EXPECT_EQ(gga[0], "$GPGGA,120000.00,4530.0000000,N,00715.0000000,W,4,9,1.20,100.0000,M,0.0000,M,,*42");
    // The first 47 characters end with the longitude's hemisphere, so this checks that both
    // letters flip with the signs, without a second checksum.
    EXPECT_EQ(gga[1].substr(0, 47), "$GPGGA,120001.00,4530.0000000,S,00715.0000000,E");
    const std::vector<std::string> rmc = Lines(Folder() + "ROVER1_RMC.txt");
    ASSERT_EQ(rmc.size(), 5u);
    // Full precision, empty magnetic variation and E/W, then the mode.
    EXPECT_EQ(rmc[0], "$GPRMC,120000.00,A,4530.0000000,N,00715.0000000,W,0.0,0.0,010623,,,D*4D");

    // gpsbabel (GGA carries no date) gives the stored positions back.
    for (const auto& [file, tolerance] : {std::pair{"ROVER1_GGA.txt", 1e-8}, std::pair{"ROVER1_RMC.txt", 1e-8}}) {
        // The date option supplies the day GGA lacks. Error output is merged into the text so that
        // a failing run shows up in the assertion message.
        const std::string gpx = Capture("gpsbabel -t -i nmea,date=20230601 -f '" + Folder() + file + "' -o gpx -F - 2>&1");
        const std::regex pt("<trkpt lat=\"([-0-9.]+)\" lon=\"([-0-9.]+)\"");
        size_t n = 0;
        for (auto it = std::sregex_iterator(gpx.begin(), gpx.end(), pt); it != std::sregex_iterator(); ++it, ++n) {
            // Guards the index below in case the converter returns more points than were stored.
            ASSERT_LT(n, epochs.size()) << gpx;
            // Seven decimals of a minute round by at most 0.00000005 minutes, about 8e-10 degrees,
            // well inside the tolerance of 1e-8.
            EXPECT_NEAR(std::stod((*it)[1]), epochs[n].lat, tolerance) << file << " row " << n;
            EXPECT_NEAR(std::stod((*it)[2]), epochs[n].lon, tolerance) << file << " row " << n << "\n"
                                                                       << ReadFile(Folder() + file);
        }
        // The loop only compares points that were found, so a sentence the converter dropped would
        // go unnoticed without this count.
        EXPECT_EQ(n, epochs.size()) << gpx;
    }
}

TEST_F(Exports, RoundedTimeCarriesIntoTheDate) {
    // 23:59:59.996 UTC on 2023-12-31.
    auto r = Recordset(AddRecordset("YEAREND", {{10, 20, 5, Utc(2023, 12, 31, 23, 59, 59.996)}}), "YEAREND");
    auto m = Manager(geographic.get());
    m->ExportGGA(r.get());
    m->ExportRMC(r.get());
    m->ExportCFile(r.get());
    // GGA and RMC write hundredths of a second, so 59.996 rounds to 60.00. It must appear as 00
    // with minute, hour and day carried, never as second 60; RMC therefore shows the date 010124.
    EXPECT_EQ(Lines(Folder() + "YEAREND_GGA.txt").at(0).substr(0, 17), "$GPGGA,000000.00,");
    const std::string rmc = Lines(Folder() + "YEAREND_RMC.txt").at(0);
    EXPECT_EQ(rmc.substr(0, 17), "$GPRMC,000000.00,");
    EXPECT_NE(rmc.find(",010124,,"), std::string::npos) << rmc;
    const std::vector<std::string> c = Lines(Folder() + "YEAR_CFileReport.txt");
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0], std::string(33, ' ') + "Ashtech C-file");
    EXPECT_EQ(c[1],
              "SITE MM/DD/YY HH:MM:SS         SVs PDOP     LATITUDE     LONGITUDE         HI         RMS   FLAG   V_EAST  "
              "V_NORTH     V_UP");
    // C-file time in whole microseconds of the stored tick: no carry.
    EXPECT_EQ(c[2],
              "YEAR 12/31/23 23:59:59.996000   9   1.8  N 10.00000000  E  20.00000000     5.0000      0.012   0 "
              "    0.000    0.000    0.000");
}

TEST_F(Exports, CourseAndSpeedOverGround) {
    struct Case {
        double ve, vn, vu;
        // The commas on both ends make the search match two complete fields, so a 1.9 inside 11.9
        // cannot pass. RMC speed is in knots: 1 m/s is 1.944 and prints as 1.9, and the north-west
        // case has 1.414 m/s, 2.749 knots, printed as 2.7. The course runs clockwise from north,
        // hence 315 for it.
        const char* speedCourse;
    } cases[] = {
        {1, 0, 0, ",1.9,90.0,"},    // 1 m/s east
        {0, -2, 0, ",3.9,180.0,"},  // 2 m/s south
        {-1, 1, 0, ",2.7,315.0,"},  // north-west
        {0, 0, 5, ",0.0,0.0,"},     // climbing only: no speed over ground
    };
    std::vector<Epoch> epochs;
    for (size_t i = 0; i < std::size(cases); ++i)
        epochs.push_back(
            {48.0, 11.0, 500, Utc(2024, 3, 1, 8, 0, static_cast<double>(i)), 4, true, cases[i].ve, cases[i].vn, cases[i].vu});
    // An epoch without a velocity row must still be exported, with zeros for speed and course, and
    // not be skipped.
    epochs.push_back({48.0, 11.0, 500, Utc(2024, 3, 1, 8, 0, 9), 4, false});  // no velocity row
    auto r = Recordset(AddRecordset("MOVER", epochs), "MOVER");
    auto m = Manager(geographic.get());
    m->ExportRMC(r.get());
    m->ExportCFile(r.get());
    const std::vector<std::string> rmc = Lines(Folder() + "MOVER_RMC.txt");
    ASSERT_EQ(rmc.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_NE(rmc[i].find(cases[i].speedCourse), std::string::npos) << rmc[i];
    EXPECT_NE(rmc.back().find(",0.0,0.0,"), std::string::npos);
    const std::vector<std::string> c = Lines(Folder() + "MOVE_CFileReport.txt");
    ASSERT_EQ(c.size(), std::size(cases) + 3);
    // The last 26 characters hold the three velocity columns. They stay in m/s, east first, so the
    // first case reads 1.000 here and 1.9 knots in RMC.
    EXPECT_EQ(c[2].substr(c[2].size() - 26), "   1.000    0.000    0.000");
    EXPECT_EQ(c.back().substr(c.back().size() - 26), "   0.000    0.000    0.000");
}

TEST_F(Exports, SolutionCodesAndPositionsFromTheBase) {
    // The site and both record sets are declared before the vector and the solution that point to
    // them, so they are destroyed after them.
    TQVX_Site site(f.db.project.get());
    site.SiteName = "BASE";
    BLHToXYZ(-45.0, -7.0, 50.0, nullptr, site.X, site.Y, site.Z);
    TQVX_Recordset base(f.db.project.get(), f.db.param.get()), rover(f.db.project.get(), f.db.param.get());
    base.Name = "BASE0010";
    base.Site = &site;
    rover.Name = "ROVERKIN";
    rover.RecType = 1;
    TQVX_Vector v(f.db.project.get());
    v.Rec1 = &base;
    v.Rec2 = &rover;
    TQVX_Solution s(f.db.project.get(), &v);
    s.VectorType = 1;
    s.ID = 7;
    f.db.project->Execute("INSERT INTO Vector (VectorID, RecID1, RecID2) VALUES (7, 0, 0)");
    f.db.project->Execute("INSERT INTO Solution (SolutionID, VectorID, Kinematic) VALUES (7, 7, True)");
    double x, y, z;
    BLHToXYZ(-45.5, -7.25, 60.0, nullptr, x, y, z);
    // Covers both fix changes and a row that has to take over the code of the one before it.
    const int fixes[] = {1, 0, 2, 1};
    for (int i = 0; i < 4; ++i)
        f.db.project->ExecuteBound(
            "INSERT INTO RTK_Results (SolutionID, GPSTime, GPS, GLO, fix, dX, dY, dZ, sXX, sYY, sZZ, pdop, "
            "Enabled) VALUES (7, ?, 6, 3, ?, ?, ?, ?, 0.0001, 0.0001, 0.0002, 2.5, -1)",
            {dao::Currency{Utc(2024, 1, 2, 3, 4, i)}, fixes[i], x - site.X, y - site.Y, z - site.Z});
    auto m = Manager(geographic.get());
    m->ExportGGA(&s);
    m->ExportRMC(&s);
    m->ExportCFile(&s);
    // The files are named after the rover, the second record set of the vector, not after the
    // base.
    EXPECT_EQ(requests.at(0).fileName, "ROVERKIN_GGA");
    EXPECT_EQ(requests.at(2).fileName, "ROVE_CFileReport");
    const std::vector<std::string> gga = Lines(Folder() + "ROVERKIN_GGA.txt");
    ASSERT_EQ(gga.size(), 4u);
    EXPECT_EQ(gga[0], "$GPGGA,030400.00,4530.0000000,S,00715.0000000,W,4,9,2.50,60.0000,M,0.0000,M,,*68");
    // fix 0 float (5), fix 2 repeats the line before, fix 1 fixed (4).
    const char* quality[] = {",W,4,", ",W,5,", ",W,5,", ",W,4,"};
    // RMC calls only the fixed rows valid (A); the float row and the one repeating it are marked
    // V.
    const char* status[] = {",A,", ",V,", ",V,", ",A,"};
    const std::vector<std::string> rmc = Lines(Folder() + "ROVERKIN_RMC.txt");
    ASSERT_EQ(rmc.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(gga[static_cast<size_t>(i)].find(quality[i]), std::string::npos) << gga[static_cast<size_t>(i)];
        // The 16 characters before it are the sentence name and the time, so these three are the
        // status between its commas.
        EXPECT_EQ(rmc[static_cast<size_t>(i)].substr(16, 3), status[i]) << rmc[static_cast<size_t>(i)];
        // The mode field, then the checksum.
        const std::string& line = rmc[static_cast<size_t>(i)];
        ASSERT_GE(line.size(), 4u);
        // The mode stays D for all four rows, including those with status V.
        EXPECT_EQ(line.substr(line.size() - 4, 2), "D*") << line;
    }
    const std::vector<std::string> c = Lines(Folder() + "ROVE_CFileReport.txt");
    ASSERT_EQ(c.size(), 6u);
    // RMS sqrt(0.0004) = 0.02; FLAG the fix.
    EXPECT_EQ(c[2].substr(0, 96),
              "ROVE 01/02/24 03:04:00.000000   9   2.5  S 45.50000000  W   7.25000000    60.0000      0.020   1");
}

// A moving receiver positioned alone by kinematic PPP: its own track (of no
// vector, Earth-centred epochs) gives every stored epoch in UTC, named after
// the receiver; checksums checked by Python, positions read back by gpsbabel
// against PROJ:
//   echo 3582104.8052 532590.2289 5232755.1562 | cs2cs -f %.10f +proj=geocent +datum=WGS84 +to +proj=latlong +datum=WGS84
TEST_F(Exports, AReceiversOwnPppTrackAsGgaAndRmc) {
    const ppptrack::StoredTrack stored = ppptrack::StoreTrack(*f.db.project);
    ASSERT_EQ(stored.Epochs.size(), 11u);
    const std::unique_ptr<TQVX_Solution> track = LoadSingleReceiverSolution(*f.db.project, stored.SolutionID);
    ASSERT_TRUE(track);
    auto m = Manager(geographic.get());
    // As the Solutions page asks for them.
    m->SolutionReport(track->GetName(), track.get(), 10);
    m->ExportRMC(track.get());
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].fileName, "ESBC00DNK_GGA");
    EXPECT_EQ(requests[1].fileName, "ESBC00DNK_RMC");
    const std::vector<std::string> gga = Lines(Folder() + "ESBC00DNK_GGA.txt"), rmc = Lines(Folder() + "ESBC00DNK_RMC.txt");
    ASSERT_EQ(gga.size(), 11u);
    ASSERT_EQ(rmc.size(), 11u);
    // 10:00:00 GPS is 09:59:42 UTC; float PPP is quality 5, a valid (A) autonomous (A) fix.
    EXPECT_EQ(gga[0].substr(0, 57), "$GPGGA,095942.00,5529.6140539,N,00827.4098184,E,5,8,0.00,");
    // The eleventh epoch is five minutes after the first.
    EXPECT_EQ(gga[10].substr(0, 17), "$GPGGA,100442.00,");
    EXPECT_EQ(rmc[0].substr(0, 60), "$GPRMC,095942.00,A,5529.6140539,N,00827.4098184,E,0.0,0.0,25");
    EXPECT_NE(rmc[0].find(",250620,,,A*"), std::string::npos) << rmc[0];
    for (const char* file : {"ESBC00DNK_GGA.txt", "ESBC00DNK_RMC.txt"}) {
        // Recomputes each checksum as the XOR of the characters between the dollar sign and the
        // star and counts the matches. Opening with newline='' keeps the CR LF pairs, so the split
        // also proves the line ends. A line without exactly one star stops the script, and the
        // count is then missing.
        const std::string good = Capture(
            "/usr/bin/python3 -c \"import sys,functools\n"
            "n=0\n"
            "for l in open(sys.argv[1],newline='').read().split(chr(13)+chr(10)):\n"
            " if not l: continue\n"
            " body,sum=l[1:].split('*')\n"
            " n+=int(functools.reduce(lambda a,c:a^ord(c),body,0))==int(sum,16)\n"
            "print(n)\" '" +
            Folder() + file + "'");
        EXPECT_EQ(good, "11\n") << file;
        const std::string gpx = Capture("gpsbabel -t -i nmea,date=20200625 -f '" + Folder() + file + "' -o gpx -F - 2>&1");
        const std::regex pt("<trkpt lat=\"([-0-9.]+)\" lon=\"([-0-9.]+)\"");
        // Collected first because reference positions exist only for the two ends of the track;
        // the size check below keeps front and back valid.
        std::vector<std::pair<double, double>> read;
        for (auto it = std::sregex_iterator(gpx.begin(), gpx.end(), pt); it != std::sregex_iterator(); ++it)
            read.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
        ASSERT_EQ(read.size(), 11u) << gpx;
        EXPECT_NEAR(read.front().first, 55.4935675650, 1e-8) << file;
        EXPECT_NEAR(read.front().second, 8.4568303060, 1e-8) << file;
        // The last epoch: 55.4935675533 8.4568303386 (cs2cs as above).
        EXPECT_NEAR(read.back().first, 55.4935675533, 1e-8) << file;
        EXPECT_NEAR(read.back().second, 8.4568303386, 1e-8) << file;
    }
}

TEST_F(Exports, PositionsOnTheProjectsUserDatum) {
    // The template's datum 5004: Krassovsky, seven parameters to WGS 84. The
    // references come from PROJ:
    // cct -d 10 +proj=pipeline +step +proj=cart +ellps=WGS84 +step +inv +proj=helmert +exact
    //   +convention=coordinate_frame +x=23.57 +y=-140.95 +z=-79.8 +rx=0 +ry=-0.35 +rz=-0.79 +s=-0.22
    //   +step +inv +proj=cart +ellps=krass
    struct Case {
        // The stored WGS 84 position, followed by what the same point must read on the user datum.
        // The second case also has a southern latitude, a western longitude and a height that goes
        // from 12.5 m to -220.3332 m.
        Epoch wgs;
        double lat, lon, h;
    } cases[] = {
        {{55.75, 37.6, 150, Utc(2024, 3, 1, 10, 0, 0)}, 55.7499577022, 37.6018744105, 145.4353765137},
        {{-7.25, -45.5, 12.5, Utc(2024, 3, 1, 10, 0, 1)}, -7.2493430571, -45.4994683191, -220.3332406711},
    };
    InstallLegacyDisplay();
    ASSERT_TRUE(f.props.SetUserDatum(5004));
    f.props.SetDisplayCoordSys(118);
    auto r = Recordset(AddRecordset("DATUM", {cases[0].wgs, cases[1].wgs}), "DATUM");
    auto m = Manager(geographic.get());
    m->ExportCFile(r.get());
    m->ExportGGA(r.get());
    const std::vector<std::string> c = Lines(Folder() + "DATU_CFileReport.txt");
    const std::vector<std::string> gga = Lines(Folder() + "DATUM_GGA.txt");
    ASSERT_EQ(c.size(), 4u);
    ASSERT_EQ(gga.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const Case& k = cases[i];
        char ns = 0, ew = 0;
        double lat = 0, lon = 0, h = 0;
        // Offset 40 skips site, date, time, satellites and PDOP and lands on the blank before the
        // latitude's letter. The angles are printed unsigned, so the letter has to be turned back
        // into a sign.
        ASSERT_EQ(std::sscanf(c[i + 2].c_str() + 40, " %c %lf %c %lf %lf", &ns, &lat, &ew, &lon, &h), 5) << c[i + 2];
        EXPECT_NEAR(ns == 'S' ? -lat : lat, k.lat, 1e-8) << c[i + 2];
        EXPECT_NEAR(ew == 'W' ? -lon : lon, k.lon, 1e-8) << c[i + 2];
        EXPECT_NEAR(h, k.h, 1e-4) << c[i + 2];
        double ddmm = 0, dddmm = 0;
        // Offset 17 is just past the sentence name and the time; quality, satellites and dilution
        // are read but not stored, leaving five values to count.
        ASSERT_EQ(std::sscanf(gga[i].c_str() + 17, "%lf,%c,%lf,%c,%*d,%*d,%*f,%lf", &ddmm, &ns, &dddmm, &ew, &h), 5) << gga[i];
        // Undoes the degrees-and-minutes packing: 4530.0 gives 45 whole degrees and 30 minutes, so
        // 45.5.
        lat = std::floor(ddmm / 100) + std::fmod(ddmm, 100) / 60;
        lon = std::floor(dddmm / 100) + std::fmod(dddmm, 100) / 60;
        EXPECT_NEAR(ns == 'S' ? -lat : lat, k.lat, 1e-8) << gga[i];
        EXPECT_NEAR(ew == 'W' ? -lon : lon, k.lon, 1e-8) << gga[i];
        EXPECT_NEAR(h, k.h, 1e-4) << gga[i];
    }
    // Without a user datum the positions stay on WGS 84.
    f.props.SetUserDatum(0);
    f.props.SetDisplayCoordSys(118);
    m->ExportCFile(r.get());
    EXPECT_NE(Lines(Folder() + "DATU_CFileReport.txt").at(2).find("N 55.75000000  E  37.60000000"), std::string::npos);
    // The display and its factory were installed for this test alone and are removed so that later
    // tests start without them.
    SetLegacyDisplayFactory(nullptr);
    f.props.LegacyDisplay.reset();
}

// GGA's altitude is above mean sea level with the geoid separation in its
// own field: altitude + separation is the ellipsoidal height.
TEST_F(Exports, GgaAltitudeAboveTheProjectGeoid) {
    // Near Tokyo: N = 36.4441 m from
    //   echo 139.767125 35.681236 0 | cct -d 4 +proj=vgridshift +grids=egm96_15.gtx +multiplier=1
    auto r = Recordset(AddRecordset("TOKYO", {{35.681236, 139.767125, 41.25, Utc(2024, 3, 1, 10, 0, 0)}}), "TOKYO");
    // The geoid source is installed before the geoid is chosen by name, and both are undone once
    // the export has run.
    test::UseProjEgm96ForProjectGeoids();
    f.props.SetGeoid("EGM96");
    auto m = Manager(geographic.get());
    m->ExportGGA(r.get());
    SetGeoidModelFactory(nullptr);
    f.props.SetGeoid("");
    const std::vector<std::string> gga = Lines(Folder() + "TOKYO_GGA.txt");
    ASSERT_EQ(gga.size(), 1u);
    double altitude = 0, separation = 0;
    char altitudeUnit = 0, separationUnit = 0;
    // Only the four stored values count. A skipped %*[^,] needs at least one character, so an
    // empty time or coordinate field makes the count fall short.
    ASSERT_EQ(std::sscanf(gga[0].c_str(), "$GPGGA,%*[^,],%*[^,],%*c,%*[^,],%*c,%*d,%*d,%*f,%lf,%c,%lf,%c", &altitude,
                          &altitudeUnit, &separation, &separationUnit),
              4)
        << gga[0];
    EXPECT_NEAR(separation, 36.4441, 1e-4) << gga[0];
    // 41.25 - 36.4441 leaves 4.8059 m above sea level; with the sign of the separation reversed it
    // would be 77.6941.
    EXPECT_NEAR(altitude, 41.25 - 36.4441, 1e-4) << gga[0];
    EXPECT_EQ(altitudeUnit, 'M');
    EXPECT_EQ(separationUnit, 'M');
}

TEST_F(Exports, NothingWrittenWithoutRowsOrWhenTheDialogIsCancelled) {
    auto empty = Recordset(AddRecordset("EMPTY", {}), "EMPTY");
    auto m = Manager(geographic.get());
    m->ExportCFile(empty.get());
    m->ExportGGA(empty.get());
    m->ExportRMC(empty.get());
    // Without rows the user is not asked for a file name at all.
    EXPECT_TRUE(requests.empty());
    // Each says so: none ends without a word.
    EXPECT_EQ(messages->Texts(), "No data\nNo data\nNo data\n");

    auto r = Recordset(AddRecordset("ONE", {{1, 2, 3, Utc(2024, 1, 1, 0, 0, 0)}}), "ONE");
    cancelDialog = true;
    m->ExportGGA(r.get());
    m->ExportRMC(r.get());
    m->ExportCFile(r.get());
    // The three empty runs added no requests, so these all come from the cancelled dialogs.
    EXPECT_EQ(requests.size(), 3u);
    // The file is opened only after the dialog has been answered; a cancelled run leaves not even
    // an empty one.
    EXPECT_TRUE(std::filesystem::is_empty(Folder()));
}

TEST_F(Exports, CancelKeepsTheLinesWrittenSoFar) {
    std::vector<Epoch> epochs;
    for (int i = 0; i < 50; ++i) epochs.push_back({10, 10, 0, Utc(2024, 1, 1, 0, 0, i)});
    auto r = Recordset(AddRecordset("LONG", epochs), "LONG");
    auto m = Manager(geographic.get());
    // Makes the progress recorder cancel early in the run of 50 rows.
    f.record.cancelAfterGauges = 1;
    EXPECT_THROW(m->ExportCFile(r.get()), ExcCancelledByUser);
    const std::vector<std::string> c = Lines(Folder() + "LONG_CFileReport.txt");
    // At least title, captions and one row must be there, and fewer than the 52 lines of a
    // complete file.
    ASSERT_GE(c.size(), 3u);
    EXPECT_LT(c.size(), 52u);
    // The last line starts with the site code, so the file ends in a data row and not in the
    // captions.
    EXPECT_EQ(c.back().substr(0, 4), "LONG");
    EXPECT_EQ(f.manager->ProgressWindow(), nullptr);  // closed with the file
}

}  // namespace
}  // namespace qvx
