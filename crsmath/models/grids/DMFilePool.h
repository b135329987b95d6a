// The process-wide pool of grid files: every grid model that names a file
// shares one read-only mapping of it (or one connection, for a geoid tile
// database), found by name in the library's data folders and counted per open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace SpacialReferencing {
class mmap_file;
class TileDatabase;
}  // namespace SpacialReferencing

class DMFilePool {
public:
    // One pooled file. Shared ownership keeps the mapping alive for every
    // holder of a PooledFile, even after the pool itself has forgotten it.
    class DMFile {
    public:
        DMFile(std::string path, std::string pooledName);
        ~DMFile();
        DMFile(const DMFile&) = delete;
        DMFile& operator=(const DMFile&) = delete;

        const std::string& path() const noexcept { return path_; }
        const std::string& pooledName() const noexcept { return pooledName_; }
        bool isTileDatabase() const noexcept { return tileDatabase_ != nullptr; }
        // The mapped bytes; null for a tile database.
        const std::uint8_t* data() const noexcept;
        std::uint64_t size() const noexcept { return size_; }
        SpacialReferencing::TileDatabase* tileDatabase() const noexcept { return tileDatabase_.get(); }
        bool hasData() const noexcept;

    private:
        friend class DMFilePool;
        std::string path_;
        std::string pooledName_;
        std::unique_ptr<SpacialReferencing::mmap_file> mapping_;
        std::unique_ptr<SpacialReferencing::TileDatabase> tileDatabase_;
        std::uint64_t size_ = 0;
        std::int32_t references_ = 0;           // opens not yet released; guarded by the pool lock
        bool pooled_ = false;                   // still in the pool's file map (false after Clear)
        bool cleared_ = false;                  // forgotten by Clear: copies of its holders fail
        std::uint64_t device_ = 0, inode_ = 0;  // the file opened, whatever name replaces it
    };

    // One reference to a pooled file, released when destroyed. Models hold one
    // for their whole life; the file's bytes stay valid while it exists.
    class PooledFile {
    public:
        PooledFile() = default;
        PooledFile(PooledFile&& other) noexcept = default;
        PooledFile& operator=(PooledFile&& other) noexcept;
        PooledFile(const PooledFile&) = delete;
        PooledFile& operator=(const PooledFile&) = delete;
        ~PooledFile() { reset(); }

        explicit operator bool() const noexcept { return entry_ != nullptr; }
        const DMFile* entry() const noexcept { return entry_.get(); }
        const std::uint8_t* data() const noexcept { return entry_ ? entry_->data() : nullptr; }
        std::uint64_t size() const noexcept { return entry_ ? entry_->size() : 0; }
        SpacialReferencing::TileDatabase* tileDatabase() const noexcept { return entry_ ? entry_->tileDatabase() : nullptr; }
        // Another reference to the same file, for a copy of the model holding
        // this one (a replaced file stays shared by the copies of its models);
        // empty after Clear.
        PooledFile share() const;
        // Gives the reference back now.
        void reset() noexcept;

    private:
        friend class DMFilePool;
        explicit PooledFile(std::shared_ptr<DMFile> entry) : entry_(std::move(entry)) {}
        std::shared_ptr<DMFile> entry_;
    };

    // Makes the file available under key with one more reference. folders is a
    // ';'-separated list searched in order for fileName; with empty folders the
    // call only succeeds while key is pooled (how model copies reopen a file).
    static bool Open(const std::string& key, const std::string& folders, const std::string& fileName);
    // Open, handing the reference to the caller as an object that releases it.
    static PooledFile Acquire(const std::string& key, const std::string& folders, const std::string& fileName);
    // Whether one of folders holds fileName (a plain name), without opening it.
    static bool Exists(const std::string& folders, const std::string& fileName);
    static std::shared_ptr<DMFile> GetFile(const std::string& key);
    // The mapped bytes of key; null when not pooled or a tile database.
    static const std::uint8_t* GetData(const std::string& key);
    static std::uint64_t GetSize(const std::string& key);
    // Drops one reference taken by Open; false when key is not pooled.
    static bool Release(const std::string& key);
    // Forgets every alias and entry. Files still referenced by a PooledFile stay
    // mapped until their holders go; none is found again by name.
    static void Clear();

    // Replaces the grid file target by a copy of source: written beside it
    // under a temporary name and renamed over it, so models that map the old
    // file keep reading it (truncating a mapped file would kill them), while
    // later opens by name map the new one. False, with target untouched and the
    // reason in error, when the copy cannot be made.
    static bool ReplaceFile(const std::string& source, const std::string& target, std::string* error = nullptr);

    // Number of entries in the pool (for diagnostics and tests).
    static std::size_t Count();

private:
    static std::shared_ptr<DMFile> makeEntry(const std::string& path, const std::string& pooledName);
    static void releaseEntry(const std::shared_ptr<DMFile>& entry) noexcept;
    // Forgets the entries of the file with this identity (replaced on disk).
    static void forgetFile(std::uint64_t device, std::uint64_t inode);
};

namespace SpacialReferencing {
using DMFile = DMFilePool::DMFile;
using PooledFile = DMFilePool::PooledFile;
}  // namespace SpacialReferencing
