// The events window and its dialogs: camera-event files are imported,
// browsed and edited, positioned on the navigation positions or a
// processed solution, and stepped through with their raster images; the
// airplane frames edit the aircraft and camera of an event file.
#pragma once

#include "CustomVantorDBGrid.h"
#include "MLangForm.h"
#include "project/EventsCommands.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace qvx {

class TQVX_Airplane;
class TQVX_EventsHeader;
class TQVX_ProjectProperties;
class TQVX_Solution;

// The editing frame of an airplane and its camera (name, comment, lever
// arm, camera values in ms and mm, gyro mount).
class TQVX_EventEditForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TQVX_EventEditForm(TXNV_Database* paramDatabase, QWidget* parent = nullptr);
    ~TQVX_EventEditForm() override;

    void ShowAirplane(int32_t airplaneID, bool gyroMount);
    // Nothing to do unchanged; false (UI text 475 shown) for a blank name.
    bool Save();
    int32_t AirplaneID() const;
    bool GyroMount() const;
    bool Changed = false;

    QLineEdit* edName;
    QPlainTextEdit* meComment;
    QDoubleSpinBox *edXOffset, *edYOffset, *edZOffset, *edDelay, *edFocal, *edFilm;
    QCheckBox* cbGyroMount;
    QPushButton* btnTuning;

private:
    std::unique_ptr<TQVX_Airplane> airplane_;
    bool showing_ = false;
};

// "Aircraft": the editing frame in a dialog; OK saves and keeps the dialog
// open when saving is refused.
class TQVX_AirplaneForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TQVX_AirplaneForm(TXNV_Database* paramDatabase, int32_t airplaneID, bool gyroMount, const QString& caption,
                      QWidget* parent = nullptr);
    void OKBtnClick();
    int32_t AirplaneID() const { return Edit->AirplaneID(); }
    bool GyroMount() const { return Edit->GyroMount(); }

    TQVX_EventEditForm* Edit;
    QPushButton *OKBtn, *CancelBtn;
};

// The Properties-tab frame (mode 0): the airplane of the current header.
class TQVX_EventPropsForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TQVX_EventPropsForm(TXNV_Database* paramDatabase, int mode, QWidget* parent = nullptr);

    void ShowHeader(TQVX_EventsHeader* header);
    void FillAirplanes();
    // Leaving the file: a changed airplane is written to its header row.
    void LeaveHeader();
    void cbAirplaneChange();
    void btnNewClick();
    void btnEditClick();
    void btnDeleteClick();
    bool Changed = false;

    // The airplane dialog, replaceable by tests: (id, gyro, caption) -> accepted.
    std::function<bool(TQVX_AirplaneForm&)> RunAirplaneDialog;

    QComboBox* cbAirplane;
    QLineEdit* edAirplaneName;
    QPushButton *btnNew, *btnEdit, *btnDelete;
    QLineEdit *edXOffset, *edYOffset, *edZOffset, *edDelay, *edFocal, *edFilm;
    QCheckBox* cbGyroMount;

private:
    void ShowAirplane(int32_t id);
    void SelectAirplane(int32_t id);
    TXNV_Database* param_;
    TQVX_EventsHeader* header_ = nullptr;
    int mode_;
};

// "Update events".
class TQVX_EventValuesForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_EventValuesForm(QWidget* parent = nullptr);
    EventAttitudeUpdate Values() const;

    QCheckBox *cbDrift, *cbPitch, *cbRoll;
    QDoubleSpinBox *seDrift, *sePitch, *seRoll;
    QRadioButton *rbValue, *rbIncrement;
    QPushButton *OKBtn, *CancelBtn;
};

// Steps through the processed events of a file, pairing each with the
// next image of a numbered series.
class TQVX_RegThreadForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TQVX_RegThreadForm(TXNV_Database* projectDatabase, TQVX_EventsHeader* header, int32_t eventID, int32_t solutionID,
                       QWidget* parent = nullptr);
    ~TQVX_RegThreadForm() override;

    void btnNextClick();
    void btnNoClick();
    void btnBreakClick() { close(); }
    int32_t CurrentEventID() const;

    // The open dialog for the first image; tests answer it.
    std::function<std::string()> SelectRasterFile;
    // Told when the window goes (the events window refreshes its lists).
    std::function<void()> OnDestroyed;

    int32_t EventID;
    TQVX_EventsHeader* EventsHeader;
    std::string CurrentFile, FirstFile;
    bool Forward = true;
    std::vector<std::string> ZavaTexts;
    QPushButton *tbNext, *tbNo, *tbBreak;
    QLabel* Image1;

private:
    void LinkRaster();
    void EnableButtons(bool on);
    struct Row {
        int32_t EventID;
    };
    std::vector<Row> events_;
    size_t position_ = 0;
    size_t start_ = 0;
};

// One processed event as the map's event layer shows it (WGS 84 degrees).
struct REventMapPoint {
    int32_t EventID = 0;
    std::string Name;
    double Latitude = 0, Longitude = 0;
};

