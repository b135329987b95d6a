// Survey infos, stake-outs, total-station measurements, raw data, antennas and
// RTK base records of a job.
#include "storage/JobDB.h"

#include "Sql.h"
#include "Utf16Text.h"

#include <algorithm>
#include <cstring>

using namespace storage;

namespace {

// Builds column names and bound values side by side for both the insert and the update. The two
// must keep the same order and count, because the SQL text is made from cols and the values are
// bound by position. There are 19 columns for old jobs, 23 from version 30 and 27 from version 43.
// The id is left out, and the callers deal with it.
void SurveyInfoColumns(int version, const TSurveyInfo& i, std::vector<std::string>& cols, SqlCommand& cmd, bool update) {
    cols = {"SolutionType",
            "ngps",
            "nglo",
            "ngal",
            "PDOP",
            "C_XX",
            "C_XY",
            "C_XZ",
            "C_YY",
            "C_YZ",
            "C_ZZ",
            "gpsweek",
            "gpsseconds",
            "TimeStart",
            "TimeEnd",
            "epochcounted",
            "AntennaModel",
            "AntennaHeight",
            "AntennaHeightType"};
    cmd.Int(i.SolutionType).Int(i.ngps).Int(i.nglo).Int(i.ngal).Real(i.PDOP, 6);
    for (double v : {i.C_XX, i.C_XY, i.C_XZ, i.C_YY, i.C_YZ, i.C_ZZ}) cmd.Real(v, 6);
    cmd.Int(i.gpsweek).Int(i.gpsseconds).Int(i.TimeStart).Int(i.TimeEnd).Int(i.epochcounted);
    cmd.Text(i.antenna.model).Real(i.antenna.height, 6).Int(i.antenna.heighttype);
    if (version >= 30) {
        // The two branches list the DOP columns in different orders. That has no effect on the
        // stored data, because names and values are swapped together; changing one of the lists
        // alone would put values into the wrong columns.
        if (update) {
            for (const char* c : {"TDOP", "VDOP", "HDOP", "GDOP"}) cols.push_back(c);
            cmd.Real(i.TDOP, 6).Real(i.VDOP, 6).Real(i.HDOP, 6).Real(i.GDOP, 6);
        } else {
            for (const char* c : {"GDOP", "HDOP", "VDOP", "TDOP"}) cols.push_back(c);
            cmd.Real(i.GDOP, 6).Real(i.HDOP, 6).Real(i.VDOP, 6).Real(i.TDOP, 6);
        }
    }
    // Columns are named only when the job's version has them, since SQLite rejects a whole
    // statement that names an unknown column.
    if (version >= 43) {
        for (const char* c : {"AntennaOffsetN", "AntennaOffsetE", "AntennaOffsetH", "AntennaVerticalOffset"}) cols.push_back(c);
        cmd.Real(i.antenna.offsetN, 6).Real(i.antenna.offsetE, 6).Real(i.antenna.offsetH, 6);
        cmd.Real(i.antenna.verticaloffset, 6);
    }
}

// Placeholders(3) gives "?, ?, ?" and Placeholders(0) an empty string.
std::string Placeholders(size_t n) {
    std::string q;
    for (size_t i = 0; i < n; ++i) q += i ? ", ?" : "?";
    return q;
}

// The suffix follows each name: {"ngps", "nglo"} with "=?" gives "ngps=?, nglo=?" for a SET list,
// and with an empty suffix the plain list for an INSERT.
std::string Join(const std::vector<std::string>& cols, const char* suffix) {
    std::string s;
    for (size_t i = 0; i < cols.size(); ++i) s += (i ? ", " : "") + cols[i] + suffix;
    return s;
}

}  // namespace

// The id is not among the columns, so a record passed in with an id is still stored as a new row,
// and info.id is overwritten with the new one. After a failed insert info.id is not positive.
bool CJobDB::AddSurveyInfo(TSurveyInfo& info) {
    if (!IsOpen()) return false;
    std::vector<std::string> cols;
    SqlCommand cmd;
    SurveyInfoColumns(version_, info, cols, cmd, false);
    cmd.text = "INSERT OR REPLACE INTO tab_SurveyInfos (" + Join(cols, "") + ") VALUES (" + Placeholders(cols.size()) + ");";
    info.id = ExecuteInsertSQL(cmd);
    return info.id > 0;
}

