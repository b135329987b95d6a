// Many shapes read at once with one query a table: whole shapes of the map
// merged from id-sorted passes, and filtered simple shapes gathered through
// a table of their places by id, sorted by name in natural order.
#include "mapdb/FieldMapDB.h"
#include "mapdb/NameOrder.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace q7kdatabase {

namespace {

// Ids are random: their two halves folded are hash enough.
struct IdHash {
    size_t operator()(const boost::uuids::uuid& id) const {
        uint64_t a, b;
        std::memcpy(&a, id.data, 8);
        std::memcpy(&b, id.data + 8, 8);
        return static_cast<size_t>((a ^ (b * 0x9E3779B97F4A7C15ull)) * 0xFF51AFD7ED558CCDull >> 7);
    }
};

// The places of the loaded shapes by their id, in an open-addressed table at
// most half full made once the shapes are read: a look-up reads one slot,
// where a node map over 100,000 shapes waits on memory for a bucket and a
// node. The first shape of an id keeps it.
class ShapePlaces {
public:
    ShapePlaces(const std::vector<SimpleShape>& shapes, size_t start) {
        size_t n = 16;
        while (n < 2 * (shapes.size() - start)) n *= 2;
        slots_.assign(n, Slot{});
        mask_ = n - 1;
        for (size_t i = start; i < shapes.size(); ++i) {
            Slot& slot = slots_[Probe(shapes[i].GetID())];
            if (slot.place != kNone) continue;
            slot.id = shapes[i].GetID();
            slot.place = i;
        }
    }
    static constexpr size_t kNone = static_cast<size_t>(-1);
    // The place of the shape of that id, or kNone.
    size_t Find(const boost::uuids::uuid& id) const { return slots_[Probe(id)].place; }

private:
    struct Slot {
        boost::uuids::uuid id{};
        size_t place = kNone;
    };
    // The slot of the id, or the empty slot where it would go.
    size_t Probe(const boost::uuids::uuid& id) const {
        size_t i = IdHash{}(id)&mask_;
        while (slots_[i].place != kNone && slots_[i].id != id) i = (i + 1) & mask_;
        return i;
    }
    std::vector<Slot> slots_;
    size_t mask_ = 0;
};

// Moves `at` forward to the shape of `id`: false when the id is not ahead.
bool SeekShape(const std::vector<Shape>& shapes, size_t& at, const boost::uuids::uuid& id) {
    while (at < shapes.size() && shapes[at].GetID() != id) ++at;
    return at < shapes.size();
}

}  // namespace

