#include "gnss/PreciseOrbits.h"
#include "gnss/models/Constants.h"

#include "GnssTestDb.h"
#include "mztest/GnssTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace qvx;

namespace {

const std::vector<gnsstest::Sp3Epoch>& Igs15904() {
    static const auto e = gnsstest::ReadSp3(gnsstest::TestData("sp3/igs15904.sp3"), 'G');
    return e;
}

// Stores epochs [first, last) of an SP3 product as the reader would.
int Import(TXNV_Database& db, const std::vector<gnsstest::Sp3Epoch>& epochs, size_t first, size_t last, int skipPrnAt = -1,
           size_t skipEpoch = 0) {
    TQVX_PreciseNav w(&db, nullptr);
    w.Agency = "IGS";
    w.TimeSystem = "GPS";
    w.Fmt = 'c';
    w.GPSTimeBeg = epochs[first].time;
    w.GPSTimeEnd = epochs[last - 1].time;
    w.Interval = 900 * gnss::models::kTicksPerSecond;
    w.NumEpochs = static_cast<int>(last - first);
    w.Accuracy[1] = 7;
    db.BeginTrans();
    w.WriteHeader();
    for (size_t i = first; i < last; ++i)
        for (const auto& [prn, v] : epochs[i].sats) {
            if (prn == skipPrnAt && i == skipEpoch) continue;
            w.Current = {};
            w.Current.Time = epochs[i].time;
            w.Current.sv = static_cast<gnss::models::SatNumber>(prn);
            for (int k = 0; k < 3; ++k) w.Current.pos[k] = v[k];
            w.Current.tau = v[3];
            w.WriteEpochRow();
        }
    db.CommitTrans();
    return w.HeaderID;
}

int Count(TXNV_Database& db, const std::string& sql) {
    dao::Variant v;
    db.QueryValue(sql, {}, 0, v);
    return static_cast<int>(v.AsDouble());
}

// Lagrange value through the given nodes, long double.
double Fit(const std::vector<double>& x, const std::vector<double>& y, double t) {
    long double s = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        long double l = y[i];
        for (size_t j = 0; j < x.size(); ++j)
            if (j != i) l *= (t - x[j]) / static_cast<long double>(x[i] - x[j]);
        s += l;
    }
    return static_cast<double>(s);
}

TEST(PreciseOrbits, NodesExactAndMillimetresBetween) {
    GnssTestDb db;
    const auto& sp3 = Igs15904();
    Import(*db.project, sp3, 0, sp3.size());
    TQVX_PreciseNav nav(db.project.get(), nullptr);
    // the range with its 90 minutes on each side loads epochs 14 .. 76
    ASSERT_TRUE(nav.SelectRange(sp3[20].time, sp3[70].time));
    EXPECT_EQ(nav.NumEpochs, 63);
    EXPECT_EQ(nav.GPSTimeBeg, sp3[14].time);
    ASSERT_TRUE(nav.SelectRange(sp3[6].time, sp3[89].time));
    EXPECT_EQ(nav.NumEpochs, 96);
    EXPECT_EQ(nav.Accuracy[1], 7);
    double worst = 0;
    for (int prn : {2, 5, 13, 29}) {
        for (size_t i = 0; i < sp3.size(); ++i) {
            gnss::models::SatPosition p;
            nav.SatPosition(static_cast<gnss::models::SatNumber>(prn), p, 0, sp3[i].time);
            EXPECT_EQ(p.X, sp3[i].sats.at(prn)[0] * 1000) << prn << " " << i;
            EXPECT_EQ(p.Z, sp3[i].sats.at(prn)[2] * 1000) << prn << " " << i;
            EXPECT_EQ(p.Clock, sp3[i].sats.at(prn)[3] * 1e-6);
        }
        // midway between the nodes, against a 14th-order fit centred on the point
        for (size_t i = 8; i + 8 < sp3.size(); ++i) {
            std::vector<double> x, y;
            for (size_t j = i - 7; j <= i + 7; ++j) {
                x.push_back((static_cast<double>(j) - static_cast<double>(i)) * 900);
                y.push_back(sp3[j].sats.at(prn)[0] * 1000);
            }
            gnss::models::SatPosition p;
            nav.SatPosition(static_cast<gnss::models::SatNumber>(prn), p, 450, sp3[i].time);
            const double d = std::fabs(p.X - Fit(x, y, 450));
            EXPECT_LT(d, 2e-3) << prn << " " << i;
            worst = std::max(worst, d);
        }
    }
    std::printf("worst difference against the 14th-order fit: %.5f m\n", worst);
    // velocity as the derivative, relativistic term from it
    gnss::models::SatPosition a, b, c;
    nav.SatPosition(5, a, -0.5, sp3[40].time);
    nav.SatPosition(5, b, 0, sp3[40].time);
    nav.SatPosition(5, c, 0.5, sp3[40].time);
    EXPECT_NEAR(b.Vx, c.X - a.X, 1e-4);
    EXPECT_NEAR(b.Relativity, -2 * (b.X * b.Vx + b.Y * b.Vy + b.Z * b.Vz) / (gnss::kSpeedOfLight * gnss::kSpeedOfLight), 1e-20);
    EXPECT_THROW(nav.SatPosition(1 + 32 + 5, a, 0, sp3[40].time), EEphemNotFound);
}

