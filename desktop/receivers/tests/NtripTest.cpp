// NTRIP streams into the project. RTKLIB's str2str is the caster (it binds
// every interface, so the test runs in a network namespace of its own) and
// convbin the reference for the epochs of the same bytes; our own test
// caster plays the faulty answers.
#include "receivers/MainThreadQueue.h"
#include "receivers/NtripClient.h"
#include "receivers/NtripTransport.h"
#include "receivers/ReceiverDispatcher.h"
#include "receivers/Socket.h"

#include "GnssTestDb.h"
#include "LoopbackPeers.h"
#include "RtcmTestEncoder.h"
#include "core/ProgramDatabase.h"

#include <gtest/gtest.h>

#include "mztest/IsolatedFolder.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

using namespace qvx;
using namespace qvx::test;
namespace fs = std::filesystem;

namespace {

std::string Testglo() { return std::string(MZ_TESTDATA_DIR) + "/rtcm3/testglo.rtcm3"; }

template <class F>
bool PumpUntil(F done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        TQVX_MainThreadQueue::Instance().ProcessPending(20);
    }
    return true;
}

// The epoch times of convbin's RINEX 3 file of testglo.rtcm3.
std::vector<gnss::models::GpsTime> ConvbinEpochs(const fs::path& dir) {
    const std::string out = (dir / "glo.obs").string();
    const std::string cmd =
        "convbin -r rtcm3 -tr 2009/12/18 23:10:00 -v 3.03 -o '" + out + "' '" + Testglo() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(out);
    std::vector<gnss::models::GpsTime> times;
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("> ", 0) == 0)
            times.push_back(EncodeGpsTime(std::stoi(line.substr(2, 4)), std::stoi(line.substr(7, 2)),
                                          std::stoi(line.substr(10, 2)), std::stoi(line.substr(13, 2)),
                                          std::stoi(line.substr(16, 2)), std::stod(line.substr(18, 11))));
    return times;
}

// A fresh folder of the test's own, removed with it.
struct TempDir : mztest::IsolatedFolder {
    TempDir() : IsolatedFolder("ntriptest-") {}
};

constexpr const char* kStrRest =
    "Frankfurt;RTCM 3.1;1004(1),1005(10),1012(1),1019,1020;2;GPS+GLO;NET;DEU;50.09;8.66;0;1;RX;none;B;N;9600;";

// One session: str2str casts testglo.rtcm3, which the test hands to its TCP
// input once the client's stream is connected (str2str reads a plain file
// at once, before any client could have connected).
struct Session {
    int epochs = 0, ended = 0;
    TNTRIP_SaverStatus last;
    std::string endMessage;
    std::vector<uint32_t> numbers;
};

Session StreamOnce(GnssTestDb& db, const TempDir& dir, ASourceTable* table, const std::string& file = Testglo(),
                   int expectEpochs = 0) {
    Session result;
    (void)dir;
    const int port = FreePort(), input = FreePort();
    Process caster({"str2str", "-in", "tcpsvr://:" + std::to_string(input), "-out",
                    "ntripc://u:p@:" + std::to_string(port) + "/MNT:" + kStrRest});
    EXPECT_TRUE(WaitForListener(port, &caster));
    {
        TQVX_NTRIP_Client client("127.0.0.1", std::to_string(port), db.project.get(), db.param.get());
        if (table) *table = client.GetSourceTable();
        client.Login = "u";
        client.Password = "p";
        client.AddMountPoint(
            " mnt ", [&](const TNTRIP_SaverStatus& s) { ++result.epochs, result.last = s; },
            [&](uint32_t n, const RStreamMessage* m) {
                result.numbers.push_back(n);
                if (n == kStreamEndedMessage) {
                    ++result.ended;
                    result.endMessage = m->ErrorMessage;
                }
            });
        client.AddMountPoint("MNT", {}, {});  // the same stream once
        EXPECT_EQ(client.MountPointCount(), 1);
        EXPECT_TRUE(PumpUntil([&] { return client.MountPoint(0)->Connected(); }, 5000));
        std::ifstream f(file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
        TcpSocket feed = TcpSocket::Connect("127.0.0.1", std::to_string(input), 2000);
        // in pieces, as a station sends: str2str drops what its client buffer cannot take at once
        for (size_t at = 0; at < bytes.size(); at += 4096) {
            EXPECT_TRUE(feed.SendText(std::string_view(bytes).substr(at, 4096)));
            PumpUntil([] { return false; }, 20);
        }
        // Every frame decoded and handled: the last message of the file is a 1020.
        if (expectEpochs > 0) PumpUntil([&] { return result.last.EpochsAssembled >= expectEpochs; }, 30000);
        size_t seen = 0;
        PumpUntil(
            [&] {
                const bool quiet = result.numbers.size() == seen && !result.numbers.empty();
                seen = result.numbers.size();
                if (quiet) TQVX_MainThreadQueue::Instance().ProcessPending(300);
                return quiet && result.numbers.size() == seen;
            },
            20000);
        caster.Stop();  // the caster goes: the stream ends without an error
        EXPECT_TRUE(PumpUntil([&] { return result.ended == 1; }, 5000));
    }
    return result;
}

}  // namespace