bool CJobDB::UpdateSurveyInfo(TSurveyInfo& info) {
    if (!IsOpen()) return false;
    std::vector<std::string> cols;
    SqlCommand cmd;
    SurveyInfoColumns(version_, info, cols, cmd, true);
    cmd.text = "UPDATE tab_SurveyInfos SET " + Join(cols, "=?") + " WHERE id=?;";
    // Must come after SurveyInfoColumns has added its values, because the WHERE placeholder is the
    // last one. For a job below version 30 it is the 20th value, after the 19 columns.
    cmd.Int(info.id);
    return ExecuteSQL(cmd.text, u"", cmd.values);
}

namespace {

// The columns of one row of tab_SurveyInfos in the desktop job's layout;
// the columns added by later versions are read when the row has them.
bool DecodeSurveyInfo(sqlite3_stmt* s, int id, TSurveyInfo& info) {
    // Twenty is the id plus the 19 columns that even the oldest layout has. A shorter row is
    // refused before info is touched.
    if (Columns(s) < 20) return false;
    const int n = Columns(s);
    info.id = id;
    info.SolutionType = ColInt(s, 1);
    info.ngps = ColInt(s, 2);
    info.nglo = ColInt(s, 3);
    info.ngal = ColInt(s, 4);
    info.PDOP = ColDouble(s, 5);
    // The order of the pointers is the order of columns 6 to 11, so i = 3 reads column 9 into
    // C_YY.
    double* cov[] = {&info.C_XX, &info.C_XY, &info.C_XZ, &info.C_YY, &info.C_YZ, &info.C_ZZ};
    for (int i = 0; i < 6; ++i) *cov[i] = ColDouble(s, 6 + i);
    info.gpsweek = ColInt(s, 12);
    info.gpsseconds = ColInt(s, 13);
    info.TimeStart = ColInt(s, 14);
    info.TimeEnd = ColInt(s, 15);
    info.epochcounted = ColInt(s, 16);
    info.antenna.model = ColText(s, 17);
    info.antenna.height = ColDouble(s, 18);
    info.antenna.heighttype = ColInt(s, 19);
    // The table holds these as TDOP, GDOP, VDOP, HDOP, which is not the order in which
    // SurveyInfoColumns names them. Writing goes by name and reading by position, so this order
    // must follow the table. In a shorter row the fields keep the caller's values.
    if (n >= 24) {
        info.TDOP = ColDouble(s, 20);
        info.GDOP = ColDouble(s, 21);
        info.VDOP = ColDouble(s, 22);
        info.HDOP = ColDouble(s, 23);
    }
    if (n >= 27) {
        info.antenna.offsetN = ColDouble(s, 24);
        info.antenna.offsetE = ColDouble(s, 25);
        info.antenna.offsetH = ColDouble(s, 26);
    }
    // Tested apart from the three offsets, so a row of 27 columns still yields those and leaves
    // just verticaloffset as it was.
    if (n >= 28) info.antenna.verticaloffset = ColDouble(s, 27);
    return true;
}

}  // namespace

// Looks up one record through a statement that is prepared on first use and kept in the object,
// which saves parsing the SQL on each call. Jobs with qmt_ set have another column layout and take
// their own path. For runs over many ascending ids SurveyInfoScan needs fewer searches.
bool CJobDB::GetSurveyInfo(int id, TSurveyInfo& info) {
    if (!IsOpen()) return false;
    if (qmt_) return GetSurveyInfoQMT(id, info);
    if (!surveyInfoQuery_ && !storage::PrepareOrRewind(db_, "SELECT * FROM tab_SurveyInfos WHERE id=?", surveyInfoQuery_))
        return false;
    sqlite3_stmt* s = surveyInfoQuery_;
    // Reset when done, whichever way this returns, so that no read stays open.
    struct Done {
        sqlite3_stmt* s;
        ~Done() { sqlite3_reset(s); }
    } done{s};
    // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset has
    // to come before the bind. On a freshly prepared statement it does nothing.
    sqlite3_reset(s);
    if (sqlite3_bind_int64(s, 1, id) != SQLITE_OK || sqlite3_step(s) != SQLITE_ROW) return false;
    // The row is decoded before the destructor of done runs, so its columns are still readable
    // here.
    return DecodeSurveyInfo(s, id, info);
}

