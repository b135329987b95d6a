// Positions and descriptions as values: identifiers read by Boost's parser,
// ISO times read by position, epochs as decimal years, copies, and delete of
// an interface pointer handing the object back to the library.
#include <gtest/gtest.h>

#include <cmath>

#include "cogo_test_util.h"

using namespace cogo_test;

namespace {

TEST(Interfaces, IdentifierTexts) {
    auto t = Make();
    Info info(t->coordinate_system_info("", ""));
    struct Case {
        const char *given, *stored;
    };
    const Case cases[] = {
        {"{9C61CD09-7B40-0E4E-B02E-195FC33C803D}", "9c61cd09-7b40-0e4e-b02e-195fc33c803d"},
        {"9c61cd097b400e4eb02e195fc33c803d", "9c61cd09-7b40-0e4e-b02e-195fc33c803d"},
        {"xyz", kNil},
        {"", kNil},
        {nullptr, kNil},
        {"9c61cd09-7b40-0e4e-b02e-195fc33c803", kNil},  // one digit short
    };
    for (const auto& c : cases) {
        info->set_id(c.given);
        EXPECT_STREQ(info->id(), c.stored) << (c.given ? c.given : "(null)");
    }
    info->set_name(nullptr);
    EXPECT_STREQ(info->name(), "");
}

TEST(Interfaces, IsoTimesAndEpochs) {
    auto t = Make();
    Point p(t->create_point(1, 2, 3, ""));
    struct Case {
        const char *given, *stored;
    };
    const Case cases[] = {
        {"2020-07-01", "2020-07-01T00:00:00.000"},
        {"2020-07-01T13:45:30.250Z", "2020-07-01T13:45:30.250"},
        {"2020-07-01 13:45", "2020-07-01T13:45:00.000"},
        {"2020", "2020-00-00T00:00:00.000"},
        {"abc", "0000-00-00T00:00:00.000"},
        {"", "0000-00-00T00:00:00.000"},
        {nullptr, "0000-00-00T00:00:00.000"},
        {"2020-07-01T99:99:99", "2020-07-01T99:99:99.000"},  // fields are not checked
    };
    for (const auto& c : cases) {
        p->set_ref_time(c.given);
        EXPECT_STREQ(p->ref_time(), c.stored) << (c.given ? c.given : "(null)");
        p->set_acq_time(c.given);
        EXPECT_STREQ(p->acq_time(), c.stored);
    }
    // The epoch of the built-in systems: exact decimal years, and 0 (the middle
    // of this year) for texts outside 1901 to 2200.
    struct EpochCase {
        const char *epoch, *expected;
    };
    const EpochCase epochs[] = {{"2021-01-01", "2021-01-01T00:00:00.000"},
                                {"2010-01-01", "2010-01-01T00:00:00.000"},
                                {"2020-07-02T12:00:00", "2020-07-02T12:00:00.000"},
                                {"2024-12-31T23:59:59.999", "2024-12-31T23:59:59.999"}};
    for (const auto& c : epochs) {
        auto w = Make("", "", c.epoch);
        Info info(w->coordinate_system_info(kWgs84Geodetic, ""));
        // One millisecond either way is the decimal-year round trip.
        const std::string got = info->epoch();
        EXPECT_EQ(got.substr(0, 19), std::string(c.expected).substr(0, 19)) << c.epoch;
    }
    auto old = Make("", "", "1900-06-01");
    auto none = Make("", "", "");
    Info a(old->coordinate_system_info(kWgs84Geodetic, "")), b(none->coordinate_system_info(kWgs84Geodetic, ""));
    EXPECT_STREQ(a->epoch(), b->epoch());
}

TEST(Interfaces, PositionsAreValues) {
    auto t = Make();
    Point p(t->create_point(47.5, 11.5, 600, ""));
    EXPECT_EQ(p->x(), 47.5);
    EXPECT_EQ(p->north(), 47.5);
    EXPECT_EQ(p->latitude(), 47.5);
    EXPECT_EQ(p->y(), 11.5);
    EXPECT_EQ(p->east(), 11.5);
    EXPECT_EQ(p->longitude(), 11.5);
    EXPECT_EQ(p->z(), 600);
    EXPECT_EQ(p->up(), 600);
    EXPECT_EQ(p->altitude(), 600);
    double only = 0;
    EXPECT_TRUE(p->position(nullptr, &only, nullptr));
    EXPECT_EQ(only, 11.5);
    Point copy(p->clone());
    p->set_position(1, std::nan(""), 3);
    double a = 0, b = 0, c = 0;
    EXPECT_FALSE(p->position(&a, &b, &c));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(copy->x(), 47.5);
    EXPECT_STREQ(copy->ref_time(), p->ref_time());
    EXPECT_STREQ(copy->acq_time(), p->acq_time());

    // delete of an interface pointer destroys the object inside the library
    // (a destroying delete: no destructor of the interface runs).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
    cogo::IPosition* raw = t->create_point(1, 2, 3, "");
    delete raw;
    cogo::IPosition* none = nullptr;
    delete none;
#pragma GCC diagnostic pop
}

TEST(Interfaces, PrimeMeridianInDegrees) {
    auto t = Make();
    // A geodetic system on a meridian a quarter turn east of Greenwich (radians in the script).
    const std::string definition = R"(<TRANSFORM_LIST TARGET_COORDINATE_SYSTEM_ID="CSG_Q" TARGET_COORDINATE_SYSTEM_NAME="Q">
	<TRANSFORM NAME="q" selected="true">
		<MDL_HTDP PAR_EPOCH_SOURCE="0" PAR_EPOCH_TARGET="0" PAR_FLATTENING_SOURCE="0.00335281066474748" PAR_FLATTENING_TARGET="0.00335281066474748" PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_SOURCE="0" PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET="1.5707963267948966" PAR_REFERENCE_FRAME_SOURCE="15" PAR_REFERENCE_FRAME_TARGET="15" PAR_SEMI_MAJOR_AXIS_SOURCE="6378137" PAR_SEMI_MAJOR_AXIS_TARGET="6378137" forward="true" />
	</TRANSFORM>
</TRANSFORM_LIST>)";
    Info info(t->coordinate_system_info("77777777-2222-3333-4444-555555555555", definition.c_str()));
    if (info->sys_type() == 0) GTEST_SKIP() << "the coordinate library does not build this definition";
    EXPECT_NEAR(info->prime_meridian(), 90, 1e-12);
    EXPECT_EQ(info->sys_type(), 2);
}

}  // namespace
