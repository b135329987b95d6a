// The frame that shows the header of one geoid grid file: its west, east,
// north and south limits (in the settings' longitude range and angle
// notation), its signature, grid type and region texts.
#pragma once

#include "MLangForm.h"

#include <memory>

class QLabel;

namespace qvx {

class TQVX_FlatGrid;

class TQVX_GeoidPropsForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_GeoidPropsForm(QWidget* parent = nullptr);
    ~TQVX_GeoidPropsForm() override;

    // The grid whose header has been read; the frame owns it (null: none).
    void SetGrid(std::unique_ptr<TQVX_FlatGrid> grid);
    TQVX_FlatGrid* Grid() const { return grid_.get(); }
    void ShowExtent();

    QLabel* lbLongitude;
    QLabel* lbLatitude;
    QLabel* stLeft;
    QLabel* stRight;
    QLabel* stTop;
    QLabel* stBottom;
    QLabel* stSignature;
    QLabel* stGridType;
    QLabel* stGridRegion;

private:
    std::unique_ptr<TQVX_FlatGrid> grid_;
};

}  // namespace qvx
