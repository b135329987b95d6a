/*
 * Shows one record set in a tabbed window for editing, with two small dialogs that ask for a
 * thinning interval or a new time window. Text fields and type buttons reach the record set only
 * on OK, while thinning and cutting change the database at once, inside a transaction that the
 * first of them opens. OK writes the fields, commits and calls the apply callback; cancelling or
 * closing rolls back and reloads the record set. The function at the end creates the window and
 * supplies the callback that passes the changes on to the process manager's data.
 */
#include "RecordsetPropsForm.h"
#include "WaitCursor.h"

#include "AntennaForms.h"
#include "FormHelpers.h"
#include "FrameSupport.h"
#include "GPSTimeForm.h"
#include "SatsForm.h"
#include "YQVCoordinatesForm.h"
#include "coordsys/YQVCoordSys.h"
#include "core/Wgs84Definitions.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "core/Transaction.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Line.h"
#include "views/RecordsetCommands.h"
#include "views/RecordsetEdits.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace qvx {

namespace {

// The tab shown when such a window was last closed, for the running program.
int gLastTab = 0;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The solution type is the index into the names, so 4 gives PHASE_DIFF_FIXED; a number outside 0
// to 5 gives an empty text instead of reading past the table.
std::string SolutionKindName(int type) {
    static const char* const names[] = {"", "Standalone", "CODE_DIFF", "PHASE_DIFF_FLOAT", "PHASE_DIFF_FIXED", "FIXED"};
    return type >= 0 && type <= 5 ? names[type] : "";
}

int ProjectTimeMode(TQVX_ProcessManager& m) { return m.Properties() ? m.Properties()->TimeMode : 0; }

QLineEdit* edit(const char* name, bool readOnly = false) {
    auto* e = new QLineEdit;
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    return e;
}

}  // namespace

// Joins the origin of the position and the share of epochs used. Position type 1 with solution
// type 4 and 450 of 600 epochs used gives "Receiver,PHASE_DIFF_FIXED 75.0% used". Without an epoch
// total the share is left out, which also avoids a division by zero, and if the coordinates are
// all zero as well the whole text is replaced by the notice.
std::string RecordsetCoordTypeText(const TQVX_Recordset& r) {
    std::string text;
    switch (r.PositionType) {
        case 1:
            text = "Receiver," + SolutionKindName(r.SolutionType);
            break;
        case 2:
            text = "Morvex";
            break;
        case 3:
            text = "Morvex  ";
            break;
        default:
            break;
    }
    if (r.EpochTotal > 0) {
        char buf[64];
        std::snprintf(buf, sizeof buf, " %.1f%% used", 100.0 * r.UsedEpochCount / r.EpochTotal);
        text += buf;
    } else if (r.X == 0 && r.Y == 0 && r.Z == 0) {
        // the import wrote why into the comment
        text = "No epoch has a position";
    }
    return text;
}

// --- thinning and picking ---------------------------------------------------

