// The antenna table: all record sets (or the stops of some) with their
// antenna columns, and an antenna frame beside it that edits the antenna of
// every selected row at once. Each edit is written at once; the caller runs
// the window inside a transaction that OK commits and Cancel rolls back.
#pragma once

#include "MLangForm.h"
#include "views/AntennaTable.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTableWidget;
class QPushButton;

namespace qvx {

class TQVX_AntennaForm;
class TQVX_ProcessManager;

class TQVX_AntennaTreeForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    // filter: the record-set ids whose stops are listed (stops mode), empty for all.
    TQVX_AntennaTreeForm(TQVX_ProcessManager& manager, AntennaTableMode mode, const std::vector<int32_t>& filter = {},
                         QWidget* parent = nullptr);
    ~TQVX_AntennaTreeForm() override;

    void LoadTable();
    std::vector<int32_t> SelectedIDs() const;
    void SelectIDs(const std::vector<int32_t>& ids);
    void ShowSelectionAntenna();
    void WriteAntennaField(QWidget* sender);
    // "Print": the table as text in the project folder's Antennas.txt, opened
    // with the desktop's text viewer; returns the file's path.
    std::string miPrintClick();
    std::function<void(const std::string& path)> OpenTextFile;
    // Record sets: the vectors of record sets whose type changed lose their solutions.
    void OKBtnClick();
    bool Changed = false;

    QTableWidget* ViewDBGrid;
    TQVX_AntennaForm* AntennaFrame;
    QPushButton *OKBtn, *CancelBtn, *tbPrint;

private:
    TQVX_ProcessManager& manager_;
    AntennaTableMode mode_;
    std::vector<int32_t> filter_;
    std::unique_ptr<TQVX_Antenna> antenna_;
    bool loading_ = false;
    QWidget* pending_ = nullptr;
};

// "Antennas" of a tree: the table window in a transaction of the project
// database, committed on OK and rolled back on Cancel or an error; the copy
// of the record sets' types is dropped on every way out. True when OK
// changed something (the caller reloads its lists).
bool RunAntennaTable(TQVX_ProcessManager& manager, AntennaTableMode mode, const std::vector<int32_t>& filter, QWidget* parent,
                     const std::function<int(TQVX_AntennaTreeForm&)>& exec = {});

}  // namespace qvx
