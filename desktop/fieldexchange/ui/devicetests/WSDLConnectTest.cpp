// The network road against our project-link and shared-storage servers on
// 127.0.0.1, with the real listing tool and shared-storage client, and the
// recording field-software link for the job file's import.
#include "WSDLConnect.h"
#include "YQVZavaForm.h"

#include "ServiceTestHost.h"
#include "fieldexchange/DeviceLinks.h"
#include "mztest/RecordedMessages.h"
#include "DeviceUiTestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QListWidget>

namespace qvx {
namespace {

namespace mz = corvane::morvex_zava;
namespace fs = std::filesystem;

using test::UiApp;

// Waits with a limit of 15000 instead of the helper's own default, since a listing runs an outside
// tool and real local servers.
bool WaitUntil(const std::function<bool()>& done) { return test::WaitFor(done, 15000); }

// File name that AnswerFiles reports first. It is a global because the handlers are plain
// functions that capture nothing, and it outlives the fixture, so a test that changes it has to
// put this value back for the tests that follow.
std::string g_fileName = "Road/Road.quillojob";

void AnswerInfo(const void*, mz::server::IReceiverInfoRequest* r) {
    mz::xMorvexZavaType__xReceiverInfoType info;
    info.Name = "Rover 7";
    info.Id = "7";
    r->SetReceiverInfo(info);
}
// Offers one project. Together with the receiver's own row this gives the row count of 2 that the
// tests wait for.
void AnswerItems(const void*, mz::server::IProjectItemListRequest* r) {
    mz::xMorvexZavaType__xProjectItemListType list;
    mz::xMorvexZavaType__xProjectItemType item;
    item.Name = "Road";
    item.GUID = "{00000001-0000-0000-0000-000000000000}";
    list.ProjectItems.push_back(item);
    r->SetProjectItems(list);
}
// Lists two files whose sizes match what SetUp writes: "job content" is 11 bytes and "notes" is 5.
// Change a text there and the size here has to follow. The one file object is reused, as push_back
// stores a copy.
void AnswerFiles(const void*, mz::server::IProjectFileListRequest* r) {
    mz::xMorvexZavaType__xProjectFileListType list;
    mz::xMorvexZavaType__xProjectFileType file;
    file.FilePath = g_fileName;
    file.FileSize = 11;
    list.ProjectFiles.push_back(file);
    file.FilePath = "Road/notes.txt";
    file.FileSize = 5;
    list.ProjectFiles.push_back(file);
    r->SetProjectFiles(list);
}

// Fixture that runs both servers, a program folder, a projects folder and the list window with its
// manager for each test. Tests play discovery themselves by calling DeviceAnnounced and
// DeviceLeft.
class NetworkRoad : public mztest::ExchangeHost {
protected:
    // The base SetUp has to run before the rest, because linkService, root, temp and url are used
    // from here on. The handlers are attached and the files written before the manager exists, so
    // an announcement can be answered at once.
    void SetUp() override {
        UiApp();
        ExchangeHost::SetUp();
        linkService->OnReceiverInfo().Attach(&AnswerInfo, &key_);
        linkService->OnProjectItemList().Attach(&AnswerItems, &key_);
        linkService->OnProjectFileList().Attach(&AnswerFiles, &key_);
        fs::create_directories(root / "Road");
        mztest::WriteFile(root / "Road" / "Road.quillojob", "job content");
        mztest::WriteFile(root / "Road" / "notes.txt", "notes");
        // The program's folders: the road's libraries and tool, and the recording link.
        programs_ = temp.path() / "program";
        fs::create_directories(programs_ / "WSDL");
        // Links put the built tool, the client library and the recording link, which come from two
        // different build folders, under one program folder. SetDeviceLinkFolder can then point at
        // that single place.
        fs::create_symlink(fs::path(MZ_BINARY_DIR) / "bin" / "WSDL" / "wsdlexport", programs_ / "WSDL" / "wsdlexport");
        fs::create_symlink(fs::path(MZ_BINARY_DIR) / "bin" / "WSDL" / "libssclient.so", programs_ / "WSDL" / "libssclient.so");
        fs::create_symlink(fs::path(MZ_FAKE_LINK_FOLDER) / "libQuilloMorvexZava.so", programs_ / "libQuilloMorvexZava.so");
        SetDeviceLinkFolder(programs_.string());
        projects_ = temp.path() / "projects";
        fs::create_directories(projects_);
        // The text is copied into the lambda by value, so the hook does not depend on this local
        // variable after SetUp returns.
        const std::string folder = projects_.string();
        YQVZavaProgram().ProjectFilesFolder = [folder] { return folder; };
        // Records "name folder" and reports success. An import therefore reaches "Done" here
        // without any real project being read.
        YQVZavaProgram().ImportFieldProject = [this](const std::string& f, const std::string& name) {
            imported_.push_back(name + " " + f);
            return true;
        };
        // The earlier message service is kept so that TearDown can put it back; until then the
        // messages go to messages_, where tests script the answers.
        previous_ = SetMessageDialogService(messages_);
        form_ = TQVX_YQVZavaForm::ShowYQVZavaForm();
        manager_ = std::make_unique<TWSDLC>(*form_);
    }
    // Takes things down in the reverse order: the manager first, as it was built on the form, then
    // the form, then the global hooks, one of which captures this fixture, and the servers last.
    void TearDown() override {
        manager_.reset();
        if (form_) form_->close();
        // Objects given to deleteLater are destroyed here and now. Without this the closed window
        // could live on into the next test, since no event loop returns in between.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        YQVZavaProgram() = {};
        SetDeviceLinkFolder("");
        SetMessageDialogService(previous_);
        ExchangeHost::TearDown();
    }
    // The download thread as the manager's start makes it, without discovery.
    void StartExchange() {
        exchange_ = std::make_unique<TWSDLExchangeThread>(form_->Handle(), 0);
        ASSERT_EQ(exchange_->Start(), "");
    }

