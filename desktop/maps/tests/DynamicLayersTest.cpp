// Dynamic layers on a project database: loading in step, saving in one
// transaction, copies, deletes (checked with sqlite3) and the layer volume.
#include "maps/DynamicLayers.h"
#include "maps/LibraryBindings.h"

#include "MapsTestHelpers.h"

#include "core/GeoRoutines.h"
#include "core/TextRoutines.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

// Adds a small known data set to the base fixture, which supplies the open database db_. The tests
// write through db_ and the layer classes and mostly check the result with plain SQL on the
// tables, so a mistake shared by load and save still shows.
class ProjectDb : public ProjectFileTest {
protected:
    // Three layers; layer 1 holds 50 objects: points, polylines with their
    // vertices inserted out of order, polygons and one row of ObjectType 3.
    std::array<int32_t, 3> Fixture() {
        // Returned in the order of insertion: layers[0] holds the 50 objects, layers[1] the single
        // object 'other', and layers[2] stays empty. Tests rely on these roles.
        std::array<int32_t, 3> layers{};
        for (int i = 0; i < 3; ++i) {
            db_->ExecuteBound("INSERT INTO Layers (LayerName, Type, Num) VALUES (?, 0, ?)",
                              {"Layer " + std::to_string(i + 1), i});
            // The new id is read back as the largest in the table, which is right only while
            // nothing else inserts between the two statements.
            dao::Variant v;
            db_->QueryValue("SELECT MAX(LayerID) FROM Layers", {}, 0, v);
            layers[static_cast<size_t>(i)] = v.AsInt32();
        }
        // The fixed seed repeats the same shuffles on every run, so a failure in vertex order can
        // be reproduced.
        std::mt19937 gen(7);
        for (int k = 0; k < 50; ++k) {
            // k = 17 would have been a polygon (17 % 3 = 2). That leaves 17 points (k = 0, 3 to
            // 48), 17 polylines (1, 4 to 49) and 15 polygons, 49 objects of known kinds.
            const int type = k == 17 ? 3 : k % 3;
            db_->ExecuteBound(
                "INSERT INTO Objects (LayerID, ObjectType, ObjectName, ActiveC, LayerStyle) VALUES (?, ?, ?, 4, False)",
                {layers[0], type, "obj" + std::to_string(k)});
            dao::Variant v;
            db_->QueryValue("SELECT MAX(ObjectID) FROM Objects", {}, 0, v);
            const int32_t id = v.AsInt32();
            // CoordType doubles as the vertex number in a path, 0 to 3, while a point has one row
            // with CoordType 4. Only a load that sorts by it can undo the shuffle.
            std::vector<int> order = type == 0 ? std::vector<int>{4} : std::vector<int>{0, 1, 2, 3};
            std::shuffle(order.begin(), order.end(), gen);
            for (int t : order) {
                double x, y, z;
                // The height carries the CoordType: vertex 2 lies at 102 and a point at 104, so
                // tests can tell from MinZ alone which row a coordinate came from. For a point the
                // offsets in latitude and longitude are zero.
                BLHToXYZ(10 + k * 0.01 + (t == 4 ? 0 : t) * 0.001, 20 + (t == 4 ? 0 : t) * 0.002, 100 + t, nullptr, x, y, z);
                db_->ExecuteBound("INSERT INTO Coords (ObjectID, X, Y, Z, CoordType) VALUES (?, ?, ?, ?, ?)", {id, x, y, z, t});
            }
        }
        // An object of another layer, which must not be loaded.
        db_->ExecuteBound("INSERT INTO Objects (LayerID, ObjectType, ObjectName) VALUES (?, 0, 'other')", {layers[1]});
        return layers;
    }
};

}  // namespace

TEST_F(ProjectDb, LoadSkipsUnknownTypesAndKeepsVertexOrder) {
    const auto layers = Fixture();
    TQVX_ObjectListNew layer(nullptr, db_.get(), "Layer 1");
    // The test sets the ID itself, as no row is written through this object; the ID is what ties
    // the layer to its rows.
    layer.ID = layers[0];
    layer.LoadObjects();
    ASSERT_EQ(layer.Children.Count(), 49u);
    int points = 0, lines = 0;
    for (TQMV_ID* o : layer.Children) {
        std::string name;
        o->GetName(name);
        EXPECT_NE(name, "obj17");
        // Polylines and polygons share the path base and are counted together. An object of
        // neither class would be in neither count and so break the totals below.
        if (auto* p = dynamic_cast<TQMV_DinPoint*>(o)) {
            ++points;
            ASSERT_TRUE(p->Coord);
            EXPECT_NEAR(p->Coord->Extent.MinZ, 104, 1e-6);
        } else if (auto* l = dynamic_cast<TQMV_PathBase*>(o)) {
            ++lines;
            ASSERT_EQ(l->Vertices.size(), 4u) << name;
            // The heights must rise 100, 101, 102, 103 although the rows were inserted shuffled.
            for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(l->Vertices[i]->Extent.MinZ, 100 + static_cast<double>(i), 1e-6) << name;
        }
    }
    // 17 points, and 17 polylines with 15 polygons make 32; the row of ObjectType 3 is in neither
    // number.
    EXPECT_EQ(points, 17);
    EXPECT_EQ(lines, 32);
    EXPECT_TRUE(layer.Bounds.Valid);
    EXPECT_TRUE(layer.Style->Visible);

    // An empty layer loads nothing and is hidden.
    TQVX_ObjectListNew empty(nullptr, db_.get(), "Layer 3");
    empty.ID = layers[2];
    empty.LoadObjects();
    EXPECT_EQ(empty.Children.Count(), 0u);
    EXPECT_FALSE(empty.Style->Visible);
}

