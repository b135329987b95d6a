// Members of composite shapes (table ObjectSets) and the rule that a set and
// its members lie in one layer.
#include "mapdb/FieldMapDB.h"

#include "base/BoundedText.h"

namespace q7kdatabase {

using sql::Arg;

// For statements that return no rows. Success means SQLITE_DONE after one step, so a SELECT that
// yields a row would be reported as a failure. Ok says that the statement ran, not that it matched
// anything: an UPDATE for an unknown ID also gives Ok.
DBRes FieldMapDB::RunBound(const char* sqlText, std::initializer_list<Arg> args) {
    sql::Statement s;
    const DBRes r = PrepareQuery(sqlText, &s.s);
    if (r != dbres::Ok) return r;
    if (StoreError(sql::BindArgs(s.s, args)) != SQLITE_OK) return dbres::Failure;
    return StoreError(sqlite3_step(s.s)) == SQLITE_DONE ? dbres::Ok : FailureCode();
}

// Joins the pieces with single spaces into a fixed buffer. If joining fails, its code is returned
// and no SQL is run.
DBRes FieldMapDB::RunBound(const char* const* pieces, size_t count, std::initializer_list<Arg> args) {
    char text[512];
    const DBRes r = StrCat(text, sizeof text, pieces, count, ' ');
    return r != dbres::Ok ? r : RunBound(text, args);
}

// On Ok the statement stands on its first row, and the caller reads the columns through s, so s
// must live as long as those reads. No row gives NotFound, kept apart from a failed read so that
// callers can treat a missing record differently.
DBRes FieldMapDB::StepOneRow(const char* sqlText, std::initializer_list<Arg> args, sql::Statement& s) const {
    if (!Connected()) return dbres::NotOpen;
    // The method is const for its callers, but preparing a statement is not, hence the cast.
    const DBRes r = const_cast<FieldMapDB*>(this)->PrepareCached(sqlText, s);
    if (r != dbres::Ok) return r;
    if (StoreError(sql::BindArgs(s.s, args)) != SQLITE_OK) return dbres::Failure;
    const int rc = StoreError(sqlite3_step(s.s));
    if (rc == SQLITE_ROW) return dbres::Ok;
    return rc == SQLITE_DONE ? dbres::NotFound : FailureCode();
}

// Appends column 0 of each row to ids without clearing it first, and ids read before an error stay
// in the vector. Reading everything before returning lets callers change ObjectSets while they
// walk through the result, with no dependence on a half-read query.
DBRes FieldMapDB::CollectIds(const char* sqlText, std::initializer_list<Arg> args, std::vector<boost::uuids::uuid>& ids) {
    sql::Statement s;
    const DBRes r = PrepareCached(sqlText, s);
    if (r != dbres::Ok) return r;
    if (StoreError(sql::BindArgs(s.s, args)) != SQLITE_OK) return dbres::Failure;
    int rc;
    while ((rc = StoreError(sqlite3_step(s.s))) == SQLITE_ROW) {
        const auto id = sql::ColumnId(s.s, 0);
        if (!id.is_nil()) ids.push_back(id);
    }
    return rc == SQLITE_DONE ? dbres::Ok : FailureCode();
}

// Length and Area depend on the members, so a change of membership invalidates both. The value -1
// cannot be mistaken for a measured length or area.
DBRes FieldMapDB::OnShapesSetChanged(const boost::uuids::uuid& setId) {
    return RunBound("UPDATE GeometryObjects SET Length=-1,Area=-1 WHERE ID=?1", {Arg::OfId(1, setId)});
}

namespace {

// The stored object type of a shape row, 1 when there is none.
DBRes LookUpType(sqlite3_stmt* s, const boost::uuids::uuid& id, int& type, int& rc) {
    // One prepared statement serves several lookups, and SQLite accepts new bindings only after a
    // reset.
    rc = sqlite3_reset(s);
    if (rc == SQLITE_OK) rc = sql::BindId(s, 1, id);
    if (rc == SQLITE_OK) rc = sqlite3_step(s);
    // Without a row, rc is SQLITE_DONE, type keeps its old value and the lookup fails. Shapes
    // whose type is to be looked up must therefore be stored already.
    if (rc != SQLITE_ROW) return dbres::Failure;
    type = sqlite3_column_int(s, 0);
    return dbres::Ok;
}

}  // namespace

// Links one member to a set, makes room at its number and brings both into one layer. The member
// is also an output: a missing time, type or number is filled in, so the caller sees what was
// stored. With inTransaction false the work joins whatever transaction the caller has open.
DBRes FieldMapDB::AddShapeToSet(const boost::uuids::uuid& setId, dbschema::EMapObjectType setType, OrderedObject& member,
                                bool inTransaction) {
    if (setId.is_nil() || member.ObjID.is_nil()) return dbres::InvalidArgument;
    if (member.ZavaTime == 0.0) member.ZavaTime = GetCurrentDBTime();
    int type = setType;
    if (type == 0 || member.OType == 0) {
        sql::Statement s;
        DBRes r = PrepareQuery("SELECT OType FROM GeometryObjects WHERE ID=?1", &s.s);
        if (r != dbres::Ok) return r;
        int rc = SQLITE_OK;
        // Both lookups return directly because the transaction has not begun yet; after
        // BeginTransaction every exit goes through EndTransaction.
        if (type == 0 && LookUpType(s.s, setId, type, rc) != dbres::Ok) return StoreError(rc), dbres::Failure;
        if (member.OType == 0 && LookUpType(s.s, member.ObjID, member.OType, rc) != dbres::Ok)
            return StoreError(rc), dbres::Failure;
    }
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    // Num -1 means append. With stored numbers 0, 1, 2 the maximum is 2 and the member gets 3.
    if (member.Num == -1) {
        sql::Statement s;
        r = PrepareQuery("SELECT MAX(ObjNum) FROM ObjectSets WHERE SetID=?1", &s.s);
        if (r == dbres::Ok && StoreError(sql::BindId(s.s, 1, setId)) != SQLITE_OK) r = dbres::Failure;
        if (r == dbres::Ok) {
            const int rc = StoreError(sqlite3_step(s.s));
            if (rc == SQLITE_ROW) {
                // MAX over an empty set still returns one row, holding NULL, so the type has to be
                // checked; the first member then gets 0.
                const bool has = sqlite3_column_type(s.s, 0) != SQLITE_NULL && sqlite3_column_int(s.s, 0) >= 0;
                member.Num = has ? sqlite3_column_int(s.s, 0) + 1 : 0;
            } else if (rc == SQLITE_DONE) {
                member.Num = 0;
            } else {
                r = FailureCode();
            }
        }
    } else if (member.Num >= 0) {
        // Shifts the followers to free the wanted number. Inserting at 1 into 0, 1, 2 turns 1 and
        // 2 into 2 and 3, and the new row takes 1.
        r = RunBound("UPDATE ObjectSets SET ObjNum=ObjNum+1 WHERE SetID=?1 AND ObjNum>=?2",
                     {Arg::OfId(1, setId), Arg::OfInt(2, member.Num)});
    }
    if (r == dbres::Ok) {
        sql::Statement s;
        r = CreateInsertQuery(&s.s, "ObjectSets", 6, Insert);
        if (r == dbres::Ok && StoreError(sql::BindArgs(s.s, {Arg::OfId(1, setId), Arg::OfInt(2, type), Arg::OfId(3, member.ObjID),
                                                             Arg::OfInt(4, member.OType), Arg::OfInt(5, member.Num),
                                                             Arg::OfReal(6, member.ZavaTime)})) != SQLITE_OK)
            r = dbres::Failure;
        if (r == dbres::Ok && StoreError(sqlite3_step(s.s)) != SQLITE_DONE) r = FailureCode();
    }
    boost::uuids::uuid setLayer{}, memberLayer{};
    if (r == dbres::Ok) r = GetShapeLayer(setLayer, setId);
    if (r == dbres::Ok) r = GetShapeLayer(memberLayer, member.ObjID);
    // The member follows the set, not the other way round. SetShapeLayer also carries along the
    // member's own members and any other set that holds it.
    if (r == dbres::Ok && setLayer != memberLayer) r = SetShapeLayer(member.ObjID, setLayer, false);
    if (r == dbres::Ok) r = OnShapesSetChanged(setId);
    return EndTransaction(inTransaction, r);
}

// Replaces the whole membership. The order of the list decides the numbers: each Num is
// overwritten with its index, so three members become 0, 1, 2 whatever they held before.
DBRes FieldMapDB::SaveShapesSet(const boost::uuids::uuid& setId, dbschema::EMapObjectType setType,
                                std::vector<OrderedObject>& list, bool markChanged, bool inTransaction) {
    if (setId.is_nil()) return dbres::InvalidArgument;
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    r = RunBound("DELETE FROM ObjectSets WHERE SetID=?1", {Arg::OfId(1, setId)});
    // Nothing remains to insert for an empty list, so the work ends with the delete.
    if (r != dbres::Ok || list.empty()) return EndTransaction(inTransaction, r);
    bool untyped = false;
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].Num = static_cast<int>(i);
        untyped = untyped || list[i].OType == 0;
    }
    int type = setType;
    if (type == 0 || untyped) {
        sql::Statement s;
        r = PrepareQuery("SELECT OType FROM GeometryObjects WHERE ID=?1", &s.s);
        int rc = SQLITE_OK;
        if (r == dbres::Ok && type == 0 && LookUpType(s.s, setId, type, rc) != dbres::Ok) r = dbres::Failure;
        for (auto& m : list)
            if (r == dbres::Ok && m.OType == 0 && LookUpType(s.s, m.ObjID, m.OType, rc) != dbres::Ok) r = dbres::Failure;
        if (r == dbres::Failure) StoreError(rc);
    }
    const double linkTime = GetCurrentDBTime();
    if (r == dbres::Ok) {
        sql::Statement s;
        r = CreateInsertQuery(&s.s, "ObjectSets", 6, Insert);
        // Set, set type and time are the same for every row and are bound once. sqlite3_reset
        // keeps bindings, so the loop supplies just parameters 3, 4 and 5.
        if (r == dbres::Ok &&
            StoreError(sql::BindArgs(s.s, {Arg::OfId(1, setId), Arg::OfInt(2, type), Arg::OfReal(6, linkTime)})) != SQLITE_OK)
            r = dbres::Failure;
        for (size_t i = 0; i < list.size() && r == dbres::Ok; ++i) {
            int rc = sqlite3_reset(s.s);
            if (rc == SQLITE_OK)
                rc = sql::BindArgs(s.s, {Arg::OfId(3, list[i].ObjID), Arg::OfInt(4, list[i].OType), Arg::OfInt(5, list[i].Num)});
            if (rc == SQLITE_OK) rc = sqlite3_step(s.s);
            if (StoreError(rc) != SQLITE_DONE) r = FailureCode();
        }
    }
    if (r == dbres::Ok && markChanged) r = OnShapesSetChanged(setId);
    return EndTransaction(inTransaction, r);
}

