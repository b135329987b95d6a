/*
 * Loads ellipsoids, datums and coordinate systems from the database, converts points between a
 * datum and WGS 84, and writes a system as PROJ text or as a projection clause. Loading a system
 * also loads its datum, which loads its ellipsoid; a row that is not found shows as an ID of 0. A
 * datum keeps its rotations as seconds, radians and matrices, which have to change together,
 * because the conversions read the matrices and saving reads the radians. The objects hold a plain
 * pointer to the database, which must stay open while they load or save.
 */
#include "coordsys/legacy/LegacyTables.h"

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/Params.h"
#include "core/ProgramRecordset.h"
#include "core/Units.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace qvx {

namespace {

// One second of arc in radians, and below it the reverse factor: angles are stored in seconds and
// computed in radians.
constexpr double kSecToRad = 4.84813681109536e-06;
constexpr double kRadToSec = 206264.80624709636;

// Products of the program's matrix helpers: tiny elements are exact zeros.
double Clean(double v) { return std::fabs(v) < 1e-15 ? 0.0 : v; }

Matrix3 Multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += a[i][k] * b[k][j];
            // Rounding residue is cleared from the product, so that ComputeMatrices can compare
            // its result exactly with the identity matrix.
            c[i][j] = Clean(s);
        }
    return c;
}

constexpr Matrix3 kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// Components the identity matrix leaves bit for bit as they are: 1 v + 0 u
// + 0 w is v when all are finite and v is beyond Clean's zero.
bool Untouched(const Vec3& v) {
    // The test is written as a negated "in range" so that NaN, for which every comparison is
    // false, is rejected too. A component of exactly 0 is also rejected and takes the general
    // path.
    for (double c : v)
        if (!(std::fabs(c) >= 1e-15 && std::fabs(c) <= std::numeric_limits<double>::max())) return false;
    return true;
}

Vec3 Apply(const Matrix3& m, const Vec3& v) {
    Vec3 r{};
    for (int i = 0; i < 3; ++i) r[i] = Clean(m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2]);
    return r;
}

// Table names come from code, never from outside; refuse anything else.
const std::string& CheckedTable(const std::string& table) {
    // A table name cannot be bound as a parameter and is joined into the SQL, hence the check. The
    // function returns a reference to its argument, so the result lives only as long as that
    // string.
    if (table.empty()) throw ExceptionQVX("Empty table name");
    for (char c : table)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) throw ExceptionQVX("Bad table name " + table);
    return table;
}

std::string Fixed9(double v) {
    char buf[64];
    // to_chars ignores the locale, so the decimal separator is always a point: 0.9996 becomes
    // 0.999600000.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 9);
    return std::string(buf, r.ptr);
}

std::string Int(long long v) { return std::to_string(v); }

}  // namespace

bool RussianInterface() {
    const TQVX_Params* p = ProcessParams();
    // 1049 is the Windows language id for Russian. Without parameters the answer is false, so the
    // default names are used.
    return p && p->LangID == 1049;
}

std::string FormatProj4Number(double value) { return FormatFloatPattern("0.##########", value); }

// Writes an angle in degrees, minutes and seconds, with the sign either as a leading minus or as a
// closing letter. For -9.5 as a latitude the lettered form is 9d30'0.00000000"S and the signed
// form begins with -9d30'.
std::string FormatProj4Angle(double value, bool latitude, bool lettered) {
    int d = 0, m = 0;
    double s = 0;
    // The absolute value is split, because the sign is written separately.
    DegToDMS(std::fabs(value), 8, d, m, s);
    std::string t;
    if (!lettered && value < 0) t += '-';
    t += Int(d) + "d";
    // Whole degrees take a short form: longitude 117 becomes 117d0E when lettered.
    if (m == 0 && s <= 1e-8)
        t += "0";
    else
        t += Int(m) + "'" + FormatFloatPattern("0.00000000", s) + "\"";
    // Zero takes S or W, which names the same angle as N or E would.
    if (lettered) t += value > 0 ? (latitude ? "N" : "E") : (latitude ? "S" : "W");
    // PROJ reads only a point as decimal separator, so a comma from the number formatting is
    // replaced.
    for (char& c : t)
        if (c == ',') c = '.';
    return t;
}

