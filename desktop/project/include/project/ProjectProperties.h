// The open project's own settings: its Project row (comment, creation date,
// GUID, reference epoch in decimal years, the scenario options, network and
// loop-test settings, kinematic-adjustment parameters, geoid name, engines),
// the project file's name and folder, the map styles per processing mode,
// the default processing settings and the display of coordinates.
#pragma once

#include "core/ProgramRecordset.h"
#include "project/MapServices.h"
#include "project/ProcessSettings.h"
#include "project/Scenario.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace qvx {

// The display system of the legacy tables with its converter, heights and
// the project's user datum, made by the coordinate-system layer (installed
// at start-up; without it coordinates show in geographic WGS 84). Map
// coordinates are WGS 84 earth-centred.
class TQVX_LegacyDisplay : public TQVX_DisplayCoordSys {
public:
    // True for a latitude/longitude system.
    virtual bool Angular() const = 0;
    // The height of a point in the display datum and unit; 0 for (0, 0, 0).
    virtual double DisplayHeight(double x, double y, double z) const = 0;
    // Between the user datum and the map datum; nothing without a user datum.
    virtual void UserToMapXYZ(double& x, double& y, double& z) const = 0;
    virtual void MapToUserXYZ(double& x, double& y, double& z) const = 0;
    // Longitude, latitude (degrees) and height on WGS 84 to the same point
    // on the user datum's ellipsoid, in place; nothing without a user datum.
    virtual void GeodeticToUserDatum(double& /*lon*/, double& /*lat*/, double& /*h*/) const {}
    // A length in metres in the display system's unit of length.
    virtual double LengthFromMetres(double metres) const { return metres; }
};
using LegacyDisplayFactory =
    std::function<std::unique_ptr<TQVX_LegacyDisplay>(TXNV_Database* paramDatabase, int32_t coordSysId, int32_t userDatumId)>;
void SetLegacyDisplayFactory(LegacyDisplayFactory factory);

// The project's geoid model, made by the coordinate-system layer from the
// geoid name (installed at start-up; without it there is no geoid).
class TQVX_ProjectGeoid {
public:
    virtual ~TQVX_ProjectGeoid() = default;
    // The geoid height at a latitude and longitude (degrees) of a legacy
    // system, in that system's linear unit; NaN when it cannot be had.
    virtual double Height(int32_t coordSysId, double latitude, double longitude) = 0;
};
// Kind 1 EGM96, 2 a grid file, 3 a local geoid of that name. Raises when
// the model cannot be built.
using GeoidModelFactory = std::function<std::unique_ptr<TQVX_ProjectGeoid>(TXNV_Database* paramDatabase, int kind,
                                                                           const std::string& name, const std::string& gridFile)>;
void SetGeoidModelFactory(GeoidModelFactory factory);

// The kinematic adjustment's parameters of the Project row.
class TQVX_AdjustKinematicParams {
public:
    void LoadFields(TXNV_Recordset& rs);
    void SaveFields(TXNV_Recordset& rs) const;
    bool UseWeightByDistance = false, FixedPriority = false, UseFloat = false;
    int32_t MaxDist = 0, MaxFixedDist = 0, MaxFloatDist = 0;
};

// Project.StaticEngine: 1 and 2 (the stored default) process with the
// program's own engine, and with rnx2rtkp what it does not handle (moving
// base, code only); kOwnStaticEngine the own engine the same way;
// kRtklibStaticEngine rnx2rtkp for every vector. Older programs read 4 as
// 2, their default, which for them is rnx2rtkp too.
constexpr int kOwnStaticEngine = 3;
constexpr int kRtklibStaticEngine = 4;

class TQVX_ProjectProperties : public TQVX_Scenario {
public:
    TQVX_ProjectProperties(TXNV_Database* database, TXNV_Database* paramDatabase);
    ~TQVX_ProjectProperties() override;