// Removes the links and leaves the member shapes themselves stored. A set that was already empty
// also gives Ok.
DBRes FieldMapDB::ClearShapesSet(const boost::uuids::uuid& setId, bool inTransaction) {
    if (setId.is_nil()) return dbres::InvalidArgument;
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    r = RunBound("DELETE FROM ObjectSets WHERE SetID=?1", {Arg::OfId(1, setId)});
    if (r == dbres::Ok) r = OnShapesSetChanged(setId);
    return EndTransaction(inTransaction, r);
}

// Position -1 removes every occurrence of the member, another value just the one at that number.
// The numbers are read before the delete, because they are needed afterwards to close the gaps.
DBRes FieldMapDB::RemoveShapeFromSet(const boost::uuids::uuid& setId, const boost::uuids::uuid& memberId, int position,
                                     bool inTransaction) {
    if (setId.is_nil()) return dbres::InvalidArgument;
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    const bool every = position == -1;
    std::vector<int> numbers;
    {
        sql::Statement s;
        r = PrepareQuery(every ? "SELECT * FROM ObjectSets WHERE SetID=?1 AND ObjID=?5 ORDER BY ObjNum"
                               : "SELECT * FROM ObjectSets WHERE SetID=?1 AND ObjID=?5 AND ObjNum=?3",
                         &s.s);
        int rc = SQLITE_OK;
        if (r == dbres::Ok) {
            rc = sql::BindArgs(s.s, {Arg::OfId(1, setId), Arg::OfId(5, memberId)});
            if (rc == SQLITE_OK && !every) rc = sqlite3_bind_int(s.s, 3, position);
            if (rc == SQLITE_OK)
                while ((rc = sqlite3_step(s.s)) == SQLITE_ROW) numbers.push_back(sqlite3_column_int(s.s, 4));
            // No matching row gives NotFound, and then neither the delete nor the change mark is
            // run.
            if (StoreError(rc) != SQLITE_DONE)
                r = FailureCode();
            else if (numbers.empty())
                r = dbres::NotFound;
        }
    }
    if (r == dbres::Ok)
        r = every ? RunBound("DELETE FROM ObjectSets WHERE SetID=?1 AND ObjID=?5", {Arg::OfId(1, setId), Arg::OfId(5, memberId)})
                  : RunBound("DELETE FROM ObjectSets WHERE SetID=?1 AND ObjID=?5 AND ObjNum=?3",
                             {Arg::OfId(1, setId), Arg::OfId(5, memberId), Arg::OfInt(3, position)});
    // Gaps are closed from the highest number down. Removing a member at 1 and 3 from 0 to 4
    // leaves 0, 2, 4; closing 3 gives 0, 2, 3, then closing 1 gives 0, 1, 2. Going upwards,
    // closing 1 first would give 0, 1, 3, and the pass for 3 would find nothing to move. Negative
    // numbers lie outside the sequence and leave no gap.
    for (auto it = numbers.rbegin(); it != numbers.rend() && r == dbres::Ok; ++it)
        if (*it >= 0)
            r = RunBound("UPDATE ObjectSets SET ObjNum=ObjNum-1 WHERE SetID=?1 AND ObjNum>?2",
                         {Arg::OfId(1, setId), Arg::OfInt(2, *it)});
    if (r == dbres::Ok) r = OnShapesSetChanged(setId);
    return EndTransaction(inTransaction, r);
}

