// The Fans page and the fan settings dialog, driven offscreen on a project
// copied from the template.
#include "FansTreeForm.h"

#include "coordsys/CSTrans.h"
#include "coordsys/legacy/GeodesicProblems.h"
#include "core/ProgramDatabase.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/Params.h"
#include "core/Units.h"
#include "maps/DinLayers.h"
#include "maps/Fans.h"

#include "mztest/RecordedMessages.h"
#include "mztest/ProjectCopy.h"

#include <gtest/gtest.h>

#include <vector>

#include <QApplication>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <filesystem>

using namespace qvx;

// Gives the application object that widgets need. Qt allows one per process, so both fixtures call
// this first instead of making their own.
QApplication& UiApp();

namespace {

using Messages = mztest::RecordedMessages;

// Gives each test its own project copy with one draw layer, "Fans", and a visible form that
// reaches the layers through a callback.
struct FansPage : ::testing::Test {
    void SetUp() override {
        UiApp();
        ASSERT_TRUE(LoadCoordLibraryFrom(std::string(MZ_BINARY_DIR) + "/bin/libcrsmath.so"));
        messages = std::make_shared<Messages>();
        previous = SetMessageDialogService(messages);
        // Process id and test name keep parallel runs apart; the folder is emptied first in case
        // an earlier run left files behind.
        dir = std::filesystem::temp_directory_path() /
              ("fans_ui_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        db = mztest::OpenProjectCopy(dir / "p.wqa");
        params = std::make_unique<TQVX_Params>(nullptr);
        // Units are read through this process-wide pointer, so a test can switch to feet by
        // changing params->UnitLength.
        SetProcessParams(params.get());
        group = std::make_unique<TQMV_DinLayers>(db.get());
        layer = group->GetDrawLayer("Fans", false);
        form = std::make_unique<TQVX_FansTreeForm>();
        form->DinLayers = [this] { return group.get(); };
        form->resize(400, 500);
        form->show();
    }
    void TearDown() override {
        // The order matters: the form refers to layers of the group, and the group was built on
        // the database. The database is closed before its folder is removed.
        form.reset();
        group.reset();
        SetProcessParams(nullptr);
        db.reset();
        SetMessageDialogService(previous);
        std::filesystem::remove_all(dir);
    }
    // Asks a separate sqlite3 process, so a test sees what has really reached the file and not the
    // state in memory. Each row ends in a newline, hence results such as "0\n". The SQL stands
    // between double quotes in the shell command, so it may contain single quotes but no double
    // ones.
    std::string Sqlite(const std::string& sql) {
        std::string out;
        if (FILE* p = ::popen(("sqlite3 " + (dir / "p.wqa").string() + " \"" + sql + "\"").c_str(), "r")) {
            char buf[4096];
            while (std::fgets(buf, sizeof buf, p)) out += buf;
            ::pclose(p);
        }
        return out;
    }
    void Select(TQMV_ID* o) { form->SelectFanNode(o); }
    // Types the text into the edit box of the part and presses Enter.
    void Type(TQMV_ID* o, int part, const QString& text) {
        // In the tests below part 1 is the name, 2 the angle and 3 the distance of a ray.
        form->BeginEdit(form->NodeOf(o), part);
        form->EditBox->setText(text);
        QTest::keyClick(form->EditBox, Qt::Key_Return);
    }

    std::shared_ptr<Messages> messages;
    std::shared_ptr<MessageDialogService> previous;
    std::filesystem::path dir;
    std::unique_ptr<TXNV_Database> db;
    std::unique_ptr<TQVX_Params> params;
    std::unique_ptr<TQMV_DinLayers> group;
    TQMV_DrawLayers* layer = nullptr;
    std::unique_ptr<TQVX_FansTreeForm> form;
};

// The create command depends on the selected node: a fan under the layer, a ray under a fan. Names
// fill the first gap, so beside Ray0 and Ray2 the new ray is Ray1, not Ray3.
TEST_F(FansPage, CreateNamesTheNextFreeFanAndRay) {
    TQMV_Fan* fan = AddFan(*layer, "Fan0");
    fan->AddRay("Ray0", 1);
    fan->AddRay("Ray2", 2);
    form->ShowLayer(layer);
    Select(layer);
    EXPECT_TRUE(form->miCreate->isVisible());
    EXPECT_EQ(form->miCreate->text(), "Create Fan");
    EXPECT_FALSE(form->miClone->isVisible());
    form->miCreateClick();
    ASSERT_EQ(layer->FanCount(), 2u);
    EXPECT_EQ(layer->Fan(1)->Name, "Fan1");
    Select(fan);
    EXPECT_EQ(form->miCreate->text(), "Create Ray");
    EXPECT_TRUE(form->miClone->isVisible());
    form->miCreateClick();
    ASSERT_EQ(fan->RayCount(), 3u);
    EXPECT_EQ(fan->Ray(2)->Name, "Ray1");
    // A new ray has no angle.
    EXPECT_FALSE(AngleMeasured(fan->Ray(2)->Angle));
    // The unmeasured angle is displayed as zero, so the text alone cannot tell it from a real
    // zero; AngleMeasured can.
    EXPECT_EQ(form->NodeOf(fan->Ray(2))->text(0), "Ray1 | 0.0000 | 0.000");
    // DrawFan holds a row for each ray, so the empty Fan1 adds nothing here. The new ray comes
    // last although its name fills the gap.
    EXPECT_EQ(Sqlite("SELECT Name FROM DrawFan ORDER BY FanID"), "Ray0\nRay2\nRay1\n");
}

TEST_F(FansPage, InPlaceEditsStoreExactlyWhatWasTyped) {
    TQMV_Fan* fan = AddFan(*layer, "Fan0");
    TQMV_Ray* ray = fan->AddRay("Ray0", 1);
    form->ShowLayer(layer);
    Type(fan, 1, "Station \"North\" O'Brien");
    EXPECT_EQ(Sqlite("SELECT ObjectName FROM Objects WHERE ObjectID=" + std::to_string(fan->ID)), "Station \"North\" O'Brien\n");
    // Quotes and SQL words must be stored as plain text; the query after this finds the table and
    // its single row intact.
    Type(ray, 1, "say \"hi\"'); DROP TABLE DrawFan; --");
    EXPECT_EQ(Sqlite("SELECT Name FROM DrawFan"), "say \"hi\"'); DROP TABLE DrawFan; --\n");
    // Degrees, minutes and seconds in one text: 45 + 30/60 = 45.5.
    Type(ray, 2, "45 30 00");
    EXPECT_DOUBLE_EQ(ray->Angle, 45.5);
    // Typed feet are stored in metres.
    params->UnitLength = ucFoot;
    Type(ray, 3, "100");
    EXPECT_NEAR(ray->Distance, 30.48, 1e-9);
    EXPECT_EQ(Sqlite("SELECT Distance FROM DrawFan"), "30.48\n");
    // A value that is no number keeps the edit open.
    form->BeginEdit(form->NodeOf(ray), 3);
    form->EditBox->setText("abc");
    // A refused commit reports the error and leaves the stored distance at 100 ft, which is 30.48
    // m.
    EXPECT_FALSE(form->CommitEdit());
    EXPECT_EQ(messages->texts.back(), "Incorrect value");
    EXPECT_TRUE(form->EditBox->isVisible());
    EXPECT_NEAR(ray->Distance, 30.48, 1e-9);
}

TEST_F(FansPage, CreateToMakesThePointWhereRaysOfOneNameMeet) {
    // Two fans 200 m apart on an east-west line; their rays named "T" point
    // away from each other (never crossing) with distances: the point is
    // the mean of the two ends.
    double x, y, z;
    TQMV_Fan* a = AddFan(*layer, "A");
    BLHToXYZ(48.1, 11.5, 0, &kWGS84, x, y, z);
    a->SetPosition(x, y, z);
    TQMV_Fan* b = AddFan(*layer, "B");
    BLHToXYZ(48.1, 11.503, 0, &kWGS84, x, y, z);
    b->SetPosition(x, y, z);
    TQMV_Ray* ra = a->AddRay("T", 0);
    ra->Distance = 100;
    ra->Save();
    // The lower-case name is deliberate: "t" has to match "T".
    TQMV_Ray* rb = b->AddRay("t", 0);
    rb->Distance = 300;
    rb->Save();
    // A ray of another name, which must not influence the point.
    a->AddRay("Other", 90);
    form->ShowLayer(layer);
    Select(ra);
    EXPECT_TRUE(form->miCreateto->menuAction()->isVisible());
    EXPECT_EQ(form->miCreateto->title(), "Create T to");
    // Without a target layer the command makes a new one, found below as "Layer0".
    form->CreateTo(nullptr);
    TQVX_ObjectListNew* made = group->FindLayer("Layer0");
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->Objects.size(), 1u);
    auto* p = static_cast<TQMV_DinPoint*>(made->Objects[0].get());
    EXPECT_EQ(p->Name, "T");
    double ea, eb, lon;
    ASSERT_TRUE(ra->Bounds.Valid);
    GeodDirectWGS84(48.1, 11.5, 100, 0, ea, lon);
    GeodDirectWGS84(48.1, 11.503, 300, 0, eb, lon);
    // The ends lie 100 m and 300 m north of their fans, so the mean lies about 200 m north. The
    // longitude is halfway between 11.5 and 11.503.
    EXPECT_NEAR(p->Coord->Extent.MinY, (ea + eb) / 2, 1e-6);
    EXPECT_NEAR(p->Coord->Extent.MinX, 11.5015, 1e-6);
    // A single marked ray of a name makes no point.
    Select(a->Ray(1));
    form->CreateTo(made);
    // The target layer is given this time, so an added point would show up as a second object.
    EXPECT_EQ(made->Objects.size(), 1u);
}

TEST_F(FansPage, CreateToMeetsWhereTheRaysAreDrawn) {
    // Two fans on an east-west line, each turned by an orientation
    // correction of 10 degrees: rays of 35 and 305 degrees are drawn at 45
    // and 315 degrees, so they cross north of the midpoint at half the
    // separation (unturned, at 35 and 305 degrees, they would cross west of
    // the midpoint and nearer the line).
    double x, y, z;
    TQMV_Fan* a = AddFan(*layer, "A");
    BLHToXYZ(48.1, 11.5, 0, &kWGS84, x, y, z);
    a->SetPosition(x, y, z);
    TQMV_Fan* b = AddFan(*layer, "B");
    BLHToXYZ(48.1, 11.503, 0, &kWGS84, x, y, z);
    b->SetPosition(x, y, z);
    // These rays get no distance, unlike those of the test before, so the point has to come from
    // the crossing and not from the mean of two ends.
    TQMV_Ray* ra = a->AddRay("X", 35);
    b->AddRay("X", 305);
    a->Correction = b->Correction = 10;
    form->ShowLayer(layer);
    Select(ra);
    form->CreateTo(nullptr);
    TQVX_ObjectListNew* made = group->FindLayer("Layer0");
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->Objects.size(), 1u);
    auto* p = static_cast<TQMV_DinPoint*>(made->Objects[0].get());
    // The crossing of the drawn rays: from A at 45 degrees, half the
    // separation times the square root of 2 (geodesic direct problem on
    // WGS 84; the separation from GeographicLib's GeodSolve -i: 223.443 m).
    double lat = 0, lon = 0;
    // Half of 223.443 is 111.72, and times the square root of 2 that is about 158 m along the 45
    // degree ray.
    GeodDirectWGS84(48.1, 11.5, 223.443 / 2 * std::sqrt(2.0), 45, lat, lon);
    EXPECT_NEAR(p->Coord->Extent.MinY, lat, 2e-7);  // about 2 cm
    EXPECT_NEAR(p->Coord->Extent.MinX, 11.5015, 2e-7);
}

