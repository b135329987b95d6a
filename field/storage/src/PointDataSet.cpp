/*
 * Implements the reading, searching and writing shared by the point tables, leaving SQL variants
 * and row layouts to virtual hooks of the derived sets. Iteration runs on one statement:
 * ToFirstPoint prepares or rewinds it and ToNextPoint steps it, while searches use short-lived
 * statements and do not disturb it. Inserts and updates are formed in a reused command and run
 * through a cache of prepared statements. AttachDB must come first, and Close has to run while the
 * connection is still open, since it finalizes what was prepared on it.
 */
#include "storage/PointDataSet.h"

#include "FieldServices.h"
#include "Sql.h"
#include "Utf16Text.h"
#include "storage/JobDB.h"

using namespace storage;

CPointDataSet::CPointDataSet(std::string tableName) : table_(std::move(tableName)) {}

CPointDataSet::~CPointDataSet() { Close(); }

bool CPointDataSet::AttachDB(CJobDB* job, sqlite3* db, int version) {
    // Statements belong to the connection they were prepared on, so those of the old one go before
    // db_ changes.
    Close();
    job_ = job;
    db_ = db;
    version_ = version;
    return db_ != nullptr;
}

bool CPointDataSet::Close() {
    // Must come before db_ is dropped: cached statements left behind would keep the connection
    // from closing fully.
    ClearWriteCache();
    if (db_) ResetDataSet();
    db_ = nullptr;
    job_ = nullptr;
    return true;
}

void CPointDataSet::ResetDataSet() const {
    std::lock_guard lock(lock_);
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
}

bool CPointDataSet::ResetTransaction() {
    ResetDataSet();
    return true;
}

bool CPointDataSet::IsQMT() const { return job_ && job_->IsQMTJob(); }

bool CPointDataSet::PrepareStatement() const {
    std::lock_guard lock(lock_);
    // A set with its own SELECT gets it used as it stands; FormWHERE is added only to the default
    // one. The searches below append " WHERE ..." to that SELECT, so it must end without a WHERE
    // clause or a semicolon.
    std::string sql = FormSELECTAll();
    if (sql.empty()) sql = "SELECT * FROM " + table_ + FormWHERE() + ";";
    return PrepareOrRewind(db_, sql, stmt_);
}

bool CPointDataSet::ToFirstPoint() const { return PrepareStatement(); }

bool CPointDataSet::ToNextPoint(CDBPoint& point) const {
    std::lock_guard lock(lock_);
    // Reset comes before the step, so fields a layout does not read never carry over from the
    // previous row. False covers the end of the rows, a step error and a row that ExtractPoint
    // refuses.
    point.Reset();
    if (stmt_ && sqlite3_step(stmt_) == SQLITE_ROW) return ExtractPoint(stmt_, point);
    return false;
}

int CPointDataSet::GetPointCount() const { return CountRows(db_, "SELECT COUNT(*) FROM " + table_ + FormWHERE()); }

// Takes the first row only and does not reset the point, so when nothing is found the caller's
// record keeps its contents.
bool CPointDataSet::FindFirst(const SqlCommand& cmd, CDBPoint& point) const {
    if (!db_) return false;
    Stmt st(db_, cmd);
    if (!st.Row()) return false;
    return ExtractPoint(st.Get(), point);
}

bool CPointDataSet::FindPoint(int id, CDBPoint& point) const {
    std::string sql = FormFormatForFind();
    // A set that reads joined rows supplies its own text here, as a plain SELECT * would not fit
    // its reader. Either text has a single placeholder, the id.
    if (sql.empty()) sql = "SELECT * FROM " + table_ + " WHERE id=?;";
    SqlCommand cmd{sql, {}};
    cmd.Int(id);
    return FindFirst(cmd, point);
}

bool CPointDataSet::FindPoint(const std::u16string& name, CDBPoint& point) const {
    // A set that reads joined rows finds through its own SELECT, so that its
    // reader gets the rows it expects.
    const std::string all = FormSELECTAll();
    SqlCommand cmd{all.empty() ? "SELECT * FROM " + table_ + " WHERE name=?;" : all + " WHERE " + table_ + ".name=?;", {}};
    cmd.Text(name);
    return FindFirst(cmd, point);
}

