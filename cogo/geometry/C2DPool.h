// Per-class object pools of the plane-geometry family: objects come from
// blocks of 1000 slots threaded on a free list, and a class's whole pool is
// released as soon as its last object is returned.
//
// The family is single-threaded by design: the pools are process-wide and
// unguarded, so the geometry objects of a process are used from one thread
// at a time.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

template <class T>
class C2DPool {
public:
    static constexpr std::size_t kBlockSlots = 1000;

    static void* Allocate(std::size_t size) {
        // A class that derives from a pooled one without a pool of its own would
        // not fit the slots; it goes to the general heap instead.
        if (size != sizeof(T)) return ::operator new(size);
        if (s_pool == nullptr) {
            s_pool = new Pool;
            ++s_generation;
        }
        Pool& pool = *s_pool;
        if (pool.free == nullptr) {
            // The count is raised only once the slot is sure to exist, so a failed
            // block allocation leaves the pool as it was.
            Slot* block = static_cast<Slot*>(::operator new(kBlockSlots * sizeof(Slot)));
            try {
                pool.blocks.push_back(block);
            } catch (...) {
                ::operator delete(block);
                throw;
            }
            for (std::size_t k = 0; k < kBlockSlots; ++k) block[k].next = k + 1 < kBlockSlots ? &block[k + 1] : nullptr;
            pool.free = block;
        }
        ++pool.count;
        Slot* slot = pool.free;
        pool.free = slot->next;
        return slot->object;
    }

    static void Release(void* p, std::size_t size) noexcept {
        if (p == nullptr) return;
        if (size != sizeof(T)) {
            ::operator delete(p);
            return;
        }
        if (s_pool == nullptr) return;
        Pool& pool = *s_pool;
        // The object storage is the first member of its slot.
        Slot* slot = reinterpret_cast<Slot*>(p);
        if (pool.count == 1) {
            for (Slot* block : pool.blocks) ::operator delete(block);
            delete s_pool;
            s_pool = nullptr;
            return;
        }
        --pool.count;
        slot->next = pool.free;
        pool.free = slot;
    }

    // Test hooks: blocks held by the live pool (0 when there is none), and how
    // many pools this class has built so far.
    static std::size_t BlockCount() noexcept { return s_pool ? s_pool->blocks.size() : 0; }
    static std::size_t Generation() noexcept { return s_generation; }

private:
    struct Slot {
        alignas(T) unsigned char object[sizeof(T)];
        Slot* next;
    };
    struct Pool {
        Slot* free = nullptr;
        std::vector<Slot*> blocks;
        std::size_t count = 0;
    };
    static inline Pool* s_pool = nullptr;
    static inline std::size_t s_generation = 0;
};

// Gives a class its own pool; the sized delete sees the dynamic type's size
// because every class of the family has a virtual destructor.
#define C2D_POOLED(Class)                                                                  \
public:                                                                                    \
    static void* operator new(std::size_t size) { return C2DPool<Class>::Allocate(size); } \
    static void operator delete(void* p, std::size_t size) noexcept { C2DPool<Class>::Release(p, size); }
