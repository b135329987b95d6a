// What the common-satellites chart and the vector property window read of
// one vector: the satellites both record sets observed at each plotted
// epoch, and the vector's ends, times, epoch count and site distance.
#pragma once

#include "gnss/TimeScales.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvx {

class TXNV_Database;

struct RCommonSatPoint {
    gnss::models::GpsTime Time = 0;
    int SatCount = 0;      // satellites both record sets observed
    int SatCountElev = 0;  // of them, those above the minimum elevation at both
};

// The plotting step in whole seconds: about 500 epochs of the rover's
// interval, always a whole multiple of that interval (so that every plotted
// time is one the rover recorded), at least 1 s.
int64_t CommonSatStepSeconds(gnss::models::GpsTime roverInterval, gnss::models::GpsTime span);

struct RCommonSatQuery {
    int32_t BaseRecID = 0, RoverRecID = 0;
    int MinElevation = 15;
    int64_t StepSeconds = 1;
    std::vector<int> ExcludedSatellites;  // satellite numbers the project does not use
    std::vector<int> ExcludedSystems;     // system indices whose box is cleared
};
std::vector<RCommonSatPoint> LoadCommonSatellites(TXNV_Database& project, const RCommonSatQuery& query);

// The left axis maximum: the largest count plus 2, or 10 without points.
int CommonSatAxisMaximum(const std::vector<RCommonSatPoint>& points);

struct RVectorProperty {
    bool Visible = false;
    std::string BegName, EndName;
    gnss::models::GpsTime BegTime = 0, EndTime = 0;
    int32_t Epochs = 0;
    double Distance = 0;  // metres between the two sites; 0 when a site has no position
};
std::optional<RVectorProperty> LoadVectorProperty(TXNV_Database& project, int32_t vectorID);

}  // namespace qvx
