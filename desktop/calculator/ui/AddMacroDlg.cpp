/*
 * Builds the macro dialog, fills it from a macro record and turns its fields back into one. Data
 * enters through ShowRecord, which sizes the parameter grid with RecalcClick before it fills the
 * rows, and leaves through OKClick, which has Collect check the input and write the public Record.
 * The two modal functions at the end create the dialog for a new or an existing macro and return
 * Record after acceptance, or a default record after a cancel. The macro list is only searched for
 * names here, so storing the result is left to the caller.
 */
#include "AddMacroDlg.h"

#include "core/ResStrings.h"
#include "FormHelpers.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace qvx {

namespace {

using formhelpers::Q;

// Without white space, ASCII letters upper-cased, as the parser reads names.
std::string Compact(const QString& text) {
    std::string s;
    // Works on UTF-8 bytes: white space goes even from the middle, so " my Macro" becomes
    // "MYMACRO", and bytes outside ASCII pass through unchanged.
    for (char c : text.toStdString()) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') continue;
        s += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return s;
}

// Splits at CR LF pairs only and keeps empty items, so positions stay in step with the grid rows.
// Empty text gives one empty item, not none, and text ending in CR LF gives a last empty item.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t e = text.find("\r\n", start);
        out.push_back(text.substr(start, e == std::string::npos ? std::string::npos : e - start));
        if (e == std::string::npos) break;
        start = e + 2;
    }
    return out;
}

// A cell that was never filled, or a row beyond the grid, has no item and reads as an empty
// string.
std::string Cell(QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text().toStdString() : std::string();
}

}  // namespace

