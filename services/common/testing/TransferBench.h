// Helpers of the transfer benchmarks: peak resident memory, test files and
// the plain loopback copy the transfers are measured against.
#pragma once

#include "Loopback.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace mztest {

// The process's peak resident set in KiB (VmHWM), -1 when unknown.
inline long PeakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Starts a new peak from the current resident set.
inline void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A file of pseudo-random bytes, each MiB marked with its number.
inline void MakeFile(const std::filesystem::path& path, std::size_t bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> block(1 << 20);
    unsigned int seed = 12345;
    for (char& c : block) c = static_cast<char>(seed = seed * 1103515245u + 12345u);
    for (std::size_t done = 0; done < bytes; done += block.size()) {
        block[0] = static_cast<char>(done >> 20);
        if (::write(fd, block.data(), block.size()) < 0) std::abort();
    }
    ::close(fd);
}

// True when both files hold the same bytes.
inline bool SameFiles(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::vector<char> p(1 << 20), q(1 << 20);
    while (x && y) {
        x.read(p.data(), static_cast<std::streamsize>(p.size()));
        y.read(q.data(), static_cast<std::streamsize>(q.size()));
        if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin())) return false;
    }
    return x.eof() && y.eof();
}

// How the anchor copy puts the file on the socket.
enum class AnchorSend { ReadSend, Sendfile };

// The anchor: the file sent over a loopback socket to a receiver that writes
// it to `to`, or discards it when `to` is empty. Returns the seconds taken.
inline double LoopbackCopy(const std::filesystem::path& from, const std::filesystem::path& to, AnchorSend how) {
    int port = 0;
    int listener = BindLoopback(&port, true);
    auto start = std::chrono::steady_clock::now();
    std::thread receiver([&] {
        int s = ::accept(listener, nullptr, nullptr);
        int out = to.empty() ? -1 : ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char> buffer(1 << 16);
        ssize_t got;
        while ((got = ::recv(s, buffer.data(), buffer.size(), 0)) > 0)
            if (out >= 0 && ::write(out, buffer.data(), static_cast<std::size_t>(got)) < 0) break;
        if (out >= 0) ::close(out);
        ::close(s);
    });
    int s = ConnectLoopback(port);
    int in = ::open(from.c_str(), O_RDONLY);
    if (how == AnchorSend::Sendfile) {
        struct stat st {};
        ::fstat(in, &st);
        off_t offset = 0;
        while (offset < st.st_size)
            if (::sendfile(s, in, &offset, static_cast<std::size_t>(st.st_size - offset)) <= 0) break;
    } else {
        std::vector<char> block(1 << 20);
        ssize_t got;
        while ((got = ::read(in, block.data(), block.size())) > 0)
            if (::send(s, block.data(), static_cast<std::size_t>(got), MSG_NOSIGNAL) < 0) break;
    }
    ::close(in);
    ::shutdown(s, SHUT_WR);
    receiver.join();
    ::close(s);
    ::close(listener);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The figures of one file size: the best of three rounds of the anchor and
// of the transfer (the machine is shared: the best round is the one least
// disturbed), and the most resident memory a transfer added.
struct TransferFigures {
    double transfer = 1e9, anchor = 1e9;
    long addedKiB = 0;
    bool ok = true;
};

// anchor() and transfer(bool* ok) each return their seconds.
template <class Anchor, class Transfer>
TransferFigures MeasureTransfer(Anchor anchor, Transfer transfer) {
    TransferFigures f;
    for (int round = 0; round < 3; ++round) {
        f.anchor = std::min(f.anchor, anchor());
        ResetPeak();
        const long before = PeakKiB();
        bool ok = false;
        f.transfer = std::min(f.transfer, transfer(&ok));
        f.addedKiB = std::max(f.addedKiB, PeakKiB() - before);
        if (!ok) f.ok = false;
    }
    return f;
}

inline void PrintTransfer(std::size_t mib, const char* name, const TransferFigures& f) {
    const double rate = mib / f.transfer, plain = mib / f.anchor;
    std::printf("%4zu MiB  %s %8.1f MiB/s  plain TCP %8.1f MiB/s  ratio %.2f  peak RSS added %ld KiB\n", mib, name, rate, plain,
                rate / plain, f.addedKiB);
}

// The file sizes in MiB named on the command line, 16 and 256 when none is.
inline std::vector<std::size_t> SizesFromArguments(int argc, char** argv) {
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    if (sizes.empty()) sizes = {16, 256};
    return sizes;
}

}  // namespace mztest