// G07 lacks epoch 20: no answer where the 11 epochs around the time hold
// it (epochs 15 to 25 nearest), nor more than a tenth of the interval past
// the loaded epochs.
TEST(PreciseOrbits, GapsAndEnds) {
    GnssTestDb db;
    const auto& sp3 = Igs15904();
    Import(*db.project, sp3, 0, 40, 7, 20);
    TQVX_PreciseNav nav(db.project.get(), nullptr);
    nav.SelectRange(sp3[6].time, sp3[33].time);  // epochs 0 .. 39
    ASSERT_EQ(nav.NumEpochs, 40);
    struct Case {
        int prn;
        size_t epoch;
        double dt;  // s
        bool answered;
    } cases[] = {
        {7, 2, 0, true},     {7, 14, 440, true},  {7, 15, -440, false}, {7, 18, 100, false},
        {7, 25, 440, false}, {7, 26, -440, true}, {2, 18, 100, true},   {2, 39, 90, true},
        {2, 39, 91, false},  {2, 0, -91, false},  {2, 39, 3600, false},
    };
    for (const auto& c : cases) {
        gnss::models::SatPosition p;
        nav.SatPosition(static_cast<gnss::models::SatNumber>(c.prn), p, c.dt, sp3[c.epoch].time);
        EXPECT_EQ(!std::isnan(p.X), c.answered) << c.prn << " " << c.epoch << " " << c.dt;
        EXPECT_EQ(!std::isnan(p.Vz), c.answered) << c.prn << " " << c.epoch << " " << c.dt;
    }
    // G01 has no clock in the product (999999.999999): its orbit, no clock.
    gnss::models::SatPosition p;
    nav.SatPosition(1, p, 0, sp3[10].time);
    EXPECT_FALSE(std::isnan(p.X));
    EXPECT_TRUE(std::isnan(p.Clock));
}

TEST(PreciseOrbits, ReimportReplacesOnlyTheSharedEpochs) {
    GnssTestDb db;
    const auto& sp3 = Igs15904();
    const int first = Import(*db.project, sp3, 0, 60);
    const int rowsPerEpoch = static_cast<int>(sp3[0].sats.size());
    // a later product sharing epochs 40..59
    const int second = Import(*db.project, sp3, 40, 96);
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM PreciseNav_Pos WHERE HeaderID = " + std::to_string(first)),
              40 * rowsPerEpoch);
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM PreciseNav_Pos WHERE HeaderID = " + std::to_string(second)),
              56 * rowsPerEpoch);
    // the two products together serve the whole day
    TQVX_PreciseNav nav(db.project.get(), nullptr);
    nav.SelectRange(sp3[10].time, sp3[85].time);
    gnss::models::SatPosition p;
    nav.SatPosition(2, p, 0, sp3[50].time);
    EXPECT_EQ(p.X, sp3[50].sats.at(2)[0] * 1000);
    // importing the same product again leaves one header with the rows
    const int third = Import(*db.project, sp3, 40, 96);
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM PreciseNav_Header WHERE HeaderID = " + std::to_string(second)), 0);
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM PreciseNav_Pos WHERE HeaderID = " + std::to_string(third)),
              56 * rowsPerEpoch);
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM PreciseNav_Pos"), 96 * rowsPerEpoch);
}

