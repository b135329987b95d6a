/*
 * Drives the docked tree of record sets, the grid that can replace it, and their shared popup
 * menu. The commands are created once in the constructor; opening a menu then shows the subset
 * that fits the selected node. A command finds its target when it is triggered: a record set
 * tagged in taggedRecID_ comes first, otherwise the selection counts, so the tag must return to 0
 * after use. Commands that alter the project usually end in Changed, which rebuilds the view and
 * tells the listeners, after which old node pointers must not be used. A free function exports one
 * record set to RINEX.
 */
#include "SourceTreeForm.h"
#include "WaitCursor.h"

#include "QualityChartForm.h"

#include "SingleDiffForm.h"

#include "CustomVantorDBGrid.h"
#include "AntennaTreeForm.h"
#include "EphemChartForm.h"
#include "FilesMergeForm.h"
#include "RecordsetPropsForm.h"
#include "ExportToRinexForm.h"
#include "RecGraphForm.h"
#include "SortAndFindForm.h"
#include "TreeWidgetFill.h"
#include "core/ExceptionHandler.h"
#include "core/MessageDialog.h"
#include "core/Format.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "gnss/Epoch.h"
#include "importexport/SnapFiles.h"
#include "gnss/TimeScales.h"
#include "processing/ProcessManager.h"
#include "project/MapServices.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Scenario.h"
#include "shell/RecordsetGridModel.h"
#include "shell/SortAndFind.h"
#include "views/RecordsetCommands.h"
#include "views/RecordsetExport.h"

#include <QApplication>
#include <QCursor>
#include <QLayout>
#include <QFileDialog>
#include <QKeyEvent>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace qvx {

namespace {

// The hourglass while a long command runs, restored on every way out.
DeleteAnswer AskWithAllButtons(const std::string& question) {
    // Closing the box without choosing a button ends in the default branch and counts as No.
    switch (MessageBoxFmt("%s", {question}, MsgDlgType::Confirmation,
                          {MsgDlgBtn::Yes, MsgDlgBtn::No, MsgDlgBtn::YesToAll, MsgDlgBtn::NoToAll})) {
        case mrYes:
            return DeleteAnswer::Yes;
        case mrYesToAll:
            return DeleteAnswer::YesToAll;
        case mrNoToAll:
            return DeleteAnswer::NoToAll;
        default:
            return DeleteAnswer::No;
    }
}

}  // namespace

// True only when an export took place; Cancel, a missing folder and an exception all give false.
// Exceptions are handled here and do not reach the caller.
bool ExportToRinexWithDialog(QWidget* owner, TQVX_ProcessManager& manager, TQVX_Recordset& recordset,
                             const std::function<void(const std::string&)>& report) {
    const std::string folder = manager.Properties() ? manager.Properties()->ProjectFolder : std::string();
    TQVX_ExportToRinexForm form(owner, manager.ProjectDatabase(), manager.ParamDatabase(), recordset.ID, folder);
    if (form.exec() != QDialog::Accepted) return false;
    // The text goes to the caller's function when there is one, otherwise to a message box.
    const auto say = [&](const std::string& text) {
        if (report)
            report(text);
        else
            MessageBoxFmt("%s", {text}, MsgDlgType::Information, {MsgDlgBtn::OK});
    };
    try {
        RRnxWriterSettings settings = form.Settings();
        // The version comes from its own control on the form and replaces the one in the copied
        // settings.
        settings.Version = static_cast<uint8_t>(form.VersionCode());
        const std::string base = ExportRecordsetToRinexFolder(manager, recordset.ID, form.Path(), settings, form.TimeWindow());
        if (base.empty()) {
            say("Nothing was exported: the folder \"" + form.Path() + "\" does not exist");
            return false;
        }
        // The base name ends in the year ("0759092a.05"); the observation and
        // navigation files add their type letter to it.
        std::vector<std::string> written;
        const std::filesystem::path stem(base);
        const std::string prefix = stem.filename().string();
        std::error_code ec;
        // With the error code an unreadable folder gives an empty listing instead of an exception,
        // and the message below then names the base file only.
        for (const auto& e : std::filesystem::directory_iterator(stem.parent_path(), ec)) {
            const std::string name = e.path().filename().string();
            // Exactly one character longer than the base: for "0759092a.05" the name
            // "0759092a.05o" counts, while the bare base name and longer names do not.
            if (name.size() == prefix.size() + 1 && name.compare(0, prefix.size(), prefix) == 0) written.push_back(name);
        }
        // A directory is listed in no particular order, so sorting keeps the message stable.
        std::sort(written.begin(), written.end());
        std::string names;
        for (const std::string& n : written) names += (names.empty() ? "" : ", ") + n;
        say("Record set " + recordset.Name + " exported to RINEX in " + stem.parent_path().string() + ": " +
            (names.empty() ? stem.filename().string() : names));
        return true;
    } catch (const std::exception&) {
        HandleApplicationException(std::current_exception());
        return false;
    }
}

TQVX_SourceTreeForm::TQVX_SourceTreeForm(TQVX_ProcessManager& manager, QWidget* parent) : TQVX_NodeTreeForm(manager, parent) {
    setObjectName("QVX_SourceTreeForm");
    setWindowTitle("Source");
    // A default that can be replaced from outside. ReportDone is read when the command runs, so it
    // may be set after the form has been built.
    ExportToRinexCommand = [this](TQVX_Recordset& r) { ExportToRinexWithDialog(this, manager_, r, ReportDone); };
    AddRecordsetCommands();
    AddReportMenu();
    AddTreeCommands();
    BuildGrid();
    AddSortMenu();
    FormCreated();
}

