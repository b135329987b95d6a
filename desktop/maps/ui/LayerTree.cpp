// The map window's layer tree: layers grouped as project layers (project lists, dynamic GIS layers, field
// objects), event layers and added layers (web map, stations, boundaries, rasters, files), with visibility,
// order, renaming, styles, exports and the commands of fan, NMEA and alignment layers.
#include "LayerTree.h"
#include "WaitCursor.h"
#include "MenuPopup.h"

#include "AdvancedMapForm.h"
#include "OtherFunctionUi.h"
#include "ThemeIcons.h"
#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/ResStrings.h"
#include "maps/DynamicLayers.h"
#include "maps/FanProcessing.h"
#include "maps/Fans.h"
#include "maps/FieldObjects.h"
#include "maps/NmeaLayers.h"
#include "maps/PolyLayers.h"
#include "maps/LibraryBindings.h"
#include "maps/MapTreeEdits.h"
#include "core/MessageDialog.h"

#include <platform/WindowMessages.h>

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QVBoxLayout>

#include <filesystem>

namespace fs = std::filesystem;

namespace qvx {

namespace {

// Window messages: 20011 new NMEA data of a connection (wParam), 20309 repaint one NMEA layer's node (posted to
// this tree), 20308 a layer was selected, 20305 field objects changed; the last two go to every form.
constexpr uint32_t kMsgNmeaData = 20011, kMsgNmeaNode = 20309, kMsgLayerSelected = 20308, kMsgFieldObjectsChanged = 20305;

TQVX_ObjectListNew* GisLayerOf(TQVX_MapLayer* layer) {
    auto* d = dynamic_cast<TQVX_DynamicMapLayer*>(layer);
    return d ? d->Layer() : nullptr;
}

bool IsProjectKind(const TQVX_MapLayer& layer) {
    switch (layer.Role()) {
        case EMapLayerRole::ProjectList:
        case EMapLayerRole::Special:
        case EMapLayerRole::Dynamic:
        case EMapLayerRole::FieldObjects:
            // Background kinds 2 (external stations) and 3 (program reference points) belong with the added layers.
            return layer.Kind() != 2 && layer.Kind() != 3;
        default:
            return false;
    }
}

}  // namespace

std::string WebMapFileName(const std::string& folder, const QDateTime& time) {
    const std::string stamp = time.toString("yyMMdd_hhmm").toStdString();
    // A saved web map is a MapInfo TAB raster named after the minute; a number is appended rather than overwrite one.
    std::string path = folder + "/GoogleMap_" + stamp + ".tab";
    for (int n = 0; fs::exists(path); ++n) path = folder + "/GoogleMap_" + stamp + "_" + std::to_string(n) + ".tab";
    return path;
}

namespace {

// The inline edit: Enter commits by leaving it, Escape puts the old caption back.
class TRenameEdit : public QLineEdit {
public:
    TRenameEdit(TQVX_LayerTreeForm* form, QWidget* parent) : QLineEdit(parent), form_(form) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            form_->CommitRename();
        else if (e->key() == Qt::Key_Escape)
            form_->CancelRename();
        else
            QLineEdit::keyPressEvent(e);
    }
    // Clicking elsewhere commits, as Enter does.
    void focusOutEvent(QFocusEvent* e) override {
        QLineEdit::focusOutEvent(e);
        if (isVisible()) form_->CommitRename();
    }

private:
    TQVX_LayerTreeForm* form_;
};

}  // namespace

// ---- The form ----

TQVX_LayerTreeForm::TQVX_LayerTreeForm(TQVX_AdvancedMapForm& map, QWidget* owner)
    : TQVX_MLang_Form(owner, true), map_(map), mapAlive_(&map) {
    setWindowFlags(Qt::Widget);
    setObjectName("QVX_LayerTreeForm");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    BuildTreeView();
    layout->addWidget(ATreeView);
    // The speed buttons of the menu stand under the tree.
    ButtonPanel = new QWidget(this);
    ButtonPanel->setObjectName("ButtonPanel");
    ButtonPanel->setFixedHeight(28);
    ButtonPanel->hide();
    layout->addWidget(ButtonPanel);
    edit_ = new TRenameEdit(this, ATreeView->viewport());
    edit_->setObjectName("edRename");
    edit_->setFrame(false);
    edit_->hide();

    CreateMenus();
    AddLayerCommands();
    AddBackgroundCommands();
    AddEditCommands();

    // The selection menu: a template of what the map's selection entries carry.
    AddSelectionCommands(*pmLayers, nullptr, false);
    InstallNmeaHooks();
}

void TQVX_LayerTreeForm::BuildTreeView() {
    ATreeView = new TRuledTreeView(this);
    ATreeView->setObjectName("ATreeView");
    ATreeView->CanDrop = [this](const QTreeWidgetItem* d, const QTreeWidgetItem* t) { return CanDrop(d, t); };
    ATreeView->DropOn = [this](QTreeWidgetItem* d, QTreeWidgetItem* t) { DropOn(d, t); };
    ATreeView->Released = [this](QTreeWidgetItem* i, bool right, const QPoint& at) { NodeReleased(i, right, at); };
    ATreeView->DoubleClicked = [this](QTreeWidgetItem* i) { NodeDoubleClicked(i); };
    ATreeView->KeyDown = [this](int key) {
        if (key != Qt::Key_Delete && key != Qt::Key_F2) return false;
        KeyDown(key);
        return true;
    };
    ATreeView->KeyUp = [this](int key) { KeyUp(key); };
}

void TQVX_LayerTreeForm::CreateMenus() {
    pmTree = new QMenu(this);
    pmTree->setObjectName("pmTree");
    pmLayers = new QMenu(this);
    pmLayers->setObjectName("pmLayers");
    pmLandXMLLayer = new QMenu(this);
    pmLandXMLLayer->setObjectName("pmLandXMLLayer");
    // The alignment's commands read the alignment from their own tag, set by its entry.
    QAction* landProperties = Item("miLandProperty", "Properties", nullptr, pmLandXMLLayer);
    connect(landProperties, &QAction::triggered, this, [this, landProperties] {
        if (ShowAlignmentProperties) Guarded([&] { ShowAlignmentProperties(landProperties->data()); });
    });
    QAction* profile = Item("miShowHeightProfile", "ShowHeightProfile", nullptr, pmLandXMLLayer);
    connect(profile, &QAction::triggered, this, [this, profile] {
        if (ShowAlignmentProfile) Guarded([&] { ShowAlignmentProfile(profile->data()); });
    });
}

