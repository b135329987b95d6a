// The connection pool against receivers played by the test on loopback:
// dial-ins identified by their id (refused ids and second links dropped),
// commands, event messages, a download through the link, outgoing links
// with the login dialogue, and shutting down with live links.
#include "receivers/MainThreadQueue.h"
#include "receivers/QuarnCommands.h"
#include "receivers/ReceiverDispatcher.h"
#include "receivers/ReceiverShell.h"

#include "FakeReceiver.h"
#include "GnssTestDb.h"
#include "core/ProgramDatabase.h"
#include "rawfiles/QrlFraming.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <thread>

using namespace qvx;
using qvx::test::FakeReceiver;
using qvx::test::Reply;
namespace fs = std::filesystem;

namespace {

// What a link is waited for: it comes long before on an idle machine, and a
// loaded one may take seconds.
constexpr int kWaitMs = 60000;

// The calling thread has to drain the main-thread queue itself, so work posted to it runs between
// two checks of done. The condition is tested before the deadline, so one that already holds gives
// true even with no time left.
template <class F>
bool PumpUntil(F done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        TQVX_MainThreadQueue::Instance().ProcessPending(10);
    }
    return true;
}

// Binary mode keeps the bytes as they are, which the comparison of a downloaded file needs. A file
// that can't be opened reads as an empty string.
std::string ReadText(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A dial-in row: ConnectionType 1 means that the receiver calls the pool. The outgoing test takes
// the same row, sets the type to 0 and puts in the port of its own listener.
RNTRIPSourceData Receiver(const std::string& mount, const std::string& id) {
    RNTRIPSourceData d;
    d.Mountpoint = mount;
    d.ReceiverID = id;
    d.ConnectionType = 1;
    d.Host = "127.0.0.1";
    d.Port = "1";
    return d;
}

// Collects what is sent through the three process-wide notice hooks in one list, so a test can't
// tell which hook a message came by. A second Recorder alive at the same time would take the hooks
// over, and its end would clear them for both.
struct Recorder {
    std::mutex lock;
    std::vector<std::tuple<uint32_t, uintptr_t, intptr_t>> posted;
    Recorder() {
        auto add = [this](uint32_t m, uintptr_t w, intptr_t l) {
            std::lock_guard<std::mutex> g(lock);
            posted.emplace_back(m, w, l);
        };
        auto& n = TQVX_ReceiverNotices::Instance();
        n.ToMainWindow = n.ToAllForms = n.ToNotifyWindow = add;
    }
    // The hooks hold this object's address, so they must be emptied before the list and the lock
    // go.
    ~Recorder() {
        auto& n = TQVX_ReceiverNotices::Instance();
        n.ToMainWindow = n.ToAllForms = n.ToNotifyWindow = {};
    }
    // The w value is not compared, and l = -1 stands for any value. Has(kMsgReceiverEvent, 0)
    // therefore needs an entry whose third part is 0, while Has(kMsgSourceTableChanged) takes
    // whatever comes.
    bool Has(uint32_t m, intptr_t l = -1) {
        std::lock_guard<std::mutex> g(lock);
        for (auto& [a, b, c] : posted)
            if (a == m && (l == -1 || c == l)) return true;
        return false;
    }
};

// The order of the members matters: they are destroyed from the last to the first, so the pool
// goes before the table it refers to, and the table before the databases.
struct Fixture {
    GnssTestDb db;
    std::unique_ptr<TSourceTable> table;
    std::unique_ptr<TQZR_QZRV_Dispatcher> pool;
    Fixture() {
        // The variable belongs to the process, and the final 1 overwrites the value which an
        // earlier test left there.
        setenv("MZ_SECRET_KEY_FILE", db.File("secret.key").c_str(), 1);
        TQVX_MainThreadQueue::Instance().SetMainThread(std::this_thread::get_id());
        table = std::make_unique<TSourceTable>(db.param.get());
    }
    // Kept apart from the constructor so that a test can post its rows first. Port "0" lets the
    // system pick a free port, which ListenPort() then tells. The folders are set before the pool
    // starts.
    void Start() {
        pool = std::make_unique<TQZR_QZRV_Dispatcher>(*table, db.project.get(), db.param.get(), "127.0.0.1", "0");
        pool->LogFolder = pool->DataFolder = db.File("rcvrs");
        pool->Start();
    }
    std::string PoolLog() { return ReadText(fs::path(db.File("rcvrs")) / "LOG" / "rcvrdisp.log"); }
};

}  // namespace

