// The base of the program's map windows: the selection state kept per
// object kind, the highlight interface through which trees and tables show
// project objects on the map, the two selection menus, the view history,
// the ground width of the view and the scale bar. There is one main map
// window, reachable program-wide; the selection operations always act on
// its lists.
#pragma once

#include "MLangForm.h"
#include "maps/MapFragmManager.h"
#include "maps/MapHost.h"
#include "maps/MapLayers.h"
#include "maps/SelectionMenus.h"

#include <QMenu>

#include <array>
#include <functional>
#include <vector>

namespace qvx {

class TQVX_MapParentForm : public TQVX_MLang_Form, public TQVX_MapSurface {
    Q_OBJECT
public:
    explicit TQVX_MapParentForm(QWidget* owner = nullptr);
    ~TQVX_MapParentForm() override;

    // The one main map window, or none.
    static TQVX_MapParentForm* MainMap();
    static void SetMainMap(TQVX_MapParentForm* form);

    // The map area in the window, and the view as the derived window keeps it.
    virtual QRect GetMapRect() const = 0;
    virtual TMapExtent GetGeoExtent() const = 0;
    virtual void SetGeoExtent(const TMapExtent& record) = 0;
    virtual bool ScreenToGeo(double x, double y, double& latitude, double& longitude) const = 0;
    virtual bool GeoToScreen(double latitude, double longitude, double& x, double& y) const = 0;
    virtual void Redraw() = 0;
    virtual void Repaint() = 0;
    virtual void BuildActiveLayerMenu() {}
    // A plane-extent record of the history back on the map.
    virtual void ShowFragment(const TMapFragmItem& item) = 0;

    // Metres between the west and east edges at the middle latitude.
    double GetViewWidth() const;
    void DrawScaleBar(QImage& canvas) const;
    static std::string GetLayersCaption();

    // Selection menus: one item per selected object, or per object type.
    void BuildMultiObjectMenu(QMenu& menu);
    void BuildGroupMenu(QMenu& menu, QMenu* commands);
    // Shows the commands that suit an object type before they are copied.
    virtual void SetGroupCommands(int) {}
    // The type of the group item whose command runs now (-1 outside one).
    int GroupCommandType = -1;
    // "Projects (n)" for the selected field objects: recognition of their
    // voice notes, association by their recognised texts, the associated
    // flag and deletion.
    void AddFieldSelectionMenu(QMenu& menu);
    static void CopyMenuItems(const QMenu& source, QMenu& target, bool atTop);
    // The commands of the tree that shows objects of a type, for one object.
    static std::function<void(int type, TQVX_Feature* object, QMenu& item)>& TreeCommands();
    // The items of the map's own layers for their selected objects: one a
    // layer in the group menu (grouped), one an object in the other.
    static std::function<void(QMenu& menu, bool grouped)>& LayerMenus();
    // The layer tree's selection commands for the selection of an owner
    // (the field-object root, a dynamic layer; null: every selection).
    static std::function<void(QMenu& menu, TQMV_ID* owner, bool atTop)>& SelectionCommands();
    // One group item "name (n)" a shown dynamic layer with selected objects.
    void AddDynamicLayerGroups(QMenu& menu);
    // One entry for each selected object of the shown dynamic layers (at
    // most 52): caption its name, the object attached, its commands below.
    void AddDynamicObjectEntries(QMenu& menu);
    // The last step of both selection menus: the selection commands on top, "UnSelect".
    void FinishSelectionMenu(QMenu& menu);
    // The classifier recognition of the field model's selection (mode -1
    // voice notes, 0 recognised text, 1 comment, 2 comment data, 3 code).
    static std::function<void(TQMV_YQV& model, int mode)>& FieldRecognition();

    void ClearSelection();
    void ClearGISSelection();
    void ClearLandXMLSelection();
    bool ClearHighlightExcept(TQVX_Feature* object);
    bool ClearHighlight() { return ClearHighlightExcept(nullptr); }
    bool AddHighlight(TQVX_Feature* object, bool zoom);
    void HighlightObject(TQVX_Feature* object, bool zoom);
    void GetHighlighted(std::vector<int32_t>& ids, int type, const std::vector<TQVX_Feature*>* objects) const;
    void ClearAllSelections();
    void ZoomToObjects(TQVX_ObjectList* list);
    void DrawMarkedPoints(QImage& bitmap) const;
    void ZoomToMarkedPoints();
    void PreviousFragment() { History.Back(); }
    void NextFragment() { History.Forward(); }

    // The project list of a kind through the processing manager.
    TQVX_ObjectList* ProjectList(int kind) const { return Manager ? Manager->ObjectList(kind) : nullptr; }
    TProjectLists ProjectLists() const;

    // TQVX_MapSurface.
    QRect ClientRect() const override {
        const QRect r = GetMapRect();
        return {0, 0, r.width(), r.height()};
    }
    std::array<double, 4> ViewExtent() const override;
    QPointF LatLonToScreen(double lat, double lon) const override;
    QPointF ScreenToLatLon(double x, double y) const override;
    TQMV_IDList& SelectionList() override { return GISSelection; }
    double ViewWidthMeters() const override { return GetViewWidth(); }
    TMapExtent GeoExtent() const override { return GetGeoExtent(); }

    TQVX_MapProcessManager* Manager = nullptr;
    TQVX_MapMainWindow* MainWindow = nullptr;
    TQVX_MapFragmManager History;
    QImage MarkerBitmap;
    std::array<std::vector<TQVX_Feature*>, 12> Groups;
    std::vector<std::pair<double, double>> MarkedPoints;  // longitude, latitude
    TQVX_MapLayer* ActiveLayer = nullptr;
    const TQVX_DisplayCoordSys* ReadoutCoordSys = nullptr;
    TQMV_IDList FieldSelection, GISSelection, LandXMLSelection;
    std::array<std::vector<TQVX_Feature*>, 12> TypeSelection;
    bool ScaleBarOn = true;
    bool Long360 = false;
};

}  // namespace qvx
