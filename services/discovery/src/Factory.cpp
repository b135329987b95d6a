// The one entry into the discovery library: the factory and its two exports.
#include "ClientService.h"
#include "TargetService.h"

#include "corvane/ServiceCallGuard.h"

#include <new>

namespace corvane::discovery {

class DiscoveryFactory : public library_helpers::ParentDeleter<IDiscoveryFactory>, public errors::ErrorStorage {
public:
    client::IDiscoveryService* CreateClient() override {
        return helpers::GuardedCreate(*this, []() -> client::IDiscoveryService* { return new client::DiscoveryService; });
    }
    server::IDiscoveryService* CreateServer() override {
        return helpers::GuardedCreate(*this, []() -> server::IDiscoveryService* { return new server::DiscoveryService; });
    }
};

}  // namespace corvane::discovery

extern "C" {

// No exception crosses the C boundary: a failed allocation gives null.
corvane::discovery::IDiscoveryFactory* CreateDiscoveryFactory() {
    return new (std::nothrow) corvane::discovery::DiscoveryFactory;
}

void DestroyDiscoveryFactory(corvane::discovery::IDiscoveryFactory* factory) {
    delete static_cast<corvane::errors::IErrorStorage*>(factory);
}
}
