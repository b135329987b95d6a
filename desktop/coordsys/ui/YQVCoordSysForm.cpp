/*
 * Drives a window that shows coordinate systems as a tree beside a details panel and lets the user
 * gather systems into favourites or a project list. The data lives in the nodes of tree_, loaded
 * on demand through db_; SyncTree mirrors them into widget items and items_ maps node to item, so
 * code changes nodes first and syncs afterwards. Selecting a node fills the panel's fields and
 * tags, from which GetTransformations builds the candidate definitions that the commands then act
 * on. While filling_ is set, the tree's selection and expansion signals are ignored.
 * ChooseCoordSys puts the window into a dialog and turns the final selection into an object the
 * caller owns.
 */
#include "YQVCoordSysForm.h"
#include "WaitCursor.h"

#include "AdjGrid2GroundForm.h"
#include "TransformParamsForm.h"

#include "coordsys/DefinitionText.h"
#include "coordsys/QcsFiles.h"
#include "coordsys/YQVCoordSys.h"
#include "coordsys/CoordSysServices.h"
#include "core/Exceptions.h"
#include "core/MessageDialog.h"
#include "core/RegistryValues.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "core/Wgs84Definitions.h"
#include "FormHelpers.h"

#include <QApplication>
#include <QFont>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <unordered_set>

namespace qvx {

namespace {

using formhelpers::Q;
using formhelpers::S;
std::string Ui(int id) { return TQVX_ResStrings::Instance().GetStr(id); }

// Tree items in natural order: the numbers inside names compare as numbers
// ("UTM zone 3N" before "UTM zone 39S", "ITRF88" before "ITRF2000"), other
// characters without regard to letter case.
int NaturalCompare(const QString& a, const QString& b) {
    // Two cursors walk the texts together, consuming a whole digit run or one character per step.
    // For "zone 3N" and "zone 39S" the runs are "3" and "39", and the answer is -1 before the
    // letters are reached.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            // Leading zeros are skipped so that the run lengths below measure size: "007" and "7"
            // both leave one digit and count as equal here.
            qsizetype i2 = i, j2 = j;
            while (i2 < a.size() && a[i2] == u'0') ++i2;
            while (j2 < b.size() && b[j2] == u'0') ++j2;
            qsizetype ie = i2, je = j2;
            while (ie < a.size() && a[ie].isDigit()) ++ie;
            while (je < b.size() && b[je].isDigit()) ++je;
            // Without leading zeros the longer run is the larger number. Comparing lengths and
            // then digits avoids a conversion to integer, so a run of any length cannot overflow.
            if (ie - i2 != je - j2) return ie - i2 < je - j2 ? -1 : 1;
            // Runs of equal length are decided by the first digit that differs: 1988 against 2000
            // ends at '1' < '2' with -1.
            for (qsizetype k = 0; k < ie - i2; ++k)
                if (a[i2 + k] != b[j2 + k]) return a[i2 + k] < b[j2 + k] ? -1 : 1;
            // The numbers are equal, but their runs may differ in length because of zeros, so each
            // cursor jumps to the end of its own run.
            i = ie, j = je;
            continue;
        }
        const QChar x = a[i].toCaseFolded(), y = b[j].toCaseFolded();
        if (x != y) return x < y ? -1 : 1;
        ++i, ++j;
    }
    // One text ran out while all before it matched: the shorter one sorts first.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    // Texts that match under the loose rules, such as "A1" and "a01", still get a fixed order from
    // this exact comparison; 0 is left for identical texts.
    return QString::compare(a, b);
}

// QTreeWidget sorts through the items' operator<, so overriding it is what gives sortByColumn the
// natural order. SyncTree must create this type, since a plain QTreeWidgetItem would sort by Qt's
// own rule.
class NaturalOrderItem : public QTreeWidgetItem {
public:
    bool operator<(const QTreeWidgetItem& other) const override { return NaturalCompare(text(0), other.text(0)) < 0; }
};

// Blanks, tabs and line breaks removed, letter case kept: the project
// root's test for a system it already holds.
std::string WithoutBlanks(std::string_view text) {
    // Blanks inside quoted names go too, so "WGS 84" and "WGS84" compare equal. Letter case still
    // tells two definitions apart.
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
    return out;
}

// Splits a tag at its first line break: "A\r\nB" gives {"A", "B"}, and a tag without a break gives
// itself and an empty second part. Tags of this form carry an id and a zone in systemTag_ and
// verticalTag_.
std::pair<std::string, std::string> SplitCrLf(const std::string& tag) {
    const auto p = tag.find("\r\n");
    if (p == std::string::npos) return {tag, {}};
    return {tag.substr(0, p), tag.substr(p + 2)};
}

// The item data role that holds the node's address; it lies in the range Qt leaves to
// applications.
constexpr int kNodeRole = Qt::UserRole + 1;

}  // namespace

// Turns a node's icon number into a picture by way of the desktop's icon theme. The numbers 13 to
// 17 share the pictures of 0 to 4.
QIcon CoordSysImage(int icon) {
    const char* name = nullptr;
    switch (icon) {
        case 0:
        case 13:
            name = "globe";
            break;  // geocentric
        case 1:
        case 14:
            name = "applications-internet";
            break;  // geodetic
        case 2:
        case 15:
            name = "map-flat";
            break;  // grid
        case 3:
        case 16:
            name = "crosshairs";
            break;  // local
        case 4:
        case 17:
            name = "office-chart-area";
            break;  // vertical
        case 5:
            name = "view-statistics";
            break;  // geoid
        case 7:
            name = "folder";
            break;
        case 8:
            name = "server-database";
            break;
        case 10:
            name = "bookmarks";
            break;
        case 19:
            name = "flag";
            break;
        default:
            break;
    }
    // A number without a case above and a name the theme lacks both end as a null icon, which the
    // style's standard icons then replace, so the tree keeps its icons where no theme is
    // installed.
    QIcon i = name ? QIcon::fromTheme(name) : QIcon();
    if (i.isNull()) {
        QStyle* st = QApplication::style();
        i = st->standardIcon(icon == 7 || icon == 10 || icon == 8 ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    }
    return i;
}

// --- tree widget ----------------------------------------------------------------

TCoordSysTreeWidget::TCoordSysTreeWidget(TQVX_YQVCoordSysForm& form, QWidget* parent) : QTreeWidget(parent), form_(form) {
    setHeaderHidden(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    // Dragging is switched on in the view for its pointer handling; what a drop does is settled in
    // dropEvent, which does not call the base class.
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // Qt's own item editor stays off because renaming runs through the window's StartRename, which
    // decides what may be renamed.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setToolTip("Drag and drop");
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
}

// Accepts drags that began in this same widget. A drag from a second window of this kind is
// refused as well, since its nodes belong to another node tree.
void TCoordSysTreeWidget::dragEnterEvent(QDragEnterEvent* e) {
    if (e->source() == this)
        e->acceptProposedAction();
    else
        e->ignore();
}

// Repeats the test while the pointer moves, because Qt also asks at each move whether a drop is
// possible.
void TCoordSysTreeWidget::dragMoveEvent(QDragMoveEvent* e) {
    if (e->source() == this)
        e->acceptProposedAction();
    else
        e->ignore();
}

void TCoordSysTreeWidget::dropEvent(QDropEvent* e) {
    // The window's own table decides; Qt never moves the items itself.
    e->setDropAction(Qt::IgnoreAction);
    // Accepted with IgnoreAction, the drag reports no move to the view that started it. With
    // MoveAction the view would delete the dragged rows afterwards, behind the back of items_.
    e->accept();
    // The dragged node is taken from the selection rather than from the event's data, since
    // pressing on an item makes it current. A drop on blank space gives a null target and does
    // nothing.
    TCrsTreeNode* dragged = form_.SelectedNode();
    TCrsTreeNode* target = form_.NodeOf(itemAt(e->position().toPoint()));
    if (e->source() != this || !dragged || !target) return;
    form_.DropNode(dragged, target);
}

void TCoordSysTreeWidget::mousePressEvent(QMouseEvent* e) {
    // A right click selects.
    if (e->button() == Qt::RightButton)
        if (QTreeWidgetItem* it = itemAt(e->position().toPoint())) setCurrentItem(it);
    // The base class makes the clicked item current, so it has to run before SelectedNode is read
    // for the name field.
    QTreeWidget::mousePressEvent(e);
    // The save dialogs' name field follows the clicked system.
    if (TCrsTreeNode* n = form_.SelectedNode(); n && !IsFolderIcon(n->Icon) && form_.pName->isVisible())
        form_.edName->setText(Q(n->Caption));
}

void TCoordSysTreeWidget::mouseReleaseEvent(QMouseEvent* e) {
    QTreeWidget::mouseReleaseEvent(e);
    // The menu opens on release, after the press has selected the item, so its commands act on
    // what lies under the pointer. A click on blank space opens nothing.
    if (e->button() == Qt::RightButton && form_.PopupEnabled && itemAt(e->position().toPoint()))
        form_.Popup(e->globalPosition().toPoint());
}

void TCoordSysTreeWidget::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Delete) {
        // DeleteSelected decides by the node's root what may go; on the database's nodes the key
        // does nothing.
        form_.DeleteSelected();
        return;
    }
    QTreeWidget::keyPressEvent(e);
}

