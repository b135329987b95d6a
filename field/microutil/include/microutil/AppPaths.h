// Where the field software keeps its files: the program's own folder (root)
// and the user's data under the documents folder, with the job file
// extensions and the folders derived from them. directories.ini in the
// documents folder (section "Directories") can move the root, the storage
// and the data folder. Paths use '/' and carry no trailing separator unless
// the name says otherwise.
#pragma once

#include <string>

struct TVersionInfo {
    // Three texts whose meanings are the host's; this library only keeps them.
    std::u16string text1;
    std::u16string text2;
    std::u16string text3;

    TVersionInfo() = default;
    TVersionInfo(std::u16string a, std::u16string b, std::u16string c)
        : text1(std::move(a)), text2(std::move(b)), text3(std::move(c)) {}
    bool operator==(const TVersionInfo&) const = default;
};

// Builds the process-wide application record from these values when it does
// not exist yet, then stores them in it. Call it at start-up, before any
// getter: the folders are worked out once, from the first caller's name.
void SetAPPInfo(const std::u16string& name, const std::u16string& title, int module, const TVersionInfo& version);

std::u16string GetApplicationPath();  // the host program's executable
std::u16string GetExeDir();           // the root folder
std::u16string GetRootDir();          // the root folder
std::u16string GetDataDir();          // <storage>/<name> Data
std::u16string GetCommonDir();        // <storage>/Quillo Common Data
std::u16string GetAPPNAME();
std::u16string GetAPPTITLE();
int GetAPPModule();
TVersionInfo GetAPPVersion();

// The documents folder as the system reports it now (directories.ini does not apply).
std::u16string DetectRootStorageDir();
// DetectRootStorageDir() + "/directories.ini".
std::u16string GetRootStorageFileName();

std::u16string GetDocRegion();      // "user_job"
std::u16string GetBackgroundDir();  // <data>/Background/
std::u16string GetImagesDir_PicsMid();
std::u16string GetImagesDir_PicsSmall();
std::u16string GetImagesDir_BtnsLarge();
std::u16string GetImagesDir_BtnsMid();
std::u16string GetImagesDir_BtnsSmall();

// The folder for temporary files of this user; created when missing.
std::u16string GetTempDir();

// The coordinate-system database: <parent of root>/GeoData/CoordinateSystemDB.db3
// when it exists, on a field controller the mounted volume's copy, else <root>/crs.db3.
std::u16string GetCoordinateSystemDataBaseFileName();
// The geoid folder by the same three steps (with a trailing separator).
std::u16string GetGeoidDir();

namespace AppStrPaths {

std::u16string GetJobExtension();    // ".quillojob"
std::u16string GetQMTExtension();    // ".qmtjob", job files of the mobile application
std::u16string GetDefaultJobName();  // "Default"
std::u16string GetProgramName();
std::u16string GetMainHelpName();  // <program>.html

std::u16string GetSessionSettingsPath();
std::u16string GetImagesFilePath();
std::u16string GetUserCSFilePath();
std::u16string GetCSRepositoryPath();
std::u16string GetCodesFilePath();
std::u16string GetLogsFilePath();
std::u16string GetSoundsFilePath();
std::u16string GetAntennasFilePath();
std::u16string GetCatalogsFilePath();
std::u16string GetJobsFilePath();
std::u16string GetTranslationFilePath();
std::u16string GetLanguagesFilePath();
std::u16string GetCommonSettingsFilePath();
std::u16string GetSettingsFilePath();

// <temp>/<program name>, worked out once a process (not created here).
std::u16string GetTempPathW();

}  // namespace AppStrPaths

namespace microutil::testing {
// Forgets the application record and the cached temporary path, so that a
// test can build them again under other folders.
void ResetAppInfo();
}  // namespace microutil::testing
