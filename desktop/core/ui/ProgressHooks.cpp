#include "ProgressHooks.h"

#include <chrono>

namespace qvx {

progress::Report ProgressHook;
progress::Report ThrottledProgressHook;

bool OneSecondElapsed() {
    using Clock = std::chrono::steady_clock;
    static Clock::time_point last{};
    static bool started = false;
    const auto now = Clock::now();
    if (started && now - last < std::chrono::seconds(1)) return false;
    started = true;
    last = now;
    return true;
}

}  // namespace qvx
