/*
 * Implements a set of small dialogs and helpers that mostly share nothing but their form base
 * classes. The info window is the exception: a file-level pointer keeps the current instance, and
 * another holds the database its queries run on, which must be set before ShowQuery. The rename
 * form previews a formula on a sample name and then applies the same formula to the stops it was
 * given. The date dialog is run through one local helper, which presets the calendars, shows the
 * dialog and copies the choices to the caller's variables.
 */
#include "SmallDialogs.h"

#include "ContextMenuWExplr.h"
#include "core/Exceptions.h"
#include "shell/GroupRename.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>

#ifndef MZ_PROGRAM_VERSION
#define MZ_PROGRAM_VERSION "1.0.0"
#endif

namespace qvx {

// Folder is overwritten in both cases: cancelling empties it, so a caller that wants to keep the
// old value must save it first. "/data/x" comes back as "/data/x/", while the root "/" already
// ends in a separator and stays as it is.
void ChooseFolder(const std::string& Title, QWidget* Owner, const std::string& InitialFolder, std::string& Folder) {
    const QString chosen = QFileDialog::getExistingDirectory(Owner, QString::fromStdString(Title),
                                                             QString::fromStdString(InitialFolder), QFileDialog::ShowDirsOnly);
    Folder = chosen.toStdString();
    if (!Folder.empty() && Folder.back() != '/') Folder += '/';
}

TXNV_VersionInfo::TXNV_VersionInfo() {
    values_ = {{"CompanyName", "KWNS"},
               {"FileDescription", "MorvexZava"},
               {"FileVersion", std::string(MZ_PROGRAM_VERSION) + ".0"},
               {"InternalName", "MorvexZava"},
               {"LegalCopyright", ""},
               {"LegalTrademarks", ""},
               {"OriginalFilename", "MorvexZava"},
               {"ProductName", "Morvex Zava"},
               {"ProductVersion", MZ_PROGRAM_VERSION},
               {"Comments", ""}};
}

// An unknown key gives an empty string, which a caller can't tell from a key stored with an empty
// text.
std::string TXNV_VersionInfo::Value(const std::string& Key) const {
    auto it = values_.find(Key);
    return it == values_.end() ? std::string() : it->second;
}

// --- about ------------------------------------------------------------------------

namespace {

QLabel* NamedLabel(const char* name, const char* text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QPushButton* NamedButton(const char* name, const char* text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

}  // namespace

TQVX_AboutForm::TQVX_AboutForm(QWidget* Owner) : TQVX_MLang_Form(Owner, false) {
    setWindowTitle("About");
    auto* grid = new QGridLayout(this);
    Image1 = NamedLabel("Image1", "", this);
    lbProgram = NamedLabel("lbProgram", "Program: ", this);
    lbProgramName = NamedLabel("lbProgramName", "", this);
    lbVersion = NamedLabel("lbVersion", "Version: ", this);
    lbVersionNumber = NamedLabel("lbVersionNumber", "", this);
    Label2 = NamedLabel("Label2", "Created:", this);
    lbCreationDate = NamedLabel("lbCreationDate", "", this);
    ButtonPanel = new QFrame(this);
    ButtonPanel->setObjectName("ButtonPanel");
    btnOk = NamedButton("btnOk", "OK", ButtonPanel);
    auto* row = new QHBoxLayout(ButtonPanel);
    row->addStretch();
    row->addWidget(btnOk);
    row->addStretch();
    grid->addWidget(Image1, 0, 0, 3, 1);
    grid->addWidget(lbProgram, 0, 1);
    grid->addWidget(lbProgramName, 0, 2);
    grid->addWidget(lbVersion, 1, 1);
    grid->addWidget(lbVersionNumber, 1, 2);
    grid->addWidget(Label2, 2, 1);
    grid->addWidget(lbCreationDate, 2, 2);
    grid->addWidget(ButtonPanel, 3, 0, 1, 3);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    // Runs after the labels exist, since FormCreate writes into them.
    FormCreate();
    FormCreated();
}

void TQVX_AboutForm::FormCreate() {
    lbProgramName->setText("Morvex Zava");
    std::string version;
    TXNV_VersionInfo().GetProgramVersion(version);
    lbVersionNumber->setText(QString::fromStdString(version));
    lbCreationDate->setText(QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss"));
}

// --- info -------------------------------------------------------------------------

namespace {
// A QPointer turns null by itself when the window is destroyed. The database below is a plain
// pointer that is not owned here: whoever sets it must keep it alive, or set it to null before it
// goes.
QPointer<TfrmInfoBySQL> g_info;
TXNV_Database* g_projectDb = nullptr;
}  // namespace

TfrmInfoBySQL::TfrmInfoBySQL(QWidget* Owner) : TQVX_WinMenu_Form(Owner, true) {
    setWindowTitle("Info");
    // Closing destroys the window, so a pointer got from Instance or ShowInfoBySQL must not be
    // kept past the close.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* l = new QVBoxLayout(this);
    TntMemo1 = new QPlainTextEdit(this);
    TntMemo1->setObjectName("TntMemo1");
    l->addWidget(TntMemo1);
    resize(400, 300);
    FormCreated();
}

TfrmInfoBySQL::~TfrmInfoBySQL() {
    // The comparison matters when a newer window has already been registered: destroying the old
    // one must not unregister it.
    if (g_info == this) g_info = nullptr;
}

TfrmInfoBySQL* TfrmInfoBySQL::Instance() { return g_info; }
void TfrmInfoBySQL::SetProjectDatabase(TXNV_Database* Database) { g_projectDb = Database; }

// Appends to the memo without clearing it, so results of several queries pile up until AddText
// clears them. A query without rows adds nothing. With names, a field ID holding 7 gives the line
// "ID", a tab and "7".
void TfrmInfoBySQL::ShowQuery(const std::string& SQL, bool WithNames) {
    if (!g_projectDb) throw ExceptionQVX("No project database");
    auto rs = g_projectDb->OpenRecordset(SQL);
    if (rs->Eof()) return;
    dao::Recordset* r = rs->Recordset();
    for (int i = 0; i < r->FieldCount(); ++i) {
        const dao::Variant v = r->Value(i);
        // Null is tested before the value is read, and gives an empty text. Binary values are
        // shown as a marker instead of their bytes.
        std::string text = v.IsNull() ? std::string() : v.AsBytes() ? "(BLOB)" : v.AsString();
        TntMemo1->appendPlainText(QString::fromStdString(WithNames ? r->Field(i).name + "\t" + text : text));
    }
}

// With Clear set and an empty text this just empties the memo; without the test an empty line
// would be added.
void TfrmInfoBySQL::AddText(bool Clear, const std::string& Text) {
    if (Clear) TntMemo1->clear();
    if (!Text.empty()) TntMemo1->appendPlainText(QString::fromStdString(Text));
}

void TfrmInfoBySQL::closeEvent(QCloseEvent* e) {
    // Deletion on close is deferred to the event loop. Dropping the pointer here lets
    // ShowInfoBySQL build a new window in the meantime instead of showing the one about to be
    // deleted.
    if (g_info == this) g_info = nullptr;
    TQVX_WinMenu_Form::closeEvent(e);
}

// Reuses the open window or makes one without an owner, which its delete-on-close attribute frees.
TfrmInfoBySQL* ShowInfoBySQL() {
    if (!g_info) g_info = new TfrmInfoBySQL();
    g_info->show();
    return g_info;
}

// --- group rename -----------------------------------------------------------------

TQVX_GroupRenameForm::TQVX_GroupRenameForm(QWidget* Owner) : TQVX_MLang_Form(Owner, false) {
    setWindowTitle("Group rename");
    auto* top = new QVBoxLayout(this);
    auto* panel = new QFrame(this);
    panel->setObjectName("TntPanel1");
    auto* grid = new QGridLayout(panel);
    lbFormula = NamedLabel("lbFormula", "Formula", panel);
    edGroupNameFormula = new QLineEdit("stop_%SN%", panel);
    edGroupNameFormula->setObjectName("edGroupNameFormula");
    lbSample = NamedLabel("lbSample", "Sample:", panel);
    gbOperation = new QGroupBox("Operation", panel);
    gbOperation->setObjectName("gbOperation");
    rbDelete = new QRadioButton("Delete", gbOperation);
    rbDelete->setObjectName("rbDelete");
    rbAdd = new QRadioButton("Add", gbOperation);
    rbAdd->setObjectName("rbAdd");
    rbAdd->setChecked(true);
    auto* ops = new QHBoxLayout(gbOperation);
    ops->addWidget(rbDelete);
    ops->addWidget(rbAdd);
    grid->addWidget(lbFormula, 0, 0);
    grid->addWidget(edGroupNameFormula, 0, 1);
    grid->addWidget(lbSample, 1, 0, 1, 2);
    grid->addWidget(gbOperation, 2, 0, 1, 2);
    top->addWidget(panel);
    ButtonPanel = new QFrame(this);
    ButtonPanel->setObjectName("ButtonPanel");
    ButtonPanel->setFixedHeight(40);
    // The two buttons are in no layout; ButtonPanelResize places them.
    bImport = NamedButton("bImport", "OK", ButtonPanel);
    bCancel = NamedButton("bCancel", "Cancel", ButtonPanel);
    top->addWidget(ButtonPanel);
    // Editing the formula or clicking either operation refreshes the sample, as both the text and
    // the add/delete choice go into the result.
    connect(edGroupNameFormula, &QLineEdit::textChanged, this, &TQVX_GroupRenameForm::edGroupNameFormulaChange);
    connect(rbAdd, &QRadioButton::clicked, this, &TQVX_GroupRenameForm::edGroupNameFormulaChange);
    connect(rbDelete, &QRadioButton::clicked, this, &TQVX_GroupRenameForm::edGroupNameFormulaChange);
    connect(bImport, &QPushButton::clicked, this, [this] {
        bImportClick();
        accept();
    });
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    FormCreated();
}

// The items are held as plain pointers and not owned, so they must live until the dialog is done
// with them. The last call shows the new sample with the formula already in the field.
void TQVX_GroupRenameForm::SetItems(const std::string& Sample, std::vector<IRenameItem*> List) {
    SampleName = Sample;
    Items = std::move(List);
    edGroupNameFormulaChange();
}

// Goes through the same ApplyRenameFormula call as bImportClick, with the same formula and flag,
// so the preview matches what the stops will get. Keep the two in step.
void TQVX_GroupRenameForm::edGroupNameFormulaChange() {
    lbSample->setText("Sample:" + QString::fromStdString(ApplyRenameFormula(SampleName, edGroupNameFormula->text().toStdString(),
                                                                            rbAdd->isChecked())));
}

// The new name is built from each stop's present name, not from the sample. Null entries and
// objects that are not stops are passed over. OnRenamed is called once after the loop, even if no
// item was renamed, and may be unset.
void TQVX_GroupRenameForm::bImportClick() {
    const std::string formula = edGroupNameFormula->text().toStdString();
    for (IRenameItem* item : Items) {
        if (!item || !item->IsStop()) continue;
        item->SetStopName(ApplyRenameFormula(item->StopName(), formula, rbAdd->isChecked()));
        item->Write();
    }
    if (OnRenamed) OnRenamed();
}

// Sets the buttons on both sides of the middle with 8 pixels between them. On a panel 300 wide
// with bImport 80 wide, bImport goes to x 150 - 80 - 4 = 66 and bCancel to x 154.
void TQVX_GroupRenameForm::ButtonPanelResize() {
    bImport->move(ButtonPanel->width() / 2 - bImport->width() - 4, 6);
    bCancel->move(ButtonPanel->width() / 2 + 4, 6);
}

void TQVX_GroupRenameForm::resizeEvent(QResizeEvent* e) {
    TQVX_MLang_Form::resizeEvent(e);
    ButtonPanelResize();
}

// --- dates ------------------------------------------------------------------------

namespace {

// The time parts are zero, so the result stands for the start of the day.
TDateTime ToDateTime(const QDate& d) {
    TDateTime t = 0;
    EncodeDateTime(d.year(), d.month(), d.day(), 0, 0, 0, 0, t);
    return t;
}

}  // namespace

TQvx_DateDialog::TQvx_DateDialog(QWidget* Owner) : QDialog(Owner) {
    setWindowTitle("Days to load");
    auto* top = new QVBoxLayout(this);
    // Builds one calendar group and stores the new widgets through the reference parameters, so
    // the same code fills the members of both the first and the second date.
    auto dateGroup = [&](const char* title, QCalendarWidget*& cal, QLineEdit*& day, const char* calName, const char* dayName) {
        auto* g = new QGroupBox(title, this);
        auto* l = new QGridLayout(g);
        cal = new QCalendarWidget(g);
        cal->setObjectName(calName);
        day = new QLineEdit(g);
        day->setObjectName(dayName);
        day->setReadOnly(true);
        l->addWidget(cal, 0, 0, 1, 2);
        l->addWidget(new QLabel("Day of Year", g), 1, 0);
        l->addWidget(day, 1, 1);
        return g;
    };
    auto* dates = new QHBoxLayout;
    dates->addWidget(dateGroup("From ", MonthCalendar1, txDay, "MonthCalendar1", "txDay"));
    dates->addWidget(dateGroup("To", MonthCalendar2, txDay2, "MonthCalendar2", "txDay2"));
    top->addLayout(dates);
    gpSave = new QGroupBox("Save to ...", this);
    gpSave->setObjectName("gpSave");
    auto* save = new QHBoxLayout(gpSave);
    rbProject = new QRadioButton("Project", gpSave);
    rbProject->setObjectName("rbProject");
    rbProject->setChecked(true);
    rbDirectory = new QRadioButton("Directory", gpSave);
    rbDirectory->setObjectName("rbDirectory");
    edOutputFile = new QLineEdit(gpSave);
    edOutputFile->setObjectName("edOutputFile");
    // Disabled to match the checked "Project" button; rbProjectClick switches the field and the
    // "..." button together.
    edOutputFile->setEnabled(false);
    PngSpeedButton1 = new QToolButton(gpSave);
    PngSpeedButton1->setObjectName("PngSpeedButton1");
    PngSpeedButton1->setText("...");
    PngSpeedButton1->setEnabled(false);
    save->addWidget(rbProject);
    save->addWidget(rbDirectory);
    save->addWidget(edOutputFile, 1);
    save->addWidget(PngSpeedButton1);
    top->addWidget(gpSave);
    gbNav = new QGroupBox("Options", this);
    gbNav->setObjectName("gbNav");
    auto* nav = new QHBoxLayout(gbNav);
    cbLoadNav = new QCheckBox("Load navigation files", gbNav);
    cbLoadNav->setObjectName("cbLoadNav");
    edModDays = new QLineEdit("1", gbNav);
    edModDays->setObjectName("edModDays");
    nav->addWidget(cbLoadNav);
    nav->addWidget(edModDays);
    top->addWidget(gbNav);
    auto* buttons = new QHBoxLayout;
    OKBtn = NamedButton("OKBtn", "OK", this);
    CancelBtn = NamedButton("CancelBtn", "Cancel", this);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    top->addLayout(buttons);

    const QDate today = QDate::currentDate();
    MonthCalendar1->setSelectedDate(today);
    MonthCalendar2->setSelectedDate(today);
    // Selecting a date from code does not emit clicked, so the day-of-year fields are filled by
    // hand.
    txDay->setText(QString::number(today.dayOfYear()));
    txDay2->setText(QString::number(today.dayOfYear()));
    connect(MonthCalendar1, &QCalendarWidget::clicked, this, &TQvx_DateDialog::MonthCalendar1Click);
    connect(MonthCalendar2, &QCalendarWidget::clicked, this, &TQvx_DateDialog::MonthCalendar2Click);
    connect(rbProject, &QRadioButton::clicked, this, &TQvx_DateDialog::rbProjectClick);
    connect(rbDirectory, &QRadioButton::clicked, this, &TQvx_DateDialog::rbProjectClick);
    // A save dialog serves here to pick a folder: the file name is dropped and its parent kept, so
    // "/data/p/_" gives "/data/p". Cancelling leaves the field as it was.
    connect(PngSpeedButton1, &QToolButton::clicked, this, [this] {
        const QString f = QFileDialog::getSaveFileName(this, "Save", QString::fromStdString(ProjectFolder + "/_"));
        if (!f.isEmpty())
            edOutputFile->setText(QString::fromStdString(std::filesystem::path(f.toStdString()).parent_path().string()));
    });
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        // When the check throws, accept is skipped: the message is shown and the dialog stays open
        // for another choice.
        try {
            OKBtnClick();
            accept();
        } catch (const ExceptionWide& e) {
            e.ShowMessage();
        }
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// Picking the first date also moves the second to the same day, so a range is chosen from left to
// right. The second handler is called directly because setSelectedDate emits no clicked signal.
// For 1 March 2023 both fields show 31 + 28 + 1 = 60.
void TQvx_DateDialog::MonthCalendar1Click() {
    txDay->setText(QString::number(MonthCalendar1->selectedDate().dayOfYear()));
    MonthCalendar2->setSelectedDate(MonthCalendar1->selectedDate());
    MonthCalendar2Click();
}

void TQvx_DateDialog::MonthCalendar2Click() { txDay2->setText(QString::number(MonthCalendar2->selectedDate().dayOfYear())); }

// Each click resets the folder text: "Directory" puts ProjectFolder back, and "Project" empties
// the field, so a path picked earlier is lost on switching.
void TQvx_DateDialog::rbProjectClick() {
    const bool dir = rbDirectory->isChecked();
    edOutputFile->setEnabled(dir);
    PngSpeedButton1->setEnabled(dir);
    edOutputFile->setText(dir ? QString::fromStdString(ProjectFolder) : QString());
}

void TQvx_DateDialog::OKBtnClick() {
    const TDateTime first = ToDateTime(MonthCalendar1->selectedDate());
    const TDateTime second = ToDateTime(MonthCalendar2->selectedDate());
    // Both values are whole days, so equal dates differ by 0 and pass, while a first date one day
    // later differs by 1 and is refused. The 0.1 keeps the test clear of exact floating-point
    // comparison.
    if (first - second > 0.1) {
        setResult(QDialog::Rejected);
        throw ExceptionQVX::CreateFmt("Last date %s less then first date %s",
                                      MonthCalendar2->selectedDate().toString("yyyy-MM-dd").toStdString(),
                                      MonthCalendar1->selectedDate().toString("yyyy-MM-dd").toStdString());
    }
}

namespace {

// Returns 0 on cancel and then leaves the out parameters untouched. LoadNav and ModDays may be
// null, in which case those fields are not read.
TDateTime RunDateDialog(bool withNav, TDateTime& To, std::string& Folder, bool* LoadNav, int* ModDays,
                        const std::string& title = {}, TDateTime first = 0, TDateTime last = 0) {
    TQvx_DateDialog dlg;
    dlg.gbNav->setVisible(withNav);
    if (!title.empty()) dlg.setWindowTitle(QString::fromStdString(title));
    // The days given (those of the project's observations), else today.
    if (first > 0) {
        // Day 0 of a TDateTime is 30 December 1899, so 45000 is 15 March 2023. The fraction is the
        // time of day, and floor drops it: 45000.75 is the same date.
        const QDate base(1899, 12, 30);
        const QDate a = base.addDays(static_cast<qint64>(std::floor(first)));
        // A last day that is missing or before the first falls back to the first, giving a range
        // of one day.
        const QDate b = base.addDays(static_cast<qint64>(std::floor(last > first ? last : first)));
        dlg.MonthCalendar1->setSelectedDate(a);
        dlg.MonthCalendar2->setSelectedDate(b);
        // The click handlers don't run for dates set from code, so the day numbers are written
        // here. Calling MonthCalendar1Click instead would overwrite the second date with the
        // first.
        dlg.txDay->setText(QString::number(a.dayOfYear()));
        dlg.txDay2->setText(QString::number(b.dayOfYear()));
    }
    if (dlg.exec() != QDialog::Accepted) return 0;
    To = ToDateTime(dlg.MonthCalendar2->selectedDate());
    // An empty folder tells the caller that "Project" was chosen.
    Folder = dlg.rbProject->isChecked() ? std::string() : dlg.edOutputFile->text().toStdString();
    if (LoadNav) *LoadNav = dlg.cbLoadNav->isChecked();
    // Spaces around the number are allowed, so " 7 " gives 7; an empty or non-numeric text throws.
    // The check comes after the dialog has closed, when To, Folder and LoadNav are already
    // written.
    if (ModDays) {
        bool ok = false;
        *ModDays = dlg.edModDays->text().trimmed().toInt(&ok);
        if (!ok) throw ExceptionQVX::CreateFmt("'%s' is not a valid integer value", dlg.edModDays->text().toStdString());
    }
    return ToDateTime(dlg.MonthCalendar1->selectedDate());
}

}  // namespace

// Passes no days, so the calendars open on today.
TDateTime AskDateRangeWithNav(TDateTime& To, std::string& Folder, bool& LoadNav, int& ModDays) {
    return RunDateDialog(true, To, Folder, &LoadNav, &ModDays);
}

TDateTime AskDateRange(TDateTime& To, std::string& Folder, const std::string& Title, TDateTime First, TDateTime Last) {
    return RunDateDialog(false, To, Folder, nullptr, nullptr, Title, First, Last);
}

bool ShowBrowser(const std::string& URL, const std::string& Caption) {
    // A host typed without a scheme is completed to an http address here, so it passes the scheme
    // test below.
    const QUrl url = QUrl::fromUserInput(QString::fromStdString(URL));
    // Only web pages go to the browser; other schemes would start programs.
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https")) return false;
    return OpenUrl(url);
}

}  // namespace qvx
