/*
 * Shows a model's objects as a tree and runs the commands of its popup menu and button panel on
 * them. The model builds and updates the tree through the node methods at the end, while clicks,
 * drops and menu items go the other way, from a node to the object whose address it carries. Most
 * commands run inside Run, which catches errors, redraws and optionally notifies the other forms.
 * The nodes still alive are kept in live_, and node references coming from the model are checked
 * against it before use. SetRoot ties a model to the tree.
 */
#include "GisTree.h"
#include "WaitCursor.h"
#include "MenuPopup.h"

#include "OtherFunctionUi.h"
#include "ThemeIcons.h"
#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/ResStrings.h"
#include "maps/MapTreeEdits.h"

#include <platform/WindowMessages.h>

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

namespace qvx {

namespace {

// Notify posts the first after a change to the objects; NodeReleased posts the second when a click
// selects one.
constexpr uint32_t kMsgFieldChanged = 20305, kMsgFieldSelected = 20306;

// Works in both directions, so applying it twice gives the image back: with the pair {5, 102}, 5
// becomes 102 and 102 becomes 5. An image in no pair is returned unchanged.
int PairedImage(int image, std::initializer_list<std::pair<int, int>> pairs) {
    for (const auto& [a, b] : pairs) {
        if (image == a) return b;
        if (image == b) return a;
    }
    return image;
}

}  // namespace

// Returns the shown image first and the hidden one second. The tests are not exclusive, so their
// order matters: moving a derived class above its base would give it the base's pair. An object
// that matches nothing, or null, keeps -1 for both.
std::pair<int, int> GisNodeImages(const TQMV_ID* o) {
    // Later rows win: a job is a receiver, an alignment a layer.
    std::pair<int, int> images{-1, -1};
    if (dynamic_cast<const TQMV_YQVReceiver*>(o)) images = {81, 82};
    if (dynamic_cast<const TQMV_YQVWork*>(o)) images = {5, 102};
    if (dynamic_cast<const TQMV_YQVMap*>(o)) images = {83, 84};
    if (dynamic_cast<const TQMV_YQVLayer*>(o)) images = {91, 92};
    // A generic object takes its pair from Type, for example Type 5 gives 100 and 101. With
    // another Type it keeps what the rows above set, and the three class tests below can still
    // override it.
    if (const auto* obj = dynamic_cast<const TQMV_YQVObject*>(o)) {
        if (obj->Type == 5) images = {100, 101};
        if (obj->Type == 6) images = {98, 99};
        if (obj->Type == 22) images = {124, 125};
    }
    if (dynamic_cast<const TQMV_YQVPolyline*>(o)) images = {100, 101};
    if (dynamic_cast<const TQMV_YQVPolygon*>(o)) images = {98, 99};
    if (dynamic_cast<const TQMV_YQVPoint*>(o)) images = {96, 97};
    return images;
}

int ToggledNodeImage(int image) {
    return PairedImage(image, {{1, 2},
                               {5, 102},
                               {81, 82},
                               {83, 84},
                               {91, 92},
                               {96, 97},
                               {98, 99},
                               {100, 101},
                               {114, 117},
                               {115, 118},
                               {116, 119},
                               {126, 127}});
}

// Unlike the toggle, this sets an absolute state and can be repeated: both 81 and 82 give 82 for
// hidden and 81 for shown. In each pair the shown image stands first, which is why 2 precedes 1
// here.
int VisibleNodeImage(int image, bool visible) {
    static const std::pair<int, int> pairs[] = {{2, 1},   {5, 102}, {81, 82},   {83, 84},   {91, 92},
                                                {96, 97}, {98, 99}, {100, 101}, {124, 125}, {126, 127}};
    for (const auto& [shown, hidden] : pairs)
        if (image == shown || image == hidden) return visible ? shown : hidden;
    return image;
}

bool IsVisibleImage(int image) {
    for (int v : {2, 5, 81, 83, 91, 96, 98, 100, 114, 115, 116, 126})
        if (image == v) return true;
    return false;
}

// ---- The form ----

TQVX_GisTreeForm::TQVX_GisTreeForm(QWidget* owner) : TQVX_MLang_Form(owner, true) {
    // As a plain widget the form is embedded in its owner instead of opening as a window of its
    // own.
    setWindowFlags(Qt::Widget);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ATreeView = new TRuledTreeView(this);
    ATreeView->setObjectName("ATreeView");
    ATreeView->CanDrop = [this](const QTreeWidgetItem* d, const QTreeWidgetItem* t) { return CanDrop(d, t); };
    ATreeView->DropOn = [this](QTreeWidgetItem* d, QTreeWidgetItem* t) { DropOn(d, t); };
    ATreeView->Released = [this](QTreeWidgetItem* i, bool right, const QPoint& at) { NodeReleased(i, right, at); };
    ATreeView->DoubleClicked = [this](QTreeWidgetItem* i) { NodeDoubleClicked(i); };
    // The Delete key has no menu item to take a tag from, so null makes CommandObject fall back to
    // the current node. Without a current node the result is null, which Remove ignores.
    ATreeView->KeyUp = [this](int key) {
        if (key == Qt::Key_Delete) Remove(CommandObject(nullptr));
    };
    layout->addWidget(ATreeView);
    // The speed buttons of the menu stand under the tree.
    ButtonPanel = new QWidget(this);
    ButtonPanel->setObjectName("ButtonPanel");
    ButtonPanel->setFixedHeight(28);
    ButtonPanel->hide();
    layout->addWidget(ButtonPanel);
    pmTree = new QMenu(this);
    pmTree->setObjectName("pmTree");

    // The object names given here are the keys by which UpdateMenu shows and hides items, so
    // renaming one means changing it there too.
    AddItem(pmTree, "miYQVZoom", " " + QString::fromStdString(GetStr(714)), [this](TQMV_ID* o) { Zoom(o); });
    AddItem(pmTree, "miYQVP", " " + QString::fromStdString(GetStr(715)), [this](TQMV_ID* o) { Properties(o); });
    // "Base Snap To...": the snap tree over the map window's selection, in base mode.
    AddItem(pmTree, "miBaseSnapTo", "Base Snap To...", [this](TQMV_ID*) {
        if (!BaseSnapTo) return;
        bool changed = false;
        Run([&] { changed = BaseSnapTo(); }, false);
        if (changed) Notify();
    });
    AddItem(pmTree, "miYQVStyle", " " + QString::fromStdString(GetStr(292)), [this](TQMV_ID* o) { Style(o); });
    // "View Table": the field-point table filtered to the object's points.
    AddItem(pmTree, "miYQVTable", " View Table", [this](TQMV_ID* o) {
        if (ViewTable) ViewTable(o);
    });
    AddItem(pmTree, "miDeleteYQVMAp", " " + QString::fromStdString(GetStr(259)), [this](TQMV_ID* o) { Remove(o); });
    // The source -1 stands for plain recognition; the "Associate by" items pass their position in
    // the list below, 0 to 3.
    AddItem(pmTree, "miRecognize", "Voice recognition", [this](TQMV_ID* o) { Recognize(o, -1); });
    QMenu* associate = pmTree->addMenu("Associate by");
    associate->menuAction()->setObjectName("miAssociate");
    const std::pair<const char*, const char*> sources[] = {
        {"miAssRecText", "Recognize Text"}, {"miAssComment", "Comment"}, {"miAssComData", "Comment Data"}, {"miAssCode", "Code"}};
    for (int s = 0; s < 4; ++s)
        AddItem(associate, sources[s].first, sources[s].second, [this, s](TQMV_ID* o) { Recognize(o, s); });
    QMenu* associated = pmTree->addMenu("Associated");
    associated->menuAction()->setObjectName("miAssociated");
    AddItem(associated, "miYes", "Yes", [this](TQMV_ID* o) { SetAssociated(o, true); });
    AddItem(associated, "miNo", "No", [this](TQMV_ID* o) { SetAssociated(o, false); });
    AddItem(pmTree, "miMakeFiducial", "Make reference", [this](TQMV_ID* o) { MakeReference(o); });
    QMenu* exports = pmTree->addMenu("Export");
    exports->menuAction()->setObjectName("miExport");
    const std::pair<const char*, const char*> formats[] = {
        {"miExportShape", "ESRI Shape"}, {"miExportTab", "MapInfo TAB"}, {"miExportMif", "MIF/MID"},  {"miExportDXF", "DXF"},
        {"miYQVExportKml", "KML"},       {"miYQVExportPNEZD", "PNEZD"},  {"miYQVExporttoTxt", "TXT"}, {"miYQVfile", "YQV file"}};
    const char* words[] = {"shp", "tab", "mif", "dxf", "kml", "pnezd", "txt", "yqv"};
    for (int f = 0; f < 8; ++f) {
        // The handlers run long after the constructor has returned, so each one captures its own
        // copy of the format word.
        const std::string word = words[f];
        AddItem(exports, formats[f].first, formats[f].second, [this, word](TQMV_ID* o) { Export(o, word); });
    }
}

TQVX_GisTreeForm::~TQVX_GisTreeForm() {
    // The model may be gone already: the tree does not reach into it here.
    ClearButtonList(buttons_);
}

// The object is looked up when the item is triggered, not when it is created, and the handler is
// skipped when there is none. Handlers can therefore count on a non-null object.
QAction* TQVX_GisTreeForm::AddItem(QMenu* menu, const char* name, const QString& caption, std::function<void(TQMV_ID*)> handler) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, a, handler] {
        if (TQMV_ID* o = CommandObject(a)) handler(o);
    });
    return a;
}

