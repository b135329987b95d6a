// The real-time engine against the forward kinematic post-processing of the
// same files (0759 base, 3040 rover, 1 h at 30 s): the same epochs, however
// late the base's arrive within its latency bound, give the same positions
// and the same fixed epochs; a base that moves restarts the filter, after
// which the solution is the post-processing of the rest of the hour from
// the new mark.
#include "Realtime.h"

#include "EngineModel.h"
#include "EngineTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <tuple>

namespace {

using mzb::test::Rinex;
using mzb::test::Slurp;

// Both files' epochs in the order they arrive when the base's come `lag`
// seconds after the rover's of the same time (before them when negative),
// every ephemeris first; beforeBase sees each base epoch before it goes in.
std::map<long long, mzb::RealtimeSolution> Interleave(mzb::RealtimeEngine& rt, const mzb::ObsFile& rover,
                                                      const mzb::ObsFile& base, const mzb::NavFile& nav, double lag,
                                                      const std::function<void(const mzb::ObsEpoch&)>& beforeBase = {}) {
    for (const auto& e : nav.Ephemerides) rt.AddEphemeris(e);
    std::map<long long, mzb::RealtimeSolution> out;
    auto keep = [&](std::vector<mzb::RealtimeSolution> v) {
        for (auto& s : v) out[std::llround(s.Fix.Time * 10)] = s;
    };
    size_t b = 0, r = 0;
    while (b < base.Epochs.size() || r < rover.Epochs.size()) {
        const double tb = b < base.Epochs.size() ? base.Epochs[b].Time + lag : 1e300;
        const double tr = r < rover.Epochs.size() ? rover.Epochs[r].Time : 1e300;
        if (tb <= tr) {
            if (beforeBase) beforeBase(base.Epochs[b]);
            keep(rt.AddBase(base.Epochs[b++]));
        } else {
            keep(rt.AddRover(rover.Epochs[r++]));
        }
    }
    return out;
}

// The hour's options with the forward filter alone.
mzb::BaselineOptions Options(double mask, int freq) {
    mzb::BaselineOptions o = mzb::test::HourOptions(mask, freq);
    EXPECT_TRUE(o.BaseAntenna.Known);
    o.Kinematic = o.Forward = true;
    return o;
}

class Realtime : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mzb::test::LoadHour(rover, base, nav)); }

    mzb::RealtimeOptions Live(const mzb::BaselineOptions& o) const {
        mzb::RealtimeOptions r;
        r.Engine = o;
        r.HaveRover = true;
        r.RoverX = rover.ApproxX, r.RoverY = rover.ApproxY, r.RoverZ = rover.ApproxZ;
        return r;
    }

    // The hour's epochs through rt as Interleave sends them; the base moved
    // by `move` (m, in X) from `moveAt` on.
    std::map<long long, mzb::RealtimeSolution> Replay(mzb::RealtimeEngine& rt, double lag, double moveAt = 0, double move = 0,
                                                      const mzb::BaselineOptions* o = nullptr) {
        bool moved = false;
        return Interleave(rt, rover, base, nav, lag, [&](const mzb::ObsEpoch& e) {
            if (moveAt > 0 && !moved && e.Time >= moveAt) {
                EXPECT_TRUE(rt.SetBase(o->BaseX + move, o->BaseY, o->BaseZ, 759));
                moved = true;
            }
        });
    }

    mzb::ObsFile rover, base;
    mzb::NavFile nav;
};

// Positions within 0.1 mm and fixed at the same epochs.
void ExpectSame(const mzb::BaselineResult& post, const std::map<long long, mzb::RealtimeSolution>& live,
                const std::string& what) {
    ASSERT_TRUE(post.Ok) << post.Error;
    EXPECT_EQ(live.size(), post.Epochs.size()) << what;
    int fixed = 0;
    for (const auto& p : post.Epochs) {
        const auto it = live.find(std::llround(p.Time * 10));
        ASSERT_NE(it, live.end()) << what << ": no live epoch at " << p.Time;
        const auto& s = it->second.Fix;
        const double d = std::sqrt(std::pow(s.X - p.X, 2) + std::pow(s.Y - p.Y, 2) + std::pow(s.Z - p.Z, 2));
        EXPECT_LT(d, 1e-4) << what << " at " << p.Time;
        EXPECT_EQ(s.Quality, p.Quality) << what << " at " << p.Time;
        fixed += p.Quality == 1;
    }
    // The comparison means something only with fixed epochs in it.
    EXPECT_GT(fixed, 20) << what;
}

