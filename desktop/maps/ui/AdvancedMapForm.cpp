/*
 * Keeps a map window's ordered layers and turns them into the picture on screen. Index 0 is the
 * front: drawing runs from the last layer to the first. RenderLayers fills LayerBitmap from the
 * visible layers, and PaintMap then lays it over white in display_ and adds selections, measuring
 * line, scale bar and tool marks, so these can change without a new render. The layer list owns
 * its adapters, while the project and dynamic lists they wrap belong to others. ActiveLayer is a
 * plain pointer into that list and has to be cleared or moved before its layer goes.
 */
#include "AdvancedMapForm.h"
#include "WaitCursor.h"

#include "LayerStyleForms.h"
#include "core/GeoRoutines.h"
#include "core/ResStrings.h"
#include "maps/FieldObjectLayer.h"
#include "maps/MapDrawing.h"

#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qvx {

TQVX_AdvancedMapForm::TQVX_AdvancedMapForm(QWidget* owner) : TQVX_MapParentForm(owner) {}

TQVX_AdvancedMapForm::~TQVX_AdvancedMapForm() {
    if (MainMap() == this) ClearLayers();
}

TQVX_MapLayer* TQVX_AdvancedMapForm::AddLayer(std::unique_ptr<TQVX_MapLayer> layer, int index, bool makeVisible) {
    // Pointer and role are taken first because the move below leaves the argument empty. A web map
    // does not recentre the display projection; other layers do when there is a main window.
    TQVX_MapLayer* raw = layer.get();
    const bool webMap = raw && raw->Role() == EMapLayerRole::WebMap;
    LayerList.AddLayer(std::move(layer), index, makeVisible);
    if (!webMap && MainWindow) MainWindow->CenterDisplayProjection();
    return raw;
}

void TQVX_AdvancedMapForm::AddLayer(TQMV_ID* layer, bool shown) {
    auto* gis = dynamic_cast<TQVX_ObjectListNew*>(layer);
    if (!gis) return;
    // Ends up one past the last dynamic or project list layer. With project lists at 0 and 1 and a
    // raster at 2, the new layer goes to 2 and the raster moves behind it. A list that already has
    // an adapter is not added twice.
    int at = 0;
    for (size_t i = 0; i < LayerList.Count(); ++i) {
        TQVX_MapLayer* l = LayerList.At(i);
        if (auto* d = dynamic_cast<TQVX_DynamicMapLayer*>(l); d && d->Layer() == gis) return;
        if (l->Role() == EMapLayerRole::Dynamic || l->Role() == EMapLayerRole::ProjectList) at = static_cast<int>(i) + 1;
    }
    LayerList.AddLayer(std::make_unique<TQVX_DynamicMapLayer>(gis), at, shown);
}

void TQVX_AdvancedMapForm::RemoveLayer(const std::string& name, bool refreshTree) {
    const int i = IndexOfLayer(name);
    if (i < 0) return;
    TQVX_MapLayer* layer = LayerList.At(static_cast<size_t>(i));
    // Removing the active layer passes the role to another adapter of project list 0 if there is
    // one; otherwise no layer is active.
    if (ActiveLayer == layer) {
        ActiveLayer = nullptr;
        if (TQVX_ObjectList* sites = ProjectList(0))
            for (TQVX_MapLayer* l : LayerList.Items())
                if (auto* p = dynamic_cast<TQVX_ProjectListLayer*>(l); p && l != layer && p->List() == sites) ActiveLayer = l;
    }
    layer->Reload = false;
    // The adapter goes; a project or dynamic list it wraps lives on with its owner.
    LayerList.Detach(static_cast<size_t>(i));
    if (MainMap() == this && refreshTree && RefreshTree) RefreshTree();
    BuildActiveLayerMenu();
    RefreshLayers();
}

void TQVX_AdvancedMapForm::DetachLayer(TQVX_MapLayer* layer, bool refresh) {
    const int i = LayerList.IndexOf(layer);
    if (i < 0) return;
    if (ActiveLayer == layer) ActiveLayer = nullptr;
    // release() gives up ownership without deleting, so the layer stays alive and the caller
    // becomes responsible for it. RemoveLayer, by contrast, destroys the adapter.
    LayerList.Detach(static_cast<size_t>(i)).release();
    if (refresh) {
        if (RefreshTree) RefreshTree();
        BuildActiveLayerMenu();
        RefreshLayers();
    }
}

