// WS-Discovery (2005/04, ad hoc mode) service object: serves one received
// WS-Discovery message through gSOAP's wsddapi plug-in and hands what it
// carries to an event handler. Messages are sent with gSOAP's soap_wsdd_*
// functions on a context of this runtime.
#pragma once

struct soap;
struct wsdd__ProbeMatchesType;
struct wsdd__ResolveMatchType;

namespace DuzoVEVU::Plugin::Discovery {

// How a probe or resolve is answered: Adhoc leaves it to the handler (which
// sends its matches to the ReplyTo endpoint itself), Managed sends the matches
// it filled back on the receiving connection.
enum class Answer { Managed, Adhoc };

class IDiscoveryEventHandler {
public:
    virtual ~IDiscoveryEventHandler() = default;
    virtual void OnHello(soap* context, const char* messageId, const char* endpoint, const char* types, const char* scopes,
                         const char* xaddrs, unsigned int metadataVersion) {}
    virtual void OnBye(soap* context, const char* messageId, const char* endpoint, const char* types, const char* scopes,
                       const char* xaddrs) {}
    // Fills matches (soap_wsdd_add_ProbeMatch) for a Managed answer.
    virtual Answer OnProbe(soap* context, const char* messageId, const char* replyTo, const char* types, const char* scopes,
                           const char* matchBy, wsdd__ProbeMatchesType* matches) {
        return Answer::Adhoc;
    }
    virtual void OnProbeMatches(soap* context, const char* messageId, const char* relatesTo, wsdd__ProbeMatchesType* matches) {}
    virtual Answer OnResolve(soap* context, const char* messageId, const char* replyTo, const char* endpoint,
                             wsdd__ResolveMatchType* match) {
        return Answer::Adhoc;
    }
    virtual void OnResolveMatches(soap* context, const char* messageId, const char* relatesTo, wsdd__ResolveMatchType* match) {}
};

class DiscoveryEventProxy {
public:
    explicit DiscoveryEventProxy(IDiscoveryEventHandler* handler) : handler_(handler) {}
    IDiscoveryEventHandler* Handler() const { return handler_; }

private:
    IDiscoveryEventHandler* handler_;
};

}  // namespace DuzoVEVU::Plugin::Discovery

namespace corvane::wsdd {

class wsddServiceImpl {
public:
    wsddServiceImpl(DuzoVEVU::Plugin::Discovery::DiscoveryEventProxy* proxy, soap* context) : proxy_(proxy), context_(context) {}
    // Serves the message whose body is about to be read (after soap_begin_serve);
    // 13 when it is no WS-Discovery message.
    int Serve();

private:
    DuzoVEVU::Plugin::Discovery::DiscoveryEventProxy* proxy_;
    soap* context_;
};

}  // namespace corvane::wsdd
