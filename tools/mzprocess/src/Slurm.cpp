/*
 * Runs a batch of engine jobs as one Slurm array job and carries their results back through files
 * in a shared folder. Start opens the run folder, where the array is submitted on hold or an
 * earlier run's jobs are taken over, and starts the poller thread; it has to come before Add. Add
 * writes a job's task file and hands its index to the poller, which releases the task, watches for
 * its outcome file and asks squeue about tasks without one. On the node, RunTask turns a task file
 * into an outcome file. The lock guards what Add and Finish share with the poller, while the list
 * of followed tasks belongs to the poller alone.
 */
#include "Slurm.h"

#include "PosFile.h"
#include "platform/ShellFolders.h"
#include "utils/DurableReplace.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace mzp {

namespace {

// ParseTask compares the whole first line with this, so task files written before a change here
// are refused.
constexpr const char* kTaskHead = "mzprocess task 1";
// How often the pool looks for outcome files, and asks squeue.
constexpr auto kLookPeriod = std::chrono::milliseconds(100);
constexpr auto kQueuePeriod = std::chrono::milliseconds(1000);
// Slurm's commands answer within this or count as not answering.
constexpr double kCommandSeconds = 60;

// Written whole beside the path, synced, then renamed into place.
void WriteReplacing(const fs::path& path, const std::string& text) {
    std::error_code ec;
    if (!durable::ReplaceFileContents(path, text, ec))
        throw std::runtime_error("cannot write " + path.string() + ": " + ec.message());
}

// Lines are added, not replaced, because TakeOver depends on their order: in "jobs" the first line
// is the array itself and later ones are runs again, which override it.
void Append(const fs::path& path, const std::string& line) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << line << "\n";
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A word of sh: in single quotes, each inner quote closed, escaped and reopened.
std::string ShellWord(const std::string& s) {
    // For example it's becomes 'it'\''s', and an empty string becomes '', which sh still counts as
    // a word.
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// "3,5-9,12": the indices as Slurm's array lists name them.
std::string IndexList(std::vector<size_t> indices) {
    // The list is a copy, so sorting leaves the caller's order alone. The grouping below needs
    // sorted numbers, as it compares neighbours.
    std::sort(indices.begin(), indices.end());
    std::string out;
    // Each pass takes one stretch of consecutive numbers. With 3, 5, 6, 7 the first pass writes
    // "3" and moves i to the 5; the second moves j to the 7, writes "5-7" and ends the loop.
    for (size_t i = 0; i < indices.size();) {
        size_t j = i;
        while (j + 1 < indices.size() && indices[j + 1] == indices[j] + 1) ++j;
        if (!out.empty()) out += ",";
        out += std::to_string(indices[i]);
        if (j > i) out += "-" + std::to_string(indices[j]);
        i = j + 1;
    }
    return out;
}

// A state missing from this list counts as ended: Poll then looks for an outcome and, finding
// none, ends the task or runs it again. COMPLETING is in the list so that a task still writing its
// outcome isn't judged too early.
bool Alive(const std::string& state) {
    static const std::set<std::string> alive{"PENDING",     "RUNNING",       "CONFIGURING", "COMPLETING", "SUSPENDED",
                                             "REQUEUED",    "RESIZING",      "SIGNALING",   "STAGE_OUT",  "REQUEUE_HOLD",
                                             "REQUEUE_FED", "RESV_DEL_HOLD", "STOPPED"};
    return alive.count(state) != 0;
}

// The whole text must be the number, so "" and "12x" are refused. strtoll takes a minus sign, so a
// caller that uses the value as an index has to check the range itself.
bool Integer(const std::string& text, long long& v) {
    if (text.empty()) return false;
    char* end = nullptr;
    v = std::strtoll(text.c_str(), &end, 10);
    return end && *end == 0;
}

}  // namespace

// Empty lines are dropped, so empty text gives an empty list and a closing newline adds no entry.
// TakeOver relies on this when it counts the lines of its files.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// A run name becomes a folder below the shared one, which Open may delete and make anew. Refusing
// slashes and a leading dot keeps "..", "." and deeper paths from reaching that step. The name
// also goes into the job's name and output pattern, where a % would have a meaning to Slurm.
bool ValidRunName(const std::string& name) {
    if (name.empty() || name.size() > 100 || name[0] == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    });
}

// Writes one "key value" line per field after the head, the form that ParseTask reads back. Add
// also compares this text with the file on disk, so the same job must give the same text each
// time.
std::string TaskText(const EngineJob& job) {
    std::string text = std::string(kTaskHead) + "\n";
    auto put = [&](const char* key, const std::string& value) {
        // The length 3 is needed: without it the string would end at the NUL and that byte would
        // go unchecked. A line break inside a value would start a new line, which ParseTask would
        // read as another key.
        if (value.find_first_of(std::string("\n\r\0", 3)) != std::string::npos)
            throw std::runtime_error(std::string("a task's ") + key + " cannot hold a line break: " + value);
        text += key + std::string(" ") + value + "\n";
    };
    put("folder", job.Folder);
    // The shortest text that reads back as the same double: a limit of a
    // fraction of a millisecond left of a run's budget stays above zero.
    char limit[32];
    // to_chars writes no closing NUL, so the string's length comes from the returned pointer. The
    // shortest form of a double takes at most 24 characters, which the buffer holds.
    const auto written = std::to_chars(limit, limit + sizeof limit, job.TimeLimit);
    put("limit", std::string(limit, written.ptr));
    put("stdout", job.StdoutFile);
    put("stderr", job.StderrFile);
    for (const std::string& a : job.Argv) put("arg", a);
    return text;
}

