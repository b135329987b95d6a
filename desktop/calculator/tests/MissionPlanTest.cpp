#include "calculator/MissionPlan.h"

#include "calculator/LoadManager.h"

#include "core/GeoRoutines.h"

#include "GnssTestDb.h"
#include "gnss/Ephemeris.h"
#include "gnss/EphemerisStore.h"
#include "mztest/GnssTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

using namespace qvx;

namespace {

constexpr double kD = M_PI / 180;

void AddSats(TQVX_MissionPoints& plan, int count, int first = 1) {
    for (int i = 0; i < count; ++i) {
        auto s = std::make_unique<TQVX_SatNew>();
        s->Number = first + i;
        s->SetUsed(true);
        plan.Satellites.Add(std::move(s));
    }
}

// A satellite position at the azimuth and elevation (degrees, geocentric up)
// from the point, 20,000 km away.
Xyz SatAt(const TQVX_MissionPoint& p, double az, double el) {
    double x, y, z;
    p.GeocentricXyz(x, y, z);
    const double r = std::sqrt(x * x + y * y + z * z), h = std::hypot(x, y);
    const double u[3] = {x / r, y / r, z / r}, e[3] = {-y / h, x / h, 0};
    const double n[3] = {-u[2] * e[1], u[2] * e[0], u[0] * e[1] - u[1] * e[0]};
    const double ce = std::cos(el * kD), se = std::sin(el * kD), ca = std::cos(az * kD), sa = std::sin(az * kD);
    Xyz s;
    double* out[3] = {&s.X, &s.Y, &s.Z};
    const double* base[3] = {&x, &y, &z};
    for (int i = 0; i < 3; ++i) *out[i] = *base[i] + 2e7 * (ce * ca * n[i] + ce * sa * e[i] + se * u[i]);
    return s;
}

TMP_Epoch EpochOf(std::vector<Xyz> positions) {
    TMP_Epoch e;
    e.Positions = std::move(positions);
    return e;
}

// At every 15-minute node of the SP3 file, the satellites in view of a point
// near Yokosuka with a 10 degree cut-off and their DOP, against numpy's from
// the same positions (dop_reference.py).
TEST(MissionPlanDop, SatellitesInViewAndDopAtSp3NodesMatchNumpy) {
    GnssTestDb db;
    const std::string ref = db.File("ref.txt");
    const std::string cmd = "/usr/bin/python3 " MZ_SOURCE_DIR "/desktop/calculator/tests/dop_reference.py " MZ_TESTDATA_DIR
                            "/sp3/igs15904.sp3 35.16 139.61 0 10 " +
                            ref;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    TQVX_MissionPoints plan(db.project.get(), false);
    plan.SetCount(1);
    plan.Items(0)->Lat = 35.16;
    plan.Items(0)->Lon = 139.61;
    plan.CutOffAngle = 10;
    AddSats(plan, 32);
    std::vector<int> counts;
    std::vector<DopValues> expected;
    std::ifstream in(ref);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line.substr(2));
        if (line[0] == 'E') {
            counts.emplace_back();
            expected.emplace_back();
            s >> counts.back();
            for (double& v : expected.back()) s >> v;
            plan.Epochs.push_back(EpochOf(std::vector<Xyz>(32)));
        } else {
            int prn;
            Xyz p;
            s >> prn >> p.X >> p.Y >> p.Z;
            plan.Epochs.back().Positions.at(static_cast<size_t>(prn - 1)) = p;
        }
    }
    ASSERT_EQ(plan.Epochs.size(), 96u);
    plan.ComputeAzEl();
    plan.ComputeDOP();
    for (size_t e = 0; e < plan.Epochs.size(); ++e) {
        EXPECT_EQ(plan.Epochs[e].Used, counts[e]) << e;
        for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(plan.Epochs[e].Dop[i], expected[e][i], 1e-4 * expected[e][i]) << e << " " << i;
    }
}

