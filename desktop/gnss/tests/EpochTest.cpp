/*
 * Epochs are filled slot by slot, saved through the Writer helper and checked by reading them back
 * through the join or by querying the tables directly. Other cases stay in memory and check unit
 * conversion, phase normalisation, antenna corrections and GLONASS channels on the slots
 * themselves. Every test builds its own GnssTestDb, so no rows carry over from one to the next.
 * Slots hold phases in metres and angles in radians, while SetObs and GetObs exchange phases in
 * cycles. Writing needs a fixed order: transaction, PrepareForWrite, saves, EndWrite, commit.
 */
#include "gnss/Epoch.h"

#include "core/Exceptions.h"
#include "gnss/PhaseTables.h"

#include "GnssTestDb.h"
#include "mztest/GnssTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace qvx;

namespace {

constexpr double kDeg = M_PI / 180.0;
// GPS week 1590 plus 345600 s, which is 4 × 86400, so midnight at the start of the fifth day of
// that week.
const gnss::models::GpsTime kT0 = gnss::models::WeekSecondsToGpsTime(1590, 345600);

// Writes an item straight into the slot, past SetObs, so no cycles are converted and a phase must
// be given in metres. Item numbers start at 1: item 10 lands in Items[9], but its presence bit is
// bit 10, not bit 9. An item whose bit is missing from Present does not count as observed, so both
// must be set together.
void SetItem(ObsSlotRecord& s, int item, double value, uint8_t quality = 0) {
    s.Items[item - 1].value = value;
    s.Items[item - 1].quality = quality;
    s.Present |= 1u << item;
}

// Returns the first value of any query as an integer, not just a Count(*). NULL comes back as 0,
// so an expected 0 does not tell a stored zero from a NULL.
int64_t Count(TXNV_Database& db, const std::string& sql) {
    dao::Variant v;
    db.QueryValueBound(sql, {}, 0, v);
    return v.IsNull() ? 0 : v.AsInt64();
}

// Saves epochs inside one transaction, as the readers do.
struct Writer {
    // The transaction opens before the write is prepared, and the destructor undoes the two in
    // reverse. The GnssTestDb is held by reference and must outlive the Writer, so it is declared
    // first in the tests.
    explicit Writer(GnssTestDb& db) : epoch(db.project.get(), db.param.get(), true), db_(db) {
        db.project->BeginTrans();
        epoch.PrepareForWrite();
    }
    // Runs before the epoch member is destroyed. It commits on every way out of the scope,
    // including a failed ASSERT, so whatever was saved up to then stays in the database.
    ~Writer() {
        epoch.EndWrite();
        db_.project->CommitTrans();
    }
    TQVX_Epoch epoch;
    GnssTestDb& db_;
};

}  // namespace

