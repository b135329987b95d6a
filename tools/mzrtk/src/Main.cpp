// mzrtk: real-time kinematic positioning of a rover against a base's
// corrections, from streams to a .pos log and NMEA.
#include "RtkServer.h"
#include "utils/OutputCheck.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// The handler and the watch thread in main share this flag, and volatile sig_atomic_t is the type
// a signal handler may write portably. 0 means that no signal has come.
volatile std::sig_atomic_t gSignal = 0;
// Nothing but a store: the handler may interrupt a thread that holds a lock, so stopping the
// server from here could deadlock. The watch thread does that work instead.
void OnSignal(int s) { gSignal = s; }

const char* kUsage =
    "usage: mzrtk [-c CONFIG] [KEY=VALUE ...]\n"
    "  The settings of the configuration file, each also as KEY=VALUE after it:\n"
    "  rover, base          stream addresses: ntrip://[user@]host:port/mount, tcpcli://host:port,\n"
    "                       tcpsvr://[address]:port, file://path[?speed=F], serial://device[:baud]\n"
    "  rover-format, base-format rtcm3|ubx|qrl  what the stream is written in (rtcm3: MSM or 1004/1012;\n"
    "                          qrl: the program's native log)\n"
    "  rover-password-file, base-password-file  an NTRIP mount point's password (first line)\n"
    "  base-position X Y Z  the base's mark (ECEF m); else its 1005/1006 messages\n"
    "  rover-position X Y Z the rover's approximate position; else its own 1005/1006, else the base's\n"
    "  pos-file, nmea-file  the solution log (RTKLIB .pos) and the NMEA sentences (GGA, RMC, GST)\n"
    "  rover-save-file, base-save-file  each input stream's bytes as received, saved to a file\n"
    "  save-queue BYTES     bytes waiting for each saved stream's file (16777216; the oldest dropped beyond)\n"
    "  nmea-port N, nmea-bind ADDRESS  NMEA to TCP clients (0 any free port; 127.0.0.1 by default)\n"
    "  elevation-mask, frequencies 1|2, systems GREC, ratio, max-fixed-sigma, fix on|off,\n"
    "  snr-mask DBHZ (a band whose phase a receiver gives weaker is left out of that epoch at that end:\n"
    "  MSM4 to MSM7's CNR, UBX's C/N0; 0 none, by default)\n"
    "  troposphere off|SAAS|NEIL|... (the model by its code, as mzbaseline --tropo; SAAS by default)\n"
    "  hold off|N (fix and hold after N validated fixes in a row; off by default)\n"
    "  max-outage N (ambiguities started afresh after more than N epochs without data; 5, 0 never)\n"
    "  max-age S (30: the oldest base epoch a rover epoch is solved with, the age of the corrections)\n"
    "  glonass-ar auto|on|off (auto: GLONASS's ambiguities fixed as integers where both streams' receivers are\n"
    "    of one make, a UBX stream u-blox, an RTCM 3 station by its 1033; their inter-frequency biases alike)\n"
    "  max-base-latency S (1: how long a rover epoch waits for the base's epoch of its time)\n"
    "  gga-interval S (10: the rover's position to a network caster, from the start), event-queue N, client-queue N\n"
    "  base-antenna-height, rover-antenna-height, stream-time YYYY/MM/DD HH:MM:SS, duration S\n"
    "Exit codes: 0 done, 1 failure, 2 usage.\n";

}  // namespace

