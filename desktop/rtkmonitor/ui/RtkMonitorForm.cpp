/*
 * Lets the user set up, start, watch and stop a real-time RTK run, and ties the run to the map,
 * the project and the kept settings. Settings turns the widgets into a configuration, and
 * StartSolving hands it to the monitor, with savers fed from the input threads where streams are
 * stored. A timer then calls Poll on the window thread, which moves solved epochs into the table,
 * the labels and the map's track. StopSolving ends the threads first, then shows what was left,
 * lets the savers go and imports the raw files; the savers must outlive the inputs that feed them.
 */
#include "RtkMonitorForm.h"

#include "MapFreeForm.h"
#include "core/RegistryValues.h"
#include "gnss/models/Troposphere.h"
#include "platform/Registry.h"
#include "receivers/MainThreadQueue.h"
#include "receivers/NtripClient.h"
#include "utils/GccBugs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>
#include <cmath>
#include <filesystem>

namespace qvx {

namespace {

// The source boxes hold a register entry's Index as their data, so these two choices need values
// that no entry uses.
constexpr int kFileChoice = -1;     // the source box's data of "Recorded file"
constexpr int kAddressChoice = -2;  // of "Stream address": a serial port or TCP, as mzrtk takes them
constexpr const char* kFileHint = "stream file to replay";
constexpr const char* kAddressHint = "serial://device[:baud], tcpsvr://[address]:port or tcpcli://host:port";
// Epochs wait in the monitor's queue between two polls, so this sets how late the page may show
// them, not how many are kept.
constexpr int kPollMs = 200;

QString Q(const std::string& s) { return QString::fromStdString(s); }

const char* QualityName(int q) {
    switch (q) {
        case 1:
            return "FIX";
        case 2:
            return "FLOAT";
        default:
            return "SINGLE";
    }
}

// The ratio test's value as the solution log writes it: capped at 999.9, which
// a very short or zero baseline passes by many orders of magnitude.
QString RatioText(double ratio) { return QString::number(std::min(ratio, 999.9), 'f', 1); }

// GPS seconds as the date and time in GPS time, as the solution log gives them.
QString GpsText(double gps) {
    // Counted in UTC because Qt's UTC has no leap seconds and no summer time: plain seconds added
    // to the GPS epoch then read as GPS time.
    const QDateTime epoch(QDate(1980, 1, 6), QTime(0, 0), QTimeZone::utc());
    const double whole = std::floor(gps);
    // The fraction is rounded to milliseconds and may reach 1000, which addMSecs carries over:
    // 10.9996 s becomes 10 s and 1000 ms, shown as 00:00:11.000.
    const double frac = gps - whole;
    QDateTime t = epoch.addSecs(static_cast<qint64>(whole)).addMSecs(static_cast<qint64>(std::lround(frac * 1000)));
    return t.toString("yyyy-MM-dd HH:mm:ss.zzz") + " GPST";
}

// What a stream's saved data is named after: a replayed file's name, a
// mount point, else its role and host or device.
std::string StreamName(const mzrtk::StreamUrl& u, const char* role) {
    switch (u.kind) {
        case mzrtk::StreamUrl::Kind::File:
            return std::filesystem::path(u.path).stem().string();
        case mzrtk::StreamUrl::Kind::Serial:
            return std::string(role) + "_" + std::filesystem::path(u.path).filename().string();
        default:
            return u.mount.empty() ? std::string(role) + "_" + u.host : u.mount;
    }
}

// A raw stream's file beside the solution log: the stream's name and the
// start time (UTC), made unique in the folder and against `taken`.
std::string RawStreamPath(const std::filesystem::path& folder, const mzrtk::StreamUrl& u, const char* role,
                          const QDateTime& start, const std::string& taken) {
    // StartSolving asks for a path for streams that are not RTCM 3, so what is not UBX here is a
    // native log.
    const std::string ext = u.format == mzrtk::StreamFormat::Ubx ? ".ubx" : ".qrl";
    const std::string stem = StreamName(u, role) + "_" + start.toString("yyyyMMdd_HHmmss").toStdString();
    // The first try has no number: day1_20250102_030405.ubx, then day1_20250102_030405_2.ubx, and
    // so on.
    for (int n = 1;; ++n) {
        const std::filesystem::path p = folder / (stem + (n == 1 ? "" : "_" + std::to_string(n)) + ext);
        std::error_code ec;
        // The rover's file is not on disk yet when the base's path is chosen, so exists() alone
        // would give two streams of one name and format the same file. If the check itself fails,
        // exists() returns false and the name is taken, so the loop still ends.
        if (!std::filesystem::exists(p, ec) && p.string() != taken) return p.string();
    }
}

QString SystemsText(const std::map<char, int>& bySystem) {
    QStringList parts;
    // The map is ordered by its key, so the systems keep the same order from epoch to epoch: 8 of
    // G and 5 of R give "G 8  R 5".
    for (const auto& [system, count] : bySystem) parts << QString("%1 %2").arg(QChar(system)).arg(count);
    return parts.join("  ");
}

}  // namespace

// The hooks keep the function that finds the map, not the map itself, and ask it again on each
// call. A map that is closed or opened during a run is thus met with null or the new one, never
// with an old pointer.
TRtkMapHooks RtkMapHooks(std::function<TQVX_MapFreeForm*()> mapOf) {
    TRtkMapHooks h;
    h.Track = [mapOf]() -> TQVX_RtkTrackLayer* {
        TQVX_MapFreeForm* map = mapOf();
        if (!map) return nullptr;
        const int i = map->IndexOfLayer(TQVX_RtkMonitorForm::kTrackLayer);
        // A layer of this name but of another type gives null, which the callers treat as no
        // track.
        if (i >= 0) return dynamic_cast<TQVX_RtkTrackLayer*>(map->LayerAt(static_cast<size_t>(i)));
        // The map takes ownership of the new layer. Its type is known here, so a static_cast is
        // enough.
        auto* layer = static_cast<TQVX_RtkTrackLayer*>(
            map->AddLayer(std::make_unique<TQVX_RtkTrackLayer>(TQVX_RtkMonitorForm::kTrackLayer), 0, true));
        if (map->RefreshTree) map->RefreshTree();
        return layer;
    };
    h.Redraw = [mapOf](bool zoom) {
        TQVX_MapFreeForm* map = mapOf();
        if (!map) return;
        // Looks the layer up without making one, unlike Track: a redraw alone must not add a layer
        // to the map.
        const int i = map->IndexOfLayer(TQVX_RtkMonitorForm::kTrackLayer);
        auto* layer = i < 0 ? nullptr : dynamic_cast<TQVX_RtkTrackLayer*>(map->LayerAt(static_cast<size_t>(i)));
        if (zoom && layer) {
            TExtent3D e = layer->GetExtent();
            // A track that has not moved yet: a view of about 200 m around it.
            constexpr double kMinSpan = 0.002;  // degrees
            if (e.Valid) {
                // Each axis is widened on its own, by half the span on both sides. A single point
                // at longitude 121 gives 120.999 to 121.001, while an axis that already spans
                // 0.002 degrees or more stays as it is.
                if (e.MaxX - e.MinX < kMinSpan) e.MinX -= kMinSpan / 2, e.MaxX += kMinSpan / 2;
                if (e.MaxY - e.MinY < kMinSpan) e.MinY -= kMinSpan / 2, e.MaxY += kMinSpan / 2;
                map->ZoomWithMargin({true, true, e.MinX, e.MaxX, e.MinY, e.MaxY});
            }
        }
        // Done with or without a zoom, so that newly appended points are painted in either case.
        map->Redraw();
    };
    return h;
}

// Builds the page from top to bottom through the helpers, which also set the member pointers to
// their widgets. ReloadSources comes last because it fills both source boxes and runs their change
// handlers, which set the state of the file fields and browse buttons. Where Sources is not set,
// the boxes hold just the two fixed choices until ReloadSources is called again.
TQVX_RtkMonitorForm::TQVX_RtkMonitorForm(QWidget* parent) : TQVX_MLang_Form(parent), monitor_(std::make_unique<TRtkMonitor>()) {
    setObjectName("TQVX_RtkMonitorForm");
    setWindowTitle("RTK++ monitor");
    // The choices scroll above the live part, so that a short page squashes neither.
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);
    auto* page = new QSplitter(Qt::Vertical, this);
    top->addWidget(page);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* choices = new QWidget(scroll);
    // Streams above outputs: side by side, a page docked below the map
    // squeezed the path fields to nothing.
    auto* side = new QVBoxLayout(choices);
    side->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(choices);
    auto* inputs = new QGroupBox("Streams", choices);
    auto* grid = new QGridLayout(inputs);
    AddStreamRow(grid, 0, "Rover", "Rover", RoverSource, RoverFile, roverBrowse_, RoverFormat);
    AddStreamRow(grid, 1, "Corrections", "Base", BaseSource, BaseFile, baseBrowse_, BaseFormat);
    // UBX and native logs carry no station position.
    grid->addWidget(new QLabel("Base position", inputs), 4, 0);
    BasePosition = new QLineEdit(inputs);
    BasePosition->setObjectName("BasePosition");
    BasePosition->setPlaceholderText("ECEF X Y Z (m); empty: the corrections' 1005/1006");
    grid->addWidget(BasePosition, 4, 1, 1, 4);
    grid->setColumnStretch(2, 1);
    // The row numbers place the parts, not the order of these calls: streams in rows 0 and 1,
    // replay in 2, solver options in 3, and the base position in 4.
    grid->addLayout(BuildReplayRow(inputs), 2, 0, 1, 5);
    grid->addLayout(BuildSolverOptions(inputs), 3, 0, 1, 5);
    side->addWidget(inputs);

