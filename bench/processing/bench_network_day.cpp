// A network day: 20 sites about 6 km apart near 48.1 N 11.5 E, each a
// simulated day of GPS L1/L2 at 30 s with receiver noise (the program's own simulator on the
// real broadcast orbits of 2010 day 182, brdc1820.10n), made into a project
// by mzprocess --new and cut to its 50 shortest vectors (the project's
// maximum vector length). Timed: mzprocess with nothing configured (its own
// engine) and with rnx2rtkp, then the network adjustment with site S01 held
// and the network report (text, HTML, JSON) — beside the anchor, the same
// vectors by hand (rnx2rtkp and mzbaseline, forward and backward, as many at
// once as mzprocess has workers), in the same rounds; like for like, the
// same by hand on the inputs mzprocess writes from the project (its share
// outside the engine the rest of its time). With --slurm the same
// processing through a one-node Slurm cluster on loopback (as many CPUs as
// workers): the overhead per vector against the local pool, and the
// cluster's own cost per task (an array of empty tasks).
// --profile prints mzprocess's own stages (MZ_PROFILE) of its last run.
//   bench_network_day [--workers N] [--hours H] [--repeat R] [--slurm] [--profile]
#include "PosFile.h"
#include "RunOrExit.h"
#include "WorkerPool.h"

#include "adjustment/NetworkAdjustment.h"
#include "calculator/DopReport.h"
#include "coordsys/CSTrans.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/CoordinateSystemDB.h"
#include "coordsys/YQVCoordSys.h"
#include "core/ProgramDatabase.h"
#include "core/GeoRoutines.h"
#include "core/Params.h"
#include "core/Wgs84Definitions.h"
#include "gnss/Epoch.h"
#include "gnss/TimeScales.h"
#include "gnss/SatelliteSlots.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "rawfiles/RinexNavReader.h"
#include "reports/ReportManager.h"

#include "mztest/IsolatedFolder.h"
#include "mztest/ProjectCopy.h"
#include "mztest/SlurmCluster.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <array>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace qvx;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSites = 20, kVectors = 50, kInterval = 30;
constexpr double kLat0 = 48.1, kLon0 = 11.5, kHeight = 520, kSpacing = 6000;
const gnss::models::GpsTime kDay = EncodeGpsTime(2010, 7, 1, 0, 0, 0);

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string Pad(std::string s, size_t n = 60) {
    s.resize(n, ' ');
    return s;
}

std::string SiteName(int k) {
    char b[8];
    std::snprintf(b, sizeof b, "S%02d", k + 1);
    return b;
}

// The sites on a 5 x 4 grid, each moved by up to a quarter of the spacing
// (a fixed generator: the same network every run).
std::vector<std::array<double, 3>> SitePositions() {
    std::vector<std::array<double, 3>> out;
    uint32_t state = 20100701;
    auto jitter = [&] {
        state = state * 1664525u + 1013904223u;
        return (state / 4294967296.0 - 0.5) * kSpacing / 2;
    };
    for (int k = 0; k < kSites; ++k) {
        const double east = (k % 5) * kSpacing + jitter(), north = (k / 5) * kSpacing + jitter();
        const double lat = kLat0 + north / 111132.0, lon = kLon0 + east / (111320.0 * std::cos(kLat0 * M_PI / 180));
        std::array<double, 3> xyz{};
        BLHToXYZ(lat, lon, kHeight + 10 * std::sin(k), nullptr, xyz[0], xyz[1], xyz[2]);
        out.push_back(xyz);
    }
    return out;
}

std::string Calendar(gnss::models::GpsTime t) {
    const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(t);
    char b[64];
    std::snprintf(b, sizeof b, "%04u %02u %02u %02u %02u%11.7f", c.year, c.month, c.day, c.hour, c.minute, c.seconds);
    return b;
}

