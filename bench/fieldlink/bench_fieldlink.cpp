// Job import speed: LocalImport of a job of n survey points (each with its
// survey record, on one RTK base) into the exchange files, beside two
// anchors. AnchorSelect (a floor: 8 of the 35 columns, one of the two lines
// a point, about a sixth of the bytes) is one prepared SELECT of the points
// formatted with std::to_chars into a TAB-separated file. AnchorSameColumns
// (like for like) writes MapData.txt's and TextData.txt's lines from a bare
// SELECT joining each point to its survey record, every column the import
// writes, to files of the same size (checked). The peak resident size is
// reported to show that memory stays flat as the job grows.
#include "QuilloImplementation.h"
#include "../reports/BareReportText.h"
#include "utils/Text.h"
#include "mztest/TestFolder.h"

#include "microutil/Utf8.h"
#include "storage/JobDB.h"

#include <benchmark/benchmark.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path TempDir() { return mztest::MakeTempFolder("bench_fieldlink_"); }

std::u16string U16(const std::string& s) { return text::Utf8ToUtf16(s); }

// One job a size, built once for all runs: all points on one survey record,
// or (ownRecords) each point with a survey record of its own, as a rover
// writes them.
const fs::path& Job(int n, bool ownRecords = false) {
    static std::map<std::pair<int, bool>, fs::path> jobs;
    auto it = jobs.find({n, ownRecords});
    if (it != jobs.end()) return it->second;
    const fs::path file = TempDir() / ("job" + std::to_string(n) + (ownRecords ? "own" : "") + ".quillojob");
    CJobDB job;
    job.New(U16(file.string()));
    job.BeginTransaction();
    TSurveyInfo si;
    si.gpsweek = 52;
    si.gpsseconds = 3600000;
    si.antenna.model = u"ROVER";
    job.AddSurveyInfo(si);
    CRTKBase base;
    base.name = u"BASE";
    base.position = {50, 10, 100, {CS::kWGS84, u""}, 0};
    job.AddRTKBase(base);
    for (int i = 0; i < n; ++i) {
        CDBPoint p;
        p.name = U16("P" + std::to_string(i));
        p.coord = {50.0 + i * 1e-7, 10.0 + i * 1e-7, 120.0 + i * 1e-3, {CS::kWGS84, u""}, 0};
        p.code = i % 10 == 0 ? u"TREE" : u"";
        p.parentid = base.id;
        p.surveyinfo = si.id;
        p.sigmah = 0.01;
        p.sigmav = 0.02;
        if (ownRecords) {
            TSurveyInfo own = si;
            own.gpsseconds += i;
            job.AddSurveyInfo(own);
            p.surveyinfo = own.id;
        }
        job.GetSurveyPoints().AddNewPoint(p, nullptr, CheckNone);
    }
    job.CommitTransaction();
    job.Close();
    return jobs.emplace(std::make_pair(n, ownRecords), file).first->second;
}

long PeakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_LocalImport(benchmark::State& state) {
    const fs::path& job = Job(static_cast<int>(state.range(0)), state.range(1) != 0);
    const fs::path out = job.parent_path() / "out";
    fieldlink::CQuilloImplementation link;
    char16_t name[260];
    for (auto _ : state)
        benchmark::DoNotOptimize(link.LocalImport(U16(job.string()).c_str(), U16(out.string()).c_str(), name, 260));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["peak_rss_kb"] = static_cast<double>(PeakRssKb());
}

namespace bare = qvx::bench::bare;

void Append(std::string& line, double v, int decimals) {
    bare::AppendFixed(line, v, decimals);
    line += '\t';
}

