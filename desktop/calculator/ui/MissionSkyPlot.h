// The sky plots of a mission plan: the grid with the cut-off disc, the
// obstructions of a point, the satellite tracks and the satellites at the
// plan's current time, drawn antialiased on 32-bit bitmaps; the sky-plot
// view with its panel of visible satellites, and the playback panel that
// moves the current time over the plan's interval.
#pragma once

#include "calculator/MissionPlan.h"
#include "maps/MapDrawing.h"

#include <QWidget>

#include <array>
#include <bitset>
#include <functional>

class QLabel;
class QPrinter;
class QSlider;
class QSpinBox;
class QTimer;
class QToolButton;
class QPushButton;

namespace qvx {

class TMP_MainForm;

// The window background the plots are drawn on.
constexpr uint32_t kButtonFaceArgb = 0xFFF0F0F0u;

// The grid of elevations and azimuths on a 2R square with the silver ring
// below the cut-off and the white sky above it.
void DrawSkyPlotGrid(Bitmap32& bmp, int R, int cutOff);
// The point's complete obstructions filled grey, the open one outlined, the
// outside of the horizon painted in the background colour.
void DrawObstructions(Bitmap32& bmp, TQVX_MissionPoint& point, int R, uint32_t backgroundArgb);
// Each satellite's runs above the cut-off as polylines in its system's colour.
void DrawTracks(Bitmap32& bmp, TQVX_MissionPoints& plan, const TQVX_MissionPoint& point, int R);
// The satellites at the plan's current time; the flags mark those drawn and
// the PDOP text of that epoch (empty without a solution) is returned.
std::string DrawSatellites(Bitmap32& bmp, TQVX_MissionPoints& plan, TQVX_MissionPoint& point, int R, std::bitset<256>& visible);
// The system's colour (ARGB) on the sky plot; 0 for systems never drawn.
uint32_t SkyPlotSystemColor(int system);

class TMP_SkyPlotForm : public QWidget {
    Q_OBJECT
public:
    TMP_SkyPlotForm(TQVX_MissionPoints& plan, TMP_MainForm& main, QWidget* parent = nullptr);

    void SetPoint(TQVX_MissionPoint* point) { point_ = point; }
    TQVX_MissionPoint* Point() const { return point_; }
    // Into the given bitmap (its radius from its size) or, without one, the
    // view's own background at PlotRadius.
    void RebuildBackground(Bitmap32* target, uint32_t backgroundArgb);
    void UpdateVisibleSatellites();
    int PlotRadius() const;
    void CheckRadius();
    // The plot on a printer page under the main window's print header.
    void PrintSkyPlot(QPrinter& printer);
    // The plot with its satellites as it is on the screen.
    QImage Picture();

    QWidget* pbSky;
    QWidget* pbSats;
    QLabel *lbAzimuth, *lbElevation, *stPDOP, *stGPSN, *stGLON;
    std::bitset<256> VisibleFlags, LastVisibleSet;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void DrawSatellitePanel();
    TQVX_MissionPoints& plan_;
    TMP_MainForm& main_;
    TQVX_MissionPoint* point_ = nullptr;
    Bitmap32 background_, working_, panel_;
};

// Speed 1 to 15 -> the track bar's last position.
int PlaybackMaximum(int speed);

class TMP_PlaybackForm : public QWidget {
    Q_OBJECT
public:
    TMP_PlaybackForm(TMP_SkyPlotForm& sky, TMP_MainForm& main, TQVX_MissionPoints& plan, QWidget* parent = nullptr);

    void SetAllEnabled(bool enabled);
    void SetTimeSpan(gnss::models::GpsTime begin, gnss::models::GpsTime end);
    void SetTrackTime(gnss::models::GpsTime t);
    void SetSpeed(int speed);
    gnss::models::GpsTime TrackTime();
    // True when the track bar is at its end; else one position on.
    bool StepForward();

    void tbBeginClick();
    void tbPauseClick();
    void tbPlayClick();
    void tbStopClick();
    void ATimerTimer();
    void sbRedrawClick();
    // The clock face with its hands.
    QImage ClockPicture() const;

    QLabel *stDate, *stCurrTime, *stSpeed;
    QWidget* pbClock;
    QPushButton* sbRedraw;
    QSlider* trbCurrTime;
    QToolButton *tbBegin, *tbPause, *tbPlay, *tbStop;
    QSpinBox* udSpeed;
    QTimer* ATimer;
    int ClockHour = 0, ClockMinute = 0, Speed = 1;
    gnss::models::GpsTime StartTime = 0, EndTime = 0, TrackBarTime = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void trbCurrTimeChange();
    void SetClockFrom(gnss::models::GpsTime t);
    void ShowTimeTexts();
    TMP_SkyPlotForm& sky_;
    TMP_MainForm& main_;
    TQVX_MissionPoints& plan_;
    bool inTimer_ = false, enabled_ = false, quiet_ = false;
};

}  // namespace qvx