bool CPointDataSet::FindPoint(const CS::TCoordinate& coord, CDBPoint& point) const {
    const std::string all = FormSELECTAll();
    // In a join the column names are qualified by the table, as a name found in both tables would
    // be ambiguous. The three axis names come from CoordinateColumns because tables differ: lat,
    // lon and hgt in one, n, e and h in others.
    const std::string t = all.empty() ? std::string() : table_ + ".";
    const auto c = CoordinateColumns();
    SqlCommand cmd{(all.empty() ? "SELECT * FROM " + table_ : all) + " WHERE " + t + "coordinatesystem=? AND " + t +
                       "heightsystem=? AND " + t + c[0] + "=? AND " + t + c[1] + "=? AND " + t + c[2] + "=?;",
                   {}};
    cmd.Text(coord.ids.cs.Text()).Text(coord.ids.vs.Text()).Real(coord.n, 6).Real(coord.e, 6).Real(coord.h, 6);
    return FindFirst(cmd, point);
}

bool CPointDataSet::IsPointExist(const std::u16string& name) const {
    if (!db_) return false;
    Stmt st(db_, "SELECT id FROM " + table_ + " WHERE name=?;");
    return st.Bind({name}) && st.Row();
}

bool CPointDataSet::IsPointLikeExist(const std::u16string& prefix) const {
    if (!db_) return false;
    // The prefix is matched literally: its own wildcards are escaped.
    std::u16string pattern;
    // For the prefix "A_1" the pattern becomes "A\_1%", which finds "A_1" and "A_15" but not
    // "AB1". An empty prefix gives "%" and so matches a row with any non-NULL name.
    for (char16_t c : prefix) {
        if (c == u'%' || c == u'_' || c == u'\\') pattern += u'\\';
        pattern += c;
    }
    pattern += u'%';
    Stmt st(db_, "SELECT id FROM " + table_ + " WHERE name LIKE ? ESCAPE '\\';");
    return st.Bind({pattern}) && st.Row();
}

std::u16string CPointDataSet::GenerateNewPointName(const std::u16string& name) {
    // "P1" is tried as "P1_2", then "P1_3", up to "P1_999". A suffix already there is not counted
    // on: "P1_2" leads to "P1_2_2".
    for (int n = 2; n <= 999; ++n) {
        std::u16string candidate = name + u"_" + IntW(n);
        if (!IsPointExist(candidate)) return candidate;
    }
    return {};  // every candidate is taken: no name rather than a duplicate
}

// Settles a name clash first, then inserts. The point is changed in place: a rename replaces its
// name, a rewrite gives it the id of the stored row, and an insert gives it the new row's id.
bool CPointDataSet::AddNewPoint(CDBPoint& point, IMsgBox* msgBox, EAddPointCheckPointExistance check) {
    // Ends an iteration under way, so no half-read SELECT stays open on the table; the caller has
    // to call ToFirstPoint again.
    ResetDataSet();
    if (!db_) return false;
    if (check != CheckNone && IsPointExist(point.name)) {
        auto rename = [&]() {
            std::u16string fresh = GenerateNewPointName(point.name);
            if (fresh.empty()) return false;
            point.name = fresh;
            return true;
        };
        // done tells the caller whether the matter is settled. If the stored point can't be read,
        // insertIfMissing leaves done false and the normal insert below takes over; otherwise the
        // add fails.
        auto rewrite = [&](bool insertIfMissing, bool& done) {
            CDBPoint existing;
            if (FindPoint(point.name, existing)) {
                point.id = existing.id;
                done = true;
                return UpdatePoint(point);
            }
            done = !insertIfMissing;
            return false;
        };
        switch (check) {
            case CheckAsk: {
                std::u16string text =
                    services::Tr(u"Point with name '%s' already exists!\r\nPress \"Yes\" to rewrite it or \"No\" to rename");
                text = ReplaceAll(text, u"%s", point.name);
                const int answer = msgBox ? msgBox->Show(0, text, u"", 35, 3)
                                          : services::MessageBox(text, services::Tr(u"Point already exists!"), 35);
                // 6 rewrites the stored point and 7 renames the new one, as the text offers; any
                // other answer cancels the add.
                if (answer == 6) {
                    bool done = false;
                    const bool r = rewrite(true, done);
                    if (done) return r;
                } else if (answer == 7) {
                    if (!rename()) return false;
                } else
                    return false;
                break;
            }
            case CheckSkip:
                return false;
            case CheckRename:
                if (!rename()) return false;
                break;
            case CheckRewrite: {
                bool done = false;
                // No insert follows here: if the existing point can't be found by name, the call
                // returns false.
                return rewrite(false, done);
            }
            default:
                break;
        }
    }
    // one command for every row: its text and values keep their storage
    SqlCommand& cmd = writeCmd_;
    // FormSQLInsert appends its values, so those of the previous write have to go first. clear
    // keeps the allocated storage.
    cmd.text.clear();
    cmd.values.clear();
    if (!FormSQLInsert(point, cmd)) return false;
    const int id = ExecuteSQLInsert(cmd);
    if (id == 0) return false;
    point.id = id;
    changed_ = true;
    return true;
}