// A model already tied to this tree keeps its nodes. Otherwise the old nodes go first, and the new
// model then gets this form as its Tree. Null just empties the tree and leaves the form without a
// model.
void TQVX_GisTreeForm::SetRoot(TQMV_YQV* root) {
    if (root && root->Tree == this) {
        root_ = root;
        return;
    }
    Clear();
    root_ = root;
    if (root_) root_->Tree = this;
}

// The node holds only the raw address and owns nothing, so the result may be dereferenced only
// while the model still keeps the object.
TQMV_ID* TQVX_GisTreeForm::ObjectOf(const QTreeWidgetItem* node) {
    return node ? reinterpret_cast<TQMV_ID*>(node->data(0, kObjectRole).value<quintptr>()) : nullptr;
}

int TQVX_GisTreeForm::ImageOf(const QTreeWidgetItem* node) { return node ? node->data(0, kImageRole).toInt() : -1; }

// The image number is stored in the node because the icon has only two forms, shown and hidden.
// ImageOf needs the number to find the right pair at the next toggle.
void TQVX_GisTreeForm::SetImage(QTreeWidgetItem* node, int image) {
    node->setData(0, kImageRole, image);
    node->setIcon(0, CommandIcon(IsVisibleImage(image) ? 55 : 54));
}

TQMV_ID* TQVX_GisTreeForm::CommandObject(QAction* item) const {
    // Other windows hand their object in the item's tag.
    if (item && item->data().canConvert<quintptr>() && item->data().value<quintptr>() > 0)
        return reinterpret_cast<TQMV_ID*>(item->data().value<quintptr>());
    return ObjectOf(ATreeView->currentItem());
}

