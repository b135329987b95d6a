// Reference-station files by FTP from pyftpdlib on loopback: template names
// for a day and an hour, ".Z" names fetched as ".gz", upper-case names,
// every second period, a span over New Year, the day's navigation file,
// login errors reported, and no temporary folder left when nothing came.
#include "receivers/RinexFtp.h"
#include "receivers/SiteSystems.h"
#include "receivers/StationListLoader.h"
#include "receivers/StationsLayer.h"

#include "GnssTestDb.h"
#include "LoopbackPeers.h"
#include "mztest/KillHarness.h"
#include "core/ProgramDatabase.h"
#include "core/Folders.h"
#include "gnss/Epoch.h"

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/Geodesic.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>

using namespace qvx;
using namespace qvx::test;
namespace fs = std::filesystem;

namespace {

std::string Bytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct FtpFixture : ::testing::Test {
    GnssTestDb db;
    fs::path root;
    std::unique_ptr<Process> server;
    int port = 0;

    void SetUp() override {
        setenv("MZ_SECRET_KEY_FILE", db.File("secret.key").c_str(), 1);
        setenv("TMPDIR", db.File("").c_str(), 1);
        root = db.File("server");
        Put("obs/2015/033/abcd0330.15o.gz", "gzip bytes of day 33");
        Put("obs/2015/033/EFGH0330.15O.Z", "upper-case day 33");
        for (int d = 34; d <= 36; ++d)
            Put("obs/2015/0" + std::to_string(d) + "/abcd0" + std::to_string(d) + "0.15o.gz", "day " + std::to_string(d));
        Put("obs/2015/365/abcd3650.15o.gz", "day 365");
        Put("obs/2016/001/abcd0010.16o.gz", "day 1 of 2016");
        Put("nav/2015/033/brdc0330.15n", "navigation of day 33");
        // The server takes a port of the system's choosing and names it once
        // its socket listens: a port picked here and bound there could be
        // taken between by another test's connection or passive listener.
        server =
            std::make_unique<Process>(std::vector<std::string>{"/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p",
                                                               "0", "-d", root.string(), "-u", "surveyor", "-P", "pw-123"},
                                      db.File("ftpd.log"));
        const std::string listening = ">>> starting FTP server on 127.0.0.1:";
        ASSERT_TRUE(WaitForOutput(*server, listening)) << Bytes(db.File("ftpd.log"));
        const std::string log = Bytes(db.File("ftpd.log"));
        port = std::atoi(log.c_str() + log.find(listening) + listening.size());
        ASSERT_GT(port, 0) << log;
        System(7, "NET", "@s@d0.@eo.Z", "surveyor", "pw-123");
        System(3, "BRDC", "x", "surveyor", "pw-123");
        db.param->Execute("UPDATE SiteSystem SET ndir = 'nav/@y/@d', nname = 'brdc@d0.@en' WHERE SysID = 3");
    }
    void Put(const std::string& rel, const std::string& text) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel, std::ios::binary) << text;
    }
    void System(int id, const std::string& name, const std::string& fname, const std::string& user, const std::string& password) {
        db.param->ExecuteBound("DELETE FROM SiteSystem WHERE SysID = ?", {id});
        db.param->ExecuteBound(
            "INSERT INTO SiteSystem (SysID, SysName, host, root, dir, fname, [user], pswd, [hidden]) "
            "VALUES (?, ?, ?, '', 'obs/@y/@d', ?, ?, ?, FALSE)",
            {id, name, "127.0.0.1:" + std::to_string(port), fname, user, ProtectSitePassword(password)});
    }
    std::set<std::string> Names(const RStationDownloadResult& r) {
        std::set<std::string> out;
        for (const RFileInfo& f : r.Files) out.insert(fs::path(f.FileName).filename().string());
        return out;
    }
    // The program's temporary folders (made by CreateTempDir below the user's temporary folder).
    std::set<std::string> TempEntries() {
        std::set<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(GetTempFolder(), ec))
            if (e.is_directory() && e.path().filename().string().rfind("tmp", 0) == 0) out.insert(e.path().string());
        return out;
    }
};

