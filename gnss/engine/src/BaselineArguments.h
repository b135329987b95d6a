// One run of mzbaseline as its command line states it, a vector's or a
// receiver's alone (--ppp), and the two ways between them: the arguments of
// a run (what mzprocess starts the engine with) and the run of a command
// line (what mzbaseline does). One type each, so that an option the engine
// takes is named and checked in one place.
#pragma once

#include "Baseline.h"
#include "Ppp.h"

#include <string>
#include <vector>

namespace mzb {

struct BaselineRun {
    // The rover's and the base's observation files, then navigation files
    // and precise orbits (SP3), in this order.
    std::vector<std::string> Files;
    std::string Output;  // the position file; empty: standard output
    std::string Stat;    // the residuals ($SAT lines); empty: none
    // Antenna calibrations (NGS ANTINFO) and the two ends' entries in them.
    std::string PcvFile, BaseAntennaType, RoverAntennaType;
    // The engine's options; Kinematic chooses the kinematic filter. The
    // antennas' calibrations are read from PcvFile, not given here.
    BaselineOptions Options;
    // What processing settings may ask beyond this engine's methods, for an
    // engine that has them (mzprocess gives such vectors to rnx2rtkp): no
    // option of mzbaseline sets them and ToArguments writes none.
    bool MovingBase = false;       // kinematic: the base moves as well
    bool CodeOnly = false;         // differential code positions alone
    bool FixAndHold = false;       // each fix held in the filters for the epochs after it
    bool InterpolateBase = false;  // the base's epochs interpolated to the rover's
};

// The arguments (without the program's name) that run `run`. Numbers are
// written as the engine's own option list gives them (the mask to 0.1
// degree, the ratio to 0.01, positions and offsets to 0.1 mm) where that is
// exact, else in full, so that ParseArguments reads back the same values.
std::vector<std::string> ToArguments(const BaselineRun& run);

// One run of mzbaseline --ppp: precise point positioning of one receiver.
struct PppRun {
    // The observation file, then the products (precise orbits and clocks,
    // ANTEX, navigation, BLQ, ERP, code biases), each told by its content.
    std::vector<std::string> Files;
    std::string Output;   // the position file; empty: standard output
    std::string PcvFile;  // the receiver antenna's NGS ANTINFO calibration; empty: none
    // The options the command line sets; the products' parts of them are
    // read from Files.
    PppOptions Options;
};

// The arguments after --ppp that run `run`, the options left at their
// defaults left out.
std::vector<std::string> ToArguments(const PppRun& run);

template <class RunType>
struct Parsed {
    enum class Outcome { Run, Help, Refused } What = Outcome::Run;
    // Refused: why, without the program's name; empty where the usage alone
    // answers (too few files).
    std::string Error;
    bool ShowUsage = false;  // Refused: the usage follows the error
    RunType Run;

    // This outcome refused with why (and the usage after it where asked).
    Parsed Refuse(std::string why, bool usage = false) {
        What = Outcome::Refused;
        Error = std::move(why);
        ShowUsage = usage;
        return *this;
    }
};
using ParsedArguments = Parsed<BaselineRun>;
using ParsedPppArguments = Parsed<PppRun>;

// The run of a command line (without the program's name), or why it is
// refused, in mzbaseline's own words.
ParsedArguments ParseArguments(const std::vector<std::string>& args);
// Likewise of mzbaseline --ppp (the arguments besides --ppp).
ParsedPppArguments ParsePppArguments(const std::vector<std::string>& args);

// Y/M/D and H:M:S in GPS time as GPS seconds; false for a malformed date or time.
bool ParseTime(const std::string& date, const std::string& time, double& t);

}  // namespace mzb
