/*
 * Gathers helpers for splitting, searching and replacing text, for raw bytes and records, for
 * GUIDs and for file paths. The splitting functions share SplitImpl, and the searches that may
 * ignore case go through FindFrom. Positions returned as int count from 1, with 0 for "not found",
 * which lets the path functions use them directly as lengths. The directory and file functions
 * report failure through their result, using error codes for the file system calls.
 */
#include "core/TextRoutines.h"

#include "core/Exceptions.h"
#include "utils/Text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace qvx {

namespace fs = std::filesystem;

namespace {

using text::IsBlank;

char Upper(char c) { return text::ToUpperAscii(c); }

// Ignoring case covers ASCII letters only. An empty separator is found at once by the exact search
// but never by the other, so SplitImpl and WStringReplace sort that case out before they call.
size_t FindFrom(std::string_view text, std::string_view sep, size_t from, bool ignoreCase) {
    if (!ignoreCase) return text.find(sep, from);
    if (sep.empty() || sep.size() > text.size()) return std::string_view::npos;
    // Adding sep.size() to i, instead of subtracting it from the text size, keeps the unsigned
    // arithmetic from wrapping.
    for (size_t i = from; i + sep.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < sep.size() && Upper(text[i + k]) == Upper(sep[k])) ++k;
        if (k == sep.size()) return i;
    }
    return std::string_view::npos;
}

// Blank text gives one empty string even with skipEmpty, and an empty separator gives the whole
// text as one piece. Pieces before a separator are trimmed, while the tail is kept as written: "a
// ; b " split at ";" gives "a" and " b ".
std::vector<std::string> SplitImpl(std::string_view text, std::string_view sep, bool skipEmpty, bool ignoreCase) {
    std::vector<std::string> out;
    if (text::Trim(text).empty() || sep.empty()) {
        if (text::Trim(text).empty()) {
            out.emplace_back();
        } else {
            out.emplace_back(text);
        }
        return out;
    }
    size_t start = 0;
    for (;;) {
        const size_t at = FindFrom(text, sep, start, ignoreCase);
        if (at == std::string_view::npos) {
            std::string last(text.substr(start));
            if (!(skipEmpty && last.empty())) out.push_back(std::move(last));
            break;
        }
        std::string piece = text::Trim(text.substr(start, at - start));
        if (!(skipEmpty && piece.empty())) out.push_back(std::move(piece));
        start = at + sep.size();
    }
    return out;
}

// Bytes from 0x80 up count as word characters, so UTF-8 letters do not end a word. The cast is
// needed because std::isalnum is undefined for negative values.
bool IsWordChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || u >= 0x80;
}

bool IsSep(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool IsBlankText(std::string_view text) { return std::all_of(text.begin(), text.end(), IsBlank); }

std::vector<std::string> SplitToVariants(std::string_view text, std::string_view separator, bool skipEmpty) {
    return SplitImpl(text, separator, skipEmpty, false);
}

std::vector<std::string> WSplitToVariants(std::string_view text, std::string_view separator, bool skipEmpty) {
    return SplitImpl(text, separator, skipEmpty, true);
}

std::vector<std::string> SplitString(std::string_view text, std::string_view separator) { return text::Split(text, separator); }

std::vector<std::string> SplitToStrings(std::string_view text, std::string_view separator, bool skipEmpty) {
    auto v = SplitToVariants(text, separator, skipEmpty);
    // Blank text arrives as one empty string; here it becomes an empty list, so callers can loop
    // over the result without a special case.
    if (v.size() == 1 && v[0].empty()) v.clear();
    return v;
}

std::vector<std::string> WSplitToStrings(std::string_view text, std::string_view separator, bool skipEmpty) {
    auto v = WSplitToVariants(text, separator, skipEmpty);
    if (v.size() == 1 && v[0].empty()) v.clear();
    return v;
}

// Offsets are columns counted from 1, and each one ends the column before it: 1, 4, 6 on "abcdef"
// give "abc" and "de". The result has one entry fewer than the offsets, whatever the length of the
// line.
std::vector<std::string> SplitAtOffsets(std::string_view line, std::span<const int> offsets) {
    if (offsets.size() < 2) throw ExceptionQVX("Illegal size of offsets array");
    std::vector<std::string> out;
    out.reserve(offsets.size() - 1);
    for (size_t k = 0; k + 1 < offsets.size(); ++k) {
        const long from = std::max(1, offsets[k]);
        const long to = offsets[k + 1];
        // A column that starts past the end of the line, or has no width, stays as an empty entry
        // so that later columns keep their index. One that only ends past the line is cut short by
        // substr.
        if (to <= from || static_cast<size_t>(from) > line.size()) {
            out.emplace_back();
            continue;
        }
        out.emplace_back(line.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from)));
    }
    return out;
}

