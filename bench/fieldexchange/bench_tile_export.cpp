// An 8192 x 8192 raster level written as background tiles (4096 tiles of
// 128 x 128) by the tile database, beside the anchor: the same tiles cut
// and encoded by LodePNG and stored by one prepared sqlite3 insert in one
// transaction. The tile database encodes each row of tiles on every core,
// the anchor on one: Time is the wall clock, CPU the process's CPU time
// on all its threads.
#include "fieldexchange/YQVBackground.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <lodepng.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using namespace qvx;

const QImage& Level() {
    static QImage image = [] {
        QImage i(8192, 8192, QImage::Format_ARGB32);
        for (int y = 0; y < i.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(i.scanLine(y));
            for (int x = 0; x < i.width(); ++x) line[x] = qRgba(x & 255, y & 255, (x ^ y) & 255, 255);
        }
        return i;
    }();
    return image;
}

void TileDatabaseWriteLevel(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("bg.sqlitedb").toStdString();
    for (auto _ : state) {
        TYQVBackground bg(file, false, false);
        bg.WriteLevel(Level(), 16, 128 * 1000, 128 * 2000);
    }
    // BENCH_TILES_COPY=path keeps the tile file written, to compare builds.
    if (const char* keep = std::getenv("BENCH_TILES_COPY"); keep && *keep)
        std::filesystem::copy_file(file, keep, std::filesystem::copy_options::overwrite_existing);
}
BENCHMARK(TileDatabaseWriteLevel)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();

void LodePngAndOneInsert(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("bare.sqlitedb").toStdString();
    const QImage& image = Level();
    for (auto _ : state) {
        std::filesystem::remove(file);
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE images (zoom int, x int, y int, flags int, length int, data blob)", nullptr, nullptr,
                     nullptr);
        sqlite3_exec(db, "CREATE INDEX images_tile ON images (zoom, x, y, flags)", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlbridge::PrepareHandle(db, "INSERT INTO images (zoom,x,y,flags,length,data) values(16,?,?,2,?,?)", &insert);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        std::vector<unsigned char> rgba(128 * 128 * 4);
        for (int r = 0; r < image.height(); r += 128)
            for (int c = 0; c < image.width(); c += 128) {
                for (int j = 0; j < 128; ++j) {
                    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(r + j)) + c;
                    for (int i = 0; i < 128; ++i) {
                        unsigned char* p = &rgba[(j * 128 + i) * 4];
                        p[0] = qRed(line[i]), p[1] = qGreen(line[i]), p[2] = qBlue(line[i]), p[3] = qAlpha(line[i]);
                    }
                }
                unsigned char* png = nullptr;
                size_t size = 0;
                lodepng_encode32(&png, &size, rgba.data(), 128, 128);
                sqlite3_bind_int(insert, 1, c / 128);
                sqlite3_bind_int(insert, 2, r / 128);
                sqlite3_bind_int(insert, 3, static_cast<int>(size));
                sqlite3_bind_blob(insert, 4, png, static_cast<int>(size), SQLITE_TRANSIENT);
                sqlite3_step(insert);
                sqlite3_reset(insert);
                free(png);
            }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
}
BENCHMARK(LodePngAndOneInsert)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
