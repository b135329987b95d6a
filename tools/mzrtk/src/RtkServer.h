// mzrtk's work: the rover and base inputs decoded on their own threads into
// one bounded queue (the oldest dropped and counted when the solver falls
// behind), the real-time engine on the solver thread, and the outputs.
#pragma once

#include "Inputs.h"
#include "Geoid.h"
#include "Outputs.h"
#include "RtkConfig.h"
#include "StreamDecode.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace mzrtk {

struct RtkSummary {
    mzb::RealtimeEngine::Counters engine;
    long droppedEvents = 0, droppedNmea = 0;
    std::vector<double> latencyMs;  // each solution: its rover epoch's last byte to its NMEA lines
    struct SavedStream {
        std::string role, path;  // "rover" or "base"
        RawStreamFile::Counts counts;
    };
    std::vector<SavedStream> saved;  // final once the run has stopped
    // Why an input stopped the run (a refused login, a mount point the
    // caster does not have); empty when none did.
    std::string failure;
};
// "rover stream saved to PATH: N bytes" and what was dropped or failed.
std::string DescribeSaved(const RtkSummary::SavedStream& s);

// "rover stream (u-blox UBX): its first epoch GPS 9, GLONASS 6, QZSS 1;
// solved with GPS, GLONASS; QZSS not solved ...": told at each stream's
// first epoch (used: the systems chosen, BaselineOptions::Systems).
std::string DescribeSystems(const char* role, StreamFormat format, const std::map<char, int>& systems, const std::string& used);

class RtkServer {
public:
    // Raises std::runtime_error naming what could not be opened.
    explicit RtkServer(const RtkConfig& cfg);
    ~RtkServer();
    void Start();
    // Runs until the rover's file has ended and its epochs are solved, the
    // duration is over, or Stop.
    void Wait();
    // Any thread, also while another is in Wait.
    void Stop();
    int NmeaPort() const { return nmea_ ? nmea_->Port() : -1; }
    RtkSummary Summary() const;

    // On the solver thread, each solution and each notice.
    std::function<void(const mzb::RealtimeSolution&)> OnSolution;
    std::function<void(const std::string&)> OnNotice;
    // On each input's thread, its bytes as read (set before Start): how a
    // program keeps the raw streams beside the solution.
    std::function<void(const uint8_t*, size_t)> OnRoverBytes, OnBaseBytes;

private:
    struct Event {
        enum class Kind {
            RoverEpoch,
            BaseEpoch,
            RoverEphemeris,
            BaseEphemeris,
            RoverStation,
            BaseStation,
            RoverReceiver,
            BaseReceiver,
            Notice
        };
        explicit Event(Kind k = Kind::Notice) : kind(k) {}
        Kind kind;
        mzb::ObsEpoch epoch;
        gnss::models::EphemData ephemeris{};
        StationPosition station;
        std::string text;
        Input::Clock::time_point lastByte;
    };
    void Push(Event&& e);
    // The parts the server starts with: a stream's decoder and its input, the output files, the first GGA.
    std::unique_ptr<StreamDecoder> MakeDecoder(bool rover, double streamTime);
    std::unique_ptr<Input> MakeInput(bool rover, bool weak, bool ubx);
    void OpenOutputs();
    void SendStartingGga();
    // A notice queued for the solving thread, from any thread.
    void PushNotice(const std::string& text);
    void Solve();
    void Handle(Event& e);
    void Output(const std::vector<mzb::RealtimeSolution>& v);
    // The rover's position sent to the NTRIP casters that want it.
    void SendGga(const mzb::RealtimeSolution& s);
    bool WantsGga() const;
    void Notice(const std::string& text);

    RtkConfig cfg_;
    std::unique_ptr<mzb::RealtimeEngine> engine_;
    std::unique_ptr<StreamDecoder> roverDecoder_, baseDecoder_;
    std::unique_ptr<Input> rover_, base_;
    std::unique_ptr<NmeaServer> nmea_;
    std::unique_ptr<LineFile> pos_, nmeaFile_;
    std::unique_ptr<RawStreamFile> roverSave_, baseSave_;
    bool posHeader_ = false;
    std::unique_ptr<Geoid> geoid_;
    bool toldGeoid_ = false;
    // The GGA casters are sent before the first solution: from the
    // rover-position, else the rover's own single point (its time).
    bool solved_ = false;
    double lastPointGga_ = -1e30;
    long roverEpochsWithoutPoint_ = 0;
    bool toldNoPoint_ = false;
    // The date a UBX stream's first epoch gives, for RTCM 3 streams dated
    // by no more than the clock or a file time (GPS s; 0 not yet).
    std::atomic<double> ubxDate_{0};

    mutable std::mutex lock_;
    std::mutex stopLock_;  // Stop from another thread while Wait stops
    std::condition_variable ready_, finished_;
    std::deque<Event> queue_;
    bool stop_ = false, done_ = false;
    std::thread solver_;
    std::map<long long, Input::Clock::time_point> roverBytes_;  // by epoch key
    RtkSummary summary_;
};

}  // namespace mzrtk
