// The project list: the one window through which data moves between the
// program and the connected field devices. Every row is a list entry, a
// device or one of its jobs, created and freed by the link roads; the window
// shows the rows, runs the checked jobs one after another with the progress
// inside the running row, and answers the messages the link threads post.
#pragma once

#include "MLangForm.h"

#include <platform/WindowMessages.h>

#include <QDateTime>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QAction;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace qvx {

class TCheckEditListBox;
class TQVX_YQVZavaForm;

// The messages the link threads post to the project list.
inline constexpr uint32_t kMsgCableZava = 33768;
inline constexpr uint32_t kMsgJobStepDone = 33769;
inline constexpr uint32_t kMsgDeviceActionDone = 33770;
inline constexpr uint32_t kMsgZavaProgress = 33771;
inline constexpr uint32_t kMsgWebZava = 33772;
inline constexpr uint32_t kMsgEntryNotice = 33773;

// Results of a device operation besides the link's own codes.
inline constexpr int kZavaCanceled = 99999;
inline constexpr int kZavaNotSupported = 99998;
// A request no worker took (the device's connection ended): the step fails
// with a text instead of waiting for a completion that never comes.
inline constexpr int kZavaNoConnection = 99997;

struct TYQVFileRecord {
    std::string Name;
    std::string Path;
    int64_t Size = 0;
};

// A row of the project list: a device or a job. Entries belong to their
// link road and live on the main thread; threads reach them by ID only.
class TYQVZavaBase {
public:
    using TAction = std::function<void(TQVX_YQVZavaForm&)>;

    // State codes, also the pictures of the rows.
    static constexpr int kDeviceReady = 81, kHandheldWaiting = 82, kDeviceUnknown = 123, kFieldReady = 132, kFieldWaiting = 133,
                         kJob = 83, kNewJob = 84;

    TYQVZavaBase();
    // Deletes the entry's row when the window holds one.
    virtual ~TYQVZavaBase();
    TYQVZavaBase(const TYQVZavaBase&) = delete;
    TYQVZavaBase& operator=(const TYQVZavaBase&) = delete;

    int32_t ID = 0;
    std::string Caption;
    int32_t State = 0;
    std::vector<TYQVFileRecord> Files;

    TAction OnImport, OnExport, OnExportControlPoints;
    TAction OnNewMap, OnImportCoordSysDB, OnExportCoordSysDB, OnExportMap, OnExportClassifier, OnExportCoordSystem;
    std::function<void(TQVX_YQVZavaForm&, const std::vector<std::string>&)> OnRequestGeoids;

    virtual void Notify(int /*code*/) {}
    virtual TYQVZavaBase* GetDevice() { return nullptr; }
    virtual void Completed(int operation, int result) = 0;

    // The row shows the caption followed by text (row -1: the entry's own row).
    void SetStatus(const std::string& text, int row = -1);
    bool IsJob() const { return IsJobState(State); }
    static bool IsJobState(int state) { return state == kJob || state == kNewJob; }
    static bool IsDeviceState(int state);

    // The living entry of an ID, or none.
    static TYQVZavaBase* FindByID(int32_t id);
    // IDs start at 1 again.
    static void ResetIDs();
};

// What the list needs of the rest of the program; the main window fills it.
struct TYQVZavaProgram {
    // A job folder returned by a device into the project; false when it held nothing.
    std::function<bool(const std::string& folder, const std::string& name)> ImportFieldProject;
    // The processing manager's cache of field-project coordinate systems.
    std::function<void()> ClearCoordSystems;
    std::function<void()> ReloadCoordSystemsIfEmpty;
    // The folder the project's files are kept in, where the links put jobs.
    std::function<std::string()> ProjectFilesFolder;
    // The hosts of the stored receiver connections with a mount point, and
    // their editor ("Manager static connection"; true after OK).
    std::function<std::vector<std::string>()> StoredReceiverHosts;
    std::function<bool()> EditStoredConnections;
    // The main window, told when an Import run has ended.
    platform::HWND MainWindow = 0;
};
TYQVZavaProgram& YQVZavaProgram();

