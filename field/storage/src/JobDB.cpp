// Lifecycle of a job file: creation with the schema and default rows, opening
// with the version check and column upgrades, closing; settings and the
// statement executors every other part of the job goes through.
#include "storage/JobDB.h"

#include "FieldServices.h"
#include "Sql.h"
#include "Utf16Text.h"
#include "microutil/GeodeticConversion.h"
#include "storage/JobSchema.h"
#include "utils/DurableReplace.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

using namespace storage;
namespace fs = std::filesystem;

namespace {

// Not owned: whoever calls SetJobDB keeps the job alive and sets nullptr, which brings back the
// closed job, before destroying it. The lock guards this pointer alone, not the work done on the
// job.
CJobDB* g_currentJob = nullptr;
std::mutex g_currentJobLock;

fs::path ToPath(const std::u16string& s) { return fs::path(ToUtf8(s)); }

// The job name of a file: its own name up to its first dot; dots in folder
// names are no part of it.
std::u16string JobNameOfFile(const std::u16string& path) {
    std::u16string base = path;
    const size_t slash = base.find_last_of(u"/\\");
    if (slash != std::u16string::npos) base = base.substr(slash + 1);
    const size_t dot = base.find(u'.');
    return dot == std::u16string::npos ? base : base.substr(0, dot);
}

// Columns added to older jobs on open, by the "DataBase" version below which
// they are missing.
struct ColumnUpgrade {
    // A job is taken to lack the column when its version is lower than this: version 40 needs the
    // entries marked 41, but not those marked 36 or 40.
    int below;
    const char* table;
    const char* column;
    const char* type;
};
constexpr ColumnUpgrade kColumnUpgrades[] = {
    {36, "tab_Codes", "usecount", "INTEGER"},
    {36, "tab_Codes", "lastusetime", "INTEGER"},
    {41, "tab_Codes", "codegroup", "TEXT"},
    {41, "tab_Codes", "codenumber", "INTEGER"},
    {41, "tab_Codes", "polyline", "INTEGER"},
    {41, "tab_Codes", "polyline3D", "INTEGER"},
    {41, "tab_Codes", "layerid", "INTEGER"},
    {40, "tab_Localizations", "use_shift", "INTEGER"},
    {40, "tab_Localizations", "use_scale", "INTEGER"},
    {40, "tab_Localizations", "use_rotation", "INTEGER"},
    {40, "tab_Localizations", "loc_method", "INTEGER"},
    {40, "tab_Localizations", "loc_csid", "TEXT"},
    {40, "tab_Localizations", "loc_cspath", "TEXT"},
    {46, "tab_Localizations", "loc_xml", "TEXT"},
    {48, "tab_Localizations", "loc_usercs_name", "TEXT"},
};

// Lists the table's columns through SQLite and compares without regard to case, as SQLite does
// with column names. An unknown table gives no rows and so false, which is why UpgradeColumns asks
// HasTable first.
bool HasColumn(sqlite3* db, const std::string& table, const std::string& column) {
    Stmt st(db, "SELECT name FROM pragma_table_info(?)");
    st.Bind({ToUtf16(table)});
    while (st.Row())
        if (sqlite3_stricmp(ToUtf8(ColText(st.Get(), 0)).c_str(), column.c_str()) == 0) return true;
    return false;
}

bool HasTable(sqlite3* db, const std::string& table) {
    Stmt st(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE");
    st.Bind({ToUtf16(table)});
    return st.Row();
}

}  // namespace

// Library entry: one line of the start-up log when the library is loaded and
// one when it is unloaded.
__attribute__((constructor)) static void StorageLoaded() { services::WriteStartupLog("storage.DLL Initializing!\n"); }
__attribute__((destructor)) static void StorageUnloaded() { services::WriteStartupLog("storage.DLL Terminating!\n"); }

CJobDB& GetJobDB() {
    // Until a host sets one, the current job is a closed job.
    static CJobDB closed;
    std::lock_guard lock(g_currentJobLock);
    return g_currentJob ? *g_currentJob : closed;
}

void SetJobDB(CJobDB* job) {
    std::lock_guard lock(g_currentJobLock);
    g_currentJob = job;
}

CJobDB::CJobDB() = default;

CJobDB::~CJobDB() {
    if (IsOpen()) Close();
}

// A message box set on this job comes first; otherwise the library-wide one answers, which also
// works without a window. Callers must therefore expect an answer that no user gave.
int CJobDB::LocalMessageBox(const std::u16string& text, const std::u16string& caption, int type, int icon) {
    if (msgBox_) return msgBox_->ShowMessage(text, caption, type, icon);
    return services::MessageBox(text, caption, type | icon);
}

// Turns a job name into a path and sets qmt_ on the way, so it must run before code that depends
// on the kind of job. A bare "north" becomes the jobs folder, "/", "north" and the job extension;
// a name containing "/" keeps its own folder.
std::u16string CJobDB::PrepareJobFileName(const std::u16string& name) {
    std::u16string path = name;
    if (path.find(u'/') == std::u16string::npos) path = services::JobsFolder() + u"/" + path;
    if (Contains(path, services::QMTExtension())) {
        qmt_ = true;
        return path;
    }
    qmt_ = false;
    if (!Contains(path, services::JobExtension())) path += services::JobExtension();
    return path;
}

void CJobDB::SetJobName(const std::u16string& path) {
    if (!qmt_) SetSetting(u"Job_Name", JobNameOfFile(path));
}

// A qmt_ job is not written to, so its name is derived from the file name each time instead of
// being read from the settings.
std::u16string CJobDB::GetJobName() {
    if (!IsOpen()) return {};
    return qmt_ ? JobNameOfFile(fileName_) : GetSetting(u"Job_Name", u"");
}

// db_ is set only after a successful open, so a failed call leaves it as it was. Without the
// create flag, a missing file is an error instead of a new empty database.
bool CJobDB::OpenConnection(const std::u16string& file, bool create) {
    const std::string utf8 = ToUtf8(file);
    // A job object, with its cached statements, is used by one thread at a
    // time, so the connection needs no lock of its own around every call.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(utf8.c_str(), &db, flags, nullptr);
    services::Log(2, std::string(create ? "CJobDB::New: dbcreateres=" : "CJobDB::Open():openres=") + std::to_string(rc));
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails, and it must still be
        // released; closing a null one does nothing.
        sqlite3_close_v2(db);
        return false;
    }
    sqlite3_extended_result_codes(db, 0);
    db_ = db;
    return true;
}

