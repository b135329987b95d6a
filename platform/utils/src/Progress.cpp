#include "utils/Progress.h"

#include <algorithm>

namespace ProgressWindow {

SubProgressCB::SubProgressCB(IProgressCB* parent, double start, double end, double scale, unsigned maxCount,
                             unsigned curCount)
    : parent_(parent), start_(start), end_(end), scale_(scale > 0 ? scale : 100.0), max_(maxCount), cur_(curCount) {}

void SubProgressCB::SetPosition(double fraction) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (parent_) parent_->SetPosition((start_ + (end_ - start_) * fraction) / scale_);
}

bool SubProgressCB::SetMaxCount(unsigned count) {
    max_ = count;
    if (cur_ > max_) cur_ = max_;
    SetPosition(max_ ? static_cast<double>(cur_) / max_ : 0.0);
    return true;
}

bool SubProgressCB::SetCurCount(unsigned count) {
    if (count > max_) return false;
    cur_ = count;
    SetPosition(max_ ? static_cast<double>(cur_) / max_ : 0.0);
    return true;
}

}  // namespace ProgressWindow
