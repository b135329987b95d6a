/*
 * Converts between latitude and longitude and Hungarian grid coordinates by an oblique Mercator on
 * a sphere, followed by a shift read from a grid file. The constructor binds the pooled file
 * through attach, which parses its header; without a readable grid the object stays invalid and
 * both directions refuse to work. Going forward, the plain projection is computed first and the
 * shift is looked up at its result. Going back, the shift belongs to a position not yet known, so
 * it is found by iteration before the plain projection is undone. The grid holds no copy of its
 * nodes but points into the file's bytes.
 */
#include "CSTransHungarianEovProjection.h"

#include <cstring>

namespace SpacialReferencing {

using namespace projmath;

namespace {

// Ellipsoid to Gauss sphere and back: the EOV's conformal double projection
// on the IUGG 1967 ellipsoid (1/f = 298.247167427) with the fixed sphere
// exponent n, closed so that the normal parallels correspond. The cubic
// series often quoted for this step leave out the fourth order, which is
// 6 mm in northing at Hungary's northern and southern borders.
constexpr double kLongitudeRatio = 1.0007197049;
constexpr double kFlattening = 1 / 298.247167427;
// First eccentricity from the flattening, e^2 = f (2 - f).
const double kEccentricity = std::sqrt(kFlattening * (2 - kFlattening));
constexpr double kSphereRadius = 6379743.001;
// Eight bytes that are not read, a four-byte code and eight doubles: 8 + 4 + 64 = 76. The nodes
// follow directly.
constexpr std::uint64_t kHeaderSize = 76;

float readFloat(const std::uint8_t* p) { return readFloatLE(p); }

// Isometric latitude of the sphere, ln tan(pi/4 + psi/2), of a geodetic latitude, less ln k.
double sphereIsometric(double lat) {
    const double s = kEccentricity * std::sin(lat);
    return kLongitudeRatio * (std::log(std::tan(kQuarterPi + lat / 2)) - kEccentricity / 2 * std::log((1 + s) / (1 - s)));
}

}  // namespace

// ---------------------------------------------------------------- grid

bool EovGrid::read(const std::uint8_t* data, std::uint64_t size) {
    // Fills the members while checking them, so after false they may hold part of a rejected
    // header. On success nodes points into data, which must outlive the grid.
    if (!data || size < kHeaderSize) return false;
    const int code = readInt32LE(data + 8);
    // The last digit of the code is the interpolation order and the one before it the version: 14
    // means order 4, version 1.
    order = code % 10;
    const int version = (code / 10) % 10;
    nMax = readDoubleLE(data + 12);
    nMin = readDoubleLE(data + 20);
    dN = readDoubleLE(data + 28);
    eMin = readDoubleLE(data + 36);
    eMax = readDoubleLE(data + 44);
    dE = readDoubleLE(data + 52);
    limitE = readDoubleLE(data + 60);
    limitN = readDoubleLE(data + 68);
    // Written as negated comparisons so that a NaN spacing is refused too.
    if (!(dN >= 1e-12) || !(dE >= 1e-12)) return false;
    if (order < 1 || order > 4 || version != 1) return false;
    // One more node than intervals, and a half so that the cast rounds: 300 km at a spacing of 10
    // km gives 31.5 and thus 31 rows.
    const double r = (nMax - nMin) / dN + 1.5, c = (eMax - eMin) / dE + 1.5;
    // Bounded so rows * cols * 8 cannot overflow; larger grids are no EOV grids.
    if (!(r >= 1 && r < 1e7 && c >= 1 && c < 1e7)) return false;
    rows = static_cast<long>(r);
    cols = static_cast<long>(c);
    // The size must match exactly, which lets node() read without checks of its own: 31 by 41
    // nodes need 1271 * 8 + 76 = 10244 bytes.
    if (static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(cols) * 8 + kHeaderSize != size) return false;
    nodes = data + kHeaderSize;
    return true;
}

// Rows and columns count from 1, row 1 being the northernmost and column 1 the westernmost. Each
// node is two four-byte floats, the east shift before the north one. The caller must keep both
// indices in range.
void EovGrid::node(long row, long col, double& e, double& n) const {
    const std::uint8_t* p = nodes + ((row - 1) * cols + (col - 1)) * 8;
    e = readFloat(p);
    n = readFloat(p + 4);
}

// Finds the node nearest to the point, picks the block of nodes that the order needs and
// interpolates both shifts in it. Returns false outside the grid, on a grid too small for the
// order, or where the nodes give no value.
bool EovGrid::interpolate(double north, double east, double& dEast, double& dNorth) const {
    if (!inside(north, east)) return false;
    // Nearest row, counted from 1: a point 2.6 spacings south of nMax gives 4.1, so row 4, which
    // lies 3 spacings south.
    long g = static_cast<long>((nMax - north) / dN + 1.5);
    long c = static_cast<long>((east - eMin) / dE + 1.5);
    auto clampL = [](long v, long lo, long hi) { return v < lo ? lo : (v > hi ? hi : v); };
    auto rowN = [&](long r) { return nMax - (r - 1) * dN; };
    auto colE = [&](long k) { return eMin + (k - 1) * dE; };
    // Node validity of orders 1 to 3: a difference beyond its limit is no value.
    auto valid = [&](double e, double n) { return !(e > limitE) && !(n > limitN) && e == e && n == n; };
    // These orders work on the cell around the point, so the nearest node is moved to the cell's
    // north-west corner. Order 2 keeps the nearest node as the middle of its block.
    if (order == 1 || order == 3 || order == 4) {
        if (north > rowN(g)) --g;
        if (east < colE(c)) --c;
    }
    if (order == 1) {
        if (rows < 2 || cols < 2) return false;
        // A point on the southern or eastern edge has no further node beyond it, so it uses the
        // last cell with a fraction of 1.
        g = clampL(g, 1, rows - 1);
        c = clampL(c, 1, cols - 1);
        // Fractions within the cell, x southwards from row g and y eastwards from column c.
        const double x = (nMax - north - (g - 1) * dN) / dN;
        const double y = (east - eMin - (c - 1) * dE) / dE;
        double e[2][2], n[2][2];
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                node(g + i, c + j, e[i][j], n[i][j]);
                if (!valid(e[i][j], n[i][j])) return false;
            }
        auto lerp = [&](double v[2][2]) {
            const double top = v[0][0] + (v[0][1] - v[0][0]) * y;
            const double bottom = v[1][0] + (v[1][1] - v[1][0]) * y;
            return top + (bottom - top) * x;
        };
        dEast = lerp(e);
        dNorth = lerp(n);
        return true;
    }
    if (order == 2) {
        if (rows < 3 || cols < 3) return false;
        // The middle node needs a neighbour on every side. Offsets normally stay within half a
        // spacing, but reach a whole one where the clamp moved the middle away from an edge.
        g = clampL(g, 2, rows - 1);
        c = clampL(c, 2, cols - 1);
        const double x = (rowN(g) - north) / dN, y = (east - colE(c)) / dE;
        auto quad = [](double fm, double f0, double fp, double t) {
            // Parabola through fm, f0 and fp at t = -1, 0 and 1: values 1, 4 and 9 at t = 0.5 give
            // 4 + 2 + 0.25 = 6.25.
            return f0 + (fp - fm) / 2 * t + (fp - 2 * f0 + fm) / 2 * t * t;
        };
        double re[3], rn[3];
        for (int i = 0; i < 3; ++i) {
            double e[3], n[3];
            for (int j = 0; j < 3; ++j) {
                node(g - 1 + i, c - 1 + j, e[j], n[j]);
                if (!valid(e[j], n[j])) return false;
            }
            // Each row is reduced to one value at the point's easting; the three results are then
            // interpolated from north to south.
            re[i] = quad(e[0], e[1], e[2], y);
            rn[i] = quad(n[0], n[1], n[2], y);
        }
        dEast = quad(re[0], re[1], re[2], x);
        dNorth = quad(rn[0], rn[1], rn[2], x);
        return true;
    }
    // Only orders 3 and 4 get here, as read() admits no others. Both use a block of 4 by 4 nodes
    // with the point's cell in the middle, hence the clamp one node further in at the south and
    // east.
    if (rows < 4 || cols < 4) return false;
    g = clampL(g, 2, rows - 2);
    c = clampL(c, 2, cols - 2);
    double be[4][4], bn[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) node(g - 1 + i, c - 1 + j, be[i][j], bn[i][j]);
    if (order == 3) {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                if (!valid(be[i][j], bn[i][j])) return false;
        // Measured from the block's north-west node over its full width of three spacings, so a
        // point in the middle cell lies between 1/3 and 2/3.
        const double x = (rowN(g - 1) - north) / (3 * dN), y = (east - colE(c - 1)) / (3 * dE);
        // Cubic through nodes at 0, 1/3, 2/3, 1.
        auto cubic = [](const double v[4], double t) {
            // Each weight is 1 at its own node and 0 at the other three: at t = 1/3, w1 is 3 - 2.5
            // + 0.5 = 1 and w0 is 0. Together they add up to 1, so a constant shift is reproduced.
            const double w0 = 1 - 5.5 * t + 9 * t * t - 4.5 * t * t * t;
            const double w1 = 9 * t - 22.5 * t * t + 13.5 * t * t * t;
            const double w2 = -4.5 * t + 18 * t * t - 13.5 * t * t * t;
            const double w3 = t - 4.5 * t * t + 4.5 * t * t * t;
            return w0 * v[0] + w1 * v[1] + w2 * v[2] + w3 * v[3];
        };
        double re[4], rn[4];
        for (int i = 0; i < 4; ++i) {
            re[i] = cubic(be[i], y);
            rn[i] = cubic(bn[i], y);
        }
        dEast = cubic(re, x);
        dNorth = cubic(rn, x);
        return true;
    }
    // Order 4: the bicubic patch; a node is taken when either difference is
    // below its limit and counts as 0 otherwise.
    double ve[16], vn[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const bool take = be[i][j] < limitE || bn[i][j] < limitN;
            // Rows run north to south; the patch counts b northwards from the cell's row.
            const int b = 2 - i, a = j - 1;
            // Turns the rows over, so that the patch starts with the southernmost: the block's
            // north-west node, i = j = 0, has b = 2 and a = -1 and goes to index 12.
            ve[(b + 1) * 4 + (a + 1)] = take ? be[i][j] : 0;
            vn[(b + 1) * 4 + (a + 1)] = take ? bn[i][j] : 0;
        }
    const double fx = (east - colE(c)) / dE;
    const double fy = (rowN(g + 1) - north) / -dN;  // fraction northwards from the cell's south row
    dEast = bicubicInterpolate(ve, fx, fy);
    dNorth = bicubicInterpolate(vn, fx, fy);
    // Only a NaN differs from itself, so this refuses a patch that yields no number.
    return dEast == dEast && dNorth == dNorth;
}

