// The chooser window over the generated CRS database: roots by mode, adding
// to the favourites and the project, folders, renames, the drop table, the
// device export switch and the system-choice dialog.
#include "CoordSysUiTestSupport.h"

#include "YQVCoordSysForm.h"

#include "coordsys/CoordinateSystemDB.h"
#include "coordsys/YQVCoordSys.h"
#include "core/RegistryValues.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <fstream>
#include <map>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace qvx {
namespace {

class Chooser : public test::UiFixture {
protected:
    // The UTM zone 32N node of the WGS 84 group, expanded into view.
    TCrsTreeNode* Utm32(TQVX_YQVCoordSysForm& f) {
        // The group's parent and then the group are opened before the zone is sought, and the
        // search is limited to the group. A missing group gives null, which the caller tests with
        // an assertion.
        TCrsTreeNode* group = f.FindNodeByCaption("World (WGS 84)");
        if (!group) return nullptr;
        f.ExpandNode(group->Parent);
        f.ExpandNode(group);
        return f.FindNodeByCaption("WGS 84 | UTM zone 32N", group);
    }
    std::string UtmDefinition() {
        TQVX_YQVCoordSys cs;
        cs.AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_32N", "", "", "");
        return cs.GetDefinition();
    }
};

TEST_F(Chooser, RootsFollowTheMode) {
    // Mode 0 shows the catalogue and the favourites, mode 1 the favourites and the project's list,
    // mode 4 the favourites alone.
    const std::vector<std::pair<int, std::vector<std::string>>> cases = {
        {0, {"Coordinate Systems", GetStr(705)}},
        {1, {GetStr(705), GetStr(296)}},
        {4, {GetStr(705)}},
    };
    for (const auto& [mode, roots] : cases) {
        TQVX_YQVCoordSysForm f(mode, false);
        std::vector<std::string> shown;
        for (int i = 0; i < f.tvCoordSysTree->topLevelItemCount(); ++i)
            shown.push_back(f.tvCoordSysTree->topLevelItem(i)->text(0).toStdString());
        // Both lists are sorted, so the test fixes which roots appear and not their order.
        std::sort(shown.begin(), shown.end());
        auto want = roots;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(shown, want) << "mode " << mode;
        // The window is not shown here, so visibility is asked relative to it; isVisible() would
        // be false for the button in each mode.
        EXPECT_EQ(f.btApply->isVisibleTo(&f), mode == 0) << "mode " << mode;  // the project list's: below
    }
}

TEST_F(Chooser, ZonedSystemShowsItsTransformationsAndIsAddedToFavouritesOnce) {
    TQVX_YQVCoordSysForm f(0, false);
    TCrsTreeNode* utm = Utm32(f);
    ASSERT_NE(utm, nullptr);
    f.SelectNode(utm);
    // The caption is split at the bar: the part before it names the coordinate system and the part
    // after it the grid.
    EXPECT_EQ(f.eCoordinateSystem->text().toStdString(), "WGS 84");
    EXPECT_EQ(f.eGridSystem->text().toStdString(), "UTM zone 32N");
    ASSERT_FALSE(f.ChosenDefinition().empty());
    EXPECT_NE(f.ChosenDefinition().find("ZNA_UTM_ZONE_32N"), std::string::npos);

    f.ApplyClick();
    TCrsTreeNode* first = f.SelectedNode();
    ASSERT_NE(first, nullptr);
    // Applying moves the selection to the new favourite. Root 2 holds the favourites, and the bar
    // of the catalogue caption has become a slash.
    EXPECT_EQ(RootDataOf(first), 2);
    EXPECT_EQ(first->Caption, "WGS 84 / UTM zone 32N");
    EXPECT_EQ(first->Icon, 2);

    // The catalogue node must be selected again, since the first click left the favourite
    // selected.
    f.SelectNode(utm);
    f.ApplyClick();
    EXPECT_EQ(Count("SELECT * FROM FavoritesCoordSys WHERE Favorite = True AND Name = 'WGS 84 / UTM zone 32N'"), 1);
    EXPECT_EQ(f.SelectedNode(), first) << "the existing favourite is selected the second time";

    // The favourite gives a working system object.
    TQVX_YQVCoordSys* cs = SelectedCoordSys(f);
    ASSERT_NE(cs, nullptr);
    double n = 0, e = 0, h = 0;
    // Zone 32 has its central meridian at 32 * 6 - 183 = 9 degrees, where the easting is the false
    // easting of 500000 m.
    cs->FromBLH(0, 9, 0, n, e, h);   // degrees
    EXPECT_NEAR(e, 500000.0, 1e-3);  // the central meridian of zone 32
    test::Shot(f, "coordsys-chooser.png");
}

TEST_F(Chooser, SearchFindsByNameAndEpsgCodeInNaturalOrder) {
    TQVX_YQVCoordSysForm f(0, false);
    // found is the exact number of hits, or -1 where at least one is enough; first lists the
    // leading items in display order.
    const struct {
        std::string text;
        int found;
        std::vector<std::string> first;  // the found folder's first items as the tree shows them
    } cases[] = {
        // sqlite3 on the build's CoordinateSystemDB.db3: 22 names hold "WGS 84 | UTM zone 3" (3N, 3S, 30N to 39S).
        {"WGS 84 | UTM zone 3", 22, {"WGS 84 | UTM zone 3N", "WGS 84 | UTM zone 3S", "WGS 84 | UTM zone 30N"}},
        // EPSG 32632 is WGS 84 / UTM zone 32N (the EPSG registry; InformationSource of the row).
        {"32632", 1, {"WGS 84 | UTM zone 32N"}},
        {"EPSG:32632", 1, {"WGS 84 | UTM zone 32N"}},
        {"utm ZONE 32n", -1, {}},  // letter case ignored: at least the WGS 84 row
        {"no such system at all", 0, {}},
        {"x%_", 0, {}},  // the pattern's own characters match themselves
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        f.edSearch->setText(QString::fromStdString(c.text));
        QTest::keyClick(f.edSearch, Qt::Key_Return);
        QTreeWidgetItem* folder = nullptr;
        for (QTreeWidgetItemIterator it(f.tvCoordSysTree); *it; ++it)
            if ((*it)->text(0).startsWith("Found: ")) folder = *it;
        ASSERT_TRUE(folder);
        if (c.found >= 0)
            EXPECT_EQ(folder->childCount(), c.found);
        else
            EXPECT_GE(folder->childCount(), 1);
        // Natural order puts 3N and 3S before 30N; a plain text sort would put 30N first, as the
        // digit 0 comes before the letter N. The bound on childCount() keeps a short result from
        // reaching a null child.
        for (size_t i = 0; i < c.first.size() && static_cast<int>(i) < folder->childCount(); ++i)
            EXPECT_EQ(folder->child(static_cast<int>(i))->text(0).toStdString(), c.first[i]);
        if (c.found > 0) {
            // The first one is chosen, with its details.
            EXPECT_EQ(f.eCoordinateSystem->text().toStdString(), "WGS 84");
            EXPECT_FALSE(f.ChosenDefinition().empty());
        }
    }
    // Clearing the box is enough to remove the folder of hits; no key press is needed.
    f.edSearch->clear();
    for (QTreeWidgetItemIterator it(f.tvCoordSysTree); *it; ++it) EXPECT_FALSE((*it)->text(0).startsWith("Found: "));
}

TEST_F(Chooser, ProjectListTakesAFoundSystemByItsButton) {
    TQVX_YQVCoordSysForm f(1, true);
    ASSERT_TRUE(f.btApply->isVisibleTo(&f));
    EXPECT_EQ(f.btApply->text().toStdString(), "Add to project");
    // The search selects its first hit, so the button acts on it without a further SelectNode().
    ASSERT_EQ(f.FindSystems("EPSG:32632"), 1);
    QTest::mouseClick(f.btApply, Qt::LeftButton);
    TCrsTreeNode* added = f.SelectedNode();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(RootDataOf(added), 3);
    EXPECT_EQ(added->Caption, "WGS 84 / UTM zone 32N");
    EXPECT_NE(added->Text().find("ZNA_UTM_ZONE_32N"), std::string::npos);
}

// "Set as project system": a found system joins the project's list once and
// is the one named; it is offered only in the project's list mode.
TEST_F(Chooser, SetAsProjectSystemTakesAFoundSystemOnceAndNamesIt) {
    TQVX_YQVCoordSysForm f(1, true);
    ASSERT_TRUE(f.btSetProjectSystem->isVisibleTo(&f));
    const size_t before = f.Tree().FindRootNode(3)->Children.size();
    // The second round meets a system already in the project's list: it is selected and named
    // again, and the count stays at one more than before.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(f.FindSystems("32632"), 1);
        f.UpdatePopupItems();
        EXPECT_TRUE(f.miSetProjectSystem->isVisible());
        QTest::mouseClick(f.btSetProjectSystem, Qt::LeftButton);
        EXPECT_EQ(f.ProjectSystemName(), "WGS 84 / UTM zone 32N");
        TCrsTreeNode* project = f.Tree().FindRootNode(3);
        EXPECT_EQ(project->Children.size(), before + 1);
        TCrsTreeNode* chosen = f.SelectedNode();
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(RootDataOf(chosen), 3);
        EXPECT_TRUE(f.tvCoordSysTree->currentItem()->font(0).bold());
    }
    // Written, it names its project row; another window shows that row in bold.
    EXPECT_EQ(f.ProjectSystemId(), 0);
    // Before this call the system has a name but no row, hence the id of 0.
    f.WriteProjectCoordSys();
    ASSERT_GT(f.ProjectSystemId(), 0);
    auto row = project_->OpenRecordsetBound("SELECT Name FROM AldoraCoordSys WHERE CoordSysID = ?", {f.ProjectSystemId()});
    ASSERT_FALSE(row->Eof());
    EXPECT_EQ(row->GetString("Name"), "WGS 84 / UTM zone 32N");
    TQVX_YQVCoordSysForm plain(1, false);
    EXPECT_FALSE(plain.MarkProjectSystem(f.ProjectSystemId()));  // not the project's list
    TQVX_YQVCoordSysForm open(1, true, false);
    ASSERT_TRUE(open.MarkProjectSystem(f.ProjectSystemId()));
    TCrsTreeNode* marked = open.FindNodeByCaption("WGS 84 / UTM zone 32N", open.Tree().FindRootNode(3));
    ASSERT_TRUE(marked);
    EXPECT_TRUE(open.ItemOf(marked)->font(0).bold());
    EXPECT_FALSE(open.MarkProjectSystem(f.ProjectSystemId() + 100));
    TQVX_YQVCoordSysForm favourites(0, false);
    EXPECT_FALSE(favourites.btSetProjectSystem->isVisibleTo(&favourites));
    // The call is made directly although the button is hidden, to show that the method itself
    // refuses outside the project's list.
    favourites.SetAsProjectSystem();
    EXPECT_EQ(favourites.ProjectSystemName(), "");
}

