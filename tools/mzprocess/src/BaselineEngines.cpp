#include "BaselineEngines.h"

#include "gnss/files/FileKind.h"
#include "platform/ShellFolders.h"
#include "utils/SatSystem.h"
#include "utils/TempFolder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace mzp {

namespace {

std::string Num(double v, int decimals = 4) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

// v as its text of `decimals` decimals reads.
double Rounded(double v, int decimals) { return std::strtod(Num(v, decimals).c_str(), nullptr); }

const char* Tag(Direction d) { return d == Direction::Forward ? "fwd" : "bwd"; }

// Runs the program with one argument in a folder of its own for at most a
// minute: the job and all it printed. False, with why, when no folder can be made.
bool RunInScratch(const std::string& program, const std::string& argument, EngineJob& job, std::string& text,
                  std::string& why) {
    std::optional<utils::TempFolder> scratch;
    try {
        scratch.emplace("/tmp", "mzprocess-check-");
    } catch (const std::system_error&) {
        why = "cannot make a temporary folder";
        return false;
    }
    const std::string dir = scratch->Path().string();
    job.Folder = dir;
    job.Argv = {program, argument};
    job.StdoutFile = std::string(dir) + "/out.txt";
    job.StderrFile = std::string(dir) + "/err.txt";
    job.TimeLimit = 60;
    LocalPool::RunOne(job, LocalPool::Clock::now() + std::chrono::seconds(60));
    text = ReadWholeFile(job.StdoutFile) + ReadWholeFile(job.StderrFile);
    return true;
}

}  // namespace

std::string EngineProgram(const std::string& option) {
    if (!option.empty()) return option;
    if (const char* e = std::getenv("MZ_RNX2RTKP"); e && *e) return e;
    return "rnx2rtkp";
}

bool RtklibEngine::Check(std::string& why) const {
    // rnx2rtkp without input files prints its usage and exits; a run that
    // cannot start, crashes or stops by a signal means the engine is missing.
    EngineJob job;
    std::string text;
    if (!RunInScratch(program_, "-?", job, text, why)) return false;
    const bool ran = job.Outcome == EngineJob::State::Done && job.Signal == 0 && job.ExitCode != 126 &&
                     job.ExitCode != 127 && text.find("rnx2rtkp") != std::string::npos;
    if (!ran)
        why = "the baseline engine '" + program_ + "' does not run (" +
              (job.Outcome == EngineJob::State::Done && job.Signal == 0 && job.ExitCode == 127 ? std::string("not found")
                                                                                             : job.Describe()) +
              "); install the Debian package rtklib (apt-get install rtklib) or name the program with --engine";
    return ran;
}

void RtklibEngine::Adapt(EngineOptions& o) {
    if (o.Troposphere == EngineOptions::Tropo::Model && o.TropoCode != "SAAS" && o.TropoCode != "MOPS")
        o.Notes.push_back("rnx2rtkp has no troposphere model " + o.TropoName + "; Saastamoinen used");
}

