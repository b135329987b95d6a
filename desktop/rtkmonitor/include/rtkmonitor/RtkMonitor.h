// The RTK++ monitor's work without windows: mzrtk's real-time server (the
// rover's and the base's streams, the engine's kinematic filter run forward,
// the .pos log and NMEA out) run for the page, its solutions handed to the
// window thread through a bounded queue (the oldest dropped and counted, so
// a slow window never holds up the solver), and the streams of the
// program's register of stream sources as the server's addresses.
#pragma once

#include "RtkServer.h"

#include "receivers/SourceTable.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvx {

// One solved epoch as the page shows it.
struct RRtkEpoch {
    mzb::RealtimeSolution Solution;
    double Latitude = 0, Longitude = 0, Height = 0;  // WGS 84 degrees, ellipsoidal m
    double SigmaN = 0, SigmaE = 0, SigmaU = 0;       // m, formal
};

// What came since the last Take.
struct RRtkUpdate {
    std::vector<RRtkEpoch> Epochs;
    std::vector<std::string> Notices;
    long Dropped = 0;       // epochs the window thread was too slow for, in all
    bool Finished = false;  // the server ended by itself (a replayed rover file done)
};

// A register entry as a stream address: NTRIP mount points (a VRS entry's
// source mount point) as ntrip://, sent GGA where the entry is marked as
// network RTK (and for VRS), receivers as tcpcli://. False with the
// reason for entries of no stream (automatic processing, web service) or
// without a host.
bool StreamOfSource(const RNTRIPSourceData& entry, mzrtk::StreamUrl& url, std::string& password, std::string& error);

class TRtkMonitor {
public:
    static constexpr size_t kQueueLength = 3600;  // epochs waiting for the window thread

    explicit TRtkMonitor(size_t queueLength = kQueueLength);
    ~TRtkMonitor();
    TRtkMonitor(const TRtkMonitor&) = delete;
    TRtkMonitor& operator=(const TRtkMonitor&) = delete;

    // On each input's thread, its bytes as read.
    using RawSink = std::function<void(const uint8_t*, size_t)>;
    // Stops a running server first. Raises std::runtime_error naming what
    // could not be opened (nothing runs then).
    void Start(const mzrtk::RtkConfig& cfg, RawSink rover = {}, RawSink base = {});
    // Ends every thread of the run (inputs, solver, NMEA clients); the raw
    // sinks are not called after it returns.
    void Stop();
    bool Running() const { return server_ != nullptr; }
    // On the window thread.
    RRtkUpdate Take();
    mzrtk::RtkSummary Summary() const;
    int NmeaPort() const { return server_ ? server_->NmeaPort() : -1; }

private:
    void Solved(const mzb::RealtimeSolution& s);
    void Notice(const std::string& text);

    size_t queueLength_;
    std::unique_ptr<mzrtk::RtkServer> server_;
    std::thread waiter_;
    mutable std::mutex lock_;
    std::deque<RRtkEpoch> epochs_;
    std::vector<std::string> notices_;
    long dropped_ = 0;
    std::atomic<bool> finished_{false};
    mzrtk::RtkSummary last_;
};

}  // namespace qvx
