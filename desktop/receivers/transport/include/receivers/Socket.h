// Blocking TCP sockets with readiness tests, as the receiver and NTRIP
// connections use them: connect with a time-out, listen on a configured
// address, accept, readable and writable tests (0 ms: ask without waiting),
// receive up to n bytes, send all bytes within a time-out, and read a line up
// to CR LF with a size cap and a time-out.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvx {

class TcpSocket {
public:
    TcpSocket() = default;
    explicit TcpSocket(int fd) : fd_(fd) {}
    TcpSocket(TcpSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;
    ~TcpSocket() { Close(); }

    // Raises ExpNTRIPError naming the address when no connection comes up.
    static TcpSocket Connect(const std::string& host, const std::string& port, int timeoutMs);

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    void Close();
    // Ends both directions so that a thread blocked on the socket returns.
    void Shutdown();

    // -1 on an error condition of the socket.
    int Readable(int timeoutMs) const;
    int Writable(int timeoutMs) const;
    // Bytes received, 0 when the peer closed the connection, -1 on an error.
    int Recv(void* out, int count);
    // False when the bytes could not be sent within the time-out.
    bool SendAll(const void* bytes, size_t count, int timeoutMs);
    bool SendText(std::string_view text, int timeoutMs = 10000) { return SendAll(text.data(), text.size(), timeoutMs); }
    // The text up to and including CR LF (or LF). Raises ExpNTRIPError
    // "Connection closed", "Read Timeout" or "Line too long".
    std::string ReadLine(int timeoutMs, size_t maxBytes = 4096);
    // Waits for a text containing prompt; raises on the end of the stream, an
    // error or the time-out, with what came so far in received.
    bool WaitFor(std::string_view prompt, int timeoutMs, std::string& received);

    // Bytes read after a line that ReadLine has already taken in.
    std::string TakeLeftover();

private:
    int fd_ = -1;
    std::string leftover_;
};

class TcpListener {
public:
    TcpListener() = default;
    ~TcpListener() { Close(); }
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;
    // Port 0 takes a free port. Raises ExpNTRIPError when the address cannot be bound.
    void Listen(const std::string& bindAddress, int port);
    int Port() const { return port_; }
    bool IsOpen() const { return fd_ >= 0; }
    // A connected socket, or a closed one when none came within the time-out.
    TcpSocket Accept(int timeoutMs);
    void Close();

private:
    int fd_ = -1;
    int port_ = 0;
};

std::string Base64Encode(std::string_view bytes);

}  // namespace qvx