std::string RtklibEngine::ConfigText(const VectorInputs& in, const EngineOptions& o, Direction d) {
    std::string c;
    auto put = [&](const std::string& key, const std::string& value) {
        c += key;
        c.append(key.size() < 19 ? 19 - key.size() : 1, ' ');
        c += "=" + value + "\n";
    };
    const char* mode = o.CodeOnly ? "dgps"
                       : o.PositionMode == EngineOptions::Mode::Static     ? "static"
                       : o.PositionMode == EngineOptions::Mode::MovingBase ? "movingbase"
                                                                          : "kinematic";
    put("pos1-posmode", mode);
    put("pos1-frequency", o.Frequencies == 1 ? "l1" : "l1+2");  // rnx2rtkp takes the bands it finds
    put("pos1-soltype", d == Direction::Forward ? "forward" : "backward");
    put("pos1-elmask", Num(o.ElevationMask, 1));
    if (o.SnrMask > 0) {
        put("pos1-snrmask_r", "on");
        put("pos1-snrmask_b", "on");
        std::string list;
        for (int i = 0; i < 9; ++i) list += (i ? "," : "") + Num(o.SnrMask, 0);
        put("pos1-snrmask_L1", list);
        put("pos1-snrmask_L2", list);
    }
    put("pos1-ionoopt", o.Ionosphere == EngineOptions::Iono::Broadcast ? "brdc" : "off");
    // rnx2rtkp's models: Saastamoinen, and the SBAS one, which is MOPS's (Adapt notes the others).
    put("pos1-tropopt", o.Troposphere == EngineOptions::Tropo::Off ? "off" : o.TropoCode == "MOPS" ? "sbas" : "saas");
    put("pos1-navsys", std::to_string(o.NavSystems));
    // A precise orbit among the navigation files (rnx2rtkp knows it by its
    // .sp3 name) replaces the broadcast orbits and clocks; a satellite it
    // lacks is left out by this engine.
    if (std::any_of(in.Nav.begin(), in.Nav.end(), [](const std::string& n) { return n.ends_with(".sp3"); }))
        put("pos1-sateph", "precise");
    const char* ar = o.ArMode == EngineOptions::Ambiguity::Off          ? "off"
                     : o.ArMode == EngineOptions::Ambiguity::FixAndHold ? "fix-and-hold"
                                                                         : "continuous";
    put("pos2-armode", ar);
    put("pos2-gloarmode", "off");
    put("pos2-arthres", Num(o.RatioThreshold, 1));
    put("pos2-maxage", Num(o.MaxAge, 1));
    put("misc-timeinterp", o.InterpolateBase ? "on" : "off");
    put("out-solformat", "xyz");
    put("out-timesys", "gpst");
    put("out-timeform", "tow");
    put("out-timendec", "3");
    put("out-outstat", "residual");
    // Mark to mark: both antennas given here, the base at its mark.
    put("ant1-postype", "llh");
    if (!in.PcvFile.empty() && !in.RoverAntennaType.empty()) put("ant1-anttype", in.RoverAntennaType);
    put("ant1-antdele", Num(in.RoverAntennaEast));
    put("ant1-antdeln", Num(in.RoverAntennaNorth));
    put("ant1-antdelu", Num(in.RoverAntennaHeight));
    put("ant2-postype", "xyz");
    put("ant2-pos1", Num(in.BaseX));
    put("ant2-pos2", Num(in.BaseY));
    put("ant2-pos3", Num(in.BaseZ));
    if (!in.PcvFile.empty() && !in.BaseAntennaType.empty()) put("ant2-anttype", in.BaseAntennaType);
    put("ant2-antdele", Num(in.BaseAntennaEast));
    put("ant2-antdeln", Num(in.BaseAntennaNorth));
    put("ant2-antdelu", Num(in.BaseAntennaHeight));
    if (!in.PcvFile.empty()) {
        // Offsets and the elevation-dependent variations of the calibrations.
        put("pos1-posopt2", "on");
        put("file-rcvantfile", in.PcvFile);
    }
    return c;
}

EngineJob RtklibEngine::MakeJob(const VectorInputs& in, const EngineOptions& options, Direction d) const {
    const std::string tag = Tag(d);
    {
        std::ofstream conf(fs::path(in.Folder) / (tag + ".conf"), std::ios::binary | std::ios::trunc);
        conf << ConfigText(in, options, d);
        if (!conf) throw std::runtime_error("cannot write the engine configuration in " + in.Folder);
    }
    EngineJob job;
    job.Folder = in.Folder;
    job.Argv = {program_, "-x", "0", "-k", tag + ".conf", "-o", tag + ".pos", in.RoverObs, in.BaseObs};
    for (const std::string& n : in.Nav) job.Argv.push_back(n);
    job.StdoutFile = (fs::path(in.Folder) / (tag + ".out")).string();
    job.StderrFile = (fs::path(in.Folder) / (tag + ".err")).string();
    job.TimeLimit = in.TimeLimit;
    return job;
}

std::vector<PosEpoch> RtklibEngine::ReadEpochs(const VectorInputs& in, Direction d) const {
    return ParsePosText(ReadWholeFile((fs::path(in.Folder) / (std::string(Tag(d)) + ".pos")).string()));
}

std::vector<SatResidual> RtklibEngine::ReadResiduals(const VectorInputs& in, Direction d) const {
    return ParseStatText(ReadWholeFile((fs::path(in.Folder) / (std::string(Tag(d)) + ".pos.stat")).string()));
}

