// Resampling of a record set to a finer, regular interval: a new file
// header and record set whose epochs are the source epochs where they fall
// on the new times, and between them code, phase and Doppler of every
// satellite from a Lagrange polynomial through four neighbouring epochs
// (receiver position, clock and signal-to-noise linearly between the two
// nearest). Only the window's epochs are in memory, read from one ordered query.
#pragma once

#include "core/BaseObject.h"
#include "gnss/Epoch.h"
#include "gnss/ModelNumerics.h"

#include <array>
#include <memory>
#include <vector>

namespace qvx {

class TQVX_EpochInterpolator : public TQVX_DatabasedObject {
public:
    // window 4 gives h = 2 and a ring of N = 4 epochs; the source query
    // (epochs joined with their slots in time order) stays the caller's.
    TQVX_EpochInterpolator(int window, TXNV_Database* database, TXNV_Database* paramDatabase, TXNV_Recordset* sourceQuery);
    ~TQVX_EpochInterpolator() override;

    // The epoch at t (overwritten by the next call), or none: before the
    // window, after the data, or where no interpolation is possible.
    TQVX_CustomEpoch* EpochAt(gnss::models::GpsTime t);
    bool EndOfData() const { return endOfData_; }
    bool BeforeWindow() const { return beforeWindow_; }
    TQVX_CustomEpoch& Output() { return *output_; }

private:
    TQVX_Epoch& Ring(int k) const { return *ring_[static_cast<size_t>((k + start_) % n_)]; }
    bool Has(int k) const { return k < loaded_; }
    void Advance();
    void BuildCoefficients();
    TQVX_CustomEpoch* CopyOf(const TQVX_Epoch& e);
    TQVX_CustomEpoch* Interpolate(gnss::models::GpsTime t);

    int h_ = 2, n_ = 4;
    std::vector<std::unique_ptr<TQVX_Epoch>> ring_;
    int start_ = 0, loaded_ = 0;
    std::unique_ptr<TQVX_Epoch> output_;
    // by satellite number and item 1..18 (index item - 1)
    std::vector<std::array<std::unique_ptr<TLagrange>, 18>> lagrange_;
    gnss::models::SatSet common_;
    bool ready_ = false, endOfData_ = false, beforeWindow_ = false;
    int64_t counter_ = 0;
    TXNV_Recordset* query_ = nullptr;
};

// Resamples record set RecID onto newInterval seconds from firstTime to
// lastTime (GPS time values); the new file header, record set and epochs
// are written in one transaction. Returns the new RecID, or 0 for an
// interval of 0.001 s or less and after a failure (then nothing of the new
// record set stays and the error goes to the application's handler).
int32_t InterpolateRecordset(TXNV_Database* database, TXNV_Database* paramDatabase, int32_t recID, int window,
                             double sourceInterval, double newInterval, gnss::models::GpsTime firstTime,
                             gnss::models::GpsTime lastTime, progress::Report progress = {});

}  // namespace qvx
