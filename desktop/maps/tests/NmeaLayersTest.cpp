// NMEA track layers against a receiver double whose worker thread stores
// positions in NmeaData through a connection of its own and announces them
// with message 20011, as the program's receiver does.
#include "maps/NmeaLayers.h"

#include "MapsTestHelpers.h"

#include "core/GeoRoutines.h"
#include "core/ProgramMessages.h"
#include "maps/DinLayers.h"
#include "mztest/RecordedMessages.h"
#include "platform/WindowMessages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <thread>

namespace fs = std::filesystem;
using namespace qvx;

namespace {

// The one stream id shared by both sides: the double's Start returns it, Store writes it to
// NmeaData.ID and posts it as the message's wParam.
constexpr int32_t kStream = 7;
// Times are raw currency integers, which count ten-thousandths, so one second of GPSTime is 10000.
constexpr int64_t kSecond = 10000;
constexpr int64_t kStart = 1400000000LL * kSecond;

// Produces no positions itself; it records Start and Stop calls, while Store plays the part of the
// worker thread.
class ReceiverDouble : public TNmeaReceiverLink {
public:
    int32_t Start(const std::string& receiver, double period) override {
        started.push_back(receiver);
        lastPeriod = period;
        return kStream;
    }
    void Stop(const std::string& receiver) override { stopped.push_back(receiver); }
    std::vector<std::string> started, stopped;
    double lastPeriod = 0;
};

// Store puts rows in the database and posts the message; window_ receives it on the test's thread
// and passes the stream id to group_, whose layers then pick up the rows. The tests look at the
// layers, the log file and the database afterwards.
class NmeaLayers : public ProjectFileTest {
protected:
    // The application object comes first because windows and events need it, and the base SetUp
    // opens db_ before group_ takes its pointer.
    void SetUp() override {
        MapsTestApp();
        ProjectFileTest::SetUp();
        messages_ = std::make_shared<mztest::RecordedMessages>();
        old_ = SetMessageDialogService(messages_);
        // The caller owns the double; receiver_ is a plain pointer to the latest one made and is
        // valid only as long as that owner keeps it.
        SetNmeaReceiverMaker([this] {
            auto r = std::make_unique<ReceiverDouble>();
            receiver_ = r.get();
            return r;
        });
        group_ = std::make_unique<TQMV_DinLayers>(db_.get());
        // The comma keeps the increment under the if and after the call, so a higher polls_ means
        // the group has already dealt with the message.
        window_ = std::make_unique<platform::MessageWindow>(nullptr, [this](const platform::WindowMessage& m) {
            if (m.id == kMsgNmeaPositionStored) group_->NmeaPositionsStored(static_cast<int32_t>(m.wParam)), ++polls_;
        });
        BLHToXYZ(48.1, 11.5, 500, &kWGS84, x0_, y0_, z0_);
    }
    // group_ holds a plain pointer to db_, so it must go before the base TearDown closes the
    // database.
    void TearDown() override {
        group_.reset();
        window_.reset();
        SetNmeaReceiverMaker({});
        SetMessageDialogService(old_);
        ProjectFileTest::TearDown();
    }
    // The worker stores n positions one second apart (the k-th 1 m north of
    // the reference per step, solution type 4, every third type 1) and posts 20011.
    void Store(int n, int solutionType = 4) {
        const platform::HWND target = window_->Handle();
        const std::string path = (dir_ / "p.wqa").string();
        // Numbering continues over calls, so a second Store carries on with later times instead of
        // repeating the first rows.
        const int first = stored_;
        std::thread worker([=] {
            auto db = TXNV_Database::Create(path, "");
            for (int k = first; k < first + n; ++k)
                db->ExecuteBound("INSERT INTO NmeaData (ID, GPSTime, SolutionType, X, Y, Z) VALUES (?, ?, ?, ?, ?, ?)",
                                 {kStream, dao::Currency{kStart + k * kSecond}, solutionType, x0_, y0_, z0_ + k * 0.01});
            // Posted once, after all n inserts, so a single message announces the whole batch.
            platform::PostMessage(target, kMsgNmeaPositionStored, kStream, 0);
        });
        // After the join every row is stored and the message is queued; the loop below then runs
        // the event queue for up to five seconds until it is handled.
        worker.join();
        stored_ += n;
        const int before = polls_;
        QElapsedTimer t;
        t.start();
        while (polls_ == before && t.elapsed() < 5000) QCoreApplication::processEvents();
        // A fatal assertion in a helper leaves only Store; the calling test goes on.
        ASSERT_GT(polls_, before);
    }
    TQMV_NMEALayers* Receiving(const std::string& name) {
        TQMV_NMEALayers* layer = group_->GetNMEALayer(name, "Base1", false);
        layer->SaveLog = true;
        layer->StartReceiving();
        EXPECT_TRUE(layer->Receiving) << messages_->Texts();
        return layer;
    }
    // A file that cannot be opened counts as 0 lines, and a closing newline adds none.
    size_t Lines(const std::string& path) {
        std::ifstream in(path);
        size_t n = 0;
        for (std::string l; std::getline(in, l);) ++n;
        return n;
    }

