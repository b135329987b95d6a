/*
 * Two dialogs edit the adjustment settings of a project, one for the network adjustment and one
 * for the kinematic adjustment. Each constructor builds its controls in code and fills them from
 * the settings object, which the form holds by reference and which must outlive it. Values flow
 * back only on OK: the button panel runs the form's OKBtnClick and then accepts the dialog, while
 * Cancel leaves the settings as they were. The network form also keeps dependent options enabled
 * or disabled through ApplyRules, and the kinematic form saves the project itself.
 */
#include "AdjustPropsForms.h"

#include "core/Params.h"
#include "project/ProjectProperties.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qvx {

namespace {

// The parent owns the button and the layout only places it. The object name lets findChild reach
// the control.
QRadioButton* Radio(QWidget* parent, QLayout* layout, const char* name, const char* caption) {
    auto* b = new QRadioButton(caption, parent);
    b->setObjectName(name);
    layout->addWidget(b);
    return b;
}

// The new layout installs itself on the box, so callers add their controls through layout() and
// nothing has to be deleted.
QGroupBox* Section(QWidget* parent, const char* name, const char* caption, bool vertical = true) {
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(name);
    if (vertical)
        new QVBoxLayout(g);
    else
        new QHBoxLayout(g);
    return g;
}

// OK and Cancel, centred with 8 pixels between them.
QWidget* ButtonPanel(QDialog* dialog, const std::function<void()>& ok) {
    auto* panel = new QWidget(dialog);
    auto* h = new QHBoxLayout(panel);
    auto* okBtn = new QPushButton("OK", panel);
    okBtn->setObjectName("OKBtn");
    // Enter in the dialog triggers OK.
    okBtn->setDefault(true);
    auto* cancelBtn = new QPushButton("Cancel", panel);
    cancelBtn->setObjectName("CancelBtn");
    h->addStretch();
    h->addWidget(okBtn);
    h->addSpacing(8);
    h->addWidget(cancelBtn);
    h->addStretch();
    // The callback is captured by value because the connection outlives this call. It runs before
    // accept, so the settings are already updated when the dialog reports acceptance. It returns
    // nothing and therefore cannot keep the dialog open.
    QObject::connect(okBtn, &QPushButton::clicked, dialog, [dialog, ok] {
        ok();
        dialog->accept();
    });
    QObject::connect(cancelBtn, &QPushButton::clicked, dialog, &QDialog::reject);
    return panel;
}

// The spin box rounds to three decimals and limits values to 0 to 1e6, on loading as well as on
// typing. A stored 0.0004 would show as 0.000 and be written back as 0 on OK.
QDoubleSpinBox* LoopEdit(QWidget* parent, const char* name) {
    auto* e = new QDoubleSpinBox(parent);
    e->setObjectName(name);
    e->setDecimals(3);
    e->setRange(0, 1e6);
    e->setSingleStep(0.001);
    return e;
}

}  // namespace

