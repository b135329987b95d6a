#include "HeightProfileForm.h"

#include "ChartSupport.h"
#include "SitePropsForm.h"
#include "core/ExceptionHandler.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "gnss/Satellites.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "project/Recordset.h"
#include "project/Scenario.h"
#include "project/Stop.h"
#include "project/Vector.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScatterSeries>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qvx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

TOccupationAntenna OccupationAntenna(const TQVX_Antenna& a) {
    TOccupationAntenna o;
    o.Slant = a.Slant;
    o.ToARP = a.ToARP;
    o.Height = a.Height;
    o.SerialNumber = a.SerialNumber;
    o.AntennaType = a.ID;
    o.DeltaH = a.DeltaH;
    o.DeltaE = a.DeltaE;
    o.DeltaN = a.DeltaN;
    return o;
}

template <class F>
void Guarded(F&& f) {
    try {
        f();
    } catch (const std::exception&) {
        HandleApplicationException(std::current_exception());
    }
}

}  // namespace

TQVX_HeightProfileForm::TQVX_HeightProfileForm(TQVX_ProcessManager& manager, QWidget* parent)
    : TQVX_MLang_Form(parent), manager_(manager) {
    setObjectName("QVX_HeightProfileForm");
    setWindowTitle("Height profile");
    auto* top = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    tbSatellites = new QToolButton;
    tbSatellites->setObjectName("tbSatellites");
    tbSatellites->setText("Satellites");
    tbSatellites->setCheckable(true);
    tbSatellites->setEnabled(false);
    tools->addWidget(tbSatellites);
    tools->addStretch();
    top->addLayout(tools);
    auto* vertical = new QSplitter(Qt::Vertical);
    auto* split = new QSplitter;
    ViewDBGrid = new QTableWidget;
    ViewDBGrid->setObjectName("ViewDBGrid");
    ViewDBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ViewDBGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ViewDBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ViewDBGrid->verticalHeader()->hide();
    ViewDBGrid->setWordWrap(false);
    ViewDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ViewDBGrid, &QTableWidget::itemSelectionChanged, this, [this] {
        if (!filling_) Guarded([&] { RefreshSelection(); });
    });
    auto* left = new QWidget;
    auto* ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->addWidget(ViewDBGrid, 1);
    lbStatus = new QLabel;
    ll->addWidget(lbStatus);
    split->addWidget(left);

    auto* right = new QWidget;
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    cbMode = new QComboBox;
    cbMode->setObjectName("cbMode");
    connect(cbMode, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { Guarded([&] { SetMode(cbMode->itemData(i).toInt()); }); });
    cbInvers = new QCheckBox("Switch axes");
    cbInvers->setObjectName("cbInvers");
    connect(cbInvers, &QCheckBox::toggled, this, [this] {
        Guarded([&] {
            DrawChart();
            RefreshSelection();
        });
    });
    row->addWidget(cbMode);
    row->addWidget(cbInvers);
    row->addStretch();
    rl->addLayout(row);
    AChart = new QChart;
    AChart->legend()->hide();
    ChartView = new QChartView(AChart);
    ChartView->setObjectName("ChartView");
    ChartView->setRubberBand(QChartView::RectangleRubberBand);
    rl->addWidget(ChartView, 1);
    split->addWidget(right);
    split->setStretchFactor(1, 2);
    vertical->addWidget(split);
    bottomPanel_ = new QWidget;
    bottomPanel_->setMinimumHeight(100);
    auto* bl = new QHBoxLayout(bottomPanel_);
    bl->setContentsMargins(0, 0, 0, 0);
    auto grid = [](const char* name, const QStringList& heads) {
        auto* g = new QTableWidget;
        g->setObjectName(name);
        g->setColumnCount(heads.size());
        g->setHorizontalHeaderLabels(heads);
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setSelectionMode(QAbstractItemView::SingleSelection);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->verticalHeader()->hide();
        return g;
    };
    SatDBGrid = grid("SatDBGrid", {"System", "Satellite", Q(GetStr(433)), Q(Trim(GetStr(268)))});
    ObsDBGrid = grid("ObsDBGrid", {"ObsType", "Observation", "LLI", "SigStrength"});
    bl->addWidget(SatDBGrid, 1);
    bl->addWidget(ObsDBGrid, 1);
    vertical->addWidget(bottomPanel_);
    bottomPanel_->hide();
    top->addWidget(vertical);
    connect(tbSatellites, &QToolButton::toggled, this, [this](bool on) {
        bottomPanel_->setVisible(on && source_.View == pvRecordset);
        if (on) Guarded([&] { ShowSatellites(); });
    });
    connect(ViewDBGrid, &QTableWidget::currentCellChanged, this, [this] {
        if (!filling_ && bottomPanel_->isVisible()) Guarded([&] { ShowSatellites(); });
        UpdateStatus();
    });
    connect(SatDBGrid, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (filling_ || row < 0) return;
        currentSat_ = SatDBGrid->item(row, 0)->data(Qt::UserRole).toInt();
        Guarded([&] { ShowObservations(); });
    });

    pmGrid = new QMenu(this);
    miEnable = pmGrid->addAction("Enable", this, [this] { Guarded([&] { miEnableClick(true); }); });
    miEnable->setObjectName("miEnable");
    miDisable = pmGrid->addAction("Disable", this, [this] { Guarded([&] { miEnableClick(false); }); });
    miDisable->setObjectName("miDisable");
    pmGrid->addAction("Select all", this, [this] { Guarded([&] { miSelectAllClick(); }); })->setShortcut(QKeySequence("Ctrl+A"));
    pmGrid->addAction("Deselect all", this, [this] { Guarded([&] { miDeselectAllClick(); }); })->setShortcut(QKeySequence("Ctrl+D"));
    pmGrid->addAction("Invert selection", this, [this] { Guarded([&] { miInvertSelectionClick(); }); })
        ->setShortcut(QKeySequence("Ctrl+I"));
    miSplit = pmGrid->addAction("Split by current record", this, [this] { Guarded([&] { miSplitClick(); }); });
    miSplit->setObjectName("miSplit");
    miMakeStop = pmGrid->addAction("Make stop", this, [this] { Guarded([&] { miMakeStopClick(); }); });
    miMakeStop->setObjectName("miMakeStop");
    miMakeStop->setVisible(false);
    connect(ViewDBGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        const bool selected = !ViewDBGrid->selectionModel()->selectedRows().isEmpty();
        miEnable->setVisible(selected);
        miDisable->setVisible(selected);
        miSplit->setVisible(source_.View == pvRecordset);
        pmGrid->popup(ViewDBGrid->viewport()->mapToGlobal(p));
    });
    RunStopDialog = [](TQVX_SitePropsForm& f) { return f.exec() == QDialog::Accepted; };
    FillModes();
}