// Each entry looks up its record set and its callback when triggered, not when created. Callbacks
// can therefore be installed later, and an entry with no target or no callback does nothing.
void TQVX_SourceTreeForm::AddRecordsetCommands() {
    miImportFiles = AddItem("miImportFiles", "Import files", [this] {
        if (ImportFilesCommand) ImportFilesCommand();
    });
    miExportToRinex = AddItem("miExportToRinex", "Export to RINEX", [this] {
        if (TQVX_Recordset* r = CommandRecordset(); r && ExportToRinexCommand) ExportToRinexCommand(*r);
    });
    miSkyPlot = AddItem("miSkyPlot", "Sky plot", [this] {
        if (TQVX_Recordset* r = CommandRecordset(); r && SkyPlotCommand) SkyPlotCommand(*r);
    });
    miRawDataChart = AddItem("miRawDataChart", "Raw Data Chart", [this] {
        if (TQVX_Recordset* r = CommandRecordset()) TQVX_SingleDiffForm::CreateOnRecordset(manager_, *r, this)->show();
    });
    miQualityChart = AddItem("miQualityChart", "Data Quality Chart", [this] {
        TQVX_Recordset* r = CommandRecordset();
        if (!r) return;
        TQVX_QualityChartForm* f = nullptr;
        {
            // The inner scope ends the wait cursor before the chart is shown.
            WaitCursor wait;
            f = TQVX_QualityChartForm::CreateOnRecordset(manager_, *r, this);
        }
        f->show();
    });
    miViewAsDataset = AddItem("miViewAsDataset", "View as Dataset", [this] {
        if (TQVX_Recordset* r = CommandRecordset(); r && ProfileCommand) ProfileCommand(r);
    });
    // Kept as a replaceable function so that the file question can be answered without a dialog;
    // an empty path means Cancel.
    SelectQrlFile = [this](const std::string& proposed) {
        return QFileDialog::getSaveFileName(this, "Save", QString::fromStdString(proposed), "QRL Files (*.qrl)").toStdString();
    };
    miExportToQrl = AddItem("miExportToQrl", "Export to QRL", [this] {
        TQVX_Recordset* r = CommandRecordset();
        if (!r) return;
        std::string path = SelectQrlFile(r->Name + ".qrl");
        if (path.empty()) return;
        // Only a name without an extension is completed: "set1" becomes "set1.qrl", while
        // "set1.txt" stays, and so does "site.05", whose ".05" counts as an extension.
        if (std::filesystem::path(path).extension().empty()) path += ".qrl";
        {
            WaitCursor wait;
            ExportRecordsetToQrl(manager_, r->ID, path);
        }
        if (ReportDone) ReportDone("Record set " + r->Name + " exported to " + path);
    });
}

void TQVX_SourceTreeForm::AddReportMenu() {
    miReportMenu = pmTree->addMenu("Report");
    miReportMenu->setObjectName("miReportMenu");
    // Makes one entry of the submenu. The kind is fixed here, but the record sets are collected on
    // each click, so one entry serves a single record set, a group or the grid rows.
    auto report = [this](const char* name, const char* caption, int kind) {
        return AddItem(
            name, caption,
            [this, kind] {
                const std::vector<TQVX_Recordset*> sets = ReportRecordsets();
                if (!sets.empty() && ObservationReportCommand) ObservationReportCommand(sets, kind);
            },
            miReportMenu);
    };
    miReportStandard = report("miReportStandard", "Standard", 0);
    miReportCFile = report("miReportCFile", "C-file", 7);
    miReportGGA = report("miReportGGA", "GGA", 10);
    // Goes to a callback of its own and not through the numbered report kinds.
    miReportQuality = AddItem(
        "miReportQuality", "Data quality",
        [this] {
            const std::vector<TQVX_Recordset*> sets = ReportRecordsets();
            if (!sets.empty() && DataQualityCommand) DataQualityCommand(sets);
        },
        miReportMenu);
    // "Report" on the root: the report summary dialog.
    miReportSummary = AddItem("miReportSummary", "Report", [this] {
        if (ReportSummaryCommand) ReportSummaryCommand();
    });
}

