// The docked "Fans" page: one fan layer as a tree (layer at level 0, fans at level 1, their rays at level 2).
// A fan is a station with rays measured from it (name, azimuth in degrees, distance in metres); from here the
// user edits them in place, snaps them to known points, processes the layer and creates points where rays of
// the same name cross. Also the layer's processing settings dialog.
#include "FansTreeForm.h"
#include "WaitCursor.h"

#include "FormHelpers.h"
#include "coordsys/AngleInput.h"
#include "coordsys/CoordDisplay.h"
#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "core/Units.h"
#include "maps/DinLayers.h"
#include "maps/Fans.h"
#include "maps/MapTreeEdits.h"
#include "processing/ProcessManager.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace qvx {
using namespace formhelpers;

namespace {

// The program's length unit (metres, feet, ...): distances are shown and typed in it and stored in metres.
int UserUnit() { return ProcessParams() ? ProcessParams()->UnitLength : ucMeter; }

// Distances in the user's unit to 1 mm.
std::string LengthText(double metres) { return FormatCoordValue(false, 2, "0.000", false, metres); }

bool ParseLength(const QString& text, double& metres) {
    double v = 0;
    if (!TryStrToFloatAnySep(S(text.trimmed()), v)) return false;
    metres = ConvertUnits(UserUnit(), ucMeter, v);
    return true;
}

// Decimal degrees or degrees-minutes-seconds, whatever the angle parser accepts; the result is in degrees.
bool ParseAngle(const QString& text, double& degrees) { return ParseRayAngle(S(text.trimmed()), degrees); }

void IncorrectValue() { MessageBoxFmt("%s", {std::string("Incorrect value")}, MsgDlgType::Warning, {MsgDlgBtn::OK}); }

TQMV_ID* ObjectOf(const QTreeWidgetItem* node) {
    return node ? static_cast<TQMV_ID*>(node->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

// Tree depth: 0 the layer, 1 a fan, 2 a ray; every menu rule and edit below keys on it.
int LevelOf(const QTreeWidgetItem* node) {
    int level = -1;
    for (; node; node = node->parent()) ++level;
    return level;
}

}  // namespace

// ---- settings dialog ----------------------------------------------------------

TQVX_FanSettingsForm::TQVX_FanSettingsForm(TXNV_Database* database, int32_t layerID, QWidget* parent)
    : TQVX_MLang_Form(parent, false), Settings(database, layerID) {
    setWindowTitle("Process settings");
    auto* layout = new QVBoxLayout(this);
    auto* group = Named(new QGroupBox("Sigmas"), "gbSigmas");
    auto* form = new QFormLayout(group);
    const auto row = [&](const char* name, const char* caption, const char* unit) {
        auto* edit = Named(new QLineEdit, name);
        auto* line = new QHBoxLayout;
        line->addWidget(edit);
        line->addWidget(new QLabel(unit));
        form->addRow(caption, line);
        return edit;
    };
    // A priori sigmas of the layer's angles (degrees) and distances, and the convergence tolerance of the fan
    // processing (metres, shown in the user's unit); only the tolerance enters the computation.
    edAccAngle = row("edAccAngle", "Angle", "degree");
    edFixedDist = row("edFixedDist", "Distance", "meter");
    edTolerance = row("edTolerance", "Tolerance", "meter");
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("OKBtn");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelBtn");
    buttons->setCenterButtons(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TQVX_FanSettingsForm::OKBtnClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    for (QLineEdit* e : {edAccAngle, edFixedDist, edTolerance}) e->installEventFilter(this);
    ShowValues();
}

bool TQVX_FanSettingsForm::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    // The text on entry is what Escape gives back.
    if (edit && event->type() == QEvent::FocusIn) entered_ = edit->text();
    if ((edit == edFixedDist || edit == edTolerance) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            findChild<QPushButton*>("OKBtn")->setFocus();
            return true;
        }
        if (key == Qt::Key_Escape) {
            edit->setText(entered_);
            findChild<QPushButton*>("CancelBtn")->setFocus();
            return true;
        }
    }
    return TQVX_MLang_Form::eventFilter(watched, event);
}

void TQVX_FanSettingsForm::ShowValues() {
    // Angles to 1e-4° (about 0.5″).
    edAccAngle->setText(Q(FormatFloatPattern("0.0000", Settings.AccAngle)));
    edFixedDist->setText(Q(LengthText(Settings.AccDistance)));
    edTolerance->setText(Q(LengthText(Settings.Tolerance)));
}

bool TQVX_FanSettingsForm::ReadEdits() {
    double angle = 0, distance = 0, tolerance = 0;
    QLineEdit* bad = nullptr;
    if (!ParseAngle(edAccAngle->text(), angle))
        bad = edAccAngle;
    else if (!ParseLength(edFixedDist->text(), distance))
        bad = edFixedDist;
    // A zero tolerance would never let the iteration stop.
    else if (!ParseLength(edTolerance->text(), tolerance) || tolerance <= 0)
        bad = edTolerance;
    if (bad) {
        bad->setFocus();
        IncorrectValue();
        return false;
    }
    Settings.AccAngle = angle;
    Settings.AccDistance = distance;
    Settings.Tolerance = tolerance;
    ShowValues();
    return true;
}

void TQVX_FanSettingsForm::OKBtnClick() {
    if (!ReadEdits()) return;
    try {
        Settings.Save();
    } catch (const std::exception& e) {
        MessageBoxFmt("%s", {ExceptionWide::GetMessage(e)}, MsgDlgType::Error, {MsgDlgBtn::OK});
        return;
    }
    accept();
}

void ShowFanSettings(TQMV_DrawLayers& layer, QWidget* parent) {
    TQVX_FanSettingsForm form(layer.Database, layer.ID, parent);
    form.exec();
}

// ---- the fans tree --------------------------------------------------------------

TQVX_FansTreeForm::TQVX_FansTreeForm(QWidget* parent) : TQVX_MLang_Form(parent) {
    setWindowFlags(Qt::Widget);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ATreeView = Named(new QTreeWidget, "ATreeView");
    ATreeView->setHeaderHidden(true);
    ATreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(ATreeView);
    EditBox = Named(new QLineEdit(ATreeView->viewport()), "EditBox");
    EditBox->setFrame(false);
    EditBox->hide();
    EditBox->installEventFilter(this);

    pmFans = Named(new QMenu(this), "pmFans");
    const auto item = [&](const char* name, const char* caption, void (TQVX_FansTreeForm::*slot)()) {
        QAction* a = pmFans->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    miYQVZoom = item("miYQVZoom", "Zoom", &TQVX_FansTreeForm::miYQVZoomClick);
    miFanMedia = item("miFanMedia", "Image", &TQVX_FansTreeForm::miFanMediaClick);
    miSnap = item("miSnap", "Snap to...", &TQVX_FansTreeForm::miSnapClick);
    miCreate = item("miCreate", "Create", &TQVX_FansTreeForm::miCreateClick);
    miClone = item("miClone", "Clone", &TQVX_FansTreeForm::miCloneClick);
    miCreateto = Named(pmFans->addMenu("Create to"), "miCreateto");
    miNewDinamicLayer = miCreateto->addAction("New Layer");
    miNewDinamicLayer->setObjectName("miNewDinamicLayer");
    connect(miNewDinamicLayer, &QAction::triggered, this, [this] { CreateTo(nullptr); });
    miDeleteYQVMAp = item("miDeleteYQVMAp", "Remove YQVMap", &TQVX_FansTreeForm::miDeleteYQVMApClick);
    miProcess = item("miProcess", "Process", &TQVX_FansTreeForm::miProcessClick);
    miProcesssettings = item("miProcesssettings", "Process settings", &TQVX_FansTreeForm::miProcesssettingsClick);

    // Selecting a fan or ray in the tree selects it on the map too, so the two views show the same object.
    connect(ATreeView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
        if (TQMV_ID* o = ObjectOf(node)) {
            if (layer_) layer_->ClearSelection();
            if (LevelOf(node) > 0) o->Selected = true;
            DoRedraw();
        }
        AdaptMenu();
    });
    connect(ATreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Without a layer shown the only sensible command is to create one.
        if (!layer_) {
            QMenu menu(this);
            menu.addAction("New fan layer", this, [this] { NewFanLayer(); });
            menu.exec(ATreeView->viewport()->mapToGlobal(at));
            return;
        }
        if (QTreeWidgetItem* node = ATreeView->itemAt(at)) {
            ATreeView->setCurrentItem(node);
            AdaptMenu();
            pmFans->popup(ATreeView->viewport()->mapToGlobal(at));
        }
    });
    connect(ATreeView, &QTreeWidget::itemDoubleClicked, this, &TQVX_FansTreeForm::NodeDoubleClicked);
    ATreeView->installEventFilter(this);
    AdaptMenu();
}

