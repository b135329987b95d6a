// Writer of geoid tile databases for the tests: SQLite tables with 8- or
// 16-bit grey PNG tiles made by LodePNG.
#pragma once

#include <lodepng.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace models_test {

// Builds a small SQLite geoid database out of a TileDbSpec. writeTileDatabase fills the Version,
// Header and Grid tables from the spec's fields, then calls height at the nodes of each tile,
// packs the results into grey samples and stores them as one PNG per row of Tiles. The caller must
// set height, since it has no default, and keep the extents consistent with steps and counts. Node
// positions are worked out from xmax, dx, ymin and dy; xmin and ymax are merely stored.
struct TileDbSpec {
    std::string version = "1.0";
    std::string type = "GEOID";
    int bitDepth = 16;
    double xmin = 0, xmax = 0, dx = 1;
    int nx = 0;
    double ymin = 0, ymax = 0, dy = 1;
    int ny = 0;
    int tileSize = 4, interpolation = 1;
    // Height at node (x, y) in stored units; NaN for a node without data.
    std::function<double(double, double)> height;
    // Tiles (i, j) left out of the Tiles table, and tiles given a broken PNG.
    std::function<bool(int, int)> missing = [](int, int) { return false; };
    std::function<bool(int, int)> broken = [](int, int) { return false; };
};

inline void exec(sqlite3* db, const std::string& sql) { sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

// Expects a path that holds no database yet: on an existing one the CREATE TABLE statements would
// fail and the rows would be added to the old ones.
inline void writeTileDatabase(const std::string& path, const TileDbSpec& s) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    exec(db, "CREATE TABLE Version (version TEXT)");
    exec(db,
         "CREATE TABLE Header (name TEXT, type TEXT, version TEXT, horizontal_datum TEXT, vertical_datum TEXT, "
         "description TEXT, bit_depth INTEGER)");
    exec(db,
         "CREATE TABLE Grid (xmin REAL, xmax REAL, dx REAL, nx INTEGER, ymin REAL, ymax REAL, dy REAL, ny INTEGER, "
         "tile_size INTEGER, xtiles INTEGER, ytiles INTEGER, tiles INTEGER, interpolation INTEGER)");
    exec(db, "CREATE TABLE Tiles (i INTEGER, j INTEGER, min REAL, offset REAL, scale REAL, dataz BLOB)");
    // Rounds up so that a partly filled last tile is counted: 20 nodes in tiles of 4 give (20 + 3)
    // / 4 = 5, and 3 nodes in tiles of 8 give 1.
    const int xtiles = (s.nx + s.tileSize - 1) / s.tileSize, ytiles = (s.ny + s.tileSize - 1) / s.tileSize;
    sqlite3_stmt* st = nullptr;
    sqlbridge::PrepareHandle(db, "INSERT INTO Version VALUES (?)", &st);
    sqlite3_bind_text(st, 1, s.version.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_finalize(st);
    // The fixed '2.3' and 'test geoid' are what the file information test reads back, so change
    // them together. This version is separate from the one in the Version table.
    sqlbridge::PrepareHandle(db, "INSERT INTO Header VALUES ('test', ?, '2.3', 'ETRS89', 'EVRF', 'test geoid', ?)", &st);
    sqlite3_bind_text(st, 1, s.type.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, s.bitDepth);
    sqlite3_step(st);
    sqlite3_finalize(st);
    sqlbridge::PrepareHandle(db, "INSERT INTO Grid VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)", &st);
    const double reals[] = {s.xmin, s.xmax, s.dx};
    for (int k = 0; k < 3; ++k) sqlite3_bind_double(st, k + 1, reals[k]);
    sqlite3_bind_int(st, 4, s.nx);
    const double yreals[] = {s.ymin, s.ymax, s.dy};
    for (int k = 0; k < 3; ++k) sqlite3_bind_double(st, k + 5, yreals[k]);
    const int ints[] = {s.ny, s.tileSize, xtiles, ytiles, xtiles * ytiles, s.interpolation};
    for (int k = 0; k < 6; ++k) sqlite3_bind_int(st, k + 8, ints[k]);
    sqlite3_step(st);
    sqlite3_finalize(st);

    // One transaction around the tile inserts spares SQLite a commit per tile.
    exec(db, "BEGIN");
    sqlbridge::PrepareHandle(db, "INSERT INTO Tiles VALUES (?,?,?,?,?,?)", &st);
    const int n = s.tileSize, bytes = s.bitDepth / 8;
    // Stored steps are 0.001 for 16 bits and 0.1 otherwise. Heights within a tile may therefore
    // rise at most 65.534 (16 bits) or 25.4 (8 bits) above its minimum before a sample overflows.
    const double scale = s.bitDepth == 16 ? 1000 : 10;
    for (int i = 0; i < xtiles; ++i) {
        for (int j = 0; j < ytiles; ++j) {
            if (s.missing(i, j)) continue;
            double minimum = 1e300;
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b) {
                    // Rows count down from xmax and columns up from ymin, so tile (0, 0) holds the
                    // corner at xmax, ymin.
                    const int r = i * n + a, c = j * n + b;
                    if (r < s.nx && c < s.ny) {
                        const double v = s.height(s.xmax - r * s.dx, s.ymin + c * s.dy);
                        if (!std::isnan(v)) minimum = std::min(minimum, v);
                    }
                }
            // The start value survives only when the tile has no node with data; 0 is then stored
            // as its minimum.
            if (minimum > 1e299) minimum = 0;
            std::vector<unsigned char> image(static_cast<std::size_t>(n) * n * bytes, 0);
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b) {
                    const int r = i * n + a, c = j * n + b;
                    // Padding past the grid's last row or column keeps sample 0, as do NaN nodes.
                    if (r >= s.nx || c >= s.ny) continue;
                    const double v = s.height(s.xmax - r * s.dx, s.ymin + c * s.dy);
                    if (std::isnan(v)) continue;
                    const long stored = std::lround((v - minimum) * scale) + 1;  // offset 1: 0 stays "no data"
                    const std::size_t at = (static_cast<std::size_t>(a) * n + b) * bytes;
                    if (bytes == 2) {
                        // PNG keeps 16-bit samples high byte first: 0.3 above the minimum is
                        // stored as 301, bytes 1 and 45.
                        image[at] = static_cast<unsigned char>(stored >> 8);
                        image[at + 1] = static_cast<unsigned char>(stored & 0xFF);
                    } else {
                        image[at] = static_cast<unsigned char>(stored);
                    }
                }
            std::vector<unsigned char> png;
            lodepng::encode(png, image, n, n, LCT_GREY, s.bitDepth);
            // Half a PNG leaves the row in the table but with data that cannot be decoded, unlike
            // a missing tile, which has no row.
            if (s.broken(i, j)) png.resize(png.size() / 2);
            sqlite3_bind_int(st, 1, i);
            sqlite3_bind_int(st, 2, j);
            sqlite3_bind_double(st, 3, minimum);
            // Offset 1 and the scale undo the packing: minimum + (301 - 1) / 1000 gives back
            // minimum + 0.3.
            sqlite3_bind_double(st, 4, 1);
            sqlite3_bind_double(st, 5, scale);
            sqlite3_bind_blob(st, 6, png.data(), static_cast<int>(png.size()), SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
    }
    sqlite3_finalize(st);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

}  // namespace models_test
