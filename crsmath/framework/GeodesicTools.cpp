#include "GeodesicTools.h"

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/GeodesicLine.hpp>
#include <GeographicLib/Gnomonic.hpp>
#include <GeographicLib/PolygonArea.hpp>

#include <cmath>
#include <initializer_list>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include "CSTransBase.h"
#include "TransListWriter.h"

namespace {

using GeographicLib::Geodesic;
using GeographicLib::Gnomonic;

// Hands each result to the caller's place, where the caller gave one.
void deliver(std::initializer_list<std::pair<double*, double>> results) {
    for (auto [place, value] : results)
        if (place) *place = value;
}

// Marks every place the caller gave as undefined.
void deliverUndefined(std::initializer_list<double*> places) {
    for (double* place : places)
        if (place) *place = SpacialReferencing::kUndefined;
}

struct Vec3 {
    double x, y, z;
};

Vec3 cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Iterates from point 1: each round projects the points about the estimate,
// where geodesics through the centre are straight, and solves in the plane.
template <class Solve>
void iterate(double lat1, double lon1, double* lat, double* lon, double a, double f, Solve&& solve) {
    try {
        const Geodesic earth(a, f);
        const Gnomonic gnomonic(earth);
        double lat0 = lat1, lon0 = lon1;
        *lat = lat0;
        *lon = lon0;
        for (int i = 0; i < 100; ++i) {
            const Vec3 X = solve(gnomonic, lat0, lon0);
            double nlat, nlon;
            gnomonic.Reverse(lat0, lon0, X.x / X.z, X.y / X.z, nlat, nlon);
            const double dlat = std::fabs(nlat - lat0);
            double dlon = std::fabs(nlon - lon0);
            while (dlon > 180) dlon = std::fabs(dlon - 360);
            lat0 = nlat;
            lon0 = nlon;
            *lat = lat0;
            *lon = lon0;
            if (dlat < 1e-9 && dlon < 1e-9) return;
        }
    } catch (...) {
        *lat = SpacialReferencing::kUndefined;
        *lon = SpacialReferencing::kUndefined;
    }
}

Vec3 project(const Gnomonic& g, double lat0, double lon0, double lat, double lon) {
    double x, y;
    g.Forward(lat0, lon0, lat, lon, x, y);
    return {x, y, 1.0};
}

// The ellipsoid's series coefficients cost more to set up than many a line
// costs to solve: the last ellipsoid of each thread is kept.
const Geodesic& earthOf(const geod_geodesic* g) {
    struct Kept {
        double a, f;
        Geodesic earth;
    };
    thread_local std::optional<Kept> kept;
    if (!kept || kept->a != g->a || kept->f != g->f) {
        kept.reset();
        kept.emplace(Kept{g->a, g->f, Geodesic(g->a, g->f)});
    }
    return kept->earth;
}

// The C record carries the whole accumulator; it has no destructor, so the
// object kept in it must need none.
using Polygon = GeographicLib::PolygonArea;
static_assert(std::is_trivially_copyable_v<Polygon> && std::is_trivially_destructible_v<Polygon>);
static_assert(sizeof(Polygon) <= sizeof(geod_polygon::state) && alignof(Polygon) <= alignof(double));

Polygon* polygonOf(const geod_geodesic* g, geod_polygon* p) {
    if (!p->started) {
        ::new (static_cast<void*>(p->state)) Polygon(earthOf(g), p->polyline != 0);
        p->started = 1;
    }
    return std::launder(reinterpret_cast<Polygon*>(p->state));
}

// Area and perimeter of a polygon record, with an optional trial vertex or edge.
template <class Measure>
unsigned measure(const geod_geodesic* g, const geod_polygon* p, double* pA, double* pP, Measure&& how) {
    try {
        geod_polygon copy = *p;
        double perimeter = 0, area = 0;
        const unsigned n = how(*polygonOf(g, &copy), perimeter, area);
        if (pP) *pP = perimeter;
        if (pA && !p->polyline) *pA = area;
        return n;
    } catch (...) {
        if (pP) *pP = SpacialReferencing::kUndefined;
        if (pA) *pA = SpacialReferencing::kUndefined;
        return 0;
    }
}

}  // namespace

