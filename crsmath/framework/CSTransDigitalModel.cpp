/*
 * Converts points with correction grids read from binary files: two horizontal models that add
 * interpolated offsets to x and y, and a geoid model that changes only the height. Each
 * constructor opens its file, and a load step checks the header and size; a failure closes the
 * file and marks the object invalid, after which its conversions return false. The horizontal
 * models share DigitalModelGrid for node access and interpolation, and invertModel for the
 * iterative inverse. The geoid model needs no iteration, because latitude and longitude pass
 * through unchanged.
 */
#include "CSTransDigitalModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "NumericRoutines.h"

namespace SpacialReferencing {

namespace {
constexpr double kSecondsToRadians = 4.84813681109536e-6;
// Size of the header in bytes; the node samples follow it directly.
constexpr std::uint64_t kNodes = 76;
// The inverse converges in a few steps where corrections vary slowly; more
// steps than this mean it never will.
constexpr int kMaxInverseSteps = 50;

// Rows or columns from a span and a spacing (the integer part of n + 1.5);
// -1 when they make no count.
std::int64_t count(double span, double step) {
    // The extra 1 counts the node at the far end and the 0.5 absorbs rounding: span 10 with step
    // 0.5 gives 21.5, so 21 nodes, and a quotient of 19.9999 still gives 21.
    const double n = span / step + 1.5;
    // Written as a negated range so that NaN, from 0 / 0 for instance, is refused too; casting it
    // to an integer would be undefined.
    if (!(n >= 0 && n < 2147483647.0)) return -1;
    return static_cast<std::int64_t>(n);
}
}  // namespace

// Fills the grid from the header and accepts it only when all checks pass. Nodes are not copied:
// data_ points at the file's bytes, so the file must stay open while the grid is in use.
bool DigitalModelGrid::load(const GridFile& f, Kind kind) {
    if (!f.isOpen() || !f.holds(0, kNodes)) return false;
    const char* id = reinterpret_cast<const char*>(f.data());
    version_ = std::memcmp(id, "DGMDL101", 8) == 0                                   ? 101
               : std::memcmp(id, "DGMDL102", 8) == 0                                 ? 102
               : std::memcmp(id, "DGMDL100", 8) == 0 && kind == kGeodeticCoordinates ? 100
                                                                                     : -1;
    if (version_ < 0) return false;
    // One number packs the kind and the interpolation order: 23 would mean kind 2, order 3.
    const std::int32_t k = readInt32LE(f.data() + 8);
    kind_ = k / 10;
    order_ = k - 10 * kind_;
    const std::uint8_t* p = f.data();
    // The x limits are stored maximum first and the y limits minimum first, matching rows that run
    // down from xMax_ and columns that run up from yMin_.
    xMax_ = readDoubleLE(p + 12), xMin_ = readDoubleLE(p + 20), dX_ = readDoubleLE(p + 28);
    yMin_ = readDoubleLE(p + 36), yMax_ = readDoubleLE(p + 44), dY_ = readDoubleLE(p + 52);
    // The two forms differ only for a NaN spacing, which the second lets through; the dX_ > 0 and
    // dY_ > 0 tests below still refuse it.
    const bool steps = kind == kGridCoordinates ? std::fabs(dX_) > 1e-12 && std::fabs(dY_) > 1e-12
                                                : !(std::fabs(dX_) < 1e-12) && !(std::fabs(dY_) < 1e-12);
    if (!steps || !(dX_ > 0) || !(dY_ > 0) || kind_ != kind || order_ < 1 || order_ > 4) return false;
    const std::int64_t nr = count(xMax_ - xMin_, dX_), nc = count(yMax_ - yMin_, dY_);
    if (nr < 0 || nc < 0) return false;
    // DGMDL100 nodes are two 16-bit samples, the others two 32-bit floats; the
    // old samples have no bicubic form.
    const std::uint64_t nodeBytes = version_ == 100 ? 4 : 8;
    // The size must match exactly, so a truncated file or one with trailing bytes is refused. A
    // version 101 grid of 3 by 4 nodes takes 76 + 8 * 12 = 172 bytes.
    if (f.size() != kNodes + nodeBytes * std::uint64_t(nr) * std::uint64_t(nc)) return false;
    if (version_ == 100 && order_ == 4) return false;
    // Too few nodes for the order's stencil: nothing could be interpolated.
    const std::int64_t need = order_ == 1 ? 2 : order_ == 2 ? 3 : 4;
    if (nr < need || nc < need) return false;
    rows_ = static_cast<std::int32_t>(nr), cols_ = static_cast<std::int32_t>(nc);
    r1_ = readDoubleLE(p + 60), r2_ = readDoubleLE(p + 68);
    data_ = f.data();
    return true;
}

// Row and column count from 1, and nodes are stored row by row. With 5 columns, row 2 column 3 has
// index 7, at byte 76 + 56 = 132 in the float versions. Nothing is range-checked here, so callers
// must stay within rows_ and cols_.
void DigitalModelGrid::node(int row, int col, double* a, double* b) const {
    const std::uint64_t index = std::uint64_t(row - 1) * std::uint64_t(cols_) + std::uint64_t(col - 1);
    if (version_ == 100) {
        // Samples of 0 or less have no data; others count 1e-5 arc-seconds from R.
        const std::uint8_t* p = data_ + kNodes + 4 * index;
        // The cast to 16 bits restores the sign, without which negative samples would read as
        // large positive ones. Sample 1 stands for the reference value itself and 101 for 0.001
        // above it.
        const int sa = static_cast<std::int16_t>(p[0] | p[1] << 8);
        const int sb = static_cast<std::int16_t>(p[2] | p[3] << 8);
        *a = sa <= 0 ? kUndefined : (sa - 1) / 100000.0 + r1_;
        *b = sb <= 0 ? kUndefined : (sb - 1) / 100000.0 + r2_;
        return;
    }
    const std::uint64_t at = kNodes + 8 * index;
    *a = readFloatLE(data_ + at);
    *b = readFloatLE(data_ + at + 4);
}

void DigitalModelGrid::interpolate(double xp, double yp, double* dx, double* dy) const {
    *dx = *dy = kUndefined;
    // Undefined outputs are set first, so an early return below reports no data without further
    // work.
    if (order_ <= 3) {
        // Orders 1 to 3: nodes beyond their no-data limit are missing.
        auto component = [&](int which) {
            return [&, which](int r, int c) {
                double a, b;
                node(r, c, &a, &b);
                // Both components are tested whichever one is wanted, so a node lacking either is
                // missing for both outputs. The meaning of r1_ and r2_ depends on the version: the
                // base value of samples in 100, the no-data limit in 102.
                const bool missing = version_ == 100   ? isUndefined(a) || isUndefined(b)
                                     : version_ == 101 ? (a > 9000 || b > 9000)
                                                       : (a > r1_ || b > r2_);
                return missing ? kUndefined : (which == 0 ? a : b);
            };
        };
        *dx = lagrangeInterpolate(order_, rows_, cols_, xMax_, dX_, yMin_, dY_, xp, yp, component(0));
        *dy = lagrangeInterpolate(order_, rows_, cols_, xMax_, dX_, yMin_, dY_, xp, yp, component(1));
        return;
    }
    const double rv = (xMax_ - xp) / dX_ + 1.5, cu = (yp - yMin_) / dY_ + 1.5;
    // Refuses NaN and positions too large for the int casts that follow.
    if (!(rv > -1e9 && rv < 1e9 && cu > -1e9 && cu < 1e9)) return;
    // The cast gives the nearest node, and the two steps below move to the cell holding the point.
    // With xMax_ 10 and spacing 1, xp 7.4 gives rv 4.1, so row 4 at x = 7; the point lies above
    // it, so v becomes 3.
    int v = static_cast<int>(rv), u = static_cast<int>(cu);
    if (xp > x(v)) --v;
    if (yp < y(u)) --u;
    // The stencil spans rows v - 1 to v + 2, so this keeps it inside the grid. load demands at
    // least 4 rows and columns for this order, so the clamp range is never empty.
    v = std::clamp(v, 2, rows_ - 2);
    u = std::clamp(u, 2, cols_ - 2);
    double fa[16], fb[16];
    for (int b = -1; b <= 2; ++b)
        for (int a = -1; a <= 2; ++a) {
            double va, vb;
            // Row numbers grow as x falls, so v + 1 - b makes the samples run with increasing x;
            // within each group of four, y increases.
            node(v + 1 - b, u + a, &va, &vb);
            const bool empty = version_ == 101 ? !(va < 9000) && !(vb < 9000) : !(va < r1_) && !(vb < r2_);
            // One empty node among the 16 leaves both outputs undefined.
            if (empty) return;
            fa[(b + 1) * 4 + (a + 1)] = va;
            fb[(b + 1) * 4 + (a + 1)] = vb;
        }
    // Fractions are measured from row v + 1, the lower x, and column u. At an edge the clamp
    // shifts the stencil inward and they can leave 0 to 1: at xp = xMax_, v goes from 1 to 2 and
    // fy becomes 2.
    const double fx = (yp - y(u)) / dY_, fy = (xp - x(v + 1)) / dX_;
    *dx = bicubicInterpolate(fa, fx, fy);
    *dy = bicubicInterpolate(fb, fx, fy);
}

void DigitalModelGrid::neighbourhoodMean(double xp, double yp, double* dx, double* dy) const {
    *dx = *dy = kUndefined;
    const double rp = (xMax_ - xp) / dX_ + 1.5, cq = (yp - yMin_) / dY_ + 1.5;
    if (!(rp > -1e9 && rp < 1e9 && cq > -1e9 && cq < 1e9)) return;
    const int p = static_cast<int>(rp), q = static_cast<int>(cq);
    double sa = 0, sb = 0;
    int n = 0;
    for (int r = p - 1; r <= p + 1; ++r)
        for (int c = q - 1; c <= q + 1; ++c) {
            if (r < 1 || r > rows_ || c < 1 || c > cols_) continue;
            double a, b;
            node(r, c, &a, &b);
            if (isUndefined(a) || isUndefined(b)) continue;
            sa += a, sb += b, ++n;
        }
    // With no usable node the outputs stay undefined, which also avoids dividing by zero.
    if (n) *dx = sa / n, *dy = sb / n;
}

namespace {
// The inverse iteration shared by both digital models. correct(x, y, dx, dy,
// outside) gives the corrections at a candidate in the model's units.
template <class Interp, class Mean>
bool invertModel(const DigitalModelGrid& grid, double x, double y, double r1, double r2, double tolerance, Interp&& interp,
                 Mean&& mean, double* dxOut, double* dyOut) {
    // Looks for the point whose corrected position is (x, y) by repeatedly subtracting the
    // correction found at the last candidate. For target 100.5, a constant correction of 0.5 and a
    // start of 0, the first step reads 0.5 at 100.5, the second reads 0.5 at 100, and the change
    // of 0 ends the loop.
    double dx = r1, dy = r2;
    // Records the fallback to mean: 0 not used yet, 1 used with a result, 2 used without one. It
    // may be used once; needing it again means the candidate keeps landing where the model has no
    // data, and the inverse fails.
    int mark = 0;
    for (int step = 0;; ++step) {
        if (step == kMaxInverseSteps) return false;
        const double px = dx, py = dy;
        const double cx = x - dx, cy = y - dy;
        if (!grid.contains(cx, cy)) {
            if (mark != 0) return false;
            mean(cx, cy, &dx, &dy, true);
            mark = isUndefined(dx) || isUndefined(dy) ? 2 : 1;
        } else {
            interp(cx, cy, &dx, &dy);
            if (isUndefined(dx) || isUndefined(dy)) {
                if (mark != 0) return false;
                mean(cx, cy, &dx, &dy, false);
                mark = isUndefined(dx) || isUndefined(dy) ? 2 : 1;
            }
        }
        // An undefined correction cannot be iterated on; the test after the loop turns it into a
        // failure.
        if (mark == 2) break;
        // Compares successive corrections, so the returned point differs from the last candidate
        // by at most the tolerance on each axis.
        if (std::fabs(dx - px) <= tolerance && std::fabs(dy - py) <= tolerance) break;
    }
    if (isUndefined(dx) || isUndefined(dy)) return false;
    *dxOut = dx, *dyOut = dy;
    return true;
}
}  // namespace

CSTransGrid2dDigitalModel::CSTransGrid2dDigitalModel(const std::string& fileName) : fileName_(fileName) {
    file_ = GridFile::open(fileName_);
    // The file must already be open here, because load reads its bytes.
    if (!acceptsFile([&] { return grid_.load(file_, DigitalModelGrid::kGridCoordinates); })) {
        file_.close();
        valid = false;
    }
}

CSTransGrid2dDigitalModel::CSTransGrid2dDigitalModel(const CSTransGrid2dDigitalModel& other)
    : CSTransBaseExt(other), fileName_(other.fileName_), grid_(other.grid_) {
    file_ = other.file_.reopen();
    // A copy without its file refuses conversions, and isFaithfulClone then reports that it does
    // not match a valid source.
    if (!file_.isOpen()) valid = false;
}

bool CSTransGrid2dDigitalModel::forward(double x, double y, double z, double* ox, double* oy, double* oz) {
    // An invalid object leaves the outputs untouched. Later failures return false with the input
    // point already copied to them, so callers must go by the result and not the outputs.
    if (!valid) return false;
    *ox = x, *oy = y, *oz = z;
    if (isUndefined(x) || isUndefined(y) || !grid_.contains(x, y)) return false;
    double dx, dy;
    grid_.interpolate(x, y, &dx, &dy);
    if (isUndefined(dx) || isUndefined(dy)) return false;
    *ox = x + dx, *oy = y + dy;
    return true;
}

bool CSTransGrid2dDigitalModel::inverse(double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    *ox = x, *oy = y, *oz = z;
    if (isUndefined(x) || isUndefined(y)) return false;
    double dx, dy;
    // Iterates until neither correction changes by more than 0.001 in the grid's own units.
    const bool ok = invertModel(
        grid_, x, y, grid_.reference1(), grid_.reference2(), 0.001,
        [&](double cx, double cy, double* a, double* b) { grid_.interpolate(cx, cy, a, b); },
        [&](double cx, double cy, double* a, double* b, bool outside) {
            // Outside the grid the model still interpolates: its nodes stay inside.
            if (outside)
                grid_.interpolate(cx, cy, a, b);
            else
                grid_.neighbourhoodMean(cx, cy, a, b);
        },
        &dx, &dy);
    if (!ok) return false;
    *ox = x - dx, *oy = y - dy;
    return true;
}

CSTransGeodetic2dDigitalModel::CSTransGeodetic2dDigitalModel(const std::string& fileName, double ps, double pt)
    : fileName_(fileName), ps_(ps), pt_(pt) {
    file_ = GridFile::open(fileName_);
    if (!acceptsFile([&] { return grid_.load(file_, DigitalModelGrid::kGeodeticCoordinates); })) {
        file_.close();
        valid = false;
    }
}

CSTransGeodetic2dDigitalModel::CSTransGeodetic2dDigitalModel(const CSTransGeodetic2dDigitalModel& other)
    : CSTransBaseExt(other), fileName_(other.fileName_), grid_(other.grid_), ps_(other.ps_), pt_(other.pt_) {
    file_ = other.file_.reopen();
    if (!file_.isOpen()) valid = false;
}

namespace {
void toRadians(double* a, double* b) {
    // isUndefined compares exact bits, so a pair with an undefined member is left as it is rather
    // than multiplied.
    if (!isUndefined(*a) && !isUndefined(*b)) *a *= kSecondsToRadians, *b *= kSecondsToRadians;
}
}  // namespace

bool CSTransGeodetic2dDigitalModel::forward(double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    *ox = x, *oy = y, *oz = z;
    if (isUndefined(x) || isUndefined(y) || !grid_.contains(x, y)) return false;
    double dx, dy;
    grid_.interpolate(x, y, &dx, &dy);
    if (isUndefined(dx) || isUndefined(dy)) return false;
    // The model gives arc-seconds while the point is in radians: 0.5 becomes about 2.42e-6.
    toRadians(&dx, &dy);
    *ox = x + dx, *oy = y + dy + ps_ - pt_;
    return true;
}

bool CSTransGeodetic2dDigitalModel::inverse(double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    *ox = x, *oy = y, *oz = z;
    if (isUndefined(x) || isUndefined(y)) return false;
    // The corrections apply on the source meridian, so undo the meridian first.
    const double ys = y + pt_ - ps_;
    double dx, dy;
    // The whole iteration runs in radians, so the starting corrections are scaled as well. The
    // tolerance of 1e-10 radians is about 0.6 mm on the Earth's surface.
    const bool ok = invertModel(
        grid_, x, ys, grid_.reference1() * kSecondsToRadians, grid_.reference2() * kSecondsToRadians, 1e-10,
        [&](double cx, double cy, double* a, double* b) {
            grid_.interpolate(cx, cy, a, b);
            toRadians(a, b);
        },
        [&](double cx, double cy, double* a, double* b, bool) {
            // Unlike the grid-coordinate model, this one uses the mean both outside the grid and
            // at gaps within it.
            grid_.neighbourhoodMean(cx, cy, a, b);
            toRadians(a, b);
        },
        &dx, &dy);
    if (!ok) return false;
    *ox = x - dx, *oy = ys - dy;
    return true;
}

CSTransGeographic3dToGravityrelatedheightUs::CSTransGeographic3dToGravityrelatedheightUs(const std::string& fileName)
    : fileName_(fileName) {
    file_ = GridFile::open(fileName_);
    if (!acceptsFile([&] { return load(); })) {
        file_.close();
        valid = false;
    }
}

CSTransGeographic3dToGravityrelatedheightUs::CSTransGeographic3dToGravityrelatedheightUs(
    const CSTransGeographic3dToGravityrelatedheightUs& other)
    : CSTransBaseExt(other),
      fileName_(other.fileName_),
      rows_(other.rows_),
      cols_(other.cols_),
      south_(other.south_),
      latStep_(other.latStep_),
      west_(other.west_),
      lonStep_(other.lonStep_),
      north_(other.north_),
      east_(other.east_) {
    // The header values come from the source, but geoidHeight reads nodes through this object's
    // own file_, so the copy needs the file open itself.
    file_ = other.file_.reopen();
    if (!file_.isOpen()) valid = false;
}

bool CSTransGeographic3dToGravityrelatedheightUs::load() {
    const GridFile& f = file_;
    if (!f.isOpen() || !f.holds(0, 44)) return false;
    constexpr double kDeg = std::numbers::pi / 180;
    const std::uint8_t* p = f.data();
    south_ = readDoubleLE(p) * kDeg, west_ = readDoubleLE(p + 8) * kDeg;
    latStep_ = readDoubleLE(p + 16) * kDeg, lonStep_ = readDoubleLE(p + 24) * kDeg;
    rows_ = readInt32LE(p + 32), cols_ = readInt32LE(p + 36);
    if (readInt32LE(p + 40) != 1) return false;
    // A cell needs two rows and two columns, and positive spacings.
    if (rows_ < 2 || cols_ < 2 || !(latStep_ > 0) || !(lonStep_ > 0)) return false;
    // The counts are known to be positive by now; a negative one would wrap to a huge unsigned
    // value. A grid of 3 by 4 nodes takes 44 + 48 = 92 bytes.
    if (f.size() != 44 + 4 * std::uint64_t(rows_) * std::uint64_t(cols_)) return false;
    if (!std::isfinite(south_) || !std::isfinite(west_)) return false;
    // The far edges are derived, not stored: 181 rows at 1 degree from -90 end at 90.
    north_ = south_ + latStep_ * (rows_ - 1);
    east_ = west_ + lonStep_ * (cols_ - 1);
    for (double* a : {&south_, &latStep_, &west_, &lonStep_, &north_, &east_}) *a = normalizeAngle(*a);
    // The spacings went through normalizeAngle as well, so they are tested again before
    // geoidHeight divides by them.
    return latStep_ > 0 && lonStep_ > 0;
}

// Interpolates bilinearly between the four nodes around the point. The edges belong to the grid,
// and the longitude is not wrapped here, so it must already lie between west_ and east_.
bool CSTransGeographic3dToGravityrelatedheightUs::geoidHeight(double phi, double lambda, double* n) const {
    if (phi > north_ || phi < south_ || lambda < west_ || lambda > east_) return false;
    // NaN passes the comparisons above, all of them being false, and must be caught before the
    // integer casts.
    if (!(phi == phi) || !(lambda == lambda)) return false;
    std::int64_t i = static_cast<std::int64_t>((phi - south_) / latStep_);
    std::int64_t j = static_cast<std::int64_t>((lambda - west_) / lonStep_);
    // A point on the north edge would start a cell past the last row. With 5 rows from 0 at
    // spacing 1, latitude 4 gives i = 4, clamped to 3, and t = 1 then puts the full weight on the
    // last row.
    i = std::clamp<std::int64_t>(i, 0, rows_ - 2);
    j = std::clamp<std::int64_t>(j, 0, cols_ - 2);
    // t is the northward and s the eastward fraction of the cell. For t = 0.25 and s = 0.5 the two
    // southern nodes weigh 0.375 each and the two northern ones 0.125 each.
    const double t = (phi - south_ - i * latStep_) / latStep_;
    const double s = (lambda - west_ - j * lonStep_) / lonStep_;
    auto v = [&](std::int64_t r, std::int64_t c) {
        // Rows and columns count from 0 here and start in the south-west, unlike the rows of
        // DigitalModelGrid, which start at the largest x.
        return double(readFloatLE(file_.data() + 44 + 4 * (std::uint64_t(r) * std::uint64_t(cols_) + std::uint64_t(c))));
    };
    *n = (1 - s) * (1 - t) * v(i, j) + s * (1 - t) * v(i, j + 1) + (1 - s) * t * v(i + 1, j) + s * t * v(i + 1, j + 1);
    return true;
}

// Serves both directions through sign: with a geoid height of 46, forward turns 100 into 54 and
// inverse turns 54 back into 100. Both read the same node values, since x and y do not change.
bool CSTransGeographic3dToGravityrelatedheightUs::shift(double sign, double x, double y, double z, double* ox, double* oy,
                                                        double* oz) const {
    if (!valid) return false;
    *ox = x, *oy = y, *oz = z;
    double n;
    if (isUndefined(x) || isUndefined(y) || isUndefined(z) || !geoidHeight(x, y, &n)) return false;
    *oz = z + sign * n;
    return true;
}

bool CSTransGeographic3dToGravityrelatedheightUs::forward(double x, double y, double z, double* ox, double* oy, double* oz) {
    return shift(-1, x, y, z, ox, oy, oz);
}

bool CSTransGeographic3dToGravityrelatedheightUs::inverse(double x, double y, double z, double* ox, double* oy, double* oz) {
    return shift(1, x, y, z, ox, oy, oz);
}

}  // namespace SpacialReferencing
