// Starting the outside programs of the desktop program (unpacking tools, the
// drawing converter, editors): the program and its arguments as a vector,
// never a command line for a shell, so file names with blanks or quotes
// reach the program unchanged.
#pragma once

#include <platform/Process.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qvx {

// The launcher of the platform layer is the program's RunAndWait (argument
// vector, exit code 1111 for a failed start, time-out kills the process
// group) and RunAndWaitW (start without waiting).
using platform::RunAndWait;
using platform::RunAndWaitW;

// Runs the program and waits up to 30 s for it to end; raises ExceptionWide
// "Can't execute %s %d" (the program and its arguments, the error code)
// when it cannot start or does not end in time. True when it ended.
bool ExecuteAndWait(const std::string& Program, const std::vector<std::string>& Parameters);

}  // namespace qvx
