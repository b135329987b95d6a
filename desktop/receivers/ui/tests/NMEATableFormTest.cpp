// The NMEA page on a project's positions: the first position of an
// unsnapped layer is the reference, an incremental update 0.05 m north with
// AlarmN 0.03 starts the confirmed alarm program once (not in a full
// update, and not again within a minute), a snap to a site moves the
// reference, and a stream log shows its last 3000 bytes in at most 30 lines.
#include "NMEATableForm.h"

#include <QChartView>
#include <QValueAxis>

#include "GnssTestDb.h"
#include "ReceiverRows.h"
#include "core/ProgramDatabase.h"

#include "ReceiversUiTestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace qvx;
using namespace qvx::test;
namespace fs = std::filesystem;

namespace {

constexpr double kX = 4331297.348, kY = 567555.639, kZ = 4633133.728;  // ZIMM

struct Page : ::testing::Test {
    GnssTestDb db;
    int object = 0;
    void SetUp() override {
        App();
        for (int id : {5, 7}) receiverrows::AddNmeaLayer(*db.project, id, "NMEA " + std::to_string(id));
        receiverrows::AddAlarmSettingsOfLayer5(*db.project);
    }
    // A position north of ZIMM by the given metres at GPS second t.
    void Add(double t, double north) {
        const double f = std::atan2(kZ, std::hypot(kX, kY)), l = std::atan2(kY, kX);
        const double n[3] = {-std::sin(f) * std::cos(l), -std::sin(f) * std::sin(l), std::cos(f)};
        receiverrows::AddLayer5Position(*db.project, "P" + std::to_string(++object), t, kX + north * n[0], kY + north * n[1],
                                        kZ + north * n[2]);
    }
};

}  // namespace

TEST_F(Page, ReferenceIncrementalAlarmAndSnap) {
    TQVX_NMEATableForm page(db.project.get());
    std::vector<std::string> asked, started;
    page.ConfirmAlarm = [&](const std::string& p) {
        asked.push_back(p);
        return true;
    };
    page.StartAlarm = [&](const std::string& p) { started.push_back(p); };
    Add(1000.5, 0.0);
    Add(1001.5, 0.001);
    page.Refresh("5", false);
    ASSERT_EQ(page.Points(0).size(), 2u);
    for (int c = 0; c < 3; ++c) {
        EXPECT_DOUBLE_EQ(page.Points(c)[0].x(), 1000.5);
        EXPECT_NEAR(page.Points(c)[0].y(), 0.0, 1e-9) << c;
    }
    EXPECT_NEAR(page.Points(0)[1].y(), 0.001, 1e-6);
    {
        // 1000.5 to 1001.5 s: ticks 0.2 s apart from 1000.4, one decimal each.
        auto* x = qobject_cast<QValueAxis*>(static_cast<QChartView*>(page.Chart)->chart()->axes(Qt::Horizontal).value(0));
        ASSERT_TRUE(x);
        EXPECT_EQ(x->labelFormat().toStdString(), "%.1f");
        EXPECT_DOUBLE_EQ(x->tickInterval(), 0.2);
        EXPECT_DOUBLE_EQ(x->min(), 1000.4);
    }

    // New positions only; 0.05 m north with AlarmN 0.03: the alarm, once.
    Add(1002.5, 0.05);
    page.Refresh("5", true);
    ASSERT_EQ(page.Points(0).size(), 3u);
    EXPECT_NEAR(page.Points(0)[2].y(), 0.05, 1e-6);
    EXPECT_NEAR(page.Points(1)[2].y(), 0.0, 1e-6);
    EXPECT_EQ(started, (std::vector<std::string>{"/opt/alarm/run.sh"}));
    EXPECT_EQ(asked.size(), 1u);
    Add(1003.5, 0.06);
    page.Refresh("5", true);
    EXPECT_EQ(page.Points(0).size(), 4u);
    EXPECT_EQ(started.size(), 1u);  // not again within a minute
    page.Refresh("5", false);       // a full update starts no alarm
    EXPECT_EQ(page.Points(0).size(), 4u);
    EXPECT_EQ(page.AlarmsStarted(), 1);

    // Snapped to a site 0.001 m north of the first position: everything moves down by it.
    receiverrows::SnapLayer5ToSite(*db.project, receiverrows::AddSiteAtObject(*db.project, "S1", 2));
    page.Refresh("5", false);
    EXPECT_NEAR(page.Points(0)[0].y(), -0.001, 1e-6);
    EXPECT_NEAR(page.Points(0)[1].y(), 0.0, 1e-6);
    // An alarm program the user refuses never runs.
    TQVX_NMEATableForm other(db.project.get());
    other.ConfirmAlarm = [](const std::string&) { return false; };
    other.StartAlarm = [&](const std::string& p) { started.push_back(p); };
    other.Refresh("5", false);
    Add(1004.5, 0.5);
    other.Refresh("5", true);
    EXPECT_EQ(started.size(), 1u);
}

