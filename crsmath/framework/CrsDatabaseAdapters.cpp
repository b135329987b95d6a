/*
 * Reads coordinate reference data from an SQLite catalogue through typed queries. Db opens the
 * connection and lends out prepared statements; each query class supplies its SQL, and its next
 * method steps the statement and copies the columns into a row by position. Rows with an area also
 * pass through readBounds, which normalizes the bounds and notes bad ones in a text kept per
 * thread. A failed open or prepare leaves an empty statement, so next then simply reports no row.
 */
#include "CrsDatabaseAdapters.h"

#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <numbers>
#include <vector>

namespace sqdb {

// Prepared statements not in use, by their text; shared by the threads that
// use one connection.
struct Db::Cache {
    std::mutex lock;
    // The key is the pointer, not the characters, so callers must pass text that stays in place
    // unchanged, such as a string literal. Equal text at another address gets its own entry.
    std::map<const char*, std::vector<sqlbridge::Statement>> idle;
};

// Shared state behind a Statement. When its last owner goes, the prepared statement returns to the
// cache, or is destroyed if the cache has gone. Members are destroyed in reverse order, so stmt
// goes before the connection held in db.
struct Statement::Handle {
    std::shared_ptr<sqlite3> db;  // keeps the connection while the statement lives
    std::weak_ptr<Db::Cache> cache;
    const char* sql = nullptr;
    sqlbridge::Statement stmt;
    ~Handle() {
        if (const auto c = cache.lock()) {
            // The next borrower must find no old row position or parameters, and a statement left
            // in mid-query would keep its read lock on the database.
            stmt.Reset();
            stmt.ClearBindings();
            // Storing may run out of memory, and an exception must not leave a destructor. The
            // statement is then not kept for reuse.
            try {
                std::lock_guard guard(c->lock);
                c->idle[sql].push_back(std::move(stmt));
            } catch (...) {
            }
        }
    }
};

Db::Db(const std::string& pathUtf8) {
    sqlite3* handle = nullptr;
    // Opening read-only makes a missing file an error instead of creating an empty database.
    const int rc = sqlite3_open_v2(pathUtf8.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails, and it has to be closed;
        // closing null does nothing.
        sqlite3_close_v2(handle);
        return;
    }
    // close_v2 waits for statements still held elsewhere, so the order in
    // which the connection and the cache go does not matter.
    db_.reset(handle, [](sqlite3* h) { sqlite3_close_v2(h); });
    cache_ = std::make_shared<Cache>();
}

// Takes an idle statement for this text or compiles a new one. The result is empty when the
// database is not open or the SQL does not compile.
Statement Db::prepare(const char* sql) const {
    Statement result;
    if (!db_) return result;
    sqlbridge::Statement stmt;
    {
        // The lock covers only the search. Two threads may therefore compile the same text at
        // once, and both statements end up in the idle list.
        std::lock_guard guard(cache_->lock);
        if (auto it = cache_->idle.find(sql); it != cache_->idle.end() && !it->second.empty()) {
            stmt = std::move(it->second.back());
            // Taking the statement off the list gives it a single borrower at a time.
            it->second.pop_back();
        }
    }
    if (!stmt && !stmt.Prepare(db_.get(), sql, sqlbridge::Statement::kPersistent)) return result;
    result.stmt_ = std::make_shared<Statement::Handle>();
    result.stmt_->db = db_;
    result.stmt_->cache = cache_;
    result.stmt_->sql = sql;
    result.stmt_->stmt = std::move(stmt);
    return result;
}

bool Statement::step() {
    if (!stmt_) return false;
    // Set before the step, so that rewind also resets after a step that failed or found no row.
    stepped_ = true;
    return stmt_->stmt.Row();
}

// Makes the statement ready for another run. After a step it also drops the parameters, so all of
// them must be bound again; before the first step it leaves those already bound in place.
bool Statement::rewind() {
    if (!stmt_) return false;
    if (!stepped_) return true;
    stepped_ = false;
    // reset reports the last step's error again; only clearing can fail here.
    stmt_->stmt.Reset();
    stmt_->stmt.ClearBindings();
    return true;
}

bool Statement::bindText(int index, const std::string& text) { return stmt_ && stmt_->stmt.BindText(index, text) == SQLITE_OK; }

// This getter and those below use stmt_ unchecked: call them only after step has returned true.
// Columns count from 0.
std::string Statement::getText(int column) const { return stmt_->stmt.Text(column); }

int Statement::getInt(int column) const { return stmt_->stmt.Int(column); }

double Statement::getDouble(int column) const { return stmt_->stmt.Double(column); }

// The way to tell a stored NULL from a real value, which the number getters alone cannot show.
bool Statement::isNull(int column) const { return stmt_->stmt.Type(column) == SQLITE_NULL; }

}  // namespace sqdb

