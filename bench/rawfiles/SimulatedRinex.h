// A simulated day of 1 Hz multi-GNSS RINEX 3.03 for the import benchmarks:
// GPS from brdc1820.10n and a Galileo constellation on shifted copies of its
// orbits (up to 30 satellites an epoch), the navigation file that goes with
// it, and rnx2rtkp -p 0 timed on them as the anchor.
#pragma once

#include "core/Database.h"
#include "gnss/Epoch.h"
#include "gnss/GpsTime.h"
#include "gnss/Satellites.h"
#include "platform/Process.h"
#include "rawfiles/RinexNavReader.h"
#include "mztest/TempFolder.h"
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
#include <memory>
#include <string>
#include <vector>

namespace simrinex {

using namespace qvx;
namespace fs = std::filesystem;

// Earth-centred coordinates in metres. The simulator's solution, each epoch's position and the
// header's APPROX POSITION XYZ all come from here, so a reader of the file starts from the exact
// answer.
inline constexpr double kTruth[3] = {2817032, 2046694, 5325983};
// 1 July 2010 is day 182, the day of brdc1820.10n. Change the two together, or the epochs leave
// the time span of the orbits.
inline const GpsTime kDay = EncodeGpsTime(2010, 7, 1, 0, 0, 0);

inline double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// On Linux ru_maxrss is in KiB and is the high-water mark of the whole process: it never falls, so
// a reading after a step also covers everything that ran before it.
inline long PeakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A RINEX header label starts in column 61, so the content must fill exactly 60 characters.
// "BENCH" gets 55 blanks; a longer text is cut, not moved into the label.
inline std::string Pad(std::string s, size_t n = 60) {
    s.resize(n, ' ');
    return s;
}

// Nineteen characters hold a sign, one digit, the point, twelve decimals and a four-character
// exponent. A positive value gets a blank in place of the sign, so the columns stay aligned.
inline std::string D(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%19.12E", v);
    return b;
}

// The two RINEX 3 file kinds write seconds differently: observation epochs as a fraction in eleven
// columns ("2010 07 01 00 00  0.0000000"), navigation epochs as two digits, with any fraction cut
// off.
inline std::string Calendar(GpsTime t, bool rinex3Obs) {
    const GpsCalendarTime c = DecodeGpsTime(t);
    char b[64];
    if (rinex3Obs)
        std::snprintf(b, sizeof b, "%04u %02u %02u %02u %02u%11.7f", c.year, c.month, c.day, c.hour, c.minute, c.seconds);
    else
        std::snprintf(b, sizeof b, "%04u %02u %02u %02u %02u %02d", c.year, c.month, c.day, c.hour, c.minute,
                      static_cast<int>(c.seconds));
    return b;
}

// GPS records of the day and their Galileo copies, stored and written as one
// RINEX 3.03 navigation file.
inline void MakeNavigation(TXNV_Database& project, const fs::path& navFile) {
    TQVX_RinexNavReader reader(std::string(MZ_TESTDATA_DIR) + "/rinex/brdc1820.10n", &project);
    reader.Import();
    std::vector<EphemData> all;
    {
        // The block ends the reading record and its recordset before the writing one below is
        // prepared on the same table. Read returns zero as long as it delivered a record.
        TQVX_Ephem r(&project, nullptr);
        r.SetRecordset(project.OpenRecordset("SELECT * FROM Navigations ORDER BY GPSTime, Svprn"), true);
        while (!r.Read()) all.push_back(r.Data);
    }
    TQVX_Ephem w(&project, nullptr);
    w.PrepareForWrite();
    // Taken before the loops, because they append to the same vector; with all.size() as the bound
    // the Galileo copies would be copied again.
    const size_t gps = all.size();
    // two Galileo sets (E01-E32, E33-E49) on shifted planes and phases
    for (int set = 0; set < 2; ++set)
        for (size_t i = 0; i < gps; ++i) {
            // A copy, not a reference: push_back below may move the vector's storage, and the GPS
            // original must stay unchanged for the second set.
            EphemData g = all[i];
            const int prn = SatNumberToPrn(g.Svprn);
            // The second set stops at PRN 17 to end at E49. Its numbers run from 71 + 1 - 1 + 32 =
            // 103 to 119, directly after the first set's 71 to 102, so no two satellites share a
            // number.
            if (set == 1 && prn > 17) continue;
            g.SatCode = 3;
            g.Svprn = static_cast<SatNumber>(71 + prn - 1 + 32 * set);
            // Both angles are in radians and are not wrapped back into one turn. Set 0 moves by 2
            // and 1, set 1 by 4 and 2, which keeps the copies away from the GPS satellites and
            // from each other.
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
    for (const EphemData& e : all) {
        const bool gal = e.SatCode == 3;
        char id[8];
        std::snprintf(id, sizeof id, "%c%02d", gal ? 'E' : 'G', SatNumberToPrn(e.Svprn));
        const GpsTime toc = WeekSecondsToGpsTime(e.TocGpsWeek, e.toc);
        out << id << ' ' << Calendar(toc, false) << D(e.af0) << D(e.af1) << D(e.af2) << '\n';
        // Four blanks and four 19-character fields make the 80-column orbit line of RINEX 3.
        auto line = [&](double a, double b, double c, double d) { out << "    " << D(a) << D(b) << D(c) << D(d) << '\n'; };
        line(e.iode, e.crs, e.deltan, e.mo);
        line(e.cuc, e.ecc, e.cus, e.roota);
        line(e.toe, e.cic, e.Omega0, e.cis);
        line(e.io, e.crc, e.omega, e.Omegadot);
        line(e.idot, gal ? 517 : 1, e.TocGpsWeek, 0);
        // The last two fields depend on the system: GPS has its group delay and the clock issue
        // number, Galileo two group delays, both filled here from the copied GPS value.
        line(gal ? 3.12 : 2.0, 0, e.tgd, gal ? e.tgd : e.iodc);
        out << "    " << D(e.tom) << D(4) << '\n';
    }
}

// The simulated observation file; the first `halfAt` epochs also go to the half file.
inline int MakeObservations(TXNV_Database& project, TXNV_Database& param, const fs::path& file, const fs::path& half, int hours) {
    TQVX_Epoch sim(&project, &param, true);
    sim.SetIonoMode(3);
    sim.SetTropoModel(0);
    sim.SetEpochFlags((1u << 1) | (1u << 2) | (1u << 4) | (1u << 10) | (1u << 11));
    // The orbits come from the project, so MakeNavigation must have filled it before this call.
    sim.LoadNavigation(kDay, kDay + hours * 3600 * kTicksPerSecond);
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
    // Four types for each system, in the order of the items written per satellite below: code and
    // phase of the first signal, then of the second. Changing one list means changing the other.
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
        const GpsTime t = kDay + static_cast<GpsTime>(k) * kTicksPerSecond;
        const double position[4] = {kTruth[0], kTruth[1], kTruth[2], 0};
        sim.SimulateFromPosition(position, t);
        // The count goes into the epoch line and must equal the number of satellite lines that
        // follow. Slots beyond the thirtieth are dropped.
        const int n = std::min(sim.SlotCount(), 30);
        char line[64];
        std::snprintf(line, sizeof line, "> %s  0%3d\n", Calendar(t, true).c_str(), n);
        text = line;
        for (int i = 0; i < n; ++i) {
            const ObsSlotRecord& s = sim.Slot(i);
            std::snprintf(line, sizeof line, "%c%02d", SatSystemOf(s.System) == SatSystem::Galileo ? 'E' : 'G',
                          SatNumberToPrn(static_cast<SatNumber>(s.Sat)));
            text += line;
            for (int item : {1, 2, 10, 11}) {
                double v = s.Items[item - 1].value;
                // The simulator's phases are lengths, while RINEX wants cycles, so they are
                // divided by the signal's wavelength. Codes stay in metres.
                if (ItemKind(item) == 2) v /= CarrierWavelength(s.System, item, 0);
                // Fourteen columns for the value, then two blanks where RINEX has the loss-of-lock
                // and signal-strength digits.
                std::snprintf(line, sizeof line, "%14.3f  ", v);
                text += line;
            }
            text += '\n';
        }
        satellites += n;
        out << text;
        // With 24 hours there are 86400 epochs, and the half file gets 0 to 43199, the last at
        // 11:59:59.
        if (k < epochs / 2) outHalf << text;
        if (k % 3600 == 0) std::fprintf(stderr, "\rgenerating hour %d of %d", k / 3600 + 1, hours);
    }
    std::fprintf(stderr, "\n");
    // The mean is rounded down; the lower bound of 1 avoids a division by zero when there are no
    // epochs.
    return static_cast<int>(satellites / std::max(epochs, 1));
}

// Wall time of rnx2rtkp on the files.
inline double TimeRnx2rtkp(const fs::path& dir, const std::string& obs, const std::string& nav, int navsys) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before rnx2rtkp opens it. The program runs in this folder and finds it by its bare name.
    std::ofstream(dir / "spp.conf") << "pos1-navsys =" << navsys
                                    << "\npos1-ionoopt =brdc\npos1-tropopt =saas\npos1-elmask =5\n";
    // its progress lines go to the inherited stderr: hide them for the run
    std::fflush(stderr);
    // Keeps the real stderr so that it can be put back. The child inherits descriptor 2, so
    // redirecting it here silences the child as well.
    const int saved = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    const auto start = std::chrono::steady_clock::now();
    int code = 0;
    platform::RunAndWait("rnx2rtkp", {"-k", "spp.conf", "-p", "0", "-o", "ref.pos", obs, nav}, platform::SW_HIDE,
                         platform::kInfinite, dir.string(), &code);
    // Read before stderr is restored, so the time covers only the program's start, run and end.
    const double s = Seconds(std::chrono::steady_clock::now() - start);
    dup2(saved, 2);
    close(saved);
    close(null);
    // Must follow the restoring dup2, or the message would go to /dev/null. The time is returned
    // whatever the exit code.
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
        // Text that is not a number becomes 0 and is raised to 1 hour; a final --hours without a
        // value leaves the default.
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
    // Started after the navigation is made, so the printed time is that of the observations alone.
    const auto start = std::chrono::steady_clock::now();
    const int perEpoch = MakeObservations(*project, *param, dir / "sim.obs", dir / "half.obs", hours);
    std::printf("generated %d h at 1 Hz, %d satellites an epoch, in %.0f s\n", hours, perEpoch,
                Seconds(std::chrono::steady_clock::now() - start));
    return dir;
}

inline void RemoveFiles(const fs::path& dir, bool keep) {
    if (keep) {
        std::printf("files kept in %s\n", dir.c_str());
        return;
    }
    // The error_code overload keeps a failed removal from throwing at the end of a benchmark; the
    // result is ignored.
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace simrinex
