#include "VectorPropertyForm.h"
#include "WaitCursor.h"

#include "ChartSupport.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "core/Units.h"
#include "gnss/SatelliteSlots.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Scenario.h"
#include "project/Vector.h"

#include <QApplication>
#include <QAreaSeries>
#include <QCheckBox>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QSpinBox>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace qvx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

int ModeOf(TQVX_ProcessManager& m) { return m.Properties() ? m.Properties()->TimeMode : 0; }

const char* const kTimeModeNames[] = {"GPS seconds", "GPS week seconds", "GPS time", "UTC", "Local time"};

double XOf(int mode, gnss::models::GpsTime t) { return ChartTimeX(mode, t); }

}  // namespace

// --- common satellites --------------------------------------------------------

TQVX_CommonSatellitesForm::TQVX_CommonSatellitesForm(TQVX_ProcessManager& manager, TQVX_Vector& vector, QWidget* parent)
    : TQVX_MLang_Form(parent), manager_(manager), vector_(vector), timeMode_(ModeOf(manager)) {
    setObjectName("QVX_CommonSatellitesForm");
    auto* top = new QHBoxLayout(this);
    AChart = new QChart;
    AChart->legend()->setAlignment(Qt::AlignBottom);
    ChartView = new QChartView(AChart);
    ChartView->setObjectName("ChartView");
    ChartView->setRenderHint(QPainter::Antialiasing);
    ChartView->setMouseTracking(true);
    auto* left = new QVBoxLayout;
    left->addWidget(ChartView, 1);
    auto* status = new QHBoxLayout;
    lbX = new QLabel;
    lbY = new QLabel;
    status->addWidget(lbX);
    status->addWidget(lbY);
    status->addStretch();
    left->addLayout(status);
    top->addLayout(left, 1);

    auto* settings = new QVBoxLayout;
    btnRefresh = new QPushButton("Refresh");
    btnRefresh->setObjectName("btnRefresh");
    cbElevation = new QCheckBox(Q(GetStr(268)));
    cbElevation->setObjectName("cbElevation");
    cbElevation->setChecked(true);
    edMinElevation = new QSpinBox;
    edMinElevation->setObjectName("edMinElevation");
    edMinElevation->setRange(0, 90);
    edMinElevation->setValue(15);
    cbCommon = new QCheckBox(Q(GetStr(119)));
    cbCommon->setObjectName("cbCommon");
    cbCommon->setChecked(true);
    auto* elevRow = new QHBoxLayout;
    elevRow->addWidget(cbElevation);
    elevRow->addWidget(edMinElevation);
    settings->addLayout(elevRow);
    settings->addWidget(btnRefresh);
    settings->addWidget(cbCommon);
    gbSystems = new QGroupBox("Systems");
    auto* sl = new QVBoxLayout(gbSystems);
    for (int index : {1, 2, 3, 4, 5, 7, 8}) {
        auto* box = new QCheckBox(Q(SystemIndexToName(index)));
        box->setChecked(true);
        box->setProperty("system", index);
        connect(box, &QCheckBox::clicked, this, [this] { DrawChart(edMinElevation->value()); });
        SystemBoxes.push_back(box);
        sl->addWidget(box);
    }
    settings->addWidget(gbSystems);
    btnPrint = new QPushButton("Print");
    btnSave = new QPushButton("Save image");
    settings->addWidget(btnPrint);
    settings->addWidget(btnSave);
    settings->addStretch();
    top->addLayout(settings);

    connect(btnRefresh, &QPushButton::clicked, this, [this] { DrawChart(edMinElevation->value()); });
    connect(cbElevation, &QCheckBox::toggled, this, [this](bool on) {
        btnRefresh->setEnabled(on);
        if (AChart->series().size() > 1) AChart->series()[1]->setVisible(on);
    });
    connect(cbCommon, &QCheckBox::toggled, this, [this](bool on) {
        if (!AChart->series().isEmpty()) AChart->series()[0]->setVisible(on);
    });
    connect(btnPrint, &QPushButton::clicked, this, [this] {
        AChart->setTitle(windowTitle());
        PrintChart(*ChartView, this);
        AChart->setTitle({});
    });
    connect(btnSave, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, "Save image", {}, "PNG image (*.png);;JPEG image (*.jpg)");
        if (!path.isEmpty()) SaveChartImage(*ChartView, path);
    });
    setWindowTitle(Q("Common satellites: " + vector.GetName()));
    resize(900, 520);
    DrawChart(edMinElevation->value());
}

QString TQVX_CommonSatellitesForm::TimeText(int64_t t) const { return Q(TQVX_Scenario::FormatTime(timeMode_, "", true, t)); }