// A layer of many objects is built in batches beside the walk of its rows:
// the objects still come in ObjectID order with their own names and
// vertices, orphaned coordinates and rows of other kinds are passed over,
// and a stored GUID is kept.
TEST_F(ProjectDb, LargeLayerLoadsInRowOrder) {
    db_->Execute("INSERT INTO Layers (LayerName, Type, Num) VALUES ('Big', 0, 0)");
    dao::Variant v;
    db_->QueryValue("SELECT MAX(LayerID) FROM Layers", {}, 0, v);
    const int32_t layerId = v.AsInt32();
    // Enough rows for many batches. The ids are given outright as 1 to 30000, so name, kind,
    // position and vertex count can all be worked out from the id again while checking.
    constexpr int kObjects = 30000;
    // One transaction around all the inserts; without it SQLite would commit each statement by
    // itself, which is very slow for this many rows.
    db_->BeginTrans();
    for (int k = 1; k <= kObjects; ++k) {
        // Multiples of 1000 are tested first, so 7000 is of kind 3 and not a line. There are 30
        // such rows, each with a coordinate that belongs to no loaded object.
        const int type = k % 1000 == 0 ? 3 : (k % 7 == 0 ? 1 : 0);
        db_->ExecuteBound(
            "INSERT INTO Objects (ObjectID, LayerID, ObjectType, ObjectName, ActiveC, LayerStyle) VALUES (?, ?, ?, ?, 4, False)",
            {k, layerId, type, "n" + std::to_string(k)});
        // Lines have 2 to 4 vertices: object 7 has 2 + 7 % 3 = 3. The changing count would expose
        // vertices given to a neighbouring object when batches are joined.
        const int vertices = type == 1 ? 2 + k % 3 : 1;
        for (int t = 0; t < vertices; ++t) {
            double x, y, z;
            // Latitude grows with the object, longitude with the vertex, and the height starts
            // again every 500 objects. Object 7 therefore ends at longitude 10.0002.
            BLHToXYZ(40 + k * 1e-5, 10 + t * 1e-4, k % 500 + t, nullptr, x, y, z);
            db_->ExecuteBound("INSERT INTO Coords (ObjectID, X, Y, Z, CoordType) VALUES (?, ?, ?, ?, ?)",
                              {k, x, y, z, type == 1 ? t : 4});
        }
    }
    // 12345 is a multiple of neither 1000 nor 7, so it is a point that does get loaded.
    db_->Execute("UPDATE Objects SET _GUID = '{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}' WHERE ObjectID = 12345");
    db_->CommitTrans();
    TQVX_ObjectListNew layer(nullptr, db_.get(), "Big");
    layer.ID = layerId;
    layer.LoadObjects();
    // 30000 less the 30 rows of kind 3 leaves 29970 objects.
    ASSERT_EQ(layer.Children.Count(), static_cast<size_t>(kObjects - kObjects / 1000));
    int expected = 0, bad = 0;
    for (TQMV_ID* o : layer.Children) {
        // Steps to the next id that should have been loaded, jumping over multiples of 1000: after
        // 999 it passes 1000 and stops at 1001.
        do ++expected;
        while (expected % 1000 == 0);
        std::string name;
        o->GetName(name);
        if (o->ID != expected || name != "n" + std::to_string(expected)) {
            // Faults are counted and tested once at the end, not reported for each object. The
            // expected id moves on regardless, so a single missing object makes those after it
            // count as bad too.
            ++bad;
            continue;
        }
        if (auto* p = dynamic_cast<TQMV_DinPoint*>(o)) {
            // Extents are geographic: Y is latitude and X longitude in degrees, Z the height.
            // Hence the much finer tolerance for Y than for Z.
            bad += !(p->Coord && p->Label == name && std::fabs(p->Coord->Extent.MinZ - expected % 500) < 1e-4 &&
                     std::fabs(p->Coord->Extent.MinY - (40 + expected * 1e-5)) < 1e-9);
        } else if (auto* l = dynamic_cast<TQMV_PathBase*>(o)) {
            // Checking the last vertex covers both the order and the number: with n vertices its
            // longitude must be 10 + (n - 1) * 0.0001.
            bad += expected % 7 != 0 || l->Vertices.size() != static_cast<size_t>(2 + expected % 3) ||
                   std::fabs(l->Vertices.back()->Extent.MinX - (10 + (l->Vertices.size() - 1) * 1e-4)) > 1e-9 || !l->Extent.Valid;
        } else {
            ++bad;
        }
        // Checks only that some byte is set, which shows that the GUID column was read for this
        // row.
        if (expected == 12345) EXPECT_FALSE(std::all_of(o->GUID.begin(), o->GUID.end(), [](uint8_t b) { return b == 0; }));
    }
    EXPECT_EQ(bad, 0);
    EXPECT_TRUE(layer.Bounds.Valid);
    // The southernmost object is number 1, at latitude 40.00001. The next check compares the
    // layer's bounds exactly with a union formed anew from the children.
    EXPECT_NEAR(layer.Bounds.MinY, 40 + 1e-5, 1e-9);
    EXPECT_EQ(layer.Bounds, UnionOfBounds(layer.Children));
}

