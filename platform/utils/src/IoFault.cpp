/*
 * Counts calls while armed and makes the chosen ones report failure, with the state held in
 * process-wide atomics.
 */
#include "utils/IoFault.h"

namespace iofault {
namespace {
// 0: off; otherwise every call is counted (see Arm).
std::atomic<int> g_mode{0};
std::atomic<int64_t> g_calls{0};
std::atomic<int64_t> g_failAt{0};
std::atomic<bool> g_persistent{false};
std::atomic<bool> g_fired{false};
}  // namespace

bool Fails(Op) noexcept {
    if (g_mode.load(std::memory_order_relaxed) == 0) return false;
    const int64_t call = g_calls.fetch_add(1) + 1;
    const int64_t at = g_failAt.load();
    // After Arm(3, false) call 3 alone fails; after Arm(3, true) calls 3, 4 and later fail. With n
    // at 0 or below calls are only counted.
    if (at <= 0 || call < at) return false;
    if (call > at && !g_persistent.load()) return false;
    g_fired.store(true);
    return true;
}

void Arm(int64_t n, bool persistent) noexcept {
    g_mode.store(0);
    g_calls.store(0);
    g_failAt.store(n);
    g_persistent.store(persistent);
    g_fired.store(false);
    g_mode.store(1);
}

void Disarm() noexcept {
    // The count and the fired flag stay readable afterwards.
    g_mode.store(0);
    g_failAt.store(0);
}

int64_t Calls() noexcept { return g_calls.load(); }
bool Fired() noexcept { return g_fired.load(); }

}  // namespace iofault
