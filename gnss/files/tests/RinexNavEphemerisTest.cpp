// Navigation records as broadcast ephemerides: a day of GPS records against
// the IGS final orbits of that day, and the records that are refused or
// left out.
#include "TestFiles.h"

#include "gnss/files/RinexNavEphemeris.h"
#include "gnss/files/Sp3.h"
#include "gnss/models/BroadcastOrbit.h"

#include <cmath>
#include <map>
#include <vector>

namespace gnss::files {
namespace {

using test::LinesOf;
using test::Replaced;
using test::Text;

struct Outcome {
    std::vector<gnss::models::EphemData> kept;
    std::vector<NavEphemerisResult> others;
};

Outcome ReadEphemerides(const std::string& text) {
    RinexNavReader reader(LinesOf(text));
    NavHeader header;
    std::string error;
    EXPECT_TRUE(reader.ReadHeader(header, {}, error)) << error;
    Outcome out;
    for (;;) {
        NavRecord head;
        const auto step = reader.Next(head);
        if (step == RinexNavReader::Step::End || step == RinexNavReader::Step::Problem) break;
        if (step != RinexNavReader::Step::Record) continue;
        gnss::models::EphemData e;
        gnss::models::ClearEphemData(e);
        const NavEphemerisResult r = ReadNavEphemeris(reader, head, header.LeapSeconds, 0, e);
        if (r.What == NavEphemerisResult::Kept)
            out.kept.push_back(e);
        else
            out.others.push_back(r);
        if (r.What == NavEphemerisResult::ReaderProblem || r.What == NavEphemerisResult::BadValue) break;
    }
    return out;
}

// Broadcast GPS orbits agree with the final ones (IGS) within a few metres
// (the broadcast orbit is of the antennas' phase centre, the final one of
// the centre of mass: 1.9 m RMS on this day); a field read into the wrong
// element, a wrong scale or epoch shows as tens of metres to thousands of
// kilometres.
TEST(RinexNavEphemeris, GpsRecordsOfADayAgreeWithItsPreciseOrbits) {
    const Outcome nav = ReadEphemerides(Text("rinex/brdc1820.10n"));
    ASSERT_GT(nav.kept.size(), 300u);
    std::map<int, std::vector<Sp3Position>> precise;
    std::string error;
    ASSERT_TRUE(ReadSp3(
        Text("sp3/igs15904.sp3"), [](char s, int) { return s == 'G' || s == ' '; },
        [&](const Sp3Position& p) { precise[p.Number].push_back(p); }, error))
        << error;
    // The file's 06:00 record of G01 is of another orbit altogether (its
    // ascending node 0.84 rad from the others' 2.93): a record of another
    // satellite under G01's number, as merged broadcast files hold at times.
    int compared = 0, otherOrbit = 0;
    double sum = 0, worst = 0;
    for (const gnss::models::EphemData& e : nav.kept) {
        if (e.Health != 0) continue;  // a satellite set unhealthy may broadcast any orbit
        const int prn = gnss::models::SatNumberToPrn(e.Svprn);
        std::vector<double> d;
        for (const Sp3Position& p : precise[prn]) {
            const double tow = std::fmod(p.Time, 604800.0);
            if (std::fabs(tow - e.toe) > 3600) continue;
            gnss::models::SatPosition s;
            gnss::models::EphemSatPosition(e, s, tow);
            d.push_back(std::hypot(s.X - p.X, s.Y - p.Y, s.Z - p.Z));
        }
        if (!d.empty() && d[0] > 1000) {
            EXPECT_EQ(prn, 1);
            EXPECT_EQ(e.toe, 367200);
            ++otherOrbit;
            continue;
        }
        for (double v : d) {
            sum += v * v;
            worst = std::max(worst, v);
            ++compared;
        }
    }
    EXPECT_EQ(otherOrbit, 1);
    ASSERT_GT(compared, 1000);
    EXPECT_LT(std::sqrt(sum / compared), 2.5);
    EXPECT_LT(worst, 10.0);
}

TEST(RinexNavEphemeris, RecordsRefusedOrLeftOut) {
    const std::string day = Text("rinex/brdc1820.10n");
    const size_t all = ReadEphemerides(day).kept.size();
    struct Case {
        const char* what;
        std::string from, to;
        NavEphemerisResult::Kind kind;
        const char* text;
        size_t kept;  // records kept before the reading stops
    };
    const Case cases[] = {
        // an accuracy index of 8 (no accuracy prediction): left out, the next record reads
        {"no accuracy", "    0.200000000000D+01 0.630000000000D+02-0.190921127796D-07",
         "    0.800000000000D+01 0.630000000000D+02-0.190921127796D-07", NavEphemerisResult::NotKept, "", all - 1},
        {"IODE beyond 2e9", "    0.630000000000D+02-0.897500000000D+02", "    0.630000000000D+11-0.897500000000D+02",
         NavEphemerisResult::BadValue, "Number out of range", 0},
        {"day 31 of June", " 1 10  7  1  0  0  0.0", " 1 10  6 31  0  0  0.0", NavEphemerisResult::BadValue,
         "Invalid argument to date encode: 2010-6-31", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = ReadEphemerides(Replaced(day, c.from, c.to));
        ASSERT_EQ(o.others.size(), 1u);
        EXPECT_EQ(o.others[0].What, c.kind);
        EXPECT_EQ(o.others[0].Text, c.text);
        EXPECT_EQ(o.kept.size(), c.kept);
    }
}

}  // namespace
}  // namespace gnss::files
