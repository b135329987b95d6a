// Reference-counted pointers through which services cross into the
// dispatcher. The exported counter is made and freed inside the dispatcher
// library whichever module holds the pointer.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#if defined(MZ_BUILDING_DISPATCHSVC)
#define SMART_SPACE_EXPORT __attribute__((visibility("default")))
#else
#define SMART_SPACE_EXPORT
#endif

namespace smart_space {

struct SMART_SPACE_EXPORT shared_counter {
    // The constructor is private, so a counter comes from here, already holding its creator's
    // reference.
    static shared_counter* create();
    void duplicate();
    std::int32_t release();
    // A member operator, so that delete on a counter in another module still frees through the
    // dispatcher's code.
    static void operator delete(void* pointer);
    shared_counter& operator=(const shared_counter& other);

    std::atomic<std::int32_t> count;

private:
    shared_counter() : count(1) {}
};

// The same operations on the ordinary allocator, for objects that never leave
// the library.
struct reference_counter {
    static reference_counter* create() { return new reference_counter; }
    void duplicate() { count.fetch_add(1); }
    // fetch_sub gives the count before the decrement, so the result is the references left: with
    // two holders, 1 and then 0.
    std::int32_t release() { return count.fetch_sub(1) - 1; }
    std::atomic<std::int32_t> count{1};
};

// Object and counter are both set or both null. Copies share the counter; wrapping the same raw
// pointer twice would start two counters and delete the object twice.
template <typename T, typename Counter = shared_counter>
class shared_ptr {
public:
    shared_ptr() = default;
    explicit shared_ptr(T* object) : object_(object) {
        if (!object_) return;
        try {
            counter_ = Counter::create();
        } catch (...) {
            // The pointer is owned from the call on, and the destructor does not run when a
            // constructor throws, so the object is deleted here.
            delete object_;
            throw;
        }
    }
    shared_ptr(const shared_ptr& other) : object_(other.object_), counter_(other.counter_) {
        if (counter_) counter_->duplicate();
    }
    shared_ptr& operator=(const shared_ptr& other) {
        // On self-assignment, reset() would clear the very members about to be copied.
        if (this != &other) {
            reset();
            object_ = other.object_;
            counter_ = other.counter_;
            if (counter_) counter_->duplicate();
        }
        return *this;
    }
    ~shared_ptr() { reset(); }

    void reset() {
        // Only the holder that takes the count to 0 deletes; the others just let go. Clearing both
        // members afterwards makes a repeated reset, such as the destructor's, do nothing.
        if (object_ && counter_ && counter_->release() == 0) {
            delete object_;
            delete counter_;
        }
        object_ = nullptr;
        counter_ = nullptr;
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
    Counter* counter_ = nullptr;
};

}  // namespace smart_space
