// "Localization": the window in which a surveyor pairs measured control
// points with their local coordinates, fits the plane and vertical
// parameters (or shifts), looks at residuals, RMS and the distance chart,
// and stores the result as a LOCAL system. Holding Ctrl while it is created
// gives the older layout (a base-system list and a status bar of totals).
#pragma once

#include "MLangForm.h"
#include "localization/LocalizationSession.h"

#include <memory>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QSplitter;
class QToolBar;
class QVBoxLayout;
class QWidget;
class QChartView;
class QChart;

namespace qvx {

class TexDBGrid;
class TLocalizationTableModel;
class TLocalizationCellDelegate;
class TQVX_LocalParamsDlgForm;
class TQVX_ProjectionPropsDlgForm;

class TQVX_LocalizationDlgForm : public TQVX_WinMenu_Form {
    Q_OBJECT
public:
    explicit TQVX_LocalizationDlgForm(QWidget* owner = nullptr, bool olderLayout = false);
    ~TQVX_LocalizationDlgForm() override;
    // The main window's command: the open window, or a new one (the older
    // layout while Ctrl is held).
    static TQVX_LocalizationDlgForm* OpenWindow(QWidget* owner);

    TQVX_LocalizationSession& Session() { return *session_; }
    bool OlderLayout() const { return older_; }

    // --- commands
    void tbNewClick();
    void tbDeleteClick();
    void tbClearClick();
    void tbProcessClick();
    void mmiReportClick();
    // The report into that folder; the file's path.
    std::string WriteReport(const std::string& folder);
    void SaveClick();
    bool SaveAsClick();
    void OpenClick();
    void ExportLocClick();
    void ImportLocClick();
    void ExportPonderaClick();
    void ImportPonderaClick();
    void ApplyFitType(int type);
    void ApplyNetworkType(int type);
    void RefreshAll();
    void ShowChart();
    // Fills the reference-system list from the parameter database.
    void FillReferenceList();
    void ReferenceSelected(int index);
    // The network systems of a GRID network: the projected systems of the
    // parameter database, a document's own system kept at the top; the
    // chosen one builds the network projection and becomes the session's.
    void FillNetworkList();
    void NetworkSelected(int index);

    // --- controls (object names as designed)
    QMenuBar* MenuLocalization;
    QToolBar* ControlBar;
    QAction *tbOpen, *tbSave, *tbNew, *tbDelete, *tbClear, *tbImport, *tbExport, *tbProcess, *tbRefSigma;
    QAction *tbTable, *tbParams, *tbChart, *tbOldLocalization, *tbShowProjectionParams;
    QAction *mmiSaveAs, *mmiImportLoc, *mmiExportLoc, *mmiReport, *mmiPondera, *mmiEPondera, *mmiTXT, *mmiETXT;
    QAction *mmiAlignment, *mmiAlignmentall, *mmiDefoultTableProps, *mmiEarth, *mmiLocal;
    QWidget *pNewLocalizationProps, *pLocalizationProps, *pStatus, *pProps, *pChart;
    QComboBox *cbTransformList, *cbTypeNetwork, *cbSelectNetwork, *cbSelectReference, *cbCL, *cbGeoid, *cbCSList;
    QLabel* lSelectNetwork;
    QPushButton* btSelectNetwork;
    QCheckBox* cbxFix;
    QLineEdit *edIntervalL, *edSummPV, *edRMS, *edAdjustedCM;
    QLabel *stShowCoordSys, *lPointCount, *lEnableValue, *lSumPVXValue, *lSumPVYValue, *lSumPVZValue, *lSumPVRValue;
    TexDBGrid* Grid;
    TLocalizationTableModel* Model;
    TQVX_LocalParamsDlgForm* Params;
    TQVX_ProjectionPropsDlgForm *ReferenceProjection, *NetworkProjection;
    QChartView* ChartView;

    // Where the report is written when no project is open, and whether it is opened afterwards.
    bool OpenReports = true;

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void BuildMenus();
    void BuildPanels();
    // The panels' rows: the network's, the reference's, the older layout's, the sums; then their commands.
    void BuildNetworkRow(QVBoxLayout* rows);
    void BuildReferenceRow(QVBoxLayout* rows);
    void BuildOlderLayoutPanel();
    void BuildStatusPanel();
    void ConnectPanels();
    // The points' table and the fitted parameters beside it; the projection windows of both systems.
    void BuildPointTable(QSplitter* top);
    void BuildFitPanel(QSplitter* top);
    void CreateProjectionWindows();
    int AskUser(const std::string& question, bool withCancel);
    void ShowError(const std::string& text);
    void ApplyColumns();
    void ShowResults();
    // The system of a list entry read into the projection window, built and applied.
    bool ApplyListedSystem(TQVX_ProjectionPropsDlgForm& window, int id);
    void ArrangeNetworkControls();
    std::unique_ptr<TQVX_LocalizationSession> session_;
    bool older_;
    bool alignment_ = false;
    TLocalizationCellDelegate* delegate_;
};

}  // namespace qvx
