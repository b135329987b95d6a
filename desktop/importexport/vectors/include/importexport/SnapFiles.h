// Sites and static baselines exchanged with a network adjustment package
// through two text files of one folder, Station.dat and Vector.dat: '*'
// separated fields, numbers with the user's decimal separator (either is
// read back), CR LF line ends.
#pragma once

#include <string>
#include <vector>

namespace qvx {

class TQVX_ProcessManager;

class TQVX_SnapFileManager {
public:
    // decimalSeparator: the user's, read once by the caller.
    TQVX_SnapFileManager(TQVX_ProcessManager& manager, char decimalSeparator);

    // Writes both files, replacing older ones.
    void Export(const std::string& folder);
    // Reads both files into the project in one transaction: an unreadable
    // number raises ExceptionQVX naming the file, line and field and leaves
    // the project as it was. False, with MissingFile set, when a file is
    // missing (nothing is read then).
    bool Import(const std::string& folder);

    std::string StationsText() const;
    std::string VectorsText() const;

    std::string MissingFile;
    // Vector.dat pairs left out (a record set the project does not have).
    std::vector<std::string> Notes;
    std::vector<std::string> Skipped;

private:
    std::string Number(const char* pattern, double value, int width) const;
    TQVX_ProcessManager& manager_;
    char separator_;
};

// The parsed files, for the importer and its fuzz target.
struct RSnapStation {
    std::string Name;
    double Latitude = 0, Longitude = 0, Height = 0;  // degrees, metres
};
struct RSnapVector {
    int Line = 0;  // 0-based line of the pair's first line
    std::string P, Q;
    double d[3] = {0, 0, 0};
    double Accuracy[6] = {0, 0, 0, 0, 0, 0};  // SX, SY, SZ, CXY, CXZ, CYZ
};
// Raise ExceptionQVX "<file> line N, field M: ..." for a number that does not convert.
std::vector<RSnapStation> ParseSnapStations(const std::string& text, const std::string& fileName = "Station.dat");
std::vector<RSnapVector> ParseSnapVectors(const std::string& text, const std::string& fileName = "Vector.dat");

}  // namespace qvx
