// The events report of one camera event file: the aircraft and camera, then
// one row per event that processing positioned on the chosen solution's
// trajectory (name, time, display coordinates, RMS, azimuth); text, or HTML
// in a report folder of its own whose name no earlier report holds.
#include "reports/ReportManager.h"
#include "utils/Text.h"

#include "ReportSupport.h"

#include "calculator/DopReport.h"
#include "coordsys/YQVCoordSys.h"
#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "core/Units.h"
#include "project/CameraEvents.h"
#include "project/ProjectProperties.h"

#include <cmath>
#include <filesystem>

namespace qvx {

namespace fs = std::filesystem;

namespace {

std::string T(int id) { return GetStr(id); }

// The solution is filtered inside the joined subquery, so an event without a position in it still
// comes back, with ProcessedID null, and the loop in EventsReport skips it. The first placeholder
// is the solution and the second the file; values must be bound in that order.
constexpr const char* kEventsQuery =
    "SELECT E.EventID, E.GPSTime, E.EventName, PE.EventID AS ProcessedID, PE.X, PE.Y, PE.Z, PE.DX, PE.DY, PE.DZ, "
    "PE.Azimuth, PE.RMS, PE.Fixed, PE.FeatureID FROM [Events] E LEFT JOIN (SELECT * FROM [ProcessedEvents] WHERE "
    "SolutionID = ?) PE ON E.EventID = PE.EventID\r\nWHERE E.FileID = ?\r\nORDER BY E.EventTime";

// Two digits, the last two for longer numbers: 7 gives "07", 2024 gives "24".
std::string Two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v % 100);
    return b;
}

}  // namespace

// The field names are the keys EventsReport fills by, so both must change together; the captions
// are for display. Without a coordinate system the captions are those of a global system that is
// not geodetic, and the RMS is headed in metres.
void TQVX_ReportManager::DefineEventsColumns(TQVX_MemTable& t) {
    t.ClearFields();
    const bool geodetic = CoordSys && CoordSys->IsGeodetic();
    const bool global = !CoordSys || CoordSys->IsGlobal();
    const std::string timeCaption = TimeMode <= 2 ? T(216) : TimeMode == 3 ? T(217) : T(510);
    const std::pair<const char*, std::string> cols[] = {
        {"Event", T(302)},
        {"GPSTime", timeCaption},
        {"X", geodetic ? text::Trim(T(109)) : text::Trim(T(267))},
        {"Y", geodetic ? text::Trim(T(110)) : text::Trim(T(265))},
        {"Z", text::Trim(T(108))},
        {"RMS", text::Trim(T(227)) + ", " + LengthUnitName(global ? ucMeter : UnitLength())},
        {"Azimuth", text::Trim(T(433))},
    };
    for (const auto& [name, caption] : cols)
        t.AddField(name, TMemFieldType::Text, std::string(name) == "Event" ? 255 : 50).DisplayLabel = caption;
}

