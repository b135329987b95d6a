// Coordinate systems, working systems, coordinate formats and transformations
// of a job.
#include "storage/JobDB.h"

#include "FieldServices.h"
#include "Sql.h"
#include "Utf16Text.h"

using namespace storage;

// A job with no stored horizontal system counts as WGS84. A missing vertical one gives an empty
// id, which GetCWS takes to mean that there is none.
CS::CSVSIDs CJobDB::GetCS_CWSIds() { return {GetSetting(u"CS_CWS", CS::kWGS84), GetSetting(u"CS_CVS", u"")}; }

bool CJobDB::SetCS_CWSIds2(const CS::CSID& cs, const CS::CSID& vs) {
    // Both settings are written before the results are joined, so a failure of the first does not
    // skip the second.
    const bool a = SetSetting(u"CS_CWS", cs.Text());
    const bool b = SetSetting(u"CS_CVS", vs.Text());
    return a && b;
}

bool CJobDB::SetCS_CWSIds2(const CS::CSVSIDs& ids) {
    // The default \x01 used below differs from an empty text, so a missing setting is told apart
    // from one stored empty and gets written.
    if (!IsOpen()) return false;
    // Stored only when the texts differ, so a job without them gets them.
    if (GetSetting(u"CS_CWS", u"\x01") == ids.cs.Text() && GetSetting(u"CS_CVS", u"\x01") == ids.vs.Text()) return true;
    return SetCS_CWSIds2(ids.cs, ids.vs);
}

bool CJobDB::GetCS(const CS::CSID& id, CS::TCS& cs, bool byUserName) {
    if (!IsOpen()) return false;
    // The reads below go by position in this select: 24 columns, with p1 at 14 and p10 at 23.
    // Positions 3, 4 and 8 (axistype, editable, primemeridian) are fetched but not copied, so
    // removing them would shift the rest.
    std::string sql =
        "SELECT basecsid, name, type, axistype, editable, groupid, areaid, remark, primemeridian, ellipsoid, a, f, "
        "projection, projectionmodel, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10 FROM tab_CoordinateSystems WHERE csid=?";
    std::vector<SqlValue> values{id.Text()};
    // The row must then also bear the name last stored by SetCS_UserCSName. Its value is added
    // second, as its question mark follows that of the id.
    if (byUserName) {
        sql += " AND name=?";
        values.emplace_back(GetSetting(u"CS_USERCS_NAME", u""));
    }
    Stmt st(db_, sql);
    if (!st.Bind(values) || !st.Row() || Columns(st.Get()) != 24) return false;
    sqlite3_stmt* s = st.Get();
    cs.id = id;
    cs.baseid = ColText(s, 0);
    cs.name = ColText(s, 1);
    cs.type = ColInt(s, 2);
    cs.groupid = ColText(s, 5);
    cs.areaid = ColText(s, 6);
    cs.remark = ColText(s, 7);
    cs.ellipsoid = ColText(s, 9);
    cs.a = ColDouble(s, 10);
    cs.f = ColDouble(s, 11);
    cs.projection = ColText(s, 12);
    cs.projectionmodel = ColText(s, 13);
    cs.parameters.clear();
    // Ten parameters come back, without names, however many were given to AddCS. A system stored
    // with three returns with seven zeros after them.
    for (int i = 0; i < 10; ++i) cs.parameters.push_back({u"", ColDouble(s, 14 + i)});
    return true;
}

bool CJobDB::AddCS(const CS::TCS& cs) {
    if (!IsOpen()) return false;
    Savepoint sp(db_);
    // REPLACE removes an old row only where a unique key clashes. Below version 31 the rows with
    // this id are therefore deleted explicitly.
    if (version_ < 31) ExecuteSQL("DELETE FROM tab_CoordinateSystems WHERE csid=?;", u"", {cs.id.Text()});
    SqlCommand cmd{
        "INSERT OR REPLACE INTO tab_CoordinateSystems (csid, basecsid, name, type, axistype, editable, "
        "groupid, areaid, remark, primemeridian, ellipsoid, a, f, projection, projectionmodel, p1, p2, "
        "p3, p4, p5, p6, p7, p8, p9, p10) VALUES (?, ?, ?, ?, '', 0, ?, '', ?, '', ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?);",
        {}};
    // The 21 question marks are filled strictly in column order: four up to type, then groupid and
    // remark, five for ellipsoid and projection, and ten parameters. The columns given as
    // constants in the statement take no value here.
    cmd.Text(cs.id.Text()).Text(cs.baseid.Text()).Text(cs.name).Int(cs.type).Text(cs.groupid).Text(cs.remark);
    cmd.Text(cs.ellipsoid).Real(cs.a, 10).Real(cs.f, 10).Text(cs.projection).Text(cs.projectionmodel);
    // Missing parameters are stored as 0, and those after the tenth are not stored.
    for (size_t i = 0; i < 10; ++i) cmd.Real(i < cs.parameters.size() ? cs.parameters[i].value : 0.0, 12);
    if (ExecuteInsertSQL(cmd) <= 0) return false;
    return sp.Commit();
}

