#include "CSTransTransDatRo.h"

#include <cmath>
#include <numbers>

#include "NumericRoutines.h"

namespace SpacialReferencing {

namespace {
constexpr double kLat0 = 0.8028514559173915, kLon0 = 0.4363323129985824;
constexpr double kScale = 0.99975, kFalseEasting = 500000, kFalseNorthing = 500000;

// The constants of the oblique stereographic method on one ellipsoid.
struct Sterea {
    double e, e2, R, n, c, chi0;
    Sterea(double a, double rf) {
        const double b = a * (1 - 1 / rf);
        e2 = (a * a - b * b) / (a * a);
        e = std::sqrt(e2);
        const double s0 = std::sin(kLat0), c0 = std::cos(kLat0);
        const double w = 1 - e2 * s0 * s0;
        const double rho0 = a * (1 - e2) / std::pow(w, 1.5), nu0 = a / std::sqrt(w);
        R = std::sqrt(rho0 * nu0);
        n = std::sqrt(1 + e2 * c0 * c0 * c0 * c0 / (1 - e2));
        const double s1 = (1 + s0) / (1 - s0), s2 = (1 - e * s0) / (1 + e * s0);
        const double w1 = std::pow(s1 * std::pow(s2, e), n);
        const double sinChi00 = (w1 - 1) / (w1 + 1);
        c = (n + s0) * (1 - sinChi00) / ((n - s0) * (1 + sinChi00));
        const double w2 = c * w1;
        chi0 = std::asin((w2 - 1) / (w2 + 1));
    }
    double isometric(double phi) const {
        const double es = e * std::sin(phi);
        return std::log(std::tan(phi / 2 + std::numbers::pi / 4) * std::pow((1 - es) / (1 + es), e / 2));
    }
};
}  // namespace

void Stereo_FiLa_NE::compute(double phi, double lambda) {
    const Sterea s(a_, rf_);
    const double Lambda = s.n * (lambda - kLon0) + kLon0;
    const double sp = std::sin(phi);
    const double sa = (1 + sp) / (1 - sp), sb = (1 - s.e * sp) / (1 + s.e * sp);
    const double w = s.c * std::pow(sa * std::pow(sb, s.e), s.n);
    const double chi = std::asin((w - 1) / (w + 1));
    const double dl = Lambda - kLon0;
    const double B = 1 + std::sin(chi) * std::sin(s.chi0) + std::cos(chi) * std::cos(s.chi0) * std::cos(dl);
    easting_ = kFalseEasting + 2 * s.R * kScale * std::cos(chi) * std::sin(dl) / B;
    northing_ = kFalseNorthing +
                2 * s.R * kScale * (std::sin(chi) * std::cos(s.chi0) - std::cos(chi) * std::sin(s.chi0) * std::cos(dl)) / B;
}

void Stereo_NE_FiLa::compute(double northing, double easting) {
    const Sterea s(a_, rf_);
    const double dE = easting - kFalseEasting, dN = northing - kFalseNorthing;
    const double g = 2 * s.R * kScale * std::tan(std::numbers::pi / 4 - s.chi0 / 2);
    const double h = 4 * s.R * kScale * std::tan(s.chi0) + g;
    const double i = std::atan(dE / (h + dN));
    const double j = std::atan(dE / (g - dN)) - i;
    const double chi = s.chi0 + 2 * std::atan((dN - dE * std::tan(j / 2)) / (2 * s.R * kScale));
    const double Lambda = j + 2 * i + kLon0;
    longitude_ = (Lambda - kLon0) / s.n + kLon0;
    const double psi = 0.5 * std::log((1 + std::sin(chi)) / (s.c * (1 - std::sin(chi)))) / s.n;
    double phi = 2 * std::atan(std::exp(psi)) - std::numbers::pi / 2;
    constexpr double kTolerance = 1e-6 * std::numbers::pi / 648000;  // 1e-6 seconds of arc
    for (int k = 0; k < 50; ++k) {
        const double sp = std::sin(phi);
        const double next = phi - (s.isometric(phi) - psi) * std::cos(phi) * (1 - s.e2 * sp * sp) / (1 - s.e2);
        const bool done = std::fabs(next - phi) <= kTolerance;
        phi = next;
        if (done) break;
    }
    latitude_ = phi;
}

void Helmert2D::compute(double easting, double northing) {
    const double m = 1 + scale_ * 1e-6, t = rotation_ * std::numbers::pi / 648000;
    e_ = m * (easting * std::cos(t) - northing * std::sin(t)) + tE_;
    n_ = m * (easting * std::sin(t) + northing * std::cos(t)) + tN_;
}

bool CorrectionGrid::attach(const std::uint8_t* data, std::uint64_t size, int k) {
    if (!data || size < 48 || k < 1) return false;
    xMin_ = readDoubleLE(data), xMax_ = readDoubleLE(data + 8);
    yMin_ = readDoubleLE(data + 16), yMax_ = readDoubleLE(data + 24);
    xStep_ = readDoubleLE(data + 32), yStep_ = readDoubleLE(data + 40);
    if (!(xStep_ > 0 && yStep_ > 0 && xMax_ > xMin_ && yMax_ > yMin_)) return false;
    const double nx = (xMax_ - xMin_) / xStep_ + 1;
    const double ny = (yMax_ - yMin_) / yStep_ + 1;
    if (!(nx >= 1 && nx < 1e9 && ny >= 1 && ny < 1e9)) return false;
    nx_ = nearestInt32(nx);
    // The header promises nx * ny nodes; a file without them all is damaged.
    const std::uint64_t nodes = std::uint64_t(nx_) * std::uint64_t(nearestInt32(ny));
    if (size < 48 + 8 * std::uint64_t(k) * nodes) return false;
    data_ = data, size_ = size, k_ = k;
    return true;
}

bool CorrectionGrid::interpolate(double x, double y, double* values) const {
    if (!data_) return false;
    if (!(x > xMin_ + xStep_ && x < xMax_ - xStep_ && y > yMin_ + yStep_ && y < yMax_ - yStep_)) return false;
    const std::int64_t i = static_cast<std::int64_t>((x - xMin_) / xStep_);
    const std::int64_t j = static_cast<std::int64_t>((y - yMin_) / yStep_);
    const double fx = (x - (xMin_ + i * xStep_)) / xStep_;
    const double fy = (y - (yMin_ + j * yStep_)) / yStep_;
    for (int v = 0; v < k_; ++v) {
        double f[16];
        for (int b = -1; b <= 2; ++b)
            for (int a = -1; a <= 2; ++a) {
                const std::int64_t nodeIndex = (i + a) + nx_ * (j + b);
                if (nodeIndex < 0) return false;
                const std::uint64_t at = 8 * (6 + std::uint64_t(k_) * std::uint64_t(nodeIndex) + v);
                if (at > size_ - 8) return false;  // the header promised more nodes than the file has
                const double value = readDoubleLE(data_ + at);
                if (std::trunc(value) == 999) return false;
                f[(b + 1) * 4 + (a + 1)] = value;
            }
        values[v] = bicubicInterpolate(f, fx, fy);
    }
    return true;
}

int ETRS89HMN::compute(double latitudeDeg, double longitudeDeg, double h) {
    double zeta;
    if (!grid_.interpolate(longitudeDeg, latitudeDeg, &zeta)) return -1;
    height_ = h - zeta;
    return 0;
}

int HMNETRS89::compute(double latitudeDeg, double longitudeDeg, double normalHeight) {
    double zeta;
    if (!grid_.interpolate(longitudeDeg, latitudeDeg, &zeta)) return -1;
    height_ = normalHeight + zeta;
    return 0;
}

CSTransTransDatRo::CSTransTransDatRo(const std::string& fileName, double n0, double e0, double rotation, double scale,
                                     double n0Inv, double e0Inv, double rotationInv, double scaleInv, double a, double f,
                                     double pm)
    : fwd_{n0, e0, rotation, scale},
      inv_{n0Inv, e0Inv, rotationInv, scaleInv},
      fileName_(fileName),
      a_(a),
      f_(f),
      primeMeridian_(pm) {
    file_ = GridFile::open(fileName_);
    if (!acceptsFile([&] { return file_.isOpen() && grid_.attach(file_.data(), file_.size(), 2); })) {
        file_.close();
        valid = false;
    }
}

CSTransTransDatRo::CSTransTransDatRo(const CSTransTransDatRo& other)
    : CSTransBaseExt(other),
      fwd_{other.fwd_[0], other.fwd_[1], other.fwd_[2], other.fwd_[3]},
      inv_{other.inv_[0], other.inv_[1], other.inv_[2], other.inv_[3]},
      fileName_(other.fileName_),
      a_(other.a_),
      f_(other.f_),
      primeMeridian_(other.primeMeridian_) {
    file_ = other.file_.reopen();
    if (!file_.isOpen() || !grid_.attach(file_.data(), file_.size(), 2)) valid = false;
}

bool CSTransTransDatRo::forward(double phi, double lambda, double h, double* on, double* oe, double* oh) {
    if (!valid) return false;
    *on = *oe = *oh = kUndefined;
    try {
        if (!file_.isOpen() || f_ == 0 || isUndefined(phi) || isUndefined(lambda) || isUndefined(h)) return false;
        Stereo_FiLa_NE projection(a_, 1 / f_);
        projection.compute(phi, lambda);
        Helmert2D helmert(fwd_[1], fwd_[0], fwd_[3] * 1e6, fwd_[2] * 648000 / std::numbers::pi);
        helmert.compute(projection.easting(), projection.northing());
        double d[2];
        if (!grid_.interpolate(helmert.easting(), helmert.northing(), d)) return false;
        *on = helmert.northing() + d[1], *oe = helmert.easting() + d[0], *oh = h;
        return true;
    } catch (...) {
        *on = *oe = *oh = kUndefined;
        return false;
    }
}

bool CSTransTransDatRo::inverse(double n, double e, double h, double* ophi, double* olambda, double* oh) {
    if (!valid) return false;
    *ophi = *olambda = *oh = kUndefined;
    try {
        if (!file_.isOpen() || f_ == 0 || isUndefined(n) || isUndefined(e) || isUndefined(h)) return false;
        double d[2];
        if (!grid_.interpolate(e, n, d)) return false;
        Helmert2D helmert(inv_[1], inv_[0], inv_[3] * 1e6, inv_[2] * 648000 / std::numbers::pi);
        helmert.compute(e - d[0], n - d[1]);
        Stereo_NE_FiLa projection(a_, 1 / f_);
        projection.compute(helmert.northing(), helmert.easting());
        *ophi = projection.latitude(), *olambda = projection.longitude(), *oh = h;
        return true;
    } catch (...) {
        *ophi = *olambda = *oh = kUndefined;
        return false;
    }
}

}  // namespace SpacialReferencing
