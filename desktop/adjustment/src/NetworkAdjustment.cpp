#include "adjustment/NetworkAdjustment.h"

#include "core/ProgramRecordset.h"
#include "core/Transaction.h"
#include "project/ProjectProperties.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>

namespace qvx {

namespace {

double Confidence(int32_t level) { return (level == 68 || level == 95 || level == 99 ? level : 95) / 100.0; }

adj::Mat3 EdgeCovariance(const TEdge& e) { return adj::CovarianceFromSigmas(e.SX, e.SY, e.SZ, e.CXY, e.CXZ, e.CYZ); }

// A reference point stores its covariances themselves (m²), not correlations.
adj::Mat3 ReferenceCovariance(const TFiducial& f) {
    return {{{f.SX * f.SX, f.SXY, f.SXZ}, {f.SXY, f.SY * f.SY, f.SYZ}, {f.SXZ, f.SYZ, f.SZ * f.SZ}}};
}

// The first fault of the input, naming the solution, site or reference point, or empty.
std::string InputFault(const TQVX_AdjustManager& manager, adj::Datum datum) {
    if (std::string fault = manager.InputFault(); !fault.empty()) return fault;
    if (datum != adj::Datum::Weighted && datum != adj::Datum::FixedAndWeighted) return {};
    for (const TFiducial& f : manager.SubNet->Vertices) {
        if (!(f.PlaneFixed || f.HeightFixed)) continue;
        const bool sigmas = f.SX > 0 || f.SY > 0 || f.SZ > 0;
        // Weighted by nothing it would constrain nothing: the user meant it to hold.
        if (!sigmas && datum == adj::Datum::Weighted)
            return "Site " + SiteName(f) + (f.ReferenceID > 0 ? " (reference point " + std::to_string(f.ReferenceID) + ")" : "") +
                   " is held but has no sigmas to weight it by: give it sigmas, or choose \"Fixed and weighted\" to "
                   "hold it fixed";
        if (sigmas && !adj::PositiveDefinite(ReferenceCovariance(f)))
            return "Reference point " + std::to_string(f.ReferenceID) + " of site " + SiteName(f) +
                   ": its covariance (SX, SY, SZ, SXY, SXZ, SYZ) is not positive definite";
    }
    return {};
}

adj::Mat3 Scale(adj::Mat3 m, double f) {
    for (auto& row : m)
        for (double& x : row) x *= f;
    return m;
}

adj::Mat3 ToLocal(const adj::Vec3& at, const adj::Mat3& c) {
    const adj::Mat3 R = adj::LocalFrame(at);
    adj::Mat3 t{}, out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) t[i][j] += R[i][k] * c[k][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) out[i][j] += t[i][k] * R[j][k];
    return out;
}

struct ComponentRun {
    std::vector<adj::LsqPoint> points;
    std::vector<adj::LsqVector> vectors;
    std::vector<uint8_t> type;
    adj::LsqResult result;
    std::vector<std::vector<size_t>> suspects;  // vectors in exactly the same loops, by index
};

// Whether the active vectors other than those skipped join a and b.
bool Connected(const ComponentRun& run, int a, int b, size_t skip1, size_t skip2) {
    std::vector<std::vector<int>> next(run.points.size());
    for (size_t k = 0; k < run.vectors.size(); ++k)
        if (run.vectors[k].active && k != skip1 && k != skip2) {
            next[run.vectors[k].from].push_back(run.vectors[k].to);
            next[run.vectors[k].to].push_back(run.vectors[k].from);
        }
    std::vector<bool> seen(run.points.size(), false);
    std::vector<int> stack{a};
    seen[a] = true;
    while (!stack.empty()) {
        const int v = stack.back();
        stack.pop_back();
        if (v == b) return true;
        for (int w : next[v])
            if (!seen[w]) seen[w] = true, stack.push_back(w);
    }
    return false;
}

// The active vectors that lie in exactly the loops vector k lies in: each
// is in a loop, and without k in none (a site reached only through both).
// Their residuals share every closure, and no test tells which is wrong.
std::vector<size_t> SameLoops(const ComponentRun& run, size_t k) {
    std::vector<size_t> out;
    const size_t none = run.vectors.size();
    for (size_t j = 0; j < run.vectors.size(); ++j) {
        const adj::LsqVector& v = run.vectors[j];
        if (j == k || !v.active) continue;
        if (Connected(run, v.from, v.to, j, none) && !Connected(run, v.from, v.to, j, k)) out.push_back(j);
    }
    return out;
}

// Adjusts, then handles the blunders the tau test finds as the settings say.
void AdjustWithBlunders(ComponentRun& run, const adj::LsqOptions& options, bool tauTest, int blunderMode) {
    const size_t n = run.vectors.size();
    run.type.assign(n, kEdgeGood);
    run.result = adj::AdjustNetwork(run.points, run.vectors, options);
    if (!tauTest) return;
    for (size_t pass = 0; pass < 4 * n + 4; ++pass) {
        const adj::LsqResult& r = run.result;
        if (r.tauCritical <= 0) return;
        int worst = -1;
        double worstRatio = 1;
        for (size_t k = 0; k < n; ++k) {
            if (!run.vectors[k].active || (blunderMode == 2 && run.type[k] == kEdgeBlunder)) continue;
            if (std::any_of(run.suspects.begin(), run.suspects.end(),
                            [&](const std::vector<size_t>& g) { return std::find(g.begin(), g.end(), k) != g.end(); }))
                continue;
            for (int a = 0; a < 3; ++a) {
                const double ratio = r.tau[k][a] / r.tauCritical;
                if (ratio > worstRatio) {
                    worstRatio = ratio;
                    worst = static_cast<int>(k);
                }
            }
        }
        if (worst < 0) return;
        if (std::vector<size_t> twins = SameLoops(run, static_cast<size_t>(worst)); !twins.empty()) {
            // The worst vector and those in exactly its loops: named as a
            // group, none rejected, and tested no more; unless only flagged,
            // down-weighted together so that their closures spoil no other
            // vector's test.
            twins.insert(twins.begin(), static_cast<size_t>(worst));
            std::sort(twins.begin(), twins.end());
            for (size_t k : twins) {
                run.type[k] = blunderMode == 2 ? kEdgeBlunder : kEdgeDownWeighted;
                if (blunderMode != 2) run.vectors[k].cov = Scale(run.vectors[k].cov, worstRatio * worstRatio);
            }
            run.suspects.push_back(std::move(twins));
            run.result = adj::AdjustNetwork(run.points, run.vectors, options);
            continue;
        }
        if (blunderMode == 2) {
            run.type[worst] = kEdgeBlunder;  // flagged only; the user disables it
            continue;
        }
        if (blunderMode == 1) {
            run.type[worst] = kEdgeDownWeighted;
            run.vectors[worst].cov = Scale(run.vectors[worst].cov, worstRatio * worstRatio);
        } else {
            run.type[worst] = kEdgeBlunder;
            run.vectors[worst].active = false;
        }
        try {
            run.result = adj::AdjustNetwork(run.points, run.vectors, options);
        } catch (const adj::ELsqNoDatum&) {
            // Taking the vector out left the network without a datum: keep it in, flagged.
            run.vectors[worst].active = true;
            run.result = adj::AdjustNetwork(run.points, run.vectors, options);
            return;
        }
    }
}

// The statistics row of a sub-network, with the settings that were used
// (the datum as it was applied) for the report to print.
void WriteStatistics(TXNV_Database& db, int32_t subNet, const adj::LsqResult& r, const TQVX_ProjectProperties& props,
                     adj::Datum datum) {
    auto rs = db.OpenRecordsetBound("SELECT * FROM [Project] WHERE ProjID = ?", {subNet});
    if (rs->Eof()) {
        auto main = db.OpenRecordset("SELECT Name FROM [Project] WHERE ProjID = 0");
        rs->AddNew();
        rs->SetValue("ProjID", subNet);
        if (!main->Eof()) rs->SetValue("Name", main->GetValue("Name"));
    } else {
        rs->Edit();
    }
    rs->SetValue("AdjustmentMethod", static_cast<int>(props.AdjustmentMethod));
    rs->SetValue("AdjustmentMode", static_cast<int>(props.AdjustmentMode));
    rs->SetValue("AdjustmentStiffMode", static_cast<int>(datum));
    rs->SetValue("BlundersInXYZ", props.BlundersInXYZ);
    rs->SetValue("Mode2D", props.Mode2D);
    rs->SetValue("Alpha", props.Alpha);
    rs->SetValue("AlphaTau", props.AlphaTau);
    rs->SetValue("TauTest", props.TauTest);
    rs->SetValue("LoopHE", props.LoopHE);
    rs->SetValue("LoopHA", props.LoopHA);
    rs->SetValue("LoopVE", props.LoopVE);
    rs->SetValue("LoopVA", props.LoopVA);
    rs->SetValue("Tau", r.tauCritical);
    rs->SetValue("Mu", r.sigma0);
    rs->SetValue("ChiSquareHigh", r.chiHigh);
    rs->SetValue("ChiSquareLow", r.chiLow);
    rs->Update();
}

const char* DatumWord(adj::Datum d) {
    switch (d) {
        case adj::Datum::Inner:
            return "Inner";
        case adj::Datum::Fixed:
            return "Fixed";
        case adj::Datum::Weighted:
            return "Weighted";
        case adj::Datum::FixedAndWeighted:
            return "Fixed and weighted";
    }
    return "";
}

std::string Fixed(double v, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

std::string Joined(const std::vector<std::string>& names, size_t most = 8) {
    std::string out;
    for (size_t i = 0; i < names.size() && i < most; ++i) out += (i ? ", " : "") + names[i];
    if (names.size() > most) out += " and " + std::to_string(names.size() - most) + " more";
    return out;
}

}  // namespace

double LoopTolerance(double e, double a, int edges, double length) {
    return e * std::sqrt(static_cast<double>(std::max(edges, 0))) + a * 1e-6 * length;
}

std::string TNetworkAdjustmentResult::Summary(int chiConfidence) const {
    std::string out;
    for (const TSubNetworkOutcome& o : outcomes) {
        if (!out.empty()) out += "\n";
        out += (o.id < 0 ? "Stop sub-network " + std::to_string(-o.id) : "Sub-network " + std::to_string(o.id)) + ": " +
               std::to_string(o.sites) + (o.sites == 1 ? " site, " : " sites, ") + std::to_string(o.vectors) +
               (o.vectors == 1 ? " vector" : " vectors") + ", constraint " + DatumWord(o.datum);
        if (!o.held.empty()) out += " (held: " + Joined(o.held) + ")";
        if (o.dof > 0) {
            const bool passed = o.chiLow <= o.sigma0 && o.sigma0 <= o.chiHigh;
            out += "; sigma0 " + Fixed(o.sigma0, 3) + (passed ? " within " : " outside ") + Fixed(o.chiLow, 3) + " to " +
                   Fixed(o.chiHigh, 3) + " at " + std::to_string(chiConfidence) + " %: " + (passed ? "passed" : "failed");
            // Vectors of one session share their sites' errors: their loops close
            // far inside the vectors' precision whatever the covariances are.
            if (o.sigma0 < o.chiLow && o.oneSessionLoops > 0)
                out += " (" + std::to_string(o.oneSessionLoops) + " of " + std::to_string(o.loops) +
                       " loops join vectors observed in one session, whose errors cancel around the loop: sigma0 "
                       "below its interval says the network is of such vectors, not that their covariances are "
                       "too large; judge it by vectors of separate sessions)";
        } else {
            out += "; no redundancy: sigma0 and the tests are undefined";
        }
        if (o.tauCritical > 0) {
            std::vector<std::string> found;
            if (o.rejected) found.push_back(std::to_string(o.rejected) + " rejected");
            if (o.downWeighted) found.push_back(std::to_string(o.downWeighted) + " down-weighted");
            if (o.flagged) found.push_back(std::to_string(o.flagged) + " flagged");
            out += "; tau test (critical " + Fixed(o.tauCritical, 2) + "): " +
                   (found.empty() ? std::string("no blunder")
                                  : Joined(found) + (o.rejected + o.downWeighted + o.flagged > 1 ? " vectors" : " vector"));
            for (const std::vector<std::string>& g : o.suspects)
                out += "; " + Joined(g) +
                       " lie in exactly the same loops, so the tau test cannot tell which of them is wrong: none "
                       "of them is rejected, check them";
        }
        if (o.id > 0)
            out += "; " + std::to_string(o.loops) + (o.loops == 1 ? " loop, " : " loops, ") +
                   (o.badLoops ? std::to_string(o.badLoops) + " beyond tolerance" : std::string("none beyond tolerance"));
    }
    return out;
}

std::string FreeNetworkWarning(TXNV_Database& db, const TQVX_ProjectProperties& props) {
    if (props.AdjustmentStiffMode != 0) return {};
    std::vector<std::string> names;
    // Sites an earlier adjustment snapped to its nodes count by the snapping they go back to.
    auto rs = db.OpenRecordset(
        "SELECT SiteName FROM [Site] WHERE (SnapedObjType IN (1, 4, 5, 6, 7) OR (SnapedObjType = 3 AND "
        "OldSnapedObjType IN (1, 4, 5, 6, 7))) AND SiteID IN (SELECT BegSiteID FROM [Solution] WHERE VectorType = 0 "
        "AND EnableForAdjust = TRUE UNION SELECT EndSiteID FROM [Solution] WHERE VectorType = 0 AND EnableForAdjust = "
        "TRUE) ORDER BY SiteName");
    for (; !rs->Eof(); rs->MoveNext()) names.push_back(rs->GetString("SiteName"));
    if (names.empty()) return {};
    return "The constraint \"Inner\" adjusts a free network: " +
           std::string(names.size() == 1 ? "the fiducial point " : "the fiducial points ") + Joined(names) +
           (names.size() == 1 ? " is" : " are") + " not held, and the network may move away from " +
           (names.size() == 1 ? "its" : "their") + " coordinates. To hold " + (names.size() == 1 ? "it" : "them") +
           ", choose \"Fixed\" (or \"Weighted\") in Adjustment properties.\n\nAdjust as a free network?";
}

// A component's points and vectors as the least squares take them.
ComponentRun ComponentRunOf(const TQVX_SubNet& comp) {
    ComponentRun run;
    for (const TFiducial& f : comp.Vertices) {
        adj::LsqPoint p;
        p.X0 = {f.X, f.Y, f.Z};
        p.planeHeld = f.PlaneFixed;
        p.heightHeld = f.HeightFixed;
        if (f.SX > 0 || f.SY > 0 || f.SZ > 0) p.HeldCov = ReferenceCovariance(f);
        run.points.push_back(p);
    }
    for (const TEdge& e : comp.Edges) {
        adj::LsqVector v;
        v.from = e.BegIndex;
        v.to = e.EndIndex;
        v.d = {e.dX, e.dY, e.dZ};
        v.cov = EdgeCovariance(e);
        run.vectors.push_back(v);
    }
    return run;
}

// Why a component without a datum cannot be adjusted, with its first points' names.
std::string NoDatumMessage(int32_t c, const TQVX_SubNet& comp) {
    std::string names;
    for (size_t i = 0; i < comp.Vertices.size() && i < 6; ++i)
        names += (i ? ", " : "") + (comp.Vertices[i].Name.empty() ? std::to_string(comp.Vertices[i].ID) : comp.Vertices[i].Name);
    if (comp.Vertices.size() > 6) names += ", ...";
    return "Sub-network " + std::to_string(c) + " (" + names +
           ") has no datum: hold or weight one of its points, or choose inner constraints";
}

// The outcome of a component's adjustment: its size, datum, test values,
// suspects and the vectors down-weighted, flagged and rejected.
TSubNetworkOutcome OutcomeOf(const ComponentRun& run, const TQVX_SubNet& comp, adj::Datum datum, int32_t id) {
    const adj::LsqResult& r = run.result;
    TSubNetworkOutcome outcome;
    outcome.id = id;
    outcome.sites = static_cast<int>(comp.Vertices.size());
    outcome.vectors = static_cast<int>(comp.Edges.size());
    outcome.datum = datum;
    if (datum != adj::Datum::Inner)
        for (const TFiducial& v : comp.Vertices)
            if (v.PlaneFixed || v.HeightFixed) outcome.held.push_back(SiteName(v));
    outcome.sigma0 = r.sigma0, outcome.chiLow = r.chiLow, outcome.chiHigh = r.chiHigh;
    outcome.tauCritical = r.tauCritical, outcome.dof = r.dof;
    for (const std::vector<size_t>& g : run.suspects) {
        std::vector<std::string> names;
        for (size_t k : g) names.push_back(SolutionName(comp.Edges[k]));
        outcome.suspects.push_back(std::move(names));
    }
    for (size_t k = 0; k < run.type.size(); ++k) {
        if (run.type[k] == kEdgeDownWeighted) ++outcome.downWeighted;
        if (run.type[k] == kEdgeBlunder) ++(run.vectors[k].active ? outcome.flagged : outcome.rejected);
    }
    return outcome;
}

// The adjusted points: the Node rows and the sites' (or stops') coordinates
// and error ellipses; a stop network's bases are held, not written.
void WriteNodes(TXNV_Database& db, const ComponentRun& run, const TQVX_SubNet& comp, int32_t stopOffset, bool stops,
                int32_t subNetID) {
    const adj::LsqResult& r = run.result;
    const double f = r.varianceFactor();
    for (size_t i = 0; i < run.points.size(); ++i) {
        const TFiducial& fd = comp.Vertices[i];
        const adj::Mat3 cov = Scale(r.Qx[i], f);
        double sx, sy, sz, cxy, cxz, cyz;
        adj::SigmasFromCovariance(cov, sx, sy, sz, cxy, cxz, cyz);
        const int32_t nodeID = fd.ID;
        const bool isStop = stops && fd.ID < stopOffset;
        if (stops && !isStop) continue;  // the bases are held, not adjusted
        db.ExecuteBound(
            "INSERT INTO [Node] (NodeID, IsStop, X, Y, Z, SX, SY, SZ, CXY, CXZ, CYZ, SubNetID) VALUES (?, ?, ?, ?, "
            "?, ?, ?, ?, ?, ?, ?, ?)",
            {nodeID, isStop, r.X[i][0], r.X[i][1], r.X[i][2], sx, sy, sz, cxy, cxz, cyz, subNetID});
        const adj::Mat3 enu = ToLocal(r.X[i], cov);
        double ea, eb, angle;
        adj::HorizontalEllipse(enu, ea, eb, angle);
        const double eh = std::sqrt(std::max(0.0, enu[2][2]));
        if (isStop) {
            db.ExecuteBound("UPDATE [Stops] SET SnapedObjType = 3, SnapID = ?, X = ?, Y = ?, Z = ? WHERE StopID = ?",
                            {fd.ID, r.X[i][0], r.X[i][1], r.X[i][2], fd.ID});
        } else {
            db.ExecuteBound(
                "UPDATE [Site] SET OldSnapedObjType = SnapedObjType, OldSnapID = SnapID WHERE SiteID = ? AND "
                "SnapedObjType <> 3",
                {fd.ID});
            db.ExecuteBound(
                "UPDATE [Site] SET SnapedObjType = 3, SnapID = ?, X = ?, Y = ?, Z = ?, EllipseA = ?, EllipseB = ?, "
                "EllipseAngle = ?, EllipseHeight = ? WHERE SiteID = ?",
                {fd.ID, r.X[i][0], r.X[i][1], r.X[i][2], ea, eb, angle, eh, fd.ID});
        }
    }
}

// The adjusted vectors: the Net rows with residuals, sigmas, redundancy,
// the edge's kind (a vector of no redundancy a bridge, or single-ended at a
// held point) and its error ellipse.
void WriteNetRows(TXNV_Database& db, const ComponentRun& run, const TQVX_SubNet& comp, int32_t stopOffset, bool stops,
                  int32_t subNetID, adj::Datum datum, const std::vector<int>& degree) {
    const adj::LsqResult& r = run.result;
    const double f = r.varianceFactor();
    for (size_t k = 0; k < run.vectors.size(); ++k) {
        const adj::LsqVector& v = run.vectors[k];
        const TEdge& e = comp.Edges[k];
        uint8_t type = run.type[k];
        if (type == kEdgeGood && r.redundancy[k] < 1e-6) {
            const auto heldFully = [&](int i) {
                return run.points[i].planeHeld && run.points[i].heightHeld && datum != adj::Datum::Inner;
            };
            const bool single = (heldFully(v.from) && degree[v.to] == 1) || (heldFully(v.to) && degree[v.from] == 1);
            type = single ? kEdgeSingleEnded : kEdgeBridge;
        }
        const adj::Mat3 cov = Scale(r.Qadj[k], f);
        double sx, sy, sz, cxy, cxz, cyz;
        adj::SigmasFromCovariance(cov, sx, sy, sz, cxy, cxz, cyz);
        const adj::Mat3 enu = ToLocal(run.points[v.from].X0, cov);
        double ea, eb, angle;
        adj::HorizontalEllipse(enu, ea, eb, angle);
        // A rejected vector keeps its observed components; its residual is against the adjusted points.
        const adj::Vec3 res =
            v.active ? r.v[k] : adj::Vec3{r.adjusted[k][0] - v.d[0], r.adjusted[k][1] - v.d[1], r.adjusted[k][2] - v.d[2]};
        const adj::Vec3 comps = v.active ? r.adjusted[k] : v.d;
        // A stop's row: SolutionID the single-point solution, from the base's SiteID to the StopID.
        const int32_t begID = stops ? e.BegID - stopOffset : e.BegID;
        db.ExecuteBound(
            "INSERT INTO [Net] (SolutionID, BegSiteID, EndSiteID, SubNetID, dX, dY, dZ, RX, RY, RZ, SX, SY, SZ, "
            "CXY, CXZ, CYZ, Redundancy, EdgeType, EllipseA, EllipseB, EllipseAngle, EllipseHeight) VALUES (?, ?, "
            "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {e.SolutionID,
             begID,
             e.EndID,
             subNetID,
             comps[0],
             comps[1],
             comps[2],
             res[0],
             res[1],
             res[2],
             sx,
             sy,
             sz,
             cxy,
             cxz,
             cyz,
             v.active ? r.redundancy[k] : 0.0,
             static_cast<int>(type),
             ea,
             eb,
             angle,
             std::sqrt(std::max(0.0, enu[2][2]))});
    }
}