TEST(Dispatcher, DialInIdentifiedCommandsEventsAndDownload) {
    Fixture f;
    f.table->PostNew(Receiver("BASE1", "ID-0001"));
    f.table->PostNew(Receiver("BASE2", "ID-0002"));
    f.Start();
    Recorder rec;
    // The seed is fixed, so every run transfers the same bytes.
    std::vector<uint8_t> content(10000);
    std::mt19937 g(3);
    for (auto& b : content) b = static_cast<uint8_t>(g());
    std::string received;
    f.pool->OnReceive = [&](int index, TQZR_QZRV_Buffer& b) {
        EXPECT_EQ(index, 0);
        received += b.GetBuf();
    };
    // A known id (in other letter case and with blanks): accepted, events switched on, 20012.
    FakeReceiver r1(f.pool->ListenPort(), " id-0001 ", content);
    // Two sides are waited for, as the command reaching the receiver and the notice reaching the
    // program have no fixed order between them.
    ASSERT_TRUE(PumpUntil([&] { return r1.Saw("em,,qrl/{EV}") && rec.Has(kMsgReceiverIdentified); }, kWaitMs));
    EXPECT_EQ(r1.Commands().front(), "print,/par/rcv/id");
    EXPECT_TRUE(f.pool->HasThread(0));
    // A dial-in link stands at 2 though nothing here called GetMIndex. The download below raises
    // it to 3, and the return to 2 shows that its use was given back.
    EXPECT_EQ(f.pool->UseCount(0), 2);
    EXPECT_TRUE(rec.Has(kMsgSourceTableChanged));
    // An unknown id is dropped; a second link with a live id is refused.
    {
        FakeReceiver unknown(f.pool->ListenPort(), "NOBODY");
        EXPECT_TRUE(PumpUntil([&] { return unknown.closed.load(); }, kWaitMs));
        // The live link gave its id as " id-0001 ", so this one clashes only because case and
        // blanks don't count.
        FakeReceiver second(f.pool->ListenPort(), "ID-0001");
        EXPECT_TRUE(PumpUntil([&] { return second.closed.load(); }, kWaitMs));
        // The refusal comes after the id question and before events are switched on, so that
        // question is the single command seen.
        EXPECT_EQ(second.Commands(), std::vector<std::string>{"print,/par/rcv/id"});
    }
    EXPECT_TRUE(f.pool->HasThread(0));
    EXPECT_NE(f.PoolLog().find("AcceptProc refused receiver id NOBODY"), std::string::npos);
    EXPECT_NE(f.PoolLog().find("AcceptProc Exception: SetThread: index 0 is in use"), std::string::npos);

    // Commands from the main thread.
    EXPECT_EQ(f.pool->GetReceiverModel(0), "ZX-99");
    const auto files = f.pool->GetFileList(0);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].ShortName, "a.jps");
    // The id is shown as the receiver sent it, without the blanks but not in the capitals of the
    // table row.
    EXPECT_EQ(files[0].ReceiverIdText, "id-0001");
    EXPECT_EQ(files[1].ReservedText, "BASE1");
    EXPECT_THROW(f.pool->SendCommand(1, "x", true), ExceptionQVX);  // no link
    EXPECT_THROW(f.pool->DeleteFile(0, "../x"), ExceptionQuarn);

    // Event messages: a good one is stored and leaves the data, a bad one stays in it.
    std::string bad = MakeEventMessage(1000, 0, "MARK 9");
    // XOR with a value other than 0 is sure to change the last byte, so the message can't pass as
    // a good one.
    bad.back() = static_cast<char>(bad.back() ^ 0x5A);
    r1.Send("abc" + MakeEventMessage(3723004, 0, "MARK 1") + "xyz" + bad);
    // Data may arrive in several pieces, so the wait goes by length: 6 is "abc" and "xyz"
    // together, and the good message between them must not be counted.
    ASSERT_TRUE(PumpUntil([&] { return received.size() >= 6 + bad.size(); }, kWaitMs));
    EXPECT_EQ(received, "abcxyz" + bad);
    ASSERT_TRUE(PumpUntil([&] { return rec.Has(kMsgReceiverEvent, 0); }, kWaitMs));
    dao::Variant v;
    f.db.project->QueryValueBound("SELECT Count(*) FROM FreeEvents", {}, 0, v);
    EXPECT_EQ(v.AsInt32(), 1);

    // A download through the link into the receiver data folder.
    TransferJob job;
    job.FileName = "a.jps";
    job.FileSize = 10000;
    job.BlockSize = 512;
    job.Attempts = 3;
    job.OperationId = 9;
    // LocalPath stays unset in both jobs: the pool builds it from the data folder, the mountpoint
    // and FileName. The refused job must leave no use behind, or the count after the real start
    // would not be 3.
    TransferJob unsafe = job;
    unsafe.FileName = "../x";
    EXPECT_THROW(f.pool->StartDownload(0, unsafe), ExpFileDownloadError);
    ASSERT_TRUE(f.pool->StartDownload(0, job));
    EXPECT_EQ(f.pool->UseCount(0), 3);
    ASSERT_TRUE(PumpUntil([&] { return rec.Has(kMsgDownloadEnded, kTransferOk); }, kWaitMs));
    const fs::path local = fs::path(f.db.File("rcvrs")) / "BASE1" / "a.jps";
    const std::string got = ReadText(local);
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), content);
    // Waited for separately, since the end notice may come before the use is released.
    EXPECT_TRUE(PumpUntil([&] { return f.pool->UseCount(0) == 2; }, kWaitMs));
    EXPECT_EQ(f.pool->GetReceiverModel(0), "ZX-99");  // the link is idle again

    // The link's logs.
    EXPECT_EQ(f.PoolLog().find("Log started: "), 9u);
    EXPECT_NE(ReadText(fs::path(f.db.File("rcvrs")) / "LOG" / "BASE1" / "command.log").find("Log started: "), std::string::npos);
    // Stopped here by hand because the fixture outlives the receiver, the recorder and the string
    // that the pool's callbacks write to.
    f.pool->Stop();
}

