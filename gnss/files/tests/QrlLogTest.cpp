// The native log read as a stream: testdata/qrl's logs (the hour of
// stations 0759 and 3040 written by the native log writer from the RINEX
// files) give the RINEX files' epochs, satellites, codes to 1 mm and phases
// to 1e-3 cycle (less whole cycles per satellite: the import takes them off
// its phases), however the bytes are split, with garbage between messages
// and with messages that fail their checksum; and the framing's verdicts.
#include "gnss/files/QrlLog.h"
#include "gnss/files/RinexObs.h"
#include "gnss/models/Constants.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using qvx::qrl::QrlEpoch;
using qvx::qrl::QrlStreamReader;

// GPS only, as the program numbers and tunes it: satellites 1-37, bands
// 1, 2 and 6 on L1, 3 and 4 on L2, 5 on L5 (item = (band - 1) * 3 + kind).
double Frequency(int system, int item, int) {
    if (system != 1 || item < 1 || item > 24) return 0;
    const int band = item <= 18 ? (item - 1) / 3 + 1 : item - 18;
    return band == 3 || band == 4 ? gnss::kGpsL2 : band == 5 ? gnss::kGpsL5 : gnss::kGpsL1;
}
int SystemOf(int n) { return n >= 1 && n <= 37 ? 1 : n >= 38 && n <= 69 ? 2 : 0; }

// 2005-04-02 00:00 GPS in the program's ticks (0.1 ms since 1980-01-06).
constexpr int64_t kDay = 9218LL * 86400 * 10000;

struct Read {
    std::vector<QrlEpoch> epochs;
    int64_t skipped = 0, checksumErrors = 0, badOrUndated = 0;
};

Read ReadInPieces(const std::string& bytes, size_t piece) {
    QrlStreamReader r(&Frequency, &SystemOf, 13, kDay);
    Read out;
    r.OnEpoch = [&](const QrlEpoch& e) { out.epochs.push_back(e); };
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t at = 0; at < bytes.size(); at += piece) r.Feed(p + at, std::min(piece, bytes.size() - at));
    r.Finish();
    out.skipped = r.Frames().SkippedBytes;
    out.checksumErrors = r.Frames().ChecksumErrors;
    out.badOrUndated = r.BadEpochs + r.UndatedEpochs;
    return out;
}

struct RinexValues {
    int64_t time;                               // ticks
    std::map<int, std::array<double, 4>> sats;  // L1 C1 L2 P2
};

std::vector<RinexValues> ReadRinex(const std::string& name) {
    const std::string text = gnss::files::test::Text("rinex/" + name);
    gnss::files::RinexObsReader reader(text);
    gnss::files::RinexObsHeader h;
    std::string error;
    EXPECT_TRUE(reader.ReadHeader(h, error)) << error;
    std::vector<RinexValues> out;
    gnss::files::RinexObsEpoch e;
    while (reader.Next(e, error) == gnss::files::RinexObsReader::Result::Epoch) {
        if (e.Flag >= 2 && e.Flag <= 5) continue;  // event records
        RinexValues v;
        v.time = kDay + static_cast<int64_t>(std::llround(((e.Time.Hour * 60 + e.Time.Minute) * 60 + e.Time.Second) * 10000));
        for (const auto& s : e.Sats) {
            std::array<double, 4> a{};
            for (size_t k = 0; k < 4 && k < s.Values.size(); ++k)
                a[k] = s.Values[k].Is == gnss::files::RinexObsValue::Number ? s.Values[k].Value : NAN;
            v.sats[s.Number] = a;
        }
        out.push_back(v);
    }
    return out;
}

