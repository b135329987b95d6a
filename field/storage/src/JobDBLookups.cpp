// Lookups across the data sets of a job, complex-object references of a
// point, equipment settings and the trajectories of mobile-app jobs.
#include "storage/JobDB.h"

#include "Sql.h"
#include "Utf16Text.h"

using namespace storage;

// There is one background set for all layers, and this call switches it to the given one. Every
// reference returned is to that same object, so a later call with another id also changes what an
// earlier reference shows. Finish work on one layer before asking for the next.
CBackgroundMapPoints& CJobDB::GetBackgroundMapLayer(int layer) {
    background_.SetLayerID(layer);
    return background_;
}

// This and the next three methods differ only in the data set they hand the point to. The message
// box and the choice of existence check are passed on unchanged, and the set decides the result.
bool CJobDB::AddSurveyPoint(CDBPoint& p, IMsgBox* b, EAddPointCheckPointExistance c) {
    return surveyPoints_.AddNewPoint(p, b, c);
}
bool CJobDB::AddControlPoint(CDBPoint& p, IMsgBox* b, EAddPointCheckPointExistance c) {
    return controlPoints_.AddNewPoint(p, b, c);
}
bool CJobDB::AddDesignPoint(CDBPoint& p, IMsgBox* b, EAddPointCheckPointExistance c) {
    return designPoints_.AddNewPoint(p, b, c);
}
bool CJobDB::AddComplexObject(CDBPoint& p, IMsgBox* b, EAddPointCheckPointExistance c) {
    return allObjects_.AddNewPoint(p, b, c);
}
bool CJobDB::AddBackgroundMapPoint(CDBPoint& p, IMsgBox* b, EAddPointCheckPointExistance c) {
    // The point's parentid names its layer, so it must be set before the call. The shared
    // background set stays on that layer afterwards.
    return GetBackgroundMapLayer(p.parentid).AddNewPoint(p, b, c);
}

// Gives the member set for a type, or null for a type without a case, so callers have to test the
// result. The set still belongs to the job.
CPointDataSet* CJobDB::GetPointDataSetByType(EObjectType type) {
    switch (type) {
        case OT_SURVEY:
            return &surveyPoints_;
        case OT_SURVEYWITHINFO:
            return &surveyPointsInfo_;
        case OT_CONTROL:
            return &controlPoints_;
        case OT_DESIGN:
            return &designPoints_;
        case OT_RTKBASE:
            return &rtkBases_;
        case OT_POLYLINE:
            return &polylines_;
        case OT_POLYGON:
            return &polygons_;
        case OT_POLYLINEPOLYGON:
            return &polylinesPolygons_;
        case OT_ROAD:
            return &roads_;
        case OT_BACKGROUND:
            // Asking for this type has a side effect: it switches the shared background set to -1,
            // the value the layer lists use for the points of all layers.
            return &GetBackgroundMapLayer(-1);
        case OT_ROADSTARTPOINT:
            return &roadStartPoints_;
        case OT_ROADHALIGNLINE:
            return &roadLines_;
        case OT_ROADHALIGNARC:
            return &roadArcs_;
        case OT_ROADHALIGNSPIRAL:
            return &roadSpirals_;
        case OT_ROADXSECTIONTEMPLATE:
            return &roadTemplates_;
        case OT_ISOLINEPOINT:
            return &isolinePoints_;
        case OT_ISOLINE:
            return &isolines_;
        case OT_TRIANGLE:
            return &triangles_;
        case OT_TSPOINT:
            return &tsPoints_;
        default:
            return nullptr;
    }
}

// Returns the set in which the point was found, so that the caller can go on working with it as
// DeletePoint does. Null means either that the type has no set or that the set has no such point.
CPointDataSet* CJobDB::FindPoint(int id, EObjectType type, CDBPoint& point) {
    CPointDataSet* set = GetPointDataSetByType(type);
    return set && set->FindPoint(id, point) ? set : nullptr;
}

CPointDataSet* CJobDB::FindPoint(const std::u16string& name, EObjectType type, CDBPoint& point) {
    CPointDataSet* set = GetPointDataSetByType(type);
    return set && set->FindPoint(name, point) ? set : nullptr;
}

// The point is loaded first because the set deletes by the whole record and not by its id. An
// unknown type or a missing point gives false.
bool CJobDB::DeletePoint(int id, EObjectType type) {
    CDBPoint p;
    CPointDataSet* set = FindPoint(id, type, p);
    return set && set->DeletePoint(p);
}

