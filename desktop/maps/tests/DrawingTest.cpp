// Drawing primitives: clipping, hand-written pixel routines (exact), colour
// scales and a composed scene against a golden picture.
#include "maps/MapDrawing.h"

#include "MapsTestHelpers.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <QImage>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace qvx;

namespace {

uint32_t Px(const Bitmap32& b, int x, int y) { return reinterpret_cast<const uint32_t*>(b.constScanLine(y))[x]; }
int CountNot(const Bitmap32& b, uint32_t background) {
    int n = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) n += Px(b, x, y) != background;
    return n;
}

}  // namespace

TEST(Clipping, ClipSegmentToRectCases) {
    const QRect r(0, 0, 100, 100);  // Windows rectangle 0..100
    struct Case {
        double x1, y1, x2, y2;
        bool ok;
        double ex1, ey1, ex2, ey2;
    } cases[] = {
        {-50, -10, -5, -40, false, -2, -2, -2, -2},                                           // wholly outside: all four -2
        {150, 150, 300, 120, false, -2, -2, -2, -2}, {10, 20, 30, 40, true, 10, 20, 30, 40},  // both inside: unchanged
        {0, 0, 100, 100, true, 0, 0, 100, 100},                                               // on the edges counts as inside
        {-50, 50, 50, 50, true, 0, 50, 50, 50},                                               // horizontal crossing the left side
        {50, -20, 50, 120, true, 50, 0, 50, 100},                                             // vertical through both sides
        {-10, -10, 110, 110, true, 0, 0, 100, 100},                                           // diagonal through two corners
        {-3e9, 50, 50, 50, true, 0, 50, 50, 50},  // huge coordinates are clamped first
    };
    for (const Case& c : cases) {
        double x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        EXPECT_EQ(ClipSegmentToRect(x1, y1, x2, y2, r), c.ok) << c.x1 << "," << c.y1;
        EXPECT_NEAR(x1, c.ex1, 1e-9);
        EXPECT_NEAR(y1, c.ey1, 1e-9);
        EXPECT_NEAR(x2, c.ex2, 1e-9);
        EXPECT_NEAR(y2, c.ey2, 1e-9);
    }
}

TEST(Clipping, CohenSutherlandAndSegmentHits) {
    const QRectF r(0, 0, 100, 100);
    EXPECT_EQ(OutCode(50, 50, r), 0);
    EXPECT_EQ(OutCode(-1, 50, r), 1);
    EXPECT_EQ(OutCode(101, 50, r), 2);
    EXPECT_EQ(OutCode(50, -1, r), 4);
    EXPECT_EQ(OutCode(101, 101, r), 10);
    QPointF a(-50, 50), b(150, 50);
    ASSERT_TRUE(ClipSegment(a, b, r));
    EXPECT_EQ(a, QPointF(0, 50));
    EXPECT_EQ(b, QPointF(100, 50));
    QPointF c(-50, -50), d(-10, -60);
    EXPECT_FALSE(ClipSegment(c, d, r));
    EXPECT_TRUE(SegmentHitsRect({-10, 50}, {110, 50}, r));
    EXPECT_TRUE(SegmentHitsRect({-10, -10}, {110, 110}, r));
    EXPECT_FALSE(SegmentHitsRect({-10, 30}, {30, -10}, QRectF(20, 20, 10, 10)));  // the box meets, the line not
}

