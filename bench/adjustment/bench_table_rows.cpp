// 100,000 rows of a table window (an id, four texts, a number, a flag)
// loaded into the window's in-memory row table, beside the same rows bound by
// plain SQLite calls into the same columns of a plain table (the anchor) and
// through sqlbridge's statement, which copies the texts.
#include "adjustment/ProjectTableRows.h"

#include "core/ProgramDatabase.h"
#include "jet/Database.h"
#include "sqlbridge/Statement.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qvx;

constexpr int kRows = 100000;

TFieldLayoutEntry Field(const char* name, uint8_t type, int32_t size = 0) {
    TFieldLayoutEntry f;
    f.Name = name;
    f.DataType = type;
    f.Size = size;
    return f;
}

const std::vector<TFieldLayoutEntry> kFields = {Field("ID", 3),     Field("Name", 24, 40), Field("N", 24, 40), Field("E", 24, 40),
                                                Field("H", 24, 40), Field("Dist", 6),      Field("Visible", 5)};

std::vector<TRowTexts> Rows() {
    std::vector<TRowTexts> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        rows.push_back({{"ID", std::to_string(i)},
                        {"Name", "VEC" + std::to_string(i)},
                        {"N", std::to_string(5500000.125 + i)},
                        {"E", std::to_string(370000.5 + i)},
                        {"H", std::to_string(120.25 + i % 100)},
                        {"Dist", std::to_string(1234.5678 + i)},
                        {"Visible", i % 2 ? "1" : "0"}});
    return rows;
}

void BM_LoadTableRows(benchmark::State& state) {
    const std::vector<TRowTexts> rows = Rows();
    auto memory = TXNV_Database::CreateFromDatabase(std::shared_ptr<dao::Database>(dao::Database::Create(":memory:")));
    CreateProjectTableRows(*memory, kFields);
    for (auto _ : state) {
        size_t at = 0;
        LoadProjectTableRows(*memory, kFields, [&](TRowTexts& row) {
            if (at == rows.size()) return false;
            row = rows[at++];
            return true;
        });
    }
}
BENCHMARK(BM_LoadTableRows)->Unit(benchmark::kMillisecond)->Iterations(3);

// The rows into an equal plain table, emptied first, in one transaction a
// run; insert(db, row) writes one row.
template <class Insert>
void PlainTableRuns(benchmark::State& state, Insert insert) {
    const std::vector<TRowTexts> rows = Rows();
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db,
                 "CREATE TABLE t (ID INTEGER, Name VARCHAR(40), N VARCHAR(40), E VARCHAR(40), H VARCHAR(40), Dist DOUBLE, "
                 "Visible INTEGER)",
                 nullptr, nullptr, nullptr);
    {
        auto write = insert(db);
        for (auto _ : state) {
            sqlite3_exec(db, "BEGIN; DELETE FROM t", nullptr, nullptr, nullptr);
            for (const TRowTexts& row : rows) write(row);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
    }
    sqlite3_close(db);
}

constexpr const char* kInsert = "INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?)";

// Anchor: the texts bound in place by plain SQLite calls.
void BM_BareStaticInserts(benchmark::State& state) {
    PlainTableRuns(state, [](sqlite3* db) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, kInsert, -1, &st, nullptr);
        return [st, owner = std::shared_ptr<sqlite3_stmt>(st, sqlite3_finalize)](const TRowTexts& row) {
            sqlite3_bind_int64(st, 1, std::strtol(row[0].second.c_str(), nullptr, 10));
            for (int k = 1; k <= 4; ++k)
                sqlite3_bind_text(st, k + 1, row[k].second.data(), static_cast<int>(row[k].second.size()), SQLITE_STATIC);
            sqlite3_bind_double(st, 6, std::strtod(row[5].second.c_str(), nullptr));
            sqlite3_bind_int64(st, 7, std::strtol(row[6].second.c_str(), nullptr, 10) != 0 ? -1 : 0);
            sqlite3_step(st);
            sqlite3_reset(st);
        };
    });
}
BENCHMARK(BM_BareStaticInserts)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same through sqlbridge's statement, which copies every text it binds.
void BM_StatementCopiedInserts(benchmark::State& state) {
    PlainTableRuns(state, [](sqlite3* db) {
        return [st = std::make_shared<sqlbridge::Statement>(db, kInsert)](const TRowTexts& row) {
            st->BindInt64(1, std::strtol(row[0].second.c_str(), nullptr, 10));
            for (int k = 1; k <= 4; ++k) st->BindText(k + 1, row[k].second);
            st->BindDouble(6, std::strtod(row[5].second.c_str(), nullptr));
            st->BindInt64(7, std::strtol(row[6].second.c_str(), nullptr, 10) != 0 ? -1 : 0);
            st->Step();
            st->Reset();
        };
    });
}
BENCHMARK(BM_StatementCopiedInserts)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
