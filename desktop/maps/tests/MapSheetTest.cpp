// The arithmetic of the map on paper: the usual scales, the scale and
// centre that fit places with their symbols and names on a face, the
// pages of a print and which of them hold something, the sheet's parts
// (nothing of the title block over the face) and the picture resampled
// into a grid.
#include "MapsTestHelpers.h"

#include "maps/MapSheet.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace qvx {
namespace {

TEST(MapSheetScales, UsualScalesRoundUp) {
    const struct {
        double in, out;
    } cases[] = {{1, 1},       {7, 10},      {10, 10},       {10 * (1 + 1e-12), 10}, {11, 20},        {2001, 2500},
                 {2500, 2500}, {2600, 5000}, {12345, 20000}, {20001, 25000},         {99999, 100000}, {1000001, 2000000}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(RoundScaleUp(c.in), c.out) << c.in;
}

TEST(MapSheetFit, LargestUsualScaleThatHoldsThePlacesAndTheirNames) {
    // Two points 1000 m apart east-west on a face 100 x 100 mm.
    TSheetContent bare;
    bare.Items = {{0, 0, 0, 0, 0, 0, 0, 0}, {1000, 1000, 0, 0, 0, 0, 0, 0}};
    auto fit = FitContent(bare, 100, 100);
    ASSERT_TRUE(fit);
    // 1000 m on 100 mm is exactly 1:10000.
    EXPECT_DOUBLE_EQ(fit->Scale, 10000);
    EXPECT_NEAR(fit->CentreX, 500, 1e-9);
    EXPECT_NEAR(fit->CentreY, 0, 1e-9);

    // A name of 20 mm right of the east point: 1000 m must fit in 80 mm
    // (1:12500), so 1:20000, and the face centres on the points and the
    // name together: 1000 m are 50 mm, the name 20 mm, centre 35 mm from
    // the west point, 700 m.
    TSheetContent named = bare;
    named.Items[1].RightMm = 20;
    fit = FitContent(named, 100, 100);
    ASSERT_TRUE(fit);
    EXPECT_DOUBLE_EQ(fit->Scale, 20000);
    EXPECT_NEAR(fit->CentreX, 700, 1e-6);
    // At that scale every place and name is on the face.
    const TMapExtent face = FaceExtent(fit->CentreX, fit->CentreY, 100, 100, fit->Scale);
    const TMapExtent box = ContentExtent(named, fit->Scale);
    EXPECT_GE(box.West, face.West - 1e-9);
    EXPECT_LE(box.East, face.East + 1e-9);

    // The taller axis decides: 3000 m north-south on a 100 x 60 mm face: 1:50000.
    TSheetContent tall;
    tall.Items = {{0, 0, 0, 0, 0, 0, 0, 0}, {10, 10, 3000, 3000, 0, 0, 0, 0}};
    fit = FitContent(tall, 100, 60);
    ASSERT_TRUE(fit);
    EXPECT_DOUBLE_EQ(fit->Scale, 50000);

    // A lone point has no extent: the fit's own scale. A name wider than
    // the face fits at no scale; nothing to fit is no fit.
    TSheetContent lone;
    lone.Items = {{5, 5, 7, 7, 3, 3, 3, 3}};
    fit = FitContent(lone, 100, 100);
    ASSERT_TRUE(fit);
    EXPECT_DOUBLE_EQ(fit->Scale, kSinglePointScale);
    EXPECT_NEAR(fit->CentreX, 5, 1e-9);
    TSheetContent wide = bare;
    wide.Items[0].LeftMm = 150;
    EXPECT_FALSE(FitContent(wide, 100, 100));
    EXPECT_FALSE(FitContent(TSheetContent{}, 100, 100));
    // Lines count with their ends.
    TSheetContent line;
    line.Lines = {{0, 0, 2000, 0}};
    fit = FitContent(line, 100, 100);
    ASSERT_TRUE(fit);
    EXPECT_DOUBLE_EQ(fit->Scale, 20000);
}

TEST(MapSheetPrint, BlockCentredOnTheContentAndOnlyPagesThatHoldSomething) {
    // A diagonal line from (0, 0) to (3000, 3000) with a place at each end,
    // pages of 100 x 100 mm at 1:10000 (1000 m): a block of 3 x 3 pages.
    TSheetContent c;
    c.Items = {{0, 0, 0, 0, 2, 2, 2, 2}, {3000, 3000, 3000, 3000, 2, 2, 2, 2}};
    c.Lines = {{0, 0, 3000, 3000}};
    const auto block = PrintBlockFor(c, 10000, 100, 100);
    ASSERT_TRUE(block);
    // 3000 m and 2 x 2 mm at 1:10000 (40 m) need four pages each way.
    EXPECT_EQ(block->Columns, 4);
    EXPECT_EQ(block->Rows, 4);
    EXPECT_NEAR(block->West + block->Columns * block->PageWidth / 2, 1500, 1e-6);
    EXPECT_NEAR(block->North - block->Rows * block->PageHeight / 2, 1500, 1e-6);
    // The diagonal crosses the pages on the diagonal only (it runs through
    // the corner shared by the two middle ones), the others are empty.
    int held = 0;
    for (int r = 0; r < block->Rows; ++r)
        for (int col = 0; col < block->Columns; ++col) {
            const bool holds = PageHoldsContent(c, block->Page(col, r), block->Scale);
            held += holds;
            if (col + r == block->Columns - 1) EXPECT_TRUE(holds) << col << " " << r;
            if (std::abs(col + r - (block->Columns - 1)) > 1) EXPECT_FALSE(holds) << col << " " << r;
        }
    EXPECT_LT(held, block->Columns * block->Rows);
    // A page that a name reaches into holds something.
    TSheetContent name;
    name.Items = {{0, 0, 0, 0, 0, 30, 0, 0}};
    EXPECT_TRUE(PageHoldsContent(name, {true, false, 200, 1000, -500, 500}, 10000));
    EXPECT_FALSE(PageHoldsContent(name, {true, false, 400, 1000, -500, 500}, 10000));
    EXPECT_FALSE(PrintBlockFor(TSheetContent{}, 10000, 100, 100));
}

TEST(MapSheetLayout, FaceAndTitleBlockShareNothing) {
    MapsTestApp();
    const TMapSheetLayout a4 = MapSheetLayout(297, 210);
    ASSERT_TRUE(a4.Valid);
    EXPECT_DOUBLE_EQ(a4.Face.width(), 297 - 2 * kMapSheetMarginMm);
    EXPECT_DOUBLE_EQ(a4.Face.height(), 210 - 2 * kMapSheetMarginMm - kMapTitleBlockMm);
    EXPECT_DOUBLE_EQ(a4.TitleBlock.top(), a4.Face.bottom());
    EXPECT_FALSE(MapSheetLayout(40, 40).Valid);
    const TMapSheetLayout small = MapSheetLayoutAroundFace(50, 40);
    ASSERT_TRUE(small.Valid);
    EXPECT_DOUBLE_EQ(small.PaperWidthMm, kMapTitleBlockMinWidthMm + 2 * kMapSheetMarginMm);
    EXPECT_DOUBLE_EQ(small.Face.width(), 50);
    EXPECT_NEAR(small.Face.center().x(), small.PaperWidthMm / 2, 1e-9);

    // A face all red: on the composed sheet every pixel of the face but its
    // frame is still red, whatever the title block holds.
    TMapSheet s;
    s.Layout = a4;
    s.Dpi = 50;
    s.ScaleDenominator = 25000;
    s.MetresPerPixel = 25000 * 0.0254 / 50;
    s.Title = "A long title of the survey that does not fit the title block at all, however wide it is";
    s.Subtitle = "2026-01-01";
    s.Systems = {"Map projection: oblique stereographic, WGS 84, origin 36.10000\u00B0 N 140.08000\u00B0 E",
                 "Project coordinate system: JGD2011 / Japan Plane Rectangular CS IX"};
    for (int i = 0; i < 12; ++i) s.Legend.push_back({"Layer " + std::to_string(i), {}, 0x0000FF, 2});
    const TMapSheetSize face = PaperSize(a4.Face.width(), a4.Face.height(), s.Dpi);
    s.Map = QImage(face.Width, face.Height, QImage::Format_RGB32);
    s.Map.fill(Qt::red);
    const QImage sheet = ComposeMapSheet(s);
    ASSERT_FALSE(sheet.isNull());
    EXPECT_EQ(sheet.width(), PaperSize(297, 210, 50).Width);
    const double k = s.Dpi / 25.4;
    const int x0 = static_cast<int>(std::ceil(a4.Face.left() * k)) + 2,
              x1 = static_cast<int>(std::floor(a4.Face.right() * k)) - 2;
    const int y0 = static_cast<int>(std::ceil(a4.Face.top() * k)) + 2,
              y1 = static_cast<int>(std::floor(a4.Face.bottom() * k)) - 2;
    int notRed = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) notRed += (sheet.pixel(x, y) & 0xFFFFFF) != 0xFF0000;
    EXPECT_EQ(notRed, 0);
    // The title block is drawn: dark pixels below the face.
    int dark = 0;
    for (int y = static_cast<int>(a4.TitleBlock.top() * k) + 3; y < static_cast<int>(a4.TitleBlock.bottom() * k) - 2; ++y)
        for (int x = x0; x <= x1; ++x) dark += qGray(sheet.pixel(x, y)) < 100;
    EXPECT_GT(dark, 200);
}

TEST(MapSheetGrid, PictureResampledIntoARotatedGrid) {
    MapsTestApp();
    // The plane: 200 x 100 m at 1 m a pixel, a black dot at plane (150.5, 30.5).
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter p(&picture);
        p.fillRect(QRectF(149, 68, 3, 3), Qt::black);  // pixel centre 150, 69: y = 100 - 69.5
    }
    const TMapExtent plane{true, false, 0, 200, 0, 100};
    // A grid turned 30 degrees and shifted: e = x cos - y sin + 1000, n = x sin + y cos + 5000.
    const double a = 30 * M_PI / 180;
    const TGridToPlane toPlane = [&](double e, double n, double& x, double& y) {
        e -= 1000, n -= 5000;
        x = e * std::cos(a) + n * std::sin(a);
        y = -e * std::sin(a) + n * std::cos(a);
        return true;
    };
    const double px = 150.5, py = 30.5;  // the dot's centre in the plane
    const double de = px * std::cos(a) - py * std::sin(a) + 1000, dn = px * std::sin(a) + py * std::cos(a) + 5000;
    // A grid raster of 0.5 m pixels round the dot.
    const double west = de - 40, north = dn + 30, pixel = 0.5;
    const QImage grid = ResampleToGrid(picture, plane, QSize(160, 120), west, north, pixel, toPlane);
    ASSERT_EQ(grid.size(), QSize(160, 120));
    const double gi = (de - west) / pixel - 0.5, gj = (north - dn) / pixel - 0.5;
    EXPECT_LT(qGray(grid.pixel(static_cast<int>(std::lround(gi)), static_cast<int>(std::lround(gj)))), 60);
    // Four pixels (2 m) off the dot it is white again.
    EXPECT_GT(qGray(grid.pixel(static_cast<int>(std::lround(gi)) + 8, static_cast<int>(std::lround(gj)))), 240);
    // Where the mapping fails the grid stays white.
    const QImage none =
        ResampleToGrid(picture, plane, QSize(20, 20), west, north, pixel, [](double, double, double&, double&) { return false; });
    EXPECT_EQ(none.pixel(10, 10) & 0xFFFFFF, 0xFFFFFFu);
    // The plane box of a grid rectangle holds its turned corners.
    const TMapExtent box = PlaneBoxOfGridRect({true, false, 1000, 1100, 5000, 5100}, toPlane);
    ASSERT_TRUE(box.Valid);
    EXPECT_NEAR(box.West, 0, 1e-9);
    EXPECT_NEAR(box.East, 100 * std::cos(a) + 100 * std::sin(a), 1e-9);
}

}  // namespace
}  // namespace qvx
