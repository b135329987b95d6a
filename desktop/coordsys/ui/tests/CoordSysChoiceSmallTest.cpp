/*
 * Exercises the small window that offers coordinate systems as a list of categories and a list of
 * the systems in the chosen category. SetCoordSys() selects by id and fills both lists,
 * FilterByTree() then thins them by the check marks of a tree the host owns, and CoordSysID()
 * gives the result. The filter runs after a selection, so it must keep that selection or replace
 * it. Ids travel in the user role of list and tree items alike.
 */
#include "CoordSysChoiceSmallForm.h"

#include "LegacyWindowsTestSupport.h"
#include "LegacyRows.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QTreeWidget>

using namespace qvx;

namespace {

class LegacyChoice : public test::LegacyWindowsFixture {
protected:
    static std::vector<int> Ids(const QListWidget* list) {
        std::vector<int> ids;
        for (int i = 0; i < list->count(); ++i) ids.push_back(list->item(i)->data(Qt::UserRole).toInt());
        return ids;
    }
    static QTreeWidgetItem* Node(QTreeWidgetItem* parent, const char* text, int id, bool checked) {
        auto* n = new QTreeWidgetItem(parent, QStringList{text});
        n->setData(0, Qt::UserRole, id);
        n->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
        return n;
    }
    // The host's check tree: categories under its first node, systems under them.
    void BuildTree() {
        tree = std::make_unique<QTreeWidget>();
        auto* root = new QTreeWidgetItem(tree.get(), QStringList{"Systems"});
        // The category is unchecked while a system below it is checked, and the reverse holds for
        // 99, so the two levels are told apart.
        QTreeWidgetItem* geo = Node(root, "Longitude / Latitude", 1, false);
        Node(geo, "Longitude / Latitude (WGS 84)", 118, false);
        Node(geo, "Longitude / Latitude (Russia PZ90)", 166, true);
        Node(geo, "Longitude / Latitude (NAD 83)", 1511, false);
        Node(root, "Non-Earth", 3, true);
        QTreeWidgetItem* stereo = Node(root, "Stereographic", 6, false);
        Node(stereo, "Oblique stereographic", 1276, false);
        QTreeWidgetItem* user = Node(root, "User defined", 99, true);
        Node(user, "Transverse Mercator (WGS 84)", 383, false);
        Node(root, "Projections of the World", 4, false);
    }
    std::unique_ptr<QTreeWidget> tree;
};

TEST_F(LegacyChoice, FilterOffersCheckedEntriesAndTheFixedOnes) {
    BuildTree();
    TQVX_CoordSysChoiceSmallForm f(param_.get());
    f.SetCoordSys(166);
    EXPECT_EQ(f.SelectedCategory(), 1);
    f.FilterByTree(tree.get());
    // Category 3 never, 1 and 6 always, the others when checked.
    EXPECT_EQ(Ids(f.lbxSystem), (std::vector<int>{1, 6, 99}));
    // 166 stays because it is checked and 118 although it is not; 1511, unchecked too, goes.
    EXPECT_EQ(Ids(f.lbxZone), (std::vector<int>{118, 166}));
    EXPECT_EQ(f.CoordSysID(), 166);
    f.lbxSystem->setCurrentRow(1);
    // Setting the row in code is not a click, so the handler is called directly to refill the
    // second list.
    f.lbxSystemClick();
    EXPECT_EQ(Ids(f.lbxZone), std::vector<int>{1276});
    EXPECT_EQ(f.CoordSysID(), 1276);
}

TEST_F(LegacyChoice, FilterRemovingTheChosenSystemFallsBackToWgs84) {
    BuildTree();
    TQVX_CoordSysChoiceSmallForm f(param_.get());
    f.SetCoordSys(383);
    ASSERT_EQ(f.SelectedCategory(), 99);
    ASSERT_EQ(f.SelectedSystem(), 383);
    f.FilterByTree(tree.get());
    // Category 99 is checked but its system 383 is not, which leaves nothing of the selection, so
    // category 1 and system 118 take over.
    EXPECT_EQ(f.SelectedCategory(), 1);
    EXPECT_EQ(f.SelectedSystem(), 118);
    EXPECT_EQ(f.CoordSysID(), 118);
}

TEST_F(LegacyChoice, NamesFollowTheLanguageAndStopAtABackslash) {
    legacyrows::AddUserCoordSys(*param_, 10000, 99, "Zone A\\extra", 8, 104, 7);
    {
        TQVX_CoordSysChoiceSmallForm f(param_.get());
        f.SetCoordSys(10000);
        ASSERT_EQ(f.SelectedSystem(), 10000);
        EXPECT_EQ(f.lbxZone->currentItem()->text(), "Zone A");
        // A missing id selects no category and lists nothing.
        f.SetCoordSys(4242);
        EXPECT_EQ(f.lbxSystem->currentItem(), nullptr);
        EXPECT_EQ(f.lbxZone->count(), 0);
    }
    // 1049 is the Windows language id of Russian; the window is built after the change so that it
    // reads names in that language.
    params_->LangID = 1049;
    TQVX_CoordSysChoiceSmallForm f(param_.get());
    f.SetCoordSys(118);
    EXPECT_EQ(f.lbxZone->currentItem()->text().toStdString(), "Долгота / Широта (WGS 84)");
    Shot(f, "legacy_system_choice.png", QSize(560, 300));
}

}  // namespace
