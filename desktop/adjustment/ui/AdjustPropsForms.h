// The settings dialogs of the network adjustment ("Adjustment properties")
// and of the kinematic adjustment ("Kinematic adjustment properties").
#pragma once

#include "MLangForm.h"

class QCheckBox;
class QDoubleSpinBox;
class QRadioButton;
class QSpinBox;

namespace qvx {

class TQVX_ProjectProperties;

class TQVX_AdjustPropsForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_AdjustPropsForm(TQVX_ProjectProperties& props, QWidget* parent = nullptr);
    void LoadFromProject();
    // Into the settings object only; the caller writes the Project row.
    void SaveToProject();
    void SetDefaults();
    void OKBtnClick();

    QRadioButton *rbAutoRejection, *rbAutoDownweighting, *rbInteractive;
    QRadioButton *rbInnerConstraint, *rbStiff, *rbWeightedConstraints, *rbFixWeight;
    QRadioButton *rbVPV68, *rbVPV95, *rbVPV99;
    QCheckBox* cbTauTest;
    QRadioButton *rbBlunder68, *rbBlunder95, *rbBlunder99, *rbNEU, *rbXYZ, *rb2D, *rb3D;
    QRadioButton *rbNone, *rbTopocentric;
    QDoubleSpinBox *edLoopHE, *edLoopHA, *edLoopVE, *edLoopVA;

private:
    void ApplyRules();
    TQVX_ProjectProperties& props_;
};

class TQVX_AdjustKinematicPropsForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_AdjustKinematicPropsForm(TQVX_ProjectProperties& props, QWidget* parent = nullptr);
    // Stores the controls and writes the Project row.
    void OKBtnClick();

    QSpinBox *edDistance, *edFixedDist, *edFloatDist;
    QCheckBox *cbDistance, *cbFixedPriority, *cbUseFixed, *cbUseFloat, *cbUseGeoid;

private:
    TQVX_ProjectProperties& props_;
};

}  // namespace qvx
