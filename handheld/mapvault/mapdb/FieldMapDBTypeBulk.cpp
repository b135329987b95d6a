// The shapes of one object type read with one query a table: the export of
// a large map reads every point at once rather than one shape at a time. The
// records come in the order the single-shape readers give them.
#include "mapdb/FieldMapDB.h"

#include "base/SqlBind.h"

#include <boost/functional/hash.hpp>

#include <unordered_map>

namespace q7kdatabase {

DBRes FieldMapDB::GetShapesOfType(dbschema::EMapObjectType type, std::vector<Shape>* shapes, bool coords, bool texts) {
    if (!shapes) return dbres::InvalidArgument;
    if (!Connected()) return dbres::NotOpen;
    std::vector<Shape> read;
    std::unordered_map<boost::uuids::uuid, size_t, boost::hash<boost::uuids::uuid>> index;
    // Runs one statement of type-bound rows; each row goes to its shape.
    auto each = [&](const char* text, const auto& take) -> DBRes {
        auto s = PrepareStatementPtr(text, -1);
        if (!s) return dbres::Failure;
        if (StoreError(sqlite3_bind_int(s.get(), 1, type)) != SQLITE_OK) return dbres::Failure;
        int rc;
        while ((rc = StoreError(sqlite3_step(s.get()))) == SQLITE_ROW)
            if (const DBRes r = take(s.get()); r != dbres::Ok) return r;
        return rc == SQLITE_DONE ? dbres::Ok : FailureCode();
    };
    DBRes r = each("SELECT * FROM GeometryObjects WHERE OType=?1", [&](sqlite3_stmt* s) {
        read.emplace_back();
        const DBRes loaded = read.back().LoadFromDB(s);
        index.emplace(read.back().GetID(), read.size() - 1);
        return loaded;
    });
    // Each shape's records by time, ties in the order they were stored, as GetCoordsList reads them.
    // CROSS JOIN keeps the records outermost: their (GeomObjID, CTime) index gives that order unsorted.
    if (r == dbres::Ok && coords && !read.empty())
        r = each(
            "SELECT c.* FROM Coords c CROSS JOIN GeometryObjects g ON g.ID=c.GeomObjID WHERE g.OType=?1 "
            "ORDER BY c.GeomObjID,c.CTime,c.rowid",
            [&](sqlite3_stmt* s) {
                const auto it = index.find(sql::ColumnId(s, 3));
                if (it == index.end()) return dbres::Ok;
                Coords c;
                const DBRes loaded = c.LoadFromDB(s);
                read[it->second].GetCoordsList().push_back(std::move(c));
                return loaded;
            });
    // Text data without a name is no text data, as GetObjectTextData skips it.
    if (r == dbres::Ok && texts && !read.empty())
        r = each(
            "SELECT i.ObjID,i.Name,i.Value FROM GeomObjectInfo i CROSS JOIN GeometryObjects g ON g.ID=i.ObjID "
            "WHERE g.OType=?1 ORDER BY i.ObjID,i.rowid",
            [&](sqlite3_stmt* s) {
                const auto it = index.find(sql::ColumnId(s, 0));
                ObjectTextData t{sql::ColumnText(s, 1), sql::ColumnText(s, 2)};
                if (it != index.end() && !t.Name.empty()) read[it->second].GetTextData().push_back(std::move(t));
                return dbres::Ok;
            });
    if (r != dbres::Ok) return r;
    shapes->insert(shapes->end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    return dbres::Ok;
}

}  // namespace q7kdatabase
