/*
 * Reads stored coordinate transformations from a job's SQLite database, row after row or by
 * lookup. AttachDB picks the table and the row layout for the kind of job; reads then end in
 * ExtractRecord, which turns a row into a record and completes its XML. Iteration needs
 * ToFirstTransformation before ToNextTransformation, as the two share one prepared statement,
 * while the lookups use statements of their own. The connection is borrowed: Close forgets it but
 * does not close it.
 */
#include "storage/JobTransformations.h"

#include "Sql.h"
#include "Utf16Text.h"

using namespace storage;

CTransformations& CTransformations::operator=(const CTransformations& o) {
    // Without this test a self-assignment would run Close and lose db_. The statement is not
    // copied, so two objects never finalize the same one; the target has to start its iteration
    // anew.
    if (this != &o) {
        Close();
        table_ = o.table_;
        db_ = o.db_;
        qmt_ = o.qmt_;
    }
    return *this;
}

CTransformations::~CTransformations() { Close(); }

bool CTransformations::AttachDB(sqlite3* db, bool qmt) {
    Close();
    db_ = db;
    qmt_ = qmt;
    table_ = qmt ? "tab_CoordinateSystemFavorites" : "tab_TransformationLists";
    return db_ != nullptr;
}

bool CTransformations::Close() {
    ResetDataSet();
    db_ = nullptr;
    return true;
}

void CTransformations::ResetDataSet() const {
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
}

int CTransformations::GetTransformationCount() { return CountRows(db_, "SELECT COUNT(*) FROM " + table_); }

bool CTransformations::PrepareStatement() const { return PrepareOrRewind(db_, "SELECT * FROM " + table_ + ";", stmt_); }

bool CTransformations::ToFirstTransformation() const { return PrepareStatement(); }

bool CTransformations::ToNextTransformation(TTransformation& record) const {
    // Cleared first, so that after the last row the caller holds an empty record and not the
    // previous one.
    record = TTransformation();
    if (!stmt_ || sqlite3_step(stmt_) != SQLITE_ROW) return false;
    return ExtractRecord(stmt_, record);
}

bool CTransformations::ExtractRecord(sqlite3_stmt* s, TTransformation& r) const {
    if (qmt_) return ExtractRecordQMT(s, r);
    if (Columns(s) < 5) return false;
    r.id = ColInt(s, 0);
    r.source = {ColText(s, 1), ColText(s, 2)};
    r.target = {ColText(s, 3), ColText(s, 4)};
    r.xml = ColText(s, 5);
    FixTransformationXML(r.xml);
    return true;
}

bool CTransformations::ExtractRecordQMT(sqlite3_stmt* s, TTransformation& r) const {
    if (Columns(s) < 5) return false;
    r.id = ColInt(s, 0);
    r.source = {CS::kWGS84, CS::CSID()};
    // Both target ids share this column: "A|B" gives A and B, while "A" without a bar gives A and
    // an empty second id.
    const std::u16string pair = ColText(s, 5);
    const size_t bar = pair.find(u'|');
    r.target = {pair.substr(0, bar), bar == std::u16string::npos ? std::u16string() : pair.substr(bar + 1)};
    r.xml = ColText(s, 7);
    FixTransformationXML(r.xml);
    return true;
}

bool CTransformations::GetTransformation(int id, TTransformation& record) const {
    if (!db_) return false;
    Stmt st(db_, "SELECT * FROM " + table_ + " WHERE id=?;");
    if (!st.Bind({int64_t(id)}) || !st.Row()) return false;
    return ExtractRecord(st.Get(), record);
}

// The match is one-way: a row stored for A to B is not found when asked for B to A. The record
// stays untouched when no row matches.
bool CTransformations::GetTransformation(const CS::CSVSIDs& source, const CS::CSVSIDs& target, TTransformation& record) const {
    if (!db_) return false;
    Stmt st(db_, "SELECT * FROM " + table_ + " WHERE cs1=? AND vs1=? AND cs2=? AND vs2=?");
    if (!st.Bind({source.cs.Text(), source.vs.Text(), target.cs.Text(), target.vs.Text()}) || !st.Row()) return false;
    return ExtractRecord(st.Get(), record);
}

void CTransformations::FixTransformationXML(std::u16string& xml) {
    // Completes an end tag whose last character is missing: a text ending in "</TRANSFORM_LIST"
    // gets its ">". Text without that tag, or with the whole of it, stays as it is.
    if (!xml.empty() && !Contains(xml, u"</TRANSFORM_LIST>") && Contains(xml, u"</TRANSFORM_LIST")) xml += u">";
}