TEST(Epoch, ThreeGpsSlotsRoundTripThroughTheJoin) {
    GnssTestDb db;
    const double code[3] = {21234567.891, 22345678.912, 23456789.123};
    {
        Writer w(db);
        TQVX_Epoch& e = w.epoch;
        e.RecID = 7;
        e.FileID = 3;
        e.GPSTime = kT0 + 1234;  // a tenth of a millisecond resolution
        e.Solution.X = 2817032.1;
        e.Solution.Y = 2046694.2;
        e.Solution.Z = 5325983.3;
        e.Solution.TOffset = 12.5;
        e.Solution.clcType = 1;
        const gnss::models::SatNumber sats[3] = {3, 7, 12};
        for (int i = 0; i < 3; ++i) {
            ObsSlotRecord& s = e.Slot(e.AddSlot(sats[i]));
            SetItem(s, 1, code[i], 45);
            SetItem(s, 2, code[i] + 12.3456789);   // L1 phase, metres
            SetItem(s, 10, code[i] + 3.21, 40);    // P2
            SetItem(s, 11, code[i] + 15.4321987);  // L2 phase
            // Gives 20 degrees, unknown and 40 degrees for the three satellites; NaN is the
            // in-memory mark for an unknown elevation.
            s.Elevation = i == 1 ? NAN : (20 + 10 * i) * kDeg;
            s.Azimuth = i == 2 ? 359 * kDeg : 100 * kDeg;
        }
        ASSERT_TRUE(e.Save());
    }
    // An unknown elevation is stored as 255, a value no real elevation in degrees can take.
    EXPECT_EQ(Count(*db.project, "SELECT Elevation FROM SatHeader WHERE SatNum = 7"), 255);
    // Azimuths are stored in steps of two degrees: 359 / 2 = 179.5 is rounded to 180, which is why
    // the same satellite reads back below as 360 degrees and not 359.
    EXPECT_EQ(Count(*db.project, "SELECT Azimuth FROM SatHeader WHERE SatNum = 12"), 180);

    TQVX_Epoch r(db.project.get(), db.param.get(), true);
    r.SetRecordset(db.project->OpenRecordset(r.BuildSelectSql(7)), true);
    // Read returns true when the rows have run out, so false means that an epoch was loaded.
    ASSERT_FALSE(r.Read());
    EXPECT_EQ(r.GPSTime, kT0 + 1234);
    EXPECT_EQ(r.FileID, 3);
    EXPECT_EQ(r.NumSat, 3);
    EXPECT_DOUBLE_EQ(r.Solution.Z, 5325983.3);
    EXPECT_DOUBLE_EQ(r.Solution.TOffset, 12.5);
    ASSERT_EQ(r.SlotCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const ObsSlotRecord& s = r.Slot(i);
        // Codes may come back up to half a centimetre off, yet the phases below must agree to 1e-5
        // m. That works only if the stored phase difference refers to the code as it reads back;
        // taken from the unrounded code, it would carry the code's rounding error into the phase.
        EXPECT_NEAR(s.Items[0].value, code[i], 0.005 + 1e-9);
        EXPECT_NEAR(s.Items[9].value, code[i] + 3.21, 0.005 + 1e-9);
        EXPECT_NEAR(s.Items[1].value, code[i] + 12.3456789, 1e-5);  // a float difference to the reference code
        EXPECT_NEAR(s.Items[10].value, code[i] + 15.4321987, 1e-5);
        EXPECT_EQ(s.Items[0].quality, 45);
        EXPECT_EQ(s.System, 1);
    }
    EXPECT_TRUE(std::isnan(r.Slot(1).Elevation));
    EXPECT_NEAR(r.Slot(0).Elevation, 20 * kDeg, 1e-12);
    EXPECT_NEAR(r.Slot(2).Azimuth, 360 * kDeg, 1e-12);
    // The query orders rows by SatNum, so satellites 3, 7 and 12 fill slots 0, 1 and 2; a
    // satellite that is not in the epoch gives -1.
    EXPECT_EQ(r.SlotOfSat(12), 2);
    EXPECT_EQ(r.SlotOfSat(4), -1);
    EXPECT_TRUE(r.SeenSatellites().test(7));
    EXPECT_TRUE(r.Read());
}

