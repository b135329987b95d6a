/*
 * Keeps polylines, polygons and other compound objects as rows of one table, and their vertices as
 * part rows of a second table that refer to points stored elsewhere. CComplexObjects selects
 * objects by up to two types, and its GetComplexObject ties a CComplexObject to one id so that the
 * parts can be walked in order. A part row holds only ids, type, order and flag; the point itself
 * is looked up in the data set of its type. Changes also flag a job-wide set, so that other sets
 * over the same rows can notice them.
 */
#include "storage/ComplexObjects.h"

#include "FieldServices.h"
#include "PointColumns.h"
#include "Sql.h"
#include "storage/JobDB.h"

using namespace storage;

CComplexObjects::CComplexObjects(EObjectType first, EObjectType second)
    : CPointDataSet("tab_ComplexObjects"), first_(first), second_(second) {}

std::u16string CComplexObjects::GetDataSetName() const {
    if (second_ == OT_NONE) {
        switch (first_) {
            case OT_NONE:
                return services::Tr(u"Polylines/Polygons");
            case OT_POLYLINE:
                return services::Tr(u"Polylines");
            case OT_POLYGON:
                return services::Tr(u"Polygons");
            default:
                return {};
        }
    }
    return services::Tr(u"Polylines/Polygons");
}

// A first type of OT_NONE means no filter at all, whatever the second type is. The two-type clause
// is a bare OR, so a condition appended with AND would bind to the second type only.
std::string CComplexObjects::FormWHERE() const {
    if (first_ == OT_NONE) return {};
    if (second_ != OT_NONE) return " WHERE type=" + std::to_string(first_) + " OR type=" + std::to_string(second_);
    return " WHERE type=" + std::to_string(first_);
}

namespace {
using F = PointField;
constexpr ColumnRead kObjectReads[] = {{0, F::Id},   {1, F::Name},     {2, F::ObjectType}, {3, F::Comment},
                                       {4, F::Code}, {5, F::SpecCode}, {6, F::SurveyInfo}, {7, F::Representation}};
constexpr PointRowLayout kObjectRows{7, kObjectReads};
constexpr ColumnWrite kObjectWrites[] = {Col("name", F::Name),
                                         Col("type", F::ObjectType),
                                         Col("comment", F::Comment),
                                         Col("code", F::Code),
                                         Col("speccode", F::SpecCode),
                                         Col("surveyinfo", F::SurveyInfo),
                                         Col("representation", F::Representation)};
}  // namespace

bool CComplexObjects::ExtractPoint(sqlite3_stmt* s, CDBPoint& p) const { return ReadPointRow<kObjectRows>(s, p); }

bool CComplexObjects::FormSQLInsert(const CDBPoint& p, SqlCommand& cmd) {
    FormPointWrite(table_, kObjectWrites, p, GetVersion(), false, cmd);
    return true;
}

bool CComplexObjects::FormSQLUpdate(const CDBPoint& p, SqlCommand& cmd) {
    FormPointWrite(table_, kObjectWrites, p, GetVersion(), true, cmd);
    return true;
}

// Gives the job's set of all objects, or null when there is no job or this is that set. The second
// case ends the recursion in IsDatasetChanged and ResetDatasetChanged, which call the same method
// on the returned set.
CComplexObjects* CComplexObjects::AllObjects() const {
    CJobDB* job = GetJobDB();
    if (!job) return nullptr;
    CComplexObjects* all = &job->GetAllComplexObjects();
    return all == this ? nullptr : all;
}

bool CComplexObjects::IsDatasetChanged() const {
    CComplexObjects* all = AllObjects();
    return CPointDataSet::IsDatasetChanged() || (all && all->IsDatasetChanged());
}

void CComplexObjects::ResetDatasetChanged() {
    CPointDataSet::ResetDatasetChanged();
    if (CComplexObjects* all = AllObjects()) all->ResetDatasetChanged();
}

// Deletes the part rows, the object and its feature values, but not the points that the parts
// refer to. The caller must fill in objecttype as well as the id, because feature values are found
// by both.
bool CComplexObjects::DeletePoint(const CDBPoint& p) {
    ResetDataSet();
    if (!Connection()) return false;
    Savepoint sp(Connection());
    bool ok = ExecuteSQL("DELETE from tab_ComplexObjectParts WHERE complex_object_id=?", {int64_t(p.id)});
    // The call stands before "&& ok", so the object row is tried even if deleting the parts
    // failed; either failure leaves before the commit.
    ok = ExecuteSQL("DELETE from tab_ComplexObjects WHERE id = ?", {int64_t(p.id)}) && ok;
    if (!ok) return false;
    ExecuteSQL("DELETE FROM tab_FeatureValues WHERE id=? AND type=?", {int64_t(p.id), int64_t(p.objecttype)});
    sp.Commit();
    SetDatasetChanged();
    if (p.objecttype == OT_POLYLINE || p.objecttype == OT_POLYGON)
        if (CJobDB* job = GetJobDB()) job->GetAllComplexObjects().SetDatasetChanged();
    return true;
}

