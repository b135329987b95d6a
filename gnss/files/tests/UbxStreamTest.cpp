// The UBX stream reader on a real LEA-4T log (RXM-RAW, RXM-SFRB) against
// Debian's convbin reading the same bytes (testdata/rinex/ubx_20080526.08o
// and .08n: `convbin -r ubx -v 2.11 -od -os -o ubx_20080526.08o -n
// ubx_20080526.08n ubx_20080526.ubx`), and on the same bytes cut, split and
// damaged.
#include "gnss/files/UbxStream.h"

#include "TestFiles.h"
#include "gnss/files/RinexNav.h"
#include "gnss/files/RinexObs.h"
#include "gnss/models/Calendar.h"
#include "gnss/models/Satellites.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace qvx;
using gnss::files::test::Text;

namespace {

// What one reading of a byte string gave, copied out of the callbacks, so two readings can be
// compared after their readers are gone.
struct Read {
    std::vector<ubx::Epoch> epochs;
    std::vector<gnss::models::EphemData> ephemerides;
    int64_t frames = 0;
};

// The bytes handed in pieces of `piece` bytes (0: all at once).
Read ReadLog(const std::string& bytes, size_t piece) {
    Read out;
    // convbin's era for the ten-bit weeks: the log's own time
    ubx::UbxStreamReader r(gnss::models::WeekSecondsToGpsTime(1480, 0));
    // the signals' views name constant texts: the copies keep them
    r.OnEpoch = [&](const ubx::Epoch& e) { out.epochs.push_back(e); };
    r.OnEphemeris = [&](const gnss::models::EphemData& e) { out.ephemerides.push_back(e); };
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    // With empty input and piece 0 the step is 0, but the loop below then never starts. Otherwise
    // the last piece is the shorter rest: 60000 bytes by 8191 make seven full pieces and one of
    // 2663.
    const size_t step = piece == 0 ? bytes.size() : piece;
    for (size_t at = 0; at < bytes.size(); at += step) r.Feed(p + at, std::min(step, bytes.size() - at));
    // Finish comes after the last Feed and before the return, because the callbacks hold out by
    // reference and must have run before it is handed back.
    r.Finish();
    out.frames = r.Frames;
    return out;
}

// Turns a RINEX calendar time into ticks since 6 January 1980. Two-digit years below 80 fall in
// the 2000s and 80 to 99 in the 1900s: year 8, month 5, day 26 becomes 26 May 2008, day 10368.
gnss::models::GpsTime TimeOf(const gnss::files::RinexTime& t) {
    const int year = t.Year < 80 ? t.Year + 2000 : t.Year < 100 ? t.Year + 1900 : t.Year;
    const int64_t days = gnss::models::DaysFromCivil(year, t.Month, t.Day) - gnss::models::DaysFromCivil(1980, 1, 6);
    // Seconds are rounded to the nearest tick, not truncated, because the result is looked up as a
    // map key: a fraction that binary holds slightly low would otherwise land one tick early and
    // miss its epoch.
    return days * gnss::models::kTicksPerDay + (t.Hour * 3600 + t.Minute * 60) * gnss::models::kTicksPerSecond +
           std::llround(t.Second * gnss::models::kTicksPerSecond);
}

TEST(UbxStream, RealLogAsConvbinReadsIt) {
    const Read got = ReadLog(Text("ubx/ubx_20080526.ubx"), 4096);
    // Points into got.epochs, which is const and outlives the map. Of two epochs with the same
    // time, the later would stay.
    std::map<gnss::models::GpsTime, const ubx::Epoch*> byTime;
    for (const auto& e : got.epochs) byTime[e.Time] = &e;

    const std::string obs = Text("rinex/ubx_20080526.08o");
    gnss::files::RinexObsReader rinex(obs);
    gnss::files::RinexObsHeader header;
    std::string error;
    ASSERT_TRUE(rinex.ReadHeader(header, error)) << error;
    // Values is indexed below in this order (0 code, 1 phase, 2 Doppler, 3 signal strength), so
    // any other order must stop the test here.
    ASSERT_EQ(header.Types2, (std::vector<std::string>{"C1", "L1", "D1", "S1"}));
    gnss::files::RinexObsEpoch e;
    int epochs = 0, values = 0, flagged = 0;
    // An error ends this loop just as the end of the file does; the exact epoch count checked
    // afterwards is what tells a reading that stopped early.
    while (rinex.Next(e, error) == gnss::files::RinexObsReader::Result::Epoch) {
        const auto it = byTime.find(TimeOf(e.Time));
        ASSERT_NE(it, byTime.end()) << "epoch of line " << e.Line;
        ++epochs;
        for (const auto& s : e.Sats) {
            const int system = gnss::models::SystemLetterToIndex(std::string(1, s.System), true);
            const gnss::models::SatNumber sat = gnss::models::MakeSatNumber(s.Number, system);
            const ubx::Measurement* m = nullptr;
            for (const auto& x : it->second->Measurements)
                if (x.Satellite == sat) m = &x;
            ASSERT_NE(m, nullptr) << s.Id << " at line " << e.Line;
            EXPECT_NEAR(m->Code, s.Values[0].Value, 1e-3) << s.Id;
            // a phase convbin leaves blank the reader gives as 0, its slip held for the next
            EXPECT_NEAR(m->Phase, s.Values[1].Value, 1e-3) << s.Id;
            // Without a phase number the satellite is not counted in values and its Doppler, Cno
            // and slip flag are not compared; its code and phase have been checked by now.
            if (s.Values[1].Is != gnss::files::RinexObsValue::Number) continue;
            EXPECT_NEAR(m->Doppler, s.Values[2].Value, 1e-3) << s.Id;
            EXPECT_NEAR(m->Cno, s.Values[3].Value, 1) << s.Id;
            // convbin flags every phase of its first epoch; the reader those of the first it read
            if (epochs > 1) {
                // Bit 0 of the RINEX loss-of-lock indicator marks a possible cycle slip; the other
                // bits are masked off on both sides.
                EXPECT_EQ(m->Lli & 1, s.Values[1].Lli & 1) << s.Id << " at line " << e.Line;
            }
            flagged += (m->Lli & 1) != 0;
            ++values;
        }
    }
    EXPECT_EQ(epochs, 237);
    // Keeps the loop from passing on little data: over 237 epochs this means more than eight
    // satellites with a phase in an average epoch.
    EXPECT_GT(values, 2000);
    EXPECT_GT(flagged, 0);

    // every ephemeris is one of convbin's navigation records: same toc, sqrt(A), e and af0
    gnss::files::NavHeader nav;
    // Keyed by PRN and record time, as one satellite may have several records; TimeOf brings the
    // calendar time to the ticks of x.Time.
    std::map<std::pair<int, gnss::models::GpsTime>, gnss::files::NavRecord> records;
    ASSERT_TRUE(gnss::files::ReadRinexNav(
        Text("rinex/ubx_20080526.08n"), nav, nullptr, nullptr,
        [&](const gnss::files::NavRecord& r) {
            gnss::files::RinexTime t{r.Year, r.Month, r.Day, r.Hour, r.Minute, r.Second};
            records[{r.Number, TimeOf(t)}] = r;
            return true;
        },
        error))
        << error;
    // An empty list would let the loop below pass without comparing anything.
    ASSERT_FALSE(got.ephemerides.empty());
    for (const gnss::models::EphemData& x : got.ephemerides) {
        const auto it = records.find({gnss::models::SatNumberToPrn(x.Svprn), x.Time});
        ASSERT_NE(it, records.end()) << gnss::models::SatNumberToText(x.Svprn);
        // convbin writes twelve digits
        EXPECT_NEAR(x.af0, it->second.Values[0], 1e-11 * std::fabs(x.af0));
        // Values holds three clock terms, then four numbers a line, so e, second on the second
        // orbit line, is 3 + 4 + 1 = 8, sqrt(A) is 10 and toe is 11. The tolerance is relative: an
        // e of 0.01 may differ by 1e-13.
        EXPECT_NEAR(x.ecc, it->second.Values[8], 1e-11 * x.ecc);
        EXPECT_NEAR(x.roota, it->second.Values[10], 1e-11 * x.roota);
        EXPECT_EQ(x.toe, std::lround(it->second.Values[11]));
    }
}

// A digest of what came out, to compare readings of the same bytes.
std::string Digest(const Read& r) {
    // to_string writes doubles with six decimals, so smaller differences do not show. The
    // ephemerides follow all epochs, so how the two kinds were interleaved is not compared.
    std::string s;
    for (const auto& e : r.epochs) {
        s += std::to_string(e.Time) + ":";
        for (const auto& m : e.Measurements)
            s += std::to_string(m.Satellite) + std::string(m.Signal) + std::to_string(m.Code) + "/" + std::to_string(m.Phase) +
                 "/" + std::to_string(m.Lli) + ",";
    }
    for (const auto& e : r.ephemerides) s += "E" + std::to_string(e.Svprn) + "@" + std::to_string(e.Time);
    return s;
}

TEST(UbxStream, PiecesOfAnySizeReadAlike) {
    const std::string log = Text("ubx/ubx_20080526.ubx").substr(0, 60000);
    const std::string whole = Digest(ReadLog(log, 0));
    // Two empty digests would be equal too, so the reference must first hold real content.
    ASSERT_GT(whole.size(), 1000u);
    // A UBX header is six bytes long, so pieces of 1 and 5 bytes cut every one of them, and the
    // reader must carry a partial frame from one Feed to the next.
    for (size_t piece : {1, 5, 8, 4103, 8191}) EXPECT_EQ(Digest(ReadLog(log, piece)), whole) << piece;
}

TEST(UbxStream, DamagedBytesLoseOnlyTheirFrames) {
    const std::string log = Text("ubx/ubx_20080526.ubx").substr(0, 60000);
    const Read clean = ReadLog(log, 0);
    struct Case {
        const char* what;
        std::string bytes;
        int lostEpochsAtMost;
    };
    // a false start claiming a long payload, as garbage may
    const std::string falseStart("\xB5\x62\x02\x15\xFF\x0F", 6);
    std::string flipped = log;
    // One bit changes in byte 30000 and the length stays the same, so the bytes after it keep
    // their places.
    flipped[flipped.size() / 2] ^= 0x10;
    const Case cases[] = {
        {"garbage before", std::string(300, '\xB5') + falseStart + log, 0},
        {"a false start inside", log.substr(0, 30000) + falseStart + log.substr(30000), 0},
        {"a bit flipped", flipped, 1},
        {"cut inside the last frame", log.substr(0, log.size() - 3), 1},
    };
    for (const Case& c : cases) {
        const Read r = ReadLog(c.bytes, 1000);
        if (c.lostEpochsAtMost == 0) {
            EXPECT_EQ(Digest(r), Digest(clean)) << c.what;
            continue;
        }
        ASSERT_FALSE(r.epochs.empty()) << c.what;
        EXPECT_LE(r.epochs.size() + c.lostEpochsAtMost, clean.epochs.size() + c.lostEpochsAtMost) << c.what;
        // The allowance is added on the left rather than subtracted on the right, which keeps the
        // unsigned sizes from wrapping: with 1 allowed, 50 clean epochs need at least 49 here.
        EXPECT_GE(r.epochs.size() + c.lostEpochsAtMost, clean.epochs.size()) << c.what;
        EXPECT_EQ(r.epochs.front().Time, clean.epochs.front().Time) << c.what;
    }
}

// The slots' layout of an epoch: the band a signal fills, which of several
// signals of a band fills it, a satellite of no kept signal left out.
TEST(UbxStream, EpochInTheSlotsLayout) {
    using gnss::SatSystem;
    const int gps = gnss::Index(SatSystem::Gps), glo = gnss::Index(SatSystem::Glonass), gal = gnss::Index(SatSystem::Galileo);
    const int g5 = gnss::models::MakeSatNumber(5, gps), r3 = gnss::models::MakeSatNumber(3, glo),
              e11 = gnss::models::MakeSatNumber(11, gal);
    struct Case {
        const char* what;
        std::vector<ubx::Measurement> in;
        int satellites;
        int band;  // of the first satellite, 1..6
        ubx::SlotBand expect;
    };
    // Doppler -100 and Cno 40 are the same for every input, so the expected bands repeat them.
    auto m = [](int sat, int system, const char* signal, double code, double phase, uint8_t lli = 0, int k = 0) {
        return ubx::Measurement{sat, system, signal, code, phase, -100, 40, lli, k};
    };
    // The first signal with a code settles the band, but a phase seen earlier stays. In the third
    // case 2L brings phase 8.6e7 without a code, then 2S brings code 2.3e7 with phase 0: the band
    // ends with 2S's code and 2L's phase and Lli. In the fourth, 2L has a code but no phase, and
    // 2S must not lend its own.
    const Case cases[] = {
        {"L1 C/A in band 1", {m(g5, gps, "1C", 2.1e7, 1.1e8, 1)}, 1, 1, {2.1e7, 1.1e8, -100, 40, 1}},
        {"L2 CL and CM share band 3: the first with a code keeps it",
         {m(g5, gps, "2L", 2.2e7, 8.6e7, 0), m(g5, gps, "2S", 2.3e7, 8.7e7, 1)},
         1,
         3,
         {2.2e7, 8.6e7, -100, 40, 0}},
        {"a signal without a code gives way to the next",
         {m(g5, gps, "2L", 0, 8.6e7, 0), m(g5, gps, "2S", 2.3e7, 0, 1)},
         1,
         3,
         {2.3e7, 8.6e7, -100, 40, 0}},
        {"a code without phase keeps the band",
         {m(g5, gps, "2L", 2.2e7, 0), m(g5, gps, "2S", 2.3e7, 8.7e7, 1)},
         1,
         3,
         {2.2e7, 0, -100, 40, 0}},
        {"Galileo E5b in band 4", {m(e11, gal, "7Q", 2.5e7, 1.3e8)}, 1, 4, {2.5e7, 1.3e8, -100, 40, 0}},
        {"GLONASS keeps its channel; a signal of no slot leaves its satellite out",
         {m(r3, glo, "2C", 2.0e7, 1.0e8, 0, -4), m(g5, gps, "6X", 2.1e7, 1.1e8)},
         1,
         3,
         {2.0e7, 1.0e8, -100, 40, 0}},
    };
    for (const Case& c : cases) {
        ubx::Epoch e;
        e.Measurements = c.in;
        const std::vector<ubx::SlotSatellite> out = ubx::SlotSatellites(e);
        // Must hold before front() is called on the result.
        ASSERT_EQ(static_cast<int>(out.size()), c.satellites) << c.what;
        const ubx::SlotSatellite& s = out.front();
        EXPECT_EQ(s.Satellite, c.in.front().Satellite) << c.what;
        EXPECT_EQ(s.GlonassK, s.System == glo ? -4 : 0) << c.what;
        // The bands not expected are compared with an empty SlotBand, so a signal written to a
        // second band fails too. Bands counts from 0: band 3 is element 2.
        for (int b = 1; b <= 6; ++b) {
            const ubx::SlotBand& got = s.Bands[static_cast<size_t>(b - 1)];
            const ubx::SlotBand want = b == c.band ? c.expect : ubx::SlotBand{};
            EXPECT_EQ(got.Code, want.Code) << c.what << " band " << b;
            EXPECT_EQ(got.Phase, want.Phase) << c.what << " band " << b;
            EXPECT_EQ(got.Doppler, want.Doppler) << c.what << " band " << b;
            EXPECT_EQ(got.Lli, want.Lli) << c.what << " band " << b;
        }
    }
}

}  // namespace
