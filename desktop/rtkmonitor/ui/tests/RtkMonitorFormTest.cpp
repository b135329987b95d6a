// The RTK++ monitor page on the 0759 - 3040 hour replayed from its MSM7
// files: the table, the status, the track and the .pos log hold mzrtk's
// positions; the raw streams are kept in the project, RTCM 3 by the stream
// saver, UBX and native logs saved raw and imported;
// choices that cannot run are refused with the reason; a network-RTK mount
// point of the register, and only such, is sent the rover's GGA.
#include "GnssTestDb.h"
#include "HourStreams.h"
#include "ManagerFixture.h"

#include "RtkMonitorForm.h"
#include "core/ProgramDatabase.h"
#include "platform/Registry.h"
#include "receivers/MainThreadQueue.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "mztest/ChildProcess.h"
#include "mztest/LoopbackPorts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <tuple>

using namespace qvx;
using namespace hourstreams;

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "desktop_rtkmonitor_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A page set to replay the hour at 1000 times its pace into a track layer of its own.
struct Page {
    QApplication& app = App();
    TQVX_RtkMonitorForm form;
    TQVX_RtkTrackLayer track{TQVX_RtkMonitorForm::kTrackLayer};
    int redraws = 0, zooms = 0;
    Page() {
        form.RoverFile->setText(QString::fromStdString(Rover()));
        form.BaseFile->setText(QString::fromStdString(Base()));
        form.Speed->setValue(1000);
        form.StreamDate->setDate(QDate(2005, 4, 2));
        form.ElevationMask->setValue(10);
        form.Map.Track = [this] { return &track; };
        form.Map.Redraw = [this](bool zoom) { ++redraws, zooms += zoom; };
    }
    // Until the replay has ended and the page stopped (a minute at most).
    void RunToEnd() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (form.StopButton->isEnabled() && std::chrono::steady_clock::now() < deadline) {
            QApplication::processEvents();
            TQVX_MainThreadQueue::Instance().ProcessPending(20);
        }
        EXPECT_FALSE(form.StopButton->isEnabled()) << "the replay did not end";
        TQVX_MainThreadQueue::Instance().ProcessPending(100);
    }
};

}  // namespace

