// Coseismic displacements (Okada, 1985: rectangular dislocations in an
// elastic half-space with Poisson's ratio 0.25), the post-seismic relaxation
// after the 2002 Alaska earthquake, the displacement of a point between two
// dates and the transformation of a point between frames and epochs.
#include <algorithm>
#include <cmath>

#include "geophysics/HtdpInternal.h"
#include "geophysics/HtdpTables.h"
#include "NumericRoutines.h"

namespace SpacialReferencing {

namespace {

constexpr double kTwoPi = 2 * M_PI;
constexpr double kVelocityYear = 525960;    // minutes of 365.25 days
constexpr double kRelaxationYear = 525600;  // minutes of 365 days
constexpr double kRelaxationYears = 5;
constexpr double kMuOverLambdaMu = 0.5;

struct Unit {
    double x, y, z;
};

// Okada's terms at one corner (ξ, η) for unit strike slip and unit dip slip,
// with the dip angle's sine and cosine (cosine exactly 0 for the vertical forms).
void corner(double xi, double eta, double q, double sinD, double cosD, bool vertical, Unit& strike, Unit& dip) {
    const double r = std::sqrt(xi * xi + eta * eta + q * q);
    const double yt = eta * cosD + q * sinD;
    const double dt = eta * sinD - q * cosD;
    const double atanTerm = std::fabs(q) <= 0.1 ? 0.0 : std::atan(xi * eta / (q * r));
    const double logRe = std::log(r + eta);
    double i1, i2, i3, i4, i5;
    if (vertical) {
        const double rd = r + dt;
        i1 = -kMuOverLambdaMu / 2 * xi * q / (rd * rd);
        i3 = kMuOverLambdaMu / 2 * (eta / rd + yt * q / (rd * rd) - logRe);
        i4 = -kMuOverLambdaMu * q / rd;
        i5 = -kMuOverLambdaMu * xi * sinD / rd;
    } else {
        const double x = std::sqrt(xi * xi + q * q);
        i5 = std::fabs(xi) <= 0.1
                 ? 0.0
                 : kMuOverLambdaMu * 2 / cosD * std::atan((eta * (x + q * cosD) + x * (r + x) * sinD) / (xi * (r + x) * cosD));
        i4 = kMuOverLambdaMu / cosD * (std::log(r + dt) - sinD * logRe);
        i3 = kMuOverLambdaMu * (yt / (cosD * (r + dt)) - logRe) + sinD / cosD * i4;
        i1 = kMuOverLambdaMu * (-xi / (cosD * (r + dt))) - sinD / cosD * i5;
    }
    i2 = kMuOverLambdaMu * -logRe - i3;
    const double rre = r * (r + eta), rrx = r * (r + xi);
    strike = {xi * q / rre + atanTerm + i1 * sinD, yt * q / rre + q * cosD / (r + eta) + i2 * sinD,
              dt * q / rre + q * sinD / (r + eta) + i4 * sinD};
    dip = {q / r - i3 * sinD * cosD, yt * q / rrx + cosD * atanTerm - i1 * sinD * cosD,
           dt * q / rrx + sinD * atanTerm - i5 * sinD * cosD};
}

// Displacement since the reference date at day minute t, as increments of
// latitude, west longitude and height.
void displacementSince(const HtdpTables& tables, double lat, double lonW, int t, double vn, double ve, double vu,
                       double increments[3]) {
    double m, p;
    htdpRadii(lat, m, p);
    const double years = (t - kHtdpReferenceDayMinutes) / kVelocityYear;
    increments[0] = vn * years / (1000 * m);
    increments[1] = -ve * years / (1000 * p);
    increments[2] = vu * years / 1000;

    for (const HtdpEvent& event : tables.events) {
        const int sign = htdpEventSign(event.time, t);
        if (sign == 0) continue;
        double me, pe;
        htdpRadii(event.lat, me, pe);
        if (std::hypot(me * (lat - event.lat), pe * (lonW - event.lonW)) > event.radius) continue;
        for (int k = event.firstPatch; k < event.firstPatch + event.patchCount; ++k) {
            const HtdpPatch& patch = tables.patches[k];
            double mp, pp;
            htdpRadii(patch.lat, mp, pp);
            const double dNorth = mp * (lat - patch.lat), dWest = pp * (lonW - patch.lonW);
            const double st = std::sin(patch.strike), ct = std::cos(patch.strike);
            double ux, uy, uz;
            htdpPatchDisplacement(patch, ct * dNorth - st * dWest, ct * dWest + st * dNorth, ux, uy, uz);
            const double dn = ux * ct + uy * st, de = ux * st - uy * ct;
            increments[0] += sign * dn / mp;
            increments[1] += -sign * de / pp;
            increments[2] += sign * uz;
        }
    }

    const HtdpGridGeometry& g = tables.postSeismic;
    double e = 360 - lonW * 180 / M_PI;
    if (e > 360) e -= 360;
    const double n = lat * 180 / M_PI;
    if (e >= g.west && e <= g.east && n >= g.south && n <= g.north) {
        const double dx = (g.east - g.west) / g.nx, dy = (g.north - g.south) / g.ny;
        const int i = std::clamp(static_cast<int>(std::trunc((e - g.west) / dx)), 0, g.nx - 1);
        const int j = std::clamp(static_cast<int>(std::trunc((n - g.south) / dy)), 0, g.ny - 1);
        const double x0 = g.west + i * dx, y0 = g.south + j * dy;
        const double w00 = (x0 + dx - e) * (y0 + dy - n), w10 = (e - x0) * (y0 + dy - n);
        const double w01 = (x0 + dx - e) * (n - y0), w11 = (e - x0) * (n - y0);
        double a[3];
        for (int c = 0; c < 3; ++c) {
            auto node = [&](int ii, int jj) { return tables.postSeismicValues[3 * ((g.nx + 1) * jj + ii) + c]; };
            a[c] = (w00 * node(i, j) + w10 * node(i + 1, j) + w01 * node(i, j + 1) + w11 * node(i + 1, j + 1)) / (dx * dy) / 1000;
        }
        auto relaxed = [&](int when) {
            return when > tables.postSeismicEventTime
                       ? 1 - std::exp(-(when - tables.postSeismicEventTime) / (kRelaxationYears * kRelaxationYear))
                       : 0.0;
        };
        const double f = relaxed(t) - relaxed(kHtdpReferenceDayMinutes);
        increments[0] += a[0] * f / m;
        increments[1] += -a[1] * f / p;
        increments[2] += a[2] * f;
    }
}

}  // namespace

int htdpEventSign(int eventTime, int t) { return (kHtdpReferenceDayMinutes < eventTime ? 1 : 0) - (t < eventTime ? 1 : 0); }

void htdpPatchDisplacement(const HtdpPatch& patch, double x, double y, double& ux, double& uy, double& uz) {
    const bool vertical = std::fabs(M_PI / 2 - patch.dip) < 0.01;
    const double sinD = vertical ? -1.0 : std::sin(-patch.dip);
    const double cosD = vertical ? 0.0 : std::cos(-patch.dip);
    const double p = y * cosD + patch.depth * sinD;
    const double q = y * sinD - patch.depth * cosD;
    const double L = patch.halfLength, W = patch.width;
    const double xis[2] = {x + L, x - L}, etas[2] = {p, p - W};
    Unit strike{0, 0, 0}, dip{0, 0, 0};
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            // Chinnery: f(x+L, p) - f(x+L, p-W) - f(x-L, p) + f(x-L, p-W).
            const double sign = (a == b) ? 1.0 : -1.0;
            Unit s, d;
            corner(xis[a], etas[b], q, sinD, cosD, vertical, s, d);
            strike.x += sign * s.x;
            strike.y += sign * s.y;
            strike.z += sign * s.z;
            dip.x += sign * d.x;
            dip.y += sign * d.y;
            dip.z += sign * d.z;
        }
    const double k = -1 / (2 * M_PI);
    ux = k * (patch.strikeSlip * strike.x + patch.dipSlip * dip.x);
    uy = k * (patch.strikeSlip * strike.y + patch.dipSlip * dip.y);
    uz = k * (patch.strikeSlip * strike.z + patch.dipSlip * dip.z);
}