// --- the window -----------------------------------------------------------------

std::function<void(const std::string&)>& TQVX_YQVCoordSysForm::DeviceExportHook() {
    // One hook shared by all windows of the program, returned by reference so that a host can
    // assign it. While it is empty, ExportToDevice has nobody to hand the file to and returns.
    static std::function<void(const std::string&)> hook;
    return hook;
}

// The short form uses projectList for both flags: the window's project-list mode and the
// database's ProjectListFlag.
TQVX_YQVCoordSysForm::TQVX_YQVCoordSysForm(int mode, bool projectList, QWidget* parent)
    : TQVX_YQVCoordSysForm(mode, projectList, projectList, parent) {}

// The order of the steps counts. BuildWindow creates the widgets that SyncTree and HeightChanged
// write to, and the default project systems join the nodes before the sync, so that one pass shows
// them all.
TQVX_YQVCoordSysForm::TQVX_YQVCoordSysForm(int mode, bool projectList, bool lastProjectSystems, QWidget* parent)
    : TQVX_MLang_Form(parent, false), mode_(mode), projectList_(projectList) {
    setObjectName("QVX_YQVCoordSysForm");
    PromoteUserSystemsToFavorites();
    BuildWindow();
    db_.Connect();
    db_.ProjectListFlag = lastProjectSystems;
    db_.FillTree(tree_, mode_);
    if (projectList_) AddDefaultProjectSystems();
    filling_ = true;
    SyncTree();
    filling_ = false;

    // Setting the index in code does not emit activated, the signal the box is connected to, so
    // HeightChanged is called by hand to set up the rows and the transformation list.
    cbCoordinateSystemHeight->setCurrentIndex(0);
    HeightChanged();
    // The project's list (project properties) takes a chosen system by its
    // button too, not only by dragging it onto the project's root.
    btApply->setVisible(mode_ == 0 || projectList_);
    if (projectList_ && mode_ != 0) btApply->setText("Add to project");
    btSetProjectSystem->setVisible(projectList_);
    // The mode picks what the apply button does: mode 0 adds to the favourites, mode 7 has no
    // action, and the others add to the project. An empty ApplyClick makes the button's handler do
    // nothing.
    switch (mode_) {
        case 0:
            ApplyClick = [this] { AddToFavorites(); };
            btApply->setText(btAddFavorit->text());
            break;
        case 2:
            // The details panel is hidden from the start.
            ToggleInfo();
            ApplyClick = [this] { AddToProject(); };
            break;
        case 7:
            ApplyClick = nullptr;
            break;
        default:
            ApplyClick = [this] { AddToProject(); };
            break;
    }
    // File names are asked for through replaceable functions, so a host can supply a name without
    // a dialog. A cancelled dialog gives an empty name, which the callers take as "do nothing".
    SelectSaveFileName = [this](const std::string& filter) { return S(QFileDialog::getSaveFileName(this, {}, {}, Q(filter))); };
    SelectOpenFileName = [this](const std::string& filter) { return S(QFileDialog::getOpenFileName(this, {}, {}, Q(filter))); };
    FormCreated();
}

TQVX_YQVCoordSysForm::~TQVX_YQVCoordSysForm() {
    // The widget items point into the node tree: they go first.
    filling_ = true;
    // Child widgets are destroyed after the members of this class, so without this the items would
    // outlive tree_. Clearing also changes the current item, and filling_ keeps OnCurrentChanged
    // out of it.
    tvCoordSysTree->clear();
    items_.clear();
}

void TQVX_YQVCoordSysForm::BuildWindow() {
    // The plain widget flag lets the form be embedded in another window's layout, as
    // ChooseCoordSys does.
    setWindowFlags(Qt::Widget);
    resize(450, 432);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    TntSplitter1 = new QSplitter(Qt::Horizontal, this);
    TntSplitter1->setObjectName("TntSplitter1");
    TntSplitter1->setHandleWidth(8);
    outer->addWidget(TntSplitter1, 1);

    // Both panels are created as children of the splitter, so it has to exist first; the addWidget
    // calls below fix their order.
    BuildTreePanel();
    BuildDescriptionPanel();
    TntSplitter1->addWidget(pTree);
    TntSplitter1->addWidget(pButtn);
    TntSplitter1->setStretchFactor(0, 1);
    // The widths add up to the window's: 265 for the tree, 8 for the handle and 177 for the panel
    // make 450. ToggleInfo uses the same numbers.
    TntSplitter1->setSizes({265, 177});

    pName = new QWidget(this);
    pName->setObjectName("pName");
    auto* nl = new QHBoxLayout(pName);
    nl->setContentsMargins(8, 6, 8, 6);
    auto* lName = new QLabel("Name", pName);
    lName->setObjectName("lName");
    edName = new QLineEdit(pName);
    edName->setObjectName("edName");
    nl->addWidget(lName);
    nl->addWidget(edName, 1);
    outer->addWidget(pName);
    // Hidden until a host shows it. Its visibility also serves as a switch: mousePressEvent copies
    // captions into the name field, and ConfirmSaveName checks for an existing name, while it is
    // visible.
    pName->hide();

    // Run-time texts.
    lCoordinateSystem->setText(Q(Ui(327)));
    lGridSystem->setText(Q(Ui(270)));
    lVerticalSystem->setText(Q(Ui(710)));
    lVerticalSystemZone->setText(Q(Ui(288)));
    lCoordinateSystemHeight->setText(Q(Ui(108)));
    // The order of these two entries is a rule: index 1 means orthometric heights in ShowPairs,
    // GetTransformations and FillDetailsFromNode.
    cbCoordinateSystemHeight->addItem(Q(Ui(134)));
    cbCoordinateSystemHeight->addItem(Q(Ui(680)));
    lGeoid->setText(Q(Ui(331)));
    lTransformations->setText(Q(Ui(711)));
    GridSystemPairVisible(false);
    BuildTreeMenu();

    // These signals also fire when code rebuilds the items, hence the test of filling_; without it
    // a half-synced tree would start loading details.
    connect(tvCoordSysTree, &QTreeWidget::currentItemChanged, this, [this] {
        if (!filling_) OnCurrentChanged();
    });
    // Opening an item loads its node's children on demand through ExpandNode.
    connect(tvCoordSysTree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* it) {
        if (!filling_) ExpandNode(NodeOf(it));
    });
    connect(tvCoordSysTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) { StartRename(NodeOf(it)); });
    // activated reports the user's choices alone, so code that sets the index has to call
    // HeightChanged or ShowPairs itself.
    connect(cbCoordinateSystemHeight, &QComboBox::activated, this, [this] { HeightChanged(); });
    // ApplyClick is looked up at the moment of the click, so it may be assigned after this
    // connection is made, as the constructor does.
    connect(btApply, &QPushButton::clicked, this, [this] {
        if (ApplyClick) ApplyClick();
    });
    cbCoordinateSystemHeight->installEventFilter(this);
}

void TQVX_YQVCoordSysForm::BuildTreePanel() {
    pTree = new QWidget(TntSplitter1);
    pTree->setObjectName("pTree");
    auto* tl = new QVBoxLayout(pTree);
    tl->setContentsMargins(0, 0, 0, 0);
    edSearch = new QLineEdit(pTree);
    edSearch->setObjectName("edSearch");
    edSearch->setPlaceholderText("Search by name or EPSG code, then Enter");
    edSearch->setClearButtonEnabled(true);
    tl->addWidget(edSearch);
    tvCoordSysTree = new TCoordSysTreeWidget(*this, pTree);
    tvCoordSysTree->setObjectName("tvCoordSysTree");
    tl->addWidget(tvCoordSysTree);
    // The search runs on Enter rather than while typing, since it queries the database and
    // rebuilds part of the tree.
    connect(edSearch, &QLineEdit::returnPressed, this, [this] { FindSystems(S(edSearch->text())); });
    // Emptying the field, by hand or with its clear button, calls FindSystems with no text, which
    // removes the old "Found" node. A field of blanks counts as empty.
    connect(edSearch, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (t.trimmed().isEmpty()) FindSystems({});
    });
}