void TQVX_AdvancedMapForm::MoveLayer(const std::string& name, const std::string& beforeName) {
    if (LayerList.MoveLayer(name, beforeName)) RefreshLayers();
}

void TQVX_AdvancedMapForm::ClearLayers() {
    ActiveLayer = nullptr;
    LayerList.Clear();
}

void TQVX_AdvancedMapForm::RemoveProjectLayers() {
    // Runs backwards because each Detach shifts the later layers down by one; a forward loop would
    // skip the neighbour of a removed layer.
    for (size_t i = LayerList.Count(); i-- > 0;) {
        TQVX_MapLayer* l = LayerList.At(i);
        const EMapLayerRole r = l->Role();
        // The print pages are the view's, not the project's: they stay while Page bounds is on.
        if (const auto* s = dynamic_cast<const TQVX_SpecialLayer*>(l); s && s->SpecialKind == 2) continue;
        if (r == EMapLayerRole::ProjectList || r == EMapLayerRole::Special || r == EMapLayerRole::Dynamic ||
            r == EMapLayerRole::FieldObjects) {
            if (ActiveLayer == l) ActiveLayer = nullptr;
            LayerList.Detach(i);
        }
    }
}

// Puts the project's layers in front of whatever RemoveProjectLayers left, such as rasters. The
// counter `at` moves on only when a layer is really added, so a missing list leaves no gap.
void TQVX_AdvancedMapForm::BuildProjectLayers() {
    RemoveProjectLayers();
    int at = 0;
    auto list = [&](int kind) {
        if (TQVX_ObjectList* l = ProjectList(kind))
            LayerList.AddLayer(std::make_unique<TQVX_ProjectListLayer>(l, kind), at++, true);
    };
    for (int kind : {11, 0, 1, 2, 3}) list(kind);
    LayerList.AddLayer(std::make_unique<TQVX_SpecialLayer>(0), at, true);
    // The layer was added as visible and is switched off here through its style; the index
    // advances only now because the same position is needed twice.
    LayerList.At(static_cast<size_t>(at++))->Style()->Visible = false;
    LayerList.AddLayer(std::make_unique<TQVX_SpecialLayer>(1), at++, true);
    for (int kind : {4, 7, 5, 6}) list(kind);
    if (Manager)
        for (TQVX_ObjectListNew* d : Manager->DynamicLayers())
            LayerList.AddLayer(std::make_unique<TQVX_DynamicMapLayer>(d), at++, false);
    // Chosen before the field layer is inserted at 0. When lists 11 and 0 both exist, index 1 is
    // list 0. The pointer stays right after the insertion, an index would not.
    if (!ActiveLayer) ActiveLayer = LayerList.Count() > 1 ? LayerList.At(1) : nullptr;
    // The field objects lie on top of everything; their selection is the
    // window's field-object list. The layer finds the model at each use, so
    // a model made again with a reload is drawn without a rebuild.
    if (Manager && Manager->FieldObjects())
        LayerList.AddLayer(std::make_unique<TQVX_FieldMapLayer>([this]() -> TQMV_YQV* {
                               TQMV_YQV* root = Manager ? Manager->FieldObjects() : nullptr;
                               if (root) root->SetSelectionList(&FieldSelection);
                               return root;
                           }),
                           0, false);
}

// Only layers whose Reload flag is set hear of the change, so code that alters a layer sets the
// flag first.
void TQVX_AdvancedMapForm::RefreshLayers() {
    for (TQVX_MapLayer* l : LayerList.Items())
        if (l->Reload) l->ViewChanged(*this);
}

void TQVX_AdvancedMapForm::RenderLayers() {
    const TMapExtent g = GetGeoExtent();
    (void)g;
    const QRect r = GetMapRect();
    if (r.width() <= 0 || r.height() <= 0) return;
    // Both images are made again only when the map rectangle changes size, and both must match it,
    // since PaintMap copies between them with the same coordinates.
    if (LayerBitmap.size() != r.size()) LayerBitmap = QImage(r.size(), QImage::Format_ARGB32);
    if (display_.size() != r.size()) display_ = QImage(r.size(), QImage::Format_ARGB32);
    const auto& items = LayerList.Items();
    // Positions are updated for all visible layers before any drawing starts.
    for (TQVX_MapLayer* l : items)
        if (l->Visible()) l->UpdateScreenPositions(*this);
    // The fill is fully transparent; the white background comes from PaintMap.
    LayerBitmap.fill(0x00FFFFFFu);
    const QRect client(0, 0, r.width(), r.height());
    for (size_t i = items.size(); i-- > 0;)
        if (items[i]->Visible()) items[i]->Draw(*this, client, LayerBitmap, false);
    // Labels give way only to the labels of this drawing.
    ProjectContext().Labels.Clear();
    // Labels run from front to back, opposite to the drawing above, and come after it so that no
    // layer's shapes cover them.
    for (TQVX_MapLayer* l : items)
        if (l->Visible()) l->DrawLabels(*this, LayerBitmap, false);
}

