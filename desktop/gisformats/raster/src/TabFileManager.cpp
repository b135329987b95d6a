/*
 * Ties a raster picture to the ground through control points and paints it on a map view, on a
 * tile grid or as a whole-world picture. LoadImage supplies the pixels, and each control point
 * pairs a picture column and row with a latitude and longitude. FitFromPoints turns these pairs
 * into a TRasterFit: ScreenFit for the current view, MapFit for the projected plane behind bounds
 * and coordinates, and local fits for tiles. ScreenFit follows the view, so it must be refitted
 * before screen positions are converted. The world-picture methods use no control points, but
 * share WorldZoom, which RenderWorldImage sets.
 */
#include "gisformats/TabFileManager.h"

#include "coordsys/YQVCoordSys.h"
#include "gisformats/Transformation.h"
#include "maps/MapDrawing.h"

#include <QPainter>
#include <QTransform>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

namespace qvx {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// Only '/' counts as a folder separator, here and in FolderOf.
bool HasFolder(const std::string& path) { return path.find('/') != std::string::npos; }

// Keeps the trailing slash so that a file name can be appended directly: "maps/a.tab" gives
// "maps/", and "a.tab" gives an empty string.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A TIFF through libtiff (Qt has no TIFF reader here), top row first.
QImage ReadTiffPicture(const std::string& path) {
    // This handler is global to libtiff, so warnings go quiet for the whole process; the error
    // handler is left as it is.
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return {};
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    QImage image;
    // Caps the picture at 536,870,912 pixels, which is 2 GiB at four bytes each. The product is
    // taken in 64 bits because two 32-bit sides could wrap and slip under the limit.
    if (w > 0 && h > 0 && static_cast<uint64_t>(w) * h <= (1ull << 31) / 4) {
        std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
        if (TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
            image = QImage(static_cast<int>(w), static_cast<int>(h), QImage::Format_ARGB32);
            for (uint32_t y = 0; y < h; ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
                for (uint32_t x = 0; x < w; ++x) {
                    const uint32_t p = raster[static_cast<size_t>(y) * w + x];
                    // libtiff packs red in the lowest byte while QRgb has blue there, so the
                    // channels are repacked instead of copying the row as it is.
                    line[x] = qRgba(TIFFGetR(p), TIFFGetG(p), TIFFGetB(p), TIFFGetA(p));
                }
            }
        }
    }
    TIFFClose(tif);
    return image;
}

}  // namespace

// --- fit records -------------------------------------------------------------

QPointF TRasterFit::Forward(double u, double v) const {
    // k counts source units per target unit: the point is turned by t degrees, divided by k, then
    // moved by -o1 and -o2. With k = 2, t = 0, o1 = -10 and o2 = 0, (100, 40) lands on (60, 20). A
    // zero k would divide by zero, so it yields the origin.
    if (k == 0) return {0, 0};
    const double s = 1.0 / k, c = std::cos(t * kDeg), n = std::sin(t * kDeg);
    return {s * (u * c + v * n) - o1, s * (-u * n + v * c) - o2};
}

// Undoes Forward step by step: shift back, multiply by k, then turn the other way. The example
// there returns from (60, 20) to (100, 40). Nothing is divided, so a zero k simply gives (0, 0).
QPointF TRasterFit::Inverse(double x, double y) const {
    const double p = k * (x + o1), q = k * (y + o2), c = std::cos(t * kDeg), n = std::sin(t * kDeg);
    return {p * c - q * n, p * n + q * c};
}

// The matrix form of Forward, and the two must stay in step: RenderForTiles sizes its bitmap with
// Forward and paints through this matrix.
QTransform TRasterFit::Transform() const {
    if (k == 0) return QTransform(0, 0, 0, 0, 0, 0);
    const double s = 1.0 / k, c = std::cos(t * kDeg), n = std::sin(t * kDeg);
    // x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy
    return QTransform(s * c, -s * n, s * n, s * c, -o1, -o2);
}

// --- coordinate systems ------------------------------------------------------

void TQVX_RasterCoordSys::ToWgs84(double first, double second, double& latitude, double& longitude, double& height) const {
    // Works on copies because the conversion goes through system units first and geodetic
    // coordinates second; FromWgs84 takes the same steps in the opposite order.
    double a = first, b = second, c = 0;
    system_.FromSystemUnits(a, b, c, true);
    system_.ToBLH(a, b, c, latitude, longitude, height);
}