std::string JoinStrings(std::span<const std::string> texts, std::string_view separator) {
    std::string out;
    for (const auto& t : texts) {
        if (t.empty()) continue;
        // Empty texts are skipped, so separators never double up: "a", "", "b" joined with ","
        // give "a,b".
        if (!out.empty()) out += separator;
        out += t;
    }
    return out;
}

int CountOccurrences(std::string_view text, std::string_view sub) {
    if (sub.empty()) return 0;
    int n = 0;
    // Moving on by one character counts overlapping matches: "aa" occurs twice in "aaa".
    for (size_t at = text.find(sub); at != std::string_view::npos; at = text.find(sub, at + 1)) ++n;
    return n;
}

// The limit applies to where a match starts, not where it ends: "ab" in "abab" with limit 2 gives
// 1, because the second match starts at 3.
int LastPosUpTo(std::string_view sub, std::string_view text, int limit) {
    if (sub.empty() || limit <= 0) return 0;
    int best = 0;
    for (size_t at = text.find(sub); at != std::string_view::npos; at = text.find(sub, at + 1)) {
        if (static_cast<long>(at) + 1 > limit) break;
        best = static_cast<int>(at) + 1;
    }
    return best;
}

std::string WStrReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText) {
    return WStringReplace(text, oldText, newText, false, rfReplaceAll);
}

// Copies the text piece by piece into a new string. A match that is no whole word, or comes after
// the first replacement without rfReplaceAll, is copied unchanged. Whole-word replacement of "cat"
// by "dog" turns "cat concat" into "dog concat".
std::string WStringReplace(std::string_view text, std::string_view oldText, std::string_view newText, bool wholeWord,
                           unsigned flags) {
    if (oldText.empty()) return std::string(text);
    const bool ignoreCase = flags & rfIgnoreCase;
    std::string out;
    size_t start = 0;
    size_t at = 0;
    bool replaced = false;
    while ((at = FindFrom(text, oldText, start, ignoreCase)) != std::string_view::npos) {
        const size_t end = at + oldText.size();
        const bool whole =
            !wholeWord || ((at == 0 || !IsWordChar(text[at - 1])) && (end >= text.size() || !IsWordChar(text[end])));
        out.append(text.substr(start, at - start));
        if (whole && (!replaced || (flags & rfReplaceAll))) {
            out.append(newText);
            replaced = true;
        } else {
            out.append(text.substr(at, oldText.size()));
        }
        // The search resumes behind the match in the source text, so newText is never searched
        // again, even when it contains oldText.
        start = end;
    }
    out.append(text.substr(start));
    return out;
}

// Turns "1.5D+03" into "1.5E+03". Each capital D in the text changes, so pass numbers only; a
// small d stays.
std::string FortranToE(std::string_view text) {
    std::string s(text);
    std::replace(s.begin(), s.end(), 'D', 'E');
    return s;
}

