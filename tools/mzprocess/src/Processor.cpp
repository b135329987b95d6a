#include "Processor.h"
#include "EngineInputs.h"
#include "RunPlan.h"
#include "Runs.h"
#include "utils/OutputCheck.h"

#include "utils/Text.h"

#include "Engine.h"
#include "ProjectGuard.h"
#include "Settings.h"
#include "WorkerPool.h"

#include "core/BaseObject.h"
#include "core/Database.h"
#include "core/ResStrings.h"
#include "gnss/files/Antex.h"
#include "gnss/files/FileKind.h"
#include "gnss/files/Gzip.h"
#include "gnss/files/NgsAntinfo.h"
#include "gnss/files/RinexObs.h"
#include "utils/SatSystem.h"
#include "core/Folders.h"
#include "core/MessageDialog.h"
#include "core/Params.h"
#include "core/ProjectFiles.h"
#include "core/TextRoutines.h"
#include "core/Transaction.h"
#include "core/VersionControl.h"
#include "importexport/AntennaDatabase.h"
#include "gnss/Antenna.h"
#include "gnss/GpsTime.h"
#include "gnss/SatArray.h"
#include "gnss/Satellites.h"
#include "platform/ShellFolders.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "reports/ReportManager.h"
#include "project/Line.h"
#include "project/ProcessSettings.h"
#include "project/ProjectProperties.h"
#include "project/Recordset.h"
#include "project/Vector.h"
#include "rawfiles/PreciseClockFiles.h"
#include "rawfiles/ProcessingFiles.h"
#include "rawfiles/Rinex3Writer.h"
#include "utils/DurableReplace.h"
#include "utils/TempFolder.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
using namespace qvx;

