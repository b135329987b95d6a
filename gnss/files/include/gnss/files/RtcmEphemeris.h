// Broadcast ephemerides of RTCM 3 streams read and written: 1019 GPS, 1020
// GLONASS, 1041 NavIC, 1042 BeiDou, 1044 QZSS, 1045 Galileo F/NAV and 1046
// Galileo I/NAV, as navigation records laid out as the project keeps them
// (each system's own time scale for its reference times, as RINEX gives
// them). The truncated broadcast weeks (ten bits for GPS, QZSS and NavIC,
// twelve for Galileo, thirteen for BeiDou) are resolved to the era nearest
// the stream's time; a record whose values no satellite of its system can
// have (an orbit far from the system's, a reference time beyond the week,
// a time far from the stream's) is refused. Accuracy indices become metres
// (the URA nominal values of IS-GPS-200, Galileo's SISA), the fit interval
// hours, and the transmission time the stream's time when it arrived.
#pragma once

#include "gnss/models/BroadcastOrbit.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qvx::rtcm {

struct EphemerisContext {
    // The stream's time (0.1 ms ticks, GPS scale) when the message arrived:
    // the broadcast weeks are placed nearest it, and it is the record's
    // transmission time.
    int64_t StreamTime = 0;
    int LeapSeconds = 0;  // GPS - UTC at the stream's time
    // Farthest a record's reference time may lie from the stream's time.
    int64_t Reach = int64_t{7} * 86400 * 10000;
};

// DecodeEphemeris's reason for a record beyond the context's reach: a
// stream placed in the wrong week, as a recording under a wrong date is.
inline constexpr const char* kFarFromStreamTime = "reference time far from the stream's time";

bool IsEphemerisMessage(int messageNumber);
// False (and why) for another message, one cut short, or values out of range.
bool DecodeEphemeris(std::span<const uint8_t> payload, const EphemerisContext& context, gnss::models::EphemData& out,
                     std::string* why = nullptr);
// The message of the record's system (1045 for a Galileo F/NAV record, else
// 1046); false for a system without one.
bool EncodeEphemeris(const gnss::models::EphemData& e, std::vector<uint8_t>& payload);

// The full week of a truncated broadcast week (bits wide) nearest to a
// reference full week.
int NearestWeek(int truncated, int bits, int64_t referenceWeek);

// URA index 0..15 → nominal metres (2.0, 2.8, 4.0 ... 8192) and back.
double UraMetres(int index);
int UraIndex(double metres);
// Galileo SISA index 0..255 → metres (-1 for 255, no accuracy prediction).
double SisaMetres(int index);
int SisaIndex(double metres);

}  // namespace qvx::rtcm
