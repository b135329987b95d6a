// Chart observations of two receivers simulated from broadcast orbits 600 m
// apart: wavelengths of the GPS combinations, matched epochs, single
// differences and their median test, residuals of one receiver, reference
// satellites and the satellite filter.
#include "processing/SE_Data.h"

#include "GnssTestDb.h"
#include "mztest/GnssTestFiles.h"
#include "SimulatedRecordset.h"
#include "core/ProgramDatabase.h"
#include "gnss/Epoch.h"
#include "gnss/FileHeader.h"
#include "gnss/PreciseOrbits.h"
#include "gnss/SatArray.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qvx;

namespace {

const gnss::models::GpsTime kStart = EncodeGpsTime(2005, 4, 2, 1, 0, 0);
constexpr double kBase[3] = {-3976219.5082, 3382372.5671, 3652512.9849};

void StoreNavigation(GnssTestDb& db) {
    static const auto nav = gnsstest::ReadRinex2Nav(gnsstest::TestData("rinex/07590920.05n"), 1, 13);
    TQVX_Ephem w(db.project.get(), nullptr);
    w.PrepareForWrite();
    for (const auto& e : nav) {
        w.Data = e;
        w.WriteRecord();
    }
    w.EndWrite();
}

// A record set of `count` epochs a second at a position, leaving one epoch out.
int32_t Simulate(GnssTestDb& db, const double (&p)[3], int count, int skip) {
    return simtest::SimulateRecordset(db, p, kStart, 1, count, skip, "R");
}

struct TwoReceivers {
    TwoReceivers() {
        StoreNavigation(db);
        const double rover[3] = {kBase[0] + 500, kBase[1] + 300, kBase[2] - 200};
        const int32_t common = Simulate(db, kBase, 60, -1);
        const int32_t other = Simulate(db, rover, 60, 10);
        r2 = std::make_unique<TQVX_Recordset>(db.project.get(), db.param.get());
        r2->LoadByID(common);
        r1 = std::make_unique<TQVX_Recordset>(db.project.get(), db.param.get());
        r1->LoadByID(other);
        vector = std::make_unique<TQVX_Vector>(db.project.get());
        vector->Rec1 = r1.get();
        vector->Rec2 = r2.get();
        vector->GPSTimeBeg = kStart;
        vector->GPSTimeEnd = kStart + 59 * gnss::models::kTicksPerSecond;
    }
    GnssTestDb db;
    std::unique_ptr<TQVX_Recordset> r1, r2;
    std::unique_ptr<TQVX_Vector> vector;
    RSEChartSettings settings;
};

}  // namespace

