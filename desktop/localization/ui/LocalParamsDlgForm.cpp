#include "LocalParamsDlgForm.h"

#include "core/MessageDialog.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cstdio>

namespace qvx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

struct FieldRow {
    const char* label;
    const char* labelName;
    const char* editName;
};

// In record order.
constexpr FieldRow kFields[9] = {
    {"Northing offset", "lebNOffset", "ed4NOffset"},
    {"Easting offset", "lebEOffset", "ed4EOffset"},
    {"Rotation angle", "lebRotAngl", "ed4RotAngl"},
    {"Scale", "lebScale", "ed4Scale"},
    {"Vertical offset", "lebOffsetV", "ed3PVOffset"},
    {"Northing inclination", "lebIILat", "ed3PincLat"},
    {"Easting inclination", "lebIILon", "ed3PincLon"},
    {"North origin", "lebNOrig", "edNOrig"},
    {"East origin", "lebEOrig", "edEOrig"},
};

enum class Kind { Length, Angle, Scale };
Kind KindOf(int i) {
    switch (i) {
        case kLocRotation:
        case kLocInclinationN:
        case kLocInclinationE:
            return Kind::Angle;
        case kLocScale:
            return Kind::Scale;
        default:
            return Kind::Length;
    }
}

std::string Fixed(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

}  // namespace

TQVX_LocalParamsDlgForm::TQVX_LocalParamsDlgForm(QWidget* owner) : TQVX_MLang_Form(owner, false) {
    setObjectName("QVX_LocalParamsDlgForm");
    setWindowFlags(Qt::Widget);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    p4Params = new QGroupBox("Plane parameters", this);
    p4Params->setObjectName("p4Params");
    p3Params = new QGroupBox("Vertical parameters", this);
    p3Params->setObjectName("p3Params");
    pNewParams = new QGroupBox("Datum parameters", this);
    pNewParams->setObjectName("pNewParams");
    auto* plane = new QFormLayout(p4Params);
    auto* vertical = new QFormLayout(p3Params);
    auto* datum = new QFormLayout(pNewParams);
    // Plane rows as laid out: offsets, rotation, scale, origin.
    const int planeOrder[6] = {kLocNorthOffset, kLocEastOffset, kLocRotation, kLocScale, kLocNorthOrigin, kLocEastOrigin};
    const int verticalOrder[3] = {kLocInclinationN, kLocInclinationE, kLocVerticalOffset};
    for (int i = 0; i < 9; ++i) {
        Labels[i] = new QLabel(kFields[i].label, this);
        Labels[i]->setObjectName(kFields[i].labelName);
        Edits[i] = new QLineEdit(this);
        Edits[i]->setObjectName(kFields[i].editName);
    }
    for (int i : planeOrder) plane->addRow(Labels[i], Edits[i]);
    for (int i : verticalOrder) vertical->addRow(Labels[i], Edits[i]);
    const char* datumLabels[7] = {"X inclination", "Y inclination", "Z inclination", "X offset", "Y offset", "Z offset", "Scale"};
    const char* datumNames[7] = {"edRotX", "edRotY", "edRotZ", "edXShift", "edYShift", "edZShift", "edScale"};
    for (int i = 0; i < 7; ++i) {
        DatumEdits[i] = new QLineEdit(pNewParams);
        DatumEdits[i]->setObjectName(datumNames[i]);
        DatumEdits[i]->setReadOnly(true);
        datum->addRow(datumLabels[i], DatumEdits[i]);
    }
    lDatumSense = new QLabel(Q(LocalDatumSenseText()), pNewParams);
    lDatumSense->setObjectName("lDatumSense");
    lDatumSense->setWordWrap(true);
    datum->addRow(lDatumSense);
    outer->addWidget(p4Params);
    outer->addWidget(p3Params);
    outer->addWidget(pNewParams);
    outer->addStretch(1);
    pNewParams->hide();
    ShowOriginMode(false);
    FormCreated();
}

