// The main window's map commands and map trees: the layer tree docked on
// the Map page, the GIS tree on the Survey page, the ruler, azimuth,
// legend, "Add layer" (background files by extension) and the status
// bar's readout systems.
#include "YQVZavaForm.h"
#include "MainForm.h"

#include "core/DataModule.h"
#include "GisTree.h"
#include "SiteTreeForm.h"
#include "project/ObservationRecordset.h"
#include "SourceTreeForm.h"
#include "VectorTreeForm.h"
#include "YQVProperty.h"
#include "YQVTreeForm.h"
#include "core/ProgramMessages.h"
#include "YQVTableForm.h"
#include "LayerTree.h"
#include "LandHeightProfileForm.h"
#include "FiducialMapLayer.h"
#include "MapFreeForm.h"
#include "MapLegend.h"
#include "LayerStyleForms.h"
#include "NMEADlg.h"
#include "maps/NmeaLayers.h"
#include "MediaForm.h"
#include "MoveParamsForm.h"
#include "MapPanel.h"
#include "ProjectLists.h"
#include "MapExports.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/ExportCoordSys.h"
#include "coordsys/YQVCoordSys.h"
#include "gisformats/GoogleLayer.h"
#include "gisformats/ShapeFile.h"
#include "gisformats/LandXml.h"
#include "gisformats/TabFileManager.h"
#include "fieldexchange/YQVBackground.h"
#include "YQVMassageDlgForm.h"
#include "maps/DinLayers.h"
#include "classifier/Recognition.h"
#include "core/Exceptions.h"
#include <QApplication>
#include "maps/Fans.h"
#include "maps/PolyInfo.h"
#include "maps/PolyLayers.h"
#include "FansTreeForm.h"
#include "PolyInfoWindows.h"
#include "maps/FieldExports.h"
#include "maps/FieldObjectLayer.h"
#include "ExportChoosers.h"
#include "CoordTemplateForm.h"
#include "importexport/CoordTemplate.h"
#include "maps/FieldObjects.h"
#include "maps/OpenFiles.h"
#include "core/MessageDialog.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "project/ProjectProperties.h"
#include "project/Vector.h"

#include <QAction>
#include <QPointer>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <QClipboard>
#include <QGuiApplication>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qvx {

namespace fs = std::filesystem;

// What the map's CoordSystems hook keeps between calls. BuildMapTrees creates it before the hooks
// are linked, because the hook reads it through mapState_ without a null check.
struct TQVX_MainForm::MapCommandState {
    // The readout systems of the status bar over the project's systems; each
    // keeps its system alive, so a reload of the project's systems never
    // leaves the map reading through a freed one.
    struct Readout {
        // Declared before Display, which is built over this system: members are destroyed in
        // reverse order, so the display goes first and its system is still alive at that moment.
        std::shared_ptr<TQVX_YQVCoordSys> System;
        std::unique_ptr<TQVX_ExportCoordSys> Display;
    };
    // Rebuilt by each call of the CoordSystems hook. It may hold one more entry than the project
    // has systems, when the map still reads out through a system the project has dropped.
    std::vector<Readout> Readouts;
};

namespace {

// A LandXML file's layer on the map: it draws and selects as a GIS layer,
// stands among the added layers and is owned here (it has no Layers row).
class TLandXmlMapLayer : public TQVX_DynamicMapLayer {
public:
    // The base class is initialised before owned_, so it takes the raw pointer while the parameter
    // still holds the layer. Moving the pointer first would hand the base a null.
    explicit TLandXmlMapLayer(std::unique_ptr<TQVX_LandXMLFileManager> layer)
        : TQVX_DynamicMapLayer(layer.get()), owned_(std::move(layer)) {}
    EMapLayerRole Role() const override { return EMapLayerRole::Other; }
    TQVX_LandXMLFileManager& Land() const { return *owned_; }

private:
    std::unique_ptr<TQVX_LandXMLFileManager> owned_;
};

// The tag of an alignment's menu entry: its layer and its index there.
QVariant AlignmentTag(const TLandXmlMapLayer* layer, size_t index) {
    // The layer travels as a plain number, not as a usable pointer, because the menu entry can
    // outlive the layer. The third alignment of a layer gives the pair of its address and 2;
    // AlignmentOfTag reads the pair back in the same order.
    return QVariantList{QVariant::fromValue(reinterpret_cast<quintptr>(layer)),
                        QVariant::fromValue(static_cast<qulonglong>(index))};
}

// The alignment a tag names, while its layer is still on the map.
const TLandAlignment* AlignmentOfTag(TQVX_MapFreeForm& map, const QVariant& tag) {
    // A tag that is not a list of two, such as an empty QVariant, names nothing and gives null.
    const QVariantList parts = tag.toList();
    if (parts.size() != 2) return nullptr;
    const auto layer = parts[0].value<quintptr>();
    const auto index = static_cast<size_t>(parts[1].toULongLong());
    // The stored address is compared with the layers now on the map and is not followed itself, so
    // a tag whose layer has been removed ends in the null below the loop instead of reading freed
    // memory.
    for (TQVX_MapLayer* l : map.GetLayerList().Items()) {
        auto* land = dynamic_cast<TLandXmlMapLayer*>(l);
        if (!land || reinterpret_cast<quintptr>(land) != layer) continue;
        const auto& alignments = land->Land().Alignments;
        // The index is checked against the layer's present alignments, so an index past the end
        // gives null. The pointer returned goes into the layer's own list: use it at once and do
        // not store it.
        return index < alignments.size() ? &alignments[index] : nullptr;
    }
    return nullptr;
}

// A command built without a handler gets one now.
void Enable(QAction* a, QObject* owner, std::function<void()> handler) {
    // A null action is accepted, so callers can pass the result of a lookup by name without
    // testing it first.
    if (!a) return;
    a->setProperty("unavailable", false);
    // Commands that need a project follow EnableProjectCommands from here on.
    a->setEnabled(true);
    // This adds a connection and replaces none: enabling the same action twice would run its
    // handlers twice per click. The owner is the connection's context, so the handler is dropped
    // when the owner is destroyed. The small lambda discards the checked flag that triggered
    // carries.
    QObject::connect(a, &QAction::triggered, owner, [handler] { handler(); });
}

}  // namespace

