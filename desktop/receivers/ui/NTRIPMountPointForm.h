// The stream page: starts and stops one stream and shows what arrives (the
// reference station's position, antenna and receiver, the state of the last
// stored epoch). On a casters window it streams a caster's mount point; on
// the receivers window, RTCM from one of the program's own receivers.
#pragma once

#include "MLangForm.h"
#include "receivers/NtripClient.h"

#include <functional>
#include <map>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QToolBar;
class QWidget;

namespace qvx {

class TfrmNTRIP_servers;
class TQZR_QZRV_Dispatcher;
class TSourceTable;

class TfrmNTRIPmpoint : public TQVX_WinMenu_Form {
    Q_OBJECT
public:
    static constexpr int kCasterPage = 0, kReceiversPage = 2;
    // tabs: the page control whose page hosts this page.
    TfrmNTRIPmpoint(int mode, TfrmNTRIP_servers* casters, QTabWidget* tabs, QWidget* owner = nullptr);
    ~TfrmNTRIPmpoint() override;

    // The receiver pool and register of a receivers page; the receiver shell's unless a test sets them.
    std::function<TQZR_QZRV_Dispatcher*()> Dispatcher;
    // Opens the register editor (the source-table button).
    std::function<void()> OpenSourceTableEditor;
    // A receivers page that started asks its window for a new "Disconnected" page.
    std::function<void()> ReceiverStarted;

    void Start();
    void Stop();
    void ClosePage();
    void FillMountPoints();
    void OnEpoch(const TNTRIP_SaverStatus& status);
    void OnMessage(uint32_t number, const RStreamMessage* record);
    // The page's tab in its page control.
    QWidget* Tab() const { return tabPage_; }
    void SetTab(QWidget* tab) { tabPage_ = tab; }
    // The text of a value panel ("No. GPS", "X", ...).
    QString Value(const QString& name) const;
    bool Running() const;

    int ReceiverIndex = -1;
    std::string PointName;
    TfrmNTRIP_servers* Casters;
    int Mode;

    QGroupBox *gbInfo, *gbObservations;
    QPlainTextEdit *mmReceiver, *mmAntenna, *mmARP;
    QLabel* lbMessage;
    QToolBar* ToolBar;
    QAction *acStart, *acStop, *acClose, *acSourceTable;
    QWidget* pnChooser;
    QComboBox* cbPoints;
    QCheckBox *cbPosFromNav, *cbCRTN;

private:
    TQZR_QZRV_Dispatcher* Pool() const;
    void SetStarted(bool started);
    void SetCaption(const QString& caption);
    std::map<QString, QLabel*> values_;
    QTabWidget* tabs_;
    QWidget* tabPage_ = nullptr;
    bool started_ = false;
};

}  // namespace qvx
