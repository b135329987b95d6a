// The GIS tree over the field-data fixture: node images, visibility by
// double-click, the drag rule of points inside one composite object and
// the point order written to AldoraComp by PointID (sqlite).
#include "GisTree.h"
#include "core/ProgramDatabase.h"

#include "../../tests/FieldModelTestSupport.h"
#include "mztest/ProjectCopy.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>

#include <filesystem>
#include <unistd.h>

using namespace qvx;

// Runs the GIS tree form against a private copy of a project database. For each fixture test,
// SetUp fills the copy with fixture rows, ties a model root to the form and loads it, so the nodes
// exist before the test body starts. The tests then call the form's handlers directly instead of
// sending mouse events, and compare node images, model objects and AldoraComp rows, which have to
// agree after each action. The image-number functions are checked apart from this, in a plain
// table test without a database.
QApplication& UiApp();

namespace {

namespace fs = std::filesystem;

class GisTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiApp();
        // The process id keeps test programs running at the same time apart. Tests of one process
        // share the name, so TearDown has to remove the file before the next SetUp copies the
        // project again.
        file = fs::temp_directory_path() / ("gistree_" + std::to_string(::getpid()) + ".wqa");
        db = mztest::OpenProjectCopy(file);
        // The rows have to be in the database before root->Load() reads them, and the tree has to
        // be attached before that call to receive its nodes.
        fieldfixture::Build(*db);
        tree = std::make_unique<TQVX_GisTreeForm>();
        root = std::make_unique<TQMV_YQV>(db.get(), nullptr, tree.get());
        tree->SetRoot(root.get());
        root->Load();
        // Set after Load, so redraws asked for while loading are not counted and each test starts
        // from 0.
        tree->Redraw = [this] { ++redraws; };
    }
    void TearDown() override {
        // The root was built with raw pointers to the database and the tree, so it goes first. The
        // file is removed last, once the database is closed.
        root.reset();
        tree.reset();
        db.reset();
        fs::remove(file);
    }
    // Entries of other types are skipped by the cast. The walk does not stop at a match, so the
    // last one with this ID wins; null means there is none.
    TQMV_YQVObject* Composite(int32_t id) const {
        TQMV_YQVObject* found = nullptr;
        root->ForEachEntry([&](TQMV_YQVEntry& e) {
            if (auto* o = dynamic_cast<TQMV_YQVObject*>(&e); o && o->ID == id) found = o;
        });
        return found;
    }
    // Looks at direct children only, and each of them must carry a model object because its ID is
    // read at once.
    QTreeWidgetItem* ChildOf(QTreeWidgetItem* parent, int32_t pointID) const {
        for (int i = 0; i < parent->childCount(); ++i)
            if (TQVX_GisTreeForm::ObjectOf(parent->child(i))->ID == pointID) return parent->child(i);
        return nullptr;
    }
    // Sorted by PointID and not by OrderP, so an expected list stays in id order and only the
    // second numbers change after a drop.
    std::vector<std::pair<int, int>> OrderRows(int objectID) const {
        std::vector<std::pair<int, int>> rows;
        auto rs =
            db->OpenRecordsetBound("SELECT PointID, OrderP FROM AldoraComp WHERE ObjectID = ? ORDER BY PointID", {objectID});
        for (; !rs->Eof(); rs->MoveNext()) rows.emplace_back(rs->GetInteger("PointID"), rs->GetInteger("OrderP"));
        return rows;
    }

    fs::path file;
    std::unique_ptr<TXNV_Database> db;
    std::unique_ptr<TQVX_GisTreeForm> tree;
    std::unique_ptr<TQMV_YQV> root;
    int redraws = 0;
};

}  // namespace

TEST(GisTreeImages, PairsOfTheThreeOperations) {
    // The columns shown and hidden are the results of VisibleNodeImage for true and false.
    // Toggling and setting may differ: 124 toggles to itself but becomes 125 when hidden, and 114
    // toggles to 117 but stays 114 when set either way. Image 50 has no partner and comes back
    // unchanged.
    struct Case {
        int image, toggled, shown, hidden;
        bool visible;
    } cases[] = {
        {1, 2, 2, 1, false},         {2, 1, 2, 1, true},          {96, 97, 96, 97, true},     {97, 96, 96, 97, false},
        {124, 124, 124, 125, false}, {125, 125, 124, 125, false}, {114, 117, 114, 114, true}, {126, 127, 126, 127, true},
        {5, 102, 5, 102, true},      {50, 50, 50, 50, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToggledNodeImage(c.image), c.toggled) << c.image;
        EXPECT_EQ(VisibleNodeImage(c.image, true), c.shown) << c.image;
        EXPECT_EQ(VisibleNodeImage(c.image, false), c.hidden) << c.image;
        EXPECT_EQ(IsVisibleImage(c.image), c.visible) << c.image;
    }
}

