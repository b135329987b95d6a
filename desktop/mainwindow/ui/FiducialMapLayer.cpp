#include "FiducialMapLayer.h"

#include "core/ResStrings.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"

#include <QMenu>
#include <QPainter>

#include <algorithm>

namespace qvx {

TQVX_FiducialMapLayer::TQVX_FiducialMapLayer(std::unique_ptr<TQVX_FiducialProgramLayer> points, TQVX_ProcessManager* manager)
    : Points(std::move(points)), Manager(manager) {}

TQVX_FiducialMapLayer::~TQVX_FiducialMapLayer() = default;

void TQVX_FiducialMapLayer::Draw(TQVX_MapSurface&, const QRect& clip, QImage& bmp, bool overlay) {
    QPainter p(&bmp);
    p.setRenderHint(QPainter::Antialiasing);
    Points->DrawPass(clip, p, overlay);
}

void TQVX_FiducialMapLayer::DrawLabels(TQVX_MapSurface&, QImage& bmp, bool overlay) {
    QPainter p(&bmp);
    Points->LabelPass(p, overlay);
}

TExtent3D TQVX_FiducialMapLayer::GetExtent() const {
    const TBounds b = Points->GetBounds();
    TExtent3D e;
    if (!b.Valid) return e;
    e.Valid = e.Filled = true;
    e.MinX = b.MinLon, e.MaxX = b.MaxLon, e.MinY = b.MinLat, e.MaxY = b.MaxLat;
    return e;
}

void TQVX_FiducialMapLayer::AddLayerMenu(QMenu& menu) {
    if (!Visible()) return;
    const std::vector<TQVX_Fiducial*> selected = Points->SelectedPoints();
    if (selected.empty()) return;
    auto* item = new QMenu(QString::fromStdString(Points->DisplayName + " (" + std::to_string(selected.size()) + ")"), &menu);
    item->addAction("Zoom to...",
                    [this] {
                        TExtent3D e;
                        for (TQVX_Fiducial* p : Points->SelectedPoints()) {
                            const TBounds b = p->GetBounds();
                            if (!b.Valid) continue;
                            e.Valid = true;
                            e.MinX = std::min(e.MinX, b.MinLon), e.MaxX = std::max(e.MaxX, b.MaxLon);
                            e.MinY = std::min(e.MinY, b.MinLat), e.MaxY = std::max(e.MaxY, b.MaxLat);
                        }
                        if (e.Valid && ZoomTo) ZoomTo(e);
                    })
        ->setObjectName("miZoomTo");
    item->addAction("Add to Project",
                    [this] {
                        if (Manager && Points->AddSelectedToProject(*Manager) > 0 && Redraw) Redraw();
                    })
        ->setObjectName("miAddToProject");
    menu.addMenu(item);
}

void TQVX_FiducialMapLayer::AddPointMenus(QMenu& menu) {
    if (!Visible()) return;
    for (TQVX_Fiducial* point : Points->SelectedPoints()) {
        auto* item = new QMenu(QString::fromStdString(point->Name), &menu);
        if (ObjectCommands) ObjectCommands(Points->Kind, point, *item);
        item->addAction(QString::fromStdString(GetStr(718)),
                        [this, point] {
                            if (!Manager || !Points->AddPointToProject(*point, *Manager)) return;
                            TQVX_FiducialProgramLayer::RefreshProject(*Manager);
                            if (Redraw) Redraw();
                        })
            ->setObjectName("miAddToProject");
        menu.addMenu(item);
    }
}

}  // namespace qvx
