// "Merge files": the imported receiver files with their receiver and time
// span; "Merge" joins the selected files of one receiver that do not overlap
// into the first selected one. Over another project's linked tables the
// same window is the picker of the files to import from it.
#pragma once

#include "MLangForm.h"
#include "views/FilesMerge.h"

#include <functional>
#include <string>
#include <vector>

class QPushButton;
class QTableWidget;

namespace qvx {

class TQVX_ProcessManager;
class TXNV_Database;

class TQVX_FilesMergeForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TQVX_FilesMergeForm(TXNV_Database& database, int timeMode, const std::string& suffix = {}, QWidget* parent = nullptr);

    void Fill();
    // The selected rows' files in the order they were selected.
    std::vector<RMergeFileRow> SelectedRows() const;
    void SelectFile(int32_t fileID);
    // The merges of the selection through the manager; the list is filled again.
    void MergeClick();
    // The picker's OK: the chosen file ids as decimal texts.
    void OnFileSelect();
    // Turns the window into the picker of files to import.
    void UseAsPicker(const std::string& caption);

    std::function<void(const std::vector<int32_t>& group)> MergeGroup;
    std::vector<std::string> ChosenFileIDs;
    QTableWidget* FileDBGrid;
    QPushButton *OKBtn, *CloseBtn;

private:
    void SortBy(int column);
    TXNV_Database& db_;
    int timeMode_;
    std::string suffix_;
    std::vector<RMergeFileRow> rows_;
    std::vector<int> selectionOrder_;  // row indices of rows_
    int sortColumn_ = -1;
    bool sortAscending_ = true;
    bool picker_ = false;
};

}  // namespace qvx
