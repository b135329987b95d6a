// Layer update and resource cursors, resource path queries, the
// foreign-key guard, name lookups, progress of shape-list updates and the
// SQL trace line of a map. Reference values come from the sqlite3 program
// reading the map's file.
#include "MapTestSupport.h"

#include "mapdb/FieldMapDB.h"

#include <cstdlib>

namespace mvtest {
namespace {

using boost::uuids::uuid;

class CursorMap : public NewMap {
protected:
    // The id is handed back even when the add fails: the check is an EXPECT because ASSERT returns
    // without a value and so cannot stand in a function that returns one.
    uuid AddPoint(const char16_t* name) {
        Shape p(1);
        p.SetName(name);
        p.SetLayer(layer[0]);
        EXPECT_EQ(map.AddShape(p, true), 0);
        return p.GetID();
    }
    // The result code goes back to the caller, so each test decides what to expect. The owner may
    // be the nil id, which makes a resource that belongs to no shape.
    DBRes AddResource(int type, const uuid& owner, const char16_t* path) {
        MapResource r;
        r.SetObjectType(static_cast<dbschema::EMapObjectType>(type));
        r.SetShapeID(owner);
        r.SetPath(path);
        r.SetStore(2);
        return map.AddResource(r, true);
    }
};

TEST_F(CursorMap, LayerUpdateCursorReusesItsStatement) {
    std::vector<Layer> layers;
    ASSERT_EQ(map.GetLayers(layers, false), 0);
    ASSERT_EQ(layers.size(), 10u);
    QueryObject cursor;
    layers[0].SetName(u"Trees");
    ASSERT_EQ(map.UpdateFirstLayer(&cursor.handle, layers[0]), 0);
    ASSERT_NE(cursor.handle, nullptr);
    EXPECT_EQ(cursor.handle->GetKind(), 517);
    // The raw statement pointer is kept to compare identity: if the second call with the same
    // handle prepared its statement anew, the pointers could differ.
    sqlite3_stmt* prepared = cursor.handle->GetStatement();
    layers[1].SetName(u"Poles");
    ASSERT_EQ(map.UpdateFirstLayer(&cursor.handle, layers[1]), 0);
    EXPECT_EQ(cursor.handle->GetStatement(), prepared);
    layers[2].SetName(u"Walls");
    ASSERT_EQ(map.UpdateNextLayer(cursor.handle, layers[2]), 0);
    DBBase::CloseQueryHandle(cursor);
    // The inner ORDER BY fixes the order in which group_concat sees the rows. LayerNum<4 takes
    // layers 0 to 3, so the untouched Page3 also shows that the updates hit only their own rows.
    EXPECT_EQ(Q("SELECT group_concat(Name) FROM (SELECT Name FROM Layers WHERE LayerNum<4 ORDER BY LayerNum)"),
              "Trees,Poles,Walls,Page3");

    // A handle of another kind is refused by either end.
    QueryObject read;
    Layer first;
    ASSERT_EQ(map.GetFirstLayer(read, first, false), 0);
    // The refusals must not disturb the read cursor: it stood on layer 0, and the next read after
    // both refused updates still gives layer 1.
    EXPECT_EQ(map.UpdateFirstLayer(&read.handle, first), 13);
    EXPECT_EQ(map.UpdateNextLayer(read.handle, first), 13);
    EXPECT_EQ(map.GetNextLayer(read, first), 0);
    EXPECT_EQ(first.GetNumber(), 1);
}

TEST_F(CursorMap, ResourcesByTypePathAndOwner) {
    // The apostrophe in the name would end a quoted SQL literal early, so the later lookups by
    // name and path work only if the text is bound or escaped.
    const uuid a = AddPoint(u"O'Neil"), b = AddPoint(u"B");
    ASSERT_EQ(AddResource(7, a, u"/data/a.bin"), 0);
    ASSERT_EQ(AddResource(9, a, u"/data/shared.jpg"), 0);
    ASSERT_EQ(AddResource(9, b, u"/data/shared.jpg"), 0);
    ASSERT_EQ(AddResource(9, uuid(), u"/data/shared.jpg"), 0);

    std::vector<MapResource> list;
    ASSERT_EQ(map.GetAllResourcesList(static_cast<dbschema::EMapObjectType>(7), &list), 0);
    EXPECT_EQ(list.size(), 1u);
    ASSERT_EQ(map.GetAllResourcesList(dbschema::MapObjectNone, &list), 0);
    EXPECT_EQ(list.size(), 5u);
    // An owner's resources whatever their type.
    ASSERT_EQ(map.GetObjectResources(&list, a), 0);
    // The list held five entries before this call and must hold two after it, so the call replaces
    // the content instead of adding to it.
    EXPECT_EQ(list.size(), 2u);

    std::vector<uuid> ids;
    ASSERT_EQ(map.GetResourcesByPath(u"/data/shared.jpg", ids), 0);
    // Rows are counted, not owners that exist: points a and b and the nil owner each have one row
    // with this path.
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(map.GetResourcesByPath(u"", ids), 13);
    // The cast sends the call to the overload for narrow strings, so a null pointer there is
    // refused with 13 just as the empty path is.
    EXPECT_EQ(map.GetResourcesByPath(static_cast<const char*>(nullptr), ids), 13);
    int count = 0;
    std::u16string owner;
    ASSERT_EQ(map.GetResourceLinksByPath(u"/data/shared.jpg", count, owner), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(owner, u"O'Neil");
    ASSERT_EQ(map.GetResourceLinksByPath(u"/none", count, owner), 0);
    EXPECT_EQ(count, 0);

    uuid found{};
    EXPECT_EQ(map.CheckObjectName(u"O'Neil", static_cast<dbschema::EMapObjectType>(1), found), 0);
    EXPECT_EQ(found, a);
    // The id still holds point a from the lookup before, so the nil check shows that a miss clears
    // the output.
    EXPECT_EQ(map.CheckObjectName(u"O'Neil", static_cast<dbschema::EMapObjectType>(5), found), 1);
    EXPECT_TRUE(found.is_nil());
}

TEST_F(CursorMap, ForeignKeyGuardActsOnlyOutsideATransaction) {
    {
        // The block ends the guard's life, so the check after it sees what the destructor
        // restored.
        ForeignKeysOffGuard off(&map);
        EXPECT_EQ(map.GetForeignKeysSwitch(), dbres::ForeignKeysOff);
    }
    EXPECT_EQ(map.GetForeignKeysSwitch(), dbres::ForeignKeysOn);
    ASSERT_EQ(map.BeginTransaction(), 0);
    {
        ForeignKeysOffGuard untouched(&map);
        EXPECT_EQ(map.GetForeignKeysSwitch(), dbres::ForeignKeysOn);
        ASSERT_EQ(map.TruncateObjectTables(), 0);
    }
    ASSERT_EQ(map.CommitTransaction(), 0);
    EXPECT_EQ(map.GetForeignKeysSwitch(), dbres::ForeignKeysOn);
}

TEST_F(CursorMap, ShapeListUpdateReportsProgress) {
    struct Steps : ProgressWindow::IProgressCB {
        unsigned count = 0, done = 0;
        void SetStepCount(unsigned n) override { count = n; }
        void Step() override { ++done; }
        void SetShareSize(double) override {}
    } progress;
    std::vector<Shape> list(2);
    // Both shapes are read back from the map before the update. Only the second one is then
    // changed, yet both count as steps, so progress follows the length of the list.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(map.GetShape(list[i], AddPoint(i ? u"B" : u"A"), false, false, false, false), 0);
    list[1].SetName(u"B2");
    ASSERT_EQ(map.UpdateShapeList(list, &progress, false, false, false), 0);
    EXPECT_EQ(progress.count, 2u);
    EXPECT_EQ(progress.done, 2u);
    EXPECT_EQ(Q("SELECT group_concat(Name) FROM (SELECT Name FROM GeometryObjects ORDER BY Name)"), "A,B2");
}

TEST(MapTrace, WritesTheStatementTextOnlyWhenTheLogIsOn) {
    TempFolder dir;
    const std::string log = dir.path() + "/trace.log";
    // The variable is cleared first so that a value inherited from the shell cannot turn the log
    // on. The first call writes nothing and the second does, which means the setting is not frozen
    // at first use.
    unsetenv("MZ_UTILS_LOG");
    FieldMapDB::traceSQL(nullptr, "SELECT 1");
    setenv("MZ_UTILS_LOG", log.c_str(), 1);
    FieldMapDB::traceSQL(nullptr, "SELECT * FROM Params WHERE Name=?1");
    unsetenv("MZ_UTILS_LOG");
    const std::string text = ReadBytes(log);
    EXPECT_NE(text.find(" :: SQL[SELECT * FROM Params WHERE Name=?1]"), std::string::npos);
    EXPECT_EQ(text.find("SELECT 1"), std::string::npos);
}

}  // namespace
}  // namespace mvtest
