#include "maps/MapViewState.h"

#include <algorithm>
#include <cmath>

namespace qvx {

namespace {
bool Finite(const TMapExtent& e) {
    return std::isfinite(e.West) && std::isfinite(e.East) && std::isfinite(e.South) && std::isfinite(e.North);
}
}  // namespace

bool TMapViewState::SetPlaneExtent(const TMapExtent& record) {
    if (!record.Valid) {
        view_.Valid = false;
        return true;
    }
    if (width_ <= 0 || height_ <= 0 || !Finite(record)) return false;
    const double W = width_, H = height_;
    const double dx = std::fabs(record.West - record.East), dy = std::fabs(record.South - record.North);
    double x0 = std::min(record.West, record.East), x1 = std::max(record.West, record.East);
    double y0 = std::min(record.South, record.North), y1 = std::max(record.South, record.North);
    if (dx != 0 && dy != 0) {
        if (W / H >= std::fabs(dx / dy)) {
            const double mid = (x0 + x1) / 2, half = dy / H * W / 2;
            x0 = mid - half, x1 = mid + half;
        } else {
            const double mid = (y0 + y1) / 2, half = dx / W * H / 2;
            y0 = mid - half, y1 = mid + half;
        }
        const double mx = record.Margin ? (x1 - x0) / 10 : 0, my = record.Margin ? (y1 - y0) / 10 : 0;
        x0 -= mx, x1 += mx, y0 -= my, y1 += my;
    } else {
        // A point or a line keeps the current scale and is centred.
        double cw = view_.Valid ? view_.East - view_.West : 0, ch = view_.Valid ? view_.North - view_.South : 0;
        if (cw == 0) cw = W, ch = H;
        x0 -= cw / 2, x1 += cw / 2, y0 -= ch / 2, y1 += ch / 2;
    }
    const TMapExtent next{true, false, x0, x1, y0, y1};
    if (!Finite(next) || !(x1 > x0) || !(y1 > y0)) return false;
    view_ = next;
    scale_ = (x1 - x0) / W;
    return true;
}

bool TMapViewState::SetGeoExtent(const TMapExtent& record) {
    if (!record.Valid || !projection_) return false;
    TMapExtent plane = record;
    projection_->ToMap(record.South, record.West, plane.South, plane.West);
    projection_->ToMap(record.North, record.East, plane.North, plane.East);
    return SetPlaneExtent(plane);
}

TMapExtent TMapViewState::GetGeoExtent(bool long360) const {
    TMapExtent g;
    if (!view_.Valid || !projection_) return g;
    projection_->FromMap(view_.South, view_.West, g.South, g.West);
    projection_->FromMap(view_.North, view_.East, g.North, g.East);
    if (!long360) {
        if (g.West > 180) g.West -= 360;
        if (g.East > 180) g.East -= 360;
    }
    g.Valid = Finite(g);
    return g;
}

bool TMapViewState::ScreenToGeo(double x, double y, double& latitude, double& longitude) const {
    latitude = longitude = 0;
    if (!view_.Valid || !projection_) return false;
    const double px = x * scale_ + view_.West, py = (height_ - y) * scale_ + view_.South;
    projection_->FromMap(py, px, latitude, longitude);
    return std::isfinite(latitude) && std::isfinite(longitude);
}

bool TMapViewState::GeoToScreen(double latitude, double longitude, double& x, double& y) const {
    x = y = -1;
    if (!view_.Valid || !projection_) return false;
    double north = 0, east = 0;
    projection_->ToMap(latitude, longitude, north, east);
    x = (east - view_.West) / scale_;
    y = height_ - (north - view_.South) / scale_;
    return std::isfinite(x) && std::isfinite(y);
}

std::optional<TMapExtent> TMapViewState::ZoomAbout(double x, double y, double factor) const {
    double lat = 0, lon = 0;
    if (!ScreenToGeo(x, y, lat, lon)) return std::nullopt;
    const TMapExtent g = GetGeoExtent(true);
    if (!g.Valid) return std::nullopt;
    const double hw = (g.East - g.West) / 2 * factor, hh = (g.North - g.South) / 2 * factor;
    return TMapExtent{true, false, lon - hw, lon + hw, lat - hh, lat + hh};
}

TMapExtent TMapViewState::WheelExtent(int delta, double x, double y) const {
    const int n = std::abs(delta) / 120;
    const double f = std::pow(delta > 0 ? 0.9 : 1.1, n);
    // The plane point under the pixel stays under it.
    const double px = x * scale_ + view_.West, py = (height_ - y) * scale_ + view_.South;
    return {view_.Valid,
            false,
            px - (px - view_.West) * f,
            px + (view_.East - px) * f,
            py - (py - view_.South) * f,
            py + (view_.North - py) * f};
}

std::optional<TMapExtent> TMapViewState::PanExtent(int fromX, int fromY, int toX, int toY, bool long360) const {
    double lat0 = 0, lon0 = 0, lat1 = 0, lon1 = 0;
    if (!ScreenToGeo(fromX, fromY, lat0, lon0) || !ScreenToGeo(toX, toY, lat1, lon1)) return std::nullopt;
    TMapExtent g = GetGeoExtent(long360);
    if (!g.Valid) return std::nullopt;
    g.West += lon0 - lon1, g.East += lon0 - lon1;
    g.South += lat0 - lat1, g.North += lat0 - lat1;
    g.Margin = false;
    return g;
}

}  // namespace qvx