bool PositioningNavigation(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    // RINEX 3 names the system of a navigation file; RINEX 2 files are of GPS or GLONASS.
    const gnss::files::TextFileKind kind = gnss::files::KindOfText(head);
    const bool rinex3Nav = kind.Kind == gnss::files::TextKind::RinexNavigation && kind.Type == 'N' && kind.Version >= 3;
    return !rinex3Nav || std::string_view("GRECM").find(kind.System) != std::string_view::npos;
}

std::string OwnEngineProgram() {
    if (const char* e = std::getenv("MZ_MZBASELINE"); e && *e) return e;
    return (platform::ProgramDir() / "mzbaseline").string();
}

bool OwnEngine::Check(std::string& why) const {
    EngineJob job;
    std::string text;
    if (!RunInScratch(program_, "--help", job, text, why)) return false;
    const bool ran = job.Succeeded() && text.find("mzbaseline") != std::string::npos;
    if (!ran)
        why = "the program's own baseline engine '" + program_ + "' does not run (" + job.Describe() +
              "); it is built beside mzprocess";
    return ran;
}

bool OwnEngine::CheckPpp(std::string& why) const {
    EngineJob job;
    std::string text;
    if (!RunInScratch(program_, "--ppp", job, text, why)) return false;
    // Without files it prints its usage; an engine without PPP calls the option unknown.
    const bool has = job.Outcome == EngineJob::State::Done && job.Signal == 0 &&
                     text.find("usage: mzbaseline --ppp") != std::string::npos;
    if (!has)
        why = "the program's own engine '" + program_ + "' does not position a receiver alone (precise point "
              "positioning; " + job.Describe() + ")";
    return has;
}

bool OwnEngine::Handles(EngineOptions& o) {
    if (o.PositionMode == EngineOptions::Mode::MovingBase || o.CodeOnly) return false;
    if (o.Ionosphere == EngineOptions::Iono::Broadcast)
        o.Notes.push_back("the own engine estimates the ionosphere as weighted parameters from a 10 km baseline on "
                          "(static and kinematic), in place of the broadcast model");
    using gnss::RtklibSystemBit, gnss::SatSystem;
    const int others = RtklibSystemBit(SatSystem::Glonass) | RtklibSystemBit(SatSystem::Galileo) |
                       RtklibSystemBit(SatSystem::Beidou);
    if ((o.NavSystems & ~(others | RtklibSystemBit(SatSystem::Gps))) != 0)
        o.Notes.push_back("the own engine uses GPS, GLONASS, Galileo and BeiDou only");
    if (o.InterpolateBase) o.Notes.push_back("the own engine does not interpolate the base; common epochs used");
    return true;
}