// The set pointer turns into the result: true when the point was found, false for null.
bool CJobDB::GetDBPointByDBObject(const TDBObject& o, CDBPoint& point) { return FindPoint(o.id, o.type, point); }

// Asking also clears the flags, so a second call returns false unless something changed in
// between, and two independent callers would take changes away from each other. The loop does not
// stop at the first changed set, because the flags of the later ones would then stay up for the
// next call.
bool CJobDB::IsOneOfDataSetsChanged() {
    bool changed = false;
    for (CPointDataSet* set :
         std::initializer_list<CPointDataSet*>{&surveyPoints_, &surveyPointsInfo_, &controlPoints_, &designPoints_, &rtkBases_,
                                               &allObjects_, &isolines_, &triangles_})
        if (set->IsDatasetChanged()) {
            changed = true;
            set->ResetDatasetChanged();
        }
    if (IsCodeTabChanged()) {
        changed = true;
        ResetCodeTabChanged();
    }
    return changed;
}

// Joins the names of the complex objects that use the point. With withOrder each name is followed
// by the point's place in the object, as in "A(3),B(0)"; a null or negative order number is left
// out. The query sets no order for the rows. A closed job and a point without objects both give an
// empty text.
std::u16string CJobDB::GetComplexObjectsForPoint(const CDBPoint& point, bool withOrder) {
    if (!IsOpen()) return {};
    Stmt st(db_,
            "SELECT name, order_number FROM tab_ComplexObjects, tab_ComplexObjectParts WHERE part_id=? AND "
            "part_type=? AND complex_object_id=id");
    if (!st.Bind({int64_t(point.id), int64_t(point.objecttype)})) return {};
    std::u16string text;
    while (st.Row()) {
        sqlite3_stmt* s = st.Get();
        if (Columns(s) != 2) continue;
        if (!IsNull(s, 0)) {
            if (!text.empty()) text += u",";
            text += ColText(s, 0);
        }
        if (withOrder && !IsNull(s, 1) && ColInt(s, 1) >= 0) text += u"(" + IntW(ColInt(s, 1)) + u")";
    }
    return text;
}

// Collects all names, but objectId and type are overwritten by each row and end up describing the
// last one. A point in no object gives true with objectId 0 and no names, and type stays as the
// caller set it, so test objectId before using type.
bool CJobDB::GetComplexObjectsForPoint(const CDBPoint& point, int& objectId, std::u16string& names, EObjectType& type) {
    objectId = 0;
    if (!IsOpen()) return false;
    Stmt st(db_,
            "SELECT complex_object_id, type, name, order_number FROM tab_ComplexObjects, tab_ComplexObjectParts "
            "WHERE part_id=? AND part_type=? AND complex_object_id=id");
    if (!st.Bind({int64_t(point.id), int64_t(point.objecttype)})) return false;
    names.clear();
    while (st.Row()) {
        sqlite3_stmt* s = st.Get();
        if (Columns(s) != 4) continue;
        objectId = ColInt(s, 0);
        type = static_cast<EObjectType>(ColInt(s, 1));
        if (!IsNull(s, 2)) {
            if (!names.empty()) names += u",";
            names += ColText(s, 2);
        }
    }
    return true;
}

// When the job is not open the answer is true, so a caller treats the point as still in use. One
// row is enough to decide, hence the LIMIT.
bool CJobDB::IsPointRefToComplexObject(const CDBPoint& point) {
    if (!IsOpen()) return true;
    Stmt st(db_, "SELECT complex_object_id FROM tab_ComplexObjectParts WHERE part_id=? AND part_type=? LIMIT 1");
    return st.Bind({int64_t(point.id), int64_t(point.objecttype)}) && st.Row();
}

// -1 means that the count could not be made, which differs from 0 for a point without references.
// Rows of the parts table are counted, so a point listed twice in one object counts as 2.
int CJobDB::GetCountOfComplexObjectsForPoint(const CDBPoint& point) {
    if (!IsOpen()) return -1;
    Stmt st(db_, "SELECT COUNT(*) FROM tab_ComplexObjectParts WHERE part_id=? AND part_type=?");
    if (!st.Bind({int64_t(point.id), int64_t(point.objecttype)}) || !st.Row() || Columns(st.Get()) != 1) return -1;
    return ColInt(st.Get(), 0);
}