// Fills an empty database inside one transaction. The progress range is one step for each table
// and three more, taken after the version row, the default rows and the job name. On failure it
// rolls back and leaves closing the connection to New.
bool CJobDB::BuildNewJob(IProgressThreadDlg* progress, const std::u16string& caption) {
    services::Log(2, "CJobDB::New: ready to create database");
    if (progress) progress->Start(static_cast<int>(kSchemaTableCount) + 3, caption);
    bool ok = BeginTransaction();
    for (const auto& entry : JobSchema()) {
        if (progress) progress->Step();
        if (!CreateTable(entry.name, entry.columns, entry.version, entry.subversion)) {
            services::Log(0, std::string("CJobDB::New: Can't create table '") + entry.name + "'");
            // The loop goes on after a failure, so the log names each table that could not be
            // created.
            ok = false;
        }
    }
    if (!ok) {
        RollbackTransaction();
        services::Log(0, "CJobDB::New: Can't create database!!!");
        return false;
    }
    // GetVersion reads this row when the job is opened; without it the version would be 0 and Open
    // would refuse the file.
    if (!ExecuteSQL("INSERT INTO tab_Versions VALUES (NULL, 'DataBase',?,0);", u"Can't write job version",
                    {int64_t(CURRENT_DB_VERSION)})) {
        RollbackTransaction();
        return false;
    }
    version_ = CURRENT_DB_VERSION;
    if (progress) progress->Step();
    // Must follow the version row, because it reads the version back, and precede the default
    // rows, because it settles whether the style table has titletype2 before the predefined styles
    // are written.
    AttachDBToPoints();
    AddDefaultValues();
    if (progress) progress->Step();
    SetJobName(fileName_);
    if (progress) progress->Step();
    AddToJobHistory(u"Job has been created", TJobHistoryRecord::High);
    if (!CommitTransaction()) {
        RollbackTransaction();
        return false;
    }
    return true;
}

