// Lines on the map (record sets, vectors, solutions as segments or kinematic tracks) and sites:
// screen placement, drawing, labels, selection and the MapInfo, shapefile, DXF and text exports.
#include "project/Line.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "project/MapInfoLayer.h"
#include "project/ObjectList.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"
#include "shape/Shapefile.h"

#include <QFontMetrics>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace qvx {

// Value 0..1 to a colour from violet through blue, cyan, green and yellow to red; negative is black.
QColor RainbowColor(double value) {
    // The range is cut into six equal bands: i is the band and f the place within it. For 0.25, s
    // is 1.5, so band 1 is half way through and gives (0, 128, 255).
    const double s = value * 6;
    const int i = static_cast<int>(std::floor(s));
    const double f = s - i;
    const auto c = [](double v) { return static_cast<int>(std::nearbyint(v)); };
    if (value < 0) return QColor(0, 0, 0);
    switch (i) {
        case 0:
            return QColor(c((0.5 - f / 2) * 255), 0, c((0.5 + f / 2) * 255));
        case 1:
            return QColor(0, c(f * 255), 255);
        case 2:
            return QColor(0, 255, c((1 - f) * 255));
        case 3:
            return QColor(c(f * 255), 255, 0);
        case 4:
            return QColor(255, c((1 - f / 2) * 255), 0);
        case 5:
            return QColor(255, c((0.5 - f / 2) * 255), 0);
        // Band 5 ends at pure red, so a value of exactly 1 needs this case to stay red instead of
        // falling to the black default. It holds up to 7/6, where band 7 begins.
        case 6:
            return QColor(255, 0, 0);
        default:
            return QColor(0, 0, 0);
    }
}

TQVX_Line::TQVX_Line(TXNV_Database* database) : TQVX_Feature(database) {}

// A plain segment has a single label, so it needs one drawn flag, the LabelsDrawn[0] that
// DrawLabel sets. The flags of a track are sized by CalcScreenPosition to the points in view.
void TQVX_Line::SetKinematic(int flag) {
    if (!flag) LabelsDrawn.assign(1, false);
}

namespace {

// SetVertex leaves the degrees of a point without a position undefined.
bool Positioned(const TLinePoint& p) { return std::isfinite(p.Latitude) && std::isfinite(p.Longitude); }

}  // namespace

// Vertices are kept as WGS 84 latitude, longitude and ellipsoidal height.
void TQVX_Line::SetVertex(size_t index, double x, double y, double z, int64_t time) {
    // Growing on demand lets vertices be set in any order, but it can move the array, so
    // references to points taken earlier must not be kept across this call.
    if (Points.size() <= index) Points.resize(index + 1);
    TLinePoint& p = Points[index];
    XYZToBLH(x, y, z, &kWGS84, p.Latitude, p.Longitude, p.Height);
    // No position: a vertex nothing draws, bounds or exports.
    if (!HasPosition(x, y, z)) p.Latitude = p.Longitude = std::numeric_limits<double>::quiet_NaN();
    p.Time = time;
    // A vertex that is set anew loses its highlight, as 0 means none to Draw. The sigmas and the
    // Fixed flag of an existing point are not touched here.
    p.Highlight = 0;
}

// An index past the end counts as having no position, so callers need no range check of their own.
bool TQVX_Line::VertexHasPosition(size_t index) const { return index < Points.size() && Positioned(Points[index]); }

// An index out of range throws. A vertex without a position would give NaN coordinates, which is
// why the DXF and text exports ask VertexHasPosition first.
Vec3 TQVX_Line::PointXYZ(size_t index) const {
    const TLinePoint& p = Points.at(index);
    Vec3 v;
    BLHToXYZ(p.Latitude, p.Longitude, p.Height, &kWGS84, v[0], v[1], v[2]);
    return v;
}

// Valid is set by the first vertex that has a position. When there is none, the bounds come back
// as constructed and the caller has to look at Valid before using the limits.
TBounds TQVX_Line::GetBounds() const {
    TBounds b;
    // A segment is drawn only with both of its ends.
    if (!IsKinematic() && Points.size() >= 2 && !(Positioned(Points[0]) && Positioned(Points[1]))) return b;
    for (const TLinePoint& p : Points) {
        if (!Positioned(p)) continue;
        b.Valid = true;
        b.MinLon = std::min(b.MinLon, p.Longitude);
        b.MaxLon = std::max(b.MaxLon, p.Longitude);
        b.MinLat = std::min(b.MinLat, p.Latitude);
        b.MaxLat = std::max(b.MaxLat, p.Latitude);
    }
    return b;
}

// Each non-empty text is followed by the separator and the last separator is cut off at the end.
// The texts "A", "" and "12" with ", " build "A, 12, " and return "A, 12", so an empty text leaves
// no double separator.
std::string TQVX_Line::BuildVertexLabel(int index, const std::vector<int>& kinds, const std::string& separator) const {
    std::string text;
    if (kinds.empty()) return text;
    for (int k : kinds) {
        const std::string t = GetVertexText(index, k);
        if (!t.empty()) text += t + separator;
    }
    if (!text.empty()) text.resize(text.size() - std::min(text.size(), separator.size()));
    return text;
}