// Fills a table of reader callbacks, one for each family of formats, and lets OpenFiles choose
// among them. The callbacks hold references to this function's locals, so the table must not be
// kept after the return. Layers come back unattached to the map, which lets AddMapLayers decide
// how they are added.
std::vector<std::unique_ptr<TQVX_MapLayer>> TQVX_MainForm::OpenMapFiles(const std::vector<std::string>& files) {
    TFileReaders readers;
    // A reader that fails says so; a raster TAB that is a vector table goes on to the shape reader.
    readers.Raster = [this](const std::string& path, ERasterKind kind) -> std::unique_ptr<TQVX_MapLayer> {
        // The tile database is opened apart from the other kinds because its constructor reports
        // failure by throwing, while the loaders below return false and leave a text in LastError.
        if (kind == ERasterKind::TileDatabase) {
            try {
                return std::make_unique<TQVX_TileDatabaseLayer>(path);
            } catch (const ETileDatabaseError& e) {
                ShowError(ExceptionWide::GetMessage(e));
                return nullptr;
            }
        }
        auto layer = std::make_unique<TQVX_TabFileManager>();
        bool ok = false;
        switch (kind) {
            case ERasterKind::Tab:
                ok = layer->LoadTab(path);
                break;
            case ERasterKind::GeoTiff:
                ok = layer->LoadGeoTiff(path);
                break;
            case ERasterKind::OziMap:
                ok = layer->LoadOziMap(path);
                break;
            // Dealt with before the switch; ok would stay false here.
            case ERasterKind::TileDatabase:
                break;
        }
        if (!ok && kind != ERasterKind::Tab)
            ShowError("The picture could not be opened: " + path +
                      (layer->LastError.empty() ? "" : " (" + layer->LastError + ")"));
        return ok ? std::move(layer) : nullptr;
    };
    readers.Shape = [this](const std::string& path) -> std::unique_ptr<TQVX_MapLayer> {
        auto layer = std::make_unique<TQVX_ShapeFile>();
        // Files without a chosen system are read as WGS 84 latitude and longitude.
        const TShapeConverter geographic = [](double a, double b, double c, double& lat, double& lon, double& h) {
            // The three values are taken over in the order latitude, longitude, height with no
            // conversion: 55.5, 37.6, 120 gives latitude 55.5, longitude 37.6 and height 120.
            lat = a, lon = b, h = c;
        };
        if (layer->Open(path, geographic, false, false)) return layer;
        ShowError("The file could not be opened as a layer: " + path);
        return nullptr;
    };
    // The KML background loader: a raster layer for each ground overlay.
    std::vector<std::unique_ptr<TQVX_MapLayer>> overlays;
    readers.Kml = [this, &overlays](const std::string& path) {
        // Several KML files can add to the same list, so success is judged by growth and not by
        // the list being non-empty. With 2 overlays before and 2 after, this file gave none and
        // the error is shown, though earlier files had succeeded.
        const size_t before = overlays.size();
        LoadKmlOrKmz(path, [&overlays](std::unique_ptr<TQVX_TabFileManager> layer) {
            // The overlays are gathered outside the result of OpenFiles, so the MakeVisible step
            // further down does not reach them; they are switched on here instead.
            if (layer->Style()) layer->Style()->Visible = true;
            overlays.push_back(std::move(layer));
        });
        if (overlays.size() == before) ShowError("No ground overlay could be opened from " + path);
    };
    readers.LandXml = [this](const std::string& path) -> std::unique_ptr<TQVX_MapLayer> {
        // Without an open project there is neither a layer group nor a project database to build
        // the layer on, so the file is passed over without a message.
        if (!ProjectContext().ProjectOpen) return nullptr;
        bool importXY = false, inverse = false;
        TQVX_YQVCoordSys* system =
            ChooseExportCoordSysOptions(importXY, inverse, GetStr(759), "Import XY", "Inverse", DisplayCoordSys(), this);
        // No system means the chooser gave no choice, which ends this file quietly and not as an
        // error.
        if (!system) return nullptr;
        TLandXmlSystem convert;
        convert.Plane = system->IsPlane();
        // Plane lengths come in metres, geodetic values in degrees.
        convert.ToXYZ = [system](double a, double b, double c, double& x, double& y, double& z) {
            // The values are converted in place, which is possible because a, b and c are this
            // call's own copies. Display units have to be undone first, since ToXYZ then works on
            // the same three variables.
            system->FromDisplayUnits(a, b, c, false);
            system->ToXYZ(a, b, c, x, y, z);
        };
        // Under the dynamic layer group, over the project database.
        auto layer = std::make_unique<TQVX_LandXMLFileManager>(dynamic_cast<TQMV_ID*>(lists_->Manager().DinLayers.get()),
                                                               data_.ProjectDatabase.get());
        try {
            // Failure can come as false or as an exception. Both show a message and return null,
            // so one bad file does not stop the others from being read.
            if (!layer->Open(path, convert, inverse, importXY)) {
                ShowError("The file could not be read: " + path);
                return nullptr;
            }
        } catch (const std::exception& e) {
            ShowError(ExceptionWide::GetMessage(e));
            return nullptr;
        }
        // Runs after a successful Open and before the layer is wrapped, so the map layer is made
        // over a layer that has already been recalculated.
        layer->Recalculate();
        return std::make_unique<TLandXmlMapLayer>(std::move(layer));
    };
    std::string names;
    // OpenFiles takes the names as one text with a line per file: a.tab and b.shp become "a.tab",
    // a line break, "b.shp", a line break.
    for (const std::string& f : files) names += f + "\n";
    bool any = false;
    std::vector<std::unique_ptr<TQVX_MapLayer>> out;
    for (TOpenedLayer& o : OpenFiles(names, readers, &any)) {
        if (o.MakeVisible && o.Layer->Style()) o.Layer->Style()->Visible = true;
        out.push_back(std::move(o.Layer));
    }
    // Ground overlays go to the end of the result, behind the layers that OpenFiles returned,
    // whatever the order of the files was. AddMapLayers adds them to the map in this order.
    for (auto& overlay : overlays) out.push_back(std::move(overlay));
    if (any && ProjectContext().ProjectOpen) {
        // The systems are loaded again before the map rebuilds its menu, so that the menu is built
        // from the new list and not from the old one.
        lists_->Manager().LoadCoordSystems();
        // The readout follows the systems as they are now.
        if (map_) map_->Map().BuildCoordSysMenu();
    }
    return out;
}

void TQVX_MainForm::AddMapLayers(const std::vector<std::string>& files) {
    TQVX_MapFreeForm& map = map_->Map();
    for (auto& layer : OpenMapFiles(files)) {
        // Read before the call below, because the layer is moved within that call and the order in
        // which arguments are evaluated is not fixed. Asking for it there could go through a
        // pointer that is already empty.
        const bool visible = layer->Visible();
        map.AddLayer(std::move(layer), -1, visible);
    }
    // The tree and the map are refreshed once after the loop, not once per layer.
    if (LayerTree) LayerTree->RefreshTree();
    map.Redraw();
}

// Shared by the GIS tree's command, which names one object as source, and the map's field
// recognition, which passes null. Errors are left to the caller: the settings and the recognition
// run here without a catch.
void TQVX_MainForm::RecognizeFields(TQMV_YQV& model, TQMV_ID* source, int mode) {
    RRecognitionSettings settings = ReadRecognitionSettings();
    // Set after the settings are read, so it overrides a folder that came with them. A project in
    // /work/p1 gets /work/p1/debug.
    settings.DebugFolder = (fs::path(properties_->ProjectFolder) / "debug").string();
    RecognizeFieldPoints(mode, source, model, settings, [] { return CreateStandInSpeechAnalyzer(); });
}

// Builds the two trees and then connects them with the map. The order matters: mapState_ and both
// trees must exist before the Link methods run, as these set members of the trees directly. The
// map window and the site and source trees must already be there too.
void TQVX_MainForm::BuildMapTrees() {
    mapState_ = std::make_shared<MapCommandState>();
    TQVX_MapFreeForm& map = map_->Map();
    LayerTree = new TQVX_LayerTreeForm(map, this);
    GisTree = new TQVX_GisTreeForm(this);
    // This hook is shared by the whole program and not held by the form, so it is set back to null
    // when the tree is destroyed. Otherwise it would go on pointing to a deleted tree.
    FieldObjectsTree() = GisTree;
    connect(GisTree, &QObject::destroyed, [] { FieldObjectsTree() = nullptr; });
    // Both pages are looked up by object name and used without a check, so they must exist and
    // have a layout before this method is called.
    for (const auto& [page, tree] : {std::pair<const char*, QWidget*>{"tsMap", LayerTree}, {"tsGis", GisTree}})
        pcProject->findChild<QWidget*>(page)->layout()->addWidget(tree);
    LinkLayerTreeLayers(map);
    LinkProjectTrees(map);
    LinkLayerTreeCommands(map);
    LinkMapSelections(map);
    LinkGisTree(map);
    LinkMapCommands(map);
    LinkMapHooks(map);
}