TQVX_ThinForm::TQVX_ThinForm(QWidget* parent) : QDialog(parent) {
    setObjectName("QVX_ThinForm");
    setWindowTitle("Thin to selected epoch");
    setMinimumWidth(300);
    auto* l = new QVBoxLayout(this);
    l->addWidget(new QLabel("Thin to interval (in seconds)"));
    edInterval = new QDoubleSpinBox;
    edInterval->setObjectName("edInterval");
    edInterval->setDecimals(2);
    edInterval->setRange(0.01, 86400);
    l->addWidget(edInterval);
    auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(b, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(b, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(b);
}

// The present interval becomes the lower limit, so the user can only choose the same or a coarser
// one: at 5 seconds the box accepts 5 to 86400. An interval of 0 ends up as 0.01.
void TQVX_ThinForm::SetInterval(double seconds) {
    edInterval->setMinimum(std::max(0.01, seconds));
    edInterval->setValue(seconds);
}

double TQVX_ThinForm::GetInterval() const { return edInterval->value(); }

// Two time frames stand side by side and start with the same window. The old one is disabled and
// serves for comparison; only the new one can be edited. With limit set, both get the starting
// window as their bounds.
TQVX_PickForm::TQVX_PickForm(int timeMode, bool limit, int64_t begin, int64_t end, QWidget* parent)
    : QDialog(parent), begin_(begin), end_(end) {
    setObjectName("QVX_PickForm");
    setWindowTitle("Picking");
    auto* l = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* oldBox = new QGroupBox("Old interval");
    auto* newBox = new QGroupBox("New interval");
    OldFrame = new TQVX_GPSTimeForm(timeMode, oldBox);
    NewFrame = new TQVX_GPSTimeForm(timeMode, newBox);
    for (auto [box, frame] : {std::pair{oldBox, OldFrame}, std::pair{newBox, NewFrame}}) {
        (new QVBoxLayout(box))->addWidget(frame);
        if (limit) {
            frame->LowerLimit = begin;
            frame->UpperLimit = end;
        }
        frame->SetBegin(begin);
        frame->SetEnd(end);
        row->addWidget(box);
    }
    OldFrame->SetControlsEnabled(false);
    l->addLayout(row);
    auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // begin_ and end_ keep the values passed in until OK is pressed, so a cancelled dialog leaves
    // them as they were.
    connect(b, &QDialogButtonBox::accepted, this, [this] {
        begin_ = NewFrame->GetBegin();
        end_ = NewFrame->GetEnd();
        accept();
    });
    connect(b, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(b);
}

TQVX_PickForm::~TQVX_PickForm() = default;

// --- the properties window ----------------------------------------------------

TQVX_RecordsetPropsForm::TQVX_RecordsetPropsForm(TQVX_ProcessManager& manager, TQVX_Recordset& recordset, QWidget* parent)
    : TQVX_MLang_Form(parent), manager_(manager), recordset_(recordset) {
    setObjectName("QVX_RecordsetPropsForm");
    // The antenna page edits this copy, and the record set's own antenna stays untouched while the
    // window is open. The record set must have an antenna, as the pointer is followed without a
    // test.
    antenna_ = std::make_unique<TQVX_Antenna>(*recordset.Antenna);
    // Both values are noted before anything can be edited; RunRecordsetProperties compares them
    // with the final ones to decide on a re-evaluation.
    recTypeAtCreation_ = recordset.RecType;
    movingBaseAtCreation_ = recordset.IsMovingBase;
    auto* top = new QVBoxLayout(this);
    PageControl = new QTabWidget;
    PageControl->setObjectName("PageControl");
    top->addWidget(PageControl);

    // The pages must exist before ConnectCommands and Fill, which use their widgets. Their order
    // also gives the tab numbers that gLastTab remembers between windows.
    BuildGeneralPage();
    BuildReceiverPage();
    BuildAntennaPage();
    // Sessions: nothing fills it.
    auto* sessions = new QPlainTextEdit;
    sessions->setReadOnly(true);
    PageControl->addTab(sessions, "Sessions");
    BuildCoordinatesPage();
    BuildObservationTimePage();
    BuildSatellitesPage();

    top->addLayout(formhelpers::OkCancelRow(OKBtn, CancelBtn));

    ConnectCommands();

    Fill();
    const bool movingBase = manager_.Properties() && manager_.Properties()->MovingBase;
    cbMovingBase->setVisible(movingBase);
    // The remembered number is held within the tabs that exist, so it stays valid if a page is
    // ever removed.
    PageControl->setCurrentIndex(std::clamp(gLastTab, 0, PageControl->count() - 1));
    resize(520, movingBase ? 409 : 383);
}

void TQVX_RecordsetPropsForm::BuildGeneralPage() {
    auto* general = new QWidget;
    auto* gf = new QFormLayout(general);
    gf->addRow("Alias", edName = edit("edName"));
    meComment = new QPlainTextEdit;
    meComment->setObjectName("meComment");
    meComment->setMaximumHeight(60);
    gf->addRow("Comment", meComment);
    gf->addRow("Observer", edObserver = edit("edObserver"));
    gf->addRow("Agency", edAgency = edit("edAgency"));
    gf->addRow("Site", edSite = edit("edSite", true));
    gf->addRow("File name", edDataSource = edit("edDataSource"));
    auto* types = new QGroupBox;
    auto* tl = new QHBoxLayout(types);
    rbStatic = new QRadioButton("Static");
    rbKinematic = new QRadioButton("Kinematic");
    // A doubled ampersand shows as one; a single one would mark a shortcut letter. The three radio
    // buttons share one parent, which makes Qt allow only one of them to be checked.
    rbStopGo = new QRadioButton("Stop && Go");
    cbMovingBase = new QCheckBox("Moving base");
    for (QWidget* w : std::initializer_list<QWidget*>{rbStatic, rbKinematic, rbStopGo, cbMovingBase}) tl->addWidget(w);
    gf->addRow(types);
    PageControl->addTab(general, "General");
}

// Lays out free text fields and checks nothing itself; the lengths are limited and the satellite
// number parsed later, in WriteEdits.
void TQVX_RecordsetPropsForm::BuildReceiverPage() {
    auto* receiver = new QWidget;
    auto* rf = new QFormLayout(receiver);
    rf->addRow("Serial number", edSerial = edit("edSerial"));
    rf->addRow("Type", edRecType = edit("edRecType"));
    rf->addRow("Firmware version", edFirmware = edit("edFirmware"));
    rf->addRow("ID", edRecID = edit("edRecID"));
    rf->addRow("Minimum number of satellites", edMinNumSat = edit("edMinNumSat"));
    rf->addRow("Board", edBoard = edit("edBoard"));
    PageControl->addTab(receiver, "Receiver");
}

void TQVX_RecordsetPropsForm::BuildAntennaPage() {
    TQVX_ProcessManager& manager = manager_;
    auto* antennaPage = new QWidget;
    auto* al = new QVBoxLayout(antennaPage);
    AntennaFrame = new TQVX_AntennaForm(antenna_.get(), manager.ParamDatabase(), antennaPage);
    // Plain widget flags make the form part of the page instead of a window of its own. The
    // coordinates page does the same with its frame.
    AntennaFrame->setWindowFlags(Qt::Widget);
    LeaveEscapeToWindow(AntennaFrame);
    al->addWidget(AntennaFrame);
    al->addStretch();
    PageControl->addTab(antennaPage, "Antenna");
}

void TQVX_RecordsetPropsForm::BuildCoordinatesPage() {
    TQVX_ProcessManager& manager = manager_;
    auto* coords = new QWidget;
    auto* cl = new QVBoxLayout(coords);
    auto* cf = new QFormLayout;
    cf->addRow("RMS, m", edRMS = edit("edRMS", true));
    txCrdType = new QLabel;
    txCrdType->setObjectName("txCrdType");
    cf->addRow(txCrdType);
    cl->addLayout(cf);
    auto* coordPanel = new QWidget;
    cl->addWidget(coordPanel, 1);
    // The panel is the frame's parent, and Fill fetches it again through parentWidget() when it
    // embeds the frame.
    CoordFrame = new TQVX_YQVCoordinatesForm(manager.ProjectDatabase(), coordPanel);
    CoordFrame->setWindowFlags(Qt::Widget);
    LeaveEscapeToWindow(CoordFrame);
    PageControl->addTab(coords, "Coordinates");
}

void TQVX_RecordsetPropsForm::BuildObservationTimePage() {
    TQVX_ProcessManager& manager = manager_;
    auto* obs = new QWidget;
    auto* ol = new QVBoxLayout(obs);
    auto* timeRow = new QHBoxLayout;
    // Only displays the window: RefreshObservationTime disables its controls, and changes go
    // through the buttons beside it, which lead to CutTo.
    TimeFrame = new TQVX_GPSTimeForm(ProjectTimeMode(manager), obs);
    TimeFrame->setObjectName("TimeFrame");
    timeRow->addWidget(TimeFrame);
    auto* cutButtons = new QVBoxLayout;
    btnCutBegin = new QPushButton("...");
    btnCutBegin->setObjectName("btnCutBegin");
    btnCutEnd = new QPushButton("...");
    btnCutEnd->setObjectName("btnCutEnd");
    for (QPushButton* b : {btnCutBegin, btnCutEnd}) {
        b->setFixedWidth(28);
        cutButtons->addWidget(b);
    }
    timeRow->addLayout(cutButtons);
    ol->addLayout(timeRow);
    auto* of = new QFormLayout;
    auto* intervalRow = new QHBoxLayout;
    intervalRow->addWidget(edInterval = edit("edInterval", true));
    intervalRow->addWidget(new QLabel("sec"));
    btnThin = new QPushButton("...");
    btnThin->setObjectName("btnThin");
    btnThin->setFixedWidth(28);
    intervalRow->addWidget(btnThin);
    of->addRow("Interval", intervalRow);
    of->addRow("Epochs", edEpochs = edit("edEpochs", true));
    ol->addLayout(of);
    ol->addStretch();
    PageControl->addTab(obs, "Observation time");
}

// The satellite frame is created empty; Fill loads it with the systems and numbers the record set
// has in view.
void TQVX_RecordsetPropsForm::BuildSatellitesPage() {
    auto* satPage = new QWidget;
    auto* sl = new QVBoxLayout(satPage);
    auto* satBox = new QGroupBox("Satellites");
    SatFrame = new TQVX_SatsForm(satBox);
    (new QVBoxLayout(satBox))->addWidget(SatFrame);
    sl->addWidget(satBox);
    PageControl->addTab(satPage, "Satellites");
}

void TQVX_RecordsetPropsForm::ConnectCommands() {
    // The two questions are kept as callables apart from the button handlers, so the handlers
    // don't depend on a dialog. An empty result means the user cancelled, and then nothing is
    // thinned or cut.
    AskThinInterval = [this](double current) -> std::optional<double> {
        TQVX_ThinForm dlg(this);
        dlg.SetInterval(current);
        if (dlg.exec() != QDialog::Accepted) return std::nullopt;
        return dlg.GetInterval();
    };
    AskTimeWindow = [this](int64_t b, int64_t e) -> std::optional<std::pair<int64_t, int64_t>> {
        // The limit is switched on, so the dialog bounds the new window by the present one,
        // matching the check in CutTo.
        TQVX_PickForm dlg(ProjectTimeMode(manager_), true, b, e, this);
        if (dlg.exec() != QDialog::Accepted) return std::nullopt;
        return std::pair{dlg.NewBegin(), dlg.NewEnd()};
    };
    connect(btnThin, &QPushButton::clicked, this, [this] {
        if (auto s = AskThinInterval(static_cast<double>(recordset_.TimeInterval) / gnss::models::kTicksPerSecond)) ThinTo(*s);
    });
    // Both buttons ask for the whole window, so either end can be changed from either button.
    for (QPushButton* b : {btnCutBegin, btnCutEnd})
        connect(b, &QPushButton::clicked, this, [this] {
            if (auto w = AskTimeWindow(recordset_.GPSTimeBeg, recordset_.GPSTimeEnd)) CutTo(w->first, w->second);
        });
    for (QRadioButton* b : {rbStatic, rbKinematic, rbStopGo})
        connect(b, &QRadioButton::clicked, this, [this] {
            // Any click sets the flag, even one that returns to the first type, and OK then asks
            // for a re-evaluation. Fill uses setChecked, which does not emit clicked, so filling
            // the window leaves the flag alone.
            RecTypeChanged = true;
            const bool movingBase = manager_.Properties() && manager_.Properties()->MovingBase;
            cbMovingBase->setVisible(movingBase && rbKinematic->isChecked());
        });
    connect(cbMovingBase, &QCheckBox::clicked, this, [this] { RecTypeChanged = true; });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
}

TQVX_RecordsetPropsForm::~TQVX_RecordsetPropsForm() {
    // Covers a window destroyed before OK, Cancel or a close event has set done_.
    if (!done_) Rollback();
    // The frames go before the system and the antenna they show.
    delete CoordFrame;
    // Left to the base class, the child widgets would be deleted only after the members antenna_
    // and coordSys_, to which the frames hold pointers.
    delete AntennaFrame;
}

void TQVX_RecordsetPropsForm::Fill() {
    TQVX_Recordset& r = recordset_;
    AntennaFrame->ShowAntenna();
    // Without a file header these fields stay empty, and WriteEdits skips them under the same
    // condition.
    if (r.FileHeader) {
        const TQVX_FileHeader& h = *r.FileHeader;
        edObserver->setText(Q(h.ObserverName));
        edAgency->setText(Q(h.ObserverAgency));
        edSerial->setText(Q(h.Receiver.SerialNumber));
        edRecID->setText(Q(h.Receiver.ReceiverNumber));
        edRecType->setText(Q(h.Receiver.ReceiverType));
        edFirmware->setText(Q(h.Receiver.ReceiverFirmwareVersion));
        edBoard->setText(Q(h.Receiver.Board));
        edDataSource->setText(Q(h.FileName));
    }
    edName->setText(Q(r.Name));
    edRMS->setText(QString::number(r.RMS, 'f', 6));
    rbStatic->setChecked(r.RecType == 0);
    rbKinematic->setChecked(r.RecType == 1);
    rbStopGo->setChecked(r.RecType == 2);
    cbMovingBase->setChecked(r.IsMovingBase);
    setWindowTitle(Q("Recordset properties: " + r.Name));
    // The frame starts on WGS 84 geodetic; the project's systems are offered beside it.
    if (!coordSys_) {
        // Created on the first call only and owned by this window; the frame gets a plain pointer
        // to it, so the frame has to be deleted first.
        coordSys_ = std::make_unique<TQVX_YQVCoordSys>();
        coordSys_->LoadFromXml("GEODETIC", "WGS 84", wgs84::GeographicDefinition());
        CoordFrame->SetCoordSys(coordSys_.get(), true, false);
    }
    CoordFrame->EmbedInto(CoordFrame->parentWidget(), r.X, r.Y, r.Z);
    CoordFrame->SetEditable(false);
    meComment->setPlainText(Q(r.Comment));
    TQVX_Site* site = r.GetSite();
    edSite->setText(site ? Q(site->GetName()) : Q(GetStr(349)));
    txCrdType->setText(Q(RecordsetCoordTypeText(r)));
    edMinNumSat->setText(QString::number(r.MinNumSat));
    const auto inView = r.LoadSatellitesInView();
    gnss::models::SatSet sats;
    // Copies the satellite numbers bit by bit into the set type the frame takes; bit n means the
    // same number in both.
    for (int n = 0; n < 256; ++n)
        if (inView.Numbers.test(static_cast<size_t>(n))) sats.set(static_cast<size_t>(n));
    SatFrame->LoadObserved(inView.Systems, sats);
    RefreshObservationTime();
}

// Called by Fill and after each thinning or cut. Window and interval come from the record set in
// memory, while the epochs are counted in the database, so the number follows deletions that are
// not yet committed.
void TQVX_RecordsetPropsForm::RefreshObservationTime() {
    TimeFrame->SetBegin(recordset_.GPSTimeBeg);
    TimeFrame->SetEnd(recordset_.GPSTimeEnd);
    TimeFrame->SetControlsEnabled(false);
    edInterval->setText(QString::number(static_cast<double>(recordset_.TimeInterval) / gnss::models::kTicksPerSecond, 'f', 3));
    edEpochs->setText(QString::number(CountRecordsetEpochs(*manager_.ProjectDatabase(), recordset_.ID)));
}

// Opens the transaction on first use and returns the same one afterwards. Several thinnings and
// cuts are therefore kept or undone together, and a window where neither was used has nothing to
// roll back.
ScopedTransaction& TQVX_RecordsetPropsForm::Transaction() {
    if (!transaction_) transaction_ = std::make_unique<ScopedTransaction>(*manager_.ProjectDatabase());
    return *transaction_;
}

bool TQVX_RecordsetPropsForm::ThinTo(double seconds) {
    // The parser takes text, so 2.5 seconds is passed as "2.5000". An interval it rejects ends the
    // call before any transaction is opened.
    const auto ticks = ParseThinInterval(QString::number(seconds, 'f', 4).toStdString());
    if (!ticks) return false;
    Transaction();
    // On a refusal the displayed values stay as they are, and the transaction remains open until
    // the window is finished.
    if (!ThinRecordset(*manager_.ProjectDatabase(), recordset_, *ticks)) return false;
    RefreshObservationTime();
    return true;
}

bool TQVX_RecordsetPropsForm::CutTo(int64_t begin, int64_t end) {
    // A cut can only shorten the record set. With a present window of 100 to 500, 200 to 500 is
    // accepted, while 50 to 400 and 300 to 200 are refused; equal ends pass this test.
    if (begin > end || begin < recordset_.GPSTimeBeg || end > recordset_.GPSTimeEnd) return false;
    Transaction();
    if (!CutRecordset(*manager_.ProjectDatabase(), recordset_, begin, end)) return false;
    // The record type may be the same as before, so this flag is what tells RunRecordsetProperties
    // to re-evaluate after a cut.
    ForcedReevaluation = true;
    RefreshObservationTime();
    return true;
}

bool TQVX_RecordsetPropsForm::AntennaEdited() const { return AntennaFrame->Modified(); }

// Moves the contents of the controls into the record set, its file header and the antenna copy,
// then saves the header and the record set. It neither opens nor ends a transaction; after a
// thinning or a cut it runs inside the one already open.
void TQVX_RecordsetPropsForm::WriteEdits() {
    TQVX_Recordset& r = recordset_;
    // The limit counts QString characters before conversion to UTF-8, so text with accents or
    // other scripts can take more bytes than n.
    auto cut = [](const QLineEdit* e, int n) { return e->text().left(n).toStdString(); };
    if (r.FileHeader) {
        TQVX_FileHeader& h = *r.FileHeader;
        h.ObserverName = cut(edObserver, 60);
        h.ObserverAgency = cut(edAgency, 60);
        h.Receiver.SerialNumber = cut(edSerial, 60);
        h.Receiver.ReceiverNumber = cut(edRecID, 60);
        h.Receiver.ReceiverType = cut(edRecType, 60);
        h.Receiver.Board = cut(edBoard, 60);
        h.Receiver.ReceiverFirmwareVersion = cut(edFirmware, 100);
        h.FileName = edDataSource->text().toStdString();
        // Taken from the record set and not from a control, so the header follows an interval
        // changed by thinning.
        h.ObsInterval = static_cast<double>(r.TimeInterval) / gnss::models::kTicksPerSecond;
    }
    // Brings the frame's values into the copy, which the apply callback reads afterwards.
    AntennaFrame->ApplyTo(*antenna_);
    if (r.FileHeader) r.FileHeader->Save(r.FileID, false);
    r.Name = edName->text().toStdString();
    r.Comment = meComment->toPlainText().toStdString();
    // The same numbers as in Fill: 0 static, 1 kinematic, 2 stop and go. With no button checked
    // the result is 0.
    const uint8_t type = rbKinematic->isChecked() ? 1 : rbStopGo->isChecked() ? 2 : 0;
    if (type != r.RecType) r.SetRecType(type);
    r.IsMovingBase = cbMovingBase->isChecked();
    bool ok = false;
    const double minSat = edMinNumSat->text().toDouble(&ok);
    // A fraction is rounded, so 4.6 becomes 5; text that is not a number leaves the stored value
    // unchanged.
    if (ok) r.MinNumSat = static_cast<int32_t>(std::lround(minSat));
    r.Write();
}

// The fields are written before the commit, so they are stored together with the epochs deleted
// earlier. If writing throws, done_ is still false and the destructor rolls back. The callback
// runs after the commit and before accept(), while the form it reads is still there.
void TQVX_RecordsetPropsForm::OKBtnClick() {
    WriteEdits();
    if (transaction_) {
        transaction_->Commit();
        transaction_.reset();
    }
    done_ = true;
    if (OnApply) OnApply(*this);
    accept();
}

// Does nothing when no thinning or cut took place, as the record set in memory was then not
// changed by them. Otherwise the transaction must end before the reload, or LoadByID would read
// the shortened data again.
void TQVX_RecordsetPropsForm::Rollback() {
    if (!transaction_) return;
    transaction_.reset();  // rolls the deleted epochs back
    // The record set's window and interval are those stored again.
    recordset_.LoadByID(recordset_.ID);
}

void TQVX_RecordsetPropsForm::CancelBtnClick() {
    Rollback();
    // Tells the close handler and the destructor that the changes are already dealt with.
    done_ = true;
    reject();
}

void TQVX_RecordsetPropsForm::closeEvent(QCloseEvent* e) {
    // The only place that stores the tab number; the next window's constructor reads it.
    gLastTab = PageControl->currentIndex();
    if (!done_) {
        Rollback();
        done_ = true;
    }
    TQVX_MLang_Form::closeEvent(e);
}

// The optional exec argument runs the form in place of the modal loop, and its return value is
// judged like a dialog result. The outcome is true only for an accepted form; the changes
// themselves have by then been applied through the callback.
bool RunRecordsetProperties(TQVX_ProcessManager& manager, TQVX_Recordset& recordset, QWidget* parent,
                            const std::function<int(TQVX_RecordsetPropsForm&)>& exec) {
    TQVX_RecordsetPropsForm form(manager, recordset, parent);
    form.OnApply = [&manager](TQVX_RecordsetPropsForm& f) {
        const WaitCursor wait;
        // One sign is enough: a click on a type control, a cut, or a type or moving-base value
        // that differs from the one at opening.
        const bool reevaluate = f.RecTypeChanged || f.ForcedReevaluation || f.Recordset().RecType != f.RecTypeAtCreation() ||
                                f.Recordset().IsMovingBase != f.MovingBaseAtCreation();
        // A null antenna pointer stands for an unedited antenna. The copy belongs to the form,
        // which outlives this call.
        ApplyRecordsetProperties(manager, f.Recordset(), f.AntennaEdited() ? &f.AntennaCopy() : nullptr, reevaluate);
    };
    return (exec ? exec(form) : form.exec()) == QDialog::Accepted;
}

}  // namespace qvx
