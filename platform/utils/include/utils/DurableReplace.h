// Replacing a file so that a crash or a power cut at any moment leaves either
// the old contents or the new ones under its name, never a mixture and never
// nothing: the new contents go to a temporary file beside the target (same
// file system, so the rename is atomic), which is synced, renamed over the
// target, and the folder is synced so that the rename itself survives.
// Only a regular file (or a name not yet taken) is replaced: a rename over
// a device, a pipe or a folder would put a file where the system keeps
// something else. A symbolic link is followed: the file it names is
// replaced, the link stays (the command-line tools say so, see
// utils/OutputCheck.h); a process that writes only into folders of its own
// (the processing service's runs) refuses links instead (SetLinkRule).
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace durable {

class Replacement {
public:
    // Picks a temporary name beside target that no other writer uses (the
    // target's name, ".tmp-" and a random number, so that a cleaner can tell
    // a killed writer's leftovers by the prefix) and, when create is true,
    // creates the file exclusively with the permission bits mode (less the
    // umask); writers that insist on making the file themselves (SQLite's
    // VACUUM INTO) pass false. A created temporary is locked while its
    // writer lives, so that RemoveDeadTemporaries tells a killed writer's
    // file from a live one's. Throws std::system_error when the target is
    // not a regular file (CheckReplaceable) or the temporary cannot be
    // created.
    explicit Replacement(std::filesystem::path target, bool create = true, unsigned mode = 0644);
    // Removes the temporary unless Commit succeeded.
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Where the writer puts the new contents, by whatever means it likes.
    const std::filesystem::path& Path() const { return temp_; }
    const std::filesystem::path& Target() const { return target_; }

    // Syncs the temporary, renames it over the target and syncs the folder;
    // false with ec set when the sync or the rename fails (the target is
    // then untouched).
    bool Commit(std::error_code& ec) noexcept;
    // The same, throwing std::system_error.
    void Commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    int lock_ = -1;  // open on the temporary, holding its lock
    bool committed_ = false;
};

// What a replacement does with a target that is a symbolic link: follow
// it (the default: the user named the link), or refuse it (ELOOP, the
// message naming the path), for a process whose every output lies in
// folders of its own, where a link can only have been planted. One rule a
// process, set before its first write.
enum class LinkRule { Follow, Refuse };
void SetLinkRule(LinkRule rule) noexcept;
LinkRule CurrentLinkRule() noexcept;

// The file path finally names: path itself, or the file its symbolic links
// lead to (existing or not, 40 links at most), as an absolute path.
std::filesystem::path FinalTarget(const std::filesystem::path& path);

// The file a replacement of path writes: path itself, or the file a
// symbolic link names. Throws std::system_error (EINVAL, the message naming
// the path) when that is something other than a regular file or a new name,
// and (ELOOP) when it is a link and links are refused.
std::filesystem::path CheckReplaceable(const std::filesystem::path& path);

// Puts a file written whole elsewhere (a download, another program's
// output) in place of target as a Replacement commits: synced, renamed over
// target (copied beside it first when the two lie on different file
// systems), the folder synced; from is gone afterwards. False with ec set
// on failure, target then untouched. With keepExisting, a target that
// exists (whatever it is) is never replaced: EEXIST, from left as it was.
bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& target, std::error_code& ec,
                   bool keepExisting = false) noexcept;

// Removes the temporaries beside target ("<name>.tmp-" and digits, as
// Replacement names them; every name's when target names a folder) whose
// writer has gone: not locked, and untouched for longer than idle (a writer
// that made its file itself holds no lock). Returns how many went.
size_t RemoveDeadTemporaries(const std::filesystem::path& target, std::chrono::seconds idle) noexcept;

// Replaces target with bytes; false with ec set on failure.
bool ReplaceFileContents(const std::filesystem::path& target, std::string_view bytes, std::error_code& ec,
                         unsigned mode = 0644) noexcept;

// An output a program writes whole: a regular file or a new name is
// replaced as ReplaceFileContents does; a pipe, a terminal or another
// character device (where a user sends it on purpose: /dev/stdout, a FIFO)
// takes the bytes in place, never renamed over; a folder, a block device or
// a socket is refused (EINVAL).
bool WriteOutputFile(const std::filesystem::path& target, std::string_view bytes, std::error_code& ec,
                     unsigned mode = 0644) noexcept;

// fsync of a file's data and of a folder's entries.
bool SyncFile(const std::filesystem::path& file, std::error_code& ec) noexcept;
bool SyncFolder(const std::filesystem::path& folder, std::error_code& ec) noexcept;

}  // namespace durable