// The order matters: controls first, then groups and connections, then the project's values, since
// loading uses the controls and relies on the groups to keep each choice single.
TQVX_AdjustPropsForm::TQVX_AdjustPropsForm(TQVX_ProjectProperties& props, QWidget* parent)
    : TQVX_MLang_Form(parent, false), props_(props) {
    setObjectName("QVX_AdjustPropsForm");
    setWindowTitle("Adjustment properties");
    auto* main = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    main->addLayout(grid);

    QGroupBox* mode = Section(this, "gbMode", "Mode");
    rbAutoRejection = Radio(mode, mode->layout(), "rbAutoRejection", "Automatic rejection");
    rbAutoDownweighting = Radio(mode, mode->layout(), "rbAutoDownweighting", "Automatic downweighting");
    rbInteractive = Radio(mode, mode->layout(), "rbInteractive", "Interactive");
    grid->addWidget(mode, 0, 0);

    QGroupBox* constraints = Section(this, "gbConstraints", "Constraints");
    rbInnerConstraint = Radio(constraints, constraints->layout(), "rbInnerConstraint", "Inner");
    rbStiff = Radio(constraints, constraints->layout(), "rbStiff", "Fixed");
    rbWeightedConstraints = Radio(constraints, constraints->layout(), "rbWeightedConstraints", "Weighted");
    rbFixWeight = Radio(constraints, constraints->layout(), "rbFixWeight", "Fixed and weighted");
    grid->addWidget(constraints, 0, 1);

    QGroupBox* level = Section(this, "gbConfidence", "Confidence Level", false);
    level->layout()->addWidget(new QLabel("Chi2 ", level));
    rbVPV68 = Radio(level, level->layout(), "rbVPV68", "68%");
    rbVPV95 = Radio(level, level->layout(), "rbVPV95", "95%");
    rbVPV99 = Radio(level, level->layout(), "rbVPV99", "99%");
    grid->addWidget(level, 1, 0, 1, 2);

    QGroupBox* blunders = Section(this, "gbBlunders", "Blunders");
    cbTauTest = new QCheckBox("Tau test", blunders);
    cbTauTest->setObjectName("cbTauTest");
    blunders->layout()->addWidget(cbTauTest);
    // Confidence level, axes and dimension are three separate choices within one box. Each gets a
    // widget of its own, with no margins so that the rows line up with the check box.
    auto* levels = new QWidget(blunders);
    auto* lv = new QHBoxLayout(levels);
    lv->setContentsMargins(0, 0, 0, 0);
    rbBlunder68 = Radio(levels, lv, "rbBlunder68", "68%");
    rbBlunder95 = Radio(levels, lv, "rbBlunder95", "95%");
    rbBlunder99 = Radio(levels, lv, "rbBlunder99", "99%");
    blunders->layout()->addWidget(levels);
    auto* axes = new QWidget(blunders);
    auto* ax = new QHBoxLayout(axes);
    ax->setContentsMargins(0, 0, 0, 0);
    rbNEU = Radio(axes, ax, "rbNEU", "NEU");
    rbXYZ = Radio(axes, ax, "rbXYZ", "XYZ");
    blunders->layout()->addWidget(axes);
    auto* dims = new QWidget(blunders);
    auto* dm = new QHBoxLayout(dims);
    dm->setContentsMargins(0, 0, 0, 0);
    rb2D = Radio(dims, dm, "rb2D", "2D");
    rb3D = Radio(dims, dm, "rb3D", "3D");
    blunders->layout()->addWidget(dims);
    grid->addWidget(blunders, 2, 0);

    QGroupBox* transformation = Section(this, "gbTransformation", "Transformation");
    rbNone = Radio(transformation, transformation->layout(), "rbNone", "None");
    rbTopocentric = Radio(transformation, transformation->layout(), "rbTopocentric", "Topocentric");
    grid->addWidget(transformation, 2, 1);

    auto* loops = new QGroupBox("Loops", this);
    loops->setObjectName("gbLoops");
    auto* lg = new QGridLayout(loops);
    edLoopHE = LoopEdit(loops, "edLoopHE");
    edLoopHA = LoopEdit(loops, "edLoopHA");
    edLoopVE = LoopEdit(loops, "edLoopVE");
    edLoopVA = LoopEdit(loops, "edLoopVA");
    const struct {
        const char* label;
        QDoubleSpinBox* edit;
        const char* unit;
    } rows[] = {{"E horz", edLoopHE, "m"}, {"A horz", edLoopHA, "ppm"}, {"E vert", edLoopVE, "m"}, {"A vert", edLoopVA, "ppm"}};
    // Two entries share a row and each takes three columns for label, edit and unit. Entry 3, "A
    // vert", lands in row 3 / 2 = 1, with its label in column (3 % 2) * 3 = 3, its edit in 4 and
    // its unit in 5.
    for (int i = 0; i < 4; ++i) {
        lg->addWidget(new QLabel(rows[i].label, loops), i / 2, (i % 2) * 3);
        lg->addWidget(rows[i].edit, i / 2, (i % 2) * 3 + 1);
        lg->addWidget(new QLabel(rows[i].unit, loops), i / 2, (i % 2) * 3 + 2);
    }
    grid->addWidget(loops, 3, 0, 1, 2);

    // Each set of options is one group of its own.
    for (auto list : {std::vector<QRadioButton*>{rbAutoRejection, rbAutoDownweighting, rbInteractive},
                      {rbInnerConstraint, rbStiff, rbWeightedConstraints, rbFixWeight},
                      {rbVPV68, rbVPV95, rbVPV99},
                      {rbBlunder68, rbBlunder95, rbBlunder99},
                      {rbNEU, rbXYZ},
                      {rb2D, rb3D},
                      {rbNone, rbTopocentric}}) {
        // A button group is exclusive by default, so checking one button clears the others of its
        // set and no other set. The form owns the group, and the group does not own the buttons.
        auto* g = new QButtonGroup(this);
        for (QRadioButton* b : list) g->addButton(b);
    }
    // Switching between two buttons emits toggled twice, once for each. ApplyRules works from the
    // current state alone, so the extra run changes nothing.
    for (QRadioButton* b : {rbInnerConstraint, rbStiff, rbWeightedConstraints, rbFixWeight, rbNEU, rbXYZ})
        connect(b, &QRadioButton::toggled, this, [this] { ApplyRules(); });
    connect(cbTauTest, &QCheckBox::toggled, this, [this] { ApplyRules(); });
    main->addWidget(ButtonPanel(this, [this] { OKBtnClick(); }));
    LoadFromProject();
    FormCreated();
}

