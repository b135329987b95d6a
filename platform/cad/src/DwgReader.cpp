/*
 * Turns a DWG drawing into a dxf::Drawing by having a Node.js child write it as DXF text into a
 * temporary folder and then reading that text back. ReadDwgFile checks size, release code, Node.js
 * and converter script in that order, so a refusal at this stage costs no child process.
 * RunBounded starts the child under memory, file size and time bounds and hands back its exit
 * status with the tail of its output. That tail serves twice: Failure picks the reason for a
 * refusal from it, and a successful run yields its warning lines.
 */
#include "cad/Dwg.h"
#include "dxf/Dxf.h"
#include "utils/TempFolder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program that uses it.
extern char** environ;

namespace fs = std::filesystem;

namespace cad {

namespace {

// The releases the library reads whole, with the names users know them by.
struct Release {
    const char* code;
    const char* name;
};
// Keep the codes ascending with the oldest first: ReadDwgFile takes the first entry as the lower
// bound when it tells an old release from an unknown one.
constexpr Release kReleases[] = {{"AC1012", "R13"},  {"AC1014", "R14"},  {"AC1015", "2000"}, {"AC1018", "2004"},
                                 {"AC1021", "2007"}, {"AC1024", "2010"}, {"AC1027", "2013"}, {"AC1032", "2018"}};

// What is kept of the child's standard error: its last lines carry the reason.
constexpr size_t kErrorTail = 64 * 1024;

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The shift drops any part of a MiB, so a bound of 1024 bytes reads "0 MiB".
std::string MiB(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// One line of the child's output fit for a message: control bytes become
// blanks, and a long line is cut.
std::string Clean(std::string_view line) {
    std::string out;
    // The cast keeps bytes from 0x80 up, as in UTF-8 text, from counting as negative and so as
    // control bytes.
    for (char c : line.substr(0, 300)) out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Gives the non-empty lines as views into text, so text must outlive the result. "a\n\nb" gives
// "a" and "b"; a last line without a newline counts too.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool ContainsNoCase(std::string_view text, std::string_view what) {
    return std::search(text.begin(), text.end(), what.begin(), what.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           }) != text.end();
}

// Returns the first match in PATH order, or an empty string. Empty PATH entries are passed over,
// not taken as the current folder.
std::string FindOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        if (!dir.empty()) {
            const std::string candidate = std::string(dir) + "/" + name;
            // A folder can pass the X_OK test as well, hence the second check for a regular file.
            if (access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate)) return candidate;
        }
        if (colon == std::string_view::npos) return {};
        rest.remove_prefix(colon + 1);
    }
}

// When timedOut is set, status comes from the wait after the SIGKILL and says nothing about the
// drawing, so Failure looks at timedOut first.
struct ChildRun {
    bool timedOut = false;
    int status = 0;      // as waitpid gives it
    std::string errors;  // the tail of standard error and output
};