TEST(RtkMonitorForm, ReplayShowsMzrtksPositionsTheStatusAndTheTrack) {
    const auto ref = MzrtkPositions("1000");
    ASSERT_GT(ref.size(), 100u);
    mztest::IsolatedFolder dir("rtkmonitor-form-");
    Page p;
    const std::string pos = (dir.Path() / "live.pos").string(), nmea = (dir.Path() / "live.nmea").string();
    p.form.PosFile->setText(QString::fromStdString(pos));
    p.form.NmeaFile->setText(QString::fromStdString(nmea));
    p.form.NmeaTcp->setChecked(true);
    p.form.NmeaPort->setValue(0);
    ASSERT_TRUE(p.form.StartSolving()) << p.form.StateLabel->text().toStdString();
    EXPECT_TRUE(p.form.StateLabel->text().contains("NMEA on port ")) << p.form.StateLabel->text().toStdString();
    EXPECT_FALSE(p.form.StartButton->isEnabled());
    EXPECT_FALSE(p.form.RoverFile->isEnabled());
    p.RunToEnd();
    EXPECT_TRUE(p.form.StartButton->isEnabled());

    EXPECT_EQ(p.form.Shown(), static_cast<long>(ref.size()));
    ASSERT_EQ(p.form.Positions->rowCount(), static_cast<int>(ref.size()));
    ASSERT_EQ(p.track.Points().size(), ref.size());
    EXPECT_EQ(p.zooms, 1);  // fitted to the track once, then only redrawn
    EXPECT_GE(p.redraws, 2);
    // The .pos log the page wrote is mzrtk's.
    const auto live = ReadPos(pos);
    ASSERT_EQ(live.size(), ref.size());
    int fixedRows = 0;
    auto r = ref.begin();
    for (int row = 0; row < p.form.Positions->rowCount(); ++row, ++r) {
        const auto& [key, want] = *r;
        const PosEpoch& got = live.at(key);
        EXPECT_LT(std::hypot(got.x - want.x, got.y - want.y, got.z - want.z), 1e-4 + 1e-4);
        EXPECT_EQ(got.q, want.q);
        const QString q = p.form.Positions->item(row, 1)->text();
        EXPECT_EQ(q, want.q == 1 ? "FIX" : want.q == 2 ? "FLOAT" : "SINGLE") << "row " << row;
        EXPECT_EQ(p.track.Points()[static_cast<size_t>(row)].Quality, want.q);
        fixedRows += q == "FIX";
    }
    EXPECT_GT(fixedRows, 100);
    // The first row is the hour's first solved epoch, in GPS time.
    EXPECT_TRUE(p.form.Positions->item(0, 0)->text().startsWith("2005-04-02 00:"))
        << p.form.Positions->item(0, 0)->text().toStdString();
    // The status of the last epoch.
    EXPECT_EQ(p.form.SolutionLabel->text().toStdString(), ref.rbegin()->second.q == 1 ? "FIX" : "FLOAT");
    EXPECT_TRUE(p.form.SatellitesLabel->text().contains("G ")) << p.form.SatellitesLabel->text().toStdString();
    EXPECT_TRUE(p.form.BaseLabel->text().startsWith("station 759, 3.")) << p.form.BaseLabel->text().toStdString();
    EXPECT_TRUE(p.form.StateLabel->text().startsWith("Stopped: ")) << p.form.StateLabel->text().toStdString();
    std::ifstream n(nmea);
    std::string first;
    std::getline(n, first);
    EXPECT_EQ(first.rfind("$GPGGA,", 0), 0u) << first;

    // Started again: the table and the track begin anew.
    ASSERT_TRUE(p.form.StartSolving());
    p.form.StopSolving();
    EXPECT_LT(p.form.Positions->rowCount(), static_cast<int>(ref.size()));
    EXPECT_LT(p.track.Points().size(), ref.size());
}

// The hour as native logs, each chosen as such on the page, the base's mark
// given: the page's log is mzrtk's on the same files and settings.
TEST(RtkMonitorForm, NativeLogsReplayed) {
    const auto ref = MzrtkPositions("1000", true);
    ASSERT_GT(ref.size(), 100u);
    mztest::IsolatedFolder dir("rtkmonitor-qrl-");
    Page p;
    p.form.RoverFile->setText(QString::fromStdString(QrlRover()));
    p.form.BaseFile->setText(QString::fromStdString(QrlBase()));
    for (QComboBox* f : {p.form.RoverFormat, p.form.BaseFormat})
        f->setCurrentIndex(f->findData(static_cast<int>(mzrtk::StreamFormat::Qrl)));
    p.form.BasePosition->setText(kQrlBaseMark);
    const std::string pos = (dir.Path() / "live.pos").string();
    p.form.PosFile->setText(QString::fromStdString(pos));
    ASSERT_TRUE(p.form.StartSolving()) << p.form.StateLabel->text().toStdString();
    EXPECT_FALSE(p.form.RoverFormat->isEnabled());
    p.RunToEnd();
    const auto live = ReadPos(pos);
    ASSERT_EQ(live.size(), ref.size());
    int fixed = 0;
    for (const auto& [key, want] : ref) {
        ASSERT_TRUE(live.count(key)) << key;
        const PosEpoch& got = live.at(key);
        EXPECT_LT(std::hypot(got.x - want.x, got.y - want.y, got.z - want.z), 1e-4 + 1e-4);
        EXPECT_EQ(got.q, want.q);
        fixed += got.q == 1;
    }
    EXPECT_GT(fixed, 100);
    EXPECT_EQ(p.form.Positions->rowCount(), static_cast<int>(ref.size()));
}

