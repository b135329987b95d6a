/*
 * Turns earth-centred vectors, sigmas and antenna offsets into local east, north and up terms or
 * map grid differences, and some of them back. Most routines find the latitude and longitude of a
 * point, or are given them, and rotate with EnuMatrix, whose rows are east, north and up.
 * Uncertainties travel as sigmas with correlations, become a full covariance matrix for the
 * rotation, and are split up again afterwards. Grid differences take another path: both ends of
 * the vector are projected and subtracted.
 */
#include "localization/VectorGeometry.h"

#include "coordsys/legacy/LegacyTables.h"
#include "gnss/Antenna.h"
#include "gnss/ModelNumerics.h"

#include <cmath>
#include <complex>

namespace qvx {

namespace {

// WGS 84 latitude and longitude (degrees) of an earth-centred point; the
// polar axis gives latitude +-90 and longitude 0.
void Wgs84LatLon(const TLocVec3& p, double& lat, double& lon) {
    const gnss::models::GeodeticRadians g =
        gnss::models::EcefToGeodetic(gnss::models::kWgs84SemiMajorAxis, gnss::models::kWgs84SemiMinorAxis, p[0], p[1], p[2]);
    lat = static_cast<double>(g.lat) * kRadToDeg;
    lon = static_cast<double>(g.lon) * kRadToDeg;
}

// Latitude and longitude come back in degrees, as EnuMatrix and the projection take them; h is the
// height above the ellipsoid.
void Wgs84Blh(const TLocVec3& p, double& lat, double& lon, double& h) {
    const gnss::models::GeodeticRadians g =
        gnss::models::EcefToGeodetic(gnss::models::kWgs84SemiMajorAxis, gnss::models::kWgs84SemiMinorAxis, p[0], p[1], p[2]);
    lat = static_cast<double>(g.lat) * kRadToDeg;
    lon = static_cast<double>(g.lon) * kRadToDeg;
    h = static_cast<double>(g.h);
}

bool Finite3(double a, double b, double c) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); }

// Sigmas and correlations to a covariance matrix; sigmas below 1e-8 count as 1e-8.
Mat3 ToCovariance(const TLocPrecision& p) {
    std::array<double, 3> s{};
    for (size_t i = 0; i < 3; ++i) s[i] = std::max(p.Sigma[i], 1e-8);
    Mat3 c{};
    for (size_t i = 0; i < 3; ++i) c[i][i] = s[i] * s[i];
    // Correlations are stored in the order 0-1, 0-2, 1-2. Sigmas 0.02 and 0.03 with correlation
    // 0.5 give a covariance of 0.0003.
    c[0][1] = c[1][0] = p.Correlation[0] * s[0] * s[1];
    c[0][2] = c[2][0] = p.Correlation[1] * s[0] * s[2];
    c[1][2] = c[2][1] = p.Correlation[2] * s[1] * s[2];
    return c;
}

// Variances below 1e-8 are raised to 1e-8 first; a correlation of sigmas
// whose product is at most 1e-8 is 0.
TLocPrecision FromCovariance(const Mat3& c) {
    TLocPrecision p;
    // The floor applies to the variance, so no sigma below 1e-4 comes out: a variance of 1e-12 is
    // returned as sigma 1e-4, not 1e-6.
    for (size_t i = 0; i < 3; ++i) p.Sigma[i] = std::sqrt(std::max(c[i][i], 1e-8));
    auto rho = [&](size_t i, size_t j) {
        const double d = p.Sigma[i] * p.Sigma[j];
        return std::fabs(d) <= 1e-8 ? 0.0 : c[i][j] / d;
    };
    p.Correlation = {rho(0, 1), rho(0, 2), rho(1, 2)};
    return p;
}

}  // namespace

// The outputs stay untouched when the result is not finite, so callers must set them beforehand;
// the functions below rely on this to supply defaults or detect failure.
void VectorToNEU(double x, double y, double z, double dx, double dy, double dz, double& east, double& north, double& up) {
    double lat = 0, lon = 0;
    Wgs84LatLon({x, y, z}, lat, lon);
    const Mat3 r = EnuMatrix(lat, lon);
    const double e = r[0][0] * dx + r[0][1] * dy + r[0][2] * dz;
    const double n = r[1][0] * dx + r[1][1] * dy + r[1][2] * dz;
    const double u = r[2][0] * dx + r[2][1] * dy + r[2][2] * dz;
    if (!Finite3(e, n, u)) return;
    east = e, north = n, up = u;
}

TLocVec3 VectorToNEURecord(const TLocVec3& base, const TLocVec3& vector) {
    TLocVec3 neu{0, 0, 0};
    // The record is ordered north, east, up while the outputs run east, north, up, hence index 1
    // before 0. A failed conversion leaves zeros.
    VectorToNEU(base[0], base[1], base[2], vector[0], vector[1], vector[2], neu[1], neu[0], neu[2]);
    return neu;
}

