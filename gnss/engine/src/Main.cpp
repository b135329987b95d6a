// mzbaseline ROVER.obs BASE.obs NAV... [options]: a static GNSS baseline (or
// with --kinematic a rover's track) by the program's own double-difference engine, written as a position file
// in RTKLIB's layout (ECEF, GPS week and seconds).
#include "Baseline.h"
#include "PppProducts.h"
#include "gnss/models/Satellites.h"
#include "gnss/models/Troposphere.h"
#include "utils/DurableReplace.h"
#include "utils/OutputCheck.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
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

// A finite number, the whole text: NaN and infinities pass no range check.
bool Number(const std::string& s, double& v) {
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return !s.empty() && end == s.c_str() + s.size() && std::isfinite(v);
}

}  // namespace

int PppMain(int argc, char** argv);  // PppMain.cpp

// Y/M/D and H:M:S in GPS time as GPS seconds (also for PppMain.cpp).
bool ParseTime(const std::string& date, const std::string& time, double& t) {
    int y, mo, d, h, mi;
    double s;
    if (std::sscanf(date.c_str(), "%d/%d/%d", &y, &mo, &d) != 3 || std::sscanf(time.c_str(), "%d:%d:%lf", &h, &mi, &s) != 3 ||
        mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 24 || mi < 0 || mi > 59 || s < 0 || s >= 61)
        return false;
    t = mzb::GpsSecondsOf(y, mo, d, h, mi, s);
    return true;
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--ppp") {
            std::vector<char*> rest{argv[0]};
            for (int k = 1; k < argc; ++k)
                if (k != i) rest.push_back(argv[k]);
            return PppMain(static_cast<int>(rest.size()), rest.data());
        }
    std::vector<std::string> files;
    std::string output, stat, pcvFile, baseType, roverType;
    mzb::BaselineOptions o;
    bool kinematic = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto need = [&](int n) {
            if (i + n >= argc) {
                std::cerr << "mzbaseline: " << a << " needs " << n << " value(s)\n";
                std::exit(2);
            }
        };
        double v = 0;
        if (a == "-o") {
            need(1);
            output = argv[++i];
        } else if (a == "-f" && i + 1 < argc && std::string(argv[i + 1]) == "auto") {
            o.Frequencies = 0;
            ++i;
        } else if (a == "-m" || a == "-f" || a == "-v") {
            need(1);
            if (!Number(argv[++i], v)) {
                std::cerr << "mzbaseline: bad value for " << a << "\n";
                return 2;
            }
            if (a == "-m") {
                if (v < 0 || v > 90) return std::cerr << "mzbaseline: the mask is 0 to 90 degrees\n", 2;
                o.ElevationMask = v;
            } else if (a == "-f") {
                if (v != 1 && v != 2) return std::cerr << "mzbaseline: -f is 1, 2 or auto\n", 2;
                o.Frequencies = static_cast<int>(v);
            } else {
                if (v < 1) return std::cerr << "mzbaseline: the ratio threshold is at least 1\n", 2;
                o.RatioThreshold = v;
            }
        } else if (a == "-ts" || a == "-te") {
            need(2);
            double t = 0;
            if (!ParseTime(argv[i + 1], argv[i + 2], t)) {
                std::cerr << "mzbaseline: bad time for " << a << " (Y/M/D H:M:S)\n";
                return 2;
            }
            i += 2;
            (a == "-ts" ? o.StartTime : o.EndTime) = t;
        } else if (a == "-r") {
            need(3);
            if (!Number(argv[i + 1], o.BaseX) || !Number(argv[i + 2], o.BaseY) || !Number(argv[i + 3], o.BaseZ)) {
                std::cerr << "mzbaseline: bad base position\n";
                return 2;
            }
            i += 3;
            o.HaveBase = true;
        } else if (a == "--base-antenna" || a == "--rover-antenna") {
            need(3);
            double u = 0, e = 0, n = 0;
            if (!Number(argv[i + 1], u) || !Number(argv[i + 2], e) || !Number(argv[i + 3], n) || std::fabs(u) > 100 ||
                std::fabs(e) > 100 || std::fabs(n) > 100) {
                std::cerr << "mzbaseline: bad antenna offsets for " << a << " (m, at most 100)\n";
                return 2;
            }
            i += 3;
            if (a == "--base-antenna")
                o.BaseUp = u, o.BaseEast = e, o.BaseNorth = n;
            else
                o.RoverUp = u, o.RoverEast = e, o.RoverNorth = n;
        } else if (a == "--snr-mask") {
            need(1);
            if (!Number(argv[++i], v) || v < 0 || v > 60) {
                std::cerr << "mzbaseline: --snr-mask is 0 (none) to 60 dB-Hz\n";
                return 2;
            }
            o.SnrMask = v;
        } else if (a == "--min-success") {
            need(1);
            if (!Number(argv[++i], v) || v < 0 || v >= 1) {
                std::cerr << "mzbaseline: --min-success is a probability from 0 to below 1\n";
                return 2;
            }
            o.MinSuccessRate = v;
        } else if (a == "--failure-rate") {
            need(1);
            if (!Number(argv[++i], v) || v < 0 || v > 0.1) {
                std::cerr << "mzbaseline: --failure-rate is a probability from 0 (off) to 0.1\n";
                return 2;
            }
            o.FailureRate = v;
        } else if (a == "--code-correlation") {
            need(1);
            if (!Number(argv[++i], v) || v < 0 || v >= 1) {
                std::cerr << "mzbaseline: --code-correlation is from 0 (white code) to below 1\n";
                return 2;
            }
            o.CodeCorrelation = v;
        } else if (a == "--max-fixed-sigma-few") {
            need(1);
            if (!Number(argv[++i], v) || v <= 0) {
                std::cerr << "mzbaseline: --max-fixed-sigma-few is a positive length in metres\n";
                return 2;
            }
            o.MaxFixedSigmaFew = v;
        } else if (a == "--max-fixed-sigma") {
            need(1);
            if (!Number(argv[++i], v) || v <= 0) {
                std::cerr << "mzbaseline: --max-fixed-sigma is a positive length in metres\n";
                return 2;
            }
            o.MaxFixedSigma = v;
        } else if (a == "--pcv" || a == "--base-antenna-type" || a == "--rover-antenna-type") {
            need(1);
            (a == "--pcv" ? pcvFile : a == "--base-antenna-type" ? baseType : roverType) = argv[++i];
        } else if (a == "--systems") {
            need(1);
            const std::string v = argv[++i];
            if (v.empty() || v.find_first_not_of("GREC") != std::string::npos) {
                std::cerr << "mzbaseline: --systems takes the letters G, R, E and C\n";
                return 2;
            }
            o.Systems = v;
        } else if (a == "--float") {
            o.FixAmbiguities = false;
        } else if (a == "--exclude") {
            need(1);
            std::string_view list = argv[++i];
            while (!list.empty()) {
                const size_t comma = list.find(',');
                const std::string_view name = list.substr(0, comma);
                list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
                int n = 0;
                const int system = name.size() >= 2 ? gnss::models::SystemLetterToIndex(name.substr(0, 1), false) : 0;
                const auto r = std::from_chars(name.data() + 1, name.data() + name.size(), n);
                const int sat = system > 0 && r.ec == std::errc() && r.ptr == name.data() + name.size()
                                    ? gnss::models::MakeSatNumber(n, system)
                                    : 0;
                if (sat == 0) return std::cerr << "mzbaseline: --exclude takes satellites as G19,R17 (not '" << name << "')\n", 2;
                o.Excluded.insert(sat);
            }
        } else if (a == "--glonass-ar") {
            need(1);
            const std::string_view w = argv[++i];
            if (w == "auto")
                o.GlonassAr = mzb::BaselineOptions::GlonassFixing::Auto;
            else if (w == "on")
                o.GlonassAr = mzb::BaselineOptions::GlonassFixing::On;
            else if (w == "off")
                o.GlonassAr = mzb::BaselineOptions::GlonassFixing::Off;
            else
                return std::cerr << "mzbaseline: --glonass-ar takes auto, on or off\n", 2;
        } else if (a == "--kinematic") {
            kinematic = true;
        } else if (a == "--backward") {
            o.Backward = true;
        } else if (a == "--forward") {
            o.Forward = true;
        } else if (a == "--hold") {
            o.Hold = true;
            if (i + 1 < argc && argv[i + 1][0] != '-' && Number(argv[i + 1], v)) {
                if (v < 1 || v > 1000 || v != static_cast<int>(v))
                    return std::cerr << "mzbaseline: --hold takes a count of fixes from 1 to 1000\n", 2;
                o.HoldAfter = static_cast<int>(v);
                ++i;
            }
        } else if (a == "--max-outage") {
            need(1);
            if (!Number(argv[++i], v) || v < 0 || v > 100000 || v != static_cast<int>(v))
                return std::cerr << "mzbaseline: --max-outage takes a count of epochs from 0\n", 2;
            o.MaxOutage = static_cast<int>(v);
        } else if (a == "--max-age") {
            need(1);
            if (!Number(argv[++i], v) || v < 0 || v > 3600)
                return std::cerr << "mzbaseline: --max-age takes seconds from 0 to 3600\n", 2;
            o.MaxAge = v;
        } else if (a == "--stat") {
            need(1);
            stat = argv[++i];
        } else if (a == "--iono") {
            need(1);
            const std::string w = argv[++i];
            if (w == "off")
                o.Iono = mzb::Ionosphere::Off;
            else if (w == "weighted")
                o.Iono = mzb::Ionosphere::Weighted;
            else if (w == "auto")
                o.Iono = mzb::Ionosphere::Auto;
            else {
                std::cerr << "mzbaseline: --iono is off, weighted or auto\n";
                return 2;
            }
        } else if (a == "--iono-sigma") {
            need(1);
            if (!Number(argv[++i], v) || v <= 0 || v > 100) {
                std::cerr << "mzbaseline: --iono-sigma is from above 0 to 100 mm per km\n";
                return 2;
            }
            o.IonosphereSigmaPerKm = v / 1000;
        } else if (a == "--no-tropo") {
            o.Troposphere = false;
        } else if (a == "--tropo") {
            need(1);
            const std::string code = argv[++i];
            try {
                gnss::models::CreateTropoModelByCode(code);
            } catch (const std::exception&) {
                std::cerr << "mzbaseline: --tropo takes " << gnss::models::TropoModelCodes() << ", not " << code << "\n";
                return 2;
            }
            o.TropoModel = code;
        } else if (a == "-h" || a == "--help") {
            Usage();
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            std::cerr << "mzbaseline: unknown option " << a << "\n";
            Usage();
            return 2;
        } else {
            files.push_back(a);
        }
    }
    if (files.size() < 3) {
        Usage();
        return 2;
    }
    {
        // Before anything is read: the outputs never replace an input.
        std::vector<std::string> inputs = files;
        if (!pcvFile.empty()) inputs.push_back(pcvFile);
        if (const std::string why = outputcheck::CheckFiles({output, stat}, inputs); !why.empty()) {
            std::cerr << "mzbaseline: " << why << "\n";
            return 1;
        }
        for (const std::string& note : outputcheck::LinkNotes({output, stat})) std::cerr << "mzbaseline: " << note << "\n";
    }
    if (o.Hold && !(kinematic && o.Forward && !o.Backward)) {
        // A held fix shapes the epochs after it, which the combined and the
        // backward filters would mix with epochs before it.
        std::cerr << "mzbaseline: --hold needs --kinematic --forward\n";
        return 2;
    }
    std::string text, error;
    mzb::ObsFile rover, base;
    mzb::NavFile nav;
    for (size_t k = 0; k < files.size(); ++k) {
        // gzipped and compact RINEX are unpacked and restored first
        if (!mzb::ReadInputFile(files[k], text, error)) {
            std::cerr << "mzbaseline: " << error << "\n";
            return 1;
        }
        const bool ok = k == 0                  ? mzb::ParseObs(text, rover, error)
                        : k == 1                ? mzb::ParseObs(text, base, error)
                        : text.starts_with('#') ? mzb::ParseSp3(text, nav, error)
                                                : mzb::ParseNav(text, nav, error);
        if (!ok) {
            std::cerr << "mzbaseline: " << files[k] << ": " << error << "\n";
            return 1;
        }
    }
    if (nav.Skipped > 0) std::fprintf(stderr, "mzbaseline: %d navigation records with damaged values left out\n", nav.Skipped);
    if (!baseType.empty() || !roverType.empty()) {
        if (pcvFile.empty() || !mzb::ReadInputFile(pcvFile, text, error)) {
            std::cerr << "mzbaseline: antenna types need a readable --pcv file\n";
            return 1;
        }
        for (const auto& [type, model] : {std::pair{&baseType, &o.BaseAntenna}, {&roverType, &o.RoverAntenna}}) {
            if (type->empty()) continue;
            if (!(model->Known = gnss::files::FindNgsEntry(text, *type, model->Calibration, error))) {
                std::cerr << "mzbaseline: " << pcvFile << ": " << error << "\n";
                return 1;
            }
        }
    }
    const auto r = kinematic ? mzb::ProcessKinematic(rover, base, nav, o) : mzb::ProcessStatic(rover, base, nav, o);
    if (!r.Ok) {
        std::cerr << "mzbaseline: " << r.Error << "\n";
        return 1;
    }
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
    std::error_code ec;
    if (!stat.empty() && !durable::WriteOutputFile(stat, mzb::StatText(r), ec)) {
        std::cerr << "mzbaseline: cannot write " << stat << ": " << ec.message() << "\n";
        return 1;
    }
    const std::string pos = mzb::PosText(r, files[0], files[1]);
    if (output.empty()) {
        std::cout << pos;
    } else if (!durable::WriteOutputFile(output, pos, ec)) {
        std::cerr << "mzbaseline: cannot write " << output << ": " << ec.message() << "\n";
        return 1;
    }
    return 0;
}