// The statement is prepared later, in the first Get that needs it. It belongs to the job's
// connection, so a scan has to be destroyed before that connection is closed.
CJobDB::SurveyInfoScan::SurveyInfoScan(CJobDB& job) : job_(job) {}

// Finalizing a null statement does nothing, so a scan that never prepared one needs no check.
CJobDB::SurveyInfoScan::~SurveyInfoScan() { sqlite3_finalize(st_); }

// Reads records by id, tuned for ids that mostly rise. One ordered statement stays on its current
// row between calls, and the next request steps forward from there or searches anew. Any order of
// ids gives correct lookups; a falling order just costs a search per call. Unlike GetSurveyInfo,
// this can leave a read open between calls, until the statement is reset, runs out of rows or the
// scan is destroyed.
bool CJobDB::SurveyInfoScan::Get(int id, TSurveyInfo& info) {
    if (!job_.IsOpen() || job_.qmt_) return job_.GetSurveyInfo(id, info);
    // Neighbouring points often share a record, and asking for the same id again is answered
    // without SQLite. The copy is as old as its reading: a change made to that row in between is
    // not seen.
    if (haveLast_ && last_.id == id) {
        info = last_;
        return true;
    }
    // If the ordered statement cannot be prepared, the single lookup is used instead, so the
    // caller loses speed but not the result.
    if (!st_ && !storage::PrepareOrRewind(job_.db_, "SELECT * FROM tab_SurveyInfos WHERE id>=? ORDER BY id", st_))
        return job_.GetSurveyInfo(id, info);
    // A few rows ahead are cheaper to step over than a new search.
    constexpr sqlite3_int64 kStepAhead = 32;
    // From row 10, a request for 14 or 42 steps forward, while 43 or 9 starts a new search. The
    // distance is counted in ids, which are unique and rising, so there are at most 32 steps. If
    // 14 is missing and the next row is 15, the loop stops on 15 and the call returns false; a
    // later request for 15 then finds it without a step.
    if (onRow_ && rowId_ <= id && id - rowId_ <= kStepAhead) {
        while (onRow_ && rowId_ < id) Advance();
    } else {
        // The statement may stand on a row or at its end, and has to be reset before a new start
        // id is bound.
        sqlite3_reset(st_);
        // For a moment onRow_ tells only that the bind worked; Advance then sets it to whether
        // there is a row.
        onRow_ = sqlite3_bind_int64(st_, 1, id) == SQLITE_OK;
        if (onRow_) Advance();
    }
    if (!onRow_ || rowId_ != id) return false;
    // Decoding goes into a local record, so a refused row changes neither the caller's info nor
    // the remembered one.
    TSurveyInfo read;
    if (!DecodeSurveyInfo(st_, id, read)) return false;
    last_ = read;
    haveLast_ = true;
    info = std::move(read);
    return true;
}

// Moves to the next row and notes its id, taken from column 0. After the last row onRow_ is false,
// and Get then resets the statement instead of stepping on, as a further step would start the
// query over.
void CJobDB::SurveyInfoScan::Advance() {
    onRow_ = sqlite3_step(st_) == SQLITE_ROW;
    rowId_ = onRow_ ? sqlite3_column_int64(st_, 0) : 0;
}