TEST_F(Realtime, SameEpochsGiveTheForwardPostProcessing) {
    struct Row {
        double mask;
        int freq;
        double lag;  // s the base's epochs arrive after the rover's
    };
    for (const Row& row : {Row{10, 2, 0}, Row{10, 2, 29}, Row{10, 2, -90}, Row{15, 1, 0}, Row{15, 1, 20}, Row{20, 1, 0}}) {
        const std::string what =
            "mask " + std::to_string(row.mask) + " f" + std::to_string(row.freq) + " lag " + std::to_string(row.lag);
        const mzb::BaselineOptions o = Options(row.mask, row.freq);
        const mzb::BaselineResult post = mzb::ProcessKinematic(rover, base, nav, o);
        mzb::RealtimeEngine rt(Live(o));
        const auto live = Replay(rt, row.lag);
        ExpectSame(post, live, what);
        EXPECT_EQ(rt.Count().Unmatched, 0) << what;
        EXPECT_EQ(rt.Count().RoverEpochs, static_cast<long>(rover.Epochs.size())) << what;
    }
}

TEST_F(Realtime, ABaseLaterThanTheWaitServesWithinTheAgeLimit) {
    // 65 s late at 30 s epochs: each rover epoch has waited its second
    // (until the next rover epoch) before its base epoch comes, and the
    // latest base epoch come by then is 60 s older: unsolved within the
    // default age limit of 30 s, solved at the age of 60 s within one of 90
    // s. The last, with no rover epoch after it to tell the time, is still
    // waiting when its base epoch comes.
    for (const double maxAge : {30.0, 90.0}) {
        SCOPED_TRACE(maxAge);
        mzb::BaselineOptions o = Options(10, 2);
        o.MaxAge = maxAge;
        mzb::RealtimeEngine rt(Live(o));
        const auto live = Replay(rt, 65);
        const long n = static_cast<long>(rover.Epochs.size());
        const long solved = maxAge > 60 ? n - 2 : 1;
        EXPECT_EQ(static_cast<long>(live.size()), solved);
        EXPECT_EQ(rt.Count().Unmatched, n - solved);
        for (const auto& [key, s] : live)
            EXPECT_NEAR(s.Age, key == std::llround(rover.Epochs.back().Time * 10) ? 0 : 60, 0.01) << s.Fix.Time;
    }
}

TEST_F(Realtime, MovedBaseRestartsTheFilter) {
    const mzb::BaselineOptions o = Options(10, 2);
    const double moveAt = base.Epochs[base.Epochs.size() / 2].Time;
    // the mark from the station's messages alone
    mzb::BaselineOptions fromStream = o;
    fromStream.HaveBase = false;
    mzb::RealtimeEngine rt(Live(fromStream));
    EXPECT_FALSE(rt.SetBase(o.BaseX, o.BaseY, o.BaseZ, 759));
    const auto live = Replay(rt, 0, moveAt, 0.5, &o);
    EXPECT_EQ(rt.Count().Restarts, 1);
    const auto notes = rt.TakeNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("moved 0.500 m"), std::string::npos) << notes[0];
    // After the move: the rest of the hour processed from the new mark.
    mzb::BaselineOptions rest = o;
    rest.BaseX += 0.5;
    rest.StartTime = moveAt;
    const mzb::BaselineResult post = mzb::ProcessKinematic(rover, base, nav, rest);
    std::map<long long, mzb::RealtimeSolution> after;
    for (const auto& [k, s] : live)
        if (s.Fix.Time >= moveAt - 0.05) after[k] = s;
    ExpectSame(post, after, "after the move");
    // A station message repeating the mark changes nothing.
    EXPECT_FALSE(rt.SetBase(rest.BaseX, rest.BaseY, rest.BaseZ, 759));
}

