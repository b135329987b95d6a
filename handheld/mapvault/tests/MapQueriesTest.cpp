// Query filters, object lists, bulk loading and base-station lists of a map.
// Reference values: the filter texts and cases of the engine's description,
// the sqlite3 program reading the map's file, and `sort -f -V` as a rough
// oracle of the natural name order.
#include "MapTestSupport.h"

#include "filters/QueryFilters.h"
#include "mapdb/FieldMapDB.h"

#include <dbschema/SchemaConstants.h>
#include <utils/NatCompare.h>

#include <algorithm>
#include <cstdio>
#include <sqlbridge/Statement.h>

namespace mvtest {
namespace {

using boost::uuids::uuid;

std::string N(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// The text a filter builds, or "#code" when it fails.
template <class Filter>
std::string Text(Filter& f) {
    const char* t = nullptr;
    const DBRes r = f.GetFilterString(&t);
    return r != 0 ? "#" + std::to_string(r) : t ? t : "(null)";
}

// What a prepared "SELECT ?n" reads back after the filter bound it.
std::string Bound(DBFilter& f, int n) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_stmt* s = nullptr;
    const std::string text = "SELECT ?" + std::to_string(n);
    sqlbridge::PrepareHandle(db, text, &s);
    std::string out = f.SetQueryParams(s) == 0 && sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0)
                          ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0))
                          : "#";
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

TEST(QueryFilters, TextsOfTheDescribedExamples) {
    // The code filter's example: first number 1, CodeID "=" and CodeName "LIKE".
    CodeFilter code;
    code.SetFirstParamNum(1);
    code.SetID(dbschema::RelationEqual, 7);
    code.SetCode(dbschema::RelationLike, u"TR");
    EXPECT_EQ(Text(code), "( ( o.CodeID = ?1 ) AND ( o.CodeName LIKE ?2 ) )");
    EXPECT_EQ(code.GetLastParamNum(), 2);
    EXPECT_EQ(Bound(code, 2), "%TR%");
    // Changing a value keeps the text; changing a relation rebuilds it.
    code.SetCode(dbschema::RelationLike, u"AB");
    EXPECT_TRUE(code.FilterReady());
    code.SetCode(dbschema::RelationEqual, u"AB");
    EXPECT_FALSE(code.FilterReady());
    EXPECT_EQ(Text(code), "( ( o.CodeID = ?1 ) AND ( o.CodeName = ?2 ) )");
    EXPECT_EQ(Bound(code, 2), "AB");

    // The objects filter's example: type 3, layers 0 and 2, one code id, one property.
    KQVObjectsFilter f;
    f.SetObjectType(static_cast<dbschema::EMapObjectType>(3));
    f.SetLayers(0b101);
    CodeFilter byId;
    byId.SetID(dbschema::RelationEqual, 12);
    f.AddCodeFilter(byId);
    ASSERT_EQ(f.AddPropertyFilter(u"Owner", u"City"), 0);
    EXPECT_EQ(Text(f),
              "((o.OType=3)AND(l.LayerNum=0 OR l.LayerNum=2)AND(( ( o.CodeID = ?1 ) ))AND(goitb0.Name=?2 AND "
              "goitb0.Value=?3))");
    // A second property of the same name keeps the first value.
    EXPECT_EQ(f.AddPropertyFilter(u"Owner", u"Other"), 0);
    EXPECT_EQ(f.GetPropertyFilters().size(), 1u);
    EXPECT_EQ(f.GetPropertyFilters()[0].GetValue(), u"City");
}

TEST(QueryFilters, LayerMasksAndFailures) {
    struct Case {
        uint32_t mask;
        const char* text;
    } cases[] = {
        {0, "((o.OType=1))"},
        {1023, "((o.OType=1))"},
        {1024, "((o.OType=1))"},
        {1u << 9 | 1024, "((o.OType=1)AND(l.LayerNum=9))"},
    };
    for (const auto& c : cases) {
        KQVObjectsFilter f;
        f.SetObjectType(static_cast<dbschema::EMapObjectType>(1));
        f.SetLayers(c.mask);
        EXPECT_EQ(Text(f), c.text) << c.mask;
    }
    KQVObjectsFilter none;
    EXPECT_EQ(Text(none), "#13");

    DBWStringFieldValueFilter value;
    value.SetFieldName("o.CodeName");
    value.SetFirstParamNum(3);
    value.SetRelation(static_cast<dbschema::EDataRelation>(1));
    EXPECT_EQ(Text(value), "#12");

    // A code or property filter that cannot be built fails the objects filter
    // instead of widening the list.
    KQVObjectsFilter badCode;
    badCode.SetObjectType(static_cast<dbschema::EMapObjectType>(1));
    CodeFilter wrong;
    wrong.SetCode(static_cast<dbschema::EDataRelation>(1), u"X");
    badCode.AddCodeFilter(wrong);
    EXPECT_EQ(Text(badCode), "#12");
    KQVObjectsFilter badProperty;
    badProperty.SetObjectType(static_cast<dbschema::EMapObjectType>(1));
    badProperty.AddPropertyFilter(u"Owner", u"");
    EXPECT_EQ(Text(badProperty), "#43");
    // A code filter without conditions adds nothing.
    KQVObjectsFilter empty;
    empty.SetObjectType(static_cast<dbschema::EMapObjectType>(1));
    empty.AddCodeFilter(CodeFilter());
    EXPECT_EQ(Text(empty), "((o.OType=1))");
}