void TQVX_RasterCoordSys::FromWgs84(double latitude, double longitude, double& first, double& second) const {
    double a = 0, b = 0, c = 0;
    system_.FromBLH(latitude, longitude, 0, a, b, c);
    system_.ToSystemUnits(a, b, c, true);
    first = a;
    second = b;
}

bool TQVX_RasterCoordSys::IsGeodetic() const { return system_.IsGeodetic(); }

// One set of hooks serves the whole process. It is created on first use and returned by reference,
// so whoever assigns a hook changes it for each layer.
TRasterHooks& RasterHooks() {
    static TRasterHooks hooks;
    return hooks;
}

// --- life and control points -------------------------------------------------

TQVX_TabFileManager::TQVX_TabFileManager() : style_(std::make_unique<TXNV_LayerProps>()) { ResetExtent(Extent); }

TQVX_TabFileManager::~TQVX_TabFileManager() { ClearControlPoints(); }

// Points with Owned unset belong to someone else, so they leave the list but stay alive.
void TQVX_TabFileManager::ClearControlPoints() {
    for (TQVX_MarkerPoint* p : ControlPoints)
        if (p->Owned) delete p;
    ControlPoints.clear();
}

// The list stores pointers, so the returned reference survives later additions and ends only when
// the point itself is deleted.
TQVX_MarkerPoint& TQVX_TabFileManager::AddControlPoint(int number, int column, int row, double latitude, double longitude) {
    auto p = std::make_unique<TQVX_MarkerPoint>(0, true);
    p->ID = number;
    p->Column = column;
    p->Row = row;
    p->Latitude = latitude;
    p->Longitude = longitude;
    ControlPoints.push_back(p.release());
    return *ControlPoints.back();
}

// A pointer that is not in the list is ignored and not deleted. An owned point is destroyed here,
// so the caller must not use it afterwards.
void TQVX_TabFileManager::RemoveControlPoint(TQVX_MarkerPoint* point) {
    const auto it = std::find(ControlPoints.begin(), ControlPoints.end(), point);
    if (it == ControlPoints.end()) return;
    ControlPoints.erase(it);
    if (point->Owned) delete point;
}

// A negative ID marks a provisional point. The others keep their order; provisional ones leave the
// list and are deleted only if owned.
void TQVX_TabFileManager::RemoveProvisionalPoints() {
    std::vector<TQVX_MarkerPoint*> keep;
    for (TQVX_MarkerPoint* p : ControlPoints) {
        if (p->ID >= 0) {
            keep.push_back(p);
        } else if (p->Owned) {
            delete p;
        }
    }
    ControlPoints = std::move(keep);
}

// Provisional points are left out of this count, yet FitFromPoints does use them while they are in
// the list.
int TQVX_TabFileManager::RealPointCount() const {
    return static_cast<int>(std::count_if(ControlPoints.begin(), ControlPoints.end(), [](auto* p) { return p->ID >= 0; }));
}

// A bare picture name is looked up beside the tab file: "maps/a.tab" with "a.png" gives
// "maps/a.png". A name that has a folder is returned as it is.
std::string TQVX_TabFileManager::GetImageFileName() const {
    if (HasFolder(ImageFileName)) return ImageFileName;
    return FolderOf(TabFileName) + ImageFileName;
}

// The folder is dropped only if it equals the tab file's folder as text, which GetImageFileName
// can then put back. "maps/a.png" beside "maps/a.tab" becomes "a.png", while "scans/a.png" stays
// whole.
std::string TQVX_TabFileManager::GetRelativeImageName() const {
    if (!HasFolder(ImageFileName) || FolderOf(ImageFileName) != FolderOf(TabFileName)) return ImageFileName;
    return ImageFileName.substr(FolderOf(ImageFileName).size());
}

// An unknown format or a failed read leaves the present picture and size alone. Callers read a
// negative ImageWidth as not loaded, so they try again on their next call.
void TQVX_TabFileManager::LoadImage() {
    const std::string path = GetImageFileName();
    const char* format = GraphicFormatOf(path);
    if (!format) return;
    QImage picture = std::string(format) == "TIFF" ? ReadTiffPicture(path) : CreateGraphicForFile(path);
    if (picture.isNull()) return;
    // Premultiplied: the warp reads it without converting every pixel.
    Image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ImageWidth = Image.width();
    ImageHeight = Image.height();
}

