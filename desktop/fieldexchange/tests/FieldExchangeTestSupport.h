// The processing manager of the field-exchange tests with its coordinate
// systems read from the project rows, as the program installs them, and the
// import of the hand-made device folder testdata/fieldexchange/job1.
#pragma once

#include "fieldexchange/FieldImport.h"

#include "coordsys/YQVCoordSys.h"
#include "core/Exceptions.h"
#include "processing/ProcessManager.h"

#include <filesystem>
#include <memory>

namespace qvx::test {

inline void InstallProjectCoordSysHooks(TQVX_ProcessManager& manager) {
    auto& hooks = manager.CoordSysHooks;
    hooks.LoadProjectSystem = [](int32_t id) -> std::shared_ptr<TQVX_YQVCoordSys> {
        auto system = std::make_shared<TQVX_YQVCoordSys>();
        system->CoordSysID = id;
        try {
            system->LoadProjectRow();
        } catch (const ExceptionCoordSys&) {
            return nullptr;
        }
        return system;
    };
    hooks.Describe = [](const TQVX_YQVCoordSys& s) {
        return TQVX_ProcessManager::RCoordSysInfo{s.CoordSysID, s.Name, s.Kind, s.Definition, s.SysGuid};
    };
}

// The job folder copied below dir and imported; false when the import refused it.
inline bool ImportJob1(TQVX_ProcessManager& manager, const std::filesystem::path& dir) {
    const std::filesystem::path to = dir / "job1";
    std::filesystem::copy(std::filesystem::path(MZ_TESTDATA_DIR) / "fieldexchange" / "job1", to,
                          std::filesystem::copy_options::recursive);
    return ImportFieldProject(manager, to.string(), "Job 1");
}

}  // namespace qvx::test
