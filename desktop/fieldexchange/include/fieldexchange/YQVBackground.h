// The background tile database of the field devices: an SQLite file of
// 128-pixel RGBA PNG tiles on the Web-Mercator tile grid (table images:
// zoom, x, y, flags, length, data; table levelview: the lowest level of the
// last export). TYQVBackground writes the tiles of raster layers, merging
// them with tiles already stored, and reads the tiles of a map view back.
#pragma once

#include "utils/Progress.h"

#include <QImage>
#include <QPointF>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

struct sqlite3;

namespace qvx {

class TQVX_TabFileManager;

// Statement and file errors of the tile database.
class ETileDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What an export shows the user; unset hooks show and ask nothing (a
// question unanswered is No).
struct TYQVBackgroundHooks {
    std::function<void(const std::string& caption)> ShowProgress;
    std::function<void(const std::string& line)> ShowLine;
    // The share of a level written; an answer of stop ends the export
    // (ExcCancelledByUser): the level's tiles go, the levels before stay.
    progress::Report StepProgress;
    std::function<void()> HideProgress;
    std::function<bool(const std::string& text)> AskWarning;
    std::function<void(const std::string& text)> Alert;
};

class TYQVBackground {
public:
    // The flags this program writes in every tile it stores.
    static constexpr int kFlags = 2;
    // Levels above this overflow the pixel numbers of the grid.
    static constexpr int kMaxZoom = 23;

    // Unless append, the file is made anew (the previous file replaced);
    // ETileDatabaseError when it cannot be made or opened.
    TYQVBackground(const std::string& fileName, bool fromFirstLevel, bool append);
    ~TYQVBackground();
    TYQVBackground(const TYQVBackground&) = delete;
    TYQVBackground& operator=(const TYQVBackground&) = delete;

    // The layer's tiles at its own zoom level and the levels below it.
    void ExportRasterLayers(TQVX_TabFileManager& layer);

    // Writes one level: pixel (0, 0) of the image is the grid pixel (x0, y0)
    // of the level (multiples of 128); stored opaque pixels win.
    void WriteLevel(const QImage& image, int zoom, int x0, int y0);

    // The image of a view from the corner (lat1, lon1) top left to (lat2,
    // lon2) bottom right at the zoom level, with the image pixels of the two
    // corners; none when no stored tile falls in the view.
    struct TViewImage {
        std::unique_ptr<QImage> Image;
        QPoint TopLeft, BottomRight;
    };
    TViewImage LoadViewImage(int zoom, double lat1, double lon1, double lat2, double lon2);

    // The zoom level of an image `width` pixels wide over the longitudes.
    static int ZoomOf(int width, double west, double east);
    // The lowest level reached by halving an image of the level.
    static int LowestLevelOf(int width, int height, int level);
    // The layer's own zoom level (its image width and geographic extent).
    static int NativeZoom(TQVX_TabFileManager& layer);

    void SetLevelView(int zoom);

    TYQVBackgroundHooks Hooks;
    bool FromFirstLevel = false;
    int LowestLevel = 2;

private:
    void Exec(const char* sql);
    void ShowLine(const std::string& line) const;
    bool WriteRendered(TQVX_TabFileManager& layer, int level, QSize* kept);

    sqlite3* db_ = nullptr;
    std::string file_;
};

}  // namespace qvx

#include "gisformats/TabFileManager.h"

namespace qvx {

// A tile database opened as a raster layer of the map: every drawing takes
// the stored tiles of the view's zoom level and places them by two control
// points at the view's corners. A view without tiles keeps the last image.
class TQVX_TileDatabaseLayer : public TQVX_TabFileManager {
public:
    // ETileDatabaseError when the file is no tile database.
    explicit TQVX_TileDatabaseLayer(const std::string& fileName);
    void Draw(TQVX_MapSurface& map, const QRect& clip, QImage& bmp, bool overlay) override;
    // The zoom level of the map's drawing area.
    static int ViewZoom(const TQVX_MapSurface& map);

private:
    TYQVBackground tiles_;
};

}  // namespace qvx
