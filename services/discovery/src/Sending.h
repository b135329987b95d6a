// What the client and the target service share: the UDP context each sent
// message gets, and the guarded serving of one received datagram.
#pragma once

#include "corvane/Discovery.h"
#include "corvane/Errors.h"
#include "corvane/Service.h"

#include <memory>
#include <string>

struct soap;
struct Namespace;

namespace corvane::discovery::detail {

struct ContextDeleter {
    void operator()(soap* context) const;
};
using SendingContext = std::unique_ptr<soap, ContextDeleter>;

// UDP in and out, WS-Addressing on; multicast time-to-live 5 when asked.
SendingContext NewSendingContext(bool multicast);

// The namespaces of every discovery context: the runtime's, and "tns" for the
// project-link contract, so that the device type "tns:ProjectLink" keeps its
// prefix through a Probe and its matches.
const Namespace* DiscoveryNamespaces();

// A new MessageID ("urn:uuid:...") made in the context.
std::string NewMessageId(soap* context);

// Serves one datagram through the WS-Discovery service object. Failures that
// the datagram caused (no socket error) drop it silently; others are stored.
int ServeDatagram(soap* context, DuzoVEVU::Plugin::Discovery::IDiscoveryEventHandler* handler, errors::ErrorStorage& store);

// The static descriptor of the discovery service itself.
const common::ServiceDescriptor& DiscoveryDescriptor();

}  // namespace corvane::discovery::detail
