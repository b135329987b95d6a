/*
 * Runs the commands on camera events: importing and deleting a file's data, changing the attitude
 * values of chosen events, copying azimuths, and assigning or deleting aircraft. Commands that
 * touch several tables wrap their statements in one transaction, so that events, headers and
 * processed results change together. Ids reach the SQL as bound values, while attitude numbers are
 * written into its text.
 */
#include "project/EventsCommands.h"
#include "utils/Text.h"

#include "core/Transaction.h"
#include "project/CameraEvents.h"

#include <charconv>
#include <cctype>
#include <filesystem>

namespace qvx {

namespace {

// Gives the shortest text that reads back as the same double, with a '.' in any locale; a decimal
// comma would break the SQL built from it.
std::string NumberText(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// "(?, ?, ?)" and the ids as bound values.
std::string Placeholders(const std::vector<int32_t>& ids, std::vector<dao::Variant>& values) {
    std::string s = "(";
    for (size_t i = 0; i < ids.size(); ++i) {
        s += i ? ", ?" : "?";
        values.emplace_back(ids[i]);
    }
    return s + ")";
}

using Transaction = ScopedTransaction;

// The processed rows must go first, as the subquery finds them through the Events rows deleted
// last. There is no transaction here; the callers open it.
void DeleteCameraDataRows(TXNV_Database& project, int32_t fileID) {
    project.ExecuteBound("DELETE FROM [ProcessedEvents] WHERE EventID IN (SELECT EventID FROM [Events] WHERE FileID = ?)",
                         {fileID});
    project.ExecuteBound("DELETE FROM [EventsHeader] WHERE FileID = ?", {fileID});
    project.ExecuteBound("DELETE FROM [Events] WHERE FileID = ?", {fileID});
}

}  // namespace

// Ignores case and looks at no more than three letters of the extension: "a.evt" becomes ".EVT"
// and is Ascot, and "a.data" is cut to ".DAT" and is XA.
EventFileKind EventFileKindOf(const std::string& fileName) {
    const std::string ext = text::ToUpperAscii(std::filesystem::path(fileName).extension().string()).substr(0, 4);
    if (ext.rfind(".EV", 0) == 0) return EventFileKind::Ascot;
    if (ext == ".DAT") return EventFileKind::XA;
    return EventFileKind::None;
}

// A file of unknown kind returns with imported unset before any row is deleted. Otherwise the old
// rows go and the new ones arrive in one transaction, and Commit is not reached if Import throws.
EventImportResult ImportEventFile(TXNV_Database& project, TXNV_Database* param, const std::string& fileName, int32_t fileID) {
    EventImportResult result;
    const EventFileKind kind = EventFileKindOf(fileName);
    if (kind == EventFileKind::None) return result;
    std::unique_ptr<TQVX_XA_Events_reader> reader = kind == EventFileKind::Ascot
                                                        ? std::make_unique<TQVX_ASCOT_Events_reader>(fileName, param, &project)
                                                        : std::make_unique<TQVX_XA_Events_reader>(fileName, param, &project);
    reader->FileID = fileID;
    Transaction t(project);
    // Import clears headers and events itself but not the processed results, which this call
    // removes while their events still exist.
    DeleteCameraDataRows(project, fileID);
    reader->Import();
    t.Commit();
    result.imported = true;
    result.skippedLines = reader->SkippedLines;
    return result;
}

void DeleteCameraData(TXNV_Database& project, int32_t fileID) {
    Transaction t(project);
    DeleteCameraDataRows(project, fileID);
    t.Commit();
}

// Builds the SET list from the values that are switched on. With increment, a drift of 1.5 and a
// pitch of -2 give "Drift = Drift + 1.5, Pitch = Pitch + -2"; with nothing switched on the result
// is empty.
std::string EventAssignments(const EventAttitudeUpdate& u) {
    std::string out;
    auto add = [&](bool on, const char* name, double value) {
        if (!on) return;
        if (!out.empty()) out += ", ";
        out += std::string(name) + " = " + (u.increment ? std::string(name) + " + " : std::string()) + NumberText(value);
    };
    add(u.drift, "Drift", u.driftValue);
    add(u.pitch, "Pitch", u.pitchValue);
    add(u.roll, "Roll", u.rollValue);
    return out;
}

// This text has no WHERE clause and would change every event if run as it is; UpdateEvents adds
// the ids.
std::string EventUpdateText(const EventAttitudeUpdate& u) { return "UPDATE [Events] SET " + EventAssignments(u); }

// Returns the SQL it ran, with placeholders for the ids, or an empty string if there was nothing
// to do.
std::string UpdateEvents(TXNV_Database& project, const EventAttitudeUpdate& u, const std::vector<int32_t>& ids) {
    const std::string set = EventAssignments(u);
    if (set.empty() || ids.empty()) return {};
    std::vector<dao::Variant> values;
    const std::string sql = EventUpdateText(u) + "\rWHERE EventID IN " + Placeholders(ids, values);
    project.ExecuteBound(sql, values);
    return sql;
}

void DeleteEvents(TXNV_Database& project, const std::vector<int32_t>& ids) {
    if (ids.empty()) return;
    std::vector<dao::Variant> values;
    const std::string in = Placeholders(ids, values);
    Transaction t(project);
    project.ExecuteBound("DELETE FROM [Events] WHERE EventID IN " + in, values);
    project.ExecuteBound("DELETE FROM [ProcessedEvents] WHERE EventID IN " + in, values);
    t.Commit();
}

// Where an event was processed in several solutions, the lowest SolutionID supplies the azimuth.
// An event without results gets null, which also clears an older value.
void CopyEventAzimuths(TXNV_Database& project, int32_t fileID) {
    auto events = project.OpenRecordsetBound("SELECT * FROM [Events] WHERE FileID = ? ORDER BY EventID", {fileID});
    for (; !events->Eof(); events->MoveNext()) {
        const int32_t id = events->GetInteger("EventID");
        auto pe = project.OpenRecordsetBound("SELECT Azimuth FROM [ProcessedEvents] WHERE EventID = ? ORDER BY SolutionID", {id});
        events->Edit();
        events->SetValue("Azimuth", pe->Eof() ? dao::Variant() : pe->GetValue("Azimuth"));
        events->Update();
    }
}

// Only the reference changes; the offsets copied into the header row stay as they were until the
// header is written again.
void SetEventsAirplane(TXNV_Database& project, int32_t fileID, int32_t airplaneID) {
    project.ExecuteBound("UPDATE [EventsHeader] SET AirplaneID = ? WHERE FileID = ?", {airplaneID, fileID});
}

void DeleteAirplane(TXNV_Database& param, int32_t airplaneID) {
    param.ExecuteBound("DELETE FROM Airplane WHERE AirplaneID = ?", {airplaneID});
}

// Steps through files named by a number: "105.jpg" with step 1 gives "106.jpg" in the same folder.
// The whole stem must be numeric, so "IMG105.jpg" gives an empty string. Whether the new file
// exists is not checked.
std::string NextRasterFile(const std::string& current, int step) {
    const std::filesystem::path p(current);
    const std::string stem = p.stem().string();
    if (stem.empty()) return {};
    long long number = 0;
    const auto r = std::from_chars(stem.data(), stem.data() + stem.size(), number);
    if (r.ec != std::errc() || r.ptr != stem.data() + stem.size()) return {};
    return (p.parent_path() / (std::to_string(number + step) + p.extension().string())).string();
}

}  // namespace qvx