TEST(PreciseOrbits, RefusalsAndCoverage) {
    GnssTestDb db;
    const auto& sp3 = Igs15904();
    try {
        Import(*db.project, sp3, 0, 10);
        FAIL();
    } catch (const ExceptionQVXNoPreciseEphem& e) {
        EXPECT_STREQ(e.what(), "Precise ephemeris has 10 epochs; the interpolation needs at least 11");
    }
    db.project->Rollback();
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM PreciseNav_Header"), 0);
    TQVX_PreciseNav nav(db.project.get(), nullptr);
    try {
        nav.SelectRange(sp3[0].time, sp3[10].time);
        FAIL();
    } catch (const ExceptionQVXNoPreciseEphem& e) {
        EXPECT_STREQ(e.what(), "Precise ephemeris not found");
    }
    Import(*db.project, sp3, 0, 96);
    const gnss::models::GpsTime s = gnss::models::kTicksPerSecond;
    try {
        nav.SelectRange(sp3[0].time - 1800 * s, sp3[95].time);  // starts half an hour before the product
        FAIL();
    } catch (const ExceptionQVXNoPreciseEphem& e) {
        // 2010-06-30 is the Wednesday (day 3) of week 1590, 2010-07-01 the Thursday (4)
        EXPECT_STREQ(e.what(), "Precise ephemeris not found for full range. Necesary to have from 1590_3 to 1590_4");
    }
    // The day's own product covers the day's observations; a quarter hour
    // past its end the window would extrapolate by metres.
    EXPECT_TRUE(nav.SelectRange(sp3[0].time, sp3[95].time + 90 * s));
    EXPECT_THROW(nav.SelectRange(sp3[0].time, sp3[95].time + 870 * s), ExceptionQVXNoPreciseEphem);
}

// A quarter hour past the end of igs15904 the interpolation gives no
// answer (extrapolated, it would be metres off the next day's first node,
// igs15905.sp3); the next day's product joined to it gives one.
TEST(PreciseOrbits, PastTheEndOnlyWithTheNextDay) {
    GnssTestDb db;
    const auto& sp3 = Igs15904();
    const auto next = gnsstest::ReadSp3(gnsstest::TestData("sp3/igs15905.sp3"), 'G');
    Import(*db.project, sp3, 0, 96);
    TQVX_PreciseNav nav(db.project.get(), nullptr);
    ASSERT_EQ(next[0].time, sp3[95].time + 900 * gnss::models::kTicksPerSecond);
    ASSERT_TRUE(nav.SelectRange(sp3[0].time, sp3[95].time));
    for (const auto& [prn, v] : next[0].sats) {
        gnss::models::SatPosition p;
        nav.SatPosition(static_cast<gnss::models::SatNumber>(prn), p, 0, next[0].time);
        EXPECT_TRUE(std::isnan(p.X)) << prn;
    }
    Import(*db.project, next, 0, next.size());
    ASSERT_TRUE(nav.SelectRange(sp3[90].time, next[5].time));
    for (const auto& [prn, v] : next[0].sats) {
        gnss::models::SatPosition p;
        nav.SatPosition(static_cast<gnss::models::SatNumber>(prn), p, 0, next[0].time);
        EXPECT_EQ(p.X, v[0] * 1000) << prn;
        nav.SatPosition(static_cast<gnss::models::SatNumber>(prn), p, -450, next[0].time);
        EXPECT_FALSE(std::isnan(p.X)) << prn;
    }
}

}  // namespace
