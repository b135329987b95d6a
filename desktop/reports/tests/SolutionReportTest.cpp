// The solution report: the inverse between the ends against GeographicLib's
// GeodSolve, the used observations and frequency, the solution type of each
// engine, and several solutions in one file with one header.
#include "ReportTestSupport.h"
#include "utils/Text.h"

#include "core/GeoRoutines.h"
#include "core/TextRoutines.h"
#include "gnss/Antenna.h"
#include "gnss/FileHeader.h"
#include "project/ProcessSettings.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"

#include <cstdio>

namespace qvx {
namespace {

using reporttest::Capture;
using reporttest::ReadFile;
using reporttest::ReportFixture;

// The value after a 30-character caption on the line that starts with it.
std::string ValueOf(const std::string& text, const std::string& caption) {
    // The blanks that pad the caption to 30 are part of the search key, and the first match in the
    // text wins. The value runs from 30 bytes after the match to the next CR or LF, or to the end
    // of the text if there is none. A missing caption comes back as a marker, so a failed
    // comparison names it, while std::stod on it throws.
    const size_t at = text.find(WPadRight(caption, 30));
    if (at == std::string::npos) return "<missing " + caption + ">";
    const size_t from = at + 30, end = text.find_first_of("\r\n", from);
    return text::Trim(text.substr(from, end - from));
}

// Two sites about 7.6 km apart, a record set on each, the vector between them and one solution,
// linked by plain pointers to the fixture's own members. Tests change the solution or the settings
// in place and then ask for a new report.
class SolutionReport : public ReportFixture {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
        site1.SiteName = "BASE01";
        site2.SiteName = "ROVR02";
        BLHToXYZ(48.0, 11.0, 500.0, nullptr, site1.X, site1.Y, site1.Z);
        BLHToXYZ(48.05, 11.07, 520.0, nullptr, site2.X, site2.Y, site2.Z);
        // The header and the antenna are created first, as the file names and the receiver type
        // below are written through FileHeader.
        for (TQVX_Recordset* r : {&rec1, &rec2}) {
            r->FileHeader = std::make_unique<TQVX_FileHeader>(f.db.project.get(), f.db.param.get());
            r->Antenna = std::make_unique<TQVX_Antenna>();
        }
        rec1.Name = "BASE0360";
        rec2.Name = "ROVR0360";
        rec1.Site = &site1;
        rec2.Site = &site2;
        rec1.FileHeader->FileName = "/data/BASE0360.05o";
        rec2.FileHeader->FileName = "/data/ROVR0360.05o";
        rec1.FileHeader->Receiver.ReceiverType = "RX-A";
        vector.Rec1 = &rec1;
        vector.Rec2 = &rec2;
        // 5400 seconds between the two times are the 90 minutes the report has to print as the
        // time span.
        vector.GPSTimeBeg = EncodeGpsTime(2024, 2, 5, 10, 0, 0);
        vector.GPSTimeEnd = vector.GPSTimeBeg + 5400 * gnss::models::kTicksPerSecond;
        solution = std::make_unique<TQVX_Solution>(f.db.project.get(), &vector);
        vector.Solutions.push_back(solution.get());
        TQVX_Solution& s = *solution;
        // The vector is the exact difference of the sites, so its far end is site2 and the height
        // difference comes out as 520 - 500 = 20 m.
        s.dX = site2.X - site1.X, s.dY = site2.Y - site1.Y, s.dZ = site2.Z - site1.Z;
        s.SX = 0.001f, s.SY = 0.002f, s.SZ = 0.003f, s.CXY = 0.5f;
        s.NumMeas = 140, s.NumUsed = 133, s.ContrastRatio = 3.5f;
        s.SetObs = (1u << 0) | (1u << 4) | (1u << 10);  // C1, L1, L2
        Engine(2, 1);
    }
    // Own settings of an engine (1 RTK, 2 static) and static mode.
    void Engine(int engine, int mode) {
        // Each call puts a new settings object in place of the last one, so one test can go
        // through several engines. The mode goes into the static settings of engine 2 and is
        // ignored for engine 1.
        auto p = std::make_unique<TQVX_ProcessSettings>(f.db.project.get());
        p->Engine = static_cast<uint8_t>(engine);
        if (engine == 2) {
            auto st = std::make_unique<TQVX_StaticSettings>(f.db.project.get());
            st->EngineMode = static_cast<uint8_t>(mode);
            st->MinElevation = 15;
            p->EngineSettings = std::move(st);
        } else {
            p->EngineSettings = std::make_unique<TQVX_RTKSettings>(f.db.project.get());
        }
        solution->SettingsID = 99;
        solution->Settings = std::move(p);
    }
    // The report is a UTF-16LE file; iconv turns it into UTF-8 so that the tests can search it
    // with ordinary strings. An empty path gives an empty text.
    std::string Report() {
        auto m = Manager(geographic.get());
        const std::string path = m->SolutionReport(solution->GetDisplayName(1), solution.get(), 0);
        return path.empty() ? std::string() : Capture("iconv -f UTF-16LE -t UTF-8 '" + path + "'");
    }

