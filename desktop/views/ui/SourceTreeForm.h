// The docked source tree: the project's record sets by observation day or
// by receiver, where file imports start and record sets are deleted,
// exported to RINEX and their receivers flagged as rovers.
#pragma once

#include "NodeTreeForm.h"
#include "views/SourceTreeBuilder.h"

#include <functional>
#include <memory>
#include <string>

namespace qvx {

struct PositionSettings;

class TCustomVantorDBGrid;
class TQVX_Recordset;
class TRecordsetGridModel;

// "Export to RINEX": the export window for the record set, then the files
// in its folder; errors go to the application's error dialog.
// The export's closing line ("what was written where") goes to report; a
// folder that does not exist is said there too.
bool ExportToRinexWithDialog(QWidget* owner, TQVX_ProcessManager& manager, TQVX_Recordset& recordset,
                             const std::function<void(const std::string&)>& report = {});

class TQVX_SourceTreeForm : public TQVX_NodeTreeForm {
    Q_OBJECT
public:
    explicit TQVX_SourceTreeForm(TQVX_ProcessManager& manager, QWidget* parent = nullptr);
    ~TQVX_SourceTreeForm() override;

    void RefreshTree(bool stopAndGoOnly = false, const std::string& caption = {});
    void SelectObject(const TQVX_Feature* object);
    // The menu for the selected node (record set, group or root).
    void UpdatePopupMenu();
    // The menu set for one record set, every record-set command acting on it
    // (not on the selection), "Move to new site" shown when asked.
    void ShowRecordsetMenu(TQVX_Recordset& recordset, bool moveToNewSite);
    // The record-set commands for the record set copied into another
    // window's menu; each copy sets the menu for its record set again before
    // its command runs.
    void AddRecordsetCommands(TQVX_Recordset& recordset, QMenu& item, bool moveToNewSite);
    // Appends to another window's menu one item captioned with the record
    // set's name and its record-type picture, holding those commands;
    // "Move to new site" when the record set's site has more than one
    // (count, the site's record sets).
    void AddRecordsetMenuItem(QMenu& menu, TQVX_Recordset& recordset, int count);
    // Pops the menu up at (x, y) of the map window (MapWindow) or of this tree.
    void PopupAt(int x, int y, bool relativeToMap);
    QWidget* MapWindow = nullptr;
    void miDeleteClick();
    void miDeleteAllClick();
    void SetGrouping(int grouping);
    // Tree (0) or grid of all record sets (1).
    void SetViewMode(int mode);
    int ViewMode() const { return viewMode_; }
    // Reopens the grid's query.
    void RefreshGrid(bool clearSelection);
    // Deletes the record sets of a group that take part in no vector; true when any was deleted.
    bool DeleteGroup(TQVX_TreeNode* group);
    int Grouping() const { return options_.Grouping; }

    // The neighbours' commands; an entry whose command is missing stays disabled.
    std::function<void()> ImportFilesCommand;
    std::function<void(TQVX_Recordset&)> ExportToRinexCommand;
    // The position settings for "Calculate coordinates" on a record set (or
    // on all without a position); false after Cancel.
    std::function<bool(TQVX_Recordset* recordset, PositionSettings& settings)> SelectPositionSettings;
    // Disables and enables the main window around each computation.
    std::function<void(bool enabled)> EnableMainWindow;
    // "Calculate coordinates".
    void CalculateCoordinates(TQVX_Recordset* recordset);
    // "Report" on a record set: "Standard" (the observation report, kind 0),
    // "C-file" (7) and "GGA" (10); "RMC" on a record set. The main window sets them.
    std::function<void(const std::vector<TQVX_Recordset*>& recordsets, int kind)> ObservationReportCommand;
    std::function<void(TQVX_Recordset& recordset)> RmcCommand;
    // "Report" > "Data quality" on record sets (and their groups); the main window sets it.
    std::function<void(const std::vector<TQVX_Recordset*>& recordsets)> DataQualityCommand;
    QAction* miReportQuality = nullptr;
    QAction* miQualityChart = nullptr;  // "Data Quality Chart" on a record set
    // "Report" on the root: the report summary dialog; the main window sets it.
    std::function<void()> ReportSummaryCommand;
    QAction* miReportSummary = nullptr;
    QMenu* miReportMenu = nullptr;
    QAction *miReportStandard = nullptr, *miReportCFile = nullptr, *miReportGGA = nullptr, *miRMC = nullptr;
    // "Sky plot": the satellite tracks of the record set; the main window sets it.
    std::function<void(TQVX_Recordset&)> SkyPlotCommand;
    // "Load internet data": reference-station observations for the record set; the main window sets it.
    std::function<void(TQVX_Recordset&)> LoadInternetDataCommand;
    // Where the tree's exports say what they did (the main window's status bar).
    std::function<void(const std::string&)> ReportDone;
    // The save dialog of "Export to QRL" (proposed name); empty after Cancel.
    std::function<std::string(const std::string& proposed)> SelectQrlFile;
    // "Properties" at the root: the main window's project-properties command.
    std::function<void()> ProjectPropertiesCommand;
    // "Properties" of a record set, "Antennas" of all record sets, "Merge files".
    void PropertiesClick(TQVX_Recordset* recordset);
    void AntennasClick();
    void MergeFilesClick();
    // The other trees and windows to rebuild after a change of record sets.
    std::function<void()> ProjectChanged;
    // The folder of the SNAP station and vector files (title, starting folder); empty after Cancel.
    std::function<std::string(const std::string& title, const std::string& start)> SelectSnapFolder;
    void ImportSnapFiles();
    void ExportSnapFiles();

    TCustomVantorDBGrid* ViewDBGrid;
    std::unique_ptr<TRecordsetGridModel> GridQuery;

protected:
    void UpdateMenu() override { UpdatePopupMenu(); }
    void Rebuild() override { RefreshTree(); }
    void keyPressEvent(QKeyEvent* e) override;

private:
    // The tree menu's items in their order, the grid shown in grid mode, the sort submenu.
    void AddRecordsetCommands();
    void AddReportMenu();
    void AddTreeCommands();
    void BuildGrid();
    void AddSortMenu();
    TQVX_Recordset* CommandRecordset() const;
    // The record set ShowRecordsetMenu tagged the menu with (0 none).
    int32_t taggedRecID_ = 0;
    void MenuClosed();
    // The record sets a report is about: the grid's selected rows (its
    // current row when none is selected), a group's record sets or the
    // chosen record set.
    std::vector<TQVX_Recordset*> ReportRecordsets() const;
    void ShowGroupReport();
    void Changed();
    RSourceTreeOptions options_;
    int viewMode_ = 0;
    QAction* miGridViewMode;
    void CommonTimeClick();
    // "Static", "Kinematic", "StopNGo" over the selected nodes (groups: all their record sets).
    void ChangeSelectedTypes(uint8_t type);
    void EphemeriesDiagramClick();
    QAction *miImportFiles, *miDelete, *miDeleteAll, *miSortBy, *miDay, *miReceiver, *miRoverToRover, *miExportToRinex,
        *miCommonTime, *miEphemeriesDiagram, *miExportToQrl, *miStatic, *miKinematic, *miStopNGo, *miCalcCoordinates,
        *miLoadInternetData, *miSkyPlot, *miRawDataChart, *miViewAsDataset, *miProperties, *miAntennas, *miMergeFiles,
        *miImportSnap, *miExportSnap, *miMoveToNewSite;
};

}  // namespace qvx