// Serves jobs with qmt_ set, whose table has the same name but other column positions. The numbers
// below belong to that layout alone and must not be mixed with those in DecodeSurveyInfo.
bool CJobDB::GetSurveyInfoQMT(int id, TSurveyInfo& info) {
    Stmt st(db_, "SELECT * FROM tab_SurveyInfos WHERE id=?");
    // The mobile app's rows reach column 49.
    if (!st.Bind({int64_t(id)}) || !st.Row() || Columns(st.Get()) < 50) return false;
    sqlite3_stmt* s = st.Get();
    info.id = id;
    info.SolutionType = ColInt(s, 1);
    info.ngps = ColInt(s, 2);
    info.nglo = ColInt(s, 3);
    info.ngal = ColInt(s, 4);
    // The six values do not lie in one run: columns 14 and 17 sit between them and are skipped, so
    // a simple loop as in DecodeSurveyInfo would misplace C_YY and those after it.
    info.C_XX = ColDouble(s, 11);
    info.C_XY = ColDouble(s, 12);
    info.C_XZ = ColDouble(s, 13);
    info.C_YY = ColDouble(s, 15);
    info.C_YZ = ColDouble(s, 16);
    info.C_ZZ = ColDouble(s, 18);
    info.PDOP = ColDouble(s, 29);
    info.TDOP = ColDouble(s, 30);
    info.GDOP = ColDouble(s, 31);
    info.VDOP = ColDouble(s, 32);
    info.HDOP = ColDouble(s, 33);
    info.antenna.model = ColText(s, 34);
    info.antenna.height = ColDouble(s, 35);
    info.antenna.heighttype = ColInt(s, 36);
    info.antenna.offsetN = ColDouble(s, 37);
    info.antenna.offsetE = ColDouble(s, 38);
    info.antenna.offsetH = ColDouble(s, 39);
    info.antenna.verticaloffset = ColDouble(s, 40);
    info.gpsweek = ColInt(s, 41);
    info.gpsseconds = ColInt(s, 42);
    info.TimeStart = ColInt(s, 46);
    info.TimeEnd = ColInt(s, 47);
    info.epochcounted = ColInt(s, 49);
    return true;
}

// The condition column is always written as 0 and has no counterpart among the fields read back.
// As with the other Add methods, i.id receives the new id, or a value that is not positive on
// failure.
bool CJobDB::AddStakeoutInfo(TStakeoutInfo& i) {
    if (!IsOpen()) return false;
    SqlCommand cmd{
        "INSERT OR REPLACE INTO tab_Stakeouts (designpointid, designpointtype, surveypointid, "
        "surveypointtype, rb, rl, rh, condition) VALUES (?, ?, ?, ?, ?, ?, ?, 0);",
        {}};
    cmd.Int(i.designpointid).Int(i.designpointtype).Int(i.surveypointid).Int(i.surveypointtype);
    cmd.Real(i.rb, 6).Real(i.rl, 6).Real(i.rh, 6);
    i.id = ExecuteInsertSQL(cmd);
    return i.id > 0;
}

// Shared reader behind the three lookups below. The command must be a SELECT * on tab_Stakeouts,
// since fields are taken by position and nine columns are demanded: the id and eight more, the
// last of which, condition, is not loaded. Just the first row is used, so when several stake-outs
// match, the database decides which one is returned.
bool CJobDB::GetStakeoutInfo(const SqlCommand& cmd, TStakeoutInfo& i) {
    if (!IsOpen()) return false;
    Stmt st(db_, cmd);
    if (!st.Row() || Columns(st.Get()) != 9) return false;
    sqlite3_stmt* s = st.Get();
    i.id = ColInt(s, 0);
    i.designpointid = ColInt(s, 1);
    i.designpointtype = static_cast<EObjectType>(ColInt(s, 2));
    i.surveypointid = ColInt(s, 3);
    i.surveypointtype = static_cast<EObjectType>(ColInt(s, 4));
    i.rb = ColDouble(s, 5);
    i.rl = ColDouble(s, 6);
    i.rh = ColDouble(s, 7);
    return true;
}

bool CJobDB::GetStakeoutInfoById(int id, TStakeoutInfo& i) {
    SqlCommand cmd{"SELECT * FROM tab_Stakeouts WHERE id=?", {}};
    return GetStakeoutInfo(cmd.Int(id), i);
}

bool CJobDB::GetStakeoutInfoBySurveyId(int surveyPointId, TStakeoutInfo& i) {
    SqlCommand cmd{"SELECT * FROM tab_Stakeouts WHERE surveypointid=?", {}};
    return GetStakeoutInfo(cmd.Int(surveyPointId), i);
}

