// The inverse and direct geodetic problems against GeographicLib's GeodSolve,
// magnetic azimuths against its MagneticField over the shipped WMM2020/2025
// coefficients, heights and slopes, and the problems that cannot be solved.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "cogo_test_util.h"
#include "geophysics_test_util.h"
#include "models_test_util.h"

using namespace cogo_test;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The decimal year of now, as the library takes it (UTC, by calendar year).
double NowYear() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const year_month_day today{floor<days>(now)};
    const sys_days start{today.year() / January / 1}, next{(today.year() + years(1)) / January / 1};
    return static_cast<int>(today.year()) + duration<double>(now - start) / duration<double>(next - start);
}

// The shipped models (WMM2020, WMM2025) answer for 2020.0 to 2030.0 only.
bool MagneticModelCoversNow() { return NowYear() >= 2020.0 && NowYear() <= 2030.0; }

// `GeodSolve -i -p 9` (WGS 84): lat1 lon1 lat2 lon2 -> azi1 s12.
struct InverseCase {
    double lat1, lon1, lat2, lon2, azi1, s12;
};
const InverseCase kInverse[] = {
    {47.5, 11.5, 47.50008, 11.50005, 22.95469912206936, 9.659337538},
    {52.25, 7.1, 52.26, 7.11, 31.53324694165637, 1305.550816876},
    {40.1, -3.2, 41.5, 2.1, 69.11305429894975, 473413.941122254},
    {-33.9, 18.4, -26.2, 28.0, 49.82595193934659, 1258019.544282867},
    {64.1, -21.9, 40.4, -3.7, 147.04951616186165, 2890872.149120158},
    {35.7, 139.7, 1.35, 103.8, -127.55356230621564 + 360, 5310010.302024313 - 0},  // longer than 5000 km
};

// `GeodSolve -p 9` (WGS 84): lat1 lon1 azi1 s12 -> lat2 lon2.
struct DirectCase {
    double lat1, lon1, azi1, s12, lat2, lon2;
};
const DirectCase kDirect[] = {
    {47.5, 11.5, 30, 10, 47.50007789355983, 11.50006636276424},
    {52.25, 7.1, 123.4, 1500, 52.24257783350377, 7.11833321435742},
    {40.1, -3.2, 271, 75000, 40.10844906940711, -4.07955688858853},
    {-33.9, 18.4, 45, 850000, -28.32506880469879, 24.52250100381313},
    {64.1, -21.9, 359.9, 2500000, 86.49940610152227, -22.52364730070734},
    {35.7, 139.7, 200, 5000000, -7.45743776108663, 125.61252059876092},
};

TEST(GeodeticProblems, InverseAgreesWithGeodSolve) {
    auto t = Make();
    for (const auto& c : kInverse) {
        SCOPED_TRACE(::testing::Message() << c.lat1 << " " << c.lon1);
        const double h1 = 120, h2 = 80;
        Point a(t->create_point(c.lat1, c.lon1, h1, "")), b(t->create_point(c.lat2, c.lon2, h2, ""));
        double d[4], az[4], h[3], dx[6];
        t->inverse_geodetic_problem(a.get(), b.get(), d, az, h, dx);
        EXPECT_NEAR(d[0], c.s12, 1e-6);
        EXPECT_NEAR(az[0], c.azi1, 1e-9);
        const double e2 = 0.00335281066474748 * (2 - 0.00335281066474748), s = std::sin(c.lat1 * M_PI / 180);
        const double R = (1 - 0.00335281066474748) * 6378137.0 / (1 - e2 * s * s);
        EXPECT_NEAR(d[2], c.s12 * (1 + h1 / R), 1e-6);
        EXPECT_NEAR(h[0], 100, 1e-9);
        EXPECT_NEAR(h[1], -40, 1e-9);
        EXPECT_NEAR(h[2], -40 * 100 / d[2], 1e-12);
        EXPECT_NEAR(d[3], std::sqrt(dx[0] * dx[0] + dx[1] * dx[1] + dx[2] * dx[2]), 1e-9);
        EXPECT_NEAR(d[1], std::hypot(dx[3], dx[4]), 1e-9);
        EXPECT_TRUE(std::isfinite(az[1]));
    }
}

