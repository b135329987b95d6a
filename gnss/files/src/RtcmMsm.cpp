/*
 * Turns the payload of an RTCM multiple signal message (MSM) into an MsmMessage and back, and
 * holds the tables and conversions both directions need. The message number selects a system and a
 * type; the type picks a row of kLayouts, which says which fields are present and how wide they
 * are. DecodeMsm and EncodeMsm walk the same sequence: header, satellite mask, signal mask, cell
 * mask, satellite fields, cell fields. A change to the order or width in one therefore has to be
 * made in the other. Ranges are split into a rough part per satellite and a fine part per cell,
 * which the MsmMessage methods add up again. NaN stands for a value that was not available.
 */
#include "gnss/files/RtcmMsm.h"

#include "gnss/files/RtcmBits.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace qvx::rtcm {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Signal ids 1..32 of each system (RTCM 10403.3, tables 3.5-91 to 3.5-108).
using SignalTable = std::array<const char*, 33>;

// Builds a table indexed directly by signal id, so slot 0 stays unused. Entries are first given a
// string because a null pointer would be read when MsmSignalName or MsmSignalId treats it as text.
// An id outside the array makes the constant evaluation fail, so a bad row stops the build.
constexpr SignalTable Table(std::initializer_list<std::pair<int, const char*>> rows) {
    SignalTable t{};
    for (auto& e : t) e = "";
    for (const auto& [id, name] : rows) t[static_cast<size_t>(id)] = name;
    return t;
}

constexpr SignalTable kGps = Table({{2, "1C"},
                                    {3, "1P"},
                                    {4, "1W"},
                                    {8, "2C"},
                                    {9, "2P"},
                                    {10, "2W"},
                                    {15, "2S"},
                                    {16, "2L"},
                                    {17, "2X"},
                                    {22, "5I"},
                                    {23, "5Q"},
                                    {24, "5X"},
                                    {30, "1S"},
                                    {31, "1L"},
                                    {32, "1X"}});
constexpr SignalTable kGlonass = Table({{2, "1C"}, {3, "1P"}, {8, "2C"}, {9, "2P"}});
constexpr SignalTable kGalileo = Table({{2, "1C"},
                                        {3, "1A"},
                                        {4, "1B"},
                                        {5, "1X"},
                                        {6, "1Z"},
                                        {8, "6C"},
                                        {9, "6A"},
                                        {10, "6B"},
                                        {11, "6X"},
                                        {12, "6Z"},
                                        {14, "7I"},
                                        {15, "7Q"},
                                        {16, "7X"},
                                        {18, "8I"},
                                        {19, "8Q"},
                                        {20, "8X"},
                                        {22, "5I"},
                                        {23, "5Q"},
                                        {24, "5X"}});
constexpr SignalTable kSbas = Table({{2, "1C"}, {22, "5I"}, {23, "5Q"}, {24, "5X"}});
constexpr SignalTable kQzss = Table({{2, "1C"},
                                     {9, "6S"},
                                     {10, "6L"},
                                     {11, "6X"},
                                     {15, "2S"},
                                     {16, "2L"},
                                     {17, "2X"},
                                     {22, "5I"},
                                     {23, "5Q"},
                                     {24, "5X"},
                                     {30, "1S"},
                                     {31, "1L"},
                                     {32, "1X"}});
constexpr SignalTable kBeidou = Table({{2, "2I"},
                                       {3, "2Q"},
                                       {4, "2X"},
                                       {8, "6I"},
                                       {9, "6Q"},
                                       {10, "6X"},
                                       {14, "7I"},
                                       {15, "7Q"},
                                       {16, "7X"},
                                       {22, "5D"},
                                       {23, "5P"},
                                       {24, "5X"},
                                       {25, "7D"},
                                       {30, "1D"},
                                       {31, "1P"},
                                       {32, "1X"}});
constexpr SignalTable kNavic = Table({{22, "5A"}});

