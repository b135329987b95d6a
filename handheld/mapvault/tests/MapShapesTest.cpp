// Whole shapes of a map, their sets, resources and the map's rename, with
// the events they report. Reference values come from the sqlite3 program
// reading the map's file.
#include "MapTestSupport.h"

#include "mapdb/FieldMapDB.h"
#include "records/ObjectTypes.h"

#include <dbschema/SchemaConstants.h>
#include <utils/ValueConversion.h>

#include <cmath>

namespace mvtest {
namespace {

using boost::uuids::uuid;

// Records every event in order, one line each.
struct Recorder : IMapsEventsHandler {
    // One text line per callback, in order of arrival, so a test can compare the whole sequence at
    // once. The object ids are left in to show which object an event was about.
    std::vector<std::string> calls;
    void ObjectAdded(const MapObjectBase* o, const uuid&) override { calls.push_back("added " + Hex(o->GetID())); }
    void ObjectDeleted(const uuid& id, const uuid&) override { calls.push_back("deleted " + Hex(id)); }
    void ObjectsDeleted(dbschema::EMapObjectType, const uuid*) override { calls.push_back("deleted type"); }
    // This overload records the number of ids instead of the ids, so a bulk deletion of one object
    // reads "deleted 1" and can be told apart from the single form, "deleted " followed by the hex
    // id.
    void ObjectsDeleted(const uuid*, int count, const uuid&) override { calls.push_back("deleted " + std::to_string(count)); }
    void ObjectUpdated(const MapObjectBase* o, const uuid&) override { calls.push_back("updated " + Hex(o->GetID())); }
    DBRes DeleteObject(const MapObjectBase*, const uuid&) override { return 0; }
    // Recorded without touching the disk. A "file" line would show that the map had asked for a
    // stored file to go, which the test of the failing deletion rules out by expecting no lines.
    DBRes DeleteResource(dbschema::EResourceStorePlace, const char16_t*) override {
        calls.push_back("file");
        return 0;
    }
    // Answers with 19, the code the tests below expect when an id is not found, so the recorder
    // acts as a source that knows no coordinate system.
    DBRes GetCoordSystem(CoordSys&, const uuid&) override { return 19; }
    DBRes GetCoordSystemList(std::vector<MapObjectBase>&, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                             const char16_t*) override {
        return 0;
    }
    DBRes AddCoordSystem(CoordSys&) override { return 0; }
    DBRes UpdateCoordSystem(CoordSys&) override { return 0; }
    DBRes UpdateMapData(FullMapInfo&) override {
        calls.push_back("map");
        return 0;
    }
};

class ShapesMap : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name holds a space and ends in a digit. The rename test builds its near
        // matches on it: "Site 4b" and "site 4".
        parent = dir.path();
        folder = parent + "/Site 4";
        file = folder + "/data.db";
        // The directory has to be known before Create makes the map in it. A fatal failure here
        // also skips the test body, so no test runs on a half-made map.
        ASSERT_EQ(map.SetDBDir(U(folder)), 0);
        ASSERT_EQ(map.Create(), 0);
        ASSERT_EQ(map.GetLayerID(&layer0, 0), 0);
        ASSERT_EQ(map.GetLayerID(&layer1, 1), 0);
    }
    // Widens byte by byte, which gives correct UTF-16 for ASCII text only; a UTF-8 sequence of two
    // bytes would become two characters.
    static std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }
    // Builds the point in memory without storing it, so a test can alter it, or give it a layer
    // that does not exist, before calling AddShape.
    Shape Point(const char16_t* name, double r1, const uuid& layer) {
        Shape p(1);
        p.SetName(name);
        p.SetLayer(layer);
        Coords c;
        c.SetCoordSysID(map.GetMapCoordSysID());
        c.SetR1(r1);
        p.AddCoords(c);
        return p;
    }
    uuid AddPoint(const char16_t* name, const uuid& layer) {
        Shape p = Point(name, 1.0, layer);
        // EXPECT rather than ASSERT, because gtest's fatal checks need a function returning void.
        // After a failed add the test goes on with an id that has no row.
        EXPECT_EQ(map.AddShape(p, true), 0);
        return p.GetID();
    }
    uuid AddSet(int type, const std::vector<uuid>& members, const uuid& layer) {
        Shape s(type);
        s.SetName(u"set");
        s.SetLayer(layer);
        // The third value, -1, asks for no particular place; the members are then numbered by
        // their position in the list. The type is passed as 0, since the map fills it in from the
        // member's row on reading.
        for (const auto& m : members) s.GetObjectsList().push_back(OrderedObject{m, 0, -1, 0.0});
        EXPECT_EQ(map.AddShape(s, true), 0);
        return s.GetID();
    }
    // The query runs over the file through a connection of its own, so it sees what the map has
    // committed and nothing that is still pending in the map's transaction.
    std::string Q(const std::string& sql) { return Trim(Sqlite3(file, sql)); }
    MapResource Resource(int type, const std::string& path, int place = 3) {
        // No owner is set here. A test calls SetShapeID before AddResource, or puts the resource
        // into a shape's own list and lets AddShape link it.
        MapResource r;
        r.SetObjectType(static_cast<dbschema::EMapObjectType>(type));
        r.SetPath(U(path));
        r.SetStore(place);
        return r;
    }

    // Members are destroyed in reverse order, so the map goes before the temporary folder that
    // holds its file. Moving this below the map would remove the folder under an open database.
    TempFolder dir;
    std::string parent, folder, file;
    FieldMapDB map;
    uuid layer0{}, layer1{};
};