TQVX_FansTreeForm::~TQVX_FansTreeForm() { Detach(); }

// The fans hold callbacks into this tree: they are cut before the items go, so no fan repaints a freed node.
void TQVX_FansTreeForm::ClearTree() {
    EditBox->hide();
    editNode_ = nullptr;
    if (layer_)
        for (size_t i = 0; i < layer_->FanCount(); ++i) layer_->Fan(i)->OnRepaintNode = nullptr;
    ATreeView->clear();
}

void TQVX_FansTreeForm::Detach() {
    ClearTree();
    if (layer_) {
        layer_->OnDeleting = nullptr;
        layer_->OnSelected = nullptr;
        layer_->OnFreed = nullptr;
    }
    layer_ = nullptr;
}

TQMV_DrawLayers* TQVX_FansTreeForm::NewFanLayer() {
    TQMV_DinLayers* group = DinLayers ? DinLayers() : nullptr;
    if (!group) return nullptr;
    // "Layer" followed by the smallest number no layer of the map has yet.
    const std::string base = GetStr(706).empty() ? std::string("Layer") : GetStr(706);
    int n = 0;
    while (group->FindLayer(base + std::to_string(n))) ++n;
    TQMV_DrawLayers* layer = group->GetDrawLayer(base + std::to_string(n), false);
    ShowLayer(layer);
    DoRedraw();
    return layer;
}

