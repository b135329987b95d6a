/*
 * Checks the satellite list in memory, in its stored byte form and as filled from database rows.
 * Small helpers build intervals and satellites in clock ticks. The first tests serialise lists,
 * damage the bytes and pass them through a recordset field; the next work on single satellites,
 * whose intervals merge, split and take flags as they are added or cut. The later tests fill lists
 * from arc rows and almanacs, with navigation flags coming from a test double or from ephemerides
 * written to the project first. Each database test opens its own project, so rows do not carry
 * over between them.
 */
#include "gnss/SatArray.h"

#include "GnssTestDb.h"
#include "mztest/GnssTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace qvx;

namespace {

constexpr gnss::models::GpsTime S = gnss::models::kTicksPerSecond;

// Times are in ticks, so callers multiply seconds by S; a bare 10 is ten ticks, not ten seconds.
SatInterval Iv(gnss::models::GpsTime b, gnss::models::GpsTime e, uint8_t el, uint8_t flags = 0) {
    SatInterval i;
    i.Begin = b;
    i.End = e;
    i.Elevation = el;
    i.Flags = flags;
    return i;
}

// The list takes ownership through Add, so intervals and cut times must be set before the pointer
// is moved in; afterwards the satellite is reached only through Items.
std::unique_ptr<TQVX_SatNew> Sat(int number, uint8_t flags = 0) {
    auto s = std::make_unique<TQVX_SatNew>();
    s->Number = number;
    s->Flags = flags;
    return s;
}

}  // namespace

TEST(SatArray, StoredFormSizesAndMagic) {
    TQVX_SatArrayNew list;
    auto a = Sat(5, sfNavigation);
    a->AddInterval(Iv(100 * S, 200 * S, 30));
    a->AddInterval(Iv(300 * S, 400 * S, 40));
    auto b = Sat(40);
    b->AddInterval(Iv(0, 50 * S, 10));
    b->SetCutTime(2, 60 * S);  // after its interval: no split
    list.Add(std::move(a));
    list.Add(std::move(b));
    const auto bytes = list.ToBytes();
    // An 8-byte header, 41 bytes for each satellite and 24 for each interval: 8 + 82 + 72 = 162. A
    // split at the cut time would have added another 24.
    ASSERT_EQ(bytes.size(), 8u + 2 * 41 + 3 * 24);
    int32_t magic, count;
    std::memcpy(&magic, bytes.data(), 4);
    std::memcpy(&count, bytes.data() + 4, 4);
    EXPECT_EQ(magic, 48043);
    EXPECT_EQ(count, 2);

    TQVX_SatArrayNew back;
    ASSERT_TRUE(back.FromBytes(bytes));
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Items(0).Number, 5);
    EXPECT_EQ(back.Items(0).Flags, sfNavigation);
    ASSERT_EQ(back.Items(0).IntervalCount(), 2);
    EXPECT_EQ(back.Items(0).GetInterval(1).End, 400 * S);
    EXPECT_EQ(back.Items(0).GetInterval(1).Elevation, 40);
    EXPECT_EQ(back.Items(1).GetCutTime(2), 60 * S);
    // Writing the reread list again must give identical bytes, which also covers the fields not
    // compared one by one above.
    EXPECT_EQ(back.ToBytes(), bytes);

    TQVX_SatArrayNew empty;
    EXPECT_EQ(empty.ToBytes().size(), 8u);
    TQVX_SatArrayNew one;
    one.Add(Sat(3));
    EXPECT_EQ(one.ToBytes().size(), 8u + 41);
}

