// The solid Earth, ocean loading and pole tides: see Tides.h for sources.
#include "gnss/models/Tides.h"

#include "gnss/models/Astro.h"

#include <numbers>
#include <utility>

namespace gnss::models {

namespace {

constexpr double kSunMassRatio = 332946.0482;    // GM_sun / GM_earth, IERS Conventions 2010, table 1.1
constexpr double kMoonMassRatio = 0.0123000371;  // GM_moon / GM_earth, likewise
constexpr double kDeg = std::numbers::pi / 180;

struct BodyTerms {
    V3 b;       // Earth-fixed position, m
    double R;   // distance, m
    double f2;  // degree-2 scale, GM_b/GM_e Re^4/R^3, m
};

// Step 1 out of phase and the latitude dependence of l(1) (IERS 2010, eq.
// 7.10, 7.11 and 7.12a/b with hI, lI of the diurnal and semidiurnal bands and
// l(1) = 0.0012 diurnal, 0.0024 semidiurnal), as radial, north and east
// parts at the site.
void StepOneExtras(const BodyTerms& t, double sinPhi, double cosPhi, double sinLa, double cosLa, double& dr, double& dn,
                   double& de) {
    const double R2 = t.R * t.R;
    // The diurnal and semidiurnal harmonics of the body's direction.
    const double d1s = t.f2 * t.b.z * (t.b.x * sinLa - t.b.y * cosLa) / R2;
    const double d1c = t.f2 * t.b.z * (t.b.x * cosLa + t.b.y * sinLa) / R2;
    const double cos2La = cosLa * cosLa - sinLa * sinLa, sin2La = 2 * cosLa * sinLa;
    const double xx = t.b.x * t.b.x - t.b.y * t.b.y, xy = 2 * t.b.x * t.b.y;
    const double d2s = t.f2 * (xx * sin2La - xy * cos2La) / R2;
    const double d2c = t.f2 * (xx * cos2La + xy * sin2La) / R2;
    const double cos2Phi = cosPhi * cosPhi - sinPhi * sinPhi;
    // Out of phase, diurnal (hI = -0.0025, lI = -0.0007) and semidiurnal (hI = -0.0022, lI = -0.0007).
    dr += -3 * -0.0025 * sinPhi * cosPhi * d1s - 0.75 * -0.0022 * cosPhi * cosPhi * d2s;
    dn += -3 * -0.0007 * cos2Phi * d1s + 1.5 * -0.0007 * sinPhi * cosPhi * d2s;
    de += -3 * -0.0007 * sinPhi * d1c - 1.5 * -0.0007 * cosPhi * d2c;
    // l(1), diurnal then semidiurnal.
    dn += 3 * (-0.0012 * sinPhi * sinPhi * d1c) + 3 * (-0.0024 / 2 * sinPhi * cosPhi * d2c);
    de += 3 * (0.0012 * sinPhi * cos2Phi * d1s) + 3 * (-0.0024 / 2 * sinPhi * sinPhi * cosPhi * d2s);
}

// IERS 2010 Table 7.3a (diurnal band, mantle anelasticity): the multipliers
// of s, h, p, N' and ps added to tau + longitude, then the radial and
// transverse in-phase and out-of-phase corrections, mm. The P1 row keeps the
// table's -0.07 out-of-phase radial value, as the Conventions' routine does.
constexpr double kDiurnal[31][9] = {{-3, 0, 2, 0, 0, -0.01, 0, 0, 0},
                                    {-3, 2, 0, 0, 0, -0.01, 0, 0, 0},
                                    {-2, 0, 1, -1, 0, -0.02, 0, 0, 0},
                                    {-2, 0, 1, 0, 0, -0.08, 0, -0.01, 0.01},
                                    {-2, 2, -1, 0, 0, -0.02, 0, 0, 0},
                                    {-1, 0, 0, -1, 0, -0.10, 0, 0, 0},
                                    {-1, 0, 0, 0, 0, -0.51, 0, -0.02, 0.03},
                                    {-1, 2, 0, 0, 0, 0.01, 0, 0, 0},
                                    {0, -2, 1, 0, 0, 0.01, 0, 0, 0},
                                    {0, 0, -1, 0, 0, 0.02, 0, 0, 0},
                                    {0, 0, 1, 0, 0, 0.06, 0, 0, 0},
                                    {0, 0, 1, 1, 0, 0.01, 0, 0, 0},
                                    {0, 2, -1, 0, 0, 0.01, 0, 0, 0},
                                    {1, -3, 0, 0, 1, -0.06, 0, 0, 0},
                                    {1, -2, 0, -1, 0, 0.01, 0, 0, 0},
                                    {1, -2, 0, 0, 0, -1.23, -0.07, 0.06, 0.01},
                                    {1, -1, 0, 0, -1, 0.02, 0, 0, 0},
                                    {1, -1, 0, 0, 1, 0.04, 0, 0, 0},
                                    {1, 0, 0, -1, 0, -0.22, 0.01, 0.01, 0},
                                    {1, 0, 0, 0, 0, 12.00, -0.80, -0.67, -0.03},
                                    {1, 0, 0, 1, 0, 1.73, -0.12, -0.10, 0},
                                    {1, 0, 0, 2, 0, -0.04, 0, 0, 0},
                                    {1, 1, 0, 0, -1, -0.50, -0.01, 0.03, 0},
                                    {1, 1, 0, 0, 1, 0.01, 0, 0, 0},
                                    {0, 1, 0, 1, -1, -0.01, 0, 0, 0},
                                    {1, 2, -2, 0, 0, -0.01, 0, 0, 0},
                                    {1, 2, 0, 0, 0, -0.11, 0.01, 0.01, 0},
                                    {2, -2, 1, 0, 0, -0.01, 0, 0, 0},
                                    {2, 0, -1, 0, 0, -0.02, 0, 0, 0},
                                    {3, 0, 0, 0, 0, 0, 0, 0, 0},
                                    {3, 0, 0, 1, 0, 0, 0, 0, 0}};

// IERS 2010 Table 7.3b (long-period band): multipliers of s, h, p, N', ps,
// then radial in phase, transverse in phase, radial out of phase and
// transverse out of phase, mm.
constexpr double kLongPeriod[5][9] = {{0, 0, 0, 1, 0, 0.47, 0.23, 0.16, 0.07},
                                      {0, 2, 0, 0, 0, -0.20, -0.12, -0.11, -0.05},
                                      {1, 0, -1, 0, 0, -0.11, -0.08, -0.09, -0.04},
                                      {2, 0, 0, 0, 0, -0.13, -0.11, -0.15, -0.07},
                                      {2, 0, 0, 1, 0, -0.05, -0.05, -0.06, -0.03}};

// Step 2 (IERS 2010 eq. 7.12, 7.13 with Tables 7.3a/b): the frequency
// dependence of the Love numbers, radial, north and east, m. The arguments
// are the mean longitudes of the Moon (s, with the general precession),
// the Sun (h), the lunar perigee (p), the negative node (N') and the
// solar perigee (ps), from the Conventions' polynomials in TT centuries;
// tau is the Greenwich hour angle of the mean Moon from UT hours.
void StepTwo(double T, double utHours, double sinPhi, double cosPhi, double lon, double& dr, double& dn, double& de) {
    double s = 218.31664563 + (481267.88194 + (-0.0014663889 + 0.00000185139 * T) * T) * T;
    const double tau = utHours * 15 + 280.4606184 + (36000.7700536 + (0.00038793 - 0.0000000258 * T) * T) * T - s;
    s += (1.396971278 + (0.000308889 + (0.000000021 + 0.000000007 * T) * T) * T) * T;
    const double h = 280.46645 + (36000.7697489 + (0.00030322222 + (0.000000020 - 0.00000000654 * T) * T) * T) * T;
    const double p = 83.35324312 + (4069.01363525 + (-0.01032172222 + (-0.0000124991 + 0.00000005263 * T) * T) * T) * T;
    const double nPrime = 234.95544499 + (1934.13626197 + (-0.00207561111 + (-0.00000213944 + 0.00000001650 * T) * T) * T) * T;
    const double ps = 282.93734098 + (1.71945766667 + (0.00045688889 + (-0.00000001778 - 0.00000000334 * T) * T) * T) * T;
    auto angle = [&](const double* m) { return m[0] * s + m[1] * h + m[2] * p + m[3] * nPrime + m[4] * ps; };
    const double cos2Phi = cosPhi * cosPhi - sinPhi * sinPhi;
    double r = 0, n = 0, e = 0;
    for (const auto& row : kDiurnal) {
        const double th = std::fmod(tau + angle(row), 360.0) * kDeg + lon;
        r += (row[5] * std::sin(th) + row[6] * std::cos(th)) * 2 * sinPhi * cosPhi;
        n += (row[7] * std::sin(th) + row[8] * std::cos(th)) * cos2Phi;
        e += (row[7] * std::cos(th) - row[8] * std::sin(th)) * sinPhi;
    }
    const double p20 = (3 * sinPhi * sinPhi - 1) / 2;
    for (const auto& row : kLongPeriod) {
        const double th = std::fmod(angle(row), 360.0) * kDeg;
        r += (row[5] * std::cos(th) + row[7] * std::sin(th)) * p20;
        n += (row[6] * std::cos(th) + row[8] * std::sin(th)) * 2 * cosPhi * sinPhi;
    }
    dr += r / 1000, dn += n / 1000, de += e / 1000;
}

}  // namespace

V3 SolidTide(V3 site, V3 sun, V3 moon, double gpsSeconds) {
    const double r = Len(site);
    const V3 u = Scale(site, 1 / r);
    const double sinPhi = u.z, cosPhi = std::hypot(u.x, u.y);
    const double lon = std::atan2(site.y, site.x), sinLa = std::sin(lon), cosLa = std::cos(lon);
    // h2, l2 with their latitude dependence (IERS 2010, after eq. 7.5).
    const double p2 = (3 * sinPhi * sinPhi - 1) / 2;
    const double h2 = 0.6078 - 0.0006 * p2, l2 = 0.0847 + 0.0002 * p2;
    const double h3 = 0.292, l3 = 0.015;
    V3 d;
    double dr = 0, dn = 0, de = 0;
    for (const auto& [body, ratio] : {std::pair{sun, kSunMassRatio}, std::pair{moon, kMoonMassRatio}}) {
        const double R = Len(body);
        const V3 b = Scale(body, 1 / R);
        const double c = Dot(b, u);
        const double f2 = ratio * kIersEarthRadius * std::pow(kIersEarthRadius / R, 3);
        const double f3 = f2 * kIersEarthRadius / R;
        // Degree 2 (eq. 7.5) and degree 3 (eq. 7.6), split along the body and the site directions.
        const double alongSite2 = h2 * (1.5 * c * c - 0.5) - 3 * l2 * c * c;
        const double alongBody2 = 3 * l2 * c;
        const double alongSite3 = h3 * (2.5 * c * c * c - 1.5 * c) - l3 * (7.5 * c * c - 1.5) * c;
        const double alongBody3 = l3 * (7.5 * c * c - 1.5);
        d = Add(d, Add(Scale(u, f2 * alongSite2 + f3 * alongSite3), Scale(b, f2 * alongBody2 + f3 * alongBody3)));
        StepOneExtras({body, R, f2}, sinPhi, cosPhi, sinLa, cosLa, dr, dn, de);
    }
    // Step 2 in TT centuries since J2000 and UT hours of the day (UT1 taken as UTC).
    const double utc = gpsSeconds - GpsMinusUtc(gpsSeconds);
    const double T = (JulianDateOfGps(gpsSeconds + 51.184) - 2451545.0) / 36525.0;
    const double utDays = JulianDateOfGps(utc) + 0.5;
    StepTwo(T, (utDays - std::floor(utDays)) * 24, sinPhi, cosPhi, lon, dr, dn, de);
    // Radial, north and east back to Earth-fixed axes (spherical, as the Conventions' routine does).
    const V3 radial{cosPhi * cosLa, cosPhi * sinLa, sinPhi}, north{-sinPhi * cosLa, -sinPhi * sinLa, cosPhi},
        east{-sinLa, cosLa, 0};
    return Add(d, Add(Add(Scale(radial, dr), Scale(north, dn)), Scale(east, de)));
}

V3 OceanLoading(const double (&amplitude)[3][kOceanLoadingConstituents], const double (&phase)[3][kOceanLoadingConstituents],
                V3 site, double gpsSeconds) {
    // Doodson numbers (tau, s, h, p, N', ps) of M2 S2 N2 K2 K1 O1 P1 Q1 Mf Mm Ssa,
    // and the phase of the convention, degrees.
    static const int kDoodson[kOceanLoadingConstituents][6] = {{2, 0, 0, 0, 0, 0},  {2, 2, -2, 0, 0, 0}, {2, -1, 0, 1, 0, 0},
                                                               {2, 2, 0, 0, 0, 0},  {1, 1, 0, 0, 0, 0},  {1, -1, 0, 0, 0, 0},
                                                               {1, 1, -2, 0, 0, 0}, {1, -2, 0, 1, 0, 0}, {0, 2, 0, 0, 0, 0},
                                                               {0, 1, 0, -1, 0, 0}, {0, 0, 2, 0, 0, 0}};
    static const double kConvention[kOceanLoadingConstituents] = {0, 0, 0, 0, 90, -90, -90, -90, 0, 0, 0};
    const double utc = gpsSeconds - GpsMinusUtc(gpsSeconds);
    const double T = (JulianDateOfGps(gpsSeconds + 51.184) - 2451545.0) / 36525.0;
    const double utDays = JulianDateOfGps(utc) + 0.5;
    const double dayFraction = utDays - std::floor(utDays);
    // Delaunay arguments l, l', F, D, Omega (IERS 2010, eq. 5.43), degrees.
    const double l = 134.96340251 + T * (477198.8675605 + T * (0.0088553333 + T * (0.0000143431 - T * 0.000000068)));
    const double lp = 357.5291091806 + T * (35999.0502911389 + T * (-0.0001536667 + T * (0.0000000378 - T * 0.0000000032)));
    const double F = 93.27209062 + T * (483202.0174577222 + T * (-0.003542 + T * (-0.0000002881 + T * 0.0000000012)));
    const double D = 297.8501954694 + T * (445267.1114469445 + T * (-0.0017696111 + T * (0.0000018314 - T * 0.0000000088)));
    const double Om = 125.04455501 + T * (-1934.1362619722 + T * (0.0020756111 + T * (0.0000021394 - T * 0.0000000165)));
    // The Doodson variables from them.
    const double s = F + Om, h = s - D;
    const double args[6] = {360.0 * dayFraction - D, s, h, s - l, -Om, h - lp};
    // Nodal factors and angles (Pugh 1987, table 4.3), N the Moon's node.
    const double N = Om * kDeg, cN = std::cos(N), sN = std::sin(N);
    const double f[kOceanLoadingConstituents] = {1 - 0.037 * cN,
                                                 1,
                                                 1 - 0.037 * cN,
                                                 1.024 + 0.286 * cN,
                                                 1.006 + 0.115 * cN,
                                                 1.009 + 0.187 * cN,
                                                 1,
                                                 1.009 + 0.187 * cN,
                                                 1.043 + 0.414 * cN,
                                                 1 - 0.130 * cN,
                                                 1};
    const double u[kOceanLoadingConstituents] = {-2.1 * sN, 0,         -2.1 * sN,  -17.7 * sN, -8.9 * sN, 10.8 * sN,
                                                 0,         10.8 * sN, -23.7 * sN, 0,          0};
    double d[3] = {};
    for (int j = 0; j < kOceanLoadingConstituents; ++j) {
        double chi = kConvention[j] + u[j];
        for (int k = 0; k < 6; ++k) chi += kDoodson[j][k] * args[k];
        for (int c = 0; c < 3; ++c) d[c] += f[j] * amplitude[c][j] * std::cos((chi - phase[c][j]) * kDeg);
    }
    // Radial, west, south to Earth-fixed axes.
    const double lat = std::atan2(site.z, std::hypot(site.x, site.y)), lon = std::atan2(site.y, site.x);
    const V3 up{std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
    const V3 north{-std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon), std::cos(lat)};
    const V3 east{-std::sin(lon), std::cos(lon), 0};
    return Add(Scale(up, d[0]), Add(Scale(east, -d[1]), Scale(north, -d[2])));
}

void SecularPole(double gpsSeconds, double& xs, double& ys) {
    const double years = (JulianDateOfGps(gpsSeconds) - 2451545.0) / 365.25;
    xs = (55.0 + 1.677 * years) / 1000, ys = (320.5 + 3.460 * years) / 1000;
}

V3 PoleTide(V3 site, double gpsSeconds, double xp, double yp) {
    double xs = 0, ys = 0;
    SecularPole(gpsSeconds, xs, ys);
    const double m1 = xp - xs, m2 = -(yp - ys);
    const double lat = std::atan2(site.z, std::hypot(site.x, site.y)), lon = std::atan2(site.y, site.x);
    const double theta = std::numbers::pi / 2 - lat;
    const double a = m1 * std::cos(lon) + m2 * std::sin(lon);
    const double sr = -33 * std::sin(2 * theta) * a, sTheta = -9 * std::cos(2 * theta) * a,
                 sLambda = 9 * std::cos(theta) * (m1 * std::sin(lon) - m2 * std::cos(lon));
    const V3 up{std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
    const V3 south{std::sin(lat) * std::cos(lon), std::sin(lat) * std::sin(lon), -std::cos(lat)};
    const V3 east{-std::sin(lon), std::cos(lon), 0};
    return Scale(Add(Scale(up, sr), Add(Scale(south, sTheta), Scale(east, sLambda))), 1e-3);
}

}  // namespace gnss::models