TEST(Dispatcher, OutgoingLinksWithTheLoginDialogue) {
    Fixture f;
    TcpListener peer;
    peer.Listen("127.0.0.1", 0);
    RNTRIPSourceData e = Receiver("TCP1", "");
    e.ConnectionType = 0;
    e.Port = std::to_string(peer.Port());
    e.Password = "pw";
    f.table->PostNew(e);
    RNTRIPSourceData byName = e;
    byName.Mountpoint = "NAMED";
    // Differs from the first row just in the host. The attempt at the end fails on it, so a host
    // name is refused where a numeric address is taken.
    byName.Host = "localhost";
    f.table->PostNew(byName);
    f.Start();

    struct Case {
        std::string answer;  // after the password
        bool closeAtPrompt;
        bool opens;
        std::string error;  // prefix of LastError
    };
    const Case cases[] = {
        {"Logged in\n", false, true, ""},
        {"Access denied\n", false, false, "Not logged: Access denied"},
        {"", true, false, "Bad answer: "},
    };
    for (const Case& c : cases) {
        // The peer needs a thread of its own, because GetMIndex goes through the whole dialogue
        // before it returns.
        std::thread t([&] {
            TcpSocket s = peer.Accept(5000);
            if (c.closeAtPrompt) return;
            s.SendText("login:");
            s.ReadLine(2000);
            s.SendText("Password:");
            EXPECT_EQ(s.ReadLine(2000), "pw\r\n");
            s.SendText(c.answer);
            if (!c.opens) return;
            EXPECT_EQ(s.ReadLine(2000), "dm\r\n");
            EXPECT_EQ(s.ReadLine(2000), "print,/par/rcv/id\r\n");
            s.SendText(Reply("RX-77"));
            std::string rest;
            // Holds the socket open while the main thread checks the shared link. Returning sooner
            // would close it and end the link under those checks.
            s.WaitFor("dm\r\n", 5000, rest);  // the link's last word
        });
        const int i = f.pool->GetMIndex(0);
        if (c.opens) {
            EXPECT_EQ(i, 0);
            EXPECT_EQ(f.pool->BufferOf(0)->Entry().ReceiverID, "RX-77");
            EXPECT_EQ(f.pool->GetMIndex(0), 0);  // a second user shares the link
            EXPECT_EQ(f.pool->UseCount(0), 2);
            // With two users the first release changes only the count. The second one brings it to
            // 0 and the link ends, but a little later, hence the pumping.
            f.pool->ReleaseMIndex(0);
            EXPECT_TRUE(f.pool->HasThread(0));
            f.pool->ReleaseMIndex(0);
            EXPECT_TRUE(PumpUntil([&] { return !f.pool->HasThread(0); }, kWaitMs));
            f.pool->ReleaseMIndex(0);  // at 0: nothing changes
            EXPECT_EQ(f.pool->UseCount(0), 0);
        } else {
            EXPECT_EQ(i, -1);
            EXPECT_EQ(f.pool->LastError().substr(0, c.error.size()), c.error);
        }
        // The thread uses this case and the listener by reference, so it must end before the next
        // case begins.
        t.join();
    }
    EXPECT_EQ(f.pool->GetMIndex(1), -1);
    EXPECT_EQ(f.pool->LastError(), "Bad ip: localhost");
    // -2 is for an index beyond the two rows, while -1 is for a row whose link could not be
    // opened.
    EXPECT_EQ(f.pool->GetMIndex(7), -2);
}

