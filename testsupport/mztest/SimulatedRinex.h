// Simulated RINEX for benchmarks and tests. A day of 1 Hz multi-GNSS RINEX
// 3.03 for the import benchmarks: GPS from brdc1820.10n and a Galileo
// constellation on shifted copies of its orbits (up to 30 satellites an
// epoch), the navigation file that goes with it, and rnx2rtkp -p 0 timed on
// them as the anchor. And a base and rover pair of a known truth in the
// form GNSS simulators write it (WritePair).
#pragma once

#include "core/ProgramDatabase.h"
#include "gnss/Epoch.h"
#include "gnss/TimeScales.h"
#include "gnss/SatelliteSlots.h"
#include "platform/Process.h"
#include "rawfiles/RinexNavReader.h"
#include "mztest/TestFolder.h"
#include "mztest/ProjectCopy.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace simrinex {

using namespace qvx;
namespace fs = std::filesystem;

inline constexpr double kTruth[3] = {2817032, 2046694, 5325983};
inline const gnss::models::GpsTime kDay = EncodeGpsTime(2010, 7, 1, 0, 0, 0);

inline double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

inline long PeakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

inline std::string Pad(std::string s, size_t n = 60) {
    s.resize(n, ' ');
    return s;
}

inline std::string D(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%19.12E", v);
    return b;
}

inline std::string Calendar(gnss::models::GpsTime t, bool rinex3Obs) {
    const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(t);
    char b[64];
    if (rinex3Obs)
        std::snprintf(b, sizeof b, "%04u %02u %02u %02u %02u%11.7f", c.year, c.month, c.day, c.hour, c.minute, c.seconds);
    else
        std::snprintf(b, sizeof b, "%04u %02u %02u %02u %02u %02d", c.year, c.month, c.day, c.hour, c.minute,
                      static_cast<int>(c.seconds));
    return b;
}

// The GPS and Galileo records (of one system, or 0 all) in the layout of RINEX 3.
inline void WriteNavRecords(std::ostream& out, const std::vector<gnss::models::EphemData>& records, int system) {
    for (const gnss::models::EphemData& e : records) {
        if (system != 0 && e.SatCode != system) continue;
        const bool gal = e.SatCode == 3;
        char id[8];
        std::snprintf(id, sizeof id, "%c%02d", gal ? 'E' : 'G', gnss::models::SatNumberToPrn(e.Svprn));
        const gnss::models::GpsTime toc = gnss::models::WeekSecondsToGpsTime(e.TocGpsWeek, e.toc);
        out << id << ' ' << Calendar(toc, false) << D(e.af0) << D(e.af1) << D(e.af2) << '\n';
        auto line = [&](double a, double b, double c, double d) { out << "    " << D(a) << D(b) << D(c) << D(d) << '\n'; };
        line(e.iode, e.crs, e.deltan, e.mo);
        line(e.cuc, e.ecc, e.cus, e.roota);
        line(e.toe, e.cic, e.Omega0, e.cis);
        line(e.io, e.crc, e.omega, e.Omegadot);
        line(e.idot, gal ? 517 : 1, e.TocGpsWeek, 0);
        line(gal ? 3.12 : 2.0, 0, e.tgd, gal ? e.tgd : e.iodc);
        out << "    " << D(e.tom) << D(4) << '\n';
    }
}

