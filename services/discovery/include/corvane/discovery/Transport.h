// UDP transport of WS-Discovery: the fixed group and ports, the endpoint
// texts put into messages, and the listener that hands every datagram of one
// port (optionally joined to the group) to one target service.
#pragma once

#include "corvane/Server.h"
#include "corvane/Service.h"

#include <cstdint>
#include <string>

struct sockaddr_in;

namespace corvane::discovery {

inline constexpr const char* DISCOVERY_MULTICAST_GROUP = "239.255.255.250";
inline constexpr int DISCOVERY_PORT = 3702;
inline constexpr int DISCOVERY_REPLY_PORT = 3703;
inline constexpr int DISCOVERY_MULTICAST_TTL = 5;

// A larger datagram is no WS-Discovery message of ours and is dropped.
inline constexpr std::size_t kMaxDatagramBytes = 65536;

// "soap.udp://239.255.255.250:3702".
void FormatMulticastEndpoint(std::string& out);

// The scheme of the URI's protocol (0 soap.udp, 2 http, else https), its host
// text or, when that is empty, the address of the interface by which a
// datagram to `toward` (dotted IPv4; null: the multicast group) leaves, then
// ":" and the port.
void FormatServiceEndpoint(const common::ServiceURI& uri, std::string& out, const char* toward = nullptr);

// Appends the address of the interface that routes to `toward` (null: the
// multicast group) and returns it in host order; 0 and nothing appended when
// there is no route. The address comes from the routing table, never from a
// host-name look-up (which gives 127.0.1.1 on many systems).
std::uint32_t AppendLocalAddress(std::string& out, const char* toward = nullptr);

}  // namespace corvane::discovery

namespace corvane::server {

class DiscoveryServer;

class DiscoveryConnectionFactory : public ISOAPConnectionFactory {
public:
    explicit DiscoveryConnectionFactory(plugin::IPluginHolder* holder);
    const ConnectionParam& GetConnectionParam() const override { return param_; }
    ISOAPConnection* CreateConnection(soap* context) override;

private:
    friend class DiscoveryServer;
    ConnectionParam param_{ConnectionParam::UDP};
    DiscoveryServer* server_ = nullptr;
};

class DiscoveryConnection : public ISOAPConnection {
public:
    DiscoveryConnection(soap* context, plugin::IPluginHolder* holder, DiscoveryServer* server)
        : ISOAPConnection(context, holder), server_(server) {}
    void ServeRequest() override;

private:
    DiscoveryServer* server_;
};

// Listens on one UDP port (SO_REUSEADDR, so a client and a target share
// 3702); with a group it joins it on the started host's interface (any when
// null) and sets the multicast time-to-live.
class DiscoveryServer : public SOAPServer {
public:
    DiscoveryServer(const char* group, common::ITargetService* target, DiscoveryConnectionFactory* factory);
    ~DiscoveryServer() override;

    void Close() override;
    bool Bind(const char* host, int port) override;

    common::ITargetService* Target() const { return target_; }

private:
    bool Membership(int option);

    common::ITargetService* target_;
    std::string group_;
    std::string host_;
};

}  // namespace corvane::server
