#include "receivers/Socket.h"

#include "receivers/NtripTransport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace qvx {

namespace {

using Clock = std::chrono::steady_clock;

int PollOne(int fd, short events, int timeoutMs) {
    if (fd < 0) return -1;
    pollfd p{fd, events, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return -1;
    if (r == 0) return 0;
    if (p.revents & events) return 1;
    if (p.revents & (POLLERR | POLLNVAL)) return -1;
    // A hung-up socket is readable: the read reports the end of the stream.
    return (events & POLLIN) && (p.revents & POLLHUP) ? 1 : -1;
}

int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        leftover_ = std::move(other.leftover_);
        other.fd_ = -1;
    }
    return *this;
}

void TcpSocket::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void TcpSocket::Shutdown() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

TcpSocket TcpSocket::Connect(const std::string& host, const std::string& port, int timeoutMs) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (host.empty()) throw ExpNTRIPError("Bad address");
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &list) != 0 || !list)
        throw ExpNTRIPError("Can't resolve " + host + ":" + port);
    std::string failure = "Not connected";
    for (addrinfo* a = list; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        const int flags = ::fcntl(fd, F_GETFL, 0);
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (r < 0 && errno == EINPROGRESS) {
            if (PollOne(fd, POLLOUT, timeoutMs) == 1) {
                int err = 0;
                socklen_t len = sizeof err;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                r = err == 0 ? 0 : -1;
                if (err) errno = err;
            } else {
                errno = ETIMEDOUT;
            }
        }
        if (r == 0) {
            ::fcntl(fd, F_SETFL, flags);
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ::freeaddrinfo(list);
            return TcpSocket(fd);
        }
        failure = std::strerror(errno);
        ::close(fd);
    }
    ::freeaddrinfo(list);
    throw ExpNTRIPError("Not connected to " + host + ":" + port + ": " + failure);
}

int TcpSocket::Readable(int timeoutMs) const {
    if (!leftover_.empty()) return 1;
    return PollOne(fd_, POLLIN, timeoutMs);
}

int TcpSocket::Writable(int timeoutMs) const { return PollOne(fd_, POLLOUT, timeoutMs); }

int TcpSocket::Recv(void* out, int count) {
    if (count <= 0) return 0;
    if (!leftover_.empty()) {
        const int n = std::min<int>(count, static_cast<int>(leftover_.size()));
        std::memcpy(out, leftover_.data(), static_cast<size_t>(n));
        leftover_.erase(0, static_cast<size_t>(n));
        return n;
    }
    ssize_t r;
    do {
        r = ::recv(fd_, out, static_cast<size_t>(count), 0);
    } while (r < 0 && errno == EINTR);
    return r < 0 ? -1 : static_cast<int>(r);
}

bool TcpSocket::SendAll(const void* bytes, size_t count, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        if (PollOne(fd_, POLLOUT, RemainingMs(deadline)) != 1) return false;
        const ssize_t r = ::send(fd_, p, count, MSG_NOSIGNAL);
        if (r < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        p += r;
        count -= static_cast<size_t>(r);
    }
    return true;
}

std::string TcpSocket::ReadLine(int timeoutMs, size_t maxBytes) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string line;
    for (;;) {
        const size_t lf = leftover_.find('\n');
        if (lf != std::string::npos) {
            line += leftover_.substr(0, lf + 1);
            leftover_.erase(0, lf + 1);
            return line;
        }
        line += leftover_;
        leftover_.clear();
        if (line.size() > maxBytes) throw ExpNTRIPError("Line too long");
        const int ready = PollOne(fd_, POLLIN, RemainingMs(deadline));
        if (ready == 0) throw ExpNTRIPError("Read Timeout");
        if (ready < 0) throw ExpNTRIPError("Socket error");
        char chunk[512];
        const int n = static_cast<int>(::recv(fd_, chunk, sizeof chunk, 0));
        if (n == 0) throw ExpNTRIPError("Connection closed");
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ExpNTRIPError("Socket error");
        }
        leftover_.assign(chunk, static_cast<size_t>(n));
    }
}

bool TcpSocket::WaitFor(std::string_view prompt, int timeoutMs, std::string& received) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    received = std::move(leftover_);
    leftover_.clear();
    while (received.find(prompt) == std::string::npos) {
        if (received.size() > 65536) return false;
        const int ready = PollOne(fd_, POLLIN, RemainingMs(deadline));
        if (ready != 1) return false;
        char chunk[128];
        const int n = static_cast<int>(::recv(fd_, chunk, sizeof chunk, 0));
        // The peer's end of the stream fails the wait instead of spinning on it.
        if (n <= 0) return false;
        received.append(chunk, static_cast<size_t>(n));
    }
    return true;
}

std::string TcpSocket::TakeLeftover() {
    std::string s = std::move(leftover_);
    leftover_.clear();
    return s;
}

void TcpListener::Listen(const std::string& bindAddress, int port) {
    Close();
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, bindAddress.empty() ? "127.0.0.1" : bindAddress.c_str(), &a.sin_addr) != 1)
        throw ExpNTRIPError("Bad ip: " + bindAddress);
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw ExpNTRIPError("Can't create the server socket");
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0) {
        const std::string why = std::strerror(errno);
        Close();
        throw ExpNTRIPError("Can't listen on " + bindAddress + ":" + std::to_string(port) + ": " + why);
    }
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
}

TcpSocket TcpListener::Accept(int timeoutMs) {
    if (PollOne(fd_, POLLIN, timeoutMs) != 1) return TcpSocket();
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return TcpSocket(fd);
}

void TcpListener::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string Base64Encode(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
    }
    if (i < bytes.size()) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace qvx
