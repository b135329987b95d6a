// The field-point table page over an imported device folder: its rows and
// captions, title sorting, the Recognize double-click, the stored layout and
// the first start's fixed layout.
#include "YQVTableForm.h"

#include "MediaForm.h"
#include "YQVMediaPanel.h"

#include "FieldJobWindows.h"
#include "FieldExchangeTestSupport.h"
#include "FieldExchangeRows.h"
#include "GridLayoutRows.h"
#include "CustomVantorDBGrid.h"

#include "core/Exceptions.h"
#include "core/ProgramRecordset.h"
#include "core/RegistryValues.h"
#include "fieldexchange/FieldImport.h"
#include "maps/FieldObjects.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "shell/RecordsetGridModel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace qvx {
namespace {

namespace fs = std::filesystem;

// Runs the table page on the manager and parameter database that the base fixture provides. Tests
// that need the map's selection build their own page instead, because Page() passes empty table
// links and so no field model.
class YQVTablePage : public test::FieldJobWindows {
protected:
    std::unique_ptr<TQVX_YQVTableForm> Page() {
        RProjectTableLinks links;
        links.ParamDatabase = param_.get();
        return std::make_unique<TQVX_YQVTableForm>(*manager_, links, RYQVTableLinks{});
    }
    // Returns the display texts in the current record order, so reading the column again after a
    // sort shows the new order. Texts of two columns belong to the same point only if no sort or
    // reload comes between the reads.
    std::vector<std::string> Column(TQVX_YQVTableForm& page, const char* field) {
        std::vector<std::string> out;
        const int f = page.mdVector->FieldIndex(field);
        for (int r = 0; r < page.mdVector->RecordCount(); ++r) out.push_back(page.mdVector->DisplayText(r, f));
        return out;
    }
};

TEST_F(YQVTablePage, ListsThePointsWithCaptionsAndSortsUpThenDown) {
    auto page = Page();
    ASSERT_GE(page->mdVector->RecordCount(), 2);
    EXPECT_EQ(page->mdVector->FindField("PointName")->DisplayLabel, "Point name ");
    EXPECT_EQ(page->mdVector->FindField("SnapBaseName")->DisplayLabel, "Base Snaped to");
    EXPECT_FALSE(page->mdVector->FindField("PointID")->Visible);
    EXPECT_EQ(page->mdVector->FindField("X")->DisplayLabel, "X");  // no map system
    // Calling the handler directly stands in for a click on the column title. The same call made
    // again reverses the direction, so the order of these calls is part of the test.
    page->dbgVector->OnSort(page->dbgVector, "PointName", true);
    auto up = Column(*page, "PointName");
    EXPECT_TRUE(std::is_sorted(up.begin(), up.end()));
    page->dbgVector->OnSort(page->dbgVector, "PointName", true);
    auto down = Column(*page, "PointName");
    // Names sorted down as C, B, A turn back into A, B, C, which must equal the first list.
    std::reverse(down.begin(), down.end());
    EXPECT_EQ(up, down);
    // CodeNum keeps the order.
    page->dbgVector->OnSort(page->dbgVector, "CodeNum", true);
    // The rows are still sorted down by name here, so a CodeNum sort that moved nothing again
    // gives the upward list once reversed.
    auto kept = Column(*page, "PointName");
    std::reverse(kept.begin(), kept.end());
    EXPECT_EQ(up, kept);
    EXPECT_FALSE(page->MenuArmed);
    // P1 is RTK-fixed with its antenna.
    const auto names = Column(*page, "PointName");
    // Without P1 the index equals names.size(), which the assertion below stops before it is used.
    // It serves for the State and AntHeight columns too, as nothing reorders the rows in between.
    const auto p1 = std::find(names.begin(), names.end(), "P1") - names.begin();
    ASSERT_LT(p1, static_cast<long>(names.size()));
    EXPECT_EQ(Column(*page, "State")[p1], "RTK-Fix");
    EXPECT_EQ(Column(*page, "AntHeight")[p1], "1.500");
}

TEST_F(YQVTablePage, FilterByMapListsTheMapOnceForEachSelectedPoint) {
    // Host, model and page are declared in this order because locals are destroyed in reverse: the
    // page goes first, while the model that its FieldModel callback refers to still exists.
    TFieldModelHost host;
    TQMV_YQV model(project_.get(), &host);
    model.Load();
    RProjectTableLinks links;
    links.ParamDatabase = param_.get();
    RYQVTableLinks yqv;
    yqv.FieldModel = [&model] { return &model; };
    TQVX_YQVTableForm page(*manager_, links, yqv);
    auto idOf = [&](const char* name) {
        dao::Variant v;
        project_->QueryValue(std::string("SELECT PointID FROM AldoraPoint WHERE PointName = '") + name + "'", {}, 0, v);
        return v.AsInt32();
    };
    dao::Variant map;
    project_->QueryValue("SELECT MapID FROM AldoraMap WHERE MapName = 'Job 1'", {}, 0, map);
    // Both points lie on the map Job 1, which is what makes its ID appear twice in the filter
    // below.
    for (const char* name : {"P1", "P2"}) {
        TQMV_ID* point = model.FindPoint(idOf(name));
        ASSERT_NE(point, nullptr) << name;
        model.Selection().Add(point);
    }
    page.SetFilterFromMap(2);
    const std::string m = std::to_string(map.AsInt32());
    // If the map's ID were 7, the two selected points would give "7 ,7": repeats stay, and the
    // separator is a space followed by a comma.
    EXPECT_EQ(page.Filters.Maps, m + " ," + m);
    EXPECT_TRUE(page.Filters.Points.empty());
    // Filter by point lists just the selected points, and the grid takes the map's selection.
    page.SetFilterFromMap(4);
    EXPECT_EQ(page.mdVector->RecordCount(), 2);
    EXPECT_EQ(page.dbgVector->SelectedIDCount(), 2);
    // Zero drops both filters, so the rows are no longer limited to the two selected points.
    page.SetFilterFromMap(0);
    EXPECT_TRUE(page.Filters.Maps.empty() && page.Filters.Points.empty());
    EXPECT_GE(page.mdVector->RecordCount(), 2);
}

TEST_F(YQVTablePage, RecognizeDoubleClickWritesMinusOneThenZero) {
    auto page = Page();
    ASSERT_GT(page->mdVector->RecordCount(), 0);
    page->dbgVector->MoveToRecord(0);
    const int32_t id = page->mdVector->KeyAt(0);
    page->dbgVector->SelectedIDs.Add(id);
    // Reads the value from the project database rather than from the grid, so the test sees what
    // was written and not just what is displayed.
    auto stored = [&] {
        dao::Variant v;
        project_->QueryValue("SELECT Recognize FROM AldoraPoint WHERE PointID = " + std::to_string(id), {}, 0, v);
        return v.AsInt32();
    };
    page->CellDoubleClicked("Recognize");
    EXPECT_EQ(stored(), -1);
    // The point is found again by its key instead of assuming record 0, and selected again, so the
    // second double-click acts on the same point whatever the first did to the rows.
    page->dbgVector->MoveToRecord(page->mdVector->RecordOfKey(id));
    page->dbgVector->SelectedIDs.Add(id);
    page->CellDoubleClicked("Recognize");
    EXPECT_EQ(stored(), 0);
}

TEST_F(YQVTablePage, ChangeMediaFolderStoresThePathAsItStands) {
    auto page = Page();
    ASSERT_GT(page->mdVector->RecordCount(), 0);
    dao::Variant withMedia;
    // The smallest PointID in the resources table belongs to a point that has at least one media
    // row; Null would mean that the table is empty.
    project_->QueryValue("SELECT Min(PointID) FROM AldoraResources", {}, 0, withMedia);
    ASSERT_FALSE(withMedia.IsNull());
    page->dbgVector->SelectedIDs.Add(withMedia.AsInt32());
    // The double quote in the path is deliberate: pasted into a double-quoted SQL literal it would
    // end the text early, so the folder has to survive character for character.
    const std::string folder = "/tmp/a\"b/";
    // A fixed answer replaces the folder choice, so no dialog waits for the user; an empty string
    // plays the cancelled choice further down.
    page->AskMediaFolder = [&] { return folder; };
    page->ChangeMediaFolder();
    // Every resource row of the point must carry the new folder, not just the first, hence the
    // loop. The check for Eof before it keeps an empty result from passing unnoticed.
    auto rs =
        project_->OpenRecordsetBound("SELECT Path FROM AldoraResources WHERE PointID = ?", {dao::Variant(withMedia.AsInt32())});
    ASSERT_FALSE(rs->Eof());
    while (!rs->Eof()) {
        EXPECT_EQ(rs->GetString("Path"), folder);
        rs->MoveNext();
    }
    // A cancelled choice changes nothing.
    page->AskMediaFolder = [] { return std::string(); };
    page->ChangeMediaFolder();
    dao::Variant kept;
    project_->QueryValue("SELECT Count(*) FROM AldoraResources WHERE Path = '/tmp/a\"b/'", {}, 0, kept);
    EXPECT_GT(kept.AsInt32(), 0);
}

TEST_F(YQVTablePage, NameColumnsOpenThePropertiesOfThePointOrOfItsOwners) {
    TFieldModelHost host;
    TQMV_YQV model(project_.get(), &host);
    model.Load();
    RProjectTableLinks links;
    links.ParamDatabase = param_.get();
    RYQVTableLinks yqv;
    yqv.FieldModel = [&model] { return &model; };
    TQVX_YQVTableForm page(*manager_, links, yqv);
    dao::Variant v;
    project_->QueryValue("SELECT PointID FROM AldoraPoint WHERE PointName = 'P1'", {}, 0, v);
    TQMV_ID* point = model.FindPoint(v.AsInt32());
    ASSERT_NE(point, nullptr);
    std::vector<TQMV_ID*> shown;
    // Collects the objects instead of opening a window, so the number of calls and their targets
    // can be checked.
    page.ShowProperties = [&](TQMV_ID* o) { shown.push_back(o); };
    page.dbgVector->SelectedIDs.Add(point->ID);
    page.CellDoubleClicked("PointName");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], point);
    // The owners up the chain, by level.
    ASSERT_NE(point->Owner, nullptr);
    // Level 1 is the direct owner and level 2 the owner of that. Level 0 gives the direct owner
    // too, but only when it is a TQMV_YQVObject, and null otherwise.
    EXPECT_EQ(TQVX_YQVTableForm::OwnerAtLevel(point, 1), point->Owner);
    EXPECT_EQ(TQVX_YQVTableForm::OwnerAtLevel(point, 2), point->Owner->Owner);
    EXPECT_EQ(TQVX_YQVTableForm::OwnerAtLevel(point, 0), dynamic_cast<TQMV_YQVObject*>(point->Owner) ? point->Owner : nullptr);
    page.CellDoubleClicked("MapName");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], TQVX_YQVTableForm::OwnerAtLevel(point, 2));
}

