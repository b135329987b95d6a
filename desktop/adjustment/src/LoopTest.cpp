#include "adjustment/LoopTest.h"

#include "coordsys/legacy/CoordConverterNew.h"
#include "coordsys/legacy/LegacyTables.h"
#include "core/GeoRoutines.h"
#include "core/ProgramRecordset.h"
#include "core/Transaction.h"
#include "project/ProjectProperties.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <set>

namespace qvx {

TVectorFrame LegacyLocalFrame(TXNV_Database* paramDb, const adj::Vec3& origin) {
    double lat0, lon0, h0;
    XYZToBLH(origin[0], origin[1], origin[2], &kWGS84, lat0, lon0, h0);
    if (lon0 > 180) lon0 -= 360;
    std::shared_ptr<TQVX_CoordConverterNew> conv;
    if (paramDb) {
        try {
            TQVX_CoordSys cs(paramDb);
            cs.Load(744);
            TQVX_Datum wgs(paramDb);
            wgs.Load(104);
            if (cs.ID == 744) {
                cs.L0 = lon0;
                conv = std::make_shared<TQVX_CoordConverterNew>(paramDb);
                conv->SetSystems(cs, wgs);
                double e, n, h;
                if (!conv->Inverse(lon0, lat0, h0, e, n, h)) conv.reset();
            }
        } catch (const std::exception&) {
            conv.reset();
        }
    }
    if (!conv) {
        // One rotation for every vector, so that loop sums stay closed.
        const adj::Mat3 R = adj::LocalFrame(origin);
        return [R](const adj::Vec3&, const adj::Vec3& d) {
            adj::Vec3 out{};
            for (int a = 0; a < 3; ++a) out[a] = R[a][0] * d[0] + R[a][1] * d[1] + R[a][2] * d[2];
            return out;
        };
    }
    return [conv](const adj::Vec3& b, const adj::Vec3& d) {
        auto frame = [&](double x, double y, double z, adj::Vec3& out) {
            double lat, lon, h;
            XYZToBLH(x, y, z, &kWGS84, lat, lon, h);
            if (lon > 180) lon -= 360;
            conv->Inverse(lon, lat, h, out[0], out[1], out[2]);
        };
        adj::Vec3 p0{}, p1{};
        frame(b[0], b[1], b[2], p0);
        frame(b[0] + d[0], b[1] + d[1], b[2] + d[2], p1);
        return adj::Vec3{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    };
}

TLoopTestResult RobustLoopRms(TXNV_Database& db) {
    std::vector<TQVX_AdjustManager::TJudgedClosure> rows;
    auto rs = db.OpenRecordset("SELECT LoopID, SX, SY, SZ, EdgeCount FROM [Loop]");
    while (!rs->Eof()) {
        rows.push_back({rs->GetInteger("LoopID"),
                        {rs->GetDouble("SX"), rs->GetDouble("SY"), rs->GetDouble("SZ")},
                        rs->GetInteger("EdgeCount")});
        rs->MoveNext();
    }
    return RobustLoopRms(rows);
}

TLoopTestResult RobustLoopRms(const std::vector<TQVX_AdjustManager::TJudgedClosure>& loops) {
    struct Row {
        int32_t id;
        double sx, sy, sz;
        int32_t edges;
    };
    std::vector<Row> rows;
    for (const auto& l : loops) rows.push_back({l.LoopID, l.Closure[0], l.Closure[1], l.Closure[2], l.EdgeCount});
    TLoopTestResult r;
    r.loops = static_cast<int>(rows.size());
    std::set<int32_t> excluded;
    bool found = true;
    while (excluded.size() < rows.size() && found) {
        double s[3] = {0, 0, 0};
        int64_t edges = 0;
        for (const Row& w : rows)
            if (!excluded.count(w.id)) {
                s[0] += w.sx * w.sx, s[1] += w.sy * w.sy, s[2] += w.sz * w.sz;
                edges += w.edges;
            }
        if (edges == 0) break;  // nothing left to average over
        for (int a = 0; a < 3; ++a) r.rms[a] = std::sqrt(s[a] / static_cast<double>(edges));
        found = false;
        double mx[3] = {0, 0, 0};
        int32_t worst = 0;
        for (const Row& w : rows) {
            if (excluded.count(w.id)) continue;
            const double c[3] = {std::fabs(w.sx), std::fabs(w.sy), std::fabs(w.sz)};
            if (!(c[0] > 3 * r.rms[0] || c[1] > 3 * r.rms[1] || c[2] > 3 * r.rms[2])) continue;
            bool raised = false;
            for (int a = 0; a < 3; ++a)
                if (c[a] > mx[a]) {
                    mx[a] = c[a];
                    raised = true;
                }
            if (raised) {
                worst = w.id;
                found = true;
            }
        }
        if (found) excluded.insert(worst);
    }
    r.excluded = static_cast<int>(excluded.size());
    return r;
}

namespace {

struct Sol {
    int32_t id, beg, end;
    adj::Vec3 d, begPos;
    bool enabled;
};

// The static solutions with their begin sites' positions, by number.
std::vector<Sol> StaticSolutions(TXNV_Database& db) {
    std::vector<Sol> all;
    auto rs = db.OpenRecordset(
        "SELECT SO.SolutionID, SO.DX, SO.DY, SO.DZ, SO.BegSiteID, SO.EndSiteID, SO.EnableForAdjust, S.X AS SiteX, "
        "S.Y AS SiteY, S.Z AS SiteZ FROM [Solution] SO INNER JOIN [Site] S ON SO.BegSiteID = S.SiteID WHERE "
        "VectorType = 0 ORDER BY SO.SolutionID");
    while (!rs->Eof()) {
        all.push_back({rs->GetInteger("SolutionID"),
                       rs->GetInteger("BegSiteID"),
                       rs->GetInteger("EndSiteID"),
                       {rs->GetDouble("DX"), rs->GetDouble("DY"), rs->GetDouble("DZ")},
                       {rs->GetDouble("SiteX"), rs->GetDouble("SiteY"), rs->GetDouble("SiteZ")},
                       rs->GetBoolean("EnableForAdjust")});
        rs->MoveNext();
    }
    return all;
}

// The solutions of the loops judged good, and those the loops cannot tell from another.
std::set<int32_t> GoodLoopSolutions(TXNV_Database& db, const std::vector<int32_t>& suspectIDs) {
    std::set<int32_t> good(suspectIDs.begin(), suspectIDs.end());
    auto rs = db.OpenRecordset(
        "SELECT DISTINCT LE.EdgeID FROM [LoopEdges] LE INNER JOIN [Loop] L ON LE.LoopID = L.LoopID WHERE L.IsBad = "
        "FALSE");
    while (!rs->Eof()) {
        good.insert(rs->GetInteger("EdgeID"));
        rs->MoveNext();
    }
    return good;
}

// Whether two enabled solutions close a triangle with the disabled `s`
// (its vector `D` in the frame) within `lim`; `anyPair` whether any pair of
// solutions would form one.
bool ClosesATriangle(const Sol& s, const std::vector<Sol>& all, const adj::Vec3& D, const adj::Vec3& lim,
                     const std::function<adj::Vec3(const Sol&, double)>& conv, bool& anyPair) {
    bool closes = false;
    for (const Sol& e1 : all) {
        if (e1.id == s.id || (e1.beg != s.beg && e1.end != s.beg)) continue;
        const double sign1 = e1.beg == s.beg ? 1 : -1;
        for (const Sol& e2 : all) {
            if (e2.id == s.id || (e2.beg != s.end && e2.end != s.end)) continue;
            if (!(e1.beg == e2.beg || e1.end == e2.beg || e1.beg == e2.end || e1.end == e2.end)) continue;
            anyPair = true;
            if (!e1.enabled || !e2.enabled) continue;
            const double sign2 = e2.beg == s.end ? 1 : -1;
            const adj::Vec3 R1 = conv(e1, sign1), R2 = conv(e2, sign2);
            bool within = true;
            for (int a = 0; a < 3; ++a) within = within && std::fabs(R1[a] - R2[a] - D[a]) < lim[a];
            if (within) {
                closes = true;
                break;
            }
        }
        if (closes) break;
    }
    return closes;
}

}  // namespace

TLoopTestResult RunLoopTest(TXNV_Database& db, TXNV_Database* paramDb, const TQVX_ProjectProperties& props,
                            const std::function<void(int32_t, bool)>& onEnable) {
    auto set = [&](int32_t id, bool on) {
        SetSolutionEnabled(db, id, on);
        if (onEnable) onEnable(id, on);
    };
    // The judging frame: earth-centred, or the local frame at the first enabled solution's begin site.
    std::vector<Sol> all = StaticSolutions(db);
    TVectorFrame frame;
    if (!props.BlundersInXYZ && !all.empty()) {
        const Sol* first = &all.front();
        for (const Sol& s : all)
            if (s.enabled) {
                first = &s;
                break;
            }
        frame = LegacyLocalFrame(paramDb, first->begPos);
    }

    // A refusal leaves every table as it was: the manager clears the
    // network's results before the loops are judged.
    ScopedTransaction tx(db);
    TLoopTestResult found;
    std::vector<TQVX_AdjustManager::TJudgedClosure> judged;
    {
        TQVX_AdjustManager manager(&db, 3);
        manager.Frame = frame;
        manager.Mode2D = props.Mode2D;
        manager.OnEnable = onEnable;
        // Closures of vectors or sites with missing or unusable numbers
        // judge nothing: refused before any solution is enabled or disabled.
        if (manager.Loaded && !manager.BuildLoops()) {
            found.error = manager.Error;
            return found;
        }
        found.components = manager.ComponentCount;
        found.disabledByLoops = manager.Disabled;
        found.disabled = manager.DisabledIDs;
        judged = manager.JudgedClosures;
        found.suspects = manager.Suspects;
        found.suspectIDs = manager.SuspectIDs;
    }
    // Solutions of good loops enabled, all others disabled; a solution the
    // loops cannot tell from another stays enabled.
    const std::set<int32_t> good = GoodLoopSolutions(db, found.suspectIDs);
    {
        std::vector<int32_t> ids;
        auto rs = db.OpenRecordset("SELECT SolutionID FROM [Solution]");
        while (!rs->Eof()) {
            ids.push_back(rs->GetInteger("SolutionID"));
            rs->MoveNext();
        }
        rs.reset();
        for (int32_t id : ids) set(id, good.count(id) > 0);
    }
    for (Sol& s : all) s.enabled = good.count(s.id) > 0;

    // The RMS in the frame the triangles are judged in, of the loops written.
    TLoopTestResult result = RobustLoopRms(judged);
    result.components = found.components;
    result.disabledByLoops = std::move(found.disabledByLoops);
    result.suspects = std::move(found.suspects);
    result.suspectIDs = std::move(found.suspectIDs);
    const adj::Vec3 lim{3 * result.rms[0], 3 * result.rms[1], 3 * result.rms[2]};
    // A vector taken backwards is the same vector in the frame, negated.
    auto conv = [&](const Sol& s, double sign) {
        const adj::Vec3 d = frame ? frame(s.begPos, s.d) : s.d;
        return adj::Vec3{sign * d[0], sign * d[1], sign * d[2]};
    };
    // Every disabled solution closing a triangle within 3 RMS is enabled
    // again, and one in no triangle unless the loops found it a blunder.
    // Only enabled solutions vouch for it: two blunders of one triangle can
    // close it as well as two good vectors.
    const std::set<int32_t> located(found.disabled.begin(), found.disabled.end());
    for (Sol& s : all) {
        if (s.enabled) continue;
        const adj::Vec3 D = conv(s, 1);
        bool anyPair = false;
        const bool closes = ClosesATriangle(s, all, D, lim, conv, anyPair);
        if ((!anyPair && !located.count(s.id)) || closes) {
            set(s.id, true);
            s.enabled = true;
        }
    }
    for (const Sol& s : all)
        if (!s.enabled) result.disabled.push_back(s.id);
    tx.Commit();
    return result;
}

std::string TLoopTestResult::Summary() const {
    const auto mm = [](double v) {
        char t[32];
        std::snprintf(t, sizeof t, "%.1f", v * 1000);
        return std::string(t);
    };
    std::string out = "Loop test: " + std::to_string(loops) + (loops == 1 ? " loop" : " loops") + " in " +
                      std::to_string(components) + (components == 1 ? " sub-network" : " sub-networks");
    if (loops > 0)
        out += "; RMS per vector " + mm(rms[0]) + ", " + mm(rms[1]) + ", " + mm(rms[2]) + " mm, " + std::to_string(excluded) +
               (excluded == 1 ? " loop" : " loops") + " left out of it";
    if (!disabledByLoops.empty()) {
        out += "\nThe loops showed a blunder in:";
        for (const std::string& n : disabledByLoops) out += "\n  " + n;
    }
    out += "\n" + std::to_string(disabled.size()) + (disabled.size() == 1 ? " solution is" : " solutions are") +
           " disabled for the adjustment";
    if (!disabled.empty()) {
        out += ":";
        size_t shown = 0;
        for (int32_t id : disabled) {
            if (shown++ == 12) {
                out += " ...";
                break;
            }
            out += " " + std::to_string(id);
        }
    }
    for (const std::vector<std::string>& group : suspects) {
        out +=
            "\nThese solutions lie in exactly the same loops, so the loops cannot tell which of them is wrong; "
            "they stay enabled, check them:";
        for (const std::string& n : group) out += "\n  " + n;
    }
    return out;
}

int DisableBlunders(TXNV_Database& db, const std::function<void(int32_t, bool)>& onEnable) {
    std::vector<int32_t> ids;
    {
        auto rs = db.OpenRecordset(
            "SELECT DISTINCT S.SolutionID FROM [Net] N INNER JOIN [Solution] S ON N.SolutionID = S.SolutionID WHERE "
            "N.EdgeType = 3 AND N.SubNetID >= 0 AND S.VectorType = 0 AND S.EnableForAdjust = TRUE");
        while (!rs->Eof()) {
            ids.push_back(rs->GetInteger("SolutionID"));
            rs->MoveNext();
        }
    }
    for (int32_t id : ids) {
        SetSolutionEnabled(db, id, false);
        if (onEnable) onEnable(id, false);
    }
    return static_cast<int>(ids.size());
}

}  // namespace qvx