// Only the enabled state is derived here; checked states are not touched. A choice that is greyed
// out therefore keeps its value and comes back when it is enabled again.
void TQVX_AdjustPropsForm::ApplyRules() {
    // The tau test runs in every datum: a held or weighted datum tests as well as the inner one.
    cbTauTest->setEnabled(true);
    const bool levels = cbTauTest->isChecked() && cbTauTest->isEnabled();
    for (QRadioButton* b : {rbBlunder68, rbBlunder95, rbBlunder99}) b->setEnabled(levels);
    // The choice between 2D and 3D applies only to blunders tested in north, east and up, so XYZ
    // greys both buttons out.
    rb2D->setEnabled(rbNEU->isChecked());
    rb3D->setEnabled(rbNEU->isChecked());
}

// A stored value that matches no button leaves its group as it is, with nothing checked on a new
// form. SaveToProject then writes nothing for that group, so an Alpha of 90, for example, survives
// OK unless the user picks a level.
void TQVX_AdjustPropsForm::LoadFromProject() {
    QRadioButton* modes[] = {rbAutoRejection, rbAutoDownweighting, rbInteractive};
    // The stored mode is the index into the array, so the order here must match the numbers in
    // SaveToProject. The test keeps a larger value from reading past the end.
    if (props_.AdjustmentMode <= 2) modes[props_.AdjustmentMode]->setChecked(true);
    if (props_.Alpha == 95)
        rbVPV95->setChecked(true);
    else if (props_.Alpha == 99)
        rbVPV99->setChecked(true);
    else if (props_.Alpha == 68)
        rbVPV68->setChecked(true);
    (props_.BlundersInXYZ ? rbXYZ : rbNEU)->setChecked(true);
    if (props_.AlphaTau == 95)
        rbBlunder95->setChecked(true);
    else if (props_.AlphaTau == 99)
        rbBlunder99->setChecked(true);
    else if (props_.AlphaTau == 68)
        rbBlunder68->setChecked(true);
    cbTauTest->setChecked(props_.TauTest);
    (props_.Mode2D ? rb2D : rb3D)->setChecked(true);
    QRadioButton* stiff[] = {rbInnerConstraint, rbStiff, rbWeightedConstraints, rbFixWeight};
    // The same pairing of index and button holds here: 0 inner, 1 fixed, 2 weighted, 3 fixed and
    // weighted.
    if (props_.AdjustmentStiffMode <= 3) stiff[props_.AdjustmentStiffMode]->setChecked(true);
    if (props_.TransformationType == 0)
        rbNone->setChecked(true);
    else if (props_.TransformationType == 1)
        rbTopocentric->setChecked(true);
    edLoopHE->setValue(props_.LoopHE);
    edLoopHA->setValue(props_.LoopHA);
    edLoopVE->setValue(props_.LoopVE);
    edLoopVA->setValue(props_.LoopVA);
    // Setting a control to the state it already has emits no toggled signal, so the rules are
    // applied once explicitly after loading.
    ApplyRules();
}