// The job is reset first and filled line by line, so after a false return it may be half filled
// and should not be used. A repeated folder, limit, stdout or stderr line replaces the one before,
// while arg lines add up in their order.
bool ParseTask(std::string_view text, EngineJob& job, std::string& why) {
    job = EngineJob();
    size_t at = 0;
    bool head = false;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        // TaskText ends each line with a newline, so a last line without one shows that the text
        // was cut.
        if (end == std::string_view::npos) {
            why = "the task file ends inside a line";
            return false;
        }
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!head) {
            if (line != kTaskHead) {
                why = "not a task file of this program";
                return false;
            }
            head = true;
            continue;
        }
        const size_t space = line.find(' ');
        // The split is at the first space, so later spaces stay in the value: "arg a b" gives the
        // one argument "a b". Without a space, the whole line is the key and the value is empty.
        const std::string_view key = line.substr(0, space);
        const std::string value(space == std::string_view::npos ? std::string_view() : line.substr(space + 1));
        if (value.find('\0') != std::string::npos || value.find('\r') != std::string::npos) {
            why = "a NUL byte or a carriage return in the task file";
            return false;
        }
        if (key == "folder") {
            job.Folder = value;
        } else if (key == "limit") {
            char* e = nullptr;
            job.TimeLimit = std::strtod(value.c_str(), &e);
            // Written as !(x > 0) so that NaN, for which every comparison is false, is refused
            // together with zero and negative numbers. The upper bound, about 115 days, also
            // refuses infinity.
            if (value.empty() || !e || *e != 0 || !(job.TimeLimit > 0) || job.TimeLimit > 1e7) {
                why = "a time limit that is not a number of seconds: " + value;
                return false;
            }
        } else if (key == "stdout") {
            job.StdoutFile = value;
        } else if (key == "stderr") {
            job.StderrFile = value;
        } else if (key == "arg") {
            job.Argv.push_back(value);
        } else {
            why = "an unknown line in the task file: " + std::string(key);
            return false;
        }
    }
    // The head test catches an empty text, for which the loop never ran. Missing stdout or stderr
    // lines are accepted.
    if (!head || job.Folder.empty() || job.Argv.empty() || job.Argv[0].empty()) {
        why = "the task file names no folder or no program";
        return false;
    }
    return true;
}

// The record is one line of numbers and one of error text, so line breaks in the error become
// spaces. An exit code of 0, no signal and 12.3456 seconds are written as "0 0 12.346" after the
// state. The state goes out as its enum number, so renumbering the states changes the meaning of
// outcome files already written.
std::string OutcomeText(const EngineJob& job) {
    char b[96];
    std::snprintf(b, sizeof b, "%d %d %d %.3f\n", static_cast<int>(job.Outcome), job.ExitCode, job.Signal, job.Seconds);
    std::string error = job.Error;
    std::replace(error.begin(), error.end(), '\n', ' ');
    return b + error + "\n";
}

// The job is changed only once the whole record has been accepted; Look depends on this, since a
// refused file must leave the job as it was.
bool ParseOutcome(std::string_view text, EngineJob& job) {
    const std::string s(text);
    int state = 0, code = 0, signal = 0, used = 0;
    double seconds = 0;
    // %n doesn't count towards sscanf's result, so a full match is 4. It stores how many
    // characters were read, which is where the error text starts; if the numbers stop short, used
    // stays 0.
    if (std::sscanf(s.c_str(), "%d %d %d %lf\n%n", &state, &code, &signal, &seconds, &used) != 4 || used <= 0) return false;
    using State = EngineJob::State;
    // Checked before the cast, so that an unknown number does not become a state. Skipped, Lost
    // and Cancelled are given by the pool itself and are not taken from a file.
    if (state != static_cast<int>(State::Done) && state != static_cast<int>(State::SpawnFailed) &&
        state != static_cast<int>(State::TimedOut))
        return false;
    job.Outcome = static_cast<State>(state);
    job.ExitCode = code;
    job.Signal = signal;
    job.Seconds = seconds;
    std::string error = s.substr(static_cast<size_t>(used));
    if (!error.empty() && error.back() == '\n') error.pop_back();
    job.Error = error;
    return true;
}

