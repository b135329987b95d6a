// A thin RAII layer over the GEOS C API, the outside oracle of the geometry
// tests: rings, polygons with holes, line strings, points.
#pragma once

#include <geos_c.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "C2DPoint.h"

// Owns one GEOS context and turns lists of C2DPoint into GEOS geometries that free themselves,
// then measures and compares them. Builders and set operations pass their raw result through Wrap,
// which throws on null, so a returned Geom holds a geometry. Each Geom's deleter carries a copy of
// the context handle, so the oracle must outlive the geometries it made.
class GeosOracle {
public:
    struct Deleter {
        GEOSContextHandle_t ctx;
        void operator()(GEOSGeometry* g) const { GEOSGeom_destroy_r(ctx, g); }
    };
    using Geom = std::unique_ptr<GEOSGeometry, Deleter>;

    GeosOracle() : m_ctx(GEOS_init_r()) {}
    ~GeosOracle() { GEOS_finish_r(m_ctx); }
    // A copy would hold the same handle, and the second destructor would finish a context already
    // gone.
    GeosOracle(const GeosOracle&) = delete;
    GeosOracle& operator=(const GeosOracle&) = delete;

    GEOSContextHandle_t ctx() const { return m_ctx; }

    Geom Point(const C2DPoint& p) const { return Wrap(GEOSGeom_createPointFromXY_r(m_ctx, p.x, p.y)); }
    Geom LineString(const std::vector<C2DPoint>& pts) const {
        return Wrap(GEOSGeom_createLineString_r(m_ctx, Sequence(pts, false)));
    }
    // Rings are closed here; the first vertex is not repeated by the caller.
    Geom Polygon(const std::vector<C2DPoint>& rim, const std::vector<std::vector<C2DPoint>>& holes = {}) const {
        // GEOSGeom_createPolygon_r takes ownership of the shell and the hole rings, so they stay
        // raw pointers here; a Geom around them would free them twice.
        GEOSGeometry* shell = GEOSGeom_createLinearRing_r(m_ctx, Sequence(rim, true));
        std::vector<GEOSGeometry*> rings;
        for (const auto& h : holes) rings.push_back(GEOSGeom_createLinearRing_r(m_ctx, Sequence(h, true)));
        return Wrap(GEOSGeom_createPolygon_r(m_ctx, shell, rings.data(), static_cast<unsigned>(rings.size())));
    }
    Geom Boundary(const GEOSGeometry* g) const { return Wrap(GEOSBoundary_r(m_ctx, g)); }
    Geom Intersection(const GEOSGeometry* a, const GEOSGeometry* b) const { return Wrap(GEOSIntersection_r(m_ctx, a, b)); }

    double Area(const GEOSGeometry* g) const { return Value(GEOSArea_r, g); }
    double Length(const GEOSGeometry* g) const { return Value(GEOSLength_r, g); }
    double Distance(const GEOSGeometry* a, const GEOSGeometry* b) const {
        double d = 0;
        // GEOS returns 0 for an exception, apart from the distance itself, so touching geometries
        // give a valid d of 0 without a throw.
        if (!GEOSDistance_r(m_ctx, a, b, &d)) throw std::runtime_error("GEOSDistance failed");
        return d;
    }
    // GEOS answers 1 for true, 0 for false and 2 for an exception; comparing with 1 keeps the 2
    // from counting as true.
    bool Contains(const GEOSGeometry* a, const GEOSGeometry* b) const { return GEOSContains_r(m_ctx, a, b) == 1; }
    bool Intersects(const GEOSGeometry* a, const GEOSGeometry* b) const { return GEOSIntersects_r(m_ctx, a, b) == 1; }
    void Envelope(const GEOSGeometry* g, double& minX, double& minY, double& maxX, double& maxY) const {
        GEOSGeom_getXMin_r(m_ctx, g, &minX);
        GEOSGeom_getYMin_r(m_ctx, g, &minY);
        GEOSGeom_getXMax_r(m_ctx, g, &maxX);
        GEOSGeom_getYMax_r(m_ctx, g, &maxY);
    }

private:
    Geom Wrap(GEOSGeometry* g) const {
        if (!g) throw std::runtime_error("GEOS could not build a geometry");
        return Geom(g, Deleter{m_ctx});
    }
    GEOSCoordSequence* Sequence(const std::vector<C2DPoint>& pts, bool close) const {
        // Closing a ring of 4 vertices gives n = 5, and k = 4 wraps to 4 % 4 = 0, repeating the
        // first vertex. The geometry built from the sequence takes ownership of it.
        const auto n = static_cast<unsigned>(pts.size() + (close ? 1 : 0));
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(m_ctx, n, 2);
        for (unsigned k = 0; k < n; ++k) GEOSCoordSeq_setXY_r(m_ctx, seq, k, pts[k % pts.size()].x, pts[k % pts.size()].y);
        return seq;
    }
    double Value(int (*fn)(GEOSContextHandle_t, const GEOSGeometry*, double*), const GEOSGeometry* g) const {
        double v = 0;
        if (!fn(m_ctx, g, &v)) throw std::runtime_error("GEOS measure failed");
        return v;
    }

    GEOSContextHandle_t m_ctx;
};
