// Polygons, holed polygons, routes and triangles: the reference cases, and random
// shapes against GEOS.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "C2DHoledPolyBase.h"
#include "C2DRoute.h"
#include "C2DTriangle.h"
#include "GeometryFixtures.h"
#include "GeosOracle.h"

namespace {

using std::numbers::pi;

const std::vector<C2DPoint> kSquare = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};

TEST(GeometryPolygon, SquareAreaAndContainment) {
    const auto square = MakePolygon(kSquare);
    const auto arcSquare = MakePolygon<C2DPolyArc>(kSquare);
    const auto clockwise = MakePolygon({{0, 0}, {0, 2}, {2, 2}, {2, 0}});
    EXPECT_EQ(square->Area(), 4);
    EXPECT_EQ(arcSquare->Area(), 4);
    EXPECT_EQ(clockwise->Area(), -4);
    EXPECT_EQ(MakePolygon<C2DPolyArc>({{0, 0}, {0, 2}, {2, 2}, {2, 0}})->Area(), -4);
    EXPECT_EQ(C2DPolygon().Area(), 0);

    // Expected values: the ray rule of the containment test, quirks included.
    const struct {
        C2DPoint p;
        bool inside;
        double distance;
    } cases[] = {
        {{1, 1}, true, -1},     {{1, 0}, true, -0.0},  // on the bottom edge: the crossing with the right edge is the only one
        {{3, 1}, false, 1},     {{0, 1}, false, 0},    // on a vertical edge: missed
        {{2, 1}, false, 0},     {{0, 0}, false, 0},    // a corner: missed
        {{1, 2.5}, false, 0.5}, {{0.5, 1.5}, true, -0.5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(square->Contains(c.p), c.inside) << c.p.x << "," << c.p.y;
        EXPECT_EQ(clockwise->Contains(c.p), c.inside) << c.p.x << "," << c.p.y;
        EXPECT_DOUBLE_EQ(square->Distance(c.p), c.distance) << c.p.x << "," << c.p.y;
    }

    // On a slanted edge the nearest crossing is the point itself.
    EXPECT_TRUE(MakePolygon({{0, 0}, {4, 0}, {0, 4}})->Contains(C2DPoint(2, 2)));
    EXPECT_EQ(C2DPolygon().Distance(C2DPoint(1, 1)), 0);
    EXPECT_FALSE(C2DPolygon().Contains(C2DPoint(0, 0)));
}

TEST(GeometryPolygon, EdgeAccessAndCrossing) {
    auto square = MakePolygon(kSquare);
    EXPECT_EQ(square->GetLine(5)->StartPoint().x, 2);  // index modulo four
    EXPECT_EQ(square->GetLine(-1)->StartPoint().y, 2);
    EXPECT_EQ(C2DPolygon().GetLine(0), nullptr);

    C2DPointSet points;
    EXPECT_TRUE(square->CrossesLine(C2DLine(C2DPoint(-1, 1), C2DPoint(3, 1)), points));
    EXPECT_EQ(points.Count(), 2u);
    C2DPointSet none;
    EXPECT_FALSE(square->CrossesLine(C2DLine(C2DPoint(-1, 5), C2DPoint(3, 5)), none));

    // Edge rectangles that do not match the edges: no crossing, transformations ignored.
    square->LineRects.DeleteAt(0);
    C2DPointSet ignored;
    EXPECT_FALSE(square->CrossesLine(C2DLine(C2DPoint(-1, 1), C2DPoint(3, 1)), ignored));
    square->Translate(C2DVector(10, 0));
    EXPECT_EQ(square->GetLine(0)->StartPoint().x, 0);

    square->ReverseDirection();  // rebuilds the edge rectangles
    EXPECT_EQ(square->LineRects.Count(), 4u);
    EXPECT_EQ(square->Area(), -4);
    square->Clear();
    EXPECT_EQ(square->Lines.Count(), 0u);
    EXPECT_EQ(square->BoundingRectangle.Width(), 0);
}

TEST(GeometryPolygon, HoledRouteAndTriangleTables) {
    C2DHoledPolygon holed;
    holed.Rim = MakePolygon(kSquare);
    holed.Holes.Add(MakePolygon({{0.5, 0.5}, {1.5, 0.5}, {1.5, 1.5}, {0.5, 1.5}}).release());
    // Expected values: distance to the nearest boundary, negative within the rim and outside the holes.
    const struct {
        C2DPoint p;
        double d;
    } holedCases[] = {{{0.25, 1}, -0.25}, {{1, 1}, 0.5}, {{3, 1}, 1}, {{1, 1.75}, -0.25}};
    for (const auto& c : holedCases) EXPECT_DOUBLE_EQ(holed.Distance(c.p), c.d) << c.p.x << "," << c.p.y;
    EXPECT_EQ(C2DHoledPolygon().Distance(C2DPoint(1, 1)), 0);
    C2DRect box;
    holed.BoundingRect(box);
    EXPECT_EQ(box.Width(), 2);

    C2DRoute route;
    EXPECT_EQ(route.Distance(C2DPoint(1, 5)), 0);
    route.Points.AddCopy(C2DPoint(0, 0));
    EXPECT_DOUBLE_EQ(route.Distance(C2DPoint(3, 4)), 5);
    route.Points.AddCopy(C2DPoint(2, 0));
    route.Points.AddCopy(C2DPoint(2, 4));
    EXPECT_DOUBLE_EQ(route.Distance(C2DPoint(1, 5)), std::sqrt(2.0));

    const C2DTriangle tri(C2DPoint(0, 0), C2DPoint(4, 0), C2DPoint(0, 4));
    const C2DTriangle triCw(C2DPoint(0, 0), C2DPoint(0, 4), C2DPoint(4, 0));
    EXPECT_EQ(tri.Area(), 8);
    EXPECT_EQ(triCw.Area(), -8);
    // Expected values: signed distance to the triangle's boundary.
    const struct {
        C2DPoint p;
        double d;
    } triCases[] = {
        {{1, 1}, -1},
        {{5, 0}, 1},                // one facing edge, nearest at its start (4, 0)
        {{6, -1}, std::sqrt(5.0)},  // two facing edges, nearest the shared vertex (4, 0)
        {{2, -1}, 1},
        {{-1, -1}, std::sqrt(2.0)},
        {{0.5, 3}, -0.5 / std::sqrt(2.0)},  // nearest the slanted edge
    };
    for (const auto& c : triCases) {
        EXPECT_DOUBLE_EQ(tri.Distance(c.p), c.d) << c.p.x << "," << c.p.y;
        EXPECT_DOUBLE_EQ(triCw.Distance(c.p), c.d) << c.p.x << "," << c.p.y;
    }
    // A thin triangle whose two facing edges are far from their shared vertex:
    // nearest the far end of the edge p does not project onto, not the foot on
    // the other (the brute-force minimum over the edges is the reference).
    const C2DTriangle thin(C2DPoint(7, -6.7), C2DPoint(-4.9, -6.3), C2DPoint(2, -7.2));
    const C2DPoint far(-8.5, -9.6);
    const double brute = std::min({C2DLine(thin.P1, thin.P2).Distance(far), C2DLine(thin.P2, thin.P3).Distance(far),
                                   C2DLine(thin.P3, thin.P1).Distance(far)});
    EXPECT_DOUBLE_EQ(thin.Distance(far), brute);
    EXPECT_NEAR(brute, far.Distance(thin.P2), 1e-12);

    // Collinear vertices: the distance to the longest edge, whichever it is.
    const C2DTriangle flat[] = {
        C2DTriangle(C2DPoint(0, 0), C2DPoint(4, 0), C2DPoint(1, 0)),
        C2DTriangle(C2DPoint(1, 0), C2DPoint(0, 0), C2DPoint(4, 0)),
        C2DTriangle(C2DPoint(4, 0), C2DPoint(1, 0), C2DPoint(0, 0)),
    };
    for (const auto& t : flat) EXPECT_DOUBLE_EQ(t.Distance(C2DPoint(5, 0)), 1);
}

// A random simple polygon: 8 to 37 vertices at jittered, increasing angles
// around a centre (gaps under 0.45π, so the centre sees every edge and a disc
// of radius 0.76·rMin lies inside), convex with one radius or concave with a
// radius per vertex.
std::vector<C2DPoint> RandomStar(std::mt19937_64& rng, C2DPoint centre, double rMin, double rMax, bool convex, bool clockwise) {
    std::uniform_real_distribution<double> u(0, 1);
    const int n = 8 + static_cast<int>(u(rng) * 30);
    std::vector<double> angles(n);
    for (int k = 0; k < n; ++k) angles[k] = 2 * pi * (k + 0.8 * u(rng)) / n;
    const double fixed = rMin + (rMax - rMin) * u(rng);
    std::vector<C2DPoint> pts;
    for (double a : angles) {
        const double r = convex ? fixed : rMin + (rMax - rMin) * u(rng);
        pts.emplace_back(centre.x + r * std::cos(a), centre.y + r * std::sin(a));
    }
    if (clockwise) std::reverse(pts.begin(), pts.end());
    return pts;
}

TEST(GeometryPolygon, AgreesWithGeosOnRandomPolygons) {
    GeosOracle geos;
    std::mt19937_64 rng(2024);
    std::uniform_real_distribution<double> u(0, 1);
    int checked = 0, inside = 0;
    for (int k = 0; k < 1000; ++k) {
        const int kind = k % 3;  // convex, concave, concave with a hole
        const bool clockwise = u(rng) < 0.5;
        const C2DPoint centre(200 * u(rng) - 100, 200 * u(rng) - 100);
        const auto rim = RandomStar(rng, centre, 3, 5, kind == 0, clockwise);
        std::vector<std::vector<C2DPoint>> holes;
        if (kind == 2) holes.push_back(RandomStar(rng, C2DPoint(centre.x + u(rng) - 0.5, centre.y), 0.3, 1.2, false, !clockwise));

        const auto poly = MakePolygon(rim);
        const auto polyArc = MakePolygon<C2DPolyArc>(rim);
        const auto geosPoly = geos.Polygon(rim, holes);
        C2DHoledPolygon holed;
        holed.Rim = MakePolygon(rim);
        for (const auto& h : holes) holed.Holes.Add(MakePolygon(h).release());

        if (holes.empty()) {
            const double area = geos.Area(geosPoly.get());
            EXPECT_NEAR(std::fabs(poly->Area()), area, 1e-9 * area) << k;
            EXPECT_NEAR(std::fabs(polyArc->Area()), area, 1e-9 * area) << k;
            EXPECT_EQ(poly->Area() < 0, clockwise) << k;
        }
        const auto boundary = geos.Boundary(geosPoly.get());
        for (int q = 0; q < 5; ++q) {
            const C2DPoint p(centre.x + 12 * u(rng) - 6, centre.y + 12 * u(rng) - 6);
            const auto gp = geos.Point(p);
            const double edge = geos.Distance(boundary.get(), gp.get());
            if (edge < 1e-6) continue;
            ++checked;
            const bool in = geos.Contains(geosPoly.get(), gp.get());
            inside += in;
            if (holes.empty()) {
                EXPECT_EQ(poly->Contains(p), in) << k << "," << q;
                EXPECT_NEAR(std::fabs(poly->Distance(p)), edge, 1e-9 * edge) << k << "," << q;
                EXPECT_NEAR(std::fabs(polyArc->Distance(p)), edge, 1e-9 * edge) << k << "," << q;
            }
            const double d = holed.Distance(p);
            EXPECT_EQ(d < 0, in) << k << "," << q;
            EXPECT_NEAR(std::fabs(d), edge, 1e-9 * edge) << k << "," << q;
        }
    }
    EXPECT_GT(checked, 4500);
    EXPECT_GT(inside, 1000);
}

TEST(GeometryPolygon, RoutesAndTrianglesAgreeWithGeos) {
    GeosOracle geos;
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> u(-10, 10);
    for (int k = 0; k < 300; ++k) {
        C2DRoute route;
        std::vector<C2DPoint> pts;
        const int n = 2 + k % 9;
        for (int v = 0; v < n; ++v) {
            pts.emplace_back(u(rng), u(rng));
            route.Points.AddCopy(pts.back());
        }
        const auto line = geos.LineString(pts);
        const C2DTriangle tri(C2DPoint(u(rng), u(rng)), C2DPoint(u(rng), u(rng)), C2DPoint(u(rng), u(rng)));
        const auto geosTri = geos.Polygon({tri.P1, tri.P2, tri.P3});
        const auto triBoundary = geos.Boundary(geosTri.get());
        EXPECT_NEAR(std::fabs(tri.Area()), geos.Area(geosTri.get()), 1e-9 * std::fabs(tri.Area())) << k;
        for (int q = 0; q < 5; ++q) {
            const C2DPoint p(u(rng), u(rng));
            const auto gp = geos.Point(p);
            const double toRoute = geos.Distance(line.get(), gp.get());
            EXPECT_NEAR(route.Distance(p), toRoute, 1e-9 * toRoute) << k;
            const double edge = geos.Distance(triBoundary.get(), gp.get());
            if (edge < 1e-6) continue;
            const double d = tri.Distance(p);
            EXPECT_NEAR(std::fabs(d), edge, 1e-9 * edge) << k << "," << q;
            EXPECT_EQ(d < 0, geos.Contains(geosTri.get(), gp.get())) << k << "," << q;
        }
    }
}

}  // namespace
