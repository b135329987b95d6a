// The models of precise point positioning against published examples and
// geometries whose answer is known.
#include "gnss/files/Blq.h"
#include "gnss/files/TextLines.h"
#include "gnss/models/Astro.h"
#include "gnss/models/Attitude.h"
#include "gnss/models/Constants.h"
#include "gnss/models/Gmf.h"
#include "gnss/models/Tides.h"
#include "gnss/models/Troposphere.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace gnss::models;
using gnss::files::GpsSecondsOf;

constexpr double kDeg = std::numbers::pi / 180;
constexpr double kC = gnss::kSpeedOfLight;

// The test case of the IERS routine DEHANTTIDEINEL (IERS Conventions 2010
// software, its header): station, Sun and Moon in metres, 2009-04-13 0 h
// UTC, the displacement 0.07700420357108125891, 0.06304056321824967613,
// 0.05516568152597246810 m, with step 1 in and out of phase, the l(1)
// terms and step 2. Held to a micrometre (measured: below it); without step 2 and the out-of-phase
// terms the case is off by 4.7, -0.3 and 5.6 mm, so each part must be right.
TEST(PreciseModels, SolidTideAgainstTheIersRoutinesCase) {
    const V3 site{4075578.385, 931852.890, 4801570.154};
    const V3 sun{137859926952.015, 54228127881.4350, 23509422341.6960};
    const V3 moon{-179996231.920342, -312468450.131567, -169288918.592160};
    const double t = GpsSecondsOf(2009, 4, 13, 0, 0, 15);  // GPS - UTC was 15 s
    EXPECT_EQ(GpsMinusUtc(t), 15);
    EXPECT_EQ(GpsMinusUtc(GpsSecondsOf(2020, 6, 25, 0, 0, 0)), 18);
    const V3 d = SolidTide(site, sun, moon, t);
    EXPECT_NEAR(d.x, 0.07700420357108125891, 1e-6);
    EXPECT_NEAR(d.y, 0.06304056321824967613, 1e-6);
    EXPECT_NEAR(d.z, 0.05516568152597246810, 1e-6);
    // Without the Moon the displacement is about a third (the Sun's share of the tide).
    const V3 sunOnly = SolidTide(site, sun, Scale(moon, 1e6), t);
    EXPECT_LT(Len(sunOnly), 0.5 * Len(d));
}

// The low-precision Sun and Moon against the positions the IERS case gives
// for the same instant (from a numerical ephemeris, in celestial axes: here
// turned to Earth-fixed ones by the Greenwich mean sidereal time of the IAU
// 1982 formula): the directions within 0.05 degree (Sun) and 0.3 degree
// (Moon), the distances within 0.1 % and 1 %.
TEST(PreciseModels, SunAndMoonAgainstTheIersCasePositions) {
    // 2009-04-13 0 h UTC is GPS 0 h 0 m 15 s.
    V3 sun, moon;
    SunMoon(GpsSecondsOf(2009, 4, 13, 0, 0, 15), sun, moon);
    // GMST at 2009-04-13 0 h UT1 (JD 2454934.5): 280.46061837 + 360.98564736629 d degrees.
    const double g = std::fmod(280.46061837 + 360.98564736629 * (2454934.5 - 2451545.0), 360.0) * kDeg;
    auto fixed = [g](V3 v) { return V3{std::cos(g) * v.x + std::sin(g) * v.y, -std::sin(g) * v.x + std::cos(g) * v.y, v.z}; };
    const V3 refSun = fixed({137859926952.015, 54228127881.4350, 23509422341.6960});
    const V3 refMoon = fixed({-179996231.920342, -312468450.131567, -169288918.592160});
    auto angle = [](V3 a, V3 b) { return std::acos(std::clamp(Dot(Unit(a), Unit(b)), -1.0, 1.0)) / kDeg; };
    EXPECT_LT(angle(sun, refSun), 0.05);
    EXPECT_LT(angle(moon, refMoon), 0.3);
    EXPECT_NEAR(Len(sun) / Len(refSun), 1, 0.001);
    EXPECT_NEAR(Len(moon) / Len(refMoon), 1, 0.01);
}

