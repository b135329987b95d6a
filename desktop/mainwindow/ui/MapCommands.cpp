// The main window's map commands and map trees: the layer tree docked on
// the Map page, the GIS tree on the Survey page, the ruler, azimuth,
// legend, "Add layer" (background files by extension) and the status
// bar's readout systems.
#include "YQVZavaForm.h"
#include "MainForm.h"

#include "core/DataModule.h"
#include "GisTree.h"
#include "YQVTableForm.h"
#include "LayerTree.h"
#include "FiducialMapLayer.h"
#include "MapFreeForm.h"
#include "MapLegend.h"
#include "MediaForm.h"
#include "MoveParamsForm.h"
#include "MapPanel.h"
#include "ProjectLists.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "coordsys/ExportCoordSys.h"
#include "coordsys/YQVCoordSys.h"
#include "gisformats/GoogleLayer.h"
#include "gisformats/ShapeFile.h"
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
#include "VectorTreeForm.h"

#include <QAction>

#include <filesystem>
#include <QClipboard>
#include <QGuiApplication>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qvx {

namespace fs = std::filesystem;

struct TQVX_MainForm::MapCommandState {
    // The readout systems of the status bar over the project's systems.
    std::vector<std::unique_ptr<TQVX_ExportCoordSys>> Readouts;
};

namespace {

// A command built without a handler gets one now.
void Enable(QAction* a, QObject* owner, std::function<void()> handler) {
    if (!a) return;
    a->setProperty("unavailable", false);
    // Commands that need a project follow EnableProjectCommands from here on.
    a->setEnabled(true);
    QObject::connect(a, &QAction::triggered, owner, [handler] { handler(); });
}

}  // namespace

std::vector<std::unique_ptr<TQVX_MapLayer>> TQVX_MainForm::OpenMapFiles(const std::vector<std::string>& files) {
    TFileReaders readers;
    readers.Raster = [](const std::string& path, ERasterKind kind) -> std::unique_ptr<TQVX_MapLayer> {
        if (kind == ERasterKind::TileDatabase) {
            try {
                return std::make_unique<TQVX_TileDatabaseLayer>(path);
            } catch (const ETileDatabaseError&) {
                return nullptr;
            }
        }
        auto layer = std::make_unique<TQVX_TabFileManager>();
        bool ok = false;
        switch (kind) {
        case ERasterKind::Tab: ok = layer->LoadTab(path); break;
        case ERasterKind::GeoTiff: ok = layer->LoadGeoTiff(path); break;
        case ERasterKind::OziMap: ok = layer->LoadOziMap(path); break;
        case ERasterKind::TileDatabase: break;
        }
        return ok ? std::move(layer) : nullptr;
    };
    readers.Shape = [](const std::string& path) -> std::unique_ptr<TQVX_MapLayer> {
        auto layer = std::make_unique<TQVX_ShapeFile>();
        // Files without a chosen system are read as WGS 84 latitude and longitude.
        const TShapeConverter geographic = [](double a, double b, double c, double& lat, double& lon, double& h) {
            lat = a, lon = b, h = c;
        };
        return layer->Open(path, geographic, false, false) ? std::move(layer) : nullptr;
    };
    std::string names;
    for (const std::string& f : files) names += f + "\n";
    bool any = false;
    std::vector<std::unique_ptr<TQVX_MapLayer>> out;
    for (TOpenedLayer& o : OpenFiles(names, readers, &any)) {
        if (o.MakeVisible && o.Layer->Style()) o.Layer->Style()->Visible = true;
        out.push_back(std::move(o.Layer));
    }
    if (any && ProjectContext().ProjectOpen) lists_->Manager().LoadCoordSystems();
    return out;
}

void TQVX_MainForm::AddMapLayers(const std::vector<std::string>& files) {
    TQVX_MapFreeForm& map = map_->Map();
    for (auto& layer : OpenMapFiles(files)) {
        const bool visible = layer->Visible();
        map.AddLayer(std::move(layer), -1, visible);
    }
    if (LayerTree) LayerTree->RefreshTree();
    map.Redraw();
}

void TQVX_MainForm::RecognizeFields(TQMV_YQV& model, TQMV_ID* source, int mode) {
    RRecognitionSettings settings = ReadRecognitionSettings();
    settings.DebugFolder = (fs::path(properties_->ProjectFolder) / "debug").string();
    RecognizeFieldPoints(mode, source, model, settings, [] { return CreateStandInSpeechAnalyzer(); });
}