TEST_F(Chooser, TimeDependentSystemWarnsOfTheDefaultDate) {
    const std::string htdp = UtmDefinition();
    std::string timed = htdp;
    // The step is inserted just before the closing tag, which makes it the last of the transform.
    // Were the tag absent, find() would give npos and insert() would throw, so the test could not
    // go on with an unchanged definition.
    timed.insert(timed.find("</TRANSFORM>"), "<MDL_HTDP PAR_EPOCH_SOURCE=\"2010\" PAR_EPOCH_TARGET=\"2010\" forward=\"true\"/>");
    WriteProjectRow("Timed", timed, {});
    TQVX_YQVCoordSysForm f(1, false);
    TCrsTreeNode* project = f.Tree().FindRootNode(3);
    ASSERT_EQ(project->Children.size(), 1u);
    // The drop copies from the project to the favourites, and the warning does not stop it: the
    // row counted below is there.
    f.DropNode(project->Children[0].get(), f.Tree().FindRootNode(2));
    EXPECT_TRUE(
        messages_->Saw("The coordinate system is a date related. Default date is 2010. Otherwise specify date in a project."));
    EXPECT_EQ(Count("SELECT * FROM FavoritesCoordSys WHERE Name = 'Timed'"), 1);
}

TEST_F(Chooser, FolderIsNotDroppedIntoItsOwnSubfolder) {
    TQVX_YQVCoordSysForm f(0, false);
    TCrsTreeNode* fav = f.Tree().FindRootNode(2);
    f.SelectNode(fav);
    f.AddFolder();
    TCrsTreeNode* a = f.SelectedNode();
    // AddFolder() creates below the selected node and selects the result, so the second folder
    // lies inside the first.
    f.AddFolder();
    TCrsTreeNode* b = f.SelectedNode();
    ASSERT_EQ(b->Parent, a);
    const int groups = Count("SELECT * FROM Groups WHERE Type = 1");

    // A folder may go neither into its descendant nor into itself; either would cut it off from
    // the root.
    for (TCrsTreeNode* target : {b, a}) {
        f.SelectNode(a);
        f.DropNode(a, target);
        EXPECT_EQ(a->Parent, fav);
        EXPECT_EQ(f.ItemOf(a)->parent(), nullptr == f.ItemOf(fav) ? nullptr : f.ItemOf(fav));
        // Folder a is the one top-level group, b having a as its parent; a changed parent id in
        // the table would alter this count.
        EXPECT_EQ(Count("SELECT * FROM Groups WHERE Type = 1 AND ParentGID = 0"), 1);
    }
    EXPECT_EQ(Count("SELECT * FROM Groups WHERE Type = 1"), groups);

    // A folder moved into another folder goes in both the tree and Groups.
    f.SelectNode(fav);
    f.AddFolder();
    TCrsTreeNode* c = f.SelectedNode();
    f.DropNode(c, b);
    EXPECT_EQ(c->Parent, b);
    // Integer() of a folder node is the group's id, the value its subfolders store as ParentGID.
    EXPECT_EQ(Count("SELECT * FROM Groups WHERE ParentGID = " + std::to_string(b->Integer())), 1);
}