void TQVX_SourceTreeForm::AddTreeCommands() {
    miRMC = AddItem("miRMC", "RMC", [this] {
        if (TQVX_Recordset* r = CommandRecordset(); r && RmcCommand) RmcCommand(*r);
    });
    miCalcCoordinates = AddItem("miCalcCoordinates", "Calculate coordinates", [this] {
        // In the grid the target is the current row, unless a record set is tagged. Without a
        // current row null is passed on, and RecordsetsToCalculate then decides which record sets
        // are used.
        if (viewMode_ == 1 && taggedRecID_ <= 0) {
            const int r = ViewDBGrid->CurrentRecord();
            CalculateCoordinates(r < 0 ? nullptr : manager_.RecordsetByID(ViewDBGrid->KeyOfRecord(r)));
        } else {
            CalculateCoordinates(CommandRecordset());
        }
    });
    miLoadInternetData = AddItem("miLoadInternetData", "Load internet data", [this] {
        if (TQVX_Recordset* r = CommandRecordset(); r && LoadInternetDataCommand) LoadInternetDataCommand(*r);
    });
    miProperties = AddItem("miProperties", "Properties", [this] {
        // The tag is tested first because the menu may have been opened for a record set elsewhere
        // while the root is selected here; otherwise the project properties would open instead.
        if (taggedRecID_ > 0) {
            PropertiesClick(CommandRecordset());
            return;
        }
        const TQVX_TreeNode* n = SelectedNode();
        if (viewMode_ == 0 && taggedRecID_ <= 0 && n && n->Role == NodeRole::Root) {
            if (ProjectPropertiesCommand) ProjectPropertiesCommand();
            return;
        }
        if (viewMode_ == 1) {
            const int r = ViewDBGrid->CurrentRecord();
            PropertiesClick(r < 0 ? nullptr : manager_.RecordsetByID(ViewDBGrid->KeyOfRecord(r)));
        } else {
            PropertiesClick(CommandRecordset());
        }
    });
    miAntennas = AddItem("miAntennas", "Antennas", [this] { AntennasClick(); });
    miMergeFiles = AddItem("miMergeFiles", "Merge files", [this] { MergeFilesClick(); });
    miDelete = AddItem("miDelete", "Delete", [this] { miDeleteClick(); });
    miStatic = AddItem("miStatic", "Static", [this] { ChangeSelectedTypes(0); });
    miKinematic = AddItem("miKinematic", "Kinematic", [this] { ChangeSelectedTypes(1); });
    miStopNGo = AddItem("miStopNGo", "StopNGo", [this] { ChangeSelectedTypes(2); });
    miDeleteAll = AddItem("miDeleteAll", "Delete all", [this] { miDeleteAllClick(); });
    connect(pmTree, &QMenu::aboutToHide, this, [this] { MenuClosed(); });
    miMoveToNewSite = AddItem("miMoveToNewSite", "Move to new site", [this] {
        TQVX_Recordset* r = CommandRecordset();
        // A missing record set or a move that did not happen leaves the tree as it is.
        if (r && MoveToNewSite(manager_, *r, nullptr)) Changed();
    });
    SelectSnapFolder = [this](const std::string& title, const std::string& start) {
        return QFileDialog::getExistingDirectory(this, QString::fromStdString(title), QString::fromStdString(start))
            .toStdString();
    };
    miImportSnap = AddItem("miImportSnap", "Import SNAP files", [this] { ImportSnapFiles(); });
    miExportSnap = AddItem("miExportSnap", "Export to SNAP files", [this] { ExportSnapFiles(); });
    // Several nodes can be selected so that their type is changed in one go; UpdatePopupMenu
    // offers the other commands only for a single node.
    ATreeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    miRoverToRover = AddItem("miRoverToRover", "Rover to Rover Vectors", [this] {
        const TQVX_TreeNode* n = SelectedNode();
        if (!n || n->Role != NodeRole::ReceiverGroup || !n->Header) return;
        // Writes the opposite of the flag held in the node's header. The rebuild that follows
        // creates new headers, so the next click and the check mark see the new value.
        manager_.SetReceiverRover(n->Header->Receiver.ReceiverID, !n->Header->Receiver.IsRover);
        Changed();
    });
    miCommonTime = AddItem("miCommonTime", "Common time", [this] { CommonTimeClick(); });
    miEphemeriesDiagram = AddItem("miEphemeriesDiagram", "Ephemeries diagram", [this] { EphemeriesDiagramClick(); });
    miGridViewMode = AddItem("miGridViewMode", "Grid view mode", [this] { SetViewMode(viewMode_ == 0 ? 1 : 0); });
    miGridViewMode->setCheckable(true);
}

// Creates the grid hidden and without data; SetViewMode fills it when it is first shown.
void TQVX_SourceTreeForm::BuildGrid() {
    // The grid of all record sets, shown instead of the tree in grid mode.
    ViewDBGrid = new TCustomVantorDBGrid(this);
    ViewDBGrid->setObjectName("ViewDBGrid");
    ViewDBGrid->MultiSelect = true;
    ViewDBGrid->GridReadOnly = true;
    // Makes the grid's row keys record set IDs, which is why KeyOfRecord and SelectedID can go
    // straight into RecordsetByID.
    ViewDBGrid->KeyFieldName = "RecID";
    ViewDBGrid->hide();
    layout()->addWidget(ViewDBGrid);
    ViewDBGrid->OnGetCellText = [this](TCustomVantorDBGrid*, const TGridField& field, int record, TFieldAlignment& align,
                                       std::string& text) {
        // Only the two time columns are formatted here; leaving early keeps the text the grid
        // already has, also for a null time.
        if (field.FieldName != "GPSTimeBeg" && field.FieldName != "GPSTimeEnd") return;
        const dao::Variant v = GridQuery->Value(record, GridQuery->FieldIndex(field.FieldName));
        if (v.IsNull()) return;
        // The column holds seconds and FormatTime takes ticks. Rounding to the nearest tick keeps
        // a small floating-point error from showing the previous one.
        text = TQVX_Scenario::FormatTime(options_.TimeMode, "", true, std::llround(v.AsDouble() * gnss::models::kTicksPerSecond));
        align = options_.TimeMode <= 1 ? TFieldAlignment::Right : TFieldAlignment::Center;
    };
    // A title click opens "Find / Sort" on the record sets, the clicked
    // column's field preselected; the sort keys live in the program settings.
    ViewDBGrid->OnTitleClick = [this](TCustomVantorDBGrid* grid, int column) {
        TQVX_Params* params = ProcessParams();
        // Needs an open query, a project database and the program settings; without one of them a
        // title click does nothing.
        if (!GridQuery || !manager_.ProjectDatabase() || !params) return;
        // Translates the clicked column to its field in the query; a negative result means the
        // column has no field.
        const int f = GridQuery->FieldOfColumn(column);
        if (f < 0) return;
        TSortTypesStore keys(params->SortTypes);
        ShowSortAndFind(*manager_.ProjectDatabase(), *grid, "Recordset", "RecID",
                        GridQuery->Fields()[static_cast<size_t>(f)].FieldName, keys);
    };
    ViewDBGrid->OnContextMenu = [this](TCustomVantorDBGrid*) {
        // The menu is shared with the tree, so everything is hidden first; otherwise entries from
        // the last tree popup would remain.
        for (QAction* a : pmTree->actions()) a->setVisible(false);
        for (QAction* a : {miGridViewMode, miDelete, miCalcCoordinates, miProperties, miAntennas}) a->setVisible(true);
        miProperties->setEnabled(true);
        miCalcCoordinates->setEnabled(static_cast<bool>(SelectPositionSettings));
        ShowGroupReport();
        miGridViewMode->setChecked(true);
        pmTree->popup(QCursor::pos());
    };
}

