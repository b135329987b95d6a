/*
 * Fills mission plans with synthetic DOP epochs and checks the text report made from them. One
 * test writes the report to disk, decodes its UTF-16 bytes back into lines and compares header,
 * row widths and values; another takes the lines straight from BuildReport and WriteHeader, and
 * the last makes the write fail. The tests that call WriteReport swap in an opener that only
 * records its call, and put the previous one back before they end, since the lambda refers to a
 * local variable.
 */
#include "calculator/DopReport.h"

#include "core/MessageDialog.h"

#include "GnssTestDb.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

using namespace qvx;

namespace {

// A 24-hour plan at 60 s whose epochs carry their index as PDOP, failed
// DOPs (50) every third hour.
void DayPlan(TQVX_MissionPoints& plan, gnss::models::GpsTime begin, gnss::models::GpsTime end) {
    plan.GPSTimeBeg = begin;
    plan.GPSTimeEnd = end;
    // Both ends are included, so a 24-hour span at 600000 ticks a step gives 1441 epochs, the last
    // exactly at the end time.
    for (gnss::models::GpsTime t = begin; t <= end; t += 600000) {
        TMP_Epoch e;
        e.Time = t;
        const int i = static_cast<int>(plan.Epochs.size());
        // Hours count from begin, not from midnight: with 36000000 ticks an hour, hours 0, 3, 6
        // and so on up to 24 fail, while epoch 60 is in hour 1 and passes.
        const bool failed = (t - begin) / 36000000 % 3 == 0;
        // The initialiser runs PDOP, VDOP, HDOP, TDOP, GDOP, the reverse of the report's columns;
        // distinct values expose a swapped column.
        e.Dop = failed ? DopValues{50, 50, 50, 50, 50} : DopValues{1.25 + i * 1e-3, 1.5, 0.75, 0.875, 2.125};
        e.Used = failed ? 3 : 9;
        plan.Epochs.push_back(e);
    }
}

// Returns the lines without their CR LF and reports through bom whether the file starts with FF
// FE.
std::vector<std::string> ReadUtf16(const std::string& path, bool& bom) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    bom = bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE;
    // The rows are ASCII: every second byte is zero.
    std::string text;
    // Decoding starts at byte 2, past the mark. A character with a non-zero high byte becomes '?',
    // so it shows up as a mismatch in the comparisons.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += bytes[i + 1] == 0 ? bytes[i] : '?';
    std::vector<std::string> lines;
    size_t start = 0, crlf;
    while ((crlf = text.find("\r\n", start)) != std::string::npos) {
        lines.push_back(text.substr(start, crlf - start));
        start = crlf + 2;
    }
    // Text after the last CR LF is not returned as a line, so this check is what reveals it.
    EXPECT_EQ(start, text.size()) << "the last line ends with CR LF";
    return lines;
}

