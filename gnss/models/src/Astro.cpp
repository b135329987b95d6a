// The Sun and the Moon, GPS - UTC and the Shapiro delay: see Astro.h for sources.
#include "gnss/models/Astro.h"

#include "gnss/models/Constants.h"
#include "utils/CivilDays.h"

#include <numbers>

namespace gnss::models {

namespace {

constexpr double kAu = 149597870700.0;
constexpr double kGm = 3.986004418e14;  // m^3/s^2, IERS Conventions 2010, table 1.1
constexpr double kDeg = std::numbers::pi / 180;
constexpr long kGpsEpochFromUnix = 3657;  // days, 1970-01-01 to 1980-01-06

double Rad(double deg) { return deg * kDeg; }
double Arcsec(double s) { return s / 3600.0 * kDeg; }

// Converts spherical ecliptic coordinates (radians) to Cartesian, turns them about x by the
// obliquity eps to the equator, then about z by the sidereal angle gmst into the Earth-fixed
// frame. The result has the unit of r.
V3 EclipticToEcef(double lambda, double beta, double r, double eps, double gmst) {
    const V3 ecl{r * std::cos(beta) * std::cos(lambda), r * std::cos(beta) * std::sin(lambda), r * std::sin(beta)};
    const V3 eq{ecl.x, std::cos(eps) * ecl.y - std::sin(eps) * ecl.z, std::sin(eps) * ecl.y + std::cos(eps) * ecl.z};
    return {std::cos(gmst) * eq.x + std::sin(gmst) * eq.y, -std::sin(gmst) * eq.x + std::cos(gmst) * eq.y, eq.z};
}

}  // namespace

void SunMoon(double gpsSeconds, V3& sun, V3& moon) {
    // TT = GPS + 51.184 s; UT1 ~ UTC = GPS - 18 s (the leap seconds since 2017;
    // an error of a few seconds moves the bodies by a thousandth of a degree).
    const double jdTt = JulianDateOfGps(gpsSeconds + 51.184), jdUt = JulianDateOfGps(gpsSeconds - 18.0);
    // Julian centuries of TT since J2000 drive the orbital series; the Earth's rotation takes the
    // UT days d instead.
    const double T = (jdTt - 2451545.0) / 36525.0;
    const double eps = Rad(23.43929111);
    const double d = jdUt - 2451545.0;
    double gmst = std::fmod(Rad(280.46061837 + 360.98564736629 * d), 2 * std::numbers::pi);
    // The mean equinox of date: precession in longitude 1.3972 degrees a century.
    const double prec = Rad(1.3972 * T);

    const double M = Rad(357.5256 + 35999.049 * T);
    const double ls = Rad(282.9400) + M + Arcsec(6892 * std::sin(M) + 72 * std::sin(2 * M)) + prec;
    // In metres: M = 0 gives 149.619 - 2.499 - 0.021 = 147.099 million km, M = pi gives 152.097.
    const double rs = (149.619 - 2.499 * std::cos(M) - 0.021 * std::cos(2 * M)) * 1e9;
    sun = EclipticToEcef(ls, 0, rs, eps, gmst);

    // prec enters lm through L0 but cancels in the difference lm - L0 that the latitude bm uses,
    // so lm has to be computed before bm.
    const double L0 = Rad(218.31617 + 481267.88088 * T) + prec;
    const double l = Rad(134.96292 + 477198.86753 * T), lp = Rad(357.52543 + 35999.04944 * T);
    const double F = Rad(93.27283 + 483202.01873 * T), D = Rad(297.85027 + 445267.11135 * T);
    const double lm =
        L0 + Arcsec(22640 * std::sin(l) + 769 * std::sin(2 * l) - 4586 * std::sin(l - 2 * D) + 2370 * std::sin(2 * D) -
                    668 * std::sin(lp) - 412 * std::sin(2 * F) - 212 * std::sin(2 * l - 2 * D) - 206 * std::sin(l + lp - 2 * D) +
                    192 * std::sin(l + 2 * D) - 165 * std::sin(lp - 2 * D) + 148 * std::sin(l - lp) - 125 * std::sin(D) -
                    110 * std::sin(l + lp) - 55 * std::sin(2 * F - 2 * D));
    const double bm =
        Arcsec(18520 * std::sin(F + lm - L0 + Arcsec(412 * std::sin(2 * F) + 541 * std::sin(lp))) - 526 * std::sin(F - 2 * D) +
               44 * std::sin(l + F - 2 * D) - 31 * std::sin(-l + F - 2 * D) - 25 * std::sin(-2 * l + F) -
               23 * std::sin(lp + F - 2 * D) + 21 * std::sin(-l + F) + 11 * std::sin(-lp + F - 2 * D));
    // The series is in kilometres; the closing factor 1e3 brings it to metres.
    const double rm = (385000 - 20905 * std::cos(l) - 3699 * std::cos(2 * D - l) - 2956 * std::cos(2 * D) -
                       570 * std::cos(2 * l) + 246 * std::cos(2 * l - 2 * D) - 205 * std::cos(lp - 2 * D) -
                       171 * std::cos(l + 2 * D) - 152 * std::cos(l + lp - 2 * D)) *
                      1e3;
    moon = EclipticToEcef(lm, bm, rm, eps, gmst);
    (void)kAu;
}

// Counts the steps already passed. In GPS time a step's UTC midnight lies later by the new offset,
// n + 1 seconds: 1981-07-01 is day 542 from the GPS epoch, so the result becomes 1 at 542 * 86400
// + 1 = 46828801 s. The rows must stay in date order, because n also serves as the row's number;
// after the last row the result stays 18.
double GpsMinusUtc(double gpsSeconds) {
    // The leap seconds since the GPS epoch (IERS Bulletin C): the day each took effect.
    static const int kSteps[][3] = {{1981, 7, 1}, {1982, 7, 1}, {1983, 7, 1}, {1985, 7, 1}, {1988, 1, 1}, {1990, 1, 1},
                                    {1991, 1, 1}, {1992, 7, 1}, {1993, 7, 1}, {1994, 7, 1}, {1996, 1, 1}, {1997, 7, 1},
                                    {1999, 1, 1}, {2006, 1, 1}, {2009, 1, 1}, {2012, 7, 1}, {2015, 7, 1}, {2017, 1, 1}};
    int n = 0;
    for (const auto& d : kSteps)
        if (gpsSeconds >= (civil::DaysFromCivil(d[0], d[1], d[2]) - kGpsEpochFromUnix) * 86400.0 + (n + 1)) ++n;
    return n;
}

// The extra path in metres, from the distances to the Earth's centre and to each other. The factor
// before the logarithm is about 8.87 mm; a satellite at 26560 km straight above a receiver at 6378
// km gives ln(4.16), some 12.7 mm.
double ShapiroDelay(V3 satellite, V3 receiver) {
    const double rs = Len(satellite), rr = Len(receiver), rho = Len(Sub(satellite, receiver));
    return 2 * kGm / (kSpeedOfLight * kSpeedOfLight) * std::log((rs + rr + rho) / (rs + rr - rho));
}

}  // namespace gnss::models