void TQVX_SourceTreeForm::AddSortMenu() {
    QMenu* sort = pmTree->addMenu("Sort By");
    // The action that stands for the submenu, so that it can be shown and hidden like a plain
    // entry.
    miSortBy = sort->menuAction();
    miSortBy->setObjectName("miSortBy");
    miDay = AddItem(
        "miDay", "Day", [this] { SetGrouping(0); }, sort);
    miReceiver = AddItem(
        "miReceiver", "Receiver", [this] { SetGrouping(1); }, sort);
    for (QAction* a : {miDay, miReceiver}) a->setCheckable(true);
}

// GridQuery is a member and is freed before the QWidget base deletes the child grid, so the grid
// has to let go of it here.
TQVX_SourceTreeForm::~TQVX_SourceTreeForm() { ViewDBGrid->SetDataSet(nullptr); }

// Mode 0 is the tree and 1 the grid. The new mode must be stored before RefreshTree, which decides
// by it what to fill; the two widgets change places only after that.
void TQVX_SourceTreeForm::SetViewMode(int mode) {
    viewMode_ = mode;
    miGridViewMode->setChecked(mode == 1);
    if (mode == 0) {
        // The grid is detached first, since it would otherwise point to a query freed on the next
        // line.
        ViewDBGrid->SetDataSet(nullptr);
        GridQuery.reset();
    } else {
        ClearButtons();
    }
    RefreshTree(options_.StopAndGoOnly, options_.Caption);
    ATreeView->setVisible(mode == 0);
    ViewDBGrid->setVisible(mode == 1);
}

// Loads the record sets again into the same query object, which is created on first use. With no
// open project it returns early and leaves the grid empty.
void TQVX_SourceTreeForm::RefreshGrid(bool clearSelection) {
    // Detached during the reload so that the grid does not read rows while the query is being
    // replaced; it is attached again at the end.
    ViewDBGrid->SetDataSet(nullptr);
    if (clearSelection) ViewDBGrid->ClearSelectedIDs();
    if (!manager_.ProjectDatabase() || !manager_.Properties() || manager_.Properties()->ProjectName.empty()) return;
    if (!GridQuery) GridQuery = std::make_unique<TRecordsetGridModel>();
    // The left joins keep record sets that have no site or no receiver; the inner join leaves out
    // those without a file row. RecID is also named as the key.
    GridQuery->Open(*manager_.ProjectDatabase(),
                    "SELECT R.RecID, R.FileID, R.RecType, R.Name, R.GPSTimeBeg, R.GPSTimeEnd, R.TimeInterval, R.X, R.Y, "
                    "R.Z, S.SiteName, RE.ReceiverNumber, RE.ReceiverType, Re.Board, Re.IsRover,R.AntennaNumber, "
                    "R.AntennaType, R.AntennaHeight, R.AntennaSlant, R.AntennaARP, R.AntennaDeltaH, R.AntennaDeltaE, "
                    "R.AntennaDeltaN FROM (([Recordset] R LEFT JOIN [Site] S ON R.SiteID = S.SiteID) INNER JOIN "
                    "[RinexFiles] F ON R.FileID = F.FileID) LEFT JOIN [Receiver] RE ON F.ReceiverID = RE.ReceiverID",
                    "RecID");
    for (auto [field, title] :
         {std::pair{"Name", 297}, std::pair{"SiteName", 203}, std::pair{"GPSTimeBeg", 250}, std::pair{"GPSTimeEnd", 249}})
        if (TGridField* f = GridQuery->FindField(field)) {
            f->DisplayLabel = GetStr(title);
            f->Tag = 1;
        }
    // Called after the titles and tags are set and before the grid is attached, so the grid starts
    // with the finished fields.
    GridQuery->FieldsChanged();
    ViewDBGrid->SetDataSet(GridQuery.get());
}

// The arguments are stored so that Changed can repeat the last call. The time mode is read again
// each time because it belongs to the project, which may have changed.
void TQVX_SourceTreeForm::RefreshTree(bool stopAndGoOnly, const std::string& caption) {
    options_.StopAndGoOnly = stopAndGoOnly;
    options_.Caption = caption;
    options_.TimeMode = ProjectTimeMode();
    // In grid mode the tree is not rebuilt; SetViewMode(0) does that on the way back. The selected
    // rows are cleared as well.
    if (viewMode_ == 1) return RefreshGrid(true);
    ShowRoot(BuildSourceTree(manager_, options_));
}

void TQVX_SourceTreeForm::SetGrouping(int grouping) {
    options_.Grouping = grouping;
    RefreshTree(options_.StopAndGoOnly, options_.Caption);
}

void TQVX_SourceTreeForm::SelectObject(const TQVX_Feature* object) {
    // An object that has no node in the current tree leaves the selection unchanged.
    if (QTreeWidgetItem* item = FindTreeNode(*ATreeView, object)) ATreeView->setCurrentItem(item);
}

// Gives the tagged record set if there is one, otherwise that of the selected node; the root and
// the groups give null. The tag is an ID and is looked up on every call, so no pointer is held
// between menu and command.
TQVX_Recordset* TQVX_SourceTreeForm::CommandRecordset() const {
    if (taggedRecID_ > 0) return manager_.RecordsetByID(taggedRecID_);
    const TQVX_TreeNode* n = SelectedNode();
    return n && n->Role == NodeRole::Recordset ? static_cast<TQVX_Recordset*>(n->Object) : nullptr;
}