// Appends to the list in member order. Columns are read by position, so this depends on the column
// order in the creation script. A NULL ObjOType reads as 0, which SaveShapesSet takes as a type to
// look up.
DBRes FieldMapDB::GetShapesListForSet(std::vector<OrderedObject>* list, const boost::uuids::uuid& setId) {
    if (!list) return dbres::InvalidArgument;
    sql::Statement s;
    const DBRes r = PrepareCached("SELECT * FROM ObjectSets WHERE SetID=?1 ORDER BY ObjNum", s);
    if (r != dbres::Ok) return r;
    if (StoreError(sql::BindId(s.s, 1, setId)) != SQLITE_OK) return dbres::Failure;
    int rc;
    while ((rc = StoreError(sqlite3_step(s.s))) == SQLITE_ROW) {
        OrderedObject o;
        o.ObjID = sql::ColumnId(s.s, 2);
        o.OType = sqlite3_column_int(s.s, 3);
        o.Num = sqlite3_column_int(s.s, 4);
        o.ZavaTime = sqlite3_column_double(s.s, 5);
        list->push_back(o);
    }
    return rc == SQLITE_DONE ? dbres::Ok : FailureCode();
}

// There is no ORDER BY, so callers must not rely on member order; a shape linked twice appears
// twice.
DBRes FieldMapDB::GetShapesListForSet(std::vector<boost::uuids::uuid>* list, const boost::uuids::uuid& setId) {
    if (!list) return dbres::InvalidArgument;
    return CollectIds("SELECT ObjID FROM ObjectSets WHERE SetID=?1", {Arg::OfId(1, setId)}, *list);
}

