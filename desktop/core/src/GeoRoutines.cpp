/*
 * Converts between earth-centred XYZ, geodetic latitude, longitude and height, and local
 * north-east-up vectors, between GPS time and calendar forms, and turns angles and numbers into
 * text. Angles cross the interface in degrees and are computed in radians in long double. GPS
 * times are whole ticks counted from the GPS epoch, and the UTC-based conversions pass through
 * LeapTicks, whose count may be read from a database. The degree texts share DmsUnits for
 * splitting and rounding, while decimal numbers go through FormatFloatPattern and FixedText. The
 * one piece of mutable state here is the longitude range flag, which affects the XYZ to geodetic
 * conversions.
 */
#include "core/GeoRoutines.h"
#include "utils/Text.h"

#include "gnss/models/Calendar.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "gnss/models/Geodesy.h"
#include "core/LeapSecondsDatabase.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "utils/GeodeticExtended.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <iterator>

namespace qvx {

const EllipsoidAxes kWGS84{gnss::models::kWgs84SemiMajorAxis, gnss::models::kWgs84SemiMinorAxis};

namespace {

using ld = long double;
constexpr ld kPi = 3.141592653589793238462643383279502884L;
constexpr ld kDeg = kPi / 180;
// One tick is 0.1 ms. A week of 6048000000 ticks does not fit in 32 bits, so tick arithmetic has
// to widen to int64_t before multiplying.
constexpr int64_t kTicksPerSecond = 10000;
constexpr int64_t kTicksPerDay = 864000000;
constexpr int64_t kTicksPerWeek = 6048000000;
constexpr int64_t kMjdOffset = 15018;  // MJD = date value + 15018

// Process-wide: switching it changes the longitudes of later XYZToBLH calls on every thread. No
// other data is published through it, so the relaxed load there is enough.
std::atomic<bool> g_lon360{false};

// llrint follows the current rounding mode; in the default mode a half goes to the even neighbour,
// so 2.5 gives 2 and 3.5 gives 4.
int64_t RoundTicks(long double v) { return static_cast<int64_t>(std::llrint(v)); }

// Leap seconds in ticks: a count of 18 gives 180000. The lookup takes ticks from the GPS epoch, so
// callers subtract kGpsEpochDay first.
int64_t LeapTicks(int64_t t) { return static_cast<int64_t>(gnss::models::LeapSecondsAt(t)) * kTicksPerSecond; }

// The ticks of a date value counted from the GPS epoch, keeping the tick.
int64_t DateTimeTicks(double x) {
    // floor, not truncation, keeps the fraction in 0 to 1 for negative date values too: -0.25 is
    // day -1 plus 0.75. Splitting off the day first lets the fraction be scaled to ticks without
    // the day number using up its digits.
    const double day = std::floor(x);
    return (static_cast<int64_t>(day) - gnss::models::kGpsEpochDay) * kTicksPerDay +
           RoundTicks((static_cast<ld>(x) - day) * kTicksPerDay);
}

double TicksToDateTime(int64_t t) {
    // Floor division leaves a remainder of 0 to kTicksPerDay - 1, so a time before the epoch still
    // gets a positive time of day: t = -1 is the last tick of the day before.
    const int64_t day = gnss::models::FloorDiv(t, kTicksPerDay);
    return static_cast<double>(day + gnss::models::kGpsEpochDay) +
           static_cast<double>(t - day * kTicksPerDay) / static_cast<double>(kTicksPerDay);
}

}  // namespace

void SetLongitudes0To360(bool on) { g_lon360.store(on); }

// A null ell selects WGS84. Otherwise an ellipsoid is built from the axes on each call; a loop
// over many points can build it once and use the overload below.
void XYZToBLH(double x, double y, double z, const EllipsoidAxes* ell, double& lat, double& lon, double& h) {
    XYZToBLH(x, y, z, ell ? geodetic::Ellipsoid::FromAxes(ell->a, ell->b) : geodetic::kWgs84, lat, lon, h);
}

void XYZToBLH(double x, double y, double z, const geodetic::Ellipsoid& ell, double& lat, double& lon, double& h) {
    const gnss::models::GeodeticRadians g = ell.EcefToGeodetic(x, y, z);
    h = g.h;
    // Degrees in extended precision: 90 and 180 degrees come out exact.
    double latDeg = static_cast<double>(g.lat / kDeg);
    double lonDeg = static_cast<double>(g.lon / kDeg);
    // The range is applied before the results are stored, so when NormalizeDegrees throws, lat and
    // lon keep their old values while h is already written. A longitude of -90 becomes 270 with
    // the flag on and stays -90 with it off.
    NormalizeDegrees(lonDeg, g_lon360.load(std::memory_order_relaxed) ? DegreeRange::From0To360 : DegreeRange::UpTo180);
    // Guards the limits against rounding in the conversion, so callers can rely on latitudes of
    // -90 to 90.
    if (latDeg > 90) latDeg = 90;
    if (latDeg < -90) latDeg = -90;
    lat = latDeg;
    lon = lonDeg;
}

BLH XYZToBLHRec(const Vec3& v) {
    BLH r{};
    XYZToBLH(v[0], v[1], v[2], nullptr, r.lat, r.lon, r.h);
    return r;
}

BLH XYZToBLHEll(const Vec3& v, const EllipsoidAxes& ell) {
    BLH r{};
    XYZToBLH(v[0], v[1], v[2], &ell, r.lat, r.lon, r.h);
    return r;
}

// The axes become an ExtendedEllipsoid on each call, with kWGS84 standing in for a null ell.
// Latitude and longitude are in degrees, and h is in the unit of the axes.
void BLHToXYZ(double lat, double lon, double h, const EllipsoidAxes* ell, double& x, double& y, double& z) {
    const EllipsoidAxes& e = ell ? *ell : kWGS84;
    BLHToXYZ(lat, lon, h, geodetic::ExtendedEllipsoid(e.a, e.b), x, y, z);
}

void BLHToXYZ(double lat, double lon, double h, const geodetic::ExtendedEllipsoid& ell, double& x, double& y, double& z) {
    const geodetic::Cartesian c = geodetic::GeodeticToEcefExtended(ell, lat * kDeg, lon * kDeg, h);
    // Components within 0.1 micrometre of zero are zero (a point on the
    // axis or the equator keeps its exact zeros).
    auto clean = [](double v) { return std::fabs(v) < 1e-7 ? 0.0 : v; };
    x = clean(c.x);
    y = clean(c.y);
    z = clean(c.z);
}

// Rotates a local vector at point into the XYZ axes. The result is a difference vector: point
// itself is not added. At latitude 0, longitude 0 the vector {1, 2, 3} gives {3, 2, 1}, because up
// lies along X, east along Y and north along Z. The local frame is that of WGS84.
Vec3 NEUToXYZ(const Vec3& neu, const Vec3& point) {
    double lat, lon, h;
    XYZToBLH(point[0], point[1], point[2], nullptr, lat, lon, h);
    const ld phi = lat * kDeg, lam = lon * kDeg;
    const ld sp = std::sin(phi), cp = std::cos(phi), sl = std::sin(lam), cl = std::cos(lam);
    const ld n = neu[0], e = neu[1], u = neu[2];
    return {static_cast<double>(-sp * cl * n - sl * e + cp * cl * u), static_cast<double>(-sp * sl * n + cl * e + cp * sl * u),
            static_cast<double>(cp * n + sp * u)};
}

// The transpose of the rotation in NEUToXYZ, and so its inverse. xyz must be a difference from
// point, not a position: at latitude 0, longitude 0, {3, 2, 1} comes back as {1, 2, 3}.
Vec3 XYZToNEU(const Vec3& xyz, const Vec3& point) {
    double lat, lon, h;
    XYZToBLH(point[0], point[1], point[2], nullptr, lat, lon, h);
    const ld phi = lat * kDeg, lam = lon * kDeg;
    const ld sp = std::sin(phi), cp = std::cos(phi), sl = std::sin(lam), cl = std::cos(lam);
    const ld x = xyz[0], y = xyz[1], z = xyz[2];
    return {static_cast<double>(-sp * cl * x - sp * sl * y + cp * z), static_cast<double>(-sl * x + cl * y),
            static_cast<double>(cp * cl * x + cp * sl * y + sp * z)};
}

double DistanceXYZ(const Vec3& a, const Vec3& b) {
    // One operand is widened before each subtraction, so the small difference of two large
    // coordinates is not first rounded to double.
    const ld dx = static_cast<ld>(a[0]) - b[0], dy = static_cast<ld>(a[1]) - b[1], dz = static_cast<ld>(a[2]) - b[2];
    return static_cast<double>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// The straight line between the two points at height 0, not the arc along the surface, so it falls
// further below the arc length as the points move apart.
double SurfaceChordDistance(double lat1, double lon1, double lat2, double lon2) {
    Vec3 p, q;
    BLHToXYZ(lat1, lon1, 0, nullptr, p[0], p[1], p[2]);
    BLHToXYZ(lat2, lon2, 0, nullptr, q[0], q[1], q[2]);
    return DistanceXYZ(p, q);
}

double HorizontalDistanceXYZ(const Vec3& a, const Vec3& b) {
    const BLH pa = XYZToBLHRec(a);
    const BLH pb = XYZToBLHRec(b);
    Vec3 moved;
    // b is moved along its own vertical to the height of a, which takes the height difference out
    // of the distance. As the height of a is the reference, swapping the arguments can change the
    // result slightly when the heights differ.
    BLHToXYZ(pb.lat, pb.lon, pa.h, nullptr, moved[0], moved[1], moved[2]);
    return DistanceXYZ(a, moved);
}

// Works in place in both directions. With toSigmas false it takes sigmas and correlations and
// returns variances and covariances: sx = 2, sy = 3, cxy = 0.5 become 4, 9 and 3. With toSigmas
// true it takes those back to 2, 3 and 0.5.
void ConvertCovariance(double& sx, double& sy, double& sz, bool toSigmas, double& cyz, double& cxz, double& cxy) {
    constexpr double kMin = 1e-8;
    // The floor applies to the input, whichever kind it is: 1e-8 as a sigma in one direction, and
    // as a variance in the other, where the smallest resulting sigma is 1e-4.
    if (sx < kMin) sx = kMin;
    if (sy < kMin) sy = kMin;
    if (sz < kMin) sz = kMin;
    if (!toSigmas) {
        // The products need the sigmas, so they come before the squares overwrite sx, sy and sz.
        cyz = sy * sz * cyz;
        cxz = sx * sz * cxz;
        cxy = sx * sy * cxy;
        sx *= sx;
        sy *= sy;
        sz *= sz;
        return;
    }
    sx = std::sqrt(sx);
    sy = std::sqrt(sy);
    sz = std::sqrt(sz);
    // A product of sigmas at or below kMin gives correlation 0 instead of a quotient blown up by a
    // tiny divisor.
    auto corr = [](double c, double s1, double s2) { return std::fabs(s1 * s2) <= kMin ? 0.0 : c / (s1 * s2); };
    cyz = corr(cyz, sy, sz);
    cxz = corr(cxz, sx, sz);
    cxy = corr(cxy, sx, sy);
}

// Each mode corrects one side only. From0To360 raises negative angles and leaves 370 as it is; the
// other mode lowers angles above 180 and leaves -190 as it is.
void NormalizeDegrees(double& angle, DegreeRange mode) {
    if (std::isnan(angle)) return;
    if (mode == DegreeRange::From0To360) {
        while (angle < 0) {
            angle += 360;
            // Tested after the step, so -3959 is still brought into range while -3960 throws. The
            // limit also ends the loop for infinities and for values so large that adding 360 no
            // longer changes them.
            if (angle <= -3600) throw EPlatformError("Bad degrees");
        }
    } else {
        while (angle > 180) {
            angle -= 360;
            if (angle >= 3600) throw EPlatformError("Bad degrees");
        }
    }
}

// --- GPS time -----------------------------------------------------------------

void GPSTimeToWeekTow(int64_t t, int& week, int64_t& tow) {
    // This division truncates toward zero, so the week and a tow of 0 to kTicksPerWeek - 1 hold
    // for t of 0 or more; t = -1 gives week 0 and tow -1.
    week = static_cast<int>(t / kTicksPerWeek);
    tow = t - static_cast<int64_t>(week) * kTicksPerWeek;
}

void GPSTimeToWeekDay(int64_t t, int& week, int& day) {
    int64_t tow = 0;
    GPSTimeToWeekTow(t, week, tow);
    day = static_cast<int>(tow / kTicksPerDay);
}

// The start of the day in GPS time, with no leap seconds involved. Day 0 is the first day of the
// week, and a day of 7 or more simply runs on into the following week.
int64_t WeekDayToGPSTime(int week, int day) {
    return static_cast<int64_t>(week) * kTicksPerWeek + static_cast<int64_t>(day) * kTicksPerDay;
}

// Stays on the GPS time scale; GPSTimeToUTC is the one that takes the leap seconds off.
double GPSTimeToDateTimeGPS(int64_t t) { return TicksToDateTime(t); }

double GPSTimeToUTC(int64_t t) { return TicksToDateTime(t - LeapTicks(t)); }

// Takes a UTC date value. The leap count is looked up with the UTC ticks, before the leap seconds
// are added.
int64_t DateTimeToGPSTime(double utc) {
    const int64_t g = DateTimeTicks(utc);
    return g + LeapTicks(g);
}

void DateTimeToWeekTow(double utc, int& week, int64_t& tow) {
    const int64_t t = DateTimeToGPSTime(utc);
    // Two floor divisions, by day and then by 7, keep tow within 0 to kTicksPerWeek - 1 before the
    // epoch as well: t = -1 gives week -1 and tow 6047999999.
    const int64_t day = gnss::models::FloorDiv(t, kTicksPerDay);
    week = static_cast<int>(gnss::models::FloorDiv(day, 7));
    tow = t - static_cast<int64_t>(week) * kTicksPerWeek;
}

void GPSTimeToMJD(int64_t t, int& mjd, int& secondsOfDay) {
    const int64_t u = t - LeapTicks(t);
    const int64_t day = gnss::models::FloorDiv(u, kTicksPerDay);
    // Adding half a second before the division rounds to the nearest second. At 23:59:59.5 the sum
    // is 863995000 + 5000 ticks, which gives 86400 and needs the carry below.
    int64_t sod = (u - day * kTicksPerDay + kTicksPerSecond / 2) / kTicksPerSecond;
    int64_t d = day;
    if (sod >= 86400) {  // 23:59:59.5 and later belong to the next day's second 0
        sod -= 86400;
        ++d;
    }
    mjd = static_cast<int>(d + gnss::models::kGpsEpochDay + kMjdOffset);
    secondsOfDay = static_cast<int>(sod);
}

// Takes UTC, like the output of GPSTimeToMJD, but the seconds may have a fraction, kept to the
// tick. Seconds beyond 86400 run on into the next day, since they are only added.
int64_t MJDToGPSTime(int mjd, double secondsOfDay) {
    const int64_t g = (static_cast<int64_t>(mjd) - kMjdOffset - gnss::models::kGpsEpochDay) * kTicksPerDay +
                      RoundTicks(static_cast<ld>(secondsOfDay) * kTicksPerSecond);
    return g + LeapTicks(g);
}

void GPSTimeToYearDoy(int64_t t, int& year, int& doy) {
    // The leap seconds come off first, so the year and day of year are those of the UTC date. Days
    // count from 1, hence the + 1 below.
    const int64_t day = gnss::models::FloorDiv(t - LeapTicks(t), kTicksPerDay) + gnss::models::kGpsEpochDay;
    const gnss::models::CivilDate c = gnss::models::CivilFromDays(day);
    year = c.year;
    doy = static_cast<int>(day - gnss::models::DaysFromCivil(c.year, 1, 1) + 1);
}

// Gives the GPS time of UTC midnight at the start of the day. doy is not checked against the
// length of the year: 366 in a common year means 1 January of the next.
int64_t YearDoyToGPSTime(int year, int doy) {
    const int64_t g = (gnss::models::DaysFromCivil(year, 1, 1) + doy - 1 - gnss::models::kGpsEpochDay) * kTicksPerDay;
    return g + LeapTicks(g);
}

std::string DayOfYearText(int64_t t) {
    int year = 0, doy = 0;
    GPSTimeToYearDoy(t, year, doy);
    return std::to_string(doy);
}

// Expects each begin not to exceed its end. Intervals that only touch do not overlap: 0 to 10 and
// 10 to 20 give nothing. An empty interval within the other is returned as it is, so 0 to 10 and
// 10 to 10 give 10 to 10.
std::optional<std::pair<int64_t, int64_t>> IntervalOverlap(int64_t b1, int64_t e1, int64_t b2, int64_t e2) {
    if (b2 >= b1) {
        if (e2 <= e1) return std::make_pair(b2, e2);
        if (e1 > b2) return std::make_pair(b2, e1);
        return std::nullopt;
    }
    if (e1 <= e2) return std::make_pair(b1, e1);
    if (e2 > b1) return std::make_pair(b1, e2);
    return std::nullopt;
}

// For a mode outside 0 to 4 text is left unchanged, so the caller's initial value serves as the
// default.
void TimeModeName(int mode, std::string& text) {
    if (mode >= 0 && mode <= 2) {
        text = GetStr(216);
    } else if (mode == 3) {
        text = GetStr(217);
    } else if (mode == 4) {
        text = GetStr(510);
    }
}

// --- degree texts ---------------------------------------------------------------

namespace {

constexpr ld kSecondScales[] = {1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L, 1e8L, 1e9L};

// DegToDMS with the seconds in whole units of the last of the 0 to 9 places.
void DmsUnits(double angle, int decimals, int& degrees, int& minutes, int64_t& secUnits) {
    const ld x = angle;
    const ld ax = std::fabs(x);
    ld whole = std::trunc(ax);
    const ld minutesAll = (ax - whole) * 60;
    ld mins = std::trunc(minutesAll);
    const ld scale = kSecondScales[decimals];
    // Rounded in whole units of the last decimal, so the text can never show 60.
    secUnits = static_cast<int64_t>(std::llrint((minutesAll - mins) * 60 * scale));
    // Carries a rounded-up second into minutes and degrees. For 59.9999999 at 2 places the seconds
    // come to 5999.964 units, round to 6000 and become 0; minutes go from 59 to 60 and then to 0,
    // and degrees become 60.
    if (secUnits >= static_cast<int64_t>(60 * scale)) {
        secUnits = 0;
        mins += 1;
    }
    if (mins >= 60) {
        mins = 0;
        whole += 1;
    }
    degrees = static_cast<int>(x < 0 ? -whole : whole);
    minutes = static_cast<int>(mins);
}

int ClampedPlaces(int decimals) { return std::clamp(decimals, 0, 9); }

}  // namespace

void DegToDMS(double angle, int decimals, int& degrees, int& minutes, double& seconds) {
    decimals = ClampedPlaces(decimals);
    int64_t secUnits = 0;
    DmsUnits(angle, decimals, degrees, minutes, secUnits);
    seconds = static_cast<double>(secUnits / kSecondScales[decimals]);
}

namespace {

// The seconds with two integer digits and the places. Up to 9 places they
// are the digits of the whole units, which is the text the double of
// units / 10^places gives at those places (its error is far below half a unit).
void AppendSeconds(std::string& out, int64_t secUnits, int decimals) {
    // The units are in steps of 1e-9 here, because the callers clamp the places to 9 for DmsUnits
    // but pass the requested number on to this function.
    if (decimals > 9) {
        const double seconds = static_cast<double>(secUnits / kSecondScales[9]);
        out += FormatFloatPattern("00." + std::string(static_cast<size_t>(decimals), '0'), seconds);
        return;
    }
    decimals = ClampedPlaces(decimals);
    char digits[32];
    int n = 0, k = 0;
    int64_t v = secUnits;
    // Digits are produced from the last to the first and reversed afterwards. Running until k
    // reaches decimals + 2 supplies the leading zeros: 725 units at 2 places are written as 5, 2,
    // point, 7, 0 and come out as 07.25.
    do {
        if (k == decimals && decimals > 0) digits[n++] = '.';
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
        ++k;
    } while (k < decimals + 2 || v > 0);
    std::reverse(digits, digits + n);
    out.append(digits, static_cast<size_t>(n));
}

// Degrees, minutes and seconds appended to the prefix already in out.
void AppendDmsBody(std::string& out, int absDegrees, int minutes, int64_t seconds, int decimals, std::string_view sep,
                   bool closing) {
    char head[32];
    // An int needs at most 11 characters, so the limit of 16 leaves room in head for the two UTF-8
    // bytes of the degree sign.
    char* w = std::to_chars(head, head + 16, absDegrees).ptr;
    *w++ = '\xC2', *w++ = '\xB0';
    out.append(head, w);
    out += sep;
    // DmsUnits gives minutes of 0 to 59: two digits
    head[0] = static_cast<char>('0' + minutes / 10), head[1] = static_cast<char>('0' + minutes % 10), head[2] = '\'';
    out.append(head, 3);
    out += sep;
    AppendSeconds(out, seconds, decimals);
    if (closing) out += '"';
}

}  // namespace

// For latitude -12.5 at 2 places with a space as separator and the hemisphere on, the text is S
// 12° 30' 00.00". The closing second mark appears only together with the hemisphere letter.
std::string LatLonToDMSText(bool latitude, int decimals, std::string_view separator, bool withHemisphere, double angle) {
    int d, m;
    int64_t s;
    DmsUnits(angle, ClampedPlaces(decimals), d, m, s);
    std::string out;
    out.reserve(24 + 2 * separator.size());
    // Without the hemisphere, a negative angle of less than one degree keeps its sign.
    if (withHemisphere)
        out += latitude ? (angle >= 0 ? "N " : "S ") : (angle >= 0 ? "E " : "W ");
    else if (angle < 0)
        out += '-';
    AppendDmsBody(out, std::abs(d), m, s, decimals, separator, withHemisphere);
    return out;
}

std::string LatLonToDMSTextKind(int kind, int decimals, std::string_view separator, bool withHemisphere, double angle) {
    int d, m;
    int64_t s;
    DmsUnits(angle, ClampedPlaces(decimals), d, m, s);
    std::string out;
    out.reserve(24 + 2 * separator.size());
    // Kind 2 is a plain signed angle: it gets a minus and a space and never a letter, even with
    // withHemisphere set, which then controls just the closing second mark.
    if (kind == 2) {
        if (angle < 0) out += "- ";
    } else if (withHemisphere) {
        // Zero lies on the equator and the prime meridian: north and east, as in LatLonToDMSText.
        out += kind == 0 ? (angle >= 0 ? "N " : "S ") : (angle >= 0 ? "E " : "W ");
    } else if (angle < 0) {
        out += '-';
    }
    AppendDmsBody(out, std::abs(d), m, s, decimals, separator, withHemisphere);
    return out;
}

std::string LatLonToDegText(bool latitude, int decimals, double angle) {
    return LatLonToDegTextKind(latitude ? 0 : 1, decimals, angle);
}

std::string LatLonToDegTextKind(int kind, int decimals, double angle) {
    std::string prefix;
    if (kind == 2) {
        prefix = angle < 0 ? "- " : "";
    } else {
        // The letter follows the unrounded angle, so -0.0001 as a latitude at 3 places reads S
        // 0.000°.
        prefix = kind == 0 ? (angle >= 0 ? "N " : "S ") : (angle >= 0 ? "E " : "W ");
    }
    std::string pattern = "0";
    if (decimals > 0) pattern += "." + std::string(static_cast<size_t>(decimals), '0');
    return prefix + FormatFloatPattern(pattern, std::fabs(angle)) + "\xC2\xB0";
}

double StrToFloatAnySep(std::string_view text) {
    std::string s = text::Trim(text);
    for (char& c : s)
        if (c == ',') c = '.';
    double v = 0;
    // The message trims the original text again because s has already had its commas replaced; the
    // user sees the number as it was typed.
    if (!TextToFloat(s, '.', v)) throw EConvertError("'" + text::Trim(text) + "' is not a valid floating point value");
    return v;
}

namespace {

// The fixed text of a value of 0 or more at the places, as to_chars writes
// it (the binary value rounded), in buf. Below 2^52 units every half unit
// is a double, so the value scaled by 10^places (the product rounded) lies
// on the same side of each half as the product itself, or on it: off a
// half, its nearest units are the text's digits and to_chars need not make
// them. On a half, beyond 15 places and from 2^52 units on, to_chars does.
std::string_view FixedText(double value, int places, char (&buf)[400]) {
    static constexpr double kScale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // Beyond 15 places there is no scale in the table; 2^52 makes the test below fail and sends
    // the value to to_chars.
    const double scaled = places <= 15 ? value * kScale[places] : 0x1p52;
    const double whole = std::floor(scaled);
    if (scaled < 0x1p52 && scaled - whole != 0.5) {
        const int64_t units = static_cast<int64_t>(whole) + (scaled - whole > 0.5 ? 1 : 0);
        char digits[24];
        const int n = static_cast<int>(std::to_chars(digits, digits + sizeof digits, units).ptr - digits);
        char* at = buf;
        // units has no leading zeros, so a value below one needs its 0 and the zeros after the
        // point added. For 0.05 at 3 places the digits are 50: a 0, the point, one filled zero and
        // then 50 make 0.050.
        if (n <= places) {  // below one
            *at++ = '0';
        } else {
            at = std::copy(digits, digits + n - places, at);
        }
        if (places > 0) {
            *at++ = '.';
            at = std::fill_n(at, std::max(places - n, 0), '0');
            at = std::copy(digits + std::max(n - places, 0), digits + n, at);
        }
        return {buf, static_cast<size_t>(at - buf)};
    }
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, places);
    return {buf, static_cast<size_t>(res.ptr - buf)};
}

}  // namespace

// In the pattern a 0 is a digit that is always shown and a # after the point one shown only if
// needed; other characters are ignored. 1.5 gives 1.5 with 0.0## and 01.50 with 00.00.
std::string FormatFloatPattern(std::string_view pattern, double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    const size_t dot = pattern.find('.');
    const std::string_view intPart = pattern.substr(0, dot);
    const std::string_view fracPart = dot == std::string_view::npos ? std::string_view() : pattern.substr(dot + 1);
    int minInt = 0;
    for (char c : intPart) minInt += c == '0';
    int minFrac = 0, maxFrac = 0;
    for (char c : fracPart) {
        if (c == '0') ++minFrac, ++maxFrac;
        if (c == '#') ++maxFrac;
    }
    // Always '.', whatever the process separator.
    char buf[400];
    const std::string_view digits = FixedText(std::fabs(value), std::clamp(maxFrac, 0, 60), buf);
    const size_t point = digits.find('.');
    std::string_view ip = digits.substr(0, point);
    std::string_view fp = point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
    while (static_cast<int>(fp.size()) > minFrac && !fp.empty() && fp.back() == '0') fp.remove_suffix(1);
    // Without a 0 before the point the lone integer zero is dropped, so 0.5 under #.## gives .5.
    // When nothing at all remains, the fallback further down writes 0.
    if (ip == "0" && minInt == 0) ip = {};
    std::string out;
    out.reserve(ip.size() + fp.size() + 2 + static_cast<size_t>(std::max(minInt, 0)));
    if (static_cast<int>(ip.size()) < minInt) out.append(static_cast<size_t>(minInt) - ip.size(), '0');
    out += ip;
    if (!fp.empty()) {
        out += '.';
        out += fp;
    }
    if (out.empty()) out = "0";
    bool zero = true;
    for (char c : out)
        if (c >= '1' && c <= '9') zero = false;
    // The sign is decided on the rounded digits, so -0.001 under 0.00 gives 0.00 and not -0.00.
    if (value < 0 && !zero) out.insert(out.begin(), '-');
    return out;
}

std::string WSpaces(int n) { return n <= 0 ? std::string() : std::string(static_cast<size_t>(n), ' '); }

namespace {
int Chars(std::string_view s) {
    int n = 0;
    // Skips UTF-8 continuation bytes, whose top bits are 10, so the two-byte degree sign counts as
    // one character when texts are padded.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}
}  // namespace

std::string WPadRight(std::string_view text, int width) { return std::string(text) + WSpaces(width - Chars(text)); }
std::string WPadLeft(std::string_view text, int width) { return WSpaces(width - Chars(text)) + std::string(text); }

std::string WPadCenter(std::string_view text, int width) {
    const int len = Chars(text);
    if (width < len) return std::string(text);
    const int total = width - len;
    // An odd space goes to the left: a text of 3 characters in a width of 6 gets 2 before and 1
    // after.
    return WSpaces(total - total / 2) + std::string(text) + WSpaces(total / 2);
}

std::string FormatFloatRight(std::string_view pattern, double value, int width) {
    return WPadLeft(FormatFloatPattern(pattern, value), width);
}

std::string FormatFloatLeft(std::string_view pattern, double value, int width) {
    return WPadRight(FormatFloatPattern(pattern, value), width);
}

// Each piece ends with a carriage return, the last one included. Text that is blank after trimming
// gives an empty result whatever skipEmpty says.
std::string SplitToLines(std::string_view text, std::string_view delimiter, bool skipEmpty) {
    if (text::Trim(text).empty()) return {};
    std::string out;
    for (const auto& piece : SplitToVariants(text, delimiter, skipEmpty)) out += piece + "\r";
    return out;
}

std::string IncludeTrailingBackslashW(std::string_view path) {
    std::string p(path);
    // Either slash counts as a trailing separator, but the one added is a forward slash. An empty
    // path becomes a single slash.
    if (p.empty() || (p.back() != '/' && p.back() != '\\')) p += '/';
    return p;
}

void ShowQueryError(std::string_view sql, const std::exception& error) {
    MessageBoxFmt("Error executing query\\n%s\\n%s", {sql, ExceptionWide::GetMessage(error)}, MsgDlgType::Error,
                  MsgDlgButtons{MsgDlgBtn::OK});
}

// Only these two columns of Recordset are qualified, and the comparison is case-sensitive. The
// prefix resolves only in a query that gives the table the alias R.
std::string QualifyRecordsetColumn(std::string_view table, std::string_view column) {
    if (table == "Recordset" && (column == "GPSTimeBeg" || column == "GPSTimeEnd")) return "R." + std::string(column);
    return std::string(column);
}

}  // namespace qvx
