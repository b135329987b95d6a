#include "adjustment/ProjectTableRows.h"

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/Transaction.h"

#include <jet/JetSql.h>
#include <sqlite3.h>

#include <cstdlib>
#include <span>

namespace qvx {

namespace {

std::string ColumnType(const TFieldLayoutEntry& f) {
    switch (f.DataType) {
        case 3:
            return "LONG";
        case 5:
            return "YESNO";
        case 6:
            return "DOUBLE";
        default:
            return f.Size > 255 || f.Size <= 0 ? "MEMO" : "TEXT(" + std::to_string(f.Size) + ")";
    }
}

bool RowTableExists(TXNV_Database& memory) { return memory.TableExists(kProjectTableRows); }

}  // namespace

bool PlainRowFieldName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ' ')) return false;
    return true;
}

void CreateProjectTableRows(TXNV_Database& memory, const std::vector<TFieldLayoutEntry>& fields) {
    // Field names come from a stored layout: only plain names reach the statement.
    std::string ddl = std::string("CREATE TABLE ") + kProjectTableRows + " (";
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!PlainRowFieldName(fields[i].Name)) throw ExceptionQVX("Field name not accepted: " + fields[i].Name);
        ddl += (i ? ", [" : "[") + fields[i].Name + "] " + ColumnType(fields[i]);
    }
    ScopedTransaction transaction(memory);
    if (RowTableExists(memory)) memory.Execute(std::string("DROP TABLE ") + kProjectTableRows);
    memory.Execute(ddl + ")");
    transaction.Commit();
}

void LoadProjectTableRows(TXNV_Database& memory, const std::vector<TFieldLayoutEntry>& fields,
                          const std::function<bool(TRowTexts&)>& next) {
    std::string names, marks;
    for (const TFieldLayoutEntry& e : fields) {
        if (!PlainRowFieldName(e.Name)) throw ExceptionQVX("Field name not accepted: " + e.Name);
        names += (names.empty() ? "[" : ", [") + e.Name + "]";
        marks += marks.empty() ? "?" : ", ?";
    }
    const std::string insert = std::string("INSERT INTO ") + kProjectTableRows + " (" + names + ") VALUES (" + marks + ")";
    ScopedTransaction transaction(memory);
    memory.Execute(std::string("DELETE FROM ") + kProjectTableRows);
    // The insert is translated and prepared once; each row binds its texts
    // straight from the row, read by the field's type.
    dao::Database& db = memory.Database();
    const dao::jetsql::Statement action = dao::jetsql::Translate(insert);
    if (action.kind != dao::jetsql::Statement::Kind::Action) throw ExceptionQVX("Not an insert: " + insert);
    // The row table's only triggers keep its Yes/No columns at -1 or 0: the
    // rows go in with those values bound, through an insert compiled and run
    // without triggers, so that no row starts them. The private connection
    // has them back afterwards.
    struct Triggers {
        sqlite3* db;
        int was = 1;
        explicit Triggers(sqlite3* d) : db(d) {
            sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &was);
            sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        }
        ~Triggers() { sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, was, nullptr); }
    } withoutTriggers(db.Handle());
    const auto statement = db.Prepare(action.sql);
    // The raw handle binds each row's texts in place, where sqlbridge's
    // statement copies them: bench_table_rows, 100,000 rows of seven fields,
    // 103 to 122 ms bound in place (BM_BareStaticInserts, the anchor) and
    // 120 to 137 ms copied (BM_StatementCopiedInserts); this load 111 to 137 ms.
    sqlite3_stmt* st = statement->st;
    // Rows name their fields the same way row after row: the row entry of
    // each field (the last of that name, -1 for none) is found again only
    // when the names change.
    std::vector<std::string> rowNames;
    std::vector<int> source(fields.size(), -1);
    auto sameNames = [&](const TRowTexts& row) {
        if (row.size() != rowNames.size()) return false;
        for (size_t j = 0; j < row.size(); ++j)
            if (row[j].first != rowNames[j]) return false;
        return true;
    };
    TRowTexts row;
    while (next && (row.clear(), next(row))) {
        if (!sameNames(row)) {
            rowNames.clear();
            for (const auto& entry : row) rowNames.push_back(entry.first);
            for (size_t i = 0; i < fields.size(); ++i) {
                source[i] = -1;
                for (size_t j = 0; j < row.size(); ++j)
                    if (row[j].first == fields[i].Name) source[i] = static_cast<int>(j);
            }
        }
        for (size_t i = 0; i < fields.size(); ++i) {
            const int k = static_cast<int>(i) + 1;
            int rc = SQLITE_OK;
            if (source[i] < 0) {
                rc = sqlite3_bind_null(st, k);
            } else {
                // The row outlives the step: its characters are bound in place.
                const std::string& text = row[static_cast<size_t>(source[i])].second;
                if (fields[i].DataType == 3)
                    rc = sqlite3_bind_int64(st, k, static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)));
                else if (fields[i].DataType == 5)
                    rc = sqlite3_bind_int64(st, k, static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)) != 0 ? -1 : 0);
                else if (fields[i].DataType == 6)
                    rc = sqlite3_bind_double(st, k, std::strtod(text.c_str(), nullptr));
                else
                    rc = sqlite3_bind_text(st, k, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
            }
            if (rc != SQLITE_OK) db.Throw();
        }
        const int rc = sqlite3_step(st);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            const std::string message = sqlite3_errmsg(db.Handle());
            sqlite3_reset(st);
            throw dao::DaoError(message);
        }
        sqlite3_reset(st);
    }
    transaction.Commit();
}

void StoreDisplayCoordinates(TXNV_Database& memory, const std::vector<RDisplayCoordinates>& rows) {
    const std::string update = std::string("UPDATE ") + kProjectTableRows + " SET N = ?, E = ?, H = ? WHERE ID = ?";
    ScopedTransaction transaction(memory);
    for (const RDisplayCoordinates& r : rows)
        memory.ExecuteBound(update, {dao::Variant(r.N), dao::Variant(r.E), dao::Variant(r.H), dao::Variant(r.ID)});
    transaction.Commit();
}

void SetVectorsVisible(TXNV_Database& project, const std::set<int32_t>& ids, bool visible) {
    ScopedTransaction transaction(project);
    for (int32_t id : ids)
        project.ExecuteBound("UPDATE Vector SET Visible = ? WHERE VectorID = ?",
                             {dao::Variant(static_cast<int32_t>(visible ? -1 : 0)), dao::Variant(id)});
    transaction.Commit();
}

void SetSolutionFlag(TXNV_Database& project, int32_t solutionID, std::string_view field, bool value) {
    const char* sql = field == "Visible"           ? "UPDATE Solution SET Visible = ? WHERE SolutionID = ?"
                      : field == "EnableForAdjust" ? "UPDATE Solution SET EnableForAdjust = ? WHERE SolutionID = ?"
                                                   : nullptr;
    if (!sql) throw ExceptionQVX("Not a solution flag: " + std::string(field));
    project.ExecuteBound(sql, {dao::Variant(value), dao::Variant(solutionID)});
}

}  // namespace qvx
