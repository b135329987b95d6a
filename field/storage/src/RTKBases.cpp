#include "storage/RTKBases.h"

#include "FieldServices.h"
#include "PointColumns.h"
#include "Sql.h"
#include "storage/JobDB.h"

#include <cmath>

using namespace storage;

std::u16string CRTKBases::GetDataSetName() const { return services::Tr(u"RTKBases"); }

namespace {
using F = PointField;
constexpr ColumnRead kReads[] = {{0, F::Id},           {1, F::Parent},  {2, F::Name},     {3, F::CoordSystem},
                                 {4, F::HeightSystem}, {5, F::North},   {6, F::East},     {7, F::Height},
                                 {15, F::Comment},     {16, F::SigmaH}, {17, F::Subtype}, {20, F::SurveyInfo, 21}};
constexpr PointRowLayout kRows{11, kReads};
constexpr ColumnRead kQmtReads[] = {{0, F::Id},      {5, F::Parent},   {4, F::Name},    {8, F::North},    {9, F::East},
                                    {10, F::Height}, {19, F::Comment}, {17, F::SigmaH}, {18, F::Subtype}, {24, F::SurveyInfo}};
constexpr PointRowLayout kQmtRows{25, kQmtReads};
// A base seen as a point keeps its antenna in the comment, sigma and subtype
// fields; the point columns are NOT NULL and a base added as a point stands
// on none.
constexpr ColumnWrite kWrites[] = {Col("name", F::Name),
                                   Col("coordinatesystem", F::CoordSystem),
                                   Col("heightsystem", F::HeightSystem),
                                   Col("Lat", F::North, 10),
                                   Col("Lon", F::East, 10),
                                   Col("Hgt", F::Height, 10),
                                   Col("AntennaModel", F::Comment),
                                   Col("AntennaHeight", F::SigmaH, 6),
                                   Col("AntennaHeightType", F::Subtype),
                                   InsertOnly(FixedReal("pointN", 0.0)),
                                   InsertOnly(FixedReal("pointE", 0.0)),
                                   InsertOnly(FixedReal("pointH", 0.0)),
                                   Since(28, Col("SurveyInfo", F::SurveyInfo))};
}  // namespace

bool CRTKBases::ExtractPoint(sqlite3_stmt* s, CDBPoint& p) const {
    if (IsQMT()) return ExtractPointQMT(s, p);
    if (!ReadPointRow<kRows>(s, p)) return false;
    p.code.clear();
    p.objecttype = OT_RTKBASE;
    return true;
}

bool CRTKBases::ExtractPointQMT(sqlite3_stmt* s, CDBPoint& p) const {
    if (!ReadPointRow<kQmtRows>(s, p)) return false;
    p.code.clear();
    p.coord.ids = {CS::kWGS84, CS::CSID()};
    p.objecttype = OT_RTKBASE;
    return true;
}

bool CRTKBases::FormSQLInsert(const CDBPoint& p, SqlCommand& cmd) {
    FormPointWrite(table_, kWrites, p, GetVersion(), false, cmd);
    return true;
}

bool CRTKBases::FormSQLUpdate(const CDBPoint& p, SqlCommand& cmd) {
    FormPointWrite(table_, kWrites, p, GetVersion(), true, cmd);
    return true;
}

bool CRTKBases::AddNewPoint(CDBPoint& p, IMsgBox* box, EAddPointCheckPointExistance check) {
    if (!CPointDataSet::AddNewPoint(p, box, check)) return false;
    p.objecttype = OT_RTKBASE;
    return true;
}

bool CRTKBases::DeletePoint(const CDBPoint& p) {
    if (!CPointDataSet::DeletePoint(p)) return false;
    ExecuteSQL("DELETE FROM tab_SurveyInfos WHERE id=?", {int64_t(p.surveyinfo)});
    return true;
}

bool CRTKBases::FindRTKBase(double lat, double lon, double tolerance, CDBPoint& p) const {
    if (!Connection()) return false;
    const double dLon = tolerance / std::cos(lat * M_PI / 180.0);
    SqlCommand cmd{"SELECT * FROM tab_RTKBases WHERE Lat >= ? AND Lat <= ? AND Lon >= ? AND Lon <= ?;", {}};
    cmd.Real(lat - tolerance, 10).Real(lat + tolerance, 10).Real(lon - dLon, 10).Real(lon + dLon, 10);
    return FindFirst(cmd, p);
}
