#include "MapParentForm.h"

#include "core/GeoRoutines.h"
#include "core/ResStrings.h"
#include "core/ProgramMessages.h"
#include "maps/MapDrawing.h"
#include "maps/DynamicLayers.h"
#include "maps/FieldObjects.h"
#include "maps/ScaleBar.h"
#include "project/Line.h"
#include "project/MapServices.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"

#include <platform/WindowMessages.h>

#include <QIcon>
#include <QMenu>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace qvx {

namespace {
TQVX_MapParentForm*& MainMapRef() {
    static TQVX_MapParentForm* form = nullptr;
    return form;
}
}  // namespace

TQVX_MapParentForm::TQVX_MapParentForm(QWidget* owner) : TQVX_MLang_Form(owner, true) {
    History.ShowView = [this](const TMapFragmItem& item) { ShowFragment(item); };
    History.OnStateChange = [this](bool canForward, bool canBack) {
        if (MainWindow) MainWindow->SetFragmentButtons(canForward, canBack);
    };
}

TQVX_MapParentForm::~TQVX_MapParentForm() {
    if (MainMapRef() == this) MainMapRef() = nullptr;
}

TQVX_MapParentForm* TQVX_MapParentForm::MainMap() { return MainMapRef(); }
void TQVX_MapParentForm::SetMainMap(TQVX_MapParentForm* form) { MainMapRef() = form; }

std::function<void(int, TQVX_Feature*, QMenu&)>& TQVX_MapParentForm::TreeCommands() {
    static std::function<void(int, TQVX_Feature*, QMenu&)> commands;
    return commands;
}

std::function<void(QMenu&, bool)>& TQVX_MapParentForm::LayerMenus() {
    static std::function<void(QMenu&, bool)> menus;
    return menus;
}

std::function<void(QMenu&, TQMV_ID*, bool)>& TQVX_MapParentForm::SelectionCommands() {
    static std::function<void(QMenu&, TQMV_ID*, bool)> commands;
    return commands;
}

std::function<void(TQMV_YQV&, int)>& TQVX_MapParentForm::FieldRecognition() {
    static std::function<void(TQMV_YQV&, int)> recognition;
    return recognition;
}

std::string TQVX_MapParentForm::GetLayersCaption() { return GetStr(721); }

TProjectLists TQVX_MapParentForm::ProjectLists() const {
    TProjectLists lists{};
    for (int k = 0; k < 12; ++k) lists[static_cast<size_t>(k)] = ProjectList(k);
    return lists;
}

std::array<double, 4> TQVX_MapParentForm::ViewExtent() const {
    const TMapExtent g = GetGeoExtent();
    return {g.West, g.South, g.East, g.North};
}

QPointF TQVX_MapParentForm::LatLonToScreen(double lat, double lon) const {
    double x = -1, y = -1;
    GeoToScreen(lat, lon, x, y);
    return {x, y};
}

QPointF TQVX_MapParentForm::ScreenToLatLon(double x, double y) const {
    double lat = 0, lon = 0;
    if (!ScreenToGeo(x, y, lat, lon)) return {NAN, NAN};
    return {lat, lon};
}

double TQVX_MapParentForm::GetViewWidth() const {
    const TMapExtent g = GetGeoExtent();
    if (!g.Valid) return 0;
    const double mid = (g.South + g.North) / 2;
    Vec3 a{}, b{};
    BLHToXYZ(mid, g.West, 0, &kWGS84, a[0], a[1], a[2]);
    BLHToXYZ(mid, g.East, 0, &kWGS84, b[0], b[1], b[2]);
    return DistanceXYZ(a, b);
}

void TQVX_MapParentForm::DrawScaleBar(QImage& canvas) const {
    try {
        const QRect r = GetMapRect();
        qvx::DrawScaleBar(canvas, ScaleBarLayout(GetViewWidth(), r.width(), r.height()));
    } catch (...) {
        // The scale bar never stops a paint.
    }
}