class QueryMap : public NewMap {
protected:
    Coords Record(int type, double r1, double r2 = 0, double r3 = 0) {
        Coords c;
        c.SetCoordSysID(map.GetMapCoordSysID());
        c.SetCoordsType(type);
        c.SetR1(r1);
        c.SetR2(r2);
        c.SetR3(r3);
        return c;
    }
    uuid AddPoint(const char16_t* name, int layerIndex, std::vector<Coords> coords = {}, int flags = 0,
                  const char16_t* comment = u"") {
        Shape p(1);
        p.SetName(name);
        p.SetLayer(layer[layerIndex]);
        p.SetCodeComment(comment);
        if (flags & 4) p.SetIsBasePoint(true);
        for (auto& c : coords) p.AddCoords(c);
        p.AddTextData(ObjectTextData{u"Note", std::u16string(u"of ") + name});
        EXPECT_EQ(map.AddShape(p, true), 0);
        return p.GetID();
    }
    std::vector<std::string> Names(const std::vector<MapObjectBase>& list) {
        std::vector<std::string> out;
        for (const auto& o : list) out.push_back(N(o.GetName()));
        return out;
    }
    std::vector<std::string> ByFilter(KQVObjectsFilter& f) {
        std::vector<MapObjectBase> list;
        EXPECT_EQ(map.GetObjectsList(f, list), 0);
        return Names(list);
    }
    KQVObjectsFilter Points() {
        KQVObjectsFilter f;
        f.SetObjectType(static_cast<dbschema::EMapObjectType>(1));
        f.SetLayers(1023);
        f.SetSorting(dbschema::SortName);
        return f;
    }
    MapResource Resource(int type, const uuid& owner, const std::string& path) {
        MapResource r;
        r.SetObjectType(static_cast<dbschema::EMapObjectType>(type));
        r.SetShapeID(owner);
        r.SetPath(U(path));
        r.SetStore(3);
        return r;
    }
};

