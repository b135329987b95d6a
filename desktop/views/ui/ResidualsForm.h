// The residuals of one solution as point series over time, per satellite
// or per pair of reference and satellite, for the L1 or the L2 carrier,
// with the satellite list, statistics, CSV export, printing and image.
#pragma once

#include "MLangForm.h"
#include "views/Residuals.h"

#include <vector>

class QChart;
class QChartView;
class QListWidget;
class QRadioButton;
class QScatterSeries;

namespace qvx {

class TQVX_ProcessManager;
class TQVX_Solution;

class TQVX_ResidualsForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    // Filled at once; the caller shows it when HasData(), else closes it
    // with UI 516. Frees itself when closed.
    TQVX_ResidualsForm(TQVX_ProcessManager& manager, TQVX_Solution& solution, QWidget* owner = nullptr);
    ~TQVX_ResidualsForm() override;

    bool HasData() const { return fill_.HasData; }
    const RResidualFill& Fill() const { return fill_; }
    int32_t SolutionID() const { return solutionID_; }
    bool SeriesVisible(size_t i) const;

    void rbL1Click(bool l1);
    void SelectAll(bool checked);
    void SetCurrent(int row);
    // The Info window's text of the selected entries.
    std::string StatisticsText() const;
    void miStatusClick();
    bool ExportTo(const std::string& path);

    QRadioButton* rbL1 = nullptr;
    QRadioButton* rbL2 = nullptr;
    QListWidget* clbSat = nullptr;
    QChart* AChart = nullptr;
    QChartView* ChartView = nullptr;

private:
    void Refill();
    void Print();

    TQVX_ProcessManager& manager_;
    int32_t solutionID_ = 0;
    bool rtk_ = false;
    RResidualFill fill_;
    std::vector<QScatterSeries*> series_;
    int current_ = -1;
    QString valueTitle_;
};

// The window of the solution, made or raised: UI 516 when it has no residuals.
void ShowSolutionResiduals(TQVX_ProcessManager& manager, TQVX_Solution& solution, QWidget* owner);

}  // namespace qvx
