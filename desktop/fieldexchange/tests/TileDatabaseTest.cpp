#include "fieldexchange/YQVBackground.h"
#include "core/Exceptions.h"
#include "gisformats/TabFileManager.h"
#include "../../gisformats/tests/RasterSurface.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>
#include <vector>

using namespace qvx;

namespace {

struct TDb {
    explicit TDb(const std::string& file) { EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK); }
    ~TDb() { sqlite3_close(db); }
    std::vector<std::vector<QByteArray>> Rows(const std::string& sql) const {
        std::vector<std::vector<QByteArray>> out;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlbridge::PrepareHandle(db, sql, &st), SQLITE_OK) << sql;
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            std::vector<QByteArray> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const void* p = sqlite3_column_blob(st, c);
                row.emplace_back(p ? QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(st, c)) : QByteArray());
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        return out;
    }
    void Exec(const std::string& sql) const { EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK); }
    sqlite3* db = nullptr;
};

// A synthetic raster in one colour from (55.77, 37.60) to (55.75, 37.60 + span).
std::unique_ptr<TQVX_TabFileManager> Raster(QRgb colour, int width = 400, int height = 300, double span = 0.05) {
    auto l = std::make_unique<TQVX_TabFileManager>();
    l->SetName("scan.png");
    l->Image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    l->Image.fill(colour);
    l->ImageWidth = width, l->ImageHeight = height;
    l->AddControlPoint(1, 0, 0, 55.77, 37.60);
    l->AddControlPoint(2, width, height, 55.77 - 0.4 * span, 37.60 + span);
    return l;
}

// Colour type and bit depth of a PNG's header.
std::pair<int, int> PngHeader(const QByteArray& png) {
    if (png.size() < 26 || !png.startsWith("\x89PNG")) return {-1, -1};
    return {static_cast<uint8_t>(png[24]), static_cast<uint8_t>(png[25])};
}

}  // namespace

TEST(TileDatabase, GridAgreesWithProjAndWrapsLongitudes) {
    // cs2cs -d 6 EPSG:4326 EPSG:3857 of (55.76, 37.60), (-33.86, 151.21), (47.5, 190).
    const struct {
        double lat, lon, e, n;
    } ref[] = {{55.76, 37.60, 4185612.853827, 7510786.045804},
               {-33.86, 151.21, 16832620.202851, -4010018.902273},
               {47.5, 190, -18924313.434857, 6024072.119374}};
    const double half = std::numbers::pi * 6378137.0;
    for (int z : {2, 12, 17, 23})
        for (const auto& r : ref) {
            const double world = 128.0 * std::ldexp(1.0, z);
            const QPointF p = LatLonToTilePixel(z, r.lat, r.lon);
            EXPECT_NEAR(p.x(), (r.e + half) / (2 * half) * world, 1e-6 * std::max(1.0, world / 1e6)) << z;
            EXPECT_NEAR(p.y(), (half - r.n) / (2 * half) * world, 1e-6 * std::max(1.0, world / 1e6)) << z;
        }
    // Latitudes beyond the grid's edge stay on it.
    EXPECT_NEAR(LatLonToTilePixel(3, 89.9, 0).y(), 0.0, 1e-6);
    EXPECT_NEAR(LatLonToTilePixel(3, -89.9, 0).y(), 1024.0, 1e-6);
}

TEST(TileDatabase, ZoomAndLowestLevel) {
    EXPECT_EQ(TYQVBackground::LowestLevelOf(384, 256, 12), 11);
    EXPECT_EQ(TYQVBackground::LowestLevelOf(128, 4096, 3), 3);
    EXPECT_EQ(TYQVBackground::LowestLevelOf(4096, 4096, 5), 2);
    // 255 pixels: n = 2 blocks of 1 degree each; 360/2^9 <= 1 <= 360/2^8.
    EXPECT_EQ(TYQVBackground::ZoomOf(255, 10, 12), 9);
    EXPECT_EQ(TYQVBackground::ZoomOf(127, 0, 180), 2);
    // A span too fine for every level keeps the highest level the grid holds.
    EXPECT_EQ(TYQVBackground::ZoomOf(100, 10, 10 + 1e-9), TYQVBackground::kMaxZoom);
}

