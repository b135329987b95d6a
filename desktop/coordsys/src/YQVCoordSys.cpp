#include "coordsys/YQVCoordSys.h"

#include "coordsys/CoordSysServices.h"
#include "coordsys/CoordinateSystemDB.h"
#include "coordsys/DefinitionText.h"
#include "coordsys/TransformListReaders.h"
#include "coordsys/XmlScanner.h"

#include "core/Database.h"
#include "core/Exceptions.h"
#include "core/Units.h"
#include "core/Wgs84Definitions.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace qvx {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kRadToDeg = 180.0 / std::numbers::pi;
constexpr double kDegToRad = std::numbers::pi / 180.0;

CrsFactory& FactorySlot() {
    static CrsFactory factory = nullptr;
    return factory;
}

constexpr const char* kIdentityDefinition =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><TRANSFORM_LIST SOURCE_COORDINATE_SYSTEM_NAME=\"WGS 84\" "
    "SOURCE_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\" SOURCE_COORDINATE_SYSTEM_ZN=\"\" SOURCE_VERTICAL_SYSTEM_ID=\"\" "
    "SOURCE_VERTICAL_SYSTEM_ZN=\"\" TARGET_COORDINATE_SYSTEM_NAME=\"WGS 84\" "
    "TARGET_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\" TARGET_COORDINATE_SYSTEM_ZN=\"\" TARGET_VERTICAL_SYSTEM_ID=\"\" "
    "TARGET_VERTICAL_SYSTEM_ZN=\"\" LANGUAGE_ID=\"en-US\"><TRANSFORM NAME=\"Identical Transformation\" "
    "selected=\"true\"><MDL_IDENTICAL /></TRANSFORM></TRANSFORM_LIST>";

char ThirdLetter(const std::string& id) {
    return id.size() >= 3 ? static_cast<char>(std::toupper(static_cast<unsigned char>(id[2]))) : '\0';
}

}  // namespace

// --- factory and epoch -------------------------------------------------------

CrsFactory ProcessFactory() {
    if (!FactorySlot()) FactorySlot() = CreateFactory();
    return FactorySlot();
}

bool HasProcessFactory() { return FactorySlot() != nullptr; }

void ReleaseFactory() {
    if (!FactorySlot()) return;
    FreeFactory(FactorySlot());
    FactorySlot() = nullptr;
}

void ApplyTransformationEpoch() {
    double epoch = 2010.0;
    const auto& s = Services();
    if (s.ProjectDatabase && s.ProjectDatabase() && s.ProjectReferenceEpoch) {
        const double e = s.ProjectReferenceEpoch();
        if (e != 0) epoch = e;
    }
    SetTransformationEpoch(epoch);
}

std::string FetchTransListRec(const RTransList& r) {
    CrsFactory f = ProcessFactory();
    ApplyTransformationEpoch();
    return FetchTransList(f, r[1], r[2], r[3], r[4], r[5], r[6].empty() ? std::string("CSG_WGS_84") : r[6], r[7], r[8],
                          r[9], r[10], r[12]);
}

std::string FetchGeoidList(const std::string&, const std::string& verticalId, const std::string& verticalZone,
                           const std::string& language) {
    return FetchGeoids(ProcessFactory(), verticalId, verticalZone, language);
}

std::string NamesOfIds(const std::string& targetId, const std::string& targetZone) {
    TCoordinateSystemDB db;
    db.Connect();
    return db.GetLocalizedName(targetId) + " / " + (targetZone.empty() ? std::string() : db.GetLocalizedName(targetZone));
}

// --- creation and loading ---------------------------------------------------

TQVX_YQVCoordSys::TQVX_YQVCoordSys() {
    ResetTexts();
    TargetId = "CSG_WGS_84";
    FetchAndBuild();
    EcefTransform.reset(CreateTransform(wgs84::GeocentricDefinition()));
}

void TQVX_YQVCoordSys::ResetTexts() {
    DbPath = CrsDatabasePath();
    SourceId = "CSG_WGS_84";
    SourceZone.clear();
    SourceVerticalId.clear();
    SourceVerticalZone.clear();
    SourceTransformationId.clear();
    TargetId.clear();
    TargetZone.clear();
    TargetVerticalId.clear();
    TargetVerticalZone.clear();
    TransformationId.clear();
    Language = "en-US";
}

RTransList TQVX_YQVCoordSys::Request() const {
    return {DbPath, SourceId, SourceZone, SourceVerticalId, SourceVerticalZone, SourceTransformationId, TargetId,
            TargetZone, TargetVerticalId, TargetVerticalZone, TransformationId, Definition, Language};
}

