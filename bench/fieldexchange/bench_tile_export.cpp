// An 8192 x 8192 raster level written as background tiles (4096 tiles of
// 128 x 128) by the tile database, beside anchors that store the same tiles
// by one prepared sqlite3 insert in one transaction: encoded by libpng as
// the tile database encodes them (the same bytes, like for like, the label
// saying whether the bytes matched), on one thread and on as many threads as
// the tile database takes, a row of tiles at a time; and encoded by LodePNG
// on one thread (another encoder, a floor). The tile database encodes each
// row of tiles on every core: Time is the wall clock, CPU the process's CPU
// time on all its threads. A core's pace falls when all of them run, so the
// CPU time of a run on every core is compared with the anchor on as many.
#include "fieldexchange/YQVBackground.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include "utils/Cores.h"

#include <benchmark/benchmark.h>
#include <lodepng.h>
#include <png.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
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

// An FNV-1a digest of a tile file's tiles in row order.
uint64_t TileDigest(const std::string& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlbridge::PrepareHandle(db, "SELECT data FROM images ORDER BY y, x", &st);
    uint64_t h = 1469598103934665603ull;
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(st, 0));
        for (int i = 0, n = sqlite3_column_bytes(st, 0); i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return h;
}

uint64_t& TileDatabaseDigest() {
    static uint64_t digest = 0;
    return digest;
}

void TileDatabaseWriteLevel(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("bg.sqlitedb").toStdString();
    // Drawn before the clock starts, as it is for the anchors that follow.
    const QImage& image = Level();
    for (auto _ : state) {
        TYQVBackground bg(file, false, false);
        bg.WriteLevel(image, 16, 128 * 1000, 128 * 2000);
    }
    TileDatabaseDigest() = TileDigest(file);
    // BENCH_TILES_COPY=path keeps the tile file written, to compare builds.
    if (const char* keep = std::getenv("BENCH_TILES_COPY"); keep && *keep)
        std::filesystem::copy_file(file, keep, std::filesystem::copy_options::overwrite_existing);
}
BENCHMARK(TileDatabaseWriteLevel)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();

// One tile's PNG by libpng with the tile database's settings: 8-bit RGBA
// from the image's B, G, R, A bytes, zlib level 9, the resolution in pHYs.
void EncodeTile(const QImage& image, int c, int r, std::string& out) {
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) std::abort();
    png_set_compression_level(png, 9);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
        },
        [](png_structp) {});
    png_set_IHDR(png, info, 128, 128, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_bgr(png);
    png_set_pHYs(png, info, static_cast<png_uint_32>(image.dotsPerMeterX()), static_cast<png_uint_32>(image.dotsPerMeterY()),
                 PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (int j = 0; j < 128; ++j) {
        auto* line = const_cast<png_bytep>(image.constScanLine(r + j)) + c * 4;
        png_write_rows(png, &line, 1);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
}

// A fresh tile file with the tile table and its index, its insert prepared
// and a transaction begun: the anchors' start.
void OpenBareTiles(const std::string& file, sqlite3*& db, sqlite3_stmt*& insert) {
    std::filesystem::remove(file);
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE images (zoom int, x int, y int, flags int, length int, data blob)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE INDEX images_tile ON images (zoom, x, y, flags)", nullptr, nullptr, nullptr);
    sqlbridge::PrepareHandle(db, "INSERT INTO images (zoom,x,y,flags,length,data) values(16,?,?,2,?,?)", &insert);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
}

// Whether the anchor's tile file holds the tile database's bytes.
void SameBytesLabel(benchmark::State& state, const std::string& file, const char* threads) {
    const uint64_t digest = TileDigest(file);
    state.SetLabel(std::string(TileDatabaseDigest() == 0        ? "like-for-like (the tile database did not run)"
                               : TileDatabaseDigest() == digest ? "like-for-like: the same bytes"
                                                                : "like-for-like: THE BYTES DIFFER") +
                   threads);
}

void LibpngSameBytesAndOneInsert(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("bare.sqlitedb").toStdString();
    const QImage& image = Level();
    std::string png;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_stmt* insert = nullptr;
        OpenBareTiles(file, db, insert);
        for (int r = 0; r < image.height(); r += 128)
            for (int c = 0; c < image.width(); c += 128) {
                EncodeTile(image, c, r, png);
                sqlite3_bind_int(insert, 1, c / 128);
                sqlite3_bind_int(insert, 2, r / 128);
                sqlite3_bind_int(insert, 3, static_cast<int>(png.size()));
                sqlite3_bind_blob(insert, 4, png.data(), static_cast<int>(png.size()), SQLITE_STATIC);
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
    SameBytesLabel(state, file, "");
}
BENCHMARK(LibpngSameBytesAndOneInsert)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();

// The same bytes on as many threads as the tile database takes: each row's
// tiles are taken one by one by the threads, then stored in order by this
// one while the others wait for the next row.
void LibpngSameBytesOnAsManyThreads(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("bare.sqlitedb").toStdString();
    const QImage& image = Level();
    const int across = image.width() / 128;
    const int workers = std::max(1, std::min<int>(across, static_cast<int>(utils::UsableCores())));
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_stmt* insert = nullptr;
        OpenBareTiles(file, db, insert);
        std::vector<std::string> png(static_cast<size_t>(across));
        std::atomic<int> next{0};
        int row = 0;
        // Twice a row: once when its tiles are encoded, once when they are stored.
        std::barrier sync(workers);
        auto encodeRows = [&] {
            for (;;) {
                sync.arrive_and_wait();
                if (row >= image.height()) return;
                for (int k; (k = next.fetch_add(1)) < across;) EncodeTile(image, k * 128, row, png[static_cast<size_t>(k)]);
                sync.arrive_and_wait();
            }
        };
        std::vector<std::jthread> helpers;
        for (int t = 1; t < workers; ++t) helpers.emplace_back(encodeRows);
        for (;; row += 128) {
            next = 0;
            sync.arrive_and_wait();
            if (row >= image.height()) break;
            for (int k; (k = next.fetch_add(1)) < across;) EncodeTile(image, k * 128, row, png[static_cast<size_t>(k)]);
            sync.arrive_and_wait();
            for (int k = 0; k < across; ++k) {
                const std::string& p = png[static_cast<size_t>(k)];
                sqlite3_bind_int(insert, 1, k);
                sqlite3_bind_int(insert, 2, row / 128);
                sqlite3_bind_int(insert, 3, static_cast<int>(p.size()));
                sqlite3_bind_blob(insert, 4, p.data(), static_cast<int>(p.size()), SQLITE_STATIC);
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
        }
        helpers.clear();
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
    SameBytesLabel(state, file, (" on " + std::to_string(workers) + " threads").c_str());
}
BENCHMARK(LibpngSameBytesOnAsManyThreads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();

void LodePngAndOneInsert(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("bare.sqlitedb").toStdString();
    const QImage& image = Level();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_stmt* insert = nullptr;
        OpenBareTiles(file, db, insert);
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
    state.SetLabel("floor: another encoder");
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