// Receiver noise of the simulated observations (m), each scaled by
// sqrt(1 + 1 / sin^2(elevation)): white noise and, as multipath makes it on
// real receivers, a Gauss-Markov part correlated over kNoiseTime, per
// satellite and band; the simulated vectors then have the double-difference
// phase residuals of real 30 s data (10 to 11 mm RMS above 12 degrees;
// 0759/3040: 8.6 mm). White noise at the engine's own weights instead trips
// its slip detector and its ambiguity fixing on every vector.
// The adjustment's sigma0 stays near 0.06 all the same (0.054 noise-free, 0.064
// with this noise, over 2 h): all 20 sites observe one session, so each
// vector's error is the difference of its two sites' errors and every loop
// closes within 0.1 mm, far inside the vectors' covariance (triangles of
// vectors from three separate 40-minute windows close to several mm). The
// sigma0 test needs independent vectors; on real data from separate
// sessions the engine's covariance is the vectors' scatter (0759/3040 in
// sessions of 5 and 10 minutes: sigma0 1.05 and 1.07).
constexpr double kCodeWhite = 0.1, kCodeCorrelated = 0.1, kPhaseWhite = 0.0005, kPhaseCorrelated = 0.002;
constexpr double kNoiseTime = 600;  // s

// Box-Muller over a small linear congruential generator: every run the same noise.
class Gaussian {
public:
    explicit Gaussian(uint32_t seed) : state_(seed * 2654435761u + 1u) {}
    double Next() {
        const double u1 = (Draw() + 0.5) / 4294967296.0, u2 = (Draw() + 0.5) / 4294967296.0;
        return std::sqrt(-2 * std::log(u1)) * std::cos(2 * M_PI * u2);
    }

private:
    uint32_t Draw() { return state_ = state_ * 1664525u + 1013904223u; }
    uint32_t state_;
};

// One site's day as RINEX 3.03 (C1C L1C C2W L2W), simulated at its position with receiver noise.
void SimulateSite(TXNV_Database& project, TXNV_Database& param, const std::array<double, 3>& at, const std::string& name,
                  const fs::path& file, int hours, uint32_t seed) {
    Gaussian noise(seed);
    // The correlated part per satellite and observation (C1, L1, P2, L2), of unit variance.
    std::map<int, std::array<double, 4>> correlated;
    const double phi = std::exp(-kInterval / kNoiseTime), drive = std::sqrt(1 - phi * phi);
    TQVX_Epoch sim(&project, &param, true);
    sim.SetIonoMode(3);
    sim.SetTropoModel(0);
    sim.SetEpochFlags((1u << 1) | (1u << 2) | (1u << 4) | (1u << 10) | (1u << 11));
    sim.LoadNavigation(kDay, kDay + hours * 3600 * gnss::models::kTicksPerSecond);
    sim.Solution.X = at[0], sim.Solution.Y = at[1], sim.Solution.Z = at[2];
    sim.UpdateTropoPosition();
    std::ofstream out(file);
    out << Pad("     3.03           OBSERVATION DATA    G") << "RINEX VERSION / TYPE\n";
    out << Pad(name) << "MARKER NAME\n";
    out << Pad(name + std::string(20 - name.size(), ' ') + "SIMULATED") << "REC # / TYPE / VERS\n";
    char xyz[80];
    std::snprintf(xyz, sizeof xyz, "%14.4f%14.4f%14.4f", at[0], at[1], at[2]);
    out << Pad(xyz) << "APPROX POSITION XYZ\n";
    out << Pad("G    4 C1C L1C C2W L2W") << "SYS / # / OBS TYPES\n";
    out << Pad("    30.000") << "INTERVAL\n";
    out << Pad("  " + Calendar(kDay) + "     GPS") << "TIME OF FIRST OBS\n";
    out << Pad("") << "END OF HEADER\n";
    for (int k = 0; k < hours * 3600 / kInterval; ++k) {
        const gnss::models::GpsTime t = kDay + static_cast<gnss::models::GpsTime>(k) * kInterval * gnss::models::kTicksPerSecond;
        const double position[4] = {at[0], at[1], at[2], 0};
        sim.SimulateFromPosition(position, t);
        const int n = std::min(sim.SlotCount(), 30);
        char line[64];
        std::snprintf(line, sizeof line, "> %s  0%3d\n", Calendar(t).c_str(), n);
        out << line;
        for (int i = 0; i < n; ++i) {
            const ObsSlotRecord& s = sim.Slot(i);
            std::snprintf(line, sizeof line, "G%02d", gnss::models::SatNumberToPrn(static_cast<gnss::models::SatNumber>(s.Sat)));
            out << line;
            const double sinEl = std::sin(std::isfinite(s.Elevation) ? std::max(s.Elevation, 0.05) : M_PI / 2);
            const double weight = std::sqrt(1 + 1 / (sinEl * sinEl));
            auto [state, fresh] = correlated.try_emplace(s.Sat);
            int n = 0;
            for (int item : {1, 2, 10, 11}) {
                double v = s.Items[item - 1].value;
                const bool phase = gnss::models::ItemKind(item) == 2;
                double& c = state->second[n++];
                c = fresh ? noise.Next() : phi * c + drive * noise.Next();
                v += weight * (phase ? kPhaseWhite * noise.Next() + kPhaseCorrelated * c
                                     : kCodeWhite * noise.Next() + kCodeCorrelated * c);
                if (phase) v /= gnss::models::CarrierWavelength(s.System, item, 0);
                std::snprintf(line, sizeof line, "%14.3f  ", v);
                out << line;
            }
            out << '\n';
        }
    }
}

