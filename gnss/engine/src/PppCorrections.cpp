// Models of precise point positioning: see PppCorrections.h for sources.
#include "PppCorrections.h"

namespace mzb::detail {

namespace {

constexpr double kAu = 149597870700.0;
constexpr double kEarthRadius = 6378136.6;       // m, IERS Conventions 2010, table 1.1
constexpr double kSunMassRatio = 332946.0482;    // GM_sun / GM_earth, IERS Conventions 2010, table 1.1
constexpr double kMoonMassRatio = 0.0123000371;  // GM_moon / GM_earth, likewise
constexpr double kGm = 3.986004418e14;           // m^3/s^2, likewise

double Rad(double deg) { return deg * kDeg; }
double Arcsec(double s) { return s / 3600.0 * kDeg; }

// Julian date of GPS seconds since 1980-01-06 (JD 2444244.5).
double JulianDate(double gpsSeconds) { return 2444244.5 + gpsSeconds / 86400.0; }

V3 EclipticToEcef(double lambda, double beta, double r, double eps, double gmst) {
    const V3 ecl{r * std::cos(beta) * std::cos(lambda), r * std::cos(beta) * std::sin(lambda), r * std::sin(beta)};
    const V3 eq{ecl.x, std::cos(eps) * ecl.y - std::sin(eps) * ecl.z, std::sin(eps) * ecl.y + std::cos(eps) * ecl.z};
    return {std::cos(gmst) * eq.x + std::sin(gmst) * eq.y, -std::sin(gmst) * eq.x + std::cos(gmst) * eq.y, eq.z};
}

}  // namespace

void SunMoon(double gpsSeconds, V3& sun, V3& moon) {
    // TT = GPS + 51.184 s; UT1 ~ UTC = GPS - 18 s (the leap seconds since 2017;
    // an error of a few seconds moves the bodies by a thousandth of a degree).
    const double jdTt = JulianDate(gpsSeconds + 51.184), jdUt = JulianDate(gpsSeconds - 18.0);
    const double T = (jdTt - 2451545.0) / 36525.0;
    const double eps = Rad(23.43929111);
    const double d = jdUt - 2451545.0;
    double gmst = std::fmod(Rad(280.46061837 + 360.98564736629 * d), 2 * std::numbers::pi);
    // The mean equinox of date: precession in longitude 1.3972 degrees a century.
    const double prec = Rad(1.3972 * T);

    const double M = Rad(357.5256 + 35999.049 * T);
    const double ls = Rad(282.9400) + M + Arcsec(6892 * std::sin(M) + 72 * std::sin(2 * M)) + prec;
    const double rs = (149.619 - 2.499 * std::cos(M) - 0.021 * std::cos(2 * M)) * 1e9;
    sun = EclipticToEcef(ls, 0, rs, eps, gmst);

    const double L0 = Rad(218.31617 + 481267.88088 * T) + prec;
    const double l = Rad(134.96292 + 477198.86753 * T), lp = Rad(357.52543 + 35999.04944 * T);
    const double F = Rad(93.27283 + 483202.01873 * T), D = Rad(297.85027 + 445267.11135 * T);
    const double lm = L0 + Arcsec(22640 * std::sin(l) + 769 * std::sin(2 * l) - 4586 * std::sin(l - 2 * D) +
                                  2370 * std::sin(2 * D) - 668 * std::sin(lp) - 412 * std::sin(2 * F) -
                                  212 * std::sin(2 * l - 2 * D) - 206 * std::sin(l + lp - 2 * D) +
                                  192 * std::sin(l + 2 * D) - 165 * std::sin(lp - 2 * D) + 148 * std::sin(l - lp) -
                                  125 * std::sin(D) - 110 * std::sin(l + lp) - 55 * std::sin(2 * F - 2 * D));
    const double bm = Arcsec(18520 * std::sin(F + lm - L0 + Arcsec(412 * std::sin(2 * F) + 541 * std::sin(lp))) -
                             526 * std::sin(F - 2 * D) + 44 * std::sin(l + F - 2 * D) - 31 * std::sin(-l + F - 2 * D) -
                             25 * std::sin(-2 * l + F) - 23 * std::sin(lp + F - 2 * D) + 21 * std::sin(-l + F) +
                             11 * std::sin(-lp + F - 2 * D));
    const double rm = (385000 - 20905 * std::cos(l) - 3699 * std::cos(2 * D - l) - 2956 * std::cos(2 * D) -
                       570 * std::cos(2 * l) + 246 * std::cos(2 * l - 2 * D) - 205 * std::cos(lp - 2 * D) -
                       171 * std::cos(l + 2 * D) - 152 * std::cos(l + lp - 2 * D)) *
                      1e3;
    moon = EclipticToEcef(lm, bm, rm, eps, gmst);
    (void)kAu;
}

double GpsMinusUtc(double gpsSeconds) {
    // The leap seconds since the GPS epoch (IERS Bulletin C): the day each took effect.
    static const int kSteps[][3] = {{1981, 7, 1}, {1982, 7, 1}, {1983, 7, 1}, {1985, 7, 1}, {1988, 1, 1}, {1990, 1, 1},
                                    {1991, 1, 1}, {1992, 7, 1}, {1993, 7, 1}, {1994, 7, 1}, {1996, 1, 1}, {1997, 7, 1},
                                    {1999, 1, 1}, {2006, 1, 1}, {2009, 1, 1}, {2012, 7, 1}, {2015, 7, 1}, {2017, 1, 1}};
    int n = 0;
    for (const auto& d : kSteps)
        if (gpsSeconds >= GpsSecondsOf(d[0], d[1], d[2], 0, 0, n + 1)) ++n;
    return n;
}

namespace {

struct BodyTerms {
    V3 b;        // Earth-fixed position, m
    double R;    // distance, m
    double f2;   // degree-2 scale, GM_b/GM_e Re^4/R^3, m
};

// Step 1 out of phase and the latitude dependence of l(1) (IERS 2010, eq.
// 7.10, 7.11 and 7.12a/b with hI, lI of the diurnal and semidiurnal bands and
// l(1) = 0.0012 diurnal, 0.0024 semidiurnal), as radial, north and east
// parts at the site.
void StepOneExtras(const BodyTerms& t, double sinPhi, double cosPhi, double sinLa, double cosLa, double& dr,
                   double& dn, double& de) {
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
constexpr double kDiurnal[31][9] = {
    {-3, 0, 2, 0, 0, -0.01, 0, 0, 0},      {-3, 2, 0, 0, 0, -0.01, 0, 0, 0},
    {-2, 0, 1, -1, 0, -0.02, 0, 0, 0},     {-2, 0, 1, 0, 0, -0.08, 0, -0.01, 0.01},
    {-2, 2, -1, 0, 0, -0.02, 0, 0, 0},     {-1, 0, 0, -1, 0, -0.10, 0, 0, 0},
    {-1, 0, 0, 0, 0, -0.51, 0, -0.02, 0.03}, {-1, 2, 0, 0, 0, 0.01, 0, 0, 0},
    {0, -2, 1, 0, 0, 0.01, 0, 0, 0},       {0, 0, -1, 0, 0, 0.02, 0, 0, 0},
    {0, 0, 1, 0, 0, 0.06, 0, 0, 0},        {0, 0, 1, 1, 0, 0.01, 0, 0, 0},
    {0, 2, -1, 0, 0, 0.01, 0, 0, 0},       {1, -3, 0, 0, 1, -0.06, 0, 0, 0},
    {1, -2, 0, -1, 0, 0.01, 0, 0, 0},      {1, -2, 0, 0, 0, -1.23, -0.07, 0.06, 0.01},
    {1, -1, 0, 0, -1, 0.02, 0, 0, 0},      {1, -1, 0, 0, 1, 0.04, 0, 0, 0},
    {1, 0, 0, -1, 0, -0.22, 0.01, 0.01, 0}, {1, 0, 0, 0, 0, 12.00, -0.80, -0.67, -0.03},
    {1, 0, 0, 1, 0, 1.73, -0.12, -0.10, 0}, {1, 0, 0, 2, 0, -0.04, 0, 0, 0},
    {1, 1, 0, 0, -1, -0.50, -0.01, 0.03, 0}, {1, 1, 0, 0, 1, 0.01, 0, 0, 0},
    {0, 1, 0, 1, -1, -0.01, 0, 0, 0},      {1, 2, -2, 0, 0, -0.01, 0, 0, 0},
    {1, 2, 0, 0, 0, -0.11, 0.01, 0.01, 0}, {2, -2, 1, 0, 0, -0.01, 0, 0, 0},
    {2, 0, -1, 0, 0, -0.02, 0, 0, 0},      {3, 0, 0, 0, 0, 0, 0, 0, 0},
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
void StepTwo(double T, double utHours, double sinPhi, double cosPhi, double lon, double& dr, double& dn,
             double& de) {
    double s = 218.31664563 + (481267.88194 + (-0.0014663889 + 0.00000185139 * T) * T) * T;
    const double tau = utHours * 15 + 280.4606184 + (36000.7700536 + (0.00038793 - 0.0000000258 * T) * T) * T - s;
    s += (1.396971278 + (0.000308889 + (0.000000021 + 0.000000007 * T) * T) * T) * T;
    const double h = 280.46645 + (36000.7697489 + (0.00030322222 + (0.000000020 - 0.00000000654 * T) * T) * T) * T;
    const double p = 83.35324312 + (4069.01363525 + (-0.01032172222 + (-0.0000124991 + 0.00000005263 * T) * T) * T) * T;
    const double nPrime =
        234.95544499 + (1934.13626197 + (-0.00207561111 + (-0.00000213944 + 0.00000001650 * T) * T) * T) * T;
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
        const double f2 = ratio * kEarthRadius * std::pow(kEarthRadius / R, 3);
        const double f3 = f2 * kEarthRadius / R;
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
    const double T = (JulianDate(gpsSeconds + 51.184) - 2451545.0) / 36525.0;
    const double utDays = JulianDate(utc) + 0.5;
    StepTwo(T, (utDays - std::floor(utDays)) * 24, sinPhi, cosPhi, lon, dr, dn, de);
    // Radial, north and east back to Earth-fixed axes (spherical, as the Conventions' routine does).
    const V3 radial{cosPhi * cosLa, cosPhi * sinLa, sinPhi}, north{-sinPhi * cosLa, -sinPhi * sinLa, cosPhi},
        east{-sinLa, cosLa, 0};
    return Add(d, Add(Add(Scale(radial, dr), Scale(north, dn)), Scale(east, de)));
}

V3 OceanLoading(const gnss::files::BlqStation& station, V3 site, double gpsSeconds) {
    // Doodson numbers (tau, s, h, p, N', ps) of M2 S2 N2 K2 K1 O1 P1 Q1 Mf Mm Ssa,
    // and the phase of the convention, degrees.
    static const int kDoodson[gnss::files::kBlqConstituents][6] = {
        {2, 0, 0, 0, 0, 0}, {2, 2, -2, 0, 0, 0}, {2, -1, 0, 1, 0, 0}, {2, 2, 0, 0, 0, 0},
        {1, 1, 0, 0, 0, 0}, {1, -1, 0, 0, 0, 0}, {1, 1, -2, 0, 0, 0}, {1, -2, 0, 1, 0, 0},
        {0, 2, 0, 0, 0, 0}, {0, 1, 0, -1, 0, 0}, {0, 0, 2, 0, 0, 0}};
    static const double kConvention[gnss::files::kBlqConstituents] = {0, 0, 0, 0, 90, -90, -90, -90, 0, 0, 0};
    const double utc = gpsSeconds - GpsMinusUtc(gpsSeconds);
    const double T = (JulianDate(gpsSeconds + 51.184) - 2451545.0) / 36525.0;
    const double utDays = JulianDate(utc) + 0.5;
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
    const double f[gnss::files::kBlqConstituents] = {1 - 0.037 * cN, 1, 1 - 0.037 * cN, 1.024 + 0.286 * cN,
                                                     1.006 + 0.115 * cN, 1.009 + 0.187 * cN, 1, 1.009 + 0.187 * cN,
                                                     1.043 + 0.414 * cN, 1 - 0.130 * cN, 1};
    const double u[gnss::files::kBlqConstituents] = {-2.1 * sN, 0, -2.1 * sN, -17.7 * sN, -8.9 * sN, 10.8 * sN, 0,
                                                     10.8 * sN, -23.7 * sN, 0, 0};
    double d[3] = {};
    for (int j = 0; j < gnss::files::kBlqConstituents; ++j) {
        double chi = kConvention[j] + u[j];
        for (int k = 0; k < 6; ++k) chi += kDoodson[j][k] * args[k];
        for (int c = 0; c < 3; ++c)
            d[c] += f[j] * station.Amplitude[c][j] * std::cos((chi - station.Phase[c][j]) * kDeg);
    }
    // Radial, west, south to Earth-fixed axes.
    const double lat = std::atan2(site.z, std::hypot(site.x, site.y)), lon = std::atan2(site.y, site.x);
    const V3 up{std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
    const V3 north{-std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon), std::cos(lat)};
    const V3 east{-std::sin(lon), std::cos(lon), 0};
    return Add(Scale(up, d[0]), Add(Scale(east, -d[1]), Scale(north, -d[2])));
}

void SecularPole(double gpsSeconds, double& xs, double& ys) {
    const double years = (JulianDate(gpsSeconds) - 2451545.0) / 365.25;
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

Attitude NominalAttitude(V3 satellite, V3 sun) {
    Attitude a;
    a.z = Unit(Scale(satellite, -1));
    a.y = Unit(Cross(a.z, Unit(Sub(sun, satellite))));
    a.x = Cross(a.y, a.z);
    return a;
}

bool InEarthShadow(V3 satellite, V3 sun) {
    const V3 s = Unit(sun);
    const double along = Dot(satellite, s);
    if (along >= 0) return false;
    return Len(Sub(satellite, Scale(s, along))) < kEarthRadius;
}

double WindUp(V3 satellite, V3 receiver, const Attitude& a, V3 north, V3 west, double previous) {
    const V3 k = Unit(Sub(receiver, satellite));
    const V3 ds = Sub(Sub(a.x, Scale(k, Dot(k, a.x))), Cross(k, a.y));
    const V3 dr = Add(Sub(north, Scale(k, Dot(k, north))), Cross(k, west));
    const double c = std::clamp(Dot(ds, dr) / (Len(ds) * Len(dr)), -1.0, 1.0);
    double phi = std::acos(c) / (2 * std::numbers::pi);
    if (Dot(k, Cross(ds, dr)) < 0) phi = -phi;
    return phi + std::round(previous - phi);
}

double ShapiroDelay(V3 satellite, V3 receiver) {
    const double rs = Len(satellite), rr = Len(receiver), rho = Len(Sub(satellite, receiver));
    return 2 * kGm / (kC * kC) * std::log((rs + rr + rho) / (rs + rr - rho));
}

}  // namespace mzb::detail