TEST(GeodeticProblems, DirectAgreesWithGeodSolve) {
    auto t = Make();
    for (const auto& c : kDirect) {
        SCOPED_TRACE(::testing::Message() << c.lat1 << " " << c.lon1 << " " << c.s12);
        Point p(t->create_point(c.lat1, c.lon1, 50, ""));
        double heights[3] = {kNaN, 0, kNaN};
        Point end(t->direct_geodetic_problem(p.get(), c.s12, cogo::kEllipsoidDistance, c.azi1, cogo::kGeodeticAzimuth, heights,
                                             cogo::kHeightDifference));
        EXPECT_NEAR(end->latitude(), c.lat2, 1e-9);
        EXPECT_NEAR(end->longitude(), c.lon2, 1e-9);
        EXPECT_NEAR(end->altitude(), 50, 1e-9);
        EXPECT_NEAR(heights[0], 50, 1e-9);
        EXPECT_EQ(heights[2], 0);
        EXPECT_EQ(p->latitude(), c.lat1);  // the start is not changed
    }
}

TEST(GeodeticProblems, DirectAndInverseKindsRoundTrip) {
    auto t = Make(kUtm32);
    Point p(t->create_point(5263759.0962311532, 688278.4335615457, 600, ""));
    struct Case {
        int distanceKind, azimuthKind, mode;
        double distance, azimuth, given;
        int distanceIndex, azimuthIndex;
        double azimuthTolerance;  // the grid azimuth of the chord differs from the
                                  // geodesic's by the arc-to-chord correction
    };
    const Case cases[] = {
        {cogo::kGridDistance, cogo::kGridAzimuth, cogo::kAbsoluteHeight, 1234.5, 33, 650, 1, 1, 1e-9},
        {cogo::kEllipsoidDistance, cogo::kGridAzimuth, cogo::kHeightDifference, 5000, 200, -20, 0, 1, 2e-3},
        {cogo::kGridDistance, cogo::kGeodeticAzimuth, cogo::kSlopePercent, 800, 300, 2.5, 1, 0, 2e-3},
        {cogo::kGroundDistance, cogo::kGeodeticAzimuth, cogo::kHeightDifference, 2500, 95, 0, 2, 0, 1e-9},
        {cogo::kSlopeDistance, cogo::kGeodeticAzimuth, cogo::kHeightDifference, 1500, 10, 75, 3, 0, 1e-9},
        {cogo::kSlopeDistance, cogo::kGridAzimuth, cogo::kSlopePercent, 900, 140, -8, 3, 1, 2e-3},
        {cogo::kEllipsoidDistance, cogo::kMagneticGeodeticAzimuth, cogo::kAbsoluteHeight, 3000, 45, 580, 0, 2, 1e-9},
        {cogo::kGridDistance, cogo::kMagneticGridAzimuth, cogo::kAbsoluteHeight, 3000, 45, 580, 1, 3, 1e-9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.distanceKind << " " << c.azimuthKind << " " << c.mode);
        double heights[3] = {kNaN, kNaN, kNaN};
        heights[c.mode] = c.given;
        Point end(t->direct_geodetic_problem(p.get(), c.distance, c.distanceKind, c.azimuth, c.azimuthKind, heights, c.mode));
        const bool magnetic = c.azimuthKind == cogo::kMagneticGeodeticAzimuth || c.azimuthKind == cogo::kMagneticGridAzimuth;
        if (magnetic && !MagneticModelCoversNow()) {
            // No declination after the shipped model's years: the problem stops.
            EXPECT_TRUE(std::isnan(end->x()));
            continue;
        }
        ASSERT_TRUE(std::isfinite(end->x()));
        double d[4], az[4], h[3], dx[6];
        t->inverse_geodetic_problem(p.get(), end.get(), d, az, h, dx);
        EXPECT_NEAR(d[c.distanceIndex], c.distance, 2e-4);
        EXPECT_NEAR(az[c.azimuthIndex], c.azimuth, c.azimuthTolerance);
        EXPECT_NEAR(h[0], (600 + heights[0]) / 2, 1e-6);
        EXPECT_NEAR(h[1], heights[1], 1e-6);
    }
}

