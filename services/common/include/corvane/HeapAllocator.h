// Allocator of every vector inside an exported transfer type: storage from
// the process heap, so a list filled in one library can be emptied in another.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>

namespace util {

template <typename T>
struct heap_allocator {
    using value_type = T;

    heap_allocator() noexcept = default;
    template <typename U>
    heap_allocator(const heap_allocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > max_size()) throw std::bad_alloc();
        void* block = std::malloc(count * sizeof(T));
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* pointer, std::size_t) noexcept { std::free(pointer); }
    std::size_t max_size() const noexcept { return SIZE_MAX / sizeof(T); }

    template <typename U>
    bool operator==(const heap_allocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace util
