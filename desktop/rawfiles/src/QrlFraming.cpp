#include "rawfiles/QrlFraming.h"

#include "core/Format.h"
#include "core/ResStrings.h"

#include <algorithm>
#include <cstring>

namespace qvx {

namespace {

// The identifiers by index; the handler tables and the writer address them by these indices.
constexpr std::array<std::string_view, kQrlIdCount> kIds = {
    "QR", "MF", "~~", "::", "RD", "UO", "WO", "GT", "TO", "DO", "BP", "NT", "NO", "GO", "EO", "WU",
    "EU", "NU", "QU", "CU", "IU", "ST", "PO", "VE", "PV", "PG", "VG", "SG", "DP", "SP", "SV", "BL",
    "PS", "PT", "SI", "NN", "EL", "AZ", "RC", "rc", "rx", "CC", "cc", "cr", "R1", "r1", "1R", "1r",
    "C1", "c1", "R2", "r2", "2R", "2r", "C2", "c2", "R3", "r3", "3R", "3r", "C3", "c3", "R5", "r5",
    "5R", "5r", "C5", "c5", "Rl", "rl", "lR", "lr", "Cl", "cl", "PC", "pc", "CP", "cp", "P1", "p1",
    "1P", "1p", "P2", "p2", "2P", "2p", "P3", "p3", "3P", "3p", "P5", "p5", "5P", "5p", "Pl", "pl",
    "lP", "lp", "DC", "DX", "D1", "D2", "D3", "D5", "Dl", "0d", "1d", "2d", "3d", "5d", "ld", "EC",
    "E1", "E2", "E3", "E5", "El", "CE", "1E", "2E", "3E", "5E", "lE", "FC", "F1", "F2", "F3", "F5",
    "Fl", "ec", "e1", "e2", "e3", "e5", "qc", "q1", "q2", "q3", "q5", "TC", "SS", "ID", "GA", "NA",
    "WA", "QA", "EA", "CA", "IA", "GE", "NE", "WE", "QE", "EN", "CN", "IE", "GD", "gd", "LD", "WD",
    "ED", "gC", "g1", "g2", "g3", "MR", "mr", "AR", "XA", "ZA", "YA", "XB", "ZB", "YB", "ha", "RO",
    "RG", "rE", "rM", "rV", "rT", "RE", "ER", "IO", "QI", "CI", "II", "==", "LT", ">>", "PM", "LH",
    "BI", "SE", "SM", "TT", "OO", "||", "DL", "GS", "NS", "RS", "QS", "JE", "JI", "MS", "TX", "RM",
    "NP", "MP", "NR", "TR", "TM", "RP", "RK", "AP", "AB", "AN", "Aa", "Ab", "Ac", "Ad", "AO", "cm",
    "cf", "1m", "1f", "2m", "2f", "3m", "3f", "5m", "5f", "lm", "lf", "x0", "mu"};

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

TQVX_QRL_BaseReader::TQVX_QRL_BaseReader(const std::string& fileName, TXNV_Database* database)
    : TQVX_BinaryFileReader(fileName, database), window_(kWindowSize) {}

void TQVX_QRL_BaseReader::Init() {
    TQVX_BinaryFileReader::Init();
    LogHandlerErrors = true;
    ComputePositions = true;
    LogUnknownIds = true;
    InterruptOnError = false;
    DuplicateMark = false;
    (void)Map();
    ResetWindow();
}

void TQVX_QRL_BaseReader::StartPass() {
    Seek(0, 0);
    ResetWindow();
    ClearEpochStore();
    FillWindow();
}

void TQVX_QRL_BaseReader::ResetWindow() {
    pos_ = -1;
    saved_ = -1;
    end_ = 0;
    filled_ = false;
}

void TQVX_QRL_BaseReader::RefillFrom(int offset, int count) {
    while (count > 0 && IsOpen() && !Eof()) {
        const size_t n = ReadBlock(window_.data() + offset, static_cast<size_t>(count));
        if (n == 0) break;
        offset += static_cast<int>(n);
        count -= static_cast<int>(n);
        end_ = offset;
    }
}

void TQVX_QRL_BaseReader::FillWindow() {
    end_ = 0;
    RefillFrom(0, kWindowSize);
    pos_ = 0;
    filled_ = true;
}

bool TQVX_QRL_BaseReader::SlideWindow() {
    if (pos_ <= kSlideThreshold) return false;
    std::memmove(window_.data(), window_.data() + (kWindowSize - kKeep), kKeep);
    pos_ = std::max(0, pos_ - kSlideStep);
    saved_ = saved_ - kSlideStep < 0 ? -1 : saved_ - kSlideStep;
    bodyStart_ = std::max(0, bodyStart_ - kSlideStep);
    end_ = std::max(0, end_ - kSlideStep);
    RefillFrom(end_, kWindowSize - end_);
    return true;
}

void TQVX_QRL_BaseReader::Advance(int count) {
    if (count > kKeep - pos_ - 1) SlideWindow();
    pos_ += count;
}

void TQVX_QRL_BaseReader::ReadBlockAt(void* dest, int count) {
    // A block that ends exactly at the end of the data is whole: the last
    // message of a file is read even when nothing follows it.
    if (count < 0 || pos_ < 0 || pos_ + count > end_) throw ExceptionQVX(GetStr(61));
    std::memcpy(dest, window_.data() + pos_, static_cast<size_t>(count));
    Advance(count);
}

void TQVX_QRL_BaseReader::RestorePosition() {
    if (saved_ < 0) throw ExceptionQVX(GetStr(68));
    pos_ = saved_;
    saved_ = -1;
}

std::span<const uint8_t> TQVX_QRL_BaseReader::Stored(int index) const {
    if (!HasStored(index)) return {};
    return store_[static_cast<size_t>(index)];
}

void TQVX_QRL_BaseReader::ClearEpochStore() {
    stored_.reset();
    DuplicateMark = false;
}

void TQVX_QRL_BaseReader::LogTagLine(std::string_view text) {
    Log(FormatText("%f: %s on tag %d %s", static_cast<double>(CurrentTime) / kTicksPerSecond, std::string(text),
                   index_, std::string(id_, 2)));
}

void TQVX_QRL_BaseReader::AcceptMessage() {
    if (index_ < kQrlIdCount) {
        const auto i = static_cast<size_t>(index_);
        if (stored_[i] && duplicateSet_[i]) {
            DuplicateMark = true;
            DuplicateId = index_;
        }
        // A copy, so that an epoch whose messages span a window move keeps them all.
        store_[i].assign(window_.begin() + bodyStart_, window_.begin() + bodyStart_ + length_);
        stored_[i] = true;
    }
    Advance(length_);
}

bool TQVX_QRL_BaseReader::ReadMessage() {
    if (!filled_ || pos_ >= end_) return false;
    SavePosition();
    try {
        if (end_ - pos_ < 5 || !IsMessageStart(window_.data() + pos_)) {
            Advance(1);
            return true;
        }
        if (!QuietPass) ++MessageStarts;
        ReadBlockAt(id_, 2);
        index_ = IdIndex(std::string_view(id_, 2));
        if (index_ == kQrlUnknownId && !QuietPass) {
            ++UnknownIds;
            if (LogUnknownIds) {
                if (UnknownIds < 100)
                    LogTagLine(GetStr(84) + std::string(id_, 2));
                else if (UnknownIds == 100)
                    LogTagLine(GetStr(497) + " " + std::string(id_, 2));
            }
        }
        char len[3];
        ReadBlockAt(len, 3);
        length_ = HexValue(static_cast<uint8_t>(len[0])) * 256 + HexValue(static_cast<uint8_t>(len[1])) * 16 +
                  HexValue(static_cast<uint8_t>(len[2]));
        bodyStart_ = pos_;
        if (bodyStart_ + length_ > end_) throw ExceptionQVX(GetStr(61));
        const uint8_t* head = window_.data() + saved_;
        const uint8_t* body = window_.data() + bodyStart_;
        const int kind = ChecksumKind(index_);
        bool good = true;
        if (kind == 1) {
            good = length_ >= 1 && Checksum8(head, static_cast<size_t>(5 + length_ - 1)) == body[length_ - 1];
        } else if (kind == 3) {
            if (length_ < 2) {
                good = false;
            } else {
                const auto hex = ChecksumHex(head, static_cast<size_t>(5 + length_ - 2));
                good = hex[0] == static_cast<char>(body[length_ - 2]) && hex[1] == static_cast<char>(body[length_ - 1]);
            }
        }
        if (good) {
            AcceptMessage();
        } else {
            if (!QuietPass) {
                ++ChecksumErrors;
                if (ChecksumErrors < 100) LogTagLine("Bad CRC");
            }
            RestorePosition();
            Advance(1);
            // The switch makes a lost message end the reading instead.
            if (InterruptOnError) throw ExceptionQVX(GetStr(52));
        }
    } catch (const ExpReaderEndProcess&) {
        return false;
    } catch (const ExcCancelledByUser&) {
        throw;
    } catch (const std::exception& e) {
        if (InterruptOnError) throw;
        if (LogHandlerErrors) LogTagLine(e.what());
        if (dynamic_cast<const ExcpQRLDupReceiver*>(&e)) return false;
        if (saved_ >= 0) RestorePosition();
        Advance(1);
    }
    return true;
}

}  // namespace qvx
