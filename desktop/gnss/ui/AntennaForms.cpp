// Antenna windows: the antenna-type library of the parameter database (model, manufacturer, radius, the
// measure point's height and the L1/L2 phase-centre offsets, edited in mm and stored in metres; ANTINFO .pcv
// import and export), and the frame that sets one record set's antenna: type, serial number, height and how
// it was measured, and the mark offsets (m).
#include "AntennaForms.h"

#include "FormHelpers.h"

#include "core/Format.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace qvx {

std::function<bool(QWidget*, TQVX_Antenna&)> TQVX_AntennaPropsForm::ShowPhaseCenterVariations;
std::function<void(QWidget*)> TQVX_AntennaPropsForm::ShowAntennaDiagram;
std::function<void()> TQVX_AntennaPropsForm::CloseAntennaDiagram;

using namespace formhelpers;

namespace {

// NGS ANTINFO calibration tables: offsets and elevation-dependent phase variations per antenna, in mm.
constexpr const char* kPcvFilter = "ANTINFO files (*.pcv)|*.pcv";

std::string Trim(const std::string& s) { return S(Q(s).trimmed()); }

QLineEdit* MmEdit(const char* name) { return Named(new QLineEdit, name); }

double EditValue(const QLineEdit* e) {
    double v = 0;
    // Values are typed with '.'; a text that does not read counts as 0, as an empty offset does.
    if (!TextToFloat(S(e->text().trimmed()), '.', v)) return 0;
    return v;
}

}  // namespace

// --- antenna-type window -------------------------------------------------------------

TQVX_AntennaPropsForm::TQVX_AntennaPropsForm(TXNV_Database* paramDatabase, const std::string& ID, bool KeepID, QWidget* parent)
    : TQVX_MLang_Form(parent), param_(paramDatabase), antenna_(std::make_unique<TQVX_Antenna>(paramDatabase)) {
    setObjectName("QVX_AntennaPropsForm");
    setWindowTitle("Antenna properties");
    // The program's calibration setting (ProgramSettings.CalibrType: 1 absolute, 0 relative) picks the set of offsets and
    // variations.
    antenna_->CalibrType = ReadCalibrType(paramDatabase);

    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    outer->addLayout(top, 1);

    top->addLayout(BuildGridSide(), 3);
    top->addLayout(BuildPropertiesSide(), 2);
    outer->addLayout(BuildButtons());
    BuildGridMenu();
    ConnectCommands();
    InstallChoosers();
    FormCreated();
    std::string id = ID;
    AntennaDBGrid->SetDataSet(AntennaQuery);
    connect(AntennaDBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { AntennaQueryAfterScroll(); });
    if (!KeepID) {
        RefreshGrid({});
        id = CurrentID();
    }
    antenna_->LoadByID(id);
    ready_ = true;
    auto rs = param_->OpenRecordset("SELECT DISTINCT Manufacturer FROM [Antenna]");
    for (; !rs->Eof(); rs->MoveNext()) {
        const std::string m = rs->GetString("Manufacturer");
        if (!m.empty()) cbManufacturer->addItem(Q(m));
    }
    ShowAntenna();
    RefreshGrid(id);
    // Names the calibration set shown (UI texts 769 and 910).
    lbCalibration->setText(Q(antenna_->CalibrType ? GetStr(769) : GetStr(910)));
}

QVBoxLayout* TQVX_AntennaPropsForm::BuildGridSide() {
    auto* left = new QVBoxLayout;
    AntennaQuery = new TRecordsetGridModel(this);
    AntennaDBGrid = Named(new TTntDBGrid(this), "AntennaDBGrid");
    AntennaDBGrid->KeyFieldName = "AntennaID";
    left->addWidget(AntennaDBGrid, 1);
    auto* gridButtons = new QHBoxLayout;
    btnNew = Named(new QPushButton("Add"), "btnNew");
    btnDelete = Named(new QPushButton("Delete"), "btnDelete");
    btnUpdate = Named(new QPushButton("Update"), "btnUpdate");
    gridButtons->addStretch();
    gridButtons->addWidget(btnNew);
    gridButtons->addSpacing(8);
    gridButtons->addWidget(btnDelete);
    gridButtons->addSpacing(8);
    gridButtons->addWidget(btnUpdate);
    gridButtons->addStretch();
    left->addLayout(gridButtons);
    return left;
}

