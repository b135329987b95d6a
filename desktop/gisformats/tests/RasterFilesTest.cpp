#include "gisformats/TabFileManager.h"

#include "CoordSysTestSupport.h"

#include "coordsys/legacy/LegacyBridges.h"
#include "core/Exceptions.h"
#include "mztest/KillHarness.h"

#include <nlohmann/json.hpp>
#include <zip.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace qvx {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(MZ_TESTDATA_DIR) / "raster";

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
        std::array<char, 4096> buf;
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
        pclose(p);
    }
    return out;
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class RasterFiles : public test::CoordSysFixture {
protected:
    void SetUp() override {
        CoordSysFixture::SetUp();
        ServeProjectSystems();
        RasterHooks() = TRasterHooks{};
        RasterHooks().ShowMessage = [this](const std::string& m) { messages_.push_back(m); };
        work_ = dir_ / "work";
        fs::create_directories(work_);
    }
    void TearDown() override {
        RasterHooks() = TRasterHooks{};
        CoordSysFixture::TearDown();
    }
    TQVX_YQVCoordSys* Utm37() {
        int unit = 0;
        return CoordSysFromMapInfo("CoordSys Earth Projection 8, 104, \"m\", 39, 0, 0.9996, 500000, 0", false, unit);
    }
    std::vector<std::string> messages_;
    fs::path work_;
};

// gdal_translate -a_srs EPSG:32637 -a_ullr 400000 6200000 400640 6199520 made
// utm37.tif; the corners are `gdaltransform -t_srs EPSG:4326 utm37.tif` of
// the pixels (0,0), (0,47), (63,47), (63,0).
TEST_F(RasterFiles, GeoTiffCornersAgreeWithGdal) {
    TQVX_TabFileManager l;
    ASSERT_TRUE(l.LoadGeoTiff((kData / "utm37.tif").string())) << l.LastError;
    ASSERT_EQ(l.ControlPoints.size(), 4u);
    const struct {
        int column, row;
        double lon, lat;
    } expected[] = {{0, 0, 37.3992179405606, 55.9349761186238},
                    {0, 47, 37.3993920192309, 55.930754797356},
                    {63, 47, 37.4094714665995, 55.9308853596138},
                    {63, 0, 37.4092984830179, 55.9351067014931}};
    for (size_t i = 0; i < 4; ++i) {
        const auto* p = l.ControlPoints[i];
        EXPECT_EQ(p->Column, expected[i].column);
        EXPECT_EQ(p->Row, expected[i].row);
        EXPECT_NEAR(p->Longitude, expected[i].lon, 1e-8) << i;
        EXPECT_NEAR(p->Latitude, expected[i].lat, 1e-8) << i;
    }
    EXPECT_EQ(l.Name(), "utm37.tab");
    EXPECT_EQ(l.ImageWidth, -1);
    l.LoadImage();
    EXPECT_EQ(l.ImageWidth, 64);
    EXPECT_EQ(l.ImageHeight, 48);
    EXPECT_EQ(qRed(l.Image.pixel(0, 0)), 255);  // the red corner
}

TEST_F(RasterFiles, NotATiffRaisesAndAnUnknownSystemAsks) {
    TQVX_TabFileManager l;
    EXPECT_THROW(l.LoadGeoTiff((kData / "picture.png").string()), ExceptionWide);
    // A TIFF without keys: the user is asked, and cancelling loads no points.
    const fs::path plain = work_ / "plain.tif";
    Shell("gdal_translate -q -of GTiff " + Quote(kData / "picture.png") + " " + Quote(plain));
    ASSERT_TRUE(fs::exists(plain));
    int asked = 0;
    RasterHooks().ChooseCoordSys = [&](const std::string& title) -> TQVX_YQVCoordSys* {
        EXPECT_EQ(title, "Coordinate system not found, please choose");
        ++asked;
        return nullptr;
    };
    EXPECT_FALSE(l.LoadGeoTiff(plain.string()));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(l.ControlPoints.empty());
}