// The row is chosen by point.id alone. An id that no row has still gives true, because the
// statement runs through without changing anything.
bool CPointDataSet::UpdatePoint(const CDBPoint& point) {
    SqlCommand& cmd = writeCmd_;
    cmd.text.clear();
    cmd.values.clear();
    if (!db_ || !FormSQLUpdate(point, cmd)) return false;
    if (!ExecuteSQLUpdate(cmd)) return false;
    changed_ = true;
    return true;
}

bool CPointDataSet::DeletePoint(const CDBPoint& point) {
    ResetDataSet();
    if (!db_) return false;
    // A savepoint also works inside a transaction the caller has opened, where a second BEGIN
    // would fail.
    Savepoint sp(db_);
    bool ok = ExecuteSQL("DELETE from " + table_ + " WHERE id = ?", {int64_t(point.id)});
    // The type is matched along with the id, as points of different tables can have the same id.
    // The call stands before "&& ok" so that it runs even if the first delete failed.
    ok = ExecuteSQL("DELETE from tab_ComplexObjectParts WHERE part_id=? AND part_type=?",
                    {int64_t(point.id), int64_t(point.objecttype)}) &&
         ok;
    if (!ok) return false;  // rolled back: the point and its media stay
    // Runs before the commit, so the media are removed within the same savepoint as the point.
    if (job_) job_->DeleteAllMediasForPoint(point.id, point.objecttype, true);
    sp.Commit();
    changed_ = true;
    return true;
}

bool CPointDataSet::DeleteAllPoints() {
    ResetDataSet();
    // FormWHERE limits the delete to the rows this set covers, as it does for GetPointCount.
    if (!ExecuteSQL("DELETE FROM " + table_ + FormWHERE())) return false;
    changed_ = true;
    return true;
}

// SQLite does not nest BEGIN, so this fails when a transaction is already open on the connection.
bool CPointDataSet::BeginTransaction() { return db_ && Exec(db_, "BEGIN TRANSACTION;"); }
bool CPointDataSet::CommitTransaction() { return db_ && Exec(db_, "COMMIT TRANSACTION;"); }

void CPointDataSet::ClearWriteCache() {
    for (auto& [text, stmt] : writeCache_) sqlite3_finalize(stmt);
    writeCache_.clear();
    // lastWrite_ points into the cache just emptied and would dangle.
    lastWrite_ = nullptr;
}

// Runs a write through the cached statement for its text and returns the SQLite code; SQLITE_DONE
// means success. The text is the key, so values belong in parameters: written into the text, they
// would add a statement for each row.
int CPointDataSet::RunCached(const SqlCommand& cmd) {
    if (!db_) return SQLITE_MISUSE;
    // row after row runs the statement of the row before: no hashing for it
    if (!lastWrite_ || cmd.text != lastWriteText_) {
        // A new text creates an entry holding null, which is prepared below. The pointer is kept
        // between calls, so the cache must not move its entries when others are added.
        lastWrite_ = &writeCache_[cmd.text];
        lastWriteText_ = cmd.text;
    }
    sqlite3_stmt*& stmt = *lastWrite_;
    if (!stmt) {
        storage::Stmt fresh;
        if (!fresh.Prepare(db_, cmd.text, sqlbridge::Statement::kPersistent)) {
            // The pointer is dropped before the entry it refers to is erased; a later call with
            // this text then prepares it again.
            lastWrite_ = nullptr;
            writeCache_.erase(cmd.text);
            return SQLITE_ERROR;
        }
        stmt = fresh.Release();
    }
    // every parameter is bound again below (the count is checked), so no
    // value of the row before stays
    sqlite3_reset(stmt);
    if (const int rc = BindValues(stmt, cmd.values); rc != SQLITE_OK) return rc;
    const int rc = sqlite3_step(stmt);
    // Resetting right away ends the statement, so it does not stand in the way of a commit. The
    // step's result was saved first and is what the caller gets.
    sqlite3_reset(stmt);
    return rc;
}

