// Layers without objects of their own: the coverage rectangles of the grid
// and geoid files that the display coordinate system names, the error
// ellipses of sites and network edges, and the grid of printer pages at the
// project's print scale.
#pragma once

#include "maps/MapLayers.h"
#include "maps/PageLayout.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qvx {

// A grid file's extent in radians, as the coordinate library reads it from the file.
struct TGridFileBounds {
    double West = 0, South = 0, East = 0, North = 0;
};

// One error ellipse at a screen position: semi-axes and vertical error in
// metres, orientation in degrees.
struct TErrorEllipse {
    double X = 0, Y = 0, A = 0, B = 0, V = 0, Orientation = 0;
};

// What the special layers read of the program: installed by the main window,
// replaced by tests.
struct TSpecialLayerServices {
    std::function<std::string()> DisplayTransformList;  // empty: no display system
    std::string GeoDataDir;                             // with a trailing separator
    std::function<std::optional<TGridFileBounds>(const std::string& path)> FileBounds;
    std::function<void(const std::string& message)> ShowMessage;
    bool Long360 = false;
    const TPrinterInfo* Printer = nullptr;
    int PrintScale = 1000;
    // The pages a print takes, each by its corners (latitude, longitude in
    // degrees: top left, top right, bottom right, bottom left), asked at
    // every drawing so that the grid follows the scale and the paper at
    // once; when none is given, the printer's pages at PrintScale from the
    // view's corner.
    std::function<std::vector<std::array<QPointF, 4>>()> PrintPages;
    double EllipseScale = 1;
    std::function<std::vector<TErrorEllipse>()> ErrorEllipses;
    // The saved style of a name from the parameter database.
    std::function<void(TXNV_LayerProps&)> LoadStyle;
};
TSpecialLayerServices& SpecialLayerServices();

// The values of every attribute whose name ends in "_FILE", in text order.
std::vector<std::string> GridFileNames(const std::string& transformList);
// Whether a file's longitude and latitude ranges overlap the view's.
bool CoverageOverlaps(double west, double south, double east, double north, const TMapExtent& view);

class TQVX_SpecialLayer : public TQVX_MapLayer {
public:
    // 0 geoid coverage, 1 error ellipses, 2 print pages.
    explicit TQVX_SpecialLayer(uint8_t kind);
    std::string Name() const override { return name_; }
    TXNV_LayerProps* Style() const override { return style_.get(); }
    EMapLayerRole Role() const override { return EMapLayerRole::Special; }
    void Draw(TQVX_MapSurface& map, const QRect& clip, QImage& bmp, bool overlay) override;
    TExtent3D GetExtent() const override { return {}; }

    // The page layout for this map; also kept in the layer.
    std::optional<TPageLayout> ComputeLayout(TQVX_MapSurface& map);
    // The coverage outlines drawn by the last pass, in screen pixels.
    const std::vector<std::vector<QPointF>>& DrawnOutlines() const { return outlines_; }

    uint8_t SpecialKind;
    bool Warned = false;
    std::optional<TPageLayout> Pages;

private:
    void DrawCoverage(TQVX_MapSurface& map, QImage& bmp);
    void DrawEllipses(TQVX_MapSurface& map, const QRect& clip, QImage& bmp);
    void DrawPages(TQVX_MapSurface& map, const QRect& clip, QImage& bmp);

    std::string name_;
    std::unique_ptr<TXNV_LayerProps> style_;
    std::vector<std::vector<QPointF>> outlines_;
};

// Whether one ellipse is drawn at all (both screen coordinates not negative).
bool EllipseDrawable(const TErrorEllipse& e);

}  // namespace qvx