// True means that an outcome was written, not that the engine succeeded: an engine that failed or
// ran out of time still gives true. False leaves the task without an outcome, and the pool then
// decides by what squeue says.
bool RunTask(const std::string& file, std::string& why) {
    // Slurm stops a task (cancelled, its node taken down) by signalling all
    // its processes: a runner that saw its engine end that way writes no
    // outcome, so that the task counts as ended without one and runs again.
    sigset_t stops, pending;
    sigemptyset(&stops);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, s);
    // Blocked signals stay pending instead of ending the runner, which is what lets sigpending
    // find them after the engine's end. Blocking before the task file is read covers a stop that
    // comes early as well.
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    EngineJob job;
    std::string text;
    try {
        text = ReadWholeFile(file);
    } catch (const std::exception& e) {
        why = e.what();
        return false;
    }
    if (text.empty()) {
        why = file + ": no task file";
        return false;
    }
    if (!ParseTask(text, job, why)) {
        why = file + ": " + why;
        return false;
    }
    // The budget of the whole run is kept by the pool that submitted the task, so the largest time
    // point stands for no deadline here and the job's own limit applies.
    LocalPool::RunOne(job, LocalPool::Clock::time_point::max());
    // Slurm signals a stopped task's processes one by one, so the engine may
    // end by the stop before this runner's own signal is pending. An engine
    // ended by a stop signal was stopped, not failed: no outcome either.
    if (job.Outcome == EngineJob::State::Done && (job.Signal == SIGTERM || job.Signal == SIGINT || job.Signal == SIGHUP)) {
        why = std::string("the engine was stopped by ") + strsignal(job.Signal) + " before its outcome was written";
        return false;
    }
    sigpending(&pending);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        if (sigismember(&pending, s)) {
            why = std::string("stopped by ") + strsignal(s) + " before the engine's outcome was written";
            return false;
        }
    try {
        // The name must match the one Look opens. The file appears whole through the rename, so
        // the poller, which may look at any moment, doesn't read half a record.
        WriteReplacing(file + ".outcome", OutcomeText(job));
    } catch (const std::exception& e) {
        why = e.what();
        return false;
    }
    return true;
}

// Hashes the file's bytes and then the extra text into 64 bits, written as 16 hex digits. Open
// stores the pool's fingerprint in the run folder and TakeOver compares it, so a change to the
// constants or to the order makes earlier runs count as different.
std::string Fingerprint(const std::string& file, const std::string& extra) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](const char* p, size_t n) {
        // Without the cast a byte above 127 would be sign-extended where char is signed and flip
        // the upper bits too. The product is meant to wrap at 64 bits.
        for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
    };
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buf(1 << 20);
    // The last, short read fails but still delivers bytes, hence the gcount test. A file of 1.5
    // MiB gives one full read, one failed read with 524288 bytes and one with none, which ends the
    // loop.
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0)
        mix(buf.data(), static_cast<size_t>(in.gcount()));
    mix(extra.data(), extra.size());
    char b[20];
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(h));
    return b;
}

namespace {

// Runs one of Slurm's commands with the scratch folder for its output.
struct CommandResult {
    // Stays -1 when the command did not start, ran out of time or was ended by a signal, so a
    // caller's test for a code other than 0 covers these cases too.
    int Code = -1;
    std::string Out, Err;
};

// The output files have fixed names, so two commands at once in the same scratch folder would
// overwrite each other's answers. SlurmPool::Slurm holds a lock for that reason.
CommandResult RunCommand(const std::string& scratch, const std::vector<std::string>& argv) {
    EngineJob job;
    job.Folder = scratch;
    job.Argv = argv;
    job.StdoutFile = (fs::path(scratch) / "slurm-command.out").string();
    job.StderrFile = (fs::path(scratch) / "slurm-command.err").string();
    job.TimeLimit = kCommandSeconds;
    LocalPool::RunOne(job, LocalPool::Clock::time_point::max());
    CommandResult r;
    r.Out = ReadWholeFile(job.StdoutFile);
    r.Err = ReadWholeFile(job.StderrFile);
    if (job.Outcome == EngineJob::State::Done && job.Signal == 0) r.Code = job.ExitCode;
    // A command that did not run to its end may have left nothing useful on stderr, so the message
    // is made from the job's own description instead.
    if (job.Outcome != EngineJob::State::Done) r.Err = argv[0] + ": " + job.Describe();
    while (!r.Err.empty() && (r.Err.back() == '\n' || r.Err.back() == ' ')) r.Err.pop_back();
    return r;
}

}  // namespace

// Tries in turn the shared folder, a file written there and sinfo's answer. The text is filled in
// either way, as a message for the user, and true means that at least one node takes jobs.
bool CheckCluster(const ClusterSettings& settings, std::string& text) {
    std::error_code ec;
    if (settings.SharedDir.empty() || !fs::is_directory(settings.SharedDir, ec)) {
        text = "the shared folder '" + settings.SharedDir + "' does not exist";
        return false;
    }
    // The process id in the name keeps two checks on one machine from removing each other's probe.
    const fs::path probe = fs::path(settings.SharedDir) / (".mzprocess-probe-" + std::to_string(getpid()));
    {
        std::ofstream out(probe);
        out << "probe\n";
        if (!out) {
            text = "the shared folder '" + settings.SharedDir + "' takes no files";
            return false;
        }
    }
    fs::remove(probe, ec);
    const char* tmp = getenv("TMPDIR");
    std::string scratch;
    {
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mzprocess-sinfo-XXXXXX";
        // mkdtemp replaces the X's in place, so afterwards the pattern holds the real folder name.
        if (!mkdtemp(pattern.data())) {
            text = "cannot make a temporary folder";
            return false;
        }
        scratch = pattern;
    }
    std::vector<std::string> argv{"sinfo", "--noheader", "--format=%P|%a|%D|%T"};
    if (!settings.Partition.empty()) argv.push_back("--partition=" + settings.Partition);
    const CommandResult r = RunCommand(scratch, argv);
    // Removed before the answer is judged, so that none of the returns below leaves the folder
    // behind.
    fs::remove_all(scratch, ec);
    // Code 127 is the usual one for a program that was not found and gets advice on what to
    // install; for other failures sinfo's own words are shown.
    if (r.Code != 0) {
        text = "the Slurm cluster does not answer (sinfo" +
               (r.Code == 127 ? std::string(" not found: install the Debian package "
                                            "slurm-client or slurm-wlm")
                              : ": " + r.Err) +
               ")";
        return false;
    }
    std::string parts;
    int up = 0;
    for (const std::string& line : Lines(r.Out)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string field; std::getline(ss, field, '|');) f.push_back(field);
        if (f.size() < 4) continue;
        // Each line stands for a group of nodes in the same state, so the third field is added up.
        // "main|up|3|idle" and "main|up|1|down" give 3 nodes taking jobs, but both groups appear
        // in the text.
        if (f[1] == "up" && f[3] != "down" && f[3] != "drained" && f[3] != "down*" && f[3] != "drained*")
            up += std::atoi(f[2].c_str());
        parts += (parts.empty() ? "" : ", ") + f[0] + " " + f[1] + " " + f[2] + " " + f[3];
    }
    if (parts.empty()) {
        text = "the Slurm cluster answers but has no partition" +
               (settings.Partition.empty() ? std::string() : " named " + settings.Partition);
        return false;
    }
    text = "the Slurm cluster answers: " + parts + " (" + std::to_string(up) + " node" + (up == 1 ? "" : "s") + " taking jobs)";
    if (up == 0) return false;
    return true;
}

