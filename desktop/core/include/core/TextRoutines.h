// Small text, byte and record routines shared by the whole program:
// splitting and joining, fixed-column fields, replacing, a quicksort over
// fixed-size records, GUIDs and file-name parts (trimming, case and UTF-16
// are text:: in utils/Text.h).
// Texts are UTF-8; positions are 1-based byte positions as in the stored files.
#pragma once

#include "core/Format.h"

#include <jet/Variant.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

// --- splitting and joining -------------------------------------------------
std::vector<std::string> SplitToVariants(std::string_view text, std::string_view separator, bool skipEmpty);
// The separator is found without regard to letter case (ASCII letters).
std::vector<std::string> WSplitToVariants(std::string_view text, std::string_view separator, bool skipEmpty);
std::vector<std::string> SplitString(std::string_view text, std::string_view separator);
// As SplitToVariants, but a result of one empty element is an empty array.
std::vector<std::string> SplitToStrings(std::string_view text, std::string_view separator, bool skipEmpty);
std::vector<std::string> WSplitToStrings(std::string_view text, std::string_view separator, bool skipEmpty);
// Field k runs from 1-based position offsets[k] up to offsets[k+1]; parts
// beyond the line are short or empty. Fewer than two offsets raise
// "Illegal size of offsets array".
std::vector<std::string> SplitAtOffsets(std::string_view line, std::span<const int> offsets);
std::string JoinStrings(std::span<const std::string> texts, std::string_view separator);

// --- searching and replacing -----------------------------------------------
int CountOccurrences(std::string_view text, std::string_view sub);
int LastPosUpTo(std::string_view sub, std::string_view text, int limit);
std::string WStrReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText);
enum ReplaceFlags : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
std::string WStringReplace(std::string_view text, std::string_view oldText, std::string_view newText, bool wholeWord,
                           unsigned flags);
std::string FortranToE(std::string_view text);
int WPosIgnoreCase(std::string_view sub, std::string_view text);
// True when text::Trim leaves nothing of the text.
bool IsBlankText(std::string_view text);
// The plain format, escapes left as they are.
template <class... A>
std::string WWideFormat(std::string_view format, const A&... args) {
    return FormatText(format, args...);
}

// --- values ----------------------------------------------------------------
dao::Variant VarNullDef(const dao::Variant& value, const dao::Variant& dflt);
dao::Variant VarTrimDef(const dao::Variant& value, const dao::Variant& dflt);

// --- bytes -----------------------------------------------------------------
// Count + 1 characters, the first Count the buffer's bytes, the last a zero.
std::string BufToStr(const void* buffer, size_t count);
int CompareBytes(const void* a, const void* b, size_t count);
void ReverseBytes(void* buffer, size_t count);
inline bool IsBetween(double value, double low, double high) { return low <= value && value <= high; }
inline void SetVector3D(std::array<double, 3>& v, double x, double y, double z) { v = {x, y, z}; }

// --- sorting ---------------------------------------------------------------
using RecordCompare = int (*)(const void* a, const void* b);
// Sorts the records low..high (indexes) of an array of itemSize-byte records
// in place; records above 512 bytes raise "Too big item".
void QuickSortRecords(void* base, size_t itemSize, int low, int high, RecordCompare compare);
int CompareInt32(const void* a, const void* b);
int CompareByte(const void* a, const void* b);
int CompareDouble(const void* a, const void* b);

// --- GUIDs -----------------------------------------------------------------
struct Guid {
    std::array<uint8_t, 16> bytes{};
    bool operator==(const Guid&) const = default;
};
// A random (version 4) GUID.
Guid NewGUID();
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
std::string GuidToText(const Guid& g);
// The braced text; false when it is not one.
bool TextToGuid(std::string_view text, Guid& g);
// The 38 characters from the seventh of the database's "{guid {...}}" text.
bool GUIDFromDBText(std::string_view text, Guid& g);

// --- file names and folders ------------------------------------------------
// Short (8.3) names do not exist here: an existing path is its own short form.
std::string WGetShortPathName(std::string_view path);
std::string WExtractShortPathName(std::string_view path);
// Removes one trailing path separator.
void WExcludeTrailingBackslash(std::string& text);
// Folder part with its trailing separator ('/' or '\').
std::string WExtractFilePath(std::string_view path);
std::string WExtractFileDir(std::string_view path);
std::string WExtractFileName(std::string_view path, bool dropExt = false);
std::string WExtractFileExt(std::string_view path);
std::string WExtractFileNameNoExt(std::string_view path);
inline std::string ExtractFileNameNoExt(std::string_view path) { return WExtractFileNameNoExt(path); }
int WLastDelimiter(std::string_view delimiters, std::string_view text);
bool WDirectoryExists(std::string_view path);
bool WForceDirectories(std::string_view path);
bool WCreateDir(std::string_view path);
bool WRemoveDir(std::string_view path);
bool WDeleteFile(std::string_view path);

}  // namespace qvx
