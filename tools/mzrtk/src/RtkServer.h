// mzrtk's work: the rover and base inputs decoded on their own threads into
// one bounded queue (the oldest dropped and counted when the solver falls
// behind), the real-time engine on the solver thread, and the outputs.
#pragma once

#include "Inputs.h"
#include "Outputs.h"
#include "RtkConfig.h"
#include "StreamDecode.h"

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
};
// "rover stream saved to PATH: N bytes" and what was dropped or failed.
std::string DescribeSaved(const RtkSummary::SavedStream& s);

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
        enum class Kind { RoverEpoch, BaseEpoch, RoverEphemeris, BaseEphemeris, RoverStation, BaseStation, Notice };
        explicit Event(Kind k = Kind::Notice) : kind(k) {}
        Kind kind;
        mzb::ObsEpoch epoch;
        gnss::models::EphemData ephemeris{};
        StationPosition station;
        std::string text;
        Input::Clock::time_point lastByte;
    };
    void Push(Event&& e);
    void Solve();
    void Handle(Event& e);
    void Output(const std::vector<mzb::RealtimeSolution>& v);

    RtkConfig cfg_;
    std::unique_ptr<mzb::RealtimeEngine> engine_;
    std::unique_ptr<StreamDecoder> roverDecoder_, baseDecoder_;
    std::unique_ptr<Input> rover_, base_;
    std::unique_ptr<NmeaServer> nmea_;
    std::unique_ptr<LineFile> pos_, nmeaFile_;
    std::unique_ptr<RawStreamFile> roverSave_, baseSave_;
    bool posHeader_ = false;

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
