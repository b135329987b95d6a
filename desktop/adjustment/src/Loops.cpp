#include "adjustment/Loops.h"

#include "core/ProgramRecordset.h"
#include "gnss/models/SymmetricInverse.h"
#include "processing/ProcessObjects.h"
#include "processing/Statistica.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <map>
#include <numeric>

namespace qvx {

namespace {

// A NULL number as NaN, so that a missing value is refused rather than taken as 0.
double NumberOrNaN(TXNV_Recordset& rs, const char* column) {
    const dao::Variant v = rs.GetValue(column);
    return v.IsNull() ? std::numeric_limits<double>::quiet_NaN() : rs.GetDouble(column);
}

// The vector and its covariance, as static and stop solutions store them alike.
void ReadVectorRow(TXNV_Recordset& rs, TEdge& e) {
    e.dX = NumberOrNaN(rs, "dX");
    e.dY = NumberOrNaN(rs, "dY");
    e.dZ = NumberOrNaN(rs, "dZ");
    e.SX = NumberOrNaN(rs, "SX");
    e.SY = NumberOrNaN(rs, "SY");
    e.SZ = NumberOrNaN(rs, "SZ");
    e.CXY = NumberOrNaN(rs, "CXY");
    e.CXZ = NumberOrNaN(rs, "CXZ");
    e.CYZ = NumberOrNaN(rs, "CYZ");
}

constexpr const char* kSolutionQuery =
    "SELECT * FROM [Solution] WHERE VectorType = 0  AND EnableForAdjust = TRUE ORDER BY BegSiteID, EndSiteID, "
    "ProcessDateTime DESC";

// The site takes the reference point's sigmas and, when held at it
// (position true), its position at the reference epoch: the held
// coordinates are the point's own, whatever an earlier adjustment left in
// the site's row.
void ReadReference(TXNV_Database& db, TFiducial& f, int32_t snapID, bool copySigmas, bool position) {
    auto rs = db.OpenRecordsetBound("SELECT * FROM [ReferencePoint] WHERE PointID = ?", {snapID});
    if (rs->Eof()) return;
    f.ReferenceID = snapID;
    if (position) {
        adj::Vec3 p{};
        ReferencePosition(db, snapID, p);
        f.X = p[0], f.Y = p[1], f.Z = p[2];
        f.AtReference = true;
    }
    if (!copySigmas) return;
    f.SX = rs->GetDouble("SX");
    f.SY = rs->GetDouble("SY");
    f.SZ = rs->GetDouble("SZ");
    f.SXY = rs->GetDouble("SXY");
    f.SXZ = rs->GetDouble("SXZ");
    f.SYZ = rs->GetDouble("SYZ");
}

}  // namespace

namespace {

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

}  // namespace

std::string VectorFault(const TEdge& e) {
    if (e.BegID == e.EndID) return "it begins and ends at the same site";
    const std::pair<const char*, double> components[] = {{"dX", e.dX}, {"dY", e.dY}, {"dZ", e.dZ}},
                                         sigmas[] = {{"SX", e.SX}, {"SY", e.SY}, {"SZ", e.SZ}},
                                         correlations[] = {{"CXY", e.CXY}, {"CXZ", e.CXZ}, {"CYZ", e.CYZ}};
    for (const auto* list : {components, sigmas, correlations})
        for (int i = 0; i < 3; ++i)
            if (!std::isfinite(list[i].second)) return std::string(list[i].first) + " is missing or not a number";
    for (const auto& [name, value] : sigmas)
        if (!(value > 0)) return std::string(name) + " is " + Number(value) + " m: a sigma must be positive";
    if (!adj::PositiveDefinite(adj::CovarianceFromSigmas(e.SX, e.SY, e.SZ, e.CXY, e.CXZ, e.CYZ)))
        return "the covariance of the vector is not positive definite (correlations CXY " + Number(e.CXY) + ", CXZ " +
               Number(e.CXZ) + ", CYZ " + Number(e.CYZ) + ")";
    return {};
}

bool ReferencePosition(TXNV_Database& db, int32_t pointID, adj::Vec3& xyz) {
    auto rs = db.OpenRecordsetBound("SELECT * FROM [ReferencePoint] WHERE PointID = ?", {pointID});
    if (rs->Eof()) return false;
    const adj::Vec3 stored{NumberOrNaN(*rs, "X"), NumberOrNaN(*rs, "Y"), NumberOrNaN(*rs, "Z")};
    // The point's velocity and epoch as its own reader takes them, whichever columns the table has.
    TQVX_Fiducial point(&db);
    point.LoadFromRecordset(*rs);
    const double* v = point.V;
    const double pointEpoch = point.Epoch;
    double epoch = 0;
    auto project = db.OpenRecordset("SELECT ProjectReferenceEpoch FROM [Project] WHERE ProjID = 0");
    if (!project->Eof() && !project->GetValue("ProjectReferenceEpoch").IsNull())
        epoch = project->GetDouble("ProjectReferenceEpoch");
    const double years = pointEpoch > 0 && epoch > 0 ? epoch - pointEpoch : 0;
    xyz = {stored[0] + years * v[0], stored[1] + years * v[1], stored[2] + years * v[2]};
    return true;
}

std::string SolutionName(const TEdge& e) {
    const auto end = [](const std::string& name, int32_t id) { return name.empty() ? std::to_string(id) : name; };
    return "Solution " + std::to_string(e.SolutionID) + " (" + end(e.BegName, e.BegID) + " to " + end(e.EndName, e.EndID) + ")";
}

std::string SiteName(const TFiducial& f) { return f.Name.empty() ? std::to_string(f.ID) : f.Name; }

std::string SiteFault(const TFiducial& f) {
    const std::pair<const char*, double> xyz[] = {{"X", f.X}, {"Y", f.Y}, {"Z", f.Z}};
    const char* what = f.AtReference ? " of its reference point" : "";
    for (const auto& [name, value] : xyz)
        if (!std::isfinite(value)) return std::string(name) + what + " is missing or not a number";
    // A held site at the earth's centre has no position at all: held there it would pull the network into the earth.
    if ((f.PlaneFixed || f.HeightFixed) && std::hypot(f.X, std::hypot(f.Y, f.Z)) < 1e6)
        return std::string(f.AtReference ? "it is held at its reference point, which has no position"
                                         : "it is held but has no position") +
               " (X " + Number(f.X) + ", Y " + Number(f.Y) + ", Z " + Number(f.Z) + ")";
    return {};
}

const char* EdgeTypeWord(int code) {
    static const char* const words[] = {"Excluded", "Bridge", "Single Ended", "Blunder", "Good", "DownWeighted"};
    return code >= 0 && code <= 5 ? words[code] : "";
}

bool TQVX_SubNet::LoadSolutions() {
    Edges.clear();
    Vertices.clear();
    {
        auto rs = Database->OpenRecordset(kSolutionQuery);
        while (!rs->Eof()) {
            TEdge e;
            e.SolutionID = rs->GetInteger("SolutionID");
            e.BegID = rs->GetInteger("BegSiteID");
            e.EndID = rs->GetInteger("EndSiteID");
            ReadVectorRow(*rs, e);
            e.RmsResID = rs->GetDouble("RmsResID");
            if (!rs->GetValue("GPSTimeBeg").IsNull() && !rs->GetValue("GPSTimeEnd").IsNull()) {
                e.TimeBeg = rs->GetInt64("GPSTimeBeg");
                e.TimeEnd = rs->GetInt64("GPSTimeEnd");
            }
            Edges.push_back(std::move(e));
            rs->MoveNext();
        }
    }
    EdgeCount = static_cast<int32_t>(Edges.size());
    if (EdgeCount > 0) {
        auto rs = Database->OpenRecordset(
            "SELECT * FROM [Site] WHERE SiteID IN (SELECT BegSiteID FROM [Solution] WHERE VectorType = 0 AND "
            "EnableForAdjust = TRUE UNION SELECT EndSiteID FROM [Solution] WHERE VectorType = 0 AND EnableForAdjust = "
            "TRUE) ORDER BY SiteID");
        while (!rs->Eof()) {
            TFiducial f;
            f.ID = rs->GetInteger("SiteID");
            f.Index = static_cast<int32_t>(Vertices.size());
            f.Name = rs->GetString("SiteName");
            f.X = NumberOrNaN(*rs, "X");
            f.Y = NumberOrNaN(*rs, "Y");
            f.Z = NumberOrNaN(*rs, "Z");
            const int snap = rs->GetInteger("SnapedObjType");
            f.PlaneFixed = snap == 1 || snap == 4 || snap == 5 || snap == 6;
            f.HeightFixed = snap == 1 || snap == 4 || snap == 5 || snap == 7;
            const int32_t snapID = rs->GetInteger("SnapID");
            Vertices.push_back(std::move(f));
            // Snapped to a reference point (plane and height, plane, height): held at the point.
            const bool atPoint = snap == 1 || snap == 6 || snap == 7;
            if (snap == 1 || (snap >= 4 && snap <= 7)) ReadReference(*Database, Vertices.back(), snapID, true, atPoint);
            rs->MoveNext();
        }
    }
    VertexCount = static_cast<int32_t>(Vertices.size());
    ResolveEndpoints(0, Vertices, Edges);
    return EdgeCount > 0;
}

bool TQVX_SubNet::LoadStops() {
    Edges.clear();
    Vertices.clear();
    dao::Variant maxStop;
    Database->QueryValue("SELECT Max (StopID) AS MaxStopID FROM [Stops]", {}, 0, maxStop);
    StopOffset = (maxStop.IsNull() ? 0 : static_cast<int32_t>(maxStop.AsInt64())) + 1;
    {
        auto rs = Database->OpenRecordset("SELECT * FROM [SNG_Solution]");
        while (!rs->Eof()) {
            TEdge e;
            e.SolutionID = rs->GetInteger("SolutionID");
            e.BegID = rs->GetInteger("SiteID") + StopOffset;
            e.EndID = rs->GetInteger("StopID");
            ReadVectorRow(*rs, e);
            Edges.push_back(std::move(e));
            rs->MoveNext();
        }
    }
    EdgeCount = static_cast<int32_t>(Edges.size());
    {
        auto rs = Database->OpenRecordset(
            "SELECT * FROM [Stops] WHERE StopID IN (SELECT DISTINCT StopID FROM [SNG_Solution]) ORDER BY StopID");
        while (!rs->Eof()) {
            TFiducial f;
            f.ID = rs->GetInteger("StopID");
            f.Index = static_cast<int32_t>(Vertices.size());
            f.X = rs->GetDouble("X");
            f.Y = rs->GetDouble("Y");
            f.Z = rs->GetDouble("Z");
            Vertices.push_back(std::move(f));
            rs->MoveNext();
        }
    }
    {
        auto rs = Database->OpenRecordset(
            "SELECT S.* FROM [Site] S INNER JOIN (SELECT DISTINCT SiteID FROM [SNG_Solution]) ST ON S.SiteID = "
            "ST.SiteID ORDER BY S.SiteID");
        while (!rs->Eof()) {
            TFiducial f;
            f.ID = rs->GetInteger("SiteID") + StopOffset;
            f.Index = static_cast<int32_t>(Vertices.size());
            f.Name = rs->GetString("SiteName");
            f.PlaneFixed = f.HeightFixed = true;
            f.X = rs->GetDouble("X");
            f.Y = rs->GetDouble("Y");
            f.Z = rs->GetDouble("Z");
            const int32_t snapID = rs->GetInteger("SnapID");
            Vertices.push_back(std::move(f));
            if (snapID > 0) ReadReference(*Database, Vertices.back(), snapID, false, false);
            rs->MoveNext();
        }
    }
    VertexCount = static_cast<int32_t>(Vertices.size());
    ResolveEndpoints(0, Vertices, Edges);
    return EdgeCount > 0;
}

void TQVX_SubNet::ResolveEndpoints(uint8_t skipKind, const TFiducialArray& vertices, TEdgeArray& edges) {
    std::map<int32_t, const TFiducial*> byID;
    for (auto it = vertices.rbegin(); it != vertices.rend(); ++it) byID[it->ID] = &*it;  // the first of an id wins
    for (TEdge& e : edges) {
        e.BegIndex = e.EndIndex = -1;
        if (e.Kind == 0 || e.Kind == skipKind) continue;
        if (auto it = byID.find(e.BegID); it != byID.end()) {
            e.BegName = it->second->Name;
            e.BegIndex = it->second->Index;
        }
        if (auto it = byID.find(e.EndID); it != byID.end()) {
            e.EndName = it->second->Name;
            e.EndIndex = it->second->Index;
        }
    }
}

std::unique_ptr<TQVX_SubNet> TQVX_SubNet::Component(int32_t component) const {
    auto c = std::make_unique<TQVX_SubNet>(Database, Mode);
    std::vector<bool> in(Vertices.size(), false);
    for (const TEdge& e : Edges)
        if (e.Kind != 0 && e.Component == component && e.BegIndex >= 0 && e.EndIndex >= 0) in[e.BegIndex] = in[e.EndIndex] = true;
    for (size_t i = 0; i < Vertices.size(); ++i)
        if (in[i]) {
            TFiducial f = Vertices[i];
            f.Index = static_cast<int32_t>(c->Vertices.size());
            c->Vertices.push_back(std::move(f));
        }
    for (const TEdge& e : Edges)
        if (e.Kind != 0 && e.Component == component && e.BegIndex >= 0 && e.EndIndex >= 0) c->Edges.push_back(e);
    ResolveEndpoints(0, c->Vertices, c->Edges);
    c->CompVertices = c->Vertices;
    c->CompEdges = c->Edges;
    c->EdgeCount = static_cast<int32_t>(c->Edges.size());
    c->VertexCount = static_cast<int32_t>(c->Vertices.size());
    return c;
}

void SetSolutionEnabled(TXNV_Database& db, int32_t solutionID, bool enabled) {
    db.ExecuteBound("UPDATE [Solution] SET EnableForAdjust = ? WHERE SolutionID = ?", {enabled, solutionID});
}

TQVX_AdjustManager::TQVX_AdjustManager(TXNV_Database* database, uint8_t mode)
    : Database(database), SubNet(std::make_unique<TQVX_SubNet>(database, mode)), Mode(mode) {
    try {
        if (mode == 0 || mode == 3)
            Loaded = SubNet->LoadSolutions();
        else if (mode == 2)
            Loaded = SubNet->LoadStops();
    } catch (const std::exception&) {
        Loaded = false;
    }
    if (mode == 0 || mode == 3) {
        Database->Execute("DELETE FROM [Net] WHERE SubNetID >= 0");
        Database->Execute("DELETE FROM [Loop]");
        Database->Execute("DELETE FROM [LoopEdges]");
        Database->Execute("DELETE FROM [Node] WHERE IsStop = FALSE");
        Database->Execute("UPDATE [Site] SET EllipseA = 0, EllipseB = 0, EllipseHeight = 0, EllipseAngle = 0");
    } else if (mode == 2) {
        Database->Execute("DELETE FROM [Node] WHERE IsStop = TRUE");
        Database->Execute("DELETE FROM [Net] WHERE SubNetID < 0");
        Database->Execute("DELETE FROM [Project] WHERE ProjID < 0");
    }
}

TQVX_AdjustManager::~TQVX_AdjustManager() = default;

void TQVX_AdjustManager::FindComponents(int32_t& count, TQVX_SubNet& net) {
    const int V = static_cast<int>(net.Vertices.size());
    std::vector<int32_t> label(V, -1);
    count = -1;
    bool any = false;
    for (TEdge& e : net.Edges)
        if (e.Kind != 0) {
            e.Component = -1;
            any = true;
        }
    if (!any) return;
    // Adjacency of the edges that take part; labels in order of the lowest vertex.
    std::vector<std::vector<int>> adj(V);
    for (const TEdge& e : net.Edges)
        if (e.Kind != 0 && e.BegIndex >= 0 && e.EndIndex >= 0) {
            adj[e.BegIndex].push_back(e.EndIndex);
            adj[e.EndIndex].push_back(e.BegIndex);
        }
    count = 0;
    for (int s = 0; s < V; ++s) {
        if (label[s] >= 0) continue;
        ++count;
        std::vector<int> stack{s};
        label[s] = count;
        while (!stack.empty()) {
            const int v = stack.back();
            stack.pop_back();
            for (int w : adj[v])
                if (label[w] < 0) {
                    label[w] = count;
                    stack.push_back(w);
                }
        }
    }
    for (TEdge& e : net.Edges)
        if (e.Kind != 0 && e.BegIndex >= 0) e.Component = label[e.BegIndex];
}

void TQVX_AdjustManager::FindLoops(TQVX_SubNet& net) {
    // The pivot columns of the incidence matrix's echelon form are the first
    // independent edges in edge order: a spanning forest grown edge by edge.
    // Every other edge closes one fundamental loop with the forest's path.
    const int V = static_cast<int>(net.CompVertices.size());
    const int E = static_cast<int>(net.CompEdges.size());
    std::vector<int> parent(V);
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](int x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    };
    std::vector<std::vector<std::pair<int, int>>> tree(V);  // (neighbour, edge)
    std::vector<int> freeEdges;
    for (int e = 0; e < E; ++e) {
        const TEdge& ed = net.CompEdges[e];
        if (ed.Kind == 0 || ed.Kind == kEdgeBlunder || ed.BegIndex < 0 || ed.EndIndex < 0) continue;
        const int a = find(ed.BegIndex), b = find(ed.EndIndex);
        if (a != b) {
            parent[a] = b;
            tree[ed.BegIndex].push_back({ed.EndIndex, e});
            tree[ed.EndIndex].push_back({ed.BegIndex, e});
        } else {
            freeEdges.push_back(e);
        }
    }
    net.LoopMatrix.assign(E, std::vector<int32_t>(freeEdges.size(), 0));
    for (size_t q = 0; q < freeEdges.size(); ++q) {
        const TEdge& f = net.CompEdges[freeEdges[q]];
        // Path in the forest from the free edge's end back to its begin.
        std::vector<int> via(V, -2), from(V, -1);
        std::vector<int> queue{f.EndIndex};
        via[f.EndIndex] = -1;
        for (size_t h = 0; h < queue.size() && via[f.BegIndex] == -2; ++h) {
            const int v = queue[h];
            for (auto [w, e] : tree[v])
                if (via[w] == -2) {
                    via[w] = e;
                    from[w] = v;
                    queue.push_back(w);
                }
        }
        net.LoopMatrix[freeEdges[q]][q] = 1;
        for (int v = f.BegIndex; v != f.EndIndex; v = from[v]) {
            const TEdge& te = net.CompEdges[via[v]];
            // Walked from from[v] to v: along the vector when it begins at from[v].
            net.LoopMatrix[via[v]][q] = te.BegIndex == from[v] ? 1 : -1;
        }
        // Walk order: the entry's magnitude becomes the edge's position in the walk.
        std::vector<bool> marked(E, false);
        int first = -1;
        for (int e = 0; e < E && first < 0; ++e)
            if (net.LoopMatrix[e][q] != 0) first = e;
        marked[first] = true;
        int32_t current = net.CompEdges[first].EndID;
        for (int32_t step = 2;; ++step) {
            int next = -1;
            for (int e = 0; e < E && next < 0; ++e)
                if (!marked[e] && net.LoopMatrix[e][q] != 0 &&
                    (net.CompEdges[e].BegID == current || net.CompEdges[e].EndID == current))
                    next = e;
            if (next < 0) break;
            marked[next] = true;
            net.LoopMatrix[next][q] *= step;
            current = net.CompEdges[next].BegID == current ? net.CompEdges[next].EndID : net.CompEdges[next].BegID;
        }
    }
}

