/*
 * Exercises a georeferenced raster layer from its control points outwards: each pairs an image
 * column and row with a latitude and longitude, and from them come a screen fit, a map-plane fit
 * and a tile rendering. Most tests build a small one-colour layer, add two points, then compare
 * converted coordinates or sampled pixels with values worked out by hand. Argument order matters
 * throughout, since points take column before row and latitude before longitude. Tests that
 * convert between image and screen call FitScreen first, while those that draw pass the view
 * straight to the drawing call.
 */
#include "gisformats/TabFileManager.h"

#include "RasterSurface.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

namespace qvx {
namespace {

// A 100 x 50 picture of one colour.
std::unique_ptr<TQVX_TabFileManager> Layer(QRgb colour = qRgb(200, 30, 30)) {
    auto l = std::make_unique<TQVX_TabFileManager>();
    l->Image = QImage(100, 50, QImage::Format_ARGB32_Premultiplied);
    l->Image.fill(colour);
    // The size is held apart from the QImage, so both are set and must agree for the control
    // points to match the pixels.
    l->ImageWidth = 100;
    l->ImageHeight = 50;
    return l;
}

TEST(RasterLayer, TwoPointsFitExactlyAndOneGivesNoFit) {
    // The view has 1000 pixels per degree both ways, so 50.15 N 10.1 E falls at (100, 50) and
    // 50.05 N 10.3 E at (300, 150), which is two screen pixels per image pixel.
    test::LinearSurface view(400, 200, 10.0, 50.0, 10.4, 50.2);
    auto l = Layer();
    l->AddControlPoint(0, 0, 0, 50.15, 10.1);
    l->FitScreen(view);
    EXPECT_EQ(l->ScreenFit.k, 0.0);  // one point: nothing solved, nothing drawn
    EXPECT_EQ(l->ImageToScreen(10, 10), QPointF(0, 0));
    l->AddControlPoint(1, 100, 50, 50.05, 10.3);
    // The fit is solved again here because the earlier call saw only one point.
    l->FitScreen(view);
    ASSERT_NE(l->ScreenFit.k, 0.0);
    const QPointF a = l->ImageToScreen(0, 0), b = l->ImageToScreen(100, 50);
    EXPECT_NEAR(a.x(), 100, 1e-6);
    EXPECT_NEAR(a.y(), 50, 1e-6);
    EXPECT_NEAR(b.x(), 300, 1e-6);
    EXPECT_NEAR(b.y(), 150, 1e-6);
    double row = 0, column = 0;
    // The outputs come back row first, the reverse of the column and row order ImageToScreen
    // takes.
    l->ScreenToImage(200, 100, row, column);
    EXPECT_NEAR(column, 50, 1e-6);
    EXPECT_NEAR(row, 25, 1e-6);
}

TEST(RasterLayer, OpacityAndCulling) {
    struct Case {
        const char* what;
        uint8_t opacity;
        double west, south, east, north;  // the view
        bool drawn;
    } cases[] = {
        {"opaque, in view", 255, 10.0, 50.0, 10.4, 50.2, true},
        {"opacity 0 hides the picture", 0, 10.0, 50.0, 10.4, 50.2, false},
        {"view beside the picture", 255, 11.0, 50.0, 11.4, 50.2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::LinearSurface view(400, 200, c.west, c.south, c.east, c.north);
        auto l = Layer();
        l->Opacity = c.opacity;
        l->AddControlPoint(0, 0, 0, 50.15, 10.1);
        l->AddControlPoint(1, 100, 50, 50.05, 10.3);
        l->Draw(view, view.ClientRect(), view.Bitmap(), false);
        const QRgb centre = view.Bitmap().pixel(200, 100);
        // Both tests are needed: the untouched background has alpha 0 and red 255, so neither an
        // undrawn pixel nor a half-blended one passes.
        EXPECT_EQ(qAlpha(centre) == 255 && qRed(centre) == 200, c.drawn);
    }
}

TEST(RasterLayer, RotatedPictureDrawsWhenOnlyAnotherCornerMeetsTheView) {
    // Control points place the picture rotated by 90 degrees: its top-left
    // and bottom-right corners lie left of the view, its top-right inside.
    test::LinearSurface view(100, 100, 0.0, 0.0, 1.0, 1.0);
    auto l = Layer();
    // Pixel (0,0) at screen (-20, 40); the picture's x axis points up the screen.
    const auto geo = [&](double x, double y) { return view.ScreenToLatLon(x, y); };
    // ScreenToLatLon returns latitude in x() and longitude in y(), so p0.x() goes in as the
    // latitude. The step (50, -100) for image step (100, 50) means scale 1 with columns running up
    // and rows running right; column 0, row 50 lands at (30, 90), inside the view.
    const QPointF p0 = geo(-20, 90), p1 = geo(-20 + 50, 90 - 100);
    l->AddControlPoint(0, 0, 0, p0.x(), p0.y());
    l->AddControlPoint(1, 100, 50, p1.x(), p1.y());
    l->Draw(view, view.ClientRect(), view.Bitmap(), false);
    // The picture covers x in [-20, 30], y in [-10, 90]: pixel (10, 50) shows it.
    EXPECT_EQ(qAlpha(view.Bitmap().pixel(10, 50)), 255);
}

TEST(RasterLayer, ZeroSizedViewDrawsNothing) {
    test::LinearSurface view(0, 0, 10.0, 50.0, 10.4, 50.2);
    auto l = Layer();
    l->AddControlPoint(0, 0, 0, 50.15, 10.1);
    l->AddControlPoint(1, 100, 50, 50.05, 10.3);
    // A separate target is used because a 0 by 0 surface has a null bitmap with no pixel to check.
    QImage target(10, 10, QImage::Format_ARGB32);
    target.fill(0u);
    l->DrawRaster(view, target, false);
    EXPECT_EQ(target.pixel(5, 5), 0u);
}

TEST(RasterLayer, MapFitAndBoundsCountRowsAlike) {
    // Corners placed by a north-up similarity of 100 m a pixel in the
    // stereographic plane about their centre.
    TQVX_MapCoordSys plane;
    plane.SetOrigin(50.1, 10.2);
    auto l = Layer();
    const double cx = 50000, cy = 0;  // the plane's false easting and the origin
    int n = 0;
    // Only the first element names std::pair; the list's type is deduced from it. The order is top
    // left, top right, bottom right, bottom left, which the indices 2 and 0 in the bounds checks
    // rely on.
    for (auto [c, r] : {std::pair{0, 0}, {100, 0}, {100, 50}, {0, 50}}) {
        double lat = 0, lon = 0;
        plane.FromMap(cy + (25 - r) * 100.0, cx + (c - 50) * 100.0, lat, lon);
        l->AddControlPoint(n++, c, r, lat, lon);
    }
    const TBounds b = l->GetBounds();
    ASSERT_TRUE(b.Valid);
    // Each control point comes back through the map fit where it was put.
    for (const auto* p : l->ControlPoints) {
        double lat = 0, lon = 0;
        l->ImageToGeo(p->Column, p->Row, lat, lon);
        EXPECT_NEAR(lat, p->Latitude, 1e-7) << p->ID;
        EXPECT_NEAR(lon, p->Longitude, 1e-7) << p->ID;
    }
    EXPECT_NEAR(b.MinLat, l->ControlPoints[2]->Latitude, 1e-7);
    EXPECT_NEAR(b.MaxLat, l->ControlPoints[0]->Latitude, 1e-7);
    // A pixel is 100 m of the plane.
    const QPointF a = l->ImageToMapPlane(0, 0), z = l->ImageToMapPlane(100, 0);
    // 100 columns at 100 m each give 10000 m.
    EXPECT_NEAR(std::hypot(z.x() - a.x(), z.y() - a.y()), 10000, 1e-3);
}

TEST(RasterLayer, TilesStartOnATileAndHaveWholeTileSizes) {
    for (int zoom : {10, 14, 17}) {
        SCOPED_TRACE(zoom);
        auto l = Layer();
        l->AddControlPoint(0, 0, 0, 55.76, 37.60);
        l->AddControlPoint(1, 100, 50, 55.75, 37.62);
        const auto r = l->RenderForTiles(zoom);
        ASSERT_TRUE(r.Valid);
        ASSERT_TRUE(r.Bitmap);
        EXPECT_EQ(r.Bitmap->width() % 128, 0);
        EXPECT_EQ(r.Bitmap->height() % 128, 0);
        EXPECT_EQ(std::fmod(r.Left, 128.0), 0.0);
        EXPECT_EQ(std::fmod(r.Top, 128.0), 0.0);
        EXPECT_EQ(r.Bitmap->width(), r.Right - r.Left);
        // The picture lands where its first control point lies on the grid.
        const QPointF p = LatLonToTilePixel(zoom, 55.76, 37.60);
        // One pixel inwards from the corner avoids sampling the picture's very edge. The step must
        // stay small: at zoom 10 the two control points are only about 7 by 6 pixels apart.
        const QRgb at = r.Bitmap->pixel(static_cast<int>(p.x() - r.Left) + 1, static_cast<int>(p.y() - r.Top) + 1);
        EXPECT_EQ(qRed(at), 200);
    }
    // The Web-Mercator grid: zoom 0 is one tile of 128 pixels; (0, 0) at its centre.
    EXPECT_NEAR(LatLonToTilePixel(0, 0, 0).x(), 64, 1e-9);
    EXPECT_NEAR(LatLonToTilePixel(0, 0, 0).y(), 64, 1e-9);
    EXPECT_NEAR(LatLonToTilePixel(1, 85.0511287798, 180).y(), 0, 1e-6);
}

TEST(RasterLayer, PickedColourUsesTheMirroredPixelLeftOfThePicture) {
    test::LinearSurface view(400, 200, 10.0, 50.0, 10.4, 50.2);
    auto l = Layer();
    l->Image.setPixel(3, 2, qRgb(1, 2, 3));
    l->AddControlPoint(0, 0, 0, 50.15, 10.1);
    l->AddControlPoint(1, 100, 50, 50.05, 10.3);
    l->FitScreen(view);
    // Column -3, row -2 is at screen (94, 46), just off the top-left corner at (100, 50), and
    // mirrors to the marked pixel (3, 2).
    const QPointF left = l->ImageToScreen(-3, -2);
    l->PickTransparentColor(left.x(), left.y());
    // Red sits in the low byte here, unlike in a QRgb: 1 + 512 + 196608 = 197121.
    EXPECT_EQ(l->TransparentColor, 1 | (2 << 8) | (3 << 16));
    // Column 300 is far beyond the 100 columns, so the pick must leave the -1 set below unchanged.
    const QPointF outside = l->ImageToScreen(300, 10);
    l->TransparentColor = -1;
    l->PickTransparentColor(outside.x(), outside.y());
    EXPECT_EQ(l->TransparentColor, -1);
}

TEST(RasterLayer, WorldPixelsRoundTrip) {
    auto l = Layer();
    // The QImage stays 100 by 50; the expected centre follows from these fields alone, 2000 * 0.5
    // / 2 = 500 and 1000 * 0.5 / 2 = 250.
    l->ImageWidth = 2000, l->ImageHeight = 1000, l->WorldZoom = 0.5;
    for (auto [lon, lat] : {std::pair{0.0, 0.0}, {37.6, 55.75}, {-120.0, -33.0}, {179.0, 80.0}}) {
        double x = 0, y = 0, lon2 = 0, lat2 = 0;
        l->GeoToWorldPixel(lon, lat, x, y);
        l->WorldPixelToGeo(x, y, lon2, lat2);
        EXPECT_NEAR(lon2, lon, 1e-9);
        EXPECT_NEAR(lat2, lat, 1e-9);
    }
    double x = 0, y = 0;
    l->GeoToWorldPixel(0, 0, x, y);
    EXPECT_NEAR(x, 500, 1e-9);
    EXPECT_NEAR(y, 250, 1e-9);
}

TEST(RasterLayer, ProvisionalPointsFitButAreNotCountedOrDrawn) {
    auto l = Layer();
    // Negative IDs mark provisional points. Just one point here has an ID of 0 or more, too few
    // for a fit by itself, so a nonzero k shows that the provisional ones take part.
    l->AddControlPoint(-1, 0, 0, 50.15, 10.1);
    l->AddControlPoint(-2, 100, 50, 50.05, 10.3);
    l->AddControlPoint(0, 50, 25, 50.1, 10.2);
    EXPECT_EQ(l->RealPointCount(), 1);
    test::LinearSurface view(400, 200, 10.0, 50.0, 10.4, 50.2);
    l->FitScreen(view);
    EXPECT_NE(l->ScreenFit.k, 0.0);
    l->RemoveProvisionalPoints();
    ASSERT_EQ(l->ControlPoints.size(), 1u);
    EXPECT_EQ(l->ControlPoints[0]->ID, 0);
}

}  // namespace
}  // namespace qvx
