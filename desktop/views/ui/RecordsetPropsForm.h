// The record-set properties window: alias, comment, record type, observer,
// agency and receiver of the file, antenna, minimum satellites, position and
// observation time, and the two edits that delete epochs (thinning and time
// cut). The deletions run in one transaction of the project database that
// OK commits and Cancel or closing rolls back, so the window is modal while
// it holds one.
#pragma once

#include "MLangForm.h"
#include "gnss/Antenna.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QDoubleSpinBox;

namespace qvx {

class ScopedTransaction;
class TQVX_AntennaForm;
class TQVX_GPSTimeForm;
class TQVX_ProcessManager;
class TQVX_Recordset;
class TQVX_SatsForm;
class TQVX_YQVCoordinatesForm;
class TQVX_YQVCoordSys;

// "Thin to selected epoch": a new interval in seconds, not below the old one.
class TQVX_ThinForm : public QDialog {
    Q_OBJECT
public:
    explicit TQVX_ThinForm(QWidget* parent = nullptr);
    void SetInterval(double seconds);
    double GetInterval() const;
    QDoubleSpinBox* edInterval;
};

// "Picking": the old and the new time window of a record set.
class TQVX_PickForm : public QDialog {
    Q_OBJECT
public:
    TQVX_PickForm(int timeMode, bool limit, int64_t begin, int64_t end, QWidget* parent = nullptr);
    ~TQVX_PickForm() override;
    int64_t NewBegin() const { return begin_; }
    int64_t NewEnd() const { return end_; }
    TQVX_GPSTimeForm *OldFrame, *NewFrame;

private:
    int64_t begin_, end_;
};

class TQVX_RecordsetPropsForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TQVX_RecordsetPropsForm(TQVX_ProcessManager& manager, TQVX_Recordset& recordset, QWidget* parent = nullptr);
    ~TQVX_RecordsetPropsForm() override;

    // Writes the edits into the record set and its file header.
    void WriteEdits();
    // Thinning and time cut with their answers (the buttons ask first).
    bool ThinTo(double seconds);
    bool CutTo(int64_t begin, int64_t end);
    void OKBtnClick();
    void CancelBtnClick();

    TQVX_Recordset& Recordset() { return recordset_; }
    const TQVX_Antenna& AntennaCopy() const { return *antenna_; }
    bool AntennaEdited() const;
    uint8_t RecTypeAtCreation() const { return recTypeAtCreation_; }
    bool MovingBaseAtCreation() const { return movingBaseAtCreation_; }
    bool RecTypeChanged = false, ForcedReevaluation = false;
    // Runs after WriteEdits and the commit (the source tree's apply handler).
    std::function<void(TQVX_RecordsetPropsForm&)> OnApply;
    // The thinning and picking questions; tests answer them.
    std::function<std::optional<double>(double current)> AskThinInterval;
    std::function<std::optional<std::pair<int64_t, int64_t>>(int64_t begin, int64_t end)> AskTimeWindow;

    QTabWidget* PageControl;
    QLineEdit *edName, *edObserver, *edAgency, *edSite, *edDataSource;
    QPlainTextEdit* meComment;
    QRadioButton *rbStatic, *rbKinematic, *rbStopGo;
    QCheckBox* cbMovingBase;
    QLineEdit *edSerial, *edRecType, *edFirmware, *edRecID, *edMinNumSat, *edBoard;
    QLineEdit *edRMS, *edInterval, *edEpochs;
    QLabel* txCrdType;
    QPushButton *btnThin, *btnCutBegin, *btnCutEnd, *OKBtn, *CancelBtn;
    TQVX_AntennaForm* AntennaFrame;
    TQVX_GPSTimeForm* TimeFrame;
    TQVX_YQVCoordinatesForm* CoordFrame;
    TQVX_SatsForm* SatFrame;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // The pages in their order; the buttons' and choices' commands.
    void BuildGeneralPage();
    void BuildReceiverPage();
    void BuildAntennaPage();
    void BuildCoordinatesPage();
    void BuildObservationTimePage();
    void BuildSatellitesPage();
    void ConnectCommands();
    void Fill();
    void RefreshObservationTime();
    void Rollback();
    ScopedTransaction& Transaction();

    TQVX_ProcessManager& manager_;
    TQVX_Recordset& recordset_;
    std::unique_ptr<TQVX_Antenna> antenna_;
    std::unique_ptr<TQVX_YQVCoordSys> coordSys_;
    std::unique_ptr<ScopedTransaction> transaction_;
    uint8_t recTypeAtCreation_ = 0;
    bool movingBaseAtCreation_ = false;
    bool done_ = false;
};

// "Properties" of a record set: the window shown modally (it may hold the
// transaction of a thinning or time cut); OK writes the edits, commits and
// applies them (antenna change, record-type change). True after OK: the
// caller rebuilds its trees. exec answers the window in tests.
bool RunRecordsetProperties(TQVX_ProcessManager& manager, TQVX_Recordset& recordset, QWidget* parent,
                            const std::function<int(TQVX_RecordsetPropsForm&)>& exec = {});

// The coordinate-type text of a record set ("Receiver,Standalone 95.0% used").
std::string RecordsetCoordTypeText(const TQVX_Recordset& recordset);

}  // namespace qvx
