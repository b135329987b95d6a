// Epoch view: the observations behind a vector (single or double differences of ten combinations, modal)
// or behind one record set (reduced raw observations, SNR, user formulas, or between-satellite phase
// differences against a reference satellite, modeless) plotted per satellite as point series over time.
// The values come from the observation access object; this window picks entries, filters and exports.
#include "SingleDiffForm.h"
#include "WaitCursor.h"

#include "ChartSupport.h"
#include "core/ExceptionHandler.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "maps/MapDrawing.h"
#include "processing/ProcessManager.h"
#include "project/ProcessSettings.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"
#include "SmallDialogs.h"

#include <QAbstractAxis>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScatterSeries>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace qvx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// A command's failure is shown, never thrown into the event loop.
template <class F>
void Guarded(F&& f) {
    try {
        f();
    } catch (const std::exception&) {
        HandleApplicationException(std::current_exception());
    }
}

// Radians per degree: the shading limits are edited in degrees, the access object compares in radians.
constexpr double kShadingDegree = 0.017453292519943295;

}  // namespace

TQVX_SingleDiffForm::TQVX_SingleDiffForm(TQVX_ProcessManager& manager, QWidget* owner)
    : TQVX_WinMenu_Form(owner), manager_(manager) {
    setObjectName("QVX_SingleDiffForm");
    setWindowTitle("Epoch view");
    BuildControls();
    resize(1000, 620);
}

TQVX_SingleDiffForm::~TQVX_SingleDiffForm() = default;

const TQVX_SE_Data* TQVX_SingleDiffForm::Access() const { return vectorAccess_ ? vectorAccess_.get() : raw_.Access.get(); }

int TQVX_SingleDiffForm::TimeMode() const { return manager_.Properties() ? manager_.Properties()->TimeMode : 0; }

void TQVX_SingleDiffForm::LoadDefaultSettings() {
    settings_ = std::make_unique<TQVX_ProcessSettings>(manager_.ProjectDatabase());
    try {
        // Engine 2 is the static engine: its troposphere, navigation and weather settings drive the reduction.
        settings_->LoadDefault(2, true);
    } catch (const std::exception&) {
        // no stored defaults: the engine's own
    }
    if (auto* s = dynamic_cast<TQVX_StaticSettings*>(settings_->EngineSettings.get())) {
        chartSettings_.Quendal = s->Quendal;
        chartSettings_.TropoModel = s->TropoModel;
        chartSettings_.UsePreciseNav = s->UsePreciseNav;
        // Weather in hPa, °C and % relative humidity; a zero or missing value keeps the chart's standard atmosphere.
        if (s->Pressure > 0) chartSettings_.Pressure = s->Pressure;
        if (s->Temperature != 0) chartSettings_.Temperature = s->Temperature;
        if (s->Humidity > 0) chartSettings_.Humidity = s->Humidity;
    }
    std::string name;
    TimeModeName(TimeMode(), name);
    if (!AChart->axes(Qt::Horizontal).isEmpty()) AChart->axes(Qt::Horizontal).front()->setTitleText(Q(name));
    AChart->setProperty("timeAxisTitle", Q(name));
}

TQVX_SingleDiffForm* TQVX_SingleDiffForm::CreateOnRecordset(TQVX_ProcessManager& manager, TQVX_Recordset& r, QWidget* owner) {
    auto* f = new TQVX_SingleDiffForm(manager, owner);
    f->setAttribute(Qt::WA_DeleteOnClose);
    f->recordset_ = &r;
    f->setWindowTitle(Q("Data: " + r.Name));
    f->pSingleDouble->hide();
    f->pRawInterf->show();
    f->pFormula->show();
    f->LoadDefaultSettings();
    f->BuildFormulaMenus();
    f->rbRawData->setChecked(true);
    // The submode switch draws the default entry once, so the window never opens on an empty chart.
    f->rbRawDataClick(true);
    return f;
}

