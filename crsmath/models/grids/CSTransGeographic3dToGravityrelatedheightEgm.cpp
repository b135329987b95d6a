#include "grids/CSTransGeographic3dToGravityrelatedheightEgm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "NumericRoutines.h"
#include "Wgs84Constants.h"
#include "grids/CSTransGeographic3dGeoid.h"

namespace SpacialReferencing {

namespace {

constexpr double kGridStep = 0.004363323129985824;  // 0.25 degree
constexpr int kGridRows = 721, kGridColumns = 1440;
constexpr std::size_t kArrayBytes = 522728;

// WGS 84 and the constants of the published EGM96 undulation procedure.
constexpr double kSemiMajor = kWgs84SemiMajorAxis;
constexpr double kE2 = 0.00669437999013;
constexpr double kGM = 3.986004418e14;

// sqrt(k) and 1/sqrt(k) for k = 0 .. 2 * 360 + 1, made once per process.
struct RootTables {
    std::array<double, 2 * 360 + 2> root{}, inverse{};
    RootTables() {
        for (std::size_t k = 1; k < root.size(); ++k) {
            root[k] = std::sqrt(static_cast<double>(k));
            inverse[k] = 1.0 / root[k];
        }
    }
};

const RootTables& roots() {
    static const RootTables tables;  // thread-safe first use
    return tables;
}

double coefficient(const std::uint8_t* array, int n, int m) {
    double value;
    std::memcpy(&value, array + (static_cast<std::size_t>(n) * (n + 1) / 2 + m) * sizeof(double), sizeof value);
    return value;
}

// Work space of one synthesis, one per thread so that a model object may be
// shared between threads.
struct Synthesis {
    std::vector<double> p = std::vector<double>(CSTransGeographic3dToGravityrelatedheightEgm::kCoefficients);
    std::array<double, 361> cosMl{}, sinMl{};
};

Synthesis& workSpace() {
    thread_local Synthesis synthesis;
    return synthesis;
}

// Fully normalised associated Legendre functions of cos(theta) for all
// 0 <= m <= n <= 360, stored at n(n+1)/2 + m, by the standard column recursion.
void legendre(double t, double u, std::vector<double>& p) {
    const auto& r = roots();
    constexpr int nmax = CSTransGeographic3dToGravityrelatedheightEgm::kMaxDegree;
    auto at = [](int n, int m) { return static_cast<std::size_t>(n) * (n + 1) / 2 + m; };
    p[at(0, 0)] = 1.0;
    double pmm = 1.0;
    for (int m = 0; m <= nmax; ++m) {
        if (m > 0) {
            // P(m, m) = sqrt((2m + 1)/(2m)) u P(m-1, m-1), with sqrt(3) for m = 1.
            pmm *= (m == 1 ? r.root[3] : r.root[2 * m + 1] * r.inverse[2 * m]) * u;
            p[at(m, m)] = pmm;
        }
        if (m < nmax) p[at(m + 1, m)] = r.root[2 * m + 3] * t * pmm;
        for (int n = m + 2; n <= nmax; ++n) {
            const double a = r.root[2 * n - 1] * r.root[2 * n + 1] * r.inverse[n - m] * r.inverse[n + m];
            const double b = r.root[2 * n + 1] * r.root[n + m - 1] * r.root[n - m - 1] * r.inverse[n - m] * r.inverse[n + m] *
                             r.inverse[2 * n - 3];
            p[at(n, m)] = a * t * p[at(n - 1, m)] - b * p[at(n - 2, m)];
        }
    }
}

}  // namespace

CSTransGeographic3dToGravityrelatedheightEgm::CSTransGeographic3dToGravityrelatedheightEgm(const std::string& fileName)
    : fileName_(fileName) {
    file_ = DMFilePool::Acquire(fileName_, GetDataPathUtf8(), fileName_);
    if (!file_) {
        valid = false;
        return;
    }
    if (file_.tileDatabase() == nullptr) {
        if (file_.data() == nullptr) {
            valid = false;
            return;
        }
        if (file_.size() == kCoefficientFileSize) kind_ = kCoefficientSet;
        if (file_.size() == kGridFileSize) kind_ = kGrid15;
    }
    if (kind_ == kNone) {
        fallback_ = std::make_unique<CSTransGeographic3dGeoid>(fileName_);
    } else {
        takeFile();
    }
}

CSTransGeographic3dToGravityrelatedheightEgm::CSTransGeographic3dToGravityrelatedheightEgm(
    const CSTransGeographic3dToGravityrelatedheightEgm& other)
    : CSTransBaseExt(other), fileName_(other.fileName_), kind_(other.kind_) {
    if (other.fallback_) fallback_.reset(static_cast<CSTransGeographic3dGeoid*>(other.fallback_->clone()));
    if (!valid) return;
    file_ = other.file_.share();
    if (!file_ || (file_.tileDatabase() == nullptr && file_.data() == nullptr)) {
        file_.reset();
        valid = false;
        return;
    }
    if (kind_ != kNone) takeFile();
}

CSTransGeographic3dToGravityrelatedheightEgm::~CSTransGeographic3dToGravityrelatedheightEgm() = default;

void CSTransGeographic3dToGravityrelatedheightEgm::takeFile() {
    // A copy may meet another file under the key than its source saw.
    if (file_.size() != (kind_ == kCoefficientSet ? kCoefficientFileSize : kGridFileSize)) {
        valid = false;
        return;
    }
    if (kind_ == kCoefficientSet) {
        for (int k = 0; k < 4; ++k) arrays_[k] = file_.data() + k * kArrayBytes;
    }
}

CSTransBase* CSTransGeographic3dToGravityrelatedheightEgm::clone() const {
    return makeTrans<CSTransGeographic3dToGravityrelatedheightEgm>(*this);
}

CSTransBase* CSTransGeographic3dToGravityrelatedheightEgm::create() const {
    return makeTrans<CSTransGeographic3dToGravityrelatedheightEgm>(std::string("EGM96.BIN"));
}

double CSTransGeographic3dToGravityrelatedheightEgm::gridHeight(double latitude, double longitude) const {
    const double theta = normalizeAngle(std::numbers::pi / 2 - latitude);
    double lambda = normalizeAngle(longitude);
    if (lambda < 0) lambda += 2 * std::numbers::pi;
    const double rowPos = theta / kGridStep, colPos = lambda / kGridStep;
    const int i0 = static_cast<int>(rowPos);
    const double t = rowPos - i0;
    const int i = std::clamp(i0, 0, kGridRows - 1), i2 = std::clamp(i0 + 1, 0, kGridRows - 1);
    const int j0 = static_cast<int>(colPos);
    const double u = colPos - j0;
    const int j = ((j0 % kGridColumns) + kGridColumns) % kGridColumns, j2 = (j + 1) % kGridColumns;
    const std::uint8_t* data = file_.data();
    auto g = [&](int row, int column) {
        const std::uint8_t* p = data + (static_cast<std::size_t>(row) * kGridColumns + column) * 2;
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] << 8 | p[1])) / 100.0;
    };
    if (i2 > i) {
        return (1 - t) * ((1 - u) * g(i, j) + u * g(i, j2)) + t * ((1 - u) * g(i2, j) + u * g(i2, j2));
    }
    return (1 - u) * g(i, j) + u * g(i, j2);
}

