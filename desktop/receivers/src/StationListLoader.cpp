#include "receivers/StationListLoader.h"
#include "utils/Text.h"

#include "core/Database.h"
#include "core/Exceptions.h"
#include "core/TextRoutines.h"
#include "gnss/TimeScales.h"
#include "platform/Process.h"
#include "processing/ProcessManager.h"
#include "receivers/RinexFtp.h"
#include "receivers/SiteSystems.h"

#include <filesystem>

namespace qvx {

namespace fs = std::filesystem;

namespace {

std::string Column(TXNV_Recordset& rs, const char* name) {
    const dao::Variant v = rs.GetValue(name);
    return v.IsNull() ? std::string() : text::Trim(v.AsString());
}

struct ListRow {
    std::string host, dir, file, user, pswd, ext, cext, cutil;
};

}  // namespace

std::string UnpackerProgram(const std::string& cutilIn) {
    std::string name = text::ToLowerAscii(fs::path(text::Trim(cutilIn)).filename().string());
    if (name.size() > 4 && name.substr(name.size() - 4) == ".exe") name.resize(name.size() - 4);
    for (const char* known : {"gzip", "gunzip", "uncompress", "unzip", "bunzip2"})
        if (name == known) return name;
    return {};
}

int LoadStationList(TXNV_Database& param, int sysId, const std::string& user, const std::string& password,
                    const progress::Report& report) {
    std::vector<ListRow> rows;
    {
        auto rs = param.OpenRecordsetBound(
            "SELECT C.host, C.dir, C.file, C.[user], C.pswd, E.ext, E.cext, E.cutil FROM SiteSystemCoordinates C "
            "INNER JOIN SiteSystemCoordinatesExt E ON C.SysId = E.SysID WHERE C.SysId = ? AND C.[default] = TRUE "
            "ORDER BY C.SysId",
            {sysId});
        for (; !rs->Eof(); rs->MoveNext())
            rows.push_back({Column(*rs, "host"), Column(*rs, "dir"), Column(*rs, "file"), Column(*rs, "user"),
                            Column(*rs, "pswd"), Column(*rs, "ext"), Column(*rs, "cext"), Column(*rs, "cutil")});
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
    ftp.OnMessage = [&](const std::string& line) {
        progress(0, line);
    };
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
        if (!r.cext.empty()) {
            const std::string unpacker = UnpackerProgram(r.cutil);
            if (unpacker.empty()) {
                progress(0, "No unpacker for " + fs::path(local).filename().string());
                continue;
            }
            const std::string name = fs::path(local).filename().string();
            platform::RunAndWait(unpacker, {"-d", name}, 0, 120000, ftp.TempFolder);
            local = local.substr(0, local.size() - r.cext.size());
            if (!fs::exists(local)) {
                progress(0, "Can't unpack " + name);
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
    manager.Hooks.LoadStationList = [&manager](const std::string& sys, const std::string& user,
                                               const std::string& password, const progress::Report& progress) {
        if (!manager.ParamDatabase()) throw ExceptionQVX("No parameter database");
        LoadStationList(*manager.ParamDatabase(), std::stoi(text::Trim(sys)), user, password, progress);
    };
}

}  // namespace qvx
