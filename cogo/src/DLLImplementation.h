// The base of every object the library hands out behind an interface: destroy
// runs the deleting destructor here, so memory goes back to this library.
#pragma once

#include <cstddef>
#include <new>

namespace cogo_impl {

template <class Interface>
class DLLImplementation : public Interface {
public:
    DLLImplementation() = default;
    DLLImplementation(const DLLImplementation&) = default;
    DLLImplementation& operator=(const DLLImplementation&) = default;
    virtual ~DLLImplementation() = default;
    void destroy() override { delete this; }
    // Hides the interface's destroying delete, which would call destroy again.
    static void operator delete(void* p) { ::operator delete(p); }
    // Its pair, so that a constructor that throws frees through the same pair.
    static void* operator new(std::size_t size) { return ::operator new(size); }
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return ::operator new(size, std::nothrow); }
    static void operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }
};

}  // namespace cogo_impl