// The model's load fills the tree: receivers, maps, layers, objects, points
// with their images.
TEST_F(GisTreeTest, LoadFillsTheTreeWithImages) {
    ASSERT_GT(tree->ATreeView->topLevelItemCount(), 0);
    TQMV_YQVObject* curve = Composite(22);
    TQMV_YQVObject* parcel = Composite(20);
    ASSERT_TRUE(curve && parcel);
    QTreeWidgetItem* curveNode = tree->NodeOfObject(curve);
    QTreeWidgetItem* parcelNode = tree->NodeOfObject(parcel);
    ASSERT_TRUE(curveNode && parcelNode);
    EXPECT_EQ(TQVX_GisTreeForm::ImageOf(curveNode), 124);
    EXPECT_EQ(TQVX_GisTreeForm::ImageOf(parcelNode), 100);
    EXPECT_EQ(parcelNode->childCount(), 4);
    EXPECT_EQ(TQVX_GisTreeForm::ImageOf(parcelNode->child(0)), 96);
    // Compared with the model's own image pair instead of a fixed number, so the check does not
    // depend on which object stands first.
    EXPECT_EQ(TQVX_GisTreeForm::ImageOf(tree->ATreeView->topLevelItem(0)),
              GisNodeImages(TQVX_GisTreeForm::ObjectOf(tree->ATreeView->topLevelItem(0))).first);
}

// A curve (type 22) changes its visibility but keeps its image; a parcel's
// image follows.
TEST_F(GisTreeTest, DoubleClickTogglesVisibility) {
    QTreeWidgetItem* curveNode = tree->NodeOfObject(Composite(22));
    ASSERT_TRUE(Composite(22)->GetVisible());
    tree->NodeDoubleClicked(curveNode);
    EXPECT_FALSE(Composite(22)->GetVisible());
    EXPECT_EQ(TQVX_GisTreeForm::ImageOf(curveNode), 124);
    QTreeWidgetItem* parcelNode = tree->NodeOfObject(Composite(20));
    tree->NodeDoubleClicked(parcelNode);
    EXPECT_FALSE(Composite(20)->GetVisible());
    EXPECT_EQ(TQVX_GisTreeForm::ImageOf(parcelNode), 101);
    tree->NodeDoubleClicked(parcelNode);
    EXPECT_TRUE(Composite(20)->GetVisible());
    EXPECT_EQ(TQVX_GisTreeForm::ImageOf(parcelNode), 100);
    // One redraw for the curve and two for the parcel: the curve's counts although its image
    // stayed at 124.
    EXPECT_EQ(redraws, 3);
}

TEST_F(GisTreeTest, PointsMoveOnlyInsideTheirObject) {
    QTreeWidgetItem* parcel = tree->NodeOfObject(Composite(20));
    QTreeWidgetItem* other = tree->NodeOfObject(Composite(21));
    EXPECT_TRUE(tree->CanDrop(ChildOf(parcel, 503), ChildOf(parcel, 501)));
    EXPECT_FALSE(tree->CanDrop(ChildOf(parcel, 503), ChildOf(other, 701))) << "another object's point";
    EXPECT_FALSE(tree->CanDrop(ChildOf(parcel, 503), ChildOf(parcel, 503))) << "itself";
    EXPECT_FALSE(tree->CanDrop(parcel, other)) << "objects under their layer";
}

// Each AldoraComp row gets the number of its own point in tree order, also
// when the points do not stand in id order (the fixture's parcel holds
// them from 504 down).
TEST_F(GisTreeTest, DropWritesOrderByPointID) {
    QTreeWidgetItem* parcel = tree->NodeOfObject(Composite(20));
    auto treeOrder = [&] {
        std::vector<int32_t> ids;
        for (int i = 0; i < parcel->childCount(); ++i) ids.push_back(TQVX_GisTreeForm::ObjectOf(parcel->child(i))->ID);
        return ids;
    };
    ASSERT_EQ(treeOrder(), (std::vector<int32_t>{504, 503, 502, 501}));
    // The dragged node lands in front of its target: 504 503 502 501 becomes 501 504 503 502, and
    // the next drop gives 501 504 502 503.
    tree->DropOn(ChildOf(parcel, 501), ChildOf(parcel, 504));
    tree->DropOn(ChildOf(parcel, 502), ChildOf(parcel, 503));
    EXPECT_EQ(treeOrder(), (std::vector<int32_t>{501, 504, 502, 503}));
    // OrderP counts from 1 along the tree: 501 is first, 504 second, 502 third and 503 fourth.
    EXPECT_EQ(OrderRows(20), (std::vector<std::pair<int, int>>{{501, 1}, {502, 3}, {503, 4}, {504, 2}}));
    // The model's member list has to take the new order too, or it would disagree with the tree
    // and the table.
    std::vector<int32_t> members;
    for (TQMV_ID* m : Composite(20)->Members) members.push_back(m->ID);
    EXPECT_EQ(members, treeOrder());
    // Another object's rows stay as they were.
    EXPECT_EQ(OrderRows(21).front().first, 701);
}

// Selecting a node hands its object to the media page and the map.
TEST_F(GisTreeTest, SelectionReachesMediaAndMap) {
    std::vector<TQMV_ID*> shown;
    int cleared = 0;
    tree->ShowMedia = [&](TQMV_ID* o) { shown.push_back(o); };
    tree->ClearMapSelection = [&] { ++cleared; };
    QTreeWidgetItem* point = ChildOf(tree->NodeOfObject(Composite(20)), 502);
    tree->NodeReleased(point, false, {});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->ID, 502);
    EXPECT_EQ(cleared, 1);
    EXPECT_TRUE(root->Selection().Contains(shown[0]));
    // isVisible() of an action is its own flag, so it can be read without opening the menu. Here
    // it shows that the release also set up the menu for a point.
    EXPECT_TRUE(tree->pmTree->findChild<QAction*>("miMakeFiducial")->isVisible());
}