// Runs program with args, no standard input, both outputs into one pipe,
// in cadconv's process group (a kill of the group at the desktop's time-out
// reaches it), killed when cadconv dies or at the time limit.
ChildRun RunBounded(const std::string& program, const std::vector<std::string>& args, const DwgLimits& limits) {
    // The environment and argument arrays are built before the fork, because allocating memory in
    // the child before exec is not async-signal-safe. env must be complete before envp takes
    // pointers into its strings.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view v(*e);
        // Options of the user's own Node.js runs must not change this one.
        if (v.rfind("NODE_OPTIONS=", 0) == 0 || v.rfind("NODE_PATH=", 0) == 0) continue;
        env.emplace_back(v);
    }
    std::vector<char*> argv, envp;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // out carries the child's output. failed reports an exec that did not work: its write end
    // closes by O_CLOEXEC when exec succeeds, so the parent reads either nothing or an errno.
    int out[2], failed[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw dxf::DxfError(std::string("can't make a pipe: ") + std::strerror(errno));
    if (pipe2(failed, O_CLOEXEC) != 0) {
        // close may change errno, so it is kept for the message.
        const int e = errno;
        close(out[0]);
        close(out[1]);
        throw dxf::DxfError(std::string("can't make a pipe: ") + std::strerror(e));
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died between fork and prctl, the death signal would not come any more; a
        // changed parent pid shows that case.
        if (getppid() != parent) _exit(127);
        const int null = open("/dev/null", O_RDONLY);
        // dup2 leaves the copies without O_CLOEXEC, so descriptors 0 to 2 survive exec while the
        // originals close. A failure here writes nothing to failed and shows up later as exit code
        // 127.
        if (null < 0 || dup2(null, 0) < 0 || dup2(out[1], 1) < 0 || dup2(out[1], 2) < 0) _exit(127);
        // Soft and hard limits are equal, so the child cannot raise the soft one again.
        const rlimit data{limits.memoryBytes, limits.memoryBytes};
        const rlimit size{limits.maxDxfBytes, limits.maxDxfBytes};
        const rlimit core{0, 0};
        setrlimit(RLIMIT_DATA, &data);
        setrlimit(RLIMIT_FSIZE, &size);
        setrlimit(RLIMIT_CORE, &core);
        // An ignored signal stays ignored across exec: a file past its bound must end the child.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigaction(SIGXFSZ, &dfl, nullptr);
        sigaction(SIGPIPE, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        // The signal mask also passes through exec; signals blocked in the parent would stay
        // blocked in the child.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(program.c_str(), argv.data(), envp.data());
        const int e = errno;
        (void)!write(failed[1], &e, sizeof e);
        _exit(127);
    }
    const int forkErrno = errno;
    // The parent must drop its write ends before it reads: while it held them, neither pipe would
    // come to its end and the read of failed would block.
    close(out[1]);
    close(failed[1]);
    if (pid < 0) {
        close(out[0]);
        close(failed[0]);
        throw dxf::DxfError(std::string("can't start Node.js: ") + std::strerror(forkErrno));
    }
    int execErrno = 0;
    // Waits until the child has either run exec or ended. A whole int means exec failed; the child
    // is then reaped so that no zombie stays.
    const ssize_t got = read(failed[0], &execErrno, sizeof execErrno);
    close(failed[0]);
    if (got == static_cast<ssize_t>(sizeof execErrno)) {
        close(out[0]);
        int st;
        while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        throw dxf::DxfError("can't start Node.js (" + program + "): " + std::strerror(execErrno));
    }

    ChildRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.timeoutMs);
    const auto remaining = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Held at 0 or above, since poll takes a negative time-out as no time-out at all.
        return static_cast<int>(std::max<int64_t>(0, left.count()));
    };
    char buf[8192];
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        const int left = remaining();
        if (left == 0) {
            run.timedOut = true;
            break;
        }
        const int r = poll(&p, 1, left);
        if (r < 0 && errno == EINTR) continue;
        // A time-out of poll goes back to the top, where remaining() is 0 and the run is marked as
        // timed out.
        if (r <= 0) continue;
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the child closed its end: it is ending
        run.errors.append(buf, static_cast<size_t>(n));
        // Cutting only past twice the tail saves moving the buffer at each read: at more than 128
        // KiB it shrinks to the last 64 KiB.
        if (run.errors.size() > 2 * kErrorTail) run.errors.erase(0, run.errors.size() - kErrorTail);
    }
    close(out[0]);
    // The pipe closes as the child exits; the wait keeps to the same deadline.
    while (!run.timedOut) {
        // A child can close its outputs and run on, so this asks without blocking, every 2 ms,
        // until the deadline.
        const pid_t r = waitpid(pid, &run.status, WNOHANG);
        if (r == pid) return run;
        if (r < 0 && errno != EINTR) return run;
        if (remaining() == 0)
            run.timedOut = true;
        else
            usleep(2000);
    }
    // The child has not been reaped on this path, so pid still belongs to it. The wait that
    // follows collects it.
    kill(pid, SIGKILL);
    while (waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
    }
    return run;
}

// Why the child did not give a drawing, worded for the user.
std::string Failure(const ChildRun& run, const DwgLimits& limits) {
    if (run.timedOut) return "the DWG reader took longer than " + std::to_string(limits.timeoutMs / 1000) + " s and was stopped";
    const auto lines = Lines(run.errors);
    // Exit code 3 is the converter's own refusal. The search runs from the last line back and
    // skips warnings: after "noise" and "dwg2dxf: the drawing is encrypted" the user sees "the
    // drawing is encrypted".
    if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 3) {
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (it->rfind("dwg2dxf: ", 0) == 0 && it->rfind("dwg2dxf: warning: ", 0) != 0) return Clean(it->substr(9));
    }
    // Passing the file bound shows in one of two ways: death by SIGXFSZ, or a failed write that
    // the child reports as EFBIG.
    if ((WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGXFSZ) || ContainsNoCase(run.errors, "EFBIG"))
        return "the DXF text of the drawing passed the bound of " + MiB(limits.maxDxfBytes);
    if (ContainsNoCase(run.errors, "out of memory") || ContainsNoCase(run.errors, "allocation failed") ||
        ContainsNoCase(run.errors, "Cannot allocate"))
        return "the DWG reader ran out of its memory bound of " + MiB(limits.memoryBytes);
    std::string how = WIFSIGNALED(run.status) ? "was killed by signal " + std::to_string(WTERMSIG(run.status))
                                              : "ended with exit code " + std::to_string(WEXITSTATUS(run.status));
    return "the DWG reader " + how + (lines.empty() ? std::string() : ": " + Clean(lines.back()));
}

}  // namespace

