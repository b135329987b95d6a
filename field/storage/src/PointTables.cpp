/*
 * Describes how the rows of each point table map to a point record, and builds the table classes
 * from those descriptions. A Rows structure gives the read layouts, the columns to write and the
 * kind of rows that go with a deleted point; CPointTable plugs them into the hooks of
 * CPointDataSet. Reads go by column position while writes go by name, so a change in a table's
 * column order touches the read lists only. Survey points can also be read joined with their
 * survey info, through a layout derived from the plain one.
 */
#include "storage/PointTables.h"

#include "FieldServices.h"
#include "PointColumns.h"
#include "Sql.h"
#include "storage/JobDB.h"

#include <array>

using namespace storage;

namespace storage {

namespace {

using F = PointField;

// Rows that belong to a point and go with it.
enum class Dependents { None, Styling, SurveyRows };

// The survey-point columns behind the four survey-info columns of the join.
template <size_t N>
constexpr std::array<ColumnRead, N + 4> JoinedWithSurveyInfo(const ColumnRead (&point)[N]) {
    std::array<ColumnRead, N + 4> out{{{0, F::AntennaModel}, {1, F::AntennaHeight}, {2, F::AntennaHeightType}, {3, F::Subtype}}};
    // The point's columns start at 4 in the join, so positions and column thresholds move by 4:
    // {17, SpecCode, 17} becomes {21, SpecCode, 21}. A threshold of 0 means "read without a test"
    // and has to stay 0.
    for (size_t i = 0; i < N; ++i)
        out[i + 4] = {point[i].pos + 4, point[i].field, point[i].whenColumns ? point[i].whenColumns + 4 : 0};
    return out;
}

}  // namespace

// Survey points come in three row shapes: the plain table, the QMT table and the join with survey
// info. There is one write list, with lat and lon kept to 10 places and heights and sigmas to 6.
struct SurveyPointRows {
    // Positions follow the column order of SELECT *, and the gaps are columns the record does not
    // take. The third number is a threshold: a shorter row, as from an older job, skips that
    // column and the field keeps the value it had.
    static constexpr ColumnRead kReads[] = {
        {0, F::Id},           {1, F::Name},    {2, F::Comment},     {3, F::Code},          {6, F::CoordSystem},
        {7, F::HeightSystem}, {9, F::North},   {10, F::East},       {11, F::Height},       {12, F::SigmaH},
        {13, F::SigmaV},      {15, F::Parent}, {16, F::SurveyInfo}, {17, F::SpecCode, 17}, {18, F::Representation, 18}};
    static constexpr PointRowLayout kRows{16, kReads};
    // Column 5 holds both systems in one text and fills cs and vs together, where the plain table
    // has a column for each.
    static constexpr ColumnRead kQmtReads[] = {{0, F::Id},         {1, F::Name},    {2, F::Comment}, {3, F::Code},
                                               {5, F::SystemText}, {6, F::North},   {7, F::East},    {8, F::Height},
                                               {10, F::SigmaH},    {11, F::SigmaV}, {12, F::Sigma3}, {13, F::SurveyInfo}};
    static constexpr PointRowLayout kQmtRows{18, kQmtReads};
    // Derived from kReads, so a column added there reaches the join by itself.
    static constexpr std::array kJoinedReads = JoinedWithSurveyInfo(kReads);
    // The plain minimum of 16 plus the four columns in front.
    static constexpr PointRowLayout kJoinedRows{20, kJoinedReads};
    // The version decides the length: of these 14 columns a job of version 20 gets 12, version 21
    // adds speccode for 13, and version 26 adds representation for all 14. The id is not listed:
    // SQLite assigns it on insert, and an update uses it to find the row.
    static constexpr ColumnWrite kWrites[] = {Col("name", F::Name),
                                              Col("comment", F::Comment),
                                              Col("code", F::Code),
                                              Since(21, Col("speccode", F::SpecCode)),
                                              Col("coordinatesystem", F::CoordSystem),
                                              Col("heightsystem", F::HeightSystem),
                                              Col("lat", F::North, 10),
                                              Col("lon", F::East, 10),
                                              Col("hgt", F::Height, 6),
                                              Col("sigmah", F::SigmaH, 6),
                                              Col("sigmav", F::SigmaV, 6),
                                              Col("base", F::Parent),
                                              Col("surveyinfo", F::SurveyInfo),
                                              Since(26, Col("representation", F::Representation))};
    static constexpr Dependents kDependents = Dependents::SurveyRows;
};

// Control points have a single layout, used for QMT jobs too, and their rows grew over time, which
// the thresholds below allow for.
struct ControlPointRows {
    // A row of 12 columns gives both sigmas, but code, speccode and representation need 15 and
    // keep what the record held. Thresholds are checked column by column, so one list serves short
    // and long rows.
    static constexpr ColumnRead kReads[] = {{0, F::Id},
                                            {1, F::Name},
                                            {2, F::Comment},
                                            {4, F::CoordSystem},
                                            {5, F::HeightSystem},
                                            {6, F::North},
                                            {7, F::East},
                                            {8, F::Height},
                                            {10, F::SigmaH, 12},
                                            {11, F::SigmaV, 12},
                                            {13, F::Code, 15},
                                            {14, F::SpecCode, 15},
                                            {15, F::Representation, 15}};
    // The last argument refuses a row whose name is NULL, before any field is written.
    static constexpr PointRowLayout kRows{8, kReads, true};
    // The catalog text is set when the row is inserted and left alone by updates, so a value
    // stored there later survives. The fixed qualitytype is not insert-only and is written again
    // by each update.
    static constexpr ColumnWrite kWrites[] = {Col("name", F::Name),
                                              Col("comment", F::Comment),
                                              InsertOnly(FixedText("catalog", u"catalog")),
                                              Col("coordinatesystem", F::CoordSystem),
                                              Col("heightsystem", F::HeightSystem),
                                              Col("n", F::North, 10),
                                              Col("e", F::East, 10),
                                              Col("h", F::Height, 6),
                                              FixedInt("qualitytype", 127),
                                              Col("sigmah", F::SigmaH, 6),
                                              Col("sigmav", F::SigmaV, 6),
                                              Since(26, Col("code", F::Code)),
                                              Since(26, Col("speccode", F::SpecCode)),
                                              Since(26, Col("representation", F::Representation))};
    static constexpr Dependents kDependents = Dependents::Styling;
};

struct DesignPointRows {
    // The sigma columns are written but not read back.
    static constexpr ColumnRead kReads[] = {
        {0, F::Id},    {1, F::Name}, {2, F::Comment}, {3, F::Code},          {5, F::CoordSystem},        {6, F::HeightSystem},
        {8, F::North}, {9, F::East}, {10, F::Height}, {14, F::SpecCode, 14}, {15, F::Representation, 15}};
    static constexpr PointRowLayout kRows{13, kReads};
    // The combined system text sits in column 5, as in the QMT survey rows, and no thresholds are
    // needed: a row has at least the 9 columns read here or is refused.
    static constexpr ColumnRead kQmtReads[] = {{0, F::Id},         {1, F::Name},  {2, F::Comment}, {3, F::Code},
                                               {5, F::SystemText}, {6, F::North}, {7, F::East},    {8, F::Height}};
    static constexpr PointRowLayout kQmtRows{9, kQmtReads};
    // qualitytype does not come from the record: an insert and an update both write 0. A job older
    // than version 21 gets neither speccode nor representation, and one from 21 to 25 gets
    // speccode only.
    static constexpr ColumnWrite kWrites[] = {Col("name", F::Name),
                                              Col("comment", F::Comment),
                                              Col("code", F::Code),
                                              Since(21, Col("speccode", F::SpecCode)),
                                              Col("coordinatesystem", F::CoordSystem),
                                              Col("heightsystem", F::HeightSystem),
                                              Col("n", F::North, 10),
                                              Col("e", F::East, 10),
                                              Col("h", F::Height, 6),
                                              FixedInt("qualitytype", 0),
                                              Col("sigmah", F::SigmaH, 6),
                                              Col("sigmav", F::SigmaV, 6),
                                              Since(26, Col("representation", F::Representation))};
    static constexpr Dependents kDependents = Dependents::Styling;
};

// The smallest layout: there is no comment, code or sigma column, so those fields keep what the
// record held before the read.
struct IsolinePointRows {
    static constexpr ColumnRead kReads[] = {{0, F::Id},           {1, F::Name},     {2, F::CoordSystem},
                                            {3, F::HeightSystem}, {4, F::North},    {5, F::East},
                                            {6, F::Height},       {7, F::SpecCode}, {8, F::Representation}};
    static constexpr PointRowLayout kRows{9, kReads};
    // No column carries a version condition, so the table must have all of them on any job that
    // writes isoline points.
    static constexpr ColumnWrite kWrites[] = {Col("name", F::Name),
                                              Col("coordinatesystem", F::CoordSystem),
                                              Col("heightsystem", F::HeightSystem),
                                              Col("n", F::North, 10),
                                              Col("e", F::East, 10),
                                              Col("h", F::Height, 6),
                                              Col("speccode", F::SpecCode),
                                              Col("representation", F::Representation)};
    // Deleting an isoline point removes no styling or feature rows, and the representation row it
    // names stays.
    static constexpr Dependents kDependents = Dependents::None;
};

struct TotalStationPointRows {
    static constexpr ColumnRead kReads[] = {
        {0, F::Id},           {1, F::Name},      {2, F::Comment},        {3, F::Code},    {5, F::CoordSystem},
        {6, F::HeightSystem}, {8, F::North},     {9, F::East},           {10, F::Height}, {11, F::SigmaH},
        {12, F::SigmaV},      {13, F::SpecCode}, {14, F::Representation}};
    static constexpr PointRowLayout kRows{13, kReads};
    // Speccode and representation are written whatever the job's version, unlike in the survey and
    // design tables, so this list gives one INSERT and one UPDATE text per table name and version.
    static constexpr ColumnWrite kWrites[] = {Col("name", F::Name),
                                              Col("comment", F::Comment),
                                              Col("code", F::Code),
                                              Col("speccode", F::SpecCode),
                                              Col("coordinatesystem", F::CoordSystem),
                                              Col("heightsystem", F::HeightSystem),
                                              Col("n", F::North, 10),
                                              Col("e", F::East, 10),
                                              Col("h", F::Height, 6),
                                              Col("sigmah", F::SigmaH, 6),
                                              Col("sigmav", F::SigmaV, 6),
                                              Col("representation", F::Representation)};
    static constexpr Dependents kDependents = Dependents::Styling;
};

}  // namespace storage

