// An input stream on a thread of its own: its bytes handed on as they come
// (a file replayed frame by frame at its own pace times the speed asked; two
// files on one clock, ReplayClock), the connection made again after a caster
// or server drops it, the latest GGA sentence sent back to an NTRIP caster
// every interval.
#pragma once

#include "RtkConfig.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mzrtk {

// Recorded files replayed together, as their receivers gave them: each
// file's frames handed on in the order of the files' own times (a frame
// without a time of its own goes with the one before it; at a tie the lower
// party first: the base before the rover), whatever the speed, so that a
// replay as fast as read gives the same solutions as one at any pace. Paced
// (speed above 0) from a common start: the later of the files' first times;
// the lead of the earlier file up to it is handed on at once.
class ReplayClock {
public:
    explicit ReplayClock(size_t parties);
    // A party's first frame time (infinite for none) and the period its times
    // count in; blocks until every party has told its own (or stop is set).
    // Returns the shift (whole periods) that puts the party's times on the
    // first party's.
    double Ready(size_t who, double first, double period, const std::atomic<bool>& stop);
    // Blocks until the party's frame at time t (its own times shifted) may
    // go; false when stop was set.
    bool Turn(size_t who, double t, double speed, const std::atomic<bool>& stop);
    // The party has handed on its last frame (or failed).
    void Leave(size_t who);

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<double> next_;
    std::vector<bool> ready_, left_;
    double start_ = 0, reference_ = 0, period_ = 0;
    bool haveReference_ = false, started_ = false;
    std::chrono::steady_clock::time_point wallStart_;
};

class Input {
public:
    using Clock = std::chrono::steady_clock;
    // bytes: the data and the instant their last byte was read; a count of
    // 0 the end of a file replayed.
    using Sink = std::function<void(const uint8_t* bytes, size_t count, Clock::time_point lastByte)>;
    using Notice = std::function<void(const std::string&)>;

    Input(std::string name, StreamUrl url, std::string password, Sink sink, Notice notice);
    // A file replayed with another on one clock, as party `who` (set before Start).
    void ReplayWith(std::shared_ptr<ReplayClock> clock, size_t who) { replay_ = std::move(clock), party_ = who; }
    // Called on the input's thread when the stream pauses: a file's frame
    // followed by none for more than kIdle of its own time, a live stream
    // silent for kIdleMs after bytes; what the decoder holds for more of an
    // epoch then goes on (set before Start).
    void OnIdle(std::function<void()> idle) { idle_ = std::move(idle); }
    static constexpr double kIdle = 0.25;  // s of a file's own time
    static constexpr int kIdleMs = 250;
    ~Input();
    void Start();
    void Stop();
    // Ended by itself: a file read to its end, or a fault that trying again
    // would repeat (a refused login, a mount point the caster does not have).
    bool Ended() const { return ended_; }
    bool Failed() const { return failed_; }
    std::string Failure() const;  // the reason, with the input's name
    void SetGga(const std::string& sentence, double interval);
    long Connections() const { return connections_; }

private:
    void Run();
    void ReadFile();
    void ReadSerial();
    void ReadSocketStreams();
    void Fail(const std::string& why);

    std::string name_;
    StreamUrl url_;
    std::shared_ptr<ReplayClock> replay_;
    size_t party_ = 0;
    std::function<void()> idle_;
    std::string password_;
    Sink sink_;
    Notice notice_;
    std::thread thread_;
    std::atomic<bool> stop_{false}, ended_{false}, failed_{false};
    mutable std::mutex failLock_;
    std::string failure_;
    std::atomic<long> connections_{0};
    std::mutex ggaLock_;
    std::mutex joinLock_;  // Stop from two threads at once: one joins, the other waits for it
    std::string gga_;
    double ggaInterval_ = 0;
};

}  // namespace mzrtk
