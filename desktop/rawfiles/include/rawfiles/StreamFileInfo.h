// What the stream readers need to know of the file being imported: its
// name (with and without folder), size and time (a date value), and the
// seam through which an assembled epoch gets its single-point position.
#pragma once

#include "gnss/files/FileKind.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qvx {

class TQVX_CustomEpoch;

struct RFileInfo {
    std::string FileName;   // full path
    std::string ShortName;  // name without folder
    int64_t Size = 0;
    double FileTime = 0;  // date value (days since 1899-12-30); 0: take the file's time
    int32_t Reserved = 0;
    std::string ReceiverIdText;  // receiver identification known in advance
    std::string ReservedText;
    uint8_t Selected = 0;
    // the reader the import takes for it (its number, as the file lists hold it)
    gnss::files::ImportKind FileType = gnss::files::ImportKind::PreciseOrbits;
};

// The name a stream's file row keeps: the path of the file it was read
// from, as RINEX and native-log rows keep theirs (an import finds a file
// again by it); a stream of no file, named after its source, takes the
// format's extension.
std::string StoredFileName(const RFileInfo& info, const std::string& extension);

// The time a stream without a date of its own is dated by (FileTime): the
// file's modification time as a local date value, else now.
double FileDateTime(const std::string& path);

// The single-point position of an epoch without a receiver position: the
// epoch's own computation (default settings on its first use), or the
// function a caller installs in its place.
using EpochPositionFunction = std::function<void(TQVX_CustomEpoch& epoch)>;
void SetEpochPositionFunction(EpochPositionFunction f);
void ComputeEpochPosition(TQVX_CustomEpoch& epoch);

}  // namespace qvx