    void SetDatabase(TXNV_Database* database) override;
    // False (fields kept) when there is no row of that id or no open database.
    bool Load(int32_t projectID, bool loadGeoid);
    void SaveProject(int32_t projectID);
    void SetStaticEngine(int n);
    void SetKinematicEngine(int n);
    // Stores the epoch at once, with its full precision.
    void SetReferenceEpoch(double epoch);
    void SetProjectPath(const std::string& path);
    // Also builds the geoid model when the coordinate-system layer is
    // installed; a failure is shown and leaves no geoid and no name.
    void SetGeoid(const std::string& name);
    // NaN without a geoid or when the model cannot answer (never a
    // real-looking 0).
    double GeoidHeight(int32_t coordSysId, double latitude, double longitude) const;
    void CreateEngineStyles();
    void DeleteEngineStyle(int mode);
    // Loads the display system of that legacy row and binds its converter.
    void SetDisplayCoordSys(int32_t id);
    // The display system's height of a map point (0 for (0, 0, 0)).
    double DisplayHeight(double x, double y, double z) const;
    void UserToMapXYZ(double& x, double& y, double& z) const;
    void MapToUserXYZ(double& x, double& y, double& z) const;
    // WGS 84 longitude, latitude (degrees) and ellipsoidal height to the
    // user datum, in place; left as they are without a known user datum.
    void GeodeticToUserDatum(double& lon, double& lat, double& h) const;
    // 0 ECEF, 1 geodetic, 2 grid.
    int DisplayCoordKind() const;
    // Display texts of coordinates in a system: longitude and latitude (in
    // degrees, minutes and seconds, or decimal degrees) for an angular
    // system, easting and northing grouped by the separator otherwise.
    void FormatCoordinates(std::string& first, std::string& second, bool angular, const std::string& separator, bool captions,
                           std::string& heightText, double height, double latOrNorthing, double lonOrEasting) const;
    // Display texts of ECEF coordinates; three empty texts for (0, 0, 0).
    // A length in metres in the unit of the display system (metres without one).
    double DisplayLength(double metres) const { return LegacyDisplay ? LegacyDisplay->LengthFromMetres(metres) : metres; }
    void FormatDisplayCoordinates(std::string& first, std::string& second, const std::string& separator, bool captions,
                                  std::string& height, double x, double y, double z) const;
    // Installs these properties as the open project's (satellite exclusions of new epochs included).
    void MakeCurrent();

    std::string ProjectFile, ProjectName, ProjectFolder;
    std::string GeoidName;
    // What serves the geoid name; none after a name that nothing serves.
    enum class GeoidKind { None, Egm96, Grid, Local };
    GeoidKind GeoidSource = GeoidKind::None;
    // Static: 1 and 2 the engines of the settings rows (ProcessSettings.Engine);
    // kOwnStaticEngine and kRtklibStaticEngine the baseline engine named,
    // with engine 2's settings.
    uint8_t StaticEngine = 2, KinematicEngine = 1;
    int32_t DisplayCoordSysID = 118;
    std::string Comment;
    double CreationDate = 0;
    TGUID GUID;
    int32_t Alpha = 0, AlphaTau = 0;
    double Tau = 0, Mu = 0, ChiSquareHigh = 0, ChiSquareLow = 0;
    uint8_t AdjustmentMethod = 0, AdjustmentMode = 0, AdjustmentStiffMode = 0, TransformationType = 0;
    bool BlundersInXYZ = false, TauTest = false, LoopTest = false, Mode2D = false;
    double LoopHE = 0, LoopHA = 0, LoopVE = 0, LoopVA = 0;
    TQVX_AdjustKinematicParams KinematicParams;
    std::array<std::unique_ptr<TXNV_LayerProps>, 11> EngineStyles;  // modes 1..10
    std::unique_ptr<TQVX_ProcessSettings> StaticSettings, KinematicSettings;
    double ReferenceEpoch = 0;
    // The height profile shows the satellites of the current epoch (its
    // "Satellites" button); column "ShowSatellites" of the Project row, added
    // on the first save to a project without it, which reads as off.
    bool ShowSatellites = false;
    // The project's own system of the map's readout and of the reports ("Set
    // as project system"): the CoordSysID of its AldoraCoordSys row; 0 for
    // none, and a row no longer there reads as none (the first system shows).
    int32_t ReadoutCoordSysID = 0;
    // Solutions show only fixed results ("Fixed only" of the layer tree).
    bool FixedOnly = true;
    // The program option for decimal degrees.
    bool DecimalDegrees = false;
    TQVX_GeographicWGS84 DisplaySystem;
    // The legacy display system when the coordinate-system layer is installed.
    std::unique_ptr<TQVX_LegacyDisplay> LegacyDisplay;
    std::unique_ptr<TQVX_ProjectGeoid> Geoid;

private:
    void FindGeoidSource(const std::string& name);
};

}  // namespace qvx
