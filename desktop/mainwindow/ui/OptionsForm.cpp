/*
 * Shows the program's settings in a tabbed dialog and writes them back on OK. The constructor
 * builds the pages, ShowParams then fills their controls from params_, and accept reads the
 * controls back, saves them and announces a changed language or unit. Cancel drops what the
 * controls hold, but the geoid and antenna buttons act at once on the GeoData folder and the
 * database, however the dialog is closed. The parameter database db_ is optional: it supplies the
 * languages, the local geoids and the antenna counts, and without it those lists stay shorter or
 * empty and the antenna update is disabled.
 */
#include "OptionsForm.h"

#include "GeoidPropsForm.h"
#include "YQVCoordSysForm.h"
#include "coordsys/geoid/GeoidModels.h"
#include "core/MessageDialog.h"
#include "core/Folders.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "core/Units.h"
#include "core/ProgramDatabase.h"
#include "gnss/Antenna.h"
#include "importexport/AntennaDatabase.h"
#include "core/ProgramMessages.h"
#include "mainwindow/MainFormRoutines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <QListWidget>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace qvx {

namespace fs = std::filesystem;

namespace {
// The id the interface language list is sure to offer when there is a database, and the fallback
// for a speech language that is not in its list.
constexpr int32_t kEnglishLangID = 1033;

// Returns the widget with its own type, so that a control can be created, named and assigned in
// one expression. The object name is what Qt's findChild and style sheets find the control by.
template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(name);
    return w;
}
}  // namespace

// Several ids can share one language, because the region is not told apart: 1034 and 3082 both
// give "Spanish". An id outside the table gives "Unknown", not an empty text, so a list entry
// still has a caption. The names are Qt's English ones, whatever language the interface is in.
std::string LanguageDisplayName(int32_t langId) {
    // Windows language ids of the languages the texts come in.
    static const std::pair<int32_t, QLocale::Language> known[] = {
        {1033, QLocale::English},    {2057, QLocale::English},         {1049, QLocale::Russian},    {1031, QLocale::German},
        {1036, QLocale::French},     {1034, QLocale::Spanish},         {3082, QLocale::Spanish},    {1040, QLocale::Italian},
        {1045, QLocale::Polish},     {1029, QLocale::Czech},           {1038, QLocale::Hungarian},  {1063, QLocale::Lithuanian},
        {1055, QLocale::Turkish},    {1058, QLocale::Ukrainian},       {2052, QLocale::Chinese},    {1041, QLocale::Japanese},
        {1042, QLocale::Korean},     {1046, QLocale::Portuguese},      {2070, QLocale::Portuguese}, {1043, QLocale::Dutch},
        {1053, QLocale::Swedish},    {1044, QLocale::NorwegianBokmal}, {1030, QLocale::Danish},     {1035, QLocale::Finnish},
        {1032, QLocale::Greek},      {1048, QLocale::Romanian},        {1026, QLocale::Bulgarian},  {1050, QLocale::Croatian},
        {1051, QLocale::Slovak},     {1060, QLocale::Slovenian},       {1061, QLocale::Estonian},   {1062, QLocale::Latvian},
        {1059, QLocale::Belarusian}, {1087, QLocale::Kazakh},          {1025, QLocale::Arabic},     {1037, QLocale::Hebrew},
    };
    for (const auto& [id, language] : known)
        if (id == langId) return QLocale::languageToString(language).toStdString();
    return "Unknown";
}

// The order matters: ShowParams writes to controls of all the pages, so each page must be built
// before it runs, and FormCreated comes last, when the controls exist and hold their values. The
// database may be null; the methods that use it test for that.
TQVX_OptionsForm::TQVX_OptionsForm(QWidget* owner, TQVX_Params& params, TXNV_Database* paramDatabase)
    : TQVX_MLang_Form(owner, false), params_(params), db_(paramDatabase) {
    setWindowTitle("Options");
    pcOptions = named(new QTabWidget(this), "pcOptions");
    // Every tab's caption is shown: the dialog is as wide as its tab row.
    pcOptions->setUsesScrollButtons(false);

    BuildCommonPage();
    BuildImportPage();
    BuildCoordSysPage();
    BuildGeoidPage();
    BuildUnitsPage();
    BuildReportPage();
    BuildAntennasPage();
    BuildSatellitesPage();
    BuildGooglePage();
    BuildButtons();
    ShowParams();
    FormCreated();
}

