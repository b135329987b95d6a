/*
 * Serves geoid heights from tiles that are read from SQLite and decoded when first needed. load
 * fixes the grid geometry and the tile addressing once; after that interpolate asks sample for
 * single nodes, and sample asks fetchTile for the tile holding each node. Only the cache and its
 * use counter change later, and both are touched under the lock, so several threads can share one
 * object. Missing data travels upwards as an empty tile, then as false from sample, and reaches
 * the caller as the undefined marker.
 */
#include "grids/TileDatabase.h"

#include <lodepng.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "CSTransBase.h"
#include "geoidgrid/GridInterpolation.h"

namespace SpacialReferencing {

using geoidgrid::GridGeometry;
using geoidgrid::interpolateGrid;
using geoidgrid::kBicubicPatch;
using geoidgrid::kBilinear;
using geoidgrid::kNearestNode;

namespace {

constexpr std::size_t kCacheLimit = 16;
// A 16-bit tile of this size takes 32 MiB decoded, so a full cache stays within 512 MiB of
// samples.
constexpr int kLargestTile = 4096;

using sqlbridge::Statement;

// A power of two has a single bit set: 256 & 255 is 0, while 384 & 383 leaves 256. Zero would pass
// that test too, hence n > 0.
bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace

// Needs a non-empty tile and a row and column inside it; neither is checked here. With 256-sample
// tiles of 16 bits, row 2 and column 3 start at byte (512 + 3) * 2 = 1030.
std::uint32_t Tile::sample(int row, int column) const noexcept {
    const std::size_t index = ((static_cast<std::size_t>(row) << shift_) + column) * bytesPerSample_;
    const std::uint8_t* p = samples_->data() + index;
    return bytesPerSample_ == 2 ? (std::uint32_t(p[0]) << 8 | p[1]) : p[0];
}

std::unique_ptr<TileDatabase> TileDatabase::Open(const std::string& path) {
    std::unique_ptr<TileDatabase> database(new TileDatabase());
    if (!database->load(path)) return nullptr;
    return database;
}

TileDatabase::~TileDatabase() {
    // SQLite can hand back a connection even when opening fails; Open then destroys the object, so
    // this also cleans up after a failed load.
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

bool TileDatabase::load(const std::string& path) {
    // Several models on several threads share the connection: serialised mode.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        return false;
    }
    {
        Statement version(db_, "SELECT version FROM Version ORDER BY rowid ASC LIMIT 1");
        if (!version.Row() || version.Text(0) != "1.0") return false;
    }
    {
        Statement header(db_,
                         "SELECT name, type, version, horizontal_datum, vertical_datum, description, bit_depth "
                         "FROM Header ORDER BY rowid ASC LIMIT 1");
        if (!header.Row()) return false;
        header_.name = header.Text(0);
        header_.type = header.Text(1);
        header_.version = header.Text(2);
        header_.horizontalDatum = header.Text(3);
        header_.verticalDatum = header.Text(4);
        header_.description = header.Text(5);
        header_.bitDepth = header.Int(6);
    }
    geographic_ = header_.type == "GEOID";
    // A GEOID database stores angles in arc seconds: 180000 is 50 degrees and becomes 0.8727
    // radians. Other types keep their plane units.
    const double angle = geographic_ ? kArcSecond : 1.0;
    {
        Statement grid(db_,
                       "SELECT xmin, xmax, dx, nx, ymin, ymax, dy, ny, tile_size, xtiles, ytiles, tiles, "
                       "interpolation FROM Grid ORDER BY rowid ASC LIMIT 1");
        if (!grid.Row()) return false;
        grid_.xmin = grid.Double(0) * angle;
        grid_.xmax = grid.Double(1) * angle;
        grid_.dx = grid.Double(2) * angle;
        grid_.nx = grid.Int(3);
        grid_.ymin = grid.Double(4) * angle;
        grid_.ymax = grid.Double(5) * angle;
        grid_.dy = grid.Double(6) * angle;
        grid_.ny = grid.Int(7);
        grid_.tileSize = grid.Int(8);
        grid_.xtiles = grid.Int(9);
        grid_.ytiles = grid.Int(10);
        grid_.tiles = grid.Int(11);
        grid_.interpolation = grid.Int(12);
    }
    if (header_.bitDepth != 8 && header_.bitDepth != 16) return false;
    // Shift-and-mask addressing needs a power of two; steps must advance.
    if (!isPowerOfTwo(grid_.tileSize) || grid_.tileSize > kLargestTile) return false;
    if (!(grid_.dx > 0) || !(grid_.dy > 0) || grid_.nx < 1 || grid_.ny < 1) return false;
    bytesPerSample_ = header_.bitDepth / 8;
    shift_ = std::countr_zero(static_cast<unsigned>(grid_.tileSize));
    mask_ = grid_.tileSize - 1;
    bytesPerTile_ = static_cast<std::size_t>(grid_.tileSize) * grid_.tileSize * bytesPerSample_;
    return true;
}

// The lock is not held while the database is read and the image decoded, so other threads can
// still take cached tiles. A tile without a row is not cached and is queried again next time.
Tile TileDatabase::fetchTile(int i, int j) {
    if (db_ == nullptr || i < 0 || i >= grid_.xtiles || j < 0 || j >= grid_.ytiles) return {};
    {
        std::lock_guard guard(lock_);
        if (auto it = cache_.find({i, j}); it != cache_.end()) {
            it->second.second = ++useCounter_;
            return it->second.first;
        }
    }
    Tile tile;
    {
        Statement query(db_, "SELECT min, offset, scale, dataz FROM Tiles WHERE i = ? AND j = ?");
        ++queries_;
        if (query.BindInt64(1, i) != SQLITE_OK || query.BindInt64(2, j) != SQLITE_OK || !query.Row()) return {};
        const double minimum = query.Double(0), offset = query.Double(1), scale = query.Double(2);
        tile.shift_ = shift_;
        tile.bytesPerSample_ = bytesPerSample_;
        // With the addend below, decode() gives minimum + (s - offset) / scale: for minimum 10,
        // offset 1 and scale 100, sample 101 becomes 11.
        tile.factor_ = 1.0 / scale;
        tile.addend_ = minimum - offset / scale;
        // Zero samples mean no data, so an image that is absent, of the wrong size or undecodable
        // yields a cached tile without any heights.
        auto samples = std::make_shared<std::vector<std::uint8_t>>(bytesPerTile_, 0);
        const auto* png = static_cast<const unsigned char*>(query.BlobData(3));
        const auto size = static_cast<std::size_t>(query.Bytes(3));
        if (png != nullptr && size > 0) {
            // Check the image size before decoding, so a damaged tile cannot make
            // the decoder allocate more than one tile's worth.
            unsigned width = 0, height = 0;
            lodepng::State state;
            if (lodepng_inspect(&width, &height, &state, png, size) == 0 && width == static_cast<unsigned>(grid_.tileSize) &&
                height == static_cast<unsigned>(grid_.tileSize)) {
                std::vector<unsigned char> image;
                if (lodepng::decode(image, width, height, png, size, LCT_GREY, static_cast<unsigned>(header_.bitDepth)) == 0 &&
                    image.size() >= bytesPerTile_) {
                    std::copy_n(image.begin(), bytesPerTile_, samples->begin());
                }
            }
        }
        tile.samples_ = std::move(samples);
    }
    std::lock_guard guard(lock_);
    // Another thread may have stored the same tile in the meantime; its entry is then kept and
    // this one dropped.
    auto [it, inserted] = cache_.try_emplace({i, j}, tile, 0);
    it->second.second = ++useCounter_;
    // The copy shares the samples, which therefore outlive an erased entry. The entry just used
    // has the highest counter, so the eviction below picks another.
    Tile result = it->second.first;
    if (cache_.size() > kCacheLimit) {
        auto oldest = cache_.begin();
        for (auto k = cache_.begin(); k != cache_.end(); ++k) {
            if (k->second.second < oldest->second.second) oldest = k;
        }
        cache_.erase(oldest);
    }
    return result;
}

bool TileDatabase::sample(int r, int c, double* value) {
    if (r < 0 || r >= grid_.nx || c < 0 || c >= grid_.ny || grid_.tileSize <= 0) return false;
    // Shift and mask split a node number, which must not be negative: with 256-sample tiles, row
    // 300 is row 44 of tile 1.
    const Tile tile = fetchTile(r >> shift_, c >> shift_);
    if (tile.empty()) return false;
    const std::uint32_t s = tile.sample(r & mask_, c & mask_);
    if (s == 0) return false;
    *value = tile.decode(s);
    return true;
}

double TileDatabase::interpolate(double x, double y) {
    if (std::isnan(x) || std::isnan(y)) return kUndefined;
    if (x < grid_.xmin || x > grid_.xmax) return kUndefined;
    if (geographic_) {
        // Whole turns only; a longitude many turns away is not a real input.
        constexpr double kTurn = 2 * std::numbers::pi;
        constexpr int kMaxTurns = 64;
        // On a grid from -10 to 30 degrees, 355 becomes -5 and is used, while 200 becomes -160,
        // falls in the gap and is undefined. The turn limit also ends the loop for an infinite
        // longitude.
        for (int turns = 0; y > grid_.ymax; ++turns) {
            y -= kTurn;
            if (y < grid_.ymin || turns == kMaxTurns) return kUndefined;
        }
        for (int turns = 0; y < grid_.ymin; ++turns) {
            y += kTurn;
            if (y > grid_.ymax || turns == kMaxTurns) return kUndefined;
        }
    } else if (y < grid_.ymin || y > grid_.ymax) {
        return kUndefined;
    }
    const GridGeometry geometry{grid_.xmax, grid_.dx, grid_.ymin, grid_.dy, grid_.nx, grid_.ny};
    // An interpolation code outside the known range falls back to the nearest node.
    const int method =
        grid_.interpolation >= kBilinear && grid_.interpolation <= kBicubicPatch ? grid_.interpolation : kNearestNode;
    // The interpolator's callback counts nodes from 1, sample() from 0.
    return interpolateGrid(method, geometry, x, y,
                           [&](int row, int column, double& v) { return sample(row - 1, column - 1, &v); });
}

std::uint64_t TileDatabase::tileQueries() const noexcept { return queries_.load(); }

std::size_t TileDatabase::cachedTiles() const {
    std::lock_guard guard(lock_);
    return cache_.size();
}

}  // namespace SpacialReferencing
