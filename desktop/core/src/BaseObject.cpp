#include "core/BaseObject.h"

#include "core/Format.h"
#include "gnss/models/Geodesy.h"
#include "core/LeapSecondsDatabase.h"
#include "core/ResStrings.h"

#include <cmath>
#include <ctime>

namespace qvx {

namespace {
TXNV_Database* g_paramDatabase = nullptr;

CursorHooks& Hooks() {
    static CursorHooks hooks;
    return hooks;
}
}  // namespace

double NowLocalDateTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    const time_t secs = ts.tv_sec;
    localtime_r(&secs, &local);
    // The local wall-clock reading as if it were UTC gives the local date value.
    const double wall = static_cast<double>(timegm(&local)) + ts.tv_nsec / 1e9;
    return static_cast<double>(gnss::models::kUnixEpochDay) + wall / 86400.0;
}

std::string LocalTimeText(double dateTime) {
    double frac = dateTime - std::floor(dateTime);
    auto secs = static_cast<int64_t>(std::floor(frac * 86400.0 + 1e-6));
    if (secs >= 86400) secs = 86399;
    const char sep = CurrentFormatSettings().timeSeparator;
    const std::string s(1, sep);
    return FormatText("%.2d" + s + "%.2d" + s + "%.2d", secs / 3600, secs / 60 % 60, secs % 60);
}

// --- TQVX_BaseObject --------------------------------------------------------

TQVX_BaseObject::TQVX_BaseObject() { TQVX_BaseObject::Init(); }

void TQVX_BaseObject::Init() { StartTime = NowLocalDateTime(); }

void TQVX_BaseObject::DoProgress(TQVX_BaseObject& sender, const std::string& text, double elapsed, int percent, bool& cancel) {
    (void)sender;
    (void)elapsed;
    if (!OnProgress) return;
    if (!OnProgress(percent / 100.0, text)) cancel = true;
    if (cancel) throw ExcCancelledByUser();
}

void TQVX_BaseObject::ReportProgress(int percent) {
    bool cancel = false;
    DoProgress(*this, Name, NowLocalDateTime() - StartTime, percent, cancel);
}

void TQVX_BaseObject::Log(std::string_view text) {
    if (!logSink_) return;
    logSink_(WideFormatEsc("%s: %s: %s", LocalTimeText(NowLocalDateTime()), Name, text));
}

void TQVX_BaseObject::SetLogSink(TQVX_LogSink sink) { logSink_ = std::move(sink); }

void TQVX_BaseObject::StartProgress(int64_t total) {
    total_ = total;
    lastPercent_ = 0;
    step_ = total / 100 + 1;
    if (step_ <= 0) step_ = 1;  // a negative total must not divide by zero or flip signs
    counter_ = 0;
    StartTime = NowLocalDateTime();
    ReportProgress(0);
}

int TQVX_BaseObject::Progress(int64_t position) {
    const auto percent = static_cast<int>(position / step_);
    if (percent > lastPercent_) {
        ReportProgress(percent);
        lastPercent_ = percent;
    }
    return percent;
}

int TQVX_BaseObject::ProgressStep() {
    const int p = Progress(counter_);
    ++counter_;
    return p;
}

// --- TQVX_DatabasedObject ---------------------------------------------------

TXNV_Database* ProcessParamDatabase() { return g_paramDatabase; }
void SetProcessParamDatabase(TXNV_Database* db) {
    g_paramDatabase = db;
    UseLeapSecondsDatabase();
}

TQVX_DatabasedObject::TQVX_DatabasedObject() = default;

TQVX_DatabasedObject::TQVX_DatabasedObject(TXNV_Database* database, TXNV_Database* paramDatabase)
    : Database(database), ParamDatabase(paramDatabase ? paramDatabase : ProcessParamDatabase()) {}

TQVX_DatabasedObject::~TQVX_DatabasedObject() {
    if (!OwnsDatabases) {
        // Owned databases were handed over by AdoptDatabases but ownership was
        // switched off afterwards: they stay with whoever holds them now.
        (void)ownedDatabase_.release();
        (void)ownedParamDatabase_.release();
    }
}

void TQVX_DatabasedObject::AdoptDatabases(std::unique_ptr<TXNV_Database> database, std::unique_ptr<TXNV_Database> paramDatabase) {
    Database = database.get();
    ParamDatabase = paramDatabase.get();
    ownedDatabase_ = std::move(database);
    ownedParamDatabase_ = std::move(paramDatabase);
    OwnsDatabases = true;
}

// --- TQVX_Object ------------------------------------------------------------

TQVX_Object::TQVX_Object() { InitObject(); }

TQVX_Object::TQVX_Object(TXNV_Database* database, TXNV_Database* paramDatabase) : TQVX_DatabasedObject(database, paramDatabase) {
    InitObject();
}

TQVX_Object::~TQVX_Object() = default;

void TQVX_Object::InitObject() { SelectTemplate = "SELECT * FROM [%s]"; }

void TQVX_Object::Init() {
    TQVX_DatabasedObject::Init();
    InitObject();
}

bool TQVX_Object::Eof() const { return !read_ || read_->Eof(); }

void TQVX_Object::SetRecordset(std::unique_ptr<TXNV_Recordset> recordset, bool owned) {
    TXNV_Recordset* raw = recordset.get();
    ownedRead_.reset();
    if (owned) {
        ownedRead_ = std::move(recordset);
    } else {
        (void)recordset.release();
    }
    read_ = raw;
}

void TQVX_Object::SetRecordset(TXNV_Recordset* recordset) {
    ownedRead_.reset();
    read_ = recordset;
}

void TQVX_Object::PrepareForWrite() {
    EndWrite();
    if (!Database) throw ExceptionQVX(GetStr(77));
    write_ = Database->OpenRecordset(FormatSQL(SelectTemplate, TableName));
}

void TQVX_Object::EndWrite() { write_.reset(); }

// --- TQVX_Process -----------------------------------------------------------

void SetCursorHooks(CursorHooks hooks) { Hooks() = std::move(hooks); }

TQVX_Process::~TQVX_Process() { RestoreCursor(); }

void TQVX_Process::RestoreCursor() {
    if (cursorShown_ && Hooks().restore) Hooks().restore(savedCursor_);
    cursorShown_ = false;
}

void TQVX_Process::Start() {
    if (Hooks().showBusy) {
        savedCursor_ = Hooks().showBusy();
        cursorShown_ = true;
    }
}

void TQVX_Process::Finish() {
    RestoreCursor();
    if (OnFinish) OnFinish(*this, Message, Flag);
    if (!self_) return;  // not launched: its owner frees it
    auto freed = OnFreed;
    auto self = std::move(self_);
    self.reset();
    if (freed) freed();
}

void TQVX_Process::Stop() { Finish(); }

}  // namespace qvx
