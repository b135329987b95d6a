#include "GeoidsDownloading.h"

#include "coordsys/CoordSysServices.h"
#include "core/Folders.h"
#include "core/MessageDialog.h"
#include "shell/OtherFunction.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace qvx {

TGeoidsDownloading::TGeoidsDownloading(QWidget* owner) : TQVX_MLang_Form(owner, false) {
    setObjectName("GeoidsDownloading");
    setWindowTitle("Geoids downloading");
    auto* info = new QWidget(this);
    info->setObjectName("pnInfo");
    auto* iv = new QVBoxLayout(info);
    lbName = new QLabel(info);
    lbName->setObjectName("lbName");
    lbInfo = new QLabel(info);
    lbInfo->setObjectName("lbInfo");
    pbPD = new QProgressBar(info);
    pbPD->setObjectName("pbPD");
    pbPD->setRange(0, 1);
    pbPD->setValue(0);
    pbPD->setTextVisible(false);
    iv->addWidget(lbName);
    iv->addWidget(lbInfo);
    iv->addWidget(pbPD);
    auto* buttons = new QWidget(this);
    buttons->setObjectName("pnButtons");
    auto* bh = new QHBoxLayout(buttons);
    btCancel = new QPushButton("Cancel", buttons);
    btCancel->setObjectName("btCancel");
    bh->addStretch();
    bh->addWidget(btCancel);
    bh->addStretch();
    auto* main = new QVBoxLayout(this);
    main->addWidget(info);
    main->addWidget(buttons);
    setMinimumWidth(460);
    connect(btCancel, &QPushButton::clicked, this, [this] { Cancel(); });
    FormCreated();
}

TGeoidsDownloading::~TGeoidsDownloading() { thread_.reset(); }

void TGeoidsDownloading::showEvent(QShowEvent* e) {
    TQVX_MLang_Form::showEvent(e);
    if (thread_) return;
    TGeoidDownloadRequest request;
    request.Mode = Mode == 1 ? 1 : 0;
    request.FileName = FileName;
    request.GeoDataFolder = GetGeoDataDir();
    request.TargetFolder = TargetFolder;
    const platform::HWND window = Handle();
    TGeoidDownloadEvents events;
    // Posting to a window that is gone fails quietly; the thread ends before the window does.
    events.Naming = [this](const std::string& name) {
        QMetaObject::invokeMethod(
            this, [this, text = QString::fromStdString("Dowloading: " + name)] { lbName->setText(text); }, Qt::QueuedConnection);
    };
    events.WorkBegin = [window](int64_t total, int64_t announced) {
        platform::PostMessage(window, kMsgDownloadWorkBegin, static_cast<platform::WPARAM>(total),
                              static_cast<platform::LPARAM>(announced));
    };
    events.Work = [window](int64_t done) {
        platform::PostMessage(window, kMsgDownloadWork, static_cast<platform::WPARAM>(done), 0);
    };
    events.WorkEnd = [window] { platform::PostMessage(window, kMsgDownloadWorkEnd, 0, 0); };
    thread_ = std::make_unique<TGeoidDownloadThread>(Settings, request, std::move(events), [window](bool ok) {
        platform::PostMessage(window, kMsgDownloadFinished, ok ? 1 : 0, 0);
    });
    thread_->Start();
}

void TGeoidsDownloading::WndProc(const platform::WindowMessage& m) {
    switch (m.id) {
        case kMsgDownloadWorkBegin: {
            const auto total = static_cast<int64_t>(m.wParam);
            // The bar counts kilobytes so that files over 2 GB fit its range.
            pbPD->setRange(0, static_cast<int>(std::max<int64_t>(total / 1024, 1)));
            pbPD->setValue(0);
            pbPD->setProperty("bytes", static_cast<qlonglong>(std::max<int64_t>(total, 1)));
            started_.start();
            break;
        }
        case kMsgDownloadWork: {
            const auto done = static_cast<int64_t>(m.wParam);
            const int64_t maximum = std::max<qlonglong>(pbPD->property("bytes").toLongLong(), 1);
            pbPD->setValue(static_cast<int>(std::min<int64_t>(done / 1024, pbPD->maximum())));
            const int64_t seconds = (started_.isValid() ? started_.elapsed() : 0) / 1000 + 1;
            char percent[16];
            std::snprintf(percent, sizeof percent, "%d%%", static_cast<int>(done * 100 / maximum));
            lbInfo->setText(QString::fromStdString("Downloaded: " + FormatByteSize(done) + " of " + FormatByteSize(maximum) +
                                                   "(" + percent + "); Transfer rate: " + FormatByteSize(done / seconds) + "/s"));
            break;
        }
        case kMsgDownloadWorkEnd:
            pbPD->setValue(pbPD->maximum());
            break;
        case kMsgDownloadFinished:
            if (thread_) {
                thread_->WaitFor();
                error_ = thread_->ErrorText();
            }
            finishing_ = true;
            TQVX_MLang_Form::done(m.wParam == 1 ? QDialog::Accepted : QDialog::Rejected);
            break;
        default:
            TQVX_MLang_Form::WndProc(m);
    }
}

void TGeoidsDownloading::Cancel() {
    if (thread_ && !finishing_) {
        thread_->Terminate();
        btCancel->setEnabled(false);
    } else {
        TQVX_MLang_Form::done(QDialog::Rejected);
    }
}

void TGeoidsDownloading::reject() { Cancel(); }

void InstallGeoidDownloadWindow(QWidget* owner, std::function<void()> afterDownload) {
    auto& s = Services();
    s.DownloadSite = TGeoidDownloadSettings::Stored().Server;
    s.ConfirmDownload = [](const std::string& question) {
        return MessageBoxFmt("%s", {question}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) == mrYes;
    };
    s.DownloadTransformFile = [owner, afterDownload](const std::string& fileName) {
        TGeoidsDownloading window(owner);
        window.FileName = fileName;
        const bool ok = window.exec() == QDialog::Accepted;
        if (!ok && !window.ErrorText().empty()) MessageBoxFmt("%s", {window.ErrorText()}, MsgDlgType::Error, {MsgDlgBtn::OK});
        // The systems and cached transformations are rebuilt once the command
        // that asked for the file has finished with them.
        if (ok && afterDownload) QTimer::singleShot(0, owner, afterDownload);
        return ok;
    };
}

}  // namespace qvx
