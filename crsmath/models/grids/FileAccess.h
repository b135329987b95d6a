// Small file layer under the grid models: plain files with positioned I/O,
// whole-file read-only or writable memory mappings, and several files seen as
// one. Every operation answers a result code (0 done, -1 not open, -2 short
// transfer or end of file, otherwise the system's errno); nothing throws.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace SpacialReferencing {

inline constexpr std::int32_t kFileDone = 0;
inline constexpr std::int32_t kFileNotOpen = -1;
inline constexpr std::int32_t kFileIncomplete = -2;

// Open parameters. access: 0 read, 1 write, 2 read and write.
// flags bits 0-1 creation (0 existing, 1 truncate existing, 2 open or create,
// 3 create or truncate), bits 2-3 caching hint (0 sequential, 1 sequential with
// write-through, 2 random, 3 random with write-through), bit 4 no sharing,
// bit 5 others may read but not write.
enum FileAccessMode : std::int32_t { kAccessRead = 0, kAccessWrite = 1, kAccessReadWrite = 2 };
inline constexpr std::int32_t kOpenExisting = 0x00;
inline constexpr std::int32_t kOpenTruncate = 0x01;
inline constexpr std::int32_t kOpenOrCreate = 0x02;
inline constexpr std::int32_t kCreateOrTruncate = 0x03;
inline constexpr std::int32_t kHintSequential = 0x00;
inline constexpr std::int32_t kHintRandom = 0x08;
inline constexpr std::int32_t kHintWriteThrough = 0x04;
inline constexpr std::int32_t kShareNone = 0x10;
inline constexpr std::int32_t kShareReadOnly = 0x20;

class file {
public:
    virtual ~file() = default;
    // Copies the text of a result code into buffer (at most length characters
    // including the terminating zero) and returns buffer.
    virtual char* error_text(std::int32_t code, char* buffer, std::size_t length);
    virtual std::int32_t read(void* buffer, std::size_t length) = 0;
    virtual std::int32_t read_at(std::uint64_t position, void* buffer, std::size_t length) = 0;
    virtual std::int32_t write(const void* buffer, std::size_t length) = 0;
    virtual std::int32_t write_at(std::uint64_t position, const void* buffer, std::size_t length) = 0;
    virtual std::int32_t seek(std::uint64_t position) = 0;
    virtual std::int32_t tell(std::uint64_t* position) = 0;
    virtual std::int32_t flush() = 0;
    virtual std::int32_t open(std::int32_t access, std::int32_t flags) = 0;
    virtual std::int32_t open_os(std::int32_t access, std::int32_t flags) = 0;
    virtual std::int32_t close() = 0;
    virtual std::int32_t remove() = 0;
    // The stored name (UTF-8), null when none.
    virtual const char* name() const = 0;
    virtual std::int32_t rename(const char* newName) = 0;
    virtual std::int32_t size(std::uint64_t* size) = 0;
    virtual std::int32_t resize(std::uint64_t size) = 0;
};

class os_file : public file {
public:
    explicit os_file(const char* fileName = nullptr);
    os_file(const os_file&) = delete;
    os_file& operator=(const os_file&) = delete;
    ~os_file() override;

    std::int32_t read(void* buffer, std::size_t length) override;
    std::int32_t read_at(std::uint64_t position, void* buffer, std::size_t length) override;
    std::int32_t write(const void* buffer, std::size_t length) override;
    std::int32_t write_at(std::uint64_t position, const void* buffer, std::size_t length) override;
    std::int32_t seek(std::uint64_t position) override;
    std::int32_t tell(std::uint64_t* position) override;
    std::int32_t flush() override;
    std::int32_t open(std::int32_t access, std::int32_t flags) override;
    std::int32_t open_os(std::int32_t access, std::int32_t flags) override;
    std::int32_t close() override;
    std::int32_t remove() override;
    const char* name() const override;
    std::int32_t rename(const char* newName) override;
    std::int32_t size(std::uint64_t* size) override;
    std::int32_t resize(std::uint64_t size) override;

    bool isOpen() const noexcept { return opened_; }

protected:
    std::int32_t access_ = kAccessRead;
    std::int32_t flags_ = 0;
    int handle_ = -1;
    std::unique_ptr<std::string> name_;
    bool opened_ = false;
};

// A whole file mapped into memory. The view is read-only for access 0.
class mmap_file : public os_file {
public:
    explicit mmap_file(const char* fileName = nullptr) : os_file(fileName) {}
    ~mmap_file() override;

    std::int32_t flush() override;
    std::int32_t open(std::int32_t access, std::int32_t flags) override;
    std::int32_t close() override;
    std::int32_t size(std::uint64_t* size) override;
    // Only grows the file and the view; a smaller size does nothing.
    std::int32_t resize(std::uint64_t size) override;

    // A writable mapping is made at least this large (the file grows to it).
    void setMinimumSize(std::uint64_t size) noexcept { minimumSize_ = size; }
    const std::uint8_t* data() const noexcept { return view_; }
    std::uint8_t* mutableData() noexcept { return view_; }
    std::uint64_t mappedSize() const noexcept { return mappedSize_; }

private:
    std::int32_t map(std::uint64_t length);
    void unmap() noexcept;

    std::uint64_t minimumSize_ = 0;
    std::uint64_t mappedSize_ = 0;
    std::uint8_t* view_ = nullptr;
};

// Several files presented as one, in order; positions beyond a part continue
// in the next. Not used by the grid models themselves.
class multifile : public file {
public:
    explicit multifile(std::vector<std::unique_ptr<os_file>> parts);

    std::int32_t read(void* buffer, std::size_t length) override;
    std::int32_t read_at(std::uint64_t position, void* buffer, std::size_t length) override;
    std::int32_t write(const void* buffer, std::size_t length) override;
    std::int32_t write_at(std::uint64_t position, const void* buffer, std::size_t length) override;
    std::int32_t seek(std::uint64_t position) override;
    std::int32_t tell(std::uint64_t* position) override;
    std::int32_t flush() override;
    std::int32_t open(std::int32_t access, std::int32_t flags) override;
    std::int32_t open_os(std::int32_t access, std::int32_t flags) override;
    std::int32_t close() override;
    std::int32_t remove() override;
    const char* name() const override;
    // A null name makes every part forget its name; a real new name is only
    // accepted for a single part, since several parts cannot share one name.
    std::int32_t rename(const char* newName) override;
    std::int32_t size(std::uint64_t* size) override;
    std::int32_t resize(std::uint64_t size) override;

private:
    std::int32_t refreshSizes();
    std::int32_t transfer(bool writing, std::uint64_t position, void* buffer, std::size_t length);

    std::vector<std::unique_ptr<os_file>> parts_;
    std::vector<std::uint64_t> partSizes_;
    std::uint64_t totalSize_ = 0;
    std::uint64_t position_ = 0;
    std::mutex lock_;
};

// Text in and out for console tools of the library.
class console {
public:
    virtual ~console() = default;
    virtual void print(const char* format, std::va_list arguments);
    // Reads one line (without its line end) into buffer; false at end of input.
    virtual bool read_line(char* buffer, std::size_t length);
};

// The process-wide default console.
console& defaultConsole();

}  // namespace SpacialReferencing
