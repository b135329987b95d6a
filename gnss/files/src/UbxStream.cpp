#include "gnss/files/UbxStream.h"

#include "gnss/files/FrameScan.h"
#include "gnss/files/RtcmBits.h"
#include "gnss/files/RtcmEphemeris.h"
#include "gnss/models/LeapSeconds.h"
#include "gnss/models/Satellites.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace qvx::ubx {

namespace {

constexpr uint8_t kSync1 = 0xB5, kSync2 = 0x62;
constexpr int kClassRxm = 0x02;
constexpr int kIdRaw = 0x10, kIdSfrb = 0x11, kIdSfrbx = 0x13, kIdRawx = 0x15;
constexpr double kPi = 3.1415926535898;  // pi as GPS broadcast orbits are computed with, to 13 decimals

uint16_t U2(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U4(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
int32_t I4(const uint8_t* p) { return static_cast<int32_t>(U4(p)); }
double R8(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}
float R4(const uint8_t* p) {
    const uint32_t v = U4(p);
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

// Bits of a GPS subframe as ten 24-bit words without parity, from bit 0 of word 1.
struct SubframeBits {
    std::array<uint8_t, 30> bytes{};
    explicit SubframeBits(const std::array<uint32_t, 10>& words) {
        for (size_t i = 0; i < 10; ++i) {
            bytes[3 * i] = static_cast<uint8_t>(words[i] >> 16);
            bytes[3 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
            bytes[3 * i + 2] = static_cast<uint8_t>(words[i]);
        }
    }
    uint64_t U(int at, int count) const { return rtcm::GetBits(bytes.data(), at, count, 1); }
    double S(int at, int count) const {
        return static_cast<double>(static_cast<int64_t>(rtcm::GetBits(bytes.data(), at, count, 0)));
    }
};

// GPS time now by the system clock (to the week era it places; leap seconds aside).
gnss::models::GpsTime ClockNow() {
    constexpr int64_t kGpsEpochUnix = 315964800;
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return (s.count() - kGpsEpochUnix) * gnss::models::kTicksPerSecond;
}

}  // namespace

bool ChecksumGood(const uint8_t* bytes, size_t count) {
    uint8_t a = 0, b = 0;
    for (size_t i = 0; i < count; ++i) {
        a = static_cast<uint8_t>(a + bytes[i]);
        b = static_cast<uint8_t>(b + a);
    }
    return a == bytes[count] && b == bytes[count + 1];
}

size_t FrameAt(const uint8_t* b, size_t count, bool& incomplete) {
    incomplete = false;
    if (count < 1 || b[0] != kSync1) return 0;
    if (count < 6) return incomplete = true, 0;
    if (b[1] != kSync2) return 0;
    const size_t n = U2(b + 4);
    if (n > static_cast<size_t>(kMaxPayload)) return 0;
    if (count < n + 8) return incomplete = true, 0;
    return ChecksumGood(b + 2, n + 4) ? n + 8 : 0;
}

// The gnssId of UBX-RXM-RAWX (u-blox 8/M8 interface description, "GNSS
// identifiers"): 0 GPS, 1 SBAS, 2 Galileo, 3 BeiDou, 4 IMES (indoor
// transmitters, not kept), 5 QZSS, 6 GLONASS, 7 NavIC.
int SystemOfGnssId(int gnssId) {
    static constexpr gnss::SatSystem systems[8] = {gnss::SatSystem::Gps,     gnss::SatSystem::Sbas, gnss::SatSystem::Galileo,
                                                   gnss::SatSystem::Beidou,  gnss::SatSystem::None, gnss::SatSystem::Qzss,
                                                   gnss::SatSystem::Glonass, gnss::SatSystem::Irnss};
    return gnssId >= 0 && gnssId < 8 ? gnss::Index(systems[gnssId]) : 0;
}

std::string_view RawxSignal(int gnssId, int sigId) {
    struct Row {
        int gnss, sig;
        const char* signal;
    };
    static const Row rows[] = {
        {0, 0, "1C"}, {0, 3, "2L"}, {0, 4, "2S"}, {0, 6, "5I"}, {0, 7, "5Q"},                // GPS
        {1, 0, "1C"},                                                                        // SBAS
        {2, 0, "1C"}, {2, 1, "1B"}, {2, 3, "5I"}, {2, 4, "5Q"}, {2, 5, "7I"}, {2, 6, "7Q"},  // Galileo
        {3, 0, "2I"}, {3, 1, "2I"}, {3, 2, "7I"}, {3, 3, "7I"}, {3, 5, "1P"}, {3, 6, "1D"}, {3, 7, "5P"}, {3, 8, "5D"},  // BeiDou
        {5, 0, "1C"}, {5, 1, "1Z"}, {5, 4, "2S"}, {5, 5, "2L"}, {5, 8, "5I"}, {5, 9, "5Q"},                              // QZSS
        {6, 0, "1C"}, {6, 2, "2C"},  // GLONASS
        {7, 0, "5A"},                // NavIC
    };
    for (const Row& r : rows)
        if (r.gnss == gnssId && r.sig == sigId) return r.signal;
    return {};
}

SlotSignal SlotOf(int system, std::string_view signal) {
    // The import's RINEX 3.04 band rules for the signals RawxSignal names.
    struct Row {
        gnss::SatSystem system;
        const char* signal;
        SlotSignal slot;
    };
    using S = gnss::SatSystem;
    static const Row rows[] = {
        {S::Gps, "1C", {1, 1, 0}},      {S::Gps, "2L", {7, 3, 1}},      {S::Gps, "2S", {7, 3, 2}},
        {S::Gps, "5I", {13, 5, 2}},     {S::Gps, "5Q", {13, 5, 0}},     {S::Sbas, "1C", {1, 1, 0}},
        {S::Galileo, "1C", {1, 1, 0}},  {S::Galileo, "1B", {1, 1, 2}},  {S::Galileo, "5I", {13, 5, 2}},
        {S::Galileo, "5Q", {13, 5, 0}}, {S::Galileo, "7I", {10, 4, 2}}, {S::Galileo, "7Q", {10, 4, 0}},
        {S::Beidou, "2I", {1, 1, 0}},   {S::Beidou, "7I", {10, 4, 0}},  {S::Beidou, "1P", {16, 6, 1}},
        {S::Beidou, "1D", {16, 6, 2}},  {S::Beidou, "5P", {13, 5, 1}},  {S::Beidou, "5D", {13, 5, 0}},
        {S::Qzss, "1C", {1, 1, 0}},     {S::Qzss, "1Z", {4, 2, 0}},     {S::Qzss, "2S", {7, 3, 2}},
        {S::Qzss, "2L", {7, 3, 0}},     {S::Qzss, "5I", {13, 5, 2}},    {S::Qzss, "5Q", {13, 5, 0}},
        {S::Glonass, "1C", {1, 1, 0}},  {S::Glonass, "2C", {7, 3, 0}},  {S::Irnss, "5A", {13, 5, 0}},
    };
    for (const Row& r : rows)
        if (gnss::SatSystemOf(system) == r.system && signal == r.signal) return r.slot;
    return {};
}

std::vector<SlotSatellite> SlotSatellites(const Epoch& epoch) {
    std::vector<SlotSatellite> out;
    auto measured = [](double v) { return v != 0 && !std::isnan(v); };
    for (const Measurement& m : epoch.Measurements) {
        const SlotSignal s = SlotOf(m.System, m.Signal);
        if (s.Item <= 0) continue;
        auto sat = std::find_if(out.begin(), out.end(), [&](const SlotSatellite& x) { return x.Satellite == m.Satellite; });
        if (sat == out.end()) {
            SlotSatellite n;
            n.Satellite = m.Satellite;
            n.System = m.System;
            if (gnss::SatSystemOf(m.System) == gnss::SatSystem::Glonass) n.GlonassK = m.GlonassK;
            sat = out.insert(out.end(), n);
        }
        SlotBand& b = sat->Bands[static_cast<size_t>(s.Band - 1)];
        // a band that has its code keeps it: the first signal of the epoch that gave one
        if (measured(b.Code)) continue;
        if (measured(m.Code)) b.Code = m.Code;
        if (measured(m.Phase)) b.Phase = m.Phase, b.Lli = m.Lli;
        if (measured(m.Doppler)) b.Doppler = m.Doppler;
        if (measured(m.Cno)) b.Cno = m.Cno;
    }
    return out;
}

void UbxStreamReader::Feed(const uint8_t* bytes, size_t count) {
    pending_.insert(pending_.end(), bytes, bytes + count);
    Scan(false);
}

void UbxStreamReader::Finish() { Scan(true); }

void UbxStreamReader::Scan(bool atEnd) {
    ScanFrames(pending_, at_, atEnd, FrameAt, [this](const uint8_t* p, size_t n) {
        ++Frames;
        if (OnMessage) OnMessage((p[2] << 8) | p[3]);
        Decode(p[2], p[3], p + 6, static_cast<int>(n - 8));
    });
}

void UbxStreamReader::Decode(int cls, int id, const uint8_t* p, int length) {
    if (cls != kClassRxm) return;
    switch (id) {
        case kIdRaw:
            DecodeRaw(p, length);
            break;
        case kIdRawx:
            DecodeRawx(p, length);
            break;
        case kIdSfrb:
            // channel, satellite, ten words of 24 data bits (parity taken off)
            if (length >= 42 && p[1] >= 1 && p[1] <= 32) {
                std::array<uint32_t, 10> w{};
                for (size_t i = 0; i < 10; ++i) w[i] = U4(p + 2 + 4 * i) & 0xFFFFFF;
                DecodeSubframe(p[1], w, gnss::Index(gnss::SatSystem::Gps));
            }
            break;
        case kIdSfrbx:
            // GLONASS L1: four words of a string's 85 bits and its frame's number; the channel + 7
            if (length >= 24 && p[0] == 6 && p[4] == 4 && p[3] <= 13) DecodeGlonassString(p[3] - 7, p + 8);
            // GPS and QZSS L1 C/A: ten 30-bit words, the data in bits 29 to 6
            if (length >= 48 && p[4] == 10 &&
                ((p[0] == 0 && p[1] >= 1 && p[1] <= 32) || (p[0] == 5 && p[1] >= 1 && p[1] <= 10))) {
                std::array<uint32_t, 10> w{};
                for (size_t i = 0; i < 10; ++i) w[i] = (U4(p + 8 + 4 * i) >> 6) & 0xFFFFFF;
                DecodeSubframe(p[1], w, gnss::Index(p[0] == 5 ? gnss::SatSystem::Qzss : gnss::SatSystem::Gps));
            }
            break;
        default:
            break;
    }
}

uint8_t UbxStreamReader::PhaseFlags(int sat, int band, bool slip, bool havePhase, uint8_t half) {
    Track& t = tracks_[static_cast<size_t>(sat)][static_cast<size_t>(band)];
    slip = slip || !t.seen;
    t.seen = true;
    if (!havePhase) {
        t.pending = t.pending || slip;
        return 0;
    }
    slip = slip || t.pending;
    t.pending = false;
    return static_cast<uint8_t>((slip ? 1 : 0) | half);
}

// RXM-RAW: receiver time of week (ms), week, count, then 24 bytes a satellite:
// carrier phase (cycles), pseudorange (m), Doppler (Hz), satellite, quality,
// C/N0 (dBHz), loss-of-lock indicator.
void UbxStreamReader::DecodeRaw(const uint8_t* p, int length) {
    if (length < 8) return;
    const int count = p[6];
    if (length < 8 + 24 * count) return;
    epoch_.Measurements.clear();
    epoch_.Time = gnss::models::WeekSecondsToGpsTime(U2(p + 4), I4(p) * 0.001);
    epoch_.TagRemainder = 0;  // whole milliseconds
    for (int i = 0; i < count; ++i) {
        const uint8_t* m = p + 8 + 24 * i;
        const int sv = m[20];
        // RXM-RAW numbers GPS 1-32 and SBAS by PRN 120-158
        const int system =
            gnss::Index(sv >= 1 && sv <= 32 ? gnss::SatSystem::Gps
                                            : (sv >= 120 && sv <= 158 ? gnss::SatSystem::Sbas : gnss::SatSystem::None));
        if (gnss::SatSystemOf(system) == gnss::SatSystem::None) continue;
        const gnss::models::SatNumber sat =
            gnss::models::MakeSatNumber(gnss::SatSystemOf(system) == gnss::SatSystem::Sbas ? sv - 100 : sv, system);
        if (sat == 0) continue;
        // The receiver's loss-of-lock indicator is RINEX's (bit 0 a slip, bit 1 half-cycle ambiguous).
        const double phase = R8(m);
        const uint8_t lli = PhaseFlags(sat, 1, (m[23] & 1) != 0, phase != 0, static_cast<uint8_t>(m[23] & 6));
        epoch_.Measurements.push_back(
            {sat, system, "1C", R8(m + 8), phase, R4(m + 16), static_cast<double>(static_cast<int8_t>(m[22])), lli, 0});
    }
    ++Epochs;
    if (OnEpoch) OnEpoch(epoch_);
}

// RXM-RAWX: receiver time of week (s), week, leap seconds, count, status,
// version, then 32 bytes a measurement: pseudorange (m), carrier phase
// (cycles), Doppler (Hz), system, satellite, signal, GLONASS frequency slot
// + 7, lock time (ms), C/N0 (dBHz), standard deviations, tracking status.
void UbxStreamReader::DecodeRawx(const uint8_t* p, int length) {
    if (length < 16) return;
    const int count = p[11];
    if (length < 16 + 32 * count) return;
    const int version = p[13];
    epoch_.Measurements.clear();
    {
        const double tow = R8(p);
        const int week = U2(p + 8);
        epoch_.Time = gnss::models::WeekSecondsToGpsTime(week, tow);
        // what the tick the time was rounded to left off (a tag on a half
        // tick rounds either way: the remainder follows the rounding taken)
        const long double ticks = static_cast<long double>(tow) * gnss::models::kTicksPerSecond;
        const gnss::models::GpsTime whole = epoch_.Time - static_cast<int64_t>(week) * gnss::models::kTicksPerWeek;
        epoch_.TagRemainder =
            std::isfinite(static_cast<double>(ticks)) ? static_cast<double>(ticks - static_cast<long double>(whole)) : 0;
    }
    for (int i = 0; i < count; ++i) {
        const uint8_t* m = p + 16 + 32 * i;
        const int gnssId = m[20], svId = m[21], sigId = version >= 1 ? m[22] : 0;
        const int system = SystemOfGnssId(gnssId);
        const std::string_view signal = RawxSignal(gnssId, sigId);
        if (gnss::SatSystemOf(system) == gnss::SatSystem::None || signal.empty()) continue;
        const gnss::models::SatNumber sat =
            gnss::models::MakeSatNumber(gnss::SatSystemOf(system) == gnss::SatSystem::Sbas ? svId - 100 : svId, system);
        if (sat == 0) continue;
        // trkStat: bit 0 pseudorange valid, 1 carrier phase valid, 2 half
        // cycle valid (resolved), 3 half cycle subtracted from the phase.
        const int track = m[30];
        const double code = (track & 1) ? R8(m) : 0;
        // a phase of a standard deviation above 5 steps (0.02 cycles) is not kept
        const double phase = (track & 2) && (m[28] & 0x0F) <= 5 ? R8(m + 8) : 0;
        // A slip: the lock time (ms) back to 0 or below its last value, or
        // the half cycle taken off or put back; a phase of unresolved half
        // cycle is flagged half-cycle ambiguous (RINEX bit 1), as convbin has them.
        const int lock = U2(m + 24);
        const int band = signal[0] - '0';
        Track& t = tracks_[static_cast<size_t>(sat)][static_cast<size_t>(band)];
        const bool subtracted = (track & 8) != 0;
        const bool slip = lock == 0 || lock < t.lock || (t.seen && subtracted != t.subtracted);
        t.lock = lock, t.subtracted = subtracted;
        const uint8_t lli = PhaseFlags(sat, band, slip, phase != 0, (track & 4) ? 0 : 2);
        epoch_.Measurements.push_back(
            {sat, system, signal, code, phase, R4(m + 16), static_cast<double>(m[26]), lli, static_cast<int>(m[23]) - 7});
    }
    ++Epochs;
    if (OnEpoch) OnEpoch(epoch_);
}

// GPS LNAV subframes 1 to 3 (IS-GPS-200, 20.3.3.3 and 20.3.3.4) into one
// ephemeris; QZSS L1 C/A sends the same (IS-QZSS-PNT, 4.1.2).
void UbxStreamReader::DecodeSubframe(int prn, const std::array<uint32_t, 10>& words, int system) {
    if ((words[0] >> 16) != 0x8B) return;  // preamble
    const int id = static_cast<int>((words[1] >> 2) & 7);
    if (id < 1 || id > 3) return;
    const bool qzss = gnss::SatSystemOf(system) == gnss::SatSystem::Qzss;
    Subframes& s = qzss ? qzssSubframes_[static_cast<size_t>(prn)] : subframes_[static_cast<size_t>(prn)];
    s.words[static_cast<size_t>(id - 1)] = words;
    s.have |= 1 << (id - 1);
    if (s.have != 7) return;
    const SubframeBits f1(s.words[0]), f2(s.words[1]), f3(s.words[2]);
    const int iodc = static_cast<int>((f1.U(70, 2) << 8) | f1.U(168, 8));
    const int iode2 = static_cast<int>(f2.U(48, 8)), iode3 = static_cast<int>(f3.U(216, 8));
    // the three of one issue of data; a newer subframe 1 or 2 waits for its partners
    if (iode2 != iode3 || (iodc & 0xFF) != iode2) return;
    s.have = 0;
    constexpr double P2_5 = 0.03125, P2_19 = 1.9073486328125e-06, P2_29 = 1.862645149230957e-09, P2_31 = 4.656612873077393e-10,
                     P2_33 = 1.1641532182693481e-10, P2_43 = 1.1368683772161603e-13, P2_55 = 2.7755575615628914e-17;
    gnss::models::EphemData e{};
    const int week = static_cast<int>(f1.U(48, 10));
    const int codeL2 = static_cast<int>(f1.U(58, 2));
    e.Aoi = static_cast<uint8_t>(f1.U(60, 4));
    e.Health = static_cast<uint16_t>(f1.U(64, 6));
    const int l2p = static_cast<int>(f1.U(72, 1));
    e.tgd = f1.S(160, 8) * P2_31;
    e.iodc = static_cast<uint16_t>(iodc);
    e.toc = static_cast<int32_t>(f1.U(176, 16) * 16);
    e.af2 = f1.S(192, 8) * P2_55;
    e.af1 = f1.S(200, 16) * P2_43;
    e.af0 = f1.S(216, 22) * P2_31;
    e.iode = static_cast<uint16_t>(iode2);
    e.crs = f2.S(56, 16) * P2_5;
    e.deltan = f2.S(72, 16) * P2_43 * kPi;
    e.mo = f2.S(88, 32) * P2_31 * kPi;
    e.cuc = f2.S(120, 16) * P2_29;
    e.ecc = static_cast<double>(f2.U(136, 32)) * P2_33;
    e.cus = f2.S(168, 16) * P2_29;
    e.roota = static_cast<double>(f2.U(184, 32)) * P2_19;
    e.toe = static_cast<int32_t>(f2.U(216, 16) * 16);
    const int fit = static_cast<int>(f2.U(232, 1));
    e.cic = f3.S(48, 16) * P2_29;
    e.Omega0 = f3.S(64, 32) * P2_31 * kPi;
    e.cis = f3.S(96, 16) * P2_29;
    e.io = f3.S(112, 32) * P2_31 * kPi;
    e.crc = f3.S(144, 16) * P2_5;
    e.omega = f3.S(160, 32) * P2_31 * kPi;
    e.Omegadot = f3.S(192, 24) * P2_43 * kPi;
    e.idot = f3.S(224, 14) * P2_43 * kPi;
    e.Svprn = gnss::models::MakeSatNumber(prn, system);
    e.SatCode = static_cast<uint8_t>(system);
    e.flags = static_cast<uint8_t>(fit + 2 * l2p + 4 * codeL2);
    // transmission time of subframe 1: the HOW's count of 6 s of its next subframe
    e.tom = static_cast<int32_t>(f1.U(24, 17) * 6) - 6;
    // the broadcast week counts modulo 1024: the log's own time tells the era
    const gnss::models::GpsTime now = epoch_.Time != 0 ? epoch_.Time : (reference_ != 0 ? reference_ : ClockNow());
    const int64_t current = gnss::models::GpsTimeToWeek(now);
    const int64_t fullWeek = week + 1024 * std::llround(static_cast<double>(current - week) / 1024.0);
    e.TocGpsWeek = static_cast<uint16_t>(fullWeek);
    e.Time = gnss::models::WeekSecondsToGpsTime(static_cast<int>(fullWeek), e.toc);
    ++Ephemerides;
    if (OnEphemeris) OnEphemeris(e);
}

namespace {

// A GLONASS string's Hamming code (ICD 5.1, 4.7): each check bit beta_k
// (bits 1 to 8 of the string) with the data bits it covers; a string passes
// where every sum is even (no correction is tried: a string with an error
// waits for the next frame's).
bool GlonassHammingGood(const std::array<uint8_t, 12>& s) {
    // bit i of the ICD's numbering (85 the first sent) from the string kept from the idle bit
    auto b = [&](int i) { return static_cast<int>(rtcm::GetBits(s.data(), 85 - i, 1, 1)); };
    auto sum = [&](std::initializer_list<std::pair<int, int>> ranges) {
        int v = 0;
        for (const auto& [from, to] : ranges)
            for (int i = from; i <= to; ++i) v ^= b(i);
        return v;
    };
    static const int c1[] = {9,  10, 12, 13, 15, 17, 19, 20, 22, 24, 26, 28, 30, 32, 34, 35, 37, 39, 41, 43, 45,
                             47, 49, 51, 53, 55, 57, 59, 61, 63, 65, 66, 68, 70, 72, 74, 76, 78, 80, 82, 84};
    static const int c2[] = {9,  11, 12, 14, 15, 18, 19, 21, 22, 25, 26, 29, 30, 33, 34, 36, 37, 40, 41, 44, 45,
                             48, 49, 52, 53, 56, 57, 60, 61, 64, 65, 67, 68, 71, 72, 75, 76, 79, 80, 83, 84};
    int v1 = b(1), v2 = b(2);
    for (int i : c1) v1 ^= b(i);
    for (int i : c2) v2 ^= b(i);
    const int v3 =
        b(3) ^
        sum({{10, 12}, {16, 19}, {23, 26}, {31, 34}, {38, 41}, {46, 49}, {54, 57}, {62, 65}, {69, 72}, {77, 80}, {85, 85}});
    const int v4 = b(4) ^ sum({{13, 19}, {27, 34}, {42, 49}, {58, 65}, {73, 80}});
    const int v5 = b(5) ^ sum({{20, 34}, {50, 65}, {81, 85}});
    const int v6 = b(6) ^ sum({{35, 65}});
    const int v7 = b(7) ^ sum({{66, 85}});
    const int all = sum({{1, 85}});
    return (v1 | v2 | v3 | v4 | v5 | v6 | v7 | all) == 0;
}

}  // namespace

// GLONASS strings 1 to 4 of one frame (ICD 5.1, table 4.5; they come 2 s
// apart at the start of each 30 s frame) into the fields of RTCM 3's
// message 1020, which are the strings' own, read by its decoder.
void UbxStreamReader::DecodeGlonassString(int channel, const uint8_t* words) {
    std::array<uint8_t, 12> str{};
    // The words little-endian, the string from their first bit on.
    for (int w = 0; w < 3; ++w)
        for (int k = 0; k < 4; ++k) str[static_cast<size_t>(4 * w + k)] = words[4 * w + 3 - k];
    if (!GlonassHammingGood(str)) return;
    const int m = static_cast<int>(rtcm::GetBits(str.data(), 1, 4, 1));
    if (m < 1 || m > 4 || channel < -7 || channel > 6) return;
    Strings& g = glonass_[static_cast<size_t>(channel + 7)];
    const gnss::models::GpsTime now = epoch_.Time != 0 ? epoch_.Time : (reference_ != 0 ? reference_ : ClockNow());
    g.bits[static_cast<size_t>(m - 1)] = str;
    g.at[static_cast<size_t>(m - 1)] = now;
    if (m != 4) return;
    // Strings 1 to 3 of this frame: within the 8 s before string 4.
    for (int k = 0; k < 3; ++k)
        if (g.at[static_cast<size_t>(k)] == 0 || now - g.at[static_cast<size_t>(k)] > 8 * gnss::models::kTicksPerSecond ||
            g.at[static_cast<size_t>(k)] > now)
            return;
    auto bits = [&](int string, int at, int count) {
        return rtcm::GetBits(g.bits[static_cast<size_t>(string - 1)].data(), at, count, 1);
    };
    const int slot = static_cast<int>(bits(4, 70, 5));
    rtcm::BitWriter w;
    w.U(1020, 12);
    w.U(static_cast<uint64_t>(slot), 6);
    w.U(static_cast<uint64_t>(channel + 7), 5);
    w.U(0, 2);                // almanac health and its validity: not in strings 1 to 4
    w.U(bits(1, 7, 2), 2);    // P1
    w.U(bits(1, 9, 12), 12);  // tk
    w.U(bits(2, 5, 1), 1);    // Bn's health bit
    w.U(bits(2, 8, 1), 1);    // P2
    w.U(bits(2, 9, 7), 7);    // tb
    for (int string = 1; string <= 3; ++string) {
        w.U(bits(string, 21, 24), 24);  // velocity
        w.U(bits(string, 50, 27), 27);  // position
        w.U(bits(string, 45, 5), 5);    // acceleration
    }
    w.U(bits(3, 5, 1), 1);     // P3
    w.U(bits(3, 6, 11), 11);   // gamma
    w.U(bits(3, 18, 2), 2);    // P
    w.U(bits(3, 20, 1), 1);    // ln
    w.U(bits(4, 5, 22), 22);   // tau
    w.U(bits(4, 27, 5), 5);    // delta tau
    w.U(bits(4, 32, 5), 5);    // En
    w.U(bits(4, 51, 1), 1);    // P4
    w.U(bits(4, 52, 4), 4);    // FT
    w.U(bits(4, 59, 11), 11);  // NT
    w.U(bits(4, 75, 2), 2);    // M
    w.U(0, 1);                 // no string 5 data
    w.U(0, 11 + 32 + 5 + 22 + 1 + 7);
    for (auto& t : g.at) t = 0;
    rtcm::EphemerisContext c;
    c.StreamTime = now;
    c.LeapSeconds = gnss::models::LeapSecondsAt(now);
    gnss::models::EphemData e{};
    if (!rtcm::DecodeEphemeris(w.Bytes(), c, e)) return;
    ++Ephemerides;
    if (OnEphemeris) OnEphemeris(e);
}

}  // namespace qvx::ubx
