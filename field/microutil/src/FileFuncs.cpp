/*
 * Wraps Linux file calls for the field libraries: whole-file loading and saving through memory
 * maps, free-memory figures, path splitting, file times, and work on folder trees. Interfaces take
 * UTF-16 paths, which are converted to UTF-8 just before a system call. Failures come back as
 * false, 0 or an empty text, and CFileMapping also keeps a translated message. File times are held
 * as 100-ns counts split into two 32-bit halves, which FromTimespec and ToInt convert for the
 * time, listing and date-comparing functions.
 */
#include "microutil/FileFuncs.h"
#include "utils/Text.h"

#include "microutil/Translation.h"
#include "microutil/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path ToPath(const std::u16string& s) { return fs::path(text::Utf16ToUtf8(s)); }
std::u16string FromPath(const fs::path& p) { return text::Utf8ToUtf16(p.string()); }

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// Replaces the first "%s" by plain text substitution, so percent signs in the file name itself are
// not interpreted. A translation without "%s" is returned unchanged.
std::u16string FillS(std::u16string format, const std::u16string& value) {
    const std::size_t at = format.find(u"%s");
    if (at != std::u16string::npos) format.replace(at, 2, value);
    return format;
}

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kUnixEpochAsFileTime = 116444736000000000LL;

// One second after the start of 1970 becomes 116444736000000000 + 10000000 = 116444736010000000.
// Nanoseconds below a full 100 are dropped.
FILETIME FromTimespec(const timespec& ts) {
    const std::int64_t v = kUnixEpochAsFileTime + std::int64_t(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<std::uint32_t>(v & 0xFFFFFFFF);
    ft.dwHighDateTime = static_cast<std::uint32_t>(std::uint64_t(v) >> 32);
    return ft;
}

std::int64_t ToInt(const FILETIME& ft) { return std::int64_t((std::uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime); }

std::u16string Ascii(const char* s) { return text::Utf8ToUtf16(s); }

// The file opened for reading and its status read, as the device's calls do
// (so that a file this user cannot read counts as missing).
bool StatOpened(const std::u16string& path, struct stat& st) {
    const int fd = open(text::Utf16ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fstat(fd, &st) == 0;
    close(fd);
    return ok;
}

std::mutex g_dialogLock;
FileFuncs::FileDialogFunction g_dialog;

}  // namespace

// ---------------------------------------------------------------------------
// CFileMapping

CFileMapping::CFileMapping() = default;

CFileMapping::CFileMapping(const std::u16string& fileName) { LoadFile(fileName); }

CFileMapping::~CFileMapping() { UnmapFile(); }

// Only forgets the members and releases nothing, so the view and the descriptor must already be
// gone when it runs.
void CFileMapping::Reset() {
    fd_ = -1;
    view_ = nullptr;
    mappedLength_ = 0;
    length_ = 0;
    loaded_ = false;
    error_.clear();
}

// The message is set after UnmapFile, because the Reset inside that call clears error_. The
// constant false lets callers clean up and return in one statement.
bool CFileMapping::Fail(std::u16string text) {
    UnmapFile();
    error_ = std::move(text);
    return false;
}

// Copes with any half-finished state, such as a descriptor without a view, and can be called
// repeatedly. Unmapping needs mappedLength_, so Reset comes last. It also clears the last error
// text.
void CFileMapping::UnmapFile() {
    if (view_) munmap(view_, mappedLength_);
    if (fd_ >= 0) close(fd_);
    Reset();
}

// The members for the view are set only after mmap has succeeded, so on an earlier failure Fail
// has just the descriptor to close. Loading again drops the previous file first, and pointers into
// the old view become invalid.
bool CFileMapping::LoadFile(const std::u16string& fileName) {
    UnmapFile();
    const std::string name = text::Utf16ToUtf8(fileName);
    fd_ = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
        return Fail(FillS(ugettext(u"baseutil", u"Cannot open \"%s\" file."), fileName));
    // The file length is a 32-bit count; larger files are not loaded whole.
    if (st.st_size > 0xFFFFFFFFLL) return Fail(ugettext(u"baseutil", u"Cannot map file."));
    // mmap refuses a length of zero, so an empty file is reported as a failure and not as an empty
    // text.
    if (st.st_size == 0) return Fail(ugettext(u"baseutil", u"Cannot create mapping file."));
    void* view = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd_, 0);
    if (view == MAP_FAILED) return Fail(ugettext(u"baseutil", u"Cannot map file."));
    // Only a hint for read-ahead; its result is ignored because the mapping works without it.
    posix_madvise(view, static_cast<std::size_t>(st.st_size), POSIX_MADV_SEQUENTIAL);
    view_ = view;
    mappedLength_ = static_cast<std::size_t>(st.st_size);
    length_ = static_cast<std::uint32_t>(st.st_size);
    loaded_ = true;
    return true;
}

// The bytes must not lie in this object's current view, which is unmapped before they are copied.
// After success the new view stays mapped until the next load, save or unmap, but loaded_ remains
// false, so the two text getters return nothing for a saved file.
bool CFileMapping::SaveFile(const std::u16string& fileName, const void* bytes, std::uint32_t length) {
    UnmapFile();
    const std::string name = text::Utf16ToUtf8(fileName);
    fd_ = open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) return Fail(FillS(ugettext(u"baseutil", u"Cannot create the file. %s"), fileName));
    // The file has to get its full length before it is mapped, because writing to mapped pages
    // beyond the end of a file raises SIGBUS.
    if (length == 0 || ftruncate(fd_, length) != 0) return Fail(ugettext(u"baseutil", u"Cannot create mapping file."));
    void* view = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (view == MAP_FAILED) return Fail(ugettext(u"baseutil", u"Cannot map file."));
    view_ = view;
    mappedLength_ = length;
    std::memcpy(view_, bytes, length);
    // The data must be on disk when success is reported.
    if (msync(view_, length, MS_SYNC) != 0) return Fail(ugettext(u"baseutil", u"Cannot map file."));
    return true;
}