    side->addWidget(BuildOutputs(choices));
    auto* live = new QWidget(page);
    auto* lower = new QVBoxLayout(live);
    lower->setContentsMargins(0, 0, 0, 0);

    auto* buttons = new QHBoxLayout;
    StartButton = new QPushButton("Start", live);
    StartButton->setObjectName("StartButton");
    StopButton = new QPushButton("Stop", live);
    StopButton->setObjectName("StopButton");
    StopButton->setEnabled(false);
    buttons->addWidget(StartButton);
    buttons->addWidget(StopButton);
    StateLabel = new QLabel("Stopped", live);
    StateLabel->setObjectName("StateLabel");
    buttons->addWidget(StateLabel, 1);
    lower->addLayout(buttons);
    connect(StartButton, &QPushButton::clicked, this, [this] { StartSolving(); });
    connect(StopButton, &QPushButton::clicked, this, [this] { StopSolving(); });

    lower->addWidget(BuildSolutionStatus(live));

    lower->addWidget(BuildPositionsAndNotices(live), 1);
    page->addWidget(scroll);
    page->addWidget(live);
    page->setStretchFactor(0, 1);
    page->setStretchFactor(1, 3);
    // The choices whole (about four rows) unless they would take most of a short page.
    scroll->setMinimumHeight(std::min(choices->sizeHint().height() + 4, 170));

    // There is no project to store into until SetProject gives one.
    SaveStreams->setEnabled(false);
    // Made here but not started: StartSolving starts it and StopSolving stops it.
    timer_ = new QTimer(this);
    timer_->setInterval(kPollMs);
    connect(timer_, &QTimer::timeout, this, [this] { Poll(); });
    ReloadSources();
}

// Makes one stream's widgets and hands them back through the reference parameters, which are the
// form's own members. The name is the start of the object names, so "Rover" gives RoverSource,
// RoverFile and RoverFormat.
void TQVX_RtkMonitorForm::AddStreamRow(QGridLayout* grid, int row, const char* caption, const char* name, QComboBox*& box,
                                       QLineEdit*& file, QToolButton*& browse, QComboBox*& format) {
    // The grid was made on its group box, so this is the box that becomes the widgets' parent and
    // owner.
    QWidget* inputs = grid->parentWidget();
    grid->addWidget(new QLabel(caption, inputs), row, 0);
    box = new QComboBox(inputs);
    box->setObjectName(QString(name) + "Source");
    box->setMinimumContentsLength(14);
    grid->addWidget(box, row, 1);
    file = new QLineEdit(inputs);
    file->setObjectName(QString(name) + "File");
    file->setPlaceholderText(kFileHint);
    grid->addWidget(file, row, 2);
    browse = new QToolButton(inputs);
    browse->setText("...");
    grid->addWidget(browse, row, 3);
    // What the stream is written in, as mzrtk's rover-format / base-format.
    format = new QComboBox(inputs);
    format->setObjectName(QString(name) + "Format");
    format->addItem("RTCM 3", static_cast<int>(mzrtk::StreamFormat::Rtcm3));
    format->addItem("u-blox UBX", static_cast<int>(mzrtk::StreamFormat::Ubx));
    format->addItem("Native log (.qrl)", static_cast<int>(mzrtk::StreamFormat::Qrl));
    grid->addWidget(format, row, 4);
    // The capture copies the pointer, not the reference parameter, so the handler stays valid
    // after this method has returned.
    connect(browse, &QToolButton::clicked, this, [this, file] {
        const QString f =
            QFileDialog::getOpenFileName(this, "Stream file", file->text(),
                                         "Streams (*.rtcm3 *.rtcm *.rtc *.bin *.ubx *.qrl);;RTCM 3 (*.rtcm3 *.rtcm *.rtc *.bin);;"
                                         "u-blox (*.ubx);;Native logs (*.qrl);;All files (*)");
        if (!f.isEmpty()) file->setText(f);
    });
    // Keeps the field and the button in step with the choice: a file needs both, an address just
    // the field, and a register entry neither. ReloadSources emits this signal by hand as well,
    // since it refills the box with signals blocked.
    connect(box, &QComboBox::currentIndexChanged, this, [box, file, browse] {
        const int choice = box->currentData().toInt();
        file->setEnabled(choice == kFileChoice || choice == kAddressChoice);
        file->setPlaceholderText(choice == kAddressChoice ? kAddressHint : kFileHint);
        browse->setEnabled(choice == kFileChoice);
    });
}

