// The plain-text log of the field libraries: one file a process beside the
// host program ("<program>.log"), each line optionally prefixed with a
// counter, the seconds since start (milliseconds resolution) and the level.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

// Mode flags of CLogFile::Start.
enum : int {
    LOGMODE_FILE = 0x01,        // the file name unchanged
    LOGMODE_FILE_OTHER = 0x02,  // counts as file output, names no file
    LOGMODE_FILE_TIME = 0x04,   // the name followed by the local time "HHmmss"
    LOGMODE_DELETE_EMPTY = 0x08,
    LOGMODE_APPEND = 0x10,
    LOGMODE_DEBUGGER = 0x40,  // every line copied to the debugger output (stderr here)
};

// Options flags of CLogFile::Start: the prefix parts, written in this order.
enum : int {
    LOGOPT_COUNTER = 0x08,
    LOGOPT_SECONDS = 0x02,
    LOGOPT_LEVEL = 0x04,
    LOGOPT_INDENT = 0x100,
};

class CLogFile {
public:
    CLogFile();
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // 0 success, 1 the file cannot be opened, 4 already started,
    // 5 no output chosen, 6 mode is 0.
    int Start(const char* name, int mode, int options, int level);
    int Start(int mode, int options, int level);
    // 0 success, 2 no open file.
    int Stop();
    // Always 0; lines above the level, or while not running, are dropped.
    int LogMessage(const char* text, int level);
    int LogMessage(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // 0, or 2 when not running.
    int Pause();
    // 0, or 3 when not paused.
    int Continue();

    void SetLevel(int level) { level_ = level; }
    int GetLevel() const { return level_; }
    int GetMode() const { return mode_; }
    int GetStatus() const { return status_; }
    const char* GetFilename() const { return fileName_.c_str(); }

protected:
    int StartMT(const char* name, int mode, int options, int level);
    int StopMT();
    int LogMessageMT(const char* text, int level);

private:
    std::FILE* file_ = nullptr;
    int options_ = 0;
    int level_ = 0;
    int status_ = 0;  // 0 stopped, 1 running, 2 paused
    int mode_ = 0;
    int count_ = 0;
    std::uint32_t startTick_ = 0;
    std::string fileName_;
    bool newFile_ = false;
    bool toFile_ = false;
    std::mutex lock_;
};

// The process-wide log: opened beside the host program's executable.
void InitLogging();
// Starts the log on first use, then writes the text at that level.
int LOGMESSAGE(const char* text, int level);
int LOGMESSAGE(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Writes "Program finished." and stops the log; later messages are dropped.
void FinishLogging();
