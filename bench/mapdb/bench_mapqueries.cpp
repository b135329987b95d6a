// Map queries over 100,000 points (a quarter carrying records of types 5,
// 4, 3 and 2): the bulk load with coordinates and texts (beside the same
// rows read bare, a floor, and kept in plain structures), a filtered list
// sorted by name (beside the same read bare, a floor, and kept plainly), and the base-station box, each beside bare SQLite
// statements reading the same rows; for the box also an SQLite R*-tree over
// the type-5 records (built once, exact bounds rechecked) as the area anchor,
// each box anchor both compiled at every call and kept prepared.
#include "mapdb/FieldMapDB.h"
#include "mztest/TestFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>
#include <unistd.h>
#include <utils/NatCompare.h>
#include <sqlbridge/Statement.h>

namespace {

using namespace q7kdatabase;

constexpr int kPoints = 100000;
constexpr int kRow = 316;  // points a grid row, 300 m apart
constexpr double kSpacing = 300.0;
constexpr double kBoxHalf = 500.0;  // a 1 km box
// A grid point of a base station (every fourth point), with two more inside the box.
const double kCentre[3] = {148 * kSpacing, 150 * kSpacing, 100.0};

struct Map {
    std::string folder;
    FieldMapDB db;
    Map() {
        folder = mztest::MakeTempFolder("bench-mapqueries").string() + "/Site";
        db.SetDBDir(std::u16string(folder.begin(), folder.end()));
        db.Create();
        boost::uuids::uuid layers[2]{};
        db.GetLayerID(&layers[0], 0);
        db.GetLayerID(&layers[1], 1);
        db.BeginTransaction();
        for (int i = 0; i < kPoints; ++i) {
            Shape p(1);
            const std::string number = std::to_string(i);
            p.SetName(u"P" + std::u16string(number.begin(), number.end()));
            p.SetLayer(layers[i % 2]);
            p.SetCodeName(i % 3 == 0 ? u"TREE" : u"POLE");
            const double x = (i % kRow) * kSpacing, y = (i / kRow) * kSpacing;
            static const std::vector<int> kBase = {2, 5, 4, 3}, kPlain = {2};
            for (int type : i % 4 == 0 ? kBase : kPlain) {
                Coords c;
                c.SetCoordSysID(db.GetMapCoordSysID());
                c.SetCoordsType(type);
                c.SetR1(x);
                c.SetR2(y);
                c.SetR3(100.0);
                p.AddCoords(c);
            }
            p.AddTextData(ObjectTextData{u"Code", u"TREE"});
            p.AddTextData(ObjectTextData{u"Note", u"checked"});
            db.AddShape(p, false);
        }
        db.CommitTransaction();
    }
    ~Map() {
        db.CloseDB();
        std::filesystem::remove_all(std::filesystem::path(folder).parent_path());
    }
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        sqlbridge::PrepareHandle(db.GetDB(), sql, &s);
        return s;
    }
    // Steps every row, touching each column as a reader would.
    double Drain(const char* sql, int binds = 0, const double* values = nullptr) {
        sqlite3_stmt* s = Prepare(sql);
        const double sum = Drain(s, binds, values);
        sqlite3_finalize(s);
        return sum;
    }
    // The same over a statement kept prepared, reset for the next call.
    static double Drain(sqlite3_stmt* s, int binds, const double* values) {
        for (int i = 0; i < binds; ++i) sqlite3_bind_double(s, i + 1, values[i]);
        double sum = 0;
        while (sqlite3_step(s) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                sum += sqlite3_column_type(s, c) == SQLITE_TEXT ? sqlite3_column_bytes16(s, c) : sqlite3_column_double(s, c);
        sqlite3_reset(s);
        return sum;
    }
};

Map& TheMap() {
    static Map map;
    return map;
}

const double* Box() {
    static const double box[6] = {kCentre[0] - kBoxHalf, kCentre[0] + kBoxHalf, kCentre[1] - kBoxHalf,
                                  kCentre[1] + kBoxHalf, kCentre[2] - kBoxHalf, kCentre[2] + kBoxHalf};
    return box;
}

// FNV-1a over the shapes in their order: names, coordinates and texts (the ids are new each run).
uint64_t Digest(const std::vector<SimpleShape>& shapes) {
    uint64_t h = 0xCBF29CE484222325ull;
    auto add = [&](const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 0x100000001B3ull;
    };
    for (const SimpleShape& s : shapes) {
        add(s.GetNameString().data(), s.GetNameString().size() * 2);
        for (const Coords& c : s.GetCoordsList()) {
            const double v[3] = {c.GetR1(), c.GetR2(), c.GetR3()};
            add(v, sizeof v);
        }
        for (const ObjectTextData& t : s.GetTextData())
            add(t.Name.data(), t.Name.size() * 2), add(t.Value.data(), t.Value.size() * 2);
    }
    return h;
}

void BM_GetAllObjects(benchmark::State& state) {
    Map& m = TheMap();
    uint64_t digest = 0;
    for (auto _ : state) {
        std::vector<SimpleShape> shapes;
        m.db.GetAllObjects(&shapes, 1 | 2, static_cast<dbschema::EMapObjectType>(1), -1, nullptr, nullptr);
        benchmark::DoNotOptimize(shapes.data());
        state.counters["rows"] = static_cast<double>(shapes.size());
        state.PauseTiming();
        digest = Digest(shapes);
        state.ResumeTiming();
    }
    std::fprintf(stderr, "GetAllObjects digest %016llx\n", static_cast<unsigned long long>(digest));
}

// A floor: it reads the same rows but keeps none of them.
void BM_BareAllObjects(benchmark::State& state) {
    Map& m = TheMap();
    for (auto _ : state) {
        double sum = m.Drain("SELECT * FROM GeometryObjects WHERE OType=1 ORDER BY Name");
        sum += m.Drain("SELECT * FROM Coords");
        sum += m.Drain("SELECT ObjID,Name,Value FROM GeomObjectInfo");
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel("floor: reads the rows, keeps nothing");
}

// The bulk load written plainly on the same libraries, like for like: every
// column of the same rows kept in plain structures (ids, texts, numbers),
// each record given to its shape through a hash of the ids, the shapes sorted
// by wcsnatcmpi.
struct PlainId {
    unsigned char bytes[16];
    bool operator==(const PlainId& o) const { return std::memcmp(bytes, o.bytes, 16) == 0; }
};
struct PlainIdHash {
    size_t operator()(const PlainId& id) const {
        uint64_t a, b;
        std::memcpy(&a, id.bytes, 8);
        std::memcpy(&b, id.bytes + 8, 8);
        return static_cast<size_t>(a ^ (b * 0x9E3779B97F4A7C15ull));
    }
};
// The columns of a row by kind, as the schema gives them.
template <size_t Ids, size_t Texts, size_t Numbers>
struct PlainRow {
    PlainId ids[Ids];
    std::u16string texts[Texts];
    double numbers[Numbers];
    void Read(sqlite3_stmt* s, const int (&idColumns)[Ids], const int (&textColumns)[Texts],
              const int (&numberColumns)[Numbers]) {
        for (size_t i = 0; i < Ids; ++i) {
            std::memset(ids[i].bytes, 0, 16);
            if (sqlite3_column_type(s, idColumns[i]) == SQLITE_BLOB && sqlite3_column_bytes(s, idColumns[i]) >= 16)
                std::memcpy(ids[i].bytes, sqlite3_column_blob(s, idColumns[i]), 16);
        }
        for (size_t i = 0; i < Texts; ++i) {
            const auto* t = static_cast<const char16_t*>(sqlite3_column_text16(s, textColumns[i]));
            texts[i].assign(t ? t : u"", static_cast<size_t>(sqlite3_column_bytes16(s, textColumns[i])) / 2);
        }
        for (size_t i = 0; i < Numbers; ++i) numbers[i] = sqlite3_column_double(s, numberColumns[i]);
    }
};
using PlainCoords = PlainRow<5, 2, 36>;
struct PlainShape : PlainRow<5, 7, 14> {
    std::vector<PlainCoords> coords;
    std::vector<std::pair<std::u16string, std::u16string>> texts;
};

void BM_PlainAllObjects(benchmark::State& state) {
    Map& m = TheMap();
    static const int kShapeIds[] = {0, 4, 5, 19, 22}, kShapeTexts[] = {1, 13, 14, 15, 16, 18, 23},
                     kShapeNumbers[] = {2, 3, 6, 7, 8, 9, 10, 11, 12, 17, 20, 21, 24, 25};
    static const int kCoordIds[] = {0, 3, 5, 6, 11}, kCoordTexts[] = {1, 7};
    static const auto kCoordNumbers = [] {
        std::array<int, 36> n{};
        for (int c = 0, k = 0; c < 43; ++c)
            if (c != 0 && c != 1 && c != 3 && c != 5 && c != 6 && c != 7 && c != 11) n[k++] = c;
        return n;
    }();
    int coordNumbers[36];
    std::copy(kCoordNumbers.begin(), kCoordNumbers.end(), coordNumbers);
    uint64_t digest = 0;
    for (auto _ : state) {
        std::vector<PlainShape> shapes;
        std::unordered_map<PlainId, size_t, PlainIdHash> places;
        sqlite3_stmt* s = m.Prepare("SELECT * FROM GeometryObjects WHERE OType=1 ORDER BY Name");
        while (sqlite3_step(s) == SQLITE_ROW) {
            shapes.emplace_back().Read(s, kShapeIds, kShapeTexts, kShapeNumbers);
            places.emplace(shapes.back().ids[0], shapes.size() - 1);
        }
        sqlite3_finalize(s);
        s = m.Prepare("SELECT * FROM Coords");
        while (sqlite3_step(s) == SQLITE_ROW) {
            PlainCoords c;
            c.Read(s, kCoordIds, kCoordTexts, coordNumbers);
            if (auto at = places.find(c.ids[1]); at != places.end()) shapes[at->second].coords.push_back(std::move(c));
        }
        sqlite3_finalize(s);
        s = m.Prepare("SELECT ObjID,Name,Value FROM GeomObjectInfo");
        while (sqlite3_step(s) == SQLITE_ROW) {
            PlainId id{};
            std::memcpy(id.bytes, sqlite3_column_blob(s, 0), 16);
            const auto* name = static_cast<const char16_t*>(sqlite3_column_text16(s, 1));
            const auto* value = static_cast<const char16_t*>(sqlite3_column_text16(s, 2));
            if (auto at = places.find(id); at != places.end() && name && *name)
                shapes[at->second].texts.emplace_back(name, value ? value : u"");
        }
        sqlite3_finalize(s);
        std::sort(shapes.begin(), shapes.end(), [](const PlainShape& a, const PlainShape& b) {
            return wcsnatcmpi(a.PlainRow::texts[0].c_str(), b.PlainRow::texts[0].c_str()) < 0;
        });
        benchmark::DoNotOptimize(shapes.data());
        state.PauseTiming();
        uint64_t h = 0xCBF29CE484222325ull;
        auto add = [&](const void* p, size_t n) {
            for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 0x100000001B3ull;
        };
        for (const PlainShape& p : shapes) {
            add(p.PlainRow::texts[0].data(), p.PlainRow::texts[0].size() * 2);
            for (const PlainCoords& c : p.coords) add(c.numbers + 6, 3 * sizeof(double));  // R1, R2, R3 (columns 13 to 15)
            for (const auto& [name, value] : p.texts) add(name.data(), name.size() * 2), add(value.data(), value.size() * 2);
        }
        digest = h;
        state.ResumeTiming();
    }
    std::fprintf(stderr, "plain bulk load digest %016llx\n", static_cast<unsigned long long>(digest));
}

KQVObjectsFilter TreesOnTwoLayers() {
    KQVObjectsFilter f;
    f.SetObjectType(static_cast<dbschema::EMapObjectType>(1));
    f.SetLayers(0b11);
    f.SetSorting(dbschema::SortName);
    CodeFilter code;
    code.SetCode(dbschema::RelationEqual, u"TREE");
    f.AddCodeFilter(code);
    return f;
}

// FNV-1a over a listed order: each object's name and id.
template <class List, class Name, class Id>
uint64_t ListDigest(const List& list, Name name, Id id) {
    uint64_t h = 0xCBF29CE484222325ull;
    auto add = [&](const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 0x100000001B3ull;
    };
    for (const auto& e : list) {
        const std::u16string& n = name(e);
        add(n.data(), n.size() * 2);
        add(id(e), 16);
    }
    return h;
}

const char* const kTreesOnTwoLayers =
    "SELECT o.ID,o.Name,o.CTime,o.GeodeticType FROM GeometryObjects AS o LEFT JOIN Layers AS l ON "
    "o.Layer=l.ID WHERE o.OType=1 AND (l.LayerNum=0 OR l.LayerNum=1) AND o.CodeName='TREE' ORDER BY o.Name";

void BM_FilteredList(benchmark::State& state) {
    Map& m = TheMap();
    uint64_t digest = 0;
    for (auto _ : state) {
        KQVObjectsFilter f = TreesOnTwoLayers();
        std::vector<MapObjectBase> list;
        m.db.GetObjectsList(f, list);
        benchmark::DoNotOptimize(list.data());
        state.counters["rows"] = static_cast<double>(list.size());
        state.PauseTiming();
        digest = ListDigest(
            list, [](const MapObjectBase& o) -> const std::u16string& { return o.GetNameString(); },
            [](const MapObjectBase& o) { return o.GetID().data; });
        state.ResumeTiming();
    }
    std::fprintf(stderr, "filtered list digest %016llx\n", static_cast<unsigned long long>(digest));
}

void BM_BareFilteredList(benchmark::State& state) {
    Map& m = TheMap();
    for (auto _ : state) benchmark::DoNotOptimize(m.Drain(kTreesOnTwoLayers));
    state.SetLabel("floor: reads the rows, keeps nothing");
}

// The filtered list written plainly on the same libraries, like for like:
// the same statement, each row's id, name, time and type kept in a plain
// structure, the list sorted by wcsnatcmpi as the map sorts its names.
void BM_PlainFilteredList(benchmark::State& state) {
    Map& m = TheMap();
    struct Listed {
        PlainId id;
        double time;
        int type;
        std::u16string name;
    };
    uint64_t digest = 0;
    for (auto _ : state) {
        std::vector<Listed> list;
        sqlite3_stmt* s = m.Prepare(kTreesOnTwoLayers);
        while (sqlite3_step(s) == SQLITE_ROW) {
            Listed& e = list.emplace_back();
            std::memset(e.id.bytes, 0, 16);
            if (sqlite3_column_type(s, 0) == SQLITE_BLOB && sqlite3_column_bytes(s, 0) >= 16)
                std::memcpy(e.id.bytes, sqlite3_column_blob(s, 0), 16);
            const auto* t = static_cast<const char16_t*>(sqlite3_column_text16(s, 1));
            e.name.assign(t ? t : u"", static_cast<size_t>(sqlite3_column_bytes16(s, 1)) / 2);
            e.time = sqlite3_column_double(s, 2);
            e.type = 1;
        }
        sqlite3_finalize(s);
        std::sort(list.begin(), list.end(),
                  [](const Listed& a, const Listed& b) { return wcsnatcmpi(a.name.c_str(), b.name.c_str()) < 0; });
        benchmark::DoNotOptimize(list.data());
        state.PauseTiming();
        digest = ListDigest(
            list, [](const Listed& e) -> const std::u16string& { return e.name; }, [](const Listed& e) { return e.id.bytes; });
        state.ResumeTiming();
    }
    std::fprintf(stderr, "plain filtered list digest %016llx\n", static_cast<unsigned long long>(digest));
}

// FNV-1a over the box's entries: the coordinates of each record and which records were found.
uint64_t Digest(const std::vector<BaseStationAdjustmentCoords>& list) {
    uint64_t h = 0xCBF29CE484222325ull;
    auto add = [&](const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 0x100000001B3ull;
    };
    for (const BaseStationAdjustmentCoords& e : list)
        for (const CoordsAndIDTime& c : e.Coords) {
            const double v[3] = {c.R1, c.R2, c.R3};
            const bool found = !c.ID.is_nil();
            add(v, sizeof v);
            add(&found, 1);
        }
    return h;
}

void BM_BaseStationBox(benchmark::State& state) {
    Map& m = TheMap();
    for (auto _ : state) {
        std::vector<BaseStationAdjustmentCoords> list;
        m.db.GetBaseStationAdjustmentList(kCentre[0], kBoxHalf, kCentre[1], kBoxHalf, kCentre[2], kBoxHalf, list);
        benchmark::DoNotOptimize(list.data());
        state.counters["rows"] = static_cast<double>(list.size());
    }
    // one more query off the clock, a pause costing more than a box
    std::vector<BaseStationAdjustmentCoords> list;
    m.db.GetBaseStationAdjustmentList(kCentre[0], kBoxHalf, kCentre[1], kBoxHalf, kCentre[2], kBoxHalf, list);
    std::fprintf(stderr, "GetBaseStationAdjustmentList digest %016llx\n", static_cast<unsigned long long>(Digest(list)));
}

constexpr const char* kBareBox =
    "SELECT C1.ID,C1.CTime,C1.CoordSysID,C1.R1,C1.R2,C1.R3,C2.ID,C2.CTime,C2.CoordSysID,C2.R1,C2.R2,C2.R3,C3.ID,"
    "C3.CTime,C4.ID,C4.CTime FROM Coords AS C1 CROSS JOIN Coords AS C2 ON C1.GeomObjID=C2.GeomObjID CROSS JOIN Coords "
    "AS C3 ON C1.GeomObjID=C3.GeomObjID CROSS JOIN Coords AS C4 ON C1.GeomObjID=C4.GeomObjID WHERE C1.CoordsType=5 "
    "AND C1.R1>=?1 AND C1.R1<=?2 AND C1.R2>=?3 AND C1.R2<=?4 AND C1.R3>=?5 AND C1.R3<=?6 AND C2.CoordsType=4 AND "
    "C3.CoordsType=3 AND C4.CoordsType=2";

// The map keeps its box statement prepared: the anchors compiling theirs
// at every call do more work than it does, and are kept as floors.
constexpr const char* kCompiledEachCall = "floor: compiles its statement every call, the map keeps its own";

void BM_BareBaseStationBox(benchmark::State& state) {
    Map& m = TheMap();
    for (auto _ : state) benchmark::DoNotOptimize(m.Drain(kBareBox, 6, Box()));
    state.SetLabel(kCompiledEachCall);
}

void BM_BareBaseStationBoxPrepared(benchmark::State& state) {
    Map& m = TheMap();
    sqlite3_stmt* s = m.Prepare(kBareBox);
    for (auto _ : state) benchmark::DoNotOptimize(Map::Drain(s, 6, Box()));
    sqlite3_finalize(s);
}

// The area anchor: an R*-tree of the type-5 records, built once outside the timing.
const std::string& RtreeBox() {
    static const std::string sql = [] {
        sqlite3_exec(TheMap().db.GetDB(),
                     "CREATE VIRTUAL TABLE IF NOT EXISTS temp.box5 USING rtree(id, x0, x1, y0, y1, z0, z1);"
                     "INSERT INTO temp.box5 SELECT rowid, R1, R1, R2, R2, R3, R3 FROM Coords WHERE CoordsType=5;",
                     nullptr, nullptr, nullptr);
        return std::string(kBareBox).replace(
            std::string(kBareBox).find("FROM Coords AS C1"), std::strlen("FROM Coords AS C1"),
            "FROM temp.box5 AS B CROSS JOIN Coords AS C1 ON C1.rowid=B.id AND B.x0>=?1 AND B.x1<=?2 AND B.y0>=?3 AND "
            "B.y1<=?4 AND B.z0>=?5 AND B.z1<=?6");
    }();
    return sql;
}

void BM_RtreeBaseStationBox(benchmark::State& state) {
    Map& m = TheMap();
    const std::string& sql = RtreeBox();
    for (auto _ : state) benchmark::DoNotOptimize(m.Drain(sql.c_str(), 6, Box()));
    state.SetLabel(kCompiledEachCall);
}

// A floor: the map file holds no spatial index, and one kept in it would fall
// out of step as soon as the field software, which writes the same file and
// knows no such table, adds or moves a point.
void BM_RtreeBaseStationBoxPrepared(benchmark::State& state) {
    Map& m = TheMap();
    sqlite3_stmt* s = m.Prepare(RtreeBox().c_str());
    for (auto _ : state) benchmark::DoNotOptimize(Map::Drain(s, 6, Box()));
    sqlite3_finalize(s);
    state.SetLabel("floor: walks a spatial index the map file does not hold (the field software writes it too)");
}

// The first load after the map is built meets a heap of fresh pages (a
// third more time, whichever side runs first): each bulk-load row loads
// once off the clock, so the layer and its anchors are timed alike.
constexpr double kBulkWarmUp = 1.0;  // seconds, at least one load
BENCHMARK(BM_GetAllObjects)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kBulkWarmUp);
BENCHMARK(BM_BareAllObjects)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kBulkWarmUp);
BENCHMARK(BM_PlainAllObjects)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kBulkWarmUp);
BENCHMARK(BM_FilteredList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareFilteredList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFilteredList)->Unit(benchmark::kMillisecond);
// A box takes tens of microseconds: counted in them, not in milliseconds
// rounded to three places.
BENCHMARK(BM_BaseStationBox)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareBaseStationBox)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareBaseStationBoxPrepared)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RtreeBaseStationBox)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RtreeBaseStationBoxPrepared)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
