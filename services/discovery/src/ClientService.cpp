#include "ClientService.h"

#include "corvane/ServiceCallGuard.h"

#include "wsddapi.h"

namespace corvane::discovery::client {

thread_local bool DiscoveryService::tFromReplyListener = false;

namespace {
constexpr std::size_t kMaxRemembered = 256;

PRMatchMessage Record(const wsa__EndpointReferenceType& endpoint, const char* types, const wsdd__ScopesType* scopes,
                      const char* xaddrs, unsigned int version) {
    PRMatchMessage record;
    record.EndpointReference = endpoint.Address;
    record.Types = types;
    record.Scopes = scopes ? scopes->__item : nullptr;
    record.XAddrs = xaddrs;
    record.MetadataVersion = version;
    return record;
}
}  // namespace

// The reply listener's face: the same client, with matches heard.
class DiscoveryService::ReplyFace : public common::ITargetService {
public:
    explicit ReplyFace(DiscoveryService& client) : client_(client) {}
    const common::ServiceDescriptor& GetDescriptor() const override { return client_.GetDescriptor(); }
    const common::ServiceURI& GetURI() const override { return client_.GetURI(); }
    bool SetHostAddrs(const char*) override { return false; }
    int Serve(soap* context) override { return client_.ServeFrom(context, true); }

private:
    DiscoveryService& client_;
};

DiscoveryService::DiscoveryService() : replyFace_(std::make_unique<ReplyFace>(*this)) {
    replyListener_ = MakeListener(nullptr, replyFace_.get(), DISCOVERY_REPLY_PORT);
    multicastListener_ = MakeListener(DISCOVERY_MULTICAST_GROUP, this, DISCOVERY_PORT);
}

std::unique_ptr<corvane::server::DiscoveryServer> DiscoveryService::MakeListener(const char* group,
                                                                                 common::ITargetService* target, int port) {
    auto* factory = new corvane::server::DiscoveryConnectionFactory(new plugin::WSAPluginHolder(nullptr));
    auto listener = std::make_unique<corvane::server::DiscoveryServer>(group, target, factory);
    listener->OnErrorHandler().Attach(&DiscoveryService::OnListenerError, this);
    listener->OnExitHandler().Attach(&DiscoveryService::OnListenerExit, this);
    if (!listener->Start(nullptr, port)) {
        // The server base reports no event for a port it cannot bind.
        std::lock_guard<std::mutex> guard(lock_);
        SetLastError(("Can't listen on UDP port " + std::to_string(port)).c_str(), false);
    }
    return listener;
}

DiscoveryService::~DiscoveryService() {
    for (auto* listener : {replyListener_.get(), multicastListener_.get()}) {
        listener->OnExitHandler().Detach(this);
        listener->OnErrorHandler().Detach(this);
        listener->Stop();
    }
}

bool DiscoveryService::Probe(const common::ServiceDescriptor& descriptor) {
    return helpers::GuardedCall(*this, [&] { return Send(descriptor, true); });
}

bool DiscoveryService::Resolve(const common::ServiceDescriptor& descriptor) {
    return helpers::GuardedCall(*this, [&] { return Send(descriptor, false); });
}

bool DiscoveryService::Send(const common::ServiceDescriptor& descriptor, bool probe) {
    detail::SendingContext context = detail::NewSendingContext(true);
    messageId_ = detail::NewMessageId(context.get());
    std::string replyTo;
    FormatServiceEndpoint(uri_, replyTo);
    std::string destination;
    FormatMulticastEndpoint(destination);
    Remember(messageId_);  // before sending: an answer may come back at once
    int result = probe ? soap_wsdd_Probe(context.get(), SOAP_WSDD_ADHOC, SOAP_WSDD_TO_TS, destination.c_str(), messageId_.c_str(),
                                         replyTo.c_str(), descriptor.types, descriptor.scopes, nullptr)
                       : soap_wsdd_Resolve(context.get(), SOAP_WSDD_ADHOC, SOAP_WSDD_TO_TS, destination.c_str(),
                                           messageId_.c_str(), replyTo.c_str(), descriptor.name);
    if (result != SOAP_OK) {
        std::lock_guard<std::mutex> guard(lock_);
        SetLastError(context.get(), false);
    }
    return result == SOAP_OK;
}

void DiscoveryService::Remember(const std::string& id) {
    std::lock_guard<std::mutex> guard(sentLock_);
    sent_.emplace_back(id, std::chrono::steady_clock::now());
    if (sent_.size() > kMaxRemembered) sent_.pop_front();
}

bool DiscoveryService::IsOurs(const char* relatesTo) {
    if (!relatesTo) return false;
    std::lock_guard<std::mutex> guard(sentLock_);
    auto now = std::chrono::steady_clock::now();
    while (!sent_.empty() && now - sent_.front().second > kAnswerWindow) sent_.pop_front();
    for (const auto& entry : sent_)
        if (entry.first == relatesTo) return true;
    return false;
}

int DiscoveryService::ServeFrom(soap* context, bool replyListener) {
    bool previous = tFromReplyListener;
    tFromReplyListener = replyListener;
    int result = detail::ServeDatagram(context, this, *this);
    tFromReplyListener = previous;
    return result;
}

void DiscoveryService::OnHello(soap*, const char*, const char* endpoint, const char* types, const char* scopes,
                               const char* xaddrs, unsigned int) {
    HBMessage message{endpoint, types, scopes, xaddrs};
    helloEvent_.Notify(&message);
}

void DiscoveryService::OnBye(soap*, const char*, const char* endpoint, const char* types, const char* scopes,
                             const char* xaddrs) {
    HBMessage message{endpoint, types, scopes, xaddrs};
    byeEvent_.Notify(&message);
}

// Matches count only when they answer one of our own recent requests on our
// reply port: anyone on the network can send a datagram to the group.
void DiscoveryService::OnProbeMatches(soap*, const char*, const char* relatesTo, wsdd__ProbeMatchesType* matches) {
    if (!tFromReplyListener || !matches || !IsOurs(relatesTo)) return;
    library_helpers::Collection<PRMatchMessage> collection;
    for (int i = 0; i < matches->__sizeProbeMatch && matches->ProbeMatch; ++i) {
        const wsdd__ProbeMatchType& match = matches->ProbeMatch[i];
        collection.Add(Record(match.wsa__EndpointReference, match.Types, match.Scopes, match.XAddrs, match.MetadataVersion));
    }
    collection.First();
    probeMatchEvent_.Notify(collection.GetIterator());
}

void DiscoveryService::OnResolveMatches(soap*, const char*, const char* relatesTo, wsdd__ResolveMatchType* match) {
    if (!tFromReplyListener || !match || !IsOurs(relatesTo)) return;
    PRMatchMessage record =
        Record(match->wsa__EndpointReference, match->Types, match->Scopes, match->XAddrs, match->MetadataVersion);
    resolveMatchEvent_.Notify(&record);
}

void DiscoveryService::OnListenerError(const void* self, soap* failed) {
    auto* client = static_cast<DiscoveryService*>(const_cast<void*>(self));
    std::lock_guard<std::mutex> guard(client->lock_);
    client->SetLastError(failed, false);
}

void DiscoveryService::OnListenerExit(const void* self, common::ExitContext* exit) {
    auto* client = static_cast<DiscoveryService*>(const_cast<void*>(self));
    std::lock_guard<std::mutex> guard(client->lock_);
    if (exit && exit->result != 0) client->SetLastError(errors::SOAP_SERVER_FAILED, false);
}

}  // namespace corvane::discovery::client
