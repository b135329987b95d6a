// A .pos log in RTKLIB's layout read back: each epoch's GPS time, ECEF
// position and quality, keyed by tenths of GPS seconds.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace poslog {

struct PosEpoch {
    double t, x, y, z;
    int q;
    int ns = 0;  // satellites
};

inline std::map<long long, PosEpoch> ReadPos(const std::filesystem::path& p) {
    std::map<long long, PosEpoch> out;
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '%') continue;
        int week, q, ns = 0;
        double tow, x, y, z;
        if (std::sscanf(line.c_str(), "%d %lf %lf %lf %lf %d %d", &week, &tow, &x, &y, &z, &q, &ns) < 6) continue;
        const double t = week * 604800.0 + tow;
        out[std::llround(t * 10)] = {t, x, y, z, q, ns};
    }
    return out;
}

}  // namespace poslog