void TQVX_LayerTreeForm::AddLayerCommands() {
    Item("miShowAllLayers", "Show All Layers", [this] { ShowAllLayers(); });
    Item("miChangeName", "Rename", [this] { StartRename(); });
    Item("miMoveLayer", "Move", [this] {
        TQVX_ObjectListNew* gis = GisLayerOf(LayerOf(SelectedNode()));
        if (gis && MoveLayerCommand) MoveLayerCommand(*gis);
    });
    QMenu* exports = pmTree->addMenu("Export");
    exports->menuAction()->setObjectName("miExport");
    const std::pair<const char*, const char*> formats[] = {
        {"miExporttoYQV", "YQV file"},   {"miExporttoYQVn", "YQV"},   {"miExportShapeL", "ESRI Shape"},
        {"miExportTabL", "MapInfo TAB"}, {"miExportMifl", "MIF/MID"}, {"miExportDXFL", "DXF"},
        {"miExportKmlL", "KML"},         {"miExportPNEZD", "PNEZD"},  {"miExporttoTxt", "TXT"}};
    // "device": the layer goes to the field devices through the project list.
    // The format words the export command understands, in the order of the menu entries above.
    const char* words[] = {"yqv", "device", "shp", "tab", "mif", "dxf", "kml", "pnezd", "txt"};
    for (int f = 0; f < 9; ++f) {
        const std::string word = words[f];
        Item(
            formats[f].first, formats[f].second,
            [this, word] {
                TQVX_ObjectListNew* gis = GisLayerOf(LayerOf(SelectedNode()));
                if (gis && ExportDynamicLayer) ExportDynamicLayer(*gis, word);
            },
            exports);
    }
    Item("miShowEntireLayer", "Show entire layer", [this] { ShowEntireLayer(); });
    Item("miFind", "Find...", [this] {
        if (auto* poly = dynamic_cast<TQVX_PolyLayers*>(LayerOf(SelectedNode())); poly && FindInBoundaryLayer)
            FindInBoundaryLayer(*poly);
    });
    Item("miCreatefanslayer", "Create fans layer", [this] {
        TQMV_DrawLayers* fans = CreateFansLayer ? CreateFansLayer(NextLayerName()) : nullptr;
        if (!fans) return;
        RefreshTree();
        if (EditFans) EditFans(*fans, true);
    });
    Item("miEdit", "Edit", [this] {
        auto* fans = dynamic_cast<TQMV_DrawLayers*>(GisLayerOf(LayerOf(SelectedNode())));
        if (fans && EditFans) EditFans(*fans, !(FansPageShown && FansPageShown()));
    });
    Item("miFansProcess", "Process", [this] { ProcessFans(); });
    Item("miStyle", "Style", [this] { StyleLayer(); });
    Item("miHideLayersExcept", "Hide all layers except...", [this] { HideLayersExcept(); });
    // Kind 1 is the web map; key -1 fetches the current map type again.
    Item("miRefresh", "Refresh", [this] { AddBackgroundLayer(1, -1); });
    Item("miSaveGoogleLayer", "Save in project folder", [this] { SaveWebMap(); });
    Item("miYQVBackground", "YQV Background", [this] { ExportBackgroundForDevice(); });
}

void TQVX_LayerTreeForm::AddBackgroundCommands() {
    QMenu* google = pmTree->addMenu("Google");
    google->menuAction()->setObjectName("miAddGoogleLayer");
    const std::pair<const char*, const char*> types[] = {
        {"miRoadmap", "Road map"}, {"miSatellite", "Satellite"}, {"miTerrain", "Terrain "}, {"miHybrid", "Hybrid "}};
    // Web map types 0 road map, 1 satellite, 2 terrain, 3 hybrid.
    for (int t = 0; t < 4; ++t)
        Item(
            types[t].first, types[t].second, [this, t] { AddBackgroundLayer(1, t); }, google);
    QMenu* stations = pmTree->addMenu(QString::fromStdString(GetStr(724)));
    stations->menuAction()->setObjectName("miAddExternalStations");
    QMenu* boundaries = pmTree->addMenu("Boundaries");
    boundaries->menuAction()->setObjectName("miBoundaries");
    // Kind 3: the program's library of reference points as one background layer.
    Item("miProgramReference", QString::fromStdString(GetStr(172)), [this] { AddBackgroundLayer(3, 0); });
}

void TQVX_LayerTreeForm::AddEditCommands() {
    Item("miAddLayer", "Add layer", [this] {
        if (AddLayerCommand) AddLayerCommand();
    });
    Item("miDeleteAll", QString::fromStdString(GetStr(291)), [this] { DeleteAll(); });
    Item("miDelete", QString::fromStdString(GetStr(306)), [this] { DeleteLayer(); });
    Item("miVolume", "Volume", [this] { ShowVolume(); });
    Item("miDelEmptyLayer", "Delete Empty Layers", [this] { DeleteDynamicLayers(false); });
    Item("miDelAllDinLayers", "Delete All Dynamic Layers", [this] { DeleteDynamicLayers(true); });
    Item("miBlunderStyle", "Blunder style", [this] {
        if (!EditBlunderStyle) return;
        EditBlunderStyle();
        map_.Redraw();
    });
    Item("miFixedOnly", "Fixed only", [this] { ToggleFixedOnly(); })->setCheckable(true);
    Item("miRasterCorrection", "Raster correction", [this] {
        if (TQVX_MapLayer* l = LayerOf(SelectedNode()); l && l->IsRaster() && RasterCorrection) RasterCorrection(*l);
    });
    Item("miGeoTIFF", "GeoTIFF", [this] {
        TQVX_MapLayer* l = LayerOf(SelectedNode());
        if (l && l->Role() == EMapLayerRole::Raster && WriteGeoTiff) WriteGeoTiff(*l);
    });
    Item("miProperties", "Properties", [this] {
        if (auto* nmea = dynamic_cast<TQMV_NMEALayers*>(GisLayerOf(LayerOf(SelectedNode())))) NMEALayerProperties(nmea);
    });
    Item("miStartStop", "Start/Stop", [this] { StartStopNmeaLayer(); });
}