// ---- TQVX_Ellipsoid ----

void TQVX_Ellipsoid::Load(TXNV_Database* db, int id) {
    auto rs = db->OpenRecordsetBound("SELECT * FROM [Ellipsoid] WHERE EllipsoidID = ?", {id});
    if (rs->Eof()) {
        // Only ID is reset; the other fields keep what they held, so callers have to test ID.
        ID = 0;
        return;
    }
    ID = rs->GetInteger("EllipsoidID");
    Name = rs->GetString("Ellipsoid");
    A = rs->GetDouble("SphA");
    InvF = rs->GetDouble("SphF");
    UserDefined = rs->GetBoolean("Userdefined");
    Proj4Name = rs->GetString("Proj4Name");
}

void TQVX_Ellipsoid::Assign(const TQVX_Ellipsoid& other) {
    ID = other.ID;
    Name = other.Name;
    A = other.A;
    InvF = other.InvF;
    Proj4Name = other.Proj4Name;
}

std::string TQVX_Ellipsoid::Proj4Text() const {
    // A named ellipsoid is written by name; one without a PROJ name, such as a user's own, is
    // described by its two axes.
    if (!Proj4Name.empty()) return "+ellps=" + Proj4Name;
    return "+a=" + FormatFloatPattern("0.0#########", A) + " +b=" + FormatFloatPattern("0.0#########", SemiMinorAxis());
}

// ---- TQVX_Datum ----

TQVX_Datum::TQVX_Datum(TXNV_Database* db) : db_(db) { ComputeMatrices(); }

// Keeps seconds, radians and matrices in step; this is the way to change rotations from outside.
void TQVX_Datum::SetRotations(double rxSec, double rySec, double rzSec) {
    RotationSec = {rxSec, rySec, rzSec};
    RotationRad = {rxSec * kSecToRad, rySec * kSecToRad, rzSec * kSecToRad};
    ComputeMatrices();
}

void TQVX_Datum::ComputeMatrices() {
    const double x = RotationRad[0], y = RotationRad[1], z = RotationRad[2];
    const Matrix3 r1{{{1, 0, 0}, {0, std::cos(x), std::sin(x)}, {0, -std::sin(x), std::cos(x)}}};
    const Matrix3 r2{{{std::cos(y), 0, -std::sin(y)}, {0, 1, 0}, {std::sin(y), 0, std::cos(y)}}};
    const Matrix3 r3{{{std::cos(z), std::sin(z), 0}, {-std::sin(z), std::cos(z), 0}, {0, 0, 1}}};
    // The rotation about X is applied first, then Y, then Z; another order gives another result
    // when more than one angle is set. A quarter turn about X alone takes (0, 1, 0) to (0, 0, -1).
    r_ = Multiply(Multiply(r3, r2), r1);
    // The transpose of a rotation matrix is its inverse, so FromWGS84 needs no matrix inversion.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) rt_[i][j] = r_[j][i];
    // Found once here so that FromWGS84 can skip the arithmetic for each point.
    identityRotation_ = rt_ == kIdentity;
}

bool TQVX_Datum::Load(int id, const std::string& table) {
    auto rs = db_->OpenRecordsetBound("SELECT * FROM [" + CheckedTable(table) + "] WHERE DatumID = ?", {id});
    if (rs->Eof()) {
        // On a missing row only ID is reset. Name, shifts and rotations keep their former values,
        // and the false result tells the caller not to use them.
        ID = 0;
        ComputeMatrices();
        return false;
    }
    ID = rs->GetInteger("DatumID");
    Name = rs->GetString("DatumName");
    NameRus = rs->GetString("DatumNameRus");
    NonEarth = rs->GetBoolean("NonEarth");
    Shift = {rs->GetDouble("ShiftX"), rs->GetDouble("ShiftY"), rs->GetDouble("ShiftZ")};
    RotationSec = {rs->GetDouble("RotateX"), rs->GetDouble("RotateY"), rs->GetDouble("RotateZ")};
    RotationRad = {RotationSec[0] * kSecToRad, RotationSec[1] * kSecToRad, RotationSec[2] * kSecToRad};
    SetScalePpm(rs->GetDouble("ScaleAdjust"));
    Sigma = rs->GetDouble("Sigma");
    Visible = rs->GetBoolean("Visible");
    UserDefined = rs->GetBoolean("UserDefined");
    PrimeMeridian = rs->GetDouble("PrimeMeridian");
    const int ellipsoid = rs->GetInteger("EllipsoidID");
    // The row is released before the ellipsoid query opens its own recordset.
    rs.reset();
    Ellipsoid.Load(db_, ellipsoid);
    // RotationRad was assigned directly above, so the matrices have to be rebuilt before the datum
    // is used.
    ComputeMatrices();
    return true;
}