QHBoxLayout* TQVX_RtkMonitorForm::BuildReplayRow(QWidget* inputs) {
    auto* replay = new QHBoxLayout;
    replay->addWidget(new QLabel("Replay speed", inputs));
    Speed = new QDoubleSpinBox(inputs);
    Speed->setObjectName("Speed");
    // Qt shows the special text at the range's minimum, so 0 means unpaced here and goes to the
    // server as speed 0. With one decimal, the slowest paced replay is 0.1.
    Speed->setRange(0, 1000);
    Speed->setDecimals(1);
    Speed->setValue(1);
    Speed->setSpecialValueText("as fast as read");
    Speed->setSuffix(" x");
    replay->addWidget(Speed);
    replay->addWidget(new QLabel("recorded on", inputs));
    // MSM carries the time of week only: the day a recording is placed in
    // (its week, within half a week of noon that day), or "automatic", the
    // first day of the range: a recorded file dated by what it carries, as
    // its import dates it.
    StreamDate = new QDateEdit(inputs);
    StreamDate->setObjectName("StreamDate");
    StreamDate->setDisplayFormat("yyyy-MM-dd");
    // The minimum date doubles as "automatic", because the special text is shown at the minimum.
    // The day itself can therefore not be chosen as a recording day, and Settings compares with
    // minimumDate() to tell the two apart.
    StreamDate->setMinimumDate(QDate(2004, 1, 1));  // RTCM 3 came in 2004
    StreamDate->setSpecialValueText("automatic");
    StreamDate->setDate(StreamDate->minimumDate());
    StreamDate->setCalendarPopup(true);
    StreamDate->setToolTip(
        "The day the streams were recorded on, replayed from files or relayed by a caster; "
        "automatic: a recorded file is dated by its ephemerides (their week, the file time where "
        "they leave the era open) or its file time, a live stream by the clock or a u-blox "
        "stream's own week");
    replay->addWidget(StreamDate);
    replay->addStretch();
    return replay;
}

QHBoxLayout* TQVX_RtkMonitorForm::BuildSolverOptions(QWidget* inputs) {
    auto* options = new QHBoxLayout;
    options->addWidget(new QLabel("Elevation mask", inputs));
    ElevationMask = new QSpinBox(inputs);
    ElevationMask->setObjectName("ElevationMask");
    ElevationMask->setRange(0, 60);
    ElevationMask->setValue(10);
    ElevationMask->setSuffix(" deg");
    options->addWidget(ElevationMask);
    options->addWidget(new QLabel("Frequencies", inputs));
    Frequencies = new QComboBox(inputs);
    Frequencies->setObjectName("Frequencies");
    Frequencies->addItem("L1+L2", 2);
    Frequencies->addItem("L1", 1);
    options->addWidget(Frequencies);
    options->addWidget(new QLabel("Troposphere", inputs));
    Troposphere = new QComboBox(inputs);
    Troposphere->setObjectName("Troposphere");
    {
        std::string name, code;
        // The loop has no step of its own: NextTropoModelName moves i on and returns false after
        // the last model. "ZERO" is passed over because the "Off" item below takes its place. The
        // item's data is the code, which Settings hands on and SaveChoices keeps.
        for (int i = 0; gnss::models::NextTropoModelName(i, name, code);)
            if (code != "ZERO") Troposphere->addItem(QString::fromStdString(name), QString::fromStdString(code));
    }
    Troposphere->addItem("Off", "off");
    Troposphere->setCurrentIndex(Troposphere->findData("SAAS"));
    options->addWidget(Troposphere);
    options->addWidget(new QLabel("SNR mask", inputs));
    SnrMask = new QSpinBox(inputs);
    SnrMask->setObjectName("SnrMask");
    SnrMask->setRange(0, 60);
    SnrMask->setSuffix(" dB-Hz");
    // 0 is the minimum, so it is the value shown as "off" and passed on as the mask.
    SnrMask->setSpecialValueText("off");
    SnrMask->setToolTip(
        "A band whose phase a receiver gives weaker is left out of that epoch at that receiver "
        "(MSM4 to MSM7 and UBX carry the strengths; other streams are not masked)");
    options->addWidget(SnrMask);
    options->addWidget(new QLabel("Systems", inputs));
    // The list holds the addresses of the members because the boxes do not exist yet: the loop
    // makes each box and stores it through the pointer. The object names serve for finding the
    // widgets.
    for (auto [box, name, object] : {std::tuple{&UseGps, "GPS", "UseGps"},
                                     {&UseGlonass, "GLONASS", "UseGlonass"},
                                     {&UseGalileo, "Galileo", "UseGalileo"},
                                     {&UseBeidou, "BeiDou", "UseBeidou"}}) {
        *box = new QCheckBox(name, inputs);
        (*box)->setObjectName(object);
        (*box)->setChecked(true);
        options->addWidget(*box);
    }
    options->addWidget(new QLabel("GLONASS", inputs));
    GlonassAr = new QComboBox(inputs);
    GlonassAr->setObjectName("GlonassAr");
    // The data, not the caption, is what is passed to the solver and kept in the settings, so a
    // caption can be reworded without losing a kept choice.
    GlonassAr->addItem("Fixed where one make", "auto");
    GlonassAr->addItem("Fixed", "on");
    GlonassAr->addItem("Float", "off");
    GlonassAr->setToolTip(
        "GLONASS's ambiguities as integers: between receivers of one make, whose inter-frequency "
        "biases are alike (a UBX stream is u-blox; an RTCM 3 station names its receiver in 1033), "
        "or always, or never");
    options->addWidget(GlonassAr);
    options->addStretch();
    return options;
}