TEST(SatArray, DamagedOrForeignValuesReadEmpty) {
    TQVX_SatArrayNew list;
    auto a = Sat(5);
    a->AddInterval(Iv(0, 10, 1));
    list.Add(std::move(a));
    const auto good = list.ToBytes();

    // The magic is little-endian: AA BB reads as 0xBBAA = 48042, one below the accepted 48043.
    std::vector<uint8_t> older = {0xAA, 0xBB, 0, 0, 0, 0, 0, 0};  // magic 48042
    TQVX_SatArrayNew r;
    EXPECT_FALSE(r.FromBytes(older));
    EXPECT_EQ(r.Count(), 0);

    auto cut = good;
    cut.resize(cut.size() - 1);  // the last interval ends early
    EXPECT_FALSE(r.FromBytes(cut));
    EXPECT_EQ(r.Count(), 0);

    auto huge = good;
    const int32_t many = 0x7FFFFFFF;
    // The interval count fills the last 4 bytes of the 41-byte satellite record (37 + 4), which
    // itself follows the 8-byte header. At 24 bytes each, this many intervals would need about 51
    // GB, so the count must be held against the bytes present before anything is allocated or
    // read.
    std::memcpy(huge.data() + 8 + 37, &many, 4);  // interval count
    EXPECT_FALSE(r.FromBytes(huge));
    std::memcpy(huge.data() + 4, &many, 4);  // satellite count
    EXPECT_FALSE(r.FromBytes(huge));

    auto longer = good;
    longer.push_back(0xEE);  // bytes after the last record are ignored
    EXPECT_TRUE(r.FromBytes(longer));
    EXPECT_EQ(r.Count(), 1);
}

TEST(SatArray, FieldRoundTripThroughTheDatabase) {
    GnssTestDb db;
    auto& p = *db.project;
    p.Execute("INSERT INTO Recordset (RecID, Name) VALUES (1, 'a')");
    p.Execute("INSERT INTO Recordset (RecID, Name) VALUES (2, 'b')");
    TQVX_SatArrayNew list;
    auto s = Sat(7);
    s->AddInterval(Iv(S, 2 * S, 12));
    list.Add(std::move(s));
    {
        auto rs = p.OpenRecordset("SELECT * FROM Recordset WHERE RecID = 1");
        rs->Edit();
        list.SaveToField(*rs);
        rs->Update();
    }
    auto rs = p.OpenRecordset("SELECT * FROM Recordset ORDER BY RecID");
    TQVX_SatArrayNew back;
    back.LoadFromField(*rs);
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.Items(0).GetInterval(0).Elevation, 12);
    // The list still holds satellite 7 from the first row, so a count of 0 shows that loading a
    // Null field empties it instead of leaving the old content.
    rs->MoveNext();
    back.LoadFromField(*rs);  // Null field
    EXPECT_EQ(back.Count(), 0);
}

TEST(SatArray, AddingIntervalsMerges) {
    TQVX_SatNew s;
    s.AddInterval(Iv(0, 10 * S, 20));
    s.AddInterval(Iv(10 * S, 20 * S, 20));  // contiguous, equal elevation: one interval even without MergeSpan
    ASSERT_EQ(s.IntervalCount(), 1);
    EXPECT_EQ(s.GetInterval(0).End, 20 * S);
    // One degree of difference is enough to keep touching intervals apart while MergeSpan has its
    // default.
    s.AddInterval(Iv(20 * S, 30 * S, 21));
    EXPECT_EQ(s.IntervalCount(), 2);

    TQVX_SatNew m;
    m.MergeSpan = 100 * S;
    m.AddInterval(Iv(0, 9 * S, 10));
    // Each span is weighted with one second added, 9 s as 10 and 10 s as 11, and the divisor is
    // the joined 19 s plus one. Plain weights would give (90 + 210) / 19 = 15.8, hence 16, so the
    // expected 17 pins this exact formula.
    m.AddInterval(Iv(9 * S, 19 * S, 21));
    ASSERT_EQ(m.IntervalCount(), 1);
    // (10 s * 10 + 11 s * 21) / 20 s = 16.55 -> 17
    EXPECT_EQ(m.GetInterval(0).Elevation, 17);
    EXPECT_EQ(m.GetInterval(0).End, 19 * S);
}

