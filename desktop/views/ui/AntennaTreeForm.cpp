/*
 * Shows the antenna settings of record sets or stops in a table, with a panel beside it that edits
 * one field for all selected rows at once. An edit goes straight to the project database, after
 * which the table is read again, the selection restored by ID and the panel refilled, so the
 * database and not the cells holds the truth. RunAntennaTable puts the window inside a
 * transaction, and edits already written are committed only when the window is accepted. The flag
 * loading_ keeps selection signals raised by a reload from refilling the panel, and pending_
 * remembers a number field that was edited but not left yet.
 */
#include "AntennaTreeForm.h"

#include "AntennaForms.h"
#include "FrameSupport.h"
#include "core/ProgramDatabase.h"
#include "core/Format.h"
#include "core/MessageDialog.h"
#include "core/Params.h"
#include "platform/Process.h"
#include "core/ResStrings.h"
#include "core/Transaction.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "project/Scenario.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <set>

namespace qvx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Indexed by the number LoadTable derives from two flags, where slant wins: slant set gives 0
// whatever the ARP flag says, ARP alone gives 1, neither gives 2.
const char* const kHeightKinds[] = {"Slant", "Vertical to ARP", "Vertical to measure point"};

}  // namespace

// The antenna is created before the frame, which takes a plain pointer to it, and the table is
// loaded last because that needs the grid, the mode and the filter in place.
TQVX_AntennaTreeForm::TQVX_AntennaTreeForm(TQVX_ProcessManager& manager, AntennaTableMode mode,
                                           const std::vector<int32_t>& filter, QWidget* parent)
    : TQVX_MLang_Form(parent), manager_(manager), mode_(mode), filter_(filter) {
    setObjectName("QVX_AntennaTreeForm");
    setWindowTitle(mode == AntennaTableMode::Recordsets ? Q(GetStr(500)) : QString("Stops"));
    auto* top = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    ViewDBGrid = new QTableWidget;
    ViewDBGrid->setObjectName("ViewDBGrid");
    ViewDBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ViewDBGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ViewDBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ViewDBGrid->verticalHeader()->hide();
    row->addWidget(ViewDBGrid, 1);
    antenna_ = std::make_unique<TQVX_Antenna>();
    AntennaFrame = new TQVX_AntennaForm(antenna_.get(), manager.ParamDatabase(), this);
    // Makes the form an ordinary child widget, so that it sits in the layout instead of opening as
    // a window of its own.
    AntennaFrame->setWindowFlags(Qt::Widget);
    LeaveEscapeToWindow(AntennaFrame);
    AntennaFrame->setFixedWidth(300);
    // The type can be changed for record sets only, which is why OKBtnClick looks for changed
    // types in that mode alone.
    if (mode == AntennaTableMode::Stops) AntennaFrame->cbAntennaType->setEnabled(false);
    // Numbers are written when their field is left, not at every keystroke
    // (each write shows the selection again); lists and the serial at once.
    AntennaFrame->SetOnChange([this](QWidget* w) {
        if (qobject_cast<QLineEdit*>(w) && w != AntennaFrame->edAntennaSerialNumber)
            pending_ = w;
        else
            WriteAntennaField(w);
    });
    AntennaFrame->SetOnExit([this](QWidget* w) {
        // pending_ is cleared before the write, because the write reloads the table and refills
        // the panel; a second exit raised meanwhile finds nothing left to write.
        if (pending_ == w) {
            pending_ = nullptr;
            WriteAntennaField(w);
        } else if (!qobject_cast<QComboBox*>(w)) {
            // A field left without a pending edit is filled again from the database. Combo boxes
            // are excepted, since their choice was already written when it changed.
            ShowSelectionAntenna();
        }
    });
    auto* right = new QVBoxLayout;
    right->addWidget(AntennaFrame);
    right->addStretch();
    row->addLayout(right);
    top->addLayout(row);
    auto* buttons = new QHBoxLayout;
    tbPrint = new QPushButton("Print");
    tbPrint->setObjectName("tbPrint");
    buttons->addWidget(tbPrint);
    OKBtn = new QPushButton("OK");
    OKBtn->setObjectName("OKBtn");
    CancelBtn = new QPushButton("Cancel");
    CancelBtn->setObjectName("CancelBtn");
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addSpacing(8);
    buttons->addWidget(CancelBtn);
    buttons->addStretch();
    top->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(tbPrint, &QPushButton::clicked, this, [this] { miPrintClick(); });
    // Held as a replaceable function: miPrintClick calls it only if it is set, so the report can
    // be written without starting a viewer.
    OpenTextFile = [](const std::string& path) {
        // The path is one argument of the desktop's opener, never part of a command line.
        if (!platform::RunAndWaitW("xdg-open", {path}, platform::SW_SHOWNORMAL))
            MessageBoxFmt("%s", {"xdg-open " + path}, MsgDlgType::Error, {MsgDlgBtn::OK});
    };
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // clear() and SelectIDs change the selection in the middle of a reload, when the rows are
    // incomplete; the panel must not follow those steps.
    connect(ViewDBGrid, &QTableWidget::itemSelectionChanged, this, [this] {
        if (!loading_) ShowSelectionAntenna();
    });
    LoadTable();
    resize(1000, 420);
}