TEST(PixelRoutines, ThickLineAndArrowHeadLengths) {
    // A one-pixel line on whole pixels puts the full colour on exactly those pixels.
    Bitmap32 b = MakeBitmap32(20, 20, 0xFF000000);
    DrawThickLine32(b, TPen32{0x0000FF, 1}, false, 2, 5, 8, 5);
    for (int x = 2; x <= 8; ++x) EXPECT_EQ(Px(b, x, 5), 0xFFFF0000u) << x;
    EXPECT_EQ(CountNot(b, 0xFF000000), 7);
    // Inverted draws the complement.
    Bitmap32 inv = MakeBitmap32(20, 20, 0xFF000000);
    DrawThickLine32(inv, TPen32{0x0000FF, 1}, true, 2, 5, 8, 5);
    EXPECT_EQ(Px(inv, 5, 5), 0xFF00FFFFu);
    // Shorter than half a pixel: nothing.
    Bitmap32 none = MakeBitmap32(10, 10, 0xFF000000);
    DrawThickLine32(none, TPen32{0xFFFFFF, 3}, false, 5, 5, 5.3, 5.2);
    EXPECT_EQ(CountNot(none, 0xFF000000), 0);
    // Three pixels wide: rows 4, 5 and 6.
    Bitmap32 w3 = MakeBitmap32(20, 20, 0xFF000000);
    DrawThickLine32(w3, TPen32{0xFFFFFF, 3}, false, 2, 5, 8, 5);
    for (int y : {4, 5, 6}) EXPECT_EQ(Px(w3, 5, y), 0xFFFFFFFFu) << y;
    EXPECT_EQ(Px(w3, 5, 3), 0xFF000000u);
    EXPECT_EQ(Px(w3, 5, 7), 0xFF000000u);

    const QRect clip(0, 0, 40, 40);
    struct Case {
        double length;
        bool draws;
    } cases[] = {{9.9, false}, {10.0, true}, {25.0, true}};
    for (const Case& c : cases) {
        Bitmap32 a = MakeBitmap32(40, 40, 0xFF000000);
        DrawArrowHead(a, TPen32{0xFFFFFF, 1}, clip, false, QPointF(30, 20), QPointF(30 - c.length, 20));
        EXPECT_EQ(CountNot(a, 0xFF000000) > 0, c.draws) << c.length;
        if (c.draws) {
            // both strokes: pixels above and below the segment, ending 10 px back at +-2 px
            EXPECT_NE(Px(a, 20, 18), 0xFF000000u);
            EXPECT_NE(Px(a, 20, 22), 0xFF000000u);
            EXPECT_EQ(Px(a, 19, 20), 0xFF000000u);
        }
    }
}

TEST(PixelRoutines, WuLine) {
    Bitmap32 b = MakeBitmap32(20, 20, 0xFF000000);
    DrawLineAA(b, TPen32{0xFFFFFF, 1}, false, 2, 5, 12, 5);
    for (int x = 3; x <= 11; ++x) {
        EXPECT_EQ(Px(b, x, 5), 0xFFFFFFFFu) << x;
        EXPECT_EQ(Px(b, x, 4), 0xFF000000u) << x;
        EXPECT_EQ(Px(b, x, 6), 0xFF000000u) << x;
    }
    // Half a pixel off the grid: two rows share the weight equally (0x80 = round(0.5 * 255)).
    Bitmap32 h = MakeBitmap32(20, 20, 0xFF000000);
    DrawLineAA(h, TPen32{0xFFFFFF, 1}, false, 2, 5.5, 12, 5.5);
    EXPECT_EQ(Px(h, 6, 5), 0xFF808080u);
    EXPECT_EQ(Px(h, 6, 6), 0xFF808080u);
    // Inverted takes the complement of each pixel's own colour.
    Bitmap32 inv = MakeBitmap32(20, 20, 0xFF102030);
    DrawLineAA(inv, TPen32{0, 1}, true, 2, 5, 12, 5);
    EXPECT_EQ(Px(inv, 6, 5), 0xFFEFDFCFu);
}

TEST(PixelRoutines, PictureChannelOperations) {
    Bitmap32 src = MakeBitmap32(2, 1, 0);
    reinterpret_cast<uint32_t*>(src.scanLine(0))[0] = 0x80112233;  // A R G B
    reinterpret_cast<uint32_t*>(src.scanLine(0))[1] = 0xFF0000FF;
    EXPECT_EQ(Px(InvertPng(src), 0, 0), 0x80EEDDCCu);
    // Memory bytes B G R: mode 0 swaps G and R, 1 swaps B and G, 2 and 3 rotate.
    struct Case {
        int mode;
        uint32_t expect;
    } cases[] = {{0, 0x80221133}, {1, 0x80113322}, {2, 0x80331122}, {3, 0x80223311}, {7, 0x80112233}};
    for (const Case& c : cases) EXPECT_EQ(Px(SwapPngChannels(src, c.mode), 0, 0), c.expect) << c.mode;

    Bitmap32 dst = MakeBitmap32(3, 1, 0xFF000000);
    Bitmap32 png = MakeBitmap32(3, 1, 0);
    auto* p = reinterpret_cast<uint32_t*>(png.scanLine(0));
    p[0] = 0x00FFFFFF;  // skipped
    p[1] = 0xFFFF0000;  // copied
    p[2] = 0x80FFFFFF;  // halfway: 128/255 of 255 -> 128
    DrawPngAt(0, 0, png, dst);
    EXPECT_EQ(Px(dst, 0, 0), 0xFF000000u);
    EXPECT_EQ(Px(dst, 1, 0), 0xFFFF0000u);
    EXPECT_EQ(Px(dst, 2, 0), 0xFF808080u);
    // Clipped at the bitmap's edges, nothing written outside.
    DrawPngAt(-2, 0, png, dst);
    EXPECT_EQ(Px(dst, 0, 0), 0xFF808080u);
}

