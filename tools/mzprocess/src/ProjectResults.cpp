#include "ProjectResults.h"
#include "EngineInputs.h"

#include "core/BaseObject.h"
#include "core/ProgramDatabase.h"
#include "core/Transaction.h"
#include "processing/ProcessObjects.h"
#include "reports/ReportManager.h"
#include "gnss/TimeScales.h"
#include "gnss/SatArray.h"
#include "gnss/SatelliteSlots.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"
#include "utils/SatSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <tuple>

using namespace qvx;

namespace mzp {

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

// The epochs the engine fixed.
int FixedEpochs(const std::vector<PosEpoch>& epochs) {
    int n = 0;
    for (const PosEpoch& e : epochs) n += e.Quality == 1 ? 1 : 0;
    return n;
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
                      const std::vector<gnss::models::GpsTime>& roverTimes, double scale,
                      const std::vector<SatResidual>* residuals) {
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
            "INSERT INTO [RTK_Results] (SolutionID, GPSTime, numb, site, GPS, GLO, fix, dX, dY, dZ, sXX, sXY, sXZ, sYY, sYZ, "
            "sZZ, pdop, Enabled, Ratio, VX, VY, VZ) "
            "VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, True, ?, 0, 0, 0)",
            {s.ID, dao::Currency{t}, e.Satellites, site, e.Satellites, e.Quality == 1 ? 1 : 0, e.X - s.BaseX, e.Y - s.BaseY,
             e.Z - s.BaseZ, sxx, e.Cxy * scale * scale, e.Czx * scale * scale, syy, e.Cyz * scale * scale, szz, e.Ratio});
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
        auto rs = db.OpenRecordsetBound(
            "SELECT StopID, GPSTimeBeg, GPSTimeEnd, SnapedObjType FROM [Stops] WHERE StopRecID = ? ORDER BY GPSTimeBeg",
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
        db.ExecuteBound(
            "INSERT INTO [SNG_Solution] (ParentSolutionID, VectorID, SiteID, StopID, dX, dY, dZ, SX, SY, SZ, CXY, CXZ, CYZ, "
            "Visible) "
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

}  // namespace

// Results, all in one transaction, with the summary in the project's comment.
void ProjectResults::Write() {
    ctx_.Progress.Write("Writing results");
    TXNV_Database& db = *p_.Db;
    ScopedTransaction transaction(db);
    for (VectorRun& run : plan_.Vectors()) {
        if (!run.Prepared) continue;
        for (EngineJob* j : {&run.Forward, &run.Backward})
            if (!j->Note.empty()) run.Notes.push_back(j->Note);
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
// sigmas, the residuals' statistics, the engine's verdict on the fix, and
// the rows of its residuals, track epochs and stops.
void ProjectResults::WriteSolution(VectorRun& run) {
    TXNV_Database& db = *p_.Db;
    TQVX_ProjectProperties& props = *p_.Props;
    TQVX_Vector* v = run.Vector;
    TQVX_Solution s(&db, v);
    SolutionPosition(run, s);
    const std::map<int, bool> sats = ResidualStatistics(run, s);
    Verdict(run, s);
    SolutionSatellites(run, s, sats);
    s.EnableForAdjust = run.Fixed;
    s.HasResiduals = props.SaveResiduals && !run.Residuals.empty();
    s.Write();

    if (s.HasResiduals && run.Kind == 0) WriteResidualRows(run, s);
    if (run.Kind != 0)
        WriteTrackEpochs(db, s, v->Rec2->Name, run.ForwardEpochs, run.RoverTimes, req_.SigmaScale,
                         props.SaveResiduals ? &run.Residuals : nullptr);
    if (run.Kind == 2) WriteStops(db, *v, s, run.ForwardEpochs, run.RoverTimes, req_.SigmaScale);
}

// The solution's settings, span and position: the last forward epoch (a
// track's mean), its scaled sigmas and correlations and the engine's ratio.
void ProjectResults::SolutionPosition(VectorRun& run, TQVX_Solution& s) {
    const std::vector<PosEpoch>& fwd = run.ForwardEpochs;
    const double scale = req_.SigmaScale;
    s.SetSettingsID(run.SettingsRow);
    s.ProcessDateTime = gnss::models::GpsTimeToDateTime(CurrentGpsTime());
    s.BaseX = run.Inputs.BaseX, s.BaseY = run.Inputs.BaseY, s.BaseZ = run.Inputs.BaseZ;
    const std::vector<gnss::models::GpsTime>& roverTimes = run.RoverTimes;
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
}

// Residuals statistics: carrier residuals of the satellites the engine
// used (a track counts epochs instead); by satellite number, whether the
// engine used it.
std::map<int, bool> ProjectResults::ResidualStatistics(VectorRun& run, TQVX_Solution& s) {
    double sum2 = 0;
    int used = 0, measured = 0;
    std::map<int, bool> sats;
    for (const SatResidual& r : run.Residuals) {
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
        const int32_t epochs = static_cast<int32_t>(run.ForwardEpochs.size()), fixed = FixedEpochs(run.ForwardEpochs);
        s.NumMeas = s.NumUsed = epochs;
        s.NumAmbig = epochs - fixed;
        s.NumFixed = fixed;
    }
    return sats;
}

// Whether the fix stands, as the engine decided it, and the engine's notes on the receivers' data.
void ProjectResults::Verdict(VectorRun& run, TQVX_Solution& s) {
    const std::vector<PosEpoch>& fwd = run.ForwardEpochs;
    if (run.Kind == 0) {
        const std::string why = run.Engine->FloatReason(fwd, run.EngineNotes);
        run.Fixed = why.empty();
        run.Partial = why.rfind("partial fix: ", 0) == 0;
        run.FloatWhy = why;
        // A static solution counts ambiguities: the double differences
        // of the satellites used, all fixed or none. Whatever number of
        // epochs an engine writes, the count is the same.
        s.NumFixed = run.Fixed ? s.NumAmbig : 0;
    } else {
        run.Fixed = FixedEpochs(fwd) > 0;
        if (!run.Fixed) run.FloatWhy = "no fixed epoch";
    }
    if (run.Kind == 0 && !run.Settings.Options.FixAmbiguities) run.FloatWhy = "float processing asked";
    // What the own engine found in the receivers' data is told with the
    // vector: an end's own notes (its clock's steps, a file without an
    // approximate position), the code noise it measured and weighted, and
    // whether it fixed GLONASS (the receivers' makes, by their files).
    for (const std::string& n : run.EngineNotes)
        if (n.rfind("base: ", 0) == 0 || n.rfind("rover: ", 0) == 0 || n.rfind("code noise measured: ", 0) == 0 ||
            n.rfind("GLONASS ambiguities ", 0) == 0)
            run.Notes.push_back(n);
    // The program's readers (solution report, vector export, solution list)
    // take a static solution as fixed when ContrastRatio is 1 or more, and
    // an engine's ratio is never below 1. A solution the engine leaves
    // float therefore carries 0 there; Contrast keeps the engine's ratio.
    s.ContrastRatio = run.Kind != 0 || run.Fixed ? static_cast<float>(fwd.back().Ratio) : 0.0f;
}

// The observations and satellites the engine used.
void ProjectResults::SolutionSatellites(VectorRun& run, TQVX_Solution& s, const std::map<int, bool>& sats) {
    bool second = run.Settings.Options.Frequencies >= 2;
    if (run.Settings.Options.Frequencies == 0)
        for (const SatResidual& r : run.Residuals) second = second || (r.Valid && r.Frequency == 2);
    s.SetObs = (1u << 0) | (1u << 4) | (second ? (1u << 9) | (1u << 10) : 0u);
    if (!s.Satellites) return;
    s.Satellites->Assign(VectorSatellites(*run.Vector, run));
    for (int k = 0; k < s.Satellites->Count(); ++k) {
        TQVX_SatNew& sat = s.Satellites->Items(k);
        const auto it = sats.find(sat.Number);
        sat.SetUsed(it != sats.end() && it->second);
    }
}

// A static solution's carrier residuals, in cycles, by epoch, satellite and carrier.
void ProjectResults::WriteResidualRows(VectorRun& run, const TQVX_Solution& s) {
    std::map<std::tuple<gnss::models::GpsTime, int, int>, double> rows;
    for (const SatResidual& r : run.Residuals) {
        if (!r.Valid) continue;
        const int sn = SatNumberOf(r.System, r.Prn);
        if (sn <= 0 || sn > 239) continue;
        gnss::models::GpsTime t = JoinEpoch(run.RoverTimes, r.Week * 604800.0 + r.Tow);
        if (t < 0) t = std::llround((r.Week * 604800.0 + r.Tow) * gnss::models::kTicksPerSecond);
        rows[{t, sn, r.Frequency == 2 ? 2 : 1}] = r.PhaseResidual / Wavelength(r.System, r.Frequency);
    }
    for (const auto& [key, value] : rows)
        p_.Db->ExecuteBound(
            "INSERT INTO [Residuals] (SolutionID, GPSTime, SatNum, sv_ref, Flags, Residual) VALUES (?, ?, ?, 0, ?, ?)",
            {s.ID, dao::Currency{std::get<0>(key)}, std::get<1>(key), std::get<2>(key), value});
}

// The summary appended to the project's comment.
std::string ProjectResults::Summary() const {
    int fixedCount = 0, floatCount = 0, partialCount = 0, failedCount = 0, leftOutCount = 0;
    for (const VectorRun& run : plan_.Vectors()) {
        if (run.Written) {
            if (run.Fixed)
                ++fixedCount;
            else if (run.Partial)
                ++partialCount;
            else
                ++floatCount;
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
        for (const std::string& n : run.Notes) ++noteCount[n];
    }
    for (const VectorRun& run : plan_.Vectors()) {
        std::string why = !run.Failure.empty() ? run.Failure : run.Written && !run.Fixed ? "float: " + run.FloatWhy : "";
        if (!why.empty()) details += "; " + run.Name + ": " + why;
        for (const std::string& n : run.Notes)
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

// A single receiver's position: a reference point of group "PPP" in the
// global frame at the data's mean epoch with its sigmas and
// correlations, and the site placed on it and tied to it as a known
// point, so that an adjustment holds it fixed.
void ProjectResults::WriteSinglePoint(PointRun& run) {
    TXNV_Database& db = *p_.Db;
    TQVX_Site* site = run.Rec->GetSite();
    const PosEpoch& f = run.Result;
    const double sx = std::max(f.Sx, kSigmaFloor), sy = std::max(f.Sy, kSigmaFloor), sz = std::max(f.Sz, kSigmaFloor);
    const auto corr = [](double c, double a, double b) { return a > 0 && b > 0 ? std::clamp(c / (a * b), -1.0, 1.0) : 0.0; };
    const double cxy = corr(f.Cxy, f.Sx, f.Sy), cxz = corr(f.Czx, f.Sx, f.Sz), cyz = corr(f.Cyz, f.Sy, f.Sz);
    const gnss::models::GpsTime mid = std::llround((run.FirstSeconds + f.GpsSeconds()) / 2 * gnss::models::kTicksPerSecond);
    const double epoch = GpsTimeToDecimalYear(mid);
    // The epochs of its data: those of the record set's span, as exported to the engine;
    // the first and last it solved as stored (the engine's are corrected by the receiver clock).
    const std::vector<gnss::models::GpsTime> times = RoverEpochTimes(db, run.Rec->ID, run.Rec->GPSTimeBeg, run.Rec->GPSTimeEnd);
    const size_t epochs = times.size();
    gnss::models::GpsTime first = JoinEpoch(times, run.FirstSeconds), last = JoinEpoch(times, f.GpsSeconds());
    if (first < 0) first = std::llround(run.FirstSeconds * gnss::models::kTicksPerSecond);
    if (last < 0) last = std::llround(f.GpsSeconds() * gnss::models::kTicksPerSecond);
    std::string comment = std::string(kSinglePointComment) + run.Frame + " at epoch " + Fmt("%.4f", epoch) + "; epochs used " +
                          std::to_string(run.EpochsUsed) + " of " + std::to_string(epochs) + "; sigmas " + Fmt("%.4f", sx) + " " +
                          Fmt("%.4f", sy) + " " + Fmt("%.4f", sz) + " m (X Y Z), correlations XY XZ YZ " + Fmt("%.3f", cxy) +
                          " " + Fmt("%.3f", cxz) + " " + Fmt("%.3f", cyz);
    for (const std::string& n : run.Notes) comment += "; " + n;
    const int32_t group = TQVX_Fiducial::GetGroupID(&db, kSinglePointGroup);
    // A resend replaces the site's earlier single-point position.
    db.ExecuteBound("DELETE FROM [ReferencePoint] WHERE Name = ? AND GroupID = ?", {site->SiteName, group});
    db.ExecuteBound(
        "INSERT INTO [ReferencePoint] (Name, X, Y, Z, GroupID, Comment, SX, SY, SZ, SXY, SXZ, SYZ, Type, Epoch, "
        "EpochsUsed, EpochCount, GPSTimeBeg, GPSTimeEnd) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?)",
        // A reference point keeps covariances (m²), as the network adjustment weights it by.
        {site->SiteName, f.X, f.Y, f.Z, group, comment, sx, sy, sz, cxy * sx * sy, cxz * sx * sz, cyz * sy * sz, epoch,
         run.EpochsUsed, static_cast<int32_t>(epochs), dao::Currency{first}, dao::Currency{last}});
    dao::Variant id;
    db.QueryValueBound("SELECT Max (PointID) FROM [ReferencePoint]", {}, 0, id);
    db.ExecuteBound(
        "UPDATE [Site] SET X = ?, Y = ?, Z = ?, SnapedObjType = 1, SnapID = ?, FiducialName = ?, "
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
void ProjectResults::WriteSingleTrack(PointRun& run) {
    TXNV_Database& db = *p_.Db;
    const gnss::models::GpsTime mid =
        std::llround((run.FirstSeconds + run.Result.GpsSeconds()) / 2 * gnss::models::kTicksPerSecond);
    // A resend replaces the record set's earlier track.
    for (const int32_t id : SingleReceiverSolutions(db, run.Rec->ID)) {
        db.ExecuteBound("DELETE FROM [RTK_Residuals] WHERE ResultID IN (SELECT ResultID FROM [RTK_Results] WHERE SolutionID = ?)",
                        {id});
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
    const gnss::models::GpsTime first = JoinEpoch(run.Times, epochs.front().GpsSeconds()),
                                last = JoinEpoch(run.Times, epochs.back().GpsSeconds());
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

}  // namespace mzp