// GPS records of the day and their Galileo copies, stored and written as one
// RINEX 3.03 navigation file.
inline void MakeNavigation(TXNV_Database& project, const fs::path& navFile) {
    TQVX_RinexNavReader reader(std::string(MZ_TESTDATA_DIR) + "/rinex/brdc1820.10n", &project);
    reader.Import();
    std::vector<gnss::models::EphemData> all;
    {
        TQVX_Ephem r(&project, nullptr);
        r.SetRecordset(project.OpenRecordset("SELECT * FROM Navigations ORDER BY GPSTime, Svprn"), true);
        while (!r.Read()) all.push_back(r.Data);
    }
    TQVX_Ephem w(&project, nullptr);
    w.PrepareForWrite();
    const size_t gps = all.size();
    // two Galileo sets (E01-E32, E33-E49) on shifted planes and phases
    for (int set = 0; set < 2; ++set)
        for (size_t i = 0; i < gps; ++i) {
            gnss::models::EphemData g = all[i];
            const int prn = gnss::models::SatNumberToPrn(g.Svprn);
            if (set == 1 && prn > 17) continue;
            g.SatCode = 3;
            g.Svprn = static_cast<gnss::models::SatNumber>(71 + prn - 1 + 32 * set);
            g.mo += 2.0 * (set + 1);
            g.Omega0 += 1.0 * (set + 1);
            w.Data = g;
            w.WriteRecord();
            all.push_back(g);
        }
    w.EndWrite();
    std::ofstream out(navFile);
    out << Pad("     3.03           N: GNSS NAV DATA    M: MIXED") << "RINEX VERSION / TYPE\n";
    out << Pad("") << "END OF HEADER\n";
    WriteNavRecords(out, all, 0);
}

// The simulated observation file; the first `halfAt` epochs also go to the half file.
inline int MakeObservations(TXNV_Database& project, TXNV_Database& param, const fs::path& file, const fs::path& half, int hours) {
    TQVX_Epoch sim(&project, &param, true);
    sim.SetIonoMode(3);
    sim.SetTropoModel(0);
    sim.SetEpochFlags((1u << 1) | (1u << 2) | (1u << 4) | (1u << 10) | (1u << 11));
    sim.LoadNavigation(kDay, kDay + hours * 3600 * gnss::models::kTicksPerSecond);
    sim.Solution.X = kTruth[0];
    sim.Solution.Y = kTruth[1];
    sim.Solution.Z = kTruth[2];
    sim.UpdateTropoPosition();
    std::string header = Pad("     3.03           OBSERVATION DATA    M") + "RINEX VERSION / TYPE\n";
    header += Pad("BENCH") + "MARKER NAME\n";
    header += Pad("EMU_0               SIMULATED") + "REC # / TYPE / VERS\n";
    char xyz[80];
    std::snprintf(xyz, sizeof xyz, "%14.4f%14.4f%14.4f", kTruth[0], kTruth[1], kTruth[2]);
    header += Pad(xyz) + "APPROX POSITION XYZ\n";
    header += Pad("G    4 C1C L1C C2W L2W") + "SYS / # / OBS TYPES\n";
    header += Pad("E    4 C1X L1X C7X L7X") + "SYS / # / OBS TYPES\n";
    header += Pad("     1.000") + "INTERVAL\n";
    header += Pad("  " + Calendar(kDay, true) + "     GPS") + "TIME OF FIRST OBS\n";
    header += Pad("") + "END OF HEADER\n";
    std::ofstream out(file), outHalf(half);
    out << header;
    outHalf << header;
    const int epochs = hours * 3600;
    long satellites = 0;
    std::string text;
    for (int k = 0; k < epochs; ++k) {
        const gnss::models::GpsTime t = kDay + static_cast<gnss::models::GpsTime>(k) * gnss::models::kTicksPerSecond;
        const double position[4] = {kTruth[0], kTruth[1], kTruth[2], 0};
        sim.SimulateFromPosition(position, t);
        const int n = std::min(sim.SlotCount(), 30);
        char line[64];
        std::snprintf(line, sizeof line, "> %s  0%3d\n", Calendar(t, true).c_str(), n);
        text = line;
        for (int i = 0; i < n; ++i) {
            const ObsSlotRecord& s = sim.Slot(i);
            std::snprintf(line, sizeof line, "%c%02d", gnss::SatSystemOf(s.System) == gnss::SatSystem::Galileo ? 'E' : 'G',
                          gnss::models::SatNumberToPrn(static_cast<gnss::models::SatNumber>(s.Sat)));
            text += line;
            for (int item : {1, 2, 10, 11}) {
                double v = s.Items[item - 1].value;
                if (gnss::models::ItemKind(item) == 2) v /= gnss::models::CarrierWavelength(s.System, item, 0);
                std::snprintf(line, sizeof line, "%14.3f  ", v);
                text += line;
            }
            text += '\n';
        }
        satellites += n;
        out << text;
        if (k < epochs / 2) outHalf << text;
        if (k % 3600 == 0) std::fprintf(stderr, "\rgenerating hour %d of %d", k / 3600 + 1, hours);
    }
    std::fprintf(stderr, "\n");
    return static_cast<int>(satellites / std::max(epochs, 1));
}