int WPosIgnoreCase(std::string_view sub, std::string_view text) {
    const size_t at = FindFrom(text, sub, 0, true);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

dao::Variant VarNullDef(const dao::Variant& value, const dao::Variant& dflt) { return value.IsNull() ? dflt : value; }

dao::Variant VarTrimDef(const dao::Variant& value, const dao::Variant& dflt) {
    if (value.IsNull()) return dflt;
    // Binary values are returned before the blank test, which would need them as text. A text that
    // passes the test is returned with its blanks intact.
    if (value.AsBytes()) return value;
    if (text::Trim(value.AsString()).empty()) return dflt;
    return value;
}

// The closing zero byte is part of the string: a 4-byte buffer gives size() 5.
std::string BufToStr(const void* buffer, size_t count) {
    std::string s(count + 1, '\0');
    if (count) std::memcpy(s.data(), buffer, count);
    return s;
}

// The result is positive when a holds the smaller byte at the first difference, the reverse of
// memcmp: 1 against 3 gives 2.
int CompareBytes(const void* a, const void* b, size_t count) {
    const auto* pa = static_cast<const uint8_t*>(a);
    const auto* pb = static_cast<const uint8_t*>(b);
    for (size_t i = 0; i < count; ++i)
        if (pa[i] != pb[i]) return static_cast<int>(pb[i]) - static_cast<int>(pa[i]);
    return 0;
}

void ReverseBytes(void* buffer, size_t count) {
    auto* p = static_cast<uint8_t*>(buffer);
    std::reverse(p, p + count);
}

// Sorts the records from low to high, both included, in place. They are moved with memcpy, so they
// must be plain bytes without owned resources, and compare must order them consistently because
// the inner scans rely on it to stop.
void QuickSortRecords(void* base, size_t itemSize, int low, int high, RecordCompare compare) {
    constexpr size_t kMaxItem = 512;
    if (itemSize > kMaxItem) throw ExceptionQVX("Too big item");
    if (low >= high || itemSize == 0) return;
    auto* bytes = static_cast<uint8_t*>(base);
    auto at = [&](int i) { return bytes + static_cast<size_t>(i) * itemSize; };
    uint8_t pivot[kMaxItem];
    uint8_t swap[kMaxItem];
    // Recurse into the smaller part, loop over the larger: the depth stays logarithmic.
    while (low < high) {
        int i = low, j = high;
        // The pivot is a copy because the swaps below may move the record it came from. The
        // midpoint is formed from the difference, so low + high cannot overflow.
        std::memcpy(pivot, at(low + (high - low) / 2), itemSize);
        do {
            while (compare(at(i), pivot) < 0) ++i;
            while (compare(at(j), pivot) > 0) --j;
            if (i <= j) {
                // memcpy must not be given the same region as source and target, so a record is
                // not swapped with itself.
                if (i != j) {
                    std::memcpy(swap, at(i), itemSize);
                    std::memcpy(at(i), at(j), itemSize);
                    std::memcpy(at(j), swap, itemSize);
                }
                ++i;
                --j;
            }
        } while (i <= j);
        // After partitioning, low..j and i..high remain to be sorted.
        if (j - low < high - i) {
            if (low < j) QuickSortRecords(base, itemSize, low, j, compare);
            low = i;
        } else {
            if (i < high) QuickSortRecords(base, itemSize, i, high, compare);
            high = j;
        }
    }
}

int CompareInt32(const void* a, const void* b) {
    int32_t x, y;
    // memcpy allows records at any address, aligned or not. The values are compared instead of
    // subtracted because a difference of two int32_t can overflow.
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return x < y ? -1 : (x > y ? 1 : 0);
}

int CompareByte(const void* a, const void* b) {
    return static_cast<int>(*static_cast<const uint8_t*>(a)) - static_cast<int>(*static_cast<const uint8_t*>(b));
}

int CompareDouble(const void* a, const void* b) {
    double x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    const double d = x - y;
    // A NaN on either side makes the difference NaN, which fails both tests and gives 0.
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

Guid NewGUID() {
    // Each thread has its own generator, so no lock is needed.
    static thread_local std::mt19937_64 gen{std::random_device{}()};
    Guid g;
    for (size_t i = 0; i < 16; i += 8) {
        const uint64_t r = gen();
        std::memcpy(g.bytes.data() + i, &r, 8);
    }
    // Sets the version 4 and variant bits of a random GUID and keeps the other bits: 0xAB in byte
    // 6 becomes 0x4B, and 0xFF in byte 8 becomes 0xBF.
    g.bytes[6] = static_cast<uint8_t>((g.bytes[6] & 0x0F) | 0x40);
    g.bytes[8] = static_cast<uint8_t>((g.bytes[8] & 0x3F) | 0x80);
    return g;
}

std::string GuidToText(const Guid& g) {
    static const char* hex = "0123456789ABCDEF";
    // Written in place: a GUID is made per imported point.
    std::string s(38, '-');
    s.front() = '{';
    s.back() = '}';
    size_t at = 1;
    for (size_t i = 0; i < 16; ++i) {
        // The string was filled with dashes, so stepping over a position leaves one there. The 38
        // characters are 32 digits, 4 dashes and 2 braces.
        if (i == 4 || i == 6 || i == 8 || i == 10) ++at;
        s[at++] = hex[g.bytes[i] >> 4];
        s[at++] = hex[g.bytes[i] & 15];
    }
    return s;
}

// Accepts just the braced form that GuidToText writes, with digits in either case. g is assigned
// at the very end, so it keeps its old value when the text is rejected.
bool TextToGuid(std::string_view t, Guid& g) {
    if (t.size() != 38 || t.front() != '{' || t.back() != '}') return false;
    Guid r;
    size_t k = 0;
    for (size_t i = 1; i < 37;) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (t[i] != '-') return false;
            ++i;
            continue;
        }
        auto nib = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        const int h = nib(t[i]), l = nib(t[i + 1]);
        if (h < 0 || l < 0) return false;
        r.bytes[k++] = static_cast<uint8_t>(h * 16 + l);
        i += 2;
    }
    g = r;
    return true;
}