TEST(TileDatabase, ExportWritesEveryLevelAsRgbaTiles) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("bg.sqlitedb").toStdString();
    // Ten degrees wide: still a few pixels at level 1.
    auto raster = Raster(qRgb(200, 30, 40), 400, 300, 10);
    const int native = TYQVBackground::NativeZoom(*raster);
    ASSERT_EQ(native, 8);
    int lowest = 0;
    std::vector<std::string> lines;
    for (bool first : {false, true}) {
        TYQVBackground bg(file, first, false);
        bg.Hooks.ShowLine = [&](const std::string& l) { lines.push_back(l); };
        bg.ExportRasterLayers(*raster);
        lowest = first ? 1 : bg.LowestLevel;
        TDb db(file);
        std::map<int, int> counts;
        for (const auto& row : db.Rows("select zoom, count(*) from images group by zoom"))
            counts[row[0].toInt()] = row[1].toInt();
        ASSERT_FALSE(counts.empty());
        EXPECT_EQ(counts.rbegin()->first, native);
        EXPECT_EQ(counts.begin()->first, lowest) << first;
        EXPECT_EQ(static_cast<int>(counts.size()), native - lowest + 1);
        // levelview keeps the computed level, also with "Create since first level".
        const auto view = db.Rows("select zoom from levelview");
        ASSERT_EQ(view.size(), 1u);
        EXPECT_GE(view[0][0].toInt(), 2);
        for (const auto& row : db.Rows("select length, data, flags from images")) {
            EXPECT_EQ(row[0].toInt(), row[1].size());
            EXPECT_EQ(row[2].toInt(), 2);
            EXPECT_EQ(PngHeader(row[1]), std::make_pair(8, 6));
            const QImage tile = QImage::fromData(row[1], "PNG");
            EXPECT_EQ(tile.size(), QSize(128, 128));
        }
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Image Write Level = " + std::to_string(native)), lines.end());
    // The command-line tools read the file as well: every level from 1 up, and a valid RGBA tile.
    std::string listing;
    if (FILE* p = popen(("sqlite3 '" + file + "' 'select zoom, count(*) from images group by zoom'").c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) listing += buf;
        pclose(p);
    }
    EXPECT_EQ(listing.substr(0, 2), "1|");
    EXPECT_NE(listing.find("\n8|"), std::string::npos) << listing;
    const std::string tileFile = dir.filePath("tile.png").toStdString();
    {
        TDb db(file);
        const auto one = db.Rows("select data from images where zoom=8 limit 1");
        ASSERT_EQ(one.size(), 1u);
        FILE* out = std::fopen(tileFile.c_str(), "wb");
        std::fwrite(one[0][0].constData(), 1, one[0][0].size(), out);
        std::fclose(out);
    }
    std::string check;
    if (FILE* p = popen(("pngcheck '" + tileFile + "'").c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) check += buf;
        EXPECT_EQ(pclose(p), 0) << check;
    }
    EXPECT_NE(check.find("128x128, 32-bit RGB+alpha"), std::string::npos) << check;
    // The raster's colour lands on the tile holding its first control point.
    TDb db(file);
    const QPointF p = LatLonToTilePixel(native, 54.0, 42.0);
    const auto rows = db.Rows("select data from images where zoom=" + std::to_string(native) +
                              " and x=" + std::to_string(int(p.x()) / 128) + " and y=" + std::to_string(int(p.y()) / 128));
    ASSERT_EQ(rows.size(), 1u);
    const QImage tile = QImage::fromData(rows[0][0], "PNG").convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(tile.pixel(int(p.x()) % 128, int(p.y()) % 128), qRgba(200, 30, 40, 255));
}

TEST(TileDatabase, AStoppedExportKeepsTheLevelsWritten) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("bg.sqlitedb").toStdString();
    auto raster = Raster(qRgb(200, 30, 40), 400, 300, 10);
    ASSERT_EQ(TYQVBackground::NativeZoom(*raster), 8);
    // Levels go from the native one down; the caller stops inside level 6,
    // at its first report or after some of its tiles.
    for (int reportsInSix : {1, 2}) {
        std::filesystem::remove(file);
        TYQVBackground bg(file, false, false);
        int level = 0, heard = 0;
        bg.Hooks.ShowLine = [&](const std::string& l) {
            if (l.rfind("Image Write Level = ", 0) == 0) level = std::stoi(l.substr(20));
        };
        std::vector<double> shares;
        bg.Hooks.StepProgress = [&](double f, const std::string&) {
            shares.push_back(f);
            return level != 6 || ++heard < reportsInSix;
        };
        EXPECT_THROW(bg.ExportRasterLayers(*raster), ExcCancelledByUser);
        EXPECT_EQ(level, 6);
        TDb db(file);
        std::map<int, int> counts;
        for (const auto& row : db.Rows("select zoom, count(*) from images group by zoom"))
            counts[row[0].toInt()] = row[1].toInt();
        EXPECT_EQ(counts.size(), 2u) << reportsInSix;  // 8 and 7; none of 6
        EXPECT_GT(counts[8], 0);
        EXPECT_GT(counts[7], 0);
        EXPECT_EQ(counts.count(6), 0u);
        ASSERT_FALSE(shares.empty());
        EXPECT_EQ(shares.front(), 0.0);
    }
}

