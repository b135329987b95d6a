#include "core/VersionControl.h"

#include "core/Exceptions.h"
#include "core/FileIO.h"
#include "core/Folders.h"
#include "core/ProjectFiles.h"
#include "core/ResStrings.h"

#include <filesystem>
#include <fstream>

namespace qvx {

namespace {

std::string& LogText() {
    static std::string text;
    return text;
}

std::string& LogFile() {
    static std::string file;
    return file;
}

}  // namespace

TQVX_UpgradeServices& UpgradeServices() {
    static TQVX_UpgradeServices services;
    return services;
}

void VersionLogV(std::string_view format, FormatArgs args) {
    std::string line = WideFormatEscV(format, args) + "\r\n";
    LogText() += line;
    if (LogFile().empty()) return;
    std::ofstream out(LogFile(), std::ios::binary | std::ios::app);
    out << line;
}

TQVX_VersionControl::TQVX_VersionControl(TXNV_Database* project, TXNV_Database* param) : TQVX_DatabasedObject(project, param) {
    TQVX_VersionControl::Init();
}

void TQVX_VersionControl::Init() {
    if (Database) Database->ReportProc = [](std::string_view format, FormatArgs args) { VersionLogV(format, args); };
    LogText().clear();
    LogFile().clear();
    Name = GetStr(171);
    Steps.clear();
    StepCount = 0;
    RegisterProjectUpgradeSteps(*this);
}

void TQVX_VersionControl::AddStep(TVersionProc step) {
    Steps.push_back(std::move(step));
    ++StepCount;
}

TXNV_Database& TQVX_VersionControl::Db() const {
    if (!Database) throw ExceptionQVX("No project database");
    return *Database;
}

int TQVX_VersionControl::GetProjectVersion() {
    try {
        dao::Variant v;
        Db().QueryValue("SELECT num FROM Version WHERE id=1", {}, 0, v);
        return v.IsNull() ? 0 : v.AsInt32();
    } catch (const std::exception&) {
        return -1;
    }
}

void TQVX_VersionControl::SetLogFile(const std::string& path) {
    LogFileName = path;
    LogFile() = path;
}

std::string TQVX_VersionControl::GetLogText() const { return LogText(); }

std::string TQVX_VersionControl::TemplatePath() { return ProjectTemplatePath(); }

void TQVX_VersionControl::Execute() {
    CurrentVersion = GetProjectVersion();
    if (CurrentVersion == StepCount) return;
    if (CurrentVersion < 0) {
        VersionLog("Project has no version.");
        InitVersionFromTemplate();
        RepairUnversioned();
    } else {
        Upgrade();
    }
}

// A step and the new version number are one transaction: an interrupted or
// failed step leaves the project at the version before it.
void TQVX_VersionControl::RunStep(int index) {
    TXNV_Database& db = Db();
    db.BeginTrans();
    try {
        Steps[static_cast<size_t>(index)](*this);
        db.ExecuteFmt("UPDATE Version set num = %d WHERE id=1", index + 1);
        db.CommitTrans();
    } catch (...) {
        db.Rollback();
        throw;
    }
}

void TQVX_VersionControl::Upgrade() {
    const int start = CurrentVersion;
    if (start == StepCount) return;
    VersionLog("Project version number %d; Program version number %d", start, StepCount);
    if (StepCount < start) {
        VersionLog("  Too old program; Process stoped");
        throw ExceptionQVX::CreateFmt("Too old version of program %d project %d", StepCount, start);
    }
    StartProgress(StepCount - start);
    try {
        while (CurrentVersion < StepCount) {
            VersionLog("  Updating project to version %d", CurrentVersion + 1);
            Progress(CurrentVersion - start);
            RunStep(CurrentVersion);
            ++CurrentVersion;
            VersionLog("  Update to version %d successful", CurrentVersion);
        }
    } catch (const std::exception& e) {
        VersionLog("Error %s", ExceptionWide::GetMessage(e));
        throw;
    }
}

void TQVX_VersionControl::InitVersionFromTemplate() {
    const std::string dir = CreateTempDir();
    try {
        const std::string copy = dir + "templ.wqa";
        CopyFileBuffered(TemplatePath(), copy);
        auto templ = TXNV_Database::Create(copy, TXNV_Database::DatabasesPassword());
        dao::Variant v;
        templ->QueryValue("SELECT num FROM Version WHERE id=1", {}, 0, v);
        const int version = v.IsNull() ? 0 : v.AsInt32();
        TXNV_Database& db = Db();
        db.BeginTrans();
        try {
            db.RepairStructure(*templ, {});
            db.ExecuteFmt("INSERT INTO Version (id,num) VALUES(1,%d)", version);
            db.CommitTrans();
        } catch (...) {
            db.Rollback();
            throw;
        }
        VersionLog("Project was updated to version %d.", version);
    } catch (...) {
        DeleteDirTree(dir, true);
        throw;
    }
    DeleteDirTree(dir, true);
}

void TQVX_VersionControl::RepairUnversioned() {
    TXNV_Database& db = Db();
    db.Execute("UPDATE Epochs SET SatUsed = 0");
    db.Execute("UPDATE Coordinates SET SatUsed = 0");
    db.Execute("UPDATE RinexFiles SET ObsPresents = 0 WHERE ObsPresents IS NULL");
    dao::Variant maxPresent;
    db.QueryValue("SELECT Max(Abs(ObsPresents)) FROM RinexFiles", {}, 0, maxPresent);
    const auto& services = UpgradeServices();
    if ((maxPresent.IsNull() || maxPresent.AsDouble() <= 0) && services.RestoreObsPresents) {
        services.RestoreObsPresents(db, *this);
        VersionLog("ObsPresents was restored");
    }
    if (services.RebuildVectorSatellites) services.RebuildVectorSatellites(db, *this);
}

}  // namespace qvx
