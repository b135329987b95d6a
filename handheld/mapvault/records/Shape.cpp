#include "records/Shape.h"

#include "base/SqlBind.h"

#include <cmath>
#include <limits>

namespace q7kdatabase {

void ShapeBase::Reset() {
    MapObjectBase::Reset();
    GeodeticType = boost::uuids::uuid();
}

void SimpleShape::SetID(const boost::uuids::uuid& id) {
    ID = id;
    OnChangeID();
}

void SimpleShape::GenerateID() {
    ID.GenerateID();
    OnChangeID();
}

void SimpleShape::OnChangeID() {
    for (auto& c : CoordsList) c.SetGeomID(ID);
}

DBRes SimpleShape::SetObjectType(dbschema::EMapObjectType type) {
    if (type >= 0 && type < kObjectTypeCount && FieldMapDBTables::Rule(type)[0]) {
        StoreObjectType(type);
        typeRow_ = &FieldMapDBTables::Rule(type);
        return dbres::Ok;
    }
    StoreObjectType(18);
    typeRow_ = &FieldMapDBTables::Rule(18);
    return dbres::InvalidArgument;
}

void SimpleShape::Reset() {
    BaseReset();
    GeodeticType = boost::uuids::uuid();
    LayerID = boost::uuids::uuid();
    SignID = boost::uuids::uuid();
    CoordsList.clear();
    Resources.clear();
    TextData.clear();
    Params.clear();
    Attributes.Reset();
    Tag.clear();
    RawCount = PictureCount = MediaCount = ReportsCount = 0;
    Code = ShapeCode();
    Length = Area = 0.0;
    ShapeFlags = 0;
}

DBRes SimpleShape::AddCoords(const Coords& c) {
    if (!TypeRow()[35]) return dbres::NotAllowed;
    CoordsList.push_back(c);
    CoordsList.back().SetGeomID(ID);
    return dbres::Ok;
}

DBRes SimpleShape::AddTextData(const char16_t* name, const char16_t* value) {
    if (!name || !*name) return dbres::InvalidArgument;
    TextData.push_back({name, value ? value : u""});
    return dbres::Ok;
}

DBRes SimpleShape::AddResource(MapResource& r) {
    r.SetShapeID(ID);
    Resources.push_back(r);
    ReckonResourcesInList(r.GetObjectType());
    return dbres::Ok;
}

DBRes SimpleShape::RemoveResource(const boost::uuids::uuid& id) {
    for (auto it = Resources.begin(); it != Resources.end(); ++it) {
        if (it->GetID() != id) continue;
        const int type = it->GetObjectType();
        Resources.erase(it);
        ReckonResourcesInList(type);
        return dbres::Ok;
    }
    return dbres::NotFound;
}

void SimpleShape::ReckonResourcesInList(int type) {
    auto count = [&](int t) {
        int n = 0;
        for (const auto& r : Resources) n += r.GetObjectType() == t;
        return n;
    };
    switch (type) {
        case 8:
            RawCount = count(8);
            break;
        case 9:
            PictureCount = count(9);
            break;
        case 10:
            MediaCount = count(10);
            break;
        case 11:
            ReportsCount = count(11);
            break;
        case 0:
        case 31:
            RawCount = count(8);
            PictureCount = count(9);
            MediaCount = count(10);
            ReportsCount = count(11);
            break;
        default:
            break;
    }
}

double SimpleShape::GetParam(int i) const { return InRange(i, Params) ? Params[i] : std::numeric_limits<double>::quiet_NaN(); }

DBRes SimpleShape::SetParam(int i, double v) {
    if (GetObjectType() != 30 || i != 0) return dbres::InvalidArgument;
    SetFirstParam(v);
    return dbres::Ok;
}

DBRes SimpleShape::LoadFromDB(sqlite3_stmt* s) {
    Reset();
    if (!s || sqlite3_column_count(s) != kColumns) return dbres::Failure;
    SetID(sql::ColumnId(s, 0));
    Name = sql::ColumnText(s, 1);
    Time = sqlite3_column_double(s, 2);
    SetObjectType(static_cast<dbschema::EMapObjectType>(sqlite3_column_int(s, 3)));
    LayerID = sql::ColumnId(s, 4);
    GeodeticType = sql::ColumnId(s, 5);
    Length = sqlite3_column_double(s, 7);
    Area = sqlite3_column_double(s, 8);
    RawCount = sqlite3_column_int(s, 9);
    MediaCount = sqlite3_column_int(s, 10);
    PictureCount = sqlite3_column_int(s, 11);
    Code.ID = sqlite3_column_int(s, 12);
    Code.Name = sql::ColumnText(s, 13);
    Code.Description = sql::ColumnText(s, 14);
    Code.Category = sql::ColumnText(s, 15);
    Code.Comment = sql::ColumnText(s, 16);
    ShapeFlags = static_cast<uint64_t>(sqlite3_column_int64(s, 17));
    Tag = sql::ColumnText(s, 18);
    SignID = sql::ColumnId(s, 19);
    if (sqlite3_column_type(s, 20) == SQLITE_FLOAT && GetObjectType() == 30) SetFirstParam(sqlite3_column_double(s, 20));
    CurrentCoordinateType = sqlite3_column_int(s, 21);
    SessionID = sql::ColumnId(s, 22);
    Notes = sql::ColumnText(s, 23);
    RefStationType = sqlite3_column_int(s, 24);
    ReportsCount = sqlite3_column_int(s, 25);
    return dbres::Ok;
}

DBRes SimpleShape::SaveToDB(sqlite3_stmt* s, int* result, bool isNew) {
    if (!result) return dbres::InvalidArgument;
    if (!ID.IsSet()) GenerateID();
    if (Time == 0.0) Time = GetCurrentDBTime();
    if (!s) return dbres::InvalidArgument;
    int rc = SQLITE_OK;
    auto bind = [&](int i, auto&& f) {
        if (rc == SQLITE_OK) rc = f(i);
    };
    bind(1, [&](int i) { return sql::BindId(s, i, ID); });
    bind(2, [&](int i) { return sql::BindText(s, i, Name); });
    bind(3, [&](int i) { return sqlite3_bind_double(s, i, Time); });
    bind(4, [&](int i) { return sqlite3_bind_int(s, i, GetObjectType()); });
    bind(5, [&](int i) { return sql::BindId(s, i, LayerID); });
    bind(6, [&](int i) { return sql::BindId(s, i, GeodeticType); });
    bind(7, [&](int i) { return sqlite3_bind_int(s, i, 0); });
    bind(8, [&](int i) { return sqlite3_bind_double(s, i, Length); });
    bind(9, [&](int i) { return sqlite3_bind_double(s, i, Area); });
    if (isNew) {
        // Counters are written only with a new row; updates keep the stored ones.
        for (int i : {10, 11, 12}) bind(i, [&](int n) { return sqlite3_bind_int(s, n, 0); });
    }
    bind(13, [&](int i) { return sqlite3_bind_int(s, i, Code.ID); });
    bind(14, [&](int i) { return sql::BindText(s, i, Code.Name); });
    bind(15, [&](int i) { return sql::BindText(s, i, Code.Description); });
    bind(16, [&](int i) { return sql::BindText(s, i, Code.Category); });
    bind(17, [&](int i) { return sql::BindText(s, i, Code.Comment); });
    bind(18, [&](int i) { return sqlite3_bind_int64(s, i, static_cast<sqlite3_int64>(ShapeFlags)); });
    bind(19, [&](int i) { return sql::BindText(s, i, Tag); });
    bind(20, [&](int i) { return sql::BindId(s, i, SignID); });
    bind(21, [&](int i) { return Params.empty() ? sqlite3_bind_null(s, i) : sqlite3_bind_double(s, i, Params[0]); });
    bind(22, [&](int i) { return sqlite3_bind_int(s, i, CurrentCoordinateType); });
    bind(23, [&](int i) { return sql::BindId(s, i, SessionID); });
    bind(24, [&](int i) { return sql::BindText(s, i, Notes); });
    bind(25, [&](int i) { return sqlite3_bind_int(s, i, RefStationType); });
    if (isNew) bind(26, [&](int i) { return sqlite3_bind_int(s, i, 0); });
    if (rc != SQLITE_OK) {
        *result = rc;
        return dbres::Failure;
    }
    *result = sqlite3_step(s);
    return *result == SQLITE_DONE ? dbres::Ok : dbres::Failure;
}

void Shape::Reset() {
    SimpleShape::Reset();
    Objects.clear();
    Bounds = TwoCoords();
}

DBRes Shape::AddObject(const boost::uuids::uuid& id, int type, int position) {
    if (id.is_nil()) return dbres::InvalidArgument;
    if (type < 0 || type >= kObjectTypeCount) return dbres::NotAllowed;
    if (!TypeRow()[type == 0 ? 1 : 2 + type]) return dbres::NotAllowed;
    if (position > static_cast<int>(Objects.size())) return dbres::InvalidArgument;
    OrderedObject member{id, type, 0, GetCurrentDBTime()};
    if (position < 0 || position == static_cast<int>(Objects.size())) {
        member.Num = static_cast<int>(Objects.size());
        Objects.push_back(member);
        return dbres::Ok;
    }
    Objects.insert(Objects.begin() + position, member);
    for (size_t i = static_cast<size_t>(position); i < Objects.size(); ++i) Objects[i].Num = static_cast<int>(i);
    return dbres::Ok;
}

const boost::uuids::uuid* Shape::GetCentre() const { return IsCircle() && Objects.size() == 1 ? &Objects[0].ObjID : nullptr; }

DBRes Shape::SetCentre(const boost::uuids::uuid* id) {
    if (!IsCircle()) return dbres::CirclesOnly;
    if (!id || id->is_nil()) return dbres::InvalidArgument;
    Objects.assign(1, OrderedObject{*id, 1, 0, 0.0});
    return dbres::Ok;
}

DBRes Shape::SetCentre(const MapObjectBase* object) {
    if (!IsCircle()) return dbres::CirclesOnly;
    if (!object || object->GetObjectType() != 1) return dbres::InvalidArgument;
    return SetCentre(&object->GetID());
}

double Shape::GetRadius() const {
    if (!IsCircle() || Params.empty() || !std::isfinite(Params[0])) return 0.0;
    return Params[0];
}

DBRes Shape::SetRadius(double r) {
    if (!IsCircle()) return dbres::CirclesOnly;
    SetFirstParam(r);
    return dbres::Ok;
}

}  // namespace q7kdatabase