TEST(TileDatabase, AppendKeepsStoredOpaquePixelsAndOtherFlags) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("bg.sqlitedb").toStdString();
    const int z = 12;
    {
        TYQVBackground bg(file, false, false);
        // The left half opaque red, the right half transparent.
        QImage first(256, 128, QImage::Format_ARGB32);
        first.fill(0x00FFFFFFu);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 64; ++x) first.setPixel(x, y, qRgba(255, 0, 0, 255));
        bg.WriteLevel(first, z, 128 * 10, 128 * 20);
    }
    {
        TDb db(file);
        // A tile of other flags and a damaged stored tile.
        db.Exec("insert into images (zoom,x,y,flags,length,data) values (12,10,20,5,3,x'010203')");
        db.Exec("update images set data = x'00', length = 1 where zoom=12 and x=11 and y=20 and flags=2");
    }
    {
        TYQVBackground bg(file, false, true);
        QImage second(256, 128, QImage::Format_ARGB32);
        second.fill(qRgba(0, 0, 255, 255));
        bg.WriteLevel(second, z, 128 * 10, 128 * 20);
    }
    TDb db(file);
    EXPECT_EQ(db.Rows("select * from images where flags=5").size(), 1u);
    EXPECT_EQ(db.Rows("select * from images where flags=2").size(), 2u);
    const auto merged = db.Rows("select data from images where zoom=12 and x=10 and y=20 and flags=2");
    ASSERT_EQ(merged.size(), 1u);
    const QImage t = QImage::fromData(merged[0][0], "PNG").convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(t.pixel(10, 10), qRgba(255, 0, 0, 255));
    EXPECT_EQ(t.pixel(100, 10), qRgba(0, 0, 255, 255));
    const auto replaced = db.Rows("select data from images where zoom=12 and x=11 and y=20 and flags=2");
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(QImage::fromData(replaced[0][0], "PNG").convertToFormat(QImage::Format_ARGB32).pixel(5, 5), qRgba(0, 0, 255, 255));
}

// A tile database another program wrote without the level-view table: the
// export appends to it and the table is made with the level.
// A level many tiles wide, whose tiles are encoded side by side: every tile
// holds its own part of the image (no two tiles alike, the right and bottom
// tiles part outside the image), and an appended level merges each tile with
// the one stored at its own place.
TEST(TileDatabase, EveryTileOfAWideLevelHoldsItsOwnPixels) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("bg.sqlitedb").toStdString();
    const int z = 14, x0 = 128 * 40, y0 = 128 * 70;
    auto pixel = [](int x, int y) { return qRgba((x * 7 + y) & 255, (y * 13 + x / 3) & 255, (x * y) & 255, 255); };
    QImage image(128 * 20 + 37, 128 * 2 + 5, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, pixel(x, y));
    // The second write covers the left half of each tile of the first row.
    QImage half(image.width(), 128, QImage::Format_ARGB32);
    half.fill(0x00FFFFFFu);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < half.width(); ++x)
            if (x % 128 < 64) half.setPixel(x, y, qRgba(1, 2, 3, 255));
    {
        TYQVBackground bg(file, false, false);
        bg.WriteLevel(image, z, x0, y0);
    }
    {
        TYQVBackground bg(file, false, true);
        bg.WriteLevel(half, z, x0, y0);
    }
    TDb db(file);
    const auto rows = db.Rows("select x, y, length, data from images where zoom=14 and flags=2 order by y, x");
    ASSERT_EQ(rows.size(), 21u * 3u);
    size_t checked = 0;
    for (const auto& row : rows) {
        const int c = (row[0].toInt() - x0 / 128) * 128, r = (row[1].toInt() - y0 / 128) * 128;
        EXPECT_EQ(row[2].toInt(), row[3].size());
        const QImage t = QImage::fromData(row[3], "PNG").convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(t.size(), QSize(128, 128)) << c << " " << r;
        // The bytes Qt's own writer gives the same pixels, as tiles were written before.
        QByteArray qt;
        QBuffer buffer(&qt);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(t.save(&buffer, "PNG", 0));
        EXPECT_TRUE(qt == row[3]) << "tile " << c / 128 << "," << r / 128 << " is not what Qt writes";
        for (int j = 0; j < 128; j += 9)
            for (int i = 0; i < 128; i += 5) {
                const int x = c + i, y = r + j;
                // The stored opaque pixels win over the appended ones;
                // beyond both images a tile is transparent.
                const std::string at = "tile " + std::to_string(c / 128) + "," + std::to_string(r / 128) + " pixel " +
                                       std::to_string(i) + "," + std::to_string(j);
                if (x < image.width() && y < image.height())
                    ASSERT_EQ(t.pixel(i, j), pixel(x, y)) << at;
                else if (y < half.height() && x < half.width() && i < 64)
                    ASSERT_EQ(t.pixel(i, j), qRgba(1, 2, 3, 255)) << at;
                else
                    ASSERT_EQ(qAlpha(t.pixel(i, j)), 0) << at;
                ++checked;
            }
    }
    EXPECT_GT(checked, 20000u);
}

