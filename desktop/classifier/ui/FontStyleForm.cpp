/*
 * Lets the user edit a font symbol and shows the result as it changes. The constructor fills the
 * widgets from the given style and then connects them to UpdateSample, which renders whatever
 * Style() returns. Style() lays the widget values over base_, the copy taken at construction, so
 * fields without a widget pass through unchanged.
 */
#include "FontStyleForm.h"

#include "ColorBox.h"
#include "FormHelpers.h"

#include "maps/Styles.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPixmap>
#include <QVBoxLayout>

namespace qvx {

using formhelpers::Named;

TQVX_FontStyleForm::TQVX_FontStyleForm(const TXNV_LayerProps& style, QWidget* parent)
    : TQVX_MLang_Form(parent, false), base_(style) {
    setObjectName("TQVX_FontStyleForm");
    setWindowTitle("Font properties");
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    outer->addLayout(form);
    cbFont = Named(new QFontComboBox(this), "cbFont");
    cbFont->setCurrentFont(QFont(QString::fromStdString(style.SymbolFontName)));
    form->addRow("Font", cbFont);
    edSize = Named(new QDoubleSpinBox(this), "edSize");
    // The range is set before the value because a spin box clamps what it is given: with Qt's
    // default maximum of 99.99 a size of 150 would be lost. One decimal is kept, so 12.34 comes
    // back as 12.3.
    edSize->setRange(1, 200);
    edSize->setDecimals(1);
    edSize->setValue(style.SymbolFontSize);
    form->addRow("Size", edSize);
    edChar = Named(new QSpinBox(this), "edChar");
    // As above, Qt's default maximum of 99 would cut character 233 to 99. A style whose SymbolChar
    // is 0 comes back from the dialog as 1.
    edChar->setRange(1, 0xFFFF);
    edChar->setValue(style.SymbolChar);
    form->addRow("Character", edChar);
    cbColor = Named(new TXNV_ColorBox(this), "cbColor");
    cbColor->SetColor(style.SymbolColor);
    form->addRow("Colour", cbColor);
    auto* flags = new QHBoxLayout;
    cbBold = Named(new QCheckBox("Bold", this), "cbBold");
    cbItalic = Named(new QCheckBox("Italic", this), "cbItalic");
    cbUnderline = Named(new QCheckBox("Underline", this), "cbUnderline");
    cbBold->setChecked(style.FontBold);
    cbItalic->setChecked(style.FontItalic);
    cbUnderline->setChecked(style.FontUnderline);
    for (QCheckBox* b : {cbBold, cbItalic, cbUnderline}) flags->addWidget(b);
    form->addRow("", flags);
    cbBackColor = Named(new TXNV_ColorBox(this), "cbBackColor");
    cbBackColor->SetColor(style.FloatColor);
    form->addRow("Background", cbBackColor);
    auto* back = new QHBoxLayout;
    cbHalo = Named(new QCheckBox("Halo", this), "cbHalo");
    cbShadow = Named(new QCheckBox("Shadow", this), "cbShadow");
    cbHalo->setChecked(style.Halo);
    cbShadow->setChecked(style.FontShadow);
    back->addWidget(cbHalo);
    back->addWidget(cbShadow);
    form->addRow("", back);
    SampleImage = Named(new QLabel(this), "SampleImage");
    SampleImage->setMinimumSize(60, 60);
    SampleImage->setAlignment(Qt::AlignCenter);
    outer->addWidget(SampleImage);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    outer->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Connected after the widgets exist and hold their values: UpdateSample reads every one of
    // them through Style(), so an earlier signal would reach pointers not yet set.
    auto update = [this] { UpdateSample(); };
    connect(cbFont, &QFontComboBox::currentFontChanged, this, update);
    connect(edSize, &QDoubleSpinBox::valueChanged, this, update);
    connect(edChar, &QSpinBox::valueChanged, this, update);
    for (QCheckBox* b : {cbBold, cbItalic, cbUnderline, cbHalo, cbShadow}) connect(b, &QCheckBox::toggled, this, update);
    cbColor->OnColorChanged = [this](TXNV_ColorBox*, uint32_t) { UpdateSample(); };
    cbBackColor->OnColorChanged = [this](TXNV_ColorBox*, uint32_t) { UpdateSample(); };
    UpdateSample();
    FormCreated();
}

TXNV_LayerProps TQVX_FontStyleForm::Style() const {
    TXNV_LayerProps s = base_;
    s.SymbolFontName = cbFont->currentFont().family().toStdString();
    s.SymbolFontSize = edSize->value();
    s.SymbolChar = edChar->value();
    s.SymbolColor = cbColor->Color();
    s.FontBold = cbBold->isChecked();
    s.FontItalic = cbItalic->isChecked();
    s.FontUnderline = cbUnderline->isChecked();
    s.FloatColor = cbBackColor->Color();
    s.Halo = cbHalo->isChecked();
    s.FontShadow = cbShadow->isChecked();
    // Set even if base_ had it false: a style taken from this dialog is a character symbol.
    s.CharSymbol = true;
    return s;
}

void TQVX_FontStyleForm::UpdateSample() {
    // Rendering from Style() rather than from the widgets keeps the sample equal to what the
    // caller gets.
    const QImage img = SymbolToPng(Style());
    SampleImage->setPixmap(QPixmap::fromImage(img));
}

}  // namespace qvx
