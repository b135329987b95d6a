/*
 * Runs the find and sort dialog of a database grid: the user picks a column by its caption, a
 * value to look for and up to three sort keys. Captions are translated back to field names through
 * the grid's dataset, which the methods share. OK stores the sort keys under the table's name;
 * ShowSortAndFind then applies them if asked and searches afterwards. The search runs as a query
 * that yields a key, and the grid is moved to the record with that key.
 */
#include "SortAndFindForm.h"

#include "core/MessageDialog.h"
#include "core/ResStrings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QButtonGroup>

#include <memory>

namespace qvx {

namespace {

constexpr int kNotFoundText = 88;

// Shows the wait cursor for the length of a scope. The destructor restores it on early returns and
// exceptions too, and Qt stacks override cursors, so nested use is fine.
struct HourGlass {
    HourGlass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~HourGlass() { QApplication::restoreOverrideCursor(); }
};

// Falls back to the first entry when the text is missing, and to no selection in an empty box.
void SelectComboText(QComboBox& box, const QString& text) {
    const int i = box.findText(text);
    box.setCurrentIndex(i >= 0 ? i : (box.count() ? 0 : -1));
}

}  // namespace

// Grid, database and key store are kept by reference and must outlive the form. The boxes are
// filled before the signals are connected, so filling them triggers no handler.
TXNV_SortAndFindForm::TXNV_SortAndFindForm(QWidget* Owner, TXNV_Database& Database, const std::string& FieldName,
                                           TCustomVantorDBGrid& Grid, const std::string& TableName, ISortKeyStore& SortKeys)
    : TQVX_MLang_Form(Owner, false), db_(Database), grid_(Grid), tableName_(TableName), sortKeys_(SortKeys) {
    setWindowTitle("Find / Sort");
    auto* g = new QGridLayout(this);
    auto* lbField = new QLabel("Field name", this);
    lbField->setObjectName("lbFieldName");
    cbFieldName = new QComboBox(this);
    cbFieldName->setObjectName("cbFieldName");
    auto* lbValue = new QLabel("Search value", this);
    lbValue->setObjectName("lbFind");
    edFind = new QLineEdit(this);
    edFind->setObjectName("edFind");
    cbFind = new QComboBox(this);
    cbFind->setObjectName("cbFind");
    cbFind->setEditable(true);
    // Shares its grid cell with edFind; cbExistingValuesClick shows one and hides the other.
    cbFind->hide();
    cbExistingValues = new QCheckBox("Use existing values", this);
    cbExistingValues->setObjectName("cbExistingValues");
    SortCheckBox = new QCheckBox("Sort", this);
    SortCheckBox->setObjectName("SortCheckBox");
    g->addWidget(lbField, 0, 0);
    g->addWidget(cbFieldName, 0, 1, 1, 3);
    g->addWidget(lbValue, 1, 0);
    g->addWidget(edFind, 1, 1, 1, 3);
    g->addWidget(cbFind, 1, 1, 1, 3);
    g->addWidget(cbExistingValues, 2, 1, 1, 3);
    g->addWidget(SortCheckBox, 3, 0);
    const char* labels[3] = {" Sort by ", " Then by ", " Then by  "};
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i + 1);
        lbSort[i] = new QLabel(labels[i], this);
        lbSort[i]->setObjectName(QString::fromStdString("lbSort" + n));
        cbSort[i] = new QComboBox(this);
        cbSort[i]->setObjectName(QString::fromStdString("cbSort" + n));
        rbAsc[i] = new QRadioButton("Ascending", this);
        rbAsc[i]->setObjectName(QString::fromStdString("rbAsc" + n));
        rbAsc[i]->setChecked(true);
        rbDesc[i] = new QRadioButton("Descending", this);
        rbDesc[i]->setObjectName(QString::fromStdString("rbDesc" + n));
        // Radio buttons with the same parent exclude one another, so without a group for each row
        // the six would allow a single choice between them.
        auto* group = new QButtonGroup(this);
        group->addButton(rbAsc[i]);
        group->addButton(rbDesc[i]);
        g->addWidget(lbSort[i], 4 + i, 0);
        g->addWidget(cbSort[i], 4 + i, 1);
        g->addWidget(rbAsc[i], 4 + i, 2);
        g->addWidget(rbDesc[i], 4 + i, 3);
    }
    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addSpacing(8);
    buttons->addWidget(CancelBtn);
    buttons->addStretch();
    g->addLayout(buttons, 7, 0, 1, 4);

    // The display names of the grid's columns, in column order.
    if (TRecordsetGridModel* ds = grid_.DataSet())
        for (int c = 0; c < ds->columnCount(); ++c) {
            const QString caption = ds->headerData(c, Qt::Horizontal).toString();
            cbFieldName->addItem(caption);
            for (auto* s : cbSort) s->addItem(caption);
        }
    // Put in front after the captions, so index 0 means "no key" in the sort boxes; OKBtnClick
    // relies on that. An unknown preselected field thus ends at "(none)" here, but at the first
    // column in cbFieldName.
    for (auto* s : cbSort) s->insertItem(0, "(none)");
    const QString preselected = QString::fromStdString(CaptionOfField(FieldName));
    SelectComboText(*cbFieldName, preselected);
    SelectComboText(*cbSort[0], preselected);
    cbSort[1]->setCurrentIndex(0);
    cbSort[2]->setCurrentIndex(0);
    // Called by hand to grey out the sort rows, as the check box starts unticked.
    SortCheckBoxClick();

    connect(SortCheckBox, &QCheckBox::toggled, this, &TXNV_SortAndFindForm::SortCheckBoxClick);
    connect(cbExistingValues, &QCheckBox::toggled, this, &TXNV_SortAndFindForm::cbExistingValuesClick);
    connect(cbFieldName, &QComboBox::currentIndexChanged, this, [this] {
        if (cbExistingValues->isChecked()) {
            HourGlass busy;
            FillExistingValues(FieldNameOfCaption(cbFieldName->currentText().toStdString()), *cbFind);
        }
    });
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        // The keys are stored before the dialog closes, because ShowSortAndFind reads them right
        // after exec returns.
        OKBtnClick();
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    FormCreated();
}

