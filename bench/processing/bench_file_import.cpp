// A day (or --hours H) of 1 Hz, up to 30-satellite RINEX 3.03 from a
// simulated receiver imported end to end by the processing manager into a
// new project holding the navigation (reader with a position per epoch,
// key rebuild, split into record sets, sites, vectors). Timed beside the
// same work done plainly, one step after another (like for like): the text
// parsed by gnss/files' reader on one thread, a plain least-squares position
// an epoch, then a bare prepared-statement SQLite insert of the Epochs and
// SatHeader rows the import wrote and the same keys built. The steps alone
// are floors (no database; no reading or positions), and rnx2rtkp -p 0 on
// the same files is an outside reference that writes no project. Reports
// the times and CPU, rows/s, the ratios plain / import, the peak memory
// after a half and a whole file, and the project size; and the import again
// with all its threads on one core, which parts its CPU above the plain
// pipeline's into the work it does more and what its threads cost.
#include "mztest/SimulatedRinex.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"

#include "gnss/files/RinexObs.h"
#include "gnss/models/BroadcastOrbit.h"
#include "gnss/models/Geodesy.h"
#include "gnss/models/Klobuchar.h"
#include "gnss/models/Troposphere.h"

#include <sqlbridge/Statement.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace qvx;
using namespace simrinex;

