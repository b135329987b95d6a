#include "storage/PointTables.h"

#include "FieldServices.h"
#include "Sql.h"
#include "Text.h"
#include "storage/JobDB.h"

#include <cmath>

using namespace storage;

namespace {

// "grid|height" of a mobile-app row; empty means WGS 84 geodetic.
void SplitSystemText(const std::u16string& text, CS::CSVSIDs& ids)
{
    if (text.empty()) {
        ids.cs = CS::kWGS84;
        ids.vs = CS::CSID();
        return;
    }
    const size_t bar = text.find(u'|');
    ids.cs = text.substr(0, bar);
    ids.vs = bar == std::u16string::npos ? std::u16string() : text.substr(bar + 1);
}

// INSERT or UPDATE of the named columns; values are bound in column order.
void BuildWrite(SqlCommand& cmd, const std::string& table, const std::vector<std::string>& cols, bool update,
                int id)
{
    if (update) {
        cmd.text = "UPDATE " + table + " SET ";
        for (size_t i = 0; i < cols.size(); ++i)
            cmd.text += (i ? ", " : "") + cols[i] + "=?";
        cmd.text += " WHERE id=?;";
        cmd.Int(id);
    } else {
        cmd.text = "INSERT INTO " + table + " (";
        std::string q;
        for (size_t i = 0; i < cols.size(); ++i) {
            cmd.text += (i ? ", " : "") + cols[i];
            q += i ? ", ?" : "?";
        }
        cmd.text += ") VALUES (" + q + ");";
    }
}

// A successful insertion gives the record the set's type.
bool AddTyped(bool added, CDBPoint& p, EObjectType type)
{
    if (added)
        p.objecttype = type;
    return added;
}

using ColumnsFn = void (*)(const CPointDataSet&, const CDBPoint&, bool, std::vector<std::string>&, SqlCommand&);

bool FormWrite(const CPointDataSet& set, const std::string& table, ColumnsFn columns, const CDBPoint& p,
               SqlCommand& cmd, bool update)
{
    std::vector<std::string> cols;
    columns(set, p, update, cols, cmd);
    BuildWrite(cmd, table, cols, update, p.id);
    return true;
}

void DeleteDependents(CPointDataSet& set, const CDBPoint& p, bool surveyRows)
{
    sqlite3* db = set.GetJobDB() ? set.GetJobDB()->Connection() : nullptr;
    if (!db)
        return;
    if (surveyRows) {
        Exec(db, "DELETE FROM tab_SurveyInfos WHERE id=?", {int64_t(p.surveyinfo)});
        Exec(db, "DELETE FROM tab_Stakeouts WHERE surveypointid=?", {int64_t(p.id)});
    }
    // Representation rows are shared by layers and codes: a point's own row
    // goes only when no code, layer or predefined style uses it.
    Exec(db,
         "DELETE FROM tab_Representations WHERE id=? AND id NOT IN (1,2,3,5,6,7,8,9,10,11,12,13,14,15,16,17) "
         "AND id NOT IN (SELECT representation FROM tab_Codes WHERE representation IS NOT NULL) "
         "AND id NOT IN (SELECT representation FROM tab_BackgroundLayers WHERE representation IS NOT NULL)",
         {int64_t(p.representation)});
    Exec(db, "DELETE FROM tab_FeatureValues WHERE id=? AND type=?", {int64_t(p.id), int64_t(p.objecttype)});
}

}  // namespace

// Survey points -----------------------------------------------------------------

std::u16string CSurveyPoints::GetDataSetName() const { return services::Tr(u"Survey"); }

bool CSurveyPoints::ExtractPoint(sqlite3_stmt* s, CDBPoint& p) const
{
    if (IsQMT())
        return ExtractPointQMT(s, p);
    const int n = Columns(s);
    if (n < 16)
        return false;
    p.id = ColInt(s, 0);
    p.name = ColText(s, 1);
    p.comment = ColText(s, 2);
    p.code = ColText(s, 3);
    p.coord.ids.cs = ColText(s, 6);
    p.coord.ids.vs = ColText(s, 7);
    p.coord.n = ColDouble(s, 9);
    p.coord.e = ColDouble(s, 10);
    p.coord.h = ColDouble(s, 11);
    p.sigmah = ColDouble(s, 12);
    p.sigmav = ColDouble(s, 13);
    p.parentid = ColInt(s, 15);
    p.surveyinfo = ColInt(s, 16);
    if (n >= 17)
        p.speccode = ColText(s, 17);
    if (n >= 18)
        p.representation = ColInt(s, 18);
    p.objecttype = GetDataSetType();
    return true;
}