// Track labels run parallel to ScreenPoints, entry by entry, so CalcScreenPosition has to fill
// that list first. Index -1 asks for the text of the segment as a whole instead of one vertex.
void TQVX_Line::UpdateLabel(const TXNV_LayerProps& style) {
    if (IsKinematic()) {
        VertexLabels.resize(ScreenPoints.size());
        for (size_t i = 0; i < ScreenPoints.size(); ++i)
            VertexLabels[i] = BuildVertexLabel(ScreenPoints[i].index, style.LabelKinds, style.Separator);
    } else {
        LabelText = BuildVertexLabel(-1, style.LabelKinds, style.Separator);
    }
}

namespace {

// Liang-Barsky clipping of a segment to a rectangle; false when nothing is left.
bool ClipSegment(double& x1, double& y1, double& x2, double& y2, double l, double t, double r, double b) {
    // The visible part is kept as the stretch t0 to t1 of the segment, where 0 is its start and 1
    // its end. Each edge can only shorten it.
    double t0 = 0, t1 = 1;
    const double dx = x2 - x1, dy = y2 - y1;
    // With both ends inside, every q is at least 0 and at least p (the
    // differences round alike), so the edges would leave t0 at 0 and t1 at
    // 1: most segments of a map are, and their four divisions are skipped.
    const bool inside = l <= x1 && x1 <= r && l <= x2 && x2 <= r && t <= y1 && y1 <= b && t <= y2 && y2 <= b;
    if (!inside) {
        // p and q for the left, right, top and bottom edges (Liang and Barsky 1984).
        const double p[4] = {-dx, dx, -dy, dy}, q[4] = {x1 - l, r - x1, y1 - t, b - y1};
        for (int i = 0; i < 4; ++i) {
            if (p[i] == 0) {
                // The segment runs parallel to this edge, so no division is possible: it lies
                // either wholly on the outer side, with nothing left, or the edge does not limit
                // it.
                if (q[i] < 0) return false;
            } else {
                // Here u is where the segment crosses the edge. From x 0 to 10 with the left edge
                // at 2, p is -10 and q is -2, so u is 0.2 and the clipped start becomes x = 2.
                const double u = q[i] / p[i];
                // A negative p means the segment comes in over this edge, so the start moves up. A
                // positive p means it goes out, so the end moves down.
                if (p[i] < 0)
                    t0 = std::max(t0, u);
                else
                    t1 = std::min(t1, u);
            }
        }
        // The segment would leave one edge before it enters another, so it passes the rectangle by
        // a corner.
        if (t0 > t1) return false;
    }
    // The new start waits in temporaries because the new end is still computed from the old start.
    const double nx1 = x1 + t0 * dx, ny1 = y1 + t0 * dy;
    x2 = x1 + t1 * dx, y2 = y1 + t1 * dy;
    x1 = nx1, y1 = ny1;
    return true;
}

// Screen coordinates beyond the 32-bit range mean the point projected to infinity or not at all.
constexpr double kFar = 2147483647.0;

}  // namespace

// Call this after each change of the view, the points or the visibility: Draw, DrawLabel and
// SelectInRect work only from the screen positions stored here. A track keeps the points in view,
// each with its index into Points, and a segment keeps its clipped ends.
void TQVX_Line::CalcScreenPosition(const TQVX_MapView& map, const TXNV_LayerProps& style) {
    QRect v = map.ViewRect();
    // The label rectangles belong to the previous placement. Kept, they would block the labels of
    // the new one in DrawLabel.
    drawnLabels_.clear();
    if (IsKinematic()) {
        // The list is emptied even for a hidden track, so that nothing is left for drawing or
        // selecting.
        ScreenPoints.clear();
        if (Visible) {
            // Two pixels of margin so symbols on the edge are still drawn.
            v.adjust(-2, -2, 2, 2);
            ScreenPoints.reserve(Points.size());
            for (size_t i = 0; i < Points.size(); ++i) {
                if (!Positioned(Points[i])) continue;
                const QPointF s = map.LonLatToScreen(Points[i].Longitude, Points[i].Latitude);
                // The left and top edges count as inside, the right and bottom ones do not. A NaN
                // coordinate fails these comparisons and is dropped as well.
                if (std::fabs(s.x()) <= kFar && std::fabs(s.y()) <= kFar && v.left() <= s.x() && s.x() < v.left() + v.width() &&
                    v.top() <= s.y() && s.y() < v.top() + v.height())
                    ScreenPoints.push_back({static_cast<float>(s.x()), static_cast<float>(s.y()), static_cast<int>(i)});
            }
        }
        // One flag for each point in view, all unset until DrawLabel has placed the label of that
        // point.
        LabelsDrawn.assign(ScreenPoints.size(), false);
        if (VertexLabels.size() != ScreenPoints.size()) UpdateLabel(style);
        return;
    }
    if (Visible && Points.size() >= 2 && Positioned(Points[0]) && Positioned(Points[1])) {
        const QPointF a = map.LonLatToScreen(Points[0].Longitude, Points[0].Latitude);
        const QPointF b = map.LonLatToScreen(Points[1].Longitude, Points[1].Latitude);
        // Half the pen width of margin so a segment along the edge keeps its visible half.
        const int hw = DrawStyle(style).LineWidth / 2;
        v.adjust(-hw, -hw, hw, hw);
        // The test is made on the true end before clipping, since the clipped end always falls
        // inside. The range check comes first because rounding a huge value to an integer has no
        // defined result.
        EndInView = std::fabs(b.x()) < kFar && std::fabs(b.y()) < kFar &&
                    v.contains(QPoint(static_cast<int>(std::lround(b.x())), static_cast<int>(std::lround(b.y()))));
        double x1 = a.x(), y1 = a.y(), x2 = b.x(), y2 = b.y();
        LabelsDrawn.assign(1, false);
        if (ClipSegment(x1, y1, x2, y2, v.left(), v.top(), v.left() + v.width(), v.top() + v.height())) {
            // Only the clipped ends are kept, so the middle and length used later for labels are
            // those of the visible part.
            X1 = static_cast<float>(x1), Y1 = static_cast<float>(y1), X2 = static_cast<float>(x2), Y2 = static_cast<float>(y2);
            return;
        }
    }
    // -2 marks a segment wholly outside the view.
    X1 = Y1 = X2 = Y2 = -2;
}

