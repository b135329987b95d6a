// The observation charts as a user reaches them in the running main window:
// the stations 0759 and 3040 (2005 day 92) imported through "Import files";
// the vector tree's "Differences", the source tree's "Raw Data Chart" and
// "View as Dataset", the run-time page of View > "Runtime settings" and
// the profile page of View > "Profile". Screenshots go to screenshots/.
#include "MainFormTestSupport.h"
#include "HeightProfileForm.h"
#include "MapFreeForm.h"
#include "MapPanel.h"
#include "ProjectLists.h"
#include "RunTimeForm.h"
#include "SingleDiffForm.h"
#include "SourceTreeForm.h"
#include "TreeWidgetFill.h"
#include "VectorTreeForm.h"

#include "processing/ProcessManager.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include <algorithm>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

namespace qvx::test {
namespace {

void Shot(QWidget& w, const char* name) {
    const fs::path shots = fs::path(MZ_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    w.grab().save(QString::fromStdString((shots / name).string()));
}

class ObservationChartsWindow : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        logs = PairLogs();
        OpenAndImport("Survey", logs);
        TQVX_ProcessManager& m = form->Lists().Manager();
        ASSERT_EQ(m.Recordsets().Count(), 2);
        ASSERT_GE(m.Vectors().Count(), 1);
        vector = static_cast<TQVX_Vector*>(m.Vectors().Items(0));
    }
    std::vector<std::string> logs;
    TQVX_Vector* vector = nullptr;
};

TEST_F(ObservationChartsWindow, TreesAndViewMenuOpenTheCharts) {
    TQVX_VectorTreeForm& vectors = *form->VectorTree;
    vectors.SelectLine(vector);
    Events();
    // "Differences": the modal epoch view of the vector.
    bool shown = false;
    QTimer::singleShot(300, [&] {
        if (auto* view = qobject_cast<TQVX_SingleDiffForm*>(QApplication::activeModalWidget())) {
            shown = !view->Series().empty();
            view->resize(1000, 620);
            Events();
            Shot(*view, "main-epoch-view-differences.png");
            view->reject();
        }
    });
    ASSERT_TRUE(vectors.findChild<QAction*>("miDifferences"));
    vectors.findChild<QAction*>("miDifferences")->trigger();
    Events();
    EXPECT_TRUE(shown);

    // "Raw Data Chart" of the first record set: modeless.
    TQVX_SourceTreeForm& source = *form->SourceTree;
    TQVX_Recordset* r = vector->Rec1;
    QTreeWidgetItem* item = FindTreeNode(*source.ATreeView, r);
    ASSERT_TRUE(item);
    source.ATreeView->setCurrentItem(item);
    source.findChild<QAction*>("miRawDataChart")->trigger();
    Events(300);
    auto raws = source.findChildren<TQVX_SingleDiffForm*>();
    ASSERT_EQ(raws.size(), 1);
    EXPECT_EQ(raws.front()->windowTitle().toStdString(), "Data: " + r->Name);
    EXPECT_FALSE(raws.front()->Series().empty());
    raws.front()->resize(1000, 620);
    Events();
    Shot(*raws.front(), "main-epoch-view-raw.png");
    raws.front()->close();
    Events();

    // The vector tree's "Runtime settings" (View > "Runtime settings"): the
    // page shows the vector selected in the tree.
    vectors.findChild<QAction*>("miRuntimeSettings")->trigger();
    Events();
    auto* runtime = form->findChild<TQVX_RunTimeForm*>();
    ASSERT_TRUE(runtime);
    vectors.SelectLine(nullptr);
    vectors.ATreeView->setCurrentItem(nullptr);
    vectors.SelectLine(vector);
    Events();
    EXPECT_EQ(runtime->Line(), vector);
    EXPECT_GT(runtime->edEpochQuantity->text().toInt(), 0);
    form->resize(1400, 900);
    Events();
    Shot(*form, "main-runtime-page.png");

    // "View as Dataset" of the record set: the profile page.
    source.ATreeView->setCurrentItem(FindTreeNode(*source.ATreeView, r));
    source.findChild<QAction*>("miViewAsDataset")->trigger();
    Events();
    auto* profile = form->findChild<TQVX_HeightProfileForm*>();
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->ProfileObject(), r);
    EXPECT_FALSE(profile->Rows().empty());
    // The page's selected track is the map's marked track: none for the
    // rows of a static record set, the page's points otherwise.
    const auto& marked = form->MapWindow()->Map().MarkedPoints;
    form->MapWindow()->Map().MarkedPoints = {{1, 1}};
    profile->miSelectAllClick();
    EXPECT_TRUE(marked.empty());
    ASSERT_TRUE(profile->TrackChanged);
    const std::vector<std::pair<double, double>> track{{37.6173, 55.7558}, {37.6180, 55.7561}};
    profile->TrackChanged(track);
    EXPECT_EQ(marked, track);

    // With the record set's track shown, the map's select tool hands its
    // click to the page: the rows under it are selected and marked.
    profile->tbShowTrack->click();
    EXPECT_TRUE(r->TrackLoaded);
    profile->miSelectAllClick();
    profile->tbShowSelectionOnMap->click();
    Events();
    TQVX_MapFreeForm& map = form->MapWindow()->Map();
    const RProfileRow& row = profile->Rows()[10];
    double lat = 0, lon = 0;
    ASSERT_TRUE(RowLatLon(row, lat, lon));
    map.ApplyTool(TQVX_MapFreeForm::kSelect, false, false, lat, lon, 0, 0);
    Events();
    const auto chosen = profile->Selection();
    EXPECT_TRUE(std::count(chosen.begin(), chosen.end(), row.Key));
    EXPECT_LT(chosen.size(), profile->Rows().size());
    EXPECT_EQ(marked.size(), chosen.size());
    // A rectangle of the select-by-rectangle tool around the same point.
    map.ApplyTool(TQVX_MapFreeForm::kSelectByRect, false, false, lat - 1e-6, lon + 1e-6, lat + 1e-6, lon - 1e-6);
    Events();
    const auto boxed = profile->Selection();
    EXPECT_TRUE(std::count(boxed.begin(), boxed.end(), row.Key));
    EXPECT_EQ(marked.size(), boxed.size());
    // The map's object menu carries the page's commands.
    QMenu menu;
    map.ProfileHooks.Menu(menu);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text().toStdString(), "Height profile");
    ASSERT_TRUE(menu.actions()[0]->menu());
    QStringList texts;
    for (QAction* a : menu.actions()[0]->menu()->actions()) texts << a->text();
    EXPECT_TRUE(texts.contains("Enable") && texts.contains("Select all") && texts.contains("Zoom selection"));
    EXPECT_FALSE(texts.contains("Table view properties"));
    Shot(*form, "main-profile-page.png");
    // Closing the page leaves the map's gestures to the map alone.
    profile->close();
    Events();
    EXPECT_FALSE(map.ProfileHooks.Point);
}

}  // namespace
}  // namespace qvx::test
