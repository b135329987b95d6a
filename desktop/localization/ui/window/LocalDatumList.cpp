/*
 * Lists the localization values of the systems under the node selected in an embedded
 * coordinate-system tree, one grid row per system. A click or a change of the current tree item
 * empties the grid and walks the selected node recursively, parsing the definitions that hold a
 * localization and formatting the numbers as text. Lengths are taken as metres and shown in the
 * program's length unit, angles as radians shown in degrees, minutes and seconds. The column table
 * fixes the order that captions, widths and cell texts share, so the layout has to be set before
 * rows are filled.
 */
#include "LocalDatumList.h"

#include "YQVCoordSysForm.h"

#include "coordsys/TransformListReaders.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/Params.h"
#include "core/Units.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>

#include <cmath>
#include <cstdio>

namespace qvx {

namespace {

constexpr double kRadToDeg = 57.29577951308232;

// The QPointer turns null by itself when the form is destroyed, so a closed window is never
// reached through a stale pointer.
QPointer<TQVX_LocalDatumList>& Instance() {
    static QPointer<TQVX_LocalDatumList> form;
    return form;
}

// Length marks the columns whose caption gets the unit suffix. The cell values are converted
// separately in AddNode, so the flag and the conversion there must agree.
struct Column {
    const char* Field;
    const char* Caption;
    bool Length;
    int Width;
};
// Name, then the record's values in the grid's order.
constexpr Column kColumns[] = {{"Name", " Name", false, 141},          {"NO", "North offset", true, 111},
                               {"EO", "East offset", true, 111},       {"RA", "Rotation", false, 126},
                               {"SD", "Scale difference", false, 132}, {"VO", "Vertical offset", true, 111},
                               {"IncN", "Inclination N", false, 135},  {"IncE", "Inclination E", false, 135}};

std::string Fixed4(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

// Without program parameters the unit is the metre, the same fallback AddNode uses for the values.
// A unit with no abbreviation adds nothing, not even the comma.
std::string UnitSuffix() {
    const TQVX_Params* p = ProcessParams();
    std::string u;
    UnitShortAbbrev(p ? p->UnitLength : ucMeter, u);
    return u.empty() ? std::string() : ", " + u;
}

}  // namespace

// The owner counts only in the call that creates the form; while the window exists, later calls
// bring it forward and ignore the argument. Closing deletes it, so the next call builds a new one.
TQVX_LocalDatumList* ShowLocalDatumList(QWidget* owner) {
    QPointer<TQVX_LocalDatumList>& form = Instance();
    if (!form) {
        form = new TQVX_LocalDatumList(owner);
        form->setAttribute(Qt::WA_DeleteOnClose);
    }
    form->show();
    form->activateWindow();
    form->raise();
    return form.data();
}

TQVX_LocalDatumList::TQVX_LocalDatumList(QWidget* owner) : TQVX_WinMenu_Form(owner) {
    setObjectName("QVX_LocalDatumList");
    setWindowTitle("Local Datum");
    resize(1250, 520);
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    pCS = new QWidget(split);
    pCS->setObjectName("pCS");
    auto* cl = new QHBoxLayout(pCS);
    cl->setContentsMargins(0, 0, 0, 0);
    CoordSys = new TQVX_YQVCoordSysForm(3, true, pCS);
    // The chooser is turned from a window into a plain child of the panel. Changing window flags
    // hides a widget in Qt, hence the explicit show() further down.
    CoordSys->setWindowFlags(Qt::Widget);
    // The tree alone: the chooser's details and buttons stay hidden (its splitter holds nothing else).
    CoordSys->pButtn->hide();
    CoordSys->TntSplitter1->handle(1)->hide();
    CoordSys->btApply->hide();
    cl->addWidget(CoordSys);
    CoordSys->show();
    dbgLocalDatum = new QTableWidget(split);
    dbgLocalDatum->setObjectName("dbgLocalDatum");
    dbgLocalDatum->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgLocalDatum->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgLocalDatum->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dbgLocalDatum, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.setObjectName("pmGridTXT");
        menu.addAction("Alignment   Alt+MouseLeft", this, [this] { mialignmentClick(); })->setObjectName("mialignment");
        menu.addAction("Default table view properties", this, [this] { miDefoultTablePropsClick(); })
            ->setObjectName("miDefoultTableProps");
        menu.exec(dbgLocalDatum->viewport()->mapToGlobal(at));
    });
    split->addWidget(pCS);
    split->addWidget(dbgLocalDatum);
    split->setStretchFactor(1, 1);
    // The two widths add up to the 1250 of the initial size; with the stretch factor above, extra
    // width goes to the grid.
    split->setSizes({330, 920});
    root->addWidget(split);
    // Both signals are needed: moving by keyboard changes the current item without a click, while
    // clicking the item that is already current sends only itemClicked and so reloads the list.
    connect(CoordSys->tvCoordSysTree, &QTreeWidget::itemClicked, this, [this] { RefreshList(); });
    connect(CoordSys->tvCoordSysTree, &QTreeWidget::currentItemChanged, this, [this] { RefreshList(); });
    // The columns must exist before RefreshList fills cells, because QTableWidget drops no rows
    // into columns it does not have.
    miDefoultTablePropsClick();
    FormCreated();
    RefreshList();
}