// Builds the job under a temporary path, closes it, moves it into place and opens it again under
// its final name. The question about an existing file comes before the open job is closed, so
// declining keeps that job open.
bool CJobDB::New(const std::u16string& name, IProgressThreadDlg* progress, const std::u16string& caption) {
    services::Log(2, "CJobDB::New: jobname=" + ToUtf8(name));
    if (name.empty()) {
        LocalMessageBox(services::Tr(u"Please type a name for the job!"), u"Job name is empty", mb::OK, mb::ICONEXCLAMATION);
        return false;
    }
    const std::u16string file = PrepareJobFileName(name);
    services::Log(2, "CJobDB::New: jobfilename=" + ToUtf8(file));
    if (qmt_) {
        // Mobile-app jobs come from the app; this library never writes them.
        qmt_ = false;
        LocalMessageBox(services::Tr(u"Can't create database!"), file, mb::OK, mb::ICONERROR);
        return false;
    }
    std::error_code ec;
    const fs::path target = ToPath(file);
    const bool exists = fs::exists(target, ec);
    if (exists && LocalMessageBox(services::Tr(u"File already exists! Do you want to rewrite it with the new job?"), file,
                                  mb::YESNOCANCEL, mb::ICONQUESTION) != mb::IDYES)
        return false;
    // The open job may be the very file that is about to be replaced.
    if (IsOpen()) Close();
    fs::create_directories(target.parent_path(), ec);

    // The new job is built beside the old file and replaces it only when it is
    // complete, so a failed creation leaves the old job as it was.
    std::optional<durable::Replacement> replacement;
    try {
        replacement.emplace(target, false);
    } catch (const std::system_error&) {
        LocalMessageBox(services::Tr(u"Can't create database!"), file, mb::OK, mb::ICONERROR);
        return false;
    }
    const fs::path building = replacement->Path();
    fileName_ = file;
    services::Log(2, "CJobDB::New: filename_utf=" + building.string());
    if (!OpenConnection(ToUtf16(building.string()), true)) {
        LocalMessageBox(services::Tr(u"Can't create database!"), file, mb::OK, mb::ICONERROR);
        fileName_.clear();
        return false;
    }
    const bool built = BuildNewJob(progress, caption);
    // The data sets let go of the connection before it closes, and it closes before the file is
    // moved, so that nothing still works on the temporary path.
    DetachDBToPoints();
    sqlite3_close_v2(db_);
    db_ = nullptr;
    fs::remove(building.string() + "-journal", ec);
    if (!built) {
        LocalMessageBox(services::Tr(u"Can't create database!"), file, mb::OK, mb::ICONERROR);
        fileName_.clear();
        return false;
    }
    if (!replacement->Commit(ec)) {
        LocalMessageBox(services::Tr(exists ? u"Can't rewrite file!" : u"Can't create database!"), file, mb::OK, mb::ICONERROR);
        fileName_.clear();
        return false;
    }
    // The first connection belonged to the temporary path, so the finished job is opened anew, now
    // without the right to create a file.
    if (!OpenConnection(file, false)) {
        LocalMessageBox(services::Tr(u"Can't create database!"), file, mb::OK, mb::ICONERROR);
        fileName_.clear();
        return false;
    }
    AttachDBToPoints();
    codeTabChanged_ = true;
    return IsOpen();
}

