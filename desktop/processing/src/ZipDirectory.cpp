/*
 * Lists the entries of a zip archive from its central directory, without unpacking anything, and
 * judges entry names by their text. Both ReadZipDirectory overloads wrap their source, memory or a
 * file, in a bounds-checked Reader and pass it to ReadDirectory. That function works from the end
 * of the archive: end record, ZIP64 records if needed, then the directory itself.
 * ZipEntryLeavesFolder stands apart and looks only at the name it is given.
 */
#include "processing/ZipDirectory.h"

#include <algorithm>
#include <fstream>
#include <functional>

namespace qvx {

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEnd64Signature = 0x06064b50;
constexpr uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr uint32_t kEntrySignature = 0x02014b50;
constexpr size_t kEndSize = 22, kEntrySize = 46, kLocatorSize = 20, kEnd64Size = 56, kMaxComment = 65535;
constexpr uint32_t kUnixHost = 3;
// A directory larger than this is not an archive that a receiver folder holds.
constexpr uint64_t kMaxDirectory = 64u << 20;

// Reads a little-endian number: bytes 50 4b 05 06 give 0x06054b50. There is no bounds check, so
// callers must make sure that at + bytes lies within d.
uint64_t Le(const std::vector<uint8_t>& d, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | d[at + static_cast<size_t>(i)];
    return v;
}

// Reads n bytes at an offset of the archive; false when they are not all there.
using Reader = std::function<bool(uint64_t at, size_t n, std::vector<uint8_t>& out)>;

// On false, entries may already hold those parsed before the fault, so callers must go by the
// result and not by the list.
bool ReadDirectory(uint64_t fileSize, const Reader& read, std::vector<RZipEntry>& entries) {
    entries.clear();
    if (fileSize < kEndSize) return false;
    // the end record stands last, followed only by its comment
    const uint64_t tailStart = fileSize - std::min<uint64_t>(fileSize, kEndSize + kMaxComment);
    std::vector<uint8_t> tail;
    if (!read(tailStart, static_cast<size_t>(fileSize - tailStart), tail)) return false;
    // The tail has at least kEndSize bytes, so this cannot wrap. Starting here and moving back
    // also keeps a whole end record within the tail at each position tried.
    size_t end = tail.size() - kEndSize;
    while (Le(tail, end, 4) != kEndSignature) {
        if (end == 0) return false;
        --end;
    }
    uint64_t count = Le(tail, end + 10, 2), size = Le(tail, end + 12, 4), offset = Le(tail, end + 16, 4);
    // A field with all bits set means the real value is in the ZIP64 end record, which is found
    // through a locator standing directly before the ordinary end record.
    if (count == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF) {
        std::vector<uint8_t> locator, record;
        const uint64_t endAt = tailStart + end;
        if (endAt < kLocatorSize || !read(endAt - kLocatorSize, kLocatorSize, locator) ||
            Le(locator, 0, 4) != kEnd64LocatorSignature)
            return false;
        if (!read(Le(locator, 8, 8), kEnd64Size, record) || Le(record, 0, 4) != kEnd64Signature) return false;
        count = Le(record, 32, 8), size = Le(record, 40, 8), offset = Le(record, 48, 8);
    }
    // Checked before the read, so a false size cannot demand a huge buffer. The count test is
    // coarse: 92 bytes hold two entries but let 3 pass, and the loop below then fails on the
    // third.
    if (size > kMaxDirectory || count > size / kEntrySize + 1) return false;
    std::vector<uint8_t> dir;
    if (!read(offset, static_cast<size_t>(size), dir)) return false;
    size_t pos = 0;
    for (uint64_t i = 0; i < count; ++i) {
        // pos never passes dir.size(), so the subtraction cannot wrap; the length test below keeps
        // that true for the next round.
        if (dir.size() - pos < kEntrySize || Le(dir, pos, 4) != kEntrySignature) return false;
        const size_t nameLen = Le(dir, pos + 28, 2), extraLen = Le(dir, pos + 30, 2), commentLen = Le(dir, pos + 32, 2);
        if (dir.size() - pos - kEntrySize < nameLen + extraLen + commentLen) return false;
        RZipEntry e;
        e.Name.assign(reinterpret_cast<const char*>(dir.data() + pos + kEntrySize), nameLen);
        const uint32_t mode = static_cast<uint32_t>(Le(dir, pos + 38, 4) >> 16);
        // The high half of the external attributes is a Unix mode only if the high byte of
        // "version made by" names a Unix host. A mode of 0120777 masked with 0170000 gives
        // 0120000, a symbolic link.
        e.Symlink = (Le(dir, pos + 4, 2) >> 8) == kUnixHost && (mode & 0170000) == 0120000;
        entries.push_back(std::move(e));
        pos += kEntrySize + nameLen + extraLen + commentLen;
    }
    return true;
}

}  // namespace

bool ReadZipDirectory(std::span<const uint8_t> archive, std::vector<RZipEntry>& entries) {
    return ReadDirectory(archive.size(),
                         [&](uint64_t at, size_t n, std::vector<uint8_t>& out) {
                             // Comparing n with the bytes left, rather than at + n with the size,
                             // avoids overflow for offsets taken from the archive.
                             if (at > archive.size() || n > archive.size() - at) return false;
                             out.assign(archive.begin() + static_cast<ptrdiff_t>(at),
                                        archive.begin() + static_cast<ptrdiff_t>(at + n));
                             return true;
                         },
                         entries);
}

bool ReadZipDirectory(const std::string& fileName, std::vector<RZipEntry>& entries) {
    // Opened at the end so that tellg gives the file size; each read then seeks to its own offset.
    std::ifstream in(fileName, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const auto size = static_cast<uint64_t>(in.tellg());
    return ReadDirectory(size,
                         [&](uint64_t at, size_t n, std::vector<uint8_t>& out) {
                             if (at > size || n > size - at) return false;
                             out.resize(n);
                             in.seekg(static_cast<std::streamoff>(at));
                             return static_cast<bool>(in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(n)));
                         },
                         entries);
}

// Reports absolute paths, drive prefixes and any ".." component, with either slash as separator on
// every platform. Nothing is resolved, so "a/../b" counts as leaving, while "a..b" does not.
bool ZipEntryLeavesFolder(std::string_view name) {
    if (name.empty()) return false;
    if (name.front() == '/' || name.front() == '\\') return true;
    if (name.size() >= 2 && name[1] == ':') return true;
    size_t begin = 0;
    // The last component sets end to name.size(), so begin becomes size + 1 and the loop stops.
    // With "a/" the final component is empty and harmless to substr, as begin equals the size.
    while (begin <= name.size()) {
        size_t end = name.find_first_of("/\\", begin);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(begin, end - begin) == "..") return true;
        begin = end + 1;
    }
    return false;
}

}  // namespace qvx
