// The exports of baseline solutions for adjustment packages: the vector
// tree's "MS STAR NET", "XML" and "Extended", the O-files of "Export
// to..." and the Solutions page's exports of a track's epochs. Each asks
// for its file or folder and its coordinate systems, writes, and names any
// solution it had to leave out.
#include "MainForm.h"

#include "ExportChoosers.h"
#include "ProjectTables.h"
#include "VectorTreeForm.h"
#include "WaitCursor.h"

#include "core/DataModule.h"
#include "core/MessageDialog.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "importexport/StarnetFiles.h"
#include "importexport/TrajectoryExport.h"
#include "importexport/VectorExportSupport.h"
#include "importexport/VectorXmlExport.h"
#include "processing/ProcessManager.h"
#include "project/MapServices.h"
#include "project/ProjectProperties.h"
#include "project/Vector.h"
#include "reports/ReportManager.h"
#include "ProjectLists.h"

#include <QApplication>
#include <QCursor>

#include <algorithm>
#include <filesystem>

namespace qvx {

namespace {

// Joins the entries with line breaks, so "A" and "B" become one two-line warning, and an empty
// list shows nothing. The joined text goes in as the argument of "%s" and not as the format
// itself, so a percent sign in a solution's name is not read as a format code.
void ShowSkipped(const std::vector<std::string>& skipped) {
    if (skipped.empty()) return;
    std::string text;
    for (const std::string& s : skipped) text += (text.empty() ? "" : "\n") + s;
    MessageBoxFmt("%s", {text}, MsgDlgType::Warning, {MsgDlgBtn::OK});
}

}  // namespace

// Asks its questions first and writes last: a cancelled file, folder or vector coordinate system
// choice returns before anything is written. A kind that is neither kExportXml nor kExportStarnet
// takes the last branch, the extended export. ExportTrack also calls this, with a solution that
// may belong to none of the lists.
void TQVX_MainForm::ExportSolutions(int kind, TQVX_Solution* selected) {
    TQVX_ProcessManager& manager = lists_->Manager();
    const bool extended = kind == TQVX_VectorTreeForm::kExportExtended;
    const std::vector<TQVX_Solution*> solutions = CollectSolutions(manager, selected, extended ? 1 : 0);
    if (solutions.empty()) return;
    if (kind == TQVX_VectorTreeForm::kExportXml) {
        const std::string file = SelectSaveFileName("XML files (*.xml)", ".xml", properties_->ProjectName);
        if (file.empty()) return;
        TQVX_YQVCoordSys* system = ChooseExportCoordSys("Select coordinate system for export", nullptr, this);
        if (!system) return;
        std::vector<std::string> skipped;
        {
            // The inner block ends busy before ShowSkipped can open its warning. The skipped list
            // is declared outside because it has to outlive the block.
            WaitCursor busy;
            skipped = ExportSolutionsToXMLVectors(manager, solutions, file, *system);
        }
        ShowSkipped(skipped);
        ReportDone("Vectors exported to " + file);
    } else if (kind == TQVX_VectorTreeForm::kExportStarnet) {
        const std::string file = SelectSaveFileName("STAR NET Input files (*.gps)", ".gps", properties_->ProjectName);
        if (file.empty()) return;
        // The XYZ and BLH tabs only.
        TQVX_YQVCoordSys* system = ChooseExportCoordSysTabs("Select coordinate system for export", 1 | 2, nullptr, this);
        if (!system) return;
        TQVX_YQVCoordSys* points = nullptr;
        // The answer is used three times: it decides whether a second coordinate system is asked
        // for, whether WriteStarnetFiles is told to write stations, and how the closing message
        // reads.
        const bool stations = MessageBoxFmt("%s", {std::string("Do you want create *.dat file with reference points?")},
                                            MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) == mrYes;
        // With "No", points stays null and is handed to BuildStarnetJob that way. Unlike the
        // choice for the vectors above, a null result here does not end the export.
        if (stations) points = ChooseExportCoordSys("Select coordinate system for export points", nullptr, this);
        TRSTARNETVetctorJob job;
        {
            WaitCursor busy;
            BuildStarnetJob(solutions, *system, job, points);
            WriteStarnetFiles(job, file, stations);
        }
        ShowSkipped(job.Skipped);
        // Counts the points flagged Written and not the size of job.Points, so the message can
        // tell an empty *.dat file from a filled one. Keep it after the job has been built and
        // written.
        const auto written =
            std::count_if(job.Points.begin(), job.Points.end(), [](const TSTARNETPoint& p) { return p.Written; });
        // Only the message uses this path: "net.gps" is reported as "net.dat". The writer itself
        // is given the *.gps name.
        const std::string dat = std::filesystem::path(file).replace_extension(".dat").string();
        ReportDone("Vectors exported to " + file +
                   (!stations      ? std::string()
                    : written == 0 ? "; the project has no reference points: " + dat + " is empty"
                                   : "; " + std::to_string(written) + " reference points to " + dat));
    } else {
        TQVX_YQVCoordSys* ellipsoidal = ChooseExportCoordSysTabs("Select ellipsoidal coordinate system", 2, nullptr, this);
        if (!ellipsoidal) return;
        TQVX_YQVCoordSys* grid = ChooseExportCoordSysTabs("Select grid coordinate system", 4 | 8, nullptr, this);
        if (!grid) return;
        std::string target;
        // One solution goes to a file whose proposed name comes from the solution; several go to a
        // folder. Both end up in target, so ExportTrajectories receives either a file path or a
        // folder path in the same argument.
        if (solutions.size() == 1) {
            target = SelectSaveFileName("Extended (*.txt)", ".txt", TrajectoryFileName(solutions.front()->GetName()));
        } else {
            target = SelectFolder("Select folder for export files");
            // This runs before the check for a cancelled choice, so it tests target itself;
            // otherwise a cancel would overwrite the remembered folder with an empty one.
            if (!target.empty() && data_.Params) data_.Params->LastFolder = target;
        }
        if (target.empty()) return;
        std::vector<std::string> skipped;
        {
            WaitCursor busy;
            skipped = ExportTrajectories(*data_.ProjectDatabase, solutions, *ellipsoidal, *grid, target, properties_.get());
        }
        ShowSkipped(skipped);
        ReportDone("Trajectories exported to " + target);
    }
}

void TQVX_MainForm::ExportTrack(int kind, int32_t solutionID) {
    if (!lists_ || !ProjectContext().ProjectOpen) return;
    // A receiver's own track belongs to no vector and to none of the lists: read it.
    auto* listed = static_cast<TQVX_Solution*>(lists_->Manager().Solutions().FindByID(solutionID));
    // Only a solution read here is owned by this function. When the lists already hold it, own
    // stays null and the listed object is left alone. The pointer s merely borrows from one or the
    // other, so it must not be kept after the function returns.
    const std::unique_ptr<TQVX_Solution> own = listed ? nullptr : LoadSingleReceiverSolution(*data_.ProjectDatabase, solutionID);
    TQVX_Solution* s = listed ? listed : own.get();
    if (!s) return;
    // An unknown kind falls through to the RMC export. There the comma operator runs ExportRMC,
    // drops its result and hands RunReport an empty string, whereas the GGA case returns what
    // SolutionReport gives.
    if (kind == RProjectTableLinks::kTrackExtended)
        ExportSolutions(TQVX_VectorTreeForm::kExportExtended, s);
    else if (kind == RProjectTableLinks::kTrackGGA)
        RunReport([&](TQVX_ReportManager& reports) { return reports.SolutionReport(s->GetName(), s, 10); });
    else
        RunReport([&](TQVX_ReportManager& reports) { return reports.ExportRMC(s), std::string(); });
}

void TQVX_MainForm::ExportOFiles() {
    if (!ProjectContext().ProjectOpen) return;
    const std::string folder = SelectFolder("Select folder for export files");
    if (folder.empty()) return;
    if (data_.Params) data_.Params->LastFolder = folder;
    {
        WaitCursor busy;
        lists_->Manager().ExportVectorFile(folder);
    }
    ReportDone("Vector files written to " + folder);
}

}  // namespace qvx
