// RTCM 3 streams (RTCM 10403) decoded without a database: bytes handed in
// pieces of any size are cut into CRC-24Q frames and each message read.
// Handed on: the MSM epochs of every system (1071-1137, gathered across
// systems as RtcmMsmEpoch.h tells), the legacy observation messages 1003,
// 1004, 1011 and 1012 each as its block of satellites, the station's
// position (1005, 1006) and descriptors (1007, 1008, 1033), the GLONASS
// code-phase biases (1230) and the broadcast ephemerides (RtcmEphemeris.h).
// The desktop's import, its NTRIP streams and mzrtk read RTCM 3 through it;
// the legacy blocks go on joined into epochs by RtcmLegacyEpoch.h's rule.
//
// Method. The stream keeps its time: the week of the GPS times of day,
// the Moscow day of the GLONASS ones (the day that puts them nearest the
// stream's last legacy epoch), the leap seconds; it starts at a time the caller gives
// (a recorded stream's first legacy epoch is taken in the week before it,
// the file time being local) and follows its epochs. A legacy phase is kept
// continuous across the 1500-cycle roll-overs of its phase-minus-code field
// (DF012) and its loss of lock read from the lock-time indicator.
//
// Limits: a payload of at most 1,023 bytes; a frame start whose reserved
// bits are not zero is no frame; an ephemeris more than 7 days from the
// stream's time refused (and counted by why); a legacy range of 1003 or
// 1011 (no whole light milliseconds sent) is kept only where Ambiguity
// gives its whole milliseconds; legacy messages beside a stream's MSM are
// passed over and counted; 32 satellites a legacy message.
//
// Accuracy: the resolution of each message type (legacy phase 0.5 mm and
// code 2 cm, MSM7 0.14 and 0.56 mm).
#pragma once

#include "gnss/files/RtcmBits.h"
#include "gnss/files/RtcmLegacyEpoch.h"
#include "gnss/files/RtcmMsmEpoch.h"
#include "gnss/files/RtcmStation.h"
#include "gnss/models/BroadcastOrbit.h"
#include "gnss/models/GpsTime.h"
#include "gnss/models/Satellites.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qvx {

// 1230: the receiver's GLONASS code-phase biases (metres, NaN not sent) of
// L1 C/A, L1 P, L2 C/A and L2 P.
struct RtcmGlonassBiases {
    int StationId = 0;
    bool Aligned = false;  // the phases are aligned to the codes
    std::array<double, 4> Bias{NAN, NAN, NAN, NAN};
};

namespace rtcm {

// The system and number of a legacy satellite id: GPS 1..37, and SBAS
// PRN 120..138 sent as 40..58 in the GPS messages.
std::pair<int, int> LegacySatellite(int id, bool glonass);

// The whole ranges of the light milliseconds legacy 1003/1011 leave out:
// the number of ambiguity units (unit metres) to add to the range, 0 none.
using AmbiguityFunction =
    std::function<int(gnss::models::SatNumber sat, double unit, double pseudorange, gnss::models::GpsTime t)>;

class RtcmStreamReader {
public:
    // startTime: GPS ticks near the stream (0: the system clock for the
    // ephemerides' weeks); mode: what the station sends, 0 not known, 1 GPS,
    // 2 GPS and GLONASS (the station message tells it).
    explicit RtcmStreamReader(gnss::models::GpsTime startTime = 0, int mode = 0);
    // its callbacks hold their owner
    RtcmStreamReader(const RtcmStreamReader&) = delete;
    RtcmStreamReader& operator=(const RtcmStreamReader&) = delete;

    void Feed(const uint8_t* bytes, size_t count);
    // The end of the stream: a frame start whose bytes never came is stepped
    // over, and the MSM and legacy epochs still held handed on.
    void Finish();
    // One checked frame (RtcmBits.h's FrameAt), for a caller that cuts its own.
    void DecodeFrame(const uint8_t* frame, size_t length);
    // Hands on the MSM and legacy epochs still held (a station message does this itself).
    void FlushEpochs();
    // What the legacy epochs could not pair.
    const LegacyEpochPairer& Legacy() const { return pairer_; }