TQVX_AntennaTreeForm::~TQVX_AntennaTreeForm() {
    // Hiding the frame on the way out ends its editing: nothing may reach
    // this window's members any more, and the frame goes before its antenna.
    AntennaFrame->SetOnChange({});
    AntennaFrame->SetOnExit({});
    // Left to Qt, the child frame would be deleted by the QWidget base destructor, which runs only
    // after antenna_ and the other members are gone. Deleting it here also takes it off the
    // parent's child list, so it is not deleted twice.
    delete AntennaFrame;
}

// Reads the whole table again, keeping the selection by ID and the scroll position by row number.
// It does not refresh the panel, as loading_ is set throughout; a caller that changed data calls
// ShowSelectionAntenna afterwards.
void TQVX_AntennaTreeForm::LoadTable() {
    loading_ = true;
    // Must be read before clear() below, which removes the items the IDs are taken from.
    const std::vector<int32_t> keep = SelectedIDs();
    // The row at the top edge of the view, or -1 when the table has no rows, in which case nothing
    // is scrolled at the end.
    const int top = ViewDBGrid->rowAt(0);
    std::string sql;
    std::vector<dao::Variant> params;
    QStringList titles;
    if (mode_ == AntennaTableMode::Recordsets) {
        // Both queries give their columns the same names, so one loop reads either. Here a record
        // set without a site or receiver is still listed, while the inner join leaves out one that
        // has no file row.
        sql =
            "SELECT R.RecID AS ID, R.Name, S.SiteName AS Owner, RE.ReceiverNumber, R.GPSTimeBeg, R.GPSTimeEnd, "
            "R.AntennaNumber, R.AntennaType, R.AntennaHeight, R.AntennaSlant, R.AntennaARP, R.AntennaDeltaH, "
            "R.AntennaDeltaE, R.AntennaDeltaN FROM (([Recordset] R LEFT JOIN [Site] S ON R.SiteID = S.SiteID) INNER "
            "JOIN [RinexFiles] F ON R.FileID = F.FileID) LEFT JOIN [Receiver] RE ON F.ReceiverID = RE.ReceiverID "
            "ORDER BY R.RecID";
        titles = {"RecID", Q(GetStr(297)), Q(GetStr(203)), "Receiver"};
    } else {
        sql =
            "SELECT Stops.StopID AS ID, Stops.StopName AS Name, Recordset.Name AS Owner, '' AS ReceiverNumber, "
            "Stops.GPSTimeBeg, Stops.GPSTimeEnd, Stops.AntennaNumber, Stops.AntennaType, Stops.AntennaHeight, "
            "Stops.AntennaSlant, Stops.AntennaARP, Stops.AntennaDeltaH, Stops.AntennaDeltaE, Stops.AntennaDeltaN FROM "
            "Stops LEFT JOIN Recordset ON Stops.StopRecID = Recordset.RecID";
        // The filter holds record set IDs and applies to stops only; when empty, all stops are
        // listed. IDs 5 and 9 give "IN (?,?)" with 5 and 9 bound in that order.
        if (!filter_.empty()) {
            std::string marks;
            for (int32_t id : filter_) {
                marks += marks.empty() ? "?" : ",?";
                params.emplace_back(id);
            }
            sql += " WHERE (Stops.StopRecID IN (" + marks + "))";
        }
        sql += " ORDER BY Stops.StopID";
        titles = {"StopID", Q(GetStr(514)), Q(GetStr(297)), "Receiver"};
    }
    // These titles follow the four set above, making 13 columns. The order must match the
    // push_back calls below, and the fixed numbers elsewhere depend on it: 0 is the ID, 3 the
    // receiver, 8 the height.
    titles << Q(GetStr(250)) << Q(GetStr(249)) << "AntennaNumber"
           << "AntennaType"
           << "AntennaHeight"
           << "Height type"
           << "AntennaDeltaH"
           << "AntennaDeltaE"
           << "AntennaDeltaN";
    ViewDBGrid->clear();
    ViewDBGrid->setColumnCount(titles.size());
    ViewDBGrid->setHorizontalHeaderLabels(titles);
    // Stops have no receiver number of their own; the column is kept but hidden so that the later
    // columns have the same numbers in both modes.
    if (mode_ == AntennaTableMode::Stops) ViewDBGrid->setColumnHidden(3, true);
    auto rs = manager_.ProjectDatabase()->OpenRecordsetBound(sql, params);
    const int timeMode = manager_.Properties() ? manager_.Properties()->TimeMode : 0;
    // The rows are collected first because the grid must have its row count before setItem accepts
    // a cell.
    std::vector<std::vector<QString>> rows;
    for (; !rs->Eof(); rs->MoveNext()) {
        std::vector<QString> r;
        r.push_back(QString::number(rs->GetInteger("ID")));
        r.push_back(Q(rs->GetString("Name")));
        r.push_back(Q(rs->GetString("Owner")));
        r.push_back(Q(rs->GetString("ReceiverNumber")));
        for (const char* f : {"GPSTimeBeg", "GPSTimeEnd"}) {
            dao::Variant v;
            rs->GetValue(f, v);
            // A missing time stays an empty cell instead of being formatted as tick 0.
            r.push_back(v.IsNull() ? QString() : Q(TQVX_Scenario::FormatTime(timeMode, "", true, v.AsCurrency().ticks)));
        }
        r.push_back(Q(rs->GetString("AntennaNumber")));
        r.push_back(Q(rs->GetString("AntennaType")));
        r.push_back(QString::number(rs->GetDouble("AntennaHeight"), 'f', 4));
        const bool slant = rs->GetBoolean("AntennaSlant"), arp = rs->GetBoolean("AntennaARP");
        r.push_back(kHeightKinds[slant ? 0 : arp ? 1 : 2]);
        for (const char* f : {"AntennaDeltaH", "AntennaDeltaE", "AntennaDeltaN"})
            r.push_back(QString::number(rs->GetDouble(f), 'f', 4));
        rows.push_back(std::move(r));
    }
    rs.reset();
    ViewDBGrid->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
        for (int c = 0; c < static_cast<int>(rows[static_cast<size_t>(i)].size()); ++c) {
            auto* item = new QTableWidgetItem(rows[static_cast<size_t>(i)][static_cast<size_t>(c)]);
            if (c == 0 || c >= 8) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            ViewDBGrid->setItem(i, c, item);
        }
    ViewDBGrid->resizeColumnsToContents();
    // Done while loading_ is still set, so restoring the selection does not read the antennas once
    // more.
    SelectIDs(keep);
    if (top >= 0) ViewDBGrid->scrollToItem(ViewDBGrid->item(top, 0), QAbstractItemView::PositionAtTop);
    loading_ = false;
}

