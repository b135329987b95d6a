/*
 * Keeps a history of map views as a list with one current position, in the manner of a browser.
 * AddView drops the views after the current one and appends the new one; Back and Forward go
 * through Step, which shows a stored view. While Step runs, navigating_ makes AddView ignore
 * calls, so that going back adds no entry.
 */
#include "maps/MapFragmManager.h"

namespace qvx {

void TQVX_MapFragmManager::AddView(double x1, double y1, double x2, double y2) {
    if (navigating_) return;
    const TMapFragmItem next{x1, y1, x2, y2};
    if (!items_.empty()) {
        if (items_.back() == next) return;
        // A change of one direction only (a resize) is not a new area.
        const TMapFragmItem& cur = items_[current_];
        if ((cur.X1 == x1 && cur.X2 == x2) || (cur.Y1 == y1 && cur.Y2 == y2)) return;
    }
    while (!items_.empty() && items_.size() - 1 > current_) DeleteLast();
    items_.push_back(next);
    current_ = items_.size() - 1;
    NotifyState();
}

void TQVX_MapFragmManager::Step(int by) {
    navigating_ = true;
    current_ = static_cast<size_t>(static_cast<long>(current_) + by);
    try {
        if (ShowView) ShowView(items_[current_]);
        if (ProcessMessages) ProcessMessages();
    } catch (...) {
        // Without this reset a throwing callback would leave AddView ignoring every later view.
        navigating_ = false;
        NotifyState();
        throw;
    }
    NotifyState();
    navigating_ = false;
}

void TQVX_MapFragmManager::Back() {
    if (current_ > 0) Step(-1);
}

void TQVX_MapFragmManager::Forward() {
    if (!items_.empty() && current_ < items_.size() - 1) Step(1);
}

void TQVX_MapFragmManager::Clear() {
    items_.clear();
    current_ = 0;
    NotifyState();
}

void TQVX_MapFragmManager::DeleteLast() {
    if (items_.empty()) return;
    items_.pop_back();
    NotifyState();
}

void TQVX_MapFragmManager::NotifyState() const {
    if (!OnStateChange) return;
    // The flags say whether a later and an earlier view exist. Adding 1 on the left keeps an empty
    // list right, where size() - 1 would wrap round.
    OnStateChange(current_ + 1 < items_.size(), current_ > 0);
}

}  // namespace qvx
