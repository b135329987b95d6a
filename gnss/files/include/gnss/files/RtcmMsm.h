// Multiple Signal Messages of RTCM 3 (RTCM 10403.3, messages 1071 to 1137:
// MSM1 to MSM7 of GPS, GLONASS, Galileo, SBAS, QZSS, BeiDou and NavIC),
// decoded into and encoded from plain structures: the header with its
// satellite, signal and cell masks, the satellite data (rough range in
// milliseconds of light travel, GLONASS channel, rough phase-range rate)
// and the cell data (fine ranges, lock time, half-cycle ambiguity, CNR,
// fine rate), each value NaN where the message marks it invalid or does
// not carry it. The signal ids map to RINEX 3 signal names ("1C", "2W").
// Ranges come to 2^-29 ms (0.56 mm) in MSM6/7 and 2^-24 ms (18 mm) in
// MSM1 to MSM5, phases to 2^-31 and 2^-29 ms. No database, no project types.
//
// Limits: at most 64 cells a message (a larger mask is refused).
//
// Accuracy: each field to its resolution in RTCM 10403.3 (MSM4 phase range
// 2^-29 ms, MSM7 2^-31 ms); encoding then decoding gives the value back to
// that resolution.
#pragma once

#include "utils/SatSystem.h"

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvx::rtcm {

using gnss::SatSystem;

constexpr double kLightMs = 299792.458;  // metres of light travel in one millisecond
// At most 64 cells (satellites x signals) a message: the cell mask is 64 bits wide.
constexpr int kMaxMsmCells = 64;

// 1071..1137 → system and MSM type 1..7; None and 0 for other numbers.
gnss::SatSystem MsmSystem(int messageNumber);
int MsmType(int messageNumber);
int MsmMessageNumber(gnss::SatSystem system, int type);

// The RINEX 3 signal ("1C") of an MSM signal id 1..32; empty for a
// reserved id. The id of a signal; 0 when MSM has none for it.
std::string_view MsmSignalName(gnss::SatSystem system, int signalId);
int MsmSignalId(gnss::SatSystem system, std::string_view signal);

// The satellite number within its system (as the project counts: GPS 5 for
// G05, SBAS 20 for S20 = PRN 120, QZSS 1 for J01 = PRN 193) of an MSM
// satellite id 1..64, and back; 0 when there is none.
int MsmSatelliteNumber(gnss::SatSystem system, int id);
int MsmSatelliteId(gnss::SatSystem system, int number);

// Lock-time indicators as times in milliseconds: the shortest lock the
// indicator stands for and the time it stays below (infinity for the last
// step). DF402 (4 bits, MSM2 to MSM5), DF407 (10 bits, MSM6 and MSM7) and
// DF013/DF019 (7 bits, 1001 to 1004 and 1009 to 1012).
struct LockRange {
    double Minimum = 0, Below = 0;
};
LockRange MsmLockRange(int indicator);
LockRange MsmExtendedLockRange(int indicator);
LockRange LegacyLockRange(int indicator);
// The indicators of a lock time (ms) as an encoder writes them.
int MsmLockIndicator(double ms);
int MsmExtendedLockIndicator(double ms);

struct MsmHeader {
    int MessageNumber = 0;
    gnss::SatSystem System = gnss::SatSystem::None;
    int Type = 0;  // 1..7
    int StationId = 0;
    // GPS, Galileo, SBAS, QZSS, NavIC: ms of week; BeiDou: ms of the BDT
    // week; GLONASS: the day of week (0 Sunday .. 6, 7 unknown) in bits
    // 27-29 and the ms of the Moscow day below.
    uint32_t EpochTime = 0;
    bool Multiple = false;  // more messages of the same epoch follow
    int Iods = 0, ClockSteering = 0, ExternalClock = 0, Smoothing = 0, SmoothingInterval = 0;
    int Reserved = 0;  // the seven bits after IODS (a session time in early streams), sent back as read
};

struct MsmSatellite {
    int Id = 0;               // 1..64
    double RoughRange = NAN;  // ms (integer and fraction); NaN invalid
    int Extended = -1;        // extended information (GLONASS: channel + 7), -1 not sent
    double RoughRate = NAN;   // m/s
};

struct MsmCell {
    int Satellite = 0;       // index into the satellites
    int SignalId = 0;        // 1..32
    double FineRange = NAN;  // ms
    double FinePhase = NAN;  // ms
    int Lock = -1;           // indicator as sent, -1 not sent
    bool HalfCycle = false;
    double Cnr = NAN;       // dB-Hz; NaN not sent or not measured
    double FineRate = NAN;  // m/s
};

struct MsmMessage {
    MsmHeader Header;
    // MSM1 to MSM3 send the rough range modulo one millisecond only: the
    // whole milliseconds come from an approximate range.
    bool ModuloMs = false;
    std::vector<MsmSatellite> Satellites;  // in satellite-id order
    std::vector<MsmCell> Cells;            // satellite by satellite, signals in id order
    // The values of a cell: NaN when not carried or invalid.
    double Pseudorange(const MsmCell& c) const;     // metres
    double PhaseRange(const MsmCell& c) const;      // metres
    double PhaseRangeRate(const MsmCell& c) const;  // m/s
};

// Decodes a payload of message 1071..1137. False (and why) for another
// number, a reserved or oversized mask (more than 64 cells), or a payload
// shorter than its masks say; nothing is read past the payload.
bool DecodeMsm(std::span<const uint8_t> payload, MsmMessage& out, std::string* why = nullptr);
// The payload of a message of the header's number and type. Values beyond
// a field's range are sent as invalid; at most 64 cells are written (the
// caller splits larger epochs). False when nothing can be encoded.
bool EncodeMsm(const MsmMessage& message, std::vector<uint8_t>& payload);

}  // namespace qvx::rtcm
