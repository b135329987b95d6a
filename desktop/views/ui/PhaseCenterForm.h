// The phase-centre variations of an antenna type for GPS L1 and L2 (the
// calibration set the program setting chooses), edited in millimetres at
// 19 elevations, and the diagram of the antenna measurement terms.
#pragma once

#include "MLangForm.h"

#include <QWidget>

#include <array>
#include <vector>

class QCheckBox;
class QLineEdit;
class QTabWidget;

namespace qvx {

class TQVX_Antenna;

class TQVX_PhaseCenterForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_PhaseCenterForm(TQVX_Antenna& antenna, QWidget* parent = nullptr);
    // Both tables into the antenna's chosen calibration set (metres).
    void OKBtnClick();

    QTabWidget* PageControl;
    std::array<QCheckBox*, 2> cbAvailable{};
    std::array<std::vector<QLineEdit*>, 2> Edits;

private:
    TQVX_Antenna& antenna_;
};

// The antenna measurement terms drawn: phase centre, antenna radius, ARP,
// measure point, slant and vertical heights, offsets and the survey mark.
class TQVX_AntennaPropsImageForm : public QWidget {
    Q_OBJECT
public:
    explicit TQVX_AntennaPropsImageForm(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
};

// Installs the two into the antenna properties dialog (once, at start-up).
void InstallAntennaWindows();

}  // namespace qvx
