#include "corvane/Settings.h"

#include <stdsoap2.h>

#include <atomic>
#include <charconv>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace corvane::settings {

namespace {
std::atomic<int> gConnect{Timeouts{}.connectSeconds};
std::atomic<int> gSend{Timeouts{}.sendSeconds};
std::atomic<int> gReceive{Timeouts{}.receiveSeconds};
std::mutex gLimitsMutex;
Limits gLimits;
std::mutex gTlsMutex;
Tls gTls;

using HeaderParser = int (*)(soap*, const char*, const char*);
// The runtime's own header parser, the one every context is made with.
std::atomic<HeaderParser> gRuntimeParser{nullptr};

// A Content-Length that is not a plain count of bytes within the largest
// message a context takes (a sign, other characters, a number past 64 bits)
// is refused before the runtime sizes anything by it: a peer's "-6843"
// would otherwise ask for nearly 2^64 bytes.
int CheckedHeader(soap* context, const char* key, const char* value) {
    if (key && value && !soap_tag_cmp(key, "Content-Length")) {
        const char* p = value;
        const char* end = value + std::strlen(value);
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        while (end > p && (end[-1] == ' ' || end[-1] == '\t')) --end;
        // from_chars reads digits alone for an unsigned type: no sign, no
        // base prefix, and an error past the type's range.
        ULONG64 n = 0;
        const auto [last, ec] = std::from_chars(p, end, n);
        if (p == end || ec != std::errc{} || last != end || (context->recv_maxlength > 0 && n > context->recv_maxlength))
            return context->error = SOAP_LENGTH;
    }
    return gRuntimeParser.load()(context, key, value);
}
}  // namespace

Timeouts GetTimeouts() { return Timeouts{gConnect.load(), gSend.load(), gReceive.load()}; }

void SetTimeouts(const Timeouts& timeouts) {
    gConnect = timeouts.connectSeconds;
    gSend = timeouts.sendSeconds;
    gReceive = timeouts.receiveSeconds;
}

Limits GetLimits() {
    std::lock_guard lock(gLimitsMutex);
    return gLimits;
}

void SetLimits(const Limits& limits) {
    std::lock_guard lock(gLimitsMutex);
    gLimits = limits;
}

void ApplySettings(soap* context) {
    if (!context) return;
    Timeouts t = GetTimeouts();
    context->connect_timeout = t.connectSeconds;
    context->send_timeout = t.sendSeconds;
    context->recv_timeout = t.receiveSeconds;
    // Envelope plus one attachment of the largest size, with room for MIME headers.
    context->recv_maxlength = static_cast<ULONG64>(kMaxAttachmentBytes) + (1u << 20);
    // A context fresh from the runtime has its parser; one whose parser a
    // plug-in replaced keeps that one.
    HeaderParser expected = nullptr;
    gRuntimeParser.compare_exchange_strong(expected, context->fparsehdr);
    if (context->fparsehdr == gRuntimeParser.load()) context->fparsehdr = CheckedHeader;
}

Tls GetTls() {
    std::lock_guard lock(gTlsMutex);
    return gTls;
}

void SetTls(const Tls& tls) {
    std::lock_guard lock(gTlsMutex);
    gTls = tls;
}

bool IsHttps(const char* endpoint) { return endpoint && ::strncasecmp(endpoint, "https:", 6) == 0; }

int PrepareEndpoint(soap* context, const char* endpoint) {
    if (!context) return SOAP_EOM;
    if (!IsHttps(endpoint)) return SOAP_OK;
    const Tls tls = GetTls();
    // gSOAP checks the host name against the certificate's names itself once
    // server authentication is required; expired and self-signed peers fail.
    const unsigned short flags = SOAP_SSL_REQUIRE_SERVER_AUTHENTICATION | SOAP_TLSv1_2 | SOAP_TLSv1_3;
    return soap_ssl_client_context(context, flags, nullptr, nullptr, tls.caFile.empty() ? nullptr : tls.caFile.c_str(),
                                   tls.caPath.empty() ? nullptr : tls.caPath.c_str(), nullptr);
}

soap* NewContext() {
    soap* context = soap_new1(SOAP_C_UTFSTRING);
    ApplySettings(context);
    return context;
}

}  // namespace corvane::settings
