// The chart windows and the satellite frame offscreen: the satellite frame's
// icons and clicks, the time line's window row, the record-set graph of the
// day of 0759 and 3040 with its cut of idle record sets, and the ephemeris
// diagram of brdc1820.10n. Screenshots go to the build folder's screenshots/.
#include "ViewsTestSupport.h"
#include "EphemChartForm.h"
#include "RecGraphForm.h"
#include "SatsForm.h"
#include "TimeLineForm.h"
#include "TwoStations.h"
#include "core/MessageDialog.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "gnss/TimeScales.h"
#include "project/ProjectProperties.h"
#include "views/RecordsetCommands.h"
#include "views/SourceTreeBuilder.h"

#include <QApplication>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGroupBox>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace qvx;
using viewstest::App;
using viewstest::Shot;

namespace {

struct YesToAll : MessageDialogService {
    int Show(const MessageDialogRequest&) override { return mrYes; }
    void ShowStandardError(const std::string&) override {}
};

TEST(SatsForm, IconsSystemsAndClicks) {
    App();
    TQVX_SatsForm frame;
    TQVX_SatArrayNew sats;
    for (int n : {gnss::models::MakeSatNumber(5, 1), gnss::models::MakeSatNumber(12, 1), gnss::models::MakeSatNumber(3, 2),
                  gnss::models::MakeSatNumber(2, 3)}) {
        auto s = std::make_unique<TQVX_SatNew>();
        s->Number = n;
        s->Flags = ssUsed;
        sats.Add(std::move(s));
    }
    frame.LoadSatellites(sats);
    // Default SatCalcTypes: the GPS and GLONASS boxes.
    const auto boxes = frame.findChildren<QGroupBox*>();
    ASSERT_EQ(boxes.size(), 2);
    for (int n : {70, 143, 192, 198, 210, 255}) EXPECT_FALSE(frame.SatIcon(n)) << n;
    std::vector<std::pair<int, int>> calls;
    frame.OnChange = [&](TQVX_SatsForm&, int n, uint8_t s) { calls.push_back({n, s}); };
    const int g5 = gnss::models::MakeSatNumber(5, 1);
    ASSERT_TRUE(frame.SatIcon(g5));
    // A two-digit number and its picture fit the cell (not cut to "...").
    QToolButton* g12 = frame.SatIcon(gnss::models::MakeSatNumber(12, 1));
    ASSERT_TRUE(g12);
    EXPECT_EQ(g12->text().toStdString(), "12");
    EXPECT_LE(g12->sizeHint().width(), g12->width());
    EXPECT_LE(g12->sizeHint().height(), g12->height());
    frame.SatIcon(g5)->click();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, g5);
    EXPECT_TRUE(calls[0].second & ssExcluded);
    EXPECT_TRUE(frame.GetCheckedSats()[g5]);
    frame.SatIcon(g5)->click();
    EXPECT_FALSE(frame.GetCheckedSats()[g5]);
    frame.AllClick(1, false);
    EXPECT_TRUE(frame.GetCheckedSats()[gnss::models::MakeSatNumber(12, 1)]);
    EXPECT_EQ(calls.back().first, 0);
    Shot(frame, "satellite_frame.png", 320, 300);
}

// The frame takes the systems of the program settings (Options >
// Satellites): a new project's list (LoadDefaults) processes Galileo and
// BeiDou where the settings process them. Before, the built-in GPS and
// GLONASS whatever the settings said.
TEST(SatsForm, TheSettingsSystemsMakeANewProjectsList) {
    App();
    const uint16_t kept = qvx::ProcessingSystemsMask();
    const int galileo = gnss::models::MakeSatNumber(2, 3), beidou = gnss::models::MakeSatNumber(20, 8),
              gps = gnss::models::MakeSatNumber(5, 1);
    for (const bool more : {false, true}) {
        SCOPED_TRACE(more);
        qvx::SetProcessingSystemsMask(more ? static_cast<uint16_t>(kept | (1u << 3) | (1u << 8)) : kept);
        TQVX_SatsForm frame;
        frame.LoadDefaults();
        const auto& status = frame.Record().Status;
        EXPECT_EQ(status[static_cast<size_t>(gps)], 0x0A);
        EXPECT_EQ(status[static_cast<size_t>(galileo)], more ? 0x0A : 0x1A);
        EXPECT_EQ(status[static_cast<size_t>(beidou)], more ? 0x0A : 0x1A);
    }
    qvx::SetProcessingSystemsMask(kept);
}

TEST(TimeLineForm, WindowRowClickSnapsAndJoinedBars) {
    App();
    constexpr int64_t s = gnss::models::kTicksPerSecond;
    TQVX_SatArrayNew sats;
    auto sat = std::make_unique<TQVX_SatNew>();
    sat->Number = 7;
    for (SatInterval iv : {SatInterval{1000 * s, 1300 * s, 40, ssUsed}, SatInterval{1300 * s, 1600 * s, 40, ssUsed}})
        sat->InsertInterval(sat->IntervalCount(), iv);
    sats.Add(std::move(sat));
    TQVX_TimeLineForm line;
    RTimeLineInput in{1000 * s, 1600 * s, 1100 * s, 1600 * s, 0, 10};
    line.SetData(&sats, in, 30 * s, 0);
    int satBars = 0;
    for (const auto& b : line.Bars()) satBars += b.Row == 0;
    EXPECT_EQ(satBars, 2);  // one joined green bar, its part before the window red
    int64_t begin = 0;
    line.OnWindowChanged = [&](int64_t b, int64_t) { begin = b; };
    // Row -1 at 1046 s: the window starts at 1050 s (30-s samples).
    EXPECT_TRUE(line.ChartClick(1046.0, -1.1, false, false));
    EXPECT_EQ(begin, 1050 * s);
    EXPECT_FALSE(line.ChartClick(1046.0, 1.0, false, false));  // beyond the satellites
    Shot(line, "time_line.png");
}

