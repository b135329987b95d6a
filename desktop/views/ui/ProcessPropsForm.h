// The project's default processing: the static and the kinematic engine
// with their settings, and the switches "Save residuals", "Interpolate
// base" and "Quendal". Works on copies; OK stores them (inside the
// caller's transaction).
#pragma once

#include "MLangForm.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QPushButton;
class QWidget;

namespace qvx {

class TQVX_ProcessSettings;
class TQVX_ProcessSettingsForm;
class TQVX_ProjectProperties;
class TXNV_Database;

class TQVX_ProcessPropsForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TQVX_ProcessPropsForm(TQVX_ProjectProperties& properties, TXNV_Database* project, QWidget* parent = nullptr);
    ~TQVX_ProcessPropsForm() override;

    void OKBtnClick();

    QComboBox* cbStaticEngine = nullptr;
    QComboBox* cbKinematicEngine = nullptr;
    QCheckBox* cbSaveResiduals = nullptr;
    QCheckBox* cbInterpolateBase = nullptr;
    QCheckBox* cbQuendal = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    TQVX_ProcessSettings* StaticSettings() const { return static_.get(); }

private:
    TQVX_ProcessSettingsForm* MakeFrame(TQVX_ProcessSettings* s, QWidget* panel);

    TQVX_ProjectProperties& properties_;
    TXNV_Database* project_;
    std::unique_ptr<TQVX_ProcessSettings> static_, kinematic_;
    TQVX_ProcessSettingsForm* staticFrame_ = nullptr;
    TQVX_ProcessSettingsForm* kinematicFrame_ = nullptr;
};

// The dialog in a transaction of the project database: committed on OK,
// rolled back otherwise (and on an error). True when stored.
bool RunProcessProperties(TQVX_ProjectProperties& properties, TXNV_Database& project, QWidget* parent);

}  // namespace qvx