QVBoxLayout* TQVX_AntennaPropsForm::BuildPropertiesSide() {
    auto* right = new QVBoxLayout;
    auto* props = new QFormLayout;
    props->addRow("Model", edModel = MmEdit("edModel"));
    // Add makes a new antenna of the name typed here (it asks for one when none was typed).
    edModel->setPlaceholderText("a new antenna's name, then Add");
    props->addRow("Manufacturer", cbManufacturer = Named(new QComboBox, "cbManufacturer"));
    cbManufacturer->setEditable(true);
    props->addRow("Alias", edAlias = MmEdit("edAlias"));
    props->addRow("Comment", meComment = Named(new QPlainTextEdit, "meComment"));
    meComment->setMaximumHeight(60);
    // Radius to the measure point on the antenna's edge and that point's height above the antenna reference
    // point: a slant height is measured to it.
    props->addRow("Radius, mm", edRadius = MmEdit("edRadius"));
    props->addRow("Measure point height, mm", edMPH = MmEdit("edMPH"));
    right->addLayout(props);
    // Mean phase centre of each frequency above the antenna reference point, north, east and up.
    auto* gbOffsets = Named(new QGroupBox("Phase center offsets, mm"), "gbOffsets");
    auto* ol = new QGridLayout(gbOffsets);
    ol->addWidget(new QLabel("North"), 0, 1);
    ol->addWidget(new QLabel("East"), 0, 2);
    ol->addWidget(new QLabel("Up"), 0, 3);
    ol->addWidget(new QLabel("L1"), 1, 0);
    ol->addWidget(edN1 = MmEdit("edN1"), 1, 1);
    ol->addWidget(edE1 = MmEdit("edE1"), 1, 2);
    ol->addWidget(edU1 = MmEdit("edU1"), 1, 3);
    ol->addWidget(new QLabel("L2"), 2, 0);
    ol->addWidget(edN2 = MmEdit("edN2"), 2, 1);
    ol->addWidget(edE2 = MmEdit("edE2"), 2, 2);
    ol->addWidget(edU2 = MmEdit("edU2"), 2, 3);
    right->addWidget(gbOffsets);
    right->addWidget(lbCalibration = Named(new QLabel, "lbCalibration"));
    auto* pcvButtons = new QHBoxLayout;
    // The phase-centre dialog and the antenna diagram belong to the
    // processing views, which install them.
    pcvButtons->addWidget(btnPhaseCenterVariations =
                              Named(new QPushButton("Phase center variations"), "btnPhaseCenterVariations"));
    pcvButtons->addWidget(btnScheme = Named(new QPushButton("Diagram"), "btnScheme"));
    btnPhaseCenterVariations->setEnabled(static_cast<bool>(ShowPhaseCenterVariations));
    btnScheme->setEnabled(static_cast<bool>(ShowAntennaDiagram));
    connect(btnPhaseCenterVariations, &QPushButton::clicked, this, [this] {
        if (ShowPhaseCenterVariations) ShowPhaseCenterVariations(this, *antenna_);
    });
    connect(btnScheme, &QPushButton::clicked, this, [this] {
        if (ShowAntennaDiagram) ShowAntennaDiagram(this);
    });
    right->addLayout(pcvButtons);
    right->addStretch();
    return right;
}

QHBoxLayout* TQVX_AntennaPropsForm::BuildButtons() {
    auto* buttonPanel = new QHBoxLayout;
    OKBtn = Named(new QPushButton("OK"), "OKBtn");
    CancelBtn = Named(new QPushButton("Cancel"), "CancelBtn");
    OKBtn->setDefault(true);
    buttonPanel->addStretch();
    buttonPanel->addWidget(OKBtn);
    buttonPanel->addSpacing(8);
    buttonPanel->addWidget(CancelBtn);
    buttonPanel->addStretch();
    return buttonPanel;
}