// Checks the version before any write of its own, so a file that is no job or is too old is closed
// again unaltered. After that, missing tables come first, since the job name and the history entry
// are written into them; missing columns are added last. A qmt_ job skips these writes.
bool CJobDB::Open(const std::u16string& name) {
    if (name.empty()) {
        LocalMessageBox(services::Tr(u"Please type a name for the job!"), u"Job name is empty", mb::OK, mb::ICONEXCLAMATION);
        return false;
    }
    const std::u16string file = PrepareJobFileName(name);
    const bool qmt = qmt_;
    std::error_code ec;
    if (!fs::is_regular_file(ToPath(file), ec)) {
        LocalMessageBox(services::Tr(u"File not found!"), file, mb::OK, mb::ICONERROR);
        return false;
    }
    if (IsOpen()) Close();
    qmt_ = qmt;
    services::Log(2, "CJobDB::Open():jobfilename=" + ToUtf8(file));
    if (!OpenConnection(file, false)) {
        LocalMessageBox(services::Tr(u"Can't open database!"), file, mb::OK, mb::ICONERROR);
        return false;
    }
    fileName_ = file;
    const int version = GetVersion("DataBase");
    // Version 0 means that no version row could be read, hence the different message. The lower
    // limit depends on qmt_ because GetVersion scales the number differently for those jobs.
    if (version == 0 || version < (qmt_ ? MIN_SUPPORT_QMT_VERSION : MIN_SUPPORT_VERSION)) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        LocalMessageBox(services::Tr(version == 0 ? u"Wrong job file!" : u"Wrong job version!"), file, mb::OK, mb::ICONERROR);
        fileName_.clear();
        return false;
    }
    if (!qmt_) CheckOrCreateTables();
    version_ = version;
    SetJobName(file);
    AttachDBToPoints();
    if (!qmt_) {
        SetCS_CWSIds2(GetCS_CWSIds());
        AddToJobHistory(u"Job opened", TJobHistoryRecord::High);
        TMapLayerSettings probe;
        // Style 1 stands for the whole predefined set: if it is missing, the job is taken to have
        // none and gets them all, together with the style column of the code table.
        if (!GetRepresentation(1, probe)) {
            Savepoint sp(db_);
            AddPredefinedRepresentations();
            if (!HasColumn(db_, "tab_Codes", "representation"))
                ExecuteSQL("ALTER TABLE tab_Codes ADD COLUMN representation INTEGER;", u"");
            sp.Commit();
        }
        UpgradeColumns(GetVersion("DataBase"));
    }
    return IsOpen();
}

void CJobDB::UpgradeColumns(int version) {
    // Each group of columns is added as one change; columns already there are
    // left alone, so reopening an old job changes nothing more.
    for (int threshold : {36, 41, 40, 46, 48}) {
        // A job of version 40 passes over 36 and 40 and gets the groups 41, 46 and 48.
        if (version >= threshold) continue;
        Savepoint sp(db_);
        bool ok = true;
        for (const auto& u : kColumnUpgrades) {
            if (u.below != threshold || !HasTable(db_, u.table) || HasColumn(db_, u.table, u.column)) continue;
            // The statement stands before "&& ok", so the remaining columns are still tried after
            // a failure, though the group is then not committed.
            ok = ExecuteSQL(std::string("ALTER TABLE ") + u.table + " ADD COLUMN " + u.column + " " + u.type + ";", u"") && ok;
        }
        if (ok)
            sp.Commit();
        else
            services::Log(0, "CJobDB::Open: column upgrade below version " + std::to_string(threshold) + " failed");
    }
}

// Returns 0 when the job is closed or no row can be read. For a qmt_ job both parts are joined:
// version 3 with subversion 7 gives 307, so the limits for such jobs are on that scale.
int CJobDB::GetVersion(const std::string& table) {
    if (!IsOpen()) return 0;
    Stmt st(db_, "SELECT version, subversion FROM tab_Versions WHERE tablename=?;");
    if (!st.Bind({ToUtf16(table)}) || !st.Row() || Columns(st.Get()) != 2) return 0;
    const int v = ColInt(st.Get(), 0);
    return qmt_ ? v * 100 + ColInt(st.Get(), 1) : v;
}

