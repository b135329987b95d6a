// The calculator window over the open project: dockable panes of record
// sets, satellites and functions on its left, any number of charts as pages
// (or floating windows) on its right, each chart with its expression
// editor, time filter, line chart and history of series, the merged export
// and the statistics dialog. The computing is the calculator engine's
// (calculator/EpochCalc.h) and the plain rules are in calculator/ChartTools.h.
#pragma once

#include "MLangForm.h"
#include "calculator/ChartTools.h"
#include "calculator/EpochCalc.h"
#include "calculator/Functions.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QtCharts/QChartView>

#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QCategoryAxis;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QValueAxis;
class QVBoxLayout;

namespace qvx {

class TXNV_Database;
class TCLC_Form;
class TClcChartFrm;

// --- pane framework -------------------------------------------------------------------

// A pane docked into a panel of its host window (a page of the host's
// splitter) or floating as a tool window; it keeps its docked width under
// "Calculator\<class>_<name>\fixed" and its floating geometry under "...\flow".
class TCLC_TreeAbsForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TCLC_TreeAbsForm(QWidget* Owner, QSplitter* Splitter, QWidget* Panel, const char* Name);
    virtual bool IsDocked() const;
    virtual bool IsShown() const;
    virtual void SetDocked(bool Flag) = 0;
    virtual void SetShown(bool Flag);
    std::string RegKey() const;
    // The panel's width through the splitter, never below 6 pixels.
    void SetPanelWidth(int Width);

    QWidget* Panel;
    QSplitter* Splitter;
    std::function<void(TCLC_TreeAbsForm&)> OnShowHide, OnDockChange;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void StoreGeometry();
    // Docks at creation (the stored width, else the panel's own).
    void DockAtCreation();
};

class TCLC_TreeForm : public TCLC_TreeAbsForm {
    Q_OBJECT
public:
    TCLC_TreeForm(QWidget* Owner, QSplitter* Splitter, QWidget* Panel, const char* Name);
    bool IsShown() const override;
    void SetDocked(bool Flag) override;
    void SetShown(bool Flag) override;
    QWidget* Host;
    // The pane's "Dockable" command, checked while docked.
    QAction* actDockable;
};

class TCLC_CTreeForm : public TCLC_TreeForm {
    Q_OBJECT
public:
    using TCLC_TreeForm::TCLC_TreeForm;
};

// --- chart series -----------------------------------------------------------------------

// One series of a chart: the engine's points and the line showing them,
// broken at the engine's gap marks. The points are kept once, in the list
// the line shows (Qt's lists are shared, not copied, when the line takes
// it), and gathered inline: the engine adds one per epoch. They join the
// list a run at a time (a list append checks its sharing and room; a run
// of them costs one check), so Line holds them all after Publish.
class TClcSeries final : public TQVX_Series {
public:
    TClcSeries(QChart& Chart, QAbstractAxis& X, QAbstractAxis& Y, const QColor& Colour);
    ~TClcSeries() override;
    void SetTitle(const std::string& Title) override;
    void AddPoint(double x, double y) override { Gather(x, y); }
    // The gap mark keeps its time and a NaN value: the line breaks there.
    void AddNullPoint(double x, double) override { Gather(x, std::numeric_limits<double>::quiet_NaN()); }
    void Clear() override;
    // Room for n points (the engine's epoch count), so that a run does not regrow.
    void Reserve(size_t n);
    // Shows the points gathered so far.
    void Publish();
    void SetLineWidth(int Width);
    int LineWidth() const { return width_; }
    bool Owns(const QAbstractSeries* s) const;
    // The points in the engine's form, for the merged export and the statistics.
    SeriesPoints Points() const;

    // The points in the engine's order: time and value, NaN at each gap mark.
    QList<QPointF> Line;
    QString Title;
    QColor Colour;
    std::vector<QLineSeries*> Pieces;

private:
    static constexpr int kRun = 512;
    void Gather(double x, double y) {
        run_[run_size_] = QPointF(x, y);
        if (++run_size_ == kRun) JoinRun();
    }
    void JoinRun();
    QLineSeries* NewPiece();
    QPointF run_[kRun];
    int run_size_ = 0;
    QChart& chart_;
    QAbstractAxis& x_;
    QAbstractAxis& y_;
    int width_ = 0;
};

