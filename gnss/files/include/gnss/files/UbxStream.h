// u-blox receiver logs in the UBX binary protocol (u-blox's public protocol
// description) as a stream, without a database: for the desktop's import
// and mzrtk's real-time inputs.
//
// Method. A frame is 0xB5 0x62, class, id, a little-endian payload length,
// the payload and the two-byte Fletcher checksum over class to payload.
// UbxStreamReader cuts bytes handed in pieces of any size into checked
// frames, stepping one byte on over garbage, a claimed length over
// kMaxPayload and a checksum that fails. Messages read: RXM-RAW (older
// single-frequency receivers: GPS and SBAS L1) and RXM-RAWX (M8 and F9:
// every system and signal of RawxSignal), each one epoch handed on with its
// measurements as the receiver gives them (code and phase as sent, the
// phase's loss-of-lock bits as convbin writes them); the GPS L1 C/A
// navigation subframes of RXM-SFRB and RXM-SFRBX and the QZSS L1 C/A ones
// of RXM-SFRBX (the same LNAV layout), subframes 1 to 3 of one issue of
// data into a broadcast ephemeris; and the GLONASS L1 strings of
// RXM-SFRBX (GLONASS ICD 5.1, 4.4), strings 1 to 4 of one frame, each
// passing its Hamming code (ICD 4.7), into an ephemeris with the channel
// RXM-SFRBX gives (the strings carry none), dated by the log's epochs as
// RTCM 3's 1020, whose fields the strings are. Every other message is
// counted in Frames and passed over.
//
// Limits: payloads of at most 8176 bytes, the largest message read (a
// RXM-RAWX of 255 measurements; the length field would allow 65535, but
// a longer claim is taken for garbage so that a false start stalls a
// live stream for no more than 8 kB); satellites numbered 1..255 (the
// program's numbering, MakeSatNumber); a RAWX measurement of a system or
// signal RawxSignal does not name, and a RAW one of neither GPS 1-32 nor
// SBAS 120-158, is left out; a phase of a standard deviation above 5 steps
// (0.02 cycles) reads 0; a message too short for its count is passed over
// whole; the ten-bit broadcast week is placed in the era nearest the last
// epoch's time (else the reference time, else the system clock). A log has
// no station position.
#pragma once

#include "gnss/models/BroadcastOrbit.h"
#include "gnss/models/GpsTime.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace qvx::ubx {

constexpr int kMaxPayload = 16 + 32 * 255;  // RXM-RAWX of 255 measurements

// The checksum of bytes (class to payload end) matches the two bytes after them.
bool ChecksumGood(const uint8_t* bytes, size_t count);
// The length of the checked frame at the start of bytes, 0 when none
// starts there; incomplete when one may but its bytes have not all come.
size_t FrameAt(const uint8_t* bytes, size_t count, bool& incomplete);

// The RINEX 3 signal (band digit and attribute, "1C") of a RXM-RAWX
// measurement; empty for one not read. sigId is 0 for receivers that do
// not report it (M8).
std::string_view RawxSignal(int gnssId, int sigId);
// The program's system index of a UBX gnssId; 0 for none.
int SystemOfGnssId(int gnssId);

struct Measurement {
    int Satellite = 0;  // the program's satellite number
    int System = 0;     // system index
    std::string_view Signal;
    double Code = 0, Phase = 0, Doppler = 0, Cno = 0;  // m, cycles, Hz, dB-Hz; 0 not measured
    uint8_t Lli = 0;                                   // bit 0 a slip, bit 1 half-cycle ambiguous
    int GlonassK = 0;
};

struct Epoch {
    gnss::models::GpsTime Time = 0;  // the receiver's time tag, to the tick
    double TagRemainder = 0;         // the tag's part below the tick, in ticks
    std::vector<Measurement> Measurements;
};

// Where the program's observation slots keep a signal of a UBX log (the
// bands of RINEX 3.04 as the import reads them): the band's code item (1,
// 4, ..., 16; its phase and Doppler the two after it), the band 1..6 and
// the signal's rank among those filling the band (0 best); Item 0 for a
// signal no slot keeps.
struct SlotSignal {
    int Item = 0;
    int Band = 0;
    int Rank = 0;
};
SlotSignal SlotOf(int system, std::string_view signal);

// One band of a satellite as the slots keep it: the values of its
// signals' measurements in the epoch's order until one gave a code, a value
// of 0 (not measured) leaving the one before; Lli goes with the phase.
struct SlotBand {
    double Code = 0, Phase = 0, Doppler = 0, Cno = 0;
    uint8_t Lli = 0;
};
struct SlotSatellite {
    int Satellite = 0, System = 0;
    int GlonassK = 0;                 // GLONASS: the first measurement's frequency channel; else 0
    std::array<SlotBand, 6> Bands{};  // slot bands 1..6
};
// An epoch's satellites with a signal a slot keeps, in the order first measured.
std::vector<SlotSatellite> SlotSatellites(const Epoch& epoch);

class UbxStreamReader {
public:
    // referenceTime: GPS ticks near the log, to place the ten-bit broadcast
    // weeks before any epoch has come (0: the system clock).
    explicit UbxStreamReader(gnss::models::GpsTime referenceTime = 0) : reference_(referenceTime) {}

    void Feed(const uint8_t* bytes, size_t count);
    // The end of the stream: a frame start whose bytes never came is stepped over.
    void Finish();

    std::function<void(const Epoch&)> OnEpoch;
    std::function<void(const gnss::models::EphemData&)> OnEphemeris;
    // Every checked frame, before it is decoded: (class << 8) | id.
    std::function<void(int message)> OnMessage;

    int64_t Frames = 0, Epochs = 0, Ephemerides = 0;

private:
    void Scan(bool atEnd);
    void Decode(int cls, int id, const uint8_t* p, int length);
    void DecodeRaw(const uint8_t* p, int length);
    void DecodeRawx(const uint8_t* p, int length);
    // system: GPS or QZSS (the program's system index)
    void DecodeSubframe(int prn, const std::array<uint32_t, 10>& words, int system);
    void DecodeGlonassString(int channel, const uint8_t* words);
    uint8_t PhaseFlags(int sat, int band, bool slip, bool havePhase, uint8_t half);

    gnss::models::GpsTime reference_;
    std::vector<uint8_t> pending_;
    size_t at_ = 0;
    Epoch epoch_;
    // GPS subframes 1 to 3 (24 data bits a word) of each satellite
    struct Subframes {
        std::array<std::array<uint32_t, 10>, 3> words{};
        int have = 0;  // bit k: subframe k + 1
    };
    std::array<Subframes, 33> subframes_{};
    std::array<Subframes, 11> qzssSubframes_{};
    // GLONASS strings 1 to 4 (85 bits each, from the idle bit) of each
    // frequency channel's satellite as they came, and the epoch time of each
    struct Strings {
        std::array<std::array<uint8_t, 12>, 4> bits{};
        std::array<gnss::models::GpsTime, 4> at{};
    };
    std::array<Strings, 14> glonass_{};  // by channel + 7
    // Each satellite's tracking of a band digit: measured before, the lock
    // time (ms) and whether the receiver had taken a half cycle off at its
    // last measurement, and a slip waiting for the next phase.
    struct Track {
        bool seen = false, subtracted = false, pending = false;
        int lock = 0;
    };
    std::array<std::array<Track, 10>, 256> tracks_{};
};

}  // namespace qvx::ubx