TEST_F(FansPage, SettingsAreReadInTheUsersUnitsAndSavedOnOk) {
    params->UnitLength = ucFoot;
    {
        // The inner block destroys the dialog before the settings are loaded again, so the final
        // checks read the database and not the edits.
        TQVX_FanSettingsForm dialog(db.get(), layer->ID);
        // The default appears although no settings row has been stored yet.
        EXPECT_EQ(dialog.edAccAngle->text(), "0.1000");
        dialog.edAccAngle->setText("0.02");
        dialog.edFixedDist->setText("1");
        dialog.edTolerance->setText("x");
        // One unreadable field stops the whole save: the valid angle and distance are not written
        // either, as the count of 0 shows.
        dialog.OKBtnClick();
        EXPECT_EQ(messages->texts.back(), "Incorrect value");
        EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM DrawFanSettings"), "0\n");
        // Escape gives back the text the edit had on entry.
        dialog.show();
        dialog.activateWindow();
        QApplication::processEvents();
        // The focus event is sent directly, so the remembered entry text does not depend on the
        // window system giving focus.
        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(dialog.edTolerance, &in);
        dialog.edTolerance->setText("7");
        QTest::keyClick(dialog.edTolerance, Qt::Key_Escape);
        EXPECT_EQ(dialog.edTolerance->text(), "x");
        // Escape is used up by the edit; otherwise it would close the dialog, as is usual for a
        // QDialog.
        EXPECT_TRUE(dialog.isVisible());
        dialog.edTolerance->setText("0,5");
        dialog.OKBtnClick();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    TQVX_FanSettings stored(db.get(), layer->ID);
    EXPECT_DOUBLE_EQ(stored.AccAngle, 0.02);
    // One foot is 0.3048 m and the tolerance, typed with a comma as 0,5 ft, is 0.1524 m. The angle
    // has no length unit and stays 0.02.
    EXPECT_NEAR(stored.AccDistance, 0.3048, 1e-12);
    EXPECT_NEAR(stored.Tolerance, 0.1524, 1e-12);
}

// Deleting the layer has to clear the form, the group and the stored rays together, and ask the
// owner to close the page. The fixture's layer pointer is not used after the delete.
TEST_F(FansPage, DeletingTheShownLayerEmptiesTheTree) {
    AddFan(*layer, "Fan0")->AddRay("Ray0", 1);
    form->ShowLayer(layer);
    bool closed = false;
    form->Close = [&] { closed = true; };
    EXPECT_EQ(form->ATreeView->topLevelItemCount(), 1);
    Select(layer);
    form->miDeleteYQVMApClick();
    EXPECT_TRUE(closed);
    EXPECT_EQ(form->ATreeView->topLevelItemCount(), 0);
    EXPECT_EQ(form->Layer(), nullptr);
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM DrawFan"), "0\n");
    EXPECT_EQ(group->FindDrawLayer("Fans"), nullptr);
}

}  // namespace

