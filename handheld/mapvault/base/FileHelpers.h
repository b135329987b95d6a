// Files and folders on the PC, on the connected handheld (its file system
// through the remote API) or between the two, and the default data folder.
// Copies go to a temporary file that replaces the target only when whole,
// so a failed copy leaves no partial file. Nothing here throws.
#pragma once

#include "base/DBRes.h"
#include "base/MapvaultExport.h"

namespace q7kdatabase {

enum SystemType : int { SystemPC = 1, SystemDevice = 2 };

// The first pair is the destination, the second the source: 0 copied (or
// the same file on the same system), 1 failure, 24 unsupported system.
MAPVAULT_API DBRes DBCopyFile(SystemType dstSystem, const char16_t* dst, SystemType srcSystem, const char16_t* src);
// Folder copies are not supported: 13 for missing arguments, else 24.
MAPVAULT_API DBRes CopyDirectory(SystemType dstSystem, const char16_t* dst, SystemType srcSystem, const char16_t* src);
// Makes the folder and its missing parents (PC only): 0, 1, 4 bad path, 24.
MAPVAULT_API DBRes CreateDirectoryW(SystemType system, const char16_t* path);
// Removes the folder with everything in it. A link inside is removed as a
// link; what it points to is never entered.
MAPVAULT_API DBRes DeleteDirectory(const char16_t* path);
// The documents folder joined with "KQV Data": 0, 1, 13 bad buffer, 14 too small.
MAPVAULT_API DBRes GetKQVDefaultDataDir(char16_t* buffer, int size);

}  // namespace q7kdatabase