namespace {

adj::Vec3 EdgeVector(const TEdge& e) { return {e.dX, e.dY, e.dZ}; }

adj::Vec3 Closure(const TQVX_SubNet& net, int q, const TVectorFrame& frame) {
    adj::Vec3 c{0, 0, 0};
    for (size_t e = 0; e < net.CompEdges.size(); ++e) {
        const int32_t m = net.LoopMatrix[e][q];
        if (m == 0) continue;
        const TEdge& ed = net.CompEdges[e];
        adj::Vec3 d = EdgeVector(ed);
        if (frame) {
            const TFiducial& b = net.CompVertices[ed.BegIndex];
            d = frame({b.X, b.Y, b.Z}, d);
        }
        const double s = m > 0 ? 1 : -1;
        for (int a = 0; a < 3; ++a) c[a] += s * d[a];
    }
    return c;
}

}  // namespace

std::vector<double> TQVX_LoopManager::LoopPrecisionRatios(const TQVX_SubNet& net) {
    // Each closure against the sum of its vectors' covariances: the quadratic
    // form is chi-square with 3 degrees of freedom for a loop of good vectors.
    static const double limit = InvChiSquareDistribution(3, 0.001);
    const size_t F = net.LoopMatrix.empty() ? 0 : net.LoopMatrix[0].size();
    std::vector<double> out(F, 0.0);
    for (size_t q = 0; q < F; ++q) {
        const adj::Vec3 c = Closure(net, static_cast<int>(q), {});
        adj::Mat3 cov{};
        for (size_t e = 0; e < net.CompEdges.size(); ++e) {
            if (net.LoopMatrix[e][q] == 0) continue;
            const TEdge& ed = net.CompEdges[e];
            const adj::Mat3 ce = adj::CovarianceFromSigmas(std::max(ed.SX, 1e-4), std::max(ed.SY, 1e-4), std::max(ed.SZ, 1e-4),
                                                           ed.CXY, ed.CXZ, ed.CYZ);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) cov[i][j] += ce[i][j];
        }
        // Solve cov * y = c by Cramer's rule (3 x 3).
        const auto det3 = [](const adj::Mat3& m) {
            return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                   m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        };
        const double d = det3(cov);
        if (!(d > 0)) {
            out[q] = std::numeric_limits<double>::infinity();  // no usable precision: beyond it
            continue;
        }
        double q2 = 0;
        for (int k = 0; k < 3; ++k) {
            adj::Mat3 m = cov;
            for (int i = 0; i < 3; ++i) m[i][k] = c[i];
            q2 += c[k] * det3(m) / d;
        }
        out[q] = q2 / limit;
    }
    return out;
}

