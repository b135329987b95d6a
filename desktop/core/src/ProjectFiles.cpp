#include "core/ProjectFiles.h"

#include "core/Exceptions.h"
#include "core/FileIO.h"
#include "core/MessageDialog.h"
#include "core/ProjectLock.h"
#include "utils/DurableReplace.h"

#include <jet/Engine.h>
#include <platform/ShellFolders.h>

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <set>
#include <unistd.h>

namespace qvx {

namespace fs = std::filesystem;

namespace {

void ShowQueryError(const std::string& sql, const std::exception& e) {
    MessageBoxFmt("Error executing query\\n%s\\n%s", {sql, ExceptionWide::GetMessage(e)}, MsgDlgType::Error, {MsgDlgBtn::OK});
}

std::vector<std::string> CommonColumns(dao::Database& db, const std::string& a, const std::string& b) {
    std::vector<std::string> out;
    const auto ta = db.GetTableDef(a), tb = db.GetTableDef(b);
    if (!ta || !tb) return out;
    for (const auto& f : ta->fields)
        if (tb->Field(f.name)) out.push_back(f.name);
    return out;
}

std::string Columns(const std::vector<std::string>& names, const std::string& prefix) {
    std::string s;
    for (const auto& n : names) s += (s.empty() ? "" : ", ") + prefix + "[" + n + "]";
    return s;
}

}  // namespace

std::string ProjectTemplatePath() { return (platform::ProgramDir() / "ProjectTemplate.wqa").string(); }

bool WriteProjectFile(const std::string& path) {
    try {
        durable::Replacement part(path);
        CopyFileBuffered(ProjectTemplatePath(), part.Path().string());
        part.Commit();
        return true;
    } catch (const std::exception& e) {
        MessageBoxFmt("%s", {ExceptionWide::GetMessage(e)}, MsgDlgType::Error, {MsgDlgBtn::OK});
        return false;
    }
}

void CompactProject(const std::string& path) {
    std::string trimmed = path;
    trimmed.erase(0, trimmed.find_first_not_of(" \t"));
    if (trimmed.empty()) return;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return;
    // Compaction replaces the file: never under another program that has it open.
    std::string holder;
    const std::unique_ptr<TProjectLock> lock = TProjectLock::Acquire(path, holder);
    if (!lock) return;
    // Two tries, as a file still being released may refuse the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            dao::CompactInPlace(path);
            return;
        } catch (const std::exception&) {
        }
    }
}

int64_t ProjectFileSize(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) return -1;
    return GetFileSize64(path);
}

double ProjectSpaceLeft(const std::string& path, int64_t extraBytes) {
    return double(kProjectSizeLimit - ProjectFileSize(path) - extraBytes) / double(kProjectSizeLimit);
}

void CopyRTKSettings(TXNV_Database& param, TXNV_Database& project) {
    auto source = param.OpenRecordset("SELECT * FROM [RTK_Settings] WHERE SettingsID = 1");
    auto target = project.OpenRecordset("SELECT * FROM [RTK_Settings] WHERE SettingsID = 1");
    if (source->Eof() || target->Eof()) throw ExceptionQVX("No RTK settings row 1");
    target->Edit();
    dao::Recordset& t = *target->Recordset();
    dao::Recordset& s = *source->Recordset();
    for (int i = 0; i < t.FieldCount(); ++i) {
        const int j = s.FieldIndex(t.Field(i).name);
        if (j < 0 || dao::NamesEqual(t.Field(i).name, "SettingsID")) continue;
        dao::Variant v = s.Value(j);
        // A number stored where the project keeps text (bMode) goes over as its text.
        if (!v.IsNull() && t.Field(i).type == dao::dbText) v = v.AsString();
        t.SetValue(i, v);
    }
    target->Update();
}

