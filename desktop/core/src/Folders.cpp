#include "core/Folders.h"

#include "core/Exceptions.h"
#include "core/FileIO.h"
#include "platform/ShellFolders.h"
#include "utils/DurableReplace.h"
#include "utils/TempFolder.h"

#include <algorithm>
#include <filesystem>
#include <fnmatch.h>
#include <system_error>
#include <vector>

namespace qvx {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMaker = "Corvane GNSS";
constexpr const char* kProduct = "Morvex Zava";

ProgramFolders& Mutable() {
    static ProgramFolders folders;
    return folders;
}

std::string WithSlash(std::string p) {
    if (!p.empty() && p.back() != '/') p += '/';
    return p;
}

bool Exists(const std::string& p) {
    std::error_code ec;
    return fs::exists(fs::path(p), ec);
}

}  // namespace

const ProgramFolders& Dirs() { return Mutable(); }

void ClearDirs() { Mutable() = ProgramFolders{}; }

std::string ForceDir(const std::string& path) {
    if (path.empty()) return {};
    std::string error;
    if (!platform::EnsureDir(fs::path(path), &error)) throw ExceptionQVX("Couldn't create " + path);
    return WithSlash(path);
}

std::string GetSpecialFolder(SpecialFolderId id) {
    using platform::SpecialFolder;
    SpecialFolder f = SpecialFolder::AppData;
    switch (id) {
        case SpecialFolderId::AppData:
            f = SpecialFolder::AppData;
            break;
        case SpecialFolderId::CommonAppData:
            f = SpecialFolder::CommonAppData;
            break;
        case SpecialFolderId::Documents:
            f = SpecialFolder::Documents;
            break;
        case SpecialFolderId::Temp:
            f = SpecialFolder::Temp;
            break;
    }
    return WithSlash(platform::GetSpecialFolder(f).string());
}

std::string GetTempFolder() { return GetSpecialFolder(SpecialFolderId::Temp); }

std::string UserParamDatabasePath() {
    return GetSpecialFolder(SpecialFolderId::AppData) + kMaker + "/" + kProduct + "/Param.zqd";
}

std::string GetGeoDataDir() { return ForceDir(Dirs().GeoDataDir); }
std::string GetGridShiftDir() { return ForceDir(Dirs().GridShiftDir); }

void InitDirs() {
    ProgramFolders& d = Mutable();
    d.ProgramFileName = platform::ProgramFilePath().string();
    d.ProgramDir = WithSlash(platform::ProgramDir().string());
    d.AppDataDir = GetSpecialFolder(SpecialFolderId::AppData);
    d.CommonAppDataDir = GetSpecialFolder(SpecialFolderId::CommonAppData);
    d.UserDataDir = ForceDir(ForceDir(d.AppDataDir + kMaker) + kProduct);
    d.ParamDir = d.UserDataDir;
    try {
        d.CommonDataDir = ForceDir(ForceDir(d.CommonAppDataDir + kMaker) + kProduct);
        d.GeoDataDir = ForceDir(ForceDir(d.AppDataDir + kMaker) + "GeoData");
        if (!Exists(d.GeoDataDir + "CoordinateSystemDB.db3")) d.GeoDataDir = d.ProgramDir + "GeoData/";
        d.CoordSysDBFile = d.GeoDataDir + "CoordinateSystemDB.db3";
    } catch (const std::exception&) {
        // The shared folders are optional: the program runs without them.
    }
    d.GridShiftDir = d.UserDataDir + "GrifShiftFiles/";
    d.HeightMatrixDir = d.ProgramDir + "HeightMatrix/";
    d.NadconDir = d.ProgramDir + "NADCON/";
    d.EGM96Dir = d.ProgramDir + "Geoid/EGM96/";
    d.WebMapLayersDir = d.UserDataDir + "GoogleLayers/";
    d.MissionPlanningDir = d.ProgramDir + "Mission Planning/";
    // Below the user's private temporary folder: a fixed name directly in a
    // shared temporary folder could be taken first by another user.
    const std::string temp = WithSlash(platform::UserTempDir().string());
    d.TempDataDir = ForceDir(temp + kProduct);
    d.ReceiverDataDir = ForceDir(ForceDir(temp + kProduct + "/") + "RcvrsData");
    d.ProjectsDir = ForceDir(GetSpecialFolder(SpecialFolderId::Documents) + kProduct + "_Projects");

    if (!Exists(d.ParamDir + "Param.zqd") && Exists(d.ProgramDir + "Param.zqd")) {
        // A failed copy never leaves a truncated parameter database behind.
        try {
            durable::Replacement part(d.ParamDir + "Param.zqd");
            CopyFileBuffered(d.ProgramDir + "Param.zqd", part.Path().string());
            part.Commit();
        } catch (const std::exception&) {
            // The data module then starts from the template.
        }
    }

    const std::string oldGeoid = d.ProgramDir + "Geoid/";
    if (!d.GeoDataDir.empty() && !Exists(d.GeoDataDir) && Exists(oldGeoid)) {
        const std::string target = GetGeoDataDir();
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(fs::path(oldGeoid), ec)) {
            std::error_code fec;
            if (!e.is_regular_file(fec)) continue;
            const std::string name = e.path().filename().string();
            if (fnmatch("*.grd", name.c_str(), FNM_CASEFOLD) != 0) continue;
            fs::rename(e.path(), fs::path(target + name), fec);  // a file that cannot move stays
        }
    }
}

std::string CreateTempDir() {
    // A fresh folder below one only this user can enter: no guessable names
    // and no check-then-create race with other users.
    fs::path base;
    try {
        base = platform::UserTempDir() / kProduct;
    } catch (const std::exception& e) {
        throw EPlatformError(std::string("Can't create temp directory ") + e.what());
    }
    std::string error;
    if (!platform::EnsureDir(base, &error)) throw ExceptionQVX("Couldn't create " + base.string());
    std::error_code ec;
    const fs::path made = utils::MakeTempFolder(base, "tmp", ec);
    if (ec) throw EPlatformError("Can't create temp directory " + (base / "tmpXXXXXX").string() + ": " + ec.message());
    return WithSlash(made.string());
}

void DeleteDirTree(const std::string& path, bool deleteRoot) {
    if (path.empty() || path == "/" || path == "\\") return;
    const fs::path root(path);
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(root, ec))) return;
    std::vector<fs::path> dirs, files;
    for (const auto& e : fs::directory_iterator(root, ec)) {
        std::error_code sec;
        if (fs::is_directory(e.symlink_status(sec))) {
            dirs.push_back(e.path());
        } else {
            files.push_back(e.path());
        }
    }
    for (const auto& d : dirs) DeleteDirTree(d.string(), true);
    for (const auto& f : files) {
        std::error_code rec;
        fs::remove(f, rec);
    }
    if (deleteRoot) {
        std::error_code rec;
        fs::remove(root, rec);  // fails quietly when something stayed
    }
}

std::string FindFileInDir(const std::string& folder, const std::string& mask) {
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::path(folder), ec)) {
        std::error_code sec;
        if (e.is_directory(sec)) continue;
        const std::string name = e.path().filename().string();
        if (fnmatch(mask.c_str(), name.c_str(), 0) == 0) names.push_back(name);
    }
    if (names.empty()) return {};
    // Directory order is arbitrary here; the first in name order is stable.
    return *std::min_element(names.begin(), names.end());
}

}  // namespace qvx
