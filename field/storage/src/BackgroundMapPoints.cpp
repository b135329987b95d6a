#include "storage/BackgroundMapPoints.h"

#include "FieldServices.h"
#include "Sql.h"

using namespace storage;

std::u16string CBackgroundMapPoints::GetDataSetName() const { return services::Tr(u"BackgroundMap"); }

std::string CBackgroundMapPoints::FormWHERE() const
{
    return layer_ == -1 ? std::string() : " WHERE layer=" + std::to_string(layer_);
}

bool CBackgroundMapPoints::ExtractPoint(sqlite3_stmt* s, CDBPoint& p) const
{
    if (Columns(s) < 11)
        return false;
    p.id = ColInt(s, 0);
    p.subtype = ColInt(s, 1);
    p.name = ColText(s, 2);
    p.comment = ColText(s, 3);
    p.coord.ids = {ColText(s, 4), ColText(s, 5)};
    p.coord.n = ColDouble(s, 7);
    p.coord.e = ColDouble(s, 8);
    p.coord.h = ColDouble(s, 9);
    p.parentid = ColInt(s, 10);
    p.code = ColText(s, 11);
    p.speccode = ColText(s, 12);
    p.representation = ColInt(s, 13);
    p.objecttype = OT_BACKGROUND;
    return true;
}

namespace {
void Values(const CDBPoint& p, SqlCommand& cmd)
{
    cmd.Text(p.name).Text(p.comment).Int(p.subtype).Text(p.coord.ids.cs.Text()).Text(p.coord.ids.vs.Text());
    cmd.Real(p.coord.n, 10).Real(p.coord.e, 10).Real(p.coord.h, 10).Int(p.parentid).Text(p.code).Text(p.speccode);
    cmd.Int(p.representation);
}
}  // namespace

bool CBackgroundMapPoints::FormSQLInsert(const CDBPoint& p, SqlCommand& cmd)
{
    cmd.text = "INSERT INTO tab_BackgroundMapPoints (name, description, type, coordinatesystem, heightsystem, n, e, h, "
               "layer, code, speccode, representation) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);";
    Values(p, cmd);
    return true;
}

bool CBackgroundMapPoints::FormSQLUpdate(const CDBPoint& p, SqlCommand& cmd)
{
    cmd.text = "UPDATE tab_BackgroundMapPoints SET name=?, description=?, type=?, coordinatesystem=?, heightsystem=?, "
               "n=?, e=?, h=?, layer=?, code=?, speccode=?, representation=? WHERE id=?;";
    Values(p, cmd);
    cmd.Int(p.id);
    return true;
}

bool CBackgroundMapPoints::AddNewPoint(CDBPoint& p, IMsgBox* box, EAddPointCheckPointExistance check)
{
    // Background lines and areas have no table of their own: they are taken
    // and not stored, as the importers of map documents expect.
    if (p.objecttype == OT_POLYLINE || p.objecttype == OT_POLYGON)
        return true;
    if (!CPointDataSet::AddNewPoint(p, box, check))
        return false;
    p.objecttype = OT_BACKGROUND;
    return true;
}

bool CBackgroundMapPoints::DeleteAllPoints()
{
    // Only the points of the chosen layer; -1 for all layers.
    return CPointDataSet::DeleteAllPoints();
}
