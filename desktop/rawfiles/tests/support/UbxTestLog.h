// u-blox raw logs for tests: RXM-RAWX and RXM-SFRBX frames written from
// u-blox's protocol description (the real epochs of RINEX files, and the
// subframes of a real RXM-SFRB log), and convbin's reading of a log as a
// RINEX 3.04 file, read back epoch by epoch.
#pragma once

#include "mztest/GnssTestFiles.h"
#include "gnss/TimeScales.h"
#include "platform/Process.h"
#include "gnss/models/Constants.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace ubxtest {

using namespace qvx;
namespace fs = std::filesystem;

struct Value {
    double v = 0;
    int lli = 0;
};
struct RnxEpoch {
    gnss::models::GpsTime time = 0;
    double seconds = 0;                                        // the epoch line's seconds as written
    std::map<std::string, std::map<std::string, Value>> sats;  // "G05" -> "C1C" -> value
};
struct Rnx {
    std::vector<RnxEpoch> epochs;
    std::map<std::string, int> glonassK;  // "R01" -> frequency slot
};

// A RINEX 3 observation file (convbin's output or a real file).
inline Rnx ReadRinex3(const std::string& path) {
    Rnx out;
    std::map<char, std::vector<std::string>> types;
    char continued = 0;
    bool body = false;
    for (const std::string& line : gnsstest::ReadLines(path)) {
        if (!body) {
            const std::string label = line.size() > 60 ? line.substr(60) : "";
            if (label.rfind("SYS / # / OBS TYPES", 0) == 0) {
                const char sys = line[0] != ' ' ? line[0] : continued;
                continued = sys;
                std::istringstream in(line.substr(7, 53));
                for (std::string c; in >> c;) types[sys].push_back(c);
            } else if (label.rfind("GLONASS SLOT / FRQ #", 0) == 0) {
                for (size_t at = 4; at + 6 <= 60; at += 7) {
                    const std::string sat = line.substr(at, 3);
                    if (sat[0] != 'R') continue;
                    out.glonassK[sat] = std::stoi(line.substr(at + 4, 2));
                }
            }
            body = label.rfind("END OF HEADER", 0) == 0;
            continue;
        }
        if (line.empty()) continue;
        if (line[0] == '>') {
            RnxEpoch e;
            e.seconds = std::stod(line.substr(18, 11));
            e.time = EncodeGpsTime(std::stoi(line.substr(2, 4)), std::stoi(line.substr(7, 2)), std::stoi(line.substr(10, 2)),
                                   std::stoi(line.substr(13, 2)), std::stoi(line.substr(16, 2)), std::stod(line.substr(18, 11)));
            out.epochs.push_back(e);
            continue;
        }
        if (out.epochs.empty()) continue;
        const std::string sat = line.substr(0, 3);
        const auto& codes = types[sat[0]];
        auto& obs = out.epochs.back().sats[sat];
        for (size_t k = 0; k < codes.size(); ++k) {
            const size_t at = 3 + 16 * k;
            if (line.size() <= at) break;
            const std::string f = line.substr(at, 14);
            if (f.find_first_not_of(' ') == std::string::npos) continue;
            Value v;
            v.v = std::stod(f);
            v.lli = line.size() > at + 14 && line[at + 14] != ' ' ? line[at + 14] - '0' : 0;
            obs[codes[k]] = v;
        }
    }
    return out;
}

// convbin -r ubx of a log, as RINEX 3.04 with Doppler and signal strength.
inline Rnx Convbin(const std::string& log, const fs::path& work) {
    int code = 0;
    // its progress lines go to /dev/null
    platform::RunAndWait("/bin/sh", {"-c", "convbin -r ubx -v 3.04 -od -os -o cv.obs -n cv.nav \"$0\" 2>/dev/null", log},
                         platform::SW_HIDE, 60000, work.string(), &code);
    EXPECT_EQ(code, 0);
    return ReadRinex3((work / "cv.obs").string());
}

