// The "Profile" page: the per-epoch rows of a solution, a record set or a
// kinematic triangle in a table beside a chart of one quantity against
// time, one selection shared by both (and handed to the map as the
// selected track), with enable, disable, split and "Make stop".
#pragma once

#include "MLangForm.h"
#include "views/HeightProfile.h"

#include <QPointF>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class QChart;
class QChartView;
class QCheckBox;
class QGraphicsPixmapItem;
class QHBoxLayout;
class QComboBox;
class QDialog;
class QLabel;
class QMenu;
class QScatterSeries;
class QSplitter;
class QTableWidget;
class QToolButton;

namespace qvx {

class TQVX_Feature;
class TQVX_ProcessManager;
class TQVX_SitePropsForm;

// A count as the status texts write it: "# ##0".
std::string FormatCount(int64_t n);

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
    // Map gestures: a click (the 8-pixel square around it on the map) and a
    // rectangle (two corners in degrees). Remove drops the rows inside from
    // the selection, add joins them to it, neither makes them the selection.
    void SelectAtMapPoint(bool remove, bool add, double lat, double lon);
    void SelectInMapArea(bool remove, bool add, double lat1, double lon1, double lat2, double lon2);
    // The rows inside the time windows of the stops selected on the map
    // become the selection (nothing changes when no row is found).
    void SelectStopRowsInProfile();
    // The map's context menu gets an item captioned like this window with
    // copies of the grid's commands (without "Table view properties").
    void AddProfileMenuToMapMenu(QMenu& menu);
    // The chart's zoom: the enabled rows whose plotted point lies in the
    // time window [t1, t2] (seconds) and value window [v1, v2] become the selection.
    void SelectInChartWindow(double t1, double t2, double v1, double v2);
    // The same in the chart's coordinates (as plotted, axes switched or not).
    void SelectInPlotWindow(double x1, double x2, double y1, double y2);

    // The selected track (longitude, latitude in degrees) for the map.
    std::function<void(const std::vector<std::pair<double, double>>&)> TrackChanged;
    // What the page needs of the main map window (each optional): its
    // conversions between degrees and window pixels, the zoom to the
    // selected track, a redraw after a record set's track was shown or
    // removed, and whether longitudes run from 0 to 360.
    struct TMapLink {
        std::function<bool(double lat, double lon, double& x, double& y)> GeoToScreen;
        std::function<bool(double x, double y, double& lat, double& lon)> ScreenToGeo;
        std::function<void()> ZoomToTrackSelection;
        std::function<void()> Redraw;
        // Zooms to a box of longitudes and latitudes (degrees).
        std::function<void(double west, double east, double south, double north)> ZoomTo;
        std::function<bool()> Long360;
    } MapLink;
    // "Zoom selection" and the tool button of the same name.
    void tbShowSelectionOnMapClick();
    // Shows or removes the record set's track on the map.
    void tbShowTrackClick(bool shown);
    void tbGridClick();
    void tbChartClick();
    // The grid's columns under its table name in the parameter database, and back.
    void SaveGridColumns(QTableWidget& grid, const std::string& tableName);
    void ApplyGridColumns(QTableWidget& grid, const std::string& tableName);
    // The view grid's table name: "Solution", "Epochs" or "Triangle".
    std::string TableName() const;
    // Runs the column settings dialog; tests answer it. True on OK.
    std::function<bool(QDialog&)> RunTablePropsDialog;
    void miTablePropsClick(QTableWidget& grid);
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
    // The view grid's current row; the first before any was made current.
    int CurrentEpochRow() const;
    void ShowObservations();
    QChart* AChart = nullptr;
    QChartView* ChartView = nullptr;
    QComboBox* cbMode = nullptr;
    QCheckBox* cbInvers = nullptr;
    QLabel* lbStatus = nullptr;
    QMenu* pmGrid = nullptr;
    QAction *miTableProps = nullptr, *miEnable = nullptr, *miDisable = nullptr, *miSplit = nullptr, *miMakeStop = nullptr,
            *miZoomSelection = nullptr;
    QToolButton *tbPrint = nullptr, *tbSave = nullptr, *tbGrid = nullptr, *tbChart = nullptr, *tbShowTrack = nullptr,
                *tbShowSelectionOnMap = nullptr, *tbClose = nullptr;

    // The cursor readout: the time and value of the first point at or after the mouse.
    QLabel *lbX = nullptr, *lbY = nullptr;
    void ChartMouseMove(const QPointF& viewportPosition);
    // The current row's point carries menu image 47; a disabled row or one without a point has none.
    void DrawCurrentMarker();
    std::optional<QPointF> CurrentMarkerPoint() const { return markerPoint_; }
    // The splitter between table and chart.
    QSplitter* TableChartSplitter() const { return split_; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The tool row, the table and the chart side by side, the satellites below, the tables' menu.
    QHBoxLayout* BuildToolBar();
    QWidget* BuildTablePanel();
    QWidget* BuildChartPanel();
    void BuildSatellitePanel();
    void ConnectSatelliteTables();
    void BuildGridMenu();
    void StoreColumns();
    // Whether the object's rows show on the map (a static record set only with its track shown).
    bool TrackOnMap() const;
    void ArrangePanels();
    void FillModes();
    void FillTable();
    void UpdateStatus();
    std::string TimeText(gnss::models::GpsTime t) const;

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
    QWidget* leftPanel_ = nullptr;
    QSplitter *split_ = nullptr, *vertical_ = nullptr;
    bool panelsRestored_ = false;
    QWidget* rightPanel_ = nullptr;
    int currentSat_ = 0;
    QGraphicsPixmapItem* marker_ = nullptr;
    std::optional<QPointF> markerPoint_;
    // The table name the view grid's columns were applied from.
    std::string appliedTable_;
};

}  // namespace qvx
