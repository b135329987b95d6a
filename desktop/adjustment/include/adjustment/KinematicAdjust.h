// The epoch-by-epoch adjustment of a rover processed from several bases:
// at every epoch the rover positions given by the bases (base site plus
// vector) are combined, axis by axis, into one weighted mean that a run
// stores in RTK_Adjust for the triangle, replacing its earlier rows in one
// transaction.
#pragma once

#include "adjustment/NetworkLsq.h"
#include "core/ProgramDatabase.h"

#include <functional>
#include <string>
#include <vector>

namespace qvx {

class TQVX_AdjustKinematicParams;

struct TKinematicCandidate {
    adj::Vec3 X{};
    double distance = 0;  // vector length, metres
    bool fixed = false;
    double SX = 0, SY = 0, SZ = 0;
};

struct TKinematicEpoch {
    adj::Vec3 X{};
    double sigma = 0, residual = 0;
    bool fixed = false;
    int used = 0;
};

// The candidates an epoch uses, by the fixed and float switches.
std::vector<bool> ChooseCandidates(const std::vector<TKinematicCandidate>& c, bool fixedPriority, bool useFixed, bool useFloat);
// The weighted mean of the used candidates; used = 0 when none is used.
// Sigmas of a vector longer than 1 km grow with sqrt(L / 1 km); the
// position's sigma is sqrt(1/sum wX + 1/sum wY + 1/sum wZ).
TKinematicEpoch AdjustEpoch(std::vector<TKinematicCandidate> c, bool fixedPriority, bool useFixed, bool useFloat);

class TQVX_AdjustKinematicManager {
public:
    enum class Outcome { Done, Cancelled, Failed };
    explicit TQVX_AdjustKinematicManager(TXNV_Database* database) : db_(database) {}
    // progress(fraction) answers false to cancel. Cancel and failure keep the triangle's earlier rows.
    Outcome Run(int32_t triangleID, int32_t roverRecID, const TQVX_AdjustKinematicParams& params, bool useFixed,
                const std::function<bool(double)>& progress = {});
    std::string Error;
    int EpochsWritten = 0;

private:
    TXNV_Database* db_;
};

}  // namespace qvx
