// HTDP constants, dates, frame parameters and the geodetic conversions.
#include <array>
#include <algorithm>
#include <cmath>

#include "geophysics/HtdpInternal.h"

namespace SpacialReferencing {

namespace {

constexpr double kRho = 648000 / M_PI;  // arcseconds per radian

// One row of a parameter table as published: translations (m), their rates
// (m/yr), rotations (arcseconds), their rates (arcseconds/yr), scale and its
// rate (plain ratio), parameter epoch. A row transforms from the hub (ITRF94)
// to its frame in the coordinate-frame sense.
struct Row {
    double t[3], dt[3], r[3], dr[3], s, ds, epoch;
};

constexpr Row shifted(Row p, double epoch) {
    const double dt = epoch - p.epoch;
    for (int i = 0; i < 3; ++i) {
        p.t[i] += p.dt[i] * dt;
        p.r[i] += p.dr[i] * dt;
    }
    p.s += p.ds * dt;
    p.epoch = epoch;
    return p;
}

// a followed by b (or, with sign -1, a followed by the inverse of b), to
// first order, at the epoch of a.
constexpr Row composed(Row a, Row b, double sign = 1) {
    b = shifted(b, a.epoch);
    for (int i = 0; i < 3; ++i) {
        a.t[i] += sign * b.t[i];
        a.dt[i] += sign * b.dt[i];
        a.r[i] += sign * b.r[i];
        a.dr[i] += sign * b.dr[i];
    }
    a.s += sign * b.s;
    a.ds += sign * b.ds;
    return a;
}

// IERS lines are in the position-vector sense: the rotations change sign.
constexpr Row coordinateFrame(Row p) {
    for (int i = 0; i < 3; ++i) {
        p.r[i] = -p.r[i];
        p.dr[i] = -p.dr[i];
    }
    return p;
}

constexpr double ppm = 1e-6;

// The NGS operations of the EPSG registry (proj.db, `projinfo -k operation
// EPSG:n -o PROJ`), coordinate-frame sense, all at 1997.0.
constexpr Row kItrf96ToNad83{{0.991, -1.9072, -0.5129},
                             {0, 0, 0},
                             {0.02579, 0.00965, 0.01166},
                             {5.32e-05, -0.0007423, -3.16e-05},
                             0,
                             0,
                             1997.0};  // EPSG:6864
constexpr Row kItrf97ToNad83{{0.9889, -1.9074, -0.503},
                             {0.0007, -0.0001, 0.0019},
                             {0.025915, 0.009426, 0.011599},
                             {6.7e-05, -0.000757, -3.1e-05},
                             -0.00093 * ppm,
                             -0.00019 * ppm,
                             1997.0};  // EPSG:6865
constexpr Row kItrf2000ToNad83{{0.9956, -1.9013, -0.5215},
                               {0.0007, -0.0007, 0.0005},
                               {0.025915, 0.009426, 0.011599},
                               {6.7e-05, -0.000757, -5.1e-05},
                               0.00062 * ppm,
                               -0.00018 * ppm,
                               1997.0};  // EPSG:6866
constexpr Row kItrf2008ToPa11{{0.908, -2.0161, -0.5653},
                              {0.0001, 0.0001, -0.0018},
                              {0.027741, 0.013469, 0.002712},
                              {-0.000384, 0.001007, -0.002186},
                              0.0011 * ppm,
                              8e-05 * ppm,
                              1997.0};  // EPSG:7808
constexpr Row kItrf2008ToMa11{{0.908, -2.0161, -0.5653},
                              {0.0001, 0.0001, -0.0018},
                              {0.028971, 0.01042, 0.008928},
                              {-2e-05, 0.000105, -0.000347},
                              0.0011 * ppm,
                              8e-05 * ppm,
                              1997.0};  // EPSG:7809

// IERS lines of /usr/share/proj/ITRF2000 (ITRF2000 to the older frames, at
// 1988.0) and /usr/share/proj/ITRF2008 (ITRF2008 to ITRF2005, at 2000.0),
// position-vector sense.
constexpr Row kItrf2000ToItrf88{{0.0247, 0.0115, -0.0979},
                                {0, -0.0006, -0.0014},
                                {0.0001, 0, -0.00018},
                                {0, 0, 0.00002},
                                0.00895 * ppm,
                                0.00001 * ppm,
                                1988.0};
constexpr Row kItrf2000ToItrf89{
    {0.0297, 0.0475, -0.0739}, {0, -0.0006, -0.0014}, {0, 0, -0.00018}, {0, 0, 0.00002}, 0.00585 * ppm, 0.00001 * ppm, 1988.0};
constexpr Row kItrf2000ToItrf90{
    {0.0247, 0.0235, -0.0359}, {0, -0.0006, -0.0014}, {0, 0, -0.00018}, {0, 0, 0.00002}, 0.00245 * ppm, 0.00001 * ppm, 1988.0};
constexpr Row kItrf2000ToItrf91{
    {0.0267, 0.0275, -0.0199}, {0, -0.0006, -0.0014}, {0, 0, -0.00018}, {0, 0, 0.00002}, 0.00215 * ppm, 0.00001 * ppm, 1988.0};
constexpr Row kItrf2000ToItrf92{
    {0.0147, 0.0135, -0.0139}, {0, -0.0006, -0.0014}, {0, 0, -0.00018}, {0, 0, 0.00002}, 0.00075 * ppm, 0.00001 * ppm, 1988.0};
constexpr Row kItrf2000ToItrf93{{0.0127, 0.0065, -0.0209},
                                {-0.0029, -0.0002, -0.0006},
                                {-0.00039, 0.00080, -0.00114},
                                {-0.00011, -0.00019, 0.00007},
                                0.00195 * ppm,
                                0.00001 * ppm,
                                1988.0};
constexpr Row kItrf2008ToItrf2005{{-0.002, -0.0009, -0.0047}, {0.0003, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.00094 * ppm, 0, 2000.0};

// Rows the model states itself (code 1 is EPSG:6864; code 15 is code 1
// followed by the inverse of EPSG:7807, ITRF2008 to NAD 83 (2011)).
constexpr Row kHubToNad83 = kItrf96ToNad83;
constexpr Row kHubToItrf2008{{-0.00243, -0.00389, 0.01365},
                             {-0.00079, 0.0006, 0.00134},
                             {-0.00012467, 0.00022355, 0.00006065},
                             {-0.00001347, 0.00001514, 0.00001973},
                             -1.71504e-9,
                             1.0201e-10,
                             1997.0};
constexpr Row kHubToWgs72{{0.991, -1.9072, -5.0129},
                          {0, 0, 0},
                          {0.02579, 0.00965, 2.742397e-6 * kRho},
                          {5.32e-05, -0.0007423, -3.16e-05},
                          -2.263e-7,
                          0,
                          1997.0};

// The first parameter table, codes 1..15: each frame reached from the hub
// through the published operations, composed at the row's parameter epoch.
constexpr Row kHubToItrf2000 = composed(kHubToNad83, kItrf2000ToNad83, -1);
constexpr Row kItrf2000At1988 = shifted(kHubToItrf2000, 1988.0);
constexpr std::array<Row, kHtdpFrameCount> kFirstTable = {
    kHubToNad83,
    composed(kItrf2000At1988, coordinateFrame(kItrf2000ToItrf88)),
    composed(kItrf2000At1988, coordinateFrame(kItrf2000ToItrf89)),
    composed(kItrf2000At1988, coordinateFrame(kItrf2000ToItrf90)),
    composed(kItrf2000At1988, coordinateFrame(kItrf2000ToItrf91)),
    composed(kItrf2000At1988, coordinateFrame(kItrf2000ToItrf92)),
    composed(kItrf2000At1988, coordinateFrame(kItrf2000ToItrf93)),
    Row{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, 0, 1996.0},
    composed(kHubToNad83, kItrf97ToNad83, -1),
    kHubToWgs72,
    kHubToItrf2000,
    composed(kHubToItrf2008, kItrf2008ToPa11),
    composed(kHubToItrf2008, kItrf2008ToMa11),
    composed(kHubToItrf2008, coordinateFrame(kItrf2008ToItrf2005)),
    kHubToItrf2008,
};

// The second table, used to locate a point in ITRF2008 and to move
// velocities between ITRF2008 and the frames other than NAD 83 and ITRF2008.
constexpr std::array<Row, kHtdpFrameCount> kSecondTable = {
    kFirstTable[0],
    kFirstTable[1],
    kFirstTable[2],
    kFirstTable[3],
    kFirstTable[4],
    kFirstTable[5],
    kFirstTable[6],
    kFirstTable[7],
    Row{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, 0, 2000.0},
    kFirstTable[9],
    Row{{-0.0067, -0.0043, 0.0227}, {0, 0.0006, 0.0014}, {0, 0, 0.00006}, {0, 0, 0.00002}, -1.58e-9, -0.01e-9, 2000.0},
    Row{{0.9035, -2.0202, -0.5417},
        {0, 0.0006, 0.0014},
        {0.027741, 0.013469, 0.002712},
        {-0.000384, 0.001007, -0.002166},
        -1.55e-9,
        -0.01e-9,
        1997.0},
    Row{{0.9035, -2.0202, -0.5417},
        {0, 0.0006, 0.0014},
        {0.028971, 0.01042, 0.008928},
        {-0.00002, 0.000105, -0.000327},
        -1.55e-9,
        -0.01e-9,
        1997.0},
    Row{{-0.0068, -0.0035, 0.0285}, {0.0002, 0.0005, 0.0032}, {0, 0, 0.00006}, {0, 0, 0.00002}, -1.98e-9, -0.09e-9, 2000.0},
    Row{{-0.0048, -0.0026, 0.0332}, {-0.0001, 0.0005, 0.0032}, {0, 0, 0.00006}, {0, 0, 0.00002}, -2.92e-9, -0.09e-9, 2000.0},
};

// Rotations in radians, as the conversions use them.
constexpr HtdpParameters toRadians(const Row& row) {
    HtdpParameters p{};
    for (int i = 0; i < 3; ++i) {
        p.t[i] = row.t[i];
        p.dt[i] = row.dt[i];
        p.r[i] = row.r[i] / kRho;
        p.dr[i] = row.dr[i] / kRho;
    }
    p.s = row.s;
    p.ds = row.ds;
    p.epoch = row.epoch;
    return p;
}

template <std::size_t N>
constexpr std::array<HtdpParameters, N> toRadians(const std::array<Row, N>& rows) {
    std::array<HtdpParameters, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = toRadians(rows[i]);
    return out;
}

// Code 1 and code 10 are stated in radians by the model.
constexpr std::array<HtdpParameters, kHtdpFrameCount> withStatedRows(std::array<HtdpParameters, kHtdpFrameCount> t) {
    for (int code : {0, 9}) {
        t[code].r[0] = 1.25033e-7;
        t[code].r[1] = 0.46785e-7;
        t[code].dr[0] = 0.00258e-7;
        t[code].dr[1] = -0.03599e-7;
        t[code].dr[2] = -0.00153e-7;
    }
    t[0].r[2] = 0.56529e-7;
    t[9].r[2] = 2.742397e-6;
    return t;
}

constexpr auto kFirst = withStatedRows(toRadians(kFirstTable));
constexpr auto kSecond = withStatedRows(toRadians(kSecondTable));

constexpr const char* kFrameNames[kHtdpFrameCount] = {"NAD_83(2011/CORS96/2007)",
                                                      "ITRF88",
                                                      "ITRF89",
                                                      "ITRF90",
                                                      "ITRF91",
                                                      "ITRF92",
                                                      "ITRF93",
                                                      "ITRF94",
                                                      "ITRF97",
                                                      "WGS_72",
                                                      "ITRF2000",
                                                      "NAD_83(PA11/PACP00)",
                                                      "NAD_83(MA11/MARP00)",
                                                      "ITRF2005",
                                                      "ITRF2008"};

}  // namespace

const HtdpParameters* htdpParameters(int code, bool secondTable) {
    if (code == 0) code = 1;
    if (code < 1 || code > kHtdpFrameCount) return nullptr;
    return secondTable ? &kSecond[code - 1] : &kFirst[code - 1];
}

const char* htdpFrameName(int code) { return code >= 1 && code <= kHtdpFrameCount ? kFrameNames[code - 1] : nullptr; }

void htdpSetUpModel() {
    // The constants and frame tables are compile-time data; the tables file is
    // read on first use, so nothing here can fail.
}

int htdpModifiedJulianDay(int month, int year, int day) {
    int y = year, m = month;
    if (month <= 2) {
        y = year - 1;
        m = month + 12;
    }
    const double a = std::trunc(y * 0.01);
    const double b = 2 - a + std::floor(a / 4);
    return static_cast<int>(std::trunc(b) + day + std::trunc(30.6001 * (m + 1)) + std::trunc(365.25 * y) - 679006);
}

int htdpDayMinutes(double epoch) {
    if (!(epoch >= 1906.0) || epoch > kHtdpLatestEpoch) return 0;
    const double t = epoch + 0.0004;
    const int year = static_cast<int>(std::trunc(t));
    const int length = htdpModifiedJulianDay(1, year + 1, 1) - htdpModifiedJulianDay(1, year, 1);
    const double dayOfYear = (t - year) * length;
    static constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int before = 0, month = 0;
    for (; month < 11; ++month) {
        const int days = kMonthDays[month] + (month == 1 && length == 366 ? 1 : 0);
        if (before + days > dayOfYear) break;
        before += days;
    }
    const int day = static_cast<int>(std::trunc(dayOfYear - before + 1));
    return htdpModifiedJulianDay(month + 1, year, day) * 1440;
}

bool htdpHubToFrame(int code, double x, double y, double z, double epoch, double& ox, double& oy, double& oz) {
    const HtdpParameters* row = htdpParameters(code, false);
    if (!row) return false;
    const HtdpParameters p = row->at(epoch);
    ox = p.t[0] + (1 + p.s) * x + p.r[2] * y - p.r[1] * z;
    oy = p.t[1] - p.r[2] * x + (1 + p.s) * y + p.r[0] * z;
    oz = p.t[2] + p.r[1] * x - p.r[0] * y + (1 + p.s) * z;
    return true;
}

bool htdpFrameToHub(int code, double x, double y, double z, double epoch, double& ox, double& oy, double& oz) {
    const HtdpParameters* row = htdpParameters(code, false);
    if (!row) return false;
    const HtdpParameters p = row->at(epoch);
    ox = (1 - p.s) * x - p.t[0] - p.r[2] * y + p.r[1] * z;
    oy = -p.t[1] + p.r[2] * x + (1 - p.s) * y - p.r[0] * z;
    oz = -p.t[2] - p.r[1] * x + p.r[0] * y + (1 - p.s) * z;
    return true;
}

bool htdpChangeFrame(int fromCode, int toCode, double x, double y, double z, double epoch, double& ox, double& oy, double& oz) {
    double hx, hy, hz;
    return htdpFrameToHub(fromCode, x, y, z, epoch, hx, hy, hz) && htdpHubToFrame(toCode, hx, hy, hz, epoch, ox, oy, oz);
}

int htdpConvertVelocityWith(bool secondTable, double x, double y, double z, double& vx, double& vy, double& vz, int fromCode,
                            int toCode) {
    if (fromCode < 1 || fromCode > kHtdpFrameCount || toCode < 1 || toCode > kHtdpFrameCount) return kHtdpFailed;
    const HtdpParameters& from = *htdpParameters(fromCode, secondTable);
    const HtdpParameters& to = *htdpParameters(toCode, secondTable);
    auto rates = [&](const HtdpParameters& p, double out[3]) {
        out[0] = p.dt[0] + p.ds * x + p.dr[2] * y - p.dr[1] * z;
        out[1] = p.dt[1] - p.dr[2] * x + p.ds * y + p.dr[0] * z;
        out[2] = p.dt[2] + p.dr[1] * x - p.dr[0] * y + p.ds * z;
    };
    double a[3], b[3];
    rates(from, a);
    rates(to, b);
    vx = (vx / 1000 - a[0] + b[0]) * 1000;
    vy = (vy / 1000 - a[1] + b[1]) * 1000;
    vz = (vz / 1000 - a[2] + b[2]) * 1000;
    return kHtdpOk;
}

int htdpConvertVelocity(double x, double y, double z, double& vx, double& vy, double& vz, int fromCode, int toCode) {
    return htdpConvertVelocityWith(false, x, y, z, vx, vy, vz, fromCode, toCode);
}

void htdpGeodeticToCartesian(double lat, double lonE, double h, double& x, double& y, double& z) {
    const geodetic::Cartesian c = kHtdpEllipsoid.GeodeticToEcef(lat, lonE, h);
    x = c.x;
    y = c.y;
    z = c.z;
}

bool htdpCartesianToGeodetic(double x, double y, double z, double& lat, double& lonE, double& h) {
    lat = lonE = h = 0;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
    // The centre has no one nearest point on the ellipsoid.
    if (x == 0 && y == 0 && z == 0) return false;
    const geodetic::Geodetic g = kHtdpEllipsoid.EcefToGeodetic(x, y, z);
    lat = g.lat;
    lonE = g.lon;
    h = g.h;
    return true;
}

void htdpNeuToCartesian(double lat, double lonE, double vn, double ve, double vu, double& vx, double& vy, double& vz) {
    const double sl = std::sin(lat), cl = std::cos(lat), so = std::sin(lonE), co = std::cos(lonE);
    vx = -sl * co * vn - so * ve + cl * co * vu;
    vy = -sl * so * vn + co * ve + cl * so * vu;
    vz = cl * vn + sl * vu;
}

void htdpCartesianToNeu(double lat, double lonE, double vx, double vy, double vz, double& vn, double& ve, double& vu) {
    const double sl = std::sin(lat), cl = std::cos(lat), so = std::sin(lonE), co = std::cos(lonE);
    vn = -sl * co * vx - sl * so * vy + cl * vz;
    ve = -so * vx + co * vy;
    vu = cl * co * vx + cl * so * vy + sl * vz;
}

}  // namespace SpacialReferencing
