// The real files the engine's tests read, and reading a file whole.
#pragma once

#include "Baseline.h"
#include "PppProducts.h"
#include "Rinex2.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace mzb::test {

inline std::string Rinex(const std::string& name) { return std::string(MZ_TESTDATA_DIR) + "/rinex/" + name; }

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The real hour 0759 (base) - 3040 (rover) of 2005 day 92 and its navigation.
inline bool LoadHour(ObsFile& rover, ObsFile& base, NavFile& nav) {
    std::string e;
    return ParseObs(Slurp(Rinex("30400920.05o")), rover, e) && ParseObs(Slurp(Rinex("07590920.05o")), base, e) &&
           ParseNav(Slurp(Rinex("07590920.05n")), nav, e);
}

// An observation file as ParseObs reads it, unpacked first (gzip, compact RINEX).
inline bool ReadObs(const std::string& path, ObsFile& f) {
    std::string text, e;
    return ReadInputFile(path, text, e) && ParseObs(text, f, e);
}

// ESBC00DNK's mark (ECEF, m), as its files of testdata/rinex give it, and
// the move of rinex/esbc_moved_e1e5b.rnx.gz from it: 180 m east, 95 m south.
inline constexpr double kEsbcMark[3] = {3582104.6025, 532589.8714, 5232755.4409};
inline constexpr double kEsbcMove[3] = {50.7957, 189.5310, -54.0629};

// A vector from ESBC00DNK's mark at 10 degrees, of the systems and bands given.
inline BaselineOptions EsbcOptions(const char* systems, int frequencies) {
    BaselineOptions o;
    o.ElevationMask = 10;
    o.Frequencies = frequencies;
    o.Systems = systems;
    o.HaveBase = true;
    o.BaseX = kEsbcMark[0], o.BaseY = kEsbcMark[1], o.BaseZ = kEsbcMark[2];
    return o;
}

// How far a solution lies from the moved antenna's mark, m.
inline double FromMovedMark(const Solution& s) {
    return std::hypot(s.X - kEsbcMark[0] - kEsbcMove[0], s.Y - kEsbcMark[1] - kEsbcMove[1], s.Z - kEsbcMark[2] - kEsbcMove[2]);
}

// The base at 0759's header position and both TRM29659.00 antennas with
// their NGS calibrations, as mzprocess runs the engine on this pair.
inline BaselineOptions HourOptions(double mask, int freq) {
    BaselineOptions o;
    o.ElevationMask = mask;
    o.Frequencies = freq;
    o.HaveBase = true;
    o.BaseX = -3976219.5082, o.BaseY = 3382372.5671, o.BaseZ = 3652512.9849;
    std::string e;
    o.BaseAntenna.Known = gnss::files::FindNgsEntry(Slurp(std::string(MZ_TESTDATA_DIR) + "/antenna/ngs_abs.pcv"), "TRM29659.00",
                                                    o.BaseAntenna.Calibration, e);
    o.RoverAntenna = o.BaseAntenna;
    return o;
}

// The last epoch line of a position file (ECEF, GPS week and seconds, as
// mzbaseline and rnx2rtkp's xyz form write it).
struct LastEpoch {
    double x = 0, y = 0, z = 0;
    int q = 0;
    bool ok = false;
};
inline LastEpoch LastLine(const std::string& text) {
    LastEpoch l;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '%') continue;
        int week = 0, q = 0;
        double tow = 0, x = 0, y = 0, z = 0;
        if (std::sscanf(line.c_str(), "%d %lf %lf %lf %lf %d", &week, &tow, &x, &y, &z, &q) == 6) l = {x, y, z, q, true};
    }
    return l;
}

// East, north and up of an ECEF difference at 3040 (35.132 N, 139.624 E).
inline void Enu(double dx, double dy, double dz, double& e, double& n, double& u) {
    const double lat = 35.132 * M_PI / 180, lon = 139.624 * M_PI / 180;
    e = -std::sin(lon) * dx + std::cos(lon) * dy;
    n = -std::sin(lat) * std::cos(lon) * dx - std::sin(lat) * std::sin(lon) * dy + std::cos(lat) * dz;
    u = std::cos(lat) * std::cos(lon) * dx + std::cos(lat) * std::sin(lon) * dy + std::sin(lat) * dz;
}

}  // namespace mzb::test
