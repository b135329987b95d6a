/*
 * Holds a service's protocol, host and port and writes them as a URI.
 */
#include "corvane/Service.h"

#include <cstring>

namespace corvane::common {

ServiceURI::ServiceURI(protocol::ProtType type, int port) : protocol(type), host{}, port(port) {}

bool ServiceURI::SetHostAddrs(const char* addresses) {
    std::memset(host, 0, sizeof host);
    if (!addresses) return true;
    std::size_t n = std::strlen(addresses);
    // A host that would leave no room for the final zero is refused, and the stored host stays
    // empty.
    if (n >= sizeof host) return false;
    std::memcpy(host, addresses, n);
    return true;
}

std::string ServiceURI::ToString() const {
    std::string scheme = protocol == protocol::SOAP_UDP ? "soap.udp" : protocol == protocol::HTTP ? "http" : "https";
    return scheme + "://" + (host[0] ? std::string(host) : std::string()) + ":" + std::to_string(port) + "/";
}

}  // namespace corvane::common