// Rough shift from the node nearest to the point and its eight neighbours, used by inverse to get
// started where interpolate finds no value.
bool EovGrid::neighbourMean(double north, double east, double& dEast, double& dNorth) const {
    const long g = static_cast<long>((nMax - north) / dN + 1.5);
    const long c = static_cast<long>((east - eMin) / dE + 1.5);
    double se = 0, sn = 0;
    int count = 0;
    for (long r = g - 1; r <= g + 1; ++r)
        for (long k = c - 1; k <= c + 1; ++k) {
            // At the border of the grid part of the neighbourhood does not exist and is passed
            // over.
            if (r < 1 || r > rows || k < 1 || k > cols) continue;
            double e, n;
            node(r, k, e, n);
            const bool eOk = !(e > limitE) && e == e, nOk = !(n > limitN) && n == n;
            if (!eOk && !nOk) continue;
            se += eOk ? e : 0;
            sn += nOk ? n : 0;
            ++count;
        }
    if (count == 0) return false;
    dEast = se / count;
    dNorth = sn / count;
    return true;
}

// ---------------------------------------------------------------- projection

CSTransHungarianEovProjection::CSTransHungarianEovProjection(std::string gridFile, double lat0, double lon0, double k0,
                                                             double falseEasting, double falseNorthing, double latEllipsoid,
                                                             double latSphere, double a, double f, double primeMeridian)
    : gridFile_(std::move(gridFile)),
      lat0_(lat0),
      lon0_(lon0),
      k0_(k0),
      fe_(falseEasting),
      fn_(falseNorthing),
      latE_(latEllipsoid),
      latS_(latSphere),
      a_(a),
      f_(f),
      pm_(primeMeridian),
      sinLat0_(std::sin(lat0)),
      cosLat0_(std::cos(lat0)),
      logK_(std::log(std::tan(kQuarterPi + latSphere / 2)) - sphereIsometric(latEllipsoid)) {
    try {
        // An empty name never reaches the pool. Exceptions raised while getting or parsing the
        // file end here, so the constructor reports failure through valid alone.
        valid = !gridFile_.empty() && attach(DMFilePool::Acquire(gridFile_, CSTransBase::GetDataPathUtf8(), gridFile_));
    } catch (...) {
        valid = false;
    }
}

