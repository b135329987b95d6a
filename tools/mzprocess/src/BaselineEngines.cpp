#include "BaselineEngines.h"

#include "gnss/files/FileKind.h"
#include "gnss/models/Troposphere.h"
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

// The systems RTKLIB's bits and the own engine's letters name alike.
constexpr std::pair<gnss::SatSystem, char> kSystemLetters[] = {{gnss::SatSystem::Gps, 'G'},
                                                               {gnss::SatSystem::Glonass, 'R'},
                                                               {gnss::SatSystem::Galileo, 'E'},
                                                               {gnss::SatSystem::Beidou, 'C'}};

// The name of a troposphere model by its code (gnss::models' list), the code where none has it.
std::string TropoName(const std::string& code) {
    std::string name, c;
    for (int i = 0; gnss::models::NextTropoModelName(i, name, c);)
        if (c == code) return name;
    return code;
}

// Runs the program with one argument in a folder of its own for at most a
// minute: the job and all it printed. False, with why, when no folder can be made.
bool RunInScratch(const std::string& program, const std::string& argument, EngineJob& job, std::string& text, std::string& why) {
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

int RtklibSystems(std::string_view letters) {
    int bits = 0;
    for (const auto& [system, letter] : kSystemLetters)
        if (letters.find(letter) != std::string_view::npos) bits |= gnss::RtklibSystemBit(system);
    return bits;
}

std::string SystemLetters(int rtklibSystems) {
    std::string letters;
    for (const auto& [system, letter] : kSystemLetters)
        if ((rtklibSystems & gnss::RtklibSystemBit(system)) != 0) letters += letter;
    return letters;
}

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
    const bool ran = job.Outcome == EngineJob::State::Done && job.Signal == 0 && job.ExitCode != 126 && job.ExitCode != 127 &&
                     text.find("rnx2rtkp") != std::string::npos;
    if (!ran)
        why = "the baseline engine '" + program_ + "' does not run (" +
              (job.Outcome == EngineJob::State::Done && job.Signal == 0 && job.ExitCode == 127 ? std::string("not found")
                                                                                               : job.Describe()) +
              "); install the Debian package rtklib (apt-get install rtklib) or name the program with --engine";
    return ran;
}

void RtklibEngine::Adapt(const mzb::BaselineRun& settings, std::vector<std::string>& notes) {
    const mzb::BaselineOptions& o = settings.Options;
    if (o.Troposphere && o.TropoModel != "SAAS" && o.TropoModel != "MOPS")
        notes.push_back("rnx2rtkp has no troposphere model " + TropoName(o.TropoModel) + "; Saastamoinen used");
}

std::string RtklibEngine::ConfigText(const VectorInputs& in, const mzb::BaselineRun& s, Direction d) {
    const mzb::BaselineOptions& o = s.Options;
    std::string c;
    auto put = [&](const std::string& key, const std::string& value) {
        c += key;
        c.append(key.size() < 19 ? 19 - key.size() : 1, ' ');
        c += "=" + value + "\n";
    };
    const char* mode = s.CodeOnly ? "dgps" : !o.Kinematic ? "static" : s.MovingBase ? "movingbase" : "kinematic";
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
    // The ionosphere modelled: rnx2rtkp's is the broadcast model.
    put("pos1-ionoopt", o.Iono != mzb::Ionosphere::Off ? "brdc" : "off");
    // rnx2rtkp's models: Saastamoinen, and the SBAS one, which is MOPS's (Adapt notes the others).
    put("pos1-tropopt", !o.Troposphere ? "off" : o.TropoModel == "MOPS" ? "sbas" : "saas");
    put("pos1-navsys", std::to_string(RtklibSystems(o.Systems)));
    // A precise orbit among the navigation files (rnx2rtkp knows it by its
    // .sp3 name) replaces the broadcast orbits and clocks; a satellite it
    // lacks is left out by this engine.
    if (std::any_of(in.Nav.begin(), in.Nav.end(), [](const std::string& n) { return n.ends_with(".sp3"); }))
        put("pos1-sateph", "precise");
    const char* ar = !o.FixAmbiguities ? "off" : s.FixAndHold ? "fix-and-hold" : "continuous";
    put("pos2-armode", ar);
    put("pos2-gloarmode", "off");
    put("pos2-arthres", Num(o.RatioThreshold, 1));
    put("pos2-maxage", Num(o.MaxAge, 1));
    put("misc-timeinterp", s.InterpolateBase ? "on" : "off");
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

EngineJob RtklibEngine::MakeJob(const VectorInputs& in, const mzb::BaselineRun& settings, Direction d) const {
    const std::string tag = Tag(d);
    {
        std::ofstream conf(fs::path(in.Folder) / (tag + ".conf"), std::ios::binary | std::ios::trunc);
        conf << ConfigText(in, settings, d);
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
    const bool has =
        job.Outcome == EngineJob::State::Done && job.Signal == 0 && text.find("usage: mzbaseline --ppp") != std::string::npos;
    if (!has)
        why = "the program's own engine '" + program_ +
              "' does not position a receiver alone (precise point "
              "positioning; " +
              job.Describe() + ")";
    return has;
}

bool OwnEngine::Handles(const mzb::BaselineRun& settings, std::vector<std::string>& notes) {
    if (settings.MovingBase || settings.CodeOnly) return false;
    if (settings.Options.Iono != mzb::Ionosphere::Off)
        notes.push_back(
            "the own engine estimates the ionosphere as weighted parameters from a 10 km baseline on "
            "(static and kinematic), in place of the broadcast model");
    if (settings.InterpolateBase) notes.push_back("the own engine does not interpolate the base; common epochs used");
    return true;
}

mzb::BaselineRun OwnEngine::RunOf(const VectorInputs& in, const mzb::BaselineRun& settings, Direction d) {
    const std::string tag = Tag(d);
    mzb::BaselineRun run = settings;
    run.Files = {in.RoverObs, in.BaseObs};
    // The engine positions with GPS, GLONASS, Galileo and BeiDou alone.
    for (const std::string& n : in.Nav)
        if (PositioningNavigation(fs::path(in.Folder) / n)) run.Files.push_back(n);
    run.Output = tag + ".pos";
    run.Stat = tag + ".pos.stat";
    mzb::BaselineOptions& e = run.Options;
    // The settings as the engine has always taken them: the mask to 0.1
    // degree, the ratio to 0.01, the mark and the antenna offsets to 0.1 mm.
    e.ElevationMask = Rounded(e.ElevationMask, 1);
    e.RatioThreshold = Rounded(std::max(1.0, e.RatioThreshold), 2);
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
    if (e.SnrMask > 0) e.SnrMask = Rounded(e.SnrMask, 1);
    if (e.Systems.empty()) e.Systems = "G";
    e.Backward = d == Direction::Backward;
    return run;
}

EngineJob OwnEngine::MakeJob(const VectorInputs& in, const mzb::BaselineRun& settings, Direction d) const {
    const std::string tag = Tag(d);
    EngineJob job;
    job.Folder = in.Folder;
    job.Argv = {program_};
    for (std::string& a : mzb::ToArguments(RunOf(in, settings, d))) job.Argv.push_back(std::move(a));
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