// Wall time of rnx2rtkp on the files.
inline double TimeRnx2rtkp(const fs::path& dir, const std::string& obs, const std::string& nav, int navsys) {
    std::ofstream(dir / "spp.conf") << "pos1-navsys =" << navsys << "\npos1-ionoopt =brdc\npos1-tropopt =saas\npos1-elmask =5\n";
    // its progress lines go to the inherited stderr: hide them for the run
    std::fflush(stderr);
    const int saved = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    const auto start = std::chrono::steady_clock::now();
    int code = 0;
    platform::RunAndWait("rnx2rtkp", {"-k", "spp.conf", "-p", "0", "-o", "ref.pos", obs, nav}, platform::SW_HIDE,
                         platform::kInfinite, dir.string(), &code);
    const double s = Seconds(std::chrono::steady_clock::now() - start);
    dup2(saved, 2);
    close(saved);
    close(null);
    if (code != 0) std::fprintf(stderr, "rnx2rtkp ended with %d\n", code);
    return s;
}

// --hours H (default 24) and --keep (the files stay).
struct BenchArgs {
    int hours = 24;
    bool keep = false;
};
inline BenchArgs ParseArgs(int argc, char** argv) {
    BenchArgs a;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--hours" && i + 1 < argc) a.hours = std::max(1, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--keep") a.keep = true;
    }
    return a;
}

// A new private folder with nav.wqa (the project holding the navigation),
// Param.zqd, sim.nav, sim.obs and half.obs (its first half).
inline fs::path GenerateFiles(const std::string& prefix, int hours) {
    const fs::path dir = mztest::MakeTempFolder(prefix + "-").string();
    auto project = mztest::OpenProjectCopy(dir / "nav.wqa");
    auto param = mztest::OpenParamsCopy(dir / "Param.zqd");
    MakeNavigation(*project, dir / "sim.nav");
    const auto start = std::chrono::steady_clock::now();
    const int perEpoch = MakeObservations(*project, *param, dir / "sim.obs", dir / "half.obs", hours);
    std::printf("generated %d h at 1 Hz, %d satellites an epoch, in %.0f s\n", hours, perEpoch,
                Seconds(std::chrono::steady_clock::now() - start));
    return dir;
}

// ---- a simulated pair ---------------------------------------------------------

// A base and a rover 1.3 km apart observing the same satellites at 1 Hz, written as GNSS
// simulators write RINEX 3.04: no marker name, the same placeholder
// receiver number in both, "SIGNAL STRENGTH UNIT", "SYS / PHASE SHIFT",
// GPS C1C/L1C, C2X/L2X and C5I/L5I, Galileo C1B, C1C, C5Q, C7Q and C8Q
// with their phases, Doppler and SNR; and the navigation files of GPS
// (.yyn) and Galileo (.yyl), their IONOSPHERIC CORR lines with the time
// mark and satellite of 3.04. The truth is the two header positions.
struct PairSimulation {
    double Base[3] = {kTruth[0], kTruth[1], kTruth[2]};
    // 1000 m east and 800 m north of the base (57 N, 36 E), at its height
    double Rover[3] = {kTruth[0] - 1130.584, kTruth[1] + 414.650, kTruth[2] + 435.711};
    gnss::models::GpsTime Start = kDay + 3600 * gnss::models::kTicksPerSecond;
    int Seconds = 600;  // epochs after the first, one a second
    std::string ReceiverNumber = "rec_num";
    std::string BaseName = "BASE1820.10o", RoverName = "ROVR1820.10o";
    std::string GpsNavName = "brdc1820.10n", GalileoNavName = "brdc1820.10l";
    bool IonosphereLines = true;
    double CodeNoise = 0.3, PhaseNoise = 0.002;  // metres, 1 sigma
};

