/*
 * Shows attribute rows in a two-column table and writes the edited set back. The constructor loads
 * the rows through the same AddRow the "+" button uses, and each change of the row count ends in
 * UpdateButtons. On OK, Save gathers the grid with Rows and hands the whole list to
 * SaveAttributes; the dialog closes only if that succeeds.
 */
#include "AttributesForm.h"

#include "core/MessageDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QToolBar>
#include <QVBoxLayout>

namespace qvx {

TQVX_AttributesForm::TQVX_AttributesForm(TXNV_Database& database, int32_t clid, int32_t type, QWidget* parent)
    : TQVX_MLang_Form(parent, true), CLID(clid), Type(type), db_(database) {
    setObjectName("TQVX_AttributesForm");
    setWindowTitle("Attributes");
    auto* v = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    tbAddField = new QToolButton(this);
    tbAddField->setObjectName("tbAddField");
    tbAddField->setToolTip("New point");
    tbAddField->setText("+");
    tbDeleteField = new QToolButton(this);
    tbDeleteField->setObjectName("tbDeleteField");
    tbDeleteField->setToolTip("Delete point");
    tbDeleteField->setText("-");
    bar->addWidget(tbAddField);
    bar->addWidget(tbDeleteField);
    v->addWidget(bar);
    ViewDBGrid = new QTableWidget(0, 2, this);
    ViewDBGrid->setObjectName("ViewDBGrid");
    ViewDBGrid->setHorizontalHeaderLabels({"Name", "Value"});
    ViewDBGrid->horizontalHeader()->setStretchLastSection(true);
    v->addWidget(ViewDBGrid);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    v->addWidget(box);
    for (const TAttributeRow& r : LoadAttributes(db_, clid, type)) {
        // AddRow creates both cell items, so the item() calls below do not return null.
        AddRow();
        const int row = ViewDBGrid->rowCount() - 1;
        ViewDBGrid->item(row, 0)->setText(QString::fromStdString(r.Name));
        ViewDBGrid->item(row, 0)->setData(Qt::UserRole, r.DestID);
        ViewDBGrid->item(row, 1)->setText(QString::fromStdString(r.Value));
    }
    connect(tbAddField, &QToolButton::clicked, this, [this] { AddRow(); });
    connect(tbDeleteField, &QToolButton::clicked, this, [this] { DeleteRow(); });
    // accept() is held back until Save returns true, so a failed write keeps the user's edits on
    // screen.
    connect(box, &QDialogButtonBox::accepted, this, [this] {
        if (Save()) accept();
    });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // With nothing loaded AddRow never ran, so this call is what disables the delete button.
    UpdateButtons();
    FormCreated();
}

void TQVX_AttributesForm::AddRow() {
    const int row = ViewDBGrid->rowCount();
    ViewDBGrid->insertRow(row);
    ViewDBGrid->setItem(row, 0, new QTableWidgetItem);
    ViewDBGrid->setItem(row, 1, new QTableWidgetItem);
    // Makes the new row current, so a following DeleteRow removes this one.
    ViewDBGrid->setCurrentCell(row, 0);
    UpdateButtons();
}

void TQVX_AttributesForm::DeleteRow() {
    const int row = ViewDBGrid->currentRow();
    // currentRow() is -1 when no cell is current; the grid then stays as it is.
    if (row >= 0) ViewDBGrid->removeRow(row);
    UpdateButtons();
}

void TQVX_AttributesForm::UpdateButtons() { tbDeleteField->setEnabled(ViewDBGrid->rowCount() > 0); }

std::vector<TAttributeRow> TQVX_AttributesForm::Rows() const {
    std::vector<TAttributeRow> rows;
    for (int r = 0; r < ViewDBGrid->rowCount(); ++r) {
        // A cell without an item reads as an empty string.
        auto text = [&](int c) { return ViewDBGrid->item(r, c) ? ViewDBGrid->item(r, c)->text().toStdString() : std::string(); };
        rows.push_back({0, text(0), text(1)});
    }
    return rows;
}

// An exception becomes a message and a false result, so none derived from std::exception leaves
// this method.
bool TQVX_AttributesForm::Save() {
    try {
        SaveAttributes(db_, CLID, Type, Rows());
        return true;
    } catch (const std::exception& e) {
        ShowMessageFmt("%s", std::string(e.what()));
        return false;
    }
}

}  // namespace qvx
