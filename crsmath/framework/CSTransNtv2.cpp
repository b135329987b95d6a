#include "CSTransNtv2.h"

#include "grids/Ntv2Interpolation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "NumericRoutines.h"

namespace SpacialReferencing {

namespace {
constexpr double kSecondsToRadians = 4.84813681109536e-6;
constexpr std::size_t kRecord = 16;
constexpr std::size_t kHeader = 176;

bool sameValue(double a, double b) { return std::fabs(a - b) <= ((std::fabs(a) + std::fabs(b)) * 0.5 + 1) * 1e-10; }

bool keyword(const GridFile& f, std::uint64_t at, const char* word) {
    return f.holds(at, 8) && std::memcmp(f.data() + at, word, 8) == 0;
}
}  // namespace

bool subGridShape(Ntv2SubGrid& g) {
    const double rows = (g.north - g.south) / g.latInc + 1.5;
    const double cols = (g.east - g.west) / g.lonInc + 1.5;
    // Also refuses NaN, zero or negative increments and absurd extents.
    if (!(g.latInc > 0 && g.lonInc > 0 && rows >= 1 && cols >= 1 && rows < 2147483647.0 && cols < 2147483647.0)) return false;
    g.rows = static_cast<std::int32_t>(rows);
    g.columns = static_cast<std::int32_t>(cols);
    return true;
}

void sortSubGrids(std::vector<Ntv2SubGrid>& grids) { std::stable_sort(grids.begin(), grids.end(), ntv2FinerFirst); }

bool locateInSubGrids(const std::vector<Ntv2SubGrid>& grids, double phi, double lambda, bool fallback, Ntv2Cell* cell) {
    auto inside = [&](const Ntv2SubGrid& g) {
        return (g.south <= phi || sameValue(phi, g.south)) && (phi <= g.north || sameValue(phi, g.north)) &&
               (g.west <= lambda || sameValue(lambda, g.west)) && (lambda <= g.east || sameValue(lambda, g.east));
    };
    std::size_t chosen = grids.size();
    for (std::size_t i = 0; i < grids.size(); ++i)
        if (inside(grids[i])) {
            chosen = i;
            break;
        }
    if (chosen == grids.size()) {
        if (!fallback) return false;
        double best = HUGE_VAL, bestPhi = 0, bestLambda = 0;
        for (std::size_t i = 0; i < grids.size(); ++i) {
            const auto& g = grids[i];
            const double cp = std::clamp(phi, g.south, g.north);
            const double cl = std::clamp(lambda, g.west, g.east);
            const double dp = std::fabs(cp - phi), dl = std::fabs(cl - lambda);
            if (dp < g.latInc && dl < g.lonInc && dp * dp + dl * dl < best) {
                best = dp * dp + dl * dl;
                chosen = i, bestPhi = cp, bestLambda = cl;
            }
        }
        if (chosen == grids.size()) return false;
        phi = bestPhi, lambda = bestLambda;
    }
    const auto& g = grids[chosen];
    const double r = (phi - g.south) / g.latInc, c = (g.east - lambda) / g.lonInc;
    const std::int64_t row =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(std::clamp(r, -1.0, double(g.rows))), 0, g.rows - 1);
    const std::int64_t col =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(std::clamp(c, -1.0, double(g.columns))), 0, g.columns - 1);
    cell->grid = chosen;
    cell->y = ((phi - g.south) - row * g.latInc) / g.latInc;
    cell->x = ((g.east - lambda) - col * g.lonInc) / g.lonInc;
    // On the west or north edge the edge nodes stand in for those beyond it.
    const std::int64_t westCol = col + 1 < g.columns ? col + 1 : col;
    const std::int64_t northRow = row + 1 < g.rows ? row + 1 : row;
    cell->own = row * g.columns + col;
    cell->west = row * g.columns + westCol;
    cell->north = northRow * g.columns + col;
    cell->diagonal = northRow * g.columns + westCol;
    return true;
}

