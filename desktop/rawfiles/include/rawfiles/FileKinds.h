// What a GNSS file is, told from its content rather than its name: RINEX
// observation (plain or compact), navigation, meteo and clock files, SP3
// precise orbits, station SINEX, the receivers' native logs, RTCM 3, u-blox and CMR
// streams, the products the processing takes (ANTEX and NGS antenna
// calibrations, code biases, ocean loading, Earth rotation), each plain or packed with gzip, compress (.Z), bzip2 or zip. A
// packed file is recognised by the start of what it unpacks to, read in
// this process, as the import unpacks it whole (utils/Unpack.h).
#pragma once

#include "gnss/files/FileKind.h"
#include "rawfiles/ProcessingFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvx {

using FilePacking = gnss::files::Packing;

enum class GnssFileKind : uint8_t {
    Unknown,
    Empty,
    Observation,         // RINEX observation
    CompactObservation,  // compact (Hatanaka) RINEX
    Navigation,          // RINEX navigation of any system
    Meteo,               // RINEX meteo
    Clock,               // RINEX clock
    PreciseOrbits,       // SP3
    NativeLog,           // the receivers' native log
    Rtcm3,
    Ubx,
    Cmr,
    Sinex,              // station SINEX (coordinates)
    ProcessingProduct,  // of the kind Product
};

struct GnssFileRecognition {
    GnssFileKind Kind = GnssFileKind::Unknown;
    FilePacking Packing = FilePacking::None;
    double RinexVersion = 0;                                 // RINEX and compact RINEX: the version of the data
    int ArchiveFiles = 0;                                    // a zip archive: the files in it (its folders not counted)
    ProcessingFileKind Product = ProcessingFileKind::Antex;  // ProcessingProduct: which
    // Unknown: what was found instead ("cannot be read", "a zip archive of
    // 3 files"), for the refusal.
    std::string Why;
};

// The packing of a file from its first bytes (gnss::files::PackingOf).
FilePacking PackingOfFile(const std::string& path);
// The kind of unpacked content from its first bytes (up to 64 KiB serve).
GnssFileRecognition RecogniseContent(std::string_view head);
// The kind of a file on disk, looking inside a packed one.
GnssFileRecognition RecogniseGnssFile(const std::string& path);
// "RINEX 3.04 observation", "gzip-packed SP3 precise orbits", "u-blox log".
std::string DescribeGnssFile(const GnssFileRecognition& r);
// The bytes a packed file unpacks to, at most limit of them (in this
// process: zlib, libbz2, the LZW of compress, libzip's first entry).
std::string UnpackedHead(const std::string& path, FilePacking packing, size_t limit);

}  // namespace qvx