namespace mzp {

const char* KindName(int kind) { return kind == 1 ? "kinematic" : kind == 2 ? "stop and go" : "static"; }

namespace {

std::string Fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// "2026-12-30 18:00" in UTC.
std::string NowText() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char b[32];
    std::strftime(b, sizeof b, "%Y-%m-%d %H:%M", &tm);
    return b;
}

// The satellite number of the program's numbering for an RTKLIB satellite.
int SatNumberOf(char system, int prn) {
    const int sys = gnss::models::SystemLetterToIndex(std::string(1, system), true);
    if (sys < 1) return 0;
    return gnss::models::MakeSatNumber(prn, sys);
}

double Wavelength(char system, int frequency) {
    const int sys = gnss::models::SystemLetterToIndex(std::string(1, system), true);
    const double w = gnss::models::CarrierWavelengthOrOne(sys, frequency == 2 ? 2 : 1, 0);
    return w > 0 ? w : 1;
}

// The scaled sigma of a formal one.
double Scaled(double sigma, double scale) { return std::max(sigma * scale, kSigmaFloor); }

// The stored epoch time an engine epoch stands for: the engine prints its
// epochs corrected by the receiver clock it estimates (a few milliseconds
// off the tags), so the nearest tag within 0.1 s is taken; -1 for none.
gnss::models::GpsTime JoinEpoch(const std::vector<gnss::models::GpsTime>& times, double seconds) {
    constexpr gnss::models::GpsTime kTolerance = gnss::models::kTicksPerSecond / 10;
    const gnss::models::GpsTime t = std::llround(seconds * gnss::models::kTicksPerSecond);
    auto it = std::lower_bound(times.begin(), times.end(), t);
    gnss::models::GpsTime best = -1;
    if (it != times.end() && *it - t <= kTolerance) best = *it;
    if (it != times.begin() && t - *std::prev(it) <= kTolerance && (best < 0 || t - *std::prev(it) < best - t))
        best = *std::prev(it);
    return best;
}

// A track's position on its solution row: the mean of the fixed epochs
// (all epochs when none is fixed), the sigmas and the rest of the last.
PosEpoch TrackMean(const std::vector<PosEpoch>& epochs) {
    bool anyFixed = false;
    for (const PosEpoch& e : epochs) anyFixed = anyFixed || e.Quality == 1;
    PosEpoch result = epochs.back();
    double sx = 0, sy = 0, sz = 0;
    int n = 0;
    for (const PosEpoch& e : epochs)
        if (e.Quality == 1 || !anyFixed) sx += e.X, sy += e.Y, sz += e.Z, ++n;
    result.X = sx / n, result.Y = sy / n, result.Z = sz / n;
    return result;
}

// A track's points: one RTK_Results row per solved epoch that joins one of
// the receiver's epochs, relative to the solution's base, with the
// epoch's carrier residuals where they are kept.
void WriteTrackEpochs(TXNV_Database& db, const TQVX_Solution& s, const std::string& site, const std::vector<PosEpoch>& epochs,
                      const std::vector<gnss::models::GpsTime>& roverTimes, double scale, const std::vector<SatResidual>* residuals) {
    std::multimap<gnss::models::GpsTime, const SatResidual*> byTime;
    if (residuals)
        for (const SatResidual& r : *residuals)
            if (r.Valid) byTime.emplace(std::llround((r.Week * 604800.0 + r.Tow) * gnss::models::kTicksPerSecond), &r);
    for (const PosEpoch& e : epochs) {
        const gnss::models::GpsTime t = JoinEpoch(roverTimes, e.GpsSeconds());
        if (t < 0) continue;
        const double sxx = std::pow(Scaled(e.Sx, scale), 2), syy = std::pow(Scaled(e.Sy, scale), 2),
                     szz = std::pow(Scaled(e.Sz, scale), 2);
        db.ExecuteBound(
            "INSERT INTO [RTK_Results] (SolutionID, GPSTime, numb, site, GPS, GLO, fix, dX, dY, dZ, sXX, sXY, sXZ, sYY, sYZ, sZZ, pdop, Enabled, Ratio, VX, VY, VZ) "
            "VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, True, ?, 0, 0, 0)",
            {s.ID, dao::Currency{t}, e.Satellites, site, e.Satellites, e.Quality == 1 ? 1 : 0,
             e.X - s.BaseX, e.Y - s.BaseY, e.Z - s.BaseZ, sxx, e.Cxy * scale * scale, e.Czx * scale * scale, syy,
             e.Cyz * scale * scale, szz, e.Ratio});
        if (!residuals) continue;
        dao::Variant id;
        db.QueryValueBound("SELECT Max (ResultID) FROM [RTK_Results]", {}, 0, id);
        const gnss::models::GpsTime rt = std::llround(e.GpsSeconds() * gnss::models::kTicksPerSecond);
        std::map<std::pair<int, int>, double> rows;
        for (auto [it, end] = byTime.equal_range(rt); it != end; ++it) {
            const SatResidual& r = *it->second;
            const int sn = SatNumberOf(r.System, r.Prn);
            if (sn > 0 && sn <= 239) rows[{sn, r.Frequency == 2 ? 1 : 0}] = r.PhaseResidual / Wavelength(r.System, r.Frequency);
        }
        for (const auto& [key, value] : rows)
            db.ExecuteBound("INSERT INTO [RTK_Residuals] (ResultID, SatNum, Chanell, Residual) VALUES (?, ?, ?, ?)",
                            {id, key.first, key.second, value});
    }
}

// Stop and go: each stop of the rover's record set gets the mean of the
// fixed epochs inside its span as a single-point solution; a free
// (stand-alone) stop is snapped to it.
void WriteStops(TXNV_Database& db, TQVX_Vector& v, TQVX_Solution& s, const std::vector<PosEpoch>& epochs,
                const std::vector<gnss::models::GpsTime>& roverTimes, double scale) {
    struct StopRow {
        int32_t id;
        gnss::models::GpsTime beg, end;
        int snap;
    };
    std::vector<StopRow> stops;
    {
        auto rs = db.OpenRecordsetBound("SELECT StopID, GPSTimeBeg, GPSTimeEnd, SnapedObjType FROM [Stops] WHERE StopRecID = ? ORDER BY GPSTimeBeg",
                                        {v.Rec2->ID});
        while (!rs->Eof()) {
            stops.push_back({rs->GetInteger("StopID"), rs->GetInt64("GPSTimeBeg"), rs->GetInt64("GPSTimeEnd"),
                             rs->GetInteger("SnapedObjType")});
            rs->MoveNext();
        }
    }
    for (const StopRow& stop : stops) {
        double sum[3] = {0, 0, 0}, sq[3] = {0, 0, 0}, formal[3] = {0, 0, 0};
        int n = 0;
        for (const PosEpoch& e : epochs) {
            const gnss::models::GpsTime t = JoinEpoch(roverTimes, e.GpsSeconds());
            if (t < stop.beg || t > stop.end || e.Quality != 1) continue;
            const double p[3] = {e.X - s.BaseX, e.Y - s.BaseY, e.Z - s.BaseZ};
            const double f[3] = {e.Sx, e.Sy, e.Sz};
            for (int k = 0; k < 3; ++k) sum[k] += p[k], sq[k] += p[k] * p[k], formal[k] += f[k];
            ++n;
        }
        if (n == 0) continue;
        double mean[3], sigma[3];
        for (int k = 0; k < 3; ++k) {
            mean[k] = sum[k] / n;
            // The scatter of the stop's epochs or the scaled formal sigma, whichever is larger.
            const double spread = n > 1 ? std::sqrt(std::max(0.0, (sq[k] - n * mean[k] * mean[k]) / (n - 1))) : 0;
            sigma[k] = std::max(spread, Scaled(formal[k] / n, scale));
        }
        db.ExecuteBound("INSERT INTO [SNG_Solution] (ParentSolutionID, VectorID, SiteID, StopID, dX, dY, dZ, SX, SY, SZ, CXY, CXZ, CYZ, Visible) "
                        "VALUES (?, ?, 0, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, True)",
                        {s.ID, v.ID, stop.id, mean[0], mean[1], mean[2], sigma[0], sigma[1], sigma[2]});
        if (stop.snap != 0) continue;
        dao::Variant id;
        db.QueryValueBound("SELECT Max (SolutionID) FROM [SNG_Solution]", {}, 0, id);
        db.ExecuteBound("UPDATE [Stops] SET SnapedObjType = 2, SnapID = ?, StopRMS = ?, X = ?, Y = ?, Z = ? WHERE StopID = ?",
                        {id, std::sqrt(sigma[0] * sigma[0] + sigma[1] * sigma[1] + sigma[2] * sigma[2]), s.BaseX + mean[0],
                         s.BaseY + mean[1], s.BaseZ + mean[2], stop.id});
    }
}

// The vector's satellite list as TQVX_Vector::GetSatellites gives it: the
// list read beforehand, stored as the rebuild stores it, when the vector
// still has none.
const TQVX_SatArrayNew& VectorSatellites(TQVX_Vector& v, VectorRun& run) {
    if (run.Satellites && (v.Satellites->Count() == 0 || v.Satellites->Items(0).IntervalCount() == 0)) {
        std::swap(v.Satellites, run.Satellites);
        run.Satellites.reset();
        v.Write();
        return *v.Satellites;
    }
    return v.GetSatellites();
}

// One processing of a project, in the order of its steps: the output's
// copy and the version check, the project loaded, the vectors listed and
// what to run decided, the engine runs, the results written in one
// transaction with the summary, and the output put in place.
class ProjectRun {
public:
    ProjectRun(const ProcessRequest& req, ProcessOutcome& outcome, std::string& error)
        : ctx_(req), req_(req), outcome_(outcome), error_(error), copy_(ctx_, outcome, error), p_(copy_.Objects()),
          plan_(req, p_), inputs_(ctx_, copy_) {}