mzb::BaselineRun OwnEngine::RunOf(const VectorInputs& in, const EngineOptions& o, Direction d) {
    const std::string tag = Tag(d);
    mzb::BaselineRun run;
    run.Files = {in.RoverObs, in.BaseObs};
    // The engine positions with GPS, GLONASS, Galileo and BeiDou alone.
    for (const std::string& n : in.Nav)
        if (PositioningNavigation(fs::path(in.Folder) / n)) run.Files.push_back(n);
    run.Output = tag + ".pos";
    run.Stat = tag + ".pos.stat";
    mzb::BaselineOptions& e = run.Options;
    // The settings as the engine has always taken them: the mask to 0.1
    // degree, the ratio to 0.01, the mark and the antenna offsets to 0.1 mm.
    e.ElevationMask = Rounded(o.ElevationMask, 1);
    e.Frequencies = o.Frequencies == 0 ? 0 : o.Frequencies >= 2 ? 2 : 1;
    e.RatioThreshold = Rounded(std::max(1.0, o.RatioThreshold), 2);
    e.HaveBase = true;
    e.BaseX = Rounded(in.BaseX, 4), e.BaseY = Rounded(in.BaseY, 4), e.BaseZ = Rounded(in.BaseZ, 4);
    e.BaseUp = Rounded(in.BaseAntennaHeight, 4), e.BaseEast = Rounded(in.BaseAntennaEast, 4),
    e.BaseNorth = Rounded(in.BaseAntennaNorth, 4);
    e.RoverUp = Rounded(in.RoverAntennaHeight, 4), e.RoverEast = Rounded(in.RoverAntennaEast, 4),
    e.RoverNorth = Rounded(in.RoverAntennaNorth, 4);
    if (!in.PcvFile.empty()) {
        // The calibrations written for rnx2rtkp, an entry a calibrated type.
        run.PcvFile = in.PcvFile;
        run.BaseAntennaType = in.BaseAntennaType;
        run.RoverAntennaType = in.RoverAntennaType;
    }
    // the settings' signal-strength mask, at both ends and on both bands as rnx2rtkp's
    if (o.SnrMask > 0) e.SnrMask = Rounded(o.SnrMask, 1);
    e.Troposphere = o.Troposphere != EngineOptions::Tropo::Off;
    if (e.Troposphere) e.TropoModel = o.TropoCode;
    // The ionosphere switched on: weighted parameters where the baseline is long enough to need them.
    e.Iono = o.Ionosphere == EngineOptions::Iono::Off ? mzb::Ionosphere::Off : mzb::Ionosphere::Auto;
    // The settings' systems, each used where the files hold its bands.
    {
        using gnss::RtklibSystemBit, gnss::SatSystem;
        std::string systems;
        for (const auto& [s, letter] : {std::pair{SatSystem::Gps, 'G'}, {SatSystem::Glonass, 'R'},
                                         {SatSystem::Galileo, 'E'}, {SatSystem::Beidou, 'C'}})
            if ((o.NavSystems & RtklibSystemBit(s)) != 0) systems += letter;
        e.Systems = systems.empty() ? "G" : systems;
    }
    e.FixAmbiguities = o.ArMode != EngineOptions::Ambiguity::Off;
    e.Kinematic = o.PositionMode == EngineOptions::Mode::Kinematic;
    e.Backward = d == Direction::Backward;
    return run;
}

EngineJob OwnEngine::MakeJob(const VectorInputs& in, const EngineOptions& o, Direction d) const {
    const std::string tag = Tag(d);
    EngineJob job;
    job.Folder = in.Folder;
    job.Argv = {program_};
    for (std::string& a : mzb::ToArguments(RunOf(in, o, d))) job.Argv.push_back(std::move(a));
    job.StdoutFile = (fs::path(in.Folder) / (tag + ".out")).string();
    job.StderrFile = (fs::path(in.Folder) / (tag + ".err")).string();
    job.TimeLimit = in.TimeLimit;
    return job;
}

// rnx2rtkp's verdict is its solution's quality: its ratio test (at the
// settings' threshold) decides, as the own engine's validation does for it;
// the program puts no test of its own on top.
std::string RtklibEngine::FloatReason(const std::vector<PosEpoch>& forward, const std::vector<std::string>&) const {
    return forward.back().Quality == 1 ? "" : "the engine's solution is float";
}

// The own engine's verdict is its solution's quality: its validation (the
// ratio, the success rate, the residuals, the fixed sigma, a partial fix
// counted as float, the screening) is the one that decides.
std::string OwnEngine::FloatReason(const std::vector<PosEpoch>& forward, const std::vector<std::string>& notes) const {
    if (forward.back().Quality == 1) return "";
    std::string why = "the engine's solution is float";
    for (const char* head : {"partial fix: ", "not fixed: ", "fix rejected: ", "screened, still not fixed: "})
        for (const std::string& n : notes)
            if (n.rfind(head, 0) == 0) return head == std::string("partial fix: ") ? n : why + " (" + n + ")";
    return why;
}

std::vector<PosEpoch> OwnEngine::ReadEpochs(const VectorInputs& in, Direction d) const {
    return ParsePosText(ReadWholeFile((fs::path(in.Folder) / (std::string(Tag(d)) + ".pos")).string()));
}

std::vector<SatResidual> OwnEngine::ReadResiduals(const VectorInputs& in, Direction d) const {
    return ParseStatText(ReadWholeFile((fs::path(in.Folder) / (std::string(Tag(d)) + ".pos.stat")).string()));
}

}  // namespace mzp