// The positions must have been set by CalcScreenPosition for the current view. A track is drawn as
// symbols alone, without lines between its points, and a segment as a line with an optional arrow
// head.
void TQVX_Line::Draw(const QRect&, QPainter& p, bool selectedLook, const TXNV_LayerProps& layerStyle) {
    const TXNV_LayerProps& style = DrawStyle(layerStyle);
    if (IsKinematic()) {
        if (ScreenPoints.empty()) return;
        if (style.CharSymbol) {
            const QFont saved = p.font();
            QFont f(QString::fromStdString(style.SymbolFontName));
            f.setPointSizeF(style.SymbolFontSize);
            p.setFont(f);
            const QString ch(QChar(static_cast<char16_t>(style.SymbolChar)));
            const QFontMetrics fm(f);
            // Text is drawn from the left end of its baseline. Going back half the width and down
            // half the ascent puts the character roughly centred on the point.
            const QPointF off(-fm.horizontalAdvance(ch) / 2.0, fm.ascent() / 2.0);
            for (const TIndexPoint& sp : ScreenPoints) {
                // ScreenPoints holds only the points in view, so the stored index is needed to get
                // back to the sigmas and flags in Points.
                const TLinePoint& lp = Points[static_cast<size_t>(sp.index)];
                QColor c;
                if (style.ColourByPrecision) {
                    // Precision colour on a log scale: 1 mm 3-D sigma or better is red (1), 1 m violet (0), worse black.
                    double value = -std::log10(std::sqrt(lp.SX * lp.SX + lp.SY * lp.SY + lp.SZ * lp.SZ)) / 3;
                    // Zero sigmas give an infinite value, which the cap turns into red. A sigma of
                    // 0.0316 m gives 0.5, which is green.
                    value = std::min(value, 1.0);
                    // The scale is turned round for the selected look, so a 1 mm point changes
                    // from red to violet.
                    if (selectedLook) value = 1 - value;
                    c = RainbowColor(value);
                } else {
                    // Float solutions in their own colour.
                    c = WinColor(lp.Fixed == 0 ? style.FloatColor : style.SymbolColor);
                }
                // The highlight is the same character, 10 points larger, and has to be drawn first
                // so that the normal symbol lies on top of it.
                if (lp.Highlight) {
                    QFont hf = f;
                    hf.setPointSizeF(style.SymbolFontSize + 10);
                    p.setFont(hf);
                    p.setPen(WinColor(static_cast<uint32_t>(lp.Highlight)));
                    p.drawText(QPointF(sp.x, sp.y) + off, ch);
                    p.setFont(f);
                }
                // The pen is set only now because the highlight may have changed it.
                p.setPen(c);
                p.drawText(QPointF(sp.x, sp.y) + off, ch);
            }
            p.setFont(saved);
        } else {
            // The picture of the style wins. Without one, the kind of object picks a default.
            QImage pic =
                style.Symbol.isNull() ? ObjectImage(Kind == okRecordset ? 1 : (Kind == okSolution ? 2 : 0)) : style.Symbol;
            if (selectedLook) {
                // The conversion gives a format with plain 8-bit channels, so the inversion
                // changes the colours and leaves transparency as it is. QImage copies its data on
                // writing, so the picture held by the style is not altered.
                pic = pic.convertToFormat(QImage::Format_ARGB32);
                pic.invertPixels(QImage::InvertRgb);
            }
            for (const TIndexPoint& sp : ScreenPoints) p.drawImage(QPointF(sp.x - pic.width() / 2, sp.y - pic.height() / 2), pic);
        }
        return;
    }
    // An X1 of -2 is the mark left by CalcScreenPosition for a segment that is hidden, out of view
    // or lacking an end.
    if (!style.LineVisible || X1 == -2) return;
    // Windows colour values (0x00BBGGRR): the selected look is the complement colour.
    const uint32_t colour = selectedLook ? 0xFFFFFF - style.LineColor : style.LineColor;
    const int width = selectedLook ? 2 * style.LineWidth : style.LineWidth;
    // segments of one layer share their pen: set it only when it changes
    const QPen& pen = p.pen();
    if (!PenHasColour(pen, colour) || pen.width() != width || pen.style() != Qt::SolidLine)
        p.setPen(QPen(WinColor(colour), width));
    p.drawLine(QPointF(X1, Y1), QPointF(X2, Y2));
    // Without the EndInView test, a segment running out of the view would get an arrow head at the
    // border, where it is merely clipped.
    if (style.DrawArrow && EndInView) {
        // Arrow head of 8 px plus the pen width, with sides 0.4 rad (23 degrees) off the segment.
        const double a = std::atan2(Y2 - Y1, X2 - X1), len = 8 + width;
        QPolygonF head;
        head << QPointF(X2, Y2) << QPointF(X2 - len * std::cos(a - 0.4), Y2 - len * std::sin(a - 0.4))
             << QPointF(X2 - len * std::cos(a + 0.4), Y2 - len * std::sin(a + 0.4));
        p.setBrush(WinColor(colour));
        p.drawPolygon(head);
        // The brush is taken off again, otherwise shapes drawn later with this painter would be
        // filled too.
        p.setBrush(Qt::NoBrush);
    }
}

