// What a WSD_ context holds: the client it owns, one callback an event, and
// the copy of the last error handed to the host.
#pragma once

#include "DiscoveryFlat.h"
#include "corvane/discovery/DiscoveryInterfaces.h"

#include <atomic>
#include <string>

struct WSD_Context {
    corvane::discovery::client::IDiscoveryService* client = nullptr;
    // Read by the relays on listener threads while the host may attach.
    std::atomic<WSD_EventCallback> hello{nullptr}, bye{nullptr}, probeMatch{nullptr}, resolveMatch{nullptr};
    std::string lastError;
};