// Degrees clockwise from north, from 0 up to but not including 360; 90 when the direction can't be
// computed. East -1 and north 0 give -90, returned as 270.
double VectorAzimuth(const TLocVec3& base, const TLocVec3& vector) {
    double e = NAN, n = NAN, u = NAN;
    VectorToNEU(base[0], base[1], base[2], vector[0], vector[1], vector[2], e, n, u);
    if (!std::isfinite(e) || !std::isfinite(n)) return 90;
    double a = std::atan2(e, n) * kRadToDeg;
    if (a < 0) a += 360;
    // A tiny negative angle plus 360 can round to exactly 360, which has to become 0.
    return a >= 360 ? 0 : a;
}

// Degrees above the local horizon, negative below it; 0 when the conversion fails. A vector
// pointing straight up gives 90.
double VectorElevationAngle(const TLocVec3& base, const TLocVec3& vector) {
    double e = NAN, n = NAN, u = NAN;
    VectorToNEU(base[0], base[1], base[2], vector[0], vector[1], vector[2], e, n, u);
    if (!Finite3(e, n, u)) return 0;
    return std::atan2(u, std::sqrt(n * n + e * e)) * kRadToDeg;
}

TLocTMProjection TMProjectionOf(const TQVX_CoordSys& legacy) {
    TLocTMProjection p;
    p.CentralMeridian = legacy.L0;
    p.ScaleFactor = legacy.ScaleFactor;
    p.FalseEasting = legacy.FalseEasting;
    p.FalseNorthing = legacy.FalseNorthing;
    p.SemiMajorAxis = legacy.Datum().Ellipsoid.A;
    p.InverseFlattening = legacy.Datum().Ellipsoid.InvF;
    return p;
}

// Krueger series to the fourth power of n: geodetic latitude to Gaussian latitude, then a
// spherical transverse Mercator, then a correction for the ellipsoid. Angles are in degrees, and
// northing is returned before easting.
void ProjectTransverseMercator(const TLocTMProjection& p, double latitude, double longitude, double& northing, double& easting) {
    // InverseFlattening must not be 0. A value of 298.257 gives f of about 0.0033528 and n of
    // about 0.0016792.
    const double f = 1 / p.InverseFlattening;
    const double n = f / (2 - f);
    const double qn = p.ScaleFactor * p.SemiMajorAxis * (1 + n * n / 4 + n * n * n * n / 64) / (1 + n);
    // Geodetic to Gaussian latitude.
    const double g[4] = {n * (-2 + n * (2.0 / 3 + n * (4.0 / 3 - 82.0 / 45 * n))),
                         n * n * (5.0 / 3 + n * (-16.0 / 15 - 13.0 / 9 * n)), n * n * n * (-26.0 / 15 + 34.0 / 21 * n),
                         1237.0 / 630 * n * n * n * n};
    // Gauss-Krueger to ellipsoidal.
    const double u[4] = {n * (0.5 + n * (-2.0 / 3 + n * (5.0 / 16 + 41.0 / 180 * n))),
                         n * n * (13.0 / 48 + n * (-3.0 / 5 + 557.0 / 1440 * n)), n * n * n * (61.0 / 240 - 103.0 / 140 * n),
                         49561.0 / 161280 * n * n * n * n};
    // The series runs on the absolute latitude; the sign is dealt with at the end.
    const double phi = std::fabs(latitude) * kDegToRad;
    // Clenshaw summation of sum g[k] sin(2(k+1) phi).
    double chi;
    {
        const double c2 = 2 * std::cos(2 * phi);
        double h1 = 0, h2 = 0;
        for (int k = 3; k >= 0; --k) {
            // Runs from the highest coefficient down, so that a single sine and cosine serve all
            // four terms. h1 must move into h2 before it is overwritten.
            const double h = -h2 + c2 * h1 + g[k];
            h2 = h1;
            h1 = h;
        }
        chi = phi + h1 * std::sin(2 * phi);
    }
    // No wrapping is needed, since dl is used only through sine and cosine: 359 and -1 degrees
    // give the same point.
    const double dl = (longitude - p.CentralMeridian) * kDegToRad;
    const double cn = std::atan2(std::sin(chi), std::cos(dl) * std::cos(chi));
    // On the central meridian this is 0 and easting equals FalseEasting. At the equator 90 degrees
    // away the argument reaches 1 and the result diverges.
    const double ce = std::atanh(std::sin(dl) * std::cos(chi));
    // Complex Clenshaw sum of sum u[k] sin(2(k+1) w), w = cn + i ce.
    const std::complex<double> w2(2 * cn, 2 * ce);
    const std::complex<double> c2 = 2.0 * std::cos(w2);
    std::complex<double> h1 = 0, h2 = 0;
    for (int k = 3; k >= 0; --k) {
        const std::complex<double> h = -h2 + c2 * h1 + u[k];
        h2 = h1;
        h1 = h;
    }
    // The real part corrects the northing and the imaginary part the easting.
    const std::complex<double> sum = h1 * std::sin(w2);
    northing = qn * (cn + sum.real());
    easting = qn * (ce + sum.imag()) + p.FalseEasting;
    // Southern points are mirrored: with FalseNorthing 10000000, a computed 4000000 becomes
    // 6000000.
    if (latitude < 0) northing = p.FalseNorthing - northing;
}