void BM_AnchorSelect(benchmark::State& state) {
    const fs::path& job = Job(static_cast<int>(state.range(0)));
    const fs::path out = job.parent_path() / "anchor.txt";
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(job.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlbridge::PrepareHandle(db, "SELECT id, name, comment, lat, lon, hgt, sigmah, sigmav FROM tab_SurveyPoints", &st);
        std::FILE* f = std::fopen(out.c_str(), "wb");
        std::string line;
        while (sqlite3_step(st) == SQLITE_ROW) {
            line.clear();
            line += std::to_string(sqlite3_column_int(st, 0));
            line += '\t';
            line += reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            line += '\t';
            if (auto c = sqlite3_column_text(st, 2)) line += reinterpret_cast<const char*>(c);
            line += '\t';
            Append(line, sqlite3_column_double(st, 3), 10);
            Append(line, sqlite3_column_double(st, 4), 10);
            Append(line, sqlite3_column_double(st, 5), 5);
            Append(line, sqlite3_column_double(st, 6), 6);
            Append(line, sqlite3_column_double(st, 7), 6);
            line += "\r\n";
            std::fwrite(line.data(), 1, line.size(), f);
        }
        std::fclose(f);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// MapData.txt's bytes straight from SQLite: a GUID a point (a 64-bit mix of
// its id, as wide as the import's), its survey record's UTC time from the GPS
// week and milliseconds, the 35 columns, then the base's line (made once).
namespace same {

uint64_t Mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    return x;
}

void Guid(std::string& line, uint64_t id) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const uint64_t hi = Mix(id + 1), lo = Mix(hi ^ id);
    char c[36];
    int at = 0;
    auto put = [&](uint64_t v, int digits) {
        for (int i = digits - 1; i >= 0; --i) c[at++] = kHex[(v >> (4 * i)) & 15];
    };
    put(hi >> 32, 8), c[at++] = '-', put((hi >> 16) & 0xFFFF, 4), c[at++] = '-', put(hi & 0xFFFF, 4), c[at++] = '-';
    put(lo >> 48, 4), c[at++] = '-', put(lo & 0xFFFFFFFFFFFFull, 12);
    line.append(c, 36);
}

void Two(std::string& line, int v) {
    line += char('0' + v / 10 % 10);
    line += char('0' + v % 10);
}

// "YYYY-MM-DD hh:mm:ss" of a GPS week (rolled over once) and milliseconds, 18 leap seconds.
void Time(std::string& line, int week, long long ms) {
    long long s = (week + 2048) * 604800LL + ms / 1000 - 18;
    long long z = 3657 + s / 86400 + 719468;  // days from 1970, civil-from-days
    const long long era = z / 146097, doe = z - era * 146097, yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1), m = int(mp < 10 ? mp + 3 : mp - 9);
    const int y = int(yoe + era * 400 + (m <= 2));
    const int sec = int(s % 86400);
    Two(line, y / 100), Two(line, y % 100), line += '-', Two(line, m), line += '-', Two(line, d), line += ' ';
    Two(line, sec / 3600), line += ':', Two(line, sec / 60 % 60), line += ':', Two(line, sec % 60);
}

std::string Text(sqlite3_stmt* st, int col) {
    auto t = sqlite3_column_text(st, col);
    return t ? reinterpret_cast<const char*>(t) : "";
}

}  // namespace same

