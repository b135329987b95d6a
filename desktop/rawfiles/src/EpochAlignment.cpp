#include "rawfiles/EpochAlignment.h"

#include "gnss/TimeScales.h"
#include "gnss/SatelliteSlots.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qvx {

bool AlignEpochTo(TQVX_CustomEpoch& e, gnss::models::GpsTime target, bool positioned, double tagRemainder,
                  const Point3D* lastPosition, std::vector<int>* leftOut) {
    const gnss::models::GpsTime measured = e.GPSTime;
    std::vector<ObsSlotRecord> kept;
    kept.reserve(static_cast<size_t>(e.SlotCount()));
    for (int i = 0; i < e.SlotCount(); ++i) kept.push_back(e.Slot(i));
    const SolutionBlock solution = e.Solution;
    // the receiver's time tag and what each satellite's ranges gain, for the export
    const auto keepTag = [&] {
        e.TimeTag = (static_cast<double>(measured - target) + tagRemainder) / gnss::models::kTicksPerSecond;
        e.RangeShifts.clear();
        for (int i = 0; i < e.SlotCount(); ++i) {
            const ObsSlotRecord& now = e.Slot(i);
            const ObsSlotRecord& was = kept[static_cast<size_t>(i)];
            for (int item = 1; item <= 18; ++item)
                if (gnss::models::InObsSet(item, now.Present) && gnss::models::InObsSet(item, was.Present) &&
                    gnss::models::ItemKind(item) != 3) {
                    // copies: the slot's fields are packed
                    e.RangeShifts.emplace_back(int32_t{now.Sat}, double{now.Items[item - 1].value} - was.Items[item - 1].value);
                    break;
                }
        }
    };
    // An epoch without a position of its own moves from the receiver's last:
    // over a few milliseconds a receiver a kilometre away sees no range
    // change a millimetre different, and an epoch left at its measured time
    // would cut its record set there. Its own position may fail again at the
    // target: it stays without.
    const bool fromLast = !positioned && lastPosition && lastPosition->X != 0;
    if (fromLast) e.Solution.X = lastPosition->X, e.Solution.Y = lastPosition->Y, e.Solution.Z = lastPosition->Z;
    // the epoch as the orbits moved it, when they moved some satellites but not all
    std::vector<ObsSlotRecord> moved;
    SolutionBlock movedSolution;
    if ((positioned || fromLast) && (e.ShiftToTime(target) || fromLast)) {
        bool whole = true;
        for (int i = 0; i < e.SlotCount() && whole; ++i) whole = e.Slot(i).Present == kept[static_cast<size_t>(i)].Present;
        if (whole) {
            keepTag();
            return true;
        }
        if (leftOut)
            for (int i = 0; i < e.SlotCount(); ++i) moved.push_back(e.Slot(i));
        movedSolution = e.Solution;
    }
    // the orbits could not move every satellite: restore, then try Doppler
    for (int i = 0; i < e.SlotCount(); ++i) e.Slot(i) = kept[static_cast<size_t>(i)];
    e.GPSTime = measured;
    e.Solution = solution;
    // Without Doppler, the satellites no orbit moves (none of their system's
    // navigation) leave the epoch, which the orbits move: left at its measured
    // time it would cut its record set there.
    const auto withoutUnmoved = [&] {
        if (std::none_of(moved.begin(), moved.end(), [](const ObsSlotRecord& s) { return s.Present != 0; })) return false;
        for (size_t i = 0; i < moved.size(); ++i) e.Slot(static_cast<int>(i)) = moved[i];
        e.GPSTime = target;
        e.Solution = movedSolution;
        keepTag();
        const std::vector<std::pair<int32_t, double>> shifts = e.RangeShifts;
        const double tag = e.TimeTag;
        e.ClearSlots();
        e.GPSTime = target;
        e.TimeTag = tag;
        e.RangeShifts = shifts;
        for (const ObsSlotRecord& s : moved) {
            if (s.Present == 0) {
                leftOut->push_back(int{s.Sat});  // a copy: the slot's fields are packed
                continue;
            }
            e.Slot(e.AddSlot(static_cast<gnss::models::SatNumber>(s.Sat))) = s;
        }
        e.FillSlotTimes();
        return true;
    };
    const double dt = static_cast<double>(target - measured) / gnss::models::kTicksPerSecond;
    std::vector<double> rates(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        const ObsSlotRecord& s = kept[i];
        bool found = false;
        for (int band = 1; band <= 6 && !found; ++band) {
            const int doppler = gnss::models::ObsSlotIndex(band, 3);
            if (!gnss::models::InObsSet(doppler, s.Present)) continue;
            const double lambda = e.ItemWavelength(static_cast<int>(i), gnss::models::ObsSlotIndex(band, 2));
            if (!(lambda > 0) || !std::isfinite(lambda)) continue;
            rates[i] = -lambda * s.Items[doppler - 1].value;  // m/s
            found = true;
        }
        if (!found) return withoutUnmoved();
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        ObsSlotRecord& s = e.Slot(static_cast<int>(i));
        for (int item = 1; item <= 18; ++item)
            if (gnss::models::InObsSet(item, s.Present) && gnss::models::ItemKind(item) != 3)
                s.Items[item - 1].value += rates[i] * dt;
    }
    e.GPSTime = target;
    e.FillSlotTimes();
    keepTag();
    return true;
}

