// The processing settings' ionosphere choice reaches the own engine, for
// static and kinematic vectors alike: on, the weighted ionosphere where the
// baseline is long enough (mzbaseline's auto), off, none.
#include "BaselineEngines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(mzprocessOwnEngine, IonosphereSettingMapsOntoTheEngineOption) {
    using mzb::Ionosphere;
    struct Row {
        Ionosphere setting;
        bool kinematic;
        const char* option;
    } rows[] = {{Ionosphere::Auto, false, "auto"},
                {Ionosphere::Off, false, "off"},
                {Ionosphere::Auto, true, "auto"},
                {Ionosphere::Off, true, "off"}};
    const mzp::OwnEngine engine("mzbaseline");
    mzp::VectorInputs in;
    in.Folder = ".", in.RoverObs = "r.obs", in.BaseObs = "b.obs", in.Nav = {"b.nav"};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.option) + (r.kinematic ? ", kinematic" : ", static"));
        mzb::BaselineRun o;
        o.Options.Iono = r.setting;
        o.Options.Kinematic = r.kinematic;
        std::vector<std::string> notes;
        ASSERT_TRUE(mzp::OwnEngine::Handles(o, notes));
        // The summary names the model where it takes the broadcast one's place.
        const bool named = std::any_of(notes.begin(), notes.end(), [](const std::string& n) {
            return n.find("weighted parameters from a 10 km baseline on (static and kinematic)") != std::string::npos;
        });
        EXPECT_EQ(named, r.setting != Ionosphere::Off);
        const auto job = engine.MakeJob(in, o, mzp::Direction::Forward);
        EXPECT_EQ(std::count(job.Argv.begin(), job.Argv.end(), "--kinematic"), r.kinematic ? 1 : 0);
        const auto it = std::find(job.Argv.begin(), job.Argv.end(), "--iono");
        ASSERT_NE(it, job.Argv.end());
        ASSERT_NE(it + 1, job.Argv.end());
        EXPECT_EQ(*(it + 1), r.option);
    }
}

}  // namespace
