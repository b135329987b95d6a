// An epoch's observations moved to a nearby instant, the nominal epoch of
// its receiver's sampling, so that epochs a receiver tags a millisecond or
// a fraction of one off the second line up with other receivers' and the
// record sets keep one interval. The receiver's own time tag and what each
// satellite's ranges gain are kept with the epoch, so that an export writes
// the observations as the receiver measured them.
#pragma once

#include "gnss/Epoch.h"
#include "gnss/ModelNumerics.h"

#include <map>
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

// The one time rule of every import (RINEX, u-blox, RTCM 3, CMR), so that
// any receiver's epochs meet any station's: a file sampled faster than
// 0.99 s has each epoch moved to the nearest instant of its interval's grid,
// counted from 00:00 of its GPS day; a slower one has each epoch moved to
// the nearest whole second, unless it follows the last epoch within 0.7 s
// (it would take that one's second). The receiver's own tag and what each
// range gained stay with the epoch (AlignEpochTo), and so does the clock
// offset its position at the new instant solves for.
class TQVX_EpochGrid {
public:
    // The file's sampling as its header gives it, in seconds; 0 where none
    // is given: the smallest spacing of the receiver's tags then, to 10 ms
    // (a receiver's clock steps and drift off), and 1 s until two epochs came.
    explicit TQVX_EpochGrid(double interval = 0) : given_(interval) {}
    void SetInterval(double seconds) { given_ = seconds; }
    double Interval() const;

    // Moves the epoch measured at e.GPSTime onto its instant (`positioned`:
    // it holds its own position). False when it had to stay at its measured
    // time (neither navigation nor Doppler to move it); the satellites that
    // left it to let it move are added to `leftOut` when given.
    bool Align(TQVX_CustomEpoch& e, bool positioned, double tagRemainder, std::vector<int>* leftOut = nullptr);
    // The instant an epoch measured at t goes to.
    gnss::models::GpsTime Target(gnss::models::GpsTime t) const;

    // What the file's account tells.
    int64_t Unaligned() const { return unaligned_; }
    const std::map<int, int64_t>& Unmoved() const { return unmoved_; }

private:
    double given_ = 0;
    gnss::models::GpsTime learnt_ = 0;  // ticks
    gnss::models::GpsTime lastMeasured_ = 0, lastPlaced_ = 0;
    bool any_ = false;
    Point3D lastPosition_;  // the receiver's, for the epochs without their own
    int64_t unaligned_ = 0;
    std::map<int, int64_t> unmoved_;
};

}  // namespace qvx
