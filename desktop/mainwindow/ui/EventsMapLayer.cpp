/*
 * Draws event points as circles with names on the map and lets the user mark them with a
 * rectangle. UpdateScreenPositions must run first: drawing, labels and selection use its pixel
 * positions by index and do nothing while their number differs from the points'. Marks are kept as
 * event IDs, so points sharing an ID are marked together.
 */
#include "EventsMapLayer.h"

#include <QPainter>

namespace qvx {

namespace {

// Symbol radius in pixels.
constexpr double kRadius = 4;

// The lowest byte is red: 0x00A5FF gives red 255, green 165, blue 0.
QColor Rgb(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

}  // namespace

TQVX_EventsMapLayer::TQVX_EventsMapLayer(std::string name, std::vector<REventMapPoint> points)
    : name_(std::move(name)), style_(std::make_unique<TXNV_LayerProps>(name_)), points_(std::move(points)) {
    style_->Visible = true;
    style_->SymbolColor = 0x00A5FF;  // orange (colours are stored blue-green-red)
}

TQVX_EventsMapLayer::~TQVX_EventsMapLayer() = default;

void TQVX_EventsMapLayer::UpdateScreenPositions(TQVX_MapSurface& s) {
    screen_.clear();
    screen_.reserve(points_.size());
    for (const REventMapPoint& p : points_) screen_.push_back(s.LatLonToScreen(p.Latitude, p.Longitude));
}

void TQVX_EventsMapLayer::Draw(TQVX_MapSurface&, const QRect& clip, QImage& bmp, bool overlay) {
    if (!Visible() || screen_.size() != points_.size()) return;
    QPainter p(&bmp);
    p.setRenderHint(QPainter::Antialiasing);
    // Widened by the radius, so a symbol centred just outside the clip still paints the part that
    // reaches in.
    const QRectF area = QRectF(clip).adjusted(-kRadius, -kRadius, kRadius, kRadius);
    for (size_t i = 0; i < points_.size(); ++i) {
        const bool marked = marked_.count(points_[i].EventID) != 0;
        // The overlay pass draws marked points only; the other pass draws them all.
        if (overlay && !marked) continue;
        if (!area.contains(screen_[i])) continue;
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(marked ? QColor(Qt::red) : Rgb(style_->SymbolColor));
        p.drawEllipse(screen_[i], marked ? kRadius + 1 : kRadius, marked ? kRadius + 1 : kRadius);
    }
}

void TQVX_EventsMapLayer::DrawLabels(TQVX_MapSurface&, QImage& bmp, bool overlay) {
    if (!Visible() || screen_.size() != points_.size()) return;
    QPainter p(&bmp);
    p.setPen(Qt::black);
    for (size_t i = 0; i < points_.size(); ++i) {
        if (points_[i].Name.empty()) continue;
        if (overlay && marked_.count(points_[i].EventID) == 0) continue;
        p.drawText(screen_[i] + QPointF(kRadius + 2, -kRadius), QString::fromStdString(points_[i].Name));
    }
}

bool TQVX_EventsMapLayer::SelectInRect(TQVX_MapSurface&, const QRect& r, bool shift, bool ctrl) {
    if (!Visible() || screen_.size() != points_.size()) return false;
    // A click is a rectangle of a few pixels: widen it to the symbol.
    const QRectF hit = QRectF(r).adjusted(-kRadius, -kRadius, kRadius, kRadius);
    std::set<int32_t> next = (shift || ctrl) ? marked_ : std::set<int32_t>{};
    for (size_t i = 0; i < points_.size(); ++i) {
        if (!hit.contains(screen_[i])) continue;
        const int32_t id = points_[i].EventID;
        // Tests marked_, not next: with two points of one ID under the rectangle, the second would
        // otherwise add back what the first removed.
        if (ctrl && marked_.count(id))
            next.erase(id);
        else
            next.insert(id);
    }
    // An unchanged selection returns false and does not call SelectionChanged.
    if (next == marked_) return false;
    marked_ = std::move(next);
    if (SelectionChanged) SelectionChanged(name_, {marked_.begin(), marked_.end()});
    return true;
}

// Unlike SelectInRect, this and Mark change the marks without calling SelectionChanged.
void TQVX_EventsMapLayer::ClearSelection() { marked_.clear(); }

TExtent3D TQVX_EventsMapLayer::GetExtent() const {
    TExtent3D e;
    // Longitude is the x axis here and latitude the y axis, the reverse of LatLonToScreen's order.
    for (const REventMapPoint& p : points_) e.Extend(p.Longitude, p.Latitude, 0);
    e.Valid = e.Filled;
    return e;
}

void TQVX_EventsMapLayer::Mark(const std::vector<int32_t>& ids) { marked_ = {ids.begin(), ids.end()}; }

TExtent3D TQVX_EventsMapLayer::MarkedExtent() const {
    TExtent3D e;
    for (const REventMapPoint& p : points_)
        if (marked_.count(p.EventID)) e.Extend(p.Longitude, p.Latitude, 0);
    e.Valid = e.Filled;
    return e;
}

}  // namespace qvx