TEST(Epoch, JoinGroupsRowsByEpochAndTrustsTheRows) {
    GnssTestDb db;
    {
        Writer w(db);
        TQVX_Epoch& e = w.epoch;
        e.RecID = 1;
        for (int k = 0; k < 2; ++k) {
            e.ClearSlots();
            e.GPSTime = kT0 + k * gnss::models::kTicksPerSecond;
            // Five satellites in the first epoch and seven in the second, so a reader that split
            // the twelve joined rows at the wrong place would show it in the counts.
            for (int i = 0; i < 5 + 2 * k; ++i)
                SetItem(e.Slot(e.AddSlot(static_cast<gnss::models::SatNumber>(i + 1))), 1, 2e7 + i);
            ASSERT_TRUE(e.Save());
        }
        // An epoch without anything to pack leaves no row behind.
        e.ClearSlots();
        e.GPSTime = kT0 + 5 * gnss::models::kTicksPerSecond;
        e.AddSlot(0);
        SetItem(e.Slot(e.AddSlot(9)), 2, 1e6);  // phase only: nothing to pack
        EXPECT_FALSE(e.Save());
        // Nor does one whose SatHeader rows the key refuses (a satellite twice).
        e.ClearSlots();
        e.GPSTime = kT0 + 6 * gnss::models::kTicksPerSecond;
        SetItem(e.Slot(e.AddSlot(4)), 1, 2e7);
        SetItem(e.Slot(e.AddSlot(4)), 1, 2e7 + 1);
        EXPECT_THROW(e.Save(), std::exception);
    }
    // Both refused saves must leave nothing in Epochs, although they ran in the same transaction
    // as the two good ones and that transaction was committed.
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM Epochs"), 2);
    // Makes the stored count wrong for both epochs. Read must then take NumSat from the rows it
    // finds, 5 and 7, not from this column.
    db.project->Execute("UPDATE Epochs SET NumSat = 3");

    TQVX_Epoch r(db.project.get(), db.param.get(), true);
    r.SetRecordset(db.project->OpenRecordset(r.BuildSelectSql(1)), true);
    ASSERT_FALSE(r.Read());
    EXPECT_EQ(r.SlotCount(), 5);
    EXPECT_EQ(r.NumSat, 5);
    ASSERT_FALSE(r.Read());
    EXPECT_EQ(r.SlotCount(), 7);
    EXPECT_TRUE(r.Read());

    // The exclusion acts in the SQL text, so it takes effect only when the query is built again.
    // The first epoch holds satellites 1 to 5; without 2 and 4 three slots remain.
    r.ExcludedSatellites.set(2);
    r.ExcludedSatellites.set(4);
    EXPECT_EQ(r.BuildSelectSql(1),
              "SELECT e.*, s.* FROM Epochs AS e INNER JOIN SatHeader AS s ON e.EpochID = s.EpochID WHERE (e.RecID=1) "
              "AND (s.SatNum NOT IN (2,4)) ORDER BY e.GPSTime,e.EpochID,s.SatNum;");
    r.SetRecordset(db.project->OpenRecordset(r.BuildSelectSql(1)), true);
    ASSERT_FALSE(r.Read());
    EXPECT_EQ(r.SlotCount(), 3);
}

TEST(Epoch, ElevationsBelowTheHorizonStayElevations) {
    GnssTestDb db;
    {
        Writer w(db);
        TQVX_Epoch& e = w.epoch;
        e.RecID = 1;
        // Negative elevations must be stored as 0 and not turn into the unknown mark 255. The
        // other two check rounding to whole degrees: 0.4 gives 0 and 89.6 gives 90.
        for (double el : {-1.0, -5.0, 0.4, 89.6}) {
            // SlotCount is read before the slot is added, so the satellites are numbered 1 to 4 in
            // the order of the list, which is also the order of the query below.
            ObsSlotRecord& s = e.Slot(e.AddSlot(static_cast<gnss::models::SatNumber>(e.SlotCount() + 1)));
            SetItem(s, 1, 2e7);
            s.Elevation = el * kDeg;
        }
        ASSERT_TRUE(e.Save());
    }
    auto rs = db.project->OpenRecordset("SELECT Elevation FROM SatHeader ORDER BY SatNum");
    for (int expected : {0, 0, 0, 90}) {
        ASSERT_FALSE(rs->Eof());
        EXPECT_EQ(rs->GetInteger("Elevation"), expected);
        rs->MoveNext();
    }
}

