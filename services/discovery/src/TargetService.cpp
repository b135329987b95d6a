/*
 * Answers Probes and Resolves and multicasts Hello and Bye. A request that reaches OnProbe or
 * OnResolve passes the sender's rate limit, gets a reply route, and is shown to the host's
 * handlers through a context object on the stack. If a handler accepts, a lambda holding copies of
 * all it needs goes to the scheduler, whose thread later sends the match from a fresh context.
 * Errors from the listener, the scheduler thread and Announce's sends meet in one error store,
 * written under lock_.
 */
#include "TargetService.h"

#include "corvane/ServiceCallGuard.h"

#include "wsddapi.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace corvane::discovery::server {

namespace {
// A null uri gives an empty text, and an empty peer is passed on as null, so the formatter gets
// either a real address or none.
std::string XAddrsOf(const common::ServiceURI* uri, const char* peer) {
    std::string text;
    if (uri) FormatServiceEndpoint(*uri, text, peer && *peer ? peer : nullptr);
    return text;
}
}  // namespace

// Copies the text, so the handler's strings need not outlive the call. A second Accept overwrites
// the first, and a Cancel after it withdraws the acceptance.
void ProbeContext::Accept(const char* endpointReference, const common::ServiceURI* uri) {
    endpoint_ = endpointReference ? endpointReference : "";
    xaddrs_ = XAddrsOf(uri, peer_);
    accepted_ = true;
}

void ResolveContext::Accept(const char* types, const char* scopes, const common::ServiceURI* uri) {
    types_ = types ? types : "";
    scopes_ = scopes ? scopes : "";
    xaddrs_ = XAddrsOf(uri, peer_);
    accepted_ = true;
}

// Answering any ReplyTo would let a forged Probe aim our replies at another
// host or make us open connections there.
ReplyRoute RouteReply(const char* replyTo, const soap* request) {
    ReplyRoute route;
    // Each early return leaves the endpoint empty, which the callers take as "do not answer".
    if (!request || request->peer.addr.sa_family != AF_INET) return route;
    char peer[INET_ADDRSTRLEN];
    if (request->peer.in.sin_addr.s_addr == htonl(INADDR_ANY) || request->peer.in.sin_port == 0) return route;
    if (!::inet_ntop(AF_INET, &request->peer.in.sin_addr, peer, sizeof peer)) return route;
    route.peerAddress = peer;
    int peerPort = ntohs(request->peer.in.sin_port);
    const char* prefix = "soap.udp://";
    if (replyTo && std::strncmp(replyTo, prefix, std::strlen(prefix)) == 0) {
        std::string rest = replyTo + std::strlen(prefix);
        std::size_t colon = rest.find(':');
        std::string host = rest.substr(0, colon);
        // The comparison is by text, so a host name never matches. For a request sent from port
        // 50000, a ReplyTo with the sender's own address and ":3703/" loses the slash and gives
        // port 3703; one with another host falls through to port 50000.
        if (colon != std::string::npos && host == route.peerAddress) {
            std::string port = rest.substr(colon + 1);
            while (!port.empty() && port.back() == '/') port.pop_back();
            // At most five digits keeps stoi from throwing. "70000" passes here but fails the
            // range check, and "3703/x" fails here; both fall back to the sender's port.
            bool digits = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
            if (digits && std::stoi(port) > 0 && std::stoi(port) <= 65535) {
                route.endpoint = prefix + host + ":" + port;
                return route;
            }
        }
    }
    route.endpoint = std::string(prefix) + peer + ":" + std::to_string(peerPort);
    return route;
}

DiscoveryService::DiscoveryService() {
    auto* factory = new corvane::server::DiscoveryConnectionFactory(new plugin::WSAPluginHolder(nullptr));
    server_ = std::make_unique<corvane::server::DiscoveryServer>(DISCOVERY_MULTICAST_GROUP, this, factory);
    // Attached with this as the key: the static handlers get it back as self, and StopServer
    // detaches by it.
    server_->OnErrorHandler().Attach(&DiscoveryService::OnServerError, this);
    server_->OnExitHandler().Attach(&DiscoveryService::OnServerExit, this);
}

DiscoveryService::~DiscoveryService() { StopServer(true); }

