// Reports in a plane system (UTM 32N): the static table's columns are
// easting and northing with dN, dE, dH, in the text, the HTML and the
// JSON report, and the HTML table fits a page in headless chromium.
#include "ReportTestSupport.h"

#include "core/GeoRoutines.h"
#include "core/TextRoutines.h"
#include "gnss/FileHeader.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace qvx {
namespace {

using reporttest::Capture;
using reporttest::ReadFile;
using reporttest::ReportFixture;

// One baseline from BASE01 to ROVR02 with a single solution whose differences are the exact site
// differences, so the expected dN, dE and dH follow from geometry alone. Vector, records and sites
// are linked by raw pointers between members, so they have to live as long as the fixture.
class PlaneReports : public ReportFixture {
protected:
    void SetUp() override {
        // The base set-up comes first because it loads the coordinate library and sets the
        // database path before the UTM system is built.
        ReportFixture::SetUp();
        utm = std::make_unique<TQVX_YQVCoordSys>();
        ASSERT_NO_THROW(utm->AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_32N", "", "", ""));
        site1.SiteName = "BASE01";
        site2.SiteName = "ROVR02";
        BLHToXYZ(48.0, 11.0, 500.0, nullptr, site1.X, site1.Y, site1.Z);
        BLHToXYZ(48.05, 11.07, 520.0, nullptr, site2.X, site2.Y, site2.Z);
        rec1.Name = "BASE0360 with a long name of its record set";
        rec2.Name = "ROVR0360 with a long name of its record set";
        rec1.Site = &site1;
        rec2.Site = &site2;
        vector.Rec1 = &rec1;
        vector.Rec2 = &rec2;
        vector.GPSTimeBeg = EncodeGpsTime(2024, 2, 5, 10, 0, 0);
        // 5400 seconds make the session an hour and a half, 10:00 to 11:30.
        vector.GPSTimeEnd = vector.GPSTimeBeg + 5400 * gnss::models::kTicksPerSecond;
        solution = std::make_unique<TQVX_Solution>(f.db.project.get(), &vector);
        vector.Solutions.push_back(solution.get());
        TQVX_Solution& s = *solution;
        s.GPSTimeBeg = vector.GPSTimeBeg, s.GPSTimeEnd = vector.GPSTimeEnd;
        s.dX = site2.X - site1.X, s.dY = site2.Y - site1.Y, s.dZ = site2.Z - site1.Z;
        s.SX = 0.001f, s.SY = 0.002f, s.SZ = 0.003f;
        s.ContrastRatio = 3.5f, s.RmsResID = 0.73006552457809448f;
    }
    std::string StaticReport() {
        // Each call builds a fresh manager, so the list holds exactly one solution however often a
        // test asks for the report. The manager is gone on return and only the written files
        // remain.
        auto m = Manager(utm.get(), 2);
        m->Items(2).push_back(solution.get());
        return m->WriteReport(2);
    }

    void TearDown() override {
        // The UTM system is dropped before the base tears down, since that releases the factory
        // and the coordinate services.
        utm.reset();
        ReportFixture::TearDown();
    }

    std::unique_ptr<TQVX_YQVCoordSys> utm;
    // These initialisers may use f because the base class, which holds it, is constructed before
    // the members of this class.
    TQVX_Site site1{f.db.project.get()}, site2{f.db.project.get()};
    TQVX_Recordset rec1{f.db.project.get(), f.db.param.get()}, rec2{f.db.project.get(), f.db.param.get()};
    TQVX_Vector vector{f.db.project.get()};
    std::unique_ptr<TQVX_Solution> solution;
};

// The width of a page as headless chromium lays it out in a window of that
// many pixels: "scrollWidth/innerWidth" of a copy with a probe script.
std::string RenderedWidth(const std::string& html, int window, const std::string& scratch) {
    // The copy lies beside the page so that relative picture links still resolve and the layout
    // stays the same.
    const std::string probe = std::filesystem::path(html).parent_path().string() + "/probe.html";
    std::filesystem::copy_file(html, probe, std::filesystem::copy_options::overwrite_existing);
    // The script sits after the end of the page, so the content is already parsed when it runs.
    // The temporary stream closes at the end of the statement, which flushes the file before
    // chromium reads it.
    std::ofstream(probe, std::ios::app) << "<script>document.body.setAttribute('data-fit', document.documentElement.scrollWidth "
                                           "+ '/' + window.innerWidth)</script>";
    // Chromium refuses to start as root with its sandbox on.
    const std::string sandbox = geteuid() == 0 ? " --no-sandbox" : "";
    const std::string dom = Capture(
        "timeout 120 chromium --headless --disable-gpu --disable-quic --no-first-run "
        "--disable-background-networking --disable-component-update --disable-sync" +
        sandbox + " --user-data-dir='" + scratch + "' --window-size=" + std::to_string(window) + ",700 --dump-dom 'file://" +
        probe + "' 2>/dev/null");
    // The quote after the equals sign matters: the dumped DOM also holds the script's own text,
    // where data-fit is followed by an apostrophe. The searched string is 10 characters long, so
    // the value, such as 800/800, starts at at + 10.
    const size_t at = dom.find("data-fit=\"");
    // This text cannot be parsed as two numbers, so the caller's assertion fails and prints the
    // start of the dump.
    if (at == std::string::npos) return "<no probe: " + dom.substr(0, 200) + ">";
    return dom.substr(at + 10, dom.find('"', at + 10) - at - 10);
}

TEST_F(PlaneReports, StaticTableInEastingNorthingWithinThePage) {
    const std::string text = Capture("iconv -f UTF-16LE -t UTF-8 '" + StaticReport() + "'");
    for (const char* caption : {"Easting, m", "Northing, m", "dN, m", "dE, m", "dH, m"})
        EXPECT_NE(text.find(caption), std::string::npos) << caption << "\n" << text;
    for (const char* caption : {"Longitude", "Latitude", "dX", "dY", "dZ"})
        EXPECT_EQ(text.find(caption), std::string::npos) << caption << "\n" << text;
    // cs2cs -f %.4f EPSG:4326 EPSG:32632 of 48.05 N 11.07 E (rover) minus 48 N 11 E (base):
    //   654259.8996 5323930.4255 and 649187.8750 5318235.6139: dN 5694.8116, dE 5072.0246.
    EXPECT_NE(text.find("5694.8116  5072.0246  20.0000"), std::string::npos) << text;

    // With FTReport at 1 the second run produces a page. The opener has then recorded two paths,
    // the text first and the page last.
    f.params.FTReport = 1;
    const std::string txt = StaticReport();
    ASSERT_EQ(opened.size(), 2u);
    const std::string html = opened.back();
    const std::string page = ReadFile(html);
    for (const char* caption : {"Easting, m", "dN, m", "dE, m", "dH, m"})
        EXPECT_NE(page.find(caption), std::string::npos) << caption;
    EXPECT_EQ(page.find("dX, m"), std::string::npos);
    // Complaints go to standard error, which is folded into the capture, so an empty string means
    // the parser had none.
    EXPECT_EQ(Capture("xmllint --html --noout '" + html + "' 2>&1"), "");
    // The skip comes after the caption and markup checks, so those still count on a machine
    // without the browser.
    if (Capture("command -v chromium").empty()) GTEST_SKIP() << "no chromium on this machine";
    // The tables within a window of 800 pixels: no wider than it.
    const std::string fit = RenderedWidth(html, 800, f.db.File("chromium"));
    int width = 0, window = 0;
    ASSERT_EQ(std::sscanf(fit.c_str(), "%d/%d", &width, &window), 2) << fit;
    // If the browser used another window width, the comparison below would say nothing about 800
    // pixels.
    EXPECT_EQ(window, 800);
    // scrollWidth is never below the viewport width, so a fitting page gives 800/800 and a table
    // that sticks out gives something like 950/800.
    EXPECT_LE(width, window) << fit;
}

// Geographic systems keep the Earth-centred differences dX, dY, dZ.
TEST_F(PlaneReports, GeographicStaticTableKeepsXyzDifferences) {
    auto m = Manager(geographic.get(), 1);
    m->Items(2).push_back(solution.get());
    const std::string text = Capture("iconv -f UTF-16LE -t UTF-8 '" + m->WriteReport(2) + "'");
    for (const char* caption : {"dX, m", "dY, m", "dZ, m"}) EXPECT_NE(text.find(caption), std::string::npos) << caption;
    EXPECT_EQ(text.find("dN, m"), std::string::npos);
}

// The solution report's vector in a plane system: DN, DE, DH.
TEST_F(PlaneReports, SolutionReportVectorInNorthingEastingHeight) {
    auto m = Manager(utm.get(), 2);
    // The solution is passed directly here, so no item list has to be filled.
    const std::string path = m->SolutionReport("S", solution.get(), 0);
    ASSERT_FALSE(path.empty());
    const std::string text = Capture("iconv -f UTF-16LE -t UTF-8 '" + path + "'");
    for (const char* caption : {"DN, m: ", "DE, m: ", "DH, m: "})
        EXPECT_NE(text.find(caption), std::string::npos) << caption << text;
    EXPECT_EQ(text.find("DX, m: "), std::string::npos) << text;
}

}  // namespace
}  // namespace qvx
