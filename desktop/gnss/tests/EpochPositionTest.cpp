// Stand-alone epoch positions over simulated receivers: the simulation and
// the solution share the orbit code, so the truth is the simulated position
// itself; outliers, four-satellite epochs and the simulated file's rows.
#include "gnss/CrdProvider.h"
#include "gnss/Epoch.h"

#include "GnssTestDb.h"
#include "mztest/GnssTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace qvx;

namespace {

const gnss::models::GpsTime kS = gnss::models::kTicksPerSecond;
const gnss::models::GpsTime kStart = EncodeGpsTime(2010, 7, 1, 1, 0, 0);
constexpr double kTruth[3] = {2817032, 2046694, 5325983};

void StoreNavigation(TXNV_Database& db) {
    static const auto nav = gnsstest::ReadRinex2Nav(gnsstest::TestData("rinex/brdc1820.10n"), 1, 15);
    TQVX_Ephem w(&db, nullptr);
    w.PrepareForWrite();
    for (const auto& e : nav) {
        w.Data = e;
        w.WriteRecord();
    }
    w.EndWrite();
}

PositionSettings GpsOnly() {
    PositionSettings p;
    p.Systems = 1u << 1;
    p.IonoMode = 0;
    return p;
}

double Distance(const SolutionBlock& s) { return std::hypot(s.X - kTruth[0], s.Y - kTruth[1], s.Z - kTruth[2]); }

// Slots of one simulated instant, the first `count` satellites of it above
// the elevation mask.
std::vector<ObsSlotRecord> Simulate(TQVX_Epoch& sim, gnss::models::GpsTime t, size_t count) {
    const double position[4] = {kTruth[0], kTruth[1], kTruth[2], 0};
    sim.SimulateFromPosition(position, t);
    std::vector<ObsSlotRecord> out;
    for (int i = 0; i < sim.SlotCount() && out.size() < count; ++i)
        if (sim.Slot(i).Elevation * 180 / M_PI > 6) out.push_back(sim.Slot(i));
    return out;
}

// The simulating epoch's troposphere at the simulated position.
void PlaceTropo(TQVX_Epoch& sim) {
    sim.Solution.X = kTruth[0];
    sim.Solution.Y = kTruth[1];
    sim.Solution.Z = kTruth[2];
    sim.UpdateTropoPosition();
}

void Fill(TQVX_Epoch& e, gnss::models::GpsTime t, const std::vector<ObsSlotRecord>& slots) {
    e.ClearSlots();
    e.GPSTime = t;
    gnss::models::ObsSet all = 0;
    for (const auto& s : slots) {
        const int i = e.AddSlot(static_cast<gnss::models::SatNumber>(s.Sat));
        e.Slot(i) = s;
        e.Slot(i).Elevation = std::nan("");
        all |= s.Present;
    }
    e.SetEpochFlags(all);
}

class SimulatedReceiver : public ::testing::Test {
protected:
    void SetUp() override {
        StoreNavigation(*db.project);
        sim = std::make_unique<TQVX_Epoch>(db.project.get(), db.param.get(), true);
        sim->SetIonoMode(0);
        sim->SetTropoModel(0);
        PlaceTropo(*sim);
        sim->SetEpochFlags((1u << 1) | (1u << 2) | (1u << 4) | (1u << 10) | (1u << 11));
        sim->LoadNavigation(kStart, kStart + 3600 * kS);
    }
    GnssTestDb db;
    std::unique_ptr<TQVX_Epoch> sim;
};

}  // namespace

// One simulated hour at 1 s written as a file of 3601 epochs; positions
// computed back from the stored rows agree with the simulated one.
TEST_F(SimulatedReceiver, HourOfEpochsComputesBackToThePosition) {
    TQVX_PointProvider provider(db.project.get(), db.param.get());
    provider.SetupHeader(kTruth[0], kTruth[1], kTruth[2], kStart, kStart + 3600 * kS);
    EXPECT_EQ(provider.Header->FileName, "EMU_0");
    provider.Header->Receiver.FindOrAdd(*db.project);
    ASSERT_TRUE(provider.Header->Save(0, false));
    provider.Run();

    auto count = db.project->OpenRecordsetBound("SELECT Count(*) AS n FROM Epochs WHERE FileID = ?", {provider.Header->FileID});
    EXPECT_EQ(count->GetDouble("n"), 3601);

    TQVX_Epoch e(db.project.get(), db.param.get(), true);
    e.ApplySettings(GpsOnly());
    e.LoadNavigation(kStart, kStart + 3600 * kS);
    e.SetRecordset(db.project->OpenRecordsetBound(
                       "SELECT e.*, s.* FROM Epochs AS e INNER JOIN SatHeader AS s ON e.EpochID = s.EpochID WHERE "
                       "e.FileID = ? ORDER BY e.GPSTime, s.SatNum",
                       {provider.Header->FileID}),
                   true);
    int epochs = 0;
    double worst = 0;
    gnss::models::GpsTime last = 0;
    while (!e.Read()) {
        e.Solution = SolutionBlock{};  // the stored truth must not seed the solution
        ASSERT_TRUE(e.TryComputePosition()) << epochs;
        worst = std::max(worst, Distance(e.Solution));
        EXPECT_EQ(e.Solution.clcType, 2);
        last = e.GPSTime;
        ++epochs;
    }
    EXPECT_EQ(epochs, 3601);
    EXPECT_EQ(last, kStart + 3600 * kS);
    EXPECT_LT(worst, 0.01);

    // the next emulated receiver takes the next number
    TQVX_PointProvider next(db.project.get(), db.param.get());
    next.SetupHeader(kTruth[0], kTruth[1], kTruth[2], kStart, kStart + 10 * kS);
    EXPECT_EQ(next.Header->FileName, "EMU_1");
}

