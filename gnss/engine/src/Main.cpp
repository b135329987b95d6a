// mzbaseline ROVER.obs BASE.obs NAV... [options]: a static GNSS baseline (or
// with --kinematic a rover's track) by the program's own double-difference engine, written as a position file
// in RTKLIB's layout (ECEF, GPS week and seconds).
#include "Baseline.h"
#include "BaselineArguments.h"
#include "PppProducts.h"
#include "gnss/models/Satellites.h"
#include "gnss/models/Troposphere.h"
#include "utils/DurableReplace.h"
#include "utils/OutputCheck.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

void Usage() {
    std::cerr << "usage: mzbaseline ROVER.obs BASE.obs NAV... [options]\n"
                 "       mzbaseline --ppp OBS FILES... [options]  (precise point positioning; --ppp --help)\n"
                 "  NAV: RINEX navigation files and SP3 precise orbits (b, c, d); a satellite\n"
                 "  the SP3 files cover takes its positions and clock from them\n"
                 "  -o FILE        position file (default: standard output)\n"
                 "  -m DEG         elevation mask (default 15)\n"
                 "  --snr-mask DBHZ  least signal strength of a phase (S1, S2 of its tracking): a weaker\n"
                 "                 band is left out at that receiver's epoch (default 0: none)\n"
                 "  -f 1|2|auto    frequencies: L1, L1+L2, or each system's second band where both\n"
                 "                 files hold it (default 2)\n"
                 "  -v RATIO       ratio-test threshold (default 3)\n"
                 "  --systems LETTERS  satellite systems: G GPS, R GLONASS (float), E Galileo, C BeiDou\n"
                 "                 (default G)\n"
                 "  -ts Y/M/D H:M:S  first epoch (GPS time)\n"
                 "  -te Y/M/D H:M:S  last epoch (GPS time)\n"
                 "  -r X Y Z       base position, ECEF m (default: the base file's header)\n"
                 "  --no-tropo     no troposphere model\n"
                 "  --tropo CODE   the troposphere model at standard weather: "
              << gnss::models::TropoModelCodes()
              << " (default SAAS)\n"
                 "  --iono off|weighted|auto  the ionosphere not modelled, as weighted parameters, or\n"
                 "                 weighted from a 10 km baseline on (default auto)\n"
                 "  --iono-sigma MM  its vertical sigma per km of baseline (default 1.5 mm/km)\n"
                 "  --base-antenna UP EAST NORTH   base mark to antenna reference point, m\n"
                 "  --rover-antenna UP EAST NORTH  rover mark to antenna reference point, m\n"
                 "  --min-success P  least bootstrapped success rate of a fix (default 0: not required)\n"
                 "  --failure-rate P  the ratio's critical value from this failure rate (fixed-failure-rate\n"
                 "                 ratio test, P up to 0.1; default 0: the -v threshold)\n"
                 "  --code-correlation R  part of the code's variance correlated over the session; its\n"
                 "                 weight falls as R n + 1 - R over n epochs (default 0.25; 0: white)\n"
                 "  --max-fixed-sigma M  largest 3-D formal sigma of a fixed position (default 0.05 m)\n"
                 "  --max-fixed-sigma-few M  kinematic: the same at four double differences or fewer, or fewer\n"
                 "                 than four ambiguities fixed (default 0.03 m)\n"
                 "  --pcv FILE     antenna calibrations (NGS ANTINFO) for the two types below\n"
                 "  --base-antenna-type TYPE, --rover-antenna-type TYPE  their entries in FILE\n"
                 "  --float        no integer fixing: the float solution\n"
                 "  --exclude LIST satellites left out, e.g. G19,R17\n"
                 "  --glonass-ar auto|on|off  GLONASS ambiguities fixed as integers: where both receivers are\n"
                 "                 of one make (their files' receiver types; default), always, or never\n"
                 "  --backward     running solutions from the last epoch back (kinematic: the backward filter alone)\n"
                 "  --forward      kinematic: the forward filter alone, as mzrtk computes in real time\n"
                 "  --hold [N]     with --kinematic --forward: fix and hold, the integers held after N\n"
                 "                 validated fixes in a row (default 10) until a slip or a float epoch\n"
                 "  --max-outage N kinematic: ambiguities started afresh after more than N epoch intervals\n"
                 "                 without data (default 5; 0 never)\n"
                 "  --max-age S    a rover epoch is solved with the base's latest epoch at most S seconds\n"
                 "                 older (default 30); one with none that near is not solved\n"
                 "  --kinematic    a moving rover: one position an epoch, forward and backward filters combined\n"
                 "  --stat FILE    residuals as the $SAT lines of RTKLIB's status file\n"
                 "Observation files: RINEX 2.x or 3.x, plain, compact or gzipped; navigation: RINEX 2.x or 3.x GPS, GLONASS, "
                 "Galileo, BeiDou or mixed.\n";
}

std::string RefText(int sat) { return gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(sat)); }

// The rover's and the base's observations and the navigation of the run's
// files; false once one cannot be read, with the message printed.
bool ReadFiles(const std::vector<std::string>& files, mzb::ObsFile& rover, mzb::ObsFile& base, mzb::NavFile& nav) {
    std::string text, error;
    for (size_t k = 0; k < files.size(); ++k) {
        // gzipped and compact RINEX are unpacked and restored first
        if (!mzb::ReadInputFile(files[k], text, error)) {
            std::cerr << "mzbaseline: " << error << "\n";
            return false;
        }
        const bool ok = k == 0                  ? mzb::ParseObs(text, rover, error)
                        : k == 1                ? mzb::ParseObs(text, base, error)
                        : text.starts_with('#') ? mzb::ParseSp3(text, nav, error)
                                                : mzb::ParseNav(text, nav, error);
        if (!ok) {
            std::cerr << "mzbaseline: " << files[k] << ": " << error << "\n";
            return false;
        }
    }
    if (nav.Skipped > 0) std::fprintf(stderr, "mzbaseline: %d navigation records with damaged values left out\n", nav.Skipped);
    return true;
}

