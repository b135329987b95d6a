// The project dialog: the file of a new project (written from the project
// template when the dialog is accepted) or the open project's file, and
// the project's comment. It stands where the processing views' project
// dialog will be.
#pragma once

#include "MLangForm.h"

class QLineEdit;
class QPushButton;
class QPlainTextEdit;

namespace qvx {

class TQVX_ProjectProperties;

class TQVX_ProjPropsForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    // isNew: the file is chosen here and written on OK; otherwise it is the open project's.
    TQVX_ProjPropsForm(QWidget* owner, bool isNew, const TQVX_ProjectProperties* properties,
                       const std::string& defaultFolder);

    std::string FileName() const;
    // Stores the dialog's values into the properties.
    void StoreInto(TQVX_ProjectProperties& properties) const;

    QLineEdit* edFileName;
    QPushButton* btBrowse;
    QPlainTextEdit* meComment;
    QPushButton* btOK;
    QPushButton* btCancel;

protected:
    void accept() override;

private:
    bool isNew_;
};

}  // namespace qvx
