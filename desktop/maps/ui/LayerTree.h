// The docked tree of the main map window's layers: project layers, event
// layers and added layers in three groups. The user switches layers on and
// off by double-click, reorders them by dragging inside a group, renames,
// styles, exports and deletes them, and adds the fixed background layers
// (web map, GNSS stations, boundaries, program reference points).
#pragma once

#include <QPointer>

#include "MLangForm.h"
#include "RuledTreeView.h"
#include "maps/MapObject.h"

#include <QDateTime>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLineEdit;
class QMenu;
class QToolButton;

namespace qvx {

class TQMV_DrawLayers;
class TQMV_NMEALayers;
class TQVX_AdvancedMapForm;
class TQVX_MapLayer;
class TQVX_ObjectListNew;
class TQVX_PolyLayers;

// The node image of an NMEA stream layer after image: a receiving layer
// steps 114, 115, 116 (shown) or 117, 118, 119 (hidden); a stopped one
// shows 116 or 119.
int NextNmeaNodeImage(bool receiving, bool shown, int image);

// The file of a saved web map: folder + "\GoogleMap_YYMMDD_hhmm.tab", with
// "_0", "_1", … before the extension while a file of the name exists.
std::string WebMapFileName(const std::string& folder, const QDateTime& time);

class TQVX_LayerTreeForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    // Group numbers kept as the group nodes' data.
    enum Group { kAddedGroup = 1, kProjectGroup = 2, kEventsGroup = 4 };
    // Item data roles: the layer, the group number, the image number.
    enum Role { kLayerRole = Qt::UserRole + 1, kGroupRole, kImageRole };

    TQVX_LayerTreeForm(TQVX_AdvancedMapForm& map, QWidget* owner = nullptr);
    ~TQVX_LayerTreeForm() override;

    void RefreshTree();
    void UpdateMenu();
    void SelectLayerNode(TQVX_MapLayer* layer);
    // The first layer node of that caption becomes the selected node (the map's active layer).
    void SelectNodeNamed(const std::string& name);
    bool LayerNameExists(const std::string& name) const;
    std::string NextLayerName() const;
    std::string NextFreeName(const std::string& base) const;
    int ExternalStationsSystemID() const;
    void RenameDynamicLayer(TQVX_ObjectListNew& layer, const std::string& name);

    // Tree rules and events, also driven by tests.
    static TQVX_MapLayer* LayerOf(const QTreeWidgetItem* item);
    static int GroupOf(const QTreeWidgetItem* item);
    static int ImageOf(const QTreeWidgetItem* item);
    QTreeWidgetItem* GroupNode(int group) const;
    QTreeWidgetItem* NodeOfLayer(const TQVX_MapLayer* layer) const;
    bool CanDrop(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target) const;
    void DropOn(QTreeWidgetItem* dragged, QTreeWidgetItem* target);
    void NodeDoubleClicked(QTreeWidgetItem* item);
    void NodeReleased(QTreeWidgetItem* item, bool right, const QPoint& at);
    void KeyDown(int key);
    void KeyUp(int key);
    // The inline rename: started by "Rename" or F2, committed on leaving
    // the edit (Enter), cancelled by Escape.
    void StartRename();
    void CommitRename();
    void CancelRename();
    QLineEdit* RenameEdit() const { return edit_; }