// Needs "AC" and four digits or dots. Dots are let through so that an old code such as AC1.50 is
// refused as an old release and not as some other kind of file.
bool LooksLikeDwg(std::string_view head) {
    if (head.size() < 6 || head.substr(0, 2) != "AC") return false;
    for (char c : head.substr(2, 4))
        if (!(c >= '0' && c <= '9') && c != '.') return false;
    return true;
}

// A file that is missing or shorter than six bytes gives false, as gcount then falls short.
bool IsDwgFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[6] = {};
    in.read(head, sizeof head);
    return in.gcount() == sizeof head && LooksLikeDwg(std::string_view(head, sizeof head));
}

std::string NodeProgram() {
    // A set but empty MZ_NODE is returned as it is, and ReadDwgFile then reports that Node.js is
    // needed. MZ_DWG_CONVERTER differs: empty counts as unset.
    if (const char* n = std::getenv("MZ_NODE")) return n;
    std::string p = FindOnPath("node");
    return p.empty() ? FindOnPath("nodejs") : p;
}

std::string DwgConverterScript() {
    if (const char* s = std::getenv("MZ_DWG_CONVERTER"); s && *s) return s;
    return MZ_DWG_CONVERTER_SCRIPT;
}

// warnings may be null; otherwise lines are appended to what it holds, before the DXF text is
// read, so they stay even if that reading throws.
dxf::Drawing ReadDwgFile(const std::string& path, const DwgLimits& limits, std::vector<std::string>* warnings) {
    const std::string name = Quoted(path);
    std::error_code ec;
    const uint64_t size = fs::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    if (ec || !in) throw dxf::DxfError("Can't open file " + name + ": " + (ec ? ec.message() : std::strerror(errno)));
    if (size > limits.maxInputBytes)
        throw dxf::DxfError(name + " is not read: a DWG file is read up to " + MiB(limits.maxInputBytes) + ", it has " +
                            MiB(size));
    char head[6] = {};
    in.read(head, sizeof head);
    const std::string code(head, static_cast<size_t>(in.gcount()));
    if (!LooksLikeDwg(code)) throw dxf::DxfError(name + " is not a DWG file");
    const auto known = std::find_if(std::begin(kReleases), std::end(kReleases), [&](const Release& r) { return code == r.code; });
    if (known == std::end(kReleases)) {
        // The comparison is by characters: AC1009 sorts before AC1012. The test for a dot catches
        // codes such as AC2.10, which sorts after AC1012 yet is old.
        if (code < kReleases[0].code || code.find('.') != std::string::npos)
            throw dxf::DxfError(name + " is a DWG of Release 12 or older (" + code +
                                "): not read, the DWG library reads those only in part (polylines lose their vertices)");
        throw dxf::DxfError(name + " is a DWG of an unknown release (" + code +
                            "): the DWG library reads Release 13 to 2018 (AC1012 to AC1032)");
    }
    const std::string node = NodeProgram();
    if (node.empty() || access(node.c_str(), X_OK) != 0)
        throw dxf::DxfError(name + " is not read: DWG needs Node.js (scripts/deps installs it)");
    const std::string script = DwgConverterScript();
    if (!fs::is_regular_file(script, ec))
        throw dxf::DxfError(name + " is not read: the DWG converter " + Quoted(script) +
                            " is missing (scripts/deps installs what it needs)");

    // work must live until ReadDxfFile has returned, because the DXF text lies in its folder.
    utils::TempFolder work(fs::temp_directory_path(), "cadconv-dwg-");
    const std::string dxfPath = (work.Path() / "drawing.dxf").string();
    // Liftoff only: the engine's optimising compiler would rework the whole
    // library in the background and hold the exit for seconds, for nothing
    // on one drawing.
    const ChildRun run = RunBounded(node, {"--liftoff-only", script, path, dxfPath}, limits);
    // An exit code of 0 is not enough: a child that ends quietly without writing the DXF file
    // counts as failed too.
    if (run.timedOut || !WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0 || !fs::is_regular_file(dxfPath, ec))
        throw dxf::DxfError(name + " is not read: " + Failure(run, limits));
    if (warnings)
        for (std::string_view line : Lines(run.errors))
            if (line.rfind("dwg2dxf: warning: ", 0) == 0) warnings->push_back(Clean(line.substr(18)));
    try {
        return dxf::ReadDxfFile(dxfPath);
    } catch (const dxf::DxfError& e) {
        throw dxf::DxfError(name + " is not read: the DXF text the DWG library made of it is unreadable (" + e.what() + ")");
    }
}

}  // namespace cad