TEST(Dispatcher, StopWithThreeLiveLinksEndsInTime) {
    Fixture f;
    for (int k = 0; k < 3; ++k) f.table->PostNew(Receiver("R" + std::to_string(k), "ID" + std::to_string(k)));
    f.Start();
    std::vector<std::unique_ptr<FakeReceiver>> links;
    for (int k = 0; k < 3; ++k) links.push_back(std::make_unique<FakeReceiver>(f.pool->ListenPort(), "ID" + std::to_string(k)));
    // Links are matched to rows by id, so the three may be accepted in any order.
    ASSERT_TRUE(PumpUntil([&] { return f.pool->HasThread(0) && f.pool->HasThread(1) && f.pool->HasThread(2); }, kWaitMs));
    const auto start = std::chrono::steady_clock::now();
    // The receivers are still connected, so the pool itself has to end the links. Besides the time
    // limit, the log must hold no line about a timeout.
    f.pool->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_FALSE(f.pool->HasThread(0));
    EXPECT_EQ(f.PoolLog().find("TerminateThreads timeout"), std::string::npos);
}

TEST(ReceiverShell, NmeaPositionsOfADialInReceiver) {
    GnssTestDb db;
    setenv("MZ_SECRET_KEY_FILE", db.File("secret.key").c_str(), 1);
    TQVX_MainThreadQueue::Instance().SetMainThread(std::this_thread::get_id());
    {
        // This table only writes the row and is gone before the shell's pool is asked for, which
        // finds the row through the Param database.
        TSourceTable t(db.param.get());
        RNTRIPSourceData e = Receiver("ROVER7", "ID-7");
        e.Password = "caster-secret";
        t.PostNew(e);
    }
    // Must be filled before the first call of ReceiverDispatcher(), which works from these
    // settings.
    auto& setup = ReceiverShellSettings();
    setup.Param = [&] { return db.param.get(); };
    setup.Project = [&] { return db.project.get(); };
    setup.BindAddress = "127.0.0.1";
    setup.Port = "0";
    setup.DataFolder = db.File("rcvrs");
    Recorder rec;
    {
        FakeReceiver* link = nullptr;
        auto& pool = ReceiverDispatcher();
        FakeReceiver r(pool.ListenPort(), "ID-7");
        link = &r;
        ASSERT_TRUE(PumpUntil([&] { return pool.HasThread(0); }, kWaitMs));
        std::vector<int32_t> stored;
        TQVX_NmeaRcvr nmea(
            [&](uint32_t m, uintptr_t w, intptr_t) {
                if (m == kMsgNmeaPositionStored) stored.push_back(static_cast<int32_t>(w));
            },
            db.project.get());
        const int32_t id = nmea.Start(" rover7 ", 1);
        EXPECT_GT(id, 0);
        EXPECT_TRUE(PumpUntil([&] { return link->Saw("em,,nmea/GGA:1.00"); }, kWaitMs));
        EXPECT_EQ(nmea.Start("ROVER7", 1), id);  // the same row again, nothing sent
        const std::string s = NmeaSentence("GPGGA,120000.00,4500.0000000,N,00700.0000000,E,1,08,0.9,100.0,M,20.0,M,,");
        // Cut inside the sentence, with a pause so that the halves arrive apart. One stored row
        // shows that they were joined.
        link->Send(s.substr(0, 25));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        link->Send(s.substr(25) + "\r\n");
        ASSERT_TRUE(PumpUntil([&] { return stored.size() == 1; }, kWaitMs));
        EXPECT_EQ(stored[0], id);
        dao::Variant v;
        db.project->QueryValueBound("SELECT Count(*) FROM NmeaData WHERE ID = ?", {id}, 0, v);
        EXPECT_EQ(v.AsInt32(), 1);
        // The project's row keeps the receiver id but not the password of the source table.
        db.project->QueryValueBound("SELECT Password FROM NmeaMountPoint WHERE ID = ?", {id}, 0, v);
        EXPECT_EQ(v.AsString(), "");
        db.project->QueryValueBound("SELECT ReceiverID FROM NmeaMountPoint WHERE ID = ?", {id}, 0, v);
        EXPECT_EQ(v.AsString(), "ID-7");
        nmea.Stop("ROVER7");
        EXPECT_TRUE(PumpUntil([&] { return link->Saw("dm,,nmea/GGA"); }, kWaitMs));
        EXPECT_THROW(nmea.Start("NOPE", 1), ExpNTRIPError);
        FreeReceiverShell();
    }
    EXPECT_FALSE(ReceiverShellExists());
    // The settings outlive the test, and their lambdas refer to the local db.
    setup = ReceiverShellSetup{};
}
