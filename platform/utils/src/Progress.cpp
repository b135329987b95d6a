/*
 * Turns counts into clamped fractions and whole percents, and maps a subtask's progress onto its
 * slice of a parent's range.
 */
#include "utils/Progress.h"

#include <algorithm>
#include <cmath>

namespace progress {

double Share(int64_t position, int64_t total) {
    if (total <= 0) return 0;
    return std::clamp(static_cast<double>(position) / static_cast<double>(total), 0.0, 1.0);
}

int Percent(double fraction) {
    if (!(fraction > 0)) return 0;  // NaN too
    // The tolerance takes back the rounding of a share of whole counts.
    return std::clamp(static_cast<int>(std::floor(fraction * 100 + 1e-9)), 0, 100);
}

}  // namespace progress

namespace ProgressWindow {

SubProgressCB::SubProgressCB(IProgressCB* parent, double start, double end, double scale, unsigned maxCount, unsigned curCount)
    : parent_(parent), start_(start), end_(end), scale_(scale > 0 ? scale : 100.0), max_(maxCount), cur_(curCount) {}

void SubProgressCB::SetPosition(double fraction) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    // With start 20, end 60 and scale 100, half of the subtask reports 0.4 to the parent.
    if (parent_) parent_->SetPosition((start_ + (end_ - start_) * fraction) / scale_);
}

bool SubProgressCB::SetMaxCount(unsigned count) {
    max_ = count;
    if (cur_ > max_) cur_ = max_;
    SetPosition(max_ ? static_cast<double>(cur_) / max_ : 0.0);
    return true;
}

bool SubProgressCB::SetCurCount(unsigned count) {
    // A count past the maximum changes nothing and reports nothing.
    if (count > max_) return false;
    cur_ = count;
    SetPosition(max_ ? static_cast<double>(cur_) / max_ : 0.0);
    return true;
}

}  // namespace ProgressWindow