namespace {

// The CPU seconds of this process (all its threads) so far.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The import in a child process, so that its peak memory is its own;
// returns its wall and CPU seconds.
// With oneCore its threads all run on the core it starts on: the same work
// without what spreading it over cores costs (the data of an epoch moving
// between the cores of its reading, positions and rows).
std::pair<double, double> TimeImport(const fs::path& dir, const fs::path& obs, const char* label, bool oneCore = false) {
    int times[2];
    if (pipe(times) != 0) return {0, 0};
    const pid_t pid = fork();
    if (pid == 0) {
        close(times[0]);
        if (oneCore) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(sched_getcpu(), &one);
            if (sched_setaffinity(0, sizeof one, &one) != 0) std::perror("sched_setaffinity");
        }
        const fs::path copy = dir / ("import-" + std::string(label) + ".wqa");
        fs::copy_file(dir / "nav.wqa", copy, fs::copy_options::overwrite_existing);
        auto db = TXNV_Database::Create(copy.string(), "");
        auto param = TXNV_Database::Create((dir / "Param.zqd").string(), "");
        TQVX_ProjectProperties props(db.get(), param.get());
        props.ProjectFile = copy.string();
        props.Load(0, false);
        props.MakeCurrent();
        const long before = PeakKiB();
        TQVX_ProcessManager manager(db.get(), param.get(), &props);
        RFileInfo info;
        info.FileName = obs.string();
        info.ShortName = obs.filename().string();
        info.FileType = gnss::files::ImportKind::Observation;
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = CpuSeconds();
        manager.ImportFiles({info}, true);
        const double s = Seconds(std::chrono::steady_clock::now() - start), cpu = CpuSeconds() - cpuStart;
        dao::Variant epochs, sats, solved;
        db->QueryValueBound("SELECT Count (*) FROM Epochs", {}, 0, epochs);
        db->QueryValueBound("SELECT Count (*) FROM Epochs WHERE X <> 0", {}, 0, solved);
        db->QueryValueBound("SELECT Count (*) FROM SatHeader", {}, 0, sats);
        const double rows = epochs.AsDouble() + sats.AsDouble();
        db.reset();
        std::printf(
            "import %-5s: %d epochs (%d with positions), %.0f SatHeader rows, %d record sets in %.1f s (CPU %.2f s) = %.0f "
            "rows/s; "
            "peak memory %ld KiB (%ld KiB before); project %.1f MB\n",
            label, epochs.AsInt32(), solved.AsInt32(), sats.AsDouble(), manager.Recordsets().Count(), s, cpu, rows / s, PeakKiB(),
            before, static_cast<double>(fs::file_size(copy)) / 1e6);
        std::fflush(stdout);
        const double both[2] = {s, cpu};
        if (write(times[1], both, sizeof both) != sizeof both) _exit(1);
        _exit(0);
    }
    close(times[1]);
    double both[2] = {0, 0};
    if (read(times[0], both, sizeof both) != sizeof both) std::fprintf(stderr, "import %s gave no times\n", label);
    close(times[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {both[0], both[1]};
}

// The statements that made a table's parts of a given type ('table',
// 'trigger', 'index') in the imported project.
std::vector<std::string> Definitions(sqlite3* source, const std::string& table, const char* type) {
    sqlite3_stmt* ddl = nullptr;
    sqlbridge::PrepareHandle(source, "SELECT sql FROM sqlite_master WHERE type = ? AND tbl_name = ? AND sql IS NOT NULL", &ddl);
    sqlite3_bind_text(ddl, 1, type, -1, SQLITE_STATIC);
    sqlite3_bind_text(ddl, 2, table.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::string> out;
    while (sqlite3_step(ddl) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(ddl, 0)));
    sqlite3_finalize(ddl);
    return out;
}

// The seconds (wall and CPU) to build the imported project's keys of a table on its bare copy,
// in the import's page cache, as the import rebuilds them after its inserts.
std::pair<double, double> BareKeys(sqlite3* source, sqlite3* target, const std::string& table) {
    sqlite3_exec(target, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    const auto start = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds();
    for (const std::string& sql : Definitions(source, table, "index"))
        sqlite3_exec(target, sql.c_str(), nullptr, nullptr, nullptr);
    return {Seconds(std::chrono::steady_clock::now() - start), CpuSeconds() - cpu};
}

// Every row of a table of the imported project, read into memory beforehand.
struct TableRows {
    int columns = 0;
    std::vector<sqlite3_value*> values;  // row after row
    TableRows() = default;
    TableRows(const TableRows&) = delete;
    TableRows& operator=(const TableRows&) = delete;
    ~TableRows() {
        for (sqlite3_value* v : values) sqlite3_value_free(v);
    }
    long Count() const { return columns ? static_cast<long>(values.size()) / columns : 0; }
};

void LoadRows(sqlite3* source, const std::string& table, TableRows& rows) {
    sqlite3_stmt* rd = nullptr;
    sqlbridge::PrepareHandle(source, "SELECT * FROM \"" + table + "\"", &rd);
    rows.columns = sqlite3_column_count(rd);
    while (sqlite3_step(rd) == SQLITE_ROW)
        for (int i = 0; i < rows.columns; ++i) rows.values.push_back(sqlite3_value_dup(sqlite3_column_value(rd, i)));
    sqlite3_finalize(rd);
}

// The rows into an empty copy of their table (with its triggers: a
// like-for-like insert) by prepared statements of perStatement rows each
// (the last takes the rest), bound and stepped in one transaction. Returns
// the seconds (wall and CPU) of the insert.
std::pair<double, double> BareInsert(sqlite3* source, sqlite3* target, const std::string& table, const TableRows& rows,
                                     long perStatement) {
    for (const char* type : {"table", "trigger"})
        for (const std::string& sql : Definitions(source, table, type))
            sqlite3_exec(target, sql.c_str(), nullptr, nullptr, nullptr);
    std::string row;
    for (int i = 0; i < rows.columns; ++i) row += i ? ",?" : "(?";
    row += ")";
    const auto prepare = [&](long n) {
        std::string sql = "INSERT INTO \"" + table + "\" VALUES " + row;
        for (long k = 1; k < n; ++k) sql += "," + row;
        sqlite3_stmt* st = nullptr;
        sqlbridge::PrepareHandle(target, sql.c_str(), &st);
        return st;
    };
    const long count = rows.Count();
    sqlite3_stmt* full = prepare(std::min(perStatement, std::max(count, 1L)));
    sqlite3_stmt* rest = count % perStatement ? prepare(count % perStatement) : nullptr;
    const auto start = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds();
    sqlite3_exec(target, "BEGIN", nullptr, nullptr, nullptr);
    for (long done = 0; done < count;) {
        const long n = std::min(perStatement, count - done);
        sqlite3_stmt* st = n == perStatement ? full : rest;
        const size_t first = static_cast<size_t>(done * rows.columns);
        for (long i = 0; i < n * rows.columns; ++i)
            sqlite3_bind_value(st, static_cast<int>(i + 1), rows.values[first + static_cast<size_t>(i)]);
        sqlite3_step(st);
        sqlite3_reset(st);
        done += n;
    }
    sqlite3_exec(target, "COMMIT", nullptr, nullptr, nullptr);
    const std::pair<double, double> took{Seconds(std::chrono::steady_clock::now() - start), CpuSeconds() - cpu};
    sqlite3_finalize(full);
    sqlite3_finalize(rest);
    return took;
}

// The database work plainly: the rows inserted perStatement at a time into
// a new database, then the same keys built. Seconds of the insert and of
// the keys, wall and CPU.
struct BareRun {
    double insert = 0, insertCpu = 0, keys = 0, keysCpu = 0;
};
BareRun BareDatabase(sqlite3* source, const fs::path& file, const std::vector<const TableRows*>& rows, long perStatement) {
    sqlite3* target = nullptr;
    sqlite3_open(file.c_str(), &target);
    BareRun run;
    const char* tables[] = {"Epochs", "SatHeader"};
    for (size_t t = 0; t < 2; ++t) {
        const auto [s, c] = BareInsert(source, target, tables[t], *rows[t], perStatement);
        run.insert += s;
        run.insertCpu += c;
    }
    for (const char* table : tables) {
        const auto [s, c] = BareKeys(source, target, table);
        run.keys += s;
        run.keysCpu += c;
    }
    sqlite3_close(target);
    return run;
}

// ---- the plain pipeline: the import's reading and positions done serially ------------

// The broadcast records of the project holding the navigation, by system and
// number, in time order, and the project's Klobuchar set.
struct PlainNavigation {
    std::map<std::pair<int, int>, std::vector<gnss::models::EphemData>> records;
    double alpha[4] = {}, beta[4] = {};
};

PlainNavigation LoadPlainNavigation(const fs::path& dir) {
    PlainNavigation nav;
    auto db = TXNV_Database::Create((dir / "nav.wqa").string(), "");
    auto param = TXNV_Database::Create((dir / "Param.zqd").string(), "");
    TQVX_Ephem r(db.get(), nullptr);
    r.SetRecordset(db->OpenRecordset("SELECT * FROM Navigations ORDER BY GPSTime, Svprn"), true);
    while (!r.Read()) nav.records[{r.Data.SatCode, gnss::models::SatNumberToPrn(r.Data.Svprn)}].push_back(r.Data);
    TQVX_IonoArray iono(db.get(), param.get());
    iono.LoadAround(kDay, kDay);
    for (int i = 0; i < 4; ++i) {
        nav.alpha[i] = iono.Current().alpha[i];
        nav.beta[i] = iono.Current().beta[i];
    }
    return nav;
}

// A stand-alone position an epoch as any single-point program computes it:
// the satellite from its nearest healthy broadcast record at the transmission
// time (clock twice, relativity, group delay), the Earth's rotation during the
// signal's travel, Klobuchar and the same troposphere model as the import
// (standard atmosphere), the azimuth and elevation of every satellite, and a
// weighted least squares of the GPS codes above 5 degrees (x, y, z, clock)
// from the last epoch's solution until the step is below 1 cm, with its DOPs.
class PlainPosition {
public:
    PlainPosition(const PlainNavigation& nav, const double start[3]) : nav_(nav), tropo_(gnss::models::CreateTropoModel(0)) {
        tropo_->SetWeather(20.0, 980.0, 50.0);
        for (int a = 0; a < 3; ++a) x_[a] = start[a];
        const auto g = gnss::models::EcefToGeodetic(gnss::models::kWgs84SemiMajorAxis, gnss::models::kWgs84SemiMinorAxis, x_[0],
                                                    x_[1], x_[2]);
        tropo_->SetReceiverLatitude(g.lat * 180 / M_PI);
        tropo_->SetReceiverHeight(g.h);
    }

    struct Sat {
        int system = 0, number = 0;
        double code = 0;
    };
    // Returns whether the epoch solved; position() and pdop() then hold it.
    bool Solve(gnss::models::GpsTime t, const std::vector<Sat>& sats) {
        const double tow = static_cast<double>(gnss::models::GpsTimeOfWeek(t)) / gnss::models::kTicksPerSecond;
        eph_.resize(sats.size());
        for (size_t i = 0; i < sats.size(); ++i) eph_[i] = Select(sats[i], t);
        for (int iteration = 0; iteration < 10; ++iteration) {
            const auto g = gnss::models::EcefToGeodetic(gnss::models::kWgs84SemiMajorAxis, gnss::models::kWgs84SemiMinorAxis,
                                                        x_[0], x_[1], x_[2]);
            const double sl = std::sin(g.lat), cl = std::cos(g.lat), so = std::sin(g.lon), co = std::cos(g.lon);
            double n[4][4] = {}, b[4] = {};
            int used = 0;
            for (size_t i = 0; i < sats.size(); ++i) {
                const gnss::models::EphemData* e = eph_[i];
                if (!e) continue;
                // the clock at the transmission time, the orbit there
                const double travel = sats[i].code / gnss::kSpeedOfLight;
                double clock = gnss::models::EphemClockCorrection(*e, tow - travel);
                clock = gnss::models::EphemClockCorrection(*e, tow - travel - clock);
                gnss::models::SatPosition p;
                gnss::models::EphemSatPosition(*e, p, tow - travel - clock);
                if (std::isnan(p.X)) continue;
                double s[3], range = 0;
                for (int pass = 0; pass < 2; ++pass) {
                    const double r = pass == 0 ? std::hypot(p.X - x_[0], p.Y - x_[1], p.Z - x_[2]) : range;
                    const double th = gnss::models::kEarthRotationRate * r / gnss::kSpeedOfLight;
                    s[0] = p.X * std::cos(th) + p.Y * std::sin(th);
                    s[1] = -p.X * std::sin(th) + p.Y * std::cos(th);
                    s[2] = p.Z;
                    range = std::hypot(s[0] - x_[0], s[1] - x_[1], s[2] - x_[2]);
                }
                const double d[3] = {s[0] - x_[0], s[1] - x_[1], s[2] - x_[2]};
                const double east = -so * d[0] + co * d[1], north = -sl * co * d[0] - sl * so * d[1] + cl * d[2],
                             up = cl * co * d[0] + cl * so * d[1] + sl * d[2];
                const double elevation = std::asin(up / range), azimuth = std::atan2(east, north);
                bool daytime = false;
                const double iono = gnss::KlobucharL1Delay(g.lat, g.lon, azimuth, elevation, nav_.alpha, nav_.beta,
                                                           std::fmod(tow, 86400.0), daytime);
                const double tropo = gnss::models::TropoSlantDelay(*tropo_, elevation);
                if (sats[i].system != 1 || elevation < 5 * M_PI / 180) continue;
                const double model = range + x_[3] -
                                     gnss::kSpeedOfLight * (clock + (std::isnan(p.Relativity) ? 0 : p.Relativity) - e->tgd) +
                                     iono + tropo;
                const double a[4] = {-d[0] / range, -d[1] / range, -d[2] / range, 1},
                             w = std::sin(elevation) * std::sin(elevation);
                for (int r = 0; r < 4; ++r) {
                    b[r] += w * a[r] * (sats[i].code - model);
                    for (int c = 0; c < 4; ++c) n[r][c] += w * a[r] * a[c];
                }
                ++used;
            }
            if (used < 4 || !Invert(n)) return false;
            double step = 0;
            for (int r = 0; r < 4; ++r) {
                double dx = 0;
                for (int c = 0; c < 4; ++c) dx += n[r][c] * b[c];
                x_[r] += dx;
                if (r < 3) step += dx * dx;
            }
            pdop_ = std::sqrt(n[0][0] + n[1][1] + n[2][2]);
            if (step < 1e-4) return true;
        }
        return false;
    }
    const double* position() const { return x_; }
    double pdop() const { return pdop_; }

private:
    // The healthy record nearest the time within two hours, or null.
    const gnss::models::EphemData* Select(const Sat& s, gnss::models::GpsTime t) const {
        const auto it = nav_.records.find({s.system, s.number});
        if (it == nav_.records.end()) return nullptr;
        const gnss::models::EphemData* best = nullptr;
        for (const gnss::models::EphemData& e : it->second) {
            if (e.Health != 0 || std::llabs(e.Time - t) > 7200 * gnss::models::kTicksPerSecond) continue;
            if (!best || std::llabs(e.Time - t) < std::llabs(best->Time - t)) best = &e;
        }
        return best;
    }
    // A symmetric positive 4 x 4 matrix inverted in place (Gauss-Jordan).
    static bool Invert(double m[4][4]) {
        double a[4][8] = {};
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) a[r][c] = m[r][c];
            a[r][4 + r] = 1;
        }
        for (int c = 0; c < 4; ++c) {
            int pivot = c;
            for (int r = c + 1; r < 4; ++r)
                if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
            if (!(std::fabs(a[pivot][c]) > 1e-12)) return false;
            std::swap(a[c], a[pivot]);
            const double inv = 1 / a[c][c];
            for (double& v : a[c]) v *= inv;
            for (int r = 0; r < 4; ++r)
                if (r != c && a[r][c] != 0) {
                    const double f = a[r][c];
                    for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
                }
        }
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) m[r][c] = a[r][4 + c];
        return true;
    }