extern "C" {

const char* GetVersionString(void) { return SpacialReferencing::kCrsmathVersion; }

void Intersection(double lat1, double lon1, double lat2, double lon2, double lat3, double lon3, double lat4, double lon4,
                  double* lat, double* lon, double a, double f) {
    if (!lat || !lon) return;
    iterate(lat1, lon1, lat, lon, a, f, [&](const Gnomonic& g, double lat0, double lon0) {
        const Vec3 A = cross(project(g, lat0, lon0, lat1, lon1), project(g, lat0, lon0, lat2, lon2));
        const Vec3 B = cross(project(g, lat0, lon0, lat3, lon3), project(g, lat0, lon0, lat4, lon4));
        return cross(A, B);
    });
}

void Interception(double lat1, double lon1, double lat2, double lon2, double lat3, double lon3, double* lat, double* lon,
                  double a, double f) {
    if (!lat || !lon) return;
    iterate(lat1, lon1, lat, lon, a, f, [&](const Gnomonic& g, double lat0, double lon0) {
        const Vec3 A = cross(project(g, lat0, lon0, lat1, lon1), project(g, lat0, lon0, lat2, lon2));
        const Vec3 p3 = project(g, lat0, lon0, lat3, lon3);
        const Vec3 perpendicular{A.y, -A.x, A.x * p3.y - A.y * p3.x};
        return cross(A, perpendicular);
    });
}

void geod_init(struct geod_geodesic* g, double a, double f) {
    if (!g) return;
    *g = geod_geodesic{};
    g->a = a;
    g->f = f;
}

double geod_gendirect(const struct geod_geodesic* g, double lat1, double lon1, double azi1, unsigned flags, double s12_a12,
                      double* plat2, double* plon2, double* pazi2, double* ps12, double* pm12, double* pM12, double* pM21,
                      double* pS12) {
    try {
        const Geodesic& earth = earthOf(g);
        double lat2, lon2, azi2, s12, m12, M12, M21, S12;
        const unsigned mask = Geodesic::ALL | ((flags & GEOD_LONG_UNROLL) ? unsigned(Geodesic::LONG_UNROLL) : 0U);
        const double a12 = earth.GenDirect(lat1, lon1, azi1, (flags & GEOD_ARCMODE) != 0, s12_a12, mask, lat2, lon2, azi2, s12,
                                           m12, M12, M21, S12);
        deliver({{plat2, lat2}, {plon2, lon2}, {pazi2, azi2}, {ps12, s12}, {pm12, m12}, {pM12, M12}, {pM21, M21}, {pS12, S12}});
        return a12;
    } catch (...) {
        deliverUndefined({plat2, plon2, pazi2, ps12, pm12, pM12, pM21, pS12});
        return SpacialReferencing::kUndefined;
    }
}

void geod_direct(const struct geod_geodesic* g, double lat1, double lon1, double azi1, double s12, double* plat2, double* plon2,
                 double* pazi2) {
    geod_gendirect(g, lat1, lon1, azi1, 0, s12, plat2, plon2, pazi2, nullptr, nullptr, nullptr, nullptr, nullptr);
}

double geod_geninverse(const struct geod_geodesic* g, double lat1, double lon1, double lat2, double lon2, double* ps12,
                       double* pazi1, double* pazi2, double* pm12, double* pM12, double* pM21, double* pS12) {
    try {
        const Geodesic& earth = earthOf(g);
        // Only what is asked for: the reduced length, the scales and the area
        // take as long again as the distance, and change none of the others.
        const unsigned mask = (ps12 ? unsigned(Geodesic::DISTANCE) : 0U) | ((pazi1 || pazi2) ? unsigned(Geodesic::AZIMUTH) : 0U) |
                              (pm12 ? unsigned(Geodesic::REDUCEDLENGTH) : 0U) |
                              ((pM12 || pM21) ? unsigned(Geodesic::GEODESICSCALE) : 0U) | (pS12 ? unsigned(Geodesic::AREA) : 0U);
        double s12 = 0, azi1 = 0, azi2 = 0, m12 = 0, M12 = 0, M21 = 0, S12 = 0;
        const double a12 = earth.GenInverse(lat1, lon1, lat2, lon2, mask, s12, azi1, azi2, m12, M12, M21, S12);
        deliver({{ps12, s12}, {pazi1, azi1}, {pazi2, azi2}, {pm12, m12}, {pM12, M12}, {pM21, M21}, {pS12, S12}});
        return a12;
    } catch (...) {
        deliverUndefined({ps12, pazi1, pazi2, pm12, pM12, pM21, pS12});
        return SpacialReferencing::kUndefined;
    }
}

void geod_inverse(const struct geod_geodesic* g, double lat1, double lon1, double lat2, double lon2, double* ps12, double* pazi1,
                  double* pazi2) {
    geod_geninverse(g, lat1, lon1, lat2, lon2, ps12, pazi1, pazi2, nullptr, nullptr, nullptr, nullptr);
}

void geod_lineinit(struct geod_geodesicline* l, const struct geod_geodesic* g, double lat1, double lon1, double azi1,
                   unsigned caps) {
    if (!l || !g) return;
    *l = geod_geodesicline{};
    l->lat1 = lat1;
    l->lon1 = lon1;
    l->azi1 = azi1;
    l->a = g->a;
    l->f = g->f;
    l->caps = caps;
}

double geod_genposition(const struct geod_geodesicline* l, unsigned flags, double s12_a12, double* plat2, double* plon2,
                        double* pazi2, double* ps12, double* pm12, double* pM12, double* pM21, double* pS12) {
    // The line is set up again each call: the record holds its start only.
    geod_geodesic g;
    geod_init(&g, l->a, l->f);
    return geod_gendirect(&g, l->lat1, l->lon1, l->azi1, flags, s12_a12, plat2, plon2, pazi2, ps12, pm12, pM12, pM21, pS12);
}

void geod_position(const struct geod_geodesicline* l, double s12, double* plat2, double* plon2, double* pazi2) {
    geod_genposition(l, 0, s12, plat2, plon2, pazi2, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void geod_polygon_init(struct geod_polygon* p, int polylinep) {
    if (!p) return;
    *p = geod_polygon{};
    p->polyline = polylinep;
}

void geod_polygon_addpoint(const struct geod_geodesic* g, struct geod_polygon* p, double lat, double lon) {
    try {
        Polygon* polygon = polygonOf(g, p);
        polygon->AddPoint(lat, lon);
        p->num = polygon->NumberPoints();
    } catch (...) {
    }
}

void geod_polygon_addedge(const struct geod_geodesic* g, struct geod_polygon* p, double azi, double s) {
    try {
        Polygon* polygon = polygonOf(g, p);
        polygon->AddEdge(azi, s);
        p->num = polygon->NumberPoints();
    } catch (...) {
    }
}

unsigned geod_polygon_compute(const struct geod_geodesic* g, const struct geod_polygon* p, int reverse, int sign, double* pA,
                              double* pP) {
    return measure(g, p, pA, pP, [&](Polygon& polygon, double& perimeter, double& area) {
        return polygon.Compute(reverse != 0, sign != 0, perimeter, area);
    });
}

unsigned geod_polygon_testpoint(const struct geod_geodesic* g, const struct geod_polygon* p, double lat, double lon, int reverse,
                                int sign, double* pA, double* pP) {
    return measure(g, p, pA, pP, [&](Polygon& polygon, double& perimeter, double& area) {
        return polygon.TestPoint(lat, lon, reverse != 0, sign != 0, perimeter, area);
    });
}

unsigned geod_polygon_testedge(const struct geod_geodesic* g, const struct geod_polygon* p, double azi, double s, int reverse,
                               int sign, double* pA, double* pP) {
    return measure(g, p, pA, pP, [&](Polygon& polygon, double& perimeter, double& area) {
        return polygon.TestEdge(azi, s, reverse != 0, sign != 0, perimeter, area);
    });
}

void geod_polygonarea(const struct geod_geodesic* g, double lats[], double lons[], int n, double* pA, double* pP) {
    try {
        GeographicLib::PolygonArea polygon(earthOf(g), false);
        for (int i = 0; i < n; ++i) polygon.AddPoint(lats[i], lons[i]);
        double perimeter = 0, area = 0;
        polygon.Compute(false, true, perimeter, area);
        if (pA) *pA = area;
        if (pP) *pP = perimeter;
    } catch (...) {
        if (pA) *pA = SpacialReferencing::kUndefined;
        if (pP) *pP = SpacialReferencing::kUndefined;
    }
}

}  // extern "C"
