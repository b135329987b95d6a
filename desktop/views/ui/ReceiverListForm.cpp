/*
 * Lists the receivers that have files in the project and lets a double click turn a receiver into
 * a rover or back. One query model feeds the grid; refreshing detaches it, opens it again, sets up
 * the fields and attaches it once more. Moving to another row reports the receiver's sites through
 * one callback, and a changed rover flag is announced through another.
 */
#include "ReceiverListForm.h"

#include "CustomVantorDBGrid.h"
#include "processing/ProcessManager.h"
#include "project/ObservationRecordset.h"
#include "shell/RecordsetGridModel.h"

#include <QItemSelectionModel>
#include <QVBoxLayout>

namespace qvx {

namespace {

// The subquery keeps a receiver to one row however many files it has. The names after AS are the
// field names looked up in the code below, so they must change together.
constexpr const char* kReceiverQuery =
    "SELECT R.ReceiverID, ReceiverType AS Receiver, ReceiverNumber, Board, SerialNumber AS Serial, "
    "ReceiverFirmwareVersion, IsRover AS Rover FROM [Receiver] R WHERE R.ReceiverID IN (SELECT DISTINCT ReceiverID "
    "FROM [RinexFiles])";

}  // namespace

TQVX_ReceiverListForm::TQVX_ReceiverListForm(TQVX_ProcessManager& manager, QWidget* parent)
    : TQVX_MLang_Form(parent), ReceiverQuery(std::make_unique<TRecordsetGridModel>()), manager_(manager) {
    setObjectName("QVX_ReceiverListForm");
    setWindowTitle("Receiver list");
    setWindowFlags(Qt::Widget);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ReceiverDBGrid = new TCustomVantorDBGrid(this);
    ReceiverDBGrid->setObjectName("ReceiverDBGrid");
    ReceiverDBGrid->MultiSelect = true;
    ReceiverDBGrid->GridReadOnly = true;
    ReceiverDBGrid->KeyFieldName = "ReceiverID";
    layout->addWidget(ReceiverDBGrid);
    // Only the column is taken from the click; the row comes from the grid's current record.
    connect(ReceiverDBGrid, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { ReceiverDBGridDblClick(index.column()); });
    RefreshList();
    FormCreated();
}

// The grid is a child widget and is deleted by the base class, after the member ReceiverQuery is
// already gone. Detaching here keeps it from holding a dead model.
TQVX_ReceiverListForm::~TQVX_ReceiverListForm() { ReceiverDBGrid->SetDataSet(nullptr); }

void TQVX_ReceiverListForm::RefreshList() {
    // The grid lets go of the model before it is reopened, and stays empty when no project is
    // open.
    ReceiverDBGrid->SetDataSet(nullptr);
    if (!manager_.ProjectDatabase()) return;
    ReceiverQuery->Open(*manager_.ProjectDatabase(), kReceiverQuery, "ReceiverID");
    const struct {
        const char* field;
        const char* title;
        int width;
    } columns[] = {{"Receiver", "Receiver", 120},
                   {"ReceiverNumber", "Number", 100},
                   {"Serial", "Serial", 100},
                   {"ReceiverFirmwareVersion", "Firmware version", 120},
                   {"Rover", "Rover", 0}};
    for (const char* hidden : {"ReceiverID", "Board"})
        if (TGridField* f = ReceiverQuery->FindField(hidden)) f->Visible = false;
    for (const auto& c : columns)
        if (TGridField* f = ReceiverQuery->FindField(c.field)) {
            f->DisplayLabel = c.title;
            f->ReadOnly = true;
        }
    ReceiverQuery->FieldsChanged();
    ReceiverDBGrid->SetDataSet(ReceiverQuery.get());
    // A Qt view gets a new selection model along with a new data model, so the connection is made
    // again after the data set is attached.
    if (QItemSelectionModel* selection = ReceiverDBGrid->selectionModel())
        connect(selection, &QItemSelectionModel::currentRowChanged, this, [this] { ReceiverQueryAfterScroll(); });
    for (const auto& c : columns)
        if (c.width > 0) {
            const int column = ReceiverQuery->ColumnOfField(ReceiverQuery->FieldIndex(c.field));
            if (column >= 0) ReceiverDBGrid->setColumnWidth(column, c.width);
        }
    if (ReceiverQuery->RecordCount() > 0) ReceiverDBGrid->MoveToRecord(0);
    // Called directly as well, so that an empty list also clears the highlight.
    ReceiverQueryAfterScroll();
}

void TQVX_ReceiverListForm::ReceiverDBGridDblClick(int column) {
    const int record = ReceiverDBGrid->CurrentRecord();
    // Clicks outside the Rover column, or with no current row, change nothing.
    if (record < 0 || ReceiverQuery->FieldOfColumn(column) != ReceiverQuery->FieldIndex("Rover")) return;
    const int32_t id = ReceiverQuery->KeyAt(record);
    const dao::Variant rover = ReceiverQuery->Value(record, ReceiverQuery->FieldIndex("Rover"));
    // A null flag counts as base, so the first double click on such a receiver makes it a rover.
    const bool isRover = !rover.IsNull() && rover.AsInt32() != 0;
    manager_.SetReceiverRover(id, !isRover);
    ReceiverQuery->Refresh();
    // The row is found again by its key, because the refresh may have moved it to another
    // position.
    ReceiverDBGrid->MoveToRecord(ReceiverQuery->RecordOfKey(id));
    if (VectorsChanged) VectorsChanged();
}

// With no current row the callback gets an empty list. A site is listed once for each record set
// of the receiver that refers to it, so it can occur more than once; record sets without a file
// header or a site are passed over.
void TQVX_ReceiverListForm::ReceiverQueryAfterScroll() {
    if (!HighlightSites) return;
    std::vector<TQVX_Feature*> sites;
    const int record = ReceiverDBGrid->CurrentRecord();
    if (record >= 0) {
        const int32_t id = ReceiverQuery->KeyAt(record);
        for (int i = 0; i < manager_.Recordsets().Count(); ++i) {
            auto* r = static_cast<TQVX_Recordset*>(manager_.Recordsets().Items(i));
            if (r->FileHeader && r->FileHeader->Receiver.ReceiverID == id)
                if (TQVX_Site* s = r->GetSite()) sites.push_back(s);
        }
    }
    HighlightSites(sites);
}

}  // namespace qvx
