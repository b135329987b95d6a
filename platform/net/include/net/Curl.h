// The one libcurl layer of the tree: the library set up once for the
// process, a handle that cleans up after itself, and the options every
// transfer shares (no signals, the protocols the peer may use, connect and
// stall timeouts, TLS peers and host names verified with TLS 1.2 at least,
// no redirection unless asked, a bound on the body counted as it arrives,
// the error buffer). A caller sets only what is its own on top: FTP's
// passive mode, FTPS, uploads, progress, its own body sink.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace net {

// What a transfer allows its peer.
struct Limits {
    // CURLOPT_PROTOCOLS_STR: "ftp", "https", "http,https"; redirections are
    // held to the same.
    std::string protocols;
    long connectSeconds = 30;
    // A transfer that moves no byte for this long ends, and so does an FTP
    // exchange whose reply takes longer.
    long stallSeconds = 60;
    // The whole transfer; 0 for no bound but the stall.
    long totalSeconds = 0;
    // Bytes of one body, counted as they arrive: a body that passes it ends
    // the transfer (curl's own bound holds only for an announced length).
    int64_t maxBytes = 0;
    // 0: a redirection is the answer, not followed.
    long maxRedirects = 0;
    // The trust store for TLS peers; empty for the system's.
    std::string caFile;
};

// curl_global_init, once for the process and thread-safe; every Handle calls
// it. The library is never torn down: handles may live until the process ends.
void InitCurl();

class Handle {
public:
    // A handle with the limits set; false (operator bool) when libcurl could
    // not make one.
    explicit Handle(const Limits& limits);
    ~Handle();
    Handle(Handle&&) noexcept;
    Handle& operator=(Handle&&) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    CURL* get() const;
    explicit operator bool() const { return get() != nullptr; }

    // Every option back to libcurl's defaults, then the limits again: a
    // handle kept for the connection it holds, used for another peer.
    void Reset(const Limits& limits);

    // The body into text, into file, or to a function (false stops the
    // transfer); without one it is counted and dropped. The bound holds
    // for each.
    void BodyTo(std::string& text);
    void BodyTo(std::FILE* file);
    void BodyTo(std::function<bool(std::string_view)> sink);
    void DropBody();

    // Runs the transfer; the body count starts again at 0.
    CURLcode Perform();

    // Body bytes of the last Perform.
    int64_t Received() const;
    // The body passed the bound, counted or announced.
    bool TooLarge(CURLcode code) const;
    // The body's file or function failed or stopped it.
    bool SinkFailed() const;
    int64_t MaxBytes() const;
    // The error buffer's text of the last failure, else curl's text for code.
    std::string Message(CURLcode code) const;
    long ResponseCode() const;

private:
    struct State;
    // One block curl's pointers (the error buffer, the body's) point into,
    // so that they survive a move of the handle.
    std::unique_ptr<State> state_;
};

}  // namespace net
