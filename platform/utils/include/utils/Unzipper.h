// Unpacking of zip archives into a folder (over libzip). Every entry is
// checked before anything is written: an absolute name, a "..", a drive or
// a backslash path that would climb out, a symbolic link or any other entry
// that is neither a file nor a folder refuses the whole archive, so an
// archive from outside never writes beside its target folder.
#pragma once

#include "utils/UnpackBudget.h"

#include <cstdint>
#include <string>
#include <vector>

namespace microzip {

class Unzipper {
public:
    // Conflict actions: 0 overwrite an existing file, 1 keep it.
    // 0 on success; 1 when the archive cannot be read or written out,
    // 2 when an entry would leave the folder or is a link or other special
    // entry (nothing is written then).
    static int Unzip(const std::string& archive, const std::string& folder, int conflictAction = 0);
    // Bounds of what an archive from outside may unpack to: the total of
    // its entries, that total over the archive's own size once it passes
    // 1 MiB, and the number of entries. Zero leaves a bound off.
    struct Limits {
        std::uint64_t maxTotalBytes = 0;
        std::uint64_t maxRatio = 0;
        std::uint64_t maxEntries = 0;
        // The job's budget, when one is kept: what the entries declare must
        // fit what it leaves, and what they write is taken from it (given
        // back when the archive is refused).
        unpack::Held* held = nullptr;
    };
    // The bounds the program puts on archives that users bring in (KMZ,
    // classifier packages, folders of survey files): 1 GiB in all, 1000
    // times the archive's size, 20,000 entries.
    static constexpr Limits kOutsideArchive{std::uint64_t{1} << 30, 1000, 20000, nullptr};
    // What an unpack did, for a caller that tells its user.
    struct Report {
        // Why the archive was refused or not unpacked whole ("entry ../a
        // escapes the folder", "entry l is a link", "its 25000 entries pass
        // the limit of 20000"); empty when it was unpacked.
        std::string Refused;
        // The entries left out, each with why ("entry a.txt skipped: the
        // archive holds a second entry of that name; the first was kept").
        std::vector<std::string> Skipped;
        int Files = 0;              // files written
        std::uint64_t Written = 0;  // bytes written
    };
    // As above; 3 when the entries, as declared or as they unpack, pass the
    // limits (unpacking stops there; what was written is the caller's to
    // remove). The report, when given, says why in words.
    static int Unzip(const std::string& archive, const std::string& folder, int conflictAction, const Limits& limits,
                     Report* report = nullptr);
    // The checks Unzip makes before it writes anything (entry names and
    // kinds, the number of entries, their declared sizes), alone: 0 when
    // they pass, else Unzip's code and the report's reason.
    static int Check(const std::string& archive, const Limits& limits, Report* report = nullptr);
    // True when the entry name stays inside the folder it is unpacked into.
    static bool IsSafeEntryName(const std::string& name);
};

}  // namespace microzip
