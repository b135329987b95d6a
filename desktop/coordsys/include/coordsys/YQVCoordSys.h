// The desktop program's coordinate system: one TRANSFORM_LIST definition from
// WGS 84 to the system, with the two transforms the coordinate library builds
// (WGS 84 geodetic to earth-centred, and WGS 84 geodetic to the system), the
// identity the project and the favourites store, and the display of its
// values in the user's units and angle format. Also the process-wide factory
// of the coordinate library and its default epoch.
#pragma once

#include "coordsys/CSTrans.h"

#include "core/ProgramRecordset.h"
#include "core/TextRoutines.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qvx {

// The request of a transformation-list query: 0 database path, 1..4 the
// source ids, 5 source transformation, 6..9 the target ids, 10 target
// transformation (the chosen geoid), 11 result, 12 language.
using RTransList = std::array<std::string, 13>;

// The WGS 84 identity definition that project rows and systems without one take.
std::string IdentityDefinition();

// Sets the library's default epoch: the project's reference epoch when a
// project with one is open, else 2010.0.
void ApplyTransformationEpoch();
// Frees the process's factory (when there is one); the next need makes a new one.
void ReleaseFactory();
// The process's factory, made on first need.
CrsFactory ProcessFactory();
bool HasProcessFactory();
// "CSG_WGS_84" for an empty target id; the epoch is applied first.
std::string FetchTransListRec(const RTransList& request);
std::string FetchGeoidList(const std::string& databasePath, const std::string& verticalId, const std::string& verticalZone,
                           const std::string& language);

struct TransformDeleter {
    void operator()(void* t) const { DestroyTransform(t); }
};
using TransformPtr = std::unique_ptr<void, TransformDeleter>;

// WGS 84 geodetic as a seven-parameter transformation with zero parameters
// on the WGS 84 ellipsoid (attributes separated by tabs).
const std::string& Wgs84GeodeticDefinition();

class TQVX_YQVCoordSys {
public:
    // A WGS 84 geodetic system.
    TQVX_YQVCoordSys();
    virtual ~TQVX_YQVCoordSys() = default;
    TQVX_YQVCoordSys(const TQVX_YQVCoordSys&) = delete;
    TQVX_YQVCoordSys& operator=(const TQVX_YQVCoordSys&) = delete;

    virtual std::string DisplayName() const { return Name; }

    // --- loading (ExceptionCoordSys "Can't create CoordSysTrans" when no transform results)
    void LoadFromXml(std::string_view kind, std::string_view name, std::string_view definition);
    void AssignById(const std::string& targetId, const std::string& targetZone, const std::string& verticalId,
                    const std::string& verticalZone, const std::string& transformationId);
    // The project row CoordSysID of AldoraCoordSys (a WGS 84 row is added when there is none).
    void LoadProjectRow();

    // --- conversions; geodetic values of the library in radians
    void FromXYZ(double x, double y, double z, double& a, double& b, double& c) const;
    void FromBLH(double latitude, double longitude, double height, double& a, double& b, double& c) const;
    void ToBLH(double a, double b, double c, double& latitude, double& longitude, double& height) const;
    void ToXYZ(double a, double b, double c, double& x, double& y, double& z) const;
    void GeodeticToEcef(double latitude, double longitude, double height, double& x, double& y, double& z) const;
    void EcefToGeodetic(double x, double y, double z, double& latitude, double& longitude, double& height) const;

    // --- kind
    const std::string& GetDefinition() const { return Definition; }
    int GetKind() const;  // 0 ECEF, 1 geodetic, 2 otherwise
    bool IsGeodetic() const;
    bool IsECEF() const;
    bool IsPlane() const { return !IsGeodetic() && !IsECEF(); }
    bool IsGlobal() const { return !IsPlane(); }
    std::string KindLetter() const;
    std::string SystemNamePart() const;
    std::string ZoneNamePart() const;
    std::string GeoidName() const;
    // A system of kind "ECEF" on the system's ellipsoid and prime meridian
    // (FindSystemEllipsoid's); null when it cannot be known.
    static std::unique_ptr<TQVX_YQVCoordSys> CreateEcefOnSameEllipsoid(const TQVX_YQVCoordSys& system);

