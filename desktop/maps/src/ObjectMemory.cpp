// The memory of map objects. A project's map holds hundreds of thousands of
// small objects (a field point and its coordinate holder each), made one by
// one as the rows are read and freed together when the map closes. Taken
// from the general heap, each costs a heap call and the first touch of every
// fresh page traps into the kernel; a large map spends more time there than
// in reading its rows. Here objects come from slabs of a megabyte taken from
// the system with their pages already in place, in sizes of 16 bytes up to
// 1 KiB (a larger object is left to the general heap).
//
// Each thread carves its own slab and keeps the blocks it frees for its next
// objects of the same size, so that neither takes a lock. A thread that
// frees more than it makes (the map's thread freeing what load helpers made)
// hands the surplus to a shared depot, and so does a thread that ends; a
// thread out of blocks takes a batch from the depot before it asks for a new
// slab. So what one thread frees serves the others, and the slabs a process
// holds follow the most objects it held at once.
// Slabs stay with the process and serve the next map: freed objects are
// reused, never returned to the system.
//
// Under AddressSanitizer the general heap serves, so that a use after free
// of a map object is still caught.
#include "maps/MapObject.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define MAPS_OBJECT_MEMORY_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MAPS_OBJECT_MEMORY_HEAP 1
#endif
#endif

namespace qvx {

#ifndef MAPS_OBJECT_MEMORY_HEAP

namespace {

constexpr std::size_t kGranule = 16;
constexpr std::size_t kLargest = 1024;
constexpr std::size_t kClasses = kLargest / kGranule;
constexpr std::size_t kSlab = std::size_t{1} << 20;
// A thread keeps up to twice this many free blocks of one size; above that
// it hands this many to the depot.
constexpr std::size_t kShed = 1024;

static_assert(alignof(std::max_align_t) <= kGranule);

struct TBlock {
    TBlock* Next;
};

struct TChain {
    TBlock* Head = nullptr;
    TBlock* Tail = nullptr;
    std::size_t Count = 0;

