/*
 * Finds the folders the program works in and creates those it needs. GetSpecialFolder puts a
 * variable of the program's own first, falls back on XDG or system settings and last on a fixed
 * place under the home folder or /tmp; it only builds a path. EnsureDir and UserTempDir do the
 * creating. The environment is read anew on each call, so a changed variable counts from the next
 * call on.
 */
#include "platform/ShellFolders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace platform {
namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

fs::path Home() {
    std::string h = Env("HOME");
    if (!h.empty()) return h;
    return fs::path("/tmp");
}

// $XDG_DOCUMENTS_DIR is usually only written in user-dirs.dirs.
fs::path XdgDocumentsFromUserDirs(const fs::path& configDir) {
    std::ifstream in(configDir / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        if (line.rfind(key, 0) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        const std::string home = "$HOME";
        // $HOME/Docs with HOME=/home/u becomes /home/u/Docs. A result that is not absolute is
        // passed over and the search goes on.
        if (v.rfind(home, 0) == 0) v = Home().string() + v.substr(home.size());
        if (!v.empty() && v[0] == '/') return v;
    }
    return {};
}

fs::path Strip(fs::path p) {
    // The size test below keeps the root: / stays /, while /data// becomes /data.
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

fs::path GetSpecialFolder(SpecialFolder folder) {
    switch (folder) {
        case SpecialFolder::AppData: {
            if (auto o = Env("MZ_APPDATA_DIR"); !o.empty()) return Strip(o);
            // A relative XDG path is ignored, as the XDG specification asks, whereas the program's
            // own variable is taken as given.
            if (auto x = Env("XDG_DATA_HOME"); !x.empty() && x[0] == '/') return Strip(x);
            return Home() / ".local" / "share";
        }
        case SpecialFolder::CommonAppData: {
            if (auto o = Env("MZ_COMMON_APPDATA_DIR"); !o.empty()) return Strip(o);
            return GetSpecialFolder(SpecialFolder::AppData) / "Common";
        }
        case SpecialFolder::Config: {
            if (auto o = Env("MZ_CONFIG_DIR"); !o.empty()) return Strip(o);
            if (auto x = Env("XDG_CONFIG_HOME"); !x.empty() && x[0] == '/') return Strip(x);
            return Home() / ".config";
        }
        case SpecialFolder::Documents: {
            if (auto o = Env("MZ_DOCUMENTS_DIR"); !o.empty()) return Strip(o);
            if (auto x = Env("XDG_DOCUMENTS_DIR"); !x.empty() && x[0] == '/') return Strip(x);
            if (auto u = XdgDocumentsFromUserDirs(GetSpecialFolder(SpecialFolder::Config)); !u.empty()) return Strip(u);
            return Home() / "Documents";
        }
        case SpecialFolder::Temp: {
            if (auto o = Env("MZ_TEMP_DIR"); !o.empty()) return Strip(o);
            if (auto t = Env("TMPDIR"); !t.empty()) return Strip(t);
            return fs::path("/tmp");
        }
    }
    return {};
}

fs::path ProgramFilePath() {
    std::vector<char> buf(4096);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    // readlink adds no terminating zero, so the length must come from n.
    return fs::path(std::string(buf.data(), static_cast<size_t>(n)));
}

fs::path ProgramDir() {
    if (auto o = Env("MZ_PROGRAM_DIR"); !o.empty()) return Strip(o);
    return ProgramFilePath().parent_path();
}

bool EnsureDir(const fs::path& dir, std::string* error) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return true;
    // The second is_directory decides, so that a folder made by another process in the meantime
    // counts as success.
    fs::create_directories(dir, ec);
    if (fs::is_directory(dir)) return true;
    if (error) *error = ec ? ec.message() : std::string("not a folder");
    return false;
}

fs::path UserTempDir() {
    fs::path dir = GetSpecialFolder(SpecialFolder::Temp) / ("mz-" + std::to_string(getuid()));
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        // The first mkdir also fails when the parent is missing; it is then created and mkdir
        // tried once more.
        if (!EnsureDir(dir.parent_path()) || (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST))
            throw std::runtime_error("Can't create temp directory " + dir.string() + ": " + std::strerror(errno));
    }
    struct stat st {};
    // lstat does not follow links, so a symbolic link under this name is refused along with a file
    // or another user's folder.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        throw std::runtime_error("Temp directory " + dir.string() + " is not a folder of this user");
    // An existing folder may be open to others: 0755 & 077 is 055, not zero, so it is cut down to
    // 0700.
    if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0)
        throw std::runtime_error("Can't protect temp directory " + dir.string());
    return dir;
}

}  // namespace platform
