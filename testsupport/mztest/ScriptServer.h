// A loopback server played by a Python script that the test starts: the
// script prints the port it listens on as its first line and runs until it
// is sent SIGTERM, which the destructor does.
#pragma once

#include "mztest/ChildProcess.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace mztest {

class ScriptServer {
public:
    // Runs /usr/bin/python3 with the script and its arguments; port stays 0
    // when the script could not start or printed no number.
    ScriptServer(const std::string& script, std::vector<std::string> args) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        args.insert(args.begin(), {"/usr/bin/python3", script});
        server_ = ChildProcess(std::move(args), ChildProcess::Output::KeepStderr, fds[1]);
        ::close(fds[1]);
        char buf[32] = {};
        for (std::size_t n = 0; n < sizeof buf - 1; ++n)
            if (::read(fds[0], buf + n, 1) <= 0 || buf[n] == '\n') break;
        ::close(fds[0]);
        port = std::atoi(buf);
    }

    int port = 0;

private:
    ChildProcess server_;
};

}  // namespace mztest
