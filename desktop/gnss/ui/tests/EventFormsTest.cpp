#include "EventForms.h"

#include "core/Exceptions.h"
#include "core/ResStrings.h"
#include "gnss/TimeScales.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "project/CameraEvents.h"
#include "project/ProjectProperties.h"

#include "GnssTestDb.h"
#include "GnssTestRows.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

using namespace qvx;

namespace {

const gnss::models::GpsTime kDay = EncodeGpsTime(2010, 7, 1, 0, 0, 0);

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// ASCOT lines in their fixed columns: time, name, pitch, roll, drift.
std::string AscotFile(std::initializer_list<const char*> times) {
    std::string text = "ASCOT event file\r\nDate:  01.07.2010\r\n\r\n";
    int n = 1;
    for (const char* t : times)
        text +=
            FormatText("      %s%-13s     %8s%8s%9s\r\n", t, ("IMG_" + std::to_string(n++)).c_str(), "1.25", "-0.50", "182.75");
    return text;
}

class EventFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::App();
        messages = uitest::InstallMessages();
        file = AddFile("flight.10o", kDay + 8 * 3600 * 10000LL);
        other = AddFile("other.10o", kDay + 9 * 3600 * 10000LL);
    }
    void TearDown() override { SetMessageDialogService(nullptr); }
    int AddFile(const char* name, gnss::models::GpsTime begin) {
        return gnssrows::AddFileWithRecordset(*db.project, name, begin);
    }
    int Count(const std::string& sql) {
        dao::Variant v;
        db.project->QueryValueBound(sql, {}, 0, v);
        return v.IsNull() ? 0 : v.AsInt32();
    }
    std::unique_ptr<TQVX_EventForm> Window() {
        auto w = std::make_unique<TQVX_EventForm>(db.project.get(), db.param.get(), nullptr);
        w->SelectOpenFileName = [this](const std::string&) { return chosen; };
        w->SelectSaveFileName = [this](const std::string&) { return chosen; };
        return w;
    }
    void Import(TQVX_EventForm& w, int fileID, const std::string& name, const std::string& text) {
        chosen = db.File(name);
        WriteFile(chosen, text);
        ASSERT_TRUE(w.SelectFile(fileID));
        w.ImportClick();
    }
    // Epoch positions every second along a straight eastward flight.
    void Epochs(int fileID, gnss::models::GpsTime from, int count) { gnssrows::AddEpochLine(*db.project, fileID, from, count); }

    GnssTestDb db;
    std::shared_ptr<uitest::Messages> messages;
    int file = 0, other = 0;
    std::string chosen;
};

}  // namespace

TEST_F(EventFormTest, ImportChoosesTheReaderByExtension) {
    auto w = Window();
    EXPECT_EQ(w->windowTitle(), "Events");
    ASSERT_TRUE(w->SelectFile(file));
    EXPECT_EQ(w->tvFiles->currentItem()->parent()->text(0), "2010-07-01");
    EXPECT_EQ(w->tvFiles->currentItem()->childCount(), 0);

    Import(*w, file, "flight.TXT", AscotFile({"08:00:10.0000"}));
    EXPECT_EQ(Count("SELECT Count(*) FROM Events"), 0);  // .TXT: nothing

    Import(*w, file, "flight.EV3", AscotFile({"08:00:10.0000", "08:00:12.5000", "08:00:15.0000"}));
    EXPECT_EQ(Count("SELECT Count(*) FROM Events"), 3);
    EXPECT_NEAR(Count("SELECT Drift * 100 FROM Events WHERE EventName = 'IMG_1'"), 18275, 1);  // ASCOT columns
    EXPECT_EQ(w->Level(), 2);
    ASSERT_NE(w->Header(), nullptr);
    EXPECT_EQ(w->EventsQuery->RecordCount(), 3);
    EXPECT_EQ(w->tvFiles->currentItem()->child(0)->text(0).toStdString(), GetStr(152));

    Import(*w, other, "other.dat", "E001 4 09:00:00.5\r\nE002 4 09:00:01.5\r\n");  // XA reader
    EXPECT_EQ(Count("SELECT Count(*) FROM Events WHERE FileID = " + std::to_string(other)), 2);
    EXPECT_EQ(Count("SELECT Count(*) FROM Events WHERE FileID = " + std::to_string(file)), 3);
}