// Label positions: 0, 2, 7 along the segment at its middle; 1, 4, 6 at the start, to its left;
// 3, 5, 8 at the end, to its right; 1..3 above the line, 6..8 below.
TRectAngle TQVX_Line::SegmentLabelPlacement(int w, const TXNV_LayerProps& style) const {
    // The result holds the centre of the label, its size and its angle in degrees,
    // counter-clockwise on the screen. A negative x means the label has no place, which DrawLabel
    // checks for.
    TRectAngle r;
    r.x = -1;
    const int pos = style.LabelPosition;
    // The length is that of the clipped segment, so a label has to fit in the part that can be
    // seen.
    const double L = std::hypot(X2 - X1, Y2 - Y1);
    // An along-segment label must fit in the segment with a fifth to spare.
    if ((pos == 0 || pos == 2 || pos == 7) && 1.2 * w > L) return r;
    // The outline adds a pixel each side and the shadow one more.
    int w2 = w + (style.LabelOutline ? 2 : 0) + (style.LabelShadow ? 1 : 0);
    const int d = style.LabelOffset, h = style.TextHeight;
    // Both offsets are subtracted from the anchor, so a negative v moves the label right and a
    // positive u moves it up.
    double v = 0, u = 0;
    if (pos == 3 || pos == 5 || pos == 8) v = -(w2 / 2.0 + d);
    if (pos == 1 || pos == 4 || pos == 6) v = w2 / 2.0 + d;
    if (pos == 1 || pos == 2 || pos == 3) u = h / 2.0 + d;
    if (pos == 6 || pos == 7 || pos == 8) u = -(h / 2.0 + d);
    // The angle stays 0 for labels at the ends, so they are horizontal whatever the direction of
    // the segment.
    double ax, ay, theta = 0;
    if (pos == 0 || pos == 2 || pos == 7) {
        ax = std::nearbyint((X1 + X2) / 2), ay = std::nearbyint((Y1 + Y2) / 2);
        // Screen y grows downwards, hence the minus sign. A segment from (0, 0) to (10, 10) gives
        // 135 degrees, which the limits below turn into -45, the same slope with the text upright.
        theta = -std::atan2(Y1 - Y2, X1 - X2) * 180 / std::numbers::pi;
        // Keep along-segment text upright: no more than 90 degrees either way.
        if (theta < -90) theta += 180;
        if (theta > 90) theta -= 180;
    } else if (pos == 3 || pos == 5 || pos == 8) {
        ax = std::nearbyint(X2), ay = std::nearbyint(Y2);
    } else {
        ax = std::nearbyint(X1), ay = std::nearbyint(Y1);
    }
    // Offsets (u across, v along) rotated into screen axes with the label's angle.
    const double t = theta * std::numbers::pi / 180;
    // For position 3 with a width of 40, a height of 12 and an offset of 5, v is -25, u is 11 and
    // the angle 0: the centre lands 25 pixels right of the end and 11 above it.
    r.x = static_cast<int>(ax - std::nearbyint(u * std::sin(t) + v * std::cos(t)));
    r.y = static_cast<int>(ay + std::nearbyint(v * std::sin(t) - u * std::cos(t)));
    r.width = w2;
    r.height = h;
    r.angle = theta;
    r.text = LabelText;
    return r;
}

QRect TQVX_Line::VertexLabelRect(size_t i, const QFontMetrics& fm, const TXNV_LayerProps& style) const {
    // Labels and screen points must match by index. Fewer labels than points means UpdateLabel was
    // not run after the points in view changed.
    if (i >= VertexLabels.size()) throw ExceptionQVX("Titles not updated: " + ObjectKindName(Kind));
    const TIndexPoint& sp = ScreenPoints.at(i);
    const int x = static_cast<int>(std::lround(sp.x)), y = static_cast<int>(std::lround(sp.y));
    // A vertex outside the view gets an empty rectangle.
    if (x < 0) return QRect(QPoint(-1, -1), QPoint(-2, -2));
    const int w = fm.horizontalAdvance(QString::fromStdString(VertexLabels[i])), h = style.TextHeight, d = style.LabelOffset;
    int l, t;
    // The result is the top left corner. Position 2 for a point at (100, 50), with a width of 40,
    // a height of 12 and an offset of 3, gives (80, 35), centred above the point.
    switch (style.LabelPosition) {
        case 0:
            l = x - w / 2, t = y - h / 2;
            break;
        case 1:
            l = x - d - w, t = y - h - d;
            break;
        case 2:
            l = x - w / 2, t = y - h - d;
            break;
        case 3:
            l = x + d, t = y - h - d;
            break;
        case 4:
            l = x - d - w, t = y - h - d;
            break;
        case 6:
            l = x - d - w, t = y + d;
            break;
        case 7:
            l = x - w / 2, t = y + d;
            break;
        case 8:
            l = x + d, t = y + d;
            break;
        // Position 5 comes here together with any value not listed: right of the point and centred
        // on its height.
        default:
            l = x + d, t = y - h / 2;
            break;
    }
    // A text without width still gets a rectangle of at least one pixel.
    return QRect(l, t, std::max(w, 1), std::max(h, 1));
}

