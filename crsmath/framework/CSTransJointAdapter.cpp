#include "CSTransJointAdapter.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "CSTransIdentical.h"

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
        noteLastStep();
    }
}

void CSTransJointAdapter::noteLastStep() {
    const CSTransHolder& holder = children_.back();
    const CSTransBase* step = holder.step();
    if (!holder.isValid() || !step) {
        holdersReady_ = false;
        working_.push_back(children_.size() - 1);
        return;
    }
    // An invalid identity fails, so it is run like any other step.
    const bool identity = typeid(*step) == typeid(CSTransIdentical) && static_cast<const CSTransIdentical*>(step)->isValid();
    if (!identity) working_.push_back(children_.size() - 1);
}

void CSTransJointAdapter::append(TransPtr object, bool forward) {
    TransPtr copy = cloneTrans(object.get());
    if (!isFaithfulClone(object.get(), copy.get())) valid = false;
    object.reset();
    children_.emplace_back(std::move(copy), forward);
    affinity_ = std::max(affinity_, children_.back().GetTimeAffinity());
    noteLastStep();
}

void CSTransJointAdapter::adopt(TransPtr object, bool forward) {
    children_.emplace_back(std::move(object), forward);
    affinity_ = std::max(affinity_, children_.back().GetTimeAffinity());
    noteLastStep();
}

CSTransBase* CSTransJointAdapter::clone() const { return makeTrans<CSTransJointAdapter>(*this); }
CSTransBase* CSTransJointAdapter::create() const { return makeTrans<CSTransJointAdapter>(); }

bool CSTransJointAdapter::forward(double x, double y, double z, double* ox, double* oy, double* oz) {
    double in = 0.0, out = 0.0;
    return forward_t(x, y, z, &in, ox, oy, oz, &out);
}

bool CSTransJointAdapter::inverse(double x, double y, double z, double* ox, double* oy, double* oz) {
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

bool CSTransJointAdapter::forward_t(double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz,
                                    double* epochOut) {
    if (!valid) return false;
    if (affinity_ < kTimeMoving && holdersReady_ && *epochIn > 0 && *epochOut >= 0)
        return runWithoutEpochTable(true, x, y, z, epochIn, ox, oy, oz, epochOut);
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

bool CSTransJointAdapter::inverse_t(double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz,
                                    double* epochOut) {
    if (!valid) return false;
    if (affinity_ < kTimeMoving && holdersReady_ && *epochIn > 0 && *epochOut >= 0)
        return runWithoutEpochTable(false, x, y, z, epochIn, ox, oy, oz, epochOut);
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

// With both epochs given (in > 0, out >= 0) and no step moving the epoch,
// resolveEpochs only sets the output epoch to the input one and the table
// starts with that epoch everywhere: each step runs from the epoch the step
// before it left, its output epoch starting as the input epoch. An identity
// step leaves the point and that epoch as they are, so passing over it changes
// nothing but the horizontal check after it, which repeats the check after
// the step before; only an identity ahead of every other step needs its own
// check, of the input. A step's exception is a failure, as the holder makes it.
bool CSTransJointAdapter::runWithoutEpochTable(bool forward, double x, double y, double z, double* epochIn, double* ox,
                                               double* oy, double* oz, double* epochOut) {
    const double start = *epochIn;
    *epochOut = start;
    *ox = x, *oy = y, *oz = z;
    const std::size_t n = children_.size(), m = working_.size();
    const bool identityFirst = m == 0 ? n > 0 : forward ? working_.front() > 0 : working_.back() + 1 < n;
    if (identityFirst && !horizontalFinite(ox, oy)) {
        writeUndefined(ox, oy, oz);
        return false;
    }
    double t = start;
    for (std::size_t k = 0; k < m; ++k) {
        const CSTransHolder& holder = children_[working_[forward ? k : m - 1 - k]];
        CSTransBase* step = holder.step();
        double next = start;
        bool ok = false;
        try {
            ok = forward == holder.direction() ? step->forward_t(*ox, *oy, *oz, &t, ox, oy, oz, &next)
                                               : step->inverse_t(*ox, *oy, *oz, &t, ox, oy, oz, &next);
        } catch (...) {
            ok = false;
        }
        if (!ok || !horizontalFinite(ox, oy)) {
            writeUndefined(ox, oy, oz);
            return false;
        }
        t = next;
        *epochOut = t;
    }
    return true;
}

}  // namespace SpacialReferencing
