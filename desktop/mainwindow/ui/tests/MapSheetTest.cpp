// The map on paper from the Map menu, on the stations 0759 and 3040 of 2005
// day 92: Export map as PDF, PNG and GeoTIFF at the scale that fits the
// network on A4 (both sites with their names, nothing over them), the
// GeoTIFF in the project's grid (EPSG:6677), read back by poppler's
// pdfinfo, pdftotext and pdftoppm, GDAL's gdalinfo, gdallocationinfo and
// gdal_translate and PROJ's cs2cs; Page bounds and Print to a PDF without
// an empty page, the page grid following a new print scale at once.
#include "MainFormTestSupport.h"
#include "MapFreeForm.h"
#include "MapPanel.h"
#include "MapSheetCommands.h"

#include "core/MapCoordSys.h"
#include "maps/MapSheet.h"
#include "mztest/Shell.h"
#include "project/Line.h"
#include "ProjPropsForm.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/ExportCoordSys.h"
#include "coordsys/YQVCoordSys.h"
#include "project/ProjectProperties.h"

#include <QImage>
#include <QPixmap>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>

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

// Dark pixels (text) in a rectangle of the picture.
int DarkIn(const QImage& img, const QRect& r) {
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x) n += qGray(img.pixel(x, y)) < 110;
    return n;
}

// The next usual scale larger than 1:denominator (a smaller number).
double NextLargerScale(double denominator) {
    double best = 0;
    for (double decade = 1; decade <= 1e9; decade *= 10)
        for (double k : {1.0, 2.0, 2.5, 5.0})
            if (k * decade < denominator - 1e-9) best = k * decade;
    return best;
}