// This looks only at labels this line has already drawn since its last placement. DrawLabel asks
// LabelCollides separately.
bool TQVX_Line::LabelOverlaps(const QRect& r) const {
    return std::any_of(drawnLabels_.begin(), drawnLabels_.end(), [&](const QRect& d) { return d.intersects(r); });
}

// CalcScreenPosition and UpdateLabel have to run first. The caller must also have set the label
// font on the painter, since widths and ascent are taken from its current font.
void TQVX_Line::DrawLabel(QPainter& p, const TXNV_LayerProps& layerStyle, bool selectedOnly) {
    const TXNV_LayerProps& style = DrawStyle(layerStyle);
    p.setPen(WinColor(style.LabelColor));
    if (IsKinematic()) {
        const QFontMetrics fm = p.fontMetrics();
        for (size_t i = 0; i < ScreenPoints.size(); ++i) {
            if (ScreenPoints[i].x == -1 || i >= VertexLabels.size() || text::Trim(VertexLabels[i]).empty()) continue;
            const QRect r = VertexLabelRect(i, fm, style);
            // A label that would overlap is left out, not moved, so along a dense track the
            // earlier points win.
            if (LabelOverlaps(r) || LabelCollides(*this, r, selectedOnly)) continue;
            p.drawText(r.left(), r.top() + fm.ascent(), QString::fromStdString(VertexLabels[i]));
            drawnLabels_.push_back(r);
            // The rectangle is registered under the kind of the layer, or of the object itself
            // when it has no layer.
            ProjectContext().Labels.Add(r, Layer ? Layer->Kind : Kind);
            LabelsDrawn[i] = true;
        }
        return;
    }
    if (X1 == -2 || text::Trim(LabelText).empty()) return;
    const QString text = QString::fromStdString(LabelText);
    const TRectAngle pl = SegmentLabelPlacement(p.fontMetrics().horizontalAdvance(text), style);
    if (pl.x < 0) return;
    // The placement gives the centre, so half the size is taken off to get the corner.
    const QRect r(pl.x - pl.width / 2, pl.y - pl.height / 2, std::max(pl.width, 1), std::max(pl.height, 1));
    if (LabelOverlaps(r) || LabelCollides(*this, r, selectedOnly)) return;
    // Saving the painter confines the shift and rotation to this one label.
    p.save();
    p.translate(pl.x, pl.y);
    // QPainter turns clockwise for positive angles while the placement counts counter-clockwise,
    // so the sign is reversed.
    p.rotate(-pl.angle);
    // The origin is now the centre of the label, so the text starts half a width to the left, with
    // its baseline one ascent below the top.
    p.drawText(QPointF(-pl.width / 2.0, p.fontMetrics().ascent() - pl.height / 2.0), text);
    p.restore();
    drawnLabels_.push_back(r);
    ProjectContext().Labels.Add(r, Layer ? Layer->Kind : Kind);
    LabelsDrawn[0] = true;
}

