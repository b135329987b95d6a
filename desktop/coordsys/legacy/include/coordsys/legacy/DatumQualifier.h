// Fitting a legacy datum (translation, rotations, scale and, on geodetic
// pairs, the ellipsoid's axis and inverse flattening) to point pairs known
// in WGS 84 and in the datum, by linearised least squares run twice. The
// model is the datum's own: target = FromWGS84(datum, source).
#pragma once

#include "coordsys/legacy/LegacyTables.h"
#include "core/GeoRoutines.h"

#include <memory>
#include <vector>

namespace qvx {

enum DatumFitKinds : int {
    kFitTranslation = 1,
    kFitRotation = 2,
    kFitScale = 4,
    kFitSemiMajorAxis = 8,
    kFitInverseFlattening = 16,
};

constexpr size_t kMaxDatumFitPairs = 200;

class TQVX_DatumQualifier {
public:
    explicit TQVX_DatumQualifier(TXNV_Database* db = nullptr) : db_(db) {}

    // Sources are WGS 84 X, Y, Z, targets the datum's X, Y, Z; passes run
    // until none moves a point by 1 µm. Raises text 358 past 200 pairs, text
    // 359 on a singular system and a message when 30 passes do not
    // converge; no kind: none.
    std::unique_ptr<TQVX_Datum> FitDatum(const std::vector<Vec3>& sources, const std::vector<Vec3>& targets, int kinds,
                                         double& rms);
    // Targets as latitude, longitude (radians) and ellipsoidal height on the
    // datum; sources WGS 84 X, Y, Z, or with sourceGeodetic set latitude,
    // longitude (radians) and height on the start datum. None when a pass
    // fails (past 200 pairs text 358 is raised).
    std::unique_ptr<TQVX_Datum> FitDatumGeodetic(const TQVX_Datum& start, const std::vector<Vec3>& sources,
                                                 const std::vector<BLH>& targets, int kinds, bool sourceGeodetic, double& rms);

private:
    std::unique_ptr<TQVX_Datum> PassXYZ(const TQVX_Datum& current, const std::vector<Vec3>& s, const std::vector<Vec3>& t,
                                        int kinds);
    std::unique_ptr<TQVX_Datum> PassGeodetic(const TQVX_Datum& current, const std::vector<Vec3>& s, const std::vector<BLH>& t,
                                             int kinds, bool sourceGeodetic);
    TXNV_Database* db_;
};

// Earth-centred X, Y, Z lists as the geodetic variant's latitude, longitude
// (radians) and height on an ellipsoid.
std::vector<BLH> GeodeticRadOf(const std::vector<Vec3>& xyz, const TQVX_Ellipsoid& ellipsoid);

}  // namespace qvx