// If two columns share a caption, the first one wins. An empty result means no dataset or no such
// caption, as with "(none)", unless a column bears that caption.
std::string TXNV_SortAndFindForm::FieldNameOfCaption(const std::string& Caption) const {
    TRecordsetGridModel* ds = grid_.DataSet();
    if (!ds) return {};
    for (const auto& f : ds->Fields())
        if (f.DisplayLabel == Caption) return f.FieldName;
    return {};
}

std::string TXNV_SortAndFindForm::CaptionOfField(const std::string& FieldName) const {
    TRecordsetGridModel* ds = grid_.DataSet();
    if (!ds) return {};
    const int i = ds->FieldIndex(FieldName);
    return i < 0 ? std::string() : ds->Fields()[static_cast<size_t>(i)].DisplayLabel;
}

void TXNV_SortAndFindForm::SortCheckBoxClick() {
    const bool on = SortCheckBox->isChecked();
    for (int i = 0; i < 3; ++i) {
        cbSort[i]->setEnabled(on);
        rbAsc[i]->setEnabled(on);
        rbDesc[i]->setEnabled(on);
        lbSort[i]->setEnabled(on);
    }
}

// Going back to free text carries the combo's text into edFind. The other way, what was typed
// there is not copied to the combo.
void TXNV_SortAndFindForm::cbExistingValuesClick() {
    if (cbExistingValues->isChecked()) {
        HourGlass busy;
        cbFind->show();
        FillExistingValues(FieldNameOfCaption(cbFieldName->currentText().toStdString()), *cbFind);
        edFind->hide();
    } else {
        edFind->setText(cbFind->currentText());
        cbFind->hide();
        edFind->show();
    }
}

// Wraps the grid's own query, so the list holds values of the records it selects. With field Code,
// "SELECT * FROM Sites ORDER BY Name" becomes "SELECT [Code] FROM (SELECT * FROM Sites ) GROUP BY
// [Code] ORDER BY [Code]". Grouping leaves each value once.
void TXNV_SortAndFindForm::FillExistingValues(const std::string& FieldName, QComboBox& Target) {
    TRecordsetGridModel* ds = grid_.DataSet();
    if (!ds || !ds->Active() || FieldName.empty() || ds->FieldIndex(FieldName) < 0) return;
    try {
        std::string base = ds->SQLText();
        const auto upper = QString::fromStdString(base).toUpper().toStdString();
        const size_t order = upper.find("ORDER BY");
        if (order != std::string::npos) base = base.substr(0, order);
        const std::string col = "[" + FieldName + "]";
        auto rs = ds->Database()->OpenRecordset("SELECT " + col + " FROM (" + base + ") GROUP BY " + col + " ORDER BY " + col);
        QStringList values;
        while (!rs->Eof()) {
            dao::Variant v;
            rs->GetVal(0, v);
            values << QString::fromStdString(TRecordsetGridModel::ValueText(v));
            rs->MoveNext();
        }
        // The old list is cleared after the last value was read, so a failing query can't leave it
        // half filled.
        Target.clear();
        Target.addItems(values);
    } catch (const std::exception&) {
        // The list stays as it was.
    }
}

// Gaps close up: Name ascending, "(none)", Date descending gives (Name, false), (Date, true),
// where true means descending. The keys are stored whether or not "Sort" is ticked; the tick
// decides if they are applied now.
void TXNV_SortAndFindForm::OKBtnClick() {
    std::vector<std::pair<std::string, bool>> keys;
    for (int i = 0; i < 3; ++i) {
        const std::string field = FieldNameOfCaption(cbSort[i]->currentText().toStdString());
        if (!field.empty() && cbSort[i]->currentIndex() > 0) keys.emplace_back(field, rbDesc[i]->isChecked());
    }
    sortKeys_.SetSort(tableName_, keys);
}

