// The station messages of RTCM 3 (1005/1006, 1007/1008/1033, 1013 and the
// GLONASS code-phase biases of 1230) written and read back, and the
// truncated weeks of the ephemeris messages.
#include "gnss/files/RtcmBits.h"
#include "gnss/files/RtcmEphemeris.h"
#include "gnss/files/RtcmStation.h"
#include "gnss/files/RtcmStream.h"
#include "gnss/models/GpsTime.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qvx;

namespace {

// 2012-01-01 00:00 GPS time: week 1669, day 0.
constexpr gnss::models::GpsTime kJanuary2012 = 1669 * gnss::models::kTicksPerWeek;

}  // namespace

// The weeks of each system's width placed near the stream's week.
TEST(RtcmEphemeris, TruncatedWeeksNearTheStream) {
    // 1562 % 1024 is 538, the 10-bit remainder. Adding one cycle of 1024 gives back 1562, the
    // candidate nearest the reference week.
    EXPECT_EQ(rtcm::NearestWeek(1562 % 1024, 10, 1562), 1562);
    // Around a rollover the nearest week may lie in the cycle before the reference: 1023 + 1024 =
    // 2047 is 2 weeks from 2049, while 3071 is 1022 away.
    EXPECT_EQ(rtcm::NearestWeek(1023, 10, 2049), 2047);
    EXPECT_EQ(rtcm::NearestWeek(5, 10, 2049), 2053);
    // With 13 bits a cycle is 8192 weeks, so 689 comes back with no cycle added.
    EXPECT_EQ(rtcm::NearestWeek(2045 - 1356, 13, 2045 - 1356), 2045 - 1356);
}

// 1005/1006, 1007/1008/1033, 1013 and 1230 written and read back.
TEST(RtcmStationMessages, WrittenAndReadBack) {
    RtcmStationBlock st;
    st.MessageNumber = 1006;
    // 4095 fills the 12-bit station field, so a narrower read or write would show.
    st.StationId = 4095;
    st.Gps = st.Glonass = 1;
    // Four decimals match the message's 0.1 mm steps, so the coordinates survive the integer
    // fields and can be compared as doubles; X also covers the sign.
    st.X = -3976219.5082, st.Y = 3382372.5671, st.Z = 3652512.9849;
    st.AntennaHeight = 1.5432;
    RtcmStationBlock back;
    ASSERT_TRUE(rtcm::DecodeStation(rtcm::EncodeStation(st), back));
    EXPECT_EQ(back.MessageNumber, 1006);
    EXPECT_EQ(back.StationId, 4095);
    EXPECT_DOUBLE_EQ(back.X, st.X);
    EXPECT_DOUBLE_EQ(back.Z, st.Z);
    EXPECT_DOUBLE_EQ(back.AntennaHeight, st.AntennaHeight);
    EXPECT_EQ(back.Glonass, 1);

    for (int number : {1007, 1008, 1033}) {
        RtcmDescriptorBlock d;
        d.MessageNumber = number;
        d.AntennaDescriptor = "TRM29659.00     NONE";
        d.AntennaSerial = "12345";
        d.ReceiverType = "TRIMBLE 5700";
        d.Firmware = "1.24";
        d.ReceiverSerial = "00000";
        RtcmDescriptorBlock got;
        // Set beforehand to show that decoding leaves alone a field its message doesn't carry:
        // 1007 has no antenna serial, so "kept" must remain, while 1008 and 1033 overwrite it.
        got.AntennaSerial = "kept";
        ASSERT_TRUE(rtcm::DecodeDescriptor(rtcm::EncodeDescriptor(d), got)) << number;
        EXPECT_EQ(got.AntennaDescriptor, d.AntennaDescriptor);
        EXPECT_EQ(got.AntennaSerial, number == 1007 ? "kept" : "12345");
        EXPECT_EQ(got.ReceiverType, number == 1033 ? "TRIMBLE 5700" : "");
    }

    RtcmSystemParameters sp;
    sp.Mjd = 53462;  // 2005-04-02
    sp.SecondOfDay = 3599;
    sp.LeapSeconds = 13;
    sp.Messages = {{1074, true, 30}, {1005, false, 10}};
    RtcmSystemParameters spBack;
    ASSERT_TRUE(rtcm::DecodeSystemParameters(rtcm::EncodeSystemParameters(sp), spBack));
    EXPECT_EQ(spBack.Mjd, 53462);
    EXPECT_EQ(spBack.SecondOfDay, 3599);
    EXPECT_EQ(spBack.LeapSeconds, 13);
    // Stops the test here on a wrong count, before the entries are indexed.
    ASSERT_EQ(spBack.Messages.size(), 2u);
    EXPECT_EQ(spBack.Messages[0].Number, 1074);
    EXPECT_DOUBLE_EQ(spBack.Messages[0].Interval, 30);

    // 1230: L1 C/A and L2 P sent (mask 1001), 0.02 m steps
    rtcm::BitWriter w;
    w.U(1230, 12);
    w.U(7, 12);
    w.U(1, 1);
    w.U(0, 3);
    // The mask is read from its high bit: 1001 selects the first and fourth signals, and only
    // their two values follow, in that order.
    w.U(0b1001, 4);
    w.S(-3597, 16);  // -71.94 m
    w.S(625, 16);    // 12.50 m
    rtcm::RtcmStreamReader reader(kJanuary2012);
    // The reader takes framed bytes, so the bare payload is wrapped first.
    const auto frame = rtcm::Frame(w.Bytes());
    reader.Feed(frame.data(), frame.size());
    EXPECT_TRUE(reader.HaveBiases());
    EXPECT_EQ(reader.GlonassBiases.StationId, 7);
    EXPECT_TRUE(reader.GlonassBiases.Aligned);
    EXPECT_DOUBLE_EQ(reader.GlonassBiases.Bias[0], -71.94);
    // A signal absent from the mask reads as NaN, which keeps it distinct from a bias sent as
    // zero.
    EXPECT_TRUE(std::isnan(reader.GlonassBiases.Bias[1]));
    EXPECT_TRUE(std::isnan(reader.GlonassBiases.Bias[2]));
    EXPECT_DOUBLE_EQ(reader.GlonassBiases.Bias[3], 12.5);
}