double TQVX_EpochGrid::Interval() const {
    if (given_ > 0) return given_;
    return learnt_ > 0 ? static_cast<double>(learnt_) / gnss::models::kTicksPerSecond : 1.0;
}

gnss::models::GpsTime TQVX_EpochGrid::Target(gnss::models::GpsTime t) const {
    const double interval = Interval();
    if (interval < 0.99) {
        const gnss::models::GpsTime day = gnss::models::GpsTimeDayStart(t);
        const double n = std::nearbyint(static_cast<double>(t - day) / interval / gnss::models::kTicksPerSecond);
        return static_cast<gnss::models::GpsTime>(
            std::nearbyint(n * interval * gnss::models::kTicksPerSecond + static_cast<double>(day)));
    }
    // The first epoch too: left at its tag, the spacing to the next (moved)
    // one would differ from the file's and cut its record set there.
    if (any_ && t - lastPlaced_ <= 7000) return t;
    return static_cast<gnss::models::GpsTime>(std::nearbyint(static_cast<double>(t) / gnss::models::kTicksPerSecond)) *
           gnss::models::kTicksPerSecond;
}

bool TQVX_EpochGrid::Align(TQVX_CustomEpoch& e, bool positioned, double tagRemainder, std::vector<int>* leftOut) {
    const gnss::models::GpsTime t = e.GPSTime;
    if (any_ && t > lastMeasured_) {
        constexpr gnss::models::GpsTime kStep = 100;  // 10 ms
        const gnss::models::GpsTime spacing = (t - lastMeasured_ + kStep / 2) / kStep * kStep;
        if (spacing > 0 && (learnt_ == 0 || spacing < learnt_)) learnt_ = spacing;
    }
    const gnss::models::GpsTime target = Target(t);
    thread_local std::vector<int> left;
    left.clear();
    bool moved = true;
    if (target != t && !AlignEpochTo(e, target, positioned, tagRemainder, &lastPosition_, &left)) {
        ++unaligned_;
        moved = false;
    }
    for (const int sat : left) {
        ++unmoved_[sat];
        if (leftOut) leftOut->push_back(sat);
    }
    if (e.Solution.X != 0) lastPosition_ = {e.Solution.X, e.Solution.Y, e.Solution.Z};
    lastMeasured_ = t;
    lastPlaced_ = e.GPSTime;
    any_ = true;
    return moved;
}

}  // namespace qvx