// Loading the objects newer than a time adds them to those already loaded:
// the layer's bounds take in both.
TEST_F(ProjectDb, LoadNewerObjectsWidensTheBounds) {
    const auto layers = Fixture();
    TQVX_ObjectListNew layer(nullptr, db_.get(), "Layer 1");
    layer.ID = layers[0];
    layer.LoadObjects();
    ASSERT_EQ(layer.Children.Count(), 49u);
    // Copied before the second load, since the layer's own bounds change with it.
    const TExtent3D first = layer.Bounds;
    double x, y, z;
    // The late point lies outside the fixture's range in longitude (20 to 20.006) and height (100
    // to 104), so it must push out MaxX and MaxZ and leave MinX as it was.
    BLHToXYZ(11, 21, 300, nullptr, x, y, z);
    db_->ExecuteBound(
        "INSERT INTO Objects (LayerID, ObjectType, ObjectName, ActiveC, LayerStyle, Time) VALUES (?, 0, 'late', 4, False, ?)",
        {layers[0], dao::Currency{20000}});
    dao::Variant v;
    db_->QueryValue("SELECT MAX(ObjectID) FROM Objects", {}, 0, v);
    db_->ExecuteBound("INSERT INTO Coords (ObjectID, X, Y, Z, CoordType) VALUES (?, ?, ?, ?, 4)", {v.AsInt32(), x, y, z});
    // The late object's Time of 20000 is above this limit. The count of 50 shows that the 49
    // objects already held were neither dropped nor loaded a second time.
    const int64_t since = 10000;
    layer.LoadObjects(&since);
    ASSERT_EQ(layer.Children.Count(), 50u);
    EXPECT_EQ(layer.Bounds, UnionOfBounds(layer.Children));
    EXPECT_NEAR(layer.Bounds.MaxZ, 300, 1e-3);
    EXPECT_GT(layer.Bounds.MaxX, first.MaxX);
    EXPECT_EQ(layer.Bounds.MinX, first.MinX);
}

TEST_F(ProjectDb, SaveCopyAndAttributesByName) {
    const auto layers = Fixture();
    TQVX_ObjectListNew target(nullptr, db_.get(), "Target");
    // Writes the layer's row and takes over its new ID, which objects need as their LayerID. It
    // must come before anything is saved or copied into the layer.
    target.WriteLayer();
    ASSERT_GT(target.ID, layers[2]);
    EXPECT_EQ(Sqlite("SELECT LayerName, Type FROM Layers WHERE LayerID=" + std::to_string(target.ID)), "Target|0\n");

    TQVX_ObjectListNew source(nullptr, db_.get(), "Layer 1");
    source.ID = layers[0];
    source.LoadObjects();
    TQMV_ID* line = nullptr;
    // There is no break, so the last polyline wins: k = 49, with four vertices stored in shuffled
    // order.
    for (TQMV_ID* o : source.Children)
        if (dynamic_cast<TQMV_DinPolyline*>(o)) line = o;
    ASSERT_NE(line, nullptr);
    // The copies come back already written to the database, with IDs and GUIDs of their own, so
    // their rows can be checked without a further save.
    const auto copies = source.CopyObjectsTo(target, {line});
    ASSERT_EQ(copies.size(), 1u);
    TQMV_ID* copy = copies[0];
    EXPECT_NE(copy->ID, line->ID);
    EXPECT_NE(copy->GUID, line->GUID);
    const std::string cid = std::to_string(copy->ID);
    // Sorted by CoordID, that is by insertion: the copy's vertices are written in path order even
    // though the source rows were not.
    EXPECT_EQ(
        Sqlite("SELECT group_concat(CoordType) FROM (SELECT CoordType FROM Coords WHERE ObjectID=" + cid + " ORDER BY CoordID)"),
        "0,1,2,3\n");
    EXPECT_EQ(Sqlite("SELECT LayerID, ObjectType, ActiveC FROM Objects WHERE ObjectID=" + cid),
              std::to_string(target.ID) + "|1|4\n");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Objects WHERE _GUID IS NOT NULL AND ObjectID=" + cid), 1);

    // Attributes written by name reach their columns, never the keys.
    double x, y, z;
    BLHToXYZ(1, 2, 3, nullptr, x, y, z);
    TQMV_DinPoint* p = target.AddPoint("P1", x, y, z, true);
    EXPECT_EQ(p->Label, "P1");
    p->AddAttribute("Code", std::string("TREE"));
    p->AddAttribute("Code", std::string("OAK"));  // replaces
    // Attributes named like the keys must not redirect the row to another id or layer. The row is
    // looked up by p->ID and must still carry the target's LayerID.
    p->AddAttribute("ObjectID", int64_t{999999});
    p->AddAttribute("LayerID", int64_t{1});
    // A list limits the save to the objects named in it; called without one, SaveObjects takes the
    // whole layer.
    std::vector<TQMV_ID*> list{p};
    target.SaveObjects(&list);
    EXPECT_NE(p->ID, 999999);
    EXPECT_EQ(Sqlite("SELECT Code, LayerID, ObjectType FROM Objects WHERE ObjectID=" + std::to_string(p->ID)),
              "OAK|" + std::to_string(target.ID) + "|0\n");
    EXPECT_EQ(Sqlite("SELECT CoordType FROM Coords WHERE ObjectID=" + std::to_string(p->ID)), "4\n");
}