// The two radio buttons share one parent widget, which makes them exclusive in Qt: checking one
// clears the other, so ShowParams checks just one and accept reads rb360 alone.
void TQVX_OptionsForm::BuildCommonPage() {
    auto* common = named(new QWidget, "tsCommon");
    auto* cf = new QFormLayout(common);
    cbLanguage = named(new QComboBox, "cbLanguage");
    cf->addRow("Language", cbLanguage);
    auto* range = new QHBoxLayout;
    rb180 = named(new QRadioButton("-180/180"), "rb180");
    rb360 = named(new QRadioButton("0/360"), "rb360");
    range->addWidget(rb180);
    range->addWidget(rb360);
    cf->addRow("Longitude range", range);
    seEllipseScale = named(new QDoubleSpinBox, "seEllipseScale");
    // A spin box clamps what it is given to its range, so a stored scale outside 0 to 1000000 is
    // shown, and on OK stored, as the nearer limit. The snap range below works the same way with 0
    // to 1000 pixels.
    seEllipseScale->setRange(0, 1e6);
    cf->addRow("Ellipse scale", seEllipseScale);
    auto* snap = new QHBoxLayout;
    cbSnap = named(new QCheckBox("Snap objects range"), "cbSnap");
    seSnapRange = named(new QSpinBox, "seSnapRange");
    seSnapRange->setRange(0, 1000);
    seSnapRange->setSuffix(" Pixels");
    snap->addWidget(cbSnap);
    snap->addWidget(seSnapRange);
    cf->addRow(snap);
    cbDecimalDegrees = named(new QCheckBox("Decimal degrees in coordinates forms"), "cbDecimalDegrees");
    cbOpenLastProject = named(new QCheckBox("Open last project"), "cbOpenLastProject");
    cbButtonPanel = named(new QCheckBox("Button panel"), "cbButtonPanel");
    cbScaleBar = named(new QCheckBox("Show scale bar"), "cbScaleBar");
    cbApplyLastCS = named(new QCheckBox("Apply last coordinate systems"), "cbApplyLastCS");
    for (QCheckBox* c : {cbDecimalDegrees, cbOpenLastProject, cbButtonPanel, cbScaleBar, cbApplyLastCS}) cf->addRow(c);
    pcOptions->addTab(common, "Common");
}

void TQVX_OptionsForm::BuildImportPage() {
    auto* import = named(new QWidget, "tsImport");
    auto* iv = new QVBoxLayout(import);
    cbRaiseError = named(new QCheckBox("Raise error on unknown tag"), "cbRaiseError");
    cbErrorLogging = named(new QCheckBox("Error message logging"), "cbErrorLogging");
    cbCalcCoordinates = named(new QCheckBox("Calculate coordinates"), "cbCalcCoordinates");
    cbInterruptOnError = named(new QCheckBox("Interrupt on error"), "cbInterruptOnError");
    for (QCheckBox* c : {cbRaiseError, cbErrorLogging, cbCalcCoordinates, cbInterruptOnError}) iv->addWidget(c);
    iv->addStretch();
    pcOptions->addTab(import, "Import");
}

void TQVX_OptionsForm::BuildCoordSysPage() {
    // Coordinate system: the chooser of the coordinate-system windows docks here.
    auto* coordSys = named(new QWidget, "tsCoordSys");
    auto* csl = new QVBoxLayout(coordSys);
    csl->setContentsMargins(0, 0, 0, 0);
    // The chooser's constructor can throw. The assignment then does not take place,
    // CoordSysChooser keeps the value it had, and the tab is added with the error text in the
    // chooser's place.
    try {
        CoordSysChooser = new TQVX_YQVCoordSysForm(0, false, coordSys);
        csl->addWidget(CoordSysChooser);
    } catch (const std::exception& e) {
        // Without the CRS database the page says why instead of failing the options.
        auto* why = new QLabel(QString::fromStdString(e.what()), coordSys);
        why->setWordWrap(true);
        csl->addWidget(why);
    }
    pcOptions->addTab(coordSys, "Coordinate system");
}

