// Multiple Signal Messages of RTCM 3 against RTKLIB's convbin on RTKLIB's
// own test stream: every epoch, satellite and signal of GMSD7_20121014.rtcm3
// (MSM7 of GPS, GLONASS, QZSS and BeiDou) as convbin reads it, codes to
// 1 mm, phases to 0.001 cycle, Doppler to 0.001 Hz, loss of lock equal; the
// messages encoded again to the same bytes; lock-time tables and the time
// fields of each system.
#include "gnss/files/RtcmBits.h"
#include "gnss/files/RtcmMsm.h"
#include "gnss/files/RtcmMsmEpoch.h"
#include "gnss/models/Calendar.h"
#include "gnss/models/Constants.h"
#include "gnss/models/GpsTime.h"
#include "gnss/models/Satellites.h"

#include "mztest/IsolatedFolder.h"
#include "mztest/RinexTables.h"
#include "mztest/RtcmTestStreams.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <vector>

using namespace qvx;
namespace fs = std::filesystem;
using rinextables::ObsTable;

namespace {

// The GPS time of a calendar date and time of day.
gnss::models::GpsTime GpsAt(int year, int month, int day, int hour, int minute, int second) {
    const int64_t days = gnss::models::DaysFromCivil(year, month, day) - gnss::models::DaysFromCivil(1980, 1, 6);
    return days * gnss::models::kTicksPerDay + ((hour * 60 + minute) * 60 + second) * gnss::models::kTicksPerSecond;
}

std::string TestFile(const std::string& name) { return std::string(MZ_TESTDATA_DIR) + "/rtcm3/" + name; }

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct TempDir : mztest::IsolatedFolder {
    TempDir() : IsolatedFolder("rtcmmsm-") {}
    std::string File(const std::string& name) const { return (Path() / name).string(); }
};

bool HaveConvbin() { return std::system("command -v convbin >/dev/null 2>&1") == 0; }

int Shell(const std::string& cmd) {
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// convbin's RINEX 3.04 of a stream, with Doppler and signal strength.
ObsTable Convbin(const TempDir& dir, const std::string& stream, const std::string& approximateTime) {
    const std::string out = dir.File(fs::path(stream).stem().string() + ".obs");
    EXPECT_EQ(
        Shell("convbin -r rtcm3 -tr " + approximateTime + " -v 3.04 -od -os -o '" + out + "' '" + stream + "' >/dev/null 2>&1"),
        0);
    return rinextables::ReadObs(out);
}

std::string KeyOf(gnss::models::GpsTime t) {
    const auto c = gnss::models::DecodeGpsTime(t);
    return rinextables::Key(c.year, c.month, c.day, c.hour, c.minute, c.seconds);
}

std::string SatText(gnss::SatSystem s, int number) {
    return gnss::models::SatNumberToText(gnss::models::MakeSatNumber(number, gnss::Index(s)));
}

// The carrier frequency of a RINEX 3 signal: its band digit (RINEX 3.04,
// section 5.1) in the system's frequency plan.
double Frequency(gnss::SatSystem s, const std::string& signal, int glonassChannel) {
    const char band = signal.empty() ? '0' : signal[0];
    switch (s) {
        case gnss::SatSystem::Gps:
        case gnss::SatSystem::Qzss:
            return band == '1'   ? gnss::kGpsL1
                   : band == '2' ? gnss::kGpsL2
                   : band == '5' ? gnss::kGpsL5
                   : band == '6' ? gnss::kQzssL6
                                 : 0;
        case gnss::SatSystem::Glonass:
            return band == '1'   ? gnss::GlonassG1(glonassChannel)
                   : band == '2' ? gnss::GlonassG2(glonassChannel)
                   : band == '3' ? gnss::kGlonassG3
                                 : 0;
        case gnss::SatSystem::Galileo:
            return band == '1'   ? gnss::kGalileoE1
                   : band == '5' ? gnss::kGalileoE5a
                   : band == '7' ? gnss::kGalileoE5b
                   : band == '8' ? gnss::kGalileoE5
                   : band == '6' ? gnss::kGalileoE6
                                 : 0;
        case gnss::SatSystem::Beidou:
            return band == '2'   ? gnss::kBeidouB1I
                   : band == '1' ? gnss::kBeidouB1C
                   : band == '7' ? gnss::kBeidouB2I
                   : band == '6' ? gnss::kBeidouB3I
                   : band == '5' ? gnss::kBeidouB2a
                                 : 0;
        case gnss::SatSystem::Sbas:
            return band == '1' ? gnss::kSbasL1 : band == '5' ? gnss::kSbasL5 : 0;
        case gnss::SatSystem::Irnss:
            return band == '5' ? gnss::kNavicL5 : band == '9' ? gnss::kNavicS : 0;
        default:
            return 0;
    }
}

// Our decoding of a stream's MSM as RINEX values: time → satellite → code.
ObsTable DecodeMsmStream(const std::vector<uint8_t>& bytes, gnss::models::GpsTime reference, int leap) {
    ObsTable t;
    rtcm::MsmAssembler a;
    std::vector<rtcm::MsmEpoch> done;
    rtcm::ForEachFrame(bytes.data(), bytes.size(), [&](std::span<const uint8_t> p) {
        rtcm::MsmMessage m;
        if (rtcm::DecodeMsm(p, m)) a.Add(m, reference, leap, done);
    });
    rtcm::MsmEpoch last;
    if (a.Flush(last)) done.push_back(last);
    for (const auto& e : done)
        for (const auto& o : e.Observations) {
            if (o.Signal.empty()) continue;
            auto& values = t[KeyOf(e.Time)][SatText(o.System, o.Satellite)];
            const double f = Frequency(o.System, o.Signal, o.GlonassChannel);
            if (std::isfinite(o.Code)) values["C" + o.Signal] = {o.Code, 0};
            if (std::isfinite(o.Phase))
                values["L" + o.Signal] = {o.Phase * f / gnss::kSpeedOfLight, (o.Slip ? 1 : 0) | (o.HalfCycle ? 2 : 0)};
            if (std::isfinite(o.Rate)) values["D" + o.Signal] = {-o.Rate * f / gnss::kSpeedOfLight, 0};
            if (std::isfinite(o.Cnr)) values["S" + o.Signal] = {o.Cnr, 0};
        }
    return t;
}

struct Tolerances {
    double code = 0.001, phase = 0.001, doppler = 0.001, snr = 0.001;
};

// Where our loss of lock differs from convbin's, and why: "time sat code" → ours.
using LliDifferences = std::map<std::string, int>;

// Every value of the reference found in ours within its tolerance, the
// loss-of-lock digit of each phase equal (or as the differences say);
// returns the count compared.
int CompareTables(const ObsTable& reference, const ObsTable& ours, const Tolerances& tol, const std::string& what,
                  const LliDifferences& differences = {}) {
    int compared = 0, failures = 0;
    for (const auto& [time, sats] : reference) {
        auto e = ours.find(time);
        if (e == ours.end()) {
            ADD_FAILURE() << what << ": epoch " << time << " missing";
            if (++failures > 20) return compared;
            continue;
        }
        for (const auto& [sat, codes] : sats) {
            auto s = e->second.find(sat);
            if (s == e->second.end()) {
                ADD_FAILURE() << what << ": " << sat << " missing at " << time;
                if (++failures > 20) return compared;
                continue;
            }
            for (const auto& [code, ref] : codes) {
                auto v = s->second.find(code);
                if (v == s->second.end()) {
                    ADD_FAILURE() << what << ": " << sat << " " << code << " missing at " << time;
                    if (++failures > 20) return compared;
                    continue;
                }
                const double t = code[0] == 'C' ? tol.code : code[0] == 'L' ? tol.phase : code[0] == 'D' ? tol.doppler : tol.snr;
                bool lliSame = code[0] != 'L' || (ref.lli & 3) == (v->second.lli & 3);
                if (auto d = differences.find(time + " " + sat + " " + code); d != differences.end())
                    lliSame = (v->second.lli & 3) == d->second && (ref.lli & 3) != d->second;
                if (!(std::fabs(v->second.v - ref.v) <= t) || !lliSame) {
                    ADD_FAILURE() << what << ": " << sat << " " << code << " at " << time << ": " << v->second.v << " lli "
                                  << v->second.lli << ", convbin " << ref.v << " lli " << ref.lli;
                    if (++failures > 20) return compared;
                }
                ++compared;
            }
        }
    }
    return compared;
}

using rtcmtest::WithBeidouTime;

const gnss::models::GpsTime kGmsdTime = GpsAt(2012, 10, 14, 0, 0, 0);

}  // namespace

TEST(RtcmMsmTables, SignalsSatellitesAndMessageNumbers) {
    struct Case {
        gnss::SatSystem system;
        int id;
        const char* signal;
    } cases[] = {
        // RTCM 10403.3 tables 3.5-91 (GPS), -96 (GLONASS), -99 (Galileo), -102 (SBAS), -105 (QZSS), -108 (BeiDou)
        {gnss::SatSystem::Gps, 2, "1C"},      {gnss::SatSystem::Gps, 10, "2W"},    {gnss::SatSystem::Gps, 17, "2X"},
        {gnss::SatSystem::Gps, 24, "5X"},     {gnss::SatSystem::Gps, 32, "1X"},    {gnss::SatSystem::Glonass, 3, "1P"},
        {gnss::SatSystem::Glonass, 9, "2P"},  {gnss::SatSystem::Galileo, 5, "1X"}, {gnss::SatSystem::Galileo, 16, "7X"},
        {gnss::SatSystem::Galileo, 20, "8X"}, {gnss::SatSystem::Sbas, 24, "5X"},   {gnss::SatSystem::Qzss, 10, "6L"},
        {gnss::SatSystem::Beidou, 2, "2I"},   {gnss::SatSystem::Beidou, 8, "6I"},  {gnss::SatSystem::Beidou, 14, "7I"},
        {gnss::SatSystem::Irnss, 22, "5A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rtcm::MsmSignalName(c.system, c.id), c.signal) << c.id;
        EXPECT_EQ(rtcm::MsmSignalId(c.system, c.signal), c.id) << c.signal;
    }
    EXPECT_TRUE(rtcm::MsmSignalName(gnss::SatSystem::Gps, 1).empty());  // reserved
    EXPECT_EQ(rtcm::MsmSignalId(gnss::SatSystem::Glonass, "5X"), 0);
    // 1071..1077 GPS ... 1131..1137 NavIC; 1078 and 1138 are none
    EXPECT_EQ(rtcm::MsmSystem(1077), gnss::SatSystem::Gps);
    EXPECT_EQ(rtcm::MsmType(1084), 4);
    EXPECT_EQ(rtcm::MsmSystem(1127), gnss::SatSystem::Beidou);
    EXPECT_EQ(rtcm::MsmSystem(1137), gnss::SatSystem::Irnss);
    EXPECT_EQ(rtcm::MsmSystem(1078), gnss::SatSystem::None);
    EXPECT_EQ(rtcm::MsmMessageNumber(gnss::SatSystem::Qzss, 7), 1117);
    // SBAS id 1 is PRN 120 (S20), QZSS id 1 PRN 193 (J01)
    EXPECT_EQ(rtcm::MsmSatelliteNumber(gnss::SatSystem::Sbas, 1), 20);
    EXPECT_EQ(rtcm::MsmSatelliteId(gnss::SatSystem::Sbas, 38), 19);
    EXPECT_EQ(rtcm::MsmSatelliteNumber(gnss::SatSystem::Qzss, 1), 1);
}

// DF402, DF407 and DF013 against the values the standard tabulates.
TEST(RtcmMsmTables, LockTimeIndicators) {
    struct Case {
        int kind, indicator;
        double minimum, below;
    } cases[] = {
        {4, 0, 0, 32},
        {4, 1, 32, 64},
        {4, 10, 16384, 32768},
        {4, 15, 524288, INFINITY},
        {10, 63, 63, 64},
        {10, 64, 64, 66},
        {10, 96, 128, 132},
        {10, 128, 256, 264},
        {10, 703, 67108864 - 1048576, 67108864},
        {10, 704, 67108864, INFINITY},
        {7, 23, 23000, 24000},
        {7, 24, 24000, 26000},
        {7, 126, 936000, 937000},
        {7, 127, 937000, INFINITY},
    };
    for (const auto& c : cases) {
        const rtcm::LockRange r = c.kind == 4    ? rtcm::MsmLockRange(c.indicator)
                                  : c.kind == 10 ? rtcm::MsmExtendedLockRange(c.indicator)
                                                 : rtcm::LegacyLockRange(c.indicator);
        EXPECT_EQ(r.Minimum, c.minimum) << c.kind << " " << c.indicator;
        EXPECT_EQ(r.Below, c.below) << c.kind << " " << c.indicator;
    }
    // the encoder's indicator stands for a lock no longer than the time given
    for (double ms : {0.0, 31.0, 32.0, 1000.0, 30000.0, 3.6e6, 1e9}) {
        EXPECT_LE(rtcm::MsmLockRange(rtcm::MsmLockIndicator(ms)).Minimum, ms) << ms;
        EXPECT_GT(rtcm::MsmLockRange(rtcm::MsmLockIndicator(ms)).Below, ms) << ms;
        EXPECT_LE(rtcm::MsmExtendedLockRange(rtcm::MsmExtendedLockIndicator(ms)).Minimum, ms) << ms;
        EXPECT_GT(rtcm::MsmExtendedLockRange(rtcm::MsmExtendedLockIndicator(ms)).Below, ms) << ms;
    }
}

// Each system's epoch field read near a reference and written back.
TEST(RtcmMsmTime, EachSystemsEpochField) {
    const int leap = 16;
    const gnss::models::GpsTime reference = GpsAt(2012, 10, 14, 0, 0, 0);
    struct Case {
        gnss::SatSystem system;
        uint32_t field;
        gnss::models::GpsTime expected;
    } cases[] = {
        // GMSD7's first epoch: GPS 604784 s of week 1708 (Saturday 23:59:44)
        {gnss::SatSystem::Gps, 604784000u, GpsAt(2012, 10, 13, 23, 59, 44)},
        {gnss::SatSystem::Galileo, 604784000u, GpsAt(2012, 10, 13, 23, 59, 44)},
        // BeiDou time runs 14 s behind GPS time
        {gnss::SatSystem::Beidou, 604770000u, GpsAt(2012, 10, 13, 23, 59, 44)},
        // GLONASS: Sunday (0) 02:59:28 Moscow = Saturday 23:59:28 UTC = 23:59:44 GPS
        {gnss::SatSystem::Glonass, (0u << 27) | 10768000u, GpsAt(2012, 10, 13, 23, 59, 44)},
        // GLONASS without its day of week: the nearest day
        {gnss::SatSystem::Glonass, (7u << 27) | 10768000u, GpsAt(2012, 10, 13, 23, 59, 44)},
        // the next week's first second, read near the end of this one
        {gnss::SatSystem::Gps, 1000u, GpsAt(2012, 10, 14, 0, 0, 1)},
    };
    for (const auto& c : cases) {
        rtcm::MsmHeader h;
        h.System = c.system;
        h.EpochTime = c.field;
        EXPECT_EQ(rtcm::MsmEpochGpsTime(h, reference, leap), c.expected) << gnss::RinexLetter(c.system) << " " << c.field;
        if ((c.field >> 27) != 7) EXPECT_EQ(rtcm::MsmEpochField(c.system, c.expected, leap), c.field);
    }
    rtcm::MsmHeader bad;
    bad.System = gnss::SatSystem::Gps;
    bad.EpochTime = 604800000u;
    EXPECT_EQ(rtcm::MsmEpochGpsTime(bad, reference, leap), -1);
}

// GMSD7: 257 epochs of MSM7 from GPS, GLONASS, QZSS and BeiDou, no station
// message. Reference: convbin -r rtcm3 -tr 2012/10/14 00:00:00 -v 3.04 -od
// -os (RTKLIB 2.4.3) on the stream with its BeiDou epoch times moved 14 s
// back (see WithBeidouTime): every system of an epoch then sits at one time.
// On the stream as it is, convbin writes BeiDou alone, 14 s later than the
// other systems' messages of the same epoch, and loses the GPS, GLONASS and
// QZSS observations, which the BeiDou message of another time discards.
TEST(RtcmMsm, Gmsd7EveryEpochSatelliteAndSignalAsConvbin) {
    if (!HaveConvbin()) GTEST_SKIP() << "convbin (rtklib) is not installed";
    TempDir dir;
    const auto bytes = ReadBytes(TestFile("GMSD7_20121014.rtcm3"));
    const std::string moved = dir.File("gmsd7_bdt.rtcm3");
    WriteBytes(moved, WithBeidouTime(bytes));
    const ObsTable reference = Convbin(dir, moved, "2012/10/14 00:00:00");
    ASSERT_EQ(reference.size(), 257u);

    const ObsTable ours = DecodeMsmStream(bytes, kGmsdTime, 16);
    EXPECT_EQ(ours.size(), 257u);
    // C05 comes back at 00:03:49 after 4 s unseen with a lock time of 0.99 s
    // (DF407 190, as at 00:03:45): its lock began after its last observation,
    // a loss of lock convbin misses, since it only looks for a lock time
    // shorter than the one before.
    LliDifferences differences;
    for (const char* code : {"L2I", "L6I", "L7I"}) differences["2012-10-14 00:03:49.0000000 C05 " + std::string(code)] = 1;
    const int compared = CompareTables(reference, ours, {}, "GMSD7", differences);
    // 12 GPS, 6 GLONASS, 1 QZSS and 8 BeiDou satellites at the first epoch
    EXPECT_GT(compared, 257 * 27 * 8);

    // The stream as it is: convbin's BeiDou epochs fall 14 s after ours.
    const ObsTable asSent = Convbin(dir, TestFile("GMSD7_20121014.rtcm3"), "2012/10/14 00:00:00");
    ASSERT_FALSE(asSent.empty());
    int beidou = 0;
    for (const auto& [time, sats] : asSent)
        for (const auto& [sat, codes] : sats) {
            EXPECT_EQ(sat[0], 'C') << time;
            ++beidou;
        }
    EXPECT_EQ(asSent.begin()->first, KeyOf(GpsAt(2012, 10, 13, 23, 59, 58)));
    EXPECT_GT(beidou, 2000);
}

// The assembler tells the BeiDou messages that carry GPS time.
TEST(RtcmMsm, Gmsd7BeidouGpsTimeIsDetected) {
    const auto bytes = ReadBytes(TestFile("GMSD7_20121014.rtcm3"));
    rtcm::MsmAssembler a;
    std::vector<rtcm::MsmEpoch> done;
    rtcm::ForEachFrame(bytes.data(), bytes.size(), [&](std::span<const uint8_t> p) {
        rtcm::MsmMessage m;
        if (rtcm::DecodeMsm(p, m)) a.Add(m, kGmsdTime, 16, done);
    });
    ASSERT_EQ(done.size(), 257u);
    int shifted = 0;
    for (const auto& e : done) {
        shifted += e.BeidouGpsTime;
        EXPECT_TRUE(e.EndSeen);
        EXPECT_EQ(e.Messages, 4);
    }
    EXPECT_EQ(shifted, 257);
    EXPECT_EQ(done.front().Time, GpsAt(2012, 10, 13, 23, 59, 44));
    // with BeiDou time in its BeiDou messages the stream reads the same, untold
    rtcm::MsmAssembler b;
    std::vector<rtcm::MsmEpoch> again;
    const auto moved = WithBeidouTime(bytes);
    rtcm::ForEachFrame(moved.data(), moved.size(), [&](std::span<const uint8_t> p) {
        rtcm::MsmMessage m;
        if (rtcm::DecodeMsm(p, m)) b.Add(m, kGmsdTime, 16, again);
    });
    ASSERT_EQ(again.size(), done.size());
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_FALSE(again[i].BeidouGpsTime);
        EXPECT_EQ(again[i].Time, done[i].Time);
        EXPECT_EQ(again[i].Observations.size(), done[i].Observations.size());
    }
}

// Every message of GMSD7 decoded and encoded again gives the same bytes.
TEST(RtcmMsm, Gmsd7MessagesEncodeToTheSameBytes) {
    const auto bytes = ReadBytes(TestFile("GMSD7_20121014.rtcm3"));
    int messages = 0;
    rtcm::ForEachFrame(bytes.data(), bytes.size(), [&](std::span<const uint8_t> p) {
        rtcm::MsmMessage m;
        if (!rtcm::DecodeMsm(p, m)) return;
        std::vector<uint8_t> again;
        ASSERT_TRUE(rtcm::EncodeMsm(m, again));
        // the payload's last byte is padded with zeros
        ASSERT_EQ(again.size(), p.size()) << m.Header.MessageNumber;
        size_t bit = 0;
        while (bit < 8 * again.size() &&
               rtcm::GetBits(again.data(), static_cast<int>(bit), 1) == rtcm::GetBits(p.data(), static_cast<int>(bit), 1))
            ++bit;
        EXPECT_EQ(bit, 8 * again.size()) << m.Header.MessageNumber << " #" << messages << " cells " << m.Cells.size() << " sats "
                                         << m.Satellites.size();
        ++messages;
    });
    EXPECT_EQ(messages, 4 * 257);
}

// Damaged MSM payloads are refused, never read past.
TEST(RtcmMsm, DamagedPayloadsAreRefused) {
    const auto bytes = ReadBytes(TestFile("GMSD7_20121014.rtcm3"));
    std::vector<uint8_t> first;
    rtcm::ForEachFrame(bytes.data(), bytes.size(), [&](std::span<const uint8_t> p) {
        if (first.empty() && rtcm::MsmType(rtcm::MessageNumber(p)) == 7) first.assign(p.begin(), p.end());
    });
    ASSERT_FALSE(first.empty());
    rtcm::MsmMessage m;
    std::string why;
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
        const char* reason;
    } cases[] = {
        {"cut in the header", {first.begin(), first.begin() + 10}, "message shorter than its header"},
        {"cut in the cells", {first.begin(), first.begin() + 100}, "message shorter than its cells"},
        {"not an MSM", {0x3E, 0xD0, 0, 0}, "not a multiple signal message"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(rtcm::DecodeMsm(c.payload, m, &why)) << c.what;
        EXPECT_EQ(why, c.reason) << c.what;
    }
    // a signal mask of 32 signals and three satellites: 96 cells
    rtcm::BitWriter w;
    w.U(1077, 12);
    w.U(0, 12);
    w.U(0, 30);
    w.U(0, 1 + 3 + 7 + 2 + 2 + 1 + 3);
    w.U(7, 64);
    w.U(0xFFFFFFFFu, 32);
    std::vector<uint8_t> big = w.Bytes();
    big.resize(400, 0xFF);
    EXPECT_FALSE(rtcm::DecodeMsm(big, m, &why));
    EXPECT_EQ(why, "more than 64 cells");
}
