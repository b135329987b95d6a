/*
 * Lists the project's observation files with their receiver and time span, and divides a selection
 * of them into groups to merge. GroupFilesToMerge works on the rows of LoadMergeFiles without the
 * database, so its result rests on the receiver and times read there.
 */
#include "views/FilesMerge.h"

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"

#include <filesystem>

namespace qvx {

namespace {

// The suffix becomes part of table names, which can not be bound as parameters, so only ASCII
// letters, digits and the underscore pass.
bool IsTableSuffix(const std::string& s) {
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

gnss::models::GpsTime TimeOf(TXNV_Recordset& rs, const char* field) {
    dao::Variant v;
    rs.GetValue(field, v);
    return v.IsNull() ? 0 : v.AsCurrency().ticks;
}

}  // namespace

std::vector<RMergeFileRow> LoadMergeFiles(TXNV_Database& project, const std::string& suffix) {
    if (!IsTableSuffix(suffix)) throw ExceptionQVX("Invalid table name suffix \"" + suffix + "\"");
    // The left joins keep files without a receiver or without epochs; with no epochs, both times
    // are read as 0.
    auto rs = project.OpenRecordset(
        "SELECT F.FileID, F.FileName, R.ReceiverNumber, R.Board, R.SerialNumber, E.GPSTimeBeg, E.GPSTimeEnd, R.IsRover "
        "FROM ([RinexFiles" +
        suffix + "] F LEFT JOIN [Receiver" + suffix +
        "] R ON F.ReceiverID = R.ReceiverID) "
        "LEFT JOIN (SELECT FileID, Min (GPSTime) AS GPSTimeBeg, Max (GPSTime) AS GPSTimeEnd FROM [Epochs" +
        suffix + "] GROUP BY FileID) E ON F.FileID = E.FileID ORDER BY F.FileID");
    std::vector<RMergeFileRow> rows;
    for (; !rs->Eof(); rs->MoveNext()) {
        RMergeFileRow row;
        row.FileID = rs->GetInteger("FileID");
        // Stored names may carry either separator.
        std::string stored = rs->GetString("FileName");
        // Where "/" is the only separator, filename() would return the whole of "data\a.obs" as
        // the name.
        for (char& c : stored)
            if (c == '\\') c = '/';
        const std::filesystem::path p(stored);
        row.FileName = p.filename().string();
        row.FilePath = p.has_parent_path() ? p.parent_path().string() + "/" : std::string();
        row.GPSTimeBeg = TimeOf(*rs, "GPSTimeBeg");
        row.GPSTimeEnd = TimeOf(*rs, "GPSTimeEnd");
        row.Receiver = rs->GetString("ReceiverNumber");
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::vector<int32_t>> GroupFilesToMerge(const std::vector<RMergeFileRow>& selected) {
    std::vector<std::vector<int32_t>> groups;
    std::vector<bool> taken(selected.size(), false);
    for (size_t first = 0; first < selected.size(); ++first) {
        // Each selected file lands in exactly one group, and one without a partner forms a group
        // of its own. Groups and their members keep the order of the selection.
        if (taken[first]) continue;
        const RMergeFileRow& a = selected[first];
        taken[first] = true;
        std::vector<int32_t> group{a.FileID};
        for (size_t i = first + 1; i < selected.size(); ++i) {
            const RMergeFileRow& b = selected[i];
            if (taken[i] || b.Receiver != a.Receiver) continue;
            // Both comparisons are strict, so files that only touch do not overlap: with a ending
            // at 100 and b beginning at 100, 100 < 100 is false.
            const bool overlap = b.GPSTimeBeg < a.GPSTimeEnd && a.GPSTimeBeg < b.GPSTimeEnd;
            if (overlap) continue;
            taken[i] = true;
            group.push_back(b.FileID);
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

}  // namespace qvx
