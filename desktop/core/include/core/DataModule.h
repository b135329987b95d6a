// The database side of the program's start and end: a valid parameter
// database Param.zqd in the per-user data folder (found, taken over from
// another valid file, copied from the template or carried over from an
// older file, never destroyed), the settings loaded from it, the project
// database of the open project, and compaction of the last project at exit.
#pragma once

#include "core/ProgramDatabase.h"
#include "core/Params.h"

#include <functional>
#include <memory>
#include <string>

namespace qvx {

class TProjectLock;

class TQVX_DataForm {
public:
    // paramFolder: the per-user data folder with a trailing '/'; empty takes
    // the program's folders (set up by InitDirs).
    explicit TQVX_DataForm(std::string paramFolder = {});
    ~TQVX_DataForm();
    TQVX_DataForm(const TQVX_DataForm&) = delete;
    TQVX_DataForm& operator=(const TQVX_DataForm&) = delete;

    void DataModuleCreate();
    void DataModuleDestroy();

    std::string GetParamPath() const;
    // Makes sure a valid parameter file stands at path.
    void EnsureParamDB(const std::string& path);
    // Opens without a password and reads ProgramSettings.ParamVersion; files
    // of version 35 and above pass (older ones go to the upgrade, newer ones
    // are refused there).
    static bool IsValidParamFile(const std::string& path);
    // The first "*.zqd" of folder (any case) that passes IsValidParamFile.
    static std::string FindValidParamFile(const std::string& folder);
    static std::string ParamTemplatePath();
    // Copies the template to destination; the file appears only when complete.
    static void CopyParamTemplate(const std::string& destination);
    void UpgradeParamDB();

    // Opens path as the current project; the previous one is handed back.
    // A project another program holds open is refused with a message naming
    // that program (the lock of core/ProjectLock.h), and so is a file the
    // template would overwrite while another program holds it.
    bool OpenProjectDB(const std::string& path, std::unique_ptr<TXNV_Database>& previous, bool existing);
    void CloseProject();
    // Writes a new project from the template; closes the open project first
    // when it is that very file.
    bool CreateProjectFile(const std::string& path);
    int64_t GetProjectFileSize() const;
    double ProjectSpaceLeft(int64_t extraBytes) const;
    void CopyRTKSettings();
    void CopyUserCoordSys();

    // Binds the coordinate library; false stops start-up with "Can't load crsmath.dll ".
    std::function<bool()> LoadCoordinateLibrary;

    std::unique_ptr<TXNV_Database> ParamDatabase;
    std::unique_ptr<TXNV_Database> ProjectDatabase;
    std::unique_ptr<TQVX_Params> Params;
    std::string ParamPath;
    std::string ProjectPath;
    bool Aborted = false;             // start-up must not go on
    bool TerminateRequested = false;  // the program is to end ("Too old program version")

private:
    void OpenParamDatabase(const std::string& path);
    void FreeParamObjects();
    std::string paramFolder_;
    std::unique_ptr<TProjectLock> projectLock_;
};

}  // namespace qvx
