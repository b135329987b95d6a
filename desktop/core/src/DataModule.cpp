#include "core/DataModule.h"
#include "utils/Text.h"

#include "core/BaseObject.h"
#include "core/Exceptions.h"
#include "core/FileIO.h"
#include "core/Folders.h"
#include "core/MessageDialog.h"
#include "core/ParamCheck.h"
#include "core/ProjectFiles.h"
#include "core/ProjectLock.h"
#include "core/ProjectOpen.h"
#include "core/ResStrings.h"
#include "core/VersionControl.h"
#include "utils/DurableReplace.h"

#include <platform/ShellFolders.h>

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace qvx {

namespace fs = std::filesystem;

namespace {

// A file whose tables the program cannot use goes aside under a dated name
// no file holds (never replacing one), to be made afresh; start-up stops
// when it cannot.
void MoveAside(const std::string& path) {
    const std::string backup = DatedBackupName(path, NowLocalDateTime());
    std::error_code ec;
    if (!durable::MoveIntoPlace(path, backup, ec, true))
        throw ExceptionQVX("Can't rename " + path + " to " + backup + ": " + ec.message());
}

// A file the program cannot read is never lost: a second name of it (a copy
// where links are not had), synced, under a dated name no file holds, while
// the name itself keeps the file until its replacement is whole; start-up
// stops when it cannot. What is no file (a folder of that name) goes aside.
void KeepAside(const std::string& path) {
    const std::string backup = DatedBackupName(path, NowLocalDateTime());
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) return MoveAside(path);
    fs::create_hard_link(path, backup, ec);
    if (!ec) return;
    ec.clear();
    fs::copy_file(path, backup, fs::copy_options::none, ec);
    if (ec || !durable::SyncFile(backup, ec)) throw ExceptionQVX("Can't keep " + path + " as " + backup + ": " + ec.message());
}

bool SameProjectFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return !a.empty() && !b.empty() && fs::equivalent(a, b, ec);
}

}  // namespace

TQVX_DataForm::TQVX_DataForm(std::string paramFolder) : paramFolder_(std::move(paramFolder)) {}

TQVX_DataForm::~TQVX_DataForm() {
    if (ParamDatabase || ProjectDatabase || Params) DataModuleDestroy();
}

std::string TQVX_DataForm::GetParamPath() const {
    std::string folder = paramFolder_;
    if (folder.empty()) {
        if (Dirs().ParamDir.empty()) InitDirs();
        folder = Dirs().ParamDir;
    }
    return folder + "Param.zqd";
}

std::string TQVX_DataForm::ParamTemplatePath() { return (platform::ProgramDir() / "paramclear.zqd").string(); }

void TQVX_DataForm::CopyParamTemplate(const std::string& destination) {
    try {
        // The user's parameters hold logins of casters and networks: private to the user.
        durable::Replacement part(destination, true, 0600);
        CopyFileBuffered(ParamTemplatePath(), part.Path().string());
        part.Commit();
    } catch (const std::system_error&) {
        throw ExceptionQVX("Can't create " + destination);
    }
}

bool TQVX_DataForm::IsValidParamFile(const std::string& path) {
    try {
        dao::Database::OpenOptions o;
        o.readOnly = true;
        auto db = TXNV_Database::CreateFromDatabase(dao::Database::Open(path, o));
        dao::Variant v;
        db->QueryValue("SELECT ProgramSettings.ParamVersion FROM [ProgramSettings]", {}, 0, v);
        return !v.IsNull() && v.AsInt64() >= 35;
    } catch (const std::exception&) {
        return false;
    }
}

std::string TQVX_DataForm::FindValidParamFile(const std::string& folder) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (!text::EndsWithNoCase(name, ".zqd") || !e.is_regular_file(ec)) continue;
        if (IsValidParamFile(e.path().string())) return e.path().string();
    }
    return {};
}

