/*
 * Predicts which satellites a receiver should see at an epoch and how high they stand, from
 * broadcast orbits. At depends on the position SetReceiver stored; without it or any records, the
 * epoch expects nothing. AddOrbitNotes puts such shortfalls into words for the result.
 */
#include "gnss/quality/QualityOrbits.h"

#include "gnss/models/BroadcastOrbit.h"
#include "gnss/models/Geodesy.h"

#include <cmath>

namespace gnss::quality {

namespace {
constexpr double kRadToDeg = 57.29577951308232;
}

void QualityOrbits::SetReceiver(double x, double y, double z) {
    x_ = x;
    y_ = y;
    z_ = z;
    // Metres from the Earth's centre: the surface lies near 6.37e6, so an unset 0, 0, 0 is
    // rejected.
    haveReceiver_ = std::hypot(x, y, z) > 6.0e6;
}

void QualityOrbits::At(const gnss::models::BroadcastEphemerides& set, gnss::models::GpsTime t, QualityEpoch& epoch) {
    epoch.Expected.clear();
    // Reset before the early return, so no elevation survives from the previous epoch.
    elevation_.fill(kQualityNaN);
    if (set.RecordCount() == 0 || !haveReceiver_) return;
    const double tow = static_cast<double>(gnss::models::GpsTimeOfWeek(t)) / gnss::models::kTicksPerSecond;
    for (gnss::models::SatNumber sat : set.CurrentList()) {
        const gnss::models::EphemData* e = set.EphemDataOf(sat);
        if (!e) continue;
        gnss::models::SatPosition p;
        p.X = kQualityNaN;
        gnss::models::EphemSatPosition(*e, p, tow);
        double az = 0, el = 0;
        if (!gnss::models::SatAzimuthElevation(x_, y_, z_, p.X, p.Y, p.Z, az, el)) continue;
        // Stored before the mask test, so satellites below the mask keep their elevation.
        elevation_[sat] = el * kRadToDeg;
        if (elevation_[sat] >= mask_) epoch.Expected.push_back(sat);
    }
}

void AddOrbitNotes(QualityResult& r, bool navigation, bool receiver, bool glonassUnknown) {
    if (!navigation)
        r.Notes.push_back("No navigation for the observations' time: expected observations not counted, elevations unknown");
    else if (!receiver)
        r.Notes.push_back("No approximate receiver position: expected observations not counted");
    if (glonassUnknown)
        r.Notes.push_back(
            "GLONASS satellites without navigation or a channel in the file: their carriers are unknown, no slips or "
            "multipath");
}

}  // namespace gnss::quality
