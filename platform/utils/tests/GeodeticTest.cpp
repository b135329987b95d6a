#include "utils/Geodetic.h"
#include "utils/GeodeticExtended.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numbers>
#include <random>

namespace {

constexpr double kDeg = std::numbers::pi / 180;

struct Case {
    double x, y, z;      // metres
    double lat, lon, h;  // degrees, metres
};

// Expected values: GeographicLib's CartConvert on WGS 84,
// `echo X Y Z | CartConvert -r -p 12`. They span the equator to the poles,
// 100 km below the ellipsoid to 80,000 km above it, and points inside the
// evolute (within 43 km of the centre) where a one-pass formula fails.
constexpr Case kWgs84Cases[] = {
    {6378137, 0, 0, 0, 0, 0},
    {4455922.164831, 785699.301597, 4494419.476678, 45.000000000000000, 10.000000000005272, 10000.0000003037},
    {-2694045.125, -4293642.375, 3857878.875, 37.460241283927616, -122.106208151562441, -301.6584823430},
    {1130773.5, -4831253.25, -3994743.25, -39.025528266075938, -76.826832071540053, 356.0022404622},
    {3500000, 3500000, 4000000, 39.130880466919542, 45.000000000000000, -5701.9066191725},
    {4245706.8957, 1322390.4397, 4416637.7307, 45.000000000016058, 17.299999999779068, -100000.0000685986},
    {-400000, -200000, 6302000, 85.968130299659293, -153.434948822922024, -39010.8734842595},
    {0.5, 0.25, 6356752.0, 89.999994995101574, 26.565051177077990, -0.3142451564},
    {0, 0, -6357752.314, -90.000000000000000, 0.000000000000000, 999.9997548216},
    {-20000000, 25000000, -3000000, -5.360303336469211, 128.659808254090080, 25777919.4508535378},
    {30000000, -28000000, 5000000, 6.953934353854098, -43.025065989118019, 34962228.8431449533},
    {42164000, 0, 0, 0, 0, 35785863.0000000000},
    {6000000, 5000000, 80000000, 84.426942896619124, 39.805571092265190, 74023391.4140713662},
    {30000, 0, 20000, 62.661999197549278, 0, -6329724.9112326717},
    {40000, 0, 0, 20.539073100687315, 0, -6338051.2410458541},
    {0, 0, 0, 90, 0, -6356752.3142451793},
};

// Position error in metres of a latitude and height against the reference:
// the latitude error times the distance from the centre, and the height error.
double PositionError(const geodetic::Geodetic& g, const Case& c) {
    const double r = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    return std::max(std::fabs(g.lat - c.lat * kDeg) * std::max(r, 1.0), std::fabs(g.h - c.h));
}

}  // namespace

TEST(Geodetic, EcefToGeodeticMatchesGeographicLibEverywhere) {
    for (const Case& c : kWgs84Cases) {
        const geodetic::Geodetic g = geodetic::kWgs84.EcefToGeodetic(c.x, c.y, c.z);
        // 10 nm in position: the printed references carry 1e-10 m.
        EXPECT_LT(PositionError(g, c), 1e-8) << c.x << ' ' << c.y << ' ' << c.z;
        EXPECT_NEAR(g.lon, c.lon * kDeg, 1e-15) << c.x << ' ' << c.y << ' ' << c.z;
        EXPECT_GE(g.lat, -std::numbers::pi / 2);
        EXPECT_LE(g.lat, std::numbers::pi / 2);
    }
}

TEST(Geodetic, Grs80AndTheAxesForm) {
    // `echo 4455922.164831 785699.301597 4494419.476678 | CartConvert -e 6378137 1/298.257222101 -r -p 12`
    const geodetic::Geodetic g = geodetic::kGrs80.EcefToGeodetic(4455922.164831, 785699.301597, 4494419.476678);
    EXPECT_NEAR(g.lat, 45.000000000941760 * kDeg, 1e-15);
    EXPECT_NEAR(g.h, 10000.0000526267, 1e-8);
    // The same ellipsoid from its semi-axes.
    const auto e = geodetic::Ellipsoid::FromAxes(geodetic::kWgs84SemiMajorAxis, geodetic::kWgs84SemiMinorAxis);
    // b rounded to double (0.5 nm) limits f from the axes to about 1e-16.
    EXPECT_NEAR(e.F(), geodetic::kWgs84Flattening, 1e-16);
    EXPECT_NEAR(geodetic::kWgs84SemiMinorAxis, 6356752.314245179, 1e-9);  // NIMA TR8350.2 table 3.3
}