// The two antennas' calibrations from the run's --pcv file, where types are
// named; false once one cannot be found, with the message printed.
bool ReadAntennas(mzb::BaselineRun& run) {
    if (run.BaseAntennaType.empty() && run.RoverAntennaType.empty()) return true;
    std::string text, error;
    if (run.PcvFile.empty() || !mzb::ReadInputFile(run.PcvFile, text, error)) {
        std::cerr << "mzbaseline: antenna types need a readable --pcv file\n";
        return false;
    }
    for (const auto& [type, model] :
         {std::pair{&run.BaseAntennaType, &run.Options.BaseAntenna}, {&run.RoverAntennaType, &run.Options.RoverAntenna}}) {
        if (type->empty()) continue;
        if (!(model->Known = gnss::files::FindNgsEntry(text, *type, model->Calibration, error))) {
            std::cerr << "mzbaseline: " << run.PcvFile << ": " << error << "\n";
            return false;
        }
    }
    return true;
}

// The solution's summary line and its notes on standard error.
void PrintSummary(const mzb::BaselineResult& r) {
    const auto& last = r.Epochs.back();
    if (r.Kinematic) {
        int fixed = 0;
        for (const auto& s : r.Epochs) fixed += s.Quality == 1 ? 1 : 0;
        std::fprintf(stderr,
                     "mzbaseline: kinematic, %d of %zu epochs fixed, up to %d ambiguities, last reference %s, "
                     "%d slips, %d code outliers\n",
                     fixed, r.Epochs.size(), r.Ambiguities, RefText(r.ReferencePrn).c_str(), r.Slips, r.CodeOutliers);
    } else {
        std::fprintf(stderr,
                     "mzbaseline: %s, %d of %d ambiguities fixed, ratio %.1f, bootstrapped success rate %.6f, "
                     "reference %s, %d slips, %d code outliers, DD phase residuals rms %.4f m max %.4f m (%.1f sigma)\n",
                     last.Quality == 1 ? "fixed"
                     : r.Partial       ? "partial"
                                       : "float",
                     r.FixedAmbiguities, r.Ambiguities, last.Ratio, r.SuccessRate, RefText(r.ReferencePrn).c_str(), r.Slips,
                     r.CodeOutliers, r.PhaseRms, r.PhaseMax, r.NormalizedMax);
    }
    for (const auto& n : r.Notes) std::fprintf(stderr, "mzbaseline: %s\n", n.c_str());
}

}  // namespace

int PppMain(int argc, char** argv);  // PppMain.cpp

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--ppp") {
            std::vector<char*> rest{argv[0]};
            for (int k = 1; k < argc; ++k)
                if (k != i) rest.push_back(argv[k]);
            return PppMain(static_cast<int>(rest.size()), rest.data());
        }
    mzb::ParsedArguments parsed = mzb::ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.What == mzb::ParsedArguments::Outcome::Help) {
        Usage();
        return 0;
    }
    if (parsed.What == mzb::ParsedArguments::Outcome::Refused) {
        if (!parsed.Error.empty()) std::cerr << "mzbaseline: " << parsed.Error << "\n";
        if (parsed.ShowUsage) Usage();
        return 2;
    }
    mzb::BaselineRun& run = parsed.Run;
    const mzb::BaselineOptions& o = run.Options;
    {
        // Before anything is read: the outputs never replace an input.
        std::vector<std::string> inputs = run.Files;
        if (!run.PcvFile.empty()) inputs.push_back(run.PcvFile);
        if (const std::string why = outputcheck::CheckFiles({run.Output, run.Stat}, inputs); !why.empty()) {
            std::cerr << "mzbaseline: " << why << "\n";
            return 1;
        }
        for (const std::string& note : outputcheck::LinkNotes({run.Output, run.Stat}))
            std::cerr << "mzbaseline: " << note << "\n";
    }
    if (o.Hold && !(o.Kinematic && o.Forward && !o.Backward)) {
        // A held fix shapes the epochs after it, which the combined and the
        // backward filters would mix with epochs before it.
        std::cerr << "mzbaseline: --hold needs --kinematic --forward\n";
        return 2;
    }
    mzb::ObsFile rover, base;
    mzb::NavFile nav;
    if (!ReadFiles(run.Files, rover, base, nav) || !ReadAntennas(run)) return 1;
    const auto r = o.Kinematic ? mzb::ProcessKinematic(rover, base, nav, o) : mzb::ProcessStatic(rover, base, nav, o);
    if (!r.Ok) {
        std::cerr << "mzbaseline: " << r.Error << "\n";
        return 1;
    }
    PrintSummary(r);
    std::error_code ec;
    if (!run.Stat.empty() && !durable::WriteOutputFile(run.Stat, mzb::StatText(r), ec)) {
        std::cerr << "mzbaseline: cannot write " << run.Stat << ": " << ec.message() << "\n";
        return 1;
    }
    const std::string pos = mzb::PosText(r, run.Files[0], run.Files[1]);
    if (run.Output.empty()) {
        std::cout << pos;
    } else if (!durable::WriteOutputFile(run.Output, pos, ec)) {
        std::cerr << "mzbaseline: cannot write " << run.Output << ": " << ec.message() << "\n";
        return 1;
    }
    return 0;
}