namespace detail {

// A repeatable normal deviate (Box-Muller over a 64-bit LCG).
struct Noise {
    uint64_t state;
    explicit Noise(uint64_t seed) : state(seed * 2862933555777941757ULL + 3037000493ULL) {}
    double Uniform() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
    }
    double Normal() { return std::sqrt(-2 * std::log(Uniform())) * std::cos(2 * M_PI * Uniform()); }
};

struct Signal {
    const char* code;  // the three-character code of the C observation
    int item;          // its slot item: the band's carrier comes from it
};

inline const std::vector<Signal>& SignalsOf(int system) {
    static const std::vector<Signal> gps{{"C1C", 1}, {"C2X", 7}, {"C5I", 13}};
    static const std::vector<Signal> gal{{"C1B", 1}, {"C1C", 1}, {"C5Q", 13}, {"C7Q", 10}, {"C8Q", 4}};
    return system == 3 ? gal : gps;
}

inline std::string ObsTypesLines(char letter, const std::vector<Signal>& list) {
    std::vector<std::string> types;
    for (const Signal& g : list)
        for (char kind : {'C', 'L', 'D', 'S'}) types.push_back(std::string(1, kind) + (g.code + 1));
    std::string out;
    for (size_t i = 0; i < types.size(); i += 13) {
        std::string line = i == 0 ? std::string(1, letter) : std::string(" ");
        char count[8];
        std::snprintf(count, sizeof count, "%5d", static_cast<int>(types.size()));
        line += i == 0 ? std::string(count) : std::string(5, ' ');
        for (size_t k = i; k < i + 13 && k < types.size(); ++k) line += " " + types[k];
        out += Pad(line) + "SYS / # / OBS TYPES\n";
    }
    return out;
}

// A navigation file of one system in RINEX 3.04 from the project's records.
inline void WriteNavigation(const std::vector<gnss::models::EphemData>& records, int system, const fs::path& file, bool iono,
                            const IonoData& klobuchar) {
    std::ofstream out(file);
    const bool gal = system == 3;
    out << Pad(std::string("     3.04           N: GNSS NAV DATA    ") + (gal ? "E: GALILEO" : "G: GPS"))
        << "RINEX VERSION / TYPE\n";
    out << Pad("GNSS-SIM 4.2         simulator           20100701 000000 UTC") << "PGM / RUN BY / DATE\n";
    char line[96];
    if (iono && !gal) {
        std::snprintf(line, sizeof line, "GPSA %12.4E%12.4E%12.4E%12.4E K 01", klobuchar.alpha[0], klobuchar.alpha[1],
                      klobuchar.alpha[2], klobuchar.alpha[3]);
        out << Pad(line) << "IONOSPHERIC CORR\n";
        std::snprintf(line, sizeof line, "GPSB %12.4E%12.4E%12.4E%12.4E K 01", klobuchar.beta[0], klobuchar.beta[1],
                      klobuchar.beta[2], klobuchar.beta[3]);
        out << Pad(line) << "IONOSPHERIC CORR\n";
    }
    if (iono && gal) {
        std::snprintf(line, sizeof line, "GAL  %12.4E%12.4E%12.4E%12.4E K 01", 66.25, -0.1641, -0.002441, 0.0);
        out << Pad(line) << "IONOSPHERIC CORR\n";
    }
    out << Pad(gal ? "GAGP  1.8626451492E-09-8.881784197E-16 432000 1594" : "GPUT  9.3132257462E-10 1.776356839E-15 405504 1594")
        << "TIME SYSTEM CORR\n";
    out << Pad("    15    15  1929     7") << "LEAP SECONDS\n";
    out << Pad("") << "END OF HEADER\n";
    WriteNavRecords(out, records, system);
}

}  // namespace detail

