// The program's reference-point library on the main map: the read-only
// layer of kind 3 and the items it adds to the map's two selection menus.
#pragma once

#include "adjustment/FiducialProgramLayer.h"
#include "maps/MapLayers.h"

#include <functional>
#include <memory>

class QMenu;

namespace qvx {

class TQVX_ProcessManager;

class TQVX_FiducialMapLayer : public TQVX_MapLayer {
public:
    // The library read from the parameter database once.
    TQVX_FiducialMapLayer(std::unique_ptr<TQVX_FiducialProgramLayer> points, TQVX_ProcessManager* manager);
    ~TQVX_FiducialMapLayer() override;

    std::string Name() const override { return Points->DisplayName; }
    TXNV_LayerProps* Style() const override { return Points->Style.get(); }
    EMapLayerRole Role() const override { return EMapLayerRole::Special; }
    uint8_t Kind() const override { return TQVX_FiducialProgramLayer::kMapLayerKind; }
    void UpdateScreenPositions(TQVX_MapSurface& s) override { Points->CalcScreenPositions(s); }
    void Draw(TQVX_MapSurface&, const QRect& clip, QImage& bmp, bool overlay) override;
    void DrawLabels(TQVX_MapSurface&, QImage& bmp, bool overlay) override;
    bool SelectInRect(TQVX_MapSurface&, const QRect& r, bool shift, bool ctrl) override {
        return Points->SelectInRect(r, ctrl, shift);
    }
    void ClearSelection() override { Points->DeselectAll(nullptr); }
    TExtent3D GetExtent() const override;

    // "Reference point (n)" with "Zoom to..." and "Add to Project" for the
    // selected points; nothing while the layer is hidden or none is selected.
    void AddLayerMenu(QMenu& menu);
    // One item a selected point with the point's own commands and "Add to Project".
    void AddPointMenus(QMenu& menu);

    std::unique_ptr<TQVX_FiducialProgramLayer> Points;
    TQVX_ProcessManager* Manager;
    // The map zoomed to a plane extent of longitudes and latitudes.
    std::function<void(const TExtent3D&)> ZoomTo;
    // The commands the site tree offers for one object (type, object, item).
    std::function<void(int, TQVX_Feature*, QMenu&)> ObjectCommands;
    // The map redrawn after the project gained points.
    std::function<void()> Redraw;
};

}  // namespace qvx