// Text that fails the strict conversion, or needs more than 32 bits of length, is refused before
// the file is touched; the current mapping and error text then stay as they were.
bool CFileMapping::SaveFile(const std::u16string& fileName, const std::u16string& text) {
    std::string utf8;
    if (!text::Utf16ToUtf8Strict(text, utf8) || utf8.size() > 0xFFFFFFFFu) return false;
    return SaveFile(fileName, utf8.data(), static_cast<std::uint32_t>(utf8.size()));
}

bool CFileMapping::SaveFileW(const std::u16string& fileName, const std::u16string& text) {
    // Any text that converts is saved; its UTF-8 form may be up to three times
    // its length (CJK text), which a fixed buffer of twice the length would refuse.
    if (text.empty()) return false;
    return SaveFile(fileName, text);
}

std::u16string CFileMapping::GetMapAsString() const {
    if (!loaded_) return {};
    std::string_view bytes(static_cast<const char*>(view_), length_);
    // The text ends at the first zero byte. The bytes 41 E9 00 42 (hex) give two characters,
    // U+0041 and U+00E9.
    if (auto z = bytes.find('\0'); z != std::string_view::npos) bytes = bytes.substr(0, z);
    return microutil::FromLatin1(bytes);
}

// Converts the full length, zero bytes included. Bytes that fail the strict UTF-8 conversion give
// an empty text, the same result as when no file is loaded.
std::u16string CFileMapping::GetMapAsStringEx() const {
    if (!loaded_) return {};
    std::u16string out;
    if (!text::Utf8ToUtf16Strict(std::string_view(static_cast<const char*>(view_), length_), out)) return {};
    return out;
}

// ---------------------------------------------------------------------------
// MemoryFuncs

namespace MemoryFuncs {

std::uint64_t GetFreeVirtMemory() {
    struct sysinfo si {};
    if (sysinfo(&si) != 0) return 0;
    const std::uint64_t physical = std::uint64_t(si.freeram) * si.mem_unit;
    const std::uint64_t virt = (std::uint64_t(si.freeram) + si.freeswap) * si.mem_unit;
    return std::min(physical, virt);
}

std::uint64_t GetFreeSliderMemory() {
    struct sysinfo si {};
    if (sysinfo(&si) != 0) return 0;
    // The kernel counts in units of mem_unit bytes; 262144 units of 4096 bytes are 1 GiB. The
    // count is widened first so that the product is formed in 64 bits.
    return std::uint64_t(si.freeram) * si.mem_unit;
}

}  // namespace MemoryFuncs