double CSTransGeographic3dToGravityrelatedheightEgm::sphericalHarmonicHeight(double latitude, double longitude) const {
    const double sinPhi = std::sin(latitude), cosPhi = std::cos(latitude);
    const double w = std::sqrt(1 - kE2 * sinPhi * sinPhi);
    const double nPhi = kSemiMajor / w;
    const double x = nPhi * cosPhi * std::cos(longitude), y = nPhi * cosPhi * std::sin(longitude);
    const double z = nPhi * 0.99330562000987 * sinPhi;
    const double p = std::sqrt(x * x + y * y);
    const double r = std::sqrt(p * p + z * z);
    const double psi = std::atan(z / p);
    const double gamma = 9.7803253359 * (1 + 0.00193185265246 * sinPhi * sinPhi) / w;

    Synthesis& s = workSpace();
    const double theta = std::numbers::pi / 2 - psi;
    legendre(std::cos(theta), std::sin(theta), s.p);
    const double cl = std::cos(longitude), sl = std::sin(longitude);
    s.cosMl[0] = 1;
    s.sinMl[0] = 0;
    s.cosMl[1] = cl;
    s.sinMl[1] = sl;
    for (int m = 1; m < kMaxDegree; ++m) {
        s.cosMl[m + 1] = 2 * cl * s.cosMl[m] - s.cosMl[m - 1];
        s.sinMl[m + 1] = 2 * cl * s.sinMl[m] - s.sinMl[m - 1];
    }
    auto P = [&](int n, int m) { return s.p[static_cast<std::size_t>(n) * (n + 1) / 2 + m]; };
    const double ar = kSemiMajor / r;
    double arn = ar;  // (a/r)^n
    double potential = 0, correction = 0;
    for (int n = 2; n <= kMaxDegree; ++n) {
        arn *= ar;
        double sumT = 0, sumK = 0;
        for (int m = 0; m <= n; ++m) {
            const double pnm = P(n, m);
            sumT += pnm * (coefficient(arrays_[0], n, m) * s.cosMl[m] + coefficient(arrays_[1], n, m) * s.sinMl[m]);
            sumK += pnm * (coefficient(arrays_[2], n, m) * s.cosMl[m] + coefficient(arrays_[3], n, m) * s.sinMl[m]);
        }
        potential += arn * sumT;
        correction += sumK;
    }
    correction += coefficient(arrays_[2], 0, 0) + P(1, 0) * coefficient(arrays_[2], 1, 0) +
                  P(1, 1) * (coefficient(arrays_[2], 1, 1) * cl + coefficient(arrays_[3], 1, 1) * sl);
    return correction / 100 + potential * kGM / (r * gamma) - 0.53;
}

