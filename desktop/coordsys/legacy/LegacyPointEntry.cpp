/*
 * Holds one point as XYZ in the program datum and reads or sets it as geodetic, XYZ or grid
 * coordinates of other datums and systems. Setters convert into the program datum before storing,
 * and getters convert a copy on the way out. The grid and geodetic conversions share one
 * converter, so each sets its systems just before using it.
 */
#include "coordsys/legacy/LegacyPointEntry.h"

#include "core/GeoRoutines.h"

namespace qvx {

namespace {
constexpr int kProgramSystem = 118;  // Longitude / Latitude (WGS 84)
}

TLegacyPointEntry::TLegacyPointEntry(TXNV_Database* db)
    : db_(db), programSystem_(db), converter_(std::make_unique<TQVX_CoordConverterNew>(db)) {
    if (db_) programSystem_.Load(kProgramSystem);
}

void TLegacyPointEntry::SetBLH(double lat, double lon, double h) { BLHToXYZ(lat, lon, h, nullptr, xyz_[0], xyz_[1], xyz_[2]); }

BLH TLegacyPointEntry::GetBLH() const {
    BLH b{};
    XYZToBLH(xyz_[0], xyz_[1], xyz_[2], nullptr, b.lat, b.lon, b.h);
    return b;
}

Vec3 TLegacyPointEntry::XYZInDatum(const TQVX_Datum& datum) {
    TQVX_DatumConverter c;
    // ConvertToDatum works in place, so it gets a copy and the stored point keeps its datum.
    c.SetDatum(ProgramDatum());
    Vec3 p = xyz_;
    c.ConvertToDatum(p, datum);
    return p;
}

void TLegacyPointEntry::SetXYZInDatum(const TQVX_Datum& datum, const Vec3& xyz) {
    TQVX_DatumConverter c;
    c.SetDatum(datum);
    Vec3 p = xyz;
    c.ConvertToDatum(p, ProgramDatum());
    xyz_ = p;
}

bool TLegacyPointEntry::BLHInDatum(const TQVX_Datum& datum, BLH& out) {
    const BLH w = GetBLH();
    // On the program datum itself the stored values are returned directly, with no converter run
    // that could fail.
    if (datum.ID == ProgramDatum().ID) {
        out = w;
        return true;
    }
    converter_->SetSystems(programSystem_, datum);
    double lon = 0, lat = 0, h = 0;
    // Forward goes from the system to the datum, Inverse from the datum to the system. Results
    // land in locals first, so out is untouched on failure.
    if (!converter_->Forward(w.lon, w.lat, w.h, lon, lat, h)) return false;
    out = {lat, lon, h};
    return true;
}

bool TLegacyPointEntry::SetBLHInDatum(const TQVX_Datum& datum, const BLH& blh) {
    double lon = blh.lon, lat = blh.lat, h = blh.h;
    if (datum.ID != ProgramDatum().ID) {
        converter_->SetSystems(programSystem_, datum);
        if (!converter_->Inverse(blh.lon, blh.lat, blh.h, lon, lat, h)) return false;
    }
    SetBLH(lat, lon, h);
    return true;
}

bool TLegacyPointEntry::GridIn(const TQVX_CoordSys& system, double& northing, double& easting, double& height) {
    const BLH w = GetBLH();
    converter_->SetSystems(system, ProgramDatum());
    double e = 0, n = 0, h = 0;
    // The converter puts easting before northing, while this method's own parameters have northing
    // first.
    if (!converter_->Inverse(w.lon, w.lat, w.h, e, n, h)) return false;
    northing = n;
    easting = e;
    height = h;
    return true;
}

bool TLegacyPointEntry::SetGridIn(const TQVX_CoordSys& system, double northing, double easting, double height) {
    converter_->SetSystems(system, ProgramDatum());
    double lon = 0, lat = 0, h = 0;
    // A failed conversion returns before SetBLH, so the stored point stays as it was.
    if (!converter_->Forward(easting, northing, height, lon, lat, h)) return false;
    SetBLH(lat, lon, h);
    return true;
}

}  // namespace qvx
