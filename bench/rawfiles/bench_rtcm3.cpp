// A 50 MB RTCM 3 stream (RTKLIB's testglo.rtcm3 re-framed over and over with
// its epochs shifted on) decoded into epochs, parser and epoch assembly
// without a project, beside RTKLIB's convbin converting the same bytes to
// RINEX in the same run. Both report bytes per second.
#include "rawfiles/NativeLogReader.h"
#include "rawfiles/QrlFraming.h"
#include "gnss/files/RtcmBits.h"
#include "gnss/files/RtcmMsm.h"
#include "mztest/RtcmTestStreams.h"
#include "rawfiles/RtcmParser.h"
#include "rawfiles/RtcmStreamReader.h"
#include "mztest/TestFolder.h"

#include "core/ProgramDatabase.h"
#include "mztest/ProjectCopy.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

using namespace qvx;

namespace {

// 52428800 bytes; Stream stops adding copies once it has at least this many.
constexpr size_t kTarget = 50u << 20;

// Writes the low n bits of v from bit pos on, highest bit first, as RTCM numbers them. Zero bits
// are cleared as well as ones set, so an old value is fully replaced and its neighbours stay. With
// pos 6, n 3 and v 5, the bits 1 and 0 end byte 0 and the last 1 becomes the top bit of byte 1.
void PutBits(uint8_t* p, int pos, int n, uint64_t v) {
    for (int i = 0; i < n; ++i) {
        const int bit = pos + i;
        const uint8_t mask = static_cast<uint8_t>(0x80 >> (bit % 8));
        if ((v >> (n - 1 - i)) & 1u)
            p[bit / 8] |= mask;
        else
            p[bit / 8] &= static_cast<uint8_t>(~mask);
    }
}

uint64_t GetBits(const uint8_t* p, int pos, int n) { return rtcm::GetBits(p, pos, n, 1); }

// Built on the first call and kept until the program ends, so the benchmarks share the same bytes
// and callers may hold the reference. Callers fetch it before their timed loops.
const std::vector<uint8_t>& Stream() {
    static const std::vector<uint8_t> stream = [] {
        std::ifstream f(std::string(MZ_TESTDATA_DIR) + "/rtcm3/testglo.rtcm3", std::ios::binary);
        const std::vector<uint8_t> in{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
        std::vector<std::vector<uint8_t>> frames;
        // Six bytes are the shortest frame, three of header and three of CRC, so the length bytes
        // read below are always inside the input.
        for (size_t i = 0; i + 6 <= in.size();) {
            // The payload length is 10 bits: the low two of the second byte, then the third. D3 00
            // 13 means 19 bytes of payload and a frame of 25. Zero marks a byte that can't start a
            // frame.
            const size_t len = in[i] == 0xD3 ? (((in[i + 1] & 3u) << 8) | in[i + 2]) + 6 : 0;
            if (len && i + len <= in.size()) {
                frames.emplace_back(in.begin() + static_cast<long>(i), in.begin() + static_cast<long>(i + len));
                i += len;
            } else {
                // Moves on a single byte, so that a frame starting inside the skipped data is
                // still found.
                ++i;
            }
        }
        std::vector<uint8_t> out;
        // The last copy can pass the target by less than one input file, so the buffer never has
        // to grow.
        out.reserve(kTarget + in.size());
        for (int copy = 0; out.size() < kTarget; ++copy) {
            // Each copy 190 s after the one before, in runs of 100 copies.
            const uint64_t shiftMs = static_cast<uint64_t>(copy % 100) * 190000;
            // The frame is taken by value: each shift applies to the original times and doesn't
            // add up from copy to copy. Copy 3 is moved by 570000 ms, and copy 100 starts again at
            // 0.
            for (auto frame : frames) {
                uint8_t* payload = frame.data() + 3;
                const uint64_t number = GetBits(payload, 0, 12);
                // The epoch time follows the 12-bit message number and 12-bit station number,
                // hence bit 24. The GPS messages count milliseconds of the week in 30 bits, the
                // GLONASS ones milliseconds of the day in 27, so each wraps at its own limit: a
                // GLONASS time of 86300000 moved by 190000 becomes 90000. Other messages keep
                // their content.
                if (number == 1003 || number == 1004)
                    PutBits(payload, 24, 30, (GetBits(payload, 24, 30) + shiftMs) % 604800000);
                else if (number == 1011 || number == 1012)
                    PutBits(payload, 24, 27, (GetBits(payload, 24, 27) + shiftMs) % 86400000);
                // The CRC covers the header and payload and is stored high byte first. It must be
                // computed after the time is changed, or the frame would no longer match it.
                const size_t body = frame.size() - 3;
                const uint32_t c = rtcm::Crc24q(frame.data(), body);
                frame[body] = static_cast<uint8_t>(c >> 16);
                frame[body + 1] = static_cast<uint8_t>(c >> 8);
                frame[body + 2] = static_cast<uint8_t>(c);
                out.insert(out.end(), frame.begin(), frame.end());
            }
        }
        return out;
    }();
    return stream;
}

// The bytes through the parser into epochs without a project, start time given.
void DecodeIntoEpochs(benchmark::State& state, const std::vector<uint8_t>& bytes, gnss::models::GpsTime start) {
    // Counted over all iterations and divided by their number at the end, so the counter shows the
    // epochs of one pass.
    int64_t epochs = 0;
    for (auto _ : state) {
        // A new epoch and parser for each pass, so nothing decoded earlier carries over. The epoch
        // is declared first because the parser is given its address, and so it is destroyed last.
        TQVX_Epoch epoch(nullptr, nullptr, true);
        TQVX_RTCM_Parser parser(2, nullptr, nullptr, &epoch, RFileInfo{}, start);
        parser.OnEpoch = [&](TQVX_CustomEpoch& e) { epochs += e.SlotCount() > 0; };
        for (size_t at = 0; at < bytes.size();) {
            // A chunk is never larger than the parser's free space or the bytes left. The loop
            // moves on only while FreeSpace is above zero after each AddData.
            const int n = std::min<int>({8192, parser.FreeSpace(), static_cast<int>(bytes.size() - at)});
            parser.AddData(bytes.data() + at, n);
            at += static_cast<size_t>(n);
        }
        std::vector<int32_t> ids;
        // Called while OnEpoch is still set, so an epoch handed out at the end is counted too.
        parser.Finish(ids);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["epochs"] = static_cast<double>(epochs) / static_cast<double>(state.iterations());
}

// The observation messages carry a time of week or of day but no date, so the start time has to be
// supplied.
void BM_ParserIntoEpochs(benchmark::State& state) { DecodeIntoEpochs(state, Stream(), EncodeGpsTime(2009, 10, 2, 23, 10, 0)); }
BENCHMARK(BM_ParserIntoEpochs)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ConvbinSameBytes(benchmark::State& state) {
    const auto& bytes = Stream();
    const std::filesystem::path dir = mztest::MakeTempFolder("bench-rtcm3-").string();
    const std::string in = (dir / "s.rtcm3").string();
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The -tr option gives convbin the approximate date that the stream lacks.
    const std::string cmd =
        "convbin -r rtcm3 -tr 2009/10/02 23:00:00 -o '" + (dir / "s.obs").string() + "' '" + in + "' >/dev/null 2>&1";
    for (auto _ : state) {
        const int rc = std::system(cmd.c_str());
        // The exit code is meaningful only if the process ended normally, so that is tested first.
        if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0) state.SkipWithError("convbin failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    std::filesystem::remove_all(dir);
}
// The work is done in a child process, so wall time is measured; this process's own CPU time would
// leave it out.
BENCHMARK(BM_ConvbinSameBytes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The stream's first 20000 epochs written as a native log (time, satellite
// list, C/A code, L1 phase, signal-to-noise), imported into a project.
std::string Message(std::string_view id, const std::string& data) { return FrameQrlMessage(IdIndex(id), data); }

// Copies the value's bytes as they lie in memory, in the machine's own byte order: a double gives
// 8 characters, and uint16_t 2009 gives D9 07 on a little-endian machine. T must be trivially
// copyable.
template <class T>
std::string Raw(T v) {
    std::string s(sizeof v, '\0');
    std::memcpy(s.data(), &v, sizeof v);
    return s;
}

void BM_NativeLogImport(benchmark::State& state) {
    const auto& bytes = Stream();
    std::string log;
    int epochs = 0;
    {
        TQVX_Epoch epoch(nullptr, nullptr, true);
        const gnss::models::GpsTime start = EncodeGpsTime(2009, 10, 2, 23, 10, 0);
        TQVX_RTCM_Parser parser(2, nullptr, nullptr, &epoch, RFileInfo{}, start);
        gnss::models::GpsTime last = 0;
        parser.OnEpoch = [&](TQVX_CustomEpoch& e) {
            // One epoch a second in time order, as a receiver logs them.
            if (epochs >= 20000 || e.GPSTime <= last) return;
            // Remembering the last time kept drops repeated epochs and those that step back, as
            // when the stream's shift returns to zero after 100 copies.
            last = e.GPSTime;
            ++epochs;
            std::string si, rc, pc, ec;
            for (int i = 0; i < e.SlotCount(); ++i) {
                const ObsSlotRecord& s = e.Slot(i);
                // A slot is skipped before any of the four lists grows, so entry i belongs to the
                // same satellite in each of them.
                if (!((s.Present >> 1) & 1u)) continue;
                // GLONASS satellites are numbered by frequency channel: channel -7 becomes 38 and
                // channel 6 becomes 51. Other systems use Sat as it is.
                si += static_cast<char>(gnss::SatSystemOf(s.System) == gnss::SatSystem::Glonass ? 45 + s.GlonassK : s.Sat);
                // The range is written as a travel time: 20986000 m becomes about 0.07 s. The
                // phase on the next line is stored unconverted.
                rc += Raw(s.Items[0].value / gnss::kSpeedOfLight);
                pc += Raw(s.Items[1].value);
                ec += static_cast<char>(s.Items[0].quality);
            }
            // The satellite list comes before the measurements, which have no satellite numbers of
            // their own and are matched to it by position.
            log += Message("~~", Raw(static_cast<uint32_t>(gnss::models::GpsTimeOfDay(e.GPSTime) / 10))) + Message("SI", si) +
                   Message("RC", rc) + Message("PC", pc) + Message("EC", ec) + Message("||", "");
        };
        // Decoding stops once 20000 epochs are collected; the rest of the stream isn't needed.
        for (size_t at = 0; at < bytes.size() && epochs < 20000;) {
            const int n = std::min<int>({8192, parser.FreeSpace(), static_cast<int>(bytes.size() - at)});
            parser.AddData(bytes.data() + at, n);
            at += static_cast<size_t>(n);
        }
        // The epochs carry only a time of day, so the date goes in front of them all. The braces
        // build a string of exactly three bytes, 10, 2 and 0; a C string literal would end at the
        // zero.
        log = Message("RD", Raw(uint16_t{2009}) + std::string{10, 2, 0}) + log;
    }
    const std::filesystem::path dir = mztest::MakeTempFolder("bench-qrl-").string();
    const std::string path = (dir / "log.qrl").string();
    std::ofstream(path, std::ios::binary) << log;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = mztest::OpenProjectCopy(dir / "p.wqa");
        // Without this index the import has no RecID entries to maintain as it adds epochs.
        db->Execute("DROP INDEX [RecID] ON [Epochs]");
        RFileInfo info;
        info.FileName = path;
        info.ShortName = "log.qrl";
        TQVX_QRL_Reader reader(info, nullptr, db.get());
        reader.Init();
        // Positions are switched off before Import, so the time is that of reading and storing the
        // log.
        reader.ComputePositions = false;
        state.ResumeTiming();
        reader.Import();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * log.size()));
    state.counters["epochs"] = epochs;
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_NativeLogImport)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A hostile stream: 2000 GPS ephemeris frames of random bodies (valid CRCs),
// 134 KB, imported into a project through the stream reader, beside the
// import of as many bytes of a real stream (testglo.rtcm3 re-framed, with
// its 1005, 1019 and 1020 messages), the anchor. Each random frame once
// rebuilt the ephemeris store's index over a window its random week
// stretched across decades (19.9 s for the 2000). convbin 2.4.3 crashes on
// the random frames, so it cannot be the anchor here.
struct BenchFiles {
    // Declared first so that the folder exists when the constructor writes the two files into it.
    std::filesystem::path dir = mztest::MakeTempFolder("bench-rtcm3-eph-");
    std::string random, real;
    BenchFiles() {
        const std::vector<uint8_t> out = rtcmtest::RandomEphemerisFrames(2000);
        random = (dir / "random.rtcm3").string();
        std::ofstream(random, std::ios::binary)
            .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
        const auto& stream = Stream();
        real = (dir / "real.rtcm3").string();
        // Cut to the byte length of the random file, so the two imports can be compared directly;
        // the last frame may be incomplete.
        std::ofstream(real, std::ios::binary)
            .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(out.size()));
    }
    // Runs at program exit, since Files holds a static object, and also removes the MSM stream and
    // convbin's output from it.
    ~BenchFiles() { std::filesystem::remove_all(dir); }
};
const BenchFiles& Files() {
    static const BenchFiles files;
    return files;
}

// Shared by both imports so that they differ only in the file's content. Opening the project and
// Init are outside the timing, leaving ImportFile alone to be measured.
void ImportStream(benchmark::State& state, const std::string& path) {
    const std::filesystem::path dir = mztest::MakeTempFolder("bench-rtcm3-db-");
    for (auto _ : state) {
        state.PauseTiming();
        auto db = mztest::OpenProjectCopy(dir / "p.wqa");
        RFileInfo info;
        info.FileName = path;
        info.ShortName = std::filesystem::path(path).filename().string();
        info.Size = static_cast<int64_t>(std::filesystem::file_size(path));
        // A fixed date is given instead of the file's own, which would be the moment the benchmark
        // wrote it and would change from run to run.
        info.FileTime = gnss::models::GpsTimeToDateTime(EncodeGpsTime(2009, 12, 19, 0, 0, 0));
        TQVX_QRL_RTCM_StreamReader reader(info, db.get());
        reader.Init();
        state.ResumeTiming();
        reader.ImportFile();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(path)));
    std::filesystem::remove_all(dir);
}

void BM_RandomEphemerisImport(benchmark::State& state) { ImportStream(state, Files().random); }
BENCHMARK(BM_RandomEphemerisImport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_RealStreamImportSameSize(benchmark::State& state) { ImportStream(state, Files().real); }
BENCHMARK(BM_RealStreamImportSameSize)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// GMSD7's MSM7 of four systems (its BeiDou times moved 14 s back, so that
// convbin reads every system too) repeated to 20 MB with the epochs moved
// on, decoded into epochs without a project, beside convbin on the same
// bytes in the same run.
const std::string& MsmFile() {
    static const std::string path = [] {
        const auto in =
            rtcmtest::WithBeidouTime(rtcmtest::ReadStream(std::string(MZ_TESTDATA_DIR) + "/rtcm3/GMSD7_20121014.rtcm3"));
        std::vector<uint8_t> out;
        for (int copy = 0; out.size() < (20u << 20); ++copy) {
            // Copy 99 is moved the furthest, by 25443000 ms or about 7 hours; copy 100 starts
            // again at 0.
            const uint64_t shift = static_cast<uint64_t>(copy % 100) * 257000;  // ms
            const auto moved = rtcmtest::Reframe(in, [&](std::vector<uint8_t>& p) {
                const int n = rtcm::MessageNumber(p);
                // Messages other than MSM are passed on with their payload unchanged.
                if (rtcm::MsmType(n) == 0) return;
                uint64_t t = GetBits(p.data(), 24, 30);
                // In a GLONASS MSM the 30-bit time is a 3-bit day of the week above a 27-bit time
                // of day. This mask selects the lower part, so the day is kept and only the time
                // wraps: 86300000 + 257000 becomes 157000. The other systems count milliseconds
                // through the week.
                const uint64_t tod = (1u << 27) - 1;
                t = rtcm::MsmSystem(n) == gnss::SatSystem::Glonass ? (t & ~tod) | (((t & tod) + shift) % 86400000)
                                                                   : (t + shift) % 604800000;
                rtcmtest::PutBits(p, 24, 30, t);
            });
            out.insert(out.end(), moved.begin(), moved.end());
        }
        // The first use of Files also writes the random and real streams. Callers ask for MsmFile
        // before their timed loops, so none of this is measured.
        const std::string p = (Files().dir / "msm.rtcm3").string();
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
        return p;
    }();
    return path;
}

void BM_MsmIntoEpochs(benchmark::State& state) {
    // The vector read here is a temporary that lives until DecodeIntoEpochs returns, so passing it
    // by reference is enough.
    DecodeIntoEpochs(state, rtcmtest::ReadStream(MsmFile()), EncodeGpsTime(2012, 10, 14, 0, 0, 0));
}
BENCHMARK(BM_MsmIntoEpochs)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ConvbinMsm(benchmark::State& state) {
    const std::string& path = MsmFile();
    // The output goes beside the input, in the folder that BenchFiles deletes, so nothing is
    // removed here.
    const std::string cmd = "convbin -r rtcm3 -tr 2012/10/14 00:00:00 -o '" + path + ".obs' '" + path + "' >/dev/null 2>&1";
    for (auto _ : state) {
        const int rc = std::system(cmd.c_str());
        if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0) state.SkipWithError("convbin failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(path)));
}
BENCHMARK(BM_ConvbinMsm)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