QGroupBox* TQVX_RtkMonitorForm::BuildOutputs(QWidget* choices) {
    auto* outputs = new QGroupBox("Outputs", choices);
    auto* out = new QGridLayout(outputs);
    out->addWidget(new QLabel("Solution log (.pos)", outputs), 0, 0);
    PosFile = new QLineEdit(outputs);
    PosFile->setObjectName("PosFile");
    out->addWidget(PosFile, 0, 1);
    out->addWidget(new QLabel("NMEA file", outputs), 0, 2);
    NmeaFile = new QLineEdit(outputs);
    NmeaFile->setObjectName("NmeaFile");
    out->addWidget(NmeaFile, 0, 3);
    NmeaTcp = new QCheckBox("NMEA to TCP port (loopback)", outputs);
    NmeaTcp->setObjectName("NmeaTcp");
    out->addWidget(NmeaTcp, 1, 0);
    NmeaPort = new QSpinBox(outputs);
    NmeaPort->setObjectName("NmeaPort");
    NmeaPort->setRange(0, 65535);
    NmeaPort->setValue(9001);
    // Port 0 leaves the choice to the system. The port really opened is read back from the monitor
    // after the start and shown in the state line.
    NmeaPort->setSpecialValueText("any free");
    out->addWidget(NmeaPort, 1, 1, Qt::AlignLeft);
    SaveStreams = new QCheckBox("Store the raw streams in the project", outputs);
    SaveStreams->setObjectName("SaveStreams");
    SaveStreams->setToolTip(
        "RTCM 3 is stored as it comes; UBX and native logs are saved beside the solution log and "
        "imported when solving stops");
    out->addWidget(SaveStreams, 1, 2, 1, 2);
    out->setColumnStretch(1, 1);
    out->setColumnStretch(3, 1);
    return outputs;
}

QGroupBox* TQVX_RtkMonitorForm::BuildSolutionStatus(QWidget* live) {
    auto* status = new QGroupBox("Solution", live);
    auto* form = new QGridLayout(status);
    // Puts a caption in column col and its value in col + 1, so the captions stand in columns 0, 2
    // and 4 and the values in 1, 3 and 5. Each value shows "-" until the first epoch or poll fills
    // it.
    auto label = [&](int row, int col, const char* caption, const char* name) {
        form->addWidget(new QLabel(caption, status), row, col);
        auto* l = new QLabel("-", status);
        l->setObjectName(name);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addWidget(l, row, col + 1);
        return l;
    };
    SolutionLabel = label(0, 0, "Solution", "SolutionLabel");
    SolutionLabel->setMinimumWidth(90);
    SolutionLabel->setAlignment(Qt::AlignCenter);
    SatellitesLabel = label(0, 2, "Satellites used", "SatellitesLabel");
    RatioLabel = label(0, 4, "Ratio", "RatioLabel");
    AgeLabel = label(1, 0, "Age of corrections", "AgeLabel");
    BaseLabel = label(1, 2, "Base", "BaseLabel");
    CountsLabel = label(1, 4, "Epochs", "CountsLabel");
    form->setColumnStretch(3, 1);
    form->setColumnStretch(5, 1);
    return status;
}

QSplitter* TQVX_RtkMonitorForm::BuildPositionsAndNotices(QWidget* live) {
    auto* split = new QSplitter(Qt::Vertical, live);
    // The 12 columns have to match the header texts below and the cells that Poll writes, in
    // number and in order.
    Positions = new QTableWidget(0, 12, split);
    Positions->setObjectName("Positions");
    Positions->setHorizontalHeaderLabels(
        {"Time", "Q", "Latitude", "Longitude", "Height", "Sats", "Ratio", "Age", "sdN", "sdE", "sdU", "Base distance"});
    Positions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Positions->setSelectionBehavior(QAbstractItemView::SelectRows);
    Positions->verticalHeader()->setVisible(false);
    Positions->verticalHeader()->setDefaultSectionSize(20);
    Positions->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Notices = new QPlainTextEdit(split);
    Notices->setObjectName("Notices");
    Notices->setReadOnly(true);
    // Bounds the box over a long run: past 500 lines Qt drops the oldest.
    Notices->setMaximumBlockCount(500);
    split->addWidget(Positions);
    split->addWidget(Notices);
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);
    return split;
}

// Just ends the threads and lets the savers go. The last poll and the import of raw files belong
// to StopSolving, which closeEvent runs before the page goes.
TQVX_RtkMonitorForm::~TQVX_RtkMonitorForm() {
    // The inputs feed the savers: end them first.
    monitor_->Stop();
    roverSaver_.reset();
    baseSaver_.reset();
}

namespace {

const std::string kSettingsKey = std::string(kProgramRegKey) + "RtkMonitor";

}  // namespace

// Keeps the pointer without owning it, so the registry has to outlive the page; with null, nothing
// is read here or written later. Call it once the source boxes are filled, since the kept sources
// are looked up among their items, and after SetProject, since the storing choice is taken up only
// with a project.
void TQVX_RtkMonitorForm::UseSettings(platform::Registry* settings) {
    settings_ = settings;
    if (!settings_) return;
    const platform::Registry& r = *settings_;
    // Values never kept leave the page's own.
    auto text = [&](const char* name, const QString& now = {}) {
        return QString::fromStdString(r.ReadString(kSettingsKey, name, now.toStdString()));
    };
    // Sources are kept by their shown text, because a position in the box shifts as the register
    // changes. If the text is no longer there, or was never kept, findText gives -1 and the
    // present choice stays.
    for (auto [box, name] : {std::pair{RoverSource, "RoverSource"}, std::pair{BaseSource, "BaseSource"}})
        if (const int i = box->findText(text(name)); i >= 0) box->setCurrentIndex(i);
    RoverFile->setText(text("RoverFile", RoverFile->text()));
    BaseFile->setText(text("BaseFile", BaseFile->text()));
    // Looked up by data, with the present format as the default. A kept number that matches no
    // item changes nothing.
    for (auto [box, name] : {std::pair{RoverFormat, "RoverFormat"}, std::pair{BaseFormat, "BaseFormat"}})
        if (const int i = box->findData(static_cast<int>(r.ReadInteger(kSettingsKey, name, box->currentData().toInt()))); i >= 0)
            box->setCurrentIndex(i);
    BasePosition->setText(text("BasePosition", BasePosition->text()));
    Speed->setValue(r.ReadFloat(kSettingsKey, "Speed", Speed->value()));
    // A date never kept reads as an empty text, which is no valid date, so the box stays on
    // "automatic".
    if (const QDate d = QDate::fromString(text("RecordedOn"), Qt::ISODate); d.isValid()) StreamDate->setDate(d);
    // Qt holds a spin box's value within its range, so a kept 75 would become 60 here.
    ElevationMask->setValue(static_cast<int>(r.ReadInteger(kSettingsKey, "ElevationMask", ElevationMask->value())));
    if (const int i = Frequencies->findData(
            static_cast<int>(r.ReadInteger(kSettingsKey, "Frequencies", Frequencies->currentData().toInt())));
        i >= 0)
        Frequencies->setCurrentIndex(i);
    if (const int i = Troposphere->findData(text("Troposphere", Troposphere->currentData().toString())); i >= 0)
        Troposphere->setCurrentIndex(i);
    if (const int i = GlonassAr->findData(text("GlonassAr", GlonassAr->currentData().toString())); i >= 0)
        GlonassAr->setCurrentIndex(i);
    SnrMask->setValue(static_cast<int>(r.ReadInteger(kSettingsKey, "SnrMask", SnrMask->value())));
    for (auto [box, name] : SystemBoxes()) box->setChecked(r.ReadBool(kSettingsKey, name, box->isChecked()));
    PosFile->setText(text("PosFile", PosFile->text()));
    NmeaFile->setText(text("NmeaFile", NmeaFile->text()));
    NmeaTcp->setChecked(r.ReadBool(kSettingsKey, "NmeaTcp", NmeaTcp->isChecked()));
    NmeaPort->setValue(static_cast<int>(r.ReadInteger(kSettingsKey, "NmeaPort", NmeaPort->value())));
    SaveStreams->setChecked(Project && r.ReadBool(kSettingsKey, "SaveStreams", SaveStreams->isChecked()));
}