// ---------------------------------------------------------------------------
// FileFuncs

namespace FileFuncs {

// True for folders too, which CreateDirectoryTree relies on for its result. An error during the
// query counts as not existing.
bool IsFileExist(const std::u16string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    return fs::exists(ToPath(path), ec);
}

bool IsDirExist(const std::u16string& path) {
    if (path.empty()) return false;
    std::u16string p = path;
    // Removes one trailing separator but leaves a lone "/" alone, so the root folder can still be
    // tested.
    if (p.size() > 1 && IsSeparator(p.back())) p.pop_back();
    std::error_code ec;
    return fs::is_directory(ToPath(p), ec);
}

bool CreateDir(const std::u16string& path) {
    std::u16string p = path;
    if (p.size() > 1 && p.back() == u'/') p.pop_back();
    if (p.empty()) return false;
    std::vector<std::u16string> cut;
    auto makeOne = [](const std::u16string& dir) {
        std::error_code ec;
        // create_directory returns false for a folder that is already there, so the second test
        // turns that case into success.
        return fs::create_directory(ToPath(dir), ec) || fs::is_directory(ToPath(dir), ec);
    };
    // Climbs until a folder exists or can be made, remembering what was cut off. If only "/a"
    // exists, "/a/b/c" fails, "/c" is cut, and "/a/b" is created here; the loop below then adds
    // "/c". Only "/" divides components in this function.
    while (!(IsDirExist(p) || makeOne(p))) {
        const std::size_t slash = p.rfind(u'/');
        if (slash == std::u16string::npos || slash == 0) return false;
        cut.push_back(p.substr(slash));
        p.resize(slash);
    }
    bool ok = true;
    // The pieces were collected deepest first, so they are put back in reverse to create each
    // parent before its child.
    for (auto it = cut.rbegin(); it != cut.rend(); ++it) {
        p += *it;
        ok = makeOne(p);
        if (!ok) break;
    }
    return ok;
}

// Meant for a bare name: the last dot counts wherever it is, so "a.b/c" becomes "a".
// GetFileExtStart is the form that respects folders.
std::u16string CutExtFromFileName(const std::u16string& name) {
    const std::size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos ? name : name.substr(0, dot);
}

// Gives the index just after the last separator: 3 for "/a/b.txt", 0 without a separator, and the
// full length when the path ends with one.
std::size_t GetFileNameStart(const std::u16string& path) {
    for (std::size_t i = path.size(); i > 0; --i)
        if (IsSeparator(path[i - 1])) return i;
    return 0;
}

std::size_t GetFileExtStart(const std::u16string& path) {
    const std::size_t dot = path.rfind(u'.');
    // A dot inside a folder name is no extension: in "/a.d/file" the dot is at 2 and the name
    // starts at 5, so the result is the path length, 9. Callers can thus cut at the result without
    // testing for a missing extension.
    if (dot == std::u16string::npos || dot < GetFileNameStart(path)) return path.size();
    return dot;
}

std::u16string ExtractPathNameWithoutExtFromPathName(const std::u16string& path) { return path.substr(0, GetFileExtStart(path)); }

std::u16string ExtractFileNameWithoutExtFromPathName(const std::u16string& path) {
    const std::size_t start = GetFileNameStart(path), ext = GetFileExtStart(path);
    return ext < start ? std::u16string() : path.substr(start, ext - start);
}

std::u16string ExtractFileNameExtFromPathName(const std::u16string& path) {
    const std::size_t ext = GetFileExtStart(path);
    // Skips the dot itself. The test covers a missing extension, where ext + 1 would lie beyond
    // the end and substr would throw, and a name that ends with a dot.
    return ext + 1 >= path.size() ? std::u16string() : path.substr(ext + 1);
}

std::u16string ExtractFileNameWithExtFromPathName(const std::u16string& path) { return path.substr(GetFileNameStart(path)); }

void qjxGetSystemTimeAsFileTime(FILETIME* time) {
    if (!time) return;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    *time = FromTimespec(ts);
}

// Each output may be null when it is not wanted. On failure none of them is written.
bool qjxGetFileTimes(const std::u16string& path, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
    struct stat st {};
    if (!StatOpened(path, st)) return false;
    // Linux keeps no creation time in stat; the status-change time stands in.
    if (creation) *creation = FromTimespec(st.st_ctim);
    if (lastAccess) *lastAccess = FromTimespec(st.st_atim);
    if (lastWrite) *lastWrite = FromTimespec(st.st_mtim);
    return true;
}

bool ConvertAndFormatFileTime(const FILETIME& time, std::u16string* date, std::u16string* timeText) {
    const std::int64_t v = ToInt(time) - kUnixEpochAsFileTime;
    // Rounds down for times before 1970 as well: v = -1 gives -10000000 / 10000000 = second -1,
    // where plain division would give second 0.
    const std::time_t secs = static_cast<std::time_t>(v >= 0 ? v / 10000000 : (v - 9999999) / 10000000);
    std::tm local{};
    if (!localtime_r(&secs, &local)) return false;
    char buf[64];
    if (date) {
        // tm_mon counts from 0 and tm_year from 1900, hence the additions. The date is
        // month/day/year in the local time zone.
        std::snprintf(buf, sizeof buf, "%02d/%02d/%d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
        *date = Ascii(buf);
    }
    if (timeText) {
        std::snprintf(buf, sizeof buf, "%02d:%02d", local.tm_hour, local.tm_min);
        *timeText = Ascii(buf);
    }
    return true;
}

bool qjxGetFileTimeFormatted(const FILETIME& creation, const FILETIME& lastAccess, const FILETIME& lastWrite,
                             std::u16string* creationDate, std::u16string* creationTime, std::u16string* writeDate,
                             std::u16string* writeTime, std::u16string* accessDate, std::u16string* accessTime) {
    if (creationDate) {
        ConvertAndFormatFileTime(creation, creationDate, creationTime);
        ConvertAndFormatFileTime(lastWrite, writeDate, writeTime);
        ConvertAndFormatFileTime(lastAccess, accessDate, accessTime);
    }
    return true;
}

bool qjxGetFileTimeFormatted(const std::u16string& path, std::u16string* creationDate, std::u16string* creationTime,
                             std::u16string* writeDate, std::u16string* writeTime, std::u16string* accessDate,
                             std::u16string* accessTime) {
    FILETIME c, a, w;
    if (qjxGetFileTimes(path, &c, &a, &w))
        qjxGetFileTimeFormatted(c, a, w, creationDate, creationTime, writeDate, writeTime, accessDate, accessTime);
    return true;
}

void SetFileDialogFunction(FileDialogFunction dialog) {
    std::lock_guard g(g_dialogLock);
    g_dialog = std::move(dialog);
}

std::u16string ChooseFileDialog(bool open, const std::u16string& defaultExt, const std::u16string& fileName,
                                const std::u16string& initialFolder, const std::u16string& filter, void* parent) {
    FileDialogFunction dialog;
    {
        std::lock_guard g(g_dialogLock);
        // Works on a copy so that the lock is free while the dialog runs; the dialog may stay open
        // for long or install another function itself.
        dialog = g_dialog;
    }
    return dialog ? dialog(open, defaultExt, fileName, initialFolder, filter, parent) : std::u16string();
}

}  // namespace FileFuncs

// ---------------------------------------------------------------------------
// FileFuncsEx

namespace FileFuncsEx {

bool IsDots(const std::u16string& name) { return name == u"." || name == u".."; }

bool IsPathOnFlashCard(const std::u16string& path) {
    // Storage cards are recognised by a volume request of the field
    // controller's own system, which no Linux machine answers.
    return false;
}

// A size of 5 GiB gives high = 1 and low = 1073741824. With high null, a size of exactly
// 0xFFFFFFFF is refused as well. Either output may be null.
bool GetPathSize(const std::u16string& path, std::uint32_t* low, std::uint32_t* high) {
    struct stat st {};
    if (!StatOpened(path, st)) return false;
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    // Without room for the high half, a size of 4 GiB or more cannot be told.
    if (!high && size > 0xFFFFFFFEull) return false;
    if (low) *low = static_cast<std::uint32_t>(size & 0xFFFFFFFF);
    if (high) *high = static_cast<std::uint32_t>(size >> 32);
    return true;
}

// Counts every direct entry, folders included, without descending into them. A folder that cannot
// be opened counts as 0.
int CountFiles(const std::u16string& folder) {
    std::error_code ec;
    fs::directory_iterator it(ToPath(folder), ec), end;
    if (ec) return 0;
    int n = 0;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        ++n;
    }
    return n;
}

// The pattern is a plain, case-sensitive ending and not a wildcard: ".txt" matches "a.txt", while
// "*.txt" would need a literal star. Null or empty matches every name. The list is cleared first,
// so it is empty when the folder cannot be opened.
void FindAllFilesInFolder(std::vector<FindData>& out, int flags, const std::u16string& folder, const char16_t* pattern) {
    out.clear();
    const std::u16string tail = pattern ? pattern : u"";
    std::error_code ec;
    fs::directory_iterator it(ToPath(folder), ec), end;
    if (ec) return;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const std::u16string name = FromPath(it->path().filename());
        if (name.size() < tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0) continue;
        std::error_code ec2;
        const bool isFolder = it->is_directory(ec2);
        // An entry is kept only if the flag for its own kind is set; a link to a folder counts as
        // a folder, because is_directory follows links.
        if (isFolder ? !(flags & FIND_FOLDERS) : !(flags & FIND_FILES)) continue;
        FindData d;
        d.name = name;
        d.isFolder = isFolder;
        if (!isFolder) d.size = it->file_size(ec2);
        struct stat st {};
        if (stat(it->path().c_str(), &st) == 0) d.lastWrite = FromTimespec(st.st_mtim);
        out.push_back(std::move(d));
    }
}

