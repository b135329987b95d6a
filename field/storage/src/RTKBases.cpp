#include "storage/RTKBases.h"

#include "FieldServices.h"
#include "Sql.h"
#include "storage/JobDB.h"

#include <cmath>

using namespace storage;

std::u16string CRTKBases::GetDataSetName() const { return services::Tr(u"RTKBases"); }

bool CRTKBases::ExtractPoint(sqlite3_stmt* s, CDBPoint& p) const
{
    if (IsQMT())
        return ExtractPointQMT(s, p);
    const int n = Columns(s);
    if (n < 11)
        return false;
    p.id = ColInt(s, 0);
    p.parentid = ColInt(s, 1);
    p.name = ColText(s, 2);
    p.code.clear();
    p.coord.ids = {ColText(s, 3), ColText(s, 4)};
    p.coord.n = ColDouble(s, 5);
    p.coord.e = ColDouble(s, 6);
    p.coord.h = ColDouble(s, 7);
    p.comment = ColText(s, 15);
    p.sigmah = ColDouble(s, 16);
    p.subtype = ColInt(s, 17);
    if (n > 20)
        p.surveyinfo = ColInt(s, 20);
    p.objecttype = OT_RTKBASE;
    return true;
}

bool CRTKBases::ExtractPointQMT(sqlite3_stmt* s, CDBPoint& p) const
{
    if (Columns(s) < 25)
        return false;
    p.id = ColInt(s, 0);
    p.parentid = ColInt(s, 5);
    p.name = ColText(s, 4);
    p.code.clear();
    p.coord.ids = {CS::kWGS84, CS::CSID()};
    p.coord.n = ColDouble(s, 8);
    p.coord.e = ColDouble(s, 9);
    p.coord.h = ColDouble(s, 10);
    p.comment = ColText(s, 19);
    p.sigmah = ColDouble(s, 17);
    p.subtype = ColInt(s, 18);
    p.surveyinfo = ColInt(s, 24);
    p.objecttype = OT_RTKBASE;
    return true;
}

namespace {
void BaseColumns(int version, const CDBPoint& p, std::string& cols, SqlCommand& cmd, bool update)
{
    std::vector<std::string> names = {"name", "coordinatesystem", "heightsystem", "Lat", "Lon", "Hgt",
                                      "AntennaModel", "AntennaHeight", "AntennaHeightType", "pointN", "pointE",
                                      "pointH"};
    cmd.Text(p.name).Text(p.coord.ids.cs.Text()).Text(p.coord.ids.vs.Text());
    cmd.Real(p.coord.n, 10).Real(p.coord.e, 10).Real(p.coord.h, 10).Text(p.comment).Real(p.sigmah, 6).Int(p.subtype);
    // The point columns are NOT NULL; a base added as a point stands on none.
    cmd.Real(0.0).Real(0.0).Real(0.0);
    if (update)
        names.resize(9), cmd.values.resize(9);
    if (version >= 28) {
        names.push_back("SurveyInfo");
        cmd.Int(p.surveyinfo);
    }
    cols.clear();
    std::string q;
    for (size_t i = 0; i < names.size(); ++i) {
        cols += (i ? ", " : "") + names[i] + (update ? "=?" : "");
        q += i ? ", ?" : "?";
    }
    if (!update)
        cols = "(" + cols + ") VALUES (" + q + ")";
}
}  // namespace

bool CRTKBases::FormSQLInsert(const CDBPoint& p, SqlCommand& cmd)
{
    std::string cols;
    BaseColumns(GetVersion(), p, cols, cmd, false);
    cmd.text = "INSERT INTO tab_RTKBases " + cols + ";";
    return true;
}

bool CRTKBases::FormSQLUpdate(const CDBPoint& p, SqlCommand& cmd)
{
    std::string cols;
    BaseColumns(GetVersion(), p, cols, cmd, true);
    cmd.text = "UPDATE tab_RTKBases SET " + cols + " WHERE id=?;";
    cmd.Int(p.id);
    return true;
}

bool CRTKBases::AddNewPoint(CDBPoint& p, IMsgBox* box, EAddPointCheckPointExistance check)
{
    if (!CPointDataSet::AddNewPoint(p, box, check))
        return false;
    p.objecttype = OT_RTKBASE;
    return true;
}

bool CRTKBases::DeletePoint(const CDBPoint& p)
{
    if (!CPointDataSet::DeletePoint(p))
        return false;
    ExecuteSQL("DELETE FROM tab_SurveyInfos WHERE id=?", {int64_t(p.surveyinfo)});
    return true;
}

bool CRTKBases::FindRTKBase(double lat, double lon, double tolerance, CDBPoint& p) const
{
    if (!Connection())
        return false;
    const double dLon = tolerance / std::cos(lat * M_PI / 180.0);
    SqlCommand cmd{"SELECT * FROM tab_RTKBases WHERE Lat >= ? AND Lat <= ? AND Lon >= ? AND Lon <= ?;", {}};
    cmd.Real(lat - tolerance, 10).Real(lat + tolerance, 10).Real(lon - dLon, 10).Real(lon + dLon, 10);
    return FindFirst(cmd, p);
}
