// File access and folder handling of the field libraries: whole-file loads
// and saves through memory mappings, existence tests, folder trees, path-name
// splitting, file times and a path shortened for display. Failures come back
// as false, 0 or an empty text; nothing throws.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A file time: 100-nanosecond intervals since 1601-01-01 00:00 UTC.
struct FILETIME {
    std::uint32_t dwLowDateTime = 0;
    std::uint32_t dwHighDateTime = 0;
};

class CFileMapping {
public:
    CFileMapping();
    explicit CFileMapping(const std::u16string& fileName);
    ~CFileMapping();
    CFileMapping(const CFileMapping&) = delete;
    CFileMapping& operator=(const CFileMapping&) = delete;

    // Maps the whole file for reading.
    bool LoadFile(const std::u16string& fileName);
    // Creates the file anew with exactly these bytes (zero bytes leave an empty
    // file and fail: an empty mapping cannot be made).
    bool SaveFile(const std::u16string& fileName, const void* bytes, std::uint32_t length);
    // The text as UTF-8 without terminator.
    bool SaveFile(const std::u16string& fileName, const std::u16string& text);
    // The text as UTF-8; false for an empty text.
    bool SaveFileW(const std::u16string& fileName, const std::u16string& text);
    void UnmapFile();

    // The loaded bytes widened one by one, up to the first zero byte.
    std::u16string GetMapAsString() const;
    // The loaded bytes read as UTF-8; empty when they are not.
    std::u16string GetMapAsStringEx() const;

    bool IsLoaded() const { return loaded_; }
    std::uint32_t GetFileLength() const { return length_; }
    const std::u16string& GetLastMappingError() const { return error_; }
    const char* data() const { return static_cast<const char*>(view_); }
    operator const char*() const { return data(); }

private:
    void Reset();
    bool Fail(std::u16string text);

    int fd_ = -1;
    void* view_ = nullptr;
    std::size_t mappedLength_ = 0;
    std::uint32_t length_ = 0;
    bool loaded_ = false;
    std::u16string error_;
};

namespace MemoryFuncs {
std::uint64_t GetFreeVirtMemory();
std::uint64_t GetFreeSliderMemory();
}  // namespace MemoryFuncs

namespace FileFuncs {

bool IsFileExist(const std::u16string& path);  // files and folders
bool IsDirExist(const std::u16string& path);
bool CreateDir(const std::u16string& path);  // with all missing parents

std::u16string CutExtFromFileName(const std::u16string& name);
// Position of the extension's "." (the length when there is none). Only a "."
// in the last path component counts: a dot in a folder name is no extension.
std::size_t GetFileExtStart(const std::u16string& path);
std::size_t GetFileNameStart(const std::u16string& path);
std::u16string ExtractPathNameWithoutExtFromPathName(const std::u16string& path);
std::u16string ExtractFileNameWithoutExtFromPathName(const std::u16string& path);
std::u16string ExtractFileNameExtFromPathName(const std::u16string& path);
std::u16string ExtractFileNameWithExtFromPathName(const std::u16string& path);

void qjxGetSystemTimeAsFileTime(FILETIME* time);
bool qjxGetFileTimes(const std::u16string& path, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
// Local time; date "MM/DD/YYYY", time "HH:MM".
bool ConvertAndFormatFileTime(const FILETIME& time, std::u16string* date, std::u16string* timeText);
bool qjxGetFileTimeFormatted(const std::u16string& path, std::u16string* creationDate, std::u16string* creationTime,
                             std::u16string* writeDate, std::u16string* writeTime, std::u16string* accessDate,
                             std::u16string* accessTime);
bool qjxGetFileTimeFormatted(const FILETIME& creation, const FILETIME& lastAccess, const FILETIME& lastWrite,
                             std::u16string* creationDate, std::u16string* creationTime, std::u16string* writeDate,
                             std::u16string* writeTime, std::u16string* accessDate, std::u16string* accessTime);

// The host's file dialog: returns the chosen path, empty when cancelled.
using FileDialogFunction =
    std::function<std::u16string(bool open, const std::u16string& defaultExt, const std::u16string& fileName,
                                 const std::u16string& initialFolder, const std::u16string& filter, void* parent)>;
void SetFileDialogFunction(FileDialogFunction dialog);
// Empty without a host dialog.
std::u16string ChooseFileDialog(bool open, const std::u16string& defaultExt, const std::u16string& fileName,
                                const std::u16string& initialFolder, const std::u16string& filter, void* parent);

}  // namespace FileFuncs

namespace FileFuncsEx {

enum EFindFolder { FIND_FILES = 1, FIND_FOLDERS = 2 };

struct FindData {
    std::u16string name;  // the entry's name inside the folder
    bool isFolder = false;
    std::uint64_t size = 0;
    FILETIME lastWrite;
};

bool IsDots(const std::u16string& name);
// A storage card on the field controller; never on this system.
bool IsPathOnFlashCard(const std::u16string& path);
bool GetPathSize(const std::u16string& path, std::uint32_t* low, std::uint32_t* high);
int CountFiles(const std::u16string& folder);
// pattern: the tail after "*" (e.g. u".txt"); null or empty for all entries.
void FindAllFilesInFolder(std::vector<FindData>& out, int flags, const std::u16string& folder, const char16_t* pattern);
bool CreateDirectoryTree(const std::u16string& path);
int RemoveDirectoryTree(const std::u16string& folder);
int CopyDirectory(const std::u16string& source, const std::u16string& target, bool recursive);
int CopyFromTo(const std::u16string& source, const std::u16string& target, bool overwrite);
int CopyFromToCheckDate(const std::u16string& source, const std::u16string& target);

// Width in pixels of a text as the window draws it.
using TextMeasure = std::function<int(const std::u16string&)>;
// Shortens path with "..." until it fits in 90 % of clientWidth; no measure
// (no window) returns the path unchanged.
std::u16string CompactPath(const TextMeasure& measure, int clientWidth, const std::u16string& path, char16_t separator);

}  // namespace FileFuncsEx
