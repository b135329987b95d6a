#include "corvane/Settings.h"

#include <stdsoap2.h>

#include <atomic>

namespace corvane::settings {

namespace {
std::atomic<int> gConnect{Timeouts{}.connectSeconds};
std::atomic<int> gSend{Timeouts{}.sendSeconds};
std::atomic<int> gReceive{Timeouts{}.receiveSeconds};
}  // namespace

Timeouts GetTimeouts() { return Timeouts{gConnect.load(), gSend.load(), gReceive.load()}; }

void SetTimeouts(const Timeouts& timeouts) {
    gConnect = timeouts.connectSeconds;
    gSend = timeouts.sendSeconds;
    gReceive = timeouts.receiveSeconds;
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

soap* NewContext() {
    soap* context = soap_new1(SOAP_C_UTFSTRING);
    ApplySettings(context);
    return context;
}

}  // namespace corvane::settings
