#include "microutil/LogFile.h"
#include "utils/Text.h"

#include "microutil/AppPaths.h"
#include "microutil/FileFuncs.h"
#include "microutil/TickCount.h"
#include "microutil/Utf8.h"
#include "platform/ShellFolders.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdarg>
#include <ctime>
#include <filesystem>

namespace {

// Sizes of the fixed buffers the log format was laid out for; longer texts are cut.
constexpr std::size_t kMessageArea = 1024;
constexpr std::size_t kLineBuffer = 2048;
constexpr std::size_t kFileName = 260;
constexpr std::size_t kDebugChars = 1024;

std::string FormatV(const char* format, va_list args) {
    // Formatted whole first, so that the cut can fall on a character boundary.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) return {};
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.pop_back();
    return std::string(microutil::Utf8Prefix(text, kMessageArea - 1));
}

}  // namespace

CLogFile::CLogFile() = default;

CLogFile::~CLogFile() { StopMT(); }

int CLogFile::Start(const char* name, int mode, int options, int level) {
    std::lock_guard g(lock_);
    return StartMT(name, mode, options, level);
}

int CLogFile::Start(int mode, int options, int level) { return Start("", mode, options, level); }

int CLogFile::Stop() {
    std::lock_guard g(lock_);
    return StopMT();
}

int CLogFile::LogMessage(const char* text, int level) {
    std::lock_guard g(lock_);
    return LogMessageMT(text, level);
}

int CLogFile::LogMessage(int level, const char* format, ...) {
    std::lock_guard g(lock_);
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    return LogMessageMT(text.c_str(), level);
}

int CLogFile::Pause() {
    if (status_ != 1) return 2;
    status_ = 2;
    return 0;
}

int CLogFile::Continue() {
    if (status_ != 2) return 3;
    status_ = 1;
    return 0;
}

int CLogFile::StartMT(const char* name, int mode, int options, int level) {
    if (status_ != 0) return 4;
    mode_ = mode;
    options_ = options;
    level_ = level;
    count_ = 0;
    if (mode == 0) return 6;
    toFile_ = (mode & (LOGMODE_FILE | LOGMODE_FILE_OTHER | LOGMODE_FILE_TIME)) != 0;
    startTick_ = microutil::GetTickCount();

    std::string fileName;
    if (mode & LOGMODE_FILE_TIME) {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char digits[8];
        std::snprintf(digits, sizeof digits, "%02d%02d%02d", local.tm_hour, local.tm_min, local.tm_sec);
        fileName = std::string(name ? name : "") + digits;
    } else if (mode & LOGMODE_FILE) {
        fileName = name ? name : "";
    }
    fileName = std::string(microutil::Utf8Prefix(fileName, kFileName - 1));

    if (toFile_) {
        // "e": the log must not leak into programs the host starts.
        std::FILE* f = fileName.empty() ? nullptr : std::fopen(fileName.c_str(), (mode & LOGMODE_APPEND) ? "ae" : "we");
        if (!f) return 1;
        file_ = f;
        fileName_ = fileName;
        status_ = 1;
        std::fseek(file_, 0, SEEK_END);
        newFile_ = std::ftell(file_) == 0;
        return 0;
    }
    if (mode & LOGMODE_DEBUGGER) {
        status_ = 1;
        return 0;
    }
    return 5;
}

int CLogFile::StopMT() {
    if (!toFile_ || status_ == 0 || !file_) return 2;
    std::fclose(file_);
    file_ = nullptr;
    if (newFile_ && count_ == 0 && (mode_ & LOGMODE_DELETE_EMPTY)) {
        std::error_code ec;
        std::filesystem::remove(std::filesystem::path(fileName_), ec);
    }
    status_ = 0;
    return 0;
}