TEST(SatArray, CutTimesSplitFlagAndJoin) {
    TQVX_SatNew s;
    s.AddInterval(Iv(0, 100 * S, 10));
    s.AddInterval(Iv(100 * S, 200 * S, 20));
    // The interval 100 to 200 s is divided at 150 s, and only the part from the cut onwards
    // carries the flag.
    s.SetCutTime(1, 150 * S);  // end cut inside the last interval
    ASSERT_EQ(s.IntervalCount(), 3);
    EXPECT_EQ(s.GetInterval(1).End, 150 * S);
    EXPECT_EQ(s.GetInterval(2).Begin, 150 * S);
    EXPECT_EQ(s.GetInterval(2).Flags & kIntervalCut, kIntervalCut);
    EXPECT_EQ(s.GetInterval(1).Flags & kIntervalCut, 0);
    // Zero removes the cut. The two halves, again equal in flags and elevation, become one
    // interval, while the neighbour at elevation 10 stays separate.
    s.SetCutTime(1, 0);
    ASSERT_EQ(s.IntervalCount(), 2);
    EXPECT_EQ(s.GetInterval(1).End, 200 * S);
    EXPECT_EQ(s.GetInterval(1).Flags & kIntervalCut, 0);

    // The cut window flags exactly the intervals that begin in [T1, T2).
    TQVX_SatNew w;
    // Elevations 1 to 5 all differ, so the contiguous intervals do not merge and the indices below
    // stay valid.
    for (int i = 0; i < 5; ++i) w.AddInterval(Iv(i * 10 * S, (i * 10 + 10) * S, static_cast<uint8_t>(i + 1)));
    w.SetCutTime(2, 10 * S);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(w.GetInterval(i).Flags & kIntervalCut, 0) << "one window end only";
    // Both window ends fall on interval borders, so nothing is split. The interval beginning at 10
    // s is inside the window, the one beginning at 30 s is not.
    w.SetCutTime(3, 30 * S);
    const uint8_t expect[] = {0, kIntervalCut, kIntervalCut, 0, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(w.GetInterval(i).Flags & kIntervalCut, expect[i]) << i;

    bool starts;
    // Intervals are half-open: 10 s ends interval 0 and begins interval 1, and the answer is 1. By
    // the same rule 50 s, the end of the last interval, belongs to none.
    EXPECT_EQ(w.IntervalAt(10 * S, starts), 1);
    EXPECT_TRUE(starts);
    EXPECT_EQ(w.IntervalAt(50 * S, starts), -1);
}

TEST(SatArray, ExclusionSetsAndStatusTable) {
    TQVX_SatArrayNew list;
    list.Add(Sat(40));               // healthy GLONASS without navigation
    list.Add(Sat(3));                // healthy GPS without navigation
    list.Add(Sat(4, sfNavigation));  // usable
    list.Add(Sat(5, sfNavigation | sfUnhealthy));
    list.Add(Sat(6, sfNavigation | sfExcluded));
    // The text keeps the list's order and is not sorted. Missing navigation always excludes
    // GLONASS 40, but excludes GPS 3 only when the argument is true.
    EXPECT_EQ(list.ExcludedSatsText(false), "40,5,6");
    EXPECT_EQ(list.ExcludedSatsText(true), "40,3,5,6");
    const gnss::models::SatSet set = list.ExcludedSatsSet(false);
    EXPECT_TRUE(set.test(40) && set.test(5) && set.test(6));
    EXPECT_FALSE(set.test(3) || set.test(4));
    EXPECT_EQ(list.CountUnused(), 2);
    EXPECT_EQ(list.IndexOfSat(77), -1);
    EXPECT_EQ(list.IndexOfSat(4), 2);

    TQVX_SatArrayNew two;
    two.Add(Sat(1));
    two.Add(Sat(2, sfUnhealthy));
    // Columns are padded with blanks and lines end in a bare carriage return; the unhealthy
    // satellite gets an empty cell, not a word.
    EXPECT_EQ(two.StatusTable(), "PRN             G01 G02\rCondition       OK     \r");

    std::array<uint8_t, 256> status{};
    status[7] = sfNavigation | sfExcluded;
    status[9] = sfInChooser;
    TQVX_SatArrayNew chooser;
    chooser.LoadFromStatusBytes(status);
    ASSERT_EQ(chooser.Count(), 2);
    EXPECT_EQ(chooser.Items(0).Flags, sfNavigation | sfExcluded);
    status[9] = sfForbidden;
    status[7] = sfNavigation;
    // Satellite 7 loses its exclusion because the new byte lacks that bit, whereas satellite 9
    // keeps sfInChooser although its new byte lacks it too. Replacing the flags outright would
    // therefore be wrong.
    chooser.ApplyStatusBits(status);
    EXPECT_EQ(chooser.Items(0).Flags, sfNavigation);
    EXPECT_EQ(chooser.Items(1).Flags, sfInChooser | sfForbidden);

    TQVX_SatArrayNew ex;
    ex.Add(Sat(4, sfExcluded));
    TQVX_SatArrayNew copy;
    // Exclusions are matched by satellite number, not position: number 4 is at index 0 in ex and
    // index 2 in list. The source list must stay unchanged.
    copy.AssignWithExclusions(list, ex);
    EXPECT_TRUE(copy.Items(2).IsExcluded());
    EXPECT_FALSE(list.Items(2).IsExcluded());
}

namespace {

// Navigation double: satellite 5 has an unhealthy ephemeris, 6 a healthy one.
class FakeNavigation : public TQVX_SatNavigation {
public:
    void Load(gnss::models::GpsTime b, gnss::models::GpsTime e) override { loaded = {b, e}; }
    void SelectTime(gnss::models::GpsTime t) override { selected.push_back(t); }
    bool EphemerisAt(gnss::models::SatNumber sat, bool& unhealthy) override {
        unhealthy = sat == 5;
        return sat == 5 || sat == 6;
    }
    // Deliberately disagrees with EphemerisAt about satellite 5, so the resulting flags reveal
    // which of the two calls a load used.
    uint8_t StatusByte(gnss::models::SatNumber sat) override { return sat == 6 ? sfNavigation : 0; }
    std::pair<gnss::models::GpsTime, gnss::models::GpsTime> loaded{};
    std::vector<gnss::models::GpsTime> selected;
};

// Takes seconds and stores ticks, the unit the loaders compare with their window.
void AddArc(TXNV_Database& db, int file, int sat, double beg, double end, int el) {
    db.ExecuteBound("INSERT INTO SatArray (FileId, SatNum, GPSTimeBeg, GPSTimeEnd, El, State) VALUES (?, ?, ?, ?, ?, 3)",
                    {file, sat, dao::Currency{static_cast<int64_t>(beg * S)}, dao::Currency{static_cast<int64_t>(end * S)}, el});
}

}  // namespace

TEST(SatArray, ListsFromSatArrayRows) {
    GnssTestDb db;
    auto& p = *db.project;
    AddArc(p, 1, 5, 1000, 1100, 10);
    AddArc(p, 1, 5, 1100, 1200, 10);
    AddArc(p, 1, 5, 1200, 1300, 12);
    AddArc(p, 1, 6, 900, 1500, 30);
    AddArc(p, 1, 7, 5000, 6000, 30);  // outside the window
    AddArc(p, 2, 6, 1250, 1400, 25);
    AddArc(p, 2, 5, 2000, 2100, 25);

    FakeNavigation nav;
    TQVX_SatArrayNew list;
    list.LoadFromSatArray(p, 1, true, 1050 * S, 1400 * S, &nav);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(nav.loaded.first, 1050 * S);
    const TQVX_SatNew& s5 = list.Items(0);
    EXPECT_EQ(s5.Number, 5);
    // The two arcs at elevation 10 meet at 1100 s and merge; the one at 12 stays separate.
    ASSERT_EQ(s5.IntervalCount(), 2);
    EXPECT_EQ(s5.GetInterval(0).Begin, 1050 * S);  // cut to the window
    EXPECT_EQ(s5.GetInterval(0).End, 1200 * S);
    EXPECT_EQ(s5.Flags, sfNavigation | sfUnhealthy);
    EXPECT_EQ(list.Items(1).GetInterval(0).End, 1400 * S);

    // Without intervals the flags come from StatusByte, so satellite 5 now has 0 instead of
    // navigation plus unhealthy. The window still decides which satellites are listed.
    list.LoadFromSatArray(p, 1, false, 1050 * S, 1400 * S, &nav);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0).Flags, 0);
    EXPECT_EQ(list.Items(1).Flags, sfNavigation);
    EXPECT_EQ(list.Items(1).IntervalCount(), 0);

    list.LoadFromSatArray(p, 9, true, 0, 100 * S, &nav);
    EXPECT_EQ(list.Count(), 0);

    TQVX_SatArrayNew common;
    // Satellite 6 is seen from 900 to 1500 s in file 1 and from 1250 to 1400 s in file 2, so the
    // overlap begins at 1250 s.
    common.LoadCommonFromSatArray(p, 1, 2, 1000 * S, 1450 * S, &nav);
    ASSERT_EQ(common.Count(), 1);  // satellite 5 of file 2 lies outside the window
    const TQVX_SatNew& c = common.Items(0);
    EXPECT_EQ(c.Number, 6);
    ASSERT_EQ(c.IntervalCount(), 1);
    EXPECT_EQ(c.GetInterval(0).Begin, 1250 * S);
    EXPECT_EQ(c.GetInterval(0).End, 1450 * S);  // the last overlap runs to the window's end
    EXPECT_EQ(c.GetInterval(0).Elevation, 25);
}