// The same nodes from almanacs: a SEM file written from the first broadcast
// ephemeris of every PRN of the day moved to one time of applicability
// (almanac_from_rinex.py), the plan's own positions, against numpy's from
// the SP3 without the two PRNs unhealthy in the broadcast orbits (1 and 25):
// the same satellites at every node and the DOP within 0.2 % (0.05 % seen)
// over the whole day.
TEST(MissionPlanDop, AlmanacPlanFollowsThePreciseOrbitsOverTheDay) {
    GnssTestDb db;
    const std::string ref = db.File("ref.txt"), yuma = db.File("a.alm"), sem = db.File("a.al3");
    std::string cmd = "/usr/bin/python3 " MZ_SOURCE_DIR "/desktop/calculator/tests/dop_reference.py " MZ_TESTDATA_DIR
                      "/sp3/igs15904.sp3 35.16 139.61 0 10 " +
                      ref + " 1,25";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    cmd = "/usr/bin/python3 " MZ_SOURCE_DIR "/desktop/calculator/tests/almanac_from_rinex.py " MZ_TESTDATA_DIR
          "/rinex/brdc1820.10n " +
          yuma + " " + sem + " 2010-07-01";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_EQ(TMP_LoadManager(afSem, sem, db.project.get(), db.param.get()).Load(), 0);

    TQVX_MissionPoints plan(db.project.get(), false);
    plan.SetCount(1);
    plan.Items(0)->Lat = 35.16;
    plan.Items(0)->Lon = 139.61;
    plan.CutOffAngle = 10;
    plan.GPSTimeBeg = EncodeGpsTime(2010, 7, 1, 0, 0, 0);
    plan.GPSTimeEnd = EncodeGpsTime(2010, 7, 1, 23, 45, 0);
    plan.TimeStep = 15 * 60 * gnss::models::kTicksPerSecond;
    plan.Satellites.LoadFromAlmanacs(*db.project, plan.GPSTimeBeg);
    ASSERT_EQ(plan.Satellites.Count(), 32);
    plan.ComputeSatellitePositions();
    plan.ComputeAzEl();
    plan.ComputeDOP();
    ASSERT_EQ(plan.Epochs.size(), 96u);
    // PRN 1 is unhealthy in the navigation file (health 63): no position.
    EXPECT_FALSE(plan.Satellites.Items(0).IsHealthy());
    EXPECT_EQ(plan.Epochs[0].Positions[0].X, 0.0);
    // PRN 2 at 00:00 of the SP3 file: -14889.160729, -5131.952946, -21416.801336 km.
    const Xyz& p2 = plan.Epochs[0].Positions[1];
    EXPECT_LT(std::hypot(p2.X + 14889160.729, p2.Y + 5131952.946, p2.Z + 21416801.336), 5000.0);

    std::ifstream in(ref);
    std::string line;
    size_t e = 0;
    while (std::getline(in, line)) {
        if (line[0] != 'E') continue;
        std::istringstream s(line.substr(2));
        int used;
        DopValues d;
        s >> used;
        for (double& v : d) s >> v;
        const TMP_Epoch& ep = plan.Epochs.at(e++);
        EXPECT_EQ(ep.Used, used) << e;
        for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(ep.Dop[i], d[i], 0.002 * d[i]) << e << " " << i;
    }
    EXPECT_EQ(e, 96u);
    // PRN 9's first ephemeris is of 02:00: moved to the almanac's 00:00 it
    // is at 02:00 where the SP3 has it (-15679.620992, -3882.223549,
    // 20544.963957 km), not two hours along its orbit.
    const Xyz& p9 = plan.Epochs[8].Positions[8];
    EXPECT_LT(std::hypot(p9.X + 15679620.992, p9.Y + 3882223.549, p9.Z - 20544963.957), 5000.0);
}

// The broadcast orbits of brdc1820.10n (GPS, 2010-07-01) in the project.
void StoreBroadcast1820(GnssTestDb& db) {
    for (const auto& e : gnsstest::ReadRinex2Nav(gnsstest::TestData("rinex/brdc1820.10n"), 1, 15)) {
        TQVX_Ephem w(db.project.get(), nullptr);
        w.Data = e;
        w.WriteRecord();
    }
}

// One point near Tokyo, 10 degrees cut-off, every GPS satellite, from the
// day's start to end at 15 min steps.
void TokyoPlan(TQVX_MissionPoints& plan, gnss::models::GpsTime end) {
    plan.SetCount(1);
    plan.Items(0)->Lat = 35.16;
    plan.Items(0)->Lon = 139.61;
    plan.CutOffAngle = 10;
    plan.GPSTimeBeg = EncodeGpsTime(2010, 7, 1, 0, 0, 0);
    plan.GPSTimeEnd = end;
    plan.TimeStep = 15 * 60 * gnss::models::kTicksPerSecond;
    AddSats(plan, 32);
}

