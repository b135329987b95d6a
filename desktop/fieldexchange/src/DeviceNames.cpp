/*
 * Turns names and addresses that come from a receiver into a folder name, an HTTP address or a
 * local path. Refusal is an empty string, so callers have to test for it. ProjectFileLocalPath
 * first checks the text with PlainRelative and then has Inside compare the resolved paths, which
 * also catches links on disk.
 */
#include "fieldexchange/DeviceNames.h"
#include "utils/Text.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>

namespace qvx {

namespace fs = std::filesystem;

namespace {}  // namespace

std::string SafeJobFolderName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return {};
    if (name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos) return {};
    // A colon in second place is a Windows drive prefix, so "C:x" would leave the folder without a
    // separator.
    if (name.size() >= 2 && name[1] == ':') return {};
    if (name.find('\0') != std::string::npos) return {};
    return name;
}

std::string CheckedReceiverAddress(const std::string& xaddrs) {
    // WS-Discovery may list several addresses; the first one is taken.
    std::string a = xaddrs.substr(0, xaddrs.find(' '));
    const std::string scheme = "http://";
    if (a.size() <= scheme.size() || text::ToUpperAscii(a.substr(0, scheme.size())) != "HTTP://") return {};
    const std::string rest = a.substr(scheme.size());
    const size_t slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    const std::string path = slash == std::string::npos ? std::string() : rest.substr(slash);
    if (authority.empty()) return {};
    // Colon and brackets admit a port and an IPv6 literal; "@" is refused, so no user name can
    // stand before the host.
    for (char c : authority)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']')) return {};
    for (char c : path)
        if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '\'' || c == '\\' || c == '`') return {};
    return a;
}

namespace {

// A relative path of plain names ("a/b/c"), or empty when any part is not.
std::string PlainRelative(const std::string& text) {
    if (text.empty() || text[0] == '/' || text[0] == '\\' || (text.size() >= 2 && text[1] == ':')) return {};
    std::string out;
    std::stringstream parts(text);
    std::string part;
    while (std::getline(parts, part, '/')) {
        // Empty parts are dropped, so "a//b/" comes out as "a/b".
        if (part.empty()) continue;
        if (part == "." || part == ".." || part.find('\\') != std::string::npos || part.find('\0') != std::string::npos)
            return {};
        out += (out.empty() ? "" : "/") + part;
    }
    return out;
}

// Compares whole path components, so "/p/ab" is not inside "/p/a". A path equal to the folder
// leaves no component over and gives false at the end.
bool Inside(const fs::path& folder, const fs::path& path) {
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    const fs::path full = fs::weakly_canonical(path, ec);
    if (ec) return false;
    auto b = base.begin(), f = full.begin();
    for (; b != base.end(); ++b, ++f)
        if (f == full.end() || *b != *f) return *b == "" && ++b == base.end();
    return f != full.end();
}

}  // namespace

std::string ProjectFileLocalPath(const std::string& projectsFolder, const std::string& receiver, const std::string& project,
                                 const std::string& remoteName) {
    std::string remote = remoteName;
    std::replace(remote.begin(), remote.end(), '\\', '/');
    const std::string device = PlainRelative(receiver);
    if (device.empty() || device.find('/') != std::string::npos) return {};
    std::string tail;
    // With receiver "R1" and project "Job", "data\Job\a.raw" keeps the tail "Job/a.raw". If the
    // project name does not occur, as in "data\a.raw", the bare file name is put under the
    // project, again giving "Job/a.raw".
    const size_t at = project.empty() ? std::string::npos : remote.find(project);
    if (at != std::string::npos) {
        tail = PlainRelative(remote.substr(at));
    } else {
        const std::string plainProject = PlainRelative(project);
        const std::string file = PlainRelative(remote);
        if (plainProject.empty() || plainProject.find('/') != std::string::npos || file.empty()) return {};
        tail = plainProject + "/" + fs::path(file).filename().string();
    }
    // Any part that steps out, or an absolute name, is refused.
    if (tail.empty() || PlainRelative(remote).empty()) return {};
    const fs::path local = fs::path(projectsFolder) / device / tail;
    return Inside(projectsFolder, local) ? local.string() : std::string();
}

}  // namespace qvx