// Collects the targets of a report: three selected rows in the grid give three, a tagged or
// selected record set gives one, a day or receiver group gives its children. The root gives an
// empty list, and the report entries then do nothing.
std::vector<TQVX_Recordset*> TQVX_SourceTreeForm::ReportRecordsets() const {
    std::vector<TQVX_Recordset*> sets;
    if (viewMode_ == 1 && taggedRecID_ <= 0) {
        for (int i = 0; i < ViewDBGrid->SelectedIDCount(); ++i)
            if (TQVX_Recordset* r = manager_.RecordsetByID(ViewDBGrid->SelectedID(i))) sets.push_back(r);
        const int current = ViewDBGrid->CurrentRecord();
        // With no row selected, the current row is used alone.
        if (sets.empty() && current >= 0)
            if (TQVX_Recordset* r = manager_.RecordsetByID(ViewDBGrid->KeyOfRecord(current))) sets.push_back(r);
        return sets;
    }
    if (taggedRecID_ > 0) {
        if (TQVX_Recordset* r = manager_.RecordsetByID(taggedRecID_)) sets.push_back(r);
        return sets;
    }
    const TQVX_TreeNode* n = SelectedNode();
    if (!n) return sets;
    if (n->Role == NodeRole::Recordset) {
        sets.push_back(static_cast<TQVX_Recordset*>(n->Object));
    } else if (n->Role == NodeRole::DayGroup || n->Role == NodeRole::ReceiverGroup) {
        // Children that are not record sets or have no object are passed over, so the list never
        // holds null.
        for (const auto& child : n->Children)
            if (child->Role == NodeRole::Recordset && child->Object) sets.push_back(static_cast<TQVX_Recordset*>(child->Object));
    }
    return sets;
}

void TQVX_SourceTreeForm::ShowGroupReport() {
    // Groups and the grid's rows report with the standard kind only.
    miReportMenu->menuAction()->setVisible(true);
    miReportMenu->menuAction()->setEnabled(static_cast<bool>(ObservationReportCommand));
    // This hides entries of the shared submenu, so ShowRecordsetMenu has to show all of them
    // again.
    for (QAction* a : miReportMenu->actions()) a->setVisible(a == miReportStandard || a == miReportQuality);
    miReportQuality->setEnabled(static_cast<bool>(DataQualityCommand));
}

// Prepares the shared menu for the tree's own selection: hides every entry, then shows those for
// the node's role. Entries whose callback is not installed are shown but disabled.
void TQVX_SourceTreeForm::UpdatePopupMenu() {
    taggedRecID_ = 0;
    for (QAction* a : pmTree->actions()) a->setVisible(false);
    // No selection or several nodes: only the three type changes remain, since the other commands
    // need exactly one node.
    if (ATreeView->selectedItems().size() != 1) {
        for (QAction* a : {miStatic, miKinematic, miStopNGo}) a->setVisible(true);
        return;
    }
    const TQVX_TreeNode* n = SelectedNode();
    if (!n) return;
    // The cast only serves to climb to the root; nothing is modified through the pointer.
    TQVX_TreeNode* root = const_cast<TQVX_TreeNode*>(n);
    while (root->Parent) root = root->Parent;
    // A tree whose root lacks the marker was not built as the source tree, so its nodes get no
    // entries.
    if (root->Data != kSourceTreeMarker) return;
    switch (n->Role) {
        case NodeRole::Recordset:
            ShowRecordsetMenu(*static_cast<TQVX_Recordset*>(n->Object), false);
            taggedRecID_ = 0;  // the selected node's own menu: the commands follow the selection
            break;
        case NodeRole::Root:
            miImportFiles->setVisible(true);
            miImportFiles->setEnabled(static_cast<bool>(ImportFilesCommand));
            miReportSummary->setVisible(true);
            miReportSummary->setEnabled(static_cast<bool>(ReportSummaryCommand));
            miProperties->setVisible(true);
            miProperties->setEnabled(static_cast<bool>(ProjectPropertiesCommand));
            miAntennas->setVisible(true);
            miMergeFiles->setVisible(true);
            miDeleteAll->setVisible(true);
            miImportSnap->setVisible(true);
            miExportSnap->setVisible(true);
            miSortBy->setVisible(true);
            miGridViewMode->setVisible(true);
            // The marks follow the stored grouping, so they are right even if it was changed by
            // code and not through this menu.
            miDay->setChecked(options_.Grouping == 0);
            miReceiver->setChecked(options_.Grouping == 1);
            break;
        case NodeRole::DayGroup:
            miDelete->setVisible(true);
            miCommonTime->setVisible(true);
            miEphemeriesDiagram->setVisible(true);
            ShowGroupReport();
            break;
        case NodeRole::ReceiverGroup:
            ShowGroupReport();
            miDelete->setVisible(true);
            miCommonTime->setVisible(true);
            miEphemeriesDiagram->setVisible(true);
            miRoverToRover->setVisible(true);
            miRoverToRover->setCheckable(true);
            // The mark shows the flag that the command will reverse.
            miRoverToRover->setChecked(n->Header && n->Header->Receiver.IsRover);
            break;
        default:
            break;
    }
}

// Sets the shared menu up for one record set and tags it, so the commands act on it whatever is
// selected. The tag stays set on return: the caller clears it or leaves that to MenuClosed.
// Visibility depends on the record set, enabling on whether the callback is installed.
void TQVX_SourceTreeForm::ShowRecordsetMenu(TQVX_Recordset& r, bool moveToNewSite) {
    for (QAction* a : pmTree->actions()) a->setVisible(false);
    taggedRecID_ = r.ID;
    miProperties->setVisible(true);
    miProperties->setEnabled(true);
    miDelete->setVisible(true);
    // Observation-file record sets get neither export, nor the coordinate calculation, nor the
    // internet data.
    miExportToRinex->setVisible(!r.OFile);
    miExportToQrl->setVisible(!r.OFile);
    miExportToRinex->setEnabled(static_cast<bool>(ExportToRinexCommand));
    miCalcCoordinates->setVisible(!r.OFile);
    miCalcCoordinates->setEnabled(static_cast<bool>(SelectPositionSettings));
    miLoadInternetData->setVisible(!r.OFile);
    miLoadInternetData->setEnabled(static_cast<bool>(LoadInternetDataCommand));
    miSkyPlot->setVisible(true);
    miSkyPlot->setEnabled(static_cast<bool>(SkyPlotCommand));
    miReportMenu->menuAction()->setVisible(true);
    miReportMenu->menuAction()->setEnabled(static_cast<bool>(ObservationReportCommand));
    // Needed because ShowGroupReport may have hidden some of these for a group or for the grid.
    for (QAction* a : miReportMenu->actions()) a->setVisible(true);
    miReportQuality->setEnabled(static_cast<bool>(DataQualityCommand));
    miRMC->setVisible(true);
    miRMC->setEnabled(static_cast<bool>(RmcCommand));
    miRawDataChart->setVisible(true);
    miQualityChart->setVisible(true);
    miViewAsDataset->setVisible(true);
    miViewAsDataset->setEnabled(static_cast<bool>(ProfileCommand));
    // Only a static record set belongs to a site.
    miMoveToNewSite->setVisible(moveToNewSite && r.RecType == 0);
}

