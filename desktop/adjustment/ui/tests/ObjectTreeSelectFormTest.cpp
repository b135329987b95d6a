// The object picker: check propagation through groups, localizations of a
// QCS document by filter, and the roots a closed project leaves.
#include "ObjectTreeSelectForm.h"

#include "CoordSysTestSupport.h"

#include "core/MessageDialog.h"
#include "processing/ProcessObjects.h"
#include "mztest/RecordedMessages.h"

#include <QApplication>
#include <QPushButton>

#include <fstream>

namespace qvx {
namespace {

using Messages = mztest::RecordedMessages;

// Checks the object picker by filling its tree from database points or from a document written to
// disk, then reading back check states, id lists and messages. Nodes are toggled through the tree
// items themselves, so the picker's own change handling does the propagation. The message service
// is swapped for a recorder in SetUp and restored in TearDown; refused OK clicks and empty results
// are read from its last text.
class ObjectTreeSelect : public test::CoordSysFixture {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
    void SetUp() override {
        test::CoordSysFixture::SetUp();
        messages_ = std::make_shared<Messages>();
        // Keeps the service that was active so that TearDown can put it back; messages_ stays
        // typed as the recorder to give tests access to its texts.
        saved_ = SetMessageDialogService(messages_);
    }
    void TearDown() override {
        SetMessageDialogService(saved_);
        test::CoordSysFixture::TearDown();
    }
    // Stores one point in the named group and returns its id for comparison with the picker's id
    // lists. Points given the same group name share one group. The ID of -1 marks the point as new
    // before Write. All points get the same coordinates, as no test looks at them.
    int32_t Add(TXNV_Database& db, const std::string& name, const std::string& group) {
        TQVX_Fiducial p(&db);
        p.Name = name;
        p.GroupID = TQVX_Fiducial::GetGroupID(&db, group);
        p.X = 4027894, p.Y = 307045, p.Z = 4919474;
        p.ID = -1;
        p.Write();
        return p.ID;
    }
    // Matches the exact text at any depth and gives null when there is none, which the filter test
    // relies on to show that a node was left out.
    static QTreeWidgetItem* Find(TQVX_ObjectTreeSelectForm& f, const char* text) {
        const auto items = f.Tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return items.isEmpty() ? nullptr : items.first();
    }
    static void Toggle(TQVX_ObjectTreeSelectForm& f, QTreeWidgetItem* item) {
        // as a click on the box does: the tree toggles, then the event
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    std::shared_ptr<Messages> messages_;
    std::shared_ptr<MessageDialogService> saved_;
};

TEST_F(ObjectTreeSelect, UncheckingAPointKeepsItsGroupWhileAnotherIsChecked) {
    const int32_t a = Add(*param_, "A", "G"), b = Add(*param_, "B", "G");
    TQVX_ObjectTreeSelectForm f(param_.get(), project_.get(), true);
    f.FillReferencePoints();
    QTreeWidgetItem* group = Find(f, "G");
    ASSERT_TRUE(group);
    Toggle(f, group);  // checking a group checks its points
    EXPECT_EQ(Find(f, "A")->checkState(0), Qt::Checked);
    EXPECT_EQ(f.GetCheckedProgramPointIDs(), std::to_string(a) + "," + std::to_string(b));
    // No node is selected when the box changes, so the outcome depends on the toggled item alone.
    f.Tree->clearSelection();
    Toggle(f, Find(f, "A"));
    // The group stays fully checked, not partially, as long as one of its points is checked, and
    // so does the root above it. A group's check therefore does not mean that all its points are
    // chosen: here the list holds only B.
    EXPECT_EQ(group->checkState(0), Qt::Checked);
    EXPECT_EQ(group->parent()->checkState(0), Qt::Checked);
    EXPECT_EQ(f.GetCheckedProgramPointIDs(), std::to_string(b));
    f.Tree->clearSelection();
    Toggle(f, Find(f, "B"));
    // With the last point unchecked, the change climbs through the group to the root.
    EXPECT_EQ(group->checkState(0), Qt::Unchecked);
    EXPECT_EQ(group->parent()->checkState(0), Qt::Unchecked);
    EXPECT_EQ(f.GetCheckedProgramPointIDs(), "");
}

TEST_F(ObjectTreeSelect, ClosedProjectShowsOnlyTheProgramRoot) {
    Add(*param_, "A", "G");
    Add(*project_, "P", "Own");
    // The project database is passed and holds point P, but the false flag alone keeps its root
    // out of the tree.
    TQVX_ObjectTreeSelectForm closed(param_.get(), project_.get(), false);
    closed.FillReferencePoints();
    ASSERT_EQ(closed.Tree->topLevelItemCount(), 1);
    EXPECT_EQ(closed.Tree->topLevelItem(0)->text(0), "Program Reference Point");
    EXPECT_EQ(closed.GetCheckedProjectPointIDs(), "");
    TQVX_ObjectTreeSelectForm open(param_.get(), project_.get(), true);
    open.FillReferencePoints();
    EXPECT_EQ(open.Tree->topLevelItemCount(), 2);
    EXPECT_TRUE(Find(open, "P"));

    // Groups: OK needs a group below a root.
    TQVX_ObjectTreeSelectForm groups(param_.get(), project_.get(), true);
    groups.FillReferenceGroups();
    // Item 1 is the project root, which is not a group. OK then reports this and does not accept
    // the dialog, so its result is still Rejected.
    groups.Tree->setCurrentItem(groups.Tree->topLevelItem(1));
    groups.OKBtn->click();
    EXPECT_EQ(messages_->texts.back(), "No selected group");
    EXPECT_EQ(groups.result(), QDialog::Rejected);
    groups.Tree->setCurrentItem(Find(groups, "Own"));
    // The database tells which root the group lies under, since a group name alone could occur
    // under both.
    EXPECT_EQ(groups.GetSelectedGroupDatabase(), project_.get());
    EXPECT_EQ(groups.GetSelectedText(), "Own");
}

TEST_F(ObjectTreeSelect, LocalizationsOfADocumentAreFilteredByTheirDefinition) {
    const std::string file = (dir_ / "user.qcs").string();
    // The temporary stream closes at the end of this statement, so the document is complete on
    // disk before the picker reads it. It has one localization and one user datum inside a folder
    // and a second localization beside it.
    std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document id=\"QCS\" version=\"1.1\">"
                           "<CoordinateSystems><Folder><name>Site A</name>"
                           "<CoordSys><name>Loc 1</name><type>GRID</type><datum><TRANSFORM_LIST><TRANSFORM>"
                           "<Localization DN=\"1\"/></TRANSFORM></TRANSFORM_LIST></datum></CoordSys>"
                           "<CoordSys><name>Datum 1</name><type>GRID</type><datum><TRANSFORM_LIST><TRANSFORM>"
                           "<UserDatum/></TRANSFORM></TRANSFORM_LIST></datum></CoordSys></Folder>"
                           "<CoordSys><name>Loc 2</name><type>GRID</type><datum><TRANSFORM_LIST><TRANSFORM>"
                           "<Localization DN=\"2\"/></TRANSFORM></TRANSFORM_LIST></datum></CoordSys>"
                           "</CoordinateSystems></Document>";
    TQVX_ObjectTreeSelectForm f(param_.get(), nullptr, false);
    // The filter is text looked for in each system's definition: "Loc 1" and "Loc 2" contain it,
    // while "Datum 1" does not, although all three have type GRID.
    f.FillLocalizations(file, "<Localization");
    EXPECT_TRUE(Find(f, "Site A"));
    EXPECT_TRUE(Find(f, "Loc 1"));
    EXPECT_TRUE(Find(f, "Loc 2"));
    EXPECT_FALSE(Find(f, "Datum 1"));
    f.Tree->setCurrentItem(Find(f, "Loc 2"));
    // The answer is the definition's text, not its name; DN tells the two localizations apart.
    EXPECT_NE(f.GetSelectedLocalization().find("DN=\"2\""), std::string::npos);
    // A folder can be selected but is no localization, so OK is refused with a message.
    f.Tree->setCurrentItem(Find(f, "Site A"));
    f.OKBtn->click();
    EXPECT_EQ(messages_->texts.back(), "No selected localization");

    // Folders stay whatever their systems; a document of only other systems leaves the tree empty.
    const std::string other = (dir_ / "datums.qcs").string();
    std::ofstream(other) << "<Document id=\"QCS\" version=\"1.1\"><CoordinateSystems><CoordSys><name>Datum 1</name>"
                            "<type>GRID</type><datum><TRANSFORM_LIST><TRANSFORM><UserDatum/></TRANSFORM></TRANSFORM_LIST>"
                            "</datum></CoordSys></CoordinateSystems></Document>";
    TQVX_ObjectTreeSelectForm none(param_.get(), nullptr, false);
    none.FillLocalizations(other, "<Localization");
    // There is no folder in this document and its only system fails the filter, so nothing is left
    // to show and the picker says so while filling, before any click.
    EXPECT_TRUE(none.IsTreeEmpty());
    EXPECT_EQ(messages_->texts.back(), "No localizations");
}

}  // namespace
}  // namespace qvx
