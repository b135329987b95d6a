// The RTK++ monitor page (View > RTK++ monitor): a rover stream and a
// base's corrections, each an entry of the register of stream sources (an
// NTRIP mount point or a receiver) or a recorded stream file replayed at
// its own pace or faster, solved epoch by epoch off the window thread; the
// solution's status (fixed, float or single, satellites used by system,
// ratio, age of corrections, base id and distance), a scrolling table of
// the newest positions, the live track on the main map, the .pos log and
// NMEA to a file and a TCP port, and the raw streams kept in the project:
// RTCM 3 through the stream saver as it comes, UBX and native logs saved
// raw beside the solution log and imported when solving stops.
#pragma once

#include "MLangForm.h"
#include "rtkmonitor/RtkMonitor.h"
#include "rtkmonitor/RtkTrackLayer.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTableWidget;
class QTimer;
class QToolButton;

namespace platform {
class Registry;
}

namespace qvx {

class TXNV_Database;
class TQVX_RTCM_Saver;
class TQVX_MapFreeForm;

// How the page reaches the main map.
struct TRtkMapHooks {
    // The map's track layer, made when it is missing; null without a map.
    std::function<TQVX_RtkTrackLayer*()> Track;
    // After points were added; zoom: the view fitted to the track.
    std::function<void(bool zoom)> Redraw;
};
// The hooks over a map window (looked up at each use: it may close).
TRtkMapHooks RtkMapHooks(std::function<TQVX_MapFreeForm*()> map);

class TQVX_RtkMonitorForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    static constexpr int kTableRows = 1000;  // the newest positions shown
    static constexpr const char* kTrackLayer = "RTK track";

    explicit TQVX_RtkMonitorForm(QWidget* parent = nullptr);
    ~TQVX_RtkMonitorForm() override;

    // The register of stream sources (none installed: files only).
    std::function<ASourceTable()> Sources;
    TRtkMapHooks Map;
    // Where the raw streams are stored (no project: the choice is off).
    void SetProject(TXNV_Database* project, TXNV_Database* param);
    // The program's import of GNSS files (as Project > Import files) for the
    // UBX and native-log streams saved raw: its account, a line a file.
    std::function<std::vector<std::string>(const std::vector<std::string>& files)> ImportFiles;

    // The source lists filled again from the register.
    void ReloadSources();
    // The choices of the last start, kept in the user's settings (none: not kept).
    void UseSettings(platform::Registry* settings);
    // The page's choices as the server's settings; false with the reason.
    bool Settings(mzrtk::RtkConfig& cfg, std::string& error) const;
    // Errors are shown in the state line and the notices; nothing runs then.
    bool StartSolving();
    void StopSolving();
    // What the solver gave since the last call into the status, the table and the track.
    void Poll();
    TRtkMonitor& Monitor() { return *monitor_; }
    long Shown() const { return shown_; }

    QComboBox *RoverSource, *BaseSource;
    QLineEdit *RoverFile, *BaseFile;
    QComboBox *RoverFormat, *BaseFormat;  // RTCM 3, u-blox UBX, native log
    QLineEdit* BasePosition;
    QDoubleSpinBox* Speed;
    QDateEdit* StreamDate;
    QSpinBox* ElevationMask;
    QComboBox* Frequencies;
    QComboBox* Troposphere;  // a model's code, or off
    QComboBox* GlonassAr;    // auto, on, off: GLONASS's ambiguities as integers
    QSpinBox* SnrMask;       // dB-Hz, 0 none
    // The satellite systems solved (mzrtk's `systems`): GPS, GLONASS, Galileo, BeiDou.
    QCheckBox *UseGps, *UseGlonass, *UseGalileo, *UseBeidou;
    QLineEdit *PosFile, *NmeaFile;
    QCheckBox* NmeaTcp;
    QSpinBox* NmeaPort;
    QCheckBox* SaveStreams;
    QPushButton *StartButton, *StopButton;
    QLabel *SolutionLabel, *SatellitesLabel, *RatioLabel, *AgeLabel, *BaseLabel, *CountsLabel, *StateLabel;
    QTableWidget* Positions;
    QPlainTextEdit* Notices;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // The window's parts, built in the order of their tab stops.
    void AddStreamRow(QGridLayout* grid, int row, const char* caption, const char* name, QComboBox*& box, QLineEdit*& file,
                      QToolButton*& browse, QComboBox*& format);
    QHBoxLayout* BuildReplayRow(QWidget* inputs);
    QHBoxLayout* BuildSolverOptions(QWidget* inputs);
    QGroupBox* BuildOutputs(QWidget* choices);
    QGroupBox* BuildSolutionStatus(QWidget* live);
    QSplitter* BuildPositionsAndNotices(QWidget* live);
    bool SourceUrl(QComboBox* box, QLineEdit* file, const char* what, mzrtk::StreamUrl& url, std::string& password,
                   std::string& error) const;
    void AddNotice(const std::string& text);
    void SaveChoices();
    // The system boxes with their names in the settings.
    std::array<std::pair<QCheckBox*, const char*>, 4> SystemBoxes() const {
        return {{{UseGps, "UseGps"}, {UseGlonass, "UseGlonass"}, {UseGalileo, "UseGalileo"}, {UseBeidou, "UseBeidou"}}};
    }
    void ShowStatus(const RRtkEpoch& e);
    void EnableInputs(bool idle);
    // The UBX and native-log streams saved raw: told, and imported into the project.
    void ImportSavedStreams(const mzrtk::RtkSummary& s);

    TXNV_Database* Project = nullptr;
    TXNV_Database* Param = nullptr;
    platform::Registry* settings_ = nullptr;
    std::unique_ptr<TRtkMonitor> monitor_;
    std::unique_ptr<TQVX_RTCM_Saver> roverSaver_, baseSaver_;
    QTimer* timer_;
    QToolButton *roverBrowse_ = nullptr, *baseBrowse_ = nullptr;
    long shown_ = 0;
    bool zoomed_ = false;
};

}  // namespace qvx