TEST(DopReport, WholeHoursOfADayInUtf16) {
    GnssTestDb db;
    TQVX_MissionPoints plan(db.project.get(), false);
    plan.SetCount(1);
    plan.Items(0)->PointName = "TOKY";
    plan.Items(0)->Lat = 35.16;
    plan.Items(0)->Lon = 139.61;
    // GPS time mode: the hours are those of GPS time.
    const gnss::models::GpsTime begin = EncodeGpsTime(2010, 7, 1, 0, 0, 0);
    DayPlan(plan, begin, begin + gnss::models::kTicksPerDay);
    TMP_ReportProject project;
    project.ProjectFolder = db.File("");
    project.ProjectName = "Tokyo";
    project.TimeMode = 2;
    std::string opened;
    auto old = SetReportFileOpener([&](const std::string& p) {
        opened = p;
        return true;
    });
    TMP_ReportManager m(plan, project);
    m.Point = plan.Items(0);
    const std::string path = m.WriteReport();
    SetReportFileOpener(old);
    EXPECT_EQ(opened, path);
    EXPECT_EQ(path, db.File("DOPReport.txt"));

    bool bom = false;
    const auto lines = ReadUtf16(path, bom);
    EXPECT_TRUE(bom);
    size_t header = 0;
    while (header < lines.size() && lines[header].rfind("Time", 0) != 0) ++header;
    ASSERT_LT(header, lines.size());
    EXPECT_EQ(lines[header].substr(10), "  GDOP    TDOP    PDOP    HDOP    VDOP     GPS     GLO    Total ");
    const std::vector<std::string> rows(lines.begin() + static_cast<long>(header) + 1, lines.end());
    // Hours 00:00 to 24:00 inclusive make 25 rows; the last is midnight of the next day and prints
    // as 00:00:00 again.
    ASSERT_EQ(rows.size(), 25u);
    for (const auto& r : rows) EXPECT_EQ(r.size(), 57u) << r;
    EXPECT_EQ(rows[0], "00:00:00   50.000  50.000  50.000  50.000  50.000       3");
    // 01:00 is epoch 60: PDOP 1.25 + 0.060.
    EXPECT_EQ(rows[1], "01:00:00    2.125   0.875   1.310   0.750   1.500       9");
    EXPECT_EQ(rows[24].substr(0, 8), "00:00:00");

    // The file is valid UTF-16LE text for iconv.
    const std::string cmd = "iconv -f UTF-16LE -t UTF-8 " + path + " > " + db.File("utf8.txt");
    // iconv exits with a non-zero status on an invalid sequence.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST(DopReport, HeaderAndPartialHours) {
    TQVX_MissionPoints plan(nullptr, false);
    plan.SetCount(1);
    plan.Items(0)->PointName = "P1";
    const gnss::models::GpsTime begin = EncodeGpsTime(2010, 7, 1, 10, 30, 0);
    DayPlan(plan, begin, begin + 2 * 36000000);
    TMP_ReportProject project;
    project.TimeMode = 2;
    project.CoordKind = 2;
    project.CategoryName = "Projected";
    project.CoordSysName = "UTM zone 54N";
    project.UnitName = "meters";
    TMP_ReportManager m(plan, project);
    m.Point = plan.Items(0);
    const auto lines = m.BuildReport();
    ASSERT_GE(lines.size(), 2u);
    // The plan runs from 10:30 to 12:30, and rows fall on clock hours rather than on whole hours
    // after the start, so 11:00 and 12:00 are the last two.
    EXPECT_EQ(lines[lines.size() - 2].substr(0, 8), "11:00:00");
    EXPECT_EQ(lines.back().substr(0, 8), "12:00:00");
    bool grid = false, coordinates = false;
    for (const auto& l : lines) {
        grid |= l.find("UTM zone 54N") != std::string::npos;
        coordinates |= l.find("Latitude") != std::string::npos;
    }
    EXPECT_TRUE(grid);
    EXPECT_FALSE(coordinates);

    // Local time mode: two empty lines before the begin time.
    m.Project.TimeMode = 4;
    std::vector<std::string> header;
    m.WriteHeader(header);
    // Stops the test before the unsigned subtractions below could wrap on a short header.
    ASSERT_GE(header.size(), 5u);
    EXPECT_TRUE(header[header.size() - 4].empty());
    EXPECT_TRUE(header[header.size() - 5].empty());
}

TEST(DopReport, UnwritableFolderRaisesAndOpensNothing) {
    TQVX_MissionPoints plan(nullptr, false);
    TMP_ReportProject project;
    project.ProjectFolder = "/nonexistent/folder";
    bool opened = false;
    auto old = SetReportFileOpener([&](const std::string&) { return opened = true; });
    TMP_ReportManager m(plan, project);
    // The macro catches the exception, so the opener is restored on the next line whether or not
    // the write throws.
    EXPECT_ANY_THROW(m.WriteReport());
    SetReportFileOpener(old);
    EXPECT_FALSE(opened);
}

}  // namespace