bool CJobDB::DeleteCS(const CS::TCS& cs) {
    // Goes by id alone, so rows that share it under different names are all removed.
    return ExecuteSQL("DELETE FROM tab_CoordinateSystems WHERE csid=?;", u"", {cs.id.Text()});
}

bool CJobDB::GetCWS(CS::TCoordinateSystem& system, bool byUserName) {
    const CS::CSVSIDs ids = GetCS_CWSIds();
    // The user name narrows only the horizontal system. The vertical one is looked up by id alone.
    const bool h = GetCS(ids.cs, system.horizontal, byUserName);
    bool v = true;
    if (!ids.vs.System().empty())
        v = GetCS(ids.vs, system.vertical, false);
    else {
        // Reset first, so that a vertical system left in the caller's object from an earlier read
        // does not remain. Having no vertical system is not a failure.
        system.vertical = CS::TCS();
        system.vertical.type = 4;
    }
    return h && v;
}

bool CJobDB::SetCWS(const CS::TCoordinateSystem& system) {
    const CS::CSID& h = system.horizontal.id;
    SetCS_CWSIds2(h, system.vertical.id);
    // GetCS with byUserName compares the row's name with this setting, so the name must be stored
    // along with the system.
    if (h.IsUserDefinedProjected() || h.IsFromUserCSFile()) SetCS_UserCSName(system.horizontal.name);
    // An empty id, the local system and WGS84 are recorded by id only, with no row in
    // tab_CoordinateSystems.
    if (!h.IsEmpty() && !(h == CS::CSID(CS::kLocal)) && !(h == CS::CSID(CS::kWGS84))) AddCS(system.horizontal);
    if (!system.vertical.id.IsEmpty()) AddCS(system.vertical);
    return true;
}

CS::CSID CJobDB::GetGeoidId() { return GetSetting(u"CS_GEOID", u""); }
bool CJobDB::SetGeoidId(const CS::CSID& id) { return SetSetting(u"CS_GEOID", id.Text()); }

// Only the horizontal id is kept for the reference frame, so the vertical part comes back empty
// and SetReferenceFrame does not store one.
CS::CSVSIDs CJobDB::GetBaseReferenceFrame() { return {GetSetting(u"BASE_REFERENCE_FRAME", u""), CS::CSID()}; }
bool CJobDB::SetReferenceFrame(const CS::CSVSIDs& ids) { return SetSetting(u"BASE_REFERENCE_FRAME", ids.cs.Text()); }

// The caller's text serves as the default, so it stays as it was if no name is stored.
void CJobDB::GetCS_UserCSName(std::u16string& name) { name = GetSetting(u"CS_USERCS_NAME", name); }
bool CJobDB::SetCS_UserCSName(const std::u16string& name) { return SetSetting(u"CS_USERCS_NAME", name); }

CS::TCoordinateFormat CJobDB::GetCS_MeasureUnits() {
    CS::TCoordinateFormat f;
    // The format is kept as three separate settings in decimal text, and a missing one reads as 0.
    f.measureUnits = LeadingInt(GetSetting(u"CS_MEASURE_UNITS", u"0"));
    f.feetFormat = LeadingInt(GetSetting(u"CS_MEASURE_UNITS_FEET_FORMAT", u"0"));
    f.latLonFormat = LeadingInt(GetSetting(u"CS_MEASURE_UNITS_LATLON_FORMAT", u"0"));
    return f;
}

