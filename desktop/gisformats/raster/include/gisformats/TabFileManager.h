// A raster layer of the map windows: a picture (scan, photograph, GeoTIFF)
// registered to the ground by control points. Each drawing fits a
// similarity from pixels to the view through the control points and warps
// only the part of the picture the view shows into the view; a second fit
// to the layer's own map plane gives its geographic extent. Reads and
// writes MapInfo raster TAB, OziExplorer MAP, GeoTIFF and KML ground
// overlays; renders onto the 128-pixel Web-Mercator tile grid.
#pragma once

#include "core/MapCoordSys.h"
#include "maps/MapLayers.h"
#include "project/MarkerPoint.h"

#include <QImage>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TQVX_YQVCoordSys;

// A similarity from a pixel (u, v) to a target (X, Y): s = 1 / k,
// X = s (u cos t + v sin t) - o1, Y = s (-u sin t + v cos t) - o2; t in degrees.
struct TRasterFit {
    double k = 0, o1 = 0, o2 = 0, t = 0;
    // (0, 0) for a fit never made (k = 0).
    QPointF Forward(double u, double v) const;
    QPointF Inverse(double x, double y) const;
    // The forward similarity as a painter's transformation.
    QTransform Transform() const;
};

// A system of the loaders as the marker points use it.
class TQVX_RasterCoordSys : public TQVX_MarkerCoordSys {
public:
    explicit TQVX_RasterCoordSys(const TQVX_YQVCoordSys& system) : system_(system) {}
    void ToWgs84(double first, double second, double& latitude, double& longitude, double& height) const override;
    void FromWgs84(double latitude, double longitude, double& first, double& second) const override;
    bool IsGeodetic() const override;

private:
    const TQVX_YQVCoordSys& system_;
};

// What the loaders ask of the program around them; the windows install the
// real ones, tests doubles. Unset hooks choose nothing and show nothing.
struct TRasterHooks {
    // The coordinate-system dialog with a title; the system is not owned.
    std::function<TQVX_YQVCoordSys*(const std::string& title)> ChooseCoordSys;
    // The export choice with its "Add Coordinate System Info" box.
    std::function<TQVX_YQVCoordSys*(const std::string& title, bool& addInfo)> ChooseExportCoordSys;
    std::function<void(const std::string& text)> ShowMessage;
    // The program's distance unit: MapInfo's abbreviation ("m", "ft").
    std::function<std::string()> DistanceUnitAbbrev;
    // Whether the registration window is open: control points are drawn then.
    std::function<bool()> RegistrationOpen;
};
TRasterHooks& RasterHooks();

class TQVX_TabFileManager : public TQVX_MapLayer {
public:
    TQVX_TabFileManager();
    ~TQVX_TabFileManager() override;

    // TQVX_MapLayer
    std::string Name() const override { return name_; }
    TXNV_LayerProps* Style() const override { return style_.get(); }
    EMapLayerRole Role() const override { return EMapLayerRole::Raster; }
    void Draw(TQVX_MapSurface& map, const QRect& clip, QImage& bmp, bool overlay) override;
    TExtent3D GetExtent() const override;
    void SetName(std::string name) { name_ = std::move(name); }

    // Control points.
    void ClearControlPoints();
    TQVX_MarkerPoint& AddControlPoint(int number, int column, int row, double latitude, double longitude);
    void RemoveControlPoint(TQVX_MarkerPoint* point);
    // Removes the provisional points (negative numbers).
    void RemoveProvisionalPoints();
    int RealPointCount() const;

    std::string GetImageFileName() const;
    std::string GetRelativeImageName() const;
    void LoadImage();

    // Drawing and geometry.
    void DrawRaster(TQVX_MapSurface& map, QImage& target, bool labelPass);
    void DrawControlPoints(TQVX_MapSurface& map, QImage& bmp);
    TBounds GetBounds();
    void FitScreen(const TQVX_MapSurface& map);
    void FitMap();
    QPointF ImageToScreen(double column, double row) const { return ScreenFit.Forward(column, row); }
    void ScreenToImage(double x, double y, double& row, double& column) const;
    // Rows count upwards from the picture's bottom edge, as in FitMap.
    void ImageToGeo(double column, double row, double& latitude, double& longitude) const;
    QPointF ImageToMapPlane(double column, double row) const;
    bool SelectControlPointsInRect(const TQVX_MapSurface& map, const QRect& r);
    void PickTransparentColor(double x, double y);

