/*
 * Converts between geographic coordinates and 1983 State Plane grids, in metres and on the
 * ellipsoid given by a and f. lookupSpcZone83 finds a zone and turns its packed angles into
 * radians; convertInZone then sends the point to the Lambert, oblique Mercator or Transverse
 * Mercator pair. Each of those functions first builds a small constants object from the zone
 * numbers, so nothing is kept between calls. The zone array should come from the lookup, since the
 * formulas expect radians.
 */
#include "CSTransStdSpc83.h"

#include <cmath>

#include "ProjectionObject.h"

namespace SpacialReferencing {

namespace {

struct ZoneRow {
    const char* code;
    const char* mnemonic;
    int kind;
    int number;
    double values[6];
};

// Official SPCS 83 constants in metres; angles packed DDDMMSS.
constexpr ZoneRow kZones[] = {
#include "SpcZones83.inc"
};

bool sameKey(const std::string& id, const char* key) { return id.size() == 4 && id.compare(0, 4, key, 4) == 0; }

// Isometric latitude.
double isometric(double e, double phi) {
    const double s = std::sin(phi);
    return 0.5 * (std::log((1 + s) / (1 - s)) - e * std::log((1 + e * s) / (1 - e * s)));
}

struct TmConstants {
    double k0, e2, r, u[4], m[4], U[4], M[4];
    TmConstants(double a, double f, double D, int code) {
        // The scale is stored as the D of 1 - 1/D: D = 10000 gives 0.9999. D = 0 would divide by
        // zero, so it stands for a scale of 1, as does zone 5105 whatever its D.
        k0 = (code == 5105 || D == 0) ? 1.0 : 1 - 1 / D;
        e2 = f * (2 - f);
        const double b = a * (1 - f);
        const double n = (a - b) / (a + b), n2 = n * n, n3 = n2 * n, n4 = n3 * n;
        r = a * (1 - n) * (1 - n2) * (1 + 9.0 / 4 * n2 + 225.0 / 64 * n4);
        // u leads from the latitude to the rectifying latitude and m leads back, as sine series of
        // 2x, 4x, 6x and 8x with coefficients in the third flattening n.
        u[0] = -1.5 * n + 9.0 / 16 * n3;
        u[1] = 15.0 / 16 * n2 - 15.0 / 32 * n4;
        u[2] = -35.0 / 48 * n3;
        u[3] = 315.0 / 512 * n4;
        m[0] = 1.5 * n - 27.0 / 32 * n3;
        m[1] = 21.0 / 16 * n2 - 55.0 / 32 * n4;
        m[2] = 151.0 / 96 * n3;
        m[3] = 1097.0 / 512 * n4;
        // Rewrites each series as sin(x) * cos(x) times a polynomial in cos²(x). For example
        // sin(4x) = sin(x) * cos(x) * (8 * cos²(x) - 4), which yields the 2 * -2 = -4 in dst[0]
        // and the 8 in dst[1]. The pairs hold pointers, so dst writes straight into U and M.
        for (const auto& [src, dst] : {std::pair{u, U}, std::pair{m, M}}) {
            dst[0] = 2 * (src[0] - 2 * src[1] + 3 * src[2] - 4 * src[3]);
            dst[1] = 8 * (src[1] - 4 * src[2] + 10 * src[3]);
            dst[2] = 32 * (src[2] - 6 * src[3]);
            dst[3] = 128 * src[3];
        }
    }
    double S(double x) const { return x + u[0] * std::sin(2 * x) + u[1] * std::sin(4 * x) + u[2] * std::sin(6 * x); }
};

struct LambertConstants {
    double e, n, K, Rb;
    LambertConstants(double a, double f, const std::array<double, 6>& z) {
        const double e2 = f * (2 - f);
        e = std::sqrt(e2);
        const double phiS = z[0], phiN = z[1], phiB = z[3];
        const double W1 = std::sqrt(1 - e2 * std::sin(phiS) * std::sin(phiS));
        const double W2 = std::sqrt(1 - e2 * std::sin(phiN) * std::sin(phiN));
        const double Q1 = isometric(e, phiS), Q2 = isometric(e, phiN);
        // Compares the radii of the two parallels with their isometric latitudes; equal parallels
        // would make this 0 / 0, so a zone needs two different ones.
        n = std::log(W2 * std::cos(phiS) / (W1 * std::cos(phiN))) / (Q2 - Q1);
        K = a * std::cos(phiS) * std::exp(Q1 * n) / (W1 * n);
        Rb = K / std::exp(isometric(e, phiB) * n);
    }
};

struct ObliqueConstants {
    double e, e2, alphaC, k0, B, A, lnH, sinG0, cosG0, lon0;
    ObliqueConstants(double a, double f, const std::array<double, 6>& z) {
        e2 = f * (2 - f);
        e = std::sqrt(e2);
        // z[0] holds the tangent of the axis azimuth and not an angle, which is why the lookup
        // leaves it unconverted.
        alphaC = std::atan(z[0]);
        k0 = 1 - 1 / z[1];
        const double latC = z[3], lonC = z[2];
        const double cc = std::cos(latC), sc = std::sin(latC);
        B = std::sqrt(1 + e2 * cc * cc * cc * cc / (1 - e2));
        const double W = std::sqrt(1 - e2 * sc * sc);
        A = a * B * std::sqrt(1 - e2) / (W * W);
        const double Dc = B * std::sqrt(1 - e2) / (W * cc);
        const double F = Dc + std::sqrt(Dc * Dc - 1);
        lnH = std::log(F) - B * isometric(e, latC);
        const double g0 = std::asin(std::sin(alphaC) / Dc);
        sinG0 = std::sin(g0);
        cosG0 = std::cos(g0);
        const double G = std::sinh(std::log(F));
        lon0 = lonC - std::asin(G * std::tan(g0)) / B;
    }
};

}  // namespace

// Splits DDDMMSS by truncation: 1234530 gives 123, 45 and 30, or 123.7583 degrees. The sign is set
// aside first, so a negative angle is cut into the same parts as its positive twin.
double packedAngleToRadians(double packed) {
    const double s = packed < 0 ? -1.0 : 1.0;
    const double v = std::fabs(packed);
    const double d = std::trunc(v / 10000);
    const double m = std::trunc((v - 10000 * d) / 100);
    const double c = std::trunc(v - 10000 * d - 100 * m);
    return s * (d + m / 60 + c / 3600) * 0.017453292519943295;
}

std::optional<SpcZone83> lookupSpcZone83(const std::string& zoneId) {
    for (const auto& row : kZones) {
        if (!sameKey(zoneId, row.code) && !sameKey(zoneId, row.mnemonic)) continue;
        SpcZone83 zone{row.kind, row.number, {}};
        for (int i = 0; i < 6; ++i) zone.numbers[i] = row.values[i];
        auto& z = zone.numbers;
        // Just the angle slots are converted, and their places differ by kind: the first four for
        // Lambert, slots 2 and 3 for the oblique zone, slots 0 and 2 for Transverse Mercator. The
        // work is done on a copy, so the table stays packed.
        if (row.kind == 1) {
            for (int i = 0; i < 4; ++i) z[i] = packedAngleToRadians(z[i]);
        } else if (row.kind == 2) {
            z[2] = packedAngleToRadians(z[2]);
            z[3] = packedAngleToRadians(z[3]);
        } else {
            z[0] = packedAngleToRadians(z[0]);
            z[2] = packedAngleToRadians(z[2]);
        }
        return zone;
    }
    return std::nullopt;
}

void tmForward83(double a, double f, const std::array<double, 6>& z, int code, double lat, double lon, double& north,
                 double& east) {
    const TmConstants c(a, f, z[1], code);
    const double lon0 = z[0], lat0 = z[2], fe = z[3], fn = z[4];
    const double t = std::tan(lat), t2 = t * t, t4 = t2 * t2;
    const double cp = std::cos(lat), sp = std::sin(lat);
    const double eta2 = c.e2 / (1 - c.e2) * cp * cp, eta4 = eta2 * eta2;
    const double nu = a * c.k0 / std::sqrt(1 - c.e2 * sp * sp);
    const double L = normalizeAngle(lon - lon0) * cp, L2 = L * L;
    // The first part is the scaled meridian distance from lat0; on the central meridian L is 0, so
    // it is the whole offset and east equals fe.
    north = fn + c.k0 * c.r * (c.S(lat) - c.S(lat0)) +
            nu * t * L2 / 2 *
                (1 + L2 * ((5 - t2 + 9 * eta2 + 4 * eta4) / 12 + L2 * (61 - 58 * t2 + t4 + 270 * eta2 - 330 * t2 * eta2) / 360));
    east = fe + nu * L *
                    (1 + L2 * ((1 - t2 + eta2) / 6 + L2 * ((5 - 18 * t2 + t4 + 14 * eta2 - 58 * t2 * eta2) / 120 +
                                                           L2 * (61 - 479 * t2 + 179 * t4 - t4 * t2) / 5040)));
}

void tmInverse83(double a, double f, const std::array<double, 6>& z, int code, double north, double east, double& lat,
                 double& lon) {
    const TmConstants c(a, f, z[1], code);
    const double lon0 = z[0], lat0 = z[2], fe = z[3], fn = z[4];
    const double c0 = std::cos(lat0), c02 = c0 * c0;
    // omega0 is the rectifying latitude of lat0, the quantity the forward function takes from S.
    // phiF is the latitude at which a point on the central meridian has this northing, and the
    // series below correct it by powers of Q.
    const double omega0 = lat0 + std::sin(lat0) * c0 * (c.U[0] + c.U[1] * c02 + c.U[2] * c02 * c02 + c.U[3] * c02 * c02 * c02);
    const double omega = omega0 + (north - fn) / (c.k0 * c.r);
    const double cw = std::cos(omega), cw2 = cw * cw;
    const double phiF = omega + std::sin(omega) * cw * (c.M[0] + c.M[1] * cw2 + c.M[2] * cw2 * cw2 + c.M[3] * cw2 * cw2 * cw2);
    const double t = std::tan(phiF), t2 = t * t, t4 = t2 * t2;
    const double cf = std::cos(phiF), sf = std::sin(phiF);
    const double eta2 = c.e2 / (1 - c.e2) * cf * cf, eta4 = eta2 * eta2;
    const double Q = (east - fe) * std::sqrt(1 - c.e2 * sf * sf) / (a * c.k0), Q2 = Q * Q;
    lat = phiF - (1 + eta2) * t * Q2 / 2 *
                     (1 - Q2 * (5 + 3 * t2 + eta2 - 9 * t2 * eta2 - 4 * eta4) / 12 +
                      Q2 * Q2 * (61 + 90 * t2 + 45 * t4 + 46 * eta2 - 252 * t2 * eta2 - 60 * t4 * eta2) / 360);
    lon = lon0 + Q / cf *
                     (1 - Q2 * (1 + 2 * t2 + eta2) / 6 + Q2 * Q2 * (5 + 28 * t2 + 24 * t4 + 6 * eta2 + 8 * t2 * eta2) / 120 -
                      Q2 * Q2 * Q2 * (61 + 662 * t2 + 1320 * t4 + 720 * t4 * t2) / 5040);
}

void lambertForward83(double a, double f, const std::array<double, 6>& z, double lat, double lon, double& north, double& east) {
    const LambertConstants c(a, f, z);
    const double R = c.K / std::exp(isometric(c.e, lat) * c.n);
    const double g = c.n * normalizeAngle(lon - z[2]);
    // At latitude z[3] on the central meridian R equals Rb, so north is the false northing z[5].
    north = c.Rb + z[5] - R * std::cos(g);
    east = z[4] + R * std::sin(g);
}

void lambertInverse83(double a, double f, const std::array<double, 6>& z, double north, double east, double& lat, double& lon) {
    const LambertConstants c(a, f, z);
    const double Rp = c.Rb - (north - z[5]), Ep = east - z[4];
    // A plain atan suffices while Rp is positive, that is while g stays within 90° of the central
    // meridian.
    const double g = std::atan(Ep / Rp);
    lon = z[2] + g / c.n;
    const double R = std::hypot(Rp, Ep);
    const double q = std::log(c.K / R) / c.n;
    const double e = c.e, e2 = e * e;
    // Newton's method on the sine of the latitude. The start is tanh(q), exact for a sphere, and
    // the divisor is the derivative of the isometric latitude by s; three steps are taken without
    // a convergence test.
    double s = (std::exp(2 * q) - 1) / (std::exp(2 * q) + 1);
    for (int i = 0; i < 3; ++i) {
        s -= (0.5 * (std::log((1 + s) / (1 - s)) - e * std::log((1 + e * s) / (1 - e * s))) - q) /
             (1 / (1 - s * s) - e2 / (1 - e2 * s * s));
    }
    lat = std::asin(projmath::clampUnit(s));
}

void obliqueMercatorForward83(double a, double f, const std::array<double, 6>& z, double lat, double lon, double& north,
                              double& east) {
    const ObliqueConstants c(a, f, z);
    const double lnQ = c.lnH + c.B * isometric(c.e, lat);
    const double S = std::sinh(lnQ), T = std::cosh(lnQ);
    const double dl = c.B * normalizeAngle(lon - c.lon0);
    const double V = std::sin(dl);
    const double w = c.k0 * c.A / c.B;
    // u runs along the oblique axis and v across it; the rotation by alphaC below turns them into
    // north and east. atan needs cos(dl) to be positive, so dl must stay within 90°.
    const double u = w * std::atan((S * c.cosG0 + V * c.sinG0) / std::cos(dl));
    const double U = (S * c.sinG0 - V * c.cosG0) / T;
    const double v = w * 0.5 * std::log((1 - U) / (1 + U));
    const double ca = std::cos(c.alphaC), sa = std::sin(c.alphaC);
    north = z[5] + u * ca - v * sa;
    east = z[4] + v * ca + u * sa;
}

void obliqueMercatorInverse83(double a, double f, const std::array<double, 6>& z, double north, double east, double& lat,
                              double& lon) {
    const ObliqueConstants c(a, f, z);
    const double dN = north - z[5], dE = east - z[4];
    const double w = c.k0 * c.A / c.B;
    const double ca = std::cos(c.alphaC), sa = std::sin(c.alphaC);
    const double vp = (dE * ca - dN * sa) / w;
    const double up = (dE * sa + dN * ca) / w;
    const double S = std::sinh(vp), T = std::cosh(vp), V = std::sin(up);
    const double psi = (0.5 * std::log((V * c.cosG0 + T - S * c.sinG0) / (T + S * c.sinG0 - V * c.cosG0)) - c.lnH) / c.B;
    // The fraction is tanh(psi / 2), which makes chi the conformal latitude, 0 for psi = 0.
    const double chi = 2 * std::atan((std::exp(psi) - 1) / (std::exp(psi) + 1));
    const double e2 = c.e2, e4 = e2 * e2, e6 = e4 * e2, e8 = e6 * e2;
    const double C1 = e2 / 2 + 5 * e4 / 24 + e6 / 12 + 13 * e8 / 360;
    const double C2 = 7 * e4 / 48 + 29 * e6 / 240 + 811 * e8 / 11520;
    const double C3 = 7 * e6 / 120 + 81 * e8 / 1120;
    const double C4 = 4279 * e8 / 161280;
    const double cx = std::cos(chi), cx2 = cx * cx;
    // Goes from chi to latitude without iteration. The sine series is rearranged into powers of
    // cos² by the identities used in TmConstants, so the factors 2, -4, 6 and -8 here are those of
    // dst[0].
    lat = chi + std::sin(chi) * cx *
                    (2 * C1 - 4 * C2 + 6 * C3 - 8 * C4 + (8 * C2 - 32 * C3 + 80 * C4) * cx2 + (32 * C3 - 192 * C4) * cx2 * cx2 +
                     128 * C4 * cx2 * cx2 * cx2);
    lon = c.lon0 + std::atan((V * c.sinG0 + S * c.cosG0) / std::cos(up)) / c.B;
}

// With fwd set, x and y are latitude and longitude and the outputs north and east; otherwise the
// reverse. The zone code goes along to the Transverse Mercator functions because TmConstants tests
// it.
void CSTransStdSpc83::convertInZone(const SpcZone83& zone, double x, double y, double& outX, double& outY, bool fwd) const {
    const auto& n = zone.numbers;
    switch (zone.kind) {
        case 1:
            fwd ? lambertForward83(a_, f_, n, x, y, outX, outY) : lambertInverse83(a_, f_, n, x, y, outX, outY);
            break;
        case 2:
            fwd ? obliqueMercatorForward83(a_, f_, n, x, y, outX, outY) : obliqueMercatorInverse83(a_, f_, n, x, y, outX, outY);
            break;
        default:
            fwd ? tmForward83(a_, f_, n, zone.code, x, y, outX, outY) : tmInverse83(a_, f_, n, zone.code, x, y, outX, outY);
            break;
    }
}

}  // namespace SpacialReferencing
