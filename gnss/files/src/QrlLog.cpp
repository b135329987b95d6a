#include "gnss/files/QrlLog.h"

#include "gnss/files/FrameScan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace qvx {

namespace {

// The identifiers by index; the handler tables and the writer address them by these indices.
constexpr std::array<std::string_view, kQrlIdCount> kIds = {
    "QR", "MF", "~~", "::", "RD", "UO", "WO", "GT", "TO", "DO", "BP", "NT", "NO", "GO", "EO", "WU", "EU", "NU", "QU", "CU",
    "IU", "ST", "PO", "VE", "PV", "PG", "VG", "SG", "DP", "SP", "SV", "BL", "PS", "PT", "SI", "NN", "EL", "AZ", "RC", "rc",
    "rx", "CC", "cc", "cr", "R1", "r1", "1R", "1r", "C1", "c1", "R2", "r2", "2R", "2r", "C2", "c2", "R3", "r3", "3R", "3r",
    "C3", "c3", "R5", "r5", "5R", "5r", "C5", "c5", "Rl", "rl", "lR", "lr", "Cl", "cl", "PC", "pc", "CP", "cp", "P1", "p1",
    "1P", "1p", "P2", "p2", "2P", "2p", "P3", "p3", "3P", "3p", "P5", "p5", "5P", "5p", "Pl", "pl", "lP", "lp", "DC", "DX",
    "D1", "D2", "D3", "D5", "Dl", "0d", "1d", "2d", "3d", "5d", "ld", "EC", "E1", "E2", "E3", "E5", "El", "CE", "1E", "2E",
    "3E", "5E", "lE", "FC", "F1", "F2", "F3", "F5", "Fl", "ec", "e1", "e2", "e3", "e5", "qc", "q1", "q2", "q3", "q5", "TC",
    "SS", "ID", "GA", "NA", "WA", "QA", "EA", "CA", "IA", "GE", "NE", "WE", "QE", "EN", "CN", "IE", "GD", "gd", "LD", "WD",
    "ED", "gC", "g1", "g2", "g3", "MR", "mr", "AR", "XA", "ZA", "YA", "XB", "ZB", "YB", "ha", "RO", "RG", "rE", "rM", "rV",
    "rT", "RE", "ER", "IO", "QI", "CI", "II", "==", "LT", ">>", "PM", "LH", "BI", "SE", "SM", "TT", "OO", "||", "DL", "GS",
    "NS", "RS", "QS", "JE", "JI", "MS", "TX", "RM", "NP", "MP", "NR", "TR", "TM", "RP", "RK", "AP", "AB", "AN", "Aa", "Ab",
    "Ac", "Ad", "AO", "cm", "cf", "1m", "1f", "2m", "2f", "3m", "3f", "5m", "5f", "lm", "lf", "x0", "mu"};

constexpr int kMapSize = 6320;

constexpr int MapEntry(unsigned char c0, unsigned char c1) { return c0 * 79 + c1 - 3840; }

struct IdMap {
    std::array<uint8_t, kMapSize> entry{};
    IdMap() {
        entry.fill(kQrlUnknownId);
        for (int i = 0; i < kQrlIdCount; ++i)
            entry[static_cast<size_t>(MapEntry(kIds[i][0], kIds[i][1]))] = static_cast<uint8_t>(i);
    }
};

const IdMap& Map() {
    static const IdMap map;
    return map;
}

constexpr std::array<uint8_t, kQrlIdCount> MakeKinds() {
    std::array<uint8_t, kQrlIdCount> k{};
    for (auto& v : k) v = 1;
    k[0] = k[181] = k[182] = 0;
    for (int i = 177; i <= 180; ++i) k[i] = 2;
    k[194] = 2;
    k[1] = k[189] = k[190] = 3;
    for (int i = 198; i <= 216; ++i) k[i] = 3;
    return k;
}
constexpr auto kKinds = MakeKinds();

bool IsHexUpper(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
int HexValue(uint8_t c) { return c <= '9' ? c - '0' : c - 'A' + 10; }
constexpr char kHex[] = "0123456789ABCDEF";

struct Crc16Table {
    std::array<uint16_t, 256> t{};
    Crc16Table() {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned v = i << 8;
            for (int b = 0; b < 8; ++b) v = (v & 0x8000) ? (v << 1) ^ 0x1021 : v << 1;
            t[i] = static_cast<uint16_t>(v);
        }
    }
};

}  // namespace

