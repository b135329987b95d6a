// The graph of the processed static solutions (or of the single-point
// solutions from base sites to stops) as plain records, its connected
// components, the independent loops of each component found by integer
// elimination on the incidence matrix (the fundamental loops of a spanning
// forest), and the loop blunder passes that test every vector against the
// closures of its loops and disable at most one solution a pass.
#pragma once

#include "adjustment/NetworkLsq.h"
#include "core/ProgramDatabase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

// Edge status codes of table Net (and kinds of the records below).
enum : uint8_t {
    kEdgeExcluded = 0,
    kEdgeBridge = 1,
    kEdgeSingleEnded = 2,
    kEdgeBlunder = 3,
    kEdgeGood = 4,
    kEdgeDownWeighted = 5
};
const char* EdgeTypeWord(int code);

struct TEdge {
    int32_t SolutionID = 0;
    uint8_t Kind = kEdgeGood;
    int32_t Component = -1;
    int32_t BegID = 0, EndID = 0;
    int32_t BegIndex = -1, EndIndex = -1;
    std::string BegName, EndName;
    double dX = 0, dY = 0, dZ = 0;
    double RmsResID = 0;
    // The observation span of a static solution (GPS time ticks; 0 where not stored).
    int64_t TimeBeg = 0, TimeEnd = 0;
    // Sigmas (m) and correlation coefficients of the vector; NaN where stored NULL.
    double SX = 0, SY = 0, SZ = 0, CXY = 0, CXZ = 0, CYZ = 0;
};

// Why a stored vector cannot enter an adjustment or a loop test (a component
// or sigma missing or not finite, a sigma not positive, a covariance not
// positive definite, both ends at one site), or empty when it can.
std::string VectorFault(const TEdge& e);
// "Solution 4 (S5 to S6)": a solution as the user finds it in the tree.
std::string SolutionName(const TEdge& e);

struct TFiducial {
    int32_t ID = 0;
    int32_t Index = -1;
    std::string Name;
    int32_t ReferenceID = 0;  // the reference point the site is snapped to (0 none)
    bool PlaneFixed = false, HeightFixed = false;
    // The site's position; a site snapped to a reference point stands at the
    // point's position at the project's reference epoch (AtReference). NaN where stored NULL.
    double X = 0, Y = 0, Z = 0;
    bool AtReference = false;
    // The reference point's sigmas (m) and covariances (m²), as stored.
    double SX = 0, SY = 0, SZ = 0, SXY = 0, SXZ = 0, SYZ = 0;
};

// Why a site cannot enter an adjustment or a loop test (a coordinate missing
// or not finite; a held site without a position), or empty when it can.
std::string SiteFault(const TFiducial& f);
// The position of a reference point at the project's reference epoch (its
// stored X, Y, Z moved by its velocity when both epochs are set); false
// when there is no such point. NaN for a coordinate stored NULL.
bool ReferencePosition(TXNV_Database& db, int32_t pointID, adj::Vec3& xyz);
// "S1" (or the site id when it has no name).
std::string SiteName(const TFiducial& f);

using TEdgeArray = std::vector<TEdge>;
using TFiducialArray = std::vector<TFiducial>;
using TIntMatrix = std::vector<std::vector<int32_t>>;

class TQVX_SubNet {
public:
    TQVX_SubNet(TXNV_Database* database, uint8_t mode) : Database(database), Mode(mode) {}
    // The enabled static solutions and their sites; true with at least one edge.
    bool LoadSolutions();
    // The single-point solutions from base sites (ids shifted past every stop id) to stops.
    bool LoadStops();
    static void ResolveEndpoints(uint8_t skipKind, const TFiducialArray& vertices, TEdgeArray& edges);
    // The sub-network of one component: its vertices (index = position) and
    // its edges that are neither excluded nor flagged, resolved against them.
    std::unique_ptr<TQVX_SubNet> Component(int32_t component) const;

    TXNV_Database* Database;
    uint8_t Mode;
    int32_t EdgeCount = 0, VertexCount = 0, StopOffset = 0;
    TFiducialArray CompVertices;
    TEdgeArray CompEdges;
    TEdgeArray Edges;
    TFiducialArray Vertices;
    TIntMatrix LoopMatrix;  // one row an edge of CompEdges, one column a loop
};