// The left half holds the list and its Delete button, the right half the header of the selected
// geoid and the imports. The list is filled later, by FillGeoidList from ShowParams, when
// GeoidProps already exists for the row signal to use.
void TQVX_OptionsForm::BuildGeoidPage() {
    // Geoid: the geoid files and local geoids, the header of the selected grid, deletion and the imports.
    auto* geoid = named(new QWidget, "tsGeoid");
    auto* gh = new QHBoxLayout(geoid);
    auto* gv = new QVBoxLayout;
    lbGeoids = named(new QListWidget, "lbGeoids");
    gv->addWidget(lbGeoids);
    auto* gb = new QHBoxLayout;
    btDeleteGeoid = named(new QPushButton("Delete"), "btDeleteGeoid");
    gb->addWidget(btDeleteGeoid);
    gb->addStretch();
    gv->addLayout(gb);
    gh->addLayout(gv, 1);
    auto* gr = new QVBoxLayout;
    GeoidProps = new TQVX_GeoidPropsForm(geoid);
    GeoidProps->setObjectName("GeoidProps");
    gr->addWidget(GeoidProps);
    gr->addStretch();
    auto* imports = named(new QGroupBox("Import"), "gbImportGeoid");
    auto* il = new QVBoxLayout(imports);
    btImportXYZ = named(new QPushButton("ASCII XYZ"), "btImportXYZ");
    btImportNGS = named(new QPushButton("NGS ASCII"), "btImportNGS");
    btImportBinary = named(new QPushButton("CORVANE binary"), "btImportBinary");
    for (QPushButton* b : {btImportXYZ, btImportNGS, btImportBinary}) il->addWidget(b);
    gr->addWidget(imports);
    gh->addLayout(gr, 1);
    pcOptions->addTab(geoid, "Geoid");
    connect(btDeleteGeoid, &QPushButton::clicked, this, [this] { DeleteGeoid(); });
    // The number is cast to GeoidImportKind in ImportGeoid, so 0, 1 and 2 must stay in step with
    // that enumeration: XYZ text, NGS text, binary.
    connect(btImportXYZ, &QPushButton::clicked, this, [this] { ImportGeoid(0); });
    connect(btImportNGS, &QPushButton::clicked, this, [this] { ImportGeoid(1); });
    connect(btImportBinary, &QPushButton::clicked, this, [this] { ImportGeoid(2); });
    connect(lbGeoids, &QListWidget::currentRowChanged, this, [this] { ShowGeoidProps(); });
    // The file picker is a replaceable function, so an import can run without a file dialog. An
    // empty result means that the user cancelled.
    SelectGeoidFile = [this](const std::string& title, const std::string& folder) {
        return QFileDialog::getOpenFileName(this, QString::fromStdString(title), QString::fromStdString(folder)).toStdString();
    };
}

void TQVX_OptionsForm::BuildUnitsPage() {
    auto* units = named(new QWidget, "tsUnits");
    auto* uf = new QFormLayout(units);
    cbUnitLength = named(new QComboBox, "cbUnitLength");
    // The item data is the unit's number, which is what UnitLength stores; ShowParams finds the
    // entry by it, so the order of the captions does not matter to the settings.
    for (int u = 0; u <= 9; ++u) {
        std::string name;
        UnitLongName(u, name);
        cbUnitLength->addItem(QString::fromStdString(name), u);
    }
    uf->addRow("Unit of length", cbUnitLength);
    pcOptions->addTab(units, "Units");
}

void TQVX_OptionsForm::BuildReportPage() {
    auto* report = named(new QWidget, "tsReport");
    auto* rf = new QFormLayout(report);
    cbFormatReport = named(new QComboBox, "cbFormatReport");
    const char* formats[] = {"Standard", "ITALIA", "HUNGARY", "Lithuania", "Turkey", "Poland", "Czech"};
    // The item data is the number FReport stores, and ShowFormatControls decides by it which
    // controls show, so a new format belongs at the end. Entry 0 takes its caption from the string
    // resources, the others use the fixed names of the array.
    for (int f = 0; f <= 6; ++f) cbFormatReport->addItem(f == 0 ? QString::fromStdString(GetStr(518)) : formats[f], f);
    rf->addRow("Format Report", cbFormatReport);
    edReportSeparator = named(new QLineEdit, "edReportSeparator");
    lbReportSeparator = named(new QLabel("Report separator"), "lbReportSeparator");
    rf->addRow(lbReportSeparator, edReportSeparator);
    cbFileTypeReport = named(new QComboBox, "cbFileTypeReport");
    // This list carries no item data: the index itself is the stored FTReport, 0 for text and 1
    // for HTML, so the order of the two entries must not change.
    cbFileTypeReport->addItems({"*.txt", "*.html"});
    lbFileTypeReport = named(new QLabel("File Type Report"), "lbFileTypeReport");
    rf->addRow(lbFileTypeReport, cbFileTypeReport);
    cbIGSName = named(new QCheckBox("IGS convention"), "cbIGSName");
    rf->addRow(cbIGSName);
    pcOptions->addTab(report, "Report");
}