// The layer tree's layers: refresh, errors, background, boundary and fan layers.
void TQVX_MainForm::LinkLayerTreeLayers(TQVX_MapFreeForm& map) {
    map.RefreshTree = [this] { LayerTree->RefreshTree(); };
    // The hook belongs to the map and may be called after the tree is gone. QPointer turns null
    // when the tree is destroyed, and the call then does nothing.
    map.ActiveLayerShown = [tree = QPointer<TQVX_LayerTreeForm>(LayerTree)](const std::string& name) {
        if (tree) tree->SelectNodeNamed(name);
    };
    LayerTree->ShowError = [this](const std::string& e) { ShowError(e); };
    GisTree->ShowError = LayerTree->ShowError;
    LayerTree->IsEventLayerName = [this](const std::string& name) {
        // The project is tested first, so the manager is not asked for event layers while no
        // project is open.
        return ProjectContext().ProjectOpen && lists_->Manager().HasEventLayer(name);
    };
    // Goes through the menu command, so the tree and the menu share the handler that
    // LinkMapCommands gives it, file dialog included.
    LayerTree->AddLayerCommand = [this] { Action("miAddLayer")->trigger(); };
    LayerTree->ProjectFolder = [this] { return properties_->ProjectFolder; };
    LayerTree->OpenFiles = [this](const std::vector<std::string>& files) { AddMapLayers(files); };
    LayerTree->DeleteDynamicLayer = [this](TQVX_ObjectListNew& layer) {
        layer.Delete(&layer);
        RefreshMap(true);
    };
    // The web map and the program's reference points; the stations and boundary layers come with their own windows.
    LayerTree->CreateBackgroundLayer = [this](uint8_t kind, int key) -> std::unique_ptr<TQVX_MapLayer> {
        if (kind == 1) return std::make_unique<TQVX_GoogleLayer>();
        // Boundaries are read from the parameter database. Without one, kind 4 is not served here
        // and goes on to the checks below.
        if (kind == 4 && data_.ParamDatabase) return std::make_unique<TQVX_PolyLayers>(*data_.ParamDatabase, key);
        if (kind == TQVX_FiducialProgramLayer::kMapLayerKind) {
            TQVX_ProcessManager& manager = lists_->Manager();
            auto layer = std::make_unique<TQVX_FiducialMapLayer>(
                std::make_unique<TQVX_FiducialProgramLayer>(manager.ParamDatabase()), &manager);
            // The fiducial layer knows nothing of the window, so its zooming, menus and redrawing
            // are supplied here. The hooks reach the map through the form when they are called, so
            // the form must outlive the layer.
            layer->ZoomTo = [this](const TExtent3D& e) {
                map_->Map().ZoomWithMargin({true, true, e.MinX, e.MaxX, e.MinY, e.MaxY});
            };
            layer->ObjectCommands = [](int type, TQVX_Feature* object, QMenu& item) {
                // The hook is emptied when the site tree is destroyed, and calling an empty
                // std::function throws, hence the test.
                if (TQVX_MapParentForm::TreeCommands()) TQVX_MapParentForm::TreeCommands()(type, object, item);
            };
            layer->Redraw = [this] { map_->Refresh(); };
            return layer;
        }
        return nullptr;
    };
    LayerTree->BoundaryKinds = [this] {
        std::vector<std::pair<int, std::string>> kinds;
        // Without the parameter database the list is empty, so the tree has no boundary kinds to
        // offer.
        if (!data_.ParamDatabase) return kinds;
        TQVX_PolyInfoTypes& types = PolyInfoTypes(*data_.ParamDatabase);
        for (const RPolyTable& t : types.Types()) kinds.emplace_back(t.type, types.DisplayName(t.type));
        return kinds;
    };
    LayerTree->FindInBoundaryLayer = [this](TQVX_PolyLayers& layer) {
        if (data_.Params) qvx::FindInBoundaryLayer(map_->Map(), layer, data_.Params->MapCoordSys, this);
    };
    LayerTree->FansPageShown = [this] { return pcProject->currentWidget() == pcProject->findChild<QWidget*>("tsFans"); };
    LayerTree->EditFans = [this](TQMV_DrawLayers& layer, bool shown) {
        if (shown)
            ShowFanLayer(&layer);
        else
            pcProject->setCurrentWidget(pcProject->findChild<QWidget*>("tsMap"));
    };
    LayerTree->CreateFansLayer = [this](const std::string& name) -> TQMV_DrawLayers* {
        // Three things may be absent here: the fan tree, its DinLayers hook and the group the hook
        // returns. Each of them leads to a null result instead of a new layer.
        TQMV_DinLayers* group = FansTree && FansTree->DinLayers ? FansTree->DinLayers() : nullptr;
        return group ? group->GetDrawLayer(name, false) : nullptr;
    };
}

// The project trees' commands on the map's object menu and the record set menus.
void TQVX_MainForm::LinkProjectTrees(TQVX_MapFreeForm& map) {
    // Each selected project object of the map's object menu carries the
    // commands of the tree that shows it: record sets the source tree's,
    // solutions and vectors the vector tree's, the others the site tree's.
    TQVX_MapParentForm::TreeCommands() = [this](int type, TQVX_Feature* object, QMenu& item) {
        // Only the project's own objects: a library point of the same id is another point.
        TQVX_ObjectList* list = object ? lists_->List(type) : nullptr;
        // The comparison is by address and not by id. If a library point and a project point both
        // have id 7, FindByID(7) returns the project's; for the library point the addresses differ
        // and no commands are added.
        if (!list || list->FindByID(object->ID) != object) return;
        if (type == okRecordset) {
            if (auto* r = dynamic_cast<TQVX_Recordset*>(object)) SourceTree->AddRecordsetCommands(*r, item, false);
        } else if (type == okSolution || type == okVector) {
            VectorTree->AddObjectCommands(*object, item);
        } else {
            SiteTree->AddObjectCommands(*object, item);
        }
    };
    // The connection has no receiver and its lambda captures nothing, so it also works while the
    // form is being torn down. Without it a later menu would call into deleted trees.
    connect(SiteTree, &QObject::destroyed, [] { TQVX_MapParentForm::TreeCommands() = nullptr; });
    SourceTree->MapWindow = &map_->Map();
    SiteTree->RecordsetMenuItem = [this](QMenu& menu, TQVX_Recordset& r, int count) {
        SourceTree->AddRecordsetMenuItem(menu, r, count);
    };
    SiteTree->PopupRecordsetMenu = [this](TQVX_Recordset& r, bool moveToNewSite, const QPoint& at) {
        // The record set's menu is prepared first and popped up afterwards. PopupAt wants a
        // position inside the source tree's viewport, while the site tree gives a screen position,
        // so the point is converted in between.
        SourceTree->ShowRecordsetMenu(r, moveToNewSite);
        const QPoint local = SourceTree->ATreeView->viewport()->mapFromGlobal(at);
        SourceTree->PopupAt(local.x(), local.y(), false);
    };
}