TEST(GeodeticProblems, MagneticAzimuthIsGeodeticMinusDeclination) {
    const auto model = SpacialReferencing::parseWmmCoefficientFile(
        geophysics_test::readText(std::string(MZ_SOURCE_DIR) +
                                  (NowYear() < 2025.0 ? "/data/wmm/WMM2020.COF" : "/data/wmm/WMM2025.COF")),
        nullptr);
    ASSERT_TRUE(model);
    models_test::TempDir dir;
    geophysics_test::writeGeographicLibModel(*model, dir.path(), "wmmcogo");
    auto t = Make();
    const double year = NowYear();
    struct Case {
        double lat1, lon1, h1, lat2, lon2;
    };
    const Case cases[] = {{47.5, 11.5, 600, 47.6, 11.7}, {-33.9, 18.4, 0, -34.2, 18.5}, {64.1, -21.9, 1200, 64.0, -22.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lat1 << " " << c.lon1);
        char line[160];
        Point a(t->create_point(c.lat1, c.lon1, c.h1, "")), b(t->create_point(c.lat2, c.lon2, c.h1, ""));
        double az[4];
        t->inverse_geodetic_problem(a.get(), b.get(), nullptr, az, nullptr, nullptr);
        if (!MagneticModelCoversNow()) {
            // Past the model's years the declination is unknown: no magnetic azimuths.
            EXPECT_TRUE(std::isfinite(az[0]));
            EXPECT_TRUE(std::isnan(az[2]));
            EXPECT_TRUE(std::isnan(az[3]));
            continue;
        }
        std::snprintf(line, sizeof line, "%.6f %.10f %.10f %.3f\n", year, c.lat1, c.lon1, c.h1);
        std::ofstream(dir.file("in.txt")) << line;
        const std::string command = "MagneticField -n wmmcogo -d " + dir.path() + " -p 8 --input-file " + dir.file("in.txt") +
                                    " --output-file " + dir.file("out.txt");
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        double D = kNaN;
        std::istringstream(geophysics_test::readText(dir.file("out.txt"))) >> D;
        double expected = az[0] - D;
        if (expected < 0) expected += 360;
        EXPECT_NEAR(az[2], expected, 1e-6);
        double expectedGrid = az[1] - D;
        if (expectedGrid < 0) expectedGrid += 360;
        EXPECT_NEAR(az[3], expectedGrid, 1e-6);
    }
}