TEST_F(ShapesMap, CompositeRoundTripsWithEveryPart) {
    std::vector<uuid> points = {AddPoint(u"P1", layer0), AddPoint(u"P2", layer0), AddPoint(u"P3", layer0)};
    Shape set(24);
    set.SetName(u"Fence");
    set.SetLayer(layer0);
    set.SetTag(u"T");
    for (const auto& p : points) set.GetObjectsList().push_back(OrderedObject{p, 0, -1, 0.0});
    set.AddTextData(ObjectTextData{u"Surveyor", u"A. B."});
    // Text data is a list, not a lookup by name: both entries named "Surveyor" must survive, in
    // the order they were added.
    set.AddTextData(ObjectTextData{u"Surveyor", u"C. D."});
    ObjectAttribute big, real, empty;
    big.SetName(u"Big");
    // The value lies far above 2^53, so a detour through a double would lose its low digits.
    // Reading it back exactly shows that it stays an integer all the way.
    big.SetValue(int64_t{0x7123456789ABCDEF});
    real.SetName(u"Height");
    real.SetValue(1.25);
    empty.SetName(u"Note");
    empty.SetValue(u"");
    set.GetAttributes().Add(big);
    set.GetAttributes().Add(real);
    set.GetAttributes().Add(empty);
    set.GetResources().push_back(Resource(9, folder + "/Pictures/a.jpg"));
    ASSERT_EQ(map.AddShape(set, true), 0);

    Shape back;
    ASSERT_EQ(map.GetShape(back, set.GetID(), true, true, true, true), 0);
    EXPECT_EQ(back.GetNameString(), u"Fence");
    EXPECT_EQ(back.GetObjectType(), 24);
    EXPECT_EQ(back.GetTag(), u"T");
    ASSERT_EQ(back.GetObjectsList().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.GetObjectsList()[i].ObjID, points[i]);
        EXPECT_EQ(back.GetObjectsList()[i].Num, i);
        EXPECT_EQ(back.GetObjectsList()[i].OType, 1);  // filled in from the member rows
    }
    EXPECT_EQ(back.GetCoordsCount(), 0u);  // a composite takes no coordinates of its own
    Shape member;
    ASSERT_EQ(map.GetShape(member, points[1], true, true, true, true), 0);
    // The composite's members keep their own coordinates; reading one of them by itself shows that
    // the record is still there and still names its point as the owner.
    ASSERT_EQ(member.GetCoordsCount(), 1u);
    EXPECT_EQ(member.GetCoords(0)->GetR1(), 1.0);
    EXPECT_EQ(member.GetCoords(0)->GetGeomID(), points[1]);
    ASSERT_EQ(back.GetTextData().size(), 2u);
    EXPECT_EQ(back.GetTextData()[1].Value, u"C. D.");
    ObjectAttribute a;
    ASSERT_EQ(back.GetAttributes().Get(u"Big", a), 0);
    EXPECT_EQ(a.GetInt(), int64_t{0x7123456789ABCDEF});
    ASSERT_EQ(back.GetAttributes().Get(u"Note", a), 0);
    // An empty text must come back as a text attribute and not as one without a value, which is
    // why the stored column is also checked for '' against NULL.
    EXPECT_EQ(a.GetDataType(), AttrText);
    ASSERT_EQ(back.GetResources().size(), 1u);
    EXPECT_EQ(back.GetPictureCount(), 1);
    // Reference: sqlite3 on the rows; an empty text attribute is an empty VText, not NULL.
    EXPECT_EQ(Q("SELECT quote(VText) FROM GeomObjectAttributes WHERE Name='Note'"), "''");
    // 0x7123456789ABCDEF in decimal, by python3.
    EXPECT_EQ(Q("SELECT VInt FROM GeomObjectAttributes WHERE Name='Big'"), "8152436061464415727");

    // An update without resources keeps the four counters.
    back.SetName(u"Fence 2");
    // The third flag leaves the resources out. The picture counter must then stay at 1 rather than
    // be recounted from what was passed.
    ASSERT_EQ(map.UpdateShape(back, true, true, false, true, true), 0);
    // The pattern matches the old name as well as the new one, so a row left behind under "Fence"
    // would add a second line and fail the comparison.
    EXPECT_EQ(Q("SELECT Name||'|'||PicturesCount||'|'||RawCount FROM GeometryObjects WHERE Name LIKE 'Fence%'"), "Fence 2|1|0");
    Shape missing(1);
    // GenerateID gives the shape an id that has no row, so update and read alike must answer 19
    // and the update must not insert anything.
    missing.GenerateID();
    EXPECT_EQ(map.UpdateShape(missing, true, true, true, true, true), 19);
    EXPECT_EQ(map.GetShape(missing, missing.GetID(), true, true, true, true), 19);

    // Deleting the composite: its attributes go too; points stay unless asked.
    ASSERT_EQ(map.DeleteShape(set.GetID(), false, true, true), 0);
    EXPECT_EQ(Q("SELECT count(*) FROM GeometryObjects"), "3");
    EXPECT_EQ(Q("SELECT count(*) FROM GeomObjectAttributes"), "0");
    EXPECT_EQ(Q("SELECT count(*) FROM Resources"), "0");
    // foreign_key_check prints one row for each dangling reference, so empty output means that the
    // deletion left no child row without its parent.
    EXPECT_EQ(Q("PRAGMA foreign_keys=ON; PRAGMA foreign_key_check"), "");
}

