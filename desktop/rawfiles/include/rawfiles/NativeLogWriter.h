// One record set of the project written back as a receiver log in the
// native message format (.qrl): receiver and antenna texts, dates, GPS
// broadcast ephemerides, receiver positions, elevations, and the GPS and
// GLONASS code, phase, Doppler and signal-to-noise of every epoch. The
// native log reader imports it again.
#pragma once

#include "core/FileIO.h"
#include "gnss/Epoch.h"
#include "gnss/PhaseTables.h"

#include <memory>
#include <string>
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

protected:
    virtual std::unique_ptr<TQVX_Epoch> CreateEpoch();

private:
    void WriteHeader();
    void WriteEpochMessages(TQVX_CustomEpoch& e);
    void WriteText(GpsTime t, const std::string& text);

    // The writer's own tables: those of firmware 3.7.0 and above, whatever
    // another import or export chose.
    TQVX_PhaseTables phaseTables_{30700};
    int32_t recID_ = 0, fileID_ = 0;
    int count_ = -1;
    GpsTime begTime_ = 0, endTime_ = 0;
    bool first_ = true;
    std::vector<int> lastList_;
    SatSet ephemerisSet_;
};

}  // namespace qvx