// The grid reports one item per selected cell, so the set reduces them to rows and sorts them:
// rows 4 and 1 give two IDs, that of row 1 first. The ID is parsed from the text of column 0,
// which must therefore stay a plain number.
std::vector<int32_t> TQVX_AntennaTreeForm::SelectedIDs() const {
    std::set<int> rows;
    for (const QTableWidgetItem* it : ViewDBGrid->selectedItems()) rows.insert(it->row());
    std::vector<int32_t> ids;
    for (int r : rows)
        if (const QTableWidgetItem* it = ViewDBGrid->item(r, 0)) ids.push_back(it->text().toInt());
    return ids;
}

// Replaces the selection. IDs that are no longer in the table are passed over, and an empty list
// leaves nothing selected. Each cell needs an item, which LoadTable provides.
void TQVX_AntennaTreeForm::SelectIDs(const std::vector<int32_t>& ids) {
    ViewDBGrid->clearSelection();
    for (int r = 0; r < ViewDBGrid->rowCount(); ++r)
        if (std::find(ids.begin(), ids.end(), ViewDBGrid->item(r, 0)->text().toInt()) != ids.end())
            for (int c = 0; c < ViewDBGrid->columnCount(); ++c) ViewDBGrid->item(r, c)->setSelected(true);
}

