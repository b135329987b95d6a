/*
 * Turns coordinate system descriptions from outside (MapInfo clauses, PROJ.4 text with optional
 * GeoTIFF keys, Ozi datum names) into rows of the older Datum and CoordSys tables and from there
 * into project systems, and turns a definition back into a MapInfo clause. The parsers fill plain
 * value structs; the FindOrAdd functions exchange those for row ids, reusing an equal row before
 * inserting one. A custom datum has to be resolved first, because its id is part of what a system
 * row is searched by. A row id then goes through ProjectSystemOf, which finds or creates the
 * matching project system.
 */
#include "coordsys/legacy/LegacyBridges.h"
#include "utils/Text.h"

#include "coordsys/legacy/LegacyDefinitions.h"
#include "coordsys/legacy/LegacyTables.h"

#include "coordsys/CoordSysServices.h"
#include "coordsys/DefinitionText.h"
#include "coordsys/TransformListReaders.h"
#include "coordsys/XmlScanner.h"
#include "coordsys/YQVCoordSys.h"

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/Params.h"
#include "core/ProgramRecordset.h"
#include "core/Transaction.h"
#include "core/TextRoutines.h"
#include "core/Units.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

namespace qvx {

namespace {

constexpr double kRadToSec = 206264.80624709636;
constexpr double kRadToDeg = 57.295779513082320877;

// Null when no service is installed or the service has no database to give. Callers either return
// an empty result on null or go through Need, which throws.
TXNV_Database* ParamDb() { return Services().ParamDatabase ? Services().ParamDatabase() : nullptr; }

TXNV_Database& Need(TXNV_Database* db) {
    if (!db) throw ExceptionQVX("No parameter database");
    return *db;
}

// The value that a 15-digit text of it reads back as.
double Rounded15(double v) { return std::strtod(Number15(v).c_str(), nullptr); }

// Accepts a text only if the whole of it, once trimmed, is one finite number: "12.5" and "+12.5"
// pass, while "12.5m", "inf" and an empty text give nullopt. std::from_chars ignores the locale,
// so the decimal sign is a point on any machine.
std::optional<double> ParseNumber(std::string_view t) {
    const std::string s = text::Trim(t);
    if (s.empty()) return std::nullopt;
    double v = 0;
    // std::from_chars takes a minus sign but not a plus, so a leading plus is stepped over here.
    const char* begin = s.data() + (s[0] == '+' ? 1 : 0);
    const auto r = std::from_chars(begin, s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Goes through ParseNumber, so "7.0" counts as 7 and "1e3" as 1000, while "7.5" is refused. The
// magnitude check comes before the cast because converting a double outside the int range is
// undefined.
std::optional<int> ParseWhole(std::string_view t) {
    const auto v = ParseNumber(t);
    if (!v || *v != std::floor(*v) || std::fabs(*v) > 2147483647.0) return std::nullopt;
    return static_cast<int>(*v);
}

// Runs the search and the insert of a FindOrAdd function as one unit and hands back the id. When
// work throws, Commit is not reached. The work has to return a value, since the result is held
// across the commit.
template <class F>
auto InTransaction(TXNV_Database& db, F&& work) {
    ScopedTransaction transaction(db);
    auto result = work();
    transaction.Commit();
    return result;
}

// Hands out ids for user rows from 10000 upwards, whatever lower ids the table holds. A largest id
// of 350, or an empty table (Max gives NULL), yields 10000; a largest id of 10004 yields 10005. It
// relies on the caller's transaction to keep the query and the insert together.
int NextUserId(TXNV_Database& db, const char* sql) {
    dao::Variant maxId;
    db.QueryValueBound(sql, {}, 0, maxId);
    const long long largest = maxId.IsNull() ? 0 : maxId.AsInt64();
    // The upper bound keeps largest + 1 within int.
    return largest >= 9999 && largest <= 2147483646 ? static_cast<int>(largest + 1) : 10000;
}

// The project system of a legacy row of the parameter database.
TQVX_YQVCoordSys* ProjectSystemOf(int legacyRow, const std::string& name) {
    TXNV_Database* param = ParamDb();
    if (!param || legacyRow == 0) return nullptr;
    // The true flag selects the project's table. The lookup matches by definition text, so asking
    // again for the same row and name gives the existing id instead of a second system.
    const int id = FindCoordSysByDatum(legacyRow, *param, true, name);
    if (id == 0 || !Services().CoordSysByID) return nullptr;
    return Services().CoordSysByID(id);
}

// The legacy ellipsoid of the CRS database's nearest one; when the two
// databases do not pair up, the legacy row with these very values.
int LegacyEllipsoidOf(double flattening, double semiMajor) {
    // An empty text means that no pairing was found, which sends the search on to the table scan
    // below.
    const std::string id = FindEllipsoidByParams(flattening, semiMajor);
    if (!id.empty()) return std::stoi(id);
    TXNV_Database& param = Need(ParamDb());
    auto rs = param.OpenRecordset("SELECT EllipsoidID, SphA, SphF FROM Ellipsoid ORDER BY EllipsoidID");
    for (; !rs->Eof(); rs->MoveNext()) {
        const double invF = rs->GetDouble("SphF");
        // SphF holds the inverse flattening, so it is turned over before comparing: 298.257223563
        // becomes about 0.00335281. Rows with an inverse of 0 are passed over, which also avoids
        // the division by zero. With several matches the lowest EllipsoidID wins.
        if (std::fabs(rs->GetDouble("SphA") - semiMajor) < 1e-3 && invF != 0 && std::fabs(1 / invF - flattening) < 1e-11)
            return rs->GetInteger("EllipsoidID");
    }
    return 0;
}

}  // namespace

// The name is not part of the search, so a datum with equal numbers is reused even if it is called
// something else. The query compares with plain equality, which is why each real value is first
// brought to the form it has after a trip through 15-digit text.
int FindOrAddDatum(TXNV_Database& db, const LegacyDatumValues& v) {
    return InTransaction(db, [&] {
        auto rs = db.OpenRecordsetBound(
            "SELECT DatumID FROM [Datum] WHERE EllipsoidID = ? AND ShiftX = ? AND ShiftY = ? AND ShiftZ = ? AND "
            "RotateX = ? AND RotateY = ? AND RotateZ = ? AND ScaleAdjust = ? AND PrimeMeridian = ?",
            {v.EllipsoidID, Rounded15(v.ShiftX), Rounded15(v.ShiftY), Rounded15(v.ShiftZ), Rounded15(v.RotateX),
             Rounded15(v.RotateY), Rounded15(v.RotateZ), Rounded15(v.ScalePpm), Rounded15(v.PrimeMeridian)});
        if (!rs->Eof()) return rs->GetInteger("DatumID");
        // Closes the search recordset before the same table is queried for its largest id and
        // written to.
        rs.reset();
        const int id = NextUserId(db, "SELECT Max(DatumID) FROM [Datum]");
        // A datum without a name is given its own id as name, for example "10000". The row is
        // marked visible and user-defined.
        db.ExecuteBound(
            "INSERT INTO [Datum] (DatumID, DatumName, EllipsoidID, ShiftX, ShiftY, ShiftZ, RotateX, RotateY, RotateZ, "
            "ScaleAdjust, PrimeMeridian, Visible, UserDefined) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, True, True)",
            {id, v.Name.empty() ? std::to_string(id) : v.Name, v.EllipsoidID, v.ShiftX, v.ShiftY, v.ShiftZ, v.RotateX, v.RotateY,
             v.RotateZ, v.ScalePpm, v.PrimeMeridian});
        return id;
    });
}

int FindOrAddDatumParam(const LegacyDatumValues& v) { return FindOrAddDatum(Need(ParamDb()), v); }

// The query narrows the rows by projection, datum and unit, and the remaining eight numbers are
// compared in code with exact equality, so a difference in the last bit makes a new row. The name
// is not compared. Among equal rows the lowest ID is returned. The DatumID must already be a real
// row id.
int FindOrAddCoordSys(TXNV_Database& db, const LegacySystemValues& v) {
    return InTransaction(db, [&] {
        {
            // The block around this recordset closes it before the insert below.
            auto rs = db.OpenRecordsetBound(
                "SELECT * FROM [CoordSys] WHERE ProjectionID = ? AND RegionID = ? AND UnitID = ? ORDER BY ID",
                {v.ProjectionID, v.DatumID, v.UnitID});
            for (; !rs->Eof(); rs->MoveNext())
                if (rs->GetDouble("L0") == v.L0 && rs->GetDouble("LAT0") == v.LAT0 &&
                    rs->GetDouble("ScaleFactor") == v.ScaleFactor && rs->GetDouble("FalseEasting") == v.FalseEasting &&
                    rs->GetDouble("FalseNorthing") == v.FalseNorthing &&
                    rs->GetDouble("StandardParallelOne") == v.StandardParallelOne &&
                    rs->GetDouble("StandardParallelTwo") == v.StandardParallelTwo && rs->GetDouble("Range") == v.Range)
                    return rs->GetInteger("ID");
        }
        // User rows take ids from 10000, as the editors' rows do.
        const int id = NextUserId(db, "SELECT Max(ID) FROM [CoordSys]");
        // As with datums, an empty name is replaced by the id written as text.
        db.ExecuteBound(
            "INSERT INTO [CoordSys] (ID, Name, CatID, ProjectionID, RegionID, UnitID, L0, LAT0, ScaleFactor, "
            "FalseEasting, FalseNorthing, StandardParallelOne, StandardParallelTwo, Range, Visible, UserDefined, "
            "Local) VALUES (?, ?, 99, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, True, True, False)",
            {id, v.Name.empty() ? std::to_string(id) : v.Name, v.ProjectionID, v.DatumID, v.UnitID, v.L0, v.LAT0, v.ScaleFactor,
             v.FalseEasting, v.FalseNorthing, v.StandardParallelOne, v.StandardParallelTwo, v.Range});
        return id;
    });
}

int FindOrAddCoordSysParam(const LegacySystemValues& v) { return FindOrAddCoordSys(Need(ParamDb()), v); }

// ---- MapInfo ----

bool ParseMapInfoClause(std::string_view text, MapInfoClause& c, int& unitCode) {
    // Both outputs are reset before anything is read. On false, c may be partly filled and
    // unitCode is 7, unless a NonEarth clause named its own unit, so the result has to be checked
    // before c is used.
    c = MapInfoClause{};
    unitCode = 7;
    // Whatever precedes the keyword is skipped, so a whole line of a file may be passed in. The
    // match is case-sensitive, and 8 is the length of the keyword.
    const size_t cs = text.find("CoordSys");
    if (cs == std::string_view::npos) return false;
    std::string rest = text::Trim(text.substr(cs + 8));
    // A NonEarth clause has no datum or projection to build a system from, hence the false result.
    // Its quoted unit is still passed out: NonEarth Units "m" sets unitCode to what ParseUnitName
    // gives for m.
    if (const size_t ne = rest.find("NonEarth"); ne != std::string::npos) {
        const std::string after = text::Trim(std::string_view(rest).substr(ne + 8));
        const size_t q1 = after.find('"');
        // Without an opening quote q2 becomes npos too, so one test covers both a missing and an
        // unclosed quote.
        const size_t q2 = q1 == std::string::npos ? q1 : after.find('"', q1 + 1);
        if (q2 != std::string::npos) unitCode = ParseUnitName(after.substr(q1 + 1, q2 - q1 - 1));
        return false;
    }
    // Drops the 16 characters of the keyword so that the first item is the bare projection type. A
    // clause without the keyword is split as it stands.
    if (const size_t ep = rest.find("Earth Projection"); ep != std::string::npos) rest = text::Trim(rest.substr(ep + 16));
    std::vector<std::string> items;
    size_t pos = 0;
    // The bound is inclusive so that a trailing comma still gives a last, empty item: "1,2," makes
    // three items. At the end pos becomes size + 1, which ends the loop.
    while (pos <= rest.size()) {
        const size_t comma = std::min(rest.find(',', pos), rest.size());
        items.push_back(rest.substr(pos, comma - pos));
        pos = comma + 1;
    }
    size_t i = 0;
    // A quoted first item is a system name that stands before the type, so reading starts one item
    // later. It is taken before the next loop removes blanks, and so keeps the spaces inside it.
    if (!items.empty() && items[0].find('"') != std::string::npos) {
        std::string name = text::Trim(items[0]);
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
        c.Name = name;
        i = 1;
    }
    // Blanks go from inside the items as well as around them, so a quoted unit starts exactly with
    // its quote.
    for (auto& item : items) {
        std::string s;
        for (char ch : item)
            if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') s += ch;
        item = s;
    }
    // Gives nullopt both when the items have run out and when an item is not a number; the callers
    // refuse the clause either way.
    const auto next = [&]() -> std::optional<double> {
        if (i >= items.size()) return std::nullopt;
        return ParseNumber(items[i++]);
    };
    // A missing item is parsed as an empty text and fails like a malformed one. The index moves on
    // regardless, and both results are tested together afterwards.
    const auto type = ParseWhole(i < items.size() ? items[i] : "");
    ++i;
    const auto datum = ParseWhole(i < items.size() ? items[i] : "");
    ++i;
    if (!type || !datum) return false;
    c.Projection = *type;
    c.Datum = *datum;
    // These two datum numbers mean that the datum is spelled out in the clause: an ellipsoid id,
    // then three shifts for 999, or shifts, rotations, scale and prime meridian (eight numbers)
    // for 9999. The unit comes only after them, so a wrong count would shift everything that
    // follows.
    if (c.Datum == 999 || c.Datum == 9999) {
        c.CustomDatum = true;
        const auto ell = ParseWhole(i < items.size() ? items[i] : "");
        ++i;
        if (!ell) return false;
        c.DatumValues.EllipsoidID = *ell;
        // The order of these pointers is the order of the numbers in the clause; for 999 only the
        // first three are filled.
        double* fields[] = {&c.DatumValues.ShiftX,   &c.DatumValues.ShiftY,       &c.DatumValues.ShiftZ,
                            &c.DatumValues.RotateX,  &c.DatumValues.RotateY,      &c.DatumValues.RotateZ,
                            &c.DatumValues.ScalePpm, &c.DatumValues.PrimeMeridian};
        const int count = c.Datum == 999 ? 3 : 8;
        for (int k = 0; k < count; ++k) {
            const auto v = next();
            if (!v) return false;
            *fields[k] = *v;
        }
    }
    // The unit: a code, or a quoted name; none for types 0 and 1.
    if (c.Projection != 0 && c.Projection != 1) {
        if (i >= items.size()) return false;
        const std::string& u = items[i++];
        if (!u.empty() && u.front() == '"') {
            // A single quote character is both the front and the back of its item, so the length
            // is checked first to keep the substr count from wrapping.
            if (u.size() < 2 || u.back() != '"') return false;
            c.Unit = ParseUnitName(u.substr(1, u.size() - 2));
        } else {
            const auto code = ParseWhole(u);
            if (!code) return false;
            c.Unit = *code;
        }
    } else if (c.Projection == 1) {
        // Geographic systems state no unit in the clause and get 13, the same unit that
        // GetTabCoordSys gives to type 1.
        c.Unit = 13;
    }
    LegacySystemValues& s = c.System;
    s.ProjectionID = c.Projection;
    s.UnitID = c.Unit;
    // Points at the fields in the order in which the clause lists them for this type, so the loop
    // below can fill them blindly. For 8, 104, "m", 15, 0, 0.9996, 500000, 0 the five numbers
    // after the unit become L0 15, LAT0 0, ScaleFactor 0.9996, FalseEasting 500000 and
    // FalseNorthing 0. Items left over are ignored, but a missing one refuses the clause.
    std::vector<double*> params;
    switch (c.Projection) {
        case 0:
        case 1:
            break;
        case 2:
            params = {&s.L0, &s.StandardParallelOne};
            break;
        case 3:
        case 9:
            params = {&s.L0, &s.LAT0, &s.StandardParallelOne, &s.StandardParallelTwo, &s.FalseEasting, &s.FalseNorthing};
            break;
        case 4:
        case 5:
            params = {&s.L0, &s.LAT0, &s.Range};
            break;
        case 8:
        case 20:
        case 21:
        case 22:
        case 23:
        case 24:
            params = {&s.L0, &s.LAT0, &s.ScaleFactor, &s.FalseEasting, &s.FalseNorthing};
            break;
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
            params = {&s.L0};
            break;
        // Types without a known parameter order, such as 6, 7 or 19, are refused instead of being
        // read with a guessed layout.
        default:
            return false;
    }
    for (double* p : params) {
        const auto v = next();
        if (!v) return false;
        *p = *v;
    }
    // Set only now, so a clause that fails half way leaves the default unit with the caller. The
    // DatumID of c.System is not filled here; CoordSysFromMapInfo does that.
    unitCode = c.Unit;
    return true;
}

// A null result has several meanings: the text did not parse, no project system came of it, or
// onlyRow was asked for. With onlyRow the answer is in legacyRow, which stays 0 when parsing
// fails. The call may add a datum row, a system row and a project system.
TQVX_YQVCoordSys* CoordSysFromMapInfo(std::string_view text, bool onlyRow, int& unitCode, int* legacyRow) {
    if (legacyRow) *legacyRow = 0;
    MapInfoClause c;
    if (!ParseMapInfoClause(text, c, unitCode)) return nullptr;
    LegacySystemValues s = c.System;
    // A spelled-out datum needs its row before the system can be searched for; any other datum
    // number is used directly as the DatumID.
    s.DatumID = c.CustomDatum ? FindOrAddDatumParam(c.DatumValues) : c.Datum;
    const int row = FindOrAddCoordSysParam(s);
    if (legacyRow) *legacyRow = row;
    if (onlyRow) return nullptr;
    return ProjectSystemOf(row, c.Name);
}

// Starts from a datum name and takes the geographic system (ProjectionID 1) with the lowest ID on
// that datum. Unlike its neighbours it returns a new object that the caller owns, and with onlyRow
// it returns null before anything is added to the project.
std::unique_ptr<TQVX_YQVCoordSys> CoordSysFromOziDatum(const std::string& oziName, bool onlyRow) {
    TXNV_Database* param = ParamDb();
    if (!param) return nullptr;
    dao::Variant row;
    param->QueryValueBound(
        "SELECT CoordSys.ID FROM Datum INNER JOIN CoordSys ON Datum.DatumID = CoordSys.RegionID "
        "WHERE Datum.OziName = ? AND CoordSys.ProjectionID = 1 ORDER BY CoordSys.ID",
        {oziName}, 0, row);
    if (row.IsNull() || onlyRow) return nullptr;
    const int id = FindCoordSysByDatum(row.AsInt32(), *param, true, "");
    if (id == 0) return nullptr;
    auto cs = std::make_unique<TQVX_YQVCoordSys>();
    // LoadProjectRow takes no argument, so the id has to be set on the object before the call.
    cs->CoordSysID = id;
    cs->LoadProjectRow();
    return cs;
}

// ---- PROJ.4 and GeoTIFF ----

bool ParseProj4Text(std::string_view text, const GeoTiffDefinition* geotiff, Proj4Values& v) {
    v = Proj4Values{};
    size_t pos = 0;
    // Each item runs from one plus sign to the next, and text before the first one is ignored. In
    // "+proj=tmerc +lon_0=15" the items are "proj=tmerc " and "lon_0=15"; trimming removes the
    // blank between them.
    while ((pos = text.find('+', pos)) != std::string_view::npos) {
        const size_t end = std::min(text.find('+', pos + 1), text.size());
        const std::string_view item = text.substr(pos + 1, end - pos - 1);
        pos = end;
        const size_t eq = item.find('=');
        // A switch without an equals sign, such as no_defs, makes eq npos. The whole item is then
        // the key and the value is empty.
        const std::string key = text::Trim(item.substr(0, eq));
        const std::string value = eq == std::string_view::npos ? std::string() : text::Trim(item.substr(eq + 1));
        const auto number = [&](double& out) {
            const auto n = ParseNumber(value);
            if (!n) return false;
            out = *n;
            return true;
        };
        // Stays true for keys that no branch knows, so they are passed over. A known numeric key
        // with an unreadable value refuses the whole text. When a key is repeated, or given under
        // its other spelling (k and k_0, lon_0 and lonc), the last one wins.
        bool ok = true;
        if (key == "proj")
            v.Proj = value;
        else if (key == "lon_0" || key == "lonc")
            ok = number(v.Lon0);
        else if (key == "lat_0")
            ok = (v.HasLat0 = number(v.Lat0));
        else if (key == "lat_1")
            ok = number(v.Lat1);
        else if (key == "lat_2")
            ok = number(v.Lat2);
        else if (key == "x_0")
            ok = number(v.X0);
        else if (key == "y_0")
            ok = number(v.Y0);
        else if (key == "k" || key == "k_0")
            ok = number(v.K);
        else if (key == "alpha")
            ok = number(v.Alpha);
        else if (key == "units")
            v.Units = value;
        else if (key == "ellps")
            v.Ellps = value;
        else if (key == "towgs84") {
            // The list must have three numbers (shifts) or seven (shifts, rotations, scale). Any
            // other count, or a piece that is not a number, refuses the text.
            std::vector<double> list;
            size_t p = 0;
            while (p <= value.size()) {
                const size_t comma = std::min(value.find(',', p), value.size());
                const auto n = ParseNumber(std::string_view(value).substr(p, comma - p));
                if (!n) return false;
                list.push_back(*n);
                p = comma + 1;
            }
            if (list.size() != 3 && list.size() != 7) return false;
            v.ToWgs84Count = static_cast<int>(list.size());
            for (size_t k = 0; k < list.size(); ++k) v.ToWgs84[k] = list[k];
        }
        if (!ok) return false;
    }
    // The GeoTIFF keys count only if the text gave no lat_0. They then override the projection and
    // the numbers they list, while ellipsoid, units and towgs84 still come from the text.
    if (!v.HasLat0 && geotiff) {
        // Several GeoTIFF transformation codes share one PROJ name, and a code not listed keeps
        // the projection of the text.
        switch (geotiff->CTProjection) {
            case 1:
            case 2:
            case 27:
                v.Proj = "tmerc";
                break;
            case 3:
            case 4:
            case 5:
            case 6:
                v.Proj = "omerc";
                break;
            case 7:
                v.Proj = "merc";
                break;
            case 8:
            case 9:
                v.Proj = "lcc";
                break;
            case 10:
                v.Proj = "laea";
                break;
            case 11:
                v.Proj = "aea";
                break;
            case 12:
                v.Proj = "aeqd";
                break;
            case 13:
                v.Proj = "eqdc";
                break;
            case 14:
            case 15:
            case 16:
            case 21:
                v.Proj = "stere";
                break;
            case 18:
                v.Proj = "cass";
                break;
            case 20:
                v.Proj = "mill";
                break;
            case 22:
                v.Proj = "poly";
                break;
            case 23:
                v.Proj = "robin";
                break;
            case 24:
                v.Proj = "sinu";
                break;
            case 26:
                v.Proj = "nzmg";
                break;
            default:
                break;
        }
        // The count comes with the GeoTIFF data, so it is held to 0 to 10 before it is used as a
        // loop bound over the parameter arrays.
        const int n = std::clamp(geotiff->nParms, 0, 10);
        for (int k = 0; k < n; ++k) {
            const double p = geotiff->ProjParm[k];
            // The ids are GeoTIFF projection keys; the values are copied without unit conversion,
            // and other ids are skipped.
            switch (geotiff->ProjParmId[k]) {
                case 3078:
                    v.Lat1 = p;
                    break;
                case 3079:
                    v.Lat2 = p;
                    break;
                case 3080:
                    v.Lon0 = p;
                    break;
                case 3081:
                    v.Lat0 = p;
                    break;
                case 3082:
                    v.X0 = p;
                    break;
                case 3083:
                    v.Y0 = p;
                    break;
                case 3092:
                    v.K = p;
                    break;
                case 3094:
                    v.Alpha = p;
                    break;
                default:
                    break;
            }
        }
    }
    return true;
}

// Gives null for a missing database, a text that does not parse or an unknown ellipsoid, all
// before any row is added. An unknown projection or unit does not stop it: these become 0 and 7.
// With onlyRow the result is null too and the row id is in legacyRow.
TQVX_YQVCoordSys* CoordSysFromProj4(std::string_view text, const GeoTiffDefinition* geotiff, bool onlyRow, int* legacyRow) {
    if (legacyRow) *legacyRow = 0;
    TXNV_Database* param = ParamDb();
    Proj4Values v;
    if (!param || !ParseProj4Text(text, geotiff, v)) return nullptr;
    int ellipsoid = 0, datum = 0;
    {
        // The inner join leaves out ellipsoids that no datum uses. Of the datums on the ellipsoid
        // the one with the lowest id is taken, as a default for texts without towgs84.
        auto rs = param->OpenRecordsetBound(
            "SELECT Ellipsoid.EllipsoidID, Datum.DatumID FROM Ellipsoid INNER JOIN Datum ON "
            "Ellipsoid.EllipsoidID = Datum.EllipsoidID WHERE Ellipsoid.Proj4Name = ? ORDER BY Datum.DatumID",
            {v.Ellps});
        if (rs->Eof()) return nullptr;
        ellipsoid = rs->GetInteger("EllipsoidID");
        datum = rs->GetInteger("DatumID");
    }
    dao::Variant type, unit;
    param->QueryValueBound("SELECT ProjTypeID FROM ProjType WHERE Proj4Name = ? ORDER BY ProjTypeID", {v.Proj}, 0, type);
    param->QueryValueBound("SELECT UnitID FROM Units WHERE Proj4Name = ? ORDER BY UnitID", {v.Units}, 0, unit);
    // Explicit shifts replace the default datum found above but keep its ellipsoid.
    if (v.ToWgs84Count > 0) {
        LegacyDatumValues d;
        d.EllipsoidID = ellipsoid;
        d.ShiftX = v.ToWgs84[0];
        d.ShiftY = v.ToWgs84[1];
        d.ShiftZ = v.ToWgs84[2];
        // PROJ's towgs84 rotations are in the position-vector sense; the
        // legacy rows keep the coordinate-frame sense.
        d.RotateX = -v.ToWgs84[3];
        d.RotateY = -v.ToWgs84[4];
        d.RotateZ = -v.ToWgs84[5];
        // The two rotation conventions differ only in the sign of the angles, so the shifts and
        // the scale are carried over unchanged.
        d.ScalePpm = v.ToWgs84[6];
        datum = FindOrAddDatumParam(d);
    }
    LegacySystemValues s;
    s.ProjectionID = type.IsNull() ? 0 : type.AsInt32();
    s.DatumID = datum;
    s.UnitID = unit.IsNull() ? 7 : unit.AsInt32();
    s.LAT0 = v.Lat0;
    s.L0 = v.Lon0;
    s.StandardParallelOne = v.Lat1;
    s.StandardParallelTwo = v.Lat2;
    s.FalseEasting = v.X0;
    s.FalseNorthing = v.Y0;
    s.ScaleFactor = v.K;
    const int row = FindOrAddCoordSysParam(s);
    if (legacyRow) *legacyRow = row;
    if (onlyRow) return nullptr;
    TQVX_YQVCoordSys* cs = ProjectSystemOf(row, "");
    // The project system gets the unit named in the text, or 7 if that was not recognised.
    if (cs) cs->LinearUnit = s.UnitID;
    return cs;
}

// ---- MapInfo clause of a definition ----

std::string GetTabCoordSys(TQVX_YQVCoordSys& system) {
    // This fallback is returned when the definition does not load or no legacy row comes out of
    // it. Producing a clause can also write: the datum and system rows it needs are added to the
    // parameter database if absent.
    std::string result = "CoordSys NonEarth";
    XmlScanner scanner;
    if (!scanner.Load(system.GetDefinition())) return result;
    LegacySystemValues s;
    // A definition whose elements are not recognised below comes out as a geographic system on
    // datum 104.
    s.ProjectionID = 1;
    s.DatumID = 104;
    bool inTransform = false;
    // A missing attribute reads as empty and throws just like a malformed one, so an incomplete
    // element cannot slip into the rows as zeros.
    const auto number = [](const XmlPart& p, const char* name) {
        const auto v = ParseNumber(p.Attribute(name));
        if (!v) throw EConvertError("'" + p.Attribute(name) + "' is not a valid floating point value");
        return *v;
    };
    const auto projection = [&](const XmlPart& p) {
        const std::string id = FindProjTypeByTransLib(p.name);
        s.ProjectionID = id.empty() ? 0 : std::stoi(id);
    };
    while (scanner.Scan()) {
        const XmlPart& p = scanner.Current();
        if (p.kind == XmlPart::EndTag) {
            if (p.Is("TRANSFORM")) inTransform = false;
            continue;
        }
        if (p.kind != XmlPart::StartTag && p.kind != XmlPart::EmptyTag) continue;
        if (p.Is("TRANSFORM")) {
            // An empty TRANSFORM tag has no end tag to clear the flag, so only a real start tag
            // sets it.
            inTransform = p.kind == XmlPart::StartTag;
            continue;
        }
        if (!inTransform) continue;
        // An upper-case copy is used for the comparisons; the name as written goes to the
        // projection lookup.
        std::string name = p.name;
        for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (name == "MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION") {
            LegacyDatumValues d;
            d.ShiftX = number(p, "PAR_X_AXIS_TRANSLATION");
            d.ShiftY = number(p, "PAR_Y_AXIS_TRANSLATION");
            d.ShiftZ = number(p, "PAR_Z_AXIS_TRANSLATION");
            // Position-vector rotations of the element into the rows' coordinate-frame sense.
            d.RotateX = -number(p, "PAR_X_AXIS_ROTATION") * kRadToSec;
            d.RotateY = -number(p, "PAR_Y_AXIS_ROTATION") * kRadToSec;
            d.RotateZ = -number(p, "PAR_Z_AXIS_ROTATION") * kRadToSec;
            // The element holds a plain ratio and the row parts per million: 0.0000025 becomes
            // 2.5.
            d.ScalePpm = number(p, "PAR_SCALE_DIFFERENCE") * 1000000;
            // Radians of 15 digits come back as arc-seconds with noise in the last
            // digits; 1e-10" and 1e-10 ppm keep every real value and find the row again.
            for (double* v : {&d.RotateX, &d.RotateY, &d.RotateZ, &d.ScalePpm}) *v = std::round(*v * 1e10) / 1e10;
            // The attribute decides which side describes the local datum: the target when forward
            // is true, otherwise the source. SevenParameterElement writes forward="false" with the
            // datum's ellipsoid on the source side.
            const bool forward = SameTextNoCase(p.Attribute("forward"), "true");
            const double a = number(p, forward ? "PAR_SEMI_MAJOR_AXIS_TARGET" : "PAR_SEMI_MAJOR_AXIS_SOURCE");
            const double f = number(p, forward ? "PAR_FLATTENING_TARGET" : "PAR_FLATTENING_SOURCE");
            d.PrimeMeridian = number(
                p, forward ? "PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET" : "PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_SOURCE");
            d.EllipsoidID = LegacyEllipsoidOf(f, a);
            s.DatumID = FindOrAddDatumParam(d);
        } else if (name == "MPR_OBLIQUE_MERCATOR") {
            projection(p);
            // Angles in the definition are radians and those in the rows degrees:
            // 0.261799387799149 comes back as about 15.
            s.LAT0 = number(p, "PAR_LATITUDE_OF_PROJECTION_CENTRE") * kRadToDeg;
            s.L0 = number(p, "PAR_LONGITUDE_OF_PROJECTION_CENTRE") * kRadToDeg;
            s.ScaleFactor = number(p, "PAR_SCALE_FACTOR_ON_INITIAL_LINE");
            s.FalseEasting = number(p, "PAR_EASTING_AT_PROJECTION_CENTRE");
            s.FalseNorthing = number(p, "PAR_NORTHING_AT_PROJECTION_CENTRE");
            // The values of these two angles are not carried into the row; the calls only make a
            // missing or malformed attribute throw.
            number(p, "PAR_AZIMUTH_OF_INITIAL_LINE");
            number(p, "PAR_ANGLE_FROM_RECTIFIED_TO_SKEW_GRID");
        } else if (name == "MPR_TRANSVERSE_MERCATOR" || name == "MPR_MERCATOR_1SP") {
            projection(p);
            s.LAT0 = number(p, "PAR_LATITUDE_OF_NATURAL_ORIGIN") * kRadToDeg;
            s.L0 = number(p, "PAR_LONGITUDE_OF_NATURAL_ORIGIN") * kRadToDeg;
            s.ScaleFactor = number(p, "PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN");
            s.FalseEasting = number(p, "PAR_FALSE_EASTING");
            s.FalseNorthing = number(p, "PAR_FALSE_NORTHING");
        } else if (name == "MPR_LAMBERT_CONIC_CONFORMAL_2SP_BELGIUM") {
            projection(p);
            s.LAT0 = number(p, "PAR_LATITUDE_OF_FALSE_ORIGIN") * kRadToDeg;
            s.L0 = number(p, "PAR_LONGITUDE_OF_FALSE_ORIGIN") * kRadToDeg;
            s.StandardParallelOne = number(p, "PAR_LATITUDE_OF_1ST_STANDARD_PARALLEL") * kRadToDeg;
            s.StandardParallelTwo = number(p, "PAR_LATITUDE_OF_2ND_STANDARD_PARALLEL") * kRadToDeg;
            s.FalseEasting = number(p, "PAR_EASTING_AT_FALSE_ORIGIN");
            s.FalseNorthing = number(p, "PAR_NORTHING_AT_FALSE_ORIGIN");
        } else if (name == "MPR_OBLIQUE_STEREOGRAPHIC" || name == "MPR_LAMBERT_AZIMUTHAL_EQUAL_AREA" ||
                   name == "MPR_CASSINI_SOLDNER") {
            projection(p);
            s.LAT0 = number(p, "PAR_LATITUDE_OF_NATURAL_ORIGIN") * kRadToDeg;
            s.L0 = number(p, "PAR_LONGITUDE_OF_NATURAL_ORIGIN") * kRadToDeg;
            s.FalseEasting = number(p, "PAR_FALSE_EASTING");
            s.FalseNorthing = number(p, "PAR_FALSE_NORTHING");
        }
    }
    const TQVX_Params* params = ProcessParams();
    s.UnitID = params ? params->UnitLength : 7;
    // The clause holds false easting and northing in its unit.
    if (s.ProjectionID != 1) {
        // The element's offsets are in unit 7. They are converted before the row is looked up
        // because they are compared exactly there, so the same system exported in another length
        // unit is another row.
        s.FalseEasting = ConvertUnits(7, s.UnitID, s.FalseEasting);
        s.FalseNorthing = ConvertUnits(7, s.UnitID, s.FalseNorthing);
    } else {
        s.UnitID = 13;
    }
    const int row = FindOrAddCoordSysParam(s);
    if (row == 0) return result;
    TQVX_CoordSys legacy(ParamDb());
    legacy.Load(row);
    if (legacy.ID == 0) return result;
    // Besides returning the clause, the call changes the caller's system so that its linear unit
    // agrees with the text.
    system.LinearUnit = legacy.UnitID;
    return "CoordSys " + legacy.MapInfoClause();
}

}  // namespace qvx