TEST_F(QueryMap, ListsInNaturalOrderByLayerAndSurvey) {
    AddPoint(u"P10", 0, {Record(2, 1.0)});
    AddPoint(u"p2", 1);
    AddPoint(u"P1", 0, {Record(1, 1.0)});
    // Reference: sort -f -V of the same names.
    std::string oracle;
    if (FILE* p = popen("printf 'P10\\np2\\nP1\\n' | sort -f -V | tr '\\n' ' '", "r")) {
        char buf[64] = {};
        fread(buf, 1, sizeof buf - 1, p);
        pclose(p);
        oracle = buf;
    }
    EXPECT_EQ(oracle, "P1 p2 P10 ");
    auto f = Points();
    EXPECT_EQ(ByFilter(f), (std::vector<std::string>{"P1", "p2", "P10"}));
    f.SetLayers(0b10);
    EXPECT_EQ(ByFilter(f), (std::vector<std::string>{"p2"}));
    f.SetLayers(0);
    EXPECT_TRUE(ByFilter(f).empty());
    f.SetLayers(1023);
    f.SetSurveyFilter(SurveyOnlyWithType2);
    EXPECT_EQ(ByFilter(f), (std::vector<std::string>{"P10"}));
    f.SetSurveyFilter(SurveyOnlyWithoutType2);
    EXPECT_EQ(ByFilter(f), (std::vector<std::string>{"P1", "p2"}));
    f.SetSurveyFilter(SurveyNone);
    // Geodetic type: mode 1 keeps only that type, mode 2 all others.
    Q("UPDATE GeometryObjects SET GeodeticType=X'" + Hex(dbschema::GEODETIC_TYPE_STAKE) + "' WHERE Name='p2'");
    f.SetGeodeticType(dbschema::GEODETIC_TYPE_STAKE);
    EXPECT_EQ(ByFilter(f), (std::vector<std::string>{"p2"}));
    f.SetGeodeticTypeFiltering(KeepAllOthers);
    EXPECT_EQ(ByFilter(f), (std::vector<std::string>{"P1", "P10"}));
    f.ResetGeodeticType();

    // By type: a layer count of 0 lists all layers, whatever the array holds.
    std::vector<MapObjectBase> all;
    DBListSortOrder byName;
    byName.Set(0, 1, 1);
    ASSERT_EQ(map.GetObjectsList(static_cast<dbschema::EMapObjectType>(1), all, nullptr, &layer[1], 0, byName), 0);
    EXPECT_EQ(all.size(), 3u);
    std::vector<MapObjectBase> second;
    ASSERT_EQ(map.GetObjectsList(static_cast<dbschema::EMapObjectType>(1), second, nullptr, &layer[1], 1, byName), 0);
    EXPECT_EQ(Names(second), (std::vector<std::string>{"p2"}));
    EXPECT_EQ(map.GetObjectsList(33, second, nullptr, nullptr, 0, byName), 12);

    unsigned count = 9;
    EXPECT_EQ(map.CheckGeomObjectName(u"P7", &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(map.GetTotalShapesCount(&count), 0);
    EXPECT_EQ(count, 3u);
}

TEST_F(QueryMap, DescriptionIsBoundAndKeepsItsWildcards) {
    AddPoint(u"A", 0, {}, 0, u"O'Brien 50% done");
    AddPoint(u"B", 0, {}, 0, u"O'Brien 5");
    AddPoint(u"C", 0, {}, 0, u"x'); DROP TABLE Coords; --");
    auto f = Points();
    f.SetObjectDescription(u"O'Brien 50%");
    EXPECT_EQ(ByFilter(f), (std::vector<std::string>{"A"}));
    f.SetObjectDescription(u"O'Brien 5_");
    EXPECT_EQ(ByFilter(f), (std::vector<std::string>{"A"}));
    f.SetObjectDescription(u"'); DROP TABLE Coords; --");
    EXPECT_EQ(ByFilter(f), (std::vector<std::string>{"C"}));
    EXPECT_EQ(Q("SELECT count(*) FROM sqlite_master WHERE name='Coords'"), "1");

    // With code and property filters the description takes the next number.
    CodeFilter code;
    code.SetCode(dbschema::RelationEqual, u"");
    f.AddCodeFilter(code);
    f.AddPropertyFilter(u"Note", u"of C");
    EXPECT_EQ(ByFilter(f), (std::vector<std::string>{"C"}));
    EXPECT_EQ(f.GetLastParamNum(), 4);
}

TEST_F(QueryMap, ResourcesAreRestrictedThroughTheirOwners) {
    const uuid a = AddPoint(u"A", 0), b = AddPoint(u"B", 1);
    for (auto r : {Resource(9, a, "Pictures/a.jpg"), Resource(9, b, "Pictures/b.jpg"), Resource(9, uuid(), "c.jpg")})
        ASSERT_EQ(map.AddResource(r, true), 0);
    std::vector<MapObjectBase> list;
    ASSERT_EQ(map.GetObjectsList(static_cast<dbschema::EMapObjectType>(9), list, nullptr, &layer[0], 1, DBListSortOrder()), 0);
    ASSERT_EQ(list.size(), 1u);
    MapResource stored;
    ASSERT_EQ(map.GetResource(stored, list[0].GetID()), 0);
    EXPECT_EQ(stored.GetShapeID(), a);
    list.clear();
    // The owner's geodetic type decides: resources without an owner match none.
    Shape shape;
    ASSERT_EQ(map.GetShape(shape, a, false, false, false, false), 0);
    const uuid stake = dbschema::GEODETIC_TYPE_STAKE;
    ASSERT_EQ(map.GetObjectsList(static_cast<dbschema::EMapObjectType>(9), list, &stake, nullptr, 0, DBListSortOrder()), 0);
    EXPECT_TRUE(list.empty());
}

TEST_F(QueryMap, ShapesListCarriesFlagsAndPointCoordinates) {
    AddPoint(u"B2", 0, {Record(2, 3.0), Record(4, 4.0)}, 4);
    AddPoint(u"B1", 0);
    auto f = Points();
    f.SetLoadCoords(true);
    std::vector<ListedShape> list;
    ASSERT_EQ(map.GetShapesList(f, list), 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(N(list[0].GetName()), "B1");
    EXPECT_EQ(list[0].GetCoordsCount(), 0u);
    EXPECT_EQ(list[1].GetFlags() & 4, 4);
    ASSERT_EQ(list[1].GetCoordsCount(), 2u);
    EXPECT_EQ(list[1].GetCoords(0)->R1 + list[1].GetCoords(1)->R1, 7.0);
    KQVObjectsFilter resources;
    resources.SetObjectType(static_cast<dbschema::EMapObjectType>(9));
    EXPECT_EQ(map.GetShapesList(resources, list), 13);
}

TEST_F(QueryMap, DeleteObjectsByLayerTouchesOnlyThatLayer) {
    const uuid a = AddPoint(u"A", 0), b = AddPoint(u"B", 1), c = AddPoint(u"C", 0);
    std::ofstream(folder + "/Pictures/a.jpg") << "a";
    std::ofstream(folder + "/Pictures/b.jpg") << "b";
    for (auto r : {Resource(9, a, "Pictures/a.jpg"), Resource(9, b, "Pictures/b.jpg")}) ASSERT_EQ(map.AddResource(r, true), 0);
    Shape line(5);
    line.SetName(u"L");
    line.SetLayer(layer[1]);
    line.GetObjectsList().push_back(OrderedObject{c, 1, -1, 0.0});
    ASSERT_EQ(map.AddShape(line, true), 0);
    // Points that are set members cannot go: each is reported, the rest is deleted.
    const dbschema::EMapObjectType types[] = {static_cast<dbschema::EMapObjectType>(9), static_cast<dbschema::EMapObjectType>(1)};
    std::vector<uuid> failed;
    EXPECT_EQ(map.DeleteObjects(types, 2, &layer[0], 1, true, false, false, &failed), dbres::SetMember);
    EXPECT_EQ(failed, std::vector<uuid>{c});
    EXPECT_EQ(Q("SELECT group_concat(Name) FROM (SELECT Name FROM GeometryObjects ORDER BY Name)"), "B,C,L");
    EXPECT_EQ(Q("SELECT Path FROM Resources"), "Pictures/b.jpg");
    EXPECT_FALSE(std::filesystem::exists(folder + "/Pictures/a.jpg"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/Pictures/b.jpg"));
    EXPECT_EQ(Q("PRAGMA foreign_key_check"), "");
}

TEST_F(QueryMap, TruncateEmptiesObjectsAndTheirChildrenInOneUnit) {
    const uuid a = AddPoint(u"A", 0, {Record(2, 1.0)});
    ObjectAttributes attributes;
    ObjectAttribute height;
    height.SetName(u"Height");
    height.SetValue(1.5);
    attributes.Add(height);
    ASSERT_EQ(map.SaveObjectAttributes(attributes, a, true, false), 0);
    SpectrumTest test;
    test.GenerateID();
    test.SetObjID(a);
    ASSERT_EQ(map.AddSpectrumTest(test, true), 0);
    std::ofstream(folder + "/Pictures/a.jpg") << "a";
    const std::string outside = dir.path() + "/outside.jpg";
    std::ofstream(outside) << "o";
    for (auto r : {Resource(9, a, "Pictures/a.jpg"), Resource(9, a, outside)}) ASSERT_EQ(map.AddResource(r, true), 0);
    ASSERT_EQ(map.TruncateObjectTables(), 0);
    EXPECT_EQ(Q("SELECT (SELECT count(*) FROM GeometryObjects) || (SELECT count(*) FROM Coords) || (SELECT count(*) "
                "FROM GeomObjectAttributes) || (SELECT count(*) FROM SpectrumTests) || (SELECT count(*) FROM "
                "Resources) || (SELECT count(*) FROM GeomObjectInfo) || (SELECT count(*) FROM Layers)"),
              "00000010");
    EXPECT_FALSE(std::filesystem::exists(folder + "/Pictures/a.jpg"));
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_EQ(map.GetForeignKeysSwitch(), dbres::ForeignKeysOn);
    EXPECT_EQ(Q("PRAGMA foreign_key_check"), "");
}

// Names that the natural order holds equal (the same letters in other
// cases) keep among themselves the order a sort by that comparison gives the
// rows as the statement returns them (by their stored names): the list's
// sort by keys must make the same moves.
TEST_F(QueryMap, FilteredListKeepsEqualNamesWhereTheComparisonSortPutsThem) {
    std::vector<std::string> names;
    for (int number = 0; number < 40; ++number)
        for (int cases = 0; cases < 8; ++cases) {
            std::string name = "ptx" + std::to_string(number);
            for (int i = 0; i < 3; ++i)
                if (cases >> i & 1) name[i] = static_cast<char>(name[i] - 'a' + 'A');
            names.push_back(name);
        }
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[(i * 97) % names.size()];
        AddPoint(std::u16string(name.begin(), name.end()).c_str(), static_cast<int>(i % 2));
    }
    std::vector<std::u16string> want;
    for (const std::string& n : names) want.emplace_back(n.begin(), n.end());
    std::sort(want.begin(), want.end());
    std::sort(want.begin(), want.end(),
              [](const std::u16string& a, const std::u16string& b) { return wcsnatcmpi(a.c_str(), b.c_str()) < 0; });
    std::vector<std::string> expected;
    for (const std::u16string& n : want) expected.push_back(N(n));
    auto f = Points();
    EXPECT_EQ(ByFilter(f), expected);
}

// Many shapes stored out of order, loaded in natural order of their names
// (as `sort -f -V` puts S1 s2 ... S10), each with its own record and text
// however far the sort moved it.
TEST_F(QueryMap, BulkLoadMovesEveryShapeWithItsOwnRecords) {
    constexpr int kShapes = 300;
    for (int i = 0; i < kShapes; ++i) {
        const int k = (i * 7919) % kShapes;
        const std::string name = (k % 2 ? "s" : "S") + std::to_string(k);
        const std::u16string wide(name.begin(), name.end());
        AddPoint(wide.c_str(), k % 2, {Record(2, k, -k)});
    }
    std::vector<SimpleShape> points;
    ASSERT_EQ(map.GetAllObjects(&points, 1 | 2, static_cast<dbschema::EMapObjectType>(1), -1, nullptr, nullptr), 0);
    ASSERT_EQ(points.size(), static_cast<size_t>(kShapes));
    for (int k = 0; k < kShapes; ++k) {
        const std::string name = (k % 2 ? "s" : "S") + std::to_string(k);
        EXPECT_EQ(N(points[k].GetName()), name);
        ASSERT_EQ(points[k].GetCoordsCount(), 1u) << name;
        EXPECT_EQ(points[k].GetCoordsList()[0].GetR1(), k) << name;
        EXPECT_EQ(points[k].GetCoordsList()[0].GetR2(), -k) << name;
        ASSERT_EQ(points[k].GetTextData().size(), 1u) << name;
        EXPECT_EQ(N(points[k].GetTextData()[0].Value), "of " + name);
    }
}

// A table pass that breaks off with an error fails the load, also when a
// later pass reads its table to the end. The records are read through a
// view whose last row raises an integer overflow, after the rows before it.
TEST_F(QueryMap, BulkLoadFailsWhenAPassBreaksOff) {
    for (const char16_t* name : {u"A1", u"A2", u"A3"}) AddPoint(name, 0, {Record(2, 1.0)});
    const char* rename =
        "ALTER TABLE Coords RENAME TO CoordsKept;"
        "CREATE VIEW Coords AS SELECT * FROM CoordsKept WHERE abs(CASE WHEN rowid = "
        "(SELECT max(rowid) FROM CoordsKept) THEN -9223372036854775807 - 1 ELSE 0 END) >= 0;";
    ASSERT_EQ(sqlite3_exec(map.GetDB(), rename, nullptr, nullptr, nullptr), SQLITE_OK);
    std::vector<SimpleShape> points;
    EXPECT_NE(map.GetAllObjects(&points, 1 | 2, static_cast<dbschema::EMapObjectType>(1), -1, nullptr, nullptr), 0);
    points.clear();
    // Without the records' pass the same load succeeds.
    EXPECT_EQ(map.GetAllObjects(&points, 2, static_cast<dbschema::EMapObjectType>(1), -1, nullptr, nullptr), 0);
    EXPECT_EQ(points.size(), 3u);
}

TEST_F(QueryMap, BulkLoadsMatchSingleReads) {
    const uuid p1 = AddPoint(u"P10", 0, {Record(2, 1.0), Record(4, 2.0)}, 4);
    const uuid p2 = AddPoint(u"p2", 1, {Record(1, 3.0)});
    AddPoint(u"P1", 0);
    Shape line(5);
    line.SetName(u"Line");
    line.SetLayer(layer[0]);
    line.GetObjectsList().push_back(OrderedObject{p1, 1, -1, 0.0});
    line.GetObjectsList().push_back(OrderedObject{p2, 1, -1, 0.0});
    line.AddTextData(ObjectTextData{u"Kind", u"Fence"});
    ASSERT_EQ(map.AddShape(line, true), 0);
    for (auto r :
         {Resource(9, p1, "Pictures/a.jpg"), Resource(10, line.GetID(), "Media/b.wav"), Resource(9, uuid(), "Pictures/map.jpg")})
        ASSERT_EQ(map.AddResource(r, true), 0);

    std::vector<SimpleShape> points;
    ASSERT_EQ(map.GetAllObjects(&points, 0, static_cast<dbschema::EMapObjectType>(1), -1, nullptr, nullptr), 0);
    std::vector<std::string> names;
    for (const auto& p : points) names.push_back(N(p.GetName()));
    EXPECT_EQ(names, (std::vector<std::string>{"P1", "p2", "P10"}));
    EXPECT_EQ(points[2].GetCoordsCount(), 0u);
    points.clear();
    ASSERT_EQ(map.GetAllObjects(&points, 1 | 2, static_cast<dbschema::EMapObjectType>(1), -1, nullptr, nullptr), 0);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[2].GetCoordsCount(), 2u);
    EXPECT_EQ(points[1].GetTextData().at(0).Value, u"of p2");

    struct Progress : ProgressWindow::IProgressCB {
        double share = 0;
        void SetStepCount(unsigned) override {}
        void Step() override {}
        void SetShareSize(double s) override { share = s; }
    } progress;
    points.clear();
    ASSERT_EQ(map.GetAllObjects(&points, 1 | 2 | 4, dbschema::MapObjectNone, 0, nullptr, &progress), 0);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].GetID(), p1);
    EXPECT_EQ(points[0].GetCoordsCount(), 2u);
    ASSERT_EQ(points[0].GetTextData().size(), 1u);
    EXPECT_EQ(progress.share, 1.0);
    EXPECT_EQ(map.GetAllObjects(&points, 0, dbschema::MapObjectNone, 12, nullptr, nullptr), 1);

    // Whole shapes: equal to one GetShape each; the map's own resource belongs to none.
    std::vector<Shape> shapes;
    ASSERT_EQ(map.GetAllShapes(&shapes), 0);
    ASSERT_EQ(shapes.size(), 4u);
    for (const Shape& bulk : shapes) {
        Shape one;
        ASSERT_EQ(map.GetShape(one, bulk.GetID(), true, true, true, true), 0);
        EXPECT_EQ(N(bulk.GetName()), N(one.GetName()));
        EXPECT_EQ(bulk.GetCoordsCount(), one.GetCoordsCount());
        for (size_t i = 0; i < one.GetCoordsCount(); ++i)
            EXPECT_EQ(bulk.GetCoords(static_cast<int>(i))->GetID(), one.GetCoords(static_cast<int>(i))->GetID());
        ASSERT_EQ(bulk.GetObjectsList().size(), one.GetObjectsList().size());
        for (size_t i = 0; i < one.GetObjectsList().size(); ++i) {
            EXPECT_EQ(bulk.GetObjectsList()[i].ObjID, one.GetObjectsList()[i].ObjID);
            EXPECT_EQ(bulk.GetObjectsList()[i].Num, one.GetObjectsList()[i].Num);
        }
        ASSERT_EQ(bulk.GetResources().size(), one.GetResources().size());
        for (size_t i = 0; i < one.GetResources().size(); ++i)
            EXPECT_EQ(bulk.GetResources()[i].GetPath(), one.GetResources()[i].GetPath());
        ASSERT_EQ(bulk.GetTextData().size(), one.GetTextData().size());
        for (size_t i = 0; i < one.GetTextData().size(); ++i) EXPECT_EQ(bulk.GetTextData()[i].Value, one.GetTextData()[i].Value);
    }
}

TEST_F(QueryMap, ShapesOfOneTypeMatchSingleReads) {
    // Records out of time order and with equal times: the single read orders by time, then as stored.
    auto timed = [&](double r1, double time) {
        Coords c = Record(2, r1);
        c.SetTime(time);
        return c;
    };
    const uuid p1 = AddPoint(u"A", 0, {timed(1, 60002), timed(2, 60001), timed(3, 60002), timed(4, 60001)});
    AddPoint(u"B", 1);
    AddPoint(u"C", 0, {timed(5, 60000)});
    Shape line(15);
    line.SetName(u"Fence");
    line.SetLayer(layer[0]);
    line.AddCoords(timed(9, 1));
    line.AddTextData(ObjectTextData{u"Kind", u"Fence"});
    ASSERT_EQ(map.AddShape(line, true), 0);
    // A text row without a name is no text data to the single read either.
    Q("INSERT INTO GeomObjectInfo(ObjID,Name,Value) VALUES(x'" +
      Q("SELECT hex(ID) FROM GeometryObjects WHERE "
        "Name='A'") +
      "','','none')");
    Q("INSERT INTO GeomObjectInfo(ObjID,Name,Value) VALUES(x'" +
      Q("SELECT hex(ID) FROM GeometryObjects WHERE "
        "Name='A'") +
      "','Second','2')");

    std::vector<Shape> points;
    ASSERT_EQ(map.GetShapesOfType(static_cast<dbschema::EMapObjectType>(1), &points, true, true), 0);
    ASSERT_EQ(points.size(), 3u);
    for (const Shape& bulk : points) {
        Shape one;
        ASSERT_EQ(map.GetShape(one, bulk.GetID(), true, false, false, true), 0);
        EXPECT_EQ(N(bulk.GetName()), N(one.GetName()));
        ASSERT_EQ(bulk.GetCoordsCount(), one.GetCoordsCount());
        for (size_t i = 0; i < one.GetCoordsCount(); ++i)
            EXPECT_EQ(bulk.GetCoordsList()[i].GetR1(), one.GetCoordsList()[i].GetR1()) << N(one.GetName()) << i;
        ASSERT_EQ(bulk.GetTextData().size(), one.GetTextData().size());
        for (size_t i = 0; i < one.GetTextData().size(); ++i) EXPECT_EQ(bulk.GetTextData()[i].Value, one.GetTextData()[i].Value);
        if (bulk.GetID() == p1) {
            std::vector<double> r1;
            for (const Coords& c : bulk.GetCoordsList()) r1.push_back(c.GetR1());
            EXPECT_EQ(r1, (std::vector<double>{2, 4, 1, 3}));
            EXPECT_EQ(bulk.GetTextData().size(), 2u);
        }
    }
    // Without coordinates and texts only the rows; a type without shapes adds none.
    std::vector<Shape> lines;
    ASSERT_EQ(map.GetShapesOfType(static_cast<dbschema::EMapObjectType>(15), &lines, false, false), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].GetCoordsCount(), 0u);
    EXPECT_TRUE(lines[0].GetTextData().empty());
    ASSERT_EQ(map.GetShapesOfType(static_cast<dbschema::EMapObjectType>(6), &lines, true, true), 0);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(map.GetShapesOfType(static_cast<dbschema::EMapObjectType>(1), nullptr, true, true), 13);
    map.CloseDB();
    EXPECT_EQ(map.GetShapesOfType(static_cast<dbschema::EMapObjectType>(1), &lines, true, true), 3);
}

