// The record selection of a data grid kept as key values: the keys in the
// order they were added, without duplicates, each with its second key when
// the grid collects one. Membership, adding and removing take constant
// time, so selecting a range of a million records stays linear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qvx {

class TKeySelection {
public:
    void Clear();
    bool Contains(int32_t key) const { return where_.count(key) != 0; }
    // Adds the key (and its second key when ext is not -1); false when the
    // key was selected already.
    bool Add(int32_t key, int32_t ext = -1, bool withExt = false);
    // False when the key was not selected.
    bool Remove(int32_t key);
    int Count() const { return static_cast<int>(where_.size()); }
    // The keys in the order they were added.
    const std::vector<int32_t>& IDs() const;
    // The second keys of the same records where they were collected.
    const std::vector<int32_t>& ExtIDs() const;
    // Entry Index; -1 when Index is not below the count.
    int32_t ID(int index) const;
    int32_t ExtID(int index) const;

private:
    void Compact() const;
    mutable std::vector<int32_t> keys_;
    mutable std::vector<int32_t> exts_;  // parallel to keys_, -1 where none
    mutable std::vector<bool> alive_;
    mutable std::vector<int32_t> extList_;
    mutable std::unordered_map<int32_t, size_t> where_;
    mutable size_t dead_ = 0;
    mutable bool extDirty_ = true;
    bool anyExt_ = false;
};

}  // namespace qvx