TEST_F(ShapesMap, CircleKeepsItsNewRadius) {
    const uuid centre = AddPoint(u"C", layer0);
    Shape circle(30);
    circle.SetLayer(layer0);
    circle.SetName(u"Circle");
    ASSERT_EQ(circle.SetCentre(&centre), 0);
    ASSERT_EQ(circle.SetRadius(5.0), 0);
    ASSERT_EQ(map.AddShape(circle, true), 0);
    ASSERT_EQ(circle.SetRadius(7.5), 0);
    // The first four flags are off, yet the new radius must be written: it belongs to the circle
    // itself and not to one of the optional parts. A reread that still gave 5.0 would mean the
    // update had skipped it.
    ASSERT_EQ(map.UpdateShape(circle, false, false, false, false, true), 0);
    Shape back;
    ASSERT_EQ(map.GetShape(back, circle.GetID(), false, true, false, false), 0);
    EXPECT_EQ(back.GetRadius(), 7.5);
    // Deleting the centre, sets may be left, takes the circle with it.
    ASSERT_EQ(map.DeleteShape(centre, false, true, true), 0);
    // Starts as true, so a call that returned 0 without setting it would fail the check below.
    bool present = true;
    ASSERT_EQ(map.IsShapePresent(circle.GetID(), &present), 0);
    EXPECT_FALSE(present);
}

TEST_F(ShapesMap, DeletingACompositeKeepsSharedMembersAndPoints) {
    const uuid p = AddPoint(u"P", layer0);
    // The line is held by one set only, so it goes with that set. The next line is also held by a
    // second set and has to outlive the first.
    const uuid lineAlone = AddSet(5, {AddPoint(u"A", layer0)}, layer0);
    const uuid lineShared = AddSet(5, {AddPoint(u"B", layer0)}, layer0);
    const uuid other = AddSet(24, {lineShared}, layer0);
    const uuid set = AddSet(24, {p, lineAlone, lineShared}, layer0);
    // The refused deletion must change nothing: P is still expected to be present after its set
    // has been deleted.
    EXPECT_EQ(map.DeleteShape(p, false, false, true), 41);  // a member, leaving sets not allowed
    ASSERT_EQ(map.DeleteShape(set, false, true, true), 0);
    // {shape, present afterwards}
    const std::pair<uuid, bool> cases[] = {{set, false}, {lineAlone, false}, {p, true}, {lineShared, true}, {other, true}};
    for (const auto& [id, expected] : cases) {
        // Starts as the opposite of the expected answer, so an output left untouched cannot pass.
        bool present = !expected;
        ASSERT_EQ(map.IsShapePresent(id, &present), 0);
        EXPECT_EQ(present, expected) << Hex(id);
    }
    EXPECT_EQ(Q("SELECT count(*) FROM GeometryObjects WHERE Name='A'"), "1");  // a point member of the line stays
    EXPECT_EQ(Q("PRAGMA foreign_keys=ON; PRAGMA foreign_key_check"), "");
    int count = -1;
    // Type 18 counts points and sets together: P, A, B, the shared line and the other set make 5.
    // The set and its unshared line are gone.
    ASSERT_EQ(map.GetShapesCount(static_cast<dbschema::EMapObjectType>(18), nullptr, &count), 0);
    EXPECT_EQ(count, 5);
    // With a layer given the count is narrowed to it; the shared line is the one shape of type 5
    // left there.
    ASSERT_EQ(map.GetShapesCount(static_cast<dbschema::EMapObjectType>(5), &layer0, &count), 0);
    EXPECT_EQ(count, 1);
}