TEST(RtkMonitorForm, RawStreamsAreStoredInTheProject) {
    GnssTestDb db;
    Page p;
    EXPECT_FALSE(p.form.SaveStreams->isEnabled());  // no project yet
    p.form.SetProject(db.project.get(), db.param.get());
    ASSERT_TRUE(p.form.SaveStreams->isEnabled());
    p.form.SaveStreams->setChecked(true);
    ASSERT_TRUE(p.form.StartSolving()) << p.form.StateLabel->text().toStdString();
    p.RunToEnd();
    // One file row a stream, dated in the hour (2005-04-02), not the clock's.
    for (const std::string name : {"30400920_msm7", "07590920_msm7"}) {
        dao::Variant epochs, first;
        db.project->QueryValueBound("SELECT NumberObsEpochs FROM RinexFiles WHERE FileName = ?", {name}, 0, epochs);
        db.project->QueryValueBound("SELECT GPSTimeBeg FROM RinexFiles WHERE FileName = ?", {name}, 0, first);
        EXPECT_EQ(epochs.AsInt32(), kRoverEpochs) << name;
        // The hour's first epoch, 2005-04-02 00:00 GPS: 1316 weeks and 6 days in GPS seconds.
        EXPECT_DOUBLE_EQ(first.AsDouble(), 1316 * 604800.0 + 6 * 86400) << name;
    }
    dao::Variant sets;
    db.project->QueryValueBound("SELECT Count(*) FROM Recordset", {}, 0, sets);
    EXPECT_EQ(sets.AsInt32(), 2);
}

