/*
 * Holds the settings of one project and moves them between memory and its row in the Project
 * table, together with the geoid model and display coordinate system that go with them. Load fills
 * the scenario part through LoadFields, then builds the display system, geoid, engine settings and
 * layer styles; SaveProject writes the row back. Geoid and display objects come from registered
 * factories, so a factory has to be set before Load for its object to exist. MakeCurrent publishes
 * the project and its satellite list in the shared context, and the destructor withdraws them.
 */
#include "project/ProjectProperties.h"
#include "utils/Text.h"

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/Folders.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "core/Units.h"
#include "project/Feature.h"

#include <filesystem>
#include <span>
#include <limits>

namespace qvx {

// Reads from the row the recordset stands on and does not move it. With no row the early return
// leaves the members at their present values.
void TQVX_AdjustKinematicParams::LoadFields(TXNV_Recordset& rs) {
    if (rs.Eof()) return;
    UseWeightByDistance = rs.GetBoolean("UseWeightByDistance");
    FixedPriority = rs.GetBoolean("FixedPriority");
    UseFloat = rs.GetBoolean("UseFloat");
    MaxDist = rs.GetInteger("MaxDist");
    MaxFixedDist = rs.GetInteger("MaxFixedDist");
    MaxFloatDist = rs.GetInteger("MaxFloatDist");
}

// The caller must have put the row in AddNew or Edit mode and must call Update afterwards, as
// SaveProject does; nothing is committed here.
void TQVX_AdjustKinematicParams::SaveFields(TXNV_Recordset& rs) const {
    rs.SetValue("UseWeightByDistance", UseWeightByDistance);
    rs.SetValue("FixedPriority", FixedPriority);
    rs.SetValue("UseFloat", UseFloat);
    rs.SetValue("MaxDist", MaxDist);
    rs.SetValue("MaxFixedDist", MaxFixedDist);
    rs.SetValue("MaxFloatDist", MaxFloatDist);
}

// The base constructor takes only the main database, so ParamDatabase is assigned in the body. It
// has to be in place before Load, because the datum, geoid and display lookups all use it.
TQVX_ProjectProperties::TQVX_ProjectProperties(TXNV_Database* database, TXNV_Database* paramDatabase)
    : TQVX_Scenario(database),
      StaticSettings(std::make_unique<TQVX_ProcessSettings>(database)),
      KinematicSettings(std::make_unique<TQVX_ProcessSettings>(database)) {
    ParamDatabase = paramDatabase;
}

TQVX_ProjectProperties::~TQVX_ProjectProperties() {
    // Only the project that is still current clears the context, so destroying an older one leaves
    // a newer one published. The body runs before the base class frees Sats, so the shared list
    // pointer is cleared while the list still exists.
    if (ProjectContext().Properties == this) {
        ProjectContext().Properties = nullptr;
        SetProjectSatelliteList(nullptr);
    }
}

// The context gets raw pointers and owns nothing. LoadFields refills the Sats object in place, so
// the published list pointer stays valid across a reload.
void TQVX_ProjectProperties::MakeCurrent() {
    ProjectContext().Properties = this;
    SetProjectSatelliteList(Sats.get());
}

// Both engine settings objects were given the database at construction, so they must be switched
// along with the scenario or they would go on using the previous one.
void TQVX_ProjectProperties::SetDatabase(TXNV_Database* database) {
    TQVX_Scenario::SetDatabase(database);
    StaticSettings->SetDatabase(database);
    KinematicSettings->SetDatabase(database);
}

bool TQVX_ProjectProperties::Load(int32_t projectID, bool loadGeoid) {
    // A name, a file or a nonzero ID is enough to go on, but the row itself is looked up by
    // projectID alone. A false return, here or for a missing row, leaves the properties unchanged.
    if ((ProjectName.empty() && projectID == 0 && ProjectFile.empty()) || !Database) return false;
    auto rs = Database->OpenRecordsetBound("SELECT * FROM [Project] WHERE ProjID = ?", {projectID});
    if (rs->Eof()) return false;
    Comment = rs->GetString("Comment");
    const dao::Variant created = rs->GetValue("CreationDate");
    CreationDate = created.IsNull() ? 0 : created.AsDouble();
    ReferenceEpoch = rs->GetDouble("ProjectReferenceEpoch");
    try {
        if (!rs->GetValue("_GUID").IsNull()) rs->GetGUID("_GUID", GUID);
    } catch (const std::exception&) {
        // a damaged GUID keeps the one in memory
    }
    // Must run before SetDisplayCoordSys: it sets UserDatumID, which is handed to the display
    // factory there.
    LoadFields(*rs);
    SetDisplayCoordSys(rs->GetInteger("DisplayCoordSysID"));
    Alpha = rs->GetInteger("Alpha");
    AlphaTau = rs->GetInteger("AlphaTau");
    Tau = rs->GetDouble("Tau");
    Mu = rs->GetDouble("Mu");
    ChiSquareHigh = rs->GetDouble("ChiSquareHigh");
    ChiSquareLow = rs->GetDouble("ChiSquareLow");
    AdjustmentMethod = static_cast<uint8_t>(rs->GetInteger("AdjustmentMethod"));
    AdjustmentMode = static_cast<uint8_t>(rs->GetInteger("AdjustmentMode"));
    AdjustmentStiffMode = static_cast<uint8_t>(rs->GetInteger("AdjustmentStiffMode"));
    TransformationType = static_cast<uint8_t>(rs->GetInteger("TransformationType"));
    BlundersInXYZ = rs->GetBoolean("BlundersInXYZ");
    Mode2D = rs->GetBoolean("Mode2D");
    TauTest = rs->GetBoolean("TauTest");
    LoopTest = rs->GetBoolean("LoopTest");
    LoopHE = rs->GetDouble("LoopHE");
    LoopHA = rs->GetDouble("LoopHA");
    LoopVE = rs->GetDouble("LoopVE");
    LoopVA = rs->GetDouble("LoopVA");
    // Without loadGeoid only the name is taken over, so no model is opened and no message box can
    // appear; Geoid and GeoidSource stay as they were.
    if (loadGeoid)
        SetGeoid(rs->GetString("GeoidName"));
    else
        GeoidName = rs->GetString("GeoidName");
    // The engines go through their setters because these replace out-of-range numbers and load the
    // matching default settings.
    SetStaticEngine(rs->GetInteger("StaticEngine"));
    SetKinematicEngine(rs->GetInteger("KinematicEngine"));
    KinematicParams.LoadFields(*rs);
    // These two columns may be absent from the table; then the values become false and 0 instead
    // of keeping what an earlier project had.
    ShowSatellites = rs->Recordset()->FieldIndex("ShowSatellites") >= 0 && rs->GetBoolean("ShowSatellites");
    ReadoutCoordSysID = rs->Recordset()->FieldIndex("ReadoutCoordSysID") >= 0 ? rs->GetInteger("ReadoutCoordSysID") : 0;
    rs.reset();
    CreateEngineStyles();
    return true;
}

void TQVX_ProjectProperties::SaveProject(int32_t projectID) {
    // The column is added before the recordset is opened, since the SELECT * must already include
    // it for the unconditional ShowSatellites write below. ReadoutCoordSysID is not added, only
    // written where it exists.
    if (!Database->FieldExists("Project", "ShowSatellites")) {
        const RFieldDesc field{"ShowSatellites", dao::dbBoolean, 0};
        Database->AddFields("Project", std::span<const RFieldDesc>(&field, 1));
    }
    auto rs = Database->OpenRecordsetBound("SELECT * FROM [Project] WHERE ProjID = ?", {projectID});
    if (rs->Eof()) {
        rs->AddNew();
        rs->SetValue("ProjID", projectID);
    } else {
        rs->Edit();
    }
    rs->SetValue("Path", ProjectFolder);
    rs->SetValue("Comment", Comment);
    rs->SetGUID("_GUID", GUID);
    rs->SetValue("CreationDate", dao::Date{CreationDate});
    rs->SetValue("ProjectReferenceEpoch", ReferenceEpoch);
    SaveFields(*rs);
    rs->SetValue("DisplayCoordSysID", DisplayCoordSysID);
    rs->SetValue("Alpha", Alpha);
    rs->SetValue("AlphaTau", AlphaTau);
    rs->SetValue("Tau", Tau);
    rs->SetValue("Mu", Mu);
    rs->SetValue("ChiSquareHigh", ChiSquareHigh);
    rs->SetValue("ChiSquareLow", ChiSquareLow);
    // uint8_t is a character type in C++, so these values are cast to int to be stored as numbers.
    rs->SetValue("AdjustmentMethod", static_cast<int>(AdjustmentMethod));
    rs->SetValue("AdjustmentMode", static_cast<int>(AdjustmentMode));
    rs->SetValue("AdjustmentStiffMode", static_cast<int>(AdjustmentStiffMode));
    rs->SetValue("TransformationType", static_cast<int>(TransformationType));
    rs->SetValue("BlundersInXYZ", BlundersInXYZ);
    rs->SetValue("Mode2D", Mode2D);
    rs->SetValue("TauTest", TauTest);
    rs->SetValue("LoopTest", LoopTest);
    rs->SetValue("LoopHE", LoopHE);
    rs->SetValue("LoopHA", LoopHA);
    rs->SetValue("LoopVE", LoopVE);
    rs->SetValue("LoopVA", LoopVA);
    KinematicParams.SaveFields(*rs);
    rs->SetValue("GeoidName", GeoidName);
    rs->SetValue("StaticEngine", static_cast<int>(StaticEngine));
    rs->SetValue("KinematicEngine", static_cast<int>(KinematicEngine));
    rs->SetValue("ShowSatellites", ShowSatellites);
    if (rs->Recordset()->FieldIndex("ReadoutCoordSysID") >= 0) rs->SetValue("ReadoutCoordSysID", ReadoutCoordSysID);
    rs->Update();
}

void TQVX_ProjectProperties::SetStaticEngine(int n) {
    // 3 and 4, the baseline engine named, process with the static engine's settings.
    StaticEngine = static_cast<uint8_t>(n == 0 || n > kRtklibStaticEngine ? 2 : n);
    // The database is passed on first because LoadDefault reads through it. With n = 0 the engine
    // becomes 2; a named baseline engine keeps its own number in StaticEngine while the settings
    // loaded are those of 2.
    StaticSettings->SetDatabase(Database);
    StaticSettings->LoadDefault(StaticEngine >= kOwnStaticEngine ? 2 : StaticEngine, true);
}

void TQVX_ProjectProperties::SetKinematicEngine(int n) {
    // Only 1 and 2 are kept as given; 0 and larger numbers become 1, so 3 selects engine 1.
    KinematicEngine = static_cast<uint8_t>(n == 0 || n > 2 ? 1 : n);
    KinematicSettings->SetDatabase(Database);
    KinematicSettings->LoadDefault(KinematicEngine, false);
}

void TQVX_ProjectProperties::SetReferenceEpoch(double epoch) {
    // An unchanged epoch returns early and costs no database write.
    if (epoch == ReferenceEpoch) return;
    ReferenceEpoch = epoch;
    // bound, so the stored epoch keeps every digit
    Database->ExecuteBound("UPDATE [Project] SET ProjectReferenceEpoch = ?", {epoch});
}

void TQVX_ProjectProperties::SetProjectPath(const std::string& path) {
    namespace fs = std::filesystem;
    ProjectFile = path;
    const fs::path p(path);
    // For "/data/jobs/site.v2.db" the name is "site.v2", as only the last extension is dropped,
    // and the folder is "/data/jobs/". A bare "site.db" gives an empty folder, not "/".
    ProjectName = p.stem().string();
    ProjectFolder = p.has_parent_path() ? p.parent_path().string() + "/" : std::string();
}

namespace {
// A function-local static is created on first use, so a factory can be registered even during
// static initialization of another source file. Until then it is empty, which SetGeoid tests.
GeoidModelFactory& GeoidFactory() {
    static GeoidModelFactory factory;
    return factory;
}
}  // namespace

void SetGeoidModelFactory(GeoidModelFactory factory) { GeoidFactory() = std::move(factory); }

// The old model is dropped first, so no path out of here leaves a model belonging to another name.
// If the factory throws, the name is cleared too, and the next SaveProject stores an empty
// GeoidName.
void TQVX_ProjectProperties::SetGeoid(const std::string& name) {
    Geoid.reset();
    FindGeoidSource(name);
    if (GeoidSource == GeoidKind::None || !GeoidFactory()) return;
    const std::string grid = (std::filesystem::path(GetGeoDataDir()) / (text::Trim(name) + ".GRD")).string();
    const int kind = GeoidSource == GeoidKind::Egm96 ? 1 : GeoidSource == GeoidKind::Grid ? 2 : 3;
    try {
        Geoid = GeoidFactory()(ParamDatabase, kind, text::Trim(name), grid);
    } catch (const std::exception& e) {
        Geoid.reset();
        GeoidName.clear();
        GeoidSource = GeoidKind::None;
        MessageBoxFmt("%s", {std::string(e.what())}, MsgDlgType::Error, {MsgDlgBtn::OK});
    }
}

double TQVX_ProjectProperties::GeoidHeight(int32_t coordSysId, double latitude, double longitude) const {
    // NaN stands for "no height", both without a model and when the model throws, so callers must
    // test with isnan; comparing with NaN is always false.
    if (!Geoid) return std::numeric_limits<double>::quiet_NaN();
    try {
        return Geoid->Height(coordSysId, latitude, longitude);
    } catch (const std::exception&) {
        return std::numeric_limits<double>::quiet_NaN();
    }
}

void TQVX_ProjectProperties::FindGeoidSource(const std::string& name) {
    // The geoid models live with the coordinate systems; here the name is
    // checked against what can serve it: EGM96, a grid file in the GeoData
    // folder or a local geoid of the parameter database.
    GeoidName = name;
    // The name is kept even when nothing can serve it; only the source tells whether it was found.
    // The order decides which wins: EGM96 (exact upper case), then a grid file, then a local
    // geoid.
    GeoidSource = GeoidKind::None;
    const std::string trimmed = text::Trim(name);
    if (trimmed.empty()) return;
    if (trimmed == "EGM96") {
        GeoidSource = GeoidKind::Egm96;
        return;
    }
    // a name from the database never leaves the GeoData folder
    const bool plainName = trimmed.find_first_of("/\\") == std::string::npos && trimmed.find("..") == std::string::npos;
    const std::string grid = (std::filesystem::path(GetGeoDataDir()) / (name + ".GRD")).string();
    std::error_code ec;
    // The error_code overload reports an unreadable path as "not a file" instead of throwing. A
    // name with a slash or ".." skips the grid and is still looked up in the table.
    if (plainName && std::filesystem::is_regular_file(grid, ec)) {
        GeoidSource = GeoidKind::Grid;
        return;
    }
    if (ParamDatabase) {
        dao::Variant id;
        ParamDatabase->QueryValueBound("SELECT ID FROM [LocalGeoidHeader] WHERE GeoidName = ?", {name}, 0, id);
        if (!id.IsNull()) {
            GeoidSource = GeoidKind::Local;
            return;
        }
    }
    const std::string text = GetStr(407);
    MessageBoxFmt(text.empty() ? "File \"%s\" not exists" : text, {grid}, MsgDlgType::Warning, {MsgDlgBtn::OK});
}

void TQVX_ProjectProperties::CreateEngineStyles() {
    // Modes 1 to 10 index the array directly, so element 0 is not filled. A null entry means that
    // the mode has no stored style, which is also the result for all modes without a database.
    for (int mode = 1; mode <= 10; ++mode) {
        auto& entry = EngineStyles[static_cast<size_t>(mode)];
        if (!entry) entry = std::make_unique<TXNV_LayerProps>();
        if (!Database || !entry->LoadByEngineMode(*Database, mode)) entry.reset();
    }
}

void TQVX_ProjectProperties::DeleteEngineStyle(int mode) {
    // Removes the stored rows only; the entry in EngineStyles stays until CreateEngineStyles runs
    // again.
    Database->ExecuteBound("DELETE FROM [LayerProps] WHERE EngineMode = ?", {mode});
}

// Returns 0 for a map system of kind E, 1 for G and 2 for any other. Without a map system the
// display object decides, and with neither the answer is 1.
int TQVX_ProjectProperties::DisplayCoordKind() const {
    const TQVX_MapView* map = ProjectContext().MainMap;
    if (map && map->CoordSys()) {
        const char k = map->CoordSys()->Kind();
        return (k == 'G' || k == 'g') ? 1 : ((k == 'E' || k == 'e') ? 0 : 2);
    }
    return LegacyDisplay && !LegacyDisplay->Angular() ? 2 : 1;
}

namespace {
LegacyDisplayFactory& DisplayFactory() {
    static LegacyDisplayFactory factory;
    return factory;
}
}  // namespace

void SetLegacyDisplayFactory(LegacyDisplayFactory factory) { DisplayFactory() = std::move(factory); }

void TQVX_ProjectProperties::SetDisplayCoordSys(int32_t id) {
    DisplayCoordSysID = id;
    // The old display is released before the factory runs, so a throwing factory cannot leave one
    // that disagrees with DisplayCoordSysID. The new one gets UserDatumID as it is now; a later
    // datum change needs another call.
    LegacyDisplay.reset();
    if (DisplayFactory()) LegacyDisplay = DisplayFactory()(ParamDatabase, id, UserDatumID);
}

double TQVX_ProjectProperties::DisplayHeight(double x, double y, double z) const {
    // The exact origin means "no position" here, so it gives height 0 and is not converted.
    // FormatDisplayCoordinates treats it the same way and returns empty texts.
    if (x == 0 && y == 0 && z == 0) return 0;
    if (LegacyDisplay) return LegacyDisplay->DisplayHeight(x, y, z);
    return DisplaySystem.FromXYZ(x, y, z)[2];
}

void TQVX_ProjectProperties::UserToMapXYZ(double& x, double& y, double& z) const {
    if (LegacyDisplay) LegacyDisplay->UserToMapXYZ(x, y, z);
}

void TQVX_ProjectProperties::MapToUserXYZ(double& x, double& y, double& z) const {
    if (LegacyDisplay) LegacyDisplay->MapToUserXYZ(x, y, z);
}

void TQVX_ProjectProperties::GeodeticToUserDatum(double& lon, double& lat, double& h) const {
    // SetUserDatum leaves 0 for an unknown datum, so in that case the values pass through
    // unchanged.
    if (LegacyDisplay && UserDatumID > 0) LegacyDisplay->GeodeticToUserDatum(lon, lat, h);
}

namespace {
// "#" + sep + "###" + sep + "##0.0000": whole part grouped in threes by the separator.
std::string GroupedBy(double v, const std::string& sep) {
    std::string t = FormatGroupedNumber(v, 4, 4);
    // Each space of the formatted number is a group break and is replaced by the separator: with
    // sep "'" the text "1 234.5000" becomes "1'234.5000". An empty separator removes the grouping.
    std::string out;
    for (char c : t) out += c == ' ' ? sep : std::string(1, c);
    return out;
}
}  // namespace

void TQVX_ProjectProperties::FormatCoordinates(std::string& first, std::string& second, bool angular, const std::string& sep,
                                               bool captions, std::string& heightText, double height, double lat,
                                               double lon) const {
    // The first text comes from lon and the second from lat in both branches. Units are added only
    // to planar values with captions; the height has neither caption nor unit.
    if (angular) {
        first = captions ? text::Trim(GetStr(110)) + ": " : "";
        second = captions ? text::Trim(GetStr(109)) + ": " : "";
        first += DecimalDegrees ? LatLonToDegText(false, 8, lon) : LatLonToDMSText(false, 6, sep, true, lon);
        second += DecimalDegrees ? LatLonToDegText(true, 8, lat) : LatLonToDMSText(true, 6, sep, true, lat);
    } else {
        std::string unit;
        UnitNameRuEn(7, TQVX_ResStrings::Instance().LangID == 1049, unit);
        first = (captions ? GetStr(265) + ": " : "") + GroupedBy(lon, sep) + (captions ? " " + unit : "");
        second = (captions ? GetStr(267) + ": " : "") + GroupedBy(lat, sep) + (captions ? " " + unit : "");
    }
    heightText = FormatFloatPattern("0.0000", height);
}

void TQVX_ProjectProperties::FormatDisplayCoordinates(std::string& first, std::string& second, const std::string& sep,
                                                      bool captions, std::string& height, double x, double y, double z) const {
    first.clear(), second.clear(), height.clear();
    if (x == 0 && y == 0 && z == 0) return;
    if (LegacyDisplay) {
        // x, y and z are by-value copies, so this shift to the map datum does not reach the
        // caller. The result is ordered latitude, longitude, height, hence index 2 is passed
        // first.
        UserToMapXYZ(x, y, z);
        const Vec3 v = LegacyDisplay->FromXYZ(x, y, z);
        FormatCoordinates(first, second, LegacyDisplay->Angular(), sep, captions, height, v[2], v[0], v[1]);
        return;
    }
    const Vec3 blh = DisplaySystem.FromXYZ(x, y, z);
    FormatCoordinates(first, second, DisplaySystem.Kind() == 'G', sep, captions, height, blh[2], blh[0], blh[1]);
}

}  // namespace qvx