TEST(Epoch, PhaseKeepsWithinOneHundredMetresOfCode) {
    GnssTestDb db;
    Writer w(db);
    TQVX_Epoch& e = w.epoch;
    e.RecID = 1;
    const double lambda = gnss::kSpeedOfLight / 1575420000.0;
    double firstOffset = 0;
    for (int k = 0; k < 2; ++k) {
        e.ClearSlots();
        e.GPSTime = kT0 + k * gnss::models::kTicksPerSecond;
        ObsSlotRecord& s = e.Slot(e.AddSlot(5));
        SetItem(s, 1, 2e7 + 100 * k);
        // The phase starts about 19 million metres away from the code. Both grow by 100 m in the
        // second epoch, so their difference, and with it the shift that is needed, does not
        // change.
        SetItem(s, 2, 1e6 + 100 * k + 0.37);
        ASSERT_TRUE(e.Save());
        // Save shifts the phase in the slot itself, so the shifted value can be read here without
        // going through the database.
        const double phase = e.Slot(0).Items[1].value;
        EXPECT_LT(std::fabs(phase - (2e7 + 100 * k)), 100.0);
        const double offset = e.PhaseState(5, 1).Offset;
        // The shift must be a whole number of wavelengths, or the fractional phase would be lost.
        // Subtracting the rounded fraction accepts a remainder just above zero as well as one just
        // below a full wavelength: 0.9999999 - 1 is also close to 0.
        EXPECT_NEAR(std::fmod(std::fabs(offset), lambda) / lambda - std::round(std::fmod(std::fabs(offset), lambda) / lambda), 0,
                    1e-6);
        if (k == 0)
            firstOffset = offset;
        else
            EXPECT_EQ(offset, firstOffset);  // the same shift while the track stays within 100 m
    }
}

TEST(Epoch, PhaseTablesBelongToTheirOwner) {
    // Table rows as the receiver firmware defines them: GPS band 5 and the
    // Galileo row differ between firmware below 3.7.0 and later.
    const TQVX_PhaseTables oldFw(30600), newFw(30700);
    struct Case {
        int system, band;
        double before, after;
    } cases[] = {
        {1, 2, -0.25, -0.25}, {1, 3, 0.25, 0.25}, {1, 5, 0, 0.25}, {1, 6, -0.25, -0.25}, {2, 5, 0, 0.25}, {3, 1, 0, 0.5},
        {3, 2, 0, 0.25},      {7, 6, 0.25, 0.25}, {7, 3, 0, 0.25}, {8, 5, 0, 0.25},      {4, 1, 0, 0},    {9, 1, 0, 0},
    };
    // Shifts are in cycles and compared exactly, which quarters and halves allow because they have
    // exact binary forms.
    for (const auto& c : cases) {
        EXPECT_EQ(oldFw.QuarterCycleShift(c.system, c.band), c.before) << c.system << " " << c.band;
        EXPECT_EQ(newFw.QuarterCycleShift(c.system, c.band), c.after) << c.system << " " << c.band;
    }
    EXPECT_FALSE(oldFw.NewWavelengthVariant());
    EXPECT_TRUE(TQVX_PhaseTables(30700).NewWavelengthVariant());

    // Two epochs of two readers: each normalises with its own table, in any order.
    GnssTestDb db;
    // Builds a new epoch for a firmware version, selects its table before normalising, and returns
    // the phase in metres that NormalisePhase leaves in the slot.
    auto normalised = [&](int32_t firmware) {
        TQVX_Epoch e(db.project.get(), db.param.get(), true);
        e.ApplyPhaseBias = true;
        e.PhaseTables.SelectForFirmware(firmware);
        ObsSlotRecord& s = e.Slot(e.AddSlot(80));  // Galileo
        SetItem(s, 1, 2e7);
        SetItem(s, 2, 2e7 + 1.0);
        TQVX_ObsSlot& slot = e.GetSlot(0);
        slot.NormalisePhase();
        return s.Items[1].value;
    };
    // The old firmware runs again after the new one: were the table shared between epochs, a2
    // would take over the shift of b1 and differ from a1. For system 3, band 1 the table goes from
    // 0 to 0.5 cycle, so the two firmwares differ by half an L1 wavelength, about 0.095 m.
    const double a1 = normalised(30600), b1 = normalised(30700), a2 = normalised(30600);
    EXPECT_EQ(a1, a2);
    EXPECT_NEAR(b1 - a1, 0.5 * gnss::kSpeedOfLight / 1575420000.0, 1e-6);
}