// The loops of the vectors that took part: closures in east, north, up,
// judged by the tolerances, with the loops of one session counted.
void WriteLoops(TXNV_Database& db, const TQVX_SubNet& comp, const TQVX_ProjectProperties& props, TSubNetworkOutcome& outcome) {
    const size_t F = comp.LoopMatrix.empty() ? 0 : comp.LoopMatrix[0].size();
    for (size_t q = 0; q < F; ++q) {
        std::vector<std::pair<int32_t, int>> walk;
        for (size_t e = 0; e < comp.CompEdges.size(); ++e)
            if (comp.LoopMatrix[e][q] != 0) walk.push_back({std::abs(comp.LoopMatrix[e][q]), static_cast<int>(e)});
        std::sort(walk.begin(), walk.end());
        adj::Vec3 xyz{0, 0, 0};
        double length = 0;
        for (auto [pos, e] : walk) {
            const TEdge& ed = comp.CompEdges[e];
            const double s = comp.LoopMatrix[e][q] > 0 ? 1 : -1;
            xyz[0] += s * ed.dX, xyz[1] += s * ed.dY, xyz[2] += s * ed.dZ;
            length += std::sqrt(ed.dX * ed.dX + ed.dY * ed.dY + ed.dZ * ed.dZ);
        }
        // One session: some instant lies in every vector's observation span.
        int64_t latestBeg = 0, earliestEnd = INT64_MAX;
        bool spans = true;
        for (auto [pos, e] : walk) {
            const TEdge& ed = comp.CompEdges[e];
            spans = spans && ed.TimeEnd > ed.TimeBeg && ed.TimeBeg > 0;
            latestBeg = std::max(latestBeg, ed.TimeBeg);
            earliestEnd = std::min(earliestEnd, ed.TimeEnd);
        }
        if (spans && latestBeg < earliestEnd) ++outcome.oneSessionLoops;
        const TFiducial& b = comp.CompVertices[comp.CompEdges[walk.front().second].BegIndex];
        const adj::Mat3 R = adj::LocalFrame({b.X, b.Y, b.Z});
        adj::Vec3 enu{};
        for (int a = 0; a < 3; ++a) enu[a] = R[a][0] * xyz[0] + R[a][1] * xyz[1] + R[a][2] * xyz[2];
        const int n = static_cast<int>(walk.size());
        const double th = LoopTolerance(props.LoopHE, props.LoopHA, n, length);
        const double tv = LoopTolerance(props.LoopVE, props.LoopVA, n, length);
        const bool bad = (th > 0 && std::hypot(enu[0], enu[1]) > th) || (tv > 0 && std::fabs(enu[2]) > tv);
        auto rs = db.OpenRecordset("SELECT * FROM [Loop] WHERE LoopID = 0");
        rs->AddNew();
        const int32_t loopID = rs->GetInteger("LoopID");
        rs->SetValue("SX", enu[0]);
        rs->SetValue("SY", enu[1]);
        rs->SetValue("SZ", enu[2]);
        rs->SetValue("EdgeCount", n);
        rs->SetValue("IsBad", bad);
        rs->Update();
        for (auto [pos, e] : walk)
            db.ExecuteBound("INSERT INTO [LoopEdges] (LoopID, EdgeID, Sign) VALUES (?, ?, ?)",
                            {loopID, comp.CompEdges[e].SolutionID, comp.LoopMatrix[e][q] < 0});
        ++outcome.loops;
        outcome.badLoops += bad ? 1 : 0;
    }
}