std::string TQVX_ReportManager::EventsReport(TQVX_EventsHeader* header, int32_t solutionId) {
    if (!header || !Database) return {};
    if (!CoordSys && ReportServices().MapDisplayCoordSys) CoordSys = ReportServices().MapDisplayCoordSys();
    // 1 stands for a global system or none at all, 2 for any other.
    CoordKind = static_cast<uint8_t>(!CoordSys || CoordSys->IsGlobal() ? 1 : 2);
    TQVX_ProjectProperties* p = Properties();
    const std::string projectName = p ? p->ProjectName : std::string();
    std::string folder = p ? p->ProjectFolder : std::string();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const bool html = Params().FTReport == 1;
    reportsupport::TimeModeScope timeMode(manager_, TimeMode);
    reportsupport::HtmlScope htmlScope(*this);
    std::string opened;
    try {
        std::string name;
        if (html) {
            const TReportTime t = Clock();
            // For a project "Site" on 7 March 2024 at 09:05 this gives
            // "Site_24.03.07_0905_EventsReport", used for the folder and for the file in it.
            name = projectName + "_" + Two(t.Year) + "." + Two(t.Month) + "." + Two(t.Day) + "_" + Two(t.Hour) + Two(t.Minute) +
                   "_EventsReport";
            // A second report of the same minute gets a folder and file of its own.
            for (int i = 0; fs::exists(folder + name + "/" + name + ".html"); ++i) {
                // The base is built afresh on each turn so that suffixes don't pile up: the second
                // report of a minute ends in "_0", the third in "_1", not "_0_1".
                const std::string base = projectName + "_" + Two(t.Year) + "." + Two(t.Month) + "." + Two(t.Day) + "_" +
                                         Two(t.Hour) + Two(t.Minute) + "_EventsReport";
                name = base + "_" + std::to_string(i);
            }
            // With the error code the call doesn't throw; the directory test after it decides, and
            // it also accepts a folder that was already there.
            std::error_code ec;
            fs::create_directories(folder + name, ec);
            if (!fs::is_directory(folder + name)) throw ExceptionQVX("Couldn't create " + folder + name + "/");
            opened = folder + name + "/" + name + ".html";
            Html = std::make_unique<THTMLFile>(opened, false);
        }
        std::vector<std::string> lines;
        WriteHeader(lines);
        lines.emplace_back();
        std::string description;
        if (header->Airplane) header->Airplane->AppendDescription(description);
        // The description is one text with its lines parted by carriage returns. The same lines
        // serve the text report and, below, the HTML table.
        const std::vector<std::string> aircraft = SplitToStrings(description, "\r", true);
        lines.insert(lines.end(), aircraft.begin(), aircraft.end());
        lines.emplace_back();
        if (Html) {
            // Each aircraft line is cut at position 30: what stands before it becomes the label
            // cell, the rest the value cell. A shorter line gets an empty value.
            Html->BeginTable(kHtmlPlain, 0, haNone);
            for (const std::string& line : aircraft)
                Html->WriteRow2(text::Trim(line.substr(0, 30)), line.size() > 30 ? line.substr(30) : "");
            Html->EndTable();
            Html->BeginDataTable("");
        }
        TQVX_MemTable table;
        DefineEventsColumns(table);
        auto rs = Database->OpenRecordsetBound(kEventsQuery, {solutionId, header->FileID});
        for (; !rs->Eof(); rs->MoveNext()) {
            // No position in the chosen solution: the event is left out of the report.
            if (rs->GetValue("ProcessedID").IsNull()) continue;
            table.Append();
            table.Set("Event", rs->GetString("EventName"));
            table.Set("GPSTime", TimeText(rs->GetInt64("GPSTime"), true));
            const DisplayText d = Display(rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z"));
            // X the first text (latitude or northing), Y the second.
            table.Set("X", d.Ok ? d.Y : std::string("None"));
            table.Set("Y", d.Ok ? d.X : std::string("None"));
            table.Set("Z", d.Z);
            table.Set("RMS", FormatPicture("0.000", Converted(rs->GetDouble("RMS"))));
            table.Set("Azimuth", FormatPicture("0.000", rs->GetDouble("Azimuth")));
        }
        // The text table is laid out in HTML mode too, but the lines are saved in the text branch
        // alone.
        DataSetToTextTable(table, lines, Separator(), true, true);
        if (Html) {
            Html->WriteDataSet(table, true, false);
            Html->EndSection();
            if (WithMapImage) Html->WriteMapImage(name, projectName);
            Html->Finish();
            Html.reset();
        } else {
            // The text file gets its name here, after the rows are read, so a failed query leaves
            // the name unused.
            opened = UniqueFileName(FileNamePrefix() + "EventsReport.txt");
            SaveUtf16Lines(opened, lines);
        }
        if (!OpenReportFile(opened)) reportsupport::ShowReportError(opened);
    } catch (const ExcCancelledByUser&) {
        // A cancel ends the report without a message; other standard exceptions go to the handler
        // below.
        return {};
    } catch (const std::exception& e) {
        // The two ids are added to the shown query because its text holds placeholders in their
        // stead. Errors from the whole block arrive here, the folder error included.
        ShowQueryError(std::string(kEventsQuery) + "\r\n(SolutionID " + std::to_string(solutionId) + ", FileID " +
                           std::to_string(header->FileID) + ")",
                       e);
        return {};
    }
    return opened;
}

}  // namespace qvx
