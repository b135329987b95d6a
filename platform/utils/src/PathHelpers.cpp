/*
 * Works on UTF-16 paths as text, taking both slashes as separators and writing '/', and reads and
 * writes whole files under such paths. Split and Join are the base of the path functions: a path
 * becomes a list of cleaned components and is put together again. Only the functions that reach
 * the file system convert to UTF-8, through ToFsPath.
 */
#include "utils/PathHelpers.h"

#include "utils/DurableReplace.h"
#include "utils/Text.h"
#include "utils/ValueConversion.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

namespace {

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

// A colon in second place marks a drive, so "C:x" counts as absolute as well.
bool IsAbsolute(const std::u16string& p) { return (!p.empty() && IsSep(p[0])) || (p.size() >= 2 && p[1] == u':'); }

// The components of a path with "." dropped and ".." resolved where it can be.
std::vector<std::u16string> Split(const std::u16string& p) {
    std::vector<std::u16string> parts;
    size_t i = 0;
    // The bound includes p.size() so that the last component is taken; i then steps past the end
    // and the loop stops.
    while (i <= p.size()) {
        size_t j = i;
        while (j < p.size() && !IsSep(p[j])) ++j;
        std::u16string part = p.substr(i, j - i);
        if (part == u"..") {
            // "a/b/../c" gives a, c. A ".." with nothing left to cancel is kept in a relative
            // path, so "../a" stays whole, and dropped in "/../a", as the root has no parent.
            if (!parts.empty() && parts.back() != u"..")
                parts.pop_back();
            else if (!IsAbsolute(p))
                parts.push_back(part);
        } else if (!part.empty() && part != u".") {
            parts.push_back(std::move(part));
        }
        i = j + 1;
    }
    return parts;
}

std::u16string Join(const std::vector<std::u16string>& parts, size_t from, bool absolute) {
    std::u16string out = absolute ? u"/" : u"";
    for (size_t i = from; i < parts.size(); ++i) {
        if (i > from) out += u'/';
        out += parts[i];
    }
    return out;
}

}  // namespace

namespace System {

// For path "/a/b/c" and base "/a/d" one component is common, so one "../" climbs out of d and
// "b/c" follows: "../b/c". Components are compared exactly, case included.
std::u16string GetRelativePath(const std::u16string& path, const std::u16string& base) {
    // A relative and an absolute path share no known starting point.
    if (IsAbsolute(path) != IsAbsolute(base)) return path;
    const auto p = Split(path);
    const auto b = Split(base);
    size_t common = 0;
    while (common < p.size() && common < b.size() && p[common] == b[common]) ++common;
    std::u16string out;
    for (size_t i = common; i < b.size(); ++i) out += u"../";
    out += Join(p, common, false);
    if (out.empty()) return u".";
    // When path is a parent of base only the climbs remain, and "../" becomes "..".
    if (out.back() == u'/') out.pop_back();
    return out;
}

bool IsDirExist(const std::u16string& folder) {
    std::error_code ec;
    return !folder.empty() && std::filesystem::is_directory(Util::ToFsPath(folder), ec);
}

}  // namespace System

namespace Path {

std::u16string Combine(const std::u16string& base, const std::u16string& relative) {
    if (IsAbsolute(relative)) return relative;
    const bool drive = base.size() >= 2 && base[1] == u':';
    std::u16string joined = base + u"/" + relative;
    auto parts = Split(joined);
    // The drive is itself the first component, so no slash goes in front: "C:\x" with "..\y" gives
    // "C:/y".
    if (drive) return Join(parts, 0, false);
    return Join(parts, 0, IsAbsolute(base));
}

}  // namespace Path

std::u16string IncludeTrailingBackSlash(const std::u16string& folder) {
    // Ends in exactly one '/', whatever separators were there; an empty folder gives "/".
    std::u16string out = folder;
    while (!out.empty() && IsSep(out.back())) out.pop_back();
    out += u'/';
    return out;
}

namespace Util {

std::string ToFsPath(const std::u16string& path) {
    std::string out = Utf16ToUtf8(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

bool ReadFileToString(const std::u16string& path, std::string& text, size_t maxBytes, size_t* count) {
    std::string error;
    const bool ok = text::ReadWholeFile(ToFsPath(path), text, error, maxBytes);
    // The count is set whether or not the read succeeded.
    if (count) *count = text.size();
    return ok;
}

namespace {

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // write may take fewer bytes than asked, so the loop goes on from what is done; a call
        // interrupted by a signal is repeated.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool WriteStringToFile(const std::u16string& path, const std::string& text, bool append) {
    const std::string target = ToFsPath(path);
    if (target.empty()) return false;
    if (append) {
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
        // close stands first in the condition so that it runs even after a failed write.
        return ::close(fd) == 0 && ok;
    }
    std::error_code ec;
    return durable::ReplaceFileContents(target, text, ec);
}

}  // namespace Util