// Wind-up at geometries of known answer (Wu et al. 1993): a satellite at
// the zenith turning about its z axis by an angle a turns the phase by
// a / 2 pi cycles one way, the receiver antenna turning about its up axis
// by a the other way; a satellite at any elevation gives a value that
// stays continuous as it turns through half a turn and more.
TEST(PreciseModels, WindUpFollowsTheAntennasRotation) {
    const V3 rcv{0, 0, 6371000};
    const V3 sat{0, 0, 26560000};
    const V3 north{1, 0, 0}, west{0, 1, 0};  // at the pole of this frame, x taken as north
    struct Case {
        double degrees;
    };
    for (const Case c : {Case{10}, Case{45}, Case{90}, Case{170}}) {
        const double a = c.degrees * kDeg;
        // A right-handed body frame with z down: y = z x x.
        Attitude att{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
        const double w0 = WindUp(sat, rcv, att, north, west, 0);
        Attitude turned{{std::cos(a), std::sin(a), 0}, {std::sin(a), -std::cos(a), 0}, {0, 0, -1}};
        const double ws = WindUp(sat, rcv, turned, north, west, w0);
        const V3 n2{std::cos(a), std::sin(a), 0}, w2{-std::sin(a), std::cos(a), 0};
        const double wr = WindUp(sat, rcv, att, n2, w2, w0);
        EXPECT_NEAR(std::fabs(ws - w0), c.degrees / 360, 1e-9) << c.degrees;
        EXPECT_NEAR(std::fabs(wr - w0), c.degrees / 360, 1e-9) << c.degrees;
        EXPECT_NEAR(ws - w0, -(wr - w0), 1e-9) << "satellite and receiver turn the phase opposite ways";
    }
    // Turning the satellite in steps of 60 degrees through 720: the value
    // keeps counting, no jump of a cycle.
    double prev = 0;
    Attitude att{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    const double start = WindUp(sat, rcv, att, north, west, 0);
    prev = start;
    for (int k = 1; k <= 12; ++k) {
        const double a = k * 60 * kDeg;
        Attitude t{{std::cos(a), std::sin(a), 0}, {std::sin(a), -std::cos(a), 0}, {0, 0, -1}};
        const double w = WindUp(sat, rcv, t, north, west, prev);
        EXPECT_NEAR(std::fabs(w - prev), 1.0 / 6, 1e-9) << k;
        prev = w;
    }
    EXPECT_NEAR(std::fabs(prev - start), 2.0, 1e-9);
}

// Eclipse entry against the shadow cylinder's boundary computed here: a
// satellite behind the Earth from the Sun is in shadow at 6378.1366 km
// less 1 m from the shadow axis and out of it at that plus 1 m, and never
// on the Sun's side.
TEST(PreciseModels, EclipseAtTheShadowBoundary) {
    const V3 sun{1.496e11, 0, 0};
    constexpr double re = 6378136.6;
    struct Case {
        V3 sat;
        bool shadow;
    };
    const double behind = -26000000;
    for (const Case& c : {Case{{behind, re - 1, 0}, true}, Case{{behind, re + 1, 0}, false}, Case{{behind, 0, -(re - 1)}, true},
                          Case{{behind, (re + 1) / std::sqrt(2.0), (re + 1) / std::sqrt(2.0)}, false}, Case{{behind, 0, 0}, true},
                          Case{{26000000, 0, 0}, false}, Case{{0, 26000000, 0}, false}})
        EXPECT_EQ(InEarthShadow(c.sat, sun), c.shadow) << c.sat.x << " " << c.sat.y << " " << c.sat.z;
    // The attitude's z looks at the Earth's centre and y is perpendicular to the Sun.
    const Attitude a = NominalAttitude({0, 26000000, 0}, sun);
    EXPECT_NEAR(a.z.y, -1, 1e-12);
    EXPECT_NEAR(Dot(a.y, Unit(Sub(sun, V3{0, 26000000, 0}))), 0, 1e-12);
    EXPECT_NEAR(Len(Cross(a.x, a.y)), 1, 1e-12);
}

// The Shapiro delay of a GPS satellite at the zenith and at the horizon:
// 1.27 cm and 1.9 cm by the formula (IERS 2010 eq. 11.17, Earth term;
// Kouba 2009: up to about 2 cm).
TEST(PreciseModels, ShapiroDelayIsCentimetres) {
    const V3 rcv{6371000, 0, 0};
    const double zenith = ShapiroDelay({26560000, 0, 0}, rcv);
    const double horizon = ShapiroDelay({6371000, std::sqrt(26560000.0 * 26560000.0 - 6371000.0 * 6371000.0), 0}, rcv);
    const double k = 2 * 3.986004418e14 / (kC * kC);
    EXPECT_NEAR(zenith, k * std::log((26560000.0 + 6371000 + 20189000) / (26560000.0 + 6371000 - 20189000)), 1e-6);
    EXPECT_GT(horizon, zenith);
    EXPECT_GT(zenith, 0.012);
    EXPECT_LT(horizon, 0.025);
}

// The two stations of the IERS routine HARDISP's test case (its header,
// IERS Conventions 2010 software; the Onsala loading service's output of
// 2009-06-25, ocean model CSR4.0).
const char* const kHardispStations = R"($$ Ocean loading displacement
  ONSALA
$$ CSR4.0_f_PP ID: 2009-06-25 17:43:24
$$ Onsala,                              lon/lat:   11.9264   57.3958    0.00
  .00352 .00123 .00080 .00032 .00187 .00112 .00063 .00003 .00082 .00044 .00037
  .00144 .00035 .00035 .00008 .00053 .00049 .00018 .00009 .00012 .00005 .00006
  .00086 .00023 .00023 .00006 .00029 .00028 .00010 .00007 .00004 .00002 .00001
   -64.7  -52.0  -96.2  -55.2  -58.8 -151.4  -65.6 -138.1    8.4    5.2    2.1
    85.5  114.5   56.5  113.6   99.4   19.1   94.1  -10.4 -167.4 -170.0 -177.7
   109.5  147.0   92.7  148.8   50.5  -55.1   36.4 -170.4  -15.0    2.3    5.2
  REYKJAVIK
$$ CSR4.0_f_PP ID: 2009-06-25 20:02:03
  .02359 .01481 .00448 .00419 .00273 .00033 .00088 .00005 .00081 .00034 .00034
  .00514 .00280 .00089 .00078 .00106 .00074 .00035 .00018 .00004 .00001 .00003
  .00209 .00077 .00051 .00021 .00151 .00066 .00047 .00019 .00014 .00008 .00006
    78.5  102.3   76.3  104.1  -52.0 -160.4  -52.6 -128.0 -174.8 -175.7 -178.1
    54.2   93.8   38.9   96.9    2.3  -12.5    3.1  -31.6 -144.4 -122.6 -173.5
   156.2 -167.1  141.9 -164.9  155.9  178.7  155.6 -168.5  177.7  178.7  179.7
)";

V3 SiteAt(double latDeg, double lonDeg) {
    const double la = latDeg * kDeg, lo = lonDeg * kDeg, r = 6.37e6;
    return {r * std::cos(la) * std::cos(lo), r * std::cos(la) * std::sin(lo), r * std::sin(la)};
}

}  // namespace

