// Styles and layers of a map database.
#include "mapdb/FieldMapDB.h"

#include "base/SqlBind.h"

#include <boost/format.hpp>

#include <memory>

namespace q7kdatabase {
namespace {

// The parameter numbers follow the column order of the table, with the id as ?1, so that BindLayer
// can fill this update and the nine-column insert of AddLayer alike.
constexpr const char* kUpdateLayer =
    "UPDATE Layers SET Name=?2,CTime=?3,MapID=?4,LayerNum=?5,LayerType=?6,State=?7,StyleID=?8,CoordSysID=?9 WHERE "
    "ID=?1";

// Serves both the insert and the update of a style, so the numbers here must agree with the column
// order of Styles and with the UPDATE text in UpdateStyle. GetStyle reads the same columns counted
// from 0, one lower than the parameter numbers. The first bind that fails ends the chain and its
// code is returned.
int BindStyle(sqlite3_stmt* s, const MapStyle& style) {
    int rc = sql::BindId(s, 1, style.GetID());
    if (rc == SQLITE_OK) rc = sql::BindText(s, 2, style.GetNameString());
    if (rc == SQLITE_OK) rc = sql::BindText(s, 3, style.GetFont());
    if (rc == SQLITE_OK) rc = sql::BindText(s, 4, style.GetLine());
    // Bound as 64 bits because a colour can exceed a signed int: the default 0xFF0000FF is
    // 4278190335 and would turn negative in 32 bits.
    if (rc == SQLITE_OK) rc = sqlite3_bind_int64(s, 5, style.GetColour().GetValue());
    if (rc == SQLITE_OK) rc = sqlite3_bind_int64(s, 6, style.GetFlags());
    return rc;
}

// Parameter n here is column n-1 in ReadLayer. A change to the columns of Layers has to be made in
// both, in kUpdateLayer and in the column count that AddLayer passes.
int BindLayer(sqlite3_stmt* s, const Layer& layer) {
    int rc = sql::BindId(s, 1, layer.GetID());
    if (rc == SQLITE_OK) rc = sql::BindText(s, 2, layer.GetNameString());
    if (rc == SQLITE_OK) rc = sqlite3_bind_double(s, 3, layer.GetTime());
    if (rc == SQLITE_OK) rc = sql::BindId(s, 4, *layer.GetMapID());
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(s, 5, layer.GetNumber());
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(s, 6, layer.GetLayerType());
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(s, 7, layer.GetState());
    if (rc == SQLITE_OK) rc = sql::BindId(s, 8, *layer.GetStyleID());
    if (rc == SQLITE_OK) rc = sql::BindId(s, 9, *layer.GetCoordSysID());
    return rc;
}

// Columns are taken by position from a SELECT *, so this depends on the order in which the table
// declares them.
void ReadLayer(sqlite3_stmt* s, Layer& layer) {
    // Callers such as GetLayers read row after row into one object; the reset keeps anything of
    // the row before from showing through.
    layer.Reset();
    layer.SetID(sql::ColumnId(s, 0));
    layer.SetName(sql::ColumnText(s, 1));
    layer.SetTime(sqlite3_column_double(s, 2));
    layer.SetMapID(sql::ColumnId(s, 3));
    layer.SetNumber(sqlite3_column_int(s, 4));
    layer.SetLayerType(sqlite3_column_int(s, 5));
    layer.SetState(sqlite3_column_int(s, 6));
    layer.SetStyleID(sql::ColumnId(s, 7));
    layer.SetCoordSysID(sql::ColumnId(s, 8));
}

}  // namespace

// The look AddLayer gives to the style it creates for a layer that names none.
void FieldMapDB::SetDefaultLayerLook(MapStyle& style) {
    style.SetColour(0xFF0000FFu);
    style.SetFont(u"FNT_16");
    style.SetLine(u"", 1);
    style.SetSign(char16_t{0});
}

DBRes FieldMapDB::AddStyle(MapStyle& style) {
    if (!Connected()) return dbres::NotOpen;
    // The id is generated in the caller's object, which is how AddLayer learns the id of the style
    // it has just added.
    if (!style.GetID().IsSet()) style.GenerateID();
    sql::Statement s;
    const DBRes r = CreateInsertQuery(&s.s, "Styles", 6, Insert);
    if (r != dbres::Ok) return r;
    if (StoreError(BindStyle(s.s, style)) != SQLITE_OK) return dbres::Failure;
    return StoreError(sqlite3_step(s.s)) == SQLITE_DONE ? dbres::Ok : FailureCode();
}

// Only changes a row that exists: when no style has the id, nothing is written and the result is
// still Ok, because SQLite ends an UPDATE of no rows with SQLITE_DONE.
DBRes FieldMapDB::UpdateStyle(MapStyle& style) {
    if (!Connected()) return dbres::NotOpen;
    if (!style.GetID().IsSet()) style.GenerateID();
    sql::Statement s;
    const DBRes r = PrepareQuery("UPDATE Styles SET Name=?2,Font=?3,Line=?4,Color=?5,Flags=?6 WHERE ID=?1", &s.s);
    if (r != dbres::Ok) return r;
    if (StoreError(BindStyle(s.s, style)) != SQLITE_OK) return dbres::Failure;
    return StoreError(sqlite3_step(s.s)) == SQLITE_DONE ? dbres::Ok : FailureCode();
}

// The style carries the requested id even when the read fails. It is not reset first, so whatever
// the columns below do not cover keeps its earlier value.
DBRes FieldMapDB::GetStyle(MapStyle& style, const boost::uuids::uuid& id) const {
    if (!Connected()) return dbres::NotOpen;
    style.SetID(id);
    sql::Statement s;
    const DBRes r = StepOneRow("SELECT * FROM Styles WHERE ID=?1", {sql::Arg::OfId(1, id)}, s);
    if (r != dbres::Ok) return r;
    style.SetName(sql::ColumnText(s.s, 1));
    style.SetFont(sql::ColumnText(s.s, 2).c_str());
    style.SetLine(sql::ColumnText(s.s, 3).c_str());
    style.SetColour(static_cast<uint32_t>(sqlite3_column_int64(s.s, 4)));
    style.SetFlags(static_cast<uint32_t>(sqlite3_column_int64(s.s, 5)));
    style.SetID(id);
    return dbres::Ok;
}

// Shared by both GetLayer overloads. The key is untyped, so keyIsId must match what it points to:
// a uuid when true, an int when false. The pieces must hold exactly one parameter, ?1. The layer
// is written only once a row was found, so NotFound and errors leave it as it was.
DBRes FieldMapDB::ReadOneLayer(const char* const* pieces, size_t count, Layer& layer, const void* key, bool keyIsId) const {
    if (!Connected()) return dbres::NotOpen;
    // PrepareQuery is not const, though a read changes nothing the caller can see in the map; the
    // cast lets the readers stay const.
    auto* self = const_cast<FieldMapDB*>(this);
    sql::Statement s;
    const DBRes r = self->PrepareQuery(pieces, count, &s.s);
    if (r != dbres::Ok) return r;
    const int bound = keyIsId ? sql::BindId(s.s, 1, *static_cast<const boost::uuids::uuid*>(key))
                              : sqlite3_bind_int(s.s, 1, *static_cast<const int*>(key));
    if (StoreError(bound) != SQLITE_OK) return dbres::Failure;
    const int rc = StoreError(sqlite3_step(s.s));
    if (rc == SQLITE_DONE) return dbres::NotFound;
    if (rc != SQLITE_ROW) return FailureCode();
    ReadLayer(s.s, layer);
    return dbres::Ok;
}

DBRes FieldMapDB::GetLayer(Layer& layer, int number) const {
    // The text has no ORDER BY, so if several layers had the same number, whichever row SQLite
    // reaches first would be returned.
    const char* pieces[] = {"SELECT * FROM", "Layers", "WHERE", "LayerNum", "=?1"};
    return ReadOneLayer(pieces, 5, layer, &number, false);
}

DBRes FieldMapDB::GetLayer(Layer& layer, const boost::uuids::uuid& id) const {
    const char* pieces[] = {"SELECT * FROM", "Layers", "WHERE ID=?1"};
    return ReadOneLayer(pieces, 3, layer, &id, true);
}

// Starts a walk over the layers in order of their numbers. *statement is overwritten without being
// finalized, so it must not hold a live statement on entry. If preparing or binding fails it comes
// back null; once prepared, it stays with the caller even when there is no row or the first step
// fails, and has to be finalized then too.
DBRes FieldMapDB::GetFirstLayer(sqlite3_stmt** statement, Layer& layer, bool onlyType1) const {
    if (!statement) return dbres::InvalidArgument;
    if (!Connected()) return dbres::NotOpen;
    *statement = nullptr;
    auto* self = const_cast<FieldMapDB*>(this);
    const char* filtered[] = {"SELECT * FROM", "Layers", "WHERE LayerType=?1", "ORDER BY", "LayerNum"};
    const char* all[] = {"SELECT * FROM", "Layers", "ORDER BY", "LayerNum"};
    DBRes r = onlyType1 ? self->PrepareQuery(filtered, 5, statement) : self->PrepareQuery(all, 4, statement);
    // Only the filtered text has a parameter, so the bind is left out for the full list.
    if (r == dbres::Ok && onlyType1 && StoreError(sqlite3_bind_int(*statement, 1, 1)) != SQLITE_OK) r = dbres::Failure;
    if (r != dbres::Ok) {
        // May be null here if preparing failed; sqlite3_finalize ignores a null.
        sqlite3_finalize(*statement);
        *statement = nullptr;
        return r;
    }
    return GetNextLayer(*statement, layer);
}

// NotFound marks the end of the rows and leaves the layer with what was last read into it.
DBRes FieldMapDB::GetNextLayer(sqlite3_stmt* statement, Layer& layer) const {
    if (!statement) return dbres::InvalidArgument;
    const int rc = StoreError(sqlite3_step(statement));
    if (rc == SQLITE_ROW) {
        ReadLayer(statement, layer);
        return dbres::Ok;
    }
    return rc == SQLITE_DONE ? dbres::NotFound : FailureCode();
}

// Creates the handle when the caller has none and otherwise reuses it; either way it belongs to
// the caller, also when the read fails. The kind is checked before the cast, so a handle of
// another query is refused and not misread.
DBRes FieldMapDB::GetFirstLayer(QueryHandle** handle, Layer& layer, bool onlyType1) const {
    if (!handle) return dbres::InvalidArgument;
    if (!*handle) *handle = new FMDBGetLayersQueryHandle();
    if ((*handle)->GetKind() != FMDBGetLayersQueryHandle::Kind) return dbres::InvalidArgument;
    auto* h = static_cast<FMDBGetLayersQueryHandle*>(*handle);
    // The same filter as last time only needs a rewind, which saves compiling the query again.
    // Asking for type 1 first and for all layers next needs another SQL text, so the old statement
    // is dropped below.
    if (h->GetStatement() && h->onlyType1 == onlyType1) {
        h->Rewind();
        return GetNextLayer(h->GetStatement(), layer);
    }
    h->Finalize();
    h->onlyType1 = onlyType1;
    sqlite3_stmt* s = nullptr;
    const DBRes r = GetFirstLayer(&s, layer, onlyType1);
    // Attached whatever r says: a query that found no row can still be rewound by the next call.
    // After a failed prepare s is null and nothing is attached.
    if (s) h->Attach(s);
    return r;
}

DBRes FieldMapDB::GetNextLayer(QueryHandle* handle, Layer& layer) const {
    if (!handle || handle->GetKind() != FMDBGetLayersQueryHandle::Kind) return dbres::InvalidArgument;
    return GetNextLayer(handle->GetStatement(), layer);
}

// Replaces the contents of the list. Unlike the coordinate lists, an empty result is reported as
// NotFound; an error part-way returns its own code and leaves the layers read so far in the list.
DBRes FieldMapDB::GetLayers(std::vector<Layer>& list, bool onlyType1) const {
    if (!Connected()) return dbres::NotOpen;
    list.clear();
    sql::Statement s;
    Layer layer;
    // The statement is placed straight into the local holder, which therefore also owns it when
    // the first read finds nothing.
    DBRes r = GetFirstLayer(&s.s, layer, onlyType1);
    while (r == dbres::Ok) {
        list.push_back(layer);
        r = GetNextLayer(s.s, layer);
    }
    return r == dbres::NotFound && !list.empty() ? dbres::Ok : r;
}

DBRes FieldMapDB::GetLayerID(boost::uuids::uuid* id, int number) const {
    if (!id) return dbres::InvalidArgument;
    const std::string text = (boost::format("SELECT ID FROM %1% WHERE LayerNum=?1") % "Layers").str();
    auto s = const_cast<FieldMapDB*>(this)->PrepareStatementPtr(text.c_str(), -1);
    if (!s) return dbres::Failure;
    sqlite3_bind_int(s.get(), 1, number);
    // Whatever is not a row gives this one code, so a missing layer and a failed step look the
    // same to the caller. *id is left alone in both cases.
    if (StoreError(sqlite3_step(s.get())) != SQLITE_ROW) return 38;
    *id = sql::ColumnId(s.get(), 0);
    return dbres::Ok;
}

DBRes FieldMapDB::GetLayerCoordSysID(const boost::uuids::uuid& layer, boost::uuids::uuid& out) const {
    // Cleared first so that a failed look-up leaves nil and not the caller's old value.
    out = {};
    sql::Statement s;
    const DBRes r = StepOneRow("SELECT CoordSysID FROM Layers WHERE ID=?1", {sql::Arg::OfId(1, layer)}, s);
    if (r != dbres::Ok) return r;
    out = sql::ColumnId(s.s, 0);
    return dbres::Ok;
}

// Writes the layer together with a default style if it names none, after checking that its
// coordinate system, and any style it does name, exist. The map id, id and time filled in here
// stay in the caller's layer even on failure; only the style id is put back.
DBRes FieldMapDB::AddLayer(Layer& layer, bool inTransaction) {
    if (!Connected()) return dbres::NotOpen;
    // A layer without a map joins this one; a layer that names another map is refused before
    // anything is written.
    if (layer.GetMapID()->is_nil())
        layer.SetMapID(mapId_);
    else if (*layer.GetMapID() != mapId_)
        return dbres::InvalidArgument;
    if (!layer.GetID().IsSet()) layer.GenerateID();
    if (layer.GetTime() == 0.0) layer.SetCurTime();
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    // The style is written before the layer: keep the caller's layer as it
    // was when the unit rolls back.
    const boost::uuids::uuid givenStyle = *layer.GetStyleID();
    CoordSys cs;
    // Read only to prove that the system exists; cs is not used further. Both codes for a missing
    // row are reported as NotFound.
    r = GetCoordSystem(cs, *layer.GetCoordSysID());
    if (r == 16 || r == dbres::NotFound) r = dbres::NotFound;
    if (r == dbres::Ok) {
        if (givenStyle.is_nil()) {
            MapStyle style;
            style.Reset();
            SetDefaultLayerLook(style);
            // Written inside the same transaction as the layer, so that undoing the one undoes the
            // other and no style is left without its layer.
            r = AddStyle(style);
            if (r == dbres::Ok) layer.SetStyleID(style.GetID());
        } else {
            MapStyle style;
            r = GetStyle(style, givenStyle);
            // A missing style gets a code of its own, which lets the caller tell it from a missing
            // coordinate system.
            if (r == 16 || r == dbres::NotFound) r = 29;
        }
    }
    if (r == dbres::Ok) {
        // The block ends the insert's lifetime before EndTransaction runs, for the same reason as
        // the release in WriteCoordsList.
        sql::Statement s;
        r = CreateInsertQuery(&s.s, "Layers", 9, Insert);
        if (r == dbres::Ok && StoreError(BindLayer(s.s, layer)) != SQLITE_OK) r = dbres::Failure;
        if (r == dbres::Ok && StoreError(sqlite3_step(s.s)) != SQLITE_DONE) r = FailureCode();
    }
    r = EndTransaction(inTransaction, r);
    // The id of a default style would now name a row that was rolled back; with the former value a
    // second attempt creates a style again.
    if (r != dbres::Ok) layer.SetStyleID(givenStyle);
    return r;
}

DBRes FieldMapDB::UpdateLayer(Layer& layer) {
    // The update runs on a copy in a list of one and without a transaction of its own; the
    // caller's layer is not changed.
    std::vector<Layer> one{layer};
    return UpdateLayers(one, false);
}

// Unlike GetFirstLayer, this finalizes what *statement holds, so it must be null or a valid
// statement, never uninitialised. If the update itself fails after a good prepare, the statement
// remains with the caller.
DBRes FieldMapDB::UpdateFirstLayer(sqlite3_stmt** statement, Layer& layer) {
    if (!Connected()) return dbres::NotOpen;
    if (!statement) return dbres::InvalidArgument;
    sqlite3_finalize(*statement);
    *statement = nullptr;
    if (PrepareQuery(kUpdateLayer, statement) != dbres::Ok) {
        *statement = nullptr;
        return dbres::Failure;
    }
    return UpdateNextLayer(*statement, layer);
}

DBRes FieldMapDB::UpdateNextLayer(sqlite3_stmt* statement, Layer& layer) {
    if (!statement) return dbres::InvalidArgument;
    // Needed from the second layer on, as SQLite takes no new values on a statement that was
    // stepped and not reset. On a fresh statement it does nothing.
    if (StoreError(sqlite3_reset(statement)) != SQLITE_OK) return dbres::Failure;
    if (StoreError(BindLayer(statement, layer)) != SQLITE_OK) return dbres::Failure;
    return StoreError(sqlite3_step(statement)) == SQLITE_DONE ? dbres::Ok : FailureCode();
}

DBRes FieldMapDB::UpdateFirstLayer(QueryHandle** handle, Layer& layer) {
    if (!handle) return dbres::InvalidArgument;
    if (!*handle) {
        // Held by a unique_ptr until it is complete, so it is freed if anything throws. The caller
        // then receives the handle whatever the outcome of the first update, and has to delete it.
        auto fresh = std::make_unique<FMDBUpdateLayersQueryHandle>();
        sqlite3_stmt* s = nullptr;
        const DBRes r = UpdateFirstLayer(&s, layer);
        fresh->Attach(s);
        *handle = fresh.release();
        return r;
    }
    if ((*handle)->GetKind() != FMDBUpdateLayersQueryHandle::Kind) return dbres::InvalidArgument;
    // The prepared update is reused for every further layer.
    return UpdateNextLayer((*handle)->GetStatement(), layer);
}

DBRes FieldMapDB::UpdateNextLayer(QueryHandle* handle, Layer& layer) {
    if (!handle || handle->GetKind() != FMDBUpdateLayersQueryHandle::Kind) return dbres::InvalidArgument;
    return UpdateNextLayer(handle->GetStatement(), layer);
}

// Stops at the first layer that fails and returns its code. The layers before it have been written
// by then, and this call can undo them only if it was asked to open a transaction.
DBRes FieldMapDB::UpdateLayers(std::vector<Layer>& list, bool inTransaction) {
    if (!Connected()) return dbres::NotOpen;
    if (list.empty()) return dbres::Ok;
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return EndTransaction(true, r);
    sql::Statement s;
    // Prepares the update and writes the first layer, so the loop starts at 1; the check for an
    // empty list above is what makes list[0] valid.
    r = UpdateFirstLayer(&s.s, list[0]);
    for (size_t i = 1; i < list.size() && r == dbres::Ok; ++i) r = UpdateNextLayer(s.s, list[i]);
    return EndTransaction(inTransaction, r);
}

}  // namespace q7kdatabase