void TQVX_LayerTreeForm::InstallNmeaHooks() {
    // The NMEA stream layers of the map follow their receiver's messages.
    RunningNmeaLayers = [this](intptr_t connection) {
        std::vector<TQVX_MapLayer*> running;
        for (TQVX_MapLayer* l : map_.GetLayerList().Items())
            if (auto* nmea = dynamic_cast<TQMV_NMEALayers*>(GisLayerOf(l));
                nmea && nmea->Receiving && nmea->StreamID == connection)
                running.push_back(l);
        return running;
    };
    // A layer takes the positions its connection has received since the last poll.
    AppendNmeaPositions = [](TQVX_MapLayer& layer) {
        if (auto* nmea = dynamic_cast<TQMV_NMEALayers*>(GisLayerOf(&layer))) nmea->Poll();
    };
    NmeaNodeImage = [](TQVX_MapLayer& layer, int image) {
        auto* nmea = dynamic_cast<TQMV_NMEALayers*>(GisLayerOf(&layer));
        return nmea ? NextNmeaNodeImage(nmea->Receiving, layer.Visible(), image) : image;
    };
}

TQVX_LayerTreeForm::~TQVX_LayerTreeForm() {
    // The map may outlive the tree: its callback into this form goes first.
    if (mapAlive_ && map_.RefreshTree) map_.RefreshTree = nullptr;
}

QAction* TQVX_LayerTreeForm::Item(const char* name, const QString& caption, std::function<void()> handler, QMenu* menu) {
    QAction* a = (menu ? menu : pmTree)->addAction(caption);
    a->setObjectName(name);
    if (handler) connect(a, &QAction::triggered, this, [this, handler] { Guarded(handler); });
    return a;
}

QMenu* TQVX_LayerTreeForm::AddAlignmentMenuItem(QMenu& target, const std::string& name, const QVariant& tag,
                                                const std::vector<std::pair<std::string, std::function<void()>>>& parts) {
    auto* item = new QMenu(QString::fromStdString(name), &target);
    item->menuAction()->setData(tag);
    for (QAction* source : pmLandXMLLayer->actions()) {
        QAction* copy = item->addAction(source->text());
        copy->setObjectName(source->objectName());
        copy->setData(tag);
        connect(copy, &QAction::triggered, this, [source, tag] {
            source->setData(tag);
            source->trigger();
        });
    }
    if (!parts.empty()) item->addSeparator();
    for (size_t i = 0; i < parts.size() && i < 52; ++i) {
        const std::function<void()> click = parts[i].second;
        item->addAction(QString::fromStdString(parts[i].first), this, [this, click] {
            if (click) Guarded(click);
        });
    }
    target.addMenu(item);
    return item;
}

void TQVX_LayerTreeForm::Guarded(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        // A failed command may have changed the layer list half way: the tree is rebuilt from the map.
        if (ShowError) ShowError(ExceptionWide::GetMessage(e));
        RefreshTree();
    }
}

TQVX_MapLayer* TQVX_LayerTreeForm::LayerOf(const QTreeWidgetItem* item) {
    return item ? reinterpret_cast<TQVX_MapLayer*>(item->data(0, kLayerRole).value<quintptr>()) : nullptr;
}

int TQVX_LayerTreeForm::GroupOf(const QTreeWidgetItem* item) {
    while (item && item->parent()) item = item->parent();
    return item ? item->data(0, kGroupRole).toInt() : 0;
}

int TQVX_LayerTreeForm::ImageOf(const QTreeWidgetItem* item) { return item ? item->data(0, kImageRole).toInt() : -1; }

void TQVX_LayerTreeForm::SetImage(QTreeWidgetItem* item, int image) {
    item->setData(0, kImageRole, image);
    // Node image 2 is a shown layer (icon 55), 1 a hidden one (54); other images are command icons as they are.
    item->setIcon(0, CommandIcon(image == 2 ? 55 : image == 1 ? 54 : image));
}

QTreeWidgetItem* TQVX_LayerTreeForm::GroupNode(int group) const {
    for (int i = 0; i < ATreeView->topLevelItemCount(); ++i)
        if (ATreeView->topLevelItem(i)->data(0, kGroupRole).toInt() == group) return ATreeView->topLevelItem(i);
    return nullptr;
}

QTreeWidgetItem* TQVX_LayerTreeForm::NodeOfLayer(const TQVX_MapLayer* layer) const {
    for (int i = 0; i < ATreeView->topLevelItemCount(); ++i) {
        QTreeWidgetItem* g = ATreeView->topLevelItem(i);
        for (int k = 0; k < g->childCount(); ++k)
            if (LayerOf(g->child(k)) == layer) return g->child(k);
    }
    return nullptr;
}

QTreeWidgetItem* TQVX_LayerTreeForm::SelectedNode() const { return ATreeView->currentItem(); }

TQVX_ObjectListNew* TQVX_LayerTreeForm::DynamicLayerNamed(const std::string& name) const {
    if (!map_.Manager) return nullptr;
    for (TQVX_ObjectListNew* l : map_.Manager->DynamicLayers())
        if (l && l->Name == name) return l;
    return nullptr;
}

