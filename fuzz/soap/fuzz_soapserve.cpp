// Arbitrary bytes as one HTTP request to the exchange services, served the way
// the dispatcher serves a connection: headers and envelope read, then each
// service's Serve in turn. The shared storage works in a temporary root.
#include "corvane/Plugins.h"
#include "corvane/Settings.h"
#include "corvane/exchange/Services.h"

#include <stdsoap2.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at;
};

size_t Receive(soap* context, char* buffer, size_t length) {
    auto* in = static_cast<Input*>(context->user);
    size_t n = std::min(length, in->size - in->at);
    std::memcpy(buffer, in->data + in->at, n);
    in->at += n;
    return n;
}

int Discard(soap*, const char*, size_t) { return SOAP_OK; }

struct Services {
    Services() {
        char pattern[] = "/tmp/fuzzsoap-XXXXXX";
        folder = ::mkdtemp(pattern);
        std::filesystem::create_directories(folder + "/root");
        std::filesystem::create_directories(folder + "/stage");
        factory = CreateExchangeServerFactory();
        auto http = corvane::common::protocol::HTTP;
        targets.emplace_back(factory->CreateMorvexZavaService(http, 1));
        targets.emplace_back(factory->CreateEchoService(http, 1));
        auto* store = factory->CreateSharedStorageService(http, 1);
        store->SetRootFolder((folder + "/root").c_str());
        store->SetTempFolder((folder + "/stage").c_str());
        targets.emplace_back(store);
    }
    ~Services() {
        targets.clear();
        DestroyExchangeServerFactory(factory);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string folder;
    corvane::server::IExchangeServerFactory* factory;
    std::vector<std::unique_ptr<corvane::common::ITargetService>> targets;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Services services;
    Input input{data, size, 0};
    soap* context = corvane::settings::NewContext();
    context->user = &input;
    context->frecv = Receive;
    context->fsend = Discard;
    corvane::plugin::IOStreamPluginHolder holder((services.folder + "/stage/").c_str(), nullptr);
    holder.RegisterPlugin(context);
    if (soap_begin_serve(context) == SOAP_OK) {
        for (auto& service : services.targets)
            if (service->Serve(context) != SOAP_NO_METHOD) break;
    }
    soap_destroy(context);
    soap_end(context);
    soap_free(context);
    return 0;
}