TEST(SatArray, ListFromTheNearestAlmanacs) {
    GnssTestDb db;
    auto& p = *db.project;
    TQVX_Almanac a(&p, db.param.get());
    a.PrepareForWrite();
    auto put = [&](int sat, int code, gnss::models::GpsTime t, int health) {
        a.SatNum = static_cast<gnss::models::SatNumber>(sat);
        a.SatCode = static_cast<uint8_t>(code);
        a.GPSTime = t;
        a.Kepler.health = static_cast<uint8_t>(health);
        a.Kepler.toa = static_cast<int32_t>(t / S);
        a.Glonass.health = static_cast<uint8_t>(health);
        a.Write();
    };
    put(3, 1, 100 * S, 0);
    put(3, 1, 300 * S, 1);  // nearer to 250 s: unhealthy
    // Health 3 still counts as healthy here, while 1 makes satellite 3 unhealthy; a plain nonzero
    // test would not do for both.
    put(40, 2, 200 * S, 3);
    put(130, 4, 240 * S, 0);  // SBAS: common columns only
    put(255, 1, 250 * S, 0);  // no place among the numbers 0..254: skipped
    a.EndWrite();

    TQVX_SatArrayNew list;
    // Loading replaces the list but carries this exclusion over to the new entry for satellite 40.
    list.Add(Sat(40, sfExcluded));
    list.LoadFromAlmanacs(p, 250 * S);
    ASSERT_EQ(list.Count(), 3);
    ASSERT_EQ(list.AlmanacCount(), 3);
    EXPECT_EQ(list.Items(0).Number, 3);
    EXPECT_FALSE(list.Items(0).IsHealthy());
    EXPECT_EQ(list.Almanacs(0).GPSTime, 300 * S);
    EXPECT_TRUE(list.Items(1).IsHealthy());
    EXPECT_TRUE(list.Items(1).IsExcluded());
    EXPECT_TRUE(list.Items(2).IsUsed());
    EXPECT_EQ(list.Almanacs(2).SatCode, 4);
    Xyz r{1, 2, 3};
    // A failed position leaves the caller's vector untouched.
    EXPECT_FALSE(list.Almanacs(2).SatPosition(250 * S, r));
    EXPECT_EQ(r.X, 1);
}