// Skips the first six characters without checking them and ignores whatever follows the 38 of the
// GUID.
bool GUIDFromDBText(std::string_view text, Guid& g) {
    if (text.size() < 6 + 38) return false;
    return TextToGuid(text.substr(6, 38), g);
}

// Returns the path as given, up to 4000 bytes, if it exists, and an empty string otherwise; no
// shortening takes place.
std::string WGetShortPathName(std::string_view path) {
    std::error_code ec;
    if (path.empty() || !fs::exists(fs::path(std::string(path)), ec)) return {};
    return std::string(path.substr(0, 4000));
}

std::string WExtractShortPathName(std::string_view path) {
    auto s = WGetShortPathName(path);
    // A path over 260 bytes yields an empty string instead of a cut one that would name something
    // else.
    if (s.size() > 260) s.clear();
    return s;
}

void WExcludeTrailingBackslash(std::string& text) {
    if (!text.empty() && IsSep(text.back())) text.pop_back();
}

int WLastDelimiter(std::string_view delimiters, std::string_view text) {
    const size_t at = text.find_last_of(delimiters);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string WExtractFilePath(std::string_view path) {
    // The position of the last separator is also the length up to and including it: "a/b.txt"
    // gives 2 and so "a/". Without a separator the result is empty.
    return std::string(path.substr(0, static_cast<size_t>(WLastDelimiter("/\\", path))));
}

std::string WExtractFileDir(std::string_view path) {
    std::string p = WExtractFilePath(path);
    // A lone "/" is the root and must keep its separator.
    if (p.size() > 1) WExcludeTrailingBackslash(p);
    return p;
}

std::string WExtractFileName(std::string_view path, bool dropExt) {
    std::string name(path.substr(static_cast<size_t>(WLastDelimiter("/\\", path))));
    if (dropExt) {
        // Only the last extension goes: "a.tar.gz" becomes "a.tar".
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos) name.erase(dot);
    }
    return name;
}

std::string WExtractFileExt(std::string_view path) {
    // The slashes are among the delimiters so that a dot in a folder name is not taken for an
    // extension: "a.b/c" gives an empty result.
    const int at = WLastDelimiter("./\\", path);
    if (at == 0 || path[static_cast<size_t>(at) - 1] != '.') return {};
    return std::string(path.substr(static_cast<size_t>(at) - 1));
}

std::string WExtractFileNameNoExt(std::string_view path) { return WExtractFileName(path, true); }

bool WDirectoryExists(std::string_view path) {
    std::error_code ec;
    return fs::is_directory(fs::path(std::string(path)), ec);
}

bool WForceDirectories(std::string_view path) {
    if (path.empty()) return false;
    std::error_code ec;
    fs::create_directories(fs::path(std::string(path)), ec);
    // The outcome is judged by whether the directory is there afterwards, so one that already
    // existed counts as success.
    return WDirectoryExists(path);
}

bool WCreateDir(std::string_view path) {
    std::error_code ec;
    // create_directory returns false for an existing directory, so unlike WForceDirectories this
    // succeeds only if it made a new one.
    return fs::create_directory(fs::path(std::string(path)), ec) && !ec;
}

bool WRemoveDir(std::string_view path) {
    std::error_code ec;
    const fs::path p{std::string(path)};
    // symlink_status does not follow links, so a link to a directory is refused here and left to
    // WDeleteFile. fs::remove deletes a directory only when it is empty.
    if (!fs::is_directory(fs::symlink_status(p, ec))) return false;
    return fs::remove(p, ec) && !ec;
}

bool WDeleteFile(std::string_view path) {
    std::error_code ec;
    const fs::path p{std::string(path)};
    if (fs::is_directory(fs::symlink_status(p, ec))) return false;
    // fs::remove returns false when nothing was there, so deleting a missing file counts as
    // failure.
    return fs::remove(p, ec) && !ec;
}

}  // namespace qvx
