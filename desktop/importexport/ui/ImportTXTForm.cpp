/*
 * Shows a text file as lines, splits the selected lines into a grid and hands the grid to the
 * import that fits the window's kind. The usual order is OpenSourceFile, tbIdentifyClick, roles
 * picked from the column header menu, then tbImportClick. roles_, formats_ and formulas_ run
 * parallel to the grid's columns, and CopyRolesToTemplate turns them into template_->Fields, which
 * painting, saving and importing read. A stored template goes the other way: it is loaded into
 * template_, and ShowTemplate spreads it over the controls and columns. Code that changes one of
 * the three lists must therefore finish with the copy.
 */
#include "ImportTXTForm.h"
#include "utils/Text.h"

#include "importexport/MapPointImport.h"
#include "importexport/SurveyImport.h"
#include "importexport/TextImport.h"

#include "coordsys/AngleInput.h"
#include "coordsys/YQVCoordSys.h"
#include "core/ProgramDatabase.h"
#include "core/Format.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/Params.h"
#include "core/ProgramRecordset.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "core/Units.h"
#include "shell/OtherFunction.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qvx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// A format code from 1 to 10 is the index plus one, so code 3 is "0.00". Code 0 means no format
// and has no entry here.
const char* const kFormats[10] = {"0",       "0.0",      "0.00",      "0.000",      "0.0000",
                                  "0.00000", "0.000000", "0.0000000", "0.00000000", "0.000000000"};
const char* const kFormulaExample =
    "Example : \n\"V+ARCTAN(TAN(45))-ARCSIN(SIN(45))+\nARCCOS(COS(45))+SQRT(SQR(45))+\nROUND(45.1111)/INT(45.1111)-\n"
    "FRAC(45.1111)*TRUNC(45.1111)+\nABS(-45)+LN(EXP(1))+LOG(10)^2";

// Roles that several columns may hold at once. BuildRoleMenu gives them no check mark, and
// SetColumnRole does not take them away from other columns.
bool SharedRole(int role) { return role == 0 || role == 15 || role == 25 || role == 26; }
// Only columns with these roles get the format and formula entries in the header menu. Codes 14
// and 15 lie between the two ranges and are left out.
bool NumberRole(int role) { return (role >= 2 && role <= 13) || (role >= 16 && role <= 23); }

// The file's lines: UTF-16 and UTF-8 files by their mark, others as 8-bit text.
std::vector<std::string> FileLines(const std::string& path) {
    // Binary mode keeps the bytes as they are, so the encoding mark and the two-byte characters of
    // UTF-16 reach the decoder unchanged.
    std::ifstream in(path, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    return DecodedLines(buf.str());
}

// Cells of columns with a format or a formula are drawn as the import reads
// them: the value in the format's pattern, or the text on red when it is no
// number (on red in green when the formula fails).
class TValueDelegate : public QStyledItemDelegate {
public:
    TValueDelegate(const TQVX_ImportTXTForm& form, QObject* parent) : QStyledItemDelegate(parent), form_(form) {}
    // Settings come from the template's Fields, not from the form's own column lists, so a change
    // shows only after CopyRolesToTemplate. Only the drawing differs: the model keeps the text of
    // the file, and that text is what gets imported.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int column = index.column();
        const TQVX_CoordTemplate& t = form_.Template();
        // A column that has no field yet is drawn as plain text.
        if (static_cast<size_t>(column) >= t.Fields.size()) return QStyledItemDelegate::paint(p, option, index);
        const TQVX_FiducialFieldRec& f = t.Fields[static_cast<size_t>(column)];
        if (f.Format == 0 && text::Trim(f.Formula).empty()) return QStyledItemDelegate::paint(p, option, index);
        const std::string text = S(index.data().toString());
        double v = 0;
        QColor background, foreground = option.palette.text().color();
        std::string shown = text;
        if (TryStrToFloatAnySep(RemoveHashZero(text), v)) {
            bool ok = true;
            // The formula runs first and the format applies to its result: a formula that turns
            // 1.5 into 3, with format 3, draws "3.00".
            if (!text::Trim(f.Formula).empty()) ok = ApplyFormula(t, static_cast<size_t>(column), 0, nullptr, v);
            if (!ok) {
                background = Qt::red;
                foreground = Qt::green;
            } else if (f.Format >= 1 && f.Format <= 10) {
                shown = FormatFloatPattern(kFormats[f.Format - 1], v);
            } else {
                // Reached with a formula but no format: the result is written with the template's
                // decimal separator, or a point when that is zero.
                shown = ShortestNumber(v, t.DecimalSeparator ? t.DecimalSeparator : '.');
            }
        } else {
            background = Qt::red;
            foreground = Qt::white;
        }
        p->save();
        // Red takes precedence over the selection colour, so a bad cell stays visible in a
        // selected row.
        if (background.isValid())
            p->fillRect(option.rect, background);
        else if (option.state & QStyle::State_Selected)
            p->fillRect(option.rect, option.palette.highlight());
        p->setPen(foreground);
        p->drawText(option.rect.adjusted(2, 2, -2, 0), Qt::AlignLeft | Qt::AlignTop, Q(shown));
        p->restore();
    }

private:
    const TQVX_ImportTXTForm& form_;
};

}  // namespace

