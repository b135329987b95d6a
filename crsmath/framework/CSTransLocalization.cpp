#include "CSTransLocalization.h"

#include <cmath>
#include <numbers>

#include "NumericRoutines.h"

namespace SpacialReferencing {

namespace {
// The latitude series converge in a handful of steps; more means bad input.
constexpr int kMaxIterations = 100;
}  // namespace

CSTransGridPlaneLocalization::CSTransGridPlaneLocalization(double n0, double e0, double theta, double s)
    : n0_(n0), e0_(e0), c_((1 + s) * std::cos(theta)), sn_((1 + s) * std::sin(theta)), q_(s * s + 2 * s + 1) {}

bool CSTransGridPlaneLocalization::forward(double n, double e, double h, double* on, double* oe, double* oh) {
    if (!valid) return false;
    *on = n, *oe = e, *oh = h;
    if (isUndefined(n) || isUndefined(e)) return false;
    *on = n0_ + c_ * n - sn_ * e;
    *oe = e0_ + sn_ * n + c_ * e;
    return true;
}

bool CSTransGridPlaneLocalization::inverse(double n, double e, double h, double* on, double* oe, double* oh) {
    if (!valid) return false;
    *on = n, *oe = e, *oh = h;
    if (isUndefined(n) || isUndefined(e)) return false;
    const double dn = n - n0_, de = e - e0_;
    *on = (c_ * dn + sn_ * de) / q_;
    *oe = (c_ * de - sn_ * dn) / q_;
    return true;
}

CSTransGridPlaneAndVerticalLocalization::CSTransGridPlaneAndVerticalLocalization(double n0, double e0, double theta, double s,
                                                                                 double h0, double iN, double iE, double nv,
                                                                                 double ev)
    : n0_(n0),
      e0_(e0),
      h0_(h0),
      nv_(nv),
      ev_(ev),
      cos_(std::cos(theta)),
      sin_(std::sin(theta)),
      tanN_(std::tan(iN)),
      tanE_(std::tan(iE)),
      m_(1 + s) {}

bool CSTransGridPlaneAndVerticalLocalization::usable(double n, double e, double h) const {
    return !isUndefined(n) && !isUndefined(e) && !isUndefined(h) && m_ > 0.5 && m_ < 1.5;
}

bool CSTransGridPlaneAndVerticalLocalization::forward(double n, double e, double h, double* on, double* oe, double* oh) {
    if (!valid) return false;
    *on = n, *oe = e, *oh = h;
    if (!usable(n, e, h)) return false;
    *on = m_ * (cos_ * n - sin_ * e) + n0_;
    *oe = m_ * (sin_ * n + cos_ * e) + e0_;
    *oh = h + h0_ + (n - nv_) * tanN_ + (e - ev_) * tanE_;
    return true;
}

bool CSTransGridPlaneAndVerticalLocalization::inverse(double n, double e, double h, double* on, double* oe, double* oh) {
    if (!valid) return false;
    *on = n, *oe = e, *oh = h;
    if (!usable(n, e, h)) return false;
    const double dn = n - n0_, de = e - e0_;
    const double rn = (cos_ * dn + sin_ * de) / m_;
    const double re = (cos_ * de - sin_ * dn) / m_;
    *on = rn, *oe = re;
    *oh = h - h0_ - (rn - nv_) * tanN_ - (re - ev_) * tanE_;
    return true;
}

namespace {
double conformalLatitude(double e, double phi) {
    const double s = std::sin(phi);
    return 2 * std::atan(std::sqrt(std::pow((1 - e * s) / (1 + e * s), e) * (1 + s) / (1 - s))) - std::numbers::pi / 2;
}
double polarFactor(double e) { return std::sqrt(std::pow(1 + e, 1 + e) * std::pow(1 - e, 1 - e)); }
}  // namespace

void LocalStereographic::setUp(double a_, double f_, double pm, double phi0_, double lambda0_) {
    a = a_, f = f_, primeMeridian = pm, phi0 = phi0_, lambda0 = lambda0_;
    if (isUndefined(a) || !(a > 0)) {
        e2 = -1, e = 0, sinPhi0 = cosPhi0 = m0 = chi0 = cosChi0 = sinChi0 = 0;
        return;
    }
    e2 = f * (2 - f);
    e = std::sqrt(e2);
    sinPhi0 = std::sin(phi0), cosPhi0 = std::cos(phi0);
    m0 = cosPhi0 / std::sqrt(1 - e2 * sinPhi0 * sinPhi0);
    if (std::fabs(cosPhi0) > 1e-12) {
        chi0 = conformalLatitude(e, phi0);
        cosChi0 = std::cos(chi0), sinChi0 = std::sin(chi0);
    } else {
        chi0 = cosChi0 = sinChi0 = 0;
    }
}

bool LocalStereographic::toPlane(double phi, double lambda, double* u, double* w) const {
    if (isUndefined(phi) || isUndefined(lambda)) return false;
    if (std::fabs(sinPhi0) <= 1e-12) {
        const double chi = conformalLatitude(e, phi);
        const double k = 2 * a / (1 + std::cos(chi) * std::cos(lambda - lambda0));
        *u = k * std::sin(chi);
        *w = k * std::cos(chi) * std::sin(lambda - lambda0);
    } else if (std::fabs(cosPhi0) <= 1e-12) {
        double l0 = lambda0;
        if (sinPhi0 < 0) phi = -phi, lambda = -lambda, l0 = -l0;
        const double es = e * std::sin(phi);
        const double rho =
            2 * a * std::tan(std::numbers::pi / 4 - phi / 2) * std::pow((1 + es) / (1 - es), e / 2) / polarFactor(e);
        *u = -rho * std::cos(lambda - l0);
        *w = rho * std::sin(lambda - l0);
    } else {
        const double chi = conformalLatitude(e, phi);
        const double dl = lambda - lambda0;
        const double A = 2 * a * m0 / (cosChi0 * (1 + sinChi0 * std::sin(chi) + cosChi0 * std::cos(chi) * std::cos(dl)));
        *u = A * (cosChi0 * std::sin(chi) - sinChi0 * std::cos(chi) * std::cos(dl));
        *w = A * std::cos(chi) * std::sin(dl);
    }
    return std::isfinite(*u) && std::isfinite(*w);
}

bool LocalStereographic::toGeodetic(double u, double w, double* phiOut, double* lambdaOut) const {
    if (isUndefined(u) || isUndefined(w)) return false;
    const double rr = u * u + w * w;
    const double rho = rr == 0 ? 0 : std::sqrt(rr);
    if (std::fabs(cosPhi0) > 1e-12) {
        double chi, lambda;
        if (rho < 0.0001) {
            chi = chi0, lambda = lambda0;
        } else {
            const double c = 2 * std::atan(rho * cosChi0 / (2 * a * m0));
            chi = std::asin(std::cos(c) * sinChi0 + u * std::sin(c) * cosChi0 / rho);
            lambda = lambda0 + std::atan(w * std::sin(c) / (rho * cosChi0 * std::cos(c) - u * sinChi0 * std::sin(c)));
        }
        double phi = chi;
        for (int i = 0;; ++i) {
            if (i == kMaxIterations) return false;
            const double es = e * std::sin(phi);
            const double next = 2 * std::atan(std::tan(std::numbers::pi / 4 + chi / 2) * std::pow((1 + es) / (1 - es), e / 2)) -
                                std::numbers::pi / 2;
            const bool done = std::fabs(next - phi) <= 1e-12;
            phi = next;
            if (done) break;
            if (!std::isfinite(phi)) return false;
        }
        *phiOut = phi, *lambdaOut = lambda;
        return true;
    }
    // Polar origin; a south-polar origin works on the mirrored plane, as the
    // forward does, and mirrors the result back.
    const bool south = sinPhi0 < 0;
    const double l0 = south ? -lambda0 : lambda0;
    const double t = rho * polarFactor(e) / (2 * a);
    double phi = std::numbers::pi / 2 - 2 * std::atan(t);
    for (int i = 0;; ++i) {
        if (i == kMaxIterations) return false;
        const double es = e * std::sin(phi);
        const double next = std::numbers::pi / 2 - 2 * std::atan(t * std::pow((1 - es) / (1 + es), e / 2));
        const bool done = std::fabs(next - phi) <= 1e-12;
        phi = next;
        if (done) break;
        if (!std::isfinite(phi)) return false;
    }
    double lambda = normalizeAngle(l0 + std::atan2(w, -u));
    if (south) phi = -phi, lambda = -lambda;
    *phiOut = phi, *lambdaOut = lambda;
    return true;
}

CSTransGeodeticLocalization::CSTransGeodeticLocalization(double phi0, double lambda0, double theta, double s, double n0,
                                                         double e0, double h0, double iN, double iE, double sa, double sf,
                                                         double spm, double ta, double tf, double tpm)
    : n0_(n0),
      e0_(e0),
      h0_(h0),
      c_((1 + s) * std::cos(theta)),
      s_((1 + s) * std::sin(theta)),
      tanN_(std::tan(iN)),
      tanE_(std::tan(iE)) {
    source_.setUp(sa, sf, spm, phi0, lambda0);
    target_.setUp(ta, tf, tpm, phi0, lambda0);
}

bool CSTransGeodeticLocalization::forward(double phi, double lambda, double h, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    *ox = phi, *oy = lambda, *oz = h;
    if (!source_.defined()) return false;
    double u, w;
    if (!source_.toPlane(phi, lambda, &u, &w)) return false;
    const double n = n0_ + c_ * u + s_ * w;
    const double e = e0_ - s_ * u + c_ * w;
    const double hh = isUndefined(h) ? h : h + h0_ + u * tanN_ + w * tanE_;
    if (target_.defined()) {
        double p, l;
        if (!target_.toGeodetic(n, e, &p, &l)) return false;
        *ox = p, *oy = l, *oz = hh;
    } else {
        *ox = n, *oy = e, *oz = hh;
    }
    return true;
}

bool CSTransGeodeticLocalization::inverse(double x, double y, double h, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    *ox = x, *oy = y, *oz = h;
    if (!source_.defined()) return false;
    double n = x, e = y;
    if (target_.defined()) {
        if (!target_.toPlane(x, y, &n, &e)) return false;
    } else if (isUndefined(n) || isUndefined(e)) {
        return false;
    }
    const double dn = n - n0_, de = e - e0_;
    const double q = c_ * c_ + s_ * s_;
    const double u = (c_ * dn - s_ * de) / q;
    const double w = (s_ * dn + c_ * de) / q;
    double phi, lambda;
    if (!source_.toGeodetic(u, w, &phi, &lambda)) return false;
    *ox = phi, *oy = lambda;
    *oz = isUndefined(h) ? h : h - h0_ - u * tanN_ - w * tanE_;
    return true;
}

}  // namespace SpacialReferencing
