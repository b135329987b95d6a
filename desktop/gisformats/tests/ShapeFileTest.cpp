// Shapefile and MapInfo layers of files made by ogr2ogr (GDAL 3.6.2) from
// testdata/gisimport/features.csv, the shapes' clipping and selection, and
// the copy of selected shapes into a GIS layer.

#include "gisformats/ShapeFile.h"

#include "GisTestApp.h"

#include "core/ProgramDatabase.h"
#include "core/GeoRoutines.h"
#include "maps/DinLayers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace qvx;

namespace {

// The file's values after the exchange: latitude, longitude, height in degrees.
void Degrees(double a, double b, double c, double& lat, double& lon, double& h) { lat = a, lon = b, h = c; }

fs::path Data(const std::string& name) { return fs::path(MZ_TESTDATA_DIR) / "gisimport" / name; }

// Longitude and latitude 0..degrees onto a square of pixels, north up.
class Surface : public TQVX_MapSurface {
public:
    Surface(int pixels, double west, double south, double degrees)
        : bmp_(pixels, pixels, QImage::Format_ARGB32), west_(west), south_(south), scale_(pixels / degrees), degrees_(degrees) {
        bmp_.fill(0xFFFFFFFF);
    }
    QImage& Bitmap() override { return bmp_; }
    QRect ClientRect() const override { return {0, 0, bmp_.width(), bmp_.height()}; }
    std::array<double, 4> ViewExtent() const override { return {west_, south_, west_ + degrees_, south_ + degrees_}; }
    QPointF LatLonToScreen(double lat, double lon) const override {
        return {(lon - west_) * scale_, (south_ + degrees_ - lat) * scale_};
    }
    QPointF ScreenToLatLon(double x, double y) const override { return {south_ + degrees_ - y / scale_, west_ + x / scale_}; }
    TQMV_IDList& SelectionList() override { return selection_; }
    double ViewWidthMeters() const override { return 1000; }
    TMapExtent GeoExtent() const override { return {true, false, west_, west_ + degrees_, south_, south_ + degrees_}; }

private:
    QImage bmp_;
    double west_, south_, scale_, degrees_;
    TQMV_IDList selection_;
};

TEST(ShapeFile, OgrFilesOpenWithTheirCountsAttributesAndCoordinates) {
    GisTestApp();
    // The three points of features.csv: name, latitude, longitude, height.
    const struct {
        const char* name;
        double lat, lon, h;
    } points[] = {
        {"Station A", 55.7558, 37.6173, 151.25}, {"Station B", 55.7512, 37.6201, 148.5}, {"Station C", 55.76, 37.625, 150}};
    for (const char* file : {"shp/points.shp", "points.tab", "points.mif"}) {
        TQVX_ShapeFile layer;
        ASSERT_TRUE(layer.Open(Data(file).string(), Degrees, false, false)) << file;
        ASSERT_EQ(layer.Shapes.size(), 3u) << file;
        EXPECT_EQ(layer.ShapeType % 10, 1) << file;
        EXPECT_EQ(layer.Name(), "points");
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(layer.Shapes[i]->Vertices[0][0], points[i].lon, 1e-9) << file;
            EXPECT_NEAR(layer.Shapes[i]->Vertices[0][1], points[i].lat, 1e-9) << file;
        }
        EXPECT_TRUE(layer.Bounds.Valid);
    }
    // The shapefile's table: name, code, height (ogrinfo shows these three).
    TQVX_ShapeFile shp;
    ASSERT_TRUE(shp.Open(Data("shp/points.shp").string(), Degrees, false, false));
    ASSERT_EQ(shp.Fields.size(), 3u);
    EXPECT_EQ(shp.Fields[0].Name, "name");
    EXPECT_EQ(shp.Fields[1].Name, "code");
    ASSERT_EQ(shp.Rows.size(), 3u);
    EXPECT_EQ(std::get<std::string>(shp.Rows[1][1]), "BM2");
    EXPECT_EQ(shp.Shapes[1]->Name, "Station B");
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(shp.Shapes[i]->Heights[0], points[i].h, 1e-9);
}