void TQVX_MainForm::BuildMapTrees() {
    mapState_ = std::make_shared<MapCommandState>();
    TQVX_MapFreeForm& map = map_->Map();
    LayerTree = new TQVX_LayerTreeForm(map, this);
    GisTree = new TQVX_GisTreeForm(this);
    FieldObjectsTree() = GisTree;
    connect(GisTree, &QObject::destroyed, [] { FieldObjectsTree() = nullptr; });
    for (const auto& [page, tree] : {std::pair<const char*, QWidget*>{"tsMap", LayerTree}, {"tsGis", GisTree}})
        pcProject->findChild<QWidget*>(page)->layout()->addWidget(tree);
    map.RefreshTree = [this] { LayerTree->RefreshTree(); };
    LayerTree->ShowError = [this](const std::string& e) { ShowError(e); };
    GisTree->ShowError = LayerTree->ShowError;
    LayerTree->IsEventLayerName = [this](const std::string& name) {
        return ProjectContext().ProjectOpen && lists_->Manager().HasEventLayer(name);
    };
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
        if (kind == 4 && data_.ParamDatabase) return std::make_unique<TQVX_PolyLayers>(*data_.ParamDatabase, key);
        if (kind == TQVX_FiducialProgramLayer::kMapLayerKind) {
            TQVX_ProcessManager& manager = lists_->Manager();
            auto layer = std::make_unique<TQVX_FiducialMapLayer>(std::make_unique<TQVX_FiducialProgramLayer>(manager.ParamDatabase()), &manager);
            layer->ZoomTo = [this](const TExtent3D& e) { map_->Map().ZoomWithMargin({true, true, e.MinX, e.MaxX, e.MinY, e.MaxY}); };
            layer->ObjectCommands = TQVX_MapParentForm::TreeCommands();
            layer->Redraw = [this] { map_->Refresh(); };
            return layer;
        }
        return nullptr;
    };
    LayerTree->BoundaryKinds = [this] {
        std::vector<std::pair<int, std::string>> kinds;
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
        if (shown) ShowFanLayer(&layer);
        else pcProject->setCurrentWidget(pcProject->findChild<QWidget*>("tsMap"));
    };
    LayerTree->CreateFansLayer = [this](const std::string& name) -> TQMV_DrawLayers* {
        TQMV_DinLayers* group = FansTree && FansTree->DinLayers ? FansTree->DinLayers() : nullptr;
        return group ? group->GetDrawLayer(name, false) : nullptr;
    };
    // The reference-point library's items in the map's selection menus.
    TQVX_MapParentForm::LayerMenus() = [this](QMenu& menu, bool grouped) {
        for (TQVX_MapLayer* l : map_->Map().GetLayerList().Items())
            if (auto* points = dynamic_cast<TQVX_FiducialMapLayer*>(l)) grouped ? points->AddLayerMenu(menu) : points->AddPointMenus(menu);
    };
    connect(LayerTree, &QObject::destroyed, [] { TQVX_MapParentForm::LayerMenus() = nullptr; });
    LayerTree->FetchWebMap = [this](TQVX_MapLayer& layer, int mapType) {
        auto* web = dynamic_cast<TQVX_GoogleLayer*>(&layer);
        if (!web) return;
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
        if (!ChooseYQVBackground(this, choice)) return;
        try {
            TYQVBackground exporter(choice.FileName, choice.FromFirstLevel, choice.Append);
            TQVX_ProcessManager& manager = lists_->Manager();
            exporter.Hooks.ShowProgress = [&manager](const std::string& caption) { manager.ShowProgress(caption); };
            exporter.Hooks.ShowLine = [&manager](const std::string& line) { manager.ShowProgressItems(line); };
            exporter.Hooks.StepProgress = [&manager](double fraction) { manager.StepProgress(fraction); };
            exporter.Hooks.HideProgress = [&manager] { manager.HideProgress(); };
            exporter.Hooks.AskWarning = [](const std::string& text) {
                return MessageBoxFmt("%s", {text}, MsgDlgType::Warning, {MsgDlgBtn::Yes, MsgDlgBtn::No}) == mrYes;
            };
            exporter.Hooks.Alert = [this](const std::string& text) { ShowError(text); };
            for (TQVX_MapLayer* layer : rasters)
                if (auto* raster = dynamic_cast<TQVX_TabFileManager*>(layer)) exporter.ExportRasterLayers(*raster);
        } catch (const std::exception& e) {
            ShowError(e.what());
        }
    };
    LayerTree->ExportDynamicLayer = [this](TQVX_ObjectListNew& layer, const std::string& format) { ExportDynamicLayer(layer, format); };
    LayerTree->MoveLayerCommand = [this](TQVX_ObjectListNew& layer) {
        std::vector<TQMV_ID*> objects;
        for (const auto& o : layer.Objects) objects.push_back(o.get());
        TMoveParamsForm* form = TMoveParamsForm::OpenMoveTool(map_->Map(), this, objects, &layer);
        form->LayerNameExists = [this](const std::string& name) { return LayerTree->LayerNameExists(name); };
        form->LayersRenamed = [this] {
            map_->Map().BuildActiveLayerMenu();
            LayerTree->RefreshTree();
        };
        form->Recentre = [this] { CenterDisplayProjection(); };
        form->ShowError = [this](const std::string& e) { ShowError(e); };
    };
    LayerTree->EditDynamicStyle = [](TQVX_ObjectListNew& layer) { layer.EditSelectedStyle(nullptr); };
    GisTree->Redraw = [this] { map_->Refresh(); };
    GisTree->ClearMapSelection = [this] { map_->Map().ClearAllSelections(); };
    GisTree->ZoomTo = [this](const TExtent3D& e) {
        map_->Map().ZoomWithMargin({true, false, e.MinX, e.MaxX, e.MinY, e.MaxY});
    };
    GisTree->ShowMedia = [this](TQMV_ID* object) {
        // Only a showing media page follows the selection.
        if (auto* media = qobject_cast<TQVX_MediaForm*>(pageForms_[7]); media && media->isVisible()) media->ShowMedia(object);
    };
    GisTree->ViewTable = [this](TQMV_ID*) {
        // The tree's click selected the object on the map: the page lists its points.
        if (TQVX_YQVTableForm* page = ShowYQVTable()) page->SetFilterFromMap(4);
    };
    GisTree->ExportObject = [this](TQMV_ID* object, const std::string& format) { ExportFieldObject(object, format); };
    GisTree->RecognizeObject = [this](TQMV_ID* object, int mode) {
        if (TQMV_YQV* root = GisTree->Root()) RecognizeFields(*root, object, mode);
    };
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

    // Map commands of the menus and tool bars.
    Enable(Action("miDistance"), this, [this] { map_->SetTool(TQVX_MapFreeForm::kRuler); });
    for (QAction* a : findChildren<QAction*>("tbRuler")) Enable(a, this, [this] { map_->SetTool(TQVX_MapFreeForm::kRuler); });
    Enable(Action("tbAzimuth"), this, [this] { map_->SetTool(TQVX_MapFreeForm::kAzimuth); });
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
        if (!legend->isChecked()) {
            if (TMapLegend* open = TMapLegend::Current()) open->close();
            return;
        }
        TMapLegend* shown = TMapLegend::ShowLegend(this, [this](int kind) -> const TXNV_LayerProps* {
            TQVX_ObjectList* list = ProjectContext().ProjectOpen ? lists_->List(kind) : nullptr;
            return list ? list->Style.get() : nullptr;
        });
        shown->Closed = [legend] { legend->setChecked(false); };
    });
    Enable(Action("miMapPosition"), this, [this] { map_->Map().SetMapPositionSize(); });
    map.SetProjectionOrigin = [this](double latitude, double longitude) {
        if (data_.Params) data_.Params->MapCoordSys.SetOrigin(latitude, longitude);
    };
    connect(Action("tbMultiLayer"), &QAction::toggled, this, [this] { map_->Map().BuildActiveLayerMenu(); });

    map.CopyToClipboard = [](const std::string& text) { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); };
    map.CoordSystems = [this] {
        std::vector<std::pair<std::string, const TQVX_DisplayCoordSys*>> out;
        mapState_->Readouts.clear();
        if (!ProjectContext().ProjectOpen) return out;
        for (const auto& system : lists_->Manager().FieldCoordSystems) {
            mapState_->Readouts.push_back(std::make_unique<TQVX_ExportCoordSys>(*system));
            out.emplace_back(system->DisplayName(), mapState_->Readouts.back().get());
        }
        return out;
    };
    if (data_.Params) map.SnapRange = data_.Params->SnapRange;
    // The group commands that the processing manager carries out.
    map.GroupHooks.DeleteReferencePoints = [this](const std::vector<TQVX_Feature*>& group) {
        TQVX_ProcessManager& m = lists_->Manager();
        for (TQVX_Feature* f : group)
            if (auto* point = dynamic_cast<TQVX_Fiducial*>(f)) m.DeleteReferencePoint(point);
        m.ResolveSitePositions();
        m.InvalidateLayers(97, true);
    };
    map.GroupHooks.DeleteSolutions = [this](const std::vector<TQVX_Feature*>& group) {
        TQVX_ProcessManager& m = lists_->Manager();
        for (TQVX_Feature* f : group)
            if (auto* solution = dynamic_cast<TQVX_Solution*>(f)) m.DeleteSolution(solution);
        if (VectorTree) VectorTree->RefreshTree();
    };
    map.GroupHooks.DeleteVectorSolutions = [this](const std::vector<TQVX_Feature*>& group) {
        TQVX_ProcessManager& m = lists_->Manager();
        for (TQVX_Feature* f : group)
            if (auto* vector = dynamic_cast<TQVX_Vector*>(f)) m.DeleteVectorSolutions(vector);
        if (VectorTree) VectorTree->RefreshTree();
    };
    // The measuring tools snap to the nearest dynamic or field point while Snap is on.
    map.FindSnapPoint = [this](double tolerance, double latitude, double longitude, TSnapResult& snap) {
        snap = TSnapResult{};
        if (!ProjectContext().ProjectOpen || !data_.Params || !data_.Params->Snap) return false;
        double best = 1e308;
        if (auto* group = dynamic_cast<TQMV_DinLayers*>(lists_->Manager().DinLayers.get()))
            group->FindNearest(snap, best, longitude, latitude, tolerance);
        if (TQMV_YQV* field = FieldObjectsOf(lists_->Manager())) field->FindNearest(snap, best, longitude, latitude, tolerance);
        return snap.Found;
    };
}

