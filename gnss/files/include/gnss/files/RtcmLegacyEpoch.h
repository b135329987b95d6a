// The legacy RTCM 3 observation messages (1003/1004 GPS, 1011/1012
// GLONASS) of one instant joined into one epoch: the one rule of the
// desktop's import, its NTRIP recordings and mzrtk.
//
// Method. Blocks are joined by their instant (the GPS time the stream
// reader gave them, GLONASS dated to the Moscow day nearest the stream),
// never across instants. The epochs of a few instants stay open, so that a
// block sent after the other system's block of a later instant (receivers
// and converters that date GLONASS with other leap seconds, or send one
// system's next epoch first) still finds its epoch. An epoch goes on, with
// every open one before it, in time order: when a block of it clears the
// synchronous GNSS flag (DF005: no more observables of this epoch time
// follow) and it holds each system the stream has sent or its station
// message names; when a block of a later instant comes and it holds each
// system the stream has sent; when a block comes more than kOpenSpan after
// it; at Flush (a station message, the end of the stream); or when more
// than kOpenEpochs are open. A block of an instant already handed on came
// too late to be joined: it is counted, as are epochs without one of the
// stream's systems.
//
// Limits: epochs open at most kOpenSpan (5 s) and kOpenEpochs (16); 32
// satellites a system an epoch (more counted, not kept); a satellite sent
// twice in one epoch kept once (counted); a block more than a minute
// before the last epoch handed on starts the stream anew (a restarted
// station, joined recordings) rather than being taken as late; a block
// without satellites opens no epoch. Before a station message or the
// other system's first block, the stream's first epoch goes on with the
// one system whose block cleared the flag.
#pragma once

#include "gnss/models/GpsTime.h"

#include <array>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qvx {

// One satellite of a legacy observation message: ranges and phases in
// metres (NaN not sent), CNR as sent, in counts of 0.25 dB-Hz.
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

namespace rtcm {

// One instant's legacy observations: each system's block (Count 0: none
// came), both at Time.
struct LegacyEpoch {
    gnss::models::GpsTime Time = 0;
    RtcmObsBlock Gps, Glonass;
};

class LegacyEpochPairer {
public:
    static constexpr gnss::models::GpsTime kOpenSpan = 5 * gnss::models::kTicksPerSecond;
    static constexpr size_t kOpenEpochs = 16;

    std::function<void(LegacyEpoch&&)> OnEpoch;

    // A decoded block (1003/1004 or 1011/1012, by its message number).
    void Add(const RtcmObsBlock& block);
    // The systems the station names (1005/1006): its epochs wait for them.
    void Expect(bool gps, bool glonass);
    // Hands on the epochs still open.
    void Flush();
    bool Holding() const { return !open_.empty(); }

    struct Counts {
        int Epochs = 0;
        int WithoutGlonass = 0, WithoutGps = 0;  // in a stream that sends both
        int LateBlocks = 0, LateSatellites = 0;  // of an instant already handed on
        int RepeatedSatellites = 0, Overflow = 0;
        int Restarts = 0;  // the stream went back in time
    };
    const Counts& Tally() const { return counts_; }
    // What could not be paired, as lines of an import log.
    std::vector<std::string> Notes() const;

private:
    void Join(const RtcmObsBlock& block, LegacyEpoch& into);
    // holds each system sent so far (and named by the station)
    bool Complete(const LegacyEpoch& e, bool named) const;
    // Hands on the open epochs up to and including the instant.
    void HandOnTo(gnss::models::GpsTime t);

    std::map<gnss::models::GpsTime, LegacyEpoch> open_;
    gnss::models::GpsTime lastOut_ = 0;
    bool sentGps_ = false, sentGlonass_ = false;    // blocks with satellites seen
    bool namedGps_ = false, namedGlonass_ = false;  // by the station message
    Counts counts_;
};

// A GLONASS block's message number (1009-1012) against a GPS one (1001-1004).
inline bool IsGlonassBlock(const RtcmObsBlock& b) { return b.MessageNumber >= 1009 && b.MessageNumber <= 1012; }

}  // namespace rtcm
}  // namespace qvx
