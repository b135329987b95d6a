// Which broadcast ephemeris applies to a satellite at a time, for every
// program that asks it of a set of records (the desktop's project store,
// the data quality of files): the records of a window indexed per satellite
// in 15-minute bins of GPS time. A record serves the bin its reference time
// falls in (from 100 s before the bin's start) and, where a bin has no
// record of its own, up to 8 bins (2 h) on either side for the Keplerian
// systems and one bin for GLONASS and SBAS; of two records in one bin the
// later (by time, then satellite) serves. Method: an index built once for a
// batch of records, rebuilt when records are added. Limits: times before
// the window less 2 h, or after its end and 2 h, have no bin.
#pragma once

#include "gnss/models/BroadcastOrbit.h"
#include "gnss/models/GpsTime.h"
#include "gnss/models/Satellites.h"

#include <array>
#include <cstdint>
#include <vector>

namespace gnss::models {

class BroadcastEphemerides {
public:
    BroadcastEphemerides() { Reset(0, 0); }

    // Empties the set for the window [start, end] (an end before the start:
    // three days from the start).
    void Reset(GpsTime start, GpsTime end);
    // A record of the window, in time then satellite order (as a store
    // loads its rows); Index makes the batch selectable.
    void Append(const EphemData& e);
    // Indexes the records appended and selects the window's start.
    void Index();
    // A newly decoded record: replaces one of the same time and satellite or
    // joins the others; either way it serves from the next question asked,
    // the index being rebuilt once for a batch of adds.
    void Add(const EphemData& e);

    void SelectTime(GpsTime t);
    const EphemData* EphemDataOf(SatNumber sat) const;

    int RecordCount() const { return static_cast<int>(records_.size()); }
    // The records by reference time, then satellite number.
    const std::vector<EphemData>& Records() const { return records_; }
    const SatSet& AllSatellites() const { return all_; }
    const SatSet& CurrentSatellites() const {
        Refresh();
        return current_;
    }
    const std::vector<SatNumber>& CurrentList() const {
        Refresh();
        return currentList_;
    }
    // kUnhealthy where a record of the satellite is unhealthy, kHasRecord where it has one.
    static constexpr uint8_t kUnhealthy = 4, kHasRecord = 8;
    uint8_t SatFlags(SatNumber sat) const { return flags_[sat]; }
    // GLONASS: frequency number -7..24 → satellite (255 none), satellite → k (-128 unknown).
    SatNumber GlonassChannelSat(int k) const { return k >= -7 && k <= 24 ? channel_[k + 7] : 255; }
    int GlonassFrequency(SatNumber sat) const { return sat >= 38 && sat <= 69 ? freq_[sat - 38] : -128; }
    int GlonassLeapSeconds() const { return glonassLeap_; }
    GpsTime WindowStart() const { return windowStart_; }
    GpsTime WindowEnd() const { return windowEnd_; }

private:
    void NoteSatellite(const EphemData& e);
    void EnterGlonass(const EphemData& e);
    void BuildBins();
    // The bins and the selection after adds, built once for all of them.
    void Refresh() const;

    bool binsStale_ = false;
    GpsTime staleSelection_ = 0;
    GpsTime windowStart_ = 0, windowEnd_ = 0;
    std::vector<EphemData> records_;
    std::vector<SatNumber> satList_;
    std::array<uint8_t, 256> satIndex_{};
    SatSet all_, current_;
    std::vector<SatNumber> currentList_;
    std::array<uint8_t, 256> flags_{};
    GpsTime binStart_ = 0;
    int binCount_ = 0;
    // record index per satellite position and bin; -1 none (32 bits: a long
    // window holds more than 65535 ephemerides)
    std::vector<std::vector<int32_t>> bins_;
    GpsTime selected_ = 0;
    int selectedBin_ = -1, previousBin_ = -1;
    std::array<uint8_t, 32> channel_{};
    std::array<int8_t, 32> freq_{};
    int glonassLeap_ = 0;
};

}  // namespace gnss::models
