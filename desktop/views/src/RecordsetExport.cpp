/*
 * Exports one record set, either as a native log to a given path or as RINEX observations into a
 * folder under a name that is still free. Both exports set up their writer first, then open the
 * progress window and pass its callback to the writer. The window closes when the export returns
 * or throws. For RINEX, the folder, the record set, the name and the version are checked before
 * the window opens.
 */
#include "views/RecordsetExport.h"

#include "core/Exceptions.h"
#include "core/ResStrings.h"
#include "gnss/TimeScales.h"
#include "processing/ProcessManager.h"
#include "project/ObservationRecordset.h"
#include "rawfiles/NativeLogWriter.h"
#include "rawfiles/Rinex3Writer.h"
#include "rawfiles/RinexWriter.h"
#include "gnss/files/RinexObsItems.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

namespace qvx {

// Builds folder/station, day of year, a letter, then a dot and the two-digit year, leaving the
// file type letter to the caller. "AB-1" on day 45 of 2024 gives "AB1", then "AB10045a.24"; if
// that is taken, the letter moves on to b. Returns nothing when all 26 letters of every attempt
// are taken.
std::optional<std::string> RinexBaseName(const std::string& folder, const std::string& name, int64_t begin) {
    std::string station;
    // The unsigned type matters: isalnum is undefined for negative char values, which bytes above
    // 127 can be.
    for (unsigned char c : name)
        if (std::isalnum(c) && station.size() < 4) station += static_cast<char>(c);
    while (station.size() < 3) station += '0';
    const gnss::models::GpsCalendarTime date = gnss::models::DecodeGpsTime(begin);
    char tail[8];
    std::snprintf(tail, sizeof tail, "%03d", gnss::models::GpsTimeDayOfYear(begin));
    const std::string ddd = tail;
    std::snprintf(tail, sizeof tail, "%02d", date.year % 100);
    const std::string yy = tail;
    std::filesystem::path dir(folder);
    // A four-character station part gives the same candidates in every
    // attempt, so it gets one; a shorter one takes the digits 0 to 9.
    const int attempts = station.size() == 4 ? 1 : 10;
    // For a short station the letters run out before the digit changes, so up to 260 names are
    // tried.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const std::string part = station.size() == 4 ? station : station + std::to_string(attempt);
        for (char letter = 'a'; letter <= 'z'; ++letter) {
            const std::string candidate = (dir / (part + ddd + letter)).string();
            // The writers name the navigation file in lower case; either case takes the letter.
            const std::string nav = candidate + "." + yy;
            if (!std::filesystem::exists(nav + "N") && !std::filesystem::exists(nav + "n")) return nav;
        }
    }
    return std::nullopt;
}

namespace {

// The manager's progress window for one export, closed on every way out.
struct ExportProgress {
    explicit ExportProgress(TQVX_ProcessManager& m) : manager(m) { manager.ShowProgress(GetStr(171)); }
    ~ExportProgress() { manager.HideProgress(); }
    // The callback captures this object, so it must not be called after the ExportProgress has
    // ended.
    progress::Report Event() {
        return [this](double fraction, const std::string&) { manager.StepProgress(fraction); };
    }
    TQVX_ProcessManager& manager;
};

}  // namespace

void ExportRecordsetToQrl(TQVX_ProcessManager& manager, int32_t recID, const std::string& path) {
    TQVX_QRL_Writer writer(path, manager.ProjectDatabase(), manager.ParamDatabase());
    writer.FreeEvents = true;
    // Runs before the window is opened, so a failure here shows no progress.
    writer.Prepare(recID);
    ExportProgress progress(manager);
    writer.OnProgress = progress.Event();
    writer.WriteLog();
}

// Returns the base name used, or an empty string when the folder is blank or is not an existing
// directory. A missing record set, an unknown version and a lack of free names throw instead.
std::string ExportRecordsetToRinexFolder(TQVX_ProcessManager& manager, int32_t recID, const std::string& folder,
                                         const RRnxWriterSettings& settings, const RRnxTimeWindow& window) {
    const auto b = folder.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    // Cuts blanks and tabs at both ends but keeps those inside. The first search succeeded, so the
    // second finds a character too.
    const std::string dir = folder.substr(b, folder.find_last_not_of(" \t") - b + 1);
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as no directory instead of
    // throwing.
    if (!std::filesystem::is_directory(dir, ec)) return {};
    TQVX_Recordset* recordset = manager.RecordsetByID(recID);
    if (!recordset) throw ExceptionQVX::CreateFmt("Recordset %d not found", recID);
    const auto base = RinexBaseName(dir, recordset->Name, recordset->GPSTimeBeg);
    if (!base) throw ExceptionQVX::CreateFmt("No free RINEX file name is left for recordset '%s'", recordset->Name);
    std::unique_ptr<TQVX_RinexObservations> writer;
    // The version is a code, not a RINEX version number: 1 to 4 choose one writer, higher codes up
    // to the known count the other.
    if (settings.Version >= 1 && settings.Version <= 4)
        writer = std::make_unique<TQVX_RinexWriter>(manager.ProjectDatabase(), manager.ParamDatabase());
    else if (settings.Version >= 5 && settings.Version <= gnss::files::kRinexVersionCodes)
        writer = std::make_unique<TQVX_Rinex3Writer>(manager.ProjectDatabase(), manager.ParamDatabase());
    else
        throw ExceptionQVX("Unknown rinex version");
    writer->Settings = settings;
    writer->TimeWindow = window;
    writer->SetBaseName(*base);
    writer->RecID = recID;
    ExportProgress progress(manager);
    writer->OnProgress = progress.Event();
    writer->WriteObsFile();
    return *base;
}

}  // namespace qvx
