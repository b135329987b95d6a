#include "DiscoveryFlat.h"

#include "DiscoveryContext.h"

#include <atomic>
#include <memory>
#include <new>
#include <string>

namespace dc = corvane::discovery::client;

namespace {

bool Usable(const WSD_Context* context) { return context && context->client; }

void Call(WSD_EventCallback callback, const char* endpoint, const char* types, const char* scopes, const char* xaddrs) {
    if (!callback) return;
    WSD_Message message{endpoint, types, scopes, xaddrs};
    callback(&message);
}

const WSD_Context* Of(const void* key) { return static_cast<const WSD_Context*>(key); }

void RelayHello(const void* key, const dc::HBMessage* m) {
    if (m) Call(Of(key)->hello.load(), m->EndpointReference, m->Types, m->Scopes, m->XAddrs);
}
void RelayBye(const void* key, const dc::HBMessage* m) {
    if (m) Call(Of(key)->bye.load(), m->EndpointReference, m->Types, m->Scopes, m->XAddrs);
}
void RelayResolveMatch(const void* key, const dc::PRMatchMessage* m) {
    if (m) Call(Of(key)->resolveMatch.load(), m->EndpointReference, m->Types, m->Scopes, m->XAddrs);
}
void RelayProbeMatch(const void* key, const library_helpers::ICollectionIterator<dc::PRMatchMessage>* matches) {
    if (!matches) return;
    // The iterator is the client's own per-message collection; walking it is
    // the one use it is handed over for.
    auto* walk = const_cast<library_helpers::ICollectionIterator<dc::PRMatchMessage>*>(matches);
    for (walk->First(); !walk->IsDone(); walk->Next()) {
        const dc::PRMatchMessage* m = walk->Current();
        Call(Of(key)->probeMatch.load(), m->EndpointReference, m->Types, m->Scopes, m->XAddrs);
    }
}

template <typename Handler>
void Attach(WSD_Context* context, corvane::events::ITEvent<const void*, Handler>* event, std::atomic<WSD_EventCallback>& slot,
            WSD_EventCallback callback, Handler relay) {
    if (!event) return;
    if (slot.load()) event->Detach(context);
    slot = callback;
    event->Attach(relay, context);
}

template <typename Handler>
void Detach(WSD_Context* context, corvane::events::ITEvent<const void*, Handler>* event, std::atomic<WSD_EventCallback>& slot) {
    if (event) event->Detach(context);
    slot = nullptr;
}

}  // namespace

extern "C" {

WSD_Context* WSD_CreateContext(void) {
    try {
        auto context = std::make_unique<WSD_Context>();
        std::unique_ptr<corvane::errors::IErrorStorage> factory(CreateDiscoveryFactory());
        if (auto* made = dynamic_cast<corvane::discovery::IDiscoveryFactory*>(factory.get()))
            context->client = made->CreateClient();
        return context.release();
    } catch (...) {
        return nullptr;
    }
}

void WSD_DestroyContext(WSD_Context* context) {
    if (!context) return;
    // The client stops its listeners before its registries go.
    delete static_cast<corvane::errors::IErrorStorage*>(context->client);
    delete context;
}

void WSD_AttachHelloEventCallback(WSD_Context* context, WSD_EventCallback callback) {
    if (Usable(context)) Attach(context, context->client->HelloEvent(), context->hello, callback, &RelayHello);
}
void WSD_DetachHelloEventCallback(WSD_Context* context) {
    if (Usable(context)) Detach(context, context->client->HelloEvent(), context->hello);
}
void WSD_AttachByeEventCallback(WSD_Context* context, WSD_EventCallback callback) {
    if (Usable(context)) Attach(context, context->client->ByeEvent(), context->bye, callback, &RelayBye);
}
void WSD_DetachByeEventCallback(WSD_Context* context) {
    if (Usable(context)) Detach(context, context->client->ByeEvent(), context->bye);
}
void WSD_AttachProbeMatchEventCallback(WSD_Context* context, WSD_EventCallback callback) {
    if (Usable(context)) Attach(context, context->client->ProbeMatchEvent(), context->probeMatch, callback, &RelayProbeMatch);
}
void WSD_DetachProbeMatchEventCallback(WSD_Context* context) {
    if (Usable(context)) Detach(context, context->client->ProbeMatchEvent(), context->probeMatch);
}
void WSD_AttachResolveMatchEventCallback(WSD_Context* context, WSD_EventCallback callback) {
    if (Usable(context))
        Attach(context, context->client->ResolveMatchEvent(), context->resolveMatch, callback, &RelayResolveMatch);
}
void WSD_DetachResolveMatchEventCallback(WSD_Context* context) {
    if (Usable(context)) Detach(context, context->client->ResolveMatchEvent(), context->resolveMatch);
}

int32_t WSD_Probe(WSD_Context* context, const char* types, const char* scopes) {
    if (!Usable(context)) return 0;
    corvane::common::ServiceDescriptor descriptor(nullptr, types, scopes);
    return context->client->Probe(descriptor) ? 1 : 0;
}

int32_t WSD_Resolve(WSD_Context* context, const char* endpointReference) {
    if (!Usable(context)) return 0;
    corvane::common::ServiceDescriptor descriptor(endpointReference, nullptr, nullptr);
    return context->client->Resolve(descriptor) ? 1 : 0;
}

const char* WSD_GetLastError(WSD_Context* context) {
    if (!Usable(context)) return nullptr;
    try {
        context->lastError = context->client->GetLastError();
    } catch (...) {
        return nullptr;
    }
    return context->lastError.c_str();
}
}
