// Two optional process-wide receivers of the progress the progress windows
// show (fraction done from 0 to 1, text): one told of every update, one at
// most once a second. The program itself installs neither; they are the
// extension point for an outside listener, whose answer is not asked (a
// window's own Cancel stops its operation). Main thread only.
#pragma once

#include "utils/Progress.h"

namespace qvx {

extern progress::Report ProgressHook;
extern progress::Report ThrottledProgressHook;

// True at the first call and then whenever a second has passed since the
// last true answer.
bool OneSecondElapsed();

}  // namespace qvx