// The map's event layers, by layer name; the main window sets them. Without
// them "Show on map", "Remove from map" and "Zoom to selection" stay disabled.
struct TEventMapHooks {
    // Shows the points as the named layer (replacing a layer of that name).
    std::function<void(const std::string& layer, const std::vector<REventMapPoint>& points)> Show;
    // Frees the layer, refreshes the layer tree and redraws.
    std::function<void(const std::string& layer)> Remove;
    std::function<bool(const std::string& layer)> Has;
    // Marks the events of the ids on the layer (the others unmarked);
    // zoom: the map zooms to them.
    std::function<void(const std::string& layer, const std::vector<int32_t>& ids, bool zoom)> Select;
    bool Ready() const { return Show && Remove && Has && Select; }
};

class TQVX_EventForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TQVX_EventForm(TXNV_Database* projectDatabase, TXNV_Database* paramDatabase, TQVX_ProjectProperties* properties,
                   QWidget* parent = nullptr);
    ~TQVX_EventForm() override;

    // Tree levels: 2 a file; 3 "Navigation coordinates" or a vector; 4 a solution.
    void BuildTree();
    bool SelectFile(int32_t fileID);
    bool SelectNavigation(int32_t fileID);
    bool SelectSolution(int32_t fileID, int32_t solutionID);
    // The file's kinematic adjustment node (the first when it has several).
    bool SelectAdjustment(int32_t fileID);
    int Level() const;
    int32_t CurrentFileID() const;
    int32_t SolutionID() const { return solutionID_; }
    TQVX_EventsHeader* Header() const { return header_.get(); }

    void ImportClick();
    void ExportClick();
    void DeleteClick();
    void ProcessClick();
    void UpdateClick();
    void DeleteSelectionClick();
    void RegisterRasterClick();
    void RefreshView();
    void EnableCommands();
    // The map's event layer of the current processed view: "Events " + the
    // file name + " " + the node's caption; empty outside a processed view.
    std::string MapLayerName() const;
    // The processed events of the view that have a position.
    std::vector<REventMapPoint> MapPoints() const;
    void ShowOnMapClick();
    void RemoveFromMapClick();
    void ZoomToSelectionClick();
    // The map's selection on the current event layer: the grid selects those
    // rows and moves to the first.
    void MapSelectionChanged(const std::string& layer, const std::vector<int32_t>& ids);
    TEventMapHooks MapHooks;

    // File choosers (tests answer them): title/filter -> name, or empty.
    std::function<std::string(const std::string& filter)> SelectOpenFileName;
    std::function<std::string(const std::string& filter)> SelectSaveFileName;
    std::function<bool(TQVX_EventValuesForm&)> RunValuesDialog;
    std::function<void(TQVX_RegThreadForm&)> ShowRasterWindow;
    // The kinematic adjustment's settings dialog (the main window sets it).
    std::function<void()> ShowKinematicAdjustmentProps;
    // "Go" of the Report tab: the events report of the selected file on the
    // selected solution; the main window sets it (and fills ReportPage with
    // its coordinate-system choice). Without it "Go" stays disabled.
    std::function<void(TQVX_EventsHeader& header, int32_t solutionID)> ReportCommand;
    QWidget* ReportPage = nullptr;
    void GoClick();
    // Adjusted epochs of the rovers of a file, which a kinematic adjustment node needs to serve as a trajectory.
    int AdjustedEpochCount(int32_t fileID) const;

    QTreeWidget* tvFiles;
    TRecordsetGridModel* EventsQuery;
    TTntDBGrid* EventsDBGrid;
    QTabWidget* pcPages;
    QLineEdit *edFileName, *edRasterPath;
    QPushButton* btnRasterPath;
    TQVX_EventPropsForm* Props;
    QPushButton* btnGo;
    QMenu *pmImport, *pmEvents;
    QAction *miImport, *miExport, *miRestore, *miDelete, *miProcess, *miAdjustmentProps, *miShowOnMap, *miRemoveFromMap,
        *miUpdate, *miZoomToSelection, *miDeleteSelection, *miRegisterRaster, *miTableProps;

protected:
    void closeEvent(QCloseEvent* e) override;
    void WndProc(const platform::WindowMessage& Message) override;

private:
    // The file tree's pages, the two menus, the events grid's cells, the file choosers.
    void BuildFilePages();
    void BuildMenus();
    void EventCellText(const TGridField& field, int record, TFieldAlignment& alignment, std::string& text);
    void InstallChoosers();
    bool followingMap_ = false;
    void NodeChanged();
    void OpenEventsView(int32_t fileID);
    void OpenProcessedView(int32_t fileID, int32_t solutionID);
    void CaptionColumns();
    std::vector<int32_t> SelectedIDs() const;
    QTreeWidgetItem* FileNode(int32_t fileID) const;
    TQVX_Solution* CurrentSolution() const;
    void Reselect(int32_t fileID, int level, int32_t solutionID);
    // After an import or a deletion: the manager's headers, the tree and the view again.
    void CameraDataChanged(int32_t fileID);

    TXNV_Database* project_;
    TXNV_Database* param_;
    TQVX_ProjectProperties* properties_;
    std::unique_ptr<TQVX_EventsHeader> header_;
    int32_t solutionID_ = 0;
    bool processedView_ = false;
};

}  // namespace qvx
