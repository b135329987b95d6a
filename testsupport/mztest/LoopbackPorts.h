// Loopback ports for tests that start servers, and whether a port takes
// connections yet.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>

namespace qvx::test {

inline sockaddr_in Ipv4Address(uint32_t host, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(host);
    return a;
}

// Whether nothing holds the port on any local address: bound without
// SO_REUSEADDR, as the strictest server would.
inline bool LoopbackPortFree(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in a = Ipv4Address(INADDR_ANY, port);
    const bool ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// A port for a test's server to take (or to find nobody on). Not one the
// system hands out itself: the connections and port-0 listeners of the tests
// running beside draw from its ephemeral range, so a port picked there and
// let go could be taken before the server binds it (str2str and the service
// hosts cannot bind port 0 and say which they got). Below that range, each
// process walks its own sequence from a start of its own, never giving a
// port twice, and skips any that something holds.
inline int FreeLoopbackPort() {
    static std::mutex m;
    static int next = -1;
    std::lock_guard<std::mutex> lock(m);
    int low = 32768;
    if (std::ifstream f("/proc/sys/net/ipv4/ip_local_port_range"); f) f >> low;
    constexpr int kFirst = 10000;
    const int span = low - kFirst;
    if (span >= 1000) {
        if (next < 0) {
            const auto clock = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
            next = static_cast<int>((static_cast<uint64_t>(getpid()) * 7919u + clock) % static_cast<uint64_t>(span));
        }
        for (int tries = 0; tries < span; ++tries) {
            const int port = kFirst + next;
            next = (next + (span % 389 ? 389 : 397)) % span;  // a prime stride: every port once
            if (LoopbackPortFree(port)) return port;
        }
    }
    // no room below the ephemeral range: the system's choice
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Ipv4Address(INADDR_LOOPBACK, 0);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
}

inline bool LoopbackAccepts(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Ipv4Address(INADDR_LOOPBACK, port);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

}  // namespace qvx::test