// A set that holds the shape at two numbers is listed twice, so callers have to cope with repeats.
DBRes FieldMapDB::GetSetsListForShape(std::vector<boost::uuids::uuid>& list, const boost::uuids::uuid& memberId) {
    return CollectIds("SELECT SetID FROM ObjectSets WHERE ObjID=?5", {Arg::OfId(5, memberId)}, list);
}

DBRes FieldMapDB::GetShapeLayer(boost::uuids::uuid& layer, const boost::uuids::uuid& shapeId) {
    sql::Statement s;
    const DBRes r = StepOneRow("SELECT Layer FROM GeometryObjects WHERE ID=?1", {Arg::OfId(1, shapeId)}, s);
    if (r != dbres::Ok) return r;
    layer = sql::ColumnId(s.s, 0);
    return dbres::Ok;
}

// The shape's own row is written before the links are followed, and this ends the recursion, since
// only shapes in a different layer are picked up. Take set S with members A and B, and move A: A
// is written, S is found and written, then B through S. Looking back from B, S already has the new
// layer and nothing is left.
DBRes FieldMapDB::SetShapeLayer(const boost::uuids::uuid& shapeId, const boost::uuids::uuid& layer, bool inTransaction) {
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    r = RunBound("UPDATE GeometryObjects SET Layer=?2 WHERE ID=?1", {Arg::OfId(1, shapeId), Arg::OfId(2, layer)});
    if (r == dbres::Ok) r = MoveLinkedShapesToLayer(shapeId, LinkedMembers, layer, false);
    if (r == dbres::Ok) r = MoveLinkedShapesToLayer(shapeId, LinkedSets, layer, false);
    return EndTransaction(inTransaction, r);
}