CSTransNtv2::CSTransNtv2(const std::string& fileName) : fileName_(fileName) {
    file_ = GridFile::open(fileName_);
    if (!acceptsFile([&] { return load(); })) {
        file_.close();
        grids_.clear();
        valid = false;
    }
}

CSTransNtv2::CSTransNtv2(const CSTransNtv2& other) : CSTransBaseExt(other), fileName_(other.fileName_), grids_(other.grids_) {
    file_ = other.file_.reopen();
    if (!file_.isOpen()) valid = false;
}

bool CSTransNtv2::load() {
    const GridFile& f = file_;
    if (!f.isOpen() || f.size() % kRecord != 0 || !f.holds(0, kHeader)) return false;
    if (!keyword(f, 32, "NUM_FILE")) return false;
    const std::int32_t count = readInt32LE(f.data() + 40);
    if (count <= 0 || std::uint64_t(count) > f.size() / kHeader) return false;
    if (std::memcmp(f.data() + 48, "GS_TYPE SECONDS ", 16) != 0 || !keyword(f, 64, "VERSION ")) return false;
    std::uint64_t h = kHeader;
    grids_.reserve(static_cast<std::size_t>(count));
    static const char* const kWords[] = {"S_LAT   ", "N_LAT   ", "E_LONG  ", "W_LONG  ", "LAT_INC ", "LONG_INC"};
    for (std::int32_t k = 0; k < count; ++k) {
        if (!f.holds(h, kHeader) || !keyword(f, h, "SUB_NAME")) return false;
        double v[6];
        for (int i = 0; i < 6; ++i) {
            const std::uint64_t at = h + 64 + 16 * i;
            if (!keyword(f, at, kWords[i])) return false;
            v[i] = readDoubleLE(f.data() + at + 8) * kSecondsToRadians;
        }
        if (!keyword(f, h + 160, "GS_COUNT")) return false;
        const std::int32_t nodes = readInt32LE(f.data() + h + 168);
        Ntv2SubGrid g;
        g.south = v[0], g.north = v[1], g.east = -v[2], g.west = -v[3], g.latInc = v[4], g.lonInc = v[5];
        if (!subGridShape(g) || nodes <= 0 || std::int64_t(g.rows) * g.columns != nodes) return false;
        g.nodeOffset = h + kHeader;
        if (!f.holds(g.nodeOffset, kRecord * std::uint64_t(nodes))) return false;
        grids_.push_back(g);
        h = g.nodeOffset + kRecord * std::uint64_t(nodes);
    }
    sortSubGrids(grids_);
    return true;
}

bool CSTransNtv2::shift(double phi, double lambda, bool fallback, double* dPhi, double* dLambda) const {
    return ntv2Interpolate(file_.data(), grids_, dPhi, dLambda, fallback, phi, lambda);
}

bool CSTransNtv2::forward(double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    *ox = x, *oy = y, *oz = z;
    if (isUndefined(x) || isUndefined(y) || !file_.isOpen()) return false;
    double dPhi, dLambda;
    if (!shift(x, y, false, &dPhi, &dLambda)) return false;
    *ox = x + dPhi, *oy = y + dLambda;
    return true;
}

bool CSTransNtv2::inverse(double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    *ox = x, *oy = y, *oz = z;
    if (isUndefined(x) || isUndefined(y) || !file_.isOpen()) return false;
    constexpr double kTolerance = 1.1368683772161603e-13;  // 2^-43
    double phi = x, lambda = y;
    for (int i = 0; i < 20; ++i) {
        double dPhi, dLambda;
        if (!shift(phi, lambda, true, &dPhi, &dLambda)) {
            if (i == 0) return false;
            break;
        }
        const double rPhi = phi + dPhi - x, rLambda = lambda + dLambda - y;
        if (std::fabs(rPhi) <= kTolerance && std::fabs(rLambda) <= kTolerance) break;
        phi -= rPhi, lambda -= rLambda;
    }
    *ox = phi, *oy = lambda;
    return true;
}

}  // namespace SpacialReferencing
