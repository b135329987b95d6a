/*
 * Fills two read-only grids from the project database, one with the edges of the site network and
 * one with the loop closures. A load unbinds the grid, opens the query into the form's own model,
 * sets titles and formats and binds the model again; without a project database the grid stays
 * unbound. The solutions-changed message reloads both grids. Edges selected in the grid reach the
 * map through the Selected flags of the manager's edge list, while the loop menu stores the
 * enabled state and then reloads.
 */
#include "NetworkTables.h"

#include "CustomVantorDBGrid.h"
#include "adjustment/Loops.h"
#include "adjustment/NetworkCommands.h"
#include "core/ResStrings.h"
#include "core/ProgramMessages.h"
#include "processing/ProcessManager.h"
#include "project/Vector.h"
#include "shell/RecordsetGridModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <set>

namespace qvx {

namespace {

// LEFT JOINs keep an edge in the list even when its solution, vector or record sets have no
// matching row.
constexpr const char* kEdgeQuery =
    "SELECT R1.Name & ' - ' & R2.Name AS Edge, N.* FROM (((([Net] N LEFT JOIN [Solution] S ON N.SolutionID = "
    "S.SolutionID) LEFT JOIN [Vector] V ON S.VectorID = V.VectorID) LEFT JOIN [Recordset] R1 ON V.RecID1 = R1.RecID) "
    "LEFT JOIN [Recordset] R2 ON V.RecID2 = R2.RecID) WHERE N.SubNetID >= 0";  // the site network's edges

}  // namespace

TQVX_EdgeTableForm::TQVX_EdgeTableForm(TQVX_ProcessManager& manager, QWidget* parent)
    : TQVX_MLang_Form(parent), DataQuery(std::make_unique<TRecordsetGridModel>()), manager_(manager) {
    setObjectName("QVX_EdgeTableForm");
    setWindowTitle("Edges");
    // Plain widget flags take away the dialog's own window, so that the form can sit in a dock as
    // a child.
    setWindowFlags(Qt::Widget);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* status = new QWidget(this);
    status->setObjectName("EpochStatusPanel");
    auto* sl = new QHBoxLayout(status);
    sl->setContentsMargins(4, 2, 4, 2);
    lbEpochStatus = new QLabel(status);
    lbEpochStatus->setObjectName("lbEpochStatus");
    sl->addWidget(lbEpochStatus);
    sl->addStretch();
    layout->addWidget(status);
    ViewDBGrid = new TCustomVantorDBGrid(this);
    ViewDBGrid->setObjectName("ViewDBGrid");
    ViewDBGrid->MultiSelect = true;
    ViewDBGrid->GridReadOnly = true;
    ViewDBGrid->KeyFieldName = "EdgeID";
    ViewDBGrid->OnSelectionChanged = [this](TCustomVantorDBGrid*) { SyncSelection(); };
    layout->addWidget(ViewDBGrid);
    LoadRows(true);
    FormCreated();
}

// The model is a member and is destroyed before Qt deletes the child grid in the base destructor,
// so the grid has to let go of it here.
TQVX_EdgeTableForm::~TQVX_EdgeTableForm() { ViewDBGrid->SetDataSet(nullptr); }

// With clearSelection false the selected IDs stay in the grid, as wanted when a message reloads
// the rows. The grid is unbound before the query is reopened and bound again once the fields are
// set.
void TQVX_EdgeTableForm::LoadRows(bool clearSelection) {
    if (clearSelection) ViewDBGrid->ClearSelectedIDs();
    ViewDBGrid->SetDataSet(nullptr);
    if (!manager_.ProjectDatabase()) return;
    DataQuery->Open(*manager_.ProjectDatabase(), kEdgeQuery, "EdgeID");
    for (const char* hidden : {"EdgeID", "SolutionID", "BegSiteID", "EndSiteID"})
        if (TGridField* f = DataQuery->FindField(hidden)) f->Visible = false;
    for (const char* f : {"dX", "dY", "dZ", "RX", "RY", "RZ", "SX", "SY", "SZ", "EllipseA", "EllipseB", "EllipseHeight"})
        if (TGridField* g = DataQuery->FindField(f)) g->DisplayFormat = "0.0000";
    for (const char* f : {"CXY", "CXZ", "CYZ", "Redundancy", "EllipseAngle"})
        if (TGridField* g = DataQuery->FindField(f)) g->DisplayFormat = "0.000";
    DataQuery->FieldsChanged();
    ViewDBGrid->SetDataSet(DataQuery.get());
    // An edge type arrives as one digit: "3" becomes EdgeTypeWord(3). Text that is empty, longer
    // or outside 0 to 5 is shown as it came.
    ViewDBGrid->OnGetCellText = [](TCustomVantorDBGrid*, const TGridField& field, int, TFieldAlignment&, std::string& text) {
        if (field.FieldName == "EdgeType" && !text.empty() && text.size() == 1 && text[0] >= '0' && text[0] <= '5')
            text = EdgeTypeWord(text[0] - '0');
    };
    // Connected after the grid is bound, since a Qt view gets a new selection model whenever its
    // model is set.
    if (QItemSelectionModel* selection = ViewDBGrid->selectionModel())
        connect(selection, &QItemSelectionModel::currentRowChanged, this, [this] { UpdateStatus(); });
    if (DataQuery->RecordCount() > 0) ViewDBGrid->MoveToRecord(0);
    UpdateStatus();
}

// Records count from 0 and the status from 1: record 4 of 20 with two rows selected passes 5, 20
// and 2. A closed query counts as 0 rows.
void TQVX_EdgeTableForm::UpdateStatus() {
    const int count = DataQuery->Active() ? DataQuery->RecordCount() : 0;
    lbEpochStatus->setText(
        QString::fromStdString(EdgeTableStatus(ViewDBGrid->CurrentRecord() + 1, count, ViewDBGrid->SelectedIDCount())));
}

// The selected IDs go into a set so that one pass over the edges settles each flag. The map is
// repainted only if a flag really changed.
void TQVX_EdgeTableForm::SyncSelection() {
    UpdateStatus();
    std::set<int32_t> ids;
    for (int i = 0; i < ViewDBGrid->SelectedIDCount(); ++i) ids.insert(ViewDBGrid->SelectedID(i));
    bool changed = false;
    TQVX_ObjectList& edges = manager_.Edges();
    for (int i = 0; i < edges.Count(); ++i) {
        TQVX_Feature* e = edges.Items(i);
        const bool on = ids.count(e->ID) > 0;
        if (e->Selected != on) {
            e->Selected = on;
            changed = true;
        }
    }
    if (changed) manager_.Host().RepaintMap();
}

void TQVX_EdgeTableForm::WndProc(const platform::WindowMessage& message) {
    if (message.id == kMsgSolutionsChanged) LoadRows(false);
    TQVX_MLang_Form::WndProc(message);
}

// The names are compared in upper case and mapped to the table's own columns, as the query renames
// IsBad and EdgeCount. "BAD" descending gives " ORDER BY IsBad DESC"; an unknown name gives an
// empty text, which LoadRows takes as "repeat the last order".
std::string LoopOrderFor(const std::string& field, bool ascending) {
    const std::string suffix = ascending ? "" : " DESC";
    if (field == "BAD") return " ORDER BY IsBad" + suffix;
    if (field == "SX") return " ORDER BY SX" + suffix;
    if (field == "SY") return " ORDER BY SY" + suffix;
    if (field == "SZ") return " ORDER BY SZ" + suffix;
    if (field == "COUNT") return " ORDER BY EdgeCount" + suffix;
    return {};
}

TQVX_LoopTableForm::TQVX_LoopTableForm(TQVX_ProcessManager& manager, QWidget* parent)
    : TQVX_MLang_Form(parent), mdVector(std::make_unique<TRecordsetGridModel>()), manager_(manager) {
    setObjectName("QVX_LoopTableForm");
    setWindowTitle("Loops");
    setWindowFlags(Qt::Widget);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    dbgVector = new TCustomVantorDBGrid(this);
    dbgVector->setObjectName("dbgVector");
    dbgVector->MultiSelect = true;
    dbgVector->GridReadOnly = true;
    dbgVector->KeyFieldName = "ID";
    dbgVector->OnSort = [this](TCustomVantorDBGrid*, const std::string& field, bool asc) { SortBy(field, asc); };
    dbgVector->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dbgVector, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QMenu menu(this);
        QAction* copy = menu.addAction("Copy selected");
        QAction* enable = menu.addAction("Enable");
        QAction* disable = menu.addAction("Disable");
        // A menu closed without a choice returns null, which matches none of the three actions.
        QAction* chosen = menu.exec(dbgVector->viewport()->mapToGlobal(p));
        if (chosen == copy)
            dbgVector->CopySelectedRows();
        else if (chosen == enable)
            SetLoopSolutionsEnabled(true);
        else if (chosen == disable)
            SetLoopSolutionsEnabled(false);
    });
    layout->addWidget(dbgVector);
    LoadRows({});
    FormCreated();
}