// Each field goes in with its present value as the fallback, so what the caller filled in
// beforehand matters where a setting is absent. The keys must stay the same as in
// SetEquipmentInfo; the antenna id is kept under the key ending in AntennaType.
bool CJobDB::GetEquipmentInfo(TEquipmentInfo& i) {
    i.ReceiverName = GetSetting(u"EquipmentInfo_ReceiverName", i.ReceiverName);
    i.ReceiverSN = GetSetting(u"EquipmentInfo_ReceiverSN", i.ReceiverSN);
    i.AntennaID = GetSetting(u"EquipmentInfo_AntennaType", i.AntennaID);
    i.ControllerName = GetSetting(u"EquipmentInfo_ControllerName", i.ControllerName);
    i.ControllerSN = GetSetting(u"EquipmentInfo_ControllerSN", i.ControllerSN);
    return true;
}

bool CJobDB::GetEquipmentInfo(std::u16string& receiverName, std::u16string& receiverSN, std::u16string& antenna,
                              std::u16string& controllerName, std::u16string& controllerSN) {
    // Starts from a fresh structure, so the former contents of the caller's strings are not used
    // as fallbacks here.
    TEquipmentInfo i;
    GetEquipmentInfo(i);
    receiverName = i.ReceiverName;
    receiverSN = i.ReceiverSN;
    antenna = i.AntennaID;
    controllerName = i.ControllerName;
    controllerSN = i.ControllerSN;
    return true;
}

bool CJobDB::SetEquipmentInfo(const TEquipmentInfo& i) {
    SetSetting(u"EquipmentInfo_ReceiverName", i.ReceiverName);
    SetSetting(u"EquipmentInfo_ReceiverSN", i.ReceiverSN);
    SetSetting(u"EquipmentInfo_AntennaType", i.AntennaID);
    SetSetting(u"EquipmentInfo_ControllerName", i.ControllerName);
    SetSetting(u"EquipmentInfo_ControllerSN", i.ControllerSN);
    return true;
}

// Adds the trajectories not marked as deleted to the end of the list, which is not cleared. They
// come back as survey points with info, described by name, code and antenna; their positions are
// read separately by GetTrajectoryEpochs.
bool CJobDB::LoadSurveyTrajectoriesFromDataBase(std::vector<CDBPoint>& list) {
    if (!IsOpen()) return false;
    Stmt st(db_, "SELECT * FROM tab_Trajectories WHERE Deleted = 0");
    if (!st.Ok()) return false;
    while (st.Row()) {
        sqlite3_stmt* s = st.Get();
        const int n = Columns(s);
        // The columns are taken by position, so a row needs at least 16 of them to be used.
        if (n <= 15) continue;
        CDBPoint p;
        p.objecttype = OT_SURVEYWITHINFO;
        p.id = ColInt(s, 0);
        p.name = ColText(s, 1);
        p.comment = ColText(s, 2);
        p.code = ColText(s, 3);
        p.surveyinfo = ColInt(s, 6);
        CRTKBase base;
        // The row holds the base's three coordinates and not its id, so the base is looked up by
        // them. If none is found, parentid keeps its initial value.
        if (GetRTKBase(ColDouble(s, 7), ColDouble(s, 8), ColDouble(s, 9), base)) p.parentid = base.id;
        p.antenna.model = ColText(s, 10);
        p.antenna.height = ColDouble(s, 11);
        p.antenna.heighttype = ColInt(s, 12) != 0 ? 1 : 0;
        // Only tables with at least 20 columns carry the vertical offset; otherwise the antenna's
        // initial value stands.
        if (n > 19) p.antenna.verticaloffset = ColDouble(s, 19);
        list.push_back(p);
    }
    return true;
}

// Trajectory ids start at 1, and smaller ones are refused before the query. The epochs are added
// to the end of the list, each with its own id and coordinates only. A trajectory without epochs
// gives true and adds nothing.
bool CJobDB::GetTrajectoryEpochs(int trajectoryId, std::vector<CDBPoint>& list) {
    if (!IsOpen() || trajectoryId < 1) return false;
    Stmt st(db_, "SELECT * FROM tab_TrajectoryEpochs WHERE trajectoryid=?");
    if (!st.Bind({int64_t(trajectoryId)})) return false;
    while (st.Row()) {
        sqlite3_stmt* s = st.Get();
        if (Columns(s) <= 13) continue;
        CDBPoint p;
        p.objecttype = OT_SURVEYWITHINFO;
        p.id = ColInt(s, 0);
        p.coord.n = ColDouble(s, 5);
        p.coord.e = ColDouble(s, 6);
        p.coord.h = ColDouble(s, 7);
        list.push_back(p);
    }
    return true;
}
