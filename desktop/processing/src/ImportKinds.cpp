#include "processing/ImportKinds.h"
#include "utils/OutputCheck.h"

#include "rawfiles/FileKinds.h"

#include <filesystem>
#include <system_error>

namespace qvx {

int ImportFileTypeOf(const std::string& path, std::string* why) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        // a device or a pipe is told as what it is, not as missing
        if (why) *why = outputcheck::NotRegularFile(path);
        if (why && why->empty()) *why = "no such file";
        return kImportTypeUnknown;
    }
    const GnssFileRecognition r = RecogniseGnssFile(path);
    const bool packed = r.Packing != FilePacking::None;
    const auto refuse = [&](const std::string& reason) {
        if (why) *why = reason;
        return kImportTypeUnknown;
    };
    switch (r.Kind) {
    case GnssFileKind::Observation:
    case GnssFileKind::CompactObservation:
        if (!packed) return r.Kind == GnssFileKind::CompactObservation ? 14 : 11;
        return r.Packing == FilePacking::Compress ? 15 : 16;
    case GnssFileKind::Navigation: return kImportTypeNavigation;
    case GnssFileKind::Meteo: return !packed ? 13 : r.Packing == FilePacking::Compress ? 15 : 16;
    case GnssFileKind::PreciseOrbits: return 0;
    // the native log reader takes plain files; the stream readers unpack a packed one
    case GnssFileKind::NativeLog: return packed ? refuse(DescribeGnssFile(r) + ": unpack it first") : 1;
    case GnssFileKind::Rtcm3: return 17;
    case GnssFileKind::Ubx: return kImportTypeUbx;
    case GnssFileKind::Cmr: return kImportTypeCmr;
    case GnssFileKind::Clock:
        return r.Packing == FilePacking::None || r.Packing == FilePacking::Gzip
                   ? kImportTypeClock
                   : refuse(DescribeGnssFile(r) + ": unpack it first (clock files are kept plain or gzip-packed)");
    case GnssFileKind::Sinex:
        return r.Packing == FilePacking::None || r.Packing == FilePacking::Gzip
                   ? kImportTypeSinex
                   : refuse(DescribeGnssFile(r) + ": unpack it first (SINEX files are read plain or gzip-packed)");
    case GnssFileKind::ProcessingProduct:
        return r.Packing == FilePacking::None || r.Packing == FilePacking::Gzip
                   ? kImportTypeProcessingFile
                   : refuse(DescribeGnssFile(r) + ": unpack it first (they are kept plain or gzip-packed)");
    case GnssFileKind::Empty: return refuse("the file is empty");
    case GnssFileKind::Unknown:
        if (r.Packing == FilePacking::Zip && r.ArchiveFiles > 1) {
            if (why) *why = r.Why;
            return kImportTypeArchive;
        }
        break;
    }
    return refuse(DescribeGnssFile(r));
}

}  // namespace qvx