// ---- the polygon library's windows ------------------------------------------------

#include "PolyInfoWindows.h"
#include "maps/PolyInfo.h"

#include <QLabel>

namespace {

// Builds a parameter database from an SQL fixture before opening it. The folder carries only the
// process id, so each SetUp clears what the previous test left.
struct PolygonWindows : ::testing::Test {
    void SetUp() override {
        UiApp();
        dir = std::filesystem::temp_directory_path() / ("pgns_ui_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        mztest::CopyParams(dir / "param.zqd");
        const std::string command = "sqlite3 " + (dir / "param.zqd").string() + " < " + MZ_TESTDATA_DIR "/maps/pgns_fixture.sql";
        ASSERT_EQ(std::system(command.c_str()), 0);
        db = TXNV_Database::Create((dir / "param.zqd").string(), "");
    }
    void TearDown() override {
        // This call takes no database, so it works on state outside the fixture; it runs while the
        // database is still open, and before the next test brings another one.
        FreePolyInfoTypes();
        db.reset();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::unique_ptr<TXNV_Database> db;
};

TEST_F(PolygonWindows, TheInformationWindowShowsTheObjectsThatHoldThePoint) {
    EXPECT_EQ(BuildInfoPopup(*db, 5, 5), nullptr);    // in the hole
    EXPECT_EQ(BuildInfoPopup(*db, 50, 50), nullptr);  // outside
    auto window = BuildInfoPopup(*db, 2, 2);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->width(), 250);
    QStringList texts;
    // The labels sit inside group boxes; findChildren searches the whole tree below the window.
    for (QLabel* l : window->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains("Atlantis")) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.contains("Poseidonia"));
    // The field is called "Capital"; BuildInfoPopup adds the colon.
    EXPECT_TRUE(texts.contains("Capital:"));
}

TEST_F(PolygonWindows, TheSearchDialogListsTheValuesOfTheField) {
    TQVX_PolyLayers layer(*db, 1);
    TQVX_PolyFindDlg dialog(layer);
    ASSERT_EQ(dialog.cbFindWhere->count(), 2);
    // The values are there without any user action, because the constructor fills them for the
    // first field.
    ASSERT_EQ(dialog.cbFindWhat->count(), 2);
    EXPECT_EQ(dialog.cbFindWhat->itemText(1), "O'Brien");
    // Changing the index triggers the refill through the connected signal, with no direct call to
    // FillValues.
    dialog.cbFindWhere->setCurrentIndex(1);
    EXPECT_EQ(dialog.cbFindWhat->itemText(0), "1000");
}

}  // namespace

