// How a point was measured: the GNSS solution of a survey point (DOPs,
// covariances in m², GPS time), stake-out results, total-station observations.
#pragma once

#include "storage/AntennaInfo.h"
#include "storage/DBPoint.h"

#include <cstdint>
#include <string>

// The six C_ values are the distinct elements of a symmetric 3x3 covariance matrix; the other
// three follow by symmetry, C_YX being equal to C_XY.
struct TSurveyInfo {
    int32_t id = 0;
    int32_t SolutionType = 0;
    int32_t ngps = 0, nglo = 0, ngal = 0;
    double HDOP = 0, VDOP = 0, GDOP = 0, TDOP = 0, PDOP = 0;
    double C_XX = 0, C_XY = 0, C_XZ = 0, C_YY = 0, C_YZ = 0, C_ZZ = 0;
    int32_t gpsweek = 0, gpsseconds = 0;
    int32_t TimeStart = 0, TimeEnd = 0;
    int32_t epochcounted = 0;
    TAntennaInfo antenna;
};

// Each point is referred to by id and type together, because the id alone does not tell which data
// set holds it.
struct TStakeoutInfo {
    int32_t id = 0;
    int32_t designpointid = 0;
    EObjectType designpointtype = OT_NONE;
    int32_t surveypointid = 0;
    EObjectType surveypointtype = OT_NONE;
    double rb = 0, rl = 0, rh = 0;
};

// Source and target each carry their type beside the id, for the same reason as in TStakeoutInfo.
struct TTSMeasurement {
    int32_t id = 0;
    int32_t sourcepointid = 0;
    EObjectType sourcepointtype = OT_NONE;
    int32_t targetpointid = 0;
    EObjectType targetpointtype = OT_NONE;
    double ha = 0, va = 0, d = 0;
    int32_t dtype = 0;
    double hcircledifference = 0, hinst = 0, hmark = 0, krefl = 0, temp = 0;
    std::u16string time;
    int32_t condition = 0;
};
