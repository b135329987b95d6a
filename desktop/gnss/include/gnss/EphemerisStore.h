// The broadcast ephemerides of a time window, indexed per satellite in
// 15-minute bins, answering which ephemeris applies to a satellite at the
// selected time (GPS, Galileo and the like for two hours around their
// reference time, GLONASS and SBAS for one bin on each side); beside them
// the satellite antenna offsets, P1-C1 biases and system time parameters
// of the window.
#pragma once

#include "core/BaseObject.h"
#include "gnss/Ephemeris.h"
#include "gnss/BroadcastIono.h"

#include <array>
#include <memory>
#include <vector>

namespace qvx {

class TQVX_EphemArrayRT : public TQVX_DatabasedObject {
public:
    TQVX_EphemArrayRT(TXNV_Database* database, TXNV_Database* paramDatabase);
    virtual const gnss::models::EphemData* EphemDataOf(gnss::models::SatNumber) const { return nullptr; }
    virtual bool Load(gnss::models::GpsTime start, gnss::models::GpsTime end) = 0;
    virtual bool SelectTime(gnss::models::GpsTime t) = 0;
    virtual void Assign(const TQVX_EphemArrayRT& other) = 0;
    // The store's own ephemeris object with the satellite's record; the next
    // call overwrites it. EEphemNotFound when there is none.
    TQVX_Ephem& EphemOf(gnss::models::SatNumber sat);
    gnss::models::SatNumber LastMissing = 0;

private:
    std::unique_ptr<TQVX_Ephem> ephem_;
};

class TQVX_EphemArray : public TQVX_EphemArrayRT {
public:
    // Starts empty, so that records can be added before any Load.
    TQVX_EphemArray(TXNV_Database* database, TXNV_Database* paramDatabase)
        : TQVX_EphemArrayRT(database, paramDatabase) {
        Reset();
    }
    // An end before the start means three days from the start.
    bool Load(gnss::models::GpsTime start, gnss::models::GpsTime end) override;
    bool SelectTime(gnss::models::GpsTime t) override;
    const gnss::models::EphemData* EphemDataOf(gnss::models::SatNumber sat) const override;
    void Assign(const TQVX_EphemArrayRT& other) override;
    // A newly decoded ephemeris: replaces one of the same time and
    // satellite or joins the loaded ones; either way it serves from the next
    // question asked of the store, which indexes a batch of adds once.
    bool Add(const TQVX_Ephem& ephem);
    void Reload() { Load(windowStart_, windowEnd_); }
    double SatPhaseCentreZ(gnss::models::SatNumber sat) const { return corrections_[sat][0]; }
    double SatP1C1Bias(gnss::models::SatNumber sat) const { return corrections_[sat][1]; }
    void TimeParamsOf(int system, TimeParamsData& out) const;

    int RecordCount() const { return static_cast<int>(records_.size()); }
    // The loaded records by reference time, then satellite number.
    const std::vector<gnss::models::EphemData>& Records() const { return records_; }
    const gnss::models::SatSet& AllSatellites() const { return all_; }
    const gnss::models::SatSet& CurrentSatellites() const {
        Refresh();
        return current_;
    }
    const std::vector<gnss::models::SatNumber>& CurrentList() const {
        Refresh();
        return currentList_;
    }
    uint8_t SatFlags(gnss::models::SatNumber sat) const { return flags_[sat]; }
    // GLONASS: frequency number -7..24 → satellite (255 none), satellite → k (-128 unknown).
    gnss::models::SatNumber GlonassChannelSat(int k) const { return k >= -7 && k <= 24 ? channel_[k + 7] : 255; }
    int GlonassFrequency(gnss::models::SatNumber sat) const { return sat >= 38 && sat <= 69 ? freq_[sat - 38] : -128; }
    int GlonassLeapSeconds() const { return glonassLeap_; }
    gnss::models::GpsTime WindowStart() const { return windowStart_; }
    gnss::models::GpsTime WindowEnd() const { return windowEnd_; }

private:
    void Reset();
    void NoteSatellite(const gnss::models::EphemData& e);
    void BuildBins();
    // The bins and the selection after adds, built once for all of them.
    void Refresh() const;
    bool binsStale_ = false;
    gnss::models::GpsTime staleSelection_ = 0;
    void EnterGlonass(const gnss::models::EphemData& e);

    gnss::models::GpsTime windowStart_ = 0, windowEnd_ = 0;
    std::vector<gnss::models::EphemData> records_;
    std::vector<gnss::models::SatNumber> satList_;
    std::array<uint8_t, 256> satIndex_{};
    gnss::models::SatSet all_, current_;
    std::vector<gnss::models::SatNumber> currentList_;
    std::array<uint8_t, 256> flags_{};
    gnss::models::GpsTime binStart_ = 0;
    int binCount_ = 0;
    // record index per satellite position and bin; -1 none (32 bits: a long
    // window holds more than 65535 ephemerides)
    std::vector<std::vector<int32_t>> bins_;
    gnss::models::GpsTime selected_ = 0;
    int selectedBin_ = -1, previousBin_ = -1;
    std::array<uint8_t, 32> channel_{};
    std::array<int8_t, 32> freq_{};
    int glonassLeap_ = 0;
    std::array<std::array<double, 2>, 256> corrections_{};
    std::array<TimeParamsData, 9> timeParams_{};
};

}  // namespace qvx
