// Observation epochs of MSM streams: the epoch time of each system resolved
// to full GPS time near a reference (GPS, Galileo, SBAS, QZSS and NavIC time
// of week; BeiDou time of week 14 s behind GPS time; GLONASS day of week and
// Moscow time of day, which carries the leap seconds), the messages of one
// instant gathered across systems until the one without the multiple-message
// bit (or until a message of another instant), and the loss of lock each
// signal's lock-time indicator gives. Codes and phases in metres, times as
// 0.1 ms ticks since 1980-01-06 on the GPS scale. The encoder side turns
// such epochs back into messages. No database, no project types.
//
// Limits: an epoch is gathered until a message clears the multiple-message
// bit; one whose last message never comes is closed by the first message of
// another instant, a station message or the end of the stream, and counted.
#pragma once

#include "gnss/files/RtcmMsm.h"

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace qvx::rtcm {

constexpr int64_t kTicksPerMs = 10;
constexpr int64_t kTicksPerSec = 10000;
constexpr int64_t kTicksPerDay = 864000000;
constexpr int64_t kTicksPerWeek = 6048000000;
constexpr int64_t kBeidouOffset = 14 * kTicksPerSec;  // BDT = GPS time - 14 s
constexpr int64_t kMoscowOffset = 3 * 3600 * kTicksPerSec;

// The GPS time of an MSM header's epoch, nearest to reference (within half
// a week, or half a day for GLONASS without its day of week); -1 for a time
// field out of its range. leapSeconds: GPS - UTC at the reference.
int64_t MsmEpochGpsTime(const MsmHeader& h, int64_t reference, int leapSeconds);
// The header's epoch field for a GPS time (the inverse).
uint32_t MsmEpochField(gnss::SatSystem system, int64_t gpsTime, int leapSeconds);

struct MsmObservation {
    gnss::SatSystem System = gnss::SatSystem::None;
    int Satellite = 0;  // number within the system (MsmSatelliteNumber)
    int SignalId = 0;
    std::string Signal;              // RINEX 3 signal, "1C"; empty for an id of no signal
    double Code = NAN, Phase = NAN;  // metres
    double Rate = NAN;               // phase-range rate, m/s
    double Cnr = NAN;                // dB-Hz
    bool Slip = false;               // lock lost since the signal's last observation
    bool HalfCycle = false;          // phase of unresolved half-cycle ambiguity
    int GlonassChannel = -128;       // -7..6, -128 unknown
    // MSM1 to MSM3: code and phase modulo one millisecond of range
    bool ModuloMs = false;
    // encoder input: the minimum lock time to send is kept by the encoder;
    // the carrier wavelength (m) lets it move a phase by whole cycles
    double Wavelength = 0;
};

struct MsmEpoch {
    int64_t Time = 0;
    int StationId = 0;
    int Messages = 0;
    bool EndSeen = false;        // closed by a message without the multiple-message bit
    bool BeidouGpsTime = false;  // its BeiDou messages carried GPS time, not BDT
    std::vector<MsmObservation> Observations;
};

class MsmAssembler {
public:
    // A decoded message at the stream's reference time; complete epochs are
    // appended to done (a message of another instant completes the one held).
    void Add(const MsmMessage& m, int64_t reference, int leapSeconds, std::vector<MsmEpoch>& done);
    // The epoch still held, when the stream ends or another kind of message
    // (a station change) closes it; false when none is held.
    bool Flush(MsmEpoch& out);
    bool Holding() const { return !group_.empty(); }
    int64_t LastTime() const { return lastTime_; }
    int RejectedTimes() const { return rejected_; }

private:
    struct Held {
        MsmMessage message;
        int64_t time;
    };
    struct Lock {
        int64_t time = 0;
        double minimum = 0;
    };
    void Complete(MsmEpoch& out);
    std::vector<Held> group_;
    int64_t groupTime_ = 0;
    bool groupBeidouOnly_ = false, beidouShifted_ = false;
    std::map<std::tuple<int, int, int>, Lock> locks_;
    int64_t lastTime_ = 0;
    int rejected_ = 0;
};

struct MsmEncodeOptions {
    int Type = 7;  // MSM 4 or 7 (1 to 7 encode)
    int StationId = 0;
    int Iods = 0;
};

// Turns epochs into the messages of a stream, one system after the other,
// each system's satellites split so that no message holds more than 64
// cells; every message but the epoch's last carries the multiple-message
// bit. Keeps each signal's lock time (a slip restarts it) and the whole
// cycles that bring a phase within reach of its satellite's rough range
// (a phase that drifts out of reach starts a new lock).
class MsmEncoder {
public:
    explicit MsmEncoder(MsmEncodeOptions options) : options_(options) {}
    // Payloads of the epoch's messages (without frames).
    std::vector<std::vector<uint8_t>> Encode(const MsmEpoch& epoch, int leapSeconds);

private:
    struct Track {
        int64_t start = 0, last = 0;
        double cycles = 0;  // whole cycles added to the phase
        bool open = false;
    };
    MsmEncodeOptions options_;
    std::map<std::tuple<int, int, int>, Track> tracks_;
};

}  // namespace qvx::rtcm