// A centred picture comes out pixel for pixel as the painter draws it, for
// opaque and see-through symbols, half-transparent ones, a background that
// is not opaque, and positions clipped at every edge or off the bitmap.
TEST(Pictures, CentredPictureMatchesThePainter) {
    QImage binary(7, 5, QImage::Format_ARGB32);
    binary.fill(0xFFD02020);
    binary.setPixel(0, 0, 0x00FFFFFF);
    binary.setPixel(3, 2, 0x00000000);
    QImage partial = binary.copy();
    partial.setPixel(6, 4, 0x80123456);
    QImage background(20, 16, QImage::Format_ARGB32);
    for (int y = 0; y < background.height(); ++y)
        for (int x = 0; x < background.width(); ++x) background.setPixel(x, y, 0xFF000000u | (x * 12u << 8) | (y * 15u));
    QImage seeThrough = background.copy();
    seeThrough.setPixel(10, 8, 0x40FFFFFF);
    seeThrough.setPixel(9, 7, 0x00000000);
    const struct {
        const char* what;
        const QImage* picture;
        const QImage* under;
    } cases[] = {{"binary", &binary, &background}, {"partial", &partial, &background}, {"see-through", &binary, &seeThrough}};
    const double at[][2] = {{10.3, 8.7}, {0, 0}, {19.9, 15.9}, {-3, 8}, {22, 8}, {10, -2}, {10, 17}, {-50, -50}, {1e6, 8}};
    for (const auto& c : cases)
        for (const auto& p : at) {
            QImage expected = c.under->copy(), got = c.under->copy();
            {
                QPainter painter(&expected);
                painter.drawImage(
                    QPoint(static_cast<int>(p[0]) - c.picture->width() / 2, static_cast<int>(p[1]) - c.picture->height() / 2),
                    *c.picture);
            }
            DrawPictureCentred(got, *c.picture, p[0], p[1]);
            EXPECT_EQ(got, expected) << c.what << " at " << p[0] << ", " << p[1];
        }
}

TEST(Shapes, EllipsePointCountsAndArcs) {
    struct Case {
        double a, b;
        size_t n;
    } cases[] = {{0.4, 0.3, 0}, {100, 100, 200}, {500, 500, 360}, {100, 30, 200}, {2.6, 1, 6}};
    for (const Case& c : cases) EXPECT_EQ(EllipsePoints(0.3, c.a, c.b, 50, 50).size(), c.n) << c.a;
    // Points lie on the rotated ellipse: first point at angle 0 is (a, 0) turned by the rotation.
    const auto pts = EllipsePoints(M_PI / 2, 10, 5, 0, 0);
    EXPECT_NEAR(pts[0].x(), 0, 1e-12);
    EXPECT_NEAR(pts[0].y(), 10, 1e-12);

    const QPointF c = CircleCentre({0, 10}, {10, 0}, {0, -10});
    EXPECT_NEAR(c.x(), 0, 1e-12);
    EXPECT_NEAR(c.y(), 0, 1e-12);
    const double step = 0.017453292519943295;
    // Half circle through (10, 0): 180 points from the end of the smaller angle.
    auto arc = ArcPoints(step, {0, 10}, {10, 0}, {0, -10});
    ASSERT_EQ(arc.size(), 180u);
    for (const QPointF& q : arc) EXPECT_NEAR(std::hypot(q.x(), q.y()), 10, 1e-9);
    // The arc passes through the middle point: the long way round when needed.
    auto longArc = ArcPoints(step, {10, 0}, {-10, 0.0001}, {0, 10});
    EXPECT_EQ(longArc.size(), 270u);
    bool passesLeft = false;
    for (const QPointF& q : longArc) passesLeft |= q.x() < -9.99;
    EXPECT_TRUE(passesLeft);
    EXPECT_TRUE(ArcPoints(step, {0, 0}, {1, 1}, {2, 2}).empty());  // collinear: no circle
}