struct Vector {
    int id;
    std::string base, rover;  // site names
};

// The network adjustment with site S01 held at its position and the network
// report of the adjusted project, as the program writes them.
void AdjustAndReport(const fs::path& project, const fs::path& reportDir) {
    fs::create_directories(reportDir);
    const fs::path param = reportDir / "Param.zqd";
    const fs::path bin = fs::path(MZ_BINARY_DIR) / "bin";
    fs::copy_file(bin / "paramclear.zqd", param, fs::copy_options::overwrite_existing);
    if (!LoadCoordLibraryFrom((bin / "libcrsmath.so").string())) std::fprintf(stderr, "no coordinate library\n"), std::exit(1);
    SetCrsDatabasePath((bin / "GeoData" / "CoordinateSystemDB.db3").string());
    auto db = TXNV_Database::Create(project.string(), TXNV_Database::DatabasesPassword());
    auto pdb = TXNV_Database::Create(param.string(), TXNV_Database::DatabasesPassword());
    Services().ParamDatabase = [&] { return pdb.get(); };
    Services().ProjectDatabase = [&] { return db.get(); };
    // S01 held: snapped to a reference point at its position.
    db->Execute(
        "INSERT INTO ReferencePoint (PointID, Name, X, Y, Z, SX, SY, SZ, SXY, SXZ, SYZ) SELECT 1, SiteName, X, Y, Z, "
        "0, 0, 0, 0, 0, 0 FROM Site WHERE SiteName = 'S01'");
    db->Execute("UPDATE Site SET SnapedObjType = 1, SnapID = 1 WHERE SiteName = 'S01'");
    TQVX_ProjectProperties props(db.get(), pdb.get());
    props.ProjectFile = project.string();
    props.Load(0, false);
    props.ProjectName = "network";
    props.ProjectFolder = reportDir.string() + "/";
    props.MakeCurrent();
    TQVX_Params params(pdb.get());
    SetProcessParams(&params);
    auto opener = SetReportFileOpener([](const std::string&) { return true; });
    {
        const TNetworkAdjustmentResult r = RunNetworkAdjustment(*db, props, 0);
        if (!r.ok) std::fprintf(stderr, "adjustment failed: %s\n", r.error.c_str()), std::exit(1);
        static bool told = false;
        if (!told) std::printf("adjustment: %s\n", r.Summary(95).c_str()), told = true;
        TQVX_ProcessManager manager(db.get(), pdb.get(), &props, nullptr);
        manager.ImportFiles({}, false);
        manager.LoadSolutions();
        manager.LoadSites();
        manager.LoadEdges();
        manager.LoadLoops();
        TQVX_YQVCoordSys geographic;
        geographic.LoadFromXml("GEODETIC", "WGS 84", wgs84::GeographicDefinition());
        TQVX_ReportManager reports(db.get(), &manager);
        reports.CoordSys = &geographic;
        reports.CoordKind = static_cast<uint8_t>(geographic.GetKind());
        reports.TimeMode = static_cast<uint8_t>(props.TimeMode);
        for (int i = 0; i < manager.Edges().Count(); ++i) reports.Items(1).push_back(manager.Edges().Items(i));
        for (int i = 0; i < manager.Sites().Count(); ++i) reports.Items(8).push_back(manager.Sites().Items(i));
        for (int i = 0; i < manager.Loops().Count(); ++i) reports.Items(11).push_back(manager.Loops().Items(i));
        if (reports.WriteReport(1).empty()) std::fprintf(stderr, "no network report\n"), std::exit(1);
    }
    SetReportFileOpener(std::move(opener));
    SetProcessParams(nullptr);
    ReleaseFactory();
    Services() = CoordSysServices{};
}