std::unique_ptr<TQVX_SingleDiffForm> TQVX_SingleDiffForm::CreateOnVector(TQVX_ProcessManager& manager, TQVX_Vector& v,
                                                                         QWidget* owner) {
    std::unique_ptr<TQVX_SingleDiffForm> f(new TQVX_SingleDiffForm(manager, owner));
    f->modal_ = true;
    f->vector_ = &v;
    f->vectors_ = {&v};
    f->setWindowTitle(Q(GetStr(300) + ": " + v.GetName()));
    f->pSingleDouble->show();
    f->pRawInterf->hide();
    f->pRawParams->hide();
    f->pFormula->hide();
    // Statistics are a record-set feature; the vector's differences are only looked at.
    if (QAction* s = f->pmSatellites->findChild<QAction*>("miStatus")) s->setVisible(false);
    f->LoadDefaultSettings();
    {
        WaitCursor wait;
        f->vectorAccess_ =
            TQVX_SE_Data::CreateForVector(manager.ProjectDatabase(), manager.ParamDatabase(), &f->chartSettings_, &v);
        // Builds the vector's single differences (first record set minus second, per satellite and epoch) once.
        f->vectorAccess_->LoadVectors(f->vectors_);
    }
    f->rbSingle->setChecked(true);
    f->rbSingleClick(true);
    return f;
}

void TQVX_SingleDiffForm::BuildControls() {
    auto* top = new QHBoxLayout(this);
    top->addLayout(BuildChartSide(), 1);

    BuildChartMenu();

    auto* right = new QWidget;
    right->setFixedWidth(270);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    BuildChoicePairs(rl);
    BuildRawParameters(rl);
    BuildParameterLists(rl);
    BuildFormulaPanel(rl);
    lbHint = new QLabel;
    rl->addWidget(lbHint);
    top->addWidget(right);
    rightTop_ = right;
}

QVBoxLayout* TQVX_SingleDiffForm::BuildChartSide() {
    auto* left = new QVBoxLayout;
    auto* tools = new QHBoxLayout;
    auto tool = [&](const char* name, const char* text, std::function<void()> f) {
        auto* b = new QToolButton;
        b->setObjectName(name);
        b->setText(text);
        connect(b, &QToolButton::clicked, this, [f] { f(); });
        tools->addWidget(b);
        return b;
    };
    tool("tbPrint", "Print", [this] { Print(); });
    tool("tbSave", "Save image", [this] { SaveImage(); });
    tool("tbShowAllChart", "Show all chart", [this] { AChart->zoomReset(); });
    // Kept for its name only: printing sets itself up in the print dialog.
    tool("tbPrintSetup", "Print setup", [] {})->hide();
    tools->addStretch();
    left->addLayout(tools);
    AChart = new QChart;
    AChart->legend()->hide();
    AChart->setTitle({});
    ChartView = new QChartView(AChart);
    ChartView->setObjectName("ChartView");
    // Dragging a rectangle zooms; "Show all chart" resets it.
    ChartView->setRubberBand(QChartView::RectangleRubberBand);
    ChartView->setContextMenuPolicy(Qt::CustomContextMenu);
    left->addWidget(ChartView, 1);
    return left;
}

void TQVX_SingleDiffForm::BuildChartMenu() {
    pmChart = new QMenu(this);
    pmChart->setObjectName("pmChart");
    auto* bound = pmChart->addAction("Set bound value");
    bound->setObjectName("miSetBoundValue");
    connect(bound, &QAction::triggered, this, [this] {
        bool ok = false;
        const QString t = QInputDialog::getText(this, "Set value", "Value", QLineEdit::Normal, QString::number(bound_), &ok);
        if (ok) Guarded([&] { SetBound(t); });
    });
    pmChart->addAction("Show all chart", this, [this] { AChart->zoomReset(); });
    pmChart->addAction("Save image", this, [this] { SaveImage(); });
    pmChart->addAction("Print", this, [this] { Print(); });
    connect(ChartView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pmChart->popup(ChartView->mapToGlobal(p)); });
}

