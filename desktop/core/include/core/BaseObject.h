// The base of the program's working objects (file readers and writers,
// stores, upgrades, processors): a name, progress in whole percents to a
// report that may cancel, a start time, log lines, and for table objects the
// reading and appending of rows. Times are date values in days.
#pragma once

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/ProgramRecordset.h"
#include "utils/Progress.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qvx {

// Receives one log line (the memo of a progress window).
using TQVX_LogSink = std::function<void(const std::string& line)>;

// The current local date and time as a date value (days since 1899-12-30).
double NowLocalDateTime();
// A local date value as the time of day "hh:nn:ss" with the process time separator.
std::string LocalTimeText(double dateTime);

class TQVX_BaseObject {
public:
    TQVX_BaseObject();
    virtual ~TQVX_BaseObject() = default;
    TQVX_BaseObject(const TQVX_BaseObject&) = delete;
    TQVX_BaseObject& operator=(const TQVX_BaseObject&) = delete;

    // Each class's constructor runs its own Init part; calling Init later
    // starts the object afresh.
    virtual void Init();
    virtual void DoProgress(TQVX_BaseObject& sender, const std::string& text, double elapsed, int percent, bool& cancel);
    virtual void ReportProgress(int percent);
    virtual void Log(std::string_view text);
    virtual void SetLogSink(TQVX_LogSink sink);

    void StartProgress(int64_t total);
    // The percent of Position; reports it when it passed the last reported one.
    int Progress(int64_t position);
    int ProgressStep();

    std::string Name;
    // Told each percent as its share (a percent over 100 as a share over 1,
    // a negative one as a share below 0: a text alone) with the text; an
    // answer of false is a Cancel. The time since StartTime is the
    // receiver's to take.
    progress::Report OnProgress;
    double StartTime = 0;

    int64_t Total() const { return total_; }
    int64_t Step() const { return step_; }
    int64_t LastPercent() const { return lastPercent_; }
    int64_t Counter() const { return counter_; }

protected:
    TQVX_LogSink logSink_;

private:
    int64_t total_ = 0;
    int64_t step_ = 1;
    int64_t lastPercent_ = 0;
    int64_t counter_ = 0;
};

class TQVX_DatabasedObject : public TQVX_BaseObject {
public:
    // No databases.
    TQVX_DatabasedObject();
    // A ParamDatabase of none takes the process-wide parameter database.
    TQVX_DatabasedObject(TXNV_Database* database, TXNV_Database* paramDatabase);
    ~TQVX_DatabasedObject() override;

    TXNV_Database* Database = nullptr;
    TXNV_Database* ParamDatabase = nullptr;
    // Whether the object frees the databases it was handed by AdoptDatabases.
    bool OwnsDatabases = false;
    void AdoptDatabases(std::unique_ptr<TXNV_Database> database, std::unique_ptr<TXNV_Database> paramDatabase);

private:
    std::unique_ptr<TXNV_Database> ownedDatabase_;
    std::unique_ptr<TXNV_Database> ownedParamDatabase_;
};

// The parameter database the data module opened (none before that); working
// objects created without one use it.
TXNV_Database* ProcessParamDatabase();
void SetProcessParamDatabase(TXNV_Database* db);

// An object kept as one row of one table.
class TQVX_Object : public TQVX_DatabasedObject {
public:
    TQVX_Object();
    TQVX_Object(TXNV_Database* database, TXNV_Database* paramDatabase);
    ~TQVX_Object() override;

    void Init() override;
    virtual bool Eof() const;
    // Reads the current row of ReadRecordset and moves on; true (and nothing
    // read) when the recordset is at its end.
    virtual bool Read() = 0;
    virtual void SetRecordset(std::unique_ptr<TXNV_Recordset> recordset, bool owned);
    // For a recordset that stays with its caller.
    void SetRecordset(TXNV_Recordset* recordset);
    virtual void PrepareForWrite();
    virtual void EndWrite();
    // Appends the object as a new row of WriteRecordset.
    virtual void Write() = 0;

    std::string TableName;
    std::string SelectTemplate;
    TXNV_Recordset* ReadRecordset() const { return read_; }
    TXNV_Recordset* WriteRecordset() const { return write_.get(); }
    bool OwnsReadRecordset() const { return ownedRead_ != nullptr; }

private:
    void InitObject();

    std::unique_ptr<TXNV_Recordset> write_;
    std::unique_ptr<TXNV_Recordset> ownedRead_;
    TXNV_Recordset* read_ = nullptr;
};

// The busy cursor of a running process; the window layer installs the real
// one (the default does nothing). Returns a token for RestoreCursor.
struct CursorHooks {
    std::function<int()> showBusy;
    std::function<void(int saved)> restore;
};
void SetCursorHooks(CursorHooks hooks);

// An operation that runs with the busy cursor and ends itself: once adopted
// with Launch it lives until Finish or Stop frees it.
class TQVX_Process : public TQVX_DatabasedObject {
public:
    using TQVX_DatabasedObject::TQVX_DatabasedObject;
    ~TQVX_Process() override;

    // Gives the process its own ownership and returns it.
    template <class P>
    static P* Launch(std::unique_ptr<P> process) {
        P* p = process.get();
        static_cast<TQVX_Process*>(p)->self_ = std::move(process);
        return p;
    }

    virtual void Start();
    // Restores the cursor, calls OnFinish (Message, Flag), frees a launched
    // process and then calls OnFreed.
    virtual void Finish();
    virtual void Stop();

    std::function<void(TQVX_Process& sender, const std::string& text, bool flag)> OnFinish;
    std::function<void()> OnFreed;
    std::string Message;
    bool Flag = false;

private:
    void RestoreCursor();

    std::unique_ptr<TQVX_Process> self_;
    int savedCursor_ = 0;
    bool cursorShown_ = false;
};

}  // namespace qvx