void TQVX_YQVCoordSys::FetchAndBuild() {
    Transform.reset();
    CrsFactory f = ProcessFactory();
    ApplyTransformationEpoch();
    Definition = FetchTransList(f, SourceId, SourceZone, SourceVerticalId, SourceVerticalZone, SourceTransformationId,
                                TargetId, TargetZone, TargetVerticalId, TargetVerticalZone, TransformationId, Language);
    BuildTransform();
}

void TQVX_YQVCoordSys::BuildTransform() {
    Transform.reset(CreateTransform(Definition));
    UnitsPerMetre = {1, 1, 1};
    LinearUnit = ucMeter;
    if (!Transform || IsGeodetic() || IsECEF()) return;
    UnitsPerMetre = ReadGridUnits(Definition);
    LinearUnit = UnitCodeOfFactor(UnitsPerMetre[0]);
}

void TQVX_YQVCoordSys::BuildOrRaise() {
    BuildTransform();
    if (!Transform) throw ExceptionCoordSys("Can't create CoordSysTrans");
}

void TQVX_YQVCoordSys::LoadFromXml(std::string_view kind, std::string_view name, std::string_view definition) {
    Transform.reset();
    Name = name;
    Kind = kind;
    ResetTexts();
    Definition = definition;
    const TargetIds ids = ReadTargetIds(definition);
    TargetId = ids.Id;
    TargetZone = ids.Zone;
    TargetVerticalId = ids.VerticalId;
    TargetVerticalZone = ids.VerticalZone;
    if (Kind.empty()) Kind = KindTextOfId(TargetId);
    BuildOrRaise();
}

void TQVX_YQVCoordSys::AssignById(const std::string& targetId, const std::string& targetZone,
                                  const std::string& verticalId, const std::string& verticalZone,
                                  const std::string& transformationId) {
    Transform.reset();
    Name = NamesOfIds(targetId, targetZone);
    Kind = "GRID";
    ResetTexts();
    TargetId = targetId;
    TargetZone = targetZone;
    TargetVerticalId = verticalId;
    TargetVerticalZone = verticalZone;
    TransformationId = transformationId;
    FetchAndBuild();
    if (!Transform) throw ExceptionCoordSys("Can't create CoordSysTrans");
}

void TQVX_YQVCoordSys::LoadProjectRow() {
    Transform.reset();
    TXNV_Database* db = Services().ProjectDatabase ? Services().ProjectDatabase() : nullptr;
    if (!db) throw ExceptionCoordSys("Can't create CoordSysTrans");
    auto rs = db->OpenRecordsetBound("SELECT * FROM AldoraCoordSys WHERE CoordSysID = ?", {CoordSysID});
    if (rs->Eof()) {
        rs->AddNew();
        rs->SetValue("Name", "WGS84");
        rs->SetValue("Type", "GEODETIC");
        rs->SetValue("SystemID", "CSG_WGS_84");
        rs->SetValue("SystemZN", "");
        rs->SetValue("VSystemID", "");
        rs->SetValue("VSystemZN", "");
        rs->SetValue("Datum", kIdentityDefinition);
        // The all-zero GUID: the column stays Null, which reads as zero.
    } else {
        rs->Edit();
    }
    CoordSysID = rs->GetInteger("CoordSysID");
    Name = rs->GetString("Name");
    Kind = rs->GetString("Type");
    SysGuid = TGUID{};
    rs->GetGUID("SysGuid", SysGuid);
    ResetTexts();
    TargetId = rs->GetString("SystemID");
    TargetZone = rs->GetString("SystemZN");
    TargetVerticalId = rs->GetString("VSystemID");
    TargetVerticalZone = rs->GetString("VSystemZN");
    Definition = rs->GetString("Datum");
    rs->Update();
    BuildOrRaise();
}

// --- conversions --------------------------------------------------------------

void TQVX_YQVCoordSys::FromXYZ(double x, double y, double z, double& a, double& b, double& c) const {
    // An undefined input stays undefined: a point without height is shown as "None", not at height 0.
    if (std::isnan(x) || std::isnan(y) || std::isnan(z) || !Transform || !EcefTransform) {
        a = b = c = kNaN;
        return;
    }
    try {
        double lat = kNaN, lon = kNaN, h = kNaN;
        TransformInverse(EcefTransform.get(), x, y, z, lat, lon, h);
        TransformForward(Transform.get(), lat, lon, h, a, b, c);
        ToMetres(a, b, c);
    } catch (...) {
        a = b = c = kNaN;
    }
}

void TQVX_YQVCoordSys::ToMetres(double& a, double& b, double& c) const {
    a /= UnitsPerMetre[0];
    b /= UnitsPerMetre[1];
    c /= UnitsPerMetre[2];
}