class TQVX_YQVZavaForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    // Creates the one window when there is none, else brings it forward.
    static TQVX_YQVZavaForm* ShowYQVZavaForm(QWidget* owner = nullptr);
    static TQVX_YQVZavaForm* Instance();

    explicit TQVX_YQVZavaForm(QWidget* owner = nullptr);
    ~TQVX_YQVZavaForm() override;

    void StartEntry(int row);
    void SetProgressText(const std::string& text);
    void SetProgress(int percent);
    void SetBusy(bool busy);
    void RunCheckedEntries(int operation);
    bool InvokeDeviceAction(int action);
    void ExportClassifierAction();
    void ExportCoordSystemAction();
    void RequestGeoids(const std::vector<std::string>& names);
    TYQVZavaBase* FindEntryByID(int32_t id) const;
    QListWidget* CheckList() const;

    // Rows and their entries (main thread).
    int RowCount() const;
    TYQVZavaBase* EntryAt(int row) const;
    int RowOf(const TYQVZavaBase* entry) const;
    void InsertRow(int row, const std::string& text, TYQVZavaBase* entry);
    void RemoveRow(int row);
    std::string RowText(int row) const;
    void SetRowText(int row, const std::string& text);
    bool IsChecked(int row) const;
    void SetChecked(int row, bool checked);
    bool IsDeviceRow(int row) const;
    void Redraw();

    // The commands of the buttons and of the Others menu.
    void ImportClick();
    void ExportClick();
    void NewMapClick();
    void ImportCoordSysDBClick();
    void ExportCoordSysDBClick();
    void ExportMapClick();
    void ControlPointsStandard();
    void ControlPointsTxt();
    void ControlPointsPondera();
    // Drops the status columns; false (after "No Selected Project") when no row is checked.
    bool PrepareRun();
    // Whole runs started by other windows (the control-point text import).
    void StartRun(int operation);

    void WndProc(const platform::WindowMessage& message) override;

    std::string WorkFolder;
    std::string ExchangeFile;
    bool ClearFileAfterRun = true;
    bool HasLocalPoints = false;
    bool HasWgs84Points = false;
    int CurrentIndex = -1;
    int RunCount = 0;
    QDateTime RunStartTime;
    bool Closing = false;

    std::function<void(TQVX_YQVZavaForm&)> OnCableZavaClose, OnWebZavaClose;
    std::function<void(platform::WPARAM, platform::LPARAM)> OnCableZavaMessage, OnWebZavaMessage;

    // Open dialogs: title, filter "Text|*.x", default extension; empty when cancelled.
    std::function<std::string(const std::string& title, const std::string& filter, const std::string& ext)> SelectOpenFileName;

    QWidget* ButtonPanel;
    QPushButton *bCancel, *bExoprt, *bImport, *bNewMap, *bOthers;
    QWidget *VectorPanel, *StatusPanel, *ProgressPanel;
    QLabel* lbStatus;
    QProgressBar* Gauge;
    QLabel* ProgressLabel;
    QMenu* pmOthers;
    QAction *miManStatCon, *miDownloadCSDB, *miUploadCSDB, *miExportmap, *miStandard, *miTxt, *miPondera;
    QMenu* miLocalizationYqvTxt;
    TCheckEditListBox* EntryList;

    // The click of bExoprt; a preset export replaces it.
    std::function<void()> ExportHandler;

    // The status column and progress text cut to a width with "...".
    static QString Shortened(const QString& text, int width, const QFontMetrics& metrics);
    // Places the buttons around the middle of the panel by which are shown.
    void ButtonPanelResize();

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The entry list with its status, the buttons under it, the "Others" menu, the progress
    // panel over the list, the commands.
    void BuildEntryList();
    void BuildButtonPanel(QVBoxLayout* v);
    void BuildOthersMenu();
    void BuildProgressPanel(QListWidget* list);
    void ConnectCommands();
    void EndRun(int operation);
    // A device action under the hourglass, the window busy until its completion.
    void RunDeviceCommand(int action, bool needsExchangeFile, bool coordSystemDatabase);
    void ToIdle();
    void ItemChanged(QListWidgetItem* item);
    void RowDoubleClicked();
    void PlaceProgressPanel();
    void RunControlPoints(const std::string& file);
    int StatusWidth() const;
    friend class TYQVZavaRowDelegate;

    bool propagating_ = false;
    bool ending_ = false;
};

// Starts both link roads over the window (the field-device link button).
using TYQVZavaStarter = std::function<void(TQVX_YQVZavaForm&)>;
void SetYQVZavaStarter(TYQVZavaStarter starter);
void StartYQVZava(TQVX_YQVZavaForm& form);

// The preset exports of other windows: the window opened for one export
// with the file the caller writes; the device links are started once the
// caller has filled ExchangeFile. Kinds: layers of field objects (.yqv),
// a classifier package (buf.zip) and a coordinate-system definition (qcs).
enum class EYQVPreset { Layers, Classifier, CoordSystem };
TQVX_YQVZavaForm* OpenPresetExport(EYQVPreset preset, QWidget* owner = nullptr);

}  // namespace qvx