    // Commands of the tree menu.
    void DeleteLayer();
    void DeleteAll();
    void StyleLayer();
    void ShowAllLayers();
    void HideLayersExcept();
    void ShowEntireLayer();
    // The background layer of a kind (1 web map, 2 stations of a system,
    // 3 program reference points, 4 boundaries of a kind) taken or added.
    void AddBackgroundLayer(uint8_t kind, int key);
    void ExportBackgroundForDevice();
    // The web map saved in the project folder as a raster TAB and opened
    // in its place.
    void SaveWebMap();
    // The drawing layer's fans processed as a network; redraw.
    void ProcessFans();
    // "Volume": the convex-hull volume of the selected dynamic layer's points.
    void ShowVolume();
    // The dynamic layers without objects (or all of them) deleted with their rows.
    void DeleteDynamicLayers(bool all);
    // "Fixed only" toggled and stored; the solution and trajectory layers redrawn.
    void ToggleFixedOnly();
    // The NMEA menu of the main window's tools: its first item kept (a new
    // layer), then one item a stream layer of the map.
    void BuildNMEAMenu(QMenu& menu);
    // The properties of a stream layer (none: a new layer) in the NMEA dialog.
    void NMEALayerProperties(TQMV_NMEALayers* layer);
    // The selected stream layer stopped when it runs, else started.
    void StartStopNmeaLayer();
    // The selection menu (pmLayers) built into a menu of the map for the
    // owner of a selection: the field-object root, a dynamic layer, or every
    // selection the map holds (null). "Move" and "Style" need an owner.
    void AddSelectionCommands(QMenu& target, TQMV_ID* owner, bool atTop);
    // The GIS layers of the map as items of a menu whose first item stays.
    void BuildAddToMenu(QMenu& menu, const std::function<void(TQVX_ObjectListNew&)>& click);
    // The owner's selection (null: every selection) copied into the target
    // layer (null: the layer "LayerN" made for it).
    void CopySelectionTo(TQVX_ObjectListNew* target, TQMV_ID* owner);
    void DeleteSelection(TQMV_ID* owner);
    void ZoomToSelection(TQMV_ID* owner);
    void WndProc(const platform::WindowMessage& message) override;

    TRuledTreeView* ATreeView;
    QWidget* ButtonPanel;
    QMenu *pmTree, *pmLayers, *pmLandXMLLayer;
    bool UseButtonPanel = true;

