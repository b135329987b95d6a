#include "grids/CSTransRomanianQgeoid.h"

namespace SpacialReferencing {

namespace {
constexpr double kDegreesPerRadian = 180 / 3.141592653589793;
}  // namespace

CSTransRomanianQgeoid::CSTransRomanianQgeoid(const std::string& fileName) : fileName_(fileName) {
    file_ = DMFilePool::Acquire(fileName_, GetDataPathUtf8(), fileName_);
    attach();
}

CSTransRomanianQgeoid::CSTransRomanianQgeoid(const CSTransRomanianQgeoid& other)
    : CSTransBaseExt(other), fileName_(other.fileName_) {
    if (valid) file_ = other.file_.share();
    attach();
}

void CSTransRomanianQgeoid::attach() {
    // A tile database gives no bytes; a header that makes no grid is refused.
    if (!file_ || file_.data() == nullptr || !grid_.attach(file_.data(), file_.size(), 1)) {
        file_.reset();
        valid = false;
    }
}

bool CSTransRomanianQgeoid::convert(bool toNormal, double latitude, double longitude, double z, double* ox, double* oy,
                                    double* oz) {
    if (!valid) return false;
    *ox = latitude;
    *oy = longitude;
    *oz = z;
    if (isUndefined(latitude) || isUndefined(longitude) || isUndefined(z) || !file_) return false;
    try {
        const double latDeg = latitude * kDegreesPerRadian, lonDeg = longitude * kDegreesPerRadian;
        if (toNormal) {
            ETRS89HMN conversion(grid_);
            if (conversion.compute(latDeg, lonDeg, z) != 0) return false;
            *oz = conversion.height();
        } else {
            HMNETRS89 conversion(grid_);
            if (conversion.compute(latDeg, lonDeg, z) != 0) return false;
            *oz = conversion.height();
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool CSTransRomanianQgeoid::forward(double latitude, double longitude, double h, double* ox, double* oy, double* oz) {
    return convert(true, latitude, longitude, h, ox, oy, oz);
}

bool CSTransRomanianQgeoid::inverse(double latitude, double longitude, double H, double* ox, double* oy, double* oz) {
    return convert(false, latitude, longitude, H, ox, oy, oz);
}

}  // namespace SpacialReferencing
