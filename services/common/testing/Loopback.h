// Loopback helpers shared by the service tests and benchmarks.
#pragma once

#include "mztest/LoopbackPorts.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mztest {

// A TCP socket bound to 127.0.0.1 on a port of the system's choice (listening
// when asked); the port goes to *port.
inline int BindLoopback(int* port, bool listen) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (listen) ::listen(s, 4);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    *port = ntohs(a.sin_port);
    return s;
}

// Connects to 127.0.0.1:port; -1 when nobody listens.
inline int ConnectLoopback(int port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
    ::close(s);
    return -1;
}

// A port for a server the test starts on 127.0.0.1 (or finds nobody on).
inline int FreePort() { return qvx::test::FreeLoopbackPort(); }

}  // namespace mztest
