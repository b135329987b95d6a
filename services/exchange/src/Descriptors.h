// The process-wide descriptors of the three exchange services.
#pragma once

#include "corvane/Service.h"

namespace corvane::exchange {
const common::ServiceDescriptor& EchoDescriptor();
const common::ServiceDescriptor& MorvexZavaDescriptor();
const common::ServiceDescriptor& SharedStorageDescriptor();
}  // namespace corvane::exchange
