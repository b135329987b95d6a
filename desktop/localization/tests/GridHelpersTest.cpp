// Captions, header groups, coordinate cells, text tables and cell tints of
// the control-point grids.
#include "CoordSysTestSupport.h"

#include "localization/GridHelpers.h"
#include "localization/LocalizationSession.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qvx {
namespace {

class GridHelpers : public test::CoordSysFixture {};

TEST_F(GridHelpers, AxisCaptionsByKindAndSystem) {
    TQVX_LocalizationSession s;
    struct Case {
        const TQVX_YQVCoordSys* system;
        int kind;
        const char* caption;
    } cases[] = {
        {nullptr, 0, "Empty"},
        {nullptr, 2, "Northing, m"},
        {nullptr, 7, "Local  Height, m"},
        {nullptr, 9, "Sigma Easting, m"},
        {&s.Wgs84Ecef(), 3, "Y, m"},
        {&s.Wgs84Ecef(), 12, "Local Sigma Y, m"},
        {&s.Wgs84Geodetic(), 2, "Latitude,\xC2\xB0"},
        {&s.Wgs84Geodetic(), 5, "Local  Latitude"},  // untrimmed, without unit
        {&s.Wgs84Geodetic(), 19, "Longitude,\""},
        {&s.GridSystem(), 3, "Easting, m"},
        {nullptr, 44, "Base Lon\""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetAxisCaption(c.system, c.kind), c.caption) << c.kind;
}

TEST_F(GridHelpers, ColumnGroupsFollowTheVisibleColumns) {
    const auto cols = LocVisibleColumns(lftGridHeight, false, false, false);
    // Enable, Type, Name, EX, EY, EZ, N, E, U, SX, SY, SZ, V.
    struct Case {
        int position, start;
        const char* caption;
        int span;
    } cases[] = {{0, 0, "", 2},           {3, 3, "Network", 3},   {5, 3, "Network", 3},
                 {6, 6, "Reference_", 3}, {9, 9, "Residuals", 4}, {12, 9, "Residuals", 4}};
    for (const auto& c : cases) {
        const TLocColumnGroup g = GetColumnGroup(cols, c.position);
        EXPECT_EQ(g.Start, c.start) << c.position;
        EXPECT_EQ(g.Caption, c.caption) << c.position;
        EXPECT_EQ(g.Span, c.span) << c.position;
    }
    // With the reference sigmas the reference group grows and the residuals move.
    const auto sig = LocVisibleColumns(lftGridHeight, true, false, false);
    EXPECT_EQ(GetColumnGroup(sig, 8).Span, 6);
    EXPECT_EQ(GetColumnGroup(sig, 12).Caption, "Residuals");
}

TEST_F(GridHelpers, CoordinateCellsAndTextTables) {
    TQVX_LocalizationSession s;
    s.tbNewClick();
    s.Table.Set(0, lcName, std::string("A"));
    std::string text = "kept";
    // Entered in another system and without X: the text stays.
    s.Table.Set(0, lcCoordSys, std::string("<TRANSFORM_LIST/>"));
    EXPECT_EQ(GetCoordFieldText(s.Wgs84Ecef(), s.Table, 0, lcEX, text), 0);
    EXPECT_EQ(text, "kept");
    // A conversion that fails shows "None".
    s.Table.Set(0, lcX, std::nan(""));
    s.Table.Set(0, lcY, 0.0);
    s.Table.Set(0, lcZ, 0.0);
    EXPECT_EQ(GetCoordFieldText(s.Wgs84Ecef(), s.Table, 0, lcEY, text), 2);
    EXPECT_EQ(text, "None");

    TControlPointTable empty;
    const std::vector<int> cols = {lcName, lcN, lcE};
    auto caption = [](int c) { return std::string(LocColumnName(c)); };
    const auto lines = WriteTableText(
        empty, cols, "|", [](int, int) { return std::string(); }, caption, true, true);
    // An empty table still gets its header, captions and rule.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], "Name|N|E");
    EXPECT_EQ(lines[4], "--------");
    TControlPointTable t;
    t.Append();
    t.Set(0, lcName, std::string("Station 12"));
    t.Set(0, lcN, 12.5);
    const auto rows = WriteTableText(
        t, cols, " ", [&](int r, int c) { return t.Text(r, c); }, caption, true, false);
    EXPECT_EQ(rows.back(), "Station 12  12.5  ");
}

TEST(GridTints, BlunderAndAcceptedStates) {
    const uint32_t window = 0xFFFFFF;
    struct Case {
        uint32_t background;
        int state;
        uint32_t tint;
    } cases[] = {{window, 0, 0xFFC8C8},   {window, 1, 0xFFC8C8},   {window, 2, 0xAEF9CF},
                 {0x0000A0, 1, 0xC864A0}, {0xE6E6E6, 2, 0x95E0B6}, {0xF4F7F4, 1, 0xF4BFBD},
                 {0x123456, 2, 0xFFFFFF}, {0xE6E6E6, 3, 0xE6E6E6}, {0xE6E6E6, -1, 0xE6E6E6}};
    for (const auto& c : cases) EXPECT_EQ(CellStateTint(c.background, window, c.state), c.tint) << c.state;
}

}  // namespace
}  // namespace qvx
