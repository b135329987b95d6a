#include "corvane/Settings.h"

#include <stdsoap2.h>

#include <atomic>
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
    return soap_ssl_client_context(context, flags, nullptr, nullptr,
                                   tls.caFile.empty() ? nullptr : tls.caFile.c_str(),
                                   tls.caPath.empty() ? nullptr : tls.caPath.c_str(), nullptr);
}

soap* NewContext() {
    soap* context = soap_new1(SOAP_C_UTFSTRING);
    ApplySettings(context);
    return context;
}

}  // namespace corvane::settings