TAddMacroDlg::TAddMacroDlg(TMC_Macros& macros, bool editMode, QWidget* parent)
    : TQVX_MLang_Form(parent), macros_(macros), editMode_(editMode) {
    setObjectName("AddMacroDlg");
    setWindowTitle("Dialog");
    edName = new QLineEdit(this);
    edName->setObjectName("edName");
    edBody = new QPlainTextEdit(this);
    edBody->setObjectName("edBody");
    edParamsNum = new QLineEdit(this);
    edParamsNum->setObjectName("edParamsNum");
    edParamsNum->setReadOnly(true);
    edDescription = new QPlainTextEdit(this);
    edDescription->setObjectName("edDescription");
    lsParams = new QTableWidget(1, 3, this);
    lsParams->setObjectName("lsParams");
    lsParams->setHorizontalHeaderLabels({"", "Parameter", "Description"});
    lsParams->verticalHeader()->hide();
    lsParams->horizontalHeader()->setStretchLastSection(true);
    lsParams->setColumnWidth(0, 40);
    edType = new QComboBox(this);
    edType->setObjectName("edType");
    for (int i = 0; i < kCategoryCount; ++i) edType->addItem(Q(TMC_MacrosBase::CategoryName(i)));
    edType->setCurrentIndex(5);
    btnOK = new QPushButton("OK", this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnRecalc = new QPushButton("Recalc", this);
    btnRecalc->setObjectName("btnRecalc");

    auto* grid = new QGridLayout;
    auto label = [this](const char* name, const char* text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        return l;
    };
    grid->addWidget(label("lbName", "Name"), 0, 0);
    grid->addWidget(edName, 0, 1, 1, 2);
    grid->addWidget(label("lbBody", "Body"), 1, 0, Qt::AlignTop);
    grid->addWidget(edBody, 1, 1, 1, 2);
    grid->addWidget(label("lbParamsNum", "Numb. of parmeters"), 2, 0);
    grid->addWidget(edParamsNum, 2, 1);
    grid->addWidget(btnRecalc, 2, 2);
    grid->addWidget(lsParams, 3, 0, 1, 3);
    grid->addWidget(label("lbDescription", "Description"), 4, 0, Qt::AlignTop);
    grid->addWidget(edDescription, 4, 1, 1, 2);
    grid->addWidget(label("lbType", "Type"), 5, 0);
    grid->addWidget(edType, 5, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addLayout(buttons);
    resize(460, 480);

    connect(btnRecalc, &QPushButton::clicked, this, [this] { RecalcClick(); });
    // The dialog closes as accepted only when OKClick agrees; otherwise it stays open with the
    // input kept.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (OKClick()) accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    FormCreated();
}

void TAddMacroDlg::ShowRecord(const REC_Macro& record) {
    // Keeps the whole record, so that fields without a control, such as the id, survive until
    // Collect copies them.
    Record = record;
    edName->setText(Q(record.nam));
    edBody->setPlainText(Q(record.body));
    edDescription->setPlainText(Q(record.description));
    // A category beyond the list is shown as the last one.
    edType->setCurrentIndex(std::min<int>(record.typ, kCategoryCount - 1));
    // Must run before the cells are filled, because it sets the row count that bounds the loop
    // below.
    RecalcClick();
    const std::vector<std::string> names = SplitLines(record.fields), descriptions = SplitLines(record.fieldsDesc);
    const size_t n = static_cast<size_t>(std::max(record.numarg, 0));
    for (size_t i = 0; i < n && i < static_cast<size_t>(lsParams->rowCount()); ++i) {
        // Stored names are used only if their number equals numarg; otherwise the column is left
        // as it is rather than shifted against the parameters. Descriptions are tested separately,
        // so one column can be filled without the other.
        if (names.size() == n) lsParams->setItem(static_cast<int>(i), 1, new QTableWidgetItem(Q(names[i])));
        if (descriptions.size() == n) lsParams->setItem(static_cast<int>(i), 2, new QTableWidgetItem(Q(descriptions[i])));
    }
}

void TAddMacroDlg::RecalcClick() {
    int count = 0;
    try {
        // Counts on the compacted body, the same form that Collect stores, so both arrive at the
        // same number.
        count = TMC_Macros::CountArguments(Compact(edBody->toPlainText()));
    } catch (const ExceptionQVX& e) {
        edParamsNum->clear();
        e.ShowMessage();
        return;
    }
    edParamsNum->setText(QString::number(count));
    // the grid's own header row stands for the fixed first row
    lsParams->setRowCount(std::max(count, 1));
    // Resizing keeps the cells of the rows that remain, so names already typed survive a recount.
    // Only the number column is renewed, counting from 0; with no parameters the one remaining row
    // has a blank label and the grid cannot be edited.
    for (int r = 0; r < lsParams->rowCount(); ++r) {
        auto* labelItem = new QTableWidgetItem(count > 0 ? QString::number(r) : QString());
        labelItem->setFlags(Qt::ItemIsEnabled);
        lsParams->setItem(r, 0, labelItem);
    }
    lsParams->setEditTriggers(count > 0 ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
}

// Works on a copy and assigns Record only at the end, so a failed check, which throws, leaves the
// previous Record untouched.
void TAddMacroDlg::Collect() {
    REC_Macro r = Record;
    r.nam = Compact(edName->text());
    if (r.nam.empty()) throw ExceptionQVX(GetStr(619));
    const int existing = macros_.IndexOf(r.nam);
    if (!editMode_) {
        if (existing >= 0) throw ExceptionQVX::CreateFmt(GetStr(620), r.nam);
        // A name already in the list is refused for a new macro. In edit mode it is accepted if
        // the entry found has the same id, so a macro can keep its own name but not take that of
        // another.
        r.id = 0;
    } else if (existing >= 0 && macros_.GetByIndex(existing).id != r.id) {
        throw ExceptionQVX::CreateFmt(GetStr(620), r.nam);
    }
    r.body = Compact(edBody->toPlainText());
    r.description = edDescription->toPlainText().toStdString();
    // The count comes from the body, not from edParamsNum, which may be out of date. If the body
    // gained a parameter since the last recount, its row has no name yet and the loop below
    // reports it.
    r.numarg = TMC_Macros::CountArguments(r.body);
    r.sys = false;
    std::string fields, descriptions;
    std::vector<std::string> names;
    for (int i = 0; i < r.numarg; ++i) {
        const std::string name = Cell(lsParams, i, 1);
        if (name.empty()) throw ExceptionQVX::CreateFmt(GetStr(618), std::string("Parameter"));
        if (name.find('@') != std::string::npos) throw ExceptionQVX(GetStr(621));
        names.push_back(name);
        // The separator goes between items only, so names A and B are stored as "A", CR LF, "B",
        // which SplitLines reads back as two items.
        fields += (i ? "\r\n" : "") + name;
        descriptions += (i ? "\r\n" : "") + Cell(lsParams, i, 2);
    }
    r.fields = fields;
    r.fieldsDesc = descriptions;
    // The combo box gives -1 when nothing is selected, which is stored as category 0.
    r.typ = static_cast<uint8_t>(std::max(edType->currentIndex(), 0));
    Record = r;
}

bool TAddMacroDlg::OKClick() {
    try {
        Collect();
    } catch (const ExceptionQVX& e) {
        e.ShowMessage();
        return false;
    }
    // Record is already collected here. With a blank description the first OK only fills in the
    // expanded body and keeps the dialog open; a further OK accepts that text or whatever the user
    // made of it.
    const QString description = edDescription->toPlainText().trimmed();
    if (!description.isEmpty()) return true;
    // an empty description: offer the expanded body for review
    std::vector<std::string> names = SplitLines(Record.fields);
    // SplitLines yields one empty item for empty text, which would otherwise count as an argument
    // of a macro without parameters.
    if (Record.numarg == 0) names.clear();
    edDescription->setPlainText(Q(TMC_Macros::Expand(Record, names)));
    return false;
}

// The body passed in is only a starting text and the user may change it before accepting. Category
// 5 matches the preselection in the constructor.
REC_Macro NewMacroDialog(TMC_Macros& macros, const std::string& body) {
    TAddMacroDlg dlg(macros, false);
    REC_Macro r;
    r.id = 0;
    r.body = body;
    r.typ = 5;
    dlg.ShowRecord(r);
    if (dlg.exec() != QDialog::Accepted) return REC_Macro{};
    return dlg.Record;
}

REC_Macro EditMacroDialog(TMC_Macros& macros, const REC_Macro& record) {
    TAddMacroDlg dlg(macros, true);
    dlg.ShowRecord(record);
    if (dlg.exec() != QDialog::Accepted) return REC_Macro{};
    return dlg.Record;
}

// Has to run before a calculator window asks for these dialogs; OpenCalculator calls it before it
// creates one.
void InstallMacroDialogs() { SetMacroDialogHooks(MacroDialogHooks{NewMacroDialog, EditMacroDialog}); }

}  // namespace qvx