// Design points are looked up by id and type, because the same id may stand for objects in
// different tables.
bool CJobDB::GetStakeoutInfoByDesignId(int designPointId, EObjectType type, TStakeoutInfo& i) {
    SqlCommand cmd{"SELECT * FROM tab_Stakeouts WHERE designpointid=? AND designpointtype=?", {}};
    return GetStakeoutInfo(cmd.Int(designPointId).Int(type), i);
}

// Fifteen values in the order of the column list; the id is left to the database and written back
// to m.
bool CJobDB::AddTSMeasurement(TTSMeasurement& m) {
    if (!IsOpen()) return false;
    SqlCommand cmd{
        "INSERT OR REPLACE INTO tab_TotalStationMeasurements (sourcepointid, sourcepointtype, "
        "targetpointid, targetpointtype, HA, VA, D, Dtype, HCircleDifference, Hinst, Hmark, Krefl, Temp, "
        "Time, condition) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);",
        {}};
    cmd.Int(m.sourcepointid).Int(m.sourcepointtype).Int(m.targetpointid).Int(m.targetpointtype);
    cmd.Real(m.ha, 6).Real(m.va, 6).Real(m.d, 6).Int(m.dtype).Real(m.hcircledifference, 6).Real(m.hinst, 6);
    cmd.Real(m.hmark, 6).Real(m.krefl, 6).Real(m.temp, 6).Text(m.time).Int(m.condition);
    m.id = ExecuteInsertSQL(cmd);
    return m.id > 0;
}

// Expects a SELECT * on tab_TotalStationMeasurements: the id plus the 15 columns that
// AddTSMeasurement writes, in the same order and so each one position further on. Types are cast
// back from the stored integer without a range check. When there is no row, m is left alone.
bool CJobDB::GetTSMeasurement(const SqlCommand& cmd, TTSMeasurement& m) {
    if (!IsOpen()) return false;
    Stmt st(db_, cmd);
    if (!st.Row() || Columns(st.Get()) != 16) return false;
    sqlite3_stmt* s = st.Get();
    m.id = ColInt(s, 0);
    m.sourcepointid = ColInt(s, 1);
    m.sourcepointtype = static_cast<EObjectType>(ColInt(s, 2));
    m.targetpointid = ColInt(s, 3);
    m.targetpointtype = static_cast<EObjectType>(ColInt(s, 4));
    m.ha = ColDouble(s, 5);
    m.va = ColDouble(s, 6);
    m.d = ColDouble(s, 7);
    m.dtype = ColInt(s, 8);
    m.hcircledifference = ColDouble(s, 9);
    m.hinst = ColDouble(s, 10);
    m.hmark = ColDouble(s, 11);
    m.krefl = ColDouble(s, 12);
    m.temp = ColDouble(s, 13);
    m.time = ColText(s, 14);
    m.condition = ColInt(s, 15);
    return true;
}

bool CJobDB::GetTSMeasurementById(int id, TTSMeasurement& m) {
    SqlCommand cmd{"SELECT * FROM tab_TotalStationMeasurements WHERE id=?", {}};
    return GetTSMeasurement(cmd.Int(id), m);
}

// The caller learns whether the row was stored but not its id. The bytes are bound as one value,
// so they may contain zeros.
bool CJobDB::AddRawData(const std::vector<uint8_t>& data) {
    if (!IsOpen()) return false;
    SqlCommand cmd{"INSERT INTO tab_RawDatas (data) VALUES (?);", {data}};
    return ExecuteInsertSQL(cmd) > 0;
}

bool CJobDB::GetRawData(int id, std::vector<uint8_t>& data) {
    if (!IsOpen()) return false;
    Stmt st(db_, "SELECT * FROM tab_RawDatas WHERE id=?");
    if (!st.Bind({int64_t(id)}) || !st.Row() || Columns(st.Get()) != 2) return false;
    // Cleared only once a row is found, so a failed lookup leaves the caller's buffer as it was.
    data.clear();
    const int n = sqlite3_column_bytes(st.Get(), 1);
    const void* blob = sqlite3_column_blob(st.Get(), 1);
    // SQLite returns a null pointer for an empty or NULL blob. Such a row gives true with an empty
    // vector, and no pointer arithmetic is done on null.
    if (n > 0 && blob) data.assign(static_cast<const uint8_t*>(blob), static_cast<const uint8_t*>(blob) + n);
    return true;
}