int PdfPageCount(const std::string& file) {
    const std::string info = Shell("pdfinfo '" + file + "'");
    int pages = 0;
    const size_t at = info.find("Pages:");
    if (at == std::string::npos || std::sscanf(info.c_str() + at, "Pages: %d", &pages) != 1) return -1;
    return pages;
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
    // The sites in the map-drawing plane: easting, northing.
    std::vector<QPointF> SitePlane() {
        std::vector<QPointF> out;
        for (int i = 0; i < form->Lists().List(0)->Count(); ++i) {
            const auto* s = static_cast<const TQVX_Point*>(form->Lists().List(0)->Items(i));
            double lon, lat, h, n, e;
            s->LonLat(lon, lat, h);
            Map().Projection()->ToMap(lat, lon, n, e);
            out.emplace_back(e, n);
        }
        return out;
    }
    // A plane point's pixel on a sheet drawn at dpi.
    static QPointF OnSheet(const TQVX_MapSheetCommands::Written& w, QPointF plane, double dpi) {
        const double k = dpi / 25.4;
        return {w.Sheet.Layout.Face.left() * k + (plane.x() - w.West) / w.Pixel * (dpi / w.Sheet.Dpi),
                w.Sheet.Layout.Face.top() * k + (w.North - plane.y()) / w.Pixel * (dpi / w.Sheet.Dpi)};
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

using Request = TQVX_MapSheetCommands::Request;

TEST_F(MapSheet, ExportMapFitsTheNetworkOnA4WithTheSitesNamedAndNothingOverThem) {
    const std::string pdf = (root / "projects" / "map.pdf").string();
    Request asked;
    form->MapSheet().RunExportDialog = [&](Request& r) {
        asked = r;
        r.File = pdf;
        return true;
    };
    form->Action("miExportMap")->trigger();
    Events();
    ASSERT_TRUE(fs::exists(pdf)) << (dialogs->texts.empty() ? "" : dialogs->texts.back());
    EXPECT_EQ(asked.Title, "Survey");
    EXPECT_EQ(asked.Kind, TQVX_MapSheetCommands::Format::Pdf);
    // The network runs north and south: A4 upright, at the largest usual
    // scale at which both sites fit its face.
    ASSERT_GE(asked.Paper, 0);
    EXPECT_EQ(MapPapers()[static_cast<size_t>(asked.Paper)].Name, "A4 portrait");
    const std::vector<QPointF> sites = SitePlane();
    ASSERT_EQ(sites.size(), 2u);
    const double dx = std::fabs(sites[0].x() - sites[1].x()), dy = std::fabs(sites[0].y() - sites[1].y());
    const QRectF face = MapSheetLayout(210, 297).Face;
    EXPECT_LE(dx * 1000 / asked.Scale, face.width());
    EXPECT_LE(dy * 1000 / asked.Scale, face.height());
    // One usual scale larger and the sites with their symbols (two 3 mm
    // halves and a name of at most 12 mm) no longer fit.
    const double larger = NextLargerScale(asked.Scale);
    EXPECT_TRUE(dx * 1000 / larger + 15 > face.width() || dy * 1000 / larger + 15 > face.height()) << asked.Scale;
    // The dialog's line says so, in millimetres and pixels of the sheet.
    const std::string fits = form->MapSheet().SheetText(asked);
    EXPECT_EQ(fits.rfind("210 x 297 mm, 1240 x 1754 pixels; map 190 x 247 mm; the network fits", 0), 0u) << fits;
    Request tooLarge = asked;
    tooLarge.Scale = larger;
    EXPECT_NE(form->MapSheet().SheetText(tooLarge).find("part of it is off the sheet"), std::string::npos);

    // pdfinfo: one A4 page.
    const std::string info = Shell("pdfinfo '" + pdf + "'");
    double wPt = 0, hPt = 0;
    const size_t at = info.find("Page size:");
    ASSERT_NE(at, std::string::npos) << info;
    ASSERT_EQ(std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &wPt, &hPt), 2) << info;
    EXPECT_NEAR(wPt, 595.28, 1.0);
    EXPECT_NEAR(hPt, 841.89, 1.0);
    EXPECT_EQ(PdfPageCount(pdf), 1);
    // pdftotext: the title block's words.
    const std::string text = Shell("pdftotext '" + pdf + "' -");
    for (const std::string& want : std::vector<std::string>{"Survey", "Scale 1:" + std::to_string(std::llround(asked.Scale)),
                                                            "Map projection: oblique stereographic, WGS 84", "Legend", "Site"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;

    // pdftoppm at the sheet's resolution: each site drawn where it lies, on
    // the face and clear of the title block, its name beside it.
    const TQVX_MapSheetCommands::Written w = form->MapSheet().Sheet(asked);
    Shell("pdftoppm -r 150 -png -singlefile '" + pdf + "' '" + pdf + "-page'");
    const QImage page(QString::fromStdString(pdf + "-page.png"));
    ASSERT_FALSE(page.isNull());
    EXPECT_NEAR(page.width(), 1240, 2);
    Request unnamed = asked;
    unnamed.Names = false;
    unnamed.File = (root / "projects" / "unnamed.pdf").string();
    form->MapSheet().WriteSheet(unnamed);
    Shell("pdftoppm -r 150 -png -singlefile '" + unnamed.File + "' '" + unnamed.File + "-page'");
    const QImage bare(QString::fromStdString(unnamed.File + "-page.png"));
    ASSERT_FALSE(bare.isNull());
    const TQVX_MapSheetCommands::Written wBare = form->MapSheet().Sheet(unnamed);
    const double titleTop = w.Sheet.Layout.TitleBlock.top() * 150 / 25.4;
    for (const QPointF& site : sites) {
        const QPointF px = OnSheet(w, site, 150);
        EXPECT_TRUE(DrawnNear(page, px.x(), px.y(), 3)) << px.x() << " " << px.y();
        EXPECT_GT(px.x(), face.left() * 150 / 25.4 + 10);
        EXPECT_LT(px.x(), face.right() * 150 / 25.4 - 10);
        EXPECT_GT(px.y(), face.top() * 150 / 25.4 + 10);
        EXPECT_LT(px.y(), titleTop - 10);
        // The name right of the symbol (the style's place, as on screen).
        const QRect name(static_cast<int>(px.x()) + 9, static_cast<int>(px.y()) - 7, 40, 14);
        EXPECT_GT(DarkIn(page, name), 15) << px.x() << " " << px.y();
        const QPointF bx = OnSheet(wBare, site, 150);
        EXPECT_TRUE(DrawnNear(bare, bx.x(), bx.y(), 3)) << bx.x() << " " << bx.y();
        EXPECT_EQ(DarkIn(bare, QRect(static_cast<int>(bx.x()) + 9, static_cast<int>(bx.y()) - 7, 40, 14)), 0)
            << bx.x() << " " << bx.y();
    }

    // The PNG is the same sheet: A4 at 150 dpi.
    Request png = asked;
    png.Kind = TQVX_MapSheetCommands::Format::Png;
    png.File = (root / "projects" / "map.png").string();
    form->MapSheet().WriteSheet(png);
    const QImage sheet(QString::fromStdString(png.File));
    ASSERT_FALSE(sheet.isNull());
    EXPECT_EQ(sheet.size(), QSize(1240, 1754));
    EXPECT_NEAR(sheet.dotsPerMeterX(), 150 / 0.0254, 1);
    for (const QPointF& site : sites) {
        const QPointF px = OnSheet(w, site, 150);
        EXPECT_TRUE(DrawnNear(sheet, px.x(), px.y(), 2)) << px.x() << " " << px.y();
    }
}

TEST_F(MapSheet, TheViewAtItsOwnSizeAndTheDialogThatSaysWhatFits) {
    // The current view at a chosen scale, as large as it comes out, at 100 dpi.
    const TMapExtent view = Map().GetPlaneExtent();
    ASSERT_TRUE(view.Valid);
    const double scale = std::ceil((view.East - view.West) / 0.2 / 500) * 500, dpi = 100;
    Request r = form->MapSheet().DefaultRequest();
    r.Kind = TQVX_MapSheetCommands::Format::Png, r.Shown = TQVX_MapSheetCommands::Area::View, r.Paper = -1;
    r.Scale = scale, r.Dpi = dpi, r.File = (root / "projects" / "view.png").string();
    form->MapSheet().WriteSheet(r);
    const QImage png(QString::fromStdString(r.File));
    ASSERT_FALSE(png.isNull());
    const TMapSheetSize face = MapSheetSize(view, scale, dpi);
    const TMapSheetLayout layout = MapSheetLayoutAroundFace(face.WidthMm, face.HeightMm);
    EXPECT_EQ(png.width(), PaperSize(layout.PaperWidthMm, layout.PaperHeightMm, dpi).Width);
    EXPECT_NEAR(png.height(), (face.HeightMm + kMapTitleBlockMm + 2 * kMapSheetMarginMm) / 25.4 * dpi, 1);
    const TQVX_MapSheetCommands::Written w = form->MapSheet().Sheet(r);
    EXPECT_NEAR(w.West, view.West, 2 * w.Pixel);
    EXPECT_NEAR(w.North, view.North, 2 * w.Pixel);
    for (const QPointF& site : SitePlane()) {
        const QPointF px = OnSheet(w, site, dpi);
        EXPECT_TRUE(DrawnNear(png, px.x(), px.y(), 3)) << px.x() << " " << px.y();
    }

    // The dialog opens on the sheet that fits and tells its size; another
    // sheet takes the scale that fits it.
    form->MapSheet().RunExportDialog = nullptr;
    const Request start = form->MapSheet().DefaultRequest();
    bool shown = false;
    AnswerDialog<QDialog>([&](QDialog& d) {
        shown = true;
        auto* size = d.findChild<QLabel*>("lbSheetSize");
        auto* paper = d.findChild<QComboBox*>("cbPaper");
        auto* scaleBox = d.findChild<QSpinBox*>("seScale");
        auto* system = d.findChild<QComboBox*>("cbSystem");
        auto* format = d.findChild<QComboBox*>("cbFormat");
        EXPECT_EQ(d.objectName(), "MapExportDialog");
        if (size && paper && scaleBox && system && format) {
            EXPECT_EQ(scaleBox->value(), std::lround(start.Scale));
            EXPECT_EQ(size->text().toStdString(), form->MapSheet().SheetText(start));
            EXPECT_EQ(paper->currentText(), "A4 portrait");
            EXPECT_FALSE(system->isEnabled());
            paper->setCurrentIndex(paper->findText("A3 portrait"));
            // A3 is twice A4: the scale that fits is larger (a smaller number).
            EXPECT_LT(scaleBox->value(), std::lround(start.Scale));
            EXPECT_TRUE(size->text().startsWith("297 x 420 mm, 1754 x 2480 pixels")) << size->text().toStdString();
            scaleBox->setValue(static_cast<int>(NextLargerScale(scaleBox->value())));
            EXPECT_TRUE(size->text().contains("part of it is off the sheet")) << size->text().toStdString();
            format->setCurrentIndex(format->findData(static_cast<int>(TQVX_MapSheetCommands::Format::GeoTiff)));
            EXPECT_TRUE(system->isEnabled());
        }
        d.reject();
    });
    form->Action("miExportMap")->trigger();
    Events();
    EXPECT_TRUE(shown);
}

TEST_F(MapSheet, GeoTiffIsInTheProjectsGrid) {
    if (!Have("cs2cs") || !Have("gdal_translate")) GTEST_SKIP() << "proj-bin or gdal-bin is not installed";
    InstallCoordSysServices(*data);
    if (!LoadCoordLibrary()) GTEST_SKIP() << "the coordinate library does not load";
    std::unique_ptr<TQVX_YQVCoordSys> jgd = SystemOfCrsIdentifier("EPSG:6677");
    ASSERT_TRUE(jgd);
    ASSERT_TRUE(jgd->IsPlane());
    const auto saved = Services().ProjectSystem;
    Services().ProjectSystem = [&] { return jgd.get(); };
    struct Restore {
        std::function<TQVX_YQVCoordSys*()> saved;
        ~Restore() { Services().ProjectSystem = saved; }
    } restore{saved};

    Request r = form->MapSheet().DefaultRequest();
    EXPECT_EQ(r.Grid, jgd.get());
    r.Kind = TQVX_MapSheetCommands::Format::GeoTiff;
    r.Dpi = 100;
    r.File = (root / "projects" / "grid.tif").string();
    form->MapSheet().WriteSheet(r);
    ASSERT_TRUE(fs::exists(r.File));
    const TQVX_MapSheetCommands::Written w = form->MapSheet().Sheet(r);
    // The dialog's line gives the GeoTIFF's own size: the map face alone.
    const std::string said = form->MapSheet().SheetText(r);
    EXPECT_NE(said.find(std::to_string(w.Sheet.Map.width()) + " x " + std::to_string(w.Sheet.Map.height()) + " pixels"),
              std::string::npos)
        << said;

    // gdalinfo: JGD2011 / Japan Plane Rectangular CS IX, the face's pixels.
    const std::string g = Shell("gdalinfo '" + r.File + "'");
    EXPECT_NE(g.find("JGD2011 / Japan Plane Rectangular CS IX"), std::string::npos) << g;
    EXPECT_NE(g.find("ID[\"EPSG\",6677]"), std::string::npos) << g;
    EXPECT_NE(g.find("Size is " + std::to_string(w.Sheet.Map.width()) + ", " + std::to_string(w.Sheet.Map.height())),
              std::string::npos)
        << g;
    EXPECT_NE(g.find("Scale 1:" + std::to_string(std::llround(r.Scale))), std::string::npos) << g;
    double ox = 0, oy = 0, px = 0, py = 0;
    const size_t origin = g.find("Origin = (");
    ASSERT_NE(origin, std::string::npos) << g;
    ASSERT_EQ(std::sscanf(g.c_str() + origin, "Origin = (%lf,%lf)", &ox, &oy), 2);
    const size_t pixel = g.find("Pixel Size = (");
    ASSERT_NE(pixel, std::string::npos) << g;
    ASSERT_EQ(std::sscanf(g.c_str() + pixel, "Pixel Size = (%lf,%lf)", &px, &py), 2);
    EXPECT_NEAR(px, r.Scale * 0.0254 / r.Dpi, 1e-9);
    EXPECT_NEAR(py, -px, 1e-12);
    // The picture as PNG for its pixels.
    const std::string png = (root / "projects" / "grid.png").string();
    Shell("gdal_translate -q -of PNG '" + r.File + "' '" + png + "'");
    const QImage tiff(QString::fromStdString(png));
    ASSERT_FALSE(tiff.isNull());
    for (const auto& [lon, lat] : SiteLonLat()) {
        // cs2cs: the site in the grid (northing, easting), on the raster
        // inside its extent, drawn at its pixel.
        char cmd[256];
        std::snprintf(cmd, sizeof cmd, "echo '%.10f %.10f 0' | cs2cs -f %%.4f EPSG:4326 EPSG:6677", lat, lon);
        double n = 0, e = 0;
        ASSERT_EQ(std::sscanf(Shell(cmd).c_str(), "%lf %lf", &n, &e), 2);
        const double col = (e - ox) / px, row = (oy - n) / px;
        EXPECT_GT(col, 5);
        EXPECT_LT(col, tiff.width() - 5);
        EXPECT_GT(row, 5);
        EXPECT_LT(row, tiff.height() - 5);
        EXPECT_TRUE(DrawnNear(tiff, col, row, 3)) << col << " " << row;
        // gdallocationinfo takes WGS 84 to the same pixel through the file's system.
        std::snprintf(cmd, sizeof cmd, "gdallocationinfo -wgs84 '%s' %.10f %.10f", r.File.c_str(), lon, lat);
        const std::string loc = Shell(cmd);
        int lx = -1, ly = -1;
        const size_t l = loc.find("Location: (");
        ASSERT_NE(l, std::string::npos) << loc;
        ASSERT_EQ(std::sscanf(loc.c_str() + l, "Location: (%dP,%dL)", &lx, &ly), 2) << loc;
        EXPECT_LE(std::fabs(lx - col), 1.0) << loc;
        EXPECT_LE(std::fabs(ly - row), 1.0) << loc;
    }

    // The map-drawing plane on request: PROJ's stereographic.
    r.Grid = nullptr;
    r.File = (root / "projects" / "plane.tif").string();
    form->MapSheet().WriteSheet(r);
    const std::string plane = Shell("gdalinfo '" + r.File + "'");
    EXPECT_NE(plane.find("Stereographic"), std::string::npos) << plane;
    EXPECT_EQ(plane.find("ID[\"EPSG\",6677]"), std::string::npos);
}

TEST_F(MapSheet, PrintLeavesNoPageEmptyAndThePageGridFollowsANewScaleAtOnce) {
    QAction* pages = form->Action("miPageBounds");
    QAction* print = form->Action("miPrint");
    ASSERT_TRUE(pages && print);
    EXPECT_TRUE(pages->isEnabled());
    EXPECT_FALSE(print->isEnabled());
    const std::string out = (root / "projects" / "printed.pdf").string();
    form->MapSheet().RunPrintDialog = [&](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(out));
        p.setPageSize(QPageSize(QPageSize::A4));
        p.setPageOrientation(QPageLayout::Portrait);
        return true;
    };
    // No print scale chosen: one page that holds the network.
    ASSERT_LT(form->Properties().PrintScale, 100);
    pages->trigger();
    Events();
    EXPECT_TRUE(pages->isChecked());
    EXPECT_TRUE(print->isEnabled());
    EXPECT_TRUE(Map().HasLayer("Pages"));
    std::vector<TMapExtent> printed = form->MapSheet().PrintedPages();
    ASSERT_EQ(printed.size(), 1u);
    for (const QPointF& s : SitePlane()) {
        EXPECT_GT(s.x(), printed[0].West);
        EXPECT_LT(s.x(), printed[0].East);
        EXPECT_GT(s.y(), printed[0].South);
        EXPECT_LT(s.y(), printed[0].North);
    }
    print->trigger();
    Events();
    ASSERT_TRUE(fs::exists(out));
    EXPECT_EQ(PdfPageCount(out), 1);

    // The pages stay through a redraw of the project's layers; the view
    // wide enough to show the page whole.
    const TMapExtent wide{
        true, false, printed[0].West - 2000, printed[0].East + 2000, printed[0].South - 2000, printed[0].North + 2000};
    form->RefreshMap(true);
    EXPECT_TRUE(Map().HasLayer("Pages"));
    ASSERT_TRUE(Map().SetPlaneExtent(wide));
    Events();
    EXPECT_TRUE(Map().HasLayer("Pages"));
    const auto grid = [&] {
        const QImage shot = Map().Map1->grab().toImage();
        std::vector<QPoint> blue;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if ((shot.pixel(x, y) & 0xFFFFFF) == 0x0000FF) blue.emplace_back(x, y);
        return blue;
    };
    const auto before = grid();
    EXPECT_FALSE(before.empty());
    // 1:5000 in the project's properties: the grid shows its pages at once.
    bool answered = false;
    AnswerDialog<TQVX_ProjPropsForm>([&](TQVX_ProjPropsForm& d) {
        answered = true;
        d.cbScale->setCurrentIndex(d.cbScale->findText("1:5000"));
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    form->Action("miProjProps")->trigger();
    Events();
    ASSERT_TRUE(answered);
    EXPECT_EQ(form->Properties().PrintScale, 5000);
    const auto after = grid();
    EXPECT_FALSE(after.empty());
    EXPECT_NE(after, before);
    printed = form->MapSheet().PrintedPages();
    EXPECT_GT(printed.size(), 1u);

    // Printed: only pages that hold something (a site, its name or the vector).
    fs::remove(out);
    print->trigger();
    Events();
    ASSERT_TRUE(fs::exists(out));
    const int count = static_cast<int>(PdfPageCount(out));
    EXPECT_EQ(count, static_cast<int>(printed.size()));
    const std::string text = Shell("pdftotext '" + out + "' -");
    EXPECT_NE(text.find("Page 1 of " + std::to_string(count)), std::string::npos) << text;
    EXPECT_NE(text.find("Scale 1:5000"), std::string::npos) << text;
    Shell("pdftoppm -r 40 -png '" + out + "' '" + out + "-p'");
    for (int i = 1; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "-p-%d.png", i);
        const QImage shot(QString::fromStdString(out + name));
        ASSERT_FALSE(shot.isNull()) << name;
        // Inside the face, its frame left out: something drawn.
        const double k = 40 / 25.4;
        const QRectF faceMm = MapSheetLayout(210 - 200 * 25.4 / 300, 297 - 200 * 25.4 / 300, 0).Face;
        const double ox = (shot.width() - (210 - 200 * 25.4 / 300) * k) / 2,
                     oy = (shot.height() - (297 - 200 * 25.4 / 300) * k) / 2;
        int drawn = 0;
        for (int y = static_cast<int>(oy + faceMm.top() * k) + 3; y < static_cast<int>(oy + faceMm.bottom() * k) - 3; ++y)
            for (int x = static_cast<int>(ox + faceMm.left() * k) + 3; x < static_cast<int>(ox + faceMm.right() * k) - 3; ++x)
                drawn += qGray(shot.pixel(x, y)) < 235;
        EXPECT_GT(drawn, 5) << "page " << i << " is empty";
    }
    // Every site is on a printed page.
    for (const QPointF& s : SitePlane()) {
        bool on = false;
        for (const TMapExtent& p : printed) on = on || (s.x() > p.West && s.x() < p.East && s.y() > p.South && s.y() < p.North);
        EXPECT_TRUE(on) << s.x() << " " << s.y();
    }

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
    } cases[] = {{1000, 127, 5000, 2500, true},    // a pixel is 0.2 m
                 {5000, 100, 787, 394, true},      // 1000 m / (5000 * 25.4 mm / 100)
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