TEST_F(Chooser, RenamesAreStoredAsTyped) {
    WriteFavoriteRow("Grid", UtmDefinition(), 0, {}, 2);
    TQVX_YQVCoordSysForm f(0, false);
    TCrsTreeNode* fav = f.Tree().FindRootNode(2);
    f.SelectNode(fav);
    f.AddFolder();
    TCrsTreeNode* folder = f.SelectedNode();
    // The apostrophe would break a statement pasted together without quoting, and the other signs
    // would change if XML escapes were stored.
    const std::string name = "O'Brien <&>";
    EXPECT_TRUE(f.RenameNode(folder, name));
    // In SQL two apostrophes inside quotes stand for one, so this matches the single one typed.
    EXPECT_EQ(Count("SELECT * FROM Groups WHERE Name = 'O''Brien <&>'"), 1);
    TCrsTreeNode* grid = f.FindNodeByCaption("Grid", fav);
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(f.RenameNode(grid, name + " grid"));
    EXPECT_EQ(Count("SELECT * FROM FavoritesCoordSys WHERE Name = 'O''Brien <&> grid'"), 1);
    EXPECT_EQ(f.ItemOf(grid)->text(0).toStdString(), name + " grid");
    // Roots keep their captions.
    EXPECT_FALSE(f.RenameNode(fav, "Other"));
}

