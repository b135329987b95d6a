// The baseline engines behind one interface. An engine turns one vector's
// working folder (two RINEX observation files, navigation files, the base
// mark and both antennas) and the processing options into jobs for a pool,
// and reads back what the jobs wrote. RTKLIB's rnx2rtkp and the program's
// own double-difference engine (mzbaseline) each run as a child process, so
// that the pool's time limits and its killing of a hung run hold for both
// and a fault in either stays in its own process.
#pragma once

#include "BaselineArguments.h"
#include "PosFile.h"
#include "WorkerPool.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mzp {

// The engines take a vector's processing settings as the own engine's run
// (mzb::BaselineRun: its options and what goes beyond them), each writing
// it in its own input; the files, the base mark and the antennas come from
// the vector's inputs. Systems are RTKLIB's bits here, letters there.
int RtklibSystems(std::string_view letters);   // 1 GPS, 4 GLONASS, 8 Galileo, 32 BeiDou
std::string SystemLetters(int rtklibSystems);  // the letters of GPS, GLONASS, Galileo and BeiDou among them

// One vector's inputs in its working folder.
struct VectorInputs {
    std::string Folder;
    std::string RoverObs, BaseObs;                         // file names inside Folder
    std::vector<std::string> Nav;                          // file names inside Folder
    double BaseX = 0, BaseY = 0, BaseZ = 0;                // the base mark, ECEF m
    double BaseAntennaHeight = 0, RoverAntennaHeight = 0;  // mark to ARP, m
    double BaseAntennaEast = 0, BaseAntennaNorth = 0, RoverAntennaEast = 0, RoverAntennaNorth = 0;
    std::string BaseAntennaType, RoverAntennaType;
    std::string PcvFile;     // inside Folder, empty for none
    double TimeLimit = 600;  // seconds per job
};

enum class Direction { Forward, Backward };

class BaselineEngine {
public:
    virtual ~BaselineEngine() = default;
    virtual std::string Name() const = 0;
    // True when the engine runs; otherwise why not.
    virtual bool Check(std::string& why) const = 0;
    // Writes the engine's own input (configuration) and returns the job of one direction.
    virtual EngineJob MakeJob(const VectorInputs& in, const mzb::BaselineRun& settings, Direction d) const = 0;
    // The epochs the job wrote; empty when it wrote none.
    virtual std::vector<PosEpoch> ReadEpochs(const VectorInputs& in, Direction d) const = 0;
    virtual std::vector<SatResidual> ReadResiduals(const VectorInputs& in, Direction d) const = 0;
    // Whether a static vector's solution stands as fixed: "" where it does,
    // else why not. The engine's own verdict on its forward run, read from
    // its solution (`notes`: the own engine's notes of that run).
    virtual std::string FloatReason(const std::vector<PosEpoch>& forward, const std::vector<std::string>& notes) const = 0;
};

class RtklibEngine : public BaselineEngine {
public:
    explicit RtklibEngine(std::string program) : program_(std::move(program)) {}
    std::string Name() const override { return "rnx2rtkp"; }
    bool Check(std::string& why) const override;
    EngineJob MakeJob(const VectorInputs& in, const mzb::BaselineRun& settings, Direction d) const override;
    std::vector<PosEpoch> ReadEpochs(const VectorInputs& in, Direction d) const override;
    std::vector<SatResidual> ReadResiduals(const VectorInputs& in, Direction d) const override;
    std::string FloatReason(const std::vector<PosEpoch>& forward, const std::vector<std::string>& notes) const override;
    // The configuration text of one direction.
    static std::string ConfigText(const VectorInputs& in, const mzb::BaselineRun& settings, Direction d);
    // Notes what of the settings rnx2rtkp does otherwise (its troposphere models).
    static void Adapt(const mzb::BaselineRun& settings, std::vector<std::string>& notes);
    const std::string& Program() const { return program_; }

private:
    std::string program_;
};

// Whether a file is a navigation file of the systems the own engine
// positions with (GPS, GLONASS, Galileo, BeiDou or mixed) or another file
// it reads (precise orbits); false for a RINEX 3 navigation file of QZSS,
// SBAS or IRNSS alone, which the engine refuses.
bool PositioningNavigation(const std::filesystem::path& file);

// The program's own engine: GPS double differences, a batch float solution
// (static) or forward and backward Kalman filters combined (kinematic) and
// LAMBDA fixing, writing rnx2rtkp's position and status lines.
class OwnEngine : public BaselineEngine {
public:
    explicit OwnEngine(std::string program) : program_(std::move(program)) {}
    std::string Name() const override { return "mzbaseline"; }
    bool Check(std::string& why) const override;
    EngineJob MakeJob(const VectorInputs& in, const mzb::BaselineRun& settings, Direction d) const override;
    std::vector<PosEpoch> ReadEpochs(const VectorInputs& in, Direction d) const override;
    std::vector<SatResidual> ReadResiduals(const VectorInputs& in, Direction d) const override;
    std::string FloatReason(const std::vector<PosEpoch>& forward, const std::vector<std::string>& notes) const override;
    // Whether the engine processes a vector of these settings (static or
    // kinematic carrier phase, the base fixed); the settings it cannot honour
    // go into the notes.
    static bool Handles(const mzb::BaselineRun& settings, std::vector<std::string>& notes);
    // The engine's run of one direction: the settings with its files, outputs,
    // the base mark and the antennas.
    static mzb::BaselineRun RunOf(const VectorInputs& in, const mzb::BaselineRun& settings, Direction d);
    // True when the engine positions one receiver alone (mzbaseline --ppp); otherwise why not.
    bool CheckPpp(std::string& why) const;
    const std::string& Program() const { return program_; }

private:
    std::string program_;
};

// The engine program named by --engine, else MZ_RNX2RTKP, else rnx2rtkp on PATH.
std::string EngineProgram(const std::string& option);
// The own engine's program: MZ_MZBASELINE, else mzbaseline beside mzprocess.
std::string OwnEngineProgram();

}  // namespace mzp