bool CSurveyPoints::ExtractPointQMT(sqlite3_stmt* s, CDBPoint& p) const
{
    if (Columns(s) < 18)
        return false;
    p.id = ColInt(s, 0);
    p.name = ColText(s, 1);
    p.comment = ColText(s, 2);
    p.code = ColText(s, 3);
    SplitSystemText(ColText(s, 5), p.coord.ids);
    p.coord.n = ColDouble(s, 6);
    p.coord.e = ColDouble(s, 7);
    p.coord.h = ColDouble(s, 8);
    p.sigmah = ColDouble(s, 10);
    p.sigmav = ColDouble(s, 11);
    p.sigma3 = ColDouble(s, 12);
    p.surveyinfo = ColInt(s, 13);
    p.objecttype = GetDataSetType();
    return true;
}

namespace {
void SurveyColumns(const CPointDataSet& set, const CDBPoint& p, bool, std::vector<std::string>& cols, SqlCommand& cmd)
{
    const int v = set.GetVersion();
    cols = {"name", "comment", "code"};
    cmd.Text(p.name).Text(p.comment).Text(p.code);
    if (v >= 21) {
        cols.push_back("speccode");
        cmd.Text(p.speccode);
    }
    for (const char* c : {"coordinatesystem", "heightsystem", "lat", "lon", "hgt", "sigmah", "sigmav", "base",
                          "surveyinfo"})
        cols.push_back(c);
    cmd.Text(p.coord.ids.cs.Text()).Text(p.coord.ids.vs.Text());
    cmd.Real(p.coord.n, 10).Real(p.coord.e, 10).Real(p.coord.h, 6).Real(p.sigmah, 6).Real(p.sigmav, 6);
    cmd.Int(p.parentid).Int(p.surveyinfo);
    if (v >= 26) {
        cols.push_back("representation");
        cmd.Int(p.representation);
    }
}
}  // namespace

bool CSurveyPoints::FormSQLInsert(const CDBPoint& p, SqlCommand& cmd)
{
    return FormWrite(*this, table_, SurveyColumns, p, cmd, false);
}

bool CSurveyPoints::FormSQLUpdate(const CDBPoint& p, SqlCommand& cmd)
{
    return FormWrite(*this, table_, SurveyColumns, p, cmd, true);
}

bool CSurveyPoints::AddNewPoint(CDBPoint& p, IMsgBox* box, EAddPointCheckPointExistance check)
{
    return AddTyped(CPointDataSet::AddNewPoint(p, box, check), p, GetDataSetType());
}

bool CSurveyPoints::DeletePoint(const CDBPoint& p)
{
    if (!CPointDataSet::DeletePoint(p))
        return false;
    DeleteDependents(*this, p, true);
    return true;
}

bool CSurveyPoints::ModifyRoverPoints(int baseId, double dLat, double dLon, double dHgt)
{
    SqlCommand cmd{"UPDATE tab_SurveyPoints SET lat=lat+?, lon=lon+?, hgt=hgt+?, coordinatesystem='CSG_WGS_84$', "
                   "heightsystem='$' WHERE tab_SurveyPoints.base=?;",
                   {}};
    cmd.Real(dLat, 10).Real(dLon, 10).Real(dHgt, 5).Int(baseId);
    return ExecuteSQLUpdate(cmd);
}

// Survey points with survey info ----------------------------------------------------

std::string CSurveyPointsWithSurveyInfo::FormSELECTAll() const
{
    return "SELECT AntennaModel,AntennaHeight,AntennaHeightType,SolutionType,tab_SurveyPoints.* FROM "
           "tab_SurveyPoints LEFT JOIN tab_SurveyInfos ON tab_SurveyInfos.id = tab_SurveyPoints.surveyinfo";
}