// A stopped service starts; a running one restarts only for a different, non-null address. A
// running one given null or its present address keeps its listener and returns true.
bool DiscoveryService::Start(const char* address) {
    return helpers::GuardedCall(*this, [&] {
        bool result = true;
        if (stopped_) {
            address_ = address ? address : "";
            result = server_->Start(address, DISCOVERY_PORT);
        } else if (address && address_ != address) {
            StopServer(false);
            address_ = address;
            result = server_->Start(address, DISCOVERY_PORT);
        }
        if (!result) {
            std::lock_guard<std::mutex> guard(lock_);
            SetLastError(("Can't start the discovery listener on " + (address_.empty() ? "*" : address_) + ":" +
                          std::to_string(DISCOVERY_PORT))
                             .c_str(),
                         false);
        }
        // A failed start counts as stopped, so the next call tries again even with the same
        // address.
        stopped_ = !result;
        return result;
    });
}

bool DiscoveryService::Stop() {
    return helpers::GuardedCall(*this, [&] {
        StopServer(false);
        return true;
    });
}

bool DiscoveryService::StopServer(bool unsubscribe) {
    // Only the destructor unsubscribes. Stop and a restart keep the handlers attached, since the
    // same server object may be started again.
    if (unsubscribe) {
        server_->OnExitHandler().Detach(this);
        server_->OnErrorHandler().Detach(this);
    }
    if (!stopped_) {
        stopped_ = true;
        server_->Stop();
        // Drops the answers still waiting for their delay. One that is already being sent goes on.
        answers_.Clear();
    }
    return stopped_;
}

bool DiscoveryService::Hello(const common::IServiceDescriptor* service) {
    return helpers::GuardedCall(*this, [&] { return Announce(service, true); });
}

bool DiscoveryService::Bye(const common::IServiceDescriptor* service) {
    return helpers::GuardedCall(*this, [&] { return Announce(service, false); });
}

bool DiscoveryService::Announce(const common::IServiceDescriptor* service, bool hello) {
    if (!service) {
        SetLastError("No service to announce", false);
        return false;
    }
    const common::ServiceDescriptor& descriptor = service->GetDescriptor();
    // Only a service that also implements ITargetService has a URI. Others are announced with null
    // addresses.
    auto* target = dynamic_cast<const common::ITargetService*>(service);
    detail::SendingContext context = detail::NewSendingContext(true);
    std::string xaddrs;
    if (target) FormatServiceEndpoint(target->GetURI(), xaddrs);
    std::string destination;
    FormatMulticastEndpoint(destination);
    std::string id = detail::NewMessageId(context.get());
    const char* addrs = xaddrs.empty() ? nullptr : xaddrs.c_str();
    int result = hello ? soap_wsdd_Hello(context.get(), SOAP_WSDD_ADHOC, destination.c_str(), id.c_str(), nullptr,
                                         descriptor.name, descriptor.types, descriptor.scopes, nullptr, addrs, 1)
                       : soap_wsdd_Bye(context.get(), SOAP_WSDD_ADHOC, destination.c_str(), id.c_str(), descriptor.name,
                                       descriptor.types, descriptor.scopes, nullptr, addrs, 1);
    if (result != SOAP_OK) Store(context.get());
    return result == SOAP_OK;
}

void DiscoveryService::Store(const soap* context) {
    std::lock_guard<std::mutex> guard(lock_);
    SetLastError(context, false);
}

int DiscoveryService::Serve(soap* context) { return detail::ServeDatagram(context, this, *this); }

namespace {
// Keeps null apart from empty, so that Text can hand the sending call the same null the request
// had. The copy is needed because the answer is sent after the request has been served.
std::optional<std::string> Held(const char* text) { return text ? std::optional<std::string>(text) : std::nullopt; }
const char* Text(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }
}  // namespace

bool DiscoveryService::Admit(const soap* request) {
    // Requests without an IPv4 sender share the bucket of address 0. The address stays in network
    // order, as it serves only as a key.
    std::uint32_t sender = request && request->peer.addr.sa_family == AF_INET ? request->peer.in.sin_addr.s_addr : 0;
    if (rate_.Allow(sender)) return true;
    ++dropped_;
    return false;
}

void DiscoveryService::ScheduleAnswer(std::function<void()> send) {
    // Both ends are included, so the delay is 0 to 499 ms.
    std::chrono::milliseconds delay(std::uniform_int_distribution<int>(0, kAnswerMaxDelayMs - 1)(random_));
    if (!answers_.Schedule(delay, std::move(send))) ++dropped_;
}

