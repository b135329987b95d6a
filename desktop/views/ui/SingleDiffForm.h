// The epoch view: a vector's single and double differences, or one record
// set's raw observations, combinations, signal-to-noise values, user
// formulas and interferometry, as point series over time, with the
// satellite list, statistics, CSV export, printing and formula templates.
#pragma once

#include "MLangForm.h"
#include "views/ObsCharts.h"

#include <QPointer>

#include <memory>
#include <vector>

class QChart;
class QChartView;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QComboBox;
class QPushButton;
class QRadioButton;
class QScatterSeries;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace qvx {

class TQVX_ProcessManager;
class TQVX_ProcessSettings;
class TQVX_Recordset;
class TQVX_Vector;

class TQVX_SingleDiffForm : public TQVX_WinMenu_Form {
    Q_OBJECT
public:
    // Modeless; frees itself when closed.
    static TQVX_SingleDiffForm* CreateOnRecordset(TQVX_ProcessManager& manager, TQVX_Recordset& recordset, QWidget* owner);
    // Shown modally and freed by the caller.
    static std::unique_ptr<TQVX_SingleDiffForm> CreateOnVector(TQVX_ProcessManager& manager, TQVX_Vector& vector, QWidget* owner);
    ~TQVX_SingleDiffForm() override;

    // What is plotted now, in the satellite list's order.
    const RObsSeriesList& Series() const { return series_; }
    bool SeriesVisible(size_t i) const;
    double Bound() const { return bound_; }
    const TQVX_SE_Data* Access() const;

    // The commands, as the controls run them.
    void lbParametersClick(int row);
    void rbSingleClick(bool single);
    void rbRawDataClick(bool raw);
    void cbParametersClick(int row);
    void cbReferenceClick();
    void SetSatelliteChecked(size_t i, bool checked);
    void SelectSatellite(int row);
    void sbSaveClick();
    void miDeleteClick();
    void SetBound(const QString& text);
    void miVisibleClick(bool visible);
    void miStatusClick();
    bool ExportTo(const std::string& path);
    void InsertIntoFormula(const QString& text);

    QListWidget* lbParameters = nullptr;
    QListWidget* clbSatellites = nullptr;
    QLineEdit* edFormulaTemplateName = nullptr;
    QLineEdit* edFormula = nullptr;
    QComboBox* cbParameters = nullptr;
    QComboBox* cbReference = nullptr;
    QDoubleSpinBox* edElevMin = nullptr;
    QDoubleSpinBox* edElevMax = nullptr;
    QDoubleSpinBox* edAzimMin = nullptr;
    QDoubleSpinBox* edAzimMax = nullptr;
    QRadioButton* rbSingle = nullptr;
    QRadioButton* rbDouble = nullptr;
    QRadioButton* rbRawData = nullptr;
    QRadioButton* rbInterferometry = nullptr;
    QChart* AChart = nullptr;
    QChartView* ChartView = nullptr;
    QMenu* pmChart = nullptr;
    QMenu* pmSatellites = nullptr;
    QMenu* pmParameters = nullptr;
    QMenu* pmFormula = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    TQVX_SingleDiffForm(TQVX_ProcessManager& manager, QWidget* owner);
    void BuildControls();
    // The chart with its tools and menu on the left; on the right the choices, the raw-data
    // parameters, the entry and satellite lists and the formula.
    QVBoxLayout* BuildChartSide();
    void BuildChartMenu();
    void BuildChoicePairs(QVBoxLayout* rl);
    void BuildRawParameters(QVBoxLayout* rl);
    void BuildParameterLists(QVBoxLayout* rl);
    void BuildFormulaPanel(QVBoxLayout* rl);
    void BuildFormulaMenus();
    void LoadDefaultSettings();
    int TimeMode() const;
    void FillRawParameters();
    void FillInterferometryParameters();
    void DrawVector();
    void DrawRaw(int entry);
    void DrawInterferometry(int reference);
    bool PrepareData();
    void ShowSeries(RObsSeriesList series, const std::vector<std::pair<int, bool>>& visibility);
    std::vector<std::pair<int, bool>> RememberVisibility() const;
    void SetCurrent(int row);
    void LayoutRightPanel();
    void Print();
    void SaveImage();
    void ExportClick();

    TQVX_ProcessManager& manager_;
    TQVX_Vector* vector_ = nullptr;
    TQVX_Recordset* recordset_ = nullptr;
    std::vector<TQVX_Vector*> vectors_;
    std::unique_ptr<TQVX_ProcessSettings> settings_;
    RSEChartSettings chartSettings_;
    std::unique_ptr<TQVX_SE_Data> vectorAccess_;
    RRawChartData raw_;
    std::vector<RFormulaTemplate> templates_;
    RObsSeriesList series_;
    std::vector<QScatterSeries*> chartSeries_;
    int current_ = -1;
    int vectorParameter_ = 0;
    int vectorEntry_ = 0;
    int submode_ = 0;
    int interferometryKind_ = 1;
    double bound_ = 10000.0;
    bool modal_ = false;
    bool filling_ = false;

    QWidget* pSingleDouble = nullptr;
    QWidget* pRawInterf = nullptr;
    QWidget* pRawParams = nullptr;
    QWidget* pFormula = nullptr;
    QGroupBox* gbShading = nullptr;
    QWidget* rightTop_ = nullptr;
    QLabel* lbHint = nullptr;
};

}  // namespace qvx
