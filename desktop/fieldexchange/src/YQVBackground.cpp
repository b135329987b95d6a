#include "fieldexchange/YQVBackground.h"

#include "core/Exceptions.h"
#include "gisformats/TabFileManager.h"
#include "utils/Cores.h"

#include "TilePng.h"

#include <QPainter>

#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace qvx {

namespace {

constexpr int kTile = 128;

// Every failure of a tile statement is thrown as a tile database error (a
// value that does not bind would store a tile as NULL).
[[noreturn]] void TileFailure(const sqlbridge::Statement& st) { throw ETileDatabaseError("Tile database: " + st.Message()); }

QByteArray BlobOf(const sqlbridge::Statement& st, int c) {
    const void* p = st.BlobData(c);
    return p ? QByteArray(static_cast<const char*>(p), st.Bytes(c)) : QByteArray();
}

std::span<const uint8_t> Bytes(const QByteArray& data) {
    return {reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size())};
}

// A tile that loads as a PNG wider than 0 pixels, else a null image.
QImage LoadTile(const QByteArray& data) {
    if (data.isEmpty()) return {};
    QImage tile;
    if (!tile.loadFromData(data, "PNG") || tile.width() <= 0) return {};
    return tile;
}

// A tile as PNG, byte for byte what QImage::save(…, "PNG", 0) writes; the
// encoder is the calling worker's. Qt's image writer is not used: it looks
// its format up in a plugin registry that is not safe to use from several
// threads at once, and the tiles of a row are encoded on every core.
// The tile is kTile rows of kTile ARGB32 pixels from first, stride bytes
// apart, its resolution that of a tile image (dots per metre).
QByteArray ToPng(const uchar* first, qsizetype stride, int dpmX, int dpmY, TTilePng& encoder) {
    if (!encoder.Encode(first, stride, dpmX, dpmY)) throw ETileDatabaseError("Tile database: a tile could not be encoded as PNG");
    const std::string& bytes = encoder.Bytes();
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The tile whose top left is pixel (c, r) of the image: transparent white
// beyond the image's edge, under the opaque pixels of the tile stored there
// before (null when there is none or it did not load).
QImage CutTile(const QImage& image, int c, int r, const QImage& stored) {
    QImage tile(kTile, kTile, QImage::Format_ARGB32);
    tile.fill(0x00FFFFFFu);
    const int cw = std::min(kTile, image.width() - c), ch = std::min(kTile, image.height() - r);
    for (int j = 0; j < ch; ++j)
        std::copy_n(reinterpret_cast<const QRgb*>(image.constScanLine(r + j)) + c, cw, reinterpret_cast<QRgb*>(tile.scanLine(j)));
    if (stored.isNull()) return tile;
    QImage merged = tile.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&merged);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawImage(0, 0, stored);
    }
    return merged.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