// --- fits --------------------------------------------------------------------

bool TQVX_TabFileManager::FitFromPoints(const std::function<QPointF(const TQVX_MarkerPoint&)>& target, bool rowsUp,
                                        TRasterFit& fit) const {
    // Each control point gives one source and target pair. With rowsUp the row is counted from the
    // bottom edge, so 30 in a picture 100 high becomes 70, matching northings that grow upwards;
    // this needs ImageHeight to be known.
    TQVX_Transformation t;
    for (const TQVX_MarkerPoint* p : ControlPoints) {
        const double row = rowsUp ? ImageHeight - p->Row : p->Row;
        t.SourcePoints.push_back({static_cast<double>(p->Column), row, 0});
        const QPointF q = target(*p);
        t.TargetPoints.push_back({q.x(), q.y(), 0});
    }
    t.ComputeHorizontal();
    // An unsolved or non-finite result returns before fit is written, so the caller's earlier
    // values remain.
    if (!t.Solved || !std::isfinite(t.Scale) || !std::isfinite(t.ShiftX) || !std::isfinite(t.ShiftY)) return false;
    // The solver's rotation is in radians, while TRasterFit holds degrees.
    fit = {t.Scale, t.ShiftX, t.ShiftY, t.Rotation * 180.0 / std::numbers::pi};
    return true;
}

// Screen y grows downwards like picture rows, so no flip is needed. The result holds only for the
// view it was made with, which is why DrawRaster calls this before painting.
void TQVX_TabFileManager::FitScreen(const TQVX_MapSurface& map) {
    FitFromPoints([&map](const TQVX_MarkerPoint& p) { return map.LatLonToScreen(p.Latitude, p.Longitude); }, false, ScreenFit);
}

void TQVX_TabFileManager::FitMap() {
    // The height must be there before the fit, because rows are counted from the bottom edge.
    if (ImageWidth < 0) LoadImage();
    if (ControlPoints.empty()) return;
    double south = 90, north = -90, west = 1e9, east = -1e9;
    for (const TQVX_MarkerPoint* p : ControlPoints) {
        south = std::min(south, p->Latitude);
        north = std::max(north, p->Latitude);
        west = std::min(west, p->Longitude);
        east = std::max(east, p->Longitude);
    }
    // The origin goes to the middle of the points' box and must be set before ToMap runs below.
    // Latitudes 50 and 52 with longitudes 30 and 34 give (51, 32). MapFit is relative to this
    // origin, so the two belong together.
    MapProjection.SetOrigin((south + north) / 2, (west + east) / 2);
    FitFromPoints(
        [this](const TQVX_MarkerPoint& p) {
            double n = 0, e = 0;
            MapProjection.ToMap(p.Latitude, p.Longitude, n, e);
            // ToMap delivers north first, whereas the fit wants x, the easting, first.
            return QPointF(e, n);
        },
        true, MapFit);
}

// Relies on the ScreenFit left by the last FitScreen. Mind the output order: row comes before
// column.
void TQVX_TabFileManager::ScreenToImage(double x, double y, double& row, double& column) const {
    const QPointF p = ScreenFit.Inverse(x, y);
    column = p.x();
    row = p.y();
}

// Repeats the bottom-up row that FitMap used; without the same flip the picture would come out
// mirrored north to south.
QPointF TQVX_TabFileManager::ImageToMapPlane(double column, double row) const {
    return MapFit.Forward(column, ImageHeight - row);
}

void TQVX_TabFileManager::ImageToGeo(double column, double row, double& latitude, double& longitude) const {
    const QPointF p = ImageToMapPlane(column, row);
    MapProjection.FromMap(p.y(), p.x(), latitude, longitude);
}

// Refits on each call, so moved or added control points are taken into account. Without a picture
// or points the freshly reset Extent is returned.
TBounds TQVX_TabFileManager::GetBounds() {
    FitMap();
    ResetExtent(Extent);
    if (ImageWidth < 0 || ControlPoints.empty()) return Extent;
    const double w = ImageWidth, h = ImageHeight;
    for (auto [c, r] : {std::pair{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}}) {
        double lat = 0, lon = 0;
        ImageToGeo(c, r, lat, lon);
        // A corner that the projection cannot turn into finite coordinates is skipped, so it
        // cannot spoil the box made by the others.
        if (!std::isfinite(lat) || !std::isfinite(lon)) continue;
        ExtendExtent(Extent, TBounds{true, lon, lon, lat, lat}, true);
    }
    return Extent;
}

