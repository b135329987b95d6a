/*
 * Keeps precise clock files in the project database and writes them back out for a span of time.
 * Keeping reads the file, unpacks it if needed, parses it for its span, interval and satellites,
 * and stores it gzipped under its name, replacing one of the same name. Writing picks files by the
 * stored span and copies their packed bytes to a folder without parsing them again.
 */
#include "rawfiles/PreciseClockFiles.h"

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/ProgramRecordset.h"
#include "gnss/files/FileKind.h"
#include "gnss/files/Gzip.h"
#include "gnss/files/RinexClock.h"
#include "gnss/models/GpsTime.h"
#include "utils/Text.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>

namespace qvx {

namespace fs = std::filesystem;

namespace {

// Rounds to the nearest tick, so stored spans and the bounds they are compared with go through the
// same conversion.
dao::Currency Seconds(double s) { return dao::Currency{std::llround(s * gnss::models::kTicksPerSecond)}; }

}  // namespace

// Everything is checked before the transaction begins, so a refused file leaves the project as it
// was.
KeptClockFile KeepClockFile(TXNV_Database& project, const std::string& path) {
    KeptClockFile kept;
    kept.Name = fs::path(path).filename().string();
    const auto refuse = [&](const std::string& why) { return ExceptionQVX(kept.Name + ": " + why); };
    std::string bytes, text, error;
    if (!text::ReadWholeFile(path, bytes, error, kMaxClockFileBytes)) throw ExceptionQVX(error);
    if (gnss::files::PackingOf(bytes) == gnss::files::Packing::Gzip) {
        if (!gnss::files::Gunzip(bytes, text, error, kept.Name)) throw ExceptionQVX(error);
        // The limit on reading covered only the packed bytes; the unpacked text needs its own
        // check.
        if (text.size() > kMaxClockFileBytes) throw refuse("larger than 64 MiB unpacked");
    } else {
        text = bytes;
        bytes = gnss::files::Gzip(text);
    }
    double first = std::numeric_limits<double>::max(), last = std::numeric_limits<double>::lowest();
    // Holds each satellite's latest record time; its size is also the satellite count.
    std::map<std::string, double> previous;
    double step = 0;
    const bool read = gnss::files::ReadRinexClock(
        text,
        [&](const gnss::files::ClockRecord& r) {
            first = std::min(first, r.Time), last = std::max(last, r.Time);
            const auto [it, added] = previous.try_emplace(r.Satellite, r.Time);
            if (!added) {
                const double d = r.Time - it->second;
                // The interval is the smallest positive gap between successive records of one
                // satellite: times 0, 30 and 330 give 30. Repeated or backward times are ignored,
                // and it stays 0 if no satellite has a later record.
                if (d > 0 && (step == 0 || d < step)) step = d;
                it->second = r.Time;
            }
        },
        error);
    if (!read) throw refuse(error);
    // Without a record, first and last still hold their extreme starting values, which cannot be
    // turned into ticks.
    if (previous.empty()) throw refuse("holds no satellite clock");
    kept.Begin = first, kept.End = last, kept.Interval = step, kept.Satellites = static_cast<int>(previous.size());

    project.BeginTrans();
    try {
        dao::Variant id;
        project.QueryValueBound("SELECT ClockFileID FROM PreciseClock_File WHERE FileName = ?", {kept.Name}, 0, id);
        kept.Replaced = !id.IsNull();
        // The old row goes in the same transaction as the insert, so a failed insert brings it
        // back.
        if (kept.Replaced) project.ExecuteBound("DELETE FROM PreciseClock_File WHERE ClockFileID = ?", {id});
        project.ExecuteBound(
            "INSERT INTO PreciseClock_File (FileName, GPSTimeBeg, GPSTimeEnd, Interval, NumSat, Contents) VALUES (?, ?, ?, ?, ?, "
            "?)",
            {kept.Name, Seconds(first), Seconds(last), step, kept.Satellites, dao::Bytes(bytes.begin(), bytes.end())});
        project.CommitTrans();
    } catch (...) {
        project.Rollback();
        throw;
    }
    return kept;
}

// Returns the names written, in order of start time. If one file cannot be written it throws, and
// those written before it stay in the folder.
std::vector<std::string> WriteClockFiles(TXNV_Database& project, double begin, double end, const std::string& folder) {
    std::vector<std::string> names;
    if (!project.TableExists("PreciseClock_File")) return names;
    // Takes files that overlap the span, touching ends included: for 100 to 200, a file of 200 to
    // 400 is taken and one of 201 to 400 is not.
    auto rs = project.OpenRecordsetBound(
        "SELECT FileName, Contents FROM PreciseClock_File WHERE GPSTimeBeg <= ? AND GPSTimeEnd >= ? ORDER BY GPSTimeBeg",
        {Seconds(end), Seconds(begin)});
    for (; !rs->Eof(); rs->MoveNext()) {
        // Named as kept, but never outside the folder.
        const std::string name = fs::path(rs->GetString("FileName")).filename().string();
        if (name.empty() || name == "." || name == "..") continue;
        TArrayOfByte bytes;
        rs->GetBytes("Contents", bytes);
        // The contents are stored gzipped even if the file came unpacked, so the name must end in
        // .gz.
        const fs::path to = fs::path(folder) / (name + (name.ends_with(".gz") ? "" : ".gz"));
        std::ofstream out(to, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw ExceptionQVX("The precise clock file " + name + " cannot be written to " + folder);
        names.push_back(to.filename().string());
    }
    return names;
}

}  // namespace qvx
