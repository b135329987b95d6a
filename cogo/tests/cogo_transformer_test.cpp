// The transformer: identifier slots and epochs of a new transformer, the
// descriptions it hands out, grid factors and convergence against
// GeographicLib's TransverseMercatorProj, conversions against PROJ's cs2cs and
// cct, radii of curvature, failures, and transformers on many threads.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <thread>
#include <vector>

#include "cogo_test_util.h"

using namespace cogo_test;

namespace {

// Follows a transformer from construction through conversions to use on several threads, checking
// it against closed formulas and tables of externally computed numbers. A test builds a
// transformer from a definition, finds systems by slot number or identifier, and hands it points
// that convert() rewrites in place. Points carry a reference time, so tests that want geometry
// alone first copy the WGS 84 system's epoch onto the point. The ellipsoid constants here feed the
// expected radii and elevation factors.
constexpr double kDeg = 3.14159265358979323846 / 180;
// The same literals that the first test expects, by exact comparison, from the built-in systems.
constexpr double kA = 6378137.0, kF = 0.00335281066474748;

// The square root of the product of the meridian and prime vertical radii, which reduces to this
// form because the root of 1 - e2 is 1 - f. At the equator the sine is 0 and the result is the
// semi-minor axis, about 6356752.314 m.
double GaussianRadius(double latDeg) {
    const double e2 = kF * (2 - kF), s = std::sin(latDeg * kDeg);
    return (1 - kF) * kA / (1 - e2 * s * s);
}

// Tells a real identifier from an empty slot: the nil identifier has the right shape but is
// refused at the end.
bool IsUuidText(const std::string& s) {
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        // One comparison catches both a hyphen in the wrong place and a missing one.
        if (hyphen != (s[i] == '-')) return false;
        // The cast is needed because isxdigit is undefined for negative char values.
        if (!hyphen && !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return s != kNil;
}

// Without a definition the current system is the built-in geodetic one, so slots 0, 2 and 4 agree.
TEST(Transformer, EmptyDefinitionSelectsWgs84) {
    auto t = Make();
    ASSERT_TRUE(t);
    EXPECT_STREQ(t->id(0), kWgs84Geodetic);
    EXPECT_STREQ(t->id(2), kWgs84Geodetic);
    EXPECT_STREQ(t->id(4), kWgs84Geodetic);
    EXPECT_STREQ(t->id(5), kWgs84Cartesian);
    // No grid exists yet. Slot 1 stays nil until scale factors are asked for, as the local grid
    // test shows.
    EXPECT_STREQ(t->id(1), kNil);
    // Slot numbers outside the range, above or below, answer like slot 0.
    EXPECT_STREQ(t->id(7), t->id(0));
    EXPECT_STREQ(t->id(-1), t->id(0));
    // Slot 3 holds a Cartesian system with an identifier of its own, distinct from the built-in
    // one in slot 5, and its csid is built from that identifier.
    const std::string ecef = t->id(3);
    EXPECT_TRUE(IsUuidText(ecef)) << ecef;
    EXPECT_NE(ecef, kWgs84Cartesian);
    Info cartesian(t->coordinate_system_info(ecef.c_str(), ""));
    EXPECT_EQ(std::string(cartesian->csid()), "CSE_" + ecef);
    EXPECT_EQ(cartesian->sys_type(), 1);
    EXPECT_TRUE(cartesian->defined());

    // The built-in systems carry the middle of the current year.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char expected[32];
    // In a year of 365 days, 181 days end with June, and 1.5 more reach noon on 2 July, which is
    // 182.5 or half the year.
    std::snprintf(expected, sizeof expected, "%04d-07-02T12:00:00.000", utc.tm_year + 1900);
    for (const char* id : {kWgs84Geodetic, kWgs84Cartesian}) {
        // A null definition works as a plain lookup, like the empty text used elsewhere.
        Info info(t->coordinate_system_info(id, nullptr));
        EXPECT_STREQ(info->epoch(), expected) << id;
        EXPECT_TRUE(info->defined());
        EXPECT_FALSE(info->localizable());
        EXPECT_EQ(info->semi_major_axis(), 6378137.0);
        EXPECT_EQ(info->flattening(), 0.00335281066474748);
    }
    // An empty identifier stands for the current system.
    Info geodetic(t->coordinate_system_info("", ""));
    EXPECT_STREQ(geodetic->id(), kWgs84Geodetic);
    EXPECT_STREQ(geodetic->name(), "WGS84(ITRF2008)");
    EXPECT_STREQ(geodetic->csid(), "CSG_WGS_84");
    EXPECT_EQ(geodetic->sys_type(), 2);
}

// With no identifier given, the definition gets a generated one, and the geodetic and Cartesian
// systems belonging to it get theirs. The system types seen here are 3 for the grid, 2 for
// geodetic and 1 for Cartesian.
TEST(Transformer, DefinitionUnderNewIdWithEpoch) {
    auto t = Make(kUtm32, "", "2010-01-01");
    const std::string current = t->id(0);
    EXPECT_TRUE(IsUuidText(current));
    for (int slot : {1, 2, 3}) EXPECT_TRUE(IsUuidText(t->id(slot))) << slot;
    // The current system is itself a grid, so the grid slot repeats it.
    EXPECT_STREQ(t->id(1), current.c_str());
    Info wgs(t->coordinate_system_info(kWgs84Geodetic, ""));
    // The epoch passed at creation also dates the built-in systems.
    EXPECT_STREQ(wgs->epoch(), "2010-01-01T00:00:00.000");
    Info utm(t->coordinate_system_info(current.c_str(), ""));
    EXPECT_EQ(utm->sys_type(), 3);
    EXPECT_STREQ(utm->name(), "WGS 84 / UTM zone 32N");
    EXPECT_STREQ(utm->csid(), "CSP_WGS_84");
    EXPECT_STREQ(utm->cszn(), "ZNA_UTM_ZONE_32N");
    EXPECT_TRUE(utm->defined());
    EXPECT_FALSE(utm->localizable());
    // Neighbouring doubles of this size are about 4.3e-19 apart, so the tolerance allows a
    // difference of two steps.
    EXPECT_NEAR(utm->flattening(), 0.0033528106647474805, 1e-18);
    EXPECT_EQ(utm->time_affinity(), 0);
    Info geodetic(t->coordinate_system_info(t->id(2), ""));
    EXPECT_EQ(geodetic->sys_type(), 2);
    EXPECT_EQ(std::string(geodetic->csid()), std::string("CSG_") + t->id(2));
    Info cartesian(t->coordinate_system_info(t->id(3), ""));
    EXPECT_EQ(cartesian->sys_type(), 1);

    // A given id is kept; braces and capitals are read.
    auto named = Make(kUtm32, "{9C61CD09-7B40-0E4E-B02E-195FC33C8000}");
    EXPECT_STREQ(named->id(0), "9c61cd09-7b40-0e4e-b02e-195fc33c8000");
}

// A lookup that carries a definition registers it under the identifier, and later lookups with
// empty text find it there.
TEST(Transformer, DescriptionsRegisteredAndUnknown) {
    auto t = Make();
    const char* id = "11111111-2222-3333-4444-555555555555";
    Info built(t->coordinate_system_info(id, kUtm32.c_str()));
    EXPECT_STREQ(built->id(), id);
    EXPECT_EQ(built->sys_type(), 3);
    Info again(t->coordinate_system_info(id, ""));
    EXPECT_STREQ(again->name(), "WGS 84 / UTM zone 32N");
    // Copies are the caller's own.
    again->set_name("changed");
    Info third(t->coordinate_system_info(id, ""));
    EXPECT_STREQ(third->name(), "WGS 84 / UTM zone 32N");

    struct Case {
        const char *id, *definition;
    };
    // The last row reuses the registered identifier, so it also tests that a failed parse does not
    // replace a good system.
    const Case unknown[] = {{"22222222-2222-3333-4444-555555555555", ""},  // unknown key
                            {"", kUtm32.c_str()},                          // definition without an id
                            {"not a uuid", kUtm32.c_str()},
                            {id, "<TRANSFORM_LIST"}};  // unparsable text
    for (const auto& c : unknown) {
        Info info(t->coordinate_system_info(c.id, c.definition));
        // A failed lookup still returns an object, filled with defaults that include the WGS 84
        // axis. Callers must therefore look at id(), sys_type() or defined() and not test for null
        // or a zero axis.
        ASSERT_TRUE(info);
        EXPECT_STREQ(info->id(), kNil) << c.id;
        EXPECT_EQ(info->sys_type(), 0);
        EXPECT_STREQ(info->name(), "");
        EXPECT_FALSE(info->defined());
        EXPECT_EQ(info->semi_major_axis(), 6378137.0);
    }
    // The rejected text left the registered system as it was.
    Info kept(t->coordinate_system_info(id, ""));
    EXPECT_STREQ(kept->name(), "WGS 84 / UTM zone 32N");
}

// The text is not well-formed, so no system is created and the slots read nil. The transformer
// itself remains usable.
TEST(Transformer, RejectedDefinitionHasNoSystem) {
    auto t = Make("<TRANSFORM_LIST><TRANSFORM selected=\"true\">");
    Info current(t->coordinate_system_info("", ""));
    EXPECT_STREQ(current->id(), kNil);
    EXPECT_EQ(current->sys_type(), 0);
    for (int slot : {1, 2, 3}) EXPECT_STREQ(t->id(slot), kNil);
    Point w(t->create_point(47.5, 11.5, 0, kWgs84Geodetic));
    // The target is the current system, which does not exist here; a failed conversion must leave
    // the coordinates untouched.
    EXPECT_FALSE(t->convert(w.get(), ""));
    EXPECT_EQ(w->x(), 47.5);
}

// Unlike the rejected text, this definition parses and yields a system, but one whose transform
// cannot be built. It is reported as not defined yet localizable.
TEST(Transformer, UndefinedSystemGivesFactorsOfOne) {
    auto t = Make(kUndefined);
    Info current(t->coordinate_system_info("", ""));
    EXPECT_FALSE(current->defined());
    EXPECT_TRUE(current->localizable());
    Point p(t->create_point(5263759.1, 688278.4, 0, ""));
    // The factors start at 0 and the convergence at an odd value, so the checks can tell written
    // outputs from skipped ones.
    double c = 0, e = 0, g = 0, gamma = 12345;
    EXPECT_EQ(t->scale_factors_and_convergence(p.get(), &c, &e, &g, &gamma), 1);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(e, 1);
    EXPECT_EQ(g, 1);
    EXPECT_EQ(gamma, 12345);  // not written
    Point w(t->create_point(47.5, 11.5, 0, kWgs84Geodetic));
    EXPECT_FALSE(t->convert(w.get(), ""));
    EXPECT_EQ(w->x(), 47.5);
    // (2a + b) / 3 when no geodetic system is reached.
    EXPECT_NEAR(t->mean_radius_of_curvature(p.get()), (2 * kA + kA * (1 - kF)) / 3, 1e-6);
    // The fallback radius is about 6371008.77 m and does not depend on the azimuth.
    EXPECT_NEAR(t->radius_of_curvature(p.get(), 0.3), (2 * kA + kA * (1 - kF)) / 3, 1e-6);
    // Null is accepted for the position and for each output.
    EXPECT_EQ(t->scale_factors_and_convergence(nullptr, nullptr, nullptr, nullptr, nullptr), 1);
}

// `TransverseMercatorProj -k 0.9996 -l 9 -p 12` (GeographicLib 2.1): northing
// y, easting x + 500000, convergence gamma (degrees) and scale k at (lat, lon).
struct TmCase {
    double lat, lon, north, east, gamma, k;
};
const TmCase kTm[] = {
    {0.5, 9.0, 55265.0371426491, 500000.0000000000, 0.0000000000000000, 0.9996000000000000},
    {10, 6.5, 1106451.2782543448, 225928.9466130041, -0.4343931042742397, 1.0005295931124076},
    {45, 9, 4982950.4002265511, 500000.0000000000, 0.0000000000000000, 0.9995999999999999},
    {47.5, 11.5, 5263759.0962311532, 688278.4335615457, 1.8437322422643438, 1.0000356492784137},
    {52.25, 7.1, 5790545.2042518593, 370297.7531803482, -1.5025181629181443, 0.9998065089454460},
    {60, 12, 6655205.4836345650, 667294.8211244511, 2.5986726938017677, 0.9999429953059400},
    {70, 3, 7777138.7169483369, 271293.2561742023, -5.6405688318529039, 1.0002399134818272},
    {80, 15, 8887579.0077200886, 616114.6513372639, 5.9094969098415921, 0.9997647401934104},
    {84, 9.5, 9328119.1511459313, 505834.9777036211, 0.4972610856324844, 0.9996004158927482},
    {30, 10.2, 3319391.4295594553, 615741.4855364200, 0.6000668059042650, 0.9997652753643123},
    {1, 11.9, 110672.8179838780, 822787.2689717538, 0.0506561091139789, 1.0008900308773718},
    {55.7, 8.3, 6172913.2352782618, 456005.3496817876, -0.5782780015345015, 0.9996237409022189},
    {38.9, 6.01, 4309930.3880028287, 240701.4880013033, -1.8786549985625189, 1.0004280076575636},
    {64.1, 10.77, 7109356.1569742495, 586256.5201971318, 1.5923142724715791, 0.9996911055365587},
    {20, 9.0001, 2211481.3076730859, 500010.4605227475, 0.0000342020143325, 0.9996000000013526},
    {48.13, 11.57, 5333943.9306348925, 691221.3820758192, 1.9143560836693008, 1.0000493096416139},
    {43.3, 5.2, 4801145.5404461818, 191765.7200840164, -2.6081564005870570, 1.0007688942212607},
    {72.5, 13.4, 8050111.5377792250, 647559.8947891928, 4.1971012238247818, 0.9998662694206460},
    {5, 7.7, 552806.8170196295, 355877.0886736666, -0.1133221537245720, 0.9998571071485689},
    {58.9, 9.9, 6529265.7949678367, 551855.9312825798, 0.7706573782063610, 0.9996329608501022},
};

// The grid factor and convergence come from the table, while elevation factors and radii are
// checked against the ellipsoid formulas.
TEST(Transformer, GridFactorAndConvergenceOfUtm32) {
    auto t = Make(kUtm32);
    int index = 0;
    for (const auto& c : kTm) {
        SCOPED_TRACE(::testing::Message() << c.lat << " " << c.lon);
        // The height follows from the row's position, so inserting or reordering rows changes
        // which height each one is tested at.
        const double h = (index++ % 3) * 750.0;  // 0, 750 and 1500 m above the ellipsoid
        // Grid points take northing first, then easting.
        Point p(t->create_point(c.north, c.east, h, ""));
        double combined = 0, elevation = 0, grid = 0, gamma = 0;
        const double r = t->scale_factors_and_convergence(p.get(), &combined, &elevation, &grid, &gamma);
        EXPECT_NEAR(grid, c.k, 1e-9);
        EXPECT_NEAR(gamma, c.gamma, 1e-5);
        const double R = GaussianRadius(c.lat);
        // On the ellipsoid the factor must be exactly 1. Elsewhere it is R / (R + h): at 10 N and
        // 750 m that is about 0.999882.
        if (h == 0)
            EXPECT_EQ(elevation, 1);
        else
            EXPECT_NEAR(elevation, R / (R + h), 1e-12);
        EXPECT_NEAR(combined, grid * elevation, 1e-12);
        // The return value is the combined factor itself, hence the exact comparison.
        EXPECT_EQ(r, combined);
        // The Gaussian mean radius and the radii of the meridian and the prime vertical.
        const double e2 = kF * (2 - kF), s = std::sin(c.lat * kDeg), w = 1 - e2 * s * s;
        EXPECT_NEAR(t->mean_radius_of_curvature(p.get()), R, 1e-6);
        EXPECT_NEAR(t->radius_of_curvature(p.get(), 0), (1 - e2) * kA / std::pow(w, 1.5), 1e-6);
        // Azimuths for the radius are in radians, whereas the convergence above is in degrees. An
        // azimuth of 0 gives the meridian radius and a quarter turn the prime vertical.
        EXPECT_NEAR(t->radius_of_curvature(p.get(), 90 * kDeg), kA / std::sqrt(w), 1e-6);
    }
}

// `cs2cs -d 12 EPSG:4326 EPSG:32632` (lat lon -> east north) and
// `cct -d 12 +proj=cart +ellps=WGS84` (lon lat h -> X Y Z), PROJ 9.1.
struct ConversionCase {
    // One place in three forms: geodetic, UTM and Earth-centred. The ellipsoidal height h also
    // serves as the grid point's third coordinate.
    double lat, lon, h, east, north, X, Y, Z;
};
const ConversionCase kConversions[] = {
    {47.5, 11.5, 0, 688278.433561545797, 5263759.096231149510, 4230206.012305114418, 860645.140239433385, 4679497.745986474678},
    {52.25, 7.1, 250, 370297.753180348256, 5790545.204251857474, 3883149.469984279480, 483671.834564599441, 5020079.261314053088},
    {10, 6.5, -30, 225928.946613004257, 1106451.278254344361, 6241462.690115438774, 711124.848290327238, 1100243.338290031534},
    {64.1, 10.77, 1500, 586256.520197131787, 7109356.156974248588, 2744994.212627071422, 522146.222435766191,
     5715942.404894809239},
    {0.5, 9.0, 12, 500000.000000000000, 55265.037142649104, 6299385.137211710215, 997724.589345979039, 55286.554998172403},
    {38.9, 6.01, 2000, 240701.488001303311, 4309930.388002830558, 4944535.498918721452, 520564.155917849566,
     3984939.407356379088},
};

// Each row goes from UTM to geodetic, on to two Cartesian systems, and back to UTM.
TEST(Transformer, ConversionsAgreeWithProj) {
    auto t = Make(kUtm32);
    Info wgs(t->coordinate_system_info(kWgs84Geodetic, ""));
    for (const auto& c : kConversions) {
        SCOPED_TRACE(::testing::Message() << c.lat << " " << c.lon);
        Point p(t->create_point(c.north, c.east, c.h, ""));
        // Equal epochs keep movement between dates out of the result; otherwise the comparison
        // with purely geometric tables would not hold.
        p->set_ref_time(wgs->epoch());
        ASSERT_TRUE(t->convert(p.get(), kWgs84Geodetic));
        EXPECT_NEAR(p->latitude(), c.lat, 1e-9);
        EXPECT_NEAR(p->longitude(), c.lon, 1e-9);
        EXPECT_NEAR(p->altitude(), c.h, 1e-3);
        EXPECT_STREQ(p->ref_time(), wgs->epoch());
        for (const char* ecef : {kWgs84Cartesian, t->id(3)}) {
            // convert() overwrites its argument, so each target starts from a fresh copy of the
            // geodetic point.
            Point e(p->clone());
            ASSERT_TRUE(t->convert(e.get(), ecef));
            EXPECT_NEAR(e->x(), c.X, 1e-3);
            EXPECT_NEAR(e->y(), c.Y, 1e-3);
            EXPECT_NEAR(e->z(), c.Z, 1e-3);
            ASSERT_TRUE(t->convert(e.get(), ""));  // back into UTM
            EXPECT_NEAR(e->north(), c.north, 1e-3);
            EXPECT_NEAR(e->east(), c.east, 1e-3);
            EXPECT_NEAR(e->up(), c.h, 1e-3);
        }
    }
}

TEST(Transformer, ConversionEdges) {
    auto t = Make();
    Info wgs(t->coordinate_system_info("", ""));
    // Identity within 1e-8 year leaves the position exactly as it was.
    Point p(t->create_point(47.123456789012, 11.987654321098, 512.25, ""));
    EXPECT_STREQ(p->ref_time(), wgs->epoch());
    // A null target means the current system, just like the empty text.
    ASSERT_TRUE(t->convert(p.get(), nullptr));
    // Exact equality shows that the coordinates did not pass through a calculation that could
    // change their last bits.
    EXPECT_EQ(p->x(), 47.123456789012);
    EXPECT_EQ(p->y(), 11.987654321098);
    EXPECT_EQ(p->z(), 512.25);

    const double nan = std::nan("");
    struct Case {
        double c1, c2, c3;
        const char* target;
    };
    // A NaN, an infinity and an unregistered target must each make the conversion fail with the
    // inputs kept.
    const Case failing[] = {
        {nan, 11, 0, ""}, {47, INFINITY, 0, ""}, {47, 11, 0, "33333333-2222-3333-4444-555555555555"}};  // unknown system
    for (const auto& c : failing) {
        Point q(t->create_point(c.c1, c.c2, c.c3, ""));
        EXPECT_FALSE(t->convert(q.get(), c.target));
        double a, b, z;
        q->position(&a, &b, &z);
        // NaN never equals itself, so it needs its own test.
        EXPECT_TRUE(std::isnan(c.c1) ? std::isnan(a) : a == c.c1);
        EXPECT_TRUE(std::isinf(c.c2) ? std::isinf(b) : b == c.c2);
    }
    EXPECT_FALSE(t->convert(nullptr, ""));

    // A position of an unknown system converts only into that same system.
    Point stray(t->create_point(1, 2, 3, "44444444-2222-3333-4444-555555555555"));
    // Source and target are the same identifier, so no definition is needed. Any other target
    // would need one for the source.
    EXPECT_TRUE(t->convert(stray.get(), "44444444-2222-3333-4444-555555555555"));
    EXPECT_FALSE(t->convert(stray.get(), ""));
}

// A geodetic system has no grid of its own, so the first request for scale factors creates one
// around the given point.
TEST(Transformer, LocalGridAtFirstPointOfGeodeticSystem) {
    auto t = Make();
    Point p(t->create_point(47.5, 11.5, 800, ""));
    double c, e, g, gamma = 99;
    t->scale_factors_and_convergence(p.get(), &c, &e, &g, &gamma);
    // The local stereographic grid is centred at the point on the ellipsoid.
    EXPECT_NEAR(g, 1, 1e-9);
    // At 800 m the factor is about 0.999875. Since the grid factor is 1 at the centre, the
    // combined factor equals it.
    EXPECT_NEAR(e, GaussianRadius(47.5) / (GaussianRadius(47.5) + 800), 1e-12);
    EXPECT_NEAR(c, e, 1e-9);
    EXPECT_NEAR(gamma, 0, 1e-6);
    // This slot is nil in a new transformer of this kind; the call above has filled it.
    EXPECT_TRUE(IsUuidText(t->id(1)));
    Info grid(t->coordinate_system_info(t->id(1), ""));
    EXPECT_EQ(grid->sys_type(), 3);
}

// Transformers are not shared here: every run builds its own, and the results must match the
// single-threaded run to the last bit.
TEST(Transformer, ThreadsWithOwnTransformersGiveSerialResults) {
    auto compute = [] {
        auto t = Make(kUtm32);
        std::vector<double> out;
        for (const auto& c : kTm) {
            Point p(t->create_point(c.north, c.east, 100, ""));
            double k[4];
            t->scale_factors_and_convergence(p.get(), &k[0], &k[1], &k[2], &k[3]);
            // Four factors and two angles for each of the 20 rows make 120 values per run.
            out.insert(out.end(), k, k + 4);
            Info wgs(t->coordinate_system_info(kWgs84Geodetic, ""));
            p->set_ref_time(wgs->epoch());
            t->convert(p.get(), kWgs84Geodetic);
            out.push_back(p->latitude());
            out.push_back(p->longitude());
        }
        return out;
    };
    const std::vector<double> serial = compute();
    // Sized before the threads start, so the references they hold stay valid and each thread
    // writes to its own element.
    std::vector<std::vector<double>> results(8);
    std::vector<std::thread> threads;
    for (auto& r : results) threads.emplace_back([&r, &compute] { r = compute(); });
    for (auto& th : threads) th.join();
    for (const auto& r : results) EXPECT_EQ(r, serial);
}

// Here one transformer is shared: the writer keeps registering systems while this thread creates
// formatters and points from it.
TEST(Transformer, FormatterMadeWhileAnotherThreadAddsSystems) {
    auto t = Make(kUtm32);
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i) {
            char id[40];
            // The 24-character prefix and 12 digits make a 36-character identifier, different on
            // each pass, so every call adds a system.
            std::snprintf(id, sizeof id, "55555555-2222-3333-4444-%012d", i);
            Info info(t->coordinate_system_info(id, kUtm32.c_str()));
        }
    });
    for (int i = 0; i < 200; ++i) {
        Formatter f(t->position_formatter("", true, false, true, 60, false, 1, "m"));
        Point p(t->create_point(5263759.1, 688278.4, 10, ""));
        EXPECT_TRUE(f->set(p.get()));
    }
    // The writer uses the transformer by reference, so it must finish before the transformer is
    // destroyed. Destroying a thread that is still joinable would also end the program.
    writer.join();
}

}  // namespace

