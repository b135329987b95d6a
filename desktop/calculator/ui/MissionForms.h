// Mission planning: the planner window over one plan of the project (its
// interval, cut-off and points; the almanacs of the project), with the
// views of its results: graphs of the satellites in view, their azimuths
// and elevations and the DOP; the sky plot with playback; the obstruction
// editor; the almanac of a satellite. The point list and the almanac format
// dialog are modal dialogs of it.
#pragma once

#include "MLangForm.h"
#include "calculator/MissionPlan.h"
#include "maps/MapDrawing.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QPrinter;
class QLineEdit;
class QLineSeries;
class QVBoxLayout;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;
class QStackedWidget;
class QToolBar;
class QAction;

namespace qvx {

class TQVX_Feature;
class TQVX_GPSTimeForm;
class TQVX_ProjectProperties;
class TQVX_SatsForm;
class TMP_SkyPlotForm;
class TMP_PlaybackForm;
class TMP_GraphForm;
class TMP_ObstructionsForm;
class TMP_AlmanacForm;

// A reference point or site of the project offered to the point list.
struct TMP_ProjectPlace {
    std::string Name;
    double X = 0, Y = 0, Z = 0;  // ECEF metres
    bool Fiducial = false;
};

// Almanac age in days -> the age box's colour (ARGB); button face for none.
uint32_t AlmanacAgeColor(int days);
// The hour pieces [from, to) of the interval on the 24-hour bar: one, or
// two when it passes midnight.
std::vector<std::pair<double, double>> TimeBarPieces(double beginHour, double endHour);
// The hour (with minutes) of a date-time value.
double DayHourOf(double dateTime);

class TMP_MainForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    // Without a source object the planner of the project's stored plan; with
    // a record set or vector the satellite tracks of its interval from the
    // project's broadcast orbits, nothing stored.
    TMP_MainForm(TXNV_Database& database, TQVX_ProjectProperties& properties, QWidget* owner = nullptr,
                 TQVX_Feature* source = nullptr);
    ~TMP_MainForm() override;

    void LoadPlan();
    // Kind 1 Yuma, 2 SEM, 3 GLONASS text, 4 the project's almanacs, 5 .agp, 6 .agl.
    int LoadAlmanacs(int kind, const std::string& fileName);
    void Recompute();
    void RefreshViews();
    void FillPointList(int index);
    void UpdateViewButtons();
    void SetControlsEnabled(bool enabled);
    void ShowView(QAction* button, bool down);

    void sbTimeClick();
    void cbPointChange();
    void tbImportClick();
    // The import of a chosen file: the extension first, then the format.
    void ImportFile(int format, const std::string& fileName);
    void tbPointsClick();
    void tbAzElClick();
    void TBGraphClick();
    void tbObstrClick();
    void tbShowAlmClick();
    void tbPrintClick();
    void tbSaveClick();
    void tbReportClick();
    void SatellitesChanged(int number, uint8_t status);

    std::vector<std::string> PrintHeaderLines() const;
    Bitmap32 DrawPrintHeader() const;

    bool TracksMode() const { return SourceObject != nullptr; }

    TXNV_Database& Database;
    TQVX_ProjectProperties& Properties;
    TQVX_Feature* SourceObject = nullptr;
    std::unique_ptr<TQVX_MissionPoints> Plan;
    TQVX_MissionPoint* SelectedPoint = nullptr;
    int SkyPlotRadius = kDefaultSkyPlotRadius;

    QToolBar* ToolBar;
    QAction *tbImport, *tbPoints, *tbObstr, *tbAzEl, *tbShowAlm, *tbGraph, *tbPrint, *tbSave, *tbReport;
    QComboBox* cbPoint;
    QWidget* pbTime;
    QSpinBox* edCutOff;
    QPushButton* sbTime;
    QLabel *stAgeGPS, *stAgeGLO;
    QProgressBar* Gg;
    TQVX_GPSTimeForm* TimeFrame;
    TQVX_SatsForm* SatsFrame;
    TMP_SkyPlotForm* SkyPlot;
    TMP_PlaybackForm* Playback;
    TMP_GraphForm* Graphs;
    TMP_ObstructionsForm* ObstructionEditor;
    TMP_AlmanacForm* AlmanacView;
    // The file of an almanac import; the open-file dialog when not set.
    std::function<std::string(int format)> ChooseAlmanacFile;
    // The project's reference points and sites for the point list.
    std::function<std::vector<TMP_ProjectPlace>()> ProjectPlaces;

protected:
    void closeEvent(QCloseEvent* e) override;
    // Escape closes the window as its close box does: unsaved obstructions asked for, the plan stored.
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // The tool bar, the point, time and satellite choices on the left, the tools' commands.
    void BuildToolBar(QVBoxLayout* root);
    void BuildPointPanel(QWidget* left, QVBoxLayout* ll);
    void ConnectCommands();
    void PaintTimeBar(QWidget& box);
    void ShowAge(QLabel& box, int days);
    bool saved_ = false;
};

