// The file-type code under which the import reads a GNSS file, found from
// what the file holds (rawfiles/FileKinds.h), whatever its name: RINEX
// observation, navigation and meteo files, compact RINEX, SP3, native logs,
// RTCM 3, CMR and u-blox logs, SINEX and clock files, the processing's
// products (antenna calibrations, biases, ocean loading, ERP), plain or packed.
#pragma once

#include <string>

namespace qvx {

// Codes beside the import's own (1 native log, 11 RINEX, 13 meteo,
// 14 compact RINEX, 15 .Z, 16 other compressed, 17 RTCM 3, 0 precise orbits).
inline constexpr int kImportTypeNavigation = 12;  // goes to ImportNavigationFiles
inline constexpr int kImportTypeCmr = 18;
inline constexpr int kImportTypeUbx = 19;
// A zip archive of more than one file: unpacked by the import, its files
// then each read as they are.
inline constexpr int kImportTypeArchive = 20;
// A RINEX clock file, plain or gzip-packed: kept whole in the project for
// precise point positioning (rawfiles/PreciseClockFiles.h).
inline constexpr int kImportTypeClock = 21;
// A station SINEX file, plain or gzip-packed: its stations become reference
// points (processing/SinexImport.h).
inline constexpr int kImportTypeSinex = 22;
// A product the processing takes (ANTEX or NGS antenna calibrations, code
// biases, ocean loading, Earth rotation), plain or gzip-packed: kept whole in
// the project for precise point positioning (rawfiles/ProcessingFiles.h).
inline constexpr int kImportTypeProcessingFile = 23;
inline constexpr int kImportTypeUnknown = -1;

// kImportTypeUnknown for a file the import does not read; why then says
// what it is ("not a file this program reads", "RINEX 3.04 clock: unpack it
// first").
int ImportFileTypeOf(const std::string& path, std::string* why = nullptr);

}  // namespace qvx
