// The own engine's command line from a vector's settings: the layout the
// engine has always been started with, and one the engine reads back as
// the run mzprocess meant.
#include "BaselineArguments.h"
#include "BaselineEngines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The separator is left out while the string is still empty, so the result has no leading blank. A
// word that itself holds blanks, such as an antenna type, looks like several words once joined.
std::string Joined(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

// Each row edits a fresh run and a copy of the inputs, and checks the exact text of the command
// line. It then parses that line and renders it again, which shows that the engine's own reader
// takes the words as they were meant.
TEST(mzprocessOwnEngine, SettingsBecomeTheEnginesCommandLine) {
    using O = mzb::BaselineRun;
    mzp::VectorInputs in;
    in.Folder = std::string(MZ_TESTDATA_DIR) + "/rinex", in.RoverObs = "rover/r.obs", in.BaseObs = "base/b.obs";
    in.Nav = {"07590920.05n"};
    in.BaseX = -3976219.03351, in.BaseY = 3382372.45749, in.BaseZ = 3652512.53383;
    // These values have more decimals than the command line keeps, so rounding is tested too:
    // 1.23456 becomes 1.2346 and -0.00005 becomes -0.0001. The north offset comes last of the
    // three antenna numbers, after the height.
    in.BaseAntennaHeight = 1.23456, in.RoverAntennaHeight = 0.0815, in.RoverAntennaNorth = -0.00005;
    in.BaseAntennaType = "TRM29659.00", in.RoverAntennaType = "ASH701945E_M    SCIS";
    // Every row shares this start and the part below. Between them go the elevation mask, the
    // frequencies and the ratio threshold, which the rows vary.
    const std::string files = "mzbaseline rover/r.obs base/b.obs 07590920.05n -m ";
    const std::string mark =
        " -r -3976219.0335 3382372.4575 3652512.5338 --base-antenna 1.2346 0.0000 0.0000 "
        "--rover-antenna 0.0815 0.0000 -0.0001 ";
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas in the rows capture nothing; an
        // edit that captured a local would not convert.
        void (*edit)(O&, mzp::VectorInputs&);
        mzp::Direction direction;
        std::string args;
    } rows[] = {
        {"the defaults", [](O&, mzp::VectorInputs&) {}, mzp::Direction::Forward,
         files + "15.0 -f 2 -v 3.00" + mark + "-o fwd.pos --stat fwd.pos.stat --iono auto --systems G"},
        {"calibrated, another troposphere, GLONASS, automatic bands",
         [](O& o, mzp::VectorInputs& v) {
             // The antenna types are set for every row but are expected on the command line only
             // here, where a calibration file is named. Zero frequencies are written as auto, and
             // a mask of 12.04 as 12.0.
             v.PcvFile = "antennas.pcv", o.Options.Frequencies = 0, o.Options.ElevationMask = 12.04;
             o.Options.TropoModel = "VORN", o.Options.Iono = mzb::Ionosphere::Off, o.Options.Systems = "GR";
         },
         mzp::Direction::Forward,
         files + "12.0 -f auto -v 3.00" + mark +
             "-o fwd.pos --stat fwd.pos.stat --pcv antennas.pcv --base-antenna-type TRM29659.00 "
             "--rover-antenna-type ASH701945E_M    SCIS --tropo VORN --iono off --systems GR"},
        {"kinematic backward, float, L1, a signal mask, no troposphere, every system",
         [](O& o, mzp::VectorInputs&) {
             auto& e = o.Options;
             e.Kinematic = true, e.FixAmbiguities = false, e.Frequencies = 1, e.SnrMask = 35.04;
             // With the troposphere off, the model named here must not appear: --no-tropo stands
             // alone. The ratio threshold of 0.5 is expected as 1.00.
             e.Troposphere = false, e.TropoModel = "NEIL", e.Systems = "GREC", e.RatioThreshold = 0.5;
         },
         mzp::Direction::Backward,
         files + "15.0 -f 1 -v 1.00" + mark +
             "-o bwd.pos --stat bwd.pos.stat --snr-mask 35.0 --no-tropo --iono auto --systems GREC --float --kinematic "
             "--backward"},
        // the kinematic settings' age of differential, which rnx2rtkp takes as its maxage
        {"kinematic, the base's epochs at most 9 s old",
         [](O& o, mzp::VectorInputs&) { o.Options.Kinematic = true, o.Options.MaxAge = 9; }, mzp::Direction::Forward,
         files + "15.0 -f 2 -v 3.00" + mark + "-o fwd.pos --stat fwd.pos.stat --iono auto --systems G --kinematic --max-age 9"},
    };
    const mzp::OwnEngine engine("mzbaseline");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        O o;
        // A copy, so that one row's edits don't carry over into the next.
        mzp::VectorInputs v = in;
        row.edit(o, v);
        const mzp::EngineJob job = engine.MakeJob(v, o, row.direction);
        EXPECT_EQ(Joined(job.Argv), row.args);
        // The engine reads back the run mzprocess built.
        const mzb::ParsedArguments back = mzb::ParseArguments({job.Argv.begin() + 1, job.Argv.end()});
        ASSERT_EQ(back.What, mzb::ParsedArguments::Outcome::Run) << back.Error;
        // Both runs are compared as arguments, not field by field, because the parsed one holds
        // rounded numbers: 1.2346 and 1.23456 both print as 1.2346.
        EXPECT_EQ(mzb::ToArguments(back.Run), mzb::ToArguments(mzp::OwnEngine::RunOf(v, o, row.direction)));
    }
}