double CSTransGeographic3dToGravityrelatedheightEgm::geoidHeight(double latitude, double longitude) const {
    if (!valid || !file_ || kind_ == kNone) return kUndefined;
    // Any NaN, not only the library's marker, would index outside the grid.
    if (!std::isfinite(latitude) || !std::isfinite(longitude)) return kUndefined;
    return kind_ == kGrid15 ? gridHeight(latitude, longitude) : sphericalHarmonicHeight(latitude, longitude);
}

bool CSTransGeographic3dToGravityrelatedheightEgm::apply(double sign, double latitude, double longitude, double z, double* ox,
                                                         double* oy, double* oz) {
    *ox = latitude;
    *oy = longitude;
    *oz = z;
    if (isUndefined(z)) return false;
    try {
        const double n = geoidHeight(latitude, longitude);
        if (isUndefined(n)) return false;
        *oz = z + sign * n;
        return true;
    } catch (...) {
        return false;
    }
}

bool CSTransGeographic3dToGravityrelatedheightEgm::forward(double latitude, double longitude, double h, double* ox, double* oy,
                                                           double* oz) {
    if (!valid) return false;
    if (fallback_) return fallback_->forward(latitude, longitude, h, ox, oy, oz);
    return apply(-1, latitude, longitude, h, ox, oy, oz);
}

bool CSTransGeographic3dToGravityrelatedheightEgm::inverse(double latitude, double longitude, double H, double* ox, double* oy,
                                                           double* oz) {
    if (!valid) return false;
    if (fallback_) return fallback_->inverse(latitude, longitude, H, ox, oy, oz);
    return apply(+1, latitude, longitude, H, ox, oy, oz);
}

}  // namespace SpacialReferencing