bool CJobDB::SetCS_MeasureUnits(const CS::TCoordinateFormat& f) {
    const bool a = SetSetting(u"CS_MEASURE_UNITS", IntW(f.measureUnits));
    const bool b = SetSetting(u"CS_MEASURE_UNITS_FEET_FORMAT", IntW(f.feetFormat));
    const bool c = SetSetting(u"CS_MEASURE_UNITS_LATLON_FORMAT", IntW(f.latLonFormat));
    return a && b && c;
}

CS::ECoordinateOrder CJobDB::GetCS_CoordinateOrder() { return LeadingInt(GetSetting(u"CS_COORDINATE_ORDER", u"0")); }
bool CJobDB::SetCS_CoordinateOrder(CS::ECoordinateOrder o) { return SetSetting(u"CS_COORDINATE_ORDER", IntW(o)); }
bool CJobDB::GetCS_InvertedLocalAxis() { return LeadingInt(GetSetting(u"CS_INVERTED_LOCAL_AXIS", u"0")) != 0; }
bool CJobDB::SetCS_InvertedLocalAxis(bool v) { return SetSetting(u"CS_INVERTED_LOCAL_AXIS", v ? u"1" : u"0"); }

std::u16string CJobDB::GetTransformationName() { return GetSetting(u"Transformation_Name", u""); }
void CJobDB::SaveTransformationName(const std::u16string& name) { SetSetting(u"Transformation_Name", name); }

bool CJobDB::GetTransformation(const CS::CSVSIDs& source, const CS::CSVSIDs& target, std::u16string& xml) {
    if (!IsOpen()) return false;
    // All four ids must match and the direction counts: a transformation stored from A to B is not
    // found when asked for from B to A.
    Stmt st(db_, "SELECT xml FROM tab_TransformationLists WHERE cs1=? AND vs1=? AND cs2=? AND vs2=?");
    if (!st.Bind({source.cs.Text(), source.vs.Text(), target.cs.Text(), target.vs.Text()}) || !st.Row() || Columns(st.Get()) != 1)
        return false;
    xml = ColText(st.Get(), 0);
    // The correction applies to the text handed out. The stored row stays as it is.
    CTransformations::FixTransformationXML(xml);
    return true;
}

bool CJobDB::DeleteTransformation(const CS::CSVSIDs& source, const CS::CSVSIDs& target) {
    // Only the transformations between these very systems, both ways: others
    // between the same horizontal systems keep their vertical pairs.
    ExecuteSQL("DELETE FROM tab_TransformationLists WHERE cs1=? AND vs1=? AND cs2=? AND vs2=?;", u"",
               {source.cs.Text(), source.vs.Text(), target.cs.Text(), target.vs.Text()});
    ExecuteSQL("DELETE FROM tab_TransformationLists WHERE cs1=? AND vs1=? AND cs2=? AND vs2=?;", u"",
               {target.cs.Text(), target.vs.Text(), source.cs.Text(), source.vs.Text()});
    return true;
}

bool CJobDB::AddTransformation(const CS::CSVSIDs& source, const CS::CSVSIDs& target, const std::u16string& xml) {
    if (!IsOpen()) return false;
    Savepoint sp(db_);
    // Removes both directions, so adding B to A also drops an earlier A to B, and the pair is left
    // with the direction added last.
    DeleteTransformation(source, target);
    // Line breaks become blanks: the stored document is one line. Apostrophes
    // stay, as the value is bound.
    std::u16string text = ReplaceAll(ReplaceAll(xml, u"\r", u" "), u"\n", u" ");
    SqlCommand cmd{
        "INSERT OR REPLACE INTO tab_TransformationLists (cs1, vs1, cs2, vs2, xml, selected) "
        "VALUES (?, ?, ?, ?, ?, '');",
        {}};
    cmd.Text(source.cs.Text()).Text(source.vs.Text()).Text(target.cs.Text()).Text(target.vs.Text()).Text(text);
    const int id = ExecuteInsertSQL(cmd);
    // Logged before the check, so a failed insert also leaves a trace with its id.
    services::Log(2, "CJobDB::AddTransformation: id=" + std::to_string(id));
    if (id <= 0 || !sp.Commit()) return false;
    // Counted only after the commit. DeleteTransformation called on its own does not move the
    // counter.
    ++transformationCounter_;
    return true;
}