void TQVX_YQVCoordSysForm::BuildDescriptionPanel() {
    pButtn = new QWidget(TntSplitter1);
    pButtn->setObjectName("pButtn");
    pButtn->setMinimumWidth(177);
    auto* dl = new QVBoxLayout(pButtn);
    dl->setContentsMargins(8, 3, 8, 4);
    dl->setSpacing(2);
    // Both helpers append to the layout, so the order of the calls below is the order of the rows
    // from top to bottom.
    auto label = [&](const char* name, const char* text) {
        auto* l = new QLabel(text, pButtn);
        l->setObjectName(name);
        dl->addWidget(l);
        return l;
    };
    // The fields are read-only displays, yet their text is also state: GetTransformations tests
    // whether the system's name is empty, and ShowPairs whether the zone is.
    auto edit = [&](const char* name) {
        auto* e = new QLineEdit(pButtn);
        e->setObjectName(name);
        e->setReadOnly(true);
        dl->addWidget(e);
        dl->addSpacing(6);
        return e;
    };
    lCoordinateSystem = label("lCoordinateSystem", "Coordinate system");
    eCoordinateSystem = edit("eCoordinateSystem");
    lGridSystem = label("lGridSystem", "Projection");
    eGridSystem = edit("eGridSystem");
    lCoordinateSystemHeight = label("lCoordinateSystemHeight", " Height");
    cbCoordinateSystemHeight = new QComboBox(pButtn);
    cbCoordinateSystemHeight->setObjectName("cbCoordinateSystemHeight");
    dl->addWidget(cbCoordinateSystemHeight);
    dl->addSpacing(6);
    lVerticalSystem = label("lVerticalSystem", "Height System ");
    eVerticalSystem = edit("eVerticalSystem");
    lVerticalSystemZone = label("lVerticalSystemZone", "Zone ");
    eVerticalSystemZone = edit("eVerticalSystemZone");
    lGeoid = label("lGeoid", "Geoid");
    eGeoid = edit("eGeoid");
    lTransformations = label("lTransformations", "Transformations");
    cbTransformations = new QComboBox(pButtn);
    cbTransformations->setObjectName("cbTransformations");
    // Long transformation names must not widen the panel, so the box takes its width from a
    // minimum length and not from its contents.
    cbTransformations->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    dl->addWidget(cbTransformations);
    dl->addStretch(1);
    btAddFavorit = new QPushButton("Add to Favorites", pButtn);
    btAddFavorit->setObjectName("btAddFavorit");
    // This button is hidden and not placed in the layout; in mode 0 the constructor borrows its
    // text for btApply.
    btAddFavorit->hide();
    btAddProject = new QPushButton("Add to Project", pButtn);
    btAddProject->setObjectName("btAddProject");
    btAddProject->hide();
    btApply = new QPushButton("Add", pButtn);
    btApply->setObjectName("btApply");
    dl->addWidget(btApply, 0, Qt::AlignHCenter);
    btSetProjectSystem = new QPushButton("Set as project system", pButtn);
    btSetProjectSystem->setObjectName("btSetProjectSystem");
    btSetProjectSystem->hide();
    dl->addWidget(btSetProjectSystem, 0, Qt::AlignHCenter);
}

void TQVX_YQVCoordSysForm::BuildTreeMenu() {
    pmCoordSys = new QMenu(this);
    pmCoordSys->setObjectName("pmCoordSys");
    // Adds an entry with an object name to find it by. The window is the connection's context, so
    // the handler goes when the window does.
    auto item = [&](QMenu* m, const char* name, const char* text, auto slot) {
        QAction* a = m->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    miAddFolder = item(pmCoordSys, "miAddFolder", "Add Folder", [this] { AddFolder(); });
    miDeleteSeleted = item(pmCoordSys, "miDeleteSeleted", "Delete", [this] { DeleteSelected(); });
    pmCoordSys->addSeparator();
    miImportCS = item(pmCoordSys, "miImportCS", "Import", [this] { ImportQcs(); });
    QMenu* exportMenu = pmCoordSys->addMenu("Export");
    // A submenu is shown or hidden through its menu action, so this is what UpdatePopupItems
    // switches to hide the whole export branch.
    miExportCS = exportMenu->menuAction();
    miExportCS->setObjectName("miExportCS");
    miQCS = item(exportMenu, "miQCS", "QCS", [this] { ExportQcs(); });
    miExporttoYQV = item(exportMenu, "miExporttoYQV", "Export to YQV", [this] { ExportToDevice(); });
    miInfo = item(pmCoordSys, "miInfo", "Info", [this] { ToggleInfo(); });
    // A click flips Qt's check mark first; ToggleInfo then sets it from infoShown_, which is the
    // state that counts.
    miInfo->setCheckable(true);
    miInfo->setChecked(true);
    miShowParams = item(pmCoordSys, "miShowParams", "Parameters", [this] { ShowParams(); });
    miAdjGrid2Grnd = item(pmCoordSys, "miAdjGrid2Grnd", "Grid-To-Ground", [this] { AdjGrid2Grnd(); });
    miSetProjectSystem = item(pmCoordSys, "miSetProjectSystem", "Set as project system", [this] { SetAsProjectSystem(); });
    connect(btSetProjectSystem, &QPushButton::clicked, this, [this] { SetAsProjectSystem(); });
}

// --- the node tree and the widget tree ------------------------------------------

TCrsTreeNode* TQVX_YQVCoordSysForm::NodeOf(const QTreeWidgetItem* item) const {
    if (!item) return nullptr;
    // The node's address is stored as an integer. Nodes are held by unique_ptr, so the address
    // stays good while the sibling list grows, but it dies with the node: items must go no later
    // than their nodes.
    return reinterpret_cast<TCrsTreeNode*>(item->data(0, kNodeRole).value<quintptr>());
}

QTreeWidgetItem* TQVX_YQVCoordSysForm::ItemOf(const TCrsTreeNode* node) const {
    // Null for a node that SyncTree has not yet given an item, so callers have to test the result.
    const auto it = items_.find(node);
    return it == items_.end() ? nullptr : it->second;
}

TCrsTreeNode* TQVX_YQVCoordSysForm::SelectedNode() const { return NodeOf(tvCoordSysTree->currentItem()); }

// Selects the node's item if there is one; a node not yet synced is passed over silently, which is
// why callers run SyncTree first.
void TQVX_YQVCoordSysForm::SelectNode(TCrsTreeNode* node) {
    QTreeWidgetItem* it = ItemOf(node);
    if (!it) return;
    // Opening a closed ancestor fires itemExpanded, so its level is loaded and synced unless
    // filling_ is set. Making the item current afterwards is what fills the details.
    for (QTreeWidgetItem* p = it->parent(); p; p = p->parent()) p->setExpanded(true);
    tvCoordSysTree->setCurrentItem(it);
    tvCoordSysTree->scrollToItem(it);
}

// Drops the map entries of an item and all items below it. It deletes no widget item: the caller
// does that, and the children go with it.
void TQVX_YQVCoordSysForm::RemoveItemsOf(QTreeWidgetItem* item) {
    for (int i = 0; i < item->childCount(); ++i) RemoveItemsOf(item->child(i));
    items_.erase(NodeOf(item));
}

// Brings the widget items in line with the nodes below the given one, or with the whole tree for
// null. Items whose nodes remain are kept, and with them their expansion and selection. A node
// without an item is left alone.
void TQVX_YQVCoordSysForm::SyncTree(TCrsTreeNode* node) {
    // The old value is put back at the end, so a call from code that had already muted the signals
    // does not unmute them too early.
    const bool wasFilling = filling_;
    filling_ = true;
    // With sorting on, an insertion or a changed caption could reorder the items and shift the
    // indexes used in the loops below.
    tvCoordSysTree->setSortingEnabled(false);
    std::function<void(QTreeWidgetItem*, const std::vector<std::unique_ptr<TCrsTreeNode>>&)> sync =
        [&](QTreeWidgetItem* parentItem, const std::vector<std::unique_ptr<TCrsTreeNode>>& children) {
            // Items whose node is gone first, then the missing items.
            std::unordered_set<const TCrsTreeNode*> present;
            for (const auto& c : children) present.insert(c.get());
            const int count = parentItem ? parentItem->childCount() : tvCoordSysTree->topLevelItemCount();
            // Counting down, because deleting an item shifts those after it but not those still to
            // be visited.
            for (int i = count - 1; i >= 0; --i) {
                QTreeWidgetItem* it = parentItem ? parentItem->child(i) : tvCoordSysTree->topLevelItem(i);
                // An item goes when its node is no longer among these children, whether destroyed
                // or moved to another parent, or when the map names a different item for that
                // node. The pointer is compared and not followed, so a dead node does no harm
                // here.
                if (!present.count(NodeOf(it)) || items_[NodeOf(it)] != it) {
                    // The map entries go first, because they are looked up through data stored in
                    // the items.
                    RemoveItemsOf(it);
                    delete it;
                }
            }
            for (const auto& c : children) {
                QTreeWidgetItem* it = ItemOf(c.get());
                if (!it) {
                    it = new NaturalOrderItem;
                    it->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(c.get())));
                    if (parentItem)
                        parentItem->addChild(it);
                    else
                        tvCoordSysTree->addTopLevelItem(it);
                    items_[c.get()] = it;
                }
                // Written for kept items too, which is how a changed caption reaches the tree.
                it->setText(0, Q(c->Caption));
                it->setIcon(0, CoordSysImage(c->Icon));
                sync(it, c->Children);
            }
        };
    if (!node)
        sync(nullptr, tree_.Roots);
    else if (QTreeWidgetItem* it = ItemOf(node)) {
        it->setText(0, Q(node->Caption));
        sync(it, node->Children);
    }
    tvCoordSysTree->setSortingEnabled(true);
    tvCoordSysTree->sortByColumn(0, Qt::AscendingOrder);
    filling_ = wasFilling;
}