// The return value says whether the selection changed. It works on stored screen positions, so
// only what is in the view can be hit.
bool TQVX_Line::SelectInRect(const QRect& r, bool deselect, bool keep) {
    const bool was = Selected;
    // With keep, a selected object stays selected whatever the rectangle. With deselect, an
    // unselected one has nothing to lose.
    if ((keep && Selected) || (deselect && !Selected)) return false;
    if (IsKinematic()) {
        // A fresh selection starts from unselected, and the first point inside the rectangle is
        // enough to select the whole track.
        if (!deselect) Selected = false;
        for (const TIndexPoint& sp : ScreenPoints) {
            const int x = static_cast<int>(std::lround(sp.x)), y = static_cast<int>(std::lround(sp.y));
            if (r.left() <= x && x < r.left() + r.width() && r.top() <= y && y < r.top() + r.height()) {
                Selected = !deselect;
                break;
            }
        }
    } else if (X1 != -2) {
        // ClipSegment moves the ends it is given, so it works on copies and the drawn position is
        // kept.
        double x1 = X1, y1 = Y1, x2 = X2, y2 = Y2;
        const bool meets = ClipSegment(x1, y1, x2, y2, r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
        if (!deselect)
            Selected = meets;
        else if (meets)
            Selected = false;
    } else if (!deselect) {
        // A segment out of view can't meet the rectangle, so a new selection drops it, while a
        // deselection leaves it as it was.
        Selected = false;
    }
    return was != Selected;
}

namespace {

// Fields 0 and 1 are the ID and Caption columns that ExportMITAB creates first in each table. The
// name is also passed on for the error message.
void WriteMapInfoLine(MapInfoLayer& layer, const std::vector<Vec3>& pts, bool multipoint, int32_t id, const std::string& name) {
    layer.Write(
        multipoint ? MapInfoLayer::Shape::MultiPoint : MapInfoLayer::Shape::LineString, pts, {},
        [&](MapInfoFeature& f) {
            f.SetInteger(0, id);
            f.SetString(1, name);
        },
        name);
}

// The writer takes the coordinates as three parallel lists, so each point must add one value to
// all of them. A negative result from Append is turned into an exception that names the object.
void WriteShape(shape::ShapeWriter& shp, int type, const std::vector<Vec3>& lonLatH, const std::string& name) {
    shape::Shape s;
    s.ShapeType = type;
    for (const Vec3& v : lonLatH) s.X.push_back(v[0]), s.Y.push_back(v[1]), s.Z.push_back(v[2]);
    if (shp.Append(s) < 0) throw ExceptionQVX("Can't write a shape of " + name);
}

// The order changes here from latitude first to longitude first, because the writers take x before
// y.
Vec3 LonLatH(const Vec3& xyz) {
    double lat, lon, h;
    XYZToBLH(xyz[0], xyz[1], xyz[2], &kWGS84, lat, lon, h);
    return {lon, lat, h};
}

// Vertices without a position are left out, so the result can be shorter than the track, or empty.
std::vector<Vec3> TrackLonLatH(const std::vector<TLinePoint>& pts) {
    std::vector<Vec3> v;
    for (const TLinePoint& p : pts)
        if (Positioned(p)) v.push_back({p.Longitude, p.Latitude, p.Height});
    return v;
}

}  // namespace

void TQVX_Line::ExportTrackMITAB(MapInfoLayer& layer) const {
    const std::vector<Vec3> track = TrackLonLatH(Points);
    if (!track.empty()) WriteMapInfoLine(layer, track, true, ID, GetName());
}

// False means that no shape was written, so the caller can tell a skipped track from a written
// one.
bool TQVX_Line::ExportTrackShape(shape::ShapeWriter& shp) const {
    const std::vector<Vec3> track = TrackLonLatH(Points);
    if (track.empty()) return false;
    WriteShape(shp, shape::kMultiPointZ, track, GetName());
    return true;
}

// The ends are geocentric coordinates handed in by the caller, not the vertices in Points. One end
// without a position drops the whole segment.
void TQVX_Line::ExportSegmentMITAB(MapInfoLayer& layer, const Vec3& from, const Vec3& to) const {
    if (HasPosition(from) && HasPosition(to)) WriteMapInfoLine(layer, {LonLatH(from), LonLatH(to)}, false, ID, GetName());
}

bool TQVX_Line::ExportSegmentShape(shape::ShapeWriter& shp, const Vec3& from, const Vec3& to) const {
    if (!HasPosition(from) || !HasPosition(to)) return false;
    WriteShape(shp, shape::kArcZ, {LonLatH(from), LonLatH(to)}, GetName());
    return true;
}

void TQVX_Line::ExportToDXF(TQVX_DxfExporter& e) {
    if (Points.empty()) return;
    std::vector<Vec3> vertices;
    for (size_t i = 0; i < Points.size(); ++i)
        if (VertexHasPosition(i)) vertices.push_back(PointXYZ(i));
    if (!vertices.empty()) e.Polyline(ID, GetName(), LayerName(), vertices, true);
}

void TQVX_Line::ExportToText(TQVX_GisTextExporter& e) {
    // An object without a name is exported under its ID as text, so its points can still be told
    // apart.
    const std::string name = GetName().empty() ? std::to_string(ID) : GetName();
    for (size_t i = 0; i < Points.size(); ++i) {
        if (!VertexHasPosition(i)) continue;
        const Vec3 v = PointXYZ(i);
        e.Point(ID, name, v[0], v[1], v[2]);
        // The count goes up by one for each point written, not for each object.
        ++e.Count;
    }
}

// --- site --------------------------------------------------------------------------

namespace {
struct SnapRow {
    int text;
    const char* fallback;
    int picture;
};
// Snap types by code: text id, English fallback and menu picture.
constexpr SnapRow kSnapTypes[8] = {{735, "Stand-alone", 25},      {740, "Plane and height snapped", 73},
                                   {743, "Solution snapped", 48}, {744, "Net node snapped", 23},
                                   {745, "Manual snapped", 71},   {746, "Rinex header snapped", 75},
                                   {741, "Plane snapped", 105},   {742, "Height snapped", 106}};
}  // namespace

std::string ObjectTypeName(int type) {
    // Bit 7 is a flag; the type is the low seven bits.
    type &= 0x7F;
    // The mask has already removed the sign, so only codes of 8 and up lie outside the table. Code
    // 0x82 becomes 2, "Solution snapped".
    if (type > 7) return {};
    const std::string s = GetStr(kSnapTypes[type].text);
    return s.empty() ? kSnapTypes[type].fallback : s;
}

int ObjectTypeImageIndex(int type, int defaultIndex) {
    // The same mask as in ObjectTypeName keeps name and picture in step: 0x83 becomes 3 and gives
    // picture 23.
    type &= 0x7F;
    return type <= 7 ? kSnapTypes[type].picture : defaultIndex;
}

TQVX_Site::TQVX_Site(TXNV_Database* database) : TQVX_Point(database) { Kind = okSite; }

std::string TQVX_Site::GetName() const { return text::Trim(SiteName); }

QImage TQVX_Site::GetImage() const { return MenuImage(ObjectTypeImageIndex(SnapType, 1)); }

// Reads the current row and then moves to the next, so a caller can load site after site without
// stepping itself. Each column here has its counterpart in SaveFields, apart from SiteID.
void TQVX_Site::LoadFromRecordset(TXNV_Recordset& rs, const std::vector<TQVX_Recordset*>* recordsets) {
    ID = rs.GetInteger("SiteID");
    SiteName = rs.GetString("SiteName");
    TQVX_Point::LoadFields(rs);
    EllipseA = rs.GetDouble("EllipseA");
    EllipseB = rs.GetDouble("EllipseB");
    EllipseAngle = rs.GetDouble("EllipseAngle");
    EllipseHeight = rs.GetDouble("EllipseHeight");
    FiducialName = rs.GetString("FiducialName");
    FiducialGroupName = rs.GetString("FiducialGroupName");
    FiducialCoordSysID = rs.GetInteger("FiducialCoordSysID");
    FiducialDatumID = rs.GetInteger("FiducialDatumID");
    FiducialSX = rs.GetDouble("FiducialSX");
    FiducialSY = rs.GetDouble("FiducialSY");
    FiducialSZ = rs.GetDouble("FiducialSZ");
    OldSnapType = static_cast<uint8_t>(rs.GetInteger("OldSnapedObjType"));
    OldSnapID = rs.GetInteger("OldSnapID");
    VertexID = rs.GetInteger("ExtVertexID");
    // A row with a NULL identifier leaves the GUID the object already has.
    if (!rs.GetValue("_GUID").IsNull()) rs.GetGUID("_GUID", GUID);
    // The link is made both ways, with plain pointers. The site must therefore stay at its address
    // as long as the record sets point to it, and ID must be read before this step.
    Recordsets.clear();
    if (recordsets)
        for (TQVX_Recordset* r : *recordsets)
            if (r->SiteID == ID) {
                Recordsets.push_back(r);
                r->Site = this;
            }
    rs.MoveNext();
}

// SiteID is not among the values written. The column names, including the spelling of
// OldSnapedObjType, must be the same as in LoadFromRecordset.
void TQVX_Site::SaveFields(TXNV_Recordset& rs) {
    rs.SetValue("SiteName", SiteName);
    TQVX_Point::SaveFields(rs);
    rs.SetValue("EllipseA", EllipseA);
    rs.SetValue("EllipseB", EllipseB);
    rs.SetValue("EllipseAngle", EllipseAngle);
    rs.SetValue("EllipseHeight", EllipseHeight);
    rs.SetValue("FiducialName", FiducialName);
    rs.SetValue("FiducialGroupName", FiducialGroupName);
    rs.SetValue("FiducialCoordSysID", FiducialCoordSysID);
    rs.SetValue("FiducialDatumID", FiducialDatumID);
    rs.SetValue("FiducialSX", FiducialSX);
    rs.SetValue("FiducialSY", FiducialSY);
    rs.SetValue("FiducialSZ", FiducialSZ);
    rs.SetValue("OldSnapedObjType", static_cast<int>(OldSnapType));
    rs.SetValue("OldSnapID", OldSnapID);
    rs.SetValue("ExtVertexID", VertexID);
    rs.SetGUID("_GUID", GUID);
}

TQVX_Recordset* TQVX_Site::GetRecordset(int index) const {
    return index >= 0 && index < RecordsetCount() ? Recordsets[static_cast<size_t>(index)] : nullptr;
}

void TQVX_Site::DeleteRow() { Database->ExecuteFmt("DELETE FROM [Site] WHERE SiteID = %d", ID); }

void TQVX_Site::UpdatePosition() {
    // The whole byte is compared, so any snap type, and also the flag bit alone, keeps the
    // position from being replaced by the mean.
    if (SnapType != 0) return;
    // Rows without a spread have no weight: they would make every weight undefined.
    // Weighted mean of the record sets' positions, weights (min RMS / RMS)^2 so the best one weighs 1.
    auto rs = Database->OpenRecordsetFmt("SELECT X, Y, Z, RMS FROM [Recordset] WHERE SiteID = %d AND RMS > 0", ID);
    struct Row {
        double x, y, z, rms;
    };
    std::vector<Row> rows;
    for (; !rs->Eof(); rs->MoveNext())
        rows.push_back({rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z"), rs->GetDouble("RMS")});
    // A single record set gives its position directly. With no usable row neither branch runs, and
    // the old position stays and is not written.
    if (rows.size() == 1) {
        X = rows[0].x, Y = rows[0].y, Z = rows[0].z;
        Write();
    } else if (rows.size() > 1) {
        // RMS values of 0.01 and 0.02 give weights of 1 and 0.25, so X values of 100 and 110
        // average to 127.5 / 1.25 = 102.
        double m = rows[0].rms;
        for (const Row& r : rows) m = std::min(m, r.rms);
        double sw = 0, sx = 0, sy = 0, sz = 0;
        for (const Row& r : rows) {
            const double w = m * m / (r.rms * r.rms);
            sw += w, sx += w * r.x, sy += w * r.y, sz += w * r.z;
        }
        X = sx / sw, Y = sy / sw, Z = sz / sw;
        Write();
    }
    if (TQVX_ObjectList* sites = ProjectContext().Layer(okSite)) UpdateLabel(*sites->Style);
}

void TQVX_Site::Unsnap() {
    SetSnapped(0);
    SnapID = 0;
    UpdatePosition();
    // UpdatePosition writes only when it found usable record sets. This call stores the cleared
    // snap for a site that has none.
    Write();
}

void TQVX_Site::Refresh(bool cascade, const TXNV_LayerProps& style) {
    // A nested call for the same site, set off by the redrawing below, ends here instead of going
    // round in circles.
    if (Busy) return;
    Busy = true;
    if (cascade) {
        // The null check matters because a vector may lack a record set at either end.
        const auto mine = [&](const TQVX_Recordset* r) { return r && r->SiteID == ID; };
        if (TQVX_ObjectList* sol = ProjectContext().Layer(okSolution))
            for (int i = 0; i < sol->Count(); ++i) {
                auto* s = static_cast<TQVX_Solution*>(sol->Items(i));
                // A solution is redrawn only when its vector starts at this site, whereas the
                // vectors below are redrawn for either end.
                if (s->Vector && mine(s->Vector->Rec1)) sol->RedrawFeature(s);
            }
        if (TQVX_ObjectList* vec = ProjectContext().Layer(okVector))
            for (int i = 0; i < vec->Count(); ++i) {
                auto* v = static_cast<TQVX_Vector*>(vec->Items(i));
                if (!v->IsKinematic() && (mine(v->Rec1) || mine(v->Rec2))) vec->RedrawFeature(v);
            }
    }
    Busy = false;
}

// When it returns false, v has not been touched. Callers must fill it beforehand, as ExportShape
// does, or check the result, as WriteMITABAttributes does.
bool TQVX_Site::SigmaValues(double (&v)[7]) const {
    // Ratio, the variances and the covariances (m^2) for the export's
    // attribute columns: of the solution the site is snapped to, else of
    // its adjusted network position (no ratio).
    const auto fill = [&](double ratio, double sx, double sy, double sz, double cxy, double cxz, double cyz) {
        v[0] = ratio;
        v[1] = sx * sx, v[2] = sy * sy, v[3] = sz * sz;
        // The C values are correlations, so each is multiplied by both sigmas: 0.5 with 0.01 m and
        // 0.02 m gives 0.0001 m^2.
        v[4] = cxy * sx * sy, v[5] = cxz * sx * sz, v[6] = cyz * sy * sz;
    };
    if ((SnapType & 0x7F) == 2) {
        TQVX_ObjectList* sol = ProjectContext().Layer(okSolution);
        // If the layer or the solution can't be found, the code goes on to the adjusted network
        // position below.
        if (const auto* s = sol ? static_cast<const TQVX_Solution*>(sol->FindByID(SnapID)) : nullptr) {
            fill(s->ContrastRatio, s->SX, s->SY, s->SZ, s->CXY, s->CXZ, s->CYZ);
            return true;
        }
    }
    // One positive sigma is enough to count as known. A node with all three at zero is treated
    // like no node.
    if (!HasNode || !(Node.SX > 0 || Node.SY > 0 || Node.SZ > 0)) return false;
    fill(0, Node.SX, Node.SY, Node.SZ, Node.CXY, Node.CXZ, Node.CYZ);
    return true;
}

void TQVX_Site::WriteMITABAttributes(MapInfoFeature& f) const {
    TQVX_Point::WriteMITABAttributes(f);
    // Only the site layer's longer table (more than 11 fields) has the seven solution columns, from field 5 on.
    if (f.FieldCount() <= 11) return;
    double v[7];
    const bool known = SigmaValues(v);
    // The table's columns are real numbers and OGR parses the text, so the decimal sign has to be
    // a dot.
    for (int i = 0; i < 7; ++i) f.SetString(5 + i, known ? FloatToStrDot(v[i], -1) : "0.0000");
}

bool TQVX_Site::ExportShape(shape::ShapeWriter& shp, shape::TableWriter& dbf, int record) {
    if (!TQVX_Point::ExportShape(shp, dbf, record)) return false;
    // The zeros stay in place when SigmaValues finds nothing, so the result of that call needs no
    // check.
    double v[7] = {0, 0, 0, 0, 0, 0, 0};
    SigmaValues(v);
    if (dbf.FieldCount() > 11)
        for (int i = 0; i < 7; ++i) dbf.WriteDouble(record, 5 + i, v[i]);
    return true;
}

// The row is read again from the database, so changes not yet saved in this object are not copied.
// The copy gets a new GUID and not that of the site.
void TQVX_Site::CopyToGISLayer(TGISTarget& target) {
    auto rs = Database->OpenRecordsetFmt("SELECT * FROM [Site] WHERE SiteID = %d", ID);
    if (rs->Eof()) return;
    const int32_t id = AddGISObject(target, rs->GetString("SiteName"), 0, NewTGUID());
    AddGISCoord(target, id, rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z"), 4);
}

void TQVX_Site::ExportToShapeExporter(TQVX_ShapePointExporter& e) { ExportPointToShape(e, *this, ID, SiteName); }
void TQVX_Site::ExportToDXF(TQVX_DxfExporter& e) { ExportPointToDXF(e, *this, ID, LayerName(), SiteName); }
void TQVX_Site::ExportToText(TQVX_GisTextExporter& e) { ExportPointToText(e, *this, ID, SiteName); }

}  // namespace qvx
