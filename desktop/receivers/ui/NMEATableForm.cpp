#include "NMEATableForm.h"

#include "FormHelpers.h"
#include "core/ProgramDatabase.h"
#include "core/Folders.h"
#include "core/MessageDialog.h"
#include "core/Units.h"
#include "localization/VectorGeometry.h"
#include "platform/Process.h"
#include "receivers/ReceiverShell.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QScatterSeries>
#include <QScrollBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace qvx {

namespace fs = std::filesystem;
using formhelpers::Named;
using formhelpers::Q;
using formhelpers::S;

namespace {

constexpr uint32_t kMsgLayerSelected = 20308;
constexpr int kLogTail = 3000, kLogLines = 30;

const char* const kTitles[] = {" N ", " E ", " U "};
const QColor kColors[] = {QColor(0, 128, 0), QColor(255, 0, 0), QColor(0, 0, 255)};

int64_t SteadySeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Value(const dao::Variant& v) { return v.IsNull() ? 0.0 : v.AsDouble(); }

// A receiver name as one folder name: its safe characters only.
std::string FolderName(const std::string& name) {
    std::string out;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') out.push_back(c);
    return out.empty() ? std::string("receiver") : out;
}

}  // namespace

TQVX_NMEATableForm::TQVX_NMEATableForm(TXNV_Database* project, QWidget* parent) : TQVX_MLang_Form(parent), project_(project) {
    setWindowTitle("NMEA");
    auto* top = new QVBoxLayout(this);
    auto* bar = Named(new QToolBar(this), "ToolBar1");
    tbLog = Named(new QToolButton(bar), "tbLog");
    tbLog->setText("Log");
    tbChart = Named(new QToolButton(bar), "tbChart");
    tbChart->setText("Chart");
    for (QToolButton* b : {tbLog, tbChart}) {
        b->setCheckable(true);
        b->setChecked(true);
        bar->addWidget(b);
    }
    top->addWidget(bar);
    auto* split = new QSplitter(Qt::Vertical, this);
    pChart = Named(new QWidget(split), "pChart");
    auto* cl = new QHBoxLayout(pChart);
    auto* chartView = new QChartView(pChart);
    chartView->chart()->legend()->setAlignment(Qt::AlignBottom);
    chartView->setMinimumHeight(200);
    Chart = chartView;
    cl->addWidget(chartView, 1);
    auto* right = new QVBoxLayout;
    cbMode = Named(new QComboBox(pChart), "cbMode");
    cbMode->addItems({"Point", "Line"});
    right->addWidget(cbMode);
    cbNShow = Named(new QCheckBox(" N ", pChart), "cbNShow");
    cbEShow = Named(new QCheckBox(" E ", pChart), "cbEShow");
    cbUShow = Named(new QCheckBox(" U ", pChart), "cbUShow");
    for (QCheckBox* c : {cbNShow, cbEShow, cbUShow}) {
        c->setChecked(true);
        right->addWidget(c);
        connect(c, &QCheckBox::clicked, this, [this] { UpdateChart(false); });
    }
    right->addStretch(1);
    cl->addLayout(right);
    pLog = Named(new QWidget(split), "pLog");
    auto* ll = new QVBoxLayout(pLog);
    mmLog = Named(new QPlainTextEdit(pLog), "mmLog");
    mmLog->setReadOnly(true);
    mmLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    ll->addWidget(mmLog);
    top->addWidget(split, 1);
    connect(cbMode, &QComboBox::currentIndexChanged, this, [this] { UpdateChart(false); });
    connect(tbChart, &QToolButton::toggled, pChart, &QWidget::setVisible);
    connect(tbLog, &QToolButton::toggled, pLog, &QWidget::setVisible);
    FormCreated();
}

TQVX_NMEATableForm::~TQVX_NMEATableForm() = default;