bool CComplexObjects::DeleteAllPoints() {
    ResetDataSet();
    if (!Connection()) return false;
    // The objects of this set's types go with their own part rows.
    Savepoint sp(Connection());
    bool ok;
    if (first_ == OT_NONE)
        ok = ExecuteSQL("DELETE FROM tab_ComplexObjectParts") && ExecuteSQL("DELETE FROM tab_ComplexObjects");
    else {
        // The same clause serves both statements. The parts must go first, because the subselect
        // finds them through the object rows that the second statement removes.
        const std::string where = FormWHERE();
        ok = ExecuteSQL(
                 "DELETE FROM tab_ComplexObjectParts WHERE complex_object_id IN (SELECT id FROM "
                 "tab_ComplexObjects" +
                 where + ")") &&
             ExecuteSQL("DELETE FROM tab_ComplexObjects" + where);
    }
    if (!ok || !sp.Commit()) return false;
    SetDatasetChanged();
    if (CComplexObjects* all = AllObjects()) all->SetDatasetChanged();
    return true;
}

// Only ids from 1 upwards are accepted. The object is bound to the id without a query here, so
// true does not prove that such a row exists.
bool CComplexObjects::GetComplexObject(int id, CComplexObject& object) const {
    if (id < 1) return false;
    object.Init(id, GetJobDB(), Connection(), GetVersion());
    return true;
}

// One object's parts -----------------------------------------------------------------

CComplexObject::CComplexObject(int objectId) : CPointDataSet("tab_ComplexObjectParts"), objectId_(objectId) {}

void CComplexObject::Init(int objectId, CJobDB* job, sqlite3* db, int version) {
    objectId_ = objectId;
    AttachDB(job, db, version);
}

// The ordering is part of the clause, so parts arrive by order_number and no further condition can
// be appended after it.
std::string CComplexObject::FormWHERE() const {
    return " WHERE complex_object_id=" + std::to_string(objectId_) + " ORDER BY order_number";
}

// Here id is the id of the referenced point and parentid that of the object, so a part is not a
// full point: name and coordinates are not filled. ToNextRealPoint fetches those. The indexes
// follow the column order used in FormSQLInsert.
bool CComplexObject::ExtractPoint(sqlite3_stmt* s, CDBPoint& p) const {
    if (Columns(s) < 5) return false;
    p.parentid = ColInt(s, 0);
    p.objecttype = static_cast<EObjectType>(ColInt(s, 1));
    p.id = ColInt(s, 2);
    p.ordernumber = ColInt(s, 3);
    p.flag = ColInt(s, 4);
    return true;
}

bool CComplexObject::FormSQLInsert(const CDBPoint& p, SqlCommand& cmd) {
    cmd.text =
        "INSERT INTO tab_ComplexObjectParts (complex_object_id, part_type, part_id, order_number, flag) "
        "VALUES (?,?,?,?,?);";
    cmd.Int(p.parentid).Int(p.objecttype).Int(p.id).Int(p.ordernumber).Int(p.flag);
    return true;
}

bool CComplexObject::FormSQLUpdate(const CDBPoint& p, SqlCommand& cmd) {
    // A part row is known by its object, point and point type together.
    cmd.text =
        "UPDATE tab_ComplexObjectParts SET order_number=?, flag=? WHERE complex_object_id=? AND part_id=? AND "
        "part_type=?;";
    // The values follow the placeholders of this text, where the keys come last, unlike in the
    // insert.
    cmd.Int(p.ordernumber).Int(p.flag).Int(p.parentid).Int(p.id).Int(p.objecttype);
    return true;
}

// Isoline points belong to isolines, so a change to them flags that set; other part types flag the
// set of all objects.
void CComplexObject::MarkJobChanged(EObjectType partType) {
    SetDatasetChanged();
    if (CJobDB* job = GetJobDB()) {
        if (partType == OT_ISOLINEPOINT)
            job->GetIsolines().SetDatasetChanged();
        else
            job->GetAllComplexObjects().SetDatasetChanged();
    }
}

bool CComplexObject::AddNewPoint(int partId, EObjectType partType, int orderNumber, IMsgBox*, EAddPointCheckPointExistance) {
    ResetDataSet();
    SqlCommand cmd{
        "INSERT INTO tab_ComplexObjectParts (complex_object_id, part_id, part_type, order_number, flag) "
        "VALUES (?, ?, ?, ?, 0);",
        {}};
    // The text names part_id before part_type, the reverse of FormSQLInsert, and the values must
    // keep to that order.
    cmd.Int(objectId_).Int(partId).Int(partType).Int(orderNumber);
    if (ExecuteSQLInsert(cmd) <= 0) return false;
    MarkJobChanged(partType);
    return true;
}