// The pointer refers to a table with static storage, so callers need not own it. Null means the
// system has no signal table; both callers test for that.
const SignalTable* TableOf(gnss::SatSystem s) {
    switch (s) {
        case gnss::SatSystem::Gps:
            return &kGps;
        case gnss::SatSystem::Glonass:
            return &kGlonass;
        case gnss::SatSystem::Galileo:
            return &kGalileo;
        case gnss::SatSystem::Sbas:
            return &kSbas;
        case gnss::SatSystem::Qzss:
            return &kQzss;
        case gnss::SatSystem::Beidou:
            return &kBeidou;
        case gnss::SatSystem::Irnss:
            return &kNavic;
        default:
            return nullptr;
    }
}

// Message number blocks of ten: 1071 GPS, 1081 GLONASS, 1091 Galileo, 1101
// SBAS, 1111 QZSS, 1121 BeiDou, 1131 NavIC.
constexpr gnss::SatSystem kBlocks[7] = {gnss::SatSystem::Gps,  gnss::SatSystem::Glonass, gnss::SatSystem::Galileo,
                                        gnss::SatSystem::Sbas, gnss::SatSystem::Qzss,    gnss::SatSystem::Beidou,
                                        gnss::SatSystem::Irnss};

// The fields of each MSM type.
struct Layout {
    // integerMs is the 8-bit count of whole milliseconds, extended the 4-bit satellite field and
    // roughRate the 14-bit rate in whole metres per second. The 10-bit fraction of a millisecond
    // has no flag since it is present in all seven types.
    bool integerMs, extended, roughRate;  // satellite data
    int range, phase, lock, cnr;          // cell widths, 0 none
    // The 15-bit fine rate of a cell. It is set for the same types as roughRate, because the cell
    // value is a remainder against that rough rate.
    bool rate;
};
// Indexed by MSM type. Row 0 is a placeholder that keeps the index equal to the type; both codec
// functions return before using it.
constexpr Layout kLayouts[8] = {
    {},
    {false, false, false, 15, 0, 0, 0, false},    // MSM1
    {false, false, false, 0, 22, 4, 0, false},    // MSM2
    {false, false, false, 15, 22, 4, 0, false},   // MSM3
    {true, false, false, 15, 22, 4, 6, false},    // MSM4
    {true, true, true, 15, 22, 4, 6, true},       // MSM5
    {true, false, false, 20, 24, 10, 10, false},  // MSM6
    {true, true, true, 20, 24, 10, 10, true},     // MSM7
};

constexpr double P2_10 = 1.0 / 1024, P2_24 = 1.0 / 16777216, P2_29 = 1.0 / 536870912, P2_31 = 1.0 / 2147483648.0;

// Rounds v to whole steps of unit for a signed field of the given width. The lowest bit pattern is
// refused as well, since it is the mark for "not available": with 15 bits, -16383 to 16383 pass
// and -16384 does not. NaN and infinity also clear ok, and the caller then writes the mark itself.
int64_t Quantise(double v, double unit, int bits, bool& ok) {
    const double q = std::nearbyint(v / unit);
    const double limit = std::ldexp(1.0, bits - 1);
    ok = std::isfinite(q) && q > -limit && q < limit;
    return ok ? static_cast<int64_t>(q) : 0;
}

}  // namespace

// 1097 gives type 27 % 10 = 7 and block 26 / 10 = 2, Galileo. Numbers between the blocks, such as
// 1078 to 1080, leave a remainder of 8, 9 or 0 and yield None.
gnss::SatSystem MsmSystem(int number) {
    if (number < 1071 || number > 1137) return gnss::SatSystem::None;
    const int type = (number - 1070) % 10;
    if (type < 1 || type > 7) return gnss::SatSystem::None;
    return kBlocks[(number - 1071) / 10];
}

int MsmType(int number) { return MsmSystem(number) == gnss::SatSystem::None ? 0 : (number - 1070) % 10; }

// The inverse of MsmSystem and MsmType: Galileo is block 2, so type 7 gives 1070 + 20 + 7 = 1097.
// Zero reports a type outside 1 to 7 or a system without a block.
int MsmMessageNumber(gnss::SatSystem system, int type) {
    if (type < 1 || type > 7) return 0;
    for (int i = 0; i < 7; ++i)
        if (kBlocks[i] == system) return 1070 + 10 * i + type;
    return 0;
}