TEST(SE_Data, VectorSingleDifferences) {
    TwoReceivers t;
    auto d = TQVX_SE_Data::CreateForVector(t.db.project.get(), t.db.param.get(), &t.settings, t.vector.get());
    d->LoadVectors({t.vector.get()});
    ASSERT_GT(d->SatCount, 4);
    // the epoch at 10 s exists for the common receiver only: no matched epoch
    EXPECT_EQ(d->EpochCount, 59);
    ASSERT_EQ(d->Times.size(), 59u);
    EXPECT_EQ(std::count(d->Times.begin(), d->Times.end(), kStart + 10 * gnss::models::kTicksPerSecond), 0);
    // GPS L1/L2 wide and narrow lanes (c/(f1-f2) and c/(f1+f2))
    for (int i = 0; i < d->SatCount; ++i) {
        EXPECT_NEAR(d->Wavelengths[static_cast<size_t>(i)][5], 0.86192, 5e-6);
        EXPECT_NEAR(d->Wavelengths[static_cast<size_t>(i)][6], 0.10695, 5e-6);
    }
    // differences over 600 m of the same simulated sky stay far inside the median test
    ASSERT_EQ(d->Sessions.size(), 1u);
    const auto& session = d->Sessions[0];
    ASSERT_EQ(session.size(), 59u);
    for (const auto& epoch : session)
        for (const auto& sd : epoch) {
            EXPECT_EQ(sd.Phase1Status, 0);
            EXPECT_LT(std::fabs(sd.Phi1), 5.0);
            EXPECT_LT(std::fabs(sd.P1 - sd.Phi1), 1.0);
            EXPECT_TRUE(d->IsValidFor(1, sd));
        }
    EXPECT_GT(d->SDTotal, 0);
    // the reference is the highest satellite
    const int best = d->BestReferenceSat(1, 1, session[0], 0);
    ASSERT_GE(best, 0);
    double azBest = 0, elBest = 0;
    const auto& pb = d->SatPositions[0][static_cast<size_t>(best)];
    d->AzimuthElevation(d->CommonPosition, azBest, elBest, {pb[0], pb[1], pb[2]});
    for (const auto& p : d->SatPositions[0]) {
        double az = 0, el = 0;
        d->AzimuthElevation(d->CommonPosition, az, el, {p[0], p[1], p[2]});
        EXPECT_LE(el, elBest);
    }
    EXPECT_EQ(d->ObsCombination(session[0][0], 14), 0.0);
    EXPECT_DOUBLE_EQ(d->ObsCombination(session[0][0], 4), session[0][0].Phi2 - session[0][0].Phi1);

    // the median test: one difference 1000 m off goes; with two satellites
    // the larger value is the median, so the smaller goes when 300 m away
    auto& epoch = d->Sessions[0][1];
    const double kept = epoch[1].P1;
    epoch[0].P1 += 1000;
    d->RejectSDOutliers();
    EXPECT_TRUE(std::isnan(epoch[0].P1));
    EXPECT_EQ(epoch[1].P1, kept);
    auto& two = d->Sessions[0][2];
    two.resize(2);
    two[0].P1 = 0;
    two[1].P1 = 301;
    d->RejectSDOutliers();
    EXPECT_TRUE(std::isnan(two[0].P1));
    EXPECT_EQ(two[1].P1, 301);
}

TEST(SE_Data, RecordsetResidualsAndFilter) {
    TwoReceivers t;
    auto d = TQVX_SE_Data::CreateForRecordset(t.db.project.get(), t.db.param.get(), &t.settings, t.r2.get());
    std::string filter;
    d->BuildExclusionFilter(filter);
    EXPECT_EQ(filter, "");  // a record set's chart has no satellite list
    d->LoadSatellites(filter);
    ASSERT_GT(d->SatCount, 4);
    QVX_SE_EpochArray epochs;
    d->LoadEpochs(filter, t.r2.get(), epochs);
    ASSERT_EQ(epochs.size(), 60u);
    d->LoadFrequencies();
    std::array<int32_t, 10> totals{};
    d->CountObservables(epochs, totals);
    EXPECT_GT(totals[0], 0);  // C/A phase
    EXPECT_EQ(totals[2], 0);  // no P1 phase simulated
    const Point3D p{kBase[0], kBase[1], kBase[2]};
    d->ReduceSingle(p, epochs);
    d->RecheckTroposphere(p, epochs);
    d->ComputeIonosphere(p, epochs);
    d->BlankExcluded(epochs);
    d->RemoveEpochMeans(totals, epochs);
    for (const auto& e : epochs) {
        double sum = 0;
        int n = 0;
        for (const auto& s : e.Sats)
            if (!std::isnan(s.Obs[5])) sum += s.Obs[5], ++n;
        ASSERT_GT(n, 3);
        EXPECT_NEAR(sum / n, 0, 1e-6);
        for (const auto& s : e.Sats) {
            if (std::isnan(s.Obs[5])) continue;
            EXPECT_LT(std::fabs(s.Obs[5]), 30.0);  // the broadcast models' leftovers, not the range
            EXPECT_GT(s.Elevation, 0);
        }
    }
    // a list whose satellites are all unusable filters everything out, never "AND ()"
    auto s = std::make_unique<TQVX_SatNew>();
    s->Number = 5;
    s->Flags = sfExcluded;
    t.vector->Satellites->Add(std::move(s));
    auto v = TQVX_SE_Data::CreateForVector(t.db.project.get(), t.db.param.get(), &t.settings, t.vector.get());
    v->BuildExclusionFilter(filter);
    EXPECT_EQ(filter, "AND (1=0)");
    v->LoadSatellites(filter);
    EXPECT_EQ(v->SatCount, 0);
    // a travel time of 0.5 s or more gives no satellite position
    gnss::models::SatPosition sp;
    EXPECT_FALSE(d->SatPositionAtTransmit(p, 0, sp, kStart, 0.5));
    EXPECT_TRUE(d->SatPositionAtTransmit(p, 0, sp, kStart, 0.07));
}

