// Upload and download through SHS_ on loopback, beside a plain loopback TCP
// copy of the same file (sendfile on the sending side) in the same run, with
// the peak resident memory the transfers add.
//   bench_soap_transfer [MiB...]   (default 16 256)
#include "Loopback.h"
#include "TransferBench.h"
#include "SharedStorageFlat.h"
#include "corvane/Settings.h"
#include "corvane/dispatch/DispatchServer.h"
#include "corvane/exchange/Services.h"
#include "mztest/TestFolder.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using mztest::MakeFile;
using mztest::PeakKiB;
using mztest::ResetPeak;

}  // namespace

// Runs the storage server and its client in one process, so the memory figure covers both ends of
// a transfer. Sizes in MiB come from the command line. For each one a source file is copied over
// plain loopback, uploaded and downloaded in three rounds, and a line of best rates is printed. A
// failed or differing transfer ends the program with 1. The server must be started before the
// client uses it, and everything is torn down before the work folder is deleted.
int main(int argc, char** argv) {
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    if (sizes.empty()) sizes = {16, 256};

    fs::path work = mztest::MakeTempFolder("benchsoap-").string();
    fs::create_directories(work / "root");
    // Shared by the service, the dispatcher and, through TMPDIR, the client, so all staging lands
    // under work and goes with it at the end.
    fs::create_directories(work / "stage");
    ::setenv("TMPDIR", (work / "stage").c_str(), 1);  // the client stages downloads here
    corvane::settings::SetTimeouts({10, 120, 120});

    int port = mztest::FreePort();
    auto* factory = CreateExchangeServerFactory();
    auto* store = factory->CreateSharedStorageService(corvane::common::protocol::HTTP, port);
    store->SetRootFolder((work / "root").c_str());
    store->SetTempFolder((work / "stage").c_str());
    auto* dispatcher = CreateDispatchServer((work / "stage").c_str());
    // The store is fully configured before it is wrapped and handed to the dispatcher; main does
    // not destroy it itself.
    dispatcher->AttachService(corvane::dispatch::ServicePtr(store));
    if (!dispatcher->Start("127.0.0.1")) return 1;
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    SHS_Context* context = SHS_CreateContext(url.c_str());

    std::printf("%8s %14s %14s %14s %10s %14s\n", "MiB", "upload MiB/s", "download MiB/s", "sendfile MiB/s", "ratio",
                "peak +KiB");
    // Each figure is the best of three rounds: the machine is shared, and the
    // best round is the one least disturbed by others.
    for (std::size_t mib : sizes) {
        fs::path file = work / "source.bin";
        // The shift turns MiB into bytes: 16 << 20 is 16777216.
        MakeFile(file, mib << 20);
        double upRate = 0, downRate = 0, anchorRate = 0;
        long peak = 0;
        for (int round = 0; round < 3; ++round) {
            anchorRate =
                std::max(anchorRate, mib / mztest::LoopbackCopy(file, work / "anchor.bin", mztest::AnchorSend::Sendfile));
            fs::remove(work / "anchor.bin");
            // Reset after the plain copy, so that its memory is not counted. The peak read next is
            // the baseline, and the later difference is what the upload and download added.
            ResetPeak();
            long base = PeakKiB();
            auto t0 = Clock::now();
            bool up = SHS_UploadFile(context, file.c_str(), "copy.bin", nullptr);
            auto t1 = Clock::now();
            bool down = SHS_DownloadFile(context, "copy.bin", (work / "back.bin").c_str(), nullptr);
            auto t2 = Clock::now();
            peak = std::max(peak, PeakKiB() - base);
            // The comparison runs after t2 is taken, so it costs the rates nothing, and a round
            // counts only if the bytes came back unchanged.
            if (!up || !down || !mztest::SameFiles(file, work / "back.bin")) {
                std::printf("transfer failed: %s\n", SHS_GetLastError(context));
                return 1;
            }
            upRate = std::max(upRate, mib / std::chrono::duration<double>(t1 - t0).count());
            downRate = std::max(downRate, mib / std::chrono::duration<double>(t2 - t1).count());
            // Removing both copies makes the next round create its files afresh instead of
            // overwriting them.
            fs::remove(work / "back.bin");
            SHS_DeleteFile(context, "copy.bin");
        }
        // The ratio sets the slower direction against the plain copy: 800 up, 600 down and 2000
        // plain give 0.30. The peak is the largest of the three rounds.
        std::printf("%8zu %14.1f %14.1f %14.1f %10.2f %14ld\n", mib, upRate, downRate, anchorRate,
                    std::min(upRate, downRate) / anchorRate, peak);
    }
    // The client goes first, then the dispatcher, then the factory that created the service.
    SHS_DestroyContext(context);
    DestroyDispatchServer(dispatcher);
    DestroyExchangeServerFactory(factory);
    fs::remove_all(work);
    return 0;
}
