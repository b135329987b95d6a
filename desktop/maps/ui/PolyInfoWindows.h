// The windows of the polygon reference library: the borderless information
// window of an Alt-click (one group box an object under the point, with its
// info fields) and the search dialog of a boundary layer.
#pragma once

#include "maps/PolyLayers.h"

#include <QComboBox>
#include <QDialog>
#include <QWidget>

#include <memory>

namespace qvx {

// The window for the point, placed at the cursor within its screen; null
// when no object holds the point. The caller owns it.
std::unique_ptr<QWidget> ShowInfoPopup(TXNV_Database& param, double lon, double lat, const QPoint& cursor);
// The same, built but not shown or placed.
std::unique_ptr<QWidget> BuildInfoPopup(TXNV_Database& param, double lon, double lat);

class TQVX_PolyFindDlg : public QDialog {
    Q_OBJECT
public:
    explicit TQVX_PolyFindDlg(TQVX_PolyLayers& layer, QWidget* parent = nullptr);
    // Refills the values of the chosen field.
    void FillValues();
    QComboBox *cbFindWhere, *cbFindWhat;

private:
    TQVX_PolyLayers& layer_;
};

class TQVX_AdvancedMapForm;

// The map's boundary layer of the type, added (visible) when it has none.
TQVX_PolyLayers* ShowBoundaryLayer(TQVX_AdvancedMapForm& map, TXNV_Database& param, int type);
// The layer's Find...: the search dialog, then the map zoomed to what was
// found (the drawing plane's origin moves there) and redrawn.
void FindInBoundaryLayer(TQVX_AdvancedMapForm& map, TQVX_PolyLayers& layer, TQVX_MapCoordSys& plane, QWidget* parent);

// Runs the search of the layer: Cancel empties the found objects; OK finds
// them and gives the view to zoom to (invalid when none was found, with the
// message "Nothing found" shown).
TMapExtent FindObjects(TQVX_PolyLayers& layer, TQVX_MapCoordSys& plane, QWidget* parent);

}  // namespace qvx
