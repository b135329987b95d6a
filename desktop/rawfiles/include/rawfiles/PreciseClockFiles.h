// RINEX clock files a project keeps for precise point positioning: read
// whole (plain or gzip-packed), checked record by record by the clock
// reader, and stored gzip-packed with their span in PreciseClock_File, so
// that they travel with the project file to the processing, which writes
// those of a receiver's span out again for the engine.
// Limits: 64 MiB a file unpacked; a file of the same name replaces the one
// kept before.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvx {

class TXNV_Database;

inline constexpr size_t kMaxClockFileBytes = size_t{64} << 20;

struct KeptClockFile {
    std::string Name;           // the file's name, as kept
    double Begin = 0, End = 0;  // GPS seconds of its first and last record
    double Interval = 0;        // s between a satellite's records (the smallest step)
    int Satellites = 0;
    bool Replaced = false;  // a file of that name was kept before
};

// Keeps the file; raises ExceptionQVX naming it and why when it is no
// readable RINEX clock file (nothing is then stored).
KeptClockFile KeepClockFile(TXNV_Database& project, const std::string& path);

// The kept files whose span meets [begin, end] (GPS seconds), written
// gzip-packed into folder under their names; the names written.
std::vector<std::string> WriteClockFiles(TXNV_Database& project, double begin, double end, const std::string& folder);

}  // namespace qvx