// A base mark 100 m from where the base is (typed wrong, or of another
// datum) still fixes every epoch, 100 m off: told once, with both
// positions; a station message moving it onto the base tells nothing more.
// Before, nothing was told.
TEST_F(Realtime, ABaseMarkFarFromItsCodePositionIsTold) {
    mzb::BaselineOptions o = Options(10, 2);
    o.BaseX += 100;
    mzb::RealtimeEngine rt(Live(o));
    Replay(rt, 0);
    auto notes = rt.TakeNotes();
    ASSERT_EQ(notes.size(), 1u);
    const std::string head = "base: its position (-3976119.508 3382372.567 3652512.985) is ";
    ASSERT_EQ(notes[0].rfind(head, 0), 0u) << notes[0];
    // the streams carry no ionosphere: the code position of ten minutes within some metres
    EXPECT_NEAR(std::stod(notes[0].substr(head.size())), 100, 10) << notes[0];
    EXPECT_NE(notes[0].find(" m from its own code position (-39762"), std::string::npos) << notes[0];
    // the mark where the base is: nothing
    mzb::RealtimeEngine right(Live(Options(10, 2)));
    Replay(right, 0);
    EXPECT_TRUE(right.TakeNotes().empty());
}

// A mark the settings give stays when the station's message says another
// (a base over a known mark sends its antenna's autonomous position): the
// solutions are those of the mark given, and a message 100 m off is told
// once. Before, the first station message replaced the mark given without
// a word (and the settings' antenna height was added to its ARP).
TEST_F(Realtime, AMarkGivenStaysWhatTheStationMessageSays) {
    const mzb::BaselineOptions o = Options(10, 2);
    const mzb::BaselineResult post = mzb::ProcessKinematic(rover, base, nav, o);
    for (const double off : {0.5, 100.0}) {
        SCOPED_TRACE(off);
        mzb::RealtimeEngine rt(Live(o));
        EXPECT_FALSE(rt.SetBase(o.BaseX + off, o.BaseY, o.BaseZ, 759));
        const auto live = Replay(rt, 0);
        ExpectSame(post, live, "mark given");
        EXPECT_FALSE(rt.SetBase(o.BaseX + off, o.BaseY, o.BaseZ, 759));  // again: told once
        const auto notes = rt.TakeNotes();
        ASSERT_EQ(notes.size(), off > 30 ? 1u : 0u);
        if (off > 30) {
            EXPECT_EQ(notes[0],
                      "base 759: its station message puts it 100.0 m from the position given (-3976119.508 "
                      "3382372.567 3652512.985); the position given is kept");
        }
    }
}