namespace {

// An object of no dynamic kind in a dynamic layer: it writes its own row
// through the save's recordsets.
class TRowOfItsOwn : public TQMV_ID {
public:
    using TQMV_ID::TQMV_ID;
    // The new ObjectID can be read as soon as AddNew has run, before Update, and is kept for the
    // coordinate row. The object row is written first, so the coordinate never refers to a missing
    // object. No _GUID is set here.
    void SaveToDatabase(TSaveContext& ctx) override {
        ctx.Objects->AddNew();
        ID = ctx.Objects->GetInteger("ObjectID");
        ctx.Objects->SetValue("LayerID", ctx.LayerID);
        ctx.Objects->SetValue("ObjectName", "own row");
        ctx.Objects->Update();
        ctx.Coords->AddNew();
        ctx.Coords->SetValue("ObjectID", ID);
        ctx.Coords->SetValue("CoordType", 9);
        ctx.Coords->Update();
    }
};

// The same objects for every layer: points with attributes of every kind
// (some for no column, one in the wrong case, some for the keys), a styled
// point, one without a coordinate, lines and areas, an object of its own
// kind between them, and runs of points whose columns change within a batch.
std::vector<TQMV_ID*> FillLayer(TQVX_ObjectListNew& layer, TXNV_LayerProps& style) {
    // The pointers in the list do not own anything: each object belongs to the layer, through
    // AddPoint or Add. Two calls with different layers give equal content, which is what makes
    // their rows comparable.
    std::vector<TQMV_ID*> list;
    double x, y, z;
    BLHToXYZ(48.1, 11.5, 520.25, nullptr, x, y, z);
    TQMV_DinPoint* p = layer.AddPoint("P1", x, y, z, false);
    p->AddAttribute("Comment", std::string("a comment"));
    p->AddAttribute("RecognizeText", std::string("spoken"));
    p->AddAttribute("CommentData", std::string(3000, 'd'));
    p->AddAttribute("Code", std::string("OAK"));
    p->AddAttribute("CodeNum", int64_t{7});
    p->AddAttribute("HAnt", 1.25);
    p->AddAttribute("OrderP", 2.5);                // a number rounded into an integer column
    p->AddAttribute("SiteID", std::string("12"));  // a number as text
    p->AddAttribute("ObjectMap", int64_t{5});      // a number into a text column
    p->AddAttribute("Time", int64_t{1234});        // into a Currency column
    p->AddAttribute("State", TAttributeValue{});   // Null, not the default
    p->AddAttribute("code", std::string("ignored"));
    p->AddAttribute("ObjectID", int64_t{999999});
    p->AddAttribute("LayerStyle", int64_t{1});
    p->AddAttribute("NoSuchColumn", std::string("x"));
    list.push_back(p);
    TQMV_DinPoint* styled = layer.AddPoint("Überführung", x + 1, y, z, false);
    styled->SetStyle(&style);
    list.push_back(styled);
    // Writes an object row but no coordinate row, so a save that pairs objects and vertices one to
    // one would go wrong from here on.
    auto bare = std::make_unique<TQMV_DinPoint>(&layer, layer.Database);
    bare->Name = "no coordinate";
    list.push_back(layer.Add(std::move(bare)));
    auto line = std::make_unique<TQMV_DinPolyline>(&layer, layer.Database);
    line->Name = "line";
    for (int i = 0; i < 3; ++i) line->AddVertex(x + i, y - i, z + 0.125 * i);
    line->AddAttribute("Code", std::string("FENCE"));
    list.push_back(layer.Add(std::move(line)));
    // Placed in the middle on purpose: the save has to hand over to this object's own method and
    // then carry on, with the ids still following the list.
    list.push_back(layer.Add(std::make_unique<TRowOfItsOwn>(&layer, layer.Database)));
    auto area = std::make_unique<TQMV_DinPolygon>(&layer, layer.Database);
    area->Name = "area";
    for (int i = 0; i < 4; ++i) area->AddVertex(x + (i & 1), y + (i >> 1), z);
    list.push_back(layer.Add(std::move(area)));
    for (int i = 0; i < 150; ++i) {
        TQMV_DinPoint* q = layer.AddPoint("Q" + std::to_string(i), x + i * 0.001, y, z - i, false);
        // Gives four mixtures of columns: i = 0 has both attributes, i = 1 only Code, i = 25
        // neither and i = 27 only CodeNum. A value carried over from the row before would show in
        // the comparison.
        if (i % 40 < 25) q->AddAttribute("Code", std::string("C") + std::to_string(i));
        if (i % 3 == 0) q->AddAttribute("CodeNum", int64_t{i});
        list.push_back(q);
    }
    return list;
}

}  // namespace

