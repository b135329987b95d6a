// The central directory of a ZIP archive (plain or ZIP64): the names of its
// entries and whether an entry is a symbolic link, read before an archive
// from outside is unpacked, so that no entry can land outside the folder
// it is unpacked into. The entries' data is not read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

struct RZipEntry {
    std::string Name;
    bool Symlink = false;
};

// False for a damaged archive (no end record, a directory outside the
// file, a header that does not fit).
bool ReadZipDirectory(std::span<const uint8_t> archive, std::vector<RZipEntry>& entries);
bool ReadZipDirectory(const std::string& fileName, std::vector<RZipEntry>& entries);

// An absolute name, a drive letter or a ".." part ('/' or '\' separated).
bool ZipEntryLeavesFolder(std::string_view name);

}  // namespace qvx
