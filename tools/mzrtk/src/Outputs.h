// What mzrtk gives: each epoch's solution as a line of RTKLIB's .pos
// layout, and as NMEA GGA, RMC and GST sentences to a file and to the TCP
// clients of a port, and the input streams saved raw. A client that reads
// too slowly never holds up the solver: its queue keeps the newest lines,
// the oldest are dropped and counted, and a client that takes nothing for
// 10 s is let go; a saved stream's disk the same way.
#pragma once

#include "Realtime.h"

#include "receivers/Socket.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mzrtk {

// GGA, RMC and GST of one solution (UTC from GPS time less the leap
// seconds): GGA's fix quality 4 fixed, 5 float, 1 a single point (Quality
// 5), its HDOP, its height above the geoid whose separation (m, the geoid
// above the ellipsoid; NaN none: the ellipsoidal height, the separation
// empty) goes with it, the corrections' age and station; RMC's speed and
// course of the solution's velocity; GST of its covariance.
std::string NmeaSentences(const mzb::RealtimeSolution& s, double separation);
std::string GgaSentence(const mzb::RealtimeSolution& s, double separation);
// "$...*hh\r\n" of a sentence body between '$' and '*'.
std::string WithChecksum(const std::string& body);

class NmeaServer {
public:
    NmeaServer(const std::string& bind, int port, size_t clientQueue);
    ~NmeaServer();
    int Port() const { return listener_.Port(); }
    // Queued for every client; never waits.
    void Send(const std::string& lines);
    long Dropped() const { return dropped_; }
    long Clients() const { return clients_; }

private:
    struct Client {
        qvx::TcpSocket socket;
        std::deque<std::string> queue;
        std::mutex lock;
        std::condition_variable ready;
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void Accept();
    void Serve(Client& c);

    qvx::TcpListener listener_;
    size_t clientQueue_;
    std::thread acceptor_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::list<std::unique_ptr<Client>> clients_list_;
    std::atomic<long> dropped_{0}, clients_{0};
};

// A text file written line by line and flushed, so that a reader (or a
// crash) sees every epoch so far.
class LineFile {
public:
    explicit LineFile(const std::string& path);
    ~LineFile();
    bool Ok() const { return f_ != nullptr; }
    void Write(const std::string& text);

private:
    std::FILE* f_ = nullptr;
};

// An input stream's bytes, exactly as read, to a file written by a thread of
// its own: the reading side only queues them, so a slow disk never holds up
// the input or the solver. At most `limit` bytes wait; beyond, the oldest
// pieces are dropped and counted (the newest piece is always kept).
class RawStreamFile {
public:
    struct Counts {
        uint64_t written = 0, droppedBytes = 0;
        long droppedPieces = 0;
        std::string error;  // the first write that failed; nothing is written after it
    };
    // Raises std::runtime_error naming the path and the reason when it cannot be written.
    // onError: once, on the writer's thread, when a write fails.
    RawStreamFile(const std::string& path, size_t limit, std::function<void(const std::string&)> onError = {});
    ~RawStreamFile();
    RawStreamFile(const RawStreamFile&) = delete;
    RawStreamFile& operator=(const RawStreamFile&) = delete;
    // Any thread; never waits for the disk.
    void Add(const uint8_t* bytes, size_t count);
    // What waits is written, the file flushed and closed; later Adds are dropped.
    void Close();
    Counts Count() const;
    const std::string& Path() const { return path_; }

private:
    void Write();

    std::string path_;
    size_t limit_;
    std::function<void(const std::string&)> onError_;
    std::FILE* f_ = nullptr;
    mutable std::mutex lock_;
    std::condition_variable ready_;
    std::deque<std::vector<uint8_t>> queue_;
    size_t queued_ = 0;
    bool closing_ = false;
    Counts counts_;
    std::thread writer_;
    std::mutex closeLock_;
};

}  // namespace mzrtk
