// Private temporary folders: a new folder "<parent>/<prefix>XXXXXX" made in
// one step by mkdtemp (mode 0700, so other users can neither list nor enter
// it, and no name race), and an owner that removes it with its contents
// unless told to keep it for the user to read.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace utils {

// A new folder "<parent>/<prefix>XXXXXX" (six random characters), mode 0700.
// The parent must exist. Throws std::system_error naming the path that could
// not be made; a prefix holding a '/' is refused (EINVAL).
std::filesystem::path MakeTempFolder(const std::filesystem::path& parent, std::string_view prefix);
// The same; an empty path and ec set instead of throwing.
std::filesystem::path MakeTempFolder(const std::filesystem::path& parent, std::string_view prefix, std::error_code& ec) noexcept;

// Owns a folder made by MakeTempFolder and removes it with its contents on
// destruction, unless Keep() was called.
class TempFolder {
public:
    // Throws std::system_error as MakeTempFolder.
    TempFolder(const std::filesystem::path& parent, std::string_view prefix);
    ~TempFolder();
    TempFolder(TempFolder&& other) noexcept;
    TempFolder& operator=(TempFolder&& other) noexcept;
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Leaves the folder on disk when the owner goes (or, with false, removes it again).
    void Keep(bool keep = true) { keep_ = keep; }
    bool Kept() const { return keep_; }
    // Removes the folder now; false (ec set) when something in it could not
    // be removed. The owner holds no folder afterwards.
    bool Remove(std::error_code& ec) noexcept;
    // Marks the folder as this living owner's (a lock file ".lock" in it,
    // locked while the owner lives), so that RemoveDeadTempFolders takes it
    // only once the owner was killed; a folder kept for the user loses the
    // mark when its owner goes. Throws std::system_error when the file
    // cannot be made.
    void Lock();

private:
    std::filesystem::path path_;
    bool keep_ = false;
    int lock_ = -1;
};

// Removes this user's folders "<parent>/<prefix>XXXXXX" that an owner
// locked and that outlived it: the lock file there, not locked, and older
// than idle (the moment between a folder's making and its lock). Folders
// without the mark (kept ones, other programs') stay. Returns how many went.
size_t RemoveDeadTempFolders(const std::filesystem::path& parent, std::string_view prefix, std::chrono::seconds idle) noexcept;

}  // namespace utils