gnss::models::GpsTime Day(int y, int m, int d, int h = 0) { return EncodeGpsTime(y, m, d, h, 0, 0); }

}  // namespace

TEST(RinexFtpNames, PlaceholdersForDaysAndHours) {
    TRinexFTP ftp(nullptr);
    ftp.SetStation("ABCD");
    ftp.SetSpan(Day(2015, 2, 2), Day(2015, 2, 2));
    EXPECT_EQ(ftp.Substitute("@s@d0.@eo"), "abcd0330.15o");
    EXPECT_EQ(ftp.Substitute("@y/@d/@m@n/@w@v"), "2015/033/0202/18301");
    struct Hour {
        gnss::models::GpsTime t;
        const char* name;
        const char* date;  // @m@n @w@v @g @H
    } hours[] = {{Day(2015, 2, 2, 13), "abcd033n.15o", "0202 18301 13 N"},
                 {Day(2015, 2, 3, 1), "abcd034b.15o", "0203 18302 01 B"},
                 {Day(2015, 12, 31, 23), "abcd365x.15o", "1231 18774 23 X"},
                 {Day(2016, 1, 1, 0), "abcd001a.16o", "0101 18775 00 A"}};
    for (const Hour& h : hours) {
        ftp.SetHour(h.t);
        EXPECT_EQ(ftp.Substitute("@s@d@h.@eo"), h.name);
        EXPECT_EQ(ftp.Substitute("@m@n @w@v @g @H"), h.date);
    }
    const std::regex shape("[a-y]{3,9}@[a-y]{5,9}\\.com");
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(std::regex_match(AnonymousPassword(), shape));
}

