// A map surface for tests and benchmarks of map layers: longitude and
// latitude mapped straight onto a square bitmap of pixels, north up.
#pragma once

#include "maps/MapLayers.h"

#include <QImage>

namespace mztest {

class PlainMapSurface : public qvx::TQVX_MapSurface {
public:
    PlainMapSurface(qvx::TMapExtent view, int pixels)
        : view_(view), bmp_(pixels, pixels, QImage::Format_ARGB32), pixels_(pixels) {}
    QImage& Bitmap() override { return bmp_; }
    QRect ClientRect() const override { return {0, 0, pixels_, pixels_}; }
    std::array<double, 4> ViewExtent() const override { return {view_.West, view_.South, view_.East, view_.North}; }
    QPointF LatLonToScreen(double lat, double lon) const override {
        return {(lon - view_.West) * pixels_ / (view_.East - view_.West),
                (view_.North - lat) * pixels_ / (view_.North - view_.South)};
    }
    QPointF ScreenToLatLon(double, double) const override { return {}; }
    qvx::TQMV_IDList& SelectionList() override { return selection_; }
    double ViewWidthMeters() const override { return 1000; }
    qvx::TMapExtent GeoExtent() const override { return view_; }
    qvx::TMapExtent view_;

private:
    QImage bmp_;
    int pixels_;
    qvx::TQMV_IDList selection_;
};

}  // namespace mztest