// Returns true when the grid was moved to a match. Missing input, an inactive dataset or a value
// that can't be searched ends silently; a failed query or no match shows a message first.
bool TXNV_SortAndFindForm::Find(const std::string& KeyFieldName, const std::string& TableName) {
    if (TableName != tableName_) return false;
    TRecordsetGridModel* ds = grid_.DataSet();
    if (!ds || !ds->Active()) return false;
    const std::string field = FieldNameOfCaption(cbFieldName->currentText().toStdString());
    if (field.empty()) return false;
    // The dialog is already closed when ShowSortAndFind calls this, so isVisible would be false
    // for both fields. isVisibleTo tells which one was not hidden explicitly.
    const std::string text = (cbFind->isVisibleTo(this) ? cbFind->currentText() : edFind->text()).toStdString();
    if (QString::fromStdString(text).trimmed().isEmpty()) return false;
    HourGlass busy;
    const TGridField& f = ds->Fields()[static_cast<size_t>(ds->FieldIndex(field))];
    const TFindCondition cond = BuildFindCondition(f, QualifyFindColumn(TableName, field), text);
    if (cond.status == TFindCondition::Status::NoSearch || cond.status == TFindCondition::Status::BadValue) return false;
    const std::string notFound = GetStr(kNotFoundText);
    int32_t found = 0;
    try {
        // Thrown inside the try so that a bad condition is reported by the same message as a
        // database error.
        if (cond.status == TFindCondition::Status::BadQuery) throw ExceptionQVX(cond.Error);
        std::string sql = BuildFindQuery(ds->SQLText(), TableName, cond.Condition);
        // The first row of the result is taken as the match, so the query gets the grid's sort
        // order in place of its own.
        if (!ds->SortedBy().empty()) {
            const size_t order = sql.find("ORDER BY");
            if (order != std::string::npos) sql = sql.substr(0, order);
            sql += " ORDER BY " + ds->SortedBy();
        }
        auto rs = db_.OpenRecordsetBound(sql, cond.Params);
        if (!rs->Eof()) found = rs->GetInteger(KeyFieldName);
    } catch (const std::exception& e) {
        MessageBoxFmt("%s\n\r%s", {notFound, ExceptionWide::GetMessage(e)}, MsgDlgType::Information, {MsgDlgBtn::OK});
        return false;
    }
    // Key 0 stands for "no row found". A key the query found but the grid has no record for ends
    // in the same message.
    const int record = found == 0 ? -1 : ds->RecordOfKey(found);
    if (record < 0) {
        MessageBoxFmt("%s", {notFound}, MsgDlgType::Information, {MsgDlgBtn::OK});
        return false;
    }
    grid_.MoveToRecord(record);
    return true;
}

// Record numbers change with the order, so the current record's key is taken before sorting and
// looked up again afterwards. Without a current record, or if the key is not found, the grid goes
// to record 0.
void ApplyStoredSort(TCustomVantorDBGrid& Grid, const std::string& TableName, ISortKeyStore& SortKeys) {
    TRecordsetGridModel* ds = Grid.DataSet();
    if (!ds || !ds->Active()) return;
    const int cur = Grid.CurrentRecord();
    const int32_t key = cur < 0 ? -1 : Grid.KeyOfRecord(cur);
    ds->SetSortedBy(SortKeys.GetSort(TableName));
    const int record = key < 0 ? -1 : ds->RecordOfKey(key);
    Grid.MoveToRecord(record < 0 ? 0 : record);
}

// Returns true when the search found a record; a sort applied without a hit still gives false. An
// empty dataset opens no dialog.
bool ShowSortAndFind(TXNV_Database& Database, TCustomVantorDBGrid& Grid, const std::string& TableName,
                     const std::string& KeyFieldName, const std::string& FieldName, ISortKeyStore& SortKeys) {
    TRecordsetGridModel* ds = Grid.DataSet();
    if (!ds || ds->RecordCount() == 0) return false;
    TXNV_SortAndFindForm dlg(Grid.window(), Database, FieldName, Grid, TableName, SortKeys);
    if (dlg.exec() != QDialog::Accepted) return false;
    // Sorting comes before the search, as Find uses the new order and its record number would be
    // out of date after a later sort. A failed sort is reported and the search still runs.
    if (dlg.SortCheckBox->isChecked()) {
        try {
            ApplyStoredSort(Grid, TableName, SortKeys);
        } catch (const std::exception& e) {
            MessageBoxFmt("%s", {ExceptionWide::GetMessage(e)}, MsgDlgType::Error, {MsgDlgBtn::OK});
        }
    }
    try {
        return dlg.Find(KeyFieldName, TableName);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace qvx