// --- history and statistics ----------------------------------------------------------------

class THstTree_Form : public TCLC_TreeForm {
    Q_OBJECT
public:
    THstTree_Form(TClcChartFrm* Chart, QSplitter* Splitter, QWidget* Panel);
    struct Entry {
        std::string Text;  // typed text " | " function form
        TClcSeries* Series = nullptr;
    };
    void AddEntry(const std::string& Text, TClcSeries* Series);
    void Clear();
    void Toggle(int Index);
    void Highlight(TClcSeries* Series);
    void ShowStatistics();
    void ExportAll();
    void Export(int Index);
    void Edit(int Index);
    void Delete(int Index);
    void SelectAll(bool Ticked);
    int Count() const { return static_cast<int>(entries_.size()); }
    const Entry& At(int Index) const { return entries_.at(static_cast<size_t>(Index)); }
    int SelectedIndex() const;
    TClcSeries* Highlighted() const { return highlighted_; }
    // The function form: the text after " | ".
    static std::string FunctionForm(const std::string& Text);
    // The merged export into a stream, for the command and its callers.
    void WriteMerged(std::ostream& Out) const;

    // The save dialog: (folder, proposed name, default extension) → path, empty to cancel.
    std::function<std::string(const std::string&, const std::string&, const std::string&)> SelectSaveFileName;

    TClcChartFrm* Chart;
    QListWidget* lbHistory;
    QMenu* pmHistory;

private:
    void Refresh(int Row);
    std::string ChooseFile(const std::string& Proposed);
    std::vector<Entry> entries_;
    TClcSeries* highlighted_ = nullptr;
    bool updating_ = false;
};

class TdlgClcStat : public QDialog {
    Q_OBJECT
public:
    explicit TdlgClcStat(QWidget* Parent);
    void Show(const SeriesStatistics& s);
    QLineEdit *edAverage, *edMin, *edMax, *edVariance, *edStdDev, *edStdDevAverage, *edCount;
};

// The statistics dialog of one series over the chart's visible range
// (modal at the mouse; a test hook may take the dialog before it runs).
void ShowSeriesStatistics(TClcChartFrm& Chart, TClcSeries& Series);
void SetStatisticsDialogHook(std::function<void(TdlgClcStat&)> Hook);

// --- chart frame ---------------------------------------------------------------------------

class TClcChartView : public QChartView {
    Q_OBJECT
public:
    TClcChartView(QChart* Chart, TClcChartFrm* Frame);

protected:
    void drawForeground(QPainter* painter, const QRectF& rect) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    TClcChartFrm* frame_;
};

class TClcChartFrm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TClcChartFrm(TCLC_Form* Host);
    ~TClcChartFrm() override;

    void AddSeries(const std::string& Text);
    // The chart keeps the series; raises before anything is added.
    TClcSeries* EvaluateToSeries(const std::string& Text, int ColourIndex);
    void BuildFunctionMenu();
    void ExportExpression(std::ostream& Out, const std::string& Text);
    void InsertText(const std::string& Text);
    bool SelectPlaceholder(const std::string& Name);
    std::string GetExpression() const;
    void InsertChosenText();
    void SetTimeFilter();
    void SetTimeFilterFromAxis();
    void ClearSeries();
    void RepaintChart();
    void ActivateIfCurrentPage();
    int VisibleTabCount() const;
    bool IsDocked() const { return docked_; }
    void SetDocked(bool Flag);
    void CloseChart();
    // Frees a series (it leaves the chart).
    void FreeSeries(TClcSeries* Series);
    TClcSeries* SeriesOf(const QAbstractSeries* s) const;
    // The placeholder menu for the caret; true when it is shown.
    bool PrepareParameterMenu();
    void NextPlaceholder(bool Forward);
    // The visible range of the time axis.
    double VisibleMin() const;
    double VisibleMax() const;
    void SetVisibleRange(double Min, double Max);
    void RebuildTimeLabels();
    // The mark's x on the view, NaN without a mark shown.
    double MarkPosition() const;
    void MarkAt(const QPointF& ViewPos);

    TCLC_Form* Host;
    QWidget* Sheet = nullptr;
    THstTree_Form* History = nullptr;
    std::vector<TClcSeries*> Series;

    QToolBar* tbChart;
    QGroupBox* gbExpression;
    QPlainTextEdit* memExpression;
    QGroupBox* gbTimeFilter;
    QLineEdit* edFrom;
    QLineEdit* edTo;
    QCheckBox* cbAllowFiltering;
    QSplitter* spLeft;
    QWidget* pnLeft;
    QChart* Chart;
    TClcChartView* View;
    QCategoryAxis* BottomAxis;
    QValueAxis* LeftAxis;
    QMenu* pmExpression;
    QMenu* miInsertFunction;
    QMenu* miParameter;
    QMenu* pmSeries;
    QAction *actAddSeries, *actClearExpression, *actClearSeries, *actPrint, *actSaveImage, *actShowLegend, *actChartDock,
        *actChartClose, *actHistoryBox, *actShowExpression, *actSetTimeFilter, *actAddMacro, *actDelete, *actExportAll,
        *actStatistics;

    // Where "save as image" writes (a test hook; default a file dialog).
    std::function<std::string()> SelectImageFileName;