void TQVX_SingleDiffForm::BuildChoicePairs(QVBoxLayout* rl) {
    // Two exclusive choices in a row; the first one checked means true.
    const auto choicePair = [&](QWidget*& panel, QRadioButton*& first, const char* firstName, const char* firstText,
                                QRadioButton*& second, const char* secondName, const char* secondText,
                                void (TQVX_SingleDiffForm::*click)(bool)) {
        panel = new QWidget;
        auto* row = new QHBoxLayout(panel);
        first = new QRadioButton(firstText);
        first->setObjectName(firstName);
        second = new QRadioButton(secondText);
        second->setObjectName(secondName);
        row->addWidget(first);
        row->addWidget(second);
        connect(first, &QRadioButton::clicked, this, [this, click] { Guarded([&] { (this->*click)(true); }); });
        connect(second, &QRadioButton::clicked, this, [this, click] { Guarded([&] { (this->*click)(false); }); });
        rl->addWidget(panel);
    };
    choicePair(pSingleDouble, rbSingle, "rbSingle", "Single difference", rbDouble, "rbDouble", "Double difference",
               &TQVX_SingleDiffForm::rbSingleClick);
    choicePair(pRawInterf, rbRawData, "rbRawData", "Raw data", rbInterferometry, "rbInterferometry", "Interferometry",
               &TQVX_SingleDiffForm::rbRawDataClick);
}

void TQVX_SingleDiffForm::BuildRawParameters(QVBoxLayout* rl) {
    pRawParams = new QWidget;
    auto* rp = new QVBoxLayout(pRawParams);
    rp->setContentsMargins(0, 0, 0, 0);
    cbParameters = new QComboBox;
    cbParameters->setObjectName("cbParameters");
    rp->addWidget(cbParameters);
    connect(cbParameters, qOverload<int>(&QComboBox::activated), this,
            [this](int row) { Guarded([&] { cbParametersClick(row); }); });
    auto* refRow = new QHBoxLayout;
    refRow->addWidget(new QLabel("Reference satellite"));
    cbReference = new QComboBox;
    cbReference->setObjectName("cbReference");
    refRow->addWidget(cbReference, 1);
    rp->addLayout(refRow);
    connect(cbReference, qOverload<int>(&QComboBox::activated), this, [this] { Guarded([&] { cbReferenceClick(); }); });
    auto* refresh = new QPushButton("Refresh");
    refresh->setObjectName("btnRefresh");
    connect(refresh, &QPushButton::clicked, this, [this] { Guarded([&] { cbReferenceClick(); }); });
    rp->addWidget(refresh);
    gbShading = new QGroupBox(" Shading ");
    auto* shading = new QVBoxLayout(gbShading);
    auto* limits = new QFormLayout;
    auto spin = [&](const char* name, double max, double value) {
        auto* s = new QDoubleSpinBox;
        s->setObjectName(name);
        s->setDecimals(1);
        s->setRange(0, max);
        s->setValue(value);
        return s;
    };
    // Elevation 0..90° and azimuth 0..360°, one decimal; only satellites strictly inside both ranges are differenced.
    edElevMin = spin("edElevMin", 90, 0);
    edElevMax = spin("edElevMax", 90, 90);
    edAzimMin = spin("edAzimMin", 360, 0);
    edAzimMax = spin("edAzimMax", 360, 360);
    limits->addRow("Elevation min", edElevMin);
    limits->addRow("Elevation max", edElevMax);
    limits->addRow("Azimuth min", edAzimMin);
    limits->addRow("Azimuth max", edAzimMax);
    shading->addLayout(limits);
    rp->addWidget(gbShading, 1);
    rl->addWidget(pRawParams);
    pRawParams->hide();
}