// Ephemeris mode: the broadcast orbits of brdc1820.10n in the project, at
// every node of the SP3 file against numpy's from the precise orbits with
// light time and the Earth's rotation (dop_reference.py ... light), leaving
// out PRN 1 (marked by the user) and PRN 25 (health 63 in every record of
// the file, so the plan never places it).
TEST(MissionPlanDop, EphemerisPlanMatchesNumpyAtSp3Nodes) {
    GnssTestDb db;
    const std::string ref = db.File("ref.txt");
    const std::string cmd = "/usr/bin/python3 " MZ_SOURCE_DIR "/desktop/calculator/tests/dop_reference.py " MZ_TESTDATA_DIR
                            "/sp3/igs15904.sp3 35.16 139.61 0 10 " +
                            ref + " 1,25 light";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    StoreBroadcast1820(db);
    TQVX_MissionPoints plan(db.project.get(), true);
    TokyoPlan(plan, EncodeGpsTime(2010, 7, 1, 23, 45, 0));
    plan.Satellites.Items(0).SetHealthy(false);  // PRN 1: health 63 that day
    ASSERT_TRUE(plan.Ephemerides->Load(plan.GPSTimeBeg, plan.GPSTimeEnd));
    plan.ComputeSatellitePositions();
    plan.ComputeAzEl();
    plan.ComputeDOP();
    ASSERT_EQ(plan.Epochs.size(), 96u);
    std::ifstream in(ref);
    std::string line;
    size_t e = 0;
    int compared = 0;
    while (std::getline(in, line)) {
        if (line[0] != 'E') continue;
        std::istringstream s(line.substr(2));
        int used;
        DopValues d;
        s >> used;
        for (double& v : d) s >> v;
        const TMP_Epoch& ep = plan.Epochs.at(e++);
        // Nodes without ten SP3 neighbours for the fit are left out of the reference.
        if (used == 0) continue;
        ++compared;
        EXPECT_EQ(ep.Used, used) << e;
        for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(ep.Dop[i], d[i], 1e-4 * d[i]) << e << " " << i;
    }
    EXPECT_EQ(compared, 96);
    // The network report's single position: the same DOP at the first node.
    DopValues at;
    ASSERT_TRUE(plan.ComputeDopAt(139.61, 35.16, 0, plan.GPSTimeBeg, at));
    for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(at[i], plan.Epochs[0].Dop[i], 1e-9) << i;
}

// brdc1820.10n broadcasts PRN 1 with health 63 in every record but the one
// of 06:00: a plan from those records leaves it out without the user marking
// it, so the nodes up to 04:00 (served by unhealthy records only; from 04:15
// the store serves the healthy record of 06:00) are those of the plan that
// marks it.
TEST(MissionPlanDop, UnhealthyBroadcastRecordsPlaceNoSatellite) {
    GnssTestDb db;
    StoreBroadcast1820(db);
    std::vector<TMP_Epoch> runs[2];
    for (int marked = 0; marked < 2; ++marked) {
        TQVX_MissionPoints plan(db.project.get(), true);
        TokyoPlan(plan, EncodeGpsTime(2010, 7, 1, 4, 0, 0));
        if (marked) plan.Satellites.Items(0).SetHealthy(false);
        ASSERT_TRUE(plan.Ephemerides->Load(plan.GPSTimeBeg, plan.GPSTimeEnd));
        plan.ComputeSatellitePositions();
        plan.ComputeAzEl();
        plan.ComputeDOP();
        runs[marked] = plan.Epochs;
        if (!marked) {
            // PRN 1 is at zero, PRN 2 (healthy all day) placed.
            for (const TMP_Epoch& ep : plan.Epochs) {
                EXPECT_EQ(ep.Positions[0].X, 0) << &ep - &plan.Epochs[0];
                EXPECT_NE(ep.Positions[1].X, 0);
            }
        }
    }
    ASSERT_EQ(runs[0].size(), 17u);
    ASSERT_EQ(runs[1].size(), 17u);
    for (size_t e = 0; e < runs[0].size(); ++e) {
        EXPECT_EQ(runs[0][e].Used, runs[1][e].Used) << e;
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(runs[0][e].Dop[i], runs[1][e].Dop[i]) << e << " " << i;
    }
}