TEST(Epoch, ObservationAccess) {
    GnssTestDb db;
    TQVX_Epoch e(db.project.get(), db.param.get(), true);
    // GetSlot checks its index against the slots in use: 0 fails on an empty epoch, and 1 fails
    // once slot 0 is the only one.
    EXPECT_THROW(e.GetSlot(0), ExceptionQVX);
    const int i = e.AddSlot(3);
    EXPECT_THROW(e.GetSlot(1), ExceptionQVX);
    const double lambda1 = gnss::kSpeedOfLight / 1575420000.0;
    EXPECT_EQ(e.SetObs(i, 2, 3, {1000.5, 0, 7}), 1);  // cycles in, metres kept
    EXPECT_NEAR(e.Slot(i).Items[1].value, 1000.5 * lambda1, 1e-9);
    EXPECT_EQ(e.Slot(i).Items[0].quality, 42);  // strength 7 becomes quality 42 on the code item
    // A zero value counts as no observation: SetObs stores nothing and returns 0.
    EXPECT_EQ(e.SetObs(i, 1, 3, {0, 0, 0}), 0);
    EXPECT_EQ(e.SetObs(i, 1, 3, {2.1e7, 0, 0}), 1);
    // Signal strengths have item numbers of their own but end up rounded in the quality of the
    // band's code item: item 23 goes to item 13, where 44.4 becomes 44.
    EXPECT_EQ(e.SetObs(i, 23, 3, {44.4, 0, 0}), 1);  // band-5 signal strength
    EXPECT_EQ(e.Slot(i).Items[12].quality, 44);
    EXPECT_EQ(e.SetObs(i, 20, 2, {39.6, 0, 0}), 1);  // band 2 in old formats also sets item 1
    EXPECT_EQ(e.Slot(i).Items[0].quality, 40);
    ObsValue v;
    e.GetObs(i, 2, v);
    EXPECT_NEAR(v.Value, 1000.5, 1e-9);
    EXPECT_EQ(v.Strength, 7);  // the digit the phase was read with
    // Reading the phase again without a strength digit drops the 7 from before, so GetObs falls
    // back on the quality, which the strength item above has set to 40.
    EXPECT_EQ(e.SetObs(i, 2, 3, {1000.5, 4, 0}), 1);
    e.GetObs(i, 2, v);
    EXPECT_EQ(v.Strength, 6);    // none read: 40 div 6
    EXPECT_EQ(v.LossOfLock, 4);  // anti-spoofing kept
    e.GetObs(i, 19, v);
    EXPECT_NEAR(v.Value, 39.6, 1e-5);  // the strength as it arrived, its whole quality 40
    e.GetObs(i, 5, v);
    EXPECT_EQ(v.Value, 0);

    // Beidou B2 items move to band 4.
    const int c = e.AddSlot(215);
    SetItem(e.Slot(c), 13, 2.5e7, 33);
    // The item moves from 13 to 10 and its presence bit moves with it; a bit 13 left set would
    // fail the exact comparison below.
    e.MoveBeidouB2Items();
    // copies of the packed fields, which give no aligned reference
    EXPECT_EQ(uint32_t{e.Slot(c).Present}, 1u << 10);
    EXPECT_EQ(double{e.Slot(c).Items[9].value}, 2.5e7);
}