// Writes the page's choices under the names that UseSettings reads, so the two methods have to
// change together. It is called after a successful start, which means choices that could not be
// started do not replace the kept ones.
void TQVX_RtkMonitorForm::SaveChoices() {
    if (!settings_) return;
    platform::Registry& r = *settings_;
    auto text = [&](const char* name, const QString& v) { r.WriteString(kSettingsKey, name, v.toStdString()); };
    // The shown text includes the entry's kind and its GGA mark, so an entry changed in either is
    // not found again by UseSettings.
    text("RoverSource", RoverSource->currentText());
    text("BaseSource", BaseSource->currentText());
    text("RoverFile", RoverFile->text());
    text("BaseFile", BaseFile->text());
    r.WriteInteger(kSettingsKey, "RoverFormat", RoverFormat->currentData().toInt());
    r.WriteInteger(kSettingsKey, "BaseFormat", BaseFormat->currentData().toInt());
    text("BasePosition", BasePosition->text());
    r.WriteFloat(kSettingsKey, "Speed", Speed->value());
    // "Automatic" is kept as the minimum date, and setting that date again brings it back.
    text("RecordedOn", StreamDate->date().toString(Qt::ISODate));
    r.WriteInteger(kSettingsKey, "ElevationMask", ElevationMask->value());
    r.WriteInteger(kSettingsKey, "Frequencies", Frequencies->currentData().toInt());
    text("Troposphere", Troposphere->currentData().toString());
    text("GlonassAr", GlonassAr->currentData().toString());
    r.WriteInteger(kSettingsKey, "SnrMask", SnrMask->value());
    for (auto [box, name] : SystemBoxes()) r.WriteBool(kSettingsKey, name, box->isChecked());
    text("PosFile", PosFile->text());
    text("NmeaFile", NmeaFile->text());
    r.WriteBool(kSettingsKey, "NmeaTcp", NmeaTcp->isChecked());
    r.WriteInteger(kSettingsKey, "NmeaPort", NmeaPort->value());
    r.WriteBool(kSettingsKey, "SaveStreams", SaveStreams->isChecked());
}

void TQVX_RtkMonitorForm::closeEvent(QCloseEvent* e) {
    // The savers write to the project, which may close right after the page.
    StopSolving();
    TQVX_MLang_Form::closeEvent(e);
}

void TQVX_RtkMonitorForm::SetProject(TXNV_Database* project, TXNV_Database* param) {
    Project = project;
    Param = param;
    if (!Project) SaveStreams->setChecked(false);
    // Storing streams depends on the project as well as on the idle state, so the inputs are set
    // again whenever the project changes.
    EnableInputs(!monitor_->Running());
}

// Refills both source boxes from the register and keeps the present choice by its text. A choice
// whose entry has gone falls back to the first item, the recorded file.
void TQVX_RtkMonitorForm::ReloadSources() {
    for (QComboBox* box : {RoverSource, BaseSource}) {
        const QString current = box->currentText();
        // Clearing and adding change the current index several times. The signals are held back
        // until the box is complete, and the change is then announced once below.
        box->blockSignals(true);
        box->clear();
        box->addItem("Recorded file", kFileChoice);
        box->addItem("Stream address", kAddressChoice);
        if (Sources)
            for (const RNTRIPSourceData& e : Sources()) {
                // The name is what the user picks by, so an entry without one is not offered.
                if (e.Mountpoint.empty()) continue;
                const std::string kind = e.ConnectionType < kConnectionTypes.size()
                                             ? std::string(kConnectionTypes[e.ConnectionType])
                                             : std::string("?");
                // Shown where the caster is told the rover's position.
                mzrtk::StreamUrl url;
                std::string password, error;
                // The flag has a meaning for NTRIP alone, so the kind is checked before it. An
                // entry that is no stream is still listed; choosing it makes the start fail with
                // the reason.
                const bool gga = StreamOfSource(e, url, password, error) && url.kind == mzrtk::StreamUrl::Kind::Ntrip && url.gga;
                // The data is the register's Index, not the position in the box, and SourceUrl
                // looks the entry up by it.
                box->addItem(Q(e.Mountpoint + " (" + kind + (gga ? ", network RTK: sends GGA" : "") + ")"), e.Index);
            }
        const int i = box->findText(current);
        box->setCurrentIndex(i < 0 ? 0 : i);
        box->blockSignals(false);
        // setCurrentIndex above was silent, so the handler from AddStreamRow is run by hand to set
        // the file field and the browse button.
        emit box->currentIndexChanged(box->currentIndex());
    }
}

