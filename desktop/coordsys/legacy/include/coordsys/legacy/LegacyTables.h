// The older coordinate tables of the parameter database (Ellipsoid, Datum,
// CoordSys with ProjCat, ProjType and Units): one record object a row, the
// seven-parameter datum transformation a datum row defines (translation in
// metres, rotations in arc-seconds, coordinate-frame sense, scale in ppm),
// and the PROJ.4 definition and MapInfo CoordSys clause of a system row.
// Numbering follows MapInfo: projection type 1 is latitude/longitude, unit 13
// degrees and 7 metres; user datums and systems take ids from 10000.
#pragma once

#include "core/GeoRoutines.h"
#include "gnss/models/Geodesy.h"

#include <array>
#include <memory>
#include <string>

namespace qvx {

class TXNV_Database;

using Matrix3 = std::array<std::array<double, 3>, 3>;

class TQVX_Ellipsoid {
public:
    // WGS 84, id 0.
    TQVX_Ellipsoid() = default;
    // The row of that id; without one the id becomes 0 and the rest stays.
    void Load(TXNV_Database* db, int id);
    // Everything but the user-defined flag.
    void Assign(const TQVX_Ellipsoid& other);
    double SemiMinorAxis() const { return A - A / InvF; }
    EllipsoidAxes Axes() const { return {A, SemiMinorAxis()}; }
    // "+ellps=<name>", or "+a=... +b=..." when the row has no PROJ.4 name.
    std::string Proj4Text() const;

    int ID = 0;
    std::string Name;
    double A = gnss::models::kWgs84SemiMajorAxis;
    double InvF = gnss::models::kWgs84InverseFlattening;
    bool UserDefined = false;
    std::string Proj4Name;
};

class TQVX_Datum {
public:
    explicit TQVX_Datum(TXNV_Database* db = nullptr);
    // The row of table (the program passes "Datum"); false and id 0 when
    // there is none. Database errors propagate.
    bool Load(int id, const std::string& table = "Datum");
    // A datum without a row is added under the next user id (largest id + 1
    // when that is 9999 or more, else 10000) with its names; an existing row
    // keeps its names. Then the parameters are written.
    void Save(const std::string& table = "Datum");
    void Assign(const TQVX_Datum& other);
    void SetDatabase(TXNV_Database* db) { db_ = db; }
    TXNV_Database* Database() const { return db_; }

    // Rotations in arc-seconds; the radians and the matrices follow.
    void SetRotations(double rxSec, double rySec, double rzSec);
    // Scale 1 + ppm·1e-6.
    void SetScalePpm(double ppm) { Scale = 1.0L + static_cast<long double>(ppm) / 1000000.0L; }
    double ScalePpm() const { return static_cast<double>((Scale - 1.0L) * 1000000.0L); }
    // X_wgs84 = T + s·R·X_datum and its exact inverse.
    Vec3 ToWGS84(const Vec3& xyz) const;
    Vec3 FromWGS84(const Vec3& xyz) const;
    // Degrees and metres on the datum's ellipsoid.
    BLH XYZToGeodetic(const Vec3& xyz) const;
    BLH XYZToGeodeticRad(const Vec3& xyz) const;
    Vec3 GeodeticRadToXYZ(const BLH& blhRad) const;
    std::string DisplayName() const;
    // "+proj=latlong " and the ellipsoid's PROJ.4 text.
    std::string Proj4LatLongText() const;
    const Matrix3& Rotation() const { return r_; }

    int ID = -1;
    std::string Name, NameRus;
    Vec3 Shift{0, 0, 0};
    Vec3 RotationSec{0, 0, 0};
    Vec3 RotationRad{0, 0, 0};
    long double Scale = 1.0L;
    double Sigma = 0;
    double PrimeMeridian = 0;
    bool NonEarth = false, Visible = true, UserDefined = false;
    TQVX_Ellipsoid Ellipsoid;

private:
    void ComputeMatrices();
    TXNV_Database* db_;
    Matrix3 r_{}, rt_{};
    bool identityRotation_ = true;
};

class TQVX_CoordSys {
public:
    explicit TQVX_CoordSys(TXNV_Database* db = nullptr);
    TQVX_CoordSys(const TQVX_CoordSys& other) : TQVX_CoordSys(other.db_) { Assign(other); }
    TQVX_CoordSys& operator=(const TQVX_CoordSys& other) {
        Assign(other);
        return *this;
    }
    // The row of that id with its category, projection and unit names, and
    // its datums; without a row the id becomes 0 and nothing else changes.
    void Load(int id);
    void Assign(const TQVX_CoordSys& other);
    // The first degree row (UnitID 13) of that datum; nothing without one.
    void LoadGeographicOfRegion(int regionId);
    // The same for the system's own datum, unless it is geographic already;
    // database errors leave the object as it was.
    void SwitchToGeographic();
    std::string DisplayName() const;
    void SetDatabase(TXNV_Database* db);
    TXNV_Database* Database() const { return db_; }

    // Empty when the projection type has no PROJ.4 form.
    std::string Proj4Text() const;
    // "Earth Projection ..." or "NonEarth" (no "CoordSys" before it).
    std::string MapInfoClause() const;

    bool IsGeographic() const { return ProjectionID == 1; }
    const TQVX_Datum& Datum() const { return *datum_; }
    TQVX_Datum& Datum() { return *datum_; }
    // Present when LocalDatumID is above 0.
    const TQVX_Datum* LocalDatum() const { return localDatum_.get(); }

    int ID = 0;
    std::string Name, NameRus;
    int CatID = 0;
    std::string CatName;
    int ProjectionID = 0, RegionID = 0, LocalDatumID = 0, UnitID = 7;
    std::string Proj4Name, UnitName;
    double L0 = 0, LAT0 = 0, ScaleFactor = 0, FalseEasting = 0, FalseNorthing = 0;
    double StandardParallelOne = 0, StandardParallelTwo = 0, Azimuth = 0, Range = 0;
    bool UserDefined = false, Local = false;

private:
    TXNV_Database* db_;
    std::unique_ptr<TQVX_Datum> datum_;
    std::unique_ptr<TQVX_Datum> localDatum_;
};

// The angle of a PROJ.4 parameter: "45d30'0.00000000\"N" (lettered) or
// "-0d30'0.00000000\"" (signed); whole degrees end in "d0".
std::string FormatProj4Angle(double value, bool latitude, bool lettered);
// "0.##########" with '.'.
std::string FormatProj4Number(double value);

// True when the settings' interface language is Russian (1049).
bool RussianInterface();

}  // namespace qvx