TEST(Ntrip, Str2strCasterStreamsIntoTheProject) {
    if (!PrivateNetwork()) GTEST_SKIP() << "no user and network namespaces here";
    TQVX_MainThreadQueue::Instance().SetMainThread(std::this_thread::get_id());
    // The recording's own day (its ephemerides: week 1562), as the file import uses it.
    StreamClock() = [] { return EncodeGpsTime(2009, 12, 18, 23, 10, 0); };
    std::vector<std::tuple<uint32_t, uintptr_t, intptr_t>> posted;
    TQVX_ReceiverNotices::Instance().ToMainWindow = [&](uint32_t m, uintptr_t w, intptr_t l) { posted.emplace_back(m, w, l); };
    TempDir dir;
    GnssTestDb db;
    ASourceTable table;
    const Session first = StreamOnce(db, dir, &table);
    // The source table lists exactly the caster's STR line.
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].Mountpoint, "MNT");
    EXPECT_EQ(table[0].Source, "Frankfurt");
    EXPECT_EQ(table[0].Format, 8);
    EXPECT_EQ(table[0].NavSys, 2);
    EXPECT_EQ(table[0].Carrier, 2);
    EXPECT_DOUBLE_EQ(table[0].Lat, 50.09);
    EXPECT_EQ(table[0].Bitrate, 9600);
    EXPECT_EQ(first.ended, 1);
    EXPECT_EQ(first.endMessage, "");

    dao::Variant v;
    db.project->QueryValueBound("SELECT Count(*) FROM RinexFiles WHERE FileName = ?", {"MNT"}, 0, v);
    EXPECT_EQ(v.AsInt32(), 1);
    auto rs = db.project->OpenRecordset("SELECT * FROM Recordset");
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->GetString("Name"), "MNT_001");
    const int32_t recId = rs->GetInteger("RecID");
    const int32_t siteId = rs->GetInteger("SiteID");
    // The station's 1005 position (as convbin's APPROX POSITION XYZ of the same file).
    auto site = db.project->OpenRecordsetBound("SELECT * FROM Site WHERE SiteID = ?", {siteId});
    ASSERT_FALSE(site->Eof());
    EXPECT_EQ(site->GetString("SiteName"), "MNT");
    EXPECT_NEAR(site->GetDouble("X"), -3869297.5138, 1e-4);
    EXPECT_NEAR(site->GetDouble("Y"), 3436571.3345, 1e-4);
    EXPECT_NEAR(site->GetDouble("Z"), 3717369.3757, 1e-4);
    EXPECT_NEAR(rs->GetDouble("X"), -3869297.5138, 1e-4);

    // The epochs: convbin's RINEX epochs of the file from the first one stored.
    std::vector<gnss::models::GpsTime> stored;
    auto ep = db.project->OpenRecordsetBound("SELECT GPSTime FROM Epochs WHERE RecID = ? ORDER BY GPSTime", {recId});
    for (; !ep->Eof(); ep->MoveNext()) stored.push_back(std::llround(ep->GetDouble("GPSTime") * gnss::models::kTicksPerSecond));
    ASSERT_GT(stored.size(), 100u);
    std::vector<gnss::models::GpsTime> expected;
    for (gnss::models::GpsTime t : ConvbinEpochs(dir.Path()))
        if (t >= stored.front()) expected.push_back(t);
    EXPECT_EQ(stored, expected);
    // Every assembled epoch is reported to the window, stored or not.
    EXPECT_EQ(first.epochs, static_cast<int>(ConvbinEpochs(dir.Path()).size()));
    EXPECT_EQ(first.last.EpochsAssembled, first.epochs);
    EXPECT_EQ(first.last.StoredEpochs - 1, static_cast<int>(stored.size()));
    EXPECT_EQ(first.last.RecordsetName, "MNT_001");
    EXPECT_DOUBLE_EQ(first.last.Interval, 1.0);
    db.project->QueryValueBound("SELECT NumberObsEpochs FROM RinexFiles WHERE FileName = ?", {"MNT"}, 0, v);
    EXPECT_EQ(v.AsInt32(), static_cast<int>(stored.size()));
    // One Navigations row a distinct ephemeris (convbin -n: 15 GPS, 6 GLONASS).
    db.project->QueryValueBound("SELECT Count(*) FROM Navigations WHERE SatCode = 1", {}, 0, v);
    EXPECT_EQ(v.AsInt32(), 15);
    db.project->QueryValueBound("SELECT Count(*) FROM Navigations WHERE SatCode = 2", {}, 0, v);
    EXPECT_EQ(v.AsInt32(), 6);
    size_t epochNotices = 0;
    for (auto& [m, w, l] : posted) epochNotices += m == kMsgRecordsetUpdated && static_cast<intptr_t>(w) == -recId;
    EXPECT_EQ(epochNotices, stored.size());

    // A second session: MNT_002 under the same file row, whose epoch count grows.
    const Session second = StreamOnce(db, dir, nullptr);
    EXPECT_GT(second.epochs, 100);
    auto names = db.project->OpenRecordset("SELECT Name FROM Recordset ORDER BY Name");
    std::vector<std::string> got;
    for (; !names->Eof(); names->MoveNext()) got.push_back(names->GetString("Name"));
    EXPECT_EQ(got, (std::vector<std::string>{"MNT_001", "MNT_002"}));
    db.project->QueryValueBound("SELECT NumberObsEpochs FROM RinexFiles WHERE FileName = ?", {"MNT"}, 0, v);
    EXPECT_EQ(v.AsInt32(), static_cast<int>(stored.size()) + second.last.StoredEpochs - 1);
    db.project->QueryValueBound("SELECT Count(*) FROM Navigations", {}, 0, v);
    EXPECT_EQ(v.AsInt32(), 21);
    TQVX_ReceiverNotices::Instance().ToMainWindow = {};
    StreamClock() = [] { return CurrentGpsTime(); };
}

