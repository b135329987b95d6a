// The OPUS-style site report of a baseline day outside the United States as
// the processing service gets it from --results: 0759 - 3040 (Japan, 2005),
// the base at its header's position, the national system JGD2011 /
// Japan Plane Rectangular CS IX. Read as a surveyor of Japan reads it: the
// plane coordinates of results.json, the base station with its distance, no
// NAD 83, NAVD88 or state-plane line, UTF-8 text with LF line ends, and the
// antenna height said once in the JSON.
#include "MzRun.h"

#include <nlohmann/json.hpp>

#include <cmath>

using namespace mzrun;

namespace {

TEST(mzprocessSiteReport, ABaselineDayInJapanReadsAsTheCountrysSurveyorReadsIt) {
    mztest::IsolatedFolder dir("mzprocess-opus-");
    const fs::path in = dir.Path() / "in.wqa", out = dir.Path() / "out.wqa", results = dir.Path() / "results";
    ASSERT_EQ(Exec(dir.Path(), {Program(), "--new", in.string(), Rinex("07590920.05o"), Rinex("07590920.05n"),
                                Rinex("30400920.05o"), Rinex("30400920.05n")})
                  .Code,
              0);
    const Result run = Exec(dir.Path(), {Program(), in.string(), out.string()}, 600);
    ASSERT_EQ(run.Code, 0) << run.Err;
    const Result written = Exec(dir.Path(), {Program(), "--results", results.string(), out.string(), "--system", "CSP_JGD2011",
                                             "ZNA_JAPAN_PLANE_RECTANGULAR_CS_IX"});
    ASSERT_EQ(written.Code, 0) << written.Err;
    const nlohmann::json json = nlohmann::json::parse(mzp::ReadWholeFile((results / "results.json").string()));
    const nlohmann::json* solved = nullptr;
    const nlohmann::json* base = nullptr;
    for (const auto& s : json["sites"]) (s["processed"].get<bool>() ? solved : base) = &s;
    ASSERT_TRUE(solved && base) << json.dump(1);
    ASSERT_TRUE(solved->contains("site_report")) << solved->dump(1);
    const std::string report = mzp::ReadWholeFile((results / (*solved)["site_report"].get<std::string>()).string());
    for (const char* us : {"NAD", "NAVD88", "STATE PLANE", "SPC", "US NATIONAL", "GEOID12B", "None", "W LON", "Zone None"})
        EXPECT_EQ(report.find(us), std::string::npos) << us << "\n" << report;
    EXPECT_EQ(report.find('\r'), std::string::npos) << "UTF-8 with LF line ends";
    // The national grid as results.json gives it.
    const auto line = [&](const std::string& part) {
        const size_t at = report.find(part);
        if (at == std::string::npos) return std::string();
        const size_t begin = report.rfind('\n', at) + 1;
        return report.substr(begin, report.find('\n', at) - begin);
    };
    EXPECT_NE(line("NATIONAL GRID").find("UTM COORDINATES"), std::string::npos) << report;
    EXPECT_NE(line("JGD2011 / Japan Plane Rectangular CS IX").size(), 0u) << report;
    const auto& values = (*solved)["national"]["values"];
    EXPECT_NEAR(std::stod(line("Northing (Y)").substr(44, 23)), values[0].get<double>(), 0.001) << report;
    EXPECT_NEAR(std::stod(line("Easting (X)").substr(44, 23)), values[1].get<double>(), 0.001) << report;
    // The header: the hour of both files (their epoch lines: 00:00:00 to 00:59:30, 120 epochs of 30 s)
    // and the vector's observations, used of measured; the double differences on L1 and L2 the two
    // files hold in common (1604, counted by a Python reader of both) bound the measured ones.
    EXPECT_NE(line("START: ").find("START: 2005/04/02 00:00:00.000"), std::string::npos) << report;
    EXPECT_NE(line("STOP: ").find("STOP: 2005/04/02 00:59:30.000"), std::string::npos) << report;
    EXPECT_NE(line("TIME SPAN: ").find("TIME SPAN: 59.5 min"), std::string::npos) << report;
    {
        auto db = Open(out);
        const int used = static_cast<int>(Value(*db, "SELECT NumUsed FROM Solution"));
        const int measured = static_cast<int>(Value(*db, "SELECT NumMeas FROM Solution"));
        EXPECT_GT(used, 1000);
        EXPECT_LE(used, measured);
        EXPECT_LE(measured, 1604);
        EXPECT_NE(line("OBS USED: ").find("OBS USED: " + std::to_string(used) + " / " + std::to_string(measured) + " "),
                  std::string::npos)
            << report;
    }
    // The base the site was measured from, with the vector's length.
    const std::string station = line("NONE   " + (*base)["name"].get<std::string>());
    ASSERT_FALSE(station.empty()) << report;
    const auto& a = (*solved)["xyz"];
    const auto& b = (*base)["xyz"];
    const double length = std::hypot(a[0].get<double>() - b[0].get<double>(), a[1].get<double>() - b[1].get<double>(),
                                     a[2].get<double>() - b[2].get<double>());
    EXPECT_NEAR(std::stod(station.substr(station.rfind(' '))), length, 0.06) << station;
    // The antenna height once: "Vertical(ARP) - 0.000 meters".
    const std::string siteJson =
        mzp::ReadWholeFile((results / ((*solved)["site_report"].get<std::string>().substr(0, 13) + ".json")).string());
    EXPECT_EQ(siteJson.find("Vertical(ARP) - Vertical(ARP)"), std::string::npos) << siteJson;
    EXPECT_NE(siteJson.find("Vertical(ARP) - 0.000 meters"), std::string::npos) << siteJson;
}

}  // namespace
