// The field-object model over a project file: loading the fixture, element
// rows and labels, deleting and writing with the rows checked by sqlite3.
#include "FieldModelTestSupport.h"
#include "MapsTestHelpers.h"

#include "maps/FieldObjectLayer.h"
#include "maps/Labels.h"

#include <gtest/gtest.h>

using namespace qvx;

namespace {

// A tree that records its nodes; handles are indices + 1.
class RecordingTree : public TFieldTree {
public:
    // One recorded node. Its place in the vector is its handle less one, so entries are marked and
    // not erased.
    struct Node {
        TTreeNodeRef* parent;
        std::string caption;
        TQMV_ID* data;
        // Cleared by DeleteNode. Erasing the entry would shift those behind it and make their
        // handles name other nodes.
        bool alive = true;
    };
    TTreeNodeRef* AddNode(TTreeNodeRef* parent, const std::string& caption, TQMV_ID* data, bool) override {
        nodes.push_back({parent, caption, data});
        // The size after the insertion is the handle, so the first node gets 1 and a null pointer
        // is never a node.
        return reinterpret_cast<TTreeNodeRef*>(nodes.size());
    }
    void DeleteNode(TTreeNodeRef* n) override { At(n).alive = false; }
    void SetCaption(TTreeNodeRef* n, const std::string& c) override { At(n).caption = c; }
    void SetVisibleMark(TTreeNodeRef*, bool) override {}
    // Handles are checked by at(): a null handle wraps around to a huge index and throws
    // std::out_of_range, and does not read a foreign node.
    TTreeNodeRef* ParentNode(TTreeNodeRef* n) const override { return nodes.at(reinterpret_cast<size_t>(n) - 1).parent; }
    // Handles given out before are void afterwards, because numbering starts again at 1.
    void Clear() override { nodes.clear(); }
    Node& At(TTreeNodeRef* n) { return nodes.at(reinterpret_cast<size_t>(n) - 1); }
    std::vector<Node> nodes;
};

// Fixture for the model tests. A test fills the database with the shared fixture data, loads a
// root from it, changes the model or the rows, and then checks both sides: the model by its
// pointers and counts, the tables by SQL.
class FieldModelTest : public ProjectFileTest {
protected:
    void SetUp() override {
        MapsTestApp();
        ProjectFileTest::SetUp();
    }
    // Reads the model anew from the tables at each call, so a second Load shows what was really
    // stored. The root keeps pointers to host_ and to the tree; both have to outlive it.
    std::unique_ptr<TQMV_YQV> Load(TFieldTree* tree = nullptr) {
        auto root = std::make_unique<TQMV_YQV>(db_.get(), &host_, tree);
        root->Load();
        return root;
    }
    // Gives the first entry of that name, or null when there is none, so it also serves to check
    // that an entry is gone.
    TQMV_YQVEntry* Entry(TQMV_YQV& root, const std::string& name) {
        TQMV_YQVEntry* hit = nullptr;
        root.ForEachEntry([&](TQMV_YQVEntry& e) {
            if (!hit && e.Name == name) hit = &e;
        });
        return hit;
    }
    // Lives as long as the fixture and supplies the styles; the label test changes them through
    // it.
    TFieldModelHost host_;
};

TEST_F(FieldModelTest, FixtureLoadsWithItsCountsNamesAndWorkEntryFirst) {
    fieldfixture::Build(*db_);
    // Declared before the root, so it is destroyed after the root that points to it.
    RecordingTree tree;
    auto root = Load(&tree);
    EXPECT_EQ(root->ElementCount(), 1003u);
    ASSERT_EQ(root->Receivers().Count(), 3u);
    // Rows come ordered by MapType: the Work maps (-1) first.
    auto* work = dynamic_cast<TQMV_YQVWork*>(root->Receivers()[0]);
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->Name, "Work");
    EXPECT_EQ(work->Members.Count(), 1u);
    EXPECT_EQ(root->GetDefaultReceiver(), work);
    EXPECT_EQ(root->GetWork(), work);
    auto* r1 = static_cast<TQMV_YQVReceiver*>(root->Receivers()[1]);
    auto* r2 = static_cast<TQMV_YQVReceiver*>(root->Receivers()[2]);
    EXPECT_EQ(r1->Name, "R8");
    EXPECT_EQ(r1->ReceiverNumber, "SN1");
    EXPECT_EQ(r2->Name, "ALDORA-KQV");
    EXPECT_EQ(root->FindReceiver("R8"), r1);