void TQVX_LayerTreeForm::RefreshTree() {
    ClearButtonList(buttons_);
    ButtonPanel->hide();
    renamed_ = nullptr;
    edit_->hide();
    ATreeView->clear();
    // The map's selection layer (UI text 544) is an internal layer, not listed.
    const std::string selection = GetStr(544);
    auto group = [this](int number, const std::string& caption, int image, int at) {
        auto* g = new QTreeWidgetItem;
        g->setText(0, QString::fromStdString(caption));
        g->setData(0, kGroupRole, number);
        g->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        SetImage(g, image);
        if (at < 0)
            ATreeView->addTopLevelItem(g);
        else
            ATreeView->insertTopLevelItem(at, g);
        return g;
    };
    std::string addedCaption = TQVX_MapParentForm::GetLayersCaption();
    while (!addedCaption.empty() && addedCaption.back() == ' ') addedCaption.pop_back();
    while (!addedCaption.empty() && addedCaption.front() == ' ') addedCaption.erase(addedCaption.begin());
    if (addedCaption.empty()) addedCaption = GetStr(721);
    QTreeWidgetItem *project = nullptr, *events = nullptr, *added = nullptr;
    for (TQVX_MapLayer* layer : map_.GetLayerList().Items()) {
        const std::string name = layer->Name();
        if (name == selection) continue;
        // A GIS layer without its row is not shown; file layers (LandXML) have none.
        if (TQVX_ObjectListNew* gis = GisLayerOf(layer); gis && gis->ID == 0 && layer->Role() == EMapLayerRole::Dynamic) continue;
        QTreeWidgetItem* parent;
        if (IsProjectKind(*layer)) {
            if (!project) {
                // The project group comes first; the added group is made at once so it always follows the project.
                project = group(kProjectGroup, GetStr(296), 5, 0);
                if (!added) added = group(kAddedGroup, addedCaption, 8, -1);
            }
            parent = project;
        } else if (IsEventLayerName && IsEventLayerName(name)) {
            if (!events) {
                if (project) {
                    if (!added) added = group(kAddedGroup, addedCaption, 8, -1);
                    // Event layers sit between the project and the added layers.
                    events = group(kEventsGroup, GetStr(275), 0, ATreeView->indexOfTopLevelItem(added));
                } else {
                    events = group(kEventsGroup, GetStr(275), 0, 0);
                }
            }
            parent = events;
        } else {
            if (!added) added = group(kAddedGroup, addedCaption, 8, -1);
            parent = added;
        }
        auto* node = new QTreeWidgetItem(parent);
        node->setText(0, QString::fromStdString(name));
        node->setData(0, kLayerRole, QVariant::fromValue(reinterpret_cast<quintptr>(layer)));
        node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        SetImage(node, layer->Visible() ? 2 : 1);
    }
    for (QTreeWidgetItem* g : {project, events, added})
        if (g) g->setExpanded(true);
    if (ATreeView->topLevelItemCount() > 0) ATreeView->setCurrentItem(ATreeView->topLevelItem(0));
    map_.BuildActiveLayerMenu();
}

void TQVX_LayerTreeForm::UpdateMenu() {
    QTreeWidgetItem* node = SelectedNode();
    if (!node) return;
    const int level = node->parent() ? 1 : 0;
    const int group = GroupOf(node);
    const std::string name = node->text(0).toStdString();
    TQVX_MapLayer* layer = LayerOf(node);
    TQVX_ObjectListNew* gis = GisLayerOf(layer);
    // Renaming, moving, exporting and the volume work on the project's dynamic layers, found by name.
    const bool dynamicName = DynamicLayerNamed(name) != nullptr;
    auto show = [this](const char* item, bool visible) {
        for (QAction* a : pmTree->findChildren<QAction*>(item)) a->setVisible(visible);
        for (QMenu* m : pmTree->findChildren<QMenu*>())
            if (m->menuAction()->objectName() == item) m->menuAction()->setVisible(visible);
    };
    const bool projectGroup = level == 0 && group == kProjectGroup;
    const bool addedGroup = level == 0 && group == kAddedGroup;
    show("miShowAllLayers", projectGroup);
    show("miChangeName", dynamicName);
    show("miMoveLayer", dynamicName);
    show("miExport", dynamicName);
    pmTree->menuAction()->setData(level == 0 ? QVariant(group) : QVariant::fromValue(reinterpret_cast<quintptr>(layer)));
    show("miShowEntireLayer", level == 1 && !(group == kProjectGroup && name == GetStr(477)));
    show("miFind", level == 1 && dynamic_cast<TQVX_PolyLayers*>(layer));
    show("miCreatefanslayer", projectGroup);
    const bool fans = level == 1 && dynamic_cast<TQMV_DrawLayers*>(gis);
    show("miEdit", fans);
    show("miFansProcess", fans);
    if (QAction* edit = pmTree->findChild<QAction*>("miEdit")) {
        edit->setCheckable(true);
        edit->setChecked(fans && FansPageShown && FansPageShown());
    }
    show("miStyle", level == 1);
    show("miHideLayersExcept", level == 1);
    const bool raster = level == 1 && group == kAddedGroup && layer && layer->IsRaster();
    const bool webMap = raster && layer->Kind() == 1;
    show("miRefresh", webMap);
    show("miSaveGoogleLayer", webMap);
    show("miYQVBackground", addedGroup || (raster && layer->Role() == EMapLayerRole::Raster));
    show("miAddGoogleLayer", addedGroup);
    show("miAddExternalStations", addedGroup);
    show("miBoundaries", addedGroup);
    show("miProgramReference", addedGroup);
    show("miAddLayer", addedGroup);
    if (addedGroup) {
        auto refill = [this](const char* menuName, const std::vector<std::pair<int, std::string>>& rows, uint8_t kind) {
            for (QMenu* m : pmTree->findChildren<QMenu*>()) {
                if (m->menuAction()->objectName() != menuName) continue;
                m->clear();
                for (const auto& [key, caption] : rows) {
                    QAction* a = m->addAction(QString::fromStdString(caption));
                    a->setData(key);
                    const int k = key;
                    connect(a, &QAction::triggered, this, [this, kind, k] { Guarded([&] { AddBackgroundLayer(kind, k); }); });
                }
            }
        };
        // Kinds 4 (boundaries) and 2 (external stations): one entry per boundary kind or station system, listed anew.
        if (BoundaryKinds) refill("miBoundaries", BoundaryKinds(), 4);
        if (StationSystems) refill("miAddExternalStations", StationSystems(), 2);
    }
    show("miDeleteAll", level == 0 && group != kProjectGroup);
    if (QAction* all = pmTree->findChild<QAction*>("miDeleteAll"))
        all->setText(QString::fromStdString(GetStr(group == kAddedGroup ? 543 : 291)));
    show("miDelete", level == 1 && (group != kProjectGroup || gis));
    show("miVolume", dynamicName);
    show("miDelEmptyLayer", projectGroup);
    show("miDelAllDinLayers", projectGroup);
    const bool projectLayer = level == 1 && group == kProjectGroup;
    // The blunder style belongs to the vectors layer (UI 521), "Fixed only" to the solutions layer (UI 205).
    show("miBlunderStyle", projectLayer && name == GetStr(521) && EditBlunderStyle);
    show("miFixedOnly", projectLayer && name == GetStr(205) && FixedOnly);
    if (QAction* fixed = pmTree->findChild<QAction*>("miFixedOnly")) fixed->setChecked(FixedOnly && FixedOnly());
    show("miRasterCorrection", raster && RasterCorrection);
    show("miGeoTIFF", raster && layer->Role() == EMapLayerRole::Raster && WriteGeoTiff);
    const bool nmea = level == 1 && dynamic_cast<TQMV_NMEALayers*>(gis);
    show("miProperties", nmea && EditNmeaLayer);
    show("miStartStop", nmea);
    // The height profile belongs to an alignment's node only.
    if (QAction* profile = pmLandXMLLayer->findChild<QAction*>("miShowHeightProfile"))
        profile->setVisible(level > 0 && layer && dynamic_cast<TQMV_YQVAlignment*>(layer->HeldObject()));
}

