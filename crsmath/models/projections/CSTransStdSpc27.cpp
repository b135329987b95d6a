/*
 * Converts between geographic coordinates and 1927 State Plane grids. A lookup copies a zone's
 * constants out of a fixed table, and convertInZone picks the formula pair for the zone's kind.
 * The spc27 functions exchange angles in radians and grid lengths in feet, and convertInZone
 * changes to and from metres around them. Each inverse carries constants that match those of its
 * forward partner, so the two must be changed together.
 */
#include "CSTransStdSpc27.h"

#include <cmath>

namespace SpacialReferencing {

namespace {

constexpr double kRho = 206264.80624709636;  // seconds of arc per radian
constexpr double kE2 = 0.006768658;          // Clarke 1866
constexpr double kEp2 = 0.0068147849;        // second eccentricity squared
constexpr double kFoot = 0.30480060960122;   // metres per US survey foot

// Which constant sits in which slot depends on kind: slot 2 is w0 for Transverse Mercator but R0
// for Lambert, so a row with the wrong kind would compute without complaint.
struct ZoneRow {
    const char* code;
    const char* mnemonic;
    int kind;
    int number;
    std::array<double, 11> values;
};

constexpr ZoneRow kZones[] = {
#include "SpcZones27.inc"
};

// An id must have exactly four characters and match in case, so a three-digit code without its
// leading zero finds no zone.
bool sameKey(const std::string& id, const char* key) { return id.size() == 4 && id.compare(0, 4, key, 4) == 0; }

double cube(double x) { return x * x * x; }

}  // namespace

std::optional<SpcZone27> lookupSpcZone27(const std::string& zoneId) {
    for (const auto& row : kZones)
        if (sameKey(zoneId, row.code) || sameKey(zoneId, row.mnemonic)) return SpcZone27{row.kind, row.number, row.values};
    return std::nullopt;
}

void spc27TmForward(const SpcZone27& z, double lat, double lon, double& north, double& east) {
    const double C = z.numbers[0], FE = z.numbers[1], w0 = z.numbers[2], k0 = z.numbers[3], K3 = z.numbers[4];
    const double sp = std::sin(lat);
    const double m = 1 - kE2 * sp * sp;
    const double d = normalizeAngle(lon - C / kRho) * kRho;
    // Scaled so that the cubic term has a handy size: at d = 10000 seconds, t is 1 and 3.9174
    // seconds come off.
    const double t = d / 10000;
    double P = std::cos(lat) * 30.92241724 * (d - 3.9174 * t * t * t) / std::sqrt(m);
    P += 4.0831 * cube(P * 1e-5);
    const double H = P * 3.28083333 * k0;
    east = FE + H + K3 * cube(H * 1e-5);
    const double a2 = 2.552381e-9 * P * P;
    const double latSec = lat * kRho;
    // The tangent belongs at the improved latitude, so the correction is worked out twice: first
    // with lat to get phi1, then with phi1 to get phi2.
    const double phi1 = (std::tan(lat) * m * m * a2 + latSec) / kRho;
    const double s1 = std::sin(phi1);
    const double m1 = 1 - kE2 * s1 * s1;
    const double phi2 = latSec + std::tan(phi1) * m1 * m1 * a2;
    const double p = phi2 / kRho;
    const double cp2 = std::cos(p) * std::cos(p);
    north = k0 * 101.2794065 * ((phi2 - w0) - std::sin(p) * std::cos(p) * (1052.893882 - 4.483344 * cp2 + 0.02352 * cp2 * cp2));
}

void spc27TmInverse(const SpcZone27& z, double north, double east, double& lat, double& lon) {
    const double C = z.numbers[0], FE = z.numbers[1], w0 = z.numbers[2], k0 = z.numbers[3], K3 = z.numbers[4];
    // 0.009873675553 is the reciprocal of the forward function's 101.2794065, so this undoes the
    // meridian distance; the series below then turns w into the latitude on the central meridian.
    const double wSec = north * 0.009873675553 / k0 + w0;
    const double w = wSec / kRho;
    const double cw2 = std::cos(w) * std::cos(w);
    const double phi1 = wSec + std::sin(w) * std::cos(w) * (1047.54671 + 6.19276 * cw2 + 0.050912 * cw2 * cw2);
    const double p1 = phi1 / kRho;
    const double dw = east - FE;
    // Undoes the cubic K3 term in two passes: B approximates the forward H, and its cube then
    // gives the correction to dw.
    const double B = dw * (1 - K3 * 1e-15 * dw * dw);
    const double x = (dw - K3 * 1e-15 * cube(B)) * 0.3048006099 / k0;
    const double s1 = std::sin(p1);
    const double u = 1 - kE2 * s1 * s1;
    // lat has to be final before the next lines, which take its sine and cosine to find the
    // longitude.
    lat = (phi1 - x * x * std::tan(p1) * u * u * 25.52381e-10) / kRho;
    const double G = x * (1 - 4.0831e-15 * x * x);
    const double sl = std::sin(lat);
    const double Q = std::sqrt(1 - kE2 * sl * sl) * (x - 4.0831e-15 * cube(G)) / (std::cos(lat) * 30.92241724);
    const double Hq = Q * (1 + 3.9174e-12 * Q * Q);
    lon = (C + Q + 3.9174e-12 * cube(Hq)) / kRho;
}

void spc27AlaskaForward(const SpcZone27& z, double lat, double lon, double& north, double& east) {
    const double C = z.numbers[0], FE = z.numbers[1];
    const double c = std::cos(lat), h = c * c, g = std::sqrt(1 + kEp2 * h);
    const double o = (normalizeAngle(lon - C / kRho) * kRho) / 10000, r = o * o;
    east = FE + c * 1017862.15 / g * o *
                    (1 - (1 - 2 * h - kEp2 * h * h) * 0.000391740509 * r +
                     (1 - 20 * h + 23.6047 * h * h + 0.4907 * h * h * h) * 4.60382e-8 * r * r);
    // sqrt(1 - h) stands for the sine of the latitude and cannot be negative, so the formula holds
    // for northern latitudes.
    const double l = std::sqrt(1 - h) * c;
    north = 101.269278503 * (lat * kRho - 193900.05442 - l * (1052.893943 - 4.483386 * h + 0.023599 * h * h)) +
            l * 24673.6748 / g * r *
                (1 + (6 * h - 1 + 0.06133306 * h * h + 0.00018577 * h * h * h) * 0.0001958703 * r +
                 (1 - 60 * h + 117.75 * h * h + 4.089 * h * h * h) * 1.5346e-8 * r * r);
}

void spc27AlaskaInverse(const SpcZone27& z, double north, double east, double& lat, double& lon) {
    const double C = z.numbers[0], FE = z.numbers[1];
    const double wSec = north * 0.00987466302498 + 193900.05442;
    const double w = wSec / kRho;
    const double cw2 = std::cos(w) * std::cos(w);
    const double phi1 = wSec + std::sin(w) * std::cos(w) * (1047.546691 + 6.193011 * cw2 + 0.050699 * cw2 * cw2);
    const double p1 = phi1 / kRho;
    const double t = std::cos(p1) * std::cos(p1), u = t * t, T = std::tan(p1);
    // v counts millions of feet from the central meridian. The latitude series uses even powers of
    // it and the longitude series odd ones, so points east and west mirror each other.
    const double v = (east - FE) * 1e-6, w2 = v * v, A = 1 + kEp2 * t;
    lat = (phi1 - T * 233.973645 * w2 * A * A *
                      (1 - (3 / t + 1.9591113 + 0.081359 * t + 0.000279 * u) * 0.00018905604 * w2 +
                       (45 / u + 15.5 - 0.307 / t + 1.53 * t) * 1.42969e-8 * A * w2 * w2)) /
          kRho;
    lon = (C + std::sqrt(A) * 9824.513072 / std::cos(p1) * v *
                   (1 - (2 * T * T + A) * 0.00037811208 * A * w2 +
                    (24 / u + 1.054 - 20 / t - 0.0136 * t) * 4.2890624e-8 * w2 * w2 * A * A)) /
          kRho;
}

void spc27LambertForward(const SpcZone27& z, double lat, double lon, double& north, double& east) {
    const auto& n = z.numbers;
    const double C = n[0], FE = n[1], R0 = n[2], Rb = n[3], k0 = n[4], l = n[5];
    const double w0 = 60 * n[6] + n[7], L2 = n[8], L3 = n[9], L4 = n[10];
    const double theta = (normalizeAngle(lon - C / kRho) * kRho) * l / kRho;
    const double c2 = std::cos(lat) * std::cos(lat);
    // Meridian distance between w0 and lat, positive when lat lies to the south, so a larger s
    // means a larger radius R.
    const double s =
        101.2794065 * (w0 - lat * kRho + std::sin(lat) * std::cos(lat) * (1052.893882 - 4.483344 * c2 + 0.02352 * c2 * c2));
    const double q = s * 1e-8;
    const double R = R0 + k0 * s * (1 + q * q * (L2 - L3 * q + L4 * q * q));
    const double sh = std::sin(theta / 2);
    east = FE + R * std::sin(theta);
    // 2 * R * sin²(theta / 2) equals R * (1 - cos(theta)), so this is Rb - R * cos(theta), written
    // to keep digits when theta is small.
    north = Rb - R + 2 * R * sh * sh;
}

void spc27LambertInverse(const SpcZone27& z, double north, double east, double& lat, double& lon) {
    const auto& n = z.numbers;
    const double C = n[0], FE = n[1], R0 = n[2], Rb = n[3], k0 = n[4], l = n[5];
    const double w0 = 60 * n[6] + n[7], L2 = n[8], L3 = n[9], L4 = n[10];
    const double u = Rb - north;
    const double theta = std::atan((east - FE) / u);
    lon = (C + theta * kRho / l) / kRho;
    const double sh = std::sin(theta / 2);
    // This is (R - R0) / k0 by the same half-angle identity: u is R * cos(theta), and the first
    // product adds back the R * (1 - cos(theta)) that it lacks.
    const double r = (u / std::cos(theta) * 2 * sh * sh + (Rb - R0 - north)) / k0;
    auto poly = [&](double q) { return 1 + q * q * (L2 - L3 * q + L4 * q * q); };
    double q = r * 1e-8;
    // Solves s * poly(s * 1e-8) = r by repeated division; two passes here and the division below
    // make three.
    for (int i = 0; i < 2; ++i) q = r / poly(q) * 1e-8;
    const double s = r / poly(q);
    const double wSec = w0 - s * 0.009873675553;
    const double w = wSec / kRho;
    const double cw2 = std::cos(w) * std::cos(w);
    lat = (wSec + std::sin(w) * std::cos(w) * (1047.54671 + 6.19276 * cw2 + 0.050912 * cw2 * cw2)) / kRho;
}

void spc27ObliqueMercatorForward(double lat, double lon, double& north, double& east) {
    // The sign change makes L grow westward; the inverse negates its result to match.
    const double L = -normalizeAngle(lon + 1.7717540856301) * 1.00029977273;
    const double c = 0.082271854223003 * std::sin(lat);
    const double f =
        (std::log(std::tan(lat / 2 + 0.785398163397448279)) - 0.0411359271115015 * std::log((1 + c) / (1 - c))) * 1.00029977273 +
        0.00447599131;
    const double ef = std::pow(2.718281828459045, f), emf = std::pow(2.718281828459045, -f);
    const double Sh = (ef - emf) / 2, Ch = (ef + emf) / 2;
    const double u = 6386352.67013 * std::atan((0.327015517176 * std::sin(L) + 0.945018968871 * Sh) / std::cos(L));
    const double v = 3193176.335065 * std::log((0.327015517176 * Sh + Ch - 0.945018968871 * std::sin(L)) /
                                               (0.945018968871 * std::sin(L) + Ch - 0.327015517176 * Sh));
    // Turns the skew axes u and v by a 3-4-5 angle onto east and north, adds the offsets in metres
    // and converts to feet.
    east = (5000000 - 0.6 * u + 0.8 * v) * 3.28083333333;
    north = (0.8 * u + 0.6 * v - 5000000) * 3.28083333333;
}

void spc27ObliqueMercatorInverse(double north, double east, double& lat, double& lon) {
    // Folds rotation, offsets and foot conversion into one step. With E and N in metres, 0.8 * E +
    // 0.6 * N = v + 4000000 - 3000000, hence the 1000000 taken off; likewise 0.8 * N - 0.6 * E = u
    // - 7000000.
    const double c = (0.243840487681 * east + 0.182880365761 * north - 1000000) / 6386352.67013;
    const double ec = std::pow(2.718281828459045, c), emc = std::pow(2.718281828459045, -c);
    const double Sh = (ec - emc) / 2, Ch = (ec + emc) / 2;
    const double ap = (0.243840487681 * north - 0.182880365761 * east + 7000000) / 6386352.67013;
    const double s = std::sin(ap);
    const double chi = 2 * std::atan(std::exp(std::log((0.945018968871 * s + 0.327015517176 * Sh + Ch) /
                                                       (Ch - 0.327015517176 * Sh - 0.945018968871 * s)) /
                                                  2.00059954546 -
                                              0.0044746499319740975)) -
                       1.5707963267948966;
    const double cx2 = std::cos(chi) * std::cos(chi);
    lat = chi + std::sin(chi) * std::cos(chi) *
                    (0.006761032571 + 0.000053172205 * cx2 + 5.73027e-7 * cx2 * cx2 + 7.128e-9 * cx2 * cx2 * cx2);
    lon = -(std::atan((0.327015517176 * s - 0.945018968871 * Sh) / std::cos(ap)) / 1.00029977273 + 1.7717540856301);
}

// x and y are latitude and longitude when fwd is true, and north and east in metres otherwise; the
// outputs are the other pair. A kind other than 1, 2 or 3 is computed as Transverse Mercator.
void CSTransStdSpc27::convertInZone(const SpcZone27& zone, double x, double y, double& outX, double& outY, bool fwd) const {
    double a = 0, b = 0;
    if (fwd) {
        switch (zone.kind) {
            case 1:
                spc27ObliqueMercatorForward(x, y, a, b);
                break;
            case 2:
                spc27AlaskaForward(zone, x, y, a, b);
                break;
            case 3:
                spc27LambertForward(zone, x, y, a, b);
                break;
            default:
                spc27TmForward(zone, x, y, a, b);
                break;
        }
        outX = a * kFoot;
        outY = b * kFoot;
    } else {
        // Feet have to be restored before the call because zone constants such as FE and Rb are in
        // feet.
        const double n = x / kFoot, e = y / kFoot;
        switch (zone.kind) {
            case 1:
                spc27ObliqueMercatorInverse(n, e, a, b);
                break;
            case 2:
                spc27AlaskaInverse(zone, n, e, a, b);
                break;
            case 3:
                spc27LambertInverse(zone, n, e, a, b);
                break;
            default:
                spc27TmInverse(zone, n, e, a, b);
                break;
        }
        outX = a;
        outY = b;
    }
}

}  // namespace SpacialReferencing
