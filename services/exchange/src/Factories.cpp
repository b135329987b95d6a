// The four exports of the exchange services and the two factories.
#include "EchoServiceImpl.h"
#include "MorvexZavaService.h"
#include "SharedStorageService.h"

#include <exception>
#include <new>

namespace corvane {

namespace {
template <typename Make>
auto Guarded(errors::ErrorStorage& store, Make&& make) -> decltype(make()) {
    try {
        return make();
    } catch (const std::exception& e) {
        store.SetLastError(e.what(), false);
    } catch (...) {
        store.SetLastError(errors::UNKNOWN_ERROR, false);
    }
    return nullptr;
}
}  // namespace

namespace client {
class ExchangeClientFactory : public library_helpers::ParentDeleter<IExchangeClientFactory>, public errors::ErrorStorage {
public:
    echo::client::IEchoService* CreateEchoService(const char* url) override {
        return Guarded(*this, [&]() -> echo::client::IEchoService* { return new echo::client::EchoService(url); });
    }
    shared_storage::client::ISharedStorageService* CreateSharedStorageService(const char* url) override {
        return Guarded(*this, [&]() -> shared_storage::client::ISharedStorageService* {
            return new shared_storage::client::SharedStorageService(url);
        });
    }
    morvex_zava::client::IMorvexZavaService* CreateMorvexZavaService(const char* url) override {
        return Guarded(
            *this, [&]() -> morvex_zava::client::IMorvexZavaService* { return new morvex_zava::client::MorvexZavaService(url); });
    }
};
}  // namespace client

namespace server {
class ExchangeServerFactory : public library_helpers::ParentDeleter<IExchangeServerFactory>, public errors::ErrorStorage {
public:
    echo::server::IEchoService* CreateEchoService(common::protocol::ProtType protocol, int port) override {
        return Guarded(*this, [&]() -> echo::server::IEchoService* { return new echo::server::EchoService(protocol, port); });
    }
    shared_storage::server::ISharedStorageService* CreateSharedStorageService(common::protocol::ProtType protocol,
                                                                              int port) override {
        return Guarded(*this, [&]() -> shared_storage::server::ISharedStorageService* {
            return new shared_storage::server::SharedStorageService(protocol, port);
        });
    }
    morvex_zava::server::IMorvexZavaService* CreateMorvexZavaService(common::protocol::ProtType protocol, int port) override {
        return Guarded(*this, [&]() -> morvex_zava::server::IMorvexZavaService* {
            return new morvex_zava::server::MorvexZavaService(protocol, port);
        });
    }
};
}  // namespace server

}  // namespace corvane

extern "C" {

// No exception crosses the C boundary: a failed allocation gives null.
corvane::client::IExchangeClientFactory* CreateExchangeClientFactory() {
    return new (std::nothrow) corvane::client::ExchangeClientFactory;
}

void DestroyExchangeClientFactory(corvane::client::IExchangeClientFactory* factory) {
    delete static_cast<corvane::errors::IErrorStorage*>(factory);
}

corvane::server::IExchangeServerFactory* CreateExchangeServerFactory() {
    return new (std::nothrow) corvane::server::ExchangeServerFactory;
}

void DestroyExchangeServerFactory(corvane::server::IExchangeServerFactory* factory) {
    delete static_cast<corvane::errors::IErrorStorage*>(factory);
}
}
