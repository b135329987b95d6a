// The network adjustment of a project: every connected sub-network of the
// enabled static solutions (mode 0), or the stops from their held base
// sites (mode 2), adjusted by weighted least squares with the project's
// settings; blunders found by the tau test are rejected, down-weighted or
// only flagged. One transaction writes the nodes, edges, loops, the sites'
// ellipses and snapping, and the statistics rows of the sub-networks.
// The stops' sub-networks are numbered -1, -2, ... (SubNetID of Node and
// Net, ProjID of their Project rows); a stop's Net row runs from the base's
// SiteID to the StopID and names its SNG_Solution. Rows with SubNetID >= 0
// are the site network's.
#pragma once

#include "adjustment/Loops.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvx {

class TQVX_ProjectProperties;

// What one sub-network's adjustment did, for the message the user gets.
struct TSubNetworkOutcome {
    int32_t id = 0;
    int sites = 0, vectors = 0;
    adj::Datum datum = adj::Datum::Inner;  // as applied
    std::vector<std::string> held;         // the held (or weighted) sites
    double sigma0 = 0, chiLow = 0, chiHigh = 0, tauCritical = 0;
    int dof = 0;
    int rejected = 0, downWeighted = 0, flagged = 0;
    int loops = 0, badLoops = 0;
    // Loops whose vectors were all observed at one common time: their errors
    // (the difference of their sites' errors in that session) cancel in the loop.
    int oneSessionLoops = 0;
    // Groups of vectors the tau test found wrong but cannot tell apart (they
    // lie in exactly the same loops): neither rejected, both down-weighted,
    // named as SolutionName gives them.
    std::vector<std::vector<std::string>> suspects;
};

struct TNetworkAdjustmentResult {
    bool ok = false;
    std::string error;  // shown to the user when not ok
    int subNetworks = 0;
    std::vector<TSubNetworkOutcome> outcomes;
    // "Sub-network 1: 6 sites, 10 vectors, constraint Fixed (held: S1);
    // sigma0 0.98 within 0.63 to 1.35 at 95 %: passed; tau test: no blunder;
    // 5 loops, none beyond tolerance", one line a sub-network.
    std::string Summary(int chiConfidence) const;
};

// Settings as they enter: AdjustmentStiffMode the datum, Alpha the
// chi-square confidence, AlphaTau the tau test's, TauTest (in every datum),
// BlundersInXYZ / Mode2D the test axes, AdjustmentMode 0 reject, 1
// down-weight, 2 flag; LoopHE/HA/VE/VA the loop tolerances. Tau, Mu,
// ChiSquareHigh and ChiSquareLow are written, never read. Input that no
// adjustment can use (see VectorFault; a weighted reference point whose
// covariance is not positive definite) is refused before anything is written.
TNetworkAdjustmentResult RunNetworkAdjustment(TXNV_Database& db, const TQVX_ProjectProperties& props, int mode);

// The loop tolerance of n edges and length L metres: E sqrt(n) + A 1e-6 L.
double LoopTolerance(double e, double a, int edges, double length);

// Said before the site network is adjusted when the settings ignore the
// fiducial points (inner constraints are a free network): the question
// naming them, or empty when nothing is ignored.
std::string FreeNetworkWarning(TXNV_Database& db, const TQVX_ProjectProperties& props);

}  // namespace qvx
