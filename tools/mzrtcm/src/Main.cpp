// mzrtcm: a project's record set as a reference station's RTCM 3 stream.
//   mzrtcm PROJECT.wqa OUT.rtcm3 [--recordset NAME|ID] [--msm 4|7] [--systems GRECJSI]
//          [--station-id N] [--station-interval S] [--ephemeris-interval S]
//   mzrtcm --list PROJECT.wqa
//   mzrtcm --serve HOST:PORT/MOUNT --password-file FILE [--speed F] STREAM.rtcm3
// Exit codes: 0 done, 1 failure, 2 usage.
#include "core/ProgramDatabase.h"
#include "core/Format.h"
#include "gnss/TimeScales.h"
#include "gnss/SatelliteSlots.h"
#include "platform/ShellFolders.h"
#include "rawfiles/RtcmWriter.h"
#include "receivers/NtripServer.h"
#include "sqlbridge/Untrusted.h"
#include "utils/OutputCheck.h"
#include "utils/SecretFile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace qvx;

namespace {

// Usage errors get their own code, so a calling script can tell a mistyped command line (2) from a
// run that was started and failed (1).
constexpr int kExitDone = 0, kExitFailure = 1, kExitUsage = 2;

// Prints the reason and the syntax to stderr, so stdout carries results alone, and returns the
// usage code so that callers can write return Usage(...) as their last step.
int Usage(const std::string& why) {
    std::cerr << "mzrtcm: " << why << "\n"
              << "usage: mzrtcm PROJECT.wqa OUT.rtcm3 [--recordset NAME|ID] [--msm 4|7] [--systems GRECJSI]\n"
              << "              [--station-id N] [--station-interval S] [--ephemeris-interval S]\n"
              << "       mzrtcm --list PROJECT.wqa\n"
              << "       mzrtcm --serve HOST:PORT/MOUNT --password-file FILE [--speed F] STREAM.rtcm3\n";
    return kExitUsage;
}

// Accepts the text only if strtod consumes all of it: "12" passes, while "12abc" stops at the a
// and fails. Exponents pass too, so "1e3" is 1000; whole numbers and ranges are the caller's to
// check. v is overwritten even on failure, so it may be used only after a true result.
bool Number(const std::string& text, double& v) {
    char* end = nullptr;
    v = std::strtod(text.c_str(), &end);
    // An empty text also leaves end at the terminator, hence the separate test for it; isfinite
    // turns away the "nan" and "inf" that strtod reads as numbers.
    return !text.empty() && end && *end == 0 && std::isfinite(v);
}

// Owns both connections. param stays null when the program folder has no catalogue, so users of it
// have to allow for null; project is set whenever Open returns.
struct Databases {
    std::unique_ptr<TXNV_Database> project, param;
};

// The project read as a file from outside: nothing in its schema runs as
// the program's code, and a damaged file is refused before a stream is made
// of what is left of it.
Databases Open(const std::string& path) {
    if (const std::string why = outputcheck::NotRegularFile(path); !why.empty()) throw std::runtime_error(path + ": " + why);
    Databases d;
    d.project = TXNV_Database::OpenReadOnly(path, TXNV_Database::DatabasesPassword());
    sqlite3* handle = d.project->Database().Handle();
    // Comes before the check below, because that check is already a query on this database.
    sqlbridge::DistrustSchema(handle);
    if (const std::string damage = sqlbridge::QuickCheck(handle); !damage.empty())
        throw std::runtime_error(path + " is damaged: " + damage);
    // the antenna catalogue of the program's parameter template, for the antennas' heights
    const fs::path param = platform::ProgramDir() / "paramclear.zqd";
    if (fs::is_regular_file(param)) d.param = TXNV_Database::OpenReadOnly(param.string(), TXNV_Database::DatabasesPassword());
    return d;
}

// Prints one tab-separated line per record set: id, name, number of epochs, first and last time.
// The id or the name is what --recordset takes.
int List(const std::string& path) {
    const Databases d = Open(path);
    auto rs = d.project->OpenRecordset("SELECT RecID, Name, GPSTimeBeg, GPSTimeEnd FROM Recordset ORDER BY RecID");
    for (; !rs->Eof(); rs->MoveNext()) {
        dao::Variant n;
        // The epochs are counted by a query of their own for each record set, with the id bound as
        // a parameter instead of pasted into the SQL.
        d.project->QueryValueBound("SELECT Count(*) FROM Epochs WHERE RecID = ?", {rs->GetInteger("RecID")}, 0, n);
        std::cout << rs->GetInteger("RecID") << "\t" << rs->GetString("Name") << "\t" << n.AsInt32() << "\t"
                  << GpsTimeToStr(gnss::models::tsGPS, rs->GetInt64("GPSTimeBeg")) << "\t"
                  << GpsTimeToStr(gnss::models::tsGPS, rs->GetInt64("GPSTimeEnd")) << "\n";
    }
    return kExitDone;
}

// The record set named (by id or name), or the project's only one.
int32_t PickRecordset(TXNV_Database& db, const std::string& which) {
    // All the record sets are read first, since both the choice of a sole one and the error text
    // need their number.
    std::vector<std::pair<int32_t, std::string>> all;
    auto rs = db.OpenRecordset("SELECT RecID, Name FROM Recordset ORDER BY RecID");
    for (; !rs->Eof(); rs->MoveNext()) all.emplace_back(rs->GetInteger("RecID"), rs->GetString("Name"));
    if (which.empty()) {
        // Without a name, a choice is made only when there is nothing to choose between; with two
        // or more the user has to say which, so no stream is made from a guessed one.
        if (all.size() == 1) return all[0].first;
        throw std::runtime_error(all.empty() ? "the project has no record set"
                                             : "the project has " + std::to_string(all.size()) +
                                                   " record sets: name one with --recordset (mzrtcm --list)");
    }
    // Name and id are tried on each row in RecID order and the first match wins: for "2", a record
    // set 1 named "2" is taken before record set 2. The result of Number guards id, which for
    // "12abc" would hold 12.
    double id = 0;
    for (const auto& [rec, name] : all)
        if (name == which || (Number(which, id) && id == rec)) return rec;
    throw std::runtime_error("no record set " + which);
}

// Makes the stream file and reports on it: positional[0] is the project, positional[1] the output,
// and main has checked that there are exactly two. What was written goes to stdout; warnings go to
// stderr and leave the exit code at 0.
int Write(const std::vector<std::string>& positional, const std::string& recordset, const RtcmStreamSettings& settings) {
    // Before the project is opened: the stream never replaces it.
    if (const std::string why = outputcheck::Refusal({positional[1]}, {positional[0]}); !why.empty()) {
        std::cerr << "mzrtcm: " << why << "\n";
        return kExitFailure;
    }
    // These notes only inform; unlike the refusal above, they do not stop the run.
    for (const std::string& note : outputcheck::LinkNotes({positional[1]})) std::cerr << "mzrtcm: " << note << "\n";
    const Databases d = Open(positional[0]);
    const int32_t rec = PickRecordset(*d.project, recordset);
    // The stream gets plain pointers to the databases that d owns, so d has to be declared first
    // and thus destroyed last.
    TQVX_RtcmRecordsetStream stream(d.project.get(), d.param.get(), rec, settings);
    stream.WriteFile(positional[1]);
    std::string systems;
    // Bit s of the mask stands for system index s, from 1 to 8, and bit 0 is unused: a mask of 10
    // (binary 1010) gives the letters of systems 1 and 3. main builds settings.Systems in the same
    // layout.
    for (int s = 1; s <= 8; ++s)
        if (stream.Systems() & (1u << s)) systems += gnss::models::SystemIndexToLetter(s);
    std::cout << "written: " << stream.Epochs() << " epochs, " << stream.Messages() << " messages, MSM" << settings.MsmType
              << " of " << systems << ", " << GpsTimeToStr(gnss::models::tsGPS, stream.FirstTime()) << " to "
              << GpsTimeToStr(gnss::models::tsGPS, stream.LastTime()) << "\n";
    for (const auto& [band, n] : stream.Skipped())
        std::cerr << "mzrtcm: " << band << ": no MSM signal, " << n << " observations left out\n";
    const double* p = stream.ReferencePoint();
    const std::string arp = FloatToStrDot(p[0], 4) + " " + FloatToStrDot(p[1], 4) + " " + FloatToStrDot(p[2], 4) +
                            " (antenna height " + FloatToStrDot(stream.AntennaHeight(), 4) + " m)";
    using Mark = TQVX_RtcmRecordsetStream::MarkKind;
    // Only a site's own coordinate is reported as plain output. The other kinds are warnings, as a
    // rover takes its position relative to the station's, and an error in the station position
    // passes into it.
    switch (stream.Mark()) {
        case Mark::Site:
            std::cout << "station: the site's coordinate, reference point " << arp << "\n";
            break;
        case Mark::SiteAsMean:
        case Mark::RecordsetMean:
            std::cerr << "mzrtcm: the station position is the record set's mean single-point position, metres from the "
                         "mark, which every rover of the stream inherits (reference point "
                      << arp << "): give the mark with mzprocess --set-site PROJECT FILE --position X Y Z\n";
            break;
        case Mark::FileHeader:
            std::cerr << "mzrtcm: the station position is the file header's approximate one (reference point " << arp
                      << "): give the mark with mzprocess --set-site PROJECT FILE --position X Y Z\n";
            break;
        case Mark::None:
            std::cerr << "mzrtcm: no station position: the stream has no 1005/1006\n";
            break;
    }
    return kExitDone;
}

int Serve(const std::string& where, const std::string& passwordFile, double speed, const std::string& file) {
    RNtripServerSettings s;
    // The first colon and the first slash split the text: "host:2101/MNT" has them at 4 and 9,
    // giving "host", the 4 characters "2101" and "MNT". Later slashes stay in the mountpoint.
    const size_t colon = where.find(':'), slash = where.find('/');
    if (colon == std::string::npos || slash == std::string::npos || slash < colon) return Usage("--serve needs HOST:PORT/MOUNT");
    s.Host = where.substr(0, colon);
    s.Port = where.substr(colon + 1, slash - colon - 1);
    s.Mountpoint = where.substr(slash + 1);
    s.Speed = speed;
    std::string error;
    // The password comes from a file, not from an argument, since command lines can show up in
    // process lists and shell histories.
    if (!passwordFile.empty() && !secretfile::Read(passwordFile, s.Password, error)) throw std::runtime_error(error);
    if (const std::string why = outputcheck::NotRegularFile(file); !why.empty()) throw std::runtime_error(file + ": " + why);
    TQVX_NTRIP_Server server(s, file);
    // Run comes back before the totals are printed; if it throws, main reports the failure and no
    // "sent" line appears.
    server.Run();
    std::cout << "sent: " << server.EpochsSent() << " epochs, " << server.BytesSent() << " bytes to " << where << "\n";
    return kExitDone;
}

}  // namespace

