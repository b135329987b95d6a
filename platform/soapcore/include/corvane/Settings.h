// Settings of the SOAP runtime that every context takes when it is made:
// connect, send and receive time-outs, and the largest attachment.
#pragma once

#include <cstdint>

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

// A new context with the runtime's settings applied (time-outs, UTF-8 strings).
soap* NewContext();
// Applies the time-outs (and receive limits) to an existing context.
void ApplySettings(soap* context);

}  // namespace corvane::settings