    int maps = 0, layers = 0, alignments = 0, objects = 0;
    root->ForEachEntry([&](TQMV_YQVEntry& e) {
        if (dynamic_cast<TQMV_YQVMap*>(&e)) ++maps;
        // An alignment is also a layer by type, so it is tested first and kept out of the layer
        // count. With the tests the other way round it would be counted as a sixth layer.
        if (dynamic_cast<TQMV_YQVAlignment*>(&e))
            ++alignments;
        else if (dynamic_cast<TQMV_YQVLayer*>(&e))
            ++layers;
        if (dynamic_cast<TQMV_YQVObject*>(&e)) ++objects;
    });
    EXPECT_EQ(maps, 3);
    EXPECT_EQ(layers, 5);
    EXPECT_EQ(alignments, 1);
    EXPECT_EQ(objects, 4);
    EXPECT_NE(Entry(*root, "Layer 12"), nullptr);
    auto* alignment = dynamic_cast<TQMV_YQVAlignment*>(Entry(*root, "Object 7"));
    ASSERT_NE(alignment, nullptr);
    EXPECT_EQ(alignment->Type, 28);
    EXPECT_EQ(alignment->Members.Count(), 5u);
    // Layer 10: its 300 points and the alignment.
    EXPECT_EQ(Entry(*root, "Roads")->Members.Count(), 301u);
    // Trees: 200 points, two polylines, two curves.
    EXPECT_EQ(Entry(*root, "Trees")->Members.Count(), 204u);
    // The parcel's points follow OrderP (4, 3, 2, 1 for points 501..504).
    auto* parcel = dynamic_cast<TQMV_YQVObject*>(Entry(*root, "Parcel"));
    ASSERT_NE(parcel, nullptr);
    // Stops the test here on a different count, since the first and last members are read by index
    // next.
    ASSERT_EQ(parcel->Members.Count(), 4u);
    EXPECT_EQ(parcel->Members[0]->ID, 504);
    EXPECT_EQ(parcel->Members[3]->ID, 501);
    // A point under a layer and an alignment has both owners and two nodes.
    auto* p3 = dynamic_cast<TQMV_YQVPoint*>(root->FindPoint(3));
    ASSERT_NE(p3, nullptr);
    EXPECT_EQ(p3->Children.Count(), 2u);
    EXPECT_EQ(p3->Nodes.size(), 2u);
    // Neither id 0 nor an unknown id is an error; both give null.
    EXPECT_EQ(root->FindPoint(0), nullptr);
    EXPECT_EQ(root->FindPoint(123456), nullptr);
    EXPECT_EQ(root->FindObject(1, 1, 0, 22, 11), Entry(*root, "Curve"));
    EXPECT_EQ(root->FindObject(1, 1, 342, 22, 11)->ID, 342);
    EXPECT_TRUE(root->CopyExtent().Valid);
    // The fixture spans 50..51 N, 10..11 E.
    EXPECT_NEAR(root->Extent.MinY, 50.0, 1e-6);
    EXPECT_NEAR(root->Extent.MinX, 10.0, 1e-6);
}

// Each entry's bounds as loaded are those of all its members walked afresh:
// a layer's points (united while they are hung) with its composite objects
// and alignments after them, an alignment's own points with its objects.
TEST_F(FieldModelTest, EveryEntryLoadsWithTheBoundsOfAllItsMembers) {
    fieldfixture::Build(*db_);
    auto root = Load();
    int layers = 0;
    root->ForEachEntry([&](TQMV_YQVEntry& e) {
        // Starts as an empty extent and takes in the members one after another, independently of
        // what loading computed.
        TExtent3D all;
        UnionBounds(all, e.Members);
        // Compared without tolerance: a union takes over minima and maxima as they are, so the
        // order in which members were added leaves no rounding difference.
        EXPECT_EQ(e.Extent, all) << e.Name;
        // Counts the layers with members, so that the comparison above cannot pass merely because
        // there was nothing to compare.
        if (dynamic_cast<TQMV_YQVLayer*>(&e) && e.Members.Count() > 0) ++layers;
    });
    EXPECT_EQ(layers, 6);  // five layers and the alignment, none empty
    // The layer of 300 points and an alignment reaches past the alignment's.
    const TQMV_YQVEntry* roads = Entry(*root, "Roads");
    const TQMV_YQVEntry* alignment = Entry(*root, "Object 7");
    ASSERT_TRUE(roads && alignment);
    // Shows that the layer's bounds were not simply replaced by those of the alignment, which
    // comes after the points.
    EXPECT_GT(roads->Extent.MaxY - roads->Extent.MinY, alignment->Extent.MaxY - alignment->Extent.MinY);
}

TEST_F(FieldModelTest, NoFieldDataLoadsAnEmptyRoot) {
    auto root = Load();
    EXPECT_EQ(root->Receivers().Count(), 0u);
    EXPECT_EQ(root->ElementCount(), 0u);
    EXPECT_FALSE(root->CopyExtent().Valid);
    PlainMapWindow map(100, 1.0);
    // Screen update and drawing have to cope with a root that has no receivers; the pixel in the
    // middle must still be opaque white.
    root->UpdateScreenPosition(map);
    root->Draw(map.ClientRect(), map.Bitmap(), false);
    EXPECT_EQ(map.Bitmap().pixel(50, 50), 0xFFFFFFFFu);
}

TEST_F(FieldModelTest, CompositionRowsOfMissingPointsAreSkipped) {
    fieldfixture::Build(*db_);
    // The database is closed before sqlite3 writes to the same file and opened again afterwards.
    db_.reset();
    // Written past the relation, as an older device file may hold it.
    Sqlite(
        "DROP TRIGGER [rel:PointAndComp:1]; DROP TRIGGER [rel:PointAndComp:2]; INSERT INTO AldoraComp (ObjectID, PointID, "
        "OrderP) VALUES (20, 99999, 9); INSERT INTO AldoraComp (ObjectID, PointID, OrderP) VALUES (100, 99998, 0);");
    db_ = TXNV_Database::Create((dir_ / "p.wqa").string(), "");
    auto root = Load();
    // The two added rows name points 99999 and 99998, which do not exist. The parcel keeps its 4
    // members and the layer its 301, with no empty entry in the list.
    EXPECT_EQ(dynamic_cast<TQMV_YQVObject*>(Entry(*root, "Parcel"))->Members.Count(), 4u);
    EXPECT_EQ(Entry(*root, "Roads")->Members.Count(), 301u);
}

