// The files of a processing: the input checked and copied to the output's
// replacement, its version checked (a newer project refused untouched),
// the run's work folder and the parameter databases' copies in it, the
// project's objects loaded, the progress file, and the output put in place
// once every connection to it is closed and it passes its check. A new
// project from receiver files (--new) is made here as well.
#pragma once

#include "Processor.h"

#include "core/ProgramDatabase.h"
#include "core/Params.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "sqlbridge/Untrusted.h"
#include "utils/DurableReplace.h"
#include "utils/TempFolder.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mzp {

struct RunContext;  // Runs.h

// Messages the libraries would show in a window go to standard error.
void InstallConsoleMessages();

// A private folder of this run under $TMPDIR (else /tmp), marked as a
// living run's until the run ends.
utils::TempFolder MakeWorkFolder(const std::string& prefix);

// The parameter template with the shipped antenna calibrations already in
// it, written beside the program when it is built: reading the 390 shipped
// antennas into an empty template took most of a run's start-up.
constexpr const char* kParamTemplate = "mzprocess-param.zqd";

// The empty parameter template filled with the shipped antenna calibrations, at to.
void FillParam(const std::filesystem::path& to);

// The parameter database of a run in its work folder: the filled template,
// or (when the program was not built with it) the empty one filled here
// with the antenna calibrations the program ships, for the engine's phase
// centres.
std::string ParamCopy(const std::string& workDir);

// Rewrites the progress file as a whole (write, then rename); a device, a
// pipe or a terminal is written in place, as a rename would replace it.
class ProgressFile {
public:
    explicit ProgressFile(std::string path) : path_(std::move(path)) {}
    void Write(const std::string& text);

private:
    std::string path_;
    std::mutex lock_;
};

// With MZ_PROFILE set, the seconds since the run began at each of its stages, on standard error.
class StageClock {
public:
    using Clock = std::chrono::steady_clock;
    void operator()(const char* what) const;
    bool On() const { return on_; }
    Clock::time_point Start() const { return start_; }

private:
    const Clock::time_point start_ = Clock::now();
    const bool on_ = getenv("MZ_PROFILE") != nullptr;
};

// A project's objects: its connection and the parameter database's, its
// properties and processing parameters, and the processing manager.
struct Project {
    std::unique_ptr<qvx::TXNV_Database> Db, Param;
    std::unique_ptr<qvx::TQVX_ProjectProperties> Props;
    std::unique_ptr<qvx::TQVX_Params> Params;
    std::unique_ptr<qvx::TQVX_ProcessManager> Manager;

    void Open(const std::string& path, const std::string& paramPath, qvx::TQVX_ProcessHost* host = nullptr);
    // With the project's connection already open (each connection reads the whole schema as it opens).
    void Open(std::unique_ptr<qvx::TXNV_Database> db, const std::string& path, const std::string& paramPath,
              qvx::TQVX_ProcessHost* host = nullptr);
    void Load();
    ~Project();
};

// The output's copy of the project of one processing, from the input's
// check to the output put in place. error receives the reason of a
// failure; the summary (outcome's) goes into the progress file at the end.
class ProjectCopy {
public:
    ProjectCopy(RunContext& ctx, ProcessOutcome& outcome, std::string& error);
    ProjectCopy(const ProjectCopy&) = delete;
    ProjectCopy& operator=(const ProjectCopy&) = delete;

    // The input copied to the output's replacement, the run's work folder,
    // and the copy's version checked (upgraded, said in the notes); the
    // copy's bytes then go to the disk beside the next steps. The exit code.
    int Open();
    // Whether the check of the input's pages found it damaged (waiting for
    // it the first time), with the reason in error then.
    bool Damaged();
    const std::string& Damage() const { return damage_; }
    // The parameter copies in the work folder (the user's antennas too, where the program has them).
    void CopyParameters();
    // The project's objects loaded on the connection of the version check.
    void Load();
    // The output put in place once every connection to it is closed; the
    // exit code (kExitNoEngine with engineWhy where an engine was missing).
    int PutInPlace(const std::string& engineWhy);

    Project& Objects() { return p_; }
    qvx::TXNV_Database* UserParam() const { return userParam_.get(); }
    const std::string& Path() const { return projectPath_; }
    const std::string& ParamPath() const { return paramPath_; }
    const std::string& WorkFolder() const { return work_; }
    const sqlbridge::StatementDeadline& Deadline() const { return deadline_; }
    size_t Recordsets() const { return recordsets_; }

private:
    int CopyInput();
    int CheckVersion();

    RunContext& ctx_;
    ProcessOutcome& outcome_;
    std::string& error_;
    std::filesystem::path outPath_;
    sqlbridge::StatementDeadline deadline_;  // of every statement on the project
    std::future<std::string> pagesCheck_;    // the input's pages, checked beside the first steps
    std::string damage_;                     // what that check found
    std::unique_ptr<durable::Replacement> part_;
    std::optional<utils::TempFolder> workFolder_;
    std::string work_;
    std::unique_ptr<qvx::TXNV_Database> projectDb_;  // the connection of the version check, kept for the project
    size_t recordsets_ = 0;
    std::future<void> earlySync_;
    Project p_;
    std::unique_ptr<qvx::TXNV_Database> userParam_;
    std::string paramPath_, projectPath_;
    std::exception_ptr paramError_;                 // of the shipped parameters' copy, thrown where they are used
    std::string userParamPath_, userParamFailure_;  // the user's parameters' copy, and why it failed
};

}  // namespace mzp