// Every format's streams kept in the project: RTCM 3 by the stream saver as
// it comes; UBX and native logs saved raw beside the solution log, byte for
// byte the replayed files, and imported by the program's import when
// solving stops, each told by name in the notices, a refused one with the
// import's reason.
TEST(RtkMonitorForm, EveryFormatsStreamsAreKeptInTheProject) {
    const std::string ubx = std::string(MZ_TESTDATA_DIR) + "/ubx/ubx_20080526.ubx";
    const char* ubxMark = "-3869309.8278 3436565.4776 3717365.8937";  // ubx_20080526.08o's header
    mztest::IsolatedFolder junkDir("rtkmonitor-junk-");
    const std::string junk = (junkDir.Path() / "junk.ubx").string(), junkBase = (junkDir.Path() / "junkbase.qrl").string();
    for (const std::string& f : {junk, junkBase}) {
        std::ofstream out(f, std::ios::binary);
        for (int i = 0; i < 4096; ++i) out.put(static_cast<char>((i * 131 + 7) % 251));
    }
    struct Case {
        std::string name, rover;
        mzrtk::StreamFormat roverFormat;
        std::string base;
        mzrtk::StreamFormat baseFormat;
        std::string mark;
        int frequencies;
        std::vector<std::string> raw;  // the inputs saved raw, in the order of their names
        bool imported;                 // else refused by the import
        int rinexFiles;                // the project's files after the import
    };
    const std::vector<Case> cases = {
        {"UBX rover and base", ubx, mzrtk::StreamFormat::Ubx, ubx, mzrtk::StreamFormat::Ubx, ubxMark, 1, {ubx, ubx}, true, 2},
        {"native-log rover, RTCM 3 base",
         QrlRover(),
         mzrtk::StreamFormat::Qrl,
         Base(),
         mzrtk::StreamFormat::Rtcm3,
         "",
         2,
         {QrlRover()},
         true,
         2},
        {"streams of no UBX and no native log",
         junk,
         mzrtk::StreamFormat::Ubx,
         junkBase,
         mzrtk::StreamFormat::Qrl,
         kQrlBaseMark,
         2,
         {junk, junkBase},
         false,
         0},
    };
    auto bytes = [](const std::filesystem::path& f) {
        std::ifstream in(f, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        managertest::Fixture m;
        mztest::IsolatedFolder dir("rtkmonitor-save-");
        Page p;
        p.form.SetProject(m.db.project.get(), m.db.param.get());
        std::vector<std::string> asked;
        p.form.ImportFiles = [&](const std::vector<std::string>& files) {
            asked = files;
            m.manager->ImportGnssFiles(files, true);
            return m.manager->ImportAccount();
        };
        p.form.RoverFile->setText(QString::fromStdString(c.rover));
        p.form.BaseFile->setText(QString::fromStdString(c.base));
        p.form.RoverFormat->setCurrentIndex(p.form.RoverFormat->findData(static_cast<int>(c.roverFormat)));
        p.form.BaseFormat->setCurrentIndex(p.form.BaseFormat->findData(static_cast<int>(c.baseFormat)));
        p.form.BasePosition->setText(QString::fromStdString(c.mark));
        p.form.Frequencies->setCurrentIndex(p.form.Frequencies->findData(c.frequencies));
        p.form.SaveStreams->setChecked(true);
        // Raw streams go beside the solution log: without one, the run is refused.
        EXPECT_FALSE(p.form.StartSolving());
        EXPECT_EQ(p.form.StateLabel->text().toStdString(),
                  "Not started: UBX and native-log streams are saved beside the solution log: give the solution log (.pos)");
        p.form.PosFile->setText(QString::fromStdString((dir.Path() / "live.pos").string()));
        ASSERT_TRUE(p.form.StartSolving()) << p.form.StateLabel->text().toStdString();
        p.RunToEnd();

        std::vector<std::filesystem::path> saved;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            if (e.path().extension() != ".pos") saved.push_back(e.path());
        std::sort(saved.begin(), saved.end());
        ASSERT_EQ(saved.size(), c.raw.size());
        EXPECT_EQ(asked.size(), saved.size());
        const std::string notices = p.form.Notices->toPlainText().toStdString();
        for (size_t i = 0; i < saved.size(); ++i) {
            const std::string name = saved[i].filename().string();
            EXPECT_EQ(saved[i].extension(), std::filesystem::path(c.raw[i]).extension());
            // Named after the stream and the start time: 30400920_20270101_115500.qrl.
            EXPECT_EQ(name.rfind(std::filesystem::path(c.raw[i]).stem().string() + "_20", 0), 0u) << name;
            EXPECT_TRUE(bytes(saved[i]) == bytes(c.raw[i])) << name << " is not the replayed file";
            EXPECT_NE(notices.find(" stream saved to " + saved[i].string() + ": " +
                                   std::to_string(std::filesystem::file_size(c.raw[i])) + " bytes"),
                      std::string::npos)
                << notices;
            // The import's account of the file, each line a notice.
            std::string told;
            for (size_t at = notices.find("Import: " + name + ": "); at != std::string::npos;
                 at = notices.find("Import: " + name + ": ", at + 1))
                told += notices.substr(at, notices.find('\n', at) - at) + "\n";
            ASSERT_NE(told, "") << notices;
            EXPECT_EQ(told.find(": record set ") != std::string::npos, c.imported) << told;
        }
        EXPECT_EQ(m.Count("SELECT Count(*) FROM RinexFiles"), c.rinexFiles) << notices;
        if (c.baseFormat == mzrtk::StreamFormat::Rtcm3) {  // by the stream saver, as it came
            EXPECT_EQ(m.Count("SELECT NumberObsEpochs FROM RinexFiles WHERE FileName = '07590920_msm7'"), kRoverEpochs);
        }
    }
}

TEST(RtkMonitorForm, ChoicesThatCannotRunAreRefused) {
    Page p;
    struct Case {
        std::function<void(Page&)> set;
        std::string state;
    };
    const std::vector<Case> cases = {
        {[](Page& q) { q.form.RoverFile->clear(); }, "Not started: no rover file"},
        {[](Page& q) { q.form.BaseFile->setText("/nonexistent/b.rtcm3"); },
         "Not started: corrections file /nonexistent/b.rtcm3 not found"},
        {[](Page& q) { q.form.RoverFile->setText(QString::fromStdString(std::filesystem::temp_directory_path().string())); },
         "Not started: rover file " + std::filesystem::temp_directory_path().string() +
             " is no recorded file (a folder, a pipe or a device)"},
        {[](Page& q) { q.form.SaveStreams->setChecked(true); }, "Not started: no project is open to store the streams in"},
        {[](Page& q) { q.form.PosFile->setText("/nonexistent/x.pos"); }, "Not started: cannot write /nonexistent/x.pos"},
        {[](Page& q) { q.form.BaseFormat->setCurrentIndex(q.form.BaseFormat->findText("Native log (.qrl)")); },
         "Not started: corrections in Native log (.qrl) carry no station position: give the base position"},
        {[](Page& q) {
             for (QCheckBox* b : {q.form.UseGps, q.form.UseGlonass, q.form.UseGalileo, q.form.UseBeidou}) b->setChecked(false);
         },
         "Not started: no satellite system is chosen"},
        {[](Page& q) { q.form.BasePosition->setText("1 2 3"); },
         "Not started: base-position takes ECEF X Y Z in metres near the Earth's surface"},
        {[](Page& q) {
             q.form.Sources = [] {
                 RNTRIPSourceData e;
                 e.Index = 4;
                 e.Mountpoint = "AUTO";
                 e.Host = "srv";
                 e.ConnectionType = 5;
                 return ASourceTable{e};
             };
             q.form.ReloadSources();
             q.form.BaseSource->setCurrentIndex(q.form.BaseSource->findData(4));
         },
         "Not started: corrections: AUTO is a Auto process entry, not a stream"},
        {[](Page& q) {
             q.form.RoverSource->setCurrentIndex(q.form.RoverSource->findText("Stream address"));
             q.form.RoverFile->setText("ftp://host/x");
         },
         "Not started: rover address: unknown stream kind 'ftp'"},
        {[](Page& q) {
             q.form.RoverSource->setCurrentIndex(q.form.RoverSource->findText("Stream address"));
             q.form.RoverFile->setText("ntrip://me@caster:2101/MOUNT");
         },
         "Not started: rover: an NTRIP login is taken from the register of sources"},
    };
    for (const Case& c : cases) {
        Page q;
        c.set(q);
        EXPECT_FALSE(q.form.StartSolving());
        EXPECT_EQ(q.form.StateLabel->text().toStdString(), c.state);
        EXPECT_TRUE(q.form.StartButton->isEnabled());
        EXPECT_FALSE(q.form.Monitor().Running());
    }
}

// A serial port or a TCP stream as mzrtk takes its address: a rover on a TCP
// server port of this machine runs, waiting for its receiver, and stops.
TEST(RtkMonitorForm, AStreamAddressIsARoverInput) {
    Page q;
    q.form.RoverSource->setCurrentIndex(q.form.RoverSource->findText("Stream address"));
    EXPECT_TRUE(q.form.RoverFile->isEnabled());
    // A port the system has just handed out and taken back.
    const std::string address = "tcpsvr://127.0.0.1:" + std::to_string(qvx::test::FreeLoopbackPort());
    q.form.RoverFile->setText(QString::fromStdString(address));
    ASSERT_TRUE(q.form.StartSolving()) << q.form.StateLabel->text().toStdString();
    EXPECT_TRUE(q.form.Monitor().Running());
    EXPECT_NE(q.form.StateLabel->text().toStdString().find(address), std::string::npos)
        << q.form.StateLabel->text().toStdString();
    EXPECT_FALSE(q.form.RoverFile->isEnabled());
    q.form.StopSolving();
    EXPECT_FALSE(q.form.Monitor().Running());
    EXPECT_TRUE(q.form.RoverFile->isEnabled());
}

// "recorded on" starts as "automatic": a recording is left for the server to
// date by what it carries; a day given places it at that day's noon.
TEST(RtkMonitorForm, ARecordingIsDatedByItselfUnlessADayIsGiven) {
    App();
    TQVX_RtkMonitorForm form;
    form.RoverFile->setText(QString::fromStdString(Rover()));
    form.BaseFile->setText(QString::fromStdString(Base()));
    EXPECT_EQ(form.StreamDate->text().toStdString(), "automatic");
    mzrtk::RtkConfig cfg;
    std::string error;
    ASSERT_TRUE(form.Settings(cfg, error)) << error;
    EXPECT_EQ(cfg.streamTime, 0);
    form.StreamDate->setDate(QDate(2005, 4, 2));
    ASSERT_TRUE(form.Settings(cfg, error)) << error;
    EXPECT_EQ(cfg.streamTime, 1316 * 604800.0 + 6 * 86400 + 43200);  // GPS week 1316, its Saturday's noon
    // A recording relayed live (a stream address) takes the day given too;
    // before, only files did, and such a stream matched nothing.
    form.RoverSource->setCurrentIndex(form.RoverSource->findData(-2));
    form.RoverFile->setText("tcpcli://127.0.0.1:2101");
    ASSERT_TRUE(form.Settings(cfg, error)) << error;
    ASSERT_EQ(cfg.rover.kind, mzrtk::StreamUrl::Kind::TcpClient);
    EXPECT_EQ(cfg.streamTime, 1316 * 604800.0 + 6 * 86400 + 43200);
}

TEST(RtkMonitorForm, TheChoicesOfTheLastStartComeBack) {
    mztest::IsolatedFolder dir("rtkmonitor-settings-");
    platform::Registry settings(dir.Path() / "registry.ini");
    {
        Page p;
        p.form.UseSettings(&settings);
        {
            // by default every system, no signal-strength mask
            mzrtk::RtkConfig cfg;
            std::string error;
            ASSERT_TRUE(p.form.Settings(cfg, error)) << error;
            EXPECT_EQ(cfg.realtime.Engine.Systems, "GREC");
            EXPECT_EQ(cfg.realtime.Engine.SnrMask, 0);
        }
        p.form.UseGlonass->setChecked(false);
        p.form.SnrMask->setValue(35);
        p.form.Speed->setValue(50);
        p.form.ElevationMask->setValue(15);
        p.form.Frequencies->setCurrentIndex(p.form.Frequencies->findData(1));
        // the default is Saastamoinen's, as the engine's
        EXPECT_EQ(p.form.Troposphere->currentData().toString(), "SAAS");
        p.form.Troposphere->setCurrentIndex(p.form.Troposphere->findData("NEIL"));
        mzrtk::RtkConfig cfg;
        std::string error;
        ASSERT_TRUE(p.form.Settings(cfg, error)) << error;
        EXPECT_TRUE(cfg.realtime.Engine.Troposphere);
        EXPECT_EQ(cfg.realtime.Engine.TropoModel, "NEIL");
        EXPECT_EQ(cfg.realtime.Engine.Systems, "GEC");
        EXPECT_EQ(cfg.realtime.Engine.SnrMask, 35);
        p.form.Troposphere->setCurrentIndex(p.form.Troposphere->findData("off"));
        ASSERT_TRUE(p.form.Settings(cfg, error)) << error;
        EXPECT_FALSE(cfg.realtime.Engine.Troposphere);
        p.form.Troposphere->setCurrentIndex(p.form.Troposphere->findData("GCAT"));
        p.form.BaseFormat->setCurrentIndex(p.form.BaseFormat->findData(static_cast<int>(mzrtk::StreamFormat::Ubx)));
        p.form.BasePosition->setText(kQrlBaseMark);
        p.form.PosFile->setText(QString::fromStdString((dir.Path() / "a.pos").string()));
        p.form.NmeaTcp->setChecked(true);
        p.form.NmeaPort->setValue(0);
        ASSERT_TRUE(p.form.StartSolving());
        p.form.StopSolving();
    }
    TQVX_RtkMonitorForm form;
    form.UseSettings(&settings);
    EXPECT_EQ(form.RoverFile->text().toStdString(), Rover());
    EXPECT_EQ(form.BaseFile->text().toStdString(), Base());
    EXPECT_DOUBLE_EQ(form.Speed->value(), 50);
    EXPECT_EQ(form.StreamDate->date(), QDate(2005, 4, 2));
    EXPECT_EQ(form.ElevationMask->value(), 15);
    EXPECT_EQ(form.Frequencies->currentData().toInt(), 1);
    EXPECT_EQ(form.Troposphere->currentData().toString(), "GCAT");
    EXPECT_EQ(form.SnrMask->value(), 35);
    EXPECT_FALSE(form.UseGlonass->isChecked());
    EXPECT_TRUE(form.UseGps->isChecked() && form.UseGalileo->isChecked() && form.UseBeidou->isChecked());
    EXPECT_EQ(form.RoverFormat->currentData().toInt(), static_cast<int>(mzrtk::StreamFormat::Rtcm3));
    EXPECT_EQ(form.BaseFormat->currentData().toInt(), static_cast<int>(mzrtk::StreamFormat::Ubx));
    EXPECT_EQ(form.BasePosition->text().toStdString(), kQrlBaseMark);
    EXPECT_EQ(form.PosFile->text().toStdString(), (dir.Path() / "a.pos").string());
    EXPECT_TRUE(form.NmeaTcp->isChecked());
    EXPECT_EQ(form.NmeaPort->value(), 0);
    EXPECT_FALSE(form.SaveStreams->isChecked());  // no project to store in
}

// The register's network-RTK mark decides whether the page's run tells the
// corrections' caster where the rover is: the recording caster fixture
// (tools/mzrtk/tests/ntrip_caster.py, serving the base's hour) logs what
// each client sends after its request.
TEST(RtkMonitorForm, OnlyANetworkRtkMountPointIsSentGga) {
    mztest::IsolatedFolder dir("rtkmonitor-gga-");
    const std::string portFile = (dir.Path() / "port").string(), log = (dir.Path() / "caster.log").string();
    mztest::ChildProcess caster(
        {"/usr/bin/python3", std::string(MZ_SOURCE_DIR) + "/tools/mzrtk/tests/ntrip_caster.py", portFile, Base(), log},
        mztest::ChildProcess::Output::Keep);
    const std::string port = caster.WaitForFile(portFile);
    ASSERT_FALSE(port.empty()) << "the caster fixture did not start";

    const auto entry = [&](int index, const std::string& mount, bool network) {
        RNTRIPSourceData e;
        e.Index = index;
        e.Mountpoint = mount;
        e.Host = "127.0.0.1";
        e.Port = port;
        e.Login = "surveyor";
        e.ConnectionType = 2;
        e.NeedNmea = network;
        return e;
    };
    const ASourceTable sources = {entry(3, "NET", true), entry(7, "SINGLE", false)};
    for (const auto& [index, mount, gga] : {std::tuple{3, "NET", true}, std::tuple{7, "SINGLE", false}}) {
        std::filesystem::remove(log);
        Page q;
        q.form.Sources = [&] { return sources; };
        q.form.ReloadSources();
        q.form.BaseSource->setCurrentIndex(q.form.BaseSource->findData(index));
        EXPECT_EQ(q.form.BaseSource->currentText().toStdString(),
                  std::string(mount) + (gga ? " (NTRIP, network RTK: sends GGA)" : " (NTRIP)"));
        ASSERT_TRUE(q.form.StartSolving()) << q.form.StateLabel->text().toStdString();
        q.RunToEnd();
        EXPECT_GT(q.form.Shown(), 100) << mount;
        std::string sent;
        {
            std::ifstream in(log, std::ios::binary);
            sent.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        EXPECT_EQ(sent.rfind(std::string("GET /") + mount + " HTTP/1.", 0), 0u) << sent.substr(0, 200);
        const size_t body = sent.find("\r\n\r\n");
        ASSERT_NE(body, std::string::npos) << mount;
        const std::string after = sent.substr(body + 4);
        if (gga) {
            EXPECT_EQ(after.rfind("$GPGGA,", 0), 0u) << mount << ": " << after.substr(0, 200);
        } else {
            EXPECT_EQ(after, "") << mount;
        }
    }
}