    // The picture on the Web-Mercator grid of a zoom level (a world of
    // 128 * 2^zoom pixels): the world-pixel extent (left, right, top,
    // bottom, widened to whole tiles) and the bitmap; null on failure.
    struct TileRender {
        bool Valid = false;
        double Left = 0, Right = 0, Top = 0, Bottom = 0;
        std::unique_ptr<QImage> Bitmap;
    };
    TileRender RenderForTiles(int zoom);

    // Whole-world picture mode (Miller cylindrical across the picture).
    void RenderWorldImage(QImage& bitmap, const QRect& rect);
    void WorldPixelToGeo(double x, double y, double& longitude, double& latitude) const;
    void GeoToWorldPixel(double longitude, double latitude, double& x, double& y) const;

    // Georeference files. A loaded picture keeps its pixels in memory, so a
    // KMZ's unpacked files may go once it is read.
    bool LoadTab(const std::string& path);
    bool LoadOziMap(const std::string& path);
    bool LoadGeoTiff(const std::string& path);
    bool LoadPlainTab(const std::string& path);
    // ExceptionWide "Can't convert coordinates" before anything is written.
    void SaveTab(const std::string& path, TQVX_YQVCoordSys* system);
    bool SaveOziMap(const std::string& path);
    // 8-bit RGBA with the keys of the raster's system and the affine of
    // TiffGeoreferenceOf; ExceptionWide on failure.
    void SaveTiff(const std::string& path);
    // The text of a MAP file for the current points.
    std::string OziMapText() const;

    // Why the last loader or writer failed; empty after a success.
    std::string LastError;

    std::vector<TQVX_MarkerPoint*> ControlPoints;
    TQVX_YQVCoordSys* RasterCoordSys = nullptr;
    std::string TabFileName;
    std::string ImageFileName;
    TBounds Extent;
    TRasterFit MapFit;
    double WorldZoom = 1.0;
    QImage Image;
    TQVX_MapCoordSys MapProjection;
    int32_t ImageWidth = -1, ImageHeight = -1;
    TRasterFit ScreenFit;
    uint8_t Brightness = 255, Contrast = 255, Opacity = 255;
    int32_t TransparentColor = -1;
    uint8_t MonochromeChannel = 4;
    bool MonochromeAllowed = false;

private:
    bool FitFromPoints(const std::function<QPointF(const TQVX_MarkerPoint&)>& target, bool rowsUp, TRasterFit& fit) const;
    void TakeCoordSys(std::unique_ptr<TQVX_YQVCoordSys> system);
    void FinishLoading(const std::string& layerFile);

    std::string name_;
    std::unique_ptr<TXNV_LayerProps> style_;
    std::unique_ptr<TQVX_YQVCoordSys> ownedCoordSys_;
};

// The markers' line, pictures and label on a raster (aqua line from the
// ground position to the pixel, menu pictures 24 and 79).
void DrawMarkerOnRaster(TQVX_MarkerPoint& marker, const TQVX_TabFileManager& layer, const TQVX_MapSurface& map, bool selectedOnly,
                        const TXNV_LayerProps& style, QImage& bitmap);

// What a GeoTIFF of the layer says of its place: the raster's system by
// its EPSG code (projected with its linear unit, or geographic; WGS 84,
// code 4326, for a system without one) and the affine from a pixel corner
// (column, row) to easting, northing in the system's unit (longitude,
// latitude in degrees): X = Affine[0] c + Affine[1] r + Affine[2],
// Y = Affine[3] c + Affine[4] r + Affine[5]. The affine is the least-squares
// fit of the control points, so it passes through three and through any
// set an affine maps (scale that differs across and along, shear);
// with fewer points, the layer's similarity fit. Not Valid without a fit.
struct TiffGeoreference {
    bool Valid = false;
    bool Projected = false;
    int Code = 4326;
    int LinearUnitCode = 0;  // EPSG unit code (9001 metre, 9003 US survey foot); 0 when not named
    std::string Citation;
    std::array<double, 6> Affine{};
};
TiffGeoreference TiffGeoreferenceOf(const TQVX_TabFileManager& layer);

// Web-Mercator world pixel of a zoom level (a world of 128 * 2^zoom pixels).
QPointF LatLonToTilePixel(int zoom, double latitude, double longitude);

// One layer for each ground overlay of a KML or KMZ file, handed to add;
// true when the last overlay loaded. KMZ members leaving their folder and
// hrefs leaving the KML's folder are refused.
bool LoadKmlOrKmz(const std::string& path, const std::function<void(std::unique_ptr<TQVX_TabFileManager>)>& add);

}  // namespace qvx