// A TAB beside a JPEG (GDAL's JPEG driver reads TAB files beside it),
// written by the layer and read back by GDAL: the geotransform GDAL derives
// from its control points puts the corners where the layer's points are.
TEST_F(RasterFiles, SavedTabAgreesWithGdalAndReadsBack) {
    fs::copy_file(kData / "picture.jpg", work_ / "picture.jpg");
    TQVX_TabFileManager l;
    ASSERT_TRUE(l.LoadGeoTiff((kData / "utm37.tif").string()));
    l.ImageFileName = (work_ / "picture.jpg").string();
    l.Opacity = 200;
    l.SaveTab((work_ / "picture.tab").string(), Utm37());
    const fs::path tab = work_ / "picture.TAB";
    ASSERT_TRUE(fs::exists(tab));
    const std::string text = ReadText(tab);
    EXPECT_NE(text.find("  File \"picture.jpg\"\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("CoordSys Earth Projection 8"), std::string::npos) << text;
    EXPECT_EQ(text.find("RasterStyle 4"), std::string::npos);  // no transparent colour
    EXPECT_NE(text.find("RasterStyle 8 200\r\n"), std::string::npos);
    EXPECT_NE(text.find(") (0,0) Label \"Point 1\",\r\n"), std::string::npos);
    EXPECT_NE(text.find(") (63,0) Label \"Point 4\"\r\n"), std::string::npos);

    const auto info = nlohmann::json::parse(Shell("gdalinfo -json " + Quote(work_ / "picture.jpg")), nullptr, false);
    ASSERT_FALSE(info.is_discarded());
    ASSERT_TRUE(info.contains("geoTransform")) << info.dump();
    const nlohmann::json gt = info["geoTransform"];
    // utm37.tif: 10 m pixels from (400000, 6200000); the points sit on pixel
    // corners (0..63, 0..47), so GDAL's fit gives the same transform.
    EXPECT_NEAR(gt[0].template get<double>(), 400000, 0.01);
    EXPECT_NEAR(gt[1].template get<double>(), 10, 1e-4);
    EXPECT_NEAR(gt[3].template get<double>(), 6200000, 0.01);
    EXPECT_NEAR(gt[5].template get<double>(), -10, 1e-4);

    // And our own reader takes it back.
    TQVX_TabFileManager back;
    ASSERT_TRUE(back.LoadTab(tab.string())) << back.LastError;
    ASSERT_EQ(back.ControlPoints.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(back.ControlPoints[i]->Latitude, l.ControlPoints[i]->Latitude, 1e-9);
        EXPECT_NEAR(back.ControlPoints[i]->Longitude, l.ControlPoints[i]->Longitude, 1e-9);
        EXPECT_EQ(back.ControlPoints[i]->Column, l.ControlPoints[i]->Column);
    }
    EXPECT_EQ(back.Opacity, 200);
    EXPECT_EQ(back.TransparentColor, -1);
    EXPECT_EQ(back.GetImageFileName(), (work_ / "picture.jpg").string());
    // A transparent colour is written when set.
    back.TransparentColor = 0xFFFFFF;
    back.SaveTab(tab.string(), Utm37());
    EXPECT_NE(ReadText(tab).find("RasterStyle 4 16777215\r\n"), std::string::npos);
}

TEST_F(RasterFiles, TabCases) {
    struct Case {
        const char* what;
        const char* text;
        bool ok;
        size_t points;
        int opacity;
        const char* image;
    } cases[] = {
        {"no CoordSys: only the picture name",
         "!table\r\nDefinition Table\r\n  File \"a.png\"\r\n  Type \"RASTER\"\r\n  (400000,6200000) (0,0) Label \"1\",\r\n",
         false, 0, 255, "a.png"},
        {"a clause of no system, nothing chosen: no points, styles read",
         "Definition Table\r\n  File \"a.png\"\r\n  Type \"RASTER\"\r\n  (400000,6200000) (0,0) Label \"1\"\r\n"
         "CoordSys Earth Projection 999, 104\r\nRasterStyle  8  17\r\n",
         false, 0, 17, "a.png"},
        {"no Definition Table", "!table\r\nnothing\r\n", false, 0, 255, ""},
        {"a point line under eight parts is skipped",
         "Definition Table\r\n  File \"a.png\"\r\n  Type \"RASTER\"\r\n  (400000,6200000) (0,0)\r\n"
         "  (400640,6199520) (64,48) Label \"2\"\r\nCoordSys Earth Projection 8, 104, \"m\", 39, 0, 0.9996, 500000, 0\r\n",
         true, 1, 255, "a.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path tab = work_ / "case.tab";
        std::ofstream(tab, std::ios::binary) << c.text;
        TQVX_TabFileManager l;
        EXPECT_EQ(l.LoadTab(tab.string()), c.ok);
        EXPECT_EQ(l.ControlPoints.size(), c.points);
        EXPECT_EQ(l.Opacity, c.opacity);
        EXPECT_EQ(l.ImageFileName, c.image);
        EXPECT_EQ(l.Name(), "case.tab");
    }
    // A file that is not there fails with a reason.
    TQVX_TabFileManager l;
    EXPECT_FALSE(l.LoadTab((work_ / "none.tab").string()));
    EXPECT_FALSE(l.LastError.empty());
}

// 4 control points: Point01..Point04 with data, Point05..Point30 empty; GDAL's
// MAP driver reads the four and fits its geotransform through them.
TEST_F(RasterFiles, SavedOziMapHasThirtyPointLinesThatGdalReads) {
    fs::copy_file(kData / "picture.png", work_ / "picture.png");
    TQVX_TabFileManager l;
    ASSERT_TRUE(l.LoadGeoTiff((kData / "utm37.tif").string()));
    l.ImageFileName = (work_ / "picture.png").string();
    l.TabFileName = (work_ / "picture.map").string();
    const fs::path map = work_ / "picture.map";
    ASSERT_TRUE(l.SaveOziMap(map.string()));
    std::istringstream lines(ReadText(map));
    std::string line;
    int pointLines = 0, filled = 0;
    while (std::getline(lines, line))
        if (line.rfind("Point", 0) == 0) {
            ++pointLines;
            if (line.find(",N,") != std::string::npos) ++filled;
        }
    EXPECT_EQ(pointLines, 30);
    EXPECT_EQ(filled, 4);
    EXPECT_NE(ReadText(map).find("IWH,Map Image Width/Height,64,48\r\n"), std::string::npos);

    const auto info = nlohmann::json::parse(Shell("gdalinfo -json " + Quote(map)), nullptr, false);
    ASSERT_FALSE(info.is_discarded());
    ASSERT_TRUE(info.contains("geoTransform")) << info.dump();
    std::array<double, 6> gt{};
    for (size_t i = 0; i < 6; ++i) gt[i] = info["geoTransform"][i].template get<double>();
    for (const auto* p : l.ControlPoints) {
        // Degrees and minutes of four decimals: 1e-4 / 60 degrees, and the
        // affine's misfit of a few metres' curvature.
        EXPECT_NEAR(gt[0] + gt[1] * p->Column + gt[2] * p->Row, p->Longitude, 3e-6) << p->Column;
        EXPECT_NEAR(gt[3] + gt[4] * p->Column + gt[5] * p->Row, p->Latitude, 3e-6) << p->Row;
    }
    EXPECT_NE(info["coordinateSystem"]["wkt"].template get<std::string>().find("WGS 84"), std::string::npos);

    // Our reader takes it back (WGS 84 is the datum of the file).
    TQVX_TabFileManager back;
    ASSERT_TRUE(back.LoadOziMap(map.string())) << back.LastError;
    ASSERT_EQ(back.ControlPoints.size(), 4u);
    EXPECT_NEAR(back.ControlPoints[2]->Latitude, l.ControlPoints[2]->Latitude, 2e-6);
    EXPECT_EQ(back.ControlPoints[2]->ID, 3);
    // The picture gone: the message, false.
    fs::remove(work_ / "picture.png");
    EXPECT_FALSE(back.LoadOziMap(map.string()));
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.back(), "File \"" + (work_ / "picture.png").string() + "\" not exists");
}

// A GeoTIFF and a TAB file written over older ones of their names, killed
// at random moments: each is the older file or the whole new one.
TEST_F(RasterFiles, KilledWritesLeaveTheOlderFileOrTheWholeNewOne) {
    TQVX_TabFileManager l;
    ASSERT_TRUE(l.LoadGeoTiff((kData / "utm37.tif").string()));
    const fs::path tif = work_ / "out.tif", tab = work_ / "out.TAB";  // (the TAB takes its extension so)
    // the new files: those of the run that is not killed
    std::string newTif, newTab;
    const std::string older(200000, 'o');
    const auto plant = [&] {
        std::ofstream(tif, std::ios::binary) << older;
        std::ofstream(tab, std::ios::binary) << older;
    };
    plant();
    mztest::KillAtRandomMoments(
        20,
        [&](int) {
            try {
                l.SaveTiff(tif.string());
                l.SaveTab(tab.string(), Utm37());
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
                throw;
            }
        },
        [&](const mztest::KillRun& run) {
            const std::string t = ReadText(tif), a = ReadText(tab);
            if (run.round == 0) {
                newTif = t, newTab = a;
                ASSERT_EQ(run.exitCode, 0);
                ASSERT_TRUE(t != older && a != older && !t.empty() && !a.empty());
            }
            EXPECT_TRUE(t == older || t == newTif) << "GeoTIFF torn, " << run.When() << ": " << t.size() << " bytes";
            EXPECT_TRUE(a == older || a == newTab) << "TAB torn, " << run.When() << ": " << a.size() << " bytes";
            plant();
        });
}

// tiffinfo shows 8 bits x 4 samples; gdalinfo's corners those of the
// source file.
TEST_F(RasterFiles, SavedTiffIsRgbaWithItsGeoreference) {
    TQVX_TabFileManager l;
    ASSERT_TRUE(l.LoadGeoTiff((kData / "utm37.tif").string()));
    const fs::path tif = work_ / "out.tif";
    l.SaveTiff(tif.string());
    const std::string ti = Shell("tiffinfo " + Quote(tif));
    EXPECT_NE(ti.find("Bits/Sample: 8"), std::string::npos) << ti;
    EXPECT_NE(ti.find("Samples/Pixel: 4"), std::string::npos) << ti;
    EXPECT_NE(ti.find("Extra Samples: 1<unassoc-alpha>"), std::string::npos) << ti;
    const auto info = nlohmann::json::parse(Shell("gdalinfo -json " + Quote(tif)), nullptr, false);
    ASSERT_FALSE(info.is_discarded());
    ASSERT_TRUE(info.contains("cornerCoordinates")) << info.dump();
    // Written in the source's own system, with its corners: gdalinfo of
    // testdata/raster/utm37.tif gives EPSG:32637, upper left (400000,
    // 6200000), lower right (400640, 6199520).
    EXPECT_NE(Shell("gdalsrsinfo -o epsg " + Quote(tif)).find("EPSG:32637"), std::string::npos);
    const auto& cc = info["cornerCoordinates"];
    for (auto [key, x, y] : {std::tuple{"upperLeft", 400000.0, 6200000.0},
                             {"lowerRight", 400640.0, 6199520.0},
                             {"upperRight", 400640.0, 6200000.0}}) {
        EXPECT_NEAR(cc[key][0].get<double>(), x, 1e-3) << key;
        EXPECT_NEAR(cc[key][1].get<double>(), y, 1e-3) << key;
    }
    TQVX_TabFileManager back;
    back.ImageFileName = tif.string();
    back.LoadImage();
    EXPECT_EQ(back.ImageWidth, 64);
    EXPECT_EQ(qRed(back.Image.pixel(63, 47)), 255);
    EXPECT_EQ(qGreen(back.Image.pixel(63, 47)), 255);
}

// A raster's system and the affine map of its pixels into it: easting and
// northing (or longitude and latitude) at pixel (0, 0), a pixel along the
// columns and along the rows and the shear of a row, not square in the
// system's unit.
struct RasterSystem {
    const char* what;
    const char* id;
    const char* zone;
    const char* epsg;
    double x0, y0, sx, sy, sh;
    double tolerance;  // 1 mm in the system's unit, 1e-8 degrees
};
const RasterSystem kRasterSystems[] = {
    {"UTM 54N, metres", "CSP_WGS_84", "ZNA_UTM_ZONE_54N", "EPSG:32654", 386000, 3950000, 10, -15, 2, 1e-3},
    {"Long Island, US survey feet", "CSP_NAD83", "ZNA_NEW_YORK_LONG_ISLAND_FTUS", "EPSG:2263", 1100000, 200000, 30, -45, 6,
     3.3e-3},
    {"WGS 84 degrees", "CSG_WGS_84", "", "EPSG:4326", 139.76, 35.69, 1e-4, -1.5e-4, 2e-5, 1e-8},
};

// Control points 1, 2, ... at the pixels, made in the system and taken to
// WGS 84 by cs2cs -f %.12f <system> +to EPSG:4326 (latitude, longitude).
void AddSystemPoints(TQVX_TabFileManager& l, const RasterSystem& c, const std::vector<std::array<int, 2>>& pixels,
                     const fs::path& work) {
    std::ostringstream in;
    in.precision(15);
    for (const auto& px : pixels) in << c.x0 + c.sx * px[0] + c.sh * px[1] << ' ' << c.y0 + c.sy * px[1] << '\n';
    std::ofstream(work / "points.in") << in.str();
    const std::string from = c.epsg == std::string("EPSG:4326") ? "+proj=longlat +datum=WGS84" : c.epsg;
    std::istringstream out(Shell("cs2cs -f %.12f " + from + " +to EPSG:4326 < " + Quote(work / "points.in")));
    for (size_t i = 0; i < pixels.size(); ++i) {
        double lat = 0, lon = 0, h = 0;
        ASSERT_TRUE(out >> lat >> lon >> h);
        l.AddControlPoint(static_cast<int>(i) + 1, pixels[i][0], pixels[i][1], lat, lon);
    }
}

// A GeoTIFF in the raster's own system: the EPSG code as gdalsrsinfo reads
// it, and control points that are not square in the system's unit (10 by
// 15 units a pixel with a shear) reproduced by gdaltransform to 1 mm as
// the points themselves. The points are made in the system and taken to
// WGS 84 by cs2cs, so the expected values are cs2cs's.
TEST_F(RasterFiles, SavedTiffNamesTheRastersSystemAndReproducesItsPoints) {
    fs::copy_file(kData / "picture.png", work_ / "picture.png");
    std::vector<std::string> bodies;
    for (const RasterSystem& c : kRasterSystems) {
        SCOPED_TRACE(c.what);
        TQVX_YQVCoordSys system;
        system.AssignById(c.id, c.zone, "", "", "");
        const std::vector<std::array<int, 2>> pixels{{0, 0}, {64, 0}, {64, 48}, {0, 48}, {20, 30}};
        TQVX_TabFileManager l;
        l.ImageFileName = (work_ / "picture.png").string();
        l.TabFileName = (work_ / "picture.tab").string();
        l.LoadImage();
        l.RasterCoordSys = &system;
        AddSystemPoints(l, c, pixels, work_);
        const fs::path tif = work_ / "out.tif";
        l.SaveTiff(tif.string());
        EXPECT_NE(Shell("gdalsrsinfo -o epsg " + Quote(tif)).find(c.epsg), std::string::npos) << Shell("gdalinfo " + Quote(tif));
        std::ostringstream px;
        for (const auto& p : pixels) px << p[0] << ' ' << p[1] << '\n';
        std::ofstream(work_ / "pixels.in") << px.str();
        std::istringstream back(Shell("gdaltransform -output_xy " + Quote(tif) + " < " + Quote(work_ / "pixels.in")));
        for (const auto& p : pixels) {
            double x = 0, y = 0;
            ASSERT_TRUE(back >> x >> y);
            EXPECT_NEAR(x, c.x0 + c.sx * p[0] + c.sh * p[1], c.tolerance) << p[0] << ' ' << p[1];
            EXPECT_NEAR(y, c.y0 + c.sy * p[1], c.tolerance) << p[0] << ' ' << p[1];
        }
        bodies.push_back(ReadText(tif));
        // Our reader takes the file back: its first corner is the first point.
        TQVX_TabFileManager reread;
        ASSERT_TRUE(reread.LoadGeoTiff(tif.string())) << reread.LastError;
        ASSERT_FALSE(reread.ControlPoints.empty());
        EXPECT_NEAR(reread.ControlPoints[0]->Latitude, l.ControlPoints[0]->Latitude, 1e-8);
        EXPECT_NEAR(reread.ControlPoints[0]->Longitude, l.ControlPoints[0]->Longitude, 1e-8);
    }
    EXPECT_NE(bodies[0], bodies[2]) << "UTM and WGS 84 writes differ";
}

// A raster TAB in metres, in US survey feet and in degrees, read by GDAL
// (its GeoTIFF driver takes the TAB beside a TIFF without keys; its JPEG
// driver drops the TAB's system): the system gdalsrsinfo finds is the one
// the layer's system names, and the geotransform GDAL fits to the TAB's
// points is the one the points were made from in the system's own unit
// (cs2cs took them to WGS 84). Our reader takes each file back.
TEST_F(RasterFiles, SavedTabNamesTheRastersSystemInItsUnit) {
    const fs::path plain = work_ / "picture.tif";
    Shell("gdal_translate -q -of GTiff " + Quote(kData / "picture.png") + " " + Quote(plain));
    ASSERT_TRUE(fs::exists(plain));
    for (const RasterSystem& c : kRasterSystems) {
        SCOPED_TRACE(c.what);
        TQVX_YQVCoordSys system;
        system.AssignById(c.id, c.zone, "", "", "");
        TQVX_TabFileManager l;
        l.ImageFileName = plain.string();
        AddSystemPoints(l, c, {{0, 0}, {63, 0}, {63, 47}, {0, 47}}, work_);
        l.SaveTab((work_ / "picture.tab").string(), &system);
        const std::string tab = ReadText(work_ / "picture.TAB");
        EXPECT_NE(Shell("gdalsrsinfo -o epsg " + Quote(plain)).find(c.epsg), std::string::npos)
            << tab << Shell("gdalinfo " + Quote(plain));
        const auto info = nlohmann::json::parse(Shell("gdalinfo -json " + Quote(plain)), nullptr, false);
        ASSERT_TRUE(!info.is_discarded() && info.contains("geoTransform")) << tab;
        const auto gt = info["geoTransform"];
        const double expected[6] = {c.x0, c.sx, c.sh, c.y0, 0, c.sy};
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(gt[k].get<double>(), expected[k], c.tolerance) << k << "\n" << tab;
        TQVX_TabFileManager back;
        ASSERT_TRUE(back.LoadTab((work_ / "picture.TAB").string())) << back.LastError << "\n" << tab;
        ASSERT_EQ(back.ControlPoints.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(back.ControlPoints[i]->Latitude, l.ControlPoints[i]->Latitude, 1e-9);
            EXPECT_NEAR(back.ControlPoints[i]->Longitude, l.ControlPoints[i]->Longitude, 1e-9);
        }
    }
}

// The picture's name in a charset that holds it (Python decodes the File
// line as that code page); a name no charset holds keeps its own bytes
// under Neutral. Our reader finds the picture again either way.
TEST_F(RasterFiles, SavedTabNamesThePictureInItsCharset) {
    struct Case {
        const char* name;
        const char* charset;
        const char* codec;  // Python's, for the File line
    } cases[] = {
        {"plan.jpg", "WindowsLatin1", "cp1252"},
        {"\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0 5.jpg", "WindowsCyrillic", "cp1251"},
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA \xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0.jpg",
         "Neutral", "utf-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path picture = work_ / c.name;
        fs::copy_file(kData / "picture.jpg", picture, fs::copy_options::overwrite_existing);
        TQVX_TabFileManager l;
        ASSERT_TRUE(l.LoadGeoTiff((kData / "utm37.tif").string()));
        l.ImageFileName = picture.string();
        const fs::path tab = work_ / "named.TAB";
        l.SaveTab(tab.string(), Utm37());
        const std::string text = ReadText(tab);
        EXPECT_NE(text.find(std::string("!charset ") + c.charset + "\r\n"), std::string::npos) << text;
        const std::string line =
            Shell("/usr/bin/python3 -c \"import sys; print([l for l in open(sys.argv[1], encoding='" + std::string(c.codec) +
                  "').read().splitlines() if 'File' in l][0].strip())\" " + Quote(tab));
        EXPECT_EQ(line, std::string("File \"") + c.name + "\"\n");
        TQVX_TabFileManager back;
        ASSERT_TRUE(back.LoadTab(tab.string())) << back.LastError;
        EXPECT_EQ(back.GetImageFileName(), picture.string());
    }
}

void WriteKml(const fs::path& path, const std::string& href, const std::string& name) {
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">"
                           "<Document><Folder><GroundOverlay><name>"
                        << name << "</name><Icon><href>" << href
                        << "</href></Icon><LatLonBox><north>55.94</north><south>55.93</south><east>37.41</east>"
                           "<west>37,40</west></LatLonBox></GroundOverlay></Folder></Document></kml>";
}

TEST_F(RasterFiles, KmlGroundOverlays) {
    fs::create_directories(work_ / "img");
    fs::copy_file(kData / "picture.png", work_ / "img" / "picture.png");
    fs::copy_file(kData / "picture.png", work_ / ".." / "outside.png");
    struct Case {
        const char* href;
        bool ok;
    } cases[] = {{"img/picture.png", true}, {"/img/picture.png", true},          {"img\\picture.png", true},
                 {"../outside.png", false}, {"http://example.org/a.png", false}, {"img/none.png", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.href);
        WriteKml(work_ / "o.kml", c.href, "Overlay");
        std::vector<std::unique_ptr<TQVX_TabFileManager>> added;
        EXPECT_EQ(LoadKmlOrKmz((work_ / "o.kml").string(), [&](auto l) { added.push_back(std::move(l)); }), c.ok);
        ASSERT_EQ(added.size(), c.ok ? 1u : 0u);
        if (!c.ok) continue;
        const auto& l = *added[0];
        EXPECT_EQ(l.Name(), "Overlay");
        EXPECT_EQ(l.ImageFileName, (work_ / "img" / "picture.png").string());
        ASSERT_EQ(l.ControlPoints.size(), 4u);
        EXPECT_EQ(l.ControlPoints[2]->Column, 63);
        EXPECT_EQ(l.ControlPoints[2]->Row, 47);
        EXPECT_EQ(l.ControlPoints[2]->Latitude, 55.93);
        EXPECT_EQ(l.ControlPoints[0]->Longitude, 37.40);  // "37,40": either separator
        EXPECT_EQ(l.ControlPoints[3]->Label, "3");
    }
}

void Zip(const fs::path& archive, const std::vector<std::pair<std::string, std::string>>& members) {
    int err = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : members) {
        auto* copy = static_cast<char*>(malloc(data.size()));
        memcpy(copy, data.data(), data.size());
        zip_source_t* s = zip_source_buffer(z, copy, data.size(), 1);
        zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE);
    }
    ASSERT_EQ(zip_close(z), 0);
}