// The layer tree's menus: reference points, alignments, web maps, exports, styles, rasters and NMEA.
void TQVX_MainForm::LinkLayerTreeCommands(TQVX_MapFreeForm& map) {
    // The reference-point library's items in the map's selection menus.
    TQVX_MapParentForm::LayerMenus() = [this](QMenu& menu, bool grouped) {
        for (TQVX_MapLayer* l : map_->Map().GetLayerList().Items())
            if (auto* points = dynamic_cast<TQVX_FiducialMapLayer*>(l))
                grouped ? points->AddLayerMenu(menu) : points->AddPointMenus(menu);
        if (!grouped) AddLandXMLMenuItems(menu);
    };
    LayerTree->ShowAlignmentProfile = [this](const QVariant& tag) {
        // The tag is resolved when the command runs, not when the menu is built, so a layer
        // removed in the meantime simply leads to no profile.
        if (const TLandAlignment* alignment = AlignmentOfTag(map_->Map(), tag)) ShowLandHeightProfile(*alignment);
    };
    LayerTree->ShowAlignmentProperties = [this](const QVariant& tag) {
        const TLandAlignment* alignment = AlignmentOfTag(map_->Map(), tag);
        if (!alignment) return;
        // The property window reads a LandXML alignment as a type-0 alignment
        // over its elements; the elements stay the layer's.
        TQMV_YQVAlignment view(nullptr, nullptr, nullptr);
        view.Type = 0;
        view.Name = alignment->Name;
        for (TQMV_ID* element : alignment->Elements) view.Members.Add(element);
        // The window runs modally and returns when it is closed, so the temporary alignment on the
        // stack lives as long as the window needs it. A window that stayed open would be left with
        // a dead object.
        ShowFieldProperties(&view);
    };
    connect(LayerTree, &QObject::destroyed, [] { TQVX_MapParentForm::LayerMenus() = nullptr; });
    LayerTree->FetchWebMap = [this](TQVX_MapLayer& layer, int mapType) {
        auto* web = dynamic_cast<TQVX_GoogleLayer*>(&layer);
        if (!web) return;
        // Only 0 to 3 change the map type. Another value, such as -1, keeps the present type and
        // just loads the picture for the current view again.
        if (mapType >= 0 && mapType < 4) web->MapType = static_cast<uint8_t>(mapType);
        if (!web->LoadForView(map_->Map())) ShowError("The web map could not be loaded for this view");
    };
    LayerTree->SaveWebMapTab = [this](TQVX_MapLayer& layer, const std::string& path) {
        auto* web = dynamic_cast<TQVX_GoogleLayer*>(&layer);
        if (!web) return false;
        TQVX_YQVCoordSys wgs84;
        web->SaveTab(path, &wgs84);
        return true;
    };
    LayerTree->ExportBackgroundTiles = [this](const std::vector<TQVX_MapLayer*>& rasters) {
        TYQVBackgroundChoice choice;
        // Cancelling the chooser ends the command before an exporter is made, so no output is
        // started.
        if (!ChooseYQVBackground(this, choice)) return;
        try {
            TYQVBackground exporter(choice.FileName, choice.FromFirstLevel, choice.Append);
            TQVX_ProcessManager& manager = lists_->Manager();
            // The exporter has no window of its own; its progress is shown by the processing
            // manager. The manager is captured by reference, which holds because the exporter is a
            // local that ends with the try block.
            exporter.Hooks.ShowProgress = [&manager](const std::string& caption) { manager.ShowProgress(caption); };
            exporter.Hooks.ShowLine = [&manager](const std::string& line) { manager.ShowProgressItems(line); };
            exporter.Hooks.StepProgress = [&manager](double fraction, const std::string&) { manager.StepProgress(fraction); };
            exporter.Hooks.HideProgress = [&manager] { manager.HideProgress(); };
            exporter.Hooks.AskWarning = [](const std::string& text) {
                // The text is passed as an argument to "%s" and not as the format itself, so a
                // percent sign in a file name or message is shown as it is.
                return MessageBoxFmt("%s", {text}, MsgDlgType::Warning, {MsgDlgBtn::Yes, MsgDlgBtn::No}) == mrYes;
            };
            exporter.Hooks.Alert = [this](const std::string& text) { ShowError(text); };
            for (TQVX_MapLayer* layer : rasters)
                if (auto* raster = dynamic_cast<TQVX_TabFileManager*>(layer)) exporter.ExportRasterLayers(*raster);
        } catch (const std::exception& e) {
            ShowError(e.what());
        }
    };
    LayerTree->ExportDynamicLayer = [this](TQVX_ObjectListNew& layer, const std::string& format) {
        ExportDynamicLayer(layer, format);
    };
    LayerTree->MoveLayerCommand = [this](TQVX_ObjectListNew& layer) {
        // The stored objects are loaded before they are gathered, as a layer that was not read yet
        // would give the tool an empty list.
        layer.LoadStored();
        std::vector<TQMV_ID*> objects;
        // The move tool receives plain pointers while the layer keeps ownership, so the layer's
        // objects must not be reloaded or deleted while the tool works with them.
        for (const auto& o : layer.Objects) objects.push_back(o.get());
        TMoveParamsForm* form = TMoveParamsForm::OpenMoveTool(map_->Map(), this, objects, &layer);
        // The hooks for checking and renaming layers are set for a whole layer; MoveSelection,
        // which moves single objects, leaves them out and passes null for the layer.
        form->LayerNameExists = [this](const std::string& name) { return LayerTree->LayerNameExists(name); };
        form->LayersRenamed = [this] {
            map_->Map().BuildActiveLayerMenu();
            LayerTree->RefreshTree();
        };
        form->Recentre = [this] { CenterDisplayProjection(); };
        form->ShowError = [this](const std::string& e) { ShowError(e); };
        form->DisplayCoordSys = [this] { return DisplayCoordSys(); };
        // Called last, when the DisplayCoordSys hook and the others are in place.
        form->UseDisplaySystem();
    };
    LayerTree->EditDynamicStyle = [](TQVX_ObjectListNew& layer) { layer.EditSelectedStyle(nullptr); };
    LayerTree->DeleteDynamicLayerGroup = [this](bool all) {
        if (auto* group = dynamic_cast<TQMV_DinLayers*>(lists_->Manager().DinLayers.get())) group->DeleteLayers(all);
    };
    LayerTree->EditBlunderStyle = [this] {
        if (!data_.ParamDatabase) return;
        // The dialog edits a copy: a cancelled dialog leaves the drawn style as it was.
        TXNV_LayerProps style = lists_->BlunderStyle();
        auto dialog = TQVX_LayerStyleDlgForm::CreateForLayer(style, "Blunder", this);
        dialog->setWindowTitle("Layer style");
        if (dialog->exec() != QDialog::Accepted) return;
        // SaveByName stores the style under its LayerName, so the name is put back whatever the
        // dialog left there. The drawn style is replaced after the save; if saving throws, the map
        // keeps the old one.
        style.LayerName = "Blunder";
        style.SaveByName(*data_.ParamDatabase);
        lists_->BlunderStyle() = std::move(style);
    };
    LayerTree->FixedOnly = [this] { return properties_->FixedOnly; };
    LayerTree->SetFixedOnly = [this](bool fixedOnly) {
        // The setting is changed and saved with the project before the layers are invalidated, so
        // the redraw that follows already sees the new value.
        properties_->FixedOnly = fixedOnly;
        properties_->SaveProject(0);
        lists_->Manager().InvalidateLayers(160, true);
    };
    LayerTree->RasterCorrection = [this](TQVX_MapLayer& layer) {
        if (auto* raster = dynamic_cast<TQVX_TabFileManager*>(&layer)) CorrectRasterLayer(*raster);
    };
    LayerTree->WriteGeoTiff = [this](TQVX_MapLayer& layer) {
        auto* raster = dynamic_cast<TQVX_TabFileManager*>(&layer);
        if (!raster) return;
        const std::string image = raster->GetImageFileName();
        // The name is derived from the picture's own: /maps/a.png gives /maps/a.TIF, next to the
        // source.
        const std::string path = fs::path(image).replace_extension(".TIF").string();
        // A picture that is itself a ".TIF" is never written over.
        std::error_code ec;
        // Comparing names is not enough: where letter case is ignored, a.tif and a.TIF are one
        // file, and equivalent finds that out. If the target does not exist yet, the call with an
        // error code returns false instead of throwing, and the writing goes ahead.
        if (path == image || fs::equivalent(path, image, ec)) {
            ShowError("The picture is already the file " + path);
            return;
        }
        raster->SaveTiff(path);
        ReportDone("Picture written: " + path);
    };
    LayerTree->EditNmeaLayer = [this](TQMV_NMEALayers* layer) { EditNmeaLayer(layer); };
    if (QAction* nmea = Action("miNMEATools"); nmea && nmea->menu()) {
        QMenu* menu = nmea->menu();
        // The menu is filled each time it is about to open, so it shows the layers as they are
        // then. The connection is made once, and only if the command already has a menu.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { LayerTree->BuildNMEAMenu(*menu); });
    }
}

// The map's selection entries and their menu.
void TQVX_MainForm::LinkMapSelections(TQVX_MapFreeForm& map) {
    // The selection menu of the map's selection entries.
    LayerTree->GetDynamicLayer = [this](const std::string& name) -> TQVX_ObjectListNew* {
        auto* group = dynamic_cast<TQMV_DinLayers*>(lists_->Manager().DinLayers.get());
        return group ? group->GetLayer(name, false) : nullptr;
    };
    // Copies in two ways. Project lists write their selected objects to the target by its id, in
    // the loop; GIS layers and field objects export theirs through a context that names the target
    // object itself.
    LayerTree->CopyAllSelections = [this](TQVX_ObjectListNew& target) {
        TQVX_ProcessManager& m = lists_->Manager();
        // Project objects are copied as rows: the target reads its objects again.
        bool rows = false;
        for (int kind = 0; kind < TQVX_ProcessManager::kListCount; ++kind)
            if (TQVX_ObjectList* list = lists_->List(kind); list && list->SelectedBounds().Valid) {
                list->CopySelectedToGISLayer(target.ID);
                rows = true;
            }
        if (rows) {
            // Done once after the loop and before ExportSelected. Clearing the target later would
            // throw away what the second step had just added to it.
            target.Clear();
            target.LoadObjects();
        }
        TSaveContext ctx;
        ctx.LayerID = target.ID;
        ctx.TargetLayer = &target;
        if (auto* group = dynamic_cast<TQMV_DinLayers*>(m.DinLayers.get())) group->ExportSelected(ctx);
        if (TQMV_YQV* field = FieldObjectsOf(m)) field->ExportSelected(ctx);
    };
    LayerTree->DeleteAllSelections = [this] {
        TQVX_ProcessManager& m = lists_->Manager();
        if (auto* group = dynamic_cast<TQMV_DinLayers*>(m.DinLayers.get())) group->DeleteSelected();
        if (TQMV_YQV* field = FieldObjectsOf(m)) field->DeleteSelected();
        map_->Map().DeleteGroup(5);
    };
    LayerTree->MoveSelection = [this](TQMV_ID& owner) {
        // The selection entry may belong to an owner that is not a dynamic layer; such an owner is
        // ignored.
        auto* layer = dynamic_cast<TQVX_ObjectListNew*>(&owner);
        if (!layer) return;
        std::vector<TQMV_ID*> objects;
        for (TQMV_ID* o : layer->Children)
            if (o->Selected) objects.push_back(o);
        // With nothing selected the move tool is not opened at all.
        if (objects.empty()) return;
        TMoveParamsForm* form = TMoveParamsForm::OpenMoveTool(map_->Map(), this, objects, nullptr);
        form->Recentre = [this] { CenterDisplayProjection(); };
        form->ShowError = [this](const std::string& e) { ShowError(e); };
        form->DisplayCoordSys = [this] { return DisplayCoordSys(); };
        form->UseDisplaySystem();
    };
    TQVX_MapParentForm::SelectionCommands() = [this](QMenu& menu, TQMV_ID* owner, bool atTop) {
        LayerTree->AddSelectionCommands(menu, owner, atTop);
    };
    connect(LayerTree, &QObject::destroyed, [] { TQVX_MapParentForm::SelectionCommands() = nullptr; });
}