void TQVX_OptionsForm::BuildAntennasPage() {
    auto* antennas = named(new QWidget, "tsAntennas");
    auto* av = new QVBoxLayout(antennas);
    cbAbsoluteCalibration = named(new QCheckBox("Absolute calibration"), "cbAbsoluteCalibration");
    av->addWidget(cbAbsoluteCalibration);
    lbAntennaCount = named(new QLabel, "lbAntennaCount");
    av->addWidget(lbAntennaCount);
    btUpdateAntennas = named(new QPushButton("Update antenna database..."), "btUpdateAntennas");
    btUpdateAntennas->setToolTip(
        "Replaces the antennas you did not define by those of an ANTEX (.atx), ANTINFO "
        "(.pcv) or antenna database file; your own antennas stay");
    auto* ab = new QHBoxLayout;
    ab->addWidget(btUpdateAntennas);
    ab->addStretch();
    av->addLayout(ab);
    av->addStretch();
    // Replaceable like SelectGeoidFile; an empty name stands for a cancelled dialog.
    SelectAntennaFile = [this] {
        return QFileDialog::getOpenFileName(this, "Update antenna database", QString(),
                                            "Antenna calibrations (*.atx *.pcv *.db *.sqlite);;All files (*)")
            .toStdString();
    };
    connect(btUpdateAntennas, &QPushButton::clicked, this, [this] {
        // The picker is read at the click, not when the page is built, so one assigned after
        // construction is used. With no picker the click does nothing.
        const std::string file = SelectAntennaFile ? SelectAntennaFile() : std::string();
        if (!file.empty()) UpdateAntennaDatabase(file);
    });
    // Called once the label and the button exist, since it sets the text of the one and may
    // disable the other.
    ShowAntennaCount();
    pcOptions->addTab(antennas, "Antennas");
}

void TQVX_OptionsForm::BuildSatellitesPage() {
    auto* sats = named(new QWidget, "tsSatellites");
    auto* sg = new QHBoxLayout(sats);
    // The order must match kSystemBits: ShowParams and accept pair box i with bit i, so swapping
    // two names here would tie the boxes to each other's systems.
    const char* systems[] = {"GPS", "GLONASS", "GALILEO", "BEIDOU", "QZSS", "WAAS", "IRNSS"};
    auto* gi = new QGroupBox("Import");
    auto* gp = new QGroupBox("Process");
    auto* li = new QVBoxLayout(gi);
    auto* lp = new QVBoxLayout(gp);
    for (int i = 0; i < 7; ++i) {
        cbImport[static_cast<size_t>(i)] = new QCheckBox(systems[i]);
        cbImport[static_cast<size_t>(i)]->setObjectName(QString("cbImport%1").arg(systems[i]));
        cbProcess[static_cast<size_t>(i)] = new QCheckBox(systems[i]);
        cbProcess[static_cast<size_t>(i)]->setObjectName(QString("cbProcess%1").arg(systems[i]));
        li->addWidget(cbImport[static_cast<size_t>(i)]);
        lp->addWidget(cbProcess[static_cast<size_t>(i)]);
        // A system that is not imported cannot be processed, so clearing its import box clears its
        // process box. The link goes one way: ticking import again does not bring the process tick
        // back. The index is captured by value because the loop variable is gone when the signal
        // comes.
        connect(cbImport[static_cast<size_t>(i)], &QCheckBox::toggled, this, [this, i](bool on) {
            if (!on) cbProcess[static_cast<size_t>(i)]->setChecked(false);
        });
    }
    // Index 5 is WAAS, whose process box the user cannot tick. Disabling stops the user, not the
    // code: ShowParams still shows the stored bit, clearing the import box still clears it, and
    // accept still reads it.
    cbProcess[5]->setEnabled(false);
    sg->addWidget(gi);
    sg->addWidget(gp);
    pcOptions->addTab(sats, "Satellites");
}