std::string CSurveyPointsWithSurveyInfo::FormFormatForFind() const
{
    return FormSELECTAll() + " WHERE tab_SurveyPoints.id=?";
}

bool CSurveyPointsWithSurveyInfo::ExtractPoint(sqlite3_stmt* s, CDBPoint& p) const
{
    const int n = Columns(s);
    if (n < 20)
        return false;
    p.antenna.model = ColText(s, 0);
    p.antenna.height = ColDouble(s, 1);
    p.antenna.heighttype = ColInt(s, 2);
    p.subtype = ColInt(s, 3);
    p.id = ColInt(s, 4);
    p.name = ColText(s, 5);
    p.comment = ColText(s, 6);
    p.code = ColText(s, 7);
    p.coord.ids.cs = ColText(s, 10);
    p.coord.ids.vs = ColText(s, 11);
    p.coord.n = ColDouble(s, 13);
    p.coord.e = ColDouble(s, 14);
    p.coord.h = ColDouble(s, 15);
    p.sigmah = ColDouble(s, 16);
    p.sigmav = ColDouble(s, 17);
    p.parentid = ColInt(s, 19);
    p.surveyinfo = ColInt(s, 20);
    if (n >= 21)
        p.speccode = ColText(s, 21);
    if (n >= 22)
        p.representation = ColInt(s, 22);
    p.objecttype = GetDataSetType();
    return true;
}

// Control points -------------------------------------------------------------------

std::u16string CControlPoints::GetDataSetName() const { return services::Tr(u"Control"); }

bool CControlPoints::ExtractPoint(sqlite3_stmt* s, CDBPoint& p) const
{
    const int n = Columns(s);
    if (n < 8 || IsNull(s, 1))
        return false;
    p.id = ColInt(s, 0);
    p.name = ColText(s, 1);
    p.comment = ColText(s, 2);
    p.coord.ids.cs = ColText(s, 4);
    p.coord.ids.vs = ColText(s, 5);
    p.coord.n = ColDouble(s, 6);
    p.coord.e = ColDouble(s, 7);
    p.coord.h = ColDouble(s, 8);
    if (n >= 12) {
        p.sigmah = ColDouble(s, 10);
        p.sigmav = ColDouble(s, 11);
    }
    if (n >= 15) {
        p.code = ColText(s, 13);
        p.speccode = ColText(s, 14);
        p.representation = ColInt(s, 15);
    }
    p.objecttype = GetDataSetType();
    return true;
}

namespace {
void ControlColumns(const CPointDataSet& set, const CDBPoint& p, bool update, std::vector<std::string>& cols,
                    SqlCommand& cmd)
{
    cols = {"name", "comment"};
    cmd.Text(p.name).Text(p.comment);
    if (!update) {
        cols.push_back("catalog");
        cmd.Text(u"catalog");
    }
    for (const char* c : {"coordinatesystem", "heightsystem", "n", "e", "h", "qualitytype", "sigmah", "sigmav"})
        cols.push_back(c);
    cmd.Text(p.coord.ids.cs.Text()).Text(p.coord.ids.vs.Text());
    cmd.Real(p.coord.n, 10).Real(p.coord.e, 10).Real(p.coord.h, 6).Int(127).Real(p.sigmah, 6).Real(p.sigmav, 6);
    if (set.GetVersion() >= 26) {
        for (const char* c : {"code", "speccode", "representation"})
            cols.push_back(c);
        cmd.Text(p.code).Text(p.speccode).Int(p.representation);
    }
}
}  // namespace

bool CControlPoints::FormSQLInsert(const CDBPoint& p, SqlCommand& cmd)
{
    return FormWrite(*this, table_, ControlColumns, p, cmd, false);
}

bool CControlPoints::FormSQLUpdate(const CDBPoint& p, SqlCommand& cmd)
{
    return FormWrite(*this, table_, ControlColumns, p, cmd, true);
}

bool CControlPoints::AddNewPoint(CDBPoint& p, IMsgBox* box, EAddPointCheckPointExistance check)
{
    return AddTyped(CPointDataSet::AddNewPoint(p, box, check), p, GetDataSetType());
}

