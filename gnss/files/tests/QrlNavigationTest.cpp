// The native log's ephemerides decoded from a stream: testdata/qrl's logs
// carry the GPS records of rinex/07590920.05n and 30400920.05n (the native
// log writer's copy of them), and each decodes to its RINEX record's
// reference time and elements; layouts it does not take and satellites of
// no number are told apart.
#include "gnss/files/QrlNavigation.h"

#include "TestFiles.h"
#include "gnss/files/QrlLog.h"
#include "gnss/files/RinexNav.h"
#include "gnss/models/Calendar.h"
#include "gnss/models/Satellites.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace qvx;
using gnss::files::test::Text;

namespace {

// The mask keeps the low eight bits before the cast, so 256 would be looked up as satellite 0.
int SystemOf(int n) { return gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(n & 255)); }

constexpr gnss::models::GpsTime kDay = 9218LL * gnss::models::kTicksPerDay;  // 2005-04-02

// Gathers the decoded GPS ephemerides in the order the reader reports them. The callback fills the
// result while the log is fed, so it is set before Feed, and the result is returned only after
// Finish.
std::vector<gnss::models::EphemData> Ephemerides(const std::string& log) {
    std::vector<gnss::models::EphemData> out;
    qrl::QrlStreamReader r(&gnss::models::CarrierFrequency, &SystemOf, 13, kDay);
    r.OnNavigation = [&](const qrl::QrlNavigation& n) {
        if (QrlIdText(n.Index) != "GE") return;
        // A DateBase of 0 counts as no date, and kDay, the day these logs cover, takes its place.
        const gnss::models::GpsTime day = n.DateBase != 0 ? n.DateBase : kDay;
        const int64_t week = gnss::models::GpsTimeToWeek(day);
        // The second field is the first week of the 1024-week cycle the day lies in: kDay falls in
        // week 1316, 1316 % 1024 is 292, and 1316 - 292 gives 1024. A Time of 0 falls back to the
        // day.
        const QrlNavClock clock{n.Time != 0 ? n.Time : day, week - week % 1024, 0, 13};
        gnss::models::EphemData e;
        int number = 0;
        // A body with another verdict is dropped silently here; the caller's check on the count
        // notices if too few are left.
        if (ReadQrlKepler(n.Index, n.Body.data(), static_cast<int>(n.Body.size()), clock, e, number) == QrlNavRead::Decoded)
            out.push_back(e);
    };
    r.Feed(reinterpret_cast<const uint8_t*>(log.data()), log.size());
    r.Finish();
    return out;
}

TEST(QrlNavigation, GpsRecordsAsTheRinexFiles) {
    for (const char* station : {"0759", "3040"}) {
        SCOPED_TRACE(station);
        const std::vector<gnss::models::EphemData> got = Ephemerides(Text(std::string("qrl/") + station + "0920.qrl"));
        gnss::files::NavHeader header;
        std::string error;
        std::map<std::pair<int, gnss::models::GpsTime>, gnss::files::NavRecord> records;
        ASSERT_TRUE(gnss::files::ReadRinexNav(
            Text(std::string("rinex/") + station + "0920.05n"), header, nullptr, nullptr,
            [&](const gnss::files::NavRecord& r) {
                // Two-digit years pivot at 80: 05 becomes 2005 and 80 becomes 1980, while a year
                // of 100 or more stands as written.
                const int year = r.Year < 80 ? r.Year + 2000 : r.Year < 100 ? r.Year + 1900 : r.Year;
                const int64_t days = gnss::models::DaysFromCivil(year, r.Month, r.Day) - gnss::models::DaysFromCivil(1980, 1, 6);
                // The key must equal the decoded time tick for tick, so the seconds are rounded to
                // whole ticks; truncation could land one tick low and miss the record.
                const gnss::models::GpsTime t = days * gnss::models::kTicksPerDay +
                                                (r.Hour * 3600 + r.Minute * 60) * gnss::models::kTicksPerSecond +
                                                std::llround(r.Second * gnss::models::kTicksPerSecond);
                // A second record of the same satellite and time replaces the first.
                records[{r.Number, t}] = r;
                return true;
            },
            error))
            << error;
        // Without this an empty result would pass, since the loop below would check nothing. The
        // comparison runs one way: a RINEX record that the log lacks is not reported.
        ASSERT_GT(got.size(), 5u);
        for (const gnss::models::EphemData& e : got) {
            const auto it = records.find({gnss::models::SatNumberToPrn(e.Svprn), e.Time});
            ASSERT_NE(it, records.end()) << gnss::models::SatNumberToText(e.Svprn) << " at " << e.Time;
            const double* v = it->second.Values;
            // the log keeps doubles for the orbit's shape and angles, floats for the rest
            EXPECT_NEAR(e.roota, v[10], 1e-9 * v[10]);
            EXPECT_NEAR(e.ecc, v[8], 1e-12);
            EXPECT_NEAR(e.mo, v[6], 1e-9);
            // The tolerance is relative because a float holds about seven digits; the small
            // constant keeps it above zero when the RINEX value is 0.
            EXPECT_NEAR(e.af0, v[0], 1e-6 * std::fabs(v[0]) + 1e-15);
            EXPECT_EQ(e.toe, std::lround(v[11]));
            EXPECT_EQ(e.TocGpsWeek, std::lround(v[21]));
        }
    }
}

TEST(QrlNavigation, BodiesNotTakenAndSatellitesOfNoNumber) {
    std::vector<uint8_t> body(123, 0);
    const QrlNavClock clock{kDay, 1024, 0, 13};
    gnss::models::EphemData e;
    int number = 0;
    const int ge = IdIndex("GE");
    struct Case {
        const char* what;
        int index;
        size_t size;
        uint8_t satellite;
        QrlNavRead want;
    } cases[] = {
        {"a whole GPS record", ge, 123, 7, QrlNavRead::Decoded},
        {"a GPS body one byte short", ge, 122, 7, QrlNavRead::NotTaken},
        {"GPS satellite 0", ge, 123, 0, QrlNavRead::NoSatellite},
        {"no navigation identifier", IdIndex("SI"), 123, 7, QrlNavRead::NotTaken},
    };
    // The body is zeroed and resized for each case, so only its length, its first byte and the
    // identifier decide the verdict.
    for (const Case& c : cases) {
        body.assign(c.size, 0);
        body[0] = c.satellite;
        EXPECT_EQ(ReadQrlKepler(c.index, body.data(), static_cast<int>(body.size()), clock, e, number), c.want) << c.what;
        if (c.want == QrlNavRead::NoSatellite) EXPECT_EQ(number, c.satellite) << c.what;
    }
    body.assign(88, 0);
    body[0] = 255;  // an unset GLONASS slot
    // This call and the next differ only in the first byte: 255 means the layout is not taken,
    // whereas 40 is a slot that has no satellite and is handed back in number.
    EXPECT_EQ(ReadQrlGlonass(body.data(), 88, clock, e, number), QrlNavRead::NotTaken);
    body[0] = 40;  // no GLONASS slot
    EXPECT_EQ(ReadQrlGlonass(body.data(), 88, clock, e, number), QrlNavRead::NoSatellite);
    EXPECT_EQ(number, 40);
}

}  // namespace