void TQVX_FansTreeForm::AddFanNodes(QTreeWidgetItem* parent, TQMV_Fan& fan) {
    auto* node = new QTreeWidgetItem(parent);
    node->setData(0, Qt::UserRole, QVariant::fromValue<void*>(&fan));
    RefreshNode(node);
    for (auto& r : fan.Rays) {
        auto* child = new QTreeWidgetItem(node);
        child->setData(0, Qt::UserRole, QVariant::fromValue<void*>(static_cast<TQMV_ID*>(r.get())));
        RefreshNode(child);
    }
    // A fan changed on the map (moved, snapped, recomputed) refreshes its own node here.
    fan.OnRepaintNode = [this](TQMV_ID& o) {
        if (QTreeWidgetItem* n = NodeOf(&o)) RefreshNode(n);
    };
}

void TQVX_FansTreeForm::ShowLayer(TQMV_DrawLayers* layer) {
    TQMV_ID* selected = SelectedObject();
    ClearTree();
    if (layer) layer_ = layer;
    if (!layer_) return;
    layer_->OnFreed = [this, mine = layer_] {
        // The layer's fans are gone with it: only the tree's own items are left to clear.
        if (layer_ != mine) return;
        EditBox->hide();
        editNode_ = nullptr;
        layer_ = nullptr;
        ATreeView->clear();
    };
    // The layer is deleted while still shown: the page empties and closes rather than keep dangling items.
    layer_->OnDeleting = [this](TQMV_DrawLayers& l) {
        if (&l != layer_) return;
        ClearTree();
        layer_ = nullptr;
        if (Close) Close();
    };
    layer_->OnSelected = [this](TQMV_DrawLayers&, TQMV_Fan& fan, TQMV_Ray* ray) {
        SelectFanNode(ray ? static_cast<TQMV_ID*>(ray) : &fan);
    };
    auto* root = new QTreeWidgetItem(ATreeView);
    root->setData(0, Qt::UserRole, QVariant::fromValue<void*>(static_cast<TQMV_ID*>(layer_)));
    RefreshNode(root);
    for (size_t i = 0; i < layer_->FanCount(); ++i) AddFanNodes(root, *layer_->Fan(i));
    ATreeView->expandAll();
    // A rebuild keeps the selection when the object survived it, else falls back to the layer.
    if (QTreeWidgetItem* again = NodeOf(selected))
        ATreeView->setCurrentItem(again);
    else
        ATreeView->setCurrentItem(root);
    AdaptMenu();
}

void TQVX_FansTreeForm::RefreshNode(QTreeWidgetItem* node) {
    TQMV_ID* o = ObjectOf(node);
    if (!o) return;
    std::string text;
    if (auto* l = dynamic_cast<TQMV_DrawLayers*>(o))
        text = l->Name;
    else
        o->GetName(text);
    node->setText(0, Q(text));
    // Hidden objects are greyed.
    // Only fans can be hidden; the layer and rays always draw in the normal colour.
    const bool shown = LevelOf(node) == 0 || o->GetVisible() || !dynamic_cast<TQMV_Fan*>(o) ? true : false;
    node->setForeground(0, shown ? ATreeView->palette().text() : ATreeView->palette().mid());
}