// The player the panel drives, without sound: positions in milliseconds.
class FakePlayer : public TMediaPlayer {
public:
    // Opening rewinds and stops without calling Notify, and it never reads the file, so a file
    // with any content will do for the tests.
    bool Open(const std::string& path) override {
        opened = path;
        position = 0;
        mode = kStopped;
        return true;
    }
    void Close() override { mode = kStopped; }
    void Play() override { Set(kPlaying); }
    // Leaves the position alone, so a return to the start after Stop must come from the panel.
    void Stop() override { Set(kStopped); }
    // Acts as a toggle: a second call while paused plays on from the same position.
    void Pause() override { Set(mode == kPaused ? kPlaying : kPaused); }
    void SeekToStart() override { position = 0; }
    void SeekToEnd() override { position = 5000; }
    void Step(bool forward) override { position += forward ? 100 : -100; }
    void SetPosition(int64_t ms) override { position = ms; }
    int64_t Length() const override { return 5000; }
    int64_t Position() const override { return position; }
    Mode State() const override { return mode; }
    // The mode changes before Notify runs, so a listener that asks for State() already gets the
    // new one.
    void Set(Mode m) {
        mode = m;
        if (Notify) Notify();
    }
    std::string opened;
    int64_t position = 0;
    Mode mode = kStopped;
};

