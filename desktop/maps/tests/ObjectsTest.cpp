// The object base and the geometric objects: empty base operations, the
// id list, extents, screen positions and the selection rules.
#include "maps/Geometry.h"

#include "core/GeoRoutines.h"

#include "MapsTestHelpers.h"

#include <GeographicLib/Geocentric.hpp>
#include <gtest/gtest.h>

#include <numeric>

using namespace qvx;

namespace {

Vec3 Ecef(double lat, double lon, double h) {
    Vec3 v;
    GeographicLib::Geocentric::WGS84().Forward(lat, lon, h, v[0], v[1], v[2]);
    return v;
}

template <class T>
void AddLatLon(T& path, double lat, double lon) {
    const Vec3 v = Ecef(lat, lon, 0);
    path.AddVertex(v[0], v[1], v[2]);
}

}  // namespace

TEST(ObjectBase, EveryOperationOfThePlainObjectDoesNothing) {
    TQMV_ID o(nullptr, nullptr);
    TQMV_IDList list;
    TExtent3D e;
    std::string s = "x";
    TAttributeValue v = int64_t{5};
    TSnapResult snap;
    double best = 7;
    EXPECT_EQ(o.GetStyle(), nullptr);
    EXPECT_EQ(o.AddCopy(&o), nullptr);
    EXPECT_EQ(o.GetTreeNode(), nullptr);
    EXPECT_FALSE(o.GetVisible());
    EXPECT_FALSE(o.SelectInRect(&list, QRect(0, 0, 10, 10), false, false));
    o.GetName(s);
    o.GetIDList(s);
    o.GetAttributeValue("a", v);
    o.GetBounds(e);
    o.FindNearest(snap, best, 0, 0, 100);
    o.CollectObjects(list, nullptr);
    EXPECT_EQ(s, "x");
    EXPECT_EQ(std::get<int64_t>(v), 5);
    EXPECT_EQ(e, TExtent3D{});
    EXPECT_EQ(best, 7);
    EXPECT_FALSE(snap.Found);
    EXPECT_EQ(list.Count(), 0u);
}

TEST(ObjectBase, FindObjectByIDAndUnions) {
    TQMV_IDList empty;
    EXPECT_EQ(empty.FindObjectByID(3), nullptr);

    std::vector<std::unique_ptr<TQMV_ID>> objs;
    TQMV_IDList list;
    for (int32_t id : {7, -3, 7, 12, 0, 5}) {
        objs.push_back(std::make_unique<TQMV_ID>(nullptr, nullptr));
        objs.back()->ID = id;
        list.Add(objs.back().get());
    }
    for (int32_t id : {7, -3, 12, 0, 5}) {
        TQMV_ID* f = list.FindObjectByID(id);
        ASSERT_NE(f, nullptr) << id;
        EXPECT_EQ(f->ID, id);
    }
    EXPECT_EQ(list.FindObjectByID(6), nullptr);
    EXPECT_EQ(list.FindObjectByID(100), nullptr);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](auto* a, auto* b) { return a->ID < b->ID; }));
    // A list of invisible objects unites to the empty extent.
    const TExtent3D u = UnionOfBounds(list);
    EXPECT_FALSE(u.Valid);
    EXPECT_EQ(u.MinX, 1.7e308);
    EXPECT_EQ(u.MaxX, -1.7e308);
    EXPECT_EQ(u.MinZ, 1.7e308);
    EXPECT_EQ(u.MaxZ, -1.7e308);
}