protected:
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // The chart's parts in their order: the commands, the tool bar, the expression and time
    // filter boxes, the chart itself and the menus.
    void CreateActions();
    void BuildToolBar();
    QGroupBox* BuildExpressionBox(QWidget* right);
    QGroupBox* BuildTimeFilterBox(QWidget* right);
    void BuildChart();
    void BuildMenus();
    void FilterIntoEngine();
    void ExpressionMenu(const QPoint& Pos);
    bool docked_ = true;
    bool labelling_ = false;
};

// --- the three panes -------------------------------------------------------------------------

class TRecTree_Form : public TCLC_CTreeForm {
    Q_OBJECT
public:
    TRecTree_Form(TCLC_Form* Host, QSplitter* Splitter, QWidget* Panel);
    void FillAll();
    void ClearSelection();
    bool CanAdd(int Index);
    void UpdateFilterDefaults();
    void ShowCoordinates();
    void Choose(int Index);
    // Moves the chosen entry From in front of entry Before (-1: to the end);
    // false (nothing moved) onto itself or its successor, or for a loaded entry.
    bool MoveSelected(int From, int Before);
    void DeleteSelected();
    void LoadSelected();
    void SetCoordinates();
    void CopyCoordinates();
    void SetCoordinatesFromSite();
    std::vector<int> ChosenIndexes() const;
    int CurrentIndex() const;

    TCLC_Form* Calc;
    QTreeWidget* tvAll;
    QTreeWidget* tvSelected;
    QGroupBox* gbTimeFilter;
    QLineEdit* edFrom;
    QLineEdit* edTo;
    QSpinBox* edEvery;
    QCheckBox* cbAllowFiltering;
    QPushButton* btnLoad;
    QPushButton* btnClear;
    QGroupBox* gbCoordinates;
    QLineEdit *edX, *edY, *edZ;
    QPushButton* btnSet;
    QAction *actCopyCoordinates, *actSetFromSite, *actDelete;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    std::vector<RRecordset> records_;
    std::pair<gnss::models::GpsTime, gnss::models::GpsTime> span_{0, 0};
};

class TSatTree_Form : public TCLC_CTreeForm {
    Q_OBJECT
public:
    TSatTree_Form(TCLC_Form* Host, QSplitter* Splitter, QWidget* Panel);
    void Fill();
    bool CanAdd(int Number) const;
    void ApplySelection();
    void AddSatelliteEntry(int Number, QListWidget* Tree);
    void AddAll();
    void DeleteSelected();
    void DeleteAll();
    void DrawAll();
    void Sort();
    std::vector<int> Chosen() const;
    void LeftDoubleClicked(QListWidgetItem* Item);
    void RightDoubleClicked(QListWidgetItem* Item);
    void AddSelectedLeft();
    // Moves chosen entry From in front of entry Before (-1: to the end);
    // false onto itself or its successor.
    bool MoveChosen(int From, int Before);