// The layer's save writes the rows the objects' own SaveToDatabase writes
// one recordset row at a time: every column with its storage class, the
// ObjectIDs and CoordIDs following in list order; only the GUIDs differ.
TEST_F(ProjectDb, LayerSaveWritesTheRowsOfTheObjectsOwnSave) {
    // Puts other rows into the tables first, so neither layer starts on an untouched database.
    Fixture();
    TXNV_LayerProps style("YQV");
    style.StyleID = 77;
    TQVX_ObjectListNew reference(nullptr, db_.get(), "Reference"), saved(nullptr, db_.get(), "Saved");
    // Both layers need their IDs before their objects are saved, as every row compared below is
    // found through its LayerID.
    reference.WriteLayer();
    saved.WriteLayer();
    const std::vector<TQMV_ID*> one = FillLayer(reference, style), other = FillLayer(saved, style);
    // Going object by object, the caller must supply what SaveObjects arranges for itself: the
    // transaction, the two recordsets and the context.
    db_->BeginTrans();
    {
        auto objects = db_->OpenRecordsetFmt("SELECT * FROM Objects WHERE Objects.LayerID=%d", reference.ID);
        // The condition is never true, so the recordset opens empty and serves only for adding
        // rows.
        auto coords = db_->OpenRecordsetFmt("SELECT * FROM %s WHERE 1=0", "Coords");
        TSaveContext ctx;
        ctx.LayerID = reference.ID;
        ctx.TargetLayer = &reference;
        // The context only borrows the recordsets; the unique pointers must outlive the loop. The
        // inner block closes them before the commit.
        ctx.Objects = objects.get();
        ctx.Coords = coords.get();
        for (TQMV_ID* o : one) o->SaveToDatabase(ctx);
    }
    db_->CommitTrans();
    saved.SaveObjects(&other);

    // Turns a layer's rows into text that can be compared between layers. Ids are given as
    // distances from the layer's first id, so both start at 0. The typeof and quote pair tells the
    // number 5 (integer:5) from the text '5' (text:'5'). Of the GUID only type and length are
    // taken, since its value must differ.
    const auto rows = [&](const TQVX_ObjectListNew& layer) {
        const std::string id = std::to_string(layer.ID), first = "(SELECT MIN(ObjectID) FROM Objects WHERE LayerID=" + id + ")";
        std::string columns;
        for (const char* c :
             {"ObjectName", "ObjectType", "ObjectMap", "HAnt", "Comment", "ActiveC", "SiteBaseID", "SiteID", "StyleID", "OrderP",
              "CordSysID", "Resources", "State", "Time", "CommentData", "LayerStyle", "RecognizeText", "CodeNum", "Code"})
            columns += std::string(", typeof(") + c + ") || ':' || quote(" + c + ")";
        return Sqlite("SELECT ObjectID - " + first + ", typeof(_GUID), length(_GUID)" + columns +
                      " FROM Objects WHERE LayerID=" + id + " ORDER BY ObjectID") +
               Sqlite("SELECT c.ObjectID - " + first +
                      ", CoordID - (SELECT MIN(CoordID) FROM Coords k JOIN Objects j ON "
                      "j.ObjectID=k.ObjectID WHERE j.LayerID=" +
                      id +
                      "), quote(X), quote(Y), quote(Z), quote(CoordType), "
                      "quote(CTime) FROM Coords c JOIN Objects o ON o.ObjectID=c.ObjectID WHERE o.LayerID=" +
                      id + " ORDER BY CoordID");
    };
    const std::string expected = rows(reference);
    EXPECT_EQ(rows(saved), expected);
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 156 + 160);  // objects, then vertices
    for (size_t i = 0; i < other.size(); ++i) {
        EXPECT_EQ(other[i]->ID, other[0]->ID + static_cast<int32_t>(i));
        EXPECT_EQ(one[i]->ID, one[0]->ID + static_cast<int32_t>(i));
        // The object that writes its own row stores no GUID, so there is nothing to compare.
        if (dynamic_cast<TDinObject*>(other[i]) == nullptr) continue;
        const std::string guid = Sqlite("SELECT _GUID FROM Objects WHERE ObjectID=" + std::to_string(other[i]->ID));
        Guid g;
        g.bytes = other[i]->GUID;
        EXPECT_EQ(guid, GuidToText(g) + "\n");
    }
    // SQLite keeps the last id given out in sqlite_sequence. It must equal the highest id in use:
    // a higher value would mean that the save had reserved ids and left them unused.
    EXPECT_EQ(Sqlite("SELECT seq = (SELECT MAX(ObjectID) FROM Objects) FROM sqlite_sequence WHERE name='Objects'"), "1\n");
    EXPECT_EQ(Sqlite("SELECT seq = (SELECT MAX(CoordID) FROM Coords) FROM sqlite_sequence WHERE name='Coords'"), "1\n");
}

TEST_F(ProjectDb, AFailedSaveLeavesNoHalfWrittenObject) {
    Fixture();
    TQVX_ObjectListNew layer(nullptr, db_.get(), "Fails");
    layer.WriteLayer();
    double x, y, z;
    BLHToXYZ(1, 2, 3, nullptr, x, y, z);
    TQMV_DinPoint* good = layer.AddPoint("good", x, y, z, false);
    TQMV_DinPoint* bad = layer.AddPoint("bad", x, y, z, false);
    // Text is accepted for a number column if it can be read as a number, like the "12" for SiteID
    // above; this one cannot. It fails at the second object, when the first has already had its
    // turn.
    bad->AddAttribute("HAnt", std::string("not a number"));
    const int objects = Count("SELECT COUNT(*) FROM Objects"), coords = Count("SELECT COUNT(*) FROM Coords");
    EXPECT_ANY_THROW(layer.SaveObjects());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Objects"), objects);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Coords"), coords);
    // The objects in memory must go back as well: an ID left on the first point would name a row
    // that no longer exists.
    EXPECT_EQ(good->ID, 0);
    EXPECT_EQ(bad->ID, 0);

    // A row the database refuses in the middle of a long save, written with
    // many others in one statement: nothing of the save is kept either.
    bad->ClearAttributes();
    // Point p150 has a Z of -1e7, the only one below the trigger's limit of -9e6. With the two
    // earlier points the save covers 302 objects, and the refused one sits about halfway.
    for (int i = 0; i < 300; ++i) layer.AddPoint("p" + std::to_string(i), x, y, i == 150 ? -1e7 : z + i, false);
    // RAISE(ABORT) undoes just the statement that fired it and leaves the transaction open, so the
    // rows of earlier statements vanish only if the save rolls back itself.
    ASSERT_EQ(
        sqlite3_exec(db_->Database().Handle(),
                     "CREATE TRIGGER refuse BEFORE INSERT ON Coords WHEN NEW.Z < -9e6 BEGIN SELECT RAISE(ABORT, 'refused'); END",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    // Taken before the save to show that the id counters return to their old values too, and the
    // failed attempt uses up no ids.
    const std::string sequence = Sqlite("SELECT seq FROM sqlite_sequence WHERE name IN ('Objects', 'Coords') ORDER BY name");
    EXPECT_ANY_THROW(layer.SaveObjects());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Objects"), objects);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Coords"), coords);
    EXPECT_EQ(Sqlite("SELECT seq FROM sqlite_sequence WHERE name IN ('Objects', 'Coords') ORDER BY name"), sequence);
    for (TQMV_ID* o : layer.Children) EXPECT_EQ(o->ID, 0);
}

