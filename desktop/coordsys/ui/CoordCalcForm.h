// "Calculate coordinates": the settings of stand-alone positions of
// receiver data (orbits, satellite systems and satellites, weights, cut-off
// angle, atmosphere models, code). The last confirmed settings stay for the
// rest of the program's run; Cancel leaves them as they were.
#pragma once

#include "MLangForm.h"
#include "gnss/Epoch.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qvx {

class TQVX_Recordset;
class TQVX_SatsForm;

class TQVX_CoordCalcForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    // source: the record set whose satellites the frame shows; none shows all.
    explicit TQVX_CoordCalcForm(TQVX_Recordset* source, QWidget* parent = nullptr);
    ~TQVX_CoordCalcForm() override;

    // The dialog's record with the satellites checked in the frame.
    void GetSettings(PositionSettings& out) const;
    // The process's last confirmed settings (main thread only).
    static PositionSettings& LastSettings();
    // Rebuilds the record from the controls and keeps it as the last settings.
    void OKBtnClick();

    // Names of the ionosphere and troposphere models, in index order.
    static const char* const IonoNames[5];
    static const char* const TropoNames[10];

    QFrame *ButtonPanel, *LeftPanel, *RightPanel, *TopPanel, *CodePanel, *BottomPanel;
    QPushButton *OKBtn, *CancelBtn;
    TQVX_SatsForm* SatsFrame;
    QRadioButton *rbBroadcast, *rbPrecise;
    QCheckBox *chGPS, *chGLONASS, *chBDS;
    QRadioButton *rbAuto, *rbCA, *rbP1, *rbP2, *rbC2, *rbC5;
    QLineEdit *edGLOWeight, *edElevation, *edOMS, *edPositionWeight, *edMemoryFactor;
    QCheckBox *chSmoothed, *chReplaceCurrent, *cbGetFromReceiver, *cbTimeOnly;
    QComboBox *cbIonoType, *cbTropoType;

private:
    void ShowSettings(const PositionSettings& s);
    TQVX_Recordset* source_;
    PositionSettings record_;
};

}  // namespace qvx