// rnx2rtkp's configuration from the same run: the modes beyond the own
// engine go to rnx2rtkp alone, the own engine declining those vectors.
TEST(mzprocessOwnEngine, SettingsBecomeRnx2rtkpsConfiguration) {
    using O = mzb::BaselineRun;
    // The first row edits nothing and so pins the defaults; each later row shows what its own
    // switches change.
    const struct {
        const char* name;
        void (*edit)(O&);
        const char* mode;
        const char* ar;
        const char* interpolation;
        bool own;
    } rows[] = {
        {"static", [](O&) {}, "static", "continuous", "off", true},
        {"static, fix and hold", [](O& o) { o.FixAndHold = true; }, "static", "fix-and-hold", "off", true},
        {"static float", [](O& o) { o.Options.FixAmbiguities = false; }, "static", "off", "off", true},
        {"kinematic, the base interpolated", [](O& o) { o.Options.Kinematic = o.InterpolateBase = true; }, "kinematic",
         "continuous", "on", true},
        {"moving base", [](O& o) { o.Options.Kinematic = o.MovingBase = true; }, "movingbase", "continuous", "off", false},
        {"code differences", [](O& o) { o.CodeOnly = true, o.Options.FixAmbiguities = false; }, "dgps", "off", "off", false},
    };
    mzp::VectorInputs in;
    in.Folder = ".", in.RoverObs = "r.obs", in.BaseObs = "b.obs", in.Nav = {"b.nav"};
    auto value = [](const std::string& conf, const std::string& key) {
        // The blank after the key keeps it from matching a longer key that begins the same way.
        const size_t at = conf.find(key + " ");
        if (at == std::string::npos) return std::string("(none)");
        const size_t from = conf.find('=', at) + 1;
        // On a last line without a line break, find gives npos; the count is then huge and substr
        // stops at the end of the text.
        return conf.substr(from, conf.find('\n', from) - from);
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        O o;
        row.edit(o);
        const std::string conf = mzp::RtklibEngine::ConfigText(in, o, mzp::Direction::Forward);
        EXPECT_EQ(value(conf, "pos1-posmode"), row.mode);
        EXPECT_EQ(value(conf, "pos2-armode"), row.ar);
        EXPECT_EQ(value(conf, "misc-timeinterp"), row.interpolation);
        std::vector<std::string> notes;
        EXPECT_EQ(mzp::OwnEngine::Handles(o, notes), row.own);
        // the own engine's arguments never carry what it does not do
        if (row.own) {
            // Unlike a job's Argv, these arguments have no program name in front, so they are
            // parsed whole.
            const auto args = mzb::ToArguments(mzp::OwnEngine::RunOf(in, o, mzp::Direction::Forward));
            const mzb::ParsedArguments back = mzb::ParseArguments(args);
            ASSERT_EQ(back.What, mzb::ParsedArguments::Outcome::Run) << back.Error;
            EXPECT_EQ(back.Run.Options.Kinematic, o.Options.Kinematic);
            EXPECT_EQ(back.Run.Options.FixAmbiguities, o.Options.FixAmbiguities);
        }
    }
}

}  // namespace