TEST(Colours, RainbowDistinctAndRounding) {
    // Values from the scale's definition, (red, green, blue) stored as 0x00BBGGRR.
    struct Case {
        double x;
        uint32_t c;
    } cases[] = {{1.0, 0x0000FF}, {0.0, 0x800080},     {-0.1, 0},          {1.1, 0},
                 {0.5, 0x00FF00}, {1.0 / 6, 0xFF0000}, {4.5 / 6, 0x00BFFF}};
    for (const Case& c : cases) EXPECT_EQ(RainbowColor(c.x), c.c) << c.x;

    // Colour 0 is the first draw of the generator seeded with 24351.
    const uint32_t state = 24351u * 134775813u + 1u;
    EXPECT_EQ(GetDistinctColor(0), static_cast<uint32_t>((static_cast<uint64_t>(state) * 0xFFFFFFu) >> 32));
    for (int n : {1, 5, 12}) {
        const uint32_t c = GetDistinctColor(n);
        EXPECT_EQ(GetDistinctColor(n), c);
        EXPECT_LT(c, 0xFFFFFFu);
    }
    EXPECT_NE(GetDistinctColor(1), GetDistinctColor(2));
    struct R {
        double x, r;
    } rounds[] = {{2.5, 3}, {2.4999, 2}, {-2.5, -2}, {-2.7, -2}, {0.5, 1}};
    for (const R& r : rounds) EXPECT_EQ(RoundHalfUp(r.x), r.r) << r.x;
    EXPECT_EQ(SwapRedBlue(0x00112233), 0x00332211u);
}

TEST(Scene, GoldenPicture) {
    MapsTestApp();
    Bitmap32 bmp = MakeBitmap32(256, 256, 0xFFFFFFFF);
    const QRect clip(0, 0, 256, 256);
    TXNV_LayerProps style;
    style.LineVisible = true;
    style.LineColor = 0x0000C0;  // dark red
    style.LineWidth = 4;
    style.DrawArrow = true;
    DrawClippedStyledPath(clip, bmp, {{20, 230}, {90, 170}, {60, 120}, {120, 80}}, false, false, style);

    TXNV_LayerProps region;
    region.FillTransparent = false;
    region.FillColor = 0x40C040;
    region.RegionBorderStyle = 1;
    region.RegionBorderColor = 0x800000;
    region.RegionBorderWidth = 3;
    DrawPolygonWithHoles(bmp, {{140, 140}, {240, 140}, {240, 240}, {140, 240}, {170, 170}, {210, 170}, {210, 210}, {170, 210}},
                         {0, 4}, false, region);

    TXNV_LayerProps symbol;
    symbol.Symbol = MakeBitmap32(9, 9, 0xFF0000FF);
    DrawClippedStyledPath(clip, bmp, {{40, 40}, {200, 40}}, true, false, symbol);

    TXNV_LayerProps label;
    label.LabelOutline = true;
    label.HaloColor = 0x00FFFF;
    label.LabelColor = 0x000000;
    label.LabelFontSize = 14;
    DrawRotatedLabel(bmp, label, 128, 110, 30, "Station 12", false);

    const std::filesystem::path golden = std::filesystem::path(MZ_TESTDATA_DIR) / "maps" / "scene256.png";
    if (std::getenv("MZ_WRITE_GOLDEN")) {
        std::filesystem::create_directories(golden.parent_path());
        bmp.save(QString::fromStdString(golden.string()));
    }
    QImage ref(QString::fromStdString(golden.string()));
    ASSERT_FALSE(ref.isNull()) << golden;
    ref = ref.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(ref.size(), bmp.size());
    // Font rendering differs a little between machines: count clearly different pixels.
    int differ = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const uint32_t a = Px(bmp, x, y), b = Px(ref, x, y);
            for (int s : {0, 8, 16, 24})
                if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > 64) {
                    ++differ;
                    break;
                }
        }
    EXPECT_LT(differ, 256 * 256 / 100);
    // The hole stays unfilled, the ring is filled, the symbols are drawn.
    EXPECT_EQ(Px(bmp, 190, 190), 0xFFFFFFFFu);
    EXPECT_EQ(Px(bmp, 155, 225), Color32(0x40C040));
    EXPECT_EQ(Px(bmp, 40, 40), 0xFF0000FFu);
    EXPECT_EQ(Px(bmp, 200, 40), 0xFF0000FFu);
}

