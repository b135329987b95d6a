// Moving dynamic objects: the names a moved layer takes, every Coords row
// shifted across several id pieces (checked with sqlite3), and a failed
// move that leaves the rows, the layer name and memory as they were.
#include "maps/MoveObjects.h"

#include "MapsTestHelpers.h"

#include "core/GeoRoutines.h"

#include <gtest/gtest.h>

#include <set>

using namespace qvx;

TEST(MovedLayerName, CountsUpTheLastNumber) {
    struct Case {
        std::string name;
        std::set<std::string> taken;
        std::string expected;
    } cases[] = {
        {"Roads", {"Roads"}, "Roads_1"},
        {"Roads_1", {"Roads_1"}, "Roads_2"},
        {"Roads", {"Roads", "Roads_1", "Roads_2"}, "Roads_3"},
        {"A_B", {"A_B"}, "A_B_1"},
        {"Lot_9", {"Lot_9", "Lot_10"}, "Lot_11"},
        {"Edge_", {"Edge_"}, "Edge__1"},
        {"Free", {}, "Free"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextMovedLayerName(c.name, [&](const std::string& n) { return c.taken.count(n) > 0; }), c.expected) << c.name;
}

namespace {

class MoveTest : public ProjectFileTest {
protected:
    // A layer of n points and one polyline of three vertices.
    std::unique_ptr<TQVX_ObjectListNew> Layer(int points) {
        db_->Execute("INSERT INTO Layers (LayerName, Type, Num) VALUES ('Roads', 0, 0)");
        dao::Variant v;
        db_->QueryValue("SELECT MAX(LayerID) FROM Layers", {}, 0, v);
        const int32_t layerID = v.AsInt32();
        db_->BeginTrans();
        for (int k = 0; k <= points; ++k) {
            const int type = k == points ? 1 : 0;
            db_->ExecuteBound(
                "INSERT INTO Objects (LayerID, ObjectType, ObjectName, ActiveC, LayerStyle) VALUES (?, ?, ?, 4, False)",
                {layerID, type, "o" + std::to_string(k)});
            db_->QueryValue("SELECT MAX(ObjectID) FROM Objects", {}, 0, v);
            for (int t : type == 0 ? std::vector<int>{4} : std::vector<int>{0, 1, 2}) {
                double x, y, z;
                BLHToXYZ(48 + k * 1e-5 + t * 1e-4, 11, 100, nullptr, x, y, z);
                db_->ExecuteBound("INSERT INTO Coords (ObjectID, X, Y, Z, CoordType) VALUES (?, ?, ?, ?, ?)",
                                  {v.AsInt32(), x, y, z, t});
            }
        }
        db_->CommitTrans();
        auto layer = std::make_unique<TQVX_ObjectListNew>(nullptr, db_.get(), "Roads");
        layer->ID = layerID;
        layer->LoadObjects();
        return layer;
    }
    static std::vector<TQMV_ID*> All(TQVX_ObjectListNew& l) {
        std::vector<TQMV_ID*> out;
        for (const auto& o : l.Objects) out.push_back(o.get());
        return out;
    }
    double SumX() { return std::stod(Sqlite("SELECT printf('%.4f', SUM(X)) FROM Coords")); }
};

}  // namespace

// 12000 objects: the id list is longer than 60000 characters, so the rows
// change in several statements; each row moves once.
TEST_F(MoveTest, EveryRowShiftsAcrossSeveralPieces) {
    auto layer = Layer(12000);
    ASSERT_EQ(layer->Objects.size(), 12001u);
    std::string ids;
    auto all = All(*layer);
    ids = layer->GatherIDs(all);
    ASSERT_GT(ids.size(), 60000u);
    ASSERT_GE(SplitIDList(ids).size(), 2u);
    const int rows = Count("SELECT COUNT(*) FROM Coords");
    const double before = SumX();
    auto* line = dynamic_cast<TQMV_PathBase*>(layer->Objects.back().get());
    ASSERT_TRUE(line);
    const double lineX = line->Vertices[1]->X;
    TMoveRequest r{all, layer.get(), "Roads_1", {10, -20, 5}};
    MoveDynamicObjects(*db_, r);
    EXPECT_NEAR(SumX() - before, 10.0 * rows, 1e-3);
    EXPECT_EQ(Sqlite("SELECT LayerName FROM Layers WHERE LayerID=" + std::to_string(layer->ID)), "Roads_1\n");
    EXPECT_EQ(layer->Name, "Roads_1");
    EXPECT_DOUBLE_EQ(line->Vertices[1]->X, lineX + 10);
}

// A row that cannot be written rolls the whole move back; memory and the
// layer's name stay as before.
TEST_F(MoveTest, AFailedMoveChangesNothing) {
    auto layer = Layer(20);
    const double before = SumX();
    auto* point = dynamic_cast<TQMV_Point*>(layer->Objects.front().get());
    const double x = point->Coord->X;
    Sqlite("CREATE TRIGGER refuse BEFORE UPDATE ON Coords WHEN OLD.CoordType = 2 BEGIN SELECT RAISE(ABORT, 'refused'); END");
    TMoveRequest r{All(*layer), layer.get(), "Roads_1", {10, 0, 0}};
    EXPECT_ANY_THROW(MoveDynamicObjects(*db_, r));
    EXPECT_NEAR(SumX(), before, 1e-6);
    EXPECT_EQ(Sqlite("SELECT LayerName FROM Layers WHERE LayerID=" + std::to_string(layer->ID)), "Roads\n");
    EXPECT_EQ(layer->Name, "Roads");
    EXPECT_EQ(point->Coord->X, x);
}