std::string_view QrlIdText(int index) { return index >= 0 && index < kQrlIdCount ? kIds[index] : std::string_view(); }

int IdIndex(std::string_view text) {
    if (text.size() != 2) return kQrlUnknownId;
    const int e = MapEntry(static_cast<unsigned char>(text[0]), static_cast<unsigned char>(text[1]));
    return e >= 0 && e < kMapSize ? Map().entry[static_cast<size_t>(e)] : kQrlUnknownId;
}

int ChecksumKind(int index) { return index >= 0 && index < kQrlIdCount ? kKinds[index] : 1; }

uint8_t Checksum8(const uint8_t* bytes, size_t n) {
    uint8_t c = 0;
    for (size_t i = 0; i < n; ++i) c = static_cast<uint8_t>(((c << 2) | (c >> 6)) ^ bytes[i]);
    return static_cast<uint8_t>((c << 2) | (c >> 6));
}

std::array<char, 2> ChecksumHex(const uint8_t* bytes, size_t n) {
    const uint8_t c = Checksum8(bytes, n);
    return {kHex[c >> 4], kHex[c & 15]};
}

bool IsMessageStart(const uint8_t* p) {
    auto idChar = [](uint8_t c) { return c >= '0' && c <= '~'; };
    auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
    if (!idChar(p[0]) || !idChar(p[1]) || (digit(p[0]) && digit(p[1]))) return false;
    return IsHexUpper(p[2]) && IsHexUpper(p[3]) && IsHexUpper(p[4]);
}

std::string FrameQrlMessage(int index, std::string_view body) {
    const int kind = ChecksumKind(index);
    const std::string_view id = QrlIdText(index);
    const int length = static_cast<int>(body.size()) + ChecksumTrailerSize(kind);
    std::string m;
    m.reserve(body.size() + 9);
    m += id;
    for (int shift : {8, 4, 0}) m.push_back(kHex[(length >> shift) & 15]);
    m += body;
    const auto* p = reinterpret_cast<const uint8_t*>(m.data());
    if (kind == 1) m.push_back(static_cast<char>(Checksum8(p, m.size())));
    if (kind == 2) m.append(2, '\0');
    if (kind == 3) {
        const auto hex = ChecksumHex(p, m.size());
        m.append(hex.data(), 2);
    }
    m += "\r\n";
    return m;
}

uint16_t Crc16Update(uint16_t crc, const uint8_t* bytes, int n) {
    static const Crc16Table table;
    for (int i = 0; i < n; ++i) crc = static_cast<uint16_t>(table.t[((crc >> 8) ^ bytes[i]) & 0xFF] ^ (crc << 8));
    return crc;
}

int QrlBodyLength(const uint8_t* p) { return HexValue(p[2]) * 256 + HexValue(p[3]) * 16 + HexValue(p[4]); }

bool QrlChecksumGood(const uint8_t* head, int index, int length) {
    const uint8_t* body = head + 5;
    switch (ChecksumKind(index)) {
        case 1:
            return length >= 1 && Checksum8(head, static_cast<size_t>(5 + length - 1)) == body[length - 1];
        case 3: {
            if (length < 2) return false;
            const auto hex = ChecksumHex(head, static_cast<size_t>(5 + length - 2));
            return hex[0] == static_cast<char>(body[length - 2]) && hex[1] == static_cast<char>(body[length - 1]);
        }
        default:
            return true;
    }
}

size_t QrlFrameAt(const uint8_t* b, size_t count, bool& incomplete) {
    incomplete = false;
    if (count < 5) {
        // A start is possible while every byte so far may belong to one.
        const uint8_t pad[5] = {'A', 'A', '0', '0', '0'};
        uint8_t probe[5];
        std::memcpy(probe, pad, 5);
        std::memcpy(probe, b, count);
        incomplete = count > 0 && IsMessageStart(probe);
        return 0;
    }
    if (!IsMessageStart(b)) return 0;
    const int length = QrlBodyLength(b);
    if (count < 5 + static_cast<size_t>(length)) return incomplete = true, 0;
    return QrlChecksumGood(b, IdIndex(std::string_view(reinterpret_cast<const char*>(b), 2)), length) ? 5 + length : 0;
}