TEST(GeodeticProblems, EdgesAndStops) {
    auto t = Make();
    Point p(t->create_point(47.5, 11.5, 600, ""));

    // Equal points: distances 0, slope 0 %.
    double d[4], az[4], h[3], dx[6];
    t->inverse_geodetic_problem(p.get(), p.get(), d, az, h, dx);
    for (double v : d) EXPECT_EQ(v, 0);
    EXPECT_EQ(h[2], 0);
    EXPECT_EQ(h[1], 0);

    // Null positions leave NaN everywhere.
    t->inverse_geodetic_problem(p.get(), nullptr, d, az, h, dx);
    for (double v : d) EXPECT_TRUE(std::isnan(v));
    for (double v : dx) EXPECT_TRUE(std::isnan(v));

    // A negative distance is 0.
    double heights[3] = {kNaN, 0, kNaN};
    Point zero(t->direct_geodetic_problem(p.get(), -5, cogo::kEllipsoidDistance, 10, cogo::kGeodeticAzimuth, heights,
                                          cogo::kHeightDifference));
    EXPECT_NEAR(zero->latitude(), 47.5, 1e-12);
    EXPECT_NEAR(zero->longitude(), 11.5, 1e-12);

    // Stops give NaN components in no system and leave the heights as passed.
    auto expectStopped = [&](cogo::IPosition* end, const double* given, const double* now) {
        ASSERT_TRUE(end);
        EXPECT_FALSE(end->position(nullptr, nullptr, nullptr));
        EXPECT_TRUE(std::isnan(end->x()) && std::isnan(end->y()) && std::isnan(end->z()));
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isnan(given[i]) ? std::isnan(now[i]) : given[i] == now[i]);
        end->destroy();
    };
    // A slope distance shorter than the height difference has no chord.
    const double given[3] = {kNaN, 5000, kNaN};
    double hs[3] = {kNaN, 5000, kNaN};
    expectStopped(
        t->direct_geodetic_problem(p.get(), 100, cogo::kSlopeDistance, 0, cogo::kGeodeticAzimuth, hs, cogo::kHeightDifference),
        given, hs);
    // A start with NaN components cannot be converted.
    Point bad(t->create_point(kNaN, 11.5, 0, ""));
    double hb[3] = {kNaN, 0, kNaN};
    const double givenB[3] = {kNaN, 0, kNaN};
    expectStopped(
        t->direct_geodetic_problem(bad.get(), 100, cogo::kGroundDistance, 0, cogo::kGeodeticAzimuth, hb, cogo::kHeightDifference),
        givenB, hb);
    // Height modes outside 0..2 touch nothing outside the array.
    for (int mode : {-1, 3, 1000000}) {
        double guarded[5] = {-1, kNaN, 0, kNaN, -2};
        Point end(
            t->direct_geodetic_problem(p.get(), 100, cogo::kEllipsoidDistance, 0, cogo::kGeodeticAzimuth, guarded + 1, mode));
        EXPECT_EQ(guarded[0], -1);
        EXPECT_EQ(guarded[4], -2);
        EXPECT_EQ(guarded[2], 0);
    }
    // A huge azimuth is taken by whole turns (it used to loop for ever).
    double turns[3] = {kNaN, 0, kNaN};
    Point turned(t->direct_geodetic_problem(p.get(), 10, cogo::kEllipsoidDistance, 30 + 360 * 1e12, cogo::kGeodeticAzimuth, turns,
                                            cogo::kHeightDifference));
    EXPECT_TRUE(std::isfinite(turned->latitude()));
    Point huge(t->direct_geodetic_problem(p.get(), 10, cogo::kEllipsoidDistance, 1e300, cogo::kGeodeticAzimuth, turns,
                                          cogo::kHeightDifference));
    EXPECT_TRUE(std::isfinite(huge->latitude()));
    Point nullHeights(t->direct_geodetic_problem(p.get(), 100, cogo::kEllipsoidDistance, 0, cogo::kGeodeticAzimuth, nullptr,
                                                 cogo::kAbsoluteHeight));
    ASSERT_TRUE(nullHeights);
    Point nullStart(t->direct_geodetic_problem(nullptr, 100, 0, 0, 0, nullptr, 0));
    EXPECT_TRUE(std::isnan(nullStart->x()));
}

}  // namespace

