// The bytes of one receiver or reference station into what the engine
// takes: observation epochs (the bands picked as from a RINEX 3 file's
// columns), broadcast ephemerides and the station's position. RTCM 3 (MSM,
// and the legacy 1003/1004 and 1011/1012 with 1019/1020) through gnss/files'
// stream reader; u-blox UBX (RXM-RAWX or RXM-RAW, with the GPS subframes
// of RXM-SFRBX or RXM-SFRB) through gnss/files' UBX reader, its bands as
// the import keeps them; the program's own native log (.qrl: epochs of every band the
// engine uses, GPS, Galileo, QZSS, BeiDou and GLONASS ephemerides) through
// gnss/files' stream reader, its ephemerides decoded as the import decodes
// them: bytes split anywhere, garbage between frames and frames that fail
// their checksum are handled as for any stream the program reads.
#pragma once

#include "Rinex2.h"

#include "gnss/files/RtcmMsmEpoch.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include "gnss/files/QrlLog.h"
#include "gnss/files/UbxStream.h"

namespace qvx {
namespace rtcm {
class RtcmStreamReader;
struct LegacyEpoch;
}  // namespace rtcm
}  // namespace qvx

namespace mzrtk {

// What a stream is written in (the setting rover-format / base-format).
enum class StreamFormat { Rtcm3, Ubx, Qrl };

struct StationPosition {
    int Id = 0;
    double X = 0, Y = 0, Z = 0;  // antenna reference point, ECEF m
    double AntennaHeight = 0;    // 1006: ARP above the mark, m
};

class StreamDecoder {
public:
    // streamTime: GPS seconds the stream is dated near.
    explicit StreamDecoder(double streamTime, StreamFormat format = StreamFormat::Rtcm3);
    ~StreamDecoder();
    void Feed(const uint8_t* bytes, size_t count);

    std::function<void(mzb::ObsEpoch&&)> OnEpoch;
    std::function<void(const gnss::models::EphemData&)> OnEphemeris;
    std::function<void(const StationPosition&)> OnStation;
    // The receiver's type as the stream tells it: "u-blox" at a UBX
    // stream's first epoch, an RTCM 3 station's 1033 receiver descriptor.
    std::function<void(const std::string&)> OnReceiverType;
    // An RTCM 3 ephemeris message refused, and why (a reference time far from the stream's).
    std::function<void(const std::string& why)> OnRefusedEphemeris;

    long Frames() const { return frames_; }
    long Epochs() const { return epochs_; }
    // The satellites of the last epoch decoded by system letter (G R E C J
    // S I), also of systems the engine does not take (QZSS, SBAS, NavIC).
    const std::map<char, int>& LastEpochSystems() const { return systems_; }

    // The epoch still being assembled (legacy messages waiting for their
    // instant's other system, a native log's epoch led by its time and ended by
    // the next one's): handed on now, at the stream's end.
    void Flush();
    // The stream paused: an RTCM 3 epoch whose messages have not all come
    // (the multiple-message bit never cleared) goes on with the systems that
    // did, rather than at the next epoch's first message.
    void CloseEpochs();
    // An RTCM 3 stream read anew near another time (the week a UBX stream
    // gave): what is held is let go.
    void Redate(double streamTime);

private:
    void MakeRtcm(double streamTime);
    void Legacy(const qvx::rtcm::LegacyEpoch& epoch);
    void Emit(mzb::ObsEpoch&& e);

    std::unique_ptr<qvx::rtcm::RtcmStreamReader> rtcm_;
    struct Ubx;
    std::unique_ptr<Ubx> ubx_;
    struct Qrl;
    std::unique_ptr<Qrl> qrl_;
    long frames_ = 0, epochs_ = 0;
    bool toldType_ = false;  // a UBX stream's receiver told
    std::string lastType_;   // the last 1033 receiver type told
    std::map<char, int> systems_;
};

// An MSM epoch as the engine's epoch: time in GPS seconds, phases in cycles
// (a GLONASS signal without its channel is left out), Doppler in Hz, the
// loss of lock as RINEX's flag 1 and the half-cycle ambiguity as flag 2.
mzb::ObsEpoch ToObsEpoch(const qvx::rtcm::MsmEpoch& e);
// A UBX epoch in the slots' layout gnss/files gives it (the import's) and
// a native log's epoch: each band whose carrier is one of the engine's two
// of its system, phases in cycles.
mzb::ObsEpoch ToObsEpoch(const qvx::ubx::Epoch& e);
mzb::ObsEpoch ToObsEpoch(const qvx::qrl::QrlEpoch& e);

// A whole recorded stream, decoded as live: its epochs, ephemerides and
// last station position (the post-processing reference of a replay).
struct DecodedStream {
    mzb::ObsFile Obs;
    mzb::NavFile Nav;
    StationPosition Station;
    bool HaveStation = false;
};
DecodedStream DecodeStream(std::string_view bytes, double streamTime, StreamFormat format = StreamFormat::Rtcm3);

// The GPS seconds of a frame's epoch as seconds of the week (RTCM 3: MSM
// of GPS, Galileo, QZSS and BeiDou, legacy 1001-1004; UBX: RXM-RAWX and
// RXM-RAW; the native log: GT), or of the day (the native log's epoch
// times ~~ and ::, on the receiver's scale), or -1 for a frame of no such
// time; how replays pace a file.
double FrameWeekSeconds(const uint8_t* frame, size_t length, StreamFormat format = StreamFormat::Rtcm3);
// The period FrameWeekSeconds counts in: a week, or a day for the native log.
double FramePeriod(StreamFormat format);
// The length of the checked frame (RTCM 3 CRC-24Q, UBX Fletcher) at the
// start of bytes, 0 when none is there (or not yet complete: incomplete true);
// the native log's by the checksum of its identifier's kind.
size_t FrameAt(const uint8_t* bytes, size_t count, bool& incomplete, StreamFormat format = StreamFormat::Rtcm3);

}  // namespace mzrtk