TYQVBackground::TYQVBackground(const std::string& fileName, bool fromFirstLevel, bool append)
    : FromFirstLevel(fromFirstLevel), file_(fileName) {
    std::error_code ec;
    if (!append && std::filesystem::exists(fileName, ec) && !std::filesystem::remove(fileName, ec))
        throw ETileDatabaseError("Can't replace " + fileName);
    const int flags = SQLITE_OPEN_READWRITE | (append ? 0 : SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(fileName.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw ETileDatabaseError("Can't open " + fileName + ": " + why);
    }
    try {
        if (!append) {
            Exec("CREATE TABLE images (zoom int, x int, y int, flags int, length int, data blob)");
            Exec("CREATE INDEX images_tile ON images (zoom, x, y, flags)");
            Exec("CREATE TABLE levelview (zoom int)");
            Exec("INSERT INTO levelview (zoom) values (2)");
        } else {
            // A file that is no tile database is refused before anything is written.
            sqlbridge::Statement probe(db_, "SELECT zoom, x, y, flags, length, data FROM images LIMIT 1", TileFailure);
            probe.Step();
        }
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

TYQVBackground::~TYQVBackground() { sqlite3_close(db_); }

void TYQVBackground::Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string why = error ? error : "unknown error";
        sqlite3_free(error);
        throw ETileDatabaseError("Tile database: " + why);
    }
}

void TYQVBackground::ShowLine(const std::string& line) const {
    if (Hooks.ShowLine) Hooks.ShowLine(line);
}

int TYQVBackground::ZoomOf(int width, double west, double east) {
    const int n = width / kTile + 1;
    const double b = (east - west) / n;
    for (int z = 2; z <= 30; ++z)
        if (360.0 / std::ldexp(1.0, z) <= b && b <= 360.0 / std::ldexp(1.0, z - 1)) return std::min(z, kMaxZoom);
    return kMaxZoom;
}

int TYQVBackground::LowestLevelOf(int width, int height, int level) {
    while (width > kTile && height > kTile) {
        width /= 2;
        height /= 2;
        --level;
    }
    return std::max(level, 2);
}

int TYQVBackground::NativeZoom(TQVX_TabFileManager& layer) {
    if (layer.ImageWidth < 0) layer.LoadImage();
    const TBounds b = layer.GetBounds();
    if (!b.Valid || layer.ImageWidth <= 0) return kMaxZoom;
    return ZoomOf(layer.ImageWidth, b.MinLon, b.MaxLon);
}

void TYQVBackground::SetLevelView(int zoom) {
    bool ok = true;
    try {
        sqlbridge::Statement update(db_, "UPDATE levelview SET zoom = ?", TileFailure);
        update.BindInt64(1, zoom);
        update.Step();
    } catch (const ETileDatabaseError&) {
        ok = false;
    }
    if (ok) return;
    Exec("CREATE TABLE levelview (zoom int)");
    sqlbridge::Statement insert(db_, "INSERT INTO levelview (zoom) values (?)", TileFailure);
    insert.BindInt64(1, zoom);
    insert.Step();
}

void TYQVBackground::WriteLevel(const QImage& source, int zoom, int x0, int y0) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    if (!Hooks.StepProgress(0, {})) throw ExcCancelledByUser();
    sqlbridge::Statement find(db_, "SELECT data FROM images WHERE (zoom=?) and (x=?) and (y=?) and (flags=?)", TileFailure);
    sqlbridge::Statement add(db_, "INSERT INTO images (zoom,x,y,flags) values(?,?,?,?)", TileFailure);
    sqlbridge::Statement store(db_, "UPDATE images SET length = ?, data = ? WHERE (zoom=?) and (x=?) and (y=?) and (flags=?)",
                               TileFailure);
    // A row of tiles at a time: the stored tiles are read and decoded (on
    // this thread: Qt's image reader is not safe on several at once), then
    // the row's tiles are cut, merged and encoded on every core (the encoder
    // is most of the time), then stored in order. Each tile is the same image
    // encoded the same way whichever thread takes it, so the file is the
    // same as one written tile by tile.
    const int across = (w + kTile - 1) / kTile;
    std::vector<QImage> stored(static_cast<size_t>(across));
    std::vector<QByteArray> png(static_cast<size_t>(across));
    const int workers = std::max(1, std::min<int>(across, static_cast<int>(utils::UsableCores())));
    // The resolution a tile image is given, which its PNG states.
    const QImage probe(kTile, kTile, QImage::Format_ARGB32);
    const int dpmX = probe.dotsPerMeterX(), dpmY = probe.dotsPerMeterY();
    // The workers stay for the whole level, each with its encoder,
    // and take the tiles of each row as the row is handed out.
    std::atomic<int> next{0};
    std::exception_ptr failed;
    std::mutex failedLock;
    auto encodeRow = [&](int r, TTilePng& encoder) {
        for (int k; (k = next.fetch_add(1)) < across;) {
            try {
                const size_t i = static_cast<size_t>(k);
                const int c = k * kTile;
                // A tile inside the image with nothing stored under it is the image's own pixels.
                if (stored[i].isNull() && c + kTile <= w && r + kTile <= h) {
                    png[i] = ToPng(image.constScanLine(r) + qsizetype{c} * 4, image.bytesPerLine(), dpmX, dpmY, encoder);
                } else {
                    const QImage tile = CutTile(image, c, r, stored[i]);
                    png[i] = ToPng(tile.constBits(), tile.bytesPerLine(), tile.dotsPerMeterX(), tile.dotsPerMeterY(), encoder);
                }
            } catch (...) {
                std::lock_guard<std::mutex> g(failedLock);
                if (!failed) failed = std::current_exception();
            }
        }
    };
    std::mutex handout;
    std::condition_variable go, done;
    int generation = 0, busy = 0, row = 0;
    bool quit = false;
    std::vector<std::jthread> helpers;
    // Declared after the helpers: tells them to go before they are joined.
    struct TDismiss {
        std::mutex& m;
        std::condition_variable& go;
        bool& quit;
        ~TDismiss() {
            {
                std::lock_guard<std::mutex> g(m);
                quit = true;
            }
            go.notify_all();
        }
    } dismiss{handout, go, quit};
    TTilePng encoder(kTile);  // the calling thread's
    // One transaction a level: SQLite would otherwise commit once a tile.
    Exec("BEGIN");
    try {
        for (int t = 1; t < workers; ++t)
            helpers.emplace_back([&] {
                TTilePng own(kTile);
                for (int seen = 0;;) {
                    int r = 0;
                    {
                        std::unique_lock<std::mutex> g(handout);
                        go.wait(g, [&] { return quit || generation != seen; });
                        if (quit) return;
                        seen = generation;
                        r = row;
                    }
                    encodeRow(r, own);
                    std::lock_guard<std::mutex> g(handout);
                    if (--busy == 0) done.notify_one();
                }
            });
        for (int r = 0; r < h; r += kTile) {
            const int y = y0 / kTile + r / kTile;
            for (int k = 0; k < across; ++k) {
                const int x = x0 / kTile + k;
                find.Reset();
                find.Bind({zoom, x, y, kFlags});
                if (find.Row()) {
                    stored[static_cast<size_t>(k)] = LoadTile(BlobOf(find, 0));
                } else {
                    stored[static_cast<size_t>(k)] = QImage();
                    add.Reset();
                    add.Bind({zoom, x, y, kFlags});
                    add.Step();
                }
                find.Reset();
            }
            next = 0;
            {
                std::lock_guard<std::mutex> g(handout);
                row = r;
                busy = static_cast<int>(helpers.size());
                ++generation;
            }
            go.notify_all();
            encodeRow(r, encoder);
            {
                std::unique_lock<std::mutex> g(handout);
                done.wait(g, [&] { return busy == 0; });
            }
            if (failed) std::rethrow_exception(failed);
            for (int k = 0; k < across; ++k) {
                const int c = k * kTile, x = x0 / kTile + k;
                const QByteArray& bytes = png[static_cast<size_t>(k)];
                store.Reset();
                store.Bind({bytes.size(), Bytes(bytes), zoom, x, y, kFlags});
                store.Step();
                if (!Hooks.StepProgress((static_cast<double>(r) * w + c + 129) / (static_cast<double>(w) * h), {}))
                    throw ExcCancelledByUser();
            }
        }
        Exec("COMMIT");
    } catch (...) {
        // The level's tiles go; the levels written before stay in the file.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

bool TYQVBackground::WriteRendered(TQVX_TabFileManager& layer, int level, QSize* kept) {
    ShowLine("Image transformation");
    TQVX_TabFileManager::TileRender render = layer.RenderForTiles(level);
    if (!render.Valid || !render.Bitmap || render.Bitmap->isNull()) return false;
    ShowLine("Image Write Level = " + std::to_string(level));
    WriteLevel(*render.Bitmap, level, static_cast<int>(render.Left), static_cast<int>(render.Top));
    if (kept) *kept = render.Bitmap->size();
    return true;
}

void TYQVBackground::ExportRasterLayers(TQVX_TabFileManager& layer) {
    if (layer.RealPointCount() < 2) {
        if (Hooks.Alert) Hooks.Alert("The raster \"" + layer.Name() + "\" has fewer than two control points.");
        return;
    }
    int level = NativeZoom(layer);
    if (Hooks.ShowProgress) Hooks.ShowProgress("Export YQV BackGround Process");
    struct THide {
        const TYQVBackgroundHooks& h;
        ~THide() {
            if (h.HideProgress) h.HideProgress();
        }
    } hide{Hooks};
    QSize size;
    for (;;) {
        if (WriteRendered(layer, level, &size)) break;
        const std::string ask = "Error - \"Image is big, on Level = " + std::to_string(level) + "\", try other Level?";
        if (level <= 1 || !Hooks.AskWarning || !Hooks.AskWarning(ask)) return;
        --level;
        if (level < 1) return;
    }
    LowestLevel = LowestLevelOf(size.width(), size.height(), level);
    SetLevelView(LowestLevel);
    if (FromFirstLevel) LowestLevel = 1;
    for (int z = level - 1; z >= LowestLevel; --z) {
        if (size.width() < 5 || size.height() < 5) break;
        QSize next;
        if (WriteRendered(layer, z, &next))
            size = next;
        else
            ShowLine("Error - \"Image is big, on Level = " + std::to_string(z) + "\"");
    }
}

TYQVBackground::TViewImage TYQVBackground::LoadViewImage(int zoom, double lat1, double lon1, double lat2, double lon2) {
    TViewImage out;
    const QPointF p1 = LatLonToTilePixel(zoom, lat1, lon1), p2 = LatLonToTilePixel(zoom, lat2, lon2);
    const int tx1 = static_cast<int>(std::floor(p1.x() / kTile)), tx2 = static_cast<int>(std::floor(p2.x() / kTile)) + 1;
    const int ty1 = static_cast<int>(std::floor(p1.y() / kTile)), ty2 = static_cast<int>(std::floor(p2.y() / kTile)) + 1;
    if (tx2 <= tx1 || ty2 <= ty1 || int64_t{tx2 - tx1} * (ty2 - ty1) > 4096) return out;
    sqlbridge::Statement query(
        db_, "SELECT x, y, data FROM images WHERE (zoom=?) and (x>=?) and (x<=?) and (y>=?) and (y<=?) ORDER BY x,y",
        TileFailure);
    query.Bind({zoom, tx1, tx2, ty1, ty2});
    std::unique_ptr<QImage> image;
    while (query.Row()) {
        if (!image) {
            image = std::make_unique<QImage>((tx2 - tx1) * kTile, (ty2 - ty1) * kTile, QImage::Format_ARGB32);
            image->fill(0xFFFFFFFFu);
        }
        const QImage tile = LoadTile(BlobOf(query, 2));
        if (tile.isNull()) continue;
        QPainter p(image.get());
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage((query.Int(0) - tx1) * kTile, (query.Int(1) - ty1) * kTile, tile.convertToFormat(QImage::Format_ARGB32));
    }
    if (!image) return out;
    out.Image = std::move(image);
    out.TopLeft = QPoint(static_cast<int>(std::floor(p1.x() - kTile * tx1)), static_cast<int>(std::floor(p1.y() - kTile * ty1)));
    out.BottomRight =
        QPoint(static_cast<int>(std::floor(p2.x() - kTile * tx1)), static_cast<int>(std::floor(p2.y() - kTile * ty1)));
    return out;
}

}  // namespace qvx

namespace qvx {

TQVX_TileDatabaseLayer::TQVX_TileDatabaseLayer(const std::string& fileName) : tiles_(fileName, true, true) {
    SetName(std::filesystem::path(fileName).filename().string());
    TabFileName = fileName;
}

int TQVX_TileDatabaseLayer::ViewZoom(const TQVX_MapSurface& map) {
    const QRect r = map.ClientRect();
    const QPointF a = map.ScreenToLatLon(r.left(), r.top()), b = map.ScreenToLatLon(r.right() + 1, r.bottom() + 1);
    return TYQVBackground::ZoomOf(r.width(), std::min(a.y(), b.y()), std::max(a.y(), b.y()));
}

void TQVX_TileDatabaseLayer::Draw(TQVX_MapSurface& map, const QRect& clip, QImage& bmp, bool overlay) {
    const QRect r = map.ClientRect();
    if (r.width() > 0 && r.height() > 0) {
        const QPointF a = map.ScreenToLatLon(r.left(), r.top()), b = map.ScreenToLatLon(r.right() + 1, r.bottom() + 1);
        try {
            TYQVBackground::TViewImage view = tiles_.LoadViewImage(ViewZoom(map), a.x(), a.y(), b.x(), b.y());
            if (view.Image) {
                Image = std::move(*view.Image);
                ImageWidth = Image.width(), ImageHeight = Image.height();
                ClearControlPoints();
                AddControlPoint(1, view.TopLeft.x(), view.TopLeft.y(), a.x(), a.y());
                AddControlPoint(2, view.BottomRight.x(), view.BottomRight.y(), b.x(), b.y());
            }
        } catch (const ETileDatabaseError&) {
            // A damaged file draws what it last had.
        }
    }
    if (ImageWidth > 0 && RealPointCount() >= 2) TQVX_TabFileManager::Draw(map, clip, bmp, overlay);
}

}  // namespace qvx