void TQVX_OptionsForm::BuildGooglePage() {
    auto* google = named(new QWidget, "tsGoogle");
    auto* gf = new QFormLayout(google);
    cbSpeechLanguage = named(new QComboBox, "cbSpeechLanguage");
    gf->addRow("Language", cbSpeechLanguage);
    edGAPIKey = named(new QLineEdit, "edGAPIKey");
    // The echo mode changes what is drawn, not what text() returns, so accept reads the key as it
    // was typed.
    edGAPIKey->setEchoMode(QLineEdit::Password);
    gf->addRow("Google API-key ", edGAPIKey);
    pcOptions->addTab(google, "Google");
}

void TQVX_OptionsForm::BuildButtons() {
    auto* ok = named(new QPushButton("OK"), "btOK");
    auto* cancel = named(new QPushButton("Cancel"), "btCancel");
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* main = new QVBoxLayout(this);
    main->addWidget(pcOptions);
    main->addLayout(buttons);
    // The accept of QDialog is virtual, so the click reaches the accept of this class, which
    // stores the settings; reject is not overridden here and stores nothing.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Fills the lists first, then selects in them, because findData can find an entry only once it is
// there. The change signals are connected after the filling, so that setting the controls does not
// count as a change by the user.
void TQVX_OptionsForm::ShowParams() {
    // Controls from the settings.
    if (db_) {
        // Takes only languages that have translated texts, as the interface cannot be shown in the
        // others; the speech list below has no such limit.
        auto rs = db_->OpenRecordset("SELECT * FROM Lang WHERE ID IN (SELECT DISTINCT LangID FROM ResStringsLang)");
        for (; !rs->Eof(); rs->MoveNext()) {
            const int32_t id = rs->GetInteger("ID");
            cbLanguage->addItem(QString::fromStdString(LanguageDisplayName(id)), id);
        }
        // The texts' own language (English) needs no translated rows.
        if (cbLanguage->findData(kEnglishLangID) < 0)
            cbLanguage->insertItem(0, QString::fromStdString(LanguageDisplayName(kEnglishLangID)), kEnglishLangID);
        // Speech recognition may use any language the system lists.
        auto all = db_->OpenRecordset("SELECT * FROM Lang WHERE ID > 0 ORDER BY ID");
        for (; !all->Eof(); all->MoveNext()) {
            const int32_t id = all->GetInteger("ID");
            std::string name = all->GetString("Lang");
            // A row without a name of its own falls back on the name table, so a blank caption
            // does not appear.
            if (name.empty()) name = LanguageDisplayName(id);
            cbSpeechLanguage->addItem(QString::fromStdString(name), id);
        }
    }
    const int speech = cbSpeechLanguage->findData(params_.GSPLangID);
    // An unlisted speech language falls back to English. If that is missing too, as without a
    // database, findData gives -1, nothing is selected, and accept then leaves the stored id
    // alone.
    cbSpeechLanguage->setCurrentIndex(speech >= 0 ? speech : cbSpeechLanguage->findData(kEnglishLangID));
    const int lang = cbLanguage->findData(params_.LangID);
    // An unlisted interface language selects the first entry, and an empty list selects none (-1).
    // In the first case OK stores the id of that first entry, in the second LangID keeps its
    // value.
    cbLanguage->setCurrentIndex(lang >= 0 ? lang : (cbLanguage->count() ? 0 : -1));
    (params_.Long360 ? rb360 : rb180)->setChecked(true);
    seEllipseScale->setValue(params_.EllipseScale);
    cbSnap->setChecked(params_.Snap);
    seSnapRange->setValue(params_.SnapRange);
    cbDecimalDegrees->setChecked(params_.DecimalDegrees);
    cbOpenLastProject->setChecked(params_.OpenLastProject);
    cbButtonPanel->setChecked(params_.UseButtonPanel);
    cbScaleBar->setChecked(params_.ScaleBar);
    cbApplyLastCS->setChecked(params_.ApplyLastProjectCS);
    cbRaiseError->setChecked(params_.RaiseErrOnUnknownTag);
    cbErrorLogging->setChecked(params_.ErrorMessageLogging);
    cbCalcCoordinates->setChecked(params_.CalculateCoordinates);
    cbInterruptOnError->setChecked(params_.InterruptOnError);
    const int unit = cbUnitLength->findData(params_.UnitLength);
    cbUnitLength->setCurrentIndex(unit >= 0 ? unit : 0);
    const int format = cbFormatReport->findData(params_.FReport);
    cbFormatReport->setCurrentIndex(format >= 0 ? format : 0);
    edReportSeparator->setText(QString::fromStdString(ShownSeparator(params_.ReportSeparator)));
    cbFileTypeReport->setCurrentIndex(params_.FTReport == 1 ? 1 : 0);
    cbIGSName->setChecked(params_.IGSName);
    cbAbsoluteCalibration->setChecked(params_.CalibrType == 1);
    const uint16_t importMask = ImportSystemsMask(), processMask = ProcessingSystemsMask();
    for (size_t i = 0; i < 7; ++i) {
        // Each box shows one bit of the mask. An import box that starts clear and stays clear
        // emits no toggled signal, so the stored process bit is shown as it is even where the
        // import bit is off.
        cbImport[i]->setChecked(importMask & kSystemBits[i]);
        cbProcess[i]->setChecked(processMask & kSystemBits[i]);
    }
    edGAPIKey->setText(QString::fromStdString(params_.GAPIKey));
    FillGeoidList();
    // Called here directly because the signal is connected just below; until then a change of
    // format would not show or hide the dependent controls.
    ShowFormatControls();
    connect(cbFormatReport, &QComboBox::currentIndexChanged, this, [this] { ShowFormatControls(); });
    // The unit of length and the speech language share the flag with the interface language, so a
    // change of any of the three makes accept reload the texts and notify the open forms. The flag
    // records that a change happened: going back to the first choice does not clear it.
    for (QComboBox* c : {cbLanguage, cbUnitLength, cbSpeechLanguage})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { LanguageChanged = true; });
    // Qt emits clicked for the user's clicks but not for setChecked, so the flag tells of a click,
    // even one on the button already chosen.
    for (QRadioButton* r : {rb180, rb360}) connect(r, &QRadioButton::clicked, this, [this] { LongitudeRangeChanged = true; });
    LanguageChanged = LongitudeRangeChanged = false;
    pcOptions->setCurrentIndex(0);
}