namespace CrsAdapters {

namespace {

// The column order is a contract with TransformationQuery::next: 0 to 15 are the transformation's
// own fields, 16 to 19 the bounds. The outer join keeps transformations that have no area. The
// text ends in a blank so that a WHERE can follow directly.
#define TRANSFORMATION_HEAD                                                                          \
    "SELECT a.TransformationID, a.TransformationModelID, a.SourceCoordinateSystemID, "               \
    "a.SourceCoordinateSystemZN, a.SourceVerticalSystemID, a.SourceVerticalSystemZN, "               \
    "a.TargetCoordinateSystemID, a.TargetCoordinateSystemZN, a.TargetVerticalSystemID, "             \
    "a.TargetVerticalSystemZN, a.AreaID, a.Editable, a.Preferable, a.InformationSource, a.Remarks, " \
    "a.RevisionDate, b.SouthBoundLat, b.NorthBoundLat, b.WestBoundLon, b.EastBoundLon FROM "         \
    "Transformations a LEFT OUTER JOIN GeographicAreas b ON a.AreaID=b.AreaID "

// Selects rows that lead from a coordinate system to a purely vertical one. It ends in AND, so
// each user must add a further condition.
#define GEOID_FILTER                                                            \
    "WHERE a.SourceCoordinateSystemID<>'' AND a.SourceVerticalSystemID='' and " \
    "a.SourceVerticalSystemZN='' AND a.TargetCoordinateSystemID='' and "        \
    "a.TargetCoordinateSystemZN='' AND "

// Preferred rows come first, and among equals the highest RevisionDate. The leading blank
// separates it from the condition before it.
#define ORDER_PREFERRED " ORDER BY a.Preferable DESC, a.RevisionDate DESC"

thread_local std::string tAreaErrors;

// Adds a line unless the same one is already there or the text would pass the limit. Reading one
// broken area many times thus reports it once.
void noteAreaError(const std::string& areaId, const std::string& why) {
    constexpr std::size_t kMaxText = 4096;  // a listing over a broken catalogue names its first areas
    const std::string line = "area " + (areaId.empty() ? std::string("(no id)") : areaId) + ": " + why + "\n";
    if (tAreaErrors.find(line) == std::string::npos && tAreaErrors.size() + line.size() <= kMaxText) tAreaErrors += line;
}

// A row without an area reads four NULLs (whole world); an area row with only
// some bounds is refused like one with bounds out of range.
void readBounds(const sqdb::Statement& s, int first, const std::string& areaId, AreaBounds& b) {
    int nulls = 0;
    for (int i = 0; i < 4; ++i) nulls += s.isNull(first + i) ? 1 : 0;
    b.south = s.getDouble(first);
    b.north = s.getDouble(first + 1);
    b.west = s.getDouble(first + 2);
    b.east = s.getDouble(first + 3);
    // Four NULLs go on as zeros: an area without width or height, which normalizeBounds widens to
    // the whole world.
    if (nulls != 0 && nulls != 4) {
        b = {};
        noteAreaError(areaId, "a bound is missing");
        return;
    }
    std::string why;
    if (!normalizeBounds(b, &why)) noteAreaError(areaId, why);
}

std::string describe(const char* what, double value) {
    char text[64];
    // 17 significant digits identify a double exactly, so a value just past a limit does not look
    // like the limit itself.
    std::snprintf(text, sizeof text, "%s %.17g", what, value);
    return text;
}

}  // namespace

// The reference is to the calling thread's own text, which grows with later reads on that thread
// until clearAreaErrors empties it.
const std::string& lastAreaErrors() { return tAreaErrors; }
void clearAreaErrors() { tAreaErrors.clear(); }

// Brings bounds in radians to one form: latitudes within ±π/2, west within ±π, and east above west
// by at most a full turn, so east may exceed π. Returns false, with b reset and the reason in why
// if given, for values that are not finite or too large.
bool normalizeBounds(AreaBounds& b, std::string* why) {
    constexpr double pi = std::numbers::pi;
    // Stored right angles are often rounded up in their last digits.
    constexpr double kLatitudeSlack = 1e-9, kMaxLongitude = 4 * pi;
    const auto refuse = [&](const char* what, double value, const char* reason) {
        if (why) *why = describe(what, value) + " " + reason;
        b = {};
        return false;
    };
    const std::pair<const char*, double> latitudes[] = {{"south", b.south}, {"north", b.north}};
    const std::pair<const char*, double> longitudes[] = {{"west", b.west}, {"east", b.east}};
    for (const auto& [what, value] : latitudes) {
        if (!std::isfinite(value)) return refuse(what, value, "is not a finite latitude");
        if (std::fabs(value) > pi / 2 + kLatitudeSlack) return refuse(what, value, "is beyond ±π/2");
    }
    for (const auto& [what, value] : longitudes) {
        if (!std::isfinite(value)) return refuse(what, value, "is not a finite longitude");
        if (std::fabs(value) > kMaxLongitude) return refuse(what, value, "is beyond ±4π");
    }
    // Values let through by the slack are cut back to the exact pole.
    b.south = std::clamp(b.south, -pi / 2, pi / 2);
    b.north = std::clamp(b.north, -pi / 2, pi / 2);
    const double width = b.east - b.west;
    // Full turns are handled before wrapping. West 0 and east 2π would both wrap to 0, and the
    // zero width would then discard the latitude limits as well.
    if (width >= 2 * pi) {
        b.west = std::remainder(b.west, 2 * pi);
        b.east = b.west + 2 * pi;
    } else if (std::fabs(b.west) > pi || std::fabs(b.east) > pi) {
        b.west = std::remainder(b.west, 2 * pi);
        b.east = std::remainder(b.east, 2 * pi);
    }
    // An area across the antimeridian: west 170° and east -170° give -340°, so east becomes 190°
    // and the width 20°.
    if (b.east - b.west < 0) b.east += 2 * pi;
    // No width, no height or south above north counts as no limit at all and yields the whole
    // world, not an error.
    if (b.east - b.west <= 0 || b.north - b.south <= 0) b = {-pi / 2, pi / 2, -pi, pi};
    return true;
}

Query::Query(Connection db, const char* sql) : db_(std::move(db)) {
    // Without an open database the statement stays empty, and the query behaves like one that
    // finds nothing.
    if (db_ && db_->isOpen()) statement_ = db_->prepare(sql);
}

CoordinateSystemByID::CoordinateSystemByID(Connection db)
    : Query(std::move(db),
            "SELECT a.CoordinateSystemID, a.CoordinateSystemZN, a.BaseSystemID, a.BaseSystemZN, "
            "a.CoordinateSystemType, a.CoordinateAxesName, a.ProjectionID, a.EllipsoidID, "
            "a.PrimeMeridianID, a.GroupID, a.AreaID, a.Editable, a.InformationSource, "
            "a.RevisionDate, a.Remarks, b.SouthBoundLat, b.NorthBoundLat, b.WestBoundLon, "
            "b.EastBoundLon FROM CoordinateSystems a LEFT OUTER JOIN GeographicAreas b ON "
            "a.AreaID=b.AreaID WHERE a.CoordinateSystemID=?1 AND a.CoordinateSystemZN=?2 LIMIT 1") {}

// Returns false and leaves r untouched when there is no further row.
bool CoordinateSystemByID::next(CoordinateSystemRow& r) {
    if (!statement_.step()) return false;
    const auto& s = statement_;
    // Same order as the first eleven columns of the SELECT; a change to one needs the same change
    // to the other.
    std::string* texts[] = {&r.CoordinateSystemID,
                            &r.CoordinateSystemZN,
                            &r.BaseSystemID,
                            &r.BaseSystemZN,
                            &r.CoordinateSystemType,
                            &r.CoordinateAxesName,
                            &r.ProjectionID,
                            &r.EllipsoidID,
                            &r.PrimeMeridianID,
                            &r.GroupID,
                            &r.AreaID};
    for (int i = 0; i < 11; ++i) *texts[i] = s.getText(i);
    r.Editable = s.getBool(11);
    r.InformationSource = s.getText(12);
    r.RevisionDate = s.getText(13);
    r.Remarks = s.getText(14);
    // Comes after the texts because a complaint about the bounds names r.AreaID.
    readBounds(s, 15, r.AreaID, r.bounds);
    return true;
}

EllipsoidByID::EllipsoidByID(Connection db)
    : Query(std::move(db),
            "SELECT EllipsoidID,SemiMajorAxis,Flattening,Editable,InformationSource,Remarks,"
            "RevisionDate FROM Ellipsoids WHERE EllipsoidID=?1 LIMIT 1") {}

bool EllipsoidByID::next(EllipsoidRow& r) {
    if (!statement_.step()) return false;
    const auto& s = statement_;
    // The braces fill the fields by position, so the SELECT, this list and the row type must agree
    // in order.
    r = {s.getText(0), s.getDouble(1), s.getDouble(2), s.getBool(3), s.getText(4), s.getText(5), s.getText(6)};
    return true;
}

PrimeMeridianByID::PrimeMeridianByID(Connection db)
    : Query(std::move(db),
            "SELECT PrimeMeridianID,GreenwichLongitude,Editable,InformationSource,RevisionDate,"
            "Remarks FROM PrimeMeridians WHERE PrimeMeridianID=?1 LIMIT 1") {}

bool PrimeMeridianByID::next(PrimeMeridianRow& r) {
    if (!statement_.step()) return false;
    const auto& s = statement_;
    // Here RevisionDate comes before Remarks, the reverse of the ellipsoid query.
    r = {s.getText(0), s.getDouble(1), s.getBool(2), s.getText(3), s.getText(4), s.getText(5)};
    return true;
}

// Can deliver several rows, sorted by parameter ID; ParameterOrder is handed over but does not set
// the sequence.
TransformationParametersByTransformationModelID::TransformationParametersByTransformationModelID(Connection db)
    : Query(std::move(db),
            "SELECT TransformationModelID,TransformationParameterID,UnitType,Editable,"
            "ParameterOrder FROM TransformationParameters WHERE TransformationModelID=?1 ORDER "
            "BY TransformationParameterID ASC") {}

bool TransformationParametersByTransformationModelID::next(TransformationParameterRow& r) {
    if (!statement_.step()) return false;
    const auto& s = statement_;
    r = {s.getText(0), s.getText(1), s.getText(2), s.getBool(3), s.getInt(4)};
    return true;
}

// Needs all three IDs bound, and yields at most one value.
TransformationValueByParameterID::TransformationValueByParameterID(Connection db)
    : Query(std::move(db),
            "SELECT TransformationID,TransformationModelID,TransformationParameterID,DoubleValue,"
            "StringValue, Editable,EpochYear,RatePerYear FROM TransformationValues WHERE "
            "TransformationID=?1 AND TransformationModelID=?2 AND TransformationParameterID=?3 "
            "LIMIT 1") {}

bool TransformationValueByParameterID::next(TransformationValueRow& r) {
    if (!statement_.step()) return false;
    const auto& s = statement_;
    // NULL columns are not tested here, so a missing number is not reported as such.
    r = {s.getText(0), s.getText(1), s.getText(2), s.getDouble(3), s.getText(4), s.getBool(5), s.getDouble(6), s.getDouble(7)};
    return true;
}

// Serves each query built on TRANSFORMATION_HEAD; the derived classes differ only in condition and
// sorting.
bool TransformationQuery::next(TransformationRow& r) {
    if (!statement_.step()) return false;
    const auto& s = statement_;
    std::string* texts[] = {&r.TransformationID,
                            &r.TransformationModelID,
                            &r.SourceCoordinateSystemID,
                            &r.SourceCoordinateSystemZN,
                            &r.SourceVerticalSystemID,
                            &r.SourceVerticalSystemZN,
                            &r.TargetCoordinateSystemID,
                            &r.TargetCoordinateSystemZN,
                            &r.TargetVerticalSystemID,
                            &r.TargetVerticalSystemZN,
                            &r.AreaID};
    for (int i = 0; i < 11; ++i) *texts[i] = s.getText(i);
    r.Editable = s.getBool(11);
    r.Preferable = s.getBool(12);
    r.InformationSource = s.getText(13);
    r.Remarks = s.getText(14);
    r.RevisionDate = s.getText(15);
    readBounds(s, 16, r.AreaID, r.bounds);
    return true;
}

TransformationByID::TransformationByID(Connection db)
    : TransformationQuery(std::move(db), TRANSFORMATION_HEAD "WHERE a.TransformationID=?1 LIMIT 1") {}

// All four source fields must match. An SQL comparison with = does not match NULL, so such a field
// never fits.
TransformationFrom::TransformationFrom(Connection db)
    : TransformationQuery(std::move(db), TRANSFORMATION_HEAD
                          "WHERE a.SourceCoordinateSystemID=?1 AND a.SourceCoordinateSystemZN=?2 "
                          "AND a.SourceVerticalSystemID=?3 AND a.SourceVerticalSystemZN=?4" ORDER_PREFERRED) {}

TransformationTo::TransformationTo(Connection db)
    : TransformationQuery(std::move(db), TRANSFORMATION_HEAD
                          "WHERE a.TargetCoordinateSystemID=?1 AND a.TargetCoordinateSystemZN=?2 "
                          "AND a.TargetVerticalSystemID=?3 AND a.TargetVerticalSystemZN=?4" ORDER_PREFERRED) {}

TransformationFromTo::TransformationFromTo(Connection db)
    : TransformationQuery(std::move(db), TRANSFORMATION_HEAD
                          "WHERE a.SourceCoordinateSystemID=?1 AND a.SourceCoordinateSystemZN=?2 "
                          "AND a.SourceVerticalSystemID=?3 AND a.SourceVerticalSystemZN=?4 AND "
                          "a.TargetCoordinateSystemID=?5 AND a.TargetCoordinateSystemZN=?6 AND "
                          "a.TargetVerticalSystemID=?7 AND a.TargetVerticalSystemZN=?8" ORDER_PREFERRED) {}

// Sorted by ID and not by preference, unlike the source and target searches above.
GeoidsByVerticalSystem::GeoidsByVerticalSystem(Connection db)
    : TransformationQuery(std::move(db), TRANSFORMATION_HEAD GEOID_FILTER
                          "a.TargetVerticalSystemID=?1 AND a.TargetVerticalSystemZN=?2 ORDER BY "
                          "a.TransformationID ASC") {}

GeoidsAll::GeoidsAll(Connection db)
    : TransformationQuery(std::move(db),
                          TRANSFORMATION_HEAD GEOID_FILTER "a.TargetVerticalSystemID<>'' ORDER BY a.TransformationID ASC") {}

LocalizedNames::LocalizedNames(Connection db)
    : Query(std::move(db),
            "SELECT ObjectID,LanguageID,LocalizedName FROM LocalizedNames WHERE ObjectID=?1 AND "
            "LanguageID=?2 LIMIT 1") {}

bool LocalizedNames::next(LocalizedNameRow& r) {
    if (!statement_.step()) return false;
    r = {statement_.getText(0), statement_.getText(1), statement_.getText(2)};
    return true;
}

// Tries the wanted language, then en-US, and finally returns the ID itself, so an object without a
// name still gets a label. Each attempt binds both parameters before it reads.
std::string LocalizedNames::lookup(const std::string& objectId, const std::string& languageId) {
    LocalizedNameRow row;
    bind(objectId, languageId);
    if (next(row)) return row.LocalizedName;
    bind(objectId, "en-US");
    if (next(row)) return row.LocalizedName;
    return objectId;
}

}  // namespace CrsAdapters