TEST_F(QueryMap, BaseStationBoxListsAndWritesBack) {
    AddPoint(u"Full", 0, {Record(5, 10.0, 20.0, 30.0), Record(4, 11.0, 21.0, 31.0), Record(3, 0, 0, 0), Record(2, 0, 0, 0)});
    AddPoint(u"Half", 0, {Record(5, 10.0, 20.0, 30.0), Record(4, 12.0, 22.0, 32.0)});
    AddPoint(u"Near", 0, {Record(5, 10.0, 20.0, 30.5), Record(4, 1.0), Record(3, 0), Record(2, 0)});
    // A zero box holds only exact positions; the half entry is counted, not listed.
    EXPECT_EQ(map.GetBaseStationAdjustmentCount(10, 0, 20, 0, 30, 0), 2);
    std::vector<BaseStationAdjustmentCoords> list;
    ASSERT_EQ(map.GetBaseStationAdjustmentList(10, 0, 20, 0, 30, 0, list), 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Coords[2].R1, 11.0);
    EXPECT_FALSE(list[0].Coords[1].ID.is_nil());
    EXPECT_EQ(map.GetBaseStationAdjustmentCount(10, 0, 20, 0, 30, 0.5), 3);
    ASSERT_EQ(map.GetBaseStationAdjustmentList(10, 0, 20, 0, 30, 0, list), 0);
    EXPECT_EQ(list.size(), 2u);
    list.resize(1);

    const std::string before = Q("SELECT group_concat(hex(ID)||R1) FROM Coords");
    list[0].Flags = 0;
    ASSERT_EQ(map.SetBaseStationAdjustmentList(list, true), 0);
    EXPECT_EQ(Q("SELECT group_concat(hex(ID)||R1) FROM Coords"), before);
    // Flag 4 writes the type-3 record; a null id creates it from the type-5 one.
    CoordsAndIDTime moved = list[0].Coords[0];
    moved.R1 = 99.0;
    moved.ID = list[0].Coords[1].ID;
    list[0].SetElement1(moved);
    ASSERT_EQ(map.SetBaseStationAdjustmentList(list, true), 0);
    EXPECT_EQ(Q("SELECT R1 FROM Coords WHERE hex(ID)='" + Hex(list[0].Coords[1].ID) + "'"), "99.0");
    list[0].Coords[1].ID = uuid();
    ASSERT_EQ(map.SetBaseStationAdjustmentList(list, true), 0);
    EXPECT_EQ(Q("SELECT count(*) FROM Coords WHERE CoordsType=3 AND R1=99.0"), "2");
}