// Each epoch's satellites and values against the RINEX file's. Most RINEX
// epochs lie a millisecond or more past the whole second (the receiver's
// clock), and the import moves each to its second along the satellite's
// range rate from the orbits, moving codes and phases alike. So the values
// are compared whole where the RINEX epoch is on its second, and otherwise
// in what the move leaves alone: P2 - C1, and C1 - L1 and C1 - L2 (in
// cycles, less the whole cycles the import takes off its phases).
void ExpectAsRinex(const std::vector<QrlEpoch>& epochs, const std::vector<RinexValues>& rinex) {
    ASSERT_EQ(epochs.size(), rinex.size());
    const double lambda1 = gnss::kSpeedOfLight / gnss::kGpsL1, lambda2 = gnss::kSpeedOfLight / gnss::kGpsL2;
    auto fraction = [](double x) { return std::fabs(x - std::round(x)); };
    double worstWhole = 0, worstCodes = 0, worstPhases = 0;
    int whole = 0, moved = 0;
    for (size_t i = 0; i < epochs.size(); ++i) {
        const int64_t second = (rinex[i].time + 5000) / 10000 * 10000;
        EXPECT_EQ(epochs[i].Time, second) << i;
        std::map<int, const qvx::qrl::QrlSlot*> got;
        for (const auto& s : epochs[i].Slots) got[s.Number] = &s;
        ASSERT_EQ(got.size(), rinex[i].sats.size()) << "epoch " << i;
        for (const auto& [prn, v] : rinex[i].sats) {
            ASSERT_TRUE(got.count(prn)) << prn;
            const qvx::qrl::QrlSlot& s = *got[prn];
            EXPECT_EQ(s.System, 1);
            // Items: 1 the C/A code, 2 its phase (m); 10 the P2 code, 11 its phase.
            const double c1 = s.Items[0].value, l1 = s.Items[1].value / lambda1, p2 = s.Items[9].value,
                         l2 = s.Items[10].value / lambda2;
            if (rinex[i].time == second) {
                worstWhole = std::max({worstWhole, std::fabs(c1 - v[1]), std::fabs(p2 - v[3])});
                worstPhases = std::max({worstPhases, fraction(l1 - v[0]), fraction(l2 - v[2])});
                ++whole;
            } else {
                ++moved;
            }
            worstCodes = std::max(worstCodes, std::fabs((p2 - c1) - (v[3] - v[1])));
            worstPhases = std::max({worstPhases, fraction((c1 / lambda1 - l1) - (v[1] / lambda1 - v[0])),
                                    fraction((c1 / lambda2 - l2) - (v[1] / lambda2 - v[2]))});
        }
    }
    // Codes are written to 1 mm, phases to 1e-4 cycle; a code's 1 mm is 0.005 L1 cycle.
    EXPECT_LT(worstWhole, 1e-3);
    EXPECT_LT(worstCodes, 2e-3);
    EXPECT_LT(worstPhases, 0.01);
    EXPECT_GT(whole, 100);
    EXPECT_GT(moved, 500);
}

TEST(QrlStream, EpochsAsTheRinexFilesHoweverSplit) {
    for (const char* name : {"07590920", "30400920"}) {
        const std::string log = gnss::files::test::Text(std::string("qrl/") + name + ".qrl");
        const auto rinex = ReadRinex(std::string(name) + ".05o");
        for (size_t piece : {size_t{1}, size_t{5}, size_t{7}, size_t{4096}, log.size()}) {
            SCOPED_TRACE(std::string(name) + " in pieces of " + std::to_string(piece));
            const Read r = ReadInPieces(log, piece);
            ExpectAsRinex(r.epochs, rinex);
            EXPECT_EQ(r.checksumErrors, 0);
            EXPECT_EQ(r.badOrUndated, 0);
        }
    }
}