// Gives the role codes a window kind offers, in menu order. Only kinds 0, 1 and 3 depend on the
// system: the geodetic list adds the minutes and seconds, 16 and 17 after role 2, and 18 and 19
// after role 3. A kind without a case yields an empty menu. BuildRoleMenu uses each code as an
// index into captions_, so a new code must stay below kImportRoleCount.
std::vector<int> ImportWindowRoles(int kind, bool geodetic) {
    const std::vector<int> geo{0, 1, 2, 16, 17, 3, 18, 19, 4}, plain{0, 1, 2, 3, 4};
    std::vector<int> r;
    switch (kind) {
        case 0:
            return geodetic ? geo : plain;
        case 1:
            r = geodetic ? geo : plain;
            r.insert(r.end(), {8, 9, 10, 30});
            return r;
        case 2:
        case 6:
            return {0, 1, 2, 16, 17, 3, 18, 19, 4, 5, 6, 7, 11, 12, 13};
        case 3:
            r = geodetic ? geo : plain;
            r.insert(r.end(), {15, 25, 26});
            return r;
        case 4:
            return {0, 27, 28, 29};
        case 5:
            return {0, 1, 5, 6, 7, 2, 16, 17, 3, 18, 19, 4, 30};
        case 8:
            return {0, 1, 2, 16, 17, 3, 18, 19, 4, 38, 41, 42, 39, 43, 44, 40, 15, 25, 26, 34, 35, 36, 37};
        default:
            return {};
    }
}

