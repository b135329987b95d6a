/*
 * Loads a sub-grid velocity file and uses it to carry positions from one epoch to another. The
 * constructor checks the whole file layout and keeps only sub-grid shapes and offsets; node values
 * are read from the open file at each lookup. The timed methods move a point on the source
 * ellipsoid, before the change of ellipsoid in forward_t and after it in inverse_t. The untimed
 * methods change the ellipsoid and apply no velocity.
 */
#include "CSTransVelocityGrid.h"

#include <cmath>
#include <string_view>

#include "NumericRoutines.h"

namespace SpacialReferencing {

namespace {
constexpr double kSecondsToRadians = 4.84813681109536e-6;
// Header entries and grid nodes share this size in bytes; a header entry is an 8-byte keyword
// followed by its value.
constexpr std::uint64_t kRecord = 24;

// The view points into the file's bytes, so it must not outlive them. A blank field gives an empty
// view.
std::string_view trimmed(const std::uint8_t* p) {
    std::string_view s(reinterpret_cast<const char*>(p), 8);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Reads record n of a header; false when it leaves the file or its keyword differs.
struct Records {
    const GridFile& f;
    std::uint64_t base;
    bool keyword(int n, std::string_view word) const {
        const std::uint64_t at = base + kRecord * std::uint64_t(n);
        return f.holds(at, kRecord) && trimmed(f.data() + at) == word;
    }
    // Makes no range check of its own: call keyword for the same record first, since that proves
    // the record lies inside the file.
    const std::uint8_t* value(int n) const { return f.data() + base + kRecord * std::uint64_t(n) + 8; }
};

// Without a usable major axis from the caller, takes the file's axes and prime meridian 0,
// ignoring f and pm. Axes 6378137 and 6356752.3 give a flattening of about 0.0033528. With no
// usable axis at all the model stays empty, which does not fail load but makes the transformations
// refuse each point.
std::optional<CSTransGeodetic> ellipsoidModel(double a, double f, double pm, double fileMajor, double fileMinor) {
    // Written as !(a > 0) so that a NaN is refused too.
    if (isUndefined(a) || !(a > 0)) {
        if (isUndefined(fileMajor) || !(fileMajor > 0)) return std::nullopt;
        return CSTransGeodetic(fileMajor, (fileMajor - fileMinor) / fileMajor, 0);
    }
    return CSTransGeodetic(a, f, pm);
}
}  // namespace

CSTransVelocityGrid::CSTransVelocityGrid(const std::string& fileName, double sourceA, double sourceF, double sourcePrimeMeridian,
                                         double targetA, double targetF, double targetPrimeMeridian)
    : fileName_(fileName),
      sourceEllipsoid_{sourceA, sourceF, sourcePrimeMeridian},
      targetEllipsoid_{targetA, targetF, targetPrimeMeridian} {
    file_ = GridFile::open(fileName_);
    if (!acceptsFile([&] { return load(sourceEllipsoid_, targetEllipsoid_); })) {
        file_.close();
        // load may have stored some sub-grids before it met a bad one.
        grids_.clear();
        valid = false;
    }
}

CSTransVelocityGrid::CSTransVelocityGrid(const CSTransVelocityGrid& other)
    : CSTransBaseExt(other),
      fileName_(other.fileName_),
      sourceEllipsoid_{other.sourceEllipsoid_[0], other.sourceEllipsoid_[1], other.sourceEllipsoid_[2]},
      targetEllipsoid_{other.targetEllipsoid_[0], other.targetEllipsoid_[1], other.targetEllipsoid_[2]},
      source_(other.source_),
      target_(other.target_),
      grids_(other.grids_),
      unit_(other.unit_) {
    // The copy opens the file for itself. Sub-grid offsets count from the start of the file, so
    // the copied list stays usable without another load.
    file_ = other.file_.reopen();
    if (!file_.isOpen()) valid = false;
}

bool CSTransVelocityGrid::load(const double se[3], const double te[3]) {
    const GridFile& f = file_;
    // The size must be 8 bytes more than whole records. Testing for less than 8 first keeps the
    // unsigned subtraction from wrapping.
    if (!f.isOpen() || f.size() < 8 || (f.size() - 8) % kRecord != 0) return false;
    const Records overview{f, 0};
    static const char* const kOverview[] = {"NUM_OREC", "NUM_SREC", "NUM_FILE", "GS_TYPE", "VERSION", "DATUM_F",
                                            "DATUM_T",  "MAJOR_F",  "MINOR_F",  "MAJOR_T", "MINOR_T"};
    for (int i = 0; i < 11; ++i)
        if (!overview.keyword(i, kOverview[i])) return false;
    const std::int32_t oRecords = readInt32LE(overview.value(0));
    const std::int32_t sRecords = readInt32LE(overview.value(1));
    const std::int32_t count = readInt32LE(overview.value(2));
    // Eleven keywords are read from each header, so fewer records cannot do. Each sub-grid needs
    // at least its header, which bounds count by the file size before memory is reserved for it.
    if (oRecords <= 10 || sRecords <= 10 || count < 1 || std::uint64_t(count) > f.size() / (std::uint64_t(sRecords) * kRecord))
        return false;
    const std::string_view unit = trimmed(overview.value(3));
    if (unit == "M/Y")
        unit_ = 1;
    else if (unit == "CM/Y")
        unit_ = 0.01;
    else if (unit == "MM/Y")
        unit_ = 0.001;
    else
        return false;
    source_ = ellipsoidModel(se[0], se[1], se[2], readDoubleLE(overview.value(7)), readDoubleLE(overview.value(8)));
    target_ = ellipsoidModel(te[0], te[1], te[2], readDoubleLE(overview.value(9)), readDoubleLE(overview.value(10)));
    static const char* const kSub[] = {"SUB_NAME", "PARENT", "CREATED", "UPDATED", "S_LAT",   "N_LAT",
                                       "E_LON",    "W_LON",  "LAT_INC", "LON_INC", "GS_COUNT"};
    // h is the byte offset of the current sub-grid header. Sub-grids follow one another, each as
    // header and then nodes.
    std::uint64_t h = kRecord * std::uint64_t(oRecords);
    grids_.reserve(static_cast<std::size_t>(count));
    for (std::int32_t k = 0; k < count; ++k) {
        const Records sub{f, h};
        if (!f.holds(h, kRecord * std::uint64_t(sRecords))) return false;
        for (int i = 0; i < 11; ++i)
            if (!sub.keyword(i, kSub[i])) return false;
        double v[6];
        for (int i = 0; i < 6; ++i) v[i] = readDoubleLE(sub.value(4 + i)) * kSecondsToRadians;
        const std::int32_t nodes = readInt32LE(sub.value(10));
        Ntv2SubGrid g;
        // The file counts longitude positive to the west, the code positive to the east, hence the
        // changed signs: a W_LON of 360000 seconds is 100 degrees west and becomes -100 degrees,
        // in radians.
        g.south = v[0], g.north = v[1], g.east = -v[2], g.west = -v[3], g.latInc = v[4], g.lonInc = v[5];
        // The product is taken in 64 bits so that large row and column counts cannot overflow
        // before the comparison.
        if (!subGridShape(g) || nodes <= 0 || std::int64_t(g.rows) * g.columns != nodes) return false;
        g.nodeOffset = h + kRecord * std::uint64_t(sRecords);
        if (!f.holds(g.nodeOffset, kRecord * std::uint64_t(nodes))) return false;
        grids_.push_back(g);
        h = g.nodeOffset + kRecord * std::uint64_t(nodes);
    }
    sortSubGrids(grids_);
    return true;
}

// Bilinear mean of the four nodes around the point, where x grows to the west and y to the north.
// The outputs are written only on success.
bool CSTransVelocityGrid::velocity(double phi, double lambda, double* east, double* north, double* up) const {
    Ntv2Cell cell;
    if (!file_.isOpen() || !locateInSubGrids(grids_, phi, lambda, false, &cell)) return false;
    const auto& g = grids_[cell.grid];
    const std::uint8_t* base = file_.data() + g.nodeOffset;
    const double x = cell.x, y = cell.y;
    // For x 0.25 and y 0.5 the weights are 0.375, 0.125, 0.375 and 0.125; they add up to 1.
    const double w[4] = {(1 - x) * (1 - y), x * (1 - y), (1 - x) * y, x * y};
    const std::int64_t n[4] = {cell.own, cell.west, cell.north, cell.diagonal};
    double v[3] = {0, 0, 0};
    // A node holds its velocities as floats in the order east, north, up; the rest of its record
    // is not read.
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c) v[c] += w[k] * readFloatLE(base + kRecord * n[k] + 4 * c);
    *east = v[0] * unit_, *north = v[1] * unit_, *up = v[2] * unit_;
    return true;
}

// Turns metres into angles with the local radii of the source ellipsoid, so source_ must be set. A
// negative dt moves the point back. Outside the grid it returns false and leaves the position
// alone.
bool CSTransVelocityGrid::move(double dt, double* phi, double* lambda, double* h) const {
    double ve, vn, vu;
    if (!velocity(*phi, *lambda, &ve, &vn, &vu)) return false;
    // Latitude is overwritten next, but the longitude step needs the starting value; height
    // changes last because both radii use the old one.
    const double p = *phi;
    *phi = clampLatitude(p + vn * dt / (source_->meridianRadius(p) + *h));
    // At a pole the parallel shrinks to a point and the division would blow up, so longitude is
    // kept.
    if (std::fabs(std::cos(p)) > 1e-10)
        *lambda = normalizeAngle(*lambda + ve * dt / ((source_->primeVerticalRadius(p) + *h) * std::cos(p)));
    *h += vu * dt;
    return true;
}

bool CSTransVelocityGrid::forward(double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    *ox = x, *oy = y, *oz = z;
    if (isUndefined(x) || isUndefined(y) || isUndefined(z) || !source_ || !target_) return false;
    double X, Y, Z;
    source_->toCartesian(x, y, z, &X, &Y, &Z);
    target_->toGeodetic(X, Y, Z, ox, oy, oz);
    return true;
}

bool CSTransVelocityGrid::inverse(double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    *ox = x, *oy = y, *oz = z;
    if (isUndefined(x) || isUndefined(y) || isUndefined(z) || !source_ || !target_) return false;
    double X, Y, Z;
    target_->toCartesian(x, y, z, &X, &Y, &Z);
    source_->toGeodetic(X, Y, Z, ox, oy, oz);
    return true;
}

bool CSTransVelocityGrid::forward_t(double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz,
                                    double* epochOut) {
    if (!valid) return false;
    *ox = x, *oy = y, *oz = z;
    if (isUndefined(x) || isUndefined(y) || isUndefined(z) || !source_ || !target_) return false;
    double phi = x, lambda = y, h = z;
    // epochOut carries the wanted epoch in. Where no velocity is found the point stays put, and
    // epochOut is set back to epochIn to tell the caller so; the ellipsoid change still takes
    // place and the call succeeds.
    if (!move(*epochOut - *epochIn, &phi, &lambda, &h)) *epochOut = *epochIn;
    double X, Y, Z;
    source_->toCartesian(phi, lambda, h, &X, &Y, &Z);
    target_->toGeodetic(X, Y, Z, ox, oy, oz);
    return true;
}

bool CSTransVelocityGrid::inverse_t(double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz,
                                    double* epochOut) {
    if (!valid) return false;
    *ox = x, *oy = y, *oz = z;
    if (isUndefined(x) || isUndefined(y) || isUndefined(z) || !source_ || !target_) return false;
    double X, Y, Z, phi, lambda, h;
    target_->toCartesian(x, y, z, &X, &Y, &Z);
    source_->toGeodetic(X, Y, Z, &phi, &lambda, &h);
    // The same move serves both directions, since its sign comes from the two epochs and not from
    // the method called.
    if (!move(*epochOut - *epochIn, &phi, &lambda, &h)) *epochOut = *epochIn;
    *ox = phi, *oy = lambda, *oz = h;
    return true;
}

}  // namespace SpacialReferencing