void BM_AnchorSameColumns(benchmark::State& state) {
    const fs::path& job = Job(static_cast<int>(state.range(0)));
    const fs::path mapData = job.parent_path() / "anchor-MapData.txt", textData = job.parent_path() / "anchor-TextData.txt";
    const std::string wgs84 = "09CD619C-407B-4E0E-B02E-195FC33C803D";
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(job.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlbridge::PrepareHandle(db,
                                 "SELECT p.id, p.name, p.code, p.lat, p.lon, p.hgt, p.sigmah, p.sigmav, s.SolutionType, "
                                 "s.C_XX, s.C_XY, s.C_XZ, s.C_YY, s.C_YZ, s.C_ZZ, s.AntennaModel, s.AntennaHeight, s.ngps, "
                                 "s.nglo, s.HDOP, s.VDOP, s.TDOP, s.epochcounted, s.PDOP, s.gpsweek, s.gpsseconds "
                                 "FROM tab_SurveyPoints p LEFT JOIN tab_SurveyInfos s ON s.id = p.surveyinfo",
                                 &st);
        sqlite3_stmt* base = nullptr;
        sqlbridge::PrepareHandle(db, "SELECT id, name, Lat, Lon, Hgt FROM tab_RTKBases", &base);
        // A base's columns from the time on; a point's second line, and the base's own row at the end.
        std::string baseColumns, baseRow;
        if (sqlite3_step(base) == SQLITE_ROW) {
            same::Time(baseColumns, 402, 0);  // the import writes the time of the import
            baseColumns += "\t0";
            for (int c : {2, 3, 4})
                baseColumns += '\t', bare::AppendFixed(baseColumns, sqlite3_column_double(base, c), c == 4 ? 5 : 10);
            baseColumns += '\t' + wgs84 + "\t1";
            for (int i = 0; i < 6; ++i) baseColumns += i == 2 || i == 4 ? "\t0.000000\t0.0" : "\t0.000000";
            baseColumns += "\t0.0\t0.0\tUNKNOWN\t0.0000\t1\t0\t0\t0.000000\t0.000000\t0.000000\t0";
            same::Guid(baseRow, static_cast<uint64_t>(sqlite3_column_int64(base, 0)) << 32);
            baseRow += '\t' + same::Text(base, 1) + "\tUNKNOWN\t00\tRTK Bases\t04\t" + baseColumns + "\t0.0\t0.0\t0.000000\r\n";
        }
        const std::string baseLine = "\t\t\t\t\t03\t" + baseColumns + "\t0.000000\t0.000000\t0.000000\r\n";
        sqlite3_finalize(base);
        std::FILE* map = std::fopen(mapData.c_str(), "wb");
        std::FILE* text = std::fopen(textData.c_str(), "wb");
        std::string line = "\xEF\xBB\xBF";
        line +=
            "ID\tName\tGeodeticType\tLayerNum\tLayerName\tCoordsType\tTime\tSolutionType\tR1\tR2\tR3\tCoordSysID\t"
            "ErrorType\tCxx\tCxy\tCxz\tCxt\tCyy\tCyz\tCyt\tCzz\tCzt\tCtt\tAntennaID\tAntennaHeight\t"
            "AntennaHeightMeasType\tGPS\tGLO\tHDOP\tVDOP\tTDOP\tEpochs\tHRMS\tVRMS\tPDOP\r\n";
        std::fwrite(line.data(), 1, line.size(), map);
        std::string codes = "\xEF\xBB\xBFObject ID\tParam Name\tParam Value\r\n";
        while (sqlite3_step(st) == SQLITE_ROW) {
            line.clear();
            same::Guid(line, static_cast<uint64_t>(sqlite3_column_int64(st, 0)));
            line += '\t';
            line += same::Text(st, 1);
            line += "\t\t00\tSurvey Points\t02\t";
            same::Time(line, sqlite3_column_int(st, 24), sqlite3_column_int64(st, 25));
            line += '\t';
            bare::AppendInt(line, sqlite3_column_int(st, 8));
            for (int c : {3, 4, 5}) line += '\t', bare::AppendFixed(line, sqlite3_column_double(st, c), c == 5 ? 5 : 10);
            line += '\t' + wgs84 + "\t1";
            for (int i = 0; i < 6; ++i) {
                line += '\t';
                bare::AppendFixed(line, sqlite3_column_double(st, 9 + i), 6);
                if (i == 2 || i == 4) line += "\t0.0";
            }
            line += "\t0.0\t0.0\t";
            line += same::Text(st, 15);
            line += '\t';
            bare::AppendFixed(line, sqlite3_column_double(st, 16), 4);
            line += "\t2\t";
            bare::AppendInt(line, sqlite3_column_int(st, 17)), line += '\t';
            bare::AppendInt(line, sqlite3_column_int(st, 18));
            for (int c : {19, 20, 21}) line += '\t', bare::AppendFixed(line, sqlite3_column_double(st, c), 6);
            line += '\t';
            bare::AppendInt(line, sqlite3_column_int(st, 22));
            for (int c : {6, 7, 23}) line += '\t', bare::AppendFixed(line, sqlite3_column_double(st, c), 6);
            line += "\r\n";
            line += baseLine;
            std::fwrite(line.data(), 1, line.size(), map);
            const std::string code = same::Text(st, 2);
            if (!code.empty()) {
                line.clear();
                same::Guid(line, static_cast<uint64_t>(sqlite3_column_int64(st, 0)));
                line += '\t' + code + "\t\r\n";
                codes += line;
            }
        }
        std::fwrite(baseRow.data(), 1, baseRow.size(), map);
        std::fwrite(codes.data(), 1, codes.size(), text);
        std::fclose(map);
        std::fclose(text);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    // The import's files of the same job, for the size check.
    const fs::path out = job.parent_path() / "same-out";
    fieldlink::CQuilloImplementation link;
    char16_t name[260];
    link.LocalImport(U16(job.string()).c_str(), U16(out.string()).c_str(), name, 260);
    std::error_code ec;
    if (fs::file_size(out / "MapData.txt", ec) != fs::file_size(mapData, ec) ||
        fs::file_size(out / "TextData.txt", ec) != fs::file_size(textData, ec))
        state.SkipWithError("the anchor's files are not the size of the import's");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The floor of the import as the job database hands its rows out: every
// survey point through the data set's cursor and its survey record by id.
void BM_JobReads(benchmark::State& state) {
    const fs::path& job = Job(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CJobDB db;
        db.Open(U16(job.string()));
        CSurveyPoints& points = db.GetSurveyPoints();
        CDBPoint p;
        TSurveyInfo si;
        double sum = 0;
        if (points.ToFirstPoint())
            while (points.ToNextPoint(p)) {
                db.GetSurveyInfo(p.surveyinfo, si);
                sum += p.coord.n + si.C_XX;
            }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_JobReads)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// A floor: a sixth of the bytes.
BENCHMARK(BM_AnchorSelect)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorSameColumns)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// Second argument 1: each point with its own survey record.
BENCHMARK(BM_LocalImport)
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