QTreeWidgetItem* TQVX_GisTreeForm::AddObjectNode(QTreeWidgetItem* parent, const std::string& text, bool visible,
                                                 TQMV_ID* object) {
    auto* node = new QTreeWidgetItem;
    node->setText(0, QString::fromStdString(text));
    node->setData(0, kObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(object)));
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    const auto [shown, hidden] = GisNodeImages(object);
    SetImage(node, visible ? shown : hidden);
    if (parent)
        parent->addChild(node);
    else
        ATreeView->addTopLevelItem(node);
    // Registering the node is what lets DeleteNode, SetCaption and the other calls of the model
    // accept its reference later.
    live_.insert(node);
    return node;
}

void TQVX_GisTreeForm::ToggleNodeImage(QTreeWidgetItem* node) { SetImage(node, ToggledNodeImage(ImageOf(node))); }

void TQVX_GisTreeForm::SetNodeImageVisible(QTreeWidgetItem* node, bool visible) {
    SetImage(node, VisibleNodeImage(ImageOf(node), visible));
}

// Only nodes with at least three ancestors are considered, so an object standing on one of the
// upper three levels is not found and gives null. The search compares addresses and does not touch
// the objects.
QTreeWidgetItem* TQVX_GisTreeForm::NodeOfObject(const TQMV_ID* object) const {
    for (QTreeWidgetItemIterator it(ATreeView); *it; ++it) {
        int level = 0;
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++level;
        if (level > 2 && ObjectOf(*it) == object) return *it;
    }
    return nullptr;
}