// Makes the address for the chosen source in one of three ways: from the file field, from the
// typed address, or from the register. On false, error starts with or contains the stream's role,
// so the user can tell which of the two is meant.
bool TQVX_RtkMonitorForm::SourceUrl(QComboBox* box, QLineEdit* file, const char* what, mzrtk::StreamUrl& url,
                                    std::string& password, std::string& error) const {
    const int index = box->currentData().toInt();
    if (index == kFileChoice) {
        const std::string path = file->text().trimmed().toStdString();
        // The comma operator stores the message first and then returns false; the other early
        // returns here and in Settings work the same way.
        if (path.empty()) return error = std::string("no ") + what + " file", false;
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) return error = std::string(what) + " file " + path + " not found", false;
        // A replay reads its file whole: a pipe or a device is a live source.
        if (!std::filesystem::is_regular_file(path, ec))
            return error = std::string(what) + " file " + path + " is no recorded file (a folder, a pipe or a device)", false;
        url = {};
        url.kind = mzrtk::StreamUrl::Kind::File;
        url.path = path;
        url.speed = Speed->value();
        password.clear();
        return true;
    }
    if (index == kAddressChoice) {
        const std::string text = file->text().trimmed().toStdString();
        if (text.empty()) return error = std::string("no ") + what + " address", false;
        url = {};
        // The parser's own message is in error by then; the right side is put together first, so
        // it is kept behind the prefix.
        if (!mzrtk::ParseStreamUrl(text, url, error)) return error = std::string(what) + " address: " + error, false;
        // A caster's login lives in the register, never in an address.
        if (url.kind == mzrtk::StreamUrl::Kind::Ntrip && !url.user.empty())
            return error = std::string(what) + ": an NTRIP login is taken from the register of sources", false;
        // Clears what an earlier source may have left, since an address brings no password with
        // it.
        password.clear();
        return true;
    }
    // The register is read anew at this point, so an entry edited since the box was filled is used
    // as it stands now.
    if (Sources)
        for (const RNTRIPSourceData& e : Sources())
            if (e.Index == index) {
                if (!StreamOfSource(e, url, password, error)) return error = std::string(what) + ": " + error, false;
                return true;
            }
    // Reached where the entry was removed after the box was filled, or where there is no register
    // to ask.
    error = std::string(what) + ": the register has no such entry";
    return false;
}

// Turns the page into a complete configuration or gives the reason why it cannot. It opens
// nothing, and it stops at the first problem, so on false cfg is filled just up to that point and
// must not be used.
bool TQVX_RtkMonitorForm::Settings(mzrtk::RtkConfig& cfg, std::string& error) const {
    cfg = {};
    if (!SourceUrl(RoverSource, RoverFile, "rover", cfg.rover, cfg.roverPassword, error)) return false;
    if (!SourceUrl(BaseSource, BaseFile, "corrections", cfg.base, cfg.basePassword, error)) return false;
    // The formats come after both SourceUrl calls, because those start each address afresh and
    // would wipe a format set earlier.
    cfg.rover.format = static_cast<mzrtk::StreamFormat>(RoverFormat->currentData().toInt());
    cfg.base.format = static_cast<mzrtk::StreamFormat>(BaseFormat->currentData().toInt());
    const std::string mark = BasePosition->text().trimmed().toStdString();
    if (!mark.empty() && !mzrtk::ApplySetting("base-position", mark, cfg, error)) return false;
    // An RTCM 3 base can send its position in the stream, so there the field may stay empty. With
    // the other formats the run is refused here, before anything is opened.
    if (mark.empty() && cfg.base.format != mzrtk::StreamFormat::Rtcm3)
        return error = "corrections in " + BaseFormat->currentText().toStdString() +
                       " carry no station position: give the base position",
               false;
    cfg.realtime.Engine.ElevationMask = ElevationMask->value();
    cfg.realtime.Engine.Frequencies = Frequencies->currentData().toInt();
    // Goes through mzrtk's own setting names, so that the code is parsed and checked in one place
    // and a bad one comes back as an error text.
    if (!mzrtk::ApplySetting("troposphere", Troposphere->currentData().toString().toStdString(), cfg, error)) return false;
    if (!mzrtk::ApplySetting("glonass-ar", GlonassAr->currentData().toString().toStdString(), cfg, error)) return false;
    cfg.realtime.Engine.SnrMask = SnrMask->value();
    std::string letters;
    // One letter per ticked box, in this fixed order: all four give "GREC", GPS and Galileo give
    // "GE".
    for (auto [box, letter] : {std::pair{UseGps, 'G'}, {UseGlonass, 'R'}, {UseGalileo, 'E'}, {UseBeidou, 'C'}})
        if (box->isChecked()) letters += letter;
    if (letters.empty()) return error = "no satellite system is chosen", false;
    cfg.realtime.Engine.Systems = letters;
    // Streams are dated by the day given, a recording replayed here or relayed
    // by a caster alike; "automatic": a recording by what it carries, a live
    // stream by the clock (or a UBX stream's own week).
    if (StreamDate->date() != StreamDate->minimumDate()) {
        // Noon is used so that any time of the chosen day is at most 12 hours away, well inside
        // the half week that decides which week a time of week falls in. 2005-04-02 is 9218 days
        // after the GPS epoch, which gives 9218 * 86400 + 43200 = 796478400 s.
        const QDateTime gpsEpoch(QDate(1980, 1, 6), QTime(0, 0), QTimeZone::utc());
        cfg.streamTime = static_cast<double>(gpsEpoch.secsTo(QDateTime(StreamDate->date(), QTime(12, 0), QTimeZone::utc())));
    }
    cfg.posFile = PosFile->text().trimmed().toStdString();
    cfg.nmeaFile = NmeaFile->text().trimmed().toStdString();
    // -1 means no NMEA port at all, unlike 0, which means any free one.
    cfg.nmeaPort = NmeaTcp->isChecked() ? NmeaPort->value() : -1;
    return true;
    // The emptied configuration's temporary is destroyed here.
    MZ_GCC_BUG_IGNORE("-Wmaybe-uninitialized")  // GCC bug 80635: a set's root read in a moved-from temporary
}
MZ_GCC_BUG_END

