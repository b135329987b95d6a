// mzrtcm on the real stations of 2005 day 92: the stream of 0759's record
// set written and read back, sent to a caster of the test's own on loopback,
// and the MSM4 stream with 1005 and 1019 as the base of the 0759 - 3040
// vector through mzprocess, against the vector of the RINEX files.
#include "MzRun.h"

#include "core/ProgramDatabase.h"
#include "gnss/FileHeader.h"
#include "gnss/TimeScales.h"
#include "gnss/files/RtcmBits.h"
#include "rawfiles/RtcmStreamReader.h"
#include "receivers/Socket.h"
#include "receivers/SourceTable.h"

#include "GnssTestDb.h"
#include "LoopbackPeers.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include <sys/stat.h>

using namespace mzrun;
using namespace qvx;
using qvx::test::SourceCaster;

namespace {

std::string Mzrtcm() { return std::string(MZ_BINARY_DIR) + "/bin/mzrtcm"; }

std::string Bytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A project of the given receiver files made by mzprocess --new.
fs::path MakeProject(const fs::path& dir, const std::string& name, const std::vector<std::string>& files) {
    const fs::path p = dir / name;
    std::vector<std::string> argv{Program(), "--new", p.string()};
    argv.insert(argv.end(), files.begin(), files.end());
    const Result r = Exec(dir, argv);
    EXPECT_EQ(r.Code, 0) << r.Err;
    return p;
}

double Field(TXNV_Database& db, const std::string& column) {
    dao::Variant v;
    db.QueryValueBound("SELECT " + column + " FROM Solution", {}, 0, v);
    return v.IsNull() ? NAN : v.AsDouble();
}

}  // namespace

