// A combo box that shows one colour and opens the program's 256-colour
// palette (or the standard colour dialog) to change it; the palette window
// closes on a pick or when it loses the focus.
#pragma once

#include <QComboBox>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace qvx {

class TXNV_ColorBox;

class TXNV_ColorForm : public QWidget {
    Q_OBJECT
public:
    TXNV_ColorForm(TXNV_ColorBox* box, uint32_t color);
    ~TXNV_ColorForm() override;
    const QImage& Image() const { return image_; }
    // A mouse release at (x, y) of the picture: picks the cell under it.
    void PickAt(int x, int y);
    // The box goes away before the window: forget it.
    void DetachBox() { box_ = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void focusOutEvent(QFocusEvent*) override { close(); }

private:
    void DrawPalette();
    TXNV_ColorBox* box_;
    uint32_t color_;
    QImage image_;
};

class TXNV_ColorBox : public QComboBox {
    Q_OBJECT
public:
    explicit TXNV_ColorBox(QWidget* parent = nullptr);
    ~TXNV_ColorBox() override;
    uint32_t Color() const { return color_; }  // 0x00BBGGRR
    void SetColor(uint32_t color);
    void ColorChosen(uint32_t color);
    void showPopup() override;
    TXNV_ColorForm* ColorForm() const { return form_; }
    void FormClosed() { form_ = nullptr; }

    std::function<void(TXNV_ColorBox*, uint32_t)> OnColorChanged;
    bool ColorDialog = false;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    uint32_t color_ = 0;
    QPointer<TXNV_ColorForm> form_;
};

}  // namespace qvx