TEST(SatArray, NavigationFlagsFromTheProjectEphemerides) {
    GnssTestDb db;
    auto& p = *db.project;
    const auto nav = gnsstest::ReadRinex2Nav(gnsstest::TestData("rinex/brdc1820.10n"), 1, 15);
    TQVX_Ephem writer(&p, db.param.get());
    writer.PrepareForWrite();
    gnss::models::GpsTime noon = 0;
    for (const auto& e : nav)
        if (e.Svprn == 2) {
            writer.Data = e;
            writer.WriteRecord();
            // The toe is 388800 s into the GPS week, Thursday noon. If no record matches, noon
            // stays 0 and the assertion below stops the test.
            if (e.toe == 4 * 86400 + 43200) noon = gnss::models::WeekSecondsToGpsTime(e.TocGpsWeek, e.toe);
        }
    writer.EndWrite();
    ASSERT_NE(noon, 0);
    const double t = static_cast<double>(noon) / S;
    AddArc(p, 1, 2, t, t + 600, 40);
    AddArc(p, 1, 3, t, t + 600, 20);  // no ephemeris in the project

    TQVX_SatArrayNew list;
    // With no navigation object passed, the flags come from the ephemerides stored in the project.
    list.LoadFromSatArray(p, 1, true, noon, noon + 600 * S);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0).Flags, sfNavigation);
    EXPECT_EQ(list.Items(1).Flags, 0);
    list.LoadFromSatArray(p, 1, false, noon, noon + 600 * S);
    EXPECT_EQ(list.Items(0).Flags, sfNavigation);
    EXPECT_EQ(list.ExcludedSatsText(true), "3");
}