// Shows the hits for a name or code under a "Found" node and returns their number. The previous
// result goes first, so a text of fewer than two characters simply clears it and gives 0.
int TQVX_YQVCoordSysForm::FindSystems(const std::string& text) {
    if (searchNode_) {
        RemoveNode(searchNode_);
        searchNode_ = nullptr;
    }
    const std::string wanted = TrimControls(text);
    if (wanted.size() < 2) return 0;
    WaitCursor wait;
    // Under the database's root where the window shows it; else (the
    // project's list) a root of its own that the database's nodes behave in.
    TCrsTreeNode* root = tree_.FindRootNode(0);
    // The root's normal children are loaded before the search node is added. Afterwards the root
    // would have a child already, and this test would skip the load.
    if (root && !root->HasChildren()) db_.FillCrsLevel(tree_, nullptr);
    searchNode_ = root ? root->Add("Found: " + wanted, 7, db_.StoreText("SEARCH")) : tree_.AddRoot("Found: " + wanted, 7, 0);
    constexpr int kLimit = 200;
    const int found = db_.FindSystems(*searchNode_, wanted, kLimit);
    // 37 hits for "utm" give "Found: utm (37)"; at the limit it reads "Found: utm (200+)", since
    // the search stopped there and more may exist.
    searchNode_->Caption = "Found: " + wanted + " (" + std::to_string(found) + (found >= kLimit ? "+" : "") + ")";
    SyncTree(root);
    if (QTreeWidgetItem* it = root ? ItemOf(root) : nullptr) it->setExpanded(true);
    if (QTreeWidgetItem* it = ItemOf(searchNode_)) it->setExpanded(true);
    // Selecting the first hit fills the details straight away.
    if (searchNode_ && !searchNode_->Children.empty()) SelectNode(searchNode_->Children.front().get());
    return found;
}

// Loads the node's children according to its root and then syncs them. Roots other than the
// database's and the favourites' hold their nodes in memory already. Commands call this too,
// before they search, count or add children.
void TQVX_YQVCoordSysForm::ExpandNode(TCrsTreeNode* node) {
    if (!node) return;
    WaitCursor wait;
    switch (RootDataOf(node)) {
        case 0:
            db_.FillCrsLevel(tree_, node);
            break;
        case 2:
            db_.FillFavorites(tree_, node);
            break;
        default:
            break;
    }
    SyncTree(node);
}

// Searches depth first for an exact caption and returns the first match. The start node itself is
// not tested, and levels not yet loaded are not opened, so a null result does not prove that the
// system is absent.
TCrsTreeNode* TQVX_YQVCoordSysForm::FindNodeByCaption(const std::string& caption, TCrsTreeNode* start) {
    std::function<TCrsTreeNode*(const std::vector<std::unique_ptr<TCrsTreeNode>>&)> find =
        [&](const std::vector<std::unique_ptr<TCrsTreeNode>>& list) -> TCrsTreeNode* {
        for (const auto& c : list) {
            if (c->Caption == caption) return c.get();
            if (TCrsTreeNode* f = find(c->Children)) return f;
        }
        return nullptr;
    };
    return find(start ? start->Children : tree_.Roots);
}

// Removes a node together with its item. The item goes first, while the node still exists; the
// pointer passed in is dead afterwards.
void TQVX_YQVCoordSysForm::RemoveNode(TCrsTreeNode* node) {
    if (!node) return;
    if (QTreeWidgetItem* it = ItemOf(node)) {
        const bool wasFilling = filling_;
        // Deleting the current item makes Qt pick another one, and the details should not follow
        // that.
        filling_ = true;
        RemoveItemsOf(it);
        delete it;
        filling_ = wasFilling;
    }
    // A rename still open on this node is called off, or FinishRename would write into a destroyed
    // node.
    if (renameNode_ == node) renameNode_ = nullptr;
    if (node->Parent)
        node->Parent->Remove(node);
    else
        std::erase_if(tree_.Roots, [&](const auto& r) { return r.get() == node; });
}

void TQVX_YQVCoordSysForm::AddDefaultProjectSystems() {
    TCrsTreeNode* p = tree_.FindRootNode(3);
    if (!p) return;
    // A system that is already there is recognised by its definition without blanks, so a refill
    // does not double it. Both defaults have the caption "WGS 84" and are told apart by their
    // icons, 1 for geographic and 0 for geocentric.
    const auto addOnce = [&](const std::string& definition, int icon) {
        for (const auto& c : p->Children)
            if (WithoutBlanks(c->Text()) == WithoutBlanks(definition)) return;
        p->Add("WGS 84", icon, db_.StoreText(definition));
    };
    addOnce(wgs84::GeographicDefinition(), 1);
    addOnce(wgs84::GeocentricDefinition(), 0);
}

// --- coordinate-system objects --------------------------------------------------

std::unique_ptr<TQVX_YQVCoordSys> TQVX_YQVCoordSysForm::GetNeedDestroyCoordSysConvert(TCrsTreeNode* node) const {
    // Builds a coordinate-system object that the caller owns. The result is null for a null node,
    // for an icon that has no kind text and for a node without a definition, so callers must test
    // it.
    if (!node) return nullptr;
    const std::string kind = KindTextOfImage(node->Icon);
    if (kind.empty() || node->Text().empty()) return nullptr;
    auto cs = std::make_unique<TQVX_YQVCoordSys>();
    cs->LoadFromXml(kind, node->Caption, node->Text());
    cs->NeedDestroy = true;
    return cs;
}

TQVX_YQVCoordSys* TQVX_YQVCoordSysForm::GetCoordSysConvert(TCrsTreeNode* node) {
    // The window keeps this object itself and frees the previous one here, so a pointer from an
    // earlier call is dead after the next. Callers must neither delete it nor hold on to it.
    owned_.reset();
    owned_ = GetNeedDestroyCoordSysConvert(node);
    if (owned_) owned_->NeedDestroy = false;
    return owned_.get();
}

// The result belongs to the window, with the same short life as that of GetCoordSysConvert.
TQVX_YQVCoordSys* SelectedCoordSys(TQVX_YQVCoordSysForm& form) {
    TCrsTreeNode* n = form.SelectedNode();
    return n ? form.GetCoordSysConvert(n) : nullptr;
}

// --- details --------------------------------------------------------------------

void TQVX_YQVCoordSysForm::SetViewByCoordType(int kind) {
    // The label's text doubles as state: GetTypeByView recovers the kind by comparing it with the
    // same strings, so the numbers in both methods have to agree.
    switch (kind) {
        case 0:
            lCoordinateSystem->setText(Q(Ui(713)));
            break;
        case 1:
            lCoordinateSystem->setText(Q(Ui(712)));
            break;
        case 2:
            lCoordinateSystem->setText(Q(Ui(269)));
            break;
        case 3:
            lCoordinateSystem->setText(Q(Ui(272)));
            break;
        default:
            lCoordinateSystem->setText(Q(Ui(327)));
            break;
    }
    GridSystemPairVisible(kind == 2);
}

int TQVX_YQVCoordSysForm::GetTypeByView() const {
    // Tells kinds 2 and 1 apart by the label; whatever else stands there gives 0.
    const std::string t = S(lCoordinateSystem->text());
    if (t == Ui(269)) return 2;
    if (t == Ui(712)) return 1;
    return 0;
}

void TQVX_YQVCoordSysForm::GridSystemPairVisible(bool visible) {
    lGridSystem->setVisible(visible);
    eGridSystem->setVisible(visible);
}

void TQVX_YQVCoordSysForm::ShowPairs() {
    const bool orthometric = cbCoordinateSystemHeight->currentIndex() == 1;
    for (QWidget* w : {static_cast<QWidget*>(lVerticalSystem), static_cast<QWidget*>(eVerticalSystem),
                       static_cast<QWidget*>(lGeoid), static_cast<QWidget*>(eGeoid)})
        w->setVisible(orthometric);
    // The zone row appears when there is a zone to show, so the field must be filled before this
    // method runs.
    const bool zone = orthometric && !eVerticalSystemZone->text().isEmpty();
    lVerticalSystemZone->setVisible(zone);
    eVerticalSystemZone->setVisible(zone);
}

// The height kind decides which rows are visible and whether the vertical part enters the request,
// so both are refreshed together.
void TQVX_YQVCoordSysForm::HeightChanged() {
    ShowPairs();
    GetTransformations();
}

