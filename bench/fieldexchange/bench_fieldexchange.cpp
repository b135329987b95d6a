// Times ImportFieldProject over a MapData.txt of N RTK points (a CoordsType 2
// row and its CoordsType 3 base row each) on 100 bases, for N and 2N, beside
// bare prepared SQLite inserts of the rows the import writes for them (point,
// link, coordinate, error; the bases and their reference points once) into a
// copy of the same project template, in one transaction.
#include "fieldexchange/FieldImport.h"
#include "mztest/TestFolder.h"

#include "YQVTableForm.h"
#include "jet/JetFunctions.h"
#include "jet/JetSql.h"
#include "shell/RecordsetGridModel.h"

#include "coordsys/CSTrans.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/YQVCoordSys.h"
#include "core/ProgramDatabase.h"
#include "core/Params.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "mztest/ProjectCopy.h"

#include <QApplication>

#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// With five samples Median picks index 5 / 2 = 2, the third smallest, so two slow or two fast
// rounds cannot set the result.
constexpr int kTableRounds = 5;

// Sorts its own copy, because roundRatio pairs the callers' vectors by round and needs their order
// kept. An empty vector gives -1; an even count gives the upper middle, index 2 of 4.
double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The steady clock never steps back, so a change of the system time during a run cannot distort
// the result.
double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The CPU seconds of every thread of the process so far.
double CpuSeconds() {
    // This clock adds up the time of all threads, so a difference of two readings can exceed the
    // wall time of the same stretch.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Base {
    double lat, lon, h;
};

// Every base has its own position, so none coincides with another: index 37 gives 50.37, 10.37 and
// height 137.
std::vector<Base> Bases() {
    std::vector<Base> b;
    for (int i = 0; i < 100; ++i) b.push_back({50.0 + i * 0.01, 10.0 + i * 0.01, 100.0 + i});
    return b;
}

// Writes a header and then two lines a point, its own row followed directly by its base row. The
// base row leaves the first five columns empty, so only its place after the point ties the two
// together.
void WriteMapData(const fs::path& folder, int count) {
    fs::create_directories(folder);
    // Binary mode keeps the \r\n line ends exactly as written on every platform.
    std::ofstream out(folder / "MapData.txt", std::ios::binary);
    // The 35 names fix the column order for both row formats below; a column added here needs a
    // value, or an empty field, in each of them.
    out << "ID\tName\tGeodeticType\tLayerNum\tLayerName\tCoordsType\tTime\tSolutionType\tR1\tR2\tR3\tCoordSysID\tErrorType\t"
           "Cxx\tCxy\tCxz\tCxt\tCyy\tCyz\tCyt\tCzz\tCzt\tCtt\tAntennaID\tAntennaHeight\tAntennaHeightMeasType\tGPS\tGLO\tHDOP\t"
           "VDOP\tTDOP\tEpochs\tHRMS\tVRMS\tPDOP\r\n";
    const auto bases = Bases();
    char line[512];
    for (int i = 0; i < count; ++i) {
        // Points take the bases in turn, so point index 237 uses base index 37. BareInserts
        // spreads its points by the same i % 100.
        const Base& b = bases[static_cast<size_t>(i % 100)];
        // The offsets keep a point less than 0.001 from its base in latitude and longitude. Index
        // 250 takes base 50, at 50.50 and 10.50; 250 % 97 = 56 and 250 % 89 = 72 give about
        // 50.500577 and 10.500809, with height 150 + 2 = 152. As 97, 89 and 100 share no factor, a
        // position first repeats after 863,300 points.
        std::snprintf(
            line, sizeof line,
            "%08X-1111-4A4A-9B9B-%012X\tP%d\t\t00\tSurvey\t02\t2024-03-05 10:00:00\t4\t%.10f\t%.10f\t%.5f\t\t1\t"
            "0.0001\t0\t0\t0\t0.0001\t0\t0\t0.0004\t0\t0\tTRM57971.00\t1.5\t1\t8\t6\t0.8\t1.2\t0.9\t10\t0.01\t0.02\t1.5\r\n",
            i, i, i + 1, b.lat + 0.001 * (i % 97) / 97.0, b.lon + 0.001 * (i % 89) / 89.0, b.h + 2.0);
        out << line;
        std::snprintf(
            line, sizeof line,
            "\t\t\t\t\t03\t2024-03-05 "
            "10:00:00\t0\t%.10f\t%.10f\t%.5f\t\t1\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\tUNKNOWN\t0\t1\t0\t0\t0\t0\t0\t0\t0\t0\t0\r\n",
            b.lat, b.lon, b.h);
        out << line;
    }
}