// A layer's points come each once, in the order of their ids, whether one
// object holds them (and names a point twice) or several objects share them.
TEST_F(FieldModelTest, LayerPointsComeOnceInIdOrder) {
    fieldfixture::Build(*db_);
    // The cases build on each other: the fixture is made once, so the repeated rows of the first
    // case are still there in the second. That one expects points 1 to 300, point 950 and the
    // alignment, 302 in all.
    const struct {
        int object;  // 0: none added
        std::vector<int> points;
        size_t members;  // Roads: its points, then the alignment
    } cases[] = {
        {100, {7, 2, 300}, 301},      // the layer's own object names 7, 2 and 300 again
        {120, {299, 300, 950}, 302},  // a second object of the layer shares two and adds 950
    };
    for (const auto& c : cases) {
        if (c.object == 120) fieldfixture::Object(*db_, 120, 1, 0, 10, "");
        // All added rows have the same OrderP of 9, so the expected order cannot come from that
        // column.
        for (int id : c.points) fieldfixture::Comp(*db_, c.object, id, 9);
        auto root = Load();
        const TQMV_YQVEntry* roads = Entry(*root, "Roads");
        ASSERT_NE(roads, nullptr);
        EXPECT_EQ(roads->Members.Count(), c.members) << c.object;
        int last = 0;
        // Leaves out the last member, which is the alignment. Written with i + 1 so that an empty
        // list does not wrap around below zero.
        for (size_t i = 0; i + 1 < roads->Members.Count(); ++i) {
            // Strictly greater, which proves ascending order and the absence of duplicates in one
            // comparison.
            EXPECT_GT(roads->Members[i]->ID, last) << c.object << " at " << i;
            last = roads->Members[i]->ID;
        }
        EXPECT_EQ(last, c.object == 120 ? 950 : 300);
        // The alignment comes after the points, whatever its id is.
        EXPECT_NE(dynamic_cast<TQMV_YQVAlignment*>(roads->Members[roads->Members.Count() - 1]), nullptr);
    }
}

// Which coordinate row a point shows by its state: ActiveC 4 without a base
// takes its own rows; 0, 3, 4 and 8 prefer a row of that kind, any other
// state keeps the first row (the lowest kind). State 5 adds the site.
TEST_F(FieldModelTest, PointShowsTheCoordinateRowItsStateSelects) {
    db_->Execute("INSERT INTO Site (SiteID, SiteName, X, Y, Z) VALUES (1, 'S', 1, 2, 3)");
    // Each point gets a row of kind 0 with X 1000 and one of kind 4 with X 4000. State 4 takes
    // 4000. State 5 takes the first row and adds the site's X: 1000 + 1 = 1001. State 0 finds its
    // own kind. State 3 has no row of its kind and falls back to the first, 1000.
    const struct {
        int activeC;
        double x;
    } cases[] = {{4, 4000}, {5, 1001}, {0, 1000}, {3, 1000}};
    // Ids run from 1 in the order of the cases, so point i + 1 belongs to cases[i] in the loop
    // below.
    int id = 1;
    for (const auto& c : cases) {
        db_->ExecuteBound(
            "INSERT INTO AldoraPoint (PointID, PointName, PointType, ActiveC, SiteBaseID, SiteID) VALUES (?, 'P', 0, ?, 0, 1)",
            {id, c.activeC});
        fieldfixture::Coord(*db_, id, 0, {1000, 2000, 3000});
        fieldfixture::Coord(*db_, id, 4, {4000, 5000, 6000});
        ++id;
    }
    auto root = Load();
    for (int i = 0; i < 4; ++i) {
        auto* p = dynamic_cast<TQMV_YQVPoint*>(root->FindPoint(i + 1));
        ASSERT_TRUE(p && p->Coord) << "ActiveC " << cases[i].activeC;
        EXPECT_DOUBLE_EQ(p->Coord->X, cases[i].x) << "ActiveC " << cases[i].activeC;
    }
}

TEST_F(FieldModelTest, LabelsFromStyleValues) {
    SetLabelTimeFormatter([](int64_t s) { return "t" + std::to_string(s); });
    db_->Execute(
        "INSERT INTO AldoraPoint (PointID, PointName, PointType, ActiveC, StyleID, Comment, Time) VALUES (1, 'Oak', 0, 4, 0, '', "
        "1000)");
    fieldfixture::Coord(*db_, 1, 4, fieldfixture::Xyz(50, 10));
    // The values choose the parts of the label and their order. Without values the name is used; 0
    // stands for the name and 5 for the time, so {6, 5} with "/" gives "0/t1000".
    const struct {
        std::vector<int> values;
        std::string separator, label;
    } cases[] = {{{}, "/", "Oak"}, {{6, 5}, "/", "0/t1000"}, {{0, 6}, " - ", "Oak - 0"}};
    for (const auto& c : cases) {
        // Drops the styles of the previous case, so that StyleByID starts from a fresh one.
        host_.OwnStyles.clear();
        TXNV_LayerProps* s = host_.StyleByID(0);
        s->LabelKinds = c.values;
        s->Separator = c.separator;
        // The label text is made during loading, so the style has to be set before and the model
        // loaded anew for each case.
        auto root = Load();
        EXPECT_EQ(dynamic_cast<TQMV_YQVPoint*>(root->FindPoint(1))->Label, c.label);
    }
    SetLabelTimeFormatter(nullptr);
}

