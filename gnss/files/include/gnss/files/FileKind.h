// What a GNSS file is, told from its first bytes and lines rather than its
// name, for every program that takes files of several kinds: RINEX
// observation, navigation, meteo and clock files with their version and
// system, compact RINEX, SP3 (its version letter), ANTEX, BLQ ocean
// loading, IGS ERP, station SINEX (coordinates), troposphere SINEX,
// Bias-SINEX and CODE's DCB files, and the packing of a
// packed file. Binary receiver streams are the caller's to tell.
//
// Method: the packings by their magic bytes; RINEX, compact RINEX and
// ANTEX by the label of the first line (columns 61-80) and the type letter
// (the first letter of columns 21-40, either case); SP3 by "#a".."#d" and
// the position/velocity flag and year after it; SINEX by "%=SNX", "%=TRO"
// and "%=BIA" (SinexKindOf); BLQ,
// ERP and DCB by their first rows (Blq.h, Erp.h, CodeBias.h).
// Limits: the head of a file serves (the first 8 KiB are looked at).
#pragma once

#include "utils/Unpack.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace gnss::files {

// The packings, told and unpacked by the foundation's one unpacker.
using Packing = unpack::Packing;
using unpack::PackingOf;

enum class TextKind : uint8_t {
    Unknown,
    Empty,
    RinexObservation,
    CompactRinex,     // compact (Hatanaka) RINEX observation
    RinexNavigation,  // of any system
    RinexMeteo,
    RinexClock,
    RinexOther,  // a RINEX version line of another type letter
    Sp3,
    Antex,
    Blq,
    Erp,
    BiasSinex,
    Dcb,
    Sinex,             // station SINEX: coordinates, velocities, their matrix
    SinexTroposphere,  // "%=TRO": zenith delays, no coordinates to read
};

// The kinds under which an import reads a file, each for the reader it
// takes (a caller tells them from TextKind, the packing and the binary
// streams' frames). The values are the numbers the desktop's file lists
// have always held for them, kept as they are.
enum class ImportKind : int {
    Unknown = -1,             // read by no reader: refused by name
    PreciseOrbits = 0,        // SP3
    NativeLog = 1,            // the receivers' native log
    Observation = 11,         // RINEX observation
    Navigation = 12,          // RINEX navigation, read before the observations
    Meteo = 13,               // RINEX meteo
    CompactObservation = 14,  // compact (Hatanaka) RINEX
    CompressPacked = 15,      // RINEX observation or meteo packed with compress (.Z)
    Packed = 16,              // RINEX observation or meteo packed with gzip, bzip2 or zip
    Rtcm3 = 17,
    Cmr = 18,
    Ubx = 19,
    Archive = 20,         // a zip archive of several files, each read as it is
    Clock = 21,           // RINEX clock, kept whole
    Sinex = 22,           // station SINEX: reference points
    ProcessingFile = 23,  // ANTEX, NGS calibrations, biases, BLQ, ERP: kept whole
};

struct TextFileKind {
    TextKind Kind = TextKind::Unknown;
    // RINEX: the version as written (2.11, 3.04); compact RINEX: the version
    // of the RINEX data (its third line); SINEX: its format version; 0 when
    // it is none.
    double Version = 0;
    char Type = ' ';        // RINEX: the type letter as written (O N G H L E M C ...)
    char System = ' ';      // RINEX: column 41 (G R E C J I S M), blank in RINEX 2
    char Sp3Version = ' ';  // SP3: a b c d
};

// The kind of an unpacked text from its head.
TextFileKind KindOfText(std::string_view head);

// The version of a "RINEX VERSION / TYPE" line (columns 1-20) as written:
// a plain decimal number, blanks around it; 0 when it is none.
double RinexVersionOf(std::string_view versionLine);
// Columns 1-20 of a version line without the blanks around, as a refusal
// quotes them.
std::string RinexVersionText(std::string_view versionLine);

// The import's code of a RINEX version: 1 for 2.00 and 2.01, 2 to 4 for
// 2.10 to 2.12, 5 to 10 for 3.00 to 3.05; another version above 3.04 and
// below 5 (3.06, 4.xx) reads as 9, by the record rules of 3.04; 0 for any
// other version.
int RinexVersionCode(double version);

}  // namespace gnss::files
