// The map on paper from the Map menu, on the stations 0759 and 3040 of 2005
// day 92: Export map as PDF, PNG and GeoTIFF at a chosen scale and
// resolution, read back by poppler's pdfinfo, pdftotext and pdftoppm and by
// GDAL's gdalinfo and gdallocationinfo; Page bounds and Print to a PDF.
#include "MainFormTestSupport.h"
#include "MapFreeForm.h"
#include "MapPanel.h"
#include "MapSheetCommands.h"

#include "core/MapCoordSys.h"
#include "maps/MapSheet.h"
#include "mztest/Shell.h"
#include "project/Line.h"
#include "project/ProjectProperties.h"

#include <QImage>
#include <QPixmap>
#include <QPrinter>

#include <cmath>
#include <cstdio>

namespace qvx::test {
namespace {

using mztest::Shell;

bool Have(const char* program) { return Shell(std::string("command -v ") + program).find('/') != std::string::npos; }

// Whether the picture holds a drawn (not white) pixel within r of (x, y).
bool DrawnNear(const QImage& img, double x, double y, int r = 4) {
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const int px = static_cast<int>(std::lround(x)) + dx, py = static_cast<int>(std::lround(y)) + dy;
            if (px < 0 || py < 0 || px >= img.width() || py >= img.height()) continue;
            if ((img.pixel(px, py) & 0xFFFFFF) != 0xFFFFFF) return true;
        }
    return false;
}

class MapSheet : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        if (!Have("pdfinfo") || !Have("gdalinfo")) GTEST_SKIP() << "poppler-utils or gdal-bin is not installed";
        OpenAndImport("Survey", PairLogs());
        ASSERT_EQ(form->Lists().List(0)->Count(), 2);
        form->Action("miShowAll")->trigger();
        Events();
    }
    TQVX_MapFreeForm& Map() { return form->MapWindow()->Map(); }
    // The sites' places on a sheet of the view at the request's scale: plane
    // metres from the north-west corner over the metres of a pixel.
    std::vector<QPointF> SitePixels(double metresPerPixel) {
        std::vector<QPointF> out;
        const TMapExtent view = Map().GetPlaneExtent();
        for (int i = 0; i < form->Lists().List(0)->Count(); ++i) {
            const auto* s = static_cast<const TQVX_Point*>(form->Lists().List(0)->Items(i));
            double lon, lat, h, n, e;
            s->LonLat(lon, lat, h);
            Map().Projection()->ToMap(lat, lon, n, e);
            out.emplace_back((e - view.West) / metresPerPixel, (view.North - n) / metresPerPixel);
        }
        return out;
    }
    std::vector<std::pair<double, double>> SiteLonLat() {
        std::vector<std::pair<double, double>> out;
        for (int i = 0; i < form->Lists().List(0)->Count(); ++i) {
            double lon, lat, h;
            static_cast<const TQVX_Point*>(form->Lists().List(0)->Items(i))->LonLat(lon, lat, h);
            out.emplace_back(lon, lat);
        }
        return out;
    }
};

