#include "ProjPropsForm.h"

#include "core/MessageDialog.h"
#include "core/ProjectFiles.h"
#include "core/ResStrings.h"
#include "project/ProjectProperties.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace qvx {

TQVX_ProjPropsForm::TQVX_ProjPropsForm(QWidget* owner, bool isNew, const TQVX_ProjectProperties* properties,
                                       const std::string& defaultFolder)
    : TQVX_MLang_Form(owner, false), isNew_(isNew) {
    setWindowTitle(isNew ? "New project" : "Project properties");
    auto* form = new QFormLayout;
    edFileName = new QLineEdit(this);
    edFileName->setObjectName("edFileName");
    btBrowse = new QPushButton("...", this);
    btBrowse->setObjectName("btBrowse");
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(edFileName, 1);
    fileRow->addWidget(btBrowse);
    form->addRow("File name", fileRow);
    meComment = new QPlainTextEdit(this);
    meComment->setObjectName("meComment");
    form->addRow("Comment", meComment);
    btOK = new QPushButton("OK", this);
    btOK->setObjectName("btOK");
    btOK->setDefault(true);
    btCancel = new QPushButton("Cancel", this);
    btCancel->setObjectName("btCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addLayout(buttons);
    if (!isNew && properties) {
        edFileName->setText(QString::fromStdString(properties->ProjectFile));
        meComment->setPlainText(QString::fromStdString(properties->Comment));
    } else {
        edFileName->setText(QString::fromStdString((std::filesystem::path(defaultFolder) / "Project.wqa").string()));
    }
    // The whole path shows (up to a wide field); a longer one scrolls.
    const int pathWidth = edFileName->fontMetrics().horizontalAdvance(edFileName->text()) + 24;
    edFileName->setMinimumWidth(std::clamp(pathWidth, 360, 720));
    edFileName->setCursorPosition(0);
    edFileName->setReadOnly(!isNew);
    btBrowse->setEnabled(isNew);
    connect(btBrowse, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getSaveFileName(this, windowTitle(), edFileName->text(),
                                                       "Morvex Zava project files (*.wqa)");
        if (!f.isEmpty()) edFileName->setText(f);
    });
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    FormCreated();
}

std::string TQVX_ProjPropsForm::FileName() const {
    std::string f = edFileName->text().trimmed().toStdString();
    if (!f.empty() && std::filesystem::path(f).extension().empty()) f += ".wqa";
    return f;
}

void TQVX_ProjPropsForm::StoreInto(TQVX_ProjectProperties& properties) const {
    properties.Comment = meComment->toPlainText().toStdString();
}

void TQVX_ProjPropsForm::accept() {
    if (isNew_) {
        const std::string f = FileName();
        if (f.empty()) return;
        std::error_code ec;
        if (std::filesystem::exists(f, ec) &&
            MessageBoxFmt(GetStr(100), {f}, MsgDlgType::Confirmation,
                          {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes)
            return;
        if (!WriteProjectFile(f)) return;
    }
    TQVX_MLang_Form::accept();
}

}  // namespace qvx