void htdpDisplace(double lat, double lonW, double h, int t1, int t2, double vn, double ve, double vu, double& newLat,
                  double& newLonW, double& newH, double& dn, double& de, double& du) {
    double d1[3] = {0, 0, 0}, d2[3] = {0, 0, 0};
    if (const auto tables = htdpTables()) {
        displacementSince(*tables, lat, lonW, t1, vn, ve, vu, d1);
        displacementSince(*tables, lat, lonW, t2, vn, ve, vu, d2);
    } else {
        // Without tables only the velocity part remains.
        double m, p;
        htdpRadii(lat, m, p);
        const double years = static_cast<double>(t2 - t1) / kVelocityYear;
        d2[0] = vn * years / (1000 * m);
        d2[1] = -ve * years / (1000 * p);
        d2[2] = vu * years / 1000;
    }
    newLat = lat + d2[0] - d1[0];
    newLonW = lonW + d2[1] - d1[1];
    newH = h + d2[2] - d1[2];
    double m, p;
    htdpRadii(lat, m, p);
    dn = m * (newLat - lat);
    de = -p * (newLonW - lonW);
    du = newH - h;
}

bool htdpSameFrameAndEpoch(bool geodetic, double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
    if (geodetic) {
        *ox = clampLatitude(x);
        *oy = normalizeAngle(y);
    } else {
        *ox = x;
        *oy = y;
    }
    *oz = z;
    return true;
}

