// "Local Datum": the window in which a surveyor collects control points known
// in WGS 84 (the network) and in a local system (the reference), fits the
// seven datum parameters (each group on request), looks at the residuals and
// RMS, and stores the result as a local coordinate system that carries the
// whole job. Holding Ctrl while it is created gives the legacy reference
// mode (a coordinate-system list instead of the reference parameters).
#pragma once

#include "MLangForm.h"
#include "localization/LocalDatumSession.h"
#include "localization/LocalizationSession.h"

#include <QAbstractTableModel>

#include <memory>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QSplitter;
class QToolBar;
class QWidget;
class QChartView;

namespace qvx {

class TexDBGrid;
class TQVX_LocalParamsDlgForm;
class TQVX_ProjectionPropsDlgForm;

// The control-point table as the grid shows it, edits through the session's entry rule.
class TLocalDatumTableModel : public QAbstractTableModel {
public:
    TLocalDatumTableModel(TQVX_LocalDatumSession& session, QObject* parent);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    void Refresh();
    // The column caption of a field for the session's systems.
    QString Caption(int column) const;
    std::function<void(const QModelIndex& index, const QString& text)> Refused;

private:
    TQVX_LocalDatumSession& session_;
};

class TQVX_LocalDatumDlgForm : public TQVX_WinMenu_Form {
    Q_OBJECT
public:
    explicit TQVX_LocalDatumDlgForm(QWidget* owner = nullptr, bool legacyReference = false);
    ~TQVX_LocalDatumDlgForm() override;
    // The main window's command: the open window, or a new one (the legacy
    // reference mode while Ctrl is held), with that caption.
    static TQVX_LocalDatumDlgForm* OpenWindow(QWidget* owner, const QString& caption);

    TQVX_LocalDatumSession& Session() { return *session_; }

    // --- commands
    void tbNewClick();
    void miDeleteClick();
    void miClearClick();
    void tbProcessClick();
    void tbSaveClick();
    bool mmiSaveAsClick();
    void tbOpenClick();
    void mmiQCSClick();
    void mmiEQCSClick();
    void mmiCreateReferencePointsClick();
    void mmiLocalDatumListClick();
    void ImportTxt();
    void ImportPondera();
    void ImportSites(bool referencePoints);
    // False when the user cancelled the file dialog (nothing written).
    bool ExportPoints(bool pondera);
    // The reference type change with its question; false when cancelled.
    bool ChangeReferenceType(int type);
    void FillReferenceList();
    void ReferenceChosen(int index);
    void FillGeoidList();
    void GeoidChosen(int index);
    // After an open or import: the document's geoid chosen, or offered for adding when it is missing.
    void ApplyDocumentGeoid();
    void RefreshAll();

    // File dialogs and answers (tests replace them).
    std::function<std::string(const std::string& caption, const std::string& filter, bool save, const std::string& suggested)>
        ChooseFile;

    // --- controls (object names as designed)
    QMenuBar* MainMenu;
    QToolBar* ControlBar;
    QAction *tbOpen, *tbSave, *mmiSaveAs, *mmiImportLoc, *mmiExportLoc, *mmiLocalDatumList, *mmiReport, *mmiExit;
    QAction *tbNew, *tbDelete, *tbClear, *tbImport, *tbExport, *tbProcess, *tbTable, *tbParams, *tbRefSigma;
    QAction *mmiTXT, *mmiPondera, *mmiSites, *mmiReferencePoint, *mmiETXT, *mmiEPondera, *mmiEarth, *mmiLocal;
    QAction *mmiCreateReferencePoints, *mmiAlignment, *mmiAlignmentall, *mmiDefoultTableProps;
    QWidget *pParams, *pTable, *pChart;
    QAction *tbChart = nullptr, *tbMap = nullptr, *tbVisibleOrtometric = nullptr, *tbVisibleSigma = nullptr;
    // The hidden "TypeLocalization" bar; a right click on the tool bar with Shift, Alt and Ctrl toggles it.
    QToolBar* TypeLocalization;
    QChartView* ChartView;
    // The chart of the distance differences after a fit.
    void ShowChart();
    QComboBox *cbTypeReference, *cbSelectReference, *cbGeoid, *cbCSList;
    QCheckBox *cbShift, *cbRotate, *cbScale;
    QLineEdit *edSummPV, *edRMS;
    QLabel *lPointsCount, *lEnableValue, *lSumPVXValue, *lSumPVYValue, *lSumPVZValue, *lSumPVRValue, *lReference;
    TexDBGrid* Grid;
    TLocalDatumTableModel* Model;
    TQVX_LocalParamsDlgForm* Params;
    TQVX_ProjectionPropsDlgForm* ReferenceProjection;

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void BuildMenus();
    void BuildPanels();
    // The points' table, the fitted datum beside it, the window of the reference projection.
    void BuildPointTable(QSplitter* split);
    QWidget* BuildFitPanel(QSplitter* split);
    void CreateReferenceProjection();
    int AskUser(const std::string& question, bool withCancel);
    int AskAll(const std::string& question);
    void ShowError(const std::string& text);
    void ApplyColumns();
    void ShowResults();
    std::string PickFile(const std::string& caption, const std::string& filter, bool save, const std::string& suggested);
    std::unique_ptr<TQVX_LocalDatumSession> session_;
};

}  // namespace qvx
