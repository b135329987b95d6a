// MorvexZava: program start. Sets up the message dialogs and the
// application's exception handler, creates the data module (folders,
// coordinate library, parameter database, texts, settings), installs the
// services the project upgrade calls on, then opens the main window with
// the command line and runs until it closes.
#include "GeoidsDownloading.h"
#include "MainForm.h"
#include "ProjectLists.h"
#include "processing/ProcessManager.h"
#include "QtMessageDialog.h"
#include "ThemeIcons.h"
#include "shell/ColumnManagers.h"
#include "coordsys/CSTrans.h"
#include "coordsys/CoordSysInstall.h"
#include "RasterWindows.h"
#include "NTRIPServersForm.h"
#include "ExportChoosers.h"
#include "TextImportInstall.h"
#include "PhaseCenterForm.h"
#include "importexport/AntennaDatabase.h"
#include "platform/ShellFolders.h"
#include "importexport/VectorOutputFile.h"
#include "coordsys/geoid/GeoidModels.h"
#include "coordsys/legacy/LegacyDefinitions.h"
#include "coordsys/legacy/LegacyDisplay.h"
#include "core/DataModule.h"
#include "core/ExceptionHandler.h"
#include "core/Folders.h"
#include "core/Format.h"
#include "core/MessageDialog.h"
#include "core/VersionControl.h"
#include "gnss/FileHeader.h"
#include "platform/WindowMessages.h"
#include "receivers/MainThreadQueue.h"
#include "receivers/ReceiverShell.h"
#include "receivers/RinexFtp.h"

#include <QApplication>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Exceptions that escape an event handler end in the application's handler
// instead of ending the program.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            qvx::HandleApplicationException(std::current_exception());
            return false;
        }
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    qvx::PrepareWebView();
    Application app(argc, argv);
    // The window toolkit has set the C locale from the environment; the
    // program's own number settings come from the same place, while files
    // keep the C library's decimal point.
    qvx::KeepCLibraryNumbersInCLocale();
    qvx::SetFormatSettings(qvx::FormatSettingsFromEnvironment());
    QApplication::setApplicationName(QStringLiteral("MorvexZava"));
    qvx::SetMessageDialogService(std::make_shared<qvx::QtMessageDialogService>());
    qvx::InstallIconTheme();
    qvx::TXNVExceptionHandler handler;

    // Satellite statistics of every imported file, when an old project's upgrade asks for them.
    qvx::UpgradeServices().BuildAllSatArrays = [](qvx::TXNV_Database& project, qvx::TQVX_BaseObject&) {
        qvx::TQVX_FileHeader header(&project, nullptr);
        header.RebuildAll();
    };
    // The project rows of the legacy systems and the reference points' systems and coordinates.
    qvx::InstallLegacyUpgradeServices();
    // The project's display system of the legacy tables.
    qvx::InstallLegacyDisplay();
    qvx::InstallGeoidModels();

    auto data = std::make_unique<qvx::TQVX_DataForm>();
    // The coordinate-system engine reads the parameter and project databases
    // and the project's reference epoch through the data module.
    qvx::InstallCoordSysServices(*data);
    // The exports' coordinate-system and DXF options dialogs.
    qvx::InstallExportChoosers();
    // The import log viewer and the antenna calibration import.
    qvx::InstallTextImports();
    // The georeference files' dialogs and the raster style window.
    qvx::InstallRasterWindows();
    // The antenna properties dialog's phase-centre dialog and diagram.
    qvx::InstallAntennaWindows();
    // The processing manager's binary vector files ("Export to..." > "O-file").
    qvx::InstallVectorFileWriter();
    data->LoadCoordinateLibrary = [] {
        try {
            return qvx::LoadCoordLibrary();
        } catch (const std::exception& e) {
            qvx::MessageBoxFmt("%s", {std::string(e.what())}, qvx::MsgDlgType::Error, {qvx::MsgDlgBtn::OK});
            return false;
        }
    };
    try {
        qvx::InitDirs();
        data->DataModuleCreate();
    } catch (...) {
        qvx::HandleApplicationException(std::current_exception());
        return 1;
    }
    if (data->Aborted || data->TerminateRequested || !data->ParamDatabase) return 1;
    // A new parameter database gets the shipped antenna calibrations.
    try {
        qvx::LoadShippedAntennas(*data->ParamDatabase, (platform::ProgramDir() / "Antennas").string());
    } catch (const std::exception& e) {
        qvx::MessageBoxFmt("The shipped antenna calibrations were not read: %s", {std::string(e.what())},
                           qvx::MsgDlgType::Warning, {qvx::MsgDlgBtn::OK});
    }

    // Receiver and stream links hand their data to this thread through the
    // event loop; the receiver shell works on the open databases.
    auto& links = qvx::TQVX_MainThreadQueue::Instance();
    links.SetMainThread(std::this_thread::get_id());
    links.SetWakeup([] {
        QMetaObject::invokeMethod(
            qApp, [] { qvx::TQVX_MainThreadQueue::Instance().ProcessPending(); }, Qt::QueuedConnection);
    });
    // Epochs without ephemerides fetch the day's navigation files by FTP.
    qvx::InstallEphemerisDownload();
    qvx::ReceiverShellSettings().Param = [d = data.get()] { return d->ParamDatabase.get(); };
    qvx::ReceiverShellSettings().Project = [d = data.get()] { return d->ProjectDatabase.get(); };
    auto& notices = qvx::TQVX_ReceiverNotices::Instance();
    notices.ToAllForms = [](uint32_t m, uintptr_t w, intptr_t l) { platform::PostToAllWindows(m, w, l); };

    int code = 0;
    {
        // The grids' column settings live as long as the windows that use them.
        qvx::TQVX_ColumnManagers columns(data->ParamDatabase.get());
        std::vector<std::string> args;
        for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
        qvx::TQVX_MainForm window(*data, std::move(args));
        const platform::HWND main = window.Handle();
        notices.ToMainWindow = [main](uint32_t m, uintptr_t w, intptr_t l) { platform::PostMessage(main, m, w, l); };
        // Missing grid and geoid files are fetched through the download window;
        // the project's systems are then loaded again to take the new file.
        qvx::InstallGeoidDownloadWindow(&window, [&window] { window.Lists().Manager().LoadCoordSystems(); });
        window.show();
        code = QApplication::exec();
        // The links end while the databases they write to are still open.
        qvx::FreeReceiverShell();
        notices.ToMainWindow = {};
    }
    links.SetWakeup({});
    // The main window has saved the settings; the data module closes the
    // databases (compacting the last project when asked) after it.
    data.reset();
    return code;
}
