// Outside peers for the link tests: a private network namespace (RTKLIB's
// str2str binds every interface, so a caster is reachable from this process
// only), child processes stopped with the test, and loopback ports.
#pragma once

#include "receivers/Socket.h"
#include "receivers/SourceTable.h"
#include "mztest/LoopbackPorts.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace qvx::test {

// A user and network namespace with its loopback up: a caster that binds
// every interface is reachable from this process only.
inline bool PrivateNetwork() {
    static int state = 0;  // 0 not tried, 1 in, -1 unavailable
    if (state != 0) return state == 1;
    state = -1;
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = s >= 0 && ioctl(s, SIOCGIFFLAGS, &ifr) == 0 && (ifr.ifr_flags |= IFF_UP, ioctl(s, SIOCSIFFLAGS, &ifr) == 0);
    if (s >= 0) close(s);
    state = up ? 1 : -1;
    return up;
}

// A child program stopped with the test. With a log file its standard output
// and error go there, so a test can wait for the line it prints once ready.
struct Process {
    pid_t pid = -1;
    int status = 0;
    std::string log;
    explicit Process(std::vector<std::string> args, std::string logFile = {}) : log(std::move(logFile)) {
        pid = fork();
        if (pid == 0) {
            const int out = log.empty() ? open("/dev/null", O_WRONLY) : open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(out, 2);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Process() { Stop(); }
    // False once the child has ended (its status kept).
    bool Running() {
        if (pid <= 0) return false;
        if (waitpid(pid, &status, WNOHANG) != pid) return true;
        pid = -1;
        return false;
    }
    void Stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
        pid = -1;
    }
};

// How long a test waits for a child server to be ready: a loaded machine
// may take many seconds to start a Python or RTKLIB program.
inline constexpr std::chrono::seconds kServerStartDeadline{60};

inline int FreePort() { return qvx::test::FreeLoopbackPort(); }

// True once a connection to the port is accepted; false when the child
// (if given) ends first or the deadline passes.
inline bool WaitForListener(int port, Process* child = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + kServerStartDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        if (child && !child->Running()) return false;
        try {
            TcpSocket::Connect("127.0.0.1", std::to_string(port), 1000);
            return true;
        } catch (const ExpNTRIPError&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return false;
}

// True once the child's log holds the text (the line a server prints when it
// listens); false when the child ends first or the deadline passes.
inline bool WaitForOutput(Process& child, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + kServerStartDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(child.log, std::ios::binary);
        const std::string got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (got.find(text) != std::string::npos) return true;
        if (!child.Running()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The standard output of an outside program (sqlite3, CartConvert, ...).
inline std::string RunShell(const std::string& cmd) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    char buf[512];
    while (p && fgets(buf, sizeof buf, p.get())) out += buf;
    return out;
}

// A caster that takes one NTRIP source connection on loopback: the request,
// the answer given, and every byte the source sent until it closed.
struct SourceCaster {
    TcpListener listener;
    std::thread thread;
    std::string request, received;
    explicit SourceCaster(std::string answer) {
        listener.Listen("127.0.0.1", 0);
        thread = std::thread([this, answer] {
            TcpSocket s = listener.Accept(20000);
            if (!s.IsOpen()) return;
            try {
                for (std::string line; (line = s.ReadLine(5000)) != "\r\n";) request += line;
                s.SendText(answer);
                received = s.TakeLeftover();
                char buf[4096];
                for (int n; (n = s.Recv(buf, sizeof buf)) > 0;) received.append(buf, static_cast<size_t>(n));
            } catch (const std::exception&) {
            }
        });
    }
    ~SourceCaster() {
        if (thread.joinable()) thread.join();
    }
    std::string Port() const { return std::to_string(listener.Port()); }
};

}  // namespace qvx::test