// An object with several records of a type gives an entry for every choice
// of them, in the order the four-way join of its records gives: the sqlite3
// program runs that join over the same file.
TEST_F(QueryMap, BaseStationBoxGivesEveryChoiceInTheOrderOfTheJoin) {
    auto at = [this](int type, double r1, double time) {
        Coords c = Record(type, r1, 20.0, 30.0);
        c.SetTime(time);
        return c;
    };
    // Times out of order, two of one moment (kept in the order of writing),
    // and two type-5 records of one object in the box.
    AddPoint(u"Many", 0,
             {at(4, 41, 9.0), at(3, 31, 4.0), at(2, 21, 6.0), at(5, 10.0, 2.0), at(4, 42, 3.0), at(3, 32, 4.0), at(1, 0, 1.0),
              at(2, 22, 5.0), at(5, 10.5, 7.0), at(2, 23, 8.0)});
    AddPoint(u"One", 0, {at(5, 10.2, 1.0), at(4, 43, 1.5), at(3, 33, 1.6), at(2, 24, 1.7)});
    AddPoint(u"NoTwo", 0, {at(5, 10.1, 1.0), at(4, 44, 1.5), at(3, 34, 1.6)});
    AddPoint(u"Outside", 0, {at(5, 50.0, 1.0), at(4, 45, 1.5), at(3, 35, 1.6), at(2, 25, 1.7)});
    std::vector<BaseStationAdjustmentCoords> list;
    ASSERT_EQ(map.GetBaseStationAdjustmentList(10.5, 0.5, 20, 0, 30, 0, list), 0);
    std::string got;
    for (const auto& e : list) {
        for (int k : {0, 2, 1, 3}) got += Hex(e.Coords[k].ID) + (k == 3 ? "\n" : "|");
        EXPECT_EQ(e.Coords[2].R1 > 40, true);
        EXPECT_EQ(e.Coords[1].R1, 0.0);  // of types 3 and 2 only the id and time
    }
    const std::string join =
        Q("SELECT hex(C1.ID),hex(C2.ID),hex(C3.ID),hex(C4.ID) FROM Coords AS C1 CROSS JOIN Coords AS C2 ON "
          "C1.GeomObjID=C2.GeomObjID CROSS JOIN Coords AS C3 ON C1.GeomObjID=C3.GeomObjID CROSS JOIN Coords AS C4 ON "
          "C1.GeomObjID=C4.GeomObjID WHERE C1.CoordsType=5 AND C1.R1>=10 AND C1.R1<=11 AND C1.R2>=20 AND C1.R2<=20 "
          "AND C1.R3>=30 AND C1.R3<=30 AND C2.CoordsType=4 AND C3.CoordsType=3 AND C4.CoordsType=2");
    EXPECT_EQ(Trim(got), join);
    // The box walks its records by place: the entry of "One" (10.2) comes
    // between those of the two type-5 records of "Many".
    ASSERT_EQ(list.size(), 25u);
    EXPECT_EQ(list[12].Coords[0].R1, 10.2);
    EXPECT_EQ(list[12].Coords[2].R1, 43.0);
    EXPECT_EQ(list[12].Coords[1].CTime, 1.6);
    EXPECT_EQ(list[12].Coords[3].CTime, 1.7);
}

// The box reads the type-5 records through their own index, not a scan of
// every record; a file made before that index gets it when opened.
TEST_F(QueryMap, BaseStationBoxSearchesThroughTheCoordinatesIndex) {
    const std::string box =
        "EXPLAIN QUERY PLAN SELECT C1.ID FROM Coords AS C1 CROSS JOIN Coords AS C2 ON C1.GeomObjID=C2.GeomObjID "
        "WHERE C1.CoordsType=5 AND C1.R1>=1 AND C1.R1<=2 AND C1.R2>=1 AND C1.R2<=2 AND C1.R3>=1 AND C1.R3<=2 AND "
        "C2.CoordsType=4";
    EXPECT_NE(Q(box).find("ind_Coords_CoordsType_R1_R2_R3"), std::string::npos) << Q(box);
    map.CloseDB();
    Q("DROP INDEX ind_Coords_CoordsType_R1_R2_R3");
    ASSERT_EQ(map.OpenDB(), 0);
    EXPECT_EQ(Q("SELECT count(*) FROM sqlite_master WHERE name='ind_Coords_CoordsType_R1_R2_R3'"), "1");
    EXPECT_EQ(Q("PRAGMA integrity_check"), "ok");
}

}  // namespace
}  // namespace mvtest