TEST_F(MapSheet, ExportMapWritesThePdfPngAndGeoTiffOfTheViewAtItsScale) {
    const TMapExtent view = Map().GetPlaneExtent();
    ASSERT_TRUE(view.Valid);
    // A scale that puts the view on about 20 cm of paper, at 100 dpi.
    const double scale = std::ceil((view.East - view.West) / 0.2 / 500) * 500, dpi = 100;
    const TMapSheetSize size = MapSheetSize(view, scale, dpi);
    ASSERT_TRUE(size.Valid);
    const struct {
        TQVX_MapSheetCommands::Format kind;
        const char* name;
    } formats[] = {{TQVX_MapSheetCommands::Format::Pdf, "map.pdf"},
                   {TQVX_MapSheetCommands::Format::Png, "map.png"},
                   {TQVX_MapSheetCommands::Format::GeoTiff, "map.tif"}};
    for (const auto& f : formats) {
        const std::string file = (root / "projects" / f.name).string();
        form->MapSheet().RunExportDialog = [&](TQVX_MapSheetCommands::Request& r) {
            EXPECT_EQ(r.Title, "Survey");
            r.Kind = f.kind, r.Scale = scale, r.Dpi = dpi, r.File = file;
            return true;
        };
        form->Action("miExportMap")->trigger();
        Events();
        ASSERT_TRUE(fs::exists(file)) << f.name << " " << (dialogs->texts.empty() ? "" : dialogs->texts.back());
    }
    const std::vector<QPointF> sites = SitePixels(size.MetresPerPixel);
    ASSERT_EQ(sites.size(), 2u);

    // pdfinfo: one page of the sheet's size (points of 1/72 inch).
    const std::string info = Shell("pdfinfo '" + (root / "projects" / "map.pdf").string() + "'");
    double wPt = 0, hPt = 0;
    const size_t at = info.find("Page size:");
    ASSERT_NE(at, std::string::npos) << info;
    ASSERT_EQ(std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &wPt, &hPt), 2) << info;
    EXPECT_NEAR(wPt, size.WidthMm / 25.4 * 72, 1.0);
    EXPECT_NEAR(hPt, size.HeightMm / 25.4 * 72, 1.0);
    int pages = 0;
    const size_t count = info.find("Pages:");
    ASSERT_NE(count, std::string::npos) << info;
    EXPECT_EQ(std::sscanf(info.c_str() + count, "Pages: %d", &pages), 1);
    EXPECT_EQ(pages, 1);
    // pdftotext: the scale, the drawing projection, the legend, as text.
    const std::string text = Shell("pdftotext '" + (root / "projects" / "map.pdf").string() + "' -");
    for (const std::string& want : std::vector<std::string>{"Survey", "Scale 1:" + std::to_string(static_cast<long>(scale)),
                                                            "Map projection: oblique stereographic, WGS 84", "Legend", "Site"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    // pdftoppm at the sheet's resolution: the sites are drawn where they lie.
    const std::string ppm = (root / "projects" / "map-pdf").string();
    Shell("pdftoppm -r 100 -png -singlefile '" + (root / "projects" / "map.pdf").string() + "' '" + ppm + "'");
    const QImage fromPdf(QString::fromStdString(ppm + ".png"));
    ASSERT_FALSE(fromPdf.isNull());
    EXPECT_NEAR(fromPdf.width(), size.Width, 2);
    for (const QPointF& s : sites) EXPECT_TRUE(DrawnNear(fromPdf, s.x(), s.y())) << s.x() << " " << s.y();

    // The PNG: the sheet's pixels and resolution, the sites drawn, white between them.
    const QImage png(QString::fromStdString((root / "projects" / "map.png").string()));
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.width(), size.Width);
    EXPECT_EQ(png.height(), size.Height);
    EXPECT_NEAR(png.dotsPerMeterX(), dpi / 0.0254, 1);
    for (const QPointF& s : sites) EXPECT_TRUE(DrawnNear(png, s.x(), s.y())) << s.x() << " " << s.y();

    // gdalinfo: the GeoTIFF's size, corner and pixels in the stereographic plane.
    const std::string tif = (root / "projects" / "map.tif").string();
    const std::string g = Shell("gdalinfo '" + tif + "'");
    EXPECT_NE(g.find("Size is " + std::to_string(size.Width) + ", " + std::to_string(size.Height)), std::string::npos) << g;
    EXPECT_NE(g.find("Stereographic"), std::string::npos) << g;
    double ox = 0, oy = 0, px = 0, py = 0;
    const size_t origin = g.find("Origin = (");
    ASSERT_NE(origin, std::string::npos) << g;
    ASSERT_EQ(std::sscanf(g.c_str() + origin, "Origin = (%lf,%lf)", &ox, &oy), 2);
    const size_t pixel = g.find("Pixel Size = (");
    ASSERT_NE(pixel, std::string::npos) << g;
    ASSERT_EQ(std::sscanf(g.c_str() + pixel, "Pixel Size = (%lf,%lf)", &px, &py), 2);
    EXPECT_NEAR(ox, view.West, 1e-6);
    EXPECT_NEAR(oy, view.North, 1e-6);
    EXPECT_NEAR(px, size.MetresPerPixel, 1e-12);
    EXPECT_NEAR(py, -size.MetresPerPixel, 1e-12);
    // gdallocationinfo -wgs84 FILE LON LAT: PROJ takes each site's longitude
    // and latitude to its pixel, where the GeoTIFF shows it drawn.
    const QImage tiff = png;  // the same picture: compared by the located pixel
    for (const auto& [lon, lat] : SiteLonLat()) {
        char cmd[512];
        std::snprintf(cmd, sizeof cmd, "gdallocationinfo -wgs84 '%s' %.9f %.9f", tif.c_str(), lon, lat);
        const std::string loc = Shell(cmd);
        int lx = -1, ly = -1;
        const size_t l = loc.find("Location: (");
        ASSERT_NE(l, std::string::npos) << loc;
        ASSERT_EQ(std::sscanf(loc.c_str() + l, "Location: (%dP,%dL)", &lx, &ly), 2) << loc;
        EXPECT_TRUE(DrawnNear(tiff, lx, ly)) << lx << " " << ly;
        bool match = false;
        for (const QPointF& s : sites) match = match || (std::fabs(s.x() - lx) <= 1 && std::fabs(s.y() - ly) <= 1);
        EXPECT_TRUE(match) << loc;
    }
}

