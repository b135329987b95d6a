/*
 * Lists the files from the database and either passes the selected ones in groups to the
 * MergeGroup callback or, as a picker, leaves their ids in ChosenFileIDs. Fill loads rows_ and
 * stores each entry's index in its id cell; the selection handler gathers these indexes in
 * selectionOrder_, and SelectedRows turns them back into files. Table, rows_ and selectionOrder_
 * therefore have to be renewed together, as Fill does.
 */
#include "FilesMergeForm.h"
#include "WaitCursor.h"

#include "core/ResStrings.h"
#include "project/Scenario.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace qvx {

namespace {

// The order must match the header labels set in the constructor; cCount stays last, as it gives
// the number of columns.
enum Column { cFileID, cFileName, cFilePath, cBeg, cEnd, cReceiver, cCount };

// A time cell sorts by its time, not by its text.
class TimeItem : public QTableWidgetItem {
public:
    TimeItem(const QString& text, gnss::models::GpsTime t) : QTableWidgetItem(text) {
        setData(Qt::UserRole + 1, static_cast<qlonglong>(t));
    }
    // Sorting compares cells of one column, and Fill puts a TimeItem in every row of both time
    // columns, so both sides carry the value. As text, 1000 would come before 900.
    bool operator<(const QTableWidgetItem& o) const override {
        return data(Qt::UserRole + 1).toLongLong() < o.data(Qt::UserRole + 1).toLongLong();
    }
};

}  // namespace

TQVX_FilesMergeForm::TQVX_FilesMergeForm(TXNV_Database& database, int timeMode, const std::string& suffix, QWidget* parent)
    : TQVX_MLang_Form(parent), db_(database), timeMode_(timeMode), suffix_(suffix) {
    setObjectName("QVX_FilesMergeForm");
    setWindowTitle("Merge files");
    auto* l = new QVBoxLayout(this);
    FileDBGrid = new QTableWidget(0, cCount);
    FileDBGrid->setObjectName("FileDBGrid");
    FileDBGrid->setHorizontalHeaderLabels({"FileID", "FileName", "FilePath", QString::fromStdString(GetStr(250)),
                                           QString::fromStdString(GetStr(249)), QString::fromStdString(GetStr(290))});
    FileDBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FileDBGrid->setSelectionMode(QAbstractItemView::MultiSelection);
    FileDBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FileDBGrid->verticalHeader()->hide();
    FileDBGrid->horizontalHeader()->setStretchLastSection(true);
    connect(FileDBGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { SortBy(c); });
    connect(FileDBGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Keeps the order in which rows were selected: the first of a group is the merge target.
        std::vector<int> now;
        // Takes the index into rows_ from the id cell, because after a sort the table row no
        // longer matches it.
        for (const QModelIndex& i : FileDBGrid->selectionModel()->selectedRows())
            now.push_back(FileDBGrid->item(i.row(), cFileID)->data(Qt::UserRole).toInt());
        // Deselected rows drop out first, then new ones go to the end: with 3, 1 remembered and 1,
        // 3, 5 now selected, the order becomes 3, 1, 5. A row deselected and selected again moves
        // to the end.
        std::erase_if(selectionOrder_, [&](int r) { return std::find(now.begin(), now.end(), r) == now.end(); });
        for (int r : now)
            if (std::find(selectionOrder_.begin(), selectionOrder_.end(), r) == selectionOrder_.end())
                selectionOrder_.push_back(r);
    });
    l->addWidget(FileDBGrid);
    auto* buttons = new QHBoxLayout;
    OKBtn = new QPushButton("Merge");
    OKBtn->setObjectName("OKBtn");
    CloseBtn = new QPushButton("Close");
    CloseBtn->setObjectName("CloseBtn");
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addSpacing(8);
    buttons->addWidget(CloseBtn);
    buttons->addStretch();
    l->addLayout(buttons);
    // The mode is tested at the click, so UseAsPicker can be called after construction. The ids
    // are stored before accept() closes the dialog, ready for the caller.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (picker_) {
            OnFileSelect();
            accept();
        } else {
            MergeClick();
        }
    });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    resize(720, 360);
    Fill();
}

void TQVX_FilesMergeForm::UseAsPicker(const std::string& caption) {
    picker_ = true;
    setWindowTitle(QString::fromStdString(caption));
    OKBtn->setText("OK");
    CloseBtn->setText("Cancel");
}

