// Objects handed across a library boundary are destroyed through their
// interface and freed by the library that made them.
#pragma once

#include <cstddef>
#include <new>

namespace library_helpers {

template <typename Interface>
class ParentDeleter : public Interface {
public:
    using Interface::Interface;
    ~ParentDeleter() override = default;

    // Instantiated inside the making library, so its heap frees the object.
    static void operator delete(void* pointer) { ::operator delete(pointer); }
    static void operator delete(void* pointer, std::size_t) { ::operator delete(pointer); }
    // Their pair, so that a constructor that throws frees through the same pair.
    static void* operator new(std::size_t size) { return ::operator new(size); }
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return ::operator new(size, std::nothrow); }
    static void operator delete(void* pointer, const std::nothrow_t&) noexcept { ::operator delete(pointer); }
};

}  // namespace library_helpers
