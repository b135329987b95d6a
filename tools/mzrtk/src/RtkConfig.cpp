/*
 * Turns text into a checked RtkConfig. ParseConfig cuts a file's text into lines and hands each
 * pair to ApplySetting, which main also calls for command-line pairs, so both obey the same rules.
 * ApplySetting tries the table of texts, the table of numbers, ApplyStreamSetting and then the
 * engine's own settings; a key that none of them knows is an error. A refusal comes back as false
 * with the reason in error, to which ParseConfig adds the line number. Nothing is undone on
 * failure: the settings applied before the refused one stay in cfg.
 */
#include "RtkConfig.h"

#include <gnss/models/Troposphere.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <sstream>
#include <vector>

namespace mzrtk {

namespace {

// Limits a configuration value must keep to (docs/limits.md).
constexpr size_t kMaxQueue = 1 << 20;
constexpr long kMinSaveQueue = 4096, kMaxSaveQueue = 1L << 30;  // bytes
// Characters in one line of a configuration file, its comment included.
constexpr size_t kMaxLine = 4096;

// The '\r' is among the blanks, so a file with CRLF line ends reads like one with LF. A text of
// blanks alone gives an empty string.
std::string Trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

// The whole text must be the number: from_chars stops at the first character it cannot use, so
// "1.5m" is refused by the pointer test. It skips no blanks and ignores the locale, so the decimal
// sign is a point everywhere. "inf" and "nan" do parse, and isfinite turns them away.
bool Number(std::string_view s, double& v) {
    if (s.empty()) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

// A value too large for long comes back as an error code and is refused, not wrapped; "10.5" fails
// because the text does not end after the 10.
bool Integer(std::string_view s, long& v) {
    if (s.empty()) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

std::vector<std::string> Words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> w;
    for (std::string x; in >> x;) w.push_back(x);
    return w;
}

// The text is kept as written once its value has been checked to lie in 1 to 65535.
bool Port(std::string_view s, std::string& out) {
    long p = 0;
    if (!Integer(s, p) || p < 1 || p > 65535) return false;
    out = std::string(s);
    return true;
}

// "host:port" with the host required or not.
bool HostPort(std::string_view s, std::string& host, std::string& port, bool hostRequired) {
    // The last colon splits, so what follows it must be the port and everything before it is the
    // host.
    const auto c = s.rfind(':');
    if (c == std::string_view::npos) return false;
    host = std::string(s.substr(0, c));
    if (hostRequired && host.empty()) return false;
    if (host.find_first_of("/@ ") != std::string::npos) return false;
    return Port(s.substr(c + 1), port);
}

}  // namespace

bool ParseStreamUrl(std::string_view text, StreamUrl& out, std::string& error) {
    // Nothing of an earlier address may survive into this one, such as a user or a speed. The
    // reset also clears the format, which ApplyStreamSetting saves and puts back.
    out = StreamUrl{};
    const auto sep = text.find("://");
    if (sep == std::string_view::npos) {
        error = "a stream address starts with ntrip://, tcpcli://, tcpsvr://, file:// or serial://";
        return false;
    }
    const std::string_view scheme = text.substr(0, sep), rest = text.substr(sep + 3);
    // Sets the message and returns false, so that a caller can refuse in one statement. The
    // address is cut to 200 characters to keep the message short.
    auto bad = [&](const char* what) {
        error = std::string("bad ") + what + " address: " + std::string(text.substr(0, 200));
        return false;
    };
    if (scheme == "ntrip") {
        out.kind = StreamUrl::Kind::Ntrip;
        std::string_view r = rest;
        // The last '@' ends the user, so a user name may itself hold one: "a@b@host:2101/M" gives
        // the user "a@b".
        const auto at = r.rfind('@');
        if (at != std::string_view::npos) {
            out.user = std::string(r.substr(0, at));
            // A colon here would be the user:password form. It is refused without echoing the
            // address, so the password does not land in the message.
            if (out.user.find(':') != std::string::npos) {
                error = "an NTRIP password goes in a password file, not in the address";
                return false;
            }
            if (out.user.empty()) return bad("NTRIP");
            r = r.substr(at + 1);
        }
        const auto slash = r.find('/');
        if (slash == std::string_view::npos) return bad("NTRIP (no mount point)");
        out.mount = std::string(r.substr(slash + 1));
        // The mount point is a single name: a further slash, a blank, a query or a line break in
        // it is refused.
        if (out.mount.empty() || out.mount.find_first_of("/ ?#\r\n") != std::string::npos) return bad("NTRIP mount point");
        if (!HostPort(r.substr(0, slash), out.host, out.port, true)) return bad("NTRIP");
        return true;
    }
    if (scheme == "tcpcli") {
        out.kind = StreamUrl::Kind::TcpClient;
        if (!HostPort(rest, out.host, out.port, true)) return bad("TCP client");
        return true;
    }
    if (scheme == "tcpsvr") {
        out.kind = StreamUrl::Kind::TcpServer;
        if (!HostPort(rest, out.host, out.port, false)) return bad("TCP server");
        // With no address written the server listens on the loopback alone; to be reached from
        // other machines it needs one given explicitly.
        if (out.host.empty()) out.host = "127.0.0.1";
        return true;
    }
    if (scheme == "file") {
        out.kind = StreamUrl::Kind::File;
        std::string_view p = rest;
        const auto q = p.find('?');
        if (q != std::string_view::npos) {
            const std::string_view opt = p.substr(q + 1);
            p = p.substr(0, q);
            // Number writes straight into out.speed, and the range is tested right after it. Speed
            // is the one option taken, and 0 is allowed.
            if (opt.substr(0, 6) != "speed=" || !Number(opt.substr(6), out.speed) || out.speed < 0 || out.speed > 1e4)
                return bad("file (speed= takes 0 to 10000)");
        }
        if (p.empty()) return bad("file");
        out.path = std::string(p);
        return true;
    }
    if (scheme == "serial") {
        out.kind = StreamUrl::Kind::Serial;
        std::string_view p = rest;
        const auto c = p.rfind(':');
        if (c != std::string_view::npos) {
            long b = 0;
            if (!Integer(p.substr(c + 1), b)) return bad("serial (baud)");
            // Only these rates pass, so a slip such as 11520 is refused here and not when the
            // device is opened.
            static const long kRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
            bool known = false;
            for (long r : kRates) known = known || r == b;
            if (!known) return bad("serial (baud: 1200 to 921600)");
            out.baud = static_cast<int>(b);
            p = p.substr(0, c);
        }
        if (p.empty()) return bad("serial");
        out.path = std::string(p);
        return true;
    }
    error = "unknown stream kind '" + std::string(scheme.substr(0, 20)) + "'";
    return false;
}

// Not an exact inverse of ParseStreamUrl: a file's speed and a serial device's baud rate are left
// out, and a TCP server given without an address shows the loopback one filled in.
std::string DescribeUrl(const StreamUrl& u) {
    switch (u.kind) {
        case StreamUrl::Kind::Ntrip:
            return "ntrip://" + (u.user.empty() ? "" : u.user + "@") + u.host + ":" + u.port + "/" + u.mount;
        case StreamUrl::Kind::TcpClient:
            return "tcpcli://" + u.host + ":" + u.port;
        case StreamUrl::Kind::TcpServer:
            return "tcpsvr://" + u.host + ":" + u.port;
        case StreamUrl::Kind::File:
            return "file://" + u.path;
        case StreamUrl::Kind::Serial:
            return "serial://" + u.path;
        default:
            return "none";
    }
}

namespace {

// Settings that take a path or an address as written.
struct TextSetting {
    const char* key;
    // A pointer to member, so that one constant table serves whichever RtkConfig is passed in.
    std::string RtkConfig::*field;
};
// ApplySetting stores these values with no check at all, an empty one included; a path that cannot
// be used shows up only where it is opened.
const TextSetting kTextSettings[] = {
    {"rover-password-file", &RtkConfig::roverPasswordFile},
    {"base-password-file", &RtkConfig::basePasswordFile},
    {"pos-file", &RtkConfig::posFile},
    {"nmea-file", &RtkConfig::nmeaFile},
    {"rover-save-file", &RtkConfig::roverSaveFile},
    {"base-save-file", &RtkConfig::baseSaveFile},
    {"nmea-bind", &RtkConfig::nmeaBind},
};

// Settings that take a number in a range.
struct NumberSetting {
    const char* key;
    // Both bounds are themselves allowed.
    double lo, hi;
    // A function rather than a pointer to member, because most of these fields lie in structs
    // nested inside RtkConfig, which a single member pointer cannot reach.
    double& (*field)(RtkConfig&);
};
// The lambdas capture nothing, which is what lets them convert to the plain function pointers of
// the table. A new numeric setting needs just a row here.
const NumberSetting kNumberSettings[] = {
    {"elevation-mask", 0, 60, [](RtkConfig& c) -> double& { return c.realtime.Engine.ElevationMask; }},
    {"snr-mask", 0, 60, [](RtkConfig& c) -> double& { return c.realtime.Engine.SnrMask; }},
    {"ratio", 1, 100, [](RtkConfig& c) -> double& { return c.realtime.Engine.RatioThreshold; }},
    {"max-fixed-sigma", 0.001, 10, [](RtkConfig& c) -> double& { return c.realtime.Engine.MaxFixedSigma; }},
    {"max-base-latency", 0, 300, [](RtkConfig& c) -> double& { return c.realtime.MaxBaseLatency; }},
    {"max-age", 0, 600, [](RtkConfig& c) -> double& { return c.realtime.Engine.MaxAge; }},
    {"gga-interval", 0, 3600, [](RtkConfig& c) -> double& { return c.ggaInterval; }},
    {"base-antenna-height", -100, 100, [](RtkConfig& c) -> double& { return c.realtime.Engine.BaseUp; }},
    {"rover-antenna-height", -100, 100, [](RtkConfig& c) -> double& { return c.realtime.Engine.RoverUp; }},
    {"duration", 0, 1e7, [](RtkConfig& c) -> double& { return c.duration; }},
};

// The streams, their formats and queues, the NMEA port and the streams' date: the answer, or none for
// another setting.
std::optional<bool> ApplyStreamSetting(const std::string& key, const std::string& value, RtkConfig& cfg, std::string& error) {
    long n = 0;
    if (key == "rover" || key == "base") {
        // The address replaces the stream; the format set for it stays.
        StreamUrl& u = key == "rover" ? cfg.rover : cfg.base;
        // ParseStreamUrl resets the whole StreamUrl, so the format is carried across it. That lets
        // rover-format stand before or after rover.
        const StreamFormat f = u.format;
        if (!ParseStreamUrl(value, u, error)) return false;
        return u.format = f, true;
    }
    if (key == "rover-format" || key == "base-format") {
        StreamUrl& u = key == "rover-format" ? cfg.rover : cfg.base;
        // The comma form here and below assigns first and then returns the value after the comma.
        if (value == "rtcm3") return u.format = StreamFormat::Rtcm3, true;
        if (value == "ubx") return u.format = StreamFormat::Ubx, true;
        if (value == "qrl") return u.format = StreamFormat::Qrl, true;
        return error = key + " takes rtcm3, ubx or qrl", false;
    }
    if (key == "save-queue") {
        // Compared as a signed long before the cast; a negative number cast first would become a
        // huge size.
        if (!Integer(value, n) || n < kMinSaveQueue || n > kMaxSaveQueue)
            return error =
                       "save-queue takes " + std::to_string(kMinSaveQueue) + " to " + std::to_string(kMaxSaveQueue) + " bytes",
                   false;
        return cfg.saveQueue = static_cast<size_t>(n), true;
    }
    if (key == "nmea-port") {
        if (!Integer(value, n) || n < -1 || n > 65535) return error = "nmea-port takes -1 (none), 0 (any free) or a port", false;
        return cfg.nmeaPort = static_cast<int>(n), true;
    }
    if (key == "event-queue" || key == "client-queue") {
        // The test for less than 1 comes first, so the cast to size_t only sees positive numbers.
        // The upper limit is 1048576 entries.
        if (!Integer(value, n) || n < 1 || static_cast<size_t>(n) > kMaxQueue)
            return error = key + " takes 1 to " + std::to_string(kMaxQueue), false;
        (key == "event-queue" ? cfg.eventQueue : cfg.clientQueue) = static_cast<size_t>(n);
        return true;
    }
    if (key == "stream-time") {
        // YYYY/MM/DD HH:MM:SS, GPS time.
        int y, mo, d, h, mi;
        double s;
        char tail;
        // The %c after the seconds catches trailing text: "2024/05/01 12:00:00" converts 6 items,
        // the same with a "Z" behind it 7, and a missing field fewer than 6. The count is tested
        // first, so that the range tests read only variables that were filled.
        if (std::sscanf(value.c_str(), "%d/%d/%d %d:%d:%lf%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6 || y < 1980 || y > 2200 ||
            mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s >= 60)
            return error = "stream-time takes YYYY/MM/DD HH:MM:SS", false;
        cfg.streamTime = mzb::GpsSecondsOf(y, mo, d, h, mi, s);
        return true;
    }
    // Not this function's setting, which differs from false, a setting of its own with a value it
    // refuses.
    return std::nullopt;
}

}  // namespace

bool ApplySetting(const std::string& key, const std::string& value, RtkConfig& cfg, std::string& error) {
    for (const TextSetting& t : kTextSettings)
        if (key == t.key) return cfg.*t.field = value, true;
    double v = 0;
    for (const NumberSetting& t : kNumberSettings) {
        if (key != t.key) continue;
        // The number is parsed into a local and stored only after the range test, so a refused
        // value leaves the field as it was.
        if (!Number(value, v) || v < t.lo || v > t.hi) {
            error = key + " takes a number from " + std::to_string(t.lo) + " to " + std::to_string(t.hi);
            return false;
        }
        return t.field(cfg) = v, true;
    }
    // The condition asks whether there is an answer, not whether it is true: a refusal is returned
    // here as well, with its message already in error.
    if (const std::optional<bool> done = ApplyStreamSetting(key, value, cfg, error)) return *done;
    mzb::BaselineOptions& o = cfg.realtime.Engine;
    long n = 0;
    // Reads three numbers and writes them only when all are good. The distance from the Earth's
    // centre must be 6000 to 7000 km, which catches kilometres or degrees given for metres:
    // 4000000 3000000 4000000 lies at about 6403 km and passes, while the same in kilometres is
    // refused.
    auto xyz = [&](double& x, double& y, double& z) {
        const auto w = Words(value);
        double a[3];
        if (w.size() != 3 || !Number(w[0], a[0]) || !Number(w[1], a[1]) || !Number(w[2], a[2]) ||
            std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) < 6.0e6 ||
            std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) > 7.0e6) {
            error = key + " takes ECEF X Y Z in metres near the Earth's surface";
            return false;
        }
        x = a[0], y = a[1], z = a[2];
        return true;
    };
    if (key == "base-position") {
        if (!xyz(o.BaseX, o.BaseY, o.BaseZ)) return false;
        // The flag is raised only after the coordinates are stored, so it never announces a
        // position that was refused.
        return o.HaveBase = true, true;
    }
    if (key == "rover-position") {
        if (!xyz(cfg.realtime.RoverX, cfg.realtime.RoverY, cfg.realtime.RoverZ)) return false;
        return cfg.realtime.HaveRover = true, true;
    }
    if (key == "troposphere") {
        // A model by its code, or none.
        if (value == "off") return o.Troposphere = false, true;
        try {
            // The model made here is thrown away; the call serves to find out whether the code is
            // known, since an unknown one raises an exception.
            gnss::models::CreateTropoModelByCode(value);
        } catch (const std::exception&) {
            return error = "troposphere takes off, " + gnss::models::TropoModelCodes() + ", not " + value, false;
        }
        // Naming a model also switches the correction on, so it undoes an earlier "off". "off"
        // itself leaves the model's name as it was.
        return o.Troposphere = true, o.TropoModel = value, true;
    }
    if (key == "frequencies") {
        if (value != "1" && value != "2") return error = "frequencies takes 1 or 2", false;
        return o.Frequencies = value == "1" ? 1 : 2, true;
    }
    if (key == "systems") {
        // Letters in any order, with nothing between them: "GE" passes, "G,E" and "ge" do not.
        if (value.empty() || value.find_first_not_of("GREC") != std::string::npos)
            return error = "systems takes the letters G, R, E and C", false;
        return o.Systems = value, true;
    }
    if (key == "fix") {
        if (value != "on" && value != "off") return error = "fix takes on or off", false;
        return o.FixAmbiguities = value == "on", true;
    }
    if (key == "hold") {
        // Fix and hold after this many validated fixes in a row; off: each epoch validated afresh.
        if (value == "off") return o.Hold = false, true;
        if (!Integer(value, n) || n < 1 || n > 1000) return error = "hold takes off or a count of fixes from 1 to 1000", false;
        return o.Hold = true, o.HoldAfter = n, true;
    }
    if (key == "max-outage") {
        // Epoch intervals without data after which the ambiguities start afresh; 0: never.
        if (!Integer(value, n) || n < 0 || n > 100000) return error = "max-outage takes a count of epochs from 0", false;
        return o.MaxOutage = n, true;
    }
    if (key == "glonass-ar") {
        // GLONASS's ambiguities as integers: auto where both streams' receivers are of one make.
        using G = mzb::BaselineOptions::GlonassFixing;
        if (value == "auto") return o.GlonassAr = G::Auto, true;
        if (value == "on") return o.GlonassAr = G::On, true;
        if (value == "off") return o.GlonassAr = G::Off, true;
        return error = "glonass-ar takes auto, on or off", false;
    }
    // Reached when no table and no branch knew the key. The key is cut to 40 characters for the
    // message.
    error = "unknown setting '" + key.substr(0, 40) + "'";
    return false;
}

// Pairs take effect line by line, so a key given twice ends with its later value.
bool ParseConfig(std::string_view text, RtkConfig& cfg, std::string& error) {
    int number = 0;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // The last line may lack its newline: find then gives npos, the line is all that remains,
        // and the emptied text ends the loop.
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        // Blank and comment lines count too, so the number in a message matches what an editor
        // shows.
        ++number;
        if (line.size() > kMaxLine) {
            error = "line " + std::to_string(number) + ": longer than " + std::to_string(kMaxLine) + " characters";
            return false;
        }
        // A '#' anywhere starts a comment, even inside a value, so no path or name set from a file
        // can hold one. On the command line it can, as this step is not taken there.
        const auto hash = line.find('#');
        const std::string l = Trim(line.substr(0, hash));
        if (l.empty()) continue;
        const auto eq = l.find('=');
        if (eq == std::string::npos) {
            error = "line " + std::to_string(number) + ": no '=' in \"" + l.substr(0, 60) + "\"";
            return false;
        }
        std::string e;
        if (!ApplySetting(Trim(std::string_view(l).substr(0, eq)), Trim(std::string_view(l).substr(eq + 1)), cfg, e)) {
            error = "line " + std::to_string(number) + ": " + e;
            return false;
        }
    }
    return true;
}

}  // namespace mzrtk