bool CJobDB::AddAntenna(TAntennaInfo& antenna) {
    if (!IsOpen()) return false;
    ExecuteSQL(
        "INSERT OR REPLACE INTO tab_Antennas (id, name, shortname, manufacturer, cmrid, description, "
        "picturevertical, pictureslant, editable, internal, l2support, beaconsupport, omnistarsupport, radius, "
        "de, dn, du) VALUES (?, '', '', '', 0, '', '', '', 1, 1, 1, 1, 1, 0, 0, 0, 0);",
        u"", {antenna.model});
    return false;
}

bool CJobDB::GetAntenna(int, TAntennaInfo&) { return false; }

// RTK base records ---------------------------------------------------------------

bool CJobDB::AddRTKBase(CRTKBase& base) {
    if (!IsOpen()) return false;
    // The base row and the coordinate system it may need are written under one savepoint. Commit
    // is reached only after the insert has worked; a failed insert returns without it.
    Savepoint sp(db_);
    std::string cols =
        "name, baseid, coordinatesystem, heightsystem, Lat, Lon, Hgt, pointid, pointname, "
        "pointcoordinatesystem, pointheightsystem, pointN, pointE, pointH, AntennaModel, AntennaHeight, "
        "AntennaHeightType";
    SqlCommand cmd;
    // Values follow the column list above: the position's n, e and h go to Lat, Lon and Hgt, while
    // the linked point's n, e and h go to pointN, pointE and pointH.
    cmd.Text(base.name).Int(base.baseid).Text(base.position.ids.cs.Text()).Text(base.position.ids.vs.Text());
    cmd.Real(base.position.n, 12).Real(base.position.e, 12).Real(base.position.h, 12);
    cmd.Int(base.point.id).Text(base.point.name).Text(base.point.coord.ids.cs.Text());
    cmd.Text(base.point.coord.ids.vs.Text()).Real(base.point.coord.n, 12).Real(base.point.coord.e, 12);
    cmd.Real(base.point.coord.h, 12).Text(base.antenna.model).Real(base.antenna.height, 6).Int(base.antenna.heighttype);
    // GetRTKBase makes the same version test, so the two have to be changed together.
    if (rtkBases_.GetVersion() >= 28) {
        cols += ", SurveyInfo";
        cmd.Int(base.point.surveyinfo);
    }
    // The number of placeholders is taken from the commas: 17 names have 16 commas and give 17,
    // and SurveyInfo makes it 18. The text in cols must therefore hold no comma other than those
    // between names.
    cmd.text =
        "INSERT INTO tab_RTKBases (" + cols + ") VALUES (" + Placeholders(std::count(cols.begin(), cols.end(), ',') + 1) + ");";
    base.id = ExecuteInsertSQL(cmd);
    if (base.id <= 0) return false;
    const CS::CSID& id = base.position.ids.cs;
    CS::TCS probe;
    // A base may refer to a WGS84-based system that the job does not hold yet. In that case a copy
    // of the WGS84 definition is stored under the base's own id and name, so that the id in the
    // new row can be found. The probe serves only to test whether the system is there.
    if (id.IsBasedOnWGS84() && !GetCS(id, probe, false)) {
        CS::TCS wgs;
        if (GetCS(CS::kWGS84, wgs, false)) {
            wgs.id = id;
            wgs.name = id.System();
            AddCS(wgs);
        }
    }
    return sp.Commit();
}

