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
    int ns = 0;      // satellites
    double age = 0;  // s, of the differential corrections
};

inline std::map<long long, PosEpoch> ReadPos(const std::filesystem::path& p) {
    std::map<long long, PosEpoch> out;
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '%') continue;
        int week, q, ns = 0;
        double tow, x, y, z, sd[6], age = 0;
        if (std::sscanf(line.c_str(), "%d %lf %lf %lf %lf %d %d %lf %lf %lf %lf %lf %lf %lf", &week, &tow, &x, &y, &z, &q, &ns,
                        &sd[0], &sd[1], &sd[2], &sd[3], &sd[4], &sd[5], &age) < 6)
            continue;
        const double t = week * 604800.0 + tow;
        out[std::llround(t * 10)] = {t, x, y, z, q, ns, age};
    }
    return out;
}

}  // namespace poslog