QTreeWidgetItem* TQVX_FansTreeForm::NodeOf(TQMV_ID* object) const {
    if (!object) return nullptr;
    // The tree is small (one layer's fans and rays): a linear search is enough.
    for (QTreeWidgetItemIterator it(ATreeView); *it; ++it)
        if (ObjectOf(*it) == object) return *it;
    return nullptr;
}

void TQVX_FansTreeForm::SelectFanNode(TQMV_ID* object) {
    if (QTreeWidgetItem* n = NodeOf(object)) ATreeView->setCurrentItem(n);
    AdaptMenu();
}

int TQVX_FansTreeForm::SelectedLevel() const { return ATreeView->currentItem() ? LevelOf(ATreeView->currentItem()) : -1; }

TQMV_ID* TQVX_FansTreeForm::SelectedObject() const { return ObjectOf(ATreeView->currentItem()); }

void TQVX_FansTreeForm::AdaptMenu() {
    const int level = SelectedLevel();
    for (QAction* a : {miYQVZoom, miDeleteYQVMAp}) a->setVisible(level >= 0);
    // Captions from the language table (714 "Zoom", 259 "Delete") so a language switch relabels them.
    miYQVZoom->setText(" " + Q(GetStr(714)));
    miDeleteYQVMAp->setText(" " + Q(GetStr(259)));
    miFanMedia->setVisible(level == 0 && ShowFanImage);
    miSnap->setVisible((level == 1 || level == 2) && SnapObject);
    miCreate->setVisible(level >= 0 && level < 2);
    miCreate->setText(QString("Create ") + (level == 0 ? "Fan" : "Ray"));
    miClone->setVisible(level == 1);
    miCreateto->menuAction()->setVisible(level == 2);
    miProcess->setVisible(level >= 0 && level < 2);
    miProcesssettings->setVisible(level == 0);
    if (level == 2) {
        const auto* ray = static_cast<TQMV_Ray*>(SelectedObject());
        miCreateto->setTitle(Q(FormatText("Create %s to", ray->Name)));
        // The submenu keeps "New Layer" and lists the plain dynamic layers.
        const QList<QAction*> actions = miCreateto->actions();
        for (QAction* a : actions)
            if (a != miNewDinamicLayer) miCreateto->removeAction(a), a->deleteLater();
        if (TQMV_DinLayers* group = DinLayers ? DinLayers() : nullptr)
            for (size_t i = 0; i < group->LayerCount(); ++i) {
                TQVX_ObjectListNew* l = group->Layer(i);
                // Points go into object layers only; other fan layers are no target.
                if (dynamic_cast<TQMV_DrawLayers*>(l)) continue;
                QAction* a = miCreateto->addAction(Q(l->Name));
                connect(a, &QAction::triggered, this, [this, l] { CreateTo(l); });
            }
    }
}

void TQVX_FansTreeForm::miCreateClick() {
    const int level = SelectedLevel();
    if (!layer_ || level < 0 || level > 1) return;
    try {
        if (level == 0) {
            AddFan(*layer_, NextFreeFanName(1, layer_, nullptr));
        } else {
            auto* fan = static_cast<TQMV_Fan*>(SelectedObject());
            // A new ray has no measured angle yet (a tiny marker value, 2e-10) until the user types one.
            TQMV_Ray* ray = fan->AddRay(NextFreeFanName(2, nullptr, fan), kUnmeasuredAngle);
            ShowLayer(nullptr);
            SelectFanNode(ray);
            return;
        }
    } catch (const std::exception& e) {
        MessageBoxFmt("%s", {ExceptionWide::GetMessage(e)}, MsgDlgType::Error, {MsgDlgBtn::OK});
    }
    ShowLayer(nullptr);
}

void TQVX_FansTreeForm::miCloneClick() {
    if (SelectedLevel() != 1) return;
    auto* fan = static_cast<TQMV_Fan*>(SelectedObject());
    TQMV_Fan* copy = fan->Duplicate();
    ShowLayer(nullptr);
    SelectFanNode(copy);
    DoRedraw();
}