void TQVX_MapParentForm::CopyMenuItems(const QMenu& source, QMenu& target, bool atTop) {
    int position = 0;
    for (QAction* a : source.actions()) {
        if (!a->isVisible()) continue;
        QAction* copy = nullptr;
        if (a->menu()) {
            auto* sub = new QMenu(a->text(), &target);
            CopyMenuItems(*a->menu(), *sub, false);
            copy = sub->menuAction();
        } else {
            copy = new QAction(a->icon(), a->text(), &target);
            QObject::connect(copy, &QAction::triggered, a, &QAction::trigger);
        }
        copy->setObjectName(a->objectName());
        copy->setEnabled(a->isEnabled());
        copy->setCheckable(a->isCheckable());
        copy->setChecked(a->isChecked());
        copy->setData(a->data());
        const QList<QAction*> now = target.actions();
        if (atTop && position < now.size())
            target.insertAction(now[position], copy);
        else
            target.addAction(copy);
        ++position;
    }
}

void TQVX_MapParentForm::BuildMultiObjectMenu(QMenu& menu) {
    menu.clear();
    for (const TObjectMenuEntry& e : MultiObjectEntries(ProjectLists())) {
        auto* item = new QMenu(QString::fromStdString(e.Object->GetName()), &menu);
        item->menuAction()->setData(e.Type);
        if (TreeCommands()) TreeCommands()(e.Type, e.Object, *item);
        if (item->actions().isEmpty()) {
            delete item;
            continue;
        }
        menu.addMenu(item);
    }
    if (LayerMenus()) LayerMenus()(menu, false);
    AddDynamicObjectEntries(menu);
    AddFieldSelectionMenu(menu);
    FinishSelectionMenu(menu);
}

void TQVX_MapParentForm::AddDynamicObjectEntries(QMenu& menu) {
    if (!Manager) return;
    size_t entries = 0;
    for (TQVX_ObjectListNew* layer : Manager->DynamicLayers()) {
        if (!layer || !layer->Style || !layer->Style->Visible) continue;
        for (TQMV_ID* o : layer->Children) {
            if (entries == 52) return;
            if (!o->Selected) continue;
            std::string name;
            o->GetName(name);
            auto* item = new QMenu(QString::fromStdString(name), &menu);
            item->menuAction()->setData(QVariant::fromValue(reinterpret_cast<quintptr>(o)));
            if (const auto* d = dynamic_cast<const TDinObject*>(o)) {
                const int image = d->ObjectType() == 0 ? 96 : d->ObjectType() == 1 ? 100 : 98;
                item->setIcon(QIcon(QPixmap::fromImage(MenuImage(image))));
            }
            // The object is looked up again when the command runs: the menu may outlive it.
            QAction* del = item->addAction("Delete", this, [this, layer, o] {
                if (!Manager) return;
                const auto layers = Manager->DynamicLayers();
                if (std::find(layers.begin(), layers.end(), layer) == layers.end()) return;
                if (std::find(layer->Children.begin(), layer->Children.end(), o) == layer->Children.end()) return;
                o->Delete(o);
                Redraw();
            });
            del->setObjectName("miDeleteObject");
            menu.addMenu(item);
            ++entries;
        }
    }
}

void TQVX_MapParentForm::FinishSelectionMenu(QMenu& menu) {
    const bool any = !menu.actions().isEmpty();
    // The selection commands over everything selected head a menu that has entries.
    if (any && SelectionCommands()) {
        menu.insertSeparator(menu.actions().first());
        SelectionCommands()(menu, nullptr, true);
    }
    if (MainWindow) MainWindow->SetUnSelectEnabled(any);
}

void TQVX_MapParentForm::AddDynamicLayerGroups(QMenu& menu) {
    if (!Manager) return;
    for (TQVX_ObjectListNew* layer : Manager->DynamicLayers()) {
        if (!layer || !layer->Style || !layer->Style->Visible) continue;
        size_t n = 0;
        for (TQMV_ID* o : layer->Children) n += o->Selected ? 1 : 0;
        if (n == 0) continue;
        auto* item = new QMenu(QString::fromStdString(layer->Name + " (" + std::to_string(n) + ")"), &menu);
        if (SelectionCommands()) SelectionCommands()(*item, layer, false);
        if (item->actions().isEmpty()) {
            delete item;
            continue;
        }
        menu.addMenu(item);
    }
}