TEST(TileDatabase, AppendMakesAMissingLevelView) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("bg.sqlitedb").toStdString();
    {
        TDb db(file);
        db.Exec("CREATE TABLE images (zoom int, x int, y int, flags int, length int, data blob)");
    }
    {
        TYQVBackground bg(file, false, true);
        bg.SetLevelView(9);
        bg.SetLevelView(11);
    }
    TDb db(file);
    const auto rows = db.Rows("select zoom from levelview");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], QByteArray("11"));
}

TEST(TileDatabase, ViewLoaderAssemblesStoredTiles) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("bg.sqlitedb").toStdString();
    auto raster = Raster(qRgb(10, 120, 30));
    TYQVBackground bg(file, false, false);
    bg.ExportRasterLayers(*raster);
    const int z = TYQVBackground::NativeZoom(*raster);
    auto view = bg.LoadViewImage(z, 55.769, 37.601, 55.751, 37.649);
    ASSERT_TRUE(view.Image);
    EXPECT_EQ(view.Image->width() % 128, 0);
    EXPECT_LT(view.TopLeft.x(), 128);
    const QPoint mid = (view.TopLeft + view.BottomRight) / 2;
    EXPECT_EQ(view.Image->pixel(mid), qRgba(10, 120, 30, 255));
    // A view far from every stored tile gives no image.
    EXPECT_FALSE(bg.LoadViewImage(z, -10, -50, -10.01, -49.99).Image);
}

TEST(TileDatabase, BadFilesAndTooFewPoints) {
    QTemporaryDir dir;
    const std::string junk = dir.filePath("junk.sqlitedb").toStdString();
    FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("this is no database at all, not even close to one.....", f);
    std::fclose(f);
    EXPECT_THROW(TYQVBackground(junk, false, true), ETileDatabaseError);
    EXPECT_THROW(TYQVBackground(dir.filePath("missing.sqlitedb").toStdString(), false, true), ETileDatabaseError);
    TYQVBackground bg(dir.filePath("bg.sqlitedb").toStdString(), false, false);
    TQVX_TabFileManager one;
    one.AddControlPoint(1, 0, 0, 10, 10);
    std::string alert;
    bg.Hooks.Alert = [&](const std::string& t) { alert = t; };
    bg.ExportRasterLayers(one);
    EXPECT_FALSE(alert.empty());
    // A raster too big for any level: No writes nothing and keeps levelview.
    auto big = Raster(qRgb(1, 2, 3), 4000, 10);
    big->ControlPoints.back()->Latitude = 54.77;
    big->ControlPoints.back()->Longitude = 37.61;
    TDb before(dir.filePath("bg.sqlitedb").toStdString());
    const auto levelBefore = before.Rows("select zoom from levelview");
    int asked = 0;
    bg.Hooks.AskWarning = [&](const std::string& t) {
        EXPECT_EQ(t.rfind("Error - \"Image is big, on Level = ", 0), 0u) << t;
        return ++asked < 2;
    };
    bg.ExportRasterLayers(*big);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(before.Rows("select * from images").empty());
    EXPECT_EQ(before.Rows("select zoom from levelview"), levelBefore);
}

TEST(TileDatabase, OpenedAsAMapLayerItDrawsTheView) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("bg.sqlitedb").toStdString();
    {
        auto raster = Raster(qRgb(10, 120, 30), 400, 300, 10);
        TYQVBackground bg(file, false, false);
        bg.ExportRasterLayers(*raster);
    }
    TQVX_TileDatabaseLayer layer(file);
    EXPECT_EQ(layer.Name(), "bg.sqlitedb");
    // A view over the raster at its own level (8: 1.6 degrees a 128-pixel block).
    test::LinearSurface map(600, 400, 38.0, 51.0, 46.0, 55.0);
    QImage& bmp = map.Bitmap();
    layer.Draw(map, map.ClientRect(), bmp, false);
    ASSERT_GT(layer.ImageWidth, 0);
    EXPECT_EQ(layer.ControlPoints.size(), 2u);
    EXPECT_EQ(bmp.pixel(300, 200), qRgba(10, 120, 30, 255));
    // A view without tiles keeps the last image.
    test::LinearSurface away(600, 400, -60.0, -20.0, -56.0, -17.5);
    layer.Draw(away, away.ClientRect(), away.Bitmap(), false);
    EXPECT_GT(layer.ImageWidth, 0);
    EXPECT_THROW(TQVX_TileDatabaseLayer(dir.filePath("none.sqlitedb").toStdString()), ETileDatabaseError);
}
