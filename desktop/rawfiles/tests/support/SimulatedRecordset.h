// A record set of a receiver simulated at a fixed position from the
// project's broadcast orbits: C/A and P2 code and phase every `step`
// seconds, with one epoch left out on request.
#pragma once

#include "GnssTestDb.h"
#include "core/ProgramDatabase.h"
#include "gnss/Epoch.h"
#include "gnss/FileHeader.h"

#include <string>

namespace simtest {

inline int32_t SimulateRecordset(GnssTestDb& db, const double (&p)[3], gnss::models::GpsTime start, int step, int count,
                                 int skip = -1, const std::string& name = "SIM") {
    using namespace qvx;
    TQVX_FileHeader h(db.project.get(), db.param.get());
    h.Init();
    h.MarkerName = name;
    h.ObsInterval = step;
    h.Save(0, false);
    db.project->ExecuteBound(
        "INSERT INTO Recordset (FileID, Name, GPSTimeBeg, GPSTimeEnd, X, Y, Z, RMS) VALUES (?, ?, ?, ?, ?, ?, ?, 0.5)",
        {h.FileID, name, dao::Currency{start}, dao::Currency{start + int64_t{step} * (count - 1) * gnss::models::kTicksPerSecond},
         p[0], p[1], p[2]});
    dao::Variant rec;
    db.project->QueryValueBound("SELECT Max(RecID) FROM Recordset", {}, 0, rec);
    TQVX_Epoch sim(db.project.get(), db.param.get(), true);
    sim.Init();
    sim.ProviderMode = true;
    sim.NoArcTracking = true;
    sim.Ephemerides()->Load(start - 7200 * gnss::models::kTicksPerSecond, start + 7200 * gnss::models::kTicksPerSecond);
    sim.SetEpochFlags((1u << 1) | (1u << 2) | (1u << 10) | (1u << 11));
    const double position[4] = {p[0], p[1], p[2], 0};
    db.project->BeginTrans();
    sim.PrepareForWrite();
    for (int i = 0; i < count; ++i) {
        if (i == skip) continue;
        sim.SimulateFromPosition(position, start + int64_t{step} * i * gnss::models::kTicksPerSecond);
        sim.RecID = rec.AsInt32();
        sim.FileID = h.FileID;
        sim.Save();
    }
    sim.EndWrite();
    db.project->CommitTrans();
    return rec.AsInt32();
}

}  // namespace simtest