TExtent3D TQVX_TabFileManager::GetExtent() const {
    // GetBounds may load the picture and rewrites MapFit and Extent, so even this const call
    // changes the object.
    const TBounds b = const_cast<TQVX_TabFileManager*>(this)->GetBounds();
    TExtent3D e;
    if (!b.Valid) return e;
    e.Valid = true;
    e.MinX = b.MinLon, e.MaxX = b.MaxLon, e.MinY = b.MinLat, e.MaxY = b.MaxLat;
    return e;
}

// A point has two places on screen, its picture position and its ground position, and either one
// inside the rectangle selects it. Points outside lose their selection; the result tells whether
// anything changed.
bool TQVX_TabFileManager::SelectControlPointsInRect(const TQVX_MapSurface& map, const QRect& r) {
    bool changed = false;
    for (TQVX_MarkerPoint* p : ControlPoints) {
        const QPointF i = ImageToScreen(p->Column, p->Row);
        const QPointF g = map.LatLonToScreen(p->Latitude, p->Longitude);
        const bool in = r.contains(QPoint(static_cast<int>(std::lround(i.x())), static_cast<int>(std::lround(i.y())))) ||
                        r.contains(QPoint(static_cast<int>(std::lround(g.x())), static_cast<int>(std::lround(g.y()))));
        if (in != p->Selected) changed = true;
        p->Selected = in;
    }
    return changed;
}

void TQVX_TabFileManager::PickTransparentColor(double x, double y) {
    double row = 0, column = 0;
    ScreenToImage(x, y, row, column);
    const long c = std::labs(std::lround(column)), r = std::labs(std::lround(row));
    if (Image.isNull() || c > ImageWidth - 1 || r > ImageHeight - 1) return;
    const QRgb p = Image.pixel(static_cast<int>(c), static_cast<int>(r));
    // Packed with red in the lowest byte, unlike QRgb: red 255, green 128, blue 0 gives 0x0080FF.
    TransparentColor = static_cast<int32_t>(qRed(p) | (qGreen(p) << 8) | (qBlue(p) << 16));
}

// --- drawing -----------------------------------------------------------------

void TQVX_TabFileManager::Draw(TQVX_MapSurface& map, const QRect&, QImage& bmp, bool overlay) { DrawRaster(map, bmp, overlay); }

void TQVX_TabFileManager::DrawRaster(TQVX_MapSurface& map, QImage& target, bool labelPass) {
    if (!style_->Visible) return;
    const QRect view = map.ViewRect();
    // A view without area shows nothing and would give a warp of no size.
    if (view.width() <= 0 || view.height() <= 0 || target.isNull()) return;
    // The picture is painted in the first pass only, while control points are drawn in both when
    // registration is open.
    if (!labelPass) {
        if (ImageWidth < 0) LoadImage();
        if (ImageWidth < 0) return;
        FitScreen(map);
        // A picture rotated by the fit is culled by all four of its corners.
        QPolygonF corners;
        for (auto [c, r] : {std::pair{0.0, 0.0},
                            {double(ImageWidth), 0.0},
                            {double(ImageWidth), double(ImageHeight)},
                            {0.0, double(ImageHeight)}})
            corners << ImageToScreen(c, r);
        const QRectF box = corners.boundingRect();
        if (ScreenFit.k != 0 && box.width() > 0 && box.height() > 0 && box.intersects(QRectF(view)) && Opacity > 0) {
            QPainter p(&target);
            // The clip is set before the transform so that it is read in screen pixels; afterwards
            // it would be scaled and turned with the picture.
            p.setClipRect(view.intersected(target.rect()));
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.setOpacity(Opacity / 255.0);
            p.setTransform(ScreenFit.Transform());
            p.drawImage(QPointF(0, 0), Image);
        }
    }
    const auto& hooks = RasterHooks();
    if (hooks.RegistrationOpen && hooks.RegistrationOpen()) DrawControlPoints(map, target);
}