    int Execute() {
        if (const int rc = copy_.Open(); rc != kExitProcessed) return rc;
        try {
            LoadProject();
            plan_.Make();
            RunEngines();
            if (copy_.Damaged()) return kExitNotProject;
            RunSinglePoints();
            WriteResults();
        } catch (const std::exception& e) {
            if (copy_.Damaged()) return kExitNotProject;
            error_ = copy_.Deadline().Passed() ? "processing failed: the project was still being read or written when its time ran out"
                                               : std::string("processing failed: ") + e.what();
            return kExitFailure;
        }
        return copy_.PutInPlace(plan_.EngineWhy());
    }

private:
    // The parameter copies, the input writers' connections (opened while
    // the project loads) and the project's objects.
    void LoadProject() {
        copy_.CopyParameters();
        inputs_.StartWriters();
        copy_.Load();
        inputs_.UseProject();
    }

    bool OnCluster() const { return ctx_.OnCluster(); }

    // The products given for single receivers, for a cluster run's fingerprint (none: nothing).
    std::string Products() const {
        std::string s;
        for (const std::string& f : req_.Products) s += "|" + fs::absolute(f).string();
        return s;
    }

    // The local workers, or the tasks of a cluster job with the vectors'
    // folders in its run folder (opened here, so that the folders are known).
    std::unique_ptr<JobPool> MakePool(size_t jobs, LocalPool::Clock::time_point deadline) {
        if (!OnCluster()) {
            folders_ = copy_.WorkFolder();
            inputs_.SetFolders(folders_);
            return std::make_unique<LocalPool>(req_.Jobs, deadline);
        }
        // What the tasks are made of: a run of the same name takes over only the jobs of the same project and options.
        const std::string options = req_.Engine + "|" + req_.EngineKind + "|" + req_.ArMode + "|" +
                                    std::to_string(req_.TimeLimitSeconds) + "|" + EngineProgram(req_.Engine) + "|" +
                                    OwnEngineProgram() + Products();
        auto pool = std::make_unique<SlurmPool>(req_.Cluster, jobs, Fingerprint(req_.In, options), req_.TimeLimitSeconds,
                                                deadline, copy_.WorkFolder(), req_.KeepWork);
        pool->Open();
        folders_ = pool->RunFolder();
        inputs_.SetFolders(folders_);
        if (pool->TookOver()) ctx_.Notes.push_back("the cluster jobs of an earlier run of this project were taken over");
        return pool;
    }

    // The outcome of a vector's jobs read by the worker that ran each.
    void ReadWhenDone(VectorRun& run) {
        // On a cluster the folders go with the run's folder, once the results are written.
        const bool keepFolder = req_.KeepWork || OnCluster();
        // Each run's results are parsed by the worker that ran it; the worker
        // that reads the second removes the vector's folder (unless kept), so
        // that the removal overlaps the other vectors' runs.
        auto unread = std::make_shared<std::atomic<int>>(2);
        auto read = [&run, unread, keepFolder] {
            if (--*unread > 0 || keepFolder) return;
            std::error_code ec;
            fs::remove_all(run.Inputs.Folder, ec);  // what stays goes with the work folder
        };
        // The own engine's last line says why it failed ("mzbaseline: ..."); rnx2rtkp's error stream is its progress.
        auto why = [&run](const EngineJob& j) -> std::string {
            if (!dynamic_cast<const OwnEngine*>(run.Engine) || j.Outcome != EngineJob::State::Done || j.Signal != 0)
                return {};
            const std::vector<std::string> lines = EngineLines(ReadWholeFile(j.StderrFile));
            return lines.empty() ? std::string() : ": " + lines.back();
        };
        run.Forward.Then = [&run, read, why] {
            if (!run.Forward.Succeeded()) run.ForwardWhy = why(run.Forward);
            if (run.Forward.Succeeded() && dynamic_cast<const OwnEngine*>(run.Engine))
                run.EngineNotes = EngineLines(ReadWholeFile(run.Forward.StderrFile));
            if (run.Forward.Succeeded()) {
                try {
                    run.ForwardEpochs = run.Engine->ReadEpochs(run.Inputs, Direction::Forward);
                    try {
                        run.Residuals = run.Engine->ReadResiduals(run.Inputs, Direction::Forward);
                    } catch (...) {
                        run.ResidualsError = std::current_exception();
                    }
                } catch (...) {
                    run.ForwardError = std::current_exception();
                }
            }
            read();
        };
        run.Backward.Then = [&run, read, why] {
            if (!run.Backward.Succeeded()) run.BackwardWhy = why(run.Backward);
            if (run.Backward.Succeeded()) {
                try {
                    run.BackwardEpochs = run.Engine->ReadEpochs(run.Inputs, Direction::Backward);
                } catch (...) {
                    run.BackwardError = std::current_exception();
                }
            }
            read();
        };
    }

