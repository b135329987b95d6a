#include "core/SortTypes.h"

#include <gtest/gtest.h>

using namespace qvx;

namespace {

TEST(SortTypes, BuildsReplacesAndRemovesATablesKeys) {
    TSortTypes s;
    s.SetSort("Epochs", {{"A", false}, {"(none)", false}, {"C", true}});
    EXPECT_EQ(s.GetSort("Epochs"), "[A], [C] DESC");
    EXPECT_EQ(s.GetSort("epochs"), "[A], [C] DESC");
    s.SetSort("Sites", {{"SiteName", false}});
    EXPECT_EQ(s.Text(), "Epochs=[A], [C] DESC\r\nSites=[SiteName]\r\n");
    s.SetSort("Epochs", {{"(none)", false}, {"(none)", true}, {"(none)", false}});
    EXPECT_EQ(s.GetSort("Epochs"), "");
    EXPECT_EQ(s.Text(), "Sites=[SiteName]\r\n");
    EXPECT_EQ(s.GetSort("Stops"), "");
}

TEST(SortTypes, TextRoundTrips) {
    TSortTypes s;
    s.SetText("Epochs=[GPSTime] DESC\r\nbroken line\r\nRecordset=[Name], [RecID]\n");
    EXPECT_EQ(s.GetSort("Epochs"), "[GPSTime] DESC");
    EXPECT_EQ(s.GetSort("Recordset"), "[Name], [RecID]");
    EXPECT_EQ(s.Text(), "Epochs=[GPSTime] DESC\r\nRecordset=[Name], [RecID]\r\n");
}

}  // namespace
