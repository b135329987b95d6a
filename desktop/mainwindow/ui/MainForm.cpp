/*
 * Builds the program's main window and keeps it in step with the open project, from start-up and
 * menu commands to closing. The constructor makes the frame, menus, bars and pages, then the
 * project lists and the trees that show them, an order the later steps depend on. Commands are
 * found by name through Action(), and forms docked under the map live in numbered slots shared by
 * TogglePageForm, AdoptPageForm and ClosePageForm. OpenProject and CloseProject move the database,
 * lists, properties, map and menus together from one project to the next. Other windows and
 * receivers report back with posted messages, which WndProc turns into reloads and redraws.
 */
#include "MainForm.h"
#include "WaitCursor.h"
#include "utils/Text.h"
#include "GisTree.h"
#include "ReportSummaryForm.h"

#include "fieldexchange/DeviceLinks.h"

#include "AntennaForms.h"
#include "CalcForms.h"
#include "ClassifierRecognize.h"
#include "CoordCalcForm.h"
#include "DatumPropsForm.h"
#include "EventForms.h"
#include "EventsMapLayer.h"

#include "MapExports.h"
#include "maps/DinLayers.h"
#include "maps/DxfExport.h"
#include "gisformats/GoogleKML.h"
#include "DesktopFiles.h"
#include "MapSheetCommands.h"
#include "AdjustPropsForms.h"
#include "NetworkTables.h"
#include "CoordTemplateForm.h"
#include "ImportTXTForm.h"
#include "ProjectTables.h"
#include "ExportChoosers.h"
#include "GisImports.h"
#include "Rw5Imports.h"
#include "importexport/MapPointImport.h"
#include "importexport/SurveyImport.h"
#include "maps/FieldObjects.h"
#include "MainMapLink.h"
#include "coordsys/ExportCoordSys.h"
#include "maps/Exports.h"
#include "MapFreeForm.h"
#include "MapPanel.h"
#include "MissionForms.h"
#include "OptionsForm.h"
#include "CoordCalculatorForm.h"
#include "CrdInfoForm.h"
#include "coordsys/YQVCoordSys.h"
#include "core/TextRoutines.h"
#include "core/Wgs84Definitions.h"
#include "maps/DinLayers.h"
#include "ProjPropsForm.h"
#include "ProjectionPropsForm.h"
#include "PreciseNavForm.h"
#include "ProjectLists.h"
#include "ReceiverListForm.h"
#include "HeightProfileForm.h"
#include "SolutionPropsForm.h"
#include "RunTimeForm.h"
#include "ProgressForm.h"
#include "ProcessMemoForm.h"
#include "RasterRegistrationForm.h"
#include "SiteTreeForm.h"
#include "FansTreeForm.h"
#include "FanMediaForm.h"
#include "maps/Fans.h"
#include "maps/NmeaLayers.h"
#include "SmallDialogs.h"
#include "ThemeIcons.h"
#include "SourceTreeForm.h"
#include "FilesMergeForm.h"
#include "TimeConverterForm.h"
#include "VectorTreeForm.h"
#include "core/DataModule.h"
#include "FiducialForms.h"
#include "LocalDatumDlgForm.h"
#include "LocalizationDlgForm.h"
#include "NMEADlg.h"
#include "ReceiverMonitorTcp.h"
#include "NMEATableForm.h"
#include "SiteFTPDlg.h"
#include "SourceTableEditForm.h"
#include "core/GeoRoutines.h"
#include "NTRIPServersForm.h"
#include "RcvrsForm.h"
#include "receivers/ReceiverShell.h"
#include "receivers/SiteSystems.h"
#include "core/Exceptions.h"
#include "core/Transaction.h"
#include "processing/ProcessObjects.h"
#include "core/Folders.h"
#include "core/MessageDialog.h"
#include "core/ProjectFiles.h"
#include "core/ResStrings.h"
#include "core/VersionControl.h"
#include "core/ProgramMessages.h"
#include "processing/ProcessManager.h"
#include "project/MapServices.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"
#include "receivers/ReceiverShell.h"
#include "reports/HtmlReport.h"
#include "reports/ReportManager.h"
#include "importexport/VectorExportSupport.h"
#include "YQVCoordSysTabsForm.h"
#include "YQVStyleDlgForm.h"
#include "PointsTableForm.h"
#include "YQVTableForm.h"
#include "YQVZavaForm.h"
#include "fieldexchange/FieldImport.h"
#include "ActiveSyncConnect.h"
#include "WSDLConnect.h"
#include "ConnectPropsForm.h"
#include "receivers/SourceRegister.h"
#include "YQVCoordSysForm.h"
#include "classifier/ClassifierExport.h"
#include "YQVTreeForm.h"
#include "SaveFileDialog.h"
#include "project/CameraEvents.h"
#include "shell/OtherFunction.h"
#include "shell/ProcessLauncher.h"
#include "core/RegistryValues.h"
#include "shell/LocalProcessingService.h"
#include "shell/QvxClient.h"

#include <platform/Registry.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include "StatusMessage.h"
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace qvx {

namespace fs = std::filesystem;

namespace {

// Shared by the BusyScope objects in OpenProject and TogglePageForm and read from outside through
// Busy(). It is one flag for the whole program, so opening a project also blocks the toggling of
// page forms and the other way round.
bool busyFlag = false;

// The busy flag for the length of one request; a request that finds it set
// does nothing.
class BusyScope {
public:
    // owned_ is initialised before the body runs, so it records the flag as it was on entry. An
    // outer scope finds false and owns the flag; a scope made while that one lives finds true,
    // does not own it, and its destructor leaves the flag set for the outer one.
    BusyScope() : owned_(!busyFlag) { busyFlag = true; }
    ~BusyScope() {
        if (owned_) busyFlag = false;
    }
    // Callers must test this and leave at once when it is false, because the constructor itself
    // refuses nothing.
    bool Owned() const { return owned_; }

private:
    bool owned_;
};

constexpr const char* kProjectFilter = "Morvex Zava project files (*.wqa)";

// Page-form slots: tab sheet, caption and View item.
struct PageSlot {
    // Object name given to the slot's sheet; the sheets of the left panel use names of the same
    // style but come from BuildPages.
    const char* tab;
    const char* caption;
    // Object name of the View item, or null for a slot that has none, such as the fan page in slot
    // 14. BuildViewMenu passes over a null item, and code that uses pageItems_ tests for it.
    const char* item;
    const char* itemCaption;
};
// The position in this table is the slot number used as a literal in other places: pageForms_[3]
// is the edge table, pageItems_[4] the raster item, kSlot 14 the fan page. A row put in the middle
// would shift the later slots, so the tests in BuildViewMenu and TogglePageForm would have to
// change with it.
constexpr std::array<PageSlot, 16> kPageSlots = {{
    {"tsProfile", "Profile", "miProfile", "Profile"},
    {"tsEvents", "Events", "miViewEvents", "Events"},
    {"tsRuntime", "Runtime", "miTimeLine", "Runtime settings"},
    {"tsEdges", "Edges", "miEdges", "Edges"},
    {"tsRasterZava", "Raster link", "miRegisterRasterImage", "Register raster image"},
    {"tsReceivers", "Receivers", "miReceiverList", "Receiver list"},
    {"tsRealTime", "RTK++ monitor", "miRTKMonitor", "RTK++ monitor"},
    {"tsMedia", "Media", "miMedia", "Media"},
    {"tsVectors", "Vectors", "miVectors", "Vectors"},
    {"tsLoops", "Loops", "miLoops", "Loops"},
    {"tsSites", "Sites", "miSites", "Sites"},
    {"tsSolution", "Solutions", "miSolutions", "Solutions"},
    {"tsYQV", "YQV", "miYQV", "YQV"},
    {"tsNMEA", "NMEA", "miNMEA", "NMEA"},
    {"tsFanMedia", "Fan", nullptr, nullptr},
    {"tsPoints", "Points", "miPoints", "Points"},
}};

}  // namespace

// The index is not checked: slot must be 0 to 15.
const char* TQVX_MainForm::PageCaption(size_t slot) { return kPageSlots[slot].caption; }

namespace {

// The manager's progress window: the program's progress form.
class ProgressWindow : public TQVX_ProgressWindow {
public:
    explicit ProgressWindow(QWidget* owner) : form_(new TXNV_ProgressForm(owner)) {}
    // Hidden now, deleted once the loop is back: the form may be the one
    // whose message is being handled. Deletion alone left it on the screen
    // until the next event woke the loop.
    ~ProgressWindow() override {
        // The form is a child of the owner and can be gone before this object, in which case the
        // guarded pointer is null and nothing is left to hide.
        if (!form_) return;
        form_->hide();
        form_->deleteLater();
    }
    // The window stays modeless for the code that runs the operation, but
    // takes the user's input while it is up: the operation lets the message
    // loop run, often inside an open transaction, and a click elsewhere
    // (close the project, delete, another import) must not reach the
    // database under it.
    void Show() override {
        if (!form_) return;
        form_->setWindowModality(Qt::ApplicationModal);
        form_->show();
    }
    void SetCaption(const std::string& text) override {
        if (form_) form_->ProgressLabel->setText(QString::fromStdString(text));
    }
    void SetGauge(int percent) override {
        // Values outside the bar's range are pulled to its ends, so 130 shows as 100 and -5 as 0.
        if (form_) form_->Gauge->setValue(std::clamp(percent, 0, 100));
    }
    void ForwardProgress() override {
        if (form_) form_->ForwardProgress();
    }
    // Once the form has been destroyed this answers false, so a window that has gone does not
    // count as a cancel.
    bool CancelPressed() const override { return form_ && form_->Cancelled; }
    void SetCancelEnabled(bool enabled) override {
        if (form_) form_->CancelBtn->setEnabled(enabled);
    }

private:
    // A guarded pointer that turns null when Qt destroys the form. The calls above test it, so the
    // operation can go on reporting progress to a window that no longer exists.
    QPointer<TXNV_ProgressForm> form_;
};

// The manager's log window of imports with error logging on: the program's
// process window, whose lines the manager writes to ImportLog.txt.
class LogWindow : public TQVX_LogWindow {
public:
    // The form deletes itself when it is closed, by the user or by the destructor below. After
    // that form_ is null and the window calls do nothing, while the collected lines stay here.
    explicit LogWindow(QWidget* owner) : form_(new TQVX_ProcessMemoForm(owner)) { form_->setAttribute(Qt::WA_DeleteOnClose); }
    ~LogWindow() override {
        if (form_) form_->close();
    }
    void Show() override {
        if (form_) form_->show();
    }
    void SetCaption(const std::string& text) override {
        if (form_) form_->ProgressLabel->setText(QString::fromStdString(text));
    }
    void SetGauge(int percent) override {
        if (form_) form_->Gauge->setValue(std::clamp(percent, 0, 100));
    }
    void ForwardProgress() override {
        if (form_) form_->ForwardProgress();
    }
    void SetButtonCaption(const std::string& text) override {
        if (form_) form_->CancelBtn->setText(QString::fromStdString(text));
    }
    bool Cancelled() const override { return form_ && form_->Cancelled; }
    void AddLine(const std::string& line) override {
        // The line is kept before the window is tried, so Lines() returns the full log even when
        // the user closed the window halfway through the import.
        lines_.push_back(line);
        if (form_) form_->LogMemo->appendPlainText(QString::fromStdString(line));
    }
    std::vector<std::string> Lines() const override { return lines_; }

private:
    QPointer<TQVX_ProcessMemoForm> form_;
    // The log's own copy, independent of the memo on the screen, so its text does not have to be
    // read back from the widget.
    std::vector<std::string> lines_;
};

}  // namespace

// What the processing manager asks of the windows around it.
class TQVX_MainForm::Host : public TQVX_ProcessHost {
public:
    // Keeps only a reference to the window. The window's destructor therefore releases lists_,
    // which was given this host, before the host itself.
    explicit Host(TQVX_MainForm& form) : form_(form) {}
    // A new window is made at each call and belongs to the caller; dropping the pointer hides the
    // form and schedules its deletion.
    std::unique_ptr<TQVX_ProgressWindow> CreateProgressWindow() override { return std::make_unique<ProgressWindow>(&form_); }
    std::unique_ptr<TQVX_LogWindow> CreateLogWindow() override { return std::make_unique<LogWindow>(&form_); }
    // Queued events are handled inside this call, so handlers of this window can run in the middle
    // of a long operation. Code that calls it must not count on the window's state being the same
    // afterwards.
    void ProcessMessages() override { QCoreApplication::processEvents(); }
    void ShowError(const std::string& text) override { form_.ShowError(text); }
    // The text goes in as the argument of a fixed "%s" rather than as the format, so a percent
    // sign inside a message is not taken for a placeholder.
    void ShowWarning(const std::string& text) override { MessageBoxFmt("%s", {text}, MsgDlgType::Warning, {MsgDlgBtn::OK}); }
    bool Confirm(const std::string& text) override {
        // Only Yes confirms. Closing the box in another way counts as a refusal.
        return MessageBoxFmt("%s", {text}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) == mrYes;
    }
    bool HasMainWindow() const override { return true; }
    void EnableMainWindows(bool enabled) override { form_.setEnabled(enabled); }
    void RefreshTrees(unsigned trees) override {
        // The three bits are not told apart: one of them is enough to rebuild the source, site and
        // vector trees together, since RefreshSourceTree handles the three of them.
        if (trees & (kSourceTree | kSiteTree | kVectorTree)) form_.RefreshSourceTree();
    }
    void ShowEntireNetwork() override { form_.map_->ZoomToAll(); }
    void RepaintMap() override { form_.map_->Refresh(); }
    // The merge window over the other project's linked tables as a picker.
    std::optional<std::vector<int32_t>> ChooseFilesToImport(const std::string& suffix, const std::string& caption) override {
        // Gives no value both when no project database exists and when the picker is cancelled. An
        // accepted picker with nothing chosen gives an empty list instead, so the caller can tell
        // a cancel from an empty choice.
        TXNV_Database* db = form_.data_.ProjectDatabase.get();
        if (!db) return std::nullopt;
        // Without properties the time mode falls back to 0.
        const int mode = form_.properties_ ? form_.properties_->TimeMode : 0;
        TQVX_FilesMergeForm picker(*db, mode, suffix, &form_);
        picker.UseAsPicker(caption);
        if (picker.exec() != QDialog::Accepted) return std::nullopt;
        std::vector<int32_t> ids;
        // The picker hands its ids over as decimal text; std::stoi throws on text that does not
        // start with a number, so the exception would leave this method.
        for (const std::string& id : picker.ChosenFileIDs) ids.push_back(std::stoi(id));
        return ids;
    }
    void WriteReport(int kind, const std::vector<TQVX_Feature*>& objects) override { form_.WriteReports({{kind, objects}}); }

private:
    TQVX_MainForm& form_;
};

bool TQVX_MainForm::Busy() { return busyFlag; }

// The order of the calls matters. BuildFrame makes the menu bar, map and tab panels that the next
// builders fill; the images need the named actions; the trees need both the pages to dock into and
// the lists they show. EnableProjectCommands comes after the command lists are filled, so that the
// project commands start greyed.
TQVX_MainForm::TQVX_MainForm(TQVX_DataForm& data, std::vector<std::string> args, QWidget* parent)
    : TQVX_MLang_Form(parent, true), data_(data), args_(std::move(args)) {
    setWindowTitle(QApplication::applicationName().isEmpty() ? "MorvexZava" : QApplication::applicationName());
    setWindowFlags(Qt::Window);
    setSizeGripEnabled(true);
    BuildFrame();
    InstallDesktopOpeners(this);
    BuildMenus();
    BuildToolBars();
    // Must follow both builders: it looks the actions up by name and uses tbSnap without a null
    // test.
    ApplyCommandImages();
    BuildPages();

    // Made before host_ and lists_ because lists_ is constructed with raw pointers to both of
    // them. The destructor releases them in the opposite order.
    properties_ = std::make_unique<TQVX_ProjectProperties>(nullptr, data_.ParamDatabase.get());
    host_ = std::make_unique<Host>(*this);
    lists_ = std::make_unique<TQVX_ProjectLists>(data_.ParamDatabase.get(), properties_.get(), host_.get());
    // The shared context holds a plain pointer to an object this window owns, so the destructor
    // sets it back to null before properties_ is freed.
    ProjectContext().Properties = properties_.get();
    // No project yet: the map shows none (no active layer, no read-outs) until one opens.
    map_->SetLists(ProjectContext().ProjectOpen ? lists_.get() : nullptr, data_.Params ? &data_.Params->MapCoordSys : nullptr);
    // Needs lists_, since the trees are constructed on a reference to its manager, and needs the
    // pages that BuildPages named.
    BuildTrees();
    InstallFileChoosers();
    TQVX_WinMenu_Form::SetMainForm(this, MainMenu);
    InstallVisualImportOpener();
    InstallDeviceProjectList();
    HideOptionalCommands();
    // The style dialog of the field objects and the dynamic layers.
    static TYQVLayerStyleDialog styleDialog;
    SetLayerStyleDialog(&styleDialog);
    // The commands in projectCommands_ stay greyed from here until OpenProject succeeds.
    EnableProjectCommands(false);
    UpdateRecentProjectsMenu();
    // setChecked sends toggled but not triggered. The icon of the button follows the stored value,
    // while the handler that writes Params->Snap is not run by this line.
    if (data_.Params) Action("tbSnap")->setChecked(data_.Params->Snap);
    resize(1100, 720);
    FormCreated();
}

void TQVX_MainForm::BuildFrame() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName("MainMenu");
    layout->setMenuBar(MainMenu);
    ControlBar1 = new QWidget(this);
    ControlBar1->setObjectName("ControlBar1");
    auto* bars = new QVBoxLayout(ControlBar1);
    bars->setContentsMargins(2, 2, 2, 2);
    bars->setSpacing(2);
    layout->addWidget(ControlBar1);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName("Splitter1");
    layout->addWidget(Splitter1, 1);
    LeftPanel = new QWidget(Splitter1);
    LeftPanel->setObjectName("LeftPanel");
    auto* left = new QVBoxLayout(LeftPanel);
    left->setContentsMargins(0, 0, 0, 0);
    pcProject = new QTabWidget(LeftPanel);
    pcProject->setObjectName("pcProject");
    left->addWidget(pcProject);
    RightPanel = new QWidget(Splitter1);
    RightPanel->setObjectName("RightPanel");
    auto* right = new QVBoxLayout(RightPanel);
    right->setContentsMargins(0, 0, 0, 0);
    Splitter2 = new QSplitter(Qt::Vertical, RightPanel);
    Splitter2->setObjectName("Splitter2");
    right->addWidget(Splitter2);
    // The map gets a lookup function rather than the actions themselves, because the menus and
    // tool bars are built only after the frame. A name asked for too early would give null.
    map_ = new TQVX_MapPanel(Splitter2, [this](const char* name) { return Action(name); });
    // Needs map_, whose coordinate-pick callback it sets. lists_ does not exist yet at this point,
    // which is why the callbacks installed there test it when they are called.
    LinkCoordinatesClipboard();
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName("StatusBar");
    StatusBar->setSizeGripEnabled(true);
    StatusMessage = new TQVX_StatusMessage(StatusBar);
    StatusBar->addWidget(StatusMessage, 1);
    layout->addWidget(StatusBar);
    pcForms = new QTabWidget(Splitter2);
    pcForms->setObjectName("pcForms");
    // Hidden until a page is docked, so the map has the full height while no page is open;
    // LayoutPanels shows it when a slot is filled.
    pcForms->hide();
    // Index 1 is RightPanel, added second, so extra width goes to the map side and the tree panel
    // keeps its width when the window grows.
    Splitter1->setStretchFactor(1, 1);
    // The two widths add up to the 1100 pixels that the constructor gives the window at its end.
    Splitter1->setSizes({400, 700});
}

