// The site file list: for every site and each of its record sets the
// folder and name of the observation file it was read from and the span it
// covers, as one aligned text table opened in the text editor.
#include "reports/ReportManager.h"

#include "ReportSupport.h"

#include "calculator/DopReport.h"
#include "core/MessageDialog.h"
#include "core/Params.h"
#include "gnss/FileHeader.h"
#include "processing/ProcessManager.h"
#include "project/Line.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Scenario.h"

namespace qvx {

void TQVX_ReportManager::DefineFileListColumns(TQVX_MemTable& t) {
    t.ClearFields();
    t.AddField("Site Name", TMemFieldType::Text, 255);
    t.AddField("File Path", TMemFieldType::Text, 255);
    t.AddField("File Name", TMemFieldType::Text, 255);
    t.AddField("Begin Time", TMemFieldType::Text, 50);
    t.AddField("End Time", TMemFieldType::Text, 50);
}

// Sets path first, so the caller gets a name even when nothing is written. The name is not passed
// through UniqueFileName, so a later report with the same prefix has the same name.
void TQVX_ReportManager::WriteFileListReport(std::string& path) {
    path = FileNamePrefix() + "FileListReport.csv";
    TQVX_MemTable table;
    DefineFileListColumns(table);
    TQVX_ProjectProperties* p = Properties();
    // The time mode of the project goes before that of the manager, which serves when no project
    // properties exist.
    const int mode = p ? p->TimeMode : TimeMode;
    if (manager_) {
        for (int i = 0; i < manager_->Sites().Count(); ++i) {
            auto* s = dynamic_cast<TQVX_Site*>(manager_->Sites().Items(i));
            // Entries of the list that are not sites give a null cast and are passed over.
            if (!s) continue;
            for (TQVX_Recordset* r : s->Recordsets) {
                const std::string file = r->FileHeader ? r->FileHeader->FileName : std::string();
                // Cuts at the last slash of either kind: "data/day1/a.obs" gives the path
                // "data/day1/" and the name "a.obs". Without a slash the whole text is the name; a
                // record set without a file header gets two empty cells but keeps its row.
                const size_t cut = file.find_last_of("/\\");
                table.Append();
                table.Set("Site Name", s->SiteName);
                table.Set("File Path", cut == std::string::npos ? std::string() : file.substr(0, cut + 1));
                table.Set("File Name", cut == std::string::npos ? file : file.substr(cut + 1));
                table.Set("Begin Time", TQVX_Scenario::FormatTime(mode, nullptr, true, r->GPSTimeBeg));
                table.Set("End Time", TQVX_Scenario::FormatTime(mode, nullptr, true, r->GPSTimeEnd));
            }
        }
    }
    std::vector<std::string> lines;
    DataSetToTextTable(table, lines, Separator(), true, true);
    // With no lines there is nothing to save or open.
    if (lines.empty()) return;
    SaveUtf16Lines(path, lines);
    if (!OpenReportFile(path)) reportsupport::ShowReportError(path);
}

}  // namespace qvx
