/*
 * Edits a map centre together with a view size that can be typed as width or as scale. The
 * constructor converts metres to the user's unit and fixes the ratio of the two sizes; each edit
 * then rewrites the other field through that ratio. The getters read the widgets, not stored
 * numbers, and return metres and WGS 84 degrees.
 */
#include "SetMapPosForm.h"

#include "YQVCoordinatesForm.h"
#include "core/GeoRoutines.h"
#include "core/Params.h"
#include "core/Units.h"
#include "coordsys/YQVCoordSys.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace qvx {

namespace {

bool ReadNumber(const QLineEdit& e, double& v) {
    QString t = e.text().trimmed();
    t.replace(',', '.');
    bool ok = false;
    v = t.toDouble(&ok);
    return ok && std::isfinite(v);
}

QString Show(double v) { return QString::fromStdString(FormatFloatPattern("0.000", v)); }

}  // namespace

TQVX_SetMapPosForm::TQVX_SetMapPosForm(double scale, double zoom, double latitude, double longitude, QWidget* owner)
    : TQVX_MLang_Form(owner, false), unit_(ProcessParams() ? ProcessParams()->UnitLength : ucMeter) {
    setObjectName("QVX_SetMapPosForm");
    setWindowTitle("Set map position / size");
    auto* layout = new QVBoxLayout(this);
    auto* framePanel = new QWidget(this);
    framePanel->setObjectName("pCoordinates");
    layout->addWidget(framePanel);
    Frame = new TQVX_YQVCoordinatesForm(nullptr, framePanel);
    try {
        system_ = std::make_unique<TQVX_YQVCoordSys>();
        Frame->SetCoordSys(system_.get(), false, false);
    } catch (const std::exception&) {
        system_.reset();
    }
    double x, y, z;
    // The frame works on geocentric coordinates, so the centre is converted at height 0.
    BLHToXYZ(latitude, longitude, 0, &kWGS84, x, y, z);
    Frame->EmbedInto(framePanel, x, y, z);
    Frame->SetEditable(true);

    std::string unitName;
    UnitLongName(unit_, unitName);
    auto* form = new QFormLayout;
    auto row = [&](QLineEdit*& edit, const char* name, const char* caption) {
        edit = new QLineEdit(this);
        edit->setObjectName(name);
        auto* line = new QHBoxLayout;
        line->addWidget(edit);
        line->addWidget(new QLabel(QString::fromStdString(unitName), this));
        form->addRow(caption, line);
    };
    row(edZoom, "edZoom", "Width");
    row(edScale, "edScale", "1 cm = ");
    layout->addLayout(form);
    const double z0 = ConvertUnits(ucMeter, unit_, zoom), s0 = ConvertUnits(ucMeter, unit_, scale);
    edZoom->setText(Show(z0));
    edScale->setText(Show(s0));
    // With a width of 2000 and a scale of 100 the ratio is 20, so typing 50 as scale gives a width
    // of 1000. It comes from the unrounded values and does not change later.
    ratio_ = s0 != 0 ? z0 / s0 : 1;
    // textEdited fires for typing but not for setText, so the two fields do not set off each
    // other.
    connect(edZoom, &QLineEdit::textEdited, this, [this] { ZoomEdited(); });
    connect(edScale, &QLineEdit::textEdited, this, [this] { ScaleEdited(); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        double lat, lon, h;
        // OK does nothing until the width is a positive number and the centre is known.
        if (!std::isnan(GetZoom()) && GetZoom() > 0 && GetCentre(lat, lon, h)) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

TQVX_SetMapPosForm::~TQVX_SetMapPosForm() = default;

void TQVX_SetMapPosForm::ZoomEdited() {
    double v;
    // An opening width of 0 makes the ratio 0, which cannot be divided by.
    if (!ReadNumber(*edZoom, v) || ratio_ == 0) return;
    const QSignalBlocker block(edScale);
    edScale->setText(Show(v / ratio_));
}

void TQVX_SetMapPosForm::ScaleEdited() {
    double v;
    if (!ReadNumber(*edScale, v)) return;
    const QSignalBlocker block(edZoom);
    edZoom->setText(Show(v * ratio_));
}

bool TQVX_SetMapPosForm::GetCentre(double& latitude, double& longitude, double& height) const {
    double x, y, z;
    Frame->GetXYZ(x, y, z);
    if (std::isnan(x) || std::isnan(y) || std::isnan(z)) return false;
    XYZToBLH(x, y, z, &kWGS84, latitude, longitude, height);
    return true;
}

double TQVX_SetMapPosForm::GetZoom() const {
    double v;
    return ReadNumber(*edZoom, v) ? ConvertUnits(unit_, ucMeter, v) : std::nan("");
}

}  // namespace qvx