TEST_F(EventFormTest, ReimportRemovesOnlyItsOwnProcessedEvents) {
    auto w = Window();
    Import(*w, file, "a.EV1", AscotFile({"08:00:10.0000"}));
    Import(*w, other, "b.EV1", AscotFile({"09:00:10.0000"}));
    gnssrows::MarkEveryEventProcessed(*db.project);
    Import(*w, file, "a.EV1", AscotFile({"08:00:11.0000", "08:00:12.0000"}));
    EXPECT_EQ(Count("SELECT Count(*) FROM ProcessedEvents"), 1);
    EXPECT_EQ(Count("SELECT Count(*) FROM ProcessedEvents PE INNER JOIN Events E ON PE.EventID = E.EventID WHERE "
                    "E.FileID = " +
                    std::to_string(other)),
              1);
    // A damaged re-import keeps the file's events and says why.
    Import(*w, file, "a.dat", "no events here\r\n");
    EXPECT_EQ(Count("SELECT Count(*) FROM Events WHERE FileID = " + std::to_string(file)), 2);
    ASSERT_FALSE(messages->texts.empty());
    EXPECT_EQ(messages->texts.back(), "Invalid file format");
}

TEST_F(EventFormTest, UpdateIncrementsTheSelectedRowsOnly) {
    auto w = Window();
    Import(*w, file, "a.EV1", AscotFile({"08:00:10.0000", "08:00:11.0000", "08:00:12.0000"}));
    ASSERT_EQ(w->EventsQuery->RecordCount(), 3);
    w->EventsDBGrid->SelectedIDs.Add(w->EventsQuery->KeyAt(0));
    w->EventsDBGrid->SelectedIDs.Add(w->EventsQuery->KeyAt(2));
    w->EnableCommands();
    EXPECT_TRUE(w->miUpdate->isEnabled());
    w->RunValuesDialog = [](TQVX_EventValuesForm& d) {
        d.cbDrift->setChecked(true);
        d.seDrift->setValue(1.5);
        d.rbIncrement->setChecked(true);
        return true;
    };
    w->UpdateClick();
    EXPECT_EQ(Count("SELECT Count(*) FROM Events WHERE Abs(Drift - 184.25) < 1e-9"), 2);
    EXPECT_EQ(Count("SELECT Count(*) FROM Events WHERE Abs(Drift - 182.75) < 1e-9"), 1);
    w->DeleteSelectionClick();
    EXPECT_EQ(Count("SELECT Count(*) FROM Events"), 1);
}