bool CreateDirectoryTree(const std::u16string& path) {
    std::vector<std::u16string> chain{path};
    std::u16string p = path;
    for (;;) {
        std::size_t cut = std::u16string::npos;
        // Stopping at i > 1 leaves out a separator at index 0, so the root is never put in the
        // chain. "/a/b/c" yields "/a/b/c", "/a/b" and "/a".
        for (std::size_t i = p.size(); i > 1; --i)
            if (IsSeparator(p[i - 1])) {
                cut = i - 1;
                break;
            }
        if (cut == std::u16string::npos || cut == 0) break;
        p.resize(cut);
        chain.push_back(p);
    }
    // Goes from the outermost folder inwards, since create_directory makes only one level at a
    // time.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        std::error_code ec;
        const fs::path dir = ToPath(*it);
        if (fs::exists(dir, ec)) continue;
        if (!fs::create_directory(dir, ec)) break;
    }
    // The result depends on whether the path exists at the end, not on whether this call created
    // it.
    return FileFuncs::IsFileExist(path);
}

// Empties the folder depth first, because fs::remove deletes only empty folders. The first failure
// ends the work with 0, and what was removed before it stays removed.
int RemoveDirectoryTree(const std::u16string& folder) {
    const fs::path dir = ToPath(folder);
    std::error_code ec;
    // A link to a folder is removed as a link: its target lies outside this tree.
    if (fs::is_symlink(dir, ec)) return fs::remove(dir, ec) ? 1 : 0;
    fs::directory_iterator it(dir, ec), end;
    if (ec) return 0;
    for (; it != end; it.increment(ec)) {
        if (ec) return 0;
        const fs::path entry = it->path();
        std::error_code ec2;
        // A link to a folder fails this test and goes to fs::remove, which deletes the link and
        // leaves its target alone.
        if (it->is_directory(ec2) && !it->is_symlink(ec2)) {
            if (!RemoveDirectoryTree(FromPath(entry))) return 0;
        } else if (!fs::remove(entry, ec2)) {
            return 0;
        }
    }
    return fs::remove(dir, ec) ? 1 : 0;
}

