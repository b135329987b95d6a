/*
 * Builds XML definitions (lists of transform elements) from the older Datum, CoordSys and
 * Ellipsoid rows and stores them in the newer tables. LegacyCoordSysDefinition chooses between a
 * local, a geographic and a projected form, and FindCoordSysByDatum turns its text into a row id,
 * reusing a row with the same definition. The reference point passes first give points a
 * definition and then compute their EX, EY and EZ through it, so they have to run in that order.
 * InstallLegacyUpgradeServices registers these steps for project upgrades and swaps the project
 * database in for the length of each one.
 */
#include "coordsys/legacy/LegacyDefinitions.h"
#include "utils/Text.h"

#include "coordsys/CoordSysServices.h"
#include "coordsys/DefinitionText.h"
#include "coordsys/QcsFiles.h"
#include "coordsys/XmlScanner.h"
#include "coordsys/YQVCoordSys.h"

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/Wgs84Texts.h"
#include "gnss/models/Geodesy.h"
#include "core/ProgramRecordset.h"
#include "core/TextRoutines.h"
#include "core/VersionControl.h"
#include "crsmath/ProjectionMethods.h"

#include <charconv>
#include <cmath>
#include <numbers>

namespace qvx {

namespace {

// Writes the value as it is, without escaping, which suits the number texts passed here;
// GeoidAdapterXml escapes its file name itself.
std::string Attr(std::string_view name, const std::string& value) { return " " + std::string(name) + "=\"" + value + "\""; }

TXNV_Database* ParamDb() { return Services().ParamDatabase ? Services().ParamDatabase() : nullptr; }
// Null when no project database is available; callers then fall back to another database.
TXNV_Database* ProjectDb() { return Services().ProjectDatabase ? Services().ProjectDatabase() : nullptr; }

// Makes two definitions that differ only in indentation or line ends compare equal in
// FindCoordSysByDatum. The result is for comparing, not for storing.
std::string Stripped(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') s += c;
    return s;
}

// Point ids of a comma-separated list; a piece that is not a whole number is refused.
std::vector<int> ParseIdList(const std::string& list) {
    std::vector<int> ids;
    size_t pos = 0;
    while (pos <= list.size()) {
        const size_t comma = std::min(list.find(',', pos), list.size());
        const std::string piece = text::Trim(std::string_view(list).substr(pos, comma - pos));
        // Empty pieces are skipped, so "1,,2" gives two ids and an empty text gives none, which
        // IdFilter takes as no restriction.
        if (!piece.empty()) {
            int v = 0;
            const auto r = std::from_chars(piece.data(), piece.data() + piece.size(), v);
            // Trailing characters, an explicit plus sign and values too large for int are refused,
            // so "12a" throws instead of selecting point 12.
            if (r.ec != std::errc() || r.ptr != piece.data() + piece.size()) throw ExceptionQVX("Bad point id \"" + piece + "\"");
            ids.push_back(v);
        }
        pos = comma + 1;
    }
    return ids;
}

// " AND PointID IN (?, ?, ...)" with the ids bound.
std::string IdFilter(const std::vector<int>& ids, std::vector<dao::Variant>& params) {
    // No ids means no filter, and so every point that meets the caller's own condition. The text
    // starts with AND and has to follow a WHERE condition; the ids are appended to params in the
    // order of their placeholders.
    if (ids.empty()) return {};
    std::string s = " AND PointID IN (";
    for (size_t i = 0; i < ids.size(); ++i) {
        s += i ? ", ?" : "?";
        params.emplace_back(ids[i]);
    }
    return s + ")";
}

// Found stays false without a database or a row. Because the query joins CoordSys, a datum that no
// coordinate system refers to is not found either. The ellipsoid numbers are returned as 15-digit
// texts so that a projection element added later repeats exactly the same digits.
DatumDefinitionResult DatumDefinitionOn(TXNV_Database* db, int datumId, bool earthCentred, bool elementsOnly, std::string name) {
    DatumDefinitionResult r;
    if (!db) return r;
    auto rs = db->OpenRecordsetBound(
        "SELECT Datum.DatumName, Ellipsoid.Name AS EllipsoidName, Datum.ShiftX, Datum.ShiftY, Datum.ShiftZ, "
        "Datum.RotateX, Datum.RotateY, Datum.RotateZ, Datum.ScaleAdjust, Datum.PrimeMeridian, Ellipsoid.SphA, "
        "Ellipsoid.SphF, Datum.DatumID, Ellipsoid.TransLib, Datum.TransLib AS DTransLib "
        "FROM (CoordSys INNER JOIN Datum ON CoordSys.RegionID = Datum.DatumID) "
        "INNER JOIN Ellipsoid ON Datum.EllipsoidID = Ellipsoid.EllipsoidID WHERE Datum.DatumID = ?",
        {datumId});
    if (rs->Eof()) return r;
    r.Found = true;
    const std::string datumName = rs->GetString("DatumName");
    r.SemiMajor = Number15(rs->GetDouble("SphA"));
    const double invF = rs->GetDouble("SphF");
    // SphF is the inverse flattening: 298.257223563 gives 0.00335281066474748. An inverse of 0
    // stands for a sphere and gives a flattening of 0.
    r.Flattening = Number15(invF != 0 ? 1 / invF : 0);
    r.PrimeMeridian = Number15(rs->GetDouble("PrimeMeridian"));
    r.Name = name.empty() ? datumName + "(" + rs->GetString("EllipsoidName") + ")" : std::move(name);
    const std::string translib = rs->GetString("DTransLib");
    // The id kept in the datum row is used only for the geographic form. The earth-centred form
    // gets an id of its own from the datum name, so the two do not share one.
    r.SystemId =
        !earthCentred && !translib.empty() ? translib : SanitizeSystemId((earthCentred ? "CSE_" : "CSG_") + datumName, false);
    const double shift[3] = {rs->GetDouble("ShiftX"), rs->GetDouble("ShiftY"), rs->GetDouble("ShiftZ")};
    // The rows keep their rotations in the coordinate-frame sense (their own
    // converter's); the element is a position-vector one: the signs turn.
    const double rot[3] = {-rs->GetDouble("RotateX") / 3600 / 180 * std::numbers::pi,
                           -rs->GetDouble("RotateY") / 3600 / 180 * std::numbers::pi,
                           -rs->GetDouble("RotateZ") / 3600 / 180 * std::numbers::pi};
    // The element takes radians and a plain ratio, the rows hold arc-seconds and parts per
    // million: 1 arc-second is about 4.848e-6 radians, and a ScaleAdjust of 2.5 becomes 0.0000025.
    std::string body =
        SevenParameterElement(shift, rot, rs->GetDouble("ScaleAdjust") / 1000000, r.SemiMajor, r.Flattening, r.PrimeMeridian);
    // An earth-centred system needs one more step after the datum shift, between geographic and
    // geocentric coordinates on the datum's own ellipsoid.
    if (earthCentred)
        body += "\t\t<MDL_GEODETIC" + Attr("PAR_SEMI_MAJOR_AXIS", r.SemiMajor) + Attr("PAR_FLATTENING", r.Flattening) +
                " PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE=\"0\" forward=\"false\"/>\r\n";
    // With elementsOnly the bare elements are returned, so that the caller can append a projection
    // and wrap the whole list once.
    r.Text = elementsOnly ? body : BuildTransformListXml(r.Name, r.SystemId, "", "", body);
    return r;
}

}  // namespace

// For plane systems parentheses are treated too: "Gauss-Kruger (zone 7)" becomes
// "Gauss_Kruger__zone_7", but with plane false it becomes "Gauss_Kruger_(zone_7)". Points and
// commas are dropped, and different names can end up with the same id.
std::string SanitizeSystemId(std::string_view text, bool plane) {
    std::string out;
    for (char c : text::Trim(text)) {
        if (c == ' ' || c == '-' || c == '/' || (plane && c == '('))
            out += '_';
        else if (c == '.' || c == ',' || (plane && c == ')'))
            continue;
        else
            out += c;
    }
    return out;
}

std::string ProjectionElement(int type, const std::vector<double>& values, const std::string& a, const std::string& f,
                              const std::string& pm) {
    // The method the older projection type maps onto, with its defining
    // parameters in the library's order; the ellipsoid's follow.
    const crsmath::ProjectionMethod* m = crsmath::ProjectionMethodOfLegacyId(type);
    // An unknown type gives an empty text, not an error.
    if (!m) return {};
    std::string s = "\t\t<" + std::string(m->element);
    crsmath::Words parameters(m->numbers);
    // Counts only the defining parameters. The values are matched to names by position, so callers
    // must pass them in the library's order; values that are missing are written as 0.
    size_t i = 0;
    for (std::string_view name; parameters.Next(name);) {
        // The ellipsoid parameters are skipped here because they are appended after the loop;
        // otherwise they would use up values and appear twice.
        if (crsmath::ProjectionMethod::IsDatumParameter(name)) continue;
        s += Attr(name, Number15(i < values.size() ? values[i] : 0.0));
        ++i;
    }
    s += Attr("PAR_SEMI_MAJOR_AXIS", a) + Attr("PAR_FLATTENING", f) + Attr("PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE", pm);
    return s + " forward=\"true\"/>\r\n";
}

// Writes the shift between a datum and WGS 84, with the datum as source and WGS 84 as target.
// Rotations are expected in radians in the position-vector sense and the scale as a ratio; callers
// convert from the row units.
std::string SevenParameterElement(const double (&t)[3], const double (&r)[3], double ds, const std::string& a,
                                  const std::string& f, const std::string& pm) {
    return "\t\t<MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION" + Attr("PAR_X_AXIS_TRANSLATION", Number15(t[0])) +
           Attr("PAR_Y_AXIS_TRANSLATION", Number15(t[1])) + Attr("PAR_Z_AXIS_TRANSLATION", Number15(t[2])) +
           Attr("PAR_X_AXIS_ROTATION", Number15(r[0])) + Attr("PAR_Y_AXIS_ROTATION", Number15(r[1])) +
           Attr("PAR_Z_AXIS_ROTATION", Number15(r[2])) + Attr("PAR_SCALE_DIFFERENCE", Number15(ds)) +
           Attr("PAR_SEMI_MAJOR_AXIS_SOURCE", a) + Attr("PAR_FLATTENING_SOURCE", f) +
           Attr("PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_SOURCE", pm) +
           Attr("PAR_SEMI_MAJOR_AXIS_TARGET", std::string(kWgs84SemiMajorAxisText)) +
           Attr("PAR_FLATTENING_TARGET", std::string(kWgs84FlatteningText)) +
           " PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET=\"0\" forward=\"false\"/>\r\n";
}

// The indent goes in front of every line so that the block can be nested at any depth. The file
// name may hold characters such as an ampersand, hence the escaping.
std::string GeoidAdapterXml(const std::string& geoidFile, const std::string& indent) {
    const std::string& i = indent;
    return i + "<GEOID_ADAPTER forward=\"true\">\r\n" + i + "\t<JOINT_ADAPTER forward=\"true\">\r\n" + i +
           "\t\t<MDL_IDENTICAL />\r\n" + i + "\t</JOINT_ADAPTER>\r\n" + i + "\t<JOINT_ADAPTER forward=\"true\">\r\n" + i +
           "\t\t<MDL_GEOGRAPHIC3D_GEOID PAR_GEOID_MODEL_FILE=\"" + XmlEscape(geoidFile) + "\" forward=\"true\"/>\r\n" + i +
           "\t</JOINT_ADAPTER>\r\n" + i + "</GEOID_ADAPTER>\r\n";
}

// Expresses a local system as a correction, built from the datum row that LocalDatumID points to.
// Returns an empty text if there is no such row.
std::string LocalizationElement(int coordSysId, TXNV_Database& db) {
    auto rs = db.OpenRecordsetBound(
        "SELECT Datum.ShiftX, Datum.ShiftY, Datum.ShiftZ, Datum.RotateX, Datum.RotateY, Datum.RotateZ, "
        "Datum.ScaleAdjust, CoordSys.FalseEasting, CoordSys.FalseNorthing, CoordSys.LAT0, CoordSys.L0 "
        "FROM CoordSys INNER JOIN Datum ON CoordSys.LocalDatumID = Datum.DatumID WHERE CoordSys.ID = ?",
        {coordSysId});
    if (rs->Eof()) return {};
    // The row's shift is taken relative to the false origin and then reversed, with ShiftY paired
    // to the northing and ShiftX to the easting. A ShiftY of 150 with a FalseNorthing of 100 gives
    // -50.
    const double dn = -(rs->GetDouble("ShiftY") - rs->GetDouble("FalseNorthing"));
    const double de = -(rs->GetDouble("ShiftX") - rs->GetDouble("FalseEasting"));
    const double angle = -rs->GetDouble("RotateZ") / 3600 / 180 * std::numbers::pi;
    // Reversing a scale means inverting the factor, not just changing the sign: 100 ppm gives 1 /
    // 1.0001 - 1, about -0.00009999.
    const double scale = 1 / (1 + rs->GetDouble("ScaleAdjust") / 1000000) - 1;
    const double lat0 = rs->GetDouble("LAT0") / 180 * std::numbers::pi, l0 = rs->GetDouble("L0") / 180 * std::numbers::pi;
    // For a local datum the remaining fields hold a height correction: ShiftZ the offset, RotateY
    // and RotateX the inclinations in northing and easting. 648000 is 3600 * 180, so this is the
    // same conversion from arc-seconds to radians as above.
    const double ah = -rs->GetDouble("ShiftZ"), bh = -rs->GetDouble("RotateY") * std::numbers::pi / 648000,
                 ch = -rs->GetDouble("RotateX") * std::numbers::pi / 648000;
    return "\t\t<MDL_GEODETIC_LOCALIZATION " + Attr("PAR_LATITUDE_OFFSET", Number15(lat0)) +
           Attr("PAR_LONGITUDE_OFFSET", Number15(l0)) +
           Attr("PAR_ROTATION_ANGLE_OF_SOURCE_COORDINATE_REFERENCE_SYSTEM_AXES", Number15(angle)) +
           Attr("PAR_SCALE_DIFFERENCE", Number15(scale)) + Attr("PAR_ORDINATE_1_OF_EVALUATION_POINT", Number15(dn)) +
           Attr("PAR_ORDINATE_2_OF_EVALUATION_POINT", Number15(de)) + Attr("PAR_VERTICAL_OFFSET", Number15(ah)) +
           Attr("PAR_INCLINATION_IN_NORTHING", Number15(bh)) + Attr("PAR_INCLINATION_IN_EASTING", Number15(ch)) +
           " PAR_SEMI_MAJOR_AXIS_SOURCE=\"" + std::string(kWgs84SemiMajorAxisFullText) + "\" PAR_FLATTENING_SOURCE=\"" +
           std::string(kWgs84FlatteningFullText) +
           "\" "
           "PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_SOURCE=\"0\" PAR_SEMI_MAJOR_AXIS_TARGET=\"-1\" "
           "PAR_FLATTENING_TARGET=\"-1\" PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET=\"0\" forward=\"true\"/>\r\n";
}

DatumDefinitionResult DatumDefinition(int datumId, bool earthCentred, bool elementsOnly, std::string name) {
    TXNV_Database* db = ParamDb();
    // Ids from 10000 belong to user rows, which are looked up in the project when there is one.
    // Lower ids come from the parameter database.
    if (datumId > 9999 && ProjectDb()) db = ProjectDb();
    return DatumDefinitionOn(db, datumId, earthCentred, elementsOnly, std::move(name));
}

// Stays in the parameter database even for user ids, since the same id from 10000 up can name a
// different datum in the project.
DatumDefinitionResult DatumDefinitionParam(int datumId, bool earthCentred, bool elementsOnly, std::string name) {
    return DatumDefinitionOn(ParamDb(), datumId, earthCentred, elementsOnly, std::move(name));
}

// The name is both input and output: a given one is kept, an empty one is replaced by a derived
// one. Returns false if the row is missing, its projection type is not in the list or its datum is
// not found; kind may have been set by then.
bool LegacyCoordSysDefinition(std::string& name, std::string& kind, std::string& systemId, std::string& definition,
                              TXNV_Database& db, int coordSysId) {
    auto rs = db.OpenRecordsetBound(
        "SELECT CoordSys.*, ProjType.TransLib AS TTransLib FROM CoordSys INNER JOIN ProjType ON "
        "CoordSys.ProjectionID = ProjType.ProjTypeID WHERE CoordSys.ProjectionID IN "
        "(1, 7, 8, 10, 19, 20, 21, 22, 23, 24, 29, 30) AND CoordSys.ID = ?",
        {coordSysId});
    if (rs->Eof()) return false;
    const int type = rs->GetInteger("ProjectionID");
    const std::string rowName = rs->GetString("Name");
    const std::string crsmathId = rs->GetString("crsmath");
    const std::string zone = rs->GetString("ZNTransLib");
    kind = type == 1 ? "GEODETIC" : "GRID";
    // A local system needs both the flag and a datum to localize with. Without the second the row
    // is treated as an ordinary geographic or projected one.
    if (rs->GetBoolean("Local") && rs->GetInteger("LocalDatumID") != 0) {
        kind = "LOCAL";
        if (name.empty()) name = "Local " + rowName;
        systemId = !crsmathId.empty() ? crsmathId : "CSL_" + SanitizeSystemId(rowName, true);
        // The needed strings have been copied out, so the recordset can be closed before
        // LocalizationElement opens its own on the same database.
        rs.reset();
        definition = BuildTransformListXml(name, systemId, zone, "", LocalizationElement(coordSysId, db));
        return true;
    }
    // Comparing addresses tells where the system row came from, so that its datum id is resolved
    // against the matching database.
    const bool fromParam = &db == ParamDb();
    const int region = rs->GetInteger("RegionID");
    const bool geodetic = type == 1;
    // A geographic system is the datum definition itself, so the full text is requested under the
    // given name. A projected one needs only the elements, and an empty name so that d.Name comes
    // back as the datum's own name.
    DatumDefinitionResult d = fromParam ? DatumDefinitionParam(region, false, !geodetic, geodetic ? name : "")
                                        : DatumDefinition(region, false, !geodetic, geodetic ? name : "");
    if (!d.Found) return false;
    if (geodetic) {
        name = d.Name;
        systemId = d.SystemId;
        definition = d.Text;
        return true;
    }
    if (name.empty()) name = d.Name + " / " + rowName;
    systemId = !crsmathId.empty() ? crsmathId : "CSP_" + SanitizeSystemId(rowName, true);
    const double k = std::numbers::pi / 180;
    const double lat0 = rs->GetDouble("LAT0") * k, l0 = rs->GetDouble("L0") * k;
    const double fe = rs->GetDouble("FalseEasting"), fn = rs->GetDouble("FalseNorthing");
    std::vector<double> values;
    // The order of each list has to follow the parameters of the projection method, because
    // ProjectionElement matches by position. Angles are already in radians here.
    switch (type) {
        case 7: {
            const double az = rs->GetDouble("Azimuth") * k;
            // One stored azimuth serves as both the third and the fourth value of this method.
            values = {lat0, l0, az, az, rs->GetDouble("ScaleFactor"), fe, fn};
            break;
        }
        case 8:
        case 10:
        case 20:
        case 21:
        case 22:
        case 23:
        case 24:
            values = {lat0, l0, rs->GetDouble("ScaleFactor"), fe, fn};
            break;
        case 19:
            values = {lat0, l0, rs->GetDouble("StandardParallelOne") * k, rs->GetDouble("StandardParallelTwo") * k, fe, fn};
            break;
        // Reached by types 29 and 30, the only ones of the query's list not handled above; they
        // take no scale factor.
        default:
            values = {lat0, l0, fe, fn};
            break;
    }
    // The datum elements come first and the projection is appended after them, in the same
    // transform list.
    definition = BuildTransformListXml(name, systemId, zone, "",
                                       d.Text + ProjectionElement(type, values, d.SemiMajor, d.Flattening, d.PrimeMeridian));
    return true;
}

// Returns 0 when the row gives no definition. Otherwise it returns the id of a row with the same
// definition or adds one, so repeated calls do not pile up copies. The legacy row is read from db,
// while the result goes to the project database if projectTable is set and a project is open.
int FindCoordSysByDatum(int coordSysId, TXNV_Database& db, bool projectTable, const std::string& givenName) {
    std::string name = givenName, kind, systemId, definition;
    if (!LegacyCoordSysDefinition(name, kind, systemId, definition, db, coordSysId) || definition.empty()) return 0;
    TXNV_Database* target = projectTable ? (ProjectDb() ? ProjectDb() : &db) : &db;
    const char* table = projectTable ? "AldoraCoordSys" : "FavoritesCoordSys";
    const std::string wanted = Stripped(definition);
    {
        // The comparison ignores blanks, which plain SQL equality would not, so the rows are read
        // and compared one by one.
        auto rs = target->OpenRecordset(std::string("SELECT CoordSysID, Datum FROM [") + table + "]");
        for (; !rs->Eof(); rs->MoveNext())
            if (Stripped(rs->GetString("Datum")) == wanted) return rs->GetInteger("CoordSysID");
    }
    auto rs = target->OpenRecordset(std::string("SELECT * FROM [") + table + "] WHERE CoordSysID = 0");
    rs->AddNew();
    // Read between AddNew and Update, because in DAO the new row is not the current record after
    // the update.
    const int id = rs->GetInteger("CoordSysID");
    rs->SetValue("Name", name);
    rs->SetValue("Type", kind);
    rs->SetValue("SystemID", systemId);
    TGUID g;
    StringToGUID(GuidToText(NewGUID()), g);
    rs->SetGUID("SysGuid", g);
    rs->SetValue("Datum", text::Trim(definition));
    // Only the favourites table is given these two columns.
    if (!projectTable) {
        rs->SetValue("Favorite", false);
        rs->SetValue("User", true);
    }
    rs->Update();
    return id;
}

// Touches only points that have no definition yet, so it can be run again without replacing
// existing ones. An empty list means all such points.
void AssignReferencePointCoordSys(TXNV_Database& db, const std::string& idList) {
    std::vector<dao::Variant> params;
    const std::string filter = IdFilter(ParseIdList(idList), params);
    // The parentheses matter: AND binds tighter than OR, so without them the id filter would apply
    // to the empty-text case alone.
    const std::string where = " WHERE (CoordSysDatum IS NULL OR CoordSysDatum = '')" + filter + " ORDER BY PointID";
    struct Work {
        int pointId, coordSys, datum;
        std::string element;
    };
    std::vector<Work> work;
    {
        // The points are read into memory and the recordset is closed before definitions are
        // looked up and the same table is updated.
        auto rs = db.OpenRecordsetBound("SELECT PointID, CoordSysID, DatumID FROM [ReferencePoint]" + where, params);
        for (; !rs->Eof(); rs->MoveNext())
            work.push_back({rs->GetInteger("PointID"), rs->GetInteger("CoordSysID"), rs->GetInteger("DatumID"), {}});
    }
    for (Work& w : work) {
        int coordSys = w.coordSys;
        // A point that has only a datum gets the geographic system on that datum with the highest
        // ID.
        if (coordSys == 0) {
            dao::Variant v;
            db.QueryValueBound("SELECT Max(ID) FROM [CoordSys] WHERE ProjectionID = 1 AND RegionID = ?", {w.datum}, 0, v);
            coordSys = v.IsNull() ? 0 : v.AsInt32();
        }
        std::string name, kind, systemId, definition;
        // Points whose system cannot be resolved are given WGS 84 with the identity definition, so
        // each selected point ends up with a definition.
        if (coordSys == 0 || !LegacyCoordSysDefinition(name, kind, systemId, definition, db, coordSys))
            w.element = CoordSysToXml(GuidToText(NewGUID()), "WGS 84", "GEODETIC", IdentityDefinition(), "");
        else
            w.element = CoordSysToXml(GuidToText(NewGUID()), name, kind, definition, "");
    }
    // Updates start only after every element has been built, so an exception while building leaves
    // the table as it was.
    for (const Work& w : work)
        db.ExecuteBound("UPDATE [ReferencePoint] SET CoordSysDatum = ? WHERE PointID = ?", {w.element, w.pointId});
}

// Takes points whose EX is NULL or whose three values are all 0, which count as not yet computed;
// other points keep their values.
void ComputeReferencePointXYZ(TXNV_Database& db, const std::string& idList) {
    std::vector<dao::Variant> params;
    const std::string filter = IdFilter(ParseIdList(idList), params);
    struct Work {
        int pointId;
        double x, y, z;
        std::string element;
    };
    std::vector<Work> work;
    {
        auto rs = db.OpenRecordsetBound(
            "SELECT PointID, X, Y, Z, CoordSysDatum FROM [ReferencePoint] WHERE (EX IS NULL OR (EX = 0 AND EY = 0 AND "
            "EZ = 0))" +
                filter + " ORDER BY PointID",
            params);
        for (; !rs->Eof(); rs->MoveNext())
            work.push_back({rs->GetInteger("PointID"), rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z"),
                            rs->GetString("CoordSysDatum")});
    }
    for (const Work& w : work) {
        // There is nothing to convert with when the definition is empty.
        // AssignReferencePointCoordSys fills these in and therefore has to run first.
        if (w.element.empty()) continue;
        const CoordSysXml cs = ReadCoordSysXml(w.element);
        TQVX_YQVCoordSys system;
        system.LoadFromXml(cs.Kind, cs.Name, cs.Definition);
        double a, b, c;
        system.FromXYZ(w.x, w.y, w.z, a, b, c);
        // A NaN is stored as NULL, and a point with EX NULL is selected again by the next run.
        const auto value = [](double v) { return std::isnan(v) ? dao::Variant() : dao::Variant(v); };
        db.ExecuteBound("UPDATE [ReferencePoint] SET EX = ?, EY = ?, EZ = ? WHERE PointID = ?",
                        {value(a), value(b), value(c), w.pointId});
    }
}

void InstallLegacyUpgradeServices() {
    auto& s = UpgradeServices();
    // The passes run with the project being upgraded as the program's project database.
    const auto withProject = [](TXNV_Database& project, const std::function<void()>& work) {
        // The previous service is put back on the normal path and on an exception alike. Otherwise
        // later code would keep using a reference to a project that may be gone.
        auto saved = Services().ProjectDatabase;
        Services().ProjectDatabase = [&project] { return &project; };
        try {
            work();
        } catch (...) {
            Services().ProjectDatabase = saved;
            throw;
        }
        Services().ProjectDatabase = saved;
    };
    // The registered functions outlive this call and so copy withProject. The inner lambda may
    // capture by reference because it runs before the function returns.
    s.AddAldoraCoordSys = [withProject](TXNV_Database& project) {
        withProject(project, [&] {
            // Ids are collected first because FindCoordSysByDatum opens recordsets and adds rows
            // in the same database. The type list is the one LegacyCoordSysDefinition accepts.
            std::vector<int> ids;
            {
                auto rs = project.OpenRecordset(
                    "SELECT ID FROM CoordSys WHERE ProjectionID IN (1, 7, 8, 10, 19, 20, 21, 22, 23, 24, 29, 30)");
                for (; !rs->Eof(); rs->MoveNext()) ids.push_back(rs->GetInteger("ID"));
            }
            for (int id : ids) FindCoordSysByDatum(id, project, true, "");
        });
    };
    s.FillReferencePointDefinitions = [withProject](TXNV_Database& project) {
        // The empty list selects every point without a definition; this pass prepares what the
        // ECEF pass reads.
        withProject(project, [&] { AssignReferencePointCoordSys(project, ""); });
    };
    s.FillReferencePointECEF = [withProject](TXNV_Database& project) {
        withProject(project, [&] { ComputeReferencePointXYZ(project, ""); });
    };
}

}  // namespace qvx
