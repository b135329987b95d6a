// The two single-frequency u-blox M8P receivers of Galway (2018-10-04,
// ../shared/testdata/lowcost-m8p-galway-run2, kept beside the repository:
// no licence to copy them here), as the tests of post-processing and of
// real time read them: the files written as RINEX by convbin (Debian's
// rtklib) as a user would, the rover's own RTK-fixed positions (its GGA of
// quality 4) and rnx2rtkp's forward fixes of the track beside them.
#pragma once

#include "mztest/IsolatedFolder.h"
#include "mztest/SharedTestdata.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace mztest::galway {

// The base's own RTCM 1005 position (its antenna reference point), which
// the rover's RTK held.
inline constexpr double kBaseArp[3] = {3774085.6456, -601662.5769, 5089316.3970};

struct Files {
    std::filesystem::path dir;  // base.ubx, rover.ubx, glw.18o/n/g; base.obs/nav, rover.obs/nav, msm.obs
    std::string why;            // why the tests skip
    bool ok = false;
};

// The data unpacked and written as RINEX 3 by convbin, once a test program.
inline const Files& Pair() {
    static mztest::IsolatedFolder tmp("galway-");
    static const Files g = [] {
        Files out;
        const std::filesystem::path src = mztest::SharedTestdata() / "lowcost-m8p-galway-run2";
        if (!std::filesystem::exists(src / "base-20181004-1452.ubx.gz")) {
            out.why = "no " + src.string() + " (the shared test data are kept beside the repository)";
            return out;
        }
        if (std::system("test -x /usr/bin/convbin && test -x /usr/bin/rnx2rtkp") != 0) {
            out.why = "convbin or rnx2rtkp (Debian rtklib) not installed";
            return out;
        }
        out.dir = tmp.Path();
        const std::string d = out.dir.string() + "/";
        const std::string s = src.string() + "/";
        const std::string cmd =
            "cd " + d + " && gzip -dc " + s + "base-20181004-1452.ubx.gz > base.ubx && gzip -dc " + s +
            "rover-20181004-1532.ubx.gz > rover.ubx && gzip -dc " + s + "glw1277p.18o.gz > glw.18o && gzip -dc " + s +
            "glw1277p.18n.gz > glw.18n && gzip -dc " + s + "glw1277p.18g.gz > glw.18g && " +
            "timeout 120 convbin -r ubx -v 3.03 -od -os -o base.obs -n base.nav base.ubx >/dev/null 2>&1 && " +
            "timeout 120 convbin -r ubx -v 3.03 -od -os -o rover.obs -n rover.nav rover.ubx >/dev/null 2>&1 && " +
            "timeout 120 convbin -r rtcm3 -tr 2018/10/04 14:52:00 -v 3.03 -od -os -o msm.obs base.ubx >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) {
            out.why = "convbin could not write the RINEX of " + src.string();
            return out;
        }
        out.ok = true;
        return out;
    }();
    return g;
}

inline std::string Bytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The receiver's RTK-fixed positions (GGA quality 4) of the rover's log, ECEF,
// by GPS second of day (2018: GPS time 18 s ahead of UTC).
inline std::map<long long, std::array<double, 3>> FixedGga() {
    std::map<long long, std::array<double, 3>> out;
    const std::string text = Bytes(Pair().dir / "rover.ubx");
    for (size_t p = text.find("$GNGGA,"); p != std::string::npos; p = text.find("$GNGGA,", p + 1)) {
        const size_t end = text.find('*', p);
        if (end == std::string::npos || end - p > 120) continue;
        std::vector<std::string> f;
        std::string cur;
        for (size_t i = p; i < end; ++i)
            if (text[i] == ',')
                f.push_back(cur), cur.clear();
            else
                cur += text[i];
        f.push_back(cur);
        if (f.size() < 12 || f[6] != "4") continue;
        const double hhmmss = std::stod(f[1]);
        const double utc =
            std::floor(hhmmss / 10000) * 3600 + std::floor(std::fmod(hhmmss, 10000) / 100) * 60 + std::fmod(hhmmss, 100);
        double lat = std::stod(f[2].substr(0, 2)) + std::stod(f[2].substr(2)) / 60;
        double lon = std::stod(f[4].substr(0, 3)) + std::stod(f[4].substr(3)) / 60;
        if (f[3] == "S") lat = -lat;
        if (f[5] == "W") lon = -lon;
        const double h = std::stod(f[9]) + std::stod(f[11]);
        const double a = 6378137.0, fl = 1 / 298.257223563, e2 = fl * (2 - fl);
        const double phi = lat * M_PI / 180, lam = lon * M_PI / 180;
        const double n = a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
        out[std::llround(utc + 18)] = {(n + h) * std::cos(phi) * std::cos(lam), (n + h) * std::cos(phi) * std::sin(lam),
                                       (n * (1 - e2) + h) * std::sin(phi)};
    }
    return out;
}

struct Tally {
    int fixed = 0, compared = 0, wrong = 0;  // wrong: more than 20 cm from the receiver's own fix
    double worst = 0;
};

// Fixed epochs (Quality 1; Time in GPS seconds, X Y Z ECEF m) against the
// receiver's own.
template <class Solutions, class Get>
Tally AgainstGga(const Solutions& epochs, const std::map<long long, std::array<double, 3>>& gga, Get solution) {
    Tally t;
    for (const auto& e : epochs) {
        const auto& s = solution(e);
        if (s.Quality != 1) continue;
        ++t.fixed;
        const auto it = gga.find(std::llround(std::fmod(s.Time, 86400.0)));
        if (it == gga.end()) continue;
        ++t.compared;
        const double d = std::hypot(s.X - it->second[0], s.Y - it->second[1], s.Z - it->second[2]);
        t.worst = std::max(t.worst, d);
        if (d > 0.2) ++t.wrong;
    }
    return t;
}

// rnx2rtkp's fixed epochs of the rover's track, forward, L1 at 15 degrees,
// continuous ambiguity resolution, the base held at kBaseArp; navsys as
// rnx2rtkp's pos1-navsys (1 GPS, 5 GPS + GLONASS). -1 where it fails.
inline int Rnx2rtkpForwardFixes(const std::string& navsys, bool glonassAr) {
    const std::string d = Pair().dir.string() + "/";
    std::ofstream(d + "fwd.conf") << "pos1-posmode=kinematic\npos1-frequency=l1\npos1-soltype=forward\npos1-elmask=15\n"
                                  << "pos1-navsys=" << navsys
                                  << "\npos2-armode=continuous\npos2-gloarmode=" << (glonassAr ? "on" : "off")
                                  << "\nant2-postype=xyz\nant2-pos1=" << kBaseArp[0] << "\nant2-pos2=" << kBaseArp[1]
                                  << "\nant2-pos3=" << kBaseArp[2] << "\nout-solformat=xyz\n";
    const std::string cmd = "cd " + d +
                            " && timeout 120 rnx2rtkp -k fwd.conf -o fwd.pos rover.obs base.obs base.nav rover.nav "
                            ">/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return -1;
    int fixed = 0;
    std::ifstream in(d + "fwd.pos");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '%') continue;
        char date[16], time[16];
        double x, y, z;
        int q = 0;
        if (std::sscanf(line.c_str(), "%15s %15s %lf %lf %lf %d", date, time, &x, &y, &z, &q) == 6 && q == 1) ++fixed;
    }
    return fixed;
}

}  // namespace mztest::galway
