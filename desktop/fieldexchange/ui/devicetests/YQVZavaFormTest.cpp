/*
 * Drives the device list window, first with fake entries and then through the cable road with a
 * folder posing as the device and a recording link library. A run starts from a click, goes
 * through the checked rows one at a time and moves on when a step's result arrives as a posted
 * message. Tests therefore wait for CurrentIndex to return to -1 before they look at rows or logs.
 * The window, the message service, the program hooks and the installed device are shared by the
 * whole process, so each fixture puts them back.
 */
#include "ActiveSyncConnect.h"
#include "YQVZavaForm.h"

#include "core/ProgramMessages.h"
#include "fieldexchange/DeviceLinks.h"
#include "mztest/RecordedMessages.h"
#include "DeviceUiTestSupport.h"

#include <platform/Rapi.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qvx {
namespace {

namespace fs = std::filesystem;

using test::UiApp;
using test::WaitFor;

// Binary mode keeps CR LF as written, which the control point test compares. A missing file gives
// an empty string, so a call log not yet written reads as no calls.
std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A row whose job actions record their call and answer with a scripted result.
class TFakeEntry : public TYQVZavaBase {
public:
    // State has to be set before IsJob is asked. Device rows get no actions here, so a command on
    // one finds nothing to call unless the test sets an action itself. The log is held by
    // reference and has to outlive the entry.
    TFakeEntry(const std::string& caption, int state, std::vector<std::string>& log, TFakeEntry* device = nullptr)
        : device_(device), log_(log) {
        Caption = caption;
        State = state;
        if (IsJob()) {
            OnImport = [this](TQVX_YQVZavaForm& f) { Step(f, 0); };
            OnExport = [this](TQVX_YQVZavaForm& f) { Step(f, 1); };
            // Also logs the exchange file and the two point flags as digits: with both kinds
            // present the line ends in "11".
            OnExportControlPoints = [this](TQVX_YQVZavaForm& f) {
                log_.push_back("points " + f.ExchangeFile + " " + std::to_string(f.HasLocalPoints) +
                               std::to_string(f.HasWgs84Points));
                Step(f, 2);
            };
        }
    }
    TYQVZavaBase* GetDevice() override { return device_; }
    // Called when the step's message has reached the window. A cancelled result also sets
    // CurrentIndex to kZavaCanceled, which stops the run before the next row; any other result
    // lets it go on.
    void Completed(int operation, int result) override {
        log_.push_back("done " + Caption + " " + std::to_string(operation) + " " + std::to_string(result));
        if (result == kZavaCanceled) {
            SetStatus("\tCanceled");
            TQVX_YQVZavaForm::Instance()->CurrentIndex = kZavaCanceled;
        } else {
            SetStatus("\tDone");
        }
    }
    // Result the next step will report. It is read when the step starts, so set it before the
    // click.
    int Result = 0;

private:
    // Posts the result instead of calling Completed directly, so a step ends in a later event, as
    // it would with a worker. The operation travels in wParam and comes back to Completed: 0
    // import, 1 export, 2 control points.
    void Step(TQVX_YQVZavaForm& f, int operation) {
        log_.push_back("start " + Caption);
        platform::PostMessage(f.Handle(), kMsgJobStepDone, static_cast<platform::WPARAM>(operation), Result);
    }
    TFakeEntry* device_;
    std::vector<std::string>& log_;
};

// Messages the list posts to the main window.
struct TMainWindow {
    // Declared before the window, whose handler appends to it, so it is built earlier and
    // destroyed later.
    std::vector<platform::WindowMessage> got;
    platform::MessageWindow window{nullptr, [this](const platform::WindowMessage& m) { got.push_back(m); }};
};

class YQVZavaList : public ::testing::Test {
protected:
    // The main window's handle is in place before any run, since the notice after an import is
    // posted there.
    void SetUp() override {
        UiApp();
        previous_ = SetMessageDialogService(messages_);
        YQVZavaProgram().MainWindow = main_.window.Handle();
        form_ = TQVX_YQVZavaForm::ShowYQVZavaForm();
    }
    // Entries go first, while the window can still drop their rows. The window is then looked up
    // through Instance, not form_, because some tests have already closed it and left form_
    // pointing at nothing valid.
    void TearDown() override {
        entries_.clear();
        if (TQVX_YQVZavaForm::Instance()) {
            TQVX_YQVZavaForm::Instance()->close();
            QApplication::processEvents();
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        YQVZavaProgram() = {};
        SetMessageDialogService(previous_);
    }
    // The fixture owns the entry and the window keeps a plain pointer. Rows are added at the end,
    // so an index in entries_ is also the row number as long as nothing else inserts or removes
    // rows.
    TFakeEntry* Add(const std::string& caption, int state, TFakeEntry* device = nullptr) {
        entries_.push_back(std::make_unique<TFakeEntry>(caption, state, log_, device));
        form_->InsertRow(form_->RowCount(), caption, entries_.back().get());
        return entries_.back().get();
    }
    // Two devices, the first with two jobs, the second with one.
    void TwoDevices() {
        // Gives row 0 Device A, 1 North, 2 South, 3 Device B and 4 East. The tests address rows by
        // these numbers.
        TFakeEntry* a = Add("Device A", TYQVZavaBase::kFieldReady);
        Add("North", TYQVZavaBase::kJob, a);
        Add("South", TYQVZavaBase::kJob, a);
        TFakeEntry* b = Add("Device B", TYQVZavaBase::kDeviceReady);
        Add("East", TYQVZavaBase::kJob, b);
    }

    std::shared_ptr<mztest::RecordedMessages> messages_ = std::make_shared<mztest::RecordedMessages>();
    std::shared_ptr<MessageDialogService> previous_;
    TMainWindow main_;
    TQVX_YQVZavaForm* form_ = nullptr;
    std::vector<std::string> log_;
    std::vector<std::unique_ptr<TFakeEntry>> entries_;
};

TEST_F(YQVZavaList, CheckingADeviceChecksOnlyItsJobs) {
    TwoDevices();
    form_->SetChecked(0, true);
    EXPECT_TRUE(form_->IsChecked(1));
    EXPECT_TRUE(form_->IsChecked(2));
    EXPECT_FALSE(form_->IsChecked(3));
    EXPECT_FALSE(form_->IsChecked(4));
    form_->SetChecked(3, true);
    // Both devices are checked at this point. Clearing the first must leave East alone, so the
    // change goes by the job's device and not by position in the list.
    form_->SetChecked(0, false);
    EXPECT_FALSE(form_->IsChecked(1));
    EXPECT_FALSE(form_->IsChecked(2));
    EXPECT_TRUE(form_->IsChecked(4));
    // A job's check stays its own.
    form_->SetChecked(1, true);
    EXPECT_FALSE(form_->IsChecked(0));
    EXPECT_FALSE(form_->IsChecked(2));
}

TEST_F(YQVZavaList, ImportRunsCheckedJobsRowByRowAndTellsTheMainWindow) {
    TwoDevices();
    form_->SetChecked(0, true);
    // The part after the tab is the status column. It is planted here to show that a new run
    // clears it.
    form_->SetRowText(1, "North\tOld status");
    form_->ImportClick();
    EXPECT_FALSE(form_->bImport->isEnabled());
    // The status column of an earlier run is gone at the start.
    EXPECT_EQ(form_->RowText(1), "North");
    ASSERT_TRUE(WaitFor([&] { return form_->CurrentIndex == -1; }));
    // "done North" comes before "start South": a row is started only after the one before it has
    // reported. The two zeros are the import operation and the scripted result.
    const std::vector<std::string> expected = {"start North", "done North 0 0", "start South", "done South 0 0"};
    EXPECT_EQ(log_, expected);
    EXPECT_EQ(form_->RowText(1), "North\tDone");
    EXPECT_EQ(form_->RowText(2), "South\tDone");
    EXPECT_TRUE(form_->bImport->isEnabled());
    EXPECT_TRUE(form_->ProgressPanel->isHidden());
    // The notice is posted, so it can arrive after the run has ended and needs a wait of its own.
    ASSERT_TRUE(WaitFor([&] { return !main_.got.empty(); }));
    EXPECT_EQ(main_.got[0].id, kMsgFieldDataChanged);
    EXPECT_EQ(main_.got[0].wParam, 1u);
}

TEST_F(YQVZavaList, CanceledStepEndsTheRunAndClearsTheExportFile) {
    TwoDevices();
    // Row 1 is North, the first checked job, so South and East are still ahead when the run is
    // cancelled.
    entries_[1]->Result = kZavaCanceled;
    form_->SetChecked(0, true);
    form_->SetChecked(3, true);
    form_->ExchangeFile = form_->WorkFolder + "yqv";
    form_->ExportClick();
    ASSERT_TRUE(WaitFor([&] { return form_->CurrentIndex == -1; }));
    // The log stops after one job: 1 is the export operation and 99999 the value of kZavaCanceled.
    const std::vector<std::string> expected = {"start North", "done North 1 99999"};
    EXPECT_EQ(log_, expected);
    EXPECT_EQ(form_->RowText(1), "North\tCanceled");
    // South was checked but not reached, so it carries no status at all.
    EXPECT_EQ(form_->RowText(2), "South");
    EXPECT_TRUE(form_->ExchangeFile.empty());
    EXPECT_TRUE(form_->bExoprt->isEnabled());
    // An Export run says nothing to the main window.
    QApplication::processEvents();
    // Pending events were handled just before, so a wrongly posted message would already be in the
    // list.
    EXPECT_TRUE(main_.got.empty());
}

TEST_F(YQVZavaList, PonderaReportBecomesTheControlPointFile) {
    TwoDevices();
    QTemporaryDir dir;
    const std::string report = dir.filePath("report.txt").toStdString();
    // The report mixes what the reader has to cope with: degrees and minutes, a decimal comma and
    // two panes for the same point. 55°30'00 becomes 55 + 30/60 = 55.5 and 37°15'00 becomes 37.25.
    // The literal is split after the degree sign because a hex escape would otherwise swallow the
    // digits that follow.
    std::ofstream(report) << "Localization report\nLeft pane\n-----\nGeodetic: WGS 84\nUnit name: Meters\n"
                             "Name  Latitude  Longitude  Height\n"
                             "P1 55\xC2\xB0"
                             "30'00 37\xC2\xB0"
                             "15'00 150.25\n"
                             "Right pane\n-----\nLocal: Site grid\nUnit name: Meters\nName Northing Easting Up\n"
                             "P1 1000.5 2000,25 150\n";
    form_->SetChecked(4, true);
    // Stands in for the file dialog: it checks the title and filter it is given and returns the
    // report's path at once.
    form_->SelectOpenFileName = [&](const std::string& title, const std::string& filter, const std::string&) {
        EXPECT_EQ(title, "Open File");
        EXPECT_EQ(filter, "Pondera Format (*.txt)|*.txt");
        return report;
    };
    form_->ControlPointsPondera();
    ASSERT_TRUE(WaitFor([&] { return form_->CurrentIndex == -1; }));
    const std::string loc = form_->WorkFolder + "loc.csv";
    // One line a point, every field followed by ';', CR LF, '.' as the separator.
    EXPECT_EQ(ReadAll(loc), "P1;1000.5;2000.25;150;55.5;37.25;150.25;\r\n");
    ASSERT_FALSE(log_.empty());
    // The job sees the converted loc.csv, not the report. "11" says that both local and WGS84
    // points were found.
    EXPECT_EQ(log_[0], "points " + loc + " 11");
    EXPECT_EQ(form_->RowText(4), "East\tDone");
    // The run is over: the file is no longer the exchange file, the list keeps it.
    EXPECT_TRUE(form_->ExchangeFile.empty());
    EXPECT_TRUE(fs::exists(loc));
}

TEST_F(YQVZavaList, RunsWithoutCheckedJobs) {
    TwoDevices();
    form_->ImportClick();
    // With nothing checked the user gets a message and no run begins.
    EXPECT_TRUE(messages_->Saw("No Selected Project"));
    EXPECT_EQ(form_->CurrentIndex, -1);
    // Checked device rows only: each is started and the run ends at once.
    TFakeEntry* lone = Add("Device C", TYQVZavaBase::kDeviceReady);
    form_->SetChecked(form_->RowOf(lone), true);
    // Leaves device rows as the only checked ones; unchecking a job does not touch its device.
    for (int i = 0; i < form_->RowCount(); ++i)
        if (!form_->IsDeviceRow(i)) form_->SetChecked(i, false);
    form_->ImportClick();
    // No wait is needed: with no job to step through, the run is over when ImportClick returns.
    EXPECT_EQ(form_->CurrentIndex, -1);
    EXPECT_TRUE(form_->bImport->isEnabled());
    EXPECT_TRUE(log_.empty());
}

TEST_F(YQVZavaList, DeviceActionsFindTheirDevice) {
    // One device: it is taken without a selection.
    TFakeEntry* a = Add("Device A", TYQVZavaBase::kFieldReady);
    Add("North", TYQVZavaBase::kJob, a);
    int newMaps = 0;
    // Action 0 is the new map action, as the counter shows; it is set on the device and not on the
    // job.
    a->OnNewMap = [&](TQVX_YQVZavaForm&) { ++newMaps; };
    EXPECT_TRUE(form_->InvokeDeviceAction(0));
    EXPECT_EQ(newMaps, 1);
    // A job's action goes to its device.
    form_->CheckList()->setCurrentRow(1);
    EXPECT_TRUE(form_->InvokeDeviceAction(0));
    EXPECT_EQ(newMaps, 2);
    // A missing action: "Not supported", and the window is idle again.
    form_->ExportMapClick();
    EXPECT_TRUE(messages_->Saw("Not supported"));
    EXPECT_TRUE(form_->bImport->isEnabled());
    // No override cursor may be left behind by the failed command, or the wait pointer would stay
    // over the whole program.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Two devices and no selection.
    Add("Device B", TYQVZavaBase::kDeviceReady);
    form_->CheckList()->setCurrentRow(-1);
    form_->CheckList()->clearSelection();
    // With two devices there is no single candidate, so nothing is run. Current row and selection
    // are separate in Qt, which is why both were cleared.
    EXPECT_FALSE(form_->InvokeDeviceAction(0));
    EXPECT_TRUE(messages_->Saw("Not selected receiver"));
    // 9 is no known action, and the answer is false rather than a call.
    EXPECT_FALSE(form_->InvokeDeviceAction(9));
}

TEST_F(YQVZavaList, EntriesByIDAndTheirRows) {
    TFakeEntry* a = Add("Device A", TYQVZavaBase::kFieldReady);
    EXPECT_EQ(form_->FindEntryByID(a->ID), a);
    // A notice for an ID no row holds is ignored.
    platform::PostMessage(form_->Handle(), kMsgEntryNotice, 4711, 4);
    // Delivers the message for ID 4711; the test passes here if the window simply drops it.
    QApplication::processEvents();
    // A freed entry takes its row with it.
    entries_.clear();
    // The window holds plain pointers, so the row has to go with the entry; one left behind would
    // point at freed memory.
    EXPECT_EQ(form_->RowCount(), 0);
    // A window made anew numbers its entries from 1.
    form_->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Closing alone is not enough: Instance turns null once the deferred delete has run.
    EXPECT_EQ(TQVX_YQVZavaForm::Instance(), nullptr);
    form_ = TQVX_YQVZavaForm::ShowYQVZavaForm();
    EXPECT_EQ(Add("Device B", TYQVZavaBase::kFieldReady)->ID, 1);
}

TEST_F(YQVZavaList, WorkFolderLivesWithTheWindow) {
    const std::string folder = form_->WorkFolder;
    EXPECT_TRUE(fs::is_directory(folder));
    // A file is put inside so that the folder is not empty when the window goes; its content has
    // to be removed with it.
    std::ofstream(folder + "loc.csv") << "a;1;2;3;;;;\r\n";
    form_->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(YQVZavaList, LongTextsAreShortened) {
    const QFontMetrics m(form_->font());
    const QString longText(200, 'W');
    const QString cut = TQVX_YQVZavaForm::Shortened(longText, 100, m);
    EXPECT_TRUE(cut.endsWith("..."));
    // The dots may take the result a little past the limit: 100 pixels asked for, up to 103
    // accepted.
    EXPECT_LE(m.horizontalAdvance(cut), 103);
    // A text that fits comes back unchanged, without dots.
    EXPECT_EQ(TQVX_YQVZavaForm::Shortened("Done", 100, m), "Done");
}

TEST_F(YQVZavaList, PresetExportsShowTheirButtons) {
    struct {
        EYQVPreset preset;
        const char* file;
        bool newMap;
    } cases[] = {
        {EYQVPreset::Layers, "yqv", true}, {EYQVPreset::Classifier, "buf.zip", false}, {EYQVPreset::CoordSystem, "qcs", false}};
    // Each preset sets its own exchange file in the work folder and hides import. The new map
    // button is kept for Layers alone. Closing and flushing the window at the end lets the next
    // preset start on a fresh one.
    for (const auto& c : cases) {
        TQVX_YQVZavaForm* f = OpenPresetExport(c.preset);
        EXPECT_EQ(f->ExchangeFile, f->WorkFolder + c.file);
        EXPECT_TRUE(f->bImport->isHidden());
        EXPECT_TRUE(f->bOthers->isHidden());
        EXPECT_EQ(f->bNewMap->isHidden(), !c.newMap);
        EXPECT_FALSE(f->bExoprt->isHidden());
        f->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// --- the cable road -------------------------------------------------------------------

class CableRoad : public YQVZavaList {
protected:
    // The base SetUp comes first because it makes form_. Device, link folder and hooks are then in
    // place before a test calls StartActiveSyncZava.
    void SetUp() override {
        YQVZavaList::SetUp();
        ASSERT_TRUE(root_.isValid() && local_.isValid());
        fs::create_directories(Root() / "fs");
        device_ = std::make_shared<platform::rapi::FolderDevice>(Root());
        platform::rapi::InstallDevice(device_);
        SetDeviceLinkFolder(MZ_FAKE_LINK_FOLDER);
        const std::string local = local_.path().toStdString();
        YQVZavaProgram().ProjectFilesFolder = [local] { return local; };
        // Succeeds only if MapInfo.txt is in the folder, so a row that reads "Done" also shows
        // that the link delivered the job's files before the hook was called.
        YQVZavaProgram().ImportFieldProject = [this](const std::string& folder, const std::string& name) {
            imported_.push_back(name + " " + folder);
            return fs::exists(fs::path(folder) / "MapInfo.txt");
        };
    }
    // The window is closed first, then the managers get time to end their workers. Device and link
    // folder are taken away after that, since a running worker may still use them. The environment
    // variable belongs to the process and would make later tests fail their steps.
    void TearDown() override {
        YQVZavaList::TearDown();
        // The manager goes once its workers have ended.
        WaitFor([] { return TASC::Alive() == 0; });
        platform::rapi::InstallDevice(nullptr);
        SetDeviceLinkFolder("");
        unsetenv("FAKE_LINK_FAIL");
    }
    fs::path Root() const { return root_.path().toStdString(); }
    // The registry keys decide what the cable road finds: QuilloRegistryKey leads to a kFieldReady
    // row, Q7KRegistryKey to a kDeviceReady row, and neither to "Can't find device".
    void Key(const char* key) { device_->RegCreateKey(platform::rapi::RootKey::LocalMachine, QString(key).toStdU16String()); }
    // Calls the recording link has written to calls.txt in the projects folder, as one text to
    // search.
    std::string Calls() const { return ReadAll(fs::path(local_.path().toStdString()) / "calls.txt"); }
    // Waits for the exact row count and for a job in the last row. The order of the tests matters:
    // the last entry is looked up only when the count fits, and used only when it is not null.
    bool JobsListed(int rows) {
        return WaitFor(
            [&] { return form_->RowCount() == rows && form_->EntryAt(rows - 1) && form_->EntryAt(rows - 1)->IsJob(); });
    }

    // root_ plays the device's storage and local_ the projects folder on the desktop, where the
    // call log also ends up.
    QTemporaryDir root_, local_;
    std::shared_ptr<platform::rapi::FolderDevice> device_;
    std::vector<std::string> imported_;
};

TEST_F(CableRoad, ControllerWithTwoJobsImportsACheckedJob) {
    Key(QuilloRegistryKey);
    TASC::StartActiveSyncZava(*form_);
    ASSERT_TRUE(JobsListed(3)) << form_->RowText(0);
    EXPECT_EQ(form_->RowText(0), "ActiveSync");
    EXPECT_EQ(form_->EntryAt(0)->State, TYQVZavaBase::kFieldReady);
    EXPECT_EQ(form_->RowText(1), "North");
    EXPECT_EQ(form_->RowText(2), "South");
    EXPECT_EQ(form_->EntryAt(1)->State, TYQVZavaBase::kJob);
    // A job points back to the very entry in the device row; checking a device relies on this
    // link.
    EXPECT_EQ(form_->EntryAt(1)->GetDevice(), form_->EntryAt(0));

    form_->SetChecked(2, true);
    form_->ImportClick();
    ASSERT_TRUE(WaitFor([&] { return form_->CurrentIndex == -1; }));
    EXPECT_EQ(form_->RowText(2), "South\tDone");
    EXPECT_EQ(form_->RowText(1), "North");
    EXPECT_NE(Calls().find("ImportMap(South)"), std::string::npos) << Calls();
    // North was listed but not checked, so the link must not be asked for it.
    EXPECT_EQ(Calls().find("ImportMap(North)"), std::string::npos);
    ASSERT_EQ(imported_.size(), 1u);
    EXPECT_EQ(imported_[0], "South " + local_.path().toStdString() + "/South");
}

TEST_F(CableRoad, FailedStepShowsTheLinkCode) {
    Key(QuilloRegistryKey);
    // Makes the recording link fail its ImportMap calls; it is set before the worker starts.
    setenv("FAKE_LINK_FAIL", "ImportMap", 1);
    TASC::StartActiveSyncZava(*form_);
    ASSERT_TRUE(JobsListed(3));
    form_->SetChecked(0, true);
    form_->ImportClick();
    ASSERT_TRUE(WaitFor([&] { return form_->CurrentIndex == -1; }));
    // The number in brackets is the link's own code. Unlike a cancel, a failure does not end the
    // run: South is tried as well and gets its own status.
    EXPECT_EQ(form_->RowText(1), "North\tCan't Import project(7)");
    EXPECT_EQ(form_->RowText(2), "South\tCan't Import project(7)");
    EXPECT_TRUE(imported_.empty());
}

TEST_F(CableRoad, ControlPointsGoToTheChosenLayers) {
    Key(QuilloRegistryKey);
    std::vector<std::string> captions;
    // Answers layer 1 for the first question and 2 for the second, and notes what was asked. It
    // captures locals by reference, so the chooser has to be reset before the test returns.
    SetZavaLayerChooser([&](int kind, const std::string& caption, int excluded, int& layer) {
        captions.push_back(std::to_string(kind) + " " + caption + " " + std::to_string(excluded));
        layer = captions.size() == 1 ? 1 : 2;
        return 10;  // OK to all
    });
    TASC::StartActiveSyncZava(*form_);
    ASSERT_TRUE(JobsListed(3));
    const std::string file = form_->WorkFolder + "loc.csv";
    std::ofstream(file) << "P1;1;2;3;55.1;37.2;150;\r\n";
    form_->SetChecked(0, true);
    form_->SelectOpenFileName = [&](const std::string&, const std::string&, const std::string&) { return file; };
    form_->ControlPointsStandard();
    ASSERT_TRUE(WaitFor([&] { return form_->CurrentIndex == -1; }));
    EXPECT_EQ(form_->RowText(1), "North\tDone");
    EXPECT_EQ(form_->RowText(2), "South\tDone");
    // Asked once: "OK to all" keeps the layers for the device.
    const std::vector<std::string> expected = {"2 Select layer importing local points -1",
                                               "2 Select layer importing WGS84 points 1"};
    EXPECT_EQ(captions, expected);
    // South was never asked about, yet its call carries layers 1 and 2 from North's answers.
    EXPECT_NE(Calls().find("ExportLocalizationPoints(South,1,2," + file + ")"), std::string::npos) << Calls();
    SetZavaLayerChooser(nullptr);
}

TEST_F(CableRoad, CanceledLayerChoiceEndsTheRun) {
    Key(QuilloRegistryKey);
    // A return of 2 counts as cancel.
    SetZavaLayerChooser([](int, const std::string&, int, int&) { return 2; });
    TASC::StartActiveSyncZava(*form_);
    ASSERT_TRUE(JobsListed(3));
    form_->SetChecked(0, true);
    form_->ExchangeFile = form_->WorkFolder + "yqv";
    form_->ExportClick();
    ASSERT_TRUE(WaitFor([&] { return form_->CurrentIndex == -1; }));
    EXPECT_EQ(form_->RowText(1), "North\tCanceled");
    EXPECT_EQ(form_->RowText(2), "South");
    // The layer is asked for before the link is called, so a cancelled choice leaves the job on
    // the device untouched.
    EXPECT_EQ(Calls().find("ExportDataXML"), std::string::npos);
    SetZavaLayerChooser(nullptr);
}

TEST_F(CableRoad, GeoidsOfAnImportedJobAreFetchedFromItsDevice) {
    Key(QuilloRegistryKey);
    TASC::StartActiveSyncZava(*form_);
    ASSERT_TRUE(JobsListed(3));
    form_->CheckList()->setCurrentRow(2);
    // A name that would leave the geoid folder is not asked for.
    form_->RequestGeoids({"EGM08.bin", "../x.bin"});
    // The request is answered later by a worker, so the call log is polled until the valid name
    // appears.
    ASSERT_TRUE(WaitFor([&] { return Calls().find("GetGeoid(EGM08.bin)") != std::string::npos; })) << Calls();
    EXPECT_EQ(Calls().find("GetGeoid(../x.bin)"), std::string::npos);
    // Without a selected row nothing is asked.
    form_->CheckList()->setCurrentRow(-1);
    form_->RequestGeoids({"Other.bin"});
    QApplication::processEvents();
}

TEST_F(CableRoad, DeviceGoingWhileTheLayerChooserIsOpenEndsTheRun) {
    Key(QuilloRegistryKey);
    // The chooser lets the device go while it is open and waits until the rows have vanished. The
    // step that asked then gets a normal answer for an entry that no longer exists, and it has to
    // notice this instead of using the entry or calling the link.
    SetZavaLayerChooser([&](int, const std::string&, int, int& layer) {
        device_->InjectNotice(platform::rapi::Notice::Disconnected);
        WaitFor([&] { return form_->RowCount() == 0; });
        layer = 3;
        return 1;
    });
    TASC::StartActiveSyncZava(*form_);
    ASSERT_TRUE(JobsListed(3));
    form_->SetChecked(0, true);
    form_->ExchangeFile = form_->WorkFolder + "yqv";
    form_->ExportClick();
    ASSERT_TRUE(WaitFor([&] { return form_->CurrentIndex == -1; }));
    // No row is left to carry a status; the end of the run shows in the enabled button and in
    // CurrentIndex.
    EXPECT_EQ(form_->RowCount(), 0);
    EXPECT_TRUE(form_->bExoprt->isEnabled());
    EXPECT_EQ(Calls().find("ExportDataXML"), std::string::npos);
    SetZavaLayerChooser(nullptr);
}

TEST_F(CableRoad, NewJobsTakeTheFirstFreeNumber) {
    Key(QuilloRegistryKey);
    TASC::StartActiveSyncZava(*form_);
    ASSERT_TRUE(JobsListed(3));
    form_->NewMapClick();
    form_->NewMapClick();
    // New jobs go in directly below their device, so the latest stands on top: 1 is made first and
    // pushed down by 2.
    EXPECT_EQ(form_->RowText(1), "New Project 2");
    EXPECT_EQ(form_->RowText(2), "New Project 1");
    EXPECT_EQ(form_->EntryAt(1)->State, TYQVZavaBase::kNewJob);
    form_->EntryAt(2)->Caption = "Survey";
    // Caption and row text are held apart, so the renaming changes both. Number 1 is free
    // afterwards and is taken again, although 2 is still in use.
    form_->SetRowText(2, "Survey");
    form_->NewMapClick();
    EXPECT_EQ(form_->RowText(1), "New Project 1");
}

TEST_F(CableRoad, BothKeysGiveTwoDeviceRows) {
    Key(QuilloRegistryKey);
    Key(Q7KRegistryKey);
    TASC::StartActiveSyncZava(*form_);
    // The handheld is served first and asks for a second worker for the field software.
    ASSERT_TRUE(WaitFor([&] { return form_->RowCount() == 6; }));
    const std::vector<std::string> rows = {"ActiveSync", "North", "South", "ActiveSync", "North", "South"};
    // Handheld rows 0 to 2 come before field software rows 3 to 5, and the captions are the same
    // in both groups. The states checked next are what tells the two device rows apart.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(form_->RowText(i), rows[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(form_->EntryAt(0)->State, TYQVZavaBase::kDeviceReady);
    EXPECT_EQ(form_->EntryAt(3)->State, TYQVZavaBase::kFieldReady);
    // Checking the second device checks only its own jobs.
    form_->SetChecked(3, true);
    // Rows 1 and 4 are both "North"; the check follows the device entry and not the name.
    EXPECT_FALSE(form_->IsChecked(1));
    EXPECT_TRUE(form_->IsChecked(4));
}

TEST_F(CableRoad, LinkWithoutANameIsNotUsed) {
    Key(QuilloRegistryKey);
    SetDeviceLinkFolder(MZ_PARTIAL_LINK_FOLDER);
    TASC::StartActiveSyncZava(*form_);
    // The row first reads "ActiveSync connecting...", so the wait is for that text to change and
    // not just for a row to appear.
    ASSERT_TRUE(WaitFor([&] { return form_->RowCount() > 0 && form_->RowText(0) != "ActiveSync connecting..."; }));
    // A library that opens but lacks a needed function is reported like one that cannot be loaded.
    EXPECT_EQ(form_->RowText(0), "ActiveSync - Can't load library \"QuilloMorvexZava.dll\"");
}

TEST_F(CableRoad, DeviceWithoutKeysIsNotFound) {
    TASC::StartActiveSyncZava(*form_);
    ASSERT_TRUE(WaitFor([&] { return form_->RowCount() > 0 && form_->RowText(0) != "ActiveSync connecting..."; }));
    // The reason is part of the row's text here, after a dash. A later command writes the plain
    // caption and puts its status behind a tab.
    EXPECT_EQ(form_->RowText(0), "ActiveSync - Can't find device");
    // Its worker has ended: a device command fails on the row instead of
    // leaving the window busy.
    ASSERT_TRUE(WaitFor([] { return TASC::Instance()->WorkerCount() == 0; }));
    form_->ImportCoordSysDBClick();
    ASSERT_TRUE(WaitFor([&] { return form_->CurrentIndex == -1; }));
    EXPECT_EQ(form_->RowText(0), "ActiveSync\tNo connection to the device");
    EXPECT_TRUE(form_->bImport->isEnabled());
}

TEST_F(CableRoad, DisconnectRemovesEveryCableRowAndEndsTheRun) {
    Key(QuilloRegistryKey);
    TASC::StartActiveSyncZava(*form_);
    ASSERT_TRUE(JobsListed(3));
    // A run under way: the first step is queued, the disconnect comes first.
    form_->SetChecked(0, true);
    // Sets the state of a run by hand without starting a step, so the disconnect is sure to come
    // before any result.
    form_->SetBusy(true);
    form_->CurrentIndex = 1;
    device_->InjectNotice(platform::rapi::Notice::Disconnected);
    ASSERT_TRUE(WaitFor([&] { return form_->RowCount() == 0; }));
    // The disconnect marks the run as cancelled. It does not set -1 itself, as no step has
    // reported yet.
    EXPECT_EQ(form_->CurrentIndex, kZavaCanceled);
    ASSERT_TRUE(WaitFor([] { return TASC::Instance() && TASC::Instance()->WorkerCount() == 0; }));
    // Read after the workers have ended: even when the cable goes first, the worker closes its
    // link on the way out.
    EXPECT_NE(Calls().find("Disconnect()"), std::string::npos);
}

TEST_F(CableRoad, ListClosedWhileWorkersRunOpensAgainWithANewManager) {
    Key(QuilloRegistryKey);
    TASC* first = TASC::StartActiveSyncZava(*form_);
    ASSERT_TRUE(JobsListed(3));
    form_->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The old manager waits for its worker; the next list gets its own.
    form_ = TQVX_YQVZavaForm::ShowYQVZavaForm();
    TASC* second = TASC::StartActiveSyncZava(*form_);
    EXPECT_NE(second, nullptr);
    // Instance has to follow the new manager at once, even while the old one is still alive. The
    // old pointer may be freed at any time from here on and must not be used.
    EXPECT_EQ(TASC::Instance(), second);
    (void)first;
    ASSERT_TRUE(JobsListed(3));
    EXPECT_EQ(form_->RowText(0), "ActiveSync");
    // Alive counts the waiting manager too, so it falls to 1 when the old worker has ended and its
    // manager is gone.
    ASSERT_TRUE(WaitFor([] { return TASC::Alive() == 1; }));
}

TEST(CableNames, JobNamesThatLeaveTheFolderAreRefused) {
    const struct {
        const char* name;
        const char* safe;
    } cases[] = {{"North", "North"}, {"Job 1.v2", "Job 1.v2"},
                 {"..", ""},         {"../x", ""},
                 {"..\\x", ""},      {"/etc", ""},
                 {"C:\\x", ""},      {"a/b", ""},
                 {"", ""},           {"a..b", ""}};
    // A bad name is refused whole and not cleaned up, so two names cannot end in one folder by
    // trimming. Single dots pass, as in "Job 1.v2", but two in a row do not, even inside "a..b".
    // An empty result means refused, and an empty name gives the same.
    for (const auto& c : cases) EXPECT_EQ(SafeJobFolderName(c.name), c.safe) << c.name;
}

}  // namespace
}  // namespace qvx
