// The processing settings' satellite systems reach the own engine as its
// --systems letters, static and kinematic alike, and what it leaves float
// or out is named in the vector's notes; the settings' signal-strength mask
// reaches it too.
#include "BaselineEngines.h"

#include "utils/SatSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using gnss::RtklibSystemBit, gnss::SatSystem;

TEST(mzprocessOwnEngine, SettingsSystemsBecomeTheEnginesSystems) {
    const int gps = RtklibSystemBit(SatSystem::Gps), glo = RtklibSystemBit(SatSystem::Glonass),
              gal = RtklibSystemBit(SatSystem::Galileo), bds = RtklibSystemBit(SatSystem::Beidou);
    struct Row {
        int systems;
        mzp::EngineOptions::Mode mode;
        const char* letters;
        const char* note;  // part of a note, empty for none about systems
    } rows[] = {
        {gps, mzp::EngineOptions::Mode::Static, "G", ""},
        // whether GLONASS is fixed the engine tells itself (the receivers' makes)
        {gps | glo, mzp::EngineOptions::Mode::Static, "GR", ""},
        {gps | gal | bds, mzp::EngineOptions::Mode::Static, "GEC", ""},
        {gps | glo | gal, mzp::EngineOptions::Mode::Kinematic, "GRE", ""},
        {gps | RtklibSystemBit(SatSystem::Qzss), mzp::EngineOptions::Mode::Static, "G", "GPS, GLONASS, Galileo and BeiDou only"},
    };
    const mzp::OwnEngine engine("mzbaseline");
    for (const Row& r : rows) {
        mzp::EngineOptions o;
        o.NavSystems = r.systems;
        o.PositionMode = r.mode;
        ASSERT_TRUE(mzp::OwnEngine::Handles(o));
        mzp::VectorInputs in;
        in.Folder = ".";
        in.RoverObs = "rover.obs", in.BaseObs = "base.obs";
        const mzp::EngineJob job = engine.MakeJob(in, o, mzp::Direction::Forward);
        const auto at = std::find(job.Argv.begin(), job.Argv.end(), "--systems");
        ASSERT_NE(at, job.Argv.end()) << r.letters;
        ASSERT_NE(at + 1, job.Argv.end());
        EXPECT_EQ(*(at + 1), r.letters);
        bool noted = false, anySystemNote = false;
        for (const std::string& n : o.Notes) {
            noted = noted || (*r.note && n.find(r.note) != std::string::npos);
            anySystemNote = anySystemNote || n.find("GLONASS") != std::string::npos || n.find("GPS") != std::string::npos;
        }
        if (*r.note) {
            EXPECT_TRUE(noted) << r.letters << ": " << r.note;
        } else {
            EXPECT_FALSE(anySystemNote) << r.letters;
        }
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
        mzp::EngineOptions o;
        o.PositionMode = mzp::EngineOptions::Mode::Kinematic;
        o.SnrMask = mask;
        ASSERT_TRUE(mzp::OwnEngine::Handles(o));
        for (const std::string& n : o.Notes) EXPECT_EQ(n.find("SNR"), std::string::npos) << n;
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