bool TQVX_YQVCoordSysForm::eventFilter(QObject* watched, QEvent* event) {
    // The height kind changes only by mouse: Up and Down become Enter.
    if (watched == cbCoordinateSystemHeight && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) return true;
    }
    // Both keys end the rename by moving the focus to the tree, which makes the editor emit
    // editingFinished and so run FinishRename. Escape first restores the old caption, and
    // RenameNode then finds nothing changed.
    if (watched == renameEdit_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            renameEdit_->setText(Q(renameOld_));
            tvCoordSysTree->setFocus();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            tvCoordSysTree->setFocus();
            return true;
        }
    }
    return TQVX_MLang_Form::eventFilter(watched, event);
}

void TQVX_YQVCoordSysForm::OnCurrentChanged() {
    TCrsTreeNode* node = SelectedNode();
    // Root nodes describe no system and leave the panel as it was.
    if (!node || !node->Parent) return;
    WaitCursor wait;
    FillDetailsFromNode(node);
}

void TQVX_YQVCoordSysForm::FillDetailsFromNode(TCrsTreeNode* node) {
    const int r = RootDataOf(node);
    // A database node is one part of a system. Picking a vertical node leaves systemTag_ alone and
    // picking a horizontal one leaves verticalTag_, so two clicks combine into a compound request
    // in GetTransformations.
    if (r == 0) {
        const int icon = node->Icon;
        if (icon <= 3) SetViewByCoordType(icon);
        if (icon == 0 || icon == 1 || icon == 3) {
            eCoordinateSystem->setText(Q(node->Caption));
            systemTag_ = node->Text();
        } else if (icon == 2) {
            systemTag_ = node->Text();
            // A grid's caption holds two names: "A|B" puts A in the system field and B in the
            // projection field. Without a bar the whole caption names the system.
            const auto bar = node->Caption.find('|');
            if (bar != std::string::npos) {
                eCoordinateSystem->setText(Q(TrimControls(node->Caption.substr(0, bar))));
                eGridSystem->setText(Q(TrimControls(node->Caption.substr(bar + 1))));
            } else {
                eCoordinateSystem->setText(Q(node->Caption));
                eGridSystem->clear();
            }
        } else if (icon == 4 || icon == 5) {
            // The click may land on a vertical system or on a geoid below it. A geoid brings in
            // its parent as the vertical system; a vertical system takes its first loaded child as
            // the geoid, or none.
            TCrsTreeNode* v = icon == 4 ? node : node->Parent;
            TCrsTreeNode* g = icon == 5 ? node : (v->Children.empty() ? nullptr : v->Children.front().get());
            verticalTag_ = v->Text();
            const auto bar = v->Caption.find('|');
            // Without a bar, substr gets npos as its length and returns the whole caption.
            eVerticalSystem->setText(Q(TrimControls(v->Caption.substr(0, bar))));
            eVerticalSystemZone->setText(bar == std::string::npos ? QString() : Q(TrimControls(v->Caption.substr(bar + 1))));
            geoidTag_ = g ? g->Text() : std::string();
            eGeoid->setText(g ? Q(g->Caption) : QString());
            ShowPairs();
        }
        GetTransformations();
        return;
    }
    if ((r == 2 || r == 3 || r == 5) && !IsFolderIcon(node->Icon)) {
        // A stored system is described from its whole definition. As used below, entries 0 and 1
        // are the system's id and zone, 2 and 3 the vertical id and zone, 4 the geoid, and 5 to 9
        // the display names of system, projection, vertical system, its zone and geoid.
        described_ = db_.DescribeDefinition(node->Text(), false);
        const int k = KindOfId(described_[0]);
        SetViewByCoordType(k);
        if (k == 2) {
            // Joined with a line break, the form that SplitCrLf takes apart again in
            // GetTransformations.
            systemTag_ = described_[0] + "\r\n" + described_[1];
            eCoordinateSystem->setText(Q(described_[5]));
            eGridSystem->setText(Q(described_[6]));
        } else {
            systemTag_ = described_[0];
            eCoordinateSystem->setText(Q(described_[5]));
        }
        if (SameTextNoCase(described_[2].substr(0, 3), "CSV")) {
            cbCoordinateSystemHeight->setCurrentIndex(1);
            verticalTag_ = described_[2] + "\r\n" + described_[3];
            eVerticalSystem->setText(Q(described_[7]));
            eVerticalSystemZone->setText(described_[3].empty() ? QString() : Q(described_[8]));
            eGeoid->setText(Q(described_[9]));
            geoidTag_ = described_[4];
        } else {
            // No vertical part: the tags and fields left by an earlier selection are cleared, or
            // its heights would slip into the next request.
            cbCoordinateSystemHeight->setCurrentIndex(0);
            verticalTag_.clear();
            geoidTag_.clear();
            eVerticalSystem->clear();
            eVerticalSystemZone->clear();
            eGeoid->clear();
        }
        // Runs after all fields and tags are set, since it reads them. The listeners come last and
        // so see the finished state; the database branch above returns without calling them.
        HeightChanged();
        if (OnSelectionChanged) OnSelectionChanged();
        emit SelectionFilled();
    }
}

// Builds the request from the tags, collects the matching definitions and fills the box.
// transDefs_, transNames_ and the box's entries run in parallel by index.
void TQVX_YQVCoordSysForm::GetTransformations() {
    RTransList request = db_.InitTransListRecord();
    if (!eCoordinateSystem->text().isEmpty()) {
        const auto [id, zone] = SplitCrLf(systemTag_);
        request[6] = id;
        request[7] = zone;
        // The vertical part takes slots 8 to 10, and only if orthometric heights are chosen and a
        // vertical system is named.
        if (!eVerticalSystem->text().isEmpty() && cbCoordinateSystemHeight->currentIndex() == 1) {
            const auto [vid, vzone] = SplitCrLf(verticalTag_);
            request[8] = vid;
            request[9] = vzone;
            request[10] = geoidTag_;
        }
    }
    transDefs_.clear();
    transNames_.clear();
    transSelected_ = 0;
    TCrsTreeNode* node = SelectedNode();
    const int r = node ? RootDataOf(node) : -1;
    if (node && (r == 2 || r == 3) && !IsFolderIcon(node->Icon)) {
        // A stored system offers its own definition only.
        std::string name = SelectedTransformName(node->Text());
        transDefs_.push_back(node->Text());
        transNames_.push_back(name.empty() ? node->Caption : name);
    } else if (!eCoordinateSystem->text().isEmpty() || (node && r == 0)) {
        try {
            db_.FillTransformations(request, transDefs_, &transNames_, &transSelected_);
        } catch (const std::exception&) {
            // A failed lookup leaves both lists empty, not half filled. The box is then empty, and
            // ChosenDefinition returns an empty text, on which the commands do nothing.
            transDefs_.clear();
            transNames_.clear();
        }
    }
    cbTransformations->clear();
    // A definition without a name still gets a blank entry, because ChosenDefinition uses the
    // box's index for transDefs_.
    for (size_t i = 0; i < transDefs_.size(); ++i)
        cbTransformations->addItem(i < transNames_.size() ? Q(transNames_[i]) : QString());
    // The suggested index is forced into range: with three definitions, 5 becomes 2 and -1 becomes
    // 0. With none the box has no current entry.
    cbTransformations->setCurrentIndex(transDefs_.empty() ? -1 : std::clamp(transSelected_, 0, int(transDefs_.size()) - 1));
    cbTransformations->setEnabled(transDefs_.size() > 1);
}

// The definition the commands work on. It is empty when nothing can be chosen, so callers test for
// that first.
std::string TQVX_YQVCoordSysForm::ChosenDefinition() const {
    const int i = cbTransformations->currentIndex();
    if (i < 0 || i >= int(transDefs_.size())) return {};
    return transDefs_[size_t(i)];
}

// Joins the filled fields with slashes, as in "WGS 84 / UTM zone 3N". Without a system name the
// text of the transformation box stands in.
std::string TQVX_YQVCoordSysForm::SelectionDisplayName() const {
    if (eCoordinateSystem->text().isEmpty()) return S(cbTransformations->currentText());
    std::string name = S(eCoordinateSystem->text());
    // isVisibleTo asks whether the field would show inside the panel, so the name comes out
    // complete even while ToggleInfo has the whole panel hidden.
    for (QLineEdit* e : {eGridSystem, eVerticalSystem, eVerticalSystemZone})
        if (e->isVisibleTo(pButtn) && !e->text().isEmpty()) name += " / " + S(e->text());
    return name;
}

void TQVX_YQVCoordSysForm::ToggleInfo() {
    infoShown_ = !infoShown_;
    miInfo->setChecked(infoShown_);
    pButtn->setVisible(infoShown_);
    // The tree returns to 265 and the panel gets the rest, at least 177: a window 600 wide gives
    // 600 - 265 - 8 = 327.
    if (infoShown_) TntSplitter1->setSizes({265, std::max(177, width() - 265 - 8)});
}