inline void Put(std::vector<uint8_t>& b, const void* p, size_t n) {
    const auto* c = static_cast<const uint8_t*>(p);
    b.insert(b.end(), c, c + n);
}
template <class T>
inline void PutLE(std::vector<uint8_t>& b, T v) {
    Put(b, &v, sizeof v);  // the machine is little-endian, as UBX is
}

inline std::vector<uint8_t> Frame(int cls, int id, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> f{0xB5,
                           0x62,
                           static_cast<uint8_t>(cls),
                           static_cast<uint8_t>(id),
                           static_cast<uint8_t>(payload.size() & 0xFF),
                           static_cast<uint8_t>(payload.size() >> 8)};
    f.insert(f.end(), payload.begin(), payload.end());
    uint8_t a = 0, b = 0;
    for (size_t i = 2; i < f.size(); ++i) {
        a = static_cast<uint8_t>(a + f[i]);
        b = static_cast<uint8_t>(b + a);
    }
    f.push_back(a);
    f.push_back(b);
    return f;
}

struct Meas {
    double pr = 0, cp = 0, doppler = 0;
    int gnss = 0, sv = 0, sig = 0, freq = 0, cno = 0;
    int lock = 0;
    bool prValid = false, cpValid = false;
    int track = -1;  // trkStat as given, else from the two flags (half cycle valid with the phase)
    int cpStd = 1;   // phase deviation, 0.004 cycles a step
};

// offset: seconds added to the receiver's time of week (its clock's error).
inline std::vector<uint8_t> Rawx(gnss::models::GpsTime t, int version, const std::vector<Meas>& meas, double offset = 0) {
    std::vector<uint8_t> p;
    PutLE<double>(p, static_cast<double>(gnss::models::GpsTimeOfWeek(t)) / gnss::models::kTicksPerSecond + offset);
    PutLE<uint16_t>(p, static_cast<uint16_t>(gnss::models::GpsTimeToWeek(t)));
    PutLE<int8_t>(p, 18);
    PutLE<uint8_t>(p, static_cast<uint8_t>(meas.size()));
    PutLE<uint8_t>(p, 1);  // receiver status: leap seconds known
    PutLE<uint8_t>(p, static_cast<uint8_t>(version));
    PutLE<uint16_t>(p, 0);
    for (const Meas& m : meas) {
        PutLE<double>(p, m.pr);
        PutLE<double>(p, m.cp);
        PutLE<float>(p, static_cast<float>(m.doppler));
        for (int v : {m.gnss, m.sv, version >= 1 ? m.sig : 0, m.freq}) PutLE<uint8_t>(p, static_cast<uint8_t>(v));
        PutLE<uint16_t>(p, static_cast<uint16_t>(m.lock));
        PutLE<uint8_t>(p, static_cast<uint8_t>(m.cno));
        PutLE<uint8_t>(p, 5);  // pseudorange deviation 0.01 * 2^5 m
        PutLE<uint8_t>(p, static_cast<uint8_t>(m.cpStd));
        PutLE<uint8_t>(p, 5);  // Doppler deviation
        PutLE<uint8_t>(p, static_cast<uint8_t>(m.track >= 0 ? m.track : (m.prValid ? 1 : 0) | (m.cpValid ? 2 | 4 : 0)));
        PutLE<uint8_t>(p, 0);
    }
    return Frame(0x02, 0x15, p);
}

// The signals of a RINEX 3 code in RXM-RAWX terms (gnssId, sigId).
inline bool RawxOf(char system, const std::string& signal, int& gnss, int& sig) {
    static const std::map<std::string, std::pair<int, int>> table = {
        {"G1C", {0, 0}}, {"G2L", {0, 3}}, {"S1C", {1, 0}}, {"E1C", {2, 0}}, {"E7Q", {2, 6}},
        {"C2I", {3, 0}}, {"C7I", {3, 2}}, {"R1C", {6, 0}}, {"R2C", {6, 2}},
    };
    const auto it = table.find(std::string(1, system) + signal);
    if (it == table.end()) return false;
    gnss = it->second.first;
    sig = it->second.second;
    return true;
}