TEST(ShapeFile, PointsWithoutASymbolPictureAreDrawnInTheSymbolColour) {
    GisTestApp();
    TQVX_ShapeFile points;
    ASSERT_TRUE(points.Open(Data("shp/points.shp").string(), Degrees, false, false));
    ASSERT_TRUE(points.Style());
    ASSERT_TRUE(points.Style()->Symbol.isNull());
    points.Style()->SymbolColor = 0x0000FF;  // BGR: red
    Surface view(1000, 37.6, 55.74, 0.03);
    points.UpdateScreenPositions(view);
    points.Draw(view, view.ClientRect(), view.Bitmap(), false);
    // The three points of features.csv, each a red dot at its place.
    for (const auto& [lat, lon] : {std::pair{55.7558, 37.6173}, {55.7512, 37.6201}, {55.76, 37.625}}) {
        const QPoint at = view.LatLonToScreen(lat, lon).toPoint();
        const QColor c = view.Bitmap().pixelColor(at);
        EXPECT_GT(c.red(), 200) << lat << " " << lon;
        EXPECT_LT(c.green(), 60) << lat << " " << lon;
    }
}

TEST(ShapeFile, TablesAndRefusals) {
    GisTestApp();
    TQVX_ShapeFile nodbf;
    ASSERT_TRUE(nodbf.Open(Data("shp/nodbf.shp").string(), Degrees, false, false));
    EXPECT_EQ(nodbf.Shapes.size(), 3u);
    EXPECT_TRUE(nodbf.Fields.empty());
    EXPECT_TRUE(nodbf.Rows.empty());
    // dbfcreate's field without a name (shapelib 1.5.0)
    TQVX_ShapeFile unnamed;
    ASSERT_TRUE(unnamed.Open(Data("shp/unnamed.shp").string(), Degrees, false, false));
    ASSERT_EQ(unnamed.Fields.size(), 2u);
    EXPECT_EQ(unnamed.Fields[0].Name, "Description");
    EXPECT_EQ(std::get<std::string>(unnamed.Rows[2][0]), "third");
    EXPECT_EQ(std::get<int64_t>(unnamed.Rows[2][1]), 3);
    // shpadd's null shapes only, an unknown extension, a missing file,
    // a system that converts nothing
    TQVX_ShapeFile other;
    EXPECT_FALSE(other.Open(Data("shp/nulls.shp").string(), Degrees, false, false));
    EXPECT_FALSE(other.Open(Data("features.csv").string(), Degrees, false, false));
    EXPECT_FALSE(other.Open(Data("shp/missing.shp").string(), Degrees, false, false));
    EXPECT_FALSE(other.Open(
        Data("shp/points.shp").string(), [](double, double, double, double& lat, double& lon, double& h) { lat = lon = h = NAN; },
        false, false));
    // Inverse negates the plan values; the height keeps its sign.
    TQVX_ShapeFile inverse;
    ASSERT_TRUE(inverse.Open(Data("shp/points.shp").string(), Degrees, false, true));
    EXPECT_NEAR(inverse.Shapes[0]->Vertices[0][0], -37.6173, 1e-9);
    EXPECT_NEAR(inverse.Shapes[0]->Vertices[0][1], -55.7558, 1e-9);
    EXPECT_NEAR(inverse.Shapes[0]->Heights[0], 151.25, 1e-9);
}

