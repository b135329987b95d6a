// The log of what happened to a job (creation, openings, the host's own
// entries), read through a cursor over tab_JobHistory.
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

struct TJobHistoryRecord {
    enum EJobHistoryPriority : int32_t { Low = 0, Normal = 1, High = 2 };

    void Clear() { *this = TJobHistoryRecord(); }

    int32_t id = 0;
    int64_t time = 0;  // UTC seconds since 1970
    EJobHistoryPriority priority = Low;
    std::u16string text;
};

class CJobHistory {
public:
    CJobHistory() = default;
    // A copy shares the connection, never the cursor.
    CJobHistory(const CJobHistory& o) : table_(o.table_), db_(o.db_) {}
    CJobHistory& operator=(const CJobHistory& o);
    virtual ~CJobHistory();

    virtual int GetRecordCount() const;
    virtual bool ToFirstRecord() const;
    virtual bool ToNextRecord(TJobHistoryRecord& record) const;

    bool AttachDB(sqlite3* db);
    bool Close();

protected:
    void ResetDataSet() const;
    bool PrepareStatement() const;
    bool ExtractRecord(sqlite3_stmt* stmt, TJobHistoryRecord& record) const;

private:
    std::string table_ = "tab_JobHistory";
    sqlite3* db_ = nullptr;
    mutable sqlite3_stmt* stmt_ = nullptr;
};
