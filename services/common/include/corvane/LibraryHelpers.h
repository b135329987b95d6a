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
};

}  // namespace library_helpers
