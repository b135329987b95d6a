/*
 * Keeps the points of background maps in the job and reads them back, either for one layer or for
 * all. Two constant column tables drive the work: ExtractPoint fills a point from a result row by
 * the first, and the insert and update builders form their statements from the second. The layer
 * travels in the point's parent field in both directions. The object type is in neither table, so
 * the class sets it itself.
 */
#include "storage/BackgroundMapPoints.h"

#include "FieldServices.h"
#include "PointColumns.h"
#include "Sql.h"

using namespace storage;

std::u16string CBackgroundMapPoints::GetDataSetName() const { return services::Tr(u"BackgroundMap"); }

// With layer_ 3 the clause is " WHERE layer=3"; -1 gives no clause, so the rows of every layer
// qualify.
std::string CBackgroundMapPoints::FormWHERE() const {
    return layer_ == -1 ? std::string() : " WHERE layer=" + std::to_string(layer_);
}

namespace {
using F = PointField;
// The first number is the column's index in the result row, so a change in the column order must
// be carried over here. Column 6 is not read.
constexpr ColumnRead kReads[] = {
    {0, F::Id},   {1, F::Subtype}, {2, F::Name},    {3, F::Comment}, {4, F::CoordSystem}, {5, F::HeightSystem},   {7, F::North},
    {8, F::East}, {9, F::Height},  {10, F::Parent}, {11, F::Code},   {12, F::SpecCode},   {13, F::Representation}};
constexpr PointRowLayout kRows{11, kReads};
constexpr ColumnWrite kWrites[] = {Col("name", F::Name),
                                   Col("description", F::Comment),
                                   Col("type", F::Subtype),
                                   Col("coordinatesystem", F::CoordSystem),
                                   Col("heightsystem", F::HeightSystem),
                                   Col("n", F::North, 10),
                                   Col("e", F::East, 10),
                                   Col("h", F::Height, 10),
                                   Col("layer", F::Parent),
                                   Col("code", F::Code),
                                   Col("speccode", F::SpecCode),
                                   Col("representation", F::Representation)};
}  // namespace

bool CBackgroundMapPoints::ExtractPoint(sqlite3_stmt* s, CDBPoint& p) const {
    if (!ReadPointRow<kRows>(s, p)) return false;
    p.objecttype = OT_BACKGROUND;
    return true;
}

bool CBackgroundMapPoints::FormSQLInsert(const CDBPoint& p, SqlCommand& cmd) {
    FormPointWrite(table_, kWrites, p, GetVersion(), false, cmd);
    return true;
}

bool CBackgroundMapPoints::FormSQLUpdate(const CDBPoint& p, SqlCommand& cmd) {
    FormPointWrite(table_, kWrites, p, GetVersion(), true, cmd);
    return true;
}

bool CBackgroundMapPoints::AddNewPoint(CDBPoint& p, IMsgBox* box, EAddPointCheckPointExistance check) {
    // Background lines and areas have no table of their own: they are taken
    // and not stored, as the importers of map documents expect.
    if (p.objecttype == OT_POLYLINE || p.objecttype == OT_POLYGON) return true;
    if (!CPointDataSet::AddNewPoint(p, box, check)) return false;
    // Set after the base class has accepted the point, so a refused point is not retyped here.
    p.objecttype = OT_BACKGROUND;
    return true;
}

bool CBackgroundMapPoints::DeleteAllPoints() {
    // Only the points of the chosen layer; -1 for all layers.
    return CPointDataSet::DeleteAllPoints();
}