// Ocean loading against HARDISP's published output for Onsala and Reykjavik,
// 2009-06-25 from 0 h UTC hourly (`hardisp 2009 6 25 0 0 0 24 3600`), dU,
// dS, dW in m. The eleven constituents with nodal factors leave out
// HARDISP's interpolated minor harmonics: measured within 0.3 mm at Onsala
// and 1.9 mm at Reykjavik (of 39 mm; its minor semidiurnals are large),
// held to 0.5 and 2.5 mm.
TEST(PreciseModels, OceanLoadingAgainstTheIersRoutinesCase) {
    std::vector<gnss::files::BlqStation> stations;
    std::string error;
    ASSERT_TRUE(gnss::files::ParseBlq(kHardispStations, stations, error)) << error;
    ASSERT_EQ(stations.size(), 2u);
    struct Case {
        const char* marker;
        double lat, lon, tolerance;
        int hour;
        double dU, dS, dW;
    };
    const Case cases[] = {
        {"ONSA", 57.3958, 11.9264, 5e-4, 0, 0.003513, -0.001893, -0.001513},
        {"ONSA", 57.3958, 11.9264, 5e-4, 5, -0.001639, 0.000800, 0.000695},
        {"ONSA", 57.3958, 11.9264, 5e-4, 11, 0.006926, -0.000510, -0.002503},
        {"ONSA", 57.3958, 11.9264, 5e-4, 18, -0.008606, 0.001637, 0.003347},
        {"REYK", 64.1388, -21.9555, 2.5e-3, 0, -0.026799, -0.000581, -0.004764},
        {"REYK", 64.1388, -21.9555, 2.5e-3, 4, 0.037534, 0.000503, 0.006044},
        {"REYK", 64.1388, -21.9555, 2.5e-3, 11, -0.032492, -0.002771, -0.004989},
        {"REYK", 64.1388, -21.9555, 2.5e-3, 23, -0.037657, 0.001315, -0.008472},
    };
    for (const auto& c : cases) {
        const auto* st = gnss::files::FindBlqStation(stations, c.marker);
        ASSERT_NE(st, nullptr) << c.marker;
        const V3 site = SiteAt(c.lat, c.lon);
        const V3 d = OceanLoading(st->Amplitude, st->Phase, site, GpsSecondsOf(2009, 6, 25, c.hour, 0, 15));
        const double la = c.lat * kDeg, lo = c.lon * kDeg;
        const V3 up{std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo), std::sin(la)};
        const V3 south{std::sin(la) * std::cos(lo), std::sin(la) * std::sin(lo), -std::cos(la)};
        const V3 west{std::sin(lo), -std::cos(lo), 0};
        EXPECT_NEAR(Dot(d, up), c.dU, c.tolerance) << c.marker << " " << c.hour;
        EXPECT_NEAR(Dot(d, south), c.dS, c.tolerance) << c.marker << " " << c.hour;
        EXPECT_NEAR(Dot(d, west), c.dW, c.tolerance) << c.marker << " " << c.hour;
    }
}