void TQVX_AdvancedMapForm::PaintMap(const QRect& clipRect) {
    if (display_.width() == 0) return;
    QPainter p(&display_);
    // While panning, the snapshot is shown shifted by PointerX and PointerY and the uncovered
    // strips are white. With a width of 800 and PointerX = -30 the strip starts at 770 and is 30
    // wide. The return skips overlays and tools.
    if (MapMode == 1001 && PanSnapshot) {
        p.fillRect(display_.rect(), Qt::white);
        p.drawImage(PointerX, PointerY, *PanSnapshot);
        const int W = display_.width(), H = display_.height();
        if (PointerX > 0)
            p.fillRect(0, 0, PointerX, H, Qt::white);
        else if (PointerX < 0)
            p.fillRect(W + PointerX, 0, -PointerX, H, Qt::white);
        if (PointerY > 0)
            p.fillRect(0, 0, W, PointerY, Qt::white);
        else if (PointerY < 0)
            p.fillRect(0, H + PointerY, W, -PointerY, Qt::white);
        return;
    }
    const QRect rect = clipRect.intersected(LayerBitmap.rect());
    p.fillRect(rect, QColor(0xFF, 0xFF, 0xFF));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(rect.topLeft(), LayerBitmap, rect);
    // The painter must end here: the overlay and tools paint on display_ too, and an image takes
    // only one active painter at a time.
    p.end();
    DrawOverlay(rect);
    DrawMeasureLine();
    if ((MapMode == 102 || MapMode == 103 || MapMode == 105) && SnapPoint.Found) {
        QPainter q(&display_);
        q.setPen(Qt::red);
        q.drawLine(QPointF(PointerX, PointerY), QPointF(SnapPoint.ScreenX, SnapPoint.ScreenY));
    }
    PaintTools(display_);
}

// Second pass over the layers, with the last argument true where RenderLayers passes false. It
// draws on display_, so LayerBitmap stays free of it, and the scale bar comes last to lie on top.
void TQVX_AdvancedMapForm::DrawOverlay(const QRect& rect) {
    const auto& items = LayerList.Items();
    for (size_t i = items.size(); i-- > 0;)
        if (items[i]->Visible() &&
            (items[i]->Role() == EMapLayerRole::ProjectList || items[i]->Role() == EMapLayerRole::Shape || items[i]->IsRaster()))
            items[i]->Draw(*this, rect, display_, true);
    DrawMarkedPoints(display_);
    for (TQVX_MapLayer* l : items)
        if (l->Visible() && l->Role() == EMapLayerRole::ProjectList) l->DrawLabels(*this, display_, true);
    if (ScaleBarOn) DrawScaleBar(display_);
}

void TQVX_AdvancedMapForm::DrawMeasureLine() {
    if (MeasureLine.size() < 2) return;
    const TPen32 pen{0, 2};
    // Each pass draws the segment from point i - 1 to point i, so three points give two segments.
    // A segment is left out when either end has no screen position.
    for (size_t i = 1; i < MeasureLine.size(); ++i) {
        try {
            double x[2], y[2];
            bool ok = true;
            for (int k = 0; k < 2; ++k) {
                const auto& p = MeasureLine[i - 1 + static_cast<size_t>(k)];
                double lat, lon, h;
                XYZToBLH(p[0], p[1], p[2], &kWGS84, lat, lon, h);
                ok = ok && GeoToScreen(lat, lon, x[k], y[k]);
            }
            if (ok) DrawLineAA(display_, pen, false, x[0], y[0], x[1], y[1]);
        } catch (...) {
            // One bad segment does not hide the others.
        }
    }
}

void TQVX_AdvancedMapForm::ProjectOpened() {
    ProjectIsOpen = true;
    History.Clear();
}

