// The files a cluster task reads and writes in the shared folder: the task
// file the node's runner reads, and the outcome file the pool reads back.
// A task file that parses is written again and reads back the same.
#include "Slurm.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    mzp::EngineJob job, again;
    std::string why;
    if (mzp::ParseTask(text, job, why)) {
        if (!mzp::ParseTask(mzp::TaskText(job), again, why) || again.Argv != job.Argv || again.Folder != job.Folder ||
            again.StdoutFile != job.StdoutFile || again.StderrFile != job.StderrFile || again.TimeLimit != job.TimeLimit)
            std::abort();
    }
    (void)mzp::ParseOutcome(text, job);
    return 0;
}