int CLogFile::LogMessageMT(const char* text, int level) {
    if (status_ != 1 || level_ < 0 || level > level_) return 0;
    ++count_;

    std::string line;
    char part[64];
    if (options_ & LOGOPT_COUNTER) {
        std::snprintf(part, sizeof part, "%4ld - ", static_cast<long>(count_));
        line += part;
    }
    if (options_ & LOGOPT_SECONDS) {
        // '.' whatever locale the host has set.
        const std::uint32_t ms = microutil::GetTickCount() - startTick_;
        auto r = std::to_chars(part, part + sizeof part, ms / 1000.0, std::chars_format::fixed, 3);
        line += '(';
        line.append(part, r.ptr);
        line += ") - ";
    }
    if (options_ & LOGOPT_LEVEL) {
        std::snprintf(part, sizeof part, "<%ld> - ", static_cast<long>(level));
        line += part;
    }
    if (options_ & LOGOPT_INDENT) {
        const int width = level > 0 ? level * 3 : 0;
        line.append(width > 1 ? static_cast<std::size_t>(width) - 1 : 0, ' ');
        line += ' ';
    }
    line += text ? text : "";
    line = std::string(microutil::Utf8Prefix(line, kLineBuffer - 2));
    line += '\n';

    if (toFile_ && file_) {
        std::fwrite(line.data(), 1, line.size(), file_);
        std::fflush(file_);
    }
    if (mode_ & LOGMODE_DEBUGGER) {
        // The debugger output of the device is the standard error stream here.
        std::string_view shown = line;
        if (shown.size() > kDebugChars - 1) shown = shown.substr(0, kDebugChars - 1);
        std::fwrite(shown.data(), 1, shown.size(), stderr);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The process-wide log.

namespace {

// Set once the logger below has been destroyed at exit, so that a message
// from a later exit handler is dropped instead of touching a dead object.
std::atomic<bool> g_loggerGone{false};

struct ProcessLog {
    CLogFile logger;
    std::recursive_mutex lock;  // InitLogging runs inside LOGMESSAGE's step
    bool started = false;
    ~ProcessLog() { g_loggerGone = true; }
};

ProcessLog& Log() {
    static ProcessLog log;
    return log;
}

// The user's data folder for the program's logs: <data>/MorvexZava/logs
// (XDG_DATA_HOME, else ~/.local/share), never the program's own folder,
// which the user may not write to and which every user shares.
std::filesystem::path LogFolder() {
    std::error_code ec;
    std::filesystem::path folder;
    try {
        folder = platform::GetSpecialFolder(platform::SpecialFolder::AppData) / "MorvexZava" / "logs";
        std::filesystem::create_directories(folder, ec);
        if (!ec && std::filesystem::is_directory(folder, ec)) return folder;
        folder = platform::UserTempDir() / "logs";
        std::filesystem::create_directories(folder, ec);
    } catch (const std::exception&) {
        folder.clear();
    }
    return folder;
}

void InitLoggingLocked(ProcessLog& log) {
    std::u16string app = GetApplicationPath();
    const std::u16string stem = app.empty() ? u"xnv" : FileFuncs::ExtractFileNameWithoutExtFromPathName(app);
    const std::filesystem::path folder = LogFolder();
    if (folder.empty()) return;
    std::string narrow = (folder / (text::Utf16ToUtf8(stem) + ".log")).string();
    narrow = std::string(microutil::Utf8Prefix(narrow, kFileName - 1));
    if (log.logger.Start(narrow.c_str(), LOGMODE_FILE, LOGOPT_COUNTER | LOGOPT_SECONDS | LOGOPT_LEVEL, 3) == 0) {
        log.started = true;
        log.logger.LogMessage("Program started.", 1);
    }
}

}  // namespace

void InitLogging() {
    if (g_loggerGone) return;
    ProcessLog& log = Log();
    std::lock_guard g(log.lock);
    InitLoggingLocked(log);
}

int LOGMESSAGE(const char* text, int level) {
    if (g_loggerGone) return 0;
    ProcessLog& log = Log();
    std::lock_guard g(log.lock);
    if (!log.started) InitLoggingLocked(log);
    return log.logger.LogMessage(text, level);
}

int LOGMESSAGE(int level, const char* format, ...) {
    if (g_loggerGone) return 0;
    ProcessLog& log = Log();
    std::lock_guard g(log.lock);
    if (!log.started) InitLoggingLocked(log);
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    return log.logger.LogMessage(text.c_str(), level);
}

void FinishLogging() {
    if (g_loggerGone) return;
    ProcessLog& log = Log();
    std::lock_guard g(log.lock);
    if (!log.started) return;
    log.logger.LogMessage("Program finished.", 1);
    log.logger.Stop();
}
