// DeleteFileData of one imported day (86400 epochs at 1 Hz, 30 satellite
// rows each, plus coordinates) inside its transaction, beside bare SQLite
// deletes of the same rows on an identical copy of the project.
//   bench_delete_file [epochs]
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "mztest/ProjectCopy.h"

#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Done and row count as success too, so the same check serves open, exec, prepare and step.
// Anything else prints the connection's last message and ends the program with status 1.
void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Fills a project whose tables already exist. File 1 gets the given number of epochs and file 2 a
// further 100, each epoch with sats satellite rows and one coordinate row.
void Fill(const std::string& path, int epochs, int sats) {
    sqlite3* db = nullptr;
    Check(sqlite3_open(path.c_str(), &db), db);
    // The transaction opened here stays open until the COMMIT after the loop. Without it every
    // insert would be a transaction of its own, which is far slower.
    Check(sqlite3_exec(db,
                       "BEGIN; INSERT INTO RinexFiles (FileID, FileName) VALUES (1, 'day.rnx'), (2, 'other.rnx');"
                       "INSERT INTO Recordset (RecID, FileID, Name) VALUES (1, 1, 'DAY'), (2, 2, 'OTHER');",
                       nullptr, nullptr, nullptr),
          db);
    sqlite3_stmt *e = nullptr, *s = nullptr, *c = nullptr;
    Check(sqlbridge::PrepareHandle(db, "INSERT INTO Epochs (EpochID, FileID, RecID, GPSTime, X) VALUES (?, ?, ?, ?, 1)", &e), db);
    Check(sqlbridge::PrepareHandle(db, "INSERT INTO SatHeader (EpochID, SatNum, SatCode, Obs) VALUES (?, ?, 0, ?)", &s), db);
    Check(sqlbridge::PrepareHandle(db, "INSERT INTO Coordinates (EpochID, clcType, X) VALUES (?, 2, 1)", &c), db);
    const std::vector<unsigned char> obs(160, 7);
    // the day's file and a small other file that must stay
    for (int i = 0; i < epochs + 100; ++i) {
        // With 86400 epochs, i = 86399 is the last of file 1 (EpochID 86400) and i = 86400 the
        // first of file 2 (EpochID 86401).
        const int file = i < epochs ? 1 : 2;
        sqlite3_bind_int(e, 1, i + 1);
        sqlite3_bind_int(e, 2, file);
        sqlite3_bind_int(e, 3, file);
        sqlite3_bind_double(e, 4, i);
        Check(sqlite3_step(e), db);
        // A stepped statement must be reset before new values can be bound to it for the next row.
        sqlite3_reset(e);
        for (int k = 0; k < sats; ++k) {
            sqlite3_bind_int(s, 1, i + 1);
            sqlite3_bind_int(s, 2, k + 1);
            // SQLITE_STATIC makes no copy of the blob; obs is never changed and outlives the
            // statement.
            sqlite3_bind_blob(s, 3, obs.data(), static_cast<int>(obs.size()), SQLITE_STATIC);
            Check(sqlite3_step(s), db);
            sqlite3_reset(s);
        }
        sqlite3_bind_int(c, 1, i + 1);
        Check(sqlite3_step(c), db);
        sqlite3_reset(c);
    }
    // sqlite3_close refuses to close a connection that still has unfinalized statements.
    sqlite3_finalize(e);
    sqlite3_finalize(s);
    sqlite3_finalize(c);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int epochs = argc > 1 ? std::atoi(argv[1]) : 86400, sats = 30;
    // The process id in the name keeps the folders of simultaneous runs apart.
    const fs::path dir = fs::temp_directory_path() / ("bench-delete-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string a = (dir / "a.wqa").string(), b = (dir / "b.wqa").string(), param = (dir / "Param.zqd").string();
    mztest::CopyProject(a);
    mztest::CopyParams(param);
    Fill(a, epochs, sats);
    // Copied only once Fill has committed and closed the project, so both deletes start from the
    // same rows.
    fs::copy_file(a, b);
    // Each epoch counts its satellite rows, its own row and its coordinate row: 86400 * (30 + 2) =
    // 2764800. The few file and record set rows are left out.
    const double rows = static_cast<double>(epochs) * (sats + 2);
    std::printf("project %.1f MB, %d epochs, %.0f rows of the file\n", static_cast<double>(fs::file_size(a)) / 1e6, epochs, rows);

    {
        sqlite3* db = nullptr;
        Check(sqlite3_open(b.c_str(), &db), db);
        const auto t = std::chrono::steady_clock::now();
        // SatHeader and Coordinates go first because their rows are found through Epochs; with the
        // epochs already deleted the subqueries would match nothing. The COMMIT is inside the
        // timed call.
        Check(sqlite3_exec(db,
                           "BEGIN; DELETE FROM SatHeader WHERE EpochID IN (SELECT EpochID FROM Epochs WHERE FileID = 1);"
                           "DELETE FROM Coordinates WHERE EpochID IN (SELECT EpochID FROM Epochs WHERE FileID = 1);"
                           "DELETE FROM Epochs WHERE FileID = 1; DELETE FROM Recordset WHERE FileID = 1;"
                           "DELETE FROM RinexFiles WHERE FileID = 1; COMMIT;",
                           nullptr, nullptr, nullptr),
              db);
        const double s = Seconds(t);
        std::printf("bare SQLite deletes: %.2f s, %.0f rows/s\n", s, rows / s);
        sqlite3_close(db);
    }
    {
        auto project = qvx::TXNV_Database::Create(a, "");
        auto paramDb = qvx::TXNV_Database::Create(param, "");
        qvx::TQVX_ProjectProperties props(project.get(), paramDb.get());
        qvx::TQVX_ProcessManager manager(project.get(), paramDb.get(), &props);
        // The clock starts after the databases and the manager are set up, so only the delete of
        // file 1 is timed.
        const auto t = std::chrono::steady_clock::now();
        manager.DeleteFileData({1});
        const double s = Seconds(t);
        std::printf("DeleteFileData (16 tables and what hangs on them): %.2f s, %.0f rows/s\n", s, rows / s);
    }
    fs::remove_all(dir);
    return 0;
}
