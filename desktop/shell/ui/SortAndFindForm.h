// The "Find / Sort" dialog of the table windows: a field and a search
// value (typed, or picked among the values the field holds), up to three
// sort keys remembered per table; on OK the sort is applied when asked and
// the first matching record becomes the grid's current one.
#pragma once

#include "CustomVantorDBGrid.h"
#include "MLangForm.h"
#include "shell/SortAndFind.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qvx {

class TXNV_SortAndFindForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TXNV_SortAndFindForm(QWidget* Owner, TXNV_Database& Database, const std::string& FieldName, TCustomVantorDBGrid& Grid,
                         const std::string& TableName, ISortKeyStore& SortKeys);

    // Looks the record up and makes it current; false when not found (with
    // UI text 88), on a query error (with its message) or without a search.
    bool Find(const std::string& KeyFieldName, const std::string& TableName);
    std::string FieldNameOfCaption(const std::string& Caption) const;
    std::string CaptionOfField(const std::string& FieldName) const;
    // OK: stores the sort keys for the table.
    void OKBtnClick();
    void SortCheckBoxClick();
    void cbExistingValuesClick();
    void FillExistingValues(const std::string& FieldName, QComboBox& Target);

    QComboBox* cbFieldName;
    QLineEdit* edFind;
    QComboBox* cbFind;
    QCheckBox* cbExistingValues;
    QCheckBox* SortCheckBox;
    QComboBox* cbSort[3];
    QRadioButton* rbAsc[3];
    QRadioButton* rbDesc[3];
    QLabel* lbSort[3];
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

private:
    TXNV_Database& db_;
    TCustomVantorDBGrid& grid_;
    std::string tableName_;
    ISortKeyStore& sortKeys_;
};

// The whole command: false without records, when cancelled or when no
// record was found.
bool ShowSortAndFind(TXNV_Database& Database, TCustomVantorDBGrid& Grid, const std::string& TableName,
                     const std::string& KeyFieldName, const std::string& FieldName, ISortKeyStore& SortKeys);
// Applies the stored sort keys of the table to the grid, keeping its record.
void ApplyStoredSort(TCustomVantorDBGrid& Grid, const std::string& TableName, ISortKeyStore& SortKeys);

}  // namespace qvx
