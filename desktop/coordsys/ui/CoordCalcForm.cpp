#include "CoordCalcForm.h"

#include "LegacyFormSupport.h"
#include "SatsForm.h"

#include "coordsys/AngleInput.h"
#include "project/ObservationRecordset.h"

#include "core/GeoRoutines.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qvx {

using namespace legacyforms;

namespace {

constexpr int kGps = 1, kGlonass = 2, kBeiDou = 8;  // satellite-system indexes

// Code values of the buttons Auto, CA, P1, P2, C2, C5.
constexpr uint8_t kCodes[6] = {0, 1, 4, 10, 7, 13};

double Value(const QLineEdit* e, double fallback) {
    double v = 0;
    return TryStrToFloatAnySep(S(e->text().trimmed()), v) ? v : fallback;
}

}  // namespace

const char* const TQVX_CoordCalcForm::IonoNames[5] = {"ZERO", "FREE", "FRES", "MODL", "MOD1"};
const char* const TQVX_CoordCalcForm::TropoNames[10] = {"Morvex",         "Zero", "Simple",       "GCAT",  "MOPS",
                                                        "GoadandGoodman", "NB",   "Saastamoinen", "Niell", "Bernese"};

PositionSettings& TQVX_CoordCalcForm::LastSettings() {
    static PositionSettings settings;
    return settings;
}

TQVX_CoordCalcForm::TQVX_CoordCalcForm(TQVX_Recordset* source, QWidget* parent)
    : TQVX_MLang_Form(parent, false), source_(source) {
    setObjectName("QVX_CoordCalcForm");
    setWindowTitle("Calculate coordinates");
    auto* outer = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    LeftPanel = Named(new QFrame, "LeftPanel");
    auto* left = new QVBoxLayout(LeftPanel);
    left->setContentsMargins(8, 0, 0, 0);
    SatsFrame = new TQVX_SatsForm(this);
    // All satellites of every system need more room than the dialog has.
    auto* scroll = new QScrollArea;
    scroll->setWidget(SatsFrame);
    scroll->setWidgetResizable(true);
    scroll->setMinimumSize(SatsFrame->minimumSizeHint().width() + 24, 215);
    left->addWidget(scroll);
    body->addWidget(LeftPanel);

    RightPanel = Named(new QFrame, "RightPanel");
    auto* right = new QVBoxLayout(RightPanel);
    TopPanel = Named(new QFrame, "TopPanel");
    auto* top = new QGridLayout(TopPanel);
    top->addWidget(Named(new QLabel("Orbits"), "stOrbits"), 0, 0);
    top->addWidget(rbBroadcast = Named(new QRadioButton("Broadcast"), "rbBroadcast"), 1, 0);
    top->addWidget(rbPrecise = Named(new QRadioButton("Precise"), "rbPrecise"), 2, 0);
    top->addWidget(Named(new QLabel("Use satellite types"), "stSatelliteTypes"), 0, 1);
    top->addWidget(chGPS = Named(new QCheckBox("GPS"), "chGPS"), 1, 1);
    top->addWidget(chGLONASS = Named(new QCheckBox("GLONASS"), "chGLONASS"), 2, 1);
    top->addWidget(chBDS = Named(new QCheckBox("BEIDOU"), "chBDS"), 3, 1);
    right->addWidget(TopPanel);
    CodePanel = Named(new QFrame, "CodePanel");
    auto* code = new QGridLayout(CodePanel);
    code->addWidget(Named(new QLabel("Use code"), "stUseCode"), 0, 0, 1, 3);
    auto* codes = new QButtonGroup(this);
    int i = 0;
    for (auto [button, text, name] :
         {std::tuple{&rbAuto, "Auto", "rbAuto"}, std::tuple{&rbCA, "CA", "rbCA"}, std::tuple{&rbP1, "P1", "rbP1"},
          std::tuple{&rbP2, "P2", "rbP2"}, std::tuple{&rbC2, "C2", "rbC2"}, std::tuple{&rbC5, "C5", "rbC5"}}) {
        *button = Named(new QRadioButton(text), name);
        codes->addButton(*button);
        code->addWidget(*button, 1 + i / 3, i % 3);
        ++i;
    }
    right->addWidget(CodePanel);
    BottomPanel = Named(new QFrame, "BottomPanel");
    auto* bottom = new QGridLayout(BottomPanel);
    int row = 0;
    const auto edit = [&](const char* label, QLineEdit*& e, const char* name) {
        bottom->addWidget(new QLabel(label), row, 0);
        bottom->addWidget(e = Named(new QLineEdit, name), row, 1);
        ++row;
    };
    edit("GLONASS weight", edGLOWeight, "edGLOWeight");
    edit("Cut off angle", edElevation, "edElevation");
    bottom->addWidget(chSmoothed = Named(new QCheckBox("Smoothed"), "chSmoothed"), row++, 0, 1, 2);
    bottom->addWidget(new QLabel("Iono"), row, 0);
    bottom->addWidget(cbIonoType = Named(new QComboBox, "cbIonoType"), row++, 1);
    bottom->addWidget(new QLabel("Tropo"), row, 0);
    bottom->addWidget(cbTropoType = Named(new QComboBox, "cbTropoType"), row++, 1);
    edit("OMS", edOMS, "edOMS");
    bottom->addWidget(chReplaceCurrent = Named(new QCheckBox("Replace current"), "chReplaceCurrent"), row++, 0, 1, 2);
    bottom->addWidget(cbGetFromReceiver = Named(new QCheckBox("Get from receiver"), "cbGetFromReceiver"), row++, 0, 1, 2);
    bottom->addWidget(cbTimeOnly = Named(new QCheckBox("Calculate time only"), "cbTimeOnly"), row++, 0, 1, 2);
    edit("Position weight", edPositionWeight, "edPositionWeight");
    edit("Memory factor", edMemoryFactor, "edMemoryFactor");
    right->addWidget(BottomPanel);
    body->addWidget(RightPanel);
    outer->addLayout(body);

    ButtonPanel = Named(new QFrame, "ButtonPanel");
    auto* buttons = new QHBoxLayout(ButtonPanel);
    buttons->addStretch();
    buttons->addWidget(OKBtn = Named(new QPushButton("OK"), "OKBtn"));
    buttons->addSpacing(8);
    buttons->addWidget(CancelBtn = Named(new QPushButton("Cancel"), "CancelBtn"));
    buttons->addStretch();
    outer->addWidget(ButtonPanel);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        OKBtnClick();
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });

    for (const char* n : IonoNames) cbIonoType->addItem(n);
    for (const char* n : TropoNames) cbTropoType->addItem(n);

    if (source_) {
        const auto inView = source_->LoadSatellitesInView();
        SatsFrame->LoadObserved(inView.Systems, inView.Numbers);
    } else {
        SatsFrame->LoadDefaults();
    }
    FormCreated();
    record_ = LastSettings();
    ShowSettings(record_);
}