TQVX_LocalDatumList::~TQVX_LocalDatumList() {
    // The embedded tree clears itself while it goes: its notices must not reach the grid going with it.
    CoordSys->tvCoordSysTree->disconnect(this);
}

void TQVX_LocalDatumList::miDefoultTablePropsClick() {
    dbgLocalDatum->setColumnCount(static_cast<int>(std::size(kColumns)));
    const std::string unit = UnitSuffix();
    QStringList captions;
    for (const Column& c : kColumns) captions << QString::fromStdString(std::string(c.Caption) + (c.Length ? unit : ""));
    // This call creates the header items, so it has to precede the loop that stores each field
    // name in them.
    dbgLocalDatum->setHorizontalHeaderLabels(captions);
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
        dbgLocalDatum->setColumnWidth(i, kColumns[i].Width);
        dbgLocalDatum->horizontalHeaderItem(i)->setData(Qt::UserRole, kColumns[i].Field);
    }
}

void TQVX_LocalDatumList::mialignmentClick() {
    const int c = dbgLocalDatum->currentColumn();
    if (c >= 0) dbgLocalDatum->resizeColumnToContents(c);
}

// Nodes with these two icon values get no row of their own; their children are visited depth
// first, in tree order. Any other node becomes one row, even if its definition holds no
// localization: the record then stays at zero and the row shows zeros.
void TQVX_LocalDatumList::AddNode(TCrsTreeNode* node) {
    CoordSys->ExpandNode(node);
    if (node->Icon == 7 || node->Icon == 10) {
        for (const auto& child : node->Children) AddNode(child.get());
        return;
    }
    LocalizationRecord rec{};
    rec.fill(0);
    const std::string definition = node->Text();
    if (definition.find("MDL_GRID_PLANE_AND_VERTICAL_LOCALIZATION") != std::string::npos)
        ParseTransformList(definition, rec);  // a damaged element raises: the listing stops there
    // The row is inserted only after parsing has succeeded, so a definition that raises leaves no
    // half-filled row behind.
    const int row = dbgLocalDatum->rowCount();
    dbgLocalDatum->insertRow(row);
    const TQVX_Params* p = ProcessParams();
    const int unit = p ? p->UnitLength : ucMeter;
    auto length = [&](double m) { return Fixed4(ConvertUnits(ucMeter, unit, m)); };
    // The record's radians become degrees first: 0.01 rad is passed on as about 0.57296 degrees.
    auto angle = [&](double rad) { return LatLonToDMSText(false, 4, " ", false, rad * kRadToDeg); };
    // The order must match kColumns, since cells are placed by index. rec[3] is a plain ratio or
    // difference without a unit, so it is formatted unconverted.
    const std::string texts[] = {node->Caption,  length(rec[0]), length(rec[1]), angle(rec[2]),
                                 Fixed4(rec[3]), length(rec[4]), angle(rec[5]),  angle(rec[6])};
    for (int c = 0; c < static_cast<int>(std::size(texts)); ++c) {
        auto* item = new QTableWidgetItem(QString::fromStdString(texts[c]));
        item->setTextAlignment(Qt::AlignCenter);
        if (c == 0) item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
        dbgLocalDatum->setItem(row, c, item);
    }
}

// With nothing selected the grid is left empty and the result is true. When a definition raises,
// the rows added before it stay visible and the nodes after it are not listed.
bool TQVX_LocalDatumList::RefreshList() {
    dbgLocalDatum->setRowCount(0);
    TCrsTreeNode* node = CoordSys->SelectedNode();
    if (!node) return true;
    try {
        AddNode(node);
    } catch (const std::exception& e) {
        MessageBoxFmt("%s", {std::string(e.what())}, MsgDlgType::Error, {MsgDlgBtn::OK});
        return false;
    }
    return true;
}

}  // namespace qvx
