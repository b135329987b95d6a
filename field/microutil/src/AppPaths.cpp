/*
 * Keeps one record of the program's identity and base folders for the whole process and builds the
 * program's other paths from it. The record is made on first need, by SetAPPInfo or by a getter
 * that reads it, from the program's location, the Documents folder and an optional override file
 * in that folder. SetAPPInfo belongs before those getters, because the data folder takes its name
 * from the application name known when the record is built. The path functions further down add a
 * fixed tail to a base folder and return text only; they create no folders.
 */
#include "microutil/AppPaths.h"
#include "utils/Text.h"

#include "microutil/DeviceChecks.h"
#include "microutil/FileFuncs.h"
#include "microutil/Utf8.h"

#include "platform/ShellFolders.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Folders derived here end without a slash, because the tails added to them later begin with one.
// An override value is stored exactly as its file gives it.
struct AppInfo {
    std::u16string modulePath;
    std::u16string rootDir;
    std::u16string rootStorageDir;
    std::u16string dataDir;
    std::u16string commonDir;
    std::u16string name;
    std::u16string title;
    int module = 0;
    TVersionInfo version;
};

// Guards g_info and g_tempPath. It is not recursive, so code that holds it must not call
// GetDataDir, GetAPPNAME or another getter that goes through WithInfo.
std::mutex g_lock;
std::unique_ptr<AppInfo> g_info;
std::u16string g_tempPath;

std::u16string FromPath(const fs::path& p) { return text::Utf8ToUtf16(p.string()); }
fs::path ToPath(const std::u16string& s) { return fs::path(text::Utf16ToUtf8(s)); }

// A lone "/" is kept, since an empty text would no longer name the root folder; "/home/u//"
// becomes "/home/u".
std::u16string StripTrailingSeparator(std::u16string s) {
    while (s.size() > 1 && s.back() == u'/') s.pop_back();
    return s;
}

// The override file is searched as plain text, not parsed as an INI file:
// the first "[Directories]", then the first occurrence of the key after it
// (also inside a longer word), then its "=", up to the end of that line.
std::optional<std::u16string> LookupOverride(const std::u16string& text, std::u16string_view key) {
    // In "[Directories]", a newline and "DataDir=/srv/d" with a final newline, the key is at 14,
    // "=" at 21 and the line end at 28, so six characters from 22 are returned: "/srv/d". Spaces
    // around the value are not trimmed.
    const std::size_t section = text.find(u"[Directories]");
    if (section == std::u16string::npos) return std::nullopt;
    const std::size_t k = text.find(key, section);
    if (k == std::u16string::npos) return std::nullopt;
    const std::size_t eq = text.find(u'=', k);
    if (eq == std::u16string::npos) return std::nullopt;
    std::size_t end = text.find(u'\r', k);
    if (end == std::u16string::npos) end = text.find(u'\n', k);
    if (end == std::u16string::npos) end = text.size();
    if (end <= eq + 1) return std::nullopt;  // empty value, or the line ends before "="
    return text.substr(eq + 1, end - eq - 1);
}

// Runs while g_lock is held, so it may use only functions that do not take the lock;
// GetRootStorageFileName qualifies because it asks the platform and not the record. A key that is
// not found leaves its field as it was.
void ApplyOverrides(AppInfo& info) {
    const fs::path file = ToPath(GetRootStorageFileName());
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return;
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::u16string text;
    // A file that could not be opened has the fail bit set without the end-of-file bit, and is
    // then treated like a missing one.
    if (!in.good() && !in.eof()) return;
    if (!text::Utf8ToUtf16Strict(bytes, text)) return;
    if (auto v = LookupOverride(text, u"RootStorageDir")) info.rootStorageDir = *v;
    if (auto v = LookupOverride(text, u"DataDir")) info.dataDir = *v;
    if (auto v = LookupOverride(text, u"RootDir")) info.rootDir = *v;
}