TEST_F(RasterFiles, KmzUsesItsLastKmlAndRefusesMembersLeavingItsFolder) {
    WriteKml(work_ / "a.kml", "picture.png", "First");
    WriteKml(work_ / "b.kml", "picture.png", "Second");
    const std::string png = ReadText(kData / "picture.png");
    Zip(work_ / "two.kmz", {{"a.kml", ReadText(work_ / "a.kml")}, {"b.kml", ReadText(work_ / "b.kml")}, {"picture.png", png}});
    std::vector<std::unique_ptr<TQVX_TabFileManager>> added;
    ASSERT_TRUE(LoadKmlOrKmz((work_ / "two.kmz").string(), [&](auto l) { added.push_back(std::move(l)); }));
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]->Name(), "Second");
    // The unpacked files are gone, the picture stays in memory.
    EXPECT_FALSE(fs::exists(added[0]->ImageFileName));
    EXPECT_EQ(added[0]->ImageWidth, 64);

    // A member climbing out of the folder refuses the whole archive.
    Zip(work_ / "evil.kmz", {{"a.kml", ReadText(work_ / "a.kml")}, {"../escaped.png", png}});
    added.clear();
    EXPECT_FALSE(LoadKmlOrKmz((work_ / "evil.kmz").string(), [&](auto l) { added.push_back(std::move(l)); }));
    EXPECT_TRUE(added.empty());
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "escaped.png"));
    // No KML inside.
    Zip(work_ / "empty.kmz", {{"picture.png", png}});
    messages_.clear();
    EXPECT_FALSE(LoadKmlOrKmz((work_ / "empty.kmz").string(), [&](auto l) { added.push_back(std::move(l)); }));
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.back(), "Not correct *.kmz file");
}

}  // namespace
}  // namespace qvx
