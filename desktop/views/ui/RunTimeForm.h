// The run-time page of the main window: the vector selected in the vector
// tree with its common epochs, span and interval, the processing window
// (GPS-time frame and time line), the satellite selection and the engine
// settings, written back into the vector as they change (the settings when
// the page closes).
#pragma once

#include "MLangForm.h"
#include "gnss/TimeScales.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class QWidget;

namespace qvx {

class TQVX_GPSTimeForm;
class TQVX_ProcessManager;
class TQVX_ProcessSettings;
class TQVX_ProcessSettingsForm;
class TQVX_SatsForm;
class TQVX_TimeLineForm;
class TQVX_Vector;

class TQVX_RunTimeForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_RunTimeForm(TQVX_ProcessManager& manager, QWidget* parent = nullptr);
    ~TQVX_RunTimeForm() override;

    void SetLine(TQVX_Vector* vector);
    TQVX_Vector* Line() const { return vector_; }
    // Writes the engine frame's edits and stores the settings.
    void ApplySettings();
    void btnClearSettingsClick();
    // The processing window moved (GPS-time frame or time line).
    void TimeChanged();
    void TimeLineChanged(gnss::models::GpsTime begin, gnss::models::GpsTime end);
    void UpdateCounts();
    const TQVX_ProcessSettings* Settings() const { return settings_.get(); }

    QLineEdit* edName = nullptr;
    QLineEdit* edInterval = nullptr;
    QLineEdit* edTimeSpan = nullptr;
    QLineEdit* edEpochQuantity = nullptr;
    QComboBox* cbEngine = nullptr;
    QCheckBox* cbSaveResiduals = nullptr;
    QCheckBox* cbQuendal = nullptr;
    QCheckBox* cbInterpolateBase = nullptr;
    QPushButton* btnClearSettings = nullptr;
    TQVX_GPSTimeForm* GPSTimeFrame = nullptr;
    TQVX_SatsForm* SatFrame = nullptr;
    TQVX_TimeLineForm* TimeLine = nullptr;
    QTabWidget* PageControl1 = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void ShowLine();
    // Whether the vector shown is still one of the project's.
    bool LineAlive() const;
    void BuildEngineFrame();
    void RedrawTimeLine();
    int TimeMode() const;

    TQVX_ProcessManager& manager_;
    TQVX_Vector* vector_ = nullptr;
    std::unique_ptr<TQVX_ProcessSettings> settings_;
    TQVX_ProcessSettingsForm* engineFrame_ = nullptr;
    QWidget* StaticBottomPanel = nullptr;
    QWidget* tsCommon = nullptr;
    gnss::models::GpsTime lastBegin_ = 0, lastEnd_ = 0;
    bool busy_ = false;
    bool showing_ = false;
};

}  // namespace qvx