// The GIS tree over the field objects.
void TQVX_MainForm::LinkGisTree(TQVX_MapFreeForm& map) {
    GisTree->Redraw = [this] { map_->Refresh(); };
    GisTree->ClearMapSelection = [this] { map_->Map().ClearAllSelections(); };
    GisTree->ZoomTo = [this](const TExtent3D& e) { map_->Map().ZoomWithMargin({true, false, e.MinX, e.MaxX, e.MinY, e.MaxY}); };
    GisTree->ShowMedia = [this](TQMV_ID* object) {
        // Only a showing media page follows the selection.
        if (auto* media = qobject_cast<TQVX_MediaForm*>(pageForms_[7]); media && media->isVisible()) media->ShowMedia(object);
    };
    GisTree->ViewTable = [this](TQMV_ID*) {
        // The tree's click selected the object on the map: the page lists its points.
        if (TQVX_YQVTableForm* page = ShowYQVTable()) page->SetFilterFromMap(4);
    };
    GisTree->ShowProperties = [this](TQMV_ID* object) { ShowFieldProperties(object); };
    // With no object and base mode set, the snap tree is opened for the base, and its result is
    // passed back to the GIS tree.
    GisTree->BaseSnapTo = [this] { return ShowFieldSnapTree(nullptr, true); };
    GisTree->ExportObject = [this](TQMV_ID* object, const std::string& format) { ExportFieldObject(object, format); };
    GisTree->RecognizeObject = [this](TQMV_ID* object, int mode) {
        if (TQMV_YQV* root = GisTree->Root()) RecognizeFields(*root, object, mode);
    };
    // Works on the model it is given, while the GIS tree's command takes the tree's root. The
    // exception is caught here, so the wait cursor is taken off after a failure as well as after
    // success.
    TQVX_MapParentForm::FieldRecognition() = [this](TQMV_YQV& model, int mode) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            RecognizeFields(model, nullptr, mode);
        } catch (const std::exception& e) {
            ShowError(ExceptionWide::GetMessage(e));
        }
        QApplication::restoreOverrideCursor();
    };
    connect(GisTree, &QObject::destroyed, [] { TQVX_MapParentForm::FieldRecognition() = nullptr; });
}

// The map commands of the menus and tool bars.
void TQVX_MainForm::LinkMapCommands(TQVX_MapFreeForm& map) {
    // Map commands of the menus and tool bars.
    Enable(Action("miDistance"), this, [this] { map_->SetTool(TQVX_MapFreeForm::kRuler); });
    // The ruler button can occur more than once under the same name, so every match found among
    // the form's children gets the handler, where Action would return a single command.
    for (QAction* a : findChildren<QAction*>("tbRuler")) Enable(a, this, [this] { map_->SetTool(TQVX_MapFreeForm::kRuler); });
    Enable(Action("tbAzimuth"), this, [this] { map_->SetTool(TQVX_MapFreeForm::kAzimuth); });
    // The menu entry and the tool button share one handler. The file chooser is a replaceable
    // function and may be unset, in which case the command does nothing.
    for (const char* name : {"miAddLayer", "tbAddLayer"})
        Enable(Action(name), this, [this] {
            if (!SelectOpenFileNames) return;
            const auto files = SelectOpenFileNames(
                "Add layer", "Map files (*.tab *.tif *.tiff *.kml *.kmz *.shp *.mif *.map *.xml *.sqlitedb);;All files (*)");
            if (!files.empty()) AddMapLayers(files);
        });
    QAction* legend = Action("tbLegend");
    legend->setCheckable(true);
    Enable(legend, this, [this, legend] {
        // By the time triggered arrives, a checkable action has already switched, so isChecked
        // gives the new state: unchecked means that the legend is to be closed.
        if (!legend->isChecked()) {
            if (TMapLegend* open = TMapLegend::Current()) open->close();
            return;
        }
        TMapLegend* shown = TMapLegend::ShowLegend(this, [this](int kind) -> const TXNV_LayerProps* {
            // Looked up each time the legend asks, so it follows the project that is open then.
            // Without a project, or for a kind that has no list, it returns null.
            TQVX_ObjectList* list = ProjectContext().ProjectOpen ? lists_->List(kind) : nullptr;
            return list ? list->Style.get() : nullptr;
        });
        // Closing the window by itself must release the button too. setChecked emits toggled and
        // not triggered, so this does not run the handler again.
        shown->Closed = [legend] { legend->setChecked(false); };
    });
    Enable(Action("miMapPosition"), this, [this] { map_->Map().SetMapPositionSize(); });
    // Every project object list back to its default look, stored, then drawn.
    Enable(Action("miDefaultLayersStyle"), this, [this] {
        if (!ProjectContext().ProjectOpen) return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            const std::string fontName = font().family().toStdString();
            for (int kind = 0; kind < 12; ++kind)
                if (TQVX_ObjectList* list = lists_->List(kind)) list->DefaultStyle(fontName);
        } catch (const std::exception& e) {
            // The cursor is restored before the message is shown, so the user does not face an
            // error box under a wait cursor. The return skips the second restore below, which
            // keeps the pushes and pops of the cursor paired.
            QApplication::restoreOverrideCursor();
            ShowError(ExceptionWide::GetMessage(e));
            return;
        }
        QApplication::restoreOverrideCursor();
        RefreshMap(true);
        if (LayerTree) LayerTree->RefreshTree();
        ReportDone("The project's layers have their default styles again (symbols, lines and site labels)");
    });
    map.SetProjectionOrigin = [this](double latitude, double longitude) {
        if (data_.Params) data_.Params->MapCoordSys.SetOrigin(latitude, longitude);
    };
    connect(Action("tbMultiLayer"), &QAction::toggled, this, [this] { map_->Map().BuildActiveLayerMenu(); });
}