void TQVX_SingleDiffForm::BuildParameterLists(QVBoxLayout* rl) {
    lbParameters = new QListWidget;
    lbParameters->setObjectName("lbParameters");
    lbParameters->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lbParameters, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* it) { Guarded([&] { lbParametersClick(lbParameters->row(it)); }); });
    pmParameters = new QMenu(this);
    pmParameters->addAction(Q(GetStr(259)), this, [this] { Guarded([&] { miDeleteClick(); }); })->setObjectName("miDelete");
    connect(lbParameters, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pmParameters->popup(lbParameters->mapToGlobal(p)); });
    rl->addWidget(lbParameters, 2);

    clbSatellites = new QListWidget;
    clbSatellites->setObjectName("clbSatellites");
    clbSatellites->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // One entry per series; its check box shows or hides that satellite's series without redrawing.
    clbSatellites->setStyleSheet("QListWidget::item:selected { background: navy; color: white; }");
    clbSatellites->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(clbSatellites, &QListWidget::itemChanged, this, [this](QListWidgetItem* it) {
        if (filling_) return;
        const int row = clbSatellites->row(it);
        if (row >= 0 && static_cast<size_t>(row) < chartSeries_.size())
            chartSeries_[static_cast<size_t>(row)]->setVisible(it->checkState() == Qt::Checked);
    });
    connect(clbSatellites, &QListWidget::itemPressed, this, [this](QListWidgetItem* it) { SetCurrent(clbSatellites->row(it)); });
    pmSatellites = new QMenu(this);
    pmSatellites->addAction("Visible", this, [this] { miVisibleClick(true); })->setObjectName("miVisible");
    pmSatellites->addAction("Hide", this, [this] { miVisibleClick(false); })->setObjectName("miHide");
    pmSatellites->addAction("Statistics", this, [this] { miStatusClick(); })->setObjectName("miStatus");
    pmSatellites->addAction("Export", this, [this] { ExportClick(); })->setObjectName("miExport");
    connect(clbSatellites, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pmSatellites->popup(clbSatellites->mapToGlobal(p)); });
    rl->addWidget(clbSatellites, 3);
}

void TQVX_SingleDiffForm::BuildFormulaPanel(QVBoxLayout* rl) {
    pFormula = new QWidget;
    auto* fl = new QVBoxLayout(pFormula);
    fl->setContentsMargins(0, 0, 0, 0);
    auto* nameRow = new QHBoxLayout;
    edFormulaTemplateName = new QLineEdit;
    edFormulaTemplateName->setObjectName("edFormulaTemplateName");
    auto* save = new QPushButton("Save");
    save->setObjectName("sbSave");
    connect(save, &QPushButton::clicked, this, [this] { Guarded([&] { sbSaveClick(); }); });
    nameRow->addWidget(edFormulaTemplateName, 1);
    nameRow->addWidget(save);
    fl->addLayout(nameRow);
    edFormula = new QLineEdit;
    edFormula->setObjectName("edFormula");
    edFormula->setContextMenuPolicy(Qt::CustomContextMenu);
    pmFormula = new QMenu(this);
    connect(edFormula, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pmFormula->popup(edFormula->mapToGlobal(p)); });
    // Enter draws the formula as the current template entry.
    connect(edFormula, &QLineEdit::returnPressed, this, [this] {
        const int row = lbParameters->currentRow();
        if (row >= static_cast<int>(RawEntries().size())) Guarded([&] { DrawRaw(-1); });
    });
    fl->addWidget(edFormula);
    rl->addWidget(pFormula);
    pFormula->hide();
}

void TQVX_SingleDiffForm::BuildFormulaMenus() {
    QMenu* variables = pmFormula->addMenu("Variables");
    // The names the formula evaluator substitutes: observations in metres, SpeedOfLight the speed of light (gnss::kSpeedOfLight),
    // Lambda[k] wavelengths in m.
    for (const char* v : {"Iono", "CP", "L1", "L2", "L5", "C1", "C2", "C5", "P1", "P2", "SpeedOfLight", "Lambda[1]", "Lambda[2]",
                          "Lambda[3]", "Lambda[5]", "Lambda[6]"})
        variables->addAction(v, this, [this, v] { InsertIntoFormula(v); });
    QMenu* operators = pmFormula->addMenu("Operators and function");
    for (const char* v : {"ARCTAN()", "TAN()", "ARCSIN()", "SIN()", "ARCCOS()", "COS()", "SQRT()", "SQR()", "ROUND()", "INT()",
                          "FRAC()", "TRUNC()", "ABS()", "LN()", "EXP()", "LOG()^2"})
        operators->addAction(v, this, [this, v] { InsertIntoFormula(v); });
}

