// The receivers' native log (.qrl) as a stream, without a database: for the
// desktop's import, mzrtk's real-time inputs and the receiver plumbing.
//
// Method. A message is two identifier characters, its body length as three
// upper-case hex digits and the body with the trailer of the identifier's
// checksum kind (none, an 8-bit rotating checksum, two unchecked bytes, or
// the checksum as two hex characters). QrlFrameSplitter cuts bytes handed
// in pieces of any size into checked messages, stepping one byte on over
// garbage and over a message whose checksum fails. QrlStreamReader keeps an
// epoch's messages (the last of each identifier) until the epoch's end
// message (whichever of "~~", "||" and "::" the log uses first), then
// decodes them: the time from the receiver's date (RD) and the time of day
// (~~, ::) or the GPS week and milliseconds (GT); the satellites from the
// list (SI) with the GLONASS slots (NN) and antenna letters (AN); codes,
// phases, Dopplers, signal-to-noise and lock flags of every band through
// the same table of messages and the same value rules as the import
// (ApplyEpochValue). Navigation messages go on as they come, with the time
// of the epoch they follow; their records are the caller's to decode.
//
// Limits: bodies of at most 4095 bytes (the length field); an epoch of at
// most 255 listed satellites; only the first antenna's satellites (letter
// a) are handed on; an epoch before any date (RD or GT) is not dated and is
// dropped, counted; an epoch whose per-satellite message does not fit its
// list is dropped whole, counted; a time of day that goes back to within
// two minutes of a day after the last is taken as the next day; epochs led
// by their time (~~) with no end message go on when the next one starts
// (one interval late) or at Finish; firmware before 3.7.0's place of the
// BeiDou B2 items is not moved as the import moves it; an 8-bit checksum passes
// one garbage message start in 256 by chance, and what its length then
// swallows is lost, as it is from the import.
#pragma once

#include "gnss/models/Constants.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

constexpr int kQrlIdCount = 237;  // index 237 stands for an unknown identifier
constexpr int kQrlUnknownId = 237;

// The identifier of an index 0..236 ("" otherwise).
std::string_view QrlIdText(int index);
// 0..236, or 237 for a text that is no identifier.
int IdIndex(std::string_view text);
// 0 none, 1 8-bit checksum byte, 2 two unchecked bytes, 3 checksum as two hex characters.
int ChecksumKind(int index);
// Size of the trailer of a checksum kind.
inline int ChecksumTrailerSize(int kind) { return kind == 0 ? 0 : kind == 1 ? 1 : 2; }
uint8_t Checksum8(const uint8_t* bytes, size_t n);
std::array<char, 2> ChecksumHex(const uint8_t* bytes, size_t n);
// Both identifier characters in '0'..'~', not both digits, then three
// characters of "0123456789ABCDEF". p must hold at least 5 bytes.
bool IsMessageStart(const uint8_t* p);
// The body length (trailer included) of a message start.
int QrlBodyLength(const uint8_t* start);
// Whether the message at start (5 header bytes and `length` body bytes)
// passes the checksum of its identifier's kind.
bool QrlChecksumGood(const uint8_t* start, int index, int length);

// One whole message: identifier, length, body, the trailer of the
// identifier's checksum kind (zero bytes for kind 2) and CR LF.
std::string FrameQrlMessage(int index, std::string_view body);

// CRC-16, polynomial 0x1021, most significant bit first; the caller gives
// the initial value and there is no final exclusive-or.
uint16_t Crc16Update(uint16_t crc, const uint8_t* bytes, int n);

// The length of the checked message at the start of bytes (header and
// body), 0 when none starts there; incomplete when one may but its bytes
// have not all come.
size_t QrlFrameAt(const uint8_t* bytes, size_t count, bool& incomplete);