double TQVX_CommonSatellitesForm::AxisMaximum() const {
    for (QAbstractAxis* a : AChart->axes(Qt::Vertical))
        if (auto* v = qobject_cast<QValueAxis*>(a)) return v->max();
    return 0;
}

void TQVX_CommonSatellitesForm::DrawChart(int minElevation) {
    const WaitCursor wait;
    ClearChart(*AChart);
    lbX->clear();
    lbY->clear();
    points_.clear();
    if (!vector_.Rec1 || !vector_.Rec2) return;
    RCommonSatQuery q;
    q.BaseRecID = vector_.Rec1->ID;
    q.RoverRecID = vector_.Rec2->ID;
    q.MinElevation = minElevation;
    q.StepSeconds = CommonSatStepSeconds(vector_.Rec2->TimeInterval, vector_.GPSTimeEnd - vector_.GPSTimeBeg);
    if (const TQVX_ProjectProperties* p = manager_.Properties(); p && p->Sats)
        for (int i = 0; i < p->Sats->Count(); ++i)
            if (p->Sats->Items(i).Flags & sfExcluded) q.ExcludedSatellites.push_back(p->Sats->Items(i).Number);
    for (QCheckBox* b : SystemBoxes)
        if (!b->isChecked()) q.ExcludedSystems.push_back(b->property("system").toInt());
    try {
        points_ = LoadCommonSatellites(*manager_.ProjectDatabase(), q);
    } catch (const std::exception& e) {
        lbX->setText(Q(std::string("Query failed: ") + e.what()));
        return;
    }
    // Stairs: each count holds until the next plotted time.
    auto* common = new QLineSeries;
    auto* elev = new QLineSeries;
    for (size_t i = 0; i < points_.size(); ++i) {
        const double x = XOf(timeMode_, points_[i].Time);
        if (i > 0) {
            common->append(x, points_[i - 1].SatCount);
            elev->append(x, points_[i - 1].SatCountElev);
        }
        common->append(x, points_[i].SatCount);
        elev->append(x, points_[i].SatCountElev);
    }
    if (!points_.empty()) common->append(XOf(timeMode_, points_.back().Time), 0);
    auto* commonArea = new QAreaSeries(common);
    commonArea->setName(Q(GetStr(119)));
    commonArea->setColor(QColor(120, 170, 230, 160));
    auto* elevArea = new QAreaSeries(elev);
    // An area series does not own its line: each line goes with its area.
    common->setParent(commonArea);
    elev->setParent(elevArea);
    // UI 268 ends in ">=" already.
    elevArea->setName(Q(GetStr(268) + " " + std::to_string(minElevation)));
    elevArea->setColor(QColor(240, 160, 60, 180));
    AChart->addSeries(commonArea);
    AChart->addSeries(elevArea);
    QAbstractAxis* x = nullptr;
    if (timeMode_ >= 2) {
        auto* dt = new QDateTimeAxis;
        dt->setFormat("HH:mm:ss");
        x = dt;
    } else {
        auto* v = new QValueAxis;
        v->setLabelFormat("%.0f");
        x = v;
    }
    x->setTitleText(kTimeModeNames[std::clamp(timeMode_, 0, 4)]);
    auto* y = new QValueAxis;
    y->setRange(0, CommonSatAxisMaximum(points_));
    y->setLabelFormat("%d");
    // Whole satellite counts on the ticks.
    y->setTickType(QValueAxis::TicksDynamic);
    y->setTickAnchor(0);
    y->setTickInterval(CommonSatAxisMaximum(points_) > 24 ? 5 : 1);
    AChart->addAxis(x, Qt::AlignBottom);
    AChart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(commonArea), static_cast<QAbstractSeries*>(elevArea)}) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    commonArea->setVisible(cbCommon->isChecked());
    elevArea->setVisible(cbElevation->isChecked());
    connect(elevArea, &QAreaSeries::hovered, this, [this](const QPointF& p, bool state) {
        if (!state || points_.empty()) {
            lbX->clear();
            lbY->clear();
            return;
        }
        size_t best = 0;
        for (size_t i = 0; i < points_.size(); ++i)
            if (XOf(timeMode_, points_[i].Time) <= p.x()) best = i;
        lbX->setText(Q(GetStr(75)) + ": " + TimeText(points_[best].Time));
        lbY->setText(Q(GetStr(175)) + QString::number(points_[best].SatCountElev));
    });
}

// --- vector property ------------------------------------------------------------

