// What the steps of one processing pass on to each other: a vector's run
// and a single receiver's run (what the plan decided, the inputs written,
// the engine's jobs and what became of them), and what every step shares
// (the request, the progress file, the stage clock, the notes of the run).
#pragma once

#include "AntennaCalibrations.h"
#include "BaselineEngines.h"
#include "ProjectIo.h"

#include "gnss/SatArray.h"
#include "gnss/models/GpsTime.h"
#include "gnss/models/Satellites.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qvx {
class TQVX_Recordset;
class TQVX_Vector;
}  // namespace qvx

namespace mzp {

// What every step of one processing shares.
struct RunContext {
    RunContext(const ProcessRequest& request) : Request(request), Progress(request.ProgressFile) {}
    const ProcessRequest& Request;
    ProgressFile Progress;
    StageClock Stage;
    std::vector<std::string> Notes;  // told in the summary
    bool OnCluster() const { return Request.Scheduler == "slurm"; }
};

const char* KindName(int kind);

// One vector's run: inputs, jobs and what became of it.
struct VectorRun {
    qvx::TQVX_Vector* Vector = nullptr;
    std::string Name;
    int Kind = 0;
    int SettingsRow = 0;
    // The vector's settings as the engines take them, and the notes of
    // what of them could not be honoured, with what was used instead.
    mzb::BaselineRun Settings;
    std::vector<std::string> Notes;
    bool PreciseOrbits = false;  // the settings ask for the project's precise orbits
    VectorInputs Inputs;
    EngineJob Forward, Backward;
    bool Decided = false;   // to be run, its inputs not yet written
    bool Prepared = false;  // its inputs written and its jobs handed to the pool
    std::string Failure;    // why no solution
    // The own engine's reason when a run failed (": " and its last line), read before its folder goes.
    std::string ForwardWhy, BackwardWhy;
    // The own engine's notes of its forward run (EngineLines), read as ForwardWhy is.
    std::vector<std::string> EngineNotes;
    std::string FloatWhy;  // why a solution is float
    bool Written = false, Fixed = false;
    bool Partial = false;                    // some ambiguities fixed, too few: counted apart from float
    bool LeftOut = false;                    // by the project's own rules, not a failure
    const BaselineEngine* Engine = nullptr;  // the engine that runs it
    gnss::models::SatSet Excluded;           // the project's and the vector's
    // The rover's and the base's antenna calibrations, looked up by the main
    // thread (else why they could not be).
    std::vector<Calibration> Calibrations;
    std::string CalibrationError;
    // Read by the threads that write the inputs and run the jobs.
    std::vector<gnss::models::GpsTime> RoverTimes;
    std::vector<PosEpoch> ForwardEpochs, BackwardEpochs;
    std::vector<SatResidual> Residuals;
    std::exception_ptr ForwardError, ResidualsError, BackwardError;
    // The vector's satellite list when it has none yet (the solution copies
    // it): read by the thread that wrote the inputs, stored by the main one.
    bool NeedsSatellites = false;
    std::unique_ptr<qvx::TQVX_SatArrayNew> Satellites;
    // The base's and the rover's RINEX are written by two threads at once;
    // the one that ends second finishes the vector's inputs.
    std::vector<std::string> RoverNav;
    std::string WriteError[2];
    std::string KeptFolder;  // the folder an earlier run's jobs still use (the inputs written beside it)
};

// One receiver's record set without a base and its precise point positioning.
struct PointRun {
    qvx::TQVX_Recordset* Rec = nullptr;
    std::string Name, Failure;
    std::vector<std::string> Notes;
    EngineJob Job;
    bool Kinematic = false;                    // a moving receiver: a position every epoch
    PosEpoch Result;                           // the final epoch of the engine's file
    double FirstSeconds = 0;                   // GPS seconds of its first epoch
    std::vector<PosEpoch> Epochs;              // kinematic: every epoch of the engine's file
    std::vector<gnss::models::GpsTime> Times;  // kinematic: the record set's epoch times
    std::string Frame = "ITRF";                // its orbits' frame, as the engine tells it
    int EpochsUsed = 0;                        // epochs of the engine's solution
    bool Submitted = false;                    // its job was written and handed to the workers or the cluster
    bool Positioned = false, Written = false;
};

}  // namespace mzp