// ---- the fan image page ----------------------------------------------------------

#include "FanMediaForm.h"

#include <QRegularExpression>

namespace {

// Clicks come in display pixels while marks are kept in picture pixels, so the expected values are
// scaled by 2000 / DisplayWidth.
TEST_F(FansPage, ClicksOnAPictureMakeTheDirectionsOfAFan) {
    TQVX_FanMediaForm page;
    page.SetLayer(layer);
    page.resize(800, 500);
    page.show();
    QImage picture(2000, 500, QImage::Format_ARGB32);
    picture.fill(Qt::gray);
    page.SetPicture(picture);
    ASSERT_GT(page.DisplayWidth(), 0);
    page.edScale->setText("0.001");
    // One mark: no fan.
    page.Map1MouseDown(Qt::LeftButton, 10, 5);
    EXPECT_EQ(page.btCreateFanClick(), nullptr);
    EXPECT_EQ(page.edNullDirection->text(), QString::fromUtf8("0°00'00.0000\""));
    page.Map1MouseDown(Qt::LeftButton, 110, 5);
    // This mark lies left of the one at 110, so its ray gets a negative angle later; marks keep
    // the order of the clicks and are not sorted by position.
    page.Map1MouseDown(Qt::LeftButton, 60, 5);
    ASSERT_EQ(page.MarkCount(), 3u);
    // A click on a mark selects it; a right click deletes it and the next
    // becomes the zero direction.
    page.Map1MouseDown(Qt::LeftButton, 110, 5);
    EXPECT_TRUE(page.MarkSelected(1));
    page.Map1MouseDown(Qt::RightButton, 10, 5);
    ASSERT_EQ(page.MarkCount(), 2u);
    EXPECT_NEAR(page.MarkX(0), 110 * 2000.0 / page.DisplayWidth(), 1e-9);
    TQMV_Fan* fan = page.btCreateFanClick();
    ASSERT_NE(fan, nullptr);
    ASSERT_EQ(fan->RayCount(), 2u);
    EXPECT_EQ(fan->Ray(0)->Name, "Ray0");
    EXPECT_EQ(fan->Ray(0)->Angle, 0);
    // The scale is radians per picture pixel. At a display width of 800, for example, -50 becomes
    // -125 picture pixels, then -0.125 radians, or about -7.162 degrees.
    const double expected = 0.001 * (60 - 110) * (2000.0 / page.DisplayWidth()) * 57.29577951308232;
    EXPECT_NEAR(fan->Ray(1)->Angle, expected, 1e-4);
    // A twelfth click off the marks clears the eleven.
    for (int i = 0; page.MarkCount() < 11; ++i) page.Map1MouseDown(Qt::LeftButton, 200 + 10 * i, 5);
    // The loop places its marks 10 pixels apart so that no click hits an earlier mark; x = 700 is
    // clear of them too.
    page.Map1MouseDown(Qt::LeftButton, 700, 5);
    EXPECT_EQ(page.MarkCount(), 0u);
    // The angle edits belong to the marks and must disappear with them.
    EXPECT_EQ(page.findChildren<QLineEdit*>(QRegularExpression("^edAngle")).size(), 0);
}

}  // namespace