TEST(Epoch, FillCaFromPAndSatelliteArcs) {
    GnssTestDb db;
    {
        Writer w(db);
        TQVX_Epoch& e = w.epoch;
        e.RecID = 2;
        e.FileID = 9;
        // Arcs are kept in whole degrees: 10.2 and 10.4 both count as 10 and share one arc, while
        // 11.0 starts a new one.
        const double els[3] = {10.2, 10.4, 11.0};
        for (int k = 0; k < 3; ++k) {
            e.ClearSlots();
            e.GPSTime = kT0 + k * 30 * gnss::models::kTicksPerSecond;
            ObsSlotRecord& s = e.Slot(e.AddSlot(4));
            SetItem(s, 4, 2e7, 40);
            SetItem(s, 5, 2e7 + 1.0);  // band-2 phase only
            s.Elevation = els[k] * kDeg;
            // Satellite 6 is missing from the third epoch, so its arc is closed by absence rather
            // than by a change of elevation.
            if (k < 2) {
                ObsSlotRecord& t = e.Slot(e.AddSlot(6));
                SetItem(t, 1, 2.1e7);
                t.Elevation = 30 * kDeg;
            }
            ASSERT_TRUE(e.Save());
        }
        // Arcs still open are written only here, so the flush has to come before the Writer ends
        // the write.
        e.FlushNewSatellites();
    }
    // Satellite 4: 10 degrees over [0, 60 s), 11 from 60 s until the flush;
    // satellite 6: 30 degrees until it was no longer seen at 60 s.
    auto rs = db.project->OpenRecordset("SELECT * FROM SatArray ORDER BY SatNum, GPSTimeBeg");
    struct Row {
        int sat;
        // Seconds after kT0. An arc ends at the epoch that shows the change, not at the last one
        // that still matched: satellite 6 was last seen at 30 s but its arc ends at 60 s. The 11
        // degree arc begins and ends at the last epoch and has zero length.
        int64_t beg, end;
        int el;
    } rows[] = {{4, 0, 60, 10}, {4, 60, 60, 11}, {6, 0, 60, 30}};
    for (const auto& row : rows) {
        ASSERT_FALSE(rs->Eof());
        EXPECT_EQ(rs->GetInteger("SatNum"), row.sat);
        EXPECT_EQ(rs->GetInt64("GPSTimeBeg"), kT0 + row.beg * gnss::models::kTicksPerSecond);
        EXPECT_EQ(rs->GetInt64("GPSTimeEnd"), kT0 + row.end * gnss::models::kTicksPerSecond);
        EXPECT_EQ(rs->GetInteger("El"), row.el);
        EXPECT_EQ(rs->GetInteger("FileId"), 9);
        rs->MoveNext();
    }
    EXPECT_TRUE(rs->Eof());
    {
        // Satellites without elevation make no arcs, not even when the file ends.
        Writer w2(db);
        TQVX_Epoch& e = w2.epoch;
        e.RecID = 3;
        e.FileID = 10;
        e.GPSTime = kT0;
        SetItem(e.Slot(e.AddSlot(8)), 1, 2e7);
        ASSERT_TRUE(e.Save());
        e.FlushNewSatellites();
    }
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM SatArray WHERE FileId = 10"), 0);

    TQVX_Epoch r(db.project.get(), db.param.get(), true);
    // Set before Read, which fills item 1 from item 4 and item 2 from item 5 as the slots are
    // loaded.
    r.SetFillCaFromP(true);
    r.SetRecordset(db.project->OpenRecordset(r.BuildSelectSql(2)), true);
    ASSERT_FALSE(r.Read());
    const ObsSlotRecord& s = r.Slot(0);
    EXPECT_TRUE(s.Present & (1u << 2));
    // The phase taken over is moved by a quarter of an L1 cycle, about 0.048 m, so 2e7 + 1 becomes
    // roughly 2e7 + 0.952.
    EXPECT_NEAR(s.Items[1].value, 2e7 + 1.0 - 0.25 * gnss::kSpeedOfLight / 1575420000.0, 1e-5);
    EXPECT_EQ(s.Items[0].quality, 40);  // item 1 takes item 4's quality
}

