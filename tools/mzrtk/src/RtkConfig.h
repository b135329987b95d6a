// mzrtk's settings: stream addresses and the configuration file.
//
// Streams, in the NTRIP client's terms (host, port, mount point, login):
//   ntrip://[user@]host:port/mount   an NTRIP 1 caster's mount point (the
//                                    password from a file, never the address)
//   tcpcli://host:port               a TCP server to connect to
//   tcpsvr://[address]:port          a TCP port to listen on (127.0.0.1 when
//                                    no address), one peer at a time
//   file://path[?speed=F]            a recorded stream replayed at F times its
//                                    own pace (1 by default, 0 as fast as read)
//   serial://device[:baud]           a serial port or pseudo-terminal (115200)
// What each stream is written in: rover-format / base-format, rtcm3 (MSM
// or legacy), ubx or qrl (the native log).
// The configuration file: "key = value" lines, '#' starts a comment.
#pragma once

#include "Baseline.h"
#include "Realtime.h"
#include "StreamDecode.h"

#include <string>
#include <string_view>

namespace mzrtk {

struct StreamUrl {
    enum class Kind { None, Ntrip, TcpClient, TcpServer, File, Serial };
    Kind kind = Kind::None;
    std::string host, port, mount, user, path;
    double speed = 1;  // file replay
    int baud = 115200;
    StreamFormat format = StreamFormat::Rtcm3;  // rover-format / base-format
    // An NTRIP mount point is sent the solution's GGA (a network RTK one needs
    // it); the desktop's register says so per mount point.
    bool gga = true;
};

// False with a message naming the fault for an address of none of the forms.
bool ParseStreamUrl(std::string_view text, StreamUrl& out, std::string& error);
std::string DescribeUrl(const StreamUrl& u);  // for messages, without secrets

struct RtkConfig {
    StreamUrl rover, base;
    std::string roverPasswordFile, basePasswordFile;
    // The configuration files read (-c): inputs no output may replace.
    std::vector<std::string> configFiles;
    // A program's own (the desktop's register keeps them protected): used
    // when no password file is named; never a key of the configuration.
    std::string roverPassword, basePassword;
    mzb::RealtimeOptions realtime;
    std::string posFile, nmeaFile;
    // Each input stream's bytes, exactly as read, saved to a file (none when empty).
    std::string roverSaveFile, baseSaveFile;
    std::string nmeaBind = "127.0.0.1";
    int nmeaPort = -1;        // -1 none, 0 a free port (told on standard error)
    double ggaInterval = 10;  // s between GGA sentences sent to an NTRIP caster; 0 none
    // GPS time the stream is dated near (MSM carries the time of week only):
    // the current time when 0.
    double streamTime = 0;
    size_t eventQueue = 4096;     // decoded epochs and messages waiting for the solver
    size_t clientQueue = 256;     // NMEA lines waiting for one TCP client
    size_t saveQueue = 16 << 20;  // bytes waiting for one saved stream's file
    double duration = 0;          // s to run; 0 until the inputs end or a signal
};

// The configuration text into cfg (keys it does not set keep their values).
// False with "line N: ..." for an unknown key or a bad value.
bool ParseConfig(std::string_view text, RtkConfig& cfg, std::string& error);
// One "key = value" setting (the command line's --set and the file's lines).
bool ApplySetting(const std::string& key, const std::string& value, RtkConfig& cfg, std::string& error);

}  // namespace mzrtk