// Rebuilds the list from two sources: the ".bin" files of the GeoData folder, sorted, then the
// local geoids of the database in name order. A file "Alps.bin" is listed as "Alps", the stem from
// which ShowGeoidProps and DeleteGeoid build the file names again.
void TQVX_OptionsForm::FillGeoidList() {
    lbGeoids->clear();
    const std::string folder = GetGeoDataDir();
    std::error_code ec;
    std::vector<std::string> names;
    // With the error code a missing folder gives an empty range instead of an exception, and the
    // list holds just the names from the database.
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".bin") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    if (db_) {
        auto rs = db_->OpenRecordset("SELECT * FROM [LocalGeoidHeader] ORDER BY GeoidName");
        for (; !rs->Eof(); rs->MoveNext()) names.push_back(rs->GetString("GeoidName"));
    }
    // A name from the database becomes a file name: one that could reach
    // outside the GeoData folder is not offered.
    for (const std::string& n : names)
        if (IsSafeFileStem(n)) lbGeoids->addItem(QString::fromStdString(n));
    if (lbGeoids->count()) lbGeoids->setCurrentRow(0);
    // Called directly as well as through the row signal, so that the header panel is hidden also
    // when the list ends up empty.
    ShowGeoidProps();
}

// Starts by dropping the old grid and hiding the panel, so each early return leaves no header of a
// previously selected geoid behind. The panel is shown as the last step, after the grid is loaded
// and its extent filled in; an exception on the way leaves it hidden.
void TQVX_OptionsForm::ShowGeoidProps() {
    GeoidProps->SetGrid(nullptr);
    GeoidProps->hide();
    if (!lbGeoids->currentItem()) return;
    const std::string name = lbGeoids->currentItem()->text().toStdString();
    if (name == "EGM96" || !IsSafeFileStem(name)) return;
    // The header comes from the ".GRD" file of the name; a grid the imports
    // wrote has only its ".bin" file, which holds the same header.
    const fs::path folder = GetGeoDataDir();
    std::error_code ec;
    fs::path file;
    // The first file found wins, so a ".GRD" is preferred to the ".bin" of the same name. A local
    // geoid that is known to the database but has no such file leaves the path empty and shows no
    // header.
    for (const char* ext : {".GRD", ".grd", ".bin"})
        if (fs::is_regular_file(folder / (name + ext), ec)) {
            file = folder / (name + ext);
            break;
        }
    if (file.empty()) return;
    try {
        // The grid is owned here until it has loaded and is then moved to the panel; if loading
        // throws, it is freed on the way out and the panel never holds a half-read grid.
        auto grid = std::make_unique<TQVX_FlatGrid>(nullptr, db_);
        grid->SetFileName(file.string());
        grid->Load();
        GeoidProps->SetGrid(std::move(grid));
        GeoidProps->ShowExtent();
        GeoidProps->show();
    } catch (const std::exception&) {
        // A file that is not a readable grid shows no header.
        GeoidProps->SetGrid(nullptr);
    }
}