void TQVX_TabFileManager::DrawControlPoints(TQVX_MapSurface& map, QImage& bmp) {
    if (!style_->Visible) return;
    // The label settings are changed on a copy, so the layer's own style keeps its values.
    TXNV_LayerProps s = *style_;
    s.LabelFontName = "Tahoma";
    s.LabelFontSize = 8.25;
    s.LabelColor = 0x008000;
    s.HaloColor = 0xFFFFFF;
    s.Halo = true;
    s.LabelShadow = true;
    s.LabelVisible = true;
    s.LabelPosition = 3;
    s.LabelOffset = 4;
    if (s.LabelKinds.empty()) s.LabelKinds = {0};
    for (TQVX_MarkerPoint* p : ControlPoints)
        if (p->ID >= 0) DrawMarkerOnRaster(*p, *this, map, false, s, bmp);
}

void DrawMarkerOnRaster(TQVX_MarkerPoint& marker, const TQVX_TabFileManager& layer, const TQVX_MapSurface& map, bool selectedOnly,
                        const TXNV_LayerProps& style, QImage& bitmap) {
    if (selectedOnly && !marker.Selected) return;
    const QPointF pi = layer.ImageToScreen(marker.Column, marker.Row);
    const QPointF pg = map.LatLonToScreen(marker.Latitude, marker.Longitude);
    const QRect rect = map.ViewRect();
    // Joins the ground position to the picture position, making the remaining error of the fit
    // visible. It comes first so that the two symbols lie on top of it.
    DrawClippedLine(bitmap, TPen32{0xFFFF00, 2}, rect, marker.Selected, pg.x(), pg.y(), pi.x(), pi.y());
    const auto picture = [&](int index, QPointF at) {
        const QRectF edges(rect.left(), rect.top(), rect.width(), rect.height());
        // Outside the view there is nothing to draw, but true lets the marker go on; false, for a
        // missing symbol, stops the rest of it, label included.
        if (at.x() < edges.left() || at.x() > edges.right() || at.y() < edges.top() || at.y() > edges.bottom()) return true;
        const QImage png = MenuImage(index);
        if (png.isNull()) return false;
        DrawPictureCentred(bitmap, marker.Selected ? InvertPng(png) : png, at.x(), at.y());
        return true;
    };
    if (!picture(24, pi)) return;
    if (!picture(79, pg)) return;
    marker.ScreenX = static_cast<float>(pg.x());
    marker.ScreenY = static_cast<float>(pg.y());
    marker.UpdateLabel(style);
    if (!marker.LabelText.empty())
        DrawLabelText(bitmap, marker.LabelText, pg.x() + style.LabelOffset, pg.y() + style.LabelOffset, marker.Selected, style);
}

// --- tiles and the whole world -------------------------------------------------

QPointF LatLonToTilePixel(int zoom, double latitude, double longitude) {
    // The world is 128 pixels wide at zoom 0 and doubles with each step, so zoom 3 gives 1024. At
    // zoom 1, latitude 0 and longitude 0 fall on (128, 128).
    const double world = 128.0 * std::ldexp(1.0, zoom);
    if (longitude > 180.0) longitude -= 360.0;
    // Mercator runs to infinity at the poles; at this limit the map is square, with y reaching 0
    // or the full world size.
    const double lat = std::clamp(latitude, -85.05112878, 85.05112878) * kDeg;
    const double x = (longitude + 180.0) / 360.0 * world;
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0 * world;
    return {x, y};
}

