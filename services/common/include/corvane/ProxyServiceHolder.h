// One client call: a generated proxy with its own context for the endpoint,
// the runtime's settings applied, released when the call ends.
#pragma once

#include "corvane/Errors.h"
#include "corvane/Plugins.h"
#include "corvane/Settings.h"

#include <stdsoap2.h>

#include <stdexcept>
#include <string>

namespace corvane::helpers {

template <typename Proxy>
class ProxyServiceHolder : public Proxy {
public:
    // An empty endpoint would make the runtime talk on standard input and output.
    explicit ProxyServiceHolder(const std::string& endpoint) : Proxy(), endpoint_(endpoint) {
        if (endpoint_.empty()) throw std::invalid_argument("No service URL is set");
        this->soap_endpoint = endpoint_.c_str();
        if (this->soap) {
            soap_set_mode(this->soap, SOAP_C_UTFSTRING);
            settings::ApplySettings(this->soap);
            // An https peer that cannot be verified is never talked to.
            if (settings::PrepareEndpoint(this->soap, endpoint_.c_str()) != SOAP_OK)
                throw std::runtime_error("TLS set-up failed: " + errors::ContextErrorText(this->soap));
        }
    }
    ~ProxyServiceHolder() override { Cleanup(); }

    ProxyServiceHolder(const ProxyServiceHolder&) = delete;
    ProxyServiceHolder& operator=(const ProxyServiceHolder&) = delete;

    void RegisterPlugin(plugin::IPluginHolder& holder) { holder.RegisterPlugin(this->soap); }

    // Reason immediately followed by detail, "[no reason]" and "[no detail]"
    // standing in for missing parts; nothing when the context holds no error.
    void StoreFault(errors::ErrorStorage& store) {
        struct soap* context = this->soap;
        if (!context || (context->state != SOAP_INIT && context->state != SOAP_COPY)) {
            store.SetLastError(errors::SOAP_STRUCT_NOT_INITIALIZED, false);
            return;
        }
        if (context->error == SOAP_OK) return;
        const char** code = soap_faultcode(context);
        if (!code || !*code) soap_set_fault(context);
        const char* reason = soap_fault_string(context);
        const char* detail = soap_fault_detail(context);
        std::string text = reason && *reason ? reason : "[no reason]";
        text += detail && *detail ? detail : "[no detail]";
        store.SetLastError(text.c_str(), false);
    }

    void Cleanup() {
        if (cleaned_ || !this->soap) return;
        soap_destroy(this->soap);
        soap_end(this->soap);
        cleaned_ = true;
    }

private:
    std::string endpoint_;
    bool cleaned_ = false;
};

}  // namespace corvane::helpers