// Differences are taken on the map grid, so they include its scale and its rotation against true
// north, unlike VectorToNEU. FalseEasting cancels out, and dHeight is a difference of ellipsoidal
// heights.
void VectorToCoordSys(const TLocTMProjection& p, const TLocVec3& base, const TLocVec3& vector, double& dEast, double& dNorth,
                      double& dHeight) {
    double lat0, lon0, h0, lat1, lon1, h1;
    Wgs84Blh(base, lat0, lon0, h0);
    Wgs84Blh({base[0] + vector[0], base[1] + vector[1], base[2] + vector[2]}, lat1, lon1, h1);
    double n0, e0, n1, e1;
    ProjectTransverseMercator(p, lat0, lon0, n0, e0);
    ProjectTransverseMercator(p, lat1, lon1, n1, e1);
    dEast = e1 - e0;
    dNorth = n1 - n0;
    dHeight = h1 - h0;
}

TLocPrecision CovarianceXYZToNEU(const std::array<double, 3>& variances, const std::array<double, 3>& covariances,
                                 double latitude, double longitude) {
    // The limit is on the sum of variances, not sigmas: three sigmas of 0.0005 add up to 7.5e-7
    // and return a default record.
    if (variances[0] + variances[1] + variances[2] < 1e-6) return {};
    Mat3 c{};
    for (size_t i = 0; i < 3; ++i) c[i][i] = variances[i];
    c[0][1] = c[1][0] = covariances[0];
    c[0][2] = c[2][0] = covariances[1];
    c[1][2] = c[2][1] = covariances[2];
    CovarianceToEnu(c, EnuMatrix(latitude, longitude));
    return FromCovariance(c);
}

TLocPrecision SigmasXYZToNEU(const TLocPrecision& xyz, double latitude, double longitude) {
    if (xyz.Sigma[0] + xyz.Sigma[1] + xyz.Sigma[2] < 1e-6) {
        TLocPrecision out = xyz;
        // A sigma set to 0 takes its correlations with it: index 1 clears entries 0 and 2.
        const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};  // the correlations of each sigma
        for (int i = 0; i < 3; ++i)
            if (xyz.Sigma[static_cast<size_t>(i)] < 1e-6) {
                out.Sigma[static_cast<size_t>(i)] = 0;
                for (size_t k = 0; k < 3; ++k)
                    if (pairs[k][0] == i || pairs[k][1] == i) out.Correlation[k] = 0;
            }
        return out;
    }
    // Sigmas can't be rotated one by one, because each rotated variance mixes all the variances
    // and covariances.
    Mat3 c = ToCovariance(xyz);
    CovarianceToEnu(c, EnuMatrix(latitude, longitude));
    return FromCovariance(c);
}

// Below the limit result is only partly written, so the caller must initialise it. Sigmas 0.0004,
// 0 and 0 zero result.Sigma[1], result.Sigma[2] and all correlations but leave result.Sigma[0] as
// passed in.
void SigmasNEUToXYZ(const TLocPrecision& neu, double latitude, double longitude, TLocPrecision& result) {
    if (neu.Sigma[0] + neu.Sigma[1] + neu.Sigma[2] < 0.001) {
        const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        for (int i = 0; i < 3; ++i)
            if (neu.Sigma[static_cast<size_t>(i)] < 1e-6) {
                result.Sigma[static_cast<size_t>(i)] = 0;
                for (size_t k = 0; k < 3; ++k)
                    if (pairs[k][0] == i || pairs[k][1] == i) result.Correlation[k] = 0;
            }
        return;
    }
    Mat3 c = ToCovariance(neu);
    CovarianceFromEnu(c, EnuMatrix(latitude, longitude));
    result = FromCovariance(c);
}

TLocVec3 AntennaOffsetDelta(const TQVX_Antenna& first, const TQVX_Antenna& second, const TLocVec3& position) {
    const double dn = first.DeltaN - second.DeltaN;
    const double de = first.DeltaE - second.DeltaE;
    const double du = first.VerticalHeight() - second.VerticalHeight();
    double lat = 0, lon = 0;
    Wgs84LatLon(position, lat, lon);
    const Mat3 r = EnuMatrix(lat, lon);
    TLocVec3 out{0, 0, 0};
    // Multiplies by the transposed matrix, the reverse of VectorToNEU, giving earth-centred axes.
    // With du alone at 0.1, the result is 0.1 along the up direction at position.
    for (size_t i = 0; i < 3; ++i) out[i] = dn * r[1][i] + de * r[0][i] + du * r[2][i];
    return out;
}

}  // namespace qvx
