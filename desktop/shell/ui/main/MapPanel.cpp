/*
 * Paints the project's visible object lists on a white background. SetLists and ZoomToAll settle
 * the extent in degrees; paintEvent fits it to the widget's shape and runs the lists through a
 * temporary view. The lists are not owned, so SetLists has to be called again before they are
 * destroyed.
 */
#include "MapPanel.h"

#include "ProjectLists.h"
#include "project/MapServices.h"

#include <QPainter>

#include <algorithm>

namespace qvx {

TQVX_MapPanel::TQVX_MapPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("MapPanel");
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setMinimumSize(200, 150);
}

void TQVX_MapPanel::SetLists(TQVX_ProjectLists* lists) {
    lists_ = lists;
    ZoomToAll();
}

void TQVX_MapPanel::ZoomToAll() {
    extent_ = QRectF();
    if (lists_) {
        const TBounds b = lists_->VisibleBounds();
        if (b.Valid) {
            // A single point still gets a view of about a kilometre around it.
            const double w = std::max(b.MaxLon - b.MinLon, 0.01), h = std::max(b.MaxLat - b.MinLat, 0.01);
            const double cx = (b.MinLon + b.MaxLon) / 2, cy = (b.MinLat + b.MaxLat) / 2;
            // A tenth of the span is left free on each side: 20 to 30 degrees becomes 19 to 31.
            extent_ = QRectF(cx - w * 0.6, cy - h * 0.6, w * 1.2, h * 1.2);
        }
    }
    update();
}

void TQVX_MapPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!lists_ || extent_.isEmpty()) return;
    // Keep degrees of latitude and of longitude (scaled by the cosine of the
    // centre latitude) the same length on screen.
    const double cosLat = std::max(0.05, std::cos(extent_.center().y() * M_PI / 180));
    double w = extent_.width(), h = extent_.height();
    // The smaller scale lets both directions fit; the extent is then widened in the other one to
    // fill the widget.
    const double pxPerDeg = std::min(width() / (w * cosLat), height() / h);
    w = width() / (pxPerDeg * cosLat);
    h = height() / pxPerDeg;
    const QPointF c = extent_.center();
    TQVX_GeographicView view(rect(), c.x() - w / 2, c.y() - h / 2, c.x() + w / 2, c.y() + h / 2);
    // The view lives on the stack, so this pointer holds only during the passes and is cleared
    // below.
    ProjectContext().MainMap = &view;
    ProjectContext().Labels.Clear();
    for (int k = 0; k < TQVX_ProjectLists::kLists; ++k) {
        TQVX_ObjectList* l = lists_->List(k);
        if (!l || !l->Count() || !l->Style->Visible) continue;
        l->CalcScreenPositions(view);
        l->DrawPass(rect(), p, false);
    }
    // Labels get a second loop so that no later list draws its objects over them.
    for (int k = 0; k < TQVX_ProjectLists::kLists; ++k) {
        TQVX_ObjectList* l = lists_->List(k);
        if (l && l->Count() && l->Style->Visible) l->LabelPass(p, false);
    }
    ProjectContext().MainMap = nullptr;
}

}  // namespace qvx
