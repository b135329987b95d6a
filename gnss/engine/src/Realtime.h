// Real-time kinematic positioning: the rover's and the base's epochs as
// they arrive, each rover epoch solved with the base's epoch of its own time
// or, where that is not there, with the latest one before it within the age
// limit (BaselineOptions::MaxAge, the age of the differential corrections),
// by the kinematic filter run forward (the forward pass of ProcessKinematic,
// epoch by epoch), each epoch fixed and validated as there. A base epoch
// older than its rover epoch is taken to the rover's time for the
// satellites' clocks (their broadcast drift), as rtkrcv does; the
// satellites' positions are each end's own. Ephemerides and the base's
// position arrive with the data (RTCM 3 1005/1006, 1019 ...) or come from
// the settings. Each solution carries its age, the geometry's dilution of
// precision and the rover's velocity (from its Doppler, else from the
// positions before it).
//
// When a rover epoch is decided, by the streams' own times alone (so that
// however the two streams' arrivals interleave, an epoch is solved with the
// same base epoch): once the base has come to its time; at once where the
// base's next epoch, at the base's own interval, falls after it (a base of
// 5 s under a rover of 1 Hz); else after it has waited MaxBaseLatency in
// the rover's time (a base outage: then the latest base epoch within the age
// limit serves).
//
// Limits: see docs/limits.md (real-time positioning): the wait for the
// base's epoch (1 s by default, up to 300 s), the age limit (30 s), 600
// base epochs waiting, 16 ephemerides a satellite; epochs up to 10 Hz.
//
// Accuracy: where every rover epoch has its base epoch, the positions of
// the post-processing forward pass within 0.1 mm and fixes at the same
// epochs, however late the base's arrive within the wait
// (tests/RealtimeTest.cpp); the same positions and fixes however far either
// stream runs ahead within the bounds (an epoch is prepared once both
// streams have come to it).
#pragma once

#include "Baseline.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mzb {

struct RealtimeOptions {
    // The engine's options; Kinematic and Forward are implied. Frequencies
    // 1 or 2 (the automatic choice needs the whole files: taken as 2).
    // HaveBase and BaseX..Z: the base's mark from the settings; without
    // it the base's stream must give it.
    BaselineOptions Engine;
    // Engine.MaxAge: the oldest base epoch a rover epoch is solved with.
    // s: a rover epoch waits this long (in the rover's time) for the base's
    // epoch of the same time, where one is due, before the latest older one
    // within the age limit serves (or it goes unsolved).
    double MaxBaseLatency = 1;
    // The rover's approximate position (ECEF m); without it the filter
    // starts at the base, 100 km uncertain.
    bool HaveRover = false;
    double RoverX = 0, RoverY = 0, RoverZ = 0;
};

struct RealtimeSolution {
    Solution Fix;  // Quality 1 fixed, 2 float
    // s: the rover epoch's time less its base epoch's (the age of the
    // differential corrections; 0 with the base's epoch of its own time).
    double Age = 0;
    int StationId = -1;                      // the base's reference station id, -1 from the settings
    double BaseX = 0, BaseY = 0, BaseZ = 0;  // the base's mark, ECEF m
    double BaseDistance = 0;                 // m, base mark to the rover
    std::map<char, int> SatellitesBySystem;  // G R E C: used at this epoch
    // Of the satellites used, at the rover (one receiver clock, as a
    // receiver's GGA gives it); 0 with fewer than four.
    double Hdop = 0, Pdop = 0;
    // m/s, local east, north, up: from the rover's Doppler (a least-squares
    // fit of the range rates with the receiver clock's drift), else from the
    // position before it within two epoch intervals; None without either.
    enum class VelocityFrom { None, Doppler, Positions };
    VelocityFrom Velocity = VelocityFrom::None;
    double VelocityEast = 0, VelocityNorth = 0, VelocityUp = 0;
};

class RealtimeEngine {
public:
    explicit RealtimeEngine(const RealtimeOptions& o);
    ~RealtimeEngine();
    RealtimeEngine(const RealtimeEngine&) = delete;
    RealtimeEngine& operator=(const RealtimeEngine&) = delete;

    // Where an ephemeris came from: the settings (or a file) count for every
    // epoch; one from a stream counts for the epochs after the stream's
    // epoch it followed, so that how the two streams' arrivals interleave
    // never changes an epoch's orbits.
    enum class Source { Settings, Rover, Base };
    // A broadcast ephemeris; of two of the same satellite and reference
    // times the one that came earlier in its stream's time is kept.
    void AddEphemeris(const gnss::models::EphemData& e, Source from = Source::Settings);
    // The base's mark from its station message (ECEF m, the antenna height
    // from the settings' BaseUp). A position more than 1 mm from the one
    // held restarts the filter (told in the notes); true then. Where the
    // settings give the base's mark (HaveBase) it stays, and a station
    // message more than 30 m from it is told once.
    bool SetBase(double x, double y, double z, int stationId);
    // The rover's approximate position (its station message), taken only
    // before the rover's first epoch is solved.
    void SetRover(double x, double y, double z);
    // A receiver's type as its stream tells it (a UBX stream's "u-blox",
    // RTCM 3's 1033): with Engine.GlonassAr Auto, GLONASS's ambiguities are
    // fixed as integers once both are known to be of one make (their
    // inter-frequency biases alike), told in the notes; a change is told.
    void SetReceiverType(Source end, const std::string& type);
    // An epoch's own code position (single point positioning, CodePosition)
    // from the ephemerides come before it: what a network caster is told
    // before the first solution. False where its code gives none.
    bool SinglePoint(const ObsEpoch& e, double& x, double& y, double& z);
    // Epochs in time order at each receiver; each call gives the rover
    // epochs it let be solved (oldest first).
    std::vector<RealtimeSolution> AddBase(const ObsEpoch& e);
    std::vector<RealtimeSolution> AddRover(const ObsEpoch& e);

    struct Counters {
        long RoverEpochs = 0, BaseEpochs = 0;
        long Solved = 0, Fixed = 0;
        long Unmatched = 0;            // rover epochs with no base epoch within the age limit
        long Aged = 0;                 // solved with a base epoch older than their own
        long NoSolution = 0;           // matched, too few satellites at both
        long BaseWithoutPosition = 0;  // base epochs before its position was known
        long Restarts = 0;             // by a base that moved
        long OutOfOrder = 0;           // epochs not after the one before, left out
        long BaseDropped = 0;          // base epochs no rover epoch came for
    };
    const Counters& Count() const;
    // Notices since the last call (a base that moved, a restart, and each
    // reason that leaves epochs unsolved, once a run with what to do: no
    // base position, no ephemeris near the epochs' time, no satellite in
    // common, the streams' times apart).
    std::vector<std::string> TakeNotes();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mzb
