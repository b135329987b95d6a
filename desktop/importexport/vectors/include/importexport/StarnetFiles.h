// Baseline solutions as a STAR NET GPS vector input file (".gps") and the
// reference stations they touch as a STAR NET data file (".dat").
#pragma once

#include <string>
#include <vector>

namespace qvx {

class TQVX_Solution;
class TQVX_YQVCoordSys;

struct TSTARNETPoint {
    bool Written = false;  // the station gets a PH line
    std::string Name;      // at most 9 bytes
    bool Geodetic = false;
    double C[3] = {0, 0, 0};  // display units of the points' system
    double Sigma[3] = {0, 0, 0};
    std::string Description;  // at most 100 bytes
};

struct TSTARNETVector {
    bool Enabled = true;
    int From = 0, To = 0;  // indexes into the stations
    double dX = 0, dY = 0, dZ = 0;
    double SX = 0, SY = 0, SZ = 0, CXY = 0, CXZ = 0, CYZ = 0;
};

struct TRSTARNETVetctorJob {
    std::string Header;
    std::vector<TSTARNETPoint> Points;
    std::vector<TSTARNETVector> Vectors;
    // The solutions left out for a missing record set or site.
    std::vector<std::string> Skipped;
};

// pointSystem null: the stations in the vector system.
void BuildStarnetJob(const std::vector<TQVX_Solution*>& solutions, TQVX_YQVCoordSys& vectorSystem, TRSTARNETVetctorJob& job,
                     TQVX_YQVCoordSys* pointSystem);
// Letters and digits only, then unique by a counter at the end (9 bytes at most).
void CleanStarnetNames(TRSTARNETVetctorJob& job);
void WriteStarnetFiles(TRSTARNETVetctorJob& job, const std::string& fileName, bool withStations);
std::string StarnetStationsText(const TRSTARNETVetctorJob& job);
std::string StarnetVectorsText(const TRSTARNETVetctorJob& job);

// The general number form with p significant digits: "1234.5", "5E-5", "1.2345E-5".
std::string StarnetGeneralNumber(double value, int digits);
std::string FormatStarnetNumber(int width, double value);
std::string FormatStarnetDms(int width, double value);
std::string FormatStarnetCoordinate(bool geodetic, double value);

}  // namespace qvx
