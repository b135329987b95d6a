// "Layer style": one style edited for a group of objects of mixed kinds
// (points, polylines, polygons and their labels) through the map's style
// pages that fit the kinds present.
#pragma once

#include "MLangForm.h"
#include "maps/DinLayers.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <vector>

class QCheckBox;
class QPushButton;
class QTabWidget;

namespace qvx {

class TQVX_LayerStyleForm;
class TXNV_LayerProps;

class TQVX_YQVStyleDlgForm : public QDialog {
    Q_OBJECT
public:
    // Mode 0 field objects, 1 dynamic layers ("Use Layer Style" shown),
    // 2 shapefile or LandXML layers (no label pages). Kinds: 0 point,
    // 1 polyline, 2 polygon; other values are ignored.
    TQVX_YQVStyleDlgForm(TXNV_LayerProps& style, int mode, const std::vector<uint8_t>& kinds, QWidget* parent = nullptr);
    ~TQVX_YQVStyleDlgForm() override;
    // Every page present writes its values into the style.
    void OKBtnClick();
    // The shown tab captions of a page control.
    static std::vector<std::string> ShownTabs(QTabWidget* tabs);

    QTabWidget *pcLayer, *pcStyle, *pcLabels;
    QCheckBox* cbUseLayersStyle;
    QPushButton *OKBtn, *CancelBtn;
    // Point, polyline, polygon, label style, label values of points, of polylines, of polygons.
    std::array<TQVX_LayerStyleForm*, 7> Pages{};

private:
    TXNV_LayerProps& style_;
};

// The dialog as the style dialog of the field objects and dynamic layers
// (installed by the main window through SetLayerStyleDialog).
class TYQVLayerStyleDialog : public TLayerStyleDialog {
public:
    bool Execute(const std::string& caption, int mode, TXNV_LayerProps& working, const AEEqualType& parts,
                 bool& useLayerStyle) override;
};

}  // namespace qvx
