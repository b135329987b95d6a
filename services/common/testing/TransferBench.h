// Helpers of the transfer benchmarks: peak resident memory and test files.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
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

}  // namespace mztest