// The map window's hooks: clipboard, readout systems, snap and the group commands.
void TQVX_MainForm::LinkMapHooks(TQVX_MapFreeForm& map) {
    map.CopyToClipboard = [](const std::string& text) { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); };
    // Builds the list anew while keeping old displays where it can. Suppose A and B are held, the
    // project now has B and C, and the map shows A: B is moved over, C is made, and A is kept at
    // the end. The returned list holds B and C, the readouts hold all three.
    map.CoordSystems = [this] {
        std::vector<std::pair<std::string, const TQVX_DisplayCoordSys*>> out;
        std::vector<MapCommandState::Readout>& readouts = mapState_->Readouts;
        std::vector<MapCommandState::Readout> kept;
        if (ProjectContext().ProjectOpen)
            for (const auto& system : lists_->Manager().FieldCoordSystems) {
                // A system met before keeps its readout (the map may hold it).
                auto same = std::find_if(readouts.begin(), readouts.end(), [&](const auto& r) { return r.System == system; });
                // The entry is moved and not copied, which leaves the old one with an empty
                // Display. The display object itself stays where it was in memory, so a pointer
                // the map holds to it remains good.
                if (same != readouts.end())
                    kept.push_back(std::move(*same));
                else
                    kept.push_back({system, std::make_unique<TQVX_ExportCoordSys>(*system)});
                // The pointer goes to the object behind the unique_ptr, so it survives when the
                // kept vector grows and moves its entries.
                out.emplace_back(system->DisplayName(), kept.back().Display.get());
            }
        // The one the map shows lives on until the map takes another.
        const TQVX_DisplayCoordSys* shown = map_ ? map_->Map().ReadoutCoordSys : nullptr;
        for (auto& r : readouts)
            if (r.Display && r.Display.get() == shown) kept.push_back(std::move(r));
        readouts = std::move(kept);
        return out;
    };
    // The readout opens on the system "Set as project system" stored in the project.
    map.ProjectSystemIndex = [this] {
        if (!ProjectContext().ProjectOpen || !properties_) return -1;
        // The stored id is turned into a position in the manager's list, the same list that
        // CoordSystems walks in order, so the index fits the entries the map received.
        return lists_->Manager().FieldCoordSysIndex(properties_->ReadoutCoordSysID);
    };
    // The export choosers start on that system too, else on the one the map reads out.
    Services().ProjectSystem = [this]() -> TQVX_YQVCoordSys* {
        if (!ProjectContext().ProjectOpen || !properties_) return nullptr;
        const auto& systems = lists_->Manager().FieldCoordSystems;
        const int i = lists_->Manager().FieldCoordSysIndex(properties_->ReadoutCoordSysID);
        // The index is tested at both ends before use. The sign has to be tested first, since a
        // negative number cast to size_t becomes very large.
        if (i >= 0 && static_cast<size_t>(i) < systems.size()) return systems[static_cast<size_t>(i)].get();
        return DisplayCoordSys();
    };
    // The service outlives the form while its lambda holds the form's address, so it is removed
    // when the form is destroyed.
    connect(this, &QObject::destroyed, [] { Services().ProjectSystem = nullptr; });
    if (data_.Params) map.SnapRange = data_.Params->SnapRange;
    // The group commands that the processing manager carries out.
    map.GroupHooks.DeleteReferencePoints = [this](const std::vector<TQVX_Feature*>& group) {
        TQVX_ProcessManager& m = lists_->Manager();
        // The group can mix feature types; those that are not reference points are passed over.
        // The other group hooks filter by their own type in the same way.
        for (TQVX_Feature* f : group)
            if (auto* point = dynamic_cast<TQVX_Fiducial*>(f)) m.DeleteReferencePoint(point);
        // Positions are resolved and layers invalidated once, after the whole group is gone, so
        // sites do not settle on a point that is the next to be deleted.
        m.ResolveSitePositions();
        m.InvalidateLayers(97, true);
    };
    map.GroupHooks.DeleteSolutions = [this](const std::vector<TQVX_Feature*>& group) {
        TQVX_ProcessManager& m = lists_->Manager();
        for (TQVX_Feature* f : group)
            if (auto* solution = dynamic_cast<TQVX_Solution*>(f)) m.DeleteSolution(solution);
        // The vector tree lists solutions, so it is refreshed after the deletions to drop the
        // nodes of the deleted ones. The same holds for the vectors' solutions below.
        if (VectorTree) VectorTree->RefreshTree();
    };
    map.GroupHooks.DeleteVectorSolutions = [this](const std::vector<TQVX_Feature*>& group) {
        TQVX_ProcessManager& m = lists_->Manager();
        for (TQVX_Feature* f : group)
            if (auto* vector = dynamic_cast<TQVX_Vector*>(f)) m.DeleteVectorSolutions(vector);
        if (VectorTree) VectorTree->RefreshTree();
    };
    map.GroupHooks.InvertVectors = [this](const std::vector<TQVX_Feature*>& group, bool deleteSolutions) {
        // The vectors are gathered first and handed over in one call, so the manager treats the
        // group as a whole. FreeSites and SetAdjustment do the same.
        std::vector<TQVX_Vector*> vectors;
        for (TQVX_Feature* f : group)
            if (auto* v = dynamic_cast<TQVX_Vector*>(f)) vectors.push_back(v);
        lists_->Manager().InvertVectors(vectors, deleteSolutions);
    };
    map.GroupHooks.FreeSites = [this](const std::vector<TQVX_Feature*>& group) {
        std::vector<TQVX_Site*> sites;
        for (TQVX_Feature* f : group)
            if (auto* s = dynamic_cast<TQVX_Site*>(f)) sites.push_back(s);
        lists_->Manager().FreeSites(sites);
    };
    map.GroupHooks.SetAdjustment = [this](const std::vector<TQVX_Feature*>& group, bool enabled) {
        std::vector<TQVX_Solution*> solutions;
        for (TQVX_Feature* f : group)
            if (auto* s = dynamic_cast<TQVX_Solution*>(f)) solutions.push_back(s);
        lists_->Manager().SetAdjustmentFlags(solutions, enabled);
    };
    // The measuring tools snap to the nearest dynamic or field point while Snap is on.
    map.FindSnapPoint = [this](double tolerance, double latitude, double longitude, TSnapResult& snap) {
        // The result is cleared before the early return, so a caller that reuses its record does
        // not find an old hit there when Snap is off or no project is open.
        snap = TSnapResult{};
        if (!ProjectContext().ProjectOpen || !data_.Params || !data_.Params->Snap) return false;
        // Starts above any real distance, so the first candidate can win. The same variable goes
        // into both searches, which makes field objects compete with the nearest layer point
        // already found.
        double best = 1e308;
        if (auto* group = dynamic_cast<TQMV_DinLayers*>(lists_->Manager().DinLayers.get()))
            group->FindNearest(snap, best, longitude, latitude, tolerance);
        if (TQMV_YQV* field = FieldObjectsOf(lists_->Manager())) field->FindNearest(snap, best, longitude, latitude, tolerance);
        return snap.Found;
    };
}

// Edits the given layer or, when it is null, makes a new one from the dialog. Nothing is written
// to a layer before the dialog is accepted with a mount point, so cancelling leaves an existing
// layer unchanged and creates no new one.
void TQVX_MainForm::EditNmeaLayer(TQMV_NMEALayers* layer) {
    auto* group = ProjectContext().ProjectOpen ? dynamic_cast<TQMV_DinLayers*>(lists_->Manager().DinLayers.get()) : nullptr;
    if (!group) return;
    TQVXNMEADlg& dlg = NMEADlg();
    dlg.LayoutForLayer();
    // The dialog is filled from an existing layer only. Each value set here has its counterpart
    // after the dialog, so a new setting has to be added in both places.
    if (layer) {
        dlg.SelectMountPoint(layer->ReceiverName);
        dlg.SelectSolutionType(layer->SolutionType);
        dlg.SnapKind = static_cast<uint8_t>(layer->ReferenceKind);
        dlg.SnapId = layer->ReferenceID;
        dlg.ShowSnapObject();
        dlg.rseAlarmN->setValue(layer->AlarmN);
        dlg.rseAlarmE->setValue(layer->AlarmE);
        dlg.rseAlarmU->setValue(layer->AlarmU);
        dlg.edFileName->setText(QString::fromStdString(layer->FileNames));
        dlg.cbSaveLog->setChecked(layer->SaveLog);
        dlg.SetMaxTimeSpan(layer->MaxTime);
        // The layer keeps its period in units of 0.1 ms.
        dlg.spePeriodTime->setValue(static_cast<double>(layer->PeriodTime) / 10000.0);
    }
    if (dlg.exec() != QDialog::Accepted) return;
    const std::string mount = dlg.MountPoint();
    if (mount.empty()) return;
    // A new layer is named after its mount point, with NextFreeName avoiding names already in use.
    // The name is asked for as late as this, when it is certain that a layer is wanted.
    TQMV_NMEALayers* target = layer ? layer : group->GetNMEALayer(LayerTree->NextFreeName(mount), mount, false);
    if (!target) return;
    target->ReceiverName = mount;
    target->SolutionType = dlg.SolutionType();
    target->ReferenceKind = dlg.SnapKind;
    target->ReferenceID = dlg.SnapId;
    target->AlarmN = dlg.rseAlarmN->value();
    target->AlarmE = dlg.rseAlarmE->value();
    target->AlarmU = dlg.rseAlarmU->value();
    target->FileNames = dlg.edFileName->text().toStdString();
    target->SaveLog = dlg.cbSaveLog->isChecked();
    target->MaxTime = dlg.GetMaxTimeSpan();
    // Rounded to the nearest whole unit, because a decimal such as 2.3 has no exact binary form
    // and plain truncation could lose one unit.
    target->PeriodTime = std::llround(dlg.spePeriodTime->value() * 10000.0);
    target->SaveProps();
    // An existing layer that is receiving is stopped and then started again, so the new run begins
    // with the new settings. The properties are saved before that.
    if (layer && layer->Receiving) layer->Stop();
    target->StartReceiving();
}

