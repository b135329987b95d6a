// The broadcast ephemerides of the receivers' native log (.qrl), decoded
// without a database: for the desktop's import and mzrtk's real-time inputs
// alike (the messages come from QrlStreamReader's OnNavigation or the
// import's own navigation pass).
//
// Method. Layout E (GE GPS, QE QZSS, IE NavIC, CN BeiDou, EN Galileo): the
// Keplerian elements as the receiver sends them (angles in semicircles made
// radians with the broadcast pi), EN with the Galileo group delays,
// ionosphere terms and navigation type; layout G (NE): the GLONASS state
// vector at tb of a day of the four-year cycle, dated on the UTC scale as
// the GLONASS orbit computation takes it. A record's week is placed within
// 512 weeks of the epoch it follows, then within half a week of it; BeiDou
// weeks count from their own origin.
//
// Limits: GPS and QZSS bodies of exactly 123 bytes, NavIC and BeiDou of at
// least 123, Galileo of at least 145 (its F/NAV records, type 2, passed
// over); GLONASS bodies of 80 or 88 bytes, an unset slot (255) or a day
// beyond 1464 passed over; a satellite number of no satellite is told
// apart (kNoSatellite), for the caller to refuse the record. Almanacs, the
// ionosphere and the time-system messages are the import's.
#pragma once

#include "gnss/models/BroadcastOrbit.h"
#include "gnss/models/GpsTime.h"

#include <cstdint>

namespace qvx {

// How a navigation record of a native log is dated: the epoch time it
// follows, the 1024-week era of the receiver's date (ten-bit weeks), the
// start of the date's four-year GLONASS cycle and GPS - UTC.
struct QrlNavClock {
    gnss::models::GpsTime Current = 0;
    int64_t WeekBase = 0;
    gnss::models::GpsTime CycleStart = 0;
    int LeapSeconds = 0;
};

// The system index of a navigation message identifier (0 none). The first
// letter is the receiver's system letter (G GPS, N GLONASS, E Galileo, W
// SBAS, I NavIC, Q QZSS, C BeiDou), the second the message: E or N
// ephemeris, A almanac, U time-system parameters; UO is GPS's ionosphere
// and UTC message.
int QrlNavigationSystem(int index);

// The reference time of a navigation record from its week and seconds:
// BeiDou weeks from their own origin, other weeks unrolled to the epoch.
gnss::models::GpsTime QrlEphemerisTime(const QrlNavClock& clock, int system, int64_t week, int64_t seconds);

enum class QrlNavRead { NotTaken, Decoded, NoSatellite };
// Layout E (index the identifier) and layout G into their record; `number`
// gets the satellite number the body gives (for a NoSatellite message).
QrlNavRead ReadQrlKepler(int index, const uint8_t* body, int length, const QrlNavClock& clock, gnss::models::EphemData& e,
                         int& number);
QrlNavRead ReadQrlGlonass(const uint8_t* body, int length, const QrlNavClock& clock, gnss::models::EphemData& e, int& number);

}  // namespace qvx