void TQVX_FilesMergeForm::Fill() {
    int32_t current = -1;
    // Remembers the current file by id, since its row may differ after the reload; -1 stands for
    // none.
    if (const int r = FileDBGrid->currentRow(); r >= 0 && FileDBGrid->item(r, cFileID))
        current = FileDBGrid->item(r, cFileID)->text().toInt();
    FileDBGrid->setUpdatesEnabled(false);
    rows_ = LoadMergeFiles(db_, suffix_);
    FileDBGrid->clearSelection();
    selectionOrder_.clear();
    FileDBGrid->setRowCount(static_cast<int>(rows_.size()));
    const Qt::Alignment timeAlign = (timeMode_ <= 1 ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter;
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        const RMergeFileRow& f = rows_[static_cast<size_t>(i)];
        auto* id = new QTableWidgetItem;
        // Stored as a number, not as text, so that sorting puts 9 before 10.
        id->setData(Qt::DisplayRole, f.FileID);
        id->setData(Qt::UserRole, i);
        FileDBGrid->setItem(i, cFileID, id);
        FileDBGrid->setItem(i, cFileName, new QTableWidgetItem(QString::fromStdString(f.FileName)));
        FileDBGrid->setItem(i, cFilePath, new QTableWidgetItem(QString::fromStdString(f.FilePath)));
        for (auto [c, t] : {std::pair{cBeg, f.GPSTimeBeg}, std::pair{cEnd, f.GPSTimeEnd}}) {
            auto* item = new TimeItem(QString::fromStdString(TQVX_Scenario::FormatTime(timeMode_, "", true, t)), t);
            item->setTextAlignment(timeAlign);
            FileDBGrid->setItem(i, c, item);
        }
        FileDBGrid->setItem(i, cReceiver, new QTableWidgetItem(QString::fromStdString(f.Receiver)));
    }
    FileDBGrid->resizeColumnsToContents();
    FileDBGrid->setUpdatesEnabled(true);
    // Needs at least one row, as SelectFile falls back to row 0 when the id is not found. It moves
    // the current cell without selecting; the clearing below makes sure that a refill ends with
    // nothing selected.
    if (!rows_.empty()) SelectFile(current);
    FileDBGrid->clearSelection();
    selectionOrder_.clear();
}

void TQVX_FilesMergeForm::SelectFile(int32_t fileID) {
    int row = 0;
    for (int r = 0; r < FileDBGrid->rowCount(); ++r)
        if (FileDBGrid->item(r, cFileID)->text().toInt() == fileID) row = r;
    FileDBGrid->setCurrentCell(row, cFileName, QItemSelectionModel::NoUpdate);
}

// The indexes fit rows_ because Fill empties selectionOrder_ whenever it loads new rows. The
// result keeps the order of selection, which decides the merge target.
std::vector<RMergeFileRow> TQVX_FilesMergeForm::SelectedRows() const {
    std::vector<RMergeFileRow> v;
    for (int i : selectionOrder_) v.push_back(rows_[static_cast<size_t>(i)]);
    return v;
}

// Works on copies of the selected rows and reloads once, after the last group. An unset MergeGroup
// is skipped, since calling an empty std::function throws.
void TQVX_FilesMergeForm::MergeClick() {
    const auto selected = SelectedRows();
    if (selected.empty()) return;
    const WaitCursor wait;
    for (const auto& group : GroupFilesToMerge(selected))
        if (MergeGroup) MergeGroup(group);
    Fill();
}

// Clears first, so that ids of an earlier choice do not remain; with nothing selected the list
// ends up empty.
void TQVX_FilesMergeForm::OnFileSelect() {
    ChosenFileIDs.clear();
    for (const auto& r : SelectedRows()) ChosenFileIDs.push_back(std::to_string(r.FileID));
}

// A new column starts ascending and a repeated click flips it: clicks on 3, 3, 1 sort ascending,
// descending, ascending. selectionOrder_ needs no update, as it does not hold table rows.
void TQVX_FilesMergeForm::SortBy(int column) {
    sortAscending_ = column == sortColumn_ ? !sortAscending_ : true;
    sortColumn_ = column;
    FileDBGrid->sortItems(column, sortAscending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
}

}  // namespace qvx
