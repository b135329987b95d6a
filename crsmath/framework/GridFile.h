// One reference on a grid, geoid or model file held in the process-wide pool
// of memory-mapped files, looked up by bare file name in the library's data
// folder. The bytes stay mapped while the reference lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "grids/DMFilePool.h"

namespace SpacialReferencing {

// True for a plain file name: not empty, no folder separators, not "." or
// "..", no control characters. Names from documents must never reach
// outside the data folder.
bool isBareFileName(std::string_view name);

class GridFile {
public:
    GridFile() = default;
    GridFile(GridFile&& other) noexcept = default;
    GridFile& operator=(GridFile&& other) noexcept = default;

    // Opens name in the data folder; closed when the name is not bare or the
    // file cannot be had.
    static GridFile open(const std::string& name) noexcept;
    // A further reference on the same file (for copies), also once the file
    // was replaced on disk; closed after the pool was cleared.
    GridFile reopen() const noexcept;

    bool isOpen() const noexcept { return data_ != nullptr; }
    const std::uint8_t* data() const noexcept { return data_; }
    std::uint64_t size() const noexcept { return size_; }
    const DMFilePool::PooledFile& pooled() const noexcept { return file_; }
    const std::string& name() const noexcept { return name_; }
    // True when [offset, offset + length) lies inside the file.
    bool holds(std::uint64_t offset, std::uint64_t length) const noexcept { return offset <= size_ && length <= size_ - offset; }
    void close();

private:
    std::string name_;
    DMFilePool::PooledFile file_;
    const std::uint8_t* data_ = nullptr;
    std::uint64_t size_ = 0;
};

// Runs a model's file check; an exception counts as a rejected file.
template <class Check>
bool acceptsFile(Check&& check) noexcept {
    try {
        return check();
    } catch (...) {
        return false;
    }
}

}  // namespace SpacialReferencing
