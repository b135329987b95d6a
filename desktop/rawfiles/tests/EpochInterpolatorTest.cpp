// Resampling of record sets: 5-s data simulated from broadcast orbits and
// resampled to 1 s against the same receiver simulated at 1 s; source epochs
// copied unchanged with their receiver's time tags, the interpolated ones
// at their own instants; the window's ends; short and refused runs.
#include "rawfiles/EpochInterpolator.h"

#include "GnssTestDb.h"
#include "mztest/GnssTestFiles.h"
#include "SimulatedRecordset.h"
#include "core/ProgramDatabase.h"
#include "gnss/FileHeader.h"
#include "rawfiles/RinexNavReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace qvx;

namespace {

const gnss::models::GpsTime kStart = EncodeGpsTime(2005, 4, 2, 0, 0, 0);
constexpr double kPosition[4] = {-3976219.5082, 3382372.5671, 3652512.9849, 0};

int32_t Simulate(GnssTestDb& db, int step, int count) {
    const double p[3] = {kPosition[0], kPosition[1], kPosition[2]};
    return simtest::SimulateRecordset(db, p, kStart, step, count, -1, "SIM" + std::to_string(step));
}

using Epochs = std::map<gnss::models::GpsTime, std::map<int, std::array<double, 4>>>;  // items 1, 2, 10, 11

Epochs Read(GnssTestDb& db, int32_t rec) {
    TQVX_Epoch e(db.project.get(), db.param.get(), true);
    e.SetRecordset(db.project->OpenRecordset(e.BuildSelectSql(rec)), true);
    Epochs out;
    while (!e.Read())
        for (int i = 0; i < e.SlotCount(); ++i) {
            const ObsSlotRecord& s = e.Slot(i);
            auto& v = out[e.GPSTime][decltype(s.Sat){s.Sat}];  // packed field: a copy
            int k = 0;
            for (int item : {1, 2, 10, 11})
                v[static_cast<size_t>(k++)] = (s.Present >> item) & 1u ? s.Items[item - 1].value : NAN;
        }
    return out;
}

void LoadNavigation(GnssTestDb& db) {
    TQVX_RinexNavReader n(gnsstest::TestData("rinex/07590920.05n"), db.project.get());
    n.Import();
}

}  // namespace

TEST(EpochInterpolator, FiveSecondsToOneMatchesOneSecondData) {
    GnssTestDb db;
    LoadNavigation(db);
    const int32_t coarse = Simulate(db, 5, 25);  // 0 .. 120 s
    const int32_t fine = Simulate(db, 1, 121);
    // the receiver tagged its epochs 1 ms before the second, the import moved them onto it
    db.project->ExecuteBound("UPDATE Epochs SET TimeTag = -0.001 WHERE RecID = ?", {coarse});
    const int32_t rec = InterpolateRecordset(db.project.get(), db.param.get(), coarse, 4, 5, 1, kStart,
                                             kStart + 120 * gnss::models::kTicksPerSecond);
    ASSERT_GT(rec, 0);
    const Epochs source = Read(db, coarse), truth = Read(db, fine), out = Read(db, rec);
    // the second source epoch to the last-but-one, every second
    ASSERT_EQ(out.size(), 111u);
    EXPECT_EQ(out.begin()->first, kStart + 5 * gnss::models::kTicksPerSecond);
    EXPECT_EQ(out.rbegin()->first, kStart + 115 * gnss::models::kTicksPerSecond);
    for (const auto& [t, sats] : out) {
        const bool onSource = source.count(t) != 0;
        if (onSource) {
            EXPECT_EQ(sats.size(), source.at(t).size());
        }
        for (const auto& [sat, v] : sats) {
            for (size_t k = 0; k < 4; ++k) {
                if (onSource) {
                    EXPECT_EQ(v[k], source.at(t).at(sat)[k]) << t << " " << sat;
                }  // copied, not interpolated
                EXPECT_NEAR(v[k], truth.at(t).at(sat)[k], 0.001) << t << " " << sat << " " << k;
            }
        }
    }
    int tagged = 0, untagged = 0;
    for (auto rs = db.project->OpenRecordsetBound("SELECT GPSTime, TimeTag FROM Epochs WHERE RecID = ?", {rec}); !rs->Eof();
         rs->MoveNext()) {
        const bool onSource = source.count(rs->GetInt64("GPSTime")) != 0;
        const dao::Variant tag = rs->GetValue("TimeTag");
        if (onSource) {
            EXPECT_FALSE(tag.IsNull());
            if (!tag.IsNull()) EXPECT_DOUBLE_EQ(tag.AsDouble(), -0.001);
            ++tagged;
        } else {
            EXPECT_TRUE(tag.IsNull()) << rs->GetInt64("GPSTime");
            ++untagged;
        }
    }
    EXPECT_EQ(tagged, 23);
    EXPECT_EQ(untagged, 88);
    auto r = db.project->OpenRecordsetBound("SELECT * FROM Recordset WHERE RecID = ?", {rec});
    EXPECT_EQ(r->GetString("Name"), "SIM5_" + std::to_string(rec));
    EXPECT_EQ(r->GetInt64("GPSTimeEnd"), kStart + 115 * gnss::models::kTicksPerSecond);
    EXPECT_EQ(r->GetInt64("TimeInterval"), gnss::models::kTicksPerSecond);
    EXPECT_NE(r->GetInteger("FileID"), 1);
}

TEST(EpochInterpolator, ShortAndRefusedRuns) {
    GnssTestDb db;
    LoadNavigation(db);
    const int32_t two = Simulate(db, 5, 2);
    // no interval
    EXPECT_EQ(InterpolateRecordset(db.project.get(), db.param.get(), two, 4, 5, 0.001, kStart, kStart), 0);
    dao::Variant count;
    db.project->QueryValueBound("SELECT Count(*) FROM Recordset", {}, 0, count);
    EXPECT_EQ(count.AsInt32(), 1);
    // fewer than h + 1 = 3 epochs: an empty new record set ending one interval before its start
    const int32_t rec =
        InterpolateRecordset(db.project.get(), db.param.get(), two, 4, 5, 1, kStart, kStart + 5 * gnss::models::kTicksPerSecond);
    ASSERT_GT(rec, 0);
    EXPECT_TRUE(Read(db, rec).empty());
    auto r = db.project->OpenRecordsetBound("SELECT * FROM Recordset WHERE RecID = ?", {rec});
    EXPECT_EQ(r->GetInt64("GPSTimeEnd"), kStart - gnss::models::kTicksPerSecond);
    // a record set that does not exist leaves no rows behind
    EXPECT_EQ(InterpolateRecordset(db.project.get(), db.param.get(), 999, 4, 5, 1, kStart, kStart), 0);
    db.project->QueryValueBound("SELECT Count(*) FROM RinexFiles", {}, 0, count);
    EXPECT_EQ(count.AsInt32(), 2);
}