SlurmPool::SlurmPool(ClusterSettings settings, size_t tasks, std::string fingerprint, double taskSeconds,
                     Clock::time_point deadline, std::string scratch, bool keep)
    : settings_(std::move(settings)),
      count_(tasks),
      fingerprint_(std::move(fingerprint)),
      taskSeconds_(taskSeconds),
      deadline_(deadline),
      scratch_(std::move(scratch)),
      keep_(keep),
      tasks_(tasks) {}

// The poller is joined before the ids are gathered, so no further job can be submitted after the
// list is made and the members can be read without the lock.
SlurmPool::~SlurmPool() {
    {
        std::lock_guard<std::mutex> g(lock_);
        closed_ = true;
        stopped_ = true;
    }
    wake_.notify_all();
    if (poller_.joinable()) poller_.join();
    // When TakeOver throws, opened_ is still false, so the earlier run's jobs and folder are left
    // untouched. With keep_ set the folder stays, but the jobs are cancelled all the same.
    if (!opened_) return;
    // Whatever of the run's jobs is still on the cluster goes with it.
    std::string ids;
    for (const std::string& id : jobIds_) ids += (ids.empty() ? "" : ",") + id;
    if (!ids.empty()) Cancel(ids);
    if (!keep_) {
        std::error_code ec;
        fs::remove_all(runFolder_, ec);
    }
}

SlurmPool::Command SlurmPool::Slurm(const std::vector<std::string>& argv) const {
    std::lock_guard<std::mutex> g(commandLock_);
    const CommandResult r = RunCommand(scratch_, argv);
    return {r.Code, r.Out, r.Err};
}

// The script task.sh adds the array index to this same "task-" prefix, so the two must change
// together.
std::string SlurmPool::TaskFile(size_t index) const {
    return (fs::path(runFolder_) / ("task-" + std::to_string(index))).string();
}

void SlurmPool::Cancel(const std::string& what) const { Slurm({"scancel", what}); }

void SlurmPool::Open() {
    std::error_code ec;
    if (settings_.SharedDir.empty() || !fs::is_directory(settings_.SharedDir, ec))
        throw std::runtime_error("the shared folder '" + settings_.SharedDir + "' does not exist");
    // The path is handed to jobs that start elsewhere, so it must not depend on this process's
    // current folder.
    const fs::path shared = fs::absolute(settings_.SharedDir);
    if (!settings_.RunName.empty()) {
        runFolder_ = (shared / settings_.RunName).string();
        if (fs::exists(runFolder_, ec) && TakeOver()) {
            opened_ = tookOver_ = true;
            return;
        }
        // Old outcome files have to go before a new array uses the same indices, or Look would
        // take them for results of this run.
        fs::remove_all(runFolder_, ec);
        fs::create_directories(runFolder_);
    } else {
        std::string pattern = (shared / "mzprocess-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a run folder in " + shared.string());
        runFolder_ = pattern;
    }
    // Set as soon as the folder exists: if a later step throws, the destructor still cancels what
    // was submitted and clears up.
    opened_ = true;
    // TakeOver compares both lines exactly, so their wording and order here and there must stay
    // the same.
    WriteReplacing(fs::path(runFolder_) / "run", "fingerprint " + fingerprint_ + "\ncount " + std::to_string(count_) + "\n");
    // The task of array index N runs task file N.
    WriteReplacing(fs::path(runFolder_) / "task.sh",
                   "#!/bin/sh\nexec " + ShellWord((platform::ProgramDir() / "mzprocess").string()) + " --run-task " +
                       ShellWord(runFolder_ + "/task-") + "\"$SLURM_ARRAY_TASK_ID\"\n");
    // With no tasks, count_ - 1 in Submit would wrap round to a huge number.
    if (count_ > 0) Submit();
}

