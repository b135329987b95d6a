// Interfaces of the discovery library: the WS-Discovery client that probes,
// resolves and hears hellos and byes; the target service that announces a
// host's services and answers the probes and resolves its host accepts; and
// the factory that makes both. Objects are deleted through their interface
// and freed inside this library.
#pragma once

#include "corvane/Errors.h"
#include "corvane/Events.h"
#include "corvane/Service.h"
#include "corvane/discovery/Collection.h"

namespace corvane::discovery {

namespace client {

using HelloHandler = void (*)(const void* context, const HBMessage* message);
using MatchesHandler = void (*)(const void* context, const library_helpers::ICollectionIterator<PRMatchMessage>* matches);
using MatchHandler = void (*)(const void* context, const PRMatchMessage* match);

// Handlers run on the listener threads while their registry holds its lock:
// a handler must not attach to or detach from the registry calling it, nor
// destroy the client.
class IDiscoveryService : public virtual errors::IErrorStorage {
public:
    // Sends one ad hoc Probe for the descriptor's types and scopes (either may
    // be null); does not wait for matches.
    virtual bool Probe(const common::ServiceDescriptor& descriptor) = 0;
    // Sends one ad hoc Resolve for the descriptor's first text.
    virtual bool Resolve(const common::ServiceDescriptor& descriptor) = 0;
    virtual events::ITEvent<const void*, HelloHandler>* HelloEvent() = 0;
    virtual events::ITEvent<const void*, HelloHandler>* ByeEvent() = 0;
    virtual events::ITEvent<const void*, MatchesHandler>* ProbeMatchEvent() = 0;
    virtual events::ITEvent<const void*, MatchHandler>* ResolveMatchEvent() = 0;

    ~IDiscoveryService() override = 0;
};
inline IDiscoveryService::~IDiscoveryService() = default;

}  // namespace client

namespace server {

struct ProbeCriteria {
    const char* Types;
    const char* Scopes;
};

struct ResolveCriteria {
    const char* EndpointReference;
};

// IsCanceled is true exactly while the request is not accepted; a later
// Accept replaces the earlier data, Cancel withdraws it.
class IProbeContext : public virtual common::IRequestContext {
public:
    virtual const ProbeCriteria* GetCriteria() const = 0;
    virtual void Accept(const char* endpointReference, const common::ServiceURI* uri) = 0;
};

class IResolveContext : public virtual common::IRequestContext {
public:
    virtual const ResolveCriteria* GetCriteria() const = 0;
    virtual void Accept(const char* types, const char* scopes, const common::ServiceURI* uri) = 0;
};

using ProbeHandler = void (*)(const void* context, IProbeContext* request);
using ResolveHandler = void (*)(const void* context, IResolveContext* request);
using ErrorHandler = void (*)(const void* context, const common::ErrorContext* error);

class IDiscoveryService : public virtual errors::IErrorStorage {
public:
    // Starts listening on the address (null: every interface) and port 3702,
    // or moves a running listener to another address.
    virtual bool Start(const char* address) = 0;
    virtual bool Stop() = 0;
    virtual bool Hello(const common::IServiceDescriptor* service) = 0;
    virtual bool Bye(const common::IServiceDescriptor* service) = 0;
    virtual events::ITEvent<const void*, ProbeHandler>* ProbeEvent() = 0;
    virtual events::ITEvent<const void*, ResolveHandler>* ResolveEvent() = 0;
    virtual events::ITEvent<const void*, ErrorHandler>* ErrorEvent() = 0;

    ~IDiscoveryService() override = 0;
};
inline IDiscoveryService::~IDiscoveryService() = default;

}  // namespace server

class IDiscoveryFactory : public virtual errors::IErrorStorage {
public:
    virtual client::IDiscoveryService* CreateClient() = 0;
    virtual server::IDiscoveryService* CreateServer() = 0;

    ~IDiscoveryFactory() override = 0;
};
inline IDiscoveryFactory::~IDiscoveryFactory() = default;

}  // namespace corvane::discovery

extern "C" {
// Null when memory cannot be had.
corvane::discovery::IDiscoveryFactory* CreateDiscoveryFactory();
void DestroyDiscoveryFactory(corvane::discovery::IDiscoveryFactory* factory);
}
