// The layers of a map window as the window's list holds them: one interface
// over the project object lists, the dynamic GIS layers, special layers and
// rasters, and the ordered list with its name, kind and raster rules. Index
// 0 is drawn last and lies on top.
#pragma once

#include "maps/DynamicLayers.h"
#include "maps/MapObject.h"
#include "maps/MapViewState.h"
#include "project/ObjectList.h"

#include <memory>
#include <string>
#include <vector>

namespace qvx {

// What a layer draws on and converts through: the map window's bitmap,
// rectangle and projection in both of the object families' forms.
class TQVX_MapSurface : public TQVX_MapWindow, public TQVX_MapView {
public:
    QPointF LonLatToScreen(double lon, double lat) const override { return LatLonToScreen(lat, lon); }
    QRect ViewRect() const override { return ClientRect(); }
    // Ground width of the view in metres.
    virtual double ViewWidthMeters() const = 0;
    virtual TMapExtent GeoExtent() const = 0;
};

enum class EMapLayerRole { ProjectList, Dynamic, Special, Raster, ExternalStations, Shape, WebMap, FieldObjects, Other };

class TQVX_MapLayer {
public:
    virtual ~TQVX_MapLayer() = default;
    virtual std::string Name() const = 0;
    virtual TXNV_LayerProps* Style() const = 0;
    virtual EMapLayerRole Role() const = 0;
    // 0 ordinary, 1 web map, 2 external stations, 3 program reference points, 4 polygons.
    virtual uint8_t Kind() const { return 0; }
    virtual int SubKind() const { return 0; }
    virtual void UpdateScreenPositions(TQVX_MapSurface&) {}
    virtual void Draw(TQVX_MapSurface&, const QRect&, QImage&, bool /*overlay*/) {}
    virtual void DrawLabels(TQVX_MapSurface&, QImage&, bool /*overlay*/) {}
    // Selection by a screen rectangle; true when something changed.
    virtual bool SelectInRect(TQVX_MapSurface&, const QRect&, bool /*shift*/, bool /*ctrl*/) { return false; }
    virtual void ClearSelection() {}
    virtual TExtent3D GetExtent() const { return {}; }
    virtual void ViewChanged(TQVX_MapSurface&) {}
    // Whether the window's list frees it (special, raster, external-station
    // and shape layers); project and dynamic lists belong to others.
    bool OwnedByMap() const {
        const EMapLayerRole r = Role();
        return r == EMapLayerRole::Special || r == EMapLayerRole::Raster || r == EMapLayerRole::WebMap ||
               r == EMapLayerRole::ExternalStations || r == EMapLayerRole::Shape;
    }
    bool IsRaster() const { return Role() == EMapLayerRole::Raster || Role() == EMapLayerRole::WebMap; }
    bool Visible() const { return Style() && Style()->Visible; }
    // The map object the layer stands for (a dynamic layer's list, a field
    // alignment shown as a layer); none for layers of files and lists.
    virtual TQMV_ID* HeldObject() const { return nullptr; }
    // Set by the style command: ViewChanged runs on the next refresh.
    bool Reload = false;
};

// A project object list of one kind (0..11) on the map.
class TQVX_ProjectListLayer : public TQVX_MapLayer {
public:
    TQVX_ProjectListLayer(TQVX_ObjectList* list, int kind) : list_(list), kind_(kind) {}
    std::string Name() const override { return list_->GetName(); }
    TXNV_LayerProps* Style() const override { return list_->Style.get(); }
    EMapLayerRole Role() const override { return EMapLayerRole::ProjectList; }
    void UpdateScreenPositions(TQVX_MapSurface& s) override { list_->CalcScreenPositions(s); }
    void Draw(TQVX_MapSurface&, const QRect& clip, QImage& bmp, bool overlay) override;
    void DrawLabels(TQVX_MapSurface&, QImage& bmp, bool overlay) override;
    bool SelectInRect(TQVX_MapSurface&, const QRect& r, bool shift, bool ctrl) override {
        return list_->SelectInRect(r, ctrl, shift);
    }
    void ClearSelection() override { list_->DeselectAll(nullptr); }
    TExtent3D GetExtent() const override;
    TQVX_ObjectList* List() const { return list_; }
    int ListKind() const { return kind_; }

private:
    TQVX_ObjectList* list_;
    int kind_;
};

// A dynamic GIS layer; its selected objects go to the surface's selection list.
class TQVX_DynamicMapLayer : public TQVX_MapLayer {
public:
    explicit TQVX_DynamicMapLayer(TQVX_ObjectListNew* layer) : layer_(layer) {}
    std::string Name() const override { return layer_->Name; }
    TXNV_LayerProps* Style() const override { return layer_->Style; }
    EMapLayerRole Role() const override { return EMapLayerRole::Dynamic; }
    // Points well outside the view are only marked off screen, so that a
    // small view of a large layer projects only what it shows.
    void UpdateScreenPositions(TQVX_MapSurface& s) override;
    void Draw(TQVX_MapSurface&, const QRect& clip, QImage& bmp, bool overlay) override { layer_->Draw(clip, bmp, overlay); }
    void DrawLabels(TQVX_MapSurface&, QImage& bmp, bool overlay) override { layer_->DrawLabels(bmp, overlay); }
    // The surface's selection list is brought up to date in one pass after.
    bool SelectInRect(TQVX_MapSurface& s, const QRect& r, bool shift, bool ctrl) override;
    void ClearSelection() override { layer_->ClearSelection(); }
    TExtent3D GetExtent() const override { return layer_->Bounds; }
    void ViewChanged(TQVX_MapSurface& s) override { layer_->ViewChanged(s); }
    TQVX_ObjectListNew* Layer() const { return layer_; }
    TQMV_ID* HeldObject() const override { return layer_; }

private:
    TQVX_ObjectListNew* layer_;
};

// The latitude and longitude box that holds the view with a margin of
// pixels; invalid when the view crosses 180 degrees or is not valid.
TMapExtent ViewCullBox(const TQVX_MapSurface& s, double marginPx);

class TQVX_MapLayerList {
public:
    size_t Count() const { return items_.size(); }
    TQVX_MapLayer* At(size_t i) const { return items_.at(i); }
    const std::vector<TQVX_MapLayer*>& Items() const { return items_; }
    // Exact name; the highest index of several; -1 when none.
    int IndexOfLayer(const std::string& name) const;
    bool HasLayer(const std::string& name) const { return IndexOfLayer(name) >= 0; }
    // From the last index down; subKind 0 matches any.
    int IndexOfLayerKind(uint8_t kind, int subKind) const;
    int IndexOf(const TQVX_MapLayer* layer) const;
    int FirstRasterIndex() const;
    // index -1: a raster above the first raster, anything else at the end.
    void AddLayer(std::unique_ptr<TQVX_MapLayer> layer, int index, bool makeVisible);
    // Takes the layer out; it is returned to be freed when the list owned it.
    std::unique_ptr<TQVX_MapLayer> Detach(size_t index);
    // To the place of beforeName (that index less one when moving down).
    bool MoveLayer(const std::string& name, const std::string& beforeName);
    void Clear();

private:
    std::vector<TQVX_MapLayer*> items_;
    std::vector<std::unique_ptr<TQVX_MapLayer>> owned_;
};

}  // namespace qvx
