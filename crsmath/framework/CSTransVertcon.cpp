/*
 * Adds or subtracts a height difference interpolated in a VERTCON grid file. The constructor
 * checks the header and derives the grid's limits; after that, forward and inverse both go through
 * shift, which asks difference for the value at the point. Node values stay in the file and are
 * read at each call, so a usable object needs its file open.
 */
#include "CSTransVertcon.h"

#include <cmath>
#include <cstring>

#include "NumericRoutines.h"

namespace SpacialReferencing {

namespace {
constexpr double kDegreesToRadians = 0.017453292519943295;
}

CSTransVertcon::CSTransVertcon(const std::string& fileName) : fileName_(fileName) {
    file_ = GridFile::open(fileName_);
    if (!acceptsFile([&] { return load(); })) {
        file_.close();
        valid = false;
    }
}

CSTransVertcon::CSTransVertcon(const CSTransVertcon& other)
    : CSTransBaseExt(other),
      fileName_(other.fileName_),
      nc_(other.nc_),
      nr_(other.nr_),
      lonMin_(other.lonMin_),
      lonStep_(other.lonStep_),
      latMin_(other.latMin_),
      latStep_(other.latStep_),
      latMax_(other.latMax_),
      lonMax_(other.lonMax_) {
    // Only the file is opened anew; the header values come from the other object, so load does not
    // run again.
    file_ = other.file_.reopen();
    if (!file_.isOpen()) valid = false;
}

bool CSTransVertcon::load() {
    const GridFile& f = file_;
    // The fixed header fields below all lie within these 96 bytes.
    if (!f.isOpen() || !f.holds(0, 96)) return false;
    const char* id = reinterpret_cast<const char*>(f.data());
    if (std::memcmp(id, "vertCONw.94", 11) != 0 && std::memcmp(id, "vertCONe.94", 11) != 0 &&
        std::memcmp(id, "vertCONc.94", 11) != 0)
        return false;
    if (std::memcmp(id + 56, "vertc2.0", 8) != 0) return false;
    nc_ = readInt32LE(f.data() + 64);
    nr_ = readInt32LE(f.data() + 68);
    lonMin_ = readFloatLE(f.data() + 76) * kDegreesToRadians;
    lonStep_ = readFloatLE(f.data() + 80) * kDegreesToRadians;
    latMin_ = readFloatLE(f.data() + 84) * kDegreesToRadians;
    latStep_ = readFloatLE(f.data() + 88) * kDegreesToRadians;
    // Interpolation needs a cell; the header's counts must fit the file.
    if (nc_ < 2 || nr_ < 2 || !(lonStep_ > 0) || !(latStep_ > 0)) return false;
    // The file is cut into records of nc_ + 1 four-byte words: one for the header, then one for
    // each row.
    if (f.size() < 4 * (std::uint64_t(nc_) + 1) * (std::uint64_t(nr_) + 1)) return false;
    latMax_ = latMin_ + latStep_ * (nr_ - 1);
    lonMax_ = lonMin_ + lonStep_ * (nc_ - 1);
    return true;
}

// Latitude and longitude must lie within the grid, edges included. Longitude is compared as given,
// with no full turn added or taken away. A NaN fails the comparison and is refused.
bool CSTransVertcon::difference(double phi, double lambda, double* metres) const {
    if (!(phi >= latMin_ && phi <= latMax_ && lambda >= lonMin_ && lambda <= lonMax_)) return false;
    std::int64_t i = static_cast<std::int64_t>((phi - latMin_) / latStep_);
    std::int64_t j = static_cast<std::int64_t>((lambda - lonMin_) / lonStep_);
    // A point on the north or east edge would start a cell beyond the last node. With 5 rows,
    // latMax_ gives i = 4, which becomes 3 with ty = 1, so the last row is used.
    if (i >= nr_ - 1) i = nr_ - 2;
    if (j >= nc_ - 1) j = nc_ - 2;
    const double ty = (phi - latMin_ - i * latStep_) / latStep_;
    const double tx = (lambda - lonMin_ - j * lonStep_) / lonStep_;
    // With 3 columns a record has 16 bytes, and v(1, 2) is read at 16 * 2 + 4 * 3 = 44.
    const std::uint64_t record = 4 * (std::uint64_t(nc_) + 1);
    // Row r is record r + 1; its first word is not a value.
    auto v = [&](std::int64_t r, std::int64_t c) {
        return double(readFloatLE(file_.data() + record * std::uint64_t(r + 1) + 4 * std::uint64_t(c + 1)));
    };
    const double d =
        (1 - tx) * (1 - ty) * v(i, j) + tx * (1 - ty) * v(i, j + 1) + (1 - tx) * ty * v(i + 1, j) + tx * ty * v(i + 1, j + 1);
    *metres = d / 1000;
    return true;
}

// Since latitude and longitude pass unchanged, both signs look up the same difference, and inverse
// undoes forward up to rounding. A refused point comes back as it was given.
bool CSTransVertcon::shift(double sign, double x, double y, double z, double* ox, double* oy, double* oz) const {
    if (!valid) return false;
    *ox = x, *oy = y, *oz = z;
    double d;
    if (isUndefined(x) || isUndefined(y) || isUndefined(z) || !file_.isOpen() || !difference(x, y, &d)) return false;
    *oz = z + sign * d;
    return true;
}

bool CSTransVertcon::forward(double x, double y, double z, double* ox, double* oy, double* oz) {
    return shift(1, x, y, z, ox, oy, oz);
}

bool CSTransVertcon::inverse(double x, double y, double z, double* ox, double* oy, double* oz) {
    return shift(-1, x, y, z, ox, oy, oz);
}

}  // namespace SpacialReferencing