std::string TQVX_AdjustManager::InputFault() const {
    for (const TEdge& e : SubNet->Edges) {
        if (e.Kind == kEdgeExcluded) continue;
        if (const std::string why = VectorFault(e); !why.empty()) return SolutionName(e) + ": " + why;
    }
    for (const TFiducial& f : SubNet->Vertices)
        if (const std::string why = SiteFault(f); !why.empty()) return "Site " + SiteName(f) + ": " + why;
    return {};
}

bool TQVX_AdjustManager::BuildLoops() {
    Error = InputFault();
    LoopCount = ComponentCount = 0;
    Disabled.clear();
    DisabledIDs.clear();
    JudgedClosures.clear();
    Suspects.clear();
    SuspectIDs.clear();
    // A closure through a missing number is no closure: nothing is judged or written.
    if (!Error.empty()) return false;
    Database->Execute("DELETE FROM [Loop]");
    Database->Execute("DELETE FROM [LoopEdges]");
    int32_t count = 0;
    FindComponents(count, *SubNet);
    for (int32_t c = 1; c <= count; ++c) {
        auto comp = SubNet->Component(c);
        if (comp->Edges.empty()) continue;
        FindLoops(*comp);
        TQVX_LoopManager lm(Database, comp.get(), Mode2D, OnEnable);
        lm.Frame = Frame;
        while (lm.Step()) FindLoops(*comp);
        for (const TEdge& e : comp->CompEdges)
            if (e.Kind == kEdgeBlunder) {
                Disabled.push_back(SolutionName(e));
                DisabledIDs.push_back(e.SolutionID);
            }
        for (const std::vector<int>& group : lm.Suspects) {
            std::vector<std::string> names;
            for (int e : group) {
                names.push_back(SolutionName(comp->CompEdges[static_cast<size_t>(e)]));
                SuspectIDs.push_back(comp->CompEdges[static_cast<size_t>(e)].SolutionID);
            }
            Suspects.push_back(std::move(names));
        }
        // The loops of the last pass, each edge in walk order.
        const size_t F = comp->LoopMatrix.empty() ? 0 : comp->LoopMatrix[0].size();
        LoopCount += static_cast<int>(F);
        if (F > 0) ++ComponentCount;
        for (size_t q = 0; q < F; ++q) {
            std::vector<std::pair<int32_t, int>> walk;  // (position, edge)
            for (size_t e = 0; e < comp->CompEdges.size(); ++e)
                if (comp->LoopMatrix[e][q] != 0) walk.push_back({std::abs(comp->LoopMatrix[e][q]), static_cast<int>(e)});
            std::sort(walk.begin(), walk.end());
            // Judged in the loop test's frame; stored in east, north and up at
            // the loop's first site, as the adjustment stores its loops and
            // the reports and windows name them.
            const adj::Vec3 judged = Closure(*comp, static_cast<int>(q), Frame);
            const adj::Vec3 xyz = Closure(*comp, static_cast<int>(q), {});
            const TFiducial& b = comp->CompVertices[comp->CompEdges[walk.front().second].BegIndex];
            const adj::Mat3 R = adj::LocalFrame({b.X, b.Y, b.Z});
            adj::Vec3 cl{};
            for (int a = 0; a < 3; ++a) cl[a] = R[a][0] * xyz[0] + R[a][1] * xyz[1] + R[a][2] * xyz[2];
            auto rs = Database->OpenRecordset("SELECT * FROM [Loop] WHERE LoopID = 0");
            rs->AddNew();
            const int32_t loopID = rs->GetInteger("LoopID");
            JudgedClosures.push_back({loopID, judged, static_cast<int32_t>(walk.size())});
            rs->SetValue("SX", cl[0]);
            rs->SetValue("SY", cl[1]);
            rs->SetValue("SZ", cl[2]);
            rs->SetValue("EdgeCount", static_cast<int32_t>(walk.size()));
            rs->SetValue("IsBad", q < lm.LoopMarks.size() && lm.LoopMarks[q] != 0);
            rs->Update();
            for (auto [pos, e] : walk)
                Database->ExecuteBound("INSERT INTO [LoopEdges] (LoopID, EdgeID, Sign) VALUES (?, ?, ?)",
                                       {loopID, comp->CompEdges[e].SolutionID, comp->LoopMatrix[e][q] < 0});
        }
    }
    return true;
}

