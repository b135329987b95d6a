/*
 * Runs one held transformation either as it is or reversed, as direction_ says. All four
 * conversion calls end in run or runTimed, which choose the method of the step. A missing step or
 * a cleared valid flag gives false with the outputs unwritten, whereas an exception from the step
 * gives false with undefined outputs.
 */
#include "CSTransHolder.h"

namespace SpacialReferencing {

CSTransHolder::CSTransHolder(const CSTransHolder& other)
    : CSTransBaseExt(other), step_(cloneTrans(other.step_.get())), direction_(other.direction_) {
    // The step is cloned, not shared. If the clone does not match its original, the copy is marked
    // invalid and refuses to convert.
    if (!isFaithfulClone(other.step_.get(), step_.get())) valid = false;
}

CSTransBase* CSTransHolder::clone() const { return makeTrans<CSTransHolder>(*this); }
CSTransBase* CSTransHolder::create() const { return makeTrans<CSTransHolder>(); }

bool CSTransHolder::run(bool fwd, double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid || !step_) return false;
    try {
        // Equal flags call the step's forward, unequal ones its inverse: with direction_ false, a
        // forward call runs inverse, and an inverse call runs forward.
        return fwd == direction_ ? step_->forward(x, y, z, ox, oy, oz) : step_->inverse(x, y, z, ox, oy, oz);
    } catch (...) {
        writeUndefined(ox, oy, oz);
        return false;
    }
}

bool CSTransHolder::runTimed(bool fwd, double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz,
                             double* epochOut) {
    if (!valid || !step_) return false;
    try {
        return fwd == direction_ ? step_->forward_t(x, y, z, epochIn, ox, oy, oz, epochOut)
                                 : step_->inverse_t(x, y, z, epochIn, ox, oy, oz, epochOut);
    } catch (...) {
        writeUndefined(ox, oy, oz);
        return false;
    }
}

bool CSTransHolder::forward(double x, double y, double z, double* ox, double* oy, double* oz) {
    return run(true, x, y, z, ox, oy, oz);
}
bool CSTransHolder::inverse(double x, double y, double z, double* ox, double* oy, double* oz) {
    return run(false, x, y, z, ox, oy, oz);
}
bool CSTransHolder::forward_t(double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz,
                              double* epochOut) {
    return runTimed(true, x, y, z, epochIn, ox, oy, oz, epochOut);
}
bool CSTransHolder::inverse_t(double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz,
                              double* epochOut) {
    return runTimed(false, x, y, z, epochIn, ox, oy, oz, epochOut);
}

int CSTransHolder::GetTimeAffinity() const { return step_ ? step_->GetTimeAffinity() : 0; }

double CSTransHolder::GetDefaultTimeIn() const {
    if (!step_) return 0.0;
    // A reversed step takes in what it normally gives out, so its default epochs swap too;
    // GetDefaultTimeOut mirrors this.
    return direction_ ? step_->GetDefaultTimeIn() : step_->GetDefaultTimeOut();
}

double CSTransHolder::GetDefaultTimeOut() const {
    if (!step_) return 0.0;
    return direction_ ? step_->GetDefaultTimeOut() : step_->GetDefaultTimeIn();
}

}  // namespace SpacialReferencing