void TQVX_MainForm::ExportDynamicLayer(TQVX_ObjectListNew& layer, const std::string& format) {
    auto* group = dynamic_cast<TQMV_DinLayers*>(lists_->Manager().DinLayers.get());
    // This format is handled ahead of the others because it asks for no file name: the export form
    // supplies the file, and the filter table below has no entry for it.
    if (group && format == "device") {
        // The exchange document of the layer in the project list's work folder; the user picks the jobs.
        TQVX_YQVZavaForm* form = OpenPresetExport(EYQVPreset::Layers, this);
        TQMV_IDList list;
        list.Add(&layer);
        // The exchange file must be written before the export is started, as the form works from
        // that file.
        group->ExportSelectionYQV(form->ExchangeFile, &list);
        StartYQVZava(*form);
        return;
    }
    if (!group || !SelectSaveFileName) return;
    struct Filter {
        const char* format;
        const char* filter;
        const char* ext;
    };
    static const Filter filters[] = {{"yqv", "YQV files (*.yqv)", ".yqv"},     {"shp", "Shp files (*.shp)", ".shp"},
                                     {"tab", "Tab files (*.tab)", ".tab"},     {"mif", "Mif files (*.mif)", ".mif"},
                                     {"dxf", "DXF files (*.dxf)", ".dxf"},     {"kml", "KML files (*.kml)", ".kml"},
                                     {"pnezd", "PNEZD files (*.txt)", ".txt"}, {"txt", "Txt files (*.txt)", ".txt"}};
    const Filter* f = nullptr;
    for (const Filter& k : filters)
        if (format == k.format) f = &k;
    // A format that is not in the table ends the method before a dialog appears. Past this point
    // the format is one of the eight listed.
    if (!f) return;
    const std::string file = SelectSaveFileName(f->filter, f->ext, layer.Name);
    if (file.empty()) return;
    // Shape and MapInfo exports consist of several files with one stem, so they get the path
    // without its extension: /out/roads.shp becomes /out/roads. The other writers get the full
    // name.
    const std::string base = fs::path(file).replace_extension().string();
    TQMV_IDList list;
    // The group's export methods can cover many layers; a list with this one layer limits them to
    // it.
    list.Add(&layer);
    if (format == "shp" || format == "dxf") {
        bool inverse = false, toggle = false;
        TQVX_YQVCoordSys* system =
            ChooseExportCoordSysOptions(inverse, toggle, GetStr(759), "Inverse", "Toggle XY", nullptr, this);
        if (!system) return;
        // A local wrapper over the chosen system. It is passed by address and so has to live until
        // the export call has returned, as it does in each branch.
        const TQVX_ExportCoordSys display(*system);
        if (format == "shp")
            group->ExportSelectionShape(inverse, toggle, &display, &list, base);
        else
            group->ExportSelectionDXF(inverse, toggle, &list, &display, file, properties_->PrintScale);
    } else if (format == "tab" || format == "mif") {
        bool withSystem = false;
        TQVX_YQVCoordSys* system =
            ChooseExportCoordSysOption(withSystem, GetStr(759), "Add Coordinate System Info", nullptr, this);
        if (!system) return;
        const TQVX_ExportCoordSys display(*system);
        group->ExportSelectionMapInfo(base, format, withSystem, &display, &list);
    } else if (format == "kml") {
        group->ExportSelectionKML(file, &list);
    } else if (format == "yqv") {
        group->ExportSelectionYQV(file, &list);
    } else {
        // The text formats, pnezd and txt, arrive here, since the other formats of the table have
        // been dealt with above.
        TQVX_YQVCoordSys* system = ChooseExportCoordSys(GetStr(759), nullptr, this);
        if (!system) return;
        const TQVX_ExportCoordSys display(*system);
        group->ExportSelectionText(file, &list, &display, nullptr);
    }
    // Reached after an export call; the branches that ask for a coordinate system return earlier
    // when none is chosen, so a cancelled export is not reported as done.
    ReportDone("Layer exported: " + file);
}

bool TQVX_MainForm::ExportLayersToFolder(const std::string& folder, const std::string& format) {
    if (!ProjectContext().ProjectOpen) return false;
    // The meaning of the two options depends on the format: for shp the first is Toggle XY and the
    // second Inverse, for other formats the first is the coordinate system info and the second
    // stays false.
    bool option1 = false, option2 = false;
    TQVX_YQVCoordSys* system =
        format == "shp" ? ChooseExportCoordSysOptions(option1, option2, GetStr(759), "Toggle XY", "Inverse", nullptr, this)
                        : ChooseExportCoordSysOption(option1, GetStr(759), "Add Coordinate System Info", nullptr, this);
    if (!system) return false;
    const TQVX_ExportCoordSys display(*system);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct RestoreCursor {
        // Restores the cursor on leaving the function by whatever way, an exception from one of
        // the exports included.
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    // The project's objects, the layers and the field objects all in the chosen system.
    qvx::ExportMapToFolder(*lists_, folder, format, properties_->ProjectName, &display, format == "shp" && option1,
                           format == "shp" && option2);
    ExportGisLayersToFolder(dynamic_cast<TQMV_DinLayers*>(lists_->Manager().DinLayers.get()), FieldObjectsOf(lists_->Manager()),
                            folder, format, &display, option1, option2, properties_->ProjectName);
    return true;
}

// Exports one field object, with the tree's root as the model it is written from. The steps
// resemble ExportDynamicLayer, but the calls are the field exporters', and some take their flags
// in another order.
void TQVX_MainForm::ExportFieldObject(TQMV_ID* object, const std::string& format) {
    TQMV_YQV* root = GisTree ? GisTree->Root() : nullptr;
    if (!root || !object || !SelectSaveFileName) return;
    struct Filter {
        const char* format;
        const char* filter;
        const char* ext;
    };
    static const Filter filters[] = {{"shp", "Shp files (*.shp)", ".shp"}, {"tab", "Tab files (*.tab)", ".tab"},
                                     {"mif", "Mif files (*.mif)", ".mif"}, {"dxf", "DXF files (*.dxf)", ".dxf"},
                                     {"kml", "KML files (*.kml)", ".kml"}, {"pnezd", "PNEZD files (*.txt)", ".txt"},
                                     {"txt", "Txt files (*.txt)", ".txt"}, {"yqv", "YQV files (*.yqv)", ".yqv"}};
    const Filter* f = nullptr;
    for (const Filter& k : filters)
        if (format == k.format) f = &k;
    // An unknown format stops here without a dialog, which the last branch of the chain below
    // relies on.
    if (!f) return;
    const std::string file = SelectSaveFileName(f->filter, f->ext, "");
    if (file.empty()) return;
    const std::string base = fs::path(file).replace_extension().string();
    TQMV_IDList source;
    source.Add(object);
    const TFieldExportPlace place{properties_->ProjectName};
    if (format == "shp") {
        bool inverse = false, toggle = false;
        TQVX_YQVCoordSys* system =
            ChooseExportCoordSysOptions(inverse, toggle, GetStr(759), "Inverse", "Toggle XY", nullptr, this);
        if (!system) return;
        const TQVX_ExportCoordSys display(*system);
        // Toggle comes before inverse here, the reverse of the chooser above and of
        // ExportSelectionShape. Both are bool, so a mix-up would compile without complaint.
        ExportFieldShapes(*root, toggle, inverse, &display, &source, base, place);
    } else if (format == "tab" || format == "mif") {
        bool withSystem = false;
        TQVX_YQVCoordSys* system =
            ChooseExportCoordSysOption(withSystem, GetStr(759), "Add Coordinate System Info", nullptr, this);
        if (!system) return;
        const TQVX_ExportCoordSys display(*system);
        ExportFieldMapInfo(*root, base, format, withSystem, &display, &source, place);
    } else if (format == "dxf") {
        bool inverse = false, toggle = false;
        TQVX_YQVCoordSys* system =
            ChooseExportCoordSysOptions(inverse, toggle, GetStr(759), "Inverse", "Toggle XY", nullptr, this);
        if (!system) return;
        const TQVX_ExportCoordSys display(*system);
        RDXFParams p;
        // The stored parameters are loaded first and the choices of this export laid over them; in
        // the other order the loading could overwrite what the user has just picked.
        LoadDXFParams(p);
        p.Inverse = inverse, p.ToggleXY = toggle, p.CoordSys = &display;
        ExportFieldDXF(*root, p, file, &source, {}, place, 0);
    } else if (format == "kml") {
        ExportFieldKML(*root, file, &source, place);
    } else if (format == "pnezd") {
        TQVX_YQVCoordSys* system = ChooseExportCoordSys(GetStr(759), nullptr, this);
        if (!system) return;
        const TQVX_ExportCoordSys display(*system);
        RTXTFile text(file);
        text.Coords = {&display, false, false};
        ExportFieldText(*root, text, &source);
        // Closed before the success message below, so the text is finished when the user is told
        // about it.
        text.Close();
    } else if (format == "txt") {
        // The points written by a coordinate template in a system of the template window's own.
        std::shared_ptr<TQVX_YQVCoordSys> system = ChooseCoordSysCopy(this);
        if (!system) return;
        const std::unique_ptr<TQVX_CoordTemplate> tmpl = ChooseCoordTemplate(3, system, {}, nullptr, this);
        if (!tmpl || !system) return;
        const TQVX_ExportCoordSys display(*system);
        // The writer gets a plain pointer to the template. The template is declared earlier and so
        // destroyed later, which keeps it alive for as long as the writer is.
        RTXTFile text(file, tmpl.get());
        text.Coords = {&display, false, false};
        ExportFieldText(*root, text, &source);
        text.Close();
    } else if (!root->ExportYQVFile(file, &source)) {
        ShowError("The YQV file could not be written: " + file);
        return;
    }
    ReportDone("Field objects exported: " + file);
}

// Creates the media page, docks it and ties its end to the form's bookkeeping. Slot 7 must be set
// before GIS tree selections can reach the page, as ShowMedia looks there.
void TQVX_MainForm::ShowMediaPage() {
    auto* media = new TQVX_MediaForm(CreateQtMediaPlayer(), pcForms);
    // As a plain widget it sits inside the page area and does not open as a window of its own.
    // Closing it deletes it, which is what sets off the destroyed handler below.
    media->setWindowFlags(Qt::Widget);
    media->setAttribute(Qt::WA_DeleteOnClose);
    media->SetPageHeight = [this](int height) {
        const int total = Splitter2->height();
        // The rest of the splitter goes to the upper part: with a total of 600 and a height of 200
        // the sizes are 400 and 200. A height of zero, below zero, or of the total and more is
        // ignored, so neither part is squeezed out.
        if (height > 0 && height < total) Splitter2->setSizes({total - height, height});
    };
    media->PageWidth = [this] { return pcForms->width(); };
    pageForms_[7] = media;
    DockPageForm(media, "Media");
    pcForms->setCurrentWidget(media);
    connect(media, &QObject::destroyed, this, [this] {
        // The slot is cleared first, so what follows does not meet a pointer to the dying page.
        // The menu item is unchecked, and the page area is hidden when no page is left.
        pageForms_[7] = nullptr;
        if (QAction* item = pageItems_[7]) item->setChecked(false);
        if (pcForms->count() == 0) pcForms->hide();
        LayoutPanels();
    });
    LayoutPanels();
    // An object may have been selected before the page existed, and that selection is not
    // announced again, so the page is given the current one now.
    if (GisTree && GisTree->ATreeView->currentItem())
        media->ShowMedia(TQVX_GisTreeForm::ObjectOf(GisTree->ATreeView->currentItem()));
}

void TQVX_MainForm::RefreshMapTrees() {
    // May be called before BuildMapTrees has made the trees; there is nothing to refresh then.
    if (!LayerTree || !GisTree) return;
    LayerTree->RefreshTree();
    // Without an open project the root becomes null, which detaches the GIS tree from the model of
    // a closed project.
    TQMV_YQV* field = ProjectContext().ProjectOpen ? FieldObjectsOf(lists_->Manager()) : nullptr;
    // The model made its nodes as it loaded.
    if (field != GisTree->Root()) GisTree->SetRoot(field);
}

}  // namespace qvx

