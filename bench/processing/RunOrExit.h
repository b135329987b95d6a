// One program run in its folder for the processing benches: its output to
// run.out and run.err there, an hour at most; a failed run ends the bench.
#pragma once

#include "WorkerPool.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace benchrun {

// The run's wall time in seconds.
inline double Run(const std::filesystem::path& folder, const std::vector<std::string>& argv) {
    mzp::EngineJob job;
    job.Folder = folder.string();
    job.Argv = argv;
    job.StdoutFile = (folder / "run.out").string();
    job.StderrFile = (folder / "run.err").string();
    job.TimeLimit = 3600;
    mzp::LocalPool::RunOne(job, std::chrono::steady_clock::time_point::max());
    if (!job.Succeeded()) {
        std::fprintf(stderr, "%s failed: %s\n", argv[0].c_str(), job.Describe().c_str());
        std::exit(1);
    }
    return job.Seconds;
}

}  // namespace benchrun
