// mzbaseline --ppp OBS FILES... [options]: precise point positioning of one
// receiver, the files told apart by their content.
#include "BaselineArguments.h"
#include "Ppp.h"
#include "utils/DurableReplace.h"
#include "utils/OutputCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <unistd.h>

namespace {

// Goes to standard error even when help was asked for, since standard output carries the positions
// when no -o is given.
void PppUsage() {
    std::cerr << "usage: mzbaseline --ppp OBS FILES... [options]\n"
                 "  OBS: RINEX 2.x or 3.x observations (plain, compact or gzipped); FILES: SP3 precise\n"
                 "  orbits (several days are joined), RINEX clock files, ANTEX calibrations and RINEX\n"
                 "  navigation (GLONASS frequency numbers), BLQ ocean loading and IGS ERP Earth rotation\n"
                 "  parameters (pole tide), Bias-SINEX (.BIA) and CODE DCB code biases, each told by its\n"
                 "  content\n"
                 "  -o FILE          position file (default: standard output)\n"
                 "  -m DEG           elevation mask (default 10)\n"
                 "  -ts Y/M/D H:M:S  first epoch (GPS time)\n"
                 "  -te Y/M/D H:M:S  last epoch (GPS time)\n"
                 "  --kinematic      a position every epoch, forward and backward filters combined\n"
                 "  --forward        kinematic: the forward filter alone, as a receiver in real time\n"
                 "  --systems GREC   satellite systems (default G)\n"
                 "  --mapping M      troposphere mapping functions: niell (default) or gmf\n"
                 "  --antex FILE     an ANTEX file (also recognised among FILES)\n"
                 "  --pcv FILE       the receiver antenna's calibration from an NGS ANTINFO file (.pcv),\n"
                 "                   applied before any ANTEX entry of it\n";
}

// The folder of the running program, with its slash.
std::string ProgramFolder() {
    // An empty result, when the link cannot be read, makes the caller's path relative: "Antennas/"
    // is then looked for under the working directory.
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return {};
    // readlink writes no terminating null, so its return value is the only measure of the path's
    // length.
    path.resize(static_cast<size_t>(n));
    // The + 1 keeps the slash: "/opt/mz/mzbaseline" gives "/opt/mz/", to which a folder name can
    // be joined directly.
    return path.substr(0, path.rfind('/') + 1);
}

// The antenna calibrations shipped beside the program (Antennas/igs05.atx,
// Antennas/ngs_abs.pcv), as sources after those given; a file that cannot
// be read is told in notes.
void AddShippedCalibrations(std::vector<mzb::CalibrationSource>& sources, std::vector<std::string>& notes) {
    const std::string folder = ProgramFolder() + "Antennas/";
    for (const char* name : {"igs05.atx", "ngs_abs.pcv"}) {
        std::string text, error;
        mzb::CalibrationSource s;
        s.Name = std::string(name) + " shipped with the program";
        s.Shipped = true;
        // The ending decides how the text is kept: a .pcv stays raw in PcvText until the
        // receiver's antenna type picks from it, an ANTEX file is parsed here.
        s.Ngs = std::string(name).find(".pcv") != std::string::npos;
        // One flag serves reading and parsing: after a failed read neither branch below runs, and
        // the check that follows sees either failure with its reason in error.
        bool ok = mzb::ReadInputFile(folder + name, text, error);
        if (ok && s.Ngs)
            s.PcvText = std::move(text);
        else if (ok)
            ok = mzb::ParseAntex(text, s.Calibrations, error);
        // A failure here does not end the run: the other shipped file is still tried, and the note
        // is printed with the summary.
        if (!ok) {
            notes.push_back("the antenna calibrations shipped with the program were not read (" + error + ")");
            continue;
        }
        sources.push_back(std::move(s));
    }
}

// What the files given hold, read in their order.
struct PppInputs {
    mzb::ObsFile Obs;
    // Filled by navigation files and by SP3 files alike, so broadcast data and precise orbits
    // travel in the same object.
    mzb::NavFile Nav;
    mzb::ClockFile Clocks;
    // Holds the entries of every ANTEX file given, joined, or a copy of the shipped file's when
    // none was given.
    mzb::Antex Antex;  // the satellites' calibrations
    // Receiver antenna calibrations in the order they are searched: the NGS
    // file given, the ANTEX files given, the shipped ones.
    std::vector<mzb::CalibrationSource> Sources;
    bool HaveObs = false;
    // Collected while the calibrations are set up and printed by PrintSummary, so they appear once
    // a solution has been reached.
    std::vector<std::string> Notes;
};

// Before anything is read: the output never replaces an input; "" where it does not.
std::string CheckOutput(const mzb::PppRun& run) {
    // The --pcv file is held apart from Files, so it is added to a copy here to be protected from
    // the output as well.
    std::vector<std::string> inputs = run.Files;
    if (!run.PcvFile.empty()) inputs.push_back(run.PcvFile);
    if (std::string why = outputcheck::CheckFiles({run.Output}, inputs); !why.empty()) return why;
    // These notes only inform; the run goes on after them.
    for (const std::string& note : outputcheck::LinkNotes({run.Output})) std::cerr << "mzbaseline: " << note << "\n";
    return "";
}

// A product that goes into the options (ocean loading, Earth rotation, code
// biases): true when `kind` is one, with `error` set where it was not read.
bool ReadOptionProduct(gnss::files::TextKind kind, const std::string& path, const std::string& text, mzb::PppOptions& o,
                       std::string& error) {
    using gnss::files::TextKind;
    if (kind == TextKind::Blq) {
        std::vector<gnss::files::BlqStation> stations;
        // The comma operator stores the message first and then returns true: the kind was one of
        // this function's, and the non-empty error tells ReadFiles that it failed.
        if (!gnss::files::ParseBlq(text, stations, error)) return error = path + ": " + error, true;
        o.OceanLoading.insert(o.OceanLoading.end(), stations.begin(), stations.end());
        std::fprintf(stderr, "mzbaseline: %s read\n", path.c_str());
        return true;
    }
    if (kind == TextKind::Erp) {
        std::vector<gnss::files::ErpRow> rows;
        if (!gnss::files::ParseErp(text, rows, error)) return error = path + ": " + error, true;
        // Several files (days or weeks) join; a day in two keeps the first file's row.
        for (const auto& r : rows) {
            // EarthRotation is kept sorted by Mjd, which lower_bound needs. With rows 59000 and
            // 59001 held, a second file's 59001 finds its equal and is dropped, while its 59002
            // lands at the end. The place is searched anew for each row because an insert
            // invalidates iterators.
            auto at = std::lower_bound(o.EarthRotation.begin(), o.EarthRotation.end(), r.Mjd,
                                       [](const gnss::files::ErpRow& a, double m) { return a.Mjd < m; });
            if (at == o.EarthRotation.end() || at->Mjd != r.Mjd) o.EarthRotation.insert(at, r);
        }
        std::fprintf(stderr, "mzbaseline: %s read\n", path.c_str());
        return true;
    }
    if (kind == TextKind::BiasSinex || kind == TextKind::Dcb) {
        // Both formats are parsed into the same CodeBiases object, so the options carry one set of
        // biases whatever kind of file it came from.
        if (!(kind == TextKind::BiasSinex ? gnss::files::ParseBiasSinex(text, o.CodeBiases, error)
                                          : gnss::files::ParseDcb(text, o.CodeBiases, error)))
            return error = path + ": " + error, true;
        // Relies on a successful parse leaving at least one entry in Sources, as back() on an
        // empty vector is undefined.
        std::fprintf(stderr, "mzbaseline: %s read: %s\n", path.c_str(), o.CodeBiases.Sources.back().c_str());
        return true;
    }
    // False with error untouched passes the file on to ReadDataFile.
    return false;
}

// An observation, navigation, orbit, clock or ANTEX file into `in`; "" when read.
std::string ReadDataFile(gnss::files::TextKind kind, const std::string& path, const std::string& text, PppInputs& in) {
    using gnss::files::TextKind;
    std::string error;
    bool ok = true;
    switch (kind) {
        case TextKind::RinexObservation:
            // Refused before parsing, so the observations already in in.Obs are not touched by a
            // second file.
            if (in.HaveObs) return path + ": a second observation file (one receiver only)";
            ok = mzb::ParseObs(text, in.Obs, error);
            in.HaveObs = true;
            break;
        case TextKind::RinexNavigation:
            ok = mzb::ParseNav(text, in.Nav, error);
            break;
        case TextKind::Sp3:
            ok = mzb::ParseSp3(text, in.Nav, error);
            break;
        case TextKind::RinexClock:
            ok = mzb::ParseClock(text, in.Clocks, error);
            break;
        // The braces give source a scope of its own; without them the jump to default would cross
        // its initialisation, which C++ does not allow.
        case TextKind::Antex: {
            mzb::CalibrationSource source;
            // "data/igs.atx" becomes "igs.atx"; without a slash rfind gives npos, npos + 1 wraps
            // to 0 and the whole name stays.
            source.Name = path.substr(path.rfind('/') + 1);
            ok = mzb::ParseAntex(text, source.Calibrations, error);
            if (ok) {
                // The entries are copied for the satellites before source is moved into the
                // receiver's search list; after the move they could no longer be read from it.
                in.Antex.Entries.insert(in.Antex.Entries.end(), source.Calibrations.Entries.begin(),
                                        source.Calibrations.Entries.end());
                in.Sources.push_back(std::move(source));
            }
            break;
        }
        // The option products listed in the message do not arrive here, since ReadOptionProduct
        // has already taken them.
        default:
            return path +
                   ": not a file precise point positioning takes (RINEX observation, navigation or clock, "
                   "SP3, ANTEX, BLQ, ERP, Bias-SINEX, DCB)";
    }
    if (!ok) return path + ": " + error;
    std::fprintf(stderr, "mzbaseline: %s read\n", path.c_str());
    return "";
}

// Every file given, each told by its content; "" when all were read and one was the observations.
std::string ReadFiles(const std::vector<std::string>& files, PppInputs& in, mzb::PppOptions& o) {
    std::string text, error;
    for (const auto& path : files) {
        if (!mzb::ReadInputFile(path, text, error)) return error;
        const gnss::files::TextKind kind = gnss::files::KindOfText(text).Kind;
        // ReadOptionProduct reports failure only through a non-empty error, so nothing from an
        // earlier step may be left in it.
        error.clear();
        if (ReadOptionProduct(kind, path, text, o, error)) {
            if (!error.empty()) return error;
            continue;
        }
        if (std::string why = ReadDataFile(kind, path, text, in); !why.empty()) return why;
    }
    // Tested after the loop, so the observation file may stand anywhere among the files.
    return in.HaveObs ? "" : "no observation file among the files";
}

// The receiver antenna's calibration of the NGS file given, searched first; "" when read.
std::string ReadReceiverCalibration(const std::string& pcvFile, PppInputs& in) {
    std::string text, error;
    if (!mzb::ReadInputFile(pcvFile, text, error)) return error;
    // The antenna type comes from the observation header, so this must run after ReadFiles.
    if (in.Obs.AntennaType.empty()) return pcvFile + ": the observation header names no antenna type to calibrate";
    mzb::Antex check;
    // A trial extraction into an object that is then dropped: a file without a usable entry for
    // this antenna stops the run here, with its name in the message. What is kept is the raw text,
    // like the shipped .pcv.
    if (!gnss::files::AddNgsReceiverEntry(text, in.Obs.AntennaType, check, error)) return pcvFile + ": " + error;
    mzb::CalibrationSource source;
    source.Name = pcvFile.substr(pcvFile.rfind('/') + 1);
    source.Ngs = true;
    source.PcvText = text;
    // Put at the front, ahead of the ANTEX sources that ReadFiles has already appended.
    in.Sources.insert(in.Sources.begin(), std::move(source));
    std::fprintf(stderr, "mzbaseline: %s read: receiver antenna %s\n", pcvFile.c_str(), in.Obs.AntennaType.c_str());
    return "";
}

// The shipped calibrations after those given; without an ANTEX file among
// the inputs the shipped one calibrates the satellites as well.
void AddCalibrations(PppInputs& in, mzb::PppOptions& o) {
    // Must be worked out before the shipped files are appended, because the shipped ANTEX file
    // also has Ngs false and would make this true every time. A --pcv file alone leaves it false,
    // as it holds no satellite calibrations for in.Antex.
    const bool antexGiven =
        std::any_of(in.Sources.begin(), in.Sources.end(), [](const mzb::CalibrationSource& s) { return !s.Ngs; });
    AddShippedCalibrations(in.Sources, in.Notes);
    if (!antexGiven)
        for (const auto& s : in.Sources)
            if (s.Shipped && !s.Ngs) {
                // Replaces the whole of in.Antex, which is still empty in this case. If the
                // shipped ANTEX file could not be read, no source matches and it stays empty.
                in.Antex = s.Calibrations;
                in.Notes.push_back("satellite antennas: the calibrations of " + s.Name + " (no ANTEX file among the inputs)");
            }
    bool calibrated = false;
    // Comes after the satellites' calibrations are settled, since the assignment above would
    // overwrite anything already in in.Antex, the object later given to ProcessPpp.
    o.ReceiverCalibrationNote = mzb::CalibrateReceiver(in.Obs.AntennaType, in.Sources, in.Antex, calibrated);
}

// The solution's summary and the notes, on standard error.
void PrintSummary(const mzb::PppResult& res, const mzb::PppOptions& o, const std::vector<std::string>& notes) {
    const auto& r = res.Solution;
    // Needs at least one epoch; PppMain calls this only for a solution that is Ok.
    const auto& last = r.Epochs.back();
    // The position shown is that of the last epoch. Qxx, Qyy and Qzz are variances, so their roots
    // are printed as sigmas: 0.0004 shows as 0.0200.
    std::fprintf(stderr,
                 "mzbaseline: ppp %s, %zu epochs, %d satellites, %d slips, %d code outliers, zenith wet delay %.3f m, "
                 "residuals code %.3f m phase %.4f m, final %.4f %.4f %.4f sigma %.4f %.4f %.4f\n",
                 o.Kinematic ? "kinematic" : "static", r.Epochs.size(), res.Satellites, r.Slips, r.CodeOutliers,
                 res.ZenithWetDelay, res.CodeRms, res.PhaseRms, last.X, last.Y, last.Z, std::sqrt(last.Qxx), std::sqrt(last.Qyy),
                 std::sqrt(last.Qzz));
    for (const auto& n : notes) std::fprintf(stderr, "mzbaseline: %s\n", n.c_str());
    for (const auto& n : r.Notes) std::fprintf(stderr, "mzbaseline: %s\n", n.c_str());
}

// The position file, its mode named as precise point positioning's; "" when written.
std::string WritePositions(const mzb::PppRun& run, const mzb::BaselineResult& r) {
    // Files[0] exists here, because ReadFiles fails on an empty list for want of observations.
    std::string pos = mzb::PosText(r, run.Files[0], "(none)");
    const std::string mode = run.Options.Kinematic ? "% pos mode  : ppp-kinematic\n" : "% pos mode  : ppp-static\n";
    // This text must match the line PosText writes character for character; otherwise find gives
    // npos and the header keeps its mode line. It follows the result's Kinematic flag, while the
    // new line follows the option.
    const std::string old = r.Kinematic ? "% pos mode  : kinematic\n" : "% pos mode  : static\n";
    if (const size_t at = pos.find(old); at != std::string::npos) pos.replace(at, old.size(), mode);
    std::error_code ec;
    if (run.Output.empty())
        std::cout << pos;
    else if (!durable::WriteOutputFile(run.Output, pos, ec))
        return "cannot write " + run.Output + ": " + ec.message();
    return "";
}

}  // namespace

