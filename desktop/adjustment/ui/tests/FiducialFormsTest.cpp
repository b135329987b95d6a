// The reference-point windows over real copies of the parameter and project
// templates: groups, deletes, drags between the library and the project,
// the check-box tree and the library editor's buttons.
#include "FiducialForms.h"
#include "YQVCoordinatesForm.h"

#include "AdjustmentRows.h"
#include "CoordSysTestSupport.h"

#include "adjustment/ReferencePointFiles.h"
#include "coordsys/YQVCoordSys.h"
#include "core/Wgs84Definitions.h"
#include "core/MessageDialog.h"
#include "processing/ProcessObjects.h"
#include "mztest/RecordedMessages.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTreeWidgetItem>
#include <QLineEdit>
#include <QPushButton>

#include <gmock/gmock.h>

namespace qvx {
namespace {

using adjustmentrows::AddFiducial;
using adjustmentrows::CountOf;

using RecordingMessages = mztest::RecordedMessages;

// Runs the reference-point windows against the fixture's databases and checks each action twice,
// in the widgets and in the stored rows through Count queries. SetUp swaps two process-wide
// settings, the message dialog service and the coordinate system builder, and TearDown puts them
// back, so a test must build its windows between the two. Message texts collect in messages_,
// which the tests clear before a step whose messages they count. The later tests drive the library
// editor through its edit, type and store cycle.
class FiducialWindows : public test::CoordSysFixture {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        // QApplication keeps references to argc and argv for its whole life, hence the statics.
        // The check lets several suites share one instance, as Qt allows only one per process.
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
    void SetUp() override {
        test::CoordSysFixture::SetUp();
        messages_ = std::make_shared<RecordingMessages>();
        messages_->answer = mrYes;
        // The call hands back the service that was active, which TearDown needs to restore it.
        saved_ = SetMessageDialogService(messages_);
        SetFiducialCoordSysBuilder(MakeReferencePointSystem);
    }
    void TearDown() override {
        // The builder is reset to empty, not to an earlier value, whereas the message service gets
        // its saved one back. The base fixture goes last, mirroring SetUp.
        SetFiducialCoordSysBuilder({});
        SetMessageDialogService(saved_);
        test::CoordSysFixture::TearDown();
    }
    // Searches every level of the tree for an exact text. Null means no such node; with duplicate
    // texts the first match wins, so tests give their nodes distinct names.
    static QTreeWidgetItem* Find(TQVX_FiducialTreeForm& tree, const std::string& text) {
        const auto items = tree.ATreeView->findItems(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchRecursive);
        return items.isEmpty() ? nullptr : items.first();
    }
    std::shared_ptr<RecordingMessages> messages_;
    std::shared_ptr<MessageDialogService> saved_;
};

TEST_F(FiducialWindows, GroupsAreAddedRenamedAndDeletedWithTheirChecks) {
    TQVX_FiducialTreeForm tree(param_.get(), false, "", false, false);
    std::optional<std::string> answer = "  ";
    // The lambda captures answer by reference, so assigning to answer changes what the next
    // AddGroup receives. The first value is two blanks: not empty, yet refused as a group name.
    tree.AskText = [&](auto&&...) { return answer; };
    tree.AddGroup();
    ASSERT_EQ(messages_->texts.size(), 1u);
    EXPECT_EQ(messages_->texts[0], "Invalid group name");
    EXPECT_EQ(tree.GroupCount(), 0);

    answer = "North";
    tree.AddGroup();
    answer = "South";
    tree.AddGroup();
    EXPECT_EQ(tree.GroupCount(), 2);
    EXPECT_EQ(CountOf(*param_, "SELECT Count(*) FROM ReferenceGroup"), 2);

    // Renaming to another group's name: an error, the table and the node keep the old name.
    QTreeWidgetItem* south = Find(tree, "South");
    ASSERT_TRUE(south);
    // The "Invalid group name" text from the first AddGroup is still recorded and would make the
    // count below 2.
    messages_->texts.clear();
    tree.RenameGroup(south, "North");
    EXPECT_EQ(messages_->texts.size(), 1u);
    EXPECT_EQ(south->text(0), "South");
    EXPECT_EQ(CountOf(*param_, "SELECT Count(*) FROM ReferenceGroup WHERE GroupName = 'South'"), 1);
    // Double quotes in a name must reach both the node and the row unchanged. The query can hold
    // them because it delimits its text with single quotes.
    tree.RenameGroup(south, "East \"1\"");
    EXPECT_EQ(south->text(0), "East \"1\"");
    EXPECT_EQ(CountOf(*param_, "SELECT Count(*) FROM ReferenceGroup WHERE GroupName = 'East \"1\"'"), 1);
}

TEST_F(FiducialWindows, DeletingAGroupsLastPointDeletesTheGroup) {
    AddFiducial(*param_, "A", "One");
    AddFiducial(*param_, "B", "Two");
    AddFiducial(*param_, "C", "Two");
    TQVX_FiducialTreeForm tree(param_.get(), false, "", false, false);
    // Replaces the question asked before a delete, so DeletePoint goes ahead.
    tree.Confirm = [](const std::string&) { return true; };
    // Deleting B leaves C in "Two", so that group stays. Deleting A empties "One", and its row and
    // its node both go. Of the three points one remains.
    for (const char* name : {"B", "A"}) {
        tree.ATreeView->setCurrentItem(Find(tree, name));
        tree.DeletePoint();
    }
    EXPECT_EQ(CountOf(*param_, "SELECT Count(*) FROM ReferencePoint"), 1);
    EXPECT_EQ(CountOf(*param_, "SELECT Count(*) FROM ReferenceGroup WHERE GroupName = 'Two'"), 1);
    EXPECT_EQ(CountOf(*param_, "SELECT Count(*) FROM ReferenceGroup WHERE GroupName = 'One'"), 0);
    EXPECT_FALSE(Find(tree, "One"));
}

TEST_F(FiducialWindows, DraggedLibraryPointGetsItsGroupAndANewIdOnce) {
    // An unrelated project point holding the PointID the library point has.
    const int32_t libraryId = AddFiducial(*param_, "L1", "Library group");
    int32_t unrelated = 0;
    while (unrelated < libraryId) unrelated = AddFiducial(*project_, "U" + std::to_string(unrelated), "Own", 1000.0);
    ASSERT_EQ(unrelated, libraryId);
    TQVX_FiducialTreeForm library(param_.get(), false, "", false, false);
    TQVX_FiducialTreeForm project(project_.get(), true, "Project", false, false);
    const int before = CountOf(*project_, "SELECT Count(*) FROM ReferencePoint");
    // The same point is dropped twice with no target node. The second drop must not add another
    // copy, so the count grows by 1 and not by 2.
    for (int i = 0; i < 2; ++i) project.DropFrom(library, Find(library, "L1"), nullptr);
    EXPECT_EQ(CountOf(*project_, "SELECT Count(*) FROM ReferencePoint"), before + 1);
    EXPECT_EQ(CountOf(*project_,
                      "SELECT Count(*) FROM ReferencePoint RP INNER JOIN ReferenceGroup RG ON RP.GroupID = "
                      "RG.GroupID WHERE RP.Name = 'L1' AND RG.GroupName = 'Library group' AND RP.PointID <> " +
                          std::to_string(libraryId)),
              1);
    // The project's own point keeps its id and its coordinates; the dropped point had to take a
    // different id instead of overwriting it.
    EXPECT_EQ(CountOf(*project_, "SELECT Count(*) FROM ReferencePoint WHERE X = 1000 AND PointID = " + std::to_string(unrelated)),
              1);
    EXPECT_TRUE(project.Changed());
    ASSERT_TRUE(project.SelectedPoint());
    EXPECT_EQ(project.SelectedPoint()->Name, "L1");
}

TEST_F(FiducialWindows, CheckTreeAnswersTheCheckedPoints) {
    const int32_t a = AddFiducial(*param_, "A", "G"), b = AddFiducial(*param_, "B", "G");
    AddFiducial(*param_, "C", "H");
    TQVX_FiducialExportForm form(param_.get());
    EXPECT_EQ(form.CheckedPointIDs(), "");
    QTreeWidgetItem* g = Find(*form.Tree, "G");
    ASSERT_TRUE(g);
    // Checking the group checks the points below it. The answer lists point ids in tree order,
    // separated by commas without blanks, and leaves out the group itself.
    g->setCheckState(0, Qt::Checked);
    EXPECT_EQ(form.CheckedPointIDs(), std::to_string(a) + "," + std::to_string(b));
    Find(*form.Tree, "A")->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(g->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(form.CheckedPointIDs(), std::to_string(b));
}

TEST_F(FiducialWindows, LibraryEditorStoresAnEditedPoint) {
    AddFiducial(*param_, "A", "G");
    TQVX_FiducialForm form(param_.get(), nullptr);
    // The editor opens with a point already selected and shown, without any click.
    ASSERT_TRUE(form.Tree->SelectedPoint());
    EXPECT_EQ(form.Props->edName->text(), "A");
    EXPECT_FALSE(form.btnAdd->isEnabled());
    // EditClick works as a switch: the first call enters edit mode and relabels the button, the
    // second stores the fields and leaves edit mode if they are accepted.
    form.EditClick();
    EXPECT_TRUE(form.EditMode());
    EXPECT_EQ(form.btnEdit->text(), "Apply changes");
    // Blanks around the name are trimmed before storing, so the row is found as 'A2'. Index 2 of
    // the type box is stored as Type 2.
    form.Props->edName->setText("  A2 ");
    form.Props->cbRefType->setCurrentIndex(2);
    form.EditClick();
    EXPECT_FALSE(form.EditMode());
    EXPECT_EQ(CountOf(*param_, "SELECT Count(*) FROM ReferencePoint WHERE Name = 'A2' AND Type = 2"), 1);
    // The row carries its coordinate system as XML text; the asterisks are this SQL dialect's
    // wildcards.
    EXPECT_EQ(CountOf(*param_, "SELECT Count(*) FROM ReferencePoint WHERE CoordSysDatum LIKE '*<CoordSys*'"), 1);
    // An empty name is refused and edit mode stays.
    form.EditClick();
    form.Props->edName->setText(" ");
    messages_->texts.clear();
    form.EditClick();
    EXPECT_TRUE(form.EditMode());
    EXPECT_EQ(messages_->texts, std::vector<std::string>{"Invalid point name"});
}

// A point added in the library editor is the one typed: its name, its
// coordinates on the first page (whose fields are there from the start,
// with no point shown yet), its sigmas, in the chosen group; with a project
// open (its systems) and without one (WGS 84 of the window's own).
class LibraryEditorAdding : public FiducialWindows, public ::testing::WithParamInterface<bool> {};

TEST_P(LibraryEditorAdding, AddsThePointAsTyped) {
    // the systems of an open project: WGS 84 earth-centred and geodetic
    TQVX_YQVCoordSys ecef, geodetic;
    ecef.LoadFromXml("ECEF", "WGS 84", wgs84::GeocentricDefinition());
    geodetic.LoadFromXml("GEODETIC", "WGS 84", wgs84::GeographicDefinition());
    if (GetParam()) Services().ProjectCoordSystems = [&] { return std::vector<TQVX_YQVCoordSys*>{&ecef, &geodetic}; };
    // The callback refers to ecef and geodetic, which live on this test's stack. The destructor
    // clears it even when an ASSERT returns early, and as restore is declared after both systems
    // it runs before they are destroyed.
    struct Restore {
        ~Restore() { Services().ProjectCoordSystems = nullptr; }
    } restore;
    TQVX_FiducialForm form(param_.get(), nullptr);
    form.Tree->AskText = [](auto&&...) { return std::optional<std::string>("Denmark"); };
    form.Tree->AddGroup();
    QTreeWidgetItem* group = Find(*form.Tree, "Denmark");
    ASSERT_TRUE(group);
    // With a group as the current node there is no selected point, and the group becomes the one
    // the new point is stored in.
    form.Tree->ATreeView->setCurrentItem(group);
    ASSERT_EQ(form.Tree->SelectedPoint(), nullptr);
    TQVX_YQVCoordinatesForm& frame = *form.Props->Coordinates;
    EXPECT_EQ(frame.ActiveKindTab(), 0);
    // isVisibleTo asks whether the field would show if the frame did. The window is never shown
    // here, so isVisible would be false regardless.
    EXPECT_TRUE(frame.Edits[0]->isVisibleTo(&frame)) << "the X, Y and Z fields before any point is shown";
    EXPECT_EQ(form.Props->SigmaLabels[0]->text(), "X");

    form.EditClick();
    ASSERT_TRUE(form.EditMode());
    form.Props->edName->setText("ESBC");
    const char* typed[] = {"3582104.6025", "532589.8714", "5232755.4409"};
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(frame.TypeField(i, typed[i])) << typed[i];
    for (QLineEdit* e : form.Props->SigmaEdits) e->setText("0.001");
    messages_->texts.clear();
    form.AddClick();
    EXPECT_EQ(messages_->texts, std::vector<std::string>{});
    EXPECT_FALSE(form.EditMode());
    // Coordinates are compared within 1e-6, far below the last typed digit of 1e-4, so rounding in
    // the conversion passes but a lost decimal does not.
    EXPECT_EQ(CountOf(*param_,
                      "SELECT Count(*) FROM ReferencePoint RP INNER JOIN ReferenceGroup RG ON RP.GroupID = RG.GroupID "
                      "WHERE RP.Name = 'ESBC' AND RG.GroupName = 'Denmark' AND Abs (X - 3582104.6025) < 1e-6 AND "
                      "Abs (Y - 532589.8714) < 1e-6 AND Abs (Z - 5232755.4409) < 1e-6 AND SX = 0.001 AND SY = 0.001 "
                      "AND SZ = 0.001 AND CoordSysDatum LIKE '*<CoordSys*'"),
              1);
    // After a successful add the tree moves its selection from the group to the new point, and the
    // property fields show that point.
    ASSERT_TRUE(form.Tree->SelectedPoint());
    EXPECT_EQ(form.Tree->SelectedPoint()->Name, "ESBC");
    EXPECT_EQ(form.Props->edName->text(), "ESBC");
}

// Bool runs the test with false and true, that is without and with the project's systems.
INSTANTIATE_TEST_SUITE_P(ProjectOpenOrNot, LibraryEditorAdding, ::testing::Bool());

}  // namespace
}  // namespace qvx
