#include "grids/CSTransGeoidModel.h"

#include <cmath>

namespace SpacialReferencing {

namespace {
// Heights above this are taken as the marker of a node without data.
constexpr double kHighestGeoid = 900;
}  // namespace

CSTransGeoidModel::CSTransGeoidModel(std::string fileName, GeoidFlavour flavour)
    : fileName_(std::move(fileName)), flavour_(flavour) {
    file_ = DMFilePool::Acquire(fileName_, GetDataPathUtf8(), fileName_);
    if (!file_) {
        valid = false;
        return;
    }
    if (flavour_ == GeoidFlavour::Geographic && file_.tileDatabase() != nullptr) return;
    if (file_.data() == nullptr || !readGeoidGridHeader(file_.data(), file_.size(), flavour_, &header_)) {
        file_.reset();
        valid = false;
    }
}

CSTransGeoidModel::CSTransGeoidModel(const CSTransGeoidModel& other)
    : CSTransBaseExt(other), fileName_(other.fileName_), flavour_(other.flavour_), header_(other.header_) {
    if (!valid) return;
    file_ = other.file_.share();
    const bool usable =
        file_ && (file_.data() != nullptr || (flavour_ == GeoidFlavour::Geographic && file_.tileDatabase() != nullptr));
    if (!usable) {
        file_.reset();
        valid = false;
    }
}

double CSTransGeoidModel::sourceHeight(double x, double y) const {
    if (x < header_.south || x > header_.north || y < header_.west || y > header_.east) return kUndefined;
    return geoidGridHeight(header_, file_.data(), flavour_, x, y);
}

double CSTransGeoidModel::geoidHeight(double x, double y) const {
    if (!valid || !file_ || isUndefined(x) || isUndefined(y)) return kUndefined;
    const double n = sourceHeight(x, y);
    if (isUndefined(n) || std::isnan(n) || n > kHighestGeoid) return kUndefined;
    return n;
}

bool CSTransGeoidModel::apply(double sign, double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    *ox = x;
    *oy = y;
    *oz = z;
    if (isUndefined(z)) return false;
    try {
        const double n = geoidHeight(x, y);
        if (isUndefined(n)) return false;
        *oz = z + sign * n;
        return true;
    } catch (...) {
        return false;
    }
}

bool CSTransGeoidModel::forward(double x, double y, double z, double* ox, double* oy, double* oz) {
    return apply(-1, x, y, z, ox, oy, oz);
}

bool CSTransGeoidModel::inverse(double x, double y, double z, double* ox, double* oy, double* oz) {
    return apply(+1, x, y, z, ox, oy, oz);
}

}  // namespace SpacialReferencing