bool CComplexObject::DeletePoint(int partId, EObjectType partType) {
    ResetDataSet();
    if (!ExecuteSQL("DELETE from tab_ComplexObjectParts WHERE complex_object_id=? AND part_id=? AND part_type=?",
                    {int64_t(objectId_), int64_t(partId), int64_t(partType)}))
        return false;
    SetDatasetChanged();
    if (CJobDB* job = GetJobDB()) job->GetAllComplexObjects().SetDatasetChanged();
    return true;
}

bool CComplexObject::DeleteAllPoints() {
    ResetDataSet();
    if (!ExecuteSQL("DELETE from tab_ComplexObjectParts WHERE complex_object_id=?", {int64_t(objectId_)})) return false;
    SetDatasetChanged();
    if (CJobDB* job = GetJobDB()) job->GetAllComplexObjects().SetDatasetChanged();
    return true;
}

// Deletes the points behind the parts as well as the part rows. The parts are first copied into a
// list and the query ended, so that no statement is still reading the table while the data sets
// delete. Parts whose type has no data set lose only their part row.
bool CComplexObject::DeleteAllPointsItself() {
    if (!Connection()) return false;
    std::vector<std::pair<int, int>> parts;
    {
        Stmt st(Connection(), "SELECT part_type, part_id FROM tab_ComplexObjectParts WHERE complex_object_id=?");
        if (!st.Bind({int64_t(objectId_)})) return false;
        while (st.Row())
            if (Columns(st.Get()) == 2) parts.emplace_back(ColInt(st.Get(), 0), ColInt(st.Get(), 1));
    }
    CJobDB* job = GetJobDB();
    for (const auto& [type, id] : parts) {
        CPointDataSet* set = job ? job->GetPointDataSetByType(static_cast<EObjectType>(type)) : nullptr;
        if (!set) continue;
        CDBPoint p;
        p.id = id;
        p.objecttype = static_cast<EObjectType>(type);
        // This object's own part rows still exist and count too: a point used only here counts 1
        // and is deleted, one shared with a second object counts 2 and stays. That is why
        // DeleteAllPoints comes last. Isoline points are deleted without counting.
        if (type == OT_ISOLINEPOINT || job->GetCountOfComplexObjectsForPoint(p) < 2) set->DeletePoint(p);
    }
    return DeleteAllPoints();
}

bool CComplexObject::GetLastPoint(CDBPoint& p) const {
    SqlCommand cmd{"SELECT * FROM tab_ComplexObjectParts WHERE complex_object_id=? ORDER BY order_number DESC;", {}};
    cmd.Int(objectId_);
    return FindFirst(cmd, p);
}

bool CComplexObject::FindPoint(int partId, EObjectType partType, CDBPoint& p) const {
    SqlCommand cmd{"SELECT * FROM tab_ComplexObjectParts WHERE complex_object_id=? AND part_id=? AND part_type=?;", {}};
    cmd.Int(objectId_).Int(partId).Int(partType);
    return FindFirst(cmd, p);
}

// Works in two stages: ToNextPoint puts the part row into p, then the data set for that type
// replaces it with the stored point. A type without a data set ends the iteration.
bool CComplexObject::ToNextRealPoint(CDBPoint& p) const {
    if (!ToNextPoint(p)) return false;
    CJobDB* job = GetJobDB();
    CPointDataSet* set = job ? job->GetPointDataSetByType(p.objecttype) : nullptr;
    if (!set) {
        ResetDataSet();
        return false;
    }
    return set->FindPoint(p.id, p);
}

bool CComplexObject::GetNextPoint(TMapPointInfo& info) {
    CDBPoint p;
    if (!ToNextRealPoint(p)) return false;
    info.id = p.id;
    info.coord = p.coord;
    // The map receives each vertex as OT_POLYLINE, whatever kind of point it is and even for a
    // polygon.
    info.objecttype = OT_POLYLINE;
    info.name = p.name;
    info.comment = p.comment;
    info.code = p.code;
    return true;
}

std::u16string CComplexObject::GetPointType(EObjectType type) const {
    switch (type) {
        case OT_SURVEY:
            return services::Tr(u"Survey");
        case OT_CONTROL:
            return services::Tr(u"Control");
        case OT_DESIGN:
            return services::Tr(u"Design");
        case OT_RTKBASE:
            return services::Tr(u"RTKBases");
        case OT_TSPOINT:
            return services::Tr(u"TS");
        default:
            return {};
    }
}