// Copies the controls into the settings object in memory. A radio group writes only through its
// checked button, so a group without one keeps the stored value.
void TQVX_AdjustPropsForm::SaveToProject() {
    const std::pair<QRadioButton*, int> modes[] = {{rbAutoRejection, 0}, {rbAutoDownweighting, 1}, {rbInteractive, 2}};
    for (auto [b, v] : modes)
        if (b->isChecked()) props_.AdjustmentMode = static_cast<uint8_t>(v);
    const std::pair<QRadioButton*, int> stiff[] = {
        {rbInnerConstraint, 0}, {rbStiff, 1}, {rbWeightedConstraints, 2}, {rbFixWeight, 3}};
    for (auto [b, v] : stiff)
        if (b->isChecked()) props_.AdjustmentStiffMode = static_cast<uint8_t>(v);
    const std::pair<QRadioButton*, int> alpha[] = {{rbVPV68, 68}, {rbVPV95, 95}, {rbVPV99, 99}};
    for (auto [b, v] : alpha)
        if (b->isChecked()) props_.Alpha = v;
    const std::pair<QRadioButton*, int> tau[] = {{rbBlunder68, 68}, {rbBlunder95, 95}, {rbBlunder99, 99}};
    // Whether the level buttons are enabled is not asked, so the chosen level is stored even while
    // the tau test is off.
    for (auto [b, v] : tau)
        if (b->isChecked()) props_.AlphaTau = v;
    if (rbNone->isChecked()) props_.TransformationType = 0;
    if (rbTopocentric->isChecked()) props_.TransformationType = 1;
    props_.TauTest = cbTauTest->isChecked();
    props_.BlundersInXYZ = rbXYZ->isChecked();
    // This too is stored when XYZ has greyed the choice out, so 2D is remembered for a later
    // return to NEU.
    props_.Mode2D = rb2D->isChecked();
    props_.LoopHE = edLoopHE->value();
    props_.LoopHA = edLoopHA->value();
    props_.LoopVE = edLoopVE->value();
    props_.LoopVA = edLoopVA->value();
}

// Changes the controls only; the project sees the defaults when OK is pressed. Checking one button
// clears the rest of its group. The 2D or 3D choice is left as the user has it.
void TQVX_AdjustPropsForm::SetDefaults() {
    // North, east, up by default: a blunder mostly shows in one local component,
    // where earth-centred axes share it out between all three.
    for (QRadioButton* b : {rbNEU, rbAutoRejection, rbVPV95, rbBlunder95, rbNone, rbInnerConstraint}) b->setChecked(true);
    cbTauTest->setChecked(true);
    // The loop tolerances of the project template: 0.2 m per sqrt(edges) + 2 ppm
    // of the loop's length across, 0.1 m + 1 ppm in height. A new project's
    // settings object holds zeros, which would judge no loop at all.
    edLoopHE->setValue(0.2);
    // In ppm, so 2 means 2 mm per kilometre, or 2 cm over 10 km.
    edLoopHA->setValue(2);
    edLoopVE->setValue(0.1);
    edLoopVA->setValue(1);
    ApplyRules();
}

// The new values stay in the settings object; unlike the kinematic form, this one does not call
// SaveProject.
void TQVX_AdjustPropsForm::OKBtnClick() { SaveToProject(); }