void TQVX_AdvancedMapForm::ProjectClosed() {
    ProjectIsOpen = false;
    // Flags are dropped and adapters destroyed before the lists they wrap are emptied, so no layer
    // is left to react to a list being cleared. The loop covers kinds 0 to 11, including list 11
    // used by BuildProjectLayers.
    for (TQVX_MapLayer* l : LayerList.Items()) l->Reload = false;
    ClearLayers();
    for (int k = 0; k < 12; ++k)
        if (TQVX_ObjectList* list = ProjectList(k)) list->Clear();
    for (auto& t : TypeSelection) t.clear();
    GISSelection.Clear(), FieldSelection.Clear(), LandXMLSelection.Clear();
    RefreshLayers();
}

void TQVX_AdvancedMapForm::ZoomToLayer(const std::string& name) {
    // Text 538 names the marked points, which are no layer of the list and so are handled before
    // the lookup.
    if (name == GetStr(538)) {
        ZoomToMarkedPoints();
        return;
    }
    const int i = IndexOfLayer(name);
    if (i < 0) return;
    const TQVX_MapLayer* l = LayerList.At(static_cast<size_t>(i));
    if (!l->Visible()) return;
    const TExtent3D e = l->GetExtent();
    // X is longitude and Y latitude. A hidden layer or one without a valid extent leaves the view
    // as it is.
    if (e.Valid) SetGeoExtent({true, false, e.MinX, e.MaxX, e.MinY, e.MaxY});
}

void TQVX_AdvancedMapForm::TogglePagesLayer() {
    if (HasLayer("Pages"))
        RemoveLayer("Pages", true);
    else
        AddLayer(std::make_unique<TQVX_SpecialLayer>(2), static_cast<int>(LayerList.Count()), true);
    RefreshLayers();
}

std::function<bool(TQVX_MapLayer&, QWidget*)>& TQVX_AdvancedMapForm::RasterStyleDialog() {
    // One function shared by all map windows and returned by reference so that it can be assigned.
    // It is empty until then, and EditLayerStyle falls back to the general dialog for rasters.
    static std::function<bool(TQVX_MapLayer&, QWidget*)> dialog;
    return dialog;
}

bool TQVX_AdvancedMapForm::EditLayerStyle(TQVX_MapLayer& layer) {
    TXNV_LayerProps* style = layer.Style();
    if (!style) return false;
    if (layer.IsRaster() && RasterStyleDialog()) {
        if (!RasterStyleDialog()(layer, this)) return false;
        Redraw();
        return true;
    }
    std::unique_ptr<TQVX_LayerStyleDlgForm> dlg;
    if (auto* p = dynamic_cast<TQVX_ProjectListLayer*>(&layer))
        dlg = TQVX_LayerStyleDlgForm::CreateForList(*style, p->ListKind(), this);
    else
        dlg = TQVX_LayerStyleDlgForm::CreateForLayer(*style, layer.Name(), this);
    if (dlg->exec() != QDialog::Accepted) return false;
    WaitCursor wait;
    // A project list is told first that its style changed. Reload must be set before
    // RefreshLayers, which passes over layers without it, and Redraw comes last to show the
    // result.
    if (auto* p = dynamic_cast<TQVX_ProjectListLayer*>(&layer)) p->List()->StyleChanged();
    layer.Reload = true;
    RefreshLayers();
    Redraw();
    return true;
}

TExtent3D TQVX_AdvancedMapForm::GetSelectedExtent() const {
    TBounds b;
    ResetExtent(b);
    for (TQVX_MapLayer* l : LayerList.Items()) {
        if (!l->Visible()) continue;
        if (auto* p = dynamic_cast<TQVX_ProjectListLayer*>(l)) ExtendExtent(b, p->List()->SelectedBounds(), true);
    }
    // Dynamic lists are asked through the manager and not through their layers, so their selection
    // counts even while the layer is hidden; project lists count only when visible.
    if (Manager)
        for (TQVX_ObjectListNew* d : Manager->DynamicLayers()) {
            TExtent3D e;
            d->GetSelectedBounds(e);
            if (e.Valid) ExtendExtent(b, TBounds{true, e.MinX, e.MaxX, e.MinY, e.MaxY}, true);
        }
    TExtent3D out;
    // With nothing selected the result stays as constructed, so callers should test Valid before
    // using the limits.
    if (b.Valid)
        out.Valid = out.Filled = true, out.MinX = b.MinLon, out.MaxX = b.MaxLon, out.MinY = b.MinLat, out.MaxY = b.MaxLat;
    return out;
}

}  // namespace qvx
