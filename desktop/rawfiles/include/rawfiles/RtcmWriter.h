// A record set of the project sent as a reference station's RTCM 3 stream:
// for each epoch the MSM4 or MSM7 messages of every system it holds (each
// band under the signal the file was read with), the antenna reference
// point (1005, or 1006 with the antenna height), the date and time (1013)
// and the receiver and antenna descriptors (1033) every StationInterval
// seconds, and each
// observed satellite's broadcast ephemeris (1019, 1020, 1041, 1042, 1044,
// 1046) when a new one applies and every EphemerisInterval seconds. The
// station's position is its site's mark (MarkKind). Epoch times go to the
// nearest millisecond MSM carries, the ranges moved to it by their Doppler;
// codes, phases and CNR to the message type's resolution. Used by the stream server, the stream file
// export and mzrtcm.
//
// Accuracy: the message type's resolution (MSM4: phase 2^-29 ms, MSM7 the
// finer 2^-31 ms): the stream read back equals the record set to it, and
// convbin reads the written stream as our reader does (RtcmWriterTest).
#pragma once

#include "core/BaseObject.h"
#include "gnss/Epoch.h"
#include "gnss/TimeScales.h"
#include "gnss/files/RtcmMsmEpoch.h"
#include "rawfiles/PhaseOffsets.h"
#include "rawfiles/SignalCodes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

struct RtcmStreamSettings {
    int MsmType = 7;                // 4 or 7
    uint16_t Systems = 0;           // bit i for system index i; 0: every system of the record set
    int StationId = 0;              // 0..4095
    double StationInterval = 10;    // seconds between station and descriptor messages
    double EphemerisInterval = 60;  // seconds between the repeats of a satellite's ephemeris
};

class TQVX_RtcmRecordsetStream : public TQVX_DatabasedObject {
public:
    // Where the station's position of 1005/1006 comes from: the site's
    // coordinate (set by the user, a reference point or a processing), the
    // site's coordinate that is still the record set's mean, the record
    // set's mean single-point position, the file header's, or none (no
    // station message).
    enum class MarkKind { Site, SiteAsMean, RecordsetMean, FileHeader, None };

    // Raises ExceptionQVX "Recordset %d not found" and "MSM type %d is not
    // written (4 or 7)".
    TQVX_RtcmRecordsetStream(TXNV_Database* project, TXNV_Database* param, int32_t recId,
                             const RtcmStreamSettings& settings = {});
    ~TQVX_RtcmRecordsetStream() override;

    // The frames of the next epoch, in the order a station sends them; false
    // when the record set has no more epochs.
    bool Next(std::vector<uint8_t>& frames, gnss::models::GpsTime& time);
    // The whole stream into a file, which is replaced only once complete.
    void WriteFile(const std::string& path);

    int Epochs() const { return epochs_; }
    int Messages() const { return messages_; }
    uint16_t Systems() const { return systems_; }
    MarkKind Mark() const { return markKind_; }
    // The antenna reference point sent (earth-centred, metres) and the antenna height above the mark.
    const double* ReferencePoint() const { return arp_; }
    double AntennaHeight() const { return height_; }
    gnss::models::GpsTime FirstTime() const { return first_; }
    gnss::models::GpsTime LastTime() const { return last_; }
    // Bands the messages have no signal for ("R band 5"), with their counts.
    const std::map<std::string, int>& Skipped() const { return skipped_; }

private:
    void Append(std::vector<uint8_t>& frames, const std::vector<uint8_t>& payload);

    RtcmStreamSettings settings_;
    int32_t recId_;
    std::unique_ptr<TQVX_Epoch> epoch_;
    TQVX_MeasuredPhases phases_;  // the phases as measured, whatever the import re-centred
    rtcm::MsmEncoder encoder_;
    SignalCodeMap signals_;
    uint16_t systems_ = 0;
    int leap_ = 0;
    double interval_ = 0;  // seconds between epochs, as the file says
    double arp_[3] = {0, 0, 0};
    MarkKind markKind_ = MarkKind::None;
    double height_ = 0;
    std::string antenna_, antennaSerial_, receiver_, firmware_, receiverSerial_;
    gnss::models::GpsTime lastStation_ = -1, first_ = 0, last_ = 0;
    std::map<gnss::models::SatNumber, std::pair<gnss::models::GpsTime, gnss::models::GpsTime>>
        sent_;  // satellite → (record time, when sent)
    std::map<std::string, int> skipped_;
    int epochs_ = 0, messages_ = 0;
};

}  // namespace qvx