// The controls are filled right here from the kinematic parameters. No rules link them, so a
// distance can be edited whether or not its check box is set.
TQVX_AdjustKinematicPropsForm::TQVX_AdjustKinematicPropsForm(TQVX_ProjectProperties& props, QWidget* parent)
    : TQVX_MLang_Form(parent, false), props_(props) {
    setObjectName("QVX_AdjustKinematicPropsForm");
    setWindowTitle("Kinematic adjustment properties");
    setMinimumWidth(380);
    auto* main = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    main->addLayout(grid);
    // Distances are whole kilometres from 0 to 100000. A stored value outside that range is
    // clamped on loading, and OK then writes the clamped one: 150000 would become 100000.
    auto edit = [this](const char* name) {
        auto* e = new QSpinBox(this);
        e->setObjectName(name);
        e->setRange(0, 100000);
        return e;
    };
    auto check = [this](const char* name, const char* caption) {
        auto* c = new QCheckBox(caption, this);
        c->setObjectName(name);
        return c;
    };
    edDistance = edit("edDistance");
    edFixedDist = edit("edFixedDist");
    edFloatDist = edit("edFloatDist");
    cbDistance = check("cbDistance", "Use weight by distance to base");
    cbFixedPriority = check("cbFixedPriority", "Fixed priority");
    cbUseFixed = check("cbUseFixed", "Use fixed");
    cbUseFloat = check("cbUseFloat", "Use float");
    cbUseGeoid = check("cbUseGeoid", "Use geoid");
    grid->addWidget(new QLabel("Range", this), 0, 0);
    grid->addWidget(edDistance, 0, 1);
    grid->addWidget(new QLabel("km", this), 0, 2);
    grid->addWidget(cbDistance, 1, 0, 1, 3);
    grid->addWidget(cbFixedPriority, 2, 0, 1, 3);
    grid->addWidget(cbUseFixed, 3, 0);
    grid->addWidget(new QLabel("Max distance", this), 3, 1);
    grid->addWidget(edFixedDist, 3, 2);
    grid->addWidget(new QLabel("km", this), 3, 3);
    grid->addWidget(cbUseFloat, 4, 0);
    grid->addWidget(new QLabel("Max distance", this), 4, 1);
    grid->addWidget(edFloatDist, 4, 2);
    grid->addWidget(new QLabel("km", this), 4, 3);
    grid->addWidget(cbUseGeoid, 5, 0, 1, 3);
    const TQVX_AdjustKinematicParams& k = props_.KinematicParams;
    edDistance->setValue(k.MaxDist);
    edFixedDist->setValue(k.MaxFixedDist);
    edFloatDist->setValue(k.MaxFloatDist);
    cbDistance->setChecked(k.UseWeightByDistance);
    cbFixedPriority->setChecked(k.FixedPriority);
    // This option lives in the process parameters, not in the project's kinematic parameters like
    // its neighbours. When there are no process parameters the box starts checked.
    cbUseFixed->setChecked(ProcessParams() ? ProcessParams()->AdjustKinematicUseFixed : true);
    cbUseFloat->setChecked(k.UseFloat);
    main->addWidget(ButtonPanel(this, [this] { OKBtnClick(); }));
    FormCreated();
}

// Runs from the OK button before the dialog is accepted. The reference makes the assignments go
// straight into the project's settings, with no copy to write back.
void TQVX_AdjustKinematicPropsForm::OKBtnClick() {
    TQVX_AdjustKinematicParams& k = props_.KinematicParams;
    k.MaxDist = edDistance->value();
    k.MaxFixedDist = edFixedDist->value();
    k.MaxFloatDist = edFloatDist->value();
    k.UseWeightByDistance = cbDistance->isChecked();
    k.FixedPriority = cbFixedPriority->isChecked();
    k.UseFloat = cbUseFloat->isChecked();
    // Without process parameters there is nowhere to keep this choice, and it is dropped.
    if (ProcessParams()) ProcessParams()->AdjustKinematicUseFixed = cbUseFixed->isChecked();
    // Saving comes last because it has to see the values assigned above.
    props_.SaveProject(0);
}

}  // namespace qvx