// Uses pmTree as a template: it is set up for this record set and its visible entries are copied
// into item. Before a copy runs, the first function sets up and tags the menu again; the last one
// drops the tag afterwards.
void TQVX_SourceTreeForm::AddRecordsetCommands(TQVX_Recordset& recordset, QMenu& item, bool moveToNewSite) {
    // The copies keep the ID and not the reference, because the record set can be deleted while
    // the other menu still exists.
    const int32_t id = recordset.ID;
    ShowRecordsetMenu(recordset, moveToNewSite);
    // The tag holds while a copy's command runs, never beyond: the tree's own
    // keys and buttons act on its selection.
    CopyVisibleItems(
        *pmTree, item,
        [this, id, moveToNewSite] {
            TQVX_Recordset* r = manager_.RecordsetByID(id);
            if (!r) return false;  // deleted since the menu was built
            ShowRecordsetMenu(*r, moveToNewSite);
            return true;
        },
        [this] { taggedRecID_ = 0; });
    // Drops the tag that the setup above left behind; nothing has been chosen yet.
    taggedRecID_ = 0;
}

void TQVX_SourceTreeForm::AddRecordsetMenuItem(QMenu& menu, TQVX_Recordset& recordset, int count) {
    auto* item = new QMenu(QString::fromStdString(recordset.Name), &menu);
    // The record-type pictures of the tree: static, kinematic, stop-and-go.
    const int image = recordset.RecType == 1 ? 16 : recordset.RecType == 2 ? 41 : 0;
    item->setIcon(QIcon(QPixmap::fromImage(MenuImage(image))));
    item->menuAction()->setData(-1);
    item->menuAction()->setObjectName("miRecordsetItem");
    // Moving to a new site is offered only when the site has other record sets: a count of 1 hides
    // it, 2 shows it, provided the record set is static.
    AddRecordsetCommands(recordset, *item, count > 1);
    menu.addMenu(item);
}

void TQVX_SourceTreeForm::PopupAt(int x, int y, bool relativeToMap) {
    // x and y are relative to the map window when that is asked for and the window is known,
    // otherwise to the visible area of the tree. Mixing them up would open the menu in the wrong
    // place.
    QWidget* origin = relativeToMap && MapWindow ? MapWindow : static_cast<QWidget*>(ATreeView->viewport());
    if (ShowsMenu) pmTree->popup(origin->mapToGlobal(QPoint(x, y)));
}

void TQVX_SourceTreeForm::MenuClosed() {
    // The chosen entry runs right after the menu hides: the tag is dropped after it.
    QTimer::singleShot(0, this, [this] { taggedRecID_ = 0; });
}

