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

// Starts the program and waits at most TimeoutMs (0: not at all, true once
// started; 0xFFFFFFFF: without limit); a program still running then is
// killed with its children. A program that cannot start gives exit code
// 1111. True exactly when the exit code is 0.
bool RunAndWait(const std::string& Program, const std::vector<std::string>& Parameters, int ShowWindow,
                uint32_t TimeoutMs, const std::string& WorkFolder = {}, int* ExitCode = nullptr);
// Starts the program without waiting; true when it started.
bool RunAndWaitW(const std::string& Program, const std::vector<std::string>& Parameters, int ShowWindow);

// Runs the program and waits up to 30 s for it to end; raises ExceptionWide
// "Can't execute %s %d" (the program and its arguments, the error code)
// when it cannot start or does not end in time. True when it ended.
bool ExecuteAndWait(const std::string& Program, const std::vector<std::string>& Parameters);

}  // namespace qvx
