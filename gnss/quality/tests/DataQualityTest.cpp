// The quality computation on satellites made from the observation
// equations: code = range + ionosphere + multipath, phase = range -
// ionosphere + ambiguity, with the first-order ionosphere scaling as 1/f².
// The multipath combinations cancel range, ionosphere and ambiguity
// (Estey and Meertens 1999), so their RMS must equal that of the multipath
// put in; slips of known cycles must be found by the tests that can see
// them, and nothing else.
#include "gnss/quality/DataQuality.h"
#include "gnss/quality/DataQualityText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>
#include <vector>

using namespace gnss::quality;

namespace {

constexpr double kF1 = 1575.42e6, kF2 = 1227.60e6, kF5 = 1176.45e6;
constexpr double kL1 = gnss::kSpeedOfLight / kF1, kL2 = gnss::kSpeedOfLight / kF2, kL5 = gnss::kSpeedOfLight / kF5;
constexpr gnss::models::GpsTime kStart = 1234567890LL * gnss::models::kTicksPerSecond / 100 * 100;
constexpr int kEpochs = 240;  // two hours at 30 s

struct Change {
    int epoch;      // from this epoch on
    double n1, n2;  // cycles added to L1, L2
};

struct Satellite {
    int number = 7;  // GPS PRN
    std::vector<Change> slips;
    int codeOutlierEpoch = -1;                                          // one epoch with a 6 m error on P1 and P2
    double mp1Amplitude = 0.4, mp2Amplitude = 0.3, mp5Amplitude = 0.2;  // m
    bool withL5 = true;
};

// Deterministic stand-ins for multipath: sines of a few periods over the
// arc, whose mean over whole periods is 0 and RMS amplitude / sqrt 2.
double Wave(double amplitude, int epoch, double periods) { return amplitude * std::sin(2 * M_PI * periods * epoch / kEpochs); }

QualityResult Simulate(const std::vector<Satellite>& sats, const std::function<void(int, QualityEpoch&)>& edit = {},
                       QualitySettings settings = {}) {
    TQVX_DataQuality q(settings);
    for (int k = 0; k < kEpochs; ++k) {
        QualityEpoch e;
        e.Time = kStart + k * 30 * gnss::models::kTicksPerSecond;
        for (const Satellite& s : sats) {
            QualitySatellite qs;
            qs.Sat = gnss::models::MakeSatNumber(s.number, 1);
            qs.System = 1;
            const double range = 2.2e7 + 800.0 * k + 0.05 * k * k + 1.0e5 * s.number;
            const double iono = 3.0 + 2.0 * std::sin(k / 40.0);  // m on L1
            double n1 = 1234567, n2 = 987654;
            for (const Change& c : s.slips)
                if (k >= c.epoch) {
                    n1 += c.n1;
                    n2 += c.n2;
                }
            const double g2 = (kF1 / kF2) * (kF1 / kF2), g5 = (kF1 / kF5) * (kF1 / kF5);
            const double outlier = k == s.codeOutlierEpoch ? 6.0 : 0.0;
            auto& b = qs.Bands;
            b[1].Frequency = b[2].Frequency = kF1;
            b[3].Frequency = b[4].Frequency = kF2;
            b[5].Frequency = kF5;
            b[1].Code = range + iono + Wave(s.mp1Amplitude, k, 3) + outlier;
            b[1].Phase = range - iono + n1 * kL1;
            b[1].Snr = 45;
            b[4].Code = range + g2 * iono + Wave(s.mp2Amplitude, k, 4) + outlier;
            b[4].Phase = range - g2 * iono + n2 * kL2;
            if (s.withL5) {
                b[5].Code = range + g5 * iono + Wave(s.mp5Amplitude, k, 5);
                b[5].Phase = range - g5 * iono + 555555 * kL5;
            }
            e.Satellites.push_back(qs);
        }
        if (edit) edit(k, e);
        q.Add(e);
    }
    return q.Finish();
}

}  // namespace

