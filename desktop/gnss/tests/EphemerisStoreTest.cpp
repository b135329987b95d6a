/*
 * Tests how broadcast ephemerides are stored as Navigations rows and served by TQVX_EphemArray.
 * Store writes single records made by Gps and Glonass, Load reads a time window into the array,
 * and SelectTime picks the records that apply at one moment. EphemOf, EphemDataOf, SatFlags and
 * CurrentSatellites then answer for that moment, so a new SelectTime changes what they return. The
 * last test covers the satellite corrections and time parameters that Load brings in as well.
 */
#include "gnss/EphemerisStore.h"

#include "GnssTestDb.h"
#include "mztest/GnssTestFiles.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace qvx;

namespace {

const gnss::models::GpsTime kS = gnss::models::kTicksPerSecond;
const gnss::models::GpsTime kDay0 = EncodeGpsTime(2010, 7, 1, 0, 0, 0);
// Times are written as clock times on 1 July 2010 and turned into ticks, so At(10, 14, 21) is
// 36861 s after kDay0.
gnss::models::GpsTime At(int h, int m, int s = 0) { return kDay0 + (h * 3600 + m * 60 + s) * kS; }

// Takes a real record as a template and changes its satellite, time and health. toe and toc must
// move along with Time, or the orbit would refer to another epoch than the one it is stored under.
// The static makes the file be read only once.
gnss::models::EphemData Gps(gnss::models::SatNumber sat, gnss::models::GpsTime t, uint16_t health = 0) {
    static const auto nav = gnsstest::ReadRinex2Nav(gnsstest::TestData("rinex/brdc1820.10n"), 1, 15);
    gnss::models::EphemData e = nav[3];
    e.Svprn = sat;
    e.Time = t;
    e.Health = health;
    e.toe = e.toc = static_cast<int32_t>(gnss::models::GpsSecondOfWeek(t));
    return e;
}

// The GLONASS counterpart, where the caller also sets the frequency channel that the channel
// lookups are tested with.
gnss::models::EphemData Glonass(gnss::models::SatNumber sat, gnss::models::GpsTime t, int8_t k) {
    static const auto nav = gnsstest::ReadRinex2Nav(gnsstest::TestData("rinex/brdc0910.09g"), 2, 15);
    gnss::models::EphemData e = nav[0];
    e.Svprn = sat;
    e.Time = t;
    e.freqNum = k;
    return e;
}

void Store(TXNV_Database& db, const gnss::models::EphemData& e) {
    TQVX_Ephem w(&db, nullptr);
    w.Data = e;
    ASSERT_TRUE(w.WriteRecord());
}

// Bins are 15 minutes long. A GPS record serves eight bins either side of its own, so one from
// 10:00 applies from 8:00 until just before 12:15; a GLONASS record serves one bin either side,
// from 9:45 until just before 10:30. Satellite 41 at 10:14:21 is filed under 10:15, hence it is
// served at 10:44:59 but not at 9:59:59.
TEST(EphemerisStore, BinsServeTwoHoursOrOneBin) {
    GnssTestDb db;
    Store(*db.project, Gps(5, At(10, 0)));
    Store(*db.project, Glonass(40, At(10, 0), -3));
    Store(*db.project, Glonass(41, At(10, 14, 21), 2));  // 99 s before 10:15: the 10:15 bin
    Store(*db.project, Gps(9, At(10, 20)));
    Store(*db.project, Gps(9, At(10, 21, 40), 1));  // 100 s later in the same bin: this one
    TQVX_EphemArray store(db.project.get(), db.param.get());
    ASSERT_TRUE(store.Load(At(9, 0), At(11, 0)));
    // Both records of satellite 9 count although only the later one is served from their common
    // bin.
    EXPECT_EQ(store.RecordCount(), 5);
    struct Case {
        gnss::models::GpsTime t;
        gnss::models::SatNumber sat;
        bool served;
    } cases[] = {
        {At(7, 59, 59), 5, false},  {At(8, 0), 5, true},        {At(12, 14, 59), 5, true},  {At(12, 15), 5, false},
        {At(9, 44, 59), 40, false}, {At(9, 45), 40, true},      {At(10, 29, 59), 40, true}, {At(10, 30), 40, false},
        {At(10, 44, 59), 41, true}, {At(9, 59, 59), 41, false},
    };
    for (const auto& c : cases) {
        store.SelectTime(c.t);
        EXPECT_EQ(store.EphemDataOf(c.sat) != nullptr, c.served) << int{c.sat} << " " << (c.t - kDay0) / kS;
        EXPECT_EQ(store.CurrentSatellites().test(c.sat), c.served);
    }
    store.SelectTime(At(10, 30));
    EXPECT_EQ(store.EphemOf(9).Data.Time, At(10, 21, 40));
    // Bit 4 comes from the Health of 1 in the later record; a healthy satellite shows 8 alone, as
    // the next test checks.
    EXPECT_EQ(store.SatFlags(9), 4 | 8);
    // Satellite 40 is no longer served at 10:30, yet its channel still leads to it, so this lookup
    // does not depend on the selected time.
    EXPECT_EQ(store.GlonassChannelSat(-3), 40);
    EXPECT_EQ(store.GlonassFrequency(41), 2);
    EXPECT_EQ(store.GlonassLeapSeconds(), 15);
    try {
        store.EphemOf(7);
        FAIL();
    } catch (const EEphemNotFound& e) {
        EXPECT_STREQ(e.what(), "Ephemeris not found for sv G07");
    }
    EXPECT_EQ(store.LastMissing, 7);
    // a time 900 s or more before the first bin selects nothing
    store.SelectTime(At(9, 0) - 7200 * kS - 900 * kS);
    EXPECT_TRUE(store.CurrentList().empty());
    TQVX_EphemArray copy(db.project.get(), db.param.get());
    copy.Assign(store);
    EXPECT_EQ(copy.RecordCount(), 5);
}

TEST(EphemerisStore, WindowAndStreamedEphemerides) {
    GnssTestDb db;
    Store(*db.project, Gps(5, At(10, 0)));
    Store(*db.project, Gps(5, At(10, 0) + 3 * 86400 * kS));  // inside start + 3 days + 2 h
    TQVX_EphemArray store(db.project.get(), db.param.get());
    store.Load(At(10, 0), At(9, 0));  // end before start: three days
    EXPECT_EQ(store.WindowEnd(), At(10, 0) + 259200 * kS);
    EXPECT_EQ(store.RecordCount(), 2);
    // a newly decoded ephemeris of a new satellite serves at once
    store.SelectTime(At(11, 0));
    TQVX_Ephem fresh(db.project.get(), nullptr);
    fresh.Data = Gps(12, At(11, 0));
    // No SelectTime follows, so Add itself has to update the current selection.
    store.Add(fresh);
    EXPECT_NE(store.EphemDataOf(12), nullptr);
    // a replacing record updates the health flag
    fresh.Data.Health = 1;
    store.Add(fresh);
    EXPECT_EQ(store.SatFlags(12), 4 | 8);
    fresh.Data.Health = 0;
    store.Add(fresh);
    EXPECT_EQ(store.SatFlags(12), 8);
    // Two loaded records plus satellite 12, whose later additions have the same time and replace
    // the first instead of piling up.
    EXPECT_EQ(store.RecordCount(), 3);
    // an empty window loads nothing and answers no satellite
    TQVX_EphemArray none(db.project.get(), db.param.get());
    // Load returns true even though it finds no records, so its result does not tell whether any
    // satellite is available.
    EXPECT_TRUE(none.Load(At(10, 0) + 30 * 86400 * kS, 0));
    EXPECT_THROW(none.EphemOf(5), EEphemNotFound);
}

// Time and satellite identify a row, so the second write of satellite 5 replaces the first. Were
// it added instead, the second Read would return satellite 5 again and not the GLONASS record.
// Read returns false while it delivers a row and true at the end.
TEST(EphemerisStore, NavigationRowsRoundTripAndReplace) {
    GnssTestDb db;
    gnss::models::EphemData g = Gps(5, At(10, 0));
    g.tgd = -1.5e-8;
    g.iodc = 321;
    Store(*db.project, g);
    g.af0 = 1.25e-4;  // a newer decoding of the same time and satellite
    Store(*db.project, g);
    gnss::models::EphemData r = Glonass(40, At(10, 0), -3);
    r.LeapSec = 15;
    Store(*db.project, r);
    TQVX_Ephem e(db.project.get(), nullptr);
    // A record that was never filled in is refused with false and not written.
    EXPECT_FALSE([&] {
        TQVX_Ephem z(db.project.get(), nullptr);
        return z.WriteRecord();
    }());
    e.SetRecordset(db.project->OpenRecordset("SELECT * FROM Navigations ORDER BY Svprn"), true);
    ASSERT_FALSE(e.Read());
    EXPECT_EQ(e.Data.af0, 1.25e-4);
    EXPECT_EQ(e.Data.roota, g.roota);
    EXPECT_EQ(e.Data.ecc, g.ecc);
    EXPECT_EQ(e.Data.toc, g.toc);
    EXPECT_EQ(e.Data.iodc, 321);
    EXPECT_EQ(e.Data.tgd, -1.5e-8);
    ASSERT_FALSE(e.Read());
    EXPECT_EQ(e.Data.pos[0], r.pos[0]);
    EXPECT_EQ(e.Data.acc[2], r.acc[2]);
    EXPECT_EQ(e.Data.freqNum, -3);
    EXPECT_EQ(e.Data.LeapSec, 15);
    EXPECT_EQ(e.Data.af2, 0);
    EXPECT_TRUE(e.Read());
    // a stored 0 takes the leap seconds at the record's time
    db.project->Execute("UPDATE Navigations SET LeapSec = 0 WHERE SatCode = 2");
    e.SetRecordset(db.project->OpenRecordset("SELECT * FROM Navigations WHERE SatCode = 2"), true);
    ASSERT_FALSE(e.Read());
    EXPECT_EQ(e.Data.LeapSec, 15);
}

}  // namespace