// Unlike GetVersion, this keeps the two parts separate and tells a failure from a stored 0; on
// failure the outputs are not touched.
bool CJobDB::GetTableVersion(const std::string& table, int& version, int& subversion) {
    if (!IsOpen()) return false;
    Stmt st(db_, "SELECT version, subversion FROM tab_Versions WHERE tablename=?");
    if (!st.Bind({ToUtf16(table)}) || !st.Row() || Columns(st.Get()) != 2) return false;
    version = ColInt(st.Get(), 0);
    subversion = ColInt(st.Get(), 1);
    return true;
}

bool CJobDB::CreateTable(const char* name, const char* columns, int version, int subversion) {
    if (!IsOpen()) return false;
    std::string sql = std::string("CREATE TABLE ") + name + " (" + columns;
    // The column text may already close the definition, and then nothing is added. Otherwise "id
    // INTEGER" for a table t becomes "CREATE TABLE t (id INTEGER);".
    if (sql.find(");") == std::string::npos) sql += ");";
    const std::u16string tableName = ToUtf16(name);
    if (!ExecuteSQL(sql, u"Can't create " + tableName + u" table!")) return false;
    return ExecuteSQL("INSERT INTO tab_Versions VALUES (NULL,?,?,?);", u"Can't insert version info for " + tableName + u" table!",
                      {tableName, int64_t(version), int64_t(subversion)});
}

// Adds the tables that an older job lacks. The savepoint is committed even if one of them fails,
// so those that could be made stay, and false reports the failure.
bool CJobDB::CheckOrCreateTables() {
    Savepoint sp(db_);
    bool ok = true;
    for (const auto& entry : JobSchema()) {
        if (IsTableExist(entry.name)) continue;
        if (!CreateTable(entry.name, entry.columns, entry.version, entry.subversion)) {
            services::Log(0, std::string("CJobDB::CheckOrCreateTables: Can't create table '") + entry.name + "'");
            ok = false;
        }
    }
    sp.Commit();
    return ok;
}

// True means that SQLite released the connection at once. After false for a busy connection, the
// job is closed for this object all the same; a job that was not open gives false too.
bool CJobDB::Close() {
    if (!IsOpen()) return false;
    // Cached statements go first, since SQLite refuses to close a connection that still has one
    // open.
    DetachDBToPoints();
    sqlite3_finalize(surveyInfoQuery_);
    surveyInfoQuery_ = nullptr;
    sqlite3* db = db_;
    db_ = nullptr;
    // Busy means a statement is still open: a cursor that a caller of this
    // job's thread keeps (a complex object's parts, say). Waiting cannot end
    // it, so the connection is released when that statement goes.
    const int rc = sqlite3_close(db);
    if (rc == SQLITE_BUSY) {
        services::Log(2, "CJobDB::Close(): Job wasn't closed correctly");
        sqlite3_close_v2(db);
    }
    jobWasClosed_ = true;
    version_ = 0;
    return rc == SQLITE_OK;
}

// The sets listed here and in DetachDBToPoints must be the same: one missing there would keep a
// connection that Close has already released. The version is read from the file first, because the
// sets receive it together with the connection.
void CJobDB::AttachDBToPoints() {
    version_ = GetVersion("DataBase");
    if (!IsOpen()) return;
    // Older jobs whose style table was created anew carry titletype2 (NOT
    // NULL) all the same; it is written wherever the table has it.
    repTitleType2_ = version_ >= 47 || HasColumn(db_, "tab_Representations", "titletype2");
    for (CPointDataSet* set : std::initializer_list<CPointDataSet*>{
             &surveyPoints_, &surveyPointsInfo_, &controlPoints_, &designPoints_, &isolinePoints_, &rtkBases_, &allObjects_,
             &polygons_, &polylines_, &polylinesPolygons_, &isolines_, &triangles_, &background_})
        set->AttachDB(this, db_, version_);
    history_.AttachDB(db_);
    transformations_.AttachDB(db_, qmt_);
    for (CPointDataSet* set :
         std::initializer_list<CPointDataSet*>{&roads_, &roadStartPoints_, &roadLines_, &roadArcs_, &roadSpirals_, &roadGrades_,
                                               &roadParabolas_, &roadXSections_, &roadTemplates_, &roadSegments_, &tsPoints_})
        set->AttachDB(this, db_, version_);
}

