/*
 * Moves a point between frames and dates by running the external htdp program and reading the file
 * it writes. RunHtdp creates a temporary folder, puts the scripted answers from HtdpAnswerFile
 * there, lets Spawn run the program with those answers as its standard input, and passes the
 * resulting crd.txt to ReadHtdpCrd. The helpers report trouble by exception or message, and
 * RunHtdp turns both into a false return with a zeroed result. The folder is deleted on success
 * and failure alike.
 */
#include "coordsys/legacy/HtdpRunner.h"

#include "core/Exceptions.h"
#include "core/FileIO.h"
#include "core/Folders.h"
#include "core/Format.h"

#include <cerrno>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qvx {
namespace {

// The whole field must be one finite number: strtod alone would take "12.5x" as 12.5 and would
// accept "nan".
double Number(const std::string& s) {
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v)) throw ExceptionQVX("Bad number \"" + s + "\" in crd.txt");
    return v;
}

const std::string& Field(const std::vector<std::string>& f, size_t i) {
    if (i >= f.size()) throw ExceptionQVX("Short line in crd.txt");
    return f[i];
}

// Guards against a shifted layout: an empty line counts as an empty word and fails too.
void Expect(const std::vector<std::string>& f, const char* word) {
    const std::string first = f.empty() ? std::string() : f[0];
    if (first != word) throw ExceptionQVX(FormatText("Must be %s but found %s", std::string(word), first));
}

// Runs program in folder with stdin from the answer file and stdout to
// tt.txt; false when it cannot start, ends badly or outlives the limit.
bool Spawn(const std::string& program, const std::string& folder, double limit, std::string& error) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // folder must already end with a separator, since the names are simply appended.
    const std::string in = folder + "inpval.txt", out = folder + "tt.txt";
    posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Errors join the output in tt.txt. The actions run in the order added, so this must follow
    // the opening of descriptor 1.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    // The answers name crd.txt without a path, so the program has to run inside folder for the
    // file to land there.
    posix_spawn_file_actions_addchdir_np(&fa, folder.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group, so that a kill reaches whatever it started.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &fa, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        // posix_spawn returns its error code directly, so rc is used here and not errno.
        error = FormatText("%s %s", std::string(std::strerror(rc)), program);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    int status = 0;
    while (true) {
        // WNOHANG returns 0 while the child still runs, which leads to the deadline check and a 5
        // ms sleep; an interrupted call is simply tried again.
        const pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (w < 0 && errno != EINTR) {
            error = "htdp: " + std::string(std::strerror(errno));
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            // The killed child is still waited for, otherwise it would remain as a zombie.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            error = FormatText("htdp did not finish within %d s", static_cast<int>(limit));
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Only an end by signal fails here. The exit code is not examined; RunHtdp goes by whether
    // crd.txt exists.
    if (!WIFEXITED(status)) {
        error = "htdp ended abnormally";
        return false;
    }
    return true;
}

}  // namespace

// The program takes these lines as answers to its prompts in order, so adding or dropping one
// shifts all that follow. Dates and coordinates carry four decimals, and every line, the last
// included, ends in CR LF.
std::string HtdpAnswerFile(int outputFrame, double date1, double date2, double x, double y, double z) {
    const std::string text = WideFormatDot("\n4\n%s\n23\n%d\n2\n%.4f\n2\n%.4f\n1\nTTT\n2\n%.4f\n%.4f\n%.4f\n0\nN\n0",
                                           std::string("crd.txt"), outputFrame, date1, date2, x, y, z);
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out + "\r\n";
}

HtdpResult ReadHtdpCrd(const std::string& fileName) {
    {
        // A point the crustal-motion model does not cover gets this line in place of its coordinates.
        std::ifstream whole(fileName, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(whole)), {});
        if (text.find("outside the modeled region") != std::string::npos)
            throw ExceptionQVX("the point lies outside the region of the crustal-motion model");
        // The point's line tells why it was not moved ("TTT: the velocity grid of region 6 is not available: ...").
        const std::string tag = "\n TTT: ";
        // The tag holds the point name TTT given in the answer file, so the two must change
        // together. The message runs from the tag to the end of that line, or of the text if no
        // line end follows.
        if (const size_t at = text.find(tag); at != std::string::npos) {
            const size_t end = text.find_first_of("\r\n", at + tag.size());
            throw ExceptionQVX(
                text.substr(at + tag.size(), end == std::string::npos ? std::string::npos : end - at - tag.size()));
        }
    }
    TQVX_TextFileReader in(fileName);
    // A file shorter than the heading just stops the loop; the check below then reports it.
    for (int i = 0; i < 8 && !in.Eof(); ++i) in.ReadLine();
    HtdpResult r{};
    for (int k = 0; k < 2; ++k) {
        if (in.Eof()) throw ExceptionQVX("crd.txt ends early");
        const auto f = in.ReadFields();
        Expect(f, k == 0 ? "LATITUDE" : "LONGITUDE");
        // Fields 5 to 7 are degrees, minutes and seconds: 40 30 36 gives 40 + 0.5 + 0.01 = 40.51.
        // The sign comes only from the letter in field 8, so S makes it -40.51.
        double v = Number(Field(f, 5)) + Number(Field(f, 6)) / 60 + Number(Field(f, 7)) / 3600;
        if (Field(f, 8) == (k == 0 ? "S" : "W")) v = -v;
        r[static_cast<size_t>(k)] = v;
    }
    if (in.Eof()) throw ExceptionQVX("crd.txt ends early");
    // Field returns a reference into the temporary list, which lives just until this statement
    // ends, so the number must be taken at once.
    r[2] = Number(Field(in.ReadFields(), 3));
    const char* axes[] = {"X", "Y", "Z"};
    for (int k = 0; k < 3; ++k) {
        if (in.Eof()) throw ExceptionQVX("crd.txt ends early");
        const auto f = in.ReadFields();
        Expect(f, axes[k]);
        // The result holds latitude, longitude and the value from the third line in 0 to 2, then
        // X, Y, Z in 3 to 5.
        r[static_cast<size_t>(3 + k)] = Number(Field(f, 2));
    }
    return r;
}

bool RunHtdp(double x, double y, double z, int outputFrame, HtdpResult& result, double date1, double date2,
             const HtdpOptions& options, std::string* error) {
    result.fill(0);
    std::string message;
    std::string folder;
    bool ok = false;
    try {
        const std::string program = options.Program.empty() ? Dirs().ProgramDir + "htdp" : options.Program;
        folder = CreateTempDir();
        {
            // The inner block closes the stream, so the answers are on file before the child opens
            // them.
            std::ofstream f(folder + "inpval.txt", std::ios::binary);
            f << HtdpAnswerFile(outputFrame, date1, date2, x, y, z);
            if (!f) throw ExceptionQVX("Cannot write the htdp answer file");
        }
        if (Spawn(program, folder, options.TimeLimitSeconds, message)) {
            if (!std::filesystem::exists(folder + "crd.txt")) throw ExceptionQVX("htdp wrote no crd.txt");
            result = ReadHtdpCrd(folder + "crd.txt");
            ok = true;
        }
    } catch (const std::exception& e) {
        message = e.what();
        result.fill(0);
    }
    // folder is still empty if creating it failed. A failed deletion is swallowed, so it cannot
    // spoil a result already read.
    if (!folder.empty()) {
        try {
            DeleteDirTree(folder, true);
        } catch (const std::exception&) {
        }
    }
    if (!ok) result.fill(0);
    // error may be null; on success it is cleared, so an old message does not linger.
    if (error) *error = ok ? std::string() : message;
    return ok;
}

}  // namespace qvx