// The RMS of each combination is that of the multipath put in: a sine of
// whole periods has RMS amplitude / sqrt(2) and mean 0.
TEST(DataQuality, MultipathCombinationsGiveTheCodeMultipath) {
    const QualityResult r = Simulate({Satellite{}});
    ASSERT_EQ(r.Satellites.size(), 1u);
    EXPECT_NEAR(r.Mp[0].Rms(), 0.4 / std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(r.Mp[1].Rms(), 0.3 / std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(r.Mp[2].Rms(), 0.2 / std::sqrt(2.0), 1e-6);
    EXPECT_EQ(r.Mp[0].Count, kEpochs);
    EXPECT_TRUE(r.Slips.empty());
    EXPECT_TRUE(r.Gaps.empty());
    EXPECT_TRUE(r.ClockJumps.empty());
    EXPECT_EQ(r.Epochs, kEpochs);
    EXPECT_EQ(r.ExpectedEpochs, kEpochs);
    EXPECT_DOUBLE_EQ(r.Interval, 30.0);
}

// A slip of (n1, n2) cycles moves the geometry-free phase by n1 λ1 - n2 λ2
// (λ1 = 0.1903 m, λ2 = 0.2442 m) and the wide lane by n1 - n2: each is
// found at its epoch with its cycles, the small ones too ((9, 7): 3 mm of
// GF and two wide-lane cycles; (5, 4): -0.025 m and one), and the tests it
// stood out in named.
TEST(DataQuality, SlipsOfKnownCyclesAreFoundAtTheirEpochWithTheirCycles) {
    struct Case {
        double n1, n2;
        uint8_t tests;  // the combinations it stands out in
    } cases[] = {
        {1, 0, qsGeometryFree | qsWideLane},    // GF 0.190 m
        {0, 1, qsGeometryFree | qsWideLane},    // GF -0.244 m
        {1, 1, qsGeometryFree},                 // GF -0.054 m, wide lane unchanged
        {-2, -2, qsGeometryFree},               // GF 0.108 m
        {3, 0, qsGeometryFree | qsWideLane},    // GF 0.571 m, wide lane 3
        {14, 11, qsGeometryFree | qsWideLane},  // GF -0.022 m, wide lane 3
        {5, 4, qsGeometryFree | qsWideLane},    // GF -0.025 m, wide lane 1
        {4, 3, qsGeometryFree | qsWideLane},    // GF 0.029 m, wide lane 1
        {-5, -4, qsGeometryFree | qsWideLane},  // GF 0.025 m, wide lane -1
        {9, 7, qsWideLane},                     // GF 0.003 m, wide lane 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n1 << ", " << c.n2);
        Satellite s;
        s.slips = {{100, c.n1, c.n2}};
        const QualityResult r = Simulate({s});
        ASSERT_EQ(r.Slips.size(), 1u);
        EXPECT_EQ(r.Slips[0].Time, kStart + 100 * 30 * gnss::models::kTicksPerSecond);
        EXPECT_EQ(r.Slips[0].Tests, c.tests);
        EXPECT_EQ(r.Slips[0].Cycles1, c.n1);
        EXPECT_EQ(r.Slips[0].Cycles2, c.n2);
        EXPECT_NEAR(r.Slips[0].WideLaneJump, c.n1 - c.n2, 0.3);
        EXPECT_NEAR(r.Slips[0].GeometryFreeJump, c.n1 * kL1 - c.n2 * kL2, 0.01);
        // the arcs on either side keep their own means: the multipath is untouched
        EXPECT_NEAR(r.Mp[0].Rms(), 0.4 / std::sqrt(2.0), 0.01);
        EXPECT_EQ(r.Satellites[0].Slips, 1);
    }
}

// A code outlier of one epoch is no slip (the wide-lane jump comes back);
// a millisecond clock jump of every code is one clock jump and no slip; an
// epoch left out of every satellite is a gap; a satellite alone on L1
// slips by code minus phase.
TEST(DataQuality, OutliersClockJumpsGapsAndSingleBandSlips) {
    {
        Satellite s;
        s.codeOutlierEpoch = 120;
        const QualityResult r = Simulate({s});
        EXPECT_TRUE(r.Slips.empty());
    }
    {
        std::vector<Satellite> sats(5);
        for (int i = 0; i < 5; ++i) sats[static_cast<size_t>(i)].number = 3 + 5 * i;
        const double ms = 1e-3 * gnss::kSpeedOfLight;
        const QualityResult r = Simulate(sats, [&](int k, QualityEpoch& e) {
            if (k >= 150)
                for (auto& s : e.Satellites)
                    for (auto& b : s.Bands)
                        if (!std::isnan(b.Code)) b.Code += ms;
        });
        ASSERT_EQ(r.ClockJumps.size(), 1u);
        EXPECT_EQ(r.ClockJumps[0].Time, kStart + 150 * 30 * gnss::models::kTicksPerSecond);
        EXPECT_DOUBLE_EQ(r.ClockJumps[0].Milliseconds, 1.0);
        EXPECT_TRUE(r.Slips.empty());
        EXPECT_NEAR(r.Mp[0].Rms(), 0.4 / std::sqrt(2.0), 1e-3);
    }
    {
        TQVX_DataQuality q;
        QualityEpoch e;
        for (int k : {0, 1, 2, 5, 6}) {
            e.Time = kStart + k * 30 * gnss::models::kTicksPerSecond;
            q.Add(e);
        }
        const QualityResult r = q.Finish();
        ASSERT_EQ(r.Gaps.size(), 1u);
        EXPECT_EQ(r.Gaps[0].Last, kStart + 2 * 30 * gnss::models::kTicksPerSecond);
        EXPECT_EQ(r.Gaps[0].Next, kStart + 5 * 30 * gnss::models::kTicksPerSecond);
        EXPECT_EQ(r.ExpectedEpochs, 7);
    }
    {
        Satellite s;
        s.withL5 = false;
        s.slips = {{90, 40, 0}};  // 7.6 m of code minus phase
        const QualityResult r = Simulate({s}, [](int, QualityEpoch& e) {
            for (auto& sat : e.Satellites) sat.Bands[4] = QualitySignal{};
        });
        ASSERT_EQ(r.Slips.size(), 1u);
        EXPECT_EQ(r.Slips[0].Tests, qsCodeMinusPhase);
        EXPECT_EQ(r.Slips[0].Time, kStart + 90 * 30 * gnss::models::kTicksPerSecond);
        EXPECT_EQ(r.Slips[0].Cycles1, 40);
        EXPECT_EQ(r.Slips[0].Second, 0);
        EXPECT_EQ(r.DualPhaseEpochs, 0);
        // the observations per slip are those of the one phase the tests took
        EXPECT_EQ(r.PhaseEpochs, kEpochs);
        EXPECT_DOUBLE_EQ(r.ObservationsPerSlip(), static_cast<double>(kEpochs));
    }
}

// Completeness: the observations of the expected satellites, per band;
// elevations below the mask are left out of the multipath.
TEST(DataQuality, CompletenessAgainstTheExpectedSatellites) {
    TQVX_DataQuality q;
    q.SetOrbitsKnown(true);
    const gnss::models::SatNumber a = gnss::models::MakeSatNumber(1, 1), b = gnss::models::MakeSatNumber(2, 1),
                                  c = gnss::models::MakeSatNumber(3, 1);
    for (int k = 0; k < 10; ++k) {
        QualityEpoch e;
        e.Time = kStart + k * 30 * gnss::models::kTicksPerSecond;
        e.Expected = {a, b, c};
        QualitySatellite s;
        s.System = 1;
        s.Sat = a;
        s.Bands[1].Code = 2.1e7;
        e.Satellites.push_back(s);
        if (k % 2 == 0) {
            s.Sat = b;
            s.Bands[4].Code = 2.2e7;
            e.Satellites.push_back(s);
        }
        q.Add(e);
    }
    const QualityResult r = q.Finish();
    ASSERT_EQ(r.Bands.size(), 2u);
    EXPECT_EQ(r.Bands[0].Band, 1);
    EXPECT_EQ(r.Bands[0].Expected, 30);
    EXPECT_EQ(r.Bands[0].Present, 15);
    EXPECT_EQ(r.Bands[1].Band, 4);
    EXPECT_EQ(r.Bands[1].Present, 5);
    EXPECT_EQ(r.ExpectedObservations(), 60);
    EXPECT_EQ(r.PresentObservations(), 20);
}

// Times are rounded to the tenth they show before the calendar is taken:
// 00:19:59.96 is 00:20:00.0, never 00:19:60.0, and the last tenth of a day
// rounds into the next day.
TEST(DataQualityText, TimesRoundToTheTenthTheyShow) {
    const gnss::models::GpsTime day = gnss::models::CalendarToGpsTime(2012, 10, 12, 0, 0, 0);
    const struct {
        double seconds;  // of the day
        const char* text;
    } cases[] = {
        {19 * 60 + 59.96, "2012-10-12 00:20:00.0"},
        {19 * 60 + 59.94, "2012-10-12 00:19:59.9"},
        {5.25, "2012-10-12 00:00:05.3"},
        {86399.97, "2012-10-13 00:00:00.0"},
        {3600, "2012-10-12 01:00:00.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QualityTimeText(day + std::llround(c.seconds * gnss::models::kTicksPerSecond)), c.text) << c.seconds;
}

// The band's mean SNR is that of the observations above the mask; the
// elevation bins keep those below it too.
TEST(DataQuality, BandSnrIsThatOfTheObservationsAboveTheMask) {
    TQVX_DataQuality q;
    for (int k = 0; k < 10; ++k) {
        QualityEpoch e;
        e.Time = kStart + k * 30 * gnss::models::kTicksPerSecond;
        for (const auto& [prn, elevation, snr] : {std::tuple{1, 45.0, 44.0}, std::tuple{2, 5.0, 30.0}}) {
            QualitySatellite s;
            s.System = 1;
            s.Sat = gnss::models::MakeSatNumber(prn, 1);
            s.Elevation = elevation;
            s.Bands[1].Frequency = kF1;
            s.Bands[1].Code = 2.1e7;
            s.Bands[1].Snr = snr;
            e.Satellites.push_back(s);
        }
        q.Add(e);
    }
    const QualityResult r = q.Finish();
    ASSERT_EQ(r.Bands.size(), 1u);
    EXPECT_EQ(r.Bands[0].SnrCount, 10);
    EXPECT_DOUBLE_EQ(r.Bands[0].SnrSum / 10, 44.0);
    ASSERT_EQ(r.Bands[0].SnrByBin.size(), 2u);
    EXPECT_EQ(r.Bands[0].SnrByBin.at(0).Count, 10);
    EXPECT_EQ(r.Bands[0].SnrByBin.at(40).Count, 10);
}
