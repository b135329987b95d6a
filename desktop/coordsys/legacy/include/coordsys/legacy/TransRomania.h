// Between ETRS89 latitude, longitude and ellipsoidal height and the Romanian
// national plane coordinates with normal heights: the Stereo 1970
// projection on GRS 1980, a plane similarity transformation, a residual
// correction interpolated bicubically from an .RGD grid, and the height
// anomaly of the EGG97-based quasigeoid grid. Grids live in the NADCON
// folder; each grid's current 4×4 cell stays in memory between points.
#pragma once

#include <array>
#include <fstream>
#include <string>

namespace qvx {

class TQVX_TransRomania {
public:
    explicit TQVX_TransRomania(std::string folder = {});
    // Forward: (Lon, Lat, h) → (E, N, H); inverse the other way. Outputs are
    // written only when Error stays empty ("OutSide Border", "OutSide Grid"
    // or the message of a file error).
    void Execute();

    double Lon = 0, Lat = 0, h = 0;  // degrees, metres
    double E = 0, N = 0, H = 0;      // metres
    bool Forward = true;
    bool SecondVariant = false;
    std::string Error;
    // Times a grid's nodes were read from its file (tests).
    int NodeReads = 0;

    struct Grid {
        std::string name, path;
        double minE = 0, maxE = 0, minN = 0, maxN = 0, stepE = 0, stepN = 0;
        long long columns = 0, nodes = 0;
        int components = 1;
        long long key = -1;
        std::array<std::array<double, 16>, 2> z{};
        std::ifstream file;
    };

private:
    void Load(Grid& g, const std::string& name, int components);
    bool OutsideBorder(const Grid& g, double e, double n) const;
    // The 4×4 nodes around the point; false (Error set) on a gap or a node
    // the file does not hold. x, y: the point inside its cell, 0..1.
    bool Locate(Grid& g, double e, double n, double& x, double& y);
    void ToStereo();
    void FromStereo();
    void HeightStep();

    std::string folder_;
    Grid shift_, height_;
};

// The bicubic Hermite patch over the middle cell of 4×4 nodes (z1..z16 row by
// row from the south-west), corner slopes from one-sided differences.
double RomanianBicubic(const std::array<double, 16>& z, double x, double y);

}  // namespace qvx