TEST(PixelRoutines, RotationSizesAlphaTintAndColourKey) {
    MapsTestApp();
    // Sizes from round(|cos|(w-1) + |sin|(h-1)) by round(|sin|(w-1) + |cos|(h-1)).
    struct R {
        int w, h;
        double deg;
        int ew, eh;
    } rotations[] = {{11, 5, 0, 10, 4}, {11, 5, 90, 4, 10}, {11, 5, 45, 10, 10}, {21, 1, 30, 17, 10}};
    for (const R& r : rotations) {
        const Bitmap32 out = RotateBitmap32(MakeBitmap32(r.w, r.h, 0xFF000000), r.deg);
        EXPECT_EQ(out.width(), r.ew) << r.deg;
        EXPECT_EQ(out.height(), r.eh) << r.deg;
    }
    Bitmap32 b = MakeBitmap32(2, 1, 0);
    auto* p = reinterpret_cast<uint32_t*>(b.scanLine(0));
    p[0] = 0x00123456;
    p[1] = 0x40ABCDEF;
    EXPECT_EQ(Px(Bitmap32ToPng(b, true), 0, 0), 0xFF123456u);
    EXPECT_EQ(Px(Bitmap32ToPng(b, true), 1, 0), 0xBFABCDEFu);
    EXPECT_EQ(Px(Bitmap32ToPng(b, false), 1, 0), 0x40ABCDEFu);
    EXPECT_EQ(Px(Bitmap32ToPngOpaque(b, false), 0, 0), 0xFF123456u);

    // Tint the upper half: transparent pixels take the colour, alpha round((min(255, 2a) + ca) / 2).
    Bitmap32 t = MakeBitmap32(1, 4, 0x10000000);
    reinterpret_cast<uint32_t*>(t.scanLine(1))[0] = 0xC8112233;  // alpha 200: keeps its colour
    const QImage tinted = TintPng(t, 0xFFFF0000, true, false, 0.5);
    EXPECT_EQ(Px(tinted, 0, 0), 0x90FF0000u);  // (32 + 255) / 2 = 143.5 -> 144
    EXPECT_EQ(Px(tinted, 0, 1), 0xFF112233u);  // (255 + 255) / 2
    EXPECT_EQ(Px(tinted, 0, 2), 0x90000000u);  // outside the tinted rows: source colour

    // Colour key: a corner with 3 other neighbours gets 75, an inner key pixel among key pixels 0.
    QImage k = MakeBitmap32(3, 3, 0xFF00FF00);
    reinterpret_cast<uint32_t*>(k.scanLine(0))[0] = 0xFFFFFFFF;
    SoftenColourKey(k, 0xFFFFFFFF);
    EXPECT_EQ(Px(k, 0, 0) >> 24, 75u);
    EXPECT_EQ(Px(k, 1, 1), 0xFF00FF00u);

    EXPECT_TRUE(CreateGraphicForFile("/nonexistent/x.jpe").isNull());
    std::string error;
    EXPECT_TRUE(CreateGraphicForFile("/nonexistent/x.PNG", &error).isNull());
    EXPECT_FALSE(error.empty());
}

TEST(Arcs, ArcHitPointCounts) {
    // n = round((round(r - c^2 / 2r) + 1) / 10), worked by hand for each case.
    struct Case {
        QPointF start, centre, end;
        size_t n;
    } cases[] = {
        {{1000, 0}, {0, 0}, {995.0020831, 99.8750260}, 100},  // r 1000, chord 100: (995 + 1) / 10
        {{100, 0}, {0, 0}, {0, 100}, 0},                      // quarter: r - c^2/2r = 0
        {{0, 50}, {50, 50}, {100, 50}, 0},                    // half circle: negative
        {{5, 5}, {5, 5}, {9, 9}, 0},                          // radius 0
    };
    for (const auto& c : cases) {
        const auto pts = ArcHitPoints(true, c.start, c.centre, c.end);
        ASSERT_EQ(pts.size(), c.n) << c.start.x();
        if (pts.empty()) continue;
        EXPECT_EQ(pts.front(), c.start);
        EXPECT_EQ(pts.back(), c.end);
        for (size_t k = 1; k + 1 < pts.size(); ++k) {
            // On the circle, between the two ends, below the centre (clockwise on screen).
            EXPECT_NEAR(std::hypot(pts[k].x() - c.centre.x(), pts[k].y() - c.centre.y()), 1000, 1e-6) << k;
            EXPECT_LT(pts[k].x(), c.start.x());
            EXPECT_GT(pts[k].x(), c.end.x());
            EXPECT_GT(pts[k].y(), 0);
        }
    }
    // Counter-clockwise takes the root above the centre.
    const auto up = ArcHitPoints(false, {1000, 0}, {0, 0}, {995.0020831, -99.8750260});
    ASSERT_EQ(up.size(), 100u);
    EXPECT_LT(up[50].y(), 0);
}