TEST_F(Chooser, DeletingTheFavouritesRootKeepsTheRoot) {
    WriteFavoriteRow("Grid", UtmDefinition(), 0, {}, 2);
    TQVX_YQVCoordSysForm f(0, false);
    TCrsTreeNode* fav = f.Tree().FindRootNode(2);
    f.SelectNode(fav);
    f.AddFolder();
    f.SelectNode(fav);
    // Deleting with the favourites root selected empties it: its favourites and its folders go
    // from the tree and the database, while the node remains.
    f.DeleteSelected();
    EXPECT_TRUE(fav->Children.empty());
    EXPECT_EQ(f.ItemOf(fav)->childCount(), 0);
    EXPECT_EQ(Count("SELECT * FROM FavoritesCoordSys WHERE Favorite = True AND GroupID = 0"), 0);
    EXPECT_EQ(Count("SELECT * FROM Groups WHERE Type = 1"), 0);
}

TEST_F(Chooser, DropTable) {
    WriteFavoriteRow("Fav grid", UtmDefinition(), 0, {}, 2);
    TQVX_YQVCoordSysForm f(1, false);
    TCrsTreeNode* fav = f.Tree().FindRootNode(2);
    TCrsTreeNode* project = f.Tree().FindRootNode(3);
    TCrsTreeNode* grid = f.FindNodeByCaption("Fav grid", fav);
    ASSERT_NE(grid, nullptr);
    // A favourite dropped on the project is copied there once.
    f.DropNode(grid, project);
    f.DropNode(grid, project);
    // The second drop finds the copy already there and adds none.
    ASSERT_EQ(project->Children.size(), 1u);
    EXPECT_EQ(project->Children[0]->Caption, "Fav grid");
    EXPECT_EQ(f.ItemOf(project)->childCount(), 1);
    // The project table is written only when asked.
    EXPECT_EQ(project_->OpenRecordset("SELECT * FROM AldoraCoordSys")->Eof(), true);
    f.WriteProjectCoordSys();
    EXPECT_FALSE(project_->OpenRecordset("SELECT * FROM AldoraCoordSys")->Eof());
}

