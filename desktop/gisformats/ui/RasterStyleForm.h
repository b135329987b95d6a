// The raster style window: the opacity (shown as transparency), the
// transparent colour (picked on the picture) and the monochrome channel of
// one raster layer, with the layer alone in a map of its own so that every
// change shows at once. Cancel puts the three values back.
#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSpinBox;
class QToolButton;
class QLabel;

namespace qvx {

class TQVX_MapFreeForm;
class TQVX_TabFileManager;

class TQVX_RasterStyleFreeForm : public QDialog {
    Q_OBJECT
public:
    explicit TQVX_RasterStyleFreeForm(TQVX_TabFileManager& layer, QWidget* owner = nullptr);
    ~TQVX_RasterStyleFreeForm() override;

    TQVX_MapFreeForm& Map() const { return *map_; }

    void sbTransparencyChange();
    void edTransPercentChange();
    void rbNoneClick();
    void cbUseTransparentClick();
    void tbEntireMapClick();
    void tbZoomInClick(QToolButton* button);
    void OnPickColor(int x, int y);

    QScrollBar* sbTransparency;
    QSpinBox* edTransPercent;
    QRadioButton *rbNone, *rbRed, *rbGreen, *rbBlue;
    QLabel* stConversion;
    QCheckBox* cbUseTransparent;
    QToolButton *tbEntireMap, *tbZoomIn, *tbZoomOut, *tbMapMove, *tbGetCoord;
    QPushButton *OKBtn, *CancelBtn;

protected:
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

private:
    void Redraw();
    TQVX_TabFileManager& layer_;
    TQVX_MapFreeForm* map_;
    uint8_t savedOpacity_;
    int32_t savedTransparent_;
    uint8_t savedChannel_;
    bool updating_ = false;
};

// Installs the window as the map windows' style dialog of raster layers.
void InstallRasterStyleDialog();

}  // namespace qvx