TEST_F(ShapesMap, SetNumberingAndLinkedLayers) {
    std::vector<uuid> m;
    for (int i = 0; i < 5; ++i) m.push_back(AddPoint(u"M", layer0));
    const uuid set = AddSet(24, m, layer0);
    const uuid extra = AddPoint(u"X", layer0);
    // Place 2 means in front of the member that has number 2 now. That member and those after it
    // move up by one, so m2 goes from 2 to 3 and m4 from 4 to 5.
    OrderedObject at2{extra, 0, 2, 0.0};
    ASSERT_EQ(map.AddShapeToSet(set, dbschema::MapObjectNone, at2, true), 0);
    std::vector<OrderedObject> list;
    ASSERT_EQ(map.GetShapesListForSet(&list, set), 0);
    // Expected order: m0 m1 extra m2 m3 m4, numbered 0..5.
    const std::vector<uuid> order = {m[0], m[1], extra, m[2], m[3], m[4]};
    ASSERT_EQ(list.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(list[i].ObjID, order[i]);
        EXPECT_EQ(list[i].Num, i);
    }
    // After the change of members both columns hold -1.0, so no length or area worked out for a
    // former member list is left in the row.
    EXPECT_EQ(Q("SELECT Length||'|'||Area FROM GeometryObjects WHERE OType=24"), "-1.0|-1.0");

    // One member at 1 and 3 of a set numbered 0..5: the others come out 0..3 in order.
    const uuid twice = AddPoint(u"T", layer0);
    // Saving replaces the whole list, so the fifth point and the inserted one drop out. The
    // entries carry no numbers; their positions give 0 to 5, with the repeated point at 1 and 3.
    std::vector<OrderedObject> members = {{m[0]}, {twice}, {m[1]}, {twice}, {m[2]}, {m[3]}};
    ASSERT_EQ(map.SaveShapesSet(set, dbschema::MapObjectNone, members, false, true), 0);
    // The -1 names no single place, so both occurrences go. The gaps are closed: m1 goes from 2 to
    // 1, m2 from 4 to 2 and m3 from 5 to 3.
    ASSERT_EQ(map.RemoveShapeFromSet(set, twice, -1, true), 0);
    list.clear();
    ASSERT_EQ(map.GetShapesListForSet(&list, set), 0);
    ASSERT_EQ(list.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i].ObjID, m[i]);
        EXPECT_EQ(list[i].Num, i);
    }
    // Nothing is left to remove, and this is reported as not found instead of passing as success.
    EXPECT_EQ(map.RemoveShapeFromSet(set, twice, -1, true), 19);

    // A member from another layer moves with the shapes linked to it.
    const uuid inner = AddPoint(u"I", layer1);
    const uuid line = AddSet(5, {inner}, layer1);
    OrderedObject moved{line, 0, -1, 0.0};
    ASSERT_EQ(map.AddShapeToSet(set, dbschema::MapObjectNone, moved, true), 0);
    // The call writes the number it chose back into the argument: four members numbered 0 to 3
    // were there, so the -1 passed in becomes 4.
    EXPECT_EQ(moved.Num, 4);
    // Both the line and the point inside it must change layer, otherwise a set in layer 0 would
    // hold a shape whose own parts lie in layer 1.
    for (const auto& id : {line, inner}) {
        uuid layer{};
        ASSERT_EQ(map.GetShapeLayer(layer, id), 0);
        EXPECT_EQ(layer, layer0);
    }
    EXPECT_EQ(map.MoveLinkedShapesToLayer(set, 2, layer1, true), 13);
}