void TQVX_SingleDiffForm::InsertIntoFormula(const QString& text) {
    edFormula->insert(text);  // leaves the cursor after the text
}

void TQVX_SingleDiffForm::closeEvent(QCloseEvent* e) { TQVX_WinMenu_Form::closeEvent(e); }

// ---- drawing ----------------------------------------------------------------------------

std::vector<std::pair<int, bool>> TQVX_SingleDiffForm::RememberVisibility() const {
    std::vector<std::pair<int, bool>> v;
    for (size_t i = 0; i < series_.size() && i < chartSeries_.size(); ++i)
        v.push_back({series_[i].SatNumber, chartSeries_[i]->isVisible()});
    return v;
}

bool TQVX_SingleDiffForm::SeriesVisible(size_t i) const { return i < chartSeries_.size() && chartSeries_[i]->isVisible(); }

void TQVX_SingleDiffForm::ShowSeries(RObsSeriesList series, const std::vector<std::pair<int, bool>>& visibility) {
    filling_ = true;
    ChartView->setUpdatesEnabled(false);
    current_ = -1;
    series_ = std::move(series);
    std::vector<const RObsSeries*> shown;
    std::vector<bool> visible;
    for (const RObsSeries& s : series_) {
        shown.push_back(&s);
        // A satellite keeps the visibility it had before the redraw; a new one starts visible.
        bool v = true;
        for (const auto& [sat, on] : visibility)
            if (sat == s.SatNumber) v = on;
        visible.push_back(v);
    }
    chartSeries_ =
        FillPointSeriesChart(*AChart, *clbSatellites, shown, visible, TimeMode(), AChart->property("timeAxisTitle").toString(),
                             AChart->property("valueAxisTitle").toString(), 5,
                             // Diamond markers of 5 px; the current series is drawn at 7 px (SetCurrent).
                             QScatterSeries::MarkerShapeRotatedRectangle);
    ChartView->setUpdatesEnabled(true);
    filling_ = false;
}

void TQVX_SingleDiffForm::DrawVector() {
    WaitCursor wait;
    AChart->setProperty("valueAxisTitle", QString("Value, m"));
    if (!vectorAccess_) return;
    // Single differences are centred on the median of each system group per epoch; double differences use the
    // highest satellite of the group as reference, so a change of reference starts new pair series.
    ShowSeries(rbDouble->isChecked() ? DoubleDifferenceSeries(*vectorAccess_, vectorEntry_)
                                     : SingleDifferenceSeries(*vectorAccess_, vectorEntry_),
               {});
}

bool TQVX_SingleDiffForm::PrepareData() {
    // The record set is read and reduced once (observed minus computed, epoch mean removed); later draws reuse it.
    if (raw_.Access) return raw_.HasSatellites();
    manager_.ShowProgress(S(windowTitle()));
    manager_.ShowProgressItems("Read Data");
    raw_ = PrepareRawChartData(manager_.ProjectDatabase(), manager_.ParamDatabase(), &chartSettings_, *recordset_,
                               // The receiver position is raised by the antenna height (m) before the satellite geometry is
                               // computed.
                               recordset_->Antenna ? recordset_->AntennaHeight() : 0.0);
    if (!raw_.HasSatellites()) {
        // The next draw tries again.
        raw_ = {};
        manager_.HideProgress();
        return false;
    }
    return true;
}

void TQVX_SingleDiffForm::DrawRaw(int entry) {
    if (!recordset_) return;
    WaitCursor wait;
    try {
        if (!PrepareData()) {
            ShowSeries({}, {});
            return;
        }
        manager_.ShowProgress(S(windowTitle()));
        manager_.ShowProgressItems("Fill Chart");
        const auto visibility = RememberVisibility();
        // SNR values (dB-Hz) are plotted up to 100; every other value up to the user's bound, in metres.
        AChart->setProperty("valueAxisTitle", IsSnrEntry(entry) ? QString("Value (Bound = 100)")
                                                                : Q("Value (Bound = " + WideFormatDot("%g", bound_) + ")"));
        // Entry -1 evaluates the formula in the edit (a user template); the progress step lets Cancel end the draw.
        RObsSeriesList list = RawSeries(raw_, entry, S(edFormula->text()), bound_,
                                        [this](double f, const std::string&) { manager_.StepProgress(f); });
        ShowSeries(std::move(list), visibility);
        manager_.HideProgress();
        // A cancelled draw leaves an empty chart rather than a half-filled one.
    } catch (const ExcCancelledByUser&) {
        manager_.HideProgress();
        ShowSeries({}, {});
    } catch (...) {
        manager_.HideProgress();
        throw;
    }
}

