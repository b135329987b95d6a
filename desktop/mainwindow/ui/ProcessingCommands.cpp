// Online processing: the automatic-processing server, "Send to process"
// and the processed project coming back.
#include "MainForm.h"
#include "ProjectLists.h"
#include "MapPanel.h"
#include "core/DataModule.h"
#include "core/ProgramMessages.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "project/ProjectProperties.h"
#include "processing/ProcessManager.h"
#include "MapSheetCommands.h"
#include "ProgressForm.h"
#include "LocalDatumDlgForm.h"
#include "LocalizationDlgForm.h"
#include "NMEADlg.h"
#include "receivers/ReceiverShell.h"
#include "core/Exceptions.h"
#include "project/MapServices.h"
#include "WSDLConnect.h"
#include "core/RegistryValues.h"
#include "shell/LocalProcessingService.h"
#include "shell/QvxClient.h"
#include <QPointer>
#include "WaitCursor.h"

#include <QStatusBar>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include "utils/DurableReplace.h"

#include <algorithm>
#include <filesystem>

namespace qvx {

namespace fs = std::filesystem;

namespace {

// The last line of a text that is not empty, without its line end.
std::string LastLine(const std::string& text) {
    const size_t end = text.find_last_not_of("\r\n");
    if (end == std::string::npos) return {};
    const size_t newline = text.find_last_of("\r\n", end);
    const size_t begin = newline == std::string::npos ? 0 : newline + 1;
    return text.substr(begin, end + 1 - begin);
}

}  // namespace

TQVX_Client* TQVX_MainForm::CurrentClient() const { return static_cast<TQVX_Client*>(client_); }

void TQVX_MainForm::SetAutoProcessServer() {
    if (!data_.Params) return;
    TQVXNMEADlg& dlg = NMEADlg();
    dlg.LayoutForAutoProcess();
    // The first choice is the processing service of this computer (the
    // setting empty); the dialog serves the NMEA layers too, so it goes again.
    dlg.FirstChoice = kLocalProcessingChoice;
    dlg.FillEntries();
    const std::string current = data_.Params->MPServerProcess;
    dlg.SelectMountPoint(current.empty() ? kLocalProcessingChoice : current);
    const bool accepted = dlg.exec() == QDialog::Accepted;
    const std::string chosen = dlg.MountPoint();
    dlg.FirstChoice.clear();
    dlg.FillEntries();
    if (accepted) data_.Params->MPServerProcess = chosen == kLocalProcessingChoice ? std::string() : chosen;
}

void TQVX_MainForm::SendToProcess(int kind) {
    if (!ProjectContext().ProjectOpen || !data_.ParamDatabase) return;
    const std::string mount = data_.Params ? data_.Params->MPServerProcess : std::string();
    std::string host, user, password;
    int port = 0;
    const bool local = mount.empty();
    if (local) {
        // No server chosen: the processing service of this machine.
        if (!localService_) localService_ = std::make_unique<TLocalProcessingService>(TLocalServiceSettings::Stored());
        std::string error;
        bool started = false;
        {
            WaitCursor cursor;
            started = localService_->Start(error);
        }
        if (!started) {
            ShowError("The processing service did not start: " + error);
            return;
        }
        host = "127.0.0.1";
        port = localService_->Port();
        user = localService_->User();
        password = localService_->Password();
    } else {
        // The mount point's row of the source table names the service's server and login.
        auto rs = data_.ParamDatabase->OpenRecordsetBound("SELECT * FROM [SourceTable] WHERE Mountpoint = ?", {mount});
        if (rs->Eof())
            throw ExceptionQVX::CreateFmt(
                "The processing server %s is not in the source table: choose a processing server in Project > Set "
                "auto process server",
                mount);
        host = rs->GetString("Host");
        port = std::atoi(rs->GetString("Port").c_str());
        user = rs->GetString("Login");
        password = rs->GetString("Password");
    }
    auto* client = new TQVX_Client(host, port > 0 ? port : 21, user, password);
    std::fill(password.begin(), password.end(), '\0');
    client->PollInterval = ProcessPollInterval;
    // Ticks without a result before "Session timeout" (the setting
    // Processing\PollLimit, 50 when not set; 0: no limit). The local service
    // rewrites its progress file while it works, so it is cut off only when
    // it stops reporting.
    const int32_t limit = RegReadInt("Processing", "PollLimit");
    client->MaxPolls = limit == kRegMissingInt || limit < 0 ? 50 : limit;
    client->ProgressResetsLimit = local;
    client->setParent(this);
    client_ = client;
    QPointer<TQVX_Client> guard(client);
    connect(client, &QObject::destroyed, this, [this, client] {
        if (client_ == client) client_ = nullptr;
    });
    // The session's progress window; the session cannot be cancelled.
    QPointer<TXNV_ProgressForm> progress = new TXNV_ProgressForm(this);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->setWindowTitle(QString::fromStdString("Process --- " + properties_->ProjectName));
    progress->CancelBtn->setEnabled(false);
    progress->ProgressLabel->setWordWrap(true);
    if (kind == 2) progress->lbItems->setText("By CORS: with the reference-station record sets already in the project");
    // A share below 0 carries the text of the service's progress file.
    client->OnProgress = [progress](double fraction, const std::string& text) {
        if (!progress) return;
        if (fraction >= 0)
            progress->Gauge->setValue(progress::Percent(fraction));
        else
            progress->ProgressLabel->setText(QString::fromStdString(text));
    };
    client->OnDone = [this, progress, client](const std::string& sent, const std::string& downloaded) {
        if (progress) progress->close();
        // What the service said of the result: a file it did not process
        // comes back as it was sent, with the reason.
        const std::string note = client->LastProgress();
        ProcessedProjectReady(sent, downloaded);
        if (note.rfind("Not processed: ", 0) == 0)
            ShowError(note.substr(0, note.find_first_of("\r\n")));
        else if (!note.empty())
            ReportDone(LastLine(note));
    };
    client->OnError = [this, progress](const std::string&, const std::string& message) {
        if (progress) progress->close();
        ShowError(message);
    };
    const std::string project = properties_->ProjectFolder + properties_->ProjectName + ".wqa";
    // As sent: the processed copy replaces it only while the project has not changed since.
    {
        std::error_code ec;
        SentProject s;
        s.Path = project;
        s.Size = fs::file_size(project, ec);
        if (!ec) s.Time = fs::last_write_time(project, ec);
        if (ec)
            sent_.reset();
        else
            sent_ = s;
    }
    client->Start(project, properties_->ProjectFolder, kind);
    if (progress) {
        if (guard && !guard->Ended())
            progress->show();
        else
            progress->close();
    }
}

void TQVX_MainForm::ProcessedProjectReady(const std::string& sentProject, const std::string& downloadedFile) {
    // One file a project: the processed copy replaces the project it came from
    // (when that is still the one open and has not changed since it was sent),
    // once the project is closed. A project changed meanwhile keeps its file,
    // and the copy is opened beside it under a name of its own.
    std::string changed;
    if (sent_ && sent_->Path == sentProject && ProjectContext().ProjectOpen &&
        fs::path(properties_->ProjectFolder + properties_->ProjectName + ".wqa") == fs::path(sentProject)) {
        std::error_code ec;
        const uintmax_t size = fs::file_size(sentProject, ec);
        const auto time = ec ? fs::file_time_type{} : fs::last_write_time(sentProject, ec);
        if (!ec && size == sent_->Size && time == sent_->Time) {
            sent_.reset();
            replacement_ = downloadedFile;
            if (data_.Params) data_.Params->PendingProjectPath = sentProject;
            platform::PostMessage(Handle(), kMsgOpenPendingProject, 0, 0);
            return;
        }
        changed = "The project changed after it was sent: ";
    }
    sent_.reset();
    const std::string target = ProcessedProjectPath(sentProject, downloadedFile, NowLocalDateTime());
    std::string error;
    if (!TakeProcessedProject(downloadedFile, target, &error)) {
        ShowError(error);
        return;
    }
    if (data_.Params) data_.Params->PendingProjectPath = target;
    platform::PostMessage(Handle(), kMsgOpenPendingProject, 0, 0);
    if (!changed.empty())
        MessageBoxFmt("%s", {changed + "the processed project is " + target + "; " + sentProject + " is kept as it is"},
                      MsgDlgType::Warning, {MsgDlgBtn::OK});
}

bool TQVX_MainForm::ReplaceByProcessedProject(const std::string& project, const std::string& processed, std::string& why) {
    try {
        // The copy takes the project's place in one rename, synced: a crash
        // leaves the old project or the new one, never neither.
        durable::Replacement replacement(project, false);
        std::error_code ec;
        fs::rename(processed, replacement.Path(), ec);
        if (ec) {
            why = "Can't move " + processed + " beside " + project + ": " + ec.message();
            return false;
        }
        if (!replacement.Commit(ec)) {
            fs::rename(replacement.Path(), processed, ec);
            why = "Can't replace " + project + ": " + ec.message();
            return false;
        }
    } catch (const std::exception& e) {
        why = "Can't replace " + project + ": " + e.what();
        return false;
    }
    return true;
}

}  // namespace qvx