TEST(Epoch, PhaseCentreCorrectionsAndResultRows) {
    GnssTestDb db;
    // A catalogue antenna with an up offset of 10 cm and a 2 mm variation at zenith 0.
    TQVX_Antenna cat(db.param.get());
    cat.CalibrType = 1;
    cat.ID = "PCV_ANT";
    for (int f = 0; f < 2; ++f) {
        TAntennaCalibration& c = cat.Calibration(1, f);
        c.up = 0.1;
        // A zenith grid from 0 to 90 degrees in steps of 90 has two nodes, so noazi needs exactly
        // two values: 2 mm straight up and 0 at the horizon.
        c.zen1 = 0, c.zen2 = 90, c.dzen = 90, c.nzen = 2;
        c.noazi = {0.002, 0.0};
    }
    // The antenna must be in the catalogue before SetAntennaFromRecordset, which reaches it
    // through the type name stored in the Recordset row.
    cat.Save();
    db.project->ExecuteBound("INSERT INTO Recordset (RecID, Name, AntennaType, AntennaHeight) VALUES (4, 'r', ?, 1.2)",
                             {std::string("PCV_ANT")});

    Writer w(db);
    TQVX_Epoch& e = w.epoch;
    e.SetAntennaFromRecordset(4);
    ASSERT_TRUE(e.ApplyPcv());
    ASSERT_NE(e.Antenna(), nullptr);
    EXPECT_DOUBLE_EQ(e.Antenna()->Height, 1.2);
    const int i = e.AddSlot(3);
    ObsSlotRecord& s = e.Slot(i);
    SetItem(s, 1, 2e7);
    SetItem(s, 2, 2e7 + 5);
    s.Elevation = M_PI / 2;
    s.Azimuth = 0;
    TQVX_ObsSlot& slot = e.GetSlot(i);
    EXPECT_NEAR(slot.ValueWithPcv(2), 2e7 + 5 + 0.1 + 0.002, 1e-9);  // straight up: offset plus variation
    EXPECT_EQ(slot.ValueWithPcv(1), 2e7);                            // code is not corrected
    // Here the variation is subtracted from the offset, giving 0.098 m, while ValueWithPcv above
    // adds 0.102 m in total; the two results are not interchangeable.
    EXPECT_NEAR(e.PhaseCentreCorrection(2, 1, 0, M_PI / 2), 0.1 - 0.002, 1e-12);

    // No Recordset row has this number, and the antenna set before must not stay in force.
    e.SetAntennaFromRecordset(99);
    EXPECT_FALSE(e.ApplyPcv());

    e.RecID = 4;
    e.GPSTime = kT0;
    e.Coordinates.clcType = 2;
    e.Coordinates.X = 1;
    // NaN has no place in a column; the check below accepts NULL or 0 for it.
    e.Coordinates.hdop = NAN;
    e.Velocity.Type = 1;
    e.Velocity.vz = 0.25;
    e.Rotation.Valid = true;
    e.Rotation.q12 = 0.5f;
    ASSERT_TRUE(e.Save());
    // The Writer is still open, so these queries read the rows inside its uncommitted transaction.
    // 0.25 and 0.5 have exact binary forms, which makes the equality tests in the SQL reliable.
    EXPECT_EQ(Count(*db.project, "SELECT clcType FROM Coordinates"), 2);
    EXPECT_EQ(Count(*db.project, "SELECT hdop FROM Coordinates"), 0);
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM Velocities WHERE Z = 0.25"), 1);
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM RotationMatrix WHERE q12 = 0.5"), 1);
}

TEST(Epoch, GlonassWavelengthFollowsTheEphemerisChannel) {
    GnssTestDb db;
    const auto nav = gnsstest::ReadRinex2Nav(gnsstest::TestData("rinex/brdc0910.09g"), 2, 15);
    ASSERT_FALSE(nav.empty());
    TQVX_Ephem writer(db.project.get(), db.param.get());
    writer.PrepareForWrite();
    for (const auto& e : nav) {
        writer.Data = e;
        writer.WriteRecord();
    }
    writer.EndWrite();
    const gnss::models::EphemData& first = nav.front();
    TQVX_Epoch e(db.project.get(), db.param.get(), true);
    ASSERT_NE(e.Ephemerides(), nullptr);
    // Load brings in the ephemerides of a time span, and SelectTime then picks those valid at one
    // instant; the channel is looked up among the selected ones.
    e.Ephemerides()->Load(first.Time, first.Time + 3600 * gnss::models::kTicksPerSecond);
    e.Ephemerides()->SelectTime(first.Time);
    const int i = e.AddSlot(first.Svprn);
    e.Slot(i).GlonassK = 99;  // a wrong channel from the reader loses against the ephemeris
    // Channels are 562.5 kHz apart on L1: channel 1, for example, lies at 1602.5625 MHz.
    const double f = 1602000000.0 + first.freqNum * 562500.0;
    EXPECT_NEAR(e.ItemWavelength(i, 2), gnss::kSpeedOfLight / f, 1e-15);
    EXPECT_NEAR(e.GetSlot(i).ItemWavelengthOrOne(2), gnss::kSpeedOfLight / f, 1e-15);
}