// Updates the row with this ID, or adds one when there is none. A new row gets a fresh ID, which
// is stored in the object for the caller to read. The names are written only on adding.
void TQVX_Datum::Save(const std::string& table) {
    const std::string& t = CheckedTable(table);
    auto rs = db_->OpenRecordsetBound("SELECT * FROM [" + t + "] WHERE DatumID = ?", {ID});
    if (rs->Eof()) {
        dao::Variant maxId;
        db_->QueryValueBound("SELECT Max(DatumID) FROM [" + t + "]", {}, 0, maxId);
        const int largest = maxId.IsNull() ? 0 : maxId.AsInt32();
        // User datums start at 10000: a largest id of 74 or an empty table gives 10000, and a
        // largest id of 10003 gives 10004. MapInfoClause relies on this limit.
        ID = largest >= 9999 ? largest + 1 : 10000;
        rs->AddNew();
        rs->SetValue("DatumID", ID);
        rs->SetValue("DatumName", Name);
        rs->SetValue("DatumNameRus", NameRus);
    } else {
        rs->Edit();
    }
    // Written from the radians and not from RotationSec, so the radians must be current.
    rs->SetValue("RotateX", RotationRad[0] * kRadToSec);
    rs->SetValue("RotateY", RotationRad[1] * kRadToSec);
    rs->SetValue("RotateZ", RotationRad[2] * kRadToSec);
    rs->SetValue("ShiftX", Shift[0]);
    rs->SetValue("ShiftY", Shift[1]);
    rs->SetValue("ShiftZ", Shift[2]);
    rs->SetValue("ScaleAdjust", ScalePpm());
    rs->SetValue("EllipsoidID", Ellipsoid.ID);
    // Set whatever the member says: a row written here counts as a user's own, which later edits
    // and deletions require.
    rs->SetValue("UserDefined", true);
    rs->SetValue("Sigma", Sigma);
    rs->SetValue("NonEarth", NonEarth);
    rs->SetValue("Visible", Visible);
    rs->Update();
}

void TQVX_Datum::Assign(const TQVX_Datum& other) {
    if (this == &other) return;
    db_ = other.db_;
    ID = other.ID;
    Name = other.Name;
    NameRus = other.NameRus;
    Shift = other.Shift;
    RotationSec = other.RotationSec;
    RotationRad = other.RotationRad;
    Scale = other.Scale;
    Sigma = other.Sigma;
    PrimeMeridian = other.PrimeMeridian;
    NonEarth = other.NonEarth;
    Visible = other.Visible;
    UserDefined = other.UserDefined;
    Ellipsoid = other.Ellipsoid;
    // The matrices are copied along with the angles, so no recomputation is needed.
    r_ = other.r_;
    rt_ = other.rt_;
    identityRotation_ = other.identityRotation_;
}

// Scales first, then rotates, then shifts; FromWGS84 undoes the steps in reverse order. With no
// rotation, a scale of 1.000001 and a shift of 100, an x of 6000000 becomes 6000006 and then
// 6000106.
Vec3 TQVX_Datum::ToWGS84(const Vec3& xyz) const {
    const double s = static_cast<double>(Scale);
    const Vec3 r = Apply(r_, {s * xyz[0], s * xyz[1], s * xyz[2]});
    return {Shift[0] + r[0], Shift[1] + r[1], Shift[2] + r[2]};
}