// Conversions take a system's definition as it is now: two transformers used
// in turn on one thread keep their own systems, and a system redefined under
// its id converts by the new definition. A point on a zone's central
// meridian has the zone's longitude, 9 E for UTM 32N and 15 E for 33N, at
// easting 500000 m (the definitions' false easting).
TEST(Transformer, ConversionsFollowTheirTransformerAndRedefinitions) {
    std::string utm33 = kUtm32;
    const std::string origin32 = "PAR_LONGITUDE_OF_NATURAL_ORIGIN=\"0.15707963267948966\"";
    // Stops the test if the attribute is absent, since replace() throws when given npos as its
    // position.
    ASSERT_NE(utm33.find(origin32), std::string::npos);
    // The origin is in radians: 9 degrees is 0.15708 and 15 degrees is 0.26180.
    utm33.replace(utm33.find(origin32), origin32.size(), "PAR_LONGITUDE_OF_NATURAL_ORIGIN=\"0.26179938779914941\"");
    auto zone32 = Make(kUtm32), zone33 = Make(utm33);
    // Taken by reference because the owning pointer cannot be copied.
    auto longitude = [](Transformer& t) {
        Info wgs(t->coordinate_system_info(kWgs84Geodetic, ""));
        Point p(t->create_point(5000000, 500000, 0, ""));
        p->set_ref_time(wgs->epoch());  // no crustal motion to ask for
        EXPECT_TRUE(t->convert(p.get(), kWgs84Geodetic));
        return p->longitude();
    };
    // The second round returns to zone 32 after zone 33 was used, which would expose a definition
    // left over from the other transformer.
    for (int round = 0; round < 2; ++round) {
        EXPECT_NEAR(longitude(zone32), 9, 1e-9);
        EXPECT_NEAR(longitude(zone33), 15, 1e-9);
    }

    const char* id = "33333333-2222-3333-4444-555555555555";
    // Each call registers the definition under the same identifier, replacing the previous one,
    // and then projects the point at 45 N 15 E.
    auto easting = [&](const std::string& definition) {
        Info info(zone32->coordinate_system_info(id, definition.c_str()));
        EXPECT_STREQ(info->id(), id);
        Point p(zone32->create_point(45, 15, 0, kWgs84Geodetic));
        EXPECT_TRUE(zone32->convert(p.get(), id));
        return p->east();
    };
    EXPECT_GT(easting(kUtm32), 900000);  // 6 degrees east of zone 32's meridian
    // The same point now lies on the central meridian, so only the false easting remains. A
    // conversion still using the first definition would give more than 900000.
    EXPECT_NEAR(easting(utm33), 500000, 1e-6);
}