// Garbage between messages in the forms a serial line or a caster gives
// it: noise, message starts whose checksum fails or whose body runs into the
// next message, a message cut short; none of it costs an epoch.
TEST(QrlStream, GarbageBetweenMessages) {
    const std::string log = gnss::files::test::Text("qrl/07590920.qrl");
    const auto rinex = ReadRinex("07590920.05o");
    const auto* p = reinterpret_cast<const uint8_t*>(log.data());
    // A whole message whose last checksum byte is wrong.
    auto failing = [](const char* id, const std::string& body) {
        std::string m = qvx::FrameQrlMessage(qvx::IdIndex(id), body);
        m[m.size() - 3] ^= 0x5A;
        return m;
    };
    const std::vector<std::string> kinds = {
        std::string("\xB5\x62\x02\x15", 4) + "noise\xD3\x00",  // other protocols' frame starts
        failing("RC", std::string(16, '\x01')),                // values that fail their checksum
        failing("~~", std::string("\x10\x20\x30\x40", 4)),     // a time that fails
        failing("PM", "rcv/ver/main=\"3.6.0\""),               // a kind-3 checksum that fails
        "SI0",                                                 // a header cut short
    };
    for (size_t k = 0; k < kinds.size(); ++k) {
        SCOPED_TRACE(k);
        std::string dirty;
        int inserted = 0;
        for (size_t at = 0; at < log.size();) {
            bool incomplete;
            const size_t n = qvx::QrlFrameAt(p + at, log.size() - at, incomplete);
            if (n == 0) {
                dirty += log[at++];
                continue;
            }
            dirty += log.substr(at, n);
            at += n;
            dirty += kinds[k];
            ++inserted;
        }
        const Read r = ReadInPieces(dirty, 13);
        ExpectAsRinex(r.epochs, rinex);
        EXPECT_GE(r.skipped, inserted);
    }
}

// A message damaged in place is lost, and only it: the epoch whose code
// message failed has no codes; every other epoch is whole.
TEST(QrlStream, AMessageThatFailsItsChecksum) {
    std::string log = gnss::files::test::Text("qrl/07590920.qrl");
    size_t rc = std::string::npos;
    for (int k = 0; k < 10; ++k) rc = log.find("RC", rc + 1);  // the tenth epoch's codes
    ASSERT_NE(rc, std::string::npos);
    log[rc + 20] ^= 0x40;
    const Read r = ReadInPieces(log, 64);
    const auto& epochs = r.epochs;
    EXPECT_EQ(r.checksumErrors, 1);
    ASSERT_EQ(epochs.size(), 120u);
    int withoutCodes = 0;
    for (const auto& e : epochs) {
        bool any = false;
        for (const auto& s : e.Slots) any = any || (s.Present >> 1 & 1u);
        withoutCodes += !any;
    }
    EXPECT_EQ(withoutCodes, 1);
}

TEST(QrlFraming, Verdicts) {
    const std::string good = qvx::FrameQrlMessage(qvx::IdIndex("RD"), std::string("\xD5\x07\x04\x02\x00", 5));
    const std::string hex = qvx::FrameQrlMessage(qvx::IdIndex("PM"), "rcv/ver/main=\"3.7.1\"");
    std::string badSum = good;
    badSum[7] ^= 1;
    const struct {
        std::string bytes;
        size_t length;
        bool incomplete;
    } cases[] = {
        {good, good.size() - 2, false},  // CR LF follow the message, not part of it
        {hex, hex.size() - 2, false},    // checksum as two hex characters
        {good.substr(0, 3), 0, true},    // a start not yet whole
        {good.substr(0, 8), 0, true},    // a body not yet whole
        {badSum, 0, false},
        {"12005abcde", 0, false},  // both identifier characters digits
        {"RD00g", 0, false},       // a length that is no upper-case hex
        {"R", 0, true},
        {"\x01", 0, false},
        {"RC000\r\n", 0, false},  // an 8-bit checksum needs a byte
    };
    for (const auto& c : cases) {
        bool incomplete = false;
        const auto* b = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(qvx::QrlFrameAt(b, c.bytes.size(), incomplete), c.length) << c.bytes;
        EXPECT_EQ(incomplete, c.incomplete) << c.bytes;
    }
}

}  // namespace