TEST_F(ProjectDb, DeletingALayerAndManySelectedObjects) {
    const auto layers = Fixture();
    {
        // Passing the layer to its own Delete removes the whole layer: its objects, their
        // coordinates and its row in Layers. The C++ object still belongs to the unique pointer
        // and is freed at the end of the block.
        auto layer = std::make_unique<TQVX_ObjectListNew>(nullptr, db_.get(), "Layer 1");
        layer->ID = layers[0];
        layer->LoadObjects();
        layer->Delete(layer.get());
    }
    const std::string id = std::to_string(layers[0]);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Objects WHERE LayerID=" + id), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Layers WHERE LayerID=" + id), 0);
    // No coordinate may be left without its object. This looks at the whole table, so it would
    // also catch rows orphaned in another layer.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Coords WHERE ObjectID NOT IN (SELECT ObjectID FROM Objects)"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Objects WHERE LayerID=" + std::to_string(layers[1])), 1);

    // 20,000 selected points: their ids run far past one 60000-character statement.
    TQVX_ObjectListNew big(nullptr, db_.get(), "Big");
    big.WriteLayer();
    double x, y, z;
    BLHToXYZ(5, 6, 7, nullptr, x, y, z);
    // 20010 points, so that 10 remain when 20,000 are deleted.
    for (int i = 0; i < 20010; ++i) big.AddPoint("p" + std::to_string(i), x + i, y, z, false);
    big.SaveObjects();
    // their ObjectIDs, reserved some thousands at a time, follow the list
    size_t inOrder = 0;
    for (size_t i = 0; i < big.Children.Count(); ++i)
        inOrder += big.Children[i]->ID == big.Children[0]->ID + static_cast<int32_t>(i);
    EXPECT_EQ(inOrder, big.Children.Count());
    // and their vertices follow in the same order
    EXPECT_EQ(Sqlite("SELECT COUNT(*), COUNT(DISTINCT c.CoordID - c.ObjectID) FROM Coords c JOIN Objects o ON "
                     "o.ObjectID = c.ObjectID WHERE o.LayerID = " +
                     std::to_string(big.ID)),
              "20010|1\n");
    std::string ids;
    size_t kept = 0;
    for (TQMV_ID* o : big.Children) {
        // The counter is compared before it is raised: objects 0 to 9 stay unselected and
        // everything from the eleventh on is selected.
        o->Selected = kept++ >= 10;
        if (o->Selected) ids += (ids.empty() ? "" : ", ") + std::to_string(o->ID);
    }
    // The id list is built only to be measured. It makes sure that the selection really is too
    // long for one statement, so that the delete has to be split.
    ASSERT_GT(ids.size(), 60000u);
    big.DeleteSelected();
    EXPECT_EQ(big.Children.Count(), 10u);
    const std::string bid = std::to_string(big.ID);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Objects WHERE LayerID=" + bid), 10);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Coords c JOIN Objects o ON o.ObjectID=c.ObjectID WHERE o.LayerID=" + bid), 10);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Coords WHERE ObjectID NOT IN (SELECT ObjectID FROM Objects)"), 0);
    // Nothing selected: no change.
    big.DeleteSelected();
    EXPECT_EQ(big.Children.Count(), 10u);
}

TEST_F(ProjectDb, HiddenObjectsAndTheLayerVolume) {
    TQVX_ObjectListNew layer(nullptr, db_.get(), "Box");
    // Earth-centred corners of a 2 x 3 x 4 box.
    for (double dx : {0.0, 2.0})
        for (double dy : {0.0, 3.0})
            for (double dz : {0.0, 4.0}) layer.AddPoint("c", 4000000 + dx, 3000000 + dy, 3500000 + dz, false);
    layer.Recalculate();
    EXPECT_TRUE(layer.GetVisible());
    // The hull is computed by a shared library from the build folder, so that library must have
    // been built before this test runs.
    const TVolumeResult v =
        ComputeConvexVolume(layer.PointCoordinates(), std::string(MZ_BINARY_DIR) + "/bin/libconvex_library.so");
    ASSERT_TRUE(v.Computed);
    EXPECT_NEAR(v.Volume, 24, 1e-9);

    // Bounds are formed from visible objects alone. With all of them hidden, Recalculate leaves
    // the bounds invalid and switches off the layer's own visibility as well.
    for (TQMV_ID* o : layer.Children) o->SetVisible(false);
    layer.Recalculate();
    EXPECT_FALSE(layer.Bounds.Valid);
    EXPECT_FALSE(layer.Style->Visible);
    EXPECT_EQ(layer.TreeImageIndex(), 92);
}

