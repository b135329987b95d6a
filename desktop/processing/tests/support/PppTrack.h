// A moving receiver's kinematic PPP track as processing stores it: a record
// set of no site, its solution of no vector (Solution.RecID and Frame) and an
// Earth-centred RTK_Results row an epoch, from the ESBC00DNK epochs of
// testdata/pos/esbc_kinematic_1000.pos (mzbaseline --ppp
// --kinematic, its README line gives the command).
#pragma once

#include "core/ProgramDatabase.h"
#include "gnss/TimeScales.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ppptrack {

struct PosEpoch {
    gnss::models::GpsTime Time = 0;  // GPS time ticks
    double X = 0, Y = 0, Z = 0;
    int Quality = 0, Satellites = 0;
    double Sx = 0, Sy = 0, Sz = 0, Cxy = 0, Cyz = 0, Czx = 0;  // sigmas (m) and covariances (m^2)
};

// The epochs of a .pos file in GPS week and seconds, as mzbaseline writes it.
inline std::vector<PosEpoch> ReadPos(const std::string& path) {
    std::vector<PosEpoch> out;
    std::ifstream in(path);
    // The .pos gives the covariances as signed square roots.
    const auto cov = [](double r) { return r * std::fabs(r); };
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '%') continue;
        std::istringstream f(line);
        int week = 0;
        double tow = 0, sxy = 0, syz = 0, szx = 0;
        PosEpoch e;
        if (!(f >> week >> tow >> e.X >> e.Y >> e.Z >> e.Quality >> e.Satellites >> e.Sx >> e.Sy >> e.Sz >> sxy >> syz >> szx))
            continue;
        e.Time = static_cast<gnss::models::GpsTime>(week) * 604800 * gnss::models::kTicksPerSecond +
                 std::llround(tow * gnss::models::kTicksPerSecond);
        e.Cxy = cov(sxy), e.Cyz = cov(syz), e.Czx = cov(szx);
        out.push_back(e);
    }
    return out;
}

inline std::string EsbcTrackFile() { return std::string(MZ_TESTDATA_DIR) + "/pos/esbc_kinematic_1000.pos"; }

struct StoredTrack {
    int32_t RecID = 0, SolutionID = 0;
    std::vector<PosEpoch> Epochs;
};

inline int32_t LastID(qvx::TXNV_Database& db, const char* sql) {
    dao::Variant v;
    db.QueryValueBound(sql, {}, 0, v);
    return v.IsNull() ? 0 : v.AsInt32();
}

// The track stored under a new moving record set of that name, its rows as
// the processing writes a receiver positioned alone.
inline StoredTrack StoreTrack(qvx::TXNV_Database& db, const std::string& name = "ESBC00DNK") {
    StoredTrack t;
    t.Epochs = ReadPos(EsbcTrackFile());
    if (t.Epochs.empty()) return t;
    const dao::Currency beg{t.Epochs.front().Time}, end{t.Epochs.back().Time};
    db.ExecuteBound("INSERT INTO Recordset (FileID, Name, RecType, SiteID, GPSTimeBeg, GPSTimeEnd) VALUES (1, ?, 1, 0, ?, ?)",
                    {name, beg, end});
    t.RecID = LastID(db, "SELECT Max (RecID) FROM Recordset");
    double mx = 0, my = 0, mz = 0;
    for (const PosEpoch& e : t.Epochs) mx += e.X, my += e.Y, mz += e.Z;
    const double n = static_cast<double>(t.Epochs.size());
    db.ExecuteBound(
        "INSERT INTO Solution (VectorID, RecID, Frame, VectorType, Name, GPSTimeBeg, GPSTimeEnd, EpochCount, dX, dY, "
        "dZ, BaseX, BaseY, BaseZ, EnableForAdjust, Visible) VALUES (0, ?, 'IGS20 at 2020.4836', 1, 'ppp kinematic', "
        "?, ?, ?, ?, ?, ?, 0, 0, 0, FALSE, TRUE)",
        {t.RecID, beg, end, static_cast<int32_t>(t.Epochs.size()), mx / n, my / n, mz / n});
    t.SolutionID = LastID(db, "SELECT Max (SolutionID) FROM Solution");
    for (const PosEpoch& e : t.Epochs)
        db.ExecuteBound(
            "INSERT INTO RTK_Results (SolutionID, GPSTime, numb, site, GPS, GLO, fix, dX, dY, dZ, sXX, sXY, sXZ, sYY, "
            "sYZ, sZZ, pdop, Enabled, Ratio, VX, VY, VZ) VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, "
            "TRUE, 0, 0, 0, 0)",
            {t.SolutionID, dao::Currency{e.Time}, e.Satellites, name, e.Satellites, e.Quality == 1 ? 1 : 0, e.X, e.Y, e.Z,
             e.Sx * e.Sx, e.Cxy, e.Czx, e.Sy * e.Sy, e.Cyz, e.Sz * e.Sz});
    return t;
}

}  // namespace ppptrack