void TQVX_MapParentForm::AddFieldSelectionMenu(QMenu& menu) {
    TQMV_YQV* root = Manager ? Manager->FieldObjects() : nullptr;
    if (!root || FieldSelection.Count() == 0) return;
    auto* item = new QMenu(QString::fromStdString("Projects (" + std::to_string(FieldSelection.Count()) + ")"), &menu);
    // Each command finds the model when it runs and acts on this window's list.
    auto run = [this](const std::function<void(TQMV_YQV&)>& command) {
        return [this, command] {
            TQMV_YQV* model = Manager ? Manager->FieldObjects() : nullptr;
            if (!model) return;
            model->SetSelectionList(&FieldSelection);
            command(*model);
            Redraw();
            platform::PostToAllWindows(kMsgFieldObjectsRebuilt, 0, 0);
        };
    };
    // The classifier runs over the selection: the model collects it from this window's list.
    auto recognize = [](int mode) {
        return [mode](TQMV_YQV& m) {
            if (FieldRecognition()) FieldRecognition()(m, mode);
        };
    };
    item->addAction("Voice recognition", run(recognize(-1)))->setObjectName("miRecognize");
    QMenu* associate = item->addMenu("Associate by");
    const std::pair<const char*, const char*> modes[] = {
        {"miAssRecText", "Recognize Text"}, {"miAssComment", "Comment"}, {"miAssComData", "Comment Data"}, {"miAssCode", "Code"}};
    for (int mode = 0; mode < 4; ++mode)
        associate->addAction(modes[mode].second, run(recognize(mode)))->setObjectName(modes[mode].first);
    QMenu* flag = item->addMenu("Associated");
    flag->addAction("Yes", run([](TQMV_YQV& m) { m.SetRecognizedFlag(true); }));
    flag->addAction("No", run([](TQMV_YQV& m) { m.SetRecognizedFlag(false); }));
    item->addSeparator();
    if (SelectionCommands()) {
        SelectionCommands()(*item, root, false);
        // The field objects keep their own Delete, which asks first.
        for (QAction* a : item->actions())
            if (a->objectName() == "miDeleteSeleted") delete a;
        item->addSeparator();
    }
    item->addAction("Delete", run([this](TQMV_YQV& m) {
                        if (MainWindow &&
                            MainWindow->Confirm("Delete " + std::to_string(FieldSelection.Count()) + " selected field objects?"))
                            m.DeleteSelected();
                    }));
    menu.addMenu(item);
}

void TQVX_MapParentForm::BuildGroupMenu(QMenu& menu, QMenu* commands) {
    menu.clear();
    for (auto& g : Groups) g.clear();
    Groups = SelectedGroups(ProjectLists());
    for (int type = 0; type < 12; ++type) {
        const auto& g = Groups[static_cast<size_t>(type)];
        if (g.empty()) continue;
        auto* item = new QMenu(QString::fromStdString(GroupCaption(type, ProjectList(type), g.size())), &menu);
        item->menuAction()->setData(type);
        if (commands) {
            SetGroupCommands(type);
            CopyMenuItems(*commands, *item, false);
            // Each copy runs its command for this group's type.
            for (QAction* copy : item->actions()) {
                QAction* source = nullptr;
                for (QAction* a : commands->actions())
                    if (a->objectName() == copy->objectName()) source = a;
                if (!source || copy->menu()) continue;
                QObject::disconnect(copy, &QAction::triggered, nullptr, nullptr);
                QObject::connect(copy, &QAction::triggered, this, [this, type, source] {
                    GroupCommandType = type;
                    try {
                        source->trigger();
                    } catch (...) {
                        GroupCommandType = -1;
                        throw;
                    }
                    GroupCommandType = -1;
                });
            }
        }
        menu.addMenu(item);
    }
    if (LayerMenus()) LayerMenus()(menu, true);
    AddDynamicLayerGroups(menu);
    AddFieldSelectionMenu(menu);
    FinishSelectionMenu(menu);
}

void TQVX_MapParentForm::ClearSelection() {
    for (TQMV_ID* o : FieldSelection) o->SetSelected(false);
    FieldSelection.Clear();
}

void TQVX_MapParentForm::ClearGISSelection() {
    for (TQMV_ID* o : GISSelection) o->SetSelected(false);
    GISSelection.Clear();
}