// A RXM-RAWX log of the epochs of a RINEX 3 file: each signal of the table
// with its code, phase, Doppler and C/N0; a loss of lock restarts the lock time.
// clock: the receiver clock's error at epoch k (s), which its time tag
// and every GPS L1 range carry; skip: epochs left out (gaps).
inline std::vector<uint8_t> RawxLog(const Rnx& rinex, int version, const std::function<double(size_t)>& clock = {},
                                    const std::set<size_t>& skip = {}) {
    std::vector<uint8_t> log;
    std::map<std::string, int> lock;
    for (size_t k = 0; k < rinex.epochs.size(); ++k) {
        const RnxEpoch& e = rinex.epochs[k];
        if (skip.count(k)) continue;
        const double dt = clock ? clock(k) : 0;
        std::vector<Meas> meas;
        for (const auto& [sat, codes] : e.sats) {
            for (const auto& [code, value] : codes) {
                if (code[0] != 'C') continue;
                const std::string signal = code.substr(1);
                Meas m;
                if (!RawxOf(sat[0], signal, m.gnss, m.sig)) continue;
                m.sv = std::stoi(sat.substr(1)) + (sat[0] == 'S' ? 100 : 0);
                m.freq = sat[0] == 'R' ? rinex.glonassK.at(sat) + 7 : 0;
                m.pr = value.v + dt * gnss::kSpeedOfLight;
                m.prValid = true;
                if (auto l = codes.find("L" + signal); l != codes.end()) {
                    m.cp = l->second.v + dt * 1575.42e6;
                    m.cpValid = true;
                }
                if (auto d = codes.find("D" + signal); d != codes.end()) m.doppler = d->second.v;
                if (auto s = codes.find("S" + signal); s != codes.end()) m.cno = static_cast<int>(std::lround(s->second.v));
                int& held = lock[sat + signal];
                const bool slip = m.cpValid && (codes.at("L" + signal).lli & 1);
                held = slip ? 0 : held + 1000;
                m.lock = held;
                meas.push_back(m);
            }
        }
        const auto frame = Rawx(e.time, version, meas, dt);
        log.insert(log.end(), frame.begin(), frame.end());
    }
    return log;
}

// The RXM-SFRB subframes of a log as RXM-SFRBX frames (30-bit words, data in bits 29 to 6).
inline std::vector<uint8_t> SfrbxOfSfrb(const std::vector<uint8_t>& log) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 50 <= log.size(); ++i) {
        if (log[i] != 0xB5 || log[i + 1] != 0x62 || log[i + 2] != 0x02 || log[i + 3] != 0x11 || log[i + 4] != 42) continue;
        const uint8_t* p = log.data() + i + 6;
        if (p[1] < 1 || p[1] > 32) continue;
        std::vector<uint8_t> b{0, p[1], 0, 0, 10, p[0], 0, 0};
        for (int w = 0; w < 10; ++w) {
            uint32_t word;
            std::memcpy(&word, p + 2 + 4 * w, 4);
            PutLE<uint32_t>(b, (word & 0xFFFFFF) << 6);
        }
        const auto frame = Frame(0x02, 0x13, b);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

// The RXM-RAW frames of a log alone.
inline std::vector<uint8_t> RxmRawFrames(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> raw;
    for (size_t i = 0; i + 8 <= bytes.size();) {
        const size_t n = bytes[i + 4] | (bytes[i + 5] << 8);
        if (bytes[i] != 0xB5 || bytes[i + 1] != 0x62 || i + 8 + n > bytes.size()) {
            ++i;
            continue;
        }
        if (bytes[i + 2] == 0x02 && bytes[i + 3] == 0x10) raw.insert(raw.end(), bytes.begin() + i, bytes.begin() + i + 8 + n);
        i += 8 + n;
    }
    return raw;
}

}  // namespace ubxtest