TQVX_CoordCalcForm::~TQVX_CoordCalcForm() = default;

void TQVX_CoordCalcForm::ShowSettings(const PositionSettings& s) {
    chGPS->setChecked(s.Systems & (1u << kGps));
    chGLONASS->setChecked(s.Systems & (1u << kGlonass));
    chBDS->setChecked(s.Systems & (1u << kBeiDou));
    (s.UsePreciseOrbits ? rbPrecise : rbBroadcast)->setChecked(true);
    edGLOWeight->setText(Q(FormatFloatPattern("0.00", s.NonGpsWeight)));
    edElevation->setText(Q(FormatFloatPattern("0.##", s.ElevationMask)));
    chReplaceCurrent->setChecked(s.StoreInEpochs);
    cbIonoType->setCurrentIndex(s.IonoMode < 5 ? s.IonoMode : -1);
    cbTropoType->setCurrentIndex(s.TropoModel < 10 ? s.TropoModel : -1);
    chSmoothed->setChecked(s.Smoothing);
    edOMS->setText(Q(FormatFloatPattern("0.00", s.RmsThreshold)));
    cbTimeOnly->setChecked(s.FixedSite);
    cbGetFromReceiver->setChecked(s.UseStoredCoordinates);
    QRadioButton* const buttons[6] = {rbAuto, rbCA, rbP1, rbP2, rbC2, rbC5};
    // A stored code without a button leaves them all unchecked.
    for (QRadioButton* b : buttons) {
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(true);
    }
    for (int i = 0; i < 6; ++i)
        if (kCodes[i] == s.CodeItem) buttons[i]->setChecked(true);
    edPositionWeight->setText(Q(FormatFloatPattern("0.00", s.AprioriWeight)));
    edMemoryFactor->setText(Q(FormatFloatPattern("0.0000", s.AprioriFactor)));
}

void TQVX_CoordCalcForm::OKBtnClick() {
    PositionSettings s = record_;
    s.Systems = static_cast<uint16_t>((chGPS->isChecked() ? 1u << kGps : 0) | (chGLONASS->isChecked() ? 1u << kGlonass : 0) |
                                      (chBDS->isChecked() ? 1u << kBeiDou : 0));
    s.UsePreciseOrbits = rbPrecise->isChecked();
    s.NonGpsWeight = Value(edGLOWeight, s.NonGpsWeight);
    s.ElevationMask = Value(edElevation, s.ElevationMask);
    s.StoreInEpochs = chReplaceCurrent->isChecked();
    if (cbIonoType->currentIndex() >= 0) s.IonoMode = static_cast<uint8_t>(cbIonoType->currentIndex());
    if (cbTropoType->currentIndex() >= 0) s.TropoModel = static_cast<uint8_t>(cbTropoType->currentIndex());
    s.Smoothing = chSmoothed->isChecked();
    s.RmsThreshold = Value(edOMS, s.RmsThreshold);
    s.FixedSite = cbTimeOnly->isChecked();
    s.UseStoredCoordinates = cbGetFromReceiver->isChecked();
    s.CodeItem = 0;
    QRadioButton* const buttons[6] = {rbAuto, rbCA, rbP1, rbP2, rbC2, rbC5};
    for (int i = 0; i < 6; ++i)
        if (buttons[i]->isChecked()) s.CodeItem = kCodes[i];
    s.AprioriWeight = Value(edPositionWeight, s.AprioriWeight);
    s.AprioriFactor = Value(edMemoryFactor, s.AprioriFactor);
    s.ExcludedSats = {};
    record_ = s;
    LastSettings() = s;
}

void TQVX_CoordCalcForm::GetSettings(PositionSettings& out) const {
    out = record_;
    out.ExcludedSats = SatsFrame->GetCheckedSats();
}

}  // namespace qvx
