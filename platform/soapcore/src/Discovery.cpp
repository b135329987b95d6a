/*
 * Passes the discovery messages that gSOAP's plug-in decodes to the handler of the proxy being
 * served. Serve puts that handler in a thread-local variable and runs soap_serve_request; the
 * wsdd_event functions called on that thread meanwhile read the variable. With no handler set, the
 * one-way events are dropped and Probe and Resolve get the ad hoc answer.
 */
#include "corvane/Discovery.h"

#include "wsddapi.h"
#include "wsdd.nsmap"

using DuzoVEVU::Plugin::Discovery::Answer;
using DuzoVEVU::Plugin::Discovery::IDiscoveryEventHandler;

namespace {
// The handler of the message being served on this thread; gSOAP's plug-in
// reports through process-wide functions.
thread_local IDiscoveryEventHandler* tCurrent = nullptr;
}  // namespace

namespace corvane::wsdd {

int wsddServiceImpl::Serve() {
    if (!context_) return SOAP_EOF;
    // Kept so that a Serve nested inside a handler on the same thread gives the outer message its
    // own handler back.
    IDiscoveryEventHandler* previous = tCurrent;
    tCurrent = proxy_ ? proxy_->Handler() : nullptr;
    int result = soap_serve_request(context_);
    tCurrent = previous;
    return result;
}

}  // namespace corvane::wsdd

// The unnamed arguments are not passed on: the handler sees the message id, the endpoint, its
// types, scopes and addresses, and the metadata version.
void wsdd_event_Hello(struct soap* soap, unsigned int, const char*, unsigned int, const char* MessageID, const char*,
                      const char* EndpointReference, const char* Types, const char* Scopes, const char*, const char* XAddrs,
                      unsigned int MetadataVersion) {
    if (tCurrent) tCurrent->OnHello(soap, MessageID, EndpointReference, Types, Scopes, XAddrs, MetadataVersion);
}

void wsdd_event_Bye(struct soap* soap, unsigned int, const char*, unsigned int, const char* MessageID, const char*,
                    const char* EndpointReference, const char* Types, const char* Scopes, const char*, const char* XAddrs,
                    unsigned int*) {
    if (tCurrent) tCurrent->OnBye(soap, MessageID, EndpointReference, Types, Scopes, XAddrs);
}

soap_wsdd_mode wsdd_event_Probe(struct soap* soap, const char* MessageID, const char* ReplyTo, const char* Types,
                                const char* Scopes, const char* MatchBy, struct wsdd__ProbeMatchesType* matches) {
    // Managed mode needs both a handler and its explicit Answer::Managed; any other answer falls
    // through to ad hoc mode.
    if (tCurrent && tCurrent->OnProbe(soap, MessageID, ReplyTo, Types, Scopes, MatchBy, matches) == Answer::Managed)
        return SOAP_WSDD_MANAGED;
    return SOAP_WSDD_ADHOC;
}

void wsdd_event_ProbeMatches(struct soap* soap, unsigned int, const char*, unsigned int, const char* MessageID,
                             const char* RelatesTo, struct wsdd__ProbeMatchesType* matches) {
    // RelatesTo carries the MessageID of the probe being answered, by which a handler can pair the
    // two.
    if (tCurrent) tCurrent->OnProbeMatches(soap, MessageID, RelatesTo, matches);
}

soap_wsdd_mode wsdd_event_Resolve(struct soap* soap, const char* MessageID, const char* ReplyTo, const char* EndpointReference,
                                  struct wsdd__ResolveMatchType* match) {
    // Decided as for a probe, but for one endpoint and a single match.
    if (tCurrent && tCurrent->OnResolve(soap, MessageID, ReplyTo, EndpointReference, match) == Answer::Managed)
        return SOAP_WSDD_MANAGED;
    return SOAP_WSDD_ADHOC;
}

void wsdd_event_ResolveMatches(struct soap* soap, unsigned int, const char*, unsigned int, const char* MessageID,
                               const char* RelatesTo, struct wsdd__ResolveMatchType* match) {
    if (tCurrent) tCurrent->OnResolveMatches(soap, MessageID, RelatesTo, match);
}

// A fault that arrives as a one-way message (a peer answering a datagram with a
// fault) is taken and dropped.
int SOAP_ENV__Fault(struct soap*, char*, char*, char*, struct SOAP_ENV__Detail*, struct SOAP_ENV__Code*, struct SOAP_ENV__Reason*,
                    char*, char*, struct SOAP_ENV__Detail*) {
    return SOAP_OK;
}
