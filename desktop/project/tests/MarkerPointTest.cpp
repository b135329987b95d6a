/*
 * Checks how a marker point is read from MapInfo TAB control point lines and OziExplorer point
 * lines, written back as an Ozi line, and assigned to another marker. Three small coordinate
 * systems stand in for real projections: the parsers take one as an argument and use it to turn
 * the coordinates in the line into latitude and longitude. The parsing and writing tests run
 * tables of cases with a fresh marker for each row, so no value left by one line can satisfy the
 * next. Bad input is told apart by outcome: some lines give false, others raise.
 */
#include "project/MarkerPoint.h"

#include "core/Exceptions.h"
#include "utils/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qvx {
namespace {

// Geographic degrees as they stand; a grid double that shifts by a fixed
// offset so that the grid fields are seen to be used.
class DegreesSystem : public TQVX_MarkerCoordSys {
public:
    void ToWgs84(double first, double second, double& lat, double& lon, double& h) const override {
        lat = first, lon = second, h = 0;
    }
    void FromWgs84(double lat, double lon, double& first, double& second) const override { first = lat, second = lon; }
    bool IsGeodetic() const override { return true; }
};
// Works by scale: a northing of 6180000 becomes latitude 61.8. The constant height of 1.5 can only
// come from here, so finding it in a marker shows that the conversion ran.
class GridSystem : public TQVX_MarkerCoordSys {
public:
    void ToWgs84(double north, double east, double& lat, double& lon, double& h) const override {
        lat = north / 100000.0, lon = east / 100000.0, h = 1.5;
    }
    void FromWgs84(double lat, double lon, double& first, double& second) const override {
        first = lat * 100000.0, second = lon * 100000.0;
    }
    bool IsGeodetic() const override { return false; }
};
// Only the latitude is NaN while longitude and height stay finite, so a parser that checked the
// longitude alone would not notice the failed conversion.
class NowhereSystem : public TQVX_MarkerCoordSys {
public:
    void ToWgs84(double, double, double& lat, double& lon, double& h) const override {
        lat = std::numeric_limits<double>::quiet_NaN(), lon = 0, h = 0;
    }
    void FromWgs84(double, double, double& first, double& second) const override { first = second = std::nan(""); }
    bool IsGeodetic() const override { return true; }
};

// The parser has to swap the pair: "(37.5,55.75)" reaches the system as first 55.75, second 37.5,
// which DegreesSystem passes on as latitude and longitude.
TEST(MarkerPoint, TabControlPointLines) {
    const DegreesSystem deg;
    struct Case {
        const char* line;
        bool ok;
        double lat, lon;
        int column, row;
        const char* label;
    } cases[] = {
        // As MapInfo writes them (second coordinate, the longitude, first).
        {"  (37.5,55.75) (0,0) Label \"Point 1\",", true, 55.75, 37.5, 0, 0, "Point 1"},
        {"  (37.625,55.5) (1023,767) Label \"Point 3\"", true, 55.5, 37.625, 1023, 767, "Point 3"},
        {"(-0.5,51.25) (12,34) Label \"corner\"", true, 51.25, -0.5, 12, 34, "corner"},
        // Under eight parts: no point, no error.
        {"  (37.5,55.75) (0,0)", false, 0, 0, 0, 0, ""},
        {"  (37.5,55.75) (0,0) Label \"", false, 0, 0, 0, 0, ""},
        {"", false, 0, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TQVX_MarkerPoint m(0, true);
        // A mismatch here ends the whole test, since the fields below mean nothing when the
        // outcome is wrong.
        ASSERT_EQ(m.ParseTabPoint(c.line, deg), c.ok);
        if (!c.ok) continue;
        EXPECT_DOUBLE_EQ(m.Latitude, c.lat);
        EXPECT_DOUBLE_EQ(m.Longitude, c.lon);
        EXPECT_EQ(m.Column, c.column);
        EXPECT_EQ(m.Row, c.row);
        EXPECT_EQ(m.Label, c.label);
        EXPECT_EQ(m.GetName(), c.label);
    }
}

// A line with all its parts raises when a number is unreadable or the converted position is not
// finite, unlike a short line, which just returns false.
TEST(MarkerPoint, TabLinesThatDoNotConvertRaise) {
    TQVX_MarkerPoint m(0, true);
    EXPECT_THROW(m.ParseTabPoint("  (37.5,55.75) (0,0) Label \"P\"", NowhereSystem()), ExceptionWide);
    EXPECT_THROW(m.ParseTabPoint("  (37.5,55.75) (x,0) Label \"P\"", DegreesSystem()), std::exception);
    EXPECT_THROW(m.ParseTabPoint("  (abc,55.75) (1,0) Label \"P\"", DegreesSystem()), std::exception);
}

std::vector<std::string> Split(const std::string& line) { return text::Split(line, ","); }

TEST(MarkerPoint, OziPointLines) {
    const GridSystem grid;
    struct Case {
        const char* line;
        bool ok;
        // Expected system coordinates, latitude or northing first. Minutes are divided by 60 and S
        // or W negates the sum: 33, 52.5 S gives -(33 + 0.875) = -33.875.
        double first, second;
        int column, row;
    } cases[] = {
        // Degrees and minutes; the grid values beside them are not used.
        {"Point01,xy,  100,  200,in, deg,   55, 45.0000,N,   37, 30.0000,E, grid,   ,  411000,  6180000,N", true, 55.75, 37.5,
         100, 200},
        {"Point02,xy,    0,    0,in, deg,   33, 52.5000,S,   70, 39.0000,W, grid,   ,  ,  ,N", true, -33.875, -70.65, 0, 0},
        // Empty degree fields: the grid values (easting then northing).
        {"Point03,xy,   10,   20,in, deg,    ,        , ,    ,        , , grid, 37,  411000.5,  6180000,N", true, 6180000,
         411000.5, 10, 20},
        // Not a point, a pixel that is no number, an empty point line.
        {"MMPNUM,4", false, 0, 0, 0, 0},
        {"Point04,xy,  1.5,  200,in, deg,   55, 45.0000,N,   37, 30.0000,E, grid", false, 0, 0, 0, 0},
        {"Point05,xy,     ,     ,in, deg,    ,        , ,    ,        , , grid,   ,           ,           ,", false, 0, 0, 0, 0},
        {"Point06,xy,  1,  2,in, deg,   5x, 45.0000,N,   37, 30.0000,E", false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TQVX_MarkerPoint m(0, true);
        ASSERT_EQ(m.ParseOziPoint(Split(c.line), grid), c.ok);
        if (!c.ok) continue;
        EXPECT_NEAR(m.SystemCoord1, c.first, 1e-9);
        EXPECT_NEAR(m.SystemCoord2, c.second, 1e-9);
        // Degree fields pass through the given system too, so with this grid 55.75 ends up as
        // latitude 0.0005575.
        EXPECT_NEAR(m.Latitude, c.first / 100000.0, 1e-12);
        EXPECT_EQ(m.Height, 1.5);
        EXPECT_EQ(m.Column, c.column);
        EXPECT_EQ(m.Row, c.row);
    }
    TQVX_MarkerPoint m(0, true);
    EXPECT_FALSE(m.ParseOziPoint({}, grid));
    // The NaN latitude that makes ParseTabPoint raise gives a plain false here.
    EXPECT_FALSE(m.ParseOziPoint(Split("Point01,xy,1,2,in, deg,55,45,N,37,30,E"), NowhereSystem()));
}

// Columns are padded to fixed widths, so the comparison is exact to the space. The sign moves into
// the letter: -70.65 is written as 70, 39.0000,W, because 0.65 * 60 = 39.
TEST(MarkerPoint, OziPointLineWritten) {
    struct Case {
        int index, column, row;
        double lat, lon;
        const char* line;
    } cases[] = {
        {1, 100, 200, 55.75, 37.5,
         "Point01,xy,  100,  200,in, deg,   55, 45.0000,N,   37, 30.0000,E, grid,   ,           ,           ,N"},
        {12, 0, 7, -33.875, -70.65,
         "Point12,xy,    0,    7,in, deg,   33, 52.5000,S,   70, 39.0000,W, grid,   ,           ,           ,N"},
        // Exactly 0 is written south and west.
        {3, 1, 1, 0.0, 0.0,
         "Point03,xy,    1,    1,in, deg,    0,  0.0000,S,    0,  0.0000,W, grid,   ,           ,           ,N"},
    };
    for (const auto& c : cases) {
        TQVX_MarkerPoint m(0, true);
        m.Column = c.column, m.Row = c.row, m.Latitude = c.lat, m.Longitude = c.lon;
        EXPECT_EQ(m.FormatOziPoint(c.index), c.line);
        // What is written reads back.
        TQVX_MarkerPoint back(0, true);
        // DegreesSystem hands the degrees back unchanged, which leaves only rounding. Four
        // decimals of a minute are off by at most 0.00005 / 60, about 8.3e-7 degrees, just inside
        // the 1e-6 allowed.
        ASSERT_TRUE(back.ParseOziPoint(Split(m.FormatOziPoint(c.index)), DegreesSystem()));
        EXPECT_NEAR(back.Latitude, c.lat, 1e-6);
        EXPECT_NEAR(back.Longitude, c.lon, 1e-6);
    }
}

// The two markers start with different kind and ownership, so the checks can tell what Assign
// copies (the kind) from what the target keeps (ownership, label, ID and height).
TEST(MarkerPoint, AssignCopiesThePositionNotTheIdentity) {
    TQVX_MarkerPoint a(3, true), b(0, false);
    a.Column = 5, a.Row = 6, a.Latitude = 1, a.Longitude = 2, a.Error = 0.5, a.Label = " A ", a.ID = 9, a.Height = 4;
    b.Assign(a);
    EXPECT_EQ(b.Column, 5);
    EXPECT_EQ(b.Latitude, 1);
    EXPECT_EQ(b.Error, 0.5);
    EXPECT_EQ(b.Kind, 3);
    EXPECT_EQ(b.Label, "");
    EXPECT_EQ(b.ID, 0);
    EXPECT_FALSE(b.Owned);
    EXPECT_EQ(b.Height, 0);
    // The name is the label without its surrounding spaces.
    EXPECT_EQ(a.GetName(), "A");
}

}  // namespace
}  // namespace qvx
