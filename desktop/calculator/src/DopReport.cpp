/*
 * Turns a mission plan's DOP values into a text table, saves it as DOPReport.txt in the project
 * folder and opens it for the user. WriteReport drives the rest: BuildReport collects the lines,
 * starting with those of WriteHeader, SaveUtf16Lines writes them and OpenReportFile shows the
 * result. The opener is shared by the whole process and can be replaced.
 */
#include "calculator/DopReport.h"
#include "utils/Text.h"

#include "core/FileIO.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "core/Units.h"
#include "platform/Process.h"
#include "project/ProjectProperties.h"
#include "project/Scenario.h"

#include <cmath>
#include <ctime>
#include <filesystem>

namespace qvx {

namespace {

// Created at first use and empty until SetReportFileOpener fills it; while it is empty,
// OpenReportFile falls back to xdg-open.
TMP_FileOpener& Opener() {
    static TMP_FileOpener opener;
    return opener;
}

std::string Ui(int id) { return TQVX_ResStrings::Instance().GetStr(id); }

std::string Label(int id) { return WPadRight(Ui(id) + ": ", 30); }

std::string NowText() {
    const time_t now = time(nullptr);
    tm t{};
    localtime_r(&now, &t);
    char buf[32];
    strftime(buf, sizeof buf, "%d.%m.%Y %H:%M:%S", &t);
    return buf;
}

std::string Unit(int code) {
    std::string s;
    UnitLongName(code, s);
    return s;
}

std::string Degrees(double v, bool latitude, bool decimal) {
    return decimal ? LatLonToDegText(latitude, 8, v) : LatLonToDMSText(latitude, 5, " ", false, v);
}

}  // namespace

// DatumName, CategoryName, CoordSysName and UnitName are not copied here. WriteHeader prints them,
// so the caller has to fill them in.
TMP_ReportProject ReportProjectOf(const TQVX_ProjectProperties& p) {
    TMP_ReportProject r;
    r.Creator = p.Coordinator;
    r.Agency = p.Agency;
    r.ProjectName = p.ProjectName;
    r.ProjectFolder = p.ProjectFolder;
    r.TimeMode = p.TimeMode;
    r.CoordKind = p.DisplayCoordKind();
    r.DecimalDegrees = p.DecimalDegrees;
    return r;
}

// Hands back the previous opener so that a caller can restore it later.
TMP_FileOpener SetReportFileOpener(TMP_FileOpener opener) {
    TMP_FileOpener old = std::move(Opener());
    Opener() = std::move(opener);
    return old;
}

// With xdg-open, true tells that the process was started, not that a viewer showed the file.
bool OpenReportFile(const std::string& path) {
    if (Opener()) return Opener()(path);
    return platform::StartProcess("xdg-open", {path}, 1).has_value();
}

TMP_ReportManager::TMP_ReportManager(TQVX_MissionPoints& plan, TMP_ReportProject project)
    : Plan(plan), Project(std::move(project)) {}

void TMP_ReportManager::WriteHeader(std::vector<std::string>& lines) const {
    lines.push_back(Label(333) + Ui(209));
    lines.push_back(Label(224) + Project.Creator);
    lines.push_back(Label(223) + Project.Agency);
    lines.push_back(Label(296) + Project.ProjectName);
    lines.push_back(WPadRight(Ui(167), 30) + NowText());
    lines.emplace_back();
    // Kinds 0 and 1 have fixed axis names and unit codes; other values take their category, system
    // and unit texts from Project.
    switch (Project.CoordKind) {
        case 0:
            lines.push_back(Label(329) + "XYZ");
            lines.push_back(Label(269) + Project.DatumName);
            lines.push_back(Label(332) + Unit(7));
            break;
        case 1:
            lines.push_back(Label(329) + text::Trim(Ui(110), " ") + " / " + text::Trim(Ui(109), " "));
            lines.push_back(Label(269) + Project.DatumName);
            lines.push_back(Label(332) + Unit(13));
            break;
        default:
            lines.push_back(Label(329) + Project.CategoryName);
            lines.push_back(Label(327) + Project.CoordSysName);
            lines.push_back(Label(332) + Project.UnitName);
            break;
    }
    lines.emplace_back();
    lines.push_back(Label(585) + (Point ? Point->PointName : std::string()));
    // Point may be null: the name is then blank and the coordinates are left out.
    if (Project.CoordKind == 1 && Point) {
        lines.push_back(Label(110) + WPadLeft(Degrees(Point->Lon, false, Project.DecimalDegrees), 15));
        lines.push_back(Label(109) + WPadLeft(Degrees(Point->Lat, true, Project.DecimalDegrees), 15));
        lines.push_back(Label(108) + FormatFloatRight("0.000", Point->Alt, 15));
    }
    lines.emplace_back();
    if (Project.TimeMode == 4) lines.emplace_back();
    lines.push_back(Label(250) + TQVX_Scenario::FormatTime(Project.TimeMode, nullptr, true, Plan.GPSTimeBeg));
    lines.push_back(Label(249) + TQVX_Scenario::FormatTime(Project.TimeMode, nullptr, true, Plan.GPSTimeEnd));
    lines.emplace_back();
}

std::vector<std::string> TMP_ReportManager::BuildReport() const {
    std::vector<std::string> lines;
    WriteHeader(lines);
    std::string columns = WPadRight(Ui(75), 10);
    for (const char* c : {"GDOP", "TDOP", "PDOP", "HDOP", "VDOP", "GPS", "GLO", "Total"}) columns += WPadCenter(c, 8);
    lines.push_back(columns);
    for (const TMP_Epoch& e : Plan.Epochs) {
        // Whole hours of the time scale shown.
        const double dt = TQVX_Scenario::ToDateTime(Project.TimeMode, e.Time);
        // Rounding matters, as a day fraction is rarely exact: 10:00 may come out as 35999.9999 s,
        // which truncation would turn into 35999 and drop. The test uses the displayed time scale,
        // so an offset from GPS time changes which epochs are listed.
        const int64_t seconds = std::llround((dt - std::floor(dt)) * 86400.0);
        if (seconds % 3600 != 0) continue;
        std::string row = WPadRight(TQVX_Scenario::FormatTime(Project.TimeMode, nullptr, false, e.Time), 10);
        // Puts the Dop array into the order of the headings: GDOP is at index 4, TDOP at 3, PDOP
        // at 0, HDOP at 2 and VDOP at 1.
        for (const int i : {4, 3, 0, 2, 1}) {
            const double v = std::isfinite(e.Dop[static_cast<size_t>(i)]) ? e.Dop[static_cast<size_t>(i)] : kDopCeiling;
            // Seven characters and a space match the heading width of 8.
            row += FormatFloatRight("0.000", v, 7) + " ";
        }
        row += FormatFloatRight("0", e.Used, 7);
        lines.push_back(row);
    }
    return lines;
}

// The bytes FF FE mark the text as little-endian UTF-16 and must come before the first line.
void SaveUtf16Lines(const std::string& path, const std::vector<std::string>& lines) {
    TQVX_BinaryFileWriter w(path);
    const uint8_t bom[2] = {0xFF, 0xFE};
    w.Write(bom, 2);
    for (const auto& l : lines) {
        w.WriteStrW(l);
        w.WriteStrW("\r\n");
    }
    w.Flush();
}

// The path is returned even when opening fails; the user then sees the command that was tried.
std::string TMP_ReportManager::WriteReport() {
    const std::string path = (std::filesystem::path(Project.ProjectFolder) / "DOPReport.txt").string();
    SaveUtf16Lines(path, BuildReport());
    if (!OpenReportFile(path)) MessageBoxFmt("%s", {std::string("xdg-open ") + path}, MsgDlgType::Error, {MsgDlgBtn::OK});
    return path;
}

}  // namespace qvx