// +100 m on the codes of two of ten satellites: exactly those two are
// excluded, and they are back after twelve computations.
TEST_F(SimulatedReceiver, OutliersAreExcludedForTwelveComputations) {
    TQVX_Epoch e(db.project.get(), db.param.get(), true);
    e.ApplySettings(GpsOnly());
    e.LoadNavigation(kStart, kStart + 3600 * kS);
    std::vector<ObsSlotRecord> first = Simulate(*sim, kStart, 10);
    ASSERT_EQ(first.size(), 10u);
    // the two highest: an outlier there cannot hide in a low weight
    std::sort(first.begin(), first.end(), [](const auto& a, const auto& b) { return a.Elevation > b.Elevation; });
    const int bad1 = first[2].Sat, bad2 = first[4].Sat;
    for (int j = 0; j < 13; ++j) {
        std::vector<ObsSlotRecord> slots = Simulate(*sim, kStart + j * kS, 10);
        if (j < 3)
            for (auto& s : slots)
                if (s.Sat == bad1 || s.Sat == bad2)
                    for (int item : {1, 4, 10}) s.Items[item - 1].value += 100.0;
        Fill(e, kStart + j * kS, slots);
        ASSERT_TRUE(e.TryComputePosition()) << j;
        gnss::models::SatSet expected;
        if (j < 11) {
            expected.set(static_cast<size_t>(bad1));
            expected.set(static_cast<size_t>(bad2));
        }
        EXPECT_EQ(e.AutoExcluded(), expected) << "computation " << j + 1;
        EXPECT_EQ(e.Solution.SatUsed, j < 11 ? 8 : 10) << "computation " << j + 1;
        EXPECT_LT(Distance(e.Solution), 0.01) << j;
        EXPECT_LE(e.Solution.Rms, 10.0);
    }
}

// Four GPS satellites: four unknowns, four rows; the fallback Rms, then 40
// because fewer than five satellites were used.
TEST_F(SimulatedReceiver, FourSatellitesGiveRms40) {
    TQVX_Epoch e(db.project.get(), db.param.get(), true);
    e.ApplySettings(GpsOnly());
    e.LoadNavigation(kStart, kStart + 3600 * kS);
    Fill(e, kStart, Simulate(*sim, kStart, 4));
    ASSERT_TRUE(e.TryComputePosition());
    EXPECT_EQ(e.Solution.SatUsed, 4);
    EXPECT_FLOAT_EQ(e.Solution.Rms, 40.0f);
    EXPECT_LT(Distance(e.Solution), 0.01);
    // Rms × pdop ≥ 20: no last good solution, so the next epoch starts from the centre again
    Fill(e, kStart + kS, Simulate(*sim, kStart + kS, 4));
    ASSERT_TRUE(e.TryComputePosition());
    EXPECT_LT(Distance(e.Solution), 0.01);
}

// No ephemeris at the epoch's time with download off: "No ephemeris", and
// TryComputePosition reports false.
TEST_F(SimulatedReceiver, NoEphemerisIsReported) {
    TQVX_Epoch e(db.project.get(), db.param.get(), true);
    e.ApplySettings(GpsOnly());
    e.EphemerisDownloadAllowed = false;
    e.LoadNavigation(kStart + 30 * 86400 * kS, kStart + 30 * 86400 * kS + 3600 * kS);
    Fill(e, kStart + 30 * 86400 * kS, Simulate(*sim, kStart, 6));
    EXPECT_THROW(e.ComputePositionAuto(), ExceptionQVXNoEphemeris);
    EXPECT_FALSE(e.TryComputePosition());
    // with download allowed it is tried once (there is no downloader yet),
    // switched off, and the epoch reports as without download
    TQVX_Epoch d(db.project.get(), db.param.get(), true);
    d.ApplySettings(GpsOnly());
    d.LoadNavigation(kStart + 30 * 86400 * kS, kStart + 30 * 86400 * kS + 3600 * kS);
    Fill(d, kStart + 30 * 86400 * kS, Simulate(*sim, kStart, 6));
    EXPECT_THROW(d.ComputePositionAuto(), ExceptionQVXNoEphemeris);
    EXPECT_FALSE(d.EphemerisDownloadAllowed);
}

