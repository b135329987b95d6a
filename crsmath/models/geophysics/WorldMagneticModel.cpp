#include "geophysics/WorldMagneticModel.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "crsmath.h"

namespace SpacialReferencing {

namespace {

namespace wmm2020 {
#include "Wmm2020Coefficients.inc"
}
namespace wmm2025 {
#include "Wmm2025Coefficients.inc"
}

constexpr double kSemiMajorKm = 6378.137;
constexpr double kSemiMinorKm = 6356.7523142;
constexpr double kE2 = 1 - (kSemiMinorKm * kSemiMinorKm) / (kSemiMajorKm * kSemiMajorKm);
constexpr double kReferenceRadiusKm = 6371.2;
constexpr double kDeg = M_PI / 180;

// Longitude wrapped as "subtract 360 while above 180, add 360 while below
// -180", in bounded time for any input.
double wrapLongitude(double lon) {
    if (lon > 180 || lon < -180) {
        lon = std::fmod(lon, 360.0);
        if (lon > 180)
            lon -= 360;
        else if (lon < -180)
            lon += 360;
    }
    return lon;
}

struct FieldVector {
    double x = 0, y = 0, z = 0;  // north, east, down (spherical frame)
};

// Geocentric spherical coordinates of a geodetic latitude and height on the model ellipsoid.
struct Geocentric {
    double r, latC, sinC, cosC;  // km, radians
};

Geocentric ToGeocentric(double latDeg, double hKm) {
    const double sinLat = std::sin(latDeg * kDeg), cosLat = std::cos(latDeg * kDeg);
    const double rc = kSemiMajorKm / std::sqrt(1 - kE2 * sinLat * sinLat);
    const double p = (rc + hKm) * cosLat;
    const double zc = (rc * (1 - kE2) + hKm) * sinLat;
    const double r = std::sqrt(p * p + zc * zc);
    const double latC = std::asin(zc / r);
    return {r, latC, std::sin(latC), std::cos(latC)};
}

// The elements of the field X, Y, Z (nT, geodetic north, east, down) and
// their yearly rates: D, I, F, H, X, Y, Z, then each one's rate.
void Elements(double X, double Y, double Z, double dX, double dY, double dZ, double out[14]) {
    const double H = std::hypot(X, Y);
    const double F = std::hypot(H, Z);
    const double dH = (X * dX + Y * dY) / H;
    out[0] = std::atan2(Y, X) / kDeg;
    out[1] = std::atan2(Z, H) / kDeg;
    out[2] = F;
    out[3] = H;
    out[4] = X;
    out[5] = Y;
    out[6] = Z;
    out[7] = (X * dY - Y * dX) / (H * H) / kDeg;
    out[8] = (H * dZ - Z * dH) / (F * F) / kDeg;
    out[9] = (X * dX + Y * dY + Z * dZ) / F;
    out[10] = dH;
    out[11] = dX;
    out[12] = dY;
    out[13] = dZ;
}

}  // namespace

WorldMagneticModel::WorldMagneticModel(double epoch, const double* mainField, const double* secularVariation) : epoch_(epoch) {
    // Each table walks degrees 1..12, g(n,0) and then g(n,m), h(n,m).
    for (int i = 0; i < kWmmTableSize; ++i) {
        const int a = static_cast<int>(std::sqrt(static_cast<double>(i)));
        const int b = i + a;
        if (b % 2 == 0) {
            g_[b / 2 + 1] = mainField[i];
            gRate_[b / 2 + 1] = secularVariation[i];
        } else {
            h_[(b - 1) / 2 + 1] = mainField[i];
            hRate_[(b - 1) / 2 + 1] = secularVariation[i];
        }
    }
    schmidt_[0] = 1;
    for (int n = 1; n <= kWmmDegree; ++n) {
        schmidt_[wmmIndex(n, 0)] = schmidt_[wmmIndex(n - 1, 0)] * (2.0 * n - 1) / n;
        for (int m = 1; m <= n; ++m)
            schmidt_[wmmIndex(n, m)] = schmidt_[wmmIndex(n, m - 1)] * std::sqrt((n - m + 1.0) * (m == 1 ? 2 : 1) / (n + m));
        for (int m = 0; m <= n; ++m)
            recursion_[wmmIndex(n, m)] = n > 1 ? ((n - 1.0) * (n - 1.0) - m * m) / ((2.0 * n - 1) * (2.0 * n - 3)) : 0.0;
    }
}

const WorldMagneticModel& WorldMagneticModel::forDate(double date) {
    static const WorldMagneticModel model2020(wmm2020::kWmmEpoch, wmm2020::kWmmMainField, wmm2020::kWmmSecularVariation);
    static const WorldMagneticModel model2025(wmm2025::kWmmEpoch, wmm2025::kWmmMainField, wmm2025::kWmmSecularVariation);
    return date < model2025.firstDate() ? model2020 : model2025;
}

void WorldMagneticModel::elements(double latitudeDeg, double longitudeDeg, double heightM, double date, double out[14]) const {
    synthesise<true>(latitudeDeg, longitudeDeg, heightM, date, out);
}

double WorldMagneticModel::declination(double latitudeDeg, double longitudeDeg, double heightM, double date) const {
    double out[14];
    synthesise<false>(latitudeDeg, longitudeDeg, heightM, date, out);
    return out[0];
}

// Associated Legendre functions of sin(latC) (Gauss form, then Schmidt
// semi-normalised) and their derivatives with respect to latitude.
void WorldMagneticModel::legendre(double sinC, double cosC, std::array<double, kWmmTerms>& P,
                                  std::array<double, kWmmTerms>& dP) const {
    P[0] = 1;
    dP[0] = 0;
    for (int n = 1; n <= kWmmDegree; ++n) {
        for (int m = 0; m <= n; ++m) {
            const int k = wmmIndex(n, m);
            if (n == m) {
                const int k1 = wmmIndex(n - 1, m - 1);
                P[k] = cosC * P[k1];
                dP[k] = cosC * dP[k1] + sinC * P[k1];
            } else if (n == 1) {
                P[k] = sinC * P[0];
                dP[k] = sinC * dP[0] - cosC * P[0];
            } else {
                const int k2 = wmmIndex(n - 1, m);
                if (m > n - 2) {
                    P[k] = sinC * P[k2];
                    dP[k] = sinC * dP[k2] - cosC * P[k2];
                } else {
                    const int k1 = wmmIndex(n - 2, m);
                    P[k] = sinC * P[k2] - recursion_[k] * P[k1];
                    dP[k] = sinC * dP[k2] - cosC * P[k2] - recursion_[k] * dP[k1];
                }
            }
        }
    }
    for (int k = 0; k < kWmmTerms; ++k) {
        P[k] *= schmidt_[k];
        dP[k] *= -schmidt_[k];
    }
}

// At a pole m·P(n,1)/cos φ' has a finite limit: the east component summed
// over the order-1 terms with the pole recursion of the Schmidt functions.
template <bool kRates>
void WorldMagneticModel::poleEast(const std::array<double, kWmmTerms>& g, const std::array<double, kWmmTerms>& h,
                                  const std::array<double, kWmmDegree + 1>& qPow, double sinM1, double cosM1, double sinC,
                                  double& fieldY, double& rateY) const {
    std::array<double, kWmmDegree + 1> poleP;
    poleP[0] = 1;
    double schmidt0 = 1;
    for (int n = 1; n <= kWmmDegree; ++n) {
        const int k = wmmIndex(n, 1);
        schmidt0 *= (2.0 * n - 1) / n;
        const double schmidt1 = schmidt0 * std::sqrt(2.0 * n / (n + 1));
        poleP[n] = n == 1 ? poleP[0] : sinC * poleP[n - 1] - recursion_[k] * poleP[n - 2];
        fieldY += qPow[n] * (g[k] * sinM1 - h[k] * cosM1) * poleP[n] * schmidt1;
        if constexpr (kRates) rateY += qPow[n] * (gRate_[k] * sinM1 - hRate_[k] * cosM1) * poleP[n] * schmidt1;
    }
}

// The field alone (kRates false) takes the same steps as with its rates, so
// its declination is the same to the bit; out[0] alone is then written.
template <bool kRates>
void WorldMagneticModel::synthesise(double latitudeDeg, double longitudeDeg, double heightM, double date, double out[14]) const {
    // Outside the model's domain there is no answer: a latitude beyond a pole
    // is a wrong input, and heights and dates beyond the model's stated limits
    // give a field nobody can sign.
    if (!std::isfinite(latitudeDeg) || !std::isfinite(longitudeDeg) || !std::isfinite(heightM) || !std::isfinite(date) ||
        latitudeDeg < -90 || latitudeDeg > 90 || heightM < kMinHeightM || heightM > kMaxHeightM || date < firstDate() ||
        date > lastDate()) {
        for (int i = 0; i < 14; ++i) out[i] = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    const double lat = latitudeDeg;
    const double lon = wrapLongitude(longitudeDeg) * kDeg;
    const Geocentric gc = ToGeocentric(lat, heightM / 1000);
    const double r = gc.r, latC = gc.latC, sinC = gc.sinC, cosC = gc.cosC;

    // This call's time-adjusted coefficients.
    const double dt = date - epoch_;
    std::array<double, kWmmTerms> g, h;
    for (int k = 0; k < kWmmTerms; ++k) {
        g[k] = g_[k] + dt * gRate_[k];
        h[k] = h_[k] + dt * hRate_[k];
    }

    // Spherical-harmonic variables.
    const double q = kReferenceRadiusKm / r;
    std::array<double, kWmmDegree + 1> qPow, cosM, sinM;
    qPow[0] = q * q;
    for (int n = 1; n <= kWmmDegree; ++n) qPow[n] = qPow[n - 1] * q;
    cosM[0] = 1;
    sinM[0] = 0;
    cosM[1] = std::cos(lon);
    sinM[1] = std::sin(lon);
    for (int m = 2; m <= kWmmDegree; ++m) {
        cosM[m] = cosM[m - 1] * cosM[1] - sinM[m - 1] * sinM[1];
        sinM[m] = cosM[m - 1] * sinM[1] + sinM[m - 1] * cosM[1];
    }

    // Associated Legendre functions of sin(latC) and their latitude derivatives.
    std::array<double, kWmmTerms> P, dP;
    legendre(sinC, cosC, P, dP);

    // Field and secular variation in spherical components.
    FieldVector field, rate;
    double eastSum = 0, eastRateSum = 0;
    for (int n = 1; n <= kWmmDegree; ++n) {
        for (int m = 0; m <= n; ++m) {
            const int k = wmmIndex(n, m);
            const double cosPart = g[k] * cosM[m] + h[k] * sinM[m];
            const double sinPart = g[k] * sinM[m] - h[k] * cosM[m];
            field.z -= qPow[n] * cosPart * (n + 1) * P[k];
            eastSum += qPow[n] * sinPart * m * P[k];
            field.x -= qPow[n] * cosPart * dP[k];
            if constexpr (kRates) {
                const double cosRate = gRate_[k] * cosM[m] + hRate_[k] * sinM[m];
                const double sinRate = gRate_[k] * sinM[m] - hRate_[k] * cosM[m];
                rate.z -= qPow[n] * cosRate * (n + 1) * P[k];
                eastRateSum += qPow[n] * sinRate * m * P[k];
                rate.x -= qPow[n] * cosRate * dP[k];
            }
        }
    }
    if (std::fabs(cosC) > 1e-10) {
        field.y = eastSum / cosC;
        rate.y = eastRateSum / cosC;
    } else {  // at a pole, the east component's limit
        poleEast<kRates>(g, h, qPow, sinM[1], cosM[1], sinC, field.y, rate.y);
    }

    // Rotate to the geodetic frame and form the elements.
    const double psi = latC - lat * kDeg;
    const double cosPsi = std::cos(psi), sinPsi = std::sin(psi);
    const double X = field.x * cosPsi - field.z * sinPsi, Y = field.y, Z = field.x * sinPsi + field.z * cosPsi;
    if constexpr (!kRates) {
        out[0] = std::atan2(Y, X) / kDeg;
        return;
    }
    const double dX = rate.x * cosPsi - rate.z * sinPsi, dY = rate.y, dZ = rate.x * sinPsi + rate.z * cosPsi;
    Elements(X, Y, Z, dX, dY, dZ, out);
}

}  // namespace SpacialReferencing

extern "C" double WMM_Declination(double latitude, double longitude, double height, double date) {
    return SpacialReferencing::WorldMagneticModel::forDate(date).declination(latitude, longitude, height, date);
}

extern "C" void WMM_GeoMag(double latitude, double longitude, double height, double date, WMMtype_GeoMagneticElements* elements) {
    if (!elements) return;
    double out[14];
    SpacialReferencing::WorldMagneticModel::forDate(date).elements(latitude, longitude, height, date, out);
    static_assert(sizeof(WMMtype_GeoMagneticElements) == sizeof out);
    std::memcpy(elements, out, sizeof out);
}