void TQVX_GisTreeForm::SelectNodeOfObject(TQMV_ID* object) {
    QTreeWidgetItem* node = NodeOfObject(object);
    if (!node) return;
    ATreeView->setCurrentItem(node);
    ATreeView->scrollToItem(node);
    if (ShowMedia) ShowMedia(object);
    // The menu is adapted after the current node is set, because UpdateMenu reads that node, and
    // before the panel is built from the menu.
    UpdateMenu();
    BuildButtonPanel(buttons_, *ButtonPanel, *pmTree, UseButtonPanel);
}

// The map selection is replaced even when the object has no node in the tree. It is cleared first
// so that the object ends up as the selected one.
void TQVX_GisTreeForm::SelectTreeObject(TQMV_ID* object) {
    SelectNodeOfObject(object);
    if (ClearMapSelection) ClearMapSelection();
    if (object) object->SetSelected(true);
}

void TQVX_GisTreeForm::Notify() { PostToAllForms(kMsgFieldChanged, 1, 0); }

// The redraw and the notification also follow a failure, since the action may have changed part of
// the model before it threw. Only exceptions derived from std::exception are caught here.
void TQVX_GisTreeForm::Run(const std::function<void()>& f, bool notify) {
    WaitCursor wait;
    try {
        f();
    } catch (const std::exception& e) {
        if (ShowError) ShowError(ExceptionWide::GetMessage(e));
    }
    if (Redraw) Redraw();
    if (notify) Notify();
}

void TQVX_GisTreeForm::NodeDoubleClicked(QTreeWidgetItem* node) {
    TQMV_ID* object = ObjectOf(node);
    if (!object) return;
    Run(
        [&] {
            ToggleNodeImage(node);
            // The model marks the nodes of what it shows or hides; this node keeps the toggled image.
            toggling_ = node;
            object->SetVisible(!object->GetVisible());
            toggling_ = nullptr;
        },
        false);
}

// A click on a node without an object changes nothing. The popup comes last, when the selection,
// the item visibility and the buttons already match the clicked node.
void TQVX_GisTreeForm::NodeReleased(QTreeWidgetItem* node, bool right, const QPoint& at) {
    TQMV_ID* object = ObjectOf(node);
    if (!object) return;
    ATreeView->setCurrentItem(node);
    if (ClearMapSelection) ClearMapSelection();
    object->SetSelected(true);
    PostToAllForms(kMsgFieldSelected, 1, 0);
    if (Redraw) Redraw();
    if (ShowMedia) ShowMedia(object);
    UpdateMenu();
    BuildButtonPanel(buttons_, *ButtonPanel, *pmTree, UseButtonPanel);
    if (right) PopupMenu(*pmTree, at);
}

void TQVX_GisTreeForm::UpdateMenu() {
    // Submenus are matched by the name of their menu action, since that is where the constructor
    // puts it.
    auto show = [this](const char* name, bool visible) {
        for (QAction* a : pmTree->findChildren<QAction*>(name)) a->setVisible(visible);
        for (QMenu* m : pmTree->findChildren<QMenu*>())
            if (m->menuAction()->objectName() == name) m->menuAction()->setVisible(visible);
    };
    // Items hidden for the previous node are brought back first; the tests below then hide what
    // does not suit the current object. Without an object they stay visible.
    for (const char* n : {"miYQVZoom", "miYQVP", "miYQVStyle", "miDeleteYQVMAp", "miRecognize", "miAssociate"}) show(n, true);
    TQMV_ID* object = ObjectOf(ATreeView->currentItem());
    if (!object) return;
    show("miYQVP", !dynamic_cast<TQMV_YQVWork*>(object));
    show("miMakeFiducial", dynamic_cast<TQMV_Point*>(object) != nullptr);
    show("miRecognize", dynamic_cast<TQMV_YQVMap*>(object) != nullptr);
}