std::string_view MsmSignalName(gnss::SatSystem system, int id) {
    const SignalTable* t = TableOf(system);
    if (!t || id < 1 || id > 32) return {};
    return (*t)[static_cast<size_t>(id)];
}

// Signal names have two characters, so other lengths are turned away before the search. Zero is
// free to mean "not found" because ids start at 1.
int MsmSignalId(gnss::SatSystem system, std::string_view signal) {
    const SignalTable* t = TableOf(system);
    if (!t || signal.size() != 2) return 0;
    for (int id = 1; id <= 32; ++id)
        if (signal == (*t)[static_cast<size_t>(id)]) return id;
    return 0;
}

// Maps the position in the 64-bit satellite mask to the satellite's number within its system; 0
// means the position has no number there.
int MsmSatelliteNumber(gnss::SatSystem system, int id) {
    if (id < 1 || id > 64) return 0;
    switch (system) {
        case gnss::SatSystem::Sbas:
            return id <= 39 ? id + 19 : 0;  // PRN 120..158 as S20..S58
        case gnss::SatSystem::Qzss:
            return id <= 10 ? id : 0;  // PRN 193..202 as J01..J10
        case gnss::SatSystem::Glonass:
            return id <= 32 ? id : 0;
        case gnss::SatSystem::Irnss:
            return id <= 14 ? id : 0;
        case gnss::SatSystem::None:
        case gnss::SatSystem::Reserved:
            return 0;
        default:
            return id;
    }
}

// Only SBAS has an offset between number and id, so it is removed first: 58 becomes 39, while 59
// becomes 40 and is refused. Asking MsmSatelliteNumber about the result keeps the limits of each
// system in one place.
int MsmSatelliteId(gnss::SatSystem system, int number) {
    if (system == gnss::SatSystem::Sbas) number -= 19;
    return number >= 1 && number <= 64 && MsmSatelliteNumber(system, number) != 0 ? number : 0;
}

// The range, in milliseconds, of lock times that a 4-bit indicator stands for. Beyond 0 it doubles
// per step: 1 is 32 to 64, 14 is 262144 to 524288, and 15 has no upper end.
LockRange MsmLockRange(int i) {
    if (i <= 0) return {0, 32};
    if (i >= 15) return {524288, kInf};
    return {std::ldexp(1.0, i + 4), std::ldexp(1.0, i + 5)};
}

namespace {
// Shortest lock time in milliseconds for a 10-bit indicator. The first 64 values count single
// milliseconds; then the step doubles with each block of 32. The pieces join without a gap: 95
// gives 2 * 95 - 64 = 126, and 96 gives 4 * 96 - 256 = 128. From 704 on it stays at 2^26.
double ExtendedLockTime(int i) {
    if (i < 64) return i;
    const int k = (i - 64) / 32 + 1;  // 1 for 64..95
    if (k > 20) return std::ldexp(1.0, 26);
    return std::ldexp(1.0, k) * i - std::ldexp(1.0, k + 5) * k;
}
// Same idea for the 7-bit indicator, but in seconds; LegacyLockRange multiplies by 1000. The
// offsets make the pieces meet: 47 gives 70 and 48 gives 4 * 48 - 120 = 72.
double LegacyLockTime(int i) {
    if (i < 24) return i;
    if (i < 48) return 2.0 * i - 24;
    if (i < 72) return 4.0 * i - 120;
    if (i < 96) return 8.0 * i - 408;
    if (i < 120) return 16.0 * i - 1176;
    if (i < 127) return 32.0 * i - 3096;
    return 937;
}
}  // namespace

// The upper end is the start of the next indicator, so neighbouring ranges share their border. 704
// and above are open-ended.
LockRange MsmExtendedLockRange(int i) {
    if (i < 0) i = 0;
    if (i >= 704) return {ExtendedLockTime(704), kInf};
    return {ExtendedLockTime(i), ExtendedLockTime(i + 1)};
}