#include "MapFreeForm.h"

namespace {

TEST_F(PolygonWindows, ABoundaryLayerIsAddedToTheMapOnce) {
    TQVX_MapFreeForm map(nullptr, nullptr);
    map.resize(400, 300);
    TQVX_PolyLayers* layer = ShowBoundaryLayer(map, *db, 1);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(ShowBoundaryLayer(map, *db, 1), layer);
    // The layer was added at the end, so its index is the last one.
    EXPECT_EQ(map.IndexOfLayerKind(4, 1), static_cast<int>(map.LayerCount()) - 1);
    // Another type is another layer, even though the kind is the same.
    EXPECT_NE(ShowBoundaryLayer(map, *db, 3), layer);
}

}  // namespace

TEST_F(FansPage, SnapToHandsTheFanOrRayToTheProgramsSnapWindow) {
    TQMV_Fan* fan = AddFan(*layer, "Fan0");
    TQMV_Ray* ray = fan->AddRay("Ray0", 10);
    form->ShowLayer(layer);
    // Without the program's snap window there is no "Snap to...".
    Select(ray);
    EXPECT_FALSE(form->miSnap->isVisible());
    // The callback captures this list and the flag by reference, so changing the flag later
    // changes its answer.
    std::vector<TQMV_ID*> asked;
    bool written = false;
    form->SnapObject = [&](TQMV_ID& o) {
        asked.push_back(&o);
        return written;
    };
    // The menu is set up on selection, so the ray is selected again now that the callback exists.
    Select(ray);
    EXPECT_TRUE(form->miSnap->isVisible());
    form->miSnapClick();
    Select(layer);
    EXPECT_FALSE(form->miSnap->isVisible());
    // With the layer selected the click must do nothing; the count of two at the end proves that
    // the callback was not asked.
    form->miSnapClick();
    // A written snap rebuilds the tree around the same objects.
    written = true;
    Select(fan);
    form->miSnapClick();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], ray);
    EXPECT_EQ(asked[1], fan);
    // The fan was snapped, not the ray, yet the ray must still have a node in the rebuilt tree.
    EXPECT_NE(form->NodeOf(ray), nullptr);
}