TQVX_TabFileManager::TileRender TQVX_TabFileManager::RenderForTiles(int zoom) {
    TileRender out;
    TRasterFit f;
    const auto world = [zoom](const TQVX_MarkerPoint& p) { return LatLonToTilePixel(zoom, p.Latitude, p.Longitude); };
    // Rows count downwards here, so the fit does not need the picture height and can run before
    // loading.
    const bool fitted = FitFromPoints(world, false, f);
    if (ImageWidth < 0) LoadImage();
    if (ImageWidth < 0 || !fitted) return out;
    double left = 1e300, right = -1e300, top = 1e300, bottom = -1e300;
    for (auto [c, r] : {std::pair{0.0, 0.0},
                        {double(ImageWidth), 0.0},
                        {double(ImageWidth), double(ImageHeight)},
                        {0.0, double(ImageHeight)}}) {
        const QPointF q = f.Forward(c, r);
        left = std::min(left, q.x()), right = std::max(right, q.x());
        top = std::min(top, q.y()), bottom = std::max(bottom, q.y());
    }
    // Distance from the tile edge to the picture's box: a left of 300 lies in the tile that starts
    // at 256, so dx is 44. floor keeps this right for negative values too: -10 gives 118.
    const double dx = left - 128.0 * std::floor(left / 128.0), dy = top - 128.0 * std::floor(top / 128.0);
    const int w = static_cast<int>(std::lround(right - left)), h = static_cast<int>(std::lround(bottom - top));
    // Limits the middle bitmap to 268,435,456 pixels, or 1 GiB at four bytes each, since its size
    // grows fourfold with each zoom step.
    if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > (int64_t{1} << 28)) return out;
    TRasterFit shifted;
    // Fits again with the box's top left corner as origin, so that the picture fills a bitmap no
    // larger than its box.
    if (!FitFromPoints([&](const TQVX_MarkerPoint& p) { return world(p) - QPointF(left, top); }, false, shifted)) return out;
    out.Valid = true;
    QImage mid(w, h, QImage::Format_ARGB32_Premultiplied);
    mid.fill(Qt::transparent);
    {
        // The inner block ends the painter before mid is read as a source below.
        QPainter p(&mid);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.setTransform(shifted.Transform());
        p.drawImage(QPointF(0, 0), Image);
    }
    out.Left = 128.0 * std::floor(left / 128.0);
    // The edge lies past the box even when the box ends on a tile border: 500 gives 512, but 512
    // gives 640.
    out.Right = 128.0 * (std::floor(right / 128.0) + 1);
    out.Top = 128.0 * std::floor(top / 128.0);
    out.Bottom = 128.0 * (std::floor(bottom / 128.0) + 1);
    auto b = std::make_unique<QImage>(static_cast<int>(out.Right - out.Left), static_cast<int>(out.Bottom - out.Top),
                                      QImage::Format_ARGB32);
    b->fill(0x00FFFFFFu);
    {
        QPainter p(b.get());
        p.drawImage(QPointF(dx, dy), mid);
    }
    out.Bitmap = std::move(b);
    return out;
}

namespace {
// Full height of the Miller projection from pole to pole on a unit sphere, about 4.607; it scales
// picture rows to projection units.
const double kMillerHeight = 2.5 * std::asinh(std::tan(0.4 * std::numbers::pi));
}

// Inverse Miller projection, with the equator on the middle row and longitude 0 on the middle
// column. The top row gives latitude 90 and the right edge longitude 180. WorldZoom must already
// be set, since it is the divisor.
void TQVX_TabFileManager::WorldPixelToGeo(double x, double y, double& longitude, double& latitude) const {
    const double v = y / WorldZoom;
    const double yy = kMillerHeight * (ImageHeight / 2.0 - v) / ImageHeight;
    latitude = 1.25 * std::atan(std::sinh(0.8 * yy)) / kDeg;
    const double u = x / WorldZoom;
    longitude = 2 * std::numbers::pi * (u - ImageWidth / 2.0) / ImageWidth / kDeg;
}

// Inverse of WorldPixelToGeo. With a picture 1000 wide and WorldZoom 2, longitude 90 gives x =
// (250 + 500) * 2 = 1500.
void TQVX_TabFileManager::GeoToWorldPixel(double longitude, double latitude, double& x, double& y) const {
    y = (ImageHeight / 2.0 - 1.25 * std::asinh(std::tan(0.8 * latitude * kDeg)) * ImageHeight / kMillerHeight) * WorldZoom;
    x = (longitude * kDeg * ImageWidth / (2 * std::numbers::pi) + ImageWidth / 2.0) * WorldZoom;
}

void TQVX_TabFileManager::RenderWorldImage(QImage& bitmap, const QRect& rect) {
    if (ImageWidth <= 0 || ImageHeight <= 0 || rect.width() <= 0 || rect.height() <= 0) return;
    // The longer side of the rectangle sets the scale, and what exceeds the other side is cut off.
    // A 1600 by 1200 picture in an 800 by 400 rectangle gets 0.5 and shows its upper 400 of 600
    // scaled rows.
    WorldZoom = rect.height() < rect.width() ? double(rect.width()) / ImageWidth : double(rect.height()) / ImageHeight;
    bitmap = QImage(rect.size(), QImage::Format_ARGB32);
    bitmap.fill(0x00FFFFFFu);
    QPainter p(&bitmap);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.scale(WorldZoom, WorldZoom);
    p.drawImage(QPointF(0, 0), Image);
}

}  // namespace qvx
