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

}  // namespace corvane::settings
