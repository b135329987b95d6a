// Precise orbit products (SP3) in the project database: one header per
// product with its satellite accuracies, one row per satellite and epoch,
// and the satellite position (m), velocity (m/s) and clock (s) at any time
// by gnss/models' precise-orbit interpolation (PreciseOrbit.h).
#pragma once

#include "core/BaseObject.h"
#include "gnss/Ephemeris.h"
#include "gnss/TimeScales.h"
#include "gnss/SatelliteSlots.h"
#include "gnss/models/PreciseOrbit.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TQVX_PreciseNavBase : public TQVX_Object {
public:
    TQVX_PreciseNavBase(TXNV_Database* database, TXNV_Database* paramDatabase);
    void Init() override;

    // Finds and loads the products around [start, end] (GPS times), with
    // up to 5400 s on each side, joined across the products of consecutive
    // days (a day's observations with that day's and the next day's);
    // ExceptionQVXNoPreciseEphem when they leave part of the span itself
    // (more than a tenth of their interval) uncovered.
    bool SelectRange(gnss::models::GpsTime start, gnss::models::GpsTime end);
    virtual void Load();
    virtual void SatPosition(gnss::models::SatNumber sat, gnss::models::SatPosition& result, double dt,
                             gnss::models::GpsTime t) = 0;
    // The reader's calls: the header once, then one row per satellite and
    // epoch. A header of fewer than 11 epochs is refused.
    void PrepareForWrite() override { WriteHeader(); }
    void WriteHeader();
    void Write() override { WriteEpochRow(); }
    void WriteEpochRow();
    bool Read() override;

    // header
    int HeaderID = 0;
    std::string DataUsed, CoordSystem, OrbitType, Agency, TimeSystem;
    gnss::models::GpsTime GPSTimeBeg = 0, GPSTimeEnd = 0, Interval = 0;
    int NumEpochs = 0;
    char Fmt = ' ';
    int NumSat = 0;
    double BasePos = 0, BaseClock = 0;
    std::array<uint8_t, 256> Accuracy{};
    // range
    bool RangeMode = false;
    gnss::models::GpsTime RangeStart = 0, RangeEnd = 0;
    // loaded epochs: per satellite NumEpochs × (X, Y, Z km, clock µs), NaN absent
    gnss::models::SatSet Satellites;
    int SatCount = 0;
    std::array<std::vector<std::array<double, 4>>, 256> Epochs;
    // the current row
    struct Row {
        int ID = 0;
        gnss::models::GpsTime Time = 0;
        gnss::models::SatNumber sv = 0;
        uint16_t flags = 0;  // 2 velocity, 4 position correlation, 8 velocity correlation
        double pos[3] = {0, 0, 0};
        double tau = 0;
        uint8_t SX = 0, SY = 0, SZ = 0;
        uint16_t SC = 0;
        double vel[3] = {0, 0, 0};
        double gamma = 0;
        uint8_t vSX = 0, vSY = 0, vSZ = 0;
        uint16_t vSC = 0;
        double EP[10] = {};
        double EV[10] = {};
    } Current;

private:
    void DeleteRowAt(gnss::models::GpsTime t, gnss::models::SatNumber sv);
    std::unique_ptr<TXNV_Recordset> rows_;
};

class TQVX_PreciseNav : public TQVX_PreciseNavBase {
public:
    using TQVX_PreciseNavBase::TQVX_PreciseNavBase;
    void Load() override;
    // The satellite at t + dt (s). Raises EEphemNotFound "Ephemeris not
    // found for sv %s" for a satellite without data; NaN where the
    // interpolation has no answer (a missing epoch in its window, or more
    // than a tenth of the interval outside the loaded epochs), the clock
    // NaN alone where the product has none.
    void SatPosition(gnss::models::SatNumber sat, gnss::models::SatPosition& result, double dt, gnss::models::GpsTime t) override;

private:
    // Per satellite the loaded epochs present, times in seconds from GPSTimeBeg.
    std::array<std::vector<gnss::models::PreciseNode>, 256> nodes_;
};

}  // namespace qvx