void CJobDB::DetachDBToPoints() {
    for (CPointDataSet* set : std::initializer_list<CPointDataSet*>{
             &surveyPoints_,  &surveyPointsInfo_, &controlPoints_, &designPoints_, &isolinePoints_,
             &rtkBases_,      &allObjects_,       &polygons_,      &polylines_,    &polylinesPolygons_,
             &isolines_,      &triangles_,        &background_,    &roads_,        &roadStartPoints_,
             &roadLines_,     &roadArcs_,         &roadSpirals_,   &roadGrades_,   &roadParabolas_,
             &roadXSections_, &roadTemplates_,    &roadSegments_,  &tsPoints_}) {
        // The set is closed while it still knows its connection, and only then loses it.
        set->Close();
        set->AttachDB(nullptr, nullptr, 0);
    }
    history_.Close();
    history_.AttachDB(nullptr);
    transformations_.Close();
    transformations_.AttachDB(nullptr, false);
}

// Writes the settings and coordinate systems that a new job starts with. WGS 84 and the local
// system are added before the localization that refers to both, and the CS_Localization setting
// then repeats the number 1 given to that localization.
bool CJobDB::AddDefaultValues() {
    SetCS_CWSIds2(CS::CSID(CS::kWGS84), CS::CSID());
    SetCS_MeasureUnits(CS::TCoordinateFormat());
    SetCS_CoordinateOrder(0);
    SetCS_InvertedLocalAxis(false);

    CS::TCS wgs;
    wgs.id = CS::kWGS84;
    wgs.baseid = CS::kWGS84Base;
    wgs.name = u"WGS 84";
    wgs.type = 1;
    wgs.groupid = u"GRP_WORLD";
    wgs.ellipsoid = u"ELL_WGS_84";
    wgs.a = wgs84::kA;
    // This field takes the inverse flattening, a number near 298, not the small flattening itself.
    wgs.f = wgs84::kInverseFlattening;
    AddCS(wgs);

    CS::TCS local;
    local.id = CS::kLocal;
    local.name = services::Tr(u"Local");
    local.type = 3;
    local.groupid = u"GRP_WORLD";
    AddCS(local);

    CS::CLocalization loc(1, CS::kWGS84, CS::kLocal);
    SetLocalization(loc);
    SetSetting(u"CS_Localization", u"1");

    CS::TCS user;
    user.id = CS::kUserDefined;
    user.name = services::Tr(u"User defined");
    user.type = 2;
    user.groupid = u"GRP_WORLD";
    AddCS(user);

    SetSetting(u"Catalog", u"Default Catalog");
    AddPredefinedRepresentations();
    return true;
}

// Writes one style row for each listed id, with the same colour for sign and text. Open takes the
// presence of id 1 as the sign that this has run, so that row must stay in the list. The ids are
// explicit, so the order of the rows carries no meaning.
bool CJobDB::AddPredefinedRepresentations() {
    struct Row {
        int id;
        const char16_t* sign;
        uint32_t color;
        int signsize, titletype, titletype2;
    };
    static constexpr Row rows[] = {
        {1, u"C", 0x00FF00, 2, 1, 5},  {2, u"T", 0x0080FF, 2, 1, 5}, {3, u"S", 0xFF0000, 2, 1, 5}, {15, u"C", 0x0080FF, 2, 5, 0},
        {16, u"C", 0x808080, 2, 0, 0}, {5, u"T", 0x0000FF, 2, 1, 0}, {13, u"C", 0, 1, 1, 0},       {6, u"C", 0, 1, 1, 0},
        {7, u"C", 0, 1, 1, 0},         {8, u"C", 0, 1, 1, 0},        {9, u"C", 0, 1, 1, 0},        {17, u"C", 0x0000FF, 1, 1, 0},
    };
    for (const Row& r : rows) {
        TMapLayerSettings s;
        s.id = r.id;
        s.visible = 1;
        s.sign = std::u16string(r.sign);
        s.signcolor = r.color;
        s.fontcolor = r.color;
        s.signsize = r.signsize;
        s.titletype = r.titletype;
        s.titletype2 = r.titletype2;
        s.font = std::u16string();
        s.fontsize = 1;
        SetRepresentation(s);
    }
    return true;
}

