/*
 * Runs the RINEX export of one record set, from the settings window to the written observation
 * file. ExportRecordsetToRinex shows the window modally, and only after OK picks a writer by
 * version code and hands it the settings and time window collected there. The constructor reads
 * the record set once and keeps its times, interval, observed systems and observation sets as the
 * baseline. Later handlers derive the panes from that baseline and the chosen version, and OK
 * compares the edited fields with it. Systems are held as bits, bit s for system number s from 1
 * to 8, with GPS at 1.
 */
#include "ExportToRinexForm.h"
#include "utils/Text.h"

#include "RinexExportFrames.h"
#include "SatsForm.h"
#include "SmallDialogs.h"
#include "core/ExceptionHandler.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/MessageDialog.h"
#include "core/TextRoutines.h"
#include "gnss/FileHeader.h"
#include "gnss/TimeScales.h"
#include "project/ObservationRecordset.h"
#include "rawfiles/Rinex3Writer.h"
#include "rawfiles/RinexReader.h"
#include "rawfiles/RinexWriter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>

namespace qvx {

namespace {

// The parent owns the box and the layout only places it, so callers keep a plain pointer and never
// delete it.
QCheckBox* Check(QWidget* parent, QVBoxLayout* layout, const char* name, const char* text) {
    auto* c = new QCheckBox(QString::fromUtf8(text), parent);
    c->setObjectName(name);
    layout->addWidget(c);
    return c;
}

}  // namespace

// Builds the widgets first, then loads the record set, then connects the signals, and only then
// fills the panes. The version handler reads the frames, the item sets and the C/A box, so none of
// these steps can move below the first call of it.
TQVX_ExportToRinexForm::TQVX_ExportToRinexForm(QWidget* owner, TXNV_Database* database, TXNV_Database* paramDatabase,
                                               int32_t recID, const std::string& projectFolder)
    : TQVX_MLang_Form(owner), db_(database), param_(paramDatabase), recID_(recID) {
    setObjectName("QVX_ExportToRinexForm");
    setWindowTitle("Export to RINEX");
    auto* root = new QVBoxLayout(this);

    auto* pathBox = new QGroupBox(this);
    pathBox->setObjectName("GroupBox1");
    auto* pathRow = new QHBoxLayout(pathBox);
    auto* lbPath = new QLabel("Path", pathBox);
    lbPath->setObjectName("lbPath");
    edPath = new QLineEdit(pathBox);
    edPath->setObjectName("edPath");
    sbOpen = new QToolButton(pathBox);
    sbOpen->setObjectName("sbOpen");
    sbOpen->setText("...");
    pathRow->addWidget(lbPath);
    pathRow->addWidget(edPath, 1);
    pathRow->addWidget(sbOpen);
    root->addWidget(pathBox);

    auto* middle = new QHBoxLayout;
    auto* parameters = new QGroupBox("Parameters", this);
    parameters->setObjectName("gpParameters");
    auto* pLayout = new QVBoxLayout(parameters);
    auto* form = new QFormLayout;
    cbRinexVersion = new QComboBox(parameters);
    cbRinexVersion->setObjectName("cbRinexVersion");
    cbRinexVersion->addItems({"2.0", "2.10", "2.11", "2.12", "3.00", "3.01", "3.02", "3.03", "3.04", "3.05"});
    // Set before the signal is connected, so this choice runs no handler while the frames are
    // still unbuilt; the explicit call at the end of the constructor does the first fill.
    cbRinexVersion->setCurrentText("2.11");
    edStartTime = new QLineEdit(parameters);
    edStartTime->setObjectName("edStartTime");
    edFinalTime = new QLineEdit(parameters);
    edFinalTime->setObjectName("edFinalTime");
    edInterval = new QLineEdit(parameters);
    edInterval->setObjectName("edInterval");
    form->addRow("RINEX version", cbRinexVersion);
    form->addRow("Start time", edStartTime);
    form->addRow("Final time", edFinalTime);
    form->addRow("Interval", edInterval);
    pLayout->addLayout(form);
    cbDisablefreeevents = Check(parameters, pLayout, "cbDisablefreeevents", "Disable free events");
    cbEnableKnownFreeEvents = Check(parameters, pLayout, "cbEnableKnownFreeEvents", "Enable known free events");
    cbDisableoccupations = Check(parameters, pLayout, "cbDisableoccupations", "Disable occupations");
    cbDisableclockoffset = Check(parameters, pLayout, "cbDisableclockoffset", "Disable clock offset");
    cbAddleadigzeroustosvn = Check(parameters, pLayout, "cbAddleadigzeroustosvn", "Add leading zeros to svn");
    cbCA = Check(parameters, pLayout, "cbCA", "Use CA phase and doppler");
    cbRinexNames = Check(parameters, pLayout, "cbRinexNames", "Use RINEX naming convention");
    cbRinexNames->setVisible(false);
    pLayout->addStretch(1);
    middle->addWidget(parameters);

    auto* sats = new QGroupBox("Satellites", this);
    sats->setObjectName("gpSatellites");
    auto* sLayout = new QVBoxLayout(sats);
    SatsFrame = new TQVX_SatsForm(sats);
    SatsFrame->setMinimumSize(230, 210);
    sLayout->addWidget(SatsFrame);
    lbSystemsLeftOut = new QLabel(sats);
    lbSystemsLeftOut->setObjectName("lbSystemsLeftOut");
    lbSystemsLeftOut->setWordWrap(true);
    lbSystemsLeftOut->setVisible(false);
    sLayout->addWidget(lbSystemsLeftOut);
    middle->addWidget(sats);

    auto* obs = new QGroupBox("Observations", this);
    obs->setObjectName("gpObs");
    auto* oLayout = new QVBoxLayout(obs);
    ObsFrame = new TFrmQVX_RnxObs(obs);
    ObsFrame->setMinimumSize(200, 210);
    oLayout->addWidget(ObsFrame);
    middle->addWidget(obs, 1);
    root->addLayout(middle, 1);

    ButtonPanel = new QWidget(this);
    ButtonPanel->setObjectName("ButtonPanel");
    ButtonPanel->setMinimumHeight(36);
    OKBtn = new QPushButton("OK", ButtonPanel);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", ButtonPanel);
    CancelBtn->setObjectName("CancelBtn");
    root->addWidget(ButtonPanel);

    // the record set and its header
    edPath->setText(QString::fromStdString(projectFolder));
    TQVX_Recordset r(db_, param_);
    r.LoadByID(recID_);
    // The record set object ends with the constructor, so what the handlers need later is kept in
    // members. These two times are the exact ones, which the fields may show less precisely.
    first_ = r.GPSTimeBeg;
    last_ = r.GPSTimeEnd;
    const TQVX_FileHeader& h = *r.FileHeader;
    obsPresents_ = h.ObsPresents;
    interval_ = h.ObsInterval;
    headerHeldSets_ = h.SatObsValid;
    // every satellite the epochs hold, with or without navigation (the
    // satellite arcs know only those the navigation gave a direction)
    const auto observed = r.LoadObservedSatellites();
    observedSystems_ = observed.Systems;
    observedSats_ = observed.Numbers;
    // With per-system sets in the header, each system has its own observation list. Otherwise
    // every observed system is given the header's common set and the others an empty one: with GPS
    // and one more system observed, both get the same set. Index 0 stays outside the numbering in
    // use.
    if (headerHeldSets_) {
        itemSets_ = h.SatObs;
    } else {
        for (int s = 1; s <= 8; ++s) itemSets_[static_cast<size_t>(s)] = (observedSystems_ & (1u << s)) ? obsPresents_ : 0;
    }
    edStartTime->setText(QString::fromStdString(GpsTimeToStr(gnss::models::tsGPS, first_)));
    edFinalTime->setText(QString::fromStdString(GpsTimeToStr(gnss::models::tsGPS, last_)));
    edInterval->setText(QString::fromStdString(FloatToStrDot(interval_, 3)));
    // Read back from the widgets after they are filled, so that OK compares like with like and can
    // tell an untouched field from an edited one.
    shownStart_ = edStartTime->text();
    shownFinal_ = edFinalTime->text();
    shownInterval_ = edInterval->text();
    const gnss::models::ObsSet gps = itemSets_[1];
    // Bit 2 set and bit 5 clear in the GPS set ticks the box; a set holding both bits, or neither,
    // leaves it unticked. The user can still change it.
    cbCA->setChecked(((gps >> 2) & 1u) && !((gps >> 5) & 1u));

    connect(cbRinexVersion, &QComboBox::currentTextChanged, this, [this] { cbRinexVersionChange(); });
    // Bound to clicked, which a setChecked call from code does not emit, so only the user's own
    // click rebuilds the tree here.
    connect(cbCA, &QCheckBox::clicked, this, [this] { cbCAClick(); });
    connect(sbOpen, &QToolButton::clicked, this, [this] { sbOpenClick(); });
    // The dialog is accepted only when the fields could be read. An Accepted result therefore
    // means that the settings and the time window have been stored.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (OKBtnClick()) accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    FormCreated();
    cbRinexVersionChange();
    ButtonPanelResize();
}

TQVX_ExportToRinexForm::~TQVX_ExportToRinexForm() = default;

std::string TQVX_ExportToRinexForm::Path() const { return text::Trim(edPath->text().toStdString()); }

// Gives the writer's version code for the chosen text, 9 for "3.04" for example. Text that cannot
// be resolved gives 0, which callers treat as no version instead of handling an exception.
int TQVX_ExportToRinexForm::VersionCode() const {
    try {
        return RinexVersionIndex(cbRinexVersion->currentText().toStdString());
    } catch (const std::exception&) {
        return 0;
    }
}

// Narrows the observed systems to those the version can hold and refills both panes from the
// result. An unknown version returns early and leaves the panes and the label as they were.
void TQVX_ExportToRinexForm::cbRinexVersionChange() {
    const int v = VersionCode();
    if (v == 0) return;
    // Kept as a member because the C/A click and OK use the same narrowed set; it must be up to
    // date before the two frames are filled.
    systems_ = static_cast<uint16_t>(observedSystems_ & RinexVersionSystems(v));
    SatsFrame->LoadObserved(systems_, observedSats_);
    ObsFrame->Rebuild(v, systems_, cbCA->isChecked(), itemSets_, headerHeldSets_);
    // the systems this version cannot hold are said, with the first version that holds them all
    std::string left;
    for (int s = 1; s <= 8; ++s)
        if ((observedSystems_ & (1u << s)) && !(systems_ & (1u << s)))
            left += (left.empty() ? "" : ", ") + std::string(gnss::EnglishName(gnss::SatSystemOf(s)));
    if (!left.empty()) {
        int holding = 0;
        // Version codes rise with the version, so the first match is the earliest that holds all
        // observed systems, not just the ones left out. With QZSS and BeiDou dropped from 2.11 the
        // text names 3.02. If no code matches, holding stays 0 and the second sentence is omitted.
        for (int c = 5; c <= kRinexVersionCodes && holding == 0; ++c)
            if ((observedSystems_ & RinexVersionSystems(c)) == observedSystems_) holding = c;
        std::string text = "RINEX " + cbRinexVersion->currentText().toStdString() + " holds no " + left +
                           " observations: they are not exported.";
        if (holding != 0) text += " RINEX " + FloatToStrDot(RinexVersionNumber(holding), 2) + " and later hold them.";
        lbSystemsLeftOut->setText(QString::fromStdString(text));
    }
    lbSystemsLeftOut->setVisible(!left.empty());
}

// Only the observation tree depends on this box, so the satellites pane and the label are left
// alone.
void TQVX_ExportToRinexForm::cbCAClick() {
    const int v = VersionCode();
    if (ObsFrame && v != 0) ObsFrame->Rebuild(v, systems_, cbCA->isChecked(), itemSets_, headerHeldSets_);
}

void TQVX_ExportToRinexForm::sbOpenClick() {
    std::string folder;
    const std::string initial = Path();
    std::error_code ec;
    // The error code overload keeps an unreadable path from throwing; a path that is no folder
    // starts the dialog with no initial folder. An empty result leaves the typed path unchanged.
    ChooseFolder("Select folder for export files", this, std::filesystem::is_directory(initial, ec) ? initial : "", folder);
    if (!folder.empty()) edPath->setText(QString::fromStdString(folder));
}

// Reads the window into local copies and stores them only at the end. After a failed read the
// settings of the last successful OK still stand, and false keeps the window open.
bool TQVX_ExportToRinexForm::OKBtnClick() {
    RRnxWriterSettings s;
    RRnxTimeWindow w;
    try {
        // a field left as shown keeps the record set's own value: the text
        // shows whole seconds, and a receiver's epochs 1 ms off them would
        // otherwise fall out of the window
        w.Start =
            edStartTime->text() == shownStart_ ? first_ : StrToGpsTime(edStartTime->text().toStdString(), gnss::models::tsGPS);
        w.Final =
            edFinalTime->text() == shownFinal_ ? last_ : StrToGpsTime(edFinalTime->text().toStdString(), gnss::models::tsGPS);
        double interval = interval_;
        // An untouched field skips the parsing and keeps the header's interval, which may carry
        // more than the three decimals shown.
        if (edInterval->text() != shownInterval_ && !TextToFloat(text::Trim(edInterval->text().toStdString()), '.', interval))
            throw EConvertError(FormatText("'%s' is not a valid floating point value", edInterval->text().toStdString()));
        w.Interval = interval;
    } catch (const std::exception& e) {
        // the sound choice: the window stays open and nothing is exported
        ShowMessageFmt("%s", std::string(e.what()));
        return false;
    }
    // The two panes work in opposite senses: a checked satellite is excluded, while a code is
    // excluded when its box is unchecked.
    s.ExcludedSats = SatsFrame->GetCheckedSats();
    s.ExcludedCodes = ObsFrame->UncheckedCodes();
    s.Version = static_cast<uint8_t>(VersionCode());
    s.FreeEvents = !cbDisablefreeevents->isChecked();
    s.NoClockOffset = cbDisableclockoffset->isChecked();
    s.ProgramName = "Morvex";
    TXNV_VersionInfo().GetProgramVersion(s.ProgramVersion);
    s.LeadingZeros = cbAddleadigzeroustosvn->isChecked();
    s.KnownFreeEvents = cbEnableKnownFreeEvents->isChecked();
    s.NoOccupations = cbDisableoccupations->isChecked();
    s.CAPhaseDoppler = cbCA->isChecked();
    s.Systems = systems_;
    w.Flags = 0;
    // Flags come from the values, not from the text. Untouched fields were given the baseline
    // values above, so exact comparison is enough, and an edit that yields the same value sets no
    // flag. Moving only the start by 600 s gives 0x100; changing all three gives 0x700.
    if (w.Start != first_) w.Flags |= twStartChanged;
    if (w.Final != last_) w.Flags |= twFinalChanged;
    if (w.Interval != interval_) w.Flags |= twIntervalChanged;
    settings_ = s;
    window_ = w;
    return true;
}

// The buttons are in no layout, so they are placed by hand around the middle of the panel, 8
// pixels apart. With a panel 400 wide and an OK button 80 wide, OK starts at 116 and Cancel at
// 204.
void TQVX_ExportToRinexForm::ButtonPanelResize() {
    if (!ButtonPanel) return;
    const int half = ButtonPanel->width() / 2;
    OKBtn->move(half - OKBtn->width() - 4, 4);
    CancelBtn->move(half + 4, 4);
}

void TQVX_ExportToRinexForm::resizeEvent(QResizeEvent* e) {
    TQVX_MLang_Form::resizeEvent(e);
    ButtonPanelResize();
}

// Returns true only once the observation file has been written. Cancel, or a path that is empty or
// no folder, returns false without a message; exceptions raised after the window closes go to the
// application's handler and also return false.
bool ExportRecordsetToRinex(QWidget* owner, TXNV_Database* db, TXNV_Database* param, int32_t recID,
                            const std::string& projectFolder, progress::Report progress) {
    TQVX_ExportToRinexForm form(owner, db, param, recID, projectFolder);
    if (form.exec() != QDialog::Accepted) return false;
    try {
        const std::string folder = form.Path();
        std::error_code ec;
        if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return false;
        const int v = form.VersionCode();
        if (v == 0) throw ExceptionQVX("Unknown rinex version");
        TQVX_Recordset r(db, param);
        r.LoadByID(recID);
        const std::string base = RinexExportBasePath(folder, r.Name, r.GPSTimeBeg);
        // An empty base path means that no file name is free for this record set in the folder, so
        // the export stops before a writer is created.
        if (base.empty()) throw ExceptionQVX::CreateFmt("No free session letter for %s", r.Name);
        std::unique_ptr<TQVX_RinexObservations> writer;
        // Codes from 5 up are the RINEX 3 versions and take their own writer. Both are driven
        // through the common base class, so the setup below is the same for either.
        if (v >= 5)
            writer = std::make_unique<TQVX_Rinex3Writer>(db, param);
        else
            writer = std::make_unique<TQVX_RinexWriter>(db, param);
        // The writer gets all its inputs through these members, so they have to be set before
        // WriteObsFile starts.
        writer->Settings = form.Settings();
        writer->TimeWindow = form.TimeWindow();
        writer->SetBaseName(base);
        writer->RecID = recID;
        writer->OnProgress = std::move(progress);
        writer->WriteObsFile();
        return true;
    } catch (const std::exception&) {
        HandleApplicationException(std::current_exception());
        return false;
    }
}

}  // namespace qvx