TNetworkAdjustmentResult RunNetworkAdjustment(TXNV_Database& db, const TQVX_ProjectProperties& props, int mode) {
    TNetworkAdjustmentResult out;
    ScopedTransaction tx(db);
    TQVX_AdjustManager manager(&db, static_cast<uint8_t>(mode));
    if (!manager.Loaded) {
        out.error = mode == 2 ? "No single-point solutions of stops to adjust" : "No static solution is enabled for adjustment";
        return out;
    }
    TQVX_SubNet& net = *manager.SubNet;
    int32_t count = 0;
    TQVX_AdjustManager::FindComponents(count, net);

    adj::LsqOptions options;
    const bool stops = mode == 2;
    options.datum = stops ? adj::Datum::Fixed : static_cast<adj::Datum>(std::min<int>(props.AdjustmentStiffMode, 3));
    options.confidence = Confidence(props.Alpha);
    options.tauConfidence = Confidence(props.AlphaTau);
    options.testInXYZ = props.BlundersInXYZ;
    options.test2D = props.Mode2D;
    // Every datum is tested: a held datum only moves the network, the residuals stay testable.
    const bool tauTest = props.TauTest;
    if (std::string fault = InputFault(manager, options.datum); !fault.empty()) {
        out.error = std::move(fault);
        return out;  // nothing written
    }

    for (int32_t c = 1; c <= count; ++c) {
        auto comp = net.Component(c);
        if (comp->Edges.empty()) continue;
        ComponentRun run = ComponentRunOf(*comp);
        try {
            AdjustWithBlunders(run, options, tauTest, props.AdjustmentMode);
        } catch (const adj::ELsqNoDatum&) {
            out.error = NoDatumMessage(c, *comp);
            return out;  // the transaction rolls back: nothing written
        } catch (const adj::ELsqSingular& e) {
            out.error = "Sub-network " + std::to_string(c) + ": " + e.what();
            return out;
        }
        const adj::LsqResult& r = run.result;
        ++out.subNetworks;
        TSubNetworkOutcome outcome = OutcomeOf(run, *comp, options.datum, stops ? -c : c);
        // The stop network's sub-networks are numbered -1, -2, ... in Node, Net
        // and the statistics rows of Project, so that they never meet the site
        // network's 1, 2, ... (ProjID 0 is the project itself).
        const int32_t subNetID = stops ? -c : c;

        // Degrees of the active graph, for the single-ended edges of held points.
        std::vector<int> degree(run.points.size(), 0);
        for (const auto& v : run.vectors)
            if (v.active) ++degree[v.from], ++degree[v.to];

        WriteNodes(db, run, *comp, net.StopOffset, stops, subNetID);
        WriteNetRows(db, run, *comp, net.StopOffset, stops, subNetID, options.datum, degree);
        WriteStatistics(db, subNetID, r, props, options.datum);
        if (stops) {
            out.outcomes.push_back(std::move(outcome));
            continue;  // a stop hangs on held bases: no loops of its own
        }

        // Loops of the vectors that took part, closures in east, north, up, judged by the tolerances.
        for (size_t k = 0; k < run.vectors.size(); ++k)
            if (!run.vectors[k].active) comp->CompEdges[k].Kind = kEdgeBlunder;
        TQVX_AdjustManager::FindLoops(*comp);
        WriteLoops(db, *comp, props, outcome);
        out.outcomes.push_back(std::move(outcome));
    }
    tx.Commit();
    out.ok = true;
    return out;
}

}  // namespace qvx
