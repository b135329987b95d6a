// testglo.rtcm3 streamed 20 times over loopback NTRIP into one project (20
// sessions: source table, stream, file row, record set, epochs, sites and
// ephemerides), beside RTKLIB's convbin converting the same file 20 times.
// The caster is a thread of this program serving the file at once.
#include "receivers/MainThreadQueue.h"
#include "receivers/NtripClient.h"
#include "receivers/Socket.h"
#include "mztest/TestFolder.h"

#include "core/ProgramDatabase.h"
#include "mztest/ProjectCopy.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

constexpr int kSessions = 20;

std::string Testglo() { return std::string(MZ_TESTDATA_DIR) + "/rtcm3/testglo.rtcm3"; }

std::string FileBytes() {
    std::ifstream f(Testglo(), std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct Caster {
    TcpListener listener;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::string bytes = FileBytes();
    Caster() {
        listener.Listen("127.0.0.1", 0);
        thread = std::thread([this] {
            while (!stop) {
                TcpSocket s = listener.Accept(100);
                if (!s.IsOpen()) continue;
                try {
                    std::string request;
                    for (std::string line; (line = s.ReadLine(2000)) != "\r\n";) request += line;
                    if (request.rfind("GET / ", 0) == 0)
                        s.SendText(
                            "SOURCETABLE 200 OK\r\nSTR;MNT;B;RTCM 3.1;;2;GPS+GLO;;;0;0;0;1;;;B;N;0;\r\nENDSOURCETABLE\r\n");
                    else
                        s.SendText("ICY 200 OK\r\n" + bytes);
                } catch (const std::exception&) {
                }
            }
        });
    }
    ~Caster() {
        stop = true;
        thread.join();
    }
};

void BM_NtripSessionsIntoOneProject(benchmark::State& state) {
    const fs::path dir = mztest::MakeTempFolder("bench-ntrip-").string();
    auto project = mztest::OpenProjectCopy(dir / "p.wqa");
    auto param = mztest::OpenParamsCopy(dir / "Param.zqd");
    StreamClock() = [] { return EncodeGpsTime(2009, 12, 18, 23, 10, 0); };
    TQVX_MainThreadQueue::Instance().SetMainThread(std::this_thread::get_id());
    Caster caster;
    int64_t epochs = 0;
    for (auto _ : state) {
        for (int k = 0; k < kSessions; ++k) {
            TQVX_NTRIP_Client client("127.0.0.1", std::to_string(caster.listener.Port()), project.get(), param.get());
            bool ended = false;
            client.AddMountPoint("MNT", {}, [&](uint32_t n, const RStreamMessage*) { ended |= n == kStreamEndedMessage; });
            while (!ended) TQVX_MainThreadQueue::Instance().ProcessPending(5);
        }
    }
    dao::Variant v;
    project->QueryValueBound("SELECT Count(*) FROM Epochs", {}, 0, v);
    epochs = v.AsInt32();
    project->QueryValueBound("SELECT Count(*) FROM Recordset", {}, 0, v);
    state.counters["recordsets"] = v.AsInt32();
    state.counters["epochs"] = static_cast<double>(epochs);
    project.reset();
    param.reset();
    fs::remove_all(dir);
}
BENCHMARK(BM_NtripSessionsIntoOneProject)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Convbin20Times(benchmark::State& state) {
    const fs::path dir = mztest::MakeTempFolder("bench-convbin-").string();
    const std::string cmd =
        "convbin -r rtcm3 -tr 2009/12/18 23:10:00 -o '" + (dir / "s.obs").string() + "' '" + Testglo() + "' >/dev/null 2>&1";
    for (auto _ : state)
        for (int k = 0; k < kSessions; ++k) {
            const int rc = std::system(cmd.c_str());
            if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0) state.SkipWithError("convbin failed");
        }
    fs::remove_all(dir);
}
BENCHMARK(BM_Convbin20Times)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
