// The "Profile" page: the per-epoch rows of a solution, a record set or a
// kinematic triangle in a table beside a chart of one quantity against
// time, one selection shared by both (and handed to the map as the
// selected track), with enable, disable, split and "Make stop".
#pragma once

#include "MLangForm.h"
#include "views/HeightProfile.h"

#include <functional>
#include <set>
#include <vector>

class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QScatterSeries;
class QTableWidget;
class QToolButton;

namespace qvx {

class TQVX_Feature;
class TQVX_ProcessManager;
class TQVX_SitePropsForm;

class TQVX_HeightProfileForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_HeightProfileForm(TQVX_ProcessManager& manager, QWidget* parent = nullptr);
    ~TQVX_HeightProfileForm() override;

    void SetProfileObject(TQVX_Feature* object);
    TQVX_Feature* ProfileObject() const { return object_; }
    ProfileView View() const { return source_.View; }
    void OpenData();
    void DrawChart();
    void RefreshSelection();
    void SetMode(int mode);
    int Mode() const { return mode_; }

    const std::vector<RProfileRow>& Rows() const { return rows_; }
    std::vector<int32_t> Selection() const;
    void SetSelection(const std::vector<int32_t>& keys);
    // The chart's plotted points (time in seconds, value) of the enabled rows.
    const std::vector<std::pair<double, double>>& Points() const { return points_; }

    void miEnableClick(bool enable);
    void miSelectAllClick();
    void miDeselectAllClick();
    void miInvertSelectionClick();
    void miSplitClick();
    void miMakeStopClick();
    // Map gestures: a click (a box of about 8 pixels, given as degrees) and a rectangle.
    void SelectInMapArea(bool remove, bool add, double lat1, double lon1, double lat2, double lon2);
    // The chart's zoom: the enabled rows whose plotted point lies in the
    // time window [t1, t2] (seconds) and value window [v1, v2] become the selection.
    void SelectInChartWindow(double t1, double t2, double v1, double v2);

    // The selected track (longitude, latitude in degrees) for the map.
    std::function<void(const std::vector<std::pair<double, double>>&)> TrackChanged;
    // Runs the "Create stop" dialog; tests answer it. True on OK.
    std::function<bool(TQVX_SitePropsForm&)> RunStopDialog;
    // After a stop was made or a record set split.
    std::function<void()> ObjectsChanged;

    QTableWidget* ViewDBGrid = nullptr;
    // Record sets: the current epoch's satellites and the observations of the current one.
    QTableWidget* SatDBGrid = nullptr;
    QTableWidget* ObsDBGrid = nullptr;
    QToolButton* tbSatellites = nullptr;
    void ShowSatellites();
    void ShowObservations();
    QChart* AChart = nullptr;
    QChartView* ChartView = nullptr;
    QComboBox* cbMode = nullptr;
    QCheckBox* cbInvers = nullptr;
    QLabel* lbStatus = nullptr;
    QMenu* pmGrid = nullptr;
    QAction *miEnable = nullptr, *miDisable = nullptr, *miSplit = nullptr, *miMakeStop = nullptr;

private:
    void FillModes();
    void FillTable();
    void UpdateStatus();
    std::string TimeText(GpsTime t) const;

    TQVX_ProcessManager& manager_;
    TQVX_Feature* object_ = nullptr;
    RProfileSource source_;
    std::vector<RProfileRow> rows_;
    std::vector<std::pair<double, double>> points_;
    std::vector<size_t> pointRows_;
    QScatterSeries* enabledSeries_ = nullptr;
    QScatterSeries* selectedSeries_ = nullptr;
    int mode_ = 3;
    bool filling_ = false;
    bool zoomBusy_ = false;
    QWidget* bottomPanel_ = nullptr;
    int currentSat_ = 0;
};

}  // namespace qvx
