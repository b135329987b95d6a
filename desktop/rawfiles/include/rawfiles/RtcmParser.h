// Binary correction streams cut into checked frames and decoded: the common
// parser (buffer, resynchronisation, bit fields, epoch assembly, one file
// row per reference station position) and its RTCM 3 form (CRC-24Q frames:
// observations 1003, 1004, 1011, 1012 and the multiple signal messages
// 1071-1137 of every system; station 1005, 1006, 1007, 1008, 1033;
// ephemerides 1019, 1020, 1041, 1042, 1044, 1045, 1046; GLONASS code-phase
// biases 1230). Code and phase ranges in metres (as sent: legacy phase to
// 0.5 mm and code to 2 cm, MSM7 to 0.14 and 0.56 mm), times as GPS time
// values; a signal's loss of lock from its lock-time indicator, on phases.
#pragma once

#include "gnss/Ephemeris.h"
#include "gnss/Epoch.h"
#include "gnss/FileHeader.h"
#include "gnss/GpsTime.h"
#include "rawfiles/PhaseOffsets.h"
#include "gnss/files/RtcmMsmEpoch.h"
#include "rawfiles/RtcmMsmSlots.h"
#include "gnss/files/RtcmStation.h"
#include "rawfiles/SignalCodes.h"
#include "rawfiles/StreamFileInfo.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TQVX_CRC {
public:
    virtual ~TQVX_CRC() = default;
    // True when the checksum that follows the count bytes matches.
    virtual bool Check(const uint8_t* bytes, int count) const = 0;
};

class TQVX_CRC24Q : public TQVX_CRC {
public:
    TQVX_CRC24Q();
    uint32_t Compute(const uint8_t* bytes, int count) const;
    bool Check(const uint8_t* bytes, int count) const override;

private:
    std::array<uint32_t, 256> table_{};
};

struct RtcmSatRecord {
    int Id = 0;
    int L1Code = 0;
    double L1Pseudorange = 0, L1Phase = 0;
    int L1Lock = 0;
    int L1Ambiguity = 0;
    double L1Cnr = 0;
    int L2Code = 0;
    double L2Pseudorange = 0, L2Phase = 0;
    int L2Lock = 0;
    double L2Cnr = 0;
    int Frequency = 0;  // GLONASS: channel + 7
    // the lock lost since the band's last observation, as the lock-time indicators give it
    bool L1Slip = false, L2Slip = false;
};

struct RtcmObsBlock {
    int MessageNumber = 0, StationId = 0;
    gnss::models::GpsTime Time = 0;
    int Synchronous = 0, Count = 0, Smoothing = 0, SmoothingInterval = 0;
    std::array<RtcmSatRecord, 32> Sats{};
};

// 1230: the receiver's GLONASS code-phase biases (metres, NaN not sent) of
// L1 C/A, L1 P, L2 C/A and L2 P.
struct RtcmGlonassBiases {
    int StationId = 0;
    bool Aligned = false;  // the phases are aligned to the codes
    std::array<double, 4> Bias{NAN, NAN, NAN, NAN};
};

// "TQVX_RTC_Parser buffer overflow", "Too long sequence".
class TQVX_RTC_Parser {
public:
    static constexpr int kBufferSize = 8191;

    virtual ~TQVX_RTC_Parser();

    // True when at least one frame was decoded.
    bool AddData(const uint8_t* bytes, int count);
    int FreeSpace();
    // Closes the open file and hands out the ids of every file made.
    virtual void Finish(std::vector<int32_t>& fileIds);
    // Looks for the next complete frame from pos; decodes it when asked.
    // Returns whether one was found and leaves pos behind it (or at the end
    // of what was searched); length gets the frame size.
    virtual bool FindFrame(const uint8_t* buffer, int fill, int& pos, bool decode, int& length) = 0;

    static uint64_t ReadBits(const uint8_t* bytes, int& bitPos, int kind, int count);
    static std::string ReadBytes(const uint8_t* bytes, int& bitPos, int count);

    // Stream users (NTRIP consumers) may take the messages themselves; while
    // set, these replace the epoch logic.
    std::function<void(int messageNumber)> OnAfterMessage, OnBeforeMessage;
    // Where an assembled epoch goes instead of the project (benchmarks, tests).
    std::function<void(TQVX_CustomEpoch& epoch)> OnEpoch;
    // Each broadcast ephemeris as decoded, before (or without) the project's store.
    std::function<void(const gnss::models::EphemData& record)> OnEphemeris;
    // What the stream held that the project does not keep, or how its times
    // were read, for the import log (after Finish).
    virtual std::vector<std::string> Notes() const;

