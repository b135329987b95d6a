// The version of a project database and its upgrade: the numbered steps
// that bring an older project to the structure this program writes, each
// run in one transaction together with its version number, so a step either
// completes and is counted or leaves no trace; the lines of the run go to a
// log file beside the project.
#pragma once

#include "core/BaseObject.h"
#include "core/ProgramDatabase.h"

#include <functional>
#include <string>
#include <vector>

namespace qvx {

class TQVX_VersionControl;

// Work of other parts of the program that some steps and the repair of an
// unversioned project call on; a missing service is skipped (its data is
// rebuilt when next needed).
struct TQVX_UpgradeServices {
    // Satellite arrays of every imported file (step 80).
    std::function<void(TXNV_Database& project, TQVX_BaseObject& progress)> BuildAllSatArrays;
    // AldoraCoordSys rows for the coordinate systems of the given projections (steps 95, 103).
    std::function<void(TXNV_Database& project)> AddAldoraCoordSys;
    // Coordinate-system definition texts of the reference points (step 103).
    std::function<void(TXNV_Database& project)> FillReferencePointDefinitions;
    // ECEF coordinates of the reference points that lack them (step 105).
    std::function<void(TXNV_Database& project)> FillReferencePointECEF;
    // The observation-presence masks of the imported files (unversioned repair).
    std::function<void(TXNV_Database& project, TQVX_BaseObject& progress)> RestoreObsPresents;
    // The satellite lists of every vector (unversioned repair).
    std::function<void(TXNV_Database& project, TQVX_BaseObject& progress)> RebuildVectorSatellites;
};

// The process-wide services; the program installs them at start-up.
TQVX_UpgradeServices& UpgradeServices();

using TVersionProc = std::function<void(TQVX_VersionControl& vc)>;

// The upgrade log of the current run: every line is collected and, while a
// log file is set, appended to it with CR LF.
void VersionLogV(std::string_view format, FormatArgs args);
template <class... A>
void VersionLog(std::string_view format, const A&... args) {
    const FormatArg list[sizeof...(A) + 1] = {FormatArg(args)..., FormatArg(0)};
    VersionLogV(format, FormatArgs(list, sizeof...(A)));
}

class TQVX_VersionControl : public TQVX_DatabasedObject {
public:
    // Without a project database the object only answers StepCount.
    explicit TQVX_VersionControl(TXNV_Database* project = nullptr, TXNV_Database* param = nullptr);

    void Init() override;
    void AddStep(TVersionProc step);
    // Version.num of row 1 (Null reads 0); -1 when there is no Version table.
    int GetProjectVersion();
    void SetLogFile(const std::string& path);
    std::string GetLogText() const;
    // Reads the version and brings the project to StepCount.
    void Execute();
    void Upgrade();
    void InitVersionFromTemplate();
    void RepairUnversioned();

    // The project database the steps work on.
    TXNV_Database& Db() const;
    // The path of the project template the program ships beside itself.
    static std::string TemplatePath();

    std::vector<TVersionProc> Steps;
    int StepCount = 0;
    int CurrentVersion = 0;
    std::string LogFileName;

private:
    void RunStep(int index);
};

// Registers the 135 steps in their fixed order.
void RegisterProjectUpgradeSteps(TQVX_VersionControl& vc);

}  // namespace qvx
