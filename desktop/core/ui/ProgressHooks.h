// Two optional process-wide receivers of the progress of long operations
// (kind code, text, fraction done from 0 to 1): one told of every update,
// one at most once a second. The program itself installs neither; they are
// the extension point for an outside listener. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qvx {

using TProgressHookProc = std::function<void(int32_t Kind, const std::string& Text, double Fraction)>;

extern TProgressHookProc ProgressHook;
extern TProgressHookProc ThrottledProgressHook;

// True at the first call and then whenever a second has passed since the
// last true answer.
bool OneSecondElapsed();

}  // namespace qvx