// A drop only reorders siblings: both nodes need the same parent, and that parent must stand for
// an object with members. DropOn relies on this and uses the dragged node's parent unchecked.
bool TQVX_GisTreeForm::CanDrop(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target) const {
    if (!dragged || !target || dragged == target) return false;
    if (!dragged->parent() || dragged->parent() != target->parent()) return false;
    return dynamic_cast<TQMV_YQVObject*>(ObjectOf(target->parent())) != nullptr;
}

void TQVX_GisTreeForm::DropOn(QTreeWidgetItem* dragged, QTreeWidgetItem* target) {
    QTreeWidgetItem* parent = dragged->parent();
    auto* object = dynamic_cast<TQMV_YQVObject*>(ObjectOf(parent));
    if (!object) return;
    Run(
        [&] {
            parent->takeChild(parent->indexOfChild(dragged));
            // The target's index is taken after the removal, so the dragged node lands directly
            // before the target in both directions. With A B C D, dropping A on C leaves B C D, C
            // has index 1, and the result is B A C D.
            parent->insertChild(parent->indexOfChild(target), dragged);
            ATreeView->setCurrentItem(dragged);
            std::vector<TQMV_ID*> children;
            for (int i = 0; i < parent->childCount(); ++i) {
                TQMV_ID* child = ObjectOf(parent->child(i));
                // Orders are the node positions counted from 1, so B A C D gets 1, 2, 3, 4. The
                // database rows and the member list below both follow these numbers.
                child->OrderP = i + 1;
                children.push_back(child);
            }
            // Each composition row takes the order of its own point.
            if (TXNV_Database* db = object->Database) {
                std::vector<std::pair<int32_t, int32_t>> orders;
                for (TQMV_ID* child : children) orders.emplace_back(child->ID, child->OrderP);
                StoreCompositionOrder(*db, object->ID, orders);
            }
            std::vector<TQMV_ID*> members(object->Members.begin(), object->Members.end());
            // The pointers are copied out before the list is emptied and refilled in the new
            // order. The stable sort keeps members with equal orders as they stood, and the
            // recalculation has to come last to see the final sequence.
            std::stable_sort(members.begin(), members.end(),
                             [](const TQMV_ID* a, const TQMV_ID* b) { return a->OrderP < b->OrderP; });
            object->Members.Clear();
            for (TQMV_ID* m : members) object->Members.Add(m);
            object->Recalculate();
        },
        false);
}

// Jobs sort after everything else and count as equal among themselves; testing x first keeps two
// jobs from each being less than the other. Other nodes compare by OrderP, and a missing object is
// not less than a non-job.
bool TQVX_GisTreeForm::NodeLess(const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    const TQMV_ID* x = ObjectOf(a);
    const TQMV_ID* y = ObjectOf(b);
    if (dynamic_cast<const TQMV_YQVWork*>(x)) return false;
    if (dynamic_cast<const TQMV_YQVWork*>(y)) return true;
    return x && y && x->OrderP < y->OrderP;
}

void TQVX_GisTreeForm::Remove(TQMV_ID* object) {
    if (!object) return;
    Run(
        [&] {
            object->Delete(object);
            // The selection is emptied so that the deleted object does not linger in it for later
            // commands that work on the selection.
            if (root_) root_->Selection().Clear();
        },
        true);
}

void TQVX_GisTreeForm::Zoom(TQMV_ID* object) {
    Run(
        [&] {
            TExtent3D e;
            object->GetBounds(e);
            // An object without valid bounds leaves the view where it is.
            if (e.Valid && ZoomTo) ZoomTo(e);
        },
        false);
}