TEST_F(ShapesMap, ResourceFilesFollowTheirLastCommittedRow) {
    const uuid a = AddPoint(u"A", layer0), b = AddPoint(u"B", layer0);
    const std::string shared = folder + "/Pictures/shared.jpg";
    WriteBytes(shared, "jpg");
    // Two rows name the same file. The file may go only with the last of them, so the order of the
    // two deletions below matters.
    MapResource first = Resource(9, shared), second = Resource(9, shared);
    first.SetShapeID(a);
    second.SetShapeID(a);
    ASSERT_EQ(map.AddResource(first, true), 0);
    ASSERT_EQ(map.AddResource(second, true), 0);
    // The counter counts rows, not files: two rows over one picture give 2.
    EXPECT_EQ(Q("SELECT PicturesCount FROM GeometryObjects WHERE Name='A'"), "2");
    ASSERT_EQ(map.DeleteResource(first.GetID(), true), 0);
    EXPECT_TRUE(std::filesystem::exists(shared));
    // Moved from A to B: the counters follow.
    second.SetShapeID(b);
    ASSERT_EQ(map.UpdateResourceW(second, true), 0);
    // A had 2, lost one to the deletion and the other to the move, so it ends at 0 while B rises
    // from 0 to 1. A counter changed on one side alone would show here.
    EXPECT_EQ(Q("SELECT group_concat(Name||PicturesCount) FROM (SELECT * FROM GeometryObjects ORDER BY Name)"), "A0,B1");
    ASSERT_EQ(map.DeleteResource(second.GetID(), true), 0);
    EXPECT_FALSE(std::filesystem::exists(shared));
    EXPECT_EQ(map.DeleteResource(second.GetID(), true), 19);

    // Rows whose paths lie outside the map go without their files.
    const std::string outside = parent + "/outside.txt";
    WriteBytes(outside, "keep");
    // Three spellings of one file outside the folder: absolute, starting with the map's folder but
    // leaving it through "..", and relative. The second one would pass a plain comparison of the
    // leading text, so the path has to be resolved first.
    for (const std::string& path : {outside, folder + "/../outside.txt", std::string("../outside.txt")}) {
        MapResource r = Resource(11, path);
        r.SetShapeID(a);
        ASSERT_EQ(map.AddResource(r, true), 0);
        // Deleting the row succeeds all the same; only the file is left alone.
        ASSERT_EQ(map.DeleteResource(r.GetID(), true), 0) << path;
        EXPECT_TRUE(std::filesystem::exists(outside)) << path;
    }
    // Types without a counter may belong to an object.
    MapResource shot = Resource(31, folder + "/ScreenShots/s.png");
    shot.SetShapeID(a);
    EXPECT_EQ(map.AddResource(shot, true), 0);
}

// A map whose shape deletion fails at its last statement.
class NoShapeDeletion : public FieldMapDB {
public:
    DBRes Block() {
        // RAISE(ABORT) undoes the failing statement but leaves the transaction open. Child rows
        // deleted earlier in the same unit come back only if the map rolls the whole unit back,
        // and that is what the test observes.
        return RunScript("CREATE TRIGGER nodel BEFORE DELETE ON GeometryObjects BEGIN SELECT RAISE(ABORT, 'no'); END");
    }
};

TEST(MapResources, FailedShapeDeletionKeepsRowsAndFiles) {
    TempFolder dir;
    const std::string folder = dir.path() + "/M";
    NoShapeDeletion map;
    ASSERT_EQ(map.SetDBDir(std::u16string(folder.begin(), folder.end())), 0);
    ASSERT_EQ(map.Create(), 0);
    Recorder events;
    map.SetEventsHandler(&events);
    uuid layer{};
    ASSERT_EQ(map.GetLayerID(&layer, 0), 0);
    Shape p(1);
    p.SetLayer(layer);
    p.SetName(u"P");
    const std::string picture = folder + "/Pictures/p.jpg";
    // Written to disk for real, so that a file removed too early would be noticed.
    WriteBytes(picture, "jpg");
    MapResource r;
    r.SetObjectType(static_cast<dbschema::EMapObjectType>(9));
    r.SetStore(3);
    r.SetPath(std::u16string(picture.begin(), picture.end()));
    p.GetResources().push_back(r);
    ASSERT_EQ(map.AddShape(p, true), 0);
    ASSERT_EQ(map.Block(), 0);
    // Drops the events of the setup, so the check for an empty list covers the failed deletion
    // alone.
    events.calls.clear();
    // The call itself returns the general code 1; the reason, a constraint raised by the trigger,
    // is available through GetLastDBError.
    EXPECT_EQ(map.DeleteShape(p.GetID(), true, true, true), 1);
    EXPECT_EQ(map.GetLastDBError(), SQLITE_CONSTRAINT);
    EXPECT_TRUE(events.calls.empty());
    EXPECT_TRUE(std::filesystem::exists(picture));
    std::vector<MapResource> kept;
    // Read through the same map, which sees its own pending changes, so a deletion that was not
    // rolled back would show as an empty list.
    ASSERT_EQ(map.GetObjectResources(&kept, p.GetID()), 0);
    EXPECT_EQ(kept.size(), 1u);
    // The recorder was declared after the map and is destroyed before it, so the map must not keep
    // the pointer.
    map.SetEventsHandler(nullptr);
    map.CloseDB();
    // Checked again after closing, in case the removal of the file had only been put off until
    // then.
    EXPECT_TRUE(std::filesystem::exists(picture));
}