void TQVX_MainForm::ExportDynamicLayer(TQVX_ObjectListNew& layer, const std::string& format) {
    auto* group = dynamic_cast<TQMV_DinLayers*>(lists_->Manager().DinLayers.get());
    if (group && format == "device") {
        // The exchange document of the layer in the project list's work folder; the user picks the jobs.
        TQVX_YQVZavaForm* form = OpenPresetExport(EYQVPreset::Layers, this);
        TQMV_IDList list;
        list.Add(&layer);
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
    static const Filter filters[] = {
        {"yqv", "YQV files (*.yqv)", ".yqv"}, {"shp", "Shp files (*.shp)", ".shp"},     {"tab", "Tab files (*.tab)", ".tab"},
        {"mif", "Mif files (*.mif)", ".mif"}, {"dxf", "DXF files (*.dxf)", ".dxf"},     {"kml", "KML files (*.kml)", ".kml"},
        {"pnezd", "PNEZD files (*.txt)", ".txt"}, {"txt", "Txt files (*.txt)", ".txt"}};
    const Filter* f = nullptr;
    for (const Filter& k : filters)
        if (format == k.format) f = &k;
    if (!f) return;
    const std::string file = SelectSaveFileName(f->filter, f->ext, layer.Name);
    if (file.empty()) return;
    const std::string base = fs::path(file).replace_extension().string();
    TQMV_IDList list;
    list.Add(&layer);
    if (format == "shp" || format == "dxf") {
        bool inverse = false, toggle = false;
        TQVX_YQVCoordSys* system = ChooseExportCoordSysOptions(inverse, toggle, GetStr(759), "Inverse", "Toggle XY", nullptr, this);
        if (!system) return;
        const TQVX_ExportCoordSys display(*system);
        if (format == "shp") group->ExportSelectionShape(inverse, toggle, &display, &list, base);
        else group->ExportSelectionDXF(inverse, toggle, &list, &display, file, properties_->PrintScale);
    } else if (format == "tab" || format == "mif") {
        // Without a system: the table carries no coordinate-system clause.
        group->ExportSelectionMapInfo(base, format, false, nullptr, &list);
    } else if (format == "kml") {
        group->ExportSelectionKML(file, &list);
    } else if (format == "yqv") {
        group->ExportSelectionYQV(file, &list);
    } else {
        TQVX_YQVCoordSys* system = ChooseExportCoordSys(GetStr(759), nullptr, this);
        if (!system) return;
        const TQVX_ExportCoordSys display(*system);
        group->ExportSelectionText(file, &list, &display, nullptr);
    }
    ReportDone("Layer exported: " + file);
}

void TQVX_MainForm::ExportLayersToFolder(const std::string& folder, const std::string& format) {
    if (!ProjectContext().ProjectOpen) return;
    bool option1 = false, option2 = false;
    TQVX_YQVCoordSys* system =
        format == "shp" ? ChooseExportCoordSysOptions(option1, option2, GetStr(759), "Toggle XY", "Inverse", nullptr, this)
                        : ChooseExportCoordSysOption(option1, GetStr(759), "Add Coordinate System Info", nullptr, this);
    if (!system) return;
    const TQVX_ExportCoordSys display(*system);
    ExportGisLayersToFolder(dynamic_cast<TQMV_DinLayers*>(lists_->Manager().DinLayers.get()), FieldObjectsOf(lists_->Manager()),
                            folder, format, &display, option1, option2, properties_->ProjectName);
}

void TQVX_MainForm::ExportFieldObject(TQMV_ID* object, const std::string& format) {
    TQMV_YQV* root = GisTree ? GisTree->Root() : nullptr;
    if (!root || !object || !SelectSaveFileName) return;
    struct Filter {
        const char* format;
        const char* filter;
        const char* ext;
    };
    static const Filter filters[] = {
        {"shp", "Shp files (*.shp)", ".shp"},   {"tab", "Tab files (*.tab)", ".tab"},     {"mif", "Mif files (*.mif)", ".mif"},
        {"dxf", "DXF files (*.dxf)", ".dxf"},   {"kml", "KML files (*.kml)", ".kml"},     {"pnezd", "PNEZD files (*.txt)", ".txt"},
        {"txt", "Txt files (*.txt)", ".txt"},   {"yqv", "YQV files (*.yqv)", ".yqv"}};
    const Filter* f = nullptr;
    for (const Filter& k : filters)
        if (format == k.format) f = &k;
    if (!f) return;
    const std::string file = SelectSaveFileName(f->filter, f->ext, "");
    if (file.empty()) return;
    const std::string base = fs::path(file).replace_extension().string();
    TQMV_IDList source;
    source.Add(object);
    const TFieldExportPlace place{properties_->ProjectName};
    if (format == "shp") {
        bool inverse = false, toggle = false;
        TQVX_YQVCoordSys* system = ChooseExportCoordSysOptions(inverse, toggle, GetStr(759), "Inverse", "Toggle XY", nullptr, this);
        if (!system) return;
        const TQVX_ExportCoordSys display(*system);
        ExportFieldShapes(*root, toggle, inverse, &display, &source, base, place);
    } else if (format == "tab" || format == "mif") {
        ExportFieldMapInfo(*root, base, format, false, nullptr, &source, place);
    } else if (format == "dxf") {
        bool inverse = false, toggle = false;
        TQVX_YQVCoordSys* system = ChooseExportCoordSysOptions(inverse, toggle, GetStr(759), "Inverse", "Toggle XY", nullptr, this);
        if (!system) return;
        const TQVX_ExportCoordSys display(*system);
        RDXFParams p;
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
        text.Close();
    } else if (format == "txt") {
        // The points written by a coordinate template in a system of the template window's own.
        std::shared_ptr<TQVX_YQVCoordSys> system = ChooseCoordSysCopy(this);
        if (!system) return;
        const std::unique_ptr<TQVX_CoordTemplate> tmpl = ChooseCoordTemplate(3, system, {}, nullptr, this);
        if (!tmpl || !system) return;
        const TQVX_ExportCoordSys display(*system);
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

void TQVX_MainForm::ShowMediaPage() {
    auto* media = new TQVX_MediaForm(CreateQtMediaPlayer(), pcForms);
    media->setWindowFlags(Qt::Widget);
    media->setAttribute(Qt::WA_DeleteOnClose);
    media->SetPageHeight = [this](int height) {
        const int total = Splitter2->height();
        if (height > 0 && height < total) Splitter2->setSizes({total - height, height});
    };
    media->PageWidth = [this] { return pcForms->width(); };
    pageForms_[7] = media;
    DockPageForm(media, "Media");
    pcForms->setCurrentWidget(media);
    connect(media, &QObject::destroyed, this, [this] {
        pageForms_[7] = nullptr;
        if (QAction* item = pageItems_[7]) item->setChecked(false);
        if (pcForms->count() == 0) pcForms->hide();
        LayoutPanels();
    });
    LayoutPanels();
    if (GisTree && GisTree->ATreeView->currentItem())
        media->ShowMedia(TQVX_GisTreeForm::ObjectOf(GisTree->ATreeView->currentItem()));
}

void TQVX_MainForm::RefreshMapTrees() {
    if (!LayerTree || !GisTree) return;
    LayerTree->RefreshTree();
    TQMV_YQV* field = ProjectContext().ProjectOpen ? FieldObjectsOf(lists_->Manager()) : nullptr;
    // The model made its nodes as it loaded.
    if (field != GisTree->Root()) GisTree->SetRoot(field);
}

}  // namespace qvx
