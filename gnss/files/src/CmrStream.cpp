/*
 * Cuts CMR and CMR+ frames out of bytes fed in pieces and hands their contents to callbacks, which
 * run within Feed or Finish. Scan finds the frames with FrameAt and sends type 0x93 to DecodeCmr,
 * which places each epoch by reference_, and type 0x94 to DecodeCmrPlus. The latter gathers pages
 * in plus_ until the last has come, and ReadPlusRecords then reads the reference position and
 * station name.
 */
#include "gnss/files/CmrStream.h"

#include "gnss/files/FrameScan.h"
#include "gnss/files/RtcmBits.h"
#include "utils/Text.h"

#include <algorithm>

namespace qvx::cmr {

namespace {

constexpr uint8_t kStx = 0x02, kEtx = 0x03;
constexpr gnss::models::GpsTime kWindow = 2400000;  // 240 s

// Fields most significant bit first, the position moved on.
uint64_t U(const uint8_t* d, int& bit, int count) {
    const uint64_t v = rtcm::GetBits(d, bit, count, 1);
    bit += count;
    return v;
}
double S(const uint8_t* d, int& bit, int count) {
    const auto v = static_cast<int64_t>(rtcm::GetBits(d, bit, count, 0));
    bit += count;
    return static_cast<double>(v);
}

}  // namespace

// Starts at index 1, as the start byte is not part of the sum.
uint8_t Sum(const uint8_t* bytes, size_t count) {
    unsigned sum = 0;
    for (size_t i = 1; i < count; ++i) sum += bytes[i];
    return static_cast<uint8_t>(sum & 0xFF);
}

// A frame is four head bytes, n data bytes, the sum and the end byte: for n = 10 the sum is at
// index 14 and the end byte at 15. As n is one byte, a false start waits for 261 bytes at most.
size_t FrameAt(const uint8_t* b, size_t count, bool& incomplete) {
    incomplete = false;
    if (count < 1 || b[0] != kStx) return 0;
    if (count < 7) return incomplete = true, 0;
    if (b[1] != 0) return 0;
    const size_t n = b[3];
    if (count < n + 6) return incomplete = true, 0;
    if (b[n + 5] != kEtx || Sum(b, n + 4) != b[n + 4]) return 0;
    return n + 6;
}

void CmrStreamReader::Feed(const uint8_t* bytes, size_t count) {
    pending_.insert(pending_.end(), bytes, bytes + count);
    Scan(false);
}

void CmrStreamReader::Finish() { Scan(true); }

void CmrStreamReader::Scan(bool atEnd) {
    ScanFrames(pending_, at_, atEnd, FrameAt, [this](const uint8_t* p, size_t n) {
        ++Frames;
        if (OnFrame) OnFrame(p[2]);
        const int length = static_cast<int>(n - 6);
        if (p[2] == 0x93)
            DecodeCmr(p + 4, length);
        else if (p[2] == 0x94)
            DecodeCmrPlus(p + 4, length);
    });
}

void CmrStreamReader::DecodeCmr(const uint8_t* data, int length) {
    int bit = 0;
    const int bits = length * 8;
    auto need = [&](int n) { return bit + n <= bits; };
    if (!need(16)) return;
    bit += 3;  // version
    // Kept before the type is looked at, so messages of other types update it too.
    stationId_ = static_cast<int>(U(data, bit, 5));
    const int type = static_cast<int>(U(data, bit, 3));
    const int count = static_cast<int>(U(data, bit, 5));
    if (type != 0 && type != 3) return;
    if (!need(32)) return;
    int64_t ms = static_cast<int64_t>(U(data, bit, 18));
    Observations& o = observations_;
    o.StationId = stationId_;
    o.System = type == 3 ? 2 : 1;
    // Moves GLONASS time on to GPS time within the 240 s window: with 18 leap seconds, 235000 ms
    // becomes 13000.
    if (o.System == 2) ms = (ms + int64_t{leapSeconds_} * 1000) % 240000;
    bit += 14;  // clock-bias validity and offset
    // The message gives only the time within a 240 s window. For its first half the reference is
    // moved on by 120 s, so that an epoch just past a boundary lands in the next window: a
    // reference at 239 s and 1000 ms give 241 s.
    const gnss::models::GpsTime c = ms < 120000 ? kWindow / 2 : 0;
    const gnss::models::GpsTime x = reference_ + c;
    o.Time = x - (x % kWindow) + ms * 10;
    o.Satellites.clear();
    for (int i = 0; i < count; ++i) {
        // A message cut short still hands on the satellites read whole; one whose L2 part is
        // missing is dropped.
        if (!need(64)) break;
        Satellite s;
        s.Prn = static_cast<int>(U(data, bit, 5));
        s.PCode = U(data, bit, 1) != 0;
        s.PhaseValid = U(data, bit, 1) != 0;
        s.L2 = U(data, bit, 1) != 0;
        s.Code = static_cast<double>(U(data, bit, 24));
        s.Carrier = S(data, bit, 20);
        s.Snr1 = static_cast<int>(U(data, bit, 4));
        bit += 8;  // cycle slip count
        if (s.L2) {
            if (!need(56)) break;
            bit += 1;
            s.L2P = U(data, bit, 1) != 0;
            s.L2CodeValid = U(data, bit, 1) != 0;
            s.L2PhaseValid = U(data, bit, 1) != 0;
            bit += 4;
            s.L2Diff = S(data, bit, 16);
            s.L2Carrier = S(data, bit, 20);
            s.Snr2 = static_cast<int>(U(data, bit, 4));
            bit += 8;
        }
        o.Satellites.push_back(s);
    }
    if (OnObservations) OnObservations(o);
}

void CmrStreamReader::DecodeCmrPlus(const uint8_t* data, int length) {
    if (length < 3) return;
    const int page = data[1], pages = data[2];
    // A different page count means another message, so the gathering starts afresh.
    if (pages != plusPages_) {
        plusPages_ = pages;
        plusReceived_ = 0;
        plusTotal_ = 0;
    }
    // Pages must come in order from 0; any other is ignored.
    if (page != plusReceived_) return;
    const int size = std::min(length - 3, 7);
    // Pages beyond the assembly buffer are refused, never written past it.
    if (size <= 0 || 7 * page + size > static_cast<int>(plus_.size())) return;
    std::copy(data + 3, data + 3 + size, plus_.begin() + 7 * page);
    plusTotal_ += size;
    ++plusReceived_;
    // data[2] is the number of the last page, not a count: a value of 2 means three pages, up to
    // 21 bytes.
    if (page == pages) {
        ReadPlusRecords();
        plusPages_ = 0;
        plusReceived_ = 0;
        plusTotal_ = 0;
    }
}

void CmrStreamReader::ReadPlusRecords() {
    int pos = 0;
    for (int r = 0; r < 3 && pos + 2 <= plusTotal_; ++r) {
        const int type = plus_[static_cast<size_t>(pos)], len = plus_[static_cast<size_t>(pos + 1)];
        const uint8_t* d = plus_.data() + pos + 2;
        const int avail = plusTotal_ - pos - 2;
        // The six fields take 144 bits, 18 bytes. The bytes gathered are checked here, not the
        // record's own length, which only leads to the next record.
        if (type == 2 && avail >= 19) {
            int bit = 0;
            ReferencePosition p;
            p.X = S(d, bit, 34) * 0.001;
            p.AntennaHeight = S(d, bit, 14) * 0.001;
            p.Y = S(d, bit, 34) * 0.001;
            p.East = S(d, bit, 14) * 0.001;
            p.Z = S(d, bit, 34) * 0.001;
            p.North = S(d, bit, 14) * 0.001;
            if (OnReferencePosition) OnReferencePosition(p);
        } else if (type == 3 && avail >= 8) {
            const std::string name = text::Trim(std::string(reinterpret_cast<const char*>(d), 8));
            if (!name.empty() && OnStationName) OnStationName(name);
        }
        pos += 2 + len;
    }
}

}  // namespace qvx::cmr
