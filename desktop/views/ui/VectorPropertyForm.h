// The two windows of one vector: the common-satellites chart (how many
// satellites both record sets observed along the vector's span, and how
// many of them above a minimum elevation) and the vector property window
// (ends, times, epoch count and length).
#pragma once

#include "MLangForm.h"
#include "views/CommonSatellites.h"

#include <functional>
#include <vector>

class QCheckBox;
class QChart;
class QChartView;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qvx {

class TQVX_ProcessManager;
class TQVX_Recordset;
class TQVX_Vector;

class TQVX_CommonSatellitesForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TQVX_CommonSatellitesForm(TQVX_ProcessManager& manager, TQVX_Vector& vector, QWidget* parent = nullptr);
    void DrawChart(int minElevation);
    const std::vector<RCommonSatPoint>& Points() const { return points_; }
    double AxisMaximum() const;

    QChartView* ChartView;
    QChart* AChart;
    QCheckBox *cbElevation, *cbCommon;
    QSpinBox* edMinElevation;
    QPushButton *btnRefresh, *btnPrint, *btnSave;
    QGroupBox* gbSystems;
    std::vector<QCheckBox*> SystemBoxes;
    QLabel *lbX, *lbY;

private:
    QString TimeText(int64_t t) const;
    TQVX_ProcessManager& manager_;
    TQVX_Vector& vector_;
    std::vector<RCommonSatPoint> points_;
    int timeMode_ = 0;
};

class TQVX_VectorProperty : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TQVX_VectorProperty(TQVX_ProcessManager& manager, TQVX_Vector& vector, QWidget* parent = nullptr);
    ~TQVX_VectorProperty() override;
    void Fill();

    // "Visible on map" through the vector tree; "View base" and "View rover".
    std::function<void(TQVX_Vector&)> ToggleVisible;
    std::function<void(TQVX_Recordset&)> ViewRecordset;

    QCheckBox* cbVisible;
    QLineEdit *edBase, *edRover, *edBegDate, *edBegTime, *edEndDate, *edEndTime, *edSpan, *edEpoch, *edLength;
    QLabel* lbLengthUnit;
    QPushButton *btnViewBase, *btnViewRover, *btnClose;

protected:
    void showEvent(QShowEvent* e) override;

private:
    TQVX_ProcessManager& manager_;
    TQVX_Vector& vector_;
    bool vectorGone_ = false;
};

}  // namespace qvx
