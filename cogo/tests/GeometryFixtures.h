// Builders shared by the geometry tests, fuzz target and benchmark: polygons
// from vertex lists, and the GEOS counterparts that serve as the oracle.
#pragma once

#include <memory>
#include <vector>

#include "C2DArc.h"
#include "C2DHoledPolyBase.h"
#include "C2DPolyBase.h"

// A closed polygon of straight edges through the vertices, rectangles built.
template <class Poly = C2DPolygon>
std::unique_ptr<Poly> MakePolygon(const std::vector<C2DPoint>& vertices) {
    auto poly = std::make_unique<Poly>();
    for (std::size_t k = 0; k < vertices.size(); ++k)
        poly->Lines.Add(new C2DLine(vertices[k], vertices[(k + 1) % vertices.size()]));
    poly->MakeLineRects();
    poly->RebuildBoundingRect();
    return poly;
}
