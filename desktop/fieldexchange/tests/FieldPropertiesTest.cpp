// What the field-object property window stores, on a project copied from
// the template and read back with the sqlite3 program: texts stay bound, a
// new layer or receiver takes its own id and the rows it claims, and a
// failure part-way leaves nothing of the call behind.
#include "fieldexchange/FieldProperties.h"

#include "core/ProgramDatabase.h"
#include "mztest/IsolatedFolder.h"
#include "mztest/SqliteShell.h"
#include "mztest/ProjectCopy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace qvx {
namespace {

const std::string kOdd = "N'1\"; DROP TABLE Layers; --";

class FieldProperties : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = mztest::OpenProjectCopy(folder_.Path() / "p.wqa");
        db_->Execute("INSERT INTO AldoraMap (MapID, MapName, MapType) VALUES (1, 'm1', 0)");
        db_->Execute("INSERT INTO AldoraMap (MapID, MapName, MapType) VALUES (2, 'm2', 7)");
        db_->Execute("INSERT INTO AldoraObject (ObjectID, MapID, ObjectName) VALUES (11, 1, 'o1')");
        for (int p : {21, 22, 23})
            db_->Execute("INSERT INTO AldoraPoint (PointID, PointName, PointLayer) VALUES (" + std::to_string(p) + ", 'p', 5)");
    }
    std::string Sql(const std::string& sql) { return mztest::Sqlite3(folder_.Path() / "p.wqa", sql); }
    mztest::IsolatedFolder folder_{"fieldprops"};
    std::unique_ptr<TXNV_Database> db_;
};

TEST_F(FieldProperties, IdListReadsTheWindowsForm) {
    EXPECT_EQ(FieldIdList("3,17, 4,,9"), (std::vector<int32_t>{3, 17, 4, 9}));
    EXPECT_TRUE(FieldIdList("").empty());
}

TEST_F(FieldProperties, PointObjectAndMapTakeTheirTexts) {
    StoreFieldPointProps(*db_, 22, {kOdd, "attr", "comment\nline", true, "spoken"});
    RenameFieldObject(*db_, 11, kOdd);
    RenameFieldMap(*db_, 2, kOdd);
    EXPECT_EQ(
        Sql("SELECT PointName || '|' || Comment || '|' || Recognize || '|' || RecognizeText FROM AldoraPoint WHERE PointID = 22"),
        kOdd + "|attr|-1|spoken\n");
    EXPECT_EQ(Sql("SELECT CommentData FROM AldoraPoint WHERE PointID = 22"), "comment\nline\n");
    EXPECT_EQ(Sql("SELECT group_concat(PointName) FROM AldoraPoint WHERE PointID <> 22"), "p,p\n");
    EXPECT_EQ(Sql("SELECT ObjectName FROM AldoraObject"), kOdd + "\n");
    EXPECT_EQ(Sql("SELECT MapName FROM AldoraMap ORDER BY MapID"), "m1\n" + kOdd + "\n");
}

TEST_F(FieldProperties, LayerIsRenamedOrMadeWithItsPoints) {
    db_->Execute("INSERT INTO Layers (LayerID, LayerName, Type) VALUES (5, 'field', 2)");
    db_->Execute("INSERT INTO Layers (LayerID, LayerName, Type) VALUES (6, 'dynamic', 0)");
    // An existing field layer is renamed; its points stay.
    EXPECT_EQ(StoreFieldLayer(*db_, 5, kOdd, {21}), 5);
    EXPECT_EQ(Sql("SELECT LayerName FROM Layers WHERE LayerID = 5"), kOdd + "\n");
    // A layer of another type is no field layer: a new one is made and takes the points.
    const int32_t id = StoreFieldLayer(*db_, 6, "new", {21, 23});
    EXPECT_GT(id, 6);
    EXPECT_EQ(Sql("SELECT LayerName || '|' || Type FROM Layers WHERE LayerID = " + std::to_string(id)), "new|2\n");
    EXPECT_EQ(Sql("SELECT group_concat(PointID || ':' || PointLayer) FROM (SELECT * FROM AldoraPoint ORDER BY PointID)"),
              "21:" + std::to_string(id) + ",22:5,23:" + std::to_string(id) + "\n");
    EXPECT_EQ(Sql("SELECT LayerName FROM Layers WHERE LayerID = 6"), "dynamic\n");

    // The last point refuses to move: neither the layer nor the first point's move stays.
    Sql("CREATE TRIGGER refuse BEFORE UPDATE OF PointLayer ON AldoraPoint WHEN NEW.PointID = 23 BEGIN SELECT RAISE(ABORT, "
        "'refused'); END");
    const std::string layers = Sql("SELECT COUNT(*) FROM Layers");
    EXPECT_ANY_THROW(StoreFieldLayer(*db_, 0, "half", {22, 23}));
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM Layers"), layers);
    EXPECT_EQ(Sql("SELECT PointLayer FROM AldoraPoint WHERE PointID = 22"), "5\n");
}

TEST_F(FieldProperties, ReceiverIsUpdatedOrMadeAndClaimsTheMapsOfNone) {
    const int32_t id = StoreFieldReceiver(*db_, 0, {kOdd, "org", "div", "op", "c1"}, true);
    EXPECT_GT(id, 0);
    EXPECT_EQ(
        Sql("SELECT RName || '|' || Organization || '|' || Division || '|' || Operator || '|' || RCode FROM AldoraReceiverInfo"),
        kOdd + "|org|div|op|c1\n");
    EXPECT_EQ(Sql("SELECT group_concat(MapType) FROM (SELECT * FROM AldoraMap ORDER BY MapID)"), std::to_string(id) + ",7\n");
    EXPECT_EQ(StoreFieldReceiver(*db_, id, {"R", "o", "d", "p", "c2"}, false), id);
    EXPECT_EQ(Sql("SELECT RName || RCode FROM AldoraReceiverInfo"), "Rc2\n");

    // The maps refuse their new receiver: the new receiver row goes back too.
    db_->Execute("UPDATE AldoraMap SET MapType = 0 WHERE MapID = 1");
    Sql("CREATE TRIGGER refuse BEFORE UPDATE OF MapType ON AldoraMap BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_ANY_THROW(StoreFieldReceiver(*db_, 0, {"second", "", "", "", ""}, true));
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM AldoraReceiverInfo"), "1\n");
}

}  // namespace
}  // namespace qvx