TQVX_LoopTableForm::~TQVX_LoopTableForm() { dbgVector->SetDataSet(nullptr); }

// LastOrder outlives the call, so a reload with an empty order keeps the sorting the user chose.
void TQVX_LoopTableForm::LoadRows(const std::string& order) {
    if (!order.empty()) LastOrder = order;
    dbgVector->SetDataSet(nullptr);
    if (!manager_.ProjectDatabase()) return;
    // An empty table gives an empty grid, never the rows shown before.
    mdVector->Open(*manager_.ProjectDatabase(),
                   "SELECT IsBad AS Bad, SX, SY, SZ, EdgeCount AS [Count], LoopID AS ID FROM [Loop]" + LastOrder, "ID");
    const std::string m = GetStr(227) + " ";
    const struct {
        const char* field;
        std::string title;
    } titles[] = {{"Bad", "Bad"}, {"SX", m + "X, m"}, {"SY", m + "Y, m"}, {"SZ", m + "Z, m"}, {"Count", GetStr(400)}};
    for (const auto& t : titles)
        if (TGridField* f = mdVector->FindField(t.field)) {
            f->DisplayLabel = t.title;
            f->Alignment = TFieldAlignment::Center;
            // Among these five names the initial S picks out SX, SY and SZ, the columns shown with
            // four decimals.
            if (t.field[0] == 'S') f->DisplayFormat = "0.0000";
        }
    if (TGridField* f = mdVector->FindField("ID")) f->Visible = false;
    mdVector->FieldsChanged();
    dbgVector->SetDataSet(mdVector.get());
    if (mdVector->RecordCount() > 0) dbgVector->MoveToRecord(0);
}

