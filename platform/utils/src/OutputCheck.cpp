/*
 * Finds reasons to refuse a set of output paths before anything is written: an input that is no
 * regular file, an output that is an input, or two outputs that are one file. Results are message
 * texts, and an empty one means no objection. Files are compared by identity on disk, so links and
 * differing spellings are caught, and the message says how the two names meet.
 */
#include "utils/OutputCheck.h"

#include "utils/DurableReplace.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace outputcheck {
namespace fs = std::filesystem;

namespace {

bool Skipped(const std::string& path) { return path.empty() || path == "-"; }

bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// How two names of one file meet, for the message.
std::string How(const std::string& output, const std::string& input) {
    // Called once SameFile has said yes, so the cases narrow by elimination: equal text, then a
    // link, then another route through folders, and what remains is a hard link.
    std::error_code ec;
    const fs::path a = fs::absolute(output, ec).lexically_normal(), b = fs::absolute(input, ec).lexically_normal();
    if (a == b) return "";
    if (IsLink(output)) return " (a symbolic link to it)";
    if (IsLink(input)) return " (" + input + " is a symbolic link to it)";
    if (fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec)) return " (the same file by another path)";
    return " (a hard link to it)";
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
    struct stat x {
    }, y{};
    const bool haveA = ::stat(a.c_str(), &x) == 0, haveB = ::stat(b.c_str(), &y) == 0;
    // stat follows symbolic links, and device plus inode identify a file whatever its name, so
    // hard links match too.
    if (haveA && haveB) return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
    if (haveA || haveB) return false;
    // two names of a file not yet made: the same when they lead to one place
    std::error_code ec;
    // weakly_canonical resolves the part of the path that exists and normalizes the rest, so
    // "out/new" and "out/../out/new" compare equal before the file is made.
    return fs::weakly_canonical(fs::absolute(a, ec), ec) == fs::weakly_canonical(fs::absolute(b, ec), ec);
}

std::string Refusal(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs) {
    for (size_t i = 0; i < outputs.size(); ++i) {
        const std::string& out = outputs[i];
        if (Skipped(out)) continue;
        for (const std::string& in : inputs)
            if (!Skipped(in) && SameFile(out, in))
                return out + " is the input " + in + How(out, in) + ": an input is never written";
        // Looking only at earlier outputs tests each pair once and keeps an output from matching
        // itself.
        for (size_t j = 0; j < i; ++j)
            if (!Skipped(outputs[j]) && SameFile(out, outputs[j]))
                return out + " is also the output " + outputs[j] + How(out, outputs[j]) + ": each output needs a file of its own";
    }
    return {};
}

std::string FolderRefusal(const std::string& folder, const std::vector<std::string>& names,
                          const std::vector<std::string>& inputs) {
    std::vector<std::string> outputs;
    // Once joined to the folder a name "-" becomes a path such as "dir/-", so it is checked like a
    // real file.
    for (const std::string& n : names) outputs.push_back((fs::path(folder) / n).string());
    return Refusal(outputs, inputs);
}

std::string LinkNote(const std::string& output) {
    if (Skipped(output) || !IsLink(output)) return {};
    return output + " is a symbolic link: " + durable::FinalTarget(output).string() + " is written";
}

std::string NotRegularFile(const std::string& path) {
    struct stat st {};
    // stat looks through links: a link to a regular file passes, and a link to a folder is
    // reported as a folder.
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            struct stat link {};
            // a link whose file is gone is no missing name
            if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) return "a symbolic link to no file";
            return "no such file";
        }
        return std::strerror(errno);
    }
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return "a folder, not a file";
    if (S_ISCHR(st.st_mode)) return "not a regular file (a character device)";
    if (S_ISBLK(st.st_mode)) return "not a regular file (a block device)";
    if (S_ISFIFO(st.st_mode)) return "not a regular file (a FIFO)";
    if (S_ISSOCK(st.st_mode)) return "not a regular file (a socket)";
    return "not a regular file";
}

std::string CheckFiles(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs) {
    // Inputs come first, so a missing input is reported before any clash of names.
    for (const std::string& in : inputs)
        if (!Skipped(in))
            if (const std::string why = NotRegularFile(in); !why.empty()) return in + ": " + why;
    return Refusal(outputs, inputs);
}

std::vector<std::string> LinkNotes(const std::vector<std::string>& outputs) {
    std::vector<std::string> notes;
    for (const std::string& out : outputs)
        if (std::string note = LinkNote(out); !note.empty()) notes.push_back(std::move(note));
    return notes;
}

}  // namespace outputcheck