    TQVX_CustomEpoch* ReferenceEpoch = nullptr;
    gnss::models::GpsTime StartTime = 0;
    void SetStartTime(gnss::models::GpsTime t);
    int State() const { return state_; }
    int EpochsWritten() const { return epochsWritten_; }
    gnss::models::GpsTime FirstEpochTime() const { return firstEpochTime_; }
    gnss::models::GpsTime LastEpochTime() const { return lastEpochTime_; }
    int LeapSeconds() const { return leapSeconds_; }
    const std::vector<int32_t>& FileIds() const { return fileIds_; }
    double StationX() const { return station_[0]; }
    double StationY() const { return station_[1]; }
    double StationZ() const { return station_[2]; }
    int MessageNumber() const { return messageNumber_; }

protected:
    TQVX_RTC_Parser(int state, TQVX_FileHeader* header, TQVX_Ephem* ephem, TQVX_CustomEpoch* epoch,
                    const RFileInfo& info, gnss::models::GpsTime startTime);

    virtual void AfterMessage() {}
    virtual void BeforeMessage() {}
    virtual void ApplyReceiverInfo() = 0;
    virtual void DecodeMessage(const uint8_t* payload, int length) = 0;
    virtual void FillEpoch() {}
    virtual void ApplyAntennaDescriptor() = 0;
    virtual void ApplyStationPosition() = 0;

    // An epoch bound for the project, its position computed, before it is saved.
    virtual void PositionedEpoch(TQVX_CustomEpoch&) {}
    // Whether the epoch FillEpoch made is written before any station
    // position came (a descendant's epochs that carry whole ranges).
    virtual bool EpochWithoutStation() const { return !needsStation_; }

    void FlushEpoch();
    // FindFrame for a descendant whose frames gnss/files cuts:
    // frameAt(bytes, count, incomplete) as there, take(frame, size) given
    // each frame found while decoding.
    template <class FrameAt, class Take>
    bool FindFrameBy(const uint8_t* buffer, int fill, int& pos, bool decode, int& length, FrameAt&& frameAt, Take&& take) {
        for (; pos < fill; ++pos) {
            bool incomplete = false;
            const size_t n = frameAt(buffer + pos, static_cast<size_t>(fill - pos), incomplete);
            if (n == 0) {
                if (incomplete && !atEnd_) return false;
                continue;
            }
            length = static_cast<int>(n);
            const uint8_t* frame = buffer + pos;
            pos += length;
            if (decode) take(frame, n);
            return true;
        }
        return false;
    }
    // What a descendant keeps beside a file row it completes.
    virtual void SaveFileExtras(int32_t /*fileId*/) {}
    // Decodes what the buffer still holds once no more data will come.
    void DecodeRemaining();
    void CloseFile();
    void CheckStationChange();
    int ResolveAmbiguity(gnss::models::SatNumber sat, double unit, double pseudorange, gnss::models::GpsTime t);
    void StoreEphemeris();

    std::unique_ptr<TQVX_CRC> crc_;
    std::array<uint8_t, kBufferSize + 1> buffer_{};
    int scan_ = 0, fill_ = 0;
    int messageNumber_ = 0, messageLength_ = 0;
    TQVX_CustomEpoch* epoch_ = nullptr;
    TQVX_Ephem* ephem_ = nullptr;
    TQVX_FileHeader* header_ = nullptr;
    uint8_t fileType_ = 0;
    std::string suffix_;
    RFileInfo info_;
    std::string baseName_;
    gnss::models::GpsTime dayStart_ = 0, weekStart_ = 0, cycleStart_ = 0, glonassDayStart_ = 0;
    int leapSeconds_ = 0;
    int state_ = 0;
    std::array<double, 3> station_{0, 0, 0};
    double fileStationX_ = 0;
    int gpsWeekOffset_ = 0;
    gnss::models::GpsTime lastGpsTime_ = 0, lastGlonassTime_ = 0;
    gnss::models::GpsTime firstEpochTime_ = 0, lastEpochTime_ = 0;
    int epochsWritten_ = 0;
    std::vector<int32_t> fileIds_;
    gnss::models::EphemData record_{};
    bool atEnd_ = false;  // Finish: incomplete frames are skipped, not waited for
    // A correction stream's epochs wait for the station position; a
    // receiver's own log has none and writes its epochs as they come.
    bool needsStation_ = true;
    int epochsWithoutStation_ = 0;  // not written: no station position had come
    // the signal each band was read with, kept with the file
    SignalCodeMap signals_;
    // the whole cycles the epochs take off their phases, kept with the file
    TQVX_PhaseOffsetRecorder phaseOffsets_;
};