// With precise orbits, a satellite whose product holds no clock
// (999999.999999) has no position at transmission: its transmission time
// is unknown. Before, its clock was interpolated from the missing values
// as about a second, and the satellite was placed a second along its orbit.
TEST(SE_Data, PreciseOrbitWithoutClockGivesNoSatellite) {
    TwoReceivers t;
    t.settings.UsePreciseNav = true;
    auto probe = TQVX_SE_Data::CreateForVector(t.db.project.get(), t.db.param.get(), &t.settings, t.vector.get());
    std::string filter;
    probe->BuildExclusionFilter(filter);
    probe->LoadSatellites(filter);
    ASSERT_GT(probe->SatCount, 1);
    EXPECT_FALSE(probe->PreciseLoaded);  // no product stored yet
    const int noClock = probe->SatNumbers[0];
    // A product around the vector's minute: igs15904's orbits of the same
    // satellite numbers on a 15-minute grid from two hours before.
    const auto sp3 = gnsstest::ReadSp3(gnsstest::TestData("sp3/igs15904.sp3"), 'G');
    TQVX_PreciseNav w(t.db.project.get(), nullptr);
    w.Agency = "IGS";
    w.TimeSystem = "GPS";
    w.Fmt = 'c';
    w.Interval = 900 * gnss::models::kTicksPerSecond;
    w.GPSTimeBeg = kStart - 8 * w.Interval;
    w.NumEpochs = 17;
    w.GPSTimeEnd = w.GPSTimeBeg + 16 * w.Interval;
    t.db.project->BeginTrans();
    w.WriteHeader();
    for (int i = 0; i < w.NumEpochs; ++i)
        for (const auto& [prn, v] : sp3[static_cast<size_t>(i)].sats) {
            w.Current = {};
            w.Current.Time = w.GPSTimeBeg + i * w.Interval;
            w.Current.sv = static_cast<gnss::models::SatNumber>(prn);
            for (int k = 0; k < 3; ++k) w.Current.pos[k] = v[k];
            w.Current.tau = prn == noClock ? 999999.999999 : 1.0;
            w.WriteEpochRow();
        }
    t.db.project->CommitTrans();
    auto d = TQVX_SE_Data::CreateForVector(t.db.project.get(), t.db.param.get(), &t.settings, t.vector.get());
    ASSERT_TRUE(d->PreciseLoaded) << d->PreciseError;
    d->BuildExclusionFilter(filter);
    d->LoadSatellites(filter);
    ASSERT_EQ(d->SatNumbers[0], noClock);
    const Point3D p{kBase[0], kBase[1], kBase[2]};
    gnss::models::SatPosition sp;
    EXPECT_FALSE(d->SatPositionAtTransmit(p, 0, sp, kStart, 0.07));
    ASSERT_TRUE(d->SatPositionAtTransmit(p, 1, sp, kStart, 0.07));
    EXPECT_NEAR(sp.Clock, 299.792458, 1e-6);  // 1 µs, in metres
}