TEST(MissionPlanDop, DegenerateGeometriesGiveTheCeiling) {
    TQVX_MissionPoint p;
    p.Lat = 48.2;
    p.Lon = 16.4;
    p.Alt = 200;
    DopValues d;
    // Zenith and three at the horizon 120 degrees apart: a sound geometry.
    const Xyz good[4] = {SatAt(p, 0, 90), SatAt(p, 0, 0), SatAt(p, 120, 0), SatAt(p, 240, 0)};
    ASSERT_TRUE(DilutionOfPrecision(p, good, 4, d));
    for (double v : d) EXPECT_TRUE(std::isfinite(v) && v > 0 && v < 5) << v;
    EXPECT_NEAR(d[0] * d[0], d[1] * d[1] + d[2] * d[2], 1e-9);
    EXPECT_NEAR(d[4] * d[4], d[0] * d[0] + d[3] * d[3], 1e-9);
    // Four on one line of sight.
    Xyz line[4];
    for (int i = 0; i < 4; ++i) {
        const Xyz s = SatAt(p, 30, 45);
        double x, y, z;
        p.GeocentricXyz(x, y, z);
        line[i] = {x + (s.X - x) * (1 + i * 0.1), y + (s.Y - y) * (1 + i * 0.1), z + (s.Z - z) * (1 + i * 0.1)};
    }
    EXPECT_FALSE(DilutionOfPrecision(p, line, 4, d));
    EXPECT_FALSE(DilutionOfPrecision(p, good, 3, d));

    // Through the plan: the epoch gets 50 in all five.
    TQVX_MissionPoints plan(nullptr, false);
    plan.SetCount(1);
    plan.Items(0)->Assign(p);
    plan.CutOffAngle = 0;
    AddSats(plan, 4);
    plan.Epochs.push_back(EpochOf({line[0], line[1], line[2], line[3]}));
    plan.Epochs.push_back(EpochOf({SatAt(p, 0, 90), SatAt(p, 0, 5), SatAt(p, 120, 5), Xyz{}}));
    // Four close to the zenith: DOP far above the ceiling.
    plan.Epochs.push_back(EpochOf({SatAt(p, 0, 89), SatAt(p, 90, 88.5), SatAt(p, 180, 89.5), SatAt(p, 270, 88)}));
    plan.ComputeAzEl();
    plan.ComputeDOP();
    const DopValues ceiling{50, 50, 50, 50, 50};
    EXPECT_EQ(plan.Epochs[0].Dop, ceiling);
    EXPECT_EQ(plan.Epochs[0].Used, 4);
    EXPECT_EQ(plan.Epochs[1].Dop, ceiling);
    EXPECT_EQ(plan.Epochs[1].Used, 3);
    ASSERT_TRUE(DilutionOfPrecision(p, plan.Epochs[2].Positions.data(), 4, d));
    EXPECT_GT(d[0], 50);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(plan.Epochs[2].Dop[i], std::min(d[i], 50.0)) << i;
    for (const auto& e : plan.Epochs)
        for (double v : e.Dop) EXPECT_FALSE(std::isnan(v));
}

