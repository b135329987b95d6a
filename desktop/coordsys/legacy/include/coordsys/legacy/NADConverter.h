// NADCON 2.1 grid shifts between NAD 27 and NAD 83 (the seven default
// areas) and between NAD 83 and the high-precision networks (49 HPGN
// areas): bilinear interpolation of latitude and longitude shifts in
// arc-seconds from .las/.los grid pairs in the program's NADCON folder; the
// inverse iterates to 1e-9 degree.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qvx {

struct NADArea {
    std::string BaseName, DisplayName;
    double XMin = 0, YMin = 0, XMax = 0, YMax = 0, DX = 0, DY = 0;
    int NC = 0, NR = 0;
    std::string LasPath, LosPath;
};

class TQVX_NADConverter {
public:
    // Mode 0: NAD 27 to NAD 83, 1 back; 3: NAD 83 to HPGN, 2 back.
    explicit TQVX_NADConverter(std::string folder = {}, std::vector<std::string>* messages = nullptr);
    ~TQVX_NADConverter();
    // Reopens the areas when the mode changes or none was opened yet.
    void SetMode(int mode);
    int Mode() const { return mode_; }
    // Shifts the held point; false (point unchanged) outside every usable
    // area, on a read error or when the inverse does not converge.
    bool Convert();
    const std::vector<NADArea>& Areas() const { return areas_; }

    double Lat = 0, Lon = 0;  // degrees, east positive

private:
    struct Grid;
    void OpenAreas();
    bool OpenArea(const std::string& base, const std::string& name);
    bool ForwardShift(double lat, double lon, double& outLat, double& outLon, double& dLat, double& dLon);
    const Grid* GridOf(size_t area, bool las);

    std::string folder_;
    std::vector<std::string>* messages_;
    int mode_ = 0;
    bool opened_ = false;
    std::vector<NADArea> areas_;
    std::vector<std::unique_ptr<Grid>> las_, los_;
};

}  // namespace qvx
