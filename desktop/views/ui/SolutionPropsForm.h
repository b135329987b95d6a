// The properties of one solution: statistics, start and end point with the
// increment and its accuracy (north, east, up at the start point), the two
// antennas, the satellites with their time line and the settings used;
// "Delete" removes the solution, "Residuals" opens its residuals chart.
#pragma once

#include "MLangForm.h"

#include <functional>
#include <memory>
#include <string>

class QFormLayout;
class QLabel;
class QPushButton;
class QTabWidget;

namespace qvx {

class TQVX_ProcessManager;
class TQVX_ProcessSettings;
class TQVX_Solution;

class TQVX_SolutionPropsForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    // Frees itself when closed.
    TQVX_SolutionPropsForm(TQVX_ProcessManager& manager, TQVX_Solution& solution, const std::string& captionSuffix,
                           QWidget* parent = nullptr);
    ~TQVX_SolutionPropsForm() override;

    int32_t SolutionID() const { return solutionID_; }
    // The texts of the statistics and increment pages, label to value.
    std::string ValueOf(const char* name) const;
    bool btnDeleteClick();
    void btnResidualsClick();

    // After the solution was deleted.
    std::function<void()> SolutionDeleted;

    QTabWidget* PageControl = nullptr;
    QPushButton *btnDelete = nullptr, *btnResiduals = nullptr, *CloseBtn = nullptr;

private:
    void AddValue(QFormLayout* layout, const char* name, const QString& label, const QString& value);

    TQVX_ProcessManager& manager_;
    TQVX_Solution* solution_;
    int32_t solutionID_;
    std::unique_ptr<TQVX_ProcessSettings> settings_;
};

}  // namespace qvx