void TQVX_MapParentForm::ClearLandXMLSelection() {
    for (TQMV_ID* o : LandXMLSelection) o->SetSelected(false);
    LandXMLSelection.Clear();
}

bool TQVX_MapParentForm::ClearHighlightExcept(TQVX_Feature* object) {
    bool changed = false;
    for (int k = 0; k < 12; ++k) {
        TQVX_ObjectList* list = ProjectList(k);
        if (!list) continue;
        for (int i = 0; i < list->Count(); ++i) {
            TQVX_Feature* f = list->Items(i);
            if (f != object && f->Selected) f->Selected = false, changed = true;
        }
        TypeSelection[static_cast<size_t>(k)].clear();
    }
    return changed;
}

bool TQVX_MapParentForm::AddHighlight(TQVX_Feature* object, bool zoom) {
    if (!object || (object->Selected && !zoom)) return false;
    const int kind = object->Kind;
    if (kind < 0 || kind > 11 || !ListShown(ProjectList(kind))) return false;
    object->Selected = true;
    TypeSelection[static_cast<size_t>(kind)].push_back(object);
    if (zoom) ZoomToObjects(nullptr);
    return true;
}

void TQVX_MapParentForm::HighlightObject(TQVX_Feature* object, bool zoom) {
    ClearHighlightExcept(object);
    AddHighlight(object, zoom);
    if (!zoom) Repaint();
}

void TQVX_MapParentForm::GetHighlighted(std::vector<int32_t>& ids, int type, const std::vector<TQVX_Feature*>* objects) const {
    const auto& source = objects ? *objects : TypeSelection.at(static_cast<size_t>(type));
    for (const TQVX_Feature* f : source) ids.push_back(f->ID);
}

void TQVX_MapParentForm::ClearAllSelections() {
    for (int k = 0; k < 12; ++k)
        if (TQVX_ObjectList* list = ProjectList(k); ListShown(list)) list->DeselectAll(nullptr);
    for (auto& t : TypeSelection) t.clear();
    ClearSelection();
    ClearGISSelection();
    ClearLandXMLSelection();
    if (MainWindow) MainWindow->SetUnSelectEnabled(false);
    Redraw();
}

void TQVX_MapParentForm::ZoomToObjects(TQVX_ObjectList* only) {
    TBounds b;
    ResetExtent(b);
    for (int k = 0; k < 12; ++k) {
        TQVX_ObjectList* list = ProjectList(k);
        if ((only && list != only) || !ListShown(list)) continue;
        for (int i = 0; i < list->Count(); ++i) {
            TQVX_Feature* f = list->Items(i);
            if (!f->Selected) continue;
            const TBounds fb = f->GetBounds();
            if (fb.Valid) ExtendExtent(b, fb, false);
        }
    }
    if (b.Valid) SetGeoExtent({true, false, b.MinLon, b.MaxLon, b.MinLat, b.MaxLat});
}

void TQVX_MapParentForm::DrawMarkedPoints(QImage& bitmap) const {
    if (MarkedPoints.empty()) return;
    const QImage marker = ObjectImage(1).convertToFormat(QImage::Format_ARGB32);
    const QRect r = ClientRect();
    double lastX = NAN, lastY = NAN;
    for (const auto& [lon, lat] : MarkedPoints) {
        double x = 0, y = 0;
        if (!GeoToScreen(lat, lon, x, y) || std::fabs(x) > 2147483647.0 || std::fabs(y) > 2147483647.0) continue;
        const int px = static_cast<int>(std::lround(x)), py = static_cast<int>(std::lround(y));
        if (px == lastX && py == lastY) continue;
        lastX = px, lastY = py;
        if (r.contains(px, py)) DrawPngAt(px - 2, py - 2, marker, bitmap);
    }
}

void TQVX_MapParentForm::ZoomToMarkedPoints() {
    if (MarkedPoints.empty()) return;
    TMapExtent e{true, true, 1e308, -1e308, 1e308, -1e308};
    for (const auto& [lon, lat] : MarkedPoints) {
        e.West = std::min(e.West, lon), e.East = std::max(e.East, lon);
        e.South = std::min(e.South, lat), e.North = std::max(e.North, lat);
    }
    SetGeoExtent(e);
}

}  // namespace qvx
