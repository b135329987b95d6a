// The vertical profile of a road alignment: its vertices (station,
// elevation) joined by tangents and parabolic vertical curves ("Road") or
// by straight lines ("Line"), the curves drawn a smoothing step apart.
#pragma once

#include "MLangForm.h"
#include "views/HeightProfile.h"

#include <vector>

class QChart;
class QChartView;
class QComboBox;
class QLineSeries;
class QScatterSeries;
class QSpinBox;

namespace qvx {

class TQVX_LandHeightProFileForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_LandHeightProFileForm(QWidget* parent = nullptr);

    // Shows the vertices (none: the ones last shown).
    void ShowProfile(const std::vector<RProfileVertex>* vertices);
    const std::vector<std::pair<double, double>>& Line() const { return line_; }

    QComboBox* cbMode = nullptr;
    QSpinBox* rseSmooth = nullptr;
    QChart* AChart = nullptr;
    QChartView* ChartView = nullptr;

private:
    std::vector<RProfileVertex> vertices_;
    std::vector<std::pair<double, double>> line_;
};

}  // namespace qvx