namespace {

// The layouts here do not read an object type, so it is set from the data set the row came from.
// That happens only after a successful read; a refused row leaves the record as it was.
template <const PointRowLayout& L>
bool ReadTyped(sqlite3_stmt* s, EObjectType type, CDBPoint& p) {
    if (!ReadPointRow<L>(s, p)) return false;
    p.objecttype = type;
    return true;
}

// Works from the fields of the record passed in, not from the database, so surveyinfo,
// representation and objecttype must be filled: a record with just an id would leave its rows
// behind. The IS NOT NULL filters in the subqueries are needed because a single NULL in a NOT IN
// list keeps the test from ever being true, and no representation would be deleted.
void DeleteDependents(CPointDataSet& set, const CDBPoint& p, Dependents dependents) {
    sqlite3* db = set.GetJobDB() ? set.GetJobDB()->Connection() : nullptr;
    if (!db || dependents == Dependents::None) return;
    // Survey points lose two more kinds of rows and then go on to the styling and feature rows
    // below, so SurveyRows includes what Styling does.
    if (dependents == Dependents::SurveyRows) {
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
    // Matched by type as well as id, since points of different tables may share an id.
    Exec(db, "DELETE FROM tab_FeatureValues WHERE id=? AND type=?", {int64_t(p.id), int64_t(p.objecttype)});
}

}  // namespace

// Shared operations ------------------------------------------------------------------

template <class Rows>
bool CPointTable<Rows>::ExtractPoint(sqlite3_stmt* s, CDBPoint& p) const {
    // Decided at compile time: for Rows without kQmtRows the test disappears and the plain layout
    // is read on QMT jobs as well. Giving a structure that member is enough to switch the choice
    // on.
    if constexpr (requires { Rows::kQmtRows; }) {
        if (IsQMT()) return ReadTyped<Rows::kQmtRows>(s, GetDataSetType(), p);
    }
    return ReadTyped<Rows::kRows>(s, GetDataSetType(), p);
}

template <class Rows>
bool CPointTable<Rows>::FormSQLInsert(const CDBPoint& p, SqlCommand& cmd) {
    // The version passed here decides which Since columns take part. The values are appended to
    // cmd, which AddNewPoint of the base class has emptied.
    FormPointWrite(table_, Rows::kWrites, p, GetVersion(), false, cmd);
    return true;
}

template <class Rows>
bool CPointTable<Rows>::FormSQLUpdate(const CDBPoint& p, SqlCommand& cmd) {
    // Differs from the insert in the flag alone: insert-only columns drop out and the record's id
    // is bound last for the WHERE clause.
    FormPointWrite(table_, Rows::kWrites, p, GetVersion(), true, cmd);
    return true;
}

template <class Rows>
bool CPointTable<Rows>::AddNewPoint(CDBPoint& p, IMsgBox* box, EAddPointCheckPointExistance check) {
    if (!CPointDataSet::AddNewPoint(p, box, check)) return false;
    // Set after success, as the caller's record may come from another table or have no type yet.
    // It also applies when the base class rewrote an existing point instead of inserting one.
    p.objecttype = GetDataSetType();
    return true;
}

template <class Rows>
bool CPointTable<Rows>::DeletePoint(const CDBPoint& p) {
    // The point goes first, and its savepoint is committed by the time this returns. If that
    // fails, the dependent rows stay, so a point that is still there keeps its survey info and
    // styling.
    if (!CPointDataSet::DeletePoint(p)) return false;
    DeleteDependents(*this, p, Rows::kDependents);
    return true;
}

// The member templates are defined in this file, so a table class links only if its Rows structure
// is instantiated here; a new table needs a line of its own.
template class CPointTable<SurveyPointRows>;
template class CPointTable<ControlPointRows>;
template class CPointTable<DesignPointRows>;
template class CPointTable<IsolinePointRows>;
template class CPointTable<TotalStationPointRows>;

// Survey points -----------------------------------------------------------------

std::u16string CSurveyPoints::GetDataSetName() const { return services::Tr(u"Survey"); }

// Reads the QMT layout without asking the job, unlike ExtractPoint, so the statement must deliver
// QMT rows.
bool CSurveyPoints::ExtractPointQMT(sqlite3_stmt* s, CDBPoint& p) const {
    return ReadTyped<SurveyPointRows::kQmtRows>(s, GetDataSetType(), p);
}

// Moves the points measured from one base by the same shift, in a single statement, and gives them
// a common coordinate and height system. The shifts must therefore be in the units of lat, lon and
// hgt. A base without points is a success with nothing changed.
bool CSurveyPoints::ModifyRoverPoints(int baseId, double dLat, double dLon, double dHgt) {
    SqlCommand cmd{
        "UPDATE tab_SurveyPoints SET lat=lat+?, lon=lon+?, hgt=hgt+?, coordinatesystem='CSG_WGS_84$', "
        "heightsystem='$' WHERE tab_SurveyPoints.base=?;",
        {}};
    // The order follows the placeholders: three shifts, then the base id of the WHERE clause. The
    // shifts are bound as values, so the text stays the same and its prepared statement can be
    // reused.
    cmd.Real(dLat, 10).Real(dLon, 10).Real(dHgt, 5).Int(baseId);
    return ExecuteSQLUpdate(cmd);
}

// Survey points with survey info ----------------------------------------------------

std::string CSurveyPointsWithSurveyInfo::FormSELECTAll() const {
    // The four named columns must stay in this order and in front, because JoinedWithSurveyInfo
    // reads them at 0 to 3 and expects the point from 4 on. LEFT JOIN keeps points that have no
    // survey info; their four columns are NULL. There is no WHERE or semicolon at the end, as the
    // searches add their own condition.
    return "SELECT AntennaModel,AntennaHeight,AntennaHeightType,SolutionType,tab_SurveyPoints.* FROM "
           "tab_SurveyPoints LEFT JOIN tab_SurveyInfos ON tab_SurveyInfos.id = tab_SurveyPoints.surveyinfo";
}

// The id needs its table name, since tab_SurveyInfos has an id column too.
std::string CSurveyPointsWithSurveyInfo::FormFormatForFind() const { return FormSELECTAll() + " WHERE tab_SurveyPoints.id=?"; }

bool CSurveyPointsWithSurveyInfo::ExtractPoint(sqlite3_stmt* s, CDBPoint& p) const {
    // Does not look at the job kind: the rows come from the SELECT above, whose layout is the
    // joined one.
    return ReadTyped<SurveyPointRows::kJoinedRows>(s, GetDataSetType(), p);
}

// The other tables ---------------------------------------------------------------------

std::u16string CControlPoints::GetDataSetName() const { return services::Tr(u"Control"); }

std::u16string CDesignPoints::GetDataSetName() const { return services::Tr(u"Design"); }

// Like its survey counterpart, it goes straight to the QMT layout, here one of 9 columns, and a
// shorter row is refused with the record untouched.
bool CDesignPoints::ExtractPointQMT(sqlite3_stmt* s, CDBPoint& p) const {
    return ReadTyped<DesignPointRows::kQmtRows>(s, GetDataSetType(), p);
}

std::u16string CIsolinePoints::GetDataSetName() const { return services::Tr(u"Isoline"); }

std::u16string CTotalStationPoints::GetDataSetName() const { return services::Tr(u"TS"); }