// Returns 0 after help or a written solution, 2 when the arguments are refused and 1 when reading,
// processing or writing fails.
int PppMain(int argc, char** argv) {
    mzb::ParsedPppArguments parsed = mzb::ParsePppArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.What == mzb::ParsedPppArguments::Outcome::Help) {
        PppUsage();
        return 0;
    }
    if (parsed.What == mzb::ParsedPppArguments::Outcome::Refused) {
        // A refusal may come without a message, in which case only the usage may be shown.
        if (!parsed.Error.empty()) std::cerr << "mzbaseline: " << parsed.Error << "\n";
        if (parsed.ShowUsage) PppUsage();
        return 2;
    }
    mzb::PppRun& run = parsed.Run;
    // A reference into run, so what ReadFiles adds to the options reaches ProcessPpp, and
    // WritePositions sees the same object through run.
    mzb::PppOptions& o = run.Options;
    PppInputs in;
    // Each step runs only while why is empty, so the first failure is the one reported. The output
    // check stands first, before any file is opened for its contents.
    std::string why = CheckOutput(run);
    if (why.empty()) why = ReadFiles(run.Files, in, o);
    if (why.empty() && !run.PcvFile.empty()) why = ReadReceiverCalibration(run.PcvFile, in);
    if (!why.empty()) {
        std::cerr << "mzbaseline: " << why << "\n";
        return 1;
    }
    // Needs both the antenna type from the observations and the complete list of given sources, so
    // it follows all the reading and precedes the processing.
    AddCalibrations(in, o);
    const mzb::PppResult res = mzb::ProcessPpp(in.Obs, in.Nav, in.Clocks, in.Antex, o);
    if (!res.Solution.Ok) {
        std::cerr << "mzbaseline: " << res.Solution.Error << "\n";
        return 1;
    }
    // Printed before the positions are written, so the summary is still seen when the output file
    // cannot be written.
    PrintSummary(res, o, in.Notes);
    if (why = WritePositions(run, res.Solution); !why.empty()) {
        std::cerr << "mzbaseline: " << why << "\n";
        return 1;
    }
    return 0;
}
