// A loopback server played by a Python script that the test starts: the
// script prints the port it listens on as its first line and runs until it
// is sent SIGTERM, which the destructor does.
#pragma once

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mztest {

class ScriptServer {
public:
    // Runs /usr/bin/python3 with the script and its arguments; port stays 0
    // when the script could not start or printed no number.
    ScriptServer(const std::string& script, std::vector<std::string> args) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        args.insert(args.begin(), {"/usr/bin/python3", script});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        char buf[32] = {};
        for (std::size_t n = 0; n < sizeof buf - 1; ++n)
            if (::read(fds[0], buf + n, 1) <= 0 || buf[n] == '\n') break;
        ::close(fds[0]);
        port = std::atoi(buf);
    }
    ~ScriptServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    int port = 0;

private:
    pid_t pid_ = -1;
};

}  // namespace mztest