    // --- display (values in internal units: radians and metres)
    std::array<std::string, 3> FormatCoordinates(double a, double b, double c, bool captions, std::string_view format) const;
    std::string FormatAxis(std::string_view axis, double value) const;
    void ParseAxis(std::string_view axis, double& value) const;
    std::array<std::string, 9> FormatCoordinatesParts(int latitudeMode, int longitudeMode, std::string_view format, bool captions,
                                                      double a, double b, double c) const;
    std::array<std::string, 3> FormatValues(double a, double b, double c) const;
    std::array<std::string, 3> FormatLatLonDMS(double latitude, double longitude, double height, int decimals) const;
    void ToDisplayUnits(double& a, double& b, double& c, bool lengths) const;
    void ToSystemUnits(double& a, double& b, double& c, bool lengths) const;
    void FromDisplayUnits(double& a, double& b, double& c, bool lengths) const;
    void FromSystemUnits(double& a, double& b, double& c, bool lengths) const;
    void Describe(std::string& text) const;

    // --- built-in systems
    void AssignIgm95Utm(bool west);
    void AssignIgm95Geodetic();
    void AssignHungarianEov();
    void AssignLithuanianLks94();
    void AssignTurkeyItrf();
    void AssignObliqueStereographic(double latitude, double longitude);
    void AssignWithoutHtdp(const std::string& targetId, const std::string& targetZone);

    RTransList Request() const;
    // Units per metre of the plane values in the system's own unit (1 for
    // metres and for geodetic and Earth-centred systems).
    double GridUnitsPerMetre() const { return UnitsPerMetre[0]; }
    CrsTransform TransformHandle() const { return Transform.get(); }

    std::string DbPath, SourceId, SourceZone, SourceVerticalId, SourceVerticalZone, SourceTransformationId;
    std::string TargetId, TargetZone, TargetVerticalId, TargetVerticalZone, TransformationId;
    std::string Definition;
    std::string Language;
    int CoordSysID = 0;
    std::string Name;
    std::string Kind;
    int LinearUnit = 7;
    TGUID SysGuid;
    bool NeedDestroy = false;

protected:
    void ResetTexts();
    // Fetches the definition of the object's texts and builds Transform; no raise.
    void FetchAndBuild();
    void BuildOrRaise();
    // Builds Transform from Definition and takes the system's own linear unit
    // from it (LinearUnit and the factors below); no raise.
    void BuildTransform();
    // Transform's values of a plane system (in its own unit) to metres.
    void ToMetres(double& a, double& b, double& c) const;

    TransformPtr EcefTransform;
    TransformPtr Transform;
    // Units per metre of a plane system's three values as Transform gives
    // them (feet for a system in feet); the object's values are metres.
    std::array<double, 3> UnitsPerMetre{1, 1, 1};
};

// The ellipsoid and prime meridian a system's latitudes and longitudes are on.
struct SystemEllipsoid {
    double SemiMajorAxis = 0;
    double Flattening = 0;
    double PrimeMeridian = 0;  // radians east of Greenwich
    std::string Source;        // "definition" or "catalogue"
};

// The desktop's one answer to "which ellipsoid is this system on". A
// definition runs from WGS 84 to the system, so the selected transform is
// read from its last step back: the first step naming an ellipsoid on the
// system's side (a geodetic step or projection by its own parameters, a datum
// step by the end it leads to) answers. A grid shift (NTv2, NADCON) names
// neither datum's ellipsoid and ends the search; then, or when no step names
// one, the CRS database's entry of the target system answers (a grid's
// geodetic base, an Earth-centred system's geodetic twin). Empty when neither
// knows: never WGS 84 in its place.
std::optional<SystemEllipsoid> FindSystemEllipsoid(const TQVX_YQVCoordSys& system);
// The same for a definition text; the ids stand in when the text names no target.
std::optional<SystemEllipsoid> FindDefinitionEllipsoid(std::string_view definition, const std::string& targetId = {},
                                                       const std::string& targetZone = {});

class TQVX_YQVCoordSysReferencePoint : public TQVX_YQVCoordSys {
public:
    std::string DisplayName() const override { return Name + " (Reference)"; }
};

// "<names of target id> / <zone name>" from the CRS database.
std::string NamesOfIds(const std::string& targetId, const std::string& targetZone);

}  // namespace qvx
