#include "CoordinatesForm.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

namespace qvx {

namespace {

QDoubleSpinBox* Edit(QWidget* parent, const char* name, double range, int decimals) {
    auto* e = new QDoubleSpinBox(parent);
    e->setObjectName(name);
    e->setRange(-range, range);
    e->setDecimals(decimals);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return e;
}

}  // namespace

TQVX_CoordinatesForm::TQVX_CoordinatesForm(TXNV_Database* database, QWidget* parent)
    : TQVX_MLang_Form(parent, false), Database(database) {
    setWindowFlags(Qt::Widget);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    gbTitle = new QGroupBox(this);
    gbTitle->setObjectName("gbTitle");
    outer->addWidget(gbTitle);
    auto* form = new QFormLayout(gbTitle);
    edLatitude = Edit(gbTitle, "edLatitude", 90, 9);
    edLongitude = Edit(gbTitle, "edLongitude", 360, 9);
    edHeight = Edit(gbTitle, "edHeight", 1e7, 4);
    form->addRow("Latitude", edLatitude);
    form->addRow("Longitude", edLongitude);
    form->addRow("Height", edHeight);
    for (auto* e : {edLatitude, edLongitude, edHeight})
        connect(e, &QDoubleSpinBox::valueChanged, this, [this] { emit Changed(); });
    FormCreated();
}

void TQVX_CoordinatesForm::SetTitle(const QString& text) { gbTitle->setTitle(text); }
void TQVX_CoordinatesForm::SetLatitude(double v) { edLatitude->setValue(v); }
void TQVX_CoordinatesForm::SetLongitude(double v) { edLongitude->setValue(v); }
void TQVX_CoordinatesForm::SetHeight(double v) { edHeight->setValue(v); }
double TQVX_CoordinatesForm::Latitude() const { return edLatitude->value(); }
double TQVX_CoordinatesForm::Longitude() const { return edLongitude->value(); }
double TQVX_CoordinatesForm::Height() const { return edHeight->value(); }

void TQVX_CoordinatesForm::SetControlsEnabled(bool enabled, const QColor& editColor) {
    for (auto* e : {edLatitude, edLongitude, edHeight}) {
        e->setEnabled(enabled);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, editColor);
        e->setPalette(p);
    }
}

}  // namespace qvx
