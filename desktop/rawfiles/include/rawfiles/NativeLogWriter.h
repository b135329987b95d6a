// One record set of the project written back as a receiver log in the
// native message format (.qrl): receiver and antenna texts, free events,
// dates, GPS and GLONASS broadcast ephemerides, ionosphere parameters,
// receiver positions, elevations, and the GPS and GLONASS code, phase,
// Doppler and signal-to-noise of every epoch. The native log reader imports
// it again: codes to 1 mm, phases to 1e-4 cycle.
#pragma once

#include "core/FileIO.h"
#include "gnss/Epoch.h"
#include "gnss/PhaseTables.h"
#include "rawfiles/PhaseOffsets.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qvx {

class TQVX_QRL_Writer : public TQVX_BinaryFileWriter {
public:
    TQVX_QRL_Writer(const std::string& fileName, TXNV_Database* database, TXNV_Database* paramDatabase);
    ~TQVX_QRL_Writer() override;

    void Prepare(int32_t recID);
    // Raises "No records selected for output" for a record set without epochs.
    void WriteLog();
    int CountEpochs();
    // Frames one message; returns the bytes written.
    size_t WriteMessage(int index, const std::string& body);

    // Writes the record set's free events as texts before the epochs they precede.
    bool FreeEvents = false;

protected:
    virtual std::unique_ptr<TQVX_Epoch> CreateEpoch();

private:
    void WriteHeader();
    void WriteEpochMessages(TQVX_CustomEpoch& e);
    void WriteEphemerides(TQVX_CustomEpoch& e, gnss::models::GpsTime t);
    void WriteIonosphere(TQVX_CustomEpoch& e, gnss::models::GpsTime t);
    void WriteSatelliteList(TQVX_CustomEpoch& e);
    void WriteText(gnss::models::GpsTime t, const std::string& text);

    // The writer's own tables, chosen by the firmware that the log names, so
    // that the reader takes the same quarter-cycle shifts back out.
    TQVX_PhaseTables phaseTables_{30700};
    int32_t recID_ = 0, fileID_ = 0;
    int count_ = -1;
    gnss::models::GpsTime begTime_ = 0, endTime_ = 0;
    gnss::models::GpsTime cycleStart_ = 0;
    bool first_ = true;
    std::vector<int> lastList_;
    gnss::models::SatSet ephemerisSet_;
    // The phases as measured, and the whole cycles each satellite's band is
    // moved by to stay near its code (the log holds a phase as a float of
    // seconds from the C/A code): chosen at the band's first phase and
    // again only at a loss of lock, or as a new lock where the phase drifts
    // beyond the reach kept to 1e-4 cycle.
    TQVX_MeasuredPhases phases_;
    std::map<std::pair<int, int>, double> arcCycles_;  // (sat, band) -> cycles
};

}  // namespace qvx
