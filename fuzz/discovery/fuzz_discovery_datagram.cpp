// Arbitrary bytes as one received WS-Discovery datagram, served the way the
// listeners serve it: by the client as its reply and its multicast listener,
// and by a target service whose host accepts every probe and resolve. The
// datagram has no sender address, so nothing is ever sent back.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "ClientService.h"
#include "TargetService.h"

#include "corvane/Settings.h"

#include <stdsoap2.h>

#include <sched.h>

#include <algorithm>
#include <functional>
#include <cstring>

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

void AcceptProbe(const void*, corvane::discovery::server::IProbeContext* request) {
    static const corvane::common::ServiceURI uri(corvane::common::protocol::HTTP, 8080);
    request->Accept(request->GetCriteria()->Types, &uri);
}

void AcceptResolve(const void*, corvane::discovery::server::IResolveContext* request) {
    static const corvane::common::ServiceURI uri(corvane::common::protocol::HTTP, 8080);
    request->Accept(request->GetCriteria()->EndpointReference, nullptr, &uri);
}

void Walk(const void*, const library_helpers::ICollectionIterator<corvane::discovery::client::PRMatchMessage>* m) {
    auto* it = const_cast<library_helpers::ICollectionIterator<corvane::discovery::client::PRMatchMessage>*>(m);
    for (it->First(); !it->IsDone(); it->Next())
        (void)std::strlen(it->Current()->EndpointReference ? it->Current()->EndpointReference : "");
}

void Serve(const uint8_t* data, size_t size, const std::function<int(soap*)>& serve) {
    Input input{data, size, 0};
    soap* context = corvane::settings::NewContext();
    soap_set_mode(context, SOAP_IO_UDP);
    soap_set_namespaces(context, corvane::discovery::detail::DiscoveryNamespaces());
    corvane::plugin::WSAPluginHolder holder(nullptr);
    holder.RegisterPlugin(context);
    context->user = &input;
    context->frecv = Receive;
    context->fsend = Discard;
    if (soap_begin_serve(context) == SOAP_OK) serve(context);
    soap_destroy(context);
    soap_end(context);
    soap_free(context);
}

}  // namespace

// The client's listeners bind the discovery ports: keep them in a network
// namespace of their own where the system allows one.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)::unshare(CLONE_NEWUSER | CLONE_NEWNET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static corvane::discovery::client::DiscoveryService client;
    static corvane::discovery::server::DiscoveryService target;
    static bool subscribed = [] {
        client.ProbeMatchEvent()->Attach(&Walk, &client);
        target.ProbeEvent()->Attach(&AcceptProbe, &target);
        target.ResolveEvent()->Attach(&AcceptResolve, &target);
        return true;
    }();
    (void)subscribed;
    Serve(data, size, [](soap* c) { return client.ServeFrom(c, true); });
    Serve(data, size, [](soap* c) { return client.ServeFrom(c, false); });
    Serve(data, size, [](soap* c) { return target.Serve(c); });
    return 0;
}