class TQVX_RTCM_Parser : public TQVX_RTC_Parser {
public:
    TQVX_RTCM_Parser(int state, TQVX_FileHeader* header, TQVX_Ephem* ephem, TQVX_CustomEpoch* epoch,
                     const RFileInfo& info, gnss::models::GpsTime startTime);

    bool FindFrame(const uint8_t* buffer, int fill, int& pos, bool decode, int& length) override;
    // Writes the GPS epoch still held, then closes the open file.
    void Finish(std::vector<int32_t>& fileIds) override;
    static void FillEpochFromBlocks(TQVX_CustomEpoch& epoch, RtcmObsBlock& gps, RtcmObsBlock& glonass);
    std::vector<std::string> Notes() const override;

    RtcmStationBlock Station;
    RtcmObsBlock Gps, Glonass;
    RtcmDescriptorBlock Descriptor;
    RtcmGlonassBiases GlonassBiases;
    // The ephemeris last decoded (Svprn 0 when the message in hand was none).
    const gnss::models::EphemData& Ephemeris() const { return record_; }
    // Stream users take each complete MSM epoch themselves while this is set.
    std::function<void(rtcm::MsmEpoch&& epoch)> OnMsmEpoch;
    // The signal each band was read with, per system.
    const SignalCodeMap& Signals() const { return signals_; }
    // The stream's time: its last epoch, or the start time before any.
    gnss::models::GpsTime StreamTime() const;

protected:
    void AfterMessage() override;
    void BeforeMessage() override;
    void ApplyReceiverInfo() override;
    void DecodeMessage(const uint8_t* payload, int length) override;
    void FillEpoch() override;
    void ApplyAntennaDescriptor() override;
    void ApplyStationPosition() override;
    bool EpochWithoutStation() const override { return msmFill_ != nullptr; }

private:
    void DecodeObs(const uint8_t* p, int bits, bool glonass);
    void DecodeStation(const uint8_t* p, int bits);
    void DecodeDescriptor(const uint8_t* p, int bits);
    void DecodeEphemerisMessage(const uint8_t* p, int length);
    void DecodeMsmMessage(const uint8_t* p, int length);
    void DecodeBiases(const uint8_t* p, int bits);
    void HandleMsmEpoch(rtcm::MsmEpoch&& epoch);
    void FlushMsm();
    // A legacy band's loss of lock from its lock-time indicator, and its
    // phase kept continuous across the 1500-cycle roll-overs of the field.
    bool LegacySlip(gnss::models::SatNumber sat, int band, int indicator, gnss::models::GpsTime t);
    double LegacyPhase(gnss::models::SatNumber sat, int band, double phaseMinusCode, double lambda);
    void ApplyBiases();
    void SaveFileExtras(int32_t fileId) override;

    bool haveBiases_ = false;
    std::map<gnss::models::SatNumber, int> glonassChannels_;  // as the observations gave them
    bool gpsPending_ = false;
    bool decoded_ = false;  // the message in hand was one of ours and whole
    rtcm::MsmAssembler msm_;
    std::vector<rtcm::MsmEpoch> msmDone_;
    const rtcm::MsmEpoch* msmFill_ = nullptr;  // the MSM epoch FillEpoch takes
    MsmSlotNotes msmNotes_;
    int msmEpochs_ = 0, withoutEnd_ = 0, beidouGpsTime_ = 0, legacyIgnored_ = 0;
    std::map<std::string, int> refusedEphemerides_;
    struct LegacyTrack {
        gnss::models::GpsTime time = 0;
        double minimum = 0;
        double lastCycles = 0;  // phase minus code as last kept, cycles
        double offset = 0;      // cycles added for the roll-overs
        bool phase = false;
    };
    std::map<std::pair<gnss::models::SatNumber, int>, LegacyTrack> legacy_;
};

}  // namespace qvx