void TQVX_FansTreeForm::miDeleteYQVMApClick() {
    TQMV_ID* o = SelectedObject();
    if (!o) return;
    WaitCursor wait;
    const bool wholeLayer = SelectedLevel() == 0;
    ClearTree();
    // The map's selection may point at the objects being deleted: it is emptied first.
    if (TQMV_DinLayers* group = DinLayers ? DinLayers() : nullptr; group && group->Map()) group->Map()->SelectionList().Clear();
    o->Delete(o);  // a layer goes with its rows, a fan or ray with its rows
    // A deleted layer takes the tree with it; a fan or ray leaves the rest of the layer to show again.
    if (!wholeLayer) ShowLayer(nullptr);
    DoRedraw();
    if (Notify) Notify();
}

void TQVX_FansTreeForm::miProcessClick() {
    const int level = SelectedLevel();
    if (!layer_ || level < 0 || level > 1) return;
    {
        WaitCursor wait;
        // The run works in its constructor: one fan when a fan is selected, else every fan of the layer.
        TQVX_ProcessFans run(*layer_, level == 1 ? static_cast<TQMV_Fan*>(SelectedObject()) : nullptr);
    }
    ShowLayer(nullptr);
    DoRedraw();
}

void TQVX_FansTreeForm::miProcesssettingsClick() {
    if (layer_) ShowFanSettings(*layer_, this);
}

void TQVX_FansTreeForm::miSnapClick() {
    const int level = SelectedLevel();
    TQMV_ID* o = SelectedObject();
    if ((level != 1 && level != 2) || !o || !SnapObject) return;
    // The snap tree writes the snap and reloads the object; the fan is
    // turned again by its rays' new ends.
    if (!SnapObject(*o)) return;
    WaitCursor wait;
    TQMV_Fan* fan = dynamic_cast<TQMV_Fan*>(o);
    if (auto* ray = dynamic_cast<TQMV_Ray*>(o)) fan = ray->Fan();
    if (fan) {
        // A snapped fan's orientation correction is recomputed from its rays' new ends before its rays are.
        fan->Correction = fan->AzimuthCorrection();
        fan->Recalculate();
    }
    RecalcOwners(layer_);
    ShowLayer(nullptr);
    DoRedraw();
}

void TQVX_FansTreeForm::miFanMediaClick() {
    if (layer_ && ShowFanImage) ShowFanImage(*layer_);
}

void TQVX_FansTreeForm::miYQVZoomClick() {
    if (TQMV_ID* o = SelectedObject(); o && ZoomTo) ZoomTo(*o);
}

void TQVX_FansTreeForm::CreateTo(TQVX_ObjectListNew* target) {
    if (SelectedLevel() != 2 || !layer_) return;
    TQMV_DinLayers* group = DinLayers ? DinLayers() : nullptr;
    if (!group) return;
    auto* ray = static_cast<TQMV_Ray*>(SelectedObject());
    try {
        if (!target) {
            const std::string base = GetStr(706).empty() ? std::string("Layer") : GetStr(706);
            int n = 0;
            while (group->FindLayer(base + std::to_string(n))) ++n;
            target = group->GetLayer(base + std::to_string(n), false);
        }
        // Rays of the same name (case-insensitive) sight the same target: their crossings over all fan layers become points.
        MarkRaysNamed(*layer_, ray->Name);
        std::vector<TQMV_DrawLayers*> fanLayers;
        for (size_t i = 0; i < group->LayerCount(); ++i)
            if (auto* l = dynamic_cast<TQMV_DrawLayers*>(group->Layer(i))) fanLayers.push_back(l);
        CreatePointsWhereRaysMeet(fanLayers, *target);
        group->Recalculate();
    } catch (const std::exception& e) {
        MessageBoxFmt("%s", {ExceptionWide::GetMessage(e)}, MsgDlgType::Error, {MsgDlgBtn::OK});
    }
    DoRedraw();
    if (Notify) Notify();
}

void TQVX_FansTreeForm::NodeDoubleClicked(QTreeWidgetItem* node, int) {
    const int level = LevelOf(node);
    if (level < 1) return;
    TQMV_ID* o = ObjectOf(node);
    const QRect r = ATreeView->visualItemRect(node);
    const QPoint at = ATreeView->viewport()->mapFromGlobal(QCursor::pos());
    int part = 1;
    if (auto* ray = dynamic_cast<TQMV_Ray*>(o)) {
        const QFontMetrics fm(ATreeView->font());
        // A ray's node reads "Name | Angle | Distance": the click's x picks which of the three is edited (1, 2, 3).
        const int left = r.left() + ATreeView->iconSize().width() + 4;
        const int nameEnd = left + fm.horizontalAdvance(Q(ray->Name + " | "));
        const int angleEnd = nameEnd + fm.horizontalAdvance(Q(FormatFloatPattern("0.0000", ray->Angle) + " | "));
        part = at.x() < nameEnd ? 1 : at.x() < angleEnd ? 2 : 3;
    }
    BeginEdit(node, part);
}