// Returns Adhoc on each path and leaves the matches argument alone, because the real answer is
// sent later by the lambda. With no handler attached the context stays unaccepted and nothing is
// sent.
DuzoVEVU::Plugin::Discovery::Answer DiscoveryService::OnProbe(soap* request, const char* messageId, const char* replyTo,
                                                              const char* types, const char* scopes, const char*,
                                                              wsdd__ProbeMatchesType*) {
    if (!Admit(request)) return DuzoVEVU::Plugin::Discovery::Answer::Adhoc;
    ReplyRoute route = RouteReply(replyTo, request);
    // The context keeps only a pointer to the peer text, so route must outlive it.
    ProbeContext probe(ProbeCriteria{types, scopes}, route.peerAddress.c_str());
    probeEvent_.Notify(&probe);
    if (probe.IsCanceled() || route.endpoint.empty()) return DuzoVEVU::Plugin::Discovery::Answer::Adhoc;
    // Capturing this is sound because answers_ is the last member: it is destroyed first and joins
    // its thread while the others still exist.
    ScheduleAnswer([this, to = route.endpoint, relatesTo = Held(messageId), typesText = Held(types), scopesText = Held(scopes),
                    endpoint = probe.Endpoint(), xaddrs = probe.XAddrs()] {
        detail::SendingContext context = detail::NewSendingContext(false);
        wsdd__ProbeMatchesType matches;
        soap_wsdd_init_ProbeMatches(context.get(), &matches);
        int result = soap_wsdd_add_ProbeMatch(context.get(), &matches, endpoint.c_str(), Text(typesText), Text(scopesText),
                                              nullptr, xaddrs.c_str(), 1);
        if (result == SOAP_OK)
            result = soap_wsdd_ProbeMatches(context.get(), to.c_str(), detail::NewMessageId(context.get()).c_str(),
                                            Text(relatesTo), nullptr, &matches);
        if (result != SOAP_OK) Store(context.get());
    });
    return DuzoVEVU::Plugin::Discovery::Answer::Adhoc;
}

// Follows the same path as OnProbe with the sources swapped: the endpoint is echoed from the
// request, while types and scopes come from the handler that accepted.
DuzoVEVU::Plugin::Discovery::Answer DiscoveryService::OnResolve(soap* request, const char* messageId, const char* replyTo,
                                                                const char* endpoint, wsdd__ResolveMatchType*) {
    if (!Admit(request)) return DuzoVEVU::Plugin::Discovery::Answer::Adhoc;
    ReplyRoute route = RouteReply(replyTo, request);
    ResolveContext resolve(ResolveCriteria{endpoint}, route.peerAddress.c_str());
    resolveEvent_.Notify(&resolve);
    if (resolve.IsCanceled() || route.endpoint.empty()) return DuzoVEVU::Plugin::Discovery::Answer::Adhoc;
    ScheduleAnswer([this, to = route.endpoint, relatesTo = Held(messageId), endpointText = Held(endpoint),
                    types = resolve.Types(), scopes = resolve.Scopes(), xaddrs = resolve.XAddrs()] {
        detail::SendingContext context = detail::NewSendingContext(false);
        int result =
            soap_wsdd_ResolveMatches(context.get(), to.c_str(), detail::NewMessageId(context.get()).c_str(), Text(relatesTo),
                                     nullptr, Text(endpointText), types.c_str(), scopes.c_str(), nullptr, xaddrs.c_str(), 1);
        if (result != SOAP_OK) Store(context.get());
    });
    return DuzoVEVU::Plugin::Discovery::Answer::Adhoc;
}

void DiscoveryService::OnServerError(const void* self, soap* failed) {
    auto* service = static_cast<DiscoveryService*>(const_cast<void*>(self));
    std::lock_guard<std::mutex> guard(service->lock_);
    service->SetLastError(failed, false);
    // The error context points into this local copy, so its text is valid only while Notify runs.
    std::string text = service->LastErrorText();
    common::ErrorContext error{text.c_str(), common::REQUEST_FAILURE, failed ? failed->error : -1};
    service->errorEvent_.Notify(&error);
}

void DiscoveryService::OnServerExit(const void* self, common::ExitContext* exit) {
    auto* service = static_cast<DiscoveryService*>(const_cast<void*>(self));
    std::lock_guard<std::mutex> guard(service->lock_);
    // A null exit or a result of 0 is a normal end and leaves the last error as it was.
    if (exit && exit->result != 0) service->SetLastError(errors::SOAP_SERVER_FAILED, false);
}

}  // namespace corvane::discovery::server