TEST_F(EventFormTest, XAExportReimportsToTheSameEvents) {
    auto w = Window();
    Import(*w, file, "a.dat", "E001 4 08:00:10.1234567\r\nE002 4 08:00:12.5\r\nE003 4 08:01:00\r\n");
    auto events = [&](int f) {
        std::vector<std::pair<std::string, int64_t>> out;
        auto rs = db.project->OpenRecordsetBound("SELECT EventName, GPSTime FROM Events WHERE FileID = ? ORDER BY EventID", {f});
        for (; !rs->Eof(); rs->MoveNext()) out.emplace_back(rs->GetString("EventName"), rs->GetInt64("GPSTime"));
        return out;
    };
    const auto before = events(file);
    ASSERT_EQ(before.size(), 3u);
    chosen = db.File("exported");
    ASSERT_TRUE(w->SelectFile(file));
    w->ExportClick();
    ASSERT_TRUE(std::filesystem::exists(chosen + ".dat"));  // ".dat" added
    const std::string text = [&] {
        std::ifstream f(chosen + ".dat", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }();
    Import(*w, other, "copy.dat", text);
    EXPECT_EQ(events(other), before);
}

TEST_F(EventFormTest, ProcessPositionsOrReportsWhyNot) {
    auto w = Window();
    Import(*w, file, "a.EV1", AscotFile({"08:00:10.0000", "08:00:12.5000"}));
    const gnss::models::GpsTime beg = w->Header()->GPSTimeBeg;
    Epochs(file, beg, 2);
    ASSERT_TRUE(w->SelectNavigation(file));
    EXPECT_EQ(w->SolutionID(), -1);
    w->ProcessClick();
    ASSERT_FALSE(messages->texts.empty());
    EXPECT_EQ(messages->texts.back(), "Too few coordinates");  // shown, not swallowed
    gnssrows::DeleteEpochs(*db.project);
    Epochs(file, kDay + 8 * 3600 * 10000LL, 30);
    messages->texts.clear();
    ASSERT_TRUE(w->SelectNavigation(file));
    w->ProcessClick();
    EXPECT_TRUE(messages->texts.empty());
    EXPECT_EQ(Count("SELECT Count(*) FROM ProcessedEvents WHERE SolutionID = -1"), 2);
    EXPECT_EQ(w->Level(), 3);
    EXPECT_EQ(w->EventsQuery->RecordCount(), 2);
    EXPECT_EQ(Count("SELECT Count(*) FROM Events WHERE Azimuth IS NOT NULL"), 2);  // copied back
    EXPECT_EQ(w->EventsQuery->headerData(w->EventsQuery->ColumnOfField(w->EventsQuery->FieldIndex("X")), Qt::Horizontal)
                  .toString()
                  .toStdString(),
              GetStr(110));
    EXPECT_FALSE(w->miDeleteSelection->isVisible());
    w->EnableCommands();
    EXPECT_FALSE(w->miShowOnMap->isEnabled());  // no map to show them on

    // The map's event layer: the positioned events shown, the selected rows
    // marked and zoomed to, the map's selection back in the grid, removed.
    std::map<std::string, std::vector<REventMapPoint>> layers;
    std::vector<int32_t> marked;
    bool zoomed = false;
    w->MapHooks.Show = [&](const std::string& l, const std::vector<REventMapPoint>& p) { layers[l] = p; };
    w->MapHooks.Remove = [&](const std::string& l) { layers.erase(l); };
    w->MapHooks.Has = [&](const std::string& l) { return layers.count(l) > 0; };
    w->MapHooks.Select = [&](const std::string&, const std::vector<int32_t>& ids, bool zoom) {
        marked = ids;
        zoomed = zoom;
    };
    w->EnableCommands();
    EXPECT_TRUE(w->miShowOnMap->isEnabled());
    EXPECT_FALSE(w->miRemoveFromMap->isEnabled());
    EXPECT_FALSE(w->miZoomToSelection->isEnabled());
    w->miShowOnMap->trigger();
    ASSERT_EQ(layers.size(), 1u);
    const std::string layer = layers.begin()->first;
    EXPECT_EQ(layer, "Events a.EV1 " + GetStr(152));
    ASSERT_EQ(layers[layer].size(), 2u);
    {
        // The stored earth-centred positions as GeographicLib's CartConvert gives them in degrees.
        auto rs =
            db.project->OpenRecordset("SELECT EventID, X, Y, Z FROM ProcessedEvents WHERE SolutionID = -1 ORDER BY EventID");
        for (const REventMapPoint& p : layers[layer]) {
            ASSERT_FALSE(rs->Eof());
            EXPECT_EQ(p.EventID, rs->GetInteger("EventID"));
            char command[200];
            std::snprintf(command, sizeof command, "echo %.4f %.4f %.4f | CartConvert -r -p 12", rs->GetDouble("X"),
                          rs->GetDouble("Y"), rs->GetDouble("Z"));
            double lat = 0, lon = 0, h = 0;
            FILE* out = ::popen(command, "r");
            ASSERT_NE(out, nullptr);
            ASSERT_EQ(std::fscanf(out, "%lf %lf %lf", &lat, &lon, &h), 3);
            ::pclose(out);
            // The flight of the fixture lies 350 km below the ellipsoid: 1e-7 degrees (1 cm).
            EXPECT_NEAR(p.Latitude, lat, 1e-7);
            EXPECT_NEAR(p.Longitude, lon, 1e-7);
            rs->MoveNext();
        }
    }
    EXPECT_TRUE(w->miRemoveFromMap->isEnabled());
    const int32_t first = layers[layer][0].EventID, second = layers[layer][1].EventID;
    w->EventsDBGrid->SelectedIDs.Add(second);
    w->EnableCommands();
    ASSERT_TRUE(w->miZoomToSelection->isEnabled());
    w->miZoomToSelection->trigger();
    EXPECT_EQ(marked, std::vector<int32_t>{second});
    EXPECT_TRUE(zoomed);
    w->MapSelectionChanged(layer, {first});
    ASSERT_EQ(w->EventsDBGrid->SelectedIDCount(), 1);
    EXPECT_EQ(w->EventsDBGrid->SelectedID(0), first);
    EXPECT_EQ(w->EventsDBGrid->KeyOfRecord(w->EventsDBGrid->CurrentRecord()), first);
    w->miRemoveFromMap->trigger();
    EXPECT_TRUE(layers.empty());
    EXPECT_FALSE(w->miRemoveFromMap->isEnabled());
    w->MapHooks = {};

    // "Go" hands the file and the chosen trajectory to the report command.
    EXPECT_FALSE(w->btnGo->isEnabled());
    std::vector<std::pair<int32_t, int32_t>> reports;
    w->ReportCommand = [&](TQVX_EventsHeader& h, int32_t solution) { reports.emplace_back(h.FileID, solution); };
    w->EnableCommands();
    ASSERT_TRUE(w->btnGo->isEnabled());
    w->btnGo->click();
    EXPECT_EQ(reports, (std::vector<std::pair<int32_t, int32_t>>{{file, -1}}));
    w->ReportCommand = [](TQVX_EventsHeader&, int32_t) { throw ExceptionQVX("No coordinate system"); };
    w->btnGo->click();
    EXPECT_EQ(messages->texts.back(), "No coordinate system");

    // Without an aircraft the raster window is refused.
    w->RegisterRasterClick();
    EXPECT_EQ(messages->texts.back(), GetStr(367));
    uitest::Shot(*w, "events_window.png", QSize(1000, 560));
}

// A rover's kinematic adjustment hangs under its file: its settings open from
// there, and once it has adjusted epochs the events are positioned along it.
TEST_F(EventFormTest, KinematicAdjustmentServesAsTrajectory) {
    auto w = Window();
    Import(*w, file, "a.EV1", AscotFile({"08:00:10.0000", "08:00:12.5000"}));
    const gnss::models::GpsTime beg = kDay + 8 * 3600 * 10000LL;
    TQVX_ProjectProperties props(db.project.get(), db.param.get());
    TQVX_ProcessHost host;
    TQVX_ProcessManager manager(db.project.get(), db.param.get(), &props, &host);
    TQVX_ProcessManager::SetCurrent(&manager);
    manager.ImportFileList(false);
    manager.LoadEvents();
    const int rover = Count("SELECT RecID FROM Recordset WHERE FileID = " + std::to_string(file));
    manager.Triangles().AddFeature(std::make_unique<TQVX_Triangle>(db.project.get(), rover, std::vector<std::string>{"7", "8"}));
    int opened = 0;
    w->ShowKinematicAdjustmentProps = [&] { ++opened; };
    w->BuildTree();
    ASSERT_TRUE(w->SelectAdjustment(file));
    EXPECT_EQ(w->SolutionID(), -2);
    w->EnableCommands();
    ASSERT_TRUE(w->miAdjustmentProps->isVisible());
    w->miAdjustmentProps->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(w->miProcess->isEnabled());  // nothing adjusted yet

    gnssrows::AddAdjustedLine(*db.project, rover, beg, 30);
    w->EnableCommands();
    EXPECT_TRUE(w->miProcess->isEnabled());
    w->ProcessClick();
    EXPECT_TRUE(messages->texts.empty()) << messages->Texts();
    EXPECT_EQ(Count("SELECT Count(*) FROM ProcessedEvents WHERE SolutionID = -2"), 2);
    EXPECT_EQ(w->SolutionID(), -2);  // the adjustment stays selected
    TQVX_ProcessManager::SetCurrent(nullptr);
}

TEST_F(EventFormTest, RasterWindowStepsThroughTheNumberedSeries) {
    auto w = Window();
    Import(*w, file, "a.EV1", AscotFile({"08:00:10.0000", "08:00:11.0000", "08:00:12.0000", "08:00:13.0000"}));
    auto rs = db.project->OpenRecordset("SELECT EventID FROM Events ORDER BY EventID");
    std::vector<int> ids;
    for (; !rs->Eof(); rs->MoveNext()) ids.push_back(rs->GetInteger("EventID"));
    for (int id : ids) gnssrows::AddProcessedEvent(*db.project, id);
    const std::filesystem::path dir = db.File("rasters");
    std::filesystem::create_directories(dir);
    for (int n : {7, 8, 9, 10}) WriteFile((dir / (std::to_string(n) + ".jpg")).string(), "x");
    WriteFile((dir / "0008.jpg").string(), "x");

    struct Case {
        const char* first;
        std::vector<std::string> expected;  // files after each "next", until the window closes
    } cases[] = {
        {"8.jpg", {"9.jpg", "10.jpg", "7.jpg"}},  // forward to the last event, then back from the start
        {"0008.jpg", {"9.jpg", "10.jpg", "7.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        auto* r = new TQVX_RegThreadForm(db.project.get(), w->Header(), ids[1], 5);
        QPointer<TQVX_RegThreadForm> alive(r);
        r->SelectRasterFile = [&] { return (dir / c.first).string(); };
        r->show();
        r->btnNoClick();
        std::vector<std::string> seen;
        for (int i = 0; i < 10 && alive && alive->isVisible(); ++i) {
            r->btnNextClick();
            if (alive && alive->isVisible()) seen.push_back(std::filesystem::path(r->CurrentFile).filename().string());
        }
        EXPECT_EQ(seen, c.expected);
        EXPECT_TRUE(!alive || !alive->isVisible());  // closed after going back past the first event
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A name that is not a number closes the window.
    WriteFile((dir / "IMG.jpg").string(), "x");
    auto* r = new TQVX_RegThreadForm(db.project.get(), w->Header(), ids[1], 5);
    QPointer<TQVX_RegThreadForm> alive(r);
    r->SelectRasterFile = [&] { return (dir / "IMG.jpg").string(); };
    r->show();
    r->btnNoClick();
    r->btnNextClick();
    EXPECT_TRUE(!alive || !alive->isVisible());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(EventFormTest, AircraftDialogRefusesABlankName) {
    TQVX_AirplaneForm d(db.param.get(), 0, false, "New airplane");
    d.show();
    d.Edit->edName->setText("   ");
    d.Edit->edXOffset->setValue(1);
    d.OKBtnClick();
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(messages->texts.size(), 1u);
    EXPECT_EQ(messages->texts[0], GetStr(475));
    d.Edit->edName->setText("Survey plane");
    d.Edit->edFocal->setValue(150);
    d.OKBtnClick();
    EXPECT_FALSE(d.isVisible());
    TQVX_Airplane a(db.param.get());
    a.Load(d.AirplaneID());
    EXPECT_EQ(a.AirplaneName, "Survey plane");
    EXPECT_DOUBLE_EQ(a.Camera->FocalDistance, 0.15);
    EXPECT_DOUBLE_EQ(a.XOffset, 1);
}
