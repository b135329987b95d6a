// The binary vector output file ("O-file") of a static baseline solution:
// an 84-byte header and one 2180-byte vector record, little-endian, written
// field by field. One file a solution, named "O" + base site + rover site +
// "." + the day of year of the vector's start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvx {

class TQVX_ProcessManager;
class TQVX_Solution;

constexpr size_t kOFileHeaderSize = 84;
constexpr size_t kOFileRecordSize = 2180;
constexpr size_t kOFileSize = kOFileHeaderSize + kOFileRecordSize;

class TQVX_O_Writer {
public:
    TQVX_O_Writer(TQVX_ProcessManager& manager, std::string folder);
    // Every static solution of the manager's list, in list order; those
    // without both record sets and sites are left out and named in the result.
    std::vector<std::string> WriteAll();
    // False with the reason when the solution lacks a record set or a site.
    bool WriteSolution(TQVX_Solution& solution, std::string& reason);
    // The bytes of one file; writeTime is the GPS time of writing.
    std::vector<uint8_t> BuildFile(TQVX_Solution& solution, int64_t writeTime);
    std::string OFileName(TQVX_Solution& solution) const;
    // The satellites the file lists: used, healthy, kept GPS PRN 1 to 24.
    static std::vector<int16_t> ListedSatellites(TQVX_Solution& solution);

private:
    TQVX_ProcessManager& manager_;
    std::string folder_;
};

// Writes the O-files of the manager's static solutions into folder; the
// processing manager's ExportVectorFile goes through it once installed.
std::vector<std::string> WriteVectorFiles(TQVX_ProcessManager& manager, const std::string& folder);
void InstallVectorFileWriter();

}  // namespace qvx