// Converts a vector at its begin point into the frame loops are judged in.
using TVectorFrame = std::function<adj::Vec3(const adj::Vec3& begin, const adj::Vec3& vector)>;

class TQVX_LoopManager;

class TQVX_AdjustManager {
public:
    // Loads the network of the mode (0, 3 solutions; 2 stops) and clears the
    // results the mode replaces.
    TQVX_AdjustManager(TXNV_Database* database, uint8_t mode);
    ~TQVX_AdjustManager();
    // Clears Loop and LoopEdges, runs the loop search and blunder passes in
    // every component and writes the loops of the last pass. False, with
    // Error naming the solution or site and nothing written, for input the
    // closures cannot use (see VectorFault, SiteFault).
    bool BuildLoops();
    // The first fault of the loaded network, or empty.
    std::string InputFault() const;
    static void FindComponents(int32_t& count, TQVX_SubNet& subNet);
    static void FindLoops(TQVX_SubNet& subNet);

    TXNV_Database* Database;
    std::unique_ptr<TQVX_SubNet> SubNet;
    uint8_t Mode;
    bool Loaded = false;
    // How closures are written (earth-centred when unset) and how many components are judged.
    TVectorFrame Frame;
    bool Mode2D = false;
    // Called for every solution whose EnableForAdjust the passes set (id, enabled).
    std::function<void(int32_t, bool)> OnEnable;
    // What BuildLoops found: loops written, components with loops, the
    // solutions the passes disabled, and the groups of solutions that lie in
    // exactly the same loops (the closures cannot tell which of a group is
    // wrong: none of it is disabled). Names as SolutionName gives them.
    std::string Error;
    int LoopCount = 0, ComponentCount = 0;
    std::vector<std::string> Disabled;
    std::vector<int32_t> DisabledIDs;
    // The written loops' closures in the judging frame (the Loop rows hold
    // them in east, north and up at each loop's first site).
    struct TJudgedClosure {
        int32_t LoopID;
        adj::Vec3 Closure;
        int32_t EdgeCount;
    };
    std::vector<TJudgedClosure> JudgedClosures;
    std::vector<std::vector<std::string>> Suspects;
    std::vector<int32_t> SuspectIDs;
};

class TQVX_LoopManager {
public:
    TQVX_LoopManager(TXNV_Database* database, TQVX_SubNet* subNet, bool mode2D, std::function<void(int32_t, bool)> onEnable);
    // One blunder pass; true when it flagged an edge or set a group of suspects aside.
    bool Step();
    // Closures of the loop matrix's loops (sign of each entry only).
    static std::vector<adj::Vec3> Closures(const TQVX_SubNet& subNet);
    // The outlier test of every edge of the loop matrix from the closures
    // alone: T = g^T M^-1 g with g = A_e^T Qw^-1 w and M = A_e^T Qw^-1 A_e,
    // where w are the closures (east, north and, with three components, up
    // at the component's first site), Qw their covariance from the vectors'
    // and A_e the signs of edge e in the loops. Chi-square with `components`
    // degrees of freedom for a good vector; NaN for an edge in no loop.
    static std::vector<double> BlunderStatistics(const TQVX_SubNet& net, int components);
    // The value T must exceed for the worst of `candidates` edges to be a
    // blunder at the level below for the whole sub-network.
    static double BlunderCritical(int candidates, int components);
    static constexpr double kBlunderLevel = 0.001;
    // Each loop's closure form against its 99.9 % limit (above 1: beyond its precision).
    static std::vector<double> LoopPrecisionRatios(const TQVX_SubNet& net);
    // Mark of every loop after the last pass (1 bad), in loop-matrix column order.
    std::vector<int> LoopMarks;
    // Groups of edges (positions in CompEdges) that lie in exactly the same
    // loops and that a pass would otherwise have chosen between: never
    // flagged, reported instead, and left out of the later passes' loops.
    std::vector<std::vector<int>> Suspects;
    // The frame closures are judged in (earth-centred when unset).
    TVectorFrame Frame;

private:
    TXNV_Database* db_;
    TQVX_SubNet* net_;
    int components_;
    std::function<void(int32_t, bool)> onEnable_;
};

// Sets EnableForAdjust of one solution in the table.
void SetSolutionEnabled(TXNV_Database& db, int32_t solutionID, bool enabled);

}  // namespace qvx