TEST(DynamicPoints, LabelsOnlyWhenVisibleAndOnScreen) {
    MapsTestApp();
    PlainMapWindow map(100, 1);
    TQVX_ObjectListNew layer(nullptr, nullptr, "Labels");
    double x, y, z;
    BLHToXYZ(0.5, 0.2, 0, nullptr, x, y, z);
    layer.AddPoint("Station 7", x, y, z, true);
    BLHToXYZ(0.5, 3, 0, nullptr, x, y, z);  // far off screen
    layer.AddPoint("Off", x, y, z, true);
    // Labels are placed by the points' screen positions, which have to be worked out before
    // DrawLabels is called.
    layer.UpdateScreenPosition(map);
    // Draws the labels on a freshly whitened bitmap and returns how many pixels are no longer
    // white. Clearing first keeps one call's labels out of the next count.
    auto drawn = [&](bool visible, int rotation) {
        map.Bitmap().fill(0xFFFFFFFF);
        layer.Style->LabelVisible = visible;
        layer.Style->TextFontRotation = rotation;
        layer.Style->LabelColor = 0;
        layer.DrawLabels(map.Bitmap(), false);
        int n = 0;
        for (int j = 0; j < 100; ++j)
            for (int i = 0; i < 100; ++i) n += map.Bitmap().pixel(i, j) != 0xFFFFFFFFu;
        return n;
    };
    EXPECT_EQ(drawn(false, 0), 0);
    // Only a rough lower limit, as the exact number of pixels depends on the font in use.
    EXPECT_GT(drawn(true, 0), 20);
    EXPECT_GT(drawn(true, 45), 20);
}

// Objects stored as rows only are read back, after the objects held and in
// their order, by whatever walks, draws, searches, exports or adds to the
// layer; they come back as AddPoint made them, with the ids and GUIDs of
// their rows. What only needs the layer's count or bounds reads nothing.
TEST_F(ProjectDb, StoredObjectsAreReadBackByWhatUsesThem) {
    MapsTestApp();
    // The first two are held in memory and the last three are stored as rows only. The order here
    // is the order the layer must show after reading back.
    const std::vector<std::string> names{"held 1", "held 2", "S1", "S2", "S3"};
    // One operation on a layer with stored objects. The flag reads tells whether it must bring
    // them into memory; what names the case in failure messages and picks out those with special
    // results.
    struct Case {
        const char* what;
        std::function<void(TQVX_ObjectListNew&, PlainMapWindow&)> use;
        bool reads;
    };
    const std::vector<Case> cases{
        {"screen positions", [](auto& l, auto& m) { l.UpdateScreenPosition(m); }, true},
        {"draw", [](auto& l, auto& m) { l.Draw(m.ClientRect(), m.Bitmap(), false); }, true},
        {"labels", [](auto& l, auto& m) { l.DrawLabels(m.Bitmap(), false); }, true},
        {"rectangle", [](auto& l, auto& m) { l.SelectInRect(&m.SelectionList(), m.ClientRect(), false, false); }, true},
        {"nearest",
         [](auto& l, auto&) {
             TSnapResult s;
             double best = 1e9;
             l.FindNearest(s, best, 0.3, 0.3, 1);
         },
         true},
        {"collect",
         [](auto& l, auto&) {
             TQMV_IDList all;
             l.CollectObjects(all, nullptr);
         },
         true},
        {"ids",
         [](auto& l, auto&) {
             std::string ids;
             l.GetIDList(ids);
         },
         true},
        {"kml",
         [](auto& l, auto&) {
             std::vector<std::string> lines;
             l.ExportKML(lines);
         },
         true},
        {"hide", [](auto& l, auto&) { l.SetVisible(false); }, true},
        {"select all", [](auto& l, auto&) { l.SetSelected(true); }, true},
        {"add", [](auto& l, auto&) { l.AddPoint("after", 4000000, 3000000, 3500000, false); }, true},
        {"save all", [](auto& l, auto&) { l.SaveObjects(); }, true},
        {"recalculate", [](auto& l, auto&) { l.Recalculate(); }, false},
        {"deselect",
         [](auto& l, auto&) {
             // Objects that exist only as rows cannot be selected, so clearing or deleting a
             // selection has no business with them.
             l.SetSelected(false);
             l.ClearSelection();
             l.DeleteSelected();
         },
         false},
        {"selected bounds",
         [](auto& l, auto&) {
             TExtent3D e;
             l.GetSelectedBounds(e);
         },
         false},
    };
    // Each case gets a window and layer of its own, because once the stored objects are read back
    // the layer is no longer in the state under test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlainMapWindow map(100, 1);
        TQVX_ObjectListNew layer(nullptr, db_.get(), std::string("Stored ") + c.what);
        layer.WriteLayer();
        ASSERT_TRUE(layer.CanStoreObjects());
        double x, y, z;
        std::vector<TQMV_ID*> held;
        for (int i = 0; i < 2; ++i) {
            BLHToXYZ(0.1 + 0.1 * i, 0.2 + 0.1 * i, 10, nullptr, x, y, z);
            held.push_back(layer.AddPoint(names[static_cast<size_t>(i)], x, y, z, false));
        }
        // Saved before the others are stored, so that the ids run on from the held points to the
        // stored ones, as checked further down.
        layer.SaveObjects(&held);
        std::vector<std::unique_ptr<TQMV_DinPoint>> made;
        std::vector<TQMV_ID*> list;
        for (int i = 2; i < 5; ++i) {
            BLHToXYZ(0.1 + 0.1 * i, 0.2 + 0.1 * i, 10 + i, nullptr, x, y, z);
            // MakePoint returns a point that the layer does not hold; the caller owns it.
            // StoreObjects then writes its row, and the layer keeps no pointer to it.
            made.push_back(layer.MakePoint(names[static_cast<size_t>(i)], x, y, z));
            list.push_back(made.back().get());
        }
        layer.StoreObjects(list);
        // With the originals gone, whatever the layer shows later can only come from the database.
        made.clear();  // the layer reads its own
        layer.Recalculate();
        const TExtent3D bounds = layer.Bounds;
        // Objects has just what is in memory, while ObjectCount adds the rows: 2 held and 3 stored
        // make 5.
        EXPECT_EQ(layer.Objects.size(), 2u);
        EXPECT_EQ(layer.ObjectCount(), 5u);
        // The last stored point has i = 4, hence latitude 0.1 + 0.4 = 0.5 and height 10 + 4 = 14,
        // beyond both held points.
        EXPECT_NEAR(bounds.MaxY, 0.5, 1e-9);  // the stored points count in the bounds
        EXPECT_NEAR(bounds.MaxZ, 14, 1e-6);

        c.use(layer, map);
        if (!c.reads) {
            EXPECT_EQ(layer.Objects.size(), 2u);
            EXPECT_EQ(layer.ObjectCount(), 5u);
            continue;
        }
        // Looked at before Children is touched, so the reading back is the work of the operation
        // itself and not of these checks.
        EXPECT_EQ(layer.Stored().Count, 0u);
        ASSERT_EQ(layer.Children.Count(), c.what == std::string("add") ? 6u : 5u);
        // The held objects must still be the same ones in memory, as callers may have kept
        // pointers to them.
        EXPECT_EQ(layer.Children[0], held[0]);
        EXPECT_EQ(layer.Children[1], held[1]);
        for (size_t i = 0; i < names.size(); ++i) {
            const auto* p = dynamic_cast<const TQMV_DinPoint*>(layer.Children[i]);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->Name, names[i]);
            EXPECT_EQ(p->Label, names[i]);
            EXPECT_EQ(p->Style, layer.Style);
            EXPECT_EQ(p->Owner, &layer);
            // The first object has no predecessor to compare its ID with.
            if (i == 0) continue;
            Guid g;
            g.bytes = p->GUID;
            EXPECT_EQ(Sqlite("SELECT _GUID FROM Objects WHERE ObjectID=" + std::to_string(p->ID)), GuidToText(g) + "\n");
            if (c.what != std::string("save all")) EXPECT_EQ(p->ID, layer.Children[i - 1]->ID + 1);
        }
        if (c.what == std::string("add")) {
            // The new point comes last, so the stored objects must have been read in before it was
            // added.
            EXPECT_EQ(dynamic_cast<TQMV_DinPoint*>(layer.Children[5])->Name, "after");
            continue;
        }
        if (c.what == std::string("hide")) continue;
        layer.Recalculate();
        // Exact equality: coordinates read from the rows give the same bounds as those kept while
        // the points were only stored. The added and the hidden case leave earlier, because there
        // the bounds rightly change.
        EXPECT_EQ(layer.Bounds, bounds);
    }
}

