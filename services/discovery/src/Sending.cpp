/*
 * Builds the gSOAP contexts that discovery messages are sent from and runs the service object on a
 * received datagram. A sender takes a context from NewSendingContext, makes its MessageID in it
 * and lets the unique_ptr free it after the send.
 */
#include "Sending.h"

#include "corvane/Settings.h"
#include "corvane/discovery/Transport.h"

#include "wsaapi.h"

#include <netinet/in.h>

#include <new>

namespace corvane::discovery::detail {

// The order matters: managed C++ objects go first, then the context's other allocations, then the
// context itself.
void ContextDeleter::operator()(soap* context) const {
    soap_destroy(context);
    soap_end(context);
    soap_free(context);
}

// The third column is a pattern also accepted on input: messages with the 2005/08 addressing
// namespace are read, while 2004/08 is written.
const Namespace* DiscoveryNamespaces() {
    static const Namespace table[] = {
        {"SOAP-ENV", "http://www.w3.org/2003/05/soap-envelope", "http://schemas.xmlsoap.org/soap/envelope/", nullptr},
        {"SOAP-ENC", "http://www.w3.org/2003/05/soap-encoding", "http://schemas.xmlsoap.org/soap/encoding/", nullptr},
        {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", nullptr},
        {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr},
        {"wsa", "http://schemas.xmlsoap.org/ws/2004/08/addressing", "http://www.w3.org/2005/08/addressing", nullptr},
        {"wsdd", "http://schemas.xmlsoap.org/ws/2005/04/discovery", nullptr, nullptr},
        {"tns", "urn:MorvexZava", nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr},
    };
    return table;
}

SendingContext NewSendingContext(bool multicast) {
    SendingContext context(settings::NewContext());
    if (!context) throw std::bad_alloc();
    soap_set_mode(context.get(), SOAP_IO_UDP);
    soap_set_namespaces(context.get(), DiscoveryNamespaces());
    if (multicast) {
        context->ipv4_multicast_ttl = 5;
        // Leave by the interface whose address the message announces.
        // gSOAP hands this field to IP_MULTICAST_IF as a binary in_addr.
        std::string local;
        if (std::uint32_t address = AppendLocalAddress(local)) {
            // Allocated from the context so that it lives until ContextDeleter runs, past the send
            // that reads it. A zero local address skips this and leaves the interface to the
            // system.
            auto* interfaceAddress = static_cast<in_addr*>(soap_malloc(context.get(), sizeof(in_addr)));
            if (!interfaceAddress) throw std::bad_alloc();
            interfaceAddress->s_addr = htonl(address);
            context->ipv4_multicast_if = reinterpret_cast<char*>(interfaceAddress);
        }
    }
    soap_register_plugin_arg(context.get(), soap_wsa, nullptr);
    return context;
}

std::string NewMessageId(soap* context) {
    const char* id = soap_wsa_rand_uuid(context);
    return id ? id : "";
}

// An exception ends here as -1 and leaves the store untouched. Otherwise the service's own result
// goes back to the caller, even when it is a failure that was not stored.
int ServeDatagram(soap* context, DuzoVEVU::Plugin::Discovery::IDiscoveryEventHandler* handler, errors::ErrorStorage& store) {
    int result = -1;
    try {
        DuzoVEVU::Plugin::Discovery::DiscoveryEventProxy proxy(handler);
        result = wsdd::wsddServiceImpl(&proxy, context).Serve();
    } catch (...) {
        return -1;
    }
    if (result != SOAP_OK && result != SOAP_NO_METHOD && context->errnum != 0) store.SetLastError(context, false);
    return result;
}

const common::ServiceDescriptor& DiscoveryDescriptor() {
    static const common::ServiceDescriptor descriptor("WS-Discovery", "wsdd:WS-Discovery", nullptr);
    return descriptor;
}

}  // namespace corvane::discovery::detail