TEST(FieldLabelPlacement, RectanglesAndRotatedAnchors) {
    // w 20, h 10, offset 2 at (100, 50).
    const struct {
        // Position 0 is centred on the point: left 100 - 10 = 90, top 50 - 5 = 45. Positions 1 to
        // 8 go round it row by row, 1 at the upper left and 8 at the lower right. For 1 the left
        // edge is 100 - 2 - 20 = 78 and the top 50 - 2 - 10 = 38. A value outside, such as 9,
        // gives an empty rectangle. QRect counts its corners inclusively, so a width of 20 from 90
        // ends at 109.
        int position;
        QRect expected;
    } cases[] = {
        {0, QRect(QPoint(90, 45), QPoint(109, 54))},  {1, QRect(QPoint(78, 38), QPoint(97, 47))},
        {4, QRect(QPoint(78, 45), QPoint(97, 54))},   {5, QRect(QPoint(102, 45), QPoint(121, 54))},
        {8, QRect(QPoint(102, 52), QPoint(121, 61))}, {9, QRect()},
    };
    for (const auto& c : cases) EXPECT_EQ(LabelRect(20, 10, 2, c.position, 100, 50), c.expected) << c.position;
    // Position 5 turned by 30 degrees: the centre lies w/2 + o to the right,
    // turned; position 1 to the upper left.
    const TLabelPlacement right = RotatedLabelAnchor(20, 10, 2, 5, 30, 100, 50);
    EXPECT_EQ(right.X, 100 + static_cast<int>(std::lround(12 * std::cos(M_PI / 6))));
    EXPECT_EQ(right.Y, 50 - static_cast<int>(std::lround(12 * std::sin(M_PI / 6))));
    const TLabelPlacement left = RotatedLabelAnchor(20, 10, 2, 1, 30, 100, 50);
    EXPECT_LT(left.X, 100);
    // An unknown position is reported by X = -1, as there is no empty value for an anchor.
    EXPECT_EQ(RotatedLabelAnchor(20, 10, 2, 9, 30, 100, 50).X, -1);
    // A segment running left gives 0 and not 180, so that text along it is not upside down. In the
    // next check (10, -10) leads up and to the right on the screen, which is 45 degrees.
    EXPECT_DOUBLE_EQ(SegmentLabelAngle({0, 0}, {-10, 0}), 0);
    EXPECT_DOUBLE_EQ(SegmentLabelAngle({0, 0}, {10, -10}), 45);
}

TEST_F(FieldModelTest, SaveOfAStoredElementWritesNothing) {
    fieldfixture::Build(*db_);
    auto root = Load();
    const int points = Count("SELECT count(*) FROM AldoraPoint"), coords = Count("SELECT count(*) FROM AldoraCoord");
    // The condition selects no row: the recordset is there to append to, not to read from.
    auto pr = db_->OpenRecordset("SELECT * FROM AldoraPoint WHERE 1=0");
    auto cr = db_->OpenRecordset("SELECT * FROM AldoraCoord WHERE 1=0");
    TSaveContext ctx;
    ctx.Points = pr.get();
    ctx.Coords = cr.get();
    root->FindPoint(10)->SaveToDatabase(ctx);
    // Point 10 already has its rows, so no new id is assigned. Writing them again would duplicate
    // the point.
    EXPECT_EQ(ctx.NewID, 0);
    pr.reset(), cr.reset();
    EXPECT_EQ(Count("SELECT count(*) FROM AldoraPoint"), points);
    EXPECT_EQ(Count("SELECT count(*) FROM AldoraCoord"), coords);
}

TEST_F(FieldModelTest, DeletingASharedPointLeavesNoOwnerHoldingIt) {
    fieldfixture::Build(*db_);
    // Point 502 also in layer 13 (a second layer) beside parcel 20 and layer 12.
    fieldfixture::Comp(*db_, 103, 502, 0);
    auto root = Load();
    auto* p = root->FindPoint(502);
    // Children holds the owners here: the parcel, layer 12 and the added layer 13. The deletion
    // has to take the point out of all three.
    ASSERT_EQ(dynamic_cast<TQMV_Base*>(p)->Children.Count(), 3u);
    auto* parcel = dynamic_cast<TQMV_YQVObject*>(Entry(*root, "Parcel"));
    TQMV_YQVEntry* fences = Entry(*root, "Fences");
    // Selected twice: deleted once.
    p->SetSelected(true);
    p->SetSelected(true);
    root->DeleteSelected();
    EXPECT_EQ(root->FindPoint(502), nullptr);
    // From here on p serves only as a value to search for; the point behind it has been deleted
    // and must not be read.
    EXPECT_FALSE(parcel->Members.Contains(p));
    EXPECT_FALSE(fences->Members.Contains(p));
    EXPECT_FALSE(Entry(*root, "Layer 12")->Members.Contains(p));
    EXPECT_EQ(root->Selection().Count(), 0u);
    EXPECT_EQ(parcel->Members.Count(), 3u);
    // The owners walk their members again (under ASan: no freed point).
    PlainMapWindow map(200, 2.0);
    root->UpdateScreenPosition(map);
    root->Draw(map.ClientRect(), map.Bitmap(), false);
    root->DrawLabels(map.Bitmap(), false);
    EXPECT_EQ(Count("SELECT count(*) FROM AldoraPoint WHERE PointID = 502"), 0);
    // One less than the 1003 of the fixture, although the point was held three times and selected
    // twice.
    EXPECT_EQ(Count("SELECT count(*) FROM AldoraPoint"), 1002);
}

