// Settings of the SOAP runtime that every context takes when it is made:
// connect, send and receive time-outs, the largest attachment, and how the
// peers of https endpoints are verified.
#pragma once

#include <cstdint>
#include <string>

struct soap;

namespace corvane::settings {

struct Timeouts {
    int connectSeconds = 10;
    int sendSeconds = 60;
    int receiveSeconds = 60;
};

Timeouts GetTimeouts();
void SetTimeouts(const Timeouts& timeouts);

// What one request to a server may take. A connection that sends nothing is
// closed after `idleSeconds` without ever holding a worker; a request must
// arrive whole (header and envelope) within `requestSeconds` of its first
// byte, and each attachment byte after the envelope earns more time at
// `attachmentBytesPerSecond`. The envelope is counted after decompression; a
// compressed body may grow no more than `gzipRatio` times beyond its first
// MiB. Attribute and namespace-declaration counts and attachment parts are
// bounded so that no message costs more than its size. The pool of workers
// starts at `minWorkers` and grows to `maxWorkers`; when every worker is busy
// the slowest connection is shed to make room.
struct Limits {
    int idleSeconds = 20;
    int requestSeconds = 60;
    std::int64_t attachmentBytesPerSecond = 64 * 1024;
    std::int64_t maxEnvelopeBytes = 32 << 20;
    int gzipRatio = 100;
    int maxAttributesPerElement = 256;
    int maxNamespaceDeclarations = 1024;
    int maxDepth = 500;
    int maxParts = 256;
    int minWorkers = 4;
    int maxWorkers = 64;
};

Limits GetLimits();
void SetLimits(const Limits& limits);

// Attachments travel with a signed 32-bit byte count: 2 GiB and more is refused.
constexpr std::int64_t kMaxAttachmentBytes = 0x7FFFFFFF;

// An https peer must present a certificate for the endpoint's host that
// chains to a trusted authority: the system's CA store unless a CA file or
// folder is set.
struct Tls {
    std::string caFile;
    std::string caPath;
};

Tls GetTls();
void SetTls(const Tls& tls);

// True for an "https:" endpoint (in any letter case).
bool IsHttps(const char* endpoint);
// Readies a client context for its endpoint: for https, TLS 1.2 or later with
// the peer's certificate and host name verified. SOAP_OK, or the context's
// error (with its fault) when the trust store cannot be loaded.
int PrepareEndpoint(soap* context, const char* endpoint);

// A new context with the runtime's settings applied (time-outs, UTF-8 strings).
soap* NewContext();
// Applies the time-outs (and receive limits) to an existing context.
void ApplySettings(soap* context);
// Applies the request limits above to a server's connection context: its
// receive deadline, decoded-size, compression-ratio and markup counts. The
// guard lives with the context; `Progress` tells the server how the request
// advances, so that it can pick the slowest to shed.
struct RequestProgress {
    virtual ~RequestProgress() = default;
    // The request waits for the peer's next bytes.
    virtual void OnWait() = 0;
    // They came (0: the wait ended without any).
    virtual void OnBytes(std::int64_t count) = 0;
};
void GuardRequest(soap* context, RequestProgress* progress);

}  // namespace corvane::settings
