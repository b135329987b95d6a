// The frame of every support client operation: a fresh proxy and context for
// the endpoint, the contract's namespace table built from its settings, the
// exchange, and on failure a readable text with no secret in it.
#pragma once

#include "corvane/Errors.h"
#include "corvane/ProxyServiceHolder.h"
#include "corvane/ServiceCallGuard.h"

#include <stdsoap2.h>

#include <initializer_list>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

namespace corvane::support {

// A wire object the runtime could not create fails the call; it is never used.
template <typename T>
T* Need(T* object) {
    if (!object) throw std::bad_alloc();
    return object;
}

// A settings value read and replaced whole under a lock.
template <typename T>
class SettingsCell {
public:
    T Get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void Set(const T& value) {
        std::lock_guard lock(mutex_);
        value_ = value;
    }

private:
    mutable std::mutex mutex_;
    T value_;
};

// The namespace table of one call: SOAP 1.2 written, SOAP 1.1 accepted, then
// the contract's service and schema namespaces.
struct ContractNamespaces {
    ContractNamespaces(const char* servicePrefix, std::string serviceUri, const char* schemaPrefix, std::string schemaUri)
        : service(std::move(serviceUri)), schema(std::move(schemaUri)) {
        table[0] = {"SOAP-ENV", "http://www.w3.org/2003/05/soap-envelope", "http://schemas.xmlsoap.org/soap/envelope/", nullptr};
        table[1] = {"SOAP-ENC", "http://www.w3.org/2003/05/soap-encoding", "http://schemas.xmlsoap.org/soap/encoding/", nullptr};
        table[2] = {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", nullptr};
        table[3] = {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr};
        table[4] = {servicePrefix, service.c_str(), nullptr, nullptr};
        table[5] = {schemaPrefix, schema.c_str(), nullptr, nullptr};
        table[6] = {nullptr, nullptr, nullptr, nullptr};
    }
    ContractNamespaces(const ContractNamespaces&) = delete;
    ContractNamespaces& operator=(const ContractNamespaces&) = delete;

    std::string service, schema;
    Namespace table[7];
};

// Every occurrence of a secret (a login, a password, a machine id) replaced
// by "***"; empty secrets are ignored.
inline std::string Scrub(std::string text, std::initializer_list<std::string_view> secrets) {
    for (std::string_view secret : secrets) {
        if (secret.empty()) continue;
        for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
            text.replace(at, secret.size(), "***");
    }
    return text;
}

// Done: true. Fault: the context's fault becomes the text. Invalid: the reply
// lacks its body. Failed: the exchange has stored its own text.
enum class Outcome { Done, Fault, Invalid, Failed };

// One guarded operation on a fresh Proxy for url; exchange(proxy, context)
// builds the request, calls and takes the reply over.
template <typename Proxy, typename Exchange>
bool RunCall(errors::ErrorStorage& store, const std::string& url, const ContractNamespaces& names,
             std::initializer_list<std::string_view> secrets, Exchange&& exchange) {
    return helpers::GuardedCall(store, [&] {
        helpers::ProxyServiceHolder<Proxy> proxy(url);
        soap* context = proxy.soap;
        if (!context) {
            store.SetLastError(errors::SOAP_STRUCT_NOT_INITIALIZED, false);
            return false;
        }
        soap_set_namespaces(context, names.table);
        switch (exchange(proxy, context)) {
            case Outcome::Done:
                return true;
            case Outcome::Invalid:
                store.SetLastError(errors::SOAP_NOT_VALID_RESPONSE, false);
                return false;
            case Outcome::Failed:
                return false;
            case Outcome::Fault:
                break;
        }
        proxy.StoreFault(store);
        store.SetLastError(Scrub(store.LastErrorText(), secrets).c_str(), false);
        return false;
    });
}

}  // namespace corvane::support