TEST(ShapeClip, SutherlandHodgmanCases) {
    const QRectF r(0, 0, 100, 100);
    // A square over the left edge: one pass, the ring closed again.
    const auto ring = ClipPolygon({{-50, 20}, {50, 20}, {50, 80}, {-50, 80}}, r, 1, true);
    const std::vector<QPointF> expectRing{{0, 20}, {50, 20}, {50, 80}, {0, 80}, {0, 20}};
    EXPECT_EQ(ring, expectRing);
    // A polyline leaving at the right and coming back stays one piece joined on the edge.
    const auto line = ClipPolygon({{10, 10}, {150, 10}, {150, 50}, {10, 50}}, r, 4, false);
    const std::vector<QPointF> expectLine{{10, 10}, {100, 10}, {100, 50}, {10, 50}};
    EXPECT_EQ(line, expectLine);
    // Wholly outside: nothing.
    EXPECT_TRUE(ClipPolygon({{-50, 20}, {-10, 20}, {-10, 80}}, r, 1, true).empty());
    // A point on the line counts as outside.
    EXPECT_EQ(ClipPolygon({{0, 10}, {50, 10}}, r, 1, false).front(), QPointF(0, 10));
}

TEST(ShapeFile, ScreenSelectionAndCopyIntoALayer) {
    GisTestApp();
    const fs::path dir = fs::temp_directory_path() / ("shapecopy_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(MZ_PROJECT_TEMPLATE, dir / "p.wqa");
    auto db = TXNV_Database::Create((dir / "p.wqa").string(), "");
    {
        TQMV_DinLayers group(db.get());
        TQVX_ObjectListNew* target = group.GetLayer("Copies", false);
        TQVX_ShapeFile lines;
        ASSERT_TRUE(lines.Open(Data("shp/lines.shp").string(), Degrees, false, false));
        ASSERT_EQ(lines.Shapes.size(), 1u);
        // The road, 37.61..37.63 E, in a window from 37.62 E: clipped at the left.
        Surface view(100, 37.62, 55.70, 0.1);
        lines.UpdateScreenPositions(view);
        const auto& screen = lines.Shapes[0]->Screen;
        ASSERT_GE(screen.size(), 2u);
        EXPECT_NEAR(screen.front().x(), -1, 1e-9);  // on the widened left edge
        lines.Draw(view, view.ClientRect(), view.Bitmap(), false);
        EXPECT_TRUE(lines.SelectInRect(view, QRect(0, 0, 100, 100), false, false));
        EXPECT_EQ(lines.SelectedCount(), 1u);

        TQVX_ShapeFile points;
        ASSERT_TRUE(points.Open(Data("shp/nodbf.shp").string(), Degrees, false, false));
        Surface all(1000, 37.6, 55.74, 0.03);
        points.UpdateScreenPositions(all);
        // a rectangle around Station A only (37.6173 E 55.7558 N)
        const QPointF a = all.LatLonToScreen(55.7558, 37.6173);
        EXPECT_TRUE(points.SelectInRect(all, QRect(a.toPoint() - QPoint(3, 3), QSize(7, 7)), false, false));
        EXPECT_EQ(points.SelectedCount(), 1u);
        ASSERT_EQ(points.CopySelectedTo(*db, *target), 1u);
        ASSERT_EQ(lines.CopySelectedTo(*db, *target), 1u);
        ASSERT_EQ(target->Objects.size(), 2u);
        // An unnamed shape is "Point " and its ObjectID.
        const int32_t id = target->Objects[0]->ID;
        EXPECT_EQ(points.Shapes[0]->Name, "Point " + std::to_string(id));
    }
    db.reset();
    auto sql = [&](const std::string& q) {
        std::string out;
        if (FILE* p = ::popen(("sqlite3 " + (dir / "p.wqa").string() + " \"" + q + "\"").c_str(), "r")) {
            char buf[512];
            while (std::fgets(buf, sizeof buf, p)) out += buf;
            ::pclose(p);
        }
        return out;
    };
    EXPECT_EQ(sql("SELECT ObjectType, ActiveC FROM Objects ORDER BY ObjectID"), "0|4\n1|4\n");
    // The road's three vertices numbered 0, 1, 2; the point's row kind 4.
    EXPECT_EQ(sql("SELECT CoordType FROM Coords ORDER BY CoordID"), "4\n0\n1\n2\n");
    fs::remove_all(dir);
}

}  // namespace
