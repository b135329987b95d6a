// The processing settings' ionosphere choice reaches the own engine: on,
// the weighted ionosphere where the baseline is long enough (mzbaseline's
// auto), off, none.
#include "Engine.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(mzprocessOwnEngine, IonosphereSettingMapsOntoTheEngineOption) {
    struct Row {
        mzp::EngineOptions::Iono setting;
        const char* option;
    } rows[] = {{mzp::EngineOptions::Iono::Broadcast, "auto"}, {mzp::EngineOptions::Iono::Off, "off"}};
    const mzp::OwnEngine engine("mzbaseline");
    mzp::VectorInputs in;
    in.Folder = ".", in.RoverObs = "r.obs", in.BaseObs = "b.obs", in.Nav = {"b.nav"};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.option);
        mzp::EngineOptions o;
        o.Ionosphere = r.setting;
        ASSERT_TRUE(mzp::OwnEngine::Handles(o));
        const auto job = engine.MakeJob(in, o, mzp::Direction::Forward);
        const auto it = std::find(job.Argv.begin(), job.Argv.end(), "--iono");
        ASSERT_NE(it, job.Argv.end());
        ASSERT_NE(it + 1, job.Argv.end());
        EXPECT_EQ(*(it + 1), r.option);
    }
}

}  // namespace
