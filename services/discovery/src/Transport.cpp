#include "corvane/discovery/Transport.h"

#include "Sending.h"

#include <stdsoap2.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace corvane::discovery {

void FormatMulticastEndpoint(std::string& out) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "soap.udp://%s:%d", DISCOVERY_MULTICAST_GROUP, DISCOVERY_PORT);
    out = buffer;
}

namespace {
// The first interface that is up and carries multicast, preferring one that
// is not loopback: where a route names a device but no source address.
std::uint32_t MulticastInterfaceAddress() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return 0;
    std::uint32_t chosen = 0, loopback = 0;
    for (ifaddrs* i = list; i && !chosen; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        if (!(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_MULTICAST)) continue;
        std::uint32_t a = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        if (i->ifa_flags & IFF_LOOPBACK) {
            if (!loopback) loopback = a;
        } else {
            chosen = a;
        }
    }
    ::freeifaddrs(list);
    return chosen ? chosen : loopback;
}
}  // namespace

std::uint32_t AppendLocalAddress(std::string& out, const char* toward) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (::getaddrinfo(toward && *toward ? toward : DISCOVERY_MULTICAST_GROUP, "3702", &hints, &found) != 0 || !found) return 0;
    std::uint32_t address = 0;
    // Connecting a datagram socket sends nothing; it only asks the routing
    // table which local address the datagram would leave from.
    int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s >= 0) {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (::connect(s, found->ai_addr, found->ai_addrlen) == 0) {
            if (::getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) == 0) address = ntohl(local.sin_addr.s_addr);
            bool multicast = IN_MULTICAST(ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr));
            if (address == 0 && multicast) address = MulticastInterfaceAddress();
        }
        ::close(s);
    }
    ::freeaddrinfo(found);
    if (address == 0) return 0;
    char text[INET_ADDRSTRLEN];
    in_addr a{htonl(address)};
    if (::inet_ntop(AF_INET, &a, text, sizeof text)) out += text;
    return address;
}

void FormatServiceEndpoint(const common::ServiceURI& uri, std::string& out, const char* toward) {
    out = uri.protocol == common::protocol::SOAP_UDP ? "soap.udp://"
          : uri.protocol == common::protocol::HTTP   ? "http://"
                                                     : "https://";
    if (uri.host[0])
        out += uri.host;
    else
        AppendLocalAddress(out, toward);
    char port[255];
    std::snprintf(port, sizeof port, ":%d", uri.port);
    out += port;
}

}  // namespace corvane::discovery

namespace corvane::server {

DiscoveryConnectionFactory::DiscoveryConnectionFactory(plugin::IPluginHolder* holder) : ISOAPConnectionFactory(holder) {}

ISOAPConnection* DiscoveryConnectionFactory::CreateConnection(soap* context) {
    context->recv_maxlength = discovery::kMaxDatagramBytes;
    soap_set_namespaces(context, discovery::detail::DiscoveryNamespaces());
    return new DiscoveryConnection(context, ClonePluginHolder(), server_);
}

namespace {
// One datagram is one message: once it is read the parser sees its end
// instead of waiting for (and eating) the next datagram on the socket.
thread_local size_t (*tReceive)(soap*, char*, size_t) = nullptr;
thread_local bool tReceived = false;

size_t ReceiveOneDatagram(soap* context, char* buffer, size_t length) {
    if (tReceived || !tReceive) return 0;
    tReceived = true;
    return tReceive(context, buffer, length);
}
}  // namespace

// A datagram that cannot be read as a WS-Discovery message is the sender's
// fault and is dropped; only a failure of our own socket is reported.
void DiscoveryConnection::ServeRequest() {
    soap* context = Context();
    if (!server_ || !server_->Target()) return;
    tReceive = context->frecv;
    tReceived = false;
    context->frecv = &ReceiveOneDatagram;
    if (soap_begin_serve(context) != SOAP_OK) {
        if (context->errnum != 0) server_->OnError(context);
        return;
    }
    int result = server_->Target()->Serve(context);
    if (result != SOAP_OK && result != SOAP_NO_METHOD && context->errnum != 0) server_->OnError(context);
}

DiscoveryServer::DiscoveryServer(const char* group, common::ITargetService* target, DiscoveryConnectionFactory* factory)
    : SOAPServer(factory), target_(target), group_(group ? group : "") {
    factory->server_ = this;
}

// The base destructor can no longer reach this Close.
DiscoveryServer::~DiscoveryServer() { Stop(); }

bool DiscoveryServer::Membership(int option) {
    soap* master = MasterContext();
    if (!master || !soap_valid_socket(master->master)) return false;
    ip_mreq request{};
    if (::inet_pton(AF_INET, group_.c_str(), &request.imr_multiaddr) != 1) return false;
    request.imr_interface.s_addr = htonl(INADDR_ANY);
    if (!host_.empty() && ::inet_pton(AF_INET, host_.c_str(), &request.imr_interface) != 1) return false;
    return ::setsockopt(master->master, IPPROTO_IP, option, &request, sizeof request) == 0;
}

// A group listener binds every interface and joins the group on the host's
// one: a socket bound to a unicast address never sees multicast datagrams.
bool DiscoveryServer::Bind(const char* host, int port) {
    host_ = host ? host : "";
    if (!SOAPServer::Bind(group_.empty() ? host : nullptr, port)) return false;
    if (group_.empty()) return true;
    soap* master = MasterContext();
    int ttl = discovery::DISCOVERY_MULTICAST_TTL;
    ::setsockopt(master->master, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);  // best effort
    if (!Membership(IP_ADD_MEMBERSHIP)) {
        master->errnum = errno ? errno : EINVAL;
        master->error = -1;
        return false;
    }
    return true;
}

void DiscoveryServer::Close() {
    if (!group_.empty()) Membership(IP_DROP_MEMBERSHIP);
    SOAPServer::Close();
}

}  // namespace corvane::server
