// Simulated receivers: code and carrier-phase observations that a receiver
// at a fixed position would have made of every satellite with a broadcast
// ephemeris, epoch by epoch over a time span, written into the project as
// a new imported file of an emulated receiver ("EMU_%d").
#pragma once

#include "gnss/FileHeader.h"
#include "gnss/TimeScales.h"

#include <memory>

namespace qvx {

class TQVX_CrdProvider {
public:
    TQVX_CrdProvider(TXNV_Database* database, TXNV_Database* paramDatabase);
    virtual ~TQVX_CrdProvider();

    const double* Position() const { return position_; }
    // A new emulated receiver at (x, y, z) for the span.
    void SetupHeader(double x, double y, double z, gnss::models::GpsTime startTime, gnss::models::GpsTime endTime);
    // Span, interval and position from an edited header.
    void ReadFromHeader();
    bool Done() const { return CurrentTime > EndTime; }
    // Moves to the next epoch; true once past the end.
    virtual bool Next();
    // Writes the epochs of the span; the header must have been saved.
    void Run();

    double ClockOffset = 0;
    gnss::models::GpsTime CurrentTime = 0, StartTime = 0, EndTime = 0;
    gnss::models::GpsTime Interval = gnss::models::kTicksPerSecond;
    std::unique_ptr<TQVX_FileHeader> Header;
    bool UseIono = false;
    uint8_t TropoModel = 0;
    bool AddNoise = false;
    double CodeNoise = 0, PhaseNoise = 0;
    // Seed of the noise; fixed so that a simulation can be repeated.
    unsigned NoiseSeed = 1;

private:
    friend class TQVX_CustomEpoch;
    TXNV_Database* database_;
    TXNV_Database* paramDatabase_;
    double position_[3] = {0, 0, 0};
};

class TQVX_PointProvider : public TQVX_CrdProvider {
public:
    using TQVX_CrdProvider::TQVX_CrdProvider;
};

}  // namespace qvx