// Reads all the options first, then runs one of three modes: --list goes before --serve, and with
// neither a stream file is written. Wrong options therefore end the program before any file is
// opened.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage("no arguments");
    RtcmStreamSettings settings;
    std::string recordset, serve, passwordFile, list;
    double speed = 1;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the option and moves i past it, so the loop does not see it
        // again as a file name. False means the option was the last argument.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        double n = 0;
        if (a == "--recordset") {
            if (!value(recordset)) return Usage("--recordset needs a name or id");
        } else if (a == "--msm") {
            // The comparison with exactly 4 and 7 also rules out fractions, so the cast loses
            // nothing.
            if (!value(v) || !Number(v, n) || (n != 4 && n != 7)) return Usage("--msm is 4 or 7");
            settings.MsmType = static_cast<int>(n);
        } else if (a == "--systems") {
            if (!value(v) || v.empty()) return Usage("--systems needs letters of G R E J S I C");
            // The letters replace the default set instead of adding to it; a repeated letter sets
            // the same bit again.
            settings.Systems = 0;
            for (char c : v) {
                const int s = gnss::models::SystemLetterToIndex(std::string(1, c), false);
                // The range check keeps the shift below within bits 1 to 8; bit 8 (256) is why the
                // mask needs more than 8 bits.
                if (s < 1 || s > 8) return Usage(std::string("--systems: no system ") + c);
                settings.Systems = static_cast<uint16_t>(settings.Systems | (1u << s));
            }
        } else if (a == "--station-id") {
            // RTCM 3 carries the station id in 12 bits, hence 4095 as the highest; the floor test
            // refuses 12.5, which the cast would cut to 12.
            if (!value(v) || !Number(v, n) || n < 0 || n > 4095 || n != std::floor(n)) return Usage("--station-id is 0 to 4095");
            settings.StationId = static_cast<int>(n);
        } else if (a == "--station-interval") {
            // Zero is refused and the longest interval is a day; fractions of a second are
            // accepted.
            if (!value(v) || !Number(v, n) || n <= 0 || n > 86400) return Usage("--station-interval needs seconds");
            settings.StationInterval = n;
        } else if (a == "--ephemeris-interval") {
            if (!value(v) || !Number(v, n) || n <= 0 || n > 86400) return Usage("--ephemeris-interval needs seconds");
            settings.EphemerisInterval = n;
        } else if (a == "--list") {
            if (!value(list)) return Usage("--list needs a project");
        } else if (a == "--serve") {
            if (!value(serve)) return Usage("--serve needs HOST:PORT/MOUNT");
        } else if (a == "--password-file") {
            if (!value(passwordFile)) return Usage("--password-file needs a file");
        } else if (a == "--speed") {
            if (!value(v) || !Number(v, n) || n < 0 || n > 1000) return Usage("--speed is 0 to 1000");
            speed = n;
        } else if (a.rfind("--", 0) == 0) {
            // An unknown option is an error, not a file name, so a misspelt one cannot become the
            // output's name.
            return Usage("unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    // The modes report failures by throwing std::exception types; all of them end here as one line
    // on stderr and exit code 1.
    try {
        if (!list.empty()) return positional.empty() ? List(list) : Usage("--list takes no other files");
        if (!serve.empty()) {
            if (positional.size() != 1) return Usage("--serve needs one stream file");
            return Serve(serve, passwordFile, speed, positional[0]);
        }
        if (positional.size() != 2) return Usage("PROJECT.wqa and OUT.rtcm3 are needed");
        return Write(positional, recordset, settings);
    } catch (const std::exception& e) {
        std::cerr << "mzrtcm: " << e.what() << "\n";
        return kExitFailure;
    }
}
