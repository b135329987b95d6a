/*
 * Edits copies of a project's static and kinematic processing settings and writes them back when
 * OK is pressed. Each copy is handed to a settings frame, which works on it directly; on OK the
 * frames first write their controls into the copies, the copies are then stored as defaults, and
 * the project takes its engines and switches from there. The function at the end runs the dialog
 * inside a database transaction, so leaving by any way other than a successful OK undoes what was
 * stored.
 */
#include "ProcessPropsForm.h"

#include "ProcessSettingsFrames.h"
#include "core/ProgramDatabase.h"
#include "core/ExceptionHandler.h"
#include "core/ResStrings.h"
#include "project/ProcessSettings.h"
#include "project/ProjectProperties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qvx {

TQVX_ProcessPropsForm::TQVX_ProcessPropsForm(TQVX_ProjectProperties& properties, TXNV_Database* project, QWidget* parent)
    : TQVX_MLang_Form(parent), properties_(properties), project_(project) {
    setObjectName("QVX_ProcessPropsForm");
    setWindowTitle("Process properties");
    static_ = std::make_unique<TQVX_ProcessSettings>(project);
    kinematic_ = std::make_unique<TQVX_ProcessSettings>(project);
    // The project's own settings are copied when it has them. Without them the stored defaults are
    // loaded: engine 2 for static, engine 1 for kinematic.
    if (properties.StaticSettings)
        static_->Assign(*properties.StaticSettings);
    else
        static_->LoadDefault(2, true);
    if (properties.KinematicSettings)
        kinematic_->Assign(*properties.KinematicSettings);
    else
        kinematic_->LoadDefault(1, false);
    auto* top = new QVBoxLayout(this);
    auto* boxes = new QHBoxLayout;
    // The engine number travels as the item data of the combo entry, and OKBtnClick reads it back
    // with currentData(), so the entry texts can change freely. The frame stays null when
    // MakeFrame has nothing to show.
    auto box = [&](const char* title, QComboBox*& combo, const char* name, const char* entry, int engine,
                   TQVX_ProcessSettings* settings, TQVX_ProcessSettingsForm*& frame) {
        auto* g = new QGroupBox(title);
        auto* l = new QVBoxLayout(g);
        combo = new QComboBox;
        combo->setObjectName(name);
        combo->addItem(entry, engine);
        combo->setCurrentIndex(0);
        l->addWidget(combo);
        auto* panel = new QWidget;
        // MakeFrame adds its form through panel->layout(), which would be null without this
        // layout.
        new QVBoxLayout(panel);
        l->addWidget(panel, 1);
        frame = MakeFrame(settings, panel);
        boxes->addWidget(g);
    };
    // Both baseline engines take the same static settings. The own engine's
    // entry keeps a stored kOwnStaticEngine, which means the same as 2.
    const int own = properties.StaticEngine == kOwnStaticEngine ? kOwnStaticEngine : 2;
    box("Static", cbStaticEngine, "cbStaticEngine", "Own engine, double differences (rnx2rtkp for moving base, code only)", own,
        static_.get(), staticFrame_);
    cbStaticEngine->addItem("RTKLIB rnx2rtkp", kRtklibStaticEngine);
    // Entry 1 is the one just added, after the own engine at entry 0. A stored number that matches
    // neither constant leaves entry 0 selected with data 2, so OK then stores 2.
    if (properties.StaticEngine == kRtklibStaticEngine) cbStaticEngine->setCurrentIndex(1);
    box("Kinematic", cbKinematicEngine, "cbKinematicEngine", "C kinematic (the engine chosen under Static)", 1, kinematic_.get(),
        kinematicFrame_);
    top->addLayout(boxes, 1);
    auto* switches = new QHBoxLayout;
    cbSaveResiduals = new QCheckBox("Save residuals");
    cbSaveResiduals->setObjectName("cbSaveResiduals");
    cbSaveResiduals->setChecked(properties.SaveResiduals);
    cbInterpolateBase = new QCheckBox("Interpolate base");
    cbInterpolateBase->setObjectName("cbInterpolateBase");
    cbInterpolateBase->setChecked(properties.InterpolateBase);
    cbQuendal = new QCheckBox("Quendal");
    cbQuendal->setObjectName("cbQuendal");
    cbQuendal->setChecked(properties.Quendal);
    for (QCheckBox* c : {cbSaveResiduals, cbInterpolateBase, cbQuendal}) switches->addWidget(c);
    top->addLayout(switches);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBtn = new QPushButton(QString::fromStdString(GetStr(212)));
    OKBtn->setObjectName("OKBtn");
    CloseBtn = new QPushButton(QString::fromStdString(GetStr(116)));
    CloseBtn->setObjectName("CloseBtn");
    buttons->addWidget(OKBtn);
    buttons->addSpacing(4);
    buttons->addWidget(CloseBtn);
    buttons->addStretch();
    top->addLayout(buttons);
    // An exception must not travel out of a slot through Qt's event loop, so it is reported here.
    // accept() is reached only when everything was stored.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        try {
            OKBtnClick();
        } catch (const std::exception&) {
            // The dialog stays open; the caller rolls back if it is closed.
            HandleApplicationException(std::current_exception());
            return;
        }
        accept();
    });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TQVX_ProcessPropsForm::~TQVX_ProcessPropsForm() = default;

// Returns null for settings without engine settings; the panel then stays empty and OKBtnClick
// passes over the frame. Engine 1 gets the form that also needs the project database and the
// display coordinate system.
TQVX_ProcessSettingsForm* TQVX_ProcessPropsForm::MakeFrame(TQVX_ProcessSettings* s, QWidget* panel) {
    if (!s->EngineSettings) return nullptr;
    TQVX_ProcessSettingsForm* f = nullptr;
    if (s->Engine == 1)
        f = new TQVX_RTKSettingsForm(s, project_, properties_.DisplayCoordSysID);
    else
        f = new TQVX_StaticSettingsForm(s);
    panel->layout()->addWidget(f);
    return f;
}

void TQVX_ProcessPropsForm::OKBtnClick() {
    if (staticFrame_) staticFrame_->ApplyChanges();
    if (kinematicFrame_) kinematicFrame_->ApplyChanges();
    // Saving comes before the two engine setters below, because those read the stored defaults; in
    // the other order the project would pick up the previous values.
    static_->SaveAsDefault(true);
    kinematic_->SaveAsDefault(false);
    // The project's own copies are loaded again from the stored defaults.
    properties_.SetStaticEngine(cbStaticEngine->currentData().toInt());
    properties_.SetKinematicEngine(cbKinematicEngine->currentData().toInt());
    properties_.SaveResiduals = cbSaveResiduals->isChecked();
    properties_.InterpolateBase = cbInterpolateBase->isChecked();
    properties_.Quendal = cbQuendal->isChecked();
    // Comes last so that the switches set just above are part of what is saved.
    properties_.SaveProject(0);
}

// The form lives inside the try block, so on cancel or on an error it is already destroyed when
// Rollback runs. An error in the commit also ends in the rollback and is passed on to the caller.
bool RunProcessProperties(TQVX_ProjectProperties& properties, TXNV_Database& project, QWidget* parent) {
    project.BeginTrans();
    try {
        TQVX_ProcessPropsForm form(properties, &project, parent);
        if (form.exec() == QDialog::Accepted) {
            project.CommitTrans();
            return true;
        }
    } catch (...) {
        project.Rollback();
        throw;
    }
    project.Rollback();
    return false;
}

}  // namespace qvx
