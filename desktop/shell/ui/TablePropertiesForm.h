// The column settings dialog "Table view properties": one row per field
// (name, caption, width, format, visible) whose rows the user may drag into
// another order; and the capture and apply steps between a grid and its
// column-settings manager.
#pragma once

#include "CustomVantorDBGrid.h"
#include "MLangForm.h"
#include "shell/FieldsVisibilityManager.h"

#include <functional>

class QFrame;
class QPushButton;
class QTableWidget;

namespace qvx {

// The grid's fields and column widths into the manager (64 for a field
// without column).
void ReadFromGrid(TXNV_FieldsVisibilityManager& Manager, TCustomVantorDBGrid& Grid);
// The manager's settings onto the grid's fields and columns.
void ApplyToGrid(TXNV_FieldsVisibilityManager& Manager, TCustomVantorDBGrid& Grid, double Scale = 1.0);

// Five columns "Field name", "Caption", "Width", "Format", "Visible"; a row
// per entry at Order + 1; locked captions marked.
void FillStringGrid(const TXNV_FieldsVisibilityManager& Manager, QTableWidget& SG);
// Reads every row in its shown order (order = row − 1); a width that is no
// integer counts as 64.
void StoreFromStringGrid(TXNV_FieldsVisibilityManager& Manager, const QTableWidget& SG);

class TXNV_TablePropertiesForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TXNV_TablePropertiesForm(QWidget* Owner, TXNV_FieldsVisibilityManager& Manager);
    // OK: the manager reads the rows back and saves at once.
    void OKBtnClick();
    // Shows "Default" and calls the handler on its click.
    void SetDefaultHandler(std::function<void()> Handler);

    QTableWidget* SG;
    QFrame* ButtonPanel;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* DefaultBtn;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void ButtonPanelResize();
    TXNV_FieldsVisibilityManager& manager_;
    std::function<void()> default_;
};

// The simpler dialog of the windows over in-memory records: order and
// visibility of the fields only.
class TXNV_NewTablePropertiesForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TXNV_NewTablePropertiesForm(QWidget* Owner, TRecordsetGridModel& DataSet, const std::string& TableName);
    void FillGrid();
    // OK: each row's field moves to the row's place, shown or hidden by its mark.
    void OKBtnClick();
    void SetDefaultHandler(std::function<void()> Handler);

    QTableWidget* SG;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* DefaultBtn;

private:
    TRecordsetGridModel& dataSet_;
    std::string tableName_;
    std::function<void()> default_;
};

}  // namespace qvx