void TQVX_YQVCoordSys::FromBLH(double latitude, double longitude, double height, double& a, double& b,
                               double& c) const {
    try {
        TransformForward(Transform.get(), latitude * kDegToRad, longitude * kDegToRad, height, a, b, c);
        ToMetres(a, b, c);
    } catch (...) {
    }
}

void TQVX_YQVCoordSys::ToBLH(double a, double b, double c, double& latitude, double& longitude, double& height) const {
    try {
        TransformInverse(Transform.get(), a * UnitsPerMetre[0], b * UnitsPerMetre[1], c * UnitsPerMetre[2], latitude,
                         longitude, height);
    } catch (...) {
    }
    latitude *= kRadToDeg;
    longitude *= kRadToDeg;
}

void TQVX_YQVCoordSys::ToXYZ(double a, double b, double c, double& x, double& y, double& z) const {
    try {
        double lat = kNaN, lon = kNaN, h = kNaN;
        TransformInverse(Transform.get(), a * UnitsPerMetre[0], b * UnitsPerMetre[1], c * UnitsPerMetre[2], lat, lon,
                         h);
        TransformForward(EcefTransform.get(), lat, lon, h, x, y, z);
    } catch (...) {
    }
}

void TQVX_YQVCoordSys::GeodeticToEcef(double latitude, double longitude, double height, double& x, double& y,
                                      double& z) const {
    x = y = z = kNaN;
    TransformForward(EcefTransform.get(), latitude * kDegToRad, longitude * kDegToRad, height, x, y, z);
}

void TQVX_YQVCoordSys::EcefToGeodetic(double x, double y, double z, double& latitude, double& longitude,
                                      double& height) const {
    latitude = longitude = height = kNaN;
    TransformInverse(EcefTransform.get(), x, y, z, latitude, longitude, height);
}

// --- kind ---------------------------------------------------------------------

bool TQVX_YQVCoordSys::IsGeodetic() const { return ThirdLetter(TargetId) == 'G'; }
bool TQVX_YQVCoordSys::IsECEF() const { return ThirdLetter(TargetId) == 'E'; }
int TQVX_YQVCoordSys::GetKind() const { return IsGeodetic() ? 1 : IsECEF() ? 0 : 2; }
std::string TQVX_YQVCoordSys::KindLetter() const { return TargetId.size() >= 3 ? TargetId.substr(2, 1) : std::string(); }

std::string TQVX_YQVCoordSys::SystemNamePart() const {
    const size_t p = Name.find('/');
    return TrimControls(p == std::string::npos ? std::string_view(Name) : std::string_view(Name).substr(0, p));
}

std::string TQVX_YQVCoordSys::ZoneNamePart() const {
    const size_t p = Name.find('/');
    if (p == std::string::npos) return {};
    const size_t q = Name.find('/', p + 1);
    return TrimControls(std::string_view(Name).substr(p + 1, q == std::string::npos ? std::string::npos : q - p - 1));
}

std::string TQVX_YQVCoordSys::GeoidName() const {
    const auto d = DescribeDefinitionOnce(Definition);
    return d[2].empty() ? std::string() : d[9];
}

std::unique_ptr<TQVX_YQVCoordSys> TQVX_YQVCoordSys::CreateEcefOnSameEllipsoid(const TQVX_YQVCoordSys& system) {
    XmlScanner s;
    if (!s.Load(system.Definition)) return nullptr;
    std::string a, f;
    bool found = false, firstModel = true, firstIsGeodetic = false;
    while (s.Scan()) {
        const XmlPart& p = s.Current();
        if (p.kind != XmlPart::StartTag && p.kind != XmlPart::EmptyTag) continue;
        const bool model = p.name.rfind("MDL_", 0) == 0 || p.name.rfind("MPR_", 0) == 0;
        if (p.Is("MDL_GEODETIC")) {
            // The first element when it leads the models, otherwise the last one.
            if (!firstIsGeodetic) {
                a = p.Attribute("PAR_SEMI_MAJOR_AXIS");
                f = p.Attribute("PAR_FLATTENING");
                found = true;
            }
            if (firstModel) firstIsGeodetic = true;
        }
        if (model) firstModel = false;
    }
    if (!found) return nullptr;
    const std::string body = "\t\t<MDL_GEODETIC PAR_SEMI_MAJOR_AXIS=\"" + XmlEscape(a, xml::Context::Attribute) + "\" PAR_FLATTENING=\"" +
                             XmlEscape(f, xml::Context::Attribute) +
                             "\" PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE=\"0\" forward=\"false\"/>\r\n";
    auto result = std::make_unique<TQVX_YQVCoordSys>();
    result->LoadFromXml("", "ECEF", BuildTransformListXml("", "CSE_", "", "", body));
    return result;
}

std::string IdentityDefinition() { return kIdentityDefinition; }

}  // namespace qvx
