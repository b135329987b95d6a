// A loopback HTTP peer for the help-desk tests: takes requests (plain or
// chunked) one connection each, keeps the last one, and answers each with
// its canned bytes in turn, drops the connection, or stays silent.
#pragma once

#include "Loopback.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace mztest {

class HelpDeskPeer {
public:
    enum class Mode { Reply, Drop, Silent };

    explicit HelpDeskPeer(std::string reply, Mode mode = Mode::Reply) : HelpDeskPeer(std::vector{reply}, mode) {}
    HelpDeskPeer(std::vector<std::string> replies, Mode mode = Mode::Reply) : replies_(std::move(replies)), mode_(mode) {
        listener_ = BindLoopback(&port_, true);
        thread_ = std::thread([this] { Serve(); });
    }
    ~HelpDeskPeer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/cgi"; }
    // Headers and decoded body of the request, once the peer has finished.
    std::string Headers() {
        Join();
        return headers_;
    }
    std::string Body() {
        Join();
        return body_;
    }

private:
    void Join() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

    // Reads until the request is complete (Content-Length or the last chunk).
    void ReadRequest(int s) {
        std::string raw;
        char buffer[65536];
        for (int rounds = 0; rounds < 100000; ++rounds) {
            pollfd q{s, POLLIN, 0};
            if (::poll(&q, 1, 5000) <= 0) return;
            ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            raw.append(buffer, static_cast<std::size_t>(n));
            std::size_t end = raw.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            headers_ = raw.substr(0, end + 4);
            std::string rest = raw.substr(end + 4);
            if (headers_.find("chunked") != std::string::npos) {
                if (Dechunk(rest)) return;
            } else {
                std::size_t at = headers_.find("Content-Length: ");
                std::size_t length = at == std::string::npos ? 0 : std::stoul(headers_.substr(at + 16));
                if (rest.size() >= length) {
                    body_ = rest.substr(0, length);
                    return;
                }
            }
        }
    }

    bool Dechunk(const std::string& rest) {
        std::string body;
        std::size_t pos = 0;
        while (true) {
            std::size_t line = rest.find("\r\n", pos);
            if (line == std::string::npos) return false;
            std::size_t size = std::stoul(rest.substr(pos, line - pos), nullptr, 16);
            if (size == 0) {
                body_ = body;
                return true;
            }
            if (rest.size() < line + 2 + size + 2) return false;
            body.append(rest, line + 2, size);
            pos = line + 2 + size + 2;
        }
    }

    void Serve() {
        for (const auto& reply : replies_) {
            // Up to 10 s for the client, given up as soon as the test is done.
            pollfd p{listener_, POLLIN, 0};
            int ready = 0;
            for (int i = 0; i < 100 && !stop_ && (ready = ::poll(&p, 1, 100)) == 0; ++i) {
            }
            if (ready <= 0) return;
            int s = ::accept(listener_, nullptr, nullptr);
            if (s < 0) return;
            ReadRequest(s);
            if (mode_ == Mode::Reply) {
                ::send(s, reply.data(), reply.size(), MSG_NOSIGNAL);
            } else if (mode_ == Mode::Silent) {
                for (int i = 0; i < 200 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            ::shutdown(s, SHUT_RDWR);
            ::close(s);
        }
    }

    std::vector<std::string> replies_;
    Mode mode_;
    std::string headers_, body_;
    std::atomic<bool> stop_{false};
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace mztest