CSTransHungarianEovProjection::CSTransHungarianEovProjection(const CSTransHungarianEovProjection& other)
    : CSTransBaseExt(other),
      gridFile_(other.gridFile_),
      lat0_(other.lat0_),
      lon0_(other.lon0_),
      k0_(other.k0_),
      fe_(other.fe_),
      fn_(other.fn_),
      latE_(other.latE_),
      latS_(other.latS_),
      a_(other.a_),
      f_(other.f_),
      pm_(other.pm_),
      sinLat0_(other.sinLat0_),
      cosLat0_(other.cosLat0_),
      logK_(other.logK_) {
    // A copy takes its own reference on the pooled file; after the pool was
    // cleared the file is not found again and the copy is invalid.
    try {
        // grid_ is not copied but parsed again from the new reference, so the copy's node pointer
        // goes with the file it holds itself.
        valid = other.valid && attach(other.file_.share());
    } catch (...) {
        valid = false;
    }
}

bool CSTransHungarianEovProjection::attach(PooledFile file) {
    if (!file || !file.data()) return false;
    // Parsed into a local grid, so a rejected file leaves file_ and grid_ as they were. The two
    // are set together because grid_.nodes points into the bytes that file_ keeps alive.
    EovGrid grid;
    if (!grid.read(file.data(), file.size())) return false;
    file_ = std::move(file);
    grid_ = grid;
    return true;
}