void TQVX_DataForm::EnsureParamDB(const std::string& path) {
    if (IsValidParamFile(path)) return;
    const std::string folder = fs::path(path).parent_path().string() + "/";
    const std::string other = FindValidParamFile(folder);
    if (fs::exists(fs::symlink_status(path))) KeepAside(path);
    if (!other.empty()) {
        std::error_code ec;
        if (!durable::MoveIntoPlace(other, path, ec))
            throw ExceptionQVX("Can't rename " + other + " to " + path + ": " + ec.message());
    } else {
        CopyParamTemplate(path);
    }
}

void TQVX_DataForm::OpenParamDatabase(const std::string& path) {
    ParamDatabase = TXNV_Database::Create(path, "");
    SetProcessParamDatabase(ParamDatabase.get());
    TQVX_ResStrings::Instance().Database = ParamDatabase.get();
}

void TQVX_DataForm::FreeParamObjects() {
    if (ProcessParams() == Params.get()) SetProcessParams(nullptr);
    Params.reset();
    if (TQVX_ResStrings::Instance().Database == ParamDatabase.get()) TQVX_ResStrings::Instance().Database = nullptr;
    if (ProcessParamDatabase() == ParamDatabase.get()) SetProcessParamDatabase(nullptr);
    ParamDatabase.reset();
}

void TQVX_DataForm::DataModuleCreate() {
    const std::string p = GetParamPath();
    if (LoadCoordinateLibrary && !LoadCoordinateLibrary()) throw ExceptionQVX("Can't load crsmath.dll ");
    EnsureParamDB(p);
    try {
        OpenParamDatabase(p);
        try {
            TQVX_ResStrings::Instance().LoadFromSettings();
        } catch (const std::exception&) {
        }
        auto rs = ParamDatabase->OpenRecordset("SELECT * FROM [ProgramSettings]");
        const int version = rs->Eof() ? 0 : rs->GetInteger("ParamVersion");
        rs.reset();
        if (!CheckParamTables(version, *ParamDatabase)) {
            FreeParamObjects();
            MoveAside(p);
            throw ExceptionQVX("Too old param version");
        }
        Params = std::make_unique<TQVX_Params>(ParamDatabase.get());
        SetProcessParams(Params.get());
        Params->Load();
    } catch (const ExceptionWide&) {
        MessageBoxFmt("Param database doesn't exist; Will be recreated", {}, MsgDlgType::Information, {MsgDlgBtn::OK});
        FreeParamObjects();
    } catch (const std::exception&) {
        MessageBoxFmt("Param database doesn't exist; Will be recreated", {}, MsgDlgType::Information, {MsgDlgBtn::OK});
        FreeParamObjects();
    }
    try {
        UpgradeParamDB();
    } catch (const std::exception& e) {
        MessageBoxFmt("%s", {ExceptionWide::GetMessage(e)}, MsgDlgType::Error, {MsgDlgBtn::OK});
        FreeParamObjects();
        Aborted = true;
        return;
    }
    if (TerminateRequested) return;
    if (!ParamDatabase) {
        // Nothing usable could be made: the program cannot run without its parameters.
        Aborted = true;
        return;
    }
    TQVX_VersionControl vc;
    if (Params) Params->ProjectVersion = vc.StepCount;
    ParamPath = ParamDatabase->Database().Name();
}