namespace {

// The satellite corrections valid 15 days into the window: the CODE P1-C1
// biases of November 2020 (RTKLIB's P1C12011.DCB, ns) and the IGS05
// antenna offsets (igs05.atx, m).
TEST(EphemerisStore, SatelliteCorrectionsAndTimeParameters) {
    GnssTestDb db;
    const gnss::models::GpsTime nov1 = EncodeGpsTime(2020, 11, 1, 0, 0, 0), dec1 = EncodeGpsTime(2020, 12, 1, 0, 0, 0);
    for (const auto& l : gnsstest::ReadLines("/usr/share/rtklib/P1C12011.DCB")) {
        // Keeps the lines with a G followed by a satellite number. The length test covers the bias
        // field, which ends at column 38.
        if (l.size() < 38 || l[0] != 'G' || !std::isdigit(static_cast<unsigned char>(l[1]))) continue;
        db.param->ExecuteBound(
            "INSERT INTO SatP1C1Bias (sv, vfrom, vuntil, offset) VALUES (?,?,?,?)",
            {static_cast<int>(gnsstest::Num(l, 1, 2)), dao::Currency{nov1}, dao::Currency{dec1}, gnsstest::Num(l, 26, 12)});
    }
    const auto pco = gnsstest::ReadAntexSatZ(gnsstest::TestData("antenna/igs05.atx"), nov1);
    for (const auto& [prn, z] : pco)
        db.param->ExecuteBound("INSERT INTO SatPhCentre (sv, vfrom, vuntil, X, Y, Z) VALUES (?,?,?,0,0,?)",
                               {prn, dao::Currency{nov1}, dao::Currency{dec1}, z});
    TQVX_TimeParams tp(db.project.get(), nullptr);
    tp.Data.Time = nov1 + 3 * 86400 * kS;
    tp.Data.Sys1 = 1;
    tp.Data.Sys2 = 9;
    tp.Data.A0 = 1e-9;
    tp.Write();
    // 20 days are 1728000 s, so this record is too far from the window, while the one 3 days in is
    // 259200 s away and is found.
    tp.Data.Time = nov1 - 20 * 86400 * kS;  // beyond 1000000 s
    tp.Data.Sys1 = 3;
    tp.Write();
    TQVX_EphemArray store(db.project.get(), db.param.get());
    store.Load(nov1, nov1 + 86400 * kS);
    EXPECT_DOUBLE_EQ(store.SatP1C1Bias(1), 1.496);
    EXPECT_DOUBLE_EQ(store.SatP1C1Bias(22), -2.701);
    ASSERT_TRUE(pco.count(5));
    EXPECT_DOUBLE_EQ(store.SatPhaseCentreZ(5), pco.at(5));
    TimeParamsData gps, gal;
    store.TimeParamsOf(1, gps);
    store.TimeParamsOf(3, gal);
    EXPECT_EQ(gps.A0, 1e-9);
    // A system without a usable record is recognised by a Time of 0.
    EXPECT_EQ(gal.Time, 0);
    // outside the validity interval nothing applies
    store.Load(dec1 + 30 * 86400 * kS, 0);
    // The second Load must also drop the corrections of the first, so the bias goes from 1.496
    // back to 0.
    EXPECT_EQ(store.SatP1C1Bias(1), 0.0);
}

}  // namespace
