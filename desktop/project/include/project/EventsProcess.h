// Positions the camera events of one event file on a processed trajectory of
// the aircraft's antenna: a smoothing spline through the trajectory gives
// position and velocity at each event time plus the camera delay; the lever
// arm of the aircraft record, turned by the attitude when the camera sits on
// a gyro mount and by the course, moves the point from the antenna to the
// camera. Results go to ProcessedEvents under the run's SolutionID.
#pragma once

#include "core/BaseObject.h"
#include "core/GeoRoutines.h"
#include "gnss/TimeScales.h"

#include <string>
#include <vector>

namespace qvx {

// The lever-arm geometry of one camera, from its events header.
struct CameraMount {
    double Xoffset = 0, Yoffset = 0, Zoffset = 0;  // aircraft frame, m: forward, right, down
    double FocalDistance = 0, DistanceToFilm = 0;  // m
    bool GyroMount = false;
};

// The camera's ECEF position for the antenna at P (ECEF) moving with V;
// attitude in degrees. Without a gyro mount the attitude is not applied
// and the lever arm stays in the aircraft frame. Vl receives V in the local
// east-north-up frame.
Vec3 PositionCamera(const Vec3& P, const Vec3& V, double drift, double pitch, double roll, const CameraMount& mount, Vec3& Vl);

// Coordinate queries of the three trajectory sources, each with two "%19.4f"
// places for the time window (seconds).
std::string EventsAdjustmentQuery(int32_t fileID);
std::string EventsEpochsQuery(int32_t fileID);
std::string EventsSolutionQuery(int32_t solutionID, const Vec3& base);

class TQVX_ASCOT_Events_Process : public TQVX_Process {
public:
    struct Sample {
        double t = 0, X = 0, Y = 0, Z = 0, Rms = 0;
        bool Fixed = false;
    };
    struct Event {
        int32_t EventID = 0;
        double Time = 0;  // EventTime + DelayInterval, seconds from GPSTimeBeg
        double Drift = 0, Pitch = 0, Roll = 0;
        Vec3 Interpolated{}, Derivative{};
        bool Positioned = false;
        Vec3 Camera{}, Local{};  // ECEF; velocity east, north, up
        double Rms = 0;
        bool Fixed = false;
    };

    TQVX_ASCOT_Events_Process(TXNV_Database* projectDatabase, TXNV_Database* parameterDatabase);

    // Load, Fit (0.1 m), WriteResults; any error ends the run (Finish) and
    // passes on: "No coordinates", "Too few coordinates", "No intersection".
    void Start() override;

    int32_t FileID = 0;
    std::string CoordinateQuery;
    int32_t SolutionID = -1;

    gnss::models::GpsTime GPSTimeBeg = 0, GPSTimeEnd = 0;
    CameraMount Mount;
    double DelayInterval = 0;
    std::vector<Sample> Trajectory;
    std::vector<Event> Events;

    void Load();
    void Fit(double sigma);
    void WriteResults();
};

}  // namespace qvx