TEST_F(FieldModelTest, DeletingOnlyCompositeObjectsKeepsEveryPointRow) {
    fieldfixture::Build(*db_);
    auto root = Load();
    auto* parcel = Entry(*root, "Parcel");
    auto* area = Entry(*root, "Area");
    // Only objects in the selection, one of them twice.
    parcel->Selected = area->Selected = true;
    root->Selection().Add(parcel);
    root->Selection().Add(area);
    root->Selection().Add(parcel);
    root->DeleteSelected();
    EXPECT_EQ(Entry(*root, "Parcel"), nullptr);
    EXPECT_EQ(Entry(*root, "Area"), nullptr);
    // The points of a deleted object are not deleted with it; what goes is the object's row and
    // its composition rows.
    EXPECT_EQ(Count("SELECT count(*) FROM AldoraPoint"), 1003);
    EXPECT_EQ(Count("SELECT count(*) FROM AldoraObject WHERE ObjectID IN (20, 21)"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM AldoraComp WHERE ObjectID IN (20, 21)"), 0);
    EXPECT_NE(root->FindPoint(501), nullptr);
}

TEST_F(FieldModelTest, DeletingAReceiverKeepsPointsOthersUse) {
    fieldfixture::Build(*db_);
    // Point 10 is also in map 2 (layer 12), point 11 in a composition of its own.
    fieldfixture::Comp(*db_, 102, 10, 0);
    fieldfixture::Object(*db_, 200, 3, 29, 14, "Loose set");
    fieldfixture::Comp(*db_, 200, 11, 0);
    auto root = Load();
    auto* r1 = root->FindReceiver("R8");
    ASSERT_NE(r1, nullptr);
    r1->Delete(r1);
    EXPECT_EQ(root->FindReceiver("R8"), nullptr);
    EXPECT_EQ(Count("SELECT count(*) FROM AldoraMap WHERE MapType = 1"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM AldoraPoint WHERE PointID IN (10, 11)"), 2);
    // Points only map 1 held go: 1..500 but 10 and 11, and the two polylines.
    EXPECT_EQ(Count("SELECT count(*) FROM AldoraPoint WHERE PointID <= 500"), 2);
    EXPECT_EQ(Count("SELECT count(*) FROM AldoraPoint WHERE PointID > 500"), 503 - 2);
    EXPECT_NE(root->FindPoint(10), nullptr);
    // Point 12 has no owner outside the deleted receiver, so it goes from the model as well as
    // from the table.
    EXPECT_EQ(root->FindPoint(12), nullptr);
    // The receiver's own row stays.
    EXPECT_EQ(Count("SELECT count(*) FROM AldoraReceiverInfo WHERE RID = 1"), 1);
}

TEST_F(FieldModelTest, ADeletedLayerStaysGoneAfterReload) {
    fieldfixture::Build(*db_);
    {
        // The block ends this root's life before the second Load, so the reload cannot lean on
        // anything from the first model.
        auto root = Load();
        auto* layer = dynamic_cast<TQMV_YQVLayer*>(Entry(*root, "Fences"));
        ASSERT_NE(layer, nullptr);
        layer->Delete(layer);
        EXPECT_EQ(Entry(*root, "Fences"), nullptr);
        EXPECT_EQ(root->FindPoint(750), nullptr);
    }
    EXPECT_EQ(Count("SELECT count(*) FROM Layers WHERE LayerID = 13"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM AldoraObject WHERE LayerID = 13"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM AldoraComp WHERE ObjectID IN (21, 103, 111)"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM AldoraPoint WHERE PointID BETWEEN 701 AND 900"), 0);
    auto again = Load();
    EXPECT_EQ(Entry(*again, "Fences"), nullptr);
    EXPECT_NE(Entry(*again, "Layer 12"), nullptr);
    // The ids 701 to 900 account for 200 elements at most, so at least one element outside that
    // range goes with the layer too.
    EXPECT_EQ(again->ElementCount(), 1003u - 201u);
}

TEST_F(FieldModelTest, WritingAPointTwiceKeepsOneObjectRowForItsLayer) {
    fieldfixture::Build(*db_);
    auto root = Load();
    auto* layer = dynamic_cast<TQMV_YQVLayer*>(Entry(*root, "Desk"));
    auto* p = static_cast<TQMV_YQVPoint*>(root->NewElement(0));
    p->Name = "New";
    auto [lat, lon] = fieldfixture::LatLon(7);
    auto xyz = fieldfixture::Xyz(lat, lon);
    p->SetXYZ(xyz[0], xyz[1], xyz[2]);
    // Has to come before the write, which stores the point together with its membership in this
    // layer.
    layer->AddElement(p);
    p->WriteToDatabase();
    // The first write assigns the id; a new element has 0 until then.
    ASSERT_NE(p->ID, 0);
    // The point can be found under its new id at once, without a reload.
    EXPECT_EQ(root->FindPoint(p->ID), p);
    // Changes the point so that the second write has something to store. It must update the
    // existing rows; the counts below would be 2 if it added new ones.
    p->Coord->X += 1;
    p->WriteToDatabase();
    const std::string id = std::to_string(p->ID);
    EXPECT_EQ(Count("SELECT count(*) FROM AldoraPoint WHERE PointID = " + id), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM AldoraComp WHERE PointID = " + id), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM AldoraObject o JOIN AldoraComp c ON c.ObjectID = o.ObjectID WHERE c.PointID = " + id),
              1);
    // The fixture's own object in this layer and the one for the new point. The second write must
    // not add a third.
    EXPECT_EQ(Count("SELECT count(*) FROM AldoraObject WHERE Type = 0 AND LayerID = 14"), 2);
    EXPECT_EQ(Count("SELECT count(*) FROM AldoraCoord WHERE CoordType = 4 AND PointID = " + id), 1);
    // It loads again under its layer.
    auto again = Load();
    EXPECT_EQ(Entry(*again, "Desk")->Members.Count(), 101u);
}

TEST_F(FieldModelTest, CurveOfThreePointsDrawsAnArcTwoPointsOnlyThePoints) {
    fieldfixture::Build(*db_);
    auto root = Load();
    const struct {
        const char* name;
        bool arc;
    } cases[] = {{"Curve", true}, {"Short curve", false}};
    for (const auto& c : cases) {
        auto* o = dynamic_cast<TQMV_YQVObject*>(Entry(*root, c.name));
        ASSERT_NE(o, nullptr);
        // A 0.1 degree view on the object's first point.
        auto [lat, lon] = fieldfixture::LatLon(o->Members[0]->ID);
        // Shifts the view so that the object's first point falls on latitude 0.05 and longitude
        // 0.01 of the underlying window, which shows 0.1 degrees on 400 pixels.
        struct Window : PlainMapWindow {
            Window(double lat0, double lon0) : PlainMapWindow(400, 0.1), lat0(lat0), lon0(lon0) {}
            QPointF LatLonToScreen(double lat, double lon) const override {
                return PlainMapWindow::LatLonToScreen(lat - lat0 + 0.05, lon - lon0 + 0.01);
            }
            double lat0, lon0;
        } map(lat, lon);
        // Fills o->Screen, which both the drawing and the distance test below rely on.
        o->UpdateScreenPosition(map);
        const QImage before = map.Bitmap().copy();
        o->Draw(map.ClientRect(), map.Bitmap(), false);
        // Pixels painted away from every point symbol belong to the arc.
        int away = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x) {
                if (map.Bitmap().pixel(x, y) == before.pixel(x, y)) continue;
                bool near = false;
                // A pixel closer than 12 pixels to one of the object's points is put down to the
                // symbol and does not count as arc.
                for (const QPointF& s : o->Screen) near |= std::hypot(s.x() - x, s.y() - y) < 12;
                away += near ? 0 : 1;
            }
        // For two points no pixel may remain, so a straight line between them would fail the test
        // as well.
        EXPECT_EQ(away > 0, c.arc) << c.name;
    }
}

TEST_F(FieldModelTest, ClosingSegmentNeedsCoordinates) {
    fieldfixture::Build(*db_);
    auto root = Load();
    auto* a = dynamic_cast<TQMV_YQVAlignment*>(Entry(*root, "Object 7"));
    const TQMV_Coord *first = nullptr, *last = nullptr;
    TXNV_LayerProps* style = nullptr;
    ASSERT_TRUE(a->ClosingSegment(first, last, style));
    // Compares pointers: the segment refers to the coordinates of the points themselves, 1 as the
    // first and 5 as the last.
    EXPECT_EQ(first, static_cast<TQMV_YQVPoint*>(root->FindPoint(1))->Coord.get());
    EXPECT_EQ(last, static_cast<TQMV_YQVPoint*>(root->FindPoint(5))->Coord.get());
    // The cast holds because the members of this alignment are points. They stay in the list and
    // lose just their coordinates.
    for (TQMV_ID* m : a->Members) static_cast<TQMV_YQVPoint*>(m)->Coord.reset();
    EXPECT_FALSE(a->ClosingSegment(first, last, style));
}

TEST_F(FieldModelTest, FailedDeleteChangesNeitherTablesNorModel) {
    fieldfixture::Build(*db_);
    db_.reset();
    // Makes the database refuse to delete point 3, and that point alone. The trigger is created
    // with the file closed.
    Sqlite("CREATE TRIGGER keep3 BEFORE DELETE ON AldoraPoint WHEN old.PointID = 3 BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    db_ = TXNV_Database::Create((dir_ / "p.wqa").string(), "");
    auto root = Load();
    // Point 2 is selected along with point 3 because it could be deleted by itself. If it is still
    // there afterwards, the failure undid the whole operation and not just one row.
    for (int id : {2, 3}) root->FindPoint(id)->SetSelected(true);
    EXPECT_ANY_THROW(root->DeleteSelected());
    // The model has to follow the tables: elements may leave it only once the rows are really
    // gone.
    EXPECT_NE(root->FindPoint(2), nullptr);
    EXPECT_NE(root->FindPoint(3), nullptr);
    EXPECT_EQ(Entry(*root, "Roads")->Members.Count(), 301u);
    EXPECT_EQ(Count("SELECT count(*) FROM AldoraPoint"), 1003);
}

TEST_F(FieldModelTest, LookupsCostNoScan) {
    fieldfixture::Build(*db_);
    auto root = Load();
    for (int id = 1; id <= 1000; ++id) ASSERT_EQ(root->FindPoint(id)->ID, id);
    std::vector<TQMV_ID*> list;
    std::string ids;
    TQMV_IDList source;
    source.Add(root->FindPoint(9));
    source.Add(Entry(*root, "Parcel"));
    source.Add(root->FindPoint(9));
    root->CollectIDs(list, false, ids, &source);
    // With a source list given, the ids come from it and not from the selection. The parcel is
    // replaced by its four points, the second 9 is dropped, and the ids come out ascending
    // although the parcel holds its points as 504 down to 501.
    EXPECT_EQ(ids, "9,501,502,503,504");
}

}  // namespace

namespace {

// A map surface over the fixture's degree square: 10..11 E, 50..51 N.
class FieldSurface : public TQVX_MapSurface {
public:
    // 400 pixels for one degree in both directions, filled with opaque white so that painted
    // pixels can be counted.
    FieldSurface() : bmp_(400, 400, QImage::Format_ARGB32) { bmp_.fill(0xFFFFFFFF); }
    QImage& Bitmap() override { return bmp_; }
    QRect ClientRect() const override { return {0, 0, 400, 400}; }
    // West, south, east, north. GeoExtent below gives the same square as minimum and maximum
    // longitude, followed by latitude.
    std::array<double, 4> ViewExtent() const override { return {10, 50, 11, 51}; }
    // X comes from the longitude and Y from the latitude, counted down from 51. Latitude 50.5 and
    // longitude 10.25 give (100, 200).
    QPointF LatLonToScreen(double lat, double lon) const override { return {(lon - 10) * 400, (51 - lat) * 400}; }
    // Returns latitude in x and longitude in y, the reverse of the screen order.
    QPointF ScreenToLatLon(double x, double y) const override { return {51 - y / 400, 10 + x / 400}; }
    TQMV_IDList& SelectionList() override { return gis_; }
    // One degree of longitude is about 70 km at this latitude.
    double ViewWidthMeters() const override { return 70000; }
    TMapExtent GeoExtent() const override { return {true, false, 10, 11, 50, 51}; }

private:
    QImage bmp_;
    TQMV_IDList gis_;
};

TEST_F(FieldModelTest, MapLayerDrawsSelectsAndLetsAModelGo) {
    fieldfixture::Build(*db_);
    auto root = Load();
    TQMV_IDList fieldSelection;
    TQMV_YQV* current = root.get();
    // The layer is given a way to ask for the model and not the model itself, so the model can be
    // replaced or missing between two calls. Each time the current model is handed out it is tied
    // to fieldSelection.
    TQVX_FieldMapLayer layer([&]() -> TQMV_YQV* {
        if (current) current->SetSelectionList(&fieldSelection);
        return current;
    });
    FieldSurface s;
    layer.UpdateScreenPositions(s);
    layer.Draw(s, s.ClientRect(), s.Bitmap(), false);
    layer.DrawLabels(s, s.Bitmap(), false);
    int painted = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) painted += s.Bitmap().pixel(x, y) != 0xFFFFFFFFu;
    EXPECT_GT(painted, 1000);
    EXPECT_TRUE(layer.GetExtent().Valid);
    // Rows 1..12 of the grid (y 384 .. 208), columns 0..19 (x 0 .. 190).
    EXPECT_TRUE(layer.SelectInRect(s, QRect(-5, 200, 200, 195), false, false));
    // Counts points only, since the rectangle may also select lines and composite objects.
    size_t points = 0;
    for (TQMV_ID* o : fieldSelection) points += dynamic_cast<TQMV_YQVPoint*>(o) != nullptr;
    EXPECT_EQ(points, 12u * 20u);
    for (TQMV_ID* o : fieldSelection) EXPECT_TRUE(o->Selected);
    // Ctrl takes the same rectangle out again.
    layer.SelectInRect(s, QRect(-5, 200, 200, 195), false, true);
    EXPECT_EQ(fieldSelection.Count(), 0u);
    layer.SelectInRect(s, QRect(-5, 200, 200, 195), false, false);
    layer.ClearSelection();
    EXPECT_EQ(fieldSelection.Count(), 0u);
    // Clearing has to reset the flag on each element too; an empty list alone would leave elements
    // drawn as selected.
    EXPECT_FALSE(root->FindPoint(1)->Selected);
    // A model made anew: the layer finds none until it exists.
    root.reset();
    current = nullptr;
    layer.UpdateScreenPositions(s);
    layer.Draw(s, s.ClientRect(), s.Bitmap(), false);
    EXPECT_FALSE(layer.SelectInRect(s, QRect(0, 0, 400, 400), false, false));
    EXPECT_FALSE(layer.GetExtent().Valid);
}

}  // namespace

namespace {

TEST_F(FieldModelTest, SelectionCopiesIntoADynamicLayerPairedById) {
    fieldfixture::Build(*db_);
    auto root = Load();
    TQVX_ObjectListNew target(nullptr, db_.get(), "Copies");
    // Gives the layer its row and its id, which the copied objects refer to as LayerID.
    target.WriteLayer();
    ASSERT_NE(target.ID, 0);
    root->FindPoint(10)->SetSelected(true);
    Entry(*root, "Parcel")->SetSelected(true);
    Entry(*root, "Area")->SetSelected(true);
    TSaveContext ctx;
    ctx.TargetLayer = &target;
    root->ExportSelected(ctx);
    const std::string layer = std::to_string(target.ID);
    // Point 10, the parcel's and the area's four points, and the two objects.
    EXPECT_EQ(target.Children.Count(), 11u);
    EXPECT_EQ(Count("SELECT count(*) FROM Objects WHERE LayerID = " + layer), 11);
    // The two composite objects become different object types: the parcel 1, the area 2.
    EXPECT_EQ(Sqlite("SELECT ObjectType FROM Objects WHERE LayerID = " + layer + " AND ObjectName = 'Parcel'"), "1\n");
    EXPECT_EQ(Sqlite("SELECT ObjectType FROM Objects WHERE LayerID = " + layer + " AND ObjectName = 'Area'"), "2\n");
    // The parcel's corners are copied as coordinate rows of the object itself, numbered from 0 in
    // CoordType.
    EXPECT_EQ(Sqlite("SELECT group_concat(c.CoordType) FROM Coords c JOIN Objects o ON o.ObjectID = c.ObjectID WHERE "
                     "o.ObjectName = 'Parcel'"),
              "0,1,2,3\n");
    // Each copy took its own row's values: P503's coordinate is point 503's.
    const auto xyz = fieldfixture::Xyz(fieldfixture::LatLon(503).first, fieldfixture::LatLon(503).second);
    const std::string x =
        Sqlite("SELECT c.X FROM Coords c JOIN Objects o ON o.ObjectID = c.ObjectID WHERE o.ObjectName = 'P503'");
    // The value passed through text on its way out of sqlite3, hence the tolerance.
    EXPECT_NEAR(std::stod(x), xyz[0], 1e-6);
    // The copy also takes over which kind of coordinate is active.
    EXPECT_EQ(Count("SELECT count(*) FROM Objects WHERE LayerID = " + layer + " AND ObjectName = 'P10' AND ActiveC = 4"), 1);
}

TEST_F(FieldModelTest, ExchangeTextIsWellFormedAndNamesItsFolders) {
    fieldfixture::Build(*db_);
    auto root = Load();
    std::string out;
    root->ExportProjectXml(out, 1);
    EXPECT_NE(out.find("<Folder type=\"Receiver\">\r\n\t\t\t<name>R8</name>"), std::string::npos);
    EXPECT_NE(out.find("<Folder Closed=\"1\" type=\"CompositePolyline\" guid=\""), std::string::npos);
    EXPECT_NE(out.find("<Folder type=\"Parcel-Polygon\" guid=\""), std::string::npos);
    EXPECT_NE(out.find("<name>Layer 12</name>"), std::string::npos);
    // xmllint as the outside judge of the fragment.
    std::ofstream(dir_ / "gis.xml") << "<Document>\n" << out << "</Document>\n";
    // The fragment was wrapped in one Document element, as well-formed XML needs a single root.
    // With --noout xmllint prints nothing but errors, so empty output means that it parsed.
    EXPECT_EQ(Shell("xmllint --noout " + (dir_ / "gis.xml").string()), "");
}

}  // namespace

namespace {

TEST_F(FieldModelTest, AnElementWhoseRowsDoNotReadIsDroppedAndTheRestLoads) {
    fieldfixture::Build(*db_);
    db_.reset();
    // Written past the column's type, as a damaged file may hold it.
    Sqlite("UPDATE AldoraPoint SET _GUID = 'not a guid', StyleID = 'x' WHERE PointID = 7;");
    db_ = TXNV_Database::Create((dir_ / "p.wqa").string(), "");
    auto root = Load();
    EXPECT_EQ(root->FindPoint(7), nullptr);
    // One less than the 1003 of the intact fixture: the failure costs the element concerned and
    // does not end the loading.
    EXPECT_EQ(root->ElementCount(), 1002u);
    ASSERT_NE(root->FindPoint(8), nullptr);
    // The next point keeps its own coordinate.
    auto* p8 = static_cast<TQMV_YQVPoint*>(root->FindPoint(8));
    const auto xyz = fieldfixture::Xyz(fieldfixture::LatLon(8).first, fieldfixture::LatLon(8).second);
    // The coordinate rows of point 7 are still in the table. They have to be passed over, or point
    // 8 would be given the position of its predecessor.
    EXPECT_NEAR(p8->Coord->X, xyz[0], 1e-6);
    // The 299 remaining points and the alignment.
    EXPECT_EQ(Entry(*root, "Roads")->Members.Count(), 300u);
    // The row itself is left as it was.
    EXPECT_EQ(Count("SELECT count(*) FROM AldoraPoint WHERE PointID = 7"), 1);
}

}  // namespace
