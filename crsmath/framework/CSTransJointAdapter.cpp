#include "CSTransJointAdapter.h"

#include <algorithm>
#include <cmath>

namespace SpacialReferencing {

namespace {
// The epochs between the steps of one conversion: entry k is the epoch
// after step k. Short chains keep it on the stack.
class EpochTable {
 public:
  EpochTable(std::size_t steps, double epoch) {
    if (steps + 1 > std::size(inline_)) {
      heap_.resize(steps + 1);
      t_ = heap_.data();
    }
    std::fill(t_, t_ + steps + 1, epoch);
  }
  double& operator[](std::size_t k) { return t_[k]; }

 private:
  double inline_[17];
  std::vector<double> heap_;
  double* t_ = inline_;
};
// A step that reports success with a horizontal position that is not finite
// has failed: the chain says so instead of passing NaN on. (Heights may be
// undefined on purpose.)
bool horizontalFinite(const double* x, const double* y) { return std::isfinite(*x) && std::isfinite(*y); }
}  // namespace

CSTransJointAdapter::CSTransJointAdapter(const CSTransJointAdapter& other)
    : CSTransBaseExt(other), epoch_(other.epoch_), affinity_(other.affinity_) {
  children_.reserve(other.children_.size());
  for (const auto& holder : other.children_) {
    children_.emplace_back(holder);
    if (!children_.back().isValid()) valid = false;
  }
}

void CSTransJointAdapter::append(TransPtr object, bool forward) {
  TransPtr copy = cloneTrans(object.get());
  if (!isFaithfulClone(object.get(), copy.get())) valid = false;
  object.reset();
  children_.emplace_back(std::move(copy), forward);
  affinity_ = std::max(affinity_, children_.back().GetTimeAffinity());
}

void CSTransJointAdapter::adopt(TransPtr object, bool forward) {
  children_.emplace_back(std::move(object), forward);
  affinity_ = std::max(affinity_, children_.back().GetTimeAffinity());
}

CSTransBase* CSTransJointAdapter::clone() const { return makeTrans<CSTransJointAdapter>(*this); }
CSTransBase* CSTransJointAdapter::create() const { return makeTrans<CSTransJointAdapter>(); }

bool CSTransJointAdapter::forward(double x, double y, double z, double* ox, double* oy,
                                  double* oz) {
  double in = 0.0, out = 0.0;
  return forward_t(x, y, z, &in, ox, oy, oz, &out);
}

bool CSTransJointAdapter::inverse(double x, double y, double z, double* ox, double* oy,
                                  double* oz) {
  double in = 0.0, out = 0.0;
  return inverse_t(x, y, z, &in, ox, oy, oz, &out);
}

int CSTransJointAdapter::GetTimeAffinity() const { return affinity_; }

double CSTransJointAdapter::GetDefaultTimeIn() const {
  for (const auto& holder : children_) {
    const double t = holder.GetDefaultTimeIn();
    if (t > 0) return t;
    if (t < 0) return currentDecimalYear();
  }
  return epoch_;
}

double CSTransJointAdapter::GetDefaultTimeOut() const {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    const double t = it->GetDefaultTimeOut();
    if (t > 0) return t;
    if (t < 0) return currentDecimalYear();
  }
  return epoch_;
}

bool CSTransJointAdapter::forward_t(double x, double y, double z, double* epochIn, double* ox,
                                    double* oy, double* oz, double* epochOut) {
  if (!valid) return false;
  try {
    resolveEpochs(epochIn, epochOut, *this, affinity_, true);
    *ox = x, *oy = y, *oz = z;
    const std::size_t n = children_.size();
    EpochTable t(n, *epochIn);
    // Steps after the last epoch-moving one work at the target epoch (in a
    // chain without one that is the input epoch, as the table holds).
    if (affinity_ == kTimeMoving) {
      for (std::size_t k = n; k >= 1; --k) {
        t[k] = *epochOut;
        if (children_[k - 1].GetTimeAffinity() == kTimeMoving) break;
      }
    }
    for (std::size_t i = 1; i <= n; ++i) {
      if (!children_[i - 1].forward_t(*ox, *oy, *oz, &t[i - 1], ox, oy, oz, &t[i]) || !horizontalFinite(ox, oy)) {
        writeUndefined(ox, oy, oz);
        return false;
      }
      *epochOut = t[i];
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool CSTransJointAdapter::inverse_t(double x, double y, double z, double* epochIn, double* ox,
                                    double* oy, double* oz, double* epochOut) {
  if (!valid) return false;
  try {
    const int affinity = affinity_;
    resolveEpochs(epochIn, epochOut, *this, affinity, false);
    *ox = x, *oy = y, *oz = z;
    const std::size_t n = children_.size();
    EpochTable t(n, *epochIn);
    // Going backwards, the steps before the first epoch-moving one work at
    // the target epoch.
    if (affinity == kTimeMoving) {
      for (std::size_t k = 0; k < n; ++k) {
        t[k] = *epochOut;
        if (children_[k].GetTimeAffinity() == kTimeMoving) break;
      }
    }
    for (std::size_t i = n; i >= 1; --i) {
      if (!children_[i - 1].inverse_t(*ox, *oy, *oz, &t[i], ox, oy, oz, &t[i - 1]) || !horizontalFinite(ox, oy)) {
        writeUndefined(ox, oy, oz);
        return false;
      }
      *epochOut = t[i - 1];
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace SpacialReferencing