TQVX_LoopManager::TQVX_LoopManager(TXNV_Database* database, TQVX_SubNet* subNet, bool mode2D,
                                   std::function<void(int32_t, bool)> onEnable)
    : db_(database), net_(subNet), components_(mode2D ? 2 : 3), onEnable_(std::move(onEnable)) {}

std::vector<adj::Vec3> TQVX_LoopManager::Closures(const TQVX_SubNet& net) {
    std::vector<adj::Vec3> out;
    const size_t F = net.LoopMatrix.empty() ? 0 : net.LoopMatrix[0].size();
    for (size_t q = 0; q < F; ++q) out.push_back(Closure(net, static_cast<int>(q), {}));
    return out;
}

namespace {

// Solves the k x k (k = 2, 3) system m y = g and returns g . y; NaN when m is singular.
double QuadraticForm(const std::vector<double>& m, const std::vector<double>& g, int k) {
    std::vector<double> inv = m;
    if (!gnss::models::InvertSymmetricPositiveDefinite(inv, static_cast<size_t>(k)))
        return std::numeric_limits<double>::quiet_NaN();
    double t = 0;
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) t += g[i] * inv[i * k + j] * g[j];
    return t;
}

}  // namespace

std::vector<double> TQVX_LoopManager::BlunderStatistics(const TQVX_SubNet& net, int components) {
    const size_t E = net.CompEdges.size();
    const size_t F = net.LoopMatrix.empty() ? 0 : net.LoopMatrix[0].size();
    const size_t k = static_cast<size_t>(components);
    std::vector<double> out(E, std::numeric_limits<double>::quiet_NaN());
    if (F == 0 || net.CompVertices.empty()) return out;
    // One rotation into east, north, up for the whole component: the loop
    // sums stay closed, and in two dimensions the height drops out.
    const TFiducial& o = net.CompVertices.front();
    const adj::Mat3 R = adj::LocalFrame({o.X, o.Y, o.Z});
    std::vector<adj::Vec3> d(E);
    std::vector<adj::Mat3> q(E);
    std::vector<std::vector<std::pair<size_t, double>>> loopsOf(E);  // (loop, sign)
    for (size_t e = 0; e < E; ++e) {
        const TEdge& ed = net.CompEdges[e];
        for (size_t l = 0; l < F; ++l)
            if (net.LoopMatrix[e][l] != 0) loopsOf[e].push_back({l, net.LoopMatrix[e][l] > 0 ? 1.0 : -1.0});
        if (loopsOf[e].empty()) continue;
        const adj::Mat3 c = adj::CovarianceFromSigmas(std::max(ed.SX, 1e-4), std::max(ed.SY, 1e-4), std::max(ed.SZ, 1e-4), ed.CXY,
                                                      ed.CXZ, ed.CYZ);
        const adj::Vec3 v = EdgeVector(ed);
        adj::Mat3 t{};
        for (int i = 0; i < 3; ++i) {
            d[e][i] = R[i][0] * v[0] + R[i][1] * v[1] + R[i][2] * v[2];
            for (int j = 0; j < 3; ++j) t[i][j] = R[i][0] * c[0][j] + R[i][1] * c[1][j] + R[i][2] * c[2][j];
        }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) q[e][i][j] = t[i][0] * R[j][0] + t[i][1] * R[j][1] + t[i][2] * R[j][2];
    }
    // Closures w and their covariance Qw = A Q A^T (loops sharing a vector are correlated).
    const size_t n = k * F;
    std::vector<double> w(n, 0.0), qw(n * n, 0.0);
    for (size_t e = 0; e < E; ++e)
        for (auto [l1, s1] : loopsOf[e]) {
            for (size_t i = 0; i < k; ++i) w[l1 * k + i] += s1 * d[e][i];
            for (auto [l2, s2] : loopsOf[e])
                for (size_t i = 0; i < k; ++i)
                    for (size_t j = 0; j < k; ++j) qw[(l1 * k + i) * n + l2 * k + j] += s1 * s2 * q[e][i][j];
        }
    if (!gnss::models::InvertSymmetricPositiveDefinite(qw, n)) return out;
    std::vector<double> u(n, 0.0);  // Qw^-1 w
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) u[i] += qw[i * n + j] * w[j];
    // A bias b on vector e moves the closures by A_e b; its least-squares
    // estimate from the closures and the test of it against zero:
    // T = g^T M^-1 g, g = A_e^T Qw^-1 w, M = A_e^T Qw^-1 A_e, chi-square with k
    // degrees of freedom for a good vector. It equals the outlier test of the
    // vector in the adjustment of the same network.
    for (size_t e = 0; e < E; ++e) {
        if (loopsOf[e].empty()) continue;
        std::vector<double> g(k, 0.0), m(k * k, 0.0);
        for (auto [l1, s1] : loopsOf[e]) {
            for (size_t i = 0; i < k; ++i) g[i] += s1 * u[l1 * k + i];
            for (auto [l2, s2] : loopsOf[e])
                for (size_t i = 0; i < k; ++i)
                    for (size_t j = 0; j < k; ++j) m[i * k + j] += s1 * s2 * qw[(l1 * k + i) * n + l2 * k + j];
        }
        out[e] = QuadraticForm(m, g, components);
    }
    return out;
}

