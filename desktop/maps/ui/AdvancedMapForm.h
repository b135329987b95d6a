// A map window that shows layers: the ordered layer list and its editing,
// the 32-bit layer bitmap and the pipeline that renders every layer into it
// and composes the window picture with selections, highlights, the
// measuring line and the scale bar, and the project layer set.
#pragma once

#include "MapParentForm.h"
#include "maps/SpecialLayer.h"

#include <QImage>

#include <array>
#include <memory>
#include <optional>

namespace qvx {

class TQVX_AdvancedMapForm : public TQVX_MapParentForm {
    Q_OBJECT
public:
    explicit TQVX_AdvancedMapForm(QWidget* owner = nullptr);
    ~TQVX_AdvancedMapForm() override;

    // Layer list.
    size_t LayerCount() const { return LayerList.Count(); }
    TQVX_MapLayer* LayerAt(size_t i) const { return LayerList.At(i); }
    TQVX_MapLayerList& GetLayerList() { return LayerList; }
    bool GetLayerVisible(const TQVX_MapLayer& l) const { return l.Visible(); }
    void SetLayerVisible(TQVX_MapLayer& l, bool v) {
        if (l.Style()) l.Style()->Visible = v;
    }
    int IndexOfLayer(const std::string& name) const { return LayerList.IndexOfLayer(name); }
    bool HasLayer(const std::string& name) const { return LayerList.HasLayer(name); }
    int IndexOfLayerKind(uint8_t kind, int subKind) const { return LayerList.IndexOfLayerKind(kind, subKind); }
    int FirstRasterIndex() const { return LayerList.FirstRasterIndex(); }
    TQVX_MapLayer* AddLayer(std::unique_ptr<TQVX_MapLayer> layer, int index, bool makeVisible);
    // A GIS layer the dynamic-layer group made joins the map after the other
    // dynamic layers (once).
    void AddLayer(TQMV_ID* layer, bool shown) override;
    void RemoveLayer(const std::string& name, bool refreshTree);
    void DetachLayer(TQVX_MapLayer* layer, bool refresh);
    void MoveLayer(const std::string& name, const std::string& beforeName);
    void ClearLayers();
    void RemoveProjectLayers();
    void BuildProjectLayers();

    // Drawing.
    void RefreshLayers();
    void RenderLayers();
    void PaintMap(const QRect& clip);
    void DrawOverlay(const QRect& rect);
    void DrawMeasureLine();
    void ClearMeasureLine() { MeasureLine.clear(); }
    QImage& GetLayerBitmap() { return LayerBitmap; }
    // The window's composed picture (what the paint box shows).
    const QImage& DisplayBitmap() const { return display_; }

    // Commands.
    virtual void ProjectOpened();
    virtual void ProjectClosed();
    void ZoomToLayer(const std::string& name);
    void TogglePagesLayer();
    // The style dialog that suits the layer; true on OK.
    bool EditLayerStyle(TQVX_MapLayer& layer);
    // The style window of raster layers, installed by the raster windows.
    static std::function<bool(TQVX_MapLayer&, QWidget* owner)>& RasterStyleDialog();
    TExtent3D GetSelectedExtent() const;

    // TQVX_MapWindow: the layers draw on the layer bitmap.
    QImage& Bitmap() override { return LayerBitmap; }

    TQVX_MapLayerList LayerList;
    QImage LayerBitmap;
    std::optional<QImage> PanSnapshot;
    int PointerX = 0, PointerY = 0;
    uint16_t MapMode = 0;
    TSnapResult SnapPoint;
    // WGS 84 ECEF X, Y, Z of the measuring tools' points.
    std::vector<std::array<double, 3>> MeasureLine;
    // The layer tree rebuild of the main window, when there is one.
    std::function<void()> RefreshTree;
    bool ProjectIsOpen = false;

protected:
    // What the paint box shows over the picture (a rubber band).
    virtual void PaintTools(QImage&) {}
    QImage display_;
};

}  // namespace qvx
