// A program start for one test: private folders (every folder of the
// program overridden by its environment variable), the generated templates,
// the data module on a fresh parameter database, a message service that
// records every text and answers as the test says, and project files
// written from the template.
#pragma once

#include "MainForm.h"
#include "StatusMessage.h"
#include "ProjectLists.h"
#include "MainWindowRows.h"
#include "ThemeIcons.h"
#include "calculator/DopReport.h"
#include "coordsys/CSTrans.h"
#include "coordsys/CoordSysInstall.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/YQVCoordSys.h"
#include "core/DataModule.h"
#include "core/Folders.h"
#include "core/MessageDialog.h"
#include "core/ProjectFiles.h"
#include "core/ResStrings.h"
#include "processing/ProcessManager.h"
#include "rawfiles/NativeLogWriter.h"
#include "rawfiles/RinexNavReader.h"
#include "rawfiles/RinexReader.h"
#include "mztest/TestFolder.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvx::test {

namespace fs = std::filesystem;

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "desktop_mainwindow_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Answers the next modal dialog of class T once it shows.
template <class T>
void AnswerDialog(std::function<void(T&)> answer) {
    QTimer::singleShot(0, [answer] {
        for (int i = 0; i < 200; ++i) {
            if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
                answer(*d);
                return;
            }
            QTest::qWait(10);
        }
    });
}

// The report files the program opens, recorded instead of shown while the
// object lives; the previous opener comes back with it, also when a test
// stops at a failed assertion.
class RecordedReportOpens {
public:
    RecordedReportOpens()
        : old_(SetReportFileOpener([this](const std::string& p) {
              opened.push_back(p);
              return true;
          })) {}
    ~RecordedReportOpens() { SetReportFileOpener(std::move(old_)); }
    RecordedReportOpens(const RecordedReportOpens&) = delete;
    RecordedReportOpens& operator=(const RecordedReportOpens&) = delete;

    std::vector<std::string> opened;

private:
    TMP_FileOpener old_;
};

class RecordingDialogs : public MessageDialogService {
public:
    int Show(const MessageDialogRequest& r) override {
        texts.push_back(r.text);
        if (onShow) onShow(r);
        return r.buttons.Has(MsgDlgBtn::Yes) ? answer : mrOk;
    }
    void ShowStandardError(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
    int answer = mrYes;
    std::function<void(const MessageDialogRequest&)> onShow;
};

// <station>.qrl as the native log writer writes it from the RINEX file
// <station>0920.05o (testdata/rinex) with its navigation file.
std::string WriteReceiverLog(const fs::path& folder, const std::string& station = "0759");

class ProgramFixture : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        root = mztest::MakeTempFolder("mainform-").string();
        for (const char* d : {"appdata", "common", "config", "docs", "temp", "param", "projects"})
            fs::create_directories(root / d);
        const fs::path bin = fs::path(MZ_BINARY_DIR) / "bin";
        ::setenv("MZ_PROGRAM_DIR", bin.c_str(), 1);
        ::setenv("MZ_APPDATA_DIR", (root / "appdata").c_str(), 1);
        ::setenv("MZ_COMMON_APPDATA_DIR", (root / "common").c_str(), 1);
        ::setenv("MZ_CONFIG_DIR", (root / "config").c_str(), 1);
        ::setenv("MZ_DOCUMENTS_DIR", (root / "docs").c_str(), 1);
        ::setenv("MZ_TEMP_DIR", (root / "temp").c_str(), 1);
        ::setenv("MZ_REGISTRY_FILE", (root / "config" / "registry.ini").c_str(), 1);
        ClearDirs();
        InitDirs();
        InstallIconTheme();
        dialogs = std::make_shared<RecordingDialogs>();
        SetMessageDialogService(dialogs);
        StartData();
    }
    void TearDown() override {
        form.reset();
        // Hooks a test installed into the coordinate-system engine point at
        // this test's data module: the next test must not reach them.
        Services() = CoordSysServices{};
        data.reset();
        SetMessageDialogService(nullptr);
        TQVX_ResStrings::Instance().Database = nullptr;
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // The data module as the program makes it, on the parameter folder of the test.
    void StartData() {
        data = std::make_unique<TQVX_DataForm>((root / "param").string() + "/");
        data->DataModuleCreate();
        ASSERT_TRUE(data->ParamDatabase);
        ASSERT_TRUE(data->Params);
    }
    // Ends the program (saving the settings) and starts it again.
    void Restart() {
        form.reset();
        data.reset();
        StartData();
    }
    TQVX_MainForm& Form(std::vector<std::string> args = {}) {
        form = std::make_unique<TQVX_MainForm>(*data, std::move(args));
        form->show();
        Events();
        return *form;
    }
    std::string NewProject(const std::string& name) {
        const std::string path = (root / "projects" / (name + ".wqa")).string();
        EXPECT_TRUE(WriteProjectFile(path));
        return path;
    }
    static void Events(int ms = 50) {
        QCoreApplication::processEvents();
        QTest::qWait(ms);
        QCoreApplication::processEvents();
    }
    // Waits until done() holds or timeoutMs passed.
    static bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
        for (int waited = 0; waited < timeoutMs; waited += 20) {
            if (done()) return true;
            QTest::qWait(20);
        }
        return done();
    }
    // The program on a new project into which Import files brought the
    // files; the project's path.
    std::string OpenAndImport(const std::string& project, const std::vector<std::string>& files) {
        const std::string path = NewProject(project);
        Form({path});
        Events();
        form->SelectOpenFileNames = [files](const std::string&, const std::string&) { return files; };
        form->Action("miImportFiles")->trigger();
        Events();
        return path;
    }
    // The native logs of the pair 0759 and 3040 in the projects folder.
    std::vector<std::string> PairLogs() const {
        return {WriteReceiverLog(root / "projects", "0759"), WriteReceiverLog(root / "projects", "3040")};
    }
    std::string Caption() const { return form->windowTitle().toStdString(); }
    // The coordinate-system engine on this test's data module with the
    // build's coordinate library, and the open project's WGS 84 row loaded
    // as the manager's system. False when the library does not load.
    bool UseProjectWgs84() {
        InstallCoordSysServices(*data);
        if (!LoadCoordLibrary()) return false;
        TQVX_YQVCoordSys wgs;
        wgs.LoadProjectRow();
        form->Lists().Manager().LoadCoordSystems();
        return true;
    }

    fs::path root;
    std::shared_ptr<RecordingDialogs> dialogs;
    std::unique_ptr<TQVX_DataForm> data;
    std::unique_ptr<TQVX_MainForm> form;
};

inline std::string WriteReceiverLog(const fs::path& folder, const std::string& station) {
    const fs::path work = folder / (station + "-source.wqa");
    EXPECT_TRUE(WriteProjectFile(work.string()));
    auto project = TXNV_Database::Create(work.string(), "");
    const std::string rinex = std::string(MZ_TESTDATA_DIR) + "/rinex/" + station + "0920.05";
    TQVX_RinexNavReader nav(rinex + "n", project.get());
    nav.Import();
    TQVX_RinexReader obs(rinex + "o", project.get(), nullptr);
    obs.SetLogSink([](const std::string&) {});
    obs.Import();
    const int32_t rec = mainrows::AddRecordsetOfFile(*project, obs.FileID(), station);
    const std::string out = (folder / (station + ".qrl")).string();
    TQVX_QRL_Writer w(out, project.get(), nullptr);
    w.Open(out);
    w.Prepare(rec);
    w.WriteLog();
    w.Close();
    return out;
}

}  // namespace qvx::test