// Submits the whole array before any task file exists. That works because the array is held: Poll
// releases an index after Add has written its file.
void SlurmPool::Submit() {
    // A minute more than the job's own limit, which the runner keeps: the
    // cluster's limit only stops a runner that hangs.
    const long minutes = std::max(1L, static_cast<long>(std::ceil((taskSeconds_ + 60) / 60)));
    // For 10 tasks with at most 4 at a time this gives "--array=0-9%4".
    std::string array = "--array=0-" + std::to_string(count_ - 1);
    if (settings_.MaxTasks > 0) array += "%" + std::to_string(settings_.MaxTasks);
    std::vector<std::string> argv{"sbatch",
                                  "--parsable",
                                  "--hold",
                                  array,
                                  "--job-name=mzprocess-" + fs::path(runFolder_).filename().string(),
                                  "--cpus-per-task=1",
                                  "--ntasks=1",
                                  "--time=" + std::to_string(minutes),
                                  "--no-requeue",
                                  "--chdir=" + runFolder_,
                                  "--output=" + runFolder_ + "/slurm-%A_%a.out"};
    if (!settings_.Partition.empty()) argv.push_back("--partition=" + settings_.Partition);
    argv.push_back(runFolder_ + "/task.sh");
    const Command r = Slurm(argv);
    // With --parsable sbatch prints the id, followed by ";" and the cluster's name where there is
    // one, so the id ends at the first ";" or line break.
    const std::string id = r.Out.substr(0, r.Out.find_first_of(";\n"));
    long long n = 0;
    if (r.Code != 0 || !Integer(id, n))
        throw std::runtime_error("the Slurm cluster did not take the job: " + (r.Err.empty() ? r.Out : r.Err));
    // Remembered before the file is written, so that the destructor still cancels the job if
    // Append throws.
    jobIds_.push_back(id);
    Append(fs::path(runFolder_) / "jobs", id);
    for (Task& t : tasks_) t.JobId = id;
}

// The jobs of an earlier run of the same name, when it ran the same
// project with the same options: its tasks, their runs and their state.
bool SlurmPool::TakeOver() {
    // Rebuilds the tasks from the folder's "run", "jobs" and "tasks" files and then from squeue.
    // The poller does not run yet, so no lock is taken. False tells Open to start the folder
    // afresh.
    const fs::path folder = runFolder_;
    const std::vector<std::string> run = Lines(ReadWholeFile((folder / "run").string()));
    const std::vector<std::string> jobs = Lines(ReadWholeFile((folder / "jobs").string()));
    // Returns false so that each refusal can cancel the old jobs and leave in one statement. The
    // id is the part before the first space, or the whole line for the array itself.
    auto cancelOld = [&] {
        for (const std::string& line : jobs) Cancel(line.substr(0, line.find(' ')));
        return false;
    };
    if (run.size() != 2 || run[0] != "fingerprint " + fingerprint_ || run[1] != "count " + std::to_string(count_) || jobs.empty())
        return cancelOld();
    for (size_t k = 0; k < jobs.size(); ++k) {
        const std::string line = jobs[k];
        const std::string id = line.substr(0, line.find(' '));
        long long n = 0;
        if (!Integer(id, n)) return cancelOld();
        jobIds_.push_back(id);
        // The first job covers each index. Later lines name just some of them, so for an index run
        // again the last job listed wins.
        if (k == 0) {
            for (Task& t : tasks_) t.JobId = id;
            continue;
        }
        // A run again: "ID 3,5-9".
        std::stringstream list(line.substr(line.find(' ') + 1));
        for (std::string part; std::getline(list, part, ',');) {
            const size_t dash = part.find('-');
            long long a = 0, b = 0;
            // "5-9" gives a = 5 and b = 9; "3" has no dash and gives 3 for both. The loop below
            // also stops at count_, so a range beyond the tasks touches nothing outside the list.
            if (!Integer(part.substr(0, dash), a) ||
                !Integer(dash == std::string::npos ? part.substr(0, dash) : part.substr(dash + 1), b))
                return cancelOld();
            for (long long i = a; i <= b && i >= 0 && static_cast<size_t>(i) < count_; ++i) {
                tasks_[static_cast<size_t>(i)].JobId = id;
                // Earlier runs again count towards the limit in Poll, so starting the program anew
                // doesn't grant a failing task fresh attempts.
                ++tasks_[static_cast<size_t>(i)].Runs;
            }
        }
    }
    for (const std::string& line : Lines(ReadWholeFile((folder / "tasks").string()))) {
        const size_t space = line.find(' ');
        long long i = 0;
        if (space == std::string::npos || !Integer(line.substr(0, space), i) || i < 0 || static_cast<size_t>(i) >= count_)
            return cancelOld();
        tasks_[static_cast<size_t>(i)].Name = line.substr(space + 1);
        byName_[line.substr(space + 1)] = static_cast<size_t>(i);
        // New names get indices after the highest one listed, whose task files belong to other
        // jobs.
        nextIndex_ = std::max(nextIndex_, static_cast<size_t>(i) + 1);
    }
    // Which tasks still wait for their release.
    std::map<TaskKey, QueueRow> queue;
    // Throws instead of returning false, because false would make Open delete the folder of a run
    // whose tasks may still be working.
    if (!Queue(queue)) throw std::runtime_error("the Slurm cluster does not answer (squeue)");
    for (size_t i = 0; i < count_; ++i) {
        Task& t = tasks_[i];
        const auto it = queue.find({t.JobId, static_cast<long long>(i)});
        // JobHeldUser is the reason squeue gives for a job held by its user, as --hold does. Such
        // a task was not released before the earlier run ended, so Poll still has to do it.
        t.Held = it != queue.end() && it->second.State == "PENDING" && it->second.Reason == "JobHeldUser";
    }
    return true;
}