TEST(ObjectBase, SplitIDListPieces) {
    struct Case {
        size_t ids;
        size_t maxLength;
    } cases[] = {{0, 60000}, {1, 60000}, {10, 5}, {20000, 60000}, {30000, 60000}, {100, 7}};
    for (const Case& c : cases) {
        std::string text;
        for (size_t i = 0; i < c.ids; ++i) text += (i ? "," : "") + std::to_string(100000 + i * 37);
        const auto pieces = SplitIDList(text, c.maxLength);
        std::string joined;
        for (const auto& p : pieces) {
            EXPECT_LE(p.size(), std::max<size_t>(c.maxLength, 6));
            EXPECT_NE(p.front(), ',');
            EXPECT_NE(p.back(), ',');
            joined += (joined.empty() ? "" : ",") + p;
        }
        EXPECT_EQ(joined, text) << c.ids;
        if (text.size() > c.maxLength) {
            EXPECT_GT(pieces.size(), 1u);
        }
    }
    // Ids separated by ", " split the same way.
    EXPECT_EQ(SplitIDList("1, 2, 3", 3), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(Coordinates, GeodeticExtentAndScreen) {
    // Reference geodetic values through GeographicLib.
    struct Case {
        double lat, lon, h;
    } cases[] = {{45, -10, 100}, {-33.5, 151.25, 20}, {0, 0, 0}, {89.9, 179.9, -30}};
    for (const Case& c : cases) {
        TQMV_Coord k(nullptr, nullptr);
        const Vec3 v = Ecef(c.lat, c.lon, c.h);
        k.X = v[0];
        k.Y = v[1];
        k.Z = v[2];
        k.Recalculate();
        EXPECT_TRUE(k.Extent.Valid);
        EXPECT_NEAR(k.Extent.MinY, c.lat, 1e-9);
        EXPECT_NEAR(k.Extent.MaxX, c.lon, 1e-9);
        EXPECT_NEAR(k.Extent.MinZ, c.h, 1e-4);
    }
    SetLongitudes0To360(true);
    TQMV_Coord k(nullptr, nullptr);
    const Vec3 v = Ecef(10, -10, 0);
    k.X = v[0], k.Y = v[1], k.Z = v[2];
    k.Recalculate();
    SetLongitudes0To360(false);
    EXPECT_NEAR(k.Extent.MinX, 350, 1e-9);

    // On screen means inside the client rectangle widened by 8 pixels.
    PlainMapWindow map(200, 2);
    struct S {
        double lat, lon;
        bool on;
    } screens[] = {{1, 1, true}, {2.08, 1, true}, {2.09, 1, false}, {1, -0.08, true}, {1, 2.09, false}};
    for (const S& s : screens) {
        TQMV_Point p(nullptr, nullptr);
        const Vec3 e = Ecef(s.lat, s.lon, 0);
        p.SetXYZ(e[0], e[1], e[2]);
        p.UpdateScreenPosition(map);
        EXPECT_EQ(p.Coord->OnScreen, s.on) << s.lat << " " << s.lon;
    }
}

TEST(Points, WithoutCoordinateAndRectangleEdges) {
    TQMV_Point bare(nullptr, nullptr);
    TExtent3D e;
    bare.GetBounds(e);
    EXPECT_FALSE(bare.GetVisible());
    EXPECT_FALSE(e.Valid);
    EXPECT_FALSE(bare.SelectInRect(nullptr, QRect(0, 0, 200, 200), false, false));

    PlainMapWindow map(200, 2);
    TQMV_Point p(nullptr, nullptr);
    const Vec3 v = Ecef(1.5, 0.5, 0);  // screen (50, 50)
    p.SetXYZ(v[0], v[1], v[2]);
    p.UpdateScreenPosition(map);
    ASSERT_NEAR(p.Coord->ScreenX, 50, 1e-3);
    ASSERT_NEAR(p.Coord->ScreenY, 50, 1e-3);
    struct Case {
        QRect r;
        bool selected;
    } cases[] = {
        {QRect(48, 48, 4, 4), true},
        {QRect(50, 50, 4, 4), true},   // left and top edges are inside
        {QRect(46, 46, 4, 4), false},  // right and bottom edges (x = 50) are outside
        {QRect(0, 0, 10, 10), false},
    };
    for (const Case& c : cases) {
        p.Selected = false;
        TQMV_IDList sel;
        p.SelectInRect(&sel, c.r, false, false);
        EXPECT_EQ(p.Selected, c.selected) << c.r.x();
        EXPECT_EQ(sel.Contains(&p), c.selected);
    }
    // Deselect mode clears a hit and takes it out of the list.
    TQMV_IDList sel;
    p.Selected = true;
    sel.Add(&p);
    EXPECT_TRUE(p.SelectInRect(&sel, QRect(48, 48, 4, 4), true, false));
    EXPECT_FALSE(p.Selected);
    EXPECT_FALSE(sel.Contains(&p));

    // Snapping: the nearer point wins with one best distance.
    TSnapResult snap;
    double best = 1e300;
    p.FindNearest(snap, best, 0.5001, 1.5, 100);
    EXPECT_TRUE(snap.Found);
    EXPECT_NEAR(best, 11.13, 0.05);  // 0.0001 deg of longitude at 1.5 deg latitude
    TSnapResult far;
    double best2 = 1e300;
    p.FindNearest(far, best2, 0.6, 1.5, 100);
    EXPECT_FALSE(far.Found);
}

TEST(Paths, ExtentsAndHitRules) {
    TQMV_Polyline none(nullptr, nullptr);
    none.Recalculate();
    EXPECT_FALSE(none.Extent.Valid);
    TQMV_Polyline one(nullptr, nullptr);
    AddLatLon(one, 1, 1);
    one.Recalculate();
    EXPECT_TRUE(one.Extent.Valid);
    QImage bmp(50, 50, QImage::Format_ARGB32);
    bmp.fill(0xFFFFFFFF);
    TXNV_LayerProps style;
    one.Style = &style;
    one.Draw(QRect(0, 0, 50, 50), bmp, false);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) ASSERT_EQ(bmp.pixel(x, y), 0xFFFFFFFFu);

    PlainMapWindow map(200, 2);
    TQMV_Polyline line(nullptr, nullptr);
    TQMV_Polygon poly(nullptr, nullptr);
    for (auto [lat, lon] : std::vector<std::pair<double, double>>{{1.8, 0.2}, {1.8, 1.8}, {0.2, 1.8}, {0.2, 0.2}}) {
        AddLatLon(line, lat, lon);
        AddLatLon(poly, lat, lon);
    }
    line.Recalculate();
    poly.Recalculate();
    line.UpdateScreenPosition(map);
    poly.UpdateScreenPosition(map);
    const QRect inside(97, 97, 6, 6);  // centre (100, 100), far from every edge
    EXPECT_TRUE(poly.SelectInRect(nullptr, inside, false, false));
    EXPECT_TRUE(poly.Selected);
    EXPECT_FALSE(line.SelectInRect(nullptr, inside, false, false));
    EXPECT_FALSE(line.Selected);
    // On an edge both are hit.
    const QRect onEdge(97, 17, 6, 6);
    EXPECT_TRUE(line.SelectInRect(nullptr, onEdge, false, false));
    EXPECT_TRUE(line.Selected);
    // Keep with an already selected polyline: false, and it stays selected.
    EXPECT_FALSE(line.SelectInRect(nullptr, QRect(0, 0, 3, 3), false, true));
    EXPECT_TRUE(line.Selected);
    // Invisible objects answer nothing.
    poly.SetVisible(false);
    EXPECT_FALSE(poly.SelectInRect(nullptr, inside, false, false));
}

TEST(Curves, ArcExtentAndScreenSamples) {
    // A quarter circle about 10 N 10 E from 10 N 11 E to 11 N 10 E, in the
    // plane of east and north: counter-clockwise it is the short way round;
    // clockwise it sweeps south and west too.
    struct Case {
        bool clockwise;
        double minLon, maxLon, minLat, maxLat;
        size_t samples;  // one a degree of the sweep
    } cases[] = {{false, 10, 11, 10, 11, 90}, {true, 9, 11, 9, 11, 270}};
    for (const auto& c : cases) {
        TQMV_Curve curve(nullptr, nullptr);
        curve.Clockwise = c.clockwise;
        AddLatLon(curve, 10, 11);  // start
        AddLatLon(curve, 10, 10);  // centre
        AddLatLon(curve, 11, 10);  // end
        curve.DefiningPoints = {{10, 11, 0}, {10, 10, 0}, {11, 10, 0}};
        curve.Recalculate();
        ASSERT_TRUE(curve.Extent.Valid);
        EXPECT_NEAR(curve.Extent.MinX, c.minLon, 1e-9);
        EXPECT_NEAR(curve.Extent.MaxX, c.maxLon, 1e-9);
        EXPECT_NEAR(curve.Extent.MinY, c.minLat, 1e-9);
        EXPECT_NEAR(curve.Extent.MaxY, c.maxLat, 1e-9);

        PlainMapWindow map(300, 30);
        curve.UpdateScreenPosition(map);
        ASSERT_EQ(curve.ArcPoints.size(), c.samples);
        const QPointF s = map.LatLonToScreen(10, 11), e = map.LatLonToScreen(11, 10);
        EXPECT_NEAR(curve.ArcPoints.front().x(), s.x(), 1e-3);
        EXPECT_NEAR(curve.ArcPoints.front().y(), s.y(), 1e-3);
        EXPECT_NEAR(curve.ArcPoints.back().x(), e.x(), 1e-3);
        EXPECT_NEAR(curve.ArcPoints.back().y(), e.y(), 1e-3);
        // Sample 45 lies 45 degrees on from the start, the clockwise one at -45.
        const double a = (c.clockwise ? -45 : 45) * M_PI / 180;
        const QPointF m = map.LatLonToScreen(10 + std::sin(a), 10 + std::cos(a));
        EXPECT_NEAR(curve.ArcPoints[45].x(), m.x(), 1e-3);
        EXPECT_NEAR(curve.ArcPoints[45].y(), m.y(), 1e-3);

        // Drawn in the line colour along the arc.
        TXNV_LayerProps style;
        style.LineColor = 0x0000FF;
        style.LineWidth = 3;
        curve.Style = &style;
        curve.Draw(map.ClientRect(), map.Bitmap(), false);
        const QPoint at = curve.ArcPoints[45].toPoint();
        EXPECT_EQ(map.Bitmap().pixel(at), 0xFFFF0000u);
    }
    // Ends whose angles fall (north to east) still run counter-clockwise the
    // long way round: 270 samples, sample 45 at 135 degrees.
    {
        TQMV_Curve back(nullptr, nullptr);
        AddLatLon(back, 11, 10);
        AddLatLon(back, 10, 10);
        AddLatLon(back, 10, 11);
        back.DefiningPoints = {{11, 10, 0}, {10, 10, 0}, {10, 11, 0}};
        back.Recalculate();
        EXPECT_NEAR(back.Extent.MinX, 9, 1e-9);
        EXPECT_NEAR(back.Extent.MinY, 9, 1e-9);
        PlainMapWindow map(300, 30);
        back.UpdateScreenPosition(map);
        ASSERT_EQ(back.ArcPoints.size(), 270u);
        const QPointF m = map.LatLonToScreen(10 + std::sin(135 * M_PI / 180), 10 + std::cos(135 * M_PI / 180));
        EXPECT_NEAR(back.ArcPoints[45].x(), m.x(), 1e-3);
        EXPECT_NEAR(back.ArcPoints[45].y(), m.y(), 1e-3);
    }
    // A centre on the start gives no extent and draws nothing.
    TQMV_Curve flat(nullptr, nullptr);
    AddLatLon(flat, 10, 10);
    AddLatLon(flat, 10, 10);
    AddLatLon(flat, 11, 10);
    flat.Recalculate();
    EXPECT_FALSE(flat.Extent.Valid);
}