// Fills the panel from the database, not from the formatted cells. The first selected row is shown
// whole, then each further row blanks the fields in which it differs: with heights 1.5, 1.5 and
// 1.6, the third row blanks the height. With nothing found the panel keeps what it showed.
void TQVX_AntennaTreeForm::ShowSelectionAntenna() {
    const auto rows = ReadSelectionAntennas(*manager_.ProjectDatabase(), mode_, SelectedIDs());
    if (rows.empty()) return;
    const RAntennaRow& first = rows.front();
    TQVX_Antenna& a = *antenna_;
    a.Height = first.Height;
    a.DeltaH = first.DeltaH;
    a.DeltaE = first.DeltaE;
    a.DeltaN = first.DeltaN;
    a.Slant = first.Slant;
    a.ToARP = first.ToARP;
    a.SerialNumber = first.Serial;
    a.SetAntennaType(first.TypeName);
    AntennaFrame->ShowAntenna();
    for (size_t i = 1; i < rows.size(); ++i) {
        const RAntennaRow& r = rows[i];
        AntennaFrame->BlankDiffering(r.Serial, r.TypeName, r.ToARP, r.Slant, r.DeltaN, r.DeltaE, r.DeltaH, r.Height);
    }
}

// Writes the one field behind the sender to every selected row and leaves their other columns
// alone, so rows that differ elsewhere stay different. Without a selection, or during a reload, it
// does nothing.
void TQVX_AntennaTreeForm::WriteAntennaField(QWidget* sender) {
    const std::vector<int32_t> ids = SelectedIDs();
    if (ids.empty() || loading_) return;
    TQVX_AntennaForm& f = *AntennaFrame;
    // Accepts only a finite number; otherwise the value is left untouched and the caller gives up
    // before any write.
    auto number = [](const QLineEdit* e, double& v) {
        const long double d = StrToFloatOtherSep(e->text().trimmed().toStdString());
        if (!std::isfinite(d)) return false;
        v = static_cast<double>(d);
        return true;
    };
    bool written = false;
    double v = 0;
    TXNV_Database& db = *manager_.ProjectDatabase();
    if (sender == f.edAntennaSerialNumber) {
        const std::string text = f.edAntennaSerialNumber->text().toStdString();
        // The blank text marks serials that differ among the selected rows; storing it would
        // overwrite them all with the marker.
        if (text == antenna_->SerialNumber || text == TQVX_AntennaForm::kBlankText) return;
        written = WriteAntennaColumn(db, mode_, ids, AntennaColumn::Serial, text, 0);
    } else if (sender == f.cbTypeHeight) {
        written = WriteAntennaColumn(db, mode_, ids, AntennaColumn::HeightKind, "", f.cbTypeHeight->currentIndex());
    } else if (sender == f.cbAntennaType) {
        // Index -1 means that no type is chosen, so there is none to write.
        if (f.cbAntennaType->currentIndex() < 0) return;
        written = WriteAntennaColumn(db, mode_, ids, AntennaColumn::Type, f.GetTypeAt(f.cbAntennaType->currentIndex()), 0);
    } else {
        const std::pair<QLineEdit*, AntennaColumn> edits[] = {{f.edHeight, AntennaColumn::Height},
                                                              {f.edMOVertical, AntennaColumn::DeltaH},
                                                              {f.edMOEast, AntennaColumn::DeltaE},
                                                              {f.edMONorth, AntennaColumn::DeltaN}};
        for (auto [edit, column] : edits)
            if (sender == edit) {
                // A blanked field typed nothing yet: no number, nothing written.
                if (!number(edit, v)) return;
                written = WriteAntennaColumn(db, mode_, ids, column, "", v);
            }
    }
    // Also reached by a sender that matches none of the fields, as written is then still false.
    if (!written) return;
    Changed = true;
    // The order matters: the reload restores the selection silently, and only then can the panel
    // be read for it.
    LoadTable();
    ShowSelectionAntenna();
}