TEST_F(Chooser, ProjectSystemsSavedTwiceKeepIdsAndGuids) {
    WriteProjectRow("One", UtmDefinition(), {});
    TQVX_YQVCoordSys geo;
    WriteProjectRow("Two", geo.GetDefinition(), {});
    // Rows are keyed by definition because the test changes a name; two different definitions are
    // stored, so neither overwrites the other in the map.
    const auto read = [&] {
        std::map<std::string, std::pair<int, std::string>> rows;
        auto rs = project_->OpenRecordset("SELECT * FROM AldoraCoordSys");
        for (; !rs->Eof(); rs->MoveNext())
            rows[rs->GetString("Datum")] = {rs->GetInteger("CoordSysID"), rs->GetString("SysGuid")};
        return rows;
    };
    const auto before = read();
    TQVX_YQVCoordSysForm f(1, false);
    TCrsTreeNode* project = f.Tree().FindRootNode(3);
    ASSERT_EQ(project->Children.size(), 2u);
    EXPECT_TRUE(f.RenameNode(project->Children[0].get(), "Renamed"));
    f.WriteProjectCoordSys();
    // The second save works on rows the first one wrote, so a writer that deleted and inserted
    // again would give new ids or GUIDs and fail the comparison.
    f.WriteProjectCoordSys();
    EXPECT_EQ(read(), before);
}

TEST_F(Chooser, DeviceExportSwitchedOffLocally) {
    WriteFavoriteRow("Grid", UtmDefinition(), 0, {}, 2);
    RegWriteInt("TestParams", "ExportLocal", 1);
    TQVX_YQVCoordSysForm f(0, false);
    bool sent = false;
    // The hook belongs to the class and captures a local by reference, so it is cleared before
    // this test returns.
    TQVX_YQVCoordSysForm::DeviceExportHook() = [&](const std::string&) { sent = true; };
    f.SelectNode(f.FindNodeByCaption("Grid", f.Tree().FindRootNode(2)));
    f.ExportToDevice();
    TQVX_YQVCoordSysForm::DeviceExportHook() = nullptr;
    // The switch lies in stored settings rather than in the window, so it is reset for the tests
    // that follow.
    RegWriteInt("TestParams", "ExportLocal", 0);
    EXPECT_EQ(messages_->texts, std::vector<std::string>{"Local function not working"});
    EXPECT_FALSE(sent);
}