// A GLONASS phase read in cycles comes back as the same cycles whatever the
// project knows of the satellite's channel when it is stored and when it is
// read again: an import fixes the channel at the satellite's first phase (the
// ephemeris's where one is loaded, else the slot's own) and a writer given
// that channel converts back by it, while the carrier follows the ephemeris.
TEST(Epoch, GlonassPhaseComesBackInTheCyclesSetWhateverChannelIsKnownLater) {
    GnssTestDb db;
    auto nav = gnsstest::ReadRinex2Nav(gnsstest::TestData("rinex/brdc0910.09g"), 2, 15);
    // The second case stores its phase with channel 0. An ephemeris that also had channel 0 would
    // make both cases the same and hide a mix-up, so those records are removed.
    std::erase_if(nav, [](const gnss::models::EphemData& d) { return d.freqNum == 0; });
    ASSERT_FALSE(nav.empty());
    TQVX_Ephem writer(db.project.get(), db.param.get());
    writer.PrepareForWrite();
    for (const auto& d : nav) {
        writer.Data = d;
        writer.WriteRecord();
    }
    writer.EndWrite();
    const gnss::models::EphemData& eph = nav.front();
    const auto loadNavigation = [&eph](TQVX_Epoch& e) {
        e.Ephemerides()->Load(eph.Time, eph.Time + 3600 * gnss::models::kTicksPerSecond);
        e.Ephemerides()->SelectTime(eph.Time);
    };
    constexpr double kCycles = 103210031.737;  // R01's L1 of ESBC00DNK at 2020-06-25 00:00
    const struct {
        const char* what;
        bool navigationFirst;
        int storedWith;
    } cases[] = {{"navigation before the phase", true, eph.freqNum}, {"navigation after the phase", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TQVX_Epoch in(db.project.get(), db.param.get(), true);
        // Has to be set before the first SetObs, because the channel is fixed when the satellite's
        // first phase arrives.
        in.FixPhaseChannels = true;
        if (c.navigationFirst) loadNavigation(in);
        const int i = in.AddSlot(eph.Svprn);
        in.Slot(i).System = 2;
        ObsValue v;
        v.Value = kCycles;
        ASSERT_EQ(in.SetObs(i, 2, 5, v), 1);
        const std::map<gnss::models::SatNumber, int> kept{{eph.Svprn, c.storedWith}};
        EXPECT_EQ(in.PhaseChannels(), kept);
        // In the second case the true channel becomes known only after the phase was turned into
        // metres with channel 0. The conversion back must still use 0: a channel off by one would
        // miss by about 36 thousand cycles.
        if (!c.navigationFirst) loadNavigation(in);
        ObsValue back;
        in.GetObs(i, 2, back);
        EXPECT_NEAR(back.Value, kCycles, 1e-6);

        // a writer's epoch: the stored metres, the kept channel, the navigation loaded
        TQVX_Epoch out(db.project.get(), db.param.get(), true);
        loadNavigation(out);
        const int j = out.AddSlot(eph.Svprn);
        out.Slot(j).System = 2;
        out.Slot(j).Items[1] = in.Slot(i).Items[1];
        out.Slot(j).Present = in.Slot(i).Present;
        // The stored metres do not tell which channel they were made with, so the map has to
        // travel with them; otherwise the loaded ephemeris would decide the wavelength.
        out.SetPhaseChannels(in.PhaseChannels());
        out.GetObs(j, 2, back);
        EXPECT_NEAR(back.Value, kCycles, 1e-6);
        // The kept channel serves only the conversion between metres and cycles. The channel and
        // carrier reported for the satellite follow the ephemeris, even where the phase was stored
        // with 0.
        EXPECT_EQ(out.GlonassChannel(out.Slot(j)), eph.freqNum);
        EXPECT_NEAR(out.ItemFrequency(j, 2), 1602000000.0 + eph.freqNum * 562500.0, 1e-3);  // GLONASS ICD: 1602 MHz + k 562.5 kHz
    }
}
