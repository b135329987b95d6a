/*
 * Turns latitude and longitude into grid coordinates and back for three kinds of stereographic
 * grid: one working through the conformal latitude, one through an intermediate sphere and one by
 * power series. Each constructor works out the constants that depend on the origin, and the const
 * project and unproject methods read them without changing them. Angles are radians, and lengths
 * take the unit of a.
 */
#include "CSTransObliqueStereographic.h"

namespace SpacialReferencing {

using namespace projmath;

namespace {
// Conformal latitude chi of phi.
double conformalLatitude(double e, double phi) {
    // The square root equals tan(45° + chi/2), hence the doubled arctangent less 90°. With e = 0
    // the power is 1 and chi is phi itself; when s reaches 1 the quotient turns infinite and atan
    // still yields chi = 90°.
    const double s = std::sin(phi);
    return 2 * std::atan(std::sqrt(((1 + s) / (1 - s)) * std::pow((1 - e * s) / (1 + e * s), e))) - kHalfPi;
}
}  // namespace

// ---------------------------------------------------------------- conformal-latitude

ConformalStereographic::ConformalStereographic(double lat0_, double lon0_, double k0_, double fe_, double fn_, double a_,
                                               double f_, bool polarClass_)
    : lat0(lat0_), lon0(lon0_), k0(k0_), fe(fe_), fn(fn_), a(a_), f(f_), polarClass(polarClass_) {
    e2 = eccentricitySquared(f);
    e = std::sqrt(e2);
    s0 = std::sin(lat0);
    c0 = std::cos(lat0);
    m0 = c0 / std::sqrt(1 - e2 * s0 * s0);
    polarP = std::sqrt(std::pow(1 + e, 1 + e) * std::pow(1 - e, 1 - e));
    // The two classes draw the line differently: with c0 = 1e-10 the origin is polar for the
    // general class but oblique for the polar class, so changing a threshold moves origins from
    // one set of formulas to another.
    if (polarClass) {
        equatorial = std::fabs(s0) <= 1e-12;
        polar = std::fabs(c0) <= 1e-12;
    } else {
        equatorial = std::fabs(s0) < 1e-9;
        polar = c0 < 1e-8;
    }
    const bool chiKnown = polarClass ? std::fabs(c0) > 1e-12 : c0 > 1e-8;
    if (chiKnown) {
        chi0 = conformalLatitude(e, lat0);
        cosChi0 = std::cos(chi0);
        sinChi0 = std::sin(chi0);
    } else if (!polarClass) {
        sinChi0 = 1;
    }
    // Latitude 0 gives -1, but project and unproject read sigma only in their polar branches.
    sigma = s0 > 0 ? 1.0 : -1.0;
}

bool ConformalStereographic::project(double lat, double lon, double& north, double& east) const {
    const double dl = normalizeAngle(lon - lon0);
    if (equatorial) {
        const double chi = conformalLatitude(e, lat);
        const double A = 2 * a * k0 / (1 + std::cos(chi) * std::cos(dl));
        north = fn + A * std::sin(chi);
        east = fe + A * std::cos(chi) * std::sin(dl);
    } else if (polar) {
        // The other hemisphere's points lie metres to light years off the
        // grid (1e13 m near its pole): no coordinate of the zone.
        if (sigma * lat < 0) return false;
        const double s = std::sin(lat);
        // Multiplying by sigma mirrors a southern origin onto the northern formula. At lat = -90°
        // with sigma = -1 the tangent is tan(45° - 45°) = 0, so rho is 0 and the pole lands on
        // (fn, fe).
        const double t = std::tan(kQuarterPi - sigma * lat / 2) / std::pow((1 - sigma * e * s) / (1 + sigma * e * s), e / 2);
        const double rho = 2 * a * k0 * t / polarP;
        north = fn - sigma * rho * std::cos(dl);
        east = fe + rho * std::sin(dl);
    } else {
        const double chi = conformalLatitude(e, lat);
        const double sc = std::sin(chi), cc = std::cos(chi);
        // At the origin the inner bracket is 1 + sin² + cos² = 2, leaving A = a * k0 * m0 /
        // cosChi0, the factor that gives the grid the scale k0 there.
        const double A = 2 * a * k0 * m0 / (cosChi0 * (1 + sinChi0 * sc + cosChi0 * cc * std::cos(dl)));
        north = fn + A * (cosChi0 * sc - sinChi0 * cc * std::cos(dl));
        east = fe + A * cc * std::sin(dl);
    }
    return true;
}

bool ConformalStereographic::unproject(double north, double east, double& lat, double& lon) const {
    const double dn = north - fn, de = east - fe;
    const double rho = std::hypot(dn, de);
    if (polar) {
        const double t = rho * polarP / (2 * a * k0);
        const int limit = polarClass ? kMaxProjectionIterations : 20;
        // Solved as if the pole were the northern one; sigma restores the hemisphere when lat and
        // lon are written. The start value is exact for e = 0, and refineLatitude improves it for
        // the ellipsoid.
        const double phi =
            refineLatitude(kHalfPi - 2 * std::atan(t), 1e-12, limit, [&](double p) { return latitudeStepFromT(e, t, p); });
        double lam;
        if (!polarClass && rho <= 0.0001) {
            lam = 0;
        } else {
            // lam holds sigma times the longitude, so lon0 has to be multiplied by sigma too; the
            // product with sigma at the end undoes both.
            lam = std::atan2(sigma * de, -sigma * dn) + sigma * lon0;
            lam = polarClass ? normalizeAngle(lam) : (std::fabs(lam) > kPi ? lam - std::copysign(2 * kPi, lam) : lam);
        }
        lat = sigma * phi;
        lon = sigma * lam;
        return true;
    }
    // The oblique formulas below divide by rho, so a point at the origin is answered directly.
    if (rho < 0.0001) {
        lat = lat0;
        lon = lon0;
        return true;
    }
    double chi;
    {
        const double ce = 2 * std::atan(rho * cosChi0 / (2 * a * k0 * m0));
        const double sce = std::sin(ce), cce = std::cos(ce);
        chi = std::asin(clampUnit(cce * sinChi0 + dn * sce * cosChi0 / rho));
        lon = lon0 + std::atan2(de * sce, rho * cosChi0 * cce - dn * sinChi0 * sce);
    }
    lat = latitudeFromConformal(e, chi, 1e-12);
    return true;
}

// ---------------------------------------------------------------- EPSG Oblique Stereographic

CSTransObliqueStereographic70::CSTransObliqueStereographic70(double lat0, double lon0, double k0, double falseEasting,
                                                             double falseNorthing, double a, double f, double primeMeridian)
    : NaturalOriginProjection(lat0, lon0, k0, falseEasting, falseNorthing, a, f, primeMeridian) {
    const double s0 = std::sin(lat0), c0 = std::cos(lat0);
    n_ = std::sqrt(1 + e2_ * c0 * c0 * c0 * c0 / (1 - e2_));
    r_ = a * std::sqrt(1 - e2_) / (1 - e2_ * s0 * s0);
    const double S1 = (1 + s0) / (1 - s0);
    const double S2 = (1 - e_ * s0) / (1 + e_ * s0);
    // w1 is taken as if c_ were 1. c_ is then set so that w2 becomes (n_ + s0) / (n_ - s0), which
    // makes sinChi0_ equal to s0 / n_. For lat0 = 0 this gives w1 = 1, c_ = 1 and sinChi0_ = 0.
    const double w1 = std::pow(S1 * std::pow(S2, e_), n_);
    const double sinChi0p = (w1 - 1) / (w1 + 1);
    c_ = (n_ + s0) * (1 - sinChi0p) / ((n_ - s0) * (1 + sinChi0p));
    const double w2 = c_ * w1;
    sinChi0_ = (w2 - 1) / (w2 + 1);
    cosChi0_ = std::sqrt(1 - sinChi0_ * sinChi0_);
    chi0_ = std::asin(clampUnit(sinChi0_));
}

bool CSTransObliqueStereographic70::project(double lat, double lon, double& north, double& east) const {
    const double s = std::sin(lat);
    const double Sa = (1 + s) / (1 - s);
    const double Sb = (1 - e_ * s) / (1 + e_ * s);
    const double w = c_ * std::pow(Sa * std::pow(Sb, e_), n_);
    const double sinChi = (w - 1) / (w + 1);
    const double cosChi = std::sqrt(1 - sinChi * sinChi);
    const double dL = n_ * normalizeAngle(lon - lon0_);
    const double B = 1 + sinChi * sinChi0_ + cosChi * cosChi0_ * std::cos(dL);
    north = fn_ + 2 * r_ * k0_ * (sinChi * cosChi0_ - cosChi * sinChi0_ * std::cos(dL)) / B;
    east = fe_ + 2 * r_ * k0_ * cosChi * std::sin(dL) / B;
    return true;
}

bool CSTransObliqueStereographic70::unproject(double north, double east, double& lat, double& lon) const {
    // Written as a negated comparison so that NaN is caught as well: at lat0 = 90° s0 is 1, S1 is
    // infinite, and sinChi0p, and with it cosChi0_, becomes NaN.
    if (!(std::fabs(cosChi0_) > 0)) return false;  // a polar origin (or none at all)
    const double dn = north - fn_, de = east - fe_;
    const double g = 2 * r_ * k0_ * std::tan(kQuarterPi - chi0_ / 2);
    // h equals 2 * r_ * k0_ * tan(45° + chi0_ / 2), so it stays positive in both hemispheres. At
    // the origin i and j are both 0, which returns chi0_ and lon0_ unchanged.
    const double h = 4 * r_ * k0_ * std::tan(chi0_) + g;
    const double i = std::atan2(de, h + dn);
    const double j = std::atan2(de, g - dn) - i;
    const double chi = chi0_ + 2 * std::atan2(dn - de * std::tan(j / 2), 2 * r_ * k0_);
    lon = lon0_ + (j + 2 * i) / n_;
    const double sc = std::sin(chi);
    const double psi = std::log((1 + sc) / (c_ * (1 - sc))) / (2 * n_);
    const double start = 2 * std::atan(std::exp(psi)) - kHalfPi;
    lat = refineLatitude(start, 1e-12, kMaxProjectionIterations, [&](double phi) {
        const double sp = std::sin(phi);
        const double psiI = std::log(std::tan(phi / 2 + kQuarterPi) * std::pow((1 - e_ * sp) / (1 + e_ * sp), e_ / 2));
        // Newton step: the isometric latitude grows with phi at the rate (1 - e2) / ((1 - e2 *
        // sin²) * cos), so its error is multiplied by the inverse of that rate.
        return phi - (psiI - psi) * std::cos(phi) * (1 - e2_ * sp * sp) / (1 - e2_);
    });
    return true;
}

// ---------------------------------------------------------------- Lebanon

CSTransStereographicLebanon::CSTransStereographicLebanon(double lat0, double lon0, double k0, double falseEasting,
                                                         double falseNorthing, double a, double f, double primeMeridian)
    : NaturalOriginProjection(lat0, lon0, k0, falseEasting, falseNorthing, a, f, primeMeridian) {
    const double s0 = std::sin(lat0);
    const double e2s2 = e2_ * s0 * s0;
    nk_ = k0 * a / std::sqrt(1 - e2s2);
    mk_ = nk_ * (1 - e2_) / (1 - e2s2);
    const double q = 1 / (nk_ * mk_), q2 = q * q;
    const double t = std::tan(lat0), t2 = t * t, t4 = t2 * t2;
    const double g = e2s2;
    const double e2 = e2_;
    const double nk = nk_;
    // Each row is a coefficient, the power of C and the power of D. The powers of C are all even
    // here and all odd in east_, so points mirrored in the central meridian share their north
    // offset and have opposite east offsets.
    north_ = {{
        {t / (2 * nk), 2, 0},
        {q / 12, 0, 3},
        {q * (2 * t2 + 1 - 2 * g) / 4, 2, 1},
        {q * t * (4 * t2 + 5 - 8 * e2 + 4 * e2 * s0 * s0) / (8 * nk), 2, 2},
        {q * t * (4 * e2 + 2 - t2 - 3 * e2 * s0 * s0) / (24 * nk), 4, 0},
        {q2 / 120, 0, 5},
        {q2 * (12 * t4 + 19 * t2 + 5) / 24, 2, 3},
        {-q2 * (6 * t4 - 5 * t2 - 2) / 48, 4, 1},
        {q2 * t * (24 * t4 + 46 * t2 + 23) / (48 * nk), 2, 4},
        {-q2 * t * (24 * t4 + 2 * t2 - 17) / (96 * nk), 4, 2},
        {q2 * t * (2 * t4 - 26 * t2 + 17) / (1440 * nk), 6, 0},
    }};
    east_ = {{
        {q / 4, 1, 2},
        {q * (1 - 2 * t2 + 2 * g) / 12, 3, 0},
        {-q * t * (1 + 4 * t2 + 4 * e2 * (2 - 3 * s0 * s0)) / (12 * nk), 3, 1},
        {q2 / 24, 1, 4},
        {-q2 * (12 * t4 + 11 * t2 - 1) / 24, 3, 2},
        {q2 * (2 * t4 - 11 * t2 + 2) / 240, 5, 0},
        {-q2 * t * (24 * t4 + 34 * t2 + 7) / (36 * nk), 3, 3},
        {q2 * t * (8 * t4 - 29 * t2 - 7) / (240 * nk), 5, 1},
    }};
}

namespace {
// Sum of c C^i D^j over the terms, with its partials by C and by D.
template <std::size_t N>
void sumTerms(const std::array<CSTransStereographicLebanon::Term, N>& terms, double C, double D, double& value, double& byC,
              double& byD) {
    value = byC = byD = 0;
    for (const auto& term : terms) {
        const double ci = std::pow(C, term.powC), dj = std::pow(D, term.powD);
        value += term.coefficient * ci * dj;
        // Without the test, a term with power 0 would evaluate 0 * pow(0, -1) at C = 0, and the
        // NaN would spoil the whole derivative.
        if (term.powC > 0) byC += term.coefficient * term.powC * std::pow(C, term.powC - 1) * dj;
        if (term.powD > 0) byD += term.coefficient * term.powD * ci * std::pow(D, term.powD - 1);
    }
}
}  // namespace

void CSTransStereographicLebanon::series(double dPhi, double dLambda, double& dn, double& de, double* jac) const {
    const double phi = lat0_ + dPhi;
    const double phiM = lat0_ + dPhi / 2;
    const double sm = std::sin(phiM), cm = std::cos(phiM);
    const double W = 1 - e2_ * sm * sm;
    const double ka = k0_ * a_;
    // Meridian arc from the origin, taken from the curvature at the middle latitude plus a cubic
    // correction. D and C are the leading parts of the offsets and are added separately, since the
    // tables hold just the higher terms.
    const double D = ka * (1 - e2_) * dPhi / std::pow(W, 1.5) + ka * e2_ * std::cos(phi + lat0_) * dPhi * dPhi * dPhi / 8;
    const double sp = std::sin(phi), cp = std::cos(phi);
    const double Wp = 1 - e2_ * sp * sp;
    const double C = ka * cp * dLambda / std::sqrt(Wp);
    double nv, nC, nD, ev, eC, eD;
    sumTerms(north_, C, D, nv, nC, nD);
    sumTerms(east_, C, D, ev, eC, eD);
    dn = D + nv;
    de = C + ev;
    if (jac) {
        // D depends on latitude alone while C depends on both, so the dLambda partials need one
        // chain-rule term and the dPhi partials two. The half from the middle latitude cancels the
        // 2 from the squared sine, which leaves 1.5.
        const double dD = ka * (1 - e2_) * (1 / std::pow(W, 1.5) + dPhi * 1.5 * e2_ * sm * cm / std::pow(W, 2.5)) +
                          ka * e2_ * (3 * std::cos(phi + lat0_) * dPhi * dPhi - std::sin(phi + lat0_) * dPhi * dPhi * dPhi) / 8;
        const double dCdPhi = -ka * dLambda * sp * (1 - e2_) / std::pow(Wp, 1.5);
        const double dCdLam = ka * cp / std::sqrt(Wp);
        jac[0] = dD * (1 + nD) + dCdPhi * nC;  // dN/dPhi
        jac[1] = dCdLam * nC;                  // dN/dLambda
        jac[2] = dD * eD + dCdPhi * (1 + eC);  // dE/dPhi
        jac[3] = dCdLam * (1 + eC);            // dE/dLambda
    }
}

bool CSTransStereographicLebanon::project(double lat, double lon, double& north, double& east) const {
    double dn, de;
    series(lat - lat0_, normalizeAngle(lon - lon0_), dn, de, nullptr);
    north = fn_ + dn;
    east = fe_ + de;
    return true;
}

bool CSTransStereographicLebanon::unproject(double north, double east, double& lat, double& lon) const {
    const double tn = north - fn_, te = east - fe_;
    double dPhi = tn / mk_, dLam = te / nk_;
    for (int i = 0; i < kMaxProjectionIterations; ++i) {
        double dn, de, jac[4];
        series(dPhi, dLam, dn, de, jac);
        const double rn = tn - dn, re = te - de;
        // Stops once both residuals are within 0.0001; the negated form also ends the loop on NaN.
        if (!(std::fabs(rn) > 0.0001 || std::fabs(re) > 0.0001)) break;
        const double det = jac[0] * jac[3] - jac[1] * jac[2];
        if (det == 0) break;
        // Cramer's rule for jac * (dPhi, dLam) = (rn, re), with the determinant as divisor.
        dPhi += (rn * jac[3] - re * jac[1]) / det;
        dLam += (re * jac[0] - rn * jac[2]) / det;
    }
    lat = lat0_ + dPhi;
    lon = lon0_ + dLam;
    return true;
}

}  // namespace SpacialReferencing