// Tells whether Add marked the folder in a run that was taken over, whose task may have started on
// the inputs there. Without a take-over an old marker counts for nothing.
bool SlurmPool::KeepsInputs(const std::string& folder) const {
    if (!tookOver_) return false;
    std::error_code ec;
    return fs::exists(fs::path(folder) / ".inputs", ec);
}

void SlurmPool::Start(std::function<void(EngineJob&)> onDone) {
    // Set before the thread starts, since the poller calls it from End. The callback therefore
    // runs on the poller's thread.
    onDone_ = std::move(onDone);
    if (!opened_) Open();
    poller_ = std::thread([this] { Poll(); });
}

// The pool keeps a pointer to the job and the poller writes the result into it, so the job must
// stay in place until it has ended. A name already known, as after a take-over, gets its old index
// back and with it any outcome already written.
void SlurmPool::Add(EngineJob& job) {
    size_t index = 0;
    bool named = false;  // newly given an index
    {
        std::lock_guard<std::mutex> g(lock_);
        const auto it = byName_.find(job.Name);
        if (it != byName_.end()) {
            index = it->second;
        } else {
            while (nextIndex_ < count_ && !tasks_[nextIndex_].Name.empty()) ++nextIndex_;
            // An empty name marks a free slot, so a job without a name can't be given one.
            if (job.Name.empty() || nextIndex_ >= count_) throw std::logic_error("more jobs than the cluster job has tasks");
            index = nextIndex_++;
            tasks_[index].Name = job.Name;
            byName_[job.Name] = index;
            named = true;
        }
        tasks_[index].Job = &job;
    }
    // The task file first, then its name in the run's list: a run taking
    // this one over finds every listed task's file.
    const std::string text = TaskText(job);
    if (ReadWholeFile(TaskFile(index)) != text) WriteReplacing(TaskFile(index), text);
    std::ofstream(fs::path(job.Folder) / ".inputs") << "";
    {
        std::lock_guard<std::mutex> g(lock_);
        if (named) Append(fs::path(runFolder_) / "tasks", std::to_string(index) + " " + job.Name);
        // From here the poller may release the task, so the task file has to be in place before.
        added_.push_back(index);
    }
    wake_.notify_all();
}

// Waits until the jobs added have ended. The poller's wait asks just for added jobs, so it may
// notice closed_ only when its look period runs out.
void SlurmPool::Finish() {
    {
        std::lock_guard<std::mutex> g(lock_);
        closed_ = true;
    }
    wake_.notify_all();
    if (poller_.joinable()) poller_.join();
}

// Callers don't hold the lock here, so Then and onDone_ may call Add, which takes it. Such a job
// goes into added_ and not into following_, so the loops over following_ that call End are not
// disturbed.
void SlurmPool::End(size_t index) {
    Task& t = tasks_[index];
    t.Ended = true;
    if (t.Job->Then) t.Job->Then();
    if (onDone_) onDone_(*t.Job);
}

// When the budget has run out, a task last seen running becomes OutOfBudget and one still waiting
// becomes Skipped. With Cancelled both get the same outcome.
void SlurmPool::EndAll(EngineJob::State outcome) {
    for (size_t i : following_) {
        Task& t = tasks_[i];
        if (t.Ended) continue;
        // A task whose outcome came meanwhile keeps it.
        if (!Look(i))
            t.Job->Outcome = outcome == EngineJob::State::Skipped && t.Running ? EngineJob::State::OutOfBudget : outcome;
        End(i);
    }
    following_.clear();
}

void SlurmPool::Release(const std::vector<size_t>& indices) {
    if (indices.empty() || jobIds_.empty()) return;
    std::map<std::string, std::vector<size_t>> byJob;
    // Tasks may belong to different jobs after runs again, and one scontrol call serves one job:
    // 0, 2 and 3 of job 123 become "123_[0,2-3]".
    for (size_t i : indices) byJob[tasks_[i].JobId].push_back(i);
    for (const auto& [id, list] : byJob) {
        const Command r = Slurm({"scontrol", "release", id + "_[" + IndexList(list) + "]"});
        (void)r;  // a task that cannot be released shows in squeue, and is followed from there
    }
}