    // A single receiver's outcome from its run's files.
    void CollectPoint(PointRun& run) {
        const EngineJob& job = run.Job;
        const fs::path folder = job.Folder;
        // The engine's notes: its lines but those of the files read and the result's figures.
        const std::vector<std::string> lines = EngineLines(ReadWholeFile(job.StderrFile));
        const std::string last = lines.empty() ? "" : lines.back();
        if (job.Succeeded())
            for (const std::string& line : lines) {
                if (line.rfind("ppp ", 0) == 0) continue;
                run.Notes.push_back(line);
                // "frame: IGb14 at epoch 2020.4822 (...)": the orbits' frame; the epoch is the stored one's.
                if (line.rfind("frame: ", 0) == 0) {
                    const std::string frame = line.substr(7, line.find(' ', 7) - 7);
                    if (!frame.empty() && frame != "none") run.Frame = frame;
                }
            }
        if (!job.Succeeded()) {
            // The own engine refusing the data (its exit code 1, its reason last) is no failure of the engine.
            if (job.Outcome == EngineJob::State::Done && job.Signal == 0 && job.ExitCode == 1 && !last.empty())
                run.Failure = "not positioned: " + last;
            else
                run.Failure = "the engine failed (" + job.Describe() + (last.empty() ? "" : ": " + last) + ")";
            return;
        }
        // Broadcast orbits give a metre or so: no known point for an adjustment to hold fixed.
        if (std::any_of(run.Notes.begin(), run.Notes.end(),
                        [](const std::string& n) { return n.rfind("WARNING: no precise orbits", 0) == 0; })) {
            run.Notes.clear();
            run.Failure = "not positioned: no precise orbits cover its data (the project's or those given with "
                          "--products); broadcast orbits give a metre or so";
            return;
        }
        std::vector<PosEpoch> epochs = ParsePosText(ReadWholeFile((folder / "ppp.pos").string()));
        if (epochs.empty()) {
            run.Failure = "the engine gave no solution";
            return;
        }
        run.Result = epochs.back();
        run.FirstSeconds = epochs.front().GpsSeconds();
        run.EpochsUsed = static_cast<int>(epochs.size());
        if (run.Kinematic) {
            run.Times = RoverEpochTimes(*p_.Db, run.Rec->ID, run.Rec->GPSTimeBeg, run.Rec->GPSTimeEnd);
            run.Epochs = std::move(epochs);
        }
        run.Positioned = true;
        // On a cluster the folder goes with the run's folder.
        if (!req_.KeepWork && !OnCluster()) {
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
    }

    // Each single receiver positioned alone: on this machine one after the
    // other, in this thread after the vectors'; on a cluster they were tasks
    // of the vectors' job (RunEngines) and their outcomes are read here.
    void RunSinglePoints() {
        if (OnCluster()) {
            for (PointRun& run : plan_.Points())
                if (run.Failure.empty() && run.Submitted) CollectPoint(run);
            return;
        }
        if (!plan_.PppReady()) return;
        const auto deadline = req_.BudgetSeconds > 0
                                  ? ctx_.Stage.Start() + std::chrono::milliseconds(static_cast<long long>(req_.BudgetSeconds * 1000))
                                  : LocalPool::Clock::time_point::max();
        int index = 0;
        for (PointRun& run : plan_.Points()) {
            if (!run.Failure.empty()) continue;
            ctx_.Progress.Write("Single receiver " + std::to_string(++index) + ": " + run.Name + ", precise point positioning");
            if (!inputs_.PreparePoint(run, plan_.Own())) continue;
            LocalPool::RunOne(run.Job, deadline);
            CollectPoint(run);
        }
    }

    // A single receiver's position: a reference point of group "PPP" in the
    // global frame at the data's mean epoch with its sigmas and
    // correlations, and the site placed on it and tied to it as a known
    // point, so that an adjustment holds it fixed.
    void WriteSinglePoint(PointRun& run) {
        TXNV_Database& db = *p_.Db;
        TQVX_Site* site = run.Rec->GetSite();
        const PosEpoch& f = run.Result;
        const double sx = std::max(f.Sx, kSigmaFloor), sy = std::max(f.Sy, kSigmaFloor), sz = std::max(f.Sz, kSigmaFloor);
        const auto corr = [](double c, double a, double b) { return a > 0 && b > 0 ? std::clamp(c / (a * b), -1.0, 1.0) : 0.0; };
        const double cxy = corr(f.Cxy, f.Sx, f.Sy), cxz = corr(f.Czx, f.Sx, f.Sz), cyz = corr(f.Cyz, f.Sy, f.Sz);
        const gnss::models::GpsTime mid = std::llround((run.FirstSeconds + f.GpsSeconds()) / 2 * gnss::models::kTicksPerSecond);
        const double epoch = GpsTimeToDecimalYear(mid);
        std::string comment = std::string(kSinglePointComment) + run.Frame + " at epoch " + Fmt("%.4f", epoch) +
                              "; epochs used " + std::to_string(run.EpochsUsed) + " of " +
                              std::to_string(run.Rec->EpochCount()) + "; sigmas " + Fmt("%.4f", sx) + " " + Fmt("%.4f", sy) + " " +
                              Fmt("%.4f", sz) + " m (X Y Z), correlations XY XZ YZ " + Fmt("%.3f", cxy) + " " +
                              Fmt("%.3f", cxz) + " " + Fmt("%.3f", cyz);
        for (const std::string& n : run.Notes) comment += "; " + n;
        const int32_t group = TQVX_Fiducial::GetGroupID(&db, kSinglePointGroup);
        // A resend replaces the site's earlier single-point position.
        db.ExecuteBound("DELETE FROM [ReferencePoint] WHERE Name = ? AND GroupID = ?", {site->SiteName, group});
        db.ExecuteBound("INSERT INTO [ReferencePoint] (Name, X, Y, Z, GroupID, Comment, SX, SY, SZ, SXY, SXZ, SYZ, Type, Epoch) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)",
                        // A reference point keeps covariances (m²), as the network adjustment weights it by.
                        {site->SiteName, f.X, f.Y, f.Z, group, comment, sx, sy, sz, cxy * sx * sy, cxz * sx * sz,
                         cyz * sy * sz, epoch});
        dao::Variant id;
        db.QueryValueBound("SELECT Max (PointID) FROM [ReferencePoint]", {}, 0, id);
        db.ExecuteBound("UPDATE [Site] SET X = ?, Y = ?, Z = ?, SnapedObjType = 1, SnapID = ?, FiducialName = ?, "
                        "FiducialGroupName = ?, FiducialSX = ?, FiducialSY = ?, FiducialSZ = ?, FiducialExists = -1 "
                        "WHERE SiteID = ?",
                        {f.X, f.Y, f.Z, id, site->SiteName, std::string(kSinglePointGroup), sx, sy, sz, site->ID});
        run.Written = true;
    }

    // A moving receiver's track: a kinematic solution of its record set and
    // of no vector, from the global frame's origin (its points are the
    // engine's ECEF positions), its points stored as a kinematic vector's
    // are, its frame and mean epoch in Frame, the method and the engine's
    // notes in its name.
    void WriteSingleTrack(PointRun& run) {
        TXNV_Database& db = *p_.Db;
        const gnss::models::GpsTime mid = std::llround((run.FirstSeconds + run.Result.GpsSeconds()) / 2 * gnss::models::kTicksPerSecond);
        // A resend replaces the record set's earlier track.
        for (const int32_t id : SingleReceiverSolutions(db, run.Rec->ID)) {
            db.ExecuteBound("DELETE FROM [RTK_Residuals] WHERE ResultID IN (SELECT ResultID FROM [RTK_Results] WHERE SolutionID = ?)", {id});
            db.ExecuteBound("DELETE FROM [RTK_Results] WHERE SolutionID = ?", {id});
            db.ExecuteBound("DELETE FROM [Solution] WHERE SolutionID = ?", {id});
        }
        TQVX_Solution s(&db, nullptr);
        s.SetKinematic(1);
        s.RecID = run.Rec->ID;
        s.Frame = run.Frame + " at " + Fmt("%.4f", GpsTimeToDecimalYear(mid));
        s.ProcessDateTime = gnss::models::GpsTimeToDateTime(CurrentGpsTime());
        s.BaseX = s.BaseY = s.BaseZ = 0;
        const std::vector<PosEpoch>& epochs = run.Epochs;
        const gnss::models::GpsTime first = JoinEpoch(run.Times, epochs.front().GpsSeconds()), last = JoinEpoch(run.Times, epochs.back().GpsSeconds());
        s.GPSTimeBeg = first >= 0 ? first : std::llround(epochs.front().GpsSeconds() * gnss::models::kTicksPerSecond);
        s.GPSTimeEnd = last >= 0 ? last : std::llround(epochs.back().GpsSeconds() * gnss::models::kTicksPerSecond);
        s.EpochCount = static_cast<int32_t>(epochs.size());
        if (epochs.size() > 1)
            s.Interval = (epochs.back().GpsSeconds() - epochs.front().GpsSeconds()) / static_cast<double>(epochs.size() - 1);
        const PosEpoch mean = TrackMean(epochs);
        s.dX = mean.X, s.dY = mean.Y, s.dZ = mean.Z;
        s.SX = static_cast<float>(std::max(mean.Sx, kSigmaFloor));
        s.SY = static_cast<float>(std::max(mean.Sy, kSigmaFloor));
        s.SZ = static_cast<float>(std::max(mean.Sz, kSigmaFloor));
        s.NumMeas = s.NumUsed = s.NumAmbig = static_cast<int32_t>(epochs.size());
        std::string name = kSingleTrackMethod;
        for (const std::string& n : run.Notes) name += "; " + n;
        s.Name = name.size() > 255 ? name.substr(0, 252) + "..." : name;
        // A float track: an adjustment holds none of its points.
        s.EnableForAdjust = false;
        s.Visible = true;
        s.Write();
        WriteTrackEpochs(db, s, run.Rec->Name, epochs, run.Times, 1.0, nullptr);
        run.Written = true;
    }

    // The engine runs, started as each vector's inputs are written.
    void RunEngines() {
        std::map<const EngineJob*, VectorRun*> owner;
        std::map<const VectorRun*, int> index;
        int vectorsTotal = 0;
        for (VectorRun& run : plan_.Vectors())
            if (run.Decided) {
                index[&run] = ++vectorsTotal;
                owner[&run.Forward] = owner[&run.Backward] = &run;
            }
        const int total = 2 * vectorsTotal;
        int done = 0;
        for (VectorRun& run : plan_.Vectors())
            if (run.Decided) {
                ctx_.Progress.Write("Vector 1 of " + std::to_string(vectorsTotal) + ": " + run.Name + ", " + KindName(run.Kind) + ", 0 %");
                break;
            }
        const auto deadline = req_.BudgetSeconds > 0
                                  ? LocalPool::Clock::now() + std::chrono::milliseconds(static_cast<long long>(req_.BudgetSeconds * 1000))
                                  : LocalPool::Clock::time_point::max();
        // On a cluster the single receivers are tasks of the same job.
        size_t points = 0;
        if (OnCluster() && plan_.PppReady())
            for (const PointRun& p : plan_.Points()) points += p.Failure.empty();
        // A cluster's run folder and jobs are made for a sound file only.
        if (OnCluster() && copy_.Damaged()) return;
        pool_ = MakePool(2 * static_cast<size_t>(vectorsTotal) + points, deadline);
        JobPool& pool = *pool_;
        // Called by the workers, one at a time; the maps above stay as they are meanwhile.
        pool.Start([&](EngineJob& j) {
            ++done;
            const auto it = owner.find(&j);
            if (it == owner.end()) return;  // a single receiver's
            const VectorRun* r = it->second;
            ctx_.Progress.Write("Vector " + std::to_string(index.at(r)) + " of " + std::to_string(vectorsTotal) + ": " + r->Name + ", " +
                            KindName(r->Kind) + ", " + std::to_string(done * 100 / std::max(total, 1)) + " %");
        });
        // The files are written by the writer threads, each with connections
        // of its own, and each vector's jobs start as soon as its inputs are there.
        std::vector<VectorRun*> toPrepare;
        for (VectorRun& run : plan_.Vectors()) {
            if (!run.Decided) continue;
            inputs_.Fill(run);
            toPrepare.push_back(&run);
        }
        ctx_.Stage("decided");
        std::vector<EngineJob*> jobs;
        std::mutex jobsLock;
        for (VectorRun* run : toPrepare) inputs_.Begin(*run, pool);
        inputs_.Write(toPrepare, [&](VectorRun& run, ReadConnections& c) {
            if (!run.Prepared) return;
            ReadWhenDone(run);
            {
                std::lock_guard<std::mutex> g(jobsLock);
                // The input's pages were checked while the first inputs were
                // written: no engine runs on a damaged file (Execute tells it).
                if (jobs.empty()) ctx_.Stage("first inputs written");
                if (jobs.empty() && copy_.Damaged()) throw std::runtime_error(copy_.Damage());
                jobs.push_back(&run.Forward);
                jobs.push_back(&run.Backward);
                if (jobs.size() == 2) ctx_.Stage("first runs handed over");
            }
            pool.Add(run.Forward);
            pool.Add(run.Backward);
            // Read while the vector's runs go on.
            ReadSatellites(run, c);
        });
        try {
            inputs_.Wait();
        } catch (...) {
            pool.Finish();
            throw;
        }
        ctx_.Stage("inputs written");
        // Where no vector's inputs could be written, the verdict is still awaited before the single receivers' runs.
        if (copy_.Damaged()) {
            pool.Finish();
            return;
        }
        if (points > 0) {
            int n = 0;
            for (PointRun& run : plan_.Points()) {
                if (!run.Failure.empty()) continue;
                ctx_.Progress.Write("Single receiver " + std::to_string(++n) + ": " + run.Name +
                                ", precise point positioning on the cluster");
                try {
                    if (inputs_.PreparePoint(run, plan_.Own())) pool.Add(run.Job);
                } catch (...) {
                    pool.Finish();
                    throw;
                }
            }
        }
        pool.Finish();

        ctx_.Stage("engine done");
        if (ctx_.Stage.On()) {
            double sum = 0;
            for (const EngineJob* j : jobs) sum += j->Seconds;
            std::cerr << "engine runs " << sum << " s in all\n";
        }
    }

    // Results, all in one transaction, with the summary in the project's comment.
    void WriteResults() {
        ctx_.Progress.Write("Writing results");
        TXNV_Database& db = *p_.Db;
        ScopedTransaction transaction(db);
        for (VectorRun& run : plan_.Vectors()) {
            if (!run.Prepared) continue;
            for (EngineJob* j : {&run.Forward, &run.Backward})
                if (!j->Note.empty()) run.Options.Notes.push_back(j->Note);
            for (EngineJob* j : {&run.Forward, &run.Backward})
                if (!j->Succeeded() && run.Failure.empty())
                    run.Failure = (j == &run.Forward ? "forward run: " : "backward run: ") + j->Describe() +
                                  (j == &run.Forward ? run.ForwardWhy : run.BackwardWhy);
            if (!run.Failure.empty()) continue;
            for (const std::exception_ptr& e : {run.ForwardError, run.BackwardError})
                if (e) std::rethrow_exception(e);
            if (run.ForwardEpochs.empty()) {
                run.Failure = "the engine gave no solution (no common epochs with data)";
                continue;
            }
            if (run.ResidualsError) std::rethrow_exception(run.ResidualsError);
            WriteSolution(run);
            run.Written = true;
        }
        for (PointRun& run : plan_.Points())
            if (run.Positioned) run.Kinematic ? WriteSingleTrack(run) : WriteSinglePoint(run);
        const std::string summary = Summary();
        std::string comment = p_.Props->Comment;
        if (!comment.empty() && comment.back() != '\n') comment += "\r\n";
        comment += summary;
        db.ExecuteBound("UPDATE [Project] SET Comment = ? WHERE ProjID = 0", {comment});
        transaction.Commit();
        ctx_.Stage("results written");
        outcome_.Summary = summary;
    }

    // The solution of a vector whose runs both gave epochs: the vector, its
    // sigmas, the residuals' statistics, the fix validation, and the rows
    // of its residuals, track epochs and stops.
    void WriteSolution(VectorRun& run) {
        TXNV_Database& db = *p_.Db;
        TQVX_ProjectProperties& props = *p_.Props;
        TQVX_Vector* v = run.Vector;
        const std::vector<PosEpoch>& fwd = run.ForwardEpochs;
        const std::vector<PosEpoch>& bwd = run.BackwardEpochs;
        const std::vector<SatResidual>& residuals = run.Residuals;
        const double scale = req_.SigmaScale;

        TQVX_Solution s(&db, v);
        s.SetSettingsID(run.SettingsRow);
        s.ProcessDateTime = gnss::models::GpsTimeToDateTime(CurrentGpsTime());
        s.BaseX = run.Inputs.BaseX, s.BaseY = run.Inputs.BaseY, s.BaseZ = run.Inputs.BaseZ;
        const std::vector<gnss::models::GpsTime>& roverTimes = run.RoverTimes;
        int fixedEpochs = 0;
        for (const PosEpoch& e : fwd) fixedEpochs += e.Quality == 1 ? 1 : 0;
        const PosEpoch& f = fwd.back();
        // The processed span: the epochs the engine solved.
        gnss::models::GpsTime first = JoinEpoch(roverTimes, fwd.front().GpsSeconds()), last = JoinEpoch(roverTimes, f.GpsSeconds());
        s.GPSTimeBeg = first >= 0 ? first : std::llround(fwd.front().GpsSeconds() * gnss::models::kTicksPerSecond);
        s.GPSTimeEnd = last >= 0 ? last : std::llround(f.GpsSeconds() * gnss::models::kTicksPerSecond);
        s.EpochCount = static_cast<int32_t>(fwd.size());

        const PosEpoch result = run.Kind != 0 ? TrackMean(fwd) : f;
        s.dX = result.X - s.BaseX, s.dY = result.Y - s.BaseY, s.dZ = result.Z - s.BaseZ;
        s.SX = static_cast<float>(Scaled(f.Sx, scale));
        s.SY = static_cast<float>(Scaled(f.Sy, scale));
        s.SZ = static_cast<float>(Scaled(f.Sz, scale));
        const auto corr = [](double c, double a, double b) { return a > 0 && b > 0 ? std::clamp(c / (a * b), -1.0, 1.0) : 0.0; };
        s.CXY = static_cast<float>(corr(f.Cxy, f.Sx, f.Sy));
        s.CXZ = static_cast<float>(corr(f.Czx, f.Sx, f.Sz));
        s.CYZ = static_cast<float>(corr(f.Cyz, f.Sy, f.Sz));
        s.Contrast = f.Ratio;

        // Residuals statistics: carrier residuals of the satellites the engine used.
        double sum2 = 0;
        int used = 0, measured = 0;
        std::map<int, bool> sats;
        for (const SatResidual& r : residuals) {
            ++measured;
            const int sn = SatNumberOf(r.System, r.Prn);
            if (sn > 0) sats[sn] = sats[sn] || r.Valid;
            if (!r.Valid) continue;
            ++used;
            sum2 += r.PhaseResidual * r.PhaseResidual;
        }
        s.NumMeas = measured;
        s.NumUsed = used;
        s.RmsResID = static_cast<float>(used ? std::sqrt(sum2 / used) : 0);
        int satsUsed = 0;
        for (const auto& [sn, u] : sats) satsUsed += u ? 1 : 0;
        s.SatUsed = satsUsed;
        s.NumAmbig = satsUsed > 0 ? satsUsed - 1 : 0;
        if (run.Kind != 0) {
            // A track counts epochs: all solved, those used, float and fixed.
            s.NumMeas = s.NumUsed = static_cast<int32_t>(fwd.size());
            s.NumAmbig = static_cast<int32_t>(fwd.size()) - fixedEpochs;
            s.NumFixed = fixedEpochs;
        }

        // Fix validation.
        if (run.Kind == 0) {
            const std::string why = run.Engine->FloatReason(fwd, bwd, run.Options, run.EngineNotes);
            run.Fixed = why.empty();
            run.Partial = why.rfind("partial fix: ", 0) == 0;
            run.FloatWhy = why;
            // A static solution counts ambiguities: the double differences
            // of the satellites used, all fixed or none. Whatever number of
            // epochs an engine writes, the count is the same.
            s.NumFixed = run.Fixed ? s.NumAmbig : 0;
        } else {
            run.Fixed = fixedEpochs > 0;
            if (!run.Fixed) run.FloatWhy = "no fixed epoch";
        }
        if (run.Kind == 0 && run.Options.ArMode == EngineOptions::Ambiguity::Off) run.FloatWhy = "float processing asked";
        // What the own engine found in the receivers' data is told with the
        // vector: an end's own notes (its clock's steps, a file without an
        // approximate position), the code noise it measured and weighted, and
        // whether it fixed GLONASS (the receivers' makes, by their files).
        for (const std::string& n : run.EngineNotes)
            if (n.rfind("base: ", 0) == 0 || n.rfind("rover: ", 0) == 0 || n.rfind("code noise measured: ", 0) == 0 ||
                n.rfind("GLONASS ambiguities ", 0) == 0)
                run.Options.Notes.push_back(n);
        // The program's readers (solution report, vector export, solution list)
        // take a static solution as fixed when ContrastRatio is 1 or more, and
        // an engine's ratio is never below 1. A solution the validation leaves
        // float therefore carries 0 there; Contrast keeps the engine's ratio.
        s.ContrastRatio = run.Kind != 0 || run.Fixed ? static_cast<float>(f.Ratio) : 0.0f;
        // The observations and satellites the engine used.
        bool second = run.Options.Frequencies >= 2;
        if (run.Options.Frequencies == 0)
            for (const SatResidual& r : residuals) second = second || (r.Valid && r.Frequency == 2);
        s.SetObs = (1u << 0) | (1u << 4) | (second ? (1u << 9) | (1u << 10) : 0u);
        if (s.Satellites) {
            s.Satellites->Assign(VectorSatellites(*v, run));
            for (int k = 0; k < s.Satellites->Count(); ++k) {
                TQVX_SatNew& sat = s.Satellites->Items(k);
                const auto it = sats.find(sat.Number);
                sat.SetUsed(it != sats.end() && it->second);
            }
        }
        s.EnableForAdjust = run.Fixed;
        s.HasResiduals = props.SaveResiduals && !residuals.empty();
        s.Write();

        if (s.HasResiduals && run.Kind == 0) {
            std::map<std::tuple<gnss::models::GpsTime, int, int>, double> rows;
            for (const SatResidual& r : residuals) {
                if (!r.Valid) continue;
                const int sn = SatNumberOf(r.System, r.Prn);
                if (sn <= 0 || sn > 239) continue;
                gnss::models::GpsTime t = JoinEpoch(roverTimes, r.Week * 604800.0 + r.Tow);
                if (t < 0) t = std::llround((r.Week * 604800.0 + r.Tow) * gnss::models::kTicksPerSecond);
                rows[{t, sn, r.Frequency == 2 ? 2 : 1}] = r.PhaseResidual / Wavelength(r.System, r.Frequency);
            }
            for (const auto& [key, value] : rows)
                db.ExecuteBound("INSERT INTO [Residuals] (SolutionID, GPSTime, SatNum, sv_ref, Flags, Residual) VALUES (?, ?, ?, 0, ?, ?)",
                                {s.ID, dao::Currency{std::get<0>(key)}, std::get<1>(key), std::get<2>(key), value});
        }
        if (run.Kind != 0)
            WriteTrackEpochs(db, s, v->Rec2->Name, fwd, roverTimes, scale, props.SaveResiduals ? &residuals : nullptr);
        if (run.Kind == 2) WriteStops(db, *v, s, fwd, roverTimes, scale);
    }

    // The summary appended to the project's comment.
    std::string Summary() const {
        int fixedCount = 0, floatCount = 0, partialCount = 0, failedCount = 0, leftOutCount = 0;
        for (const VectorRun& run : plan_.Vectors()) {
            if (run.Written) {
                if (run.Fixed) ++fixedCount; else if (run.Partial) ++partialCount; else ++floatCount;
            } else if (run.LeftOut) {
                ++leftOutCount;
            } else if (run.Failure.rfind("skipped", 0) != 0) {
                ++failedCount;
            }
        }
        std::string summary = NowText() + " mzprocess: " + std::to_string(plan_.Vectors().size()) + " vectors, " +
                              std::to_string(fixedCount) + " fixed, " + std::to_string(floatCount) + " float";
        if (partialCount) summary += ", " + std::to_string(partialCount) + " partial";
        if (failedCount) summary += ", " + std::to_string(failedCount) + " failed";
        if (plan_.Skipped()) summary += ", " + std::to_string(plan_.Skipped()) + " current";
        if (leftOutCount) summary += ", " + std::to_string(leftOutCount) + " left out";
        if (!plan_.Points().empty()) {
            int positioned = 0;
            for (const PointRun& run : plan_.Points()) positioned += run.Written ? 1 : 0;
            summary += ", " + std::to_string(plan_.Points().size()) + " single receiver" + (plan_.Points().size() == 1 ? "" : "s") +
                       ", " + std::to_string(positioned) + " positioned";
        }
        std::string details;
        // A note every prepared vector shares is told once.
        std::map<std::string, int> noteCount;
        int prepared = 0;
        for (const VectorRun& run : plan_.Vectors()) {
            if (!run.Prepared) continue;
            ++prepared;
            for (const std::string& n : run.Options.Notes) ++noteCount[n];
        }
        for (const VectorRun& run : plan_.Vectors()) {
            std::string why = !run.Failure.empty() ? run.Failure : run.Written && !run.Fixed ? "float: " + run.FloatWhy : "";
            if (!why.empty()) details += "; " + run.Name + ": " + why;
            for (const std::string& n : run.Options.Notes)
                if (!run.Prepared || prepared < 2 || noteCount[n] < prepared) details += "; " + run.Name + ": " + n;
        }
        if (prepared >= 2)
            for (const auto& [n, count] : noteCount)
                if (count == prepared) details += "; all vectors: " + n;
        for (const PointRun& run : plan_.Points()) {
            if (!run.Failure.empty()) details += "; " + run.Name + ": " + run.Failure;
            if (run.Written && run.Kinematic)
                details += "; " + run.Name + ": " + kSingleTrackMethod + ", " + std::to_string(run.Epochs.size()) + " epochs";
            for (const std::string& n : run.Notes) details += "; " + run.Name + ": " + n;
        }
        if (!plan_.EngineWhy().empty()) details += "; " + plan_.EngineWhy();
        for (const std::string& n : ctx_.Notes) details += "; " + n;
        summary += details;
        return summary;
    }

    RunContext ctx_;
    const ProcessRequest& req_;
    ProcessOutcome& outcome_;
    std::string& error_;
    ProjectCopy copy_;
    Project& p_;
    RunPlan plan_;
    EngineInputs inputs_;
    std::string folders_;               // where the vectors' folders go
    std::unique_ptr<JobPool> pool_;     // kept until the output is in place (a cluster run's folder with it)
};

}  // namespace

int CheckEngine(const std::string& engine, std::string& error, const std::string& kind) {
    // Without a kind, both: the default sends to rnx2rtkp what the own engine does not handle.
    if (kind != "rtklib") {
        OwnEngine e(OwnEngineProgram());
        if (!e.Check(error)) return kExitNoEngine;
        if (kind == "own") return kExitProcessed;
        // "ppp": whether projects of one receiver are processed (the own engine's precise point positioning).
        if (kind == "ppp") return e.CheckPpp(error) ? kExitProcessed : kExitNoEngine;
    }
    RtklibEngine e(EngineProgram(engine));
    if (!e.Check(error)) return kExitNoEngine;
    return kExitProcessed;
}

int CheckScheduler(const ClusterSettings& cluster, std::string& text) {
    return CheckCluster(cluster, text) ? kExitProcessed : kExitNoEngine;
}

int RunClusterTask(const std::string& file, std::string& error) {
    return RunTask(file, error) ? kExitProcessed : kExitFailure;
}

int ProcessProject(const ProcessRequest& req, ProcessOutcome& outcome, std::string& error) {
    InstallConsoleMessages();
    return ProjectRun(req, outcome, error).Execute();
}

}  // namespace mzp