    // Members are destroyed in reverse order: the solution goes before the vector, the vector
    // before the record sets and those before the sites, so no object outlives the ones it points
    // to. The initialisers read f.db at construction, before SetUp runs.
    TQVX_Site site1{f.db.project.get()}, site2{f.db.project.get()};
    TQVX_Recordset rec1{f.db.project.get(), f.db.param.get()}, rec2{f.db.project.get(), f.db.param.get()};
    TQVX_Vector vector{f.db.project.get()};
    std::unique_ptr<TQVX_Solution> solution;
};

TEST_F(SolutionReport, InverseAgreesWithGeodSolve) {
    f.params.DecimalDegrees = true;
    const std::string text = Report();
    ASSERT_FALSE(text.empty());
    double lat1, lon1, h1, lat2, lon2, h2;
    // The reference ends are worked back from the geocentric values and the solution's dX, dY and
    // dZ, so GeodSolve gets the same vector as the report and not the degrees typed into SetUp.
    XYZToBLH(site1.X, site1.Y, site1.Z, nullptr, lat1, lon1, h1);
    XYZToBLH(site1.X + solution->dX, site1.Y + solution->dY, site1.Z + solution->dZ, nullptr, lat2, lon2, h2);
    char cmd[256];
    // With -i GeodSolve reads latitude and longitude of both ends and prints the azimuth at the
    // first end, the azimuth at the second and the distance in metres, the order sscanf takes them
    // in.
    std::snprintf(cmd, sizeof cmd, "echo '%.12f %.12f %.12f %.12f' | GeodSolve -i -p 9", lat1, lon1, lat2, lon2);
    double azi1 = 0, azi2 = 0, s12 = 0;
    ASSERT_EQ(std::sscanf(Capture(cmd).c_str(), "%lf %lf %lf", &azi1, &azi2, &s12), 3);
    EXPECT_NEAR(std::stod(ValueOf(text, "Geodetic distance, m: ")), s12, 1e-4);
    // Decimal degrees print four decimals: within half of the last digit.
    EXPECT_NEAR(std::stod(ValueOf(text, "Forward azimuth,°: ")), azi1, 5e-5);
    // GeodSolve's second azimuth keeps pointing onward along the line, while the report's looks
    // back to the first end, hence the half turn: about 43° becomes about 223°.
    EXPECT_NEAR(std::stod(ValueOf(text, "Back azimuth,°: ")), azi2 + 180, 5e-5);
    // Zenith distances: from the ellipsoid's normal at each end to the other
    // end (the up component of the vector over its length), near 90° on a
    // vector this flat, the forward one under 90° as the rover stands higher.
    const double d[3] = {solution->dX, solution->dY, solution->dZ};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // The up component is the dot product of the vector with the ellipsoid's normal at the given
    // end. At the far end the line of sight is the reversed vector, so the sign is -1 there.
    const auto zenith = [&](double lat, double lon, double sign) {
        const double la = lat * M_PI / 180, lo = lon * M_PI / 180;
        const double up = std::cos(la) * std::cos(lo) * d[0] + std::cos(la) * std::sin(lo) * d[1] + std::sin(la) * d[2];
        return std::acos(sign * up / length) * 180 / M_PI;
    };
    const double z12 = std::stod(ValueOf(text, "Zenith distance forward,°: "));
    EXPECT_NEAR(z12, zenith(lat1, lon1, 1), 1e-4);
    EXPECT_NEAR(std::stod(ValueOf(text, "Zenith distance backward,°: ")), zenith(lat2, lon2, -1), 1e-4);
    // The curvature over 7.6 km takes about 4.5 m off the 20 m rise, so the forward value is near
    // 89.9°. The bounds catch an angle measured from the horizon instead of the zenith.
    EXPECT_GT(z12, 80.0);
    EXPECT_LT(z12, 90.0);
    // Degrees, minutes and seconds with four decimals of the seconds.
    f.params.DecimalDegrees = false;
    const std::string dms = Report();
    // Adds minutes and seconds to the degrees, which is right for angles that are not negative, as
    // both azimuths are here.
    auto degrees = [](const std::string& t) {
        int d = 0, m = 0;
        double sec = 0;
        std::sscanf(t.c_str(), "%d°%d'%lf", &d, &m, &sec);
        return d + m / 60.0 + sec / 3600.0;
    };
    EXPECT_NEAR(degrees(ValueOf(dms, "Forward azimuth: ")), azi1, 1e-5) << ValueOf(dms, "Forward azimuth: ");
    EXPECT_NEAR(degrees(ValueOf(dms, "Back azimuth: ")), azi2 + 180, 1e-5) << ValueOf(dms, "Back azimuth: ");
    EXPECT_NEAR(std::stod(ValueOf(text, "Height difference, m: ")), 20.0, 1e-4);
    // The phases are listed before the code, although C1 has the lowest bit in SetObs.
    EXPECT_EQ(ValueOf(text, "Used observations: "), "L1, L2, C1");
    EXPECT_EQ(ValueOf(text, "Frequency: "), "L1 + L2");
    EXPECT_EQ(ValueOf(text, "Solution name: "), "BASE0360 - ROVR0360 / Solution 1");
    EXPECT_EQ(ValueOf(text, "Time span, min: "), "90");
    EXPECT_EQ(ValueOf(text, "SX, m: "), "1.000E-3");
    EXPECT_EQ(ValueOf(text, "Fix ratio:"), "3.50");
    // The Y row of the covariance matrix: CXY is a correlation, so the XY term is 0.5 * 0.001 *
    // 0.002 = 1.0E-6, and the diagonal is SY squared, 0.002 * 0.002 = 4.0E-6.
    EXPECT_NE(text.find(WPadRight("Y", 30) + WPadLeft(FormatPicture("0.000E+", 0.5 * 0.001 * 0.002), 10) + "  4.000E-6"),
              std::string::npos)
        << text.substr(text.find("Covariance"), 200);
    // 140 - 133 = 7 measurements were left out, and 7 / 140 is 5%.
    EXPECT_EQ(ValueOf(text, "Measurement used:"), "133 of 140 (5% discarded)");
    EXPECT_NE(text.find(WPadRight("Point name: ", 25) + WPadRight("BASE01", 36) + "ROVR02"), std::string::npos);
    EXPECT_NE(text.find(WPadRight("Covariance matrix:", 30) + "     X         Y         Z    "), std::string::npos)
        << text.substr(text.find("Covariance"), 80);
}

TEST_F(SolutionReport, SolutionTypesOfTheEngines) {
    // Engine 1 takes its type from the number of fixed ambiguities, 0 or 3 here. Engine 2 goes by
    // the ratio, where 1.0 itself already counts as fixed and 0.98 does not. Mode 8 stays "Code"
    // on L1 even at ratio 5, and mode 3 reports L2 alone.
    struct Case {
        int engine, mode, fixed;
        float ratio;
        const char* type;
        const char* frequency;
    } cases[] = {
        {1, 0, 0, 0, "Float", "L1 + L2"},    {1, 0, 3, 0, "Fixed", "L1 + L2"}, {2, 1, 0, 0.98f, "Float", "L1 + L2"},
        {2, 1, 0, 1.0f, "Fixed", "L1 + L2"}, {2, 8, 0, 5.0f, "Code", "L1"},    {2, 3, 0, 5.0f, "Fixed", "L2"},
    };
    for (const Case& c : cases) {
        Engine(c.engine, c.mode);
        // Engine() replaces the settings but not the solution, so the count and the ratio are set
        // again for each case.
        solution->NumFixed = c.fixed;
        solution->ContrastRatio = c.ratio;
        const std::string text = Report();
        EXPECT_EQ(ValueOf(text, "Solution type: "), c.type) << c.engine << " " << c.mode;
        EXPECT_EQ(ValueOf(text, "Frequency: "), c.frequency) << c.engine << " " << c.mode;
    }
    // No measurements: the discarded share is not a number.
    solution->NumMeas = solution->NumUsed = 0;
    EXPECT_EQ(ValueOf(Report(), "Measurement used:"), "0 of 0 (-% discarded)");
}

TEST_F(SolutionReport, SeveralSolutionsInOneFileWithOneHeader) {
    // The test owns these two, and the vector's list gets plain pointers. As second and third
    // entries they count as solutions 2 and 3; the report must print "/ Solution 3" though the
    // captions passed in are a, b and c.
    auto second = std::make_unique<TQVX_Solution>(f.db.project.get(), &vector);
    auto third = std::make_unique<TQVX_Solution>(f.db.project.get(), &vector);
    for (TQVX_Solution* s : {second.get(), third.get()}) {
        vector.Solutions.push_back(s);
        s->dX = solution->dX, s->dY = solution->dY, s->dZ = solution->dZ;
    }
    auto m = Manager(geographic.get());
    const std::string path = m->SolutionReports({{"a", solution.get()}, {"b", second.get()}, {"c", third.get()}}, true, {});
    ASSERT_EQ(path, Folder() + "P_25.01.01_0905_SolutionReport.txt");
    const std::string text = Capture("iconv -f UTF-16LE -t UTF-8 '" + path + "'");
    auto count = [&](const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("GNSS Solution Report"), 1);
    EXPECT_EQ(count(WPadRight("Solution name: ", 30)), 3);
    EXPECT_EQ(count(std::string(80, '-') + "\r\n" + std::string(80, '-') + "\r\n   \r\n"), 3);
    EXPECT_NE(text.find("/ Solution 3"), std::string::npos);
    // The whole batch is opened once, not once per solution.
    EXPECT_EQ(opened, std::vector<std::string>{path});

    // The same as HTML: one complete document.
    f.params.FTReport = 1;
    // The same manager is used again after FTReport has changed, so the file type has to be read
    // at each call and not when the manager is made.
    opened.clear();
    const std::string html = m->SolutionReports({{"a", solution.get()}, {"b", second.get()}}, true, {});
    ASSERT_EQ(html, Folder() + "P_25.01.01_0905_SolutionReport.html");
    // xmllint reports on stderr, which is merged into the output; an empty text means it had no
    // complaint about the page.
    EXPECT_EQ(Capture("xmllint --html --noout '" + html + "' 2>&1"), "");
    const std::string page = ReadFile(html);
    // Equal first and last positions mean at most one closing tag. They would also be equal with
    // none at all, which the next check rules out.
    EXPECT_EQ(page.find("</HTML>"), page.rfind("</HTML>"));
    EXPECT_NE(page.find("</HTML>"), std::string::npos);
    // Takes the second and third solutions off the list before their owners above free them, so
    // the vector is not left with dangling pointers.
    vector.Solutions.resize(1);
}

TEST_F(SolutionReport, CountsOfUsedSatellites) {
    TQVX_SatArrayNew& sats = *solution->Satellites;
    sats.Clear();
    // GPS 5 and 9, GLONASS 70 (system 2), an unhealthy GPS 12, number 255 beyond the lists.
    for (int n : {5, 9, 70, 12, 255}) {
        auto s = std::make_unique<TQVX_SatNew>();
        s->Number = n;
        s->SetUsed(true);
        // Number 12 is marked as used but not healthy and must be left out: of 5, 9 and 12 two
        // remain for GPS.
        if (n == 12) s->SetHealthy(false);
        SatInterval span;
        span.Begin = 0, span.End = 1;
        s->AddInterval(span);
        sats.Add(std::move(s));
    }
    int system = 0, number = 0;
    // What is expected for number 70 follows SplitSatNumber itself: one GLONASS satellite if it is
    // put in that system, otherwise none.
    gnss::models::SplitSatNumber(70, system, number);
    const std::array<int, 2> gg = CountUsedSatsGpsGlonass(*solution);
    EXPECT_EQ(gg[0], 2);
    EXPECT_EQ(gg[1], gnss::SatSystemOf(system) == gnss::SatSystem::Glonass ? 1 : 0);
    const std::array<int, 9> by = CountUsedSatsBySystem(*solution);
    EXPECT_EQ(SatCountsBySystemText(by), gnss::SatSystemOf(system) == gnss::SatSystem::Glonass ? "GPS(2)/GLONASS(1)" : "GPS(2)");
    // Systems with a count of zero are not named, so nine zeros give an empty text.
    EXPECT_EQ(SatCountsBySystemText({}), "");
}

}  // namespace
}  // namespace qvx