class TMP_GraphForm : public QWidget {
    Q_OBJECT
public:
    TMP_GraphForm(TMP_MainForm& main, TQVX_MissionPoints& plan, QWidget* parent = nullptr);

    void SetPoint(TQVX_MissionPoint* point) { point_ = point; }
    void ShowSelectedGraph();
    void ShowAzimuthGraph();
    void ShowElevationGraph();
    void ShowDopGraph();
    void SaveGraphs();
    void PrintGraphs(QPrinter& printer);
    // Whether satellite s passes the visibility filter at epoch e.
    bool Passes(int s, size_t e) const;
    // The horizontal value of an epoch in the project's time mode.
    double XValue(gnss::models::GpsTime t) const;

    QChart *NSatsChart, *AzimuthChart, *ElevationChart, *DOPChart;
    QChartView *NSatsView, *AzimuthView, *ElevationView, *DOPView;
    QLineSeries* AllSeries;
    QLineSeries* DopSeries[5];  // PDOP, HDOP, VDOP, GDOP, TDOP
    QLabel *stNumSatCap, *stPlotName;
    QRadioButton *rbAzimuth, *rbElevation, *rbDOP;
    QCheckBox* cbDiffMode;
    QCheckBox* cbDop[5];  // P, H, V, G, T
    QWidget* PDOPs;

private:
    void ShowSatelliteGraph(bool elevation);
    void SetAxes(QChart& chart, double yMin, double yMax, const QString& yTitle);
    TMP_MainForm& main_;
    TQVX_MissionPoints& plan_;
    TQVX_MissionPoint* point_ = nullptr;
};

class TMP_ObstructionsForm : public QWidget {
    Q_OBJECT
public:
    TMP_ObstructionsForm(TXNV_Database& database, TMP_MainForm& main, TQVX_MissionPoints& plan, QWidget* parent = nullptr);

    void Redraw();
    void SaveObstructions();
    // Asks about unsaved edits before the editor is left.
    void tbExitClick();
    void Click(int x, int y);
    void MouseMove(int x, int y);
    void btnCompleteClick();
    void tbDelLineClick();
    void tbDelPolyClick();
    void tbSaveClick();
    QImage Picture() const { return picture_; }

    TQVX_MissionPoint WorkPoint;
    QLabel* Caption;
    QWidget* pbObstr;
    QLabel *lbAzimuth, *lbElevation;
    QPushButton *btnComplete, *btnDelLine, *btnDelPoly, *btnSave;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void CloseLast();
    void UpdateDeleteButtons();
    TMP_MainForm& main_;
    TQVX_MissionPoints& plan_;
    QImage picture_;
    int mouseX_ = -1, mouseY_ = -1;
    bool mouseInside_ = false;
    QPointF anchor_;
};

class TMP_AlmanacForm : public QWidget {
    Q_OBJECT
public:
    TMP_AlmanacForm(TQVX_ProjectProperties& properties, QWidget* parent = nullptr);
    void ShowAlmanac(const TQVX_Almanac& almanac);
    QStackedWidget* pcAlm;
    QLabel* Field(const char* name) const;

private:
    TQVX_ProjectProperties& properties_;
};

class TMP_AlmanacInputForm : public QDialog {
    Q_OBJECT
public:
    explicit TMP_AlmanacInputForm(QWidget* parent = nullptr);
    // 1 Yuma, 2 SEM, 3 GLONASS, 0 none chosen.
    int Format() const;
    QRadioButton *RBAlmYuma, *RBAlmSem, *rbAlmGLO;
};

}  // namespace qvx
