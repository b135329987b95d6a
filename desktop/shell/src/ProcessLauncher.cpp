/*
 * Starts a program, waits up to 30 seconds for it to end and kills it when that time runs out; a
 * failed start and a timeout both raise an exception.
 */
#include "shell/ProcessLauncher.h"

#include "core/Exceptions.h"

#include <cerrno>

namespace qvx {

bool ExecuteAndWait(const std::string& Program, const std::vector<std::string>& Parameters) {
    // Joined for the error texts only; the process gets its parameters as a list.
    std::string commandLine = Program;
    for (const auto& p : Parameters) commandLine += " " + p;
    std::string error;
    auto child = platform::StartProcess(Program, Parameters, platform::SW_SHOWNORMAL, {}, &error);
    if (!child) throw ExceptionQVX::CreateFmt("Can't execute %s %d", commandLine, errno ? errno : 2);
    constexpr uint32_t kWaitMs = 30000;
    if (!child->Wait(kWaitMs)) {
        child->Kill();
        throw ExceptionQVX::CreateFmt("Can't execute %s %d", commandLine, 258);  // WAIT_TIMEOUT
    }
    return true;
}

}  // namespace qvx