// Runs picker, import and refresh in that order. A cancelled picker changes nothing, but a chosen
// file makes its folder the next starting folder even when the import then fails.
void TQVX_OptionsForm::ImportGeoid(int kind) {
    const std::string file = SelectGeoidFile ? SelectGeoidFile(GetStr(214), params_.LastFolder) : std::string();
    if (file.empty()) return;
    params_.LastFolder = fs::path(file).parent_path().string();
    try {
        const std::string folder = ForceDir(GetGeoDataDir());
        ImportGeoidGrid(static_cast<GeoidImportKind>(kind), file, folder, db_);
    } catch (const std::exception& e) {
        // The error text goes in as an argument, not as the format, so a percent sign in it is
        // shown as it stands.
        MessageBoxFmt("%s", {std::string(e.what())}, MsgDlgType::Error, {MsgDlgBtn::OK});
    }
    // Runs after a failure too, so the list shows what the folder holds now. The selection returns
    // to the first entry.
    FillGeoidList();
}

void TQVX_OptionsForm::DeleteGeoid() {
    if (!lbGeoids->currentItem()) return;
    const std::string name = lbGeoids->currentItem()->text().toStdString();
    // EGM96 cannot be deleted here, and the name is tested again before it becomes part of a path,
    // so that the removal stays within the GeoData folder.
    if (name == "EGM96" || !IsSafeFileStem(name)) return;
    const fs::path folder = GetGeoDataDir();
    std::error_code ec;
    // The panel gives up its grid before the files it was read from are removed.
    GeoidProps->SetGrid(nullptr);
    // All three spellings are tried, because a geoid may have a header file and a grid file. A
    // name that does not exist is no error for remove, and the error code keeps other failures
    // from throwing.
    for (const char* ext : {".GRD", ".grd", ".bin"}) fs::remove(folder / (name + ext), ec);
    FillGeoidList();
}

// The separator belongs to format 0 alone, the file type to formats 0 to 3. With format 2
// (HUNGARY) the file type shows and the separator does not; with format 4 (Turkey) both are
// hidden. Hidden controls keep their values, and accept stores them all the same.
void TQVX_OptionsForm::ShowFormatControls() {
    const int f = cbFormatReport->currentData().toInt();
    edReportSeparator->setVisible(f == 0);
    lbReportSeparator->setVisible(f == 0);
    cbFileTypeReport->setVisible(f < 4);
    lbFileTypeReport->setVisible(f < 4);
}

