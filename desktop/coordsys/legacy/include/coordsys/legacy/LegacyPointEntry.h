// One point as the legacy entry frame holds it: earth-centred X, Y, Z in the
// program's frame (WGS 84), shown and typed as X, Y, Z of a legacy datum, as
// latitude, longitude and height of a datum (degrees, metres) or as grid
// coordinates of a legacy system (northing, easting, height in the system's
// unit), through the legacy converter. A failed conversion leaves the point
// as it was and says so.
#pragma once

#include "coordsys/legacy/CoordConverterNew.h"
#include "coordsys/legacy/LegacyTables.h"

#include <memory>

namespace qvx {

class TLegacyPointEntry {
public:
    // The program datum and its geographic system: WGS 84 (datum 104, system 118).
    explicit TLegacyPointEntry(TXNV_Database* db);

    void SetXYZ(const Vec3& xyz) { xyz_ = xyz; }
    const Vec3& XYZ() const { return xyz_; }
    // WGS 84 latitude, longitude (degrees) and height.
    void SetBLH(double lat, double lon, double h);
    BLH GetBLH() const;

    Vec3 XYZInDatum(const TQVX_Datum& datum);
    void SetXYZInDatum(const TQVX_Datum& datum, const Vec3& xyz);
    bool BLHInDatum(const TQVX_Datum& datum, BLH& out);
    bool SetBLHInDatum(const TQVX_Datum& datum, const BLH& blh);
    bool GridIn(const TQVX_CoordSys& system, double& northing, double& easting, double& height);
    bool SetGridIn(const TQVX_CoordSys& system, double northing, double easting, double height);

    const TQVX_Datum& ProgramDatum() const { return programSystem_.Datum(); }
    const TQVX_CoordSys& ProgramSystem() const { return programSystem_; }
    const std::string& LastError() const { return converter_->LastError; }

private:
    TXNV_Database* db_;
    TQVX_CoordSys programSystem_;
    std::unique_ptr<TQVX_CoordConverterNew> converter_;
    Vec3 xyz_{0, 0, 0};
};

}  // namespace qvx
