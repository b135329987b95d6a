// The events report: only events positioned on the chosen solution, the
// captions of the display system, and two HTML reports of one minute in two
// complete files.
#include "ReportTestSupport.h"

#include "core/GeoRoutines.h"
#include "core/TextRoutines.h"
#include "gnss/TimeScales.h"
#include "project/CameraEvents.h"

#include <cstdio>

namespace qvx {
namespace {

using reporttest::Capture;
using reporttest::ReadFile;
using reporttest::ReportFixture;

// Writes the events report to disk and searches the result. The fixture stores events 1 to 3 of
// file 4 but positions only 1 and 3 on solution 5, so the header's file and the solution number
// together decide the rows. The text report is UTF-16LE and is converted to UTF-8 before captions
// and values are looked up, while an HTML report gets a folder of its own. The display system
// handed to the manager decides which coordinate captions appear.
class EventsReport : public ReportFixture {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
        TXNV_Database& db = *f.db.project;
        db.Execute("INSERT INTO Vector (VectorID, RecID1, RecID2) VALUES (3, 0, 0)");
        db.Execute("INSERT INTO Solution (SolutionID, VectorID, Kinematic) VALUES (5, 3, True)");
        // Event k lies 2k seconds after 09:30:00 GPS time, so event 1 is at 09:30:02 and, less 18
        // leap seconds, at 09:29:44 UTC, the time the first test looks for.
        const gnss::models::GpsTime t0 = EncodeGpsTime(2024, 4, 2, 9, 30, 0);
        for (int k = 1; k <= 3; ++k) {
            db.ExecuteBound("INSERT INTO Events (EventID, FileID, EventTime, EventName, GPSTime) VALUES (?, 4, ?, ?, ?)",
                            {k, static_cast<double>(k), "IMG_" + std::to_string(k),
                             dao::Currency{t0 + k * 2 * gnss::models::kTicksPerSecond}});
            if (k == 2) continue;  // not positioned
            double x, y, z;
            BLHToXYZ(47.5 + k * 0.001, 19.0, 300 + k, nullptr, x, y, z);
            db.ExecuteBound(
                "INSERT INTO ProcessedEvents (EventID, SolutionID, EventTime, X, Y, Z, RMS, Azimuth) VALUES (?, 5, ?, ?, ?, ?, "
                "0.0125, 271.5)",
                {k, static_cast<double>(k), x, y, z});
        }
        header = std::make_unique<TQVX_EventsHeader>(f.db.project.get(), f.db.param.get());
        header->FileID = 4;
        header->Airplane = std::make_unique<TQVX_Airplane>(f.db.project.get());
        // The angle brackets stay as they are in the text report and must come out escaped in the
        // HTML one.
        header->Airplane->AirplaneName = "Cessna <208>";
        header->Airplane->Camera->CameraType = "RC30";
    }
    // Built from raw pointers into the fixture's databases; as a derived-class member it is
    // destroyed before the base fixture's members.
    std::unique_ptr<TQVX_EventsHeader> header;
};

TEST_F(EventsReport, PositionedEventsCaptionedByTheDisplaySystem) {
    auto m = Manager(geographic.get(), 1, 3);
    const std::string path = m->EventsReport(header.get(), 5);
    ASSERT_EQ(path, Folder() + "P_25.01.01_0905_EventsReport.txt");
    const std::string text = Capture("iconv -f UTF-16LE -t UTF-8 '" + path + "'");
    EXPECT_NE(text.find(WPadRight("Airplane: ", 30) + "Cessna <208>"), std::string::npos);
    EXPECT_NE(text.find("IMG_1"), std::string::npos);
    EXPECT_EQ(text.find("IMG_2"), std::string::npos) << "not positioned on this solution";
    EXPECT_NE(text.find("IMG_3"), std::string::npos);
    // UTC date and time with milliseconds (18 leap seconds in 2024).
    EXPECT_NE(text.find("2024-04-02 09:29:44.000"), std::string::npos) << text;
    for (const char* caption : {"Event", "UTC time", "Latitude", "Longitude", "Height", "RMS, m", "Azimuth"})
        EXPECT_NE(text.find(caption), std::string::npos) << caption;
    EXPECT_NE(text.find("271.500"), std::string::npos);
    EXPECT_NE(text.find("0.013"), std::string::npos);
    // No header: nothing.
    EXPECT_EQ(m->EventsReport(nullptr, 5), "");
}

TEST_F(EventsReport, TwoHtmlReportsOfOneMinute) {
    f.params.FTReport = 1;
    auto m = Manager(geographic.get());
    const std::string a = m->EventsReport(header.get(), 5);
    // The same minute gives the same base name, so the second report takes the suffix _0 on both
    // its folder and its page.
    const std::string b = m->EventsReport(header.get(), 5);
    EXPECT_EQ(a, Folder() + "P_25.01.01_0905_EventsReport/P_25.01.01_0905_EventsReport.html");
    EXPECT_EQ(b, Folder() + "P_25.01.01_0905_EventsReport_0/P_25.01.01_0905_EventsReport_0.html");
    for (const std::string& p : {a, b}) {
        EXPECT_EQ(Capture("xmllint --html --noout '" + p + "' 2>&1"), "") << p;
        const std::string page = ReadFile(p);
        // Equal first and last positions rule out a second closing tag but also hold when there is
        // none, hence the next check.
        EXPECT_EQ(page.find("</HTML>"), page.rfind("</HTML>"));
        EXPECT_NE(page.find("</HTML>"), std::string::npos);
        EXPECT_NE(page.find("Cessna &lt;208&gt;"), std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(p).parent_path() / "Logo.png"));
    }
    EXPECT_EQ(opened, (std::vector<std::string>{a, b}));
}

TEST_F(EventsReport, PlaneSystemCaptions) {
    // Longitude 19 E lies in UTM zone 34, which spans 18 to 24 E.
    auto utm = std::make_unique<TQVX_YQVCoordSys>();
    ASSERT_NO_THROW(utm->AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_34N", "", "", ""));
    auto m = Manager(utm.get(), 2, 2);
    const std::string path = m->EventsReport(header.get(), 5);
    const std::string text = Capture("iconv -f UTF-16LE -t UTF-8 '" + path + "'");
    for (const char* caption : {"Northing", "Easting", "GPS time"}) EXPECT_NE(text.find(caption), std::string::npos) << caption;
    EXPECT_EQ(text.find("Latitude"), std::string::npos);
}

}  // namespace
}  // namespace qvx
