// The cursors of the map tools, drawn on first use: 100 ruler, 101 zoom in,
// 102 zoom out, 103 hand, 104 select, 105 select by rectangle, 106 azimuth.
#include "MapFreeForm.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <map>

namespace qvx {

namespace {
QPixmap Canvas() {
    QPixmap pm(32, 32);
    // A new pixmap holds undefined pixels, so it is cleared before anything is painted.
    pm.fill(Qt::transparent);
    return pm;
}

// The 3-wide white stroke must come first: the 1.4-wide black one then leaves a 0.8 white rim on
// each side, visible on dark and light maps.
void Outlined(QPainter& p, const QPainterPath& path) {
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(Qt::black, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

QPainterPath Arrow() {
    QPainterPath a;
    a.moveTo(1, 1), a.lineTo(1, 17), a.lineTo(5, 13), a.lineTo(8, 20), a.lineTo(10, 19), a.lineTo(7, 12), a.lineTo(12, 12);
    a.closeSubpath();
    return a;
}

QCursor Build(int number) {
    QPixmap pm = Canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The arrow's tip, kept by 104 and 105; the other tools set their own point.
    QPoint hot(1, 1);
    switch (number) {
        case 100:  // ruler: a slanted bar with ticks
            path.moveTo(2, 24), path.lineTo(24, 2), path.lineTo(29, 7), path.lineTo(7, 29), path.closeSubpath();
            // Ticks start on the bar's upper edge, from (7,19) to (10,22) for i = 0 and (23,3) to
            // (26,6) for i = 4.
            for (int i = 0; i < 5; ++i) path.moveTo(7 + 4 * i, 19 - 4 * i), path.lineTo(10 + 4 * i, 22 - 4 * i);
            hot = {2, 24};
            break;
        case 101:
        case 102:  // magnifier with plus or minus
            path.addEllipse(QPointF(12, 12), 9, 9);
            path.moveTo(19, 19), path.lineTo(29, 29);
            path.moveTo(8, 12), path.lineTo(16, 12);
            if (number == 101) path.moveTo(12, 8), path.lineTo(12, 16);
            hot = {12, 12};
            break;
        case 103:  // open hand
            path.addRoundedRect(QRectF(8, 12, 16, 16), 5, 5);
            // The outer fingers start at y 6, the middle two at 3; all reach into the palm, which
            // begins at 12.
            for (int i = 0; i < 4; ++i) path.addRoundedRect(QRectF(8 + 4 * i, 3 + (i == 0 || i == 3 ? 3 : 0), 3.5, 12), 1.7, 1.7);
            hot = {16, 16};
            break;
        case 104:
            path = Arrow();
            path.addEllipse(QPointF(20, 22), 3, 3);
            break;
        case 105:
            path = Arrow();
            path.addRect(QRectF(16, 18, 13, 10));
            break;
        case 106:  // compass needle and north arc
            path.moveTo(16, 16), path.lineTo(16, 2);
            path.moveTo(16, 16), path.lineTo(27, 8);
            // Without arcMoveTo a line would join the needle's end to the arc. Angles run
            // counterclockwise from the right, so -55 sweeps clockwise from the top to 35 degrees,
            // close to the needle.
            path.arcMoveTo(QRectF(6, 6, 20, 20), 90), path.arcTo(QRectF(6, 6, 20, 20), 90, -55);
            hot = {16, 16};
            break;
        default:
            return QCursor(Qt::ArrowCursor);
    }
    // Only the arrows are filled; the other shapes stay hollow so the map shows through.
    p.setBrush(number == 104 || number == 105 ? QBrush(Qt::white) : QBrush(Qt::NoBrush));
    Outlined(p, path);
    p.end();
    return QCursor(pm, hot.x(), hot.y());
}
}  // namespace

QCursor MapCursor(int number) {
    static std::map<int, QCursor> cursors;
    auto it = cursors.find(number);
    // Each number is built once; an unknown one caches the plain arrow.
    if (it == cursors.end()) it = cursors.emplace(number, Build(number)).first;
    return it->second;
}

}  // namespace qvx
