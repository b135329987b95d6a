// Plane corrections of the Greek legacy systems (category 69) from the two
// 2 km grids "dN_2km_V1-0.grd" and "dE_2km_V1-0.grd" (text, centimetres) in
// the NADCON folder: bilinear, either from the grids held in memory or
// straight from the files at a position in system 1360 (for system 1361).
// A point outside the grids, or grids that cannot be read, fail the shift.
#pragma once

#include <string>
#include <vector>

namespace qvx {

class TXNV_Database;

struct HelenicGrid {
    int Rows = 0, Columns = 0;
    double Step = 0, FirstNorthing = 0, FirstEasting = 0;
    std::vector<double> Values;  // metres, row by row
    double At(int r, int c) const { return Values[static_cast<size_t>(r) * static_cast<size_t>(Columns) + c]; }
};

// Reads a grid file; false with a message for a short file, a bad header or
// a row without all its values.
bool ReadHelenicGrid(const std::string& path, HelenicGrid& grid, std::string& error);

class TQVX_TransHelenic {
public:
    // loadGrids: both grids into memory now (a failure disables the object
    // with a message).
    TQVX_TransHelenic(bool loadGrids, std::string folder = {}, TXNV_Database* db = nullptr);

    // Source side: E, N minus the interpolated corrections.
    bool RemoveShift(double& e, double& n);
    // Destination side: in-memory grids when loaded, else through system 1360
    // with the conversion input x, y, z.
    bool ApplyShift(double& e, double& n, double x, double y, double z);
    // The source treatment of system 1361 (e, n, h: the datum-side result;
    // x, y: the plane input).
    bool SourceShift1361(double& e, double& n, double& h, double x, double y);
    // dN, dE (metres) at a position, the files read in full; false outside.
    bool InterpolateFromFiles(double e, double n, double& dN, double& dE);

    bool Enabled = true;
    bool Guard = true;
    std::vector<std::string> Messages;

private:
    bool Inside(double e, double n) const;
    double Interpolate(const HelenicGrid& g, double e, double n) const;
    bool ShiftViaSystem1360(double& e, double& n, double x, double y, double z);

    std::string folder_;
    TXNV_Database* db_;
    bool loaded_ = false;
    HelenicGrid dN_, dE_;
};

}  // namespace qvx
