// The tree windows and the time converter offscreen: the source tree over
// two imported stations with scripted delete answers, the receiver's rover
// flag, a site rename checked in bound SQL, the vector tree, and the
// converter's rows for 2005-04-02 00:00:00 GPS. Screenshots of each go to
// the build folder's screenshots/ for a look.
#include "CustomVantorDBGrid.h"
#include "SitePropsForm.h"
#include "SiteTreeForm.h"
#include "SolvedStations.h"
#include "SourceTreeForm.h"
#include "TimeConverterForm.h"
#include "TreeWidgetFill.h"
#include "TwoStations.h"
#include "VectorTreeForm.h"
#include "views/Snapping.h"
#include "views/VectorTreeBuilder.h"
#include "ViewsTestSupport.h"
#include "core/MessageDialog.h"
#include "gnss/TimeScales.h"
#include "project/Line.h"
#include "project/ObservationRecordset.h"
#include "project/Stop.h"
#include "project/Vector.h"
#include "shell/RecordsetGridModel.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>

using namespace qvx;
using viewstest::App;
using viewstest::Shot;

namespace {

// Answers the questions in order and records them.
struct ScriptedAnswers : MessageDialogService {
    std::deque<int> answers;
    std::vector<std::string> asked;
    int Show(const MessageDialogRequest& r) override {
        asked.push_back(r.text);
        if (answers.empty()) return mrNo;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    void ShowStandardError(const std::string& t) override { asked.push_back(t); }
};

struct Forms : managertest::TwoStations {
    Forms() {
        App();
        props.ProjectName = "Day92";
        props.TimeMode = 3;
        previous = SetMessageDialogService(answers);
    }
    ~Forms() { SetMessageDialogService(previous); }
    int Rows(const std::string& table) { return Count("SELECT Count(*) FROM [" + table + "]"); }
    std::shared_ptr<ScriptedAnswers> answers = std::make_shared<ScriptedAnswers>();
    std::shared_ptr<MessageDialogService> previous;
};

QTreeWidgetItem* Day(TQVX_SourceTreeForm& f) { return f.ATreeView->topLevelItem(0)->child(0); }

// A rebuild keeps the expansion by caption and level: the first item of a
// caption, depth first, decides; a kept collapse wins over a node's own
// expansion; a kept state at another level is ignored. Items keep their nodes.
TEST(TreeWidgetFill, ExpansionKeptByFirstCaptionAndLevel) {
    App();
    QTreeWidget tree;
    const auto build = [](bool aExpanded) {
        auto root = std::make_unique<TQVX_TreeNode>();
        root->Caption = "Root";
        TQVX_TreeNode& a = root->Add("A", 1, NodeRole::DayGroup);
        a.Expanded = aExpanded;
        a.Add("x", 2, NodeRole::Recordset).Add("leaf", 3, NodeRole::Stop);
        root->Add("B", 1, NodeRole::DayGroup).Add("x", 2, NodeRole::Recordset).Add("leaf", 3, NodeRole::Stop);
        root->Add("x", 2, NodeRole::Recordset).Add("leaf", 3, NodeRole::Stop);
        return root;
    };
    auto first = build(false);
    FillTreeWidget(tree, {first.get()});
    QTreeWidgetItem* root = tree.topLevelItem(0);
    ASSERT_EQ(root->childCount(), 3);
    EXPECT_EQ(NodeOfItem(root->child(1)), first->Children[1].get());
    EXPECT_EQ(ImageOfItem(root->child(2)), 2);
    root->setExpanded(true);
    root->child(1)->setExpanded(true);             // B
    root->child(1)->child(0)->setExpanded(false);  // B/x: the first "x" (A/x) is collapsed
    root->child(0)->child(0)->setExpanded(false);
    root->child(2)->setExpanded(true);  // level-1 "x": another level than the first
    const TTreeExpansion state = SaveTreeExpansion(tree);
    tree.clear();
    auto second = build(true);                          // A's node now asks to be expanded
    second->Children[1]->Children[0]->Expanded = true;  // B/x asks too
    FillTreeWidget(tree, {second.get()}, state);
    root = tree.topLevelItem(0);
    struct Case {
        QTreeWidgetItem* item;
        bool expanded;
    } cases[] = {
        {root, true},
        {root->child(0), false},            // A kept collapsed over its node
        {root->child(1), true},             // B kept expanded
        {root->child(1)->child(0), false},  // "x" first seen at level 2 collapsed: wins over the node
        {root->child(2), false},            // "x" at level 1: the kept level is 2, so fresh
    };
    for (const Case& c : cases) EXPECT_EQ(c.item->isExpanded(), c.expanded) << c.item->text(0).toStdString();
    EXPECT_EQ(NodeOfItem(root->child(1)->child(0)), second->Children[1]->Children[0].get());
    QTreeWidgetItem plain(QStringList{"plain"});
    EXPECT_EQ(NodeOfItem(&plain), nullptr);
}

// An object without a position keeps its name in the tree, greyed and
// slanted with a tip that says why it is not on the map.
TEST(TreeWidgetFill, ObjectsWithoutAPositionAreGreyedWithTheirNames) {
    App();
    QTreeWidget tree;
    auto root = std::make_unique<TQVX_TreeNode>();
    root->Caption = "Root";
    root->Add("placed", 1, NodeRole::Recordset);
    root->Add("lost", 1, NodeRole::Recordset).NoPosition = true;
    FillTreeWidget(tree, {root.get()});
    QTreeWidgetItem* placed = tree.topLevelItem(0)->child(0);
    QTreeWidgetItem* lost = tree.topLevelItem(0)->child(1);
    EXPECT_EQ(lost->text(0), "lost");
    EXPECT_TRUE(lost->font(0).italic());
    EXPECT_FALSE(placed->font(0).italic());
    EXPECT_EQ(lost->foreground(0).color(), QColor(Qt::gray));
    EXPECT_TRUE(lost->toolTip(0).contains("not drawn on the map"));
    EXPECT_TRUE(placed->toolTip(0).isEmpty());
}

TEST(SourceTreeForm, DayGroupsAndScriptedDeleteAnswers) {
    Forms p;
    TQVX_SourceTreeForm form(*p.manager);
    form.RefreshTree();
    ASSERT_EQ(form.ATreeView->topLevelItemCount(), 1);
    ASSERT_EQ(form.ATreeView->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(Day(form)->text(0).toStdString(), "2005-04-02");  // the files' GPS date
    EXPECT_EQ(Day(form)->childCount(), 2);
    Day(form)->setExpanded(true);
    Shot(form, "source_tree.png");

    // "No to all" in the group's first question deletes nothing.
    form.ATreeView->setCurrentItem(Day(form));
    form.UpdatePopupMenu();
    EXPECT_TRUE(form.pmTree->findChild<QAction*>("miDelete")->isVisible());
    p.answers->answers = {mrNoToAll};
    form.miDeleteClick();
    EXPECT_EQ(p.answers->asked.size(), 1u);
    EXPECT_EQ(p.Rows("Recordset"), 2);
    // The expansion survives the rebuild by caption and level.
    form.RefreshTree();
    EXPECT_TRUE(Day(form)->isExpanded());

    // "Yes to all" deletes both without a second question.
    p.answers->asked.clear();
    form.ATreeView->setCurrentItem(Day(form));
    p.answers->answers = {mrYesToAll};
    form.miDeleteClick();
    EXPECT_EQ(p.answers->asked.size(), 1u);
    for (const char* table : {"Recordset", "Epochs", "SatHeader", "Vector", "Site"}) EXPECT_EQ(p.Rows(table), 0) << table;
    EXPECT_EQ(form.ATreeView->topLevelItem(0)->childCount(), 0);
}

TEST(SourceTreeForm, RecordsetDeleteAsksYesNoAndReceiverGroupsFlipRover) {
    Forms p;
    TQVX_SourceTreeForm form(*p.manager);
    form.SetGrouping(1);
    QTreeWidgetItem* root = form.ATreeView->topLevelItem(0);
    // one group a receiver: the two files' number 00000 is a placeholder, so they are two
    ASSERT_EQ(root->childCount(), 2);
    QTreeWidgetItem* group = root->child(0);
    form.ATreeView->setCurrentItem(group);
    form.UpdatePopupMenu();
    QAction* rover = form.pmTree->findChild<QAction*>("miRoverToRover");
    ASSERT_TRUE(rover->isVisible());
    const int receiver = NodeOfItem(group)->Header->Receiver.ReceiverID;
    rover->trigger();
    EXPECT_EQ(p.Count("SELECT Count(*) FROM Receiver WHERE IsRover <> 0 AND ReceiverID = " + std::to_string(receiver)), 1);
    // the group's own receiver alone: the other stays the base of the one vector
    EXPECT_EQ(p.Count("SELECT Count(*) FROM Receiver WHERE IsRover <> 0"), 1);
    ASSERT_EQ(p.manager->Vectors().Count(), 1);
    EXPECT_EQ(static_cast<TQVX_Vector*>(p.manager->Vectors().Items(0))->Rec2->FileHeader->Receiver.ReceiverID, receiver);

    // A record set's own question has Yes and No; No keeps it.
    form.SetGrouping(0);
    QTreeWidgetItem* rec = Day(form)->child(0);
    form.ATreeView->setCurrentItem(rec);
    p.answers->answers = {mrNo};
    form.miDeleteClick();
    EXPECT_EQ(p.Rows("Recordset"), 2);
    // "Sky plot" of a record set: disabled until the main window gives its command.
    form.UpdatePopupMenu();
    QAction* sky = form.pmTree->findChild<QAction*>("miSkyPlot");
    ASSERT_TRUE(sky);
    EXPECT_TRUE(sky->isVisible());
    EXPECT_FALSE(sky->isEnabled());
    TQVX_Recordset* shown = nullptr;
    form.SkyPlotCommand = [&](TQVX_Recordset& r) { shown = &r; };
    form.UpdatePopupMenu();
    EXPECT_TRUE(sky->isEnabled());
    sky->trigger();
    EXPECT_EQ(shown, static_cast<TQVX_Recordset*>(NodeOfItem(rec)->Object));
    // A menu that lacks its neighbour's command is disabled, not faked.
    form.ATreeView->setCurrentItem(form.ATreeView->topLevelItem(0));
    form.UpdatePopupMenu();
    EXPECT_FALSE(form.pmTree->findChild<QAction*>("miImportFiles")->isEnabled());
}

TEST(SourceTreeForm, GridModeListsAllAndDeletesTheSelectedRows) {
    Forms p;
    TQVX_SourceTreeForm form(*p.manager);
    form.RefreshTree();
    form.SetViewMode(1);
    EXPECT_FALSE(form.ATreeView->isVisibleTo(&form));
    ASSERT_TRUE(form.GridQuery);
    ASSERT_EQ(form.GridQuery->RecordCount(), 2);
    EXPECT_EQ(form.GridQuery->FindField("Name")->DisplayLabel, "Recordset");
    // Begin times in the project's time mode (UTC): 01/04/2005 23:59:47.
    const std::string begin = form.ViewDBGrid->CellText(0, form.GridQuery->FieldIndex("GPSTimeBeg"));
    EXPECT_NE(begin.find("23:59:47"), std::string::npos) << begin;
    Shot(form, "source_grid.png", 700, 200);
    for (int r = 0; r < 2; ++r) form.ViewDBGrid->SelectedIDs.Add(form.GridQuery->KeyAt(r));
    p.answers->answers = {mrNo, mrYesToAll};
    form.miDeleteClick();
    EXPECT_EQ(p.answers->asked.size(), 2u);
    EXPECT_EQ(p.Rows("Recordset"), 1);
    EXPECT_EQ(form.GridQuery->RecordCount(), 1);
    form.SetViewMode(0);
    EXPECT_EQ(Day(form)->childCount(), 1);
}

TEST(SourceTreeForm, GroupCommandsAndIdleRecordsetDeletion) {
    Forms p;
    TQVX_SourceTreeForm form(*p.manager);
    form.RefreshTree();
    form.ATreeView->setCurrentItem(Day(form));
    form.UpdatePopupMenu();
    for (const char* name : {"miCommonTime", "miEphemeriesDiagram", "miDelete"})
        EXPECT_TRUE(form.pmTree->findChild<QAction*>(name)->isVisible()) << name;
    EXPECT_FALSE(form.pmTree->findChild<QAction*>("miImportFiles")->isVisible());
    // Both take part in the vector: none is idle.
    EXPECT_FALSE(form.DeleteGroup(nullptr));
    EXPECT_EQ(p.Rows("Recordset"), 2);
    // Two rovers make no vector: both become idle and go (the two files' receivers are two:
    // their number 00000 is a placeholder).
    for (TQVX_Recordset* r : p.Recordsets()) p.manager->SetReceiverRover(r->FileHeader->Receiver.ReceiverID, true);
    form.RefreshTree();
    form.ATreeView->setCurrentItem(Day(form));
    EXPECT_TRUE(form.DeleteGroup(nullptr));
    EXPECT_EQ(p.Rows("Recordset"), 0);
    EXPECT_EQ(form.ATreeView->topLevelItem(0)->childCount(), 0);
}

TEST(SourceTreeForm, ObservationReportOfAGroupARecordSetAndTheGridSelection) {
    Forms p;
    TQVX_SourceTreeForm form(*p.manager);
    std::vector<std::vector<TQVX_Recordset*>> calls;
    std::vector<int> kinds;
    form.ObservationReportCommand = [&](const std::vector<TQVX_Recordset*>& sets, int kind) {
        calls.push_back(sets);
        kinds.push_back(kind);
    };
    QAction* standard = form.findChild<QAction*>("miReportStandard");
    QAction* gga = form.findChild<QAction*>("miReportGGA");
    auto* menu = form.findChild<QMenu*>("miReportMenu");
    ASSERT_TRUE(standard && gga && menu);
    const std::vector<TQVX_Recordset*> both = p.Recordsets();
    ASSERT_EQ(both.size(), 2u);
    auto sorted = [](std::vector<TQVX_Recordset*> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    // The day group and the receiver group: all their record sets, the standard report only.
    form.RefreshTree();
    form.ATreeView->setCurrentItem(Day(form));
    form.UpdatePopupMenu();
    EXPECT_TRUE(menu->menuAction()->isVisible());
    EXPECT_TRUE(standard->isVisible());
    EXPECT_FALSE(gga->isVisible());
    standard->trigger();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(sorted(calls[0]), sorted(both));
    form.SetGrouping(1);
    QTreeWidgetItem* receiver = form.ATreeView->topLevelItem(0)->child(0);
    form.ATreeView->setCurrentItem(receiver);
    form.UpdatePopupMenu();
    EXPECT_TRUE(standard->isVisible());
    standard->trigger();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(static_cast<int>(calls[1].size()), receiver->childCount());
    // A record set: itself, with the entry's kind.
    form.ATreeView->setCurrentItem(receiver->child(0));
    form.UpdatePopupMenu();
    EXPECT_TRUE(gga->isVisible());
    gga->trigger();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2], std::vector<TQVX_Recordset*>{static_cast<TQVX_Recordset*>(NodeOfItem(receiver->child(0))->Object)});
    EXPECT_EQ(kinds, (std::vector<int>{0, 0, 10}));
    // The grid: its selected rows.
    form.SetViewMode(1);
    for (int r = 0; r < 2; ++r) form.ViewDBGrid->SelectedIDs.Add(form.GridQuery->KeyAt(r));
    standard->trigger();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(sorted(calls[3]), sorted(both));
}

// A group without commands opens no menu: an empty popup would take the
// next click, and the menus of the nodes after it would not open. A site
// right after it opens its own.
TEST(SiteAndVectorTreeForms, AGroupWithoutCommandsOpensNoMenu) {
    Forms p;
    TQVX_SiteTreeForm sites(*p.manager);
    sites.show();
    sites.RefreshTree();
    QTreeWidgetItem* group = sites.ATreeView->topLevelItem(0)->child(0);
    ASSERT_EQ(NodeOfItem(group)->Role, NodeRole::SitesGroup);
    const auto rightClick = [&](QTreeWidgetItem* item) {
        emit sites.ATreeView->customContextMenuRequested(sites.ATreeView->visualItemRect(item).center());
        QCoreApplication::processEvents();
    };
    rightClick(group);
    EXPECT_FALSE(sites.pmTree->isVisible());
    for (int i = 0; i < 2; ++i) {
        rightClick(group->child(0));
        EXPECT_TRUE(sites.pmTree->isVisible()) << i;
        rightClick(group);
        EXPECT_FALSE(sites.pmTree->isVisible()) << i;
    }
}

TEST(SiteAndVectorTreeForms, TwoSitesOneVectorAndBoundRename) {
    Forms p;
    TQVX_SiteTreeForm sites(*p.manager);
    sites.RefreshTree();
    ASSERT_EQ(sites.ATreeView->topLevelItemCount(), 4);
    QTreeWidgetItem* group = sites.ATreeView->topLevelItem(0)->child(0);
    ASSERT_EQ(group->childCount(), 2);
    Shot(sites, "site_tree.png");
    auto* a = static_cast<TQVX_Site*>(NodeOfItem(group->child(0))->Object);
    auto* b = static_cast<TQVX_Site*>(NodeOfItem(group->child(1))->Object);
    {
        // Clicks: a record set under a site shows its site until its track is
        // on the map and goes to the source tree; the root clears the map.
        std::vector<TQVX_Feature*> lit;
        int repaints = 0;
        const TQVX_Feature* inSource = nullptr;
        int follows = 0;
        sites.MapHighlight.Clear = [&] { lit.clear(); };
        sites.MapHighlight.Add = [&](TQVX_Feature* f) { lit.push_back(f); };
        sites.MapHighlight.Repaint = [&] { ++repaints; };
        sites.SelectInSourceTree = [&](const TQVX_Feature* f) { inSource = f; };
        sites.ProfileFollow = [&](TQVX_Feature* triangle) {
            EXPECT_EQ(triangle, nullptr);
            ++follows;
        };
        QTreeWidgetItem* set = group->child(0)->child(0);
        auto* r = static_cast<TQVX_Recordset*>(NodeOfItem(set)->Object);
        ASSERT_EQ(NodeOfItem(set)->Role, NodeRole::SiteRecordset);
        emit sites.ATreeView->itemClicked(set, 0);
        EXPECT_EQ(lit, (std::vector<TQVX_Feature*>{a}));
        EXPECT_EQ(inSource, r);
        EXPECT_EQ(follows, 0);
        r->TrackLoaded = true;
        emit sites.ATreeView->itemClicked(set, 0);
        EXPECT_EQ(lit, (std::vector<TQVX_Feature*>{r}));
        r->TrackLoaded = false;
        emit sites.ATreeView->itemClicked(group->child(1), 0);
        EXPECT_EQ(lit, (std::vector<TQVX_Feature*>{b}));
        EXPECT_EQ(follows, 1);
        emit sites.ATreeView->itemClicked(sites.ATreeView->topLevelItem(0), 0);
        EXPECT_TRUE(lit.empty());
        EXPECT_EQ(repaints, 4);
        EXPECT_EQ(follows, 2);
    }
    const std::string old = a->GetName();
    // Empty, unchanged and taken names change nothing; a quote is only text.
    EXPECT_FALSE(sites.RenameObject(*a, "   "));
    EXPECT_FALSE(sites.RenameObject(*a, old));
    EXPECT_FALSE(sites.RenameObject(*a, b->GetName()));
    EXPECT_TRUE(sites.RenameObject(*a, " x\" OR 1=1 -- "));
    EXPECT_EQ(p.Count("SELECT Count(*) FROM Site WHERE SiteName = 'x\" OR 1=1 --'"), 1);

    // A stop goes only after Yes.
    p.Exec("INSERT INTO Stops (StopName, StopRecID) VALUES ('s1', ?)", {p.Rec("0759")->ID});
    p.manager->LoadStops();
    ASSERT_EQ(p.manager->Stops().Count(), 1);
    TQVX_Feature& stop = *p.manager->Stops().Items(0);
    p.answers->answers = {mrNo};
    EXPECT_FALSE(sites.DeleteObject(stop));
    EXPECT_EQ(p.Rows("Stops"), 1);
    EXPECT_EQ(p.answers->asked.back(), "Are you sure you want to delete \"s1\" stop?");
    p.answers->answers = {mrYes};
    EXPECT_TRUE(sites.DeleteObject(stop));
    EXPECT_EQ(p.Rows("Stops"), 0);
    EXPECT_EQ(p.manager->Stops().Count(), 0);

    TQVX_VectorTreeForm vectors(*p.manager);
    vectors.RefreshTree();
    QTreeWidgetItem* root = vectors.ATreeView->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(root->child(0)->text(0).toStdString(), "2005-04-02");
    QTreeWidgetItem* vector = root->child(0)->child(0)->child(0);
    ASSERT_TRUE(vector);
    EXPECT_EQ(NodeOfItem(vector)->Role, NodeRole::Vector);
    const int shown = ImageOfItem(vector);
    vectors.ToggleVisibility(vector);
    EXPECT_NE(ImageOfItem(vector), shown);
    vectors.ATreeView->expandAll();
    Shot(vectors, "vector_tree.png");
    // "Sky plot" of the vector hands the vector to the main window's command.
    TQVX_Vector* tracked = nullptr;
    vectors.SkyPlotCommand = [&](TQVX_Vector& v) { tracked = &v; };
    vectors.ATreeView->setCurrentItem(vector);
    vectors.miSkyPlot->trigger();
    EXPECT_EQ(tracked, static_cast<TQVX_Vector*>(NodeOfItem(vector)->Object));

    // Two solutions: "Delete solutions (2)?" No keeps them, Yes removes both.
    for (int i = 0; i < 2; ++i) p.Exec("INSERT INTO Solution (VectorID, dX) VALUES (?, 1)", {p.VectorId()});
    p.manager->LoadSolutions();
    vectors.RefreshTree();
    QTreeWidgetItem* v = vectors.ATreeView->topLevelItem(0)->child(0)->child(0)->child(0);
    ASSERT_EQ(v->childCount(), 2);
    EXPECT_EQ(v->child(1)->text(0).toStdString(), "Solution 2");
    vectors.ATreeView->setCurrentItem(v);
    p.answers->answers = {mrNo};
    EXPECT_FALSE(vectors.DeleteSelected());
    EXPECT_EQ(p.answers->asked.back(), "Delete solutions (2)?");
    EXPECT_EQ(p.Rows("Solution"), 2);
    p.answers->answers = {mrYes};
    EXPECT_TRUE(vectors.DeleteSelected());
    EXPECT_EQ(p.Rows("Solution"), 0);
}

TEST(TimeConverterForm, RowsOfDay92AndEditsCopiedInWholeSeconds) {
    App();
    const int64_t t = 796435200LL * gnss::models::kTicksPerSecond;
    TQVX_TimeConverterForm form([t] { return t + 4321; });  // fractions of a second are dropped
    EXPECT_EQ(form.ReadRow(0), t);
    EXPECT_EQ(form.RowAt(1).First->text().toStdString(), "1316");
    EXPECT_EQ(form.RowAt(1).Second->text().toStdString(), "518400.000");
    EXPECT_EQ(form.RowAt(3).DateTime->dateTime().toString("yyyy-MM-dd HH:mm:ss").toStdString(), "2005-04-01 23:59:47");
    EXPECT_EQ(form.RowAt(4).First->text().toStdString(), "53461");
    EXPECT_EQ(form.RowAt(4).Second->text().toStdString(), "86387");
    EXPECT_EQ(form.RowAt(5).Second->text().toStdString(), "6");
    EXPECT_EQ(form.RowAt(6).First->text().toStdString(), "2005");
    EXPECT_EQ(form.RowAt(6).Second->text().toStdString(), "91");
    Shot(form, "time_converter.png");
    // t = 0 typed into the seconds row: week 0, MJD 44244 in the others.
    form.RowAt(0).First->setText("0.75");
    form.RowEdited(0);
    EXPECT_EQ(form.RowAt(0).First->text().toStdString(), "0.75");  // the edited row keeps its text
    EXPECT_EQ(form.RowAt(1).First->text().toStdString(), "0");
    EXPECT_EQ(form.RowAt(1).Second->text().toStdString(), "0.000");
    EXPECT_EQ(form.RowAt(4).First->text().toStdString(), "44244");
}

}  // namespace

namespace {

QTreeWidgetItem* ItemNamed(QTreeWidget& tree, const QString& caption) {
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        if ((*it)->text(0) == caption) return *it;
    return nullptr;
}

std::vector<std::string> ChildTexts(const QTreeWidgetItem* item) {
    std::vector<std::string> v;
    for (int i = 0; item && i < item->childCount(); ++i) v.push_back(item->child(i)->text(0).toStdString());
    return v;
}

}  // namespace

// The tree as the snapping dialog embeds it (solved only, a stop's
// single-point solutions, double click only picks), the program's selection
// through FindVectorNode, and one solution added to a shown tree.
TEST(VectorTreeModes, StopPickerSelectionAndAddedSolution) {
    App();
    viewstest::SolvedStations p;
    p.v->Rec2->RecType = 2;  // the stop's record set is stop and go
    TQVX_VectorTreeForm picker(*p.manager);
    picker.DoubleClickToggles = false;
    picker.RefreshTree(true, "Solutions", p.Stop(p.stop), 2);
    ASSERT_EQ(picker.ATreeView->topLevelItemCount(), 1);
    EXPECT_EQ(picker.ATreeView->topLevelItem(0)->text(0), "Solutions");
    QTreeWidgetItem* vector = picker.FindVectorNode(*p.v);
    ASSERT_TRUE(vector);
    EXPECT_EQ(ChildTexts(vector), (std::vector<std::string>{"Solution 1 (0.00 m)", "Solution 2 (2.50 m)", "(4.00 m)"}));
    const bool visible = p.v->Visible;
    emit picker.ATreeView->itemDoubleClicked(vector, 0);
    EXPECT_EQ(p.v->Visible, visible);
    picker.ATreeView->expandAll();
    Shot(picker, "vector_tree_stop_filter.png");
    // Kind 1 (static only) leaves the stop-and-go vector out: no root.
    picker.RefreshTree(true, "Solutions", p.Stop(p.stop), 1);
    EXPECT_EQ(picker.ATreeView->topLevelItemCount(), 0);

    // The docked tree: a solution picked in a table selects its node.
    p.v->Rec2->RecType = 0;
    TQVX_VectorTreeForm docked(*p.manager);
    docked.RefreshTree();
    auto* mine = static_cast<TQVX_Solution*>(p.manager->Solutions().FindByID(p.s2));
    docked.SelectLine(mine);
    ASSERT_TRUE(docked.ATreeView->currentItem());
    EXPECT_EQ(docked.ATreeView->currentItem()->text(0), "Mine");
    docked.SelectLine(p.v);
    EXPECT_EQ(docked.ATreeView->currentItem(), docked.FindVectorNode(*p.v));
    // A double click there shows or hides the vector.
    emit docked.ATreeView->itemDoubleClicked(docked.FindVectorNode(*p.v), 0);
    EXPECT_NE(p.v->Visible, visible);

    // A solved-only tree made before the vector had solutions takes one
    // without a rebuild: the items already shown stay the same objects.
    std::vector<TQVX_Solution*> solutions = p.v->Solutions;
    p.v->Solutions.clear();
    TQVX_VectorTreeForm solved(*p.manager);
    solved.RefreshTree(true, "Solutions", nullptr, 1);
    QTreeWidgetItem* root = solved.ATreeView->topLevelItem(0);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->childCount(), 0);
    p.v->Solutions = solutions;
    EXPECT_TRUE(solved.AddSolutionNode(*p.v, *solutions[0], "First"));
    EXPECT_FALSE(solved.AddSolutionNode(*p.v, *solutions[0], "First"));
    EXPECT_TRUE(solved.AddSolutionNode(*p.v, *solutions[1], "Second"));
    EXPECT_EQ(solved.ATreeView->topLevelItem(0), root);
    ASSERT_TRUE(solved.FindVectorNode(*p.v));
    EXPECT_EQ(ChildTexts(solved.FindVectorNode(*p.v)), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(ImageOfItem(solved.FindVectorNode(*p.v)), kSolvedImageBase);
}

namespace {

// The names of a menu's visible entries, sub-menus by their own names.
std::vector<std::string> VisibleNames(const QMenu& menu) {
    std::vector<std::string> out;
    for (QAction* a : menu.actions())
        if (a->isVisible() && !a->isSeparator()) out.push_back(a->objectName().toStdString());
    return out;
}

QAction* Named(const QMenu& menu, const char* name) {
    for (QAction* a : menu.actions())
        if (a->objectName() == name) return a;
    return nullptr;
}

}  // namespace

// Another window's menu gets the source tree's record-set commands: one item
// a record set (its name, its commands below), each command acting on its
// own record set whatever the tree has selected; "Move to new site" only
// when asked. The site tree's commands for a site end with one such item a
// record set of the site, and act on that site.
TEST(SourceTreeForm, RecordsetMenuItemsActOnTheirOwnRecordSet) {
    Forms p;
    TQVX_SourceTreeForm source(*p.manager);
    source.RefreshTree();
    ASSERT_EQ(p.manager->Recordsets().Count(), 2);
    auto* first = static_cast<TQVX_Recordset*>(p.manager->Recordsets().Items(0));
    auto* second = static_cast<TQVX_Recordset*>(p.manager->Recordsets().Items(1));
    std::vector<const TQVX_Recordset*> skyPlots;
    source.SkyPlotCommand = [&](TQVX_Recordset& r) { skyPlots.push_back(&r); };

    QMenu menu;
    source.AddRecordsetMenuItem(menu, *first, 1);
    source.AddRecordsetMenuItem(menu, *second, 2);
    ASSERT_EQ(menu.actions().size(), 2);
    QMenu* one = menu.actions()[0]->menu();
    QMenu* two = menu.actions()[1]->menu();
    ASSERT_TRUE(one && two);
    EXPECT_EQ(menu.actions()[0]->text().toStdString(), first->Name);
    EXPECT_EQ(menu.actions()[1]->text().toStdString(), second->Name);
    const std::vector<std::string> names = VisibleNames(*one);
    for (const char* n : {"miProperties", "miDelete", "miExportToRinex", "miSkyPlot", "miRawDataChart", "miReportMenu"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
    EXPECT_EQ(Named(*one, "miMoveToNewSite"), nullptr) << "a site with one record set keeps it";
    ASSERT_NE(Named(*two, "miMoveToNewSite"), nullptr);
    EXPECT_EQ(std::find(names.begin(), names.end(), "miImportFiles"), names.end()) << "the root's commands stay out";

    // The tree's selection is the first record set; the second item's sky plot is of the second.
    source.SelectObject(first);
    Named(*two, "miSkyPlot")->trigger();
    Named(*one, "miSkyPlot")->trigger();
    EXPECT_EQ(skyPlots, (std::vector<const TQVX_Recordset*>{second, first}));
    // After a copy has run, the tree's own command follows its selection again.
    source.UpdatePopupMenu();
    source.pmTree->findChild<QAction*>("miSkyPlot")->trigger();
    EXPECT_EQ(skyPlots.back(), first);
    // Delete from the map's item asks about its own record set.
    p.answers->answers = {mrNo};
    Named(*two, "miDelete")->trigger();
    ASSERT_EQ(p.answers->asked.size(), 1u);
    EXPECT_NE(p.answers->asked[0].find(second->Name), std::string::npos) << p.answers->asked[0];

    // The site tree: its commands for a site, then the site's record sets.
    TQVX_SiteTreeForm sites(*p.manager);
    sites.RefreshTree();
    sites.RecordsetMenuItem = [&](QMenu& m, TQVX_Recordset& r, int count) { source.AddRecordsetMenuItem(m, r, count); };
    auto* site = static_cast<TQVX_Site*>(p.manager->Sites().Items(0));
    std::vector<std::string> renamed;
    sites.AskName = [&](const std::string&, const std::string&, const std::string& current) {
        renamed.push_back(current);
        return std::optional<std::string>();
    };
    QMenu item;
    sites.AddObjectCommands(*site, item);
    const std::vector<std::string> siteNames = VisibleNames(item);
    for (const char* n : {"miRename", "miProperties", "miMakeFiducial", "miRecordsetItem"})
        EXPECT_NE(std::find(siteNames.begin(), siteNames.end(), n), siteNames.end()) << n;
    EXPECT_EQ(std::find(siteNames.begin(), siteNames.end(), "miAdjustment"), siteNames.end()) << "network commands stay out";
    // With another node selected, the copied Rename still asks about this site.
    sites.ATreeView->setCurrentItem(sites.ATreeView->topLevelItem(0));
    Named(item, "miRename")->trigger();
    EXPECT_EQ(renamed, std::vector<std::string>{site->SiteName});
    // An object the tree does not show gets nothing.
    QMenu none;
    TQVX_Site stray(p.db.project.get());
    stray.ID = 9999;
    sites.AddObjectCommands(stray, none);
    EXPECT_TRUE(none.actions().isEmpty());
}
