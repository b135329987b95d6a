// Binary correction streams into the project: the common parser (buffer,
// resynchronisation, epoch assembly, one file row per reference station
// position) that the CMR and UBX parsers share, and its RTCM 3 form, the
// mapping of gnss/files' RtcmStreamReader (observations, station and
// descriptor messages, ephemerides, GLONASS code-phase biases) into the
// project's epochs, file rows and navigation records.
#pragma once

#include "gnss/Ephemeris.h"
#include "gnss/Epoch.h"
#include "gnss/FileHeader.h"
#include "gnss/TimeScales.h"
#include "rawfiles/PhaseOffsets.h"
#include "gnss/files/RtcmStream.h"
#include "rawfiles/RtcmSlots.h"
#include "rawfiles/SignalCodes.h"
#include "rawfiles/StreamFileInfo.h"

#include <array>
#include "rawfiles/EpochAlignment.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

// "TQVX_RTC_Parser buffer overflow".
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
    // Epochs bound for the project go onto the import's time rule
    // (TQVX_EpochGrid, as RINEX epochs do: the project's RoundGPSTime).
    bool Alignment = false;
    virtual void SetStartTime(gnss::models::GpsTime t);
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
    TQVX_RTC_Parser(int state, TQVX_FileHeader* header, TQVX_Ephem* ephem, TQVX_CustomEpoch* epoch, const RFileInfo& info,
                    gnss::models::GpsTime startTime);

    virtual void ApplyReceiverInfo() = 0;
    virtual void FillEpoch() {}
    virtual void ApplyAntennaDescriptor() = 0;
    virtual void ApplyStationPosition() = 0;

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
    gnss::models::GpsTime dayStart_ = 0;
    int leapSeconds_ = 0;
    int state_ = 0;
    std::array<double, 3> station_{0, 0, 0};
    double fileStationX_ = 0;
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
    // where the epochs go, over every file the stream makes
    TQVX_EpochGrid grid_;
    // the receiver's time tag of the epoch in hand below the 0.1 ms tick, in ticks
    double tagRemainder_ = 0;
    // the time the project's navigation was loaded around (0: not yet)
    gnss::models::GpsTime navigationCentre_ = 0;
};

class TQVX_RTCM_Parser : public TQVX_RTC_Parser {
public:
    TQVX_RTCM_Parser(int state, TQVX_FileHeader* header, TQVX_Ephem* ephem, TQVX_CustomEpoch* epoch, const RFileInfo& info,
                     gnss::models::GpsTime startTime);

    bool FindFrame(const uint8_t* buffer, int fill, int& pos, bool decode, int& length) override;
    // Writes the epoch still held, then closes the open file.
    void Finish(std::vector<int32_t>& fileIds) override;
    std::vector<std::string> Notes() const override;
    void SetStartTime(gnss::models::GpsTime t) override;

    // The stream as decoded: its last blocks and ephemeris, its time.
    const rtcm::RtcmStreamReader& Stream() const { return stream_; }
    // The signal each band was read with, per system.
    const SignalCodeMap& Signals() const { return signals_; }

protected:
    void ApplyReceiverInfo() override;
    void FillEpoch() override;
    void ApplyAntennaDescriptor() override;
    void ApplyStationPosition() override;
    // An MSM epoch, and a legacy one of 1004/1012 blocks only, carries whole
    // ranges; 1003/1011 ranges need a station position for their whole
    // milliseconds.
    bool EpochWithoutStation() const override;

private:
    void Before(int number);
    void After(int number);
    void Epoch(rtcm::MsmEpoch&& epoch);
    void Legacy(rtcm::LegacyEpoch&& epoch);
    // The stream's time and systems as the common parser keeps them.
    void Follow();
    void SaveFileExtras(int32_t fileId) override;

    rtcm::RtcmStreamReader stream_;
    const rtcm::MsmEpoch* msmFill_ = nullptr;  // the MSM epoch FillEpoch takes
    rtcm::LegacyEpoch* legacyFill_ = nullptr;  // or the legacy one
    MsmSlotNotes msmNotes_;
};

}  // namespace qvx