// Copies the controls to params_, applies a changed language, then saves and closes through the
// base class. The lists are read only when something is selected, so an empty list does not
// overwrite its setting with the 0 that an invalid item would give.
void TQVX_OptionsForm::accept() {
    if (cbLanguage->currentIndex() >= 0) params_.LangID = cbLanguage->currentData().toInt();
    params_.Long360 = rb360->isChecked();
    params_.EllipseScale = seEllipseScale->value();
    params_.Snap = cbSnap->isChecked();
    params_.SnapRange = static_cast<int32_t>(std::lround(seSnapRange->value()));
    params_.DecimalDegrees = cbDecimalDegrees->isChecked();
    params_.OpenLastProject = cbOpenLastProject->isChecked();
    params_.UseButtonPanel = cbButtonPanel->isChecked();
    params_.ScaleBar = cbScaleBar->isChecked();
    params_.ApplyLastProjectCS = cbApplyLastCS->isChecked();
    params_.RaiseErrOnUnknownTag = cbRaiseError->isChecked();
    params_.ErrorMessageLogging = cbErrorLogging->isChecked();
    params_.CalculateCoordinates = cbCalcCoordinates->isChecked();
    params_.InterruptOnError = cbInterruptOnError->isChecked();
    if (cbSpeechLanguage->currentIndex() >= 0) params_.GSPLangID = cbSpeechLanguage->currentData().toInt();
    if (cbUnitLength->currentIndex() >= 0) params_.UnitLength = cbUnitLength->currentData().toInt();
    if (cbFormatReport->currentIndex() >= 0) params_.FReport = cbFormatReport->currentData().toInt();
    // Goes through StoredSeparator because the edit field shows the form made by ShownSeparator;
    // the two conversions have to stay a pair.
    params_.ReportSeparator = StoredSeparator(edReportSeparator->text().toStdString());
    params_.FTReport = cbFileTypeReport->currentIndex();
    params_.IGSName = cbIGSName->isChecked();
    params_.CalibrType = cbAbsoluteCalibration->isChecked() ? 1 : 0;
    // The masks are built from nothing, so a cleared box contributes no bit and its system is
    // switched off below.
    uint16_t importMask = 0, processMask = 0;
    for (size_t i = 0; i < 7; ++i) {
        if (cbImport[i]->isChecked()) importMask |= kSystemBits[i];
        if (cbProcess[i]->isChecked()) processMask |= kSystemBits[i];
    }
    // Bits of systems without a box keep their state.
    uint16_t boxes = 0;
    for (uint16_t b : kSystemBits) boxes |= b;
    // Clears the bits that have a box and adds the ticked ones. If the boxes covered 0x0F, a
    // stored 0x35 with 0x02 ticked would give 0x30 | 0x02 = 0x32. The cast is needed because the
    // operators work in int.
    SetImportSystemsMask(static_cast<uint16_t>((ImportSystemsMask() & ~boxes) | importMask));
    SetProcessingSystemsMask(static_cast<uint16_t>((ProcessingSystemsMask() & ~boxes) | processMask));
    params_.GAPIKey = edGAPIKey->text().toStdString();
    if (LanguageChanged) {
        // The language is set before the forms are notified and before GetStr is called, so that
        // the menu title comes from the new language.
        TQVX_ResStrings::Instance().SetLanguage(params_.LangID);
        PostToAllForms(kMsgDisplaySettingsChanged, 1, 0);
        if (QMenu* windows = TQVX_WinMenu_Form::WindowsMenu()) windows->setTitle(QString::fromStdString(GetStr(554)));
    }
    // The dialog's values take effect only once stored.
    params_.Save();
    TQVX_MLang_Form::accept();
}

// Without a database the page says so and the update button is disabled. Otherwise the label gives
// the total and the user's own share, a null count read as 0. UpdateAntennaDatabase reuses the
// label's text in its message.
void TQVX_OptionsForm::ShowAntennaCount() {
    if (!db_) {
        lbAntennaCount->setText("No parameter database");
        btUpdateAntennas->setEnabled(false);
        return;
    }
    dao::Variant all, user;
    db_->QueryValue("SELECT Count(*) FROM Antenna", {}, 0, all);
    db_->QueryValue("SELECT Count(*) FROM Antenna WHERE UserDefined = True", {}, 0, user);
    lbAntennaCount->setText(QString("%1 antennas, %2 of them your own")
                                .arg(all.IsNull() ? 0 : all.AsInt32())
                                .arg(user.IsNull() ? 0 : user.AsInt32()));
}

// Returns -1 without a database or after an error, 0 for a database file, and otherwise what
// ReplaceAntennaDatabase returns. A caller that tests for success should therefore compare with
// -1, not with 0.
int TQVX_OptionsForm::UpdateAntennaDatabase(const std::string& fileName) {
    if (!db_) return -1;
    int stored = -1;
    try {
        const std::string ext = fs::path(fileName).extension().string();
        if (ext == ".db" || ext == ".sqlite") {
            UpdateAntennaCatalogue(*db_, fileName);
            stored = 0;
        } else {
            // Takes the calibration type from the check box as it stands now, not from params_, so
            // a tick that is not yet confirmed with OK already counts for this update.
            stored = ReplaceAntennaDatabase(*db_, fileName, cbAbsoluteCalibration->isChecked());
        }
    } catch (const std::exception& e) {
        MessageBoxFmt("The antenna database was not updated from %s: %s", {fileName, std::string(e.what())}, MsgDlgType::Error,
                      {MsgDlgBtn::OK});
        return -1;
    }
    // The count is refreshed before the message is built, since the message quotes the label.
    ShowAntennaCount();
    MessageBoxFmt("Antenna database updated from %s: %s", {fileName, lbAntennaCount->text().toStdString()},
                  MsgDlgType::Information, {MsgDlgBtn::OK});
    return stored;
}

}  // namespace qvx