// The same rows by bare prepared statements.
double BareInserts(const std::string& path, int count) {
    // Returns the wall seconds from before BEGIN to after COMMIT, or -1 if the file does not open.
    // Preparing the statements is counted; opening, finalizing and closing are not.
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return -1;
    const auto start = std::chrono::steady_clock::now();
    // Without one enclosing transaction SQLite would commit every insert by itself, and the
    // commits would outweigh the inserts being timed.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *point, *comp, *coord, *error, *base, *ref;
    sqlbridge::PrepareHandle(
        db,
        "INSERT INTO AldoraPoint (PointName, _GUID, PointType, PointLayer, ActiveC, SiteBaseID, SiteID, State, CordSysID) "
        "VALUES (?, ?, 0, 1, 7, ?, ?, 4, 1)",
        &point);
    sqlbridge::PrepareHandle(db, "INSERT INTO AldoraComp (ObjectID, PointID, OrderP) VALUES (1, ?, 0)", &comp);
    sqlbridge::PrepareHandle(db, "INSERT INTO AldoraCoord (PointID, X, Y, Z, CoordType, CTime) VALUES (?, ?, ?, ?, 4, 0)",
                             &coord);
    // The literals repeat the values of the point row in WriteMapData: E1, E4 and E6 hold its Cxx,
    // Cyy and Czz. Only the coordinate's id changes from row to row.
    sqlbridge::PrepareHandle(
        db,
        "INSERT INTO AldoraError (CoordID, EType, E1, E4, E6, AntID, AntH, AntS, GPS, GLO, HDop, VDop, TDop, "
        "Epochs, HRMS, VRMS, PDop) VALUES (?, 1, 0.0001, 0.0001, 0.0004, 'TRM57971.00', 1.5, 1, 8, 6, 0.8, 1.2, "
        "0.9, 10, 0.01, 0.02, 1.5)",
        &error);
    sqlbridge::PrepareHandle(db, "INSERT INTO AldoraBaseCoord (X, Y, Z, AntID) VALUES (?, ?, ?, 'UNKNOWN')", &base);
    sqlbridge::PrepareHandle(db, "INSERT INTO ReferencePoint (Name, X, Y, Z, GroupID) VALUES ('YQV Base', ?, ?, ?, 1)", &ref);
    // Both statements take X, Y and Z as parameters 1 to 3, so one loop serves them. For k = 0 the
    // values are 4000001, 4000002 and 4000003.
    for (int k = 0; k < 100; ++k) {
        for (sqlite3_stmt* s : {base, ref}) {
            for (int c = 1; c <= 3; ++c) sqlite3_bind_double(s, c, 4000000.0 + k + c);
            sqlite3_step(s);
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // each step here is followed by a reset.
            sqlite3_reset(s);
        }
    }
    char guid[40];
    for (int i = 0; i < count; ++i) {
        // The same GUID as the point's ID in MapData.txt, here in braces: 38 characters and the
        // terminator, which fit the 40 bytes.
        std::snprintf(guid, sizeof guid, "{%08X-1111-4A4A-9B9B-%012X}", i, i);
        const std::string name = "P" + std::to_string(i + 1);
        sqlite3_bind_text(point, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(point, 2, guid, -1, SQLITE_TRANSIENT);
        // Ids count from 1 where the index counts from 0, so i = 237 stores 38 here and in the
        // next parameter.
        sqlite3_bind_int(point, 3, i % 100 + 1);
        sqlite3_bind_int(point, 4, i % 100 + 1);
        sqlite3_step(point);
        sqlite3_reset(point);
        // Kept in a variable because the link and coordinate inserts that follow each replace the
        // connection's last rowid.
        const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
        sqlite3_bind_int64(comp, 1, id);
        sqlite3_step(comp);
        sqlite3_reset(comp);
        sqlite3_bind_int64(coord, 1, id);
        // Plain numbers stand for the position, so this anchor times storage alone, with no
        // coordinate conversion.
        for (int c = 2; c <= 4; ++c) sqlite3_bind_double(coord, c, 1.0 * i + c);
        sqlite3_step(coord);
        sqlite3_reset(coord);
        // The last rowid is now that of the coordinate row, which the error row refers to. No
        // other insert may come between the two.
        sqlite3_bind_int64(error, 1, sqlite3_last_insert_rowid(db));
        sqlite3_step(error);
        sqlite3_reset(error);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Read after COMMIT, so the cost of writing the transaction out is part of the time.
    const double seconds = Seconds(start);
    // sqlite3_close refuses to close a connection that still has unfinalized statements, so these
    // go first.
    for (sqlite3_stmt* s : {point, comp, coord, error, base, ref}) sqlite3_finalize(s);
    sqlite3_close(db);
    return seconds;
}

// The field-point table's query, translated once, stepped bare through
// sqlite3 (with the Jet functions it calls) reading every column of every
// row; -1 when it cannot run there. With copy, it does the rest of the
// page's work too: every row's texts go into an in-memory table of as many
// columns by one prepared insert in one transaction, and the keys are read
// back in table order, as the page's grid reads them.
double BareTableQuery(const std::string& path, int& rows, bool copy, double& cpu) {
    // Set before anything can fail, so every early return leaves zero rows and a CPU time of -1.
    rows = 0;
    cpu = -1;
    std::string sql;
    try {
        // Translated before the clocks start, so the time covers SQLite's work and not the
        // translation. An exception becomes -1, which main reports as a query that cannot run.
        sql = dao::jetsql::Translate(qvx::FieldPointQuery(false, {}, {})).sql;
    } catch (const std::exception&) {
        return -1;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return -1;
    // The translated text calls the Jet functions (Choose, IIf, First).
    dao::RegisterJetFunctions(db);
    sqlite3* memory = nullptr;
    sqlite3_open(":memory:", &memory);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    sqlite3_stmt* st = nullptr;
    if (sqlbridge::PrepareHandle(db, sql, &st) != SQLITE_OK) {
        std::fprintf(stderr, "bare query: %s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        sqlite3_close(memory);
        return -1;
    }
    // The width comes from the prepared query, so the copy table follows the query when its
    // columns change.
    const int columns = sqlite3_column_count(st);
    sqlite3_stmt* insert = nullptr;
    if (copy) {
        // For three columns this builds "c0 INTEGER, c1 TEXT, c2 TEXT" and the marks "?, ?, ?".
        // The first column is the key: its INTEGER affinity turns the text bound below back into a
        // number for the read at the end.
        std::string ddl = "CREATE TABLE rows (", marks;
        for (int c = 0; c < columns; ++c) {
            ddl += (c ? ", c" : "c") + std::to_string(c) + (c ? " TEXT" : " INTEGER");
            marks += c ? ", ?" : "?";
        }
        sqlite3_exec(memory, (ddl + ")").c_str(), nullptr, nullptr, nullptr);
        sqlbridge::PrepareHandle(memory, "INSERT INTO rows VALUES (" + marks + ")", &insert);
        sqlite3_exec(memory, "BEGIN", nullptr, nullptr, nullptr);
    }
    size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c)
            if (const unsigned char* t = sqlite3_column_text(st, c)) {
                // Asked after sqlite3_column_text, so it is the length of that UTF-8 text.
                const int n = sqlite3_column_bytes(st, c);
                bytes += static_cast<size_t>(n);
                // SQLITE_STATIC avoids a second copy. The pointer holds only until the query's
                // next step, and the insert is stepped before that.
                if (insert) sqlite3_bind_text(insert, c + 1, reinterpret_cast<const char*>(t), n, SQLITE_STATIC);
            } else if (insert) {
                // A reset keeps old bindings, so without this a null would be stored from the
                // previous row's text pointer, which is no longer valid.
                sqlite3_bind_null(insert, c + 1);
            }
        if (insert) {
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        ++rows;
    }
    sqlite3_finalize(st);
    if (insert) {
        sqlite3_finalize(insert);
        sqlite3_exec(memory, "COMMIT", nullptr, nullptr, nullptr);
        // Filling this list belongs to the timed work, so it is done before the clocks are read.
        std::vector<int32_t> keys;
        sqlite3_stmt* read = nullptr;
        sqlbridge::PrepareHandle(memory, "SELECT c0 FROM rows", &read);
        while (sqlite3_step(read) == SQLITE_ROW) keys.push_back(sqlite3_column_int(read, 0));
        sqlite3_finalize(read);
        if (static_cast<int>(keys.size()) != rows) std::fprintf(stderr, "bare copy: %zu keys\n", keys.size());
    }
    const double seconds = Seconds(start);
    cpu = CpuSeconds() - cpuStart;
    sqlite3_close(memory);
    sqlite3_close(db);
    if (rows > 0 && bytes == 0) std::fprintf(stderr, "bare query: no text read\n");
    return seconds;
}

}  // namespace

// Runs the import for N and, unless "table" is given, for 2N, then prints the comparison. The
// limits are only printed: the exit code depends on the setup, the import's result and the point
// counts.
int main(int argc, char** argv) {
    using namespace qvx;
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    // Must precede QApplication, which picks its platform when constructed. The final 0 leaves a
    // platform already set in the environment alone.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // With "table" after the count only the first import runs, for the table rounds.
    const bool tableOnly = argc > 2 && std::strcmp(argv[2], "table") == 0;
    std::vector<double> tableOurs, tableBare, tableCopy, cpuOurs, cpuBare, cpuCopy;
    int tableRows = 0, bareRows = 0, copyRows = 0;
    if (!LoadCoordLibraryFrom(std::string(MZ_BINARY_DIR) + "/bin/libcrsmath.so")) {
        std::fprintf(stderr, "coordinate library not found\n");
        return 1;
    }
    const std::string dir = mztest::MakeTempFolder("bench-fieldexchange-").string();
    fs::create_directories(fs::path(dir) / "GeoData");
    const std::string crs = (fs::path(dir) / "GeoData" / "CoordinateSystemDB.db3").string();
    // The run works on its own copy, which goes away with the folder at the end.
    fs::copy_file(MZ_CRS_DB, crs);
    SetCrsDatabasePath(crs);
    // Declared outside the block, whose end destroys the parameter and project objects before the
    // factory is released and the folder removed.
    int rc = 0;
    {
        auto param = mztest::OpenParamsCopy(dir + "/Param.zqd");
        TQVX_Params params(param.get());
        SetProcessParams(&params);
        // Imports one generated folder into a fresh project and times it in ours, then times the
        // same number of points through BareInserts into a second copy in bare. Returns whether
        // the import succeeded and left exactly that many points.
        const auto run = [&](const std::string& name, int points, double& ours, double& bare) {
            const fs::path folder = fs::path(dir) / name;
            WriteMapData(folder, points);
            mztest::CopyProject(dir + "/" + name + "-bare.wqa");
            auto project = mztest::OpenProjectCopy(dir + "/" + name + ".wqa");
            // The callback refers to this call's local project, so it is cleared before the lambda
            // returns.
            Services().ProjectDatabase = [&] { return project.get(); };
            Services().ParamDatabase = [&] { return param.get(); };
            TQVX_ProjectProperties properties(project.get(), param.get());
            TQVX_ProcessManager manager(project.get(), param.get(), &properties, nullptr);
            manager.CoordSysHooks.LoadProjectSystem = [](int32_t id) -> std::shared_ptr<TQVX_YQVCoordSys> {
                auto s = std::make_shared<TQVX_YQVCoordSys>();
                s->CoordSysID = id;
                s->LoadProjectRow();
                return s;
            };
            manager.CoordSysHooks.Describe = [](const TQVX_YQVCoordSys& s) {
                return TQVX_ProcessManager::RCoordSysInfo{s.CoordSysID, s.Name, s.Kind, s.Definition, s.SysGuid};
            };
            // Started after the input file, project copies and manager are ready, so only the
            // import is timed.
            const auto start = std::chrono::steady_clock::now();
            const bool ok = ImportFieldProject(manager, folder.string(), name);
            ours = Seconds(start);
            dao::Variant n;
            project->QueryValue("SELECT Count(*) FROM AldoraPoint", {}, 0, n);
            bare = BareInserts(dir + "/" + name + "-bare.wqa", points);
            if (name == "n") {
                // The field-point table page over the imported points, its
                // load and the two bare forms taken in turn, five rounds.
                RProjectTableLinks links;
                links.ParamDatabase = param.get();
                TQVX_YQVTableForm page(manager, links, RYQVTableLinks{});
                for (int round = 0; round < kTableRounds; ++round) {
                    const auto load = std::chrono::steady_clock::now();
                    const double cpu = CpuSeconds();
                    page.LoadRows({});
                    tableOurs.push_back(Seconds(load));
                    cpuOurs.push_back(CpuSeconds() - cpu);
                    tableRows = page.mdVector->RecordCount();
                    // Both bare calls write their CPU time here, so each value is stored before
                    // the next call replaces it.
                    double c = 0;
                    tableBare.push_back(BareTableQuery(dir + "/" + name + ".wqa", bareRows, false, c));
                    cpuBare.push_back(c);
                    tableCopy.push_back(BareTableQuery(dir + "/" + name + ".wqa", copyRows, true, c));
                    cpuCopy.push_back(c);
                }
                // BENCH_TABLE_DUMP=path writes every field of every row (untimed), to compare two builds with cmp.
                if (const char* dumpPath = std::getenv("BENCH_TABLE_DUMP"); dumpPath && *dumpPath) {
                    std::ofstream dump(dumpPath, std::ios::binary);
                    const TRecordsetGridModel& m = *page.mdVector;
                    for (int r = 0; r < m.RecordCount(); ++r) {
                        for (int f = 0; f < m.FieldCount(); ++f) {
                            const dao::Variant v = m.Value(r, f);
                            // Each field is its kind number, a colon, its text and a tab. A null
                            // has no text, but its kind still tells it from an empty string.
                            dump << static_cast<int>(v.kind()) << ':' << (v.IsNull() ? std::string() : v.AsString()) << '\t';
                        }
                        dump << '\n';
                    }
                }
            }
            Services().ProjectDatabase = nullptr;
            return ok && n.AsInt32() == points;
        };
        double a = 0, aBare = 0, b = 0, bBare = 0;
        const bool okA = run("n", count, a, aBare);
        // In table mode the short circuit skips the second import, leaving okB true and b at 0, so
        // the import figures are not printed.
        const bool okB = tableOnly || run("n2", 2 * count, b, bBare);
        std::printf("points                 %d on 100 bases, and %d\n", count, 2 * count);
        if (!tableOnly) {
            std::printf("ImportFieldProject     %.2f s, %.2f s\n", a, b);
            std::printf("bare prepared inserts  %.2f s, %.2f s\n", aBare, bBare);
            std::printf("ratio                  %.2f (limit 8)\n", a / aBare);
            // Linear growth gives 2.00, so the limit leaves a tenth for growth beyond it.
            std::printf("twice the rows         %.2f x the time (limit 2.2)\n", b / a);
        }
        const double ours = Median(tableOurs), bare = Median(tableBare), copied = Median(tableCopy);
        // The ratio of each round's pair too: the load of the machine changes less within a round.
        auto roundRatio = [&](const std::vector<double>& anchor) {
            std::vector<double> r;
            // Anchor over ours, so below 1 means the anchor was faster: 0.4 s beside 0.5 s gives
            // 0.80.
            for (size_t i = 0; i < anchor.size() && i < tableOurs.size(); ++i) r.push_back(anchor[i] / tableOurs[i]);
            return Median(r);
        };
        std::printf("table LoadRows         %d rows, median of %d %.3f s\n", tableRows, kTableRounds, ours);
        if (bare >= 0)
            std::printf(
                "bare table query       %d rows, median %.3f s, ratio bare/ours %.2f (median of rounds %.2f)"
                " floor: the rows read, none kept\n",
                bareRows, bare, bare / ours, roundRatio(tableBare));
        else
            std::printf("bare table query       cannot run outside the Jet layer\n");
        if (copied >= 0)
            std::printf(
                "bare query + copy      %d rows, median %.3f s, ratio bare/ours %.2f (median of rounds %.2f)"
                " like for like: the rows kept as the page keeps them\n",
                copyRows, copied, copied / ours, roundRatio(tableCopy));
        std::printf("CPU                    ours %.3f s, bare query %.3f s (%.2f), bare query + copy %.3f s (%.2f)\n",
                    Median(cpuOurs), Median(cpuBare), Median(cpuBare) / Median(cpuOurs), Median(cpuCopy),
                    Median(cpuCopy) / Median(cpuOurs));
        if (!okA || !okB) rc = 1;
        // The registered pointer is to a local of this block, so it is cleared before that object
        // is destroyed.
        SetProcessParams(nullptr);
    }
    ReleaseFactory();
    Services() = CoordSysServices{};
    SetCrsDatabasePath({});
    fs::remove_all(dir);
    return rc;
}
