// The frames that edit the engine parameters inside the processing
// properties and run-time windows: the RTK frame (engine 1) with its
// processing, advanced and base tabs, and the static frame (engine 2). The
// host lets a frame apply its changes when the user confirms and stores the
// settings; a frame writes nothing into the settings unless a control changed.
#pragma once

#include "MLangForm.h"

#include <QColor>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace qvx {

class TXNV_LayerProps;

class TQVX_CoordinatesForm;
class TQVX_ProcessSettings;
class TQVX_StaticSettings;
struct RTKParams;

class TQVX_ProcessSettingsForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TQVX_ProcessSettingsForm(TQVX_ProcessSettings* settings, QWidget* parent = nullptr);

    virtual void SetEditable(bool enabled);
    // Engine frames write their controls first, when changed.
    virtual void ApplyChanges();
    bool Changed() const { return changed_; }

protected:
    // Connected to every control's change signal.
    void MarkChanged() {
        if (!showing_) changed_ = true;
    }
    TQVX_ProcessSettings* settings_;
    bool changed_ = false;
    bool showing_ = false;
};

class TQVX_RTKSettingsForm : public TQVX_ProcessSettingsForm {
    Q_OBJECT
public:
    TQVX_RTKSettingsForm(TQVX_ProcessSettings* settings, TXNV_Database* projectDatabase, int32_t displayCoordSys,
                         QWidget* parent = nullptr);
    ~TQVX_RTKSettingsForm() override;

    void SetEditable(bool enabled) override;
    void ApplyChanges() override;
    void ShowSettings(const RTKParams& p);
    void DefaultClick();

    QTabWidget* pcTabs;
    QRadioButton* rbMode[4];
    QWidget* pnDynamics;
    QRadioButton* rbDynamics[4];
    QCheckBox *cbGPS, *cbGLONASS;
    QDoubleSpinBox* edElevMask;
    QSlider* tbElevMask;
    QDoubleSpinBox* edMemoryFactor;
    QSlider* tbMemoryFactor;
    QDoubleSpinBox *edAzimBegin, *edAzimEnd;
    QCheckBox* cbIono;
    QDoubleSpinBox *edIonoFactor, *edIonoCorr;
    QRadioButton *rbL1, *rbL1L2;
    QDoubleSpinBox* edSNR;
    QSlider* tbSNR;
    QComboBox* cbFixLevel;
    QDoubleSpinBox *edRmsCode, *edRmsPhase;
    QCheckBox *cbReCheck, *cbMismatched, *cbCAOnly;
    QDoubleSpinBox* edMaxLag;
    QPushButton* btnDefault;
    QCheckBox *cbAverageBase, *cbPreciseBase;
    TQVX_CoordinatesForm* Coordinates;

private:
    // The pages in their order, then the edits' and track bars' commands.
    void BuildProcessingPage();
    void BuildAdvancedPage();
    void BuildBasePage(TXNV_Database* projectDatabase);
    void ConnectEdits();
    void BaseChanged(QCheckBox* source);
    void IonoChanged();
    TXNV_Database* project_;
};

class TQVX_StaticSettingsForm : public TQVX_ProcessSettingsForm {
    Q_OBJECT
public:
    TQVX_StaticSettingsForm(TQVX_ProcessSettings* settings, QWidget* parent = nullptr);

    void ApplyChanges() override;
    void ShowSettings(const TQVX_StaticSettings& s);
    void DefaultClick();

    QSpinBox* edCutOff;
    std::vector<QRadioButton*> rbEngineMode;
    QComboBox* cbTropoModel;
    QCheckBox *cbPreciseEphemeris, *cbIonoCorrection;
    QSpinBox *edMaxDist, *edPressure, *edTemperature, *edHumidity;
    QPushButton* btnDefault;

    // "..." beside an engine mode: the project's map style of solutions of
    // that mode in the layer style dialog (a copy of the solution layer's
    // style when the project has none); OK stores it at once.
    void StyleClick(int mode);
    // "Default" on a mode's sample: the built-in style applies again.
    void DropStyle(int mode);
    // The style dialog; true for OK. Tests answer it.
    std::function<bool(TXNV_LayerProps& style, QWidget* parent)> EditStyle;
    // The "..." buttons and the line samples, by engine-mode button.
    std::vector<QPushButton*> StyleButtons;
    std::vector<QLabel*> StyleSamples;

private:
    void RebuildSamples();
};

}  // namespace qvx