TEST_F(ShapesMap, EventsComeAfterEachChangeAndNeverForAFailure) {
    Recorder events;
    map.SetEventsHandler(&events);
    Shape p = Point(u"P", 1.0, layer0);
    ASSERT_EQ(map.AddShape(p, true), 0);
    MapResource r = Resource(10, folder + "/Media/m.wav");
    r.SetShapeID(p.GetID());
    ASSERT_EQ(map.AddResource(r, true), 0);
    ASSERT_EQ(map.UpdateShape(p, false, false, false, false, true), 0);
    // The add fails with 1 and must leave no "added" line, so the expected list goes straight from
    // the update to the deletion.
    Shape bad = Point(u"Bad", 1.0, Util::RandomUuid());  // a layer that does not exist
    EXPECT_EQ(map.AddShape(bad, true), 1);
    ASSERT_EQ(map.DeleteShape(p.GetID(), false, true, true), 0);
    ASSERT_EQ(map.SetBriefName(u"B"), 0);
    // The point owns one resource, so its deletion reports "deleted 1" before the line for the
    // shape itself. The change of the brief name comes last, as "map".
    const std::vector<std::string> expected = {"added " + Hex(p.GetID()),   "added " + Hex(r.GetID()),
                                               "updated " + Hex(p.GetID()), "deleted 1",
                                               "deleted " + Hex(p.GetID()), "map"};
    EXPECT_EQ(events.calls, expected);
    EXPECT_EQ(Q("SELECT count(*) FROM GeometryObjects"), "0");
    map.SetEventsHandler(nullptr);  // the recorder goes before the map
}

TEST_F(ShapesMap, ShapeListReportsTheShapesThatFailed) {
    std::vector<Shape> list = {Point(u"A", 1.0, layer0), Point(u"B", 2.0, layer0)};
    for (auto& s : list) ASSERT_EQ(map.AddShape(s, true), 0);
    list[0].SetName(u"A2");
    list[1].GetCoordsList()[0].SetR2(std::nan(""));  // refused: the shape is left as it was
    // The new name is valid by itself. It must still not be stored, because the refused coordinate
    // fails the shape as a whole; the names read back are therefore A2 and B.
    list[1].SetName(u"B2");
    std::vector<uuid> failed;
    // The result is 0 even though one shape failed: failures are reported through the id list, so
    // a caller that passes none would not learn of them from the result here.
    ASSERT_EQ(map.UpdateShapeList(list, nullptr, true, false, false, &failed), 0);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0], list[1].GetID());
    EXPECT_EQ(Q("SELECT group_concat(Name) FROM (SELECT Name FROM GeometryObjects ORDER BY Name)"), "A2,B");
    // One record per shape, as before: the failed update neither lost the old coordinates nor
    // added new ones.
    EXPECT_EQ(Q("SELECT count(*) FROM Coords"), "2");
}

TEST_F(ShapesMap, RenameMovesTheFolderAndOnlyItsPaths) {
    const uuid a = AddPoint(u"A", layer0);
    // {stored path, path after the rename}
    const std::pair<std::string, std::string> paths[] = {
        {folder + "/Pictures/a.jpg", parent + "/Site 5/Pictures/a.jpg"},
        {parent + "/Site 4b/x.jpg", parent + "/Site 4b/x.jpg"},
        {parent + "/site 4/y.jpg", parent + "/site 4/y.jpg"},
    };
    for (const auto& [stored, renamed] : paths) {
        // Stored with place 0 and a full path, which is what the rename has to rewrite. "Site 4b"
        // merely begins with the old folder name and "site 4" differs in case, so neither may
        // change.
        MapResource r = Resource(9, stored, 0);
        r.SetShapeID(a);
        ASSERT_EQ(map.AddResource(r, true), 0);
    }
    // A folder that already exists under the wanted name. Renaming to it fails with 1, while names
    // of an unacceptable form give 13.
    std::filesystem::create_directories(parent + "/Taken");
    // {name, result}: plain folder names only.
    const std::pair<std::u16string, DBRes> refused[] = {
        {u"", 13}, {u"..", 13}, {u"a/b", 13}, {u"a\\b", 13}, {u".hidden", 13}, {u"$x", 13}, {u"a\tb", 13}, {u"Taken", 1},
    };
    for (const auto& [name, result] : refused) EXPECT_EQ(map.SetName(name), result);
    // None of the refusals may have moved the folder, and the accepted rename below starts from
    // the same place.
    EXPECT_TRUE(std::filesystem::exists(file));
    ASSERT_EQ(map.SetName(u"Site 5"), 0);
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(map.GetName(), u"Site 5");
    ASSERT_EQ(map.CloseDB(), 0);
    // The fixture's own path still points to the old folder, so its query helper cannot be used
    // from here on.
    const std::string moved = parent + "/Site 5/data.db";
    EXPECT_EQ(Trim(Sqlite3(moved, "SELECT Name FROM Maps")), "Site 5");
    std::string expected;
    // Joined in the order of insertion, to match the rows ordered by rowid.
    for (const auto& [stored, renamed] : paths) expected += (expected.empty() ? "" : "\n") + renamed;
    EXPECT_EQ(Trim(Sqlite3(moved, "SELECT Path FROM Resources ORDER BY rowid")), expected);
}

}  // namespace
}  // namespace mvtest

