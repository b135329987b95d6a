#include "receivers/StationListLoader.h"
#include "utils/Text.h"

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/TextRoutines.h"
#include "gnss/TimeScales.h"
#include "platform/ShellFolders.h"
#include "processing/ProcessManager.h"
#include "rawfiles/RinexReader.h"
#include "receivers/RinexFtp.h"
#include "receivers/SiteSystems.h"
#include "utils/TempFolder.h"

#include <filesystem>
#include <optional>

namespace qvx {

namespace fs = std::filesystem;

namespace {

std::string Column(TXNV_Recordset& rs, const char* name) {
    const dao::Variant v = rs.GetValue(name);
    return v.IsNull() ? std::string() : text::Trim(v.AsString());
}

struct ListRow {
    std::string host, dir, file, user, pswd, ext, cext;
};

}  // namespace

int LoadStationList(TXNV_Database& param, int sysId, const std::string& user, const std::string& password,
                    const progress::Report& report) {
    std::vector<ListRow> rows;
    {
        auto rs = param.OpenRecordsetBound(
            "SELECT C.host, C.dir, C.file, C.[user], C.pswd, E.ext, E.cext FROM SiteSystemCoordinates C "
            "INNER JOIN SiteSystemCoordinatesExt E ON C.SysId = E.SysID WHERE C.SysId = ? AND C.[default] = TRUE "
            "ORDER BY C.SysId",
            {sysId});
        for (; !rs->Eof(); rs->MoveNext())
            rows.push_back({Column(*rs, "host"), Column(*rs, "dir"), Column(*rs, "file"), Column(*rs, "user"),
                            Column(*rs, "pswd"), Column(*rs, "ext"), Column(*rs, "cext")});
    }
    if (rows.empty()) return 0;
    // Once the caller answers stop, no further list is fetched or read.
    bool stopped = false;
    const progress::Report progress = [&](double fraction, const std::string& text) {
        if (!report(fraction, text)) stopped = true;
        return !stopped;
    };
    TRinexFTP ftp(&param, user, password);
    ftp.SetTime(CurrentGpsTime() - 32 * gnss::models::kTicksPerDay);
    ftp.SetHour(CurrentGpsTime() - 32 * gnss::models::kTicksPerDay);
    ftp.SetFolder({});
    ftp.OnMessage = [&](const std::string& line) { progress(0, line); };
    int stored = 0;
    for (const ListRow& r : rows) {
        if (stopped) break;
        const bool own = text::Trim(user).empty();
        try {
            ftp.Reconnect(r.host, own ? r.user : user, own ? ReadSitePassword(r.pswd) : password);
        } catch (const std::exception& e) {
            progress(0, e.what());
            continue;
        }
        int count = 0;
        std::string local = ftp.GetFile(r.dir, r.file + r.ext + r.cext, count);
        if (local.empty()) {
            progress(0, "Can't load " + r.file + r.ext + r.cext + " from " + r.host);
            continue;
        }
        // A packed list (gzip, compress, bzip2 or zip, told by its first
        // bytes) is unpacked in this process, within the bounds of any file
        // from outside, whatever program the list's cutil column names.
        std::optional<utils::TempFolder> unpacked;
        if (!r.cext.empty()) {
            try {
                unpacked.emplace(platform::UserTempDir(), "list-");
                local = UnpackFile(local, unpacked->Path()).string();
            } catch (const std::exception& e) {
                progress(0, "Can't unpack " + fs::path(local).filename().string() + ": " + e.what());
                continue;
            }
        }
        if (stopped) break;
        auto importer = MakeStationImporter(sysId, local, &param);
        stored += importer->Import(sysId, progress);
    }
    return stored;
}

void InstallStationLists(TQVX_ProcessManager& manager) {
    manager.Hooks.ImportStationList = [&manager](const std::string& path, int sysId, const progress::Report& progress) {
        if (!manager.ParamDatabase()) throw ExceptionQVX("No parameter database");
        MakeStationImporter(sysId, path, manager.ParamDatabase())->Import(sysId, progress);
    };
    manager.Hooks.LoadStationList = [&manager](const std::string& sys, const std::string& user, const std::string& password,
                                               const progress::Report& progress) {
        if (!manager.ParamDatabase()) throw ExceptionQVX("No parameter database");
        LoadStationList(*manager.ParamDatabase(), std::stoi(text::Trim(sys)), user, password, progress);
    };
}

}  // namespace qvx
