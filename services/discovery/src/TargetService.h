// The WS-Discovery target service: announces a host's services with Hello
// and Bye and answers the Probes and Resolves that a host handler accepts.
#pragma once

#include "Sending.h"

#include "corvane/LibraryHelpers.h"
#include "corvane/discovery/Discovery.h"
#include "corvane/discovery/Transport.h"

#include <memory>
#include <mutex>
#include <string>

namespace corvane::discovery::server {

// Where a reply goes and which local address it leaves from.
struct ReplyRoute {
    std::string endpoint;     // soap.udp://host:port
    std::string peerAddress;  // dotted IPv4 of the request's sender
};

class ProbeContext : public IProbeContext {
public:
    ProbeContext(ProbeCriteria criteria, const char* peer) : criteria_(criteria), peer_(peer) {}
    const ProbeCriteria* GetCriteria() const override { return &criteria_; }
    void Accept(const char* endpointReference, const common::ServiceURI* uri) override;
    void Cancel(const char*) override { accepted_ = false; }
    bool IsCanceled() const override { return !accepted_; }

    const std::string& Endpoint() const { return endpoint_; }
    const std::string& XAddrs() const { return xaddrs_; }

private:
    ProbeCriteria criteria_;
    const char* peer_;
    std::string endpoint_, xaddrs_;
    bool accepted_ = false;
};

class ResolveContext : public IResolveContext {
public:
    ResolveContext(ResolveCriteria criteria, const char* peer) : criteria_(criteria), peer_(peer) {}
    const ResolveCriteria* GetCriteria() const override { return &criteria_; }
    void Accept(const char* types, const char* scopes, const common::ServiceURI* uri) override;
    void Cancel(const char*) override { accepted_ = false; }
    bool IsCanceled() const override { return !accepted_; }

    const std::string& Types() const { return types_; }
    const std::string& Scopes() const { return scopes_; }
    const std::string& XAddrs() const { return xaddrs_; }

private:
    ResolveCriteria criteria_;
    const char* peer_;
    std::string types_, scopes_, xaddrs_;
    bool accepted_ = false;
};

// The reply endpoint of a request: its soap.udp ReplyTo when that names the
// sender's own address, else the sender's address and port. Empty when the
// sender is unknown.
ReplyRoute RouteReply(const char* replyTo, const soap* request);

class DiscoveryService : public library_helpers::ParentDeleter<IDiscoveryService>,
                         public common::ITargetService,
                         public DuzoVEVU::Plugin::Discovery::IDiscoveryEventHandler,
                         public errors::ErrorStorage {
public:
    DiscoveryService();
    ~DiscoveryService() override;

    bool Start(const char* address) override;
    bool Stop() override;
    bool Hello(const common::IServiceDescriptor* service) override;
    bool Bye(const common::IServiceDescriptor* service) override;
    events::ITEvent<const void*, ProbeHandler>* ProbeEvent() override { return &probeEvent_; }
    events::ITEvent<const void*, ResolveHandler>* ResolveEvent() override { return &resolveEvent_; }
    events::ITEvent<const void*, ErrorHandler>* ErrorEvent() override { return &errorEvent_; }

    const common::ServiceDescriptor& GetDescriptor() const override { return detail::DiscoveryDescriptor(); }
    const common::ServiceURI& GetURI() const override { return uri_; }
    bool SetHostAddrs(const char*) override { return false; }
    int Serve(soap* context) override;

    DuzoVEVU::Plugin::Discovery::Answer OnProbe(soap* context, const char* messageId, const char* replyTo,
                                                const char* types, const char* scopes, const char* matchBy,
                                                wsdd__ProbeMatchesType* matches) override;
    DuzoVEVU::Plugin::Discovery::Answer OnResolve(soap* context, const char* messageId, const char* replyTo,
                                                  const char* endpoint, wsdd__ResolveMatchType* match) override;

    bool IsRunning() const { return !stopped_; }

private:
    bool Announce(const common::IServiceDescriptor* service, bool hello);
    bool StopServer(bool unsubscribe);
    void Store(const soap* context);
    static void OnServerError(const void* self, soap* failed);
    static void OnServerExit(const void* self, common::ExitContext* exit);

    events::TMarshalEvent<IProbeContext*> probeEvent_;
    events::TMarshalEvent<IResolveContext*> resolveEvent_;
    events::TMarshalEvent<const common::ErrorContext*> errorEvent_;
    common::ServiceURI uri_{common::protocol::SOAP_UDP, DISCOVERY_PORT};
    std::unique_ptr<corvane::server::DiscoveryServer> server_;
    std::mutex lock_;
    bool stopped_ = true;
    std::string address_;
};

}  // namespace corvane::discovery::server