namespace mvtest {
namespace {

TEST_F(ShapesMap, LookupsByIdNameAndType) {
    // The apostrophe would end a string literal if the name were pasted into the statement, so
    // finding the point also shows that it is passed correctly.
    const uuid p = AddPoint(u"O'Neil", layer0);
    AddPoint(u"Twice", layer0);
    AddPoint(u"Twice", layer0);
    MapObjectBase found;
    // With no type given the lookup goes by id alone and fills the type in from the row, here 1.
    ASSERT_EQ(map.GetObjectW(p, dbschema::MapObjectNone, found), 0);
    EXPECT_EQ(found.GetNameString(), u"O'Neil");
    EXPECT_EQ(found.GetObjectType(), 1);
    EXPECT_EQ(map.GetObjectW(Util::RandomUuid(), dbschema::MapObjectNone, found), 19);
    // A nil id is refused as an argument with 12, whereas a well-formed id without a row gives 19.
    EXPECT_EQ(map.GetObjectW(uuid(), dbschema::MapObjectNone, found), 12);
    uuid id{};
    EXPECT_EQ(map.GetObjectIDByName(static_cast<dbschema::EMapObjectType>(1), u"O'Neil", id), 0);
    EXPECT_EQ(id, p);
    // Two points share the name, so the lookup reports 22 rather than picking one of them.
    EXPECT_EQ(map.GetObjectIDByName(static_cast<dbschema::EMapObjectType>(1), u"Twice", id), 22);
    EXPECT_EQ(map.GetObjectIDByName(static_cast<dbschema::EMapObjectType>(1), u"None", id), 19);
    // {type, count}: 20 geodetic types, 10 layers and 10 styles of a new map, 3 points.
    const std::pair<int, int> counts[] = {{13, 20}, {2, 10}, {12, 10}, {1, 3}, {5, 0}};
    for (const auto& [type, expected] : counts) {
        int count = -1;
        ASSERT_EQ(map.GetObjectsCount(static_cast<dbschema::EMapObjectType>(type), &count), 0) << type;
        EXPECT_EQ(count, expected) << type;
    }
    int unchanged = 7;
    EXPECT_EQ(map.GetObjectsCount(static_cast<dbschema::EMapObjectType>(33), &unchanged), 13);
    // A refused type leaves the output as it was, so callers must look at the result before using
    // the count.
    EXPECT_EQ(unchanged, 7);
    int named = 0;
    ASSERT_EQ(map.CheckObjectName(u"Twice", static_cast<dbschema::EMapObjectType>(1), named), 0);
    EXPECT_EQ(named, 2);
    GeodeticType type;
    // An unknown geodetic type has a code of its own, 16, unlike the 19 of the general lookup.
    EXPECT_EQ(map.GetGeodeticType(type, Util::RandomUuid()), 16);
    const uuid firstType = *PredefinedGeodeticTypes()[0].id;
    ASSERT_EQ(map.GetGeodeticType(type, firstType), 0);
    EXPECT_EQ(type.GetNameString(), PredefinedGeodeticTypes()[0].name);
    EXPECT_EQ(map.DeleteObject(layer0, static_cast<dbschema::EMapObjectType>(2), true, false, false), 24);
    EXPECT_EQ(map.DeleteObject(p, static_cast<dbschema::EMapObjectType>(40), true, false, false), 13);
    // Deletes without being told the type, so the map has to find out from the id that this is a
    // point.
    ASSERT_EQ(map.DeleteObject(p, dbschema::MapObjectNone, true, false, false), 0);
    bool present = true;
    ASSERT_EQ(map.IsShapePresent(p, &present), 0);
    EXPECT_FALSE(present);
}

}  // namespace
}  // namespace mvtest

