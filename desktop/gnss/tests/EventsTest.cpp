/*
 * Takes free events from text to the database and back, and antenna heights between text and
 * number. One event object parses and writes, and a second reads the row, so the compared values
 * come from the FreeEvents table. The height tests share one slant flag, so each call starts from
 * what the last one left.
 */
#include "gnss/EventFiles.h"

#include "core/Exceptions.h"
#include "core/Format.h"

#include "GnssTestDb.h"

#include <gtest/gtest.h>

using namespace qvx;

TEST(FreeEvents, ParseFormatAndRows) {
    GnssTestDb db;
    TQVX_FreeEvent e(db.project.get(), db.param.get());
    struct Case {
        const char* text;
        int kind;
        const char* name;
        const char* param;
    } cases[] = {{"_ANT=ABC123", 1, "_ANT", "ABC123"},
                 {"_ant=x", 0, "_ant", "x"},
                 {"no equals", 0, "_HHH", "no equals"},
                 {"_RMS=1=2", 15, "_RMS", "1=2"}};
    for (const auto& c : cases) {
        // The first '=' splits the text, so "_RMS=1=2" gives "1=2"; text without '=' goes whole
        // into Param under "_HHH".
        e.ParseText(c.text);
        EXPECT_EQ(e.Kind, c.kind) << c.text;
        EXPECT_EQ(e.EventName, c.name);
        EXPECT_EQ(e.Param, c.param);
    }
    e.SetFreeEvent(12, std::string(300, 'p'), 42 * gnss::models::kTicksPerSecond);
    EXPECT_EQ(e.EventName, "_XA");
    EXPECT_EQ(e.Param.size(), 255u);
    e.FileID = 3;
    e.Write();
    EXPECT_GT(e.EventID, 0);
    TQVX_FreeEvent r(db.project.get(), db.param.get());
    r.SetRecordset(db.project->OpenRecordset("SELECT * FROM FreeEvents"), true);
    // ReadNext returns false after reading a row and true at the end, where Time becomes
    // INT64_MAX.
    ASSERT_FALSE(r.ReadNext());
    EXPECT_EQ(r.FormatFreeEvent(), "_XA=" + std::string(255, 'p'));
    EXPECT_EQ(r.Time, 42 * gnss::models::kTicksPerSecond);
    EXPECT_TRUE(r.ReadNext());
    EXPECT_EQ(r.Time, INT64_MAX);
}

TEST(AntennaHeightText, ParseAndFormat) {
    bool slant = false;
    EXPECT_EQ(ParseAntennaHeightText("1.500s", slant), 1.5);
    EXPECT_TRUE(slant);
    EXPECT_EQ(ParseAntennaHeightText("1.500", slant), 1.5);
    EXPECT_TRUE(slant);  // left as it was
    EXPECT_EQ(ParseAntennaHeightText("2.25V", slant), 2.25);
    EXPECT_FALSE(slant);
    EXPECT_THROW(ParseAntennaHeightText("abc", slant), EConvertError);
    EXPECT_EQ(FormatAntennaHeight(true, 1.234), "1.234S");
    EXPECT_EQ(FormatAntennaHeight(false, 1.5), "1.500V");
}
