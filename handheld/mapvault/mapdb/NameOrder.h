// The natural name order of the map's lists.
#pragma once

#include <utils/NatCompare.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace q7kdatabase {

// Records (shapes, listed objects) in natural order of their names, as
// wcsnatcmpi orders them. The sort runs over their places beside each name's
// natural sort key, all keys in one block, with the first eight units of a
// key held in the entry: the comparisons give the same results as
// wcsnatcmpi, so std::sort makes the same moves as it would on the records
// and leaves equal names in the same order, but most comparisons read two
// integers, not two names strewn over the memory, tokenised anew at every
// comparison. Each record then moves once along its cycle of the
// permutation, in place: a second vector of the records would be as many
// fresh pages again.
template <class Record>
void SortByName(std::vector<Record>& shapes) {
    static_assert(std::is_nothrow_move_assignable_v<Record> && std::is_nothrow_move_constructible_v<Record>);
    size_t chars = 0;
    for (const Record& s : shapes) chars += s.GetNameString().size() + 4;
    std::u16string keys;
    keys.reserve(chars);
    std::vector<size_t> starts(shapes.size() + 1);
    for (size_t i = 0; i < shapes.size(); ++i) {
        starts[i] = keys.size();
        Util::AppendNatSortKey(shapes[i].GetNameString().c_str(), keys);
    }
    starts[shapes.size()] = keys.size();
    struct Entry {
        unsigned __int128 head;  // the key's first eight units, the first highest, zeros past its end
        std::u16string_view key;
        size_t place;
    };
    std::vector<Entry> sorted(shapes.size());
    for (size_t i = 0; i < shapes.size(); ++i) {
        const char16_t* key = keys.data() + starts[i];
        const size_t length = starts[i + 1] - starts[i];
        unsigned __int128 h = 0;
        for (size_t k = 0; k < 8; ++k) h = h << 16 | (k < length ? key[k] : 0u);
        sorted[i] = {h, std::u16string_view(key, length), i};
    }
    // Zeros past a short key's end keep a prefix ahead; equal heads compare whole keys.
    std::sort(sorted.begin(), sorted.end(),
              [](const Entry& a, const Entry& b) { return a.head != b.head ? a.head < b.head : a.key < b.key; });
    starts.pop_back();
    std::vector<size_t>& order = starts;
    for (size_t k = 0; k < order.size(); ++k) order[k] = sorted[k].place;
    // order[k] is the place of the shape that goes to place k; a place done is marked with its own index.
    for (size_t k = 0; k < order.size(); ++k) {
        if (order[k] == k) continue;
        Record held = std::move(shapes[k]);
        size_t j = k;
        while (order[j] != k) {
            const size_t from = order[j];
            shapes[j] = std::move(shapes[from]);
            order[j] = j;
            j = from;
        }
        shapes[j] = std::move(held);
        order[j] = j;
    }
}

}  // namespace q7kdatabase
