// The project's broadcast ephemerides of a time window (its Navigations
// rows), answering which ephemeris applies to a satellite at the selected
// time by gnss/models' BroadcastEphemerides (GPS, Galileo and the like for
// two hours around their reference time, GLONASS and SBAS for one 15-minute
// bin on each side); beside them the satellite antenna offsets, P1-C1
// biases and system time parameters of the window.
#pragma once

#include "core/BaseObject.h"
#include "gnss/Ephemeris.h"
#include "gnss/BroadcastIono.h"
#include "gnss/models/BroadcastEphemerides.h"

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
    TQVX_EphemArray(TXNV_Database* database, TXNV_Database* paramDatabase) : TQVX_EphemArrayRT(database, paramDatabase) {}
    // An end before the start means three days from the start.
    bool Load(gnss::models::GpsTime start, gnss::models::GpsTime end) override;
    bool SelectTime(gnss::models::GpsTime t) override {
        set_.SelectTime(t);
        return true;
    }
    const gnss::models::EphemData* EphemDataOf(gnss::models::SatNumber sat) const override { return set_.EphemDataOf(sat); }
    void Assign(const TQVX_EphemArrayRT& other) override;
    // A newly decoded ephemeris: replaces one of the same time and
    // satellite or joins the loaded ones; either way it serves from the next
    // question asked of the store, which indexes a batch of adds once.
    bool Add(const TQVX_Ephem& ephem) {
        set_.Add(ephem.Data);
        return true;
    }
    void Reload() { Load(set_.WindowStart(), set_.WindowEnd()); }
    double SatPhaseCentreZ(gnss::models::SatNumber sat) const { return corrections_[sat][0]; }
    double SatP1C1Bias(gnss::models::SatNumber sat) const { return corrections_[sat][1]; }
    void TimeParamsOf(int system, TimeParamsData& out) const;

    // Which record applies when (gnss/models BroadcastEphemerides).
    const gnss::models::BroadcastEphemerides& Set() const { return set_; }
    int RecordCount() const { return set_.RecordCount(); }
    // The loaded records by reference time, then satellite number.
    const std::vector<gnss::models::EphemData>& Records() const { return set_.Records(); }
    const gnss::models::SatSet& AllSatellites() const { return set_.AllSatellites(); }
    const gnss::models::SatSet& CurrentSatellites() const { return set_.CurrentSatellites(); }
    const std::vector<gnss::models::SatNumber>& CurrentList() const { return set_.CurrentList(); }
    uint8_t SatFlags(gnss::models::SatNumber sat) const { return set_.SatFlags(sat); }
    // GLONASS: frequency number -7..24 → satellite (255 none), satellite → k (-128 unknown).
    gnss::models::SatNumber GlonassChannelSat(int k) const { return set_.GlonassChannelSat(k); }
    int GlonassFrequency(gnss::models::SatNumber sat) const { return set_.GlonassFrequency(sat); }
    int GlonassLeapSeconds() const { return set_.GlonassLeapSeconds(); }
    gnss::models::GpsTime WindowStart() const { return set_.WindowStart(); }
    gnss::models::GpsTime WindowEnd() const { return set_.WindowEnd(); }

private:
    gnss::models::BroadcastEphemerides set_;
    std::array<std::array<double, 2>, 256> corrections_{};
    std::array<TimeParamsData, 9> timeParams_{};
};

}  // namespace qvx