DBRes FieldMapDB::GetAllShapes(std::vector<Shape>* shapes) {
    if (!shapes) return dbres::InvalidArgument;
    if (!Connected()) return dbres::NotOpen;
    const size_t start = shapes->size();
    {
        auto s = PrepareStatementPtr("SELECT * FROM GeometryObjects ORDER BY ID", -1);
        if (!s) return dbres::Failure;
        int rc;
        while ((rc = StoreError(sqlite3_step(s.get()))) == SQLITE_ROW) {
            shapes->emplace_back();
            const DBRes r = shapes->back().LoadFromDB(s.get());
            if (r != dbres::Ok) return r;
        }
        if (rc != SQLITE_DONE) return FailureCode();
    }
    if (shapes->size() == start) return dbres::Ok;
    // The merges walk the id-sorted passes forward over the shapes read above.
    const std::vector<Shape>& all = *shapes;
    {
        auto s = PrepareStatementPtr("SELECT * FROM Coords ORDER BY GeomObjID", -1);
        if (!s) return dbres::Failure;
        size_t at = start;
        while (StoreError(sqlite3_step(s.get())) == SQLITE_ROW) {
            Coords c;
            const DBRes r = c.LoadFromDB(s.get());
            if (r != dbres::Ok) return r;
            if (!SeekShape(all, at, sql::ColumnId(s.get(), 3))) return dbres::InvalidValue;
            (*shapes)[at].GetCoordsList().push_back(std::move(c));
        }
    }
    {
        auto s =
            PrepareStatementPtr("SELECT SetID,SetOType,ObjID,ObjOType,ObjNum,ZavaTime FROM ObjectSets ORDER BY SetID,ObjNum", -1);
        if (!s) return dbres::Failure;
        size_t at = start;
        while (StoreError(sqlite3_step(s.get())) == SQLITE_ROW) {
            if (!SeekShape(all, at, sql::ColumnId(s.get(), 0))) return dbres::InvalidValue;
            OrderedObject member;
            member.ObjID = sql::ColumnId(s.get(), 2);
            member.OType = sqlite3_column_int(s.get(), 3);
            member.Num = sqlite3_column_int(s.get(), 4);
            member.ZavaTime = sqlite3_column_double(s.get(), 5);
            (*shapes)[at].GetObjectsList().push_back(member);
        }
    }
    {
        auto s =
            PrepareStatementPtr("SELECT ID,Name,OType,CTime,ObjID,StorePlace,DataSource,Path FROM Resources ORDER BY ObjID", -1);
        if (!s) return dbres::Failure;
        size_t at = start;
        while (StoreError(sqlite3_step(s.get())) == SQLITE_ROW) {
            const auto owner = sql::ColumnId(s.get(), 4);
            // A resource of the map itself belongs to no shape.
            if (owner.is_nil()) continue;
            if (!SeekShape(all, at, owner)) return dbres::InvalidValue;
            MapResource res;
            res.SetID(sql::ColumnId(s.get(), 0));
            res.SetName(sql::ColumnText(s.get(), 1));
            res.SetObjectType(static_cast<dbschema::EMapObjectType>(sqlite3_column_int(s.get(), 2)));
            res.SetTime(sqlite3_column_double(s.get(), 3));
            res.SetShapeID(owner);
            res.SetStore(sqlite3_column_int(s.get(), 5));
            res.SetDataSource(sqlite3_column_int(s.get(), 6));
            res.SetPath(sql::ColumnText(s.get(), 7));
            (*shapes)[at].GetResources().push_back(std::move(res));
        }
    }
    auto s = PrepareStatementPtr("SELECT ObjID,Name,Value FROM GeomObjectInfo ORDER BY ObjID", -1);
    if (!s) return dbres::Failure;
    size_t at = start;
    while (StoreError(sqlite3_step(s.get())) == SQLITE_ROW) {
        if (!SeekShape(all, at, sql::ColumnId(s.get(), 0))) return dbres::InvalidValue;
        (*shapes)[at].AddTextData(ObjectTextData{sql::ColumnText(s.get(), 1), sql::ColumnText(s.get(), 2)});
    }
    return dbres::Ok;
}