TQVX_ImportTXTForm::TQVX_ImportTXTForm(int kind, std::shared_ptr<TQVX_YQVCoordSys> system, TXNV_Database* paramDatabase,
                                       QWidget* owner)
    : TQVX_WinMenu_Form(owner, true), kind_(kind), system_(std::move(system)), param_(paramDatabase) {
    setObjectName("QVX_ImportTXTForm");
    // Closing destroys the window, so it must be created with new, and its pointer must not be
    // used after it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
    resize(820, 600);
    // The template must exist before the signals are connected, because their handlers write to
    // it. Its separator matches the initial text of edSeparator.
    template_ = std::make_unique<TQVX_CoordTemplate>(param_);
    template_->Separator = ";";
    template_->TemplateType = static_cast<uint8_t>(kind);
    // The role captions of this window's system; kind 5 names the first
    // two geodetically unless the system is earth-centred.
    captions_.resize(kImportRoleCount);
    std::string unit;
    UnitLongName(ProcessParams() ? ProcessParams()->UnitLength : ucMeter, unit);
    const TCaptionKind captionKind = CaptionKindOf(system_.get());
    for (int r = 0; r < kImportRoleCount; ++r) {
        TCaptionKind k = captionKind;
        // With a plane system, kind 5 thus captions roles 2 and 3 geodetically, while role 4 keeps
        // the plane caption.
        if (kind == 5 && (r == 2 || r == 3) && k != TCaptionKind::Cartesian) k = TCaptionKind::Geodetic;
        captions_[static_cast<size_t>(r)] = RoleCaption(r, k, unit);
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* menu = new QMenuBar(this);
    menu->setObjectName("MenuImportTXT");
    QMenu* file = menu->addMenu("File");
    QMenu* tmplMenu = menu->addMenu("Template");
    outer->setMenuBar(menu);

    outer->addLayout(BuildToolBars());

    outer->addWidget(BuildTemplateProperties());

    auto* split = new QSplitter(Qt::Vertical, this);
    lbSourceTXT = new QListWidget(split);
    lbSourceTXT->setObjectName("lbSourceTXT");
    lbSourceTXT->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With this policy the list's own actions form its context menu, so adding the action below is
    // enough.
    lbSourceTXT->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* selectAll = new QAction("Select All", lbSourceTXT);
    lbSourceTXT->addAction(selectAll);
    mdVector = new QStandardItemModel(0, 0, this);
    mdVector->setObjectName("mdVector");
    dbgVector = new QTableView(split);
    dbgVector->setObjectName("dbgVector");
    dbgVector->setModel(mdVector);
    dbgVector->setItemDelegate(new TValueDelegate(*this, dbgVector));
    dbgVector->horizontalHeader()->setSectionsMovable(false);
    dbgVector->setContextMenuPolicy(Qt::CustomContextMenu);
    split->addWidget(lbSourceTXT);
    split->addWidget(dbgVector);
    outer->addWidget(split, 1);

    outer->addWidget(BuildStatusBar());

    pmListField = new QMenu(this);
    pmListField->setObjectName("pmListField");

    file->addAction("Open", this, [this] { OpenSourceFile(); });
    file->addAction("Close", this, [this] { tbCloseFileClick(); });
    file->addAction("Exit", this, [this] { close(); });
    tmplMenu->addAction("Identify", this, [this] { tbIdentifyClick(); });
    tmplMenu->addAction("Import", this, [this] { tbImportClick(); });
    tmplMenu->addAction("Export")->setEnabled(false);

    ConnectCommands(selectAll);
    InstallAskers();
    // With 0 this also selects the first stored template, if there is one, and so writes to the
    // separators, the line count and the grid. It therefore has to come after all controls have
    // been built and connected.
    FillTemplates(0);
    UpdateStatus();
}

QHBoxLayout* TQVX_ImportTXTForm::BuildToolBars() {
    auto* bars = new QHBoxLayout;
    tbrFile = new QToolBar(this);
    tbrFile->setObjectName("tbrFile");
    tbOpenFile = tbrFile->addAction("Open File");
    tbCloseFile = tbrFile->addAction("Close File");
    tbExit = tbrFile->addAction("Exit");
    tbrTools = new QToolBar(this);
    tbrTools->setObjectName("tbrTools");
    tbIdentify = tbrTools->addAction("Identify");
    tbImport = tbrTools->addAction("Import");
    tbTamplate = new QToolBar(this);
    tbTamplate->setObjectName("tbTamplate");
    tbTamplate->addWidget(new QLabel(" Template ", this));
    cbTemplate = new QComboBox(this);
    cbTemplate->setObjectName("cbTemplate");
    cbTemplate->setMinimumWidth(160);
    tbTamplate->addWidget(cbTemplate);
    tbSave = tbTamplate->addAction("Save");
    tbSave->setToolTip("Save Template");
    tbDelete = tbTamplate->addAction("Delete");
    tbDelete->setToolTip("Delete Template");
    bars->addWidget(tbrFile);
    bars->addWidget(tbrTools);
    bars->addWidget(tbTamplate);
    bars->addStretch(1);
    return bars;
}

QWidget* TQVX_ImportTXTForm::BuildTemplateProperties() {
    auto* props = new QWidget(this);
    props->setObjectName("pTemplateProp");
    auto* pl = new QHBoxLayout(props);
    pl->setSpacing(6);
    pl->addWidget(new QLabel("Separator", props));
    edSeparator = new QLineEdit(";", props);
    edSeparator->setObjectName("edSeparator");
    edSeparator->setMaxLength(8);
    edSeparator->setMaximumWidth(70);
    pl->addWidget(edSeparator);
    cbSpace = new QCheckBox("Space", props);
    cbSpace->setObjectName("cbSpace");
    cbTab = new QCheckBox("Tab", props);
    cbTab->setObjectName("cbTab");
    pl->addWidget(cbSpace);
    pl->addWidget(cbTab);
    pl->addWidget(new QLabel("Decimal Separator", props));
    edDecimalSeparator = new QLineEdit(".", props);
    edDecimalSeparator->setObjectName("edDecimalSeparator");
    edDecimalSeparator->setMaxLength(1);
    edDecimalSeparator->setMaximumWidth(30);
    pl->addWidget(edDecimalSeparator);
    pl->addWidget(new QLabel("Amount Line", props));
    cbAmountLine = new QComboBox(props);
    cbAmountLine->setObjectName("cbAmountLine");
    // The index is the number of lines minus one; both the change handler and ShowTemplate rely on
    // this offset.
    for (int i = 1; i <= 10; ++i) cbAmountLine->addItem(QString::number(i));
    pl->addWidget(cbAmountLine);
    pl->addStretch(1);
    return props;
}

QStatusBar* TQVX_ImportTXTForm::BuildStatusBar() {
    auto* status = new QStatusBar(this);
    status->setObjectName("stImpotTXT");
    stPath = new QLabel(status);
    stLines = new QLabel(status);
    stSelected = new QLabel(status);
    status->addWidget(stPath, 3);
    status->addWidget(stLines, 1);
    status->addWidget(stSelected, 1);
    return status;
}

void TQVX_ImportTXTForm::ConnectCommands(QAction* selectAll) {
    connect(tbOpenFile, &QAction::triggered, this, [this] { OpenSourceFile(); });
    connect(tbCloseFile, &QAction::triggered, this, [this] { tbCloseFileClick(); });
    connect(tbExit, &QAction::triggered, this, [this] { close(); });
    connect(tbIdentify, &QAction::triggered, this, [this] { tbIdentifyClick(); });
    connect(tbImport, &QAction::triggered, this, [this] { tbImportClick(); });
    connect(tbSave, &QAction::triggered, this, [this] { tbSaveClick(); });
    connect(tbDelete, &QAction::triggered, this, [this] { tbDeleteClick(); });
    connect(selectAll, &QAction::triggered, lbSourceTXT, &QListWidget::selectAll);
    // textChanged also fires when code sets the text, which is why ShowTemplate blocks it; clicked
    // on the two boxes fires only for the user.
    connect(edSeparator, &QLineEdit::textChanged, this, [this] { SeparatorChanged(); });
    connect(cbSpace, &QCheckBox::clicked, this, [this] { SeparatorChanged(); });
    connect(cbTab, &QCheckBox::clicked, this, [this] { SeparatorChanged(); });
    connect(edDecimalSeparator, &QLineEdit::textChanged, this, [this](const QString& t) {
        // An emptied field falls back to a point. A character outside Latin-1 becomes 0, which the
        // cell painting and ShowTemplate treat as a point too.
        template_->DecimalSeparator = t.isEmpty() ? '.' : t.at(0).toLatin1();
        dbgVector->viewport()->update();
    });
    connect(cbAmountLine, &QComboBox::currentIndexChanged, this, [this](int i) { template_->LinesPerRecord = i + 1; });
    // activated fires only for a choice made by the user. Code that moves the box with
    // setCurrentIndex must call SelectTemplateEntry itself if the template is to be loaded.
    connect(cbTemplate, &QComboBox::activated, this, [this](int i) { SelectTemplateEntry(i); });
    // popup returns at once, so the menu is a member that outlives this handler. It is rebuilt for
    // the clicked column each time.
    connect(dbgVector->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        BuildRoleMenu(column);
        pmListField->popup(QCursor::pos());
    });
    connect(dbgVector, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu m(this);
        m.addAction("Clear", this, [this] { ClearGrid(); });
        m.addAction("Delete Row   Del", this, [this] { DeleteCurrentRow(); });
        m.addAction("Alignment   Alt+MouseLeft", this, [this] {
            if (dbgVector->currentIndex().isValid()) dbgVector->resizeColumnToContents(dbgVector->currentIndex().column());
        });
        // exec waits until the menu closes, so a local menu is enough here.
        m.exec(dbgVector->viewport()->mapToGlobal(at));
    });
    connect(dbgVector, &QTableView::clicked, this,
            [this](const QModelIndex& i) { stSelected->setText("Selected Line - " + QString::number(i.row() + 1)); });
}

