// The shown area of a map window in the map-drawing plane (metres east and
// north of the projection's false origin) and the pixel <-> latitude and
// longitude conversions through that plane; the extent arithmetic of the
// zoom, wheel and pan tools. Pixels are y downward from the top of the map.
#pragma once

#include "core/MapCoordSys.h"

#include <optional>

namespace qvx {

// Valid, Margin (widen by a tenth on each side when applied), then the x or
// longitude range and the y or latitude range.
struct TMapExtent {
    bool Valid = false;
    bool Margin = false;
    double West = 0, East = 0, South = 0, North = 0;
    bool operator==(const TMapExtent&) const = default;
};

class TMapViewState {
public:
    explicit TMapViewState(const TQVX_MapCoordSys* projection = nullptr) : projection_(projection) {}
    void SetProjection(const TQVX_MapCoordSys* projection) { projection_ = projection; }
    const TQVX_MapCoordSys* Projection() const { return projection_; }

    // The pixel size of the map area.
    void SetPixelSize(int width, int height) { width_ = width, height_ = height; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    const TMapExtent& PlaneExtent() const { return view_; }
    double Scale() const { return scale_; }  // plane metres a pixel
    bool Valid() const { return view_.Valid; }
    void Invalidate() { view_.Valid = false; }

    // Fits the record to the window's aspect (the whole record stays
    // visible), widens a point or a line by the current view, applies the
    // margin. False and the view unchanged when the result would be empty,
    // not finite, or the window has no size; an invalid record invalidates.
    bool SetPlaneExtent(const TMapExtent& record);
    // Degrees: both corners through the projection, then SetPlaneExtent.
    bool SetGeoExtent(const TMapExtent& record);
    // Degrees of the two plane corners; longitudes above 180 folded back
    // unless long360.
    TMapExtent GetGeoExtent(bool long360 = false) const;

    // False when the view is not valid or the conversion gives NaN.
    bool ScreenToGeo(double x, double y, double& latitude, double& longitude) const;
    // (-1, -1) when the view is not valid.
    bool GeoToScreen(double latitude, double longitude, double& x, double& y) const;

    // The geographic extent centred on a pixel with the current size times factor.
    std::optional<TMapExtent> ZoomAbout(double x, double y, double factor) const;
    // Wheel: |delta| / 120 notches, 0.9^n forward, 1.1^n backward, about
    // the pixel (x, y) under the mouse, which keeps its place on the ground.
    TMapExtent WheelExtent(int delta, double x, double y) const;
    // The geographic extent moved so that the picture follows a drag.
    std::optional<TMapExtent> PanExtent(int fromX, int fromY, int toX, int toY, bool long360 = false) const;

private:
    const TQVX_MapCoordSys* projection_;
    TMapExtent view_;
    double scale_ = 0;
    int width_ = 0, height_ = 0;
};

// A zoom-in drag that moved no more than this in x and in y is a click.
constexpr int kClickTolerancePx = 3;
inline bool DragIsClick(int dx, int dy) {
    return (dx < 0 ? -dx : dx) <= kClickTolerancePx && (dy < 0 ? -dy : dy) <= kClickTolerancePx;
}
constexpr double kZoomInFactor = 0.6667;
constexpr double kZoomOutFactor = 1.5;

}  // namespace qvx