TEST(Geodetic, GeodeticToEcefMatchesGeographicLibAndRoundTrips) {
    // `echo 45 10 36000000 | CartConvert -p 9`
    const geodetic::Cartesian c = geodetic::kWgs84.GeodeticToEcef(45 * kDeg, 10 * kDeg, 36000000);
    EXPECT_NEAR(c.x, 29518071.173948340, 1e-8);
    EXPECT_NEAR(c.y, 5204832.366439885, 1e-8);
    EXPECT_NEAR(c.z, 29943192.531581629, 1e-8);
    // Back and forth from pole to pole, 100 km below to 100,000 km above.
    for (double lat = -90; lat <= 90; lat += 7.5)
        for (double h : {-1e5, -1e3, 0.0, 1e3, 1e5, 2.02e7, 3.6e7, 1e8}) {
            const geodetic::Cartesian p = geodetic::kWgs84.GeodeticToEcef(lat * kDeg, -33 * kDeg, h);
            const geodetic::Geodetic g = geodetic::kWgs84.EcefToGeodetic(p.x, p.y, p.z);
            EXPECT_NEAR(g.lat, lat * kDeg, 1e-15 * std::max(1.0, (6.4e6 + h) / 6.4e6)) << lat << ' ' << h;
            EXPECT_NEAR(g.h, h, 1e-8 * std::max(1.0, h / 1e7)) << lat << ' ' << h;
        }
}