LockRange LegacyLockRange(int i) {
    if (i < 0) i = 0;
    if (i >= 127) return {937000, kInf};
    return {1000 * LegacyLockTime(i), 1000 * LegacyLockTime(i + 1)};
}

// The inverse of MsmLockRange: 100 ms has a base-2 logarithm of 6.6, so the indicator is 6 - 4 =
// 2, covering 64 to 128. The negated comparison also sends NaN to 0.
int MsmLockIndicator(double ms) {
    if (!(ms >= 32)) return 0;
    const int i = static_cast<int>(std::floor(std::log2(ms))) - 4;
    return i > 15 ? 15 : i;
}

int MsmExtendedLockIndicator(double ms) {
    if (!(ms >= 0)) return 0;
    if (ms < 64) return static_cast<int>(ms);
    if (ms >= std::ldexp(1.0, 26)) return 704;
    const int k = static_cast<int>(std::floor(std::log2(ms))) - 5;
    // Solves the formula of ExtendedLockTime for i. For 100 ms, k is 1 and i is (100 + 64) / 2 =
    // 82, which stands for 2 * 82 - 64 = 100 ms.
    int i = static_cast<int>(std::floor((ms + std::ldexp(1.0, k + 5) * k) / std::ldexp(1.0, k)));
    while (i > 0 && ExtendedLockTime(i) > ms) --i;  // the shortest time the indicator stands for stays below ms
    return i;
}

// Satellite is an index into Satellites, not a satellite id. A NaN in either part carries through
// to the result. With ModuloMs set the whole milliseconds were not sent, so the result is known
// only up to a multiple of kLightMs.
double MsmMessage::Pseudorange(const MsmCell& c) const {
    if (c.Satellite < 0 || c.Satellite >= static_cast<int>(Satellites.size())) return NAN;
    return (Satellites[static_cast<size_t>(c.Satellite)].RoughRange + c.FineRange) * kLightMs;
}

double MsmMessage::PhaseRange(const MsmCell& c) const {
    if (c.Satellite < 0 || c.Satellite >= static_cast<int>(Satellites.size())) return NAN;
    return (Satellites[static_cast<size_t>(c.Satellite)].RoughRange + c.FinePhase) * kLightMs;
}

// Both parts are already rates, so kLightMs plays no role here. DecodeMsm reads them only for MSM5
// and MSM7.
double MsmMessage::PhaseRangeRate(const MsmCell& c) const {
    if (c.Satellite < 0 || c.Satellite >= static_cast<int>(Satellites.size())) return NAN;
    return Satellites[static_cast<size_t>(c.Satellite)].RoughRate + c.FineRate;
}

