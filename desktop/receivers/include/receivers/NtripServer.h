// The program as a reference station's NTRIP server: an RTCM 3 stream (a
// file, as a record set's stream is written or a stream was recorded) sent
// to a caster's mount point with the NTRIP 1 source request ("SOURCE
// password /mountpoint"), its epochs paced by their own times (speed 1 for
// real time, 0 as fast as the caster takes them). Runs on a thread of its
// own and touches no database; Stop ends it within 100 ms.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qvx {

class TcpSocket;

struct RNtripServerSettings {
    std::string Host, Port, Mountpoint, Password;
    double Speed = 1;  // times real time; 0: no pacing
};

class TQVX_NTRIP_Server {
public:
    TQVX_NTRIP_Server(RNtripServerSettings settings, std::string streamFile);
    ~TQVX_NTRIP_Server();

    // On the calling thread: connects, asks the caster for the mount point
    // and sends the whole file. Raises ExpNTRIPError "Error: <the caster's
    // answer>", the socket's errors, or "Error reading file %s".
    void Run();
    // On a thread of its own; ended calls back with an empty message on success.
    void Start(std::function<void(const std::string& error)> ended = {});
    void Stop();
    bool Running() const { return running_; }
    int64_t BytesSent() const { return sent_; }
    int EpochsSent() const { return epochs_; }

private:
    void CloseSocket();
    RNtripServerSettings settings_;
    std::string file_;
    std::thread thread_;
    std::atomic<bool> stop_{false}, running_{false};
    std::atomic<int64_t> sent_{0};
    std::atomic<int> epochs_{0};
    std::shared_ptr<TcpSocket> socket_;
    std::mutex socketLock_;
};

}  // namespace qvx
