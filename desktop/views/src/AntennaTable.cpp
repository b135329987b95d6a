/*
 * Reads and edits the antenna columns of selected rows in [Recordset] or [Stops], the mode
 * choosing the table and key field, and writes a grid of texts to a file. A second group of
 * functions follows changes of antenna type through the table tmp_Recordset: KeepAntennaTypes
 * copies the types, RecordsetsWithChangedAntennaType compares that copy with the live table,
 * DropSolutionsOfChangedAntennaTypes deletes the solutions that use a differing record set, and
 * DropAntennaTypeCopy removes the copy. The copy has to be taken before the first edit, because
 * the comparison sees only what changed after it.
 */
#include "views/AntennaTable.h"

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/MemTable.h"
#include "processing/ProcessManager.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace qvx {

namespace {

// Position marks for a bound IN list: 3 gives "?,?,?". Zero gives an empty text and so "IN ()",
// which is why the callers return early when there are no ids.
std::string Marks(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += i ? ",?" : "?";
    return s;
}

std::vector<dao::Variant> Values(const std::vector<int32_t>& ids) {
    std::vector<dao::Variant> v;
    v.reserve(ids.size() + 2);
    for (int32_t id : ids) v.emplace_back(id);
    return v;
}

// Texts of the frame are cut to the 60 characters its edits hold, on a
// character boundary.
std::string Cut60(const std::string& s) {
    // UTF-8 continuation bytes have 10 as their top bits, so only the first byte of a character is
    // counted. The loop stops on the first byte of the 61st character and i is then the length of
    // 60 whole ones: 61 two-byte letters (122 bytes) are cut to 120 bytes.
    size_t chars = 0, i = 0;
    while (i < s.size()) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && ++chars > 60) break;
        ++i;
    }
    return s.substr(0, i);
}

}  // namespace

const char* AntennaTableName(AntennaTableMode mode) { return mode == AntennaTableMode::Recordsets ? "Recordset" : "Stops"; }
const char* AntennaKeyField(AntennaTableMode mode) { return mode == AntennaTableMode::Recordsets ? "RecID" : "StopID"; }

std::vector<RAntennaRow> ReadSelectionAntennas(TXNV_Database& project, AntennaTableMode mode, const std::vector<int32_t>& ids) {
    std::vector<RAntennaRow> rows;
    if (ids.empty()) return rows;
    const std::string key = AntennaKeyField(mode);
    // Rows come back in key order, not in the order of ids, and an id without a row is left out,
    // so the result can be shorter than ids. Match rows by Key, not by position.
    auto rs = project.OpenRecordsetBound(std::string("SELECT * FROM [") + AntennaTableName(mode) + "] WHERE (" + key + " IN (" +
                                             Marks(ids.size()) + ")) ORDER BY " + key,
                                         Values(ids));
    for (; !rs->Eof(); rs->MoveNext()) {
        RAntennaRow r;
        r.Key = rs->GetInteger(key);
        r.Serial = Cut60(rs->GetString("AntennaNumber"));
        r.TypeName = Cut60(rs->GetString("AntennaType"));
        r.Slant = rs->GetBoolean("AntennaSlant");
        r.ToARP = rs->GetBoolean("AntennaARP");
        r.Height = rs->GetDouble("AntennaHeight");
        r.DeltaH = rs->GetDouble("AntennaDeltaH");
        r.DeltaE = rs->GetDouble("AntennaDeltaE");
        r.DeltaN = rs->GetDouble("AntennaDeltaN");
        rows.push_back(std::move(r));
    }
    return rows;
}

// Sets one column in all the given rows with a single UPDATE; text serves the serial and the type,
// value serves the other columns. False means nothing was written: no ids, a type in Stops mode,
// or a height kind outside 0 to 2. True says that the statement ran, not that a row matched.
bool WriteAntennaColumn(TXNV_Database& project, AntennaTableMode mode, const std::vector<int32_t>& ids, AntennaColumn column,
                        const std::string& text, double value) {
    if (ids.empty()) return false;
    std::string set;
    std::vector<dao::Variant> params;
    switch (column) {
        case AntennaColumn::Serial:
            set = "AntennaNumber = ?";
            params.emplace_back(Cut60(text));
            break;
        case AntennaColumn::Type:
            if (mode == AntennaTableMode::Stops) return false;
            set = "AntennaType = ?";
            params.emplace_back(Cut60(text));
            break;
        case AntennaColumn::HeightKind: {
            // The cast drops the fraction, so 1.9 counts as kind 1. Both flags are written for
            // each kind, so a row switched from slant to ARP does not keep the old flag; -1 is the
            // DAO value for true.
            const int kind = static_cast<int>(value);
            if (kind < 0 || kind > 2) return false;
            set = kind == 0   ? "AntennaSlant = -1, AntennaARP = 0"
                  : kind == 1 ? "AntennaSlant = 0, AntennaARP = -1"
                              : "AntennaSlant = 0, AntennaARP = 0";
            break;
        }
        case AntennaColumn::Height:
            set = "AntennaHeight = ?";
            params.emplace_back(value);
            break;
        case AntennaColumn::DeltaH:
            set = "AntennaDeltaH = ?";
            params.emplace_back(value);
            break;
        case AntennaColumn::DeltaE:
            set = "AntennaDeltaE = ?";
            params.emplace_back(value);
            break;
        case AntennaColumn::DeltaN:
            set = "AntennaDeltaN = ?";
            params.emplace_back(value);
            break;
    }
    // Marks are bound by position, so the SET value must come before the keys. A height kind has
    // no mark in its SET text, and params then holds the keys alone.
    const std::vector<dao::Variant> keys = Values(ids);
    params.insert(params.end(), keys.begin(), keys.end());
    const std::string in = " IN (" + Marks(ids.size()) + ")";
    project.ExecuteBound(
        std::string("UPDATE [") + AntennaTableName(mode) + "] SET " + set + " WHERE (" + AntennaKeyField(mode) + in + ")",
        params);
    // The stops of the record sets are measured with the record set's antenna type.
    if (column == AntennaColumn::Type)
        project.ExecuteBound("UPDATE [Stops] SET AntennaType = ? WHERE (StopRecID" + in + ")", params);
    return true;
}