// Arguments are taken strictly from left to right into one RtkConfig, so a later setting replaces
// an earlier one: with "-c a.conf ratio=2.5" the 2.5 wins over the file's ratio, and in the other
// order the file wins. The server is built only after the whole command line was accepted.
int main(int argc, char** argv) {
    mzrtk::RtkConfig cfg;
    std::string error;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if (a == "-c") {
            if (i + 1 >= argc) {
                std::cerr << "mzrtk: -c needs a file\n" << kUsage;
                return 2;
            }
            // The increment consumes the path, so that the loop does not take it for a KEY=VALUE
            // argument.
            const std::string path = argv[++i];
            if (const std::string why = outputcheck::NotRegularFile(path); !why.empty()) {
                std::cerr << "mzrtk: " << path << ": " << why << "\n";
                return 1;
            }
            std::ifstream in(path, std::ios::binary);
            if (!in) {
                std::cerr << "mzrtk: cannot read " << path << "\n";
                return 1;
            }
            std::ostringstream text;
            text << in.rdbuf();
            // A file that cannot be read exits with 1 above; one whose text is refused counts as
            // wrong usage and exits with 2.
            if (!mzrtk::ParseConfig(text.str(), cfg, error)) {
                std::cerr << "mzrtk: " << path << ": " << error << "\n";
                return 2;
            }
            cfg.configFiles.push_back(path);
            continue;
        }
        const auto eq = a.find('=');
        if (eq == std::string::npos || eq == 0 || !mzrtk::ApplySetting(a.substr(0, eq), a.substr(eq + 1), cfg, error)) {
            std::cerr << "mzrtk: " << (eq == std::string::npos || eq == 0 ? "not KEY=VALUE: " + a : error) << "\n" << kUsage;
            return 2;
        }
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // Writing to a socket whose other end has closed would otherwise raise SIGPIPE and end the
    // whole process; ignored, the write fails with an error that the sender can handle.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        mzrtk::RtkServer server(cfg);
        // the outputs, checked against the inputs by the server, follow a link the user gave
        for (const std::string& note : outputcheck::LinkNotes({cfg.posFile, cfg.nmeaFile, cfg.roverSaveFile, cfg.baseSaveFile}))
            std::cerr << "mzrtk: " << note << std::endl;
        // Set before Start, so that a notice raised as soon as the server runs already has
        // somewhere to go.
        server.OnNotice = [](const std::string& t) { std::cerr << "mzrtk: " << t << std::endl; };
        // The port is asked of the server rather than of the configuration: with nmea-port 0 the
        // number is known only once the listener is bound.
        if (server.NmeaPort() >= 0) std::cerr << "mzrtk: NMEA on port " << server.NmeaPort() << std::endl;
        server.Start();
        // Turns the signal flag into a call of Stop on an ordinary thread, at most about 50 ms
        // after the signal. It also calls Stop when the server ended by itself, because its loop
        // ends the same way.
        std::thread watch([&] {
            while (!gSignal) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            server.Stop();
        });
        server.Wait();
        // With no signal the flag would stay 0, the watch thread would loop for ever and the join
        // below would never return. A real signal's number is kept.
        gSignal = gSignal ? gSignal : -1;
        watch.join();
        const auto s = server.Summary();
        // The value at rank p of the sorted copy (v is taken by value, so the summary keeps its
        // order). Of 200 latencies p = 0.99 takes index 198; the min keeps p = 1 inside the
        // vector, and an empty one gives 0.
        auto pct = [](std::vector<double> v, double p) {
            if (v.empty()) return 0.0;
            std::sort(v.begin(), v.end());
            return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
        };
        std::cerr << "mzrtk: rover epochs " << s.engine.RoverEpochs << ", base epochs " << s.engine.BaseEpochs << ", solved "
                  << s.engine.Solved << ", fixed " << s.engine.Fixed << ", no solution " << s.engine.NoSolution << ", unmatched "
                  << s.engine.Unmatched << ", base restarts " << s.engine.Restarts << ", dropped events " << s.droppedEvents
                  << ", dropped NMEA lines " << s.droppedNmea << ", latency median " << pct(s.latencyMs, 0.5) << " ms, 99% "
                  << pct(s.latencyMs, 0.99) << " ms" << std::endl;
        for (const auto& saved : s.saved) std::cerr << "mzrtk: " << mzrtk::DescribeSaved(saved) << std::endl;
        // Tested after the counts are printed, so that a run that broke off still reports what it
        // did.
        if (!s.failure.empty()) {
            std::cerr << "mzrtk: stopped: " << s.failure << std::endl;
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "mzrtk: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
