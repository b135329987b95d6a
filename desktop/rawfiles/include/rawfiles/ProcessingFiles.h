// The products a project keeps for its processing beside the receivers'
// data: ANTEX and NGS ANTINFO antenna calibrations, Bias-SINEX and CODE DCB
// code biases, BLQ ocean loading and IGS ERP Earth rotation parameters.
// Each is read whole (plain or gzip-packed), checked by the reader the
// engine uses, and stored gzip-packed in Processing_File under its name, so
// that it travels with the project file to the processing, which writes
// them out for precise point positioning as the engine's command line takes
// them (mzbaseline --ppp OBS FILES...). RINEX clock files have their own
// store (PreciseClockFiles.h), with their spans.
// Limits: 64 MiB a file unpacked; a file of the same name replaces the one
// kept before.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

class TXNV_Database;

inline constexpr size_t kMaxProcessingFileBytes = size_t{64} << 20;

enum class ProcessingFileKind : int32_t {
    Antex = 1,
    NgsCalibrations = 2,
    BiasSinex = 3,
    Dcb = 4,
    OceanLoading = 5,   // BLQ
    EarthRotation = 6,  // IGS ERP
};

// "ANTEX antenna calibrations", "BLQ ocean loading", ...
std::string DescribeProcessingFile(ProcessingFileKind kind);

// The kind of an unpacked text, false when it is none of them.
bool ProcessingFileKindOf(std::string_view text, ProcessingFileKind& kind);

// Whether a text is an NGS ANTINFO file: an entry's type line followed by
// the three lines of its L1 calibration within the first lines.
bool LooksLikeNgsAntinfo(std::string_view text);

struct KeptProcessingFile {
    std::string Name;
    ProcessingFileKind Kind = ProcessingFileKind::Antex;
    std::string Summary;    // what it holds: "34 satellite and 2 receiver antennas"
    bool Replaced = false;  // a file of that name was kept before
};

// Keeps the file; raises ExceptionQVX naming it and why when it is none of
// these kinds or its reader refuses it (nothing is then stored).
KeptProcessingFile KeepProcessingFile(TXNV_Database& project, const std::string& path);

struct WrittenProcessingFile {
    std::string Name;  // in the folder
    ProcessingFileKind Kind = ProcessingFileKind::Antex;
    std::string Text;  // unpacked
};

// Every kept file, written plain into folder under its name (without a
// ".gz"), in the order kept; the files written with their texts.
std::vector<WrittenProcessingFile> WriteProcessingFiles(TXNV_Database& project, const std::string& folder);

// The kept files as a list: name, kind and summary, in the order kept.
std::vector<KeptProcessingFile> ListProcessingFiles(TXNV_Database& project);

// Removes the kept file of that name; false when there is none.
bool DeleteProcessingFile(TXNV_Database& project, const std::string& name);

}  // namespace qvx