bool CControlPoints::DeletePoint(const CDBPoint& p)
{
    if (!CPointDataSet::DeletePoint(p))
        return false;
    DeleteDependents(*this, p, false);
    return true;
}

// Design points -------------------------------------------------------------------

std::u16string CDesignPoints::GetDataSetName() const { return services::Tr(u"Design"); }

bool CDesignPoints::ExtractPoint(sqlite3_stmt* s, CDBPoint& p) const
{
    if (IsQMT())
        return ExtractPointQMT(s, p);
    const int n = Columns(s);
    if (n < 13)
        return false;
    p.id = ColInt(s, 0);
    p.name = ColText(s, 1);
    p.comment = ColText(s, 2);
    p.code = ColText(s, 3);
    p.coord.ids.cs = ColText(s, 5);
    p.coord.ids.vs = ColText(s, 6);
    p.coord.n = ColDouble(s, 8);
    p.coord.e = ColDouble(s, 9);
    p.coord.h = ColDouble(s, 10);
    if (n >= 14)
        p.speccode = ColText(s, 14);
    if (n >= 15)
        p.representation = ColInt(s, 15);
    p.objecttype = GetDataSetType();
    return true;
}

bool CDesignPoints::ExtractPointQMT(sqlite3_stmt* s, CDBPoint& p) const
{
    if (Columns(s) < 9)
        return false;
    p.id = ColInt(s, 0);
    p.name = ColText(s, 1);
    p.comment = ColText(s, 2);
    p.code = ColText(s, 3);
    SplitSystemText(ColText(s, 5), p.coord.ids);
    p.coord.n = ColDouble(s, 6);
    p.coord.e = ColDouble(s, 7);
    p.coord.h = ColDouble(s, 8);
    p.objecttype = GetDataSetType();
    return true;
}

namespace {
void DesignColumns(const CPointDataSet& set, const CDBPoint& p, bool, std::vector<std::string>& cols, SqlCommand& cmd)
{
    const int v = set.GetVersion();
    cols = {"name", "comment", "code"};
    cmd.Text(p.name).Text(p.comment).Text(p.code);
    if (v >= 21) {
        cols.push_back("speccode");
        cmd.Text(p.speccode);
    }
    for (const char* c : {"coordinatesystem", "heightsystem", "n", "e", "h", "qualitytype", "sigmah", "sigmav"})
        cols.push_back(c);
    cmd.Text(p.coord.ids.cs.Text()).Text(p.coord.ids.vs.Text());
    cmd.Real(p.coord.n, 10).Real(p.coord.e, 10).Real(p.coord.h, 6).Int(0).Real(p.sigmah, 6).Real(p.sigmav, 6);
    if (v >= 26) {
        cols.push_back("representation");
        cmd.Int(p.representation);
    }
}
}  // namespace

bool CDesignPoints::FormSQLInsert(const CDBPoint& p, SqlCommand& cmd)
{
    return FormWrite(*this, table_, DesignColumns, p, cmd, false);
}

bool CDesignPoints::FormSQLUpdate(const CDBPoint& p, SqlCommand& cmd)
{
    return FormWrite(*this, table_, DesignColumns, p, cmd, true);
}

bool CDesignPoints::AddNewPoint(CDBPoint& p, IMsgBox* box, EAddPointCheckPointExistance check)
{
    return AddTyped(CPointDataSet::AddNewPoint(p, box, check), p, GetDataSetType());
}

bool CDesignPoints::DeletePoint(const CDBPoint& p)
{
    if (!CPointDataSet::DeletePoint(p))
        return false;
    DeleteDependents(*this, p, false);
    return true;
}

// Isoline points ------------------------------------------------------------------

std::u16string CIsolinePoints::GetDataSetName() const { return services::Tr(u"Isoline"); }