TEST_F(YQVTablePage, MediaOfTheSelectedPointsPlayInThePanelThatAnOutsideClickCloses) {
    auto page = Page();
    page->resize(900, 400);
    dao::Variant withMedia;
    project_->QueryValue("SELECT Min(PointID) FROM AldoraResources", {}, 0, withMedia);
    ASSERT_FALSE(withMedia.IsNull());
    const int32_t id = withMedia.AsInt32();
    // A voice note of the point inside the project folder.
    const std::string note = (dir_ / "note.wav").string();
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the voice note is added.
    std::ofstream(note) << "RIFF";
    fieldrows::AddVoiceNote(*project_, id, dir_.string() + "/");
    // The rows were loaded before the note existed. The record index is looked up only after this
    // reload, since a reload may change it.
    page->LoadRows({});
    const int row = page->mdVector->RecordOfKey(id);
    ASSERT_GE(row, 0);
    // Grid columns need not match field indexes, so the column is searched through FieldOfColumn;
    // -1 remains if Media has no column.
    int column = -1;
    for (int c = 0; c < page->mdVector->columnCount(); ++c)
        if (page->mdVector->FieldOfColumn(c) == page->mdVector->FieldIndex("Media")) column = c;
    ASSERT_GE(column, 0);
    page->dbgVector->SelectedIDs.Add(id);
    page->dbgVector->setCurrentIndex(page->mdVector->index(row, column));
    page->ListMediaFiles(false);
    EXPECT_NE(std::find(page->MediaFiles.begin(), page->MediaFiles.end(), note), page->MediaFiles.end());

    std::vector<std::string> warnings;
    page->ShowWarning = [&](const std::string& t) { warnings.push_back(t); };
    // Borrowed pointer: ownership of the player passes to the caller of CreatePlayer, and the test
    // only looks at it while the page and its panel exist.
    FakePlayer* player = nullptr;
    page->CreatePlayer = [&] {
        auto p = std::make_unique<FakePlayer>();
        player = p.get();
        return std::unique_ptr<TMediaPlayer>(std::move(p));
    };
    page->ShowMediaPanel("/nonexistent/moved.wav", 10, 10);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "File \"/nonexistent/moved.wav\" not exists");
    EXPECT_EQ(page->MediaPanel, nullptr);

    // A child widget counts as visible only when its window is shown, so the page has to be shown
    // before the panel's visibility is tested.
    page->show();
    page->ShowMediaPanel(note, 100, 100);
    ASSERT_NE(page->MediaPanel, nullptr);
    TYQVMediaPanel& panel = *page->MediaPanel;
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(player->opened, note);
    EXPECT_EQ(panel.PlayImage, 1);
    EXPECT_EQ(panel.StopImage, 11);
    // Play, Pause, Play resumes where it paused; Stop returns to the start.
    player->position = 1200;
    // From 1200, a resume that opened the file again or went to the start would leave 0, so
    // finding 1200 after Play proves that it continued.
    panel.tbPauseClick();
    EXPECT_EQ(panel.PauseImage, 3);
    EXPECT_EQ(panel.PlayImage, 0);
    panel.tbPlayClick();
    EXPECT_EQ(player->mode, TMediaPlayer::kPlaying);
    EXPECT_EQ(player->position, 1200);
    panel.tbStopClick();
    EXPECT_EQ(panel.PlayImage, 0);
    EXPECT_EQ(player->position, 0);
    EXPECT_EQ(panel.trbMedia->value(), 0);
    // A click on the track bar keeps the panel; a click on the grid closes it and stops the sound.
    panel.tbPlayClick();
    QTest::mousePress(panel.trbMedia, Qt::LeftButton);
    EXPECT_TRUE(panel.isVisible());
    // The press goes to the viewport because that is the widget that receives mouse events over
    // the cells. Afterwards the panel is hidden but not destroyed, so the panel and its player can
    // still be read.
    QTest::mousePress(page->dbgVector->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(player->mode, TMediaPlayer::kStopped);
}