TEST(Texts, AlphaTextBlendsItsCoverage) {
    MapsTestApp();
    QFont font("DejaVu Sans");
    font.setPixelSize(24);
    font.setBold(true);
    for (uint32_t alpha : {0xFFu, 0x80u}) {
        Bitmap32 bmp = MakeBitmap32(60, 40, 0xFFFFFFFF);
        DrawTextAlpha32(bmp, 3, 4, alpha << 24 | 0xFF0000, "M", font);
        int minGreen = 255, changed = 0;
        for (int y = 0; y < bmp.height(); ++y)
            for (int x = 0; x < bmp.width(); ++x) {
                const uint32_t p = Px(bmp, x, y);
                if (p == 0xFFFFFFFF) continue;
                ++changed;
                // White moving towards red: red stays 255, green and blue fall together.
                EXPECT_EQ((p >> 16) & 0xFF, 0xFFu);
                EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF);
                EXPECT_GE(x, 3);
                EXPECT_GE(y, 4);
                minGreen = std::min(minGreen, static_cast<int>((p >> 8) & 0xFF));
            }
        EXPECT_GT(changed, 50);
        // Full coverage gives the colour itself, or the half-way blend at
        // master alpha 0x80: 255 + (0 - 255) * 128 / 255 = 127.
        EXPECT_EQ(minGreen, alpha == 0xFF ? 0 : 127);
    }
    Bitmap32 empty;
    DrawTextAlpha32(empty, 0, 0, 0xFF000000, "x", font);  // nothing to draw on
}

TEST(Shapes, MultiPathPartsAndClippedPolyline) {
    TXNV_LayerProps style;
    style.FillTransparent = false;
    style.FillColor = 0x00FF00;  // green
    style.LineColor = 0x0000FF;  // red
    style.LineWidth = 3;
    Bitmap32 bmp = MakeBitmap32(100, 100, 0xFFFFFFFF);
    // Two separate squares in one array: both filled, each outlined.
    const std::vector<QPointF> pts{{10, 10}, {40, 10}, {40, 40}, {10, 40}, {60, 60}, {90, 60}, {90, 90}, {60, 90}};
    DrawMultiPath(bmp, pts, {0, 4}, false, true, style);
    EXPECT_EQ(Px(bmp, 25, 25), 0xFF00FF00u);
    EXPECT_EQ(Px(bmp, 75, 75), 0xFF00FF00u);
    EXPECT_EQ(Px(bmp, 50, 50), 0xFFFFFFFFu);  // between the parts
    EXPECT_EQ(Px(bmp, 25, 10), 0xFFFF0000u);  // on an outline, 3 pixels wide
    EXPECT_EQ(Px(bmp, 60, 75), 0xFFFF0000u);
    // An open polyline far outside on both sides is clipped to the window.
    Bitmap32 line = MakeBitmap32(100, 100, 0xFFFFFFFF);
    DrawClippedPolyline({0, 0, 100, 100}, line, {{-1e7, 50}, {1e7, 50}}, false, false, style);
    for (int x : {0, 50, 99}) EXPECT_EQ(Px(line, x, 50), 0xFFFF0000u) << x;
    EXPECT_EQ(Px(line, 50, 40), 0xFFFFFFFFu);
}

