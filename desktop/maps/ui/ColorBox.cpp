/*
 * Paints a colour swatch in a combo box and lets the user change it from a palette window or the
 * standard dialog. Both routes end in ColorChosen, which stores the colour and calls
 * OnColorChanged. The box and its palette window point at each other, so whichever goes first has
 * to clear the other's pointer.
 */
#include "ColorBox.h"

#include "maps/ColorPalette.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QStylePainter>

namespace qvx {

namespace {
// The lowest byte is red: 0x0000FF becomes QColor(255, 0, 0), and Win turns it back into 0x0000FF.
QColor Qc(uint32_t win) { return QColor(win & 0xFF, (win >> 8) & 0xFF, (win >> 16) & 0xFF); }
uint32_t Win(const QColor& c) {
    return static_cast<uint32_t>(c.blue()) << 16 | static_cast<uint32_t>(c.green()) << 8 | static_cast<uint32_t>(c.red());
}
}  // namespace

TXNV_ColorForm::TXNV_ColorForm(TXNV_ColorBox* box, uint32_t color)
    : QWidget(nullptr, Qt::Popup), box_(box), color_(color & 0xFFFFFF) {
    setObjectName("TXNV_ColorForm");
    setAttribute(Qt::WA_DeleteOnClose);
    image_ = QImage(16 * kPaletteCell + 2, 16 * kPaletteCell + 2, QImage::Format_ARGB32);
    setFixedSize(image_.size());
    DrawPalette();
}

TXNV_ColorForm::~TXNV_ColorForm() {
    if (box_) box_->FormClosed();
}

void TXNV_ColorForm::DrawPalette() {
    const QColor face = palette().color(QPalette::Button);
    image_.fill(face);
    QPainter p(&image_);
    const auto& colors = PaletteColors();
    // Cells are numbered row by row, 16 to a row, at a 14-pixel pitch: i = 17 gives c = 1, r = 1
    // and a square from (15, 15) to (27, 27).
    for (int i = 0; i < 256; ++i) {
        const int c = i % 16, r = i / 16;
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qc(colors[static_cast<size_t>(i)]));
        p.drawRect(QRect(QPoint(14 * c + 1, 14 * r + 1), QPoint(14 * c + 13, 14 * r + 13)));
    }
    const int mark = PaletteIndexOf(color_);
    if (mark >= 0) {
        const int c = mark % 16, r = mark / 16;
        // Subtracting from white inverts each channel: a red 0x0000FF cell gets a 0xFFFF00 frame.
        p.setPen(QPen(Qc(0xFFFFFF - color_), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(QPoint(14 * c + 1, 14 * r + 1), QPoint(14 * c + 14, 14 * r + 14)));
    }
}

void TXNV_ColorForm::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, image_);
}

void TXNV_ColorForm::PickAt(int x, int y) {
    const int cell = PaletteCellAt(x, y);
    if (cell < 0) return;  // off the grid: the window stays open
    color_ = PaletteColors()[static_cast<size_t>(cell)];
    DrawPalette();
    if (box_) box_->ColorChosen(color_);
    close();
}

void TXNV_ColorForm::mouseReleaseEvent(QMouseEvent* e) { PickAt(e->position().toPoint().x(), e->position().toPoint().y()); }

TXNV_ColorBox::TXNV_ColorBox(QWidget* parent) : QComboBox(parent) { addItem(QString()); }

TXNV_ColorBox::~TXNV_ColorBox() {
    if (form_) {
        form_->DetachBox();
        form_->close();
    }
}

void TXNV_ColorBox::SetColor(uint32_t color) {
    color_ = color & 0xFFFFFF;
    update();
}

void TXNV_ColorBox::ColorChosen(uint32_t color) {
    SetColor(color);
    // Only a user's choice reaches the callback; SetColor alone changes the colour silently.
    if (OnColorChanged) OnColorChanged(this, color_);
}

void TXNV_ColorBox::showPopup() {
    if (ColorDialog) {
        const QColor c = QColorDialog::getColor(Qc(color_), this);
        // A cancelled dialog returns an invalid colour, and the old one stays.
        if (c.isValid()) ColorChosen(Win(c));
        return;
    }
    // A second call while the palette is open closes it. close() deletes the window later, so it
    // is detached first; otherwise its destructor could call FormClosed and clear the pointer to a
    // newer window.
    if (form_) {
        form_->DetachBox();
        form_->close();
        form_ = nullptr;
        return;
    }
    form_ = new TXNV_ColorForm(this, color_);
    form_->move(mapToGlobal(QPoint(2, height() + 2)));
    form_->show();
}

void TXNV_ColorBox::paintEvent(QPaintEvent* e) {
    QComboBox::paintEvent(e);
    QPainter p(this);
    // Drawn after the base class so the swatch lies on top, leaving 24 pixels at the right: a 100
    // x 24 box gets a 72 x 16 swatch.
    p.fillRect(rect().adjusted(4, 4, -24, -4), Qc(color_));
}

}  // namespace qvx