void TQVX_SingleDiffForm::DrawInterferometry(int reference) {
    if (!recordset_) return;
    WaitCursor wait;
    try {
        if (!PrepareData()) {
            ShowSeries({}, {});
            return;
        }
        manager_.ShowProgress(S(windowTitle()));
        manager_.ShowProgressItems("Fill Chart");
        const auto visibility = RememberVisibility();
        AChart->setProperty("valueAxisTitle", Q("Value (Bound = " + WideFormatDot("%g", bound_) + ")"));
        RShadingLimits l;
        l.ElevationMin = edElevMin->value() * kShadingDegree;
        l.ElevationMax = edElevMax->value() * kShadingDegree;
        l.AzimuthMin = edAzimMin->value() * kShadingDegree;
        l.AzimuthMax = edAzimMax->value() * kShadingDegree;
        // Reference -1 is the automatic one: per epoch the highest satellite inside the shading limits.
        RObsSeriesList list = InterferometrySeries(raw_, interferometryKind_, reference, l, bound_,
                                                   [this](double f, const std::string&) { manager_.StepProgress(f); });
        ShowSeries(std::move(list), visibility);
        manager_.HideProgress();
    } catch (const ExcCancelledByUser&) {
        manager_.HideProgress();
        ShowSeries({}, {});
    } catch (...) {
        manager_.HideProgress();
        throw;
    }
}

// ---- commands -------------------------------------------------------------------------

void TQVX_SingleDiffForm::lbParametersClick(int row) {
    if (row < 0 || row >= lbParameters->count()) return;
    lbParameters->setCurrentRow(row);
    if (vector_) {
        vectorEntry_ = row;
        vectorParameter_ = VectorEntries()[static_cast<size_t>(row)].Parameter;
        DrawVector();
        return;
    }
    const auto& entries = RawEntries();
    if (row < static_cast<int>(entries.size())) {
        edFormulaTemplateName->setText(entries[static_cast<size_t>(row)].Name);
        edFormula->setText(entries[static_cast<size_t>(row)].Text);
        DrawRaw(row);
    } else {
        // Rows after the built-in entries are the user's templates from the FormulaTemplate table, in table order.
        const RFormulaTemplate& t = templates_[static_cast<size_t>(row) - entries.size()];
        edFormulaTemplateName->setText(Q(t.Name));
        edFormula->setText(Q(TemplateFormula(*manager_.ParamDatabase(), t.TFID)));
        DrawRaw(-1);
    }
}

void TQVX_SingleDiffForm::rbSingleClick(bool single) {
    rbSingle->setChecked(single);
    rbDouble->setChecked(!single);
    lbParameters->clear();
    for (const RVectorEntry& e : VectorEntries()) lbParameters->addItem(e.Name);
    lbParametersClick(0);
}

void TQVX_SingleDiffForm::FillRawParameters() {
    lbParameters->clear();
    for (const RRawEntry& e : RawEntries()) lbParameters->addItem(e.Name);
    templates_ = manager_.ParamDatabase() ? LoadFormulaTemplates(*manager_.ParamDatabase()) : std::vector<RFormulaTemplate>{};
    for (const RFormulaTemplate& t : templates_) {
        auto* item = new QListWidgetItem(Q(t.Name), lbParameters);
        item->setData(Qt::UserRole, t.TFID);
    }
}