// The extended form is bit for bit the closed form evaluated with the C
// library's long double sine and cosine, wherever the point is, by either
// of its roads (the double-word form with the library's functions for the
// components it leaves, or the brackets as on a processor without FMA).
TEST(Geodetic, ExtendedFormIsTheLibraryFormBitForBit) {
    using ld = long double;
    constexpr ld kDegL = std::numbers::pi_v<ld> / 180;
    const auto library = [](ld a, ld b, ld lat, ld lon, ld h) {
        const ld f = (a - b) / a;
        const ld e2 = 2 * f - f * f;
        const ld s = sinl(lat), c = cosl(lat);
        const ld n = a / std::sqrt(1 - e2 * s * s);
        return geodetic::Cartesian{static_cast<double>((n + h) * c * cosl(lon)), static_cast<double>((n + h) * c * sinl(lon)),
                                   static_cast<double>(((1 - e2) * n + h) * s)};
    };
    // WGS 84, Krassovsky 1940, International 1924 by their semi-axes; then
    // the edges of the double-word form: a sphere, e2 just under and over
    // 1/64, a of 1 m and 1e9 m.
    const ld axes[][2] = {{6378137.0L, 6378137.0L - 6378137.0L / 298.257223563L},
                          {6378245.0L, 6378245.0L - 6378245.0L / 298.3L},
                          {6378388.0L, 6378388.0L - 6378388.0L / 297.0L},
                          {6371000.0L, 6371000.0L},
                          {6378137.0L, 6378137.0L * 0.99215674164922155L},
                          {6378137.0L, 6378137.0L * 0.99215674164922140L},
                          {1.0L, 0.997L},
                          {1e9L, 0.997e9L}};
    const auto same = [&](const ld* e, ld lat, ld lon, ld h) {
        const geodetic::Cartesian q = library(e[0], e[1], lat, lon, h);
        geodetic::ExtendedEllipsoid ell(e[0], e[1]);
        const geodetic::Cartesian p = geodetic::GeodeticToEcefExtended(ell, lat, lon, h);
        ell.doubleWord = false;
        const geodetic::Cartesian b = geodetic::GeodeticToEcefExtended(ell, lat, lon, h);
        return std::memcmp(&p, &q, sizeof p) == 0 && std::memcmp(&b, &q, sizeof b) == 0;
    };
    // Poles, equator, the meridians where a sine or cosine changes sign,
    // 0..360 longitudes, angles on and between the tables' 1/64 and 1/256
    // rad steps (ties of the nearest step included), angles at the double-word
    // form's limits of 2^-200 and 3.2 rad, and heights from deep below the
    // ellipsoid (its limit at -0.24 a) to far above it (1e9 m).
    const double lats[] = {-90, -89.9999999, -45, -1e-9, 0, 1e-12, 45, 57.295779513082323, 89.99999, 90};
    const double lons[] = {-180, -179.9999, -90, -45, 0, 1e-10, 39, 90, 179.99999999, 180, 270, 359.9};
    const ld rads[] = {1.0L / 64,  0.5L / 64,    100.0L / 64,  100.5L / 64,           1.0L / 256, 0.5L / 256,
                       1.5L / 256, 333.5L / 256, 334.5L / 256, 819.5L / 256,          3.2L,       3.2L + 0x1p-62L,
                       3.25L,      1e-300L,      0x1p-200L,    0x1p-200L - 0x1p-264L, 0x1p-199L};
    const ld heights[] = {-6.4e6L, -1.6e6L, -1e5L, 0, 250.125L, 1e5L, 3.6e7L, 1e9L, 1e9L + 0x1p-34L};
    for (const auto& e : axes) {
        const ld edges[] = {-0.24L * e[0], -0.2400001L * e[0]};
        for (ld h : heights)
            for (double lat : lats)
                for (double lon : lons) EXPECT_TRUE(same(e, lat * kDegL, lon * kDegL, h)) << lat << ' ' << lon << ' ' << h;
        for (ld h : edges)
            for (double lat : lats) EXPECT_TRUE(same(e, lat * kDegL, 39 * kDegL, h)) << lat << ' ' << h;
        for (ld r : rads)
            for (ld step : {-0x1p-63L, 0.0L, 0x1p-63L})
                for (ld sign : {-1.0L, 1.0L}) {
                    const ld v = sign * r * (1 + step);
                    EXPECT_TRUE(same(e, std::max(-1.6L, std::min(v, 1.6L)), 0.7L, 250)) << static_cast<double>(v);
                    EXPECT_TRUE(same(e, 0.9L, v, 250)) << static_cast<double>(v);
                }
    }
    EXPECT_TRUE(same(axes[0], NAN, 0, 0));  // the library form's NaNs, bit for bit
    // Random points over the globe and, denser, over a Gauss-Kruger zone;
    // then angles and heights with all 64 bits of a long double in use.
    std::mt19937_64 random(105);
    std::uniform_real_distribution<double> lat(-90, 90), lon(-180, 180), h(-500, 9000), u(0, 1);
    int differ = 0;
    for (int i = 0; i < 300000; ++i) {
        const bool zone = i % 2;
        const double b = zone ? 53 + 6 * u(random) : lat(random), l = zone ? 36 + 6 * u(random) : lon(random);
        if (!same(axes[i % 3], b * kDegL, l * kDegL, h(random))) ++differ;
    }
    const auto full = [&](ld low, ld high) { return low + (high - low) * (static_cast<ld>(random()) * 0x1p-64L); };
    for (int i = 0; i < 100000; ++i) {
        const ld* e = axes[i % std::size(axes)];
        const ld height = i % 4 ? full(-1000, 20000) : full(-0.24L * e[0], 1e9L);
        if (!same(e, full(-1.6L, 1.6L), full(-3.2L, 3.2L), height)) ++differ;
    }
    EXPECT_EQ(differ, 0);
    // `echo 45 10 36000000 | CartConvert -p 9` (GeographicLib)
    const geodetic::Cartesian c = geodetic::GeodeticToEcefExtended(axes[0][0], axes[0][1], 45 * kDegL, 10 * kDegL, 36000000);
    EXPECT_NEAR(c.x, 29518071.173948340, 1e-8);
    EXPECT_NEAR(c.y, 5204832.366439885, 1e-8);
    EXPECT_NEAR(c.z, 29943192.531581629, 1e-8);
}