int CPointDataSet::ExecuteSQLInsert(const SqlCommand& cmd) {
    // The order matters: sqlite3_changes reports on the statement that RunCached has just
    // completed.
    if (RunCached(cmd) != SQLITE_DONE || sqlite3_changes(db_) == 0) return 0;  // nothing inserted: never an older row's id
    return static_cast<int>(sqlite3_last_insert_rowid(db_));
}

bool CPointDataSet::ExecuteSQLUpdate(const SqlCommand& cmd) { return RunCached(cmd) == SQLITE_DONE; }

bool CPointDataSet::ExecuteSQL(const std::string& text, std::initializer_list<SqlValue> values) {
    return db_ && Exec(db_, text, std::vector<SqlValue>(values));
}

bool CPointDataSet::GetNextPoint(CS::TCoordinate* coord, std::vector<std::u16string>* texts) {
    CDBPoint p;
    if (!ToNextPoint(p)) return false;
    // Either output may be null and is then skipped. The texts come in a fixed order that callers
    // index by: name, comment, code, speccode, then the height with one decimal.
    if (coord) *coord = p.coord;
    if (texts) {
        texts->clear();
        texts->push_back(p.name);
        texts->push_back(p.comment);
        texts->push_back(p.code);
        texts->push_back(p.speccode);
        texts->push_back(FixedW(p.coord.h, 1));
    }
    return true;
}

bool CPointDataSet::GetNextPoint(TMapPointInfo& info) {
    CDBPoint p;
    // Advances the same statement as ToNextPoint, so mixing the two in one loop splits the rows
    // between them.
    if (!ToNextPoint(p)) return false;
    info.id = p.id;
    info.coord = p.coord;
    info.objecttype = GetDataSetType();
    info.name = p.name;
    info.comment = p.comment;
    info.code = p.code;
    info.speccode = p.speccode;
    info.incomplexobject = job_ ? job_->IsPointRefToComplexObject(p) : false;
    return true;
}

// Restarts the shared iteration and leaves it at the end, so it can't be called from within a
// ToNextPoint loop.
bool CPointDataSet::GetMapExtents(double& minN, double& minE, double& maxN, double& maxE) {
    if (!ToFirstPoint()) return false;
    CDBPoint p;
    bool any = false;
    double n0 = 0, e0 = 0, n1 = 0, e1 = 0;
    while (ToNextPoint(p)) {
        // The first point seeds both corners. Starting from zero would stretch the box: northings
        // 100 and 200 must give 100 to 200, not 0 to 200.
        if (!any) {
            n0 = n1 = p.coord.n;
            e0 = e1 = p.coord.e;
            any = true;
            continue;
        }
        n0 = std::min(n0, p.coord.n);
        e0 = std::min(e0, p.coord.e);
        n1 = std::max(n1, p.coord.n);
        e1 = std::max(e1, p.coord.e);
    }
    // An empty set returns false with the four outputs untouched.
    if (!any) return false;
    minN = n0;
    minE = e0;
    maxN = n1;
    maxE = e1;
    return true;
}

bool CPointDataSet::GetLayerSettings(TMapLayerSettings& settings) {
    settings = settings_;
    return true;
}

bool CPointDataSet::SetLayerSettings(const TMapLayerSettings& settings) {
    settings_ = settings;
    return true;
}

bool CPointDataSet::IsLayerVisible() const {
    const int v = settings_.visible.Get();
    // The values 1, 2 and 3 count as visible; 0 and 4, for example, do not.
    return v >= 1 && v <= 3;
}