void TQVX_SingleDiffForm::FillInterferometryParameters() {
    cbParameters->clear();
    for (const char* e : InterferometryEntries()) cbParameters->addItem(e);
    cbReference->clear();
    cbReference->addItem("Auto");
    if (raw_.Access)
        for (int n : raw_.Access->SatNumbers) cbReference->addItem(Q(ObsSatTitle(n)));
}

void TQVX_SingleDiffForm::rbRawDataClick(bool raw) {
    submode_ = raw ? 0 : 1;
    rbRawData->setChecked(raw);
    rbInterferometry->setChecked(!raw);
    auto* rl = static_cast<QVBoxLayout*>(rightTop_->layout());
    if (raw) {
        pRawParams->hide();
        lbParameters->show();
        pFormula->show();
        rl->insertWidget(rl->indexOf(lbParameters) + 1, clbSatellites, 3);
        FillRawParameters();
        // "C1 : code" is the entry a record set opens on.
        lbParametersClick(kRawEntryC1);
    } else {
        lbParameters->hide();
        pFormula->hide();
        pRawParams->show();
        // In interferometry the satellite list sits inside the shading group, below the limits it is filtered by.
        static_cast<QVBoxLayout*>(gbShading->layout())->addWidget(clbSatellites, 1);
        if (recordset_ && !raw_.Access) Guarded([&] { PrepareData(); });
        FillInterferometryParameters();
        // "L1 : P1 phase" is the interferometry entry the submode opens on.
        cbParametersClick(1);
    }
}

void TQVX_SingleDiffForm::cbParametersClick(int row) {
    // Eight interferometry entries: CP, L1, L2, L5 phases and their modulo forms.
    if (row < 0 || row >= 8) return;
    cbParameters->setCurrentIndex(row);
    interferometryKind_ = row;
    DrawInterferometry(-1);
}

void TQVX_SingleDiffForm::cbReferenceClick() {
    const int i = cbReference->currentIndex();
    // Row 0 is "Auto"; the rows after it follow the access object's satellite list.
    DrawInterferometry(i <= 0 ? -1 : i - 1);
}

void TQVX_SingleDiffForm::SetCurrent(int row) {
    if (current_ >= 0 && static_cast<size_t>(current_) < chartSeries_.size())
        chartSeries_[static_cast<size_t>(current_)]->setMarkerSize(5);
    current_ = row >= 0 && static_cast<size_t>(row) < chartSeries_.size() ? row : -1;
    if (current_ >= 0) chartSeries_[static_cast<size_t>(current_)]->setMarkerSize(7);
}

void TQVX_SingleDiffForm::SelectSatellite(int row) {
    if (row >= 0 && row < clbSatellites->count()) clbSatellites->setCurrentRow(row);
    SetCurrent(row);
}

void TQVX_SingleDiffForm::SetSatelliteChecked(size_t i, bool checked) {
    if (QListWidgetItem* it = clbSatellites->item(static_cast<int>(i))) it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TQVX_SingleDiffForm::miVisibleClick(bool visible) {
    for (QListWidgetItem* it : clbSatellites->selectedItems()) it->setCheckState(visible ? Qt::Checked : Qt::Unchecked);
}

void TQVX_SingleDiffForm::miStatusClick() {
    if (current_ < 0 || static_cast<size_t>(current_) >= series_.size()) return;
    TfrmInfoBySQL* info = ShowInfoBySQL();
    if (!info) return;
    info->AddText(true, "");
    const RSeriesStatistics s = SeriesStatistics(series_[static_cast<size_t>(current_)].Points);
    for (QListWidgetItem* it : clbSatellites->selectedItems()) {
        (void)it;
        info->AddText(false, StatisticsBlock(series_[static_cast<size_t>(current_)].Title, s));
    }
}

void TQVX_SingleDiffForm::SetBound(const QString& text) {
    bool ok = false;
    double v = text.trimmed().toDouble(&ok);
    // Either decimal separator: the C locale first, then the user's.
    if (!ok) v = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v)) {
        MessageBoxFmt("%s", {std::string("No correct value")}, MsgDlgType::Error, {MsgDlgBtn::OK});
        return;
    }
    bound_ = v;
    // A new bound redraws the current entry with the current reference.
    if (submode_ == 1)
        cbReferenceClick();
    else if (const int row = lbParameters->currentRow(); row >= 0)
        lbParametersClick(row);
}

