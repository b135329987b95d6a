// Cursor handles: a prepared statement handed to the caller between a
// first-row call and the next-row calls, tagged with the cursor's kind so
// that a handle of one cursor is never walked by another.
#pragma once

#include "base/DBRes.h"
#include "base/MapvaultExport.h"

#include <sqlite3.h>

namespace q7kdatabase {

class MAPVAULT_API QueryHandle {
public:
    explicit QueryHandle(int kind) : kind_(kind) {}
    QueryHandle(const QueryHandle&) = delete;
    QueryHandle& operator=(const QueryHandle&) = delete;
    virtual ~QueryHandle() = default;
    virtual DBRes Rewind() = 0;
    virtual DBRes Finalize() = 0;

    int GetKind() const { return kind_; }
    sqlite3_stmt* GetStatement() const { return statement_; }
    // 32 when the handle holds a statement already.
    DBRes Attach(sqlite3_stmt* statement);

protected:
    int kind_;
    int reserved_ = 0;
    sqlite3_stmt* statement_ = nullptr;
};

class MAPVAULT_API DBSimpleQueryHandle : public QueryHandle {
public:
    static constexpr int Kind = 0;
    explicit DBSimpleQueryHandle(int kind = Kind) : QueryHandle(kind) {}
    ~DBSimpleQueryHandle() override;
    DBRes Rewind() override;
    DBRes Finalize() override;
};

class MAPVAULT_API DBCoordSystemsQueryHandle : public DBSimpleQueryHandle {
public:
    static constexpr int Kind = 1;
    DBCoordSystemsQueryHandle() : DBSimpleQueryHandle(Kind) {}
};

class MAPVAULT_API DBMapsQueryHandle : public DBSimpleQueryHandle {
public:
    static constexpr int Kind = 2;
    DBMapsQueryHandle() : DBSimpleQueryHandle(Kind) {}
};

// Holds a handle for the cursor operations; ends it when dropped.
class MAPVAULT_API QueryObject {
public:
    QueryObject() = default;
    QueryObject(const QueryObject&) = delete;
    QueryObject& operator=(const QueryObject&) = delete;
    ~QueryObject() { delete handle; }
    QueryHandle* handle = nullptr;
};

}  // namespace q7kdatabase