void TQVX_DataForm::UpgradeParamDB() {
    const std::string p = GetParamPath();
    const std::string work = fs::path(p).parent_path().string() + "/ParamNew.zqd";
    if (Params) {
        if (Params->ParamVersion > kParamVersion) {
            MessageBoxFmt("Too old program version", {}, MsgDlgType::Warning, {MsgDlgBtn::OK});
            TerminateRequested = true;
            return;
        }
        if (Params->ParamVersion == kParamVersion) return;
    }
    std::error_code ec;
    fs::remove(work, ec);
    CopyParamTemplate(work);
    bool ok = false;
    {
        auto fresh = TXNV_Database::Create(work, "");
        if (CheckParamTables(kParamVersion, *fresh)) {
            TQVX_Params check(fresh.get());
            check.Load();
            if (check.ParamVersion < kParamVersion) {
                fresh.reset();
                fs::remove(work, ec);
                MessageBoxFmt("Invalid resource Param.zqd", {}, MsgDlgType::Warning, {MsgDlgBtn::OK});
                TerminateRequested = true;
                return;
            }
            if (Params && ParamDatabase) CarryParamRows(*ParamDatabase, *fresh);
            ok = true;
        }
    }
    if (!ok) {
        fs::remove(work, ec);
        return;
    }
    // The old file, if any, stays under a dated name; the new one takes its
    // place in one rename.
    TQVX_Params* settings = Params.get();
    if (TQVX_ResStrings::Instance().Database == ParamDatabase.get()) TQVX_ResStrings::Instance().Database = nullptr;
    if (ProcessParamDatabase() == ParamDatabase.get()) SetProcessParamDatabase(nullptr);
    ParamDatabase.reset();
    SwapInParamFile(work, p, DatedBackupName(p, NowLocalDateTime()));
    OpenParamDatabase(p);
    if (settings) {
        settings->SetDatabase(ParamDatabase.get());
        settings->ParamVersion = kParamVersion;
        settings->Save();
        settings->Load();
    } else {
        Params = std::make_unique<TQVX_Params>(ParamDatabase.get());
        SetProcessParams(Params.get());
        Params->Load();
    }
    try {
        TQVX_ResStrings::Instance().LoadFromSettings();
    } catch (const std::exception&) {
    }
}

void TQVX_DataForm::CloseProject() {
    ProjectDatabase.reset();
    ProjectPath.clear();
    projectLock_.reset();
}

void TQVX_DataForm::DataModuleDestroy() {
    CloseProject();
    if (Params && Params->CompactOnExit) CompactProject(Params->CurrentProjectPath);
    FreeParamObjects();
}

bool TQVX_DataForm::OpenProjectDB(const std::string& path, std::unique_ptr<TXNV_Database>& previous, bool existing) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        MessageBoxFmt(GetStr(101), {path, std::string()}, MsgDlgType::Error, {MsgDlgBtn::OK});
        return false;
    }
    // The project open here already holds its lock; any other is taken first.
    std::unique_ptr<TProjectLock> lock;
    const bool reopening = projectLock_ && SameProjectFile(ProjectPath, path);
    if (!reopening) {
        std::string holder;
        lock = TProjectLock::Acquire(path, holder);
        if (!lock) {
            MessageBoxFmt("The project %s is open in another MorvexZava (%s); one project is open in one program at a time.",
                          {path, holder}, MsgDlgType::Error, {MsgDlgBtn::OK});
            return false;
        }
    }
    auto connection = ConnectProject(path);
    if (!connection) return false;
    if (!CheckProjectVersion(connection, true, existing)) return false;
    if (lock) projectLock_ = std::move(lock);
    previous = std::move(ProjectDatabase);
    ProjectDatabase = TXNV_Database::CreateFromDatabase(connection);
    ProjectPath = path;
    if (Params) Params->CurrentProjectPath = path;
    EnsureProjectIndexes(*ProjectDatabase);
    return true;
}

bool TQVX_DataForm::CreateProjectFile(const std::string& path) {
    auto upper = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        return s;
    };
    if (!ProjectPath.empty() && upper(ProjectPath) == upper(path)) CloseProject();
    std::string holder;
    if (TProjectLock::HeldElsewhere(path, holder)) {
        MessageBoxFmt("The project %s is open in another MorvexZava (%s); it is not replaced.", {path, holder}, MsgDlgType::Error,
                      {MsgDlgBtn::OK});
        return false;
    }
    return WriteProjectFile(path);
}

int64_t TQVX_DataForm::GetProjectFileSize() const { return ProjectFileSize(ProjectPath); }

double TQVX_DataForm::ProjectSpaceLeft(int64_t extraBytes) const { return qvx::ProjectSpaceLeft(ProjectPath, extraBytes); }

void TQVX_DataForm::CopyRTKSettings() {
    if (ProjectDatabase && ParamDatabase) qvx::CopyRTKSettings(*ParamDatabase, *ProjectDatabase);
}

void TQVX_DataForm::CopyUserCoordSys() {
    if (ProjectDatabase && ParamDatabase) qvx::CopyUserCoordSys(*ParamDatabase, *ProjectDatabase);
}

}  // namespace qvx