// The stream file of a record set, its summary line, and the record set read
// back from it (the reader's own tests compare every value); the errors a
// user can make, each with its message and exit code.
TEST(mzrtcm, WritesTheRecordSetsStream) {
    mztest::IsolatedFolder dir("mzrtcm-test-");
    const fs::path project = MakeProject(dir.Path(), "p.wqa", {Rinex("07590920.05o"), Rinex("07590920.05n")});
    const fs::path out = dir.Path() / "0759.rtcm3";
    const Result r = Exec(dir.Path(), {Mzrtcm(), project.string(), out.string(), "--msm", "7", "--station-id", "759"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Out.find("written: 120 epochs"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("MSM7 of G"), std::string::npos) << r.Out;
    std::set<int> numbers;
    const std::string bytes = Bytes(out);
    rtcm::ForEachFrame(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                       [&](std::span<const uint8_t> p) { numbers.insert(rtcm::MessageNumber(p)); });
    EXPECT_EQ(numbers, (std::set<int>{1005, 1013, 1019, 1033, 1077}));

    GnssTestDb db;
    RFileInfo info;
    info.FileName = out.string();
    info.ShortName = "0759.rtcm3";
    info.Size = static_cast<int64_t>(fs::file_size(out));
    info.FileTime = gnss::models::GpsTimeToDateTime(CurrentGpsTime());
    TQVX_QRL_RTCM_StreamReader reader(info, db.project.get(), db.param.get());
    reader.Init();
    const int32_t id = reader.ImportFile();
    TQVX_FileHeader h(db.project.get(), db.param.get());
    ASSERT_TRUE(h.LoadByFileID(id));
    EXPECT_EQ(h.NumberObsEpochs, 120);
    EXPECT_EQ(h.GPSTimeBeg, EncodeGpsTime(2005, 4, 2, 0, 0, 0));

    // a FIFO where the project should be, and the project with one page of
    // its epochs overwritten (as a disk fault or a cut copy leaves it)
    ASSERT_EQ(::mkfifo((dir.Path() / "fifo.wqa").c_str(), 0600), 0);
    const fs::path damaged = dir.Path() / "damaged.wqa";
    fs::copy_file(project, damaged);
    {
        std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(fs::file_size(damaged) * 3 / 4 / 4096 * 4096));
        const std::string page(4096, '\xFF');
        f.write(page.data(), static_cast<std::streamsize>(page.size()));
    }
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    } cases[] = {
        {{project.string(), out.string(), "--msm", "5"}, 2, "--msm is 4 or 7"},
        {{project.string(), out.string(), "--recordset", "nothing"}, 1, "no record set nothing"},
        {{project.string(), out.string(), "--systems", "GX"}, 2, "--systems: no system X"},
        {{(dir.Path() / "none.wqa").string(), out.string()}, 1, "none.wqa: no such file"},
        {{(dir.Path() / "fifo.wqa").string(), out.string()}, 1, "fifo.wqa: not a regular file (a FIFO)"},
        {{damaged.string(), out.string()}, 1, "damaged.wqa is damaged: "},
        {{"--serve", "127.0.0.1/MNT", out.string()}, 2, "--serve needs HOST:PORT/MOUNT"},
        {{project.string()}, 2, "PROJECT.wqa and OUT.rtcm3 are needed"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{Mzrtcm()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Result e = Exec(dir.Path(), argv);
        EXPECT_EQ(e.Code, c.code) << c.message;
        EXPECT_NE(e.Err.find(c.message), std::string::npos) << e.Err;
    }
}

// The stream sent to a caster's mount point as its NTRIP 1 source: the
// request as the protocol has it, every byte of the file; a caster that
// refuses the password ends the run with its answer.
TEST(mzrtcm, ServesTheStreamToACaster) {
    mztest::IsolatedFolder dir("mzrtcm-serve-");
    const fs::path project = MakeProject(dir.Path(), "p.wqa", {Rinex("07590920.05o"), Rinex("07590920.05n")});
    const fs::path stream = dir.Path() / "0759.rtcm3";
    ASSERT_EQ(Exec(dir.Path(), {Mzrtcm(), project.string(), stream.string(), "--msm", "4"}).Code, 0);
    const fs::path password = dir.Path() / "password";
    std::ofstream(password) << "s3cret\n";
    // a password others may read is refused before anything is sent
    fs::permissions(password, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    {
        // (no caster listens on port 9: the refusal comes before any connection)
        const Result r = Exec(dir.Path(), {Mzrtcm(), "--serve", "127.0.0.1:9/MNT", "--password-file", password.string(),
                                           "--speed", "0", stream.string()});
        EXPECT_EQ(r.Code, 1);
        EXPECT_NE(r.Err.find("must belong to this user with mode 0600 or stricter (it has mode 0644)"), std::string::npos)
            << r.Err;
    }
    fs::permissions(password, fs::perms::owner_read | fs::perms::owner_write);
    {
        SourceCaster caster("ICY 200 OK\r\n");
        const Result r = Exec(dir.Path(), {Mzrtcm(), "--serve", "127.0.0.1:" + caster.Port() + "/MNT", "--password-file",
                                           password.string(), "--speed", "0", stream.string()});
        caster.thread.join();
        EXPECT_EQ(r.Code, 0) << r.Err;
        EXPECT_NE(r.Out.find("sent: 120 epochs"), std::string::npos) << r.Out;
        EXPECT_EQ(caster.request.substr(0, caster.request.find("\r\n")), "SOURCE s3cret /MNT");
        EXPECT_NE(caster.request.find("Source-Agent: NTRIP"), std::string::npos);
        EXPECT_EQ(caster.received, Bytes(stream));
    }
    {
        SourceCaster caster("ERROR - Bad Password\r\n");
        const Result r = Exec(dir.Path(), {Mzrtcm(), "--serve", "127.0.0.1:" + caster.Port() + "/MNT", "--password-file",
                                           password.string(), "--speed", "0", stream.string()});
        caster.thread.join();
        EXPECT_EQ(r.Code, 1);
        EXPECT_NE(r.Err.find("Error: ERROR - Bad Password"), std::string::npos) << r.Err;
    }
}

// The 0759 - 3040 vector (the own engine, 120 epochs at 30 s, L1 and L2)
// from the RINEX files, and with 0759 replaced by its MSM4 stream (codes to
// 18 mm, phases to 0.56 mm) with 1005 and 1019: the same vector within 1 mm.
TEST(mzrtcm, StreamAsTheBaseGivesTheSameVector) {
    mztest::IsolatedFolder dir("mzrtcm-vector-");
    const fs::path reference = MakeProject(
        dir.Path(), "ref.wqa", {Rinex("07590920.05o"), Rinex("30400920.05o"), Rinex("07590920.05n"), Rinex("30400920.05n")});
    const fs::path base = MakeProject(dir.Path(), "base.wqa", {Rinex("07590920.05o"), Rinex("07590920.05n")});
    const fs::path stream = dir.Path() / "0759.rtcm3";
    ASSERT_EQ(Exec(dir.Path(), {Mzrtcm(), base.string(), stream.string(), "--msm", "4"}).Code, 0);
    const fs::path streamed =
        MakeProject(dir.Path(), "stream.wqa", {stream.string(), Rinex("30400920.05o"), Rinex("30400920.05n")});
    double v[2][3];
    int i = 0;
    for (const fs::path& p : {reference, streamed}) {
        const fs::path out = fs::path(p).replace_extension(".out.wqa");
        const Result r = Exec(dir.Path(), {Program(), p.string(), out.string()});
        ASSERT_EQ(r.Code, 0) << r.Err;
        EXPECT_NE(r.Summary().find("1 vectors, 1 fixed"), std::string::npos) << r.Summary();
        auto db = Open(out);
        v[i][0] = Field(*db, "dX"), v[i][1] = Field(*db, "dY"), v[i][2] = Field(*db, "dZ");
        ++i;
    }
    // the processing may take either end as the base: the same vector either way round
    if (v[1][0] * v[0][0] + v[1][1] * v[0][1] + v[1][2] * v[0][2] < 0)
        for (double& c : v[1]) c = -c;
    const double d = std::hypot(v[1][0] - v[0][0], v[1][1] - v[0][1], v[1][2] - v[0][2]);
    std::printf("stream base minus RINEX base: %.4f m (%.4f %.4f %.4f)\n", d, v[1][0] - v[0][0], v[1][1] - v[0][1],
                v[1][2] - v[0][2]);
    EXPECT_LT(d, 0.001);
    // a vector of the two stations
    EXPECT_GT(std::hypot(v[0][0], v[0][1], v[0][2]), 3000);
}

namespace {

// The header values convbin (RTKLIB 2.4.3, -r rtcm3) writes of a stream:
// its approximate position (the 1005/1006 reference point), delta H, and the
// first two epochs' times, G05's C1C and D1C at the first.
struct ConvbinRead {
    double X = NAN, Y = NAN, Z = NAN, DeltaH = NAN;
    std::vector<std::string> Epochs;
    double Code = NAN, Doppler = NAN;
};

ConvbinRead Convbin(const fs::path& dir, const fs::path& stream, const std::string& day) {
    ConvbinRead c;
    const std::string cmd = "cd '" + dir.string() + "' && convbin -r rtcm3 -tr " + day + " -v 3.04 -od -os -o cv.obs '" +
                            stream.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream f(dir / "cv.obs");
    std::vector<std::string> types;
    for (std::string l; std::getline(f, l);) {
        if (l.find("APPROX POSITION XYZ") != std::string::npos) std::sscanf(l.c_str(), "%lf %lf %lf", &c.X, &c.Y, &c.Z);
        if (l.find("ANTENNA: DELTA H/E/N") != std::string::npos) std::sscanf(l.c_str(), "%lf", &c.DeltaH);
        if (l.rfind("G ", 0) == 0 && l.find("SYS / # / OBS TYPES") != std::string::npos)
            for (size_t k = 7; k + 3 <= 60; k += 4) types.push_back(l.substr(k, 3));
        if (!l.empty() && l[0] == '>') c.Epochs.push_back(l.substr(2, 27));
        if (c.Epochs.size() == 1 && l.rfind("G05", 0) == 0)
            for (size_t k = 0; k < types.size(); ++k) {
                const std::string v = l.size() > 3 + 16 * k ? l.substr(3 + 16 * k, 14) : "";
                if (v.find_first_not_of(' ') == std::string::npos) continue;
                if (types[k] == "C1C") c.Code = std::stod(v);
                if (types[k] == "D1C") c.Doppler = std::stod(v);
            }
    }
    return c;
}

}  // namespace

// The station position of 1005/1006 is the station's mark: after mzprocess
// --set-site gives it (and an antenna height to the reference point), the
// reference point convbin reads less its delta H along the ellipsoid's
// normal is that mark to the millimetre; without it mzrtcm says the position
// is the record set's mean single-point one. References: convbin 2.4.3 on
// the stream; the mark is 0759's RINEX header position.
TEST(mzrtcm, StationMessagesGiveTheMark) {
    if (std::system("command -v convbin >/dev/null 2>&1") != 0) GTEST_SKIP() << "convbin (rtklib) is not installed";
    mztest::IsolatedFolder dir("mzrtcm-mark-");
    const double mark[3] = {-3976219.5082, 3382372.5671, 3652512.9849};
    struct Case {
        bool setSite;
        double height;
        const char* told;  // on standard error, or empty
    } cases[] = {
        {true, 0.2160, ""},
        {true, 0, ""},
        {false, 0, "the station position is the record set's mean single-point position"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const std::string name = "p" + std::to_string(++n) + ".wqa";
        const fs::path project = MakeProject(dir.Path(), name, {Rinex("07590920.05o"), Rinex("07590920.05n")});
        if (c.setSite) {
            const Result s =
                Exec(dir.Path(), {Program(), "--set-site", project.string(), "07590920.05o", "--position", "-3976219.5082",
                                  "3382372.5671", "3652512.9849", "--antenna", "NOSUCHANT", std::to_string(c.height), "arp"});
            ASSERT_EQ(s.Code, 0) << s.Err;
        }
        const fs::path stream = dir.Path() / (name + ".rtcm3");
        const Result r = Exec(dir.Path(), {Mzrtcm(), project.string(), stream.string(), "--msm", "7", "--station-id", "759"});
        ASSERT_EQ(r.Code, 0) << r.Err;
        if (*c.told) {
            EXPECT_NE(r.Err.find(c.told), std::string::npos) << r.Err;
        } else {
            EXPECT_EQ(r.Err.find("single-point"), std::string::npos) << r.Err;
        }
        const ConvbinRead read = Convbin(dir.Path(), stream, "2005/04/02 00:00:00");
        if (!c.setSite) {
            EXPECT_GT(std::hypot(read.X - mark[0], read.Y - mark[1], read.Z - mark[2]), 0.3);  // the mean is not the mark
            continue;
        }
        EXPECT_NEAR(read.DeltaH, c.height, 1e-4);
        const double lat = std::atan2(read.Z, std::hypot(read.X, read.Y) * (1 - 0.00669437999014));
        const double lon = std::atan2(read.Y, read.X);
        const double up[3] = {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
        EXPECT_NEAR(read.X - read.DeltaH * up[0], mark[0], 0.001);
        EXPECT_NEAR(read.Y - read.DeltaH * up[1], mark[1], 0.001);
        EXPECT_NEAR(read.Z - read.DeltaH * up[2], mark[2], 0.001);
    }
}

// MSM carries epochs to the millisecond: an epoch 0.4 ms before the second
// (a receiver's tag the import left there) goes at the second, not at the
// millisecond before it, and its ranges move by their Doppler to it. The
// u-blox log's first epoch moved 0.4 ms early in the project: convbin reads
// the stream's first epochs at 05:59:25.000 and 26.000, and G05's code there
// differs from the unmoved stream's by its range rate times 0.4 ms.
TEST(mzrtcm, EpochsAtTheNearestMillisecond) {
    if (std::system("command -v convbin >/dev/null 2>&1") != 0) GTEST_SKIP() << "convbin (rtklib) is not installed";
    mztest::IsolatedFolder dir("mzrtcm-ms-");
    const std::string log = std::string(MZ_TESTDATA_DIR) + "/ubx/ubx_20080526.ubx";
    const fs::path plain = MakeProject(dir.Path(), "plain.wqa", {log});
    const fs::path early = MakeProject(dir.Path(), "early.wqa", {log});
    {
        auto db = Open(early);
        db->Execute("UPDATE Epochs SET GPSTime = GPSTime - 0.0004 WHERE GPSTime = (SELECT Min(GPSTime) FROM Epochs)");
    }
    ConvbinRead read[2];
    int i = 0;
    for (const fs::path& p : {plain, early}) {
        const fs::path stream = fs::path(p).replace_extension(".rtcm3");
        ASSERT_EQ(Exec(dir.Path(), {Mzrtcm(), p.string(), stream.string(), "--msm", "7"}).Code, 0);
        read[i++] = Convbin(dir.Path(), stream, "2008/05/26 06:00:00");
    }
    for (const ConvbinRead& r : read) {
        ASSERT_GE(r.Epochs.size(), 2u);
        EXPECT_EQ(r.Epochs[0], "2008 05 26 05 59 25.0000000");
        EXPECT_EQ(r.Epochs[1], "2008 05 26 05 59 26.0000000");
    }
    const double lambda = 299792458.0 / 1575.42e6;
    ASSERT_TRUE(std::isfinite(read[0].Doppler));
    EXPECT_NEAR(read[1].Code - read[0].Code, -read[0].Doppler * lambda * 0.0004, 0.002);
}