void TQVX_GisTreeForm::Properties(TQMV_ID* object) {
    if (ShowProperties) ShowProperties(object);
    if (Redraw) Redraw();
    Notify();
}

void TQVX_GisTreeForm::Style(TQMV_ID* object) {
    if (!root_) return;
    // The style editor works on the model's selection, not on the object passed in. An object
    // handed over by another window must therefore be selected first; the current node's object is
    // taken as selected already.
    if (object != ObjectOf(ATreeView->currentItem())) SelectTreeObject(object);
    Run([&] { root_->EditSelectedStyle(nullptr); }, true);
}

void TQVX_GisTreeForm::Recognize(TQMV_ID* object, int source) {
    Run(
        [&] {
            if (RecognizeObject) RecognizeObject(object, source);
        },
        true);
}

void TQVX_GisTreeForm::SetAssociated(TQMV_ID* object, bool associated) {
    if (!root_) return;
    // The flag is set on the model's selection, so an object other than the current node's is
    // selected beforehand, as in Style.
    if (object != ObjectOf(ATreeView->currentItem())) SelectTreeObject(object);
    Run([&] { root_->SetRecognizedFlag(associated); }, true);
}

void TQVX_GisTreeForm::MakeReference(TQMV_ID* object) {
    auto* point = dynamic_cast<TQMV_YQVPoint*>(object);
    if (!point) return;
    Run(
        [&] {
            // The site tree is refreshed only when the point was really added.
            if (point->AddAsReferencePoint() && RefreshSiteTree) RefreshSiteTree();
        },
        false);
}

void TQVX_GisTreeForm::Export(TQMV_ID* object, const std::string& format) {
    if (ExportObject) Run([&] { ExportObject(object, format); }, false);
}

// ---- The model's tree ----

TTreeNodeRef* TQVX_GisTreeForm::AddNode(TTreeNodeRef* parent, const std::string& caption, TQMV_ID* data, bool visible) {
    return Ref(AddObjectNode(Item(parent), caption, visible, data));
}

void TQVX_GisTreeForm::DeleteNode(TTreeNodeRef* node) {
    // The model may delete a parent before its children: a node goes once.
    QTreeWidgetItem* item = Item(node);
    // The reference may point to a node already freed with its parent, so it is looked up by
    // address before anything is read from it.
    if (!live_.count(item)) return;
    // Deleting an item also deletes its children, so the whole subtree leaves live_ first. If a
    // parent with two children goes, three entries are erased, and later calls for the children
    // return at the check above.
    std::vector<QTreeWidgetItem*> stack{item};
    while (!stack.empty()) {
        QTreeWidgetItem* n = stack.back();
        stack.pop_back();
        live_.erase(n);
        for (int i = 0; i < n->childCount(); ++i) stack.push_back(n->child(i));
    }
    delete item;
}

void TQVX_GisTreeForm::SetCaption(TTreeNodeRef* node, const std::string& caption) {
    if (live_.count(Item(node))) Item(node)->setText(0, QString::fromStdString(caption));
}

void TQVX_GisTreeForm::SetVisibleMark(TTreeNodeRef* node, bool visible) {
    // The node being double-clicked is skipped: NodeDoubleClicked has already switched its image.
    if (Item(node) != toggling_ && live_.count(Item(node))) SetNodeImageVisible(Item(node), visible);
}

TTreeNodeRef* TQVX_GisTreeForm::ParentNode(TTreeNodeRef* node) const {
    // A node the tree has already let go (its parent went first) has none.
    if (!live_.count(Item(node))) return nullptr;
    return Ref(Item(node)->parent());
}

void TQVX_GisTreeForm::Expand(TTreeNodeRef* node) {
    if (live_.count(Item(node))) Item(node)->setExpanded(true);
}

void TQVX_GisTreeForm::ShowObject(TQMV_ID* object) { SelectNodeOfObject(object); }

void TQVX_GisTreeForm::Clear() {
    ClearButtonList(buttons_);
    // Emptying the set makes the node methods ignore references the model still holds to the nodes
    // destroyed on the next line.
    live_.clear();
    ATreeView->clear();
}

}  // namespace qvx