TEST_F(Chooser, PopupItemsByRootAndIcon) {
    WriteFavoriteRow("Grid", UtmDefinition(), 0, {}, 2);
    TQVX_YQVCoordSysForm f(0, false);
    TCrsTreeNode* fav = f.Tree().FindRootNode(2);
    struct Case {
        TCrsTreeNode* node;
        bool addFolder, exportCs, del;
    };
    // The three nodes stand for a root that takes folders, a favourite inside it and the
    // catalogue's root, from which nothing can be exported or deleted.
    for (const Case& c : {Case{fav, true, true, true}, Case{f.FindNodeByCaption("Grid", fav), false, true, true},
                          Case{f.Tree().FindRootNode(0), false, false, false}}) {
        f.SelectNode(c.node);
        f.UpdatePopupItems();
        EXPECT_EQ(f.miAddFolder->isVisible(), c.addFolder) << c.node->Caption;
        EXPECT_EQ(f.miExportCS->isVisible(), c.exportCs) << c.node->Caption;
        EXPECT_EQ(f.miDeleteSeleted->isVisible(), c.del) << c.node->Caption;
        EXPECT_TRUE(f.miShowParams->isVisible());
    }
}

TEST_F(Chooser, QcsExportAndFailedImport) {
    WriteFavoriteRow("Grid", UtmDefinition(), 0, {}, 2);
    TQVX_YQVCoordSysForm f(0, false);
    TCrsTreeNode* fav = f.Tree().FindRootNode(2);
    const std::string file = (dir_ / "out.qcs").string();
    f.SelectSaveFileName = [&](const std::string&) { return file; };
    f.SelectNode(fav);
    f.ExportQcs();
    ASSERT_TRUE(std::filesystem::exists(file));

    // A truncated file imports nothing: tree and favourites stay.
    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string bad = (dir_ / "bad.qcs").string();
    // Half of the file ends in the middle of the document, so the import must fail without leaving
    // a partial result.
    std::ofstream(bad, std::ios::binary) << text.substr(0, text.size() / 2);
    f.SelectOpenFileName = [&](const std::string&) { return bad; };
    const size_t children = fav->Children.size();
    const int rows = Count("SELECT * FROM FavoritesCoordSys");
    f.SelectNode(fav);
    // The exception passes to the caller; the counts taken above are compared after it to show
    // that no part was kept.
    EXPECT_THROW(f.ImportQcs(), std::exception);
    EXPECT_EQ(fav->Children.size(), children);
    EXPECT_EQ(f.ItemOf(fav)->childCount(), int(children));
    EXPECT_EQ(Count("SELECT * FROM FavoritesCoordSys"), rows);

    // The whole file brings the deleted favourite back.
    f.SelectNode(f.FindNodeByCaption("Grid", fav));
    // Removing the favourite first is what makes the import visible, as it would otherwise already
    // be present.
    f.DeleteSelected();
    EXPECT_EQ(Count("SELECT * FROM FavoritesCoordSys"), rows - 1);
    f.SelectOpenFileName = [&](const std::string&) { return file; };
    f.SelectNode(fav);
    f.ImportQcs();
    EXPECT_EQ(Count("SELECT * FROM FavoritesCoordSys WHERE Name = 'Grid'"), 1);
    EXPECT_NE(f.FindNodeByCaption("Grid", fav), nullptr);
}

TEST_F(Chooser, ChoiceDialogReturnsTheSelectedSystemOrWarns) {
    WriteFavoriteRow("Grid", UtmDefinition(), 0, {}, 2);
    // The callback takes the place of the user: it gets the dialog and the chooser, makes the
    // selection and returns the button result.
    auto chosen = ChooseCoordSys("Select", 7, nullptr, [&](QDialog&, TQVX_YQVCoordSysForm& f) -> std::optional<int> {
        f.SelectNode(f.FindNodeByCaption("Grid", f.Tree().FindRootNode(2)));
        return mrYes;
    });
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->Name, "Grid");
    EXPECT_TRUE(chosen->IsPlane());

    // Cancelling yields null together with a message, so a caller has to test the pointer.
    auto none =
        ChooseCoordSys("Select", 7, nullptr, [](QDialog&, TQVX_YQVCoordSysForm&) -> std::optional<int> { return mrCancel; });
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(messages_->Saw(" No coordinate system"));
}

}  // namespace
}  // namespace qvx