    // Every message of a checked frame, before and after it is read (a
    // station message has handed on the MSM epoch it closes before).
    std::function<void(int messageNumber)> OnBeforeMessage, OnAfterMessage;
    std::function<void(rtcm::MsmEpoch&& epoch)> OnMsmEpoch;
    // The legacy blocks of one instant joined (after the message that
    // completed them, or before a station message, or at Finish).
    std::function<void(LegacyEpoch&& epoch)> OnLegacyEpoch;
    // Whole milliseconds of legacy ranges; none: such ranges are not sent on.
    AmbiguityFunction Ambiguity;

    // What the message in hand gave: whether it was one of ours and whole,
    // and its content; a block keeps its last message's.
    int MessageNumber() const { return messageNumber_; }
    bool Decoded() const { return decoded_; }
    RtcmObsBlock Gps, Glonass;
    RtcmStationBlock Station;
    RtcmDescriptorBlock Descriptor;
    RtcmGlonassBiases GlonassBiases;
    bool HaveBiases() const { return haveBiases_; }
    // The ephemeris of the message in hand (Svprn 0 when it was none).
    const gnss::models::EphemData& Ephemeris() const { return record_; }
    // Why the ephemeris of the message in hand was refused (empty when it was not).
    const std::string& RefusedWhy() const { return refusedWhy_; }

    int Mode() const { return mode_; }
    void SetMode(int mode) { mode_ = mode; }
    void SetStartTime(gnss::models::GpsTime t);
    gnss::models::GpsTime StartTime() const { return startTime_; }
    int LeapSeconds() const { return leapSeconds_; }
    gnss::models::GpsTime LastGpsTime() const { return lastGpsTime_; }
    gnss::models::GpsTime LastGlonassTime() const { return lastGlonassTime_; }
    // The stream's time: its last epoch, or the start time before any.
    gnss::models::GpsTime StreamTime() const;
    // Each GLONASS satellite's channel as the observations gave it.
    const std::map<gnss::models::SatNumber, int>& GlonassChannels() const { return glonassChannels_; }

    struct Counts {
        int Frames = 0, MsmEpochs = 0, WithoutEnd = 0, BeidouGpsTime = 0, LegacyIgnored = 0, MsmRejectedTimes = 0;
        std::map<std::string, int> RefusedEphemerides;  // by why
    };
    Counts Tally() const;

private:
    void Scan(bool atEnd);
    void DecodeMessage(const uint8_t* payload, int length);
    void DecodeObs(const uint8_t* p, int bytes, bool glonass);
    void DecodeBiases(const uint8_t* p, int bytes);
    void DecodeEphemerisMessage(const uint8_t* p, int length);
    void DecodeMsmMessage(const uint8_t* p, int length);
    void HandleMsmEpoch(rtcm::MsmEpoch&& epoch);
    bool LegacySlip(gnss::models::SatNumber sat, int band, int indicator, gnss::models::GpsTime t);
    double LegacyPhase(gnss::models::SatNumber sat, int band, double phaseMinusCode, double lambda);

    std::vector<uint8_t> pending_;
    size_t at_ = 0;
    int messageNumber_ = 0;
    bool decoded_ = false;
    int mode_ = 0;
    gnss::models::GpsTime startTime_ = 0, weekStart_ = 0, glonassDayStart_ = 0;
    int leapSeconds_ = 0;
    gnss::models::GpsTime lastGpsTime_ = 0, lastGlonassTime_ = 0;
    gnss::models::EphemData record_{};
    bool haveBiases_ = false;
    std::map<gnss::models::SatNumber, int> glonassChannels_;
    rtcm::MsmAssembler msm_;
    LegacyEpochPairer pairer_;
    std::vector<rtcm::MsmEpoch> msmDone_;
    int frames_ = 0, msmEpochs_ = 0, withoutEnd_ = 0, beidouGpsTime_ = 0, legacyIgnored_ = 0;
    std::map<std::string, int> refusedEphemerides_;
    std::string refusedWhy_;
    struct LegacyTrack {
        gnss::models::GpsTime time = 0;
        double minimum = 0;
        double lastCycles = 0;  // phase minus code as last kept, cycles
        double offset = 0;      // cycles added for the roll-overs
        bool phase = false;
    };
    std::map<std::pair<gnss::models::SatNumber, int>, LegacyTrack> legacy_;
};

}  // namespace rtcm
}  // namespace qvx
