// The position formatter: grid, geodetic and Earth-centred lines, rounding
// with carries, cuts on UTF-8 boundaries, and the texts it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cogo_test_util.h"

using namespace cogo_test;

namespace {

// The tests push points through a formatter made by a transformer and compare the resulting text
// with literals. Format() is the shared path: it asks the transformer for a formatter, sets one
// position and returns the text. It returns a std::string because the formatter that owns the text
// is destroyed on return. The last test keeps its formatter across several positions, so a refused
// one can be seen to wipe the text of an accepted one.
std::string Format(cogo::IGridTransformer* t, cogo::IPosition* p, const char* id = "", bool height = true, bool name = false,
                   bool high = true, int max = 60, bool space = false, double scale = 1, const char* unit = "m") {
    Formatter f(t->position_formatter(id, height, name, high, max, space, scale, unit));
    EXPECT_TRUE(f->set(p));
    return f->position();
}

TEST(Formatter, GridLines) {
    auto t = Make(kUtm32);
    Point p(t->create_point(1000.5, 2000.25, 10, ""));
    const std::string line = Format(t.get(), p.get());
    EXPECT_EQ(line, "    1000.5000m     2000.2500m  10.0000m");
    // 14 bytes for the northing, 15 for the easting with its separator and 10 for the height.
    EXPECT_EQ(line.size(), 39u);
    struct Case {
        bool height, name, high, space;
        int max;
        double scale;
        const char* unit;
        const char* expected;
    };
    // The scale multiplies the height as well: 10 m gives 32.8084. The unit is copied as plain
    // text, so its %s must come out unchanged. A limit of 14 keeps exactly the first coordinate
    // with its unit.
    const Case cases[] = {
        {false, false, false, false, 60, 1, "m", "     1000.50m      2000.25m"},
        {true, true, true, true, 80, 1, "m", "    1000.5000 m     2000.2500 m  10.0000 m  WGS 84 / UTM zone 32N"},
        {true, false, true, false, 60, 3.280839895013123, "ft%s", "    3282.4803ft%s     6562.5000ft%s  32.8084ft%s"},
        {true, false, true, false, 0, 1, "m", ""},
        {true, false, true, false, 14, 1, "m", "    1000.5000m"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(t.get(), p.get(), "", c.height, c.name, c.high, c.max, c.space, c.scale, c.unit), c.expected);
}

TEST(Formatter, GeodeticLines) {
    auto t = Make();
    struct Case {
        double lat, lon;
        bool high;
        int max;
        const char* expected;
    };
    // 45.4999999 lies 0.00036 seconds below 45.5, so two decimals round 59.99964 up to 60 and the
    // minutes become 30. With five decimals the same offset from zero stays visible, and the sign
    // survives only as the letter S.
    const Case cases[] = {
        {45.5, 7.25, true, 60, "45\u00B030\u203200.00000\u2033N 007\u00B015\u203200.00000\u2033E 100.0000m"},
        {-45.5, -7.25, true, 60, "45\u00B030\u203200.00000\u2033S 007\u00B015\u203200.00000\u2033W 100.0000m"},
        {45.5, 7.25, false, 60, "45\u00B030\u203200.00\u2033N 007\u00B015\u203200.00\u2033E  100.00m"},
        // Rounding carries seconds into minutes and minutes into degrees.
        {45.4999999, 7.9999999999, false, 60, "45\u00B030\u203200.00\u2033N 008\u00B000\u203200.00\u2033E  100.00m"},
        {-0.0000001, 179.999999999, true, 60, "00\u00B000\u203200.00036\u2033S 180\u00B000\u203200.00000\u2033E 100.0000m"},
        // Cut to 5 bytes: never inside the two bytes of the degree sign.
        {45.5, 7.25, true, 3, "45"},
        {45.5, 7.25, true, 4, "45\u00B0"},
        // A longitude outside -180..180 gives an empty angle.
        {45.5, 200, true, 60, "45\u00B030\u203200.00000\u2033N  100.0000m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lat << " " << c.lon);
        Point p(t->create_point(c.lat, c.lon, 100, ""));
        EXPECT_EQ(Format(t.get(), p.get(), "", true, false, c.high, c.max), c.expected);
    }
}

TEST(Formatter, EarthCentredAndOtherSystems) {
    auto t = Make();
    // `cct -d 4 +proj=cart +ellps=WGS84` of 45E 45N 0 m.
    Point p(t->create_point(45, 45, 0, ""));
    // The identifier makes the formatter convert the geodetic point first. Z is printed although
    // the height flag is false.
    EXPECT_EQ(Format(t.get(), p.get(), kWgs84Cartesian, false), " 3194419.1451m  3194419.1451m  4487348.4089m");
    Formatter f(t->position_formatter(kWgs84Cartesian, true, false, true, 60, false, 1, "m"));
    ASSERT_TRUE(f->set(p.get()));
    EXPECT_STREQ(f->epoch(), p->ref_time());

    // Null, non-finite and unconvertible positions leave both texts empty.
    Point nan(t->create_point(std::nan(""), 0, 0, ""));
    Point stray(t->create_point(1, 2, 3, "66666666-2222-3333-4444-555555555555"));
    // The cast gives the braced list a single element type; a bare nullptr would not deduce
    // together with the pointers.
    for (cogo::IPosition* q : {static_cast<cogo::IPosition*>(nullptr), nan.get(), stray.get()}) {
        EXPECT_FALSE(f->set(q));
        EXPECT_STREQ(f->position(), "");
        EXPECT_STREQ(f->epoch(), "");
    }
}

}  // namespace