namespace qrl {

constexpr double kPi = 3.1415926535897932387;
using gnss::kSpeedOfLight;
// GPS time in ticks of 0.1 ms since 6 January 1980, as the program keeps it.
constexpr int64_t kTicksPerSecond = 10000;
constexpr int64_t kTicksPerDay = 86400 * kTicksPerSecond;
constexpr int64_t kTicksPerWeek = 7 * kTicksPerDay;

// Firmware numbers are major x 10000 + minor x 100 + patch (30700 is
// 3.7.0). The pseudorange offset table changed with 3.6.0, the scale table
// and the place of the BeiDou B2 items with 3.7.0.
constexpr int kFirmware360 = 30600;
constexpr int kFirmware370 = 30700;

// Little-endian fields of bodies, read from unaligned places.
template <class T>
T Get(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// What the receiver's date message (RD) tells of its time scale: the ticks
// its times of day run ahead of GPS time (2 Moscow time, 1 and 3 UTC, else GPS).
inline int64_t TimeScaleOffset(int scale, int leapSeconds) {
    if (scale == 2) return (10800 - int64_t{leapSeconds}) * kTicksPerSecond;
    if (scale == 1 || scale == 3) return -(int64_t{leapSeconds} * kTicksPerSecond);
    return 0;
}

// What an epoch message carries.
enum Kind {
    kDate,
    kTime,
    kGpsTime,
    kAntennaList,
    kGlonassSlots,
    kSatList,
    kElevation,
    kTracking,
    kRange,
    kRangeInt,
    kRangeX,
    kRelRange,
    kRelRangeInt,
    kRelRangeC,
    kPhase,
    kPhaseInt,
    kRelPhase,
    kRelPhaseInt,
    kDoppler,
    kDopplerX,
    kRelDoppler,
    kSnr,
    kSnrQuarter,
    kLockFlags,
};

// An epoch message and what it carries; band 1..6 for observations.
struct Registration {
    int id;
    int kind;
    int band;
};

// The epoch messages in the order they are decoded: the time first, the
// antennas and GLONASS slots before the satellite list, the list before
// every value, the C/A range before what is relative to it. bandSelection
// has bit b for each band b (1..6) whose messages are read.
const std::vector<Registration>& EpochRegistrations(int bandSelection);

// Bytes of one satellite's value in a per-satellite message of a kind; 0
// for the kinds that carry no value per satellite.
int ValueBytes(int kind);

// Slot items beyond the 18 observations: a C/A pseudorange that came from
// the extended-range message (its value sits in item 1) and a C/A Doppler
// from the extended Doppler message (in item 3). They tell the later
// relative messages which base they may add to.
constexpr int kItemExtendedRange = 25;
constexpr int kItemExtendedDoppler = 26;
// Items of 32 and above have no bit in a slot's 32-bit item set.
constexpr int kItemSetBits = 32;
// The lock flags' bit that is set while the carrier has tracked without a slip.
constexpr uint16_t kLockContinuous = 0x40;

// A carrier frequency in Hz of a system index and slot item (0 none); the
// caller's table, so that the import and the stream read phases alike.
using FrequencyOf = double (*)(int system, int item, int k);

// Item numbers of a band (1..6) as the program lays out a slot: code,
// phase, Doppler, then the band's signal-to-noise mark.
inline int CodeItem(int band) { return (band - 1) * 3 + 1; }
inline int SnrItem(int band) { return 18 + band; }

// What one value of a per-satellite message does to the satellite's slot.
// Slot has Items[18] (value, lossOfLock, quality), Present (bit per item),
// Elevation (radians, NaN unknown) and GlonassK; mask gathers the items
// the system has in the file. interval: ticks since the previous epoch (0
// unknown).
template <class Slot>
void ApplyEpochValue(const Registration& r, const uint8_t* v, Slot& s, int system, int firmware, FrequencyOf frequency,
                     int64_t interval, uint32_t& mask) {
    // Pseudorange offsets and scales of the integer range messages (seconds), by system index.
    static constexpr double kOffsetOld[9] = {0, 0.075, 0.075, 0.09, 0.115, 0.075, 0, 0.125, 0.105};
    static constexpr double kOffsetNew[9] = {0, 0.075, 0.075, 0.085, 0.125, 0.105, 0, 0.125, 0.105};
    static constexpr double kScaleOld[9] = {0, 1e-11, 1e-11, 1e-11, 1e-11, 2e-11, 0, 2e-11, 2e-11};
    static constexpr double kScaleNew[9] = {0, 1e-11, 1e-11, 2e-11, 1e-11, 2e-11, 0, 2e-11, 2e-11};
    const double* scale = firmware < kFirmware370 ? kScaleOld : kScaleNew;
    const double* offset = firmware < kFirmware360 ? kOffsetOld : kOffsetNew;
    const int code = CodeItem(r.band), phase = code + 1, doppler = code + 2;
    auto inRange = [](double x) { return x >= 1000000 && x <= 1000000000; };
    auto flag = [&](int item) {
        if (item >= kItemSetBits) return;
        s.Present |= 1u << item;
        mask |= 1u << item;
    };
    auto put = [&](int item, double value, bool always) {
        s.Items[item - 1].value = value;
        if (always || inRange(value)) flag(item);
    };
    auto has = [&](int item) { return (s.Present >> item) & 1u; };
    // A phase item's wavelength, 1 where the system has no such carrier.
    auto wavelength = [&](int item) {
        const double f = frequency(system, item, s.GlonassK);
        return f == 0 ? 1.0 : gnss::kSpeedOfLight / f;
    };
    const double base = s.Items[0].value;
    const bool haveBase = has(1) || has(kItemExtendedRange);
    switch (r.kind) {
        case kElevation: {
            const auto d = Get<int8_t>(v);
            s.Elevation = d >= -90 && d <= 90 ? d * 0.017453292519943295 : std::numeric_limits<double>::quiet_NaN();
            break;
        }
        case kTracking: {
            const uint16_t t = Get<uint16_t>(v);
            if (interval != 0 && int64_t{t} * 10000 < interval) s.Items[1].lossOfLock = s.Items[4].lossOfLock = 1;
            break;
        }
        case kRange: {
            const double x = Get<double>(v);
            if (std::isnan(x)) break;
            if (code == 1) s.Present = 0;
            put(code, x * gnss::kSpeedOfLight, false);
            break;
        }
        case kRangeInt:
        case kRangeX: {
            const int32_t x = Get<int32_t>(v);
            if (x == 0x7FFFFFFF) break;
            const double value = (x * scale[system] + offset[system]) * gnss::kSpeedOfLight;
            if (r.kind == kRangeX) {
                s.Items[0].value = value;
                s.Present = 1u << kItemExtendedRange;
            } else {
                if (code == 1) s.Present = 0;
                put(code, value, false);
            }
            break;
        }
        case kRelRange: {
            const float x = Get<float>(v);
            if (std::isnan(x) || !haveBase) break;
            put(code, x * gnss::kSpeedOfLight + base, false);
            break;
        }
        case kRelRangeInt:
        case kRelRangeC: {
            const int16_t x = Get<int16_t>(v);
            if (x == 32767 || !haveBase) break;
            put(r.kind == kRelRangeC ? 1 : code, (x * 1e-11 + 2e-7) * gnss::kSpeedOfLight + base, false);
            break;
        }
        case kPhase: {
            const double x = Get<double>(v);
            if (std::isnan(x)) break;
            put(phase, x * wavelength(phase), false);
            break;
        }
        case kPhaseInt: {
            const uint32_t x = Get<uint32_t>(v);
            if (x == 0xFFFFFFFF) break;
            put(phase, wavelength(phase) * x / 1024.0, true);
            break;
        }
        case kRelPhase: {
            const float x = Get<float>(v);
            if (std::isnan(x) || !haveBase) break;
            put(phase, x * gnss::kSpeedOfLight + base, false);
            break;
        }
        case kRelPhaseInt: {
            const int32_t x = Get<int32_t>(v);
            if (x == 0x7FFFFFFF || !haveBase) break;
            put(phase, std::ldexp(static_cast<double>(x), -40) * gnss::kSpeedOfLight + base, false);
            break;
        }
        case kDoppler:
        case kDopplerX: {
            const int32_t x = Get<int32_t>(v);
            if (x >= 0x7FFFFFF8) break;
            s.Items[doppler - 1].value = -x * 1e-4;
            if (r.kind == kDopplerX)
                s.Present |= 1u << kItemExtendedDoppler;
            else
                flag(doppler);
            break;
        }
        case kRelDoppler: {
            const int16_t x = Get<int16_t>(v);
            if (x == 32767 || !(has(3) || has(kItemExtendedDoppler))) break;
            const double f3 = frequency(system, 3, s.GlonassK), f = frequency(system, doppler, s.GlonassK);
            if (f3 == 0) break;
            put(doppler, (s.Items[2].value * 10000 - x) * 1e-4 * f / f3, true);
            break;
        }
        case kSnr:
        case kSnrQuarter: {
            const uint8_t x = v[0];
            if (x == 255) break;
            int q = r.kind == kSnr ? x : x / 4;
            if (q >= 128) q = 255;
            s.Items[code - 1].quality = static_cast<uint8_t>(q);
            if (has(code)) mask |= 1u << SnrItem(r.band);
            break;
        }
        case kLockFlags: {
            const uint16_t x = Get<uint16_t>(v);
            if (!(x & kLockContinuous)) s.Items[(r.band == 6 ? 16 : phase) - 1].lossOfLock = 1;
            break;
        }
        default:
            break;
    }
}

// Cuts bytes into checked messages, whatever pieces they come in.
class QrlFrameSplitter {
public:
    // index: 0..236, or kQrlUnknownId; body: the body with its trailer.
    std::function<void(int index, std::span<const uint8_t> body)> OnMessage;

    void Feed(const uint8_t* bytes, size_t count);
    // The end of the stream: what waits for more bytes is read as it is.
    void Finish();

    int64_t Messages = 0, UnknownIds = 0, ChecksumErrors = 0, SkippedBytes = 0;

private:
    void Scan(bool atEnd);
    std::vector<uint8_t> pending_;
    size_t at_ = 0;
};

// A satellite's values in an epoch, laid out as the program's slot.
struct QrlItem {
    double value = 0;
    uint8_t lossOfLock = 0;  // bit 0 a cycle slip
    uint8_t quality = 0;     // dB-Hz on code items; 255 none
};
struct QrlSlot {
    int Number = 0;  // the receiver's satellite number (SI), or for GLONASS its slot
    int System = 0;  // system index 1..8 (GPS, GLONASS, Galileo, SBAS, NavIC, -, QZSS, BeiDou)
    int8_t GlonassK = 0;
    double Elevation = std::numeric_limits<double>::quiet_NaN();
    uint32_t Present = 0;
    std::array<QrlItem, 18> Items{};
};

struct QrlEpoch {
    int64_t Time = 0;  // GPS ticks
    std::vector<QrlSlot> Slots;
};

struct QrlNavigation {
    int Index = 0;                  // identifier
    std::span<const uint8_t> Body;  // with its trailer
    int64_t Time = 0;               // GPS ticks of the epoch it follows (0 none yet)
    int64_t DateBase = 0;           // GPS ticks of the start of the receiver's day (0 none yet)
};

class QrlStreamReader {
public:
    // systemOf: the system index (1..8, 0 none) of a satellite number of
    // the list; leapSeconds: GPS - UTC, for logs dated on the UTC or Moscow
    // scale; referenceTime: GPS ticks near the log, to place ten-bit weeks.
    QrlStreamReader(FrequencyOf frequency, int (*systemOf)(int number), int leapSeconds, int64_t referenceTime);

    void Feed(const uint8_t* bytes, size_t count) { splitter_.Feed(bytes, count); }
    // The end of the stream: the rest is read as it is, and an epoch led
    // by its time (~~), which only the next one's would end, goes on.
    void Finish();

    std::function<void(const QrlEpoch&)> OnEpoch;
    std::function<void(const QrlNavigation&)> OnNavigation;

    int Firmware() const { return firmware_; }
    const QrlFrameSplitter& Frames() const { return splitter_; }
    int64_t Epochs = 0, UndatedEpochs = 0, BadEpochs = 0;

private:
    void Message(int index, std::span<const uint8_t> body);
    void EndEpoch(int index, std::span<const uint8_t> body);
    bool SetTimeOfDay(const uint8_t* b, int n);
    void SetDate(const uint8_t* b, int n);
    void SetGpsTime(const uint8_t* b, int n);
    void Parameter(std::span<const uint8_t> body);
    int64_t NavigationTime() const;

    QrlFrameSplitter splitter_;
    FrequencyOf frequency_;
    int (*systemOf_)(int);
    int leapSeconds_;
    int64_t reference_;
    int firmware_ = kFirmware370;
    int epochEnd_ = -1;
    std::array<std::vector<uint8_t>, kQrlIdCount> store_{};
    std::array<bool, kQrlIdCount> stored_{};
    int64_t dateBase_ = 0, scaleOffset_ = 0, time_ = 0, previous_ = 0;
    std::vector<uint8_t> glonassSlots_, antennas_;
    QrlEpoch epoch_;
};

}  // namespace qrl
}  // namespace qvx