TQVX_VectorProperty::TQVX_VectorProperty(TQVX_ProcessManager& manager, TQVX_Vector& vector, QWidget* parent)
    : TQVX_MLang_Form(parent), manager_(manager), vector_(vector) {
    setObjectName("QVX_VectorProperty");
    setWindowTitle("Vector Property");
    auto* top = new QVBoxLayout(this);
    auto* f = new QFormLayout;
    auto edit = [](const char* name) {
        auto* e = new QLineEdit;
        e->setObjectName(name);
        e->setReadOnly(true);
        return e;
    };
    cbVisible = new QCheckBox("Visible on map");
    cbVisible->setObjectName("cbVisible");
    f->addRow(cbVisible);
    auto ends = [&](const char* label, QLineEdit*& e, const char* name, QPushButton*& b, const char* caption) {
        auto* row = new QHBoxLayout;
        row->addWidget(e = edit(name), 1);
        row->addWidget(b = new QPushButton(caption));
        f->addRow(label, row);
    };
    ends("Base", edBase, "edBase", btnViewBase, "View base");
    ends("Rover", edRover, "edRover", btnViewRover, "View rover");
    auto times = [&](const char* label, QLineEdit*& date, QLineEdit*& time, const char* dn, const char* tn) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel("Date"));
        row->addWidget(date = edit(dn));
        row->addWidget(new QLabel("Time"));
        row->addWidget(time = edit(tn));
        f->addRow(label, row);
    };
    times("Begin", edBegDate, edBegTime, "edBegDate", "edBegTime");
    times("End", edEndDate, edEndTime, "edEndDate", "edEndTime");
    f->addRow("Time span", edSpan = edit("edSpan"));
    f->addRow("Epoch", edEpoch = edit("edEpoch"));
    auto* lengthRow = new QHBoxLayout;
    lengthRow->addWidget(edLength = edit("edLength"), 1);
    lengthRow->addWidget(lbLengthUnit = new QLabel);
    f->addRow("Length", lengthRow);
    top->addLayout(f);
    auto* buttons = new QHBoxLayout;
    btnClose = new QPushButton("Close");
    buttons->addStretch();
    buttons->addWidget(btnClose);
    buttons->addStretch();
    top->addLayout(buttons);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(cbVisible, &QCheckBox::clicked, this, [this] {
        if (ToggleVisible && !vectorGone_) ToggleVisible(vector_);
    });
    connect(btnViewBase, &QPushButton::clicked, this, [this] {
        if (ViewRecordset && !vectorGone_ && vector_.Rec1) ViewRecordset(*vector_.Rec1);
    });
    connect(btnViewRover, &QPushButton::clicked, this, [this] {
        if (ViewRecordset && !vectorGone_ && vector_.Rec2) ViewRecordset(*vector_.Rec2);
    });
    setAttribute(Qt::WA_DeleteOnClose);
    // A vector that goes away closes its window; the window then leaves it alone.
    vector_.ClosePropertyWindow = [this] {
        vectorGone_ = true;
        close();
    };
    resize(520, 330);
}

TQVX_VectorProperty::~TQVX_VectorProperty() {
    if (!vectorGone_) vector_.ClosePropertyWindow = nullptr;
}

void TQVX_VectorProperty::showEvent(QShowEvent* e) {
    Fill();
    TQVX_MLang_Form::showEvent(e);
}

void TQVX_VectorProperty::Fill() {
    if (vectorGone_) return;
    const auto p = LoadVectorProperty(*manager_.ProjectDatabase(), vector_.ID);
    if (!p) return;
    const int mode = ModeOf(manager_);
    {
        const QSignalBlocker block(cbVisible);
        cbVisible->setChecked(p->Visible);
    }
    edBase->setText(Q(p->BegName));
    edRover->setText(Q(p->EndName));
    edBegDate->setText(Q(TQVX_Scenario::FormatDate(mode, "", p->BegTime)));
    edBegTime->setText(Q(TQVX_Scenario::FormatTime(mode, "", false, p->BegTime)));
    edEndDate->setText(Q(TQVX_Scenario::FormatDate(mode, "", p->EndTime)));
    edEndTime->setText(Q(TQVX_Scenario::FormatTime(mode, "", false, p->EndTime)));
    const int64_t span = std::max<int64_t>(0, (p->EndTime - p->BegTime) / gnss::models::kTicksPerSecond);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%lld / %02lld:%02lld:%02lld", static_cast<long long>(span / 86400),
                  static_cast<long long>(span % 86400 / 3600), static_cast<long long>(span % 3600 / 60),
                  static_cast<long long>(span % 60));
    edSpan->setText(buf);
    edEpoch->setText(QString::number(p->Epochs));
    const TQVX_Params* params = ProcessParams();
    const int unit = params ? params->UnitLength : ucMeter;
    edLength->setText(QString::number(ConvertUnits(ucMeter, unit, p->Distance), 'f', 3));
    std::string name;
    UnitLongName(unit, name);
    lbLengthUnit->setText(Q(name));
}

}  // namespace qvx
