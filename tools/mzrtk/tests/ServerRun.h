// The real-time server run in process on a configuration until its rover
// stream ends (or for a given time): what it told, its summary, its
// solutions and the .pos log it wrote, read back.
#pragma once

#include "PosLog.h"
#include "RtkServer.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace serverrun {

struct ServerRun {
    std::vector<std::string> notices;
    mzrtk::RtkSummary summary;
    std::vector<mzb::RealtimeSolution> solutions;
    std::map<long long, poslog::PosEpoch> pos;
};

// seconds 0: until the rover's file ends. The log is dir/live.pos.
inline ServerRun RunServer(mzrtk::RtkConfig c, const std::filesystem::path& dir, double seconds = 0) {
    c.posFile = (dir / "live.pos").string();
    c.duration = seconds;
    ServerRun out;
    std::mutex lock;
    {
        mzrtk::RtkServer server(c);
        server.OnNotice = [&](const std::string& n) {
            std::lock_guard<std::mutex> g(lock);
            out.notices.push_back(n);
        };
        server.OnSolution = [&](const mzb::RealtimeSolution& s) { out.solutions.push_back(s); };
        server.Start();
        server.Wait();
        out.summary = server.Summary();
    }
    out.pos = poslog::ReadPos(c.posFile);
    return out;
}

// Whether a notice holds part.
inline bool Told(const ServerRun& r, const std::string& part) {
    return std::any_of(r.notices.begin(), r.notices.end(),
                       [&](const std::string& n) { return n.find(part) != std::string::npos; });
}

}  // namespace serverrun