CSTransBase* CSTransHungarianEovProjection::clone() const { return makeTrans<CSTransHungarianEovProjection>(*this); }

CSTransBase* CSTransHungarianEovProjection::create() const {
    return makeTrans<CSTransHungarianEovProjection>("", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

// Takes the point from the ellipsoid to the sphere, turns the sphere and applies a Mercator scaled
// by k0, without the grid shift. On false, north and east are not written.
bool CSTransHungarianEovProjection::projectUncorrected(double lat, double lon, double& north, double& east) const {
    // logK_ is chosen so that latE_ on the ellipsoid lands on latS_ on the sphere.
    const double psi = 2 * std::atan(std::exp(logK_ + sphereIsometric(lat))) - kHalfPi;
    const double L = kLongitudeRatio * normalizeAngle(lon - lon0_);
    // The turn puts the sphere point of latitude lat0 and L = 0 on the new equator: there sinP is
    // sin(lat0) cos(lat0) - sin(lat0) cos(lat0) = 0.
    const double sinP = std::sin(psi) * cosLat0_ - std::cos(L) * sinLat0_ * std::cos(psi);
    // At a pole of the turned sphere the cosine used as a divisor below vanishes and the Mercator
    // northing is infinite.
    if (1 - sinP * sinP <= 2.46e-18) return false;
    const double phiC = std::atan2(sinP, std::sqrt(1 - sinP * sinP));
    const double sinL = std::sin(L) * std::cos(psi) / std::cos(phiC);
    // The same guard for the longitude, whose root is a divisor in the next step; it refuses
    // points 90 degrees from the centre.
    if (1 - sinL * sinL <= 2.46e-18) return false;
    const double lamC = std::atan(sinL / std::sqrt(1 - sinL * sinL));
    north = kSphereRadius * k0_ * std::log(std::tan(kQuarterPi + phiC / 2)) + fn_;
    east = kSphereRadius * k0_ * lamC + fe_;
    return true;
}

// Runs the steps of projectUncorrected backwards: Mercator, turn of the sphere, then sphere to
// ellipsoid. The longitude is not brought back into a single turn.
void CSTransHungarianEovProjection::unprojectUncorrected(double north, double east, double& lat, double& lon) const {
    const double rk = kSphereRadius * k0_;
    const double phiC = 2 * (std::atan(std::exp((north - fn_) / rk)) - kQuarterPi);
    const double lamC = (east - fe_) / rk;
    const double sinPsi = cosLat0_ * std::sin(phiC) + sinLat0_ * std::cos(phiC) * std::cos(lamC);
    const double psi = std::atan2(sinPsi, std::sqrt(1 - sinPsi * sinPsi));
    const double sinL = std::sin(lamC) * std::cos(phiC) / std::cos(psi);
    const double L = std::atan2(sinL, std::sqrt(1 - sinL * sinL));
    // The conformal latitude of the ellipsoid, then the geodetic one.
    const double chi = 2 * std::atan(std::exp((std::log(std::tan(kQuarterPi + psi / 2)) - logK_) / kLongitudeRatio)) - kHalfPi;
    // chi is still a conformal latitude; this last step solves for the geodetic one, to a
    // tolerance of 1e-14 rad.
    lat = latitudeFromConformal(kEccentricity, chi, 1e-14);
    lon = L / kLongitudeRatio + lon0_;
}

// Takes latitude and longitude in radians in x and y and gives northing and easting, with z passed
// through. An invalid object leaves the outputs alone; later failures leave them undefined.
bool CSTransHungarianEovProjection::forward(double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    *ox = *oy = kUndefined;
    *oz = z;
    if (std::isnan(x) || std::isnan(y)) return false;
    try {
        double n, e, de, dn;
        if (!projectUncorrected(x, y, n, e)) return false;
        // The shift is looked up at the uncorrected position; inverse relies on this same
        // convention.
        if (!grid_.interpolate(n, e, de, dn)) return false;
        *ox = n + dn;
        *oy = e + de;
        return true;
    } catch (...) {
        return false;
    }
}

bool CSTransHungarianEovProjection::inverse(double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    *ox = *oy = kUndefined;
    *oz = z;
    if (std::isnan(x) || std::isnan(y)) return false;
    try {
        // Fixed point of the correction, started from the grid's limits; a point
        // outside the grid or without a value fails.
        double dn = grid_.limitN, de = grid_.limitE;
        // Each pass subtracts the current shift and reads the grid at the place reached. If the
        // shift is 0.3 everywhere and the limits are 1, the first pass changes 1 to 0.3 and the
        // second finds no change and stops.
        for (int i = 0; i < kMaxProjectionIterations; ++i) {
            const double pn = x - dn, pe = y - de;
            double ne, nn;
            if (!grid_.inside(pn, pe)) return false;
            bool ok = grid_.interpolate(pn, pe, ne, nn);
            // The first position is displaced by the limits rather than by a real shift and may
            // hit nodes without values although the solution does not, so a mean will do here.
            // Later passes have to interpolate.
            if (!ok && i == 0) ok = grid_.neighbourMean(pn, pe, ne, nn);
            if (!ok) return false;
            // Both components must move by no more than 0.001 grid units; the newer shift is kept
            // before the loop ends.
            const bool settled = !(std::fabs(nn - dn) > 0.001) && !(std::fabs(ne - de) > 0.001);
            dn = nn;
            de = ne;
            if (settled) break;
        }
        double lat, lon;
        unprojectUncorrected(x - dn, y - de, lat, lon);
        *ox = lat;
        *oy = lon;
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace SpacialReferencing
