// The transformations of a job between pairs of coordinate systems, each a
// TRANSFORM_LIST document, listed through a cursor.
#pragma once

#include "storage/CoordSys.h"

#include <string>

struct sqlite3;
struct sqlite3_stmt;

struct TTransformation {
    int32_t id = 0;
    CS::CSVSIDs source;
    CS::CSVSIDs target;
    std::u16string xml;
};

class CTransformations {
public:
    CTransformations() = default;
    // A copy shares the connection, never the cursor.
    CTransformations(const CTransformations& o) : table_(o.table_), db_(o.db_), qmt_(o.qmt_) {}
    CTransformations& operator=(const CTransformations& o);
    virtual ~CTransformations();

    virtual int GetTransformationCount();
    virtual bool ToFirstTransformation() const;
    virtual bool ToNextTransformation(TTransformation& record) const;

    bool GetTransformation(int id, TTransformation& record) const;
    bool GetTransformation(const CS::CSVSIDs& source, const CS::CSVSIDs& target, TTransformation& record) const;
    // Closes a document cut right before its last '>'.
    static void FixTransformationXML(std::u16string& xml);

    bool AttachDB(sqlite3* db, bool qmt);
    bool Close();

protected:
    void ResetDataSet() const;
    bool PrepareStatement() const;
    bool ExtractRecord(sqlite3_stmt* stmt, TTransformation& record) const;
    bool ExtractRecordQMT(sqlite3_stmt* stmt, TTransformation& record) const;

private:
    std::string table_ = "tab_TransformationLists";
    sqlite3* db_ = nullptr;
    mutable sqlite3_stmt* stmt_ = nullptr;
    bool qmt_ = false;
};