TEST(MissionPlanGeometry, AzimuthElevationAndTheSkyPlotProjection) {
    TQVX_MissionPoint p;
    p.Lat = -33.9;
    p.Lon = 151.2;
    double az, el;
    PointAzEl(p, SatAt(p, 123.4, 56.7), az, el);
    EXPECT_NEAR(az, 123.4, 1e-9);
    EXPECT_NEAR(el, 56.7, 1e-9);
    PointAzEl(p, SatAt(p, 0, 90), az, el);
    EXPECT_NEAR(el, 90, 1e-9);
    p.Lat = 90;  // on the pole: within 1 m of the Z axis
    PointAzEl(p, Xyz{2e7, 0, 2e7}, az, el);
    EXPECT_TRUE(std::isnan(az) && std::isnan(el));
    p.Lat = 10;
    PointAzEl(p, Xyz{NAN, 0, 0}, az, el);
    EXPECT_TRUE(std::isnan(el));

    int x, y;
    AzElToPixel(190, 90 * kD, 0, x, y);
    EXPECT_EQ(x, 370);
    EXPECT_EQ(y, 190);
    AzElToPixel(190, 33 * kD, 90 * kD, x, y);
    EXPECT_EQ(x, 190);
    EXPECT_EQ(y, 190);
    PixelToAzEl(190, 190, 10, az, el);
    EXPECT_NEAR(az, 0, 1e-12);
    EXPECT_NEAR(el, 0, 1e-12);
    PixelToAzEl(190, 10, 190, az, el);
    EXPECT_NEAR(az, 270 * kD, 1e-12);

    // Even-odd rule: the lower edge of a square belongs to it, the upper does not.
    const std::vector<TSinglePoint> sq{{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    EXPECT_TRUE(PointInPolygon(sq, 15, 10));
    EXPECT_FALSE(PointInPolygon(sq, 15, 20));
    EXPECT_TRUE(PointInPolygon(sq, 15, 15));
    EXPECT_FALSE(PointInPolygon(sq, 25, 15));
}

TEST(MissionPlanDop, ObstructionsCutOffExclusionAndHealthOverPoints) {
    TQVX_MissionPoints plan(nullptr, false);
    plan.SetCount(2);
    for (int j = 0; j < 2; ++j) {
        plan.Items(j)->Lat = 50 + j * 0.01;
        plan.Items(j)->Lon = 8;
    }
    plan.CutOffAngle = 10;
    AddSats(plan, 7);
    const auto& p0 = *plan.Items(0);
    // Satellite 7 stands in the east at 30 degrees; point 1 has an obstruction there.
    plan.Epochs.push_back(EpochOf({SatAt(p0, 0, 80), SatAt(p0, 60, 40), SatAt(p0, 150, 35), SatAt(p0, 240, 25),
                                   SatAt(p0, 300, 50), SatAt(p0, 200, 60), SatAt(p0, 90, 30)}));
    auto* point1 = plan.Items(1);
    point1->SetObstructionCount(1);
    point1->Obstructions(0)->Vertices = {{80 * kD, 20 * kD}, {100 * kD, 20 * kD}, {100 * kD, 40 * kD}, {80 * kD, 40 * kD}};
    plan.ComputeAzEl();

    plan.SetCurrentPoint(0);
    plan.ComputeDOP();
    EXPECT_EQ(plan.Epochs[0].Used, 7);
    plan.SetCurrentPoint(1);
    plan.ComputeDOP();
    EXPECT_EQ(plan.Epochs[0].Used, 6);
    DopValues one = plan.Epochs[0].Dop;

    plan.SetAllPoints(true);
    plan.ComputeDOP();
    EXPECT_EQ(plan.Epochs[0].Used, 6);
    // Over both points each value is the larger of the two.
    std::vector<Xyz> six(plan.Epochs[0].Positions.begin(), plan.Epochs[0].Positions.begin() + 6);
    DopValues zero;
    ASSERT_TRUE(DilutionOfPrecision(*plan.Items(0), six.data(), 6, zero));
    for (size_t i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(plan.Epochs[0].Dop[i], std::max(one[i], zero[i]));

    // Excluded and unhealthy satellites are never used; an unhealthy one keeps zeros.
    plan.Satellites.Items(0).SetExcluded(true);
    plan.Satellites.Items(1).SetHealthy(false);
    plan.ComputeAzEl();
    plan.ComputeDOP();
    EXPECT_EQ(plan.Epochs[0].Used, 4);
    EXPECT_EQ(plan.Items(0)->AzEl[1][0].El, 0.0);
    EXPECT_EQ(plan.Items(0)->AzEl[1][0].Az, 0.0);
}

TEST(MissionPlanDop, MinimumElevationOverThePointsMeetsTheCutOff) {
    TQVX_MissionPoints plan(nullptr, false);
    plan.SetCount(2);
    plan.SetAllPoints(true);
    plan.CutOffAngle = 10;
    AddSats(plan, 1);
    plan.Epochs.push_back(EpochOf({Xyz{}}));
    plan.Items(0)->AzEl = {{TAzEl{100, 12}}};
    plan.Items(1)->AzEl = {{TAzEl{100, 9}}};
    plan.ComputeDOP();
    EXPECT_EQ(plan.Epochs[0].Used, 0);
    plan.Items(1)->AzEl = {{TAzEl{100, 10}}};
    plan.ComputeDOP();
    EXPECT_EQ(plan.Epochs[0].Used, 1);
}

TEST(MissionPlanGrid, EpochsOfADayAtOneMinute) {
    GnssTestDb db;
    TQVX_MissionPoints plan(db.project.get(), false);
    plan.ComputeSatellitePositions();
    EXPECT_TRUE(plan.Epochs.empty());  // no point
    plan.SetCount(1);
    plan.GPSTimeBeg = EncodeGpsTime(2010, 7, 1, 0, 0, 0);
    plan.GPSTimeEnd = plan.GPSTimeBeg + gnss::models::kTicksPerDay;
    plan.TimeStep = 600000;
    plan.ComputeSatellitePositions();
    ASSERT_EQ(plan.Epochs.size(), 1441u);
    EXPECT_EQ(plan.Epochs.back().Time, plan.GPSTimeEnd);
}

TEST(MissionPlanStore, PlanRoundTripsWithCornersInOrder) {
    GnssTestDb db;
    TQVX_MissionPoints plan(db.project.get(), false);
    plan.GPSTimeBeg = EncodeGpsTime(2010, 7, 1, 22, 0, 0);
    plan.GPSTimeEnd = EncodeGpsTime(2010, 7, 2, 2, 0, 0);
    plan.CutOffAngle = 15;
    plan.SetCount(2);
    const int ids[2] = {5, 9};
    for (int j = 0; j < 2; ++j) {
        auto* p = plan.Items(j);
        p->PointID = ids[j];
        p->PointName = j ? "Пункт 2" : "Base";
        p->Lat = 35.16 + j;
        p->Lon = 139.61 - j;
        p->Alt = 41.25 * (j + 1);
    }
    // Corners in a non-monotonic order, to see they keep it.
    auto* p1 = plan.Items(1);
    p1->SetObstructionCount(2);
    p1->Obstructions(0)->Vertices = {{1.5f, 0.2f}, {0.5f, 0.3f}, {1.0f, 0.6f}};
    p1->Obstructions(1)->Vertices = {{3.0f, 0.1f}, {2.5f, 0.4f}, {3.5f, 0.5f}, {2.0f, 0.05f}};
    plan.SaveToDatabase();
    plan.SaveToDatabase();  // the whole plan is replaced

    TQVX_MissionPoints back(db.project.get(), false);
    back.LoadFromDatabase(5);
    EXPECT_EQ(back.GPSTimeBeg, plan.GPSTimeBeg);
    EXPECT_EQ(back.GPSTimeEnd, plan.GPSTimeEnd);
    EXPECT_EQ(back.CutOffAngle, 15);
    ASSERT_EQ(back.Count(), 2);
    for (int j = 0; j < 2; ++j) {
        EXPECT_EQ(back.Items(j)->PointName, plan.Items(j)->PointName);
        EXPECT_EQ(back.Items(j)->Lat, plan.Items(j)->Lat);
        EXPECT_EQ(back.Items(j)->Alt, plan.Items(j)->Alt);
        EXPECT_NE(back.Items(j)->PointID, ids[j]);
        EXPECT_EQ(back.Items(j)->PointID, plan.Items(j)->PointID);
    }
    ASSERT_EQ(back.Items(1)->ObstructionCount(), 2);
    for (int o = 0; o < 2; ++o) {
        const auto& a = back.Items(1)->Obstructions(o)->Vertices;
        const auto& b = p1->Obstructions(o)->Vertices;
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].X, b[i].X);
            EXPECT_EQ(a[i].Y, b[i].Y);
        }
    }
    EXPECT_EQ(db.project->OpenRecordset("SELECT COUNT(*) AS n FROM [Obstruction]")->GetInteger("n"), 7);
    EXPECT_EQ(db.project->OpenRecordset("SELECT COUNT(*) AS n FROM [MissionPlanning]")->GetInteger("n"), 1);

    // Delete of the first of three keeps the others in order.
    back.SetCount(3);
    back.Items(2)->PointName = "Third";
    back.Delete(0);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Items(0)->PointName, "Пункт 2");
    EXPECT_EQ(back.Items(0)->ObstructionCount(), 2);
    EXPECT_EQ(back.Items(1)->PointName, "Third");

    // An empty table gives today's interval and the project's cut-off.
    db.project->Execute("DELETE FROM [MissionPlanning]");
    TQVX_MissionPoints fresh(db.project.get(), false);
    fresh.LoadFromDatabase(12);
    EXPECT_EQ(fresh.CutOffAngle, 12);
    EXPECT_EQ(fresh.GPSTimeEnd - fresh.GPSTimeBeg, gnss::models::kTicksPerDay);
    EXPECT_EQ(fresh.GPSTimeBeg % gnss::models::kTicksPerDay, 0);
}

}  // namespace