double TQVX_LoopManager::BlunderCritical(int candidates, int components) {
    // 0.1 % for the whole sub-network: a clean network loses no vector in a
    // thousand loop tests, whatever its size.
    return InvChiSquareDistribution(components, kBlunderLevel / std::max(candidates, 1));
}

bool TQVX_LoopManager::Step() {
    TQVX_SubNet& net = *net_;
    const size_t E = net.CompEdges.size();
    const size_t F = net.LoopMatrix.empty() ? 0 : net.LoopMatrix[0].size();
    LoopMarks.assign(F, 0);
    // The loops each edge lies in, and the edges that lie in any.
    std::vector<std::vector<int>> loopsOf(E);
    std::vector<int> distinct;  // edges in order of first appearance in the loops
    std::vector<int> seen(E, 0);
    for (size_t q = 0; q < F; ++q)
        for (size_t e = 0; e < E; ++e)
            if (net.LoopMatrix[e][q] != 0) {
                loopsOf[e].push_back(static_cast<int>(q));
                if (!seen[e]) {
                    seen[e] = 1;
                    distinct.push_back(static_cast<int>(e));
                }
            }

    // Each vector's outlier test in the loops; the worst above the critical
    // value is the blunder. A blunder's loops accuse it more than any good
    // vector that shares some of them, and a small one that spoils a loop
    // only a little is still found where the loops carry redundancy for it.
    const std::vector<double> t = BlunderStatistics(net, components_);
    const double critical = BlunderCritical(static_cast<int>(distinct.size()), components_);
    int keep = -1;
    bool setAside = false;
    for (int e : distinct)
        if (std::isfinite(t[e]) && t[e] > critical && (keep < 0 || t[e] > t[keep])) keep = e;
    if (keep < 0) {
        // Nothing the loops can blame: the loops still beyond their own
        // precision are shown as bad, and no vector is disabled.
        const std::vector<double> ratios = LoopPrecisionRatios(net);
        for (size_t q = 0; q < F; ++q) LoopMarks[q] = ratios[q] > 1 ? 1 : 0;
    } else {
        // Two edges in exactly the same loops (a site reached only through
        // both) share every closure and every test: no loop says which of
        // them is wrong. Named, left enabled, and taken out of the later
        // passes, so that their closures accuse no other vector.
        std::vector<int> twins{keep};
        for (int e : distinct)
            if (e != keep && loopsOf[static_cast<size_t>(e)] == loopsOf[static_cast<size_t>(keep)]) twins.push_back(e);
        if (twins.size() > 1) {
            std::sort(twins.begin(), twins.end());
            Suspects.push_back(twins);
            for (int e : twins) net.CompEdges[static_cast<size_t>(e)].Kind = kEdgeExcluded;
            keep = -1;
            setAside = true;
        }
    }
    // Enable the solutions of the loops, disable the flagged one.
    for (int e : distinct) {
        const bool flagged = e == keep;
        SetSolutionEnabled(*db_, net.CompEdges[e].SolutionID, !flagged);
        if (onEnable_) onEnable_(net.CompEdges[e].SolutionID, !flagged);
        if (flagged) {
            net.CompEdges[e].Kind = kEdgeBlunder;
            for (TEdge& ed : net.Edges)
                if (ed.SolutionID == net.CompEdges[e].SolutionID) ed.Kind = kEdgeBlunder;
        }
    }
    return keep >= 0 || setAside;
}

}  // namespace qvx