// The dialogs sit behind replaceable functions, and callers check that one is set. A cancelled
// file dialog gives an empty name. A cancelled text dialog gives no value, which differs from an
// empty text that was confirmed: for a formula, the latter clears it.
void TQVX_ImportTXTForm::InstallAskers() {
    AskOpenFileName = [this] {
        return S(QFileDialog::getOpenFileName(this, QString(), QString(), "Coordinate files (*.txt);;All files (*.*)"));
    };
    AskText = [this](const std::string& caption, const std::string& prompt,
                     const std::string& text) -> std::optional<std::string> {
        bool ok = false;
        const QString r = QInputDialog::getMultiLineText(this, Q(caption), Q(prompt), Q(text), &ok);
        if (!ok) return std::nullopt;
        return S(r);
    };
}
TQVX_ImportTXTForm::~TQVX_ImportTXTForm() {
    // The controls go after this window's own members: their last signals
    // must not reach it.
    for (QObject* child : findChildren<QObject*>()) disconnect(child, nullptr, this, nullptr);
}

// A given path is opened without asking. Cancelling returns false silently, while a path that is
// no regular file brings a warning and leaves the old file in place. Only the line list is
// replaced: the grid and its roles stay, so lines from several files can be gathered in one grid.
bool TQVX_ImportTXTForm::OpenSourceFile(const std::string& path) {
    std::string file = path.empty() && AskOpenFileName ? AskOpenFileName() : path;
    if (file.empty()) return false;
    if (!std::filesystem::is_regular_file(file)) {
        MessageBoxFmt(GetStr(407), {file}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return false;
    }
    path_ = file;
    lbSourceTXT->clear();
    for (const std::string& l : FileLines(file)) lbSourceTXT->addItem(Q(l));
    setWindowTitle("Visual Import - " + Q(std::filesystem::path(file).filename().string()));
    UpdateStatus();
    return true;
}

void TQVX_ImportTXTForm::UpdateStatus() {
    stPath->setText(Q(path_));
    stLines->setText(QString::number(lbSourceTXT->count()) + " - Amount Lines");
}

// Text and both boxes are read together, so the template gets the whole separator whichever
// control changed. The cut at eight matches the field's maximum length.
void TQVX_ImportTXTForm::SeparatorChanged() {
    template_->SetSeparator(S(edSeparator->text().left(8)), cbTab->isChecked(), cbSpace->isChecked());
}

// Grows the grid to at least count columns and never shrinks it. With 3 columns and a count of 5,
// columns 3 and 4 are added with role 0, no format and no formula. The three lists must be
// extended before UpdateTitles runs, because ColumnCaption throws for a column without a role.
void TQVX_ImportTXTForm::EnsureColumns(int count) {
    // Columns are added to the model in place: the records stay where they are.
    const int have = mdVector->columnCount();
    if (count <= have) return;
    mdVector->insertColumns(have, count - have);
    for (int c = have; c < count; ++c) {
        roles_.push_back(0);
        formats_.push_back(0);
        formulas_.emplace_back();
    }
    UpdateTitles();
}

void TQVX_ImportTXTForm::UpdateTitles() {
    for (int c = 0; c < mdVector->columnCount(); ++c) mdVector->setHeaderData(c, Qt::Horizontal, Q(ColumnCaption(c)));
    CopyRolesToTemplate();
}

// Rebuilds all fields from the column lists. Field numbers start at 1, so grid column 0 becomes
// field 1.
void TQVX_ImportTXTForm::CopyRolesToTemplate() {
    template_->Fields.clear();
    for (int c = 0; c < static_cast<int>(roles_.size()); ++c)
        template_->Fields.push_back({c + 1, static_cast<uint8_t>(roles_[static_cast<size_t>(c)]),
                                     formats_[static_cast<size_t>(c)], formulas_[static_cast<size_t>(c)]});
}

// Appends records below those already in the grid, so identifying the same lines twice adds them
// twice. Without a selection all lines are selected and taken.
void TQVX_ImportTXTForm::tbIdentifyClick() {
    if (lbSourceTXT->count() == 0) {
        MessageBoxFmt("No Open File", {}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return;
    }
    if (edSeparator->text().isEmpty() && !cbSpace->isChecked() && !cbTab->isChecked()) {
        MessageBoxFmt("No Separator Set", {}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return;
    }
    SeparatorChanged();
    const int columnsBefore = mdVector->columnCount();
    if (lbSourceTXT->selectedItems().isEmpty()) lbSourceTXT->selectAll();
    std::vector<int> chosen;
    for (int i = 0; i < lbSourceTXT->count(); ++i)
        if (lbSourceTXT->item(i)->isSelected()) chosen.push_back(i);
    // At least one line goes into a record, even when the template holds zero or less.
    const int per = std::max(1, template_->LinesPerRecord);
    // Repainting waits until the rows, columns and template fields agree again.
    dbgVector->setUpdatesEnabled(false);
    int record = mdVector->rowCount();
    // A row is opened before any line is read, and another each time a record is complete, so
    // there is always a row to write into.
    mdVector->insertRow(record);
    int used = 0, inRecord = 0;
    for (size_t k = 0; k < chosen.size(); ++k) {
        // With two lines per record, "1;10;20" fills columns 0 to 2 and the following "30;A" goes
        // on at columns 3 and 4 of the same row, because used is then 3.
        const std::vector<std::string> cells = SplitLineByChars(S(lbSourceTXT->item(chosen[k])->text()), *template_);
        EnsureColumns(used + static_cast<int>(cells.size()));
        for (size_t c = 0; c < cells.size(); ++c)
            mdVector->setItem(record, used + static_cast<int>(c), new QStandardItem(Q(text::DecodeEightBit(cells[c]))));
        used += static_cast<int>(cells.size());
        // Four lines at two per record leave an empty third row, which is removed after the loop.
        // Three lines leave a half-filled second record, which stays.
        if (++inRecord == per) {
            mdVector->insertRow(++record);
            used = 0;
            inRecord = 0;
        }
    }
    // The record started last stays only when a line went into it.
    if (inRecord == 0) mdVector->removeRow(record);
    CopyRolesToTemplate();
    dbgVector->setUpdatesEnabled(true);
    // Widths are fitted only when columns were added, so widths set by the user survive another
    // run.
    if (mdVector->columnCount() != columnsBefore) dbgVector->resizeColumnsToContents();
}

// Copies the grid's text, not the formatted values on screen. Every row has as many cells as the
// grid has columns, with empty strings where a line was short, so a cell's index matches its
// field's.
std::vector<std::vector<std::string>> TQVX_ImportTXTForm::GridRows() const {
    std::vector<std::vector<std::string>> rows(static_cast<size_t>(mdVector->rowCount()));
    for (int r = 0; r < mdVector->rowCount(); ++r) {
        auto& row = rows[static_cast<size_t>(r)];
        row.reserve(static_cast<size_t>(mdVector->columnCount()));
        for (int c = 0; c < mdVector->columnCount(); ++c) row.push_back(Cell(r, c));
    }
    return rows;
}

void TQVX_ImportTXTForm::tbImportClick() {
    if (RecordCount() == 0) return;
    // The imports read roles, formats and formulas from the template, so it is brought up to date
    // first.
    CopyRolesToTemplate();
    std::vector<std::string> captions;
    for (int c = 0; c < ColumnCount(); ++c) captions.push_back(ColumnCaption(c));
    try {
        if (kind_ == 3) {
            // The target comes from a function that the window's creator sets. Without it, without
            // a system, or when it returns null, nothing is imported and no message appears.
            if (!system_ || !DinLayers) return;
            TQMV_DinLayers* group = DinLayers();
            if (!group) return;
            // The layer is named after the file without its extension: "points.txt" gives
            // "points".
            const std::string layer = std::filesystem::path(path_).stem().string();
            dbgVector->setUpdatesEnabled(false);
            const TMapPointImportResult r =
                ImportMapPointRows(GridRows(), *template_, system_.get(), captions, layer.empty() ? "Import" : layer,
                                   "Import Process --- " + std::filesystem::path(path_).filename().string(), group, Manager);
            dbgVector->setUpdatesEnabled(true);
            // The listener is told only when at least one point was actually added.
            if (r.Added > 0 && Imported) Imported();
        } else if (kind_ == 4) {
            if (ClassifierRows) ClassifierRows(GridRows(), *template_, captions);
        } else if (kind_ == 8) {
            if (!system_ || !FieldModel) return;
            TQMV_YQV* model = FieldModel();
            if (!model) return;
            dbgVector->setUpdatesEnabled(false);
            const TSurveyImportResult r =
                ImportSurveyRows(GridRows(), *template_, system_.get(), captions, path_,
                                 "Import Process --- " + std::filesystem::path(path_).filename().string(), model, Manager);
            dbgVector->setUpdatesEnabled(true);
            if (r.Added > 0 && Imported) Imported();
        }
    } catch (const std::exception& e) {
        // An import may throw while repainting is off; without this line the grid would stay
        // frozen. If updates are already on, it does nothing.
        dbgVector->setUpdatesEnabled(true);
        MessageBoxFmt("%s", {std::string(e.what())}, MsgDlgType::Error, {MsgDlgBtn::OK});
    }
}

// Drops the lines, the records and the column roles. The separators and the entry chosen in the
// template box stay.
void TQVX_ImportTXTForm::tbCloseFileClick() {
    lbSourceTXT->clear();
    ClearGrid();
    path_.clear();
    UpdateStatus();
}

// Clearing the model removes its columns as well as its rows, so the lists that run parallel to
// them and the template's fields must be emptied at the same time.
void TQVX_ImportTXTForm::ClearGrid() {
    mdVector->clear();
    roles_.clear();
    formats_.clear();
    formulas_.clear();
    template_->Fields.clear();
}

// Without a current cell the last record goes; an empty grid is left alone.
void TQVX_ImportTXTForm::DeleteCurrentRow() {
    const QModelIndex i = dbgVector->currentIndex();
    if (i.isValid())
        mdVector->removeRow(i.row());
    else if (mdVector->rowCount() > 0)
        mdVector->removeRow(mdVector->rowCount() - 1);
}

void TQVX_ImportTXTForm::keyPressEvent(QKeyEvent* e) {
    // The focus test keeps Del in a text field from deleting a record.
    if (e->key() == Qt::Key_Delete && dbgVector->hasFocus()) {
        DeleteCurrentRow();
        return;
    }
    if (e->key() == Qt::Key_A && (e->modifiers() & Qt::ControlModifier) && lbSourceTXT->hasFocus()) {
        lbSourceTXT->selectAll();
        return;
    }
    TQVX_WinMenu_Form::keyPressEvent(e);
}

// Rebuilds the header menu for one column. The actions run after this function has returned, so
// they capture the column and role by value.
void TQVX_ImportTXTForm::BuildRoleMenu(int column) {
    pmListField->clear();
    if (column < 0 || column >= ColumnCount()) return;
    const bool geodetic = system_ && system_->IsGeodetic();
    for (int role : ImportWindowRoles(kind_, geodetic)) {
        QAction* a = pmListField->addAction(Q(captions_[static_cast<size_t>(role)]));
        a->setData(role);
        if (!SharedRole(role)) {
            a->setCheckable(true);
            // The mark means that some column holds the role, not necessarily this one; picking
            // such an entry moves the role here.
            a->setChecked(std::find(roles_.begin(), roles_.end(), role) != roles_.end());
        }
        connect(a, &QAction::triggered, this, [this, column, role] { SetColumnRole(column, role); });
    }
    if (NumberRole(ColumnRole(column))) {
        pmListField->addSeparator();
        QMenu* format = pmListField->addMenu("Format");
        for (int f = 1; f <= 10; ++f) {
            QAction* a = format->addAction(kFormats[f - 1]);
            a->setCheckable(true);
            a->setChecked(formats_[static_cast<size_t>(column)] == f);
            connect(a, &QAction::triggered, this, [this, column, f] { SetColumnFormat(column, f); });
        }
        const std::string& formula = formulas_[static_cast<size_t>(column)];
        // Once a formula exists, the entry shows it in place of the word "Formula". The handler
        // reads the stored formula again instead of using the local reference, which is gone by
        // then.
        pmListField->addAction(Q(formula.empty() ? std::string("Formula") : formula), this, [this, column] {
            if (!AskText) return;
            const auto text = AskText("Enter the formula", kFormulaExample, formulas_[static_cast<size_t>(column)]);
            if (text) SetColumnFormula(column, *text);
        });
    }
}

// Giving a role that is not shared takes it from its previous column: with roles 2, 3, 0, setting
// column 2 to role 3 leaves 2, 0, 3. The format and formula of both columns stay as they were.
void TQVX_ImportTXTForm::SetColumnRole(int column, int role) {
    if (column < 0 || column >= ColumnCount()) return;
    // Every role but 0, 15, 25 and 26 belongs to one column at a time.
    if (!SharedRole(role))
        for (int& r : roles_)
            if (r == role) r = 0;
    roles_[static_cast<size_t>(column)] = role;
    UpdateTitles();
    // The column is wide enough for its new caption.
    dbgVector->resizeColumnToContents(column);
    dbgVector->viewport()->update();
}

void TQVX_ImportTXTForm::SetColumnFormat(int column, int format) {
    if (column < 0 || column >= ColumnCount()) return;
    int& f = formats_[static_cast<size_t>(column)];
    // Picking the current format again switches it off: from 4, choosing 4 gives 0 and choosing 6
    // gives 6.
    f = f == format ? 0 : format;
    CopyRolesToTemplate();
    dbgVector->viewport()->update();
}

// The text is stored without a check. A formula that fails shows in the repainted cells, green on
// red.
void TQVX_ImportTXTForm::SetColumnFormula(int column, const std::string& formula) {
    if (column < 0 || column >= ColumnCount()) return;
    formulas_[static_cast<size_t>(column)] = formula;
    CopyRolesToTemplate();
    dbgVector->viewport()->update();
}

// Throws std::out_of_range for a column that does not exist, unlike the setters, which ignore it.
int TQVX_ImportTXTForm::ColumnRole(int column) const { return roles_.at(static_cast<size_t>(column)); }
int TQVX_ImportTXTForm::ColumnCount() const { return mdVector->columnCount(); }
int TQVX_ImportTXTForm::RecordCount() const { return mdVector->rowCount(); }

std::string TQVX_ImportTXTForm::Cell(int record, int column) const {
    // The model holds no item where a line had fewer cells than the grid has columns; such a cell
    // reads as empty.
    const QStandardItem* i = mdVector->item(record, column);
    return i ? S(i->text()) : std::string();
}

std::string TQVX_ImportTXTForm::ColumnCaption(int column) const {
    const int role = roles_.at(static_cast<size_t>(column));
    // A role from a stored template may lie beyond the known captions; its header is then left
    // empty.
    return role < kImportRoleCount ? captions_[static_cast<size_t>(role)] : std::string();
}

// --- templates ------------------------------------------------------------------------

void TQVX_ImportTXTForm::FillTemplates(int32_t selectId) {
    filling_ = true;
    cbTemplate->clear();
    // The first entry carries id 0, so throughout this window id 0 stands for a template not yet
    // stored.
    cbTemplate->addItem(Q(GetStr(574)), 0);
    if (param_) {
        auto rs = param_->OpenRecordset("SELECT * FROM [CoordTemplate]");
        for (; !rs->Eof(); rs->MoveNext()) cbTemplate->addItem(Q(rs->GetString("TemplateName")), rs->GetInteger("TemplateID"));
    }
    // Without an id the first stored template at index 1 is taken, or entry 0 when none is stored.
    // An id that is not in the list also falls back to entry 0.
    int index = selectId ? cbTemplate->findData(selectId) : (cbTemplate->count() > 1 ? 1 : 0);
    if (index < 0) index = 0;
    cbTemplate->setCurrentIndex(index);
    filling_ = false;
    // A given id only moves the box and loads nothing: after a save the grid already shows that
    // template, and tbDeleteClick loads the one it wants itself.
    if (selectId == 0) SelectTemplateEntry(index);
}

// Either choice drops the records in the grid, because both paths go through ClearGrid.
void TQVX_ImportTXTForm::SelectTemplateEntry(int index) {
    const int32_t id = cbTemplate->itemData(index).toInt();
    if (id == 0) {
        // "New template": the grid loses its columns.
        ClearGrid();
        template_->TemplateID = 0;
        return;
    }
    // LoadTemplate takes no argument, so the id has to be set on the template first.
    template_->TemplateID = id;
    template_->LoadTemplate();
    ShowTemplate();
}

void TQVX_ImportTXTForm::ShowTemplate() {
    std::string sep = template_->Separator;
    bool tab = false, space = false;
    // A TAB or blank among the last two characters ticks its box.
    for (int k = 0; k < 2 && !sep.empty(); ++k) {
        if (sep.back() == '\t')
            tab = true, sep.pop_back();
        else if (sep.back() == ' ')
            space = true, sep.pop_back();
    }
    {
        // Without the blockers, setting the text would call SeparatorChanged while the boxes still
        // hold their old state and store a mixed separator. It is called once at the end instead.
        const QSignalBlocker a(edSeparator), b(cbSpace), c(cbTab);
        edSeparator->setText(Q(sep));
        cbTab->setChecked(tab);
        cbSpace->setChecked(space);
    }
    // The box offers 1 to 10 lines, so a stored 0 shows as 1 and a stored 12 as 10.
    cbAmountLine->setCurrentIndex(std::clamp(template_->LinesPerRecord, 1, 10) - 1);
    edDecimalSeparator->setText(QString(QChar(template_->DecimalSeparator ? template_->DecimalSeparator : '.')));
    // A copy is needed because ClearGrid empties the template's fields and EnsureColumns then
    // rewrites them with role 0.
    const std::vector<TQVX_FiducialFieldRec> fields = template_->Fields;
    ClearGrid();
    EnsureColumns(static_cast<int>(fields.size()));
    // Without a system nothing is known about its kind, and the stored roles are kept as they are.
    const bool plain = system_ && !system_->IsGeodetic();
    for (size_t i = 0; i < fields.size(); ++i) {
        int role = fields[i].DestID;
        // Minutes and seconds mean nothing in a system that is not geodetic.
        if (plain && role >= 16 && role <= 19) role = 0;
        roles_[i] = role;
    }
    SeparatorChanged();
    // Sets the headers for the restored roles and writes those roles back to the template's
    // fields.
    UpdateTitles();
}

void TQVX_ImportTXTForm::tbSaveClick() {
    if (!param_) return;
    // Bring the columns and separators into template_ first, since the stored template is filled
    // from it below.
    CopyRolesToTemplate();
    SeparatorChanged();
    const int32_t id = cbTemplate->currentData().toInt();
    // A separate object is saved: for an existing entry it is loaded first, so its stored name is
    // kept and only the values assigned below are replaced.
    TQVX_CoordTemplate t(param_);
    if (id == 0) {
        const auto name = AskText ? AskText(GetStr(574), GetStr(388), {}) : std::nullopt;
        // A cancelled or blank name ends the command before anything is stored.
        if (!name || text::Trim(*name).empty()) return;
        t.TemplateName = *name;
        t.TemplateType = static_cast<uint8_t>(kind_);
    } else {
        t.TemplateID = id;
        t.LoadTemplate();
    }
    t.Separator = template_->Separator;
    t.DecimalSeparator = template_->DecimalSeparator;
    t.IgnorNull = template_->IgnorNull;
    t.Fields = template_->Fields;
    t.SaveTemplate();
    // The window goes on working with the stored template: its id and name are taken over, and the
    // list is refilled with that entry selected.
    template_->TemplateID = t.TemplateID;
    template_->TemplateName = t.TemplateName;
    FillTemplates(t.TemplateID);
}

void TQVX_ImportTXTForm::tbDeleteClick() {
    const int index = cbTemplate->currentIndex();
    const int32_t id = cbTemplate->currentData().toInt();
    // The entry for a new template has id 0 and cannot be deleted.
    if (id == 0 || !param_) return;
    if (MessageBoxFmt("%s", {GetStr(259) + " " + S(cbTemplate->currentText()) + "?"}, MsgDlgType::Confirmation,
                      {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes)
        return;
    TQVX_CoordTemplate::DeleteTemplate(*param_, id);
    // The neighbour's id must be read before the list is refilled. Deleting entry 3 moves to the
    // template at entry 2; deleting entry 1 gives 0, the new template.
    const int32_t before = index > 1 ? cbTemplate->itemData(index - 1).toInt() : 0;
    FillTemplates(before);
    if (before == 0) {
        // FillTemplates with 0 has just chosen the first remaining template, so the box is set
        // back to the new template explicitly.
        cbTemplate->setCurrentIndex(0);
        SelectTemplateEntry(0);
    } else {
        SelectTemplateEntry(cbTemplate->currentIndex());
    }
}

}  // namespace qvx