void TQVX_LocalParamsDlgForm::ShowOriginMode(bool origin) {
    originMode_ = origin;
    auto* plane = static_cast<QFormLayout*>(p4Params->layout());
    for (int i : {kLocNorthOffset, kLocEastOffset}) plane->setRowVisible(Edits[i], !origin);
    for (int i : {kLocNorthOrigin, kLocEastOrigin}) plane->setRowVisible(Edits[i], origin);
}

void TQVX_LocalParamsDlgForm::ShowParams(const LocalizationRecord& record, bool setHints) {
    ShowOriginMode(OriginMode(record));
    for (int i : {kLocNorthOffset, kLocEastOffset, kLocVerticalOffset, kLocNorthOrigin, kLocEastOrigin})
        Labels[i]->setText(Q(WithLengthUnit(kFields[i].label)));
    Labels[kLocScale]->setText(originMode_ ? "Scale difference, ppm" : "Scale");
    for (int i = 0; i < 9; ++i) {
        std::string text;
        switch (KindOf(i)) {
            case Kind::Length:
                text = LocalLengthText(record[i]);
                break;
            case Kind::Angle:
                text = LocalAngleText(record[i]);
                break;
            case Kind::Scale:
                text = LocalScaleText(record[i], originMode_);
                break;
        }
        Edits[i]->setText(Q(text));
        Edits[i]->setCursorPosition(0);
        if (setHints) Edits[i]->setToolTip(Edits[i]->text());
    }
}

int TQVX_LocalParamsDlgForm::ReadParams(LocalizationRecord& record) {
    LocalizationRecord copy = record;
    // The order the edits are read in.
    const int order[9] = {kLocNorthOffset, kLocEastOffset,   kLocNorthOrigin,  kLocEastOrigin,    kLocRotation,
                          kLocScale,       kLocInclinationN, kLocInclinationE, kLocVerticalOffset};
    for (int i : order) {
        const QString text = Edits[i]->text();
        if (text == Edits[i]->toolTip()) continue;  // unchanged since shown
        const std::string t = text.toStdString();
        bool ok = false;
        switch (KindOf(i)) {
            case Kind::Length:
                ok = ReadLocalLength(t, copy[i]);
                break;
            case Kind::Angle:
                ok = ReadLocalAngle(t, copy[i]);
                break;
            case Kind::Scale:
                ok = ReadLocalScale(t, originMode_, copy[i]);
                break;
        }
        if (!ok) {
            MessageBoxFmt("%s not correct", {Labels[i]->text().toStdString()}, MsgDlgType::Warning, {MsgDlgBtn::OK});
            Edits[i]->setFocus();
            return -1;
        }
    }
    if (copy == record) return 0;
    if (originMode_) OffsetsAboutOrigin(copy);
    record = copy;
    return 1;
}

void TQVX_LocalParamsDlgForm::ShowDatum(const DatumParams& d) {
    pNewParams->show();
    const double rot[3] = {d.RX, d.RY, d.RZ};
    for (int i = 0; i < 3; ++i) DatumEdits[i]->setText(Q(LocalAngleText(rot[i])));
    const double shift[3] = {d.DX, d.DY, d.DZ};
    for (int i = 0; i < 3; ++i) DatumEdits[3 + i]->setText(Q(Fixed("%.4f", shift[i])).trimmed());
    DatumEdits[6]->setText(Q(Fixed("%.9f", d.Scale != 0 ? 1 - 1 / d.Scale : 0)).trimmed());
}

void TQVX_LocalParamsDlgForm::SetVerticalVisible(bool visible) { p3Params->setVisible(visible); }
void TQVX_LocalParamsDlgForm::SetPlaneVisible(bool visible) { p4Params->setVisible(visible); }

void TQVX_LocalParamsDlgForm::SetReadOnly(bool readOnly) {
    for (QLineEdit* e : Edits) e->setReadOnly(readOnly);
    for (QLineEdit* e : DatumEdits) e->setReadOnly(readOnly);
}

}  // namespace qvx