Vec3 TQVX_Datum::FromWGS84(const Vec3& xyz) const {
    // WGS 84 itself: the general form would give the point back unchanged
    // when every component is finite and not cleaned to zero.
    if (identityRotation_ && Scale == 1.0L && Shift[0] == 0 && Shift[1] == 0 && Shift[2] == 0 && Untouched(xyz)) return xyz;
    // Subtracts the shift, rotates back with the transpose and divides by the scale, so 6000106
    // from the example in ToWGS84 returns to 6000000.
    const double s = static_cast<double>(Scale);
    const Vec3 r = Apply(rt_, {xyz[0] - Shift[0], xyz[1] - Shift[1], xyz[2] - Shift[2]});
    return {r[0] / s, r[1] / s, r[2] / s};
}

BLH TQVX_Datum::XYZToGeodetic(const Vec3& xyz) const {
    BLH b{};
    // Uses this datum's own ellipsoid; the angles come back in degrees. The point must already be
    // in this datum, as no shift is applied.
    const EllipsoidAxes e = Ellipsoid.Axes();
    XYZToBLH(xyz[0], xyz[1], xyz[2], &e, b.lat, b.lon, b.h);
    return b;
}

BLH TQVX_Datum::XYZToGeodeticRad(const Vec3& xyz) const {
    BLH b = XYZToGeodetic(xyz);
    b.lat *= 0.017453292519943295;
    b.lon *= 0.017453292519943295;
    return b;
}

Vec3 TQVX_Datum::GeodeticRadToXYZ(const BLH& blh) const {
    Vec3 v{};
    const EllipsoidAxes e = Ellipsoid.Axes();
    // BLHToXYZ takes degrees, so the radians are converted back first.
    BLHToXYZ(blh.lat * 57.29577951308232, blh.lon * 57.29577951308232, blh.h, &e, v[0], v[1], v[2]);
    return v;
}

std::string TQVX_Datum::DisplayName() const { return RussianInterface() ? NameRus : Name; }

std::string TQVX_Datum::Proj4LatLongText() const { return "+proj=latlong " + Ellipsoid.Proj4Text(); }

// ---- TQVX_CoordSys ----

TQVX_CoordSys::TQVX_CoordSys(TXNV_Database* db) : db_(db), datum_(std::make_unique<TQVX_Datum>(db)) {}

void TQVX_CoordSys::Load(int id) {
    // The left joins keep the system's row even when its category, projection or unit is not
    // found. The unit's Proj4Name gets the alias UnitName, since the projection has a column of
    // the same name.
    auto rs = db_->OpenRecordsetBound(
        "SELECT CoordSys.*, ProjCat.CatName, ProjCat.CatNameRus, ProjType.Proj4Name, Units.Proj4Name AS UnitName "
        "FROM ((CoordSys LEFT JOIN ProjCat ON CoordSys.CatID = ProjCat.CatID) "
        "LEFT JOIN ProjType ON CoordSys.ProjectionID = ProjType.ProjTypeID) "
        "LEFT JOIN Units ON CoordSys.UnitID = Units.UnitID WHERE CoordSys.ID = ?",
        {id});
    if (rs->Eof()) {
        // ID 0 is the only sign of a missing row, and callers test it to fall back to another
        // system. The other fields stay as they were.
        ID = 0;
        return;
    }
    ID = rs->GetInteger("ID");
    Name = rs->GetString("Name");
    NameRus = rs->GetString("NameRus");
    CatID = rs->GetInteger("CatID");
    // The language is chosen at load time here, while DisplayName chooses it at each call.
    CatName = rs->GetString(RussianInterface() ? "CatNameRus" : "CatName");
    ProjectionID = rs->GetInteger("ProjectionID");
    RegionID = rs->GetInteger("RegionID");
    LocalDatumID = rs->GetInteger("LocalDatumID");
    UnitID = rs->GetInteger("UnitID");
    Proj4Name = rs->GetString("Proj4Name");
    UnitName = rs->GetString("UnitName");
    L0 = rs->GetDouble("L0");
    LAT0 = rs->GetDouble("LAT0");
    ScaleFactor = rs->GetDouble("ScaleFactor");
    FalseEasting = rs->GetDouble("FalseEasting");
    FalseNorthing = rs->GetDouble("FalseNorthing");
    StandardParallelOne = rs->GetDouble("StandardParallelOne");
    StandardParallelTwo = rs->GetDouble("StandardParallelTwo");
    Azimuth = rs->GetDouble("Azimuth");
    Range = rs->GetDouble("Range");
    UserDefined = rs->GetBoolean("UserDefined");
    Local = rs->GetBoolean("Local");
    rs.reset();
    datum_->Load(RegionID, "Datum");
    if (LocalDatumID > 0) {
        if (!localDatum_) localDatum_ = std::make_unique<TQVX_Datum>(db_);
        localDatum_->Load(LocalDatumID, "Datum");
    } else {
        // Drops the local datum of a system loaded earlier into this object.
        localDatum_.reset();
    }
}

