// The WS-Discovery client: sends ad hoc Probes and Resolves to the group and
// hears the answers on its reply listener (3703) and announcements on its
// multicast listener (3702).
#pragma once

#include "Sending.h"

#include "corvane/LibraryHelpers.h"
#include "corvane/discovery/DiscoveryInterfaces.h"
#include "corvane/discovery/Transport.h"

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace corvane::discovery::client {

class DiscoveryService : public library_helpers::ParentDeleter<IDiscoveryService>,
                         public errors::ErrorStorage,
                         public common::ITargetService,
                         public DuzoVEVU::Plugin::Discovery::IDiscoveryEventHandler {
public:
    DiscoveryService();
    ~DiscoveryService() override;

    bool Probe(const common::ServiceDescriptor& descriptor) override;
    bool Resolve(const common::ServiceDescriptor& descriptor) override;
    events::ITEvent<const void*, HelloHandler>* HelloEvent() override { return &helloEvent_; }
    events::ITEvent<const void*, HelloHandler>* ByeEvent() override { return &byeEvent_; }
    events::ITEvent<const void*, MatchesHandler>* ProbeMatchEvent() override { return &probeMatchEvent_; }
    events::ITEvent<const void*, MatchHandler>* ResolveMatchEvent() override { return &resolveMatchEvent_; }

    // The face of the multicast listener: hellos and byes are heard there,
    // matches are not (they belong on the reply port).
    const common::ServiceDescriptor& GetDescriptor() const override { return detail::DiscoveryDescriptor(); }
    const common::ServiceURI& GetURI() const override { return uri_; }
    bool SetHostAddrs(const char*) override { return false; }
    int Serve(soap* context) override { return ServeFrom(context, false); }

    void OnHello(soap*, const char*, const char* endpoint, const char* types, const char* scopes, const char* xaddrs,
                 unsigned int) override;
    void OnBye(soap*, const char*, const char* endpoint, const char* types, const char* scopes, const char* xaddrs) override;
    void OnProbeMatches(soap*, const char*, const char* relatesTo, wsdd__ProbeMatchesType* matches) override;
    void OnResolveMatches(soap*, const char*, const char* relatesTo, wsdd__ResolveMatchType* match) override;

    // Serves one datagram as the reply listener (matches heard) or the
    // multicast listener (hellos and byes only).
    int ServeFrom(soap* context, bool replyListener);

    // How long a sent MessageID is answered.
    static constexpr std::chrono::seconds kAnswerWindow{60};

private:
    class ReplyFace;
    bool Send(const common::ServiceDescriptor& descriptor, bool probe);
    void Remember(const std::string& id);
    bool IsOurs(const char* relatesTo);
    std::unique_ptr<corvane::server::DiscoveryServer> MakeListener(const char* group, common::ITargetService* target, int port);
    static void OnListenerError(const void* self, soap* failed);
    static void OnListenerExit(const void* self, common::ExitContext* exit);

    events::TMarshalEvent<const HBMessage*> helloEvent_;
    events::TMarshalEvent<const HBMessage*> byeEvent_;
    events::TMarshalEvent<const library_helpers::ICollectionIterator<PRMatchMessage>*> probeMatchEvent_;
    events::TMarshalEvent<const PRMatchMessage*> resolveMatchEvent_;
    common::ServiceURI uri_{common::protocol::SOAP_UDP, DISCOVERY_REPLY_PORT};
    std::unique_ptr<ReplyFace> replyFace_;
    std::unique_ptr<corvane::server::DiscoveryServer> replyListener_;
    std::unique_ptr<corvane::server::DiscoveryServer> multicastListener_;
    std::mutex lock_;
    std::string messageId_;
    // MessageIDs sent within the answer window, oldest first.
    std::mutex sentLock_;
    std::deque<std::pair<std::string, std::chrono::steady_clock::time_point>> sent_;
    // Set while a datagram of the reply listener is served on this thread.
    static thread_local bool tFromReplyListener;
};

}  // namespace corvane::discovery::client