void TQVX_LayerTreeForm::RebuildButtons() { BuildButtonPanel(buttons_, *ButtonPanel, *pmTree, UseButtonPanel); }

void TQVX_LayerTreeForm::SelectLayerNode(TQVX_MapLayer* layer) {
    if (QTreeWidgetItem* node = NodeOfLayer(layer)) ATreeView->setCurrentItem(node);
    UpdateMenu();
    RebuildButtons();
    PostToAllForms(kMsgLayerSelected, 1, 0);
}

void TQVX_LayerTreeForm::SelectNodeNamed(const std::string& name) {
    for (int i = 0; i < ATreeView->topLevelItemCount(); ++i) {
        QTreeWidgetItem* g = ATreeView->topLevelItem(i);
        for (int k = 0; k < g->childCount(); ++k)
            if (g->child(k)->text(0).toStdString() == name) {
                // A tree not yet rebuilt after the map's layers were made anew holds none of them.
                if (map_.GetLayerList().IndexOf(LayerOf(g->child(k))) < 0) return;
                ATreeView->setCurrentItem(g->child(k));
                UpdateMenu();
                return;
            }
    }
}

bool TQVX_LayerTreeForm::LayerNameExists(const std::string& name) const {
    for (TQVX_MapLayer* l : map_.GetLayerList().Items()) {
        if (auto* p = dynamic_cast<TQVX_ProjectListLayer*>(l); p && p->Name() == name) return true;
        if (TQVX_ObjectListNew* g = GisLayerOf(l); g && g->Name == name) return true;
    }
    return false;
}

std::string TQVX_LayerTreeForm::NextFreeName(const std::string& base) const {
    for (int n = 0;; ++n)
        if (!LayerNameExists(base + std::to_string(n))) return base + std::to_string(n);
}

std::string TQVX_LayerTreeForm::NextLayerName() const { return NextFreeName(GetStr(706)); }

int TQVX_LayerTreeForm::ExternalStationsSystemID() const {
    int id = -1;
    for (TQVX_MapLayer* l : map_.GetLayerList().Items())
        // The stations layer's sub-kind is the coordinate system its stations are listed in; -1 without one.
        if (l->Kind() == 2) id = l->SubKind();
    return id;
}

void TQVX_LayerTreeForm::RenameDynamicLayer(TQVX_ObjectListNew& layer, const std::string& name) {
    if (layer.Database) RenameDynamicLayerRow(*layer.Database, static_cast<int32_t>(layer.ID), name);
    layer.Name = name;
    map_.BuildActiveLayerMenu();
}

bool TQVX_LayerTreeForm::CanDrop(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target) const {
    if (!dragged || !target || dragged == target) return false;
    if (!dragged->parent() || !target->parent()) return false;
    // Layers move within their own group; the project group's order is fixed by the program.
    if (dragged->parent() != target->parent()) return false;
    return GroupOf(target) != kProjectGroup;
}

void TQVX_LayerTreeForm::DropOn(QTreeWidgetItem* dragged, QTreeWidgetItem* target) {
    WaitCursor wait;
    map_.MoveLayer(dragged->text(0).toStdString(), target->text(0).toStdString());
    QTreeWidgetItem* parent = dragged->parent();
    parent->takeChild(parent->indexOfChild(dragged));
    // The dragged layer lands before the target, as the map's drawing order now has it.
    parent->insertChild(parent->indexOfChild(target), dragged);
    ATreeView->setCurrentItem(dragged);
    map_.Redraw();
}

void TQVX_LayerTreeForm::NodeDoubleClicked(QTreeWidgetItem* item) {
    if (!item || !item->parent()) return;
    WaitCursor wait;
    // A double click toggles the node; then every node's state is applied to its layer.
    SetImage(item, ImageOf(item) == 2 ? 1 : 2);
    bool applied = false;
    for (int i = 0; i < ATreeView->topLevelItemCount(); ++i) {
        QTreeWidgetItem* g = ATreeView->topLevelItem(i);
        for (int k = 0; k < g->childCount(); ++k) {
            TQVX_MapLayer* l = LayerOf(g->child(k));
            if (!l) continue;
            const bool visible = ImageOf(g->child(k)) == 2;
            if (TQVX_ObjectListNew* gis = GisLayerOf(l)) {
                if (!visible && l->Visible()) {
                    // A layer being hidden lets go of its selected objects, which could no longer be seen or deselected.
                    gis->ClearSelection();
                    for (const auto& o : gis->Objects) map_.GISSelection.Remove(o.get());
                }
            }
            map_.SetLayerVisible(*l, visible);
            applied = true;
        }
    }
    if (applied) map_.Redraw();
}