void TQVX_SingleDiffForm::sbSaveClick() {
    TXNV_Database* param = manager_.ParamDatabase();
    const std::string name = S(edFormulaTemplateName->text());
    const std::string formula = S(edFormula->text());
    if (name.empty()) {
        MessageBoxFmt("%s", {std::string("Blank template name")}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return;
    }
    for (const RRawEntry& e : RawEntries())
        if (name == e.Name) {
            MessageBoxFmt("%s", {std::string("Name exist standard template")}, MsgDlgType::Warning, {MsgDlgBtn::OK});
            return;
        }
    if (!param) return;
    for (const RFormulaTemplate& t : templates_)
        if (t.Name == name) {
            if (MessageBoxFmt("Point name \"%s\" already exists. Replace it?", {name}, MsgDlgType::Confirmation,
                              {MsgDlgBtn::Yes, MsgDlgBtn::No}) == mrYes)
                UpdateFormulaTemplate(*param, t.TFID, name, formula);
            return;
        }
    const int32_t id = AddFormulaTemplate(*param, name, formula);
    FillRawParameters();
    for (size_t i = 0; i < templates_.size(); ++i)
        if (templates_[i].TFID == id) lbParametersClick(static_cast<int>(RawEntries().size() + i));
}

void TQVX_SingleDiffForm::miDeleteClick() {
    const int row = lbParameters->currentRow();
    // Built-in entries have no row in FormulaTemplate; only user templates can be deleted.
    if (row <= 0 || row < static_cast<int>(RawEntries().size()) || vector_) {
        MessageBoxFmt("%s", {std::string("You can not remove the default template")}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return;
    }
    if (MessageBoxFmt("%s", {GetStr(259) + " ?"}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes) return;
    DeleteFormulaTemplate(*manager_.ParamDatabase(), templates_[static_cast<size_t>(row) - RawEntries().size()].TFID);
    FillRawParameters();
}

bool TQVX_SingleDiffForm::ExportTo(const std::string& path) {
    std::vector<gnss::models::GpsTime> times;
    if (vectorAccess_)
        times = vectorAccess_->Times;
    else
        for (const QVX_SE_Epoch& e : raw_.Epochs) times.push_back(e.Time);
    std::vector<const RObsSeries*> visible;
    for (size_t i = 0; i < series_.size(); ++i)
        if (SeriesVisible(i)) visible.push_back(&series_[i]);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    // "Time;" header then one line per epoch; a series without a point within 1e-4 s of the epoch writes "0;".
    for (const std::string& line : ObsCsvLines(times, TimeMode(), visible)) out << line << "\r\n";
    return static_cast<bool>(out);
}

void TQVX_SingleDiffForm::ExportClick() {
    const QString path = QFileDialog::getSaveFileName(this, "Export", {}, "CSV files (*.csv)");
    if (path.isEmpty()) return;
    QString p = path;
    if (!p.endsWith(".csv", Qt::CaseInsensitive)) p += ".csv";
    if (!ExportTo(S(p))) MessageBoxFmt("Cannot write %s", {S(p)}, MsgDlgType::Error, {MsgDlgBtn::OK});
}

void TQVX_SingleDiffForm::Print() {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, 1);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialog.exec() != QDialog::Accepted) return;
    // The window is printed as a picture, scaled to fit the landscape page with its aspect ratio kept.
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName("Morvex print");
    QPainter painter(&printer);
    const QPixmap image = grab();
    const QRect page = painter.viewport();
    QSize size = image.size();
    size.scale(page.size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(page.topLeft(), size), image);
}

void TQVX_SingleDiffForm::SaveImage() {
    const QString path = QFileDialog::getSaveFileName(this, "Save image", {}, "PNG image (*.png);;JPEG image (*.jpg)");
    if (!path.isEmpty()) SaveChartImage(*ChartView, path);
}

}  // namespace qvx