// Built once a process, from the first caller's name.
std::unique_ptr<AppInfo> BuildInfo(const std::u16string& name) {
    auto info = std::make_unique<AppInfo>();
    info->name = name;
    info->modulePath = FromPath(platform::ProgramFilePath());
    const std::size_t slash = info->modulePath.rfind(u'/');
    info->rootDir = slash == std::u16string::npos ? std::u16string() : info->modulePath.substr(0, slash);
    info->rootStorageDir = DetectRootStorageDir();
    // This pass has to come before base is taken, so that an overridden RootStorageDir also moves
    // the data and common folders derived from it.
    ApplyOverrides(*info);
    std::u16string base = info->rootStorageDir;
    if (!base.empty() && base.back() != u'/') base += u'/';
    // With the storage folder "/home/u/Documents" and the name "Survey" this gives
    // "/home/u/Documents/Survey Data".
    info->dataDir = base + info->name + u" Data";
    info->commonDir = base + u"Quillo Common Data";
    // Again, so that DataDir replaces the data folder just derived.
    ApplyOverrides(*info);
    return info;
}

// The caller must hold g_lock, and the reference must not outlive it, because ResetAppInfo
// destroys the record.
AppInfo& InfoLocked() {
    if (!g_info) g_info = BuildInfo(u"");
    return *g_info;
}

// Runs f under the lock and returns its result by value, so callers get a copy that stays valid
// when another thread changes the record.
template <class F>
auto WithInfo(F f) {
    std::lock_guard g(g_lock);
    return f(InfoLocked());
}

std::u16string DataDirPlus(std::u16string_view tail) { return GetDataDir() + std::u16string(tail); }
std::u16string RootDirPlus(std::u16string_view tail) { return GetRootDir() + std::u16string(tail); }

bool IsDir(const std::u16string& path) {
    std::error_code ec;
    return fs::is_directory(ToPath(path), ec);
}

// <parent of root>/GeoData/<tail>, when the root has a parent to take.
std::optional<std::u16string> GeoDataBeside(std::u16string_view tail) {
    // A root of "/opt/app" gives "/opt/GeoData/" plus the tail. A root directly under "/" or
    // without a slash gives nothing, and callers go on to their next choice.
    const std::u16string root = GetRootDir();
    const std::size_t slash = root.rfind(u'/');
    if (slash == std::u16string::npos || slash == 0) return std::nullopt;
    return root.substr(0, slash) + u"/GeoData/" + std::u16string(tail);
}

}  // namespace

// When a getter has already built the record, this replaces the four identity fields but leaves
// the folders alone, so dataDir keeps the name it was built with.
void SetAPPInfo(const std::u16string& name, const std::u16string& title, int module, const TVersionInfo& version) {
    std::lock_guard g(g_lock);
    if (!g_info) g_info = BuildInfo(name);
    g_info->name = name;
    g_info->title = title;
    g_info->module = module;
    g_info->version = version;
}

std::u16string GetApplicationPath() {
    return WithInfo([](AppInfo& i) { return i.modulePath; });
}
// Reads the same field as GetRootDir, so a RootDir override moves the folders based on either;
// GetApplicationPath still reports the real program file.
std::u16string GetExeDir() {
    return WithInfo([](AppInfo& i) { return i.rootDir; });
}
std::u16string GetRootDir() {
    return WithInfo([](AppInfo& i) { return i.rootDir; });
}
std::u16string GetDataDir() {
    return WithInfo([](AppInfo& i) { return i.dataDir; });
}
std::u16string GetCommonDir() {
    return WithInfo([](AppInfo& i) { return i.commonDir; });
}
std::u16string GetAPPNAME() {
    return WithInfo([](AppInfo& i) { return i.name; });
}
std::u16string GetAPPTITLE() {
    return WithInfo([](AppInfo& i) { return i.title; });
}
int GetAPPModule() {
    return WithInfo([](AppInfo& i) { return i.module; });
}
TVersionInfo GetAPPVersion() {
    return WithInfo([](AppInfo& i) { return i.version; });
}

std::u16string DetectRootStorageDir() {
    return StripTrailingSeparator(FromPath(platform::GetSpecialFolder(platform::SpecialFolder::Documents)));
}

// Uses the detected folder and not the record's rootStorageDir: the file must be found before the
// override it contains can be known.
std::u16string GetRootStorageFileName() { return DetectRootStorageDir() + u"/directories.ini"; }