void TQVX_LayerTreeForm::NodeReleased(QTreeWidgetItem* item, bool right, const QPoint& at) {
    if (!item) return;
    Guarded([&] {
        ATreeView->setCurrentItem(item);
        UpdateMenu();
        RebuildButtons();
        if (right) PopupMenu(*pmTree, at);
        PostToAllForms(kMsgLayerSelected, 1, 0);
    });
}

void TQVX_LayerTreeForm::KeyDown(int key) {
    QTreeWidgetItem* node = SelectedNode();
    if (!node) return;
    if (key == Qt::Key_F2)
        Guarded([this] { StartRename(); });
    else if (key == Qt::Key_Delete && DynamicLayerNamed(node->text(0).toStdString()))
        Guarded([this] { DeleteLayer(); });
}

// Delete on release removes an added layer or the whole added group; project layers go only through KeyDown,
// and only dynamic ones.
void TQVX_LayerTreeForm::KeyUp(int key) {
    QTreeWidgetItem* node = SelectedNode();
    if (key != Qt::Key_Delete || !node || GroupOf(node) == kProjectGroup) return;
    Guarded([&] {
        if (node->parent())
            DeleteLayer();
        else
            DeleteAll();
    });
}

void TQVX_LayerTreeForm::StartRename() {
    QTreeWidgetItem* node = SelectedNode();
    if (!node || !DynamicLayerNamed(node->text(0).toStdString())) return;
    const QRect r = ATreeView->visualItemRect(node);
    // Over the node, slightly taller than the row.
    edit_->setGeometry(r.left(), r.top() - 2, r.width(), r.height() + 4);
    edit_->setFont(ATreeView->font());
    edit_->setText(node->text(0));
    edit_->selectAll();
    edit_->show();
    edit_->setFocus();
    oldCaption_ = node->text(0).toStdString();
    renamed_ = node;
}

void TQVX_LayerTreeForm::CommitRename() {
    if (!edit_->isVisible()) return;
    edit_->hide();
    QTreeWidgetItem* node = renamed_;
    renamed_ = nullptr;
    ATreeView->setFocus();
    const std::string text = edit_->text().toStdString();
    if (!node || text == oldCaption_) return;
    Guarded([&] {
        // Layer names are the keys the map and the menus find layers by: no two alike.
        if (LayerNameExists(text)) throw ExceptionWide("Map name exists");
        TQVX_ObjectListNew* gis = GisLayerOf(LayerOf(node));
        if (!gis) gis = DynamicLayerNamed(oldCaption_);
        if (!gis) return;
        RenameDynamicLayer(*gis, text);
        node->setText(0, QString::fromStdString(text));
    });
}

void TQVX_LayerTreeForm::CancelRename() {
    edit_->setText(QString::fromStdString(oldCaption_));
    CommitRename();
}

void TQVX_LayerTreeForm::DeleteLayer() {
    QTreeWidgetItem* node = SelectedNode();
    TQVX_MapLayer* layer = LayerOf(node);
    if (!layer) return;
    WaitCursor wait;
    // A dynamic layer is also deleted from the project; other layers only leave the map.
    if (TQVX_ObjectListNew* gis = GisLayerOf(layer); gis && layer->Role() == EMapLayerRole::Dynamic) {
        map_.RemoveLayer(layer->Name(), false);
        if (DeleteDynamicLayer) DeleteDynamicLayer(*gis);
        RefreshTree();
        map_.Redraw();
    } else {
        map_.RemoveLayer(layer->Name(), false);
        RefreshTree();
        map_.RefreshLayers();
    }
}

void TQVX_LayerTreeForm::DeleteAll() {
    QTreeWidgetItem* node = SelectedNode();
    if (!node || node->parent()) return;
    if (GroupOf(node) == kAddedGroup) {
        std::vector<std::string> names;
        for (int k = 0; k < node->childCount(); ++k) names.push_back(node->child(k)->text(0).toStdString());
        // Names first: removing layers while walking the group's nodes would pull them away underneath.
        for (const std::string& n : names) map_.RemoveLayer(n, false);
    }
    RefreshTree();
    map_.RefreshLayers();
}

void TQVX_LayerTreeForm::StyleLayer() {
    TQVX_MapLayer* layer = LayerOf(SelectedNode());
    if (!layer) return;
    // A file layer (LandXML) takes the map's layer style dialog.
    if (TQVX_ObjectListNew* gis = GisLayerOf(layer); gis && layer->Role() == EMapLayerRole::Dynamic && EditDynamicStyle)
        EditDynamicStyle(*gis);
    else
        map_.EditLayerStyle(*layer);
    map_.Redraw();
}

void TQVX_LayerTreeForm::ShowAllLayers() {
    for (int i = 0; i < ATreeView->topLevelItemCount(); ++i) {
        QTreeWidgetItem* g = ATreeView->topLevelItem(i);
        for (int k = 0; k < g->childCount(); ++k) {
            SetImage(g->child(k), 2);
            if (TQVX_MapLayer* l = LayerOf(g->child(k))) map_.SetLayerVisible(*l, true);
        }
    }
    map_.Redraw();
}

void TQVX_LayerTreeForm::ExportBackgroundForDevice() {
    QTreeWidgetItem* node = SelectedNode();
    if (!node || !ExportBackgroundTiles) return;
    std::vector<TQVX_MapLayer*> rasters;
    if (node->parent()) {
        TQVX_MapLayer* l = LayerOf(node);
        if (l && l->Role() == EMapLayerRole::Raster) rasters.push_back(l);
    } else if (GroupOf(node) == kAddedGroup) {
        // The group's visible raster layers, in the tree's order.
        for (int k = 0; k < node->childCount(); ++k) {
            TQVX_MapLayer* l = LayerOf(node->child(k));
            if (l && l->Role() == EMapLayerRole::Raster && l->Visible()) rasters.push_back(l);
        }
    }
    ExportBackgroundTiles(rasters);
}