DBRes FieldMapDB::MoveLinkedShapesToLayer(const boost::uuids::uuid& shapeId, int direction, boost::uuids::uuid layer,
                                          bool inTransaction) {
    if (direction != LinkedSets && direction != LinkedMembers) return dbres::InvalidArgument;
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    // A nil layer means the shape's own stored layer, which pulls its linked shapes to where it
    // already is.
    if (layer.is_nil()) r = GetShapeLayer(layer, shapeId);
    std::vector<boost::uuids::uuid> linked;
    // A link whose shape row is absent yields a NULL layer in the join; the comparison is then not
    // true and the link is left out.
    if (r == dbres::Ok)
        r = CollectIds(direction == LinkedSets
                           ? "SELECT s.SetID FROM ObjectSets as s LEFT JOIN GeometryObjects AS g ON s.SetID =g.ID "
                             "WHERE s.ObjID =?1 AND g.Layer<>?2"
                           : "SELECT s.ObjID FROM ObjectSets as s LEFT JOIN GeometryObjects AS g ON s.ObjID =g.ID "
                             "WHERE s.SetID =?1 AND g.Layer<>?2",
                       {Arg::OfId(1, shapeId), Arg::OfId(2, layer)}, linked);
    for (size_t i = 0; i < linked.size() && r == dbres::Ok; ++i) r = SetShapeLayer(linked[i], layer, false);
    return EndTransaction(inTransaction, r);
}

}  // namespace q7kdatabase