void TQVX_CoordSys::Assign(const TQVX_CoordSys& other) {
    if (this == &other) return;
    db_ = other.db_;
    ID = other.ID;
    Name = other.Name;
    NameRus = other.NameRus;
    CatID = other.CatID;
    CatName = other.CatName;
    ProjectionID = other.ProjectionID;
    RegionID = other.RegionID;
    LocalDatumID = other.LocalDatumID;
    UnitID = other.UnitID;
    Proj4Name = other.Proj4Name;
    UnitName = other.UnitName;
    L0 = other.L0;
    LAT0 = other.LAT0;
    ScaleFactor = other.ScaleFactor;
    FalseEasting = other.FalseEasting;
    FalseNorthing = other.FalseNorthing;
    StandardParallelOne = other.StandardParallelOne;
    StandardParallelTwo = other.StandardParallelTwo;
    Azimuth = other.Azimuth;
    Range = other.Range;
    UserDefined = other.UserDefined;
    Local = other.Local;
    // Copies the contents into the existing datum object instead of sharing it, so each system
    // owns its datum.
    datum_->Assign(*other.datum_);
    if (other.localDatum_) {
        if (!localDatum_) localDatum_ = std::make_unique<TQVX_Datum>(db_);
        localDatum_->Assign(*other.localDatum_);
    } else {
        localDatum_.reset();
    }
}

void TQVX_CoordSys::LoadGeographicOfRegion(int regionId) {
    dao::Variant id;
    // Takes the lowest ID when a region has several systems in unit 13. When it has none, the
    // object stays unchanged.
    db_->QueryValueBound("SELECT ID FROM [CoordSys] WHERE UnitID = 13 AND RegionID = ? ORDER BY ID", {regionId}, 0, id);
    if (!id.IsNull()) Load(id.AsInt32());
}

void TQVX_CoordSys::SwitchToGeographic() {
    if (!db_ || ProjectionID == 1) return;
    // Load overwrites the fields one by one, so the copy is needed to restore a consistent system
    // if it throws halfway.
    TQVX_CoordSys copy(*this);
    try {
        LoadGeographicOfRegion(datum_->ID);
    } catch (const std::exception&) {
        Assign(copy);
    }
}

std::string TQVX_CoordSys::DisplayName() const { return RussianInterface() ? NameRus : Name; }

// The datums keep their own database pointers and load through them, so they have to follow the
// change.
void TQVX_CoordSys::SetDatabase(TXNV_Database* db) {
    db_ = db;
    datum_->SetDatabase(db);
    if (localDatum_) localDatum_->SetDatabase(db);
}