TEST_F(Page, StreamLogTail) {
    TQVX_NMEATableForm page(db.project.get());
    const std::string folder = db.File("rcvrs");
    page.DataFolder = [&] { return folder; };
    const std::string path = page.StreamLogPath("MNT");
    EXPECT_EQ(path, folder + "/LOG/MNT/stream.log");
    std::string log;
    for (int i = 0; i < 100; ++i) {
        std::string line = "line " + std::to_string(i) + " ";
        line.resize(99, 'x');
        log += line + "\n";
    }
    ASSERT_EQ(log.size(), 10000u);
    std::ofstream(path, std::ios::binary) << log;
    page.Refresh("5", false);
    EXPECT_EQ(page.LogText(), log.substr(7000));
    int lines = 0;
    for (char c : page.LogText()) lines += c == '\n';
    EXPECT_LE(lines, 30);
    EXPECT_EQ(page.LogText().rfind("line 70 ", 0), 0u);
    // What is written afterwards is appended, the oldest lines go.
    std::ofstream(path, std::ios::binary | std::ios::app) << "line 100 new\n";
    page.Refresh("5", true);
    EXPECT_EQ(page.LogText().rfind("line 71 ", 0), 0u) << page.LogText().substr(0, 20);
    EXPECT_NE(page.LogText().find("line 100 new"), std::string::npos);
    // A short log is shown whole.
    receiverrows::SetLayer5Receiver(*db.project, "SHORT");
    std::ofstream(page.StreamLogPath("SHORT"), std::ios::binary) << "a\nb\n";
    page.Refresh("7", false);
    page.Refresh("5", false);
    EXPECT_EQ(page.LogText(), "a\nb\n");
}

// Ticks of 1, 2 or 5 times a power of ten, labelled with the step's decimals:
// never "0 0 1 1 1" for a metre-scale span, nor GPS seconds in tenths.
TEST(NmeaChartTicks, RoundStepsAndTheirDecimals) {
    const struct {
        double lo, hi, step, first, last;
        const char* format;
    } cases[] = {
        {0, 1, 0.2, 0, 1, "%.1f"},
        {-0.013, 0.011, 0.005, -0.015, 0.015, "%.3f"},
        {796435200, 796438770, 1000, 796435000, 796439000, "%.0f"},  // an hour of GPS seconds
        {0.3, 0.3, 0.2, 0.2, 1.4, "%.1f"},                           // a single value
        {12.0, 97.0, 20, 0, 100, "%.0f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lo) + " to " + std::to_string(c.hi));
        QValueAxis axis;
        qvx::NiceTicks(axis, c.lo, c.hi);
        EXPECT_NEAR(axis.tickInterval(), c.step, 1e-12 * c.step);
        EXPECT_NEAR(axis.min(), c.first, 1e-9 * std::max(1.0, std::fabs(c.first)));
        EXPECT_NEAR(axis.max(), c.last, 1e-9 * std::max(1.0, std::fabs(c.last)));
        EXPECT_EQ(axis.labelFormat().toStdString(), c.format);
        EXPECT_EQ(axis.tickType(), QValueAxis::TicksDynamic);
    }
}