    std::unique_ptr<TQMV_DinLayers> group_;
    std::unique_ptr<platform::MessageWindow> window_;
    std::shared_ptr<mztest::RecordedMessages> messages_;
    std::shared_ptr<MessageDialogService> old_;
    ReceiverDouble* receiver_ = nullptr;
    double x0_ = 0, y0_ = 0, z0_ = 0;
    int stored_ = 0, polls_ = 0;
};

TEST_F(NmeaLayers, TheSolutionTypeFilter) {
    TQMV_NMEALayers layer(nullptr, db_.get(), "R");
    const std::pair<int, const char*> cases[] = {{0, ""},
                                                 {1, " AND ((NmeaData.SolutionType) in (1,3))"},
                                                 {3, " AND ((NmeaData.SolutionType) in (1,3))"},
                                                 {2, " AND ((NmeaData.SolutionType) in (2))"},
                                                 {5, " AND ((NmeaData.SolutionType) in (5))"}};
    for (auto [filter, clause] : cases) {
        layer.SolutionType = filter;
        EXPECT_EQ(layer.FilterClause(), clause) << filter;
    }
}

// The log goes out in blocks of 60: the 60th position writes the header and 60 lines, five more
// wait in memory, and Stop brings the file to 1 + 65 = 66 lines.
TEST_F(NmeaLayers, PositionsArriveAndTheLogIsWrittenInBlocks) {
    TQMV_NMEALayers* layer = Receiving("Base1");
    ASSERT_NE(receiver_, nullptr);
    const std::string log = layer->LogPath();
    EXPECT_EQ(fs::path(log).parent_path(), dir_);
    Store(59);
    EXPECT_EQ(layer->Children.Count(), 59u);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Objects WHERE LayerID=" + std::to_string(layer->ID)), 59);
    EXPECT_FALSE(fs::exists(log));  // 59 lines wait
    Store(1);
    ASSERT_TRUE(fs::exists(log));
    EXPECT_EQ(Lines(log), 61u);  // the header and 60 lines
    EXPECT_EQ(ReadAll(log).substr(0, 32), "Time;N;E;U;AlarmN;AlarmE;AlarmU;");
    Store(5);
    EXPECT_EQ(Lines(log), 61u);
    layer->Stop();
    EXPECT_EQ(Lines(log), 66u);  // Stop writes the rest
    EXPECT_EQ(receiver_->stopped, std::vector<std::string>{"Base1"});
    // Only newer rows are copied: nothing twice.
    EXPECT_EQ(layer->Children.Count(), 65u);
}

// Z grows by 0.01 m a position, which at latitude 48.1 is about 0.0074 m up and 0.0067 m north.
// The third position therefore passes only the height limit, not the 1 m limits. Three lines are
// too few for a block, so they can still be read from LogLines.
TEST_F(NmeaLayers, AlarmsMeasureFromTheReference) {
    TQMV_NMEALayers* layer = Receiving("Base1");
    layer->AlarmN = layer->AlarmE = 1;
    layer->AlarmU = 0.01;  // the third position is 0.0149 m up, the second 0.0074 m
    Store(3);
    ASSERT_EQ(layer->LogLines.size(), 3u);
    EXPECT_NE(layer->LogLines[0].find(";0.000;0.000;0.000;;;;"), std::string::npos) << layer->LogLines[0];
    EXPECT_NE(layer->LogLines[2].find(";;;Alert;"), std::string::npos) << layer->LogLines[2];
}

// Positions 0 to 4 span 4 s and stay below the limit; positions 5 to 10 bring the span to exactly
// 10 s, which is enough for the hand-over. The old layer keeps all 11.
TEST_F(NmeaLayers, AtMaxTimeTheNextLayerTakesOver) {
    TQMV_NMEALayers* layer = Receiving("Base1");
    layer->MaxTime = 10 * kSecond;
    layer->AlarmN = 2;
    layer->SaveProps();
    Store(5);
    EXPECT_EQ(layer->Successor, nullptr);
    Store(6);  // spans 10 s
    TQMV_NMEALayers* next = layer->Successor;
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(layer->Receiving);
    EXPECT_TRUE(next->Receiving);
    EXPECT_FALSE(layer->Style->Visible);
    EXPECT_EQ(next->Name, "Base1_1");
    EXPECT_EQ(next->MaxTime, 10 * kSecond);
    EXPECT_EQ(next->AlarmN, 2);
    // The new layer takes the positions after the hand-over only.
    Store(2);
    EXPECT_EQ(next->Children.Count(), 2u);
    EXPECT_EQ(layer->Children.Count(), 11u);
    // Reloaded, both are NMEA layers with their settings.
    group_.reset();
    // A second group on the same database sees only what was saved, so these checks cover stored
    // settings rather than objects in memory.
    TQMV_DinLayers again(db_.get());
    again.LoadLayers();
    auto* first = dynamic_cast<TQMV_NMEALayers*>(again.FindLayer("Base1"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->MaxTime, 10 * kSecond);
    EXPECT_EQ(first->Children.Count(), 11u);
    EXPECT_EQ(first->LastTime, kStart + 10 * kSecond);
    EXPECT_NE(dynamic_cast<TQMV_NMEALayers*>(again.FindLayer("Base1_1")), nullptr);
}

// MaxTime is left unset, so 19 s of positions start no successor. The slash in the layer name
// becomes an underscore, which keeps the name from leading out of the project folder.
TEST_F(NmeaLayers, NoLimitWithoutMaxTimeAndLogsStayInTheProject) {
    TQMV_NMEALayers* layer = Receiving("../x");
    Store(20);
    EXPECT_EQ(layer->Successor, nullptr);
    EXPECT_EQ(fs::path(layer->LogPath()).parent_path(), dir_);
    EXPECT_EQ(fs::path(layer->LogPath()).filename(), ".._x_NMEALog.csv");
}

TEST_F(NmeaLayers, WithoutAReceiverTheLayerStaysIdle) {
    SetNmeaReceiverMaker({});
    TQMV_NMEALayers* layer = group_->GetNMEALayer("R", "R", false);
    layer->StartReceiving();
    EXPECT_FALSE(layer->Receiving);
    EXPECT_TRUE(messages_->Saw("Receiver is not found")) << messages_->Texts();
}

}  // namespace

namespace {

// The folder makes each block write fail: at 60 and again at 120 lines, with one report for both.
// Stop then writes the header and all 120 kept lines, 121 in total.
TEST_F(NmeaLayers, ALogThatCannotBeWrittenIsReportedOnceAndKeepsItsLines) {
    TQMV_NMEALayers* layer = Receiving("Base1");
    fs::create_directories(layer->LogPath());  // a folder where the file should go
    Store(60);
    EXPECT_EQ(layer->LogLines.size(), 60u);
    Store(60);
    EXPECT_EQ(layer->LogLines.size(), 120u);
    int reports = 0;
    for (const std::string& t : messages_->texts) reports += t.find("Cannot write the NMEA log") != std::string::npos;
    EXPECT_EQ(reports, 1);
    // Once the file can be written the kept lines go out.
    fs::remove_all(layer->LogPath());
    layer->Stop();
    EXPECT_TRUE(layer->LogLines.empty());
    EXPECT_EQ(Lines(layer->LogPath()), 121u);
}

}  // namespace

namespace {

// Both layers use receiver Base1 and so the same stream id; starting the second stops the first,
// and the rows reach only the layer still receiving.
TEST_F(NmeaLayers, OneLayerAReceiver) {
    TQMV_NMEALayers* first = Receiving("Base1");
    TQMV_NMEALayers* second = Receiving("Base1 again");
    EXPECT_FALSE(first->Receiving);
    EXPECT_TRUE(second->Receiving);
    EXPECT_EQ(receiver_->stopped, std::vector<std::string>{"Base1"});
    Store(3);
    EXPECT_EQ(first->Children.Count(), 0u);
    EXPECT_EQ(second->Children.Count(), 3u);
}

}  // namespace
