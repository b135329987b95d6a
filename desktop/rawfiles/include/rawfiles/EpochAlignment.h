// An epoch's observations moved to a nearby instant, the nominal epoch of
// its receiver's sampling, so that epochs a receiver tags a millisecond or
// a fraction of one off the second line up with other receivers' and the
// record sets keep one interval. The receiver's own time tag and what each
// satellite's ranges gain are kept with the epoch, so that an export writes
// the observations as the receiver measured them.
#pragma once

#include "gnss/Epoch.h"

#include <vector>

namespace qvx {

// Moves epoch e to `target` by each range's change: from the satellite
// orbits at the epoch's position when it has one (`positioned`), else at
// `lastPosition` (the receiver's last, when given and not 0), else from the
// Doppler of every satellite. `tagRemainder` is the part of the receiver's
// time tag below the 0.1 ms tick (in ticks) that the epoch's time left off.
// Given `leftOut`, satellites that neither orbits nor Doppler can move
// (no navigation of their system) leave an epoch the orbits move otherwise,
// and are added to it. False leaves the epoch as measured.
bool AlignEpochTo(TQVX_CustomEpoch& e, gnss::models::GpsTime target, bool positioned, double tagRemainder,
                  const Point3D* lastPosition = nullptr, std::vector<int>* leftOut = nullptr);

}  // namespace qvx