    int key_ = 0;
    fs::path programs_, projects_;
    std::vector<std::string> imported_;
    std::shared_ptr<mztest::RecordedMessages> messages_ = std::make_shared<mztest::RecordedMessages>();
    std::shared_ptr<MessageDialogService> previous_;
    TQVX_YQVZavaForm* form_ = nullptr;
    std::unique_ptr<TWSDLC> manager_;
    std::unique_ptr<TWSDLExchangeThread> exchange_;
};

// Needs no StartDownloads: announcing a receiver is enough to have its projects and files listed.
// The row starts as "Connection to" plus the address and takes the receiver's name once the
// listing is in.
TEST_F(NetworkRoad, ReceiverIsListedOnceWithItsProjects) {
    manager_->DeviceAnnounced("MorvexZava", url);
    EXPECT_EQ(form_->RowText(0), "Connection to " + url);
    // The same receiver announced again (Hello, then ProbeMatch) adds no row.
    manager_->DeviceAnnounced("MorvexZava", url);
    // Another service, or an address that is no http URL, is not taken.
    manager_->DeviceAnnounced("Printer", "http://127.0.0.2:1/");
    manager_->DeviceAnnounced("MorvexZava", "http://x\" --evil/");
    // Two rows are one receiver and one project. A second row for the repeated receiver, or one
    // for a refused announcement, would break this count.
    ASSERT_TRUE(WaitUntil([&] { return form_->RowCount() == 2; })) << form_->RowText(0);
    EXPECT_EQ(form_->RowText(0), "Rover 7");
    EXPECT_EQ(form_->EntryAt(0)->State, TYQVZavaBase::kDeviceReady);
    EXPECT_EQ(form_->RowText(1), "Road");
    auto* project = dynamic_cast<TWSDLProject*>(form_->EntryAt(1));
    ASSERT_NE(project, nullptr);
    ASSERT_EQ(project->ProjectFiles.size(), 2u);
    // The local path is built from projects folder, receiver name, project and file, so equal
    // project names on two receivers do not meet in one folder.
    EXPECT_EQ(project->ProjectFiles[0].LocalPath, (projects_ / "Rover 7" / "Road" / "Road.quillojob").string());
    // The .quillojob entry is picked as the job file, and the text file is not.
    EXPECT_EQ(project->JobFile, project->ProjectFiles[0].LocalPath);
    // A farewell takes the receiver and its projects away.
    manager_->DeviceLeft(url);
    // Checked without waiting: DeviceLeft has removed the rows by the time it returns.
    EXPECT_EQ(form_->RowCount(), 0);
}

// Follows one project through the whole road: announce, list, check, download both files, then
// hand the folder to the import hook.
TEST_F(NetworkRoad, CheckedProjectIsDownloadedAndImported) {
    // Start functions on this road return an error text, so an empty string means success.
    ASSERT_EQ(manager_->StartDownloads(), "");
    manager_->DeviceAnnounced("MorvexZava", url);
    ASSERT_TRUE(WaitUntil([&] { return form_->RowCount() == 2; }));
    form_->SetChecked(1, true);
    form_->ImportClick();
    // CurrentIndex is -1 while no run is under way, so its return to -1 marks the end of the run.
    ASSERT_TRUE(WaitUntil([&] { return form_->CurrentIndex == -1; }));
    EXPECT_EQ(form_->RowText(1), "Road\tDone") << messages_->Texts();
    const fs::path folder = projects_ / "Rover 7" / "Road";
    EXPECT_EQ(mztest::ReadFile(folder / "Road.quillojob"), "job content");
    EXPECT_EQ(mztest::ReadFile(folder / "notes.txt"), "notes");
    // No file with the .part ending may be left beside the finished one.
    EXPECT_FALSE(fs::exists(folder / "Road.quillojob.part"));
    // Two files were downloaded but the hook ran once: the import is per project and gets the
    // folder, not the single files.
    ASSERT_EQ(imported_.size(), 1u);
    EXPECT_EQ(imported_[0], "Road " + folder.string());
    // Export is not offered on this road and ends the run.
    form_->ExchangeFile = form_->WorkFolder + "yqv";
    form_->ExportClick();
    ASSERT_TRUE(WaitUntil([&] { return form_->CurrentIndex == -1; }));
    EXPECT_EQ(form_->RowText(1), "Road\tNot supported");
}

TEST_F(NetworkRoad, FailedFileIsSkippedOnlyWhenTheUserSaysSo) {
    ASSERT_EQ(manager_->StartDownloads(), "");
    // AnswerFiles still lists notes.txt after it is gone from the disk, so the listing succeeds
    // and the failure comes at the download.
    fs::remove(root / "Road" / "notes.txt");
    manager_->DeviceAnnounced("MorvexZava", url);
    ASSERT_TRUE(WaitUntil([&] { return form_->RowCount() == 2; }));
    form_->SetChecked(1, true);
    // "No": go on without the file; the row says that one was skipped.
    messages_->answers = {mrNo};
    form_->ImportClick();
    ASSERT_TRUE(WaitUntil([&] { return form_->CurrentIndex == -1; }));
    // The question is whether to cancel, so mrNo continues the import and mrYes stops it. The
    // message names the file as the receiver lists it.
    EXPECT_TRUE(messages_->Showed("\"Road/notes.txt\"\nCancel import?")) << messages_->Texts();
    EXPECT_EQ(form_->RowText(1), "Road\tDone (1 file(s) skipped)");
    // "Yes": the import is cancelled and nothing is imported.
    imported_.clear();
    messages_->answers = {mrYes};
    form_->ImportClick();
    ASSERT_TRUE(WaitUntil([&] { return form_->CurrentIndex == -1; }));
    EXPECT_EQ(form_->RowText(1), "Road\tCanceled");
    // The record was emptied between the two runs, because the first one did import; an entry now
    // could only come from the cancelled run.
    EXPECT_TRUE(imported_.empty());
}

// A bad name costs that one file, not the project. Taken from the receiver's folder projects/Rover
// 7, "../../x" would land at x beside the projects folder, which is the path checked at the end.
TEST_F(NetworkRoad, FileNamesLeavingTheFolderAreRefused) {
    g_fileName = "../../x";
    manager_->DeviceAnnounced("MorvexZava", url);
    ASSERT_TRUE(WaitUntil([&] { return form_->RowCount() == 2; }));
    // Put back only after the wait, when the listing has been answered. Done earlier, the server
    // could still send the good name and the refusal would not be tested.
    g_fileName = "Road/Road.quillojob";
    auto* project = dynamic_cast<TWSDLProject*>(form_->EntryAt(1));
    ASSERT_NE(project, nullptr);
    ASSERT_EQ(project->ProjectFiles.size(), 1u);
    EXPECT_EQ(project->ProjectFiles[0].RemoteName, "Road/notes.txt");
    // The reason stands in the status part of the row, after the tab, with the name quoted as
    // received.
    EXPECT_EQ(form_->RowText(1), "Road\tRefused file name \"../../x\"");
    EXPECT_FALSE(fs::exists(temp.path() / "x"));
}

TEST_F(NetworkRoad, ListingErrorsShowOnTheReceiverRow) {
    // A listing tool that finds no service writes its error text, not a document.
    const std::string closed = "http://127.0.0.1:" + std::to_string(mztest::FreePort()) + "/";
    // The port was free when asked for, so the tool finds nobody to answer at this address.
    manager_->DeviceAnnounced("MorvexZava", closed);
    ASSERT_TRUE(WaitUntil([&] {
        // rfind with position 0 tests for a prefix. The row has to keep its "Connection to" text
        // and have something added, which tells the error apart from the row as first inserted.
        return form_->RowText(0).rfind("Connection to " + closed, 0) == 0 &&
               form_->RowText(0).size() > ("Connection to " + closed).size();
    }));
    // A '<' would mean that markup had got into the row instead of a plain message.
    EXPECT_EQ(form_->RowText(0).find('<'), std::string::npos) << form_->RowText(0);
}

// Tables for the two functions that judge text from the network; an empty result means refused.
// Neither needs a server or a window.
TEST(NetworkNames, FilesAndAddressesFromTheNetwork) {
    const std::string base = "/p";
    const struct {
        const char *receiver, *project, *remote, *local;
    } files[] = {
        {"Rover", "Road", "Road/Road.quillojob", "/p/Rover/Road/Road.quillojob"},
        {"Rover", "Road", "data/Road/a/b.obs", "/p/Rover/Road/a/b.obs"},
        {"Rover", "Road", "other/x.obs", "/p/Rover/Road/x.obs"},
        {"Rover", "Road", "Road\\win\\y.obs", "/p/Rover/Road/win/y.obs"},
        {"Rover", "Road", "../../x", ""},
        {"Rover", "Road", "Road/../../x", ""},
        {"Rover", "Road", "/etc/passwd", ""},
        {"Rover", "Road", "C:\\x", ""},
        {"../up", "Road", "Road/a", ""},
        {"Rover", "..", "x", ""},
    };
    // Everything up to the project's own folder is dropped, so "data/Road/a/b.obs" keeps
    // "a/b.obs". Where that folder does not occur, as in "other/x.obs", the file name alone is
    // kept. Backslashes separate folders too. A "..", a leading slash or a drive letter refuses
    // the file, and the receiver and project names are checked as well.
    for (const auto& f : files) EXPECT_EQ(ProjectFileLocalPath(base, f.receiver, f.project, f.remote), f.local) << f.remote;
    const struct {
        const char *xaddrs, *address;
    } addresses[] = {
        {"http://192.168.1.2:8080", "http://192.168.1.2:8080"},
        {"http://rover-7.local:8080/MorvexZava", "http://rover-7.local:8080/MorvexZava"},
        {"http://[fe80::1]:8080/ http://10.0.0.1/", "http://[fe80::1]:8080/"},
        {"https://192.168.1.2", ""},
        {"ftp://x", ""},
        {"http://a\"b", ""},
        {"http://a/b\"c", ""},
        {"http://", ""},
        {"", ""},
    };
    for (const auto& a : addresses) EXPECT_EQ(CheckedReceiverAddress(a.xaddrs), a.address) << a.xaddrs;
}

}  // namespace
}  // namespace qvx