// A stored layer draws nothing of what lies outside the window and so reads
// nothing; a cleared one forgets its stored objects, which a load of the
// layer's rows reads once. A layer without a Layers row keeps its objects.
TEST_F(ProjectDb, StoredObjectsOutsideTheWindowOrCleared) {
    MapsTestApp();
    PlainMapWindow map(100, 1);
    TQVX_ObjectListNew layer(nullptr, db_.get(), "Far");
    layer.WriteLayer();
    std::vector<std::unique_ptr<TQMV_DinPoint>> made;
    std::vector<TQMV_ID*> list;
    double x, y, z;
    for (int i = 0; i < 3; ++i) {
        // Latitudes 40 to 42 are far from what the window shows.
        BLHToXYZ(40 + i, 20, 0, nullptr, x, y, z);
        made.push_back(layer.MakePoint("far " + std::to_string(i), x, y, z));
        list.push_back(made.back().get());
    }
    layer.StoreObjects(list);
    // Brings the bounds up to date from the stored points without reading them, so Draw has them
    // to hand.
    layer.Recalculate();
    layer.Map = &map;
    layer.Draw(map.ClientRect(), map.Bitmap(), false);
    EXPECT_EQ(layer.Objects.size(), 0u);
    // Clears only the layer in memory; the rows stay in the database, where LoadObjects finds them
    // again.
    layer.Clear();
    EXPECT_EQ(layer.ObjectCount(), 0u);
    layer.LoadObjects();
    EXPECT_EQ(layer.Children.Count(), 3u);
    // Three and not six: the loaded objects are not counted a second time as stored ones.
    EXPECT_EQ(layer.ObjectCount(), 3u);

    // WriteLayer is left out on purpose: without a row in Layers there is no LayerID to store
    // objects under, and StoreObjects refuses with an exception. The points in the list are still
    // owned by made, so the pointers passed are valid.
    TQVX_ObjectListNew unnamed(nullptr, db_.get(), "No row");
    EXPECT_FALSE(unnamed.CanStoreObjects());
    EXPECT_THROW(unnamed.StoreObjects(list), std::logic_error);
}