std::string TQVX_NMEATableForm::StreamLogPath(const std::string& receiverName) const {
    std::string folder = DataFolder ? DataFolder() : std::string();
    if (folder.empty()) folder = ReceiverShellSettings().DataFolder.string();
    if (folder.empty()) folder = GetTempFolder() + "Morvex Zava/RcvrsData";
    const fs::path dir = fs::path(folder) / "LOG" / FolderName(receiverName);
    std::error_code ec;
    fs::create_directories(dir, ec);
    return (dir / "stream.log").string();
}

void TQVX_NMEATableForm::WndProc(const platform::WindowMessage& m) {
    if (m.id == kMsgLayerSelected) LayerSelected(m.lParam == 1);
    TQVX_MLang_Form::WndProc(m);
}

void TQVX_NMEATableForm::LayerSelected(bool newData) {
    const RNmeaSelection s = Selection ? Selection() : RNmeaSelection{};
    if (s.HasNode && s.NmeaLayer) {
        changedLayer_ = changedLayer_ || s.LayerId != layerId_;
        layerId_ = s.LayerId;
        Refresh(layerId_, newData);
        return;
    }
    if (s.HasNode && s.ProjectNode) {
        changedLayer_ = changedLayer_ || !layerId_.empty();
        layerId_.clear();
    }
    Refresh(layerId_, false);
}

void TQVX_NMEATableForm::Refresh(const std::string& layerId, bool incremental) {
    if (layerId != layerId_) changedLayer_ = true;
    layerId_ = layerId;
    UpdateChart(incremental);
    UpdateLog();
}

void TQVX_NMEATableForm::UpdateChart(bool incremental) {
    if (busy_ || !project_) return;
    busy_ = true;
    struct Done {
        bool& b;
        ~Done() { b = false; }
    } done{busy_};
    if (!incremental) {
        newest_ = -10000;
        for (auto& p : points_) p.clear();
    }
    const bool layer = !layerId_.empty();
    int32_t layerId = 0;
    if (layer) layerId = std::stoi(layerId_);
    double alarm[3] = {0, 0, 0};
    std::string program;
    int32_t snap = 0;
    if (layer) {
        auto rs = project_->OpenRecordsetBound(
            "SELECT SnapID, AlarmN, AlarmE, AlarmU, FileNames FROM NmeaProps WHERE LayerID = ?", {layerId});
        if (!rs->Eof()) {
            snap = static_cast<int32_t>(Value(rs->GetValue("SnapID")));
            alarm[0] = Value(rs->GetValue("AlarmN"));
            alarm[1] = Value(rs->GetValue("AlarmE"));
            alarm[2] = Value(rs->GetValue("AlarmU"));
            const dao::Variant f = rs->GetValue("FileNames");
            program = f.IsNull() ? std::string() : f.AsString();
        }
    }
    if (layer && snap != 0 && !incremental) {
        // The snap object's position: a manual base, a reference point or a site.
        auto rs = project_->OpenRecordsetBound(
            "SELECT NmeaProps.ActiveC, AldoraBaseCoord.X AS BX, AldoraBaseCoord.Y AS BY, AldoraBaseCoord.Z AS BZ, "
            "ReferencePoint.X AS RX, ReferencePoint.Y AS RY, ReferencePoint.Z AS RZ, Site.X AS SX, Site.Y AS SY, "
            "Site.Z AS SZ FROM ((NmeaProps LEFT JOIN ReferencePoint ON NmeaProps.SnapID = ReferencePoint.PointID) "
            "LEFT JOIN Site ON NmeaProps.SnapID = Site.SiteID) LEFT JOIN AldoraBaseCoord ON NmeaProps.SnapID = "
            "AldoraBaseCoord.BCoordID WHERE NmeaProps.LayerID = ?",
            {layerId});
        if (!rs->Eof()) {
            const int kind = static_cast<int>(Value(rs->GetValue("ActiveC")));
            const char* prefix = kind == 8 ? "B" : kind == 9 ? "R" : kind == 10 ? "S" : nullptr;
            if (prefix)
                for (int i = 0; i < 3; ++i) ref_[i] = Value(rs->GetValue(std::string(prefix) + "XYZ"[i]));
            else
                for (double& r : ref_) r = kind;  // kinds 1 to 7 stand for their own number
        }
    }
    // The positions: raw coordinates of the layer's objects, newer than the newest charted.
    const std::string sql =
        "SELECT Objects.ObjectID, Objects.Time, Coords.X, Coords.Y, Coords.Z, Objects.State FROM Objects INNER JOIN "
        "Coords ON Objects.ObjectID = Coords.ObjectID" +
        std::string(layer ? " WHERE Objects.LayerID = ? AND Objects.Time > ?" : "") + " ORDER BY Objects.Time";
    auto rs = layer ? project_->OpenRecordsetBound(sql, {layerId, static_cast<double>(newest_) / 10000.0})
                    : project_->OpenRecordsetBound(sql, {});
    bool first = true;
    const int unit = LengthUnit ? LengthUnit() : 7;
    const bool active[3] = {cbNShow->isChecked(), cbEShow->isChecked(), cbUShow->isChecked()};
    bool alarmNow = false;
    for (; !rs->Eof(); rs->MoveNext()) {
        const double x = Value(rs->GetValue("X")), y = Value(rs->GetValue("Y")), z = Value(rs->GetValue("Z"));
        if (first && !incremental && (!layer || snap == 0)) {
            ref_[0] = x;
            ref_[1] = y;
            ref_[2] = z;
        }
        first = false;
        double east = 0, north = 0, up = 0;
        VectorToNEU(ref_[0], ref_[1], ref_[2], x - ref_[0], y - ref_[1], z - ref_[2], east, north, up);
        const double neu[3] = {north, east, up};
        const int64_t t = std::llround(Value(rs->GetValue("Time")) * 10000.0);
        for (int c = 0; c < 3; ++c) {
            if (!active[c]) continue;
            points_[c].push_back(QPointF(static_cast<double>(t) / 10000.0, ConvertUnits(7, unit, neu[c])));
            if (incremental && alarm[c] > 0 && std::fabs(neu[c]) > alarm[c]) alarmNow = true;
        }
    }
    rs.reset();
    if (alarmNow && !program.empty()) RunAlarm(program);
    const int c = active[0] ? 0 : active[1] ? 1 : 2;
    if (!points_[c].empty()) newest_ = std::llround(points_[c].back().x() * 10000.0);
    Redraw();
}