// Runs the argv lists n at a time; the wall time.
double AtOnce(const fs::path& folder, const std::vector<std::vector<std::string>>& runs, int n) {
    std::atomic<size_t> next{0};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < n; ++t)
        threads.emplace_back([&] {
            for (size_t i; (i = next++) < runs.size();) {
                mzp::EngineJob job;
                job.Folder = folder.string();
                job.Argv = runs[i];
                job.StdoutFile = (folder / ("hand" + std::to_string(i) + ".out")).string();
                job.StderrFile = (folder / ("hand" + std::to_string(i) + ".err")).string();
                job.TimeLimit = 3600;
                mzp::LocalPool::RunOne(job, Clock::time_point::max());
                if (!job.Succeeded())
                    std::fprintf(stderr, "%s failed: %s\n", runs[i][0].c_str(), job.Describe().c_str()), std::exit(1);
            }
        });
    for (std::thread& t : threads) t.join();
    return Seconds(Clock::now() - start);
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int workers = 8, hours = 24, repeat = 1;
    bool slurm = false;
    for (int i = 1; i < argc; ++i) {
        if (i + 1 < argc && std::strcmp(argv[i], "--workers") == 0) workers = std::clamp(std::atoi(argv[i + 1]), 1, 256);
        if (i + 1 < argc && std::strcmp(argv[i], "--hours") == 0) hours = std::clamp(std::atoi(argv[i + 1]), 1, 24);
        if (i + 1 < argc && std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--slurm") == 0) slurm = true;
        if (std::strcmp(argv[i], "--profile") == 0) setenv("MZ_PROFILE", "1", 1);
    }
    std::printf("machine: %u cores, load %s; %d workers, %d h at %d s\n", std::thread::hardware_concurrency(),
                LoadAverage().c_str(), workers, hours, kInterval);
    mztest::IsolatedFolder dir("bench-network-day-");
    const fs::path files = dir.Path() / "files";
    fs::create_directories(files);
    const std::string brdc = std::string(MZ_TESTDATA_DIR) + "/rinex/brdc1820.10n";
    const auto positions = SitePositions();
    {
        const auto start = Clock::now();
        auto nav = mztest::OpenProjectCopy(dir.Path() / "nav.wqa");
        auto param = mztest::OpenParamsCopy(dir.Path() / "Param.zqd");
        TQVX_RinexNavReader reader(brdc, nav.get());
        reader.Import();
        for (int k = 0; k < kSites; ++k)
            SimulateSite(*nav, *param, positions[k], SiteName(k), files / (SiteName(k) + "_1820.10o"), hours,
                         static_cast<uint32_t>(k + 1));
        std::printf("simulated %d sites in %.1f s\n", kSites, Seconds(Clock::now() - start));
    }
    const std::string program = std::string(MZ_BINARY_DIR) + "/bin/mzprocess";
    const fs::path project = dir.Path() / "network.wqa";
    std::vector<std::string> make{program, "--new", project.string()};
    for (int k = 0; k < kSites; ++k) make.push_back((files / (SiteName(k) + "_1820.10o")).string());
    make.push_back(brdc);
    benchrun::Run(dir.Path(), make);
    std::printf("project: %s", mzp::ReadWholeFile((dir.Path() / "run.out").string()).c_str());

    // The 50 shortest vectors: the maximum vector length between the 50th and the 51st.
    std::vector<Vector> vectors;
    {
        auto db = TXNV_Database::Create(project.string(), TXNV_Database::DatabasesPassword());
        struct Row {
            double length;
            Vector v;
        };
        std::vector<Row> rows;
        auto rs = db->OpenRecordset(
            "SELECT v.VectorID, a.Name AS A, b.Name AS B, sa.X AS AX, sa.Y AS AY, sa.Z AS AZ, sb.X AS BX, sb.Y AS BY, sb.Z AS BZ "
            "FROM Vector v JOIN Recordset a ON a.RecID = v.RecID1 JOIN Recordset b ON b.RecID = v.RecID2 "
            "JOIN Site sa ON sa.SiteID = a.SiteID JOIN Site sb ON sb.SiteID = b.SiteID");
        while (!rs->Eof()) {
            const double d = std::hypot(rs->GetDouble("AX") - rs->GetDouble("BX"), rs->GetDouble("AY") - rs->GetDouble("BY"),
                                        rs->GetDouble("AZ") - rs->GetDouble("BZ"));
            rows.push_back({d, {rs->GetInteger("VectorID"), rs->GetString("A"), rs->GetString("B")}});
            rs->MoveNext();
        }
        rs.reset();
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.length < b.length; });
        if (rows.size() <= kVectors) std::fprintf(stderr, "only %zu vectors\n", rows.size()), std::exit(1);
        const double limit = (rows[kVectors - 1].length + rows[kVectors].length) / 2;
        db->ExecuteBound("UPDATE Project SET MaxVectorLength = ?", {limit});
        for (size_t i = kVectors; i < rows.size(); ++i) db->ExecuteBound("DELETE FROM Vector WHERE VectorID = ?", {rows[i].v.id});
        for (int i = 0; i < kVectors; ++i) vectors.push_back(rows[static_cast<size_t>(i)].v);
        std::printf("%d vectors of %.1f to %.1f km (maximum vector length %.0f m)\n", kVectors, rows[0].length / 1000,
                    rows[kVectors - 1].length / 1000, limit);
    }

    // The anchor: every vector forward and backward by hand, mzprocess's
    // options for the project's defaults (12 degrees, both carriers).
    const fs::path hand = dir.Path() / "hand";
    fs::create_directories(hand);
    for (const char* d : {"forward", "backward"})
        std::ofstream(hand / (std::string(d) == "forward" ? "fwd.conf" : "bwd.conf"))
            << "pos1-posmode=static\npos1-frequency=l1+2\npos1-soltype=" << d
            << "\npos1-elmask=12\npos1-ionoopt=brdc\npos1-tropopt=saas\npos1-navsys=1\npos2-armode=continuous\n"
               "pos2-arthres=3\nout-solformat=xyz\nout-timeform=tow\nout-outstat=residual\nant2-postype=rinexhead\n";
    auto obs = [&](const std::string& site) { return (files / (site + "_1820.10o")).string(); };
    std::vector<std::vector<std::string>> rtklibRuns, ownRuns;
    for (const Vector& v : vectors)
        for (const std::string d : {"fwd", "bwd"}) {
            const std::string tag = std::to_string(v.id) + d;
            rtklibRuns.push_back(
                {"/usr/bin/rnx2rtkp", "-x", "0", "-k", d + ".conf", "-o", tag + ".pos", obs(v.rover), obs(v.base), brdc});
            std::vector<std::string> own{std::string(MZ_BINARY_DIR) + "/bin/mzbaseline",
                                         obs(v.rover),
                                         obs(v.base),
                                         brdc,
                                         "-m",
                                         "12",
                                         "-f",
                                         "2",
                                         "-o",
                                         tag + "-own.pos",
                                         "--stat",
                                         tag + "-own.pos.stat"};
            if (d == "bwd") own.push_back("--backward");
            ownRuns.push_back(own);
        }
    auto process = [&](const std::string& name, std::vector<std::string> extra) {
        const fs::path out = dir.Path() / name;
        fs::remove(out);
        std::vector<std::string> args{program, project.string(), out.string(), "--jobs", std::to_string(workers)};
        args.insert(args.end(), extra.begin(), extra.end());
        return benchrun::Run(dir.Path(), args);
    };
    auto adjust = [&](const std::string& name) {
        const fs::path copy = dir.Path() / ("adjusted-" + name);
        fs::copy_file(dir.Path() / name, copy, fs::copy_options::overwrite_existing);
        const auto start = Clock::now();
        AdjustAndReport(copy, dir.Path() / ("report-" + name));
        return Seconds(Clock::now() - start);
    };
    // The engine's inputs as mzprocess writes them from the project (a run
    // before the timing, its work folder kept): the same records, the
    // header's approximate position the project's, where the simulator's
    // files hold the true one, on which the engine's float solution
    // converges in fewer iterations.
    std::vector<std::vector<std::string>> writtenRuns;
    {
        process("written.wqa", {"--keep-work"});
        const std::string out = mzp::ReadWholeFile((dir.Path() / "run.out").string());
        const size_t at = out.find("work: ");
        if (at == std::string::npos) std::fprintf(stderr, "no kept work folder:\n%s", out.c_str()), std::exit(1);
        const fs::path kept = dir.Path() / "written";
        const fs::path work = out.substr(at + 6, out.find('\n', at) - at - 6);
        std::error_code ec;
        fs::rename(work, kept, ec);
        if (ec) fs::copy(work, kept, fs::copy_options::recursive), fs::remove_all(work);
        auto file = [](const fs::path& folder, const std::string& ext) {
            for (const auto& e : fs::directory_iterator(folder))
                if (e.path().extension().string().ends_with(ext)) return e.path().string();
            std::fprintf(stderr, "no %s file in %s\n", ext.c_str(), folder.c_str()), std::exit(1);
        };
        for (const Vector& v : vectors)
            for (const std::string d : {"fwd", "bwd"}) {
                const fs::path f = kept / ("v" + std::to_string(v.id));
                std::vector<std::string> own{std::string(MZ_BINARY_DIR) + "/bin/mzbaseline",
                                             file(f / "rover", "o"),
                                             file(f / "base", "o"),
                                             file(f / "base", "n"),
                                             "-m",
                                             "12",
                                             "-f",
                                             "2",
                                             "-o",
                                             (f / (d + "-hand.pos")).string(),
                                             "--stat",
                                             (f / (d + "-hand.pos.stat")).string()};
                if (d == "bwd") own.push_back("--backward");
                writtenRuns.push_back(own);
            }
    }
    std::map<std::string, double> best;
    auto keep = [&](const std::string& what, double s) {
        auto it = best.find(what);
        if (it == best.end() || s < it->second) best[what] = s;
    };
    std::string summaryOwn, summaryRtklib, profileOwn;
    for (int rep = 0; rep < repeat; ++rep) {
        keep("hand rnx2rtkp", AtOnce(hand, rtklibRuns, workers));
        keep("hand mzbaseline", AtOnce(hand, ownRuns, workers));
        keep("hand mzbaseline written", AtOnce(hand, writtenRuns, workers));
        keep("mzprocess", process("own.wqa", {}));
        summaryOwn = mzp::ReadWholeFile((dir.Path() / "run.out").string());
        profileOwn = mzp::ReadWholeFile((dir.Path() / "run.err").string());
        keep("adjust+report", adjust("own.wqa"));
        keep("mzprocess rnx2rtkp", process("rtklib.wqa", {"--engine-kind", "rtklib"}));
        summaryRtklib = mzp::ReadWholeFile((dir.Path() / "run.out").string());
    }
    if (getenv("MZ_PROFILE")) std::printf("mzprocess's stages (own engine):\n%s", profileOwn.c_str());
    std::printf("mzprocess (own engine): %s", summaryOwn.substr(0, 200).c_str());
    std::printf("\nmzprocess --engine-kind rtklib: %s\n", summaryRtklib.substr(0, 200).c_str());
    const double day = best["mzprocess"] + best["adjust+report"];
    std::printf(
        "network day, nothing configured (own engine, %d workers): processing %.1f s + adjustment and network report "
        "%.1f s = %.1f s wall (best of %d), load %s\n",
        workers, best["mzprocess"], best["adjust+report"], day, repeat, LoadAverage().c_str());
    // The hand runs read input files written before the timing; mzprocess
    // writes each vector's inputs from the project and stores its results
    // in it: a floor, as the like-for-like rows of bench_mzprocess count the
    // inputs written plainly.
    std::printf(
        "  anchor (a floor: its inputs written before the timing): mzbaseline by hand, %d runs %d at once: %.1f s; mzprocess is "
        "%.2f x its time\n",
        2 * kVectors, workers, best["hand mzbaseline"], best["mzprocess"] / best["hand mzbaseline"]);
    const double engine = best["hand mzbaseline written"];
    std::printf(
        "  like for like: mzbaseline by hand on the inputs mzprocess writes from the project, %d runs %d at once: %.1f s; "
        "mzprocess is %.2f x its time (%.2f of its speed), %.0f %% of its time outside the engine\n",
        2 * kVectors, workers, engine, best["mzprocess"] / engine, engine / best["mzprocess"],
        100 * (best["mzprocess"] - engine) / best["mzprocess"]);
    std::printf(
        "  rnx2rtkp by hand (a floor as well), %d runs %d at once: %.1f s; mzprocess --engine-kind rtklib %.1f s = %.2f x\n",
        2 * kVectors, workers, best["hand rnx2rtkp"], best["mzprocess rnx2rtkp"],
        best["mzprocess rnx2rtkp"] / best["hand rnx2rtkp"]);

    if (!slurm) return 0;
    mztest::SlurmCluster cluster(std::string(MZ_SOURCE_DIR) + "/tools/mzprocess/tests/slurm_cluster.py",
                                 (dir.Path() / "cluster").string(), workers);
    if (!cluster.Ready()) {
        std::printf("no Slurm cluster here: %s\n", cluster.why.c_str());
        return 0;
    }
    const fs::path shared = dir.Path() / "shared";
    fs::create_directories(shared);
    // The cluster's own cost: an array of 200 empty tasks, from submission
    // until squeue (asked every 0.1 s) lists none waiting or running.
    double emptyBest = 1e30;
    for (int rep = 0; rep < repeat; ++rep) {
        const auto start = Clock::now();
        benchrun::Run(shared, {"/usr/bin/sbatch", "--parsable", "--array=0-199", "--cpus-per-task=1", "--output=/dev/null",
                               "--wrap=/bin/true"});
        const std::string id = mzp::ReadWholeFile((shared / "run.out").string());
        for (;;) {
            benchrun::Run(
                shared, {"/usr/bin/squeue", "--noheader", "--states=PD,R,CG", "--jobs=" + id.substr(0, id.find_first_of(";\n"))});
            if (mzp::ReadWholeFile((shared / "run.out").string()).empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        emptyBest = std::min(emptyBest, Seconds(Clock::now() - start));
    }
    std::map<std::string, double> cl;
    for (int rep = 0; rep < repeat; ++rep) {
        for (const auto& [name, kind] : std::vector<std::pair<std::string, std::string>>{{"own", "own"}, {"rtklib", "rtklib"}}) {
            const double local = process("local-" + name + ".wqa", {"--engine-kind", kind});
            const double onCluster = process("slurm-" + name + ".wqa",
                                             {"--engine-kind", kind, "--scheduler", "slurm", "--shared-dir", shared.string()});
            cl["local " + name] = cl.count("local " + name) ? std::min(cl["local " + name], local) : local;
            cl["slurm " + name] = cl.count("slurm " + name) ? std::min(cl["slurm " + name], onCluster) : onCluster;
        }
    }
    std::printf("\nthe same project through the one-node Slurm cluster (%d CPUs, shared folder on the local disk), best of %d:\n",
                workers, repeat);
    std::printf("| engine | local pool, %d workers | Slurm, %d tasks at once | overhead per vector | per engine run |\n", workers,
                workers);
    std::printf("|---|---|---|---|---|\n");
    for (const std::string name : {"own", "rtklib"}) {
        const double a = cl["local " + name], b = cl["slurm " + name];
        std::printf("| %s | %.1f s | %.1f s | %+.3f s | %+.3f s |\n", name == "own" ? "mzbaseline" : "rnx2rtkp", a, b,
                    (b - a) * workers / kVectors, (b - a) * workers / (2 * kVectors));
    }
    std::printf(
        "overhead per vector: the wall time added, times the tasks at once, over the vectors (the cost one vector "
        "adds on a busy cluster)\n");
    std::printf("200 empty tasks (one array, %d CPUs): %.2f s, %.3f s of the cluster a task\n", workers, emptyBest,
                emptyBest * workers / 200);
    std::printf("load at the end: %s\n", LoadAverage().c_str());
    return 0;
}
