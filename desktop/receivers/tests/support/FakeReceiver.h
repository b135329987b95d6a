// A receiver of the program's make played by a test on loopback: it dials
// in to the pool, answers its id, model, file listing and activity probe,
// and serves "get" block-wise; it records every command.
#pragma once

#include "receivers/FileTransfer.h"
#include "receivers/QuarnCommands.h"
#include "receivers/Socket.h"
#include "core/Format.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace qvx::test {

// A reply of the command language to a payload.
inline std::string Reply(const std::string& payload) {
    return FormatText("RE%3.3x", static_cast<int>(payload.size())) + payload + "\r\n";
}

// A receiver of the program's make: answers its id, a model, a file list,
// the activity probe and "get" from its one file; records every command.
struct FakeReceiver {
    TcpSocket s;
    std::thread thread;
    std::mutex lock;
    std::vector<std::string> commands;
    std::string id;
    std::vector<uint8_t> file;
    // The answer to the file listing, and further files served by "get" by name.
    std::string listing = Reply("/log={a.jps={10000,2011-03-05 14:07:09},") + Reply("b.jps={20,2011-03-06 01:02:03}}");
    std::map<std::string, std::vector<uint8_t>> files;
    std::atomic<bool> closed{false};

    FakeReceiver(int port, std::string receiverId, std::vector<uint8_t> content = {})
        : id(std::move(receiverId)), file(std::move(content)) {
        s = TcpSocket::Connect("127.0.0.1", std::to_string(port), 2000);
        thread = std::thread([this] { Serve(); });
    }
    ~FakeReceiver() {
        s.Shutdown();
        thread.join();
    }
    std::vector<std::string> Commands() {
        std::lock_guard<std::mutex> g(lock);
        return commands;
    }
    bool Saw(const std::string& c) {
        auto v = Commands();
        return std::find(v.begin(), v.end(), c) != v.end();
    }
    void Send(const std::string& bytes) { s.SendText(bytes); }
    void Serve() {
        try {
            for (;;) {
                std::string line = s.ReadLine(30000);
                while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
                {
                    std::lock_guard<std::mutex> g(lock);
                    commands.push_back(line);
                }
                if (line == "print,/par/rcv/id")
                    s.SendText(Reply(id));
                else if (line == "print,/par/rcv/model")
                    s.SendText(Reply("ZX-99"));
                else if (line == "print,/log:on")
                    s.SendText(listing);
                else if (line == "%%")
                    s.SendText(Reply(""));
                else if (line.rfind("get,", 0) == 0)
                    ServeGet(line);
            }
        } catch (const ExpNTRIPError&) {
            closed = true;
        }
    }
    void ServeGet(const std::string& command) {
        std::smatch m;
        static const std::regex re(R"(get,([^:]+):\{10,(\d+),,,(\d+)\},(\d+))");
        if (!std::regex_match(command, m, re)) return;
        const std::string name = m[1].str().substr(m[1].str().rfind('/') + 1);
        const std::vector<uint8_t>& file = files.count(name) ? files[name] : this->file;
        const int bs = std::stoi(m[2]);
        size_t at = std::stoul(m[4]);
        uint16_t chain = 0;
        int number = 0;
        for (;;) {
            uint8_t c = 0;
            if (s.Readable(5000) != 1 || s.Recv(&c, 1) != 1) return;
            const size_t n = std::min(file.size() - at, static_cast<size_t>(bs));
            const bool last = at + n >= file.size();
            auto b = MakeTransferBlock(last ? 4 : 2, static_cast<int16_t>(last ? n : number), file.data() + at,
                                       static_cast<int>(n), bs, chain);
            s.SendAll(b.data(), b.size(), 5000);
            at += n;
            ++number;
            if (last) return;
        }
    }
};

}  // namespace qvx::test