    void Push(TBlock* b) {
        b->Next = Head;
        if (!Head) Tail = b;
        Head = b;
        ++Count;
    }
    TBlock* Pop() {
        TBlock* b = Head;
        Head = b->Next;
        if (!Head) Tail = nullptr;
        --Count;
        return b;
    }
    // Appends another chain and empties it.
    void Take(TChain& other) {
        if (!other.Head) return;
        if (Tail)
            Tail->Next = other.Head;
        else
            Head = other.Head;
        Tail = other.Tail;
        Count += other.Count;
        other = {};
    }
    // The first n blocks (n at most Count) as a chain of their own.
    TChain Split(std::size_t n) {
        TChain first;
        if (n == 0) return first;
        first.Head = Head;
        TBlock* last = Head;
        for (std::size_t i = 1; i < n; ++i) last = last->Next;
        first.Tail = last;
        first.Count = n;
        Head = last->Next;
        last->Next = nullptr;
        if (!Head) Tail = nullptr;
        Count -= n;
        return first;
    }
};

// Shared by every thread; made once and never destroyed, so that objects
// freed while the process ends still have a home.
struct TDepot {
    std::mutex Mutex;
    std::array<TChain, kClasses> Free;
    std::vector<std::pair<char*, std::size_t>> Remainders;  // slab ends threads left
    std::size_t Slabs = 0;
};

TDepot& Depot() {
    static TDepot* depot = new TDepot;
    return *depot;
}

// A thread's own blocks. Trivially destructible, so that it can be read
// after its thread's exit handler ran (Gone then sends frees to the depot).
struct TCache {
    std::array<TChain, kClasses> Free;
    char* At = nullptr;
    std::size_t Left = 0;
    bool Registered = false;
    bool Gone = false;
};

thread_local TCache tCache;

// Hands a thread's blocks and slab end to the depot when the thread ends.
struct TCacheReturn {
    bool Armed = false;
    ~TCacheReturn() {
        TDepot& d = Depot();
        std::lock_guard<std::mutex> lock(d.Mutex);
        for (std::size_t c = 0; c < kClasses; ++c) d.Free[c].Take(tCache.Free[c]);
        try {
            if (tCache.Left >= kGranule) d.Remainders.emplace_back(tCache.At, tCache.Left);
        } catch (const std::bad_alloc&) {
            // the slab's end is left unused
        }
        tCache.At = nullptr;
        tCache.Left = 0;
        tCache.Gone = true;
    }
};

thread_local TCacheReturn tCacheReturn;

// The thread's exit handler made, at its first block made or freed, so that
// what it holds goes to the depot when it ends.
void Arm(TCache& t) {
    tCacheReturn.Armed = true;
    t.Registered = true;
}

constexpr std::size_t ClassOf(std::size_t n) { return (n + kGranule - 1) / kGranule - 1; }

// A slab from the system, its pages in place.
char* NewSlab(TDepot& d) {
    void* slab = ::mmap(nullptr, kSlab, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (slab == MAP_FAILED) throw std::bad_alloc();
    std::lock_guard<std::mutex> lock(d.Mutex);
    ++d.Slabs;
    return static_cast<char*>(slab);
}

// A block of class c when the thread has none free and its slab end is too small.
void* Refill(std::size_t c) {
    TCache& t = tCache;
    TDepot& d = Depot();
    const std::size_t size = (c + 1) * kGranule;
    if (t.Gone) {
        // past the thread's end blocks come from the depot and go back to it
        {
            std::lock_guard<std::mutex> lock(d.Mutex);
            if (d.Free[c].Count > 0) return d.Free[c].Pop();
        }
        char* slab = NewSlab(d);
        std::lock_guard<std::mutex> lock(d.Mutex);
        d.Remainders.emplace_back(slab + size, kSlab - size);
        return slab;
    }
    if (!t.Registered) Arm(t);
    // A slab end too small for this block serves as a block of its own size.
    const auto keep = [&t](char* at, std::size_t left) {
        if (left >= kGranule) t.Free[left / kGranule - 1].Push(reinterpret_cast<TBlock*>(at));
    };
    keep(t.At, t.Left);
    t.At = nullptr;
    t.Left = 0;
    {
        std::lock_guard<std::mutex> lock(d.Mutex);
        if (d.Free[c].Count > 0) {
            // a batch, so that threads making objects at once share the depot
            TChain batch = d.Free[c].Split(std::min(d.Free[c].Count, kShed));
            t.Free[c].Take(batch);
            return t.Free[c].Pop();
        }
        while (!d.Remainders.empty()) {
            const auto [at, left] = d.Remainders.back();
            d.Remainders.pop_back();
            if (left >= size) {
                t.At = at + size;
                t.Left = left - size;
                return at;
            }
            keep(at, left);
        }
    }
    char* slab = NewSlab(d);
    t.At = slab + size;
    t.Left = kSlab - size;
    return slab;
}

}  // namespace

std::size_t MapObjectSlabCount() {
    TDepot& d = Depot();
    std::lock_guard<std::mutex> lock(d.Mutex);
    return d.Slabs;
}

std::size_t MapObjectBytesHeld() {
    const auto freeBytes = [](const std::array<TChain, kClasses>& lists) {
        std::size_t n = 0;
        for (std::size_t c = 0; c < kClasses; ++c) n += lists[c].Count * (c + 1) * kGranule;
        return n;
    };
    TDepot& d = Depot();
    std::lock_guard<std::mutex> lock(d.Mutex);
    std::size_t unused = freeBytes(d.Free) + freeBytes(tCache.Free) + tCache.Left;
    for (const auto& r : d.Remainders) unused += r.second;
    return d.Slabs * kSlab - unused;
}

void* TQMV_ID::operator new(std::size_t n) {
    if (n > kLargest) return ::operator new(n);
    const std::size_t c = ClassOf(n);
    TCache& t = tCache;
    if (t.Free[c].Head) return t.Free[c].Pop();
    const std::size_t size = (c + 1) * kGranule;
    if (t.Left >= size) {
        void* p = t.At;
        t.At += size, t.Left -= size;
        return p;
    }
    return Refill(c);
}

void TQMV_ID::operator delete(void* p, std::size_t n) noexcept {
    if (!p) return;
    if (n > kLargest) {
        ::operator delete(p);
        return;
    }
    const std::size_t c = ClassOf(n);
    TCache& t = tCache;
    auto* b = static_cast<TBlock*>(p);
    if (t.Gone) {
        TDepot& d = Depot();
        std::lock_guard<std::mutex> lock(d.Mutex);
        d.Free[c].Push(b);
        return;
    }
    if (!t.Registered) Arm(t);
    t.Free[c].Push(b);
    if (t.Free[c].Count > 2 * kShed) {
        TChain surplus = t.Free[c].Split(kShed);
        TDepot& d = Depot();
        std::lock_guard<std::mutex> lock(d.Mutex);
        d.Free[c].Take(surplus);
    }
}

#else

std::size_t MapObjectSlabCount() { return 0; }
std::size_t MapObjectBytesHeld() { return 0; }
void* TQMV_ID::operator new(std::size_t n) { return ::operator new(n); }
void TQMV_ID::operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }

#endif

}  // namespace qvx