TQVX_HeightProfileForm::~TQVX_HeightProfileForm() {
    if (TrackChanged) TrackChanged({});
}

std::string TQVX_HeightProfileForm::TimeText(GpsTime t) const {
    return TQVX_Scenario::FormatTime(manager_.Properties() ? manager_.Properties()->TimeMode : 0, "", true, t);
}

void TQVX_HeightProfileForm::FillModes() {
    cbMode->clear();
    for (int m : ProfileModes(source_.View)) cbMode->addItem(Q(m == 3 ? Trim(GetStr(108)) : ProfileModeName(m)), m);
    cbMode->setEnabled(source_.View == pvSolution || source_.View == pvRecordset);
    const int i = cbMode->findData(3);
    cbMode->setCurrentIndex(i);
    mode_ = 3;
}

void TQVX_HeightProfileForm::SetProfileObject(TQVX_Feature* object) {
    if (object == object_) return;
    WaitCursor wait;
    const ProfileView before = source_.View;
    object_ = object;
    source_ = {};
    source_.View = object ? ProfileViewOfType(object->Kind) : pvNone;
    source_.ObjectID = object ? object->ID : 0;
    miMakeStop->setVisible(false);
    if (source_.View == pvRecordset) {
        auto* r = static_cast<TQVX_Recordset*>(object);
        if (r->Antenna) {
            const AntennaOffsets o = r->Antenna->GetOffsets();
            source_.AntennaNEU = {o.North, o.East, o.Up};
        }
        source_.StaticAt = r->RecType == 0;
        source_.ApproximatePosition = {r->X, r->Y, r->Z};
        miMakeStop->setVisible(r->RecType == 2);
    } else if (source_.View == pvSolution) {
        auto* s = static_cast<TQVX_Solution*>(object);
        if (s->Vector && s->Vector->Rec1)
            if (TQVX_Site* site = s->Vector->Rec1->GetSite()) {
                source_.BasePosition = {site->GetX(), site->GetY(), site->GetZ()};
                source_.HasBase = true;
            }
    }
    if (before != source_.View) FillModes();
    tbSatellites->setEnabled(source_.View == pvRecordset);
    bottomPanel_->setVisible(tbSatellites->isChecked() && source_.View == pvRecordset);
    OpenData();
    DrawChart();
    RefreshSelection();
}