bool CJobDB::GetRTKBase(int id, CRTKBase& base) {
    if (!IsOpen()) return false;
    // The base's survey record is kept from version 28 on.
    const bool withInfo = rtkBases_.GetVersion() >= 28;
    // The columns are named here, so the positions below follow this list and not the table, where
    // baseid stands before name. A new column goes at the end of the list, and the expected count
    // has to grow with it.
    Stmt st(db_, std::string("SELECT name, baseid, coordinatesystem, heightsystem, Lat, Lon, Hgt, pointid, pointname, "
                             "pointcoordinatesystem, pointheightsystem, pointN, pointE, pointH, AntennaModel, "
                             "AntennaHeight, AntennaHeightType") +
                     (withInfo ? ", SurveyInfo" : "") + " FROM tab_RTKBases WHERE id=?");
    if (!st.Bind({int64_t(id)}) || !st.Row() || Columns(st.Get()) != (withInfo ? 18 : 17)) return false;
    sqlite3_stmt* s = st.Get();
    base.id = id;
    base.name = ColText(s, 0);
    base.baseid = ColInt(s, 1);
    base.position.ids = {ColText(s, 2), ColText(s, 3)};
    base.position.n = ColDouble(s, 4);
    base.position.e = ColDouble(s, 5);
    base.position.h = ColDouble(s, 6);
    base.point.id = ColInt(s, 7);
    base.point.name = ColText(s, 8);
    base.point.coord.ids = {ColText(s, 9), ColText(s, 10)};
    base.point.coord.n = ColDouble(s, 11);
    base.point.coord.e = ColDouble(s, 12);
    base.point.coord.h = ColDouble(s, 13);
    base.antenna.model = ColText(s, 14);
    base.antenna.height = ColDouble(s, 15);
    base.antenna.heighttype = ColInt(s, 16);
    // For older tables the point's surveyinfo keeps the value the caller passed in.
    if (withInfo) base.point.surveyinfo = ColInt(s, 17);
    return true;
}

// Finds a base by its place instead of its id, and only in jobs with qmt_ set, whose table has the
// BaseGUID columns. The search uses those columns, but the position returned comes from the
// Position columns. The linked point in base is not filled.
bool CJobDB::GetRTKBase(double lat, double lon, double hgt, CRTKBase& base) {
    if (!IsOpen() || !qmt_) return false;
    SqlCommand cmd{
        "SELECT id, name, baseid, PositionLatitude, PositionLongitude, PositionAltitude, AntennaID, "
        "AntennaHeight, AntennaHeightType FROM tab_RTKBases WHERE BaseGUID_Latitude >= ? AND "
        "BaseGUID_Latitude <= ? AND BaseGUID_Longitude >= ? AND BaseGUID_Longitude <= ? AND "
        "BaseGUID_Altitude >= ? AND BaseGUID_Altitude <= ?",
        {}};
    // Stored reals rarely compare equal, so a small window is searched. A latitude of 52.5 matches
    // from 52.499999 to 52.500001, and a height of 100 from 99.9999 to 100.0001.
    cmd.Real(lat - 0.000001, 8).Real(lat + 0.000001, 8).Real(lon - 0.000001, 8).Real(lon + 0.000001, 8);
    cmd.Real(hgt - 0.0001, 5).Real(hgt + 0.0001, 5);
    Stmt st(db_, cmd);
    if (!st.Row() || Columns(st.Get()) < 8) return false;
    sqlite3_stmt* s = st.Get();
    base.id = ColInt(s, 0);
    base.name = ColText(s, 1);
    base.baseid = ColInt(s, 2);
    // The row carries no system names in this layout, so the position is marked as WGS84 with a
    // default height system id.
    base.position.ids = {CS::kWGS84, CS::CSID()};
    base.position.n = ColDouble(s, 3);
    base.position.e = ColDouble(s, 4);
    base.position.h = ColDouble(s, 5);
    base.antenna.model = ColText(s, 6);
    base.antenna.height = ColDouble(s, 7);
    base.antenna.heighttype = ColInt(s, 8);
    return true;
}

// Writes just baseid to the row named by base.id; other changes made to the record in memory are
// not stored.
bool CJobDB::UpdateRTKBaseID(const CRTKBase& base) {
    return ExecuteSQL("UPDATE tab_RTKBases SET baseid=? WHERE id=?;", u"", {int64_t(base.baseid), int64_t(base.id)});
}
