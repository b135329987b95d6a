// The process-wide descriptors of the three exchange services.
#pragma once

#include "corvane/Service.h"

namespace corvane::exchange {
const common::ServiceDescriptor& EchoDescriptor();
const common::ServiceDescriptor& MorvexZavaDescriptor();
const common::ServiceDescriptor& SharedStorageDescriptor();

// Stores a non-empty URL; null or empty leaves it unchanged.
inline bool StoreUrl(const char* url, std::string& target) {
    if (!url || !*url) return false;
    target = url;
    return true;
}
}  // namespace corvane::exchange