bool TQVX_RtkMonitorForm::StartSolving() {
    // A start during a run ends that run fully, with its last epochs shown and its raw streams
    // imported, before the widgets are read for the new one.
    StopSolving();
    mzrtk::RtkConfig cfg;
    std::string error;
    // The one way out for a start that fails. It also drops the savers, because a failure can come
    // after one or both were made, and StopSolving would otherwise take them for a run still to be
    // ended.
    auto fail = [&](const std::string& text) {
        StateLabel->setText(Q("Not started: " + text));
        AddNotice("Not started: " + text);
        roverSaver_.reset();
        baseSaver_.reset();
        return false;
    };
    if (!Settings(cfg, error)) return fail(error);
    // These stay null where streams are not stored, and feed below then gives the monitor an empty
    // sink.
    TQVX_RTCM_Saver *rover = nullptr, *base = nullptr;
    if (SaveStreams->isChecked()) {
        if (!Project) return fail("no project is open to store the streams in");
        // RTCM 3 goes into the project as it comes; UBX and native logs are
        // saved raw beside the solution log and imported when solving stops.
        const bool raw = cfg.rover.format != mzrtk::StreamFormat::Rtcm3 || cfg.base.format != mzrtk::StreamFormat::Rtcm3;
        // One stream in another format is enough to need a folder for the raw file and an import
        // to take it afterwards. Both are checked before the run, so that no recording ends up
        // with nowhere to go.
        if (raw) {
            if (cfg.posFile.empty())
                return fail("UBX and native-log streams are saved beside the solution log: give the solution log (.pos)");
            if (!ImportFiles) return fail("the program's import is not there to take the saved streams");
            // Made absolute first: a bare name such as x.pos has an empty parent path, while its
            // absolute form gives the current folder.
            const auto folder = std::filesystem::absolute(cfg.posFile).parent_path();
            // Taken once, so that the rover's and the base's files carry the same start time in
            // their names.
            const QDateTime start = QDateTime::currentDateTimeUtc();
            if (cfg.rover.format != mzrtk::StreamFormat::Rtcm3)
                cfg.roverSaveFile = RawStreamPath(folder, cfg.rover, "rover", start, {});
            if (cfg.base.format != mzrtk::StreamFormat::Rtcm3)
                cfg.baseSaveFile = RawStreamPath(folder, cfg.base, "base", start, cfg.roverSaveFile);
        }
        // Makes the saver for an RTCM 3 stream and gives null for the other formats, which go to a
        // raw file instead. With a UBX rover and an RTCM 3 base, the base alone gets a saver.
        auto saver = [&](const mzrtk::StreamUrl& u, const char* role) -> std::unique_ptr<TQVX_RTCM_Saver> {
            if (u.format != mzrtk::StreamFormat::Rtcm3) return nullptr;
            // The saver takes its stream as a register entry, so one is filled in for it, named as
            // StreamName names the stream, whether that came from a file, an address or the
            // register.
            RNTRIPSourceData entry;
            entry.Index = -1;
            entry.Mountpoint = StreamName(u, role);
            entry.Format = 9;
            // The chosen day in the saver's time ticks, so that the stored data is dated like the
            // solution; 0 where the day was left on automatic.
            const gnss::models::GpsTime when =
                cfg.streamTime > 0
                    ? static_cast<gnss::models::GpsTime>(std::llround(cfg.streamTime * gnss::models::kTicksPerSecond))
                    : 0;
            return std::make_unique<TQVX_RTCM_Saver>(
                entry, Project, Param, StreamEpochHandler{},
                [this](uint32_t number, const RStreamMessage* m) {
                    // Other message numbers are ignored here, and so is an end of stream that
                    // brings no error text.
                    if ((number == kStoreFailedMessage || number == kStreamEndedMessage) && m && !m->ErrorMessage.empty())
                        AddNotice(m->ErrorMessage);
                },
                when);
        };
        // If the base's saver throws after the rover's was made, fail drops the rover's again.
        try {
            roverSaver_ = saver(cfg.rover, "rover");
            baseSaver_ = saver(cfg.base, "base");
        } catch (const std::exception& e) {
            return fail(std::string("the streams cannot be stored: ") + e.what());
        }
        rover = roverSaver_.get();
        base = baseSaver_.get();
    }
    auto feed = [](TQVX_RTCM_Saver* s) -> TRtkMonitor::RawSink {
        if (!s) return {};
        // The sink holds a plain pointer and runs on an input's thread, so the saver must stay
        // alive until monitor_->Stop() has returned.
        return [s](const uint8_t* b, size_t n) { s->Feed(b, static_cast<int>(n)); };
    };
    try {
        monitor_->Start(cfg, feed(rover), feed(base));
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    // The earlier run's table and track are cleared only now, so a start that fails leaves them to
    // be read.
    shown_ = 0;
    // Makes the first poll with epochs zoom the map to the track; later polls leave the user's
    // view alone.
    zoomed_ = false;
    Positions->setRowCount(0);
    if (Map.Track)
        if (TQVX_RtkTrackLayer* track = Map.Track()) track->Clear();
    std::string state = "Solving " + mzrtk::DescribeUrl(cfg.rover) + " with " + mzrtk::DescribeUrl(cfg.base);
    // Asked of the monitor rather than read from the box, because with "any free" the box says 0.
    if (monitor_->NmeaPort() > 0) state += "; NMEA on port " + std::to_string(monitor_->NmeaPort());
    StateLabel->setText(Q(state));
    EnableInputs(false);
    SaveChoices();
    timer_->start();
    return true;
}

// The order matters throughout: the timer, then the threads, then the last epochs, then the
// savers' queued work, then the savers themselves. The raw files are imported last, when the
// server that wrote them is gone. Without a run and without savers the call does nothing, so it
// can be made at any time.
void TQVX_RtkMonitorForm::StopSolving() {
    if (!monitor_->Running() && !roverSaver_ && !baseSaver_) return;
    timer_->stop();
    monitor_->Stop();
    // Takes the epochs solved since the last tick, which the timer would no longer fetch. The
    // monitor is not running by now, so Poll does not take this for a file's end and does not call
    // back into this method.
    Poll();
    // The inputs have stopped, so the savers' last epochs are all in the main
    // thread's queue: stored before the savers go (they would find them gone).
    auto& queue = TQVX_MainThreadQueue::Instance();
    // Done only on the main thread and outside a batch, so that the queue is not entered a second
    // time from within its own work.
    if ((roverSaver_ || baseSaver_) && queue.IsMainThread() && !queue.InBatch()) queue.ProcessPending(0);
    roverSaver_.reset();
    baseSaver_.reset();
    EnableInputs(true);
    // The server is gone by now; these are the counts the monitor kept when it stopped.
    const mzrtk::RtkSummary s = monitor_->Summary();
    StateLabel->setText(QString("Stopped: %1 epochs solved, %2 fixed").arg(s.engine.Solved).arg(s.engine.Fixed));
    ImportSavedStreams(s);
}

// Sorts the run's raw files: those with bytes written go to the import together, in one call, and
// empty ones are deleted with a notice.
void TQVX_RtkMonitorForm::ImportSavedStreams(const mzrtk::RtkSummary& s) {
    std::vector<std::string> files;
    for (const auto& saved : s.saved) {
        AddNotice(mzrtk::DescribeSaved(saved));
        if (saved.counts.written > 0) {
            files.push_back(saved.path);
            continue;
        }
        std::error_code ec;
        // The error code form does not throw, so a file that cannot be deleted does not hold up
        // the rest of the stop.
        std::filesystem::remove(saved.path, ec);
        AddNotice("The " + saved.role + " stream gave no bytes: nothing to import");
    }
    if (files.empty() || !ImportFiles) return;
    // Caught here because this runs while solving stops, also from closeEvent. A failed import
    // becomes a notice, and the raw files are left on disk, since this method deletes just the
    // empty ones.
    try {
        for (const std::string& line : ImportFiles(files)) AddNotice("Import: " + line);
    } catch (const std::exception& e) {
        AddNotice(std::string("Import of the saved streams failed: ") + e.what());
    }
}

// Switches the page between idle and solving. The configuration is read once, at the start, so a
// change made during a run would have no effect on it.
void TQVX_RtkMonitorForm::EnableInputs(bool idle) {
    StartButton->setEnabled(idle);
    StopButton->setEnabled(!idle);
    for (QWidget* w : std::initializer_list<QWidget*>{RoverSource, BaseSource, RoverFormat, BaseFormat, BasePosition, Speed,
                                                      StreamDate, ElevationMask, Frequencies, Troposphere, SnrMask, UseGps,
                                                      UseGlonass, UseGalileo, UseBeidou, PosFile, NmeaFile, NmeaTcp, NmeaPort})
        w->setEnabled(idle);
    // Needs a project too, which is why SetProject calls this method.
    SaveStreams->setEnabled(idle && Project);
    const int rover = RoverSource->currentData().toInt(), base = BaseSource->currentData().toInt();
    // The same rule as the source box's handler in AddStreamRow, with the idle state added; a new
    // kind of source has to be added in both places.
    RoverFile->setEnabled(idle && (rover == kFileChoice || rover == kAddressChoice));
    roverBrowse_->setEnabled(idle && rover == kFileChoice);
    BaseFile->setEnabled(idle && (base == kFileChoice || base == kAddressChoice));
    baseBrowse_->setEnabled(idle && base == kFileChoice);
}

// Stamps the notice with the local time of day it was shown, which for a monitor notice can be one
// poll later than it arose. It writes to a widget, so it belongs on the window thread.
void TQVX_RtkMonitorForm::AddNotice(const std::string& text) {
    Notices->appendPlainText(QDateTime::currentDateTime().toString("HH:mm:ss ") + Q(text));
}

// Shows one epoch in the status labels. Poll passes the newest of a batch, so the epochs before it
// appear in the table alone.
void TQVX_RtkMonitorForm::ShowStatus(const RRtkEpoch& e) {
    const mzb::RealtimeSolution& s = e.Solution;
    const int q = s.Fix.Quality;
    SolutionLabel->setText(QualityName(q));
    SolutionLabel->setStyleSheet(q == 1   ? "background:#2a2;color:white;font-weight:bold"
                                 : q == 2 ? "background:#f90;color:black;font-weight:bold"
                                          : "background:#d22;color:white;font-weight:bold");
    SatellitesLabel->setText(QString("%1 (%2)").arg(s.Fix.Satellites).arg(SystemsText(s.SatellitesBySystem)));
    RatioLabel->setText(RatioText(s.Fix.Ratio));
    AgeLabel->setText(QString::number(s.Age, 'f', 1) + " s");
    // A negative station number means that no station in the stream gave one, and the base is then
    // shown as coming from the settings. The distance is in metres: 2345.6 is shown as 2.346 km.
    BaseLabel->setText((s.StationId >= 0 ? QString("station %1").arg(s.StationId) : QString("from the settings")) +
                       QString(", %1 km").arg(s.BaseDistance / 1000, 0, 'f', 3));
}

// Runs on the window thread, from the timer and once more from StopSolving. It takes what has
// queued up since the last call and brings the notices, the table, the track and the counts up to
// date; without new epochs just the notices and the counts change.
void TQVX_RtkMonitorForm::Poll() {
    RRtkUpdate u = monitor_->Take();
    for (const std::string& n : u.Notices) AddNotice(n);
    // Asked for only when there is something to add, because Track makes the layer if the map has
    // none. It is null without a map, and the table is filled all the same.
    TQVX_RtkTrackLayer* track = !u.Epochs.empty() && Map.Track ? Map.Track() : nullptr;
    if (!u.Epochs.empty()) {
        // Holds back repainting until the whole batch is in, as a slow window may find thousands
        // of epochs waiting.
        Positions->setUpdatesEnabled(false);
        for (const RRtkEpoch& e : u.Epochs) {
            const mzb::RealtimeSolution& s = e.Solution;
            const int row = Positions->rowCount();
            Positions->insertRow(row);
            // In the order of the table's headers. Nine decimals of a degree are about 0.1 mm on
            // the ground, in keeping with the four decimals of the height.
            const QStringList cells = {GpsText(s.Fix.Time),
                                       QualityName(s.Fix.Quality),
                                       QString::number(e.Latitude, 'f', 9),
                                       QString::number(e.Longitude, 'f', 9),
                                       QString::number(e.Height, 'f', 4),
                                       QString::number(s.Fix.Satellites),
                                       RatioText(s.Fix.Ratio),
                                       QString::number(s.Age, 'f', 1),
                                       QString::number(e.SigmaN, 'f', 4),
                                       QString::number(e.SigmaE, 'f', 4),
                                       QString::number(e.SigmaU, 'f', 4),
                                       QString::number(s.BaseDistance, 'f', 3)};
            // The table takes ownership of the items.
            for (int c = 0; c < cells.size(); ++c) Positions->setItem(row, c, new QTableWidgetItem(cells[c]));
            if (track) track->Append({e.Latitude, e.Longitude, s.Fix.Quality});
            ++shown_;
        }
        // Trims the table to its newest kTableRows rows. Row 0 is the oldest, and removing it
        // moves the next one up, so the same index is removed each time; a table below the limit
        // gives a negative count and no removal.
        const int extra = Positions->rowCount() - kTableRows;
        for (int i = 0; i < extra; ++i) Positions->removeRow(0);
        Positions->setUpdatesEnabled(true);
        Positions->scrollToBottom();
        ShowStatus(u.Epochs.back());
        if (Map.Redraw && track) {
            // Asks for a zoom the first time a run has epochs on the map, and for a plain redraw
            // after that.
            Map.Redraw(!zoomed_);
            zoomed_ = true;
        }
    }
    // Fetched even when no epoch was solved. The dropped count shown adds the epochs lost in the
    // monitor's queue to the events the server itself dropped; both are totals of the run, so they
    // are not summed from poll to poll.
    const mzrtk::RtkSummary s = monitor_->Summary();
    // Epochs that come but do not solve (a wrong recording day, a base without its position) show here.
    CountsLabel->setText(
        QString("rover %1, base %2 received; %3 solved, %4 fixed, %5 without a solution, %6 unmatched, %7 dropped")
            .arg(s.engine.RoverEpochs)
            .arg(s.engine.BaseEpochs)
            .arg(s.engine.Solved)
            .arg(s.engine.Fixed)
            .arg(s.engine.NoSolution)
            .arg(s.engine.Unmatched)
            .arg(u.Dropped + s.droppedEvents));
    // The finished flag is set after a stop by hand as well, so Running() tells a run that ended
    // by itself from one being stopped by StopSolving, which calls this method too.
    if (u.Finished && monitor_->Running()) {
        // A replayed rover file has ended: the run is over (told before the saved streams' import).
        AddNotice("The rover's file has ended");
        // Polls once more from inside, with the monitor stopped, which shows any epochs that came
        // after the Take above.
        StopSolving();
    }
}

}  // namespace qvx