int CopyDirectory(const std::u16string& source, const std::u16string& target, bool recursive) {
    const fs::path from = ToPath(source), to = ToPath(target);
    std::error_code ec;
    // Makes only the last level of the target, so its parent must exist.
    if (!fs::exists(to, ec) && !fs::create_directory(to, ec)) return 0;
    fs::directory_iterator it(from, ec), end;
    if (ec) return 0;
    int result = 1;
    for (; it != end; it.increment(ec)) {
        if (ec) return 0;
        const fs::path entry = it->path();
        std::error_code ec2;
        if (it->is_symlink(ec2)) continue;  // links could lead out of the source tree
        if (it->is_directory(ec2)) {
            // Without recursive, subfolders are passed over and do not affect the result.
            if (!recursive) continue;
            result = CopyDirectory(FromPath(entry), FromPath(to / entry.filename()), true);
        } else {
            result = fs::copy_file(entry, to / entry.filename(), fs::copy_options::overwrite_existing, ec2) ? 1 : 0;
        }
        if (!result) return 0;
    }
    return result;
}

int CopyFromTo(const std::u16string& source, const std::u16string& target, bool overwrite) {
    std::error_code ec;
    // Returns 1 although nothing is copied: an existing target already meets the request, and the
    // source is not looked at.
    if (!overwrite && fs::exists(ToPath(target), ec)) return 1;
    return fs::copy_file(ToPath(source), ToPath(target), fs::copy_options::overwrite_existing, ec) ? 1 : 0;
}