// Asking for some parts of the inverse problem gives exactly the bits of the
// whole answer for those parts and NaN for the others.
TEST(GeodeticProblems, InverseGivesTheAskedPartsOnly) {
    auto t = Make(kUtm32);
    Point a(t->create_point(5200000.25, 500100.5, 410, "")), b(t->create_point(5213400.75, 487650.125, 655, ""));
    double allD[4], allAz[4], allDx[6];
    t->inverse_geodetic_problem(a.get(), b.get(), allD, allAz, nullptr, allDx);
    // Which outputs each part fills: distances, azimuths, deltas.
    struct Case {
        int parts;
        bool d[4], az[4], dx[6];
    };
    const bool magnetic = MagneticModelCoversNow();
    const Case cases[] = {
        {cogo::kInverseEllipsoid, {1, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {cogo::kInverseGrid, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1, 1, 1}},
        {cogo::kInverseSlope, {0, 0, 0, 1}, {0, 0, 0, 0}, {1, 1, 1, 0, 0, 0}},
        {cogo::kInverseMagnetic, {1, 1, 1, 0}, {1, 1, magnetic, magnetic}, {0, 0, 0, 1, 1, 1}},
        {cogo::kInverseAll, {1, 1, 1, 1}, {1, 1, magnetic, magnetic}, {1, 1, 1, 1, 1, 1}},
    };
    auto check = [](const double* got, const double* whole, const bool* asked, int n) {
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            // Magnetic azimuths move with the clock between two calls; the rest is compared bit for bit below.
            if (asked[i]) {
                EXPECT_NEAR(got[i], whole[i], 1e-9);
            } else {
                EXPECT_TRUE(std::isnan(got[i])) << got[i];
            }
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parts);
        double d[4], az[4], dx[6];
        t->inverse_geodetic_problem(a.get(), b.get(), d, az, nullptr, dx, c.parts);
        check(d, allD, c.d, 4);
        check(az, allAz, c.az, 4);
        check(dx, allDx, c.dx, 6);
        for (int i = 0; i < 4; ++i)
            if (c.d[i]) {
                EXPECT_EQ(d[i], allD[i]) << i;
            }
        for (int i = 0; i < 2; ++i)
            if (c.az[i]) {
                EXPECT_EQ(az[i], allAz[i]) << i;
            }
        for (int i = 0; i < 6; ++i)
            if (c.dx[i]) {
                EXPECT_EQ(dx[i], allDx[i]) << i;
            }
    }
    // Heights come whole whatever is asked, with the distances their slope is taken from.
    double h[3], hAll[3], d[4];
    t->inverse_geodetic_problem(a.get(), b.get(), nullptr, nullptr, hAll, nullptr);
    t->inverse_geodetic_problem(a.get(), b.get(), d, nullptr, h, nullptr, cogo::kInverseSlope);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(h[i], hAll[i]) << i;
    EXPECT_EQ(d[3], allD[3]);
}

// Ends of one system at one epoch go to the geodetic system as a pair, ends
// of two systems one by one: the same ellipsoid answer, bit for bit, whichever
// end is given in which system.
TEST(GeodeticProblems, InverseOfEndsInTwoSystemsMatchesOneSystem) {
    auto t = Make(kUtm32);
    Point a(t->create_point(5200000.25, 500100.5, 410, "")), b(t->create_point(5213400.75, 487650.125, 655, ""));
    Point aGeodetic(a->clone()), bCartesian(b->clone());
    ASSERT_TRUE(t->convert(aGeodetic.get(), t->id(cogo::kGeodetic)));
    ASSERT_TRUE(t->convert(bCartesian.get(), t->id(cogo::kCartesian)));
    double one[4], oneAz[4];
    t->inverse_geodetic_problem(a.get(), b.get(), one, oneAz, nullptr, nullptr, cogo::kInverseEllipsoid);
    ASSERT_TRUE(std::isfinite(one[0]));
    const std::pair<const cogo::IPosition*, const cogo::IPosition*> mixed[] = {
        {aGeodetic.get(), b.get()}, {a.get(), bCartesian.get()}, {aGeodetic.get(), bCartesian.get()}};
    for (const auto& [p, q] : mixed) {
        double d[4], az[4];
        t->inverse_geodetic_problem(p, q, d, az, nullptr, nullptr, cogo::kInverseEllipsoid);
        // Converting to geodetic and back on the way may move the last bit.
        EXPECT_NEAR(d[0], one[0], 1e-6);
        EXPECT_NEAR(d[2], one[2], 1e-6);
        EXPECT_NEAR(az[0], oneAz[0], 1e-9);
    }
    // The same two geodetic ends, paired and one by one, to the bit.
    Point bGeodetic(b->clone());
    ASSERT_TRUE(t->convert(bGeodetic.get(), t->id(cogo::kGeodetic)));
    double paired[4], pairedAz[4], single[4], singleAz[4];
    t->inverse_geodetic_problem(aGeodetic.get(), bGeodetic.get(), paired, pairedAz, nullptr, nullptr, cogo::kInverseEllipsoid);
    t->inverse_geodetic_problem(aGeodetic.get(), b.get(), single, singleAz, nullptr, nullptr, cogo::kInverseEllipsoid);
    EXPECT_EQ(paired[0], single[0]);
    EXPECT_EQ(paired[2], single[2]);
    EXPECT_EQ(pairedAz[0], singleAz[0]);
}
