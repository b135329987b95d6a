/*
 * Builds log lines in a caller's stream and appends each finished one to the target named by an
 * environment variable. The variable is read again at each check and write, so logging is off
 * whenever it is unset or empty.
 */
#include "utils/Logger.h"

#include "utils/ValueConversion.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

namespace Util::Logger {
namespace {

const char* Target() {
    const char* v = std::getenv("MZ_UTILS_LOG");
    return v && *v ? v : nullptr;
}

std::mutex& WriteLock() {
    static std::mutex m;
    return m;
}

}  // namespace

bool IsLoggerEnabled() { return Target() != nullptr; }

void AddThreadId(std::ostringstream& line) { line << '[' << std::this_thread::get_id() << "] "; }

void AddArg(std::ostringstream& line, std::string_view text) { line << text; }

void AddArg(std::ostringstream& line, std::u16string_view text) { line << Utf16ToUtf8(text); }

void AddLineEnd(std::ostringstream& line, bool withTime) {
    if (withTime) {
        const auto now = std::chrono::system_clock::now();
        const std::time_t t = std::chrono::system_clock::to_time_t(now);
        std::tm tm{};
        // UTC, as the literal Z in the format promises.
        gmtime_r(&t, &tm);
        char buf[32];
        std::strftime(buf, sizeof buf, " %Y-%m-%dT%H:%M:%SZ", &tm);
        line << buf;
    }
    line << '\n';
}

void WriteDebugOutput(std::ostringstream& line, int level) {
    const char* target = Target();
    if (!target) return;
    const std::string text = std::to_string(level) + ' ' + line.str();
    // The stream is emptied for the next line; without a target it keeps its text.
    line.str({});
    // Held through open, write and close, so lines from several threads don't mix.
    std::lock_guard lock(WriteLock());
    if (std::string_view(target) == "-") {
        std::fwrite(text.data(), 1, text.size(), stderr);
        return;
    }
    // Opened to append and closed per line; a target that can't be opened drops the line.
    if (FILE* f = std::fopen(target, "ae")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

}  // namespace Util::Logger