// Submits the given indices as a new job without --hold, since their task files are already there.
// If sbatch refuses, the tasks end as Lost.
void SlurmPool::RunAgain(const std::vector<size_t>& indices) {
    if (indices.empty()) return;
    // On another node where the partition has one that takes jobs.
    std::set<std::string> failed;
    for (size_t i : indices)
        if (!tasks_[i].Node.empty()) failed.insert(tasks_[i].Node);
    std::vector<std::string> nodeArgs{"sinfo", "--noheader", "--Node", "--format=%N|%T"};
    if (!settings_.Partition.empty()) nodeArgs.push_back("--partition=" + settings_.Partition);
    bool other = false;
    // If sinfo fails, no other node is found and nothing is excluded. Excluding the failed nodes
    // when no other takes jobs would leave the new job waiting without end.
    const Command nodes = Slurm(nodeArgs);
    for (const std::string& line : Lines(nodes.Out)) {
        const std::string name = line.substr(0, line.find('|')), state = line.substr(line.find('|') + 1);
        // The state must match exactly, so "idle*", Slurm's mark for a node that does not respond,
        // does not count.
        if (!failed.count(name) && (state == "idle" || state == "mixed" || state == "allocated" || state == "completing"))
            other = true;
    }
    // With a limit of 90 seconds, 150 / 60 = 2.5 is rounded up to 3; Slurm reads a plain number
    // for --time as minutes.
    const long minutes = std::max(1L, static_cast<long>(std::ceil((taskSeconds_ + 60) / 60)));
    std::vector<std::string> argv{"sbatch",
                                  "--parsable",
                                  "--array=" + IndexList(indices),
                                  "--job-name=mzprocess-" + fs::path(runFolder_).filename().string(),
                                  "--cpus-per-task=1",
                                  "--ntasks=1",
                                  "--time=" + std::to_string(minutes),
                                  "--no-requeue",
                                  "--chdir=" + runFolder_,
                                  "--output=" + runFolder_ + "/slurm-%A_%a.out"};
    if (!settings_.Partition.empty()) argv.push_back("--partition=" + settings_.Partition);
    if (other && !failed.empty()) {
        std::string list;
        for (const std::string& n : failed) list += (list.empty() ? "" : ",") + n;
        argv.push_back("--exclude=" + list);
    }
    argv.push_back(runFolder_ + "/task.sh");
    const Command r = Slurm(argv);
    const std::string id = r.Out.substr(0, r.Out.find_first_of(";\n"));
    long long n = 0;
    if (r.Code != 0 || !Integer(id, n)) {
        for (size_t i : indices) {
            Task& t = tasks_[i];
            t.Job->Outcome = EngineJob::State::Lost;
            t.Job->Error =
                t.State + (t.Node.empty() ? "" : " on " + t.Node) + ", and the cluster did not take it again: " + r.Err;
            End(i);
        }
        return;
    }
    jobIds_.push_back(id);
    try {
        Append(fs::path(runFolder_) / "jobs", id + " " + IndexList(indices));
    } catch (const std::exception&) {
        // the run goes on; only a later take-over would not know this job
    }
    for (size_t i : indices) {
        Task& t = tasks_[i];
        t.Job->Note = (t.Job->Note.empty() ? "" : t.Job->Note + "; ") + "its " +
                      (t.Job->Name.ends_with("bwd") ? "backward" : "forward") +
                      " run ran again on the cluster after its task ended " + t.State + (t.Node.empty() ? "" : " on " + t.Node);
        // The new id makes Poll ignore the old job's rows in squeue. Running and Alone described
        // the task in that old job, and a leftover Alone would make a later cancelling of the
        // whole job look like one of this task.
        t.JobId = id;
        ++t.Runs;
        t.Held = false;
        t.Running = false;
        t.Alone = false;
    }
}

// The state of every task of the run's jobs, by job and array index; false
// when squeue does not answer.
bool SlurmPool::Queue(std::map<TaskKey, QueueRow>& rows) const {
    std::string ids;
    for (const std::string& id : jobIds_) ids += (ids.empty() ? "" : ",") + id;
    // --array gives each task its own line and --states=all includes ended ones that Slurm still
    // knows. "123_7|RUNNING|n3|None" becomes the key 123 and 7 with the state, node and reason.
    const Command q = Slurm({"squeue", "--noheader", "--array", "--states=all", "--jobs=" + ids, "--format=%i|%T|%N|%r"});
    if (q.Code != 0) return false;
    for (const std::string& line : Lines(q.Out)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string field; std::getline(ss, field, '|');) f.push_back(field);
        if (f.size() < 4) continue;
        const size_t us = f[0].find('_');
        long long i = 0;
        if (us == std::string::npos || !Integer(f[0].substr(us + 1), i)) continue;
        rows[{f[0].substr(0, us), i}] = {f[1], f[2], f[3]};
    }
    return true;
}

// Whether the task wrote its outcome (the job then holds it).
bool SlurmPool::Look(size_t index) {
    // A true result has already filled the job with the outcome, so callers go straight on to End.
    // A file that can't be parsed counts as no outcome.
    std::error_code ec;
    const std::string file = TaskFile(index) + ".outcome";
    return fs::exists(file, ec) && ParseOutcome(ReadWholeFile(file), *tasks_[index].Job);
}