// The smoothing table grows past 61 satellites instead of overflowing: a
// day of GPS with 49 Galileo satellites on shifted copies of the GPS orbits,
// solved iono-free (no broadcast coefficients stored).
TEST(EpochPosition, SmoothingTableGrowsPastSixtyOneSatellites) {
    GnssTestDb db;
    StoreNavigation(*db.project);
    static const auto nav = gnsstest::ReadRinex2Nav(gnsstest::TestData("rinex/brdc1820.10n"), 1, 15);
    TQVX_Ephem w(db.project.get(), nullptr);
    w.PrepareForWrite();
    for (gnss::models::EphemData e : nav) {
        const int prn = gnss::models::SatNumberToPrn(e.Svprn);
        for (int copy = 0; copy < 2; ++copy) {
            if (copy == 1 && prn > 17) continue;
            gnss::models::EphemData g = e;
            g.SatCode = 3;
            g.Svprn = static_cast<gnss::models::SatNumber>(71 + (prn - 1) + 32 * copy);
            g.mo += 2.0 * (copy + 1);
            g.Omega0 += 1.0 * (copy + 1);
            w.Data = g;
            w.WriteRecord();
        }
    }
    w.EndWrite();
    const gnss::models::GpsTime day = EncodeGpsTime(2010, 7, 1, 0, 0, 0);
    TQVX_Epoch sim(db.project.get(), db.param.get(), true);
    sim.SetIonoMode(0);
    sim.SetTropoModel(0);
    PlaceTropo(sim);
    sim.SetEpochFlags((1u << 1) | (1u << 2) | (1u << 4) | (1u << 10) | (1u << 11));
    sim.LoadNavigation(day, day + 86400 * kS);
    TQVX_Epoch e(db.project.get(), db.param.get(), true);
    PositionSettings p = GpsOnly();
    p.Systems = (1u << 1) | (1u << 3);
    p.IonoMode = 3;
    e.ApplySettings(p);
    e.LoadNavigation(day, day + 86400 * kS);
    for (int k = 0; k < 48; ++k) {
        const gnss::models::GpsTime t = day + (900 + 1800 * k) * kS;
        Fill(e, t, Simulate(sim, t, 255));
        ASSERT_TRUE(e.TryComputePosition()) << k;
        EXPECT_EQ(e.EffectiveIonoMode(), 1);
        EXPECT_LT(Distance(e.Solution), 0.01) << k;
    }
    EXPECT_GT(e.SmoothingRecordCount(), 61);
}

// With noise the simulated epochs carry Rms = CodeNoise and their codes
// scatter by about that much; positions still come back within metres.
TEST_F(SimulatedReceiver, NoiseScattersTheCodes) {
    TQVX_PointProvider provider(db.project.get(), db.param.get());
    provider.SetupHeader(kTruth[0], kTruth[1], kTruth[2], kStart, kStart + 59 * kS);
    provider.AddNoise = true;
    provider.CodeNoise = 0.5;
    provider.PhaseNoise = 0.002;
    ASSERT_TRUE(provider.Header->Save(0, false));
    provider.Run();
    auto rs = db.project->OpenRecordsetBound("SELECT Count(*) AS n, Min(Rms) AS lo, Max(Rms) AS hi FROM Epochs WHERE FileID = ?",
                                             {provider.Header->FileID});
    EXPECT_EQ(rs->GetDouble("n"), 60);
    EXPECT_FLOAT_EQ(static_cast<float>(rs->GetDouble("lo")), 0.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(rs->GetDouble("hi")), 0.5f);
    TQVX_Epoch e(db.project.get(), db.param.get(), true);
    e.ApplySettings(GpsOnly());
    e.LoadNavigation(kStart, kStart + 3600 * kS);
    e.SetRecordset(db.project->OpenRecordsetBound(
                       "SELECT e.*, s.* FROM Epochs AS e INNER JOIN SatHeader AS s ON e.EpochID = s.EpochID WHERE "
                       "e.FileID = ? ORDER BY e.GPSTime, s.SatNum",
                       {provider.Header->FileID}),
                   true);
    double worst = 0, sumRms = 0;
    int epochs = 0;
    while (!e.Read()) {
        e.Solution = SolutionBlock{};
        ASSERT_TRUE(e.TryComputePosition());
        worst = std::max(worst, Distance(e.Solution));
        sumRms += e.Solution.Rms;
        ++epochs;
    }
    EXPECT_GT(worst, 0.01);  // the noise shows
    EXPECT_LT(worst, 5.0);
    EXPECT_GT(sumRms / epochs, 0.1);
    EXPECT_LT(sumRms / epochs, 2.0);
}
