// mzprocess --report DIR PROJECT.wqa: the solution report of every solution
// of the project (the reports library's text report, or HTML when the
// report settings ask for it) written into DIR; the project is read from a
// private copy and never changed.
#include "Processor.h"
#include "utils/OutputCheck.h"

#include "calculator/DopReport.h"
#include "coordsys/CSTrans.h"
#include "coordsys/CoordinateSystemDB.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/YQVCoordSys.h"
#include "core/ProgramDatabase.h"
#include "core/Params.h"
#include "core/Wgs84Definitions.h"
#include "platform/ShellFolders.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "project/Vector.h"
#include "reports/ReportManager.h"
#include "utils/TempFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;
using namespace qvx;

namespace mzp {

// Prepares a private scratch copy of a project, loads it, and hands its solutions to the report
// manager. ReportCopy checks the input, makes the output folder and fills the scratch folder that
// its caller owns. LoadReportProperties reads the copy's properties but keeps the original's name
// and the output folder. WriteReport then opens both databases, publishes them through the
// process-wide Services() and SetProcessParams, and builds the list of solutions. Those globals
// refer to locals, so they are cleared on success and on exceptions alike.
int ReportCopy(const std::string& dir, const std::string& project, const char* prefix, std::optional<utils::TempFolder>& scratch,
               std::string& error) {
    std::error_code ec;
    if (!fs::is_regular_file(project, ec)) {
        error = project + " is not a project: " + outputcheck::NotRegularFile(project);
        return kExitNotProject;
    }
    // The result is left unread; the folder check that follows decides, so a folder that already
    // exists is accepted.
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) {
        error = "cannot make the folder " + dir;
        return kExitFailure;
    }
    try {
        scratch.emplace("/tmp", prefix);
    } catch (const std::system_error&) {
        error = "cannot make a temporary folder";
        return kExitFailure;
    }
    fs::copy_file(project, scratch->Path() / "project.wqa", ec);
    if (ec) {
        error = "cannot read " + project + ": " + ec.message();
        return kExitFailure;
    }
    // The template is stored under the name Param.zqd, which the callers open after this returns.
    fs::copy_file(platform::ProgramDir() / "paramclear.zqd", scratch->Path() / "Param.zqd", ec);
    if (ec) {
        error = "the parameter template is missing beside the program";
        return kExitFailure;
    }
    if (!LoadCoordLibrary()) {
        error = "the coordinate library libcrsmath.so is missing beside the program";
        return kExitFailure;
    }
    SetCrsDatabasePath((platform::ProgramDir() / "GeoData" / "CoordinateSystemDB.db3").string());
    return kExitProcessed;
}

// The name and folder are set after Load so that nothing it reads can replace them. For
// /data/site7.wqa the name becomes "site7", where the scratch copy would give "project".
void LoadReportProperties(TQVX_ProjectProperties& props, const std::string& copy, const std::string& project,
                          const std::string& dir) {
    props.ProjectFile = copy;
    props.Load(0, false);
    props.ProjectName = fs::path(project).stem().string();
    props.ProjectFolder = fs::absolute(dir).string() + "/";
}

int WriteReport(const std::string& dir, const std::string& project, std::string& error) {
    // Declared outside the try block, so the databases opened inside the folder are destroyed
    // before the folder object is.
    std::optional<utils::TempFolder> scratch;
    if (int rc = ReportCopy(dir, project, "mzprocess-report-", scratch, error); rc != kExitProcessed) return rc;
    const fs::path& scratchDir = scratch->Path();
    const fs::path copy = scratchDir / "project.wqa";
    int written = 0;
    try {
        auto db = TXNV_Database::Create(copy.string(), TXNV_Database::DatabasesPassword());
        dao::Variant v;
        // Table names are unique, so the count reaches 3 only when all three exist; a file with
        // just two of them is refused. The check precedes the global hooks, so its early return
        // leaves none to undo.
        db->QueryValueBound(
            "SELECT Count (*) FROM sqlite_master WHERE type = 'table' AND name IN ('Version', 'Project', 'Solution')", {}, 0, v);
        if (v.IsNull() || v.AsInt32() < 3) {
            error = project + " is not a project";
            return kExitNotProject;
        }
        auto param = TXNV_Database::Create((scratchDir / "Param.zqd").string(), TXNV_Database::DatabasesPassword());
        // Both lambdas capture local pointers by reference and are valid only while this block
        // runs.
        Services().ParamDatabase = [&] { return param.get(); };
        Services().ProjectDatabase = [&] { return db.get(); };
        TQVX_ProjectProperties props(db.get(), param.get());
        LoadReportProperties(props, copy.string(), project, dir);
        props.MakeCurrent();
        TQVX_Params params(param.get());
        SetProcessParams(&params);
        // Nothing is opened in a viewer from the console.
        auto opener = SetReportFileOpener([](const std::string&) { return true; });
        {
            // The inner scope destroys the manager, coordinate systems and reports before the
            // factory is released and the services are reset.
            TQVX_ProcessManager manager(db.get(), param.get(), &props, nullptr);
            manager.ImportFiles({}, false);
            manager.LoadSolutions();
            // The project's own system ("Set as project system") as the program
            // reports in it; WGS 84 degrees without one or when it cannot be built.
            TQVX_YQVCoordSys geographic, own;
            geographic.LoadFromXml("GEODETIC", "WGS 84", wgs84::GeographicDefinition());
            TQVX_YQVCoordSys* system = &geographic;
            if (!ProjectSystemDefinition(props.ReadoutCoordSysID).empty()) {
                own.CoordSysID = props.ReadoutCoordSysID;
                try {
                    own.LoadProjectRow();
                    // Switched only after the row has loaded, so an exception leaves the pointer
                    // on the WGS 84 system.
                    system = &own;
                } catch (const ExceptionCoordSys&) {
                    // the degrees of WGS 84
                }
            }
            TQVX_ReportManager reports(db.get(), &manager);
            reports.CoordSys = system;
            reports.CoordKind = static_cast<uint8_t>(system->GetKind());
            reports.TimeMode = static_cast<uint8_t>(props.TimeMode);
            std::vector<std::pair<std::string, TQVX_Solution*>> list;
            for (int i = 0; i < manager.Vectors().Count(); ++i) {
                auto* vec = static_cast<TQVX_Vector*>(manager.Vectors().Items(i));
                // Numbering restarts with each vector and counts from 1: index 0 is passed as 1.
                for (size_t k = 0; k < vec->Solutions.size(); ++k)
                    list.emplace_back(vec->Solutions[k]->GetDisplayName(static_cast<int>(k) + 1), vec->Solutions[k]);
            }
            if (list.empty()) {
                // The count stays 0 here, so the function ends with kExitFailure and this text.
                error = "the project has no solutions to report";
            } else {
                const std::string path = reports.SolutionReports(list, true, {});
                if (path.empty()) error = "the report could not be written";
                written = path.empty() ? 0 : static_cast<int>(list.size());
            }
        }
        SetReportFileOpener(std::move(opener));
        SetProcessParams(nullptr);
        ReleaseFactory();
        Services() = CoordSysServices{};
    } catch (const std::exception& e) {
        // Unwinding has already destroyed params and the databases, so the global pointer and
        // lambdas to them must be dropped here too.
        SetProcessParams(nullptr);
        Services() = CoordSysServices{};
        error = std::string("the report failed: ") + e.what();
        return kExitFailure;
    }
    return written > 0 ? kExitProcessed : kExitFailure;
}

}  // namespace mzp