TEST_F(FtpFixture, DayFilesUpperCaseStepsNewYearAndNavigation) {
    RStationDownload q;
    q.Stations = {"ABCD", "efgh"};
    q.SysId = 7;
    q.Begin = Day(2015, 2, 2, 10);
    q.End = q.Begin;
    q.WithNavigation = true;
    std::vector<std::string> lines;
    RStationDownloadProgress progress;
    progress.Line = [&](const std::string& l) { lines.push_back(l); };
    RStationDownloadResult r = DownloadStationFiles(*db.param, q, progress);
    EXPECT_EQ(r.ObsCount, 2);
    EXPECT_EQ(Names(r), (std::set<std::string>{"abcd0330.15o.gz", "EFGH0330.15O.Z"}));
    EXPECT_EQ(Bytes(fs::path(r.Folder) / "abcd0330.15o.gz"), "gzip bytes of day 33");
    EXPECT_EQ(Bytes(fs::path(r.Folder) / "brdc0330.15n"), "navigation of day 33");
    EXPECT_EQ(r.OtherCount, 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Loading file abcd0330.15o.Z"), lines.end());
    DeleteDirTree(r.Folder, true);

    // Every second period over four days: the even GPS day numbers only.
    q.Stations = {"ABCD"};
    q.WithNavigation = false;
    q.Begin = Day(2015, 2, 2);
    q.End = Day(2015, 2, 5, 12);
    q.Step = 2;
    r = DownloadStationFiles(*db.param, q);
    std::set<std::string> even;
    for (int d = 33; d <= 36; ++d)
        if ((Day(2015, 2, 2) / gnss::models::kTicksPerDay + (d - 33)) % 2 == 0)
            even.insert("abcd0" + std::to_string(d) + "0.15o.gz");
    EXPECT_EQ(even.size(), 2u);
    EXPECT_EQ(Names(r), even);
    DeleteDirTree(r.Folder, true);

    // A caller that stops after two of four days keeps those two, and the
    // file report tells the share and the count.
    q.Step = 1;
    std::vector<std::pair<double, std::string>> files;
    RStationDownloadProgress stopping;
    stopping.Files = [&](double f, const std::string& text) {
        if (f >= 0) files.emplace_back(f, text);
        return files.size() < 2;
    };
    int64_t bytesHeard = 0;
    stopping.Bytes = [&](double f, const std::string& text) {
        EXPECT_GE(f, 0.0);
        EXPECT_LE(f, 1.0);
        EXPECT_EQ(text.substr(text.size() - 6), " bytes");
        ++bytesHeard;
    };
    r = DownloadStationFiles(*db.param, q, stopping);
    EXPECT_EQ(Names(r), (std::set<std::string>{"abcd0330.15o.gz", "abcd0340.15o.gz"}));
    EXPECT_EQ(r.ObsCount, 2);
    EXPECT_EQ(files, (std::vector<std::pair<double, std::string>>{{0.25, "File 1 from 4"}, {0.5, "File 2 from 4"}}));
    EXPECT_GT(bytesHeard, 0);
    DeleteDirTree(r.Folder, true);

    // Over New Year.
    q.Step = 1;
    q.Begin = Day(2015, 12, 31, 6);
    q.End = Day(2016, 1, 1, 6);
    r = DownloadStationFiles(*db.param, q);
    EXPECT_EQ(Names(r), (std::set<std::string>{"abcd3650.15o.gz", "abcd0010.16o.gz"}));
    DeleteDirTree(r.Folder, true);

    // A folder of the caller's is used as it is.
    q.Folder = db.File("mine");
    fs::create_directories(q.Folder);
    r = DownloadStationFiles(*db.param, q);
    EXPECT_EQ(r.Folder, q.Folder);
    EXPECT_TRUE(fs::exists(fs::path(q.Folder) / "abcd0010.16o.gz"));

    // The navigation file of one day for the epochs.
    const std::string nav = DownloadNavigationFile(*db.param, Day(2015, 2, 2, 15), db.File("navdir"));
    EXPECT_EQ(fs::path(nav).filename(), "brdc0330.15n");
    EXPECT_EQ(Bytes(nav), "navigation of day 33");
}

// A download killed at random moments over an older file of its name: the
// local file is the older one or the whole download, never a part.
TEST_F(FtpFixture, AKilledDownloadLeavesTheOlderFileOrTheWholeOne) {
    std::string big(6 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + (i * 7919) % 26);
    Put("obs/2015/033/big.15o", big);
    const fs::path folder = db.File("fetched"), local = folder / "big.15o";
    fs::create_directories(folder);
    const std::string older = "an older file of the name\n";
    std::ofstream(local, std::ios::binary) << older;
    mztest::KillAtRandomMoments(
        20,
        [&](int) {
            TRinexFTP ftp(db.param.get());
            if (!ftp.Connect("127.0.0.1:" + std::to_string(port), "surveyor", "pw-123")) throw std::runtime_error(ftp.LastError);
            ftp.TempFolder = folder.string();
            int count = 0;
            if (ftp.GetFile("obs/2015/033", "big.15o", count).empty()) throw std::runtime_error(ftp.LastError);
        },
        [&](const mztest::KillRun& run) {
            if (run.round == 0) ASSERT_EQ(run.exitCode, 0);
            const std::string now = Bytes(local);
            EXPECT_TRUE(now == older || now == big) << run.When() << ": " << now.size() << " bytes";
            std::ofstream(local, std::ios::binary) << older;
        });
}

TEST_F(FtpFixture, NothingFoundAndLoginErrors) {
    RStationDownload q;
    q.Stations = {"ABCD"};
    q.SysId = 7;
    q.Begin = Day(2014, 6, 1);
    q.End = Day(2014, 6, 3);
    const auto before = TempEntries();
    try {
        DownloadStationFiles(*db.param, q);
        ADD_FAILURE();
    } catch (const ExceptionQVX& e) {
        EXPECT_STREQ(e.what(), "Nothing to do: no obs files found");
    }
    EXPECT_EQ(TempEntries(), before);

    // A refused login says so, not "no obs files found".
    System(7, "NET", "@s@d0.@eo.Z", "surveyor", "wrong");
    q.Begin = q.End = Day(2015, 2, 2);
    try {
        DownloadStationFiles(*db.param, q);
        ADD_FAILURE();
    } catch (const ExceptionQVX& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Can't connect 127.0.0.1:" + std::to_string(port) + ": ", 0), 0u) << e.what();
    }
    // The login given by the caller comes before the system's.
    q.User = "surveyor";
    q.Password = "pw-123";
    const RStationDownloadResult r = DownloadStationFiles(*db.param, q);
    EXPECT_EQ(r.ObsCount, 1);
    DeleteDirTree(r.Folder, true);
    EXPECT_EQ(TempEntries(), before);
    // A server that is not there.
    TRinexFTP ftp(db.param.get());
    EXPECT_THROW(ftp.Reconnect("127.0.0.1:" + std::to_string(FreePort()), "u", "p"), ExceptionQVX);
    EXPECT_FALSE(ftp.Connect("bad/host@x", "", ""));
}

TEST_F(FtpFixture, StationListFetchedUnpackedAndImported) {
    // A compressed plain list on the coordinates server, packed by gzip and
    // unpacked in this process (the cutil column's program is not run).
    const std::string list =
        "Station positions\nSite Epoch x y z\n--\n--\n"
        "ABCD 2010.0 4331297.3480 567555.6390 4633133.7280 -13.5 18.1 10.3\n"
        "EFGH 2010.0 4075580.3850 931853.9610 4801568.2580 -15.6 17.1 10.2\n";
    Put("coord/net_list.txt", list);
    ASSERT_EQ(std::system(("gzip -f '" + (root / "coord" / "net_list.txt").string() + "'").c_str()), 0);
    db.param->ExecuteBound(
        "INSERT INTO SiteSystemCoordinates (SysId, host, ftp, dir, file, [default], [user], pswd) "
        "VALUES (7, ?, ?, 'coord', 'net_list', TRUE, 'surveyor', ?)",
        {"127.0.0.1:" + std::to_string(port), "127.0.0.1:" + std::to_string(port), ProtectSitePassword("pw-123")});
    // the program the row names (a Windows gzip.exe in the shipped lists) is never run
    db.param->Execute("INSERT INTO SiteSystemCoordinatesExt (SysID, ext, cext, cutil) VALUES (7, '.txt', '.gz', '../../bin/sh')");
    std::vector<std::string> texts;
    EXPECT_EQ(LoadStationList(*db.param, 7, "", "", [&](double, const std::string& t) { texts.push_back(t); }), 2);
    dao::Variant n;
    db.param->QueryValueBound("SELECT Count(*) FROM Sites WHERE SysId = 7", {}, 0, n);
    EXPECT_EQ(n.AsInt32(), 2);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Loading CORS net_list..."), texts.end());
}

TEST_F(FtpFixture, StationsNearByGeodesicDistanceAndPreciseOrbits) {
    // Stations north of a position at 80, 95 and 120 km along the meridian:
    // with 100 km the first two (a 90 km-a-degree test would take the third too).
    const double lat0 = 47.0, lon0 = 8.0;
    const GeographicLib::Geodesic& g = GeographicLib::Geodesic::WGS84();
    struct S {
        const char* name;
        double km;
        int sys;
    } stations[] = {{"ABCD", 80, 7}, {"EFGH", 95, 7}, {"FARR", 120, 7}, {"OTHR", 10, 9}};
    db.param->Execute("INSERT INTO SiteSystem (SysID, SysName, [hidden]) VALUES (9, 'NINE', FALSE)");
    for (const S& s : stations) {
        double lat = 0, lon = 0;
        g.Direct(lat0, lon0, 0, s.km * 1000, lat, lon);
        db.param->ExecuteBound("INSERT INTO Sites (SysId, Site) VALUES (?, ?)", {s.sys, std::string(s.name)});
        dao::Variant id;
        db.param->QueryValueBound("SELECT Max(ID) FROM Sites", {}, 0, id);
        db.param->ExecuteBound("INSERT INTO SiteCrd (ID, Lat, Lon) VALUES (?, ?, ?)", {id.AsInt32(), lat, lon});
    }
    const auto near = StationsNear(*db.param, {{lat0, lon0}}, 100);
    EXPECT_EQ(near, (std::vector<std::pair<int, std::string>>{{7, "ABCD"}, {7, "EFGH"}, {9, "OTHR"}}));
    // The first system's stations are fetched (EFGH's file is there in upper case).
    const RStationDownloadResult r =
        DownloadStationsNear(*db.param, {{lat0, lon0}}, 100, "", "", Day(2015, 2, 2, 6), Day(2015, 2, 2, 6));
    EXPECT_EQ(Names(r), (std::set<std::string>{"abcd0330.15o.gz", "EFGH0330.15O.Z"}));
    EXPECT_TRUE(fs::exists(fs::path(r.Folder) / "brdc0330.15n"));
    DeleteDirTree(r.Folder, true);
    EXPECT_TRUE(StationsNear(*db.param, {{-47.0, 8.0}}, 100).empty());

    // Precise orbits, day by GPS day across New Year.
    System(11, "PRNAV", "x", "surveyor", "pw-123");
    db.param->Execute("UPDATE SiteSystem SET ndir = 'orb/@w', nname = 'igs@w@v.sp3' WHERE SysID = 11");
    Put("orb/1877/igs18774.sp3", "orbit of 2015-12-31");
    Put("orb/1877/igs18775.sp3", "orbit of 2016-01-01");
    const RStationDownloadResult orbits = DownloadPreciseOrbits(*db.param, Day(2015, 12, 31, 12), Day(2016, 1, 1, 12), "");
    ASSERT_EQ(orbits.Files.size(), 2u);
    EXPECT_EQ(orbits.Files[1].FileType, gnss::files::ImportKind::CompressPacked);
    EXPECT_EQ(Bytes(orbits.Files[1].FileName), "orbit of 2016-01-01");
    DeleteDirTree(orbits.Folder, true);
    EXPECT_THROW(DownloadPreciseOrbits(*db.param, Day(2014, 1, 1), Day(2014, 1, 2), ""), ExceptionQVX);
}

TEST_F(FtpFixture, EpochWithoutEphemeridesGetsTheDaysNavigationFile) {
    // 2 April 2005 (day 092): the navigation file of the test data on the server.
    std::ifstream nav(std::string(MZ_TESTDATA_DIR) + "/rinex/07590920.05n", std::ios::binary);
    Put("nav/2005/092/brdc0920.05n", std::string(std::istreambuf_iterator<char>(nav), {}));
    InstallEphemerisDownload();
    const gnss::models::GpsTime t = Day(2005, 4, 2, 0) + 30 * 60 * gnss::models::kTicksPerSecond;
    TQVX_Epoch epoch(db.project.get(), db.param.get(), true);
    epoch.LoadNavigation(t - 3600 * gnss::models::kTicksPerSecond, t + 3600 * gnss::models::kTicksPerSecond);
    ASSERT_TRUE(epoch.SatsWithEphemeris().none());
    epoch.DownloadEphemeris(t);
    EXPECT_GT(epoch.SatsWithEphemeris().count(), 4u);
    dao::Variant n;
    db.project->QueryValueBound("SELECT Count(*) FROM Navigations", {}, 0, n);
    EXPECT_GT(n.AsInt32(), 0);
    // A day the server does not have: no ephemeris.
    TQVX_Epoch later(db.project.get(), db.param.get(), true);
    EXPECT_THROW(later.DownloadEphemeris(Day(2006, 4, 2, 1)), ExceptionQVXNoEphemeris);
    EphemerisDownloader() = {};
}

TEST(ExternalStations, FrameOfAView) {
    struct Case {
        RGeoRect view, frame;
    } cases[] = {
        // A 2-degree view loads a 20-degree frame each way about its centre.
        {{7, 46, 9, 48}, {-2, 37, 18, 57}},
        // A small view still loads 5 degrees each side; latitudes stop at the poles.
        {{10, 88, 10.1, 88.1}, {5.05, 83.05, 15.05, 90}},
        // A view over the 180-degree meridian in 0..360 longitudes.
        {{359, 10, 1, 11}, {-10, 5.5, 10, 15.5}},
    };
    for (const Case& c : cases) {
        const RGeoRect f = ExternalStationsFrame(c.view);
        EXPECT_NEAR(f.West, c.frame.West, 1e-9);
        EXPECT_NEAR(f.South, c.frame.South, 1e-9);
        EXPECT_NEAR(f.East, c.frame.East, 1e-9);
        EXPECT_NEAR(f.North, c.frame.North, 1e-9);
    }
    EXPECT_THROW(ExternalStationsFrame({5000, 0, 5001, 1}), ExceptionQVX);
}

TEST_F(FtpFixture, SevenStationsInRangeOneFileMissingFetchesTheFiveNearestOfTheRest) {
    // Seven stations 20..80 km east of a record set, one 1000 km away; the
    // nearest one has no file on the server.
    const double x0 = 4331297.348, y0 = 567555.639, z0 = 4633133.728;
    const double l = std::atan2(y0, x0);
    const double e[3] = {-std::sin(l), std::cos(l), 0};
    const char* names[] = {"NOFL", "STA1", "STA2", "STA3", "STA4", "STA5", "STA6", "FARS"};
    const double km[] = {20, 30, 40, 50, 60, 70, 80, 1000};
    for (int i = 0; i < 8; ++i) {
        const double d = km[i] * 1000;
        const double x = x0 + d * e[0], y = y0 + d * e[1], z = z0;
        double lat = 0, lon = 0, h = 0;
        const GeographicLib::Geocentric& g = GeographicLib::Geocentric::WGS84();
        g.Reverse(x, y, z, lat, lon, h);
        db.param->ExecuteBound("INSERT INTO Sites (SysId, Site) VALUES (7, ?)", {std::string(names[i])});
        dao::Variant id;
        db.param->QueryValueBound("SELECT Max(ID) FROM Sites", {}, 0, id);
        db.param->ExecuteBound("INSERT INTO SiteCrd (ID, X, Y, Z, Lat, Lon) VALUES (?, ?, ?, ?, ?, ?)",
                               {id.AsInt32(), x, y, z, lat, lon});
        if (i > 0)
            Put(std::string("obs/2015/033/") + char(std::tolower(names[i][0])) + "ta" + std::to_string(i) + "0330.15o.gz",
                names[i]);
    }
    for (int i = 1; i <= 6; ++i) ASSERT_TRUE(fs::exists(root / ("obs/2015/033/sta" + std::to_string(i) + "0330.15o.gz")));
    const auto near = StationsInRange(*db.param, 7, x0, y0, z0, 100);
    ASSERT_EQ(near.size(), 7u);
    EXPECT_EQ(near.front().Name, "NOFL");
    const std::string folder = db.File("refobs");
    fs::create_directories(folder);
    std::vector<std::string> fetched;
    const RStationDownloadResult r =
        DownloadNearestStations(*db.param, 7, near, false, Day(2015, 2, 2, 6), Day(2015, 2, 2, 8), folder, &fetched);
    EXPECT_EQ(fetched, (std::vector<std::string>{"STA1", "STA2", "STA3", "STA4", "STA5"}));
    EXPECT_EQ(r.ObsCount, 5);
    EXPECT_FALSE(fs::exists(fs::path(folder) / "sta60330.15o.gz"));
    EXPECT_TRUE(fs::exists(fs::path(folder) / "brdc0330.15n"));
    // The fetched stations as reference points of the project, once each.
    MakeReferencePointsForFiles(*db.project, *db.param, r.Files, 7);
    MakeReferencePointsForFiles(*db.project, *db.param, r.Files, 7);
    dao::Variant points;
    db.project->QueryValueBound("SELECT Count(*) FROM ReferencePoint WHERE Name LIKE 'STA?(NET)'", {}, 0, points);
    EXPECT_EQ(points.AsInt32(), 5);
    // A kinematic record set takes the one nearest station that has a file.
    DownloadNearestStations(*db.param, 7, near, true, Day(2015, 2, 2, 6), Day(2015, 2, 2, 8), folder, &fetched);
    EXPECT_EQ(fetched, (std::vector<std::string>{"STA1"}));
    // None left: nothing.
    EXPECT_TRUE(
        DownloadNearestStations(*db.param, 7, {near.front()}, false, Day(2015, 2, 2, 6), Day(2015, 2, 2, 8), folder, &fetched)
            .Files.empty());
}

TEST_F(FtpFixture, MakeReferencePointTwiceMakesOne) {
    db.param->Execute("UPDATE SiteSystem SET SysName = 'CORS' WHERE SysID = 7");
    db.param->Execute("INSERT INTO Sites (SysId, Site) VALUES (7, 'ABCD')");
    dao::Variant id;
    db.param->QueryValueBound("SELECT Max(ID) FROM Sites", {}, 0, id);
    db.param->ExecuteBound(
        "INSERT INTO SiteCrd (ID, RefEpoch, X, Y, Z, Vx, Vy, Vz) VALUES (?, 2010.0, 4331297.348, "
        "567555.639, 4633133.728, -0.0135, 0.0181, 0.0103)",
        {id.AsInt32()});
    EXPECT_GT(MakeReferencePoint(*db.project, *db.param, id.AsInt32()), 0);
    EXPECT_EQ(MakeReferencePoint(*db.project, *db.param, id.AsInt32()), 0);
    EXPECT_EQ(MakeReferencePoint(*db.project, *db.param, 9999), 0);
    auto rs = db.project->OpenRecordset(
        "SELECT P.Name, P.X, P.Epoch, G.GroupName FROM ReferencePoint P INNER JOIN ReferenceGroup G ON P.GroupID = G.GroupID");
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->GetValue("Name").AsString(), "ABCD(CORS)");
    EXPECT_DOUBLE_EQ(rs->GetDouble("X"), 4331297.348);
    EXPECT_DOUBLE_EQ(rs->GetDouble("Epoch"), 2010.0);
    EXPECT_EQ(rs->GetValue("GroupName").AsString(), "External Stations");
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    // Its own system is geographic WGS 84, its coordinates there those of GeographicLib.
    rs = db.project->OpenRecordset("SELECT CoordSysDatum, EX, EY, EZ, vX FROM ReferencePoint");
    ASSERT_FALSE(rs->Eof());
    const std::string cs = rs->GetValue("CoordSysDatum").AsString();
    EXPECT_NE(cs.find("<name>WGS 84</name>"), std::string::npos);
    EXPECT_NE(cs.find("<type>GEODETIC</type>"), std::string::npos);
    EXPECT_NE(cs.find("TARGET_COORDINATE_SYSTEM_NAME=\"WGS 84(WGS84)\""), std::string::npos);
    EXPECT_NE(cs.find("PAR_FLATTENING_TARGET=\"0.00335281066474748\""), std::string::npos);
    double lat = 0, lon = 0, h = 0;
    GeographicLib::Geocentric::WGS84().Reverse(4331297.348, 567555.639, 4633133.728, lat, lon, h);
    EXPECT_NEAR(rs->GetDouble("EX"), lat * M_PI / 180, 1e-11);
    EXPECT_NEAR(rs->GetDouble("EY"), lon * M_PI / 180, 1e-11);
    EXPECT_NEAR(rs->GetDouble("EZ"), h, 1e-4);
    EXPECT_DOUBLE_EQ(rs->GetDouble("vX"), -0.0135);
}