// A stream of multiple signal messages (GMSD7: MSM7 of GPS, GLONASS, QZSS
// and BeiDou, no station message) stored as it comes: its 257 epochs
// assembled, stored from the first one with a position (its ephemerides
// arrive over its first minutes), the satellites of all four systems, the signals each band
// carried and the GLONASS channels of its MSM7 kept with the file row.
TEST(Ntrip, MsmStreamIntoTheProject) {
    if (!PrivateNetwork()) GTEST_SKIP() << "no user and network namespaces here";
    TQVX_MainThreadQueue::Instance().SetMainThread(std::this_thread::get_id());
    StreamClock() = [] { return EncodeGpsTime(2012, 10, 14, 0, 0, 0); };
    TempDir dir;
    GnssTestDb db;
    const Session s = StreamOnce(db, dir, nullptr, std::string(MZ_TESTDATA_DIR) + "/rtcm3/GMSD7_20121014.rtcm3", 257);
    EXPECT_EQ(s.ended, 1);
    EXPECT_EQ(s.last.EpochsAssembled, 257);
    dao::Variant v;
    db.project->QueryValueBound("SELECT Count(*) FROM Epochs", {}, 0, v);
    const int stored = v.AsInt32();
    EXPECT_GT(stored, 100);
    EXPECT_EQ(stored, s.last.StoredEpochs - 1);
    // one QZSS satellite, several of the others in every stored epoch
    for (int system : {1, 2, 7, 8}) {
        db.project->QueryValueBound("SELECT Count(*) FROM SatHeader WHERE SatCode = ?", {system}, 0, v);
        if (system == 7)
            EXPECT_EQ(v.AsInt32(), stored);
        else
            EXPECT_GT(v.AsInt32(), 5 * stored) << system;
    }
    db.project->QueryValueBound("SELECT Count(*) FROM SignalCodes", {}, 0, v);
    EXPECT_EQ(v.AsInt32(), 4 + 3 + 5 + 3);  // G 1C 2W 2X 5X, R 1C 1P 2P, J 1C 1X 2X 5X 6L, C 2I 6I 7I
    db.project->QueryValueBound("SELECT Count(*) FROM PhaseOffsets WHERE Band = 0", {}, 0, v);
    EXPECT_GE(v.AsInt32(), 6);  // the GLONASS channels
    db.project->QueryValueBound("SELECT Count(*) FROM Navigations", {}, 0, v);
    EXPECT_EQ(v.AsInt32(), 15 + 16);  // convbin -n: 15 GPS, 16 GLONASS
    StreamClock() = [] { return CurrentGpsTime(); };
}

