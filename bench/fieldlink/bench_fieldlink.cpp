// Job import speed: LocalImport of a job of n survey points (each with its
// survey record, on one RTK base) into the exchange files, beside the anchor:
// one prepared SELECT of the same rows formatted with std::to_chars into a
// TAB-separated file. The peak resident size is reported to show that memory
// stays flat as the job grows.
#include "QuilloImplementation.h"
#include "utils/Text.h"
#include "mztest/TempFolder.h"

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

fs::path TempDir() {
    return mztest::MakeTempFolder("bench_fieldlink_");
}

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
        benchmark::DoNotOptimize(
            link.LocalImport(U16(job.string()).c_str(), U16(out.string()).c_str(), name, 260));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["peak_rss_kb"] = static_cast<double>(PeakRssKb());
}

void Append(std::string& line, double v, int decimals) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    line.append(buf, r.ptr);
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
BENCHMARK(BM_AnchorSelect)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// Second argument 1: each point with its own survey record.
BENCHMARK(BM_LocalImport)->Args({10000, 0})->Args({100000, 0})->Args({10000, 1})->Args({100000, 1})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
