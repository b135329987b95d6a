// Windows that open where a user looks for them: "Find / Sort" from a title
// of the source tree's record-set grid, the events window's map layer, the
// project properties' display-system choice and "Set as project system".
#include "MainFormTestSupport.h"

#include "CoordSysChoiceSmallForm.h"
#include "CustomVantorDBGrid.h"
#include "EventForms.h"
#include "MapFreeForm.h"
#include "MapPanel.h"
#include "ProjPropsForm.h"
#include "SiteTreeForm.h"
#include "SmallDialogs.h"
#include "SortAndFindForm.h"
#include "TreeWidgetFill.h"
#include "processing/ProcessManager.h"
#include "project/ObservationRecordset.h"
#include "SourceTreeForm.h"
#include "YQVCoordSysForm.h"
#include "core/Params.h"
#include "project/ProjectProperties.h"
#include "shell/RecordsetGridModel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>

namespace qvx::test {
namespace {

int64_t Count(TXNV_Database& db, const std::string& sql) {
    dao::Variant v;
    db.QueryValue(sql, {}, 0, v);
    return v.IsNull() ? 0 : v.AsInt64();
}

using ReachableWindows = ProgramFixture;

// Sources > "Grid view mode", a left click on the "Name" title: the dialog
// finds the record set by a pattern and stores the sort keys for "Recordset".
TEST_F(ReachableWindows, RecordSetGridTitleClickOpensFindAndSort) {
    Form();
    ASSERT_TRUE(form->OpenProject(NewProject("Grid"), true));
    const fs::path rinex = root / "rinex";
    fs::create_directories(rinex);
    for (const char* f : {"07590920.05o", "07590920.05n", "30400920.05o", "30400920.05n"})
        fs::copy_file(fs::path(MZ_TESTDATA_DIR) / "rinex" / f, rinex / f);
    form->ImportFolder(rinex.string());
    ASSERT_TRUE(WaitFor([&] { return Count(*data->ProjectDatabase, "SELECT Count(*) FROM [Recordset]") == 2; }, 60000));
    Events(200);
    TQVX_SourceTreeForm& sources = *form->SourceTree;
    QAction* gridMode = sources.findChild<QAction*>("miGridViewMode");
    ASSERT_TRUE(gridMode);
    gridMode->trigger();
    Events();
    TCustomVantorDBGrid& grid = *sources.ViewDBGrid;
    ASSERT_TRUE(grid.isVisible());
    ASSERT_EQ(grid.DataSet()->RecordCount(), 2);
    int nameColumn = -1;
    for (int c = 0; c < grid.DataSet()->columnCount(); ++c) {
        const int f = grid.DataSet()->FieldOfColumn(c);
        if (f >= 0 && grid.DataSet()->Fields()[static_cast<size_t>(f)].FieldName == "Name") nameColumn = c;
    }
    ASSERT_GE(nameColumn, 0);
    grid.MoveToRecord(0);
    QHeaderView* header = grid.horizontalHeader();
    // The docked tree is narrow: the column scrolled into view first.
    grid.scrollTo(grid.model()->index(0, nameColumn), QAbstractItemView::PositionAtCenter);
    Events();
    ASSERT_GE(header->sectionViewportPosition(nameColumn), 0);
    ASSERT_LT(header->sectionViewportPosition(nameColumn) + 5, header->viewport()->width());
    bool shown = false;
    AnswerDialog<TXNV_SortAndFindForm>([&](TXNV_SortAndFindForm& d) {
        shown = true;
        // The clicked column's field is preselected.
        EXPECT_EQ(d.cbFieldName->currentText().toStdString(), GetStr(297));
        d.edFind->setText("3040*");
        d.SortCheckBox->setChecked(true);
        d.rbDesc[0]->setChecked(true);
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(nameColumn) + 5, header->height() / 2));
    Events();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(dialogs->texts.empty()) << dialogs->texts.back();
    EXPECT_EQ(ProcessParams()->SortTypes.GetSort("Recordset"), "[Name] DESC");
    const int current = grid.CurrentRecord();
    ASSERT_GE(current, 0);
    EXPECT_EQ(grid.DataSet()->Value(current, grid.DataSet()->FieldIndex("Name")).AsString().rfind("3040", 0), 0u);
    // Sorted by name descending: 3040 comes first.
    EXPECT_EQ(current, 0);
}

// View > Events docks the window with the map's event layers: a layer shown
// is on the map, zooming takes the marked events, removing frees it.
TEST_F(ReachableWindows, EventsWindowShowsItsLayerOnTheMap) {
    Form();
    ASSERT_TRUE(form->OpenProject(NewProject("Flight"), true));
    Events();
    form->Action("miViewEvents")->trigger();
    Events();
    ASSERT_EQ(form->pcForms->count(), 1);
    auto* events = qobject_cast<TQVX_EventForm*>(form->pcForms->widget(0));
    ASSERT_NE(events, nullptr);
    ASSERT_TRUE(events->MapHooks.Ready());
    TQVX_MapFreeForm& map = form->MapWindow()->Map();
    const std::string layer = "Events a.EV1 Navigation coordinates";
    events->MapHooks.Show(layer, {{1, "E1", 48.10, 11.50}, {2, "E2", 48.20, 11.60}, {3, "E3", 48.30, 11.70}});
    ASSERT_TRUE(map.HasLayer(layer));
    EXPECT_TRUE(events->MapHooks.Has(layer));
    events->MapHooks.Select(layer, {2, 3}, true);
    const TMapExtent view = map.GetGeoExtent();
    ASSERT_TRUE(view.Valid);
    // The view holds the two marked events (with a margin), not all three.
    EXPECT_LE(view.West, 11.60);
    EXPECT_GE(view.East, 11.70);
    EXPECT_LE(view.South, 48.20);
    EXPECT_GE(view.North, 48.30);
    events->MapHooks.Remove(layer);
    EXPECT_FALSE(map.HasLayer(layer));
    EXPECT_FALSE(events->MapHooks.Has(layer));
}

// Project > Properties: the "Map" page's choice among the checked systems sets
// the display system; "Set as project system" on the coordinate-system page
// puts the map's readout on the chosen system.
TEST_F(ReachableWindows, ProjectPropertiesChooseTheDisplayAndTheProjectSystem) {
    Form();
    ASSERT_TRUE(form->OpenProject(NewProject("Systems"), true));
    ASSERT_TRUE(UseProjectWgs84());
    Events();
    int32_t chosen = 0;
    bool shown = false;
    AnswerDialog<TQVX_ProjPropsForm>([&](TQVX_ProjPropsForm& d) {
        shown = true;
        bool mapShown = false;
        for (int i = 0; i < d.PageControl1->count(); ++i)
            if (d.PageControl1->tabText(i) == "Map") mapShown = d.PageControl1->isTabVisible(i);
        EXPECT_TRUE(mapShown);
        ASSERT_NE(d.MapCoordSys, nullptr);
        EXPECT_EQ(d.MapCoordSys->CoordSysID(), 118);
        // Check the first system that is not offered yet; the choice offers it.
        QTreeWidgetItem* pick = nullptr;
        QTreeWidgetItem* top = d.ACoordSysTree->topLevelItem(0);
        for (int c = 0; c < top->childCount() && !pick; ++c)
            for (int i = 0; i < top->child(c)->childCount() && !pick; ++i) {
                QTreeWidgetItem* s = top->child(c)->child(i);
                const int id = s->data(0, Qt::UserRole).toInt();
                if (s->checkState(0) == Qt::Unchecked && id != 1276 && top->child(c)->data(0, Qt::UserRole).toInt() != 3)
                    pick = s;
            }
        ASSERT_TRUE(pick);
        chosen = pick->data(0, Qt::UserRole).toInt();
        const int category = pick->parent()->data(0, Qt::UserRole).toInt();
        pick->setCheckState(0, Qt::Checked);
        QListWidget& categories = *d.MapCoordSys->lbxSystem;
        for (int i = 0; i < categories.count(); ++i)
            if (categories.item(i)->data(Qt::UserRole).toInt() == category) categories.setCurrentRow(i);
        d.MapCoordSys->lbxSystemClick();
        QListWidget& systems = *d.MapCoordSys->lbxZone;
        for (int i = 0; i < systems.count(); ++i)
            if (systems.item(i)->data(Qt::UserRole).toInt() == chosen) systems.setCurrentRow(i);
        d.MapCoordSys->lbxZoneClick();
        EXPECT_EQ(d.MapCoordSys->CoordSysID(), chosen);
        // The coordinate-system page: a system found by its EPSG code is the project's.
        ASSERT_NE(d.CoordSysPage, nullptr);
        ASSERT_EQ(d.CoordSysPage->FindSystems("EPSG:32632"), 1);
        QTest::mouseClick(d.CoordSysPage->btSetProjectSystem, Qt::LeftButton);
        EXPECT_EQ(d.CoordSysPage->ProjectSystemName(), "WGS 84 / UTM zone 32N");
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    form->Action("miProjProps")->trigger();
    Events();
    ASSERT_TRUE(shown);
    ASSERT_NE(chosen, 0);
    EXPECT_EQ(form->Properties().DisplayCoordSysID, chosen);
    EXPECT_EQ(Count(*data->ProjectDatabase, "SELECT Count(*) FROM [CoordSys] WHERE ID = " + std::to_string(chosen)), 1)
        << Count(*data->ProjectDatabase, "SELECT Count(*) FROM [CoordSys]") << " " << chosen << " "
        << (dialogs->texts.empty() ? std::string() : dialogs->texts.back());
    EXPECT_EQ(Count(*data->ProjectDatabase, "SELECT DisplayCoordSysID FROM [Project]"), chosen);
    EXPECT_EQ(form->MapWindow()->Map().ReadoutName, "WGS 84 / UTM zone 32N");
}

// "Set as project system" is kept by the project: a system found by its
// name stays the readout after the project is closed and opened again from
// the recent list, and after the program starts again.
TEST_F(ReachableWindows, TheProjectSystemIsKeptByTheProject) {
    const std::string utm = "WGS 84 / UTM zone 54N";
    Form();
    const std::string path = NewProject("Kept");
    ASSERT_TRUE(form->OpenProject(path, true));
    ASSERT_TRUE(UseProjectWgs84());
    Events();
    bool shown = false;
    AnswerDialog<TQVX_ProjPropsForm>([&](TQVX_ProjPropsForm& d) {
        shown = true;
        if (TQVX_YQVCoordSysForm* page = d.CoordSysPage) {
            // Typed into the search box: the systems of that zone, WGS 84's among them.
            page->edSearch->setText("UTM zone 54N");
            QTest::keyClick(page->edSearch, Qt::Key_Return);
            TCrsTreeNode* found = page->FindNodeByCaption("WGS 84 | UTM zone 54N");
            EXPECT_TRUE(found);
            if (found) page->SelectNode(found);
            QTest::mouseClick(page->btSetProjectSystem, Qt::LeftButton);
            EXPECT_EQ(page->ProjectSystemName(), utm);
        }
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    form->Action("miProjProps")->trigger();
    Events();
    ASSERT_TRUE(shown);
    EXPECT_EQ(form->MapWindow()->Map().ReadoutName, utm);
    const int64_t id = Count(*data->ProjectDatabase, "SELECT ReadoutCoordSysID FROM [Project]");
    EXPECT_EQ(Count(*data->ProjectDatabase,
                    "SELECT Count(*) FROM [AldoraCoordSys] WHERE Name = '" + utm + "' AND CoordSysID = " + std::to_string(id)),
              1);
    const auto reopen = [&] {
        QAction* recent = nullptr;
        for (QAction* a : form->miProject->actions())
            if (a->text().contains("Kept.wqa")) recent = a;
        ASSERT_TRUE(recent);
        recent->trigger();
        Events();
        EXPECT_EQ(Caption(), "MorvexZava - [Kept]");
    };
    form->CloseProject(true);
    Events();
    EXPECT_EQ(form->MapWindow()->Map().ReadoutName, "");
    reopen();
    EXPECT_EQ(form->MapWindow()->Map().ReadoutName, utm);
    EXPECT_EQ(form->Properties().ReadoutCoordSysID, id);
    // The properties show it in bold among the project's systems; Cancel keeps it.
    bool bold = false;
    AnswerDialog<TQVX_ProjPropsForm>([&](TQVX_ProjPropsForm& d) {
        if (TCrsTreeNode* project = d.CoordSysPage ? d.CoordSysPage->Tree().FindRootNode(3) : nullptr)
            for (const auto& c : project->Children)
                if (QTreeWidgetItem* it = d.CoordSysPage->ItemOf(c.get()); it && it->font(0).bold()) bold = c->Caption == utm;
        d.reject();
    });
    form->Action("miProjProps")->trigger();
    Events();
    EXPECT_TRUE(bold);
    EXPECT_EQ(Count(*data->ProjectDatabase, "SELECT ReadoutCoordSysID FROM [Project]"), id);

    data->Params->OpenLastProject = false;
    Restart();
    InstallCoordSysServices(*data);
    Form();
    reopen();
    EXPECT_EQ(form->MapWindow()->Map().ReadoutName, utm);

    // Taken out of the project's list, it is no longer the project's system.
    AnswerDialog<TQVX_ProjPropsForm>([&](TQVX_ProjPropsForm& d) {
        if (TQVX_YQVCoordSysForm* page = d.CoordSysPage)
            if (TCrsTreeNode* node = page->FindNodeByCaption(utm, page->Tree().FindRootNode(3))) {
                page->SelectNode(node);
                page->DeleteSelected();
            }
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    form->Action("miProjProps")->trigger();
    Events();
    EXPECT_EQ(Count(*data->ProjectDatabase, "SELECT Count(*) FROM [AldoraCoordSys] WHERE CoordSysID = " + std::to_string(id)), 0);
    EXPECT_EQ(Count(*data->ProjectDatabase, "SELECT ReadoutCoordSysID FROM [Project]"), 0);
    // the readout on the project's first system
    EXPECT_NE(form->MapWindow()->Map().ReadoutName, utm);
    EXPECT_FALSE(form->MapWindow()->Map().ReadoutName.empty());
    EXPECT_TRUE(dialogs->texts.empty()) << dialogs->texts.front();
}

// Sites tree, "Stop" root > "Group rename": the formula "%SN%-day1" adds the
// suffix to every stop under the node; both stops are written.
TEST_F(ReachableWindows, SiteTreeGroupRenamesTheStops) {
    const std::string log = WriteReceiverLog(root / "projects");
    Form({NewProject("Stops")});
    form->SelectOpenFileNames = [&](const std::string&, const std::string&) { return std::vector<std::string>{log}; };
    form->Action("miImportFiles")->trigger();
    Events(200);
    TQVX_ProcessManager& m = form->Lists().Manager();
    ASSERT_EQ(m.Recordsets().Count(), 1);
    // A stop-and-go record set (type 2) with two stops.
    static_cast<TQVX_Recordset*>(m.Recordsets().Items(0))->RecType = 2;
    for (const char* name : {"S1", "S2"})
        mainrows::AddStop(*m.ProjectDatabase(), name, m.Recordsets().Items(0)->ID, {-3976219.5, 3382372.6, 3652513.0},
                          7'440'000'000'000LL, 7'440'006'000'000LL);
    m.LoadStops();
    TQVX_SiteTreeForm& sites = *form->SiteTree;
    sites.RefreshTree();
    QTreeWidgetItem* stops = nullptr;
    for (QTreeWidgetItemIterator it(sites.ATreeView); *it; ++it)
        if (const TQVX_TreeNode* n = NodeOfItem(*it); n && n->Role == NodeRole::StopRoot) stops = *it;
    ASSERT_TRUE(stops);
    sites.ATreeView->setCurrentItem(stops);
    std::string sample;
    sites.RunGroupRename = [&](TQVX_GroupRenameForm& d) {
        sample = d.SampleName;
        EXPECT_EQ(d.Items.size(), 2u);
        d.rbAdd->setChecked(true);
        d.edGroupNameFormula->setText("%SN%-day1");
        QTest::mouseClick(d.bImport, Qt::LeftButton);
        return true;
    };
    // A click on the node brings its menu up to date.
    emit sites.ATreeView->itemClicked(stops, 0);
    QAction* rename = sites.findChild<QAction*>("miGroupRename");
    ASSERT_TRUE(rename);
    EXPECT_TRUE(rename->isVisible());
    ASSERT_TRUE(rename->isEnabled());
    rename->trigger();
    Events();
    EXPECT_TRUE(sample == "S1" || sample == "S2") << sample;
    EXPECT_EQ(Count(*m.ProjectDatabase(), "SELECT Count(*) FROM Stops WHERE StopName IN ('S1-day1', 'S2-day1')"), 2);
}

}  // namespace
}  // namespace qvx::test