    // What the tree needs of the program (the main window installs them).
    std::function<bool(const std::string& name)> IsEventLayerName;
    std::function<void()> AddLayerCommand;
    // A background layer of the kind and key (see AddBackgroundLayer); none when it cannot be made.
    std::function<std::unique_ptr<TQVX_MapLayer>(uint8_t kind, int key)> CreateBackgroundLayer;
    // Boundary kinds and station systems: key and caption.
    std::function<std::vector<std::pair<int, std::string>>()> BoundaryKinds, StationSystems;
    // An existing stations layer reads its stations again.
    std::function<void(TQVX_MapLayer& layer)> ReloadStations;
    // Fetches the web map's pictures for the view (after the map type changed: 0 road, 1 satellite, 2 terrain, 3 hybrid; -1 keeps
    // it).
    std::function<void(TQVX_MapLayer& webMap, int mapType)> FetchWebMap;
    // Writes the web map as a raster TAB at the path; false on failure.
    std::function<bool(TQVX_MapLayer& webMap, const std::string& path)> SaveWebMapTab;
    std::function<std::string()> ProjectFolder;
    // "YQV Background": the selected raster layer, or the visible raster
    // layers of the added-layers group, exported as background tiles.
    std::function<void(const std::vector<TQVX_MapLayer*>& rasters)> ExportBackgroundTiles;
    std::function<void(const std::vector<std::string>& files)> OpenFiles;
    // A GIS layer written to a file of the format ("yqv", "shp", "tab", "mif", "dxf", "kml", "pnezd", "txt").
    std::function<void(TQVX_ObjectListNew& layer, const std::string& format)> ExportDynamicLayer;
    // "Move" of a whole GIS layer (the Move window).
    std::function<void(TQVX_ObjectListNew& layer)> MoveLayerCommand;
    // A GIS layer's own deletion with its rows.
    std::function<void(TQVX_ObjectListNew& layer)> DeleteDynamicLayer;
    // A GIS layer's style dialog of the dynamic-layer group.
    std::function<void(TQVX_ObjectListNew& layer)> EditDynamicStyle;
    // The NMEA stream layers that are running on a connection id.
    std::function<std::vector<TQVX_MapLayer*>(intptr_t connection)> RunningNmeaLayers;
    // Appends the stream's new positions to the layer.
    std::function<void(TQVX_MapLayer& layer)> AppendNmeaPositions;
    // The next image of an NMEA layer's node.
    std::function<int(TQVX_MapLayer& layer, int image)> NmeaNodeImage;
    // "Find..." of a boundary layer: the search dialog, then the map zoomed to what was found.
    std::function<void(TQVX_PolyLayers& layer)> FindInBoundaryLayer;
    // The fans editor on a drawing layer (shown true), or its page hidden; whether that page shows.
    std::function<void(TQMV_DrawLayers& layer, bool shown)> EditFans;
    std::function<bool()> FansPageShown;
    // A new drawing layer of the name in the dynamic-layer group; none without a project.
    std::function<TQMV_DrawLayers*(const std::string& name)> CreateFansLayer;
    // "Blunder style": the program's blunder style in the layer style dialog, stored on OK.
    std::function<void()> EditBlunderStyle;
    // The project's fixed-only flag and its change (the owner redraws).
    std::function<bool()> FixedOnly;
    std::function<void(bool)> SetFixedOnly;
    // "Raster correction": the registration page on the raster layer.
    std::function<void(TQVX_MapLayer& raster)> RasterCorrection;
    // "GeoTIFF": the raster layer's picture written beside its image as ".TIF".
    std::function<void(TQVX_MapLayer& raster)> WriteGeoTiff;
    // The dynamic-layer group's deletion of its empty layers (or all).
    std::function<void(bool all)> DeleteDynamicLayerGroup;
    // The NMEA dialog on a stream layer (none: a new one); the layer made or edited on OK.
    std::function<void(TQMV_NMEALayers* layer)> EditNmeaLayer;
    // The library of the convex volume (empty: the program folder's).
    std::string ConvexLibraryPath;
    // What the selection menu needs of the program: a dynamic layer of the
    // name (made when missing), every selection of the map copied into a
    // layer, every selection deleted.
    std::function<TQVX_ObjectListNew*(const std::string& name)> GetDynamicLayer;
    std::function<void(TQVX_ObjectListNew& target)> CopyAllSelections;
    std::function<void()> DeleteAllSelections;
    // "Move" of the selected objects of a dynamic layer (the Move window).
    std::function<void(TQMV_ID& owner)> MoveSelection;
    // The error of a command (the program's message box; tests record it).
    std::function<void(const std::string&)> ShowError;
    // The LandXML alignment menu (pmLandXMLLayer): "Properties" and
    // "ShowHeightProfile" act on the alignment in their tag.
    std::function<void(const QVariant& alignment)> ShowAlignmentProperties;
    std::function<void(const QVariant& alignment)> ShowAlignmentProfile;
    // An alignment's entry in a menu of the map, made from pmLandXMLLayer:
    // caption the name, its commands on the tag, then an item for each of
    // the first 52 selected parts.
    QMenu* AddAlignmentMenuItem(QMenu& target, const std::string& name, const QVariant& tag,
                                const std::vector<std::pair<std::string, std::function<void()>>>& parts);
    // The time of a web-map save (tests fix it).
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

private:
    // The tree view, the menus, their layer, background and edit commands, the NMEA layers' hooks.
    void BuildTreeView();
    void CreateMenus();
    void AddLayerCommands();
    void AddBackgroundCommands();
    void AddEditCommands();
    void InstallNmeaHooks();
    QAction* Item(const char* name, const QString& caption, std::function<void()> handler, QMenu* menu = nullptr);
    void SetImage(QTreeWidgetItem* item, int image);
    QTreeWidgetItem* SelectedNode() const;
    TQVX_ObjectListNew* DynamicLayerNamed(const std::string& name) const;
    void RebuildButtons();
    void Guarded(const std::function<void()>& f);

    TQVX_AdvancedMapForm& map_;
    // The map may go first when the main window closes.
    QPointer<QObject> mapAlive_;
    std::vector<QToolButton*> buttons_;
    QLineEdit* edit_ = nullptr;
    std::string oldCaption_;
    QTreeWidgetItem* renamed_ = nullptr;
};

}  // namespace qvx