namespace qvx {

bool TQVX_MainForm::ShowFieldSnapTree(TQMV_ID* object, bool baseMode) {
    TXNV_Database* project = lists_->Manager().ProjectDatabase();
    if (!project) return false;
    TQVX_YQVTreeForm tree(*project, GisTree ? GisTree->Root() : nullptr, MapDisplayCoordSys(), this);
    tree.CreateForObject(object, baseMode);
    const int result = tree.exec();
    // Abort counts as a result like OK: both refresh the map, tell the other forms and return
    // true. Any other way of leaving the tree returns false without a refresh.
    if (result != mrOk && result != mrAbort) return false;
    map_->Refresh();
    PostToAllForms(kMsgFieldObjectsRebuilt, 0, 0);
    return true;
}

void TQVX_MainForm::ShowFieldProperties(TQMV_ID* object) {
    TXNV_Database* project = lists_->Manager().ProjectDatabase();
    if (!project || !object) return;
    RYQVPropLinks links;
    links.Project = project;
    links.Param = data_.ParamDatabase.get();
    // The model and the parameter database may both be null here; the project database was checked
    // above and is the one link that is certain.
    links.Model = GisTree ? GisTree->Root() : nullptr;
    links.MapSystem = MapDisplayCoordSys();
    links.SnapTo = [this](TQMV_ID* o, bool baseMode) { ShowFieldSnapTree(o, baseMode); };
    links.Redraw = [this] { map_->Refresh(); };
    // When the manager has no project properties, the links keep the time mode they were created
    // with.
    if (const TQVX_ProjectProperties* p = lists_->Manager().Properties()) links.TimeMode = p->TimeMode;
    TYQVProp window(std::move(links), this);
    try {
        // The object is set before the window is run, so an object that cannot be shown ends in a
        // message and no empty window appears.
        window.SetObject(object);
    } catch (const std::exception& e) {
        ShowError(ExceptionWide::GetMessage(e));
        return;
    }
    window.exec();
}

// Offers the alignments that have selected elements, taken from the LandXML layers that are
// visible. Each entry carries the alignment's tag and one part for each selected element, which
// opens that element's properties.
void TQVX_MainForm::AddLandXMLMenuItems(QMenu& menu) {
    size_t entries = 0;
    for (TQVX_MapLayer* l : map_->Map().GetLayerList().Items()) {
        auto* land = dynamic_cast<TLandXmlMapLayer*>(l);
        if (!land || !land->Visible()) continue;
        const auto& alignments = land->Land().Alignments;
        // The limit of 52 counts entries over all layers together, and alignments without a
        // selected element do not use it up. With 60 matching alignments the first 52 are listed.
        for (size_t i = 0; i < alignments.size() && entries < 52; ++i) {
            std::vector<std::pair<std::string, std::function<void()>>> parts;
            for (TQMV_ID* element : alignments[i].Elements) {
                if (!element->Selected) continue;
                std::string name;
                element->GetName(name);
                // An element without a name of its own is listed under its alignment's name, so no
                // menu line is blank.
                if (name.empty()) name = alignments[i].Name;
                // The command holds the element's address and, unlike the alignment tag, does not
                // look it up again. It must be used while the layer is still on the map.
                parts.emplace_back(name, [this, element] { ShowFieldProperties(element); });
            }
            if (parts.empty()) continue;
            // The tag is made from the layer and the index i within that layer's list, not from
            // the running count of entries, because AlignmentOfTag uses it as an index there.
            LayerTree->AddAlignmentMenuItem(menu, alignments[i].Name, AlignmentTag(land, i), parts);
            ++entries;
        }
    }
}

void TQVX_MainForm::ShowLandHeightProfile(const TLandAlignment& alignment) {
    // The form is the parent, but the Window flag makes the profile a separate top-level window.
    // It is not modal and deletes itself on closing, so no pointer to it is kept.
    auto* window = new TQVX_LandHeightProFileForm(this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowFlag(Qt::Window);
    window->setWindowTitle("HeightProfile");
    window->show();
    std::vector<RProfileVertex> vertices;
    // The profile points are copied in their stored order as station, elevation and curve length.
    // An alignment without a profile gives an empty list.
    for (const TLandProfilePoint& p : alignment.Profile) vertices.push_back({p.Station, p.Elevation, p.CurveLength});
    window->ShowProfile(&vertices);
}

}  // namespace qvx
