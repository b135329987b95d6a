// What the height-profile page shows of a processed object: the per-epoch
// rows of a solution (RTK_Results), a record set (Epochs) or a kinematic
// triangle (RTK_Adjust), the quantity plotted per row, the SQL condition of
// a selection of row keys, enabling and disabling rows, the rows in a map
// area, and the database part of "Make stop" (epochs outside the selection
// disabled and the occupation split, in one transaction). Also the
// vertical profile of a road alignment with its parabolic curves.
#pragma once

#include "gnss/TimeScales.h"
#include "project/Occupation.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qvx {

class TXNV_Database;

// 0 none, 1 solution results, 2 record-set epochs, 3 triangle rows.
enum ProfileView : uint8_t { pvNone = 0, pvSolution = 1, pvRecordset = 2, pvTriangle = 3 };
// The view of a feature type code (5 solution, 3 record set, 7 triangle).
ProfileView ProfileViewOfType(int featureType);
const char* ProfileKeyField(ProfileView view);
const char* ProfileTable(ProfileView view);
const char* ProfileOwnerField(ProfileView view);

// "Latitude", "Longitude", "Height", "PDOP", "RMS", "Heading", "Pitch",
// "Satellite number" for codes 1..8; empty otherwise.
std::string ProfileModeName(int mode);
// The codes the mode box lists: 1..8, without 6 and 7 for a record set.
std::vector<int> ProfileModes(ProfileView view);

// An SQL condition selecting exactly the keys: runs of more than four
// consecutive keys (and a last run of two or more) as BETWEEN clauses, the
// others as one IN list. Empty for no keys.
std::string BuildKeyCondition(const std::string& keyField, const std::vector<int32_t>& keys);

struct RProfileRow {
    int32_t Key = 0;
    gnss::models::GpsTime Time = 0;
    bool Enabled = true;
    bool HasPosition = false;
    std::array<double, 3> Position{};  // ECEF, after the antenna reduction for epochs
    std::array<double, 3> Vector{};    // the baseline of a solution row
    std::array<double, 3> Base{};      // where the baseline starts
    double Pdop = 0, Rms = 0;
    int SatUsed = 0;
};

struct RProfileSource {
    ProfileView View = pvNone;
    int32_t ObjectID = 0;
    // Solutions: the base position the increments start from.
    std::array<double, 3> BasePosition{};
    bool HasBase = false;
    // Solutions between two kinematic record sets: each row's rover position
    // comes from the moving-base query (the best base of its epoch).
    bool MovingBase = false;
    // Record sets: the antenna's north, east and up offsets subtracted at each row.
    std::array<double, 3> AntennaNEU{};
    // Record sets: a static one reduces every row at its approximate position.
    bool StaticAt = false;
    std::array<double, 3> ApproximatePosition{};
};

// All rows of the object in time order, enabled or not.
std::vector<RProfileRow> LoadProfileRows(TXNV_Database& project, const RProfileSource& source);
// The antenna offset (north, east, up) as an ECEF vector at a point.
std::array<double, 3> AntennaVectorAt(const std::array<double, 3>& neu, const std::array<double, 3>& xyz);
// The value of a row in the mode; height by the display height function.
using DisplayHeightFn = std::function<double(double x, double y, double z)>;
std::optional<double> ProfileValue(int mode, const RProfileRow& row, const DisplayHeightFn& height);
// Latitude and longitude of a row's position, degrees.
bool RowLatLon(const RProfileRow& row, double& lat, double& lon);

// Sets Enabled of the object's rows whose keys are listed.
void SetProfileRowsEnabled(TXNV_Database& project, const RProfileSource& source, const std::vector<int32_t>& keys, bool enabled);
// Keys of the rows with a position inside the latitude/longitude box (only
// the enabled ones when asked).
std::vector<int32_t> RowsInArea(const std::vector<RProfileRow>& rows, double lat1, double lon1, double lat2, double lon2,
                                bool enabledOnly = true);
// The keys a map gesture leaves selected: a plain gesture takes the rows
// inside the box, an added one the selection and the rows inside, a
// removing one the selection without the rows inside.
std::vector<int32_t> MapAreaSelection(const std::vector<RProfileRow>& rows, const std::vector<int32_t>& selection, bool remove,
                                      bool add, double lat1, double lon1, double lat2, double lon2, bool enabledOnly);

// The enabled rows of the object inside the time windows (begin, end) of
// stops, in window order: for a solution its fixed rows only.
std::vector<int32_t> RowsInTimeWindows(TXNV_Database& project, const RProfileSource& source,
                                       const std::vector<std::pair<gnss::models::GpsTime, gnss::models::GpsTime>>& windows);

// "Make stop" over the selected epochs of a stop-and-go record set.
struct RMakeStopSpan {
    gnss::models::GpsTime Begin = 0, End = 0;
    int All = 0, Selected = 0, Intersections = 0;
    std::vector<int32_t> IntersectingStops;
    // The occupations of the record set's file reach over the whole span
    // without a gap; when not, no occupation can take the stop.
    bool Covered = false;
};
// Empty (Selected 0) when no epoch is selected.
RMakeStopSpan MakeStopSpan(TXNV_Database& project, int32_t recId, const std::vector<int32_t>& keys);
// At most maxBytes of UTF-8, never ending inside a character.
std::string CutUtf8(const std::string& text, size_t maxBytes);
// In one transaction: the record set's epochs of the span that are not
// selected are disabled; the occupation covering the span is replaced by
// its parts before and after the span and the new static occupation
// (name and comment cut to 50 and 255 bytes). The new occupation; none
// when no occupation covers the span (then nothing changes).
std::optional<TOccupationRecord> SplitOccupationForStop(TXNV_Database& project, int32_t recId, const std::vector<int32_t>& keys,
                                                        const RMakeStopSpan& span, TOccupationRecord record);

// The satellites of one epoch (SatHeader rows), and the observations of one
// of them: each type 1..18 present in its slot, in type order.
struct RProfileSatellite {
    int SatNum = 0, SatCode = 0;
    double Azimuth = 0, Elevation = 0;
};
std::vector<RProfileSatellite> EpochSatellites(TXNV_Database& project, int32_t epochId);
struct RProfileObservation {
    std::string Type;  // C1, CP, DC, P1, L1, D1, C2, CP2, DC2, P2, L2, D2, C5, L5, D5, CB, LB, DB
    double Value = 0;
    int LLI = 0, SigStrength = 0;
};
std::vector<RProfileObservation> EpochObservations(TXNV_Database& project, TXNV_Database* param, int32_t epochId, int satNum);

// The vertical profile of an alignment: vertices (station, elevation,
// curve length). "Road" draws each curve as the parabola between the
// tangents, step apart; "Line" joins the vertices.
struct RProfileVertex {
    double Station = 0, Elevation = 0, CurveLength = 0;
};
std::vector<std::pair<double, double>> AlignmentProfileLine(const std::vector<RProfileVertex>& vertices, bool road, double step);

}  // namespace qvx
