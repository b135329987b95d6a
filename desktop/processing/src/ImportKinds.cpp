/*
 * Turns the recognition of a file's content and packing into the import kind that picks its
 * reader, or refuses the file with a reason. A refusal returns ImportKind::Unknown and puts the
 * reason in the caller's string, which may be null. An archive of several files is the one case
 * that gives a reason and still returns a kind of its own.
 */
#include "processing/ImportKinds.h"
#include "utils/OutputCheck.h"

#include "rawfiles/FileKinds.h"

#include <filesystem>
#include <system_error>

namespace qvx {

ImportKind ImportFileTypeOf(const std::string& path, std::string* why) {
    std::error_code ec;
    // With the error code overload a path that cannot be examined gives false instead of an
    // exception, and so ends in this branch.
    if (!std::filesystem::is_regular_file(path, ec)) {
        // a device or a pipe is told as what it is, not as missing
        if (why) *why = outputcheck::NotRegularFile(path);
        // An empty text from NotRegularFile is replaced, so the caller has a reason to show.
        if (why && why->empty()) *why = "no such file";
        return ImportKind::Unknown;
    }
    const GnssFileRecognition r = RecogniseGnssFile(path);
    const bool packed = r.Packing != FilePacking::None;
    const auto refuse = [&](const std::string& reason) {
        if (why) *why = reason;
        return ImportKind::Unknown;
    };
    switch (r.Kind) {
        case GnssFileKind::Observation:
        case GnssFileKind::CompactObservation:
            if (!packed)
                return r.Kind == GnssFileKind::CompactObservation ? ImportKind::CompactObservation : ImportKind::Observation;
            // Once packed, plain and compact observations fall together, and what counts is
            // whether the packing is Compress or another one.
            return r.Packing == FilePacking::Compress ? ImportKind::CompressPacked : ImportKind::Packed;
        case GnssFileKind::Navigation:
            return ImportKind::Navigation;
        case GnssFileKind::Meteo:
            return !packed                              ? ImportKind::Meteo
                   : r.Packing == FilePacking::Compress ? ImportKind::CompressPacked
                                                        : ImportKind::Packed;
        case GnssFileKind::PreciseOrbits:
            return ImportKind::PreciseOrbits;
        // the native log reader takes plain files; the stream readers unpack a packed one
        case GnssFileKind::NativeLog:
            return packed ? refuse(DescribeGnssFile(r) + ": unpack it first") : ImportKind::NativeLog;
        case GnssFileKind::Rtcm3:
            return ImportKind::Rtcm3;
        case GnssFileKind::Ubx:
            return ImportKind::Ubx;
        case GnssFileKind::Cmr:
            return ImportKind::Cmr;
        case GnssFileKind::Clock:
            return r.Packing == FilePacking::None || r.Packing == FilePacking::Gzip
                       ? ImportKind::Clock
                       : refuse(DescribeGnssFile(r) + ": unpack it first (clock files are kept plain or gzip-packed)");
        case GnssFileKind::Sinex:
            return r.Packing == FilePacking::None || r.Packing == FilePacking::Gzip
                       ? ImportKind::Sinex
                       : refuse(DescribeGnssFile(r) + ": unpack it first (SINEX files are read plain or gzip-packed)");
        case GnssFileKind::ProcessingProduct:
            return r.Packing == FilePacking::None || r.Packing == FilePacking::Gzip
                       ? ImportKind::ProcessingFile
                       : refuse(DescribeGnssFile(r) + ": unpack it first (they are kept plain or gzip-packed)");
        case GnssFileKind::Empty:
            return refuse("the file is empty");
        case GnssFileKind::Unknown:
            // A zip with several files, say ArchiveFiles = 3, becomes an Archive, and the caller
            // decides whether to unpack it; with 0 or 1 it falls to the refusal below.
            if (r.Packing == FilePacking::Zip && r.ArchiveFiles > 1) {
                if (why) *why = r.Why;
                return ImportKind::Archive;
            }
            break;
    }
    return refuse(DescribeGnssFile(r));
}

}  // namespace qvx