namespace {

// A caster of our own that answers one request in a given way.
struct TestCaster {
    TcpListener listener;
    std::thread thread;
    std::string request;
    explicit TestCaster(std::function<void(TcpSocket&)> answer) {
        listener.Listen("127.0.0.1", 0);
        thread = std::thread([this, answer] {
            TcpSocket s = listener.Accept(5000);
            if (!s.IsOpen()) return;
            try {
                for (std::string line; (line = s.ReadLine(2000)) != "\r\n";) request += line;
            } catch (const ExpNTRIPError&) {
                return;
            }
            answer(s);
        });
    }
    ~TestCaster() {
        if (thread.joinable()) thread.join();
    }
    std::string Port() const { return std::to_string(listener.Port()); }
    // What the client sent, once the caster's side is done.
    std::string Request() {
        if (thread.joinable()) thread.join();
        return request;
    }
};

std::string FetchError(TestCaster& caster) {
    try {
        FetchSourceTableText("127.0.0.1", caster.Port(), 3000);
    } catch (const ExpNTRIPError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(Ntrip, FaultyCasters) {
    for (int empties : {5, 6}) {
        TestCaster caster([&](TcpSocket& s) {
            std::string answer = "SOURCETABLE 200 OK\r\n";
            for (int i = 0; i < empties; ++i) answer += "\r\n";
            answer += "STR;A;B;RTCM 3;;2;GPS;;;0;0;0;1;;;N;N;0;\r\nENDSOURCETABLE\r\n";
            s.SendText(answer);
        });
        EXPECT_EQ(FetchError(caster), empties == 6 ? "Error: Bad answer" : "") << empties;
        EXPECT_NE(caster.request.find("User-Agent: NTRIP Corvane GNSS Client/1.0.0\r\n"), std::string::npos);
        EXPECT_EQ(caster.request.find("Authorization"), std::string::npos);  // no credentials for the table
    }
    {
        TestCaster caster([](TcpSocket& s) { s.SendText("HTTP/1.1 401 Unauthorized\r\n\r\n"); });
        EXPECT_EQ(FetchError(caster), "Error: HTTP/1.1 401 Unauthorized");
    }
    {
        // More than the cap of text without an end.
        TestCaster caster([](TcpSocket& s) {
            s.SendText("SOURCETABLE 200 OK\r\n");
            const std::string line = "STR;" + std::string(1000, 'x') + "\r\n";
            for (int i = 0; i < 1100 && s.SendText(line, 2000); ++i) {
            }
        });
        EXPECT_EQ(FetchError(caster), "Error: Source table too large");
    }
    {
        // A caster that says nothing more: the read ends by its time-out.
        TestCaster caster([](TcpSocket& s) {
            s.SendText("SOURCETABLE 200 OK\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        });
        const std::string error = FetchError(caster);
        EXPECT_TRUE(error == "Error: Source table timeout" || error == "Read Timeout") << error;
    }
}

// The mount point request: the name as asked for; a name that would end
// the request line early (a space, a line end) is refused before anything goes out.
TEST(Ntrip, MountPointRequest) {
    struct Case {
        const char* mount;
        const char* error;
    };
    const Case cases[] = {
        {"RTCM3_MSM", ""},
        {"RTCM3\r\nX-Injected: 1", "Error: Bad mount point name"},
        {"A B", "Error: Bad mount point name"},
    };
    for (const Case& c : cases) {
        std::string error;
        TestCaster caster([](TcpSocket& s) { s.SendText("ICY 200 OK\r\n"); });
        try {
            TcpSocket s = TcpSocket::Connect("127.0.0.1", caster.Port(), 3000);
            RequestMountPoint(s, c.mount, "user", "secret");
        } catch (const ExpNTRIPError& e) {
            error = e.what();
        }
        const std::string request = caster.Request();
        EXPECT_EQ(error, c.error) << c.mount;
        if (*c.error) {
            EXPECT_EQ(request, "") << c.mount;
        } else {
            EXPECT_EQ(request.rfind(std::string("GET /") + c.mount + " HTTP/1.1\r\n", 0), 0u) << request;
            // basic authorisation of user:secret (`echo -n user:secret | base64`)
            EXPECT_NE(request.find("Authorization: Basic dXNlcjpzZWNyZXQ=\r\n"), std::string::npos) << request;
        }
    }
}

// The requests of both versions as one builder writes them: NTRIP 1 as the
// casters window and the dispatcher have sent it, NTRIP 2.0 (NTRIP 2.0
// specification, 2011, sec. 3.2: Host, Ntrip-Version, the rover's
// position in Ntrip-GGA, no login asked of an open mount point).
TEST(Ntrip, RequestsOfBothVersions) {
    NtripRequest v1;
    v1.Mount = "MNT", v1.Login = "user", v1.Password = "secret";
    EXPECT_EQ(NtripRequestText(v1),
              "GET /MNT HTTP/1.1\r\nUser-Agent: NTRIP Corvane GNSS Client/1.0.0\r\n"
              "Authorization: Basic dXNlcjpzZWNyZXQ=\r\n\r\n");
    NtripRequest v2 = v1;
    v2.Version = 2, v2.Host = "caster.example", v2.Port = "2101";
    v2.Gga = "$GPGGA,120000.00,5316.8,N,00903.4,W,1,10,1.0,10.0,M,57.5,M,,*00";
    EXPECT_EQ(NtripRequestText(v2),
              "GET /MNT HTTP/1.1\r\nHost: caster.example:2101\r\nNtrip-Version: Ntrip/2.0\r\n"
              "User-Agent: NTRIP Corvane GNSS Client/1.0.0\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n"
              "Ntrip-GGA: $GPGGA,120000.00,5316.8,N,00903.4,W,1,10,1.0,10.0,M,57.5,M,,*00\r\nConnection: close\r\n\r\n");
    NtripRequest open = v2;
    open.Login = open.Password = open.Gga = "";
    EXPECT_EQ(NtripRequestText(open).find("Authorization"), std::string::npos);
    NtripRequest bad = v2;
    bad.Gga = "$GPGGA\r\nX-Injected: 1";
    EXPECT_THROW(NtripRequestText(bad), ExpNTRIPError);
    // No mount point: the caster's table, asked without a login; an NTRIP 1
    // mount point's request keeps its authorisation even when empty.
    EXPECT_EQ(NtripRequestText(NtripRequest{}), "GET / HTTP/1.1\r\nUser-Agent: NTRIP Corvane GNSS Client/1.0.0\r\n\r\n");
    NtripRequest anonymous;
    anonymous.Mount = "MNT";
    EXPECT_NE(NtripRequestText(anonymous).find("Authorization: Basic Og==\r\n"), std::string::npos);
}

// The server's source request (NTRIP 1): the password and the mount point
// as they are, refused where either would end the request line early.
TEST(Ntrip, SourceRequests) {
    EXPECT_EQ(NtripSourceRequestText("MNT", "pw"), "SOURCE pw /MNT\r\nSource-Agent: NTRIP Corvane GNSS Server/1.0.0\r\n\r\n");
    EXPECT_EQ(NtripSourceRequestText("/MNT", "pw").rfind("SOURCE pw /MNT\r\n", 0), 0u);
    for (const auto& [mount, password] : std::vector<std::pair<std::string, std::string>>{
             {"MN T", "pw"}, {"MNT", "p w"}, {"MNT\r\nX: 1", "pw"}, {"MNT", "pw\n"}, {"MNT", std::string("p\0w", 3)}})
        EXPECT_THROW(NtripSourceRequestText(mount, password), ExpNTRIPError) << mount << "|" << password;
}

// A stream in chunked transfer encoding (RFC 9112, 7.1) into its payload,
// however the bytes are cut; faults end it.
TEST(Ntrip, ChunkedStreams) {
    const struct {
        const char* what;
        std::string wire;
        std::string payload;
        bool ended, failed;
    } cases[] = {
        {"two chunks and the end", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", "hello world", true, false},
        {"an extension and a trailer", "3;name=v\r\nabc\r\n0\r\nX-Trailer: 1\r\n\r\n", "abc", true, false},
        {"upper-case hex, no end yet", "A\r\n0123456789\r\n", "0123456789", false, false},
        {"a size of no hex digit", "zz\r\nabc", "", false, true},
        {"a chunk longer than told", "2\r\nabc\r\n", "ab", false, true},
        {"a size over 16 MiB", "1000001\r\n", "", false, true},
    };
    for (const auto& c : cases) {
        for (size_t piece : {size_t{1}, size_t{3}, c.wire.size()}) {
            ChunkedDecoder d;
            std::string out;
            for (size_t at = 0; at < c.wire.size(); at += piece)
                d.Feed(reinterpret_cast<const uint8_t*>(c.wire.data()) + at, std::min(piece, c.wire.size() - at), out);
            EXPECT_EQ(out, c.payload) << c.what << " in pieces of " << piece;
            EXPECT_EQ(d.Ended(), c.ended) << c.what;
            EXPECT_EQ(d.Failed(), c.failed) << c.what;
        }
    }
}

// A caster's answers read as what they mean: the stream of either version,
// a source table where a stream was asked for (NTRIP 1's answer to a mount
// point it has not, NTRIP 2's with its content type), a refused login, a
// missing mount point; and the stream's first bytes kept.
TEST(Ntrip, AnswersReadAsWhatTheyMean) {
    const std::string table =
        "STR;ROVER;Galway;RTCM 3.2;;2;GPS+GLO;;IRL;53.28;-9.06;0;0;;none;N;N;0;\r\n"
        "STR;NET;Galway;RTCM 3.2;;2;GPS+GLO;;IRL;53.28;-9.06;1;1;;none;N;N;0;\r\nENDSOURCETABLE\r\n";
    const struct {
        const char* what;
        std::string answer;
        NtripAnswer::Kind kind;
        bool chunked;
        std::string told;  // DescribeMissingMount for the mount point X
    } cases[] = {
        {"NTRIP 1 stream", "ICY 200 OK\r\n\xD3\x01", NtripAnswer::Kind::Stream, false, ""},
        {"NTRIP 2 stream",
         "HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nContent-Type: gnss/data\r\n"
         "Transfer-Encoding: chunked\r\n\r\n2\r\n\xD3\x01\r\n",
         NtripAnswer::Kind::Stream, true, ""},
        {"NTRIP 1 source table", "SOURCETABLE 200 OK\r\nContent-Type: text/plain\r\n\r\n" + table, NtripAnswer::Kind::SourceTable,
         false, "mount point X not on the caster; its table lists ROVER, NET"},
        {"NTRIP 2 source table", "HTTP/1.1 200 OK\r\nContent-Type: gnss/sourcetable\r\n\r\n" + table,
         NtripAnswer::Kind::SourceTable, false, "mount point X not on the caster; its table lists ROVER, NET"},
        {"a refused login", "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"X\"\r\n\r\n",
         NtripAnswer::Kind::Unauthorized, false, ""},
        {"no such mount point", "HTTP/1.1 404 Not Found\r\n\r\n", NtripAnswer::Kind::NotFound, false,
         "mount point X not on the caster (HTTP/1.1 404 Not Found)"},
        {"NTRIP 1 caster refusing NTRIP 2", "HTTP/1.1 400 Bad Request\r\n\r\n", NtripAnswer::Kind::Failed, false, ""},
    };
    for (const auto& c : cases) {
        TestCaster caster([&](TcpSocket& s) { s.SendText(c.answer); });
        TcpSocket s = TcpSocket::Connect("127.0.0.1", caster.Port(), 3000);
        s.SendText("GET /X HTTP/1.1\r\n\r\n");
        const NtripAnswer a = ReadNtripAnswer(s, 3000);
        EXPECT_EQ(a.What, c.kind) << c.what;
        EXPECT_EQ(a.Chunked, c.chunked) << c.what;
        if (!c.told.empty()) EXPECT_EQ(DescribeMissingMount("X", a), c.told) << c.what;
        if (a.What == NtripAnswer::Kind::Stream) {
            std::string early = s.TakeLeftover();
            if (early.size() < 2) {
                char b[16];
                const int n = s.Readable(2000) > 0 ? s.Recv(b, sizeof b) : 0;
                early.append(b, static_cast<size_t>(std::max(n, 0)));
            }
            EXPECT_NE(early.find("\xD3\x01"), std::string::npos) << c.what;
        }
    }
}

TEST(Ntrip, RefusedStreamEndsThrough77777AndFormatsAreChecked) {
    TQVX_MainThreadQueue::Instance().SetMainThread(std::this_thread::get_id());
    GnssTestDb db;
    TcpListener listener;
    listener.Listen("127.0.0.1", 0);
    std::string streamRequest;
    std::thread caster([&] {
        for (int i = 0; i < 2; ++i) {
            TcpSocket s = listener.Accept(5000);
            std::string request;
            for (std::string line; (line = s.ReadLine(2000)) != "\r\n";) request += line;
            if (i == 0)
                s.SendText(
                    "SOURCETABLE 200 OK\r\nSTR;GOOD;S;RTCM 3.0;;2;GPS;;;0;0;0;1;;;B;N;0;\r\n"
                    "STR;OLD;S;RTCM 2.3;;2;GPS;;;0;0;0;1;;;B;N;0;\r\nENDSOURCETABLE\r\n");
            else {
                streamRequest = request;
                s.SendText("HTTP/1.1 401 Unauthorized\r\n\r\n");
            }
        }
    });
    TQVX_NTRIP_Client client("127.0.0.1", std::to_string(listener.Port()), db.project.get(), db.param.get());
    client.Login = "user";
    client.Password = "secret";
    try {
        client.AddMountPoint("OLD", {}, {});
        ADD_FAILURE();
    } catch (const ExceptionQVX& e) {
        EXPECT_STREQ(e.what(), "Mount point OLD format RTCM 2.3 is not supported");
    }
    try {
        client.AddMountPoint("NONE", {}, {});
        ADD_FAILURE();
    } catch (const ExceptionQVX& e) {
        EXPECT_STREQ(e.what(), "Mount point NONE not found in source table");
    }
    std::string ended;
    int endings = 0;
    client.AddMountPoint("good", {}, [&](uint32_t n, const RStreamMessage* m) {
        if (n == kStreamEndedMessage) ended = m->ErrorMessage, ++endings;
    });
    EXPECT_TRUE(PumpUntil([&] { return endings == 1; }, 5000));
    caster.join();
    EXPECT_EQ(ended, "Error: HTTP/1.1 401 Unauthorized");
    EXPECT_NE(streamRequest.find("GET /GOOD HTTP/1.1\r\n"), std::string::npos);
    // Base64 of "user:secret".
    EXPECT_NE(streamRequest.find("Authorization: Basic dXNlcjpzZWNyZXQ=\r\n"), std::string::npos);
    client.RemoveMountPoint("GOOD");
    EXPECT_EQ(client.MountPointCount(), 0);
}

// What a register entry of type NTRIP, on a str2str caster fed `bytes` and
// opened through the pool, recorded once switched to RTCM: the stored epoch
// times once the stream went quiet (the saver stores in batches) and the
// epochs the window heard of by then, and the same after StopRTCM, once the
// window heard of `epochsAtEnd` epochs (or 5 s passed). str2str hands on
// only what comes after the pool's connection: the first epochs may be lost.
struct PoolRecording {
    std::vector<gnss::models::GpsTime> streaming, stopped;
    int heardStreaming = 0, epochs = 0;  // the window's epoch calls
};

// The project holds the one stream's record set.
std::vector<gnss::models::GpsTime> StoredEpochs(TXNV_Database& project) {
    std::vector<gnss::models::GpsTime> stored;
    auto ep = project.OpenRecordset("SELECT GPSTime FROM Epochs ORDER BY GPSTime");
    for (; !ep->Eof(); ep->MoveNext()) stored.push_back(std::llround(ep->GetDouble("GPSTime") * gnss::models::kTicksPerSecond));
    return stored;
}

PoolRecording RecordThroughThePool(GnssTestDb& db, const fs::path& dir, const std::string& bytes, int epochsAtEnd) {
    PoolRecording out;
    const int port = FreePort(), input = FreePort();
    Process caster({"str2str", "-in", "tcpsvr://:" + std::to_string(input), "-out",
                    "ntripc://u:p@:" + std::to_string(port) + "/MNT:" + kStrRest});
    EXPECT_TRUE(WaitForListener(port, &caster));
    TSourceTable table(db.param.get());
    RNTRIPSourceData e;
    e.Mountpoint = "MNT";
    e.Host = "127.0.0.1";
    e.Port = std::to_string(port);
    e.Login = "u";
    e.Password = "p";
    e.Format = 8;
    e.NavSys = 2;
    e.ConnectionType = 2;
    EXPECT_EQ(table.PostNew(e), 0);
    {
        TQZR_QZRV_Dispatcher pool(table, db.project.get(), db.param.get(), "127.0.0.1", "0");
        pool.LogFolder = pool.DataFolder = dir;
        pool.Start();
        EXPECT_EQ(pool.GetMIndex(0), 0);
        size_t messages = 0;
        pool.StartRTCM(
            0, [&](const TNTRIP_SaverStatus&) { ++out.epochs; }, [&](uint32_t, const RStreamMessage*) { ++messages; });
        TcpSocket feed = TcpSocket::Connect("127.0.0.1", std::to_string(input), 2000);
        EXPECT_TRUE(feed.SendText(bytes));
        size_t seen = 0;
        PumpUntil(
            [&] {
                const bool quiet = messages == seen && messages > 0;
                seen = messages;
                if (quiet) TQVX_MainThreadQueue::Instance().ProcessPending(300);
                return quiet && messages == seen;
            },
            20000);
        out.streaming = StoredEpochs(*db.project);
        out.heardStreaming = out.epochs;
        pool.StopRTCM(0);
        PumpUntil([&] { return out.epochs >= epochsAtEnd; }, 5000);
        out.stopped = StoredEpochs(*db.project);
        pool.ReleaseMIndex(0);
        pool.Stop();
        TQVX_MainThreadQueue::Instance().ProcessPending(100);
    }
    return out;
}

// A register entry of type NTRIP opened through the pool and switched to
// RTCM: the same epochs as the client's stream.
TEST(Ntrip, RegisterEntryStreamedThroughThePool) {
    if (!PrivateNetwork()) GTEST_SKIP() << "no user and network namespaces here";
    TQVX_MainThreadQueue::Instance().SetMainThread(std::this_thread::get_id());
    StreamClock() = [] { return EncodeGpsTime(2009, 12, 18, 23, 10, 0); };
    TempDir dir;
    GnssTestDb db;
    setenv("MZ_SECRET_KEY_FILE", db.File("secret.key").c_str(), 1);
    std::ifstream f(Testglo(), std::ios::binary);
    const PoolRecording r = RecordThroughThePool(
        db, dir.Path(), std::string{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()}, 186);
    ASSERT_GT(r.streaming.size(), 100u);
    std::vector<gnss::models::GpsTime> expected;
    for (gnss::models::GpsTime t : ConvbinEpochs(dir.Path()))
        if (t >= r.streaming.front()) expected.push_back(t);
    EXPECT_EQ(r.streaming, expected);
    EXPECT_EQ(r.stopped, expected);
    EXPECT_EQ(r.epochs, 186);
    StreamClock() = [] { return CurrentGpsTime(); };
}

// A receiver's recording stopped while its last epoch waits for more of its
// instant keeps that epoch: the stream is finished before its saver goes.
// testglo's last instant without its 1012 waits for GLONASS, which the
// stream sends; convbin's epochs of the whole file are the epochs kept.
TEST(Ntrip, StoppingARecordingKeepsTheEpochStillWaiting) {
    if (!PrivateNetwork()) GTEST_SKIP() << "no user and network namespaces here";
    TQVX_MainThreadQueue::Instance().SetMainThread(std::this_thread::get_id());
    StreamClock() = [] { return EncodeGpsTime(2009, 12, 18, 23, 10, 0); };
    TempDir dir;
    GnssTestDb db;
    setenv("MZ_SECRET_KEY_FILE", db.File("secret.key").c_str(), 1);
    std::ifstream f(Testglo(), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    // the last frame: the final instant's 1012
    ASSERT_EQ(bytes.size(), 57931u);
    bytes.resize(57819);
    const PoolRecording r = RecordThroughThePool(db, dir.Path(), bytes, 186);
    ASSERT_GT(r.stopped.size(), 100u);
    std::vector<gnss::models::GpsTime> expected;
    for (gnss::models::GpsTime t : ConvbinEpochs(dir.Path()))
        if (t >= r.stopped.front()) expected.push_back(t);
    EXPECT_EQ(r.stopped, expected);
    EXPECT_EQ(r.heardStreaming, 185);
    EXPECT_EQ(r.epochs, 186);
    StreamClock() = [] { return CurrentGpsTime(); };
}

// Store steps that fail are counted and shown through the stream's message;
// ten in a row stop the stream, and a success in between starts the count anew.
TEST(Ntrip, RepeatedStoreFailuresStopTheStream) {
    GnssTestDb db;
    RNTRIPSourceData entry;
    entry.Mountpoint = "FAIL";
    entry.Index = 3;
    std::vector<uint32_t> numbers;
    std::string last;
    TQVX_RTCM_Saver saver(entry, db.project.get(), db.param.get(), {}, [&](uint32_t n, const RStreamMessage* m) {
        numbers.push_back(n);
        if (m && !m->ErrorMessage.empty()) last = m->ErrorMessage;
    });
    db.project->Execute("DROP TABLE Navigations");
    RStreamMessage eph;
    eph.Number = 1019;
    eph.Ephemeris.Svprn = 5;
    eph.Ephemeris.Time = EncodeGpsTime(2020, 1, 1, 0, 0, 0);
    RStreamMessage other;
    other.Number = 1013;
    for (int k = 0; k < 9; ++k) {
        eph.Ephemeris.Time += 7200 * gnss::models::kTicksPerSecond;
        saver.Handle(eph);
    }
    saver.Handle(other);  // a message that stores nothing succeeds
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), kStoreFailedMessage), 9);
    EXPECT_FALSE(saver.Stopped());
    for (int k = 0; k < 10; ++k) {
        eph.Ephemeris.Time += 7200 * gnss::models::kTicksPerSecond;
        saver.Handle(eph);
    }
    EXPECT_TRUE(saver.Stopped());
    EXPECT_EQ(saver.StoreFailures(), 19);
    EXPECT_EQ(numbers.back(), kStreamEndedMessage);
    EXPECT_EQ(last.rfind("Storing failed 10 times in a row: ", 0), 0u) << last;
    const size_t before = numbers.size();
    saver.Handle(other);
    EXPECT_EQ(numbers.size(), before);  // a stopped stream stores and reports nothing
}

// A stream that sends its epochs again (a caster replaying its buffer, or a
// hostile one): an epoch at or before the last one stored is left out, so
// no store fails on the database's unique keys and the stream goes on.
TEST(Ntrip, RepeatedEpochsAreLeftOut) {
    StreamClock() = [] { return EncodeGpsTime(2009, 12, 18, 23, 10, 0); };
    GnssTestDb db;
    RNTRIPSourceData entry;
    entry.Mountpoint = "TWICE";
    entry.NavSys = 2;
    std::vector<RStreamMessage> decoded;
    {
        TQVX_RTCM_Buffer buffer(entry, StreamClock()());
        buffer.OnDecoded = [&](RStreamMessage&& m) { decoded.push_back(std::move(m)); };
        std::ifstream f(Testglo(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
        for (size_t at = 0; at < bytes.size(); at += 1024)
            buffer.Write(reinterpret_cast<const uint8_t*>(bytes.data()) + at,
                         static_cast<int>(std::min<size_t>(1024, bytes.size() - at)));
    }
    std::vector<std::string> failures;
    TQVX_RTCM_Saver saver(entry, db.project.get(), db.param.get(), {}, [&](uint32_t n, const RStreamMessage* m) {
        if (n == kStoreFailedMessage && m) failures.push_back(m->ErrorMessage);
    });
    for (int pass = 0; pass < 2; ++pass)
        for (const RStreamMessage& m : decoded) saver.Handle(m);
    for (const std::string& f : failures) ADD_FAILURE() << f;
    EXPECT_FALSE(saver.Stopped());
    const auto count = [&](const char* sql) {
        dao::Variant v;
        db.project->QueryValueBound(sql, {}, 0, v);
        return v.IsNull() ? 0 : v.AsInt32();
    };
    EXPECT_GT(count("SELECT Count (*) FROM Epochs"), 100);
    EXPECT_EQ(count("SELECT Count (*) FROM Epochs"), count("SELECT Count (*) FROM (SELECT DISTINCT RecID, GPSTime FROM Epochs)"));
    StreamClock() = [] { return CurrentGpsTime(); };
}

// When the buffer completes an epoch: at every 1004 that clears the
// synchronous flag, also before any station message came (no epoch of a
// GPS-only stream is lost); a 1004 with the flag set, or of a station that
// names GLONASS, waits for a later instant or the stream's end
// (RtcmLegacyEpoch.h).
TEST(RtcmBuffer, EpochsByTheStationsSystems) {
    struct Case {
        int navSys;
        bool station, gps, glonass, synchronous;
        int written, atEnd;  // epochs after the bytes, after Finish
    };
    const Case cases[] = {
        {0, true, true, false, false, 3, 3},    // 1005 names GPS only
        {0, true, true, true, false, 2, 3},     // 1005 names GLONASS too: each waits for the next instant
        {0, false, false, false, false, 3, 3},  // no station message, mode unknown
        {1, false, false, false, false, 3, 3},  // the entry says GPS only
        {2, true, true, true, true, 2, 3},      // the flag set: more of the instant may follow
    };
    for (const Case& c : cases) {
        RNTRIPSourceData entry;
        entry.Mountpoint = "B";
        entry.NavSys = static_cast<uint8_t>(c.navSys);
        TQVX_RTCM_Buffer buffer(entry, EncodeGpsTime(2009, 12, 18, 23, 10, 0));
        int stored = 0, messages = 0;
        buffer.OnDecoded = [&](RStreamMessage&& m) {
            ++messages;
            stored += m.StoreEpoch;
            if (m.StoreEpoch) EXPECT_EQ(m.Number, static_cast<int>(kLegacyEpochMessage));
        };
        std::vector<uint8_t> bytes;
        if (c.station) {
            auto f = Rtcm1005(-3869297.5138, 3436571.3345, 3717369.3757, c.gps, c.glonass);
            bytes.insert(bytes.end(), f.begin(), f.end());
        }
        for (int k = 0; k < 3; ++k) {
            auto f = Rtcm1004(518400000 + k * 1000, {{3, 20213931.12}, {22, 24674143.14}}, c.synchronous);
            bytes.insert(bytes.end(), f.begin(), f.end());
        }
        // In pieces of 7 bytes: frames split across writes.
        for (size_t at = 0; at < bytes.size(); at += 7)
            buffer.Write(bytes.data() + at, static_cast<int>(std::min<size_t>(7, bytes.size() - at)));
        EXPECT_EQ(stored, c.written) << c.navSys << c.station << c.glonass;
        EXPECT_EQ(messages, 3 + (c.station ? 1 : 0) + c.written);
        EXPECT_TRUE(buffer.TakeDecoded());
        EXPECT_FALSE(buffer.TakeDecoded());
        buffer.Finish();
        EXPECT_EQ(stored, c.atEnd) << c.navSys << c.station << c.glonass;
    }
    RNTRIPSourceData entry;
    TQVX_RTCM_Buffer buffer(entry, 0);
    std::vector<uint8_t> big(3088, 0);
    EXPECT_THROW(buffer.Write(big.data(), 3088), ExpNTRIPError);
    EXPECT_EQ(buffer.Write(big.data(), 3087), 3087);
}

// Stopping a stream whose thread waits for data: it ends within a read and
// its window hears nothing more of it.
TEST(Ntrip, StoppedStreamReportsNothingMore) {
    TQVX_MainThreadQueue::Instance().SetMainThread(std::this_thread::get_id());
    GnssTestDb db;
    TcpListener listener;
    listener.Listen("127.0.0.1", 0);
    std::atomic<bool> done{false};
    std::thread caster([&] {
        for (int i = 0; i < 2; ++i) {
            TcpSocket s = listener.Accept(5000);
            for (std::string line; (line = s.ReadLine(2000)) != "\r\n";) {
            }
            if (i == 0) {
                s.SendText("SOURCETABLE 200 OK\r\nSTR;QUIET;S;RTCM 3.1;;2;GPS;;;0;0;0;1;;;B;N;0;\r\nENDSOURCETABLE\r\n");
                continue;
            }
            s.SendText("ICY 200 OK\r\n");
            while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    {
        TQVX_NTRIP_Client client("127.0.0.1", std::to_string(listener.Port()), db.project.get(), db.param.get());
        int messages = 0;
        client.AddMountPoint("QUIET", {}, [&](uint32_t, const RStreamMessage*) { ++messages; });
        ASSERT_TRUE(PumpUntil([&] { return client.MountPoint(0)->Connected(); }, 5000));
        const auto start = std::chrono::steady_clock::now();
        client.RemoveMountPoint("quiet");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(client.MountPointCount(), 0);
        TQVX_MainThreadQueue::Instance().ProcessPending(200);
        EXPECT_EQ(messages, 0);
    }
    done = true;
    caster.join();
}
