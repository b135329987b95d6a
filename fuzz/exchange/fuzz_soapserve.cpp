// Arbitrary bytes as one HTTP request to the exchange services, served the way
// the dispatcher serves a connection: headers and envelope read, then each
// service's Serve in turn. The shared storage works in a temporary root.
#include "FuzzInput.h"
#include "corvane/Plugins.h"
#include "corvane/Settings.h"
#include "corvane/exchange/Services.h"
#include "mztest/TestFolder.h"

#include <stdsoap2.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using mztest::FuzzInput;
using mztest::FuzzReceive;

// Feeds the input to a soap context through its receive callback and offers the parsed request to
// a set of services that lives as long as the process. Replies are reported as sent but dropped
// here, so a service can finish its answer without a connection. The context is new for each
// input, while the services and their folder carry over.
int Discard(soap*, const char*, size_t) { return SOAP_OK; }

struct Services {
    Services() {
        folder = mztest::MakeTempFolder("fuzzsoap-").string();
        std::filesystem::create_directories(folder + "/root");
        std::filesystem::create_directories(folder + "/stage");
        factory = CreateExchangeServerFactory();
        auto http = corvane::common::protocol::HTTP;
        targets.emplace_back(factory->CreateMorvexZavaService(http, 1));
        targets.emplace_back(factory->CreateEchoService(http, 1));
        // The raw pointer is needed to set both folders; ownership passes to targets only
        // afterwards.
        auto* store = factory->CreateSharedStorageService(http, 1);
        store->SetRootFolder((folder + "/root").c_str());
        store->SetTempFolder((folder + "/stage").c_str());
        targets.emplace_back(store);
    }
    ~Services() {
        // The services go before the factory that created them, and the folder they work in goes
        // last. The error_code overload keeps a failed removal from throwing out of the
        // destructor.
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
    FuzzInput input{data, size, 0};
    soap* context = corvane::settings::NewContext();
    context->user = &input;
    context->frecv = FuzzReceive;
    context->fsend = Discard;
    corvane::plugin::IOStreamPluginHolder holder((services.folder + "/stage/").c_str(), nullptr);
    holder.RegisterPlugin(context);
    if (soap_begin_serve(context) == SOAP_OK) {
        // SOAP_NO_METHOD means the service does not know the request, so the next one is tried.
        // Any other result, success or error, ends the loop.
        for (auto& service : services.targets)
            if (service->Serve(context) != SOAP_NO_METHOD) break;
    }
    // The order matters: soap_destroy deletes the context's managed C++ objects, soap_end its
    // temporary data, and soap_free the context itself.
    soap_destroy(context);
    soap_end(context);
    soap_free(context);
    return 0;
}
