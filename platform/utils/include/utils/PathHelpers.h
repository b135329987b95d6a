// Folder and file helpers of the handheld libraries. Paths are UTF-16; both
// '\' and '/' are read as separators and joined paths use '/'. Whole-file
// replacement is atomic: a reader sees the old file or the new one.
#pragma once

#include <cstddef>
#include <string>

namespace System {

// The path relative to the base folder ("." for the folder itself; "../"
// steps where the path lies beside it). A relative path against an absolute
// base, or the reverse, comes back unchanged.
std::u16string GetRelativePath(const std::u16string& path, const std::u16string& base);
bool IsDirExist(const std::u16string& folder);

}  // namespace System

namespace Path {

// The relative path joined under the base folder, "." and ".." resolved; an
// absolute relative part is returned as it stands.
std::u16string Combine(const std::u16string& base, const std::u16string& relative);

}  // namespace Path

// The folder with exactly one trailing separator ('/').
std::u16string IncludeTrailingBackSlash(const std::u16string& folder);

namespace Util {

// The UTF-16 path as the file system takes it.
std::string ToFsPath(const std::u16string& path);

// Reads the whole file into text; false, with text emptied, when it cannot
// be read or holds more than maxBytes bytes.
bool ReadFileToString(const std::u16string& path, std::string& text, size_t maxBytes, size_t* count = nullptr);
// Replaces the file atomically (temporary file beside it, synced, renamed),
// or appends to it when append is true.
bool WriteStringToFile(const std::u16string& path, const std::string& text, bool append);

}  // namespace Util