std::u16string GetDocRegion() { return u"user_job"; }
std::u16string GetBackgroundDir() { return DataDirPlus(u"/Background/"); }
std::u16string GetImagesDir_PicsMid() { return RootDirPlus(u"/Images/pics/mid/"); }
std::u16string GetImagesDir_PicsSmall() { return RootDirPlus(u"/Images/pics/small/"); }
std::u16string GetImagesDir_BtnsLarge() { return RootDirPlus(u"/Images/btns/large/"); }
std::u16string GetImagesDir_BtnsMid() { return RootDirPlus(u"/Images/btns/mid/"); }
std::u16string GetImagesDir_BtnsSmall() { return RootDirPlus(u"/Images/btns/small/"); }

std::u16string GetTempDir() {
    // A folder of this user only (not a shared folder at the file-system root,
    // where another user could plant files or links under our names).
    try {
        return FromPath(platform::UserTempDir());
    } catch (const std::exception&) {
        return FromPath(platform::GetSpecialFolder(platform::SpecialFolder::Temp));
    }
}

// Only the copy beside the root folder is tested for existence. The two later choices are returned
// untested, so a caller must expect that the file may be missing.
std::u16string GetCoordinateSystemDataBaseFileName() {
    if (auto beside = GeoDataBeside(u"CoordinateSystemDB.db3"); beside && FileFuncs::IsFileExist(*beside)) return *beside;
    if (IsFieldControllerDevice()) return u"/Mounted Volume/GeoData/CoordinateSystemDB.db3";
    return RootDirPlus(u"/crs.db3");
}

// Each of the three results ends with a slash, so a file name can be added directly.
std::u16string GetGeoidDir() {
    if (auto beside = GeoDataBeside(u""); beside && IsDir(*beside)) return *beside;
    if (IsFieldControllerDevice()) return u"/Mounted Volume/GeoData/";
    return RootDirPlus(u"/Geoids/");
}

namespace AppStrPaths {

std::u16string GetJobExtension() { return u".quillojob"; }
std::u16string GetQMTExtension() { return u".qmtjob"; }
std::u16string GetDefaultJobName() { return u"Default"; }
std::u16string GetProgramName() { return GetAPPNAME(); }
std::u16string GetMainHelpName() { return GetProgramName() + u".html"; }

std::u16string GetSessionSettingsPath() { return RootDirPlus(u"/FileSettings"); }
std::u16string GetImagesFilePath() { return DataDirPlus(u"/Images"); }
std::u16string GetUserCSFilePath() { return DataDirPlus(u"/CS"); }
std::u16string GetCSRepositoryPath() { return GetExeDir() + u"/CS"; }
std::u16string GetCodesFilePath() { return DataDirPlus(u"/Codes"); }
std::u16string GetLogsFilePath() { return DataDirPlus(u"/LogFiles"); }
std::u16string GetSoundsFilePath() { return GetExeDir() + u"/Sounds"; }
std::u16string GetAntennasFilePath() { return GetExeDir() + u"/Antennas"; }
std::u16string GetCatalogsFilePath() { return DataDirPlus(u"/Catalogs"); }
std::u16string GetJobsFilePath() { return DataDirPlus(u"/Jobs"); }
std::u16string GetTranslationFilePath() { return GetExeDir() + u"/Translation"; }
std::u16string GetLanguagesFilePath() { return GetExeDir() + u"/Languages"; }
std::u16string GetCommonSettingsFilePath() { return GetCommonDir() + u"/Settings"; }
std::u16string GetSettingsFilePath() { return DataDirPlus(u"/Settings"); }

std::u16string GetTempPathW() {
    {
        std::lock_guard g(g_lock);
        if (!g_tempPath.empty()) return g_tempPath;
    }
    // Composed with the lock released, because GetProgramName takes it again through GetAPPNAME.
    std::u16string path = GetTempDir() + u"/" + GetProgramName();
    std::lock_guard g(g_lock);
    // Another thread may have stored a path in the meantime; the first one stored wins, so later
    // calls keep returning the same text even if the application name changes.
    if (g_tempPath.empty()) g_tempPath = path;
    return g_tempPath;
}

}  // namespace AppStrPaths

namespace microutil::testing {
// Both are cleared together because the cached temporary path contains the application name from
// the record.
void ResetAppInfo() {
    std::lock_guard g(g_lock);
    g_info.reset();
    g_tempPath.clear();
}
}  // namespace microutil::testing
