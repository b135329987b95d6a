// The export window of a record set as RINEX: folder, version (2.0 to
// 3.03), time window and decimation, satellites and observation codes to
// leave out, and the writers' options; and the export command behind it.
#pragma once

#include "MLangForm.h"
#include "core/BaseObject.h"
#include "rawfiles/RinexFiles.h"

#include <QString>

#include <array>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace qvx {

class TQVX_SatsForm;
class TFrmQVX_RnxObs;

class TQVX_ExportToRinexForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TQVX_ExportToRinexForm(QWidget* owner, TXNV_Database* database, TXNV_Database* paramDatabase, int32_t recID,
                           const std::string& projectFolder);
    ~TQVX_ExportToRinexForm() override;

    // What the caller reads after OK.
    std::string Path() const;
    const RRnxWriterSettings& Settings() const { return settings_; }
    const RRnxTimeWindow& TimeWindow() const { return window_; }
    int VersionCode() const;

    void cbRinexVersionChange();
    void cbCAClick();
    void sbOpenClick();
    // Fills the settings and the time window; false (the window stays open)
    // when a date or a number cannot be read.
    bool OKBtnClick();

    QComboBox* cbRinexVersion = nullptr;
    QLineEdit *edPath = nullptr, *edStartTime = nullptr, *edFinalTime = nullptr, *edInterval = nullptr;
    QCheckBox *cbDisablefreeevents = nullptr, *cbEnableKnownFreeEvents = nullptr, *cbDisableoccupations = nullptr,
              *cbDisableclockoffset = nullptr, *cbAddleadigzeroustosvn = nullptr, *cbCA = nullptr, *cbRinexNames = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;
    QToolButton* sbOpen = nullptr;
    TQVX_SatsForm* SatsFrame = nullptr;
    TFrmQVX_RnxObs* ObsFrame = nullptr;
    // What the chosen version cannot hold of the record set's systems; hidden when it holds them all.
    QLabel* lbSystemsLeftOut = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void ButtonPanelResize();

    TXNV_Database* db_;
    TXNV_Database* param_;
    int32_t recID_;
    gnss::models::GpsTime first_ = 0, last_ = 0;
    double interval_ = 0;
    // the texts the time fields were given
    QString shownStart_, shownFinal_, shownInterval_;
    gnss::models::ObsSet obsPresents_ = 0;
    std::array<gnss::models::ObsSet, 9> itemSets_{};
    bool headerHeldSets_ = false;
    uint16_t systems_ = 0;
    // the systems and satellites the record set's epochs observe
    uint16_t observedSystems_ = 0;
    gnss::models::SatSet observedSats_;
    RRnxWriterSettings settings_;
    RRnxTimeWindow window_;
    QWidget* ButtonPanel = nullptr;
};

// The source tree's export command: shows the window for the record set
// and, after OK, writes the files into the chosen folder. Errors are
// reported through the message service; true when files were written.
bool ExportRecordsetToRinex(QWidget* owner, TXNV_Database* database, TXNV_Database* paramDatabase, int32_t recID,
                            const std::string& projectFolder, progress::Report progress = {});

}  // namespace qvx