std::string TQVX_CoordSys::Proj4Text() const {
    if (Proj4Name.empty()) return {};
    std::string t = "+proj=" + Proj4Name + " " + datum_->Ellipsoid.Proj4Text() + " ";
    // Geographic systems are in degrees and get no linear unit.
    if (UnitID != 13 && ProjectionID != 1) t += "+units=" + UnitName + " ";
    // PROJ expects x_0 and y_0 in metres whatever +units says, so the offsets are converted from
    // the system's unit. These are lambdas, so a value is converted and formatted only in the
    // branches that use it.
    const auto fe = [&] { return FormatProj4Number(ConvertUnits(UnitID, 7, FalseEasting)); };
    const auto fn = [&] { return FormatProj4Number(ConvertUnits(UnitID, 7, FalseNorthing)); };
    const auto lon = [&](double v) { return FormatProj4Angle(v, false, true); };
    const auto lat = [&](double v) { return FormatProj4Angle(v, true, true); };
    const auto sgn = [&](double v, bool latitude) { return FormatProj4Angle(v, latitude, false); };
    switch (ProjectionID) {
        case 1:
            break;
        case 2:
            t += "+lat_ts=" + sgn(LAT0, true) + " +lon_0=" + lon(StandardParallelOne);
            break;
        case 3:
        case 6:
        case 9:
        case 19:
            t += "+lon_0=" + lon(L0) + " +lat_0=" + lat(LAT0) + " +x_0=" + fe() + " +y_0=" + fn() +
                 " +lat_1=" + lat(StandardParallelOne) + " +lat_2=" + lat(StandardParallelTwo);
            break;
        case 4:
        case 5:
        case 28:
        case 29:
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
        case 26:
            t += "+lon_0=" + lon(L0) + " +lat_0=" + sgn(LAT0, true) + " ";
            break;
        case 7: {
            // The offsets of this projection come from two fixed pairs, chosen by the datum's ID,
            // and not from FalseEasting and FalseNorthing.
            const bool nad83 = datum_->ID == 74;
            t += "+lonc=" + sgn(L0, false) + " +lat_0=" + lat(LAT0) + " +k_0=" + FormatProj4Number(ScaleFactor) +
                 " +alpha=" + sgn(Azimuth, false) + " +x_0=" + FormatProj4Number(nad83 ? 818676.7344011233 : 818585.5672270928) +
                 " +y_0=" + FormatProj4Number(nad83 ? 575097.6888751927 : 575219.2451072642) + " +no_defs";
            break;
        }
        case 8:
        case 20:
        case 21:
        case 22:
        case 23:
        case 24:
            t += "+lon_0=" + lon(L0) + " +lat_0=" + lat(LAT0) + " +x_0=" + fe() + " +y_0=" + fn() +
                 " +k=" + FormatProj4Number(ScaleFactor);
            break;
        case 25:
        case 30:
            t += "+lon_0=" + lon(L0) + " +lat_0=" + lat(LAT0) + " +x_0=" + fe() + " +y_0=" + fn();
            break;
        default:
            // An unsupported projection gives an empty string, like a system without a PROJ name,
            // so the part already built is dropped.
            return {};
    }
    return t;
}

std::string TQVX_CoordSys::MapInfoClause() const {
    if (ProjectionID < 1) return "NonEarth";
    std::string datum;
    // Ids below 10000 are written as they are. Higher ones are user datums with meaning only in
    // this database, so the clause spells out the ellipsoid, shifts, rotations in seconds and
    // scale instead.
    if (RegionID < 10000) {
        datum = Int(RegionID);
    } else {
        datum = " 9999, " + Int(datum_->Ellipsoid.ID);
        for (double v : {datum_->Shift[0], datum_->Shift[1], datum_->Shift[2], datum_->RotationSec[0], datum_->RotationSec[1],
                         datum_->RotationSec[2], datum_->ScalePpm()})
            datum += ", " + Fixed9(v);
        datum += ", 0";
    }
    const std::string head = Int(ProjectionID) + "," + datum;
    const std::string unit = "," + Int(UnitID);
    std::string p;
    // Writes the projection, datum and unit, then the values in the given order. The order is part
    // of the format, so the lists below must not be rearranged. Projection 8 on datum 104 in unit
    // 7 with L0 39 starts 8,104,7,39.000000000.
    const auto add = [&](std::initializer_list<double> values) {
        p = head + unit;
        for (double v : values) p += "," + Fixed9(v);
    };
    switch (ProjectionID) {
        case 1:
            // A geographic system has neither unit nor parameters: on datum 104 the result is
            // "Earth Projection 1,104".
            p = head;
            break;
        case 2:
            add({LAT0, StandardParallelOne});
            break;
        case 3:
        case 6:
        case 9:
        case 19:
            // The offsets stay in the system's own unit, which the clause names, whereas Proj4Text
            // converts them.
            add({L0, LAT0, StandardParallelOne, StandardParallelTwo, FalseEasting, FalseNorthing});
            break;
        case 4:
        case 5:
        case 28:
        case 29:
            add({L0, LAT0, Range});
            break;
        case 8:
        case 20:
        case 21:
        case 22:
        case 23:
        case 24:
        case 31:
        case 74:
            add({L0, LAT0, ScaleFactor, FalseEasting, FalseNorthing});
            break;
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
        case 26:
            add({LAT0});
            break;
        default:
            break;
    }
    return "Earth Projection " + p;
}

}  // namespace qvx