// Statements ------------------------------------------------------------------

bool CJobDB::ExecuteSQL(const std::string& statement, const std::u16string& caption, const std::vector<SqlValue>& values) {
    if (!IsOpen()) return false;
    std::string error;
    if (Exec(db_, statement, values, &error)) return true;
    // An empty caption keeps a failure silent, for callers that deal with the result themselves;
    // otherwise the user sees the statement and SQLite's message.
    if (!caption.empty()) LocalMessageBox(ToUtf16(statement) + u"\r\n" + ToUtf16(error), caption, mb::OK, mb::ICONERROR);
    return false;
}

// Returns the id of the new row, or 0 on failure. The log line tells whether preparing or running
// the statement failed, with SQLite's code.
int CJobDB::ExecuteInsertSQL(const SqlCommand& cmd) {
    int code = 0;
    bool prepareFailed = false;
    const int64_t id = ExecInsert(db_, cmd, &code, &prepareFailed);
    if (id == 0)
        services::Log(
            0, std::string(prepareFailed ? "CJobDB::ExecuteInsertSQL:prepare=" : "CJobDB::ExecuteInsertSQL:sqlite3_step=") +
                   std::to_string(code));
    return static_cast<int>(id);
}

bool CJobDB::BeginTransaction() { return IsOpen() && ExecuteSQL("BEGIN TRANSACTION;", u""); }
bool CJobDB::CommitTransaction() { return IsOpen() && ExecuteSQL("COMMIT TRANSACTION;", u""); }
// SQLite ends a transaction by itself after some errors, a full disk for one; autocommit is then
// on again and a ROLLBACK would fail. With no transaction open, this does nothing and returns
// false.
bool CJobDB::RollbackTransaction() {
    return IsOpen() && sqlite3_get_autocommit(db_) == 0 && ExecuteSQL("ROLLBACK TRANSACTION;", u"");
}

// The default covers a closed job, a missing key and a failed query; a key stored with an empty
// value gives the empty text.
std::u16string CJobDB::GetSetting(const std::u16string& key, const std::u16string& def) {
    if (!IsOpen()) return def;
    Stmt st(db_, "SELECT value FROM tab_Settings WHERE key=?");
    if (!st.Bind({key}) || !st.Row() || Columns(st.Get()) != 1) return def;
    return ColText(st.Get(), 0);
}

bool CJobDB::SetSetting(const std::u16string& key, const std::u16string& value) {
    if (qmt_) return false;  // mobile-app jobs are read, never written
    return ExecuteSQL("INSERT OR REPLACE INTO tab_Settings (key, value) VALUES (?, ?);", u"", {key, value});
}

// Unlike in GetSetting, an empty stored value counts as missing and gives the default.
int CJobDB::GetIntSetting(const std::u16string& key, int def) {
    const std::u16string v = GetSetting(key, u"");
    return v.empty() ? def : LeadingInt(v);
}

// History -----------------------------------------------------------------------

void CJobDB::AddToJobHistory(const std::u16string& text, TJobHistoryRecord::EJobHistoryPriority priority) {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    SqlCommand cmd{"INSERT INTO tab_JobHistory (time, priority, text) VALUES (?, ?, ?);", {}};
    cmd.Int(now).Int(priority).Text(text);
    // The returned id is ignored: an entry that cannot be written is logged and does not stop the
    // action it describes.
    ExecuteInsertSQL(cmd);
}