    const PlainNavigation& nav_;
    std::unique_ptr<gnss::models::TQVX_TropoModel> tropo_;
    double x_[4] = {};
    double pdop_ = 0;
    std::vector<const gnss::models::EphemData*> eph_;
};

struct PlainRun {
    long epochs = 0, solved = 0;
    double readSeconds = 0, readCpu = 0;  // the text read and parsed alone
    double seconds = 0, cpu = 0;          // read, parsed and positioned
    double largestOffset = 0;             // metres from the import's position of the same epoch
};

// The observation file read whole and parsed by gnss/files' reader, one epoch
// after another on one thread, and (with positions) each epoch positioned on
// its GPS C1C and Galileo C1X codes as it is read.
PlainRun ReadPlainly(const fs::path& obs, const PlainNavigation* nav, const std::vector<std::array<double, 3>>& imported) {
    PlainRun run;
    const auto start = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds();
    std::string text;
    {
        std::ifstream in(obs, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    gnss::files::RinexObsReader reader{std::string_view(text)};
    gnss::files::RinexObsHeader header;
    std::string error;
    if (!reader.ReadHeader(header, error)) {
        std::fprintf(stderr, "%s: %s\n", obs.c_str(), error.c_str());
        return run;
    }
    const auto codeIndex = [&](char system, const char* code) {
        const std::vector<std::string>& types = header.TypesOf(system);
        return static_cast<int>(std::find(types.begin(), types.end(), code) - types.begin());
    };
    const int gpsCode = codeIndex('G', "C1C"), galileoCode = codeIndex('E', "C1X");
    const double approx[3] = {header.ApproxX, header.ApproxY, header.ApproxZ};
    std::unique_ptr<PlainPosition> position;
    if (nav) position = std::make_unique<PlainPosition>(*nav, approx);
    gnss::files::RinexObsEpoch epoch;
    std::vector<PlainPosition::Sat> sats;
    while (reader.Next(epoch, error) == gnss::files::RinexObsReader::Result::Epoch) {
        if (epoch.Flag > 1) continue;
        ++run.epochs;
        if (!position) continue;
        sats.clear();
        for (const gnss::files::RinexSatRecord& s : epoch.Sats) {
            const int system = s.System == 'G' ? 1 : s.System == 'E' ? 3 : 0;
            const int k = system == 1 ? gpsCode : galileoCode;
            if (system == 0 || k >= static_cast<int>(s.Values.size()) ||
                s.Values[static_cast<size_t>(k)].Is != gnss::files::RinexObsValue::Number)
                continue;
            sats.push_back({system, s.Number, s.Values[static_cast<size_t>(k)].Value});
        }
        const gnss::models::GpsTime t = EncodeGpsTime(epoch.Time.Year, epoch.Time.Month, epoch.Time.Day, epoch.Time.Hour,
                                                      epoch.Time.Minute, epoch.Time.Second);
        if (!position->Solve(t, sats)) continue;
        ++run.solved;
        const size_t k = static_cast<size_t>(run.epochs - 1);
        if (k < imported.size()) {
            const double* x = position->position();
            run.largestOffset =
                std::max(run.largestOffset, std::hypot(x[0] - imported[k][0], x[1] - imported[k][1], x[2] - imported[k][2]));
        }
    }
    run.seconds = Seconds(std::chrono::steady_clock::now() - start);
    run.cpu = CpuSeconds() - cpu;
    return run;
}

// The import's positions of its epochs, in time order.
std::vector<std::array<double, 3>> ImportedPositions(sqlite3* source) {
    sqlite3_stmt* q = nullptr;
    sqlbridge::PrepareHandle(source, "SELECT X, Y, Z FROM Epochs ORDER BY GPSTime", &q);
    std::vector<std::array<double, 3>> out;
    while (sqlite3_step(q) == SQLITE_ROW)
        out.push_back({sqlite3_column_double(q, 0), sqlite3_column_double(q, 1), sqlite3_column_double(q, 2)});
    sqlite3_finalize(q);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const BenchArgs args = ParseArgs(argc, argv);
    const int hours = args.hours;
    const fs::path dir = GenerateFiles("bench-import", hours);
    const double anchor = TimeRnx2rtkp(dir, "sim.obs", "sim.nav", 9);
    // An outside program of the same reading and positions (GPS and Galileo in its solution, the import's
    // Galileo only in azimuths and elevations), writing a text file instead of a project: neither a floor nor like for like.
    std::printf("rnx2rtkp -p 0 (GPS+Galileo; outside reference, writes no project): %d epochs in %.1f s\n", hours * 3600, anchor);
    std::fflush(stdout);
    TimeImport(dir, dir / "half.obs", "half");
    const auto [importSeconds, importCpu] = TimeImport(dir, dir / "sim.obs", "whole");
    const auto [oneCoreSeconds, oneCoreCpu] = TimeImport(dir, dir / "sim.obs", "1core", true);
    sqlite3* source = nullptr;
    sqlite3_open_v2((dir / "import-whole.wqa").c_str(), &source, SQLITE_OPEN_READONLY, nullptr);
    const std::vector<std::array<double, 3>> imported = ImportedPositions(source);
    const PlainNavigation nav = LoadPlainNavigation(dir);
    const PlainRun read = ReadPlainly(dir / "sim.obs", nullptr, imported);
    const PlainRun positioned = ReadPlainly(dir / "sim.obs", &nav, imported);
    TableRows epochRows, satRows;
    LoadRows(source, "Epochs", epochRows);
    LoadRows(source, "SatHeader", satRows);
    const long rows = epochRows.Count() + satRows.Count();
    // one row a statement, and 64 a statement as the import's own appends go
    const BareRun single = BareDatabase(source, dir / "bare.db", {&epochRows, &satRows}, 1);
    const BareRun multi = BareDatabase(source, dir / "bare-multi.db", {&epochRows, &satRows}, 64);
    sqlite3_close(source);
    std::printf(
        "plain read (floor: gnss/files' reader on one thread, the text parsed, no positions, no database): %ld epochs in %.2f s "
        "(CPU %.2f s)\n",
        read.epochs, read.seconds, read.cpu);
    std::printf(
        "plain read and positions (floor: no database): %ld epochs, %ld positioned (at most %.2f m from the import's), in %.2f s "
        "(CPU %.2f s)\n",
        positioned.epochs, positioned.solved, positioned.largestOffset, positioned.seconds, positioned.cpu);
    // Floors: the import also reads the RINEX text, solves a position an epoch and builds its keys.
    for (const auto& [run, label] : {std::pair{&single, "one row"}, std::pair{&multi, "64 rows"}}) {
        std::printf(
            "bare prepared-statement insert, %s a statement (floor: no keys, no reading, no positions): %ld Epochs and "
            "SatHeader rows in %.2f s (CPU %.2f s) = %.0f rows/s\n",
            label, rows, run->insert, run->insertCpu, rows / run->insert);
        std::printf(
            "bare insert, %s a statement, and the same keys built (floor: the import's database work alone): %.2f s "
            "(CPU %.2f s) = %.0f rows/s\n",
            label, run->insert + run->keys, run->insertCpu + run->keysCpu, rows / (run->insert + run->keys));
    }
    // Like for like: the import's work done plainly one step after another, the plain read and positions, then
    // the bare insert of the rows the import wrote (the faster way of the two) and the same keys. Their observation
    // fields are bound as the import packed them: the plain steps do not map the values into the project's items
    // nor pack them, a floor in that part of the import's work.
    const BareRun& bare = multi.insert + multi.keys <= single.insert + single.keys ? multi : single;
    const double plainSeconds = positioned.seconds + bare.insert + bare.keys,
                 plainCpu = positioned.cpu + bare.insertCpu + bare.keysCpu;
    std::printf(
        "plain pipeline (like for like: plain read and positions, bare insert (%s a statement), the same keys; the rows' "
        "fields bound as packed, a floor in that part): %.2f s (CPU %.2f s); ratio plain / import %.2f by wall, %.2f by CPU\n",
        &bare == &multi ? "64 rows" : "one row", plainSeconds, plainCpu, plainSeconds / importSeconds, plainCpu / importCpu);
    std::printf(
        "  the import with its threads on one core: %.2f s (CPU %.2f s); ratio plain / import %.2f by CPU: the rest of the "
        "import's CPU above (%.2f s) is what spreading it over cores costs, for %.2f s less wall time\n",
        oneCoreSeconds, oneCoreCpu, plainCpu / oneCoreCpu, importCpu - oneCoreCpu, oneCoreSeconds - importSeconds);
    RemoveFiles(dir, args.keep);
    return 0;
}