void CopyUserCoordSys(TXNV_Database& param, TXNV_Database& project) {
    auto& pd = project.Database();
    const std::string paramPath = param.Database().Name();
    for (const char* t : {"CoordSys", "Datum"}) {
        const std::string link = std::string(t) + "_Ex";
        if (pd.GetTableDef(link)) pd.DeleteTableDef(link);
        dao::TableDef def;
        def.name = link;
        def.connect = ";DATABASE=" + paramPath;
        def.sourceTableName = t;
        pd.AppendTableDef(def);
    }
    const auto datum = CommonColumns(pd, "Datum", "Datum_Ex");
    const auto cs = CommonColumns(pd, "CoordSys", "CoordSys_Ex");
    const std::string statements[] = {
        "INSERT INTO [Datum] (" + Columns(datum, "") + ") SELECT " + Columns(datum, "DE.") +
            " FROM [Datum_Ex] DE LEFT JOIN [Datum] D ON DE.DatumID = D.DatumID WHERE D.DatumID IS NULL AND "
            "DE.Visible = TRUE AND DE.UserDefined = TRUE",
        "INSERT INTO [CoordSys] (" + Columns(cs, "") + ") SELECT " + Columns(cs, "CE.") +
            " FROM [CoordSys_Ex] CE LEFT JOIN [CoordSys] C ON CE.ID = C.ID WHERE C.ID IS NULL AND CE.Visible = TRUE "
            "AND CE.UserDefined = TRUE"};
    for (const auto& sql : statements) {
        try {
            project.Execute(sql);
        } catch (const std::exception& e) {
            ShowQueryError(sql, e);
        }
    }
    for (const char* t : {"CoordSys_Ex", "Datum_Ex"})
        if (pd.GetTableDef(t)) pd.DeleteTableDef(t);
}

void CopyProjectCoordTables(TXNV_Database& param, TXNV_Database& project, const std::string& idList) {
    std::set<int64_t> chosen;
    {
        size_t at = 0;
        while (at <= idList.size()) {
            const size_t comma = std::min(idList.find(',', at), idList.size());
            const std::string item = idList.substr(at, comma - at);
            if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos)
                throw ExceptionQVX("Bad coordinate system list");
            chosen.insert(std::stoll(item));
            at = comma + 1;
        }
    }
    // Rows are read on the parameter database's own connection and written
    // bound on the project's: no link keeps the parameter file attached to
    // the project, where it would hold locks against the imports' writers.
    auto& pd = project.Database();
    auto& sd = param.Database();
    // The systems before the datums, so that the datums follow the systems kept.
    const char* const tables[] = {"ProjCat", "ProjType", "Ellipsoid", "Units", "CoordSys", "Datum"};
    project.BeginTrans();
    try {
        for (const std::string t : tables) {
            const auto target = pd.GetTableDef(t), source = sd.GetTableDef(t);
            if (!target || !source) continue;
            std::vector<std::string> columns;
            for (const auto& f : target->fields)
                if (source->Field(f.name)) columns.push_back(f.name);
            if (columns.empty()) continue;
            const std::string key = t == "CoordSys" ? "ID" : t == "Datum" ? "DatumID" : std::string();
            // Datums of the project's systems once they are in place, its own included.
            std::set<int64_t> datums;
            if (t == "Datum") {
                auto rs = project.OpenRecordset("SELECT RegionID, LocalDatumID FROM [CoordSys]");
                for (; !rs->Eof(); rs->MoveNext()) {
                    datums.insert(rs->GetInteger("RegionID"));
                    datums.insert(rs->GetInteger("LocalDatumID"));
                }
            }
            if (key.empty()) project.Execute("DELETE FROM [" + t + "]");
            std::string insert = "INSERT INTO [" + t + "] (" + Columns(columns, "") + ") VALUES (";
            for (size_t i = 0; i < columns.size(); ++i) insert += i ? ", ?" : "?";
            insert += ")";
            const std::string remove = key.empty() ? std::string() : "DELETE FROM [" + t + "] WHERE [" + key + "] = ?";
            auto rs = param.OpenRecordset("SELECT * FROM [" + t + "]");
            std::vector<dao::Variant> values(columns.size());
            for (; !rs->Eof(); rs->MoveNext()) {
                if (!key.empty()) {
                    // The ids are long integers; the parameter database may type them as currency.
                    const int64_t id = rs->GetInteger(key);
                    // The parameter database's row replaces the project's copy, or takes it away.
                    project.ExecuteBound(remove, {dao::Variant(id)});
                    if (t == "CoordSys" ? !chosen.count(id) : !datums.count(id)) continue;
                }
                for (size_t i = 0; i < columns.size(); ++i) values[i] = rs->GetValue(columns[i]);
                project.ExecuteBound(insert, std::span<const dao::Variant>(values));
            }
        }
        project.CommitTrans();
    } catch (...) {
        project.Rollback();
        throw;
    }
}

}  // namespace qvx
