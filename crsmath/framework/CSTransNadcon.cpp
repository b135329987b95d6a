#include "CSTransNadcon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "NumericRoutines.h"

namespace SpacialReferencing {

namespace {
constexpr double kSecondsToRadians = 4.84813681109536e-6;
constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr char kTitle[] = "NADCON EXTRACTED REGION                                 NADGRD  ";
static_assert(sizeof(kTitle) == 65);

bool endsWith(const std::string& name, const char* extension) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string tail = name.substr(dot);
    return tail.size() == std::strlen(extension) && std::equal(tail.begin(), tail.end(), extension, [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}
}  // namespace

CSTransNadcon::CSTransNadcon(const std::string& longitudeFile, const std::string& latitudeFile)
    : latitudeName_(latitudeFile), longitudeName_(longitudeFile) {
    if (!acceptsFile([&] { return load(); })) {
        latitudeFile_.close();
        longitudeFile_.close();
        valid = false;
    }
}

CSTransNadcon::CSTransNadcon(const CSTransNadcon& other)
    : CSTransBaseExt(other),
      latitudeName_(other.latitudeName_),
      longitudeName_(other.longitudeName_),
      north_(other.north_),
      south_(other.south_),
      latStep_(other.latStep_),
      west_(other.west_),
      east_(other.east_),
      lonStep_(other.lonStep_),
      rows_(other.rows_),
      columns_(other.columns_) {
    latitudeFile_ = other.latitudeFile_.reopen();
    longitudeFile_ = other.longitudeFile_.reopen();
    if (!latitudeFile_.isOpen() || !longitudeFile_.isOpen()) valid = false;
}

bool CSTransNadcon::load() {
    if (!endsWith(latitudeName_, ".las") || !endsWith(longitudeName_, ".los")) return false;
    latitudeFile_ = GridFile::open(latitudeName_);
    if (!latitudeFile_.isOpen()) return false;
    longitudeFile_ = GridFile::open(longitudeName_);
    if (!longitudeFile_.isOpen()) return false;
    const GridFile& la = latitudeFile_;
    const GridFile& lo = longitudeFile_;
    if (!la.holds(0, 92) || !lo.holds(0, 92) || la.size() != lo.size()) return false;
    if (std::memcmp(la.data(), kTitle, 64) != 0 || std::memcmp(lo.data(), kTitle, 64) != 0) return false;
    columns_ = readInt32LE(la.data() + 64);
    rows_ = readInt32LE(la.data() + 68);
    if (readInt32LE(lo.data() + 64) != columns_ || readInt32LE(lo.data() + 68) != rows_) return false;
    auto angle = [](const GridFile& f, int at) { return readFloatLE(f.data() + at) * kDegreesToRadians; };
    west_ = angle(la, 76), lonStep_ = angle(la, 80), south_ = angle(la, 84), latStep_ = angle(la, 88);
    for (int at = 76; at <= 88; at += 4)
        if (!(std::fabs(angle(lo, at) - angle(la, at)) <= 1e-10)) return false;
    // A cell needs two rows and two columns; steps must be positive.
    if (columns_ < 2 || rows_ < 2 || !(lonStep_ > 0) || !(latStep_ > 0)) return false;
    const std::uint64_t expected = 4 * (std::uint64_t(columns_) + 1) * (std::uint64_t(rows_) + 1);
    if (la.size() != expected) return false;
    north_ = south_ + latStep_ * (rows_ - 1);
    east_ = west_ + lonStep_ * (columns_ - 1);
    return true;
}

bool CSTransNadcon::shiftsAt(double phi, double lambda, double* dPhi, double* dLambda) const {
    const double r = std::floor((phi - south_) / latStep_), c = std::floor((lambda - west_) / lonStep_);
    if (!(r >= 0 && c >= 0 && r <= rows_ - 1 && c <= columns_ - 1)) return false;
    std::int64_t row = static_cast<std::int64_t>(r), col = static_cast<std::int64_t>(c);
    if (row == rows_ - 1) row = rows_ - 2;
    if (col == columns_ - 1) col = columns_ - 2;
    const double y = ((phi - south_) - row * latStep_) / latStep_;
    const double x = ((lambda - west_) - col * lonStep_) / lonStep_;
    const std::uint64_t record = 4 * (std::uint64_t(columns_) + 1);
    auto value = [&](const GridFile& f, std::int64_t rr, std::int64_t cc) {
        return double(readFloatLE(f.data() + record * std::uint64_t(rr + 1) + 4 * std::uint64_t(cc + 1)));
    };
    auto interpolate = [&](const GridFile& f) {
        return value(f, row, col) * (1 - x) * (1 - y) + value(f, row, col + 1) * x * (1 - y) +
               value(f, row + 1, col) * (1 - x) * y + value(f, row + 1, col + 1) * x * y;
    };
    *dPhi = interpolate(latitudeFile_) * kSecondsToRadians;
    *dLambda = interpolate(longitudeFile_) * kSecondsToRadians;
    return true;
}

bool CSTransNadcon::forward(double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    *ox = x, *oy = y, *oz = z;
    if (isUndefined(x) || isUndefined(y) || !latitudeFile_.isOpen()) return false;
    double dPhi, dLambda;
    if (!shiftsAt(std::clamp(x, south_, north_), std::clamp(y, west_, east_), &dPhi, &dLambda)) return false;
    *ox = x + dPhi, *oy = y - dLambda;
    return true;
}

bool CSTransNadcon::inverse(double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    *ox = x, *oy = y, *oz = z;
    if (isUndefined(x) || isUndefined(y) || !latitudeFile_.isOpen()) return false;
    const double phiC = std::clamp(x, south_, north_), lambdaC = std::clamp(y, west_, east_);
    double d1Phi, d1Lambda, d2Phi, d2Lambda;
    if (!shiftsAt(phiC, lambdaC, &d1Phi, &d1Lambda)) return false;
    if (!shiftsAt(phiC - d1Phi, lambdaC + d1Lambda, &d2Phi, &d2Lambda)) return false;
    *ox = x - d2Phi, *oy = y + d2Lambda;
    return true;
}

}  // namespace SpacialReferencing