void TQVX_HeightProfileForm::OpenData() {
    rows_ = source_.View == pvNone ? std::vector<RProfileRow>{} : LoadProfileRows(*manager_.ProjectDatabase(), source_);
    FillTable();
}

void TQVX_HeightProfileForm::FillTable() {
    const std::vector<int32_t> keep = Selection();
    filling_ = true;
    ViewDBGrid->setUpdatesEnabled(false);
    const QStringList heads = {Q(Trim(GetStr(75))), "Enabled", "X", "Y", "Z", "PDOP", "Satellites"};
    ViewDBGrid->clear();
    ViewDBGrid->setColumnCount(heads.size());
    ViewDBGrid->setHorizontalHeaderLabels(heads);
    ViewDBGrid->setRowCount(static_cast<int>(rows_.size()));
    for (size_t i = 0; i < rows_.size(); ++i) {
        const RProfileRow& r = rows_[i];
        const int row = static_cast<int>(i);
        auto* t = new QTableWidgetItem(Q(TimeText(r.Time)));
        t->setData(Qt::UserRole, r.Key);
        ViewDBGrid->setItem(row, 0, t);
        ViewDBGrid->setItem(row, 1, new QTableWidgetItem(r.Enabled ? "Yes" : "No"));
        for (int c = 0; c < 3; ++c)
            ViewDBGrid->setItem(row, 2 + c, new QTableWidgetItem(r.HasPosition ? QString::number(r.Position[static_cast<size_t>(c)], 'f', 4) : QString()));
        ViewDBGrid->setItem(row, 5, new QTableWidgetItem(QString::number(r.Pdop, 'f', 1)));
        ViewDBGrid->setItem(row, 6, new QTableWidgetItem(QString::number(r.SatUsed)));
    }
    ViewDBGrid->resizeColumnsToContents();
    ViewDBGrid->setUpdatesEnabled(true);
    filling_ = false;
    SetSelection(keep);
}