namespace qrl {

void QrlFrameSplitter::Feed(const uint8_t* bytes, size_t count) {
    pending_.insert(pending_.end(), bytes, bytes + count);
    Scan(false);
}

void QrlFrameSplitter::Finish() { Scan(true); }

void QrlFrameSplitter::Scan(bool atEnd) {
    ScanFrames(
        pending_, at_, atEnd, QrlFrameAt,
        [this](const uint8_t* p, size_t n) {
            const int index = IdIndex(std::string_view(reinterpret_cast<const char*>(p), 2));
            ++Messages;
            if (index == kQrlUnknownId) ++UnknownIds;
            if (OnMessage) OnMessage(index, std::span<const uint8_t>(p + 5, n - 5));
        },
        [this](const uint8_t* p, size_t left, bool incomplete) {
            // A start whose checksum fails is counted; other bytes are garbage.
            if (left >= 5 && IsMessageStart(p) && !incomplete) ++ChecksumErrors;
            ++SkippedBytes;
        });
}

namespace {

std::vector<Registration> MakeRegistrations(int bandSelection) {
    std::vector<Registration> r;
    auto reg = [&](std::string_view id, int kind, int band = 0) { r.push_back({IdIndex(id), kind, band}); };
    reg("RD", kDate);
    reg("~~", kTime);
    reg("::", kTime);
    reg("GT", kGpsTime);
    reg("AN", kAntennaList);
    reg("NN", kGlonassSlots);
    reg("SI", kSatList);
    reg("RC", kRange, 1);
    reg("rx", kRangeX, 1);
    reg("rc", kRangeInt, 1);
    reg("PC", kPhase, 1);
    reg("pc", kPhaseInt, 1);
    reg("CP", kRelPhase, 1);
    reg("cp", kRelPhaseInt, 1);
    reg("DX", kDopplerX, 1);
    reg("DC", kDoppler, 1);
    reg("EC", kSnr, 1);
    reg("CE", kSnrQuarter, 1);
    reg("FC", kLockFlags, 1);
    reg("TC", kTracking);
    const struct {
        char c;
        int band;
    } bands[] = {{'1', 2}, {'2', 4}, {'3', 3}, {'5', 5}, {'l', 6}};
    for (const auto& [c, band] : bands) {
        if (!((bandSelection >> band) & 1)) continue;
        const std::string s(1, c);
        reg("R" + s, kRange, band);
        if (c != 'l') reg("r" + s, kRangeInt, band);
        reg(s + "R", kRelRange, band);
        reg(s + "r", kRelRangeInt, band);
        reg("P" + s, kPhase, band);
        reg("p" + s, kPhaseInt, band);
        reg(s + "P", kRelPhase, band);
        reg(s + "p", kRelPhaseInt, band);
        reg("D" + s, kDoppler, band);
        reg(s + "d", kRelDoppler, band);
        reg("E" + s, kSnr, band);
        reg(s + "E", kSnrQuarter, band);
        reg("F" + s, kLockFlags, band);
    }
    reg("cr", kRelRangeC, 1);
    reg("0d", kRelDoppler, 1);
    reg("EL", kElevation);
    return r;
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

const std::vector<Registration>& EpochRegistrations(int bandSelection) {
    static const auto all = [] {
        std::array<std::vector<Registration>, 128> a;
        for (int i = 0; i < 128; ++i) a[static_cast<size_t>(i)] = MakeRegistrations(i);
        return a;
    }();
    return all[static_cast<size_t>(bandSelection & 127)];
}

int ValueBytes(int kind) {
    static constexpr int kBytes[] = {0, 0, 0, 0, 0, 0, 1, 2, 8, 4, 4, 4, 2, 2, 8, 4, 4, 4, 4, 4, 2, 1, 1, 2};
    return kind >= 0 && kind < static_cast<int>(std::size(kBytes)) ? kBytes[kind] : 0;
}

QrlStreamReader::QrlStreamReader(FrequencyOf frequency, int (*systemOf)(int), int leapSeconds, int64_t referenceTime)
    : frequency_(frequency), systemOf_(systemOf), leapSeconds_(leapSeconds), reference_(referenceTime) {
    splitter_.OnMessage = [this](int index, std::span<const uint8_t> body) { Message(index, body); };
}

namespace {

bool IsNavigation(std::string_view id) {
    static constexpr std::string_view kNav[] = {"GE", "NE", "EN", "WE", "IE", "QE", "CN", "GA", "NA",
                                                "EA", "IA", "QA", "CA", "UO", "NU", "IU", "CU", "IO"};
    for (auto n : kNav)
        if (id == n) return true;
    return false;
}

}  // namespace

void QrlStreamReader::Message(int index, std::span<const uint8_t> body) {
    if (index == kQrlUnknownId) return;
    const std::string_view id = QrlIdText(index);
    if (id == "~~" || id == "||" || id == "::") {
        // The log's own end of epoch is the first of them met; the others are kept as any message.
        if (epochEnd_ < 0) epochEnd_ = index;
        if (index == epochEnd_) EndEpoch(index, body);
    } else if (id == "PM") {
        Parameter(body);
    } else if (id == "RD") {
        // Dated at once: the navigation messages that follow need the day.
        SetDate(body.data(), static_cast<int>(body.size()));
    } else if (IsNavigation(id) && OnNavigation) {
        OnNavigation(QrlNavigation{index, body, NavigationTime(), dateBase_});
    }
    store_[static_cast<size_t>(index)].assign(body.begin(), body.end());
    stored_[static_cast<size_t>(index)] = true;
}

// The firmware version, which chooses the range scales and offsets: rcv/ver/main="3.7.1".
void QrlStreamReader::Parameter(std::span<const uint8_t> body) {
    const std::string text(reinterpret_cast<const char*>(body.data()), body.size() >= 2 ? body.size() - 2 : 0);
    const size_t eq = text.find('=');
    if (eq == std::string::npos) return;
    const size_t from = text.find_first_not_of(" \t"), to = text.find_last_not_of(" \t", eq - 1);
    if (from == std::string::npos || to == std::string::npos || text.compare(from, to + 1 - from, "rcv/ver/main") != 0) return;
    const size_t q = text.find('"', eq);
    if (q == std::string::npos) return;
    int a = 0, b = 0, c = 0;
    if (std::sscanf(text.c_str() + q + 1, "%d.%d.%d", &a, &b, &c) >= 1) firmware_ = a * 10000 + b * 100 + c;
}

void QrlStreamReader::SetDate(const uint8_t* b, int n) {
    if (n < 6) return;
    const int year = Get<uint16_t>(b), month = b[2], day = b[3], scale = b[4];
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1980) return;
    dateBase_ = (DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - DaysFromCivil(1980, 1, 6)) *
                kTicksPerDay;
    scaleOffset_ = TimeScaleOffset(scale, leapSeconds_);
}

bool QrlStreamReader::SetTimeOfDay(const uint8_t* b, int n) {
    if (n < 5) return false;
    const uint32_t ms = Get<uint32_t>(b);
    if (ms > 86400000 || dateBase_ == 0) return false;
    time_ = int64_t{ms} * 10 + dateBase_ - scaleOffset_;
    return true;
}

void QrlStreamReader::SetGpsTime(const uint8_t* b, int n) {
    if (n < 7) return;
    const uint32_t ms = Get<uint32_t>(b);
    int64_t week = Get<uint16_t>(b + 4) & 0x3FF;
    const int64_t near = reference_ / kTicksPerWeek;
    week += (near - week + 512) / 1024 * 1024;
    time_ = week * kTicksPerWeek + int64_t{ms} * 10;
    dateBase_ = time_ - time_ % kTicksPerDay;
    scaleOffset_ = 0;
}

void QrlStreamReader::Finish() {
    splitter_.Finish();
    if (epochEnd_ == IdIndex("~~") && std::find(stored_.begin(), stored_.end(), true) != stored_.end()) EndEpoch(epochEnd_, {});
}

int64_t QrlStreamReader::NavigationTime() const {
    const auto tilde = static_cast<size_t>(IdIndex("~~"));
    if (stored_[tilde] && dateBase_ != 0 && store_[tilde].size() >= 5) {
        const uint32_t ms = Get<uint32_t>(store_[tilde].data());
        if (ms <= 86400000) return int64_t{ms} * 10 + dateBase_ - scaleOffset_;
    }
    return time_;
}

void QrlStreamReader::EndEpoch(int index, std::span<const uint8_t> body) {
    bool dated = false, bad = false, values = false;
    // "::" carries the epoch's own time; the others lead the messages that follow them.
    if (index == IdIndex("::")) dated = SetTimeOfDay(body.data(), static_cast<int>(body.size()));
    // Each epoch's values are its own: a message missing from it leaves its items empty.
    for (QrlSlot& s : epoch_.Slots) {
        s.Present = 0;
        s.Items = {};
        s.Elevation = std::numeric_limits<double>::quiet_NaN();
    }
    for (const Registration& r : EpochRegistrations(126)) {
        const auto i = static_cast<size_t>(r.id);
        if (!stored_[i]) continue;
        const uint8_t* b = store_[i].data();
        const int n = static_cast<int>(store_[i].size());
        switch (r.kind) {
            case kDate:
                SetDate(b, n);
                continue;
            case kTime:
                dated = SetTimeOfDay(b, n) || dated;
                continue;
            case kGpsTime:
                SetGpsTime(b, n), dated = true;
                continue;
            case kAntennaList:
                antennas_.assign(b, b + std::max(n - 1, 0));
                continue;
            case kGlonassSlots:
                glonassSlots_.assign(b, b + std::max(n - 1, 0));
                continue;
            case kSatList: {
                epoch_.Slots.clear();
                size_t glonass = 0;
                for (int k = 0; k + 1 < n; ++k) {
                    QrlSlot s;
                    const int number = b[k];
                    s.System = systemOf_(number);
                    s.Number = number;
                    if (s.System == 2) {
                        s.Number = glonass < glonassSlots_.size() ? glonassSlots_[glonass] : 255;
                        ++glonass;
                        s.GlonassK = static_cast<int8_t>(number - 45);
                        if (s.Number == 255) s.System = 0;
                    }
                    // Satellites of another antenna are listed, so that values stay in step, and not handed on.
                    if (static_cast<size_t>(k) < antennas_.size() && antennas_[static_cast<size_t>(k)] != 'a') s.System = 0;
                    epoch_.Slots.push_back(s);
                }
                continue;
            }
            default:
                break;
        }
        const int size = ValueBytes(r.kind);
        if (size == 0 || (n - 1) % size != 0 || (n - 1) / size != static_cast<int>(epoch_.Slots.size())) {
            bad = true;
            break;
        }
        const int64_t interval = previous_ != 0 && time_ != 0 ? time_ - previous_ : 0;
        uint32_t mask = 0;
        values = true;
        for (size_t k = 0; k < epoch_.Slots.size(); ++k) {
            QrlSlot& s = epoch_.Slots[k];
            if (s.System == 0) continue;
            ApplyEpochValue(r, b + k * static_cast<size_t>(size), s, s.System, firmware_, frequency_, interval, mask);
        }
    }
    stored_.fill(false);
    if (bad) {
        ++BadEpochs;
        return;
    }
    const bool any = std::any_of(epoch_.Slots.begin(), epoch_.Slots.end(), [](const QrlSlot& s) { return s.System != 0; });
    if (!any || !values) return;
    if (!dated || time_ == 0) {
        ++UndatedEpochs;
        return;
    }
    // Past midnight the receiver's time of day restarts near 0.
    if (time_ < previous_ && std::llabs(time_ + kTicksPerDay - previous_) / kTicksPerSecond < 120) {
        time_ += kTicksPerDay;
        dateBase_ += kTicksPerDay;
    }
    previous_ = time_;
    epoch_.Time = time_;
    ++Epochs;
    if (OnEpoch) OnEpoch(epoch_);
}

}  // namespace qrl
}  // namespace qvx
