// Unpacking of zip archives into a folder (over libzip). Entry names are
// checked before anything is written: an absolute name, a "..", a drive or
// a backslash path that would climb out refuses the whole archive, so an
// archive from outside never writes beside its target folder.
#pragma once

#include <string>

namespace microzip {

class Unzipper {
public:
    // Conflict actions: 0 overwrite an existing file, 1 keep it.
    // 0 on success; 1 when the archive cannot be read or written out,
    // 2 when an entry would leave the folder (nothing is written then).
    static int Unzip(const std::string& archive, const std::string& folder, int conflictAction = 0);
    // True when the entry name stays inside the folder it is unpacked into.
    static bool IsSafeEntryName(const std::string& name);
};

}  // namespace microzip