// --- commands -------------------------------------------------------------------

TCrsTreeNode* TQVX_YQVCoordSysForm::FindSameDefinition(TCrsTreeNode* under, const std::string& definition) {
    for (const auto& c : under->Children) {
        if (IsFolderIcon(c->Icon)) {
            // Folders load on demand, so each is opened before it is searched; a duplicate in an
            // unopened folder would be missed otherwise.
            ExpandNode(c.get());
            if (TCrsTreeNode* f = FindSameDefinition(c.get(), definition)) return f;
        } else if (SameDefinitionText(c->Text(), definition)) {
            return c.get();
        }
    }
    return nullptr;
}

void TQVX_YQVCoordSysForm::WarnIfTimeDependent(const std::string& definition) {
    // The callers run this after the system has joined the list, so the notice informs and does
    // not hold up the addition.
    if (definition.find("MDL_HTDP") != std::string::npos)
        MessageBoxFmt(
            "The coordinate system is a date related. Default date is 2010. Otherwise specify date in a "
            "project.",
            {}, MsgDlgType::Information, {MsgDlgBtn::OK});
}

// Serves two callers. The apply button passes nothing, so the chosen definition goes to the
// selected folder; DropNode passes the dragged node and its target. Without a usable definition
// nothing happens.
void TQVX_YQVCoordSysForm::AddToFavorites(TCrsTreeNode* target, TCrsTreeNode* source) {
    std::string d = source ? source->Text() : ChosenDefinition();
    if (d.empty() || d.find("MDL_NONE") != std::string::npos) return;
    // The file check gets a copy, so d remains the text that is compared and stored.
    std::string files = d;
    EnsureTransformFiles(files);
    TCrsTreeNode* root = tree_.FindRootNode(2);
    if (!root) return;
    if (!target) target = SelectedNode();
    // The system goes into the target when that is a folder of the favourites, and otherwise into
    // the favourites' root.
    TCrsTreeNode* dest = root;
    if (target && RootDataOf(target) == 2 && IsFolderIcon(target->Icon)) dest = target;
    ExpandNode(dest);
    // The search covers all favourites and not just the destination; a system found in another
    // folder is selected instead of being added twice.
    if (TCrsTreeNode* same = FindSameDefinition(root, d)) {
        SelectNode(same);
        return;
    }
    const std::string caption = source ? source->Caption : SelectionDisplayName();
    // The icon comes from the source node when it is one of 0 to 3, and otherwise from the id in
    // the definition. Without a source the panel's system decides, and a negative answer falls
    // back to the definition below.
    const int icon = source ? (source->Icon <= 3 ? source->Icon : ImageOfKind(KindTextOfId(ReadTargetIds(d).Id), true))
                            : KindOfId(SplitCrLf(systemTag_).first);
    TCrsTreeNode* n =
        dest->Add(caption, icon < 0 ? ImageOfKind(KindTextOfId(ReadTargetIds(d).Id), true) : icon, db_.StoreText(d));
    // The node must exist first, because the write takes the caption, definition and folder from
    // it. If the write fails the node is removed again; it has no widget item yet, so nothing else
    // needs undoing.
    try {
        WriteFavoritesCoordSys(n);
    } catch (...) {
        dest->Remove(n);
        throw;
    }
    SyncTree(dest);
    SelectNode(n);
    WarnIfTimeDependent(d);
}

// Adds the chosen system to the project's nodes in memory. Nothing is stored here;
// WriteProjectCoordSys does that for the whole list.
void TQVX_YQVCoordSysForm::AddToProject() {
    const std::string d = ChosenDefinition();
    if (d.empty() || d.find("MDL_NONE") != std::string::npos) return;
    std::string files = d;
    EnsureTransformFiles(files);
    TCrsTreeNode* p = tree_.FindRootNode(3);
    if (!p) return;
    // A system already listed, apart from blanks, is not added again.
    for (const auto& c : p->Children)
        if (WithoutBlanks(c->Text()) == WithoutBlanks(d)) return;
    int icon = KindOfId(SplitCrLf(systemTag_).first);
    if (icon < 0) icon = ImageOfKind(KindTextOfId(ReadTargetIds(d).Id), true);
    TCrsTreeNode* n = p->Add(SelectionDisplayName(), icon, db_.StoreText(d));
    SyncTree(p);
    SelectNode(n);
    WarnIfTimeDependent(d);
}

void TQVX_YQVCoordSysForm::SetAsProjectSystem() {
    if (!projectList_) return;
    const std::string d = ChosenDefinition();
    if (d.empty() || d.find("MDL_NONE") != std::string::npos) return;
    TCrsTreeNode* p = tree_.FindRootNode(3);
    if (!p) return;
    // Asked twice, before and after the addition, because AddToProject returns nothing and may
    // decline to add.
    const auto inProject = [&]() -> TCrsTreeNode* {
        for (const auto& c : p->Children)
            if (WithoutBlanks(c->Text()) == WithoutBlanks(d)) return c.get();
        return nullptr;
    };
    if (!inProject()) AddToProject();
    TCrsTreeNode* chosen = inProject();
    if (!chosen) return;
    // Name and definition are copied, so they outlast the node. The id stays 0 until
    // WriteProjectCoordSys has stored the list and knows the row.
    projectSystemName_ = chosen->Caption;
    projectSystemDefinition_ = chosen->Text();
    projectSystemId_ = 0;
    ShowInBold(*p, chosen);
    SelectNode(chosen);
}

void TQVX_YQVCoordSysForm::ShowInBold(TCrsTreeNode& projectRoot, const TCrsTreeNode* chosen) {
    for (const auto& c : projectRoot.Children)
        if (QTreeWidgetItem* it = ItemOf(c.get())) {
            QFont f = it->font(0);
            // Set for the others too, so the previously chosen system loses its bold type.
            f.setBold(c.get() == chosen);
            it->setFont(0, f);
        }
}

// Shows which listed system has the given id and returns whether it was found. It changes the
// display alone and not the stored choice.
bool TQVX_YQVCoordSysForm::MarkProjectSystem(int coordSysId) {
    TCrsTreeNode* p = projectList_ ? tree_.FindRootNode(3) : nullptr;
    const std::string d = p ? ProjectSystemDefinition(coordSysId) : std::string();
    // Without a project root the definition is empty as well, so this test also guards the use of
    // p below.
    if (d.empty()) return false;
    for (const auto& c : p->Children)
        if (WithoutBlanks(c->Text()) == WithoutBlanks(d)) {
            ShowInBold(*p, c.get());
            return true;
        }
    return false;
}

// The favourites' root, a null folder and any root node count as group 0; other folders carry
// their group's id as the node's integer.
int TQVX_YQVCoordSysForm::GroupIdOfFolder(const TCrsTreeNode* folder) const {
    if (!folder || folder->Icon == 10 || !folder->Parent) return 0;
    return folder->Integer();
}

int TQVX_YQVCoordSysForm::WriteFavoritesCoordSys(TCrsTreeNode* node) {
    if (!node || IsFolderIcon(node->Icon)) return 0;
    return WriteFavoriteRow(node->Caption, node->Text(), GroupIdOfFolder(node->Parent), {}, 2);
}

void TQVX_YQVCoordSysForm::WriteProjectCoordSys() {
    TCrsTreeNode* p = tree_.FindRootNode(3);
    if (!p) return;
    std::vector<ProjectSystemEntry> systems;
    for (const auto& c : p->Children) systems.push_back({c->Caption, c->Text()});
    // The qualifier is needed: without it the name would mean this method itself, not the free
    // function that stores the list. The ids returned are matched to the systems by position.
    const std::vector<int> ids = qvx::WriteProjectCoordSys(systems);
    // The row of the system set as the project's (none when it left the list).
    projectSystemId_ = 0;
    if (!projectSystemDefinition_.empty())
        for (size_t i = 0; i < systems.size() && i < ids.size(); ++i)
            if (WithoutBlanks(systems[i].Definition) == WithoutBlanks(projectSystemDefinition_)) {
                projectSystemId_ = ids[i];
                break;
            }
}

void TQVX_YQVCoordSysForm::AddFolder() {
    TCrsTreeNode* sel = SelectedNode();
    if (!sel || RootDataOf(sel) != 2 || !IsFolderIcon(sel->Icon)) return;
    // Existing children are loaded before the new folder is added beside them.
    ExpandNode(sel);
    const std::string name = Ui(155);
    // The row is written first because the node needs its id; later renames, moves and deletions
    // read that id from the node.
    const int id = AddFavoriteFolder(GroupIdOfFolder(sel), name);
    TCrsTreeNode* n = sel->Add(name, 7, id);
    SyncTree(sel);
    SelectNode(n);
}

void TQVX_YQVCoordSysForm::DeleteFolderRecursively(TCrsTreeNode* folder) {
    // Bound ids and one transaction in the engine: the folder, its subfolders and their systems.
    DeleteFavoriteFolder(GroupIdOfFolder(folder));
}

