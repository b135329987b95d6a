// The satellite selection record and the time-line bars: the fixed set of
// shown numbers, the default systems, the toggles, the colours, joined
// touching intervals, the red parts outside the processing window and the
// snapping of clicks.
#include "views/SatSelection.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qvx;

namespace {

TEST(SatSelection, ShownNumbersSystemsAndToggles) {
    // Numbers the frame never shows, and their neighbours that it does.
    for (int n : {70, 192, 203, 205, 210, 255, 0}) EXPECT_FALSE(IsShownSatNumber(n)) << n;
    // BeiDou C31 to C63 at 159 to 191, QZSS to J10 at 202
    for (int n : {1, 69, 71, 142, 143, 158, 159, 170, 191, 193, 197, 198, 202, 211, 254}) EXPECT_TRUE(IsShownSatNumber(n)) << n;

    RSatSelection s;
    s.LoadDefaults();
    const int gps = gnss::models::MakeSatNumber(5, 1), glonass = gnss::models::MakeSatNumber(3, 2),
              galileo = gnss::models::MakeSatNumber(2, 3);
    EXPECT_EQ(s.Status[gps], 0x0A);
    EXPECT_EQ(s.Status[galileo], 0x1A);  // imported, not calculated: excluded
    EXPECT_EQ(s.ToggleExcluded(galileo), 0x0A);
    s.Status[gps] |= ssForbidden;
    EXPECT_EQ(s.ToggleExcluded(gps), 0x1A);  // excluded loses "forbidden"
    EXPECT_TRUE(s.CheckedSats()[gps]);

    TQVX_SatArrayNew sats;
    for (int n : {gps, glonass, galileo}) {
        auto sat = std::make_unique<TQVX_SatNew>();
        sat->Number = n;
        sat->Flags = ssUsed;
        sats.Add(std::move(sat));
    }
    s.LoadSatellites(sats);
    // Default SatCalcTypes: GPS and GLONASS boxes only.
    EXPECT_EQ(s.VisibleSystems(), (std::vector<int>{1, 2}));
    EXPECT_EQ(SatStatusIcon(s.Status[gps]), 1);
    EXPECT_EQ(SatStatusIcon(0), 0);
    // Only an observed satellite that is not excluded can be forbidden.
    EXPECT_FALSE(s.ToggleForbidden(gnss::models::MakeSatNumber(9, 1)));
    EXPECT_TRUE(s.ToggleForbidden(gps));
    EXPECT_EQ(SatStatusIcon(s.Status[gps]), 5);
    s.ToggleExcluded(gps);
    EXPECT_FALSE(s.ToggleForbidden(gps));
    EXPECT_EQ(SatStatusIcon(s.Status[gps]), 4);
}

constexpr int64_t kS = 10000;  // one second in GPS time units

TEST(TimeLine, ColoursJoinsAndWindow) {
    TQVX_SatArrayNew sats;
    auto sat = std::make_unique<TQVX_SatNew>();
    sat->Number = 5;
    // Two touching used intervals high up (one bar), a gap, one low (silver),
    // then one unused (blue) touching it.
    for (SatInterval iv : {SatInterval{0, 100 * kS, 40, ssUsed}, SatInterval{100 * kS, 200 * kS, 40, ssUsed},
                           SatInterval{300 * kS, 400 * kS, 5, ssUsed}, SatInterval{400 * kS, 500 * kS, 40, 0}})
        sat->InsertInterval(sat->IntervalCount(), iv);
    sats.Add(std::move(sat));
    RTimeLineInput in;
    in.DataBegin = 0;
    in.DataEnd = 500 * kS;
    in.WindowBegin = 50 * kS;
    in.WindowEnd = 450 * kS;
    in.ElevationThreshold = 10;
    const auto bars = TimeLineBars(sats, in);
    struct Want {
        int row;
        int64_t b, e;
        BarColour c;
    };
    const Want want[] = {
        {-1, 0, 50, BarColour::Red},    {-1, 50, 450, BarColour::Green}, {-1, 450, 500, BarColour::Red},
        {0, 0, 50, BarColour::Red},     {0, 50, 200, BarColour::Green},  {0, 300, 400, BarColour::Silver},
        {0, 400, 450, BarColour::Blue}, {0, 450, 500, BarColour::Red},
    };
    ASSERT_EQ(bars.size(), std::size(want));
    for (size_t i = 0; i < bars.size(); ++i) {
        EXPECT_EQ(bars[i].Row, want[i].row) << i;
        EXPECT_EQ(bars[i].Begin, want[i].b * kS) << i;
        EXPECT_EQ(bars[i].End, want[i].e * kS) << i;
        EXPECT_EQ(bars[i].Colour, want[i].c) << i;
    }
    EXPECT_TRUE(bars[3].Labelled);
    EXPECT_FALSE(bars[4].Labelled);

    // An excluded satellite is red throughout.
    sats.Items(0).SetExcluded(true);
    for (const auto& b : TimeLineBars(sats, in))
        if (b.Row == 0) {
            EXPECT_EQ(b.Colour, BarColour::Red);
        }
}

TEST(TimeLine, ClicksSnapToTheInterval) {
    // 30-s interval: 44 s snaps to 30 s, 46 s to 60 s; row -1 is the window row.
    const auto c = SnapTimeLineClick(46.0, -1.2, 30 * kS, 3);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Time, 60 * kS);
    EXPECT_EQ(c->Row, -1);
    EXPECT_EQ(SnapTimeLineClick(44.0, 0.4, 30 * kS, 3)->Time, 30 * kS);
    EXPECT_FALSE(SnapTimeLineClick(46.0, -2.0, 30 * kS, 3));  // above the top row
    EXPECT_FALSE(SnapTimeLineClick(46.0, 3.0, 30 * kS, 3));   // beyond the satellites
    EXPECT_FALSE(SnapTimeLineClick(46.0, 0.0, 0, 3));         // no sampling interval
    EXPECT_FALSE(SnapTimeLineClick(4.0, 0.0, 30 * kS, 3));    // time 0
}

}  // namespace