// Copies when the target is missing or the source was written later. Equal times count as up to
// date and return 1 without copying.
int CopyFromToCheckDate(const std::u16string& source, const std::u16string& target) {
    std::error_code ec;
    if (fs::exists(ToPath(target), ec)) {
        if (!fs::exists(ToPath(source), ec)) return 0;
        FILETIME s, t;
        if (!FileFuncs::qjxGetFileTimes(source, nullptr, nullptr, &s) ||
            !FileFuncs::qjxGetFileTimes(target, nullptr, nullptr, &t) || ToInt(s) <= ToInt(t))
            return 1;
    }
    return fs::copy_file(ToPath(source), ToPath(target), fs::copy_options::overwrite_existing, ec) ? 1 : 0;
}

// Shortens the path until it fits, never touching the last component. "/home/user/docs/f.txt"
// becomes "/.../user/docs/f.txt", then "/.../docs/f.txt", then "/.../f.txt". If that is still too
// wide it is returned as it is, so the result may exceed the width.
std::u16string CompactPath(const TextMeasure& measure, int clientWidth, const std::u16string& path, char16_t separator) {
    std::u16string text = path;
    bool removed = false;
    // A trailing separator is set aside so that the last component is a real name and not empty;
    // done puts it back, and its width is not measured.
    if (text.size() > 2 && text.back() == separator) {
        text.pop_back();
        removed = true;
    }
    auto done = [&](std::u16string t) {
        if (removed) t += separator;
        return t;
    };
    if (!measure || text.empty()) return done(text);
    // Keeps a tenth of the width free: 200 leaves 180 for the text.
    const int available = clientWidth - clientWidth / 10;
    if (available <= 0) return done(text);

    bool dotted = false;
    while (measure(text) > available) {
        const std::size_t last = text.rfind(separator);
        if (last == std::u16string::npos) break;
        bool changed = false;
        if (!dotted) {
            // The first component of three or more characters between two separators.
            std::size_t start = text.find(separator);
            while (start != std::u16string::npos && start < last) {
                const std::size_t next = text.find(separator, start + 1);
                if (next == std::u16string::npos || next > last) break;
                if (next - start - 1 >= 3) {
                    text.replace(start + 1, next - start - 1, u"...");
                    dotted = changed = true;
                    break;
                }
                start = next;
            }
        } else {
            // Delete the component after "..." with its leading separator.
            const std::size_t dots = text.find(std::u16string(1, separator) + u"..." + separator);
            if (dots != std::u16string::npos) {
                // The separator and three dots take four characters, so this is the separator
                // after the dots. Erasing from it up to the next separator keeps exactly one
                // between the dots and what follows.
                const std::size_t sepAfter = dots + 4;
                const std::size_t next = text.find(separator, sepAfter + 1);
                if (next != std::u16string::npos && next <= last && sepAfter < last) {
                    text.erase(sepAfter, next - sepAfter);
                    changed = true;
                }
            }
        }
        // Nothing was left to shorten, so the next round would measure the same text and the loop
        // would never end.
        if (!changed) break;
    }
    return done(text);
}

}  // namespace FileFuncsEx
