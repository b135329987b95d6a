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
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return {};
    path.resize(static_cast<size_t>(n));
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
        s.Ngs = std::string(name).find(".pcv") != std::string::npos;
        bool ok = mzb::ReadInputFile(folder + name, text, error);
        if (ok && s.Ngs)
            s.PcvText = std::move(text);
        else if (ok)
            ok = mzb::ParseAntex(text, s.Calibrations, error);
        if (!ok) {
            notes.push_back("the antenna calibrations shipped with the program were not read (" + error + ")");
            continue;
        }
        sources.push_back(std::move(s));
    }
}

bool Number(const char* s, double& v) {
    char* end = nullptr;
    v = std::strtod(s, &end);
    return *s && *end == 0 && std::isfinite(v);
}

}  // namespace

using mzb::ParseTime;

int PppMain(int argc, char** argv) {
    std::vector<std::string> files;
    std::string output, pcvFile;
    mzb::PppOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        double v = 0;
        if ((a == "-o" || a == "-m" || a == "--systems" || a == "--antex" || a == "--pcv" || a == "--mapping") && i + 1 >= argc) {
            std::cerr << "mzbaseline: " << a << " needs a value\n";
            return 2;
        }
        if (a == "-o") {
            output = argv[++i];
        } else if (a == "-m") {
            if (!Number(argv[++i], v) || v < 0 || v > 90) return std::cerr << "mzbaseline: the mask is 0 to 90 degrees\n", 2;
            o.ElevationMask = v;
        } else if (a == "--systems") {
            const std::string s = argv[++i];
            if (s.empty() || s.find_first_not_of("GREC") != std::string::npos) {
                std::cerr << "mzbaseline: --systems takes the letters G, R, E and C\n";
                return 2;
            }
            o.Systems = s;
        } else if (a == "--mapping") {
            const std::string m = argv[++i];
            if (m == "niell")
                o.TropoMapping = mzb::PppOptions::Mapping::Niell;
            else if (m == "gmf")
                o.TropoMapping = mzb::PppOptions::Mapping::Gmf;
            else
                return std::cerr << "mzbaseline: --mapping takes niell or gmf\n", 2;
        } else if (a == "--antex") {
            files.push_back(argv[++i]);
        } else if (a == "--pcv") {
            pcvFile = argv[++i];
        } else if (a == "-ts" || a == "-te") {
            double t = 0;
            if (i + 2 >= argc || !ParseTime(argv[i + 1], argv[i + 2], t)) {
                std::cerr << "mzbaseline: bad time for " << a << " (Y/M/D H:M:S)\n";
                return 2;
            }
            i += 2;
            (a == "-ts" ? o.StartTime : o.EndTime) = t;
        } else if (a == "--forward") {
            o.ForwardOnly = true;
        } else if (a == "--kinematic") {
            o.Kinematic = true;
        } else if (a == "-h" || a == "--help") {
            PppUsage();
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            std::cerr << "mzbaseline: unknown option " << a << "\n";
            PppUsage();
            return 2;
        } else {
            files.push_back(a);
        }
    }
    if (files.size() < 2) {
        PppUsage();
        return 2;
    }
    {
        // Before anything is read: the output never replaces an input.
        std::vector<std::string> inputs = files;
        if (!pcvFile.empty()) inputs.push_back(pcvFile);
        if (const std::string why = outputcheck::CheckFiles({output}, inputs); !why.empty()) {
            std::cerr << "mzbaseline: " << why << "\n";
            return 1;
        }
        for (const std::string& note : outputcheck::LinkNotes({output})) std::cerr << "mzbaseline: " << note << "\n";
    }
    mzb::ObsFile obs;
    mzb::NavFile nav;
    mzb::ClockFile clocks;
    mzb::Antex antex;
    // Receiver antenna calibrations in the order they are searched: the NGS file given, the ANTEX files given, the shipped ones.
    std::vector<mzb::CalibrationSource> sources;
    bool haveObs = false;
    std::string text, error;
    for (const auto& path : files) {
        if (!mzb::ReadInputFile(path, text, error)) {
            std::cerr << "mzbaseline: " << error << "\n";
            return 1;
        }
        bool ok = true;
        using gnss::files::TextKind;
        const TextKind kind = gnss::files::KindOfText(text).Kind;
        if (kind == TextKind::Blq) {
            std::vector<gnss::files::BlqStation> stations;
            if (!gnss::files::ParseBlq(text, stations, error)) {
                std::cerr << "mzbaseline: " << path << ": " << error << "\n";
                return 1;
            }
            o.OceanLoading.insert(o.OceanLoading.end(), stations.begin(), stations.end());
            std::fprintf(stderr, "mzbaseline: %s read\n", path.c_str());
            continue;
        }
        if (kind == TextKind::Erp) {
            std::vector<gnss::files::ErpRow> rows;
            if (!gnss::files::ParseErp(text, rows, error)) {
                std::cerr << "mzbaseline: " << path << ": " << error << "\n";
                return 1;
            }
            // Several files (days or weeks) join; a day in two keeps the first file's row.
            for (const auto& r : rows) {
                auto at = std::lower_bound(o.EarthRotation.begin(), o.EarthRotation.end(), r.Mjd,
                                           [](const gnss::files::ErpRow& a, double m) { return a.Mjd < m; });
                if (at == o.EarthRotation.end() || at->Mjd != r.Mjd) o.EarthRotation.insert(at, r);
            }
            std::fprintf(stderr, "mzbaseline: %s read\n", path.c_str());
            continue;
        }
        if (kind == TextKind::BiasSinex || kind == TextKind::Dcb) {
            if (!(kind == TextKind::BiasSinex ? gnss::files::ParseBiasSinex(text, o.CodeBiases, error)
                                              : gnss::files::ParseDcb(text, o.CodeBiases, error))) {
                std::cerr << "mzbaseline: " << path << ": " << error << "\n";
                return 1;
            }
            std::fprintf(stderr, "mzbaseline: %s read: %s\n", path.c_str(), o.CodeBiases.Sources.back().c_str());
            continue;
        }
        switch (kind) {
            case TextKind::RinexObservation:
                if (haveObs) {
                    std::cerr << "mzbaseline: " << path << ": a second observation file (one receiver only)\n";
                    return 1;
                }
                ok = mzb::ParseObs(text, obs, error);
                haveObs = true;
                break;
            case TextKind::RinexNavigation:
                ok = mzb::ParseNav(text, nav, error);
                break;
            case TextKind::Sp3:
                ok = mzb::ParseSp3(text, nav, error);
                break;
            case TextKind::RinexClock:
                ok = mzb::ParseClock(text, clocks, error);
                break;
            case TextKind::Antex: {
                mzb::CalibrationSource source;
                source.Name = path.substr(path.rfind('/') + 1);
                ok = mzb::ParseAntex(text, source.Calibrations, error);
                if (ok) {
                    antex.Entries.insert(antex.Entries.end(), source.Calibrations.Entries.begin(),
                                         source.Calibrations.Entries.end());
                    sources.push_back(std::move(source));
                }
                break;
            }
            default:
                std::cerr << "mzbaseline: " << path
                          << ": not a file precise point positioning takes (RINEX observation, navigation or clock, "
                             "SP3, ANTEX, BLQ, ERP, Bias-SINEX, DCB)\n";
                return 1;
        }
        if (!ok) {
            std::cerr << "mzbaseline: " << path << ": " << error << "\n";
            return 1;
        }
        std::fprintf(stderr, "mzbaseline: %s read\n", path.c_str());
    }
    if (!haveObs) {
        std::cerr << "mzbaseline: no observation file among the files\n";
        return 1;
    }
    std::vector<std::string> notes;
    if (!pcvFile.empty()) {
        if (!mzb::ReadInputFile(pcvFile, text, error)) {
            std::cerr << "mzbaseline: " << error << "\n";
            return 1;
        }
        if (obs.AntennaType.empty()) {
            std::cerr << "mzbaseline: " << pcvFile << ": the observation header names no antenna type to calibrate\n";
            return 1;
        }
        mzb::Antex check;
        if (!gnss::files::AddNgsReceiverEntry(text, obs.AntennaType, check, error)) {
            std::cerr << "mzbaseline: " << pcvFile << ": " << error << "\n";
            return 1;
        }
        mzb::CalibrationSource source;
        source.Name = pcvFile.substr(pcvFile.rfind('/') + 1);
        source.Ngs = true;
        source.PcvText = text;
        sources.insert(sources.begin(), std::move(source));
        std::fprintf(stderr, "mzbaseline: %s read: receiver antenna %s\n", pcvFile.c_str(), obs.AntennaType.c_str());
    }
    // Without an ANTEX file among the inputs the shipped one calibrates the satellites as well.
    const bool antexGiven = std::any_of(sources.begin(), sources.end(), [](const mzb::CalibrationSource& s) { return !s.Ngs; });
    AddShippedCalibrations(sources, notes);
    if (!antexGiven)
        for (const auto& s : sources)
            if (s.Shipped && !s.Ngs) {
                antex = s.Calibrations;
                notes.push_back("satellite antennas: the calibrations of " + s.Name + " (no ANTEX file among the inputs)");
            }
    bool calibrated = false;
    o.ReceiverCalibrationNote = mzb::CalibrateReceiver(obs.AntennaType, sources, antex, calibrated);
    const auto res = mzb::ProcessPpp(obs, nav, clocks, antex, o);
    const auto& r = res.Solution;
    if (!r.Ok) {
        std::cerr << "mzbaseline: " << r.Error << "\n";
        return 1;
    }
    const auto& last = r.Epochs.back();
    std::fprintf(stderr,
                 "mzbaseline: ppp %s, %zu epochs, %d satellites, %d slips, %d code outliers, zenith wet delay %.3f m, "
                 "residuals code %.3f m phase %.4f m, final %.4f %.4f %.4f sigma %.4f %.4f %.4f\n",
                 o.Kinematic ? "kinematic" : "static", r.Epochs.size(), res.Satellites, r.Slips, r.CodeOutliers,
                 res.ZenithWetDelay, res.CodeRms, res.PhaseRms, last.X, last.Y, last.Z, std::sqrt(last.Qxx), std::sqrt(last.Qyy),
                 std::sqrt(last.Qzz));
    for (const auto& n : notes) std::fprintf(stderr, "mzbaseline: %s\n", n.c_str());
    for (const auto& n : r.Notes) std::fprintf(stderr, "mzbaseline: %s\n", n.c_str());
    std::string pos = mzb::PosText(r, files[0], "(none)");
    const std::string mode = o.Kinematic ? "% pos mode  : ppp-kinematic\n" : "% pos mode  : ppp-static\n";
    const std::string old = r.Kinematic ? "% pos mode  : kinematic\n" : "% pos mode  : static\n";
    if (const size_t at = pos.find(old); at != std::string::npos) pos.replace(at, old.size(), mode);
    std::error_code ec;
    if (output.empty()) {
        std::cout << pos;
    } else if (!durable::WriteOutputFile(output, pos, ec)) {
        std::cerr << "mzbaseline: cannot write " << output << ": " << ec.message() << "\n";
        return 1;
    }
    return 0;
}