// Removes a favourite from the database first and from the tree second. The database call needs
// the node's text and parent, and if it throws, the tree still matches what is stored.
void TQVX_YQVCoordSysForm::DeleteNode(TCrsTreeNode* node) {
    // The favourites' root is emptied but stays in the tree itself.
    if (node->Icon == 10 && !node->Parent) {
        DeleteFolderRecursively(node);
        // The pointers are copied first because RemoveNode shrinks the child list during the loop.
        std::vector<TCrsTreeNode*> children;
        for (auto& c : node->Children) children.push_back(c.get());
        for (TCrsTreeNode* c : children) RemoveNode(c);
        return;
    }
    if (IsFolderIcon(node->Icon)) {
        DeleteFolderRecursively(node);
        RemoveNode(node);
        return;
    }
    DeleteFavoriteSystem(GroupIdOfFolder(node->Parent), node->Text());
    RemoveNode(node);
}

void TQVX_YQVCoordSysForm::DeleteSelected() {
    TCrsTreeNode* sel = SelectedNode();
    if (!sel) return;
    const int r = RootDataOf(sel);
    // Deleting on the project's root clears the list and keeps the root.
    if (r == 3 && !sel->Parent) {
        std::vector<TCrsTreeNode*> children;
        for (auto& c : sel->Children) children.push_back(c.get());
        for (TCrsTreeNode* c : children) RemoveNode(c);
        return;
    }
    // Favourites are deleted from the database at once, whereas a project system just leaves the
    // list in memory. Nodes of other roots are not touched.
    if (r == 2)
        DeleteNode(sel);
    else if (r == 3)
        RemoveNode(sel);
}

void TQVX_YQVCoordSysForm::StartRename(TCrsTreeNode* node) {
    if (!node || !node->Parent) return;
    const int r = RootDataOf(node);
    // Only favourites and project systems can be renamed, so a double click elsewhere ends here.
    if (r != 2 && r != 3) return;
    QTreeWidgetItem* it = ItemOf(node);
    if (!it) return;
    // One editor is made on first use and then reused. As a child of the viewport it shares the
    // coordinates that visualItemRect returns.
    if (!renameEdit_) {
        renameEdit_ = new QLineEdit(tvCoordSysTree->viewport());
        renameEdit_->setObjectName("RenameEdit");
        renameEdit_->setFrame(false);
        renameEdit_->installEventFilter(this);
        connect(renameEdit_, &QLineEdit::editingFinished, this, [this] { FinishRename(); });
    }
    renameNode_ = node;
    renameOld_ = node->Caption;
    QRect r2 = tvCoordSysTree->visualItemRect(it);
    r2.adjust(0, -2, 0, 2);
    renameEdit_->setGeometry(r2);
    renameEdit_->setFont(tvCoordSysTree->font());
    renameEdit_->setText(Q(node->Caption));
    renameEdit_->show();
    renameEdit_->setFocus();
    renameEdit_->selectAll();
}

void TQVX_YQVCoordSysForm::FinishRename() {
    // Without an open editor there is nothing to finish, so an editingFinished that arrives again
    // after closing changes nothing.
    if (!renameEdit_ || !renameEdit_->isVisible()) return;
    renameEdit_->hide();
    TCrsTreeNode* node = renameNode_;
    renameNode_ = nullptr;
    if (node) RenameNode(node, S(renameEdit_->text()));
}

// Returns whether the name was changed. Empty and unchanged names are refused, and so are root
// nodes.
bool TQVX_YQVCoordSysForm::RenameNode(TCrsTreeNode* node, const std::string& name) {
    if (!node || !node->Parent || name == node->Caption || name.empty()) return false;
    const int r = RootDataOf(node);
    // The database is updated before the caption, so an error there leaves the old name on
    // display. Folders are found by their id, systems by group and definition text.
    if (r == 2) {
        if (IsFolderIcon(node->Icon))
            RenameFavoriteFolder(node->Integer(), name);
        else
            RenameFavoriteSystem(GroupIdOfFolder(node->Parent), node->Text(), name);
    } else if (r != 3) {
        return false;
    }
    // Project systems are written by WriteProjectCoordSys.
    node->Caption = name;
    // Syncing the parent rewrites the caption and sorts the node into its new place.
    SyncTree(node->Parent);
    return true;
}

void TQVX_YQVCoordSysForm::MoveNode(TCrsTreeNode* dragged, TCrsTreeNode* target) {
    // A drop on a system means the folder that holds it. Dropping into the folder the node is
    // already in does nothing.
    TCrsTreeNode* dest = IsFolderIcon(target->Icon) ? target : target->Parent;
    if (!dest || dest == dragged->Parent) return;
    const int destId = GroupIdOfFolder(dest);
    if (IsFolderIcon(dragged->Icon)) {
        // A folder never goes into itself or one of its own subfolders.
        for (TCrsTreeNode* p = dest; p; p = p->Parent)
            if (p == dragged) return;
        // The same question asked by group ids, after the walk up the loaded nodes.
        if (FolderIsWithin(destId, dragged->Integer())) return;
        // The destination is loaded before the row moves; loaded afterwards, it could bring in the
        // moved entry a second time beside the dragged node.
        ExpandNode(dest);
        MoveFavoriteFolder(dragged->Integer(), destId);
    } else {
        ExpandNode(dest);
        MoveFavoriteSystem(GroupIdOfFolder(dragged->Parent), dragged->Text(), destId);
    }
    TCrsTreeNode* oldParent = dragged->Parent;
    dragged->MoveTo(*dest);
    // The old parent has to be synced first: that deletes the old item and its map entry.
    // Otherwise the sync of the destination would find the old item and create none in the new
    // place.
    SyncTree(oldParent);
    SyncTree(dest);
    SelectNode(dragged);
}

void TQVX_YQVCoordSysForm::CopySystemToProject(TCrsTreeNode* system) {
    TCrsTreeNode* p = tree_.FindRootNode(3);
    if (!p || system->Text().empty()) return;
    // Systems already in the project are skipped, compared without blanks, so copying a folder
    // twice adds nothing the second time.
    for (const auto& c : p->Children)
        if (WithoutBlanks(c->Text()) == WithoutBlanks(system->Text())) return;
    CopyTreeNode(*system, *p);
}

void TQVX_YQVCoordSysForm::CopyToProject(TCrsTreeNode* dragged) {
    TCrsTreeNode* p = tree_.FindRootNode(3);
    if (!p) return;
    // Walks down from the dragged node and copies the systems it meets straight under the
    // project's root; the folders themselves are not recreated.
    std::function<void(TCrsTreeNode*)> walk = [&](TCrsTreeNode* n) {
        // Opening the node loads its children, so folders the user has not yet looked into are
        // copied as well.
        ExpandNode(n);
        if (!IsFolderIcon(n->Icon) && n->Parent) {
            CopySystemToProject(n);
            return;
        }
        std::vector<TCrsTreeNode*> children;
        for (auto& c : n->Children) children.push_back(c.get());
        for (TCrsTreeNode* c : children) walk(c);
    };
    walk(dragged);
    SyncTree(p);
}

void TQVX_YQVCoordSysForm::DropNode(TCrsTreeNode* dragged, TCrsTreeNode* target) {
    if (!dragged || !target) return;
    // The roots of both ends decide. Favourites onto favourites moves; 2 or 5 onto the project
    // copies, folders included; 3 or 5 onto favourites adds a single system. Other pairs, such as
    // project onto project, do nothing.
    const int b = RootDataOf(dragged), a = RootDataOf(target);
    if (b == 2 && a == 2) {
        if (dragged->Parent) MoveNode(dragged, target);
    } else if ((b == 2 || b == 5) && a == 3) {
        CopyToProject(dragged);
    } else if ((b == 3 || b == 5) && a == 2) {
        if (dragged->Parent && !IsFolderIcon(dragged->Icon)) AddToFavorites(target, dragged);
    }
}

void TQVX_YQVCoordSysForm::ExportQcs() {
    TCrsTreeNode* sel = SelectedNode();
    if (!sel) return;
    const std::string file = SelectSaveFileName ? SelectSaveFileName("Coordinate systems (*.qcs)") : std::string();
    if (file.empty()) return;
    // The callback opens each node the export hands it, so children not yet loaded can be written
    // too. The names that come back are the systems left out.
    const auto leftOut = ExportQcsFile(*sel, file, [this](TCrsTreeNode& n) { ExpandNode(&n); });
    if (!leftOut.empty()) {
        std::string names;
        for (const auto& n : leftOut) names += (names.empty() ? "" : ", ") + n;
        MessageBoxFmt("Not exported (damaged definition): %s", {names}, MsgDlgType::Warning, {MsgDlgBtn::OK});
    }
}

