// The converter of the legacy tables: single points between one legacy
// coordinate system (a CoordSys row) and one datum as longitude, latitude
// and ellipsoidal height. Projections go through PROJ, datum changes through
// the seven parameters of the datum rows, and national grid shifts are
// spliced in by datum id or category: NADCON (datums 62 to 72 with pivot 74),
// NTv2 for HARN (1017) and ATS77 (1018, with datum 151), the Romanian
// transformation of category 67, the Greek grids of category 69, the oblique
// stereographic projection of category 21 and local-datum plane systems.
// A grid step that fails makes the conversion fail (false), except NADCON
// outside its areas, which falls back to the seven parameters.
#pragma once

#include "coordsys/legacy/LegacyTables.h"
#include "utils/GeodeticExtended.h"

#include <memory>
#include <string>

namespace proj4 {
struct ProjContext;
struct ProjHandle;
}  // namespace proj4

namespace qvx {

class TQVX_NADConverter;
class TQVX_ProjectionManager;
class TQVX_TransRomania;
class TQVX_TransHelenic;

class TQVX_DatumConverter {
public:
    void SetDatum(const TQVX_Datum& d) { current_.Assign(d); }
    // Earth-centred XYZ of the current datum into the target's; the target
    // becomes current.
    void ConvertToDatum(Vec3& xyz, const TQVX_Datum& target);
    const TQVX_Datum& Current() const { return current_; }

private:
    TQVX_Datum current_;
};

struct TQVX_CoordSysPack {
    TQVX_CoordSysPack();
    ~TQVX_CoordSysPack();
    std::unique_ptr<TQVX_CoordSys> System;
    TQVX_Datum Datum;
    bool Geographic = true, Local = false;
    proj4::ProjHandle* Projection = nullptr;
    proj4::ProjHandle* LatLong = nullptr;
};

class TQVX_CoordConverterNew {
public:
    // Folders of the NADCON grids and of the NTv2 files; empty: the program's.
    explicit TQVX_CoordConverterNew(TXNV_Database* db, std::string nadconDir = {}, std::string gridShiftDir = {});
    ~TQVX_CoordConverterNew();
    TQVX_CoordConverterNew(const TQVX_CoordConverterNew&) = delete;
    TQVX_CoordConverterNew& operator=(const TQVX_CoordConverterNew&) = delete;

    // Never raises; with Quiet false its errors are also shown.
    void SetSystems(const TQVX_CoordSys& system, const TQVX_Datum& target);
    // System → datum. Geographic sides: X longitude, Y latitude (degrees),
    // Z height (m); projected sides: easting, northing, height in the
    // system's unit. False on failure, with LastError set.
    bool Forward(double x, double y, double z, double& ox, double& oy, double& oz);
    // Datum → system.
    bool Inverse(double x, double y, double z, double& ox, double& oy, double& oz);

    // The Greek file-read object's guard (system 1361's own second pass).
    void SetGreekGuard(bool on);
    const TQVX_CoordSys& System() const { return system_; }
    const TQVX_Datum& Target() const { return target_.Datum; }
    bool SameDatum() const { return sameDatum_; }
    bool Quiet = true;
    std::string LastError;

private:
    // The conversion's steps in their order.
    void SourceToPivotUnits(TQVX_CoordSysPack& p, const TQVX_Datum* ds, const TQVX_Datum* dt, double& X, double& Y, double& Z,
                            double& x, double& y, double& zw);
    void ThroughDatums(TQVX_CoordSysPack& p, TQVX_CoordSysPack& q, const TQVX_Datum*& ds, const TQVX_Datum* dt, double& x,
                       double& y, double& zw);
    void PivotUnitsToTarget(TQVX_CoordSysPack& q, const TQVX_Datum* ds, const TQVX_Datum* dt, double x, double y, double zw,
                            double& OX, double& OY, double& OZ);
    void AtsStereographicAndGreekSteps(TQVX_CoordSysPack& p, TQVX_CoordSysPack& q, const TQVX_Datum* ds, const TQVX_Datum* dt,
                                       double X, double Y, double Z, double inX, double inY, double inZ, double& OX, double& OY,
                                       double& OZ);
    bool Convert(TQVX_CoordSysPack& p, TQVX_CoordSysPack& q, double x, double y, double z, double& ox, double& oy, double& oz);
    void InitProj(const std::string& text, proj4::ProjHandle*& slot);
    TQVX_ProjectionManager& Stereographic(const TQVX_CoordSys& s);
    TQVX_TransRomania& Romania();
    void RomanianStep(bool forward, int systemId, double& a, double& b, double& c);
    TQVX_TransHelenic& GreekGrids();
    TQVX_TransHelenic& GreekFiles();
    // Geodetic degrees on one datum's ellipsoid into another datum, the
    // height carried along.
    void ShiftDatum(const TQVX_Datum& from, const TQVX_Datum& to, double& lon, double& lat, double& h);
    // The semi-axes of the last two datums' ellipsoids and the constants of
    // the conversions to and from X, Y, Z on them.
    struct AxesMemo {
        const TQVX_Datum* Datum = nullptr;
        double A = 0, InvF = 0;
        EllipsoidAxes Axes{};
        geodetic::ExtendedEllipsoid Extended{1, 1};
        geodetic::Ellipsoid Geodetic{1, 0};
    };
    const AxesMemo& AxesOf(const TQVX_Datum& d);
    AxesMemo axes_[2];
    unsigned nextAxes_ = 0;

    TXNV_Database* db_;
    std::string gridShiftDir_;
    std::string nadconDir_;
    proj4::ProjContext* ctx_ = nullptr;
    TQVX_CoordSys system_;
    TQVX_DatumConverter datumConverter_;
    std::unique_ptr<TQVX_NADConverter> nad_;
    TQVX_CoordSys defaultSystem_;
    TQVX_Datum pivot_;
    TQVX_CoordSysPack source_, target_;
    bool sameDatum_ = false;
    std::unique_ptr<TQVX_ProjectionManager> stereo_;
    std::unique_ptr<TQVX_TransRomania> romania_;
    std::unique_ptr<TQVX_TransHelenic> greekGrids_, greekFiles_;
};

// The local-datum plane step of a local legacy system and its exact inverse.
void LocalToPlane(const TQVX_CoordSys& s, double& x, double& y, double& z);
void PlaneToLocal(const TQVX_CoordSys& s, double& x, double& y, double& z);

}  // namespace qvx
