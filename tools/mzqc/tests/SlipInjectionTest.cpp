// Cycle slips put into real receivers' phases, every pair of whole cycles
// up to 10 a band, at a satellite low, halfway up and high in the sky:
// each is found within one epoch of where it was put. ESBC00DNK's day
// (30 s, GPS L1 C/A and L2 P(Y) with their Doppler) for the two-band
// tests, the u-blox log (1 s, L1 C/A with Doppler) for the one-band ones.
// The files are read once as the computation takes them; each case runs
// the computation again on one satellite's changed copy.
#include "rawfiles/FileQuality.h"
#include "gnss/quality/QualityOfFiles.h"

#include "GnssTestDb.h"
#include "mztest/GnssTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

using namespace qvx;
using namespace gnss::quality;
namespace fs = std::filesystem;

namespace {

// The epochs of the files as the computation takes them (the satellites
// of one system), and where each satellite is in them.
struct Epochs {
    std::vector<QualityEpoch> all;
    // per satellite, its epoch and its place among the epoch's satellites, in time order
    std::map<gnss::models::SatNumber, std::vector<std::pair<size_t, size_t>>> where;
};

// One satellite's epochs, each holding that satellite alone.
using Series = std::vector<QualityEpoch>;

Epochs ReadEpochs(const std::vector<std::string>& files, int system) {
    Epochs out;
    QualityFileOptions o;
    o.EpochTap = [&](const QualityEpoch& e) {
        QualityEpoch kept;
        kept.Time = e.Time;
        for (const QualitySatellite& s : e.Satellites)
            if (s.System == system) {
                out.where[s.Sat].emplace_back(out.all.size(), kept.Satellites.size());
                kept.Satellites.push_back(s);
            }
        out.all.push_back(std::move(kept));
    };
    const auto results = QualityOfFiles(files, {}, o);
    EXPECT_EQ(results.size(), 1u);
    if (!results.empty()) {
        EXPECT_TRUE(results[0].Error.empty()) << results[0].Error;
    }
    return out;
}

std::map<gnss::models::SatNumber, Series> SeriesOf(const Epochs& epochs) {
    std::map<gnss::models::SatNumber, Series> out;
    for (const auto& [sat, places] : epochs.where)
        for (const auto& [e, k] : places) {
            QualityEpoch one;
            one.Time = epochs.all[e].Time;
            one.Satellites = {epochs.all[e].Satellites[k]};
            out[sat].push_back(one);
        }
    return out;
}

std::vector<QualitySlip> RunQuality(std::vector<QualityEpoch> epochs) {
    QualitySettings settings;
    settings.KeepSamples = false;
    TQVX_DataQuality q(settings);
    for (QualityEpoch& e : epochs) q.Add(e);
    return q.Finish().Slips;
}

std::vector<QualitySlip> RunOf(const std::vector<QualitySlip>& slips, gnss::models::SatNumber sat) {
    std::vector<QualitySlip> out;
    for (const QualitySlip& s : slips)
        if (s.Sat == sat) out.push_back(s);
    return out;
}

double MedianOf(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The noise of the geometry-free phase (m, its second differences) and of
// the Melbourne-Wuebbena combination (cycles, its differences) of bands 1
// and `band2` over [from, to), from their median sizes; NaN for one band.
std::pair<double, double> LocalNoise(const Series& s, int from, int to, int band2) {
    if (!band2) return {0, 0};
    std::vector<double> gf, mw;
    for (int i = from; i < to; ++i) {
        const auto& b = s[static_cast<size_t>(i)].Satellites[0].Bands;
        const double f1 = b[1].Frequency, f2 = b[static_cast<size_t>(band2)].Frequency;
        const double l1 = b[1].Phase, l2 = b[static_cast<size_t>(band2)].Phase;
        gf.push_back(l1 - l2);
        mw.push_back(((f1 * l1 - f2 * l2) / (f1 - f2) - (f1 * b[1].Code + f2 * b[static_cast<size_t>(band2)].Code) / (f1 + f2)) /
                     (gnss::kSpeedOfLight / (f1 - f2)));
    }
    std::vector<double> g2, m1;
    for (size_t i = 2; i < gf.size(); ++i) g2.push_back(std::fabs(gf[i] - 2 * gf[i - 1] + gf[i - 2]));
    for (size_t i = 1; i < mw.size(); ++i) m1.push_back(std::fabs(mw[i] - mw[i - 1]));
    return {MedianOf(g2) / 0.6745, MedianOf(m1) / 0.6745};
}

// An epoch of the series within 1.5 degrees of an elevation, with `margin`
// epochs of an unbroken arc on either side, no slip of the unchanged data
// within them, and of the noise of the day at that elevation (a satellite
// behind trees or rising through a building's multipath left aside); its
// index, or -1.
int Placement(const Series& s, const std::vector<QualitySlip>& slips, double elevation, int margin,
              gnss::models::GpsTime interval, int band2) {
    for (int i = margin; i + margin < static_cast<int>(s.size()); ++i) {
        const double el = s[static_cast<size_t>(i)].Satellites[0].Elevation;
        if (!(std::fabs(el - elevation) < 1.5)) continue;
        if (s[static_cast<size_t>(i + margin)].Time - s[static_cast<size_t>(i - margin)].Time != 2 * margin * interval) continue;
        bool clean = true;
        for (const auto& slip : slips)
            clean = clean && std::llabs(slip.Time - s[static_cast<size_t>(i)].Time) > margin * interval;
        if (!clean) continue;
        if (band2) {
            const auto [gf, mw] = LocalNoise(s, i - margin, i + margin, band2);
            if (!(gf < 0.006 && mw < 0.35)) continue;
        }
        return i;
    }
    return -1;
}

struct Placed {
    gnss::models::SatNumber sat;
    int at;
    double elevation;
};

// The case's slip found within one epoch of where it was put, the
// cycles the computation gives it, and any other slip it adds.
struct Outcome {
    int found = 0, exact = 0, extra = 0, cases = 0;
    std::vector<std::string> missed;
};

void Put(Outcome& o, const Epochs& clean, const Placed& p, double n1, double n2, int band1, int band2,
         gnss::models::GpsTime interval) {
    std::vector<QualityEpoch> s = clean.all;
    const auto& places = clean.where.at(p.sat);
    const auto [e0, k0] = places[static_cast<size_t>(p.at)];
    const QualitySatellite& first = s[e0].Satellites[k0];
    const double l1 = gnss::kSpeedOfLight / first.Bands[static_cast<size_t>(band1)].Frequency;
    const double l2 = band2 ? gnss::kSpeedOfLight / first.Bands[static_cast<size_t>(band2)].Frequency : 0;
    for (size_t i = static_cast<size_t>(p.at); i < places.size(); ++i) {
        auto& b = s[places[i].first].Satellites[places[i].second].Bands;
        b[static_cast<size_t>(band1)].Phase += n1 * l1;
        if (band2) b[static_cast<size_t>(band2)].Phase += n2 * l2;
    }
    const gnss::models::GpsTime t = s[e0].Time;
    // the computation runs over the 120 intervals before the slip and 40 after
    std::vector<QualityEpoch> window;
    for (QualityEpoch& e : s)
        if (e.Time >= t - 120 * interval && e.Time <= t + 40 * interval) window.push_back(std::move(e));
    const auto slips = RunOf(RunQuality(std::move(window)), p.sat);
    bool found = false;
    for (const QualitySlip& slip : slips) {
        if (std::llabs(slip.Time - t) <= interval) {
            found = true;
            if (slip.Whole && slip.Cycles1 == n1 && (!band2 || slip.Cycles2 == n2)) ++o.exact;
        } else {
            ++o.extra;
        }
    }
    ++o.cases;
    if (found)
        ++o.found;
    else
        o.missed.push_back(gnss::models::SatNumberToText(p.sat) + " at " + std::to_string(static_cast<int>(p.elevation)) +
                           " deg: (" + std::to_string(static_cast<int>(n1)) + ", " + std::to_string(static_cast<int>(n2)) + ")");
}

}  // namespace

// Every (n1, n2) of -10 to 10 cycles (not both 0) on GPS L1 and L2 of
// ESBC00DNK at 15, 35 and 70 degrees (in arcs of the day's noise there:
// geometry-free 6 mm, wide lane 0.35 cycles at most): 1,320 slips, each
// found within one epoch (30 s) of where it was put with its cycles; the
// count of slips found elsewhere on those satellites is printed.
TEST(SlipInjection, EveryPairOfTwoBandsAtThreeElevations) {
    const std::string dir = gnsstest::TestData("ppp-esbc-2020177/");
    const Epochs epochs =
        ReadEpochs({dir + "ESBC00DNK_R_20201770000_01D_30S_MO.crx.gz", dir + "ESBC00DNK_R_20201770000_01D_MN.rnx.gz"}, 1);
    const auto series = SeriesOf(epochs);
    const auto cleanSlips = RunQuality(epochs.all);
    const gnss::models::GpsTime interval = 30 * gnss::models::kTicksPerSecond;
    std::vector<Placed> placed;
    for (const double elevation : {15.0, 35.0, 70.0})
        for (const auto& [sat, s] : series)
            if (const int at = Placement(s, RunOf(cleanSlips, sat), elevation, 30, interval, 4); at >= 0) {
                // band 1 L1 C/A, band 4 L2 P(Y)
                if (!(s[static_cast<size_t>(at)].Satellites[0].Bands[4].Phase ==
                      s[static_cast<size_t>(at)].Satellites[0].Bands[4].Phase))
                    continue;
                placed.push_back({sat, at, s[static_cast<size_t>(at)].Satellites[0].Elevation});
                break;
            }
    ASSERT_EQ(placed.size(), 3u);
    for (const Placed& p : placed)
        std::printf("placed %s at %.1f deg, %lld\n", gnss::models::SatNumberToText(p.sat).c_str(), p.elevation,
                    static_cast<long long>(series.at(p.sat)[static_cast<size_t>(p.at)].Time));
    Outcome o;
    for (const Placed& p : placed)
        for (int n1 = -10; n1 <= 10; ++n1)
            for (int n2 = -10; n2 <= 10; ++n2)
                if (n1 != 0 || n2 != 0) Put(o, epochs, p, n1, n2, 1, 4, interval);
    std::printf("two bands: %d of %d found within an epoch, %d with their cycles, %d slips besides\n", o.found, o.cases, o.exact,
                o.extra);
    EXPECT_EQ(o.cases, 1320);
    EXPECT_EQ(o.found, o.cases);
    EXPECT_EQ(o.exact, o.cases);
    for (size_t i = 0; i < o.missed.size() && i < 20; ++i) ADD_FAILURE() << "missed " << o.missed[i];
}

// One band (the u-blox log: GPS L1 C/A and its Doppler at 1 s): every slip
// of -10 to 10 cycles at a low, a middle and a high satellite is found
// within one epoch with its cycles; slips of a few cycles are below what
// code minus phase sees, the phase second difference (0.03 cycles of noise
// once the receiver clock's common part is out) and the phase against the
// Doppler find them.
TEST(SlipInjection, EverySlipOfOneBandAtThreeElevations) {
    const Epochs epochs = ReadEpochs({gnsstest::TestData("ubx/ubx_20080526.ubx")}, 1);
    const auto series = SeriesOf(epochs);
    const auto cleanSlips = RunQuality(epochs.all);
    const gnss::models::GpsTime interval = gnss::models::kTicksPerSecond;
    // the log's satellites from low to high above 15 degrees: the lowest, one of the middle and the highest
    std::vector<std::pair<double, gnss::models::SatNumber>> byElevation;
    for (const auto& [sat, s] : series)
        if (s.size() > 200 && s[120].Satellites[0].Elevation >= 15) byElevation.emplace_back(s[120].Satellites[0].Elevation, sat);
    std::sort(byElevation.begin(), byElevation.end());
    ASSERT_GE(byElevation.size(), 3u);
    Outcome o;
    for (const auto& [elevation, sat] : {byElevation.front(), byElevation[byElevation.size() / 2], byElevation.back()}) {
        const Series& s = series.at(sat);
        const int at = Placement(s, RunOf(cleanSlips, sat), elevation, 30, interval, 0);
        ASSERT_GE(at, 0) << gnss::models::SatNumberToText(sat);
        std::printf("placed %s at %.1f deg, %lld\n", gnss::models::SatNumberToText(sat).c_str(), elevation,
                    static_cast<long long>(s[static_cast<size_t>(at)].Time));
        for (int n = -10; n <= 10; ++n)
            if (n != 0) Put(o, epochs, {sat, at, elevation}, n, 0, 1, 0, interval);
    }
    std::printf("one band: %d of %d found within an epoch, %d with their cycles, %d slips besides\n", o.found, o.cases, o.exact,
                o.extra);
    EXPECT_EQ(o.cases, 60);
    EXPECT_EQ(o.found, o.cases);
    EXPECT_EQ(o.exact, o.cases);
    for (size_t i = 0; i < o.missed.size() && i < 20; ++i) ADD_FAILURE() << "missed " << o.missed[i];
}