std::string WriteAntennaTableText(const std::vector<std::string>& titles, const std::vector<std::vector<std::string>>& rows,
                                  const std::string& folder, const std::string& separator) {
    // Fields are named C0, C1 and so on, with the title only as label, so two columns may share a
    // title. Cells beyond the last title are dropped, and a short row leaves its remaining fields
    // unset.
    TQVX_MemTable table;
    for (size_t i = 0; i < titles.size(); ++i) {
        TMemField& f = table.AddField("C" + std::to_string(i), TMemFieldType::Text);
        f.DisplayLabel = titles[i];
    }
    for (const auto& row : rows) {
        table.Append();
        for (size_t i = 0; i < titles.size() && i < row.size(); ++i) table.Set("C" + std::to_string(i), dao::Variant(row[i]));
    }
    std::vector<std::string> lines;
    DataSetToTextTable(table, lines, separator, true, true);
    const std::string path = (std::filesystem::path(folder) / "Antennas.txt").string();
    // Binary mode keeps the "\r\n" below as it is; in text mode Windows would expand it to
    // "\r\r\n".
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& l : lines) out << l << "\r\n";
    // Closing flushes the buffer, so the test after it also catches a disk that fills up on the
    // last write, as well as a file that could not be opened.
    out.close();
    if (!out) throw ExceptionQVX("Can not write \"" + path + "\"");
    return path;
}

void DropAntennaTypeCopy(TXNV_Database& project) {
    if (project.TableExists("tmp_Recordset")) project.Execute("DROP TABLE [tmp_Recordset]");
}

void KeepAntennaTypes(TXNV_Database& project) {
    // SELECT INTO creates its table, so a copy left from an earlier edit has to go first.
    DropAntennaTypeCopy(project);
    project.Execute("SELECT Recordset.RecID, Recordset.AntennaType INTO [tmp_Recordset] FROM [Recordset]");
}

// Null and an empty type count as equal. The inner join leaves out record sets added or deleted
// since the copy was made, and without a copy the list is empty, just as when nothing changed.
std::vector<int32_t> RecordsetsWithChangedAntennaType(TXNV_Database& project) {
    std::vector<int32_t> ids;
    if (!project.TableExists("tmp_Recordset")) return ids;
    auto rs = project.OpenRecordset(
        "SELECT tmp_Recordset.RecID FROM [tmp_Recordset] INNER JOIN [Recordset] ON tmp_Recordset.RecID = Recordset.RecID "
        "WHERE IIf (tmp_Recordset.AntennaType Is Null, '', tmp_Recordset.AntennaType) <> IIf (Recordset.AntennaType Is "
        "Null, '', Recordset.AntennaType) ORDER BY tmp_Recordset.RecID");
    for (; !rs->Eof(); rs->MoveNext()) ids.push_back(rs->GetInteger("RecID"));
    return ids;
}

void DropSolutionsOfChangedAntennaTypes(TQVX_ProcessManager& manager) {
    const std::vector<int32_t> changed = RecordsetsWithChangedAntennaType(*manager.ProjectDatabase());
    if (changed.empty()) return;
    // An id the manager has no record set for is passed over here, but vectors are still matched
    // against it below.
    for (const int32_t id : changed)
        if (TQVX_Recordset* r = manager.RecordsetByID(id)) manager.DeleteOwnSolutions(*r);
    TQVX_ObjectList& vectors = manager.Vectors();
    for (int i = 0; i < vectors.Count(); ++i) {
        auto* v = static_cast<TQVX_Vector*>(vectors.Items(i));
        // One changed end is enough to drop a vector's solutions, and either end may be null. With
        // record set 4 changed, the vectors 4-7 and 2-4 both match.
        const bool uses = std::any_of(changed.begin(), changed.end(), [&](int32_t id) {
            return (v->Rec1 && v->Rec1->ID == id) || (v->Rec2 && v->Rec2->ID == id);
        });
        if (uses && !v->Solutions.empty()) manager.DeleteVectorSolutions(v);
    }
}

}  // namespace qvx
