/*
 * Keeps the track's points in degrees and, beside them, their pixel positions for the current
 * view. Append and Clear empty the pixel positions, UpdateScreenPositions makes them again from
 * the points, and Draw paints nothing while the two lists differ in length.
 */
#include "rtkmonitor/RtkTrackLayer.h"

#include <QPainter>

namespace qvx {

namespace {

constexpr double kRadius = 3;  // pixels

QColor QualityColour(int quality) {
    switch (quality) {
        case 1:
            return QColor(0, 170, 0);
        case 2:
            return QColor(255, 140, 0);
        default:
            return QColor(220, 0, 0);
    }
}

}  // namespace

TQVX_RtkTrackLayer::TQVX_RtkTrackLayer(std::string name)
    : name_(std::move(name)), style_(std::make_unique<TXNV_LayerProps>(name_)) {
    style_->Visible = true;
}

TQVX_RtkTrackLayer::~TQVX_RtkTrackLayer() = default;

void TQVX_RtkTrackLayer::UpdateScreenPositions(TQVX_MapSurface& s) {
    screen_.clear();
    for (const RRtkTrackPoint& p : points_) screen_.push_back(s.LatLonToScreen(p.Latitude, p.Longitude));
}

void TQVX_RtkTrackLayer::Draw(TQVX_MapSurface&, const QRect& clip, QImage& bmp, bool overlay) {
    // Equal lengths let one index serve both lists below, and a track that is not empty lets
    // back() be called.
    if (overlay || !Visible() || points_.empty() || screen_.size() != points_.size()) return;
    QPainter p(&bmp);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(clip);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    // The lines go first, so that the dots lie on top of them.
    for (size_t i = 1; i < screen_.size(); ++i) p.drawLine(screen_[i - 1], screen_[i]);
    // Widened by 6 pixels, so that a dot centred just outside the clip still paints the part that
    // reaches into it.
    const QRectF area = QRectF(clip).adjusted(-2 * kRadius, -2 * kRadius, 2 * kRadius, 2 * kRadius);
    p.setPen(Qt::NoPen);
    for (size_t i = 0; i < screen_.size(); ++i) {
        if (!area.contains(screen_[i])) continue;
        p.setBrush(QualityColour(points_[i].Quality));
        p.drawEllipse(screen_[i], kRadius, kRadius);
    }
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(QualityColour(points_.back().Quality));
    p.drawEllipse(screen_.back(), 2 * kRadius, 2 * kRadius);
}

TExtent3D TQVX_RtkTrackLayer::GetExtent() const {
    TExtent3D e;
    // X is longitude and Y is latitude. An empty track extends nothing and stays invalid.
    for (const RRtkTrackPoint& p : points_) e.Extend(p.Longitude, p.Latitude, 0);
    e.Valid = e.Filled;
    return e;
}

void TQVX_RtkTrackLayer::Append(const RRtkTrackPoint& p) {
    points_.push_back(p);
    // Screen positions are made again on the next redraw.
    screen_.clear();
    while (points_.size() > kMaxPoints) points_.pop_front();
}

void TQVX_RtkTrackLayer::Clear() {
    points_.clear();
    screen_.clear();
}

}  // namespace qvx