bool htdpTransformPoint(const double* epochIn, int inCode, int outCode, bool inGeodetic, double x, double y, double z,
                        bool outGeodetic, double* ox, double* oy, double* oz, const double* epochOut, int* status) {
    int dummy;
    int& why = status ? *status : dummy;
    why = kHtdpFailed;
    if (inCode < 0 || inCode > kHtdpFrameCount || outCode < 0 || outCode > kHtdpFrameCount) return false;
    // Day minutes of later years overflow; NaN epochs are no dates either.
    if (!(*epochIn <= kHtdpLatestEpoch) || !(*epochOut <= kHtdpLatestEpoch)) return false;
    // One frame at one epoch: nothing moves, and the round trip through
    // Cartesian coordinates would only add rounding.
    if (inCode == outCode && *epochIn == *epochOut && inGeodetic == outGeodetic) {
        if (!htdpSameFrameAndEpoch(inGeodetic, x, y, z, ox, oy, oz)) return false;
        why = kHtdpOk;
        return true;
    }
    const int t1 = htdpDayMinutes(*epochIn), t2 = htdpDayMinutes(*epochOut);

    double X = x, Y = y, Z = z;
    if (inGeodetic) htdpGeodeticToCartesian(clampLatitude(x), normalizeAngle(y), z, X, Y, Z);
    if (!std::isfinite(X) || !std::isfinite(Y) || !std::isfinite(Z)) return false;
    double Xk, Yk, Zk;
    if (!htdpChangeFrame(inCode, outCode, X, Y, Z, *epochIn, Xk, Yk, Zk)) return false;

    if (t1 == t2) {
        if (outGeodetic) {
            double lat, lon, h;
            if (!htdpCartesianToGeodetic(Xk, Yk, Zk, lat, lon, h)) return false;
            *ox = clampLatitude(lat);
            *oy = normalizeAngle(lon);
            *oz = h;
        } else {
            *ox = Xk;
            *oy = Yk;
            *oz = Zk;
        }
        why = kHtdpOk;
        return true;
    }

    double lat, lonE, h;
    if (!htdpCartesianToGeodetic(Xk, Yk, Zk, lat, lonE, h)) return false;
    double lonW = -lonE;
    if (lonW < 0) lonW += kTwoPi;
    int region = 0;
    double vn, ve, vu;
    why = htdpVelocityAt(lat, lonW, h, *epochIn, inCode, region, vn, ve, vu);
    if (why != kHtdpOk || region == 0) return false;
    double vx, vy, vz;
    htdpNeuToCartesian(lat, lonE, vn, ve, vu, vx, vy, vz);
    if (htdpConvertVelocity(X, Y, Z, vx, vy, vz, inCode, outCode) != kHtdpOk) {
        why = kHtdpFailed;
        return false;
    }
    htdpCartesianToNeu(lat, lonE, vx, vy, vz, vn, ve, vu);
    double newLat, newLonW, newH, dn, de, du;
    htdpDisplace(lat, lonW, h, t1, t2, vn, ve, vu, newLat, newLonW, newH, dn, de, du);
    if (outGeodetic) {
        *ox = clampLatitude(newLat);
        *oy = normalizeAngle(-newLonW);
        *oz = newH;
    } else {
        htdpGeodeticToCartesian(newLat, -newLonW, newH, *ox, *oy, *oz);
    }
    why = kHtdpOk;
    return true;
}

}  // namespace SpacialReferencing