void TQVX_YQVCoordSysForm::ImportQcs() {
    TCrsTreeNode* sel = SelectedNode();
    if (!sel || RootDataOf(sel) != 2 || !IsFolderIcon(sel->Icon)) return;
    const std::string file =
        SelectOpenFileName ? SelectOpenFileName("Coordinate systems (*.qcs *.lp);;All files (*)") : std::string();
    if (file.empty()) return;
    // Loading comes before counting: children loaded later would look like imported ones and be
    // removed after a failure.
    ExpandNode(sel);
    const size_t before = sel->Children.size();
    try {
        ImportQcsFile(db_, tree_, *sel, file);
    } catch (...) {
        // The database was rolled back: so is the tree.
        while (sel->Children.size() > before) RemoveNode(sel->Children.back().get());
        SyncTree(sel);
        throw;
    }
    SyncTree(sel);
    ExpandNode(sel);
}

void TQVX_YQVCoordSysForm::ExportToDevice() {
    TCrsTreeNode* sel = SelectedNode();
    if (!sel) return;
    if (RegReadInt("TestParams", "ExportLocal") == 1) {
        MessageBoxFmt("Local function not working", {}, MsgDlgType::Information, {MsgDlgBtn::OK});
        return;
    }
    auto& hook = DeviceExportHook();
    if (!hook) return;
    // The process id in the folder's name keeps two running copies of the program from writing to
    // the same file.
    const auto dir =
        std::filesystem::temp_directory_path() / ("qcs-export-" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "qcs").string();
    ExportQcsFile(*sel, file, [this](TCrsTreeNode& n) { ExpandNode(&n); });
    hook(file);
}

// The definition comes from the transformation box, and the selected node gives the window's name
// only, so another choice in the box shows other parameters under the same name.
void TQVX_YQVCoordSysForm::ShowParams() {
    TCrsTreeNode* sel = SelectedNode();
    const std::string d = ChosenDefinition();
    if (d.empty()) return;
    ShowTransformParams(d, sel ? sel->Caption : std::string(), this);
}

// Reloads everything. Items and map are cleared before the nodes they point to, and searchNode_ is
// reset because its node goes with the roots.
void TQVX_YQVCoordSysForm::RefillTree() {
    filling_ = true;
    tvCoordSysTree->clear();
    items_.clear();
    searchNode_ = nullptr;
    tree_.Roots.clear();
    db_.FillTree(tree_, mode_);
    if (projectList_) AddDefaultProjectSystems();
    SyncTree();
    filling_ = false;
    // The signals are live again here, and the roots are loaded and opened so that the tree does
    // not come back closed.
    for (const auto& r : tree_.Roots) {
        ExpandNode(r.get());
        if (QTreeWidgetItem* it = ItemOf(r.get())) it->setExpanded(true);
    }
}

void TQVX_YQVCoordSysForm::AdjGrid2Grnd() {
    TCrsTreeNode* sel = SelectedNode();
    if (!sel || RootDataOf(sel) != 2 || (sel->Icon != 2 && sel->Icon != 3)) return;
    const int groupId = GroupIdOfFolder(sel->Parent);
    ShowAdjustedGridToGround(groupId, sel->Caption, sel->Icon == 2 ? "GRID" : "LOCAL", sel->Text(), this);
    // The favourites are read again from the level above the system's folder. The loop destroys
    // sel and its parent, so neither may be used after it. A system directly under the root has no
    // such level and causes a full refill.
    if (TCrsTreeNode* grand = sel->Parent ? sel->Parent->Parent : nullptr) {
        std::vector<TCrsTreeNode*> children;
        for (auto& c : grand->Children) children.push_back(c.get());
        for (TCrsTreeNode* c : children) RemoveNode(c);
        db_.FillFavorites(tree_, grand->Parent ? grand->Parent : nullptr);
        if (!grand->Parent) {
            // The favourites root itself: FillFavorites of the tree fills it when it is empty.
            db_.FillFavorites(tree_, nullptr);
        }
        ExpandNode(grand);
        SyncTree(grand);
        if (QTreeWidgetItem* it = ItemOf(grand)) {
            // Opening an item that is already open does nothing, so it is closed first to make the
            // expansion take effect.
            it->setExpanded(false);
            it->setExpanded(true);
        }
    } else {
        RefillTree();
    }
}

// Tells a host dialog whether it may go on. With the name field visible it asks before an existing
// name in the folder is reused; without it, a selected folder is refused because a system is
// wanted.
bool TQVX_YQVCoordSysForm::ConfirmSaveName() {
    TCrsTreeNode* sel = SelectedNode();
    if (pName->isVisible()) {
        TCrsTreeNode* folder = sel ? (IsFolderIcon(sel->Icon) ? sel : sel->Parent) : nullptr;
        if (folder) {
            const std::string name = S(edName->text());
            for (const auto& c : folder->Children)
                if (c->Caption == name) {
                    // The system that would be replaced is selected, so the user sees it while
                    // answering.
                    SelectNode(c.get());
                    return MessageBoxFmt("%s \"%s\"?", {Ui(526), name}, MsgDlgType::Confirmation,
                                         {MsgDlgBtn::Yes, MsgDlgBtn::No}) == mrYes;
                }
        }
        return true;
    }
    if (sel && IsFolderIcon(sel->Icon)) {
        MessageBoxFmt("No selected localization", {}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return false;
    }
    return true;
}

void TQVX_YQVCoordSysForm::UpdatePopupItems() {
    TCrsTreeNode* sel = SelectedNode();
    // Without a selection both values are -1, which matches no root and no icon, so the entries
    // that ask for a certain root are hidden.
    const int r = sel ? RootDataOf(sel) : -1;
    const int i = sel ? sel->Icon : -1;
    miAddFolder->setVisible(r == 2 && IsFolderIcon(i));
    miImportCS->setVisible(r == 2 && IsFolderIcon(i));
    miExportCS->setVisible(r == 2 || r == 3);
    // Enabled under the two conditions in which ExportToDevice responds: a hook is set, or the
    // setting makes it show its message.
    miExporttoYQV->setEnabled(bool(DeviceExportHook()) || RegReadInt("TestParams", "ExportLocal") == 1);
    miDeleteSeleted->setVisible(r != 0);
    miInfo->setVisible(r == 0 || r == 2 || r == 3);
    miAdjGrid2Grnd->setVisible(r == 2 && (i == 2 || i == 3));
    miShowParams->setVisible(true);
    // Any system of the tree, in the project's list mode.
    miSetProjectSystem->setVisible(projectList_ && sel && sel->Parent && !IsFolderIcon(i) && !sel->Text().empty());
}

void TQVX_YQVCoordSysForm::Popup(const QPoint& globalPos) {
    UpdatePopupItems();
    // The host's callback runs after the standard rules, so it can override what they have set.
    if (OnBeforePopup) OnBeforePopup();
    pmCoordSys->popup(globalPos);
}

// --- the system-choice dialog ---------------------------------------------------

std::unique_ptr<TQVX_YQVCoordSys> ChooseCoordSys(const std::string& caption, int mode, QWidget* parent,
                                                 const std::function<std::optional<int>(QDialog&, TQVX_YQVCoordSysForm&)>& test) {
    // Shows the window in a modal dialog and returns the chosen system, or null. The form dies
    // with the dialog, while the result is an object of its own and lives on with the caller.
    QDialog dialog(parent);
    dialog.setObjectName("ChooseCoordSysDlg");
    dialog.setWindowTitle(Q(caption));
    dialog.resize(560, 460);
    auto* l = new QVBoxLayout(&dialog);
    auto* form = new TQVX_YQVCoordSysForm(mode, false, &dialog);
    // OK takes over the work of the apply button.
    form->btApply->hide();
    form->PopupEnabled = false;
    l->addWidget(form, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    l->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // In mode 0 OK first adds the chosen transformation to the favourites,
        // so that the selected node carries a definition.
        try {
            if (form->ApplyClick) form->ApplyClick();
        } catch (const std::exception& e) {
            MessageBoxFmt("%s", {std::string(e.what())}, MsgDlgType::Error, {MsgDlgBtn::OK});
            // After a failed addition the message is shown and the dialog stays open for another
            // choice.
            return;
        }
        dialog.done(mrYes);
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, [&] { dialog.done(mrCancel); });
    std::optional<int> result;
    // The callback may answer in place of the user: if it returns a value the dialog is not run,
    // and without one exec waits as usual.
    if (test) result = test(dialog, *form);
    const int r = result ? *result : dialog.exec();
    std::unique_ptr<TQVX_YQVCoordSys> cs;
    // Read after OK has run ApplyClick, which selects the node it added or found, so in mode 0
    // this is the favourite and not the database node clicked before.
    if (r == mrYes) cs = form->GetNeedDestroyCoordSysConvert(form->SelectedNode());
    // Null covers Cancel as well as a selection without a definition, and both get the same
    // message.
    if (!cs) MessageBoxFmt(" No coordinate system", {}, MsgDlgType::Warning, {MsgDlgBtn::OK});
    return cs;
}

}  // namespace qvx