// Returns false with a reason in why, which may be null. By then out may already be partly filled,
// so its content counts only after true. Bits left after the last cell field are not looked at.
bool DecodeMsm(std::span<const uint8_t> payload, MsmMessage& out, std::string* why) {
    auto fail = [why](const char* text) {
        if (why) *why = text;
        return false;
    };
    BitReader b(payload);
    MsmHeader& h = out.Header;
    h = MsmHeader{};
    out.Satellites.clear();
    out.Cells.clear();
    h.MessageNumber = static_cast<int>(b.U(12));
    h.System = MsmSystem(h.MessageNumber);
    h.Type = MsmType(h.MessageNumber);
    if (h.Type == 0) return fail("not a multiple signal message");
    const Layout& L = kLayouts[h.Type];
    out.ModuloMs = !L.integerMs;
    h.StationId = static_cast<int>(b.U(12));
    h.EpochTime = static_cast<uint32_t>(b.U(30));
    h.Multiple = b.U(1) != 0;
    h.Iods = static_cast<int>(b.U(3));
    h.Reserved = static_cast<int>(b.U(7));
    h.ClockSteering = static_cast<int>(b.U(2));
    h.ExternalClock = static_cast<int>(b.U(2));
    h.Smoothing = static_cast<int>(b.U(1));
    h.SmoothingInterval = static_cast<int>(b.U(3));
    const uint64_t satMask = b.U(64);
    const uint32_t sigMask = static_cast<uint32_t>(b.U(32));
    const int nsat = std::popcount(satMask), nsig = std::popcount(sigMask);
    if (!b.Ok()) return fail("message shorter than its header");
    // Tested before the cell mask is read, since that mask has nsat * nsig bits and its size comes
    // from the message itself.
    if (nsat * nsig > kMaxMsmCells) return fail("more than 64 cells");
    std::vector<int> signalIds;
    for (int id = 1; id <= 32; ++id)
        if ((sigMask >> (32 - id)) & 1u) signalIds.push_back(id);
    for (int id = 1; id <= 64; ++id)
        if ((satMask >> (64 - id)) & 1u) out.Satellites.push_back(MsmSatellite{id});
    for (int s = 0; s < nsat; ++s)
        for (int k = 0; k < nsig; ++k)
            if (b.U(1)) out.Cells.push_back(MsmCell{s, signalIds[static_cast<size_t>(k)]});
    if (!b.Ok()) return fail("message shorter than its cell mask");

    // From here on the data goes field by field: one field for all satellites, then the next
    // field. The loops therefore cannot be merged into one per satellite, and the same holds for
    // the cells below.
    auto& sats = out.Satellites;
    if (L.integerMs)
        for (auto& s : sats) {
            const auto v = b.U(8);
            // 255 marks an unknown rough range. The NaN survives the addition of the fraction
            // below, whose bits still have to be read to keep the position.
            s.RoughRange = v == 255 ? NAN : static_cast<double>(v);
        }
    else
        for (auto& s : sats) s.RoughRange = 0;
    if (L.extended)
        for (auto& s : sats) s.Extended = static_cast<int>(b.U(4));
    for (auto& s : sats) s.RoughRange += static_cast<double>(b.U(10)) * P2_10;
    if (L.roughRate)
        for (auto& s : sats) {
            const auto v = b.S(14);
            s.RoughRate = v == -8192 ? NAN : static_cast<double>(v);
        }

    auto& cells = out.Cells;
    // MSM6 and MSM7 use finer units along with wider fields, so the reach stays the same: 2^14 *
    // 2^-24 and 2^19 * 2^-29 are both 2^-10 ms, one step of the rough range.
    const bool fine = L.range == 20;
    if (L.range)
        for (auto& c : cells) {
            const auto v = b.S(L.range);
            c.FineRange = v == -(int64_t{1} << (L.range - 1)) ? NAN : static_cast<double>(v) * (fine ? P2_29 : P2_24);
        }
    if (L.phase)
        for (auto& c : cells) {
            const auto v = b.S(L.phase);
            c.FinePhase = v == -(int64_t{1} << (L.phase - 1)) ? NAN : static_cast<double>(v) * (fine ? P2_31 : P2_29);
        }
    // The raw indicator is kept. Four bits match MsmLockRange, ten bits MsmExtendedLockRange.
    if (L.lock)
        for (auto& c : cells) c.Lock = static_cast<int>(b.U(L.lock));
    if (L.phase)
        for (auto& c : cells) c.HalfCycle = b.U(1) != 0;
    if (L.cnr)
        for (auto& c : cells) {
            const auto v = b.U(L.cnr);
            c.Cnr = v == 0 ? NAN : static_cast<double>(v) * (fine ? 0.0625 : 1.0);
        }
    if (L.rate)
        for (auto& c : cells) {
            const auto v = b.S(15);
            c.FineRate = v == -16384 ? NAN : static_cast<double>(v) * 0.0001;
        }
    if (!b.Ok()) return fail("message shorter than its cells");
    return true;
}