// In UTC mode the time axis reads wall-clock UTC, not GPS seconds:
// 796 435 200 s is 2005-04-02 00:00:00 GPS, 2005-04-01 23:59:47 UTC
// (13 leap seconds, IERS Bulletin C); clicks come back as GPS seconds.
TEST(TimeLineForm, UtcModeAxisShowsTheTimeOfDay) {
    App();
    constexpr int64_t s = gnss::models::kTicksPerSecond;
    const int64_t t0 = int64_t{796435200} * s;
    TQVX_SatArrayNew sats;
    auto sat = std::make_unique<TQVX_SatNew>();
    sat->Number = 7;
    sat->InsertInterval(0, SatInterval{t0, t0 + 3600 * s, 40, ssUsed});
    sats.Add(std::move(sat));
    TQVX_TimeLineForm line;
    line.SetData(&sats, RTimeLineInput{t0, t0 + 3600 * s, t0, t0 + 3600 * s, 0, 10}, 30 * s, 3);
    const auto axes = line.AChart->chart()->axes(Qt::Horizontal);
    ASSERT_EQ(axes.size(), 1);
    auto* x = qobject_cast<QDateTimeAxis*>(axes[0]);
    ASSERT_TRUE(x) << "a date-time axis in UTC mode";
    EXPECT_EQ(x->titleText().toStdString(), GetStr(217));
    EXPECT_EQ(x->min().toString("yyyy-MM-dd HH:mm:ss").toStdString(), "2005-04-01 23:59:47");
    EXPECT_EQ(x->max().toString("HH:mm:ss").toStdString(), "00:59:47");
    EXPECT_NEAR(line.SecondsOfChartX(line.ChartX(t0 + 1234 * s)), 796435200.0 + 1234, 1e-3);
    int64_t begin = 0;
    line.OnWindowChanged = [&](int64_t b, int64_t) { begin = b; };
    EXPECT_TRUE(line.ChartClick(line.SecondsOfChartX(line.ChartX(t0 + 611 * s)), -1.1, false, false));
    EXPECT_EQ(begin, t0 + 600 * s);
    Shot(line, "time_line_utc.png");
}

TEST(RecGraphForm, DayOfBothStationsAndCutOfIdleRecordsets) {
    App();
    managertest::TwoStations p;
    p.props.ProjectName = "Day92";
    p.props.TimeMode = 3;
    // Both files start at 2005-04-02 00:00:00 GPS (their TIME OF FIRST OBS),
    // 01.04.2005 23:59:47 UTC: the day is the GPS one, shown in UTC.
    const int64_t day = ObservationDay(p.Recordsets()[0]->GPSTimeBeg);
    EXPECT_EQ(DayCaption(day), "2005-04-02");
    EXPECT_EQ(DayNumberInMode(3, p.Recordsets()[0]->GPSTimeBeg), day - 1);
    auto graph = TQVX_RecGraphForm::CreateForDay(*p.manager, day);
    ASSERT_EQ(graph->Bars().size(), 2u);
    EXPECT_EQ(graph->Bars()[0].Rgb, 0x6070FFu);  // static
    EXPECT_LT(graph->Bars()[0].Begin, graph->Bars()[0].End);
    // The hour of data lies inside the GPS day: the days beside it hold nothing.
    for (const int64_t other : {day - 1, day + 1, day + 5})
        EXPECT_TRUE(TQVX_RecGraphForm::CreateForDay(*p.manager, other)->Bars().empty()) << DayCaption(other);
    Shot(*graph, "record_set_graph.png", 800, 520);

    // Both take part in the vector: nothing is idle. Without it, both go.
    auto previous = SetMessageDialogService(std::make_shared<YesToAll>());
    graph->DeleteIdleRecordsets = [&] {
        std::vector<TQVX_Recordset*> idle;
        for (TQVX_Recordset* r : p.Recordsets())
            if (r->Vectors.empty()) idle.push_back(r);
        return DeleteRecordsetsAndReload(*p.manager, idle);
    };
    graph->tbCutClick();
    EXPECT_EQ(graph->Bars().size(), 2u);
    // two rovers form no vector (the files' receivers are two: their number 00000 is a placeholder)
    for (TQVX_Recordset* r : p.Recordsets()) p.manager->SetReceiverRover(r->FileHeader->Receiver.ReceiverID, true);
    graph->tbCutClick();
    EXPECT_TRUE(graph->Bars().empty());
    SetMessageDialogService(previous);
}

TEST(EphemChartForm, DayOfBrdc1820) {
    App();
    managertest::Fixture f;
    f.props.ProjectName = "Nav";
    f.manager->ImportNavigationFiles({managertest::TestFile("rinex/brdc1820.10n")});
    TQVX_EphemChartForm chart(*f.manager);
    const int64_t start = EncodeGpsTime(2010, 7, 1, 0, 0, 0);
    chart.SetInterval(start, start + gnss::models::kTicksPerDay);
    EXPECT_GT(chart.Data().Rows.size(), 20u);
    EXPECT_GT(chart.Data().Marks.size(), 20000u);
    EXPECT_EQ(chart.GetReceiverTime(1, true), 0.0);  // no record sets
    Shot(chart, "ephemeris_chart.png", 900, 700);
}

}  // namespace
