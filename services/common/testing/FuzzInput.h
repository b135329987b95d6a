// The fuzzer's bytes as the receive side of a SOAP context (context->user).
#pragma once

#include <stdsoap2.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace mztest {

struct FuzzInput {
    const uint8_t* data;
    size_t size;
    size_t at;
};

inline size_t FuzzReceive(soap* context, char* buffer, size_t length) {
    auto* in = static_cast<FuzzInput*>(context->user);
    size_t n = std::min(length, in->size - in->at);
    std::memcpy(buffer, in->data + in->at, n);
    in->at += n;
    return n;
}

}  // namespace mztest
