// The processing settings' satellite systems reach the own engine as its
// --systems letters and rnx2rtkp as its navsys bits, static and kinematic
// alike, with no note of systems of their own; the settings'
// signal-strength mask reaches the own engine too.
#include "BaselineEngines.h"

#include "utils/SatSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using gnss::RtklibSystemBit, gnss::SatSystem;

TEST(mzprocessOwnEngine, SettingsSystemsBecomeTheEnginesSystems) {
    const int gps = RtklibSystemBit(SatSystem::Gps), glo = RtklibSystemBit(SatSystem::Glonass),
              gal = RtklibSystemBit(SatSystem::Galileo), bds = RtklibSystemBit(SatSystem::Beidou);
    struct Row {
        int systems;
        bool kinematic;
        const char* letters;
    } rows[] = {
        {gps, false, "G"},
        // whether GLONASS is fixed the engine tells itself (the receivers' makes)
        {gps | glo, false, "GR"},
        {gps | gal | bds, false, "GEC"},
        {gps | glo | gal, true, "GRE"},
        {glo | bds, true, "RC"},
    };
    const mzp::OwnEngine engine("mzbaseline");
    for (const Row& r : rows) {
        mzb::BaselineRun o;
        o.Options.Systems = mzp::SystemLetters(r.systems);
        o.Options.Kinematic = r.kinematic;
        std::vector<std::string> notes;
        ASSERT_TRUE(mzp::OwnEngine::Handles(o, notes));
        mzp::VectorInputs in;
        in.Folder = ".";
        in.RoverObs = "rover.obs", in.BaseObs = "base.obs";
        const mzp::EngineJob job = engine.MakeJob(in, o, mzp::Direction::Forward);
        const auto at = std::find(job.Argv.begin(), job.Argv.end(), "--systems");
        ASSERT_NE(at, job.Argv.end()) << r.letters;
        ASSERT_NE(at + 1, job.Argv.end());
        EXPECT_EQ(*(at + 1), r.letters);
        for (const std::string& n : notes)
            EXPECT_TRUE(n.find("GLONASS") == std::string::npos && n.find("GPS") == std::string::npos) << r.letters << ": " << n;
        // rnx2rtkp is given the same systems as its bits.
        const std::string conf = mzp::RtklibEngine::ConfigText(in, o, mzp::Direction::Forward);
        EXPECT_NE(conf.find("pos1-navsys        =" + std::to_string(r.systems) + "\n"), std::string::npos) << conf;
    }
}

}  // namespace

// The settings' signal-strength mask (the kinematic settings' C/A SNR
// threshold) reaches the own engine as --snr-mask, as it reaches rnx2rtkp
// as its masks of both bands at both ends; no note says it is not applied.
TEST(mzprocessOwnEngine, SnrMaskOfTheSettingsReachesTheEngine) {
    const mzp::OwnEngine engine("mzbaseline");
    for (const double mask : {0.0, 31.0}) {
        SCOPED_TRACE(mask);
        mzb::BaselineRun o;
        o.Options.Kinematic = true;
        o.Options.SnrMask = mask;
        std::vector<std::string> notes;
        ASSERT_TRUE(mzp::OwnEngine::Handles(o, notes));
        for (const std::string& n : notes) EXPECT_EQ(n.find("SNR"), std::string::npos) << n;
        mzp::VectorInputs in;
        in.Folder = ".";
        in.RoverObs = "rover.obs", in.BaseObs = "base.obs";
        const mzp::EngineJob job = engine.MakeJob(in, o, mzp::Direction::Forward);
        const auto at = std::find(job.Argv.begin(), job.Argv.end(), "--snr-mask");
        if (mask == 0) {
            EXPECT_EQ(at, job.Argv.end());
        } else {
            ASSERT_NE(at, job.Argv.end());
            ASSERT_NE(at + 1, job.Argv.end());
            EXPECT_EQ(std::stod(*(at + 1)), mask);
        }
    }
}