TEST(Pictures, FilesAndStreamsByExtension) {
    MapsTestApp();
    const auto dir = std::filesystem::temp_directory_path() / ("maps_pictures_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    QImage pic(7, 5, QImage::Format_ARGB32);
    pic.fill(0x80336699);
    const std::string png = (dir / "a.png").string();
    {
        std::ofstream old(png);
        old << "an older file";
    }
    ASSERT_TRUE(SaveGraphicToFile(pic, png));
    const QImage back = CreateGraphicForFile(png);
    ASSERT_EQ(back.size(), pic.size());
    EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32).pixel(3, 2), pic.pixel(3, 2));
    // Another extension writes nothing and reads nothing.
    EXPECT_FALSE(SaveGraphicToFile(pic, (dir / "a.jpe").string()));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.jpe"));
    EXPECT_TRUE(CreateGraphicForFile((dir / "a.jpe").string()).isNull());
    // BMP keeps no alpha: the picture lands on white.
    ASSERT_TRUE(SaveGraphicToFile(pic, (dir / "b.BMP").string()));
    EXPECT_EQ(CreateGraphicForFile((dir / "b.BMP").string()).size(), pic.size());

    std::ifstream in(png, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    EXPECT_EQ(CreateGraphicForStream("x.PNG", data).size(), pic.size());
    EXPECT_TRUE(CreateGraphicForStream("x.txt", data).isNull());
    std::string error;
    EXPECT_TRUE(CreateGraphicForStream("x.gif", QByteArray("not a gif"), &error).isNull());
    EXPECT_FALSE(error.empty());

    // The chart is saved where the chooser says; cancelling saves nothing.
    std::string filter;
    EXPECT_TRUE(SaveChartImage([&] { return pic; },
                               [&](const std::string& f, const std::string& ext) {
                                   filter = f;
                                   EXPECT_EQ(ext, ".bmp");
                                   return (dir / "chart.png").string();
                               }));
    EXPECT_NE(filter.find("PNG images (*.png)|*.png"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir / "chart.png"));
    EXPECT_FALSE(SaveChartImage([&] { return pic; }, [](const std::string&, const std::string&) { return std::string(); }));
    std::filesystem::remove_all(dir);
}

TEST(Texts, OutlinedCanvasAndSymbolTexts) {
    MapsTestApp();
    const auto countOf = [](const QImage& img, auto pred) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += pred(img.pixel(x, y));
        return n;
    };
    QImage img(80, 40, QImage::Format_ARGB32);
    img.fill(0xFFFFFFFFu);
    {
        QPainter p(&img);
        QFont f("DejaVu Sans");
        f.setPixelSize(20);
        p.setFont(f);
        p.setPen(Qt::black);
        DrawTextOutlined(p, "Hg", 10, 0x00FFFF /* yellow */, true, true, 5);
    }
    EXPECT_GT(countOf(img, [](QRgb c) { return c == 0xFFFFFF00u; }), 10);  // halo
    EXPECT_GT(countOf(img, [](QRgb c) { return c == 0xFF000000u; }), 10);  // text

    // An opaque label box in the halo colour starts at (x, y).
    TXNV_LayerProps s;
    s.LabelFontName = "DejaVu Sans";
    s.LabelFontSize = 12;
    s.TextFontOpaque = true;
    s.HaloColor = 0x00FF00;
    QImage label(120, 40, QImage::Format_ARGB32);
    label.fill(0xFFFFFFFFu);
    {
        QPainter p(&label);
        DrawLabelTextCanvas(p, "abc", 10, 10, false, s);
    }
    EXPECT_EQ(label.pixel(10, 10), 0xFF00FF00u);
    EXPECT_EQ(label.pixel(9, 10), 0xFFFFFFFFu);

    // The enlarged halo reaches further left and up than the text.
    TXNV_LayerProps sym;
    sym.SymbolFontName = "DejaVu Sans";
    sym.SymbolFontSize = 14;
    sym.Halo = true;
    sym.HaloColor = 0x00FFFF;
    sym.SymbolColor = 0;
    Bitmap32 plain = MakeBitmap32(80, 60, 0xFFFFFFFF), big = MakeBitmap32(80, 60, 0xFFFFFFFF);
    DrawSymbolText(plain, "X", 30, 20, false, sym);
    DrawSymbolTextEnlargedHalo(big, "X", 30, 6, 20, false, sym);
    const auto topmost = [](const Bitmap32& b) {
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x)
                if (Px(b, x, y) != 0xFFFFFFFF) return y;
        return b.height();
    };
    EXPECT_LT(topmost(big), topmost(plain));
    EXPECT_GT(CountNot(big, 0xFFFFFFFF), CountNot(plain, 0xFFFFFFFF));
}