// "Load internet data": the stations of the record set's square within the
// radius, the nearest station without a file dropped and the five nearest of
// the rest fetched, made reference points and imported as a reference network
// for a CORS system; the temporary folder goes. A station 5 m away is never chosen.
TEST_F(FtpFixture, LoadInternetDataFetchesTheFiveNearestOfTheRest) {
    db.param->Execute("UPDATE SiteSystem SET SysName = 'CORS' WHERE SysID = 7");
    const double x0 = 4331297.348, y0 = 567555.639, z0 = 4633133.728;
    const double l = std::atan2(y0, x0);
    const double e[3] = {-std::sin(l), std::cos(l), 0};
    const char* names[] = {"NEAR", "NOFL", "STA1", "STA2", "STA3", "STA4", "STA5", "STA6", "FARS"};
    const double km[] = {0.005, 20, 30, 40, 50, 60, 70, 80, 1000};
    for (int i = 0; i < 9; ++i) {
        const double d = km[i] * 1000;
        const double x = x0 + d * e[0], y = y0 + d * e[1], z = z0;
        double lat = 0, lon = 0, h = 0;
        GeographicLib::Geocentric::WGS84().Reverse(x, y, z, lat, lon, h);
        db.param->ExecuteBound("INSERT INTO Sites (SysId, Site) VALUES (7, ?)", {std::string(names[i])});
        dao::Variant id;
        db.param->QueryValueBound("SELECT Max(ID) FROM Sites", {}, 0, id);
        db.param->ExecuteBound("INSERT INTO SiteCrd (ID, RefEpoch, X, Y, Z, Lat, Lon, Height) VALUES (?, 2010, ?, ?, ?, ?, ?, ?)",
                               {id.AsInt32(), x, y, z, lat, lon, h});
        if (i == 0 || i > 1) {
            std::string file = names[i];
            for (char& c : file) c = static_cast<char>(std::tolower(c));
            Put("obs/2015/033/" + file + "0330.15o.gz", names[i]);
        }
    }
    RReferenceRecordset rs{x0, y0, z0, Day(2015, 2, 2, 6), Day(2015, 2, 2, 8), false};
    std::vector<std::string> imported, messages;
    std::vector<RFileInfo> pointFiles;
    double epoch = 0;
    std::string folder;
    RReferenceObservationHooks hooks;
    hooks.ReferenceEpoch = [&] { return epoch; };
    hooks.SetReferenceEpoch = [&](double y) { epoch = y; };
    hooks.MakeReferencePoints = [&](const std::vector<RFileInfo>& files) { pointFiles = files; };
    hooks.ImportFolder = [&](const std::string& f, bool referenceNetwork) {
        folder = f;
        EXPECT_TRUE(referenceNetwork);
        for (const auto& entry : fs::directory_iterator(f)) imported.push_back(entry.path().filename().string());
    };
    hooks.ProjectHasFile = [&](const std::string& stem) { return stem == "sta10330"; };
    hooks.Message = [&](const std::string& m) { messages.push_back(m); };
    const auto fetched = LoadReferenceObservations(*db.param, rs, 7, 100, hooks);
    EXPECT_EQ(fetched, (std::vector<std::string>{"STA1", "STA2", "STA3", "STA4", "STA5"}));
    EXPECT_EQ(pointFiles.size(), 5u);
    EXPECT_EQ(std::set<std::string>(imported.begin(), imported.end()),
              (std::set<std::string>{"sta10330.15o.gz", "sta20330.15o.gz", "sta30330.15o.gz", "sta40330.15o.gz",
                                     "sta50330.15o.gz", "brdc0330.15n"}));
    EXPECT_TRUE(messages.empty());
    EXPECT_DOUBLE_EQ(epoch, GpsTimeToDecimalYear(Day(2015, 2, 2)));
    EXPECT_FALSE(folder.empty());
    EXPECT_FALSE(fs::exists(folder));
    // Nothing of the project bears a fetched name: the user is told.
    hooks.ProjectHasFile = [](const std::string&) { return false; };
    LoadReferenceObservations(*db.param, rs, 7, 100, hooks);
    EXPECT_EQ(messages, (std::vector<std::string>{"Reference observations are not available at the moment."}));
    // Only the 5 m station in range.
    messages.clear();
    imported.clear();
    EXPECT_TRUE(LoadReferenceObservations(*db.param, rs, 7, 15, hooks).empty());
    EXPECT_EQ(messages, (std::vector<std::string>{"No CORS in range."}));
    EXPECT_TRUE(imported.empty());
}
