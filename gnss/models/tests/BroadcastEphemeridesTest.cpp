// Which broadcast record serves a satellite at a time: a GPS record two
// hours either side of its bin, a GLONASS one the bins beside its own, a
// record 100 s before a bin in that bin, the later of two in one bin, and a
// record added later replacing one of the same time and satellite.
#include "gnss/models/BroadcastEphemerides.h"

#include <gtest/gtest.h>

using namespace gnss::models;

namespace {

GpsTime At(double hours) {
    return CalendarToGpsTime(2020, 6, 25, 0, 0, 0) + static_cast<GpsTime>(hours * 3600 * kTicksPerSecond);
}

EphemData Record(SatNumber sat, double hours, int iode = 0, int8_t k = 0) {
    EphemData e;
    e.Svprn = sat;
    e.SatCode = static_cast<uint8_t>(SatNumberToSystem(sat));
    e.Time = At(hours);
    e.iode = static_cast<uint16_t>(iode);
    e.freqNum = k;
    return e;
}

}  // namespace

TEST(BroadcastEphemerides, EachTimeHasTheRecordOfItsBinOrOneWithinReach) {
    const SatNumber g05 = MakeSatNumber(5, 1), r07 = MakeSatNumber(7, 2);
    BroadcastEphemerides set;
    set.Reset(At(0), At(24));
    // by time, then satellite, as a store loads them
    for (const EphemData& e :
         {Record(g05, 2, 1), Record(r07, 2, 10, -3), Record(g05, 4, 2), Record(g05, 4.2, 3), Record(g05, 10 - 90.0 / 3600, 4)})
        set.Append(e);
    set.Index();
    const struct {
        SatNumber sat;
        double hours;
        int iode;  // -1: none serves
    } cases[] = {
        {g05, 0.0, 1},  {g05, 1.9, 1},    {g05, 2.2, 1},    // its own bin and the eight before
        {g05, 2.3, 3},  {g05, 3.99, 3},                     // the 04:00 bin's record fills the bins back to its neighbour's
        {g05, 4.0, 3},  {g05, 4.24, 3},                     // the later of the two in the bin
        {g05, 6.2, 3},  {g05, 6.25, -1},  {g05, 7.99, -1},  // two hours on, and none between
        {g05, 8.0, 4},  {g05, 9.99, 4},                     // 09:58:30 serves from its 10:00 bin
        {g05, 12.2, 4}, {g05, 12.25, -1}, {r07, 1.74, -1}, {r07, 1.75, 10}, {r07, 2.49, 10}, {r07, 2.5, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SatNumberToText(c.sat) + " at " + std::to_string(c.hours) + " h");
        set.SelectTime(At(c.hours));
        const EphemData* e = set.EphemDataOf(c.sat);
        if (c.iode < 0) {
            EXPECT_EQ(e, nullptr);
            continue;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->iode, c.iode);
    }
    set.SelectTime(At(2));
    EXPECT_EQ(set.GlonassFrequency(r07), -3);
    EXPECT_EQ(set.GlonassChannelSat(-3), r07);
    EXPECT_EQ(set.CurrentList().size(), 2u);
    EXPECT_EQ(set.RecordCount(), 5);

    // a record of the same time and satellite decoded again replaces it
    set.Add(Record(g05, 2, 7));
    set.SelectTime(At(1));
    ASSERT_NE(set.EphemDataOf(g05), nullptr);
    EXPECT_EQ(set.EphemDataOf(g05)->iode, 7);
    EXPECT_EQ(set.RecordCount(), 5);
}
