// The CMR stream reader on frames built from the message layout (the
// installed RTKLIB tools read no CMR): the fields of an observation
// message, its 240 s window, CMR+ pages assembled into the position and
// name, and the same bytes split, cut and damaged.
#include "gnss/files/CmrStream.h"

#include "gnss/files/RtcmBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace qvx;

namespace {

std::vector<uint8_t> Frame(uint8_t type, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> f = {0x02, 0, type, static_cast<uint8_t>(data.size())};
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(cmr::Sum(f.data(), f.size()));
    f.push_back(0x03);
    return f;
}

// A GPS message (type 0) of station 7 at ms of the window: G05 L1 only, G12 with L2.
std::vector<uint8_t> Observations(int64_t ms) {
    rtcm::BitWriter b;
    b.U(0, 3), b.U(7, 5), b.U(0, 3), b.U(2, 5), b.U(static_cast<uint64_t>(ms), 18), b.U(0, 14);
    // prn, P code, phase valid, L2, code (1/8 cycles), carrier (1/256 cycles), SNR, slips
    b.U(5, 5), b.U(0, 1), b.U(1, 1), b.U(0, 1), b.U(1234567, 24), b.S(-300, 20), b.U(9, 4), b.U(0, 8);
    b.U(12, 5), b.U(1, 1), b.U(1, 1), b.U(1, 1), b.U(7654321, 24), b.S(4000, 20), b.U(6, 4), b.U(0, 8);
    // L2: reserved, P code, code valid, phase valid, reserved, code - L1 code (cm), carrier, SNR, slips
    b.U(0, 1), b.U(1, 1), b.U(1, 1), b.U(0, 1), b.U(0, 4), b.S(-251, 16), b.S(-77, 20), b.U(5, 4), b.U(0, 8);
    return Frame(0x93, b.Bytes());
}

// CMR+ pages of station 7: the reference position (type 2) and the name (type 3).
std::vector<uint8_t> PlusPages() {
    rtcm::BitWriter p;
    p.U(2, 8), p.U(19, 8);
    p.S(-3976219508, 34), p.S(1234, 14), p.S(3382372567, 34), p.S(-5, 14), p.S(3652512985, 34), p.S(7, 14);
    p.U(0, 8);  // to 19 bytes
    p.U(3, 8), p.U(8, 8);
    for (char c : std::string(" BASE1  ")) p.U(static_cast<uint8_t>(c), 8);
    const std::vector<uint8_t>& all = p.Bytes();
    const int pages = static_cast<int>((all.size() + 6) / 7);
    std::vector<uint8_t> out;
    for (int i = 0; i < pages; ++i) {
        std::vector<uint8_t> d = {7, static_cast<uint8_t>(i), static_cast<uint8_t>(pages - 1)};
        for (size_t k = 7 * static_cast<size_t>(i); k < all.size() && k < 7 * static_cast<size_t>(i) + 7; ++k)
            d.push_back(all[k]);
        const auto f = Frame(0x94, d);
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

struct Seen {
    std::vector<cmr::Observations> obs;
    std::vector<cmr::ReferencePosition> positions;
    std::vector<std::string> names;
};

constexpr gnss::models::GpsTime kReference = 1034208000LL * 10000;  // 2012-10-14 GPS, on a 240 s boundary

Seen Read(const std::vector<uint8_t>& bytes, size_t piece, gnss::models::GpsTime reference = kReference) {
    Seen s;
    cmr::CmrStreamReader r(reference, 16);
    r.OnObservations = [&](const cmr::Observations& o) { s.obs.push_back(o); };
    r.OnReferencePosition = [&](const cmr::ReferencePosition& p) { s.positions.push_back(p); };
    r.OnStationName = [&](const std::string& n) { s.names.push_back(n); };
    for (size_t at = 0; at < bytes.size(); at += piece) r.Feed(bytes.data() + at, std::min(piece, bytes.size() - at));
    r.Finish();
    return s;
}

std::vector<uint8_t> Stream() {
    std::vector<uint8_t> s = PlusPages();
    for (int64_t ms : {1000, 2000, 130000}) {
        const auto f = Observations(ms);
        s.insert(s.end(), f.begin(), f.end());
    }
    return s;
}

TEST(CmrStream, FieldsWindowsAndPages) {
    const Seen s = Read(Stream(), 4096);
    ASSERT_EQ(s.obs.size(), 3u);
    const cmr::Observations& o = s.obs[0];
    EXPECT_EQ(o.StationId, 7);
    EXPECT_EQ(o.System, 1);
    EXPECT_EQ(o.Time, kReference + 1000 * 10);
    EXPECT_EQ(s.obs[2].Time, kReference + 130000 * 10);
    // a reference in the window's second half moves the times of its first half to the next window
    const Seen late = Read(Stream(), 4096, kReference + 2000000);
    ASSERT_EQ(late.obs.size(), 3u);
    EXPECT_EQ(late.obs[0].Time, kReference + 2400000 + 1000 * 10);
    EXPECT_EQ(late.obs[2].Time, kReference + 130000 * 10);
    ASSERT_EQ(o.Satellites.size(), 2u);
    const cmr::Satellite &a = o.Satellites[0], &b = o.Satellites[1];
    EXPECT_EQ(a.Prn, 5);
    EXPECT_FALSE(a.PCode || a.L2);
    EXPECT_EQ(a.Code, 1234567);
    EXPECT_EQ(a.Carrier, -300);
    EXPECT_EQ(a.Snr1, 9);
    EXPECT_TRUE(b.PCode && b.L2 && b.L2P && b.L2CodeValid && !b.L2PhaseValid);
    EXPECT_EQ(b.L2Diff, -251);
    EXPECT_EQ(b.L2Carrier, -77);
    EXPECT_EQ(b.Snr2, 5);
    ASSERT_EQ(s.positions.size(), 1u);
    EXPECT_DOUBLE_EQ(s.positions[0].X, -3976219.508);
    EXPECT_DOUBLE_EQ(s.positions[0].Z, 3652512.985);
    EXPECT_DOUBLE_EQ(s.positions[0].AntennaHeight, 1.234);
    EXPECT_DOUBLE_EQ(s.positions[0].East, -0.005);
    EXPECT_EQ(s.names, (std::vector<std::string>{"BASE1"}));
}

TEST(CmrStream, SplitCutAndDamagedBytes) {
    const std::vector<uint8_t> clean = Stream();
    const auto times = [](const Seen& s) {
        std::vector<gnss::models::GpsTime> t;
        for (const auto& o : s.obs) t.push_back(o.Time);
        return t;
    };
    const std::vector<gnss::models::GpsTime> all = times(Read(clean, clean.size()));
    std::vector<uint8_t> garbage = {0x02, 0x00, 0x93, 0xFF, 0x02, 0x03};
    garbage.insert(garbage.end(), clean.begin(), clean.end());
    std::vector<uint8_t> badSum = clean;
    badSum[badSum.size() - 2] ^= 1;  // the last message's checksum
    const std::vector<uint8_t> cut(clean.begin(), clean.end() - 1);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t piece;
        size_t epochs;
    } cases[] = {
        {"a byte at a time", clean, 1, 3}, {"pieces of 5", clean, 5, 3},   {"a false start before", garbage, 3, 3},
        {"a checksum off", badSum, 7, 2},  {"cut before ETX", cut, 64, 2},
    };
    for (const Case& c : cases) {
        const Seen s = Read(c.bytes, c.piece);
        const std::vector<gnss::models::GpsTime> t = times(s);
        ASSERT_EQ(t.size(), c.epochs) << c.what;
        EXPECT_TRUE(std::equal(t.begin(), t.end(), all.begin())) << c.what;
        EXPECT_EQ(s.names.size(), 1u) << c.what;
    }
}

}  // namespace
