// What the broadcast orbits tell the data quality of an epoch: each
// satellite's elevation above the receiver's approximate position, the
// satellites expected above the mask, and the notes a result gets where
// orbits, the position or GLONASS carriers were missing. Whoever reads the
// observations (a project's records, a file) gives the orbits as a
// BroadcastEphemerides set and asks here.
// Method: each satellite the set serves at the epoch, its broadcast
// position at the epoch's time of week (no light time, no Earth rotation),
// its elevation in the plane normal to the receiver's geocentric direction.
// Accuracy: the elevation to about 0.2 degrees (the geocentric normal and
// the signal's travel time left out), which moves a satellite across the
// mask only within that margin.
#pragma once

#include "gnss/models/BroadcastEphemerides.h"
#include "gnss/models/GpsTime.h"
#include "gnss/quality/DataQuality.h"

#include <array>

namespace gnss::quality {

class QualityOrbits {
public:
    explicit QualityOrbits(double elevationMask) : mask_(elevationMask) { elevation_.fill(kQualityNaN); }

    // The receiver's approximate position (ECEF m); one within 6000 km of
    // the Earth's centre (a blank header's zeros) is none.
    void SetReceiver(double x, double y, double z);
    bool HaveReceiver() const { return haveReceiver_; }

    // The elevations at time t of the satellites the set, selected at t,
    // serves, and those above the mask into epoch.Expected (emptied first).
    // Without a receiver position (or without records) every elevation is
    // unknown and nothing is expected.
    void At(const gnss::models::BroadcastEphemerides& set, gnss::models::GpsTime t, QualityEpoch& epoch);
    // Degrees; NaN where the orbits gave none at the last epoch.
    double Elevation(gnss::models::SatNumber sat) const { return elevation_[sat]; }

private:
    double mask_;
    double x_ = 0, y_ = 0, z_ = 0;
    bool haveReceiver_ = false;
    std::array<double, 256> elevation_{};
};

// The notes of a result whose source had no navigation for its time, no
// approximate receiver position, or GLONASS satellites of unknown carrier.
void AddOrbitNotes(QualityResult& result, bool navigation, bool receiver, bool glonassUnknown);

}  // namespace gnss::quality
