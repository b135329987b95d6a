// mzrtcm on the real stations of 2005 day 92: the stream of 0759's record
// set written and read back, sent to a caster of the test's own on loopback,
// and the MSM4 stream with 1005 and 1019 as the base of the 0759 - 3040
// vector through mzprocess, against the vector of the RINEX files.
#include "MzRun.h"

#include "core/Database.h"
#include "gnss/FileHeader.h"
#include "gnss/GpsTime.h"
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
    const fs::path reference = MakeProject(dir.Path(), "ref.wqa", {Rinex("07590920.05o"), Rinex("30400920.05o"),
                                                                 Rinex("07590920.05n"), Rinex("30400920.05n")});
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
