// A mission plan: points on the ground with the obstructions of their
// horizons, an interval, a cut-off angle and the satellites; the satellite
// positions on a regular epoch grid, each point's azimuths and elevations,
// and the dilution of precision of the satellites all points see. The plan
// is stored in tables MissionPlanning, MissionPoint and Obstruction.
#pragma once

#include "core/ProgramDatabase.h"
#include "gnss/Almanac.h"
#include "gnss/TimeScales.h"
#include "gnss/SatArray.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TQVX_EphemArrayRT;
class TQVX_Feature;

// Every DOP value above it is stored as it; all five at it mark an epoch
// without a DOP.
constexpr double kDopCeiling = 50.0;
// Sky plots are R pixels from the zenith to their edge, the horizon at R - 10.
constexpr int kDefaultSkyPlotRadius = 190;

struct TSinglePoint {
    float X = 0, Y = 0;
};

struct TAzEl {
    double Az = 0, El = 0;  // degrees
};

using DopValues = std::array<double, 5>;  // PDOP, VDOP, HDOP, TDOP, GDOP

struct TMP_Epoch {
    gnss::models::GpsTime Time = 0;
    std::vector<Xyz> Positions;
    DopValues Dop{};
    int Used = 0;
};

// The sky-plot projection of radius R: azimuth and elevation in radians.
void AzElToPixel(int R, double az, double el, int& x, int& y);
void PixelToAzEl(int R, double x, double y, double& az, double& el);
// Even-odd rule over the polygon's corners.
bool PointInPolygon(const std::vector<TSinglePoint>& polygon, double x, double y);

class TQVX_Obstruction {
public:
    explicit TQVX_Obstruction(TXNV_Database* database = nullptr) : Database(database) {}
    void Assign(const TQVX_Obstruction& other) { Vertices = other.Vertices; }
    int Count() const { return static_cast<int>(Vertices.size()); }
    void SetCount(int n) { Vertices.resize(static_cast<size_t>(n)); }
    // Reads the consecutive rows of the current row's ObstructionID.
    void LoadFromRecordset(TXNV_Recordset& rs);
    void Save(int32_t pointID, int32_t number) const;
    void VertexToPixel(int R, int index, int& x, int& y) const;
    void PixelToVertex(int R, int index, double x, double y);
    void UpdatePixelPolygon(int R);

    TXNV_Database* Database;
    std::vector<TSinglePoint> Vertices;      // azimuth, elevation (radians)
    std::vector<TSinglePoint> PixelPolygon;  // sky-plot pixels
};

class TQVX_MissionPoint {
public:
    explicit TQVX_MissionPoint(TXNV_Database* database = nullptr) : Database(database) {}
    void Assign(const TQVX_MissionPoint& other);
    TQVX_Obstruction* Obstructions(int index);
    int ObstructionCount() const { return static_cast<int>(obstructions_.size()); }
    void SetObstructionCount(int n);
    // Reads the current MissionPoint row, moves on, then reads its obstructions.
    void LoadFromRecordset(TXNV_Recordset& rs);
    void Save();
    // Recomputes the obstructions' pixel polygons at radius R.
    void UpdatePixelPolygons(int R);
    // Whether no obstruction hides the direction (degrees) on a sky plot of
    // radius R whose pixel polygons are up to date.
    bool IsVisible(int R, double elevation, double azimuth) const;
    void GeocentricXyz(double& x, double& y, double& z) const;

    TXNV_Database* Database;
    int32_t PointID = 0;
    std::string PointName;
    double Lat = 0, Lon = 0, Alt = 0;
    bool Modified = false;
    bool LastObstructionClosed = true;
    std::vector<std::vector<TAzEl>> AzEl;  // by satellite, then epoch

private:
    std::vector<std::unique_ptr<TQVX_Obstruction>> obstructions_;
};

// Azimuth (0..360) and elevation in degrees of a satellite seen from the
// point, up being the geocentric radius; NaN for a satellite position that
// is not a number or a point within 1 m of the Z axis.
void PointAzEl(const TQVX_MissionPoint& point, const Xyz& sat, double& az, double& el);
// False for three or fewer satellites or a singular geometry.
bool DilutionOfPrecision(const TQVX_MissionPoint& point, const Xyz* sats, int n, DopValues& dop);
// The satellite's Earth-fixed position at transmission for a signal received
// at the time, rotated for the Earth's turn during the travel.
bool SatPositionForReceiver(TQVX_EphemArrayRT& store, const Xyz& receiver, gnss::models::SatNumber sat, double extraDelay,
                            double travelTime, gnss::models::GpsTime reception, Xyz& result);

class TQVX_MissionPoints {
public:
    // With useEphemerides the positions come from the store (set by the
    // caller or created on the database).
    TQVX_MissionPoints(TXNV_Database* database, bool useEphemerides);
    ~TQVX_MissionPoints();

    int Count() const { return static_cast<int>(points_.size()); }
    void SetCount(int n);
    TQVX_MissionPoint* Items(int index);
    int IndexOf(const TQVX_MissionPoint* point) const;
    void Delete(int index);
    void SetAllPoints(bool flag);
    void SetCurrentPoint(int index);

    // Replaces the stored plan in one transaction: all or nothing.
    void SaveToDatabase();
    void LoadFromDatabase(int projectCutOff);
    // The tracks of a record set (one point at its position) or a vector
    // (its two sites) over the object's interval with its satellites. An
    // object without a position or site leaves the plan as it was and
    // returns false with the reason; other kinds change nothing.
    bool SetFromObject(TQVX_Feature& object, int projectCutOff, std::string* reason = nullptr);

    void ComputeSatellitePositions();
    void ComputeAzEl();
    void ComputeDOP();
    bool ComputeDopAt(double lon, double lat, double height, gnss::models::GpsTime t, DopValues& dop);
    // Days from GPSTimeBeg to the nearest almanac of the system (1 GPS, 2
    // GLONASS); -1 without one or with ephemerides.
    int AlmanacAgeDays(int system) const;

    TXNV_Database* Database;
    bool UseEphemerides;
    std::unique_ptr<TQVX_EphemArrayRT> Ephemerides;
    bool AllPoints = false;
    int CurrentPoint = 0, FirstPoint = 0, LastPoint = 0;
    gnss::models::GpsTime GPSTimeBeg = 0, GPSTimeEnd = 0, CurrentTime = 0;
    int CutOffAngle = 10;
    gnss::models::GpsTime TimeStep = 600000;
    std::vector<TMP_Epoch> Epochs;
    TQVX_SatArrayNew Satellites;

private:
    std::vector<std::unique_ptr<TQVX_MissionPoint>> points_;
};

}  // namespace qvx
