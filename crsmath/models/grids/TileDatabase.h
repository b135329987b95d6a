// A geoid delivered as an SQLite database of square 8- or 16-bit grey PNG
// tiles, each with its own linear scaling. Decodes tiles on demand, keeps the
// 16 most recently used per database and interpolates heights (metres) at
// latitude/longitude in radians, or in the grid's own plane units.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace SpacialReferencing {

inline constexpr double kArcSecond = 4.84813681109536e-06;

// One decoded tile; copies share the samples.
class Tile {
public:
    Tile() = default;
    bool empty() const noexcept { return !samples_; }
    // The stored sample at (row, column) of the tile, most significant byte first.
    std::uint32_t sample(int row, int column) const noexcept;
    double decode(std::uint32_t sample) const noexcept { return sample * factor_ + addend_; }

private:
    friend class TileDatabase;
    int shift_ = 0;
    int bytesPerSample_ = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> samples_;
    double factor_ = 0, addend_ = 0;
};

class TileDatabase {
public:
    struct HeaderInfo {
        std::string name, type, version, horizontalDatum, verticalDatum, description;
        int bitDepth = 0;
    };
    struct GridInfo {
        double xmin = 0, xmax = 0, dx = 0;  // north-south: latitude or northing
        int nx = 0;
        double ymin = 0, ymax = 0, dy = 0;  // east-west: longitude or easting
        int ny = 0;
        int tileSize = 0, xtiles = 0, ytiles = 0, tiles = 0, interpolation = 0;
    };

    // Opens path read-only and checks version, header and grid; null on failure.
    static std::unique_ptr<TileDatabase> Open(const std::string& path);
    ~TileDatabase();
    TileDatabase(const TileDatabase&) = delete;
    TileDatabase& operator=(const TileDatabase&) = delete;

    const HeaderInfo& header() const noexcept { return header_; }
    // Grid values as used: angles in radians for a geographic database.
    const GridInfo& grid() const noexcept { return grid_; }
    bool geographic() const noexcept { return geographic_; }

    // Tile (i, j); empty when outside, missing or undecodable.
    Tile fetchTile(int i, int j);
    // Node (r, c) from 0: false when outside or without data.
    bool sample(int r, int c, double* value);
    // Height at (x, y): latitude and longitude (radians) or northing and easting;
    // the undefined marker outside the grid or where a node has no data.
    double interpolate(double x, double y);

    // Tiles queries run so far (a diagnostic of the cache).
    std::uint64_t tileQueries() const noexcept;
    std::size_t cachedTiles() const;

private:
    TileDatabase() = default;
    bool load(const std::string& path);

    sqlite3* db_ = nullptr;
    HeaderInfo header_;
    GridInfo grid_;
    bool geographic_ = false;
    int shift_ = 0, mask_ = 0, bytesPerSample_ = 0;
    std::size_t bytesPerTile_ = 0;

    mutable std::mutex lock_;  // guards the cache and the use counter
    std::map<std::pair<int, int>, std::pair<Tile, std::uint64_t>> cache_;
    std::uint64_t useCounter_ = 0;
    std::atomic<std::uint64_t> queries_{0};
};

}  // namespace SpacialReferencing
