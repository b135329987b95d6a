#include "MapMeasuring.h"

#include "core/ResStrings.h"
#include "coordsys/YQVCoordSys.h"

#include <GeographicLib/Geodesic.hpp>

#include <cmath>

namespace qvx {

namespace {

constexpr double kDeg = M_PI / 180.0;

bool IsPlane(const TQVX_DisplayCoordSys* s) { return s && s->Kind() == 'P'; }

}  // namespace

Vec3 LocalPlaneCoordinates(double originLatitude, double originLongitude, const Vec3& xyz) {
    TQVX_YQVCoordSys local;
    local.AssignObliqueStereographic(originLatitude, originLongitude);
    Vec3 out{};
    local.FromXYZ(xyz[0], xyz[1], xyz[2], out[0], out[1], out[2]);
    return out;
}

double PlaneDistance(const TMeasureContext& c, bool horizontal, const Vec3& a, const Vec3& b) {
    if (!c.ViewValid || !c.Readout) return 0;
    Vec3 p, q;
    try {
        if (IsPlane(c.Readout)) {
            p = c.Readout->FromXYZ(a[0], a[1], a[2]);
            q = c.Readout->FromXYZ(b[0], b[1], b[2]);
        } else {
            p = LocalPlaneCoordinates(c.OriginLatitude, c.OriginLongitude, a);
            q = LocalPlaneCoordinates(c.OriginLatitude, c.OriginLongitude, b);
        }
    } catch (const std::exception&) {
        return std::nan("");
    }
    const double d1 = q[0] - p[0], d2 = q[1] - p[1], d3 = q[2] - p[2];
    return horizontal ? std::hypot(d1, d2) : std::sqrt(d1 * d1 + d2 * d2 + d3 * d3);
}

namespace {

bool Inverse(const TMeasureContext& c, const Vec3& a, const Vec3& b, double& s12, double& azi1) {
    try {
        double lat1, lon1, h1, lat2, lon2, h2;
        XYZToBLH(a[0], a[1], a[2], &kWGS84, lat1, lon1, h1);
        XYZToBLH(b[0], b[1], b[2], &kWGS84, lat2, lon2, h2);
        const double f = (c.Ellipsoid.a - c.Ellipsoid.b) / c.Ellipsoid.a;
        const GeographicLib::Geodesic g(c.Ellipsoid.a, f);
        double azi2;
        g.Inverse(lat1, lon1, lat2, lon2, s12, azi1, azi2);
        return std::isfinite(s12) && std::isfinite(azi1);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

double EllipsoidalDistance(const TMeasureContext& c, const Vec3& a, const Vec3& b) {
    double s = 0, azi = 0;
    return Inverse(c, a, b, s, azi) ? s : 0;
}

double GroundDistance(const TMeasureContext& c, const Vec3& a, const Vec3& b) {
    double s = 0, azi = 0;
    if (!Inverse(c, a, b, s, azi)) return 0;
    double lat1, lon1, h1, lat2, lon2, h2;
    XYZToBLH(a[0], a[1], a[2], &kWGS84, lat1, lon1, h1);
    XYZToBLH(b[0], b[1], b[2], &kWGS84, lat2, lon2, h2);
    // The radius of curvature in the line's azimuth at the mean latitude,
    // R = M N / (M sin^2 az + N cos^2 az), with the meridian radius M and
    // the prime vertical radius N (Torge, Geodesy, 3.4); the geodesic grows
    // by (R + h) / R at the mean height h of its ends.
    const double a0 = c.Ellipsoid.a, f = (a0 - c.Ellipsoid.b) / a0, e2 = f * (2 - f);
    const double phi = (lat1 + lat2) / 2 * kDeg, w = std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
    const double m = a0 * (1 - e2) / (w * w * w), n = a0 / w;
    const double sa = std::sin(azi * kDeg), ca = std::cos(azi * kDeg);
    const double r = m * n / (m * sa * sa + n * ca * ca);
    return s * (r + (h1 + h2) / 2) / r;
}

double MeasureDistance(const TMeasureContext& c, int mode, const Vec3& a, const Vec3& b) {
    switch (mode) {
        case 0:
            return PlaneDistance(c, true, a, b);
        case 1:
            return PlaneDistance(c, false, a, b);
        case 2:
            return EllipsoidalDistance(c, a, b);
        case 3:
            return DistanceXYZ(a, b);
        case 4:
            return GroundDistance(c, a, b);
        default:
            return 0;
    }
}

std::string DistanceModeName(int mode) {
    switch (mode) {
        case 0:
            return GetStr(772);
        case 1:
            return GetStr(773);
        case 2:
            return "Geodesic (" + GetStr(774) + ")";
        case 3:
            return "Chord";
        case 4:
            return "Ground";
        default:
            return {};
    }
}

double GeodeticAzimuth(const TMeasureContext& c, const Vec3& first, const Vec3& other) {
    double s = 0, azi = 0;
    return Inverse(c, first, other, s, azi) ? azi : 0;
}

double PlaneAzimuth(const TMeasureContext& c, bool local, const Vec3& first, const Vec3& other) {
    if (!c.ViewValid) return 0;
    Vec3 p, q;
    try {
        if (local) {
            double lat1, lon1, h1, lat2, lon2, h2;
            XYZToBLH(first[0], first[1], first[2], &kWGS84, lat1, lon1, h1);
            XYZToBLH(other[0], other[1], other[2], &kWGS84, lat2, lon2, h2);
            const double lat = (lat1 + lat2) / 2, lon = (lon1 + lon2) / 2;
            p = LocalPlaneCoordinates(lat, lon, first);
            q = LocalPlaneCoordinates(lat, lon, other);
        } else {
            if (!c.Readout) return 0;
            if (!IsPlane(c.Readout)) return GeodeticAzimuth(c, first, other);
            p = c.Readout->FromXYZ(first[0], first[1], first[2]);
            q = c.Readout->FromXYZ(other[0], other[1], other[2]);
        }
    } catch (const std::exception&) {
        return std::nan("");
    }
    // The plane coordinates come as northing, easting: the azimuth runs
    // clockwise from north.
    return std::atan2(q[1] - p[1], q[0] - p[0]) / kDeg;
}

double MeasureAzimuth(const TMeasureContext& c, int mode, const Vec3& first, const Vec3& other) {
    switch (mode) {
        case 0:
            return GeodeticAzimuth(c, first, other);
        case 1:
            return PlaneAzimuth(c, true, first, other);
        case 2:
            return PlaneAzimuth(c, false, first, other);
        default:
            return 0;
    }
}

std::string DistanceButtonCaption(int mode) {
    switch (mode) {
        case 0:
            return " " + GetStr(772) + " : ";
        case 1:
            return " " + GetStr(773) + " : ";
        case 2:
            return " " + GetStr(774) + " : ";
        case 4:
            return " Ground : ";
        default:
            return " " + GetStr(129) + " ";
    }
}

std::string AzimuthButtonCaption(int mode) {
    switch (mode) {
        case 0:
            return " WGS84 : ";
        case 1:
            return " Oblic : ";
        default:
            return " CoordSys :";
    }
}

}  // namespace qvx
