#include "coordsys/YQVCoordSys.h"

#include "coordsys/CoordSysServices.h"
#include "coordsys/CoordinateSystemDB.h"
#include "coordsys/DefinitionText.h"
#include "coordsys/TransformListReaders.h"
#include "coordsys/XmlScanner.h"

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/Units.h"
#include "core/Wgs84Definitions.h"

#include <sqlbridge/ReadOnlyFile.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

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
    return FetchTransList(f, r[1], r[2], r[3], r[4], r[5], r[6].empty() ? std::string("CSG_WGS_84") : r[6], r[7], r[8], r[9],
                          r[10], r[12]);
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
    return {DbPath,   SourceId,   SourceZone,       SourceVerticalId,   SourceVerticalZone, SourceTransformationId,
            TargetId, TargetZone, TargetVerticalId, TargetVerticalZone, TransformationId,   Definition,
            Language};
}

void TQVX_YQVCoordSys::FetchAndBuild() {
    Transform.reset();
    CrsFactory f = ProcessFactory();
    ApplyTransformationEpoch();
    Definition = FetchTransList(f, SourceId, SourceZone, SourceVerticalId, SourceVerticalZone, SourceTransformationId, TargetId,
                                TargetZone, TargetVerticalId, TargetVerticalZone, TransformationId, Language);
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

void TQVX_YQVCoordSys::AssignById(const std::string& targetId, const std::string& targetZone, const std::string& verticalId,
                                  const std::string& verticalZone, const std::string& transformationId) {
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

void TQVX_YQVCoordSys::FromBLH(double latitude, double longitude, double height, double& a, double& b, double& c) const {
    try {
        TransformForward(Transform.get(), latitude * kDegToRad, longitude * kDegToRad, height, a, b, c);
        ToMetres(a, b, c);
    } catch (...) {
    }
}

void TQVX_YQVCoordSys::ToBLH(double a, double b, double c, double& latitude, double& longitude, double& height) const {
    try {
        TransformInverse(Transform.get(), a * UnitsPerMetre[0], b * UnitsPerMetre[1], c * UnitsPerMetre[2], latitude, longitude,
                         height);
    } catch (...) {
    }
    latitude *= kRadToDeg;
    longitude *= kRadToDeg;
}

void TQVX_YQVCoordSys::ToXYZ(double a, double b, double c, double& x, double& y, double& z) const {
    try {
        double lat = kNaN, lon = kNaN, h = kNaN;
        TransformInverse(Transform.get(), a * UnitsPerMetre[0], b * UnitsPerMetre[1], c * UnitsPerMetre[2], lat, lon, h);
        TransformForward(EcefTransform.get(), lat, lon, h, x, y, z);
    } catch (...) {
    }
}

void TQVX_YQVCoordSys::GeodeticToEcef(double latitude, double longitude, double height, double& x, double& y, double& z) const {
    x = y = z = kNaN;
    TransformForward(EcefTransform.get(), latitude * kDegToRad, longitude * kDegToRad, height, x, y, z);
}

void TQVX_YQVCoordSys::EcefToGeodetic(double x, double y, double z, double& latitude, double& longitude, double& height) const {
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

namespace {

// The shortest text that reads back as the same double.
std::string FormatRoundTrip(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// An attribute's number ('.' or ',' as the decimal sign); empty when the
// attribute is missing, blank or not a finite number.
std::optional<double> AttributeNumber(const XmlPart& p, const std::string& key) {
    std::string text = p.Attribute(key);
    for (char& c : text)
        if (c == ',') c = '.';
    const char* b = text.data();
    const char* e = b + text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(*b))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(e[-1]))) --e;
    if (b < e && *b == '+') ++b;
    double v = 0;
    const auto r = std::from_chars(b, e, v);
    if (b == e || r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The ellipsoid an element names for the latitudes and longitudes at its
// side towards the system: its own parameters (a geodetic step, a
// projection), or for a datum step the end it leads to when run forwards,
// the end it starts from when run backwards.
std::optional<SystemEllipsoid> NamedEllipsoid(const XmlPart& p) {
    auto read = [&p](const std::string& suffix) -> std::optional<SystemEllipsoid> {
        const auto a = AttributeNumber(p, "PAR_SEMI_MAJOR_AXIS" + suffix);
        const auto f = AttributeNumber(p, "PAR_FLATTENING" + suffix);
        if (!a || !f || *a <= 0 || *f < 0 || *f >= 1) return std::nullopt;
        SystemEllipsoid e;
        e.SemiMajorAxis = *a;
        e.Flattening = *f;
        e.PrimeMeridian = AttributeNumber(p, "PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE" + suffix).value_or(0.0);
        e.Source = "definition";
        return e;
    };
    if (auto own = read("")) return own;
    const std::string forward = p.Attribute("forward");
    if (SameTextNoCase(forward, "true")) return read("_TARGET");
    if (SameTextNoCase(forward, "false")) return read("_SOURCE");
    return std::nullopt;
}

// Steps that carry latitudes and longitudes from one datum to another without
// naming either ellipsoid.
bool IsGridShift(const XmlPart& p) { return p.Is("MDL_NTV2") || p.Is("MDL_NADCON"); }

// The models of the definition's selected transform, in their order (of the
// only transform when none is marked); false when the text is not readable.
bool SelectedModels(const std::string& definition, std::vector<XmlPart>& models) {
    XmlScanner s;
    if (!s.Load(definition)) return false;
    std::vector<XmlPart> first, chosen;
    int transforms = 0, depth = 0;
    bool selected = false, found = false;
    while (s.Scan()) {
        const XmlPart& p = s.Current();
        if (p.kind == XmlPart::EndTag) {
            if (p.Is("TRANSFORM") && depth > 0 && --depth == 0 && selected) found = true;
            continue;
        }
        if (p.kind != XmlPart::StartTag && p.kind != XmlPart::EmptyTag) continue;
        if (p.Is("TRANSFORM")) {
            if (depth == 0) {
                ++transforms;
                selected = !found && SameTextNoCase(p.Attribute("selected"), "true");
            }
            if (p.kind == XmlPart::StartTag) ++depth;
            continue;
        }
        if (depth == 0) continue;
        if (transforms == 1) first.push_back(p);
        if (selected && !found) chosen.push_back(p);
    }
    if (found || selected)
        models = std::move(chosen);
    else if (transforms == 1)
        models = std::move(first);
    else
        models.clear();
    return true;
}

// The CRS database's ellipsoid of a system: a geodetic system's own, an
// Earth-centred one's geodetic twin (CSE_ to CSG_), a grid's geodetic base
// (up to two levels of grids).
std::optional<SystemEllipsoid> CatalogueEllipsoid(const std::string& id, const std::string& zone) {
    if (id.empty() || CrsDatabasePath().empty()) return std::nullopt;
    std::optional<SystemEllipsoid> result;
    const sqlbridge::ReadOnlyFile file(CrsDatabasePath());
    if (sqlite3* crs = file.Handle()) {
        try {
            std::string systemId = id, systemZone = zone;
            // An Earth-centred system is on its geodetic twin's ellipsoid.
            if (ThirdLetter(systemId) == 'E') {
                systemId = "CSG_" + systemId.substr(std::min<size_t>(4, systemId.size()));
                systemZone.clear();
            }
            for (int level = 0; level < 3 && !result; ++level) {
                sqlbridge::Statement st(
                    crs,
                    "SELECT s.CoordinateSystemType, s.BaseSystemID, s.BaseSystemZN, e.SemiMajorAxis, e.Flattening, "
                    "p.GreenwichLongitude FROM CoordinateSystems s LEFT JOIN Ellipsoids e ON e.EllipsoidID = "
                    "s.EllipsoidID LEFT JOIN PrimeMeridians p ON p.PrimeMeridianID = s.PrimeMeridianID WHERE "
                    "s.CoordinateSystemID = ? AND s.CoordinateSystemZN = ?");
                st.BindText(1, systemId);
                st.BindText(2, systemZone);
                if (!st.Row()) break;
                const std::string type = st.Text(0);
                if (type == "GEODETIC") {
                    if (st.IsNull(3) || st.IsNull(4)) break;
                    SystemEllipsoid e;
                    e.SemiMajorAxis = st.Double(3);
                    e.Flattening = st.Double(4);
                    e.PrimeMeridian = st.IsNull(5) ? 0.0 : st.Double(5);
                    e.Source = "catalogue";
                    result = e;
                } else if (type == "GRID" && !st.Text(1).empty()) {
                    systemId = st.Text(1);
                    systemZone = st.Text(2);
                } else {
                    break;
                }
            }
        } catch (const std::exception&) {
            result.reset();
        }
    }
    return result;
}

}  // namespace

std::optional<SystemEllipsoid> FindDefinitionEllipsoid(std::string_view definition, const std::string& targetId,
                                                       const std::string& targetZone) {
    std::vector<XmlPart> models;
    if (!SelectedModels(std::string(definition), models)) return std::nullopt;
    // A definition runs from WGS 84 to the system: the system's end is the last step.
    for (auto it = models.rbegin(); it != models.rend(); ++it) {
        if (auto e = NamedEllipsoid(*it)) return e;
        if (IsGridShift(*it)) break;
    }
    // No step names it before a grid shift (or none at all): the system's own
    // entry in the CRS database.
    const TargetIds ids = ReadTargetIds(definition);
    return ids.Id.empty() ? CatalogueEllipsoid(targetId, targetZone) : CatalogueEllipsoid(ids.Id, ids.Zone);
}

std::optional<SystemEllipsoid> FindSystemEllipsoid(const TQVX_YQVCoordSys& system) {
    return FindDefinitionEllipsoid(system.Definition, system.TargetId, system.TargetZone);
}

std::unique_ptr<TQVX_YQVCoordSys> TQVX_YQVCoordSys::CreateEcefOnSameEllipsoid(const TQVX_YQVCoordSys& system) {
    const auto e = FindSystemEllipsoid(system);
    if (!e) return nullptr;
    const std::string body = "\t\t<MDL_GEODETIC PAR_SEMI_MAJOR_AXIS=\"" + FormatRoundTrip(e->SemiMajorAxis) +
                             "\" PAR_FLATTENING=\"" + FormatRoundTrip(e->Flattening) +
                             "\" PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE=\"" + FormatRoundTrip(e->PrimeMeridian) +
                             "\" forward=\"false\"/>\r\n";
    auto result = std::make_unique<TQVX_YQVCoordSys>();
    result->LoadFromXml("", "ECEF", BuildTransformListXml("", "CSE_", "", "", body));
    return result;
}

std::string IdentityDefinition() { return kIdentityDefinition; }

}  // namespace qvx
