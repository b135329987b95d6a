// The properties of one solution: statistics, start and end point with the
// increment and its accuracy (north, east, up at the start point), the two
// antennas, the satellites with their time line and the settings used;
// "Delete" removes the solution, "Residuals" opens its residuals chart.
#pragma once

#include "MLangForm.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

class QFormLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTabWidget;

namespace qvx {

class TQVX_ProcessManager;
class TQVX_ProcessSettings;
class TQVX_Solution;
class TQVX_YQVCoordSys;
class TQVX_YQVCoordinatesForm;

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
    // The system of the main map window while it is shown (none: WGS 84 geodetic); the main window installs it.
    static std::function<const TQVX_YQVCoordSys*()>& MapCoordSys();
    // The increment of a static solution with its accuracy: dX, dY, dZ
    // (sX, sY, sZ) unless the end frame shows a plane system, then dN, dE,
    // dU as that system's differences in the display unit (the sigmas
    // turned to north, east and up at the start point).
    void UpdateIncrement();
    std::string IncrementTitle(int i) const;

    // Start and end point (the end point of static solutions only).
    TQVX_YQVCoordinatesForm *StartFrame = nullptr, *EndFrame = nullptr;
    QLabel *lbIncrement = nullptr, *lbIncrementLength = nullptr, *lbIncrementSD = nullptr;

    QTabWidget* PageControl = nullptr;
    QPushButton *btnDelete = nullptr, *btnResiduals = nullptr, *CloseBtn = nullptr;

private:
    // The pages after the coordinates, in their order, and the buttons below them.
    QWidget* BuildIncrementPanel();
    void LinkStartAndEndFrames();
    void BuildStatisticsPage(const TQVX_Solution& s);
    void BuildAntennaPage(const TQVX_Solution& s);
    void BuildSatellitesPage(TQVX_Solution& s);
    void BuildSettingsPage(TQVX_Solution& s);
    QHBoxLayout* BuildButtons(const TQVX_Solution& s);
    void AddValue(QFormLayout* layout, const char* name, const QString& label, const QString& value);

    TQVX_ProcessManager& manager_;
    TQVX_Solution* solution_;
    int32_t solutionID_;
    std::unique_ptr<TQVX_ProcessSettings> settings_;
    std::unique_ptr<TQVX_YQVCoordSys> coordSys_;
    std::array<double, 3> start_{};
    bool hasEnd_ = false;
    bool syncing_ = false;
    std::array<QLabel*, 3> incrementTitles_{}, incrementValues_{}, sigmaTitles_{}, sigmaValues_{};
};

}  // namespace qvx