    TCLC_Form* Calc;
    QListWidget* tvAll;
    QListWidget* tvChosen;
    QListWidget* lbCodes;
    QListWidget* lbObsTypes;
    QAction *actAddAll, *actDelete, *actDeleteAll, *actDrawAll, *actSort;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
};

class TFncTree_Form : public TCLC_CTreeForm {
    Q_OBJECT
public:
    TFncTree_Form(TCLC_Form* Host, QSplitter* Splitter, QWidget* Panel);
    void Fill();
    void Choose(QTreeWidgetItem* Item);
    // The pop-up for the selected entry (texts and states).
    void PreparePopup();

    TCLC_Form* Calc;
    QTreeWidget* tvFunctions;
    QMenu* pmFunctions;
    QAction *actDeleteMacro, *actEditMacro, *actViewDescription;
    std::function<void()> OnInsert;

private:
    std::vector<RECBaseFunc> list_;
    int SelectedFunction() const;
};

// --- the window --------------------------------------------------------------------------------

class TCLC_Form : public TQVX_WinMenu_Form {
    Q_OBJECT
public:
    TCLC_Form(TXNV_Database* Project, TXNV_Database* Param, QWidget* Owner);
    ~TCLC_Form() override;

    TClcChartFrm* GetCurrentChart();
    TClcChartFrm* CurrentChart() const { return current_; }
    int AddChart(TClcChartFrm* Chart);
    void RemoveChart(TClcChartFrm* Chart);
    void SetCurrentChart(TClcChartFrm* Chart);
    TClcChartFrm* NewChart();
    void SetMark(double Time);
    void RepaintCharts();
    void SetTimeFormat(int Value);
    void SetTimeFilter();
    void ClearRecordsets();
    void RefreshSatellites();
    void RebuildWindowsMenu();
    void LayoutPanes();
    void SetUsePrecise(bool Flag);
    void ExportAll();
    bool Destroying() const { return destroying_; }

    std::unique_ptr<TQVX_EpochCalc> Engine;
    TXNV_Database* ProjectDatabase;
    std::vector<TClcChartFrm*> Charts;
    int ChartCounter = 0;
    bool MarkMode = false;
    double MarkTime;
    int TimeFormat = 0;
    bool InsertOnDoubleClick = false;

    TRecTree_Form* RecTree = nullptr;
    TSatTree_Form* SatTree = nullptr;
    TFncTree_Form* FncTree = nullptr;
    QMenuBar* mmMain;
    QMenu* miWindows;
    QToolBar* tbMain;
    QSplitter* spMain;
    QWidget *pnRec, *pnSat, *pnFnc;
    QTabWidget* pcCharts;
    QStatusBar* sbMain;
    QProgressBar* pbGauge;
    QLabel* lbElapsed;
    QCheckBox* cbUsePrecise;
    QCheckBox* cbPhaseVariations;
    QComboBox* cbTropoModel;
    QAction *actRecBox, *actSatBox, *actFncBox, *actAll, *actDockRec, *actDockSat, *actDockFnc, *actNewChart, *actMark,
        *actInsertOnDoubleClick, *actExportAll, *actPrint, *actAddSeries, *actClearSeries;
    std::vector<QAction*> TimeFormatItems;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // The window's parts in their order: the commands, the menus, the tool bar, the panes,
    // the status bar, then the three trees in their panes.
    void CreateActions();
    void BuildMenus();
    void BuildToolBar(QVBoxLayout* root);
    void BuildPanes(QVBoxLayout* root);
    void BuildStatusBar(QVBoxLayout* root);
    void CreateTrees();
    void Progress(int Percent, double Elapsed);
    TCLC_TreeForm* PaneOf(int i) const;
    TClcChartFrm* current_ = nullptr;
    bool destroying_ = false;
};

// Opens the calculator window over the project, or raises the open one;
// nothing without both databases.
TCLC_Form* OpenCalculator(TXNV_Database* Project, TXNV_Database* Param, QWidget* Owner);
// The open calculator window, or none.
TCLC_Form* CalculatorForm();

}  // namespace qvx