// Each pass takes in new jobs, releases their tasks, looks for outcome files, checks the deadline
// and, at most once per queue period, sorts out tasks that ended without an outcome.
void SlurmPool::Poll() {
    // Set one period back so that the first query need not wait.
    auto lastQueue = Clock::now() - kQueuePeriod;
    for (;;) {
        std::vector<size_t> fresh;
        bool closing = false;
        {
            std::unique_lock<std::mutex> g(lock_);
            wake_.wait_for(g, kLookPeriod, [&] { return !added_.empty(); });
            fresh.assign(added_.begin(), added_.end());
            added_.clear();
            closing = closed_;
            if (stopped_ && closing && fresh.empty() && following_.empty()) return;
        }
        // Jobs handed in after the cluster job was cancelled end at once.
        if (stopped_) {
            for (size_t i : fresh) {
                tasks_[i].Job->Outcome = stopOutcome_;
                End(i);
            }
            fresh.clear();
        }
        std::vector<size_t> release;
        for (size_t i : fresh) {
            following_.push_back(i);
            // After a take-over some tasks were released long ago, so Held decides. Clearing it
            // keeps a task from being released twice.
            if (tasks_[i].Held) release.push_back(i), tasks_[i].Held = false;
        }
        Release(release);

        std::vector<size_t> ended;
        // Outcome files are looked for before squeue is asked, so finished jobs end promptly even
        // while the controller does not answer.
        for (size_t i : following_)
            if (!tasks_[i].Ended && Look(i)) ended.push_back(i);
        for (size_t i : ended) End(i);
        following_.erase(std::remove_if(following_.begin(), following_.end(), [&](size_t i) { return tasks_[i].Ended; }),
                         following_.end());

        if (Clock::now() >= deadline_) {
            // The budget ran out: what still runs is stopped, the rest left out.
            std::string ids;
            for (const std::string& id : jobIds_) ids += (ids.empty() ? "" : ",") + id;
            if (!ids.empty()) Cancel(ids);
            {
                std::lock_guard<std::mutex> g(lock_);
                stopped_ = true;
                stopOutcome_ = EngineJob::State::Skipped;
                // Jobs added since the top of this pass join in, so that EndAll gives them an
                // outcome too.
                for (size_t i : added_) following_.push_back(i);
                added_.clear();
            }
            EndAll(EngineJob::State::Skipped);
            if (closing) return;
            continue;
        }
        if (following_.empty()) {
            if (closing) {
                // The callbacks in End may have added jobs since closing was read, so the list is
                // checked again before the thread leaves.
                std::lock_guard<std::mutex> g(lock_);
                if (added_.empty()) return;
            }
            continue;
        }
        if (Clock::now() - lastQueue < kQueuePeriod) continue;
        lastQueue = Clock::now();

        // The tasks' state on the cluster.
        std::map<TaskKey, QueueRow> seen;
        if (!Queue(seen)) continue;  // the controller may be restarting: the tasks go on meanwhile
        // A task COMPLETING with its outcome written ended by itself; one
        // COMPLETING without is being stopped. Running or waiting tasks
        // are live: a job cancelled as a whole has none left, as Slurm
        // stops all its tasks at once.
        bool anyAlive = false;
        std::set<std::string> live;  // the jobs with a live task
        // The rows cover the run's whole set of jobs, including held tasks whose jobs have not
        // been added yet; those are PENDING and count as live.
        for (const auto& [key, row] : seen) {
            if (!Alive(row.State)) continue;
            if (row.State == "COMPLETING") {
                std::error_code ec;
                const bool outcome = key.second >= 0 && static_cast<size_t>(key.second) < count_ &&
                                     fs::exists(TaskFile(static_cast<size_t>(key.second)) + ".outcome", ec);
                if (!outcome) anyAlive = true;
                continue;
            }
            anyAlive = true;
            live.insert(key.first);
        }
        // Ended without an outcome: looked for once more, since a task writes its outcome as it ends.
        std::vector<size_t> cancelled, failed;
        ended.clear();
        for (size_t i : following_) {
            Task& t = tasks_[i];
            // Looked up by the task's current job, so the row of an earlier run of the same index
            // does not match.
            const auto it = seen.find({t.JobId, static_cast<long long>(i)});
            // A task that squeue no longer lists is treated as cancelled; Look still gets its
            // chance below before that has any effect.
            const std::string state = it == seen.end() ? std::string("CANCELLED") : it->second.State;
            if (it != seen.end()) {
                if (!it->second.Node.empty()) t.Node = it->second.Node;
                if (state == "RUNNING") t.Running = true;
                // Remembered across passes: the other tasks may have ended by the time this one is
                // judged, and the sign that it was cancelled on its own would be lost.
                if ((state == "COMPLETING" || state == "CANCELLED") && live.count(t.JobId)) t.Alone = true;
            }
            if (Alive(state)) continue;
            if (Look(i)) {
                ended.push_back(i);
                continue;
            }
            t.State = state;
            // A task that reached the cluster's limit ends as TimedOut and is not run again.
            if (state == "TIMEOUT") {
                t.Job->Outcome = EngineJob::State::TimedOut;
                ended.push_back(i);
            } else if (state == "CANCELLED") {
                cancelled.push_back(i);
            } else {
                failed.push_back(i);
            }
        }
        for (size_t i : ended) End(i);
        // A task cancelled on its own runs again. One that was not seen so
        // stays followed while any task is live or being stopped: then it
        // tells whether its whole job was cancelled.
        std::vector<size_t> undecided;
        for (size_t i : cancelled) {
            if (tasks_[i].Alone || live.count(tasks_[i].JobId))
                failed.push_back(i);
            else
                undecided.push_back(i);
        }
        // If a whole array is cancelled, no row is live, so its tasks are undecided and the run
        // ends. If one task is cancelled while another of its job runs, the job is in live and the
        // task has gone to failed instead.
        if (!undecided.empty() && !anyAlive) {
            // Cancelled as a whole: the run ends with what has finished.
            {
                std::lock_guard<std::mutex> g(lock_);
                // Jobs added later are then ended at the top of the loop instead of waiting for a
                // cancelled array.
                stopped_ = true;
            }
            EndAll(EngineJob::State::Cancelled);
        } else {
            std::vector<size_t> again;
            for (size_t i : failed) {
                Task& t = tasks_[i];
                // RunAgain raises Runs, so a task at 0 or 1 is submitted again and one at 2 is
                // given up as Lost.
                if (t.Runs < 2) {
                    again.push_back(i);
                    continue;
                }
                t.Job->Outcome = EngineJob::State::Lost;
                t.Job->Error = t.State + (t.Node.empty() ? "" : " on " + t.Node) + ", also when run again";
                End(i);
            }
            RunAgain(again);
        }
        following_.erase(std::remove_if(following_.begin(), following_.end(), [&](size_t i) { return tasks_[i].Ended; }),
                         following_.end());
    }
}

}  // namespace mzp