namespace mvtest {
namespace {

TEST_F(ShapesMap, SpectrumTestsKeepValidChannelValuesOnly) {
    Recorder events;
    map.SetEventsHandler(&events);
    SpectrumTest test;
    test.SetName(u"Site check");
    test.SetRcvName(u"R1");
    test.SetRcvID(u"0042");
    SpectrumMeas meas;
    meas.SetAntennaID(u"ANT");
    meas.SetCableLength(5.5);
    meas.SetWiFi(true);
    meas.SetGSM(true);
    SpectrumMeasChannel noSats;  // C values are numbers but no satellites: not valid
    noSats.SatSys = 1;
    noSats.C_SNR = 44.0;
    // The satellite count stays at its default, so the C group is stored as zeros in spite of its
    // numbers, while the complete AGC group is kept. That gives 1.0 for AGC_Nom and DataFlags 1.
    noSats.C_RMS = 1.5;
    noSats.AGC_Nom = 1;
    noSats.AGC_Meas = 2;
    noSats.AGC_RMS = 0.1;
    SpectrumMeasChannel nanAgc;
    nanAgc.SatSys = 2;
    // One NaN discards the whole AGC group, which is stored as 0.0. The P group is complete and is
    // kept, so this row has DataFlags 4.
    nanAgc.AGC_Nom = std::nan("");
    nanAgc.P_SNR = 40.0;
    nanAgc.P_RMS = 0.5;
    nanAgc.P_SATS = 7;
    meas.AddChannel(noSats);
    meas.AddChannel(nanAgc);
    test.GetMeas()->push_back(meas);
    ASSERT_EQ(map.AddSpectrumTest(test, true), 0);
    // The receiver id keeps its leading zeros because it is text, and a test that belongs to no
    // object stores NULL instead of an empty id.
    EXPECT_EQ(Q("SELECT RCVName||'|'||RCVID||'|'||quote(ObjID) FROM SpectrumTests"), "R1|0042|NULL");
    // Reference: sqlite3 on the stored rows ({SatSys, C_SNR, C_SATS, AGC_Nom, DataFlags}).
    EXPECT_EQ(Q("SELECT group_concat(SatSys||':'||C_SNR||':'||C_SATS||':'||AGC_Nom||':'||DataFlags, ' ') FROM "
                "(SELECT * FROM SpectrumTestMeasData ORDER BY SatSys)"),
              "1:0.0:0:1.0:1 2:0.0:0:0.0:4");
    EXPECT_EQ(Q("SELECT WiFi||GSM||UHF FROM SpectrumTestMeas"), "110");
    // Written past the map to put a connection value in the row that the map does not accept;
    // reading it back below must give 0, not 7.
    Sqlite3(file, "UPDATE SpectrumTestMeas SET AntConnection=7");

    SpectrumTest info;
    ASSERT_EQ(map.GetSpectrumTestInfo(test.GetID(), info), 0);
    EXPECT_EQ(std::u16string(info.GetRcvID()), u"0042");
    ASSERT_EQ(info.GetMeas()->size(), 1u);
    // The info read gives the measurements without their channels. These come with a second read
    // by the measurement's id, which returns both.
    EXPECT_EQ((*info.GetMeas())[0].GetChannelsCount(), 0u);
    SpectrumMeas back;
    ASSERT_EQ(map.GetSpectrumTestMeas((*info.GetMeas())[0].GetID(), back), 0);
    EXPECT_EQ(back.GetChannelsCount(), 2u);
    EXPECT_EQ(back.GetAntennaConnection(), 0);
    EXPECT_TRUE(back.GetWiFi());
    EXPECT_EQ(back.GetCableLength(), 5.5);

    // Measurements and their channel rows must go along with the test. They cause no events of
    // their own, so the list holds one line for the addition and one for the deletion.
    ASSERT_EQ(map.DeleteObject(test.GetID(), static_cast<dbschema::EMapObjectType>(16), true, false, false), 0);
    EXPECT_EQ(Q("SELECT (SELECT count(*) FROM SpectrumTestMeas)+(SELECT count(*) FROM SpectrumTestMeasData)"), "0");
    const std::vector<std::string> expected = {"added " + Hex(test.GetID()), "deleted " + Hex(test.GetID())};
    EXPECT_EQ(events.calls, expected);
    map.SetEventsHandler(nullptr);
}

}  // namespace
}  // namespace mvtest

namespace mvtest {
namespace {

TEST_F(ShapesMap, NotesAndMapCoordinateSystem) {
    EXPECT_EQ(map.GetMapNotes(), u"");
    const std::u16string notes = u"Gate code 1234\nBenchmark \u00e9 north";
    map.SetMapNotes(notes);
    // Read by folder through the static form, without the open map, so the notes must already be
    // on disk when SetMapNotes returns.
    EXPECT_EQ(FieldMapDB::GetMapNotes(U(folder)), notes);
    EXPECT_EQ(ReadBytes(folder + "/notes.txt"), "Gate code 1234\nBenchmark \xc3\xa9 north");  // UTF-8
    const uuid before = map.GetMapCoordSysID();
    // An unknown system is refused with 19, and the map must keep the one it had, in memory as
    // well.
    EXPECT_EQ(map.SetMapCoordSystem(Util::RandomUuid()), 19);
    EXPECT_EQ(map.GetMapCoordSysID(), before);
    const uuid ecef = PredefinedCoordSysIds()[1];
    ASSERT_EQ(map.SetMapCoordSystem(ecef), 0);
    EXPECT_EQ(Q("SELECT hex(CoordSysID) FROM Maps"), Hex(ecef));
    EXPECT_TRUE(map.IsName(u"Site 4"));
    // Names are compared with regard to case, in keeping with the rename, which treats "site 4" as
    // a different folder.
    EXPECT_FALSE(map.IsName(u"site 4"));
}

}  // namespace
}  // namespace mvtest