TEST_F(MapSheet, PageBoundsShowThePagesAndPrintWritesThemToAPdf) {
    QAction* pages = form->Action("miPageBounds");
    QAction* print = form->Action("miPrint");
    ASSERT_TRUE(pages && print);
    EXPECT_TRUE(pages->isEnabled());
    EXPECT_FALSE(print->isEnabled());
    form->Properties().PrintScale = 25000;
    pages->trigger();
    Events();
    EXPECT_TRUE(pages->isChecked());
    EXPECT_TRUE(print->isEnabled());
    EXPECT_TRUE(Map().HasLayer("Pages"));
    // The pages stay through a redraw of the project's layers.
    form->RefreshMap(true);
    EXPECT_TRUE(Map().HasLayer("Pages"));
    // The grid's blue dashes on the view, before and after the print.
    const auto gridPixels = [&] {
        const QImage shot = Map().Map1->grab().toImage();
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) n += (shot.pixel(x, y) & 0xFFFFFF) == 0x0000FF;
        return n;
    };
    const int gridBefore = gridPixels();
    EXPECT_GT(gridBefore, 0);
    const std::string out = (root / "projects" / "printed.pdf").string();
    form->MapSheet().RunPrintDialog = [&](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(out));
        p.setPageSize(QPageSize(QPageSize::A4));
        return true;
    };
    print->trigger();
    Events();
    ASSERT_TRUE(fs::exists(out));
    // The pages were drawn without the grid; the view has it back.
    EXPECT_EQ(gridPixels(), gridBefore);
    const std::string info = Shell("pdfinfo '" + out + "'");
    int count = 0;
    const size_t at = info.find("Pages:");
    ASSERT_NE(at, std::string::npos) << info;
    ASSERT_EQ(std::sscanf(info.c_str() + at, "Pages: %d", &count), 1);
    // The pages of the grid that meet the view: A4 less 200 pixels at 300 dpi
    // (16.93 mm) each way is 193.07 x 280.07 mm, at 1:25000 4826.7 x 7001.7 m.
    const TMapExtent view = Map().GetPlaneExtent();
    const double mm = 200 * 25.4 / 300;
    const int expected = static_cast<int>(std::ceil((view.East - view.West) / ((210 - mm) * 25.0))) *
                         static_cast<int>(std::ceil((view.North - view.South) / ((297 - mm) * 25.0)));
    EXPECT_EQ(count, expected);
    const std::string text = Shell("pdftotext '" + out + "' -");
    EXPECT_NE(text.find("Page 1 of " + std::to_string(count)), std::string::npos) << text;
    EXPECT_NE(text.find("Scale 1:25000"), std::string::npos) << text;
    Shell("pdftoppm -r 30 -png -f 1 -l 1 -singlefile '" + out + "' '" + out + "-1'");
    const QImage first(QString::fromStdString(out + "-1.png"));
    ASSERT_FALSE(first.isNull());
    int drawn = 0;
    for (int y = 0; y < first.height(); y += 2)
        for (int x = 0; x < first.width(); x += 2) drawn += (first.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_GT(drawn, 50);
    // Off again: no pages, no print; a closed project offers none of the three.
    pages->trigger();
    EXPECT_FALSE(Map().HasLayer("Pages"));
    EXPECT_FALSE(print->isEnabled());
    pages->trigger();
    form->Action("miCloseProject")->trigger();
    Events();
    EXPECT_FALSE(form->Action("miExportMap")->isEnabled());
    EXPECT_FALSE(pages->isEnabled());
    EXPECT_FALSE(pages->isChecked());
    EXPECT_FALSE(print->isEnabled());
}

// The sheet's arithmetic: pixels of the plane at a scale and resolution,
// the limit, and the round scales offered for a view.
TEST(MapSheetSizes, PixelsScalesAndLimits) {
    const TMapExtent plane{true, false, 0, 1000, 0, 500};
    const struct {
        double scale, dpi;
        int width, height;
        bool valid;
    } cases[] = {{1000, 127, 5000, 2500, true},  // a pixel is 0.2 m
                 {5000, 100, 787, 394, true},     // 1000 m / (5000 * 25.4 mm / 100)
                 {1000, 254, 10000, 5000, false},  // 50 million pixels
                 {500, 600, 16385, 16385, false}};
    for (const auto& c : cases) {
        const TMapSheetSize s = MapSheetSize(plane, c.scale, c.dpi);
        EXPECT_EQ(s.Valid, c.valid) << c.scale;
        if (c.valid) {
            EXPECT_EQ(s.Width, c.width) << c.scale;
            EXPECT_EQ(s.Height, c.height) << c.scale;
            EXPECT_NEAR(s.WidthMm, c.width / c.dpi * 25.4, 1e-9);
        }
    }
    // 1 m a pixel at 96 dpi is 1:3780: the round scale near it is 1:5000
    // (log distance to 2500 is larger); 0.26 m a pixel is 1:983, so 1:1000.
    EXPECT_EQ(RoundScaleDenominator(1.0, 96), 5000);
    EXPECT_EQ(RoundScaleDenominator(0.26, 96), 1000);
    EXPECT_EQ(RoundScaleDenominator(0.0264583, 96), 100);
}

}  // namespace
}  // namespace qvx::test