void TQVX_NMEATableForm::RunAlarm(const std::string& path) {
    // An alarm program runs only once the user has agreed to this path, and
    // at most once a minute: a stream of bad positions starts no storm of processes.
    auto ok = confirmed_.find(path);
    if (ok == confirmed_.end()) {
        const bool yes = ConfirmAlarm ? ConfirmAlarm(path)
                                      : MessageBoxFmt("Run the alarm program %s?", {path}, MsgDlgType::Confirmation,
                                                      {MsgDlgBtn::Yes, MsgDlgBtn::No}) == mrYes;
        ok = confirmed_.emplace(path, yes).first;
    }
    if (!ok->second) return;
    const int64_t now = SteadySeconds();
    auto last = lastAlarm_.find(path);
    if (last != lastAlarm_.end() && now - last->second < 60) return;
    lastAlarm_[path] = now;
    ++alarms_;
    try {
        if (StartAlarm)
            StartAlarm(path);
        else
            platform::RunAndWaitW(path, {}, 10);
    } catch (const std::exception&) {
        // A failing alarm program is ignored.
    }
}

void TQVX_NMEATableForm::Redraw() {
    auto* view = static_cast<QChartView*>(Chart);
    QChart* chart = view->chart();
    chart->removeAllSeries();
    // A removed axis is the caller's to free.
    for (QAbstractAxis* a : chart->axes()) {
        chart->removeAxis(a);
        delete a;
    }
    auto* ax = new QValueAxis;
    ax->setTitleText("Time");
    ax->setLabelFormat("%.0f");
    auto* ay = new QValueAxis;
    chart->addAxis(ax, Qt::AlignBottom);
    chart->addAxis(ay, Qt::AlignLeft);
    const bool active[3] = {cbNShow->isChecked(), cbEShow->isChecked(), cbUShow->isChecked()};
    double minX = 0, maxX = 1, minY = -0.01, maxY = 0.01;
    bool any = false;
    for (int c = 0; c < 3; ++c) {
        if (!active[c]) continue;
        QXYSeries* s = nullptr;
        if (cbMode->currentIndex() == 0) {
            auto* sc = new QScatterSeries;
            sc->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
            sc->setMarkerSize(3);
            sc->setBorderColor(kColors[c]);
            s = sc;
        } else {
            s = new QLineSeries;
        }
        s->setName(kTitles[c]);
        s->setColor(kColors[c]);
        s->append(QList<QPointF>(points_[c].begin(), points_[c].end()));
        for (const QPointF& p : points_[c]) {
            if (!any) {
                minX = maxX = p.x();
                minY = maxY = p.y();
                any = true;
            }
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
        chart->addSeries(s);
        s->attachAxis(ax);
        s->attachAxis(ay);
    }
    if (maxX <= minX) maxX = minX + 1;
    if (maxY - minY < 0.02) {
        minY -= 0.01;
        maxY += 0.01;
    }
    NiceTicks(*ax, minX, maxX);
    NiceTicks(*ay, minY, maxY);
}

void NiceTicks(QValueAxis& axis, double lo, double hi) {
    if (!(hi > lo)) hi = lo + 1;
    // The step of 1, 2 or 5 times a power of ten that gives 4 to 10 intervals.
    const double raw = (hi - lo) / 5;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10 * power;
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= raw * 0.999) {
            step = m * power;
            break;
        }
    const double first = std::floor(lo / step + 1e-9) * step, last = std::ceil(hi / step - 1e-9) * step;
    axis.setRange(first, last > first ? last : first + step);
    axis.setTickType(QValueAxis::TicksDynamic);
    axis.setTickAnchor(first);
    axis.setTickInterval(step);
    axis.setMinorTickCount(0);
    // Decimals of the step itself (0.05 two, 20 none).
    const int places = std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 9);
    axis.setLabelFormat(QString("%.%1f").arg(places));
}