bool CIsolinePoints::ExtractPoint(sqlite3_stmt* s, CDBPoint& p) const
{
    if (Columns(s) < 9)
        return false;
    p.id = ColInt(s, 0);
    p.name = ColText(s, 1);
    p.coord.ids.cs = ColText(s, 2);
    p.coord.ids.vs = ColText(s, 3);
    p.coord.n = ColDouble(s, 4);
    p.coord.e = ColDouble(s, 5);
    p.coord.h = ColDouble(s, 6);
    p.speccode = ColText(s, 7);
    p.representation = ColInt(s, 8);
    p.objecttype = GetDataSetType();
    return true;
}

namespace {
void IsolineColumns(const CPointDataSet&, const CDBPoint& p, bool, std::vector<std::string>& cols, SqlCommand& cmd)
{
    cols = {"name", "coordinatesystem", "heightsystem", "n", "e", "h", "speccode", "representation"};
    cmd.Text(p.name).Text(p.coord.ids.cs.Text()).Text(p.coord.ids.vs.Text());
    cmd.Real(p.coord.n, 10).Real(p.coord.e, 10).Real(p.coord.h, 6).Text(p.speccode).Int(p.representation);
}
}  // namespace

bool CIsolinePoints::FormSQLInsert(const CDBPoint& p, SqlCommand& cmd)
{
    return FormWrite(*this, table_, IsolineColumns, p, cmd, false);
}

bool CIsolinePoints::FormSQLUpdate(const CDBPoint& p, SqlCommand& cmd)
{
    return FormWrite(*this, table_, IsolineColumns, p, cmd, true);
}

bool CIsolinePoints::AddNewPoint(CDBPoint& p, IMsgBox* box, EAddPointCheckPointExistance check)
{
    return AddTyped(CPointDataSet::AddNewPoint(p, box, check), p, GetDataSetType());
}

// Total-station points ----------------------------------------------------------------

std::u16string CTotalStationPoints::GetDataSetName() const { return services::Tr(u"TS"); }

bool CTotalStationPoints::ExtractPoint(sqlite3_stmt* s, CDBPoint& p) const
{
    if (Columns(s) < 13)
        return false;
    p.id = ColInt(s, 0);
    p.name = ColText(s, 1);
    p.comment = ColText(s, 2);
    p.code = ColText(s, 3);
    p.coord.ids.cs = ColText(s, 5);
    p.coord.ids.vs = ColText(s, 6);
    p.coord.n = ColDouble(s, 8);
    p.coord.e = ColDouble(s, 9);
    p.coord.h = ColDouble(s, 10);
    p.sigmah = ColDouble(s, 11);
    p.sigmav = ColDouble(s, 12);
    p.speccode = ColText(s, 13);
    p.representation = ColInt(s, 14);
    p.objecttype = GetDataSetType();
    return true;
}

namespace {
void TSColumns(const CPointDataSet&, const CDBPoint& p, bool, std::vector<std::string>& cols, SqlCommand& cmd)
{
    cols = {"name", "comment", "code", "speccode", "coordinatesystem", "heightsystem", "n", "e", "h",
            "sigmah", "sigmav", "representation"};
    cmd.Text(p.name).Text(p.comment).Text(p.code).Text(p.speccode).Text(p.coord.ids.cs.Text());
    cmd.Text(p.coord.ids.vs.Text()).Real(p.coord.n, 10).Real(p.coord.e, 10).Real(p.coord.h, 6);
    cmd.Real(p.sigmah, 6).Real(p.sigmav, 6).Int(p.representation);
}
}  // namespace

bool CTotalStationPoints::FormSQLInsert(const CDBPoint& p, SqlCommand& cmd)
{
    return FormWrite(*this, table_, TSColumns, p, cmd, false);
}

bool CTotalStationPoints::FormSQLUpdate(const CDBPoint& p, SqlCommand& cmd)
{
    return FormWrite(*this, table_, TSColumns, p, cmd, true);
}

bool CTotalStationPoints::AddNewPoint(CDBPoint& p, IMsgBox* box, EAddPointCheckPointExistance check)
{
    return AddTyped(CPointDataSet::AddNewPoint(p, box, check), p, GetDataSetType());
}

bool CTotalStationPoints::DeletePoint(const CDBPoint& p)
{
    if (!CPointDataSet::DeletePoint(p))
        return false;
    DeleteDependents(*this, p, false);
    return true;
}
