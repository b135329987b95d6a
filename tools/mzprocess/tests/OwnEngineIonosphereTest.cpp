// The processing settings' ionosphere choice reaches the own engine, for
// static and kinematic vectors alike: on, the weighted ionosphere where the
// baseline is long enough (mzbaseline's auto), off, none.
#include "BaselineEngines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

TEST(mzprocessOwnEngine, IonosphereSettingMapsOntoTheEngineOption) {
    using Mode = mzp::EngineOptions::Mode;
    struct Row {
        mzp::EngineOptions::Iono setting;
        Mode mode;
        const char* option;
    } rows[] = {{mzp::EngineOptions::Iono::Broadcast, Mode::Static, "auto"},
                {mzp::EngineOptions::Iono::Off, Mode::Static, "off"},
                {mzp::EngineOptions::Iono::Broadcast, Mode::Kinematic, "auto"},
                {mzp::EngineOptions::Iono::Off, Mode::Kinematic, "off"}};
    const mzp::OwnEngine engine("mzbaseline");
    mzp::VectorInputs in;
    in.Folder = ".", in.RoverObs = "r.obs", in.BaseObs = "b.obs", in.Nav = {"b.nav"};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.option) + (r.mode == Mode::Kinematic ? ", kinematic" : ", static"));
        mzp::EngineOptions o;
        o.Ionosphere = r.setting;
        o.PositionMode = r.mode;
        ASSERT_TRUE(mzp::OwnEngine::Handles(o));
        // The summary names the model where it takes the broadcast one's place.
        const bool named = std::any_of(o.Notes.begin(), o.Notes.end(), [](const std::string& n) {
            return n.find("weighted parameters from a 10 km baseline on (static and kinematic)") != std::string::npos;
        });
        EXPECT_EQ(named, r.setting == mzp::EngineOptions::Iono::Broadcast);
        const auto job = engine.MakeJob(in, o, mzp::Direction::Forward);
        EXPECT_EQ(std::count(job.Argv.begin(), job.Argv.end(), "--kinematic"), r.mode == Mode::Kinematic ? 1 : 0);
        const auto it = std::find(job.Argv.begin(), job.Argv.end(), "--iono");
        ASSERT_NE(it, job.Argv.end());
        ASSERT_NE(it + 1, job.Argv.end());
        EXPECT_EQ(*(it + 1), r.option);
    }
}

}  // namespace