DBRes FieldMapDB::GetAllObjects(std::vector<SimpleShape>* shapes, unsigned flags, dbschema::EMapObjectType type, int layerNumber,
                                const char16_t* codeName, ProgressWindow::IProgressCB* progress) {
    if (!shapes) return dbres::InvalidArgument;
    if (!Connected()) return dbres::NotOpen;
    const int passes = 1 + ((flags & 1) ? 1 : 0) + ((flags & 2) ? 1 : 0);
    const double share = 1.0 / passes;
    if (progress) progress->SetShareSize(1.0);
    double shareStart = 0.0;
    std::unique_ptr<ProgressWindow::SubProgressCB> sub;
    auto startPass = [&](const char* table) -> DBRes {
        sub.reset();
        if (!progress) return dbres::Ok;
        unsigned count = 0;
        if (QueryRowCount(table, &count) != dbres::Ok) return dbres::Failure;
        sub = std::make_unique<ProgressWindow::SubProgressCB>(progress, shareStart, shareStart + share, 100.0, 100, 0);
        sub->SetMaxCount(count);
        sub->SetCurCount(0);
        shareStart += share;
        return dbres::Ok;
    };
    DBRes r = startPass("GeometryObjects");
    if (r != dbres::Ok) return r;

    boost::uuids::uuid layer{};
    if (layerNumber >= 0 && GetLayerID(&layer, layerNumber) != dbres::Ok) return dbres::Failure;
    const std::u16string code = codeName ? codeName : u"";
    std::string where;
    std::vector<std::string> conditions;
    int n = 0;
    if (type != 0) conditions.push_back("OType=?" + std::to_string(++n));
    if (layerNumber >= 0) conditions.push_back("Layer=?" + std::to_string(++n));
    if (codeName) conditions.push_back("CodeName=?" + std::to_string(++n));
    if (flags & 4) conditions.push_back("Flags&?" + std::to_string(++n) + "!=0");
    for (size_t i = 0; i < conditions.size(); ++i) where += (i == 0 ? " WHERE " : " AND ") + conditions[i];
    auto bind = [&](sqlite3_stmt* s) {
        int at = 0, rc = SQLITE_OK;
        if (type != 0) rc = sqlite3_bind_int(s, ++at, type);
        if (rc == SQLITE_OK && layerNumber >= 0) rc = sql::BindId(s, ++at, layer);
        if (rc == SQLITE_OK && codeName) rc = sql::BindText(s, ++at, code);
        if (rc == SQLITE_OK && (flags & 4)) rc = sqlite3_bind_int(s, ++at, 4);
        return StoreError(rc) == SQLITE_OK;
    };

    const size_t start = shapes->size();
    int last = SQLITE_DONE;
    {
        // The shapes are counted first (an index walk) and given their room
        // at once: grown by doubling, they would be moved about and every
        // larger copy would be fresh pages again.
        auto count = PrepareStatementPtr(("SELECT COUNT(*) FROM GeometryObjects" + where).c_str(), -1);
        if (!count || !bind(count.get()) || StoreError(sqlite3_step(count.get())) != SQLITE_ROW) return dbres::Failure;
        shapes->reserve(start + static_cast<size_t>(sqlite3_column_int64(count.get(), 0)));
    }
    {
        auto s = PrepareStatementPtr(("SELECT * FROM GeometryObjects" + where + " ORDER BY Name").c_str(), -1);
        if (!s || !bind(s.get())) return dbres::Failure;
        while ((last = StoreError(sqlite3_step(s.get()))) == SQLITE_ROW) {
            const size_t i = shapes->size();
            shapes->emplace_back();
            if ((r = shapes->back().LoadFromDB(s.get())) != dbres::Ok) return r;
            if (sub && (i - start) % 50 == 0) sub->SetCurCount(static_cast<unsigned>(i - start));
        }
        if (last != SQLITE_DONE) return dbres::Failure;
    }
    const ShapePlaces index(*shapes, start);
    if (flags & 1) {
        if ((r = startPass("Coords")) != dbres::Ok) return r;
        auto s = PrepareStatementPtr("SELECT * FROM Coords", -1);
        if (!s) return dbres::Failure;
        unsigned found = 0;
        while ((last = StoreError(sqlite3_step(s.get()))) == SQLITE_ROW) {
            const size_t at = index.Find(sql::ColumnId(s.get(), 3));
            if (at == ShapePlaces::kNone) continue;
            Coords c;
            if ((r = c.LoadFromDB(s.get())) != dbres::Ok) return r;
            (*shapes)[at].GetCoordsList().push_back(std::move(c));
            if (sub && ++found % 50 == 0) sub->SetCurCount(found);
        }
        if (last != SQLITE_DONE) return dbres::Failure;
    }
    if (flags & 2) {
        if ((r = startPass("GeomObjectInfo")) != dbres::Ok) return r;
        auto s = PrepareStatementPtr("SELECT ObjID,Name,Value FROM GeomObjectInfo", -1);
        if (!s) return dbres::Failure;
        unsigned found = 0;
        while ((last = StoreError(sqlite3_step(s.get()))) == SQLITE_ROW) {
            const size_t at = index.Find(sql::ColumnId(s.get(), 0));
            if (at == ShapePlaces::kNone) continue;
            ObjectTextData t{sql::ColumnText(s.get(), 1), sql::ColumnText(s.get(), 2)};
            if (!t.Name.empty()) (*shapes)[at].AddTextData(t);
            if (sub && ++found % 50 == 0) sub->SetCurCount(found);
        }
        if (last != SQLITE_DONE) return dbres::Failure;
    }
    if (!shapes->empty()) SortByName(*shapes);
    return dbres::Ok;
}

}  // namespace q7kdatabase
