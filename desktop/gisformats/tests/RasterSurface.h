// A map surface for the raster tests: a plain linear view of longitude and
// latitude onto a pixel rectangle (x east, y down).
#pragma once

#include "maps/MapLayers.h"

namespace qvx::test {

// Holds a fixed extent and its own bitmap, so tests can predict screen positions by simple
// proportion. East must differ from west and north from south, as both differences are divisors.
class LinearSurface : public TQVX_MapSurface {
public:
    LinearSurface(int width, int height, double west, double south, double east, double north)
        : bitmap_(width, height, QImage::Format_ARGB32),
          w_(width),
          h_(height),
          west_(west),
          south_(south),
          east_(east),
          north_(north) {
        // White with alpha 0, so a test can tell drawn pixels from untouched ones by alpha.
        bitmap_.fill(0x00FFFFFFu);
    }
    QImage& Bitmap() override { return bitmap_; }
    QRect ClientRect() const override { return QRect(0, 0, w_, h_); }
    std::array<double, 4> ViewExtent() const override { return {west_, south_, east_, north_}; }
    QPointF LatLonToScreen(double lat, double lon) const override {
        return {(lon - west_) / (east_ - west_) * w_, (north_ - lat) / (north_ - south_) * h_};
    }
    // Inverse of LatLonToScreen, with latitude in x() and longitude in y(). It divides by the
    // pixel size, so it needs a view that is not zero-sized.
    QPointF ScreenToLatLon(double x, double y) const override {
        return {north_ - y / h_ * (north_ - south_), west_ + x / w_ * (east_ - west_)};
    }
    TQMV_IDList& SelectionList() override { return selection_; }
    double ViewWidthMeters() const override { return 1000; }
    // The order here is west, east, south, north, unlike ViewExtent.
    TMapExtent GeoExtent() const override { return {true, false, west_, east_, south_, north_}; }

private:
    QImage bitmap_;
    TQMV_IDList selection_;
    int w_, h_;
    double west_, south_, east_, north_;
};

}  // namespace qvx::test
