// The WS-Discovery target service: announces a host's services with Hello
// and Bye and answers the Probes and Resolves that a host handler accepts.
#pragma once

#include "ReplyScheduler.h"
#include "Sending.h"

#include "corvane/LibraryHelpers.h"
#include "corvane/discovery/DiscoveryInterfaces.h"
#include "corvane/discovery/Transport.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <random>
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

    DuzoVEVU::Plugin::Discovery::Answer OnProbe(soap* context, const char* messageId, const char* replyTo, const char* types,
                                                const char* scopes, const char* matchBy,
                                                wsdd__ProbeMatchesType* matches) override;
    DuzoVEVU::Plugin::Discovery::Answer OnResolve(soap* context, const char* messageId, const char* replyTo, const char* endpoint,
                                                  wsdd__ResolveMatchType* match) override;

    bool IsRunning() const { return !stopped_; }
    // Probes and resolves dropped: beyond their sender's rate, or with too
    // many answers already waiting.
    long long DroppedRequests() const { return dropped_; }

    // Each sender may ask this often (and this many at once).
    static constexpr double kRequestsPerSecond = 5;
    static constexpr double kRequestBurst = 10;
    static constexpr std::size_t kMaxPendingAnswers = 256;
    // WS-Discovery's APP_MAX_DELAY: answers spread over this many milliseconds.
    static constexpr int kAnswerMaxDelayMs = 500;

private:
    bool Announce(const common::IServiceDescriptor* service, bool hello);
    bool StopServer(bool unsubscribe);
    void Store(const soap* context);
    bool Admit(const soap* request);
    // Sends later, off the listener, after the random delay WS-Discovery asks
    // of answers to a multicast request.
    void ScheduleAnswer(std::function<void()> send);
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
    std::atomic<long long> dropped_{0};
    detail::SenderRateLimit rate_{kRequestsPerSecond, kRequestBurst};
    std::mt19937 random_{std::random_device{}()};
    // Last, so that no answer runs once the rest is gone.
    detail::ReplyScheduler answers_{kMaxPendingAnswers};
};

}  // namespace corvane::discovery::server
