// The processing settings' troposphere model reaches the engines: the own
// engine takes every model of the settings' list by its code (Saastamoinen,
// its default, without the option), rnx2rtkp its two (Saastamoinen, and
// MOPS as its SBAS model) with a note for the others, and "Zero" leaves the
// troposphere out.
#include "BaselineEngines.h"
#include "SettingsOptions.h"

#include "project/ProcessSettings.h"
#include "project/ProjectProperties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

namespace {

std::string ArgAfter(const std::vector<std::string>& argv, const char* option) {
    const auto it = std::find(argv.begin(), argv.end(), option);
    return it == argv.end() ? "(none)" : it + 1 == argv.end() ? "(last)" : *(it + 1);
}

// The value of a key of rnx2rtkp's configuration text.
std::string ConfValue(const std::string& conf, const std::string& key) {
    std::istringstream lines(conf);
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string k = line.substr(0, eq);
        k.erase(k.find_last_not_of(' ') + 1);
        if (k == key) return line.substr(line.find_first_not_of(' ', eq + 1));
    }
    return "(none)";
}

TEST(mzprocessTroposphere, SettingsModelReachesBothEngines) {
    struct Row {
        int model;
        const char* ownTropo;  // the own engine's --tropo, "(none)" without
        bool ownOff;           // --no-tropo
        const char* rtkTropo;  // rnx2rtkp's pos1-tropopt
        const char* note;      // part of a note, "" none
    } rows[] = {{0, "VORN", false, "saas", "rnx2rtkp has no troposphere model Morvex; Saastamoinen used"},
                {1, "(none)", true, "off", ""},
                {4, "MOPS", false, "sbas", ""},
                {7, "(none)", false, "saas", ""},
                {8, "NEIL", false, "saas", "rnx2rtkp has no troposphere model Niell"},
                {9, "BRNS", false, "saas", "rnx2rtkp has no troposphere model Bernese"},
                {12, "(none)", false, "saas", "troposphere model number 12 is unknown; Saastamoinen used"}};
    const qvx::TQVX_ProjectProperties props(nullptr, nullptr);
    const mzp::OwnEngine own("mzbaseline");
    mzp::VectorInputs in;
    in.Folder = ".", in.RoverObs = "r.obs", in.BaseObs = "b.obs", in.Nav = {"b.nav"};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.model);
        qvx::TQVX_ProcessSettings settings(nullptr);
        settings.Engine = 2;
        auto statics = std::make_unique<qvx::TQVX_StaticSettings>(nullptr);
        statics->TropoModel = static_cast<uint8_t>(r.model);
        settings.EngineSettings = std::move(statics);
        std::vector<std::string> notes;
        const mzb::BaselineRun o = mzp::RunFromSettings(&settings, 0, props, notes);

        std::vector<std::string> forOwn = notes;
        ASSERT_TRUE(mzp::OwnEngine::Handles(o, forOwn));
        const auto job = own.MakeJob(in, o, mzp::Direction::Forward);
        EXPECT_EQ(ArgAfter(job.Argv, "--tropo"), r.ownTropo);
        EXPECT_EQ(std::count(job.Argv.begin(), job.Argv.end(), "--no-tropo"), r.ownOff ? 1 : 0);

        std::vector<std::string> forRtk = notes;
        mzp::RtklibEngine::Adapt(o, forRtk);
        const std::string conf = mzp::RtklibEngine::ConfigText(in, o, mzp::Direction::Forward);
        EXPECT_EQ(ConfValue(conf, "pos1-tropopt"), r.rtkTropo);
        // The own engine takes every model: a note of the troposphere is rnx2rtkp's alone, or the unknown number's.
        auto noted = [](const std::vector<std::string>& x, const std::string& part) {
            return std::any_of(x.begin(), x.end(), [&](const std::string& n) { return n.find(part) != std::string::npos; });
        };
        EXPECT_EQ(noted(forOwn, "troposphere"), r.model == 12);
        if (*r.note)
            EXPECT_TRUE(noted(forRtk, r.note));
        else
            EXPECT_FALSE(noted(forRtk, "troposphere"));
    }
}

}  // namespace
