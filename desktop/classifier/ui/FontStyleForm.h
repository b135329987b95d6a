// "Font properties": the symbol of a code as a character of a font (font,
// size, colour, character, bold, italic, underline) with its background
// (colour, halo, shadow) and a sample of the result. OK copies the
// settings into the caller's style; Cancel leaves it.
#pragma once

#include "MLangForm.h"

#include "project/MapServices.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QLabel>
#include <QSpinBox>

namespace qvx {

class TXNV_ColorBox;

class TQVX_FontStyleForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TQVX_FontStyleForm(const TXNV_LayerProps& style, QWidget* parent = nullptr);
    // The dialog's settings over a copy of the given style.
    TXNV_LayerProps Style() const;
    void UpdateSample();

    QFontComboBox* cbFont;
    QDoubleSpinBox* edSize;
    QSpinBox* edChar;
    TXNV_ColorBox *cbColor, *cbBackColor;
    QCheckBox *cbBold, *cbItalic, *cbUnderline, *cbHalo, *cbShadow;
    QLabel* SampleImage;

private:
    TXNV_LayerProps base_;
};

}  // namespace qvx