// Writes the two observation files and the two navigation files into dir
// (project: a fresh project for the simulation's own use; param: its
// parameters). Returns the number of satellites of the first epoch.
inline int WritePair(TXNV_Database& project, TXNV_Database& param, const fs::path& dir, const PairSimulation& p) {
    MakeNavigation(project, dir / "sim-all.nav");
    fs::remove(dir / "sim-all.nav");
    std::vector<gnss::models::EphemData> records;
    {
        TQVX_Ephem r(&project, nullptr);
        r.SetRecordset(project.OpenRecordset("SELECT * FROM Navigations ORDER BY GPSTime, Svprn"), true);
        while (!r.Read()) records.push_back(r.Data);
    }
    IonoData klobuchar;
    {
        TQVX_IonoArray iono(&project, &param);
        iono.LoadAround(p.Start, p.Start);
        klobuchar = iono.Current();
    }
    detail::WriteNavigation(records, 1, dir / p.GpsNavName, p.IonosphereLines, klobuchar);
    detail::WriteNavigation(records, 3, dir / p.GalileoNavName, p.IonosphereLines, klobuchar);

    TQVX_Epoch sim(&project, &param, true);
    sim.SetIonoMode(3);
    sim.SetTropoModel(0);
    sim.SetEpochFlags((1u << 1) | (1u << 2));
    PositionSettings all;
    all.Systems = (1u << 1) | (1u << 3);
    all.ElevationMask = 10;
    sim.ApplySettings(all);
    sim.LoadNavigation(p.Start - 3600 * gnss::models::kTicksPerSecond,
                       p.Start + (p.Seconds + 3600) * gnss::models::kTicksPerSecond);
    int first = 0;
    for (int receiver = 0; receiver < 2; ++receiver) {
        const double* at = receiver == 0 ? p.Base : p.Rover;
        detail::Noise noise(static_cast<uint64_t>(receiver + 1));
        std::string header = Pad("     3.04           OBSERVATION DATA    M") + "RINEX VERSION / TYPE\n";
        header += Pad("GNSS-SIM 4.2         simulator           20100701 000000 UTC") + "PGM / RUN BY / DATE\n";
        header += Pad("") + "MARKER NAME\n";
        header += Pad("GEODETIC") + "MARKER TYPE\n";
        header += Pad("observer            agency") + "OBSERVER / AGENCY\n";
        char line[128];
        std::snprintf(line, sizeof line, "%-20s%-20s%-20s", p.ReceiverNumber.c_str(), "GNSS SIMULATOR", "4.2");
        header += Pad(line) + "REC # / TYPE / VERS\n";
        header += Pad("ant_num             ant_type") + "ANT # / TYPE\n";
        std::snprintf(line, sizeof line, "%14.4f%14.4f%14.4f", at[0], at[1], at[2]);
        header += Pad(line) + "APPROX POSITION XYZ\n";
        header += Pad("        0.0000        0.0000        0.0000") + "ANTENNA: DELTA H/E/N\n";
        header += detail::ObsTypesLines('G', detail::SignalsOf(1));
        header += detail::ObsTypesLines('E', detail::SignalsOf(3));
        header += Pad("DBHZ") + "SIGNAL STRENGTH UNIT\n";
        header += Pad("     1.000") + "INTERVAL\n";
        for (const auto& [when, label] : {std::pair{p.Start, "TIME OF FIRST OBS"},
                                          std::pair{p.Start + p.Seconds * gnss::models::kTicksPerSecond, "TIME OF LAST OBS"}}) {
            const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(when);
            std::snprintf(line, sizeof line, "%6u%6u%6u%6u%6u%13.7f     GPS", c.year, c.month, c.day, c.hour, c.minute,
                          c.seconds);
            header += Pad(line) + label + "\n";
        }
        for (const char* shift : {"G L1C", "G L2X -0.25000", "G L5I", "E L1B", "E L1C  0.50000", "E L5Q -0.25000",
                                  "E L7Q -0.25000", "E L8Q -0.25000"})
            header += Pad(shift) + "SYS / PHASE SHIFT\n";
        header += Pad("  0") + "GLONASS SLOT / FRQ #\n";
        header += Pad(" C1C    0.000 C1P    0.000 C2C    0.000 C2P    0.000") + "GLONASS COD/PHS/BIS\n";
        header += Pad("    15") + "LEAP SECONDS\n";
        header += Pad("") + "END OF HEADER\n";
        std::ofstream out(dir / (receiver == 0 ? p.BaseName : p.RoverName));
        out << header;
        const double fL1 = gnss::models::CarrierFrequency(1, 1, 0);
        for (int k = 0; k <= p.Seconds; ++k) {
            const gnss::models::GpsTime t = p.Start + static_cast<gnss::models::GpsTime>(k) * gnss::models::kTicksPerSecond;
            const double position[4] = {at[0], at[1], at[2], 0};
            sim.SimulateFromPosition(position, t);
            // the satellites above 10 degrees, by system and number
            std::map<std::pair<int, int>, int> visible;
            for (int i = 0; i < sim.SlotCount(); ++i) {
                const ObsSlotRecord& s = sim.Slot(i);
                const int system = gnss::SatSystemOf(s.System) == gnss::SatSystem::Galileo ? 3
                                   : gnss::SatSystemOf(s.System) == gnss::SatSystem::Gps   ? 1
                                                                                           : 0;
                if (system == 0 || !(s.Elevation * 180 / M_PI > 10)) continue;
                visible[{system, gnss::models::SatNumberToPrn(static_cast<gnss::models::SatNumber>(s.Sat))}] = i;
            }
            if (k == 0 && receiver == 0) first = static_cast<int>(visible.size());
            std::snprintf(line, sizeof line, "> %s  0%3d\n", Calendar(t, true).c_str(), static_cast<int>(visible.size()));
            std::string text = line;
            for (const auto& [key, i] : visible) {
                const ObsSlotRecord& s = sim.Slot(i);
                const SatState st = ReadSatState(s);
                const double g = gnss::kSpeedOfLight * (st.SatClock + st.RelCorrection) - st.TropoDelay;
                const double delay = gnss::kSpeedOfLight * st.GroupDelay;
                double rate = 0;  // range rate of a receiver at rest
                for (int a = 0; a < 3; ++a) rate += (st.SatPos[a] - at[a]) * st.SatVel[a];
                rate /= st.Range;
                std::snprintf(line, sizeof line, "%c%02d", key.first == 3 ? 'E' : 'G', key.second);
                text += line;
                for (const detail::Signal& signal : detail::SignalsOf(key.first)) {
                    const double f = gnss::models::CarrierFrequency(s.System, signal.item, 0);
                    const double lambda = gnss::kSpeedOfLight / f, scale = (fL1 / f) * (fL1 / f);
                    const double code = st.Range - g + (st.IonoL1 + delay) * scale + p.CodeNoise * noise.Normal();
                    const double phase = (st.Range - g - st.IonoL1 * scale + p.PhaseNoise * noise.Normal()) / lambda;
                    const double snr = 32 + 18 * std::sin(s.Elevation);
                    std::snprintf(line, sizeof line, "%14.3f  %14.3f  %14.3f  %14.3f  ", code, phase, -rate / lambda, snr);
                    text += line;
                }
                while (!text.empty() && text.back() == ' ') text.pop_back();
                text += '\n';
            }
            out << text;
        }
    }
    return first;
}

inline void RemoveFiles(const fs::path& dir, bool keep) {
    if (keep) {
        std::printf("files kept in %s\n", dir.c_str());
        return;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace simrinex