void TQVX_LayerTreeForm::HideLayersExcept() {
    QTreeWidgetItem* node = SelectedNode();
    if (!node || !node->parent()) return;
    for (int i = 0; i < ATreeView->topLevelItemCount(); ++i) {
        QTreeWidgetItem* g = ATreeView->topLevelItem(i);
        for (int k = 0; k < g->childCount(); ++k) {
            QTreeWidgetItem* c = g->child(k);
            SetImage(c, c == node ? 2 : 1);
            if (TQVX_MapLayer* l = LayerOf(c)) map_.SetLayerVisible(*l, c == node);
        }
    }
    // The active layer becomes the project list of that name.
    for (TQVX_MapLayer* l : map_.GetLayerList().Items())
        if (dynamic_cast<TQVX_ProjectListLayer*>(l) && l->Name() == node->text(0).toStdString()) map_.ActiveLayer = l;
    map_.BuildActiveLayerMenu();
    map_.Redraw();
}

void TQVX_LayerTreeForm::ShowEntireLayer() {
    if (QTreeWidgetItem* node = SelectedNode(); node && node->parent()) map_.ZoomToLayer(node->text(0).toStdString());
}

void TQVX_LayerTreeForm::AddBackgroundLayer(uint8_t kind, int key) {
    // The web map is one layer whatever its map type; the others one a key.
    // Looked up first so that a second click reuses the layer instead of adding a copy.
    const int index = map_.IndexOfLayerKind(kind, kind == 1 || kind == 3 ? 0 : key);
    TQVX_MapLayer* layer = index >= 0 ? map_.LayerAt(static_cast<size_t>(index)) : nullptr;
    if (!layer) {
        if (!CreateBackgroundLayer) return;
        std::unique_ptr<TQVX_MapLayer> made = CreateBackgroundLayer(kind, kind == 1 ? 0 : key);
        if (!made) return;
        layer = map_.AddLayer(std::move(made), static_cast<int>(map_.LayerCount()), true);
        RefreshTree();
        // An existing stations layer reads its stations again.
    } else if (kind == 2 && ReloadStations) {
        ReloadStations(*layer);
    }
    if (kind == 1 && FetchWebMap && layer) FetchWebMap(*layer, key);
    map_.Redraw();
}

void TQVX_LayerTreeForm::ProcessFans() {
    auto* fans = dynamic_cast<TQMV_DrawLayers*>(GisLayerOf(LayerOf(SelectedNode())));
    if (!fans) return;
    {
        WaitCursor wait;
        TQVX_ProcessFans run(*fans, nullptr);
    }
    map_.Redraw();
}

int NextNmeaNodeImage(bool receiving, bool shown, int image) {
    // NMEA node images: 114 to 116 for a shown layer, 117 to 119 for a hidden one; while receiving, the first
    // two alternate with each message (a blinking node); a stopped layer shows the third.
    const int first = shown ? 114 : 117;
    if (!receiving) return first + 2;
    return image >= first && image < first + 2 ? image + 1 : first;
}

void TQVX_LayerTreeForm::SaveWebMap() {
    const int index = map_.IndexOfLayerKind(1, 0);
    if (index < 0 || !ProjectFolder || !SaveWebMapTab) return;
    TQVX_MapLayer* web = map_.LayerAt(static_cast<size_t>(index));
    // The saved map replaces the live web layer and is opened again from its file.
    const std::string folder = ProjectFolder() + "GoogleMap";
    fs::create_directories(folder);
    const std::string path = WebMapFileName(folder, Now());
    if (!SaveWebMapTab(*web, path)) return;
    map_.RemoveLayer(web->Name(), false);
    if (OpenFiles) OpenFiles({path});
    RefreshTree();
}

void TQVX_LayerTreeForm::WndProc(const platform::WindowMessage& message) {
    if (message.id == kMsgNmeaData && RunningNmeaLayers) {
        for (TQVX_MapLayer* layer : RunningNmeaLayers(message.wParam)) {
            if (AppendNmeaPositions) AppendNmeaPositions(*layer);
            platform::PostMessage(Handle(), kMsgNmeaNode, reinterpret_cast<platform::WPARAM>(layer), 1);
            QTreeWidgetItem* node = SelectedNode();
            if (node && node->parent() && LayerOf(node) == layer && isVisible())
                // Forms that follow the selected layer learn that it has new positions.
                PostToAllForms(kMsgLayerSelected, 1, 1);
        }
        return;
    }
    if (message.id == kMsgNmeaNode) {
        auto* layer = reinterpret_cast<TQVX_MapLayer*>(message.wParam);
        // Only a layer the tree still shows: a stale message finds no node.
        if (QTreeWidgetItem* node = NodeOfLayer(layer); node && NmeaNodeImage)
            SetImage(node, NmeaNodeImage(*layer, ImageOf(node)));
        return;
    }
    TQVX_MLang_Form::WndProc(message);
}

void TQVX_LayerTreeForm::ShowVolume() {
    TQVX_ObjectListNew* gis = DynamicLayerNamed(SelectedNode() ? SelectedNode()->text(0).toStdString() : std::string());
    if (!gis) return;
    // The volume of the convex hull of the layer's points (m³), computed by the convex-hull library.
    const TVolumeResult r = ComputeConvexVolume(gis->PointCoordinates(), ConvexLibraryPath);
    MessageBoxFmt("%s", {r.Message}, r.Computed ? MsgDlgType::Information : MsgDlgType::Warning, {MsgDlgBtn::OK});
}

void TQVX_LayerTreeForm::DeleteDynamicLayers(bool all) {
    if (!DeleteDynamicLayerGroup) return;
    {
        WaitCursor wait;
        // The map lets go of the layers before their objects are freed.
        std::vector<std::string> names;
        for (TQVX_MapLayer* l : map_.GetLayerList().Items())
            if (TQVX_ObjectListNew* gis = GisLayerOf(l); gis && (all || gis->ObjectCount() == 0)) names.push_back(l->Name());
        for (const std::string& n : names) map_.RemoveLayer(n, false);
        DeleteDynamicLayerGroup(all);
    }
    RefreshTree();
    map_.Redraw();
}

void TQVX_LayerTreeForm::ToggleFixedOnly() {
    if (!FixedOnly || !SetFixedOnly) return;
    const bool now = !FixedOnly();
    SetFixedOnly(now);
    if (QAction* fixed = pmTree->findChild<QAction*>("miFixedOnly")) fixed->setChecked(now);
}