// The rover's troposphere follows its fixed heights: a rover without a
// position (it starts at its first epoch's own code position, metres off)
// or with one 300 m too high gives, from its 11th epoch on, the heights of
// the rover placed right within 1 mm on average, and the forward
// post-processing of a file with that start in its header gives the same
// epochs. Before, the troposphere stayed where the rover started: 4 mm low
// on average (started at the base's, 5.5 m lower), and 22 cm high for the
// 300 m.
TEST_F(Realtime, TheRoversTroposphereFollowsItsHeight) {
    const mzb::BaselineOptions o = Options(10, 2);
    mzb::RealtimeEngine placed(Live(o));
    const auto reference = Replay(placed, 0);
    const double lat = 35.132 * M_PI / 180, lon = 139.624 * M_PI / 180;
    const double up[3] = {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
    for (const double off : {-1.0, 300.0}) {  // -1: no position
        SCOPED_TRACE(off);
        mzb::RealtimeOptions r = Live(o);
        mzb::ObsFile moved = rover;
        if (off < 0) {
            r.HaveRover = false;
            mzb::ObsFile one;
            one.Epochs.push_back(rover.Epochs.front());
            // as real time has it: the ephemerides, no broadcast ionosphere
            mzb::NavFile ephemerides;
            ephemerides.Ephemerides = nav.Ephemerides;
            const mzb::CodePositionResult c = mzb::CodePosition(one, ephemerides, o.Systems);
            ASSERT_TRUE(c.Ok) << c.Error;
            moved.ApproxX = c.X, moved.ApproxY = c.Y, moved.ApproxZ = c.Z;
        } else {
            r.RoverX += off * up[0], r.RoverY += off * up[1], r.RoverZ += off * up[2];
            moved.ApproxX = r.RoverX, moved.ApproxY = r.RoverY, moved.ApproxZ = r.RoverZ;
        }
        mzb::RealtimeEngine rt(r);
        const auto live = Replay(rt, 0);
        // the post-processed twin on a file with that header
        ExpectSame(mzb::ProcessKinematic(moved, base, nav, o), live, "forward post-processing");
        double sum = 0;
        int n = 0, k = 0;
        for (const auto& [key, s] : live) {
            if (k++ < 10 || s.Fix.Quality != 1) continue;
            const auto it = reference.find(key);
            ASSERT_NE(it, reference.end());
            const auto& p = it->second.Fix;
            sum += (s.Fix.X - p.X) * up[0] + (s.Fix.Y - p.Y) * up[1] + (s.Fix.Z - p.Z) * up[2];
            ++n;
        }
        ASSERT_GT(n, 90);
        EXPECT_LT(std::fabs(sum / n), 0.001);
    }
}

int FixedEpochs(const mzb::BaselineResult& r) {
    int n = 0;
    for (const auto& e : r.Epochs) n += e.Quality == 1;
    return n;
}

// Fix and hold: the same code path live and in the files, and no fewer
// fixed epochs than each epoch validated on its own; where fixes come and
// go (L1 at 20° and 25°) a hold after three fixes keeps more of them
// (measured: 77 against 74 and 43 against 41 of 120).
TEST_F(Realtime, HoldKeepsTheForwardPostProcessingAndItsFixes) {
    struct Row {
        double mask;
        int freq;
        double lag;
        int after;  // fixes in a row before the hold
        bool more;  // more fixed epochs than without
    };
    for (const Row& row : {Row{10, 2, 0, 10, false}, Row{10, 2, 29, 10, false}, Row{15, 1, 0, 10, false},
                           Row{20, 1, -90, 3, true}, Row{25, 1, 20, 3, true}}) {
        const std::string what = "hold after " + std::to_string(row.after) + ", mask " + std::to_string(row.mask) + " f" +
                                 std::to_string(row.freq) + " lag " + std::to_string(row.lag);
        mzb::BaselineOptions o = Options(row.mask, row.freq);
        const mzb::BaselineResult plain = mzb::ProcessKinematic(rover, base, nav, o);
        o.Hold = true;
        o.HoldAfter = row.after;
        const mzb::BaselineResult held = mzb::ProcessKinematic(rover, base, nav, o);
        mzb::RealtimeEngine rt(Live(o));
        ExpectSame(held, Replay(rt, row.lag), what);
        EXPECT_GE(FixedEpochs(held), FixedEpochs(plain)) << what;
        if (row.more) {
            EXPECT_GT(FixedEpochs(held), FixedEpochs(plain)) << what;
        }
    }
}

// Band 2's second signal live by the rule of the files: Galileo's E5a
// where both receivers give it, else E5b where both give that; BeiDou's
// B3I where both give it. ESBC00DNK's first hour with its antenna moved 180
// m east and 95 m south, as a receiver of E1 and E5b (as the low-cost
// receivers of two bands track; rinex/esbc_moved_e1e5b.rnx.gz) and as one
// of BeiDou B1I, B2I and B3I (esbc_moved_b1b2b3.rnx.gz), against the
// station's own hour of every band: the positions of the forward
// post-processing, which takes E1+E5b and B1I+B3I, each fixed within 5 mm
// of the move; and told. Before, real time took E5a and B2I alone as their
// second bands: Galileo on E1 at such a rover, the BeiDou-3 satellites on B1I.
TEST(RealtimeBands, SecondSignalsOfBandTwoAsTheFilesTakeThem) {
    mzb::ObsFile base;
    const std::string esbc = std::string(MZ_TESTDATA_DIR) + "/ppp-esbc-2020177/";
    ASSERT_TRUE(mzb::test::ReadObs(esbc + "ESBC00DNK_R_20201770000_01D_30S_MO.crx.gz", base));
    base.Epochs.resize(120);
    const struct {
        const char *rover, *nav, *systems, *note;
    } rows[] = {
        {"esbc_moved_e1e5b.rnx.gz", "rinex/esbc_nav_hour.rnx", "GE",
         "bands: Galileo E1+E5b (the receivers do not both hold E5a)"},
        {"esbc_moved_b1b2b3.rnx.gz", "ppp-esbc-2020177/ESBC00DNK_R_20201770000_01D_MN.rnx.gz", "GC",
         "bands: BeiDou B1I+B3I (both receivers hold B3I, which every BeiDou satellite sends; B2I only the BeiDou-2 ones)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rover);
        mzb::ObsFile rover;
        mzb::NavFile nav;
        std::string text, e;
        ASSERT_TRUE(mzb::test::ReadObs(Rinex(row.rover), rover));
        ASSERT_TRUE(mzb::ReadInputFile(std::string(MZ_TESTDATA_DIR) + "/" + row.nav, text, e) && mzb::ParseNav(text, nav, e))
            << e;
        mzb::BaselineOptions o = mzb::test::EsbcOptions(row.systems, 2);
        o.Kinematic = o.Forward = true;
        const mzb::BaselineResult post = mzb::ProcessKinematic(rover, base, nav, o);
        ASSERT_TRUE(post.Ok) << post.Error;
        std::set<int> secondBand;  // systems with band 2 residuals
        for (const auto& r : post.Residuals)
            if (r.Band == 2) secondBand.insert(mzb::detail::SystemOf(r.Prn));
        EXPECT_EQ(secondBand, (std::set<int>{1, row.systems[1] == 'E' ? 3 : 8}));
        for (const double lag : {0.0, 29.0, -90.0}) {
            SCOPED_TRACE(lag);
            mzb::RealtimeOptions live;
            live.Engine = o;
            live.HaveRover = true;
            live.RoverX = rover.ApproxX, live.RoverY = rover.ApproxY, live.RoverZ = rover.ApproxZ;
            mzb::RealtimeEngine rt(live);
            const auto solved = Interleave(rt, rover, base, nav, lag);
            ExpectSame(post, solved, row.rover);
            // fixed on the mark from the third epoch (a first fix counts once a
            // run of three epochs has fixed its integers)
            size_t n = 0;
            for (const auto& [key, s] : solved)
                if (n++ >= 2) EXPECT_LT(mzb::test::FromMovedMark(s.Fix), 0.005) << s.Fix.Time;
            EXPECT_EQ(rt.TakeNotes(), std::vector<std::string>{row.note});
        }
    }
}

// A rover whose E5a comes later than its E5b (here the station's own hour
// as the rover, E5a left out of its first 20 minutes, against the hour
// whole): E1+E5b until both give E5a, then E1+E5a with Galileo's arcs
// started anew; each told once, every epoch fixed on the mark, and the
// same solutions however the streams interleave.
TEST(RealtimeBands, GalileoTurnsToE5aWhenBothReceiversGiveIt) {
    mzb::ObsFile base;
    mzb::NavFile nav;
    std::string e;
    ASSERT_TRUE(
        mzb::test::ReadObs(std::string(MZ_TESTDATA_DIR) + "/ppp-esbc-2020177/ESBC00DNK_R_20201770000_01D_30S_MO.crx.gz", base));
    ASSERT_TRUE(mzb::ParseNav(Slurp(Rinex("esbc_nav_hour.rnx")), nav, e)) << e;
    base.Epochs.resize(120);
    const double turn = base.Epochs.front().Time + 1200;
    mzb::ObsFile rover = base;
    for (auto& ep : rover.Epochs)
        for (auto& s : ep.Sats)
            if (ep.Time < turn - 0.05 && mzb::detail::SystemOf(s.Prn) == 3) s.L2 = s.P2 = 0;
    mzb::RealtimeOptions live;
    live.Engine = mzb::test::EsbcOptions("GE", 2);
    // the rover's position as its station message gives it
    live.HaveRover = true;
    live.RoverX = mzb::test::kEsbcMark[0], live.RoverY = mzb::test::kEsbcMark[1], live.RoverZ = mzb::test::kEsbcMark[2];
    std::map<long long, mzb::RealtimeSolution> first;
    for (const double lag : {0.0, 29.0, -90.0}) {
        SCOPED_TRACE(lag);
        mzb::RealtimeEngine rt(live);
        const auto solved = Interleave(rt, rover, base, nav, lag);
        ASSERT_EQ(solved.size(), rover.Epochs.size());
        // Every epoch fixed but the first two: a first fix counts once a run of
        // three epochs has fixed its integers.
        size_t n = 0;
        for (const auto& [key, s] : solved) {
            if (n++ < 2) continue;
            EXPECT_EQ(s.Fix.Quality, 1) << s.Fix.Time;
            EXPECT_LT(std::hypot(s.Fix.X - mzb::test::kEsbcMark[0], s.Fix.Y - mzb::test::kEsbcMark[1],
                                 s.Fix.Z - mzb::test::kEsbcMark[2]),
                      0.001)
                << s.Fix.Time;
            EXPECT_GE(s.SatellitesBySystem.at('E'), 4) << s.Fix.Time;
        }
        EXPECT_EQ(rt.TakeNotes(),
                  (std::vector<std::string>{"bands: Galileo E1+E5b (the receivers do not both hold E5a)",
                                            "bands: Galileo E1+E5a (both receivers now hold E5a; Galileo's arcs start anew)"}));
        if (first.empty()) {
            first = solved;
            continue;
        }
        for (const auto& [key, s] : solved) {
            const auto& f = first.at(key).Fix;
            EXPECT_EQ(std::make_tuple(s.Fix.X, s.Fix.Y, s.Fix.Z), std::make_tuple(f.X, f.Y, f.Z)) << s.Fix.Time;
        }
    }
}

}  // namespace

// A base outage within the age limit leaves no hole: 0759's epochs of two
// minutes left out (four at 30 s), every rover epoch of the outage is solved
// with the base's last epoch before it, its age told (30 to 120 s), within
// 0.2 m of the post-processing of the whole base (measured 7 - 17 cm: the
// ionosphere's drift over the age stays in the double differences, as it
// does in rtkrcv's; without the satellite clocks taken to the rover's time
// they lay 0.36 - 1.7 m off at 60 - 120 s); past the age limit an epoch goes
// unsolved and is counted. Before, each rover epoch of the outage went
// unsolved.
TEST_F(Realtime, ABaseOutageIsBridgedWithTheLastBaseEpochWithinTheAgeLimit) {
    const mzb::BaselineOptions o = Options(10, 2);
    const mzb::BaselineResult post = mzb::ProcessKinematic(rover, base, nav, o);
    ASSERT_TRUE(post.Ok);
    const double from = base.Epochs[40].Time, to = from + 120;
    mzb::ObsFile gap = base;
    std::erase_if(gap.Epochs, [&](const mzb::ObsEpoch& e) { return e.Time >= from - 0.05 && e.Time < to - 0.05; });
    ASSERT_EQ(gap.Epochs.size(), base.Epochs.size() - 4);
    for (const double maxAge : {60.0, 150.0}) {
        SCOPED_TRACE(maxAge);
        mzb::BaselineOptions aged = o;
        aged.MaxAge = maxAge;
        mzb::RealtimeEngine rt(Live(aged));
        const auto live = Interleave(rt, rover, gap, nav, 0);
        int bridged = 0;
        for (const auto& p : post.Epochs) {
            const auto it = live.find(std::llround(p.Time * 10));
            const double age = p.Time >= from - 0.05 && p.Time < to - 0.05 ? p.Time - (from - 30) : 0;
            if (age > maxAge + 0.05) {
                EXPECT_EQ(it, live.end()) << "at " << p.Time;
                continue;
            }
            ASSERT_NE(it, live.end()) << "at " << p.Time;
            const mzb::RealtimeSolution& s = it->second;
            EXPECT_NEAR(s.Age, age, 0.01) << "at " << p.Time;
            if (age == 0) continue;
            ++bridged;
            EXPECT_LT(std::hypot(s.Fix.X - p.X, s.Fix.Y - p.Y, s.Fix.Z - p.Z), 0.2) << "at " << p.Time << " age " << age;
        }
        EXPECT_EQ(bridged, maxAge > 100 ? 4 : 2);
        EXPECT_EQ(rt.Count().Aged, bridged);
        EXPECT_EQ(rt.Count().Unmatched, 4 - bridged);
    }
}

// A base of 60 s under a rover of 30 s: a rover epoch between the base's is
// solved as it comes (the base's next epoch falls after it), with the base
// epoch 30 s older; those at the base's times with their own. Before, every
// other rover epoch went unsolved.
TEST_F(Realtime, ARoverEpochBetweenTheBasesIsSolvedAsItComes) {
    mzb::ObsFile sparse = base;
    std::erase_if(sparse.Epochs, [](const mzb::ObsEpoch& e) { return std::llround(e.Time) % 60 != 0; });
    mzb::RealtimeEngine rt(Live(Options(10, 2)));
    for (const auto& e : nav.Ephemerides) rt.AddEphemeris(e);
    size_t b = 0;
    int between = 0;
    for (const auto& r : rover.Epochs) {
        while (b < sparse.Epochs.size() && sparse.Epochs[b].Time <= r.Time + 0.05) rt.AddBase(sparse.Epochs[b++]);
        const auto out = rt.AddRover(r);
        const bool onBase = std::llround(r.Time) % 60 == 0;
        if (b < 2) continue;  // the base's interval is known from its second epoch
        ASSERT_EQ(out.size(), 1u) << r.Time;
        EXPECT_NEAR(out[0].Age, onBase ? 0 : 30, 0.01) << r.Time;
        between += !onBase;
    }
    EXPECT_GT(between, 50);
}

// Each reason a run solves nothing is told once, with what to do: no base
// position (no station message, none in the settings); no base epoch at
// all; the base's epochs a week from the rover's (a recording replayed
// under another date); one satellite in common. Before, the epochs were
// only counted.
TEST_F(Realtime, EachReasonForNoSolutionIsToldOnce) {
    const mzb::BaselineOptions o = Options(10, 2);
    mzb::BaselineOptions unplaced = o;
    unplaced.HaveBase = false;
    mzb::ObsFile later = base, none, apart = base;
    for (auto& e : later.Epochs) e.Time += 7 * 86400;
    // Of each base epoch the satellites the rover's has not, and G11 (high all hour).
    for (size_t k = 0; k < apart.Epochs.size(); ++k) {
        const auto& r = rover.Epochs[std::min(k, rover.Epochs.size() - 1)].Sats;
        std::erase_if(apart.Epochs[k].Sats, [&](const mzb::SatObs& s) {
            return s.Prn != 11 && std::any_of(r.begin(), r.end(), [&](const mzb::SatObs& x) { return x.Prn == s.Prn; });
        });
    }
    const struct {
        const char* what;
        const mzb::BaselineOptions& options;
        const mzb::ObsFile& base;
        double lag;  // s the base's epochs come after the rover's of their time
        const char* told;
    } cases[] = {
        {"no base position", unplaced, base, 0,
         "no solution: the base's position is not known: its stream has sent no station message (1005/1006) in "},
        {"no base epoch", o, none, 0,
         "no solution: no base epoch has come in 60 s of rover epochs (from 2005-04-02 00:00:00 GPS)"},
        {"a week apart", o, later, -7 * 86400,
         "no solution at 2005-04-02 00:04:30 GPS: the base's latest epoch is at 2005-04-09 00:04:30 GPS, 7 days later "
         "than the rover's (the age limit 30 s): the streams are dated apart; give the day they were recorded on"},
        {"one satellite in common", o, apart, 0,
         "the rover and the base have 1 satellites in common above the 10-degree mask of the systems G (two or more are "
         "needed); rover: G07 G08 G11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mzb::RealtimeEngine rt(Live(c.options));
        const auto live = Interleave(rt, rover, c.base, nav, c.lag);
        EXPECT_TRUE(live.empty());
        const auto notes = rt.TakeNotes();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find(c.told), std::string::npos) << notes[0];
    }
}

// GLONASS's ambiguities by the receivers the streams name (a UBX stream's
// u-blox, RTCM 3's 1033), with glonass-ar auto: fixed as integers between
// two of one make, float otherwise, each change told; asked on or off, the
// streams' names change nothing. Before, real time left GLONASS float
// unless asked, whatever the receivers.
TEST_F(Realtime, GlonassIsFixedBetweenStreamsOfOneMake) {
    using G = mzb::BaselineOptions::GlonassFixing;
    using S = mzb::RealtimeEngine::Source;
    mzb::BaselineOptions o = Options(10, 1);
    o.Systems = "GR";
    o.GlonassAr = G::Auto;
    mzb::RealtimeEngine rt(Live(o));
    rt.SetReceiverType(S::Rover, "u-blox");
    EXPECT_TRUE(rt.TakeNotes().empty());  // the base's not known yet
    rt.SetReceiverType(S::Base, "u-blox M8P");
    EXPECT_EQ(rt.TakeNotes(), (std::vector<std::string>{"GLONASS ambiguities fixed as integers: both receivers are "
                                                        "u-blox (one make: their inter-frequency biases alike)"}));
    rt.SetReceiverType(S::Base, "u-blox M8P");
    EXPECT_TRUE(rt.TakeNotes().empty());  // the same again
    rt.SetReceiverType(S::Base, "LEICA GR25");
    EXPECT_EQ(rt.TakeNotes(), (std::vector<std::string>{"GLONASS ambiguities float: the receivers are of two makes "
                                                        "(u-blox, leica), whose inter-frequency biases differ"}));
    o.GlonassAr = G::Off;
    mzb::RealtimeEngine off(Live(o));
    off.SetReceiverType(S::Rover, "u-blox");
    off.SetReceiverType(S::Base, "u-blox");
    EXPECT_TRUE(off.TakeNotes().empty());
}