std::vector<int32_t> TQVX_HeightProfileForm::Selection() const {
    std::vector<int32_t> keys;
    for (const QModelIndex& i : ViewDBGrid->selectionModel()->selectedRows())
        if (static_cast<size_t>(i.row()) < rows_.size()) keys.push_back(rows_[static_cast<size_t>(i.row())].Key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

void TQVX_HeightProfileForm::SetSelection(const std::vector<int32_t>& keys) {
    const std::set<int32_t> wanted(keys.begin(), keys.end());
    filling_ = true;
    ViewDBGrid->setUpdatesEnabled(false);
    ViewDBGrid->clearSelection();
    QItemSelection sel;
    int last = -1;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (wanted.count(rows_[i].Key)) {
            const int r = static_cast<int>(i);
            sel.select(ViewDBGrid->model()->index(r, 0), ViewDBGrid->model()->index(r, ViewDBGrid->columnCount() - 1));
            last = r;
        }
    ViewDBGrid->selectionModel()->select(sel, QItemSelectionModel::Select);
    if (last >= 0) ViewDBGrid->scrollToItem(ViewDBGrid->item(last, 0));
    ViewDBGrid->setUpdatesEnabled(true);
    filling_ = false;
    RefreshSelection();
}

void TQVX_HeightProfileForm::SetMode(int mode) {
    mode_ = mode;
    const int i = cbMode->findData(mode);
    if (i >= 0) cbMode->setCurrentIndex(i);
    DrawChart();
    RefreshSelection();
}

void TQVX_HeightProfileForm::DrawChart() {
    ClearChart(*AChart);
    points_.clear();
    pointRows_.clear();
    enabledSeries_ = new QScatterSeries;
    selectedSeries_ = new QScatterSeries;
    for (QScatterSeries* s : {enabledSeries_, selectedSeries_}) {
        s->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
        s->setMarkerSize(4);
        s->setPen(Qt::NoPen);
    }
    enabledSeries_->setColor(QColor(0, 128, 0));
    selectedSeries_->setColor(QColor(255, 0, 0));
    TQVX_ProjectProperties* p = manager_.Properties();
    const DisplayHeightFn height = p ? DisplayHeightFn([p](double x, double y, double z) { return p->DisplayHeight(x, y, z); })
                                     : DisplayHeightFn();
    const int mode = source_.View == pvTriangle ? 3 : mode_;
    QList<QPointF> list;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const RProfileRow& r = rows_[i];
        if (!r.Enabled) continue;
        const auto v = ProfileValue(mode, r, height);
        if (!v) continue;
        const double t = static_cast<double>(r.Time) / kTicksPerSecond;
        points_.push_back({t, *v});
        pointRows_.push_back(i);
        list.append(cbInvers->isChecked() ? QPointF(*v, t) : QPointF(t, *v));
    }
    enabledSeries_->replace(list);
    AChart->addSeries(enabledSeries_);
    AChart->addSeries(selectedSeries_);
    auto* x = new QValueAxis;
    auto* y = new QValueAxis;
    std::string modeTitle = ProfileModeName(mode);
    if (mode == 1 || mode == 2 || mode == 6 || mode == 7) modeTitle += ",°";
    std::string timeTitle;
    TimeModeName(p ? p->TimeMode : 0, timeTitle);
    x->setTitleText(Q(cbInvers->isChecked() ? modeTitle : timeTitle));
    y->setTitleText(Q(cbInvers->isChecked() ? GetStr(216) : modeTitle));
    x->setLabelFormat(cbInvers->isChecked() ? "%.4f" : "%.0f");
    y->setLabelFormat(cbInvers->isChecked() ? "%.0f" : "%.4f");
    AChart->addAxis(x, Qt::AlignBottom);
    AChart->addAxis(y, Qt::AlignLeft);
    for (QScatterSeries* s : {enabledSeries_, selectedSeries_}) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    // A rubber-band zoom selects the rows it encloses (once both axes moved).
    auto zoomed = [this, x, y] {
        if (zoomBusy_ || filling_) return;
        zoomBusy_ = true;
        QTimer::singleShot(0, this, [this, x, y] {
            zoomBusy_ = false;
            if (!AChart->isZoomed()) return;
            const bool inv = cbInvers->isChecked();
            Guarded([&] {
                if (inv) SelectInChartWindow(y->min(), y->max(), x->min(), x->max());
                else SelectInChartWindow(x->min(), x->max(), y->min(), y->max());
            });
        });
    };
    connect(x, &QValueAxis::rangeChanged, this, zoomed);
    connect(y, &QValueAxis::rangeChanged, this, zoomed);
    filling_ = true;
    if (!list.isEmpty()) {
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        for (const QPointF& q : list) x0 = std::min(x0, q.x()), x1 = std::max(x1, q.x()), y0 = std::min(y0, q.y()), y1 = std::max(y1, q.y());
        const double dx = std::max(1e-6, (x1 - x0) * 0.02), dy = std::max(1e-6, (y1 - y0) * 0.05);
        x->setRange(x0 - dx, x1 + dx);
        y->setRange(y0 - dy, y1 + dy);
    }
    filling_ = false;
}

void TQVX_HeightProfileForm::ShowSatellites() {
    const int row = ViewDBGrid->currentRow();
    filling_ = true;
    SatDBGrid->setRowCount(0);
    ObsDBGrid->setRowCount(0);
    filling_ = false;
    if (source_.View != pvRecordset || row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
    const auto sats = EpochSatellites(*manager_.ProjectDatabase(), rows_[static_cast<size_t>(row)].Key);
    filling_ = true;
    SatDBGrid->setRowCount(static_cast<int>(sats.size()));
    int keep = sats.empty() ? -1 : 0;
    for (size_t i = 0; i < sats.size(); ++i) {
        int system = 0, number = 0;
        SplitSatNumber(static_cast<SatNumber>(sats[i].SatNum), system, number);
        auto* first = new QTableWidgetItem(Q(SystemIndexToName(system)));
        first->setData(Qt::UserRole, sats[i].SatNum);
        const int r = static_cast<int>(i);
        SatDBGrid->setItem(r, 0, first);
        SatDBGrid->setItem(r, 1, new QTableWidgetItem(QString::number(number)));
        SatDBGrid->setItem(r, 2, new QTableWidgetItem(QString::number(sats[i].Azimuth, 'f', 1)));
        SatDBGrid->setItem(r, 3, new QTableWidgetItem(QString::number(sats[i].Elevation, 'f', 1)));
        if (sats[i].SatNum == currentSat_) keep = r;  // the satellite stays while the epoch changes
    }
    filling_ = false;
    if (keep >= 0) {
        SatDBGrid->setCurrentCell(keep, 0);
        currentSat_ = sats[static_cast<size_t>(keep)].SatNum;
        ShowObservations();
    }
}

void TQVX_HeightProfileForm::ShowObservations() {
    ObsDBGrid->setRowCount(0);
    const int row = ViewDBGrid->currentRow();
    if (row < 0 || static_cast<size_t>(row) >= rows_.size() || currentSat_ == 0) return;
    const auto obs = EpochObservations(*manager_.ProjectDatabase(), manager_.ParamDatabase(), rows_[static_cast<size_t>(row)].Key,
                                       currentSat_);
    ObsDBGrid->setRowCount(static_cast<int>(obs.size()));
    for (size_t i = 0; i < obs.size(); ++i) {
        const int r = static_cast<int>(i);
        ObsDBGrid->setItem(r, 0, new QTableWidgetItem(Q(obs[i].Type)));
        ObsDBGrid->setItem(r, 1, new QTableWidgetItem(QString::number(obs[i].Value, 'f', 3)));
        ObsDBGrid->setItem(r, 2, new QTableWidgetItem(QString::number(obs[i].LLI)));
        ObsDBGrid->setItem(r, 3, new QTableWidgetItem(QString::number(obs[i].SigStrength)));
    }
}

void TQVX_HeightProfileForm::SelectInChartWindow(double t1, double t2, double v1, double v2) {
    std::vector<int32_t> keys;
    for (size_t i = 0; i < points_.size(); ++i) {
        const auto& [t, v] = points_[i];
        if (t >= t1 && t <= t2 && v >= v1 && v <= v2) keys.push_back(rows_[pointRows_[i]].Key);
    }
    SetSelection(keys);
}

void TQVX_HeightProfileForm::RefreshSelection() {
    const std::vector<int32_t> keys = Selection();
    const std::set<int32_t> chosen(keys.begin(), keys.end());
    std::vector<std::pair<double, double>> track;
    QList<QPointF> red;
    if (selectedSeries_ && enabledSeries_) {
        const QList<QPointF> all = enabledSeries_->points();
        for (size_t i = 0; i < pointRows_.size() && i < static_cast<size_t>(all.size()); ++i) {
            const RProfileRow& r = rows_[pointRows_[i]];
            if (!chosen.count(r.Key)) continue;
            red.append(all[static_cast<qsizetype>(i)]);
        }
        selectedSeries_->replace(red);
    }
    const bool trackShown = source_.View != pvRecordset || !source_.StaticAt;
    for (const RProfileRow& r : rows_) {
        double lat = 0, lon = 0;
        if (chosen.count(r.Key) && r.Enabled && trackShown && RowLatLon(r, lat, lon)) track.push_back({lon, lat});
    }
    UpdateStatus();
    if (TrackChanged) TrackChanged(track);
}

void TQVX_HeightProfileForm::UpdateStatus() {
    if (rows_.empty()) {
        lbStatus->setText(Q(GetStr(157)));
        return;
    }
    const int current = std::max(0, ViewDBGrid->currentRow()) + 1;
    lbStatus->setText(Q(GetStr(368) + " " + std::to_string(current) + " " + GetStr(531) + " " + std::to_string(rows_.size()) +
                        " (" + std::to_string(Selection().size()) + ")"));
}

void TQVX_HeightProfileForm::miEnableClick(bool enable) {
    const std::vector<int32_t> keys = Selection();
    if (keys.empty() || source_.View == pvNone) return;
    WaitCursor wait;
    ChartView->setEnabled(false);
    SetProfileRowsEnabled(*manager_.ProjectDatabase(), source_, keys, enable);
    if (source_.View == pvRecordset) {
        auto* r = static_cast<TQVX_Recordset*>(object_);
        try {
            r->ComputeMeanPosition();
            r->Write();
        } catch (const std::exception&) {
            HandleApplicationException(std::current_exception());
        }
    }
    OpenData();
    DrawChart();
    SetSelection(keys);
    ChartView->setEnabled(true);
    manager_.InvalidateLayers(source_.View == pvSolution ? 1u << 5 : source_.View == pvRecordset ? 1u << 3 : 1u << 7, true);
}

void TQVX_HeightProfileForm::miSelectAllClick() {
    std::vector<int32_t> keys;
    for (const RProfileRow& r : rows_) keys.push_back(r.Key);
    SetSelection(keys);
}

void TQVX_HeightProfileForm::miDeselectAllClick() { SetSelection({}); }

void TQVX_HeightProfileForm::miInvertSelectionClick() {
    const std::vector<int32_t> now = Selection();
    if (now.empty()) return miSelectAllClick();
    const std::set<int32_t> chosen(now.begin(), now.end());
    std::vector<int32_t> keys;
    for (const RProfileRow& r : rows_)
        if (!chosen.count(r.Key)) keys.push_back(r.Key);
    SetSelection(keys);
}

void TQVX_HeightProfileForm::SelectInMapArea(bool remove, bool add, double lat1, double lon1, double lat2, double lon2) {
    if (source_.View == pvRecordset && source_.StaticAt) return;  // no track on the map
    std::vector<int32_t> keys = (add || remove) ? Selection() : std::vector<int32_t>{};
    const std::vector<int32_t> inside = RowsInArea(rows_, lat1, lon1, lat2, lon2);
    if (remove) {
        const std::set<int32_t> drop(inside.begin(), inside.end());
        keys.erase(std::remove_if(keys.begin(), keys.end(), [&](int32_t k) { return drop.count(k) > 0; }), keys.end());
    } else {
        keys.insert(keys.end(), inside.begin(), inside.end());
    }
    SetSelection(keys);
}

void TQVX_HeightProfileForm::miSplitClick() {
    if (source_.View != pvRecordset) return;
    const int row = ViewDBGrid->currentRow();
    if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
    auto* r = static_cast<TQVX_Recordset*>(object_);
    const int32_t id = r->ID;
    setEnabled(false);
    struct Enable {
        QWidget* w;
        ~Enable() { w->setEnabled(true); }
    } enable{this};
    manager_.SplitRecordsetAt(r, rows_[static_cast<size_t>(row)].Time);
    object_ = nullptr;
    SetProfileObject(manager_.RecordsetByID(id));
    if (ObjectsChanged) ObjectsChanged();
}

void TQVX_HeightProfileForm::miMakeStopClick() {
    if (source_.View != pvRecordset) return;
    const std::vector<int32_t> keys = Selection();
    if (keys.empty()) {
        MessageBoxFmt("%s", {std::string("No select epoch")}, MsgDlgType::Information, {MsgDlgBtn::OK});
        return;
    }
    auto* r = static_cast<TQVX_Recordset*>(object_);
    const RMakeStopSpan span = MakeStopSpan(*manager_.ProjectDatabase(), r->ID, keys);
    if (span.Selected == 0) {
        MessageBoxFmt("%s", {std::string("No select epoch")}, MsgDlgType::Information, {MsgDlgBtn::OK});
        return;
    }
    TOccupationRecord record;
    record.BegTime = span.Begin;
    record.EndTime = span.End;
    record.Static = true;
    record.GUID = NewTGUID();
    if (r->Antenna) record.Antenna = OccupationAntenna(*r->Antenna);
    std::unique_ptr<TQVX_Stop> temporary = manager_.CreateStop(r->ID, record, true, nullptr);
    if (!temporary) return;
    TQVX_SitePropsForm dialog(manager_, *temporary, this);
    dialog.setWindowTitle("Create stop");
    dialog.pnCoordinates->hide();
    dialog.sbSnapTo->hide();
    dialog.MakeStopParams = new TQVX_MakeStopParamsForm(dialog.pnMakeStop);
    dialog.pnMakeStop->layout()->addWidget(dialog.MakeStopParams);
    dialog.MakeStopParams->SetCounts(span.All, span.Selected, span.All - span.Selected, span.Intersections);
    dialog.pnMakeStop->show();
    if (!RunStopDialog(dialog)) return;
    record.Name = dialog.GetEditedName();
    record.Comment = dialog.meComment->toPlainText().toStdString();
    if (const TQVX_Antenna* a = dialog.AntennaCopy()) record.Antenna = OccupationAntenna(*a);
    // The stops the new one overlaps go first (their occupations merge back).
    for (int32_t id : span.IntersectingStops) {
        const TQVX_ObjectList& stops = manager_.Stops();
        for (int i = 0; i < stops.Count(); ++i)
            if (stops.Items(i)->ID == id) {
                manager_.DeleteStop(static_cast<TQVX_Stop*>(stops.Items(i)));
                break;
            }
    }
    const auto made = SplitOccupationForStop(*manager_.ProjectDatabase(), r->ID, keys, span, record);
    if (!made) return;
    manager_.CreateStop(r->ID, *made, false, nullptr);
    OpenData();
    DrawChart();
    RefreshSelection();
    manager_.InvalidateLayers(1u << 2, true);
    if (ObjectsChanged) ObjectsChanged();
}

}  // namespace qvx
