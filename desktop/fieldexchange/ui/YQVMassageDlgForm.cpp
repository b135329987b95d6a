/*
 * Asks for a tile database and how to write it. ChooseYQVBackground runs the save dialog, tests
 * whether the file exists and hands that to SetMode, which sets the buttons' visibility and
 * captions. The pressed button comes back as the result of exec, and the caller's choice is filled
 * after Append or Export. The buttons are placed by hand rather than by a layout, so their
 * positions are worked out again after SetMode and when the panel resizes.
 */
#include "YQVMassageDlgForm.h"

#include "FormHelpers.h"
#include "core/ResStrings.h"

#include <QEvent>
#include <QFileDialog>
#include <QVBoxLayout>

#include <filesystem>

namespace qvx {

using formhelpers::Named;
using formhelpers::Q;

TQVX_YQVMassageDlgForm::TQVX_YQVMassageDlgForm(QWidget* owner) : TQVX_MLang_Form(owner, false) {
    setObjectName("QVX_YQVMassageDlgForm");
    setWindowTitle("YQV Background");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* v = new QVBoxLayout(this);
    cbHighLevel = Named(new QCheckBox("Create since first level", this), "cbHighLevel");
    v->addWidget(cbHighLevel);
    ButtonPanel = Named(new QWidget(this), "ButtonPanel");
    ButtonPanel->setMinimumHeight(33);
    v->addWidget(ButtonPanel);
    bImport = Named(new QPushButton("Import", ButtonPanel), "bImport");
    bExoprt = Named(new QPushButton("Export", ButtonPanel), "bExoprt");
    bCancel = Named(new QPushButton("Cancel", ButtonPanel), "bCancel");
    for (QPushButton* b : {bImport, bExoprt, bCancel}) b->setFixedSize(90, 25), b->move(0, 4);
    bExoprt->setDefault(true);
    connect(bImport, &QPushButton::clicked, this, [this] { done(kAppend); });
    connect(bExoprt, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The panel is a plain QWidget, so the dialog learns of its resizes through this filter. It is
    // installed after the buttons exist, because ButtonPanelResize uses all three.
    ButtonPanel->installEventFilter(this);
    resize(431, 109);
    FormCreated();
}

bool TQVX_YQVMassageDlgForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ButtonPanel && event->type() == QEvent::Resize) ButtonPanelResize();
    return TQVX_MLang_Form::eventFilter(watched, event);
}

void TQVX_YQVMassageDlgForm::SetMode(bool fileExists, bool createSinceFirstLevel) {
    bImport->setVisible(fileExists);
    if (fileExists) {
        bImport->setText("Append");
        bExoprt->setText(Q(GetStr(526)));
    } else {
        bExoprt->setText(Q(GetStr(212)));
    }
    cbHighLevel->setChecked(createSinceFirstLevel);
    // Hiding or showing bImport does not resize the panel, so the filter alone would not move the
    // other buttons.
    ButtonPanelResize();
}

void TQVX_YQVMassageDlgForm::ButtonPanelResize() {
    // In a panel 400 wide with buttons 90 wide, three buttons stand at 61, 155 and 249; without
    // bImport the two stand at 106 and 204.
    const int half = ButtonPanel->width() / 2;
    // isHidden: the dialog itself may not be shown yet.
    if (!bImport->isHidden()) {
        bExoprt->move(half - bExoprt->width() / 2, bExoprt->y());
        bImport->move(bExoprt->x() - bImport->width() - 4, bImport->y());
        bCancel->move(bExoprt->x() + bExoprt->width() + 4, bCancel->y());
    } else {
        bExoprt->move(half - bExoprt->width() - 4, bExoprt->y());
        bCancel->move(half + 4, bCancel->y());
    }
}

bool ChooseYQVBackground(QWidget* owner, TYQVBackgroundChoice& choice) {
    QString name = QFileDialog::getSaveFileName(owner, "YQV Background", QString(),
                                                formhelpers::QtFilter("YQV Background (*.sqlitedb)|*.sqlitedb"), nullptr,
                                                QFileDialog::DontConfirmOverwrite);
    if (name.isEmpty()) return false;
    // The suffix is added before the existence test, so typing tiles tests tiles.sqlitedb, the
    // name that is returned.
    if (!name.endsWith(".sqlitedb", Qt::CaseInsensitive)) name += ".sqlitedb";
    std::error_code ec;
    // With ec a failed test yields false instead of throwing, and the file then counts as new.
    const bool exists = std::filesystem::exists(name.toStdString(), ec);
    TQVX_YQVMassageDlgForm dialog(owner);
    dialog.SetMode(exists, false);
    const int result = dialog.exec();
    if (result != TQVX_YQVMassageDlgForm::kAppend && result != QDialog::Accepted) return false;
    choice.FileName = name.toStdString();
    choice.Append = result == TQVX_YQVMassageDlgForm::kAppend;
    choice.FromFirstLevel = dialog.cbHighLevel->isChecked();
    return true;
}

}  // namespace qvx