void TQVX_FansTreeForm::BeginEdit(QTreeWidgetItem* node, int part) {
    TQMV_ID* o = ObjectOf(node);
    if (!o || LevelOf(node) < 1) return;
    editNode_ = node;
    editPart_ = dynamic_cast<TQMV_Ray*>(o) ? part : 1;
    QString text;
    if (auto* ray = dynamic_cast<TQMV_Ray*>(o)) {
        if (editPart_ == 1)
            text = Q(ray->Name);
        else if (editPart_ == 2)
            text = Q(FormatFloatPattern("0.0000", ray->Angle));
        else
            text = Q(LengthText(ray->Distance));
    } else {
        std::string name;
        o->GetName(name);
        text = Q(name);
    }
    textBefore_ = text;
    const QRect r = ATreeView->visualItemRect(node);
    EditBox->setFont(ATreeView->font());
    // Over the node, slightly taller than the row and at least 120 px wide so short texts stay editable.
    EditBox->setGeometry(r.left(), r.top() - 2, std::max(r.width(), 120), r.height() + 4);
    EditBox->setText(text);
    EditBox->show();
    EditBox->setFocus();
    EditBox->selectAll();
}

bool TQVX_FansTreeForm::CommitEdit() {
    if (!editNode_) return true;
    const QString text = EditBox->text();
    TQMV_ID* o = ObjectOf(editNode_);
    // An unchanged text writes nothing: the stored value keeps its full precision instead of the shown rounding.
    if (text != textBefore_ && o) {
        try {
            if (auto* fan = dynamic_cast<TQMV_Fan*>(o)) {
                fan->SetName(S(text));
                // Objects without an id are not stored yet; only their in-memory value changes.
                if (fan->ID && fan->Database) RenameFanRow(*fan->Database, fan->ID, S(text));
            } else if (auto* ray = dynamic_cast<TQMV_Ray*>(o)) {
                TXNV_Database* db = ray->Database;
                if (editPart_ == 1) {
                    ray->Name = S(text);
                    if (ray->ID && db) StoreRayName(*db, ray->ID, ray->Name);
                } else if (editPart_ == 2) {
                    double angle = 0;
                    if (!ParseAngle(text, angle)) {
                        EditBox->setFocus();
                        IncorrectValue();
                        return false;
                    }
                    ray->Angle = angle;
                    if (ray->ID && db) StoreRayAngle(*db, ray->ID, angle);
                } else {
                    double metres = 0;
                    if (!ParseLength(text, metres)) {
                        EditBox->setFocus();
                        IncorrectValue();
                        return false;
                    }
                    ray->Distance = metres;
                    if (ray->ID && db) StoreRayDistance(*db, ray->ID, metres);
                }
                // The ray's end moves with its angle or distance, and the owners' drawing follows.
                ray->Recalculate();
                RecalcOwners(ray->Owner);
                DoRedraw();
            }
        } catch (const std::exception& e) {
            MessageBoxFmt("%s", {ExceptionWide::GetMessage(e)}, MsgDlgType::Error, {MsgDlgBtn::OK});
        }
        RefreshNode(editNode_);
    }
    EditBox->hide();
    editNode_ = nullptr;
    return true;
}

bool TQVX_FansTreeForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EditBox) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (CommitEdit()) ATreeView->setFocus();
                return true;
            }
            if (key == Qt::Key_Escape) {
                EditBox->setText(textBefore_);
                EditBox->hide();
                editNode_ = nullptr;
                ATreeView->setFocus();
                return true;
            }
            // Clicking elsewhere commits the edit, as Enter does.
        } else if (event->type() == QEvent::FocusOut && editNode_ && EditBox->isVisible()) {
            CommitEdit();
        }
        // Delete on the tree removes the selected object, as the menu's Remove does.
    } else if (watched == ATreeView && event->type() == QEvent::KeyRelease &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        miDeleteYQVMApClick();
        return true;
    }
    return TQVX_MLang_Form::eventFilter(watched, event);
}

}  // namespace qvx
