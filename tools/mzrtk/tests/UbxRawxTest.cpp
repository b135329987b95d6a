// mzrtk's u-blox input on a dual-frequency RXM-RAWX log as an F9P writes it
// (GPS L1 C/A and L2 CL, GLONASS L1 and L2 OF, Galileo E1 C and E5b Q,
// BeiDou B1I and B2I), written from the real epochs of a RINEX 3.03 file
// (testdata/rinex/P43300USA_R_20190012056_17M_15S_MO.crx): each engine band
// as convbin reads the same bytes (`convbin -r ubx -v 3.04`): Galileo's
// E5b beside E5a (the engine's band 2 where both receivers give E5b and not
// both E5a), the phases' signal strengths (the engine's mask). And a
// recorded log's end.
#include "StreamDecode.h"

#include "UbxTestLog.h"
#include "gnss/models/Satellites.h"
#include "mztest/IsolatedFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace ubxtest;

TEST(mzrtk, DualFrequencyRawxDecodedAsConvbinReadsIt) {
    if (!fs::exists("/usr/bin/convbin")) GTEST_SKIP() << "RTKLIB's convbin is not installed (scripts/deps)";
    mztest::IsolatedFolder work("mzrtk-rawx-");
    fs::copy_file(fs::path(MZ_TESTDATA_DIR) / "rinex/P43300USA_R_20190012056_17M_15S_MO.crx", work.Path() / "p433.crx");
    int code = 0;
    platform::RunAndWait(std::string(MZ_TOOL_DIR) + "/crx2rnx", {"p433.crx"}, platform::SW_HIDE, 60000, work.Path().string(),
                         &code);
    ASSERT_EQ(code, 0);
    const std::vector<uint8_t> log = RawxLog(ReadRinex3((work.Path() / "p433.rnx").string()), 1);
    std::ofstream(work.Path() / "f9p.ubx", std::ios::binary)
        .write(reinterpret_cast<const char*>(log.data()), static_cast<std::streamsize>(log.size()));
    const Rnx reference = Convbin("f9p.ubx", work.Path());
    ASSERT_EQ(reference.epochs.size(), 70u);

    const mzrtk::DecodedStream d = mzrtk::DecodeStream(std::string(log.begin(), log.end()), 0, mzrtk::StreamFormat::Ubx);
    ASSERT_EQ(d.Obs.Epochs.size(), reference.epochs.size());
    // system letter, its index, the engine's band 1 and band 2 signals and Galileo's E5b
    struct System {
        char letter;
        gnss::SatSystem system;
        const char *band1, *band2, *e5b;
    };
    const System systems[] = {{'G', gnss::SatSystem::Gps, "1C", "2L", "none"},
                              {'R', gnss::SatSystem::Glonass, "1C", "2C", "none"},
                              {'E', gnss::SatSystem::Galileo, "1C", "none", "7Q"},
                              {'C', gnss::SatSystem::Beidou, "2I", "7I", "none"}};
    int compared = 0, dual = 0;
    for (size_t k = 0; k < reference.epochs.size(); ++k) {
        const RnxEpoch& ref = reference.epochs[k];
        const mzb::ObsEpoch& got = d.Obs.Epochs[k];
        EXPECT_NEAR(got.Time, static_cast<double>(ref.time) / gnss::models::kTicksPerSecond, 1e-3) << k;
        size_t expected = 0;
        for (const auto& [name, values] : ref.sats) {
            const System* s = nullptr;
            for (const System& x : systems)
                if (x.letter == name[0]) s = &x;
            if (!s) continue;
            auto value = [&](char kind, const char* signal) {
                const auto it = values.find(std::string(1, kind) + signal);
                return it == values.end() ? 0.0 : it->second.v;
            };
            if (value('C', s->band1) == 0 && value('C', s->band2) == 0 && value('C', s->e5b) == 0) continue;
            ++expected;
            const int prn = gnss::models::MakeSatNumber(std::stoi(name.substr(1)), gnss::Index(s->system));
            const mzb::SatObs* o = nullptr;
            for (const mzb::SatObs& x : got.Sats)
                if (x.Prn == prn) o = &x;
            ASSERT_NE(o, nullptr) << k << " " << name;
            const double c1 = o->C1 != 0 ? o->C1 : o->P1;
            EXPECT_NEAR(c1, value('C', s->band1), 1e-3) << k << " " << name;
            EXPECT_NEAR(o->L1, value('L', s->band1), 1e-3) << k << " " << name;
            EXPECT_NEAR(o->P2, value('C', s->band2), 1e-3) << k << " " << name;
            EXPECT_NEAR(o->L2, value('L', s->band2), 1e-3) << k << " " << name;
            EXPECT_NEAR(o->P2b, value('C', s->e5b), 1e-3) << k << " " << name;
            EXPECT_NEAR(o->L2b, value('L', s->e5b), 1e-3) << k << " " << name;
            // a phase's strength, as the mask takes it: none without the phase
            EXPECT_EQ(o->S1, o->L1 != 0 ? value('S', s->band1) : 0) << k << " " << name;
            EXPECT_EQ(o->S2, o->L2 != 0 ? value('S', s->band2) : 0) << k << " " << name;
            EXPECT_EQ(o->S2b, o->L2b != 0 ? value('S', s->e5b) : 0) << k << " " << name;
            ++compared;
            if ((o->P2 != 0 && o->L2 != 0) || (o->P2b != 0 && o->L2b != 0)) ++dual;
        }
        EXPECT_EQ(got.Sats.size(), expected) << k;
    }
    std::printf("F9P RXM-RAWX: %d satellite-epochs as convbin's, %d of them on two bands\n", compared, dual);
    EXPECT_GT(dual, 500);
}

// A false frame start near the end of a recorded log (a sync pair and a
// claimed length running past the end) hides none of the whole frames after it.
TEST(mzrtk, AFalseFrameStartAtALogsEndHidesNothing) {
    std::ifstream in(fs::path(MZ_TESTDATA_DIR) / "ubx/ubx_20080526.ubx", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // the last frame start more than 2000 bytes before the end
    size_t cut = 0;
    for (size_t at = 0; at < log.size();) {
        bool incomplete = false;
        const size_t n = qvx::ubx::FrameAt(reinterpret_cast<const uint8_t*>(log.data()) + at, log.size() - at, incomplete);
        if (n == 0) {
            ++at;
            continue;
        }
        if (at + 2000 < log.size()) cut = at;
        at += n;
    }
    ASSERT_GT(cut, 0u);
    const std::string falseStart("\xB5\x62\x02\x15\xFF\x0F", 6);  // RXM-RAWX of 4095 bytes
    const std::string damaged = log.substr(0, cut) + falseStart + log.substr(cut);
    const auto whole = mzrtk::DecodeStream(log, 0, mzrtk::StreamFormat::Ubx);
    const auto got = mzrtk::DecodeStream(damaged, 0, mzrtk::StreamFormat::Ubx);
    ASSERT_EQ(got.Obs.Epochs.size(), whole.Obs.Epochs.size());
    EXPECT_EQ(got.Obs.Epochs.back().Time, whole.Obs.Epochs.back().Time);
    EXPECT_EQ(got.Nav.Ephemerides.size(), whole.Nav.Ephemerides.size());
}

}  // namespace