// The number is derived from System and Type; MessageNumber in the header is not consulted.
// Satellites and cells may come in any order, as they are sorted into mask order here. Values that
// do not fit their field are mostly written as "not available" rather than failing the message.
bool EncodeMsm(const MsmMessage& m, std::vector<uint8_t>& payload) {
    payload.clear();
    const MsmHeader& h = m.Header;
    const int type = h.Type;
    const int number = MsmMessageNumber(h.System, type);
    if (number == 0 || m.Satellites.empty() || m.Satellites.size() > 64) return false;
    const Layout& L = kLayouts[type];
    // masks: satellites and signalIds in id order
    uint64_t satMask = 0;
    uint32_t sigMask = 0;
    for (const auto& s : m.Satellites)
        if (s.Id >= 1 && s.Id <= 64) satMask |= uint64_t{1} << (64 - s.Id);
    for (const auto& c : m.Cells)
        if (c.SignalId >= 1 && c.SignalId <= 32) sigMask |= uint32_t{1} << (32 - c.SignalId);
    std::vector<int> sats, signalIds;
    for (int id = 1; id <= 64; ++id)
        if ((satMask >> (64 - id)) & 1u) sats.push_back(id);
    for (int id = 1; id <= 32; ++id)
        if ((sigMask >> (32 - id)) & 1u) signalIds.push_back(id);
    // An id outside 1 to 64 sets no bit and a repeated id sets the same bit twice, so either
    // leaves fewer mask bits than satellites and the message is refused.
    if (sats.size() != m.Satellites.size() || sats.size() * signalIds.size() > kMaxMsmCells) return false;
    // the cells in mask order, each satellite's given in signal order
    std::vector<const MsmCell*> ordered;
    std::vector<bool> cellBits;
    for (size_t s = 0; s < sats.size(); ++s)
        for (int sig : signalIds) {
            // The search runs to the end, so of two cells with the same satellite and signal the
            // later one is sent. The mask bit and the entry in ordered are made together, which
            // keeps the cell fields in step with the mask.
            const MsmCell* found = nullptr;
            for (const auto& c : m.Cells)
                if (c.SignalId == sig && c.Satellite >= 0 && static_cast<size_t>(c.Satellite) < m.Satellites.size() &&
                    m.Satellites[static_cast<size_t>(c.Satellite)].Id == sats[s])
                    found = &c;
            cellBits.push_back(found != nullptr);
            if (found) ordered.push_back(found);
        }
    // the satellites in id order
    std::vector<const MsmSatellite*> satellites;
    for (int id : sats)
        for (const auto& s : m.Satellites)
            if (s.Id == id) satellites.push_back(&s);

    BitWriter w;
    w.U(static_cast<uint64_t>(number), 12);
    w.U(static_cast<uint64_t>(h.StationId), 12);
    w.U(h.EpochTime, 30);
    w.U(h.Multiple ? 1 : 0, 1);
    w.U(static_cast<uint64_t>(h.Iods), 3);
    w.U(static_cast<uint64_t>(h.Reserved) & 0x7F, 7);
    w.U(static_cast<uint64_t>(h.ClockSteering), 2);
    w.U(static_cast<uint64_t>(h.ExternalClock), 2);
    w.U(static_cast<uint64_t>(h.Smoothing), 1);
    w.U(static_cast<uint64_t>(h.SmoothingInterval), 3);
    w.U(satMask, 64);
    w.U(sigMask, 32);
    for (bool bit : cellBits) w.U(bit ? 1 : 0, 1);

    // whole milliseconds and the fraction in 2^-10 ms
    std::vector<uint64_t> whole(satellites.size(), 255), fraction(satellites.size(), 0);
    for (size_t i = 0; i < satellites.size(); ++i) {
        const double r = satellites[i]->RoughRange;
        if (!(r >= 0 && r < 255)) continue;
        // Rounding comes before the split so that a carry reaches the whole milliseconds: 70.9999
        // becomes 72704 steps, that is 71 and 0, not 70 and a fraction of 1024, which would not
        // fit 10 bits.
        const double steps = std::nearbyint(r * 1024);
        whole[i] = static_cast<uint64_t>(std::floor(steps / 1024));
        fraction[i] = static_cast<uint64_t>(steps - 1024.0 * static_cast<double>(whole[i]));
        if (whole[i] > 254) whole[i] = 255, fraction[i] = 0;
    }
    if (L.integerMs)
        for (auto v : whole) w.U(v, 8);
    if (L.extended)
        for (const auto* s : satellites) w.U(s->Extended >= 0 && s->Extended <= 15 ? static_cast<uint64_t>(s->Extended) : 0, 4);
    for (auto v : fraction) w.U(v, 10);
    if (L.roughRate)
        for (const auto* s : satellites) {
            bool ok = false;
            const int64_t v = Quantise(s->RoughRate, 1.0, 14, ok);
            w.S(ok ? v : -8192, 14);
        }
    // the rough range as sent: the cells are written against it
    auto sent = [&](const MsmCell& c) {
        const size_t s = static_cast<size_t>(c.Satellite);
        for (size_t i = 0; i < satellites.size(); ++i)
            if (satellites[i] == &m.Satellites[s])
                return static_cast<double>(whole[i]) + static_cast<double>(fraction[i]) * P2_10;
        // Not reached for the cells in ordered: their satellites were matched by id, and
        // satellites holds a pointer to each entry of m.Satellites.
        return 0.0;
    };
    auto rough = [&](const MsmCell& c) { return m.Satellites[static_cast<size_t>(c.Satellite)].RoughRange; };
    const bool fine = L.range == 20;
    if (L.range)
        for (const auto* c : ordered) {
            bool ok = false;
            // The rounding error of the rough range is moved into the cell. With a rough range of
            // 70.0003 sent as 70 and a fine part of 0.0001, the cell carries 0.0004, so the
            // receiver's sum is still right. Whole milliseconds cancel out, also for types that do
            // not send them.
            const int64_t v = Quantise(rough(*c) + c->FineRange - sent(*c), fine ? P2_29 : P2_24, L.range, ok);
            w.S(ok ? v : -(int64_t{1} << (L.range - 1)), L.range);
        }
    if (L.phase)
        for (const auto* c : ordered) {
            bool ok = false;
            const int64_t v = Quantise(rough(*c) + c->FinePhase - sent(*c), fine ? P2_31 : P2_29, L.phase, ok);
            w.S(ok ? v : -(int64_t{1} << (L.phase - 1)), L.phase);
        }
    if (L.lock)
        for (const auto* c : ordered) {
            // The ten-bit field could hold 1023, but indicators end at 704.
            const int limit = L.lock == 4 ? 15 : 704;
            w.U(static_cast<uint64_t>(c->Lock < 0 ? 0 : (c->Lock > limit ? limit : c->Lock)), L.lock);
        }
    if (L.phase)
        for (const auto* c : ordered) w.U(c->HalfCycle ? 1 : 0, 1);
    if (L.cnr)
        for (const auto* c : ordered) {
            const double unit = fine ? 0.0625 : 1.0;
            const double q = std::isfinite(c->Cnr) ? std::nearbyint(c->Cnr / unit) : 0;
            const double top = std::ldexp(1.0, L.cnr) - 1;
            // Zero means "not available", so a small positive value is raised to 1: 0.3 with a
            // unit of 1 rounds to 0 and is sent as 1. Large values stop at the field's top, 63 or
            // 1023.
            w.U(static_cast<uint64_t>(q < 1 ? (std::isfinite(c->Cnr) && c->Cnr > 0 ? 1 : 0) : (q > top ? top : q)), L.cnr);
        }
    if (L.rate)
        for (const auto* c : ordered) {
            // against the whole metres per second the satellite data sent
            const double r = m.Satellites[static_cast<size_t>(c->Satellite)].RoughRate;
            const double q = std::nearbyint(r);
            const bool roughSent = std::isfinite(q) && q > -8192 && q < 8192;
            bool ok = false;
            // For a rate of -123.4 and a fine part of 0.01, -123 was sent, so the cell carries
            // -0.39 as -3900. If the rough rate could not be sent there is nothing to refer to,
            // and NaN makes Quantise refuse.
            const int64_t v = Quantise(roughSent ? r + c->FineRate - q : NAN, 0.0001, 15, ok);
            w.S(ok ? v : -16384, 15);
        }
    payload = w.Bytes();
    // On this failure payload keeps the oversized bytes, whereas the earlier returns leave it
    // empty.
    return payload.size() <= static_cast<size_t>(kMaxPayload);
}

}  // namespace qvx::rtcm
