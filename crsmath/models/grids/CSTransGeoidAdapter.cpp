#include "grids/CSTransGeoidAdapter.h"

namespace SpacialReferencing {

CSTransGeoidAdapter::CSTransGeoidAdapter(const CSTransGeoidAdapter& other) : CSTransBaseExt(other) {
    children_.reserve(other.children_.size());
    for (const CSTransHolder& holder : other.children_) {
        children_.emplace_back(holder);  // clones the child
        if (holder.step() != nullptr && (children_.back().step() == nullptr || !children_.back().isValid())) {
            valid = false;
        }
    }
}

void CSTransGeoidAdapter::addChild(TransPtr child, bool direction) { children_.emplace_back(std::move(child), direction); }

bool CSTransGeoidAdapter::forward(double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    *ox = x;
    *oy = y;
    *oz = z;
    if (children_.size() < 2) return false;
    double x1, y1, z1, x2, y2, z2;
    if (children_[0].forward(x, y, z, &x1, &y1, &z1) && children_[1].forward(x1, y1, z1, &x2, &y2, &z2)) {
        *oz = z2;
        return true;
    }
    writeUndefined(ox, oy, oz);
    return false;
}

bool CSTransGeoidAdapter::inverse(double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    *ox = x;
    *oy = y;
    *oz = z;
    if (children_.size() < 2) return false;
    double x1, y1, z1, x2, y2, z2, x3, y3, z3;
    // The height model turns the given height into an ellipsoidal one at the
    // position in its own datum; the first child then brings that height back.
    if (children_[0].forward(x, y, z, &x1, &y1, &z1) && children_[1].inverse(x1, y1, z, &x2, &y2, &z2) &&
        children_[0].inverse(x2, y2, z2, &x3, &y3, &z3)) {
        *oz = z3;
        return true;
    }
    writeUndefined(ox, oy, oz);
    return false;
}

}  // namespace SpacialReferencing
