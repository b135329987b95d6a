// The macro dialog: name, body, parameter count, parameter names and
// descriptions, description and category of a user macro, checked before
// it closes. NewMacroDialog and EditMacroDialog run it modally; the
// calculator windows reach them through the macro list's dialog hooks.
#pragma once

#include "MLangForm.h"
#include "calculator/Macros.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace qvx {

class TAddMacroDlg : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TAddMacroDlg(TMC_Macros& macros, bool editMode, QWidget* parent = nullptr);

    void ShowRecord(const REC_Macro& record);
    // The parameter count of the body into edParamsNum and the grid rows;
    // errors are shown and leave the count empty.
    void RecalcClick();
    // Checks and collects the record; true when the dialog may close.
    bool OKClick();

    REC_Macro Record;
    QLineEdit* edName;
    QPlainTextEdit* edBody;
    QLineEdit* edParamsNum;
    QPlainTextEdit* edDescription;
    QTableWidget* lsParams;
    QComboBox* edType;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnRecalc;

private:
    void Collect();
    TMC_Macros& macros_;
    bool editMode_;
};

REC_Macro NewMacroDialog(TMC_Macros& macros, const std::string& body);
REC_Macro EditMacroDialog(TMC_Macros& macros, const REC_Macro& record);
// Makes the macro list open these dialogs.
void InstallMacroDialogs();

}  // namespace qvx
