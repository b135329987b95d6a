// A correction stream stored in the open project as if it were an imported
// receiver file: one RinexFiles row a mount point, one record set a session
// (named <mount point>_001, _002 ...), the epochs from the first one with a
// stand-alone position, the station's reference point as a site, the
// receiver and antenna texts, and the broadcast ephemerides of all streams
// through one shared saver. Runs on the main thread only.
#pragma once

#include "gnss/Ephemeris.h"
#include "gnss/EphemerisStore.h"
#include "gnss/Epoch.h"
#include "gnss/TimeScales.h"
#include "gnss/files/RtcmStream.h"
#include "rawfiles/RtcmSlots.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace qvx {

class TXNV_Database;

struct TNTRIP_SaverStatus {
    int32_t RecID = 0;
    std::string RecordsetName;
    int GpsSats = 0, GlonassSats = 0, EphemSats = 0;
    double X = 0, Y = 0, Z = 0;
    double ClockOffset = 0, GlonassClockOffset = 0;
    double Rms = 0, Pdop = 0;
    int EpochsAssembled = 0, StoredEpochs = 0;
    // Epochs at or before the last one stored (a stream that sends again): not stored.
    int EpochsLeftOut = 0;
    gnss::models::GpsTime FirstEpochTime = 0, RecordsetStart = 0, LastEpochTime = 0;
    double Interval = 0;
};

// The ephemerides of every stream, kept once for the whole process.
class TNTRIP_EphemSaver {
public:
    TNTRIP_EphemSaver(TXNV_Database* project, TXNV_Database* param, gnss::models::GpsTime now);
    // A new ephemeris; one of the same satellite and time is kept unless it
    // is unhealthy and the new one healthy.
    void StoreEphemeris(const gnss::models::EphemData& record);
    TQVX_EphemArray& Store() { return *store_; }
    TXNV_Database* Project() const { return project_; }
    TXNV_Database* Param() const { return param_; }
    gnss::models::GpsTime StartTime() const { return start_; }
    gnss::models::GpsTime WindowEnd() const { return windowEnd_; }
    int Stored() const { return stored_; }
    // The stores of one batch of queued messages go into one transaction.
    void BeginBatch();

private:
    std::shared_ptr<bool> batchOpen_ = std::make_shared<bool>(false);
    TXNV_Database* project_;
    TXNV_Database* param_;
    std::unique_ptr<TQVX_EphemArray> store_;
    std::unique_ptr<TQVX_Ephem> ephemeris_;
    gnss::models::GpsTime start_ = 0, windowEnd_ = 0;
    int stored_ = 0;
};

// Counted uses of the process-wide ephemeris saver: the first creates it
// over the given databases, the last frees it.
TNTRIP_EphemSaver* AcquireEphemSaver(TXNV_Database* project, TXNV_Database* param, gnss::models::GpsTime now);
void ReleaseEphemSaver();

class TNTRIP_DataSaver {
public:
    // sourceIndex: -1 for a caster's mount point, the register index for a receiver.
    TNTRIP_DataSaver(const std::string& streamName, int sourceIndex, int leapSeconds, TNTRIP_EphemSaver& ephemSaver);
    ~TNTRIP_DataSaver();

    // An epoch made of the GPS record and the GLONASS record of the same time
    // (glonass may be empty).
    void StoreEpoch(const RtcmObsBlock& gps, const RtcmObsBlock& glonass);
    // An epoch of multiple signal messages, of every system.
    void StoreMsmEpoch(const rtcm::MsmEpoch& msm);
    void StoreArp(const RtcmStationBlock& station);
    void StoreAntenna(const RtcmDescriptorBlock& d);
    void StoreReceiver(const RtcmDescriptorBlock& d);

    const TNTRIP_SaverStatus& Status() const { return status_; }
    int32_t RecordsetID() const { return recId_; }
    int32_t FileID() const { return fileId_; }
    int32_t SiteID() const { return siteId_; }

private:
    // The steps after an epoch was filled: position, file row and record set, save.
    void StoreFilled(gnss::models::GpsTime t);
    void WriteFileRow();
    void WriteRecordset(gnss::models::GpsTime t);
    std::string NextRecordsetName() const;
    int32_t FindOrMakeSite(const std::string& name, double x, double y, double z, bool fromArp);
    void UpdateFileRow();
    void UpdateRecordsetRow();

    TXNV_Database* db_;
    TNTRIP_EphemSaver& ephem_;
    std::string name_;
    int sourceIndex_;
    int leapSeconds_;
    std::unique_ptr<TQVX_Epoch> epoch_;
    // file row
    int32_t fileId_ = 0;
    std::string antennaNumber_, antennaType_;
    double antennaHeight_ = 0, approx_[3] = {0, 0, 0};
    int32_t receiverRowId_ = 0;
    int fileEpochs_ = 0;
    gnss::models::ObsSet obsMask_ = 0;
    // kept beside the file row: the signal of each band, GLONASS channels
    SignalCodeMap signals_, savedSignals_;
    std::map<gnss::models::SatNumber, int> channels_, savedChannels_;
    MsmSlotNotes msmNotes_;
    // record set and site
    int32_t recId_ = 0, siteId_ = 0;
    gnss::models::GpsTime lastStored_ = 0;  // of the record set being written
    double recXyz_[3] = {0, 0, 0}, siteXyz_[3] = {0, 0, 0};
    bool arpDone_ = false;
    TNTRIP_SaverStatus status_;
};

}  // namespace qvx
