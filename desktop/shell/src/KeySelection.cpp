/*
 * Holds a set of unique keys in the order they were added, each with an optional second number.
 * Three parallel lists hold the entries and where_ maps a living key to its index. Removal only
 * marks an entry dead, and the list getters compact before they return.
 */
#include "shell/KeySelection.h"

namespace qvx {

void TKeySelection::Clear() {
    keys_.clear();
    exts_.clear();
    alive_.clear();
    extList_.clear();
    where_.clear();
    dead_ = 0;
    extDirty_ = true;
    anyExt_ = false;
}

bool TKeySelection::Add(int32_t key, int32_t ext, bool withExt) {
    if (where_.count(key)) return false;
    where_.emplace(key, keys_.size());
    keys_.push_back(key);
    // INT32_MIN marks a key without a second number, so ExtIDs leaves it out.
    exts_.push_back(withExt ? ext : INT32_MIN);
    alive_.push_back(true);
    anyExt_ = anyExt_ || withExt;
    extDirty_ = true;
    return true;
}

bool TKeySelection::Remove(int32_t key) {
    auto it = where_.find(key);
    if (it == where_.end()) return false;
    alive_[it->second] = false;
    where_.erase(it);
    ++dead_;
    extDirty_ = true;
    // Removed entries are squeezed out once they are many, so that removing
    // stays cheap and the lists stay short.
    if (dead_ > 64 && dead_ * 2 > keys_.size()) Compact();
    return true;
}

// Moves living entries down in place; out never passes i, so nothing unread is overwritten.
void TKeySelection::Compact() const {
    if (dead_ == 0) return;
    size_t out = 0;
    for (size_t i = 0; i < keys_.size(); ++i) {
        if (!alive_[i]) continue;
        keys_[out] = keys_[i];
        exts_[out] = exts_[i];
        where_[keys_[out]] = out;
        ++out;
    }
    keys_.resize(out);
    exts_.resize(out);
    alive_.assign(out, true);
    dead_ = 0;
}

// The returned reference shows later changes, so callers should copy it before adding or removing
// keys.
const std::vector<int32_t>& TKeySelection::IDs() const {
    Compact();
    return keys_;
}

const std::vector<int32_t>& TKeySelection::ExtIDs() const {
    Compact();
    if (extDirty_) {
        extList_.clear();
        for (int32_t e : exts_)
            if (e != INT32_MIN) extList_.push_back(e);
        extDirty_ = false;
    }
    return extList_;
}

int32_t TKeySelection::ID(int index) const {
    const auto& ids = IDs();
    if (index < 0 || static_cast<size_t>(index) >= ids.size()) return -1;
    return ids[static_cast<size_t>(index)];
}

// The index counts only keys that have a second number, so it need not match the index for ID.
int32_t TKeySelection::ExtID(int index) const {
    const auto& ids = ExtIDs();
    if (index < 0 || static_cast<size_t>(index) >= ids.size()) return -1;
    return ids[static_cast<size_t>(index)];
}

}  // namespace qvx