void TQVX_SourceTreeForm::ImportSnapFiles() {
    TQVX_Params* params = ProcessParams();
    // Import starts in the project folder, while export starts in the last folder used, which both
    // commands store.
    const std::string start = manager_.Properties() ? manager_.Properties()->ProjectFolder : std::string();
    const std::string folder = SelectSnapFolder("Select folder for import files", start);
    if (folder.empty()) return;
    if (params) params->LastFolder = folder;
    // Lets the closed folder dialog disappear from the screen before the long import blocks the
    // event loop.
    QApplication::processEvents();
    if (!std::filesystem::is_directory(folder)) return;
    TQVX_SnapFileManager snap(manager_, CurrentFormatSettings().decimalSeparator);
    bool done = false;
    {
        WaitCursor wait;
        done = snap.Import(folder);
    }
    // The import stops at a missing file and names it; the trees and the map are not refreshed.
    if (!done) {
        MessageBoxFmt(GetStr(407), {snap.MissingFile}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return;
    }
    // The triangles are loaded before the trees and the map are refreshed, so that both draw from
    // the new data.
    manager_.LoadTriangles();
    manager_.Host().RefreshTrees(TQVX_ProcessHost::kSourceTree | TQVX_ProcessHost::kVectorTree | TQVX_ProcessHost::kSiteTree);
    RefreshTree(options_.StopAndGoOnly, options_.Caption);
    manager_.Host().RepaintMap();
    manager_.Host().ShowEntireNetwork();
    // Notes do not make the import fail: they are joined into one warning, a line for each, and
    // the success report still follows.
    if (!snap.Notes.empty()) {
        std::string text;
        for (const std::string& n : snap.Notes) text += (text.empty() ? "" : "\n") + n;
        MessageBoxFmt("%s", {text}, MsgDlgType::Warning, {MsgDlgBtn::OK});
    }
    if (ReportDone) ReportDone("SNAP files imported from " + folder);
}

void TQVX_SourceTreeForm::ExportSnapFiles() {
    TQVX_Params* params = ProcessParams();
    const std::string folder = SelectSnapFolder("Select folder for export files", params ? params->LastFolder : std::string());
    if (folder.empty()) return;
    if (params) params->LastFolder = folder;
    if (!std::filesystem::is_directory(folder)) return;
    TQVX_SnapFileManager snap(manager_, CurrentFormatSettings().decimalSeparator);
    {
        WaitCursor wait;
        snap.Export(folder);
    }
    // What could not be exported is listed in one warning; the rest has been written, so the
    // export is still reported as done.
    if (!snap.Skipped.empty()) {
        std::string text;
        for (const std::string& n : snap.Skipped) text += (text.empty() ? "" : "\n") + n;
        MessageBoxFmt("%s", {text}, MsgDlgType::Warning, {MsgDlgBtn::OK});
    }
    if (ReportDone) ReportDone("SNAP files exported to " + folder);
}

// Works out what to delete in three ways: the selected grid rows, a single tagged or selected
// record set, or the children of a group. Each way asks first. The root matches none of them and
// ends at the empty list.
void TQVX_SourceTreeForm::miDeleteClick() {
    std::vector<TQVX_Recordset*> chosen;
    // Null in grid mode on purpose, so a leftover tree selection is not deleted. A tagged record
    // set still reaches the single case below.
    TQVX_TreeNode* n = viewMode_ == 0 ? SelectedNode() : nullptr;
    if (viewMode_ == 1 && taggedRecID_ <= 0) {
        // Every selected row, asked with all four answers.
        std::vector<TQVX_Recordset*> candidates;
        for (int i = 0; i < ViewDBGrid->SelectedIDCount(); ++i)
            if (TQVX_Recordset* r = manager_.RecordsetByID(ViewDBGrid->SelectedID(i))) candidates.push_back(r);
        chosen = AskRecordsetsToDelete(candidates, AskWithAllButtons);
    } else if (!n && taggedRecID_ <= 0) {
        // Has to come before the next test, which reads n->Role when nothing is tagged.
        return;
    } else if (taggedRecID_ > 0 || n->Role == NodeRole::Recordset) {
        // A single record set is asked about with Yes and No only.
        TQVX_Recordset* r = taggedRecID_ > 0 ? manager_.RecordsetByID(taggedRecID_) : static_cast<TQVX_Recordset*>(n->Object);
        if (!r) return;
        if (MessageBoxFmt("%s", {DeleteRecordsetQuestion(*r)}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) !=
            mrYes)
            return;
        chosen.push_back(r);
    } else if (n->Role == NodeRole::DayGroup || n->Role == NodeRole::ReceiverGroup) {
        std::vector<TQVX_Recordset*> candidates;
        for (auto& c : n->Children) candidates.push_back(static_cast<TQVX_Recordset*>(c->Object));
        chosen = AskRecordsetsToDelete(candidates, AskWithAllButtons);
    }
    if (chosen.empty()) return;
    try {
        WaitCursor wait;
        DeleteRecordsetsAndReload(manager_, chosen);
    } catch (...) {
        // Part of the record sets may already be gone, so the tree is rebuilt before the error
        // goes on to the caller.
        Changed();
        throw;
    }
    Changed();
}

// Deletes, without asking, the record sets of a group that belong to no vector: of five with two
// used in vectors, three go. Null stands for the selected group; a node that is not a day or
// receiver group gives false.
bool TQVX_SourceTreeForm::DeleteGroup(TQVX_TreeNode* group) {
    if (!group) group = SelectedNode();
    if (!group || (group->Role != NodeRole::DayGroup && group->Role != NodeRole::ReceiverGroup)) return false;
    std::vector<TQVX_Recordset*> idle;
    for (auto& c : group->Children)
        if (auto* r = static_cast<TQVX_Recordset*>(c->Object); r && r->Vectors.empty()) idle.push_back(r);
    bool deleted = false;
    {
        WaitCursor wait;
        deleted = DeleteRecordsetsAndReload(manager_, idle);
    }
    // Rebuilds the tree, so the group pointer is no longer valid after this.
    if (deleted) Changed();
    return deleted;
}

// Gives all selected record sets the same type; a selected day or receiver group stands for its
// children, and the root adds nothing.
void TQVX_SourceTreeForm::ChangeSelectedTypes(uint8_t type) {
    std::vector<TQVX_Recordset*> recordsets;
    for (QTreeWidgetItem* item : ATreeView->selectedItems()) {
        TQVX_TreeNode* n = NodeOfItem(item);
        if (!n) continue;
        if (n->Role == NodeRole::Recordset) recordsets.push_back(static_cast<TQVX_Recordset*>(n->Object));
        if (n->Role == NodeRole::DayGroup || n->Role == NodeRole::ReceiverGroup)
            for (auto& c : n->Children) recordsets.push_back(static_cast<TQVX_Recordset*>(c->Object));
    }
    if (recordsets.empty()) return;
    {
        WaitCursor wait;
        // The main window stays disabled for this block only, so it is usable again when the tree
        // is rebuilt.
        TMainWindowDisabled off(manager_.Host());
        ChangeRecordsetTypes(manager_, recordsets, type);
    }
    Changed();
}

void TQVX_SourceTreeForm::CommonTimeClick() {
    TQVX_TreeNode* n = SelectedNode();
    if (!n) return;
    std::unique_ptr<TQVX_RecGraphForm> graph;
    {
        WaitCursor wait;
        if (n->Role == NodeRole::DayGroup)
            graph = TQVX_RecGraphForm::CreateForDay(manager_, n->Data, this);
        else if (n->Role == NodeRole::ReceiverGroup && n->Header)
            graph = TQVX_RecGraphForm::CreateForReceiver(manager_, n->Header->Receiver.ReceiverID, n->Caption, this);
    }
    // Null for nodes that are neither a day nor a receiver group.
    if (!graph) return;
    // The graph's "Cut" removes the group's idle record sets; the group is found again after rebuilds by its caption.
    const std::string caption = n->Caption;
    graph->DeleteIdleRecordsets = [this, caption] {
        TQVX_TreeNode* group = nullptr;
        if (QTreeWidgetItem* root = ATreeView->topLevelItem(0))
            for (int i = 0; i < root->childCount(); ++i)
                if (root->child(i)->text(0).toStdString() == caption) group = NodeOfItem(root->child(i));
        return DeleteGroup(group);
    };
    // Runs modally, so the graph and its callback live until the user closes it.
    graph->exec();
}

void TQVX_SourceTreeForm::EphemeriesDiagramClick() {
    TQVX_TreeNode* n = SelectedNode();
    if (!n) return;
    TQVX_EphemChartForm chart(manager_, this);
    if (n->Role == NodeRole::DayGroup) {
        // The group's observation day, 00:00 to 24:00 GPS.
        const int64_t start = ObservationDayStart(n->Data);
        chart.SetInterval(start, start + gnss::models::kTicksPerDay);
    } else if (n->Role == NodeRole::ReceiverGroup && n->Header) {
        const int32_t id = n->Header->Receiver.ReceiverID;
        // The receiver's first and last time come in seconds and are turned into the ticks that
        // SetInterval takes, the same unit as for a day group.
        chart.SetInterval(static_cast<int64_t>(chart.GetReceiverTime(id, true) * gnss::models::kTicksPerSecond),
                          static_cast<int64_t>(chart.GetReceiverTime(id, false) * gnss::models::kTicksPerSecond));
    } else {
        return;
    }
    chart.exec();
}

void TQVX_SourceTreeForm::miDeleteAllClick() {
    if (MessageBoxFmt("%s", {GetStr(130)}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes) return;
    // The tree is rebuilt only when the manager reports that the data was cleared.
    if (manager_.ClearProjectData()) Changed();
}

// Null is ignored, so callers can pass on the result of a failed lookup. A cancelled dialog
// changes nothing.
void TQVX_SourceTreeForm::PropertiesClick(TQVX_Recordset* recordset) {
    if (!recordset) return;
    bool applied = false;
    try {
        applied = RunRecordsetProperties(manager_, *recordset, this);
    } catch (const std::exception&) {
        // The view is refreshed before the error is shown, so that the message does not appear
        // over outdated nodes.
        Changed();
        HandleApplicationException(std::current_exception());
        return;
    }
    if (!applied) return;
    SelectObject(recordset);
    Changed();
}

void TQVX_SourceTreeForm::AntennasClick() {
    bool changed = false;
    try {
        changed = RunAntennaTable(manager_, AntennaTableMode::Recordsets, {}, this);
    } catch (const std::exception&) {
        // Edits may have been stored before the error, so the lists in memory are read again, just
        // as after a success, and the tree is built from them.
        ReloadProjectLists(manager_);
        Changed();
        HandleApplicationException(std::current_exception());
        return;
    }
    // Without a change the costly reload is skipped.
    if (!changed) return;
    {
        WaitCursor wait;
        ReloadProjectLists(manager_);
    }
    Changed();
}

void TQVX_SourceTreeForm::MergeFilesClick() {
    if (!manager_.ProjectDatabase()) return;
    // The callback below writes to the local merged flag by reference; that holds because exec()
    // returns before the flag goes out of scope.
    TQVX_FilesMergeForm form(*manager_.ProjectDatabase(), ProjectTimeMode(), {}, this);
    bool merged = false;
    // A group of one file has nothing to merge: splitting it again would
    // only cost its vectors their solutions.
    form.MergeGroup = [this, &merged](const std::vector<int32_t>& group) {
        // A group {7} is left alone, while {7, 9} is merged.
        if (group.size() < 2) return;
        manager_.MergeFileGroup(group);
        merged = true;
    };
    form.exec();
    // One rebuild at the end covers all groups merged while the dialog was open.
    if (merged) Changed();
}

// Repeats the last refresh with the stored options, then tells the listeners. This form comes
// first, so they find it already up to date. Nodes fetched earlier are no longer valid afterwards.
void TQVX_SourceTreeForm::Changed() {
    RefreshTree(options_.StopAndGoOnly, options_.Caption);
    if (ProjectChanged) ProjectChanged();
}

// Delete acts on a selected record set or on the root, through the same commands as the menu, so
// the same questions are asked. It does nothing on groups; keys other than Delete go to the base
// class.
void TQVX_SourceTreeForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() != Qt::Key_Delete) return TQVX_NodeTreeForm::keyPressEvent(e);
    // The key means the selected node, so a tag left from a menu must not redirect it.
    taggedRecID_ = 0;
    const TQVX_TreeNode* n = SelectedNode();
    if (!n) return;
    if (n->Role == NodeRole::Recordset)
        miDelete->trigger();
    else if (n->Role == NodeRole::Root)
        miDeleteAll->trigger();
}

void TQVX_SourceTreeForm::CalculateCoordinates(TQVX_Recordset* recordset) {
    PositionSettings settings;
    {
        WaitCursor wait;
        if (!SelectPositionSettings) return;
    }
    // One question covers the whole run; declining it ends the command before anything is
    // calculated.
    if (!SelectPositionSettings(recordset, settings)) return;
    // Enables the main window again when it goes out of scope. An exception from the calculation
    // passes through it too, so the window cannot stay disabled.
    struct Enabled {
        const std::function<void(bool)>& set;
        ~Enabled() {
            if (set) set(true);
        }
    };
    try {
        for (TQVX_Recordset* r : RecordsetsToCalculate(manager_, recordset)) {
            // Created before the window is disabled and anew for each record set, so the window is
            // enabled again between two of them.
            Enabled again{EnableMainWindow};
            if (EnableMainWindow) EnableMainWindow(false);
            CalculateRecordsetCoordinates(manager_, *r, settings);
        }
    } catch (const std::exception&) {
        // Record sets finished before the error may have new coordinates, so the view is rebuilt
        // before the message appears.
        Changed();
        HandleApplicationException(std::current_exception());
        return;
    }
    Changed();
}

}  // namespace qvx
