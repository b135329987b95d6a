// An input stream on a thread of its own: its bytes handed on as they come
// (a file replayed frame by frame at its own pace times the speed asked),
// the connection made again a second after a caster or server drops it,
// the latest GGA sentence sent back to an NTRIP caster every interval.
#pragma once

#include "RtkConfig.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace mzrtk {

class Input {
public:
    using Clock = std::chrono::steady_clock;
    // bytes: the data and the instant their last byte was read; a count of
    // 0 the end of a file replayed.
    using Sink = std::function<void(const uint8_t* bytes, size_t count, Clock::time_point lastByte)>;
    using Notice = std::function<void(const std::string&)>;

    Input(std::string name, StreamUrl url, std::string password, Sink sink, Notice notice);
    ~Input();
    void Start();
    void Stop();
    // Ended by itself: a file read to its end.
    bool Ended() const { return ended_; }
    void SetGga(const std::string& sentence, double interval);
    long Connections() const { return connections_; }

private:
    void Run();
    void ReadFile();
    void ReadSerial();
    void ReadSocketStreams();

    std::string name_;
    StreamUrl url_;
    std::string password_;
    Sink sink_;
    Notice notice_;
    std::thread thread_;
    std::atomic<bool> stop_{false}, ended_{false};
    std::atomic<long> connections_{0};
    std::mutex ggaLock_;
    std::mutex joinLock_;  // Stop from two threads at once: one joins, the other waits for it
    std::string gga_;
    double ggaInterval_ = 0;
};

}  // namespace mzrtk