TEST_F(YQVTablePage, PicturesPreviewOnlyFromTheProjectFolderAndHideAtTheNextPress) {
    auto page = Page();
    page->resize(900, 400);
    page->show();
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const std::string inside = (dir_ / "p1.png").string();
    ASSERT_TRUE(picture.save(QString::fromStdString(inside)));
    // The process ID in the name keeps parallel test runs apart. The picture saved there is a
    // valid one, so only its place outside the project folder can be the reason for not showing
    // it.
    const fs::path outsideDir = fs::temp_directory_path() / ("yqv-outside-" + std::to_string(::getpid()));
    fs::create_directories(outsideDir);
    const std::string outside = (outsideDir / "p2.png").string();
    ASSERT_TRUE(picture.save(QString::fromStdString(outside)));

    // ImagWind may still be null because no picture has been shown yet, so null and hidden are
    // equally good answers.
    page->ShowImagePreview(outside, 50, 300);
    EXPECT_TRUE(page->ImagWind == nullptr || !page->ImagWind->isVisible());
    page->ShowImagePreview((dir_ / "missing.png").string(), 50, 300);
    EXPECT_TRUE(page->ImagWind == nullptr || !page->ImagWind->isVisible());
    page->ShowImagePreview(inside, 50, 300);
    ASSERT_NE(page->ImagWind, nullptr);
    EXPECT_TRUE(page->ImagWind->isVisible());
    // 200 pixels high with the picture's aspect; its top 210 above the point.
    EXPECT_EQ(page->ImagWind->height(), 200);
    // The picture is 40 by 20, so a height of 200 gives a width of 400.
    EXPECT_EQ(page->ImagWind->width(), 400);
    // The point is given in viewport coordinates and the preview is placed in those of the page,
    // hence the mapping. With 200 pixels of height and an offset of 210, a gap of 10 remains above
    // the point.
    EXPECT_EQ(page->ImagWind->y(), page->dbgVector->viewport()->mapTo(page.get(), QPoint(50, 300)).y() - 210);
    QTest::mousePress(page->dbgVector->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(page->ImagWind->isVisible());
    fs::remove_all(outsideDir);
}

TEST_F(YQVTablePage, FirstStartTakesTheFixedLayoutAndWidthsComeBackByName) {
    {
        auto page = Page();
        EXPECT_EQ(page->width(), 970);
        EXPECT_EQ(page->height(), 343);
        EXPECT_EQ(page->dbgVector->columnWidth(0), 140);
        // 211 differs from the fixed layout, so finding it later shows that the width was stored.
        // The page goes out of scope right after, and the registry is read only then.
        page->dbgVector->setColumnWidth(2, 211);
    }
    EXPECT_EQ(RegReadInt("QVX_YQVTableForm", "Width"), 970);
    auto again = Page();
    EXPECT_EQ(again->dbgVector->columnWidth(2), 211);
    EXPECT_EQ(again->dbgVector->columnWidth(0), 140);
}

TEST_F(YQVTablePage, AHiddenColumnStaysHiddenAndAHalfBlobGivesTheDefaults) {
    {
        auto page = Page();
        // Changing Visible alone does not tell the model; FieldsChanged follows before the layout
        // is written.
        page->mdVector->FindField("Comment")->Visible = false;
        page->mdVector->FieldsChanged();
        ASSERT_TRUE(page->WriteLayout());
    }
    {
        auto page = Page();
        EXPECT_FALSE(page->mdVector->FindField("Comment")->Visible);
    }
    // Cut the stored record in half.
    auto rs = param_->OpenRecordset("SELECT DBGridProps FROM TableProps WHERE TableName = 'YQVT'");
    TArrayOfByte bytes;
    rs->GetBytes("DBGridProps", bytes);
    // The recordset is released before the same row is written below.
    rs.reset();
    // More than 8 bytes ensures that the half is really shorter and still not empty, so a cut
    // record is tested and not a missing one.
    ASSERT_GT(bytes.size(), 8u);
    bytes.resize(bytes.size() / 2);
    gridrows::SetGridLayout(*param_, "YQVT", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    auto page = Page();
    // The record was stored with Comment hidden, so a visible Comment can only come from the
    // defaults and not from a partly read layout.
    EXPECT_TRUE(page->mdVector->FindField("Comment")->Visible);
    EXPECT_EQ(page->mdVector->FieldCount(), 37);
}

}  // namespace
}  // namespace qvx
