#include "receivers/NtripServer.h"
#include "receivers/NtripTransport.h"

#include "core/Format.h"
#include "receivers/Socket.h"
#include "receivers/SourceTable.h"
#include "gnss/files/RtcmBits.h"
#include "gnss/files/RtcmMsm.h"
#include "gnss/files/RtcmMsmEpoch.h"
#include "utils/Text.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <vector>

namespace qvx {

namespace {

constexpr int kConnectTimeoutMs = 10000;
constexpr int kSendTimeoutMs = 20000;
constexpr size_t kReadBlock = 65536;

}  // namespace

TQVX_NTRIP_Server::TQVX_NTRIP_Server(RNtripServerSettings settings, std::string streamFile)
    : settings_(std::move(settings)), file_(std::move(streamFile)) {}

TQVX_NTRIP_Server::~TQVX_NTRIP_Server() { Stop(); }

void TQVX_NTRIP_Server::Run() {
    std::ifstream in(file_, std::ios::binary);
    if (!in) throw ExpNTRIPError(FormatText("Error reading file %s", file_));
    auto socket = std::make_shared<TcpSocket>(TcpSocket::Connect(settings_.Host, settings_.Port, kConnectTimeoutMs));
    {
        std::lock_guard<std::mutex> g(socketLock_);
        socket_ = socket;
    }
    if (!socket->SendText(NtripSourceRequestText(settings_.Mountpoint, settings_.Password))) throw ExpNTRIPError("Socket error");
    const std::string answer = std::string(text::TrimRightView(socket->ReadLine(kConnectTimeoutMs)));
    if (text::ToUpperAscii(answer).find("ICY 200 OK") == std::string::npos) throw ExpNTRIPError("Error: " + answer);

    // The frames of the file, an epoch's messages after the wait since the one before.
    std::vector<uint8_t> data;
    std::vector<uint8_t> block(kReadBlock);
    const auto started = std::chrono::steady_clock::now();
    int64_t firstEpoch = -1, lastEpoch = 0;
    auto pace = [&](int64_t epoch) {
        if (settings_.Speed <= 0) return;
        if (firstEpoch < 0) firstEpoch = epoch;
        const double due = static_cast<double>(epoch - firstEpoch) / rtcm::kTicksPerSec / settings_.Speed;
        while (!stop_) {
            const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            if (now >= due) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(100, static_cast<int>((due - now) * 1000) + 1)));
        }
    };
    while (!stop_ && in) {
        in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
        data.insert(data.end(), block.begin(), block.begin() + in.gcount());
        const size_t used = rtcm::ForEachFrame(data.data(), data.size(), [&](std::span<const uint8_t> p) {
            if (stop_) return;
            rtcm::MsmMessage m;
            if (rtcm::MsmType(rtcm::MessageNumber(p)) != 0 && rtcm::DecodeMsm(p, m)) {
                // the epochs' spacing is all that counts: any week will do for the first
                const int64_t t = rtcm::MsmEpochGpsTime(m.Header, lastEpoch != 0 ? lastEpoch : 1000 * rtcm::kTicksPerWeek, 18);
                if (t > 0 && t != lastEpoch) {
                    if (lastEpoch != 0) ++epochs_;
                    lastEpoch = t;
                    pace(t);
                }
            }
            const auto f = rtcm::Frame(p);
            if (!socket->SendAll(f.data(), f.size(), kSendTimeoutMs)) throw ExpNTRIPError("Socket error");
            sent_ += static_cast<int64_t>(f.size());
        });
        data.erase(data.begin(), data.begin() + static_cast<long>(used));
    }
    if (lastEpoch != 0) ++epochs_;
}

void TQVX_NTRIP_Server::CloseSocket() {
    std::lock_guard<std::mutex> g(socketLock_);
    if (socket_) socket_->Shutdown();
    socket_.reset();
}

void TQVX_NTRIP_Server::Start(std::function<void(const std::string&)> ended) {
    Stop();
    stop_ = false;
    running_ = true;
    thread_ = std::thread([this, ended = std::move(ended)] {
        std::string error;
        try {
            Run();
        } catch (const std::exception& e) {
            error = stop_ ? std::string() : e.what();
        }
        // the caster sees the end of the connection however the stream ended
        CloseSocket();
        running_ = false;
        if (ended) ended(error);
    });
}

void TQVX_NTRIP_Server::Stop() {
    stop_ = true;
    {
        std::lock_guard<std::mutex> g(socketLock_);
        if (socket_) socket_->Shutdown();
    }
    if (thread_.joinable()) thread_.join();
}

}  // namespace qvx
