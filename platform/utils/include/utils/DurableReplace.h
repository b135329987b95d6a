// Replacing a file so that a crash or a power cut at any moment leaves either
// the old contents or the new ones under its name, never a mixture and never
// nothing: the new contents go to a temporary file beside the target (same
// file system, so the rename is atomic), which is synced, renamed over the
// target, and the folder is synced so that the rename itself survives.
#pragma once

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
    // VACUUM INTO) pass false. Throws std::system_error when the temporary
    // cannot be created.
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
    bool committed_ = false;
};

// Replaces target with bytes; false with ec set on failure.
bool ReplaceFileContents(const std::filesystem::path& target, std::string_view bytes, std::error_code& ec,
                         unsigned mode = 0644) noexcept;

// fsync of a file's data and of a folder's entries.
bool SyncFile(const std::filesystem::path& file, std::error_code& ec) noexcept;
bool SyncFolder(const std::filesystem::path& folder, std::error_code& ec) noexcept;

}  // namespace durable