void TQVX_NMEATableForm::UpdateLog() {
    if (changedLayer_) {
        logPath_.clear();
        logPos_ = 0;
        mmLog->clear();
        if (!layerId_.empty() && project_) {
            dao::Variant name;
            project_->QueryValueBound("SELECT ReceiverName FROM NmeaProps WHERE LayerID = ?", {std::stoi(layerId_)}, 0, name);
            if (!name.IsNull() && !name.AsString().empty()) {
                const std::string path = StreamLogPath(name.AsString());
                std::error_code ec;
                const auto size = fs::file_size(path, ec);
                if (!ec) {
                    logPath_ = path;
                    logPos_ = size > static_cast<uintmax_t>(kLogTail) ? static_cast<int64_t>(size) - kLogTail : 0;
                }
            }
        }
        changedLayer_ = false;
    }
    if (logPath_.empty()) return;
    std::ifstream in(logPath_, std::ios::binary);
    if (!in) return;
    in.seekg(logPos_);
    std::string added((std::istreambuf_iterator<char>(in)), {});
    logPos_ += static_cast<int64_t>(added.size());
    if (added.empty()) return;
    QString text = mmLog->toPlainText() + QString::fromLocal8Bit(added.data(), static_cast<qsizetype>(added.size()));
    QStringList lines = text.split('\n');
    // A text that ends a line has an empty last piece, which is no line.
    const int limit = !lines.isEmpty() && lines.back().isEmpty() ? kLogLines + 1 : kLogLines;
    while (lines.size() > limit) lines.removeFirst();
    mmLog->setPlainText(lines.join('\n'));
    mmLog->verticalScrollBar()->setValue(mmLog->verticalScrollBar()->maximum());
}

std::string TQVX_NMEATableForm::LogText() const { return S(mmLog->toPlainText()); }

}  // namespace qvx
