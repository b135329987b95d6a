// "Set map position / size": the map centre typed in any coordinate
// system and the ground width of the window, or the scale as the ground
// length of one screen centimetre; both in the user's length unit.
#pragma once

#include "MLangForm.h"

#include <QLineEdit>

#include <memory>

namespace qvx {

class TQVX_YQVCoordinatesForm;
class TQVX_YQVCoordSys;

class TQVX_SetMapPosForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    // scale: metres of ground a screen centimetre; zoom: the window's ground width in metres.
    TQVX_SetMapPosForm(double scale, double zoom, double latitude, double longitude, QWidget* owner = nullptr);
    ~TQVX_SetMapPosForm() override;

    // WGS 84 degrees and metres of the frame's point; false when it is unknown.
    bool GetCentre(double& latitude, double& longitude, double& height) const;
    // The width in metres; NaN when the text is no number.
    double GetZoom() const;

    TQVX_YQVCoordinatesForm* Frame;
    QLineEdit *edZoom, *edScale;

private:
    void ZoomEdited();
    void ScaleEdited();
    std::unique_ptr<TQVX_YQVCoordSys> system_;
    double ratio_ = 1;
    int unit_;
};

}  // namespace qvx