void TQVX_MainForm::InstallFileChoosers() {
    // These choosers are stored as function members and called by the menu commands. They read
    // Params at each call, so a dialog starts in the folder used last, or in no particular folder
    // when there are no parameters.
    SelectOpenFileNames = [this](const std::string& title, const std::string& filter) {
        return ChooseFilesToOpen(this, title, data_.Params ? data_.Params->LastFolder : std::string(), filter,
                                 SelectedOpenFilter);
    };
    SelectFolderName = [this](const std::string& title) {
        const QString folder = data_.Params ? QString::fromStdString(data_.Params->LastFolder) : QString();
        // A cancelled dialog gives an empty string, which is what callers such as the "Import
        // folder" command test for.
        return QFileDialog::getExistingDirectory(this, QString::fromStdString(title), folder).toStdString();
    };
    SelectSaveFileName = [this](const std::string& filter, const std::string& defaultExt, const std::string& initial) {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(QString::fromStdString(filter));
        // The first character is cut off without a look at it, so the extension has to come with
        // its dot: ".txt" gives "txt", while "txt" would give "xt".
        dialog.setDefaultSuffix(QString::fromStdString(defaultExt).remove(0, 1));
        dialog.selectFile(QString::fromStdString(initial));
        // The program asks about replacing a file itself.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        // Cancel and an empty selection both end as an empty string, so callers need one test
        // only.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
        const std::string file = dialog.selectedFiles().front().toStdString();
        if (fs::exists(file) &&
            MessageBoxFmt(GetStr(100), {file}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes)
            return std::string();
        // Reached when the file does not exist yet or the user agreed to replace it. A refusal
        // returned the same empty string as a cancel, so the user has to start the command again
        // to pick another name.
        return file;
    };

    SelectFolder = [this](const std::string& title) {
        const QString start = data_.Params ? QString::fromStdString(data_.Params->LastFolder) : QString();
        return QFileDialog::getExistingDirectory(this, QString::fromStdString(title), start).toStdString();
    };
}

void TQVX_MainForm::InstallVisualImportOpener() {
    // "Visual Import" of the template window opens the import window on the file.
    SetVisualImportOpener([this](int kind, std::shared_ptr<TQVX_YQVCoordSys> system, const std::string& file) {
        // Given this window as parent, so it cannot outlive the window whose lists its callbacks
        // use.
        auto* f = new TQVX_ImportTXTForm(kind, std::move(system), data_.ParamDatabase.get(), this);
        // A plain pointer into lists_, which lives as long as the main window's project machinery;
        // opening or closing a project clears the lists but keeps the same object.
        f->Manager = &lists_->Manager();
        f->ClassifierRows = [](const std::vector<std::vector<std::string>>& rows, const TQVX_CoordTemplate& tmpl,
                               const std::vector<std::string>& captions) {
            // The rows are handed on only while the classifier window is open, because Instance()
            // is tested for null first.
            if (auto* w = TQVX_ClassifierRecognizeForm::Instance()) w->ImportRows(rows, tmpl, captions);
        };
        f->DinLayers = [this]() -> TQMV_DinLayers* {
            lists_->Manager().CreateDinLayers();
            return dynamic_cast<TQMV_DinLayers*>(lists_->Manager().DinLayers.get());
        };
        f->FieldModel = [this]() -> TQMV_YQV* {
            TQVX_ProcessManager& manager = lists_->Manager();
            // The field object layer is made at the first request only, so objects brought in by
            // an earlier import stay in the same layer.
            if (!manager.FieldObjectLayer) manager.CreateFieldObjectLayer();
            // Null if the layer is of another type, so the import window has to be ready for a
            // missing model.
            return dynamic_cast<TQMV_YQV*>(manager.FieldObjectLayer.get());
        };
        f->Imported = [this] {
            // The map takes the new objects before it zooms, as the extent to zoom to depends on
            // them. The message posted last lets the other windows follow, and this one updates
            // its size indicator.
            RefreshMap(true);
            map_->ZoomToAll();
            PostToAllForms(kMsgProjectChanged, 1, 0);
        };
        f->OpenSourceFile(file);
        f->show();
    });
}

TQVX_MainForm::~TQVX_MainForm() {
    // Cleared first, so callbacks that ask for the project while the window comes down, such as
    // the DinLayers functions, find none.
    ProjectContext().ProjectOpen = false;
    // Page forms die with the window; their notices must not reach it then.
    for (QWidget* f : pageForms_)
        if (f) disconnect(f, nullptr, this, nullptr);
    // Settings are not written when the start was marked as aborted. A failed save is swallowed
    // because an exception leaving a destructor would end the program.
    if (data_.Params && !data_.Aborted) {
        try {
            data_.Params->Save();
        } catch (const std::exception&) {
        }
    }
    // A session still running ends with the window (its upload is removed from the server).
    delete CurrentClient();
    localService_.reset();
    // Other code reaches the properties through this pointer and tests it for null, as
    // ProjectFilesFolder does, so it has to be cleared before the object goes.
    ProjectContext().Properties = nullptr;
    TQVX_SolutionPropsForm::MapCoordSys() = nullptr;
    // The map lets go of the lists and of the coordinate system before lists_ is freed below;
    // otherwise it would keep pointers to freed objects.
    map_->SetLists(nullptr, nullptr);
    RefreshMapTrees();
    // lists_ goes first since it was built with pointers to host_ and properties_.
    lists_.reset();
    host_.reset();
    properties_.reset();
}

// Searches the window's children by object name and gives null for an unknown name. Several
// callers use the result at once, LayoutPanels among them, so renaming a command means changing
// the string wherever it is looked up. Actions behind submenus are found only if their menuAction
// was named.
QAction* TQVX_MainForm::Action(const char* name) const { return findChild<QAction*>(name); }

namespace {

// A command: its handler, or none while the window or service it needs is
// not in this build (then it stays disabled).
QAction* MakeCommand(QObject* owner, const char* name, const QString& caption, std::function<void()> handler) {
    // The owner becomes the parent, not the menu or the bar, so Action() can find the command
    // wherever it is shown.
    auto* a = new QAction(caption, owner);
    a->setObjectName(name);
    if (handler)
        QObject::connect(a, &QAction::triggered, owner, [handler] { handler(); });
    else
        a->setProperty("unavailable", true);
    // An empty handler leaves the command disabled. The "unavailable" property set above keeps it
    // so: EnableProjectCommands reads it and does not enable such a command when a project opens.
    a->setEnabled(static_cast<bool>(handler));
    return a;
}

}  // namespace

QAction* TQVX_MainForm::AddAction(QMenu* menu, const char* name, const QString& caption, std::function<void()> handler) {
    // An omitted handler arrives here as an empty function, which MakeCommand turns into a
    // disabled item.
    QAction* a = MakeCommand(this, name, caption, std::move(handler));
    menu->addAction(a);
    return a;
}

QAction* TQVX_MainForm::AddButton(QToolBar* bar, const char* name, const QString& caption, std::function<void()> handler) {
    QAction* a = MakeCommand(this, name, caption, std::move(handler));
    // The bars show pictures only, so the caption reaches the user as the hint.
    a->setToolTip(caption);
    bar->addAction(a);
    return a;
}

void TQVX_MainForm::BuildMenus() {
    BuildProjectMenu();
    BuildMapMenu();
    BuildViewMenu();
    BuildToolsMenu();
    BuildOptionsMenu();
    BuildHelpMenu();

    // These commands need an open project and are switched together by EnableProjectCommands; the
    // tool-bar ones are added at the end of BuildToolBars. miCloseProject is not among them, as
    // OpenProject and CloseProject set it directly. miConnectReceiver and miNMEATools are submenu
    // actions, so greying them closes off the whole submenu.
    for (const char* name : {"miProjProps",
                             "miImportFiles",
                             "miImportFolder",
                             "miImportFromProject",
                             "miImportFrom",
                             "miImportLog",
                             "miExportShape",
                             "miExportTab",
                             "miExportMif",
                             "miExportDXF",
                             "miExportKml",
                             "miExportPNEZD",
                             "miExporttoTxt",
                             "miExportOFile",
                             "miGoogleEarth",
                             "miLoadData",
                             "miLoadSP3",
                             "miSendToProcess",
                             "miSendToProcessCORS",
                             "miAddLayer",
                             "miDefaultLayersStyle",
                             "miViewEvents",
                             "miEdges",
                             "miReceiverList",
                             "miRTKMonitor",
                             "miMedia",
                             "miVectors",
                             "miLoops",
                             "miSites",
                             "miSolutions",
                             "miYQV",
                             "miNMEA",
                             "miPoints",
                             "miRegisterRasterImage",
                             "miDatumCalculator",
                             "miRawDataCenter",
                             "miMissionPlanning",
                             "miConnectReceiver",
                             "miNTRIPClient",
                             "miNMEATools",
                             "miPreciseEphemeris",
                             "miLocalGeoid"})
        projectCommands_.push_back(Action(name));
}

void TQVX_MainForm::BuildProjectMenu() {
    miProject = MainMenu->addMenu("Project");
    miProject->setObjectName("miProject");
    AddAction(miProject, "miProjNew", "New", [this] { tbProjPropsClick(true); });
    AddAction(miProject, "miProjOpen", "Open", [this] {
        const auto files = SelectOpenFileNames(GetStr(162), kProjectFilter);
        if (!files.empty()) OpenProject(files.front(), true);
    });
    AddAction(miProject, "miProjProps", "Properties", [this] { tbProjPropsClick(false); });
    // Posted instead of called, so the menu handler has returned before the project is taken down.
    // WndProc passes the 1 on as "close the database too".
    AddAction(miProject, "miCloseProject", "Close", [this] { platform::PostMessage(Handle(), kMsgCloseProject, 1, 0); });
    miProject->addSeparator();
    AddAction(miProject, "miImportFiles", "Import files", [this] { ImportFiles(); });
    AddAction(miProject, "miImportFolder", "Import folder", [this] {
        const std::string folder = SelectFolderName("Import folder");
        if (!folder.empty()) ImportFolder(folder);
    });
    AddAction(miProject, "miImportFromProject", "Import from project", [this] {
        const auto files = SelectOpenFileNames("Import from project", "Projects (*.wqa)");
        if (!files.empty()) ImportFromProject(files.front());
    });
    AddAction(miProject, "miImportFrom", "Import from...");
    AddAction(miProject, "miImportLog", "Import log", [this] {
        // The file name is appended directly, so ProjectFolder has to end with a separator.
        const std::string log = properties_->ProjectFolder + "ImportLog.txt";
        if (!fs::exists(log)) {
            MessageBoxFmt(GetStr(407), {log}, MsgDlgType::Warning, {MsgDlgBtn::OK});
            return;
        }
        ShowImportLogWindow(log, this);
    });
    QMenu* exportTo = miProject->addMenu("Export to...");
    exportTo->setObjectName("miExportTo");
    // The extension given here selects the format, so the three folder exports share one method.
    AddAction(exportTo, "miExportShape", "ESRI Shape", [this] { ExportMapToFolder("shp"); });
    AddAction(exportTo, "miExportTab", "MapInfo TAB", [this] { ExportMapToFolder("tab"); });
    AddAction(exportTo, "miExportMif", "MIF/MID", [this] { ExportMapToFolder("mif"); });
    AddAction(exportTo, "miExportDXF", "DXF", [this] { ExportMapToDXF({}); });
    AddAction(exportTo, "miExportKml", "Kml", [this] { ExportMapToKML({}); });
    AddAction(exportTo, "miExportPNEZD", "PNEZD", [this] { ExportMapToPNEZD({}); });
    AddAction(exportTo, "miExporttoTxt", "Txt", [this] { ExportMapToTxt({}); });
    AddAction(exportTo, "miExportOFile", "O-file", [this] { ExportOFiles(); });
    AddAction(miProject, "miGoogleEarth", "Google Earth", [this] { ShowInGoogleEarth(); });
    QMenu* stations = miProject->addMenu("GNSS stations");
    stations->setObjectName("miGnssStations");
    AddAction(stations, "miClearStations", "Clear stations list", [this] {
        // The station list is in the parameter database, so this works without an open project and
        // affects later projects too.
        if (!data_.ParamDatabase) return;
        DeleteStations(*data_.ParamDatabase, 0);
        ReportDone("The GNSS stations list is cleared");
    });
    AddAction(stations, "miLoadData", "Load data", [this] { LoadStationData(); });
    // A network's station list from its coordinates server: CORS is system 1, SOPAC 2 (their layouts), All every system.
    QMenu* stationLists = stations->addMenu("Load stations list");
    stationLists->setObjectName("miLoadStationsList");
    AddAction(stationLists, "miLoadStationsCORS", "CORS", [this] { LoadStationLists({1}); });
    AddAction(stationLists, "miLoadStationsSOPAC", "SOPAC", [this] { LoadStationLists({2}); });
    AddAction(stationLists, "miLoadStationsAll", "All", [this] { LoadStationLists({}); });
    AddAction(miProject, "miLoadSP3", "Load SP3 from internet", [this] { LoadPreciseOrbits(); });
    AddAction(miProject, "miSetAutoProcess", "Set auto process server", [this] { SetAutoProcessServer(); });
    AddAction(miProject, "miSendToProcess", "Send to process", [this] { SendToProcess(0); });
    AddAction(miProject, "miSendToProcessCORS", "Send to process by CORS", [this] { SendToProcess(2); });
    miProject->addSeparator();
    // Only a Yes reaches close(), which runs closeEvent and with it the closing of the docked
    // pages.
    QAction* exit = AddAction(miProject, "miExit", "Exit", [this] {
        if (MessageBoxFmt(GetStr(138), {}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) == mrYes) close();
    });
    exit->setShortcut(QKeySequence("Alt+X"));
}

void TQVX_MainForm::BuildMapMenu() {
    miMap = MainMenu->addMenu("Map");
    miMap->setObjectName("miMap");
    AddAction(miMap, "miZoomIn", "Zoom in", [this] { map_->SetTool(TQVX_MapFreeForm::kZoomIn); });
    AddAction(miMap, "miZoomOut", "Zoom out", [this] { map_->SetTool(TQVX_MapFreeForm::kZoomOut); });
    AddAction(miMap, "miMove", "Move", [this] { map_->SetTool(TQVX_MapFreeForm::kMove); });
    AddAction(miMap, "miDistance", "Distance");
    AddAction(miMap, "miShowAll", "Show entire network", [this] { map_->ZoomToAll(); });
    AddAction(miMap, "miMapPosition", "Set map position / size");
    AddAction(miMap, "miAddLayer", "Add layer");
    AddAction(miMap, "miDefaultLayersStyle", "Default layers style");
    BuildMapSheetCommands();
}

void TQVX_MainForm::BuildViewMenu() {
    miView = MainMenu->addMenu("View");
    miView->setObjectName("miView");
    // The click has already flipped the check mark when the handler runs, so LayoutPanels just
    // reads the two marks and needs no argument.
    QAction* viewProject = AddAction(miView, "miViewProject", "Project", [this] { LayoutPanels(); });
    QAction* viewMap = AddAction(miView, "miViewMap", "Map", [this] { LayoutPanels(); });
    for (QAction* a : {viewProject, viewMap}) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    miView->addSeparator();
    // Slot 4 is left out because its item stands in the Tools menu, and slot 14 because it has no
    // item. The other fourteen slots get a checkable item here.
    for (size_t s = 0; s < kPageSlots.size(); ++s) {
        if (!kPageSlots[s].item || s == 4) continue;
        // The profile (0), the events window (1), the run-time page (2), the
        // edge table (3), the receiver list (5) and the vector, loop, site
        // and solution tables (8 to 11), the media page (7), the field-point
        // and NMEA pages (12, 13) and the points comparison (15) are this
        // build's page forms; the other items wait for their windows. A
        // trigger has flipped the check mark already, which the toggle flips
        // again.
        const int slot = static_cast<int>(s);
        std::function<void()> toggle;
        if (slot <= 3 || slot == 5 || slot == 6 || slot == 7 || (slot >= 8 && slot <= 13) || slot == 15)
            toggle = [this, slot] {
                // Takes back the flip made by the click, since TogglePageForm does its own. From
                // unchecked: the click checks it, this unchecks it, TogglePageForm checks it and
                // opens the page. If the busy flag stops TogglePageForm, the mark is left as it
                // was before the click.
                pageItems_[static_cast<size_t>(slot)]->toggle();
                TogglePageForm(slot);
            };
        QAction* a = AddAction(miView, kPageSlots[s].item, kPageSlots[s].itemCaption, toggle);
        a->setCheckable(true);
        // Kept by slot number so that the page code can set the mark without looking the action up
        // by name. A slot with no item keeps its null.
        pageItems_[s] = a;
    }
}

void TQVX_MainForm::BuildToolsMenu() {
    miTools = MainMenu->addMenu("Tools");
    miTools->setObjectName("miTools");
    // Fills the slot that BuildViewMenu passed over, so code that works by slot number finds this
    // item as well.
    pageItems_[4] = AddAction(miTools, "miRegisterRasterImage", "Register raster image", [this] { RegisterRasterImage(); });
    pageItems_[4]->setCheckable(true);
    AddAction(miTools, "miDatumCalculator", "Datum calculator", [this] {
        // The string table may answer with an empty text or with its "StringID not found" text; in
        // both cases the English caption is used, so the window does not show that message as its
        // title.
        const std::string caption = GetStr(636);
        TQVX_LocalDatumDlgForm::OpenWindow(
            this, QString::fromStdString(caption.empty() || caption == "StringID not found" ? "Datum calculator" : caption));
    });
    AddAction(miTools, "miLocalization", "Localization", [this] { TQVX_LocalizationDlgForm::OpenWindow(this); });
    AddAction(miTools, "miLocalGeoid", "Local geoid", [this] { LocalGeoid(); });
    AddAction(miTools, "miRawDataCenter", "Raw data center",
              [this] { OpenCalculator(data_.ProjectDatabase.get(), data_.ParamDatabase.get(), this); });
    QAction* planning = AddAction(miTools, "miMissionPlanning", "Mission planning", [this] { ToggleMissionPlanning(); });
    planning->setCheckable(true);
    QMenu* connectReceiver = miTools->addMenu("Connect to receiver");
    // Named on the menu's own action, because Action() looks for actions and the project command
    // list needs to reach this submenu.
    connectReceiver->menuAction()->setObjectName("miConnectReceiver");
    AddAction(connectReceiver, "miTCPIP", "TCP/IP", [this] { ShowReceiverMonitor(); });
    AddAction(connectReceiver, "miSerial", "Serial", [] {});
    AddAction(connectReceiver, "miRTCM", "RTCM", [this] {
        TRcvrsForm& receivers = OpenReceiversWindow(this);
        // The receivers window does not open the editor itself but calls this function, which
        // works on the receiver shell's table at the time of the click.
        receivers.OpenSourceTableEditor = [] { OpenSourceTableEditor(ReceiverShell().SourceTable()).exec(); };
    });
    AddAction(miTools, "miTimeConverter", "Time converter", [this] {
        // One modeless converter at a time.
        static QPointer<TQVX_TimeConverterForm> converter;
        // The converter deletes itself on closing and the guarded pointer turns null, so the next
        // click makes a new one. While it is open, a click only brings it to the front.
        if (!converter) {
            converter = new TQVX_TimeConverterForm({}, this);
            converter->setAttribute(Qt::WA_DeleteOnClose);
        }
        converter->show();
        converter->raise();
    });
    AddAction(miTools, "miNTRIPClient", "NTRIP client", [this] { OpenCastersWindow(this); });
    // The NMEA stream layers: a new one, then one item a layer of the map (the layer tree fills it).
    QMenu* nmeaMenu = miTools->addMenu("NMEA");
    nmeaMenu->menuAction()->setObjectName("miNMEATools");
    nmeaMenu->addAction("New Layer")->setObjectName("miNewNMEALayer");
    AddAction(miTools, "miPreciseEphemeris", "Precise Ephemeris",
              [this] { TQVX_PreciseNavForm::ShowPreciseNavViewer(lists_->Manager(), this); });
}

void TQVX_MainForm::BuildOptionsMenu() {
    miOptions = MainMenu->addMenu("Options");
    miOptions->setObjectName("miOptions");
    AddAction(miOptions, "miApplication", "Application", [this] { ShowOptions(); });
    AddAction(miOptions, "miProjection", "Projection", [this] {
        if (!data_.ParamDatabase) return;
        TQVX_ProjectionPropsForm projections(data_.ParamDatabase.get(), this);
        projections.OpenProjectDatabase = [this]() -> TXNV_Database* {
            // The projection window gets the project's database only when a project is open and
            // has a name; otherwise it works on the parameter database alone. The test is made at
            // each call, not when the dialog opens.
            return ProjectContext().ProjectOpen && !properties_->ProjectName.empty() ? data_.ProjectDatabase.get() : nullptr;
        };
        projections.exec();
    });
    AddAction(miOptions, "miDatum", "Datum", [this] {
        if (!data_.ParamDatabase) return;
        TQVX_DatumPropsForm datums(data_.ParamDatabase.get(), this);
        datums.exec();
    });
    AddAction(miOptions, "miFiducialPoints", "Fiducial points", [this] { ShowFiducialPoints(); });
    AddAction(miOptions, "miAntennasList", "Antennas list", [this] {
        if (!data_.ParamDatabase) return;
        TQVX_AntennaPropsForm antennas(data_.ParamDatabase.get(), {}, false, this);
        antennas.exec();
    });
    AddAction(miOptions, "miGnssNetworks", "GNSS Networks");
}

void TQVX_MainForm::BuildHelpMenu() {
    miHelp = MainMenu->addMenu("Help");
    miHelp->setObjectName("miHelp");
    AddAction(miHelp, "miAbout", "About", [this] {
        TQVX_AboutForm about(this);
        about.exec();
    });
}

void TQVX_MainForm::BuildToolBars() {
    // The bars stand in three rows, each bar as wide as its buttons.
    auto* rows = static_cast<QVBoxLayout*>(ControlBar1->layout());
    // The layouts are filled by the order in which the bars are made, through the counter below,
    // and not by name.
    std::array<QHBoxLayout*, 3> row{new QHBoxLayout, new QHBoxLayout, new QHBoxLayout};
    for (QHBoxLayout* r : row) {
        r->setSpacing(6);
        rows->addLayout(r);
    }
    int count = 0;
    // Makes a bar and puts it in the next place: bars 0 to 2 in the first row, 3 and 4 in the
    // second, the rest in the third. Project, Scale and Import therefore share the first row,
    // Select and Settings the second, Tools and Info the third. A bar inserted in between moves
    // the later ones along.
    auto bar = [&](const char* name, const char* caption) {
        auto* b = new QToolBar(caption, ControlBar1);
        b->setObjectName(name);
        // Pictures with the command's name as hint, as a desktop program's bars.
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setIconSize(QSize(16, 16));
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row[static_cast<size_t>(count < 3 ? 0 : count < 5 ? 1 : 2)]->addWidget(b);
        ++count;
        return b;
    };
    QToolBar* project = bar("tbrProject", "Project");
    AddButton(project, "tbNewProject", "New project", [this] { tbProjPropsClick(true); });
    // Goes through the menu item, so the file choice and the opening are written once. Triggering
    // a disabled action does nothing.
    AddButton(project, "tbOpenProject", "Open project", [this] { Action("miProjOpen")->trigger(); });
    AddButton(project, "tbProjProps", "Project properties", [this] { tbProjPropsClick(false); });
    QToolBar* scale = bar("tbrScale", "Scale");
    AddButton(scale, "tbZoomIn", "Zoom in", [this] { map_->SetTool(TQVX_MapFreeForm::kZoomIn); });
    AddButton(scale, "tbZoomOut", "Zoom out", [this] { map_->SetTool(TQVX_MapFreeForm::kZoomOut); });
    AddButton(scale, "tbShowAll", "Show entire network", [this] { map_->ZoomToAll(); });
    AddButton(scale, "tbMapMove", "Move", [this] { map_->SetTool(TQVX_MapFreeForm::kMove); });
    QToolBar* import = bar("tbrImport", "Import");
    AddButton(import, "tbImportFiles", "Import files", [this] { ImportFiles(); });
    AddButton(import, "tbAddLayer", "Add layer");
    AddButton(import, "tbReport", "Report", [this] { ShowReportSummary(); });
    QToolBar* select = bar("tbrSelect", "Select");
    AddButton(select, "tbSelect", "Select by point", [this] { map_->SetTool(TQVX_MapFreeForm::kSelect); });
    AddButton(select, "tbSelectByRect", "Select by rect", [this] { map_->SetTool(TQVX_MapFreeForm::kSelectByRect); });
    AddButton(select, "tbUnSelect", "UnSelect", [this] {
        // Clearing the selection does not redraw by itself here; the refresh that follows takes
        // the marks off the screen.
        map_->Map().ClearAllSelections();
        map_->Refresh();
    });
    QToolBar* settings = bar("tbrSettings", "Settings");
    AddButton(settings, "tbMultiLayer", "Multilayer select", [] {})->setCheckable(true);
    QAction* snap = AddButton(settings, "tbSnap", "Snap", [this] {
        // Written to the parameters in memory only; the file is saved with them later, for example
        // by the destructor or by OpenProject.
        if (data_.Params) data_.Params->Snap = Action("tbSnap")->isChecked();
    });
    snap->setCheckable(true);
    AddButton(settings, "tbPrevFragment", "Previous fragment", [this] { map_->Map().PreviousFragment(); });
    AddButton(settings, "tbNextFragment", "Next fragment", [this] { map_->Map().NextFragment(); });
    AddButton(settings, "tbCompactDB", "Compact DataBase", [this] {
        // Asked because compacting closes and reopens the project, which also closes its windows.
        if (MessageBoxFmt("Compact project?", {}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes) return;
        CompactCurrentProject();
        PostToAllForms(kMsgProjectChanged, 1, 0);
    });
    QToolBar* tools = bar("tbrTools", "Tools");
    AddButton(tools, "tbFiducial", "Fiducial points", [this] { ShowFiducialPoints(); });
    AddButton(tools, "tbCoordCalc", "Coordinates calculator", [this] { TQVX_CoordCalculatorForm::ShowCalculator(this); });
    AddButton(tools, "tbGoogleEarth", "Google Earth", [this] { ShowInGoogleEarth(); });
    AddButton(tools, "tbZava", "AldoraKQV Zava", [this] {
        if (!ProjectContext().ProjectOpen) return;
        StartYQVZava(*TQVX_YQVZavaForm::ShowYQVZavaForm(this));
    });
    AddButton(tools, "tbCSEditor", "Coordinate system editor", [this] { CoordinateSystemEditor(); });
    QToolBar* info = bar("tbrInfo", "Info");
    AddButton(info, "tbRuler", "Length");
    AddButton(info, "tbAzimuth", "Azimuth to clipboard");
    QAction* getCoord = AddButton(info, "tbGetCoord", "Get coordinates", [this] {
        // The button is checkable and has flipped already, so this is the new state: down picks
        // coordinates and shows their window, up returns the map to the selection tool.
        const bool down = Action("tbGetCoord")->isChecked();
        map_->SetTool(down ? TQVX_MapFreeForm::kGetCoord : TQVX_MapFreeForm::kSelect);
        if (down) TfrmCrdInfo::ShowCoordinatesClipboard(this);
    });
    getCoord->setCheckable(true);
    AddButton(info, "tbLegend", "Legend");
    // The classifier window stays open while the button is down.
    QAction* classificator = AddButton(info, "tbClassificator", "Classificator", [this] {
        // Without a parameter database the pressed button falls into the other branch, which
        // releases it again, so a down button means that there is a window.
        if (Action("tbClassificator")->isChecked() && data_.ParamDatabase) {
            auto* w = TQVX_ClassifierRecognizeForm::ShowClassifierWindow(*data_.ParamDatabase, this);
            // The template is chosen without a coordinate system, so an empty pointer is passed.
            // It needs a variable of its own.
            w->AskTemplate = [w](const std::string& fileName) {
                std::shared_ptr<TQVX_YQVCoordSys> none;
                return ChooseCoordTemplate(4, none, fileName, nullptr, w);
            };
            // The selected classifier folder goes to the device as buf.zip in the list's work folder.
            w->SendToDevice = [this](TQVX_ClassifierRecognizeForm& c) {
                // Nothing is sent without a current folder in the tree. The database is tested
                // again because this runs long after the button was pressed.
                QTreeWidgetItem* node = c.tvClassificatorTree->currentItem();
                if (!node || !data_.ParamDatabase) return;
                TQVX_YQVZavaForm* form = OpenPresetExport(EYQVPreset::Classifier, this);
                RClassifierExportOptions o;
                o.ExportPictures = c.ExportPictures;
                // Only ExceptionWide is handled here: it shows its own message and the transfer is
                // not started. Other exceptions go on to the caller.
                try {
                    form->ExchangeFile = ExportClassifierForDevice(*data_.ParamDatabase, node->text(0).toStdString(),
                                                                   c.SelectedGroup(), form->WorkFolder, o);
                } catch (const ExceptionWide& e) {
                    e.ShowMessage();
                    return;
                }
                StartYQVZava(*form);
            };
            w->miExportYQV->setVisible(true);
        } else {
            // Reached when the button is released or the database is missing. Setting the mark
            // does not fire triggered, so this handler is not entered a second time.
            Action("tbClassificator")->setChecked(false);
            TQVX_ClassifierRecognizeForm::CloseClassifierWindow();
        }
    });
    classificator->setCheckable(true);
    // The handler is kept by the classifier class and can be called after this window has gone,
    // hence the guarded pointer instead of a plain this.
    TQVX_ClassifierRecognizeForm::SetClosedHandler([self = QPointer<TQVX_MainForm>(this)] {
        if (self)
            if (QAction* b = self->Action("tbClassificator")) b->setChecked(false);
    });
    // The stretch at the end of each row keeps the bars together at the left side.
    for (QHBoxLayout* r : row) r->addStretch();
    // Adds to the list begun in BuildMenus, so menu item and button of one command are enabled
    // together. Commands without a handler can stand here as well, since their "unavailable" mark
    // keeps them off.
    for (const char* name : {"tbProjProps", "tbImportFiles", "tbAddLayer", "tbReport", "tbGoogleEarth", "tbZava", "tbCSEditor",
                             "tbGetCoord", "tbCompactDB"})
        projectCommands_.push_back(Action(name));
}

namespace {

// The image of each command in the 16-pixel command list (ThemeIcons.h
// names their pictures); menu items and tool buttons of one command share it.
constexpr std::pair<const char*, int> kCommandImages[] = {
    {"miProjNew", 100},
    {"tbNewProject", 100},
    {"miProjOpen", 101},
    {"tbOpenProject", 101},
    {"miProjProps", 102},
    {"tbProjProps", 102},
    {"miCloseProject", 103},
    {"miImportFiles", 104},
    {"tbImportFiles", 104},
    {"miImportFolder", 105},
    {"miImportFromProject", 106},
    {"miImportLog", 138},
    {"miExit", 108},
    {"miZoomIn", 110},
    {"tbZoomIn", 110},
    {"miZoomOut", 111},
    {"tbZoomOut", 111},
    {"miMove", 112},
    {"tbMapMove", 112},
    {"miShowAll", 113},
    {"tbShowAll", 113},
    {"miDistance", 114},
    {"tbRuler", 114},
    {"miAddLayer", 115},
    {"tbAddLayer", 115},
    {"tbReport", 116},
    {"tbSelect", 117},
    {"tbSelectByRect", 118},
    {"tbUnSelect", 119},
    {"tbMultiLayer", 120},
    {"tbPrevFragment", 121},
    {"tbNextFragment", 122},
    {"tbCompactDB", 123},
    {"tbFiducial", 124},
    {"miFiducialPoints", 124},
    {"tbCoordCalc", 125},
    {"tbGetCoord", 125},
    {"tbGoogleEarth", 126},
    {"miGoogleEarth", 126},
    {"tbZava", 127},
    {"tbCSEditor", 128},
    {"tbAzimuth", 129},
    {"tbLegend", 130},
    {"miReceiverList", 130},
    {"tbClassificator", 131},
    {"miApplication", 132},
    {"miAntennasList", 133},
    {"miAbout", 134},
    {"miTimeConverter", 135},
    {"miPreciseEphemeris", 136},
    {"miViewEvents", 137},
    {"miRegisterRasterImage", 139},
    {"miTimeLine", 140},
    {"miProfile", 141},
    {"miSendToProcess", 142},
    {"miSendToProcessCORS", 142},
    {"tbSnap", 55},
};

}  // namespace

void TQVX_MainForm::ApplyCommandImages() {
    // One name can match several actions and each of them gets the picture. A name that matches
    // nothing is passed over silently.
    for (const auto& [name, image] : kCommandImages)
        for (QAction* a : findChildren<QAction*>(name)) a->setIcon(CommandIcon(image));
    if (auto* m = findChild<QMenu*>("miExportTo")) m->setIcon(CommandIcon(107));
    // Snap shows whether it is on.
    QAction* snap = Action("tbSnap");
    // Replaces the table's picture for tbSnap with 54 when on and 55 when off.
    const auto showSnap = [snap] { snap->setIcon(CommandIcon(snap->isChecked() ? 54 : 55)); };
    // Tied to toggled rather than triggered, so the picture also follows changes made by code, as
    // the constructor and ShowOptions do with setChecked.
    connect(snap, &QAction::toggled, this, showSnap);
    // Needed once by hand, because connecting the signal does not fire it.
    showSnap();
}

void TQVX_MainForm::BuildPages() {
    // The object names matter more than the captions: BuildTrees and LinkFansPage find the pages
    // by them to dock the trees and to switch tabs. The order gives the tab index.
    const std::array<std::pair<const char*, const char*>, 7> pages = {{{"tsGis", "Survey"},
                                                                       {"tsFans", "Fans"},
                                                                       {"tsMap", "Map"},
                                                                       {"tsSource", "Source"},
                                                                       {"tsProcess", "Process"},
                                                                       {"tsAdjustment", "Adjustment"},
                                                                       {"tsRaster", "Raster"}}};
    for (const auto& [name, caption] : pages) {
        auto* page = new QWidget;
        page->setObjectName(name);
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        pcProject->addTab(page, caption);
    }
    // Counted from 0, index 3 is "Source", the page with the project's imported data.
    pcProject->setCurrentIndex(3);
    // All seven page tabs fit the panel.
    pcProject->setStyleSheet("QTabBar::tab { padding: 3px 5px; }");
}

TQVX_YQVCoordSys* TQVX_MainForm::MapDisplayCoordSys() {
    // Made at the first request and kept. The member is set only after the definition has loaded,
    // so a failure leaves it null, the caller gets null, and the next call tries again.
    if (!mapCoordSys_) {
        try {
            auto cs = std::make_unique<TQVX_YQVCoordSys>();
            cs->LoadFromXml("GEODETIC", "WGS 84", wgs84::GeographicDefinition());
            mapCoordSys_ = std::move(cs);
        } catch (const std::exception&) {
            // Without the coordinate library there is no display system.
        }
    }
    return mapCoordSys_.get();
}

void TQVX_MainForm::LinkCoordinatesClipboard() {
    // MapLink is shared by the class, so what is set here serves every coordinates window the
    // program opens. The functions look up the database and the layers at each call, so they
    // follow a change of project.
    auto& link = TfrmCrdInfo::MapLink();
    // The map shows positions as WGS 84 latitude and longitude.
    link.MapCoordSys = [this]() -> const TQVX_YQVCoordSys* { return MapDisplayCoordSys(); };
    link.ProjectDatabase = [this] { return data_.ProjectDatabase.get(); };
    link.DinLayers = [this]() -> TQMV_DinLayers* {
        // Two separate conditions: lists_ is still missing while the window is being built, and
        // with no open project there is no layer group to give.
        if (!lists_ || !ProjectContext().ProjectOpen) return nullptr;
        // Made once: a new group would free the layers the map is drawing.
        if (!lists_->Manager().DinLayers) lists_->Manager().CreateDinLayers();
        return dynamic_cast<TQMV_DinLayers*>(lists_->Manager().DinLayers.get());
    };
    link.Redraw = [this] { map_->Refresh(); };
    link.Closed = [this] {
        // Closing the window by its own button has to release the tool button too, else a raised
        // window and a pressed button would disagree. The map then goes back to selecting.
        if (QAction* a = Action("tbGetCoord")) a->setChecked(false);
        map_->SetTool(TQVX_MapFreeForm::kSelect);
    };
    // The pick arrives as longitude first, then latitude, and AddPoint takes it in the same order.
    map_->Map().OnCoordinatePick = [this](Qt::MouseButton button, double longitude, double latitude) {
        if (button != Qt::LeftButton) return;
        // AddPoint may throw, for instance from a conversion; the error is shown here so that it
        // does not escape from the map's mouse handling.
        try {
            TfrmCrdInfo::ShowCoordinatesClipboard(this)->AddPoint(longitude, latitude);
        } catch (const std::exception& e) {
            ShowError(e.what());
        }
    };
}

void TQVX_MainForm::InstallDeviceProjectList() {
    TYQVZavaProgram& program = YQVZavaProgram();
    // The device program addresses this window by its handle, so its messages arrive in WndProc.
    program.MainWindow = Handle();
    program.ImportFieldProject = [this](const std::string& folder, const std::string& name) {
        return ImportFieldProject(lists_->Manager(), folder, name);
    };
    program.ClearCoordSystems = [this] { lists_->Manager().ClearCoordSystems(); };
    program.ReloadCoordSystemsIfEmpty = [this] {
        // Without an open project there are no project systems to read, so the call does nothing.
        if (ProjectContext().ProjectOpen) lists_->Manager().LoadCoordSystems();
    };
    program.ProjectFilesFolder = [] {
        const TQVX_ProjectProperties* p = ProjectContext().Properties;
        // Reads the shared context instead of capturing this window, and gives an empty folder
        // once the properties are gone.
        return p ? p->ProjectFolder : std::string();
    };
    // The network road also reaches the receivers of the stored connections.
    program.StoredReceiverHosts = [] {
        std::vector<std::string> hosts;
        TSourceTable& table = ReceiverShell().SourceTable();
        for (int i = 0; i < table.Count(); ++i) {
            const RNTRIPSourceData row = table.GetItems(i);
            // Rows lacking a mount point or a host are skipped. A host stored in two rows is
            // returned twice, as duplicates are not removed.
            if (!row.Mountpoint.empty() && !row.Host.empty()) hosts.push_back(row.Host);
        }
        return hosts;
    };
    program.EditStoredConnections = [this] {
        if (!data_.ParamDatabase) return false;
        // True only when the dialog was confirmed, so the caller can keep its old list of
        // connections after a cancel.
        return EditConnections(*data_.ParamDatabase, ReceiverShell().SourceTable(), 6, this) == mrOk;
    };
    // A returned job's coordinate systems name geoids: the device's are fetched when missing here.
    SetFieldGeoidRequester([](const std::vector<std::string>& names) {
        // The request goes through the open device window; with none open there is no one to fetch
        // the geoids and nothing happens.
        if (TQVX_YQVZavaForm* list = TQVX_YQVZavaForm::Instance()) list->RequestGeoids(names);
    });
    SetYQVZavaStarter([](TQVX_YQVZavaForm& form) {
        // Both ways of connecting are started on the same form, one after the other.
        TASC::StartActiveSyncZava(form);
        TWSDLC::StartWSDLZava(form);
    });
    // The coordinate-system window sends its definition through the list.
    TQVX_YQVCoordSysForm::DeviceExportHook() = [this](const std::string& qcsFile) {
        TQVX_YQVZavaForm* form = OpenPresetExport(EYQVPreset::CoordSystem, this);
        std::error_code ec;
        // This form of copy_file reports through ec and does not throw. An exchange file left from
        // an earlier transfer is overwritten.
        fs::copy_file(qcsFile, form->ExchangeFile, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            // On a failed copy the transfer is not started, since the device would otherwise get
            // whatever the exchange file held before.
            ShowMessageFmt("Can't write %s", form->ExchangeFile);
            return;
        }
        StartYQVZava(*form);
    };
}

void TQVX_MainForm::HideOptionalCommands() {
    // The items are hidden but not removed, so Action() still finds them and code that enables
    // them by name needs no special case.
    for (const char* name : {"miGnssNetworks", "miImportFrom"})
        if (QAction* a = Action(name)) a->setVisible(false);
}

void TQVX_MainForm::EnableProjectCommands(bool enabled) {
    // Names that matched no action were stored as null and are skipped. Enabling also depends on
    // the "unavailable" mark, so a command without a handler stays grey with a project open.
    for (QAction* a : projectCommands_)
        if (a) a->setEnabled(enabled && !a->property("unavailable").toBool());
    if (mapSheet_) mapSheet_->EnableCommands(enabled);
    // The coordinate system editor is an outside program: without it the button offers its package.
    if (QAction* editor = Action("tbCSEditor")) {
        // Looked up again at each opening and closing of a project, so the hint follows an
        // installation made while the program runs. The button is enabled in both cases; only its
        // hint differs.
        const bool installed = fs::exists(CsEditorPath());
        editor->setEnabled(enabled);
        editor->setToolTip(installed ? "Coordinate system editor"
                                     : QString::fromStdString("Coordinate system editor (not installed in " +
                                                              fs::path(CsEditorPath()).parent_path().string() + ")"));
    }
}

// AppDataDir must end with a separator, as the rest of the path is appended directly.
std::string TQVX_MainForm::CsEditorPath() const { return Dirs().AppDataDir + "Corvane GNSS/Coordinate System Editor/CsEditor"; }

void TQVX_MainForm::SetCaption() {
    const QString title = "MorvexZava";
    // The name is shown only with an open project that has one: "MorvexZava - [Name]".
    // CloseProject clears the name first and calls this afterwards to get the plain title back.
    setWindowTitle(ProjectContext().ProjectOpen && !properties_->ProjectName.empty()
                       ? title + " - [" + QString::fromStdString(properties_->ProjectName) + "]"
                       : title);
}

void TQVX_MainForm::ShowError(const std::string& text) { MessageBoxFmt("%s", {text}, MsgDlgType::Error, {MsgDlgBtn::OK}); }

void TQVX_MainForm::showEvent(QShowEvent* e) {
    TQVX_MLang_Form::showEvent(e);
    // A window gets a show event each time it is shown again, so the flag makes sure that the
    // start request runs once.
    if (shown_) return;
    shown_ = true;
    // After the window is up, so that messages of the open appear over it.
    QMetaObject::invokeMethod(
        this, [this] { RunStartRequest(); }, Qt::QueuedConnection);
}

void TQVX_MainForm::RunStartRequest() {
    const TStartRequest r = ParseCommandLine(args_);
    TQVX_Params* params = data_.Params.get();
    switch (r.kind) {
        case TStartRequest::OpenProject:
            OpenProject(r.path, true);
            break;
        case TStartRequest::None:
            // The last project is opened only if the option is on and its file still exists. A
            // missing file is passed over here without a message and stays in the list until the
            // user picks it.
            if (params && params->OpenLastProject && !params->RecentProjects.empty() &&
                fs::is_regular_file(params->RecentProjects.front()))
                OpenProject(params->RecentProjects.front(), true);
            break;
        // A start for storing settings only: whatever the outcome, the window closes again and no
        // project is opened.
        case TStartRequest::StoreApsConfig: {
            // The networks go into the parameter database; the shared copy keeps no password.
            if (fs::is_regular_file(r.path)) {
                std::ifstream in(r.path, std::ios::binary);
                const std::string bytes((std::istreambuf_iterator<char>(in)), {});
                // The content is tested before the database is touched, so a wrong file changes
                // nothing.
                if (!IsApsConfiguration(bytes)) {
                    ShowError(r.path + " is not a reference-station configuration");
                } else if (data_.ParamDatabase) {
                    try {
                        UpdateSiteSystemsFromConfig(*data_.ParamDatabase, r.path, Dirs().CommonDataDir);
                    } catch (const std::exception& e) {
                        ShowError(e.what());
                    }
                }
            }
            close();
            // Returns instead of breaking, as a closing window needs no new title.
            return;
        }
        case TStartRequest::Nothing:
            break;
    }
    SetCaption();
}

// existing tells whether the file already holds a project; keepRow says that a project opened as
// not existing still has its own properties row to read. With both false the project gets a fresh
// row. Returns false if another request is running or the database did not open; other failures
// are thrown.
bool TQVX_MainForm::OpenProject(const std::string& path, bool existing, bool keepRow) {
    BusyScope busy;
    if (!busy.Owned()) return false;
    bool opened = false;
    {
        WaitCursor cursor;
        try {
            // Takes over the database that was open until now. It has to outlive CloseProject
            // below, where windows that still work on it are closed.
            std::unique_ptr<TXNV_Database> previous;
            if (data_.OpenProjectDB(path, previous, existing)) {
                // data_ already holds the new database at this point, so only windows and lists
                // are cleared. Passing true would close the database just opened.
                CloseProject(false);
                // Set after CloseProject, which resets it, and before the loading below, where
                // callbacks and RefreshMap test it.
                ProjectContext().ProjectOpen = true;
                TXNV_Database* project = data_.ProjectDatabase.get();
                properties_->SetDatabase(project);
                // The old database is released only now that the properties point to the new one.
                previous.reset();
                lists_->SetDatabases(project, data_.ParamDatabase.get(), properties_.get());
                if (data_.Params) data_.Params->CurrentProjectPath = path;
                properties_->SetProjectPath(path);
                if (existing || keepRow) {
                    // An existing project, or one that keeps its row, is read as stored; the other
                    // branch would write a new GUID over it.
                    properties_->Load(0, true);
                } else {
                    // A new project needs an identity of its own, because the properties object
                    // still carries the values of the project before it.
                    properties_->GUID = NewTGUID();
                    properties_->ReadoutCoordSysID = 0;  // the rows of the last project are not this one's
                    properties_->SaveProject(0);
                    properties_->SetStaticEngine(2);
                    properties_->SetKinematicEngine(1);
                }
                SetCaption();
                // Reads the objects from the database set above. The trees and the map are
                // refreshed after it, since they show what these lists contain.
                lists_->LoadProject();
                RefreshSourceTree();
                RefreshMap(false);
                if (TQVX_Params* p = data_.Params.get()) {
                    // The list keeps the full path, so that a later start finds it.
                    std::error_code ec;
                    // If the absolute path cannot be formed, the path is stored as given.
                    // Otherwise it is tidied, so "/a/b/../c.wqa" is listed as "/a/c.wqa" and does
                    // not appear twice under two spellings.
                    const fs::path full = fs::absolute(path, ec);
                    AddRecentProject(p->RecentProjects, ec ? path : full.lexically_normal().string());
                    p->Save();
                    const size_t cut = path.find_last_of("/\\:");
                    // Keeps the separator at the end: "/data/p.wqa" gives "/data/", and a bare
                    // file name gives an empty folder. The backslash and the colon are also
                    // accepted as ends of a folder.
                    p->LastFolder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
                }
                UpdateRecentProjectsMenu();
                EnableProjectCommands(true);
                map_->ZoomToAll();
                Action("miCloseProject")->setEnabled(true);
                opened = true;
            }
        } catch (...) {
            // The half-opened project is closed again; its file is left as it is.
            platform::PostMessage(Handle(), kMsgCloseProject, 1, 0);
            // The close request was posted, not run, so it is handled after this exception has
            // left and the busy flag is free again. The caller still sees the original error.
            throw;
        }
    }
    PostToAllForms(kMsgProjectChanged, 1, 0);
    return opened;
}

void TQVX_MainForm::ToggleMissionPlanning() {
    QAction* item = Action("miMissionPlanning");
    // The trigger has flipped the check mark; it follows the window instead.
    if (planner_) {
        planner_->close();
        item->setChecked(false);
        return;
    }
    if (!data_.ProjectDatabase) {
        // Releases the mark that the click has set, as no window opens without a project.
        item->setChecked(false);
        return;
    }
    auto* planner = new TMP_MainForm(*data_.ProjectDatabase, *properties_, this);
    planner->setAttribute(Qt::WA_DeleteOnClose);
    TQVX_ProcessManager& manager = lists_->Manager();
    // Collects the places when the planner asks, so sites imported after it was opened are
    // included. Reference points are listed first and flagged true, ordinary sites false; list
    // items that are not points are left out.
    planner->ProjectPlaces = [&manager] {
        std::vector<TMP_ProjectPlace> places;
        for (auto [list, fiducial] : {std::pair{&manager.ReferencePoints(), true}, std::pair{&manager.Sites(), false}})
            for (int i = 0; i < list->Count(); ++i)
                if (auto* p = dynamic_cast<TQVX_Point*>(list->Items(i)))
                    places.push_back({p->GetName(), p->GetX(), p->GetY(), p->GetZ(), fiducial});
        return places;
    };
    // Covers the ways of closing that do not pass through this method, such as the window's own
    // close button.
    connect(planner, &QObject::destroyed, this, [item] { item->setChecked(false); });
    planner_ = planner;
    item->setChecked(true);
    planner->show();
    planner->raise();
}

void TQVX_MainForm::ShowSatelliteTracks(TQVX_Feature& object) {
    if (!data_.ProjectDatabase) return;
    // Any number of them; each closes with the project.
    auto* tracks = new TMP_MainForm(*data_.ProjectDatabase, *properties_, this, &object);
    tracks->setAttribute(Qt::WA_DeleteOnClose);
    // Kept in guarded pointers: an entry whose window the user has closed turns null and is passed
    // over by the delete in CloseProject.
    tracksWindows_.push_back(tracks);
    tracks->show();
    tracks->raise();
}

// Takes the project apart from the outside in: windows first, then the map's hold on the data,
// then the lists, and the database last. With closeDatabase false the database is left alone,
// which is what OpenProject needs after it has put the new one in place.
void TQVX_MainForm::CloseProject(bool closeDatabase) {
    // The planner keeps its plan in the project: it closes (and stores it) first.
    if (planner_) {
        planner_->close();
        // Closing alone only schedules the deletion. Deleting here makes sure that the window is
        // gone before the data it refers to; if it has gone already, the pointer is null and the
        // delete does nothing.
        delete planner_.data();
    }
    for (QPointer<QWidget>& w : tracksWindows_) delete w.data();
    tracksWindows_.clear();
    // From here on callbacks that test this flag give no layers, so a window being closed cannot
    // bring the layer group back.
    ProjectContext().ProjectOpen = false;
    CloseAllWinMenuForms();
    // The literal 16 is the number of slots in kPageSlots and has to grow with that table. Empty
    // slots return at once.
    for (int s = 0; s < 16; ++s) ClosePageForm(s, true);
    // Events queued by the closing windows are handled here, while the lists still hold their
    // objects.
    QCoreApplication::processEvents();
    if (FansTree) FansTree->Detach();
    // The map lets the lists and the layer group go before they are emptied.
    map_->SetLists(nullptr, nullptr);
    // Runs after the map has dropped the lists, so the map trees are rebuilt without the project's
    // layers.
    RefreshMapTrees();
    lists_->Clear();
    properties_->ProjectName.clear();
    RefreshSourceTree();
    map_->ZoomToAll();
    if (closeDatabase) {
        // Both holders let go of the database before data_ closes it; the parameter database stays
        // in use.
        lists_->SetDatabases(nullptr, data_.ParamDatabase.get(), properties_.get());
        properties_->SetDatabase(nullptr);
        data_.CloseProject();
        // An empty path is how CompactCurrentProject knows that there is nothing to compact.
        if (data_.Params) data_.Params->CurrentProjectPath.clear();
        // The last command's message spoke of the closed project.
        StatusMessage->SetMessage({});
    }
    EnableProjectCommands(false);
    SetCaption();
    Action("miCloseProject")->setEnabled(false);
}

void TQVX_MainForm::tbProjPropsClick(bool isNew) {
    TXNV_Database* param = data_.ParamDatabase.get();
    TXNV_Database* project = data_.ProjectDatabase.get();
    if (!isNew && !project) return;
    // Whether each transaction is still open, so that every way out ends it once.
    bool projectTrans = !isNew, paramTrans = param != nullptr;
    // Ends a transaction at most once. The flag is cleared before the commit, so if the commit
    // throws, the handlers below do not try to roll the same transaction back.
    auto end = [](TXNV_Database* db, bool& open, bool commit) {
        if (!open) return;
        open = false;
        commit ? db->CommitTrans() : db->Rollback();
    };
    // Both transactions stay open while the dialog is on the screen, so what it writes to either
    // database can be taken back after a cancel. A new project has no database of its own yet and
    // opens only the one on the parameters.
    if (projectTrans) project->BeginTrans();
    if (paramTrans) param->BeginTrans();
    try {
        std::unique_ptr<TQVX_ProjPropsForm> dialog;
        {
            WaitCursor cursor;
            // A project folder used before is offered first, the standard projects folder
            // otherwise.
            const std::string folder =
                data_.Params && !data_.Params->LastFolder.empty() ? data_.Params->LastFolder : Dirs().ProjectsDir;
            // Built inside its own block so that the wait cursor is gone before the dialog is
            // shown.
            dialog = std::make_unique<TQVX_ProjPropsForm>(this, isNew, properties_.get(), folder);
        }
        const bool accepted = dialog->exec() == QDialog::Accepted;
        bool opened = false;
        auto showError = [](const std::exception& e) {
            MessageBoxFmt("%s", {ExceptionWide::GetMessage(e)}, MsgDlgType::Error, {MsgDlgBtn::OK});
        };
        if (accepted && !isNew) {
            // Inside the open transactions: a failure takes all of it back.
            dialog->StoreInto(*properties_);
            // The systems are written before StoreProjectSystem, which looks up whether the stored
            // id still has a definition, and before SaveProject, which writes the id it settles
            // on.
            dialog->WriteProjectCoordSystems(*project);
            StoreProjectSystem(*dialog);
            properties_->SaveProject(0);
            end(project, projectTrans, true);
            end(param, paramTrans, true);
            // Read again only after the commit, so the manager and the map's menu work from rows
            // that are final.
            lists_->Manager().LoadCoordSystems();
            if (map_) map_->Map().BuildCoordSysMenu();
            ShowProjectSystem(*dialog);
            SetCaption();
            // The points brought into the project (or taken out) on its reference-point page.
            ReloadReferencePoints();
            // The page grid follows a new print scale at once.
            if (mapSheet_) mapSheet_->ProjectChanged();
        } else if (accepted) {
            // Ended before OpenProject runs. What the dialog stored in the parameter database
            // therefore stays, even if the new project then fails to open.
            end(param, paramTrans, true);
            // Set ahead of OpenProject so that the first row saved for the new project has it.
            properties_->KinematicParams.MaxDist = 250;
            opened = OpenProject(dialog->FileName(), false);
            if (opened) {
                // The order counts: the RTK settings are copied into the new project first, and
                // the values entered in the dialog are stored after them.
                data_.CopyRTKSettings();
                dialog->StoreInto(*properties_);
                TXNV_Database& created = *data_.ProjectDatabase;
                // The new project exists by now, so a failure here is shown and does not close it.
                // The saving of the properties has a try block of its own and runs all the same.
                try {
                    dialog->StoreReferencePoints(created);
                    dialog->WriteProjectCoordSystems(created);
                    StoreProjectSystem(*dialog);
                    lists_->Manager().LoadCoordSystems();
                    // The readout takes one of the systems the project now has.
                    if (map_) map_->Map().BuildCoordSysMenu();
                    ShowProjectSystem(*dialog);
                } catch (const std::exception& e) {
                    showError(e);
                }
                try {
                    properties_->SaveProject(0);
                    SetCaption();
                } catch (const std::exception& e) {
                    showError(e);
                }
            }
        }
        if (!accepted || (isNew && !opened)) {
            // Cancelled, or the new project did not open: what is still open goes back.
            end(project, projectTrans, false);
            end(param, paramTrans, false);
            // The dialog may have changed the properties in memory, and reading the rows again
            // undoes that. After a failed new project this restores the values of the project that
            // is still open.
            if (data_.ProjectDatabase) properties_->Load(0, false);
        }
    } catch (...) {
        // A failure in the clean-up must not replace the error that led here, so it is caught on
        // its own and the first one is thrown on below.
        try {
            end(project, projectTrans, false);
            end(param, paramTrans, false);
            // The properties go back to what the rows hold again.
            if (!isNew && data_.ProjectDatabase) properties_->Load(0, false);
        } catch (const std::exception&) {
            // the first failure is the one reported
        }
        throw;
    }
}

void TQVX_MainForm::UpdateRecentProjectsMenu() {
    for (QAction* a : recentActions_) {
        miProject->removeAction(a);
        // Deleted later and not at once, because this method can be running inside the triggered
        // signal of one of these very actions, "Clear history" for example.
        a->deleteLater();
    }
    recentActions_.clear();
    if (!data_.Params || data_.Params->RecentProjects.empty()) return;
    QAction* sep = miProject->addSeparator();
    // The separator is listed with the items, so the next update removes it as well and separators
    // do not pile up.
    recentActions_.push_back(sep);
    const QFontMetrics metrics(font());
    const auto& list = data_.Params->RecentProjects;
    for (size_t i = 0; i < list.size(); ++i) {
        // The caption is shortened until it measures at most 200 pixels in the window's font, so
        // long folders do not stretch the menu.
        const std::string caption = ShortenRecentCaption(
            list[i], [&](const std::string& c) { return metrics.horizontalAdvance(QString::fromStdString(c)) <= 200; });
        auto* a = new QAction(CommandIcon(5), QString::fromStdString(caption), this);
        a->setData(static_cast<int>(i));
        // The full path is copied into the handler. The shown caption may be shortened, and the
        // list can change before the item is clicked.
        const std::string path = list[i];
        connect(a, &QAction::triggered, this, [this, path] { OpenRecentProject(path); });
        miProject->addAction(a);
        recentActions_.push_back(a);
    }
    auto* clear = new QAction(CommandIcon(109), "Clear history", this);
    clear->setObjectName("miClearHistory");
    connect(clear, &QAction::triggered, this, [this] {
        data_.Params->RecentProjects.clear();
        // The open project stays in the list, so after clearing it holds one entry with a project
        // open and none otherwise. In the second case the update removes this command from the
        // menu too.
        if (ProjectContext().ProjectOpen) data_.Params->RecentProjects.push_back(properties_->ProjectFile);
        UpdateRecentProjectsMenu();
    });
    miProject->addAction(clear);
    recentActions_.push_back(clear);
}

// The argument is not used; callers pass true or false with the same effect. The mask for
// InvalidateLayers has one bit for each list: with 5 lists it would be (1 << 5) - 1 = 31, so no
// list is left with old geometry.
void TQVX_MainForm::RefreshMap(bool) {
    // Every object takes its geometry from what was loaded (vectors and
    // solutions from their sites, tracks from their epochs), so each layer
    // draws what the project holds after an open or an import.
    if (ProjectContext().ProjectOpen)
        lists_->Manager().InvalidateLayers(static_cast<uint16_t>((1u << TQVX_ProcessManager::kListCount) - 1), false);
    // The projection is centred on the project first: the view is a plane
    // extent of it.
    CenterDisplayProjection();
    // With no open project the map gets null lists, so it shows nothing and keeps no pointers into
    // them.
    map_->SetLists(ProjectContext().ProjectOpen ? lists_.get() : nullptr, data_.Params ? &data_.Params->MapCoordSys : nullptr);
    RefreshMapTrees();
}

// Takes the middle of the visible objects as the origin of the map projection. With nothing
// visible or no parameters the origin stays as it was.
void TQVX_MainForm::CenterDisplayProjection() {
    TBounds b = lists_->VisibleBounds();
    if (!b.Valid || !data_.Params) return;
    // An extent across the date line is taken the short way round.
    if (b.MaxLon - b.MinLon > 180) b.MaxLon -= 360;
    // Worked through for data from 170 to -178 degrees: MinLon is -178 and MaxLon 170, a span of
    // 348, so MaxLon becomes -190. The middle is then -184, which the lines below turn into 176,
    // halfway across the date line.
    double lon = (b.MinLon + b.MaxLon) / 2;
    if (lon > 180) lon -= 360;
    if (lon < -180) lon += 360;
    data_.Params->MapCoordSys.SetOrigin((b.MinLat + b.MaxLat) / 2, lon);
}

void TQVX_MainForm::BuildTrees() {
    // The trees show the processing manager's lists, which exist from here on.
    TQVX_ProcessManager& manager = lists_->Manager();
    // Puts a tree into the left-panel page of that name. The page is used without a null test, so
    // the name has to be one of those in BuildPages.
    auto dock = [this](const char* page, TQVX_MLang_Form* tree) {
        QWidget* w = pcProject->findChild<QWidget*>(page);
        w->layout()->addWidget(tree);
        return tree;
    };
    SourceTree = new TQVX_SourceTreeForm(manager, this);
    VectorTree = new TQVX_VectorTreeForm(manager, this);
    SiteTree = new TQVX_SiteTreeForm(manager, this);
    BuildMapTrees();
    InstallStationsLayer();
    dock("tsSource", SourceTree);
    dock("tsProcess", VectorTree);
    dock("tsAdjustment", SiteTree);
    LinkFansPage(dock);
    // An Alt-click on the map shows the boundary objects under it.
    map_->Map().PolygonLibrary = [this] { return data_.ParamDatabase.get(); };
    // A shortcut to the tree widget inside the source form, which stays the owner.
    tvSource = SourceTree->ATreeView;
    SourceTree->ImportFilesCommand = [this] { ImportFiles(); };
    SourceTree->SelectPositionSettings = [this](TQVX_Recordset* recordset, PositionSettings& settings) {
        TQVX_CoordCalcForm dialog(recordset, this);
        // False tells the tree that the user cancelled, and settings is left untouched.
        if (dialog.exec() != QDialog::Accepted) return false;
        dialog.GetSettings(settings);
        return true;
    };
    SourceTree->EnableMainWindow = [this](bool enabled) { setEnabled(enabled); };
    SourceTree->SkyPlotCommand = [this](TQVX_Recordset& r) { ShowSatelliteTracks(r); };
    VectorTree->SkyPlotCommand = [this](TQVX_Vector& v) { ShowSatelliteTracks(v); };
    for (TQVX_NodeTreeForm* tree : {static_cast<TQVX_NodeTreeForm*>(VectorTree), static_cast<TQVX_NodeTreeForm*>(SiteTree),
                                    static_cast<TQVX_NodeTreeForm*>(SourceTree)})
        tree->ProfileCommand = [this](TQVX_Feature* object) { ShowProfilePage(object); };
    VectorTree->RuntimeCommand = [this] {
        // An open page is only brought to the front. Going through the menu item when it is closed
        // keeps the check mark and the page in step.
        if (!pageForms_[2])
            Action("miTimeLine")->trigger();
        else
            pcForms->setCurrentWidget(pageForms_[2]);
    };
    SourceTree->ProjectPropertiesCommand = [this] { tbProjPropsClick(false); };
    VectorTree->ExportCommand = [this](TQVX_VectorTreeForm::ExportKind kind, TQVX_Solution* selected) {
        ExportSolutions(kind, selected);
    };
    SourceTree->ReportDone = [this](const std::string& text) { ReportDone(text); };
    // One function for changes reported by the trees: tree contents first, then the map. It is
    // copied to the site and vector trees a few lines below, so it has to be assigned before those
    // lines.
    SourceTree->ProjectChanged = [this] {
        RefreshSourceTree();
        RefreshMap(true);
    };
    SiteTree->ProjectChanged = SourceTree->ProjectChanged;
    VectorTree->RecordsetsChanged = SourceTree->ProjectChanged;
    // A click on a site-tree node highlights its objects on the map; the
    // profile page, when open, shows a clicked triangle and selects the rows
    // of the stops highlighted.
    SiteTree->MapHighlight.Clear = [this] { map_->Map().ClearHighlight(); };
    SiteTree->MapHighlight.Add = [this](TQVX_Feature* object) { map_->Map().AddHighlight(object, false); };
    SiteTree->MapHighlight.Repaint = [this] { map_->Map().Repaint(); };
    SiteTree->SelectInSourceTree = [this](const TQVX_Feature* object) { SourceTree->SelectObject(object); };
    // Does nothing while the profile page is closed, as the cast of an empty slot gives null. A
    // null triangle leaves the profile as it is and only selects the rows of the highlighted
    // stops.
    SiteTree->ProfileFollow = [this](TQVX_Feature* triangle) {
        auto* page = qobject_cast<TQVX_HeightProfileForm*>(pageForms_[0]);
        if (!page) return;
        if (triangle) page->SetProfileObject(triangle);
        page->SelectStopRowsInProfile();
    };
    SiteTree->ShowReferencePointProperties = [this](TQVX_Fiducial& point) {
        ShowFiducialProperties(point, data_.ProjectDatabase.get(), this);
    };
    // TogglePageForm is called directly here. No click has flipped the item's mark, so the single
    // flip inside it gives the checked state that opens the page.
    SiteTree->OpenEdgeTable = [this] {
        if (!pageForms_[3])
            TogglePageForm(3);
        else
            pcForms->setCurrentWidget(pageForms_[3]);
    };
    // The reports and the button setting come last, when the three trees exist.
    LinkReports();
    ApplyButtonPanelSetting();
}

namespace {
// The NMEA layers' receiver: the program's NMEA receiver object, which
// announces stored positions to the main window by message 20011.
class MainNmeaReceiver : public TNmeaReceiverLink {
public:
    // The receiver gets a function that posts messages to the window, so it can report a stored
    // position without waiting for the map to be redrawn. The database is fixed when the object is
    // made.
    MainNmeaReceiver(platform::HWND window, TXNV_Database* project)
        : rcvr_([window](uint32_t m, uintptr_t w, intptr_t l) { platform::PostMessage(window, m, w, l); }, project) {}
    int32_t Start(const std::string& receiver, double period) override { return rcvr_.Start(receiver, period); }
    void Stop(const std::string& receiver) override { rcvr_.Stop(receiver); }

private:
    TQVX_NmeaRcvr rcvr_;
};
}  // namespace

void TQVX_MainForm::LinkFansPage(const std::function<TQVX_MLang_Form*(const char*, TQVX_MLang_Form*)>& dock) {
    FansTree = new TQVX_FansTreeForm(this);
    dock("tsFans", FansTree);
    FansTree->DinLayers = [this]() -> TQMV_DinLayers* {
        if (!lists_ || !ProjectContext().ProjectOpen) return nullptr;
        // Making the group anew would free the layers the map shows.
        if (!lists_->Manager().DinLayers) lists_->Manager().CreateDinLayers();
        return dynamic_cast<TQMV_DinLayers*>(lists_->Manager().DinLayers.get());
    };
    FansTree->Redraw = [this] { map_->Refresh(); };
    // True tells the fans tree that the object was dealt with: both mrOk and mrAbort count, other
    // results do not. Without a project database there is nothing to attach to and the answer is
    // false.
    FansTree->SnapObject = [this](TQMV_ID& object) {
        TXNV_Database* project = lists_ ? lists_->Manager().ProjectDatabase() : nullptr;
        if (!project) return false;
        // The tree form is told where to start by GisTree when there is one, and it works with the
        // map's display system, which may be null.
        TQVX_YQVTreeForm tree(*project, GisTree ? GisTree->Root() : nullptr, MapDisplayCoordSys(), this);
        tree.CreateForObject(&object, false);
        const int result = tree.exec();
        return result == mrOk || result == mrAbort;
    };
    SetNmeaReceiverMaker([this]() -> std::unique_ptr<TNmeaReceiverLink> {
        // Runs when a receiver is wanted, not now, so the receiver gets the database that is open
        // at that moment.
        return std::make_unique<MainNmeaReceiver>(Handle(), data_.ProjectDatabase.get());
    });
    FansTree->ShowFanImage = [this](TQMV_DrawLayers& layer) { ShowFanImagePage(layer); };
    FansTree->Close = [this] { pcProject->setCurrentWidget(pcProject->findChild<QWidget*>("tsMap")); };
    connect(pcProject, &QTabWidget::currentChanged, this, [this] {
        // Acts only when the fans page comes up with no layer shown, so a layer the user picked
        // earlier is kept. Otherwise the first layer of the fitting type in the group is shown,
        // and the search stops there.
        if (pcProject->currentWidget() != pcProject->findChild<QWidget*>("tsFans") || FansTree->Layer()) return;
        if (TQMV_DinLayers* group = FansTree->DinLayers())
            for (size_t i = 0; i < group->LayerCount(); ++i)
                if (auto* fans = dynamic_cast<TQMV_DrawLayers*>(group->Layer(i))) {
                    FansTree->ShowLayer(fans);
                    break;
                }
    });
}

void TQVX_MainForm::ShowFanImagePage(TQMV_DrawLayers& layer) {
    constexpr size_t kSlot = 14;
    // A page that is open already is reused with the new layer, so there is one fan page at most.
    if (auto* page = qobject_cast<TQVX_FanMediaForm*>(pageForms_[kSlot])) {
        page->SetLayer(&layer);
        pcForms->setCurrentWidget(page);
        return;
    }
    auto* page = new TQVX_FanMediaForm(pcForms);
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->SetLayer(&layer);
    // A fan made on the page belongs to the layer the tree shows, so the tree is filled again and
    // the map redrawn.
    page->FanCreated = [this](TQMV_DrawLayers& l) {
        FansTree->ShowLayer(&l);
        map_->Refresh();
    };
    AdoptPageForm(kSlot, page);
}

void TQVX_MainForm::ShowFanLayer(TQMV_DrawLayers* layer) {
    // The layer is set before the tab is switched. The tab handler in LinkFansPage then finds a
    // layer present and does not replace it with the first one.
    FansTree->ShowLayer(layer);
    pcProject->setCurrentWidget(pcProject->findChild<QWidget*>("tsFans"));
}

void TQVX_MainForm::ApplyButtonPanelSetting() {
    // The trees' button panels show only when the user asked for them.
    const bool use = data_.Params && data_.Params->UseButtonPanel;
    for (TQVX_NodeTreeForm* tree : std::initializer_list<TQVX_NodeTreeForm*>{SourceTree, VectorTree, SiteTree}) {
        tree->UseButtonPanel = use;
        // Setting the field changes nothing on the screen; the buttons follow only when they are
        // rebuilt.
        tree->RebuildButtons();
    }
}

void TQVX_MainForm::RefreshSourceTree() {
    SourceTree->RefreshTree();
    SiteTree->RefreshTree();
    VectorTree->RefreshTree();
}

void TQVX_MainForm::CompactCurrentProject() {
    if (!data_.Params || data_.Params->CurrentProjectPath.empty()) return;
    // Copied, because CloseProject(true) clears the parameter it comes from and the path is needed
    // three more times.
    const std::string path = data_.Params->CurrentProjectPath;
    std::error_code ec;
    const auto before = fs::file_size(path, ec);
    // The database has to be closed before its file is rewritten, and the project is opened again
    // afterwards as an existing one.
    CloseProject(true);
    CompactProject(path);
    const auto after = fs::file_size(path, ec);
    OpenProject(path, true);
    // If the new size cannot be read, it is reported as 0.
    ReportDone("Project " + fs::path(path).filename().string() + " compacted: " + FormatByteSize(static_cast<int64_t>(before)) +
               " to " + FormatByteSize(static_cast<int64_t>(ec ? 0 : after)));
}

// Flips the item's mark, then makes the page agree with it: checked opens the slot's page if it is
// not open yet, unchecked closes it. Most pages also need an open project; without one the mark
// changes but no page comes. Slots 3 and 8 to 11 share ShowNetworkTable.
void TQVX_MainForm::TogglePageForm(int slot) {
    if (slot < 0 || slot >= 16) return;
    BusyScope busy;
    if (!busy.Owned()) return;
    QAction* item = pageItems_[static_cast<size_t>(slot)];
    if (item) item->setChecked(!item->isChecked());
    if (slot == 1 && item && item->isChecked() && !pageForms_[1] && data_.ProjectDatabase) {
        auto* events = new TQVX_EventForm(data_.ProjectDatabase.get(), data_.ParamDatabase.get(), properties_.get());
        // Turns the form from a window of its own into a plain child widget, which a tab page has
        // to be.
        events->setWindowFlags(Qt::Widget);
        events->setAttribute(Qt::WA_DeleteOnClose);
        events->ShowKinematicAdjustmentProps = [this, events] {
            TQVX_AdjustKinematicPropsForm form(*properties_, events);
            form.exec();
        };
        // "Go": the events report in the system chosen on the Report tab.
        auto* systems = new TQVX_YQVCoordSysTabsForm(data_.ProjectDatabase.get(), true, events->ReportPage);
        systems->setWindowFlags(Qt::Widget);
        events->ReportPage->layout()->addWidget(systems);
        systems->show();
        events->ReportCommand = [this, systems](TQVX_EventsHeader& header, int32_t solutionID) {
            // Without a system of the project's the map window's serves.
            TQVX_YQVCoordSys* system = systems->HasItems() ? systems->GetSelectedCoordSys() : MapDisplayCoordSys();
            // Reached when the project has no system and the display system could not be built
            // either. The exception tells the user why there is no report.
            if (!system) throw ExceptionQVX("No coordinate system");
            RunReport([&](TQVX_ReportManager& reports) {
                // The lambda runs within this call, so capturing the locals by reference is
                // enough.
                reports.CoordSys = system;
                return reports.EventsReport(&header, solutionID);
            });
        };
        events->MapHooks = EventMapHooks(events);
        // Called after the hooks are set, so the commands can take them into account.
        events->EnableCommands();
        DockPageForm(events, kPageSlots[1].caption);
        pcForms->setCurrentWidget(events);
        pageForms_[1] = events;
    }
    // Slots without a page form of this build show nothing when checked; an
    // unchecked item closes its page.
    if (item && !item->isChecked())
        ClosePageForm(slot, true);
    else if (item && slot == 5 && !pageForms_[5] && ProjectContext().ProjectOpen)
        ShowReceiverList();
    else if (item && slot == 7 && !pageForms_[7])
        ShowMediaPage();
    else if (item && slot == 6 && !pageForms_[6])
        ShowRtkMonitor();
    else if (item && slot == 2 && !pageForms_[2] && ProjectContext().ProjectOpen)
        ShowRunTimePage();
    else if (item && slot == 0 && !pageForms_[0] && ProjectContext().ProjectOpen)
        ShowProfilePage(nullptr);
    else if (item && slot == 13 && !pageForms_[13] && ProjectContext().ProjectOpen)
        ShowNmeaPage();
    else if (item && slot == 12 && !pageForms_[12] && ProjectContext().ProjectOpen)
        ShowYQVTable();
    else if (item && slot == 15 && !pageForms_[15] && ProjectContext().ProjectOpen)
        ShowPointsTable();
    else if (item && (slot == 3 || (slot >= 8 && slot <= 11)) && !pageForms_[static_cast<size_t>(slot)] &&
             ProjectContext().ProjectOpen)
        ShowNetworkTable(slot);
    LayoutPanels();
}

void TQVX_MainForm::StoreProjectSystem(const TQVX_ProjPropsForm& dialog) {
    // "Set as project system": the project keeps it (saved with its properties).
    const int id = dialog.CoordSysPage ? dialog.CoordSysPage->ProjectSystemId() : 0;
    // A positive id means that a system was chosen in the dialog. With no page or no choice the id
    // is 0, and the stored one is kept as long as it still has a definition.
    if (id > 0) properties_->ReadoutCoordSysID = id;
    // A stored system taken out of the project's list is none (its id may come back for another row).
    else if (ProjectSystemDefinition(properties_->ReadoutCoordSysID).empty())
        properties_->ReadoutCoordSysID = 0;
}

void TQVX_MainForm::ShowProjectSystem(const TQVX_ProjPropsForm& dialog) {
    // The map's readout, and with it the reports, take the system set in the dialog.
    if (!dialog.CoordSysPage || dialog.CoordSysPage->ProjectSystemId() <= 0 || !map_) return;
    // The readout is switched to the project's system first and the menu rebuilt after it, so the
    // menu is made from the new state.
    map_->Map().ShowProjectSystem();
    map_->Map().BuildCoordSysMenu();
}

// Gives the events window what it needs to draw its points without knowing the map form. Layers
// are addressed by name, so two event sets with one name would share a layer.
TEventMapHooks TQVX_MainForm::EventMapHooks(TQVX_EventForm* events) {
    TEventMapHooks hooks;
    // Null if the map has no layer of that name or if it is not an events layer, so a foreign
    // layer of the same name is not marked by Select.
    auto layerOf = [this](const std::string& name) -> TQVX_EventsMapLayer* {
        if (!map_) return nullptr;
        const int i = map_->Map().IndexOfLayer(name);
        return i < 0 ? nullptr : dynamic_cast<TQVX_EventsMapLayer*>(map_->Map().LayerAt(static_cast<size_t>(i)));
    };
    // The map layer can outlive the events page. The guarded pointer lets a later selection on the
    // map find that the page has gone.
    QPointer<TQVX_EventForm> owner(events);
    hooks.Show = [this, owner](const std::string& name, const std::vector<REventMapPoint>& points) {
        if (!map_) return;
        TQVX_MapFreeForm& map = map_->Map();
        // Showing a set again replaces the earlier layer, so points that were taken out of the set
        // do not remain on the map.
        if (map.HasLayer(name)) map.RemoveLayer(name, false);
        auto layer = std::make_unique<TQVX_EventsMapLayer>(name, points);
        layer->SelectionChanged = [owner](const std::string& layerName, const std::vector<int32_t>& ids) {
            if (owner) owner->MapSelectionChanged(layerName, ids);
        };
        map.AddLayer(std::move(layer), 0, true);
        if (map.RefreshTree) map.RefreshTree();
        map.Redraw();
    };
    hooks.Remove = [this](const std::string& name) {
        if (!map_ || !map_->Map().HasLayer(name)) return;
        map_->Map().RemoveLayer(name, true);
        map_->Map().Redraw();
    };
    hooks.Has = [layerOf](const std::string& name) { return layerOf(name) != nullptr; };
    hooks.Select = [this, layerOf](const std::string& name, const std::vector<int32_t>& ids, bool zoom) {
        TQVX_EventsMapLayer* layer = layerOf(name);
        if (!layer) return;
        layer->Mark(ids);
        TExtent3D e = layer->MarkedExtent();
        if (zoom && e.Valid) {
            // One event or a few at one place: a view of about 200 m around them.
            constexpr double kMinSpan = 0.002;  // degrees
            // Half the least span is added on each side, so the extent of a single event, which
            // has no width, does not produce an endless zoom. One event at longitude 30 gets
            // 29.999 to 30.001. A wider extent is left as it is.
            if (e.MaxX - e.MinX < kMinSpan) e.MinX -= kMinSpan / 2, e.MaxX += kMinSpan / 2;
            if (e.MaxY - e.MinY < kMinSpan) e.MinY -= kMinSpan / 2, e.MaxY += kMinSpan / 2;
            // The fields go in as least and greatest X, then least and greatest Y.
            map_->Map().ZoomWithMargin({true, true, e.MinX, e.MaxX, e.MinY, e.MaxY});
        }
        map_->Map().Redraw();
    };
    return hooks;
}

// Common way in for page forms: stores the page in its slot, docks it, brings it to the front and
// sets its item's mark. The slot is taken as free, so callers look first whether a page is open in
// it.
void TQVX_MainForm::AdoptPageForm(int slot, QWidget* page) {
    pageForms_[slot] = page;
    DockPageForm(page, kPageSlots[slot].caption);
    pcForms->setCurrentWidget(page);
    if (QAction* item = pageItems_[slot]) item->setChecked(true);
    // Runs when the page is destroyed, however it was closed, so a page that closes itself also
    // empties its slot and releases its mark. Without it the slot would keep a pointer to a
    // deleted widget.
    connect(page, &QObject::destroyed, this, [this, slot] {
        pageForms_[slot] = nullptr;
        if (QAction* item = pageItems_[slot]) item->setChecked(false);
        if (pcForms->count() == 0) pcForms->hide();
        LayoutPanels();
    });
    LayoutPanels();
}

void TQVX_MainForm::DockPageForm(QWidget* form, const char* caption) {
    // A docked page takes the room below the map that the splitter gives it:
    // its own minimum size (from when it was a window) must not grow the
    // main window.
    form->setMinimumSize(0, 0);
    // With the Ignored policy the page's preferred size has no say either, so the splitter alone
    // decides.
    form->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    pcForms->addTab(form, caption);
}

void TQVX_MainForm::ClosePageForm(int slot, bool closeForm) {
    // A reference to the slot itself, so the assignment below empties the slot and not a local
    // copy.
    QWidget*& form = pageForms_[static_cast<size_t>(slot)];
    if (!form) return;
    // Removing a tab does not delete its widget, so the page is taken out of the panel first and
    // can still be closed properly afterwards. The menu mark is not changed here.
    pcForms->removeTab(pcForms->indexOf(form));
    if (pcForms->count() == 0) pcForms->hide();
    // With closeForm false the page is only undocked and forgotten, and closing it is left to the
    // caller.
    if (closeForm) form->close();
    form = nullptr;
    LayoutPanels();
}

// Works out what is visible from the two View marks and the slots, so it can be called at any time
// after a change. With Map unchecked and the edge table open, the right side stays and shows the
// table alone; with neither, the right side disappears.
void TQVX_MainForm::LayoutPanels() {
    const bool project = Action("miViewProject")->isChecked(), map = Action("miViewMap")->isChecked();
    bool anyForm = false;
    for (QWidget* f : pageForms_) anyForm = anyForm || f;
    LeftPanel->setVisible(project);
    map_->setVisible(map);
    RightPanel->setVisible(anyForm || map);
    pcForms->setVisible(anyForm);
}

void TQVX_MainForm::ShowFiducialPoints() {
    if (!data_.ParamDatabase) return;
    TXNV_Database& param = *data_.ParamDatabase;
    // The whole session is one transaction on the library: Cancel leaves it as it was.
    ScopedTransaction transaction(param);
    try {
        TQVX_FiducialForm form(&param, data_.ProjectDatabase.get(), this);
        // Leaving here without a commit gives up the changes made in the dialog, as the
        // transaction object ends with the method.
        if (form.exec() != QDialog::Accepted) return;
        transaction.Commit();
    } catch (const std::exception& e) {
        MessageBoxFmt("%s", {std::string(e.what())}, MsgDlgType::Error, {MsgDlgBtn::OK});
        return;
    }
    // Done after the commit, so an open project reads the library as it now stands.
    ReloadReferencePoints();
}

void TQVX_MainForm::ReloadReferencePoints() {
    if (!ProjectContext().ProjectOpen) return;
    // Sites tied to the project's reference points take their values again.
    TQVX_ProcessManager& manager = lists_->Manager();
    // The points are loaded first and then passed on one by one to the sites that use them. The
    // cast in the loop relies on this list holding only TQVX_Fiducial objects.
    manager.LoadReferencePoints(true, nullptr, {});
    for (int i = 0; i < manager.ReferencePoints().Count(); ++i)
        manager.UpdateReferencePointUsers(static_cast<TQVX_Fiducial*>(manager.ReferencePoints().Items(i)));
    RefreshMap(true);
    // The site tree shows values of the sites that have just been updated, so it is rebuilt after
    // them.
    SiteTree->RefreshTree();
}

void TQVX_MainForm::ShowOptions() {
    if (!data_.Params) return;
    TQVX_OptionsForm options(this, *data_.Params, data_.ParamDatabase.get());
    if (options.exec() != QDialog::Accepted) return;
    WaitCursor cursor;
    // The options form may have changed the value in the parameters; the button and, through its
    // toggled signal, the picture follow it.
    Action("tbSnap")->setChecked(data_.Params->Snap);
    ApplyButtonPanelSetting();
    if (options.LanguageChanged) {
        // Goes through the top-level windows and reloads the texts of those that are program
        // forms. The try stands inside the loop, so one form that fails does not keep the others
        // in the old language.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = dynamic_cast<TQVX_MLang_Form*>(w)) {
                try {
                    f->ReloadTexts();
                } catch (const std::exception&) {
                }
            }
        RefreshSourceTree();
        SetCaption();
        if (ProjectContext().ProjectOpen) RefreshMap(true);
        // Windows that build their contents from project data write them anew in the new language.
        // The branch for the longitude range is not needed in this case, because the map was
        // refreshed above.
        PostToAllForms(kMsgProjectChanged, 1, 0);
    } else if (options.LongitudeRangeChanged && ProjectContext().ProjectOpen) {
        RefreshMap(true);
    }
    map_->Refresh();
}

void TQVX_MainForm::ShowNmeaPage() {
    auto* page = new TQVX_NMEATableForm(data_.ProjectDatabase.get(), pcForms);
    page->setWindowFlags(Qt::Widget);
    page->setAttribute(Qt::WA_DeleteOnClose);
    // Read each time the page asks, so a unit changed in the options is used at the next refresh
    // without reopening the page.
    page->LengthUnit = [this] { return data_.Params ? data_.Params->UnitLength : 7; };
    pageForms_[13] = page;
    DockPageForm(page, kPageSlots[13].caption);
    pcForms->setCurrentWidget(page);
    page->Refresh({}, false);
}

void TQVX_MainForm::ShowReceiverMonitor() {
    TReceiverMonitorTcp& monitor = OpenReceiverMonitor(this);
    // Files fetched from a receiver go the same way as a normal import. With no open project there
    // is nowhere to put them and they are left alone.
    monitor.ImportFiles = [this](const std::vector<std::string>& files) {
        if (!ProjectContext().ProjectOpen) return;
        // Taken before the import, so that the report can compare the totals and say what was
        // added.
        const RecordsetTotals before = Totals();
        {
            WaitCursor cursor;
            lists_->ImportFiles(files);
        }
        RefreshSourceTree();
        RefreshMap(true);
        PostToAllForms(kMsgProjectChanged, 1, 0);
        // Gives "1 file" or "3 files" for the report line.
        ReportImport("Import", before, std::to_string(files.size()) + (files.size() == 1 ? " file" : " files"));
    };
    monitor.OpenSourceTableEditor = [] { OpenSourceTableEditor(ReceiverShell().SourceTable()).exec(); };
    monitor.show();
    monitor.raise();
}

// Draws the state of the project file as the icon of the compact button, so it replaces any
// picture set there before. It runs when kMsgProjectChanged arrives, which opening, importing and
// compacting post.
void TQVX_MainForm::UpdateSizeIndicator() {
    size_ = DatabaseSizeIndicator(data_.GetProjectFileSize());
    QAction* compact = Action("tbCompactDB");
    compact->setToolTip(QString::fromStdString(size_.hint));
    // A level bar of the share of the limit.
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(Qt::darkGray);
    p.drawRect(3, 0, 9, 15);
    const QColor colour = size_.level == TSizeIndicator::Green    ? QColor(Qt::green)
                          : size_.level == TSizeIndicator::Yellow ? QColor(Qt::yellow)
                                                                  : QColor(Qt::red);
    // The bar is at most 14 pixels high, the room inside the frame. A fraction of 0.5 gives 7
    // pixels from row 8 down to row 14; a file over the limit is held at 14.
    const int h = static_cast<int>(std::lround(std::min(1.0, size_.fraction) * 14));
    p.fillRect(4, 15 - h, 8, h, colour);
    p.end();
    compact->setIcon(QIcon(QPixmap::fromImage(image)));
}

void TQVX_MainForm::OpenRecordsetMessage(int32_t id) {
    // A record set that cannot be loaded changes nothing, so the trees and the map are left as
    // they are.
    if (!lists_->LoadRecordset(id)) return;
    RefreshSourceTree();
    map_->ZoomToAll();
}

void TQVX_MainForm::WndProc(const platform::WindowMessage& m) {
    switch (m.id) {
        case kMsgLinkProgress:
            // Copy progress of the field-software link in percent; raises when Cancel was pressed.
            lists_->Manager().StepProgress(static_cast<double>(m.lParam) / 100.0);
            break;
        // Loads the record set whether or not it is held already, while the next case asks first,
        // so a repeated "stored" message does not load it twice.
        case kMsgRecordsetSaved:
            OpenRecordsetMessage(static_cast<int32_t>(m.wParam));
            break;
        case kMsgRecordsetStored:
            if (!lists_->RecordsetByID(static_cast<int32_t>(m.wParam))) OpenRecordsetMessage(static_cast<int32_t>(m.wParam));
            break;
        case kMsgSiteSaved:
            lists_->Manager().AddSite(static_cast<int32_t>(m.wParam));
            break;
        case kMsgRecordsetUpdated: {
            // The message parameter is unsigned, so it is turned back into a signed number before
            // its sign is tested. A value of -57 means record set 57, and 3 means connection 3,
            // whose record set the dispatcher knows.
            const auto w = static_cast<intptr_t>(m.wParam);
            // A receiver connection's number: the receiver dispatcher maps it
            // to the record set its stream writes (0: none); negative values are ids.
            int32_t id = w < 0 ? static_cast<int32_t>(-w) : 0;
            // The dispatcher is asked only if the receiver shell exists; otherwise the id stays 0
            // and the message is dropped below.
            if (w >= 0 && ReceiverShellExists()) {
                try {
                    id = ReceiverDispatcher().GetRTCMRecordset(static_cast<int>(w));
                } catch (const std::exception&) {
                    id = 0;  // the connection has gone meanwhile
                }
            }
            if (id == 0) break;
            if (!lists_->UpdateRecordset(id)) break;
            // The record set is updated at every message, but the trees and the map are redrawn
            // only when lParam is a multiple of 10000, such as 0 or 20000. A fast stream would
            // otherwise keep the window busy redrawing.
            if (m.lParam % 10000 == 0) {
                RefreshSourceTree();
                map_->Refresh();
            }
            break;
        }
        case kMsgCloseProject:
            // A posted request with a nonzero wParam closes the database as well; zero clears only
            // the windows and lists.
            CloseProject(m.wParam != 0);
            break;
        case kMsgFieldDataChanged:
            RefreshSourceTree();
            map_->ZoomToAll();
            break;
        case kMsgReloadObjectLayers:
            if (ProjectContext().ProjectOpen) {
                // Reads the whole project again, and RefreshMap then gives the new objects to the
                // map, which must not keep drawing the replaced ones.
                lists_->LoadProject();
                RefreshMap(false);
            }
            map_->Refresh();
            break;
        case kMsgProjectChanged:
            UpdateSizeIndicator();
            break;
        case kMsgNmeaPositionStored:
            if (ProjectContext().ProjectOpen && lists_)
                if (auto* group = dynamic_cast<TQMV_DinLayers*>(lists_->Manager().DinLayers.get()))
                    group->NmeaPositionsStored(static_cast<int32_t>(m.wParam));
            map_->Refresh();
            break;
        case kMsgOpenPendingProject: {
            // Copied and then cleared in the parameters, so a second message for the same request
            // finds it empty and opens nothing.
            const std::string pending = data_.Params ? data_.Params->PendingProjectPath : std::string();
            if (pending.empty()) break;
            data_.Params->PendingProjectPath.clear();
            std::string error;
            // Takes the path of a processed copy and empties the member in one step, so it serves
            // for this opening only. An empty result means an ordinary pending project.
            const std::string processed = std::exchange(replacement_, std::string());
            // The file that will really be used is checked first, the processed copy if there is
            // one. A failed check ends here with the open project untouched.
            if (!CheckOutsideProject(processed.empty() ? pending : processed, TQVX_VersionControl().StepCount, &error)) {
                ShowError(error);
                break;
            }
            // Read before CloseProject(true), which clears the status line, so that it can be put
            // back after the opening.
            const QString said = StatusMessage->Message();
            if (!processed.empty()) {
                // The processed copy of the open project takes its file's place.
                CloseProject(true);
                if (!ReplaceByProcessedProject(pending, processed, error)) {
                    ShowError(error);
                    // The exchange of the files failed, so the user gets the project opened again
                    // from its own path instead of an empty window.
                    OpenProject(pending, false, true);
                    break;
                }
            }
            // Passed as not existing but with its row kept, so its properties are read from the
            // file and no new GUID is given.
            OpenProject(pending, false, true);
            // what the processing said stays on the line
            if (!processed.empty() && StatusMessage->Message().isEmpty()) StatusMessage->SetMessage(said);
            break;
        }
        default:
            break;
    }
}

void TQVX_MainForm::OpenRecentProject(const std::string& path) {
    std::error_code ec;
    // The file has to be readable and writable, so a project that can only be read is treated like
    // a missing one and leaves the list.
    if (!fs::is_regular_file(path, ec) || access(path.c_str(), R_OK | W_OK) != 0) {
        // An entry whose file is gone or cannot be opened leaves the list.
        if (data_.Params) {
            auto& list = data_.Params->RecentProjects;
            // Removes each entry equal to this path, and the list is saved at once so that the
            // entry does not return at the next start.
            list.erase(std::remove(list.begin(), list.end(), path), list.end());
            data_.Params->Save();
        }
        UpdateRecentProjectsMenu();
        MessageBoxFmt("Project \"%s\" cannot be opened; it is removed from the recent projects list", {path}, MsgDlgType::Warning,
                      {MsgDlgBtn::OK});
        return;
    }
    OpenProject(path, true);
}

void TQVX_MainForm::keyPressEvent(QKeyEvent* e) {
    // Escape cancels a dialog and ends a measurement on the map; the main
    // window stays (Project > Exit ends the program).
    if (e->key() == Qt::Key_Escape) {
        // Tested because a key can arrive when the map does not exist.
        if (map_) map_->Map().EndMeasurement();
        // Accepted and not passed on, because a dialog's own handling of Escape would close the
        // window.
        e->accept();
        return;
    }
    TQVX_MLang_Form::keyPressEvent(e);
}

void TQVX_MainForm::closeEvent(QCloseEvent* e) {
    // A docked page is a child widget and gets no close event of its own when the window closes.
    // Closing it here lets it run its own closing steps before the window goes on with the base
    // class.
    for (int s = 0; s < 16; ++s) ClosePageForm(s, true);
    TQVX_MLang_Form::closeEvent(e);
}

}  // namespace qvx
