// The name/value attributes of one classifier entry in a grid; OK rewrites
// the entry's rows of table Attributes in one transaction, Cancel leaves
// them untouched.
#pragma once

#include "MLangForm.h"
#include "maps/ClassifierAttributes.h"

#include <QTableWidget>
#include <QToolButton>

namespace qvx {

class TQVX_AttributesForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TQVX_AttributesForm(TXNV_Database& database, int32_t clid, int32_t type, QWidget* parent = nullptr);
    QTableWidget* ViewDBGrid;
    QToolButton *tbAddField, *tbDeleteField;
    void AddRow();
    void DeleteRow();
    std::vector<TAttributeRow> Rows() const;
    // Writes the rows; a failure leaves the table as it was and the window open.
    bool Save();
    int32_t CLID, Type;

private:
    void UpdateButtons();
    TXNV_Database& db_;
};

}  // namespace qvx
