// The RINEX 3.03 export of a record set of a day (or --hours H) of 1 Hz
// observations of 30 GPS satellites (C1C L1C D1C S1C C2W L2W), beside RTKLIB's
// convbin rewriting the same RINEX file as 3.03; times itself and reports
// the peak memory after exporting a half and a whole record set.
#include "mztest/SimulatedRinex.h"
#include "core/ProgramDatabase.h"
#include "gnss/TimeScales.h"
#include "platform/Process.h"
#include "rawfiles/Rinex3Writer.h"
#include "rawfiles/RinexReader.h"
#include "mztest/ProjectCopy.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace qvx;
namespace fs = std::filesystem;
using simrinex::Pad;
using simrinex::PeakKiB;
using simrinex::Seconds;

namespace {

// A RINEX 3.03 file of smooth synthetic ranges.
void WriteRinex(const std::string& path, int seconds) {
    std::ofstream o(path);
    // RINEX keeps the header labels in columns 61 to 80, so each value is padded before its label
    // is added.
    o << Pad("     3.03           OBSERVATION DATA    M") << "RINEX VERSION / TYPE\n";
    o << Pad("BNCH") << "MARKER NAME\n";
    o << Pad("  -3976219.5082  3382372.5671  3652512.9849") << "APPROX POSITION XYZ\n";
    o << Pad("G    6 C1C L1C D1C S1C C2W L2W") << "SYS / # / OBS TYPES\n";
    o << Pad("     1.000") << "INTERVAL\n";
    o << Pad("  2005     4     2     0     0    0.0000000     GPS") << "TIME OF FIRST OBS\n";
    o << Pad("") << "END OF HEADER\n";
    char b[128];
    for (int t = 0; t < seconds; ++t) {
        // The date is counted on from 2 April: t = 90061 gives day 3, 01:01:01. The day isn't
        // carried into May, so the dates hold for up to 696 hours.
        std::snprintf(b, sizeof b, "> 2005 04 %02d %02d %02d %010.7f  0 30\n", 2 + t / 86400, t / 3600 % 24, t / 60 % 60,
                      static_cast<double>(t % 60));
        o << b;
        for (int prn = 1; prn <= 30; ++prn) {
            // Each satellite has its own base distance and phase, with a swing of 400 m either
            // way. Satellite 1 at t = 0 gets 20100000 + 400 sin(1) = 20100336.588 m.
            const double r = 20000000.0 + 100000.0 * prn + 400.0 * std::sin(t / 3000.0 + prn);
            // The carrier phases are the same range divided by the L1 and L2 wavelengths, so code
            // and phase agree. The two blanks after each value are the empty loss-of-lock and
            // signal strength columns. A line takes 100 characters, which fits b.
            std::snprintf(b, sizeof b, "G%02d%14.3f  %14.3f  %14.3f  %14.3f  %14.3f  %14.3f  \n", prn, r, r / 0.190293672798,
                          -1234.567 + prn, 45.0, r + 2.5, r / 0.244210213425);
            o << b;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    int hours = 24;
    // Stopping at i + 1 < argc means a value always follows the option; a trailing --hours without
    // one leaves the default of 24.
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--hours")) hours = std::atoi(argv[i + 1]);
    const fs::path dir = fs::temp_directory_path() / ("bench-rinex-export-" + std::to_string(getpid()));
    fs::create_directories(dir);
    auto db = mztest::OpenProjectCopy(dir / "p.wqa");
    auto param = mztest::OpenParamsCopy(dir / "Param.zqd");

    // a half and a whole record set of the same receiver
    int32_t recs[2] = {0, 0};
    std::string files[2];
    for (int k = 0; k < 2; ++k) {
        // With the default 24 hours this gives 43200 epochs, then 86400.
        const int seconds = hours * 3600 / (k == 0 ? 2 : 1);
        files[k] = (dir / (k == 0 ? "half.rnx" : "whole.rnx")).string();
        WriteRinex(files[k], seconds);
        const auto t0 = std::chrono::steady_clock::now();
        TQVX_RinexReader r(files[k], db.get(), param.get());
        r.ComputePositions = false;
        r.SetLogSink([](const std::string&) {});
        r.Import();
        // The record set takes its time span and position from the row in RinexFiles, so this can
        // run only after the import.
        db->ExecuteBound(
            "INSERT INTO Recordset (FileID, Name, GPSTimeBeg, GPSTimeEnd, X, Y, Z, AntennaARP) SELECT FileID, "
            "'BNCH', GPSTimeBeg, GPSTimeEnd, ApproxX, ApproxY, ApproxZ, True FROM RinexFiles WHERE FileID = ?",
            {r.FileID()});
        dao::Variant rec;
        db->QueryValueBound("SELECT Max(RecID) FROM Recordset", {}, 0, rec);
        recs[k] = rec.AsInt32();
        // The writer below is given just a RecID, so the file's epochs must be tied to the new
        // record set first.
        db->ExecuteBound("UPDATE Epochs SET RecID = ? WHERE FileID = ?", {recs[k], r.FileID()});
        std::printf("import of %d epochs: %.1f s\n", r.EpochsWritten(), Seconds(std::chrono::steady_clock::now() - t0));
    }

    // A process's peak memory never falls. This reading already includes both imports, and the
    // half is exported first so that the whole can't hide its peak.
    const long before = PeakKiB();
    long peak[2] = {0, 0};
    double ours = 0;
    for (int k = 0; k < 2; ++k) {
        const fs::path out = dir / ("out" + std::to_string(k));
        fs::create_directories(out);
        TQVX_Rinex3Writer w(db.get(), param.get());
        w.Settings.Version = 8;
        w.Settings.Systems = 1u << 1;
        w.SetBaseName((out / "BNCH092a.05").string());
        w.RecID = recs[k];
        const auto t0 = std::chrono::steady_clock::now();
        w.WriteObsFile();
        const double s = Seconds(std::chrono::steady_clock::now() - t0);
        // Only the whole record set's time is kept, because convbin is given the whole file.
        if (k == 1) ours = s;
        peak[k] = PeakKiB();
        std::printf("export of the %s record set: %.2f s, peak %ld KiB\n", k == 0 ? "half" : "whole", s, peak[k]);
    }

    int code = 0;
    // This time includes starting convbin and parsing the text, while the export above reads
    // epochs already in the project.
    const auto t0 = std::chrono::steady_clock::now();
    platform::RunAndWait("convbin", {"-r", "rinex", "-v", "3.03", "-od", "-os", "-o", (dir / "cv.obs").string(), files[1]},
                         platform::SW_HIDE, 3600000, dir.string(), &code);
    const double theirs = Seconds(std::chrono::steady_clock::now() - t0);
    std::printf("convbin -r rinex -v 3.03 of the whole file: %.2f s (exit %d)\n", theirs, code);
    std::printf("ratio ours/convbin: %.2f; peak growth half -> whole: %ld KiB (before exports %ld KiB)\n", ours / theirs,
                peak[1] - peak[0], before);
    // Both databases are closed before the folder holding their files is deleted.
    db.reset();
    param.reset();
    fs::remove_all(dir);
    return 0;
}
