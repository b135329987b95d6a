// Reading the engine's solution files: the position file of rnx2rtkp with
// ECEF coordinates and GPS week and seconds (out-solformat=xyz,
// out-timeform=tow), and the residual lines ($SAT) of its status file.
// Numbers are read to whatever precision they are printed: rnx2rtkp prints
// sigmas and sign(c) sqrt(|c|) of the covariances to 0.1 mm (it has no
// option for more), the own engine to the nanometre.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mzp {

struct PosEpoch {
    int Week = 0;
    double Tow = 0;  // seconds of week
    double X = 0, Y = 0, Z = 0;
    int Quality = 0;  // 1 fix, 2 float, 4 dgps, 5 single
    int Satellites = 0;
    double Sx = 0, Sy = 0, Sz = 0;     // standard deviations, m
    double Cxy = 0, Cyz = 0, Czx = 0;  // covariances, m² (signs kept)
    double Age = 0, Ratio = 0;
    // Seconds since the GPS epoch.
    double GpsSeconds() const { return Week * 604800.0 + Tow; }
};

struct SatResidual {
    int Week = 0;
    double Tow = 0;
    char System = 'G';
    int Prn = 0;
    int Frequency = 1;  // 1 L1, 2 L2
    double Azimuth = 0, Elevation = 0;
    double CodeResidual = 0, PhaseResidual = 0;  // m
    bool Valid = false;
    int Snr = 0;
    int Fix = 0;
};

// The epochs of a position file in file order; lines that are not epochs
// (comments, blank or malformed lines) are passed over and counted.
std::vector<PosEpoch> ParsePosText(std::string_view text, int* badLines = nullptr);
std::vector<SatResidual> ParseStatText(std::string_view text);
// The whole file, or empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// The own engine's lines on its error stream, the text after "mzbaseline: ",
// in turn, but those that name a file it read.
std::vector<std::string> EngineLines(std::string_view err);

}  // namespace mzp