// The pole tide, hand-computed from eq. 7.26 of the IERS Conventions 2010
// with the 2018 secular pole: at 2020-06-25 (t - 2000 = 20.48 a) the secular
// pole is xs = 0.08935", ys = 0.39136"; with the pole at xp = 0.1985",
// yp = 0.4781" (about where it stood then), m1 = 0.10915", m2 = -0.08673". At
// 55.5 N, 8.4 E theta = 34.5 degrees (python3, the same formulas):
// m1 cos l + m2 sin l = 0.09531, S_r = -33 sin(69) 0.09531 = -2.936 mm,
// S_theta = -9 cos(69) 0.09531 = -0.3074 mm (south),
// S_l = 9 cos(34.5) (m1 sin l - m2 cos l) = 9 * 0.82413 * 0.10175 = 0.7547 mm.
TEST(PreciseModels, PoleTideByHand) {
    const double t = GpsSecondsOf(2020, 6, 25, 12, 0, 0);
    double xs = 0, ys = 0;
    SecularPole(t, xs, ys);
    EXPECT_NEAR(xs, 0.08935, 2e-5);
    EXPECT_NEAR(ys, 0.39136, 2e-5);
    const V3 site = SiteAt(55.5, 8.4);
    const V3 d = PoleTide(site, t, 0.1985, 0.4781);
    const double la = 55.5 * kDeg, lo = 8.4 * kDeg;
    const V3 up{std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo), std::sin(la)};
    const V3 south{std::sin(la) * std::cos(lo), std::sin(la) * std::sin(lo), -std::cos(la)};
    const V3 east{-std::sin(lo), std::cos(lo), 0};
    EXPECT_NEAR(Dot(d, up), -2.936e-3, 2e-5);
    EXPECT_NEAR(Dot(d, south), -0.3074e-3, 2e-5);
    EXPECT_NEAR(Dot(d, east), 0.7547e-3, 2e-5);
    // At the secular pole itself there is no pole tide.
    EXPECT_LT(Len(PoleTide(site, t, xs, ys)), 1e-12);
}

namespace {

// The global mapping function against the test case of the IERS routine GMF
// (IERS Conventions 2010 software, its header: NRAO Green Bank, MJD 55055,
// zenith distance 1.278564131 rad, GMFH 3.425245519339138678, GMFW
// 3.449589116182419257), 1 at the zenith, and within 1 % of the engine's
// Niell functions at ESBC in June down to 10 degrees (the two agree to a few
// parts in a thousand at mid-latitudes; a wrong sign of longitude or
// season gives more).
TEST(PreciseModels, GlobalMappingFunctionAgainstTheIersRoutinesCase) {
    constexpr double pi = std::numbers::pi;
    const auto nrao = gnss::models::GmfAt(55055, 0.6708665767, -1.393397187, 844.715);
    double h = 0, w = 0;
    gnss::models::GmfMap(nrao, pi / 2 - 1.278564131, h, w);
    EXPECT_NEAR(h, 3.425245519339138678, 1e-13);
    EXPECT_NEAR(w, 3.449589116182419257, 1e-13);
    gnss::models::GmfMap(nrao, pi / 2, h, w);
    EXPECT_NEAR(h, 1, 1e-12);
    EXPECT_NEAR(w, 1, 1e-12);
    const double lat = 55.49 * pi / 180, lon = 8.46 * pi / 180;
    const auto esbc = gnss::models::GmfAt(59025, lat, lon, 60);
    auto niell = gnss::models::CreateTropoModelByCode("SAAS");
    niell->SetWeatherHeights(0, 0, 0);
    niell->SetWeather(15.0, 1013.25, 50.0);
    niell->SetReceiverHeight(60);
    niell->SetReceiverLatitude(lat * 180 / pi);
    niell->SetTime(gnss::models::WeekSecondsToGpsTime(2111, 4 * 86400.0));
    for (double el : {90.0, 30.0, 15.0, 10.0}) {
        gnss::models::GmfMap(esbc, el * pi / 180, h, w);
        EXPECT_NEAR(h / niell->DryMapping(el * pi / 180), 1, 0.01) << el;
        EXPECT_NEAR(w / niell->WetMapping(el * pi / 180), 1, 0.01) << el;
    }
}

}  // namespace
