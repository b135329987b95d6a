// The direct and inverse geodetic problems of the transformer: ellipsoid,
// grid, ground and slope distances; geodetic, grid and magnetic azimuths;
// heights, height differences and slopes in the current system.
#include <algorithm>
#include <cmath>
#include <optional>

#include "CalendarTime.h"
#include "GridTransformer.h"

namespace cogo_impl {
namespace {

constexpr double kDeg = 3.14159265358979323846 / 180;
constexpr double kNaN = Position::kNaN;

inline double Normalize(double a) {
    // An azimuth solved is within half a turn of north: a compare or two.
    if (a >= 0 && a <= 360) return a;
    if (a < 0 && a >= -360) return a + 360;
    if (std::isnan(a) || std::isinf(a)) return a;
    // Whole turns first, so that a huge azimuth does not loop for ever.
    if (std::fabs(a) > 720) a = std::fmod(a, 360);
    while (a < 0) a += 360;
    while (a > 360) a -= 360;
    return a;
}

bool ValidMode(int m) { return m >= 0 && m <= 2; }

// Height of an end point L metres away from a start at height hP, by the
// mode's given value v; the current height for another mode.
double EndHeight(int mode, double v, double hP, double L, double current) {
    switch (mode) {
        case cogo::kAbsoluteHeight:
            return v;
        case cogo::kHeightDifference:
            return hP + v;
        case cogo::kSlopePercent:
            return hP + L * v / 100;
        default:
            return current;
    }
}

}  // namespace

double GridTransformer::Declination(const Position& p, bool* ok) {
    // The field changes over hundreds of kilometres, so where a dated point has
    // no way to WGS 84 (no crustal-motion model there), its latitude and
    // longitude on its own datum, metres to hundreds of metres away, serve.
    Position wgs(p);
    *ok = ConvertToSlot(wgs, cogo::kWgs84Geodetic);
    if (!*ok) {
        wgs = p;
        *ok = ConvertToSlot(wgs, cogo::kGeodetic);
    }
    if (!*ok) return kNaN;
    const double declination = WMM_Declination(wgs[0], wgs[1], wgs[2], cogo_types::NowDecimalYear());
    *ok = std::isfinite(declination);
    return declination;
}

bool GridTransformer::ConvertToGeodetic(const Position& first, const Position& second, double* a, double* b) {
    const auto take = [&](const Position& p, const Position& q) {
        for (int i = 0; i < 3; ++i) a[i] = p[i], b[i] = q[i];
        return true;
    };
    if (first.system() != second.system() || first.refTime.time() != second.refTime.time()) {
        Position p(first), q(second);
        return ConvertToSlot(p, cogo::kGeodetic) && ConvertToSlot(q, cogo::kGeodetic) && take(p, q);
    }
    // One system at one epoch: one look at the route, and the pair converted
    // as each would be alone; a pair already in the geodetic system at its
    // epoch is read where it is.
    const Route route = FindRoute(first.system(), cogo::kGeodetic, Uuid{});
    double t0 = 0;
    if (first.finite() && second.finite()) {
        const Outcome outcome = Unconverted(first, route.target, *route.source, *route.goal, &t0);
        if (outcome != Outcome::kMoves) return outcome == Outcome::kStays && take(first, second);
    }
    Position p(first), q(second);
    return ConvertPairWith(p, q, route.target, *route.source, *route.goal) && take(p, q);
}

namespace {

// The ellipsoid part of the inverse problem of a pair in the geodetic system.
struct OnEllipsoid {
    double distance, ground, azimuth;
};

inline OnEllipsoid SolveOnEllipsoid(const GridTransformer::GeodeticSystem& g, const double* a, const double* b) {
    // The ground distance is at the first end's height, by the Gaussian radius there.
    const double toGround = 1 + a[2] / GaussianRadius(g.axis, g.flattening, a[0] * kDeg);
    double s12 = kNaN, azi1 = kNaN, azi2;
    if (g.geodesic) g.geodesic->Inverse(a[0], a[1], b[0], b[1], s12, azi1, azi2);
    return {s12, s12 * toGround, Normalize(azi1)};
}

// Both positions in the geodetic system as they are, finite: a sum is finite
// only when every term is (a finite pair whose sum overflows goes the way of
// the conversions, which test each component).
inline bool RestingPair(const GridTransformer::GeodeticSystem& g, const Position& first, const Position& second) {
    return g.Holds(first) && g.Holds(second) && std::isfinite(first[0] + first[1] + first[2] + second[0] + second[1] + second[2]);
}

}  // namespace

void GridTransformer::InverseOnEllipsoid(const Position& first, const Position& second, double* dist, double* az, double* hgt) {
    const GeodeticSystem& g = Geodetic();
    const double* a = first.components();
    const double* b = second.components();
    double converted[2][3];
    if (!RestingPair(g, first, second)) {
        if (!ConvertToGeodetic(first, second, converted[0], converted[1])) return;
        a = converted[0];
        b = converted[1];
    }
    const OnEllipsoid e = SolveOnEllipsoid(g, a, b);
    dist[0] = e.distance;
    dist[2] = e.ground;
    az[0] = e.azimuth;
    if (!hgt) return;
    hgt[0] = (a[2] + b[2]) / 2;
    hgt[1] = b[2] - a[2];
    hgt[2] = e.ground > 0 ? hgt[1] * 100 / e.ground : 0;
}

// Each part below converts the two positions as given, and only a part asked for copies them.

void GridTransformer::InverseSlope(const Position& first, const Position& second, double* dist, double* del) {
    Position a(first), b(second);
    if (!ConvertToSlot(a, cogo::kCartesian) || !ConvertToSlot(b, cogo::kCartesian)) return;
    for (int i = 0; i < 3; ++i) del[i] = b[i] - a[i];
    dist[3] = std::sqrt(del[0] * del[0] + del[1] * del[1] + del[2] * del[2]);
}

void GridTransformer::InverseOnGrid(const Position& first, const Position& second, double* dist, double* az, double* del) {
    Position a(first), b(second);
    if (!ConvertToGrid(a) || !ConvertToGrid(b)) return;
    // Coordinate differences in the grid's own unit; the distance in metres like the others.
    for (int i = 0; i < 3; ++i) del[3 + i] = b[i] - a[i];
    double dn, de;
    GridMetres(a, b, &dn, &de);
    dist[1] = std::hypot(dn, de);
    az[1] = Normalize(std::atan2(de, dn) / kDeg);
}

void GridTransformer::InverseHeights(const Position& first, const Position& second, const double* dist, double* hgt) {
    Position a(first), b(second);
    const int kind = Lookup(Slot(cogo::kCurrent))->transform().kind;
    if (!ConvertToSlot(a, cogo::kCurrent) || !ConvertToSlot(b, cogo::kCurrent) || kind < 2 || kind > 4) return;
    hgt[0] = (a[2] + b[2]) / 2;
    hgt[1] = b[2] - a[2];
    const double d = kind == 2 ? dist[2] : dist[1];
    if (!std::isnan(d)) hgt[2] = d > 0 ? hgt[1] * 100 / d : 0;
}

void GridTransformer::inverse_geodetic_problem(const cogo::IPosition* first, const cogo::IPosition* second, double* distances,
                                               double* azimuths, double* heights, double* deltas, int parts) {
    const Position* p1 = cogo_types::AsPosition(first);
    const Position* p2 = cogo_types::AsPosition(second);
    // The usual call of a job: the ellipsoid part alone of a pair in the
    // geodetic system, its results written straight to the caller's places.
    if ((parts & cogo::kInverseAll) == cogo::kInverseEllipsoid && !heights && p1 && p2) {
        const GeodeticSystem& g = Geodetic();
        if (RestingPair(g, *p1, *p2)) {
            const OnEllipsoid e = SolveOnEllipsoid(g, p1->components(), p2->components());
            if (distances) distances[0] = e.distance, distances[1] = kNaN, distances[2] = e.ground, distances[3] = kNaN;
            if (azimuths) azimuths[0] = e.azimuth, azimuths[1] = azimuths[2] = azimuths[3] = kNaN;
            if (deltas) std::fill(deltas, deltas + 6, kNaN);
            return;
        }
    }
    InverseParts(p1, p2, distances, azimuths, heights, deltas, parts);
}

void GridTransformer::InverseParts(const Position* p1, const Position* p2, double* distances, double* azimuths, double* heights,
                                   double* deltas, int parts) {
    if (parts & cogo::kInverseMagnetic) parts |= cogo::kInverseEllipsoid | cogo::kInverseGrid;
    if (heights) parts |= cogo::kInverseEllipsoid | cogo::kInverseGrid;
    double dist[4] = {kNaN, kNaN, kNaN, kNaN}, az[4] = {kNaN, kNaN, kNaN, kNaN}, hgt[3] = {kNaN, kNaN, kNaN},
           del[6] = {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
    try {
        if (p1 && p2) {
            if (parts & cogo::kInverseEllipsoid) InverseOnEllipsoid(*p1, *p2, dist, az, heights ? hgt : nullptr);
            if (parts & cogo::kInverseSlope) InverseSlope(*p1, *p2, dist, del);
            if (parts & cogo::kInverseGrid) InverseOnGrid(*p1, *p2, dist, az, del);
            bool ok = false;
            const double D = parts & cogo::kInverseMagnetic ? Declination(*p1, &ok) : kNaN;
            if (ok) {
                if (!std::isnan(az[1])) az[3] = Normalize(az[1] - D);
                if (!std::isnan(az[0])) az[2] = Normalize(az[0] - D);
            }
            if (heights) InverseHeights(*p1, *p2, dist, hgt);
        }
    } catch (...) {
    }
    if (distances) std::copy(dist, dist + 4, distances);
    if (azimuths) std::copy(az, az + 4, azimuths);
    if (heights) std::copy(hgt, hgt + 3, heights);
    if (deltas) std::copy(del, del + 6, deltas);
}

std::optional<Position> GridTransformer::GeodeticCopy(const Position& p) {
    Position g(p);
    if (!ConvertToSlot(g, cogo::kGeodetic)) return std::nullopt;
    return g;
}

// Without a current system there are only the plane's grid distance and
// azimuth: a slope distance is brought to the plane by the height given.
bool GridTransformer::PlaneDistance(const Position& P, double& s, int& dk, int& ak, int mode, const double* h) {
    ak = cogo::kGridAzimuth;
    if (dk == cogo::kSlopeDistance) {
        double r;
        switch (mode) {
            case cogo::kHeightDifference:
                r = s * s - h[1] * h[1];
                break;
            case cogo::kSlopePercent:
                r = s * s / (1 + (h[2] / 100) * (h[2] / 100));
                break;
            case cogo::kAbsoluteHeight:
                r = s * s - (h[0] - P[2]) * (h[0] - P[2]);
                break;
            default:
                return false;
        }
        if (!(r >= 0)) return false;
        s = std::sqrt(r);
    }
    dk = cogo::kGridDistance;
    return true;
}

// A ground distance to the ellipsoid's, by the start's height over the Gaussian radius.
bool GridTransformer::GroundToEllipsoid(const Position& P, double& s, int& dk) {
    auto g = GeodeticCopy(P);
    if (!g) return false;
    const InfoPtr info = Lookup(Slot(cogo::kGeodetic));
    const double q = 1 + (*g)[2] / GaussianRadius(info->semi_major_axis(), info->flattening(), (*g)[0] * kDeg);
    if (!(q > 0)) return false;
    s /= q;
    dk = cogo::kEllipsoidDistance;
    return true;
}

// A geodetic distance with a grid azimuth, or a grid one with a geodetic
// azimuth: the azimuth turned by the meridian convergence to the distance's
// kind, where the grid gives a convergence.
bool GridTransformer::MatchAzimuthKind(const Position& P, double& alpha, int dk, int& ak) {
    const bool gridFromGeodetic = dk == cogo::kGridDistance && ak == cogo::kGeodeticAzimuth;
    const bool geodeticFromGrid = (dk == cogo::kEllipsoidDistance || dk == cogo::kSlopeDistance) && ak == cogo::kGridAzimuth;
    if (!gridFromGeodetic && !geodeticFromGrid) return true;
    auto g = GeodeticCopy(P);
    if (!g) return false;
    double gamma;
    if (Convergence(*g, &gamma)) {
        alpha = gridFromGeodetic ? alpha - gamma : alpha + gamma;
        ak = gridFromGeodetic ? cogo::kGridAzimuth : cogo::kGeodeticAzimuth;
    }
    return true;
}

// A slope distance to the ellipsoid's: the geodesic's length scaled until
// the chord to its end (at the end's height) is the slope distance, to 0.1 mm
// in at most 20 steps.
bool GridTransformer::SlopeToEllipsoid(const Position& P, double& s, double alpha, int mode, double v) {
    if (s == 0) return true;
    auto g = GeodeticCopy(P);
    if (!g) return false;
    double L = s;
    if (std::fabs(s) > 0.0001) {
        Position startEcef(*g);
        if (!ConvertToSlot(startEcef, cogo::kCartesian)) return false;
        for (int i = 0;;) {
            double lat2, lon2;
            Direct((*g)[0], (*g)[1], alpha, L, &lat2, &lon2);
            Position end(*g);
            end.set_position(lat2, lon2, EndHeight(mode, v, (*g)[2], L, (*g)[2]));
            if (!ConvertToSlot(end, cogo::kCartesian)) return false;
            const double c =
                std::sqrt((end[0] - startEcef[0]) * (end[0] - startEcef[0]) + (end[1] - startEcef[1]) * (end[1] - startEcef[1]) +
                          (end[2] - startEcef[2]) * (end[2] - startEcef[2]));
            if (!std::isfinite(c)) return false;
            if (c <= 0) break;
            ++i;
            L = L * s / c;
            if (i > 20) return false;
            if (std::fabs(c - s) <= 0.0001) break;
        }
    }
    s = L;
    return true;
}

// The end point: along the geodesic, or on the grid's plane (in its
// units); the start itself for no distance.
bool GridTransformer::MovedEnd(const Position& P, double s, double alpha, int dk, int ak, int mode, double v, Position& end) {
    end = P;
    if (dk == cogo::kEllipsoidDistance && ak == cogo::kGeodeticAzimuth) {
        auto g = GeodeticCopy(P);
        if (!g) return false;
        end = *g;
        const double hP = (*g)[2];
        double lat2, lon2;
        Direct((*g)[0], (*g)[1], alpha, s, &lat2, &lon2);
        end.set_position(lat2, lon2, EndHeight(mode, v, hP, s, hP));
    } else if (dk == cogo::kGridDistance && ak == cogo::kGridAzimuth) {
        if (!ConvertToGrid(end)) return false;
        const double hP = end[2];
        // s is metres; the grid may count in feet.
        end.set_position(end[0] + s * std::cos(alpha * kDeg) * GridUnitsPerMetre(0),
                         end[1] + s * std::sin(alpha * kDeg) * GridUnitsPerMetre(1), EndHeight(mode, v, hP, s, hP));
    } else if (s > 0) {
        // The kinds could not be brought together (no convergence): the end point is unknown.
        return false;
    }
    return true;
}

cogo::IPosition* GridTransformer::direct_geodetic_problem(const cogo::IPosition* position, double s, int distanceKind,
                                                          double alpha, int azimuthKind, double* heights, int mode) {
    // Any step that cannot be computed gives an end point of NaN components in
    // no system: never the start point or a half-moved one.
    auto result = std::make_unique<Position>();
    const Position* start = cogo_types::AsPosition(position);
    if (!start) return result.release();
    try {
        if (std::isnan(s) || s < 0) s = 0;
        double h[3] = {kNaN, kNaN, kNaN};
        if (heights) std::copy(heights, heights + 3, h);
        const double v = ValidMode(mode) ? h[mode] : kNaN;
        int dk = distanceKind, ak = azimuthKind;
        const Position& P = *start;

        auto stop = [&]() { return std::make_unique<Position>().release(); };
        if (!Lookup(Slot(cogo::kCurrent))->defined() && !PlaneDistance(P, s, dk, ak, mode, h)) return stop();
        if (dk == cogo::kGroundDistance && !GroundToEllipsoid(P, s, dk)) return stop();
        if (ak == cogo::kMagneticGeodeticAzimuth || ak == cogo::kMagneticGridAzimuth) {
            bool ok;
            const double D = Declination(P, &ok);
            if (!ok) return stop();
            alpha = Normalize(D + alpha);
            ak = ak == cogo::kMagneticGridAzimuth ? cogo::kGridAzimuth : cogo::kGeodeticAzimuth;
        }
        if (!MatchAzimuthKind(P, alpha, dk, ak)) return stop();
        if (dk == cogo::kSlopeDistance) {
            if (!SlopeToEllipsoid(P, s, alpha, mode, v)) return stop();
            dk = cogo::kEllipsoidDistance;
        }
        Position end(P);
        if (!MovedEnd(P, s, alpha, dk, ak, mode, v, end)) return stop();

        // The heights asked for, in the current system's (a Cartesian one's
        // from the geodetic), the other two given back.
        const bool cartesian = Lookup(Slot(cogo::kCurrent))->transform().kind == 1;
        const int heightSlot = cartesian ? cogo::kGeodetic : cogo::kCurrent;
        Position startCopy(P);
        if (!ConvertToSlot(end, heightSlot) || !ConvertToSlot(startCopy, heightSlot)) return stop();
        const double hP = startCopy[2];
        if (ValidMode(mode)) {
            double height = end[2];
            switch (mode) {
                case cogo::kAbsoluteHeight:
                    height = h[0];
                    h[1] = h[0] - hP;
                    h[2] = s > 0 ? h[1] * 100 / s : 0;
                    break;
                case cogo::kHeightDifference:
                    height = hP + h[1];
                    h[0] = height;
                    h[2] = s > 0 ? h[1] * 100 / s : 0;
                    break;
                case cogo::kSlopePercent:
                    height = hP + s * h[2] / 100;
                    h[0] = height;
                    h[1] = height - hP;
                    break;
            }
            end[2] = height;
        }
        if (!ConvertToSlot(end, cogo::kCurrent)) return stop();
        if (!end.finite()) return stop();
        if (heights && ValidMode(mode)) std::copy(h, h + 3, heights);
        *result = end;
    } catch (...) {
        return std::make_unique<Position>().release();
    }
    return result.release();
}

}  // namespace cogo_impl