// Writes all rows, selected or not, with the visible columns only, and returns the path of the
// text file. Titles and cells go through the same column list, so they stay aligned when a column
// is hidden.
std::string TQVX_AntennaTreeForm::miPrintClick() {
    std::vector<std::string> titles;
    std::vector<int> columns;
    for (int c = 0; c < ViewDBGrid->columnCount(); ++c) {
        if (ViewDBGrid->isColumnHidden(c)) continue;
        columns.push_back(c);
        titles.push_back(ViewDBGrid->horizontalHeaderItem(c)->text().toStdString());
    }
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < ViewDBGrid->rowCount(); ++r) {
        std::vector<std::string> row;
        for (int c : columns)
            row.push_back(ViewDBGrid->item(r, c) ? ViewDBGrid->item(r, c)->text().toStdString() : std::string());
        rows.push_back(std::move(row));
    }
    const TQVX_ProjectProperties* p = manager_.Properties();
    const TQVX_Params* params = ProcessParams();
    // Without project properties or a project folder the report goes to the current directory.
    const std::string folder = p && !p->ProjectFolder.empty() ? p->ProjectFolder : std::string(".");
    const std::string path =
        WriteAntennaTableText(titles, rows, folder, params && !params->ReportSeparator.empty() ? params->ReportSeparator : " ");
    if (OpenTextFile) OpenTextFile(path);
    return path;
}

void TQVX_AntennaTreeForm::OKBtnClick() {
    // Runs before accept(), so under RunAntennaTable these deletions belong to the same
    // transaction as the edits and are committed with them.
    if (mode_ == AntennaTableMode::Recordsets) DropSolutionsOfChangedAntennaTypes(manager_);
    accept();
}

// Returns true only if the window was accepted and something was written; OK without an edit gives
// false. A caller may pass exec to drive the form itself, and its result must be QDialog::Accepted
// for the edits to be kept.
bool RunAntennaTable(TQVX_ProcessManager& manager, AntennaTableMode mode, const std::vector<int32_t>& filter, QWidget* parent,
                     const std::function<int(TQVX_AntennaTreeForm&)>& exec) {
    TXNV_Database& db = *manager.ProjectDatabase();
    // Declared first and so destroyed last, after the form and the transaction, on every way out.
    // The catch is needed because an exception leaving a destructor would end the program.
    struct DropCopy {
        TXNV_Database& db;
        ~DropCopy() {
            try {
                DropAntennaTypeCopy(db);
            } catch (const std::exception&) {
                // A copy left behind is dropped before the next use.
            }
        }
    } drop{db};
    // Called before the transaction begins, so the copy is not part of what a cancelled window
    // leaves uncommitted.
    KeepAntennaTypes(db);
    ScopedTransaction transaction(db);
    TQVX_AntennaTreeForm form(manager, mode, filter, parent);
    const int result = exec ? exec(form) : form.exec();
    // Leaving here skips Commit, although the edits were written to the database while the window
    // was open.
    if (result != QDialog::Accepted) return false;
    transaction.Commit();
    return form.Changed;
}

}  // namespace qvx