// A new field starts in the direction the grid passes, and the same field again turns the
// direction over: SX ascending, then SX descending.
void TQVX_LoopTableForm::SortBy(const std::string& field, bool ascending) {
    if (field != LastSortField)
        Ascending = ascending;
    else
        Ascending = !Ascending;
    LastSortField = field;
    LoadRows(LoopOrderFor(field, Ascending));
}

void TQVX_LoopTableForm::SetLoopSolutionsEnabled(bool enabled) {
    TXNV_Database* db = manager_.ProjectDatabase();
    if (!db) return;
    for (int i = 0; i < dbgVector->SelectedIDCount(); ++i) {
        auto rs = db->OpenRecordsetBound("SELECT EdgeID FROM [LoopEdges] WHERE LoopID = ?", {dbgVector->SelectedID(i)});
        while (!rs->Eof()) {
            const int32_t id = rs->GetInteger("EdgeID");
            SetSolutionEnabled(*db, id, enabled);
            TQVX_ObjectList& solutions = manager_.Solutions();
            for (int k = 0; k < solutions.Count(); ++k)
                if (solutions.Items(k)->ID == id)
                    if (auto* s = dynamic_cast<TQVX_Solution*>(solutions.Items(k))) s->EnableForAdjust = enabled;
            rs->MoveNext();
        }
    }
    // The change is stored before the solution layer is invalidated and the rows are read again.
    // The reload comes last because the loop above still needs the grid's selected IDs.
    manager_.InvalidateLayers(1u << okSolution, true);
    LoadRows({});
}

void TQVX_LoopTableForm::WndProc(const platform::WindowMessage& message) {
    if (message.id == kMsgSolutionsChanged) LoadRows({});
    TQVX_MLang_Form::WndProc(message);
}

}  // namespace qvx