void TQVX_AntennaPropsForm::BuildGridMenu() {
    pmGrid = Named(new QMenu(this), "pmGrid");
    miSelectAll = pmGrid->addAction("Select all");
    miDeselectAll = pmGrid->addAction("Deselect all");
    miInvertSelection = pmGrid->addAction("Invert selection");
    pmGrid->addSeparator();
    miImport = pmGrid->addAction("Import");
    miExport = pmGrid->addAction("Export");
    miSelectAll->setObjectName("miSelectAll");
    miDeselectAll->setObjectName("miDeselectAll");
    miInvertSelection->setObjectName("miInvertSelection");
    miImport->setObjectName("miImport");
    miExport->setObjectName("miExport");
    miImport->setEnabled(static_cast<bool>(ImportAntinfoFile));
    AntennaDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(AntennaDBGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pmGrid->popup(AntennaDBGrid->viewport()->mapToGlobal(p)); });
}

void TQVX_AntennaPropsForm::ConnectCommands() {
    connect(miSelectAll, &QAction::triggered, this, [this] { SetAllVisible(AntennaListChange::ShowAll); });
    connect(miDeselectAll, &QAction::triggered, this, [this] { SetAllVisible(AntennaListChange::HideAll); });
    connect(miInvertSelection, &QAction::triggered, this, [this] { SetAllVisible(AntennaListChange::Invert); });
    connect(miExport, &QAction::triggered, this, [this] { miExportClick(); });
    connect(miImport, &QAction::triggered, this, [this] { miImportClick(); });
    connect(btnNew, &QPushButton::clicked, this, [this] { btnNewClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnUpdate, &QPushButton::clicked, this, [this] { btnUpdateClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    connect(AntennaDBGrid, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& i) { AntennaDBGridDblClick(i.column()); });
}

void TQVX_AntennaPropsForm::InstallChoosers() {
    SelectSaveFileName = [this](const std::string& filter, const std::string& defaultExt) {
        QFileDialog d(this, QString(), QString(), QtFilter(filter));
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setDefaultSuffix(Q(defaultExt).remove('.'));
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? S(d.selectedFiles().first()) : std::string();
    };

    SelectOpenFileName = [this](const std::string& filter) {
        return S(QFileDialog::getOpenFileName(this, QString(), QString(), QtFilter(filter)));
    };
}

TQVX_AntennaPropsForm::~TQVX_AntennaPropsForm() {
    // The diagram explains this window's terms; it goes with it.
    if (CloseAntennaDiagram) CloseAntennaDiagram();
}

std::string TQVX_AntennaPropsForm::CurrentID() const {
    const int r = AntennaDBGrid->CurrentRecord();
    if (r < 0) return {};
    return AntennaQuery->Value(r, AntennaQuery->FieldIndex("ID")).AsString();
}

void TQVX_AntennaPropsForm::RefreshGrid(const std::string& requested) {
    // A copy: reopening moves the current row, which reloads the antenna
    // whose ID the caller may have passed.
    const std::string ID = requested;
    // Reopening the query moves the current row; its handler would load that antenna over the one being edited.
    const bool ready = ready_;
    ready_ = false;
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{ready_, ready};
    AntennaQuery->Open(*param_, "SELECT * FROM [Antenna]", "AntennaID");
    struct Column {
        const char* field;
        int text;
        bool readOnly;
    };
    static constexpr Column columns[] = {
        // Columns shown with their UI texts: model, alias, user-defined, shown in the lists, manufacturer; the rest of the row
        // stays hidden.
        {"ID", 654, true},
        {"ShortName", 287, false},
        {"UserDefined", 430, true},
        {"Visible", 653, true},
        {"Manufacturer", 266, false}};
    for (int i = 0; i < AntennaQuery->FieldCount(); ++i) AntennaQuery->Field(i).Visible = false;
    int position = 0;
    for (const auto& c : columns) {
        if (TGridField* f = AntennaQuery->FindField(c.field)) {
            f->Visible = true;
            f->ReadOnly = c.readOnly;
            f->Tag = 1;
            f->DisplayLabel = GetStr(c.text);
            AntennaQuery->MoveField(c.field, position++);
        }
    }
    AntennaQuery->FieldsChanged();
    if (!ID.empty()) {
        for (int r = 0; r < AntennaQuery->RecordCount(); ++r)
            if (AntennaQuery->Value(r, AntennaQuery->FieldIndex("ID")).AsString() == ID) {
                AntennaDBGrid->MoveToRecord(r);
                return;
            }
    }
    if (AntennaQuery->RecordCount() > 0 && AntennaDBGrid->CurrentRecord() < 0) AntennaDBGrid->MoveToRecord(0);
}

void TQVX_AntennaPropsForm::ShowAntenna() {
    const TQVX_Antenna& a = *antenna_;
    edModel->setText(Q(a.ID));
    cbManufacturer->setCurrentText(Q(a.Manufacturer));
    edAlias->setText(Q(a.ShortName));
    meComment->setPlainText(Q(a.Comment));
    // Metres shown as millimetres to 0.01 mm.
    edRadius->setText(Q(FormatFloatPattern("0.00", a.Radius * 1000)));
    edMPH->setText(Q(FormatFloatPattern("0.00", a.MeasurePointHeight * 1000)));
    const std::pair<QLineEdit*, double> offsets[] = {{edN1, a.NorthL1()}, {edE1, a.EastL1()}, {edU1, a.UpL1()},
                                                     {edN2, a.NorthL2()}, {edE2, a.EastL2()}, {edU2, a.UpL2()}};
    for (const auto& [e, v] : offsets) e->setText(Q(FormatFloatPattern("0.00", v * 1000)));
    // Antennas from the calibration file are the reference; only user-defined ones can be changed or deleted.
    btnDelete->setEnabled(a.UserDefined);
    btnUpdate->setEnabled(a.UserDefined);
    // Add is always there: a new type starts from the values shown.
    btnNew->setEnabled(true);
    shownModel_ = edModel->text();
}

void TQVX_AntennaPropsForm::ApplyEdits() {
    TQVX_Antenna& a = *antenna_;
    // The model name is the key of the Antenna table, kept to 60 characters.
    a.ID = S(edModel->text().trimmed().left(60));
    a.Manufacturer = Trim(S(cbManufacturer->currentText()));
    a.ShortName = Trim(S(edAlias->text()));
    a.Comment = S(meComment->toPlainText());
    a.Radius = EditValue(edRadius) / 1000;
    a.MeasurePointHeight = EditValue(edMPH) / 1000;
    a.SetNorthL1(EditValue(edN1) / 1000);
    a.SetEastL1(EditValue(edE1) / 1000);
    a.SetUpL1(EditValue(edU1) / 1000);
    a.SetNorthL2(EditValue(edN2) / 1000);
    a.SetEastL2(EditValue(edE2) / 1000);
    a.SetUpL2(EditValue(edU2) / 1000);
    // Only the variations without azimuth remain editable here.
    // nazi = 0 drops the azimuth-dependent part, which this window cannot show.
    for (int f = 0; f < kAntennaFrequencies; ++f) a.Calibration(a.CalibrType ? 1 : 0, f).nazi = 0;
    a.UserDefined = true;
}

void TQVX_AntennaPropsForm::AntennaQueryAfterScroll() {
    if (!ready_) return;
    antenna_->LoadByID(CurrentID());
    ShowAntenna();
}

void TQVX_AntennaPropsForm::AntennaDBGridDblClick(int Column) {
    const int field = AntennaQuery->FieldOfColumn(Column);
    // A double click on "Visible" toggles whether the type is offered in the antenna lists.
    if (field < 0 || AntennaQuery->Field(field).FieldName != "Visible") return;
    const int r = AntennaDBGrid->CurrentRecord();
    if (r < 0) return;
    const int32_t key = AntennaQuery->KeyAt(r);
    ToggleAntennaVisible(*param_, key);
    AntennaQuery->Refresh();
    AntennaDBGrid->MoveToRecord(AntennaQuery->RecordOfKey(key));
}

void TQVX_AntennaPropsForm::btnNewClick() {
    // A name not typed over the shown antenna's is asked for.
    if (edModel->text() == shownModel_ || Trim(S(edModel->text())).empty()) {
        std::optional<std::string> name;
        if (AskModel) {
            name = AskModel();
        } else {
            bool ok = false;
            const QString text = QInputDialog::getText(
                this, "Add antenna", "Model of the new antenna (its values start as shown):", QLineEdit::Normal, QString(), &ok);
            if (ok) name = S(text);
        }
        if (!name || Trim(*name).empty()) return;
        edModel->setText(Q(*name));
        // The shown antenna's alias is its own, not the new one's.
        edAlias->setText(Q(Trim(*name)));
    }
    const std::string model = Trim(S(edModel->text()));
    auto rs = param_->OpenRecordsetBound("SELECT ID FROM [Antenna] WHERE ID = ?", {model});
    if (!rs->Eof()) {
        // UI text 493: the model already exists; Add never overwrites a type.
        MessageBoxFmt(GetStr(493), {model}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return;
    }
    ApplyEdits();
    antenna_->Save();
    RefreshGrid(antenna_->ID);
    btnDelete->setEnabled(true);
    btnUpdate->setEnabled(true);
}

void TQVX_AntennaPropsForm::btnUpdateClick() {
    ApplyEdits();
    antenna_->Save();
    RefreshGrid(antenna_->ID);
}

void TQVX_AntennaPropsForm::btnDeleteClick() {
    ApplyEdits();
    const std::string id = antenna_->ID;
    if (MessageBoxFmt(GetStr(494), {id}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes) return;
    DeleteAntenna(*param_, id);
    RefreshGrid({});
    AntennaQueryAfterScroll();
}

void TQVX_AntennaPropsForm::SetAllVisible(AntennaListChange change) {
    const int r = AntennaDBGrid->CurrentRecord();
    const int32_t key = r >= 0 ? AntennaQuery->KeyAt(r) : 0;
    // The grid keeps its scroll position and current antenna over the refresh.
    const int scroll = AntennaDBGrid->verticalScrollBar()->value();
    ChangeAllAntennas(*param_, change);
    AntennaQuery->Refresh();
    AntennaDBGrid->verticalScrollBar()->setValue(scroll);
    if (r >= 0) AntennaDBGrid->MoveToRecord(AntennaQuery->RecordOfKey(key));
}

void TQVX_AntennaPropsForm::WriteCalibrationHeader(TQVX_TextFileWriter& w) {
    auto pad80 = [](std::string s) {
        s.resize(80, ' ');
        return s;
    };
    // The ANTINFO header: 80-column lines, then per frequency the offset line and the phase values at elevations 90° to 0° in 5°
    // steps (mm).
    w.WriteStr(pad80("FILE=QSIM_ANT.001 VERSION=00000 LAST_UPDATE=00/00/00"));
    w.WriteStr("");
    w.WriteStr("ANTENNA ID        DESCRIPTION                  DATA SOURCE (# OF TESTS) YR/MO/DY");
    w.WriteStr(std::string(61, ' ') + "|AVE = # in average");
    for (const char* band : {"L1", "L2"}) {
        w.WriteStr(std::string(" [north]  [ east]  [  up ]                                   | ") + band + " Offset (mm)");
        w.WriteStr(std::string(" [90]  [85]  [80]  [75]  [70]  [65]  [60]  [55]  [50]  [45]  | ") + band + " Phase at");
        w.WriteStr(" [40]  [35]  [30]  [25]  [20]  [15]  [10]  [ 5]  [ 0]        | Elevation (mm)");
    }
    w.WriteStr("");
}

void TQVX_AntennaPropsForm::ExportCalibration(const std::string& fileName) {
    TQVX_Antenna a(param_);
    a.CalibrType = antenna_->CalibrType;
    a.LoadByID(CurrentID());
    TQVX_TextFileWriter w(fileName);
    w.Open(fileName);
    WriteCalibrationHeader(w);
    a.WriteCalibrationText(w);
    w.Close();
}

void TQVX_AntennaPropsForm::miImportClick() {
    if (!ImportAntinfoFile || !param_) return;
    const std::string name = SelectOpenFileName ? SelectOpenFileName(kPcvFilter) : std::string();
    if (name.empty()) return;
    try {
        ImportAntinfoFile(name, *param_);
    } catch (const std::exception& e) {
        // The antennas read before the fault stay and are listed.
        RefreshGrid({});
        MessageBoxFmt("%s", {std::string(e.what())}, MsgDlgType::Error, {MsgDlgBtn::OK});
        return;
    }
    RefreshGrid({});
}

void TQVX_AntennaPropsForm::miExportClick() {
    const std::string name = SelectSaveFileName ? SelectSaveFileName(kPcvFilter, ".pcv") : std::string();
    if (!name.empty()) ExportCalibration(name);
}

void TQVX_AntennaPropsForm::OKBtnClick() {
    const int r = AntennaDBGrid->CurrentRecord();
    if (r >= 0 && !AntennaQuery->Value(r, AntennaQuery->FieldIndex("Visible")).AsBool()) {
        // An antenna chosen here must be in the lists the caller offers, so a hidden one is made visible.
        ShowAntennaInLists(*param_, AntennaQuery->KeyAt(r));
    }
    accept();
}

void TQVX_AntennaPropsForm::resizeEvent(QResizeEvent* e) { TQVX_MLang_Form::resizeEvent(e); }

// --- antenna frame -------------------------------------------------------------------

TQVX_AntennaForm::TQVX_AntennaForm(TQVX_Antenna* Antenna, TXNV_Database* paramDatabase, QWidget* parent)
    : TQVX_MLang_Form(parent, false), antenna_(Antenna), param_(paramDatabase) {
    setObjectName("QVX_AntennaForm");
    setWindowFlags(Qt::Widget);
    auto* l = new QGridLayout(this);
    int row = 0;
    l->addWidget(stTitle = Named(new QLabel, "stTitle"), row++, 0, 1, 3);
    l->addWidget(new QLabel("Serial number"), row, 0);
    l->addWidget(edAntennaSerialNumber = Named(new QLineEdit, "edAntennaSerialNumber"), row++, 1, 1, 2);
    l->addWidget(new QLabel("Antenna type"), row, 0);
    l->addWidget(cbAntennaType = Named(new QComboBox, "cbAntennaType"), row, 1);
    l->addWidget(btnTypeProps = Named(new QPushButton("..."), "btnTypeProps"), row++, 2);
    btnTypeProps->setFixedWidth(30);
    l->addWidget(new QLabel("Height"), row, 0);
    l->addWidget(edHeight = Named(new QLineEdit, "edHeight"), row, 1);
    l->addWidget(cbTypeHeight = Named(new QComboBox, "cbTypeHeight"), row++, 2);
    l->addWidget(new QLabel("Vertical offset"), row, 0);
    l->addWidget(edMOVertical = Named(new QLineEdit, "edMOVertical"), row++, 1);
    l->addWidget(new QLabel("North offset"), row, 0);
    l->addWidget(edMONorth = Named(new QLineEdit, "edMONorth"), row++, 1);
    l->addWidget(new QLabel("East offset"), row, 0);
    l->addWidget(edMOEast = Named(new QLineEdit, "edMOEast"), row++, 1);
    // How the height was measured: slant to the measure point (SHMP) on the antenna's edge, vertical to the
    // antenna reference point (ARP), or vertical to the measure point.
    cbTypeHeight->addItems({"Slant (SHMP)", "Vertical (ARP)", "Vertical (SHMP)"});
    for (auto* e : {edHeight, edMOVertical, edMONorth, edMOEast}) {
        // Blank: several record sets whose values differ are edited together (see BlankDiffering).
        e->setPlaceholderText(kBlankText);
        connect(e, &QLineEdit::textEdited, this, [this, e] {
            Mark(e);
            if (onChange_) onChange_(e);
        });
        connect(e, &QLineEdit::editingFinished, this, [this, e] {
            if (onExit_) onExit_(e);
        });
    }
    for (auto* c : {cbAntennaType, cbTypeHeight}) {
        connect(c, &QComboBox::activated, this, [this, c] {
            modified_ = true;
            Mark(c);
            if (onChange_) onChange_(c);
            if (onExit_) onExit_(c);
        });
    }
    connect(edAntennaSerialNumber, &QLineEdit::textEdited, this, [this] { Mark(edAntennaSerialNumber); });
    connect(edAntennaSerialNumber, &QLineEdit::editingFinished, this, [this] {
        if (onChange_) onChange_(edAntennaSerialNumber);
    });
    connect(btnTypeProps, &QPushButton::clicked, this, [this] { btnTypePropsClick(); });

    LoadTypes();
    if (antenna_) ShowAntenna();
    SetOnChange([this](QWidget*) { modified_ = true; });
    modified_ = false;
    FormCreated();
}

void TQVX_AntennaForm::AttachAntenna(TQVX_Antenna* Antenna) {
    antenna_ = Antenna;
    if (antenna_) ShowAntenna();
}

void TQVX_AntennaForm::LoadTypes() {
    cbAntennaType->clear();
    TypeIDs.clear();
    // Entry 0 is "(none)": the record set has no antenna type.
    const std::string none = "(" + GetStr(396) + ")";
    cbAntennaType->addItem(Q(none));
    TypeIDs.push_back(none);
    if (!param_) return;
    // Only the types the user keeps visible are offered.
    auto rs = param_->OpenRecordset("SELECT ID, ShortName FROM [Antenna] WHERE Visible = TRUE ORDER BY ID");
    for (; !rs->Eof(); rs->MoveNext()) {
        const std::string id = rs->GetString("ID");
        cbAntennaType->addItem(Q(id));
        TypeIDs.push_back(id);
    }
}

std::string TQVX_AntennaForm::GetTypeAt(int Index) const {
    return Index >= 0 && static_cast<size_t>(Index) < TypeIDs.size() ? TypeIDs[static_cast<size_t>(Index)] : std::string();
}

std::string TQVX_AntennaForm::GetSerial() const { return S(edAntennaSerialNumber->text()); }

int TQVX_AntennaForm::HeightKind() const { return cbTypeHeight->currentIndex(); }

void TQVX_AntennaForm::SetHeightKind(const TQVX_Antenna& a) { cbTypeHeight->setCurrentIndex(a.Slant ? 0 : a.ToARP ? 1 : 2); }

void TQVX_AntennaForm::ApplyHeightKind(int index, TQVX_Antenna& a) {
    if (index == 0) a.Slant = true;
    if (index == 1) a.Slant = false, a.ToARP = true;
    if (index == 2) a.Slant = false, a.ToARP = false;
}

void TQVX_AntennaForm::ShowAntenna() {
    if (!antenna_) return;
    showing_ = true;
    const TQVX_Antenna& a = *antenna_;
    edAntennaSerialNumber->setText(Q(a.SerialNumber));
    int index = -1;
    for (size_t i = 1; i < TypeIDs.size(); ++i)
        if (TypeIDs[i] == a.ID) index = static_cast<int>(i);
    cbAntennaType->setCurrentIndex(index);
    // Height and offsets in metres to 0.1 mm.
    edHeight->setText(Q(FormatFloatPattern("0.0000", a.Height)));
    SetHeightKind(a);
    edMOVertical->setText(Q(FormatFloatPattern("0.0000", a.DeltaH)));
    edMOEast->setText(Q(FormatFloatPattern("0.0000", a.DeltaE)));
    edMONorth->setText(Q(FormatFloatPattern("0.0000", a.DeltaN)));
    showing_ = false;
    ResetMarks();
}

// Marked fields are those the user changed: applied to several antennas, only they overwrite the stored values.
void TQVX_AntennaForm::ApplyField(QWidget* w, TQVX_Antenna& a, bool onlyMarked) {
    if (onlyMarked && !Marked(w)) return;
    if (w == edAntennaSerialNumber) a.SerialNumber = S(edAntennaSerialNumber->text().left(60));
    if (w == cbAntennaType) {
        const int i = cbAntennaType->currentIndex();
        a.SetAntennaType(i <= 0 ? std::string() : GetTypeAt(i));
    }
    if (w == edHeight) a.Height = EditValue(edHeight);
    if (w == edMOVertical) a.DeltaH = EditValue(edMOVertical);
    if (w == edMOEast) a.DeltaE = EditValue(edMOEast);
    if (w == edMONorth) a.DeltaN = EditValue(edMONorth);
}

void TQVX_AntennaForm::ApplyAll() {
    if (!antenna_) return;
    for (QWidget* w : std::initializer_list<QWidget*>{edAntennaSerialNumber, cbAntennaType, edHeight})
        ApplyField(w, *antenna_, false);
    ApplyHeightKind(HeightKind(), *antenna_);
    for (QWidget* w : std::initializer_list<QWidget*>{edMOVertical, edMOEast, edMONorth}) ApplyField(w, *antenna_, false);
}

TQVX_Antenna* TQVX_AntennaForm::ApplyAndGetAntenna() {
    ApplyAll();
    return antenna_;
}

void TQVX_AntennaForm::ApplyTo(TQVX_Antenna& a) {
    for (QWidget* w : std::initializer_list<QWidget*>{edAntennaSerialNumber, cbAntennaType, edHeight}) ApplyField(w, a, true);
    ApplyHeightKind(HeightKind(), a);
    for (QWidget* w : std::initializer_list<QWidget*>{edMOVertical, edMOEast, edMONorth}) ApplyField(w, a, true);
}

void TQVX_AntennaForm::BlankDiffering(const std::string& Serial, const std::string& TypeName, bool ToARP, bool Slant,
                                      double North, double East, double Vertical, double Height) {
    if (GetSerial() != Serial) edAntennaSerialNumber->setText(kBlankText);
    int index = -1;
    for (size_t i = 1; i < TypeIDs.size(); ++i)
        if (TypeIDs[i] == TypeName) index = static_cast<int>(i);
    if (cbAntennaType->currentIndex() != index) cbAntennaType->setCurrentIndex(-1);
    // Equal within half a millimetre.
    auto blank = [](QLineEdit* e, double other) {
        if (e->text().isEmpty()) return;
        if (std::lround((EditValue(e) - other) * 1000) != 0) e->clear();
    };
    blank(edHeight, Height);
    blank(edMOVertical, Vertical);
    blank(edMONorth, North);
    blank(edMOEast, East);
    const int kind = Slant ? 0 : ToARP ? 1 : 2;
    if (cbTypeHeight->currentIndex() != kind) cbTypeHeight->setCurrentIndex(-1);
}

// Values set by ShowAntenna are not the user's edits and stay unmarked.
void TQVX_AntennaForm::Mark(QWidget* w) {
    if (!showing_) w->setProperty("tag", 1);
}

bool TQVX_AntennaForm::Marked(const QWidget* w) { return w->property("tag").toInt() == 1; }

void TQVX_AntennaForm::ResetMarks() {
    for (QWidget* w : std::initializer_list<QWidget*>{edAntennaSerialNumber, cbAntennaType, cbTypeHeight, edHeight, edMOVertical,
                                                      edMONorth, edMOEast})
        w->setProperty("tag", 0);
}

void TQVX_AntennaForm::SetReadOnly(bool Flag) {
    for (auto* e : {edAntennaSerialNumber, edHeight, edMOVertical, edMONorth, edMOEast}) e->setReadOnly(Flag);
}

void TQVX_AntennaForm::SetTitle(const QString& Text) { stTitle->setText(Text); }

void TQVX_AntennaForm::btnTypePropsClick() {
    TQVX_AntennaPropsForm f(param_, GetTypeAt(cbAntennaType->currentIndex()), true, this);
    if (f.exec() != QDialog::Accepted) return;
    // The library may have gained or hidden types: the list is rebuilt before the chosen one is selected.
    const std::string chosen = f.CurrentID();
    LoadTypes();
    for (size_t i = 1; i < TypeIDs.size(); ++i)
        if (TypeIDs[i] == chosen) cbAntennaType->setCurrentIndex(static_cast<int>(i));
    Mark(cbAntennaType);
    modified_ = true;
}

}  // namespace qvx