void TQVX_LayerTreeForm::BuildNMEAMenu(QMenu& menu) {
    const QList<QAction*> items = menu.actions();
    for (int i = 1; i < items.size(); ++i) {
        menu.removeAction(items[i]);
        delete items[i];
    }
    if (!items.isEmpty()) {
        // The first entry (a new NMEA layer) stays; its handler is bound again so it is never connected twice.
        QObject::disconnect(items[0], &QAction::triggered, this, nullptr);
        connect(items[0], &QAction::triggered, this, [this] { Guarded([this] { NMEALayerProperties(nullptr); }); });
    }
    for (TQVX_MapLayer* l : map_.GetLayerList().Items()) {
        auto* nmea = dynamic_cast<TQMV_NMEALayers*>(GisLayerOf(l));
        if (!nmea) continue;
        QAction* a = menu.addAction(CommandIcon(91), QString::fromStdString(nmea->Name));
        a->setData(QVariant::fromValue(reinterpret_cast<quintptr>(nmea)));
        // The layer is looked up again when clicked: it may have gone since.
        connect(a, &QAction::triggered, this, [this, nmea] {
            for (TQVX_MapLayer* m : map_.GetLayerList().Items())
                if (GisLayerOf(m) == nmea) return Guarded([&] { NMEALayerProperties(nmea); });
        });
    }
}

void TQVX_LayerTreeForm::NMEALayerProperties(TQMV_NMEALayers* layer) {
    if (!EditNmeaLayer) return;
    EditNmeaLayer(layer);
    RefreshTree();
}

void TQVX_LayerTreeForm::StartStopNmeaLayer() {
    auto* nmea = dynamic_cast<TQMV_NMEALayers*>(GisLayerOf(LayerOf(SelectedNode())));
    if (!nmea) return;
    if (nmea->Receiving)
        nmea->Stop();
    else
        nmea->StartReceiving();
    if (QTreeWidgetItem* node = SelectedNode(); node && NmeaNodeImage)
        SetImage(node, NmeaNodeImage(*LayerOf(node), ImageOf(node)));
}

void TQVX_LayerTreeForm::BuildAddToMenu(QMenu& menu, const std::function<void(TQVX_ObjectListNew&)>& click) {
    const QList<QAction*> items = menu.actions();
    for (int i = 1; i < items.size(); ++i) {
        menu.removeAction(items[i]);
        delete items[i];
    }
    for (TQVX_MapLayer* l : map_.GetLayerList().Items()) {
        TQVX_ObjectListNew* gis = GisLayerOf(l);
        if (!gis || gis->ID == 0) continue;
        QAction* a = menu.addAction(CommandIcon(91), QString::fromStdString(gis->Name));
        a->setData(QVariant::fromValue(reinterpret_cast<quintptr>(gis)));
        connect(a, &QAction::triggered, this, [this, gis, click] { Guarded([&] { click(*gis); }); });
    }
}

void TQVX_LayerTreeForm::AddSelectionCommands(QMenu& target, TQMV_ID* owner, bool atTop) {
    std::vector<QAction*> made;
    auto item = [&](const char* name, const QString& caption, std::function<void()> handler) {
        auto* a = new QAction(caption, &target);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, handler] { Guarded(handler); });
        made.push_back(a);
        return a;
    };
    // "Add to": a new layer first, then the GIS layers of the map.
    auto* addTo = new QMenu("Add to", &target);
    addTo->menuAction()->setObjectName("miAddto");
    QAction* fresh = addTo->addAction("New Layer");
    fresh->setObjectName("miNewDinamicLayer");
    BuildAddToMenu(*addTo, [this, owner](TQVX_ObjectListNew& layer) {
        CopySelectionTo(&layer, owner);
        RefreshTree();
    });
    connect(fresh, &QAction::triggered, this, [this, owner] {
        Guarded([&] {
            CopySelectionTo(nullptr, owner);
            RefreshTree();
        });
    });
    made.push_back(addTo->menuAction());
    item("miDeleteSeleted", "Delete", [this, owner] { DeleteSelection(owner); });
    item("miZoomSelect", "Zoom", [this, owner] { ZoomToSelection(owner); });
    auto* layer = dynamic_cast<TQVX_ObjectListNew*>(owner);
    if (layer)
        item("miMoveSelection", "Move", [this, owner] {
            if (MoveSelection) MoveSelection(*owner);
            map_.Redraw();
        });
    if (owner)
        item("miStyleSelection", "Style", [this, owner] {
            owner->EditSelectedStyle(nullptr);
            map_.Redraw();
        });
    QAction* before = atTop && !target.actions().isEmpty() ? target.actions().first() : nullptr;
    for (QAction* a : made) target.insertAction(before, a);
}

void TQVX_LayerTreeForm::CopySelectionTo(TQVX_ObjectListNew* target, TQMV_ID* owner) {
    if (!target) target = GetDynamicLayer ? GetDynamicLayer(NextLayerName()) : nullptr;
    if (!target) return;
    if (owner) {
        TSaveContext ctx;
        // The selected objects are copied, not moved: they keep their own layer.
        ctx.LayerID = target->ID;
        ctx.TargetLayer = target;
        owner->ExportSelected(ctx);
    } else if (CopyAllSelections) {
        CopyAllSelections(*target);
    }
    target->Recalculate();
    map_.Redraw();
}

void TQVX_LayerTreeForm::DeleteSelection(TQMV_ID* owner) {
    if (owner) {
        owner->DeleteSelected();
        if (owner->Owner) owner->Owner->Recalculate();
    } else if (DeleteAllSelections) {
        DeleteAllSelections();
    }
    PostToAllForms(kMsgFieldObjectsChanged, 0, 0);
    map_.Redraw();
    RefreshTree();
}

void TQVX_LayerTreeForm::ZoomToSelection(TQMV_ID* owner) {
    TExtent3D e;
    if (owner)
        owner->GetSelectedBounds(e);
    else
        e = map_.GetSelectedExtent();
    if (e.Valid) map_.SetGeoExtent({true, true, e.MinX, e.MaxX, e.MinY, e.MaxY});
}

}  // namespace qvx
